// Office Open XML workbooks (.xlsx, .xlsm): a zip package of XML parts.
// The package is read through its relationships, never by fixed part names,
// so files from any writer open (relative or absolute targets, any prefix on
// the XML elements).
#include "platform/workbook_detail.h"

#include <pugixml.hpp>
#include <zip.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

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

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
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

// The text of a string item (<si> or <is>): a plain <t>, or the <t> of each
// rich-text run <r>. Phonetic runs (<rPh>) are not part of the text.
std::string itemText(pugi::xml_node item) {
    std::string out;
    for (pugi::xml_node n = item.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) continue;
        if (isNamed(n.name(), "t")) {
            appendUnescaped(out, n.child_value());
        } else if (isNamed(n.name(), "r")) {
            if (pugi::xml_node t = child(n, "t")) appendUnescaped(out, t.child_value());
        }
    }
    return out;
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

bool parseNumber(const char* s, double& out) {
    while (*s == ' ') ++s;
    const char* end = s + std::strlen(s);
    while (end > s && end[-1] == ' ') --end;
    if (*s == '+') ++s;
    auto res = std::from_chars(s, end, out);
    return res.ec == std::errc() && res.ptr == end && s != end;
}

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
    // Reads a part into a malloc'ed buffer; false when the package has no such part.
    bool readPart(const std::string& name, char*& out, size_t& size) const;
    void parsePart(const std::string& name, pugi::xml_document& doc, bool required) const;
    // Relationship id -> resolved part name, for the part `source`.
    std::vector<std::pair<std::string, std::string>> relationships(const std::string& source,
                                                                   std::string* officeDocument = nullptr) const;
    void readWorkbook();
    void readSharedStrings(const std::string& part);

    zip_t* zip_ = nullptr;
    std::vector<std::string> sheetParts_;
    std::vector<std::string> shared_;
};

bool XlsxWorkbook::readPart(const std::string& name, char*& out, size_t& size) const {
    // Part names compare without regard to case.
    zip_int64_t idx = zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE);
    if (idx < 0) return false;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip_, static_cast<zip_uint64_t>(idx), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        fail("part " + quoted(name) + " cannot be read");
    zip_file_t* f = zip_fopen_index(zip_, static_cast<zip_uint64_t>(idx), 0);
    if (!f) fail("part " + quoted(name) + " cannot be read");
    char* buf = static_cast<char*>(std::malloc(st.size ? static_cast<size_t>(st.size) : 1));
    if (!buf) {
        zip_fclose(f);
        fail("part " + quoted(name) + " is too large");
    }
    zip_uint64_t done = 0;
    while (done < st.size) {
        zip_int64_t n = zip_fread(f, buf + done, st.size - done);
        if (n <= 0) break;
        done += static_cast<zip_uint64_t>(n);
    }
    zip_fclose(f);
    if (done != st.size) {
        std::free(buf);
        fail("part " + quoted(name) + " is damaged");
    }
    out = buf;
    size = static_cast<size_t>(st.size);
    return true;
}

void XlsxWorkbook::parsePart(const std::string& name, pugi::xml_document& doc, bool required) const {
    char* data = nullptr;
    size_t size = 0;
    if (!readPart(name, data, size)) {
        if (required) fail("part " + quoted(name) + " is missing");
        return;
    }
    // Parsed in place (the document takes the buffer): a large sheet is not
    // copied again. Whitespace-only texts (a cell holding " ") must survive.
    pugi::xml_parse_result r = doc.load_buffer_inplace_own(data, size,
                                                           pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!r) fail("part " + quoted(name) + " is not valid XML (" + r.description() + ")");
}

std::vector<std::pair<std::string, std::string>> XlsxWorkbook::relationships(const std::string& source,
                                                                             std::string* officeDocument) const {
    std::vector<std::pair<std::string, std::string>> out;
    pugi::xml_document doc;
    parsePart(relsPartOf(source), doc, false);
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

    pugi::xml_document doc;
    parsePart(workbookPart, doc, true);
    pugi::xml_node wb = doc.document_element();
    auto rels = relationships(workbookPart);

    size_t active = 0;
    if (pugi::xml_node view = child(child(wb, "bookViews"), "workbookView"))
        active = view.attribute("activeTab").as_uint(0);

    std::vector<std::string> names;
    for (pugi::xml_node s = child(wb, "sheets").first_child(); s; s = s.next_sibling()) {
        if (s.type() != pugi::node_element || !isNamed(s.name(), "sheet")) continue;
        std::string id = relationshipId(s);
        std::string part;
        for (const auto& [rid, target] : rels)
            if (rid == id) part = target;
        names.emplace_back(s.attribute("name").value());
        sheetParts_.push_back(part);
    }
    // Shared strings: the workbook's relationship of that type, else the usual name.
    std::string sstPart;
    {
        pugi::xml_document relDoc;
        parsePart(relsPartOf(workbookPart), relDoc, false);
        for (pugi::xml_node r = relDoc.document_element().first_child(); r; r = r.next_sibling()) {
            std::string type = r.attribute("Type").value();
            if (type.size() >= 14 && type.compare(type.size() - 14, 14, "/sharedStrings") == 0)
                sstPart = resolveTarget(workbookPart, r.attribute("Target").value());
        }
    }
    if (sstPart.empty()) sstPart = resolveTarget(workbookPart, "sharedStrings.xml");
    readSharedStrings(sstPart);
    setSheets(std::move(names), active);
}

