/*
 * Fuzz targets for the program's file readers. Most targets write the fuzzer's bytes to a file in
 * one per-process scratch folder, open it with the real reader and walk its contents; the formula
 * target gets the bytes as text. A target raises FuzzFault when a reader breaks one of the rules
 * checked here, such as an error that does not name its file, or a save and reload that changes a
 * value. The errors a reader may raise for malformed input are caught. targets() maps names to
 * these functions, and target() looks one up by name.
 */
#include "fuzz_targets.h"

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include "common/percentile_file.h"
#include "common/pws_records.h"
#include "common/quor_config.h"
#include "platform/access.h"
#include "platform/ini.h"
#include "platform/random.h"
#include "platform/workbook.h"
#include "platform/workbook_detail.h"

namespace quor::fuzz {
namespace {

namespace fs = std::filesystem;

// One scratch folder per process, removed when the process ends normally.
class Scratch {
public:
    // mkdtemp replaces the trailing XXXXXX in place, so the template must be writable; afterwards
    // it holds the new folder's name.
    Scratch() {
        std::string templ = (fs::temp_directory_path() / "quor_fuzz_XXXXXX").string();
        if (!mkdtemp(templ.data())) throw std::runtime_error("cannot make a scratch folder under " + templ);
        dir_ = templ;
    }
    ~Scratch() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        fs::remove_all(dir_, ec);
    }
    // Writes the bytes as the file `name` and returns its path.
    std::string write(const char* name, std::string_view bytes) const {
        // Each call overwrites the file of that name, so an input's file lasts only until the next
        // input.
        const std::string path = file(name);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) throw std::runtime_error("cannot write " + path);
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        // fclose runs even after a short write, so the handle is closed before either failure
        // throws; a close that fails to flush also counts as a failed write.
        if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path);
        return path;
    }
    std::string file(const char* name) const { return (dir_ / name).string(); }

private:
    fs::path dir_;
};

const Scratch& scratch() {
    // The folder is made on first use and removed at normal exit, so a run that never writes a
    // file makes none.
    static const Scratch s;
    return s;
}

