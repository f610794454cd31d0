#pragma once
// Read-only access to spreadsheet workbooks (.xlsx, .xlsm and BIFF .xls).
// Rows and columns count from 1. The format is chosen by the file's first
// bytes, never by its extension.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace quor {

class WorkbookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A cell as the workbook stores it: empty, a number, a text or a Boolean.
// Formula cells appear as their cached result; error values (e.g. "#DIV/0!")
// as texts. A text cell holding "" is empty: it shows nothing and does not
// count for the last row. Dates are numbers (their serial day numbers).
struct CellValue {
    enum class Kind { Empty, Number, Text, Boolean };
    Kind kind = Kind::Empty;
    double number = 0.0;   // Number; Boolean as 1/0
    std::string text;      // Text (UTF-8)
    bool boolean = false;  // Boolean

    bool isEmpty() const { return kind == Kind::Empty; }
};

class Workbook {
public:
    // Opens the workbook at `path` (a "\" in the path is taken as "/") with
    // its active sheet selected. Throws WorkbookError naming the file when it
    // is missing, no workbook, damaged or password-protected. Sheets are read
    // on first use; a damaged sheet throws then, naming file and sheet.
    static std::unique_ptr<Workbook> open(const std::string& path);
    virtual ~Workbook() = default;

    const std::string& path() const { return path_; }
    // Sheet names in workbook order.
    virtual std::vector<std::string> sheetNames() const = 0;
    // Selects a sheet by name (exact first, then without regard to ASCII case).
    // Throws WorkbookError naming the file and the sheet when it is absent.
    virtual void selectSheet(const std::string& name) = 0;
    // Selects the sheet the workbook marks as active: the tab the workbook
    // window showed when saved (.xlsx: activeTab; .xls: the WINDOW1 record);
    // the first sheet when the file does not say.
    virtual void selectActiveSheet() = 0;
    virtual std::string currentSheetName() const = 0;

    // The last row of the current sheet that holds a non-empty cell; 0 when none.
    virtual int lastRow() const = 0;
    // The last column holding a non-empty cell in any row; 0 when none.
    virtual int lastColumn() const = 0;

    virtual CellValue cellValue(int row, int col) const = 0;
    // The cell as displayed: numbers in the 15-digit general form, Booleans
    // as "TRUE"/"FALSE", texts as they are, empty cells as "". Number formats
    // are not applied: a date or a "0.00" cell shows its value in the general
    // form (39944, 1.5).
    std::string cellText(int row, int col) const;
    // The cell as a number: numbers as they are, Booleans as 1/0, empty as 0,
    // a text that parses fully as a number gives that number; any other text
    // throws WorkbookError naming file, sheet and cell.
    double cellNumber(int row, int col) const;

protected:
    explicit Workbook(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

// "A1"-style reference of a cell, for messages.
std::string cellReference(int row, int col);

}  // namespace quor
