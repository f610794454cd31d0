// The costing-step set: variables bound by address to the formula engine and
// to an evaluator generated from the fixture workbooks, the well-known
// variable table, the workbook-to-evaluator check, and the utilities.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <type_traits>

#include "common/quor_globals.h"
#include "common/random_giver.h"
#include "costing/costing_steps.h"
#include "platform/numtext.h"
#include "tests/costing/costing_test_util.h"

namespace quor {
namespace {

using testutil::costingFixture;
using testutil::errorOf;
using testutil::stepNamed;

// The set can be neither copied nor moved, so tests reach it only through the pointer `load`
// returns, and the `Variables` storage whose address is compared below cannot be relocated by a
// copy; the build fails if that changes.
static_assert(!std::is_copy_constructible_v<TCostingSteps> && !std::is_move_constructible_v<TCostingSteps> &&
              !std::is_copy_assignable_v<TCostingSteps> && !std::is_move_assignable_v<TCostingSteps>);

class SetTest : public testutil::CostingTest {
protected:
    // `Evaluate` fills five outputs by reference; only the first, the cost, is kept and the other
    // four are dropped.
    static double cost(TCostingStep& s) {
        double c, l, o, h, d;
        s.Evaluate(c, l, o, h, d);
        return c;
    }
};

// With `p_gate` at 1, the step costs twice `c_val`: 10 gives 20, 4 gives 8 and 0.5 gives 1, priced
// both by the formula engine and by the compiled evaluator without any reload.
TEST_F(SetTest, ValuesWrittenToVariablesReachBothEvaluators) {
    auto set = load("set_Baseline_steps.xlsx");
    // If the compiled evaluator does not match the workbook, the rest is meaningless, so the test
    // stops and prints why.
    ASSERT_TRUE(set->CompiledUsable()) << set->CompiledCheckText();
    auto& step = stepNamed(*set, "cost_step");
    auto& cc = set->CompiledCost();
    // The address is kept to show that resolving writes into the same storage instead of replacing
    // it.
    const double* before = set->Variables.data();

    var(*set, "p_gate") = 1;
    var(*set, "c_val") = 10;
    EXPECT_EQ(cost(step), 20.0);
    cc._Evaluate(1);
    // The compiled evaluator's results are indexed by the step's ID, the number it was given at
    // load.
    EXPECT_EQ(cc._Cost[step.ID()], 20.0);

    // Resolving draws the constants again, in place: c_val 4.
    set->ResolveDatabaseVariables(1, 1, 0, 0, 1, 10, 15);
    EXPECT_EQ(set->Variables.data(), before);
    EXPECT_EQ(var(*set, "c_val"), 4.0);
    EXPECT_EQ(cost(step), 8.0);
    cc._Evaluate(1);
    EXPECT_EQ(cc._Cost[step.ID()], 8.0);
    EXPECT_EQ(cc._OM[step.ID()], 4.0);  // o_val + 1
    EXPECT_EQ(set->HHConsumption(), 2.0);

    // A value written after resolving still reaches both evaluators, whichever runs first.
    var(*set, "c_val") = 0.5;
    cc._Evaluate(1);
    EXPECT_EQ(cc._Cost[step.ID()], 1.0);
    EXPECT_EQ(cost(step), 1.0);
}

TEST_F(SetTest, WellKnownVariablesAndAMissingOne) {
    auto set = load("set_Baseline_steps.xlsx");
    // Well-known indexes come from the loaded variable table, and an entry's identifier may differ
    // from its member name, as with `EP` and `"numb_ep"`.
    EXPECT_EQ(set->Idx().perc_lsl, vars->Item("perc_lsl").fIDX);
    EXPECT_EQ(set->Idx().EP, vars->Item("numb_ep").fIDX);  // a renamed entry
    // Writing through a member pointer lands in the same slot that the variable's name reaches.
    set->Var(&TCustomVarIdxs::perc_lsl) = 0.25;
    EXPECT_EQ(var(*set, "perc_lsl"), 0.25);

    // An identifier the fixture does not define has index -1; `Var` then raises naming it in
    // quotes, and `RawVar` raises `ECostingRangeError`.
    EXPECT_EQ(set->Idx().targetph, -1);
    const std::string msg = errorOf([&] { set->Var(&TCustomVarIdxs::targetph) = 1; });
    EXPECT_NE(msg.find("\"targetph\""), std::string::npos) << msg;
    EXPECT_THROW(set->RawVar(&TCustomVarIdxs::targetpo4), ECostingRangeError);

    var(*set, "b_lslr_mand") = 1;
    var(*set, "b_install_cct") = 1;
    // Resetting for `"Baseline"` zeroes these decision flags.
    set->ResetDecisionVariables("Baseline");
    EXPECT_EQ(var(*set, "b_lslr_mand"), 0.0);
    EXPECT_EQ(var(*set, "b_install_cct"), 0.0);

    // The table is one list: 228 entries, each identifier once.
    EXPECT_EQ(TCustomVarIdxs::Entries().size(), 228u);
    EXPECT_EQ(TCustomVarIdxs::IdentifierOf(&TCustomVarIdxs::Numb_hh), "numb_hh");
}

TEST_F(SetTest, Discount) {
    // 100 / 1.03^5 is 86.2608784384164; year 0 returns the value unchanged.
    EXPECT_EQ(formatGeneral(TCostingSteps::Discount(5, 100, 0.03)), "86.2608784384164");
    EXPECT_EQ(TCostingSteps::Discount(0, 123.5, 0.07), 123.5);
    SetDiscountFactors(0.07);
    // A rate of -2 uses the factors `SetDiscountFactors` stored, here 1.07 per year; year 101 is
    // outside those factors and raises.
    EXPECT_EQ(TCostingSteps::Discount(0, 50, -2), 50.0);
    EXPECT_DOUBLE_EQ(TCostingSteps::Discount(3, 50, -2), 50 / (1.07 * 1.07 * 1.07));
    EXPECT_THROW(TCostingSteps::Discount(101, 50, -2), ECostingRangeError);
}

TEST_F(SetTest, AnnualizeByAnnuityOrByYears) {
    auto set = load("set_Baseline_steps.xlsx");
    // Column 18 names "capital" and "om": eight aggregates, hours at 1 and 5.
    ASSERT_EQ(set->AggInputs2[0], "capital");
    ASSERT_EQ(set->AggInputs2[1], "capital_hours");
    ASSERT_TRUE(set->HourValue2[1]);
    // `Annualize` rewrites the stores in place, so each call needs freshly filled values;
    // otherwise it would annualize results a second time.
    auto fill = [&] {
        set->Values2.fill(0);
        set->Values2p.fill(0);
        set->Values2[0] = set->Values2p[0] = 1000;
        set->Values2[1] = set->Values2p[1] = 700;
        set->Values1[0] = 1000;
        set->POTWCost = 1000;
    };
    // 0.03 / (1 - 1.03^-35) and 0.07 / (1 - 1.07^-35).
    set->DiscRate = 0.03;
    fill();
    // `Values2`, `Values1` and `POTWCost` use `DiscRate` (0.03), while `Values2p` uses the rate
    // passed in (0.07); the hour aggregate is divided by the years instead.
    set->Annualize(0.07);
    EXPECT_DOUBLE_EQ(set->Values2[0], 1000 * 0.046539291569599475);
    EXPECT_DOUBLE_EQ(set->Values2p[0], 1000 * 0.07723395964900323);
    EXPECT_DOUBLE_EQ(set->Values2[1], 20.0);  // 700 hours over 35 years
    EXPECT_DOUBLE_EQ(set->Values2p[1], 20.0);
    EXPECT_DOUBLE_EQ(set->POTWCost, 1000 * 0.046539291569599475);
    EXPECT_DOUBLE_EQ(set->Values1[0], 1000 * 0.046539291569599475);

    // A rate of 0 spreads evenly.
    set->DiscRate = 0;
    fill();
    set->Annualize(0);
    EXPECT_DOUBLE_EQ(set->Values2[0], 1000.0 / 35);
    EXPECT_DOUBLE_EQ(set->Values2p[0], 1000.0 / 35);
    // At a rate of 0 the annuity factor is the even share, 1 / 35.
    EXPECT_DOUBLE_EQ(TCostingSteps::AnnuityFactor(0, 35), 1.0 / 35);

    // A proxy record annualises over the years of analysis.
    set->fnum_proxies = 2;
    fill();
    set->Annualize(0);
    // With proxies the hours spread over the 60 years passed at load, not over 35.
    EXPECT_DOUBLE_EQ(set->Values2[1], 700.0 / 60);
}

TEST_F(SetTest, DrawsWithFixedDraws) {
    auto set = load("set_Baseline_steps.xlsx");
    // 0.132 × 1.033^25 is about 0.297, below 0.3, and year 27 gives about 0.307.
    FixedDraws = true;  // every uniform draw 0.3
    // 0.132 x 1.033^(y - 1) passes 0.3 from year 27 on.
    for (int y = 1; y <= 26; ++y) EXPECT_FALSE(set->DrawGrowingProbability(true, y)) << y;
    for (int y = 27; y <= 40; ++y) EXPECT_TRUE(set->DrawGrowingProbability(false, y)) << y;
    // 0.023 + 0.028 < 0.3: class 3; 0.22 < 0.3 <= 0.22 + 0.19: class 2.
    EXPECT_EQ(set->AssignNewBinBaseline(0, 0), 3);
    EXPECT_EQ(set->AssignNewBinOption(1, 1, "Vesk5L"), 2);
    EXPECT_EQ(set->AssignNewBinOption(1, 1, "Vesk"), 3);  // 0.07 + 0.15 < 0.3
    EXPECT_EQ(set->AssignNewBinOption(0, 1, "Vesk5L"), 3);  // 0.13 + 0.15 < 0.3
}

TEST_F(SetTest, BinClassDrawsTakeOneBaselineDrawEach) {
    auto set = load("set_Baseline_steps.xlsx");
    // `fBC` counts baseline draws and `fSC` counts draws of the other stream; each bin assignment
    // takes exactly one baseline draw.
    const int32_t b0 = RandomGiver.fBC, s0 = RandomGiver.fSC;
    set->AssignNewBinBaseline(1, 0);
    set->AssignNewBinOption(0, 1, "Vesk");
    EXPECT_EQ(RandomGiver.fBC - b0, 2);
    // Another option takes its draw, then raises.
    const std::string msg = errorOf([&] { set->AssignNewBinOption(0, 1, "Brevik"); });
    EXPECT_NE(msg.find("\"Brevik\""), std::string::npos) << msg;
    EXPECT_EQ(RandomGiver.fBC - b0, 3);
    EXPECT_EQ(RandomGiver.fSC, s0);
    // A first index of 2 or a negative second index is outside the class tables and raises.
    EXPECT_THROW(set->AssignNewBinBaseline(2, 0), ECostingRangeError);
    EXPECT_THROW(set->AssignNewBinOption(0, -1, "Vesk"), ECostingRangeError);
}

TEST_F(SetTest, FingerprintDecidesWhichEvaluatorPrices) {
    auto matching = load("set_Baseline_steps.xlsx");
    EXPECT_TRUE(matching->CompiledUsable());
    // Matching the workbook is not enough: pricing with the compiled evaluator also needs the
    // global `UseCompiledCostFlag`.
    EXPECT_FALSE(matching->PricesCompiled());  // the switch is off
    UseCompiledCostFlag = true;
    EXPECT_TRUE(matching->PricesCompiled());
    const std::string& text = matching->CompiledCheckText();
    EXPECT_NE(text.find("baseline"), std::string::npos) << text;
    EXPECT_NE(text.find("set_Baseline_steps.xlsx"), std::string::npos) << text;

    auto edited = load("edited_Baseline_steps.xlsx");
    EXPECT_FALSE(edited->CompiledUsable());
    EXPECT_FALSE(edited->PricesCompiled());
    EXPECT_NE(edited->CompiledCheckText().find("its formulas differ"), std::string::npos)
        << edited->CompiledCheckText();
    EXPECT_NE(edited->CompiledCheckText().find("edited_Baseline_steps.xlsx"), std::string::npos);

    // More counted rows than the evaluator's stores hold: loads, prices with
    // the engine and never touches the year store.
    auto oversized = load("oversized_Baseline_steps.xlsx");
    const int bound = oversized->CompiledCost().upperBound();
    // The workbook has more counted rows than the highest index `upperBound` allows, so the
    // compiled evaluator is refused.
    ASSERT_GT(static_cast<int>(oversized->CostSteps.size()), bound + 1);
    EXPECT_FALSE(oversized->PricesCompiled());
    EXPECT_NE(oversized->CompiledCheckText().find("steps"), std::string::npos);
    // No year flag is set for any year 1 to 100 or any index up to the bound, which shows the
    // compiled evaluator never ran.
    for (int y = 1; y <= 100; ++y)
        for (int i = 0; i <= bound; ++i) ASSERT_FALSE(oversized->CompiledCost()._YearOK.get(y, i));
    setFixtureValues(*oversized);
    // The last step lies past the compiled stores but is still priced by the engine.
    EXPECT_EQ(cost(*oversized->CostSteps.back()), 4.0);

    // The option workbook matches its evaluator but has a formula the engine
    // cannot compile: priced with the engine.
    auto option = load("set_option_steps.xlsx", false);
    EXPECT_FALSE(option->CompiledUsable());
    EXPECT_NE(option->CompiledCheckText().find("option"), std::string::npos);
    // The check text points to the option error file, where the failing formula is recorded.
    EXPECT_NE(option->CompiledCheckText().find("ss_errors.txt"), std::string::npos) << option->CompiledCheckText();
}

TEST_F(SetTest, SystemPValuesAndTheOhioRule) {
    auto set = load("set_Baseline_steps.xlsx");
    // The fixture's variables hold no "p_lsl": its value is 0, except for
    // the one system whose first nine characters are "OH2504412".
    set->DetermineSystemPValues(1, 1, 1, 0, 1, true, "OH2504412001", false);
    EXPECT_EQ(set->PWS_p_values.p_lsl, 1);
    // Eight characters are too few to match the rule, so a shorter ID does not qualify.
    set->DetermineSystemPValues(1, 1, 1, 0, 1, true, "OH250441", false);
    EXPECT_EQ(set->PWS_p_values.p_lsl, 0);
    set->DetermineSystemPValues(1, 1, 1, 0, 1, true, "AL0000001", false);
    EXPECT_EQ(set->PWS_p_values.p_lsl, 0);
}

TEST_F(SetTest, ResolvingFromABaselineRowFillsInPlace) {
    auto set = load("set_option_steps.xlsx", false);
    const double* before = set->Variables.data();
    var(*set, "c_val") = 99;
    // The two lists are parallel, names then values of one row; the `"7"` for `c_val` goes unused
    // here.
    set->ResolveDatabaseVariables(1, 1, 0, 0, 1, 10, 15, {"PWSID", "c_val"}, {"AL0000001", "7"});
    EXPECT_EQ(set->Variables.data(), before);
    // Not linked to a baseline set: drawn again, the constant 4.
    EXPECT_EQ(var(*set, "c_val"), 4.0);
}

TEST_F(SetTest, RealWorkbookWithoutStepsSheet) {
    const std::string real = testutil::realFile("x05_excel2007_types.xlsx");
    // The real workbook is optional; without it the test is skipped rather than failed.
    if (!std::filesystem::exists(real)) GTEST_SKIP() << "no real file " << real;
    // The message names both the workbook and the missing sheet.
    const std::string msg = errorOf([&] { TCostingSteps s(*vars, real, "", 60, 35, true); });
    EXPECT_NE(msg.find("x05_excel2007_types.xlsx"), std::string::npos) << msg;
    EXPECT_NE(msg.find("Steps"), std::string::npos) << msg;
}

TEST_F(SetTest, AggregateAgreementAndSeeds) {
    auto a = load("set_Baseline_steps.xlsx");
    EXPECT_TRUE(a->CheckAggAgreement(*a));
    auto b = load("edited_Baseline_steps.xlsx");
    // Workbooks whose formulas differ still agree when their aggregate lists do; the option
    // workbook's lists differ.
    EXPECT_TRUE(a->CheckAggAgreement(*b));
    auto c = load("set_option_steps.xlsx", false);
    EXPECT_FALSE(a->CheckAggAgreement(*c));
    // `"Baseline"` in a directory selects the baseline error file, while the lowercase
    // `"baseline.xlsx"` gets the option file.
    EXPECT_EQ(TCostingSteps::ErrorFileName("C:\\data\\Baseline\\x.xlsx"), "ss_errors_baseline.txt");
    EXPECT_EQ(TCostingSteps::ErrorFileName("baseline.xlsx"), "ss_errors.txt");
    // Reseeding is only required not to raise.
    a->ResetRandomSeeds(12345);
}

}  // namespace
}  // namespace quor
