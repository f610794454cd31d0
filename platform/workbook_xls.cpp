// BIFF workbooks (.xls): Excel 5.0/95 (BIFF5, BIFF7) and Excel 97 and later
// (BIFF8), read record by record from the workbook stream.
//
// The stream sits in a compound file (OLE2): header, an allocation table of
// sectors, a directory and a mini stream for small streams. The reader walks
// that container itself (CompoundFile below), so every sector number, chain,
// length and index stored in the file is checked before it is used; nothing
// stored in the file sizes an allocation before it is known to fit in the
// file. A damaged file ends in a WorkbookError naming it, never in a read
// outside the file's bytes.
//
// What is read from the records:
// - the sheets (BOUNDSHEET; worksheets only, charts, macro and module sheets
//   are not listed) and the active tab (WINDOW1's current tab, as in .xlsx;
//   the first sheet when the record is absent or names no worksheet);
// - texts: BIFF8 strings are UTF-16 (or their compressed 8-bit form); BIFF5
//   strings are bytes in the workbook's code page (CODEPAGE; Windows-1252
//   when the file gives none), converted with iconv;
// - the shared string table (SST and its CONTINUE records);
// - cells: NUMBER, RK, MULRK, LABEL, RSTRING, LABELSST, BOOLERR (Booleans
//   and error values) and FORMULA with its cached result (a text result in
//   the STRING record after it). Dates are numbers, their serial day numbers;
// - number formats: XF (cell styles), FORMAT (codes of custom formats and of
//   built-in ones the file spells out) and DATEMODE (1904 date system).
// Charts embedded in a sheet nest their own BOF ... EOF substream inside the
// sheet's; their records are skipped. The sheet's declared DIMENSIONS are not
// trusted (cells beyond them are kept; the area only hints at the room the
// cells need); a second DIMENSIONS record in one sheet is damage. BIFF2 to BIFF4 files (Excel 2.x to 4.0) are refused with
// their version named.
#include "platform/workbook_detail.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>

namespace quor::workbook_detail {
namespace {

// A fault in the file's structure; the caller adds the file (and sheet).
struct Damage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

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

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

// UTF-16LE units (or their compressed 8-bit form, the first 256 code points)
// to UTF-8. Unpaired surrogates become U+FFFD.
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

// ---------------------------------------------------------------------------
// What the reader holds of the file, charged to the workbook's budget.

// A list read whole from the file, charged at its room while held. Its
// room is taken once, before it is filled, so that it never grows.
template <class T>
class Held {
public:
    explicit Held(CellBudget* budget) : budget_(budget) {}
    Held(Held&& o) noexcept : v(std::move(o.v)), budget_(o.budget_), charged_(o.charged_) { o.charged_ = 0; }
    Held& operator=(Held&& o) noexcept {
        if (this != &o) {
            budget_->release(charged_);
            v = std::move(o.v);
            budget_ = o.budget_;
            charged_ = o.charged_;
            o.charged_ = 0;
        }
        return *this;
    }
    ~Held() { budget_->release(charged_); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    // Room for `n` items at least; CellBudgetExceeded when the budget has
    // not got it.
    void reserve(size_t n) {
        if (n <= v.capacity()) return;
        const uint64_t bytes = allocationBytes(static_cast<uint64_t>(n) * sizeof(T));
        if (n > v.max_size() || !budget_->hold(bytes)) throw CellBudgetExceeded();
        const uint64_t before = charged_;
        charged_ = bytes;
        v.reserve(n);
        budget_->release(before);
    }
    size_t size() const { return v.size(); }

    std::vector<T> v;

private:
    CellBudget* budget_;
    uint64_t charged_ = 0;
};

using Bytes = Held<unsigned char>;

// ---------------------------------------------------------------------------
// The compound-file container.

constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;  // sector numbers at and above it are markers
constexpr uint32_t kNoStream = 0xFFFFFFFF;

class CompoundFile {
public:
    // `file` is the whole file. A last sector cut short (a writer that does
    // not pad the file to whole sectors) reads as if padded with zeros.
    CompoundFile(Bytes file, CellBudget* budget)
        : budget_(budget), file_(std::move(file)), f_(file_.v), fat_(budget), dir_(budget), miniFat_(budget) {
        if (f_.size() < 512) throw Damage("the file is shorter than its header");
        const unsigned shift = le16(&f_[0x1E]);
        const unsigned miniShift = le16(&f_[0x20]);
        if (shift != 9 && shift != 12) throw Damage("sector size 2^" + std::to_string(shift) + " is not allowed");
        if (miniShift != 6) throw Damage("mini sector size 2^" + std::to_string(miniShift) + " is not allowed");
        sector_ = size_t{1} << shift;
        if (f_.size() <= sector_) throw Damage("the file holds no sectors");
        sectors_ = (f_.size() - sector_ + sector_ - 1) / sector_;
        file_.reserve((sectors_ + 1) * sector_);
        f_.resize((sectors_ + 1) * sector_, 0);
        version4_ = shift == 12;

        // The allocation table's sectors: 109 listed in the header, more in
        // a chain of DIFAT sectors.
        std::vector<uint32_t> fatSectors;
        for (size_t i = 0; i < 109; ++i) {
            uint32_t s = le32(&f_[0x4C + 4 * i]);
            if (s < kMaxRegSect) fatSectors.push_back(s);
        }
        std::vector<bool> seen(sectors_, false);
        for (uint32_t difat = le32(&f_[0x44]); difat < kMaxRegSect;) {
            const unsigned char* p = sector(difat);
            if (seen[difat]) throw Damage("the allocation table's sector list loops");
            seen[difat] = true;
            const size_t n = sector_ / 4 - 1;
            for (size_t i = 0; i < n; ++i) {
                uint32_t s = le32(p + 4 * i);
                if (s < kMaxRegSect) fatSectors.push_back(s);
            }
            difat = le32(p + 4 * n);
        }
        if (fatSectors.size() > sectors_) throw Damage("the allocation table lists more sectors than the file has");
        fat_.reserve(fatSectors.size() * (sector_ / 4));
        for (uint32_t s : fatSectors) {
            const unsigned char* p = sector(s);
            for (size_t i = 0; i < sector_ / 4; ++i) fat_.v.push_back(le32(p + 4 * i));
        }
        dir_ = chain(le32(&f_[0x30]), std::nullopt, "directory");
        if (dir_.size() < 128) throw Damage("the directory is empty");
        const unsigned char* root = &dir_.v[0];
        checkEntry(root, 0);
        if (root[66] != 5) throw Damage("the directory's first entry is not the root");
    }

