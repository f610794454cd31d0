#pragma once
// Internal to the workbook reader: the cell store both formats fill, and the
// format-specific openers. Not for use outside platform/workbook*.cpp.
#include "platform/workbook.h"
#include "platform/workbook_format.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quor::workbook_detail {

// One stored cell. Texts are kept once, in a pool, and cells refer to them,
// so a large sheet costs 16 bytes a cell (the style fits in the padding).
struct Cell {
    enum Kind : uint8_t { Empty, Number, Boolean, SharedText, OwnText };
    double number = 0.0;
    uint32_t text = 0;  // index into the shared or the sheet's own text pool
    Kind kind = Empty;
    uint16_t style = 0;  // the workbook's cell style (format) index
};
static_assert(sizeof(Cell) == 16);

// What the cells of one workbook may take, across all its sheets: what its
// loaded sheets hold is charged here and given back when a sheet goes.
struct CellBudget {
    uint64_t limit = kMaxWorkbookCellBytes;
    uint64_t used = 0;
    uint64_t peak = 0;  // the most `used` has been
    // Takes `bytes` from what is left; false (and nothing taken) when they
    // would take the workbook past its limit.
    bool take(uint64_t bytes) {
        if (bytes > limit || used > limit - bytes) return false;
        used += bytes;
        if (used > peak) peak = used;
        return true;
    }
    uint64_t left() const { return used < limit ? limit - used : 0; }
    // Gives back what an earlier take() took.
    void give(uint64_t bytes) { used -= bytes < used ? bytes : used; }
    // Of `used`, what the readers hold besides cells and formats while they
    // read or for the workbook's life: file bytes, inflated parts, shared
    // strings. Taken and given back by hold() and release().
    uint64_t held = 0;
    bool hold(uint64_t bytes) {
        if (!take(bytes)) return false;
        held += bytes;
        return true;
    }
    void release(uint64_t bytes) {
        give(bytes);
        held -= bytes < held ? bytes : held;
    }
    // The limit as errors give it: "512 MiB", or bytes when not whole MiB.
    std::string limitText() const;
};

// Thrown when a sheet's cells would take the workbook past its budget; the
// workbook turns it into an error naming file and sheet.
struct CellBudgetExceeded : std::exception {
    const char* what() const noexcept override { return "the workbook's cells outgrow their budget"; }
};

// A list kept in blocks of kBlockItems items, so that it grows without
// ever holding its items twice: the first block grows by doubling up to
// that size (a small sheet takes little), then whole blocks are added and
// nothing moves. Item i lies in block i / kBlockItems at i % kBlockItems.
// Every block, and the table of blocks beyond the first, is charged
// (charge(bytes), which may throw) before it is taken, at what it takes
// from the allocator, and given back (refund(bytes)) once freed; the owner
// gives back the rest when it goes.
template <class T>
class BlockList {
public:
    static constexpr unsigned kShift = 16;
    static constexpr size_t kBlockItems = size_t{1} << kShift;

    BlockList() = default;
    ~BlockList() { clear([](uint64_t) {}); }
    BlockList(const BlockList&) = delete;
    BlockList& operator=(const BlockList&) = delete;

    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    size_t blocks() const { return more_.empty() ? (first_ ? 1 : 0) : more_.size(); }
    T& operator[](size_t i) { return table_[i >> kShift][i & (kBlockItems - 1)]; }
    const T& operator[](size_t i) const { return table_[i >> kShift][i & (kBlockItems - 1)]; }
    T& back() { return (*this)[size_ - 1]; }
    const T& back() const { return (*this)[size_ - 1]; }

    // Appends an item; the room must be there (see grow()).
    template <class... A>
    T& emplace_back(A&&... a) {
        T* p = &(*this)[size_];
        ::new (static_cast<void*>(p)) T(std::forward<A>(a)...);
        ++size_;
        return *p;
    }

    // Room for at least one item more: the first block doubled (from
    // `first` items) up to a whole block, else a whole block more.
    template <class Charge, class Refund>
    void grow(size_t first, Charge charge, Refund refund) {
        if (capacity_ < kBlockItems) {
            setFirst(std::min(std::max(first, 2 * capacity_), kBlockItems), charge, refund);
            return;
        }
        if (more_.size() == more_.capacity()) {
            // The table of blocks doubles: it is small, 8 bytes a block.
            const size_t room = std::max<size_t>(4, 2 * more_.capacity());
            const uint64_t before = tableBytes(more_.capacity());
            charge(tableBytes(room));
            more_.reserve(room);
            refund(before);
            if (more_.empty()) more_.push_back(first_);
        }
        charge(blockBytes(kBlockItems));
        more_.push_back(take(kBlockItems, refund));
        table_ = more_.data();
        capacity_ += kBlockItems;
    }

