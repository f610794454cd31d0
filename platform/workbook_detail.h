#pragma once
// Internal to the workbook reader: the cell store both formats fill, and the
// format-specific openers. Not for use outside platform/workbook*.cpp.
#include "platform/workbook.h"
#include "platform/workbook_format.h"

#include <cstdint>
#include <memory>
#include <string>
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

// The cells of one sheet, rows stored densely up to their last used column.
class SheetData {
public:
    explicit SheetData(const std::vector<std::string>* shared = nullptr) : shared_(shared) {}

    void setNumber(int row, int col, double v, uint16_t style = 0);
    // Sets the style of a cell that holds a value; empty cells keep none.
    void setStyle(int row, int col, uint16_t style);
    void setBoolean(int row, int col, bool v);
    void setSharedText(int row, int col, uint32_t index);  // index checked by caller
    void setText(int row, int col, std::string text);
    // Drops trailing storage and computes the last used row and column.
    void finish();

    int lastRow() const { return lastRow_; }
    int lastColumn() const { return lastCol_; }
    CellValue value(int row, int col) const;
    // Style index of the cell; 0 for an empty or unstyled cell.
    uint16_t style(int row, int col) const;

private:
    Cell& slot(int row, int col);
    const Cell* find(int row, int col) const;
    std::vector<std::vector<Cell>> rows_;  // rows_[row-1][col-1]
    std::vector<std::string> own_;
    const std::vector<std::string>* shared_;
    int lastRow_ = 0;
    int lastCol_ = 0;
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

protected:
    explicit BasicWorkbook(std::string path) : Workbook(std::move(path)) {}
    // Called once per sheet, on first use after it is selected.
    virtual std::unique_ptr<SheetData> loadSheet(size_t index) const = 0;
    // Fills names_ and sizes the cache; `active` is clamped to the sheets.
    void setSheets(std::vector<std::string> names, size_t active);
    [[noreturn]] void fail(const std::string& what) const;
    // The format code of each style index (the cells' style numbers), and the
    // date system. Each distinct code is parsed once, here.
    void setStyleFormats(const std::vector<std::string>& codes, bool date1904);
    std::string numberText(int row, int col, double value) const override;

private:
    const SheetData& current() const;
    std::vector<std::string> names_;
    size_t active_ = 0;
    size_t selected_ = 0;
    mutable std::vector<std::unique_ptr<SheetData>> cache_;
    std::vector<uint32_t> styleFormat_;       // style index -> formats_ index
    std::vector<NumberFormatCode> formats_;   // formats_[0] is General
    bool date1904_ = false;
};

std::unique_ptr<Workbook> openXlsx(const std::string& path);
std::unique_ptr<Workbook> openXls(const std::string& path);

// "name" with quotes, for messages.
std::string quoted(const std::string& s);
// Appends one code point as UTF-8.
void appendUtf8(std::string& out, uint32_t cp);

}  // namespace quor::workbook_detail
