// Access tables through libmdb, and the in-memory table.
//
// A table is read whole when it is opened: the variable databases hold a few
// thousand rows at most, and a cursor over copied cells cannot be disturbed
// by libmdb's shared page buffer. Numbers are taken from the row's raw bytes,
// never from libmdb's text: its doubles are printed with 16 digits (not
// enough to read back the stored value) through the C locale, which the
// window toolkit may change, and its dates only for years 1900 to about 4600.
//
// libmdb's handle keeps the text converters at its end; they are there only
// when the library was built with iconv, which Debian's is. Declaring it
// here lets us repair the converters when MDBICONV asks for another charset.
#define MDBTOOLS_H_HAVE_ICONV_H 1
#include "platform/access.h"
#include "platform/numtext.h"

#include <mdbtools.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quor {
namespace {


std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string_view trimAscii(std::string_view s) {
    const char* blanks = " \t\r\n\v\f";
    size_t b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

std::optional<double> textToDouble(std::string_view text) {
    std::string_view t = trimAscii(text);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    double v = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
    return v;
}

// Truncation toward zero of a finite value that int64 holds; nullopt else.
std::optional<int64_t> truncChecked(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    const double t = std::trunc(v);
    // 2^63 is exactly representable; int64 holds [-2^63, 2^63).
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) return std::nullopt;
    return static_cast<int64_t>(t);
}

// An empty cell reads as 0; other text must be a whole number, or a number
// whose whole part int64 holds.
std::optional<int64_t> textToInt(std::string_view text) {
    std::string_view t = trimAscii(text);
    if (t.empty()) return 0;
    if (t.front() == '+') t.remove_prefix(1);
    int64_t v = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec == std::errc() && ptr == t.data() + t.size()) return v;
    if (auto d = textToDouble(text)) return truncChecked(*d);
    return std::nullopt;
}

// An empty cell reads as 0; other text must be a number.
std::optional<double> textToNumber(std::string_view text) {
    if (trimAscii(text).empty()) return 0.0;
    return textToDouble(text);
}

// What a cell that should be a number but is not raises: ADO's field
// conversions refuse such text too, and a silent 0 would price with it.
[[noreturn]] void notANumber(const std::string& table, size_t row, const std::string& field,
                             const std::string& text, const char* what) {
    throw DatabaseError("Table \"" + table + "\", row " + std::to_string(row + 1) + ", field \"" + field +
                        "\": \"" + text + "\" is not " + what);
}

// Shortest digits that read back to the same value, laid out like the
// program's general number form: plain notation for exponents -4 to 14
// (0.0001 up to below 1E15), else "1.5E17", "1E-300" (no "+", no leading
// zeros); "INF", "-INF", "NAN"; a negative zero gives "0".
template <typename T>
std::string numberText(T v) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    if (v == 0) return "0";
    std::array<char, 64> buf{};
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific);
    std::string_view s(buf.data(), static_cast<size_t>(res.ptr - buf.data()));  // "-d.ddde-XX"
    std::string sign;
    if (s.front() == '-') {
        sign = "-";
        s.remove_prefix(1);
    }
    size_t e = s.find('e');
    std::string_view mant = s.substr(0, e);
    std::string_view expText = s.substr(e + 1);
    if (!expText.empty() && expText.front() == '+') expText.remove_prefix(1);
    int exp = 0;
    std::from_chars(expText.data(), expText.data() + expText.size(), exp);
    std::string digits;
    for (char c : mant)
        if (c != '.') digits += c;
    if (exp < -4 || exp > 14) return sign + std::string(mant) + "E" + std::to_string(exp);
    std::string out;
    if (exp < 0) {
        out = "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
    } else {
        auto intLen = static_cast<size_t>(exp) + 1;
        if (digits.size() <= intLen) {
            out = digits + std::string(intLen - digits.size(), '0');
        } else {
            out = digits.substr(0, intLen) + "." + digits.substr(intLen);
        }
    }
    return sign + out;
}

// Exact decimal text without trailing fractional zeros: "1995.5000" -> "1995.5".
std::string trimDecimalZeros(std::string s) {
    if (s.find('.') == std::string::npos || s.find_first_of("eE") != std::string::npos) return s;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s.empty() || s == "-" || s == "-0") return "0";
    return s;
}

// Access stores a date as days since 1899-12-30 with the time as fraction;
// before that day the fraction still counts forward into the day, so
// -1.25 is 1899-12-29 06:00. Years outside 100..9999 give nullopt.
std::optional<std::string> dateText(double v) {
    if (!std::isfinite(v) || std::fabs(v) > 3.0e6) return std::nullopt;
    double whole = std::trunc(v);
    double frac = std::fabs(v - whole);
    auto dayCount = static_cast<int64_t>(whole);
    auto seconds = static_cast<int64_t>(std::nearbyint(frac * 86400.0));
    if (seconds >= 86400) {  // rounds up to midnight of the next day
        seconds -= 86400;
        dayCount += 1;
    }
    using namespace std::chrono;
    year_month_day ymd{sys_days{year{1899} / December / 30} + days{dayCount}};
    int y = static_cast<int>(ymd.year());
    if (!ymd.ok() || y < 100 || y > 9999) return std::nullopt;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", y, static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return std::string(buf);
}

