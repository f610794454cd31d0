// Office Open XML workbooks (.xlsx, .xlsm): a zip package of XML parts.
// The package is read through its relationships, never by fixed part names,
// so files from any writer open (relative or absolute targets, any prefix on
// the XML elements).
#include "platform/workbook_detail.h"

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <stdexcept>
#include <string_view>

namespace quor::workbook_detail {
namespace {

// Element and attribute names without their namespace prefix.
bool isNamed(const char* name, const char* local) {
    const char* colon = std::strchr(name, ':');
    return std::strcmp(colon ? colon + 1 : name, local) == 0;
}

pugi::xml_node child(pugi::xml_node parent, const char* local) {
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && isNamed(n.name(), local)) return n;
    return {};
}

// The relationship id of a <sheet>: "r:id" under whatever prefix the writer chose.
const char* relationshipId(pugi::xml_node sheet) {
    for (pugi::xml_attribute a = sheet.first_attribute(); a; a = a.next_attribute()) {
        const char* colon = std::strchr(a.name(), ':');
        if (colon && std::strcmp(colon + 1, "id") == 0) return a.value();
    }
    return "";
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Texts escape characters XML cannot hold as "_xHHHH_" (UTF-16 units);
// "_x005F_" escapes a literal underscore.
void appendUnescaped(std::string& out, const char* s) {
    const char* p = s;
    if (!std::strstr(p, "_x")) {
        out += p;
        return;
    }
    while (*p) {
        if (p[0] == '_' && p[1] == 'x') {
            int v = 0;
            bool ok = true;
            for (int i = 2; i < 6; ++i) {
                int h = hexValue(p[i]);  // stops at the terminator: '\0' is not hex
                if (h < 0) {
                    ok = false;
                    break;
                }
                v = v * 16 + h;
            }
            if (ok && p[6] == '_') {
                uint32_t cp = static_cast<uint32_t>(v);
                p += 7;
                if (cp >= 0xD800 && cp < 0xDC00 && p[0] == '_' && p[1] == 'x') {
                    int lo = 0;
                    bool ok2 = true;
                    for (int i = 2; i < 6; ++i) {
                        int h = hexValue(p[i]);
                        if (h < 0) {
                            ok2 = false;
                            break;
                        }
                        lo = lo * 16 + h;
                    }
                    if (ok2 && p[6] == '_' && lo >= 0xDC00 && lo < 0xE000) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(lo) - 0xDC00);
                        p += 7;
                    }
                }
                if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
                appendUtf8(out, cp);
                continue;
            }
        }
        out += *p++;
    }
}

// "AB12" -> row 12, column 28. Returns false for anything else.
bool parseReference(const char* s, int& row, int& col) {
    int c = 0;
    const char* p = s;
    while (*p >= 'A' && *p <= 'Z') {
        c = c * 26 + (*p - 'A' + 1);
        if (c > kMaxCols) return false;
        ++p;
    }
    while (*p >= 'a' && *p <= 'z') {  // lower case is not written, but harmless
        c = c * 26 + (*p - 'a' + 1);
        if (c > kMaxCols) return false;
        ++p;
    }
    if (p == s) return false;
    int r = 0;
    auto res = std::from_chars(p, p + std::strlen(p), r);
    if (res.ec != std::errc() || *res.ptr != '\0' || r < 1 || r > kMaxRows) return false;
    row = r;
    col = c;
    return true;
}

// The cells of the area a sheet's <dimension> states ("A1:X999", or "B2"
// alone); 0 when it is not such a reference.
uint64_t areaOf(std::string_view ref) {
    if (ref.empty() || ref.size() > 32) return 0;
    const size_t colon = ref.find(':');
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    if (!parseReference(std::string(ref.substr(0, colon)).c_str(), r1, c1)) return 0;
    if (colon == std::string_view::npos) {
        r2 = r1;
        c2 = c1;
    } else if (!parseReference(std::string(ref.substr(colon + 1)).c_str(), r2, c2)) {
        return 0;
    }
    if (r2 < r1 || c2 < c1) return 0;
    return static_cast<uint64_t>(r2 - r1 + 1) * static_cast<uint64_t>(c2 - c1 + 1);
}

bool parseNumber(const char* s, double& out) {
    while (*s == ' ') ++s;
    const char* end = s + std::strlen(s);
    while (end > s && end[-1] == ' ') --end;
    if (*s == '+') ++s;
    auto res = std::from_chars(s, end, out);
    return res.ec == std::errc() && res.ptr == end && s != end;
}

// Reads "n" digits (exactly) as a number.
bool digits(std::string_view& s, size_t n, int& out) {
    if (s.size() < n) return false;
    out = 0;
    for (size_t i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    s.remove_prefix(n);
    return true;
}

bool take(std::string_view& s, char c) {
    if (s.empty() || s[0] != c) return false;
    s.remove_prefix(1);
    return true;
}

// An ISO 8601 duration in days: "PT24H0M0.000S" is 1, "-P1DT12H" -1.5.
// Days, hours, minutes and seconds, in that order, each at most once, the
// last one written may have a fraction ("PT0.5H"). Years and months are
// refused, having no fixed number of days, and so are weeks, which cells
// are not written with.
bool isoDurationDays(std::string_view s, double& out) {
    const bool negative = take(s, '-');
    if (!take(s, 'P')) return false;
    constexpr std::string_view units = "DHMS";
    constexpr double perDay[] = {1.0, 24.0, 1440.0, 86400.0};
    size_t next = 0;  // the first unit still allowed
    bool any = false, fraction = false, timePart = false;
    double days = 0.0;
    while (!s.empty()) {
        if (take(s, 'T')) {
            if (timePart || s.empty()) return false;  // "PT" and "P1DT" name no time
            timePart = true;
            next = std::max<size_t>(next, 1);
            continue;
        }
        if (fraction) return false;  // only the last number may have a fraction
        std::string number;
        while (!s.empty() && s[0] >= '0' && s[0] <= '9') {
            number += s[0];
            s.remove_prefix(1);
        }
        if (number.empty()) return false;
        if (take(s, '.') || take(s, ',')) {
            const size_t whole = number.size();
            number += '.';
            while (!s.empty() && s[0] >= '0' && s[0] <= '9') {
                number += s[0];
                s.remove_prefix(1);
            }
            if (number.size() == whole + 1) return false;
            fraction = true;
        }
        if (s.empty()) return false;
        const size_t unit = units.find(s[0]);
        // Days before the "T", hours, minutes and seconds after it.
        if (unit == std::string_view::npos || unit < next || (unit == 0) == timePart) return false;
        s.remove_prefix(1);
        double v = 0.0;
        const auto res = std::from_chars(number.data(), number.data() + number.size(), v);
        if (res.ec != std::errc() || res.ptr != number.data() + number.size()) return false;
        days += v / perDay[unit];
        next = unit + 1;
        any = true;
    }
    if (!any || !std::isfinite(days)) return false;
    out = negative ? -days : days;
    return true;
}

}  // namespace