    // The workbook stream: "Workbook" (BIFF8; also BIFF5 from some writers)
    // or else "Book" (BIFF5), names compared without regard to case, among
    // the root storage's own streams (an embedded object's storage may hold
    // a workbook of its own). nullopt when there is none.
    std::optional<Bytes> workbookStream() {
        const unsigned char* book = nullptr;
        const unsigned char* workbook = nullptr;
        // The root's children form a tree through the left and right links.
        std::vector<uint32_t> todo{le32(&dir_.v[76])};
        std::vector<bool> seen(dir_.size() / 128, false);
        while (!todo.empty()) {
            uint32_t id = todo.back();
            todo.pop_back();
            if (id == kNoStream) continue;
            if (id >= seen.size() || id == 0) throw Damage("a directory entry refers to entry " + std::to_string(id));
            if (seen[id]) throw Damage("the directory's tree loops");
            seen[id] = true;
            const unsigned char* e = &dir_.v[static_cast<size_t>(id) * 128];
            checkEntry(e, id);
            todo.push_back(le32(e + 68));
            todo.push_back(le32(e + 72));
            if (e[66] != 2) continue;
            std::string name;
            const unsigned nameLen = le16(e + 64);
            for (unsigned i = 0; i + 2 < nameLen; i += 2) {
                const uint16_t u = le16(e + i);
                name += u < 0x80 ? static_cast<char>(std::tolower(u)) : '?';
            }
            if (name == "workbook" && !workbook) workbook = e;
            if (name == "book" && !book) book = e;
        }
        const unsigned char* e = workbook ? workbook : book;
        if (!e) return std::nullopt;
        return stream(e, "workbook stream");
    }

private:
    // Sector `s`, whole (the file is padded to whole sectors).
    const unsigned char* sector(uint32_t s) const {
        if (s >= sectors_) throw Damage("sector " + std::to_string(s) + " lies beyond the file's end");
        return &f_[(static_cast<size_t>(s) + 1) * sector_];
    }

    void checkEntry(const unsigned char* e, uint32_t id) const {
        const unsigned nameLen = le16(e + 64);
        const unsigned type = e[66];
        if (nameLen > 64 || (nameLen & 1))
            throw Damage("directory entry " + std::to_string(id) + " has a name " + std::to_string(nameLen) +
                         " bytes long");
        if (type != 0 && type != 1 && type != 2 && type != 5)
            throw Damage("directory entry " + std::to_string(id) + " is of unknown type " + std::to_string(type));
    }