// ---------------------------------------------------------------------------
// Cells and the cursor shared by both kinds of table.

struct Cell {
    std::string text;
    double number = 0;
    bool numeric = false;  // number holds the stored value (not parsed from text)
};

struct TableData {
    std::string name;
    std::string source;  // where the table lives, for messages
    std::vector<std::string> columns;
    std::unordered_map<std::string, size_t> index;  // ASCII-folded name -> column
    std::vector<std::vector<Cell>> rows;

    void setColumns(std::vector<std::string> names) {
        columns = std::move(names);
        index.clear();
        for (size_t i = 0; i < columns.size(); ++i) {
            if (!index.emplace(asciiLower(columns[i]), i).second)
                throw DatabaseError("Table " + inQuotes(name) + source + " has two fields named " +
                                    inQuotes(columns[i]));
        }
    }

    std::optional<size_t> find(std::string_view field) const {
        auto it = index.find(asciiLower(field));
        if (it == index.end()) return std::nullopt;
        return it->second;
    }

    size_t column(std::string_view field) const {
        if (auto c = find(field)) return *c;
        throw DatabaseError("Field " + inQuotes(field) + " not found in table " + inQuotes(name) + source);
    }

    const Cell& cell(size_t row, std::string_view field) const {
        size_t c = column(field);
        if (row >= rows.size())
            throw DatabaseError("No current row in table " + inQuotes(name) + source + " to read field " +
                                inQuotes(field) + " from");
        return rows[row][c];
    }
};

std::optional<int64_t> cellInt(const Cell& c) { return c.numeric ? truncChecked(c.number) : textToInt(c.text); }

std::optional<double> cellDouble(const Cell& c) {
    if (c.numeric) return c.number;
    return textToNumber(c.text);
}

class AccessDataset : public Dataset {
public:
    explicit AccessDataset(std::shared_ptr<const TableData> data) : data_(std::move(data)) {}
    void first() override { pos_ = 0; }
    bool eof() const override { return pos_ >= data_->rows.size(); }
    void next() override {
        if (pos_ < data_->rows.size()) ++pos_;
    }
    std::string fieldText(const std::string& field) const override { return data_->cell(pos_, field).text; }
    int64_t fieldInt(const std::string& field) const override {
        const Cell& c = data_->cell(pos_, field);
        if (auto v = cellInt(c)) return *v;
        notANumber(data_->name, pos_, field, c.text, "a whole number in range");
    }
    double fieldDouble(const std::string& field) const override {
        const Cell& c = data_->cell(pos_, field);
        if (auto v = cellDouble(c)) return *v;
        notANumber(data_->name, pos_, field, c.text, "a number");
    }
    bool hasField(const std::string& field) const override { return data_->find(field).has_value(); }
    std::vector<std::string> fieldNames() const override { return data_->columns; }
    const std::string& tableName() const override { return data_->name; }

private:
    std::shared_ptr<const TableData> data_;
    size_t pos_ = 0;
};

// ---------------------------------------------------------------------------
// The file.

struct HandleCloser {
    void operator()(MdbHandle* h) const { mdb_close(h); }
};
struct TableFreer {
    void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};

// libmdb writes text in the charset named by MDBICONV (UTF-8 when unset);
// everything here is UTF-8 whatever the environment says.
void forceUtf8(MdbHandle* mdb) {
    const char* target = mdb_target_charset(mdb);
    if (target && (sameTextAscii(target, "UTF-8") || sameTextAscii(target, "UTF8"))) return;
    mdb_iconv_close(mdb);
    std::string from = "UCS-2LE";
    if (IS_JET3(mdb)) {
        // Jet 3 text is in the file's code page; one iconv does not know is
        // read as Windows-1252, the code page of nearly every such file.
        from = "CP" + std::to_string(mdb->f->code_page);
        iconv_t probe = iconv_open("UTF-8", from.c_str());
        if (probe == reinterpret_cast<iconv_t>(-1)) from = "CP1252";
        else iconv_close(probe);
    }
    // libmdb reads the file's text through iconv_in and writes search text
    // back through iconv_out.
    mdb->iconv_in = iconv_open("UTF-8", from.c_str());
    mdb->iconv_out = iconv_open(from.c_str(), "UTF-8");
}

uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t le64(const unsigned char* p) { return le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32); }

// ---------------------------------------------------------------------------
// The reading process: frames sent to the program that asked.
//
// A frame is a kind byte and its fields: numbers little-endian, a text as
// its length (4 bytes) and its bytes. The reader sends the table names
// ('T'), or a table's field names ('C') and its rows ('R': per field a flag
// byte, 1 when a stored number follows as 8 bytes, then the text); then
// 'D' when done, or 'E' and a message naming the file.
enum FrameKind : char { kTablesFrame = 'T', kColumnsFrame = 'C', kRowFrame = 'R', kErrorFrame = 'E', kDoneFrame = 'D' };

