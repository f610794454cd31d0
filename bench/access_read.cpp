// Access reading as a run does it: a variable database opened and its two
// tables read, each request in a reading process of its own. The demo data's
// database (a few hundred rows) and the small test fixture show what the
// process start costs beside the reading itself.
#include "platform/access.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void readVariableDatabase(benchmark::State& state, const std::string& path) {
    size_t rows = 0;
    for (auto _ : state) {
        auto db = quor::AccessDatabase::open(path);
        for (const char* table : {"InputDesc", "InputValues"}) {
            auto ds = db->openTable(table);
            for (ds->first(); !ds->eof(); ds->next()) ++rows;
        }
    }
    benchmark::DoNotOptimize(rows);
}

void BM_OpenDemoVariableDatabase(benchmark::State& state) {
    readVariableDatabase(state, std::string(QUOR_SOURCE_DIR) + "/data/Vesk_DataRequest_VLS.accdb");
}
BENCHMARK(BM_OpenDemoVariableDatabase)->Unit(benchmark::kMillisecond);

void BM_OpenFixtureVariableDatabase(benchmark::State& state) {
    readVariableDatabase(state, std::string(QUOR_SOURCE_DIR) + "/tests/fixtures/access/variables.accdb");
}
BENCHMARK(BM_OpenFixtureVariableDatabase)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
