// Workbook reader: the committed fixtures (tests/fixtures/workbook, built by
// make_workbooks.py), files written by Excel and LibreOffice, a generated
// large sheet, and the errors.
#include "platform/workbook.h"

#include "bench/xlsx_generator.h"
#include "platform/workbook_format.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using quor::CellValue;
using quor::Workbook;
using quor::WorkbookError;
using Kind = CellValue::Kind;

std::string fixture(const std::string& name) { return std::string(QUOR_FIXTURES_DIR) + "/workbook/" + name; }

using quor::testutil::realFile;

#define SKIP_WITHOUT(path)                              \
    do {                                                \
        if (!std::filesystem::exists(path)) {           \
            GTEST_SKIP() << "absent: " << (path);       \
        }                                               \
    } while (0)

// Expects `fn` to throw WorkbookError whose message holds every piece.
template <class Fn>
void expectError(Fn fn, const std::vector<std::string>& pieces) {
    try {
        fn();
        ADD_FAILURE() << "no WorkbookError";
    } catch (const WorkbookError& e) {
        for (const auto& p : pieces) EXPECT_NE(std::string(e.what()).find(p), std::string::npos) << e.what();
    }
}

struct Expect {
    int row, col;
    Kind kind;
    std::string text;  // displayed text
    double number;     // value of cellNumber (ignored for texts that are no number)
};

void checkCells(const Workbook& wb, const std::vector<Expect>& cells) {
    for (const auto& e : cells) {
        SCOPED_TRACE(wb.path() + " " + wb.currentSheetName() + "!" + quor::cellReference(e.row, e.col));
        CellValue v = wb.cellValue(e.row, e.col);
        EXPECT_EQ(v.kind, e.kind);
        EXPECT_EQ(wb.cellText(e.row, e.col), e.text);
        if (e.kind != Kind::Text || !std::isnan(e.number)) {
            EXPECT_DOUBLE_EQ(wb.cellNumber(e.row, e.col), e.number);
        }
        if (e.kind == Kind::Text) {
            EXPECT_EQ(v.text, e.text);
        }
        if (e.kind == Kind::Boolean) {
            EXPECT_EQ(v.boolean, e.number != 0.0);
        }
    }
}

const double kNoNumber = std::nan("");

// ---- kinds.xlsx, kinds.xlsm, kinds.xls and the files with misleading names

class KindsFile : public ::testing::TestWithParam<const char*> {};

// Sheet "Values" as make_workbooks.py writes it; texts by hand.
const std::vector<Expect> kValues = {
    {1, 1, Kind::Text, "Kind", kNoNumber},
    {2, 2, Kind::Number, "7.7", 7.7},
    {3, 2, Kind::Number, "1E-5", 0.00001},
    {4, 2, Kind::Number, "1E20", 1e20},
    {5, 2, Kind::Number, "1.23456789012346E17", 123456789012345678.0},
    {6, 2, Kind::Number, "42", 42},
    {7, 2, Kind::Number, "-3.25", -3.25},
    {8, 2, Kind::Boolean, "TRUE", 1},
    {9, 2, Kind::Boolean, "FALSE", 0},
    {10, 2, Kind::Text, "Gr\u00f6\u00dfe \u2013 \u00bd \u2713 \u6c34", kNoNumber},
    {11, 1, Kind::Text, "empty text", kNoNumber},
    {11, 2, Kind::Empty, "", 0},
    {12, 2, Kind::Text, "12.5", 12.5},
    {13, 2, Kind::Text, "  padded", kNoNumber},
    {14, 2, Kind::Text, "#DIV/0!", kNoNumber},
    {15, 1, Kind::Empty, "", 0},
    {20, 1, Kind::Text, "last", kNoNumber},
    {20, 2, Kind::Number, "99", 99},
    {21, 1, Kind::Empty, "", 0},
    {2, 3, Kind::Empty, "", 0},
    {0, 1, Kind::Empty, "", 0},
    {1, 0, Kind::Empty, "", 0},
};