class FrameWriter {
public:
    explicit FrameWriter(int fd) : fd_(fd), lastSend_(std::chrono::steady_clock::now()) {}
    void kind(FrameKind k) { buf_ += static_cast<char>(k); }
    void flag(bool b) { buf_ += static_cast<char>(b ? 1 : 0); }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) buf_ += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    void f64(double d) {
        uint64_t b;
        std::memcpy(&b, &d, sizeof b);
        for (int i = 0; i < 8; ++i) buf_ += static_cast<char>((b >> (8 * i)) & 0xFF);
    }
    void text(std::string_view t) {
        u32(static_cast<uint32_t>(t.size()));
        buf_.append(t);
    }
    // Sends what has gathered once it is large or has waited half a second,
    // so the waiting program sees progress while a long table is read.
    void endFrame() {
        if (buf_.size() >= (size_t{1} << 16) || std::chrono::steady_clock::now() - lastSend_ > std::chrono::milliseconds(500))
            send();
    }
    void send() {
        size_t done = 0;
        while (done < buf_.size()) {
            ssize_t n = ::write(fd_, buf_.data() + done, buf_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ::_exit(3);  // the program that asked is gone
            done += static_cast<size_t>(n);
        }
        buf_.clear();
        lastSend_ = std::chrono::steady_clock::now();
    }

private:
    int fd_;
    std::string buf_;
    std::chrono::steady_clock::time_point lastSend_;
};

// libmdb over one file. It trusts the file, so it is used only inside the
// reading process; what it hands back is checked before it is used again.
class MdbReader {
public:
    MdbReader(std::string path, std::string absolute, uintmax_t fileSize)
        : path_(std::move(path)), fileSize_(fileSize) {
        // An absolute path: libmdb looks a relative name up along MDBPATH
        // when it is not found, and we open exactly the file we checked.
        handle_.reset(mdb_open(absolute.c_str(), MDB_NOFLAGS));
        if (!handle_) throw DatabaseError("File " + inQuotes(path_) + " could not be opened as an Access database");
        forceUtf8(handle_.get());
        mdb_set_boolean_fmt_numbers(handle_.get());
        if (!mdb_read_catalog(handle_.get(), MDB_TABLE) || !handle_->catalog ||
            handle_->num_catalog > handle_->catalog->len)
            throw DatabaseError("The table catalog of Access database " + inQuotes(path_) + " could not be read");
        for (unsigned i = 0; i < handle_->num_catalog; ++i) {
            auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(handle_->catalog, i));
            if (!e) throw DatabaseError("The table catalog of Access database " + inQuotes(path_) + " is damaged");
            e->object_name[MDB_MAX_OBJ_NAME] = '\0';
            if (e->object_type == MDB_TABLE && mdb_is_user_table(e)) tables_.push_back(e);
        }
    }

    const std::vector<MdbCatalogEntry*>& tables() const { return tables_; }

    // Sends the table's field names, then its rows as they are read.
    void sendTable(MdbCatalogEntry* entry, FrameWriter& out) const {
        MdbHandle* mdb = handle_.get();
        std::unique_ptr<MdbTableDef, TableFreer> t(mdb_read_table(entry));
        if (!t) fail(entry, "its definition could not be read");
        if (!mdb_read_columns(t.get()) || !t->columns || t->num_cols != t->columns->len)
            fail(entry, "its columns could not be read");
        // libmdb finds a table's rows through its map of data pages and
        // fetches without looking at it: a damaged table may have none.
        if (!t->usage_map || t->map_sz < 1 || t->usage_map[0] > 1 || (t->usage_map[0] == 0 && t->map_sz < 5))
            fail(entry, "its map of data pages is missing or damaged");
        std::vector<MdbColumn*> cols;
        out.kind(kColumnsFrame);
        out.u32(t->num_cols);
        for (unsigned i = 0; i < t->num_cols; ++i) {
            auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t->columns, i));
            if (!col) fail(entry, "its columns could not be read");
            col->name[MDB_MAX_OBJ_NAME] = '\0';
            cols.push_back(col);
            out.text(col->name);
        }
        out.endFrame();

        // Yes/No lives in the row's null mask: libmdb's bound text ("1"/"0")
        // is its only public reading.
        std::vector<std::array<char, 16>> boolText(cols.size());
        for (size_t i = 0; i < cols.size(); ++i)
            if (cols[i]->col_type == MDB_BOOL) mdb_bind_column(t.get(), static_cast<int>(i + 1), boolText[i].data(), nullptr);

        mdb_set_bind_size(mdb, MDB_BIND_SIZE);
        mdb_rewind_table(t.get());
        std::vector<Cell> row(cols.size());
        while (mdb_fetch_row(t.get())) {
            // Memos last: libmdb follows a long memo onto its own pages
            // through the shared page buffers, so the row's other values are
            // taken from the row's page first.
            for (int pass = 0; pass < 2; ++pass)
                for (size_t i = 0; i < cols.size(); ++i) {
                    bool memo = cols[i]->col_type == MDB_MEMO;
                    if (memo == (pass == 1)) row[i] = readCell(entry, cols[i], boolText[i].data());
                }
            out.kind(kRowFrame);
            for (const Cell& c : row) {
                out.flag(c.numeric);
                if (c.numeric) out.f64(c.number);
                out.text(c.text);
            }
            out.endFrame();
        }
        mdb_set_bind_size(mdb, MDB_BIND_SIZE);
    }

