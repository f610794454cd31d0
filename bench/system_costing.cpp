// Systems priced per second on one core: every system of the demo data set
// on both sides, with the formula engine and with the carried compiled
// evaluators. The equations are the demo set's when it has them, else the
// test fixture of constant curves for every key the demo samples look up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/cost_vars.h"
#include "common/pws_records.h"
#include "common/quor_config.h"
#include "common/random_giver.h"
#include "costing/cct_cost_equations.h"
#include "costing/costing_steps.h"
#include "costing/state_school_samp_data.h"
#include "platform/random.h"
#include "tests/costing/demo_system_record.h"
#include "bench/thread_time.h"

namespace quor {
namespace {

const std::string kData = std::string(QUOR_SOURCE_DIR) + "/data/";

using testutil::DemoSystemRec;
using bench::threadSeconds;

// A system's two sides and the seed the cost engine prices it with.
struct SystemPair {
    DemoSystemRec base, option;
    int32_t seed;
};

struct Demo {
    TQuorConfig config;
    TCCTCostEquations eq;
    std::unique_ptr<TCostVars> baseVars, optionVars;
    std::unique_ptr<TCostingSteps> base, option;
    std::vector<SystemPair> systems;
    std::vector<std::string> proxies;
    TSchoolSampDataRec school;

    Demo() {
        baseVars = TCostVars::FromDatabase(kData + "Baseline_DataRequest.accdb", nullptr);
        optionVars = TCostVars::FromDatabase(kData + "Vesk_DataRequest_VLS.accdb", baseVars.get());
        const auto cwd = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::temp_directory_path());  // the error files
        base = std::make_unique<TCostingSteps>(*baseVars, kData + "Baseline_costing_inputs.xlsx", "", 60, 35, true);
        option = std::make_unique<TCostingSteps>(*optionVars, kData + "CWS_Brevik_costing_inputs.xlsx", "", 60, 35,
                                                 false);
        std::filesystem::current_path(cwd);
        const std::string own = kData + "CCTCostEquations.xlsx";
        eq.readSpreadSheet(std::filesystem::exists(own)
                               ? own
                               : std::string(QUOR_SOURCE_DIR) + "/tests/fixtures/costing2/demo_equations.xlsx");
        eq.CCTCostEquationLevel = "Mid";
        SetDiscountFactors(config.DiscountRate);
        for (TCostingSteps* s : {base.get(), option.get()}) {
            s->DiscRate = config.DiscountRate;
            s->Config = &config;
        }
        TPWSRecords pws(config);
        pws.OpenFromCSVPair(kData + "Baseline_NoRep.csv", kData + "VeskNoRep.csv");
        while (pws.Next())
            if (pws.CurScenPWS()->RunIt)
                systems.push_back({testutil::copyRecord(*pws.CurBasePWS(), config),
                                   testutil::copyRecord(*pws.CurScenPWS(), config), pws.UserRandSeedS()});
    }

    // Prices one side of one system; false when it cannot be priced.
    bool price(TCostingSteps& T, const DemoSystemRec& r, const std::string& option, int32_t seed) {
        testutil::setEquationInputs(eq, r);
        setGlobalRandSeed(static_cast<uint32_t>(seed));
        T.ResetRandomSeeds(seed);
        T.SetRandomYears();
        try {
            T.SetVariablesAndCalculate(r.aSz, r.aSrc, r.aLSL, r.aCCT, r.aType, r.aEP, r.aNC, r.aFirstAle, r.aPop,
                                       r.CostCapital, true, r.pwsid, option, eq, r.num_lsl, r.pwswgt, r.O, false,
                                       r.aSz == 9, r.Small_Correct, r.Bin, 0, r.Num_Proxies, proxies, school);
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }
};

Demo& demo() {
    static Demo d;
    return d;
}

void BM_PriceDemoSystems(benchmark::State& state) {
    Demo& d = demo();
    UseCompiledCostFlag = state.range(0) != 0;
    if (!d.base->PricesCompiled() && UseCompiledCostFlag) {
        state.SkipWithError("the carried evaluators do not match the demo workbooks");
        return;
    }
    int64_t priced = 0;
    for (auto _ : state) {
        d.config.PWSBinCount.Clear();
        for (const SystemPair& p : d.systems) {
            priced += d.price(*d.base, p.base, "Baseline", p.seed) ? 1 : 0;
            priced += d.price(*d.option, p.option, "Vesk", p.seed) ? 1 : 0;
        }
    }
    UseCompiledCostFlag = false;
    state.counters["systems_per_s"] = benchmark::Counter(static_cast<double>(priced), benchmark::Counter::kIsRate);
    state.SetLabel(state.range(0) ? "compiled" : "interpreted");
}
BENCHMARK(BM_PriceDemoSystems)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The two evaluators in turns, one pass over the demo systems each per
// iteration, so that a machine whose speed drifts (other work, clock changes)
// slows both alike; "ratio" is the interpreted passes' processor time over
// the compiled passes'.
void BM_CompiledOverInterpreted(benchmark::State& state) {
    Demo& d = demo();
    UseCompiledCostFlag = true;
    if (!d.base->PricesCompiled()) {
        UseCompiledCostFlag = false;
        state.SkipWithError("the carried evaluators do not match the demo workbooks");
        return;
    }
    double seconds[2] = {0, 0};
    for (auto _ : state) {
        for (const bool compiled : {false, true}) {
            UseCompiledCostFlag = compiled;
            d.config.PWSBinCount.Clear();
            const double start = threadSeconds();
            for (const SystemPair& p : d.systems) {
                benchmark::DoNotOptimize(d.price(*d.base, p.base, "Baseline", p.seed));
                benchmark::DoNotOptimize(d.price(*d.option, p.option, "Vesk", p.seed));
            }
            seconds[compiled ? 1 : 0] += threadSeconds() - start;
        }
    }
    UseCompiledCostFlag = false;
    state.counters["interpreted_ms"] = 1e3 * seconds[0] / static_cast<double>(state.iterations());
    state.counters["compiled_ms"] = 1e3 * seconds[1] / static_cast<double>(state.iterations());
    state.counters["ratio"] = seconds[1] > 0 ? seconds[0] / seconds[1] : 0;
}
BENCHMARK(BM_CompiledOverInterpreted)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quor

BENCHMARK_MAIN();
