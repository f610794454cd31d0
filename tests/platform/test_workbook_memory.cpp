// What the workbook readers hold in memory: cells stored as they come, not
// as rows up to their last column; one budget for all the cells of a
// workbook; a cap on the .xls file; and memory running out as an error
// naming the file. Fixtures: tests/fixtures/workbook/make_far_column_sheets.py.
#include "platform/workbook.h"
#include "workbook_test_util.h"
#include "platform/workbook_detail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

// Allocations above the threshold fail while a test sets one (0: never), so
// that running out of memory can be shown without exhausting the machine.
namespace {
thread_local size_t gFailAllocationsAbove = 0;

struct FailAllocationsAbove {
    explicit FailAllocationsAbove(size_t bytes) { gFailAllocationsAbove = bytes; }
    ~FailAllocationsAbove() { gFailAllocationsAbove = 0; }
    FailAllocationsAbove(const FailAllocationsAbove&) = delete;
    FailAllocationsAbove& operator=(const FailAllocationsAbove&) = delete;
};
}  // namespace

// Every replaceable form without an alignment goes to malloc and free, so
// that any new pairs with any delete (as under AddressSanitizer, whose own
// forms would otherwise meet these).
namespace {
void* allocate(size_t n) noexcept {
    if (gFailAllocationsAbove != 0 && n > gFailAllocationsAbove) return nullptr;
    return std::malloc(n ? n : 1);
}
void* allocateOrThrow(size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(size_t n) { return allocateOrThrow(n); }
void* operator new[](size_t n) { return allocateOrThrow(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using quor::Workbook;
using quor::WorkbookError;
using quor::workbook_detail::BasicWorkbook;
using quor::workbook_detail::CellBudget;
using quor::workbook_detail::CellBudgetExceeded;
using quor::workbook_detail::kMaxCols;
using quor::workbook_detail::kMaxRows;
using quor::workbook_detail::SheetData;
using Kind = quor::CellValue::Kind;

std::string fixture(const std::string& name) { return std::string(QUOR_FIXTURES_DIR) + "/workbook/" + name; }

using quor::testutil::workbookErrorOf;

// A bound on what a stored cell may cost, whatever its place: a 16-byte
// value and its address, rounded up generously. A row stored up to its last
// column costs 16 bytes a column: 262,144 bytes for one cell in XFD.
constexpr uint64_t kBytesPerCellAtMost = 64;

// ---- the cell store

struct Write {
    int row, col;
    double value;  // NaN: the text "t<value of col>"
};

struct StoreCase {
    const char* what;
    std::vector<Write> writes;
    int lastRow, lastColumn;
    size_t stored;
    std::vector<Write> reads;  // value 0 with kind Empty expected where `empty`
    std::vector<std::pair<int, int>> empty;
};

TEST(WorkbookCellStore, StoresOnlyTheCellsWrittenWhereverTheyLie) {
    const StoreCase cases[] = {
        {"one cell in the last column of each of 1,000 rows",
         [] {
             std::vector<Write> w;
             for (int r = 1; r <= 1000; ++r) w.push_back({r, kMaxCols, r * 1.0});
             return w;
         }(),
         1000, kMaxCols, 1000, {{1, kMaxCols, 1}, {500, kMaxCols, 500}, {1000, kMaxCols, 1000}},
         {{1, 1}, {1, kMaxCols - 1}, {1001, kMaxCols}}},
        {"a row with cells at both ends and one far below",
         {{1, 1, 1.5}, {1, kMaxCols, 2.5}, {kMaxRows, 2, 3.5}}, kMaxRows, kMaxCols, 3,
         {{1, 1, 1.5}, {1, kMaxCols, 2.5}, {kMaxRows, 2, 3.5}},
         {{1, 2}, {1, kMaxCols / 2}, {2, 1}, {kMaxRows - 1, 2}, {kMaxRows, 1}, {kMaxRows, 3}}},
        {"a dense block written row by row",
         {{2, 2, 22}, {2, 3, 23}, {2, 4, 24}, {3, 2, 32}, {3, 3, 33}, {3, 4, 34}}, 3, 4, 6,
         {{2, 2, 22}, {2, 4, 24}, {3, 3, 33}, {3, 4, 34}},
         {{1, 2}, {2, 1}, {2, 5}, {4, 2}, {0, 2}, {2, 0}, {-1, -1}}},
        // Out of order, with a cell written twice (the last write counts)
        // and texts among numbers.
        {"cells out of order, one written twice",
         {{5, 3, 1}, {2, 7, 2}, {5, 1, NAN}, {5, 3, 3}, {1, 9, 4}, {2, 7, NAN}}, 5, 9, 4,
         {{5, 3, 3}, {2, 7, NAN}, {5, 1, NAN}, {1, 9, 4}},
         {{5, 2}, {3, 7}, {4, 1}, {1, 7}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SheetData sheet;
        for (const auto& w : c.writes) {
            if (std::isnan(w.value)) sheet.setText(w.row, w.col, "t" + std::to_string(w.col));
            else sheet.setNumber(w.row, w.col, w.value);
        }
        sheet.finish();
        EXPECT_EQ(sheet.lastRow(), c.lastRow);
        EXPECT_EQ(sheet.lastColumn(), c.lastColumn);
        EXPECT_EQ(sheet.storedCells(), c.stored);
        EXPECT_LE(sheet.chargedBytes(), c.writes.size() * kBytesPerCellAtMost);
        for (const auto& r : c.reads) {
            SCOPED_TRACE(quor::cellReference(r.row, r.col));
            const quor::CellValue v = sheet.value(r.row, r.col);
            if (std::isnan(r.value)) {
                EXPECT_EQ(v.kind, Kind::Text);
                EXPECT_EQ(v.text, "t" + std::to_string(r.col));
            } else {
                EXPECT_EQ(v.kind, Kind::Number);
                EXPECT_EQ(v.number, r.value);
            }
        }
        for (const auto& [row, col] : c.empty) EXPECT_TRUE(sheet.value(row, col).isEmpty()) << row << "," << col;
    }
}

// The style goes to the cell just written; a text that came empty stores
// no cell, so it styles none.
TEST(WorkbookCellStore, StyleGoesToTheCellJustWritten) {
    SheetData sheet;
    sheet.setText(1, 1, "a");
    sheet.setStyle(1, 1, 7);
    sheet.setBoolean(1, 2, true);
    sheet.setStyle(1, 2, 9);
    sheet.setText(1, 3, "");
    sheet.setStyle(1, 3, 11);
    sheet.finish();
    EXPECT_EQ(sheet.style(1, 1), 7);
    EXPECT_EQ(sheet.style(1, 2), 9);
    EXPECT_EQ(sheet.style(1, 3), 0);
    EXPECT_TRUE(sheet.value(1, 3).isEmpty());
    EXPECT_EQ(sheet.lastColumn(), 2);
}

// What one number cell is charged.
uint64_t bytesOfOneCell() {
    SheetData probe;
    probe.setNumber(1, 1, 1.0);
    return probe.chargedBytes();
}

// Sheets charge one budget; a sheet gone gives its charge back.
TEST(WorkbookCellStore, SheetsShareOneBudget) {
    ASSERT_GT(bytesOfOneCell(), 0u);
    CellBudget budget;
    budget.limit = 100 * bytesOfOneCell();
    auto fill = [](SheetData& s, int cells) {
        for (int i = 1; i <= cells; ++i) s.setNumber(i, kMaxCols, i);
    };
    {
        SheetData first(nullptr, &budget);
        fill(first, 50);
        EXPECT_EQ(budget.used, first.chargedBytes());
        EXPECT_GT(budget.used, 0u);
        SheetData second(nullptr, &budget);
        EXPECT_THROW(fill(second, 100), CellBudgetExceeded);
        EXPECT_LE(budget.used, budget.limit);
    }
    EXPECT_EQ(budget.used, 0u);
    SheetData again(nullptr, &budget);
    fill(again, 100);  // 100 cells fit alone
    again.finish();
    EXPECT_EQ(again.storedCells(), 100u);
}

// ---- the fixtures

struct FarColumnCase {
    const char* file;
    std::vector<std::pair<std::string, int>> sheets;  // name, factor: row i holds factor * i
    int lastColumn;
};

const FarColumnCase kFarColumn[] = {
    {"xlsx_cases/far_column_rows.xlsx", {{"Far", 1}}, 16384},
    {"xls/far_column_rows.xls", {{"First", 1}, {"Second", 2}}, 256},
};

// 1,000 rows of one number in the last column read in memory for 1,000
// cells a sheet (a dense store took 1,000 x 16,384 x 16 bytes, 262 MB, for
// the .xlsx sheet; 4 MB for each .xls sheet).
TEST(WorkbookFarColumn, SheetsTakeMemoryForTheirCellsOnly) {
    for (const auto& c : kFarColumn) {
        SCOPED_TRACE(c.file);
        auto wb = Workbook::open(fixture(c.file));
        auto* basic = dynamic_cast<BasicWorkbook*>(wb.get());
        ASSERT_NE(basic, nullptr);
        for (const auto& [name, factor] : c.sheets) {
            SCOPED_TRACE(name);
            wb->selectSheet(name);
            EXPECT_EQ(wb->lastRow(), 1000);
            EXPECT_EQ(wb->lastColumn(), c.lastColumn);
            for (int r : {1, 2, 499, 1000}) {
                EXPECT_EQ(wb->cellNumber(r, c.lastColumn), factor * r) << r;
                EXPECT_TRUE(wb->cellValue(r, 1).isEmpty()) << r;
                EXPECT_TRUE(wb->cellValue(r, c.lastColumn - 1).isEmpty()) << r;
            }
        }
        EXPECT_GT(basic->cellBytes(), 0u);
        EXPECT_LE(basic->cellBytes(), c.sheets.size() * 1000 * kBytesPerCellAtMost);
    }
}

// A budget that holds one sheet of the .xls fixture and not two: the second
// sheet ends in an error naming file and sheet, the first still reads, and
// the failed sheet leaves no charge behind. The .xlsx sheet under a budget
// of fewer than 500 cells fails the same way.
TEST(WorkbookFarColumn, OneBudgetForAllTheSheets) {
    {
        const std::string path = fixture("xls/far_column_rows.xls");
        auto wb = Workbook::open(path);
        auto* basic = dynamic_cast<BasicWorkbook*>(wb.get());
        ASSERT_NE(basic, nullptr);
        wb->selectSheet("First");
        EXPECT_EQ(wb->lastRow(), 1000);
        const uint64_t first = basic->cellBytes();
        const uint64_t limit = first + first / 2;
        basic->setCellBudget(limit);
        wb->selectSheet("Second");
        const std::string msg = workbookErrorOf([&] { (void)wb->lastRow(); });
        for (const std::string& piece :
             {"\"" + path + "\"", std::string("sheet \"Second\""), std::to_string(limit) + " bytes"})
            EXPECT_NE(msg.find(piece), std::string::npos) << msg;
        EXPECT_EQ(basic->cellBytes(), first);
        wb->selectSheet("First");
        EXPECT_EQ(wb->cellNumber(1000, 256), 1000);
    }
    {
        const std::string path = fixture("xlsx_cases/far_column_rows.xlsx");
        auto wb = Workbook::open(path);
        auto* basic = dynamic_cast<BasicWorkbook*>(wb.get());
        ASSERT_NE(basic, nullptr);
        basic->setCellBudget(500 * bytesOfOneCell() - 1);
        const std::string msg = workbookErrorOf([&] { (void)wb->lastRow(); });
        for (const std::string& piece : {"\"" + path + "\"", std::string("sheet \"Far\""),
                                         std::to_string(500 * bytesOfOneCell() - 1) + " bytes"})
            EXPECT_NE(msg.find(piece), std::string::npos) << msg;
        EXPECT_EQ(basic->cellBytes(), 0u);
    }
}

// The default budget holds every workbook the programs read with room to
// spare: a whole .xls sheet of numbers (65,536 rows of 256).
TEST(WorkbookFarColumn, DefaultBudgetHoldsAWholeXlsSheet) {
    EXPECT_EQ(CellBudget().limit, quor::kMaxWorkbookCellBytes);
    EXPECT_GE(quor::kMaxWorkbookCellBytes, uint64_t{65536} * 256 * bytesOfOneCell());
}

// ---- files larger than the reader takes, and memory running out

// An .xls file one byte past the cap, made sparse so that it takes no disk,
// is refused by its size, before it is read, in either of the forms an .xls
// file starts with.
TEST(WorkbookLimits, XlsFilePastTheCapIsRefused) {
    const std::string path = "/tmp/quor_xls_cap_" + std::to_string(::getpid()) + ".xls";
    const std::vector<std::vector<unsigned char>> heads = {
        {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1},  // a compound file
        {0x09, 0x08, 0x10, 0x00, 0x00, 0x05, 0x05, 0x00},  // a bare BIFF5 record stream
    };
    for (const auto& head : heads) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
        }
        std::filesystem::resize_file(path, quor::kMaxXlsFileBytes + 1);
        const std::string msg = workbookErrorOf([&] { Workbook::open(path); });
        EXPECT_NE(msg.find("\"" + path + "\""), std::string::npos) << msg;
        EXPECT_NE(msg.find("larger than the 1024 MiB"), std::string::npos) << msg;
    }
    std::filesystem::remove(path);
}

// Memory that runs out, while the file is read or while a sheet is, ends in
// an error naming the file (and the sheet), not in std::bad_alloc.
TEST(WorkbookLimits, MemoryRunningOutIsAnErrorNamingTheFile) {
    for (const auto& c : kFarColumn) {
        const std::string path = fixture(c.file);
        SCOPED_TRACE(path);
        const std::string sheet = c.sheets.front().first;
        if (path.compare(path.size() - 4, 4, ".xls") == 0) {
            // the whole file, 30 KB, is read at open
            std::string msg;
            {
                FailAllocationsAbove limit(16 << 10);
                msg = workbookErrorOf([&] { Workbook::open(path); });
            }
            EXPECT_NE(msg.find("\"" + path + "\""), std::string::npos) << msg;
            EXPECT_NE(msg.find("does not fit in memory"), std::string::npos) << msg;
        }
        auto wb = Workbook::open(path);
        wb->selectSheet(sheet);
        std::string msg;
        bool badAlloc = false;
        {
            // 1,000 cells take more than 8 KB wherever they are stored
            FailAllocationsAbove limit(8 << 10);
            try {
                (void)wb->lastRow();
            } catch (const WorkbookError& e) {
                msg = e.what();
            } catch (const std::bad_alloc&) {
                badAlloc = true;
            }
        }
        EXPECT_FALSE(badAlloc) << "std::bad_alloc left the reader";
        EXPECT_NE(msg.find("\"" + path + "\""), std::string::npos) << msg;
        EXPECT_NE(msg.find("sheet \"" + sheet + "\" does not fit in memory"), std::string::npos) << msg;
    }
}

}  // namespace