private:
    [[noreturn]] void fail(const MdbCatalogEntry* e, const std::string& what) const {
        throw DatabaseError("Table " + inQuotes(e->object_name) + " of Access database " + inQuotes(path_) + ": " +
                            what);
    }

    Cell readCell(const MdbCatalogEntry* entry, MdbColumn* col, const char* boolText) const {
        MdbHandle* mdb = handle_.get();
        Cell c;
        if (col->col_type == MDB_BOOL) {
            c.numeric = true;
            c.number = std::strcmp(boolText, "1") == 0 ? 1 : 0;
            c.text = c.number != 0 ? "1" : "0";
            return c;
        }
        const int start = col->cur_value_start;
        const int len = col->cur_value_len;
        if (len <= 0) return c;  // NULL, or an empty string
        if (start < 0 || len > static_cast<int>(mdb->fmt->pg_size) ||
            start + len > static_cast<int>(mdb->fmt->pg_size))
            fail(entry, "a value of field " + inQuotes(col->name) + " lies outside its page");
        const unsigned char* p = mdb->pg_buf + start;
        auto need = [&](int n) {
            if (len < n) fail(entry, "a value of field " + inQuotes(col->name) + " is too short");
        };
        switch (col->col_type) {
        case MDB_BYTE:
            need(1);
            c.numeric = true;
            c.number = p[0];
            c.text = std::to_string(p[0]);
            return c;
        case MDB_INT: {
            need(2);
            auto v = static_cast<int16_t>(le16(p));
            c.numeric = true;
            c.number = v;
            c.text = std::to_string(v);
            return c;
        }
        case MDB_LONGINT:
        case MDB_COMPLEX: {
            need(4);
            auto v = static_cast<int32_t>(le32(p));
            c.numeric = true;
            c.number = v;
            c.text = std::to_string(v);
            return c;
        }
        case MDB_FLOAT: {
            need(4);
            uint32_t bits = le32(p);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            c.numeric = true;
            c.number = f;
            c.text = numberText(f);
            return c;
        }
        case MDB_DOUBLE:
        case MDB_DATETIME: {
            need(8);
            uint64_t bits = le64(p);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            c.numeric = true;
            c.number = d;
            if (col->col_type == MDB_DATETIME) {
                auto text = dateText(d);
                c.text = text ? *text : numberText(d);
            } else {
                c.text = numberText(d);
            }
            return c;
        }
        case MDB_MONEY: {
            need(8);
            // Ten-thousandths in a signed 64-bit integer: exact decimal text.
            auto v = static_cast<int64_t>(le64(p));
            uint64_t mag = v < 0 ? (~static_cast<uint64_t>(v) + 1) : static_cast<uint64_t>(v);
            std::string frac = std::to_string(mag % 10000);
            frac.insert(0, 4 - frac.size(), '0');
            c.text = trimDecimalZeros((v < 0 ? "-" : "") + std::to_string(mag / 10000) + "." + frac);
            c.numeric = true;
            c.number = textToDouble(c.text).value_or(0.0);
            return c;
        }
        case MDB_NUMERIC: {
            need(17);  // a sign byte and four 32-bit words
            char* s = mdb_numeric_to_string(mdb, start, col->col_scale, col->col_prec);
            c.text = trimDecimalZeros(s ? s : "");
            g_free(s);
            if (auto d = textToDouble(c.text)) {
                c.numeric = true;
                c.number = *d;
            }
            return c;
        }
        case MDB_BINARY:
            c.text.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(len));
            return c;
        case MDB_OLE:
            return c;
        case MDB_MEMO: {
            need(12);
            // libmdb converts a memo into a buffer of the bind size: make it
            // hold the whole text (UTF-8 takes at most 3 bytes per stored
            // byte). A length beyond the file's size is a damaged row.
            uint64_t stored = le32(p) & 0x3fffffffu;
            if (stored > fileSize_) fail(entry, "a memo of field " + inQuotes(col->name) + " is longer than the file");
            mdb_set_bind_size(mdb, std::max<size_t>(MDB_BIND_SIZE, static_cast<size_t>(stored) * 3 + 64));
            char* s = mdb_col_to_string(mdb, mdb->pg_buf, start, col->col_type, len);
            mdb_set_bind_size(mdb, MDB_BIND_SIZE);
            if (s) c.text = s;
            g_free(s);
            return c;
        }
        default: {  // Text, replication ID
            char* s = mdb_col_to_string(mdb, mdb->pg_buf, start, col->col_type, len);
            if (s) c.text = s;
            g_free(s);
            return c;
        }
        }
    }

    std::string path_;
    uintmax_t fileSize_;
    std::unique_ptr<MdbHandle, HandleCloser> handle_;
    std::vector<MdbCatalogEntry*> tables_;
};

// ---------------------------------------------------------------------------
// The reading process.
//
// libmdb trusts the file it reads: a damaged one can make it crash, loop
// or take memory without end, and print warnings. So a database is never
// read in the program's own process. Each request (the table names; one
// table) starts this same program again, from /proc/self/exe, in a reading
// mode that is entered before main() (see startReaderIfAsked below): it
// reads the file, sends frames down a pipe and ends. It is started with
// kAccessReaderArgument, the pipe as descriptor 3 and this process's id in
// its environment; the variables are never set in this process's own
// environment, so no other child of it inherits them. posix_spawn starts it
// the way vfork does, running nothing but system calls between fork and
// exec, so this is safe from a program with many threads (a window, a
// fuzzer); it costs one process start per request. The waiting side ends
// the reader when it stalls or grows past the limits in access.h, and turns
// a crash into a DatabaseError naming the file. The reader has a process
// group of its own (see access.h). Its standard output and error go to
// /dev/null unless QUOR_ACCESS_MESSAGES is set.