    // Sets the room of the first block, while it is the only one, to `n`
    // items (at least those it holds, at most a block); its items move.
    template <class Charge, class Refund>
    void setFirst(size_t n, Charge charge, Refund refund) {
        if (!more_.empty()) return;
        n = std::min(std::max(n, size_), kBlockItems);
        if (n == capacity_) return;
        charge(blockBytes(n));
        T* block = take(n, refund);
        if (first_) {
            std::uninitialized_move(first_, first_ + size_, block);
            std::destroy(first_, first_ + size_);
            std::allocator<T>().deallocate(first_, capacity_);
            refund(blockBytes(capacity_));
        }
        first_ = block;
        capacity_ = n;
    }

    // Drops the items from `n` on, and the blocks they leave empty.
    template <class Refund>
    void truncate(size_t n, Refund refund) {
        if (n >= size_) return;
        for (size_t i = n; i < size_; ++i) std::destroy_at(&(*this)[i]);
        size_ = n;
        const size_t keep = (n + kBlockItems - 1) >> kShift;
        if (keep == 0) {
            clear(refund);
            return;
        }
        if (more_.empty()) return;
        while (more_.size() > keep) {
            std::allocator<T>().deallocate(more_.back(), kBlockItems);
            more_.pop_back();
            refund(blockBytes(kBlockItems));
            capacity_ -= kBlockItems;
        }
        if (keep == 1) {
            // Back to the first block alone, which may be trimmed then.
            refund(tableBytes(more_.capacity()));
            std::vector<T*>().swap(more_);
            table_ = &first_;
        }
    }

    // Drops every item and block.
    template <class Refund>
    void clear(Refund refund) {
        if (more_.empty()) {
            if (first_) {
                std::destroy(first_, first_ + size_);
                std::allocator<T>().deallocate(first_, capacity_);
                refund(blockBytes(capacity_));
            }
        } else {
            for (size_t b = 0; b < more_.size(); ++b) {
                const size_t items = std::min(kBlockItems, size_ - std::min(size_, b << kShift));
                std::destroy(more_[b], more_[b] + items);
                std::allocator<T>().deallocate(more_[b], kBlockItems);
                refund(blockBytes(kBlockItems));
            }
            refund(tableBytes(more_.capacity()));
            std::vector<T*>().swap(more_);
        }
        first_ = nullptr;
        table_ = &first_;
        size_ = capacity_ = 0;
    }

private:
    static uint64_t blockBytes(size_t items) { return allocationBytes(static_cast<uint64_t>(items) * sizeof(T)); }
    static uint64_t tableBytes(size_t blocks) { return allocationBytes(static_cast<uint64_t>(blocks) * sizeof(T*)); }
    // A block of `n` items, charged already: the charge is given back when
    // the allocator fails.
    template <class Refund>
    static T* take(size_t n, Refund refund) {
        try {
            return std::allocator<T>().allocate(n);
        } catch (...) {
            refund(blockBytes(n));
            throw;
        }
    }

    T* first_ = nullptr;         // the first block
    std::vector<T*> more_;       // every block, the first too, once there are more
    T* const* table_ = &first_;  // the blocks: &first_ or more_'s
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// The cells of one sheet. Only cells that hold a value are stored, with
// their column, in row and column order; a row is found by its number and a
// cell by its column, at once where rows and columns are dense, else by a
// binary search. So a sheet costs what its cells need, whatever their place.
// The lists are kept in blocks (BlockList), so that a sheet of millions of
// cells grows without a copy: what it is charged while it loads is what it
// holds, with at most a block of spare room. Cells in order (as files
// write them) take 18 bytes each; a row of each cell is kept only once
// cells come out of order.
class SheetData {
public:
    // `budget` (none: unlimited) is charged for every stored cell and text.
    explicit SheetData(const std::vector<std::string>* shared = nullptr, CellBudget* budget = nullptr)
        : shared_(shared), budget_(budget) {}
    ~SheetData();
    SheetData(const SheetData&) = delete;
    SheetData& operator=(const SheetData&) = delete;

    void setNumber(int row, int col, double v, uint16_t style = 0);
    // Sets the style of the cell just set, when it holds a value; empty
    // cells keep none.
    void setStyle(int row, int col, uint16_t style);
    void setBoolean(int row, int col, bool v);
    void setSharedText(int row, int col, uint32_t index);  // index checked by caller
    void setText(int row, int col, std::string text);
    // What the file states the sheet holds (for example its dimension): at
    // most `cells` cells. Only a hint, to size the first block of the lists
    // once instead of growing it; the file may lie, so it is trusted only
    // within the budget.
    void expect(uint64_t cells);
    // Puts the cells in order (the last one written at a place wins) and
    // computes the last used row and column. Reads come after it.
    void finish();

