// Every system of the demo data set priced on both sides, as the cost engine
// prepares each call (seed, redrawn step years, equation inputs from the
// record, discount rate and factors): the lead-bin states of every priced
// year hold the population; reverse order and a rerun give the same
// results; the carried compiled evaluators and the formula engine agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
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
#include "tests/costing/costing_test_util.h"
#include "tests/costing/demo_system_record.h"

namespace quor {
namespace {

const std::string kData = std::string(QUOR_SOURCE_DIR) + "/data/";

// The demo data set's equations workbook when it has one, else the
// fixture of constant curves for every key the demo samples look up.
std::string equationsBook() {
    const char* e = std::getenv("QUOR_TEST_CCT_EQUATIONS");
    if (e && *e) return e;
    if (std::filesystem::exists(kData + "CCTCostEquations.xlsx")) return kData + "CCTCostEquations.xlsx";
    return std::string(QUOR_FIXTURES_DIR) + "/costing2/demo_equations.xlsx";
}

bool close(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    if (a == b) return true;
    return std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b));
}

using testutil::copyRecord;
using SystemRec = testutil::DemoSystemRec;

class DemoSystemCosting : public testutil::CostingTest {
protected:
    void SetUp() override {
        testutil::CostingTest::SetUp();
        baseVars = TCostVars::FromDatabase(kData + "Baseline_DataRequest.accdb", nullptr);
        optionVars = TCostVars::FromDatabase(kData + "Vesk_DataRequest_VLS.accdb", baseVars.get());
        base = std::make_unique<TCostingSteps>(*baseVars, kData + "Baseline_costing_inputs.xlsx", "", 60, 35, true);
        option = std::make_unique<TCostingSteps>(*optionVars, kData + "CWS_Brevik_costing_inputs.xlsx", "", 60, 35,
                                                 false);
        eq.readSpreadSheet(equationsBook());
        eq.CCTCostEquationLevel = "Mid";
        SetDiscountFactors(config.DiscountRate);
        for (TCostingSteps* s : {base.get(), option.get()}) {
            s->DiscRate = config.DiscountRate;
            s->Config = &config;
        }
        TPWSRecords pws(config);
        pws.OpenFromCSVPair(kData + "Baseline_NoRep.csv", kData + "VeskNoRep.csv");
        while (pws.Next()) {
            if (!pws.CurScenPWS()->RunIt) continue;
            systems.push_back({copyRecord(*pws.CurBasePWS(), config), copyRecord(*pws.CurScenPWS(), config),
                               pws.UserRandSeedS()});
        }
        ASSERT_GT(systems.size(), 10u);
    }

    struct Pair {
        SystemRec b, s;
        int32_t seed;
    };

