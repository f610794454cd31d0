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

// What the XML parser takes at most for one node (element or text) and one
// attribute, with room for its page bookkeeping, on a 64-bit machine.
constexpr uint64_t kXmlNodeBytes = 72;
constexpr uint64_t kXmlAttributeBytes = 48;

// An inflated part, in one buffer sized once, charged to the workbook's
// budget while it lives.
class Part {
public:
    explicit Part(CellBudget* budget) : budget_(budget) {}
    ~Part() { reset(); }
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

    // A buffer of `size` bytes; data stays null when the budget does not
    // have them (overBudget) or memory does not.
    void allocate(size_t size) {
        reset();
        const uint64_t bytes = allocationBytes(size ? size : 1);
        overBudget = !budget_->hold(bytes);
        if (overBudget) return;
        data = new (std::nothrow) char[size ? size : 1];
        if (data) charged_ = bytes;
        else budget_->release(bytes);
    }
    // Charges `bytes` more for as long as the buffer lives (what is built on
    // it); false, and nothing charged, when the budget does not have them.
    bool holdMore(uint64_t bytes) {
        if (!budget_->hold(bytes)) return false;
        charged_ += bytes;
        return true;
    }
    // Frees the buffer and gives its charge back.
    void reset() {
        delete[] data;
        data = nullptr;
        size = 0;
        budget_->release(charged_);
        charged_ = 0;
    }

    char* data = nullptr;
    size_t size = 0;
    bool overBudget = false;

private:
    CellBudget* budget_;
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
    // Reads a part whole into `out`; false when the package has no such part.
    // `sheet`: the sheet it holds, named when it does not fit the budget.
    bool readPart(const std::string& name, Part& out, const std::string& sheet = {}) const;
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
    // The size in the package's directory sizes the buffer once. It is a
    // claim: one past the cap, or past what the packed data can inflate to,
    // is refused before anything is read, and the data must then inflate to
    // exactly that size, no byte more or less.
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
    struct Closer {
        zip_file_t* f;
        ~Closer() { zip_fclose(f); }
    } closer{f};
    const uint64_t packed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    if (st.size > kWorkbookRatioCheckBytes && st.size / kMaxWorkbookPartRatio > packed)
        fail("part " + quotedValue(name) + " inflates to more than " + std::to_string(kMaxWorkbookPartRatio) +
             " times its packed size (damaged package)");
    const size_t size = static_cast<size_t>(st.size);
    out.allocate(size);  // charged to the budget, or nothing
    if (!out.data) {
        if (out.overBudget)
            fail((sheet.empty() ? "" : "sheet " + quotedValue(sheet) + ": ") + "part " + quotedValue(name) + " (" +
                 std::to_string(size) + " bytes inflated) would take more than the " + cellBudget()->limitText() +
                 " of memory this program gives one workbook");
        if (!sheet.empty()) throw std::bad_alloc();  // the sheet does not fit, as its cells would not
        fail("part " + quotedValue(name) + " does not fit in memory");
    }
    size_t done = 0;
    while (done < size) {
        const zip_int64_t n = zip_fread(f, out.data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    char beyond = 0;
    if (done != size || zip_fread(f, &beyond, 1) != 0) {
        out.reset();
        fail("part " + quotedValue(name) + " is damaged");
    }
    out.size = size;
    return true;
}

void XlsxWorkbook::parsePart(const std::string& name, Part& part, pugi::xml_document& doc, bool required) const {
    if (!readPart(name, part)) {
        if (required) fail("part " + quotedValue(name) + " is missing");
        return;
    }
    // The parser keeps a node for every element and every text between
    // tags, and a record for every attribute, in pages of its own: a part of
    // millions of tiny elements would take many times its size. Before it is
    // parsed, the part is charged what that can come to at most (a node per
    // '<' and one text beside it, a record per '='), for as long as the
    // document lives on its buffer.
    const std::string_view text(part.data, part.size);
    const uint64_t tags = static_cast<uint64_t>(std::count(text.begin(), text.end(), '<'));
    const uint64_t attributes = static_cast<uint64_t>(std::count(text.begin(), text.end(), '='));
    const uint64_t tree = (2 * tags + 2) * kXmlNodeBytes + attributes * kXmlAttributeBytes;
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
    SheetScanner(const char* begin, const char* end) : p_(begin), end_(end) {}

    // A tag: its local name, whether it closes (</x>) or is empty (<x/>),
    // and the attributes the readers use.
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
        for (;;) {
            // The text between tags is mostly a few characters (a value, a
            // line break): a plain loop finds the '<' sooner than a call.
            const char* lt = p_;
            while (lt < end_ && *lt != '<') ++lt;
            if (lt == end_) {
                if (text) decode(p_, end_, *text);
                p_ = end_;
                return false;
            }
            if (text && lt > p_) decode(p_, lt, *text);
            p_ = lt + 1;
            if (p_ < end_ && (*p_ == '!' || *p_ == '?')) {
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
                continue;
            }
            tag = Tag{};
            if (p_ < end_ && *p_ == '/') {
                tag.closing = true;
                ++p_;
            }
            const char* nameStart = p_;
            while (p_ < end_ && !isSpace(*p_) && *p_ != '>' && *p_ != '/') ++p_;
            tag.name = localName(nameStart, p_);
            if (tag.name.empty()) throw std::runtime_error("bad tag");
            for (;;) {
                while (p_ < end_ && isSpace(*p_)) ++p_;
                if (p_ >= end_) throw std::runtime_error("unterminated tag");
                if (*p_ == '>') {
                    ++p_;
                    return true;
                }
                if (*p_ == '/') {
                    if (p_ + 1 >= end_ || p_[1] != '>') throw std::runtime_error("bad tag");
                    tag.empty = true;
                    p_ += 2;
                    return true;
                }
                const char* an = p_;
                while (p_ < end_ && *p_ != '=' && !isSpace(*p_) && *p_ != '>') ++p_;
                std::string_view attr = localName(an, p_);
                bool prefixed = attr.size() != static_cast<size_t>(p_ - an);
                while (p_ < end_ && isSpace(*p_)) ++p_;
                if (p_ >= end_ || *p_ != '=') throw std::runtime_error("bad attribute");
                ++p_;
                while (p_ < end_ && isSpace(*p_)) ++p_;
                if (p_ >= end_ || (*p_ != '"' && *p_ != '\'')) throw std::runtime_error("bad attribute");
                const char quote = *p_++;
                const char* v = p_;
                const char* ve = p_;
                while (ve < end_ && *ve != quote) ++ve;
                if (ve == end_) throw std::runtime_error("unterminated attribute");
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

private:
    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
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
        return static_cast<size_t>(end_ - p_) >= n && std::memcmp(p_, s, n) == 0;
    }
    const char* find(const char* from, const char* what) const {
        std::string_view hay(from, static_cast<size_t>(end_ - from));
        size_t at = hay.find(what);
        if (at == std::string_view::npos) throw std::runtime_error("unterminated markup");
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
    Part buffer(cellBudget());
    if (!readPart(part, buffer, sheet)) fail("part " + quotedValue(part) + " is missing");

    auto damaged = [&](const std::string& what) { fail("sheet " + quotedValue(sheet) + ": " + what); };
    SheetScanner scan(buffer.data, buffer.data + buffer.size);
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
    buffer.reset();  // before the cells are put in order, which takes room of its own
    data->finish();
    return data;
}

}  // namespace

std::unique_ptr<Workbook> openXlsx(const std::string& path) { return std::make_unique<XlsxWorkbook>(path); }

}  // namespace quor::workbook_detail