    // The declared size of a directory entry's stream. Version 3 files keep
    // only the low 32 bits (some writers leave the high ones undefined).
    size_t entrySize(const unsigned char* e, const char* what) const {
        const uint32_t high = le32(e + 124);
        if (version4_ && high != 0) throw Damage(std::string("the ") + what + " is larger than the file");
        return le32(e + 120);
    }

    // The bytes of a sector chain; `size` (when given) is the stream's size:
    // the chain must hold it, and bytes beyond it are dropped. The chain is
    // walked once to check it and count its sectors, then copied into room
    // taken once.
    Bytes chain(uint32_t start, std::optional<size_t> size, const char* what) const {
        if (size && *size > sectors_ * sector_)
            throw Damage(std::string("the ") + what + " is larger than the file");
        size_t count = 0;
        {
            std::vector<bool> seen(sectors_, false);
            for (uint32_t s = start; s < kMaxRegSect && (!size || count * sector_ < *size);) {
                (void)sector(s);
                if (seen[s]) throw Damage(std::string("the ") + what + "'s sector chain loops");
                seen[s] = true;
                ++count;
                if (s >= fat_.size()) throw Damage("sector " + std::to_string(s) + " is outside the allocation table");
                s = fat_.v[s];
            }
        }
        Bytes held(budget_);
        held.reserve(count * sector_);
        std::vector<unsigned char>& out = held.v;
        for (uint32_t s = start; count > 0; --count) {
            const unsigned char* p = sector(s);
            out.insert(out.end(), p, p + sector_);
            s = fat_.v[s];
        }
        if (size) {
            if (out.size() < *size) throw Damage(std::string("the ") + what + " ends before its declared size");
            out.resize(*size);
        }
        return held;
    }

    Bytes stream(const unsigned char* e, const char* what) {
        const size_t size = entrySize(e, what);
        const uint32_t start = le32(e + 116);
        if (size >= le32(&f_[0x38])) return chain(start, size, what);
        // A small stream lives in the mini stream (the root entry's chain),
        // in 64-byte mini sectors listed by the mini allocation table.
        if (!mini_) {
            const unsigned char* root = &dir_.v[0];
            mini_ = chain(le32(root + 116), entrySize(root, "mini stream"), "mini stream");
            const uint32_t miniFatStart = le32(&f_[0x3C]);
            if (miniFatStart < kMaxRegSect) {
                const Bytes mf = chain(miniFatStart, std::nullopt, "mini allocation table");
                miniFat_.reserve(mf.size() / 4);
                for (size_t i = 0; i + 4 <= mf.size(); i += 4) miniFat_.v.push_back(le32(&mf.v[i]));
            }
        }
        if (size > mini_->size()) throw Damage(std::string("the ") + what + " is larger than the mini stream");
        Bytes held(budget_);
        held.reserve(size + 64);
        std::vector<unsigned char>& out = held.v;
        std::vector<bool> seen(mini_->size() / 64, false);
        for (uint32_t s = start; out.size() < size;) {
            if (s >= kMaxRegSect) throw Damage(std::string("the ") + what + " ends before its declared size");
            if (s >= seen.size() || s >= miniFat_.size())
                throw Damage(std::string("the ") + what + " refers to mini sector " + std::to_string(s) +
                             ", beyond the mini stream");
            if (seen[s]) throw Damage(std::string("the ") + what + "'s mini sector chain loops");
            seen[s] = true;
            const unsigned char* p = mini_->v.data() + static_cast<size_t>(s) * 64;
            out.insert(out.end(), p, p + 64);
            s = miniFat_.v[s];
        }
        out.resize(size);
        return held;
    }