    int lastRow() const { return lastRow_; }
    int lastColumn() const { return lastCol_; }
    CellValue value(int row, int col) const;
    // Style index of the cell; 0 for an empty or unstyled cell.
    uint16_t style(int row, int col) const;
    // The cells stored, and the bytes charged for them and their texts:
    // what the lists hold with their spare room, and their memory blocks.
    size_t storedCells() const { return cells_.size(); }
    uint64_t chargedBytes() const { return charged_; }

private:
    Cell& slot(int row, int col);
    void charge(uint64_t bytes);
    void refund(uint64_t bytes);
    // Appends to one of the lists, growing it when it is full.
    template <class T>
    void append(BlockList<T>& list, T value);
    // Cells came out of order: from now on each cell's row is kept with it,
    // for the sort in finish(), instead of where each row begins.
    void keepRowOfEachCell();
    // Gives the first blocks' spare room back when it is worth a copy.
    void trimCells();
    const Cell* find(int row, int col) const;
    BlockList<Cell> cells_;          // in row and column order once finished
    BlockList<uint16_t> cols_;       // the column of each cell
    // The rows holding cells, in order, and where the cells of each begin:
    // the cells of rowNo_[i] are rowBegin_[i] .. rowBegin_[i+1]. While
    // cells come in order, a row is added as its first cell comes.
    BlockList<uint32_t> rowNo_;
    BlockList<uint32_t> rowBegin_;
    BlockList<uint32_t> rowOf_;      // the row of each cell, once they came out of order, until finished
    uint32_t lastR_ = 0;             // the place of the cell written last
    uint16_t lastC_ = 0;
    uint16_t maxC_ = 0;              // the last column of any cell
    uint32_t firstRow_ = 0;          // rowNo_[0], once finished
    bool ordered_ = true;            // cells came in row and column order
    bool finished_ = false;
    BlockList<std::string> own_;
    const std::vector<std::string>* shared_;
    CellBudget* budget_;
    uint64_t charged_ = 0;
    int lastRow_ = 0;
    int lastCol_ = 0;
};

// The texts a reader keeps for the whole workbook (its shared strings),
// charged to the workbook's budget at what they hold: the list's room,
// spare room included, and each text's own heap block.
class TextTable {
public:
    explicit TextTable(CellBudget* budget = nullptr) : budget_(budget) {}
    ~TextTable() {
        if (budget_) budget_->release(charged_);
    }
    TextTable(const TextTable&) = delete;
    TextTable& operator=(const TextTable&) = delete;