TEST_P(KindsFile, SheetsAndActiveSheet) {
    auto wb = Workbook::open(fixture(GetParam()));
    EXPECT_EQ(wb->sheetNames(), (std::vector<std::string>{"First", "Values", "Third"}));
    // Opening selects the sheet the file marks active, the second one.
    EXPECT_EQ(wb->currentSheetName(), "Values");
    EXPECT_EQ(wb->lastRow(), 20);

    struct SheetCase {
        const char* name;
        const char* selectAs;
        int lastRow, lastColumn;
        int row, col;
        const char* text;
    };
    const SheetCase cases[] = {
        {"First", "First", 1, 2, 1, 1, "first sheet"},
        {"Third", "THIRD", 3, 3, 3, 3, "third"},
        {"Values", "values", 20, 2, 20, 1, "last"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selectAs);
        wb->selectSheet(c.selectAs);
        EXPECT_EQ(wb->currentSheetName(), c.name);
        EXPECT_EQ(wb->lastRow(), c.lastRow);
        EXPECT_EQ(wb->lastColumn(), c.lastColumn);
        EXPECT_EQ(wb->cellText(c.row, c.col), c.text);
    }
    wb->selectSheet("First");
    wb->selectActiveSheet();
    EXPECT_EQ(wb->currentSheetName(), "Values");
    EXPECT_EQ(wb->cellText(2, 1), "decimal");
}

TEST_P(KindsFile, CellsOfEveryKind) {
    auto wb = Workbook::open(fixture(GetParam()));
    wb->selectSheet("Values");
    checkCells(*wb, kValues);
}

TEST_P(KindsFile, TextThatIsNoNumberNamesFileSheetAndCell) {
    const std::string path = fixture(GetParam());
    auto wb = Workbook::open(path);
    for (int row : {10, 13, 14}) {
        expectError([&] { wb->cellNumber(row, 2); }, {path, "\"Values\"", "B" + std::to_string(row)});
    }
}

TEST_P(KindsFile, MissingSheetNamesFileAndSheet) {
    const std::string path = fixture(GetParam());
    auto wb = Workbook::open(path);
    expectError([&] { wb->selectSheet("Inputs"); }, {path, "\"Inputs\""});
    EXPECT_EQ(wb->currentSheetName(), "Values");  // selection unchanged
}

INSTANTIATE_TEST_SUITE_P(Workbook, KindsFile,
                         ::testing::Values("kinds.xlsx", "kinds.xlsm", "kinds.xls",
                                           // the content decides the format, not the name
                                           "xlsx_content.xls", "xls_content.xlsx"),
                         [](const auto& info) {
                             std::string s = info.param;
                             for (auto& ch : s)
                                 if (ch == '.') ch = '_';
                             return s;
                         });

// ---- handmade.xlsx: what openpyxl does not write

TEST(WorkbookXlsx, PackageReachedThroughRelationships) {
    auto wb = Workbook::open(fixture("handmade.xlsx"));
    EXPECT_EQ(wb->sheetNames(), (std::vector<std::string>{"Plain", "Mixed Kinds", "Markup", "Bad Index", "Bad XML",
                                                          "Bad Number", "No Part"}));
    EXPECT_EQ(wb->currentSheetName(), "Mixed Kinds");  // activeTab="1"
    wb->selectSheet("Plain");                            // absolute target "/xl/sheets/one.xml"
    EXPECT_EQ(wb->cellText(1, 1), "plain");
    EXPECT_EQ(wb->lastRow(), 1);
}

TEST(WorkbookXlsx, StringsFormulasErrorsAndReferences) {
    auto wb = Workbook::open(fixture("handmade.xlsx"));
    wb->selectSheet("Mixed Kinds");
    const std::vector<Expect> cells = {
        {1, 1, Kind::Text, "plain", kNoNumber},
        {1, 2, Kind::Text, "Rich text", kNoNumber},          // three runs
        {1, 3, Kind::Text, "\u6f22\u5b57", kNoNumber},        // phonetic run left out
        {1, 4, Kind::Text, "line\rbreak", kNoNumber},         // "_x000D_"
        {1, 5, Kind::Text, " ", kNoNumber},                   // a blank survives
        {1, 6, Kind::Empty, "", 0},                           // empty shared string
        {1, 7, Kind::Text, "Gr\u00f6\u00dfe \u2013 \u00bd \u2713 \u6c34", kNoNumber},
        {2, 1, Kind::Text, "inline", kNoNumber},
        {2, 2, Kind::Text, "inline rich", kNoNumber},
        {3, 1, Kind::Number, "2.5", 2.5},                     // formula: cached number
        {3, 2, Kind::Text, "ab", kNoNumber},                  // formula: cached text
        {3, 3, Kind::Boolean, "TRUE", 1},                     // formula: cached Boolean
        {3, 4, Kind::Text, "#DIV/0!", kNoNumber},             // formula: cached error
        {3, 5, Kind::Text, "#N/A", kNoNumber},
        {3, 6, Kind::Boolean, "FALSE", 0},
        {4, 1, Kind::Number, "7.7", 7.7},
        {4, 2, Kind::Number, "1E-5", 1e-5},
        {4, 3, Kind::Number, "1E20", 1e20},
        {4, 4, Kind::Number, "0", 0},                         // "-0" shows as 0
        {4, 5, Kind::Number, "1.23456789012346E17", 123456789012345678.0},
        {5, 1, Kind::Text, "no ref A", kNoNumber},            // row and cell without "r"
        {5, 2, Kind::Number, "3", 3},
        {5, 5, Kind::Number, "5", 5},
        {5, 6, Kind::Number, "6", 6},                         // follows the referenced E5
        {9, 1, Kind::Empty, "", 0},                           // formatted, no value
        {12, 3, Kind::Number, "12", 12},
        {15, 2, Kind::Empty, "", 0},
    };
    checkCells(*wb, cells);
    EXPECT_EQ(wb->lastRow(), 12);  // row 15 holds only a formatted empty cell
    EXPECT_EQ(wb->lastColumn(), 7);
}

