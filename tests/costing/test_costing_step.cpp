// One costing step: year forms and their redraws, the year store of the
// compiled evaluator following every flag, the go/no-go gate, hours kept only
// on "Y" rows and the name-based flags. Fixture rows:
// tests/fixtures/costing/set_baseline_steps.csv (c_val 4, o_val 3, h_val 5).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "costing/costing_steps.h"
#include "tests/costing/costing_test_util.h"

namespace quor {
namespace {

using testutil::errorOf;
using testutil::stepNamed;

// Scans years 1..100 in ascending order and returns those whose flag is set; a step with no years
// gives an empty vector.
std::vector<int> yearsOf(const TCostingStep& s) {
    std::vector<int> years;
    for (int y = 1; y <= 100; ++y)
        if (s.getArrCalculateYr(y)) years.push_back(y);
    return years;
}

// Inclusive on both ends; gives an empty vector when a > b.
std::vector<int> range(int a, int b) {
    std::vector<int> v;
    for (int y = a; y <= b; ++y) v.push_back(y);
    return v;
}

class StepTest : public testutil::CostingTest {
protected:
    // Every flag of every step equals its entry in the evaluator's year store.
    static void expectYearStoreFollows(TCostingSteps& set) {
        // Checked first, since the loop below reads the compiled evaluator's year store.
        ASSERT_TRUE(set.CompiledUsable());
        for (auto& s : set.CostSteps)
            for (int y = 1; y <= 100; ++y) {
                // The store is keyed by year and step ID, so every step's 100 flags are compared
                // one by one.
                ASSERT_EQ(set.CompiledCost()._YearOK.get(y, s->ID()), s->getArrCalculateYr(y))
                    << s->Rec().CostName << " year " << y;
                // The raw array is indexed by the year itself, not by year - 1, and must agree
                // with the accessor as well.
                ASSERT_EQ(s->DirArrCalculateYr()[static_cast<std::size_t>(y)], s->getArrCalculateYr(y));
            }
    }
};

// Each named step of the fixture shows one year form: a single year, an inclusive range (4..20), a
// range written backwards that selects nothing, a draw fixed to 2, a ";" list, an empty cell, and
// a pick whose year depends on the draw.
TEST_F(StepTest, YearForms) {
    auto set = load("set_Baseline_steps.xlsx");
    EXPECT_EQ(yearsOf(stepNamed(*set, "year_7")), (std::vector<int>{7}));
    EXPECT_EQ(yearsOf(stepNamed(*set, "year_range")), range(4, 20));
    EXPECT_EQ(yearsOf(stepNamed(*set, "year_backwards")), (std::vector<int>{}));
    EXPECT_EQ(yearsOf(stepNamed(*set, "year_draw")), (std::vector<int>{2}));
    EXPECT_EQ(yearsOf(stepNamed(*set, "year_list")), (std::vector<int>{3, 6, 9}));
    EXPECT_EQ(yearsOf(stepNamed(*set, "year_empty")), (std::vector<int>{}));
    // Only the count and the membership in {3, 5, 7} are fixed, because the chosen year comes from
    // the random draw.
    const auto pick = yearsOf(stepNamed(*set, "year_pick"));
    ASSERT_EQ(pick.size(), 1u);
    EXPECT_TRUE(pick[0] == 3 || pick[0] == 5 || pick[0] == 7) << pick[0];
    expectYearStoreFollows(*set);

    // Years 0 and 101 lie outside 1..100; both the getter and the setter raise an error whose
    // message contains "outside".
    EXPECT_NE(errorOf([&] { stepNamed(*set, "year_7").getArrCalculateYr(0); }).find("outside"), std::string::npos);
    EXPECT_NE(errorOf([&] { stepNamed(*set, "year_7").SetArrCalculateYr(101, true); }).find("outside"),
              std::string::npos);
}

TEST_F(StepTest, RedrawsSetExactlyOneYearOfTheForm) {
    auto set = load("set_Baseline_steps.xlsx");
    std::set<int> picked, drawn;
    // Sixty seeds, each scaled by 7919 and set before the redraw, so each round draws afresh.
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        setGlobalRandSeed(seed * 7919u);
        set->SetRandomYears();
        const auto pick = yearsOf(stepNamed(*set, "year_pick"));
        ASSERT_EQ(pick.size(), 1u);
        picked.insert(pick[0]);
        const auto wide = yearsOf(stepNamed(*set, "year_draw_wide"));
        ASSERT_EQ(wide.size(), 1u);
        drawn.insert(wide[0]);
        // Forms without a draw keep their years.
        EXPECT_EQ(yearsOf(stepNamed(*set, "year_range")), range(4, 20));
        EXPECT_EQ(yearsOf(stepNamed(*set, "year_draw")), (std::vector<int>{2}));
        expectYearStoreFollows(*set);
    }
    // Over the 60 rounds every listed year of year_pick turns up, while year_draw_wide stays
    // within 2..9 and shows at least six distinct years.
    EXPECT_EQ(picked, (std::set<int>{3, 5, 7}));
    for (int y : drawn) EXPECT_TRUE(y >= 2 && y <= 9) << y;
    EXPECT_GE(drawn.size(), 6u);

