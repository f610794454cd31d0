// BIFF workbooks (.xls, Excel 97 and later, and older BIFF5).
//
// libfreexl reads the sheet names and the text cells (shared string table,
// code pages). It does not give everything a workbook user expects, so the
// workbook stream is also walked here, record by record:
// - formula cells: freexl reports them as empty; their cached result
//   (number, text, Boolean or error) is taken from the FORMULA record and,
//   for a text, the STRING record after it;
// - Booleans and errors: freexl turns Booleans into integers and drops
//   errors; BOOLERR gives them as they are;
// - numbers: freexl turns date-formatted numbers into date text and drops
//   the fraction of a second; NUMBER, RK and MULRK give the stored value, so
//   that a date reads as its serial number as it does in .xlsx files;
// - number formats: the XF records (cell styles) and FORMAT records (codes
//   of custom formats and of built-in ones the file spells out) and the
//   DATEMODE record (1904 date system) give each number's format;
// - the active sheet: freexl cannot tell which sheet the window showed. Here
//   "active sheet" is the sheet of the workbook window's current tab (the
//   WINDOW1 record's itabCur), as in .xlsx files; when the record is absent
//   or names no worksheet, the first sheet.
// The walk also checks the file's structure before libfreexl reads it, since
// libfreexl trusts lengths stored in the file: a damaged file is refused with
// an error instead.
#include "platform/workbook_detail.h"

#include <freexl.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

