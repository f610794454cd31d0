// The demo data set's two costing workbooks loaded over their own variable
// databases, with the evaluators the program carries (generated from those
// workbooks): every system step gives the same values through the formula
// engine as through the compiled evaluator, for systems drawn at random.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "common/cost_vars.h"
#include "common/quor_config.h"
#include "common/quor_globals.h"
#include "costing/costing_steps.h"
#include "platform/random.h"
#include "tests/costing/costing_test_util.h"

namespace quor {
namespace {

const std::string kData = std::string(QUOR_SOURCE_DIR) + "/data/";

bool same(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    if (a == b) return true;
    return std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b));
}

class DemoCostingSteps : public testutil::CostingTest {};

TEST_F(DemoCostingSteps, EngineAndCarriedEvaluatorAgreeOnEveryStep) {
    auto baseVars = TCostVars::FromDatabase(kData + "Baseline_DataRequest.accdb", nullptr);
    auto optionVars = TCostVars::FromDatabase(kData + "Vesk_DataRequest_VLS.accdb", baseVars.get());
    struct Side {
        TCostVars& vars;
        std::string book;
        bool baseline;
    } sides[] = {{*baseVars, kData + "Baseline_costing_inputs.xlsx", true},
                 {*optionVars, kData + "CWS_Brevik_costing_inputs.xlsx", false}};
    for (const auto& side : sides) {
        SCOPED_TRACE(side.book);
        TCostingSteps set(side.vars, side.book, "", 60, 35, side.baseline);
        ASSERT_TRUE(set.CompiledUsable()) << set.CompiledCheckText();
        EXPECT_TRUE(set.Errors().empty());
        auto& cc = set.CompiledCost();
        int compared = 0;
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            setGlobalRandSeed(seed);
            const int size = 1 + static_cast<int>(seed % 8), source = 1 + static_cast<int>(seed % 2);
            set.ResolveDatabaseVariables(size, source, static_cast<int>(seed % 2), static_cast<int>(seed / 2 % 2), 1,
                                         10, 15);
            // The decision flags the per-system costing sets year by year.
            for (TCustomVarIdxs::Member m : {&TCustomVarIdxs::b_install_cct, &TCustomVarIdxs::b_lslr_mand})
                if (set.Idx().*m >= 0) set.Var(m) = seed % 3 == 0 ? 1.0 : 0.0;
            cc._Evaluate(1);
            for (auto& step : set.CostSteps) {
                if (step->ImAStateCost()) continue;
                double cost, labor, om, hours, doIt;
                step->Evaluate(cost, labor, om, hours, doIt);
                // The gates agree for go/no-go values of 0 or less and 1 or more.
                if (doIt > 0 && doIt < 1) continue;
                const int i = step->ID();
                ASSERT_TRUE(same(cost, cc._Cost[i])) << step->Rec().CostName << ": " << cost << " " << cc._Cost[i];
                ASSERT_TRUE(same(om, cc._OM[i])) << step->Rec().CostName;
                ASSERT_TRUE(same(hours, cc._Hours[i])) << step->Rec().CostName;
                ++compared;
            }
        }
        EXPECT_GT(compared, 20 * static_cast<int>(set.CostSteps.size()) / 2);
    }
}

// The option's find-and-fix review is a state step whose year is picked from
// "4;7;10" when the set is built, from whatever state the generator has then.
// The state costs follow the seed set just before they are priced, whatever
// year was picked at build time.
TEST_F(DemoCostingSteps, StateCostsDoNotDependOnTheYearPickedAtBuildTime) {
    auto baseVars = TCostVars::FromDatabase(kData + "Baseline_DataRequest.accdb", nullptr);
    auto optionVars = TCostVars::FromDatabase(kData + "Vesk_DataRequest_VLS.accdb", baseVars.get());
    TCostingSteps set(*optionVars, kData + "CWS_Brevik_costing_inputs.xlsx", "", 60, 35, false);
    TQuorConfig config;
    set.Config = &config;
    SetDiscountFactors(set.DiscRate);
    const TCostingStep* review = nullptr;
    for (const auto& step : set.CostSteps)
        if (step->Rec().CostName == "state_findfix_review") review = step.get();
    ASSERT_NE(review, nullptr);
    ASSERT_EQ(review->Rec().Domain, "State");

    std::set<int> picked;
    std::set<double> costs;
    for (uint32_t before = 1; before <= 12; ++before) {
        setGlobalRandSeed(before);
        set.SetRandomYears();  // as a build from this generator state would pick
        for (int y : {4, 7, 10})
            if (review->getArrCalculateYr(y)) picked.insert(y);
        setGlobalRandSeed(1);
        set.StateCostsCalculate(true, "Option");
        costs.insert(set.StateCost);
    }
    ASSERT_GT(picked.size(), 1u) << "the build-time picks never differed: the case shows nothing";
    ASSERT_TRUE(std::isfinite(*costs.begin()));
    EXPECT_EQ(costs.size(), 1u);
}

}  // namespace
}  // namespace quor