// The serial day number of an ISO 8601 date and time as cells of type "d"
// hold them: "2024-03-01", "2024-03-01T13:45:30.5", or a time alone
// ("13:45:30", the fraction of a day). A zone ("Z", "+01:00") is accepted
// and the time kept as written, as a spreadsheet shows it. The 1900 system
// counts 29 February 1900, so its serials before 1 March 1900 are one less
// than the days since 30 December 1899; day 0 is 31 December 1899 (30
// December, which some writers give for a time alone, reads as day 0 too).
// A duration ("PT0H11M0.000S", as files in the strict form hold elapsed
// times) is its number of days, in either date system.
bool isoDateSerial(std::string_view s, bool date1904, double& out) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (!s.empty() && (s[0] == 'P' || (s[0] == '-' && s.size() > 1 && s[1] == 'P'))) return isoDurationDays(s, out);
    double days = 0.0;
    bool haveDate = false;
    if (s.size() >= 10 && s[4] == '-') {
        int y = 0, m = 0, d = 0;
        if (!digits(s, 4, y) || !take(s, '-') || !digits(s, 2, m) || !take(s, '-') || !digits(s, 2, d)) return false;
        using namespace std::chrono;
        const year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
        if (!ymd.ok()) return false;
        long n = (sys_days{ymd} - sys_days{year{1899} / December / 30}).count();
        if (date1904) n -= 1462;  // days from 30 December 1899 to 1 January 1904
        else if (n >= 1 && n < 61) n -= 1;
        days = static_cast<double>(n);
        haveDate = true;
        if (s.empty()) {
            out = days;
            return true;
        }
        if (!take(s, 'T') && !take(s, ' ')) return false;
    }
    int h = 0, mi = 0, sec = 0;
    if (!digits(s, 2, h) || !take(s, ':') || !digits(s, 2, mi)) return false;
    if (take(s, ':') && !digits(s, 2, sec)) return false;
    double fraction = 0.0;
    if (take(s, '.') || take(s, ',')) {
        std::string text = "0.";
        while (!s.empty() && s[0] >= '0' && s[0] <= '9') {
            text += s[0];
            s.remove_prefix(1);
        }
        if (text.size() == 2) return false;
        std::from_chars(text.data(), text.data() + text.size(), fraction);
    }
    if (h > 24 || mi > 59 || sec > 60 || (h == 24 && (mi || sec || fraction > 0))) return false;
    if (!s.empty() && !take(s, 'Z')) {
        int zh = 0, zm = 0;
        if (!take(s, '+') && !take(s, '-')) return false;
        if (!digits(s, 2, zh) || (take(s, ':'), !digits(s, 2, zm)) || zh > 14 || zm > 59) return false;
    }
    if (!s.empty()) return false;
    if (!haveDate && h == 24) return false;
    out = days + ((h * 60.0 + mi) * 60.0 + sec + fraction) / 86400.0;
    return true;
}

namespace {

// What pugixml (1.13, 64-bit, not compact) takes, as measured through its
// allocation hooks: its nodes (64 bytes) and attribute records (40 bytes)
// lie in pages it takes as blocks of 32 KiB, of which a header takes 64
// bytes at most and an object that does not fit in what is left of a page
// goes to the next one, leaving less than itself unused.
constexpr uint64_t kXmlNodeBytes = 64;
constexpr uint64_t kXmlAttributeBytes = 40;
constexpr uint64_t kXmlPageBytes = 32768;
constexpr uint64_t kXmlPageObjectBytes = kXmlPageBytes - 64 - kXmlNodeBytes;

bool isXmlSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Whether the text before the '<' at `lt` may be kept as a node of its own,
// `prev` being the '<' before it. Such a text begins after a '>' closing
// some markup and holds no '<', so it lies after a '>' between the two.
// With none there, or one just before `lt`, there is no text. With exactly
// one, the text is all that follows it, and it is not a node when it is
// whitespace not followed by a closing tag (such whitespace is dropped), or
// when the '>' ends the start tag of an element (the element's first text
// is kept in the element itself; markup that holds a '<' and ends with
// "-->", "]]>" or "?>" is ruled out by the characters before its '>', and
// whatever else might hold it lies outside the root, where texts are
// dropped). Else it may be a node.
bool mayBeTextNode(const char* prev, const char* lt, const char* end) {
    const char* gt = nullptr;
    for (const char* q = prev + 1; q < lt; ++q)
        if (*q == '>') {
            if (gt) return true;
            gt = q;
        }
    if (!gt || gt + 1 == lt) return false;
    const char open = prev[1], last = gt[-1];
    if (gt > prev + 1 && open != '/' && open != '!' && open != '?' && last != '/' && last != '-' && last != ']' &&
        last != '?')
        return false;
    if (lt + 1 < end && lt[1] == '/') return true;
    for (const char* q = gt + 1; q < lt; ++q)
        if (!isXmlSpace(*q)) return true;
    return false;
}

// Whether the parser may convert the text to UTF-8 in a buffer of its own:
// when it starts with a UTF-16 or UTF-32 byte order mark or a zero byte
// among its first four (UTF-16 or UTF-32 without a mark), or declares an
// encoding other than UTF-8.
bool mayConvert(std::string_view t) {
    if (t.size() < 4 || t.substr(0, 4).find('\0') != std::string_view::npos) return true;
    if (t.substr(0, 2) == "\xFE\xFF" || t.substr(0, 2) == "\xFF\xFE") return true;
    if (t.substr(0, 3) == "\xEF\xBB\xBF") t.remove_prefix(3);
    if (t.substr(0, 5) != "<?xml") return false;
    const std::string_view declaration = t.substr(0, t.find('>'));
    const size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) return false;
    std::string_view value = declaration.substr(at + 8);
    while (!value.empty() && (isXmlSpace(value[0]) || value[0] == '=' || value[0] == '"' || value[0] == '\''))
        value.remove_prefix(1);
    const std::string_view utf8 = "utf-8";
    if (value.size() <= utf8.size()) return true;
    for (size_t i = 0; i < utf8.size(); ++i)
        if ((value[i] | 0x20) != utf8[i]) return true;
    return value[utf8.size()] != '"' && value[utf8.size()] != '\'';
}

}  // namespace