TEST(WorkbookXlsx, MarkupOfOtherWriters) {
    auto wb = Workbook::open(fixture("handmade.xlsx"));
    wb->selectSheet("Markup");  // prefixed elements, comments, entities, CDATA
    const std::vector<Expect> cells = {
        {1, 1, Kind::Text, "a & b <c> \u00e9\u4e2d", kNoNumber},
        {1, 2, Kind::Text, "<cdata>", kNoNumber},
        {1, 3, Kind::Number, "15", 15},  // value split by a comment
        {1, 4, Kind::Empty, "", 0},      // <v/>
        {1, 5, Kind::Text, "plain", kNoNumber},
    };
    checkCells(*wb, cells);
    EXPECT_EQ(wb->lastRow(), 1);
    EXPECT_EQ(wb->lastColumn(), 5);
}

TEST(WorkbookXlsx, DamagedSheetsNameFileAndSheet) {
    const std::string path = fixture("handmade.xlsx");
    auto wb = Workbook::open(path);
    const std::pair<const char*, const char*> cases[] = {
        {"Bad Index", "A2"},
        {"Bad XML", "XML"},
        {"Bad Number", "C3"},
        {"No Part", "no part"},
    };
    for (const auto& [sheet, detail] : cases) {
        SCOPED_TRACE(sheet);
        wb->selectSheet(sheet);
        expectError([&] { (void)wb->lastRow(); }, {path, std::string("\"") + sheet + "\"", detail});
    }
    // The good sheets still read.
    wb->selectSheet("Plain");
    EXPECT_EQ(wb->cellText(1, 1), "plain");
}

// ---- .xls formula results (cached in the FORMULA and STRING records)

TEST(WorkbookXls, FormulaCellsGiveTheirStoredResults) {
    auto wb = Workbook::open(fixture("formula_results.xls"));
    wb->selectSheet("Formulas");
    const std::vector<Expect> cells = {
        {1, 1, Kind::Number, "2.5", 2.5},                                // =1+1.5
        {2, 1, Kind::Text, "abcd", kNoNumber},                           // text via STRING record
        {3, 1, Kind::Boolean, "TRUE", 1},                                // =TRUE
        {4, 1, Kind::Text, "#DIV/0!", kNoNumber},                        // =1/0
        {5, 1, Kind::Empty, "", 0},                                      // =""
        {6, 1, Kind::Text, "Gr\u00f6\u00dfe \u2713", kNoNumber},         // UTF-16 STRING record
        {6, 2, Kind::Text, "\"Gr\"&\"\u00f6\u00dfe \u2713\"", kNoNumber},  // a plain text cell
    };
    checkCells(*wb, cells);
    EXPECT_EQ(wb->lastRow(), 6);
    EXPECT_EQ(wb->lastColumn(), 2);
}

// ---- number formats: formats.xlsx, formats.xls and dates1904.* hold tables
// of a value, its format code, the text it shows and the code the reader
// reports (make_workbooks.py; texts by hand from the codes)

class FormatsFile : public ::testing::TestWithParam<const char*> {};

TEST_P(FormatsFile, EveryRowShowsItsText) {
    auto wb = Workbook::open(fixture(GetParam()));
    wb->selectSheet("Formats");
    ASSERT_EQ(wb->lastRow(), 69);  // a header and 68 rows
    for (int r = 2; r <= wb->lastRow(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r) + ", format " + wb->cellText(r, 2));
        EXPECT_EQ(wb->cellText(r, 1), wb->cellText(r, 3));
        EXPECT_EQ(wb->cellFormatCode(r, 1), wb->cellText(r, 4));
    }
    // The value itself is unchanged by its format.
    EXPECT_DOUBLE_EQ(wb->cellNumber(5, 1), 1234.5678);
    EXPECT_EQ(wb->cellValue(5, 1).kind, Kind::Number);
    // The table's own texts and an empty cell have no format.
    EXPECT_EQ(wb->cellFormatCode(2, 3), "General");
    EXPECT_EQ(wb->cellFormatCode(2, 9), "General");
}

