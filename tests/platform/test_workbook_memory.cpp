// What the workbook readers hold in memory: cells stored as they come, not
// as rows up to their last column; one budget for all the cells of a
// workbook, charged at least what the cells and number formats really take;
// a cap on the .xls file; memory running out as an error naming the file;
// and messages that quote a short prefix of a huge value. Fixtures:
// tests/fixtures/workbook/make_far_column_sheets.py and
// tests/fixtures/workbook/xlsx_cases/make_budget_cases.py.
#include "platform/workbook.h"
#include "bench/xls_generator.h"
#include "workbook_test_util.h"
#include "bench/xlsx_generator.h"
#include "platform/workbook_detail.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

// Allocations above the threshold fail while a test sets one (0: never), so
// that running out of memory can be shown without exhausting the machine.
// The bytes live (as the allocator counts them, each block's usable size),
// their peak and the number of allocations are counted, so that what the
// reader charges can be set against what it really holds.
namespace {
thread_local size_t gFailAllocationsAbove = 0;
thread_local uint64_t gLiveBytes = 0;
thread_local uint64_t gPeakBytes = 0;
thread_local uint64_t gAllocations = 0;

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
    void* p = std::malloc(n ? n : 1);
    if (p) {
        gLiveBytes += malloc_usable_size(p);
        gPeakBytes = std::max(gPeakBytes, gLiveBytes);
        ++gAllocations;
    }
    return p;
}
void release(void* p) noexcept {
    if (!p) return;
    const uint64_t n = malloc_usable_size(p);
    gLiveBytes -= std::min(n, gLiveBytes);
    std::free(p);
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
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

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

// Writes `rows` rows of `cols` numbers, in order, from column `first`.
void fill(SheetData& s, int rows, int cols = 1, int first = kMaxCols - 255) {
    for (int r = 1; r <= rows; ++r)
        for (int c = first; c < first + cols; ++c) s.setNumber(r, c, r * 1000.0 + c);
}

// The most such a sheet is charged while it loads and is finished: what its
// lists hold with their spare room, and the old lists while they grow.
uint64_t peakChargeOf(int rows, int cols = 1) {
    CellBudget probe;
    {
        SheetData sheet(nullptr, &probe);
        fill(sheet, rows, cols);
        sheet.finish();
    }
    return probe.peak;
}

// Sheets charge one budget; a sheet gone gives its charge back.
TEST(WorkbookCellStore, SheetsShareOneBudget) {
    CellBudget budget;
    budget.limit = peakChargeOf(100);
    ASSERT_GT(budget.limit, 0u);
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
        const uint64_t limit = peakChargeOf(500) - 1;
        basic->setCellBudget(limit);
        const std::string msg = workbookErrorOf([&] { (void)wb->lastRow(); });
        for (const std::string& piece :
             {"\"" + path + "\"", std::string("sheet \"Far\""), std::to_string(limit) + " bytes"})
            EXPECT_NE(msg.find(piece), std::string::npos) << msg;
        EXPECT_EQ(basic->cellBytes(), 0u);
    }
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

// ---- charges set against what is really held

// Counts what is allocated from its start: the peak and what is live now,
// beyond what was live at the start, and the number of allocations.
struct AllocationCount {
    uint64_t base = gLiveBytes, allocations = gAllocations;
    AllocationCount() { gPeakBytes = gLiveBytes; }
    uint64_t peak() const { return gPeakBytes - std::min(base, gPeakBytes); }
    uint64_t live() const { return gLiveBytes - std::min(base, gLiveBytes); }
    uint64_t made() const { return gAllocations - allocations; }
};

struct OrderCase {
    const char* what;
    int rows, cols;
    bool reverseRows, shuffled, texts;
    uint64_t hint;  // expect(); 0: none
};

// A sheet is charged, at every moment, at least what its lists and texts
// take: the peak of what the allocator holds for it is within the peak
// charge, in row order and in any other, and once finished what it holds
// is within what it is charged. A text is made by the caller before it is
// charged: one text's block is the margin.
TEST(WorkbookCellStore, ChargeCoversWhatTheSheetHolds) {
    const OrderCase cases[] = {
        {"rows in order", 300, 200, false, false, false, 0},
        {"rows in reverse order", 300, 200, true, false, false, 0},
        {"cells shuffled, some written twice", 300, 200, false, true, false, 0},
        {"texts of their own, rows in reverse order", 200, 100, true, false, true, 0},
        {"the size the file states", 300, 200, false, false, false, 60000},
        {"a stated size far too small", 300, 200, false, false, false, 100},
        {"a stated size of the whole grid", 300, 200, true, false, false, uint64_t{kMaxRows} * kMaxCols},
        // Lists of more than one block: 131,072 cells fill two, and a tenth
        // more, written twice, take a third, given back when they go.
        {"rows in order, two blocks", 512, 256, false, false, false, 0},
        {"rows in reverse order, two blocks", 512, 256, true, false, false, 0},
        {"cells shuffled, some written twice, three blocks", 512, 256, false, true, false, 0},
        {"70,000 texts of their own, rows in reverse order", 700, 200, true, false, true, 0},
    };
    const std::string longText(40, 'y');
    const uint64_t margin = 256;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The writes: every cell once, and with `shuffled` a tenth of them
        // twice (the later value wins), in a fixed pseudo-random order.
        struct W {
            int row, col;
            double value;
        };
        std::vector<W> writes;
        for (int i = 0; i < c.rows; ++i) {
            const int r = c.reverseRows ? c.rows - i : i + 1;
            for (int col = 1; col <= c.cols; ++col) writes.push_back({r, col, r * 1000.0 + col});
        }
        if (c.shuffled) {
            for (size_t i = 0; i < writes.size(); i += 10) writes.push_back({writes[i].row, writes[i].col, -1.0});
            uint64_t x = 88172645463325252ull;
            for (size_t i = writes.size() - 1; i > 0; --i) {
                x ^= x << 13, x ^= x >> 7, x ^= x << 17;
                std::swap(writes[i], writes[x % (i + 1)]);
            }
            // The second write of a cell comes after its first.
            std::vector<bool> seen(static_cast<size_t>(c.rows + 1) * (c.cols + 1));
            for (auto& w : writes) {
                const size_t at = static_cast<size_t>(w.row) * (c.cols + 1) + w.col;
                const bool first = !seen[at];
                seen[at] = true;
                w.value = first ? w.row * 1000.0 + w.col : -w.row * 1000.0 - w.col;
            }
        }
        CellBudget budget;
        {
            AllocationCount count;
            SheetData sheet(nullptr, &budget);
            if (c.hint) sheet.expect(c.hint);
            for (const auto& w : writes) {
                if (c.texts && w.col % 2 == 0) sheet.setText(w.row, w.col, w.col % 4 == 0 ? longText : "t");
                else sheet.setNumber(w.row, w.col, w.value);
            }
            sheet.finish();
            EXPECT_LE(count.peak(), budget.peak + margin);
            EXPECT_LE(count.live(), sheet.chargedBytes());
            EXPECT_EQ(sheet.chargedBytes(), budget.used);
            // Not charged much beyond it either: a stated size not used is
            // given back.
            EXPECT_LE(sheet.chargedBytes(), 2 * count.live() + 4096);
            // Every cell reads back, the later of two writes.
            ASSERT_EQ(sheet.storedCells(), static_cast<size_t>(c.rows) * c.cols);
            EXPECT_EQ(sheet.lastRow(), c.rows);
            EXPECT_EQ(sheet.lastColumn(), c.cols);
            for (int r = 1; r <= c.rows; ++r) {
                for (int col = 1; col <= c.cols; ++col) {
                    const quor::CellValue v = sheet.value(r, col);
                    if (c.texts && col % 2 == 0) {
                        ASSERT_EQ(v.text, col % 4 == 0 ? longText : "t") << r << "," << col;
                    } else {
                        const bool twice = c.shuffled && ((r - 1) * c.cols + col - 1) % 10 == 0;
                        ASSERT_EQ(v.number, (twice ? -1 : 1) * (r * 1000.0 + col)) << r << "," << col;
                    }
                }
            }
        }
        EXPECT_EQ(budget.used, 0u);
    }
}

