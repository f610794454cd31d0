// Workbook reader: format detection, the shared cell store and the
// conversions every caller uses (displayed text, number).
#include "platform/workbook.h"

#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/workbook_detail.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <map>
#include <new>
#include <stdexcept>
#include <sys/stat.h>

namespace quor {

using namespace workbook_detail;

namespace workbook_detail {

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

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

std::string CellBudget::limitText() const {
    return limit % (uint64_t{1} << 20) == 0 ? std::to_string(limit >> 20) + " MiB" : std::to_string(limit) + " bytes";
}

std::string tooLargeToRead(const std::string& path) {
    return "Workbook " + quoted(path) + " is larger than the " + std::to_string(kMaxXlsFileBytes >> 20) +
           " MiB this program reads";
}

SheetData::~SheetData() {
    if (budget_) budget_->give(charged_);
}

void SheetData::charge(uint64_t bytes) {
    if (budget_ && !budget_->take(bytes)) throw CellBudgetExceeded();
    charged_ += bytes;
}

void SheetData::refund(uint64_t bytes) {
    if (bytes > charged_) bytes = charged_;
    if (budget_) budget_->give(bytes);
    charged_ -= bytes;
}

namespace {

template <typename T>
constexpr uint64_t listBytes(uint64_t capacity) {
    return allocationBytes(capacity * sizeof(T));
}

}  // namespace

// What a stored cell takes in the lists while its sheet loads: the cell,
// its column and its row.
constexpr uint64_t kCellBytes = sizeof(Cell) + sizeof(uint16_t) + sizeof(uint32_t);
// finish() sorts cells by a key holding row, column and the cell's index.
constexpr size_t kMaxSheetCells = size_t{1} << 28;
// The lists start with room for a few cells, not one.
constexpr size_t kFirstCells = 16;

// Sets the room of one list to `capacity` elements (at least its size),
// charging the new block before it is taken and while the old one still
// lives, and giving the old one back once the elements moved.
template <typename List, typename Charge, typename Refund>
void setCapacity(List& list, size_t capacity, Charge charge, Refund refund) {
    using T = typename List::value_type;
    if (capacity < list.size()) capacity = list.size();
    if (capacity == list.capacity()) return;
    const uint64_t before = listBytes<T>(list.capacity());
    charge(listBytes<T>(capacity));
    if (capacity > list.capacity()) {
        list.reserve(capacity);
    } else {
        List smaller;
        smaller.reserve(capacity);
        smaller.insert(smaller.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
        list.swap(smaller);
    }
    refund(before);
}

void SheetData::growCells() {
    auto take = [this](uint64_t b) { charge(b); };
    auto back = [this](uint64_t b) { refund(b); };
    // One list at a time: while the first block doubles, only one old block
    // lives besides the new; past it, nothing is copied.
    cells_.grow(kFirstCells, take, back);
    cols_.grow(kFirstCells, take, back);
    rowOf_.grow(kFirstCells, take, back);
}

void SheetData::trimCells() {
    auto take = [this](uint64_t b) { charge(b); };
    auto back = [this](uint64_t b) { refund(b); };
    // A first block that is the only one, with spare room of a quarter or
    // more (grown by doubling, or sized for a stated size larger than the
    // cells), is copied into one of the size it holds, when the budget has
    // room for the copy; else the room stays. Later blocks are whole but
    // the last, whose spare room is at most a block.
    auto trim = [&](auto& list) {
        if (list.blocks() != 1 || list.capacity() - list.size() < list.capacity() / 4) return;
        try {
            list.setFirst(list.size(), take, back);
        } catch (const CellBudgetExceeded&) {
        }
    };
    trim(cells_);
    trim(cols_);
    trim(own_);
}

Cell& SheetData::slot(int row, int col) {
    // A damaged sheet can name any row or column; nothing is stored outside
    // the sheet's grid (the loader turns this into an error naming the sheet).
    if (row < 1 || row > kMaxRows || col < 1 || col > kMaxCols)
        throw std::out_of_range("a cell at row " + std::to_string(row) + ", column " + std::to_string(col) +
                                " lies outside the sheet");
    const uint32_t r = static_cast<uint32_t>(row);
    const uint16_t c = static_cast<uint16_t>(col);
    if (!cells_.empty()) {
        // The same cell again (a formula's text result after the formula).
        if (lastR_ == r && lastC_ == c) return cells_.back();
        if (r < lastR_ || (r == lastR_ && c < lastC_)) ordered_ = false;
    }
    if (cells_.size() == cells_.capacity()) {
        if (cells_.size() >= kMaxSheetCells) throw CellBudgetExceeded();
        growCells();
    }
    lastR_ = r;
    lastC_ = c;
    cols_.emplace_back(c);
    rowOf_.emplace_back(r);
    return cells_.emplace_back();
}

void SheetData::expect(uint64_t cells) {
    if (!cells_.empty()) return;
    // Only the first block is sized by it (later blocks cost no copy when
    // they come), trusted up to half of what the budget has left: the
    // sheet's texts and the sort of cells that came out of order need room
    // too. Room not used is given back when the sheet is finished.
    uint64_t n = std::min<uint64_t>(cells, BlockList<Cell>::kBlockItems);
    if (budget_) n = std::min(n, budget_->left() / 2 / kCellBytes);
    if (n <= cells_.capacity()) return;
    auto take = [this](uint64_t b) { charge(b); };
    auto back = [this](uint64_t b) { refund(b); };
    cells_.setFirst(static_cast<size_t>(n), take, back);
    cols_.setFirst(static_cast<size_t>(n), take, back);
    rowOf_.setFirst(static_cast<size_t>(n), take, back);
}

void SheetData::setNumber(int row, int col, double v, uint16_t style) {
    Cell& c = slot(row, col);
    c.kind = Cell::Number;
    c.number = v;
    c.style = style;
}

void SheetData::setStyle(int row, int col, uint16_t style) {
    // Every stored cell holds a value; a text that came empty stored none.
    if (cells_.empty() || lastR_ != static_cast<uint32_t>(row) || lastC_ != static_cast<uint32_t>(col)) return;
    cells_.back().style = style;
}

const Cell* SheetData::find(int row, int col) const {
    if (row < 1 || col < 1 || rowNo_.empty()) return nullptr;
    const uint32_t r = static_cast<uint32_t>(row);
    const uint32_t c = static_cast<uint32_t>(col);
    // Where rows (or a row's columns) follow one another without a gap, a
    // row's place (or a cell's) is its distance from the first.
    if (r < rowNo_.front()) return nullptr;
    size_t i = r - rowNo_.front();
    if (i >= rowNo_.size() || rowNo_[i] != r) {
        auto it = std::lower_bound(rowNo_.begin(), rowNo_.end(), r);
        if (it == rowNo_.end() || *it != r) return nullptr;
        i = static_cast<size_t>(it - rowNo_.begin());
    }
    const size_t begin = rowBegin_[i], end = rowBegin_[i + 1];
    const uint32_t first = cols_[begin];
    if (c < first) return nullptr;
    size_t k = begin + (c - first);
    if (k >= end || cols_[k] != c) {
        size_t lo = begin, hi = end;
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (cols_[mid] < c) lo = mid + 1;
            else hi = mid;
        }
        if (lo == end || cols_[lo] != c) return nullptr;
        k = lo;
    }
    return &cells_[k];
}

uint16_t SheetData::style(int row, int col) const {
    const Cell* c = find(row, col);
    return c ? c->style : 0;
}

void SheetData::setBoolean(int row, int col, bool v) {
    Cell& c = slot(row, col);
    c.kind = Cell::Boolean;
    c.number = v ? 1.0 : 0.0;
}

void SheetData::setSharedText(int row, int col, uint32_t index) {
    // A cell showing nothing counts as empty, whatever produced it.
    if (shared_ && (*shared_)[index].empty()) return;
    Cell& c = slot(row, col);
    c.kind = Cell::SharedText;
    c.text = index;
}

void SheetData::setText(int row, int col, std::string text) {
    if (text.empty()) return;
    charge(stringBytes(text.capacity()));
    Cell& c = slot(row, col);
    if (own_.size() == own_.capacity())
        own_.grow(kFirstCells, [this](uint64_t b) { charge(b); }, [this](uint64_t b) { refund(b); });
    c.kind = Cell::OwnText;
    c.text = static_cast<uint32_t>(own_.size());
    own_.emplace_back(std::move(text));
}

void SheetData::finish() {
    if (rowOf_.size() != cells_.size()) return;  // finished already: the rows are in the index
    auto take = [this](uint64_t b) { charge(b); };
    auto back = [this](uint64_t b) { refund(b); };
    if (!ordered_) {
        // Sort by row, column and arrival; of the cells at one place the
        // last one written is kept. The cells move in place, following the
        // sorted order, so the sort takes one key a cell besides the lists.
        const size_t n = cells_.size();
        constexpr uint64_t kIndex = (uint64_t{1} << 28) - 1;
        std::vector<uint64_t> keys;
        setCapacity(keys, n, take, back);
        for (size_t i = 0; i < n; ++i) keys.push_back((uint64_t{rowOf_[i]} << 43) | (uint64_t{cols_[i]} << 28) | i);
        std::sort(keys.begin(), keys.end());
        for (size_t k = 0; k < n; ++k) {
            rowOf_[k] = static_cast<uint32_t>(keys[k] >> 43);
            cols_[k] = static_cast<uint16_t>((keys[k] >> 28) & 0x7FFF);
            keys[k] &= kIndex;
        }
        // Place k takes the cell that was at keys[k]: each cycle of the
        // permutation is followed once, its places marked as they are set.
        constexpr uint64_t kDone = uint64_t{1} << 63;
        for (size_t start = 0; start < n; ++start) {
            if (keys[start] & kDone) continue;
            const Cell first = cells_[start];
            size_t k = start;
            for (;;) {
                const size_t from = static_cast<size_t>(keys[k] & kIndex);
                keys[k] |= kDone;
                if (from == start) {
                    cells_[k] = first;
                    break;
                }
                cells_[k] = cells_[from];
                k = from;
            }
        }
        setCapacity(keys, 0, take, back);
        size_t kept = 0;
        for (size_t k = 0; k < n; ++k) {
            if (k + 1 < n && rowOf_[k + 1] == rowOf_[k] && cols_[k + 1] == cols_[k]) continue;
            cells_[kept] = cells_[k];
            cols_[kept] = cols_[k];
            rowOf_[kept] = rowOf_[k];
            ++kept;
        }
        cells_.truncate(kept, back);
        cols_.truncate(kept, back);
        rowOf_.truncate(kept, back);
        ordered_ = true;
    }
    const size_t n = cells_.size();
    size_t rows = 0;
    for (size_t i = 0; i < n; ++i)
        if (i == 0 || rowOf_[i] != rowOf_[i - 1]) ++rows;
    rowNo_.clear();
    rowBegin_.clear();
    setCapacity(rowNo_, rows, take, back);
    setCapacity(rowBegin_, rows + 1, take, back);
    uint16_t lastCol = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i == 0 || rowOf_[i] != rowOf_[i - 1]) {
            rowNo_.push_back(rowOf_[i]);
            rowBegin_.push_back(static_cast<uint32_t>(i));
        }
        lastCol = std::max(lastCol, cols_[i]);
    }
    rowBegin_.push_back(static_cast<uint32_t>(n));
    lastCol_ = lastCol;
    lastRow_ = rowNo_.empty() ? 0 : static_cast<int>(rowNo_.back());
    rowOf_.clear(back);
    trimCells();
}