constexpr const char* kReaderVar = "QUOR_ACCESS_READER";  // the asking process's id
constexpr const char* kPathVar = "QUOR_ACCESS_PATH";      // the path as given, for messages
constexpr const char* kFileVar = "QUOR_ACCESS_FILE";      // the absolute path
constexpr const char* kTableVar = "QUOR_ACCESS_TABLE";    // catalog position of the table; absent: names
constexpr const char* kMemoryVar = "QUOR_ACCESS_MEMORY";  // address-space limit in bytes; 0: none
constexpr int kReaderFd = 3;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

std::string envText(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The variables that carry a request to the reader. QUOR_ACCESS_MESSAGES is
// the user's own and stays.
constexpr const char* kReaderVars[] = {kReaderVar, kPathVar, kFileVar, kTableVar, kMemoryVar};

void dropReaderVariables() {
    for (const char* name : kReaderVars) ::unsetenv(name);
}

// Descriptor `fd` is the write end of a pipe (or a socket) whose other end
// is still open: the reply channel only the asking process hands over.
bool replyChannelOpen(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) return false;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return false;
    // A pipe with no reader left polls as an error on its write end.
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 0) < 0) return false;
    return (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

// The reading mode: checks that it was asked for by a live parent, limits
// itself, reads, sends, and never returns.
[[noreturn]] void runReader() {
    // The request is taken out of the environment before anything else, so
    // that nothing this process may start sees it.
    const std::string parent = envText(kReaderVar);
    const std::string path = envText(kPathVar);
    const std::string file = envText(kFileVar);
    const char* tableText = std::getenv(kTableVar);
    const bool catalogAsked = tableText == nullptr;
    const size_t table = catalogAsked ? 0 : std::strtoull(tableText, nullptr, 10);
    const uint64_t memory = std::strtoull(envText(kMemoryVar).c_str(), nullptr, 10);
    dropReaderVariables();

    // From here on the asking process's end kills this one; one that ended
    // before is no longer the parent, so the order leaves no gap. Then
    // nothing is opened or written for a process that cannot take it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (parent.empty() || std::to_string(::getppid()) != parent || !replyChannelOpen(kReaderFd))
        ::_exit(kAccessReaderOrphanStatus);

    // The limits a runaway meets even if the asking program is killed and
    // cannot end it: the address space (not under a sanitizer, which
    // reserves terabytes of it) and the processor time.
    if (memory > 0) {
        rlimit as{static_cast<rlim_t>(memory), static_cast<rlim_t>(memory)};
        ::setrlimit(RLIMIT_AS, &as);
    }
    rlimit cpu{600, 600};
    ::setrlimit(RLIMIT_CPU, &cpu);

    FrameWriter out(kReaderFd);
    try {
        std::error_code ec;
        const uintmax_t size = std::filesystem::file_size(file, ec);
        if (ec) throw DatabaseError("Access database " + inQuotes(path) + " could not be read");
        MdbReader reader(path, file, size);
        if (catalogAsked) {
            out.kind(kTablesFrame);
            out.u32(static_cast<uint32_t>(reader.tables().size()));
            for (auto* e : reader.tables()) out.text(e->object_name);
        } else {
            if (table >= reader.tables().size())
                throw DatabaseError("The table catalog of Access database " + inQuotes(path) + " changed while it was read");
            reader.sendTable(reader.tables()[table], out);
        }
        out.kind(kDoneFrame);
    } catch (const DatabaseError& e) {
        out.kind(kErrorFrame);
        out.text(e.what());
    } catch (const std::bad_alloc&) {
        out.kind(kErrorFrame);
        out.text("Access database " + inQuotes(path) + " could not be read: it needs more memory than is allowed");
    } catch (const std::exception& e) {
        out.kind(kErrorFrame);
        out.text("Access database " + inQuotes(path) + " could not be read (" + e.what() + ")");
    }
    out.send();
    ::_exit(0);
}

// Entered as the program starts, before main() (glibc hands ELF
// constructors the program's arguments). The reading mode is taken only by
// a process started with the reader's argument, which nobody passes by
// accident; such a process never comes back from here. A variable alone,
// inherited from a reader's environment by whatever route, makes nothing
// a reader: every other process drops the reader's variables here.
__attribute__((constructor)) void startReaderIfAsked(int argc, char** argv, char**) {
    if (argc >= 2 && argv && argv[1] && std::strcmp(argv[1], kAccessReaderArgument) == 0) runReader();
    dropReaderVariables();
}

// Reads the frames of a reply, checking every length against what arrived.
class FrameReader {
public:
    FrameReader(const std::string& bytes, const std::string& path) : b_(bytes), path_(path) {}
    bool atEnd() const { return pos_ >= b_.size(); }
    char kind() { return static_cast<char>(take(1)[0]); }
    bool flag() { return take(1)[0] != 0; }
    uint32_t u32() {
        auto p = reinterpret_cast<const unsigned char*>(take(4));
        return le32(p);
    }
    double f64() {
        auto p = reinterpret_cast<const unsigned char*>(take(8));
        uint64_t bits = le64(p);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    std::string text() {
        uint32_t n = u32();
        return std::string(take(n), n);
    }

private:
    const char* take(size_t n) {
        if (b_.size() - pos_ < n)
            throw DatabaseError("Access database " + inQuotes(path_) + " could not be read (its reader's reply is cut short)");
        const char* p = b_.data() + pos_;
        pos_ += n;
        return p;
    }
    const std::string& b_;
    const std::string& path_;
    size_t pos_ = 0;
};

// What the reader has used so far: processor time and resident memory.
struct Usage {
    double cpuSeconds = 0;
    uint64_t residentBytes = 0;
};

Usage usageOf(pid_t pid) {
    // /proc/PID/stat: "pid (name) state ..." with utime and stime (clock
    // ticks) the 12th and 13th fields after the name, rss (pages) the 22nd.
    Usage u;
    char text[1024] = {};
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return u;
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return u;
    const char* p = std::strrchr(text, ')');
    if (!p) return u;
    uint64_t field[22] = {};
    for (size_t i = 0; i < 22; ++i) {
        while (*p && *p != ' ') ++p;
        while (*p == ' ') ++p;
        if (i == 0) continue;  // the state letter
        std::from_chars(p, text + n, field[i]);
    }
    u.cpuSeconds = static_cast<double>(field[11] + field[12]) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    u.residentBytes = field[21] * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    return u;
}

// The processor time the reading processes of one database have worked,
// against what they may work together.
struct CpuBudget {
    explicit CpuBudget(double seconds) : limit(seconds) {}
    const double limit;
    std::atomic<double> spent{0};

    // `when` is "while" or "before" and `what` the request, as in "reading
    // its catalog".
    std::string refusal(const std::string& path, const char* when, const std::string& what) const {
        return "Access database " + inQuotes(path) + " could not be read: the Access library used up the " +
               numberText(limit) + (limit == 1 ? " second" : " seconds") +
               " of processor time allowed for all reads of the file " + when + " " + what +
               " (the file is damaged)";
    }
};

std::atomic<AccessReaderObserver> gReaderObserver{nullptr};

// Starts the reader for one request and returns its reply, which ends in a
// 'D' or an 'E' frame. Throws DatabaseError naming the file when the reader
// cannot start, crashes, stalls or grows too large, or when the database's
// budget of processor time is used up, before or while it runs; what the
// reader works is charged to the budget however the request ends.
std::string runRequest(const std::string& path, const std::string& file, std::optional<size_t> table,
                       const std::string& what, CpuBudget& budget) {
    if (budget.spent.load() >= budget.limit) throw DatabaseError(budget.refusal(path, "before", what));
    // Everything the child needs is made before it starts.
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view v(*e);
        if (v.substr(0, 12) != "QUOR_ACCESS_" || v.substr(0, 21) == "QUOR_ACCESS_MESSAGES=") env.emplace_back(v);
    }
    env.push_back(std::string(kReaderVar) + "=" + std::to_string(::getpid()));
    env.push_back(std::string(kPathVar) + "=" + path);
    env.push_back(std::string(kFileVar) + "=" + file);
    if (table) env.push_back(std::string(kTableVar) + "=" + std::to_string(*table));
    env.push_back(std::string(kMemoryVar) + "=" + std::to_string(kSanitized ? 0 : kAccessReadMemoryBytes));
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char name[] = "quor-access-reader";
    std::string marker = kAccessReaderArgument;
    char* argv[] = {name, marker.data(), nullptr};

    const std::string cannot = "Access database " + inQuotes(path) + " could not be read";
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw DatabaseError(cannot + ": " + std::strerror(errno));
    // The write end goes to the reader as descriptor 3; as descriptor 3
    // already, dup2 would leave it marked close-on-exec.
    if (fds[1] == kReaderFd) {
        int moved = ::fcntl(fds[1], F_DUPFD_CLOEXEC, kReaderFd + 1);
        ::close(fds[1]);
        fds[1] = moved;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!std::getenv("QUOR_ACCESS_MESSAGES")) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kReaderFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, kReaderFd + 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // A process group of its own: what is sent to the program's group (^C,
    // a hang-up, kill -TERM -PGID) reaches the program alone, which decides
    // whether to stop; the reader still ends with it (PR_SET_PDEATHSIG).
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, "/proc/self/exe", &actions, &attr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        throw DatabaseError(cannot + ": its reading process could not be started (" + std::strerror(rc) + ")");
    }

    // Reaps the reader however this ends (a reader still running is killed)
    // and charges its processor time to the budget.
    struct Child {
        pid_t pid;
        int fd;
        CpuBudget& budget;
        int status = 0;
        bool reaped = false;
        double cpu = 0;  // seconds the reader has worked, as last seen
        void reap(bool kill) {
            if (reaped) return;
            if (kill) ::kill(pid, SIGKILL);
            rusage used{};
            while (::wait4(pid, &status, 0, &used) < 0 && errno == EINTR) {
            }
            reaped = true;
            const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
            cpu = std::max(cpu, seconds(used.ru_utime) + seconds(used.ru_stime));
        }
        ~Child() {
            ::close(fd);
            reap(true);
            budget.spent.fetch_add(cpu);
        }
    } child{pid, fds[0], budget};
    if (const AccessReaderObserver observe = gReaderObserver.load()) observe(pid);

    using Clock = std::chrono::steady_clock;
    std::string reply;
    auto lastNews = Clock::now();
    auto lastLook = lastNews;  // at the reader's use of time and memory
    double cpuAtNews = 0;
    char buf[1 << 16];
    for (;;) {
        pollfd p{child.fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0 && errno != EINTR) throw DatabaseError(cannot + ": " + std::strerror(errno));
        if (ready > 0) {
            const ssize_t n = ::read(child.fd, buf, sizeof buf);
            if (n == 0) break;
            if (n < 0 && errno != EINTR && errno != EAGAIN) throw DatabaseError(cannot + ": " + std::strerror(errno));
            if (n > 0) {
                reply.append(buf, static_cast<size_t>(n));
                lastNews = Clock::now();
                cpuAtNews = child.cpu;
                if (reply.size() > kAccessReadMemoryBytes / 2)
                    throw DatabaseError(cannot + ": " + what + " gives more than " +
                                        std::to_string(kAccessReadMemoryBytes / 2 >> 20) + " MiB (the file is damaged)");
            }
        }
        if (Clock::now() - lastNews > std::chrono::seconds(kAccessReadWallSeconds))
            throw DatabaseError(cannot + ": its reading process gave no answer for " +
                                std::to_string(kAccessReadWallSeconds) + " seconds " + what);
        if (Clock::now() - lastLook < std::chrono::milliseconds(100)) continue;
        lastLook = Clock::now();
        const Usage used = usageOf(pid);
        child.cpu = std::max(child.cpu, used.cpuSeconds);
        if (child.cpu - cpuAtNews > kAccessReadCpuSeconds)
            throw DatabaseError(cannot + ": the Access library did not finish " + what + " within " +
                                std::to_string(kAccessReadCpuSeconds) + " seconds (the file is damaged)");
        if (budget.spent.load() + child.cpu > budget.limit)
            throw DatabaseError(budget.refusal(path, "while", what));
        if (used.residentBytes > kAccessReadMemoryBytes)
            throw DatabaseError(cannot + ": the Access library took more than " +
                                std::to_string(kAccessReadMemoryBytes >> 20) + " MiB " + what +
                                " (the file is damaged)");
    }
    child.reap(false);
    if (budget.spent.load() + child.cpu > budget.limit) throw DatabaseError(budget.refusal(path, "while", what));
    if (WIFSIGNALED(child.status)) {
        const int sig = WTERMSIG(child.status);
        const std::string which = std::to_string(sig) + ", " + strsignal(sig);
        // The signals that ask a process to stop come from outside, never
        // from the Access library: the file is not to blame.
        if (sig == SIGINT || sig == SIGTERM || sig == SIGHUP)
            throw DatabaseError(cannot + ": its reading process was stopped by a signal (" + which + ") while " + what);
        throw DatabaseError("Access database " + inQuotes(path) + " is damaged: the Access library failed (signal " +
                            which + ") while " + what);
    }
    if (!WIFEXITED(child.status) || WEXITSTATUS(child.status) != 0)
        throw DatabaseError(cannot + ": its reading process ended without an answer while " + what);
    return reply;
}