    // Fixed draws give the lower bound: the first element of a ";" list.
    FixedDraws = true;
    set->SetRandomYears();
    EXPECT_EQ(yearsOf(stepNamed(*set, "year_pick")), (std::vector<int>{3}));
    EXPECT_EQ(yearsOf(stepNamed(*set, "year_draw_wide")), (std::vector<int>{2}));
}

TEST_F(StepTest, ClearedYearsAreRestoredFromTheLastParseOrRedraw) {
    auto set = load("set_Baseline_steps.xlsx");
    auto& s = stepNamed(*set, "year_range");
    // Clearing 10..60 from the range 4..20 leaves 4..9.
    for (int y = 10; y <= 60; ++y) s.SetArrCalculateYr(y, false);  // a "Once" step after a cost in year 9
    EXPECT_EQ(yearsOf(s), range(4, 9));
    expectYearStoreFollows(*set);
    // Restoring brings back the years of the last parse, 4..20, not the cleared state.
    s.RestoreYears();
    EXPECT_EQ(yearsOf(s), range(4, 20));
    expectYearStoreFollows(*set);
    stepNamed(*set, "year_7").SetArrCalculateYr(7, false);
    stepNamed(*set, "year_list").SetArrCalculateYr(8, true);
    // The set-level restore undoes both a cleared year (7 on year_7) and an added one (8 on
    // year_list).
    set->RestoreYears();
    EXPECT_EQ(yearsOf(stepNamed(*set, "year_7")), (std::vector<int>{7}));
    EXPECT_EQ(yearsOf(stepNamed(*set, "year_list")), (std::vector<int>{3, 6, 9}));
    expectYearStoreFollows(*set);

    FixedDraws = true;
    auto& pick = stepNamed(*set, "year_pick");
    // With fixed draws this redraw sets year_pick to 3; the later restore returns that redrawn
    // year.
    set->SetRandomYears();
    pick.SetArrCalculateYr(3, false);
    EXPECT_TRUE(yearsOf(pick).empty());
    pick.RestoreYears();
    EXPECT_EQ(yearsOf(pick), (std::vector<int>{3}));
    expectYearStoreFollows(*set);
}

// The five outputs of Evaluate, in the order the call takes them.
struct Result {
    double cost, labor, om, hours, doIt;
};

Result evaluate(TCostingStep& s) {
    // Value-initialised, so any output the step leaves untouched reads 0.
    Result r{};
    s.Evaluate(r.cost, r.labor, r.om, r.hours, r.doIt);
    return r;
}

TEST_F(StepTest, GoNoGoGate) {
    auto set = load("set_Baseline_steps.xlsx");
    var(*set, "c_val") = 4;
    var(*set, "o_val") = 3;
    var(*set, "h_val") = 5;
    var(*set, "p_gate") = 1;
    var(*set, "p_half") = 0.5;
    var(*set, "p_nan") = std::numeric_limits<double>::quiet_NaN();

    // 0.5 stops after the go/no-go script: one evaluation, nothing priced.
    auto& half = stepNamed(*set, "gate_half");
    Result r = evaluate(half);
    EXPECT_EQ(r.doIt, 0.5);
    EXPECT_EQ(r.cost, 0.0);
    EXPECT_EQ(half.EvalCount(), 1);
    // Not a number goes on: c_val + 1.
    auto& nan = stepNamed(*set, "gate_nan");
    r = evaluate(nan);
    EXPECT_TRUE(std::isnan(r.doIt));
    EXPECT_EQ(r.cost, 5.0);
    EXPECT_EQ(nan.EvalCount(), 2);
    // A constant 1 is a script too: c_val + 2.
    auto& one = stepNamed(*set, "gate_one");
    r = evaluate(one);
    EXPECT_EQ(r.doIt, 1.0);
    EXPECT_EQ(r.cost, 6.0);
    EXPECT_EQ(one.EvalCount(), 2);
    // Every formula: cost c_val * 2, hours h_val + 1, O&M o_val + 1.
    auto& full = stepNamed(*set, "cost_step");
    // Four evaluations, one each for the go/no-go script, the cost, the hours and the O&M; labor
    // has no formula and stays 0.
    r = evaluate(full);
    EXPECT_EQ(r.cost, 8.0);
    EXPECT_EQ(r.hours, 6.0);
    EXPECT_EQ(r.om, 4.0);
    EXPECT_EQ(r.labor, 0.0);
    EXPECT_EQ(full.EvalCount(), 4);
    // The count accumulates across calls: a second evaluation takes it from 4 to 8.
    evaluate(full);
    EXPECT_EQ(full.EvalCount(), 8);

    // A closed gate in the engine stays open in the compiled evaluator
    // (above 0); both agree for 1.
    set->CompiledCost()._Evaluate(1);
    EXPECT_EQ(set->CompiledCost()._Cost[half.ID()], 4.0);
    EXPECT_EQ(set->CompiledCost()._Cost[full.ID()], 8.0);
}

TEST_F(StepTest, StateStepsOnlyThroughEvaluateState) {
    auto set = load("set_Baseline_steps.xlsx");
    setFixtureValues(*set);
    auto& state = stepNamed(*set, "state_step");
    // A state step gives no cost through plain Evaluate but still reports doIt 1.
    Result r = evaluate(state);
    EXPECT_EQ(r.cost, 0.0);
    EXPECT_EQ(r.doIt, 1.0);
    r = {};
    // Through EvaluateState the cost is 4 * 3 = 12 and the O&M 3, and EvalCount stays 0.
    state.EvaluateState(r.cost, r.labor, r.om, r.hours, r.doIt);
    EXPECT_EQ(r.cost, 12.0);  // c_val * 3
    EXPECT_EQ(r.om, 3.0);
    EXPECT_EQ(state.EvalCount(), 0);
    auto& plain = stepNamed(*set, "gate_one");
    // r still holds 12 from the state step; the cost of 0 shows that EvaluateState overwrites its
    // outputs for a step that is not a state step.
    plain.EvaluateState(r.cost, r.labor, r.om, r.hours, r.doIt);
    EXPECT_EQ(r.cost, 0.0);
    EXPECT_EQ(r.doIt, 1.0);
}

// A row marked "Y" keeps its hours formula h_val and gives 5; the row marked with a lower-case "y"
// loses both its hours and its labor text and gives 0 hours.
TEST_F(StepTest, HoursOnlyOnRowsMarkedY) {
    auto set = load("set_Baseline_steps.xlsx");
    setFixtureValues(*set);
    auto& kept = stepNamed(*set, "hours_y");
    auto& dropped = stepNamed(*set, "hours_lower_y");
    EXPECT_EQ(evaluate(kept).hours, 5.0);
    EXPECT_EQ(kept.Rec().Hours, "h_val");
    EXPECT_EQ(evaluate(dropped).hours, 0.0);
    EXPECT_EQ(dropped.Rec().Hours, "");
    EXPECT_EQ(dropped.Rec().Labor, "");
    EXPECT_EQ(dropped.EvalCount(), 2);  // the go/no-go "1" of the empty cell and the cost
}

// LSLRCost is set for both spellings of the name, but SysLSLRCapital only for the lower-case one,
// so that flag matches the name case-sensitively.
TEST_F(StepTest, NameFlags) {
    auto set = load("set_Baseline_steps.xlsx");
    auto& upper = stepNamed(*set, "SYSTEM_LSLR");
    EXPECT_TRUE(upper.LSLRCost());
    EXPECT_FALSE(upper.SysLSLRCapital());
    EXPECT_EQ(upper.Rec().Frequency, "Once");
    auto& lower = stepNamed(*set, "system_lslr");
    EXPECT_TRUE(lower.LSLRCost());
    EXPECT_TRUE(lower.SysLSLRCapital());
    EXPECT_FALSE(lower.HhLSLRCapital());
    EXPECT_FALSE(lower.CCTCost());
    EXPECT_FALSE(stepNamed(*set, "cost_step").LSLRCost());
}

}  // namespace
}  // namespace quor