void XlsxWorkbook::readSharedStrings(const std::string& part) {
    pugi::xml_document doc;
    parsePart(part, doc, false);
    pugi::xml_node sst = doc.document_element();
    if (!sst) return;
    shared_.reserve(sst.attribute("uniqueCount").as_uint(0) < 4000000 ? sst.attribute("uniqueCount").as_uint(0) : 0);
    for (pugi::xml_node si = sst.first_child(); si; si = si.next_sibling())
        if (si.type() == pugi::node_element && isNamed(si.name(), "si")) shared_.push_back(itemText(si));
}

std::unique_ptr<SheetData> XlsxWorkbook::loadSheet(size_t index) const {
    auto data = std::make_unique<SheetData>(&shared_);
    const std::string& part = sheetParts_[index];
    const std::string sheet = sheetNames()[index];
    if (part.empty()) fail("sheet " + quoted(sheet) + " has no part in the package");
    pugi::xml_document doc;
    parsePart(part, doc, true);
    pugi::xml_node sheetData = child(doc.document_element(), "sheetData");

    auto damaged = [&](const std::string& what) {
        fail("sheet " + quoted(sheet) + ": " + what);
    };
    int rowNo = 0;
    for (pugi::xml_node row = sheetData.first_child(); row; row = row.next_sibling()) {
        if (row.type() != pugi::node_element || !isNamed(row.name(), "row")) continue;
        if (pugi::xml_attribute r = row.attribute("r")) {
            int n = r.as_int(0);
            if (n < 1 || n > kMaxRows) damaged(std::string("bad row number ") + quoted(r.value()));
            rowNo = n;
        } else {
            ++rowNo;
        }
        if (rowNo > kMaxRows) damaged("too many rows");
        int colNo = 0;
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || !isNamed(c.name(), "c")) continue;
            int cellRow = rowNo;
            if (pugi::xml_attribute r = c.attribute("r")) {
                if (!parseReference(r.value(), cellRow, colNo))
                    damaged(std::string("bad cell reference ") + quoted(r.value()));
            } else {
                ++colNo;
                if (colNo > kMaxCols) damaged("too many columns in row " + std::to_string(rowNo));
            }
            const char* t = c.attribute("t").value();
            pugi::xml_node v = child(c, "v");
            if (std::strcmp(t, "inlineStr") == 0) {
                if (pugi::xml_node is = child(c, "is")) data->setText(cellRow, colNo, itemText(is));
                else if (v) data->setText(cellRow, colNo, v.child_value());
                continue;
            }
            if (!v) continue;  // a formatted but empty cell
            const char* text = v.child_value();
            if (*t == '\0' || std::strcmp(t, "n") == 0) {
                double d = 0.0;
                if (!parseNumber(text, d)) {
                    if (*text == '\0') continue;
                    damaged("cell " + cellReference(cellRow, colNo) + " holds a bad number " + quoted(text));
                }
                data->setNumber(cellRow, colNo, d);
            } else if (std::strcmp(t, "s") == 0) {
                unsigned long idx = 0;
                const char* end = text + std::strlen(text);
                auto res = std::from_chars(text, end, idx);
                if (res.ec != std::errc() || res.ptr != end || idx >= shared_.size())
                    damaged("cell " + cellReference(cellRow, colNo) + " refers to a missing shared string");
                data->setSharedText(cellRow, colNo, static_cast<uint32_t>(idx));
            } else if (std::strcmp(t, "b") == 0) {
                data->setBoolean(cellRow, colNo, std::strcmp(text, "0") != 0 && std::strcmp(text, "false") != 0);
            } else {
                // "str" (formula text), "e" (error shown as its text, e.g. "#DIV/0!"),
                // "d" (ISO date text) and anything unknown: the text as stored.
                std::string s;
                appendUnescaped(s, text);
                data->setText(cellRow, colNo, std::move(s));
            }
        }
    }
    data->finish();
    return data;
}

}  // namespace

std::unique_ptr<Workbook> openXlsx(const std::string& path) { return std::make_unique<XlsxWorkbook>(path); }

}  // namespace quor::workbook_detail
