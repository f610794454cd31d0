// .xlsx packages with odd but valid markup, and damaged ones: the packages
// of tests/fixtures/workbook/xlsx_cases (built by make_xlsx_cases.py) and
// the damaged files of tests/fixtures/workbook/repro.
#include "platform/workbook.h"
#include "platform/workbook_detail.h"

#include "bench/thread_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using quor::CellValue;
using quor::Workbook;
using quor::WorkbookError;
using Kind = CellValue::Kind;

std::string caseFile(const std::string& name) {
    return std::string(QUOR_FIXTURES_DIR) + "/workbook/xlsx_cases/" + name;
}
std::string reproFile(const std::string& name) { return std::string(QUOR_FIXTURES_DIR) + "/workbook/repro/" + name; }

// Opens the workbook and reads every sheet; the error messages, one a line,
// or "" when all of it reads.
std::string readEverySheet(const std::string& path) {
    std::string messages;
    try {
        auto wb = Workbook::open(path);
        for (const auto& name : wb->sheetNames()) {
            try {
                wb->selectSheet(name);
                (void)wb->lastRow();
            } catch (const WorkbookError& e) {
                messages += std::string(e.what()) + "\n";
            }
        }
    } catch (const WorkbookError& e) {
        messages += std::string(e.what()) + "\n";
    }
    return messages;
}

// The cell store of both formats refuses a cell outside the sheet's grid
// (row 0 or column 0 was a write before a row's storage), whatever reader
// asks for it.
TEST(WorkbookCellStore, RefusesCellsOutsideTheSheet) {
    using quor::workbook_detail::kMaxCols;
    using quor::workbook_detail::kMaxRows;
    const std::vector<std::string> shared = {"text"};
    quor::workbook_detail::SheetData sheet(&shared);
    const std::pair<int, int> outside[] = {{1, 0}, {0, 1}, {-1, 1}, {kMaxRows + 1, 1}, {1, kMaxCols + 1}};
    for (const auto& [row, col] : outside) {
        SCOPED_TRACE(std::to_string(row) + "," + std::to_string(col));
        EXPECT_THROW(sheet.setNumber(row, col, 1.0), std::out_of_range);
        EXPECT_THROW(sheet.setBoolean(row, col, true), std::out_of_range);
        EXPECT_THROW(sheet.setText(row, col, "x"), std::out_of_range);
        EXPECT_THROW(sheet.setSharedText(row, col, 0), std::out_of_range);
    }
    // The corners of the grid are inside.
    sheet.setNumber(kMaxRows, kMaxCols, 2.0);
    sheet.setNumber(1, 1, 1.0);
    sheet.finish();
    EXPECT_EQ(sheet.lastRow(), kMaxRows);
    EXPECT_EQ(sheet.lastColumn(), kMaxCols);
}

struct DamageCase {
    std::string path;
    std::vector<std::string> pieces;  // each must be in the message
};

