// .xls files as other programs write them (tests/fixtures/workbook/xls,
// assembled record by record by make_xls_variants.py and checked there with
// xlrd), files from older Excel versions, and damaged files.
#include "platform/workbook.h"
#include "workbook_test_util.h"

#include "bench/thread_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using quor::CellValue;
using quor::Workbook;
using quor::WorkbookError;
using Kind = CellValue::Kind;

std::string variant(const std::string& name) { return std::string(QUOR_FIXTURES_DIR) + "/workbook/xls/" + name; }

using quor::testutil::workbookErrorOf;

// Opens the workbook and reads every cell of every sheet, as a caller that
// takes all of it does.
void readEverything(const std::string& path) {
    auto wb = Workbook::open(path);
    for (const auto& s : wb->sheetNames()) {
        wb->selectSheet(s);
        for (int r = 1; r <= wb->lastRow(); ++r)
            for (int c = 1; c <= wb->lastColumn(); ++c) (void)wb->cellText(r, c);
    }
}

struct CellCase {
    int row, col;
    Kind kind;
    std::string shows;  // cellText
};

struct SheetCase {
    std::string name;
    int lastRow, lastColumn;
    std::vector<CellCase> cells;
};

struct VariantCase {
    const char* file;
    std::vector<std::string> sheets;
    std::string active;
    std::vector<SheetCase> content;
};