// A database whose reading is done by the reading process.
class IsolatedDatabase : public AccessDatabase {
public:
    IsolatedDatabase(std::string path, std::string absolute, double cpuBudgetSeconds)
        : AccessDatabase(std::move(path)), file_(std::move(absolute)), budget_(cpuBudgetSeconds) {
        const std::string reply = runRequest(path_, file_, std::nullopt, "reading its catalog", budget_);
        FrameReader in(reply, path_);
        for (;;) {
            const char k = in.kind();
            if (k == kErrorFrame) throw DatabaseError(in.text());
            if (k == kDoneFrame) break;
            if (k != kTablesFrame) throw DatabaseError(badReply());
            const uint32_t n = in.u32();
            for (uint32_t i = 0; i < n; ++i) tables_.push_back(in.text());
        }
    }

    std::vector<std::string> tableNames() const override { return tables_; }

    std::unique_ptr<Dataset> openTable(const std::string& table) const override {
        std::optional<size_t> index;
        for (size_t i = 0; i < tables_.size() && !index; ++i)
            if (table == tables_[i]) index = i;
        for (size_t i = 0; i < tables_.size() && !index; ++i)
            if (sameTextAscii(table, tables_[i])) index = i;
        if (!index) throw DatabaseError("Table " + inQuotes(table) + " not found in Access database " + inQuotes(path_));
        const std::string& name = tables_[*index];
        const std::string reply = runRequest(path_, file_, index, "reading table " + inQuotes(name), budget_);
        auto data = std::make_shared<TableData>();
        data->name = name;
        data->source = " of Access database " + inQuotes(path_);
        FrameReader in(reply, path_);
        bool haveColumns = false;
        for (;;) {
            const char k = in.kind();
            if (k == kErrorFrame) throw DatabaseError(in.text());
            if (k == kDoneFrame) break;
            if (k == kColumnsFrame && !haveColumns) {
                std::vector<std::string> names;
                for (uint32_t i = 0, n = in.u32(); i < n; ++i) names.push_back(in.text());
                data->setColumns(std::move(names));
                haveColumns = true;
            } else if (k == kRowFrame && haveColumns) {
                std::vector<Cell> row(data->columns.size());
                for (Cell& c : row) {
                    c.numeric = in.flag();
                    if (c.numeric) c.number = in.f64();
                    c.text = in.text();
                }
                data->rows.push_back(std::move(row));
            } else {
                throw DatabaseError(badReply());
            }
        }
        return std::make_unique<AccessDataset>(std::move(data));
    }

private:
    std::string badReply() const {
        return "Access database " + inQuotes(path_) + " could not be read (its reader's reply is damaged)";
    }
    std::string file_;
    mutable CpuBudget budget_;  // shared by every request, openTable's too
    std::vector<std::string> tables_;
};

}  // namespace