// A stated size makes the lists once: the cells it announces are stored
// without another allocation. A stated size of the whole grid costs no more
// than the bound on what is trusted (and half of a small budget at most),
// and what is not used is given back when the sheet is finished.
TEST(WorkbookCellStore, AStatedSizeIsTrustedWithinBounds) {
    {
        SheetData sheet;
        sheet.expect(2000);
        AllocationCount count;
        fill(sheet, 100, 20);
        EXPECT_EQ(count.made(), 0u);
        sheet.finish();
        EXPECT_EQ(sheet.value(100, kMaxCols - 255 + 19).number, 100 * 1000.0 + kMaxCols - 255 + 19);
    }
    const uint64_t wholeGrid = uint64_t{kMaxRows} * kMaxCols;
    struct BudgetCase {
        uint64_t limit, chargedAtMost;
    };
    for (const BudgetCase& b : {BudgetCase{quor::kMaxWorkbookCellBytes, uint64_t{64} << 20},
                                BudgetCase{uint64_t{1} << 20, (uint64_t{1} << 19) + (64 << 10)}}) {
        SCOPED_TRACE(b.limit);
        CellBudget budget;
        budget.limit = b.limit;
        SheetData sheet(nullptr, &budget);
        sheet.expect(wholeGrid);
        EXPECT_LE(sheet.chargedBytes(), b.chargedAtMost);
        fill(sheet, 3);
        sheet.finish();
        EXPECT_EQ(sheet.lastRow(), 3);
        EXPECT_LE(sheet.chargedBytes(), 3 * kBytesPerCellAtMost);
    }
}

// A sheet of many blocks of cells grows without holding its cells twice:
// once its first block is whole, what it is charged, and what the
// allocator holds for it, only grow (the peak is what it holds at the
// end), and the charge is its cells' bytes (a cell and its column, and
// where each row begins) with a block of spare room at most. (Lists that
// doubled held their old and new blocks at once: at the step from 262,144
// to 524,288 cells, 1.5 times what they held after.)
TEST(WorkbookCellStore, GrowingHoldsNoSecondCopy) {
    constexpr uint64_t kBlock = quor::workbook_detail::BlockList<quor::workbook_detail::Cell>::kBlockItems;
    constexpr int kCols = 64;
    const int rows = static_cast<int>(5 * kBlock / kCols) + 1;  // into a sixth block
    const uint64_t cells = uint64_t{static_cast<unsigned>(rows)} * kCols;
    const uint64_t perCell = sizeof(quor::workbook_detail::Cell) + sizeof(uint16_t);
    const uint64_t perRow = 2 * sizeof(uint32_t);
    CellBudget budget;
    AllocationCount count;
    SheetData sheet(nullptr, &budget);
    fill(sheet, rows, kCols);
    const uint64_t peak = count.peak(), live = count.live();
    EXPECT_EQ(budget.peak, budget.used);
    EXPECT_EQ(peak, live);
    EXPECT_LE(live, sheet.chargedBytes());
    EXPECT_GE(sheet.chargedBytes(), cells * perCell + rows * perRow);
    // Each block of each list rounds up to a page.
    EXPECT_LE(sheet.chargedBytes(), (cells + kBlock) * perCell + rows * perRow + 4 * (cells / kBlock + 2) * 4096);
    sheet.finish();
    EXPECT_EQ(sheet.lastRow(), rows);
    EXPECT_EQ(sheet.value(rows, kMaxCols - 255 + kCols - 1).number, rows * 1000.0 + kMaxCols - 255 + kCols - 1);
    EXPECT_LE(count.live(), sheet.chargedBytes());
}

struct CodeShape {
    const char* what;
    std::string code;
};

// Reading a number format takes no more than its bound, known before it is
// read, in every shape that makes many tokens, texts or sections; what the
// read code keeps is within what it says it holds. A code of nothing but
// ";" keeps four sections whatever its length.
TEST(WorkbookNumberFormatMemory, ReadingACodeStaysWithinItsBound) {
    using quor::workbook_detail::allocationBytes;
    using quor::workbook_detail::NumberFormatCode;
    const size_t n = 200000;
    auto repeat = [&](const std::string& unit) {
        std::string s;
        while (s.size() + unit.size() <= n) s += unit;
        return s;
    };
    const CodeShape shapes[] = {
        {"empty sections", repeat(";")},
        {"digit placeholders", repeat("0")},
        {"placeholders and points", repeat("#.")},
        {"points alone", repeat(".")},
        {"commas between placeholders", repeat("0,")},
        {"letters", repeat("a")},
        {"escaped letters", repeat("\\a")},
        {"quoted texts", repeat("\"ab\"")},
        {"one quoted text", "\"" + std::string(n - 2, 'q') + "\""},
        {"blanks and fills", repeat("_x*y")},
        {"date parts", repeat("dm")},
        {"elapsed hours", repeat("[h]")},
        {"exponents", repeat("E+")},
        {"system date sections", repeat("[$-F800];")},
        {"colours and conditions", repeat("[Red][>=1]0;")},
        {"era letters", repeat("ge")},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.what);
        const size_t length = shape.code.size();
        AllocationCount count;
        {
            std::string code = shape.code;
            NumberFormatCode f(std::move(code));
            EXPECT_LE(count.peak(), NumberFormatCode::bytesAtMost(length));
            EXPECT_LE(count.live(), f.heapBytes());
            EXPECT_LE(f.heapBytes(), NumberFormatCode::bytesAtMost(length));
            if (shape.code[0] == ';') {
                EXPECT_LE(f.heapBytes(), allocationBytes(length + 1) + 4096);
            }
            (void)f.format(1234.5);
        }
    }
}

// The format codes of a workbook are charged at their true size: 400 codes
// of 40,000 characters each, a short first section and empty ones, open
// (at 64 bytes a character they took 1 GB and were refused) and keep about
// their characters; a code of 8,000,000 ";" in a 10 KB file is refused
// before it is read, naming the file and the format.
TEST(WorkbookNumberFormatMemory, CodesAreChargedAtTheirTrueSize) {
    const std::string dir = fixture("xlsx_cases/");
    {
        const std::string path = dir + "many_empty_sections.xlsx";
        AllocationCount count;
        auto wb = Workbook::open(path);
        auto* basic = dynamic_cast<BasicWorkbook*>(wb.get());
        ASSERT_NE(basic, nullptr);
        EXPECT_EQ(wb->cellText(1, 1), "n0=5");
        EXPECT_EQ(wb->cellText(2, 1), "n399=7");
        EXPECT_EQ(wb->cellText(3, 1), "");
        const uint64_t characters = 400 * 40008;
        EXPECT_LE(basic->formatBytes(), characters + 400 * 4096);
        EXPECT_LE(count.peak(), uint64_t{256} << 20);
    }
    {
        const std::string path = dir + "empty_sections_format.xlsx";
        AllocationCount count;
        const std::string msg = workbookErrorOf([&] { Workbook::open(path); });
        for (const std::string& piece : {"\"" + path + "\"", std::string("number format 164"),
                                         std::string("8000000 characters"), std::string("512 MiB")})
            EXPECT_NE(msg.find(piece), std::string::npos) << msg;
        EXPECT_LE(count.peak(), uint64_t{256} << 20);
    }
}