TEST_P(FormatsFile, DatesOfThe1904System) {
    std::string name = GetParam();
    name.replace(0, name.find('.'), "dates1904");
    auto wb = Workbook::open(fixture(name));
    ASSERT_EQ(wb->lastRow(), 3);
    for (int r = 1; r <= 3; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        EXPECT_EQ(wb->cellText(r, 1), wb->cellText(r, 2));
    }
}

INSTANTIATE_TEST_SUITE_P(Workbook, FormatsFile, ::testing::Values("formats.xlsx", "formats.xls"),
                         [](const auto& info) { return std::string(info.param).substr(8); });

// The formatter on its own, for what the fixtures do not show.
TEST(WorkbookFormats, CodesBeyondTheFixtures) {
    using quor::workbook_detail::formatNumber;
    struct Case {
        double value;
        const char* code;
        const char* shows;
    };
    const Case cases[] = {
        {0.00001, "General", "1E-5"},              // the shared general form
        {0.00001, "", "1E-5"},
        {-7.7, "[Black]General", "-7.7"},
        {1e20, "0", "100000000000000000000"},
        {0.1 + 0.2, "0.00000000000000000", "0.30000000000000000"},  // 15 digits, then zeros
        {999.5, "#,##0", "1,000"},
        {0.004, "#,##0.00", "0.00"},
        {0, "#", ""},
        {9.999, "0.00E+00", "1.00E+01"},           // the carry moves the exponent
        {999999, "##0.0E+0", "1.0E+6"},
        {0.0123, "##0.0E+0", "12.3E-3"},
        {0, "0.00E+00", "0.00E+00"},
        {5, ";;;", ""},                             // empty sections hide the value
        {-5, ";;;", ""},
        {-5, "0;", ""},
        {-5, "0", "-5"},
        {-0.4, "0", "-0"},                          // the sign of the value, not of the rounded one
        {1, "0.00;-0.00;0.0;\"t \"@", "1.00"},      // the text section is for texts only
        {0, "0.00;-0.00;0.0;\"t \"@", "0.0"},
        {-0.5, "[h]:mm", "-0.5"},                   // no negative times: the general form
        // damaged codes: what can be read is used, the rest falls back
        {5, "0\" units", "5 units"},                 // unterminated quote: text to the end
        {5, "0\\", "5"},                             // a final escape with nothing to escape
        {5, "[Red0.00", "5"},                        // unterminated bracket
        {5, "[<=abc]0.00", "5"},                     // unreadable condition
        {12345, "0.0E+", "1.2E+4"},                  // an exponent without placeholders
        {3, "[<0]\"neg\";[>0]\"pos\";\"zero\"", "pos"},
        {0, "[<0]\"neg\";[>0]\"pos\";\"zero\"", "zero"},
        {1.0 / 24, "[mm]:ss", "60:00"},
        {1.0 / 24 + 1.0 / 86400, "[ss]", "3601"},
        {0.75, "h A/P", "6 P"},
        {0.25, "hh:mm am/pm", "06:00 am"},
        {0.5, "h:mm AM/PM", "12:00 PM"},
        {0.99999999, "h:mm:ss", "0:00:00"},         // rounds into the next day
        {0.99999999, "d h:mm:ss", "1 0:00:00"},
        {0, "m/d/yyyy", "1/0/1900"},                // day 0 of the 1900 system
        {1, "dddd", "Sunday"},                      // as the 1900 system counts weekdays
        {2958465, "yyyy-mm-dd", "9999-12-31"},
        {2958466, "yyyy-mm-dd", "2958466"},         // past year 9999: the general form
        {1.5, "# ?\?/?\?", "1.5"},                      // fractions: the general form
        {2.5, "0.0 e", "2.5 e"},                    // a bare letter of a number code
        {2.5, "yyyy e", "2.5"},                     // era years: not supported
        // commas: grouping between integer placeholders, a division by 1000
        // after the last placeholder of the mantissa, text anywhere else
        {1234567, "#,##0,", "1,235"},
        {1234567, "#,,##0", "1,234,567"},           // a run groups as one comma does
        {1234567, "0.0,,", "1.2"},
        {1234567, "0.000,,", "1.235"},
        {1234567, "0,,,", "0"},
        {1234, ",0", ",1234"},
        {1234, ",,0", ",,1234"},
        {1234, "0,\" k\"", "1 k"},
        {1234.5, "0.0,0", "1234.5,0"},              // among the decimals: text
        {5, "0E+0,", "5E+0,"},                      // after the exponent: text
        {0.5, "h:mm,,", "12:00,,"},                 // in a date: text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.value));
        EXPECT_EQ(formatNumber(c.value, c.code), c.shows);
    }
    EXPECT_EQ(formatNumber(0, "m/d/yyyy dddd", true), "1/1/1904 Friday");
    EXPECT_EQ(formatNumber(std::numeric_limits<double>::infinity(), "0.00"), "INF");
    const std::pair<int, const char*> builtins[] = {{0, "General"}, {2, "0.00"}, {14, "m/d/yyyy"},
                                                    {22, "m/d/yyyy h:mm"}, {49, "@"}, {30, ""}, {164, ""}};
    for (const auto& [id, code] : builtins) EXPECT_EQ(quor::workbook_detail::builtinFormatCode(id), code) << id;
}