std::string_view bytesOf(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// An error raised on opening or reading a file must name that file.
template <class E>
void requireNamesFile(const E& e, const std::string& path, const char* where) {
    // Passes if the full path appears anywhere in the message.
    if (!std::strstr(e.what(), path.c_str()))
        throw FuzzFault(std::string(where) + ": the error does not name the file: " + e.what());
}

// ------------------------------------------------------------ workbooks

// Cells visited per sheet: enough to pass every record kind the seeds hold,
// few enough that a sheet declaring a million rows stays quick.
constexpr int MaxRows = 300;
constexpr int MaxColumns = 40;

// Appends what was read to `seen`, for comparing two reads of one file.
void readSheet(Workbook& wb, std::string& seen) {
    // Only up to MaxRows by MaxColumns cells are visited, numbered from 1, but the declared extent
    // is recorded in full in seen.
    const int rows = wb.lastRow();
    const int cols = wb.lastColumn();
    if (rows < 0 || cols < 0) throw FuzzFault("negative sheet bounds");
    seen += std::to_string(rows) + "x" + std::to_string(cols) + "\n";
    for (int r = 1; r <= std::min(rows, MaxRows); ++r) {
        for (int c = 1; c <= std::min(cols, MaxColumns); ++c) {
            // A text cell may refuse conversion to a number with a WorkbookError; for any other
            // kind cellNumber must not throw, and an error there escapes and ends the run.
            const CellValue v = wb.cellValue(r, c);
            seen += wb.cellText(r, c);
            seen += '\n';
            (void)wb.cellFormatCode(r, c);
            if (v.kind == CellValue::Kind::Text) {
                try {
                    (void)wb.cellNumber(r, c);
                } catch (const WorkbookError&) {
                }
            } else {
                (void)wb.cellNumber(r, c);
            }
        }
    }
    // Past the last row and column every cell is empty.
    if (!wb.cellValue(rows + 1, 1).isEmpty() || !wb.cellValue(1, cols + 1).isEmpty())
        throw FuzzFault("a cell beyond lastRow/lastColumn holds a value");
}

// Reads every sheet; returns what was read, the error it ended in included.
std::string readWorkbookFile(const std::string& path) {
    // The error text is appended to seen, so two reads that fail the same way compare equal and
    // reads that fail differently do not.
    std::string seen;
    try {
        // Reads the sheet selected on opening, then up to 16 named sheets, then goes back to the
        // active sheet.
        auto wb = Workbook::open(path);
        readSheet(*wb, seen);
        const std::vector<std::string> names = wb->sheetNames();
        for (size_t i = 0; i < names.size() && i < 16; ++i) {
            wb->selectSheet(names[i]);
            readSheet(*wb, seen);
        }
        wb->selectActiveSheet();
    } catch (const WorkbookError& e) {
        // Whichever step failed, its message must carry the path.
        requireNamesFile(e, path, "workbook");
        seen += e.what();
    }
    return seen;
}

void workbookBytes(const uint8_t* data, size_t size) {
    // Serves both the xlsx and xls targets; either way the bytes are written under an .xlsx name.
    readWorkbookFile(scratch().write("input.xlsx", bytesOf(data, size)));
}

// The parts of the input packed as a zip whose entries are stored as they
// are, so that mutations reach the XML rather than the deflate stream.
void xlsxParts(const uint8_t* data, size_t size) {
    const std::string text = "\n" + std::string(bytesOf(data, size));
    const std::string sep = PartSeparator;
    const std::string path = scratch().file("parts.xlsx");
    std::error_code ec;
    fs::remove(path, ec);
    int err = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!zip) throw std::runtime_error("cannot create " + path);
    std::vector<std::string> contents;  // libzip reads the buffers at zip_close
    // Reserving 64 slots keeps push_back from moving strings whose buffers libzip already holds,
    // and the loop stops at 64 so no reallocation can happen.
    contents.reserve(64);
    size_t at = text.find(sep);
    // Text before the first separator is ignored. In each chunk the first line names a zip entry
    // and the rest is its body.
    while (at != std::string::npos && contents.size() < 64) {
        const size_t start = at + sep.size();
        const size_t next = text.find(sep, start);
        const std::string chunk = text.substr(start, next == std::string::npos ? std::string::npos : next - start);
        at = next;
        const size_t eol = chunk.find('\n');
        const std::string name = chunk.substr(0, eol);
        // The body is stored even when the name is rejected below, so every chunk uses one of the
        // 64 slots.
        contents.push_back(eol == std::string::npos ? std::string() : chunk.substr(eol + 1));
        // An empty name, or one with a NUL that c_str would cut short, adds no entry.
        if (name.empty() || name.find('\0') != std::string::npos) continue;
        const std::string& body = contents.back();
        // With a freep of 0, libzip does not free the buffer; contents keeps ownership.
        zip_source_t* src = zip_source_buffer(zip, body.data(), body.size(), 0);
        if (!src) continue;
        const zip_int64_t index = zip_file_add(zip, name.c_str(), src, ZIP_FL_ENC_UTF_8);
        // A failed add leaves the source with the caller, so it is freed here; on success the
        // archive owns it.
        if (index < 0) {
            zip_source_free(src);
            continue;
        }
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    // If the archive cannot be written, the handle is discarded and this input is dropped without
    // a check.
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        return;
    }
    const std::string whole = readWorkbookFile(path);
    // Sheet parts read a few bytes at a time, so that any markup lies across
    // the edges of the windows, read as they do whole.
    struct Window {
        // The window size is a global, so the guard puts it back when the function returns or
        // throws. The size, 1 + size % 64, lies from 1 to 64 bytes; a 100-byte input reads 37 at a
        // time.
        size_t before = workbook_detail::sheetPartWindowBytes;
        explicit Window(size_t bytes) { workbook_detail::sheetPartWindowBytes = bytes; }
        ~Window() { workbook_detail::sheetPartWindowBytes = before; }
    } window(1 + size % 64);
    // The whole-file read above is the reference the windowed read must match exactly, error text
    // included.
    if (readWorkbookFile(path) != whole) throw FuzzFault("a sheet read by windows reads otherwise than whole");
}

// ------------------------------------------------------------ Access

void accessFile(const uint8_t* data, size_t size) {
    const std::string path = scratch().write("input.accdb", bytesOf(data, size));
    std::unique_ptr<AccessDatabase> db;
    try {
        // A failed open must name the file, and it ends the run; a failed table open below must
        // name it too but only skips that table.
        db = AccessDatabase::open(path);
    } catch (const DatabaseError& e) {
        requireNamesFile(e, path, "Access database");
        return;
    }
    const std::vector<std::string> tables = db->tableNames();
    for (size_t t = 0; t < tables.size() && t < 32; ++t) {
        std::unique_ptr<Dataset> ds;
        try {
            ds = db->openTable(tables[t]);
        } catch (const DatabaseError& e) {
            requireNamesFile(e, path, "Access table");
            continue;
        }
        const std::vector<std::string> fields = ds->fieldNames();
        int rows = 0;
        // At most 32 tables and 2000 rows each are walked. Text must always read, while a numeric
        // read may refuse a field with a DatabaseError.
        for (ds->first(); !ds->eof() && rows < 2000; ds->next(), ++rows) {
            for (const std::string& f : fields) {
                (void)ds->fieldText(f);
                try {
                    (void)ds->fieldDouble(f);
                } catch (const DatabaseError&) {
                }
                try {
                    (void)ds->fieldInt(f);
                } catch (const DatabaseError&) {
                }
            }
        }
    }
}