// Expected values from the script's table (texts as written there; dates
// shown in the file's format "d/m/yyyy h:mm": 39944.5 is 11 May 2009 noon
// counted from 30 Dec 1899, and 12 May 2013 noon counted from 1 Jan 1904).
const VariantCase kVariants[] = {
    {"chart_in_sheet.xls",
     {"Data", "Steps"},  // the chart sheet between them is no worksheet
     "Steps",            // the window's tab 2 counts the chart sheet
     {{"Data", 2, 2,
       {{1, 1, Kind::Text, "Step"},  // not the chart's cached 999 at the same place
        {1, 2, Kind::Number, "1.5"},
        {2, 1, Kind::Text, "after the chart"},
        {2, 2, Kind::Number, "2"}}},
      {"Steps", 3, 3, {{1, 1, Kind::Text, "Steps"}, {3, 3, Kind::Number, "42"}}}}},
    {"mac_roman.xls",
     {"R\u00e9sum\u00e9", "\u03a9mega \u2022 \u2211"},
     "R\u00e9sum\u00e9",
     {{"R\u00e9sum\u00e9", 3, 1,
       {{1, 1, Kind::Text, "Caf\u00e9 cr\u00e8me"},
        {2, 1, Kind::Number, "12/5/2013 12:00"},
        {3, 1, Kind::Text, "Caf\u00e9 cr\u00e8me!"}}},
      {"\u03a9mega \u2022 \u2211", 3, 1,
       {{1, 1, Kind::Text, "\u03c0 \u2248 3.14 \u221e"}, {3, 1, Kind::Text, "\u03c0 \u2248 3.14 \u221e!"}}}}},
    {"cyrillic_biff5.xls",
     {"\u0414\u0430\u043d\u043d\u044b\u0435", "\u0418\u0442\u043e\u0433"},
     "\u0414\u0430\u043d\u043d\u044b\u0435",
     {{"\u0414\u0430\u043d\u043d\u044b\u0435", 3, 1,
       {{1, 1, Kind::Text, "\u041f\u0440\u0438\u0432\u0435\u0442"},
        {2, 1, Kind::Number, "11/5/2009 12:00"},
        {3, 1, Kind::Text, "\u041f\u0440\u0438\u0432\u0435\u0442!"}}},
      {"\u0418\u0442\u043e\u0433", 3, 1, {{1, 1, Kind::Text, "\u0401\u0436"}}}}},
    {"no_codepage_biff5.xls",
     {"Gr\u00f6\u00dfe \u20ac", "Zo\u00eb\u2019s"},
     "Gr\u00f6\u00dfe \u20ac",
     {{"Gr\u00f6\u00dfe \u20ac", 3, 1, {{1, 1, Kind::Text, "\u201equoted\u201c \u2013 \u20ac5"}}},
      {"Zo\u00eb\u2019s", 3, 1, {{1, 1, Kind::Text, "na\u00efve"}}}}},
    // Bytes "Ti\xEAn", "Ti\xEA\xCCn" (e-circumflex, combining grave),
    // "Vi\xEA\xF2t" (combining dot below): composed as Unicode does.
    {"vietnamese_biff5.xls",
     {"Ti\u00ean", "Ti\u1ec1n"},
     "Ti\u00ean",
     {{"Ti\u00ean", 3, 1, {{1, 1, Kind::Text, "Vi\u1ec7t"}, {3, 1, Kind::Text, "Vi\u1ec7t!"}}},
      {"Ti\u1ec1n", 3, 1, {{1, 1, Kind::Text, "Nam"}}}}},
    {"sst_empty_text.xls",
     {"Strings"},
     "Strings",
     {{"Strings", 4, 3,
       {{1, 1, Kind::Empty, ""},  // the shared string ""
        {1, 2, Kind::Text, "plain"},
        {2, 1, Kind::Text, std::string(40, 'A') + "\u0416\u0416\u0416\u0416\u0416\u0416\u0416\u0416\u0416\u0416"},
        {3, 3, Kind::Text, "plain"},
        {4, 1, Kind::Number, "7"}}}}},
    {"beyond_dimensions.xls",
     {"Sheet1"},
     "Sheet1",
     {{"Sheet1", 201, 5,
       {{1, 1, Kind::Text, "inside"}, {10, 5, Kind::Number, "10.5"}, {201, 2, Kind::Text, "far below"}}}}},
    {"mini_stream_offset.xls",
     {"Sheet1"},
     "Sheet1",
     {{"Sheet1", 2, 1, {{1, 1, Kind::Text, "small stream"}, {2, 1, Kind::Number, "3.25"}}}}},
    {"stream_BOOK.xls", {"Sheet1"}, "Sheet1", {{"Sheet1", 1, 1, {{1, 1, Kind::Text, "in BOOK"}}}}},
    {"version4.xls",
     {"Sheet1"},
     "Sheet1",
     {{"Sheet1", 251, 2,
       {{1, 2, Kind::Number, "0"}, {250, 2, Kind::Number, "498"}, {251, 1, Kind::Text, "four"}}}}},
    {"dual_streams.xls", {"New"}, "New", {{"New", 1, 1, {{1, 1, Kind::Text, "BIFF8 copy"}}}}},
    {"bare_biff5.xls",
     {"Export"},
     "Export",
     {{"Export", 3, 1,
       {{1, 1, Kind::Text, "bare \u20ac"},
        {2, 1, Kind::Number, "11/5/2009 12:00"},
        {3, 1, Kind::Text, "bare \u20ac!"}}}}},
    {"short_last_sector.xls",
     {"Sheet1"},
     "Sheet1",
     {{"Sheet1", 301, 1,
       {{1, 1, Kind::Number, "0.5"}, {300, 1, Kind::Number, "299.5"}, {301, 1, Kind::Text, "end"}}}}},
};

void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.file; }

class XlsVariant : public ::testing::TestWithParam<VariantCase> {};

