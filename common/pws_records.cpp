#include "common/pws_records.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unistd.h>

#include "platform/message_sink.h"
#include "platform/numtext.h"
#include "platform/paths.h"

namespace quor {

namespace {

// Sample files run to hundreds of megabytes with lines of a thousand fields:
// they are read in large blocks and split in place, without a copy per line
// or per field.
constexpr size_t kReadBlock = size_t(1) << 20;

// The position of the first CR or LF in b[from, to), or to. memchr is much
// quicker than a byte loop over lines of thousands of characters; it looks
// through a window at a time so that a file whose lines end in CR alone is
// not searched to the end of the block for an LF at every line.
size_t lineEnd(const char* b, size_t from, size_t to) {
    constexpr size_t kWindow = 4096;
    for (size_t w = from; w < to; w += kWindow) {
        const size_t stop = std::min(to, w + kWindow);
        const void* lf = std::memchr(b + w, '\n', stop - w);
        const size_t e = lf ? static_cast<size_t>(static_cast<const char*>(lf) - b) : stop;
        if (const void* cr = std::memchr(b + w, '\r', e - w))
            return static_cast<size_t>(static_cast<const char*>(cr) - b);
        if (lf) return e;
    }
    return to;
}

std::string lineSuffix(int64_t line, const std::string& file) {
    return "line " + std::to_string(line) + " of " + file;
}

// Lines of a text file ended by CR LF, LF or CR alone; a last line without
// an end counts. A line handed out stays valid (and writable) until the
// next call.
class LineReader {
public:
    explicit LineReader(std::string fileName) : fileName_(std::move(fileName)) {
        const std::string path = nativePath(fileName_);
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            throw EPWSRecordsError("Cannot open sample file " + fileName_ + ": " + std::strerror(errno), fileName_, 0);
#ifdef POSIX_FADV_SEQUENTIAL
        (void)::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
        buf_.resize(kReadBlock);
    }
    ~LineReader() {
        if (fd_ >= 0) ::close(fd_);
    }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool next(char*& data, size_t& len) {
        for (;;) {
            char* b = buf_.data();
            size_t i = lineEnd(b, scan_, end_);
            if (i < end_) {
                if (b[i] == '\r' && i + 1 == end_ && !eof_) {
                    // A CR at the end of the block: whether an LF follows decides
                    // where the next line starts.
                    scan_ = i;
                    fill();
                    continue;
                }
                data = b + begin_;
                len = i - begin_;
                size_t after = i + 1;
                if (b[i] == '\r' && after < end_ && b[after] == '\n') ++after;
                begin_ = scan_ = after;
                ++line_;
                return true;
            }
            scan_ = end_;
            if (eof_) {
                if (begin_ == end_) return false;
                data = b + begin_;
                len = end_ - begin_;
                begin_ = scan_ = end_;
                ++line_;
                return true;
            }
            fill();
        }
    }

    int64_t lineNo() const { return line_; }

private:
    void fill() {
        if (begin_ > 0) {
            std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            scan_ -= begin_;
            begin_ = 0;
        }
        if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);  // one line longer than the buffer
        for (;;) {
            const ssize_t n = ::read(fd_, buf_.data() + end_, buf_.size() - end_);
            if (n > 0) {
                end_ += static_cast<size_t>(n);
                return;
            }
            if (n == 0) {
                eof_ = true;
                return;
            }
            if (errno != EINTR)
                throw EPWSRecordsError("Cannot read sample file " + fileName_ + " after " +
                                           lineSuffix(line_, fileName_) + ": " + std::strerror(errno),
                                       fileName_, line_);
        }
    }