uint64_t xmlTreeBytes(std::string_view text, uint64_t* tags) {
    // A node for each '<' that may start an element or a CDATA section
    // (not "</", nor "<?", which the flags used keep no node for); texts
    // as above, and one that may end the part; an attribute record for
    // each '=', which every attribute holds. A text the parser converts is
    // not read as UTF-8 here: in it, a node for each byte of a '<' and a
    // text beside it.
    const bool converted = mayConvert(text);
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    uint64_t lts = 0, nodes = 1;
    const char* prev = nullptr;
    for (const char* lt = static_cast<const char*>(std::memchr(begin, '<', text.size())); lt;
         prev = lt, lt = static_cast<const char*>(std::memchr(lt + 1, '<', static_cast<size_t>(end - lt - 1)))) {
        ++lts;
        if (converted) {
            nodes += 2;
            continue;
        }
        // Texts before the first '<' lie outside the root.
        if (prev && mayBeTextNode(prev, lt, end)) ++nodes;
        if (lt + 1 == end || (lt[1] != '/' && lt[1] != '?')) ++nodes;
    }
    if (tags) *tags = lts;
    const uint64_t attributes = static_cast<uint64_t>(std::count(text.begin(), text.end(), '='));
    const uint64_t objects = nodes * kXmlNodeBytes + attributes * kXmlAttributeBytes;
    uint64_t bytes = (objects / kXmlPageObjectBytes + 1) * allocationBytes(kXmlPageBytes);
    // The converted copy: UTF-16 takes at most 3 bytes of UTF-8 for 2,
    // Latin-1 2 for 1.
    if (converted) bytes += allocationBytes(2 * text.size() + 4);
    return bytes;
}