// A sheet stating the whole grid as its size, with three cells, takes what
// three cells take.
TEST(WorkbookFarColumn, ALyingDimensionCostsNothingMuch) {
    const std::string path = fixture("xlsx_cases/lying_dimension.xlsx");
    auto wb = Workbook::open(path);
    auto* basic = dynamic_cast<BasicWorkbook*>(wb.get());
    ASSERT_NE(basic, nullptr);
    EXPECT_EQ(wb->lastRow(), kMaxRows);
    EXPECT_EQ(wb->lastColumn(), kMaxCols);
    EXPECT_EQ(wb->cellNumber(kMaxRows, kMaxCols), 2);
    EXPECT_EQ(wb->cellNumber(1, 3), 3);
    EXPECT_LE(basic->cellBytes(), 3 * kBytesPerCellAtMost);
}

// ---- messages about huge values

struct HugeValueCase {
    const char* sheet;
    std::string cell;
    bool load;  // the error comes when the sheet loads, else from cellNumber
    const char* says;
};

// A cell of 10,000,000 characters that is no number, no date: the message
// names file, sheet and cell and quotes the first 80 characters.
TEST(WorkbookMessages, AHugeValueIsQuotedByItsStart) {
    const std::string path = fixture("xlsx_cases/huge_text.xlsx");
    const HugeValueCase cases[] = {
        {"Texts", "A1", false, "which is not a number"},  // a shared text
        {"Texts", "B1", false, "which is not a number"},  // an inline text
        {"Dates", "C1", true, "bad date"},
        {"Numbers", "D1", true, "bad number"},
    };
    const std::string start = "\"" + std::string(quor::kQuotedValueChars, 'x') + "...\"";
    auto wb = Workbook::open(path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        wb->selectSheet(c.sheet);
        const int col = c.cell[0] - 'A' + 1;
        const std::string msg =
            workbookErrorOf([&] { c.load ? (void)wb->lastRow() : (void)wb->cellNumber(1, col); });
        EXPECT_LT(msg.size(), path.size() + 250) << msg.substr(0, 400);
        for (const std::string& piece : {"\"" + path + "\"", "\"" + std::string(c.sheet) + "\"", c.cell, start,
                                         std::string(c.says)})
            EXPECT_NE(msg.find(piece), std::string::npos) << msg.substr(0, 400);
    }
}

// A workbook whose names are huge, made here: sheet "<huge>" has no
// relationship, sheet "<huge>2" a part that is no XML, sheet "Target" a
// relationship whose target is huge and missing, sheet "<huge>3" a part of
// 2 MB, sheet "<huge>4" the text "word" in A1.
std::string writeHugeNames(const std::string& path, const std::string& huge) {
    const std::string rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::string big = "<worksheet><sheetData>";
    for (int r = 1; big.size() < (2u << 20); ++r)
        big += "<row r=\"" + std::to_string(r) + "\"><c><v>" + std::to_string(r) + "</v></c></row>";
    big += "</sheetData></worksheet>";
    const std::vector<std::string> names = {"_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                                            "xl/worksheets/bad.xml", "xl/worksheets/big.xml",
                                            "xl/worksheets/text.xml"};
    const std::vector<std::string> parts = {
        "<Relationships><Relationship Id=\"w\" Type=\"" + rels + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
        "</Relationships>",
        "<workbook xmlns:r=\"" + rels + "\"><sheets><sheet name=\"" + huge + "\" r:id=\"none\"/><sheet name=\"" +
            huge + "2\" r:id=\"bad\"/><sheet name=\"Target\" r:id=\"far\"/><sheet name=\"" + huge +
            "3\" r:id=\"big\"/><sheet name=\"" + huge + "4\" r:id=\"text\"/></sheets></workbook>",
        "<Relationships><Relationship Id=\"bad\" Target=\"worksheets/bad.xml\"/><Relationship Id=\"far\" "
        "Target=\"" + huge + "\"/><Relationship Id=\"big\" Target=\"worksheets/big.xml\"/>"
        "<Relationship Id=\"text\" Target=\"worksheets/text.xml\"/></Relationships>",
        "<worksheet><sheetData><row r=\"1></row></sheetData></worksheet>",
        big,
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>word</t></is></c></row>"
        "</sheetData></worksheet>"};
    quor::testgen::writeZipPackage(path, names, parts);
    return path;
}

struct HugeNameCase {
    const char* what;
    int sheet;  // the sheet selected (0-based); -1: select the huge name
    std::string says, quotes;
};

// Names from the file (sheet names, relationship targets) and a sheet name
// asked for are quoted by their first 80 bytes, as values are, while the
// file's path is quoted whole. Allocations of more than 256 KiB fail while
// the sheet loads, so that no message may copy a name of 1 MiB; a sheet
// that does not fit then ends in the reader's error all the same.
TEST(WorkbookMessages, HugeNamesAreQuotedByTheirStart) {
    const std::string huge = std::string(78, 'n') + "\xC3\xA4" + std::string(1 << 20, 'n');
    const std::string start = "\"" + huge.substr(0, 80) + "...\"";
    const std::string path =
        writeHugeNames("/tmp/quor_huge_names_" + std::to_string(::getpid()) + ".xlsx", huge);
    const HugeNameCase cases[] = {
        {"a sheet without a part", 0, "has no part in the package", "sheet " + start},
        {"a sheet that is no XML", 1, "not valid XML", "sheet " + start},
        {"a missing target", 2, "is missing", "part \"xl/" + huge.substr(0, 77) + "...\""},
        {"a sheet that does not fit in memory", 3, "does not fit in memory", "sheet " + start},
        {"a sheet asked for that is absent", -1, "not found in workbook", "Sheet " + start},
    };
    auto wb = Workbook::open(path);
    const std::vector<std::string> sheets = wb->sheetNames();
    const std::string absent = huge + "x";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string msg;
        {
            FailAllocationsAbove limit(256 << 10);
            msg = workbookErrorOf([&] {
                if (c.sheet < 0) {
                    wb->selectSheet(absent);
                } else {
                    wb->selectSheet(sheets[static_cast<size_t>(c.sheet)]);
                    (void)wb->lastRow();
                }
            });
        }
        EXPECT_LT(msg.size(), path.size() + 250) << msg.substr(0, 400);
        for (const std::string& piece : {"\"" + path + "\"", c.quotes, c.says})
            EXPECT_NE(msg.find(piece), std::string::npos) << msg.substr(0, 400);
    }
    // A cell that holds no number names its sheet the same way.
    wb->selectSheet(sheets[4]);
    const std::string msg4 = workbookErrorOf([&] { (void)wb->cellNumber(1, 1); });
    EXPECT_LT(msg4.size(), path.size() + 250) << msg4.substr(0, 400);
    for (const std::string& piece : {"\"" + path + "\"", "Cell A1 of sheet " + start, std::string("\"word\"")})
        EXPECT_NE(msg4.find(piece), std::string::npos) << msg4.substr(0, 400);
    // With no memory left even for a message naming the file, the reader's
    // error still comes, in words made beforehand.
    wb->selectSheet(sheets[3]);
    bool thrown = false;
    std::string msg;
    {
        FailAllocationsAbove limit(1);
        try {
            (void)wb->lastRow();
        } catch (const WorkbookError& e) {
            thrown = true;
            FailAllocationsAbove none(0);
            msg = e.what();
        }
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(msg, "A sheet of a workbook does not fit in memory");
    std::filesystem::remove(path);
}

// Formatting a value with a code of 200,000 placeholders takes memory for
// the text it shows, not for the code's length.
TEST(WorkbookNumberFormatMemory, AValueTakesWhatItShows) {
    using quor::workbook_detail::NumberFormatCode;
    const std::string hashes(200000, '#');
    const struct {
        const char* what;
        std::string code;
    } shapes[] = {
        {"decimal places", "0." + hashes},
        {"integer and decimal places", hashes + "." + hashes},
        {"exponent places", "0.0E+0" + hashes},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.what);
        const NumberFormatCode f(shape.code);
        AllocationCount count;
        for (double v : {1.25, 123456.789, 0.001}) EXPECT_LE(f.format(v).size(), 24u);
        EXPECT_LE(count.peak(), 4096u);
    }
}