// Codes of 200,000 placeholders, as files can hold, show what their
// short forms show, and keep a few tokens: a value walks those few, not
// the code's characters. Expected texts follow from the rules of
// the placeholders ("#" shows only the value's own digits; the exponent's
// placeholders after the first "0" add nothing when it has one digit).
TEST(WorkbookFormats, LongCodesKeepFewTokens) {
    using quor::workbook_detail::NumberFormatCode;
    const size_t n = 200000;
    const std::string hashes(n, '#');
    std::string emptyTexts;
    for (size_t i = 0; i < n / 3; ++i) emptyTexts += "#\"\"";
    struct Case {
        const char* what;
        std::string code;
        double value;
        std::string shows;
        size_t tokensAtMost;
    };
    const Case cases[] = {
        {"integer places", hashes, 1234.5, "1235", 1},
        {"integer places of a huge value", hashes, 1e20, "100000000000000000000", 1},
        {"decimal places", "0." + hashes, 1.25, "1.25", 3},
        {"decimal places of a tiny value", "0." + hashes, 1.5e-300, "0." + std::string(299, '0') + "15", 3},
        {"both sides", hashes + "." + hashes, 0.5, ".5", 3},
        {"grouping", "#,##" + hashes + "0", 1234567, "1,234,567", 2},
        {"a percentage", hashes + "0%", 0.25, "25%", 3},
        {"exponent places", "0.0E+0" + hashes, 12345, "1.2E+4", 4},
        {"exponent places mixed", "0.0E+00" + hashes + "00", 12345, "1.2E+0004", 4},
        {"empty texts between places", emptyTexts, 42, "42", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const NumberFormatCode f(c.code);
        EXPECT_LE(f.tokenCount(), c.tokensAtMost);
        EXPECT_EQ(f.format(c.value), c.shows);
        EXPECT_EQ(f.format(-c.value), "-" + c.shows);
    }
}

// A section showing more than 1,024 characters of its own for every value
// shows the general form, so that no code makes every cell's text long; one
// at the bound shows as written.
TEST(WorkbookFormats, SectionsShowingTooMuchOfTheirOwnShowTheGeneralForm) {
    using quor::workbook_detail::NumberFormatCode;
    const std::string zeros(1024, '0');
    struct Case {
        const char* what;
        std::string code;
        double value;
        std::string shows;
    };
    const Case cases[] = {
        {"1,024 integer places", zeros, 42, std::string(1022, '0') + "42"},
        {"1,025 integer places", zeros + "0", 42, "42"},
        {"a million integer places", std::string(1000000, '0'), 42, "42"},
        {"a million decimal places", "0." + std::string(1000000, '0'), 1.5, "1.5"},
        {"a million blank places", std::string(1000000, '?'), 7, "7"},
        {"1,024 characters of text", "\"" + std::string(1021, 'x') + "\"0.0", 2, std::string(1021, 'x') + "2.0"},
        {"a long text", "\"" + std::string(100000, 'x') + "\"0.0", 2, "2"},
        {"a million exponent digits", "0.0E+" + std::string(1000000, '0'), 12345, "12345"},
        {"day parts", [] {
             std::string c;
             for (int i = 0; i < 2000; ++i) c += "d ";
             return c;
         }(),
         45000, "45000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const NumberFormatCode f(c.code);
        EXPECT_EQ(f.format(c.value), c.shows);
        EXPECT_EQ(f.format(-c.value), "-" + c.shows);
    }
    // Only the section that shows too much falls back.
    const NumberFormatCode twoSections("0.00;" + std::string(2000, '0'));
    EXPECT_EQ(twoSections.format(1.5), "1.50");
    EXPECT_EQ(twoSections.format(-1.5), "-1.5");
}

// ---- many sheets

// 3,000 sheets whose relationships are listed in the other order, every
// tenth id twice (the last counts) and one id missing
// (writeManySheetsXlsx): each sheet reads its own part.
TEST(WorkbookXlsx, EverySheetOfManyFindsItsPart) {
    const int sheets = 3000;
    const std::string path = "/tmp/quor_many_sheets_" + std::to_string(::getpid()) + ".xlsx";
    quor::testgen::writeManySheetsXlsx(path, sheets, true);
    auto wb = Workbook::open(path);
    const auto names = wb->sheetNames();
    ASSERT_EQ(names.size(), static_cast<size_t>(sheets) + 1);
    for (int k = 1; k <= sheets; ++k) {
        ASSERT_EQ(names[static_cast<size_t>(k) - 1], "Sheet " + std::to_string(k));
        wb->selectSheet(names[static_cast<size_t>(k) - 1]);
        ASSERT_EQ(wb->cellNumber(1, 1), k) << names[static_cast<size_t>(k) - 1];
    }
    wb->selectSheet("Orphan");
    expectError([&] { (void)wb->lastRow(); }, {"\"" + path + "\"", "sheet \"Orphan\" has no part in the package"});
    std::filesystem::remove(path);
}

// ---- errors

TEST(WorkbookErrors, MissingFileAndNonWorkbooks) {
    const std::string dir = std::string(QUOR_FIXTURES_DIR) + "/workbook";
    const std::string cases[] = {
        dir + "/no_such_file.xlsx",
        dir + "/not_a_workbook.xlsx",
        dir + "/zip_without_workbook.xlsx",
        dir + "/document_package.xlsx",
        dir + "/make_workbooks.py",
        dir,  // a folder
    };
    for (const auto& path : cases) {
        SCOPED_TRACE(path);
        expectError([&] { Workbook::open(path); }, {path});
    }
    for (const char* name : {"/not_a_workbook.xlsx", "/zip_without_workbook.xlsx", "/document_package.xlsx"})
        expectError([&] { Workbook::open(dir + name); }, {"is not a workbook"});
    expectError([&] { Workbook::open(dir + "/no_such_file.xlsx"); }, {"not found"});
}

TEST(WorkbookErrors, DamagedFilesRaiseErrorsNotCrashes) {
    // Cut-off copies of each kind: opening or reading must fail cleanly.
    char tmpl[] = "/tmp/quor_wb_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    for (const char* name : {"kinds.xlsx", "kinds.xls", "handmade.xlsx"}) {
        std::string data;
        {
            FILE* f = std::fopen(fixture(name).c_str(), "rb");
            ASSERT_NE(f, nullptr);
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
            std::fclose(f);
        }
        for (size_t keep : {size_t{8}, size_t{600}, data.size() / 2, data.size() - 10}) {
            SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(keep));
            const std::string path = dir + "/cut_" + std::to_string(keep) + "_" + name;
            FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fwrite(data.data(), 1, keep, f);
            std::fclose(f);
            try {
                auto wb = Workbook::open(path);
                for (const auto& s : wb->sheetNames()) {
                    wb->selectSheet(s);
                    (void)wb->lastRow();
                }
            } catch (const WorkbookError& e) {
                EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            }
            std::filesystem::remove(path);
        }
    }
    std::filesystem::remove_all(dir);
}