    std::string fileName_;
    int fd_ = -1;
    std::vector<char> buf_;
    size_t begin_ = 0, end_ = 0, scan_ = 0;
    bool eof_ = false;
    int64_t line_ = 0;
};

// Splits a line at its commas in place. A field that starts with '"' runs
// to the closing quote (a doubled quote stands for one) and may hold
// commas; text after the closing quote up to the next comma stays part of
// the field. Empty text gives no field; a final comma a last empty field.
// Returns false for a quote that is never closed.
bool splitFields(char* p, size_t n, std::vector<std::string_view>& out) {
    out.clear();
    if (n == 0) return true;
    size_t i = 0;
    for (;;) {
        const size_t start = i;
        if (p[i] == '"') {
            size_t w = i++;
            bool closed = false;
            while (i < n) {
                if (p[i] == '"') {
                    if (i + 1 < n && p[i + 1] == '"') {
                        p[w++] = '"';
                        i += 2;
                    } else {
                        ++i;
                        closed = true;
                        break;
                    }
                } else {
                    p[w++] = p[i++];
                }
            }
            if (!closed) return false;
            while (i < n && p[i] != ',') p[w++] = p[i++];
            out.emplace_back(p + start, w - start);
        } else {
            // Fields are mostly a few characters long: a plain loop beats a
            // call to memchr for each.
            while (i < n && p[i] != ',') ++i;
            out.emplace_back(p + start, i - start);
        }
        if (i >= n) break;
        ++i;  // the comma
        if (i == n) {
            out.emplace_back(p + n, 0);
            break;
        }
    }
    return true;
}

// Decimal integers the way the files are written, read without allocating;
// anything unusual (blanks, "+", hexadecimal) goes to the general parser.
bool parseIntField(std::string_view s, int32_t& v) {
    const char* b = s.data();
    const char* e = b + s.size();
    if (b != e && ((*b >= '0' && *b <= '9') || *b == '-')) {
        auto r = std::from_chars(b, e, v);
        if (r.ec == std::errc() && r.ptr == e) return true;
    }
    if (auto o = parseInt32(s)) {
        v = *o;
        return true;
    }
    return false;
}

// Most sample values are short plain decimals ("0", "0.02", "4637.549").
// With at most 15 digits the digits make an integer m below 2^53 and the
// value is m / 10^k with k <= 15: both are exact doubles, so the one
// correctly rounded division gives the correctly rounded value of the text,
// bit for bit what from_chars gives. Anything else is left to it.
bool parsePlainDecimal(const char* b, const char* e, double& v) {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = b != e && *b == '-';
    uint64_t m = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (const char* p = negative ? b + 1 : b; p != e; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            if (++digits > 15) return false;
            m = m * 10 + static_cast<uint64_t>(c - '0');
            decimals += point;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (digits == 0) return false;
    const double r = static_cast<double>(m) / kPow10[decimals];
    v = negative ? -r : r;
    return true;
}

bool parseRealField(std::string_view s, double& v) {
    const char* b = s.data();
    const char* e = b + s.size();
    if (parsePlainDecimal(b, e, v)) return true;
    const char* first = (b != e && *b == '-') ? b + 1 : b;
    // from_chars would also take "infinity" and "nan(...)": only digits and
    // "." may start the fast path.
    if (first != e && ((*first >= '0' && *first <= '9') || *first == '.')) {
        auto r = std::from_chars(b, e, v, std::chars_format::general);
        if (r.ec == std::errc() && r.ptr == e) return true;
    }
    if (auto o = parseDouble(s, '.')) {
        v = *o;
        return true;
    }
    return false;
}

const char* const kFixedLabels[PWSFixedFieldCount] = {
    "PWSID",          "SystemType",      "Population",       "Connections",       "SourceWater",
    "CCT",            "PopCat",          "State",            "Owner",             "First_ale",
    "Weight",         "NumberEPs",       "LSL",              "NumberLSLs",        "CCTPO4",
    "CCTPH",          "CCTBoth",         "BaselinePO4Dose",  "Baselineph_wPh",    "Baselineph_woPh",
    "Baselineph_woCCT", "Baselineph_wPO4Ph", "Bin",          "Small_Correct",     "Num_Proxies"};

// Named values are stored from this position on; every label from
// kFirstValueLabel on starts with an entry of 0.
constexpr int kFirstValueLabel = 19;

}  // namespace

// ---------------------------------------------------------------- one file

struct TPWSRecords::Side {
    explicit Side(const std::string& name) : fileName(name), reader(name) {}