// The prefix ends at a character's start: a character of two, three or four
// bytes across the 80th byte is left out whole.
TEST(WorkbookMessages, TheQuotedStartEndsBetweenCharacters) {
    const struct {
        std::string value, quoted;
    } cases[] = {
        {std::string(80, 'a'), "\"" + std::string(80, 'a') + "\""},
        {std::string(81, 'a'), "\"" + std::string(80, 'a') + "...\""},
        {std::string(79, 'a') + "\xC3\xA9", "\"" + std::string(79, 'a') + "...\""},
        {std::string(78, 'a') + "\xE2\x82\xAC", "\"" + std::string(78, 'a') + "...\""},
        {std::string(77, 'a') + "\xF0\x9F\x98\x80" + "b", "\"" + std::string(77, 'a') + "...\""},
        {std::string(78, 'a') + "\xC3\xA9" + "b", "\"" + std::string(78, 'a') + "\xC3\xA9...\""},
        {"", "\"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quor::quotedValue(c.value), c.quoted) << c.value.size();
}

// The same count, signed, for comparisons with what a reader charges.
struct CountAllocations {
    AllocationCount count;
    int64_t live() const { return static_cast<int64_t>(count.live()); }
    int64_t peak() const { return static_cast<int64_t>(count.peak()); }
};

// ---- what the readers hold besides cells

// A text table charges what it holds: at least the bytes the allocator
// really gives its list and texts, and not much more (the allocator's own
// header of each block, and the last page of the list's), whatever the
// texts' lengths.
TEST(WorkbookTextTable, ChargesWhatItsTextsHold) {
    CellBudget budget;
    {
        CountAllocations count;
        quor::workbook_detail::TextTable table(&budget);
        size_t blocks = 1;  // the list
        for (int i = 0; i < 3000; ++i) {
            const size_t length = static_cast<size_t>(i % 7 == 0 ? 1000 : i % 40);
            ASSERT_TRUE(table.add(std::string(length, 'a')));
            blocks += length > 15;
        }
        EXPECT_EQ(table.size(), 3000u);
        EXPECT_EQ(budget.used, table.chargedBytes());
        EXPECT_EQ(budget.held, table.chargedBytes());
        EXPECT_GE(static_cast<int64_t>(table.chargedBytes()), count.live());
        EXPECT_LE(static_cast<int64_t>(table.chargedBytes()), count.live() + static_cast<int64_t>(32 * blocks + 4096));
        table.clear();
        EXPECT_EQ(budget.used, 0u);
    }
    EXPECT_EQ(budget.used, 0u);
}

// A text that would take the table past its budget is refused, and nothing
// of it is kept or charged; a count stated beyond the budget is let go.
TEST(WorkbookTextTable, RefusesTextsPastTheBudget) {
    CellBudget budget;
    budget.limit = 4096;
    quor::workbook_detail::TextTable table(&budget);
    table.expect(1u << 30);
    EXPECT_EQ(budget.used, 0u);
    size_t added = 0;
    while (table.add(std::string(100, 'x'))) ++added;
    EXPECT_GT(added, 0u);
    EXPECT_EQ(table.size(), added);
    EXPECT_LE(budget.used, budget.limit);
    // 100 characters take 32 bytes in the list and a block of 112.
    EXPECT_LE(added, 4096u / (32 + 112));
    EXPECT_GE(added, 4096u / (32 + 112) / 2);
}

// ---- hostile files made here, too large to keep as fixtures

void put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// A zip package written entry by entry, every part deflated. A part may be
// a pattern repeated (never held whole) and its packed data padded with
// zeros after the end of its compressed stream, so that a large part
// inflates to fewer times its packed size than the reader's ratio cap.
class ZipWriter {
public:
    explicit ZipWriter(const std::string& path) : out_(path, std::ios::binary | std::ios::trunc) {}

    void add(const std::string& name, const std::string& text) { add(name, text, "", 0, "", 0); }

    // head, `count` times pattern, tail; padded to `packedAtLeast` bytes.
    void add(const std::string& name, const std::string& head, const std::string& pattern, uint64_t count,
             const std::string& tail, uint64_t packedAtLeast) {
        Entry e{name, static_cast<uint32_t>(out_.tellp()), 0, 0, 0};
        std::string local;
        put32(local, 0x04034b50);
        put16(local, 20);
        put16(local, 0);
        put16(local, 8);
        put16(local, 0);
        put16(local, 0x21);
        put32(local, 0);
        put32(local, 0);
        put32(local, 0);
        put16(local, static_cast<uint32_t>(name.size()));
        put16(local, 0);
        out_ << local << name;
        z_stream z{};
        ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        uLong crc = crc32(0, nullptr, 0);
        uint64_t packed = 0, size = 0;
        std::vector<unsigned char> buffer(1 << 16);
        auto feed = [&](const std::string& data, int flush) {
            crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
            size += data.size();
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
            z.avail_in = static_cast<uInt>(data.size());
            do {
                z.next_out = buffer.data();
                z.avail_out = static_cast<uInt>(buffer.size());
                deflate(&z, flush);
                const size_t n = buffer.size() - z.avail_out;
                out_.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(n));
                packed += n;
            } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in != 0));
        };
        feed(head, Z_NO_FLUSH);
        const uint64_t perChunk = pattern.empty() ? 0 : std::max<uint64_t>(1, (1 << 20) / pattern.size());
        std::string chunk;
        for (uint64_t left = count; left > 0;) {
            const uint64_t k = std::min(left, perChunk);
            if (chunk.size() != k * pattern.size()) {
                chunk.clear();
                for (uint64_t i = 0; i < k; ++i) chunk += pattern;
            }
            feed(chunk, Z_NO_FLUSH);
            left -= k;
        }
        feed(tail, Z_FINISH);
        deflateEnd(&z);
        if (packed < packedAtLeast) {
            const std::string zeros(1 << 20, '\0');
            for (uint64_t left = packedAtLeast - packed; left > 0;) {
                const uint64_t k = std::min<uint64_t>(left, zeros.size());
                out_.write(zeros.data(), static_cast<std::streamsize>(k));
                left -= k;
            }
            packed = packedAtLeast;
        }
        ASSERT_LT(packed, uint64_t{1} << 32);
        ASSERT_LT(size, uint64_t{1} << 32);
        e.crc = static_cast<uint32_t>(crc);
        e.packed = static_cast<uint32_t>(packed);
        e.size = static_cast<uint32_t>(size);
        const auto end = out_.tellp();
        std::string sizes;
        put32(sizes, e.crc);
        put32(sizes, e.packed);
        put32(sizes, e.size);
        out_.seekp(e.offset + 14);
        out_ << sizes;
        out_.seekp(end);
        entries_.push_back(e);
    }

    // The package's relationships and a workbook of one sheet `sheet`, its
    // part "xl/worksheets/sheet1.xml", with shared strings and styles at
    // their usual names (each added by the caller, or left out).
    void addWorkbook(const std::string& sheet) {
        const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
        const std::string rels = "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"";
        add("_rels/.rels", "<Relationships " + rels + "><Relationship Id=\"rId1\" Type=\"" + rel +
                               "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
        add("xl/workbook.xml", "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                               "xmlns:r=\"" + rel + "\"><sheets><sheet name=\"" + sheet +
                                   "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
        add("xl/_rels/workbook.xml.rels",
            "<Relationships " + rels + "><Relationship Id=\"rId1\" Type=\"" + rel +
                "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + rel +
                "/sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" Type=\"" + rel +
                "/styles\" Target=\"styles.xml\"/></Relationships>");
    }

    void finish() {
        const uint32_t start = static_cast<uint32_t>(out_.tellp());
        std::string dir;
        for (const Entry& e : entries_) {
            put32(dir, 0x02014b50);
            put16(dir, 20);
            put16(dir, 20);
            put16(dir, 0);
            put16(dir, 8);
            put16(dir, 0);
            put16(dir, 0x21);
            put32(dir, e.crc);
            put32(dir, e.packed);
            put32(dir, e.size);
            put16(dir, static_cast<uint32_t>(e.name.size()));
            put32(dir, 0);  // extra field and comment lengths
            put32(dir, 0);  // disk, internal attributes
            put32(dir, 0);  // external attributes
            put32(dir, e.offset);
            dir += e.name;
        }
        put32(dir, 0x06054b50);
        put32(dir, 0);
        put16(dir, static_cast<uint32_t>(entries_.size()));
        put16(dir, static_cast<uint32_t>(entries_.size()));
        put32(dir, static_cast<uint32_t>(dir.size() - 12));
        put32(dir, start);
        put16(dir, 0);
        out_ << dir;
        out_.close();
    }

private:
    struct Entry {
        std::string name;
        uint32_t offset, crc, packed, size;
    };
    std::ofstream out_;
    std::vector<Entry> entries_;
};

// A workbook of one sheet whose cell A1 is shared string 0, and a shared
// strings part of `items` empty items, its packed data padded so that it
// inflates to 199 times its packed size. With `inStyles`, the items are
// empty elements in the styles part instead, which the reader parses whole.
void writePaddedSharedStrings(const std::string& path, uint64_t items, bool inStyles = false) {
    const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    ZipWriter zip(path);
    zip.addWorkbook("Strings");
    zip.add("xl/worksheets/sheet1.xml", "<worksheet " + ns +
                                            "><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                                            "</sheetData></worksheet>");
    if (inStyles) {
        zip.add("xl/sharedStrings.xml", "<sst " + ns + " count=\"1\" uniqueCount=\"1\"><si/></sst>");
        const std::string head = "<styleSheet " + ns + "><numFmts>", tail = "</numFmts></styleSheet>";
        zip.add("xl/styles.xml", head, "<a/>", items, tail, (head.size() + 4 * items + tail.size()) / 199);
        zip.finish();
        return;
    }
    zip.add("xl/styles.xml", "<styleSheet " + ns + "/>");
    const std::string head = "<sst " + ns + " count=\"" + std::to_string(items) + "\" uniqueCount=\"" +
                             std::to_string(items) + "\">";
    const std::string tail = "</sst>";
    zip.add("xl/sharedStrings.xml", head, "<si/>", items, tail, (head.size() + 5 * items + tail.size()) / 199);
    zip.finish();
}

// An .xls file: a version 4 compound file (4096-byte sectors) holding a
// BIFF8 workbook stream whose shared string table holds `texts` empty texts
// (3 bytes each), and one sheet with shared text 0 in A1.
void writeEmptySstXls(const std::string& path, uint32_t texts) {
    auto record = quor::testgen::appendBiffRecord;
    auto bof = quor::testgen::biff8Bof;
    // The sheet's substream comes after the globals, whose size is known
    // before they are written: BOF, BOUNDSHEET, SST and CONTINUE, EOF.
    const uint32_t perFirst = (8224 - 8) / 3, perContinue = 8224 / 3;
    const uint32_t first = std::min(texts, perFirst);
    const uint32_t rest = texts - first;
    const uint64_t continues = (rest + perContinue - 1) / perContinue;
    const uint64_t globals = (4 + 16) + (4 + 8 + 7) + (4 + 8 + 3 * uint64_t{first}) + 4 * continues +
                             3 * uint64_t{rest} + 4;
    std::string stream;
    stream.reserve(static_cast<size_t>(globals) + 64);
    record(stream, 0x0809, bof(0x0005));
    std::string bound;
    put32(bound, static_cast<uint32_t>(globals));
    bound += std::string("\0\0\7\0", 4) + "Strings";
    record(stream, 0x0085, bound);
    std::string sst;
    put32(sst, texts);
    put32(sst, texts);
    record(stream, 0x00FC, sst + std::string(3 * size_t{first}, '\0'));
    for (uint32_t left = rest; left > 0;) {
        const uint32_t k = std::min(left, perContinue);
        record(stream, 0x003C, std::string(3 * size_t{k}, '\0'));
        left -= k;
    }
    record(stream, 0x000A, "");
    ASSERT_EQ(stream.size(), globals);
    record(stream, 0x0809, bof(0x0010));
    std::string dims;
    put32(dims, 0);
    put32(dims, 1);
    put16(dims, 0);
    put16(dims, 1);
    put16(dims, 0);
    record(stream, 0x0200, dims);
    std::string cell(6, '\0');
    put32(cell, 0);
    record(stream, 0x00FD, cell);
    record(stream, 0x000A, "");

    quor::testgen::writeCompoundFile(path, stream.size(), [&](std::ostream& out) { out << stream; });
}

// A file made for one test, removed after it.
struct TempFile {
    explicit TempFile(const std::string& name)
        : path((std::filesystem::temp_directory_path() / ("quor_" + std::to_string(::getpid()) + "_" + name))
                   .string()) {}
    ~TempFile() { std::filesystem::remove(path); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string path;
};

// Allowance for what a reader allocates besides what it charges: names,
// messages, the small parts' trees. Nothing near the size of a part.
constexpr int64_t kUnchargedBytesAtMost = 16 << 20;

// A whole .xls sheet of numbers (65,536 rows of 256 in MULRK records after
// its DIMENSIONS, a 100 MB file) opens through Workbook::open within the
// default budget, which holds the workbook stream (kept for the workbook's
// life) and the cells together with room to spare; the reader holds no
// more than it is charged. bench_workbook_read reads that whole sheet;
// here a sixteenth of its rows is read under a sixteenth of the budget,
// the same proportions: a cell list holding its old and new blocks at once
// as it grows does not fit.
TEST(WorkbookLimits, AWholeXlsSheetOpensWithinTheBudget) {
    constexpr int kRows = 65536 / 16, kCols = 256;
    const uint64_t limit = quor::kMaxWorkbookCellBytes / 16;
    TempFile file("whole_sheet.xls");
    quor::testgen::writeLargeXls(file.path, kRows, kCols);
    CountAllocations count;
    auto wb = Workbook::open(file.path);
    auto* basic = dynamic_cast<BasicWorkbook*>(wb.get());
    ASSERT_NE(basic, nullptr);
    basic->setCellBudget(limit);
    wb->selectSheet("Data");
    try {
        ASSERT_EQ(wb->lastRow(), kRows);
    } catch (const WorkbookError& e) {
        FAIL() << e.what();
    }
    EXPECT_EQ(wb->lastColumn(), kCols);
    size_t wrong = 0;
    for (int r = 1; r <= kRows; ++r)
        for (int c = 1; c <= kCols; ++c) wrong += wb->cellNumber(r, c) != quor::testgen::generatedXlsNumber(r, c);
    EXPECT_EQ(wrong, 0u);
    const int64_t charged = static_cast<int64_t>(basic->cellBytes() + basic->heldBytes() + basic->formatBytes());
    EXPECT_LE(charged, static_cast<int64_t>(limit));
    // Names, the sheet's bookkeeping: nothing near the size of the cells.
    const int64_t uncharged = 1 << 20;
    EXPECT_LE(count.live(), charged + uncharged);
    EXPECT_LE(count.peak(), static_cast<int64_t>(limit) + uncharged);
}

// ---- sheet parts read a window at a time, and the parsed parts' charge

using quor::workbook_detail::allocationBytes;
using quor::workbook_detail::sheetPartWindowBytes;

// Sheet parts are read by windows of `bytes` while it lives.
struct SheetWindow {
    explicit SheetWindow(size_t bytes) : before(sheetPartWindowBytes) { sheetPartWindowBytes = bytes; }
    ~SheetWindow() { sheetPartWindowBytes = before; }
    SheetWindow(const SheetWindow&) = delete;
    SheetWindow& operator=(const SheetWindow&) = delete;
    const size_t before;
};

const std::string kMainNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

// A workbook of one sheet "Data": its part's text (head, `count` times
// pattern, tail), and the shared strings and styles parts when not empty.
void writeOneSheet(const std::string& path, const std::string& head, const std::string& pattern, uint64_t count,
                   const std::string& tail, const std::string& sst = {}, const std::string& styles = {}) {
    ZipWriter zip(path);
    zip.addWorkbook("Data");
    zip.add("xl/worksheets/sheet1.xml", head, pattern, count, tail, 0);
    if (!sst.empty()) zip.add("xl/sharedStrings.xml", sst);
    if (!styles.empty()) zip.add("xl/styles.xml", styles);
    zip.finish();
}

// A sheet whose part and cells each fit the workbook's budget, but not
// together: 20,000 rows of 10 one-digit numbers under the least budget
// that holds their cells and a window, which the part takes more than half
// of (a full-height export: 0.7 of the default budget). Read whole, the
// part is held while the cells come; read a window at a time, what the
// reader holds at its peak is the cells and a window, and the sheet opens.
TEST(WorkbookSheetPart, APartAndItsCellsNeedNotFitTogether) {
    constexpr int kRows = 20000, kCols = 10;
    auto digit = [](int r, int c) { return (r * 7 + c) % 10; };
    std::string sheet = "<worksheet " + kMainNs + "><dimension ref=\"A1:J" + std::to_string(kRows) + "\"/><sheetData>";
    for (int r = 1; r <= kRows; ++r) {
        const std::string rs = std::to_string(r);
        sheet += "<row r=\"" + rs + "\">";
        for (int c = 1; c <= kCols; ++c)
            sheet += "<c r=\"" + std::string(1, static_cast<char>('A' + c - 1)) + rs + "\"><v>" +
                     std::to_string(digit(r, c)) + "</v></c>";
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    // The cells' peak as the store takes it under a budget, fed as the
    // reader feeds it; the budget is the least (in steps of 1%) that holds
    // the cells, a window and what a sheet takes besides, whatever the
    // store does with the size the sheet states.
    const uint64_t window = allocationBytes(sheetPartWindowBytes);
    const uint64_t besides = 64 << 10;
    auto cellsPeakUnder = [&](uint64_t limit) -> uint64_t {
        CellBudget budget;
        budget.limit = limit;
        try {
            SheetData data(nullptr, &budget);
            data.expect(uint64_t{kRows} * kCols);
            for (int r = 1; r <= kRows; ++r)
                for (int c = 1; c <= kCols; ++c) data.setNumber(r, c, digit(r, c));
            data.finish();
        } catch (const CellBudgetExceeded&) {
            return 0;
        }
        return budget.peak;
    };
    uint64_t limit = cellsPeakUnder(quor::kMaxWorkbookCellBytes) + window + besides;
    uint64_t cells = 0;
    while ((cells = cellsPeakUnder(limit - window - besides)) == 0) limit += limit / 100;
    const uint64_t part = allocationBytes(sheet.size());
    // Each fits, not both.
    ASSERT_GT(part, limit / 2);
    ASSERT_LT(part, limit);
    ASSERT_GT(part + cells, limit);
    TempFile file("part_and_cells.xlsx");
    writeOneSheet(file.path, sheet, "", 0, "");
    sheet = std::string();

    auto wb = Workbook::open(file.path);
    auto* basic = dynamic_cast<BasicWorkbook*>(wb.get());
    ASSERT_NE(basic, nullptr);
    basic->setCellBudget(limit);
    uint64_t peak = 0;
    {
        CountAllocations count;
        EXPECT_EQ(wb->lastRow(), kRows);
        peak = static_cast<uint64_t>(count.peak());
    }
    EXPECT_EQ(wb->lastColumn(), kCols);
    for (int r : {1, 2, 9999, kRows})
        for (int c = 1; c <= kCols; ++c) ASSERT_EQ(wb->cellNumber(r, c), digit(r, c)) << r << "," << c;
    EXPECT_EQ(basic->heldBytes(), 0u);
    EXPECT_LE(basic->cellBytes(), limit);
    // Never the part whole: the cells, a window, and what a sheet's load
    // takes besides (names, the scanner's texts).
    EXPECT_LE(peak, cells + window + besides);
}

// One sheet of every kind of markup the scanner meets: a declaration,
// comments (holding markup), processing instructions, CDATA, entities and
// character references, CR LF, attributes in either quotes and with spaces
// around '=', prefixed names, inline strings with runs and phonetic runs,
// formula texts, errors, Booleans, empty cells, long texts and attribute
// values, and markup after the cells.
std::string everyKindOfMarkup() {
    const std::string longText(300, 'w');
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<!-- made <by> hand -->"
                    "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                    "<x:dimension ref=\"A1:F6\"/><x:sheetViews><x:sheetView workbookViewId=\"0\"/></x:sheetViews>"
                    "<x:sheetData>\r\n";
    s += "<x:row r=\"1\" spans=\"1:6\" x14ac:dyDescent=\"" + std::string(200, '0') + "\">"
         "<x:c r=\"A1\"><x:v>1.5</x:v></x:c>"
         "<x:c r = 'B1' t = \"inlineStr\" ><x:is><x:t>a &amp; b &lt;c&gt; &#x4E2D;&#20013; &quot;q&apos;</x:t></x:is></x:c>"
         "<!-- a comment <x:c r=\"C1\"><x:v>9</x:v></x:c> between cells -->"
         "<x:c r=\"C1\"><x:v><![CDATA[2.25]]></x:v></x:c>"
         "<?pi some <data> here?>"
         "<x:c r=\"D1\" t=\"str\"><x:f>A1&amp;B1</x:f><x:v>line one\r\nline two\rthree</x:v></x:c>"
         "<x:c r=\"E1\" t=\"e\"><x:v>#DIV/0!</x:v></x:c>"
         "<x:c r=\"F1\" t=\"b\"><x:v>1</x:v></x:c></x:row>\r\n";
    s += "<x:row r=\"2\"><x:c r=\"A2\" s=\"0\"/><x:c r=\"B2\" t=\"inlineStr\"><x:is><x:r><x:rPr><x:b/></x:rPr>"
         "<x:t>rich</x:t></x:r><x:r><x:t xml:space=\"preserve\"> text</x:t></x:r><x:rPh sb=\"0\" eb=\"1\">"
         "<x:t>phonetic</x:t></x:rPh></x:is></x:c><x:c r=\"C2\" t=\"inlineStr\"><x:is><x:t>" +
         longText + "</x:t></x:is></x:c>"
         "<x:c r=\"D2\" t=\"inlineStr\"><x:is><x:t><![CDATA[<not> &amp; markup]]></x:t></x:is></x:c>"
         "<x:c r=\"E2\"><x:v>  -3e2  </x:v></x:c></x:row>";
    for (int r = 3; r <= 6; ++r) {
        const std::string rs = std::to_string(r);
        s += "<x:row r=\"" + rs + "\">";
        for (char col = 'A'; col <= 'F'; ++col)
            s += std::string("<x:c r=\"") + col + rs + "\"><x:v>" + std::to_string(r * 100 + (col - 'A')) +
                 "</x:v></x:c>\n";
        s += "</x:row>";
    }
    s += "</x:sheetData><x:mergeCells count=\"1\"><x:mergeCell ref=\"A1:B1\"/></x:mergeCells>"
         "</x:worksheet><!-- the end -->\r\n";
    return s;
}

// Every cell of the sheet's A1:G7, kind and value, as one text.
std::string cellsOf(Workbook& wb) {
    std::string out = std::to_string(wb.lastRow()) + "x" + std::to_string(wb.lastColumn()) + ";";
    for (int r = 1; r <= 7; ++r)
        for (int c = 1; c <= 7; ++c) {
            const quor::CellValue v = wb.cellValue(r, c);
            out += std::to_string(static_cast<int>(v.kind)) + ":" + std::to_string(v.number) + ":" + v.text + ";";
        }
    return out;
}

// Read by windows of any size, down to one byte, so that every tag, text,
// attribute, comment, CDATA section and instruction lies across a window's
// edge somewhere, the sheet reads as it does whole.
TEST(WorkbookSheetPart, MarkupAcrossAWindowsEdgeReadsAsWhole) {
    TempFile file("every_markup.xlsx");
    const std::string sheet = everyKindOfMarkup();
    writeOneSheet(file.path, sheet, "", 0, "");
    std::string whole;
    {
        SheetWindow big(sheet.size());
        auto wb = Workbook::open(file.path);
        whole = cellsOf(*wb);
        EXPECT_EQ(wb->lastRow(), 6);
        EXPECT_EQ(wb->lastColumn(), 6);
        EXPECT_EQ(wb->cellNumber(1, 1), 1.5);
        EXPECT_EQ(wb->cellText(1, 2), "a & b <c> \xE4\xB8\xAD\xE4\xB8\xAD \"q'");
        EXPECT_EQ(wb->cellNumber(1, 3), 2.25);
        EXPECT_EQ(wb->cellText(1, 4), "line one\nline two\nthree");
        EXPECT_EQ(wb->cellText(1, 5), "#DIV/0!");
        EXPECT_EQ(wb->cellText(1, 6), "TRUE");
        EXPECT_TRUE(wb->cellValue(2, 1).isEmpty());
        EXPECT_EQ(wb->cellText(2, 2), "rich text");
        EXPECT_EQ(wb->cellText(2, 3), std::string(300, 'w'));
        EXPECT_EQ(wb->cellText(2, 4), "<not> &amp; markup");
        EXPECT_EQ(wb->cellNumber(2, 5), -300);
        EXPECT_EQ(wb->cellNumber(6, 6), 605);
    }
    std::vector<size_t> windows;
    for (size_t w = 1; w <= 40; ++w) windows.push_back(w);
    for (size_t w : {53, 64, 97, 128, 211, 256, 499, 1024}) windows.push_back(w);
    for (size_t w : windows) {
        SCOPED_TRACE(w);
        SheetWindow window(w);
        auto wb = Workbook::open(file.path);
        EXPECT_EQ(cellsOf(*wb), whole);
        auto* basic = dynamic_cast<BasicWorkbook*>(wb.get());
        ASSERT_NE(basic, nullptr);
        EXPECT_EQ(basic->heldBytes(), 0u);
    }
}

// A damaged sheet ends in the same error read by windows as read whole:
// markup unterminated at the part's real end (and only there), a
// declaration, a bad entity, a cell left open, and a part whose data is
// shorter or longer than the package states.
TEST(WorkbookSheetPart, DamageReadByWindowsIsDamageReadWhole) {
    const std::string head = "<worksheet " + kMainNs + "><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c>";
    const std::string filler = "<c r=\"B1\"><v>2</v></c><!-- some padding to cross windows -->";
    const struct {
        const char* what;
        std::string tail;
        const char* piece;
    } cases[] = {
        {"an unterminated comment", "</row><!-- never ends", "unterminated markup"},
        {"an unterminated CDATA section", "<c r=\"C1\"><v><![CDATA[1", "unterminated markup"},
        {"an unterminated tag", "</row></sheetData", "unterminated tag"},
        {"an unterminated attribute", "<c r=\"C1", "unterminated attribute"},
        {"a declaration", "<!DOCTYPE x></row>", "declarations are not allowed"},
        {"a bad entity", "<c r=\"C1\" t=\"inlineStr\"><is><t>a &bad; b</t></is></c>", "unknown entity"},
        {"a cell left open", "<c r=\"C1\"><v>3</v><c r=\"D1\"/>", "is not closed before the next cell"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFile file("damaged_sheet.xlsx");
        writeOneSheet(file.path, head, filler, 8, c.tail);
        std::string whole;
        {
            SheetWindow big(size_t{1} << 20);
            auto wb = Workbook::open(file.path);
            whole = workbookErrorOf([&] { (void)wb->lastRow(); });
        }
        EXPECT_NE(whole.find(c.piece), std::string::npos) << whole;
        for (size_t w : {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144}) {
            SCOPED_TRACE(w);
            SheetWindow window(w);
            auto wb = Workbook::open(file.path);
            EXPECT_EQ(workbookErrorOf([&] { (void)wb->lastRow(); }), whole);
        }
    }
    for (const char* name : {"understated_part.xlsx", "overstated_part.xlsx"}) {
        SCOPED_TRACE(name);
        for (size_t w : {1, 7, 100, 4096}) {
            SCOPED_TRACE(w);
            SheetWindow window(w);
            auto wb = Workbook::open(fixture(std::string("xlsx_cases/") + name));
            const std::string message = workbookErrorOf([&] { (void)wb->lastRow(); });
            EXPECT_NE(message.find("part \"xl/worksheets/sheet1.xml\" is damaged"), std::string::npos) << message;
        }
    }
}

// What pugixml allocates, on the charges' scale, while a hook counts.
uint64_t gXmlLive = 0, gXmlPeak = 0;
void* xmlAllocate(size_t n) {
    gXmlLive += allocationBytes(n);
    gXmlPeak = std::max(gXmlPeak, gXmlLive);
    void* p = std::malloc(n + 16);
    if (!p) return nullptr;
    std::memcpy(p, &n, sizeof n);
    return static_cast<char*>(p) + 16;
}
void xmlRelease(void* p) {
    if (!p) return;
    char* block = static_cast<char*>(p) - 16;
    size_t n = 0;
    std::memcpy(&n, block, sizeof n);
    gXmlLive -= allocationBytes(n);
    std::free(block);
}

// What parsing `text` as the reader parses a part takes at its peak.
uint64_t parsedTreeBytes(std::string text) {
    const auto allocate = pugi::get_memory_allocation_function();
    const auto release = pugi::get_memory_deallocation_function();
    pugi::set_memory_management_functions(xmlAllocate, xmlRelease);
    gXmlLive = gXmlPeak = 0;
    {
        pugi::xml_document doc;
        (void)doc.load_buffer_inplace(text.data(), text.size(),
                                      pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata);
    }
    pugi::set_memory_management_functions(allocate, release);
    return gXmlPeak;
}

std::string repeated(const std::string& s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// A font, a border and a cell format as style-bloated workbooks hold them
// by the ten thousand: elements with closing tags and children.
const std::string kFont = "<font><b/><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/></font>";
const std::string kBorder = "<border><left/><right/><top/><bottom/><diagonal/></border>";
const std::string kXf = "<xf numFmtId=\"164\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\">"
                        "<alignment horizontal=\"left\"/></xf>";

// The charge made before a part is parsed whole is at least what the
// parser then takes, in every shape of markup (texts it keeps as nodes of
// their own or in their element, whitespace it drops or keeps, markup
// holding '<' or '>', texts it converts to UTF-8), and for the shapes of a
// styles part not more than a few pages above it.
TEST(WorkbookXmlTree, ChargeBoundsWhatTheParserTakes) {
    std::string utf16 = "\xFF\xFE";
    for (char ch : "<a><b x=\"1\">t</b>" + repeated("<c/>", 2000) + "</a>") {
        utf16 += ch;
        utf16 += '\0';
    }
    const struct {
        const char* what;
        std::string text;
        bool tight;
    } cases[] = {
        {"a styles part", "<styleSheet " + kMainNs + "><fonts>" + repeated(kFont, 3000) + "</fonts><borders>" +
                              repeated(kBorder, 3000) + "</borders><cellXfs>" + repeated(kXf, 3000) +
                              "</cellXfs></styleSheet>",
         true},
        {"empty elements", "<a>" + repeated("<b/>", 20000) + "</a>", true},
        {"elements holding a text", "<a>" + repeated("<b>1</b>", 20000) + "</a>", true},
        {"whitespace between elements", "<a>\n" + repeated("  <b x='1' />\r\n", 20000) + "</a>", true},
        {"whitespace alone in elements", "<a>" + repeated("<b> </b>", 20000) + "</a>", true},
        {"texts after children", "<a>" + repeated("<b><c/>x</b>", 20000) + "</a>", false},
        {"texts between children", "<a>" + repeated("x<b/> y ", 20000) + "</a>", false},
        {"texts holding '>'", "<a>" + repeated("<b/> > <c>1 > 0</c>", 20000) + "</a>", false},
        {"CDATA sections", "<a>" + repeated("<b><![CDATA[<x>]]></b><![CDATA[y]]>", 20000) + "</a>", false},
        {"comments and instructions holding markup",
         "<?xml version=\"1.0\"?><!-- <a> --><a>" + repeated("<!-- <b> -->t<?p <c>?> <d/>", 20000) + "</a>", false},
        {"attributes holding '<' and '>'", "<a>" + repeated("<b x=\"<c>\" y='>'>t</b><e z=\"a<b\"/>w", 20000) + "</a>",
         false},
        {"a declared Latin-1 text", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>" +
                                        repeated("<b>\xE9t\xE9</b>", 20000) + "</a>",
         false},
        {"a UTF-16 text", utf16, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t real = parsedTreeBytes(c.text);
        const uint64_t charged = quor::workbook_detail::xmlTreeBytes(c.text);
        EXPECT_GE(charged, real);
        if (c.tight) {
            EXPECT_LE(charged, real + real / 100 + 3 * 32784);
        }
    }
}

// A workbook whose styles part holds 550,000 borders (32 MB of XML, a tree
// of some 210 MB) opens under the default budget: charging a node for
// every tag, closing ones too, and a text beside each, took it for 550 MB
// and refused it. The cell's format is read from the part.
TEST(WorkbookXmlTree, AStyleBloatedWorkbookOpens) {
    const uint64_t count = 550000;
    const std::string styles = "<styleSheet " + kMainNs +
                               "><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.000\"/></numFmts><fonts>" +
                               repeated(kFont, 2) + "</fonts><borders count=\"" + std::to_string(count) + "\">";
    const std::string tail = "</borders><cellXfs count=\"2\"><xf numFmtId=\"0\"/>" + kXf + "</cellXfs></styleSheet>";
    TempFile file("bloated_styles.xlsx");
    {
        ZipWriter zip(file.path);
        zip.addWorkbook("Data");
        zip.add("xl/worksheets/sheet1.xml", "<worksheet " + kMainNs +
                                                "><sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>1.5</v></c></row>"
                                                "</sheetData></worksheet>");
        zip.add("xl/styles.xml", styles, kBorder, count, tail, 0);
        zip.finish();
    }
    std::unique_ptr<Workbook> wb;
    try {
        wb = Workbook::open(file.path);
    } catch (const WorkbookError& e) {
        FAIL() << e.what();
    }
    EXPECT_EQ(wb->cellText(1, 1), "1.500");
    EXPECT_EQ(wb->cellFormatCode(1, 1), "0.000");
}

struct HostileCase {
    const char* what;
    std::string path;
    std::vector<std::string> pieces;  // of the error; none: the workbook opens
    double sharedTextCell = 0;        // opens: the number of C1 (xlsx) or A3 (xls), the count of its texts
};

// Each hostile workbook opens within the workbook's budget, or ends in an
// error naming the file, and what the reader allocates meanwhile stays
// within the budget (and a small allowance), never std::bad_alloc.
TEST(WorkbookHostileFiles, OpenWithinTheBudgetOrEndInAnErrorNamingTheFile) {
    TempFile padded("padded_1gib.xlsx");
    // 214 million empty items: a part just under 1 GiB.
    writePaddedSharedStrings(padded.path, ((uint64_t{1} << 30) - 256) / 5);
    TempFile styles("padded_styles.xlsx");
    // 8 million empty elements: a 32 MB part, whose parsed tree would take
    // some 600 MB beside it.
    writePaddedSharedStrings(styles.path, 8000000, true);
    TempFile xls("empty_sst.xls");
    // 33 million empty texts: a 99 MB file.
    writeEmptySstXls(xls.path, 33000000);
    const std::string budget = "512 MiB of memory this program gives one workbook";
    const HostileCase cases[] = {
        {"64 MiB of empty shared strings", fixture("xlsx_cases/shared_strings_64mib.xlsx"), {}, 13421737},
        {"100 MiB of empty shared strings, padded", fixture("xlsx_cases/padded_shared_strings.xlsx"),
         {"part \"xl/sharedStrings.xml\"", "its shared strings take more than the " + budget}},
        {"a shared strings part of 1 GiB, padded", padded.path,
         {"part \"xl/sharedStrings.xml\"", "bytes inflated) would take more than the " + budget}},
        {"a styles part of 8 million empty elements, padded", styles.path,
         {"part \"xl/styles.xml\" (8000004 tags) would take more than the " + budget}},
        {"300,000 empty shared texts", fixture("xls/many_empty_sst.xls"), {}, 300000},
        {"33 million empty shared texts", xls.path, {"its shared strings take more than the " + budget}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string message;
        bool badAlloc = false;
        int64_t peak = 0;
        {
            CountAllocations count;
            try {
                auto wb = Workbook::open(c.path);
                auto* basic = dynamic_cast<BasicWorkbook*>(wb.get());
                ASSERT_NE(basic, nullptr);
                // Every text is charged, at 32 bytes at least.
                EXPECT_GE(basic->heldBytes(), static_cast<uint64_t>(c.sharedTextCell) * sizeof(std::string));
                EXPECT_GE(static_cast<int64_t>(basic->heldBytes()), count.live() - kUnchargedBytesAtMost);
                // The sheet reads: its cell referring to the last text (B1,
                // A2) finds it, or the sheet would be refused as damaged.
                const bool xlsx = c.path.compare(c.path.size() - 5, 5, ".xlsx") == 0;
                EXPECT_EQ(xlsx ? wb->cellNumber(1, 3) : wb->cellNumber(3, 1), c.sharedTextCell);
            } catch (const WorkbookError& e) {
                message = e.what();
            } catch (const std::bad_alloc&) {
                badAlloc = true;
            }
            peak = count.peak();
        }
        EXPECT_FALSE(badAlloc) << "std::bad_alloc left the reader";
        EXPECT_LE(peak, static_cast<int64_t>(quor::kMaxWorkbookCellBytes) + kUnchargedBytesAtMost);
        if (c.pieces.empty()) {
            EXPECT_EQ(message, "");
            continue;
        }
        EXPECT_NE(message.find("\"" + c.path + "\""), std::string::npos) << message;
        for (const auto& p : c.pieces) EXPECT_NE(message.find(p), std::string::npos) << message;
    }
}

// A date or number cell of 10,000,000 characters is refused by a short
// message naming the file, sheet and cell, quoting only the value's start.
TEST(WorkbookHostileFiles, MessagesQuoteAValuesStartOnly) {
    const std::string path = fixture("xlsx_cases/long_bad_values.xlsx");
    auto wb = Workbook::open(path);
    const struct {
        const char* sheet;
        std::string pieces[2];
    } cases[] = {
        {"Date", {"cell A1 holds a bad date \"2024-99999", "...\""}},
        {"Number", {"cell A2 holds a bad number \"1xxxx", "...\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet);
        wb->selectSheet(c.sheet);
        const std::string message = workbookErrorOf([&] { (void)wb->lastRow(); });
        EXPECT_LT(message.size(), 300u + path.size()) << message.substr(0, 400);
        EXPECT_NE(message.find("\"" + path + "\""), std::string::npos) << message.substr(0, 400);
        EXPECT_NE(message.find(std::string("sheet \"") + c.sheet + "\""), std::string::npos) << message.substr(0, 400);
        for (const auto& p : c.pieces) EXPECT_NE(message.find(p), std::string::npos) << message.substr(0, 400);
    }
}

}  // namespace