CellValue SheetData::value(int row, int col) const {
    CellValue v;
    const Cell* found = find(row, col);
    if (!found) return v;
    const Cell& c = *found;
    switch (c.kind) {
    case Cell::Empty:
        break;
    case Cell::Number:
        v.kind = CellValue::Kind::Number;
        v.number = c.number;
        break;
    case Cell::Boolean:
        v.kind = CellValue::Kind::Boolean;
        v.boolean = c.number != 0.0;
        v.number = c.number;
        break;
    case Cell::SharedText:
        v.kind = CellValue::Kind::Text;
        v.text = (*shared_)[c.text];
        break;
    case Cell::OwnText:
        v.kind = CellValue::Kind::Text;
        v.text = own_[c.text];
        break;
    }
    return v;
}

void BasicWorkbook::setSheets(std::vector<std::string> names, size_t active) {
    names_ = std::move(names);
    active_ = active < names_.size() ? active : 0;
    selected_ = active_;
    cache_.clear();
    cache_.resize(names_.size());
}

// Besides its parsed form, a distinct code takes its place in formats_
// (with the spare room of a doubling list) and in the two maps that find
// it while the styles are read.
constexpr uint64_t kFormatPlaceBytes = 3 * sizeof(NumberFormatCode) + 2 * 128;

