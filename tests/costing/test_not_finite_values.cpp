// A costing step whose value is not a finite number: the value still flows
// into the sums as the arithmetic gives it, and the run log's notice names
// workbook, step, values, the first system and year, once per step and
// costing-step set (one run), with either evaluator.
//
// Fixtures: tests/fixtures/costing2/steps_not_finite.csv (one step that
// divides by num_hh_per_connect, which nothing sets: 0) and
// tests/fixtures/costing/set_baseline_steps.csv (the workbook the test
// build's compiled evaluator is generated from).
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/costing/system_costing_fixture.h"

namespace quor {
namespace {

using testutil::Call;

class NotFiniteTest : public testutil::SystemCostingTest {
protected:
    // Prices the systems one after the other; returns the notices the log
    // handed on while it did.
    std::vector<std::string> price(const std::vector<Call>& calls) {
        std::vector<std::string> notices;
        config.Log.OnNotice = [&](const std::string& line) { notices.push_back(line); };
        for (const Call& c : calls) run(c);
        config.Log.OnNotice = nullptr;
        return notices;
    }
    std::size_t logged(const std::string& line) const {
        std::size_t n = 0;
        for (const std::string& l : config.Log.Lines()) n += l == line;
        return n;
    }
    static Call system(const std::string& id, bool baseline) {
        Call c;
        c.pwsid = id;
        c.option = baseline ? "Baseline" : "Vesk";
        return c;
    }
};

TEST_F(NotFiniteTest, DivisionByAZeroVariableIsNamedOncePerStepAndRun) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // rate_op / 0, (0 - rate_op) / 0 and 0 / 0 under IEEE arithmetic.
    struct Case {
        bool baseline;
        double rate_op;
        const char* values;
        double cost;  // the step's cost, as it reaches the cost aggregate
    } cases[] = {
        {false, 40, "INF for its cost, -INF for its O&M and NAN for its hours", kInf},
        {true, -2, "-INF for its cost, INF for its O&M and NAN for its hours", -kInf},
        {false, 0, "NAN for its cost, NAN for its O&M and NAN for its hours", std::nan("")},
    };
    const std::string book = testutil::fixture2("not_finite_steps.xlsx");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.values);
        const std::string line = "Costing step 7 \"divide_by_zero\" of \"" + book +
                                 "\" gave a value that is not a finite number, first for system XX0000001 in year 1 (" +
                                 (k.baseline ? "Baseline" : "Vesk") + " side): " + k.values +
                                 "; the results leave out every total that takes it in";
        prepare(k.baseline, {{"rate_op", k.rate_op}}, "not_finite_steps.xlsx");
        // The step gives its values in each of the 35 priced years of both
        // systems: one notice, for the first system's first year.
        std::vector<std::string> notices = price({system("XX0000001", k.baseline), system("XX0000002", k.baseline)});
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0], line);
        EXPECT_EQ(logged(line), 1u);
        // Nothing traps: the last system's sum holds what the step gave.
        const double cost = values2("divided");
        if (std::isnan(k.cost)) EXPECT_TRUE(std::isnan(cost)) << cost;
        else EXPECT_EQ(cost, k.cost);

        // The next run has a costing-step set of its own and says it again.
        prepare(k.baseline, {{"rate_op", k.rate_op}}, "not_finite_steps.xlsx");
        notices = price({system("XX0000001", k.baseline)});
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0], line);
    }
}

TEST_F(NotFiniteTest, EitherEvaluatorNamesTheStep) {
    // 1e308 * 2 overflows: only "cost_step" (cost c_val * 2) gives a value
    // that is not a finite number; its O&M and hours (o_val + 1, h_val + 1)
    // and the other steps' values stay finite.
    extraVariables = {{"c_val", 1e308}, {"o_val", 3}, {"h_val", 5}, {"p_gate", 1}, {"p_half", 0.5}, {"p_nan", 0}};
    const std::string book = testutil::costingFixture("set_Baseline_steps.xlsx");
    const std::string line = "Costing step 1 \"cost_step\" of \"" + book +
                             "\" gave a value that is not a finite number, first for system XX0000001 in year 1 "
                             "(Baseline side): INF for its cost; the results leave out every total that takes it in";
    for (bool compiled : {false, true}) {
        SCOPED_TRACE(compiled ? "compiled evaluator" : "formula engine");
        prepare(true, {}, book);
        ASSERT_TRUE(set->CompiledUsable()) << set->CompiledCheckText();
        UseCompiledCostFlag = compiled;
        ASSERT_EQ(set->PricesCompiled(), compiled);
        const std::vector<std::string> notices = price({system("XX0000001", true), system("XX0000002", true)});
        UseCompiledCostFlag = false;
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0], line);
        EXPECT_EQ(logged(line), 1u);
    }
}

}  // namespace
}  // namespace quor