TEST_P(XlsVariant, SheetsCellsAndActiveTab) {
    const VariantCase& c = GetParam();
    auto wb = Workbook::open(variant(c.file));
    EXPECT_EQ(wb->sheetNames(), c.sheets);
    EXPECT_EQ(wb->currentSheetName(), c.active);
    for (const auto& s : c.content) {
        SCOPED_TRACE(s.name);
        wb->selectSheet(s.name);
        EXPECT_EQ(wb->lastRow(), s.lastRow);
        EXPECT_EQ(wb->lastColumn(), s.lastColumn);
        for (const auto& cell : s.cells) {
            SCOPED_TRACE(quor::cellReference(cell.row, cell.col));
            EXPECT_EQ(wb->cellValue(cell.row, cell.col).kind, cell.kind);
            EXPECT_EQ(wb->cellText(cell.row, cell.col), cell.shows);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Workbook, XlsVariant, ::testing::ValuesIn(kVariants), [](const auto& info) {
    std::string s = info.param.file;
    return s.substr(0, s.find('.'));
});

TEST(WorkbookXlsVariants, FormatCodesFollowTheCodePage) {
    auto wb = Workbook::open(variant("mac_roman.xls"));
    EXPECT_EQ(wb->cellFormatCode(2, 1), "d/m/yyyy h:mm");
    EXPECT_DOUBLE_EQ(wb->cellNumber(2, 1), 39944.5);
}

// Files that are no damage but are not read: the error says why.
TEST(WorkbookXlsVariants, OlderVersionsAndPasswordsAreRefusedSayingWhy) {
    const std::pair<const char*, const char*> cases[] = {{"biff2.xls", "BIFF2 (Excel 2.x)"},
                                                         {"biff3.xls", "BIFF3 (Excel 3.0)"},
                                                         {"biff4.xls", "BIFF4 (Excel 4.0)"},
                                                         {"password.xls", "protected by a password"}};
    for (const auto& [file, version] : cases) {
        SCOPED_TRACE(file);
        const std::string path = variant(file);
        const std::string msg = workbookErrorOf([&] { Workbook::open(path); });
        EXPECT_NE(msg.find(path), std::string::npos) << msg;
        EXPECT_NE(msg.find(version), std::string::npos) << msg;
    }
}

// Damaged files found crashing the reader: each ends, within seconds of
// processor time, in an error naming the file.
TEST(WorkbookXlsDamaged, ReproFilesEndInAnErrorNamingTheFile) {
    const std::pair<const char*, const char*> cases[] = {
        // a NUMBER record turned into a second DIMENSIONS with huge bounds
        {"repro/xls-second-dimensions-record.xls", "second DIMENSIONS"},
        // a FORMAT record whose text runs past the record
        {"repro/xls-record-past-block.xls", "FORMAT record is cut off"},
    };
    for (const auto& [file, detail] : cases) {
        SCOPED_TRACE(file);
        const std::string path = variant(file);
        const double start = quor::bench::threadSeconds();
        const std::string msg = workbookErrorOf([&] { readEverything(path); });
        EXPECT_LT(quor::bench::threadSeconds() - start, 2.0);
        EXPECT_NE(msg.find(path), std::string::npos) << msg;
        EXPECT_NE(msg.find(detail), std::string::npos) << msg;
    }
}

// Two FORMAT records of 65,535 characters, each going on in seven CONTINUE
// records (long_format.xls): the codes are read in one pass, so the file
// opens and shows its cells in well under a second of processor time (a
// parse that looked through the whole code again at each comma took
// seconds for each). Commas before the only digit placeholder are text,
// more than a cell shows of a code's own, so the cell shows the general
// form; commas between two placeholders group thousands.
TEST(WorkbookXlsFormats, LongCodesReadInOnePass) {
    const double start = quor::bench::threadSeconds();
    auto wb = Workbook::open(variant("long_format.xls"));
    const std::string commas(65534, ',');
    EXPECT_EQ(wb->cellFormatCode(1, 1), commas + "0");
    EXPECT_EQ(wb->cellText(1, 1), "1234");
    EXPECT_EQ(wb->cellFormatCode(2, 1), "0" + commas.substr(1) + "0");
    EXPECT_EQ(wb->cellText(2, 1), "1,234,567");
    EXPECT_LT(quor::bench::threadSeconds() - start, 3.0);
}

std::vector<unsigned char> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
uint32_t le32(const std::vector<unsigned char>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
void put32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}
size_t find(const std::vector<unsigned char>& b, const std::vector<unsigned char>& what) {
    auto it = std::search(b.begin(), b.end(), what.begin(), what.end());
    return it == b.end() ? std::string::npos : static_cast<size_t>(it - b.begin());
}

// A damaged sheet whose name has the 255 characters a BOUNDSHEET record can
// hold (510 bytes in UTF-8) is named by the name's first 80 bytes: 40
// characters of two bytes.
TEST(WorkbookXlsDamaged, ALongSheetNameIsQuotedByItsStart) {
    const std::string path = variant("long_sheet_name.xls");
    std::string name, start;
    for (int i = 0; i < 255; ++i) name += "\xD0\x96";  // U+0416
    for (int i = 0; i < 40; ++i) start += "\xD0\x96";
    auto wb = Workbook::open(path);
    ASSERT_EQ(wb->sheetNames(), std::vector<std::string>{name});
    const std::string msg = workbookErrorOf([&] { (void)wb->lastRow(); });
    EXPECT_NE(msg.find("\"" + path + "\""), std::string::npos) << msg;
    EXPECT_NE(msg.find("sheet \"" + start + "...\" is damaged"), std::string::npos) << msg;
    EXPECT_NE(msg.find("beyond column 256"), std::string::npos) << msg;
    EXPECT_LT(msg.size(), path.size() + 200) << msg;
}

// Damage the container and the records of the variants in one place each;
// every copy must end in an error naming the file and the fault, never in a
// loop or a read outside the file.
TEST(WorkbookXlsDamaged, ContainerAndRecordFaultsAreNamed) {
    // The variants' layout (make_xls_variants.py): header, FAT at sector 0,
    // directory at the sector the header names; entry 1 the first stream.
    auto dirEntry = [](const std::vector<unsigned char>& b, size_t id) { return 512 + le32(b, 0x30) * 512 + 128 * id; };
    struct Case {
        const char* what;
        const char* file;
        void (*damage)(std::vector<unsigned char>&, size_t entry1);
        const char* detail;
    };
    const Case cases[] = {
        {"a sector chain that loops", "short_last_sector.xls",
         [](std::vector<unsigned char>& b, size_t e) {
             const uint32_t start = le32(b, e + 116);
             put32(b, 512 + 4 * (start + 3), start);
         },
         "loops"},
        {"a directory tree that loops", "mini_stream_offset.xls",
         [](std::vector<unsigned char>& b, size_t e) { put32(b, e + 72, 1); }, "loops"},
        {"a stream larger than the file", "short_last_sector.xls",
         [](std::vector<unsigned char>& b, size_t e) { put32(b, e + 120, 0x7FFFFFFF); }, "larger than the file"},
        {"a mini sector beyond the mini stream", "mini_stream_offset.xls",
         [](std::vector<unsigned char>& b, size_t e) { put32(b, e + 128 + 116, 1000); }, "mini sector 1000"},
        {"a record running past the stream", "chart_in_sheet.xls",
         [](std::vector<unsigned char>& b, size_t) {
             // the Data sheet's "after the chart" LABEL: its length made huge
             const size_t at = find(b, {0x04, 0x02, 0x18, 0x00, 0x01, 0x00, 0x00, 0x00});
             b[at + 2] = 0xF0;
             b[at + 3] = 0x7F;
         },
         "past the workbook stream"},
        {"a cell beyond column 256", "beyond_dimensions.xls",
         [](std::vector<unsigned char>& b, size_t) {
             const size_t at = find(b, {0x03, 0x02, 0x0E, 0x00, 0x09, 0x00, 0x04, 0x00});  // NUMBER at E10
             b[at + 7] = 0x40;  // column 0x4004
         },
         "beyond column 256"},
        {"a shared text index beyond the table", "sst_empty_text.xls",
         [](std::vector<unsigned char>& b, size_t) {
             const size_t at = find(b, {0xFD, 0x00, 0x0A, 0x00, 0x02, 0x00, 0x02, 0x00});  // LABELSST at C3
             put32(b, at + 10, 0xFFFFFF);
         },
         "shared text 16777215 of 3"},
    };
    const std::string path = "/tmp/quor_xls_damaged_" + std::to_string(::getpid()) + ".xls";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = bytesOf(variant(c.file));
        ASSERT_GT(bytes.size(), 1024u);
        c.damage(bytes, dirEntry(bytes, 1));
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        const std::string msg = workbookErrorOf([&] { readEverything(path); });
        EXPECT_NE(msg.find(path), std::string::npos) << msg;
        EXPECT_NE(msg.find(c.detail), std::string::npos) << msg;
    }
    std::filesystem::remove(path);
}

}  // namespace
