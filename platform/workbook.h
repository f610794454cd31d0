#pragma once
// Read-only access to spreadsheet workbooks (.xlsx, .xlsm and BIFF .xls).
// Rows and columns count from 1. The format is chosen by the file's first
// bytes, never by its extension.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quor {

class WorkbookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Limits on what one part of an .xlsx package may inflate to. A package is
// small on disk but its parts are read whole, so a damaged or hostile
// package declaring (or inflating to) gigabytes is refused with an error
// naming file and part instead of exhausting memory. 1 GiB is far above
// the tens of megabytes of XML of a 50,000-row sheet.
constexpr uint64_t kMaxWorkbookPartBytes = uint64_t{1} << 30;
// Beyond kWorkbookRatioCheckBytes, a part that inflates to more than
// kMaxWorkbookPartRatio times its packed size is refused too: real sheets
// pack about 5 to 50 times, while a "zip bomb" reaches 1000 times.
constexpr uint64_t kWorkbookRatioCheckBytes = uint64_t{64} << 20;
constexpr uint64_t kMaxWorkbookPartRatio = 200;
// An .xls file is read whole, so it has the same cap as an .xlsx part.
constexpr uint64_t kMaxXlsFileBytes = kMaxWorkbookPartBytes;
// What the cells of one workbook may take in memory, all its sheets
// together (18 bytes a cell written in order, texts of their own besides),
// with what the reader holds of the file meanwhile. A small file can name
// millions of cells (a sheet's XML packs a thousand times, sheets can
// share one part, an .xls cell takes 6 bytes), so beyond this the sheet
// being read ends in an error naming file and sheet, before the machine
// runs out of memory. 512 MiB holds a whole .xls sheet of numbers (65,536
// rows of 256: 300 MB of cells besides its 100 MB workbook stream) or 12
// sheets of 50,000 rows of 40 cells; the programs' workbooks hold
// thousands of cells.
constexpr uint64_t kMaxWorkbookCellBytes = uint64_t{512} << 20;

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
    // The cell as displayed: a number formatted with the cell's number
    // format as a US-English spreadsheet shows it ("0.00" shows 1.5 as
    // "1.50", a date 39944 as "5/11/2009"; "General" gives the 15-digit
    // general form; see platform/workbook_format.h for the codes read and
    // the fallbacks to the general form), Booleans as "TRUE"/"FALSE", texts
    // as they are (a format's text section is not applied), empty cells as "".
    std::string cellText(int row, int col) const;
    // The number format code of a cell that holds a value, as the workbook
    // gives it (built-in formats by their US-English codes, e.g. "m/d/yyyy");
    // "General" for a cell without one and for an empty cell.
    virtual std::string cellFormatCode(int row, int col) const;
    // The cell as a number: numbers as they are, Booleans as 1/0, empty as 0,
    // a text that parses fully as a number gives that number; any other text
    // throws WorkbookError naming file, sheet and cell.
    double cellNumber(int row, int col) const;

protected:
    explicit Workbook(std::string path) : path_(std::move(path)) {}
    // The text of the number `value` held by the cell; the general form
    // unless a reader knows the cell's format.
    virtual std::string numberText(int row, int col, double value) const;
    std::string path_;
};

// "A1"-style reference of a cell, for messages.
std::string cellReference(int row, int col);

// Keeps the memory the process frees for its next use rather than giving it
// back to the system at once. A program reads workbook after workbook, each
// taking and freeing lists and part buffers of a few hundred kilobytes;
// given back, they are taken again page by page, and the page faults cost
// more than the reading. Called once at the start of each program (and of
// the reading benchmark, which measures the programs' reading).
void keepFreedMemoryForReuse();

// A value from a workbook (a cell's text) for messages: at most its first
// kQuotedValueChars bytes (whole UTF-8 characters), then "...", so that a
// huge cell cannot make a huge message. quotedValue gives it in quotes.
constexpr size_t kQuotedValueChars = 80;
std::string valuePrefix(std::string_view s);
std::string quotedValue(std::string_view s);

}  // namespace quor