// ---------------------------------------------------------------------------

void setAccessReaderObserver(AccessReaderObserver observer) { gReaderObserver.store(observer); }

std::unique_ptr<AccessDatabase> AccessDatabase::open(const std::string& path) {
    return open(path, kAccessDatabaseCpuSeconds);
}

std::unique_ptr<AccessDatabase> AccessDatabase::open(const std::string& path, double cpuBudgetSeconds) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p(path);
    auto status = fs::status(p, ec);
    if (ec || !fs::exists(status)) throw DatabaseError("Access database " + inQuotes(path) + " not found");
    if (!fs::is_regular_file(status)) throw DatabaseError("Access database " + inQuotes(path) + " is not a file");
    uintmax_t size = fs::file_size(p, ec);
    if (ec) throw DatabaseError("Access database " + inQuotes(path) + " could not be read");

    // libmdb trusts the file it is given: look at the header first. Jet and
    // ACE files begin with 00 01 00 00 and "Standard Jet DB" or "Standard
    // ACE DB", and hold at least one 2 KiB page.
    std::array<char, 20> head{};
    {
        std::ifstream in(p, std::ios::binary);
        if (!in) throw DatabaseError("Access database " + inQuotes(path) + " could not be read");
        in.read(head.data(), head.size());
        if (in.gcount() != static_cast<std::streamsize>(head.size()) && size >= head.size())
            throw DatabaseError("Access database " + inQuotes(path) + " could not be read");
    }
    std::string_view h(head.data(), head.size());
    bool access = size >= 2048 && h.substr(0, 4) == std::string_view("\0\1\0\0", 4) &&
                  (h.substr(4, 15) == "Standard Jet DB" || h.substr(4, 15) == "Standard ACE DB");
    if (!access) throw DatabaseError("File " + inQuotes(path) + " is not an Access database");

    fs::path absolute = fs::absolute(p, ec);
    if (ec) throw DatabaseError("Access database " + inQuotes(path) + " could not be read");
    return std::make_unique<IsolatedDatabase>(path, absolute.string(), cpuBudgetSeconds);
}

