// Workbook reading speed: a generated 50,000-row x 40-column .xlsx (shared
// texts, Booleans and numbers) opened, its sheet selected and every cell read.
#include "platform/workbook.h"

#include "bench/xlsx_generator.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr int kRows = 50000;
constexpr int kCols = 40;

const std::string& largeWorkbook() {
    static const std::string path = [] {
        std::string p = "/tmp/quor_bench_workbook_" + std::to_string(::getpid()) + ".xlsx";
        quor::testgen::writeLargeXlsx(p, kRows, kCols);
        std::atexit([] { std::filesystem::remove("/tmp/quor_bench_workbook_" + std::to_string(::getpid()) + ".xlsx"); });
        return p;
    }();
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

}  // namespace

BENCHMARK_MAIN();