// ------------------------------------------------------------ ini and .kvc

// Reads every key in every way, writes the file back with one change and
// checks that every other key reads as before.
void iniFile(const uint8_t* data, size_t size) {
    const std::string path = scratch().write("input.ini", bytesOf(data, size));
    struct Seen {
        std::string section, key, value;
    };
    std::vector<Seen> seen;
    {
        // The first IniFile is scoped so it is gone before the written file is opened again.
        IniFile ini(path);
        for (const std::string& s : ini.sections()) {
            for (const std::string& k : ini.keys(s)) {
                if (!ini.valueExists(s, k)) throw FuzzFault("a listed key does not exist: [" + s + "] " + k);
                // The default is one no stored value is likely to match, so a value that fails to
                // read shows up in the later comparison.
                seen.push_back({s, k, ini.readString(s, k, "\x01")});
                (void)ini.readInteger(s, k, 0);
                (void)ini.readInt64(s, k, 0);
                (void)ini.readFloat(s, k, 0);
                (void)ini.readBool(s, k, false);
                std::array<uint8_t, 64> buffer{};
                // The reported size must not exceed the 64 bytes of room given.
                if (ini.readBinary(s, k, buffer.data(), buffer.size()) > buffer.size())
                    throw FuzzFault("readBinary stored more than it was given room for");
            }
        }
        ini.writeString("FuzzSection", "FuzzKey", "fuzz value");
        ini.updateFile();
    }
    IniFile again(path);
    for (const Seen& s : seen) {
        std::string lower = s.section + "\n" + s.key;
        // The key written is matched case-insensitively, since a fuzzed key may equal it in
        // another case; only that key is skipped.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower == "fuzzsection\nfuzzkey") continue;  // the one key changed
        const std::string now = again.readString(s.section, s.key, "\x01");
        if (now != s.value)
            throw FuzzFault("[" + s.section + "] " + s.key + " read \"" + s.value + "\" and reads \"" + now +
                            "\" after the file was written back");
    }
    if (again.readString("FuzzSection", "FuzzKey", "") != "fuzz value")
        throw FuzzFault("the key written does not read back");
}

void kvcFile(const uint8_t* data, size_t size) {
    const std::string path = scratch().write("input.kvc", bytesOf(data, size));
    // The fuzzed configuration is loaded, saved to a fresh copy and loaded again, and each field
    // checked must read the same.
    TQuorConfig config;
    config.Load(path);
    const std::string copy = scratch().file("copy.kvc");
    std::error_code ec;
    fs::remove(copy, ec);
    config.Save(copy);
    TQuorConfig again;
    again.Load(copy);
    // Numbers are stored in the 15-digit general form, so a value given with
    // more digits comes back rounded to 15.
    auto same = [](double a, double b) {
        // Values with more than 15 digits pass if their %.15g forms match: 0.1234567890123456 and
        // 0.123456789012346 both print as 0.123456789012346.
        if (a == b || (std::isnan(a) && std::isnan(b))) return true;
        char x[32], y[32];
        std::snprintf(x, sizeof x, "%.15g", a);
        std::snprintf(y, sizeof y, "%.15g", b);
        return std::strcmp(x, y) == 0;
    };
    auto differs = [](const char* what) {
        throw FuzzFault(std::string("the run configuration's ") + what +
                        " reads differently after it was saved and loaded again");
    };
    if (again.RunName != config.RunName) differs("RunName");
    if (again.OptionName != config.OptionName) differs("OptionName");
    if (again.RunDescription != config.RunDescription) differs("RunDescription");
    if (again.DiscRateList() != config.DiscRateList()) differs("DiscRateList");
    if (!same(again.DiscountRate, config.DiscountRate)) differs("DiscountRate");
    if (again.NumberOfVLoops != config.NumberOfVLoops) differs("NumberOfVLoops");
    if (again.Seed != config.Seed) differs("Seed");
    if (again.SystemType != config.SystemType) differs("SystemType");
    if (again.OCategoryDefs.size() != config.OCategoryDefs.size()) differs("category count");
    for (size_t o = 0; o < 2; ++o)
        for (size_t c = 0; c < 9; ++c)
            if (!same(again.PWSRevenue[o][c], config.PWSRevenue[o][c])) differs("PWSRevenue");
}

// ------------------------------------------------------------ samples