// ---------------------------------------------------------------------------
// MemoryDataset

MemoryDataset::MemoryDataset(std::string tableName, std::vector<std::string> columns)
    : table_(std::move(tableName)), columns_(std::move(columns)) {
    for (size_t i = 0; i < columns_.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (sameTextAscii(columns_[i], columns_[j]))
                throw DatabaseError("Table " + inQuotes(table_) + " has two fields named " + inQuotes(columns_[i]));
}

void MemoryDataset::addRow(std::vector<std::string> cells) {
    if (cells.size() != columns_.size())
        throw DatabaseError("Row " + std::to_string(rows_.size() + 1) + " of table " + inQuotes(table_) + " has " +
                            std::to_string(cells.size()) + " cells, the table has " +
                            std::to_string(columns_.size()) + " fields");
    rows_.push_back(std::move(cells));
}

void MemoryDataset::first() { pos_ = 0; }
bool MemoryDataset::eof() const { return pos_ >= rows_.size(); }
void MemoryDataset::next() {
    if (pos_ < rows_.size()) ++pos_;
}

size_t MemoryDataset::column(const std::string& field) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i] == field) return i;
    for (size_t i = 0; i < columns_.size(); ++i)
        if (sameTextAscii(columns_[i], field)) return i;
    throw DatabaseError("Field " + inQuotes(field) + " not found in table " + inQuotes(table_));
}

std::string MemoryDataset::fieldText(const std::string& field) const {
    size_t c = column(field);
    if (eof())
        throw DatabaseError("No current row in table " + inQuotes(table_) + " to read field " + inQuotes(field) + " from");
    return rows_[pos_][c];
}

int64_t MemoryDataset::fieldInt(const std::string& field) const {
    const std::string text = fieldText(field);
    if (auto v = textToInt(text)) return *v;
    notANumber(table_, pos_, field, text, "a whole number in range");
}

double MemoryDataset::fieldDouble(const std::string& field) const {
    const std::string text = fieldText(field);
    if (auto v = textToNumber(text)) return *v;
    notANumber(table_, pos_, field, text, "a number");
}

bool MemoryDataset::hasField(const std::string& field) const {
    for (const auto& c : columns_)
        if (sameTextAscii(c, field)) return true;
    return false;
}

std::vector<std::string> MemoryDataset::fieldNames() const { return columns_; }

}  // namespace quor