    // The results of one side's call, flattened.
    std::vector<double> price(TCostingSteps& T, const SystemRec& r, const std::string& option, int32_t seed) {
        testutil::setEquationInputs(eq, r);
        setGlobalRandSeed(static_cast<uint32_t>(seed));
        T.ResetRandomSeeds(seed);
        T.SetRandomYears();
        const bool vls = r.aSz == 9;
        const std::size_t logBefore = config.Log.Count();
        T.SetVariablesAndCalculate(r.aSz, r.aSrc, r.aLSL, r.aCCT, r.aType, r.aEP, r.aNC, r.aFirstAle, r.aPop,
                                   r.CostCapital, true, r.pwsid, option, eq, r.num_lsl, r.pwswgt, r.O, false, vls,
                                   r.Small_Correct, r.Bin, 0, r.Num_Proxies, proxies, school);
        if (vls) priceAsOneEntryPoint(T, r, option);
        const std::vector<std::string> log(config.Log.Lines().begin() + static_cast<std::ptrdiff_t>(logBefore),
                                           config.Log.Lines().end());
        std::vector<double> out;
        for (std::size_t i = 0; i < T.AggInputs2.size(); ++i) out.push_back(T.Values2[i]), out.push_back(T.Values2p[i]);
        for (std::size_t i = 0; i < T.AggICR.size(); ++i) out.push_back(T.ValuesICR[i]);
        for (double x : T.ValuesCapital) out.push_back(x);
        for (double x : {T.POTWCost, T.LSLReplaced, T.LSLReplacedMandatory, T.LSLReplacedVoluntary, T.LSLRequested,
                         T.prerule_ploading_lbs_5, T.postrule_ploading_lbs_35, T.incr_ploading_lbs_15})
            out.push_back(x);
        for (bool x : {T.CCTInstalled, T.CCTAdjusted, T.CCTAdjusted_ale, T.CCTAdjusted_tle, T.CCTExisting,
                       T.HasFindAndFixCost, T.POUInstalled, T.HasLSLRCost, T.HasCCTCost})
            out.push_back(x ? 1 : 0);
        for (const auto& row : T.GMoveBin)
            for (double x : row) out.push_back(x);
        for (const auto& row : T.GMoveBinTotal)
            for (double x : row) out.push_back(x);
        {
            // Every priced year's 16 states hold the population, or the run
            // log says they do not (a workbook that costs the install step
            // after the first install year). An entry point prices every
            // year of the analysis.
            const int32_t last = r.Num_Proxies > 0 || vls ? 60 : 35;
            for (int32_t v = 1; v <= last; ++v) {
                double sum = 0;
                for (int i = 1; i <= LeadBinCount; ++i) sum += T.GMoveBin[static_cast<std::size_t>(v)][i];
                if (std::fabs(sum - r.aPop) <= 0.01 * LeadBinCount) continue;
                const std::string head = "Lead bins of " + r.pwsid + " (" + option + ", year " + std::to_string(v) + ")";
                const bool logged = std::any_of(log.begin(), log.end(),
                                                [&](const std::string& l) { return l.rfind(head, 0) == 0; });
                EXPECT_TRUE(logged) << head << ": " << sum << " of " << r.aPop;
                ++unbalancedYears;
            }
        }
        return out;
    }

    // A very large system priced as its own single entry point, after its
    // system-level call, and annualised once, as the cost engine does with
    // the rows of the entry-point workbook.
    static TCostGenRec systemRecord(const SystemRec& r) {
        TCostGenRec c;
        c.PWSid = r.pwsid;
        c.SystemSize = r.aSz;
        c.SourceWater = r.aSrc;
        c.SystemType = r.aType;
        c.EntryPoints = 1;
        c.CostCapital = r.CostCapital;
        c.SamplingWeight = r.pwswgt;
        return c;
    }
    static TVLSEpWorkbookRec entryPointRecord(const SystemRec& r) {
        TVLSEpWorkbookRec ep;
        ep.p_b3 = -1;
        ep.CCT = r.aCCT;
        ep.LSL = r.aLSL;
        ep.NumberEPs = r.aEP;
        ep.Population = r.aPop;
        ep.Connections = r.aNC;
        ep.NumberLSLs = static_cast<int32_t>(std::lround(r.num_lsl));
        return ep;
    }
    void priceAsOneEntryPoint(TCostingSteps& T, const SystemRec& r, const std::string& option) {
        TAddCostGenRec add;
        add.Num_Proxies = r.Num_Proxies;
        const TVLSEpWorkbookRec ep = entryPointRecord(r);
        T.LSLReplaced = T.LSLReplacedMandatory = T.LSLReplacedVoluntary = T.LSLRequested = 0;
        T.SetVariablesAndCalculateVLS(systemRecord(r), add, ep, true, option, eq, r.O, school, true);
        T.Annualize(r.CostCapital);
    }