// The bytes before the first NUL are the baseline file, those after it the
// option file; without a NUL both sides read the same bytes.
void sampleFiles(const uint8_t* data, size_t size) {
    const std::string_view all = bytesOf(data, size);
    // For input "a NUL b", base.csv holds a and scen.csv holds b; any later NULs stay in the
    // option bytes.
    const size_t nul = all.find('\0');
    const std::string_view base = nul == std::string_view::npos ? all : all.substr(0, nul);
    const std::string_view scen = nul == std::string_view::npos ? all : all.substr(nul + 1);
    const std::string basePath = scratch().write("base.csv", base);
    const std::string scenPath = scratch().write("scen.csv", scen);
    static const TQuorConfig config;  // the reader only looks things up in it
    TPWSRecords records(config);
    try {
        records.OpenFromCSVPair(basePath, scenPath);
    } catch (const EPWSRecordsError& e) {
        // An error must carry the path of one of the two files, both at open and while stepping.
        if (e.FileName() != basePath && e.FileName() != scenPath)
            throw FuzzFault(std::string("the error names neither sample file: ") + e.what());
        return;
    }
    try {
        // Up to 100000 steps. Each true Next must give an option record, and costs taken from line
        // numbers are written through the record pointers that have proxies.
        for (int n = 0; n < 100000 && records.Next(); ++n) {
            TPWSRecordObj* s = records.CurScenPWS();
            if (!s) throw FuzzFault("Next gave true without an option record");
            if (s->Num_Proxies > 0) s->Cost = static_cast<double>(records.ScenLine() % 7);
            if (TPWSRecordObj* b = records.CurBasePWS(); b && b->Num_Proxies > 0)
                b->Cost = static_cast<double>(records.BaseLine() % 5);
        }
    } catch (const EPWSRecordsError& e) {
        if (e.FileName() != basePath && e.FileName() != scenPath)
            throw FuzzFault(std::string("the error names neither sample file: ") + e.what());
    }
}

// ------------------------------------------------------------ percentile files

void percentileFile(const uint8_t* data, size_t size) {
    const std::string path = scratch().write("input.txt", bytesOf(data, size));
    std::string reason;
    // A file judged unusable must give a reason naming it, and GetMean must then leave the mean
    // and every percentile at zero.
    const bool valid = TCorvanePercUncFile::ValidFile(path, &reason);
    if (!valid && reason.find(path) == std::string::npos)
        throw FuzzFault("the reason a percentile file is unusable does not name it: " + reason);
    const int32_t lines = TCorvanePercUncFile::LineCount(path);
    TPercentiles p{};
    const double mean = TCorvanePercUncFile::GetMean(path, p);
    if (!valid && (mean != 0 || std::any_of(p.begin(), p.end(), [](double v) { return v != 0; })))
        throw FuzzFault("an unusable percentile file gave values");
    if (!valid) return;
    // A row must read exactly when 0 <= row < lines. lines and -1 always lie outside, and in a
    // one-row file so does row 1.
    for (int32_t row : {0, 1, lines - 1, lines, -1}) {
        try {
            (void)TCorvanePercUncFile::GetIX(path, row, p);
            if (row < 0 || row >= lines) throw FuzzFault("a row outside the file was read");
        } catch (const EPercentileFileError& e) {
            if (row >= 0 && row < lines) throw FuzzFault(std::string("a row inside the file failed: ") + e.what());
        }
    }
    // A fixed seed makes the random row pick repeat from run to run.
    setGlobalRandSeed(12345);
    try {
        (void)TCorvanePercUncFile::GetRandom(path, p);
    } catch (const EPercentileFileError&) {
        // A random row may fail only in a file of exactly one row.
        if (lines != 1) throw FuzzFault("a random row failed in a file of more than one row");
    }
}

}  // namespace

// In a unit of its own: the formula headers and the run-input headers each
// declare a conversion error of the same name.
void formulaText(const uint8_t* data, size_t size);

const std::vector<Target>& targets() {
    // xlsx and xls share workbookBytes.
    static const std::vector<Target> all = {
        {"xlsx", workbookBytes},   {"xlsx_parts", xlsxParts},
        {"xls", workbookBytes},    {"access", accessFile},
        {"ini", iniFile},          {"kvc", kvcFile},
        {"samples", sampleFiles},  {"percentile", percentileFile},
        {"formula", formulaText},
    };
    return all;
}

const Target& target(const std::string& name) {
    // Linear search by name; an unknown name throws invalid_argument.
    for (const Target& t : targets())
        if (name == t.name) return t;
    throw std::invalid_argument("no fuzz target named " + name);
}

}  // namespace quor::fuzz
