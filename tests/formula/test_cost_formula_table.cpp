// Cost formulas as costing workbooks write them, over bound doubles whose
// names are prefixes of one another, hold digits and underscores, or contain
// operator names. Expected values by hand, or with /usr/bin/python3 and
// numpy.longdouble where extended arithmetic shows (rate = 0.07 is a double).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "formula/values.h"

namespace quor::test {
namespace {

// Adds names on top of the fixture's that overlap one another (cost, cost_1, cost_12; rate, rate2)
// or contain digits and underscores.
class CostFormulaTable : public EngineTest {
protected:
    void SetUp() override {
        // The base SetUp runs first so caches are off and a to i64 are bound. The added names are
        // bound by address to the members below.
        EngineTest::SetUp();
        parser.AddVariable("cost", cost);
        parser.AddVariable("cost_1", cost_1);
        parser.AddVariable("cost_12", cost_12);
        parser.AddVariable("rate", rate);
        parser.AddVariable("rate2", rate2);
        parser.AddVariable("labor_cost", labor_cost);
        parser.AddVariable("cap2000", cap2000);
    }
    double cost = 100, cost_1 = 10, cost_12 = 2.5, rate = 0.07, rate2 = 0.5, labor_cost = 40, cap2000 = 3;
};

// A formula, its value as a double, and whether the result must be extended or an integer type.
struct ValueCase {
    const char* text;
    double expected;
    bool extended;  // the result is vtExtended; otherwise an integer type
};

TEST_F(CostFormulaTable, ValuesOfCostFormulas) {
    // Worked values: cost * (1 + rate)^2 = 100 * 1.07 * 1.07 = 114.49, and (10 + 2.5) * (0.07 +
    // 0.5) / 2 = 3.5625. Chains go left to right, so cost_1 / cost_12 / 2 = 10 / 2.5 / 2 = 2.
    // 1.5e3 * rate shows 0.07 stored inexactly as a double. The largest int64 stays an integer,
    // while one more becomes extended. "$" prefixes hex, so $10 + 1 = 17. EnsureRange clamps, so
    // 10 * 0.07 = 0.7 becomes 1.
    const std::vector<ValueCase> cases = {
        // names: longest wins, case ignored
        {"cost_1 + cost_12", 12.5, true},
        {"COST_1 * Cost_12", 25, true},
        {"cost - cost_1", 90, true},
        {"rate2 * rate", 0.035, true},
        {"RATE2", 0.5, true},
        {"labor_cost / 8", 5, true},
        {"cap2000 * 2", 6, true},
        {"cap2000*cost_1/cost_12", 12, true},
        {"cost_1*cost_12+cost*rate", 32, true},
        // brackets, precedence, left to right
        {"cost * (1 + rate)", 107, true},
        {"cost * (1 + rate) * (1 + rate)", 114.49, true},
        {"(cost_1 + cost_12) * (rate + rate2) / 2", 3.5625, true},
        {"cost_1 - cost_12 - rate2", 7, true},
        {"cost_1 - (cost_12 - rate2)", 8, true},
        {"cost_1 / cost_12 / 2", 2, true},
        {"cost_1 / (cost_12 / 2)", 8, true},
        {"((cost_1))", 10, true},
        {"2 * 3 * x", 18, true},
        {"7 / 2 * 2", 7, true},
        // signs
        {"-cost_1 + cost", 90, true},
        {"- -cost_1", 10, true},
        {"+cost_1", 10, true},
        {"cost_1 * (-1)", -10, true},
        {"cost_1 - -cost_12", 12.5, true},
        {"-(cost_1 + cost_12)", -12.5, true},
        // literals
        {"1.5e3 * rate", 105.00000000000001, true},
        {"1E3", 1000, true},
        {"2.5e0", 2.5, true},
        {"1e2 + 1", 101, true},
        {"0.1 + 0.2", 0.3, true},
        {"100 - 1 - 1", 98, false},
        {"255 + 1", 256, false},
        {"4294967295 + 1", 4294967296.0, false},
        {"-2147483648 - 1", -2147483649.0, false},
        {"9223372036854775807", 9223372036854775807.0, false},
        {"9223372036854775808", 9223372036854775808.0, true},
        {"$FF + 1", 256, false},
        {"1000000 * 1000", 1e9, false},
        {".5 * cost", 50, true},
        {"cost * 5.", 500, true},
        {"$10 + 1", 17, false},
        {"1.25E2 - cost", 25, true},
        // comparisons and conditions
        {"cost_1 < cost_12", 0, false},
        {"cost_1 <> cost_12", -1, false},
        {"cost_1 + cost_12 > 12", -1, false},
        {"cost_1 > cost_12 + 8", 0, false},
        {"If(cost_1 > cost_12, cost_1, cost_12)", 10, true},
        {"IfThen(rate2 >= 0.5, 1, 2)", 1, false},
        {"IfThen(cost_1 = 10, cost * 2, 0)", 200, true},
        {"If(cost_1 + 1 > cost_12 * 4, 1, 2)", 1, false},
        {"cost_1 + If(rate > 0.1, 1, 2)", 12, true},
        {"(cost_1 + cost_12) * If(a < b, 2, 3)", 25, true},
        {"EnsureRange(cost_1, 0, 5)", 5, true},  // a floating value: Double
        {"EnsureRange(7, 0, 5)", 5, false},
        {"EnsureRange(cost_1 * rate, 1, 5)", 1, true},
        {"EnsureRange(-cost_1, -5, 5)", -5, true},
        {"EnsureRange(cost_12, 0, cost)", 2.5, true},
        {"a < b = c", 0, false},                 // a < (b = c)
        {"not not 1", -255, false},              // not Byte 1 = Smallint 254, not 254 = Integer -255
        {"Integer (a + 0.5) * 2", 4, false},     // the term's value 4 cast
        {"-Integer a", -2, false},               // 1.5 rounds half to even to 2
        {"a * (b + c) - d / x", 9 - 5.0 / 3, true},
    };
    // An exception in one case is reported and the loop moves on, so later cases still run.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        TValue v;
        try {
            v = eval(k.text);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        // EXPECT_DOUBLE_EQ allows a few ULPs, so 0.1 + 0.2 matches 0.3 once converted to Double.
        EXPECT_DOUBLE_EQ(ConvertValue(v, vtDouble).Float64(), k.expected);
        // A non-extended result must be an integer type: neither any floating type nor vtUnknown.
        if (k.extended)
            EXPECT_EQ(v.ValueType, vtExtended);
        else
            EXPECT_TRUE(v.ValueType != vtExtended && v.ValueType != vtDouble && v.ValueType != vtSingle &&
                        v.ValueType != vtUnknown)
                << int(v.ValueType);
    }
}

// Messages show how longest matching splits text. "cost_3" reads "cost" and then fails on "_3".
// "a12" reads a, then the number 12 after it. "cost_12cost" reads two names with nothing between
// them.
TEST_F(CostFormulaTable, CompileErrorsOfCostFormulas) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"cost_1 * -cost_12", "Function \"*\" requires expression after itself: \"cost_1 * -cost_12\""},
        {"cost_3", "Unknown element: \"_3\""},
        {"costs", "Unknown element: \"s\""},
        {"cost_1 + unknown", "Unknown element: \"unknown\""},
        {"cost_1 (2)", "Function \"cost_1\" does not require expression after itself"},
        {"1e-5", "Unknown element: \"1e\""},
        {"2 cost_1", "Function \"cost_1\" does not require expression before itself: \"2 cost_1\""},
        {"cost_1 2", "Function \"cost_1\" does not require expression after itself: \"cost_1 2\""},
        {"a12", "Function \"a\" does not require expression after itself: \"a12\""},
        {"cost_12cost",
         "Function \"cost_12\" does not require expression after itself, function \"cost\" does not require "
         "expression before itself: \"cost_12cost\""},
        {"(cost_1 + 2", "Bracket character expected"},
        {"cost_1 + ()", "Expression expected: \"cost_1 + ()\""},
        {"IfThen cost_1", "Function \"IfThen\" requires parameters"},
        {"cost_1 <", "Function \"<\" requires expression after itself: \"cost_1 <\""},
        {"cost_1 + cost_12 <", "Empty text"},
        {"* cost_1", "Function \"*\" requires expression before itself: \"* cost_1\""},
        {"\"abc\" + 1", "\"abc\" cannot be the part of math expression"},
        {"cost_1 {1}", "Text \"cost_1 {1}\" contains reserved character: \"{\""},
        {"(cost_1)2", "Unknown element: \"2\""},
        {"String cost_1", "\"cost_1\" cannot have type of string"},
        {"cost_1 * Double 2", "Cannot apply \"Double\" type to \"2\" number in \"cost_1 * Double 2\" expression"},
        {"", "Empty text"},
        {"(a)(b)", "Function expected: \"a(b)\""},
        {"2 (a)", "Function expected: \"2 (a)\""},
        {"a) + (b", "Unknown element: \")\""},
    };
    // failure returns "(no exception)" when a formula compiles, so such a row fails with that
    // text.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(failure(k.text), k.message);
    }
}

}  // namespace
}  // namespace quor::test
