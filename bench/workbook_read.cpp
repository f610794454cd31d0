// Workbook reading speed: a generated 50,000-row x 40-column .xlsx (shared
// texts, Booleans and numbers) opened, its sheet selected and every cell read;
// a full-height export of numbers read the same way; a whole .xls sheet of
// numbers (65,536 rows of 256, a 100 MB file: the most cells an .xls sheet
// holds, within the default budget of one workbook); the small workbooks the
// programs read every day (the demo data and the costing steps), every sheet
// and cell of each; a workbook of 200,000 sheets opened; values shown with a
// number format of two million placeholders.
#include "platform/workbook.h"

#include "bench/xls_generator.h"
#include "bench/xlsx_generator.h"
#include "platform/workbook_format.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A file written once, on first use, into /tmp under the process's id and
// `name`, and removed when the benchmarks end.
std::string generatedFile(const std::string& name, const std::function<void(const std::string&)>& write) {
    static std::vector<std::string> written;
    const std::string path = "/tmp/quor_bench_" + std::to_string(::getpid()) + "_" + name;
    write(path);
    if (written.empty())
        std::atexit([] {
            for (const auto& p : written) std::filesystem::remove(p);
        });
    written.push_back(path);
    return path;
}

constexpr int kRows = 50000;
constexpr int kCols = 40;

const std::string& largeWorkbook() {
    static const std::string path =
        generatedFile("workbook.xlsx", [](const std::string& p) { quor::testgen::writeLargeXlsx(p, kRows, kCols); });
    return path;
}

void BM_ReadLargeXlsx(benchmark::State& state) {
    const std::string& path = largeWorkbook();
    for (auto _ : state) {
        auto wb = quor::Workbook::open(path);
        wb->selectSheet("Data");
        double sum = 0;
        size_t textBytes = 0;
        const int rows = wb->lastRow();
        for (int r = 1; r <= rows; ++r) {
            textBytes += wb->cellText(r, 1).size();
            sum += wb->cellNumber(r, 2);
            for (int c = 3; c <= kCols; ++c) sum += wb->cellNumber(r, c);
        }
        if (rows != kRows) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(textBytes);
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadLargeXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);

// A full-height export, 1,048,576 rows of 10 numbers (a 45 MB file whose
// sheet part is 355 MB of XML), opened and every cell read: the largest
// sheet the format holds, within the workbook's memory budget.
constexpr int kExportRows = 1048576;
constexpr int kExportCols = 10;

void BM_ReadFullHeightXlsx(benchmark::State& state) {
    static const std::string path =
        generatedFile("export.xlsx", [](const std::string& p) { quor::testgen::writeExportXlsx(p, kExportRows, kExportCols); });
    for (auto _ : state) {
        auto wb = quor::Workbook::open(path);
        double sum = 0;
        const int rows = wb->lastRow();
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= kExportCols; ++c) sum += wb->cellNumber(r, c);
        if (rows != kExportRows || wb->cellNumber(kExportRows, kExportCols) !=
                                       quor::testgen::exportedNumber(kExportRows, kExportCols))
            state.SkipWithError("wrong cells");
        benchmark::DoNotOptimize(sum);
    }
    state.counters["rows/s"] = benchmark::Counter(
        static_cast<double>(kExportRows) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadFullHeightXlsx)->Unit(benchmark::kMillisecond)->Iterations(2);

constexpr int kXlsRows = 65536;
constexpr int kXlsCols = 256;

const std::string& wholeXlsSheet() {
    static const std::string path =
        generatedFile("whole_sheet.xls", [](const std::string& p) { quor::testgen::writeLargeXls(p, kXlsRows, kXlsCols); });
    return path;
}

void BM_ReadWholeXlsSheet(benchmark::State& state) {
    const std::string& path = wholeXlsSheet();
    for (auto _ : state) {
        auto wb = quor::Workbook::open(path);
        wb->selectSheet("Data");
        double sum = 0;
        const int rows = wb->lastRow(), cols = wb->lastColumn();
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= cols; ++c) sum += wb->cellNumber(r, c);
        if (rows != kXlsRows || cols != kXlsCols) state.SkipWithError("wrong sheet size");
        benchmark::DoNotOptimize(sum);
    }
    state.counters["cells/s"] = benchmark::Counter(
        static_cast<double>(kXlsRows) * kXlsCols * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadWholeXlsSheet)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every workbook of data/ and the costing steps of the cost benchmark.
std::vector<std::string> everydayWorkbooks() {
    namespace fs = std::filesystem;
    const fs::path root = QUOR_SOURCE_DIR;
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root / "data")) {
        const std::string ext = e.path().extension().string();
        if (e.is_regular_file() && (ext == ".xls" || ext == ".xlsx" || ext == ".xlsm")) out.push_back(e.path().string());
    }
    for (const char* name : {"bench_Baseline_steps.xlsx", "bench_option_steps.xlsx"})
        out.push_back((root / "tests/fixtures/costing" / name).string());
    return out;
}

void BM_ReadEverydayWorkbooks(benchmark::State& state) {
    static const std::vector<std::string> paths = everydayWorkbooks();
    size_t cells = 0;
    for (auto _ : state) {
        size_t textBytes = 0;
        for (const auto& path : paths) {
            auto wb = quor::Workbook::open(path);
            for (const auto& sheet : wb->sheetNames()) {
                wb->selectSheet(sheet);
                const int rows = wb->lastRow(), cols = wb->lastColumn();
                for (int r = 1; r <= rows; ++r)
                    for (int c = 1; c <= cols; ++c) textBytes += wb->cellText(r, c).size();
                cells += static_cast<size_t>(rows) * static_cast<size_t>(cols);
            }
        }
        benchmark::DoNotOptimize(textBytes);
    }
    state.counters["files"] = static_cast<double>(paths.size());
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(cells), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadEverydayWorkbooks)->Unit(benchmark::kMillisecond);

// A workbook of 200,000 sheets (writeManySheetsXlsx, without sheet parts)
// opened: every sheet finds its part among 220,000 relationships. A lookup
// walking them all for each sheet took minutes.
constexpr int kManySheets = 200000;

void BM_OpenManySheets(benchmark::State& state) {
    static const std::string path =
        generatedFile("many_sheets.xlsx", [](const std::string& p) { quor::testgen::writeManySheetsXlsx(p, kManySheets, false); });
    for (auto _ : state) {
        auto wb = quor::Workbook::open(path);
        if (wb->sheetNames().size() != kManySheets + 1) state.SkipWithError("wrong sheet count");
    }
}
BENCHMARK(BM_OpenManySheets)->Unit(benchmark::kMillisecond)->Iterations(3);

// 100,000 values shown with codes of a million placeholders ("#" before
// and after the point, or "0"): each value costs what it shows, and what a
// code shows of its own is bounded, not the code's length.
void BM_FormatWithLongCode(benchmark::State& state) {
    const std::string hashes(1000000, '#');
    const quor::workbook_detail::NumberFormatCode codes[] = {quor::workbook_detail::NumberFormatCode(hashes + "." + hashes),
                                                             quor::workbook_detail::NumberFormatCode(std::string(1000000, '0'))};
    size_t shown = 0;
    for (auto _ : state) {
        for (const auto& code : codes)
            for (int i = 0; i < 100000; ++i) shown += code.format(i * 1.25).size();
    }
    benchmark::DoNotOptimize(shown);
}
BENCHMARK(BM_FormatWithLongCode)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// The programs keep freed memory for reuse from their start; so does this.
int main(int argc, char** argv) {
    quor::keepFreedMemoryForReuse();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