// Damage in the compound-file container of an .xls is refused, never
// followed. Each case damages one field of kinds.xls.
TEST(WorkbookErrors, DamagedXlsStructureIsRefused) {
    std::string data;
    {
        FILE* f = std::fopen(fixture("kinds.xls").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
        std::fclose(f);
    }
    auto le32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<unsigned char>(data[at])) |
               static_cast<uint32_t>(static_cast<unsigned char>(data[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<unsigned char>(data[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<unsigned char>(data[at + 3])) << 24;
    };
    ASSERT_EQ(data[0x1E], 9);  // 512-byte sectors
    const size_t dirOffset = (le32(0x30) + 1) * 512;
    struct Case {
        const char* what;
        size_t at;
        unsigned char value;
    };
    const Case cases[] = {
        {"root entry name length beyond the entry", dirOffset + 65, 0x87},
        {"stream entry of unknown type", dirOffset + 128 + 66, 0x09},
        {"sector size not allowed", 0x1E, 10},
    };
    const std::string path = "/tmp/quor_wb_damaged_" + std::to_string(::getpid()) + ".xls";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string copy = data;
        copy[c.at] = static_cast<char>(c.value);
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(copy.data(), 1, copy.size(), f);
        std::fclose(f);
        expectError([&] { Workbook::open(path); }, {path, "damaged"});
    }
    std::filesystem::remove(path);
}

TEST(WorkbookPaths, BackslashesAreSeparators) {
    std::string path = fixture("kinds.xlsx");
    for (auto& c : path)
        if (c == '/') c = '\\';
    auto wb = Workbook::open(path);
    EXPECT_EQ(wb->currentSheetName(), "Values");
}

TEST(WorkbookPaths, CellReferences) {
    const std::pair<std::pair<int, int>, const char*> cases[] = {
        {{1, 1}, "A1"}, {{7, 26}, "Z7"}, {{2, 27}, "AA2"}, {{3, 52}, "AZ3"}, {{1048576, 16384}, "XFD1048576"}};
    for (const auto& [rc, text] : cases) EXPECT_EQ(quor::cellReference(rc.first, rc.second), text);
}

// ---- a large generated sheet (the benchmark times a bigger one)

TEST(WorkbookLarge, EveryCellOfAGeneratedSheet) {
    const int rows = 6000, cols = 40;
    const std::string path = "/tmp/quor_wb_large_" + std::to_string(::getpid()) + ".xlsx";
    quor::testgen::writeLargeXlsx(path, rows, cols);
    auto wb = Workbook::open(path);
    EXPECT_EQ(wb->currentSheetName(), "Data");
    EXPECT_EQ(wb->lastRow(), rows);
    EXPECT_EQ(wb->lastColumn(), cols);
    int wrong = 0;
    for (int r = 1; r <= rows; ++r) {
        wrong += wb->cellText(r, 1) != quor::testgen::generatedText(r % 997);
        wrong += wb->cellValue(r, 2).boolean != quor::testgen::generatedBoolean(r);
        for (int c = 3; c <= cols; ++c) wrong += wb->cellNumber(r, c) != quor::testgen::generatedNumber(r, c);
    }
    EXPECT_EQ(wrong, 0);
    std::filesystem::remove(path);
}

// ---- files written by Excel and LibreOffice (expected values read with
// python xlrd and openpyxl)

// The same content as .xlsx (Excel 2007) and .xls (BIFF8): numbers, formula
// results, dates, Booleans and texts. Column B has the format "0.00",
// columns C and F the built-in short date (id 14, shown "m/d/yyyy"); the
// dates are the serial numbers counted from 1899-12-30 (python datetime).
class ExcelTypesFile : public ::testing::TestWithParam<const char*> {};

TEST_P(ExcelTypesFile, SheetsAndCells) {
    const std::string path = realFile(GetParam());
    SKIP_WITHOUT(path);
    auto wb = Workbook::open(path);
    EXPECT_EQ(wb->sheetNames(), (std::vector<std::string>{"Sheet1", "Sheet2", "Sheet3"}));
    EXPECT_EQ(wb->currentSheetName(), "Sheet1");
    EXPECT_EQ(wb->lastRow(), 30);
    EXPECT_EQ(wb->lastColumn(), 6);
    const std::vector<Expect> cells = {
        {1, 1, Kind::Number, "1", 1},
        {1, 2, Kind::Number, "1.02", 1.02},
        {1, 3, Kind::Number, "5/11/2009", 39944},
        {1, 4, Kind::Number, "1", 1},
        {1, 5, Kind::Text, "next value is null", kNoNumber},
        {1, 6, Kind::Number, "5/7/2009", 39940.45905092593},  // 11:01:02 not shown
        {2, 5, Kind::Empty, "", 0},
        {3, 1, Kind::Number, "3", 3},  // formulas from here down
        {3, 2, Kind::Number, "4.08", 4.08},
        {3, 3, Kind::Number, "5/25/2009", 39958},
        {10, 1, Kind::Number, "89", 89},
        {10, 2, Kind::Number, "522.24", 522.24},
        {10, 3, Kind::Number, "7/13/2009", 40007},
        {11, 4, Kind::Number, "0", 0},
        {21, 4, Kind::Boolean, "TRUE", 1},
        {25, 4, Kind::Boolean, "FALSE", 0},
        {30, 1, Kind::Number, "1346269", 1346269},
        {30, 2, Kind::Number, "547608330.24", 547608330.24},
        {30, 3, Kind::Number, "11/30/2009", 40147},
        {30, 6, Kind::Number, "6/5/2009", 39969.45905092593},
    };
    checkCells(*wb, cells);
    const std::pair<int, const char*> codes[] = {{1, "General"}, {2, "0.00"}, {3, "m/d/yyyy"}, {5, "General"},
                                                 {6, "m/d/yyyy"}};
    for (const auto& [col, code] : codes) EXPECT_EQ(wb->cellFormatCode(1, col), code) << "column " << col;
    EXPECT_EQ(wb->cellFormatCode(30, 2), "0.00");
    EXPECT_EQ(wb->cellFormatCode(2, 5), "General");  // empty
    wb->selectSheet("Sheet2");
    EXPECT_EQ(wb->lastRow(), 0);
    EXPECT_EQ(wb->lastColumn(), 0);
    EXPECT_EQ(wb->cellText(1, 1), "");
}

INSTANTIATE_TEST_SUITE_P(Workbook, ExcelTypesFile,
                         ::testing::Values("x05_excel2007_types.xlsx", "s02_excel_biff8_types.xls"),
                         [](const auto& info) { return info.param[0] == 'x' ? std::string("xlsx") : "xls"; });

TEST(WorkbookRealFiles, LibreOfficeMacroWorkbook) {
    const std::string path = realFile("m02_libreoffice73_vba.xlsm");
    SKIP_WITHOUT(path);
    auto wb = Workbook::open(path);
    EXPECT_EQ(wb->sheetNames(),
              (std::vector<std::string>{"Sheet1", "Sheet2", "Sheet3", "Sheet4", "Sheet5", "Sheet6", "Sheet7"}));
    EXPECT_EQ(wb->currentSheetName(), "Sheet1");

    struct SheetCase {
        const char* sheet;
        int lastRow, lastColumn;
        std::vector<Expect> cells;
    };
    const SheetCase cases[] = {
        {"Sheet1", 26, 11,
         {{1, 4, Kind::Text, "DDDDDDFFFFFF", kNoNumber},
          {2, 6, Kind::Empty, "", 0},  // formatted only
          {4, 5, Kind::Text, "\u6761\u4ef6\u4ed8\u304d\u66f8\u5f0f", kNoNumber},
          {4, 7, Kind::Number, "10", 10},  // =SUM(G7:G10)
          {7, 4, Kind::Text, "\u30ea\u30c3\u30c1\u30c6\u30ad\u30b9\u30c8\uff1f", kNoNumber},  // rich text
          {10, 4, Kind::Number, "1", 1},  // =TRUE(), stored by LibreOffice as a number
          {12, 3, Kind::Text, "Sheet1!A1", kNoNumber},
          {26, 11, Kind::Text, "tset", kNoNumber}}},
        {"Sheet2", 11, 18,
         {{4, 1, Kind::Number, "1", 1},
          {5, 16, Kind::Number, "2020\u5e747\u670815\u65e5", 44027},  // yyyy\年m\月d\日;@
          {6, 18, Kind::Number, "164", 164},      // =SUM(M8:M11)
          {11, 12, Kind::Text, "\u53f2\u90ce", kNoNumber},
          {11, 13, Kind::Number, "22", 22}}},
        {"Sheet4", 8, 8, {{5, 7, Kind::Text, "\u592a\u90ce", kNoNumber}, {8, 8, Kind::Number, "22", 22}}},
        {"Sheet6", 11, 8, {{9, 8, Kind::Text, "zero\u30b9\u30da\u30fc\u30b9", kNoNumber}}},
        {"Sheet7", 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet);
        wb->selectSheet(c.sheet);
        EXPECT_EQ(wb->lastRow(), c.lastRow);
        EXPECT_EQ(wb->lastColumn(), c.lastColumn);
        checkCells(*wb, c.cells);
    }
    // 2020-07-15 23:57 as a serial number: 44027 + (23*60+57)/1440.
    wb->selectSheet("Sheet2");
    EXPECT_NEAR(wb->cellNumber(6, 16), 44027.0 + (23 * 60 + 57) / 1440.0, 1e-9);
    EXPECT_EQ(wb->cellText(6, 16), "2020/07/15 23:57");
    EXPECT_EQ(wb->cellFormatCode(6, 16), "yyyy/mm/dd\\ h:mm");
    // LibreOffice writes General as a custom code of its own.
    EXPECT_EQ(wb->cellFormatCode(6, 18), "General");
}

}  // namespace