    CellBudget* budget_;
    Bytes file_;
    std::vector<unsigned char>& f_;  // the file's bytes, padded to whole sectors
    size_t sector_ = 512;
    size_t sectors_ = 0;
    bool version4_ = false;
    Held<uint32_t> fat_;
    Bytes dir_;
    std::optional<Bytes> mini_;
    Held<uint32_t> miniFat_;
};

// ---------------------------------------------------------------------------
// Code pages of BIFF5 texts.

// The iconv name of a Windows code page number; "" for Latin-1 itself.
std::string iconvName(unsigned codePage) {
    switch (codePage) {
    case 367:  // US-ASCII: Windows-1252 reads it the same
    case 32769:  // Windows-1252 as Excel 2.x to 4.0 names it
        return "CP1252";
    case 1200: return "";  // UTF-16: BIFF5 stores such texts as 8-bit
    case 1361: return "JOHAB";
    case 10000:
    case 32768: return "MACINTOSH";  // Mac Roman
    case 10007: return "MAC-CYRILLIC";
    case 10029: return "MAC-CENTRALEUROPE";
    case 10079: return "MAC-IS";
    default: return "CP" + std::to_string(codePage);
    }
}

class CodePage {
public:
    CodePage() = default;
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;
    ~CodePage() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }

    // False when iconv does not know the code page.
    bool set(unsigned codePage) {
        name_ = iconvName(codePage);
        if (name_.empty()) return true;
        cd_ = iconv_open("UTF-8", name_.c_str());
        return cd_ != reinterpret_cast<iconv_t>(-1);
    }

    // Bytes undefined in the code page become U+FFFD.
    std::string decode(const unsigned char* p, size_t n) const {
        std::string out;
        if (name_.empty()) {
            appendChars(out, p, n, true);
            return out;
        }
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(p));
        size_t inLeft = n;
        char buf[1024];
        while (inLeft > 0) {
            char* o = buf;
            size_t oLeft = sizeof buf;
            const size_t rc = iconv(cd_, &in, &inLeft, &o, &oLeft);
            const int err = rc == static_cast<size_t>(-1) ? errno : 0;
            out.append(buf, static_cast<size_t>(o - buf));
            if (err == EILSEQ || err == EINVAL) {
                appendUtf8(out, 0xFFFD);
                ++in;
                --inLeft;
            } else if (err && err != E2BIG) {
                break;
            }
        }
        // A stateful conversion holds back its last letter in case a
        // combining accent follows (Vietnamese, 1258): flush it.
        for (;;) {
            char* o = buf;
            size_t oLeft = sizeof buf;
            const size_t rc = iconv(cd_, nullptr, nullptr, &o, &oLeft);
            out.append(buf, static_cast<size_t>(o - buf));
            if (rc != static_cast<size_t>(-1) || errno != E2BIG) break;
        }
        return out;
    }

private:
    std::string name_;
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

// ---------------------------------------------------------------------------
// The record stream.

constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kContinue = 0x003C;

bool isBof(uint16_t type) { return type == 0x0809 || type == 0x0409 || type == 0x0209 || type == 0x0009; }

struct Record {
    uint16_t type = 0;
    size_t len = 0;
    const unsigned char* d = nullptr;
    size_t at = 0;  // offset of the record's header in the stream
};

class Records {
public:
    explicit Records(const std::vector<unsigned char>& s) : s_(s) {}

    // Reads the record at `pos` and moves past it; false at the stream's end.
    bool next(size_t& pos, Record& r) const {
        if (pos >= s_.size()) return false;
        if (s_.size() - pos < 4) throw Damage("a record header is cut off at offset " + std::to_string(pos));
        r.at = pos;
        r.type = le16(&s_[pos]);
        r.len = le16(&s_[pos + 2]);
        if (s_.size() - pos - 4 < r.len)
            throw Damage("record " + hex(r.type) + " at offset " + std::to_string(pos) + " runs " +
                         std::to_string(r.len + 4 - (s_.size() - pos)) + " bytes past the workbook stream");
        r.d = s_.data() + pos + 4;
        pos += 4 + r.len;
        return true;
    }


private:
    const std::vector<unsigned char>& s_;
};

// Reads bytes across a record and the CONTINUE records after it, as a long
// string or the shared string table needs: a string's characters go on in
// the next CONTINUE, which then starts with its own compression flag.
class ContinuedReader {
public:
    ContinuedReader(const Records& recs, const Record& first, size_t afterFirst)
        : recs_(recs), seg_(first.d), segLen_(first.len), next_(afterFirst) {}

    // The position just past the last record used.
    size_t end() const { return next_; }
    bool atEnd() {
        while (p_ >= segLen_)
            if (!nextSegment()) return true;
        return false;
    }

    void read(size_t n, unsigned char* out, const char* what) {
        while (n > 0) {
            if (p_ >= segLen_ && !nextSegment()) throw Damage(std::string(what) + " is cut off");
            const size_t k = std::min(n, segLen_ - p_);
            if (out) {
                std::memcpy(out, seg_ + p_, k);
                out += k;
            }
            p_ += k;
            n -= k;
        }
    }

