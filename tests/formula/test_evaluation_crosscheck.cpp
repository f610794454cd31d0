// Evaluation over variables of every bound type, checked against values
// worked out by hand from the value arithmetic, and the planned execution
// checked against the item walk on random formulas.
#include <cstring>
#include <limits>
#include <random>

#include "engine_fixture.h"

namespace quor::test {
namespace {

// Evaluates formulas over bound variables of every integer and floating width and compares each
// result with a hand-worked value and type. Each case runs through both the plan and the item
// walk. Random formulas then check that plan and walk give byte-identical results. CrossCheckTest
// binds seven extra members into the fixture's parser by reference, so tests change them between
// executions without compiling again. FormulaMaker draws texts from a seeded generator, so each
// run sees the same formulas. The last tests check infinities and a negative tolerance in
// comparisons and in the Eps helpers.
class CrossCheckTest : public EngineTest {
protected:
    // The fixture's setup runs first so its parser exists; the members are already initialized, so
    // each binding starts at the listed value.
    void SetUp() override {
        EngineTest::SetUp();
        parser.AddVariable("u8", u8);
        parser.AddVariable("i16", i16);
        parser.AddVariable("w16", w16);
        parser.AddVariable("f32", f32);
        parser.AddVariable("nz", nz);
        parser.AddVariable("nan", nanv);
        parser.AddVariable("inf", infv);
    }
    uint8_t u8 = 200;
    int16_t i16 = -300;
    uint16_t w16 = 65535;
    // The single nearest 0.1 widens to a different number than the double nearest 0.1, which the
    // f32 and StrToFloat cases tell apart.
    float f32 = 0.1f;
    double nz = -0.0;
    double nanv = std::numeric_limits<double>::quiet_NaN();
    double infv = std::numeric_limits<double>::infinity();
};

// One row: text, expected value as long double, and the expected type tag.
struct Expected {
    const char* text;
    long double value;
    TValueType type;
};

// The minimum Int64, exact in long double; wrapping sums and NaN or infinity cast to Int64 give
// it.
constexpr long double kMinInt64 = -9223372036854775808.0L;
// NaN never compares equal with ==; sameLongDouble matches it.
constexpr long double kNaN = std::numeric_limits<long double>::quiet_NaN();
constexpr long double kInf = std::numeric_limits<long double>::infinity();

// Fixture values: a 1.5, b 2, c 4, d 5, x 3, s8 33, u32 0, i32 2147483647,
// i64 -1, u8 200, i16 -300, w16 65535, f32 the single nearest 0.1.
// Every script total starts as the Byte 0; a first integer term makes it an
// Integer (8- or 16-bit term) or an Int64 (wide term), a float term Extended.
const Expected kCases[] = {
    {"i32 + 1", 2147483648.0L, vtInt64},
    {"i32 * i32", 4611686014132420609.0L, vtInt64},
    {"i32 * 4", 8589934588.0L, vtInt64},
    {"i64 * 2", -2, vtInt64},
    {"u32 - 1", -1, vtInt64},
    {"u8 + u8", 400, vtInt64},                  // Integer 200 + Byte 200 -> Int64
    {"u8 * u8", 40000, vtInt64},                // Byte * Byte is an Integer term
    {"u8 - 201", -1, vtInt64},
    {"s8 * s8 * s8", 35937, vtInt64},
    {"i16 * i16", 90000, vtInt64},              // 16-bit product -> Int64
    {"w16 * w16", 4294836225.0L, vtInt64},
    {"i16", -300, vtInteger},
    {"u8", 200, vtInteger},
    {"65535 + 1", 65536, vtInt64},
    {"9223372036854775807 + 1", kMinInt64, vtInt64},  // wraps
    {"i64 * 9223372036854775807", -9223372036854775807.0L, vtInt64},
    {"2147483647 + 2147483647 * 2", 6442450941.0L, vtInt64},
    {"(u8 * u8) * (u8 * u8)", 1600000000.0L, vtInt64},
    {"(i32 + 1) * (i32 + 1)", 4611686018427387904.0L, vtInt64},
    {"(i32 + 1) * (i32 + 1) * 4", 0, vtInt64},  // 2^64 wraps to 0
    {"a / 0", kInf, vtExtended},
    {"-a / 0", -kInf, vtExtended},
    {"i64 / 0", -kInf, vtExtended},
    {"0 / 0", kNaN, vtExtended},
    {"u32 / u32", kNaN, vtExtended},
    {"inf - inf", kNaN, vtExtended},
    {"inf * 0", kNaN, vtExtended},
    {"nan + 1", kNaN, vtExtended},
    {"nz", 0, vtExtended},                      // 0 + -0 is +0
    {"nz * 1", 0, vtExtended},
    {"-nz", 0, vtExtended},
    {"f32", 0.100000001490116119384765625L, vtExtended},
    {"f32 * 10", 1.00000001490116119384765625L, vtExtended},
    {"Double f32", 0.100000001490116119384765625L, vtExtended},
    {"Single (1 / 3)", 0.3333333432674407958984375L, vtExtended},
    {"1e308 * 10", 1e309L, vtExtended},         // no overflow in extended
    {"a * b / c", 0.75L, vtExtended},
    {"i32 / 2", 1073741823.5L, vtExtended},
    {"u8 / 8", 25, vtExtended},
    {"Integer 3.5", 4, vtInt64},
    {"Integer nan", 0, vtInt64},                // min Int64 keeps 0 in 32 bits
    {"Int64 nan", kMinInt64, vtInt64},
    {"Int64 inf", kMinInt64, vtInt64},
    {"Byte 256 + 1", 1, vtInt64},
    {"IfThen(nan, 1, 2)", 2, vtInteger},
    {"IfThen(255.5, 1, 2)", 2, vtInteger},      // rounds to 256: low byte 0
    {"IfThen(254.5, 1, 2)", 1, vtInteger},      // rounds to 254
    {"IfThen(i32, 1, 2)", 1, vtInteger},        // low byte 0xFF
    {"IfThen(1, a, 2)", 1.5L, vtExtended},
    {"SameValue(1, 1 + 0.00000000000000001)", -1, vtInt64},
    {"SameValue(0.0000000001, 0.00000000011)", 0, vtInt64},
    {"SameValue(0, 0.00000000000000001)", -1, vtInt64},
    {"SameValue(nan, 5)", -1, vtInt64},
    {"SameValue(1, 1.05, 0.1)", -1, vtInt64},
    {"IsZero(0.00000000000000001)", -1, vtInt64},
    {"IsZero(0.000000000000001)", 0, vtInt64},
    {"IsZero(0.05, 0.1)", -1, vtInt64},
    {"EnsureRange(5, 1, 2.5)", 2, vtInt64},
    {"EnsureRange(2.5, 1, 3)", 2.5L, vtExtended},
    {"EnsureRange(i32, 0, u8)", 200, vtInt64},
    {"Succ i32", -2147483648.0L, vtInt64},
    {"Pred u32", 4294967295.0L, vtInt64},
    {"not s8", -34, vtInteger},                 // Smallint -34
    {"i32 shr 1", 1073741823, vtInt64},
    {"i64 shr 1", 9223372036854775807.0L, vtInt64},
    {"s8 or 2.5", 35, vtExtended},              // Double 35 (2.5 rounds to 2)
    {"u8 xor 255", 55, vtInt64},
    {"Void", 0, vtInteger},
    {"True", -1, vtInt64},
    {"GetEpsilon", 0, vtExtended},
    {"0.1 + 0.2", 0.1L + 0.2L, vtExtended},
    {"IfThen(0, u8, i16)", -300, vtInteger},    // the third parameter's Smallint
    {"StrToInt(\"-12\") * 2", -24, vtInt64},
    {"StrToFloat(\"0.1\")", 0.1000000000000000055511151231257827L, vtExtended},  // the double nearest 0.1
    {"StrToIntDef(\"x\", 2.5)", 2, vtInt64},
    {"StrToFloatDef(\"x\", u8)", 200, vtExtended},
};

// Every NaN matches every NaN, and equal values must share a sign, so -0 does not match 0; the nz
// cases expect +0.
bool sameLongDouble(long double a, long double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

// A case that fails to compile is reported and skipped, so the remaining cases still run.
TEST_F(CrossCheckTest, ValuesAndTypesOverEveryBoundType) {
    for (const Expected& k : kCases) {
        SCOPED_TRACE(k.text);
        TByteDynArray s;
        try {
            parser.StringToScript(k.text, s);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        // Running the same bytes twice checks that the second execution gives what the first gave.
        for (int run = 0; run < 2; ++run) {  // planned (where it can be) and again
            TValue v = *parser.Execute(s);
            EXPECT_EQ(v.ValueType, k.type);
            EXPECT_TRUE(sameLongDouble(ValueAsExtended(v), k.value)) << ValueToStr(v);
        }
        // Options 0 forces the item walk; eoSubsequent is set back before the next case.
        parser.SetExecuteOptions(0);
        TValue walked = *parser.Execute(s);
        parser.SetExecuteOptions(eoSubsequent);
        EXPECT_EQ(walked.ValueType, k.type);
        EXPECT_TRUE(sameLongDouble(ValueAsExtended(walked), k.value)) << ValueToStr(walked);
    }
}

// Random formulas of variables, numbers, signs, brackets, casts, "*" and
// "/": the plan must give the walk's value byte for byte.
class FormulaMaker {
public:
    // The seed fixes the sequence, so a seed gives the same formulas with a given standard
    // library.
    explicit FormulaMaker(uint32_t seed) : rng(seed) {}
    // A term followed by zero to two terms joined by + or -; depth limits bracket nesting.
    std::string expr(int depth) {
        std::string s = term(depth);
        const int n = pick(3);
        for (int i = 0; i < n; ++i) s += pick(2) ? " + " : " - ", s += term(depth);
        return s;
    }

private:
    std::string term(int depth) {
        // One term in four gets a leading minus.
        std::string s = pick(4) == 0 ? "-" : "";
        s += factor(depth);
        const int n = pick(3);
        for (int i = 0; i < n; ++i) s += pick(2) ? " * " : " / ", s += factor(depth);
        return s;
    }
    std::string factor(int depth) {
        static const char* const vars[] = {"a", "b", "x", "s8", "u32", "i32", "i64", "u8", "i16", "w16", "f32", "nz"};
        static const char* const numbers[] = {"0", "1", "2", "7", "255", "256", "65535", "65536", "2147483647",
                                              "4294967295", "9223372036854775807", "0.5", "2.5", "1e300", "0.000001",
                                              "0.1", "3"};
        static const char* const casts[] = {"Integer ", "Int64 ", "Byte ", "Smallint ", "Double ", "Single "};
        // Above depth 0, k 8 gives a plain bracket and 9 a cast bracket; at depth 0 only variables
        // (k 0 to 4) and numbers (5 to 7) occur, which ends the recursion.
        const int k = pick(depth > 0 ? 10 : 8);
        if (k < 5) return vars[pick(std::size(vars))];
        if (k < 8) return numbers[pick(std::size(numbers))];
        std::string s = k == 8 ? std::string() : std::string(casts[pick(std::size(casts))]);
        s += '(';
        s += expr(depth - 1);
        s += ')';
        return s;
    }
    // Returns 0 to n - 1; the callers pass at least 2.
    int pick(size_t n) { return static_cast<int>(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); }
    std::mt19937 rng;
};

// Each compiled formula runs three times with fresh random values, once by the plan and once by
// the walk; both must throw alike, or give the same type and the same bytes.
TEST_F(CrossCheckTest, RandomFormulasPlannedAsWalked) {
    // Edge values: both zeros, huge and tiny magnitudes, a value above 2^53, infinity and NaN.
    const double doubles[] = {0, -0.0, 1.5, -2.25, 3, 1e300, -1e-300, 1e17, 0.1,
                              std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    // Integers at the limits of each width; the casts below truncate them to each variable's
    // width, so 255 becomes -1 in s8.
    const int64_t ints[] = {0, 1, -1, 127, -128, 255, 32767, -32768, 65535, 2147483647, -2147483647 - 1,
                            4294967295LL, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
    std::mt19937 rng(20261213);
    auto anyDouble = [&] { return doubles[rng() % std::size(doubles)]; };
    auto anyInt = [&] { return ints[rng() % std::size(ints)]; };
    FormulaMaker maker(7);
    int compared = 0;
    for (int i = 0; i < 1500; ++i) {
        const std::string f = maker.expr(2);
        SCOPED_TRACE(f);
        TByteDynArray s;
        try {
            parser.StringToScript(f, s);
        } catch (const EParserError&) {
            continue;
        }
        for (int round = 0; round < 3; ++round) {
            a = anyDouble(), b = anyDouble(), x = anyDouble(), nz = anyDouble();
            f32 = static_cast<float>(anyDouble());
            s8 = static_cast<int8_t>(anyInt()), u32 = static_cast<uint32_t>(anyInt()), i32 = static_cast<int32_t>(anyInt());
            i64 = anyInt(), u8 = static_cast<uint8_t>(anyInt()), i16 = static_cast<int16_t>(anyInt());
            w16 = static_cast<uint16_t>(anyInt());
            TValue planned, walked;
            bool plannedThrew = false, walkedThrew = false;
            try {
                planned = *parser.Execute(s);
            } catch (const EParserError&) {
                plannedThrew = true;
            }
            parser.SetExecuteOptions(0);
            try {
                walked = *parser.Execute(s);
            } catch (const EParserError&) {
                walkedThrew = true;
            }
            parser.SetExecuteOptions(eoSubsequent);
            // ASSERT ends the test at the first mismatch, so the trace names that formula.
            ASSERT_EQ(plannedThrew, walkedThrew);
            if (plannedThrew) continue;
            ASSERT_EQ(planned.ValueType, walked.ValueType) << ValueToStr(planned) << " vs " << ValueToStr(walked);
            // Every byte is compared, so the sign of a zero and the bits of a NaN must match as
            // well.
            ASSERT_EQ(std::memcmp(&planned, &walked, sizeof(TValue)), 0)
                << ValueToStr(planned) << " vs " << ValueToStr(walked);
            ++compared;
        }
    }
    // At most 1500 * 3 = 4500 comparisons; more than 3000 means most formulas compiled and ran
    // without throwing.
    EXPECT_GT(compared, 3000);  // most random formulas compile
}

}  // namespace
}  // namespace quor::test

namespace quor::test {
namespace {

// Infinities come from divisions by zero in cost formulas. Identical values
// are the same under any tolerance that is not negative; an infinity is
// never the same as another value.
TEST_F(CrossCheckTest, InfinitiesCompareByTheirOrder) {
    // 0 - inf stands for negative infinity. inf is above 1e300 but not equal to 5, even though an
    // infinity minus 5 is still an infinity.
    const struct {
        const char* text;
        int64_t value;
    } cases[] = {
        {"inf = inf", -1},  {"inf <> inf", 0},  {"inf > inf", 0},   {"inf >= inf", -1}, {"inf < inf", 0},
        {"inf <= inf", -1}, {"inf = 0 - inf", 0}, {"inf > 0 - inf", -1}, {"0 - inf < inf", -1},
        {"inf > 1e300", -1}, {"inf = 5", 0},    {"SameValue(inf, inf)", -1}, {"SameValue(inf, 0 - inf)", 0},
        {"a / 0 = inf", -1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(ValueAsExtended(eval(k.text)), k.value);
    }
    // The Eps helpers take the tolerance as an argument; with 0, inf equals inf but is not above
    // it, and -inf is below inf.
    EXPECT_TRUE(SameValueEps(kInf, kInf, 0));
    EXPECT_FALSE(SameValueEps(kInf, -kInf, 0));
    EXPECT_FALSE(AboveEps(kInf, kInf, 0));
    EXPECT_TRUE(AboveOrEqualEps(kInf, kInf, 0));
    EXPECT_TRUE(BelowEps(-kInf, kInf, 0));
}

// With a negative tolerance identical operands are not equal, and then, as
// ">" and "<" ask for "not equal and above (below)", none of the four order
// comparisons holds.
TEST_F(CrossCheckTest, ANegativeToleranceMakesNoOrderOfIdenticalValues) {
    // Set once; every eval below in this test uses the negative tolerance.
    eval("SetEpsilon(0 - 1)");
    for (const char* f : {"1.5 > 1.5", "1.5 < 1.5", "1.5 >= 1.5", "1.5 <= 1.5", "1.5 = 1.5"}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(ValueAsExtended(eval(f)), 0);
    }
    // <> is the negation of =, so it holds for identical operands.
    EXPECT_EQ(ValueAsExtended(eval("1.5 <> 1.5")), -1);
    // Distinct operands still order: 2.5 is not equal to 1.5 and is above it.
    EXPECT_EQ(ValueAsExtended(eval("2.5 > 1.5")), -1);
    EXPECT_EQ(ValueAsExtended(eval("1.5 <= 2.5")), -1);
}

}  // namespace
}  // namespace quor::test