    std::vector<std::vector<double>> priceAll(bool reverse) {
        config.PWSBinCount.Clear();
        std::vector<std::vector<double>> out(systems.size() * 2);
        for (std::size_t k = 0; k < systems.size(); ++k) {
            const std::size_t i = reverse ? systems.size() - 1 - k : k;
            // A system that cannot be priced is a failure of its own; the
            // others are still compared.
            try {
                out[2 * i] = price(*base, systems[i].b, "Baseline", systems[i].seed);
                out[2 * i + 1] = price(*option, systems[i].s, "Vesk", systems[i].seed);
            } catch (const std::exception& e) {
                rejected.insert(e.what());
                out[2 * i].clear();
                out[2 * i + 1].clear();
            }
        }
        out.push_back(config.PWSBinCount.Data());
        return out;
    }

    // What entry j of a side's flattened results is, for messages.
    std::string label(std::size_t i, std::size_t j) const {
        if (i >= 2 * systems.size()) return "bin count";
        const TCostingSteps& T = i % 2 == 0 ? *base : *option;
        const std::size_t n2 = T.AggInputs2.size();
        if (j < 2 * n2) return T.AggInputs2[j / 2] + (j % 2 ? " (Values2p)" : " (Values2)");
        if (j < 2 * n2 + T.AggICR.size()) return T.AggICR[j - 2 * n2];
        return "field " + std::to_string(j - 2 * n2 - T.AggICR.size());
    }

    TQuorConfig config;
    TCCTCostEquations eq;
    std::set<std::string> rejected;
    int64_t unbalancedYears = 0;
    std::unique_ptr<TCostVars> baseVars, optionVars;
    std::unique_ptr<TCostingSteps> base, option;
    std::vector<Pair> systems;
    std::vector<std::string> proxies;
    TSchoolSampDataRec school;
};

TEST_F(DemoSystemCosting, StatesHoldThePopulationOrderDoesNotMatterAndEvaluatorsAgree) {
    ASSERT_TRUE(base->CompiledUsable()) << base->CompiledCheckText();
    ASSERT_TRUE(option->CompiledUsable()) << option->CompiledCheckText();
    UseCompiledCostFlag = false;
    const auto first = priceAll(false);
    for (bool reverse : {false, true}) {
        const auto again = priceAll(reverse);
        ASSERT_EQ(again.size(), first.size());
        for (std::size_t i = 0; i < first.size(); ++i) {
            ASSERT_EQ(again[i].size(), first[i].size()) << i;
            for (std::size_t j = 0; j < first[i].size(); ++j)
                // The bin counts are sums over systems: another order may
                // round them differently in the last place.
                ASSERT_TRUE(again[i][j] == first[i][j] || (std::isnan(again[i][j]) && std::isnan(first[i][j])) ||
                            (i == 2 * systems.size() && close(again[i][j], first[i][j])))
                    << (reverse ? "reverse order" : "rerun") << ": record " << i << " value " << j << " ("
                    << label(i, j) << "): " << again[i][j] << " " << first[i][j];
        }
    }
    // A system the equations cannot price raises an error naming it, its
    // side and year 0 (its sample record's classes are outside their tables).
    for (const auto& e : rejected) {
        EXPECT_NE(e.find(" (Baseline, year 0): "), std::string::npos) << e;
        EXPECT_NE(e.find(", outside "), std::string::npos) << e;
        std::cout << "not priced: " << e << "\n";
    }
    EXPECT_LE(rejected.size(), systems.size() / 10);
    std::cout << unbalancedYears / 3 << " priced years whose lead-bin states miss the population (logged)\n";

    // The demo workbooks' go/no-go formulas read only 0/1 flags, so the two
    // evaluators are compared on the sample records as they are.
    UseCompiledCostFlag = true;
    const auto compiled = priceAll(false);
    UseCompiledCostFlag = false;
    ASSERT_EQ(compiled.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        ASSERT_EQ(compiled[i].size(), first[i].size()) << i;
        for (std::size_t j = 0; j < first[i].size(); ++j)
            ASSERT_TRUE(close(compiled[i][j], first[i][j]))
                << "record " << i << " value " << j << " (" << label(i, j) << "): " << compiled[i][j] << " "
                << first[i][j];
    }
}