void BasicWorkbook::setStyleFormats(const std::map<unsigned, std::string>& custom,
                                    const std::vector<unsigned>& styleFormatIds, bool date1904) {
    date1904_ = date1904;
    formats_.clear();
    budget_.give(formatBytes_);
    formatBytes_ = 0;
    formats_.emplace_back("General");
    styleFormat_.assign(styleFormatIds.size(), 0);
    // Styles share their format ids, and ids may share a code: a long code
    // used by thousands of styles is looked at once, not once a style.
    std::map<unsigned, uint32_t> formatOfId;
    std::map<std::string, uint32_t> seen;
    uint64_t seenBytes = 0;  // the codes as keys of `seen`, charged while it lives
    for (size_t i = 0; i < styleFormatIds.size(); ++i) {
        const unsigned id = styleFormatIds[i];
        auto [known, first] = formatOfId.try_emplace(id, 0);
        if (first) {
            auto it = custom.find(id);
            std::string code = it != custom.end() ? it->second : std::string();
            if (code.empty()) code = builtinFormatCode(static_cast<int>(id));
            if (!code.empty() && code != "General") {
                auto same = seen.find(code);
                if (same == seen.end()) {
                    // The most reading the code can take, charged before it
                    // is read; once read, what it keeps.
                    const uint64_t key = allocationBytes(code.size() + 1);
                    const uint64_t most = NumberFormatCode::bytesAtMost(code.size()) + key + kFormatPlaceBytes;
                    chargeFormat(id, code.size(), most);
                    same = seen.emplace(code, static_cast<uint32_t>(formats_.size())).first;
                    formats_.emplace_back(std::move(code));
                    const uint64_t kept = formats_.back().heapBytes() + kFormatPlaceBytes;
                    if (kept < most - key) {
                        budget_.give(most - key - kept);
                        formatBytes_ -= most - key - kept;
                    }
                    seenBytes += key;
                }
                known->second = same->second;
            }
        }
        styleFormat_[i] = known->second;
    }
    budget_.give(seenBytes);
    formatBytes_ -= seenBytes;
}

