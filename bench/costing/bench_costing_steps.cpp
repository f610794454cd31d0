// Costing steps of a generated workbook of 300 steps (tests/fixtures/costing/
// bench_Baseline_steps.xlsx, made by make_fixtures.py): how fast the sheet
// loads, and one system-year of all steps through the formula engine step by
// step against one call of the evaluator generated from the same workbook.
// Targets: 1,000 steps loaded a second; the compiled year at least 10 times
// faster than the engine's.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "common/cost_vars.h"
#include "costing/costing_steps.h"
#include "platform/access.h"

namespace {

using namespace quor;

const std::string kWorkbook = std::string(QUOR_SOURCE_DIR) + "/tests/fixtures/costing/bench_Baseline_steps.xlsx";

std::unique_ptr<TCostVars> benchVariables() {
    MemoryDataset d("InputDesc",
                    {"ID_Name", "SystemSizeDep", "SourceWaterDep", "LSLDep", "CCTDep", "SystemTypeDep", "Distribution"});
    MemoryDataset v("InputValues", {"ID_Name", "SystemSize", "SourceWater", "LSL", "CCT", "SystemType", "XValue",
                                    "MinValue", "MaxValue", "MostLikely", "Custom"});
    for (int k = 0; k < 20; ++k) {
        const std::string name = "v" + std::to_string(k);
        d.addRow({name, "", "", "", "", "", ""});
        v.addRow({name, "", "", "", "", "", std::to_string(k * 0.5 + 1), "", "", "", ""});
    }
    return std::make_unique<TCostVars>(d, v, std::vector<std::string>{}, nullptr);
}

// The loads write their error file into the current folder: keep it out of
// the caller's.
struct ScratchFolder {
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::path dir;
    ScratchFolder() {
        char templ[] = "/tmp/quor_bench_XXXXXX";
        dir = mkdtemp(templ);
        std::filesystem::current_path(dir);
    }
    ~ScratchFolder() {
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
};

struct Fixture {
    ScratchFolder folder;
    std::unique_ptr<TCostVars> vars = benchVariables();
    std::unique_ptr<TCostingSteps> set =
        std::make_unique<TCostingSteps>(*vars, kWorkbook, "", 60, 35, true);
    Fixture() { set->ResolveDatabaseVariables(1, 1, 0, 0, 1, 10, 15); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_LoadSteps(benchmark::State& state) {
    auto& f = fixture();
    std::size_t steps = 0;
    for (auto _ : state) {
        TCostingSteps set(*f.vars, kWorkbook, "", 60, 35, true);
        steps = set.CostSteps.size();
        benchmark::DoNotOptimize(set.RowNo);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * steps));
    state.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(BM_LoadSteps)->Unit(benchmark::kMillisecond);

void BM_YearThroughEngine(benchmark::State& state) {
    auto& set = *fixture().set;
    double cost, labor, om, hours, doIt, sum = 0;
    for (auto _ : state) {
        for (auto& s : set.CostSteps) {
            s->Evaluate(cost, labor, om, hours, doIt);
            sum += cost + om + hours;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * set.CostSteps.size()));
}
BENCHMARK(BM_YearThroughEngine)->Unit(benchmark::kMicrosecond);

void BM_YearCompiled(benchmark::State& state) {
    auto& set = *fixture().set;
    if (!set.CompiledUsable()) {
        state.SkipWithError(set.CompiledCheckText().c_str());
        return;
    }
    auto& cc = set.CompiledCost();
    double sum = 0;
    for (auto _ : state) {
        cc._Evaluate(1);
        // The loop of the per-system costing reads four stored values a step.
        for (auto& s : set.CostSteps) {
            const int i = s->ID();
            sum += cc._Cost[i] + cc._Labor[i] + cc._OM[i] + cc._Hours[i];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * set.CostSteps.size()));
}
BENCHMARK(BM_YearCompiled)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