    std::string fileName;
    LineReader reader;
    std::vector<std::string> labels;
    std::vector<uint8_t> postLabel;  // label begins with "post_"
    // The named values' names, shared by every record of the file, and each
    // header position's place among them (-1 below the named fields).
    std::shared_ptr<const TSampleLayout> layout;
    std::vector<int32_t> labelValue;
    std::array<std::unique_ptr<TPWSRecordObj>, PWSRecordSlots> slots;
    std::array<int64_t, PWSRecordSlots> slotLine{};
    std::array<int32_t, PWSRecordSlots> slotSeed{};
    TPWSRecordObj* current = nullptr;
    int64_t currentLine = 0;
    int32_t currentSeed = 0;
    int32_t recCnt = 0;             // record lines read
    int32_t curNumProxiesCnt = 0;   // members of the current proxy group read so far
    int32_t groupSize = 0;          // Num_Proxies of that group
    int64_t groupLine = 0;          // the line of its first member
    std::vector<std::string_view> fields;

    EPWSRecordsError error(const std::string& what, int64_t line) const {
        return EPWSRecordsError(what + " (" + lineSuffix(line, fileName) + ")", fileName, line);
    }
    EPWSRecordsError fieldError(const std::string& what, int field, int64_t line) const {
        const std::string label = static_cast<size_t>(field) < labels.size() ? labels[static_cast<size_t>(field)]
                                                                             : std::string(kFixedLabels[field]);
        return EPWSRecordsError(what + " (field " + std::to_string(field) + " \"" + label + "\", " +
                                    lineSuffix(line, fileName) + ")",
                                fileName, line);
    }

    void readHeader() {
        char* data = nullptr;
        size_t len = 0;
        if (!reader.next(data, len)) throw error("The sample file has no header line", 1);
        if (len >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
            data += 3;
            len -= 3;
        }
        if (!splitFields(data, len, fields)) throw error("A quoted label is not closed", 1);
        if (fields.size() < static_cast<size_t>(PWSFixedFieldCount))
            throw error("The header has " + std::to_string(fields.size()) + " labels; a sample file has at least the " +
                            std::to_string(PWSFixedFieldCount) + " fixed fields",
                        1);
        labels.assign(fields.begin(), fields.end());
        postLabel.resize(labels.size());
        for (size_t k = 0; k < labels.size(); ++k) postLabel[k] = labels[k].starts_with("post_") ? 1 : 0;
        // A label given twice names one value, which its last column sets.
        std::vector<std::string> names;
        labelValue.assign(labels.size(), -1);
        std::unordered_map<std::string_view, int32_t> seen;
        for (size_t k = kFirstValueLabel; k < labels.size(); ++k) {
            const auto [it, added] = seen.try_emplace(labels[k], static_cast<int32_t>(names.size()));
            if (added) names.push_back(labels[k]);
            if (k >= static_cast<size_t>(PWSFixedFieldCount)) labelValue[k] = it->second;
        }
        layout = std::make_shared<const TSampleLayout>(std::move(names));
        slots[0] = newRecord();
    }

    // A record buffer with an entry of 0 for every named label. Buffers
    // past the first serve proxy groups only and are made at their first
    // use: a named value table of a thousand labels is costly to build.
    std::unique_ptr<TPWSRecordObj> newRecord() const {
        auto slot = std::make_unique<TPWSRecordObj>();
        TPWSRecordObj& r = *slot;
        r.fVarNamesList = labels;
        r.fVarsMap = TNamedValues(layout);
        r.fColumnValues.assign(labels.size(), nullptr);
        const std::span<double> values = r.fVarsMap.Values();
        for (size_t k = 0; k < labels.size(); ++k)
            if (labelValue[k] >= 0) r.fColumnValues[k] = &values[static_cast<size_t>(labelValue[k])];
        return slot;
    }