namespace quor::workbook_detail {
namespace {

uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
double leDouble(const unsigned char* p) {
    uint64_t bits = static_cast<uint64_t>(le32(p)) | (static_cast<uint64_t>(le32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// UTF-16LE units (or 8-bit Latin-1 when `compressed`) to UTF-8.
void appendChars(std::string& out, const unsigned char* p, size_t count, bool compressed) {
    for (size_t i = 0; i < count; ++i) {
        uint32_t u = compressed ? p[i] : le16(p + 2 * i);
        if (!compressed && u >= 0xD800 && u < 0xDC00 && i + 1 < count) {
            uint32_t lo = le16(p + 2 * (i + 1));
            if (lo >= 0xDC00 && lo < 0xE000) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
        appendUtf8(out, u);
    }
}

// The compound-file container (OLE2) an .xls is stored in: just enough to
// read one stream. Every index is checked, and the directory is checked as a
// whole before libfreexl sees the file (it trusts the entries' name lengths).
class CompoundFile {
public:
    enum class Status { Ok, Damaged, NoStream };

    explicit CompoundFile(std::vector<unsigned char> bytes) : f_(std::move(bytes)) {}

    // The stream called `name1` or `name2` (compared in lower case).
    Status stream(const char* name1, const char* name2, std::vector<unsigned char>& out) {
        if (f_.size() < 512) return Status::Damaged;
        unsigned shift = le16(&f_[0x1E]);
        unsigned miniShift = le16(&f_[0x20]);
        if ((shift != 9 && shift != 12) || miniShift != 6) return Status::Damaged;
        sector_ = size_t{1} << shift;
        miniSector_ = size_t{1} << miniShift;
        // Sectors of the allocation table: 109 in the header, more in a chain.
        std::vector<uint32_t> fatSectors;
        for (size_t i = 0; i < 109; ++i) {
            uint32_t s = le32(&f_[0x4C + 4 * i]);
            if (s < 0xFFFFFFFA) fatSectors.push_back(s);
        }
        uint32_t difat = le32(&f_[0x44]);
        for (size_t guard = 0; difat < 0xFFFFFFFA; ++guard) {
            const unsigned char* p = sectorPtr(difat);
            if (!p || guard > f_.size() / sector_) return Status::Damaged;
            size_t n = sector_ / 4 - 1;
            for (size_t i = 0; i < n; ++i) {
                uint32_t s = le32(p + 4 * i);
                if (s < 0xFFFFFFFA) fatSectors.push_back(s);
            }
            difat = le32(p + 4 * n);
        }
        if (fatSectors.size() > f_.size() / sector_) return Status::Damaged;
        for (uint32_t s : fatSectors) {
            const unsigned char* p = sectorPtr(s);
            if (!p) return Status::Damaged;
            for (size_t i = 0; i < sector_ / 4; ++i) fat_.push_back(le32(p + 4 * i));
        }
        auto dir = chain(le32(&f_[0x30]), SIZE_MAX);
        if (!dir || dir->size() < 128) return Status::Damaged;
        std::optional<std::vector<unsigned char>> miniStream;
        std::vector<uint32_t> miniFat;
        uint32_t cutoff = le32(&f_[0x38]);
        std::optional<std::pair<uint32_t, uint32_t>> found;  // start, size
        for (size_t off = 0; off + 128 <= dir->size(); off += 128) {
            const unsigned char* e = dir->data() + off;
            unsigned nameLen = le16(e + 64);
            unsigned type = e[66];
            uint32_t start = le32(e + 116);
            uint32_t size = le32(e + 120);
            if (nameLen > 64 || (nameLen & 1) || (type != 0 && type != 1 && type != 2 && type != 5))
                return Status::Damaged;
            if (type == 5) {  // root: holds the mini stream
                if (off != 0) return Status::Damaged;
                miniStream = chain(start, size);
                auto mf = chain(le32(&f_[0x3C]), SIZE_MAX);
                if (mf)
                    for (size_t i = 0; i + 4 <= mf->size(); i += 4) miniFat.push_back(le32(mf->data() + i));
                continue;
            }
            if (off == 0) return Status::Damaged;  // the first entry is the root
            if (type != 2 || nameLen < 2 || found) continue;
            std::string name;
            for (unsigned i = 0; i + 2 < nameLen; i += 2) name += static_cast<char>(std::tolower(e[i]));
            if (name == name1 || name == name2) found = std::make_pair(start, size);
        }
        if (!found) return Status::NoStream;
        auto data = found->second < cutoff ? (miniStream ? miniChain(*miniStream, miniFat, found->first, found->second)
                                                         : std::nullopt)
                                           : chain(found->first, found->second);
        if (!data) return Status::Damaged;
        out = std::move(*data);
        return Status::Ok;
    }

private:
    const unsigned char* sectorPtr(uint32_t s) const {
        size_t off = (static_cast<size_t>(s) + 1) * sector_;
        if (off + sector_ > f_.size()) return nullptr;
        return &f_[off];
    }

    std::optional<std::vector<unsigned char>> chain(uint32_t start, size_t size) const {
        std::vector<unsigned char> out;
        uint32_t s = start;
        for (size_t guard = 0; s < 0xFFFFFFFA; ++guard) {
            if (guard > fat_.size()) return std::nullopt;  // a loop in the chain
            size_t off = (static_cast<size_t>(s) + 1) * sector_;
            if (off >= f_.size()) return std::nullopt;
            size_t n = std::min(sector_, f_.size() - off);
            out.insert(out.end(), f_.begin() + static_cast<long>(off), f_.begin() + static_cast<long>(off + n));
            if (out.size() >= size) break;
            if (s >= fat_.size()) return std::nullopt;
            s = fat_[s];
        }
        if (size != SIZE_MAX) {
            if (out.size() < size) return std::nullopt;
            out.resize(size);
        }
        return out;
    }

    std::optional<std::vector<unsigned char>> miniChain(const std::vector<unsigned char>& mini,
                                                        const std::vector<uint32_t>& miniFat, uint32_t start,
                                                        size_t size) const {
        std::vector<unsigned char> out;
        uint32_t s = start;
        for (size_t guard = 0; s < 0xFFFFFFFA && out.size() < size; ++guard) {
            if (guard > miniFat.size()) return std::nullopt;
            size_t off = static_cast<size_t>(s) * miniSector_;
            if (off + miniSector_ > mini.size()) return std::nullopt;
            out.insert(out.end(), mini.begin() + static_cast<long>(off),
                       mini.begin() + static_cast<long>(off + miniSector_));
            if (s >= miniFat.size()) break;
            s = miniFat[s];
        }
        if (out.size() < size) return std::nullopt;
        out.resize(size);
        return out;
    }

    std::vector<unsigned char> f_;
    std::vector<uint32_t> fat_;
    size_t sector_ = 512;
    size_t miniSector_ = 64;
};

// What the record walk finds for one sheet.
struct WalkedCell {
    enum Kind { Number, Boolean, Text, StyleOnly } kind;  // StyleOnly: a text cell freexl reads
    double number = 0.0;
    std::string text;
    uint16_t xf = 0;
};
using WalkedSheet = std::map<std::pair<int, int>, WalkedCell>;  // (row, col), 1-based

struct BoundSheet {
    std::string name;
    uint32_t offset = 0;
    unsigned type = 0;  // 0 worksheet, 2 chart, 6 VBA module, 1 macro sheet
};

const char* errorText(unsigned code) {
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return "#N/A";
    }
}

double rkValue(uint32_t rk) {
    double v;
    if (rk & 2) {
        v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 1) ? v / 100.0 : v;
}

// The BIFF record stream of the workbook.
class BiffStream {
public:
    explicit BiffStream(std::vector<unsigned char> s) : s_(std::move(s)) {}

    // The sheets, the active tab and the number format code of each XF
    // (cell style) from the workbook globals.
    bool readGlobals(std::vector<BoundSheet>& sheets, std::optional<unsigned>& activeTab,
                     std::vector<std::string>& xfCodes, bool& date1904) {
        std::map<unsigned, std::string> formats;
        std::vector<unsigned> xfFormat;
        size_t pos = 0;
        uint16_t type, len;
        const unsigned char* d;
        if (!record(pos, type, len, d) || (type != 0x0809 && type != 0x0209 && type != 0x0409)) return false;
        biff8_ = type == 0x0809 && len >= 2 && le16(d) == 0x0600;
        while (record(pos, type, len, d)) {
            if (type == 0x000A) break;  // EOF
            if (type == 0x002F) {  // FILEPASS
                encrypted_ = true;
                return false;
            }
            if (type == 0x003D && len >= 12 && !activeTab) activeTab = le16(d + 10);
            if (type == 0x0022 && len >= 2) date1904 = le16(d) == 1;  // DATEMODE
            if (type == 0x00E0 && len >= 4 && xfFormat.size() < kNoStyle) xfFormat.push_back(le16(d + 2));  // XF
            if (type == 0x041E && len >= 3) formats[le16(d)] = formatRecordText(d, len);  // FORMAT
            if (type == 0x0085 && len >= 8) {
                BoundSheet b;
                b.offset = le32(d);
                b.type = d[5];
                size_t cch = d[6];
                if (biff8_) {
                    bool high = len >= 8 && (d[7] & 1);
                    size_t need = 8 + cch * (high ? 2 : 1);
                    if (need <= len) appendChars(b.name, d + 8, cch, !high);
                } else if (7 + cch <= len) {
                    appendChars(b.name, d + 7, cch, true);
                }
                sheets.push_back(std::move(b));
            }
        }
        for (unsigned ifmt : xfFormat) {
            auto it = formats.find(ifmt);
            std::string code = it != formats.end() ? it->second : builtinFormatCode(static_cast<int>(ifmt));
            xfCodes.push_back(code.empty() ? "General" : code);
        }
        return true;
    }

    bool encrypted() const { return encrypted_; }

    // Checks the structure libfreexl relies on without checking it itself:
    // every record inside the stream, the sheet names, the shared string
    // table and the text cells within their records. False: damaged.
    bool validate(const std::vector<BoundSheet>& sheets) const {
        size_t pos = 0;
        uint16_t type, len;
        const unsigned char* d;
        if (!record(pos, type, len, d)) return false;
        uint32_t sstCount = 0;
        bool eof = false;
        while (record(pos, type, len, d)) {
            if (type == 0x000A) {
                eof = true;
                break;
            }
            if (type == 0x00FC && biff8_ && !checkSst(pos, d, len, sstCount)) return false;
            if (type == 0x0085) {
                if (len < 8) return false;
                size_t cch = d[6];
                if (biff8_ ? 8 + cch * ((d[7] & 1) ? 2 : 1) > len : 7 + cch > len) return false;
            }
        }
        if (!eof) return false;
        for (const auto& sheet : sheets) {
            pos = sheet.offset;
            if (!record(pos, type, len, d) || !isBof(type)) return false;
            eof = false;
            int depth = 1;  // charts embedded in a sheet nest their own BOF ... EOF
            while (record(pos, type, len, d)) {
                if (isBof(type)) ++depth;
                if (type == 0x000A && --depth == 0) {
                    eof = true;
                    break;
                }
                if (type == 0x0204 || type == 0x00D6) {  // LABEL, RSTRING
                    if (biff8_) {
                        if (len < 9 || 9 + le16(d + 6) * static_cast<size_t>((d[8] & 1) ? 2 : 1) > len) return false;
                    } else if (len < 8 || 8u + le16(d + 6) > len) {
                        return false;
                    }
                }
                if (type == 0x00FD && (len < 10 || le32(d + 6) >= sstCount)) return false;  // LABELSST
            }
            if (!eof) return false;
        }
        return true;
    }

    WalkedSheet readSheet(uint32_t offset) const {
        WalkedSheet cells;
        size_t pos = offset;
        uint16_t type, len;
        const unsigned char* d;
        if (!record(pos, type, len, d) || !isBof(type)) return cells;
        std::optional<std::pair<int, int>> pendingString;  // a formula waiting for its STRING record
        uint16_t pendingXf = 0;
        int depth = 1;
        while (record(pos, type, len, d)) {
            if (isBof(type)) ++depth;
            if (type == 0x000A && --depth == 0) break;
            if (depth > 1) continue;  // inside an embedded chart
            // The STRING record follows the FORMULA, or the shared or array
            // formula record after it.
            if (type != 0x0207 && type != 0x04BC && type != 0x0221 && type != 0x0236) pendingString.reset();
            switch (type) {
            case 0x0203:  // NUMBER
                if (len >= 14) put(cells, d, WalkedCell{WalkedCell::Number, leDouble(d + 6), {}, le16(d + 4)});
                break;
            case 0x027E:  // RK
                if (len >= 10) put(cells, d, WalkedCell{WalkedCell::Number, rkValue(le32(d + 6)), {}, le16(d + 4)});
                break;
            case 0x0204:  // LABEL
            case 0x00D6:  // RSTRING
            case 0x00FD:  // LABELSST: freexl gives the text, the walk its style
                if (len >= 6) put(cells, d, WalkedCell{WalkedCell::StyleOnly, 0.0, {}, le16(d + 4)});
                break;
            case 0x00BD: {  // MULRK
                if (len < 6) break;
                int row = le16(d) + 1;
                int col = le16(d + 2) + 1;
                for (size_t p = 4; p + 6 <= static_cast<size_t>(len) - 2; p += 6, ++col)
                    cells[{row, col}] = WalkedCell{WalkedCell::Number, rkValue(le32(d + p + 2)), {}, le16(d + p)};
                break;
            }
            case 0x0205:  // BOOLERR
                if (len >= 8) {
                    if (d[7] == 0) put(cells, d, WalkedCell{WalkedCell::Boolean, d[6] ? 1.0 : 0.0, {}, le16(d + 4)});
                    else put(cells, d, WalkedCell{WalkedCell::Text, 0.0, errorText(d[6]), le16(d + 4)});
                }
                break;
            case 0x0006:  // FORMULA: the cached result
                if (len >= 14) {
                    const unsigned char* r = d + 6;
                    if (r[6] == 0xFF && r[7] == 0xFF) {
                        switch (r[0]) {
                        case 0:
                            pendingString = std::make_pair(le16(d) + 1, le16(d + 2) + 1);
                            pendingXf = le16(d + 4);
                            break;
                        case 1: put(cells, d, WalkedCell{WalkedCell::Boolean, r[2] ? 1.0 : 0.0, {}, le16(d + 4)}); break;
                        case 2: put(cells, d, WalkedCell{WalkedCell::Text, 0.0, errorText(r[2]), le16(d + 4)}); break;
                        default: break;  // empty text: an empty cell
                        }
                    } else {
                        put(cells, d, WalkedCell{WalkedCell::Number, leDouble(r), {}, le16(d + 4)});
                    }
                }
                break;
            case 0x0207:  // STRING: text result of the formula before it
                if (pendingString) {
                    std::string text = stringRecord(pos, d, len);
                    if (!text.empty())
                        cells[*pendingString] = WalkedCell{WalkedCell::Text, 0.0, std::move(text), pendingXf};
                    pendingString.reset();
                }
                break;
            default:
                break;
            }
        }
        return cells;
    }

private:
    // Reads the record at `pos` and moves past it.
    static bool isBof(uint16_t type) { return type == 0x0809 || type == 0x0409 || type == 0x0209 || type == 0x0009; }

    bool record(size_t& pos, uint16_t& type, uint16_t& len, const unsigned char*& data) const {
        if (pos + 4 > s_.size()) return false;
        type = le16(&s_[pos]);
        len = le16(&s_[pos + 2]);
        if (pos + 4 + len > s_.size()) return false;
        data = &s_[pos + 4];
        pos += 4 + len;
        return true;
    }

    static void put(WalkedSheet& cells, const unsigned char* d, WalkedCell c) {
        cells[{le16(d) + 1, le16(d + 2) + 1}] = std::move(c);
    }

    // The text of a STRING record; a long one continues in CONTINUE records,
    // each starting with its own compression flag. `pos` is just past it.
    std::string stringRecord(size_t& pos, const unsigned char* d, uint16_t len) const {
        std::string out;
        if (!biff8_) {
            if (len >= 2) appendChars(out, d + 2, std::min<size_t>(le16(d), len - 2u), true);
            return out;
        }
        if (len < 3) return out;
        size_t remaining = le16(d);
        bool high = d[2] & 1;
        size_t p = 3;
        if (d[2] & 8) p += 2;  // rich text run count
        if (d[2] & 4) p += 4;  // extended data size
        const unsigned char* data = d;
        size_t dataLen = len;
        for (int guard = 0; remaining > 0 && guard < 1000; ++guard) {
            size_t unit = high ? 2 : 1;
            size_t avail = p < dataLen ? (dataLen - p) / unit : 0;
            size_t n = std::min(avail, remaining);
            appendChars(out, data + p, n, !high);
            remaining -= n;
            if (remaining == 0) break;
            size_t next = pos;
            uint16_t type, clen;
            const unsigned char* cd;
            if (!record(next, type, clen, cd) || type != 0x003C || clen < 1) break;
            pos = next;
            data = cd;
            dataLen = clen;
            high = cd[0] & 1;
            p = 1;
        }
        return out;
    }

    // The code of a FORMAT record: BIFF8 a 16-bit length, option flags and
    // 8- or 16-bit characters; BIFF5 an 8-bit length and 8-bit characters.
    std::string formatRecordText(const unsigned char* d, uint16_t len) const {
        std::string out;
        if (biff8_) {
            if (len < 5) return out;
            size_t cch = le16(d + 2);
            unsigned flags = d[4];
            size_t p = 5;
            if (flags & 8) p += 2;
            if (flags & 4) p += 4;
            const size_t unit = (flags & 1) ? 2 : 1;
            if (p > len) return out;
            cch = std::min(cch, (len - p) / unit);
            appendChars(out, d + p, cch, unit == 1);
        } else {
            size_t cch = std::min<size_t>(d[2], len - 3u);
            appendChars(out, d + 3, cch, true);
        }
        return out;
    }

    // Walks the shared string table (SST and its CONTINUE records): every
    // string must fit. `pos` moves past the records used.
    bool checkSst(size_t& pos, const unsigned char* d, uint16_t len, uint32_t& count) const {
        if (len < 8) return false;
        const uint32_t unique = le32(d + 4);
        const unsigned char* seg = d;
        size_t segLen = len;
        size_t p = 8;
        size_t next = pos;
        auto nextSegment = [&]() {
            uint16_t t, l;
            const unsigned char* cd;
            size_t q = next;
            if (!record(q, t, l, cd) || t != 0x003C) return false;
            next = q;
            seg = cd;
            segLen = l;
            p = 0;
            return true;
        };
        auto read = [&](size_t n, unsigned char* out) {
            while (n > 0) {
                if (p >= segLen) {
                    if (!nextSegment()) return false;
                    continue;
                }
                size_t k = std::min(n, segLen - p);
                if (out) {
                    std::memcpy(out, seg + p, k);
                    out += k;
                }
                p += k;
                n -= k;
            }
            return true;
        };
        for (uint32_t i = 0; i < unique; ++i) {
            unsigned char h[4];
            if (!read(3, h)) return false;
            size_t remaining = le16(h);
            unsigned flags = h[2];
            size_t extra = 0;
            if (flags & 8) {
                if (!read(2, h)) return false;
                extra += 4 * static_cast<size_t>(le16(h));
            }
            if (flags & 4) {
                if (!read(4, h)) return false;
                extra += le32(h);
            }
            bool high = flags & 1;
            while (remaining > 0) {
                if (p >= segLen) {
                    // Characters go on in a CONTINUE record that starts with
                    // its own compression flag.
                    if (!nextSegment() || segLen < 1) return false;
                    high = seg[0] & 1;
                    p = 1;
                    continue;
                }
                size_t unit = high ? 2 : 1;
                size_t k = std::min(remaining, (segLen - p) / unit);
                if (k == 0) return false;
                p += k * unit;
                remaining -= k;
            }
            if (!read(extra, nullptr)) return false;
        }
        pos = next;
        count = unique;
        return true;
    }

    std::vector<unsigned char> s_;
    bool biff8_ = true;
    bool encrypted_ = false;
};

class XlsWorkbook : public BasicWorkbook {
public:
    explicit XlsWorkbook(const std::string& path) : BasicWorkbook(path) {
        // Our own checks come first: libfreexl is not safe on damaged files.
        std::vector<unsigned char> stream;
        switch (readStream(path, stream)) {
        case CompoundFile::Status::Ok:
            break;
        case CompoundFile::Status::NoStream:
            throw WorkbookError(quoted(path) + " is not a workbook (no workbook stream in the file)");
        case CompoundFile::Status::Damaged:
            throw WorkbookError("Workbook " + quoted(path) + " is damaged");
        }
        biff_.emplace(std::move(stream));
        std::vector<BoundSheet> bound;
        std::optional<unsigned> activeTab;
        std::vector<std::string> xfCodes;
        bool date1904 = false;
        if (!biff_->readGlobals(bound, activeTab, xfCodes, date1904)) {
            if (biff_->encrypted()) throw WorkbookError("Workbook " + quoted(path) + " is protected by a password");
            throw WorkbookError(quoted(path) + " is not a workbook (no BIFF workbook stream)");
        }
        if (!biff_->validate(bound)) throw WorkbookError("Workbook " + quoted(path) + " is damaged");

        int rc = freexl_open(path.c_str(), &handle_);
        if (rc != FREEXL_OK) {
            if (handle_) freexl_close(handle_);
            handle_ = nullptr;
            throw WorkbookError("Workbook " + quoted(path) + " cannot be read (libfreexl error " +
                                std::to_string(rc) + ")");
        }
        unsigned count = 0;
        if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) count = 0;
        std::vector<std::string> names;
        for (unsigned i = 0; i < count; ++i) {
            const char* name = nullptr;
            if (freexl_get_worksheet_name(handle_, static_cast<unsigned short>(i), &name) != FREEXL_OK || !name)
                name = "";
            names.emplace_back(name);
        }
        // Match the record walk's sheets to freexl's by name.
        size_t active = 0;
        offsets_.assign(names.size(), std::nullopt);
        for (size_t i = 0; i < names.size(); ++i)
            for (const auto& b : bound)
                if (b.name == names[i] && b.type == 0 && !offsets_[i]) offsets_[i] = b.offset;
        if (activeTab && *activeTab < bound.size())
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i] == bound[*activeTab].name) active = i;
        setSheets(std::move(names), active);
        setStyleFormats(xfCodes, date1904);
    }
    ~XlsWorkbook() override {
        if (handle_) freexl_close(handle_);
    }
    XlsWorkbook(const XlsWorkbook&) = delete;
    XlsWorkbook& operator=(const XlsWorkbook&) = delete;

protected:
    std::unique_ptr<SheetData> loadSheet(size_t index) const override {
        auto data = std::make_unique<SheetData>();
        const std::string sheet = sheetNames()[index];
        if (freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index)) != FREEXL_OK)
            fail("sheet " + quoted(sheet) + " cannot be read");
        unsigned rows = 0;
        unsigned short cols = 0;
        if (freexl_worksheet_dimensions(handle_, &rows, &cols) != FREEXL_OK)
            fail("sheet " + quoted(sheet) + " cannot be read");
        if (rows > static_cast<unsigned>(kMaxRows) || cols > kMaxCols) fail("sheet " + quoted(sheet) + " is damaged");