void BasicWorkbook::chargeFormat(unsigned id, size_t characters, uint64_t bytes) {
    if (!budget_.take(bytes))
        fail("number format " + std::to_string(id) + " (a code of " + std::to_string(characters) +
             " characters) would take more than the " + budget_.limitText() +
             " of memory this program gives one workbook");
    formatBytes_ += bytes;
}

std::string BasicWorkbook::cellFormatCode(int row, int col) const {
    const uint16_t style = current().style(row, col);
    if (style >= styleFormat_.size()) return "General";
    return formats_[styleFormat_[style]].code();
}

std::string BasicWorkbook::numberText(int row, int col, double value) const {
    const uint16_t style = current().style(row, col);
    if (style >= styleFormat_.size()) return formatGeneral(value);
    const NumberFormatCode& f = formats_[styleFormat_[style]];
    return f.isGeneral() ? formatGeneral(value) : f.format(value, date1904_);
}

void BasicWorkbook::fail(const std::string& what) const {
    throw WorkbookError("Workbook " + quoted(path_) + ": " + what);
}

void BasicWorkbook::selectSheet(const std::string& name) {
    for (size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == name) {
            selected_ = i;
            return;
        }
    }
    for (size_t i = 0; i < names_.size(); ++i) {
        if (sameTextAscii(names_[i], name)) {
            selected_ = i;
            return;
        }
    }
    throw WorkbookError("Sheet " + quoted(name) + " not found in workbook " + quoted(path_));
}

void BasicWorkbook::selectActiveSheet() { selected_ = active_; }

std::string BasicWorkbook::currentSheetName() const {
    return selected_ < names_.size() ? names_[selected_] : std::string();
}

const SheetData& BasicWorkbook::current() const {
    static const SheetData kEmpty;
    if (selected_ >= names_.size()) return kEmpty;
    auto& slot = cache_[selected_];
    if (!slot) {
        const std::string sheet = "sheet " + quoted(names_[selected_]);
        try {
            slot = loadSheet(selected_);
        } catch (const std::out_of_range& e) {
            fail(sheet + ": " + e.what());
        } catch (const CellBudgetExceeded&) {
            fail(sheet + ": the cells of the workbook's sheets take more than the " + budget_.limitText() +
                 " of memory this program gives one workbook");
        } catch (const std::bad_alloc&) {
            fail(sheet + " does not fit in memory");
        } catch (const std::length_error&) {
            fail(sheet + " does not fit in memory");
        }
    }
    return *slot;
}

}  // namespace workbook_detail

namespace {

// A password-protected .xlsx is not a zip package: it is a compound file
// (the container of .xls files) holding the encrypted package in a stream
// "EncryptedPackage" beside its key data, "EncryptionInfo". Directory
// entries are 128 bytes at 128-byte boundaries of the file (sectors are 512
// or 4096 bytes, after a header sector of the same size), so the entries are
// found without following the container's sector chains. An encrypted .xls
// keeps its "Workbook" stream and is recognised by the .xls reader.
bool isEncryptedPackage(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    auto isStream = [](const unsigned char* e, const char* name) {
        const size_t n = std::strlen(name);
        if (e[66] != 2 || (e[64] | (e[65] << 8)) != static_cast<int>(2 * (n + 1))) return false;
        for (size_t i = 0; i <= n; ++i)
            if (e[2 * i] != static_cast<unsigned char>(name[i]) || e[2 * i + 1] != 0) return false;
        return true;
    };
    bool info = false, package = false;
    unsigned char block[128];
    for (long at = 0; !(info && package) && std::fread(block, 1, sizeof block, f) == sizeof block; at += 128) {
        if (at < 512) continue;  // the header
        info = info || isStream(block, "EncryptionInfo");
        package = package || isStream(block, "EncryptedPackage");
    }
    std::fclose(f);
    return info && package;
}

}  // namespace