// Each ends in an error naming the file (and the part or cell at fault),
// within seconds of processor time: nothing of the size a part claims is
// allocated or read. (Processor time, not time on the clock: a busy machine
// may hold the test up for any time.)
TEST(WorkbookXlsxDamage, EndsInAnErrorNamingTheFile) {
    const std::string sheet1 = "\"xl/worksheets/sheet1.xml\"";
    const std::vector<DamageCase> cases = {
        {reproFile("xlsx-row-inside-open-cell.xlsx"), {"\"Steps\"", "cell B1", "not closed before the next row"}},
        {reproFile("xlsx-part-declares-2.7GB.xlsx"), {"\"xl/worksheets/sheet3.xml\"", "larger than the 1024 MiB"}},
        {caseFile("row_inside_cell.xlsx"), {"\"Sheet1\"", "cell B1", "not closed before the next row"}},
        {caseFile("cell_inside_cell.xlsx"), {"\"Sheet1\"", "cell C2", "not closed before the next cell"}},
        {caseFile("far_cell.xlsx"), {"\"Sheet1\"", "\"XFE1\""}},
        {caseFile("declares_huge_part.xlsx"), {sheet1, "larger than the 1024 MiB"}},
        {caseFile("understated_part.xlsx"), {sheet1, "damaged"}},
        {caseFile("overstated_part.xlsx"), {sheet1, "damaged"}},
        // 80 MiB of blanks packed into 80 KB: refused by the size the
        // package states, before anything is inflated.
        {caseFile("inflates_too_far.xlsx"), {sheet1, "more than 200 times its packed size"}},
        {caseFile("encrypted.xlsx"), {"is protected by a password"}},
        {caseFile("zip_encrypted.xlsx"), {"is protected by a password"}},
        // 9,000,000 digit placeholders in one number format: refused before
        // it is parsed, as it would outgrow the workbook's memory budget.
        {caseFile("huge_format.xlsx"), {"number format 164", "9000000 characters", "512 MiB"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const double start = quor::bench::threadSeconds();
        const std::string message = readEverySheet(c.path);
        const double seconds = quor::bench::threadSeconds() - start;
        ASSERT_FALSE(message.empty()) << "read without an error";
        // Every message names the file.
        for (size_t at = 0; at < message.size(); at = message.find('\n', at) + 1) {
            const std::string line = message.substr(at, message.find('\n', at) - at);
            EXPECT_NE(line.find("\"" + c.path + "\""), std::string::npos) << line;
        }
        for (const auto& p : c.pieces) EXPECT_NE(message.find(p), std::string::npos) << message;
        EXPECT_LT(seconds, 5.0);
    }
}

TEST(WorkbookXlsxDamage, BadDateNamesFileSheetAndCell) {
    const std::string path = caseFile("iso_dates.xlsx");
    auto wb = Workbook::open(path);
    wb->selectSheet("Bad Date");
    try {
        (void)wb->lastRow();
        ADD_FAILURE() << "no error";
    } catch (const WorkbookError& e) {
        const std::string m = e.what();
        for (const std::string& p : {"\"" + path + "\"", std::string("\"Bad Date\""), std::string("cell B1"),
                                    std::string("\"2024-02-30\"")})
            EXPECT_NE(m.find(p), std::string::npos) << m;
    }
}

// Cells of type "d" are numbers: the serial of the date and time. Serials
// of the 1900 system: 1 January 1900 is 1, and the system counts a
// 29 February 1900 (serial 60), so 28 February is 59 and 1 March 61;
// 31 December 1899 is day 0. 1 January 2024 is 45292 (the serial every
// spreadsheet shows for it), so 1 March 2024 is 45292 + 31 + 29 = 45352.
// From 1 March 1900 on, a 1900 serial is the days since 30 December 1899.
// The 1904 system counts days from 1 January 1904 = 0, which is 2 + 4 * 365
// = 1462 days after 30 December 1899, so its serials are those day counts
// minus 1462 (1900-01-01: 2 - 1462 = -1460). 13:45:30 is 49530 of 86400
// seconds. A zone is accepted, the time kept as written.
TEST(WorkbookXlsxCells, IsoDatesAreSerialNumbers) {
    struct Row {
        double serial1900, serial1904;
    };
    const double halfSecond = 0.5 / 86400;
    const Row rows[] = {
        {45352, 43890},                                          // 2024-03-01
        {45352.25, 43890.25},                                    // 2024-03-01T06:00:00Z
        {45352.75 + halfSecond, 43890.75 + halfSecond},          // 2024-03-01T18:00:00.5+02:00
        {1, -1460},                                              // 1900-01-01
        {59, -1402},                                             // 1900-02-28
        {61, -1401},                                             // 1900-03-01
        {0, -1461},                                              // 1899-12-31
        {1462, 0},                                               // 1904-01-01
        {49530.0 / 86400, 49530.0 / 86400},                      // 13:45:30, a time alone
        {0.5, -1461.5},                                          // 1899-12-30T12:00:00
    };
    for (bool in1904 : {false, true}) {
        const std::string path = caseFile(in1904 ? "iso_dates_1904.xlsx" : "iso_dates.xlsx");
        SCOPED_TRACE(path);
        auto wb = Workbook::open(path);
        wb->selectSheet("Dates");
        ASSERT_EQ(wb->lastRow(), static_cast<int>(std::size(rows)));
        for (int r = 1; r <= wb->lastRow(); ++r) {
            SCOPED_TRACE(r);
            const CellValue v = wb->cellValue(r, 1);
            ASSERT_EQ(v.kind, Kind::Number) << v.text;
            EXPECT_NEAR(v.number, in1904 ? rows[r - 1].serial1904 : rows[r - 1].serial1900, 1e-9);
        }
    }
    // Shown in the cell's format like any date.
    auto wb = Workbook::open(caseFile("iso_dates.xlsx"));
    wb->selectSheet("Dates");
    EXPECT_EQ(wb->cellText(6, 1), "61");  // style 0: General
}

// Durations in cells of type "d", as files in the strict form hold elapsed
// times, are their number of days: 24 hours is 1, 11 minutes 11/1440 of a
// day, 1 h 30 min 15.5 s is 5415.5 of 86400 seconds.
TEST(WorkbookXlsxCells, IsoDurationsAreDays) {
    const std::string path = caseFile("iso_durations.xlsx");
    auto wb = Workbook::open(path);
    wb->selectSheet("Durations");
    const double days[] = {0, 1, 11.0 / 1440, 5415.5 / 86400, 2.25, -0.5};
    ASSERT_EQ(wb->lastRow(), static_cast<int>(std::size(days)));
    for (int r = 1; r <= wb->lastRow(); ++r) {
        SCOPED_TRACE(r);
        const CellValue v = wb->cellValue(r, 1);
        ASSERT_EQ(v.kind, Kind::Number) << v.text;
        EXPECT_NEAR(v.number, days[r - 1], 1e-12);
    }
    // A text that is neither a date nor a duration is still refused.
    wb->selectSheet("Bad Duration");
    try {
        (void)wb->lastRow();
        ADD_FAILURE() << "no error";
    } catch (const WorkbookError& e) {
        const std::string m = e.what();
        for (const std::string& p : {"\"" + path + "\"", std::string("\"Bad Duration\""), std::string("cell B1"),
                                    std::string("bad date \"P1M\"")})
            EXPECT_NE(m.find(p), std::string::npos) << m;
    }
}

// The duration texts one by one, in both date systems (a duration does not
// depend on where the days are counted from). Years and months have no
// fixed length, so they are refused with weeks; a text that names no
// amount, or names its units out of order, is refused too.
TEST(WorkbookXlsxCells, IsoDurationTexts) {
    using quor::workbook_detail::isoDateSerial;
    const std::pair<const char*, double> read[] = {
        {"PT0H0M0.000S", 0},
        {"PT24H0M0.000S", 1},
        {"PT0H11M0.000S", 11.0 / 1440},
        {"P1D", 1},
        {"P1DT12H", 1.5},
        {"-P1DT12H", -1.5},
        {"PT36H", 1.5},
        {"PT90M", 0.0625},
        {"PT0.5H", 0.5 / 24},
        {"PT1,5S", 1.5 / 86400},
        {"P0.5D", 0.5},
        {"P0D", 0},
        {" PT6H ", 0.25},
    };
    const std::string refused[] = {"P",      "PT",       "PTH",      "-P",    "P1DT",  "PT1.H",   "PT.5S",
                                   "P1Y",    "P1M",      "P1W",      "P1H",   "PT1D",  "PT1M1H",  "PT1H1H",
                                   "P1D1D",  "PT0.5H1M", "PT1S2",    "PT-1S", "P-1D",  "pt1h",    "+PT1H",
                                   "--PT1H", "PT1H ago", "P1DT1H1D", "PT1HT1M",
                                   // more hours than a double holds
                                   "PT" + std::string(400, '9') + "H"};
    for (bool in1904 : {false, true}) {
        for (const auto& [text, days] : read) {
            SCOPED_TRACE(text);
            double serial = -99;
            ASSERT_TRUE(isoDateSerial(text, in1904, serial));
            EXPECT_NEAR(serial, days, 1e-12);
        }
        for (const std::string& text : refused) {
            double serial = -99;
            EXPECT_FALSE(isoDateSerial(text, in1904, serial)) << text;
        }
    }
}

// Number formats of 300,000 and of 100,000 commas (long_format.xlsx, a 3 KB
// file): each code is read in one pass, so the file opens and shows its
// cells in well under a second of processor time (a parse that looked
// through the whole code again at each comma took minutes). Commas before
// the only digit placeholder are text, and "0,0,...,0" is 100,001 places:
// both would show more than 1,024 characters of their own in every cell, so
// their cells show the general form; "#,##0" groups thousands.
TEST(WorkbookXlsxFormats, LongCodesReadInOnePass) {
    const double start = quor::bench::threadSeconds();
    auto wb = Workbook::open(caseFile("long_format.xlsx"));
    const std::string commas(300000, ',');
    EXPECT_EQ(wb->cellFormatCode(1, 1), commas + "0");
    EXPECT_EQ(wb->cellText(1, 1), "1234");
    EXPECT_EQ(wb->cellText(2, 1), "1,234,567");
    EXPECT_EQ(wb->cellText(3, 1), "0");
    EXPECT_EQ(wb->cellText(4, 1), "1234567");
    EXPECT_LT(quor::bench::threadSeconds() - start, 3.0);
}

// 10,000 cell styles share one format of 300,000 commas (many_styles.xlsx,
// a 3 KB file): the code is kept and parsed once, not once a style, which
// took 3 GB and many seconds. It shows too much text of its own, so the
// cells show the general form.
TEST(WorkbookXlsxFormats, StylesShareTheirFormat) {
    const double start = quor::bench::threadSeconds();
    auto wb = Workbook::open(caseFile("many_styles.xlsx"));
    const std::string commas(300000, ',');
    EXPECT_EQ(wb->cellText(1, 1), "1");
    EXPECT_EQ(wb->cellText(1, 2), "2");
    EXPECT_EQ(wb->cellFormatCode(1, 2), commas + "0");
    EXPECT_LT(quor::bench::threadSeconds() - start, 3.0);
}

// XML reads a line break written CR LF (or CR alone) as one LF; a "&#13;"
// reference is a CR kept as written.
TEST(WorkbookXlsxCells, LineBreaksAsXmlReadsThem) {
    auto wb = Workbook::open(caseFile("line_breaks.xlsx"));
    const std::pair<int, std::string> cells[] = {
        {1, "one\ntwo"},                // shared string
        {2, "run\nnext\nline"},         // shared rich text; a lone CR
        {3, "in\nline"},                // inline string
        {4, "formula\ntext"},           // formula result
        {5, "kept\r\nas written"},      // character references
        {6, "cdata\ntext"},             // CDATA section
    };
    for (const auto& [col, text] : cells) {
        SCOPED_TRACE(col);
        EXPECT_EQ(wb->cellText(1, col), text);
    }
}

// A shared-string cell without an index is empty; the sheet still reads.
TEST(WorkbookXlsxCells, SharedStringCellWithoutIndexIsEmpty) {
    auto wb = Workbook::open(caseFile("empty_shared.xlsx"));
    for (int col = 1; col <= 3; ++col) EXPECT_TRUE(wb->cellValue(1, col).isEmpty()) << col;
    EXPECT_EQ(wb->cellText(1, 4), "kept");
    EXPECT_EQ(wb->lastColumn(), 4);
}

}  // namespace