        WalkedSheet walked;
        bool haveWalk = index < offsets_.size() && offsets_[index];
        if (haveWalk) walked = biff_->readSheet(*offsets_[index]);

        for (unsigned r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(handle_, r, c, &v) != FREEXL_OK) continue;
                int row = static_cast<int>(r) + 1, col = c + 1;
                switch (v.type) {
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    if (v.value.text_value) data->setText(row, col, v.value.text_value);
                    break;
                case FREEXL_CELL_INT:
                    if (!haveWalk) data->setNumber(row, col, v.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    if (!haveWalk) data->setNumber(row, col, v.value.double_value);
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (!haveWalk && v.value.text_value) data->setText(row, col, v.value.text_value);
                    break;
                default:
                    break;
                }
            }
        }
        for (auto& [pos, cell] : walked) {
            auto [row, col] = pos;
            if (row > kMaxRows || col > kMaxCols) continue;
            switch (cell.kind) {
            case WalkedCell::Number: data->setNumber(row, col, cell.number, cell.xf); break;
            case WalkedCell::Boolean: data->setBoolean(row, col, cell.number != 0.0); break;
            case WalkedCell::Text: data->setText(row, col, std::move(cell.text)); break;
            case WalkedCell::StyleOnly: break;
            }
            data->setStyle(row, col, cell.xf);
        }
        data->finish();
        return data;
    }

private:
    static CompoundFile::Status readStream(const std::string& path, std::vector<unsigned char>& out) {
        std::vector<unsigned char> bytes;
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) throw WorkbookError("Workbook " + quoted(path) + " cannot be read");
        unsigned char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
        CompoundFile cf(std::move(bytes));
        return cf.stream("workbook", "book", out);
    }

    const void* handle_ = nullptr;
    std::optional<BiffStream> biff_;
    std::vector<std::optional<uint32_t>> offsets_;
};

}  // namespace

std::unique_ptr<Workbook> openXls(const std::string& path) { return std::make_unique<XlsWorkbook>(path); }

}  // namespace quor::workbook_detail