std::unique_ptr<Workbook> Workbook::open(const std::string& rawPath) {
    const std::string path = nativePath(rawPath);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        throw WorkbookError("Workbook " + quoted(path) + " not found");
    }
    if (!S_ISREG(st.st_mode)) {
        throw WorkbookError(quoted(path) + " is not a workbook");
    }
    unsigned char head[8] = {};
    size_t got = 0;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
    } else {
        throw WorkbookError("Workbook " + quoted(path) + " cannot be read: " + std::strerror(errno));
    }
    static const unsigned char kZip[4] = {'P', 'K', 3, 4};
    static const unsigned char kOle[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    const bool zip = got >= 4 && std::memcmp(head, kZip, 4) == 0;
    const bool ole = got == 8 && std::memcmp(head, kOle, 8) == 0;
    // A bare BIFF record stream, not in a compound file: Excel 2.x to 4.0
    // files (refused naming their version) and some other programs' files.
    const bool bare = got >= 4 && head[0] == 0x09 &&
                      (head[1] == 0x00 || head[1] == 0x02 || head[1] == 0x04 || head[1] == 0x08) && head[3] == 0 &&
                      head[2] >= 4 && head[2] <= 20;
    // An .xls file is read whole (a compound file is also scanned whole for
    // encryption): one past the cap is refused before it is read.
    if ((ole || bare) && static_cast<uint64_t>(st.st_size) > kMaxXlsFileBytes) throw WorkbookError(tooLargeToRead(path));
    // What the reader cannot hold is an error naming the file, like damage.
    try {
        if (zip) return openXlsx(path);
        if (ole && isEncryptedPackage(path))
            throw WorkbookError("Workbook " + quoted(path) + " is protected by a password");
        if (ole || bare) return openXls(path);
    } catch (const std::bad_alloc&) {
        throw WorkbookError("Workbook " + quoted(path) + " does not fit in memory");
    } catch (const std::length_error&) {
        throw WorkbookError("Workbook " + quoted(path) + " does not fit in memory");
    }
    throw WorkbookError(quoted(path) + " is not a workbook");
}

std::string Workbook::cellText(int row, int col) const {
    CellValue v = cellValue(row, col);
    switch (v.kind) {
    case CellValue::Kind::Empty:
        return {};
    case CellValue::Kind::Number:
        return numberText(row, col, v.number);
    case CellValue::Kind::Text:
        return v.text;
    case CellValue::Kind::Boolean:
        return v.boolean ? "TRUE" : "FALSE";
    }
    return {};
}

std::string Workbook::cellFormatCode(int, int) const { return "General"; }

std::string Workbook::numberText(int, int, double value) const { return formatGeneral(value); }

double Workbook::cellNumber(int row, int col) const {
    CellValue v = cellValue(row, col);
    switch (v.kind) {
    case CellValue::Kind::Empty:
        return 0.0;
    case CellValue::Kind::Number:
    case CellValue::Kind::Boolean:
        return v.number;
    case CellValue::Kind::Text:
        if (auto d = parseDouble(v.text)) return *d;
        break;
    }
    throw WorkbookError("Cell " + cellReference(row, col) + " of sheet " + quoted(currentSheetName()) +
                        " in workbook " + quoted(path_) + " holds " + quotedValue(v.text) +
                        ", which is not a number");
}

std::string cellReference(int row, int col) {
    std::string letters;
    for (int c = col; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    if (letters.empty()) letters = "?";
    return letters + std::to_string(row);
}

std::string valuePrefix(std::string_view s) {
    if (s.size() <= kQuotedValueChars) return std::string(s);
    // Cut at a character's start, never inside a UTF-8 sequence.
    size_t n = kQuotedValueChars;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return std::string(s.substr(0, n)) + "...";
}

std::string quotedValue(std::string_view s) { return "\"" + valuePrefix(s) + "\""; }

void keepFreedMemoryForReuse() {
    // Blocks up to 32 MiB come from the heap, and up to 64 MiB of free room
    // at its top stays with the process. Without these, the allocator's own
    // thresholds give back every block of 128 KiB or more.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace quor