// The entry points of a very large system are always priced by the formula
// engine: with the compiled switch on their results are those of the switch
// off, and only their own steps are evaluated, one by one.
TEST_F(DemoSystemCosting, EntryPointsArePricedByTheFormulaEngineWhateverTheSwitch) {
    ASSERT_TRUE(base->CompiledUsable()) << base->CompiledCheckText();
    ASSERT_TRUE(option->CompiledUsable()) << option->CompiledCheckText();
    const Pair* large = nullptr;
    for (const auto& p : systems)
        if (p.s.aSz == 9) large = &p;
    ASSERT_NE(large, nullptr);
    for (bool baseline : {true, false}) {
        SCOPED_TRACE(baseline ? "baseline" : "option");
        TCostingSteps& T = baseline ? *base : *option;
        const SystemRec& r = baseline ? large->b : large->s;
        std::vector<std::vector<double>> results;
        for (bool compiled : {false, true}) {
            UseCompiledCostFlag = compiled;
            EXPECT_EQ(T.PricesCompiled(), compiled);
            testutil::setEquationInputs(eq, r);
            setGlobalRandSeed(static_cast<uint32_t>(large->seed));
            T.ResetRandomSeeds(large->seed);
            T.SetRandomYears();
            T.Values2.fill(0), T.Values2p.fill(0), T.ValuesICR.fill(0), T.ValuesCapital.fill(0);
            for (auto& y : T.Values2Y) y.fill(0);
            std::vector<int64_t> before;
            for (const auto& st : T.CostSteps) before.push_back(st->EvalCount());
            TAddCostGenRec add;
            const TVLSEpWorkbookRec ep = entryPointRecord(r);
            T.SetVariablesAndCalculateVLS(systemRecord(r), add, ep, true, baseline ? "Baseline" : "Vesk", eq, r.O,
                                          school, true);
            int64_t own = 0;
            for (std::size_t i = 0; i < T.CostSteps.size(); ++i) {
                const int64_t n = T.CostSteps[i]->EvalCount() - before[i];
                if (T.CostSteps[i]->Rec().VLSEpLevel) own += n;
                else EXPECT_EQ(n, 0) << T.CostSteps[i]->Rec().CostName;
            }
            EXPECT_GT(own, 0);
            std::vector<double> out(T.Values2.begin(), T.Values2.end());
            out.insert(out.end(), T.Values2p.begin(), T.Values2p.end());
            out.insert(out.end(), T.ValuesICR.begin(), T.ValuesICR.end());
            for (const auto& y : T.Values2Y) out.insert(out.end(), y.begin(), y.end());
            for (const auto& row : T.GMoveBin) out.insert(out.end(), row.begin(), row.end());
            results.push_back(std::move(out));
        }
        UseCompiledCostFlag = false;
        EXPECT_EQ(results[0], results[1]);
    }
}

// The demo workbooks cost each side's install step in the first year of its
// schedule on every path the demo systems take, so no priced year's states
// miss the population and the run log never says they do (a bin-3 system
// whose level rises into an installation keeps bin 3: the option's install
// step must apply there too).
TEST_F(DemoSystemCosting, InstallStepIsCostedInItsFirstYearSoTheStatesHoldThePopulation) {
    const std::size_t logBefore = config.Log.Count();
    for (bool compiled : {false, true}) {
        UseCompiledCostFlag = compiled;
        priceAll(false);
    }
    UseCompiledCostFlag = false;
    // A system that is not priced would not be checked.
    EXPECT_TRUE(rejected.empty()) << (rejected.empty() ? "" : *rejected.begin());
    EXPECT_EQ(unbalancedYears, 0);
    int64_t logged = 0;
    for (std::size_t i = logBefore; i < config.Log.Count(); ++i) {
        const std::string& l = config.Log.Lines()[i];
        if (l.rfind("Lead bins of ", 0) != 0) continue;
        if (++logged <= 5) ADD_FAILURE() << l;
    }
    EXPECT_EQ(logged, 0);
}

}  // namespace
}  // namespace quor