namespace {

// Joins a relationship target to the folder of the part that names it.
// A target starting with "/" is taken from the package root.
std::string resolveTarget(const std::string& sourcePart, const std::string& target) {
    std::string joined;
    if (!target.empty() && target[0] == '/') {
        joined = target.substr(1);
    } else {
        auto slash = sourcePart.rfind('/');
        joined = (slash == std::string::npos ? std::string() : sourcePart.substr(0, slash + 1)) + target;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= joined.size()) {
        size_t end = joined.find('/', start);
        if (end == std::string::npos) end = joined.size();
        std::string seg = joined.substr(start, end - start);
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

std::string relsPartOf(const std::string& part) {
    auto slash = part.rfind('/');
    if (slash == std::string::npos) return "_rels/" + part + ".rels";
    return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

// An inflated part, charged to the workbook's budget while it lives. It is
// read whole into one buffer sized once, unless it is larger than the
// `window` it is read by (sheets, which the scanner reads front to back):
// then it is inflated into a buffer of the window's size a window at a time
// as the scan moves on, so that it never holds more than the window, or
// the markup being scanned when that is longer.
class Part {
public:
    explicit Part(CellBudget* budget, size_t window = 0) : budget_(budget), window_(window) {}
    ~Part() { reset(); }
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

    // Takes the part's open file, whose data inflates to `size` bytes.
    void open(zip_file_t* file, size_t size) {
        reset();
        file_ = file;
        total_ = size;
    }
    // Makes room for what is still to be inflated, keeping the buffer's
    // bytes from `from` on, moved to its start. The room is the whole part,
    // else a window, doubled while the bytes kept take half of it (and back
    // to a window once they no longer do), never more than what is left of
    // the part; it is charged before it is taken. False when the budget does
    // not have it (overBudget) or memory does not; the buffer stays as it was.
    bool makeRoom(size_t from) {
        const size_t keep = size - from;
        const size_t left = total_ - inflated_;
        size_t room = window_ && total_ > window_ ? window_ : total_;
        while (room / 2 < keep && room < keep + left) room *= 2;
        room = std::max<size_t>(std::min(room, keep + left), 1);
        if (capacity_ < room || capacity_ > std::max(room, window_)) {
            const uint64_t bytes = allocationBytes(room);
            overBudget = !budget_->hold(bytes);
            if (overBudget) return false;
            char* grown = new (std::nothrow) char[room];
            if (!grown) {
                budget_->release(bytes);
                return false;
            }
            if (keep) std::memcpy(grown, data + from, keep);
            delete[] data;
            budget_->release(bufferCharge_);
            data = grown;
            capacity_ = room;
            bufferCharge_ = bytes;
        } else if (keep && from) {
            std::memmove(data, data + from, keep);
        }
        size = keep;
        return true;
    }
    // Inflates into the buffer's room; at the end of the part, checks that
    // the data ends there and closes the file. False when the data ends
    // before the part's size or goes on past it.
    bool inflate() {
        while (size < capacity_ && inflated_ < total_) {
            const zip_int64_t n = zip_fread(file_, data + size, std::min(capacity_ - size, total_ - inflated_));
            if (n <= 0) return false;
            size += static_cast<size_t>(n);
            inflated_ += static_cast<size_t>(n);
        }
        if (inflated_ < total_) return true;
        char beyond = 0;
        const bool more = zip_fread(file_, &beyond, 1) != 0;
        zip_fclose(file_);
        file_ = nullptr;
        return !more;
    }
    // The whole part has been inflated: data holds its end.
    bool done() const { return file_ == nullptr; }
    // What the part inflates to.
    size_t total() const { return total_; }
    // Charges `bytes` more for as long as the buffer lives (what is built on
    // it); false, and nothing charged, when the budget does not have them.
    bool holdMore(uint64_t bytes) {
        if (!budget_->hold(bytes)) return false;
        charged_ += bytes;
        return true;
    }
    // Frees the buffer, closes the file and gives the charge back.
    void reset() {
        if (file_) zip_fclose(file_);
        file_ = nullptr;
        delete[] data;
        data = nullptr;
        size = capacity_ = total_ = inflated_ = 0;
        budget_->release(charged_ + bufferCharge_);
        charged_ = bufferCharge_ = 0;
    }

    char* data = nullptr;
    size_t size = 0;  // the bytes in data: the whole part once read whole
    bool overBudget = false;

private:
    CellBudget* budget_;
    size_t window_;
    zip_file_t* file_ = nullptr;
    size_t total_ = 0;     // what the part inflates to
    size_t inflated_ = 0;  // of it, what has been inflated
    size_t capacity_ = 0;
    uint64_t bufferCharge_ = 0;
    uint64_t charged_ = 0;
};

class XlsxWorkbook : public BasicWorkbook {
public:
    explicit XlsxWorkbook(const std::string& path) : BasicWorkbook(path) {
        int err = 0;
        zip_ = zip_open(path.c_str(), ZIP_RDONLY, &err);
        if (!zip_) throw WorkbookError(quoted(path) + " is not a workbook (damaged zip package)");
        try {
            readWorkbook();
        } catch (...) {
            zip_close(zip_);
            zip_ = nullptr;
            throw;
        }
    }
    ~XlsxWorkbook() override {
        if (zip_) zip_close(zip_);
    }
    XlsxWorkbook(const XlsxWorkbook&) = delete;
    XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

protected:
    std::unique_ptr<SheetData> loadSheet(size_t index) const override;

private:
    // Reads a part into `out`: whole, or its first window when `out` reads
    // by a window; false when the package has no such part. `sheet`: the
    // sheet it holds, named when it does not fit the budget.
    bool readPart(const std::string& name, Part& out, const std::string& sheet = {}) const;
    // Inflates what comes next of a part into its buffer (the whole part,
    // or a window), keeping the bytes from `from` on; fails when the budget
    // does not have the room or the part's data is not of its stated size.
    void readOn(const std::string& name, Part& out, const std::string& sheet, size_t from) const;
    // Parses a part into `doc`, which reads from `part`'s buffer.
    void parsePart(const std::string& name, Part& part, pugi::xml_document& doc, bool required) const;
    // Relationship id -> resolved part name, for the part `source`.
    std::vector<std::pair<std::string, std::string>> relationships(const std::string& source,
                                                                   std::string* officeDocument = nullptr) const;
    void readWorkbook();
    void readSharedStrings(const std::string& part);
    void readStyles(const std::string& part, bool date1904);

    zip_t* zip_ = nullptr;
    bool date1904_ = false;
    std::vector<std::string> sheetParts_;
    TextTable shared_{cellBudget()};
};

bool XlsxWorkbook::readPart(const std::string& name, Part& out, const std::string& sheet) const {
    // Part names compare without regard to case.
    zip_int64_t idx = zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE);
    if (idx < 0) return false;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_, static_cast<zip_uint64_t>(idx), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        fail("part " + quotedValue(name) + " cannot be read");
    // The size in the package's directory sizes the buffer once (or tells
    // a part read by a window when it ends). It is a claim: one past the
    // cap, or past what the packed data can inflate to, is refused before
    // anything is read, and the data must then inflate to exactly that
    // size, no byte more or less.
    if (st.size > kMaxWorkbookPartBytes)
        fail("part " + quotedValue(name) + " is larger than the " + std::to_string(kMaxWorkbookPartBytes >> 20) +
             " MiB this program reads");
    zip_file_t* f = zip_fopen_index(zip_, static_cast<zip_uint64_t>(idx), 0);
    if (!f) {
        const int ze = zip_error_code_zip(zip_get_error(zip_));
        if (ze == ZIP_ER_NOPASSWD || ze == ZIP_ER_WRONGPASSWD || ze == ZIP_ER_ENCRNOTSUPP)
            throw WorkbookError("Workbook " + quoted(path_) + " is protected by a password");
        fail("part " + quotedValue(name) + " cannot be read");
    }
    const size_t size = static_cast<size_t>(st.size);
    out.open(f, size);  // closed with it
    const uint64_t packed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    if (st.size > kWorkbookRatioCheckBytes && st.size / kMaxWorkbookPartRatio > packed)
        fail("part " + quotedValue(name) + " inflates to more than " + std::to_string(kMaxWorkbookPartRatio) +
             " times its packed size (damaged package)");
    readOn(name, out, sheet, 0);
    return true;
}

void XlsxWorkbook::readOn(const std::string& name, Part& out, const std::string& sheet, size_t from) const {
    if (!out.makeRoom(from)) {  // charged to the budget, or nothing
        if (out.overBudget)
            fail((sheet.empty() ? "" : "sheet " + quotedValue(sheet) + ": ") + "part " + quotedValue(name) + " (" +
                 std::to_string(out.total()) + " bytes inflated) would take more than the " +
                 cellBudget()->limitText() + " of memory this program gives one workbook");
        if (!sheet.empty()) throw std::bad_alloc();  // the sheet does not fit, as its cells would not
        fail("part " + quotedValue(name) + " does not fit in memory");
    }
    if (!out.inflate()) {
        out.reset();
        fail("part " + quotedValue(name) + " is damaged");
    }
}

void XlsxWorkbook::parsePart(const std::string& name, Part& part, pugi::xml_document& doc, bool required) const {
    if (!readPart(name, part)) {
        if (required) fail("part " + quotedValue(name) + " is missing");
        return;
    }
    // The parser keeps a node for every element and some texts, and a
    // record for every attribute, in pages of its own: a part of millions of
    // tiny elements would take many times its size. Before it is parsed, the
    // part is charged what that can come to at most, for as long as the
    // document lives on its buffer.
    uint64_t tags = 0;
    const uint64_t tree = xmlTreeBytes(std::string_view(part.data, part.size), &tags);
    if (!part.holdMore(tree))
        fail("part " + quotedValue(name) + " (" + std::to_string(tags) + " tags) would take more than the " +
             cellBudget()->limitText() + " of memory this program gives one workbook");
    // Parsed in place: the document uses the part's buffer, which it must
    // not outlive. Whitespace-only texts (a cell holding " ") must survive.
    pugi::xml_parse_result r = doc.load_buffer_inplace(part.data, part.size,
                                                       pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata);
    if (!r) fail("part " + quotedValue(name) + " is not valid XML (" + r.description() + ")");
}

std::vector<std::pair<std::string, std::string>> XlsxWorkbook::relationships(const std::string& source,
                                                                             std::string* officeDocument) const {
    std::vector<std::pair<std::string, std::string>> out;
    Part part(cellBudget());
    pugi::xml_document doc;
    parsePart(relsPartOf(source), part, doc, false);
    pugi::xml_node root = doc.document_element();
    for (pugi::xml_node r = root.first_child(); r; r = r.next_sibling()) {
        if (r.type() != pugi::node_element || !isNamed(r.name(), "Relationship")) continue;
        if (std::strcmp(r.attribute("TargetMode").value(), "External") == 0) continue;
        std::string target = resolveTarget(source, r.attribute("Target").value());
        std::string type = r.attribute("Type").value();
        if (officeDocument && officeDocument->empty() && type.size() >= 15 &&
            type.compare(type.size() - 15, 15, "/officeDocument") == 0)
            *officeDocument = target;
        out.emplace_back(r.attribute("Id").value(), target);
    }
    return out;
}

void XlsxWorkbook::readWorkbook() {
    std::string workbookPart;
    relationships("", &workbookPart);
    if (workbookPart.empty()) workbookPart = "xl/workbook.xml";
    if (zip_name_locate(zip_, workbookPart.c_str(), ZIP_FL_NOCASE) < 0)
        throw WorkbookError(quoted(path_) + " is not a workbook (no workbook part in the package)");

    if (workbookPart.size() < 4 || workbookPart.compare(workbookPart.size() - 4, 4, ".xml") != 0)
        throw WorkbookError(quoted(path_) + " is not a workbook this program reads (binary workbook part " +
                            quotedValue(workbookPart) + ")");
    Part part(cellBudget());
    pugi::xml_document doc;
    parsePart(workbookPart, part, doc, true);
    pugi::xml_node wb = doc.document_element();
    if (!isNamed(wb.name(), "workbook"))
        throw WorkbookError(quoted(path_) + " is not a workbook (its main part is a " + quotedValue(wb.name()) + ")");
    auto rels = relationships(workbookPart);

    size_t active = 0;
    if (pugi::xml_node view = child(child(wb, "bookViews"), "workbookView"))
        active = view.attribute("activeTab").as_uint(0);

    // Each sheet finds its part by its relationship id, in the ids sorted
    // once: a workbook of many sheets would otherwise look through all the
    // relationships for every sheet. Of relationships sharing an id, the
    // last in the file counts (the sort keeps their order).
    std::vector<size_t> byId(rels.size());
    for (size_t i = 0; i < byId.size(); ++i) byId[i] = i;
    std::stable_sort(byId.begin(), byId.end(), [&](size_t a, size_t b) { return rels[a].first < rels[b].first; });
    auto targetOf = [&](std::string_view id) -> const std::string* {
        auto after = std::upper_bound(byId.begin(), byId.end(), id,
                                      [&](std::string_view key, size_t i) { return key < rels[i].first; });
        if (after == byId.begin() || rels[*(after - 1)].first != id) return nullptr;
        return &rels[*(after - 1)].second;
    };
    std::vector<std::string> names;
    for (pugi::xml_node s = child(wb, "sheets").first_child(); s; s = s.next_sibling()) {
        if (s.type() != pugi::node_element || !isNamed(s.name(), "sheet")) continue;
        const std::string* part = targetOf(relationshipId(s));
        names.emplace_back(s.attribute("name").value());
        sheetParts_.push_back(part ? *part : std::string());
    }
    // Shared strings: the workbook's relationship of that type, else the usual name.
    std::string sstPart;
    {
        Part relPart(cellBudget());
        pugi::xml_document relDoc;
        parsePart(relsPartOf(workbookPart), relPart, relDoc, false);
        for (pugi::xml_node r = relDoc.document_element().first_child(); r; r = r.next_sibling()) {
            std::string type = r.attribute("Type").value();
            if (type.size() >= 14 && type.compare(type.size() - 14, 14, "/sharedStrings") == 0)
                sstPart = resolveTarget(workbookPart, r.attribute("Target").value());
        }
    }
    if (sstPart.empty()) sstPart = resolveTarget(workbookPart, "sharedStrings.xml");
    readSharedStrings(sstPart);
    // Number formats: the styles part found the same way.
    std::string stylesPart;
    {
        Part relPart(cellBudget());
        pugi::xml_document relDoc;
        parsePart(relsPartOf(workbookPart), relPart, relDoc, false);
        for (pugi::xml_node r = relDoc.document_element().first_child(); r; r = r.next_sibling()) {
            std::string type = r.attribute("Type").value();
            if (type.size() >= 7 && type.compare(type.size() - 7, 7, "/styles") == 0)
                stylesPart = resolveTarget(workbookPart, r.attribute("Target").value());
        }
    }
    if (stylesPart.empty()) stylesPart = resolveTarget(workbookPart, "styles.xml");
    const char* d1904 = child(wb, "workbookPr").attribute("date1904").value();
    date1904_ = std::strcmp(d1904, "1") == 0 || std::strcmp(d1904, "true") == 0;
    readStyles(stylesPart, date1904_);
    setSheets(std::move(names), active);
}

// The number format of each cell style (<cellXfs>): a code of <numFmts>,
// else a built-in code, else General. A workbook without styles has only
// General cells.
void XlsxWorkbook::readStyles(const std::string& part, bool date1904) {
    Part buffer(cellBudget());
    pugi::xml_document doc;
    parsePart(part, buffer, doc, false);
    pugi::xml_node sheet = doc.document_element();
    std::map<unsigned, std::string> custom;
    for (pugi::xml_node f = child(sheet, "numFmts").first_child(); f; f = f.next_sibling())
        if (f.type() == pugi::node_element && isNamed(f.name(), "numFmt"))
            custom[f.attribute("numFmtId").as_uint(0)] = f.attribute("formatCode").value();
    std::vector<unsigned> ids;
    for (pugi::xml_node x = child(sheet, "cellXfs").first_child(); x && ids.size() < kNoStyle; x = x.next_sibling()) {
        if (x.type() != pugi::node_element || !isNamed(x.name(), "xf")) continue;
        ids.push_back(x.attribute("numFmtId").as_uint(0));
    }
    setStyleFormats(custom, ids, date1904);
}

// Worksheet parts are by far the largest: a 50,000-row sheet is tens of
// megabytes of XML. They are read by a forward scanner over the part's text
// instead of a document tree, which would take ten times the file's size in
// memory. Only what a cell needs is looked at: <sheetData>, <row r>, <c r t>,
// <v>, and the <t> texts of an inline string <is> (phonetic runs left out).
class SheetScanner {
public:
    // Gives more of the text: keeps it from `from` on (where it may move
    // to: `from` is set to where it now is), puts what follows after it and
    // sets `end`; true when the text's end is then in [from, end).
    using Refill = std::function<bool(const char*& from, const char*& end)>;

    // Scans [begin, end): the whole text, or its start when `more` is
    // given, which is asked for the rest as the scan reaches the end.
    SheetScanner(const char* begin, const char* end, Refill more = {})
        : p_(begin), end_(end), more_(std::move(more)), final_(!more_) {}

    // A tag: its local name, whether it closes (</x>) or is empty (<x/>),
    // and the attributes the readers use. Its views into the text hold
    // until the next call only: the text before it may be gone by then.
    struct Tag {
        std::string_view name;
        bool closing = false;
        bool empty = false;
        std::string_view r, t, s, ref, uniqueCount;
        bool hasR = false;
    };

    // Moves to the next tag; the text before it is appended (decoded) to
    // `text` when given. False at the end; throws std::runtime_error on bad XML.
    bool next(Tag& tag, std::string* text) {
        if (final_) return scan(tag, text);
        // Markup running past what the text has so far is scanned again
        // from its start (and the text before it decoded again) once more
        // has come: only where the text ends is markup unterminated.
        for (;;) {
            mark_ = p_;
            kept_ = text ? text->size() : 0;
            try {
                return scan(tag, text);
            } catch (const NeedMore&) {
                if (text) text->resize(kept_);
                final_ = more_(mark_, end_);
                p_ = mark_;
            }
        }
    }

private:
    struct NeedMore {};

    bool scan(Tag& tag, std::string* text) {
        for (;;) {
            // The text between tags is mostly a few characters (a value, a
            // line break): a plain loop finds the '<' sooner than a call.
            const char* lt = p_;
            while (lt < end_ && *lt != '<') ++lt;
            if (lt == end_) {
                if (!final_) {
                    if (!text) mark_ = end_;  // text not kept needs no second look
                    throw NeedMore{};
                }
                if (text) decode(p_, end_, *text);
                p_ = end_;
                return false;
            }
            if (text && lt > p_) decode(p_, lt, *text);
            p_ = lt + 1;
            if (!atEnd(p_) && (*p_ == '!' || *p_ == '?')) {
                if (startsWith("![CDATA[")) {
                    const char* close = find(p_ + 8, "]]>");
                    if (text) appendLines(p_ + 8, close, *text);
                    p_ = close + 3;
                } else if (startsWith("!--")) {
                    p_ = find(p_ + 3, "-->") + 3;
                } else if (*p_ == '?') {
                    p_ = find(p_ + 1, "?>") + 2;
                } else {
                    throw std::runtime_error("declarations are not allowed");  // no DOCTYPE or entities
                }
                // Scanned to here for good.
                mark_ = p_;
                if (text) kept_ = text->size();
                continue;
            }
            tag = Tag{};
            if (p_ < end_ && *p_ == '/') {
                tag.closing = true;
                ++p_;
            }
            const char* nameStart = p_;
            while (p_ < end_ && !isSpace(*p_) && *p_ != '>' && *p_ != '/') ++p_;
            (void)atEnd(p_);  // the name may go on
            tag.name = localName(nameStart, p_);
            if (tag.name.empty()) throw std::runtime_error("bad tag");
            for (;;) {
                while (p_ < end_ && isSpace(*p_)) ++p_;
                if (atEnd(p_)) throw std::runtime_error("unterminated tag");
                if (*p_ == '>') {
                    ++p_;
                    return true;
                }
                if (*p_ == '/') {
                    if (atEnd(p_ + 1) || p_[1] != '>') throw std::runtime_error("bad tag");
                    tag.empty = true;
                    p_ += 2;
                    return true;
                }
                const char* an = p_;
                while (p_ < end_ && *p_ != '=' && !isSpace(*p_) && *p_ != '>') ++p_;
                std::string_view attr = localName(an, p_);
                bool prefixed = attr.size() != static_cast<size_t>(p_ - an);
                while (p_ < end_ && isSpace(*p_)) ++p_;
                if (atEnd(p_) || *p_ != '=') throw std::runtime_error("bad attribute");
                ++p_;
                while (p_ < end_ && isSpace(*p_)) ++p_;
                if (atEnd(p_) || (*p_ != '"' && *p_ != '\'')) throw std::runtime_error("bad attribute");
                const char quote = *p_++;
                const char* v = p_;
                const char* ve = p_;
                while (ve < end_ && *ve != quote) ++ve;
                if (atEnd(ve)) throw std::runtime_error("unterminated attribute");
                p_ = ve + 1;
                if (prefixed) continue;  // r, t and s are never prefixed
                if (attr == "r") {
                    tag.r = std::string_view(v, static_cast<size_t>(ve - v));
                    tag.hasR = true;
                } else if (attr == "t") {
                    tag.t = std::string_view(v, static_cast<size_t>(ve - v));
                } else if (attr == "s") {
                    tag.s = std::string_view(v, static_cast<size_t>(ve - v));
                } else if (attr == "ref") {
                    tag.ref = std::string_view(v, static_cast<size_t>(ve - v));
                } else if (attr == "uniqueCount") {
                    tag.uniqueCount = std::string_view(v, static_cast<size_t>(ve - v));
                }
            }
        }
    }

    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    // Whether `q` is at the end of the text; past what has come of it so
    // far, more is needed first.
    bool atEnd(const char* q) const {
        if (q < end_) return false;
        if (!final_) throw NeedMore{};
        return true;
    }
    static std::string_view localName(const char* b, const char* e) {
        for (const char* c = b; c < e; ++c)
            if (*c == ':') {
                b = c + 1;
                break;
            }
        return std::string_view(b, static_cast<size_t>(e - b));
    }
    bool startsWith(const char* s) const {
        size_t n = std::strlen(s);
        if (static_cast<size_t>(end_ - p_) < n) {
            if (!final_) throw NeedMore{};
            return false;
        }
        return std::memcmp(p_, s, n) == 0;
    }
    const char* find(const char* from, const char* what) const {
        std::string_view hay(from, static_cast<size_t>(end_ - from));
        size_t at = hay.find(what);
        if (at == std::string_view::npos) {
            (void)atEnd(end_);  // the markup may end in what comes next
            throw std::runtime_error("unterminated markup");
        }
        return from + at;
    }
    // Text as XML reads it: a line break written CR LF or CR is one LF
    // (a "&#13;" reference stays a CR).
    static void appendLines(const char* b, const char* e, std::string& out) {
        while (b < e) {
            const char* cr = static_cast<const char*>(std::memchr(b, '\r', static_cast<size_t>(e - b)));
            if (!cr) {
                out.append(b, e);
                return;
            }
            out.append(b, cr);
            out += '\n';
            b = cr + 1;
            if (b < e && *b == '\n') ++b;
        }
    }
    // Character data with its five entities and character references.
    static void decode(const char* b, const char* e, std::string& out) {
        // Most texts hold neither: they are taken as they stand.
        const char* q = b;
        while (q < e && *q != '&' && *q != '\r') ++q;
        if (q == e) {
            out.append(b, e);
            return;
        }
        while (b < e) {
            const char* amp = static_cast<const char*>(std::memchr(b, '&', static_cast<size_t>(e - b)));
            if (!amp) {
                appendLines(b, e, out);
                return;
            }
            appendLines(b, amp, out);
            const char* semi = static_cast<const char*>(std::memchr(amp, ';', static_cast<size_t>(e - amp)));
            if (!semi) throw std::runtime_error("bad entity");
            std::string_view ent(amp + 1, static_cast<size_t>(semi - amp - 1));
            if (ent == "lt") out += '<';
            else if (ent == "gt") out += '>';
            else if (ent == "amp") out += '&';
            else if (ent == "quot") out += '"';
            else if (ent == "apos") out += '\'';
            else if (ent.size() >= 2 && ent[0] == '#') {
                uint32_t cp = 0;
                bool hex = ent[1] == 'x' || ent[1] == 'X';
                const char* db = ent.data() + (hex ? 2 : 1);
                const char* de = ent.data() + ent.size();
                auto res = std::from_chars(db, de, cp, hex ? 16 : 10);
                if (res.ec != std::errc() || res.ptr != de || db == de || cp > 0x10FFFF ||
                    (cp >= 0xD800 && cp < 0xE000))
                    throw std::runtime_error("bad character reference");
                appendUtf8(out, cp);
            } else {
                throw std::runtime_error("unknown entity");
            }
            b = semi + 1;
        }
    }

    const char* p_;
    const char* end_;
    Refill more_;
    bool final_;                  // end_ is the text's end
    const char* mark_ = nullptr;  // where the scan goes on from when more has come
    size_t kept_ = 0;             // the size of the caller's text there
};

// Shared strings are read with the same scanner, item by item: a document
// tree of the part takes about 64 bytes an element, so a part of millions
// of empty items would take gigabytes beyond its texts. An item's text is
// its <t>, or the first <t> of each rich-text run <r>; phonetic runs (<rPh>)
// and everything else in the item are not part of it. The part's buffer and
// every text are charged to the workbook's budget.
void XlsxWorkbook::readSharedStrings(const std::string& name) {
    Part part(cellBudget());
    if (!readPart(name, part)) return;
    SheetScanner scan(part.data, part.data + part.size);
    SheetScanner::Tag tag;
    std::string item, piece;
    std::string* capture = nullptr;
    size_t depth = 0;         // the elements open; the root's items at 1
    size_t captureDepth = 0;  // where the <t> being read was opened
    bool inItem = false, inRun = false, runHasText = false;
    auto bad = [](const char* what) { throw std::runtime_error(what); };
    auto add = [&] {
        if (!shared_.add(item))
            fail("part " + quotedValue(name) + ": its shared strings take more than the " + cellBudget()->limitText() +
                 " of memory this program gives one workbook");
    };
    try {
        while (scan.next(tag, capture)) {
            const std::string_view n = tag.name;
            if (tag.closing) {
                if (depth == 0) bad("a closing tag without its start");
                --depth;
                if (capture && depth == captureDepth) {
                    if (n != "t") bad("mismatched closing tag");
                    appendUnescaped(item, piece.c_str());
                    capture = nullptr;
                } else if (inRun && depth == 2) {
                    if (n != "r") bad("mismatched closing tag");
                    inRun = false;
                } else if (inItem && depth == 1) {
                    if (n != "si") bad("mismatched closing tag");
                    inItem = false;
                    add();
                } else if (depth == 0) {
                    break;  // the end of the root: nothing after it is read
                }
                continue;
            }
            if (depth == 0 && !tag.uniqueCount.empty()) {
                // The count the root states sizes the list once, trusted no
                // further than the part (an item takes 5 bytes at least) and
                // the budget.
                uint64_t count = 0;
                const char* b = tag.uniqueCount.data();
                auto res = std::from_chars(b, b + tag.uniqueCount.size(), count);
                if (res.ec == std::errc()) shared_.expect(std::min<uint64_t>(count, part.size / 5));
            } else if (depth == 1 && n == "si") {
                item.clear();
                inItem = !tag.empty;
                if (tag.empty) add();
            } else if (inItem && !capture && depth == 2 && n == "t") {
                piece.clear();
                if (!tag.empty) {
                    capture = &piece;
                    captureDepth = 2;
                }
            } else if (inItem && !capture && depth == 2 && n == "r") {
                inRun = !tag.empty;
                runHasText = false;
            } else if (inRun && !capture && depth == 3 && n == "t" && !runHasText) {
                runHasText = true;
                piece.clear();
                if (!tag.empty) {
                    capture = &piece;
                    captureDepth = 3;
                }
            }
            if (!tag.empty) ++depth;
        }
        if (depth != 0) bad("the part ends inside an element");
    } catch (const std::runtime_error& e) {
        if (dynamic_cast<const WorkbookError*>(&e)) throw;
        fail("part " + quotedValue(name) + " is not valid XML (" + e.what() + ")");
    }
}

std::unique_ptr<SheetData> XlsxWorkbook::loadSheet(size_t index) const {
    auto data = std::make_unique<SheetData>(&shared_.texts(), cellBudget());
    const std::string& part = sheetParts_[index];
    const std::string& sheet = sheetName(index);
    if (part.empty()) fail("sheet " + quotedValue(sheet) + " has no part in the package");
    // A large part is read a window at a time: its memory goes back as
    // the scan moves on, and the sheet's cells take its place.
    Part buffer(cellBudget(), sheetPartWindowBytes);
    if (!readPart(part, buffer, sheet)) fail("part " + quotedValue(part) + " is missing");

    auto damaged = [&](const std::string& what) { fail("sheet " + quotedValue(sheet) + ": " + what); };
    auto more = [&](const char*& from, const char*& end) {
        readOn(part, buffer, sheet, static_cast<size_t>(from - buffer.data));
        from = buffer.data;
        end = buffer.data + buffer.size;
        return buffer.done();
    };
    SheetScanner scan(buffer.data, buffer.data + buffer.size, buffer.done() ? SheetScanner::Refill() : more);
    SheetScanner::Tag tag;
    std::string vText, isText;
    std::string* capture = nullptr;
    bool inData = false, inCell = false, inIs = false, inPhonetic = false, haveV = false, haveIs = false;
    int rowNo = 0, colNo = 0, cellRow = 0;
    uint16_t style = 0;
    std::string type;

    auto finishCell = [&] {
        inCell = false;
        if (type == "inlineStr") {
            std::string s;
            appendUnescaped(s, haveIs ? isText.c_str() : vText.c_str());
            data->setText(cellRow, colNo, std::move(s));
            data->setStyle(cellRow, colNo, style);
            return;
        }
        if (!haveV) return;  // a formatted but empty cell
        const char* text = vText.c_str();
        if (type.empty() || type == "n") {
            double d = 0.0;
            if (!parseNumber(text, d)) {
                if (*text == '\0') return;
                damaged("cell " + cellReference(cellRow, colNo) + " holds a bad number " + quotedValue(vText));
            }
            data->setNumber(cellRow, colNo, d, style);
            return;
        } else if (type == "s") {
            if (vText.empty()) return;  // <v/>: no string, an empty cell
            unsigned long idx = 0;
            const char* end = text + vText.size();
            auto res = std::from_chars(text, end, idx);
            if (res.ec != std::errc() || res.ptr != end || idx >= shared_.size())
                damaged("cell " + cellReference(cellRow, colNo) + " refers to a missing shared string");
            data->setSharedText(cellRow, colNo, static_cast<uint32_t>(idx));
        } else if (type == "b") {
            data->setBoolean(cellRow, colNo, vText != "0" && vText != "false");
        } else if (type == "d") {
            if (vText.empty()) return;
            double serial = 0.0;
            if (!isoDateSerial(vText, date1904_, serial))
                damaged("cell " + cellReference(cellRow, colNo) + " holds a bad date " + quotedValue(vText));
            data->setNumber(cellRow, colNo, serial, style);
            return;
        } else {
            // "str" (formula text), "e" (error shown as its text, e.g. "#DIV/0!")
            // and anything unknown: the text as stored.
            std::string s;
            appendUnescaped(s, text);
            data->setText(cellRow, colNo, std::move(s));
        }
        data->setStyle(cellRow, colNo, style);
    };

    try {
        while (scan.next(tag, capture)) {
            const std::string_view n = tag.name;
            if (!inData) {
                if (n == "sheetData" && !tag.closing && !tag.empty) inData = true;
                else if (n == "dimension" && !tag.closing) data->expect(areaOf(tag.ref));
                continue;
            }
            if (tag.closing) {
                if (n == "sheetData") break;
                if (n == "v" || n == "t") capture = nullptr;
                else if (n == "rPh") inPhonetic = false;
                else if (n == "is") inIs = false;
                else if (n == "c" && inCell) finishCell();
                continue;
            }
            if ((n == "row" || n == "c") && inCell)
                damaged("cell " + cellReference(cellRow, colNo) + " is not closed before the next " +
                        (n == "row" ? "row" : "cell"));
            if (n == "row") {
                if (tag.hasR) {
                    int r = 0;
                    auto res = std::from_chars(tag.r.data(), tag.r.data() + tag.r.size(), r);
                    if (res.ec != std::errc() || res.ptr != tag.r.data() + tag.r.size() || r < 1 || r > kMaxRows)
                        damaged("bad row number " + quotedValue(tag.r));
                    rowNo = r;
                } else if (++rowNo > kMaxRows) {
                    damaged("too many rows");
                }
                colNo = 0;
            } else if (n == "c") {
                cellRow = rowNo;
                if (tag.hasR) {
                    std::string ref(tag.r);
                    if (!parseReference(ref.c_str(), cellRow, colNo)) damaged("bad cell reference " + quotedValue(ref));
                } else if (++colNo > kMaxCols) {
                    damaged("too many columns in row " + std::to_string(rowNo));
                }
                if (cellRow < 1) damaged("cell outside a row");
                type.assign(tag.t);
                style = 0;
                if (!tag.s.empty()) {
                    unsigned v = 0;
                    auto res = std::from_chars(tag.s.data(), tag.s.data() + tag.s.size(), v);
                    style = res.ec == std::errc() && v < kNoStyle ? static_cast<uint16_t>(v) : kNoStyle;
                }
                vText.clear();
                isText.clear();
                haveV = haveIs = inIs = inPhonetic = false;
                inCell = true;
                if (tag.empty) finishCell();
            } else if (inCell && n == "v") {
                haveV = true;
                if (!tag.empty) capture = &vText;
            } else if (inCell && n == "is") {
                haveIs = true;
                inIs = !tag.empty;
            } else if (inIs && n == "rPh") {
                inPhonetic = !tag.empty;
            } else if (inIs && !inPhonetic && n == "t") {
                if (!tag.empty) capture = &isText;
            }
        }
    } catch (const std::runtime_error& e) {
        if (dynamic_cast<const WorkbookError*>(&e)) throw;
        damaged(std::string("not valid XML (") + e.what() + ")");
    }
    // What follows the cells is inflated too (and let go), so that a part
    // not of its stated size is refused as when it is read whole.
    while (!buffer.done()) readOn(part, buffer, sheet, buffer.size);
    buffer.reset();  // before the cells are put in order, which takes room of its own
    data->finish();
    return data;
}

}  // namespace

std::unique_ptr<Workbook> openXlsx(const std::string& path) { return std::make_unique<XlsxWorkbook>(path); }

}  // namespace quor::workbook_detail