    // `count` characters, 8-bit or 16-bit as `flags` says, switching width
    // where the characters go on in a CONTINUE record.
    void chars(std::string& out, size_t count, unsigned flags, const char* what) {
        bool high = flags & 1;
        while (count > 0) {
            if (p_ >= segLen_) {
                if (!nextSegment() || segLen_ < 1) throw Damage(std::string(what) + " is cut off");
                high = seg_[0] & 1;
                p_ = 1;
                continue;
            }
            const size_t unit = high ? 2 : 1;
            const size_t k = std::min(count, (segLen_ - p_) / unit);
            if (k == 0) throw Damage(std::string(what) + " splits a character");
            appendChars(out, seg_ + p_, k, !high);
            p_ += k * unit;
            count -= k;
        }
    }

private:
    bool nextSegment() {
        size_t q = next_;
        Record r;
        if (!recs_.next(q, r) || r.type != kContinue) return false;
        next_ = q;
        seg_ = r.d;
        segLen_ = r.len;
        p_ = 0;
        return true;
    }

    const Records& recs_;
    const unsigned char* seg_;
    size_t segLen_;
    size_t p_ = 0;
    size_t next_;
};

// A BIFF8 unicode string (16-bit count, flags, optional run and extension
// sizes, characters, then the runs and the extension).
std::string unicodeString(ContinuedReader& in, const char* what) {
    unsigned char h[4];
    in.read(3, h, what);
    const size_t count = le16(h);
    const unsigned flags = h[2];
    size_t extra = 0;
    if (flags & 8) {
        in.read(2, h, what);
        extra += 4 * static_cast<size_t>(le16(h));
    }
    if (flags & 4) {
        in.read(4, h, what);
        extra += le32(h);
    }
    std::string out;
    in.chars(out, count, flags, what);
    in.read(extra, nullptr, what);
    return out;
}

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

// BIFF8 holds 65536 rows and 256 columns; the row number cannot exceed its
// 16 bits, a column beyond 256 is damage.
constexpr int kBiffCols = 256;
constexpr int kMaxNesting = 8;

struct Sheet {
    std::string name;
    size_t offset = 0;
};

class XlsWorkbook : public BasicWorkbook {
public:
    // The file is read whole, and its workbook stream copied out of it:
    // both are charged to the workbook's budget while held, and so is the
    // shared string table.
    explicit XlsWorkbook(const std::string& path) : BasicWorkbook(path) {
        static const unsigned char kOle[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        try {
            Bytes file = readFile();
            if (file.size() >= 8 && std::memcmp(file.v.data(), kOle, 8) == 0) {
                CompoundFile cf(std::move(file), cellBudget());
                auto s = cf.workbookStream();
                if (!s) throw WorkbookError(quoted(path) + " is not a workbook (no workbook stream in the file)");
                stream_ = std::move(*s);
            } else {
                stream_ = std::move(file);  // a bare record stream, as some programs write
            }
            readGlobals();
        } catch (const Damage& e) {
            throw WorkbookError("Workbook " + quoted(path) + " is damaged (" + e.what() + ")");
        } catch (const CellBudgetExceeded&) {
            fail("its bytes take more than the " + cellBudget()->limitText() +
                 " of memory this program gives one workbook");
        }
    }

protected:
    std::unique_ptr<SheetData> loadSheet(size_t index) const override {
        const Sheet& sheet = sheets_[index];
        try {
            return readSheet(sheet.offset);
        } catch (const Damage& e) {
            fail("sheet " + quotedValue(sheet.name) + " is damaged (" + e.what() + ")");
        }
    }

private:
    // The whole file, in room taken once for its size and the padding of
    // its last sector. A file past the cap (Workbook::open refused one
    // before, so it has grown since) is refused while it is read.
    Bytes readFile() const {
        Bytes bytes(cellBudget());
        FILE* f = std::fopen(path_.c_str(), "rb");
        if (!f) throw WorkbookError("Workbook " + quoted(path_) + " cannot be read: " + std::strerror(errno));
        struct Closer {
            FILE* f;
            ~Closer() { std::fclose(f); }
        } closer{f};
        struct stat st {};
        const uint64_t stated = ::fstat(fileno(f), &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
        bytes.reserve(static_cast<size_t>(std::min<uint64_t>(stated, kMaxXlsFileBytes)) + 4096);
        unsigned char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
            if (bytes.size() + n > kMaxXlsFileBytes) throw WorkbookError(tooLargeToRead(path_));
            if (bytes.size() + n > bytes.v.capacity()) bytes.reserve(2 * (bytes.size() + n));
            bytes.v.insert(bytes.v.end(), buf, buf + n);
        }
        if (std::ferror(f)) throw WorkbookError("Workbook " + quoted(path_) + " cannot be read");
        return bytes;
    }

    void readGlobals() {
        Records recs(stream_.v);
        size_t pos = 0;
        Record r;
        if (!recs.next(pos, r) || !isBof(r.type) || r.len < 4)
            throw WorkbookError(quoted(path_) + " is not a workbook (no BIFF workbook stream)");
        if (r.type != kBof) {
            const char* version = r.type == 0x0009 ? "BIFF2 (Excel 2.x)"
                                  : r.type == 0x0209 ? "BIFF3 (Excel 3.0)"
                                                     : "BIFF4 (Excel 4.0)";
            throw WorkbookError("Workbook " + quoted(path_) + " is in the " + version +
                                " format, which is not read: save it in the Excel 97-2003 (.xls) or .xlsx format");
        }
        biff8_ = le16(r.d) != 0x0500;

        struct Bound {
            std::string name;
            uint32_t offset;
            bool worksheet;
        };
        std::vector<Bound> bound;
        std::vector<std::vector<unsigned char>> rawNames;  // BIFF5: bytes in the code page
        std::vector<std::pair<unsigned, std::vector<unsigned char>>> rawFormats;
        std::vector<std::pair<unsigned, std::string>> formats;
        std::vector<unsigned> xfFormat;
        std::optional<unsigned> activeTab;
        unsigned codePage = 1252;
        bool date1904 = false;
        bool eof = false;
        while (recs.next(pos, r)) {
            const unsigned char* d = r.d;
            if (r.type == kEof) {
                eof = true;
                break;
            }
            switch (r.type) {
            case 0x002F:  // FILEPASS
                throw WorkbookError("Workbook " + quoted(path_) + " is protected by a password");
            case 0x0042:  // CODEPAGE
                if (r.len >= 2) codePage = le16(d);
                break;
            case 0x003D:  // WINDOW1
                if (r.len >= 12 && !activeTab) activeTab = le16(d + 10);
                break;
            case 0x0022:  // DATEMODE
                if (r.len >= 2) date1904 = le16(d) == 1;
                break;
            case 0x00E0:  // XF
                if (r.len >= 4 && xfFormat.size() < kNoStyle) xfFormat.push_back(le16(d + 2));
                break;
            case 0x041E:  // FORMAT
                if (biff8_ && r.len >= 5) {
                    ContinuedReader in(recs, r, pos);
                    unsigned char id[2];
                    in.read(2, id, "a FORMAT record");
                    formats.emplace_back(le16(id), unicodeString(in, "a FORMAT record"));
                } else if (!biff8_ && r.len >= 3) {
                    if (3u + d[2] > r.len) throw Damage("a FORMAT record is cut off");
                    rawFormats.emplace_back(le16(d), std::vector<unsigned char>(d + 3, d + 3 + d[2]));
                }
                break;
            case 0x0085: {  // BOUNDSHEET
                if (r.len < 7 || (biff8_ && r.len < 8)) throw Damage("a BOUNDSHEET record is cut off");
                Bound b{{}, le32(d), d[5] == 0};
                const size_t cch = d[6];
                if (biff8_) {
                    const bool high = d[7] & 1;
                    if (8 + cch * (high ? 2 : 1) > r.len) throw Damage("a sheet name runs past its record");
                    appendChars(b.name, d + 8, cch, !high);
                    rawNames.emplace_back();
                } else {
                    if (7 + cch > r.len) throw Damage("a sheet name runs past its record");
                    rawNames.emplace_back(d + 7, d + 7 + cch);
                }
                bound.push_back(std::move(b));
                break;
            }
            case 0x00FC:  // SST
                if (biff8_) readSst(recs, r, pos);
                break;
            default:
                break;
            }
        }
        if (!eof) throw Damage("the workbook globals have no EOF record");

        // BIFF5 texts follow the code page, whose record may come late.
        if (!biff8_) {
            codePage_.emplace();
            if (!codePage_->set(codePage))
                throw WorkbookError("Workbook " + quoted(path_) + " uses code page " + std::to_string(codePage) +
                                    ", which this reader cannot convert");
            for (size_t i = 0; i < bound.size(); ++i)
                bound[i].name = codePage_->decode(rawNames[i].data(), rawNames[i].size());
            for (auto& [id, raw] : rawFormats) formats.emplace_back(id, codePage_->decode(raw.data(), raw.size()));
        }

        std::vector<std::string> names;
        std::set<uint32_t> offsets;
        size_t active = 0;
        for (size_t i = 0; i < bound.size(); ++i) {
            if (!bound[i].worksheet) continue;
            // Two sheets over one substream are damage (and would let a small
            // file make many large sheets).
            if (!offsets.insert(bound[i].offset).second)
                throw Damage("two sheets share the record substream at offset " + std::to_string(bound[i].offset));
            if (activeTab && *activeTab == i) active = names.size();
            names.push_back(bound[i].name);
            sheets_.push_back(Sheet{bound[i].name, bound[i].offset});
        }
        setSheets(std::move(names), active);

        std::map<unsigned, std::string> codeOf;
        for (auto& [id, text] : formats) codeOf[id] = std::move(text);  // the last record for an id wins
        setStyleFormats(codeOf, xfFormat, date1904);
    }

    // The shared string table: its count says how many strings follow; a
    // table that ends early at a string's boundary keeps the strings it has.
    // Its count sizes the list once, trusted no further than the stream
    // (a text takes 3 bytes at least) and the budget.
    void readSst(const Records& recs, const Record& r, size_t& pos) {
        if (r.len < 8) throw Damage("the shared string table's record is cut off");
        const uint32_t unique = le32(r.d + 4);
        ContinuedReader in(recs, r, pos);
        in.read(8, nullptr, "the shared string table");
        sst_.clear();
        sst_.expect(std::min<uint64_t>(unique, (stream_.size() - r.at) / 3));
        for (uint32_t i = 0; i < unique && !in.atEnd(); ++i)
            if (!sst_.add(unicodeString(in, "a text of the shared string table")))
                fail("its shared strings take more than the " + cellBudget()->limitText() +
                     " of memory this program gives one workbook");
        pos = in.end();
    }

    // A text of a sheet record at `p` of `r`: BIFF8 a unicode string with a
    // 16-bit count; BIFF5 a 16-bit byte count and bytes in the code page.
    std::string recordText(const Records& recs, const Record& r, size_t p, size_t after, const char* what) const {
        if (!biff8_) {
            if (p + 2 > r.len || p + 2 + le16(r.d + p) > r.len) throw Damage(std::string(what) + " is cut off");
            return codePage_->decode(r.d + p + 2, le16(r.d + p));
        }
        ContinuedReader in(recs, r, after);
        in.read(p, nullptr, what);
        return unicodeString(in, what);
    }

    static void checkCell(int row, int col) {
        if (col > kBiffCols)
            throw Damage("cell " + cellReference(row, col) + " lies beyond column " + std::to_string(kBiffCols));
    }

    std::unique_ptr<SheetData> readSheet(size_t offset) const {
        Records recs(stream_.v);
        auto data = std::make_unique<SheetData>(&sst_.texts(), cellBudget());
        size_t pos = offset;
        Record r;
        if (offset >= stream_.size() || !recs.next(pos, r) || !isBof(r.type))
            throw Damage("no BOF record at its offset " + std::to_string(offset));
        int pendingRow = 0, pendingCol = 0;  // a formula waiting for its STRING record; 0: none
        uint16_t pendingXf = 0;
        int depth = 1;
        bool dimensions = false;
        while (depth > 0) {
            if (!recs.next(pos, r)) throw Damage("the sheet has no EOF record");
            // Charts nest one level; a limit keeps sheets from walking one
            // another's records over and over.
            if (isBof(r.type) && ++depth > kMaxNesting)
                throw Damage("substreams nested more than " + std::to_string(kMaxNesting) + " deep at offset " +
                             std::to_string(r.at));
            if (r.type == kEof) --depth;
            if (depth != 1) continue;  // the sheet's end, or inside an embedded chart
            const unsigned char* d = r.d;
            // The STRING record follows the FORMULA, or the shared or array
            // formula record after it.
            if (r.type != 0x0207 && r.type != 0x04BC && r.type != 0x0221 && r.type != 0x0236) pendingRow = 0;
            const int row = r.len >= 4 ? le16(d) + 1 : 0;
            const int col = r.len >= 4 ? le16(d + 2) + 1 : 0;
            const uint16_t xf = r.len >= 6 ? le16(d + 4) : 0;
            auto need = [&](size_t n) {
                if (r.len < n) throw Damage("record " + hex(r.type) + " at offset " + std::to_string(r.at) + " is cut off");
                checkCell(row, col);
            };
            switch (r.type) {
            case 0x0200:  // DIMENSIONS: first row, last row + 1, first column, last column + 1
                if (dimensions) throw Damage("a second DIMENSIONS record at offset " + std::to_string(r.at));
                dimensions = true;
                if (biff8_ && r.len >= 12) {
                    const uint32_t rows = le32(d + 4) > le32(d) ? le32(d + 4) - le32(d) : 0;
                    const uint32_t cols = le16(d + 10) > le16(d + 8) ? le16(d + 10) - le16(d + 8) : 0;
                    data->expect(uint64_t{rows} * cols);
                } else if (!biff8_ && r.len >= 8) {
                    const uint32_t rows = le16(d + 2) > le16(d) ? le16(d + 2) - le16(d) : 0;
                    const uint32_t cols = le16(d + 6) > le16(d + 4) ? le16(d + 6) - le16(d + 4) : 0;
                    data->expect(uint64_t{rows} * cols);
                }
                break;
            case 0x0203:  // NUMBER
                need(14);
                data->setNumber(row, col, leDouble(d + 6), xf);
                break;
            case 0x027E:  // RK
                need(10);
                data->setNumber(row, col, rkValue(le32(d + 6)), xf);
                break;
            case 0x00BD: {  // MULRK: row, first column, (style, RK) pairs, last column
                need(6);
                const size_t n = (r.len - 6) / 6;
                checkCell(row, col + static_cast<int>(n) - 1);
                for (size_t i = 0; i < n; ++i)
                    data->setNumber(row, col + static_cast<int>(i), rkValue(le32(d + 4 + 6 * i + 2)), le16(d + 4 + 6 * i));
                break;
            }
            case 0x0204:  // LABEL
            case 0x00D6:  // RSTRING
                need(8);
                data->setText(row, col, recordText(recs, r, 6, pos, "a text cell"));
                data->setStyle(row, col, xf);
                break;
            case 0x00FD: {  // LABELSST
                need(10);
                const uint32_t index = le32(d + 6);
                if (index >= sst_.size())
                    throw Damage("cell " + cellReference(row, col) + " refers to shared text " + std::to_string(index) +
                                 " of " + std::to_string(sst_.size()));
                data->setSharedText(row, col, index);
                data->setStyle(row, col, xf);
                break;
            }
            case 0x0205:  // BOOLERR
                need(8);
                if (d[7] == 0) data->setBoolean(row, col, d[6] != 0);
                else data->setText(row, col, errorText(d[6]));
                data->setStyle(row, col, xf);
                break;
            case 0x0006: {  // FORMULA: the cached result
                need(14);
                const unsigned char* res = d + 6;
                if (res[6] == 0xFF && res[7] == 0xFF) {
                    switch (res[0]) {
                    case 0:  // a text, in the STRING record that follows
                        pendingRow = row;
                        pendingCol = col;
                        pendingXf = xf;
                        break;
                    case 1: data->setBoolean(row, col, res[2] != 0); break;
                    case 2: data->setText(row, col, errorText(res[2])); break;
                    default: break;  // an empty text: an empty cell
                    }
                } else {
                    data->setNumber(row, col, leDouble(res), xf);
                }
                data->setStyle(row, col, xf);
                break;
            }
            case 0x0207:  // STRING: the text result of the formula before it
                if (pendingRow) {
                    const int frow = pendingRow, fcol = pendingCol;
                    if (biff8_) {
                        ContinuedReader in(recs, r, pos);
                        data->setText(frow, fcol, unicodeString(in, "a formula's text result"));
                        pos = in.end();
                    } else {
                        data->setText(frow, fcol, recordText(recs, r, 0, pos, "a formula's text result"));
                    }
                    data->setStyle(frow, fcol, pendingXf);
                    pendingRow = 0;
                }
                break;
            default:
                break;
            }
        }
        data->finish();
        return data;
    }

    Bytes stream_{cellBudget()};
    bool biff8_ = true;
    std::optional<CodePage> codePage_;  // BIFF5 only
    TextTable sst_{cellBudget()};
    std::vector<Sheet> sheets_;
};

}  // namespace

std::unique_ptr<Workbook> openXls(const std::string& path) { return std::make_unique<XlsWorkbook>(path); }

}  // namespace quor::workbook_detail