    // The next line that holds a record. Blank lines at the end of the file
    // are no records; a blank line before a further record is an error.
    bool nextRecordLine(char*& data, size_t& len) {
        int64_t blank = 0;
        while (reader.next(data, len)) {
            if (len > 0) {
                if (blank) throw error("The line is empty", blank);
                return true;
            }
            if (!blank) blank = reader.lineNo();
        }
        return false;
    }

};

// ---------------------------------------------------------------- record

void TPWSRecordObj::GetFlows(int32_t entryPoints, int32_t /*year*/, const TQuorConfig& config, double& AFlow,
                             double& DFlow) {
    config.GetFlowsEp(entryPoints, static_cast<int32_t>(Ownership), static_cast<int32_t>(SourceWater) + 1,
                      Population, AFlow, DFlow);
    PWSAnnualRevenue = AFlow * 365000 * AvgRevenue;
}

// ---------------------------------------------------------------- reader

TPWSRecords::TPWSRecords(const TQuorConfig& config) : fConfig(&config) {}

TPWSRecords::~TPWSRecords() = default;

void TPWSRecords::OpenFromCSVPair(const std::string& baseFile, const std::string& scenFile, int32_t /*MaxRecs*/) {
    std::unique_ptr<Side> base, scen;
    if (!baseFile.empty()) {
        base = std::make_unique<Side>(baseFile);
        base->readHeader();
    }
    if (!scenFile.empty()) {
        scen = std::make_unique<Side>(scenFile);
        scen->readHeader();
    }
    fBase = std::move(base);
    fScen = std::move(scen);
    fUserRandSeedB = 0;
    fUserRandSeedS = 0;
    fFinished = false;
    fFailure = nullptr;
}

TPWSRecordObj* TPWSRecords::CurBasePWS() const { return fBase ? fBase->current : nullptr; }
TPWSRecordObj* TPWSRecords::CurScenPWS() const { return fScen ? fScen->current : nullptr; }
int64_t TPWSRecords::BaseLine() const { return fBase ? fBase->currentLine : 0; }
int64_t TPWSRecords::ScenLine() const { return fScen ? fScen->currentLine : 0; }

bool TPWSRecords::Next() {
    if (fFailure) std::rethrow_exception(fFailure);
    if ((!fBase && !fScen) || fFinished) return false;
    try {
        std::string_view key;
        if (fScen) {
            if (!Advance(*fScen)) {
                fFinished = true;
                if (fBase) {
                    char* data = nullptr;
                    size_t len = 0;
                    if (fBase->nextRecordLine(data, len))
                        showMessage("The option sample " + fScen->fileName + " ends at line " +
                                        std::to_string(fScen->reader.lineNo()) + " while the baseline sample " +
                                        fBase->fileName + " holds further records from line " +
                                        std::to_string(fBase->reader.lineNo()) + "; those systems are not run",
                                    MessageKind::Warning);
                }
                return false;
            }
            fUserRandSeedS = fScen->currentSeed;
            key = fScen->current->PWSId;
            if (!key.empty() && key.back() >= 'a' && key.back() <= 'z') key.remove_suffix(1);
        }
        if (fBase) {
            const bool stays = fScen && fBase->current && fBase->current->PWSId == key;
            if (!stays) {
                if (!Advance(*fBase)) {
                    fFinished = true;
                    if (fScen)
                        showMessage("The baseline sample " + fBase->fileName + " ends at line " +
                                        std::to_string(fBase->reader.lineNo()) + " while the option sample " +
                                        fScen->fileName + " holds further records from line " +
                                        std::to_string(fScen->currentLine) + "; those systems are not run",
                                    MessageKind::Warning);
                    return false;
                }
                fUserRandSeedB = fBase->currentSeed;
            }
        }
        if (fBase && fScen && key != fBase->current->PWSId)
            throw EPWSRecordsError("Mismatch: option record \"" + fScen->current->PWSId + "\" (" +
                                       lineSuffix(fScen->currentLine, fScen->fileName) +
                                       ") does not pair with baseline record \"" + fBase->current->PWSId + "\" (" +
                                       lineSuffix(fBase->currentLine, fBase->fileName) + ")",
                                   fScen->fileName, fScen->currentLine);
        return true;
    } catch (...) {
        fFailure = std::current_exception();
        throw;
    }
}

bool TPWSRecords::Advance(Side& s) {
    // A complete proxy group: its cheapest member once more, as an ordinary
    // record. A cost that is not a number never wins.
    if (s.current && s.current->Num_Proxies > 0 && s.current->Num_Proxies == s.curNumProxiesCnt) {
        int choice = 0;
        double minimum = 9e99;
        for (int i = 0; i < s.curNumProxiesCnt; ++i) {
            const double cost = s.slots[static_cast<size_t>(i)]->Cost;
            if (cost < minimum) {
                choice = i;
                minimum = cost;
            }
        }
        s.current = s.slots[static_cast<size_t>(choice)].get();
        s.currentLine = s.slotLine[static_cast<size_t>(choice)];
        s.currentSeed = s.slotSeed[static_cast<size_t>(choice)];
        s.current->Num_Proxies = 0;
        s.curNumProxiesCnt = 0;
        return true;
    }

    char* data = nullptr;
    size_t len = 0;
    if (!s.nextRecordLine(data, len)) {
        if (s.curNumProxiesCnt > 0)
            throw s.error("The file ends inside the proxy group that begins at line " + std::to_string(s.groupLine) +
                              ": " + std::to_string(s.curNumProxiesCnt) + " of its " + std::to_string(s.groupSize) +
                              " members were read",
                          s.reader.lineNo());
        return false;
    }
    ++s.recCnt;
    const int64_t line = s.reader.lineNo();
    if (!splitFields(data, len, s.fields)) throw s.error("A quoted field is not closed", line);
    if (s.fields.size() < static_cast<size_t>(PWSFixedFieldCount))
        throw s.error("The line has " + std::to_string(s.fields.size()) + " fields, fewer than the " +
                          std::to_string(PWSFixedFieldCount) + " fixed fields",
                      line);
    if (s.fields.size() > s.labels.size())
        throw s.error("The line has " + std::to_string(s.fields.size()) + " fields, more than the " +
                          std::to_string(s.labels.size()) + " labels of the header",
                      line);
    int32_t n = 0;
    if (!parseIntField(s.fields[24], n))
        throw s.fieldError("'" + std::string(s.fields[24]) + "' is not a valid integer value", 24, line);
    if (s.curNumProxiesCnt > 0 && n != s.groupSize) {
        if (n > 0)
            throw s.error("Num_Proxies " + std::to_string(n) + " differs from the " + std::to_string(s.groupSize) +
                              " of the proxy group that begins at line " + std::to_string(s.groupLine),
                          line);
        throw s.error("The proxy group that begins at line " + std::to_string(s.groupLine) + " ends after " +
                          std::to_string(s.curNumProxiesCnt) + " of its " + std::to_string(s.groupSize) + " members",
                      line);
    }
    if (n > PWSRecordSlots)
        throw s.error("A proxy group of " + std::to_string(n) + " members is larger than the " +
                          std::to_string(PWSRecordSlots) + " a sample file may hold",
                      line);
    int32_t seed = 0;
    try {
        seed = PWSIdToSeed(s.fields[0].substr(0, 200));
    } catch (const std::exception& e) {
        throw s.error(e.what(), line);
    }
    const size_t slot = n > 0 ? static_cast<size_t>(s.curNumProxiesCnt) : 0;
    if (!s.slots[slot]) s.slots[slot] = s.newRecord();
    ParseInto(s, *s.slots[slot], n);
    if (n > 0) {
        if (s.curNumProxiesCnt == 0) {
            s.groupSize = n;
            s.groupLine = line;
        }
        ++s.curNumProxiesCnt;
    }
    s.slotLine[slot] = line;
    s.slotSeed[slot] = seed;
    s.current = s.slots[slot].get();
    s.currentLine = line;
    s.currentSeed = seed;
    return true;
}

// Every check comes before the first change, so a line that fails leaves
// its buffer as it was.
void TPWSRecords::ParseInto(Side& s, TPWSRecordObj& rec, int32_t numProxies) {
    const auto& f = s.fields;
    const int64_t line = s.reader.lineNo();

    std::string_view source = f[4];
    if (source == "Ground water")
        source = "GW";
    else if (source == "Surface water")
        source = "SW";
    if (source == "-") {
        // Not to be run. The identifier and the group size are still read,
        // so that the record pairs and counts in its group as what it is.
        rec.PWSId.assign(f[0].substr(0, 200));
        rec.Num_Proxies = numProxies;
        rec.RunIt = false;
        rec.Cost = std::numeric_limits<double>::infinity();
        return;
    }
    TSourceWater sourceWater;
    try {
        sourceWater = StrToSourceWater(source);
    } catch (const std::exception& e) {
        throw s.fieldError(e.what(), 4, line);
    }

    int32_t population = 0, connections = 0, cct = 0, firstAle = 0, numberEPs = 0, lsl = 0;
    int32_t cctPO4 = 0, cctPH = 0, cctBoth = 0, po4Dose = 0, wPh = 0, woPh = 0, woCCT = 0, wPO4Ph = 0, bin = 0;
    int32_t smallCorrect = 0;
    double weight = 0, numberLSLs = 0;
    struct Fixed {
        int field;
        int32_t* integer;
        double* real;
    };
    const Fixed fixed[] = {{2, &population, nullptr}, {3, &connections, nullptr}, {5, &cct, nullptr},
                           {9, &firstAle, nullptr},   {10, nullptr, &weight},     {11, &numberEPs, nullptr},
                           {12, &lsl, nullptr},       {13, nullptr, &numberLSLs}, {14, &cctPO4, nullptr},
                           {15, &cctPH, nullptr},     {16, &cctBoth, nullptr},    {17, &po4Dose, nullptr},
                           {18, &wPh, nullptr},       {19, &woPh, nullptr},       {20, &woCCT, nullptr},
                           {21, &wPO4Ph, nullptr},    {22, &bin, nullptr},        {23, &smallCorrect, nullptr}};
    for (const Fixed& x : fixed) {
        const std::string_view text = f[static_cast<size_t>(x.field)];
        if (x.integer) {
            if (!parseIntField(text, *x.integer))
                throw s.fieldError("'" + std::string(text) + "' is not a valid integer value", x.field, line);
        } else if (!parseRealField(text, *x.real)) {
            throw s.fieldError("'" + std::string(text) + "' is not a valid floating point value", x.field, line);
        }
    }

    rec.PWSId.assign(f[0].substr(0, 200));
    rec.SystemType = f[1] == "1" ? sysCWS : sysNTNC;
    rec.Population = std::max(population, 25);
    rec.SystemSize = PopToSystemSize(rec.Population);
    rec.Connections = connections;
    rec.SourceWater = sourceWater;
    rec.CCT = cct;
    rec.State.assign(f[7].substr(0, 2));
    rec.Ownership = f[8] == "Private" ? oPrivate : oPublic;
    rec.First_ale = firstAle;
    rec.SamplingWeight = weight;
    rec.NumberEPs = numberEPs;
    rec.LSL = lsl;
    rec.NumberLSLs = numberLSLs;
    rec.CCTPO4 = cctPO4;
    rec.CCTPH = cctPH;
    rec.CCTBoth = cctBoth;
    rec.BaselinePO4Dose = po4Dose;
    rec.Baselineph_wPh = wPh;
    rec.Baselineph_woPh = woPh;
    rec.Baselineph_woCCT = woCCT;
    rec.Baselineph_wPO4Ph = wPO4Ph;
    rec.Bin = bin;
    rec.Small_Correct = smallCorrect;
    rec.Num_Proxies = numProxies;
    rec.Cost = 0;
    rec.AvgRevenue = fConfig->GetAvgRevenue(rec.Ownership, rec.Population);
    rec.CostCapital = fConfig->GetCostOfCapital(rec.Ownership, rec.Population);

    // Positions in the list of output categories: 0 all systems, 1 and 2 the
    // system types, 3 private, 4 public, 5 to 76 type x ownership x source x size.
    const bool publicOwner = rec.Ownership == oPublic;
    const bool nonCommunity = rec.SystemType != sysCWS;
    const int category = 5 + 36 * (publicOwner ? 1 : 0) + 18 * (nonCommunity ? 1 : 0) +
                         9 * static_cast<int>(rec.SourceWater) + static_cast<int>(rec.SystemSize);
    std::string& cm = rec.CategoryMembership;
    cm.assign("0,");
    cm.append(nonCommunity ? "2," : "1,");
    cm.append(publicOwner ? "4," : "3,");
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof digits, category);
    cm.append(digits, r.ptr);
    rec.RunIt = true;

    double previous = 0;
    for (size_t k = PWSFixedFieldCount; k < f.size(); ++k) {
        double value = 0;
        if (!parseRealField(f[k], value)) {
            // A value that does not convert takes the line's previous named
            // value; the run goes on and the message says where.
            showMessage("'" + std::string(f[k]) + "' is not a valid floating point value " + std::to_string(k) + " " +
                            s.labels[k] + " (" + lineSuffix(line, s.fileName) + ")",
                        MessageKind::Warning);
            value = previous;
        }
        if (s.postLabel[k]) {
            if (value == 1)
                value = 12;
            else if (value == 2)
                value = 5;
        }
        *rec.fColumnValues[k] = value;
        previous = value;
    }
}

}  // namespace quor