    // What the file states the table holds: room for `count` texts is taken
    // at once when the budget has it, else the hint is let go and the list
    // grows as texts come.
    void expect(uint64_t count) {
        if (count <= texts_.capacity() || count > texts_.max_size()) return;
        if (!charge(listBytes(count))) return;
        const uint64_t before = listBytes(texts_.capacity());
        texts_.reserve(static_cast<size_t>(count));
        release(before);
    }
    // Adds a copy of `text` (no spare room); false, and nothing added, when
    // it would take the workbook past its budget.
    bool add(std::string_view text) {
        const uint64_t own = stringBytes(text.size());
        if (texts_.size() == texts_.capacity()) {
            // Growing holds the old list and the new one at once.
            const size_t grown = texts_.capacity() < 16 ? 16 : texts_.capacity() * 2;
            const uint64_t before = listBytes(texts_.capacity());
            if (!charge(listBytes(grown) + own)) return false;
            texts_.reserve(grown);
            release(before);
        } else if (!charge(own)) {
            return false;
        }
        texts_.emplace_back(text);
        return true;
    }
    // Drops every text and gives their charge back.
    void clear() {
        std::vector<std::string>().swap(texts_);
        release(charged_);
    }
    const std::vector<std::string>& texts() const { return texts_; }
    size_t size() const { return texts_.size(); }
    uint64_t chargedBytes() const { return charged_; }

private:
    static uint64_t listBytes(uint64_t count) { return allocationBytes(count * sizeof(std::string)); }
    bool charge(uint64_t bytes) {
        if (budget_ && !budget_->hold(bytes)) return false;
        charged_ += bytes;
        return true;
    }
    void release(uint64_t bytes) {
        if (budget_) budget_->release(bytes);
        charged_ -= bytes;
    }
    std::vector<std::string> texts_;
    CellBudget* budget_;
    uint64_t charged_ = 0;
};

// Largest sheet the formats allow; references beyond it are damage.
constexpr int kMaxRows = 1048576;
constexpr int kMaxCols = 16384;
// A style number beyond those a cell can have (shows General).
constexpr uint16_t kNoStyle = 65535;

// Common sheet bookkeeping of both formats: names, selection, lazy loading.
class BasicWorkbook : public Workbook {
public:
    std::vector<std::string> sheetNames() const override { return names_; }
    void selectSheet(const std::string& name) override;
    void selectActiveSheet() override;
    std::string currentSheetName() const override;
    int lastRow() const override { return current().lastRow(); }
    int lastColumn() const override { return current().lastColumn(); }
    CellValue cellValue(int row, int col) const override { return current().value(row, col); }
    std::string cellFormatCode(int row, int col) const override;
    // The bytes the loaded sheets' cells are charged, and (for tests) a
    // budget other than kMaxWorkbookCellBytes.
    uint64_t cellBytes() const { return budget_.used - formatBytes_ - budget_.held; }
    // The bytes the number formats the styles use are charged.
    uint64_t formatBytes() const { return formatBytes_; }
    // The bytes the reader holds besides cells and formats (CellBudget::held).
    uint64_t heldBytes() const { return budget_.held; }
    void setCellBudget(uint64_t bytes) { budget_.limit = bytes; }

protected:
    explicit BasicWorkbook(std::string path) : Workbook(std::move(path)) {}
    // Called once per sheet, on first use after it is selected; the sheet
    // charges its cells to cellBudget().
    virtual std::unique_ptr<SheetData> loadSheet(size_t index) const = 0;
    CellBudget* cellBudget() const { return &budget_; }
    // Fills names_ and sizes the cache; `active` is clamped to the sheets.
    void setSheets(std::vector<std::string> names, size_t active);
    [[noreturn]] void fail(const std::string& what) const;
    // The name of sheet `index`, as the file gives it.
    const std::string& sheetName(size_t index) const { return names_[index]; }
    // The number format id of each style index (the cells' style numbers),
    // the codes of the file's own formats by id, and the date system. An id
    // without a code of its own is a built-in format, else General. Each
    // distinct code is parsed once, here, and kept once, however many
    // styles use it.
    void setStyleFormats(const std::map<unsigned, std::string>& custom, const std::vector<unsigned>& styleFormatIds,
                         bool date1904);
    std::string numberText(int row, int col, double value) const override;

private:
    // Charges `bytes` for reading a code of `characters` to the budget, or
    // fails naming the format id.
    void chargeFormat(unsigned id, size_t characters, uint64_t bytes);
    const SheetData& current() const;
    // "sheet <name>" for messages about the selected sheet, its name cut
    // as a cell's value is (quotedValue).
    std::string sheetLabel() const;
    // Fails naming file and sheet, which does not fit in memory; with a
    // message naming neither when not even that message fits.
    [[noreturn]] void sheetOutOfMemory() const;
    std::vector<std::string> names_;
    size_t active_ = 0;
    size_t selected_ = 0;
    mutable CellBudget budget_;  // before cache_: the sheets give their charge back
    uint64_t formatBytes_ = 0;   // of budget_.used, what the number formats keep
    mutable std::vector<std::unique_ptr<SheetData>> cache_;
    std::vector<uint32_t> styleFormat_;       // style index -> formats_ index
    std::vector<NumberFormatCode> formats_;   // formats_[0] is General
    bool date1904_ = false;
};

std::unique_ptr<Workbook> openXlsx(const std::string& path);
// What parsing the XML `text` whole into a document tree takes at most,
// the text itself aside; `tags` (when given) gets the number of '<' in it.
uint64_t xmlTreeBytes(std::string_view text, uint64_t* tags = nullptr);
// A sheet part larger than this is inflated this many bytes at a time as it
// is scanned, rather than whole. Not a constant only so that tests can put
// every kind of markup across the edge of a window.
inline size_t sheetPartWindowBytes = size_t{1} << 20;
std::unique_ptr<Workbook> openXls(const std::string& path);

// "name" with quotes, for messages.
std::string quoted(const std::string& s);
// A value from a file, with quotes, for messages (see platform/workbook.h).
using quor::kQuotedValueChars;
using quor::quotedValue;
// "Workbook <path> is larger than the 1024 MiB this program reads": an .xls
// file past kMaxXlsFileBytes.
std::string tooLargeToRead(const std::string& path);
// Appends one code point as UTF-8.
void appendUtf8(std::string& out, uint32_t cp);
// The serial of the text of an .xlsx cell of type "d": an ISO 8601 date, time
// or both, or a duration in days. False for any other text.
bool isoDateSerial(std::string_view text, bool date1904, double& out);

}  // namespace quor::workbook_detail
