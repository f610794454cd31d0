// Formulas compiled and evaluated over bound doubles: values and types.
#include <cfenv>
#include <limits>

#include "engine_fixture.h"

namespace quor::test {
namespace {

// Compiles formula texts through the fixture's parser and checks the value and type each
// evaluation returns. The tests cover precedence and integer widening, division by zero,
// conditions, comparisons under the tolerance, shifts, bitwise and prefix operators, built-ins
// with their error messages, event-bound functions and the floating-point exception mask. Case
// pairs a text with its expected value, held as long double so integer and Extended results
// compare exactly, and its expected type. Most tests run such a table through the fixture's eval
// or failure helpers. The epsilon and decimal separator tests change state that later calls in the
// same test read, so their steps must stay in order.
struct Case {
    const char* text;
    long double value;
    TValueType type;
};

// Values worked by hand from the value arithmetic: an integer result keeps
// the smallest fitting integer type until the running total widens it; a
// float operand or a division gives Extended.
const Case kArithmetic[] = {
    {"5", 5, vtInteger},                 // 0 (Byte) + 5 (Byte) -> Integer
    {"2 + 3", 5, vtInt64},               // Integer + Byte -> Int64
    {"2 * 3 + 4", 10, vtInt64},
    {"7 - 10", -3, vtInt64},
    {"300 * 300", 90000, vtInt64},       // Word * Word -> Int64
    {"100000 * 100000", 1e10L, vtInt64},
    {"10 / 4", 2.5L, vtExtended},
    {"1.5 + 1", 2.5L, vtExtended},
    {"1e5", 100000, vtExtended},
    {"(2)", 2, vtInt64},
    {"-a", -1.5L, vtExtended},
    {"a + b * c", 9.5L, vtExtended},     // 1.5 + 2 * 4
    {"a * b - c", -1, vtExtended},       // 3 - 4
    {"(a + b) * c", 14, vtExtended},
    {"a - b - c", -4.5L, vtExtended},    // (1.5 - 2) - 4
    {"a / b * c", 3, vtExtended},        // (1.5 / 2) * 4, left to right
    {"a--b", 3.5L, vtExtended},
    {"a - - b", 3.5L, vtExtended},
    {"--a", 1.5L, vtExtended},
    {"-x*2", -6, vtExtended},
    {"a -", 1.5L, vtExtended},           // a trailing sign is dropped
    {"3 * (a + 1)", 7.5L, vtExtended},
    {"a * (-b)", -3, vtExtended},
    {"((a + b) * (c - d)) / x", -3.5L / 3, vtExtended},
    {"a*b", 3, vtExtended},
    {"Integer 2.6", 3, vtInt64},         // cast at compile time, rounded
    {"Integer 2.5", 2, vtInt64},         // half to even
    {"Byte 300", 44, vtInteger},         // 300 wraps to 44 in a byte
    {"Integer a * 2", 3, vtInt64},       // the term's value converted
    {"Double a + 2", 3.5L, vtExtended},
    {"b + Integer - a", 0, vtExtended},  // the cast before the sign: 2 - Integer 2 (1.5 rounds to 2)
};

// Both the type tag and the value widened to long double must match, so a right value at the wrong
// integer width still fails.
TEST_F(EngineTest, ArithmeticPrecedenceSignsAndLiterals) {
    for (const Case& k : kArithmetic) {
        SCOPED_TRACE(k.text);
        TValue v = eval(k.text);
        EXPECT_EQ(v.ValueType, k.type);
        // Exact equality: expected numbers are integers or are worked in long double, such as
        // -3.5L / 3, so Extended results must be computed at that precision to pass.
        EXPECT_EQ(ValueAsExtended(v), k.value);
    }
}

// Division by zero must give IEEE infinities and NaN rather than raise, which depends on the
// exception masking checked in the ParserLifetime test.
TEST_F(EngineTest, DivisionByZeroGivesInfinitiesAndNaNWithoutRaising) {
    EXPECT_EQ(evalDouble("1 / 0"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(evalDouble("-1 / 0"), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(evalDouble("0 / 0")));
    // b is 2, so the divisor is zero only when evaluated, not a literal zero seen at compile time.
    EXPECT_EQ(evalDouble("a / (b - 2)"), std::numeric_limits<double>::infinity());
}

TEST_F(EngineTest, BoundVariablesAreReadAtEachEvaluation) {
    TByteDynArray script;
    // Compiled once; the script reads the bound variables when it runs, not when it is compiled.
    parser.StringToScript("a * b + c", script);
    PValue first = parser.Execute(script);
    // With a 1.5, b 2 and c 4: 1.5 * 2 + 4 = 7.
    EXPECT_EQ(ConvertValue(*first, vtDouble).Float64(), 7.0);
    a = 10;
    PValue second = parser.Execute(script);
    // Both runs return the same result object, so a value kept from one run has to be converted or
    // copied before the script is executed again.
    EXPECT_EQ(first, second);
    // 10 * 2 + 4 = 24, which shows that a was read again.
    EXPECT_EQ(ConvertValue(*second, vtDouble).Float64(), 24.0);
}

TEST_F(EngineTest, MainRoadOfTheCostingSteps) {
    // Many variables bound into one array, formulas compiled once, executed
    // for several systems.
    TParser p;
    // With caching off, each text is compiled on its own rather than answered by patching another
    // script's numbers.
    p.SetCached(false);
    // The variables are bound to these elements, so the array must outlive every Execute of s1 and
    // s2.
    double values[40];
    for (int i = 0; i < 40; ++i) {
        values[i] = i + 0.5;
        EXPECT_TRUE(p.AddVariable("cost_" + std::to_string(i), values[i]));
    }
    // AddVariable refuses a name that is already bound; cost_3 stays on values[3], which e1 relies
    // on.
    EXPECT_FALSE(p.AddVariable("cost_3", values[0]));  // a duplicate keeps its first binding
    TByteDynArray s1, s2;
    p.StringToScript("cost_1 * cost_2 + cost_30 / (cost_3 - cost_0)", s1);
    p.StringToScript("(cost_10 + cost_11 + cost_12) * 1.07 * 52", s2);
    for (int sys = 0; sys < 3; ++sys) {
        // The values are rewritten in place for each system; the scripts are not compiled again.
        for (int i = 0; i < 40; ++i) values[i] = i + 0.5 + sys;
        const long double v0 = values[0], v1 = values[1], v2 = values[2], v3 = values[3], v30 = values[30];
        // Worked in long double, the Extended precision, then narrowed to double like the engine's
        // result so that == can be used; for system 0: 1.5 * 2.5 + 30.5 / (3.5 - 0.5).
        const long double e1 = v1 * v2 + v30 / (v3 - v0);
        // The cast makes the whole sum long double starting from its first operand.
        const long double e2 = (static_cast<long double>(values[10]) + values[11] + values[12]) * 1.07L * 52;
        EXPECT_EQ(ConvertValue(*p.Execute(s1), vtDouble).Float64(), static_cast<double>(e1));
        EXPECT_EQ(ConvertValue(*p.Execute(s2), vtDouble).Float64(), static_cast<double>(e2));
    }
}

// A condition is true when the low byte of its rounded value is nonzero: 256 and 512 take the else
// branch, -1 does not, 0.4 rounds to 0 and 0.6 to 1. If without an else part gives 0.
TEST_F(EngineTest, ConditionsTruthIsTheLowestByte) {
    const struct {
        const char* text;
        int64_t value;
    } cases[] = {
        {"IfThen(256, 1, 2)", 2}, {"IfThen(512, 1, 2)", 2}, {"IfThen(-1, 1, 2)", 1}, {"IfThen(1, 1, 2)", 1},
        {"IfThen(0, 1, 2)", 2},   {"IfThen(0.4, 1, 2)", 2}, {"IfThen(0.6, 1, 2)", 1}, {"If(256, 1, 2)", 2},
        {"If(a > b, c, x)", 3},   {"If(a < b, c, x)", 4},   {"If(0, 7)", 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(ValueAsExtended(eval(k.text)), k.value);
    }
}

// True is -1 and false 0. Floats 1e-17 apart compare equal and 1e-15 apart do not, so the default
// tolerance lies between them. Comparison binds looser than + and groups right to left. A Longword
// is compared with an Int64 by value.
TEST_F(EngineTest, ComparisonsAreTolerantForFloatsAndExactForIntegers) {
    const struct {
        const char* text;
        int64_t value;
    } cases[] = {
        {"a < b", -1},
        {"a > b", 0},
        {"a + b < c", -1},          // (a + b) < c
        {"a < b + c", -1},          // a < (b + c)
        {"a < b < c", 0},           // a < (b < c) = 1.5 < -1
        {"-a < b", -1},
        {"3 = 3.0", -1},
        {"1 = 1.00000000000000001", -1},   // differs by 1e-17
        {"1 = 1.000000000000001", 0},      // differs by 1e-15
        {"1 <> 1.000000000000001", -1},
        {"2 >= 2", -1},
        {"2 <= 1", 0},
        {"4294967295 > -1", -1},    // Longword above Int64 -1 by value
        {"a = b and c = d", 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(ValueAsExtended(eval(k.text)), k.value);
    }
}

// SetEpsilon returns True and changes the tolerance used by every later float comparison in this
// parser. With 0.001, 1.0005 counts as equal to 1, so < fails and >= holds.
TEST_F(EngineTest, EpsilonChangesEveryFloatComparison) {
    EXPECT_EQ(ValueAsExtended(eval("SetEpsilon(0.001)")), -1);
    EXPECT_EQ(ValueAsExtended(eval("1 = 1.0005")), -1);
    EXPECT_EQ(ValueAsExtended(eval("1 < 1.0005")), 0);
    EXPECT_EQ(ValueAsExtended(eval("1 >= 1.0005")), -1);
    eval("SetEpsilon(0.1)");
    TValue g = eval("GetEpsilon");
    // The value read back is the double 0.1 widened, not the long double nearest 0.1.
    EXPECT_EQ(ValueAsExtended(g), static_cast<long double>(0.1));
    eval("SetEpsilon(0 - 1)");
    EXPECT_EQ(ValueAsExtended(eval("1.5 = 1.5")), 0);  // a negative tolerance admits nothing
    eval("SetEpsilon(0)");
    // A zero tolerance still admits identical operands.
    EXPECT_EQ(ValueAsExtended(eval("1.5 = 1.5")), -1);
}

// The operand widths choose the shift: two Byte operands shift in 32 bits with the count masked,
// so 1 shl 33 is 1 shl 1; a Shortint count of 33 shifts in 64 bits, and the low 32 bits of 2^33
// are 0.
TEST_F(EngineTest, ShiftsOnBothWidths) {
    const struct {
        const char* text;
        int64_t value;
    } cases[] = {
        {"1 shl 33", 2},                  // Byte by Byte: 32 bits, count & 31
        {"1 shl s8", 0},                  // Byte by Shortint 33: 64 bits, low 32 kept
        {"1 shl 3", 8},
        {"i64 shr 1", 9223372036854775807},
        {"256 shr 4", 16},
        {"2.5 shl 1", 4},                 // 2.5 rounds to 2
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(ValueAsExtended(eval(k.text)), k.value);
    }
    // -1 is sign-extended to 32 set bits, and shr fills from the left with zeros, giving 2^31 - 1.
    s8 = -1;
    EXPECT_EQ(ValueAsExtended(eval("s8 shr 1")), 2147483647);  // sign-extended to 32 bits, zero fill
}

TEST_F(EngineTest, PrefixFunctionsAndBitwiseOperators) {
    const struct {
        const char* text;
        int64_t value;
    } cases[] = {
        {"not 5", 250},       {"not not 5", -251},  // Smallint 250, then -250 - 1
        {"Succ 255", 256},    {"Pred 0", -1},    {"not 2.5", -3},     // Byte 255 + 1 and 0 - 1 as Smallint; 2.5 rounds to 2
        {"Succ i32", -2147483648LL},             {"Pred u32", 4294967295LL},               {"2.5 and 3", 2},
        {"3.5 and 7", 4},     {"6 or 9", 15},    {"6 xor 3", 5},      {"12 and 10", 8},    {"5 or 2 and 3", 3},
        {"Succ 1 + 1", 3},    {"True", -1},      {"False", 0},        {"Void", 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(ValueAsExtended(eval(k.text)), k.value);
    }
    // A floating operand is rounded and gives an Int64.
    EXPECT_EQ(eval("not 2.5").ValueType, vtInt64);
}

// SameValue and IsZero take an optional tolerance; without it, 0.05 apart and 1e-15 from zero both
// fail. A bound that EnsureRange returns is rounded to the value's integer type, as 2.5 gives 2.
// With the bounds reversed, 0 lies below the low bound 5 and gives 5. Parse runs its text in this
// parser and sees its variables; a doubled quote stands for one quote inside a string.
TEST_F(EngineTest, ToleranceBuiltinsRangeAndConversions) {
    const struct {
        const char* text;
        long double value;
    } cases[] = {
        {"SameValue(1, 1.05, 0.1)", -1},
        {"SameValue(1, 1.05)", 0},
        {"IsZero(0.00000000000000001)", -1},
        {"IsZero(0.000000000000001)", 0},
        {"IsZero(0.05, 0.1)", -1},
        {"EnsureRange(5, 1, 3)", 3},
        {"EnsureRange(0, 1, 3)", 1},
        {"EnsureRange(2.5, 1, 3)", 2.5L},
        {"EnsureRange(5, 1, 2.5)", 2},
        {"EnsureRange(0, 5, 1)", 5},
        {"StrToInt(\"12\")", 12},
        {"StrToIntDef(\"x\", 7)", 7},
        {"StrToIntDef(\"-40\", 7)", -40},
        {"StrToFloat(\"1.25\")", 1.25L},
        {"StrToFloatDef(\"x\", 2)", 2},
        {"Parse(\"1 + 2\")", 3},
        {"Parse(\"a * 2\") + 1", 4},
        {"Parse(\"Parse(\"\"1\"\") + 1\")", 2},
        {"Script(1, 2, 3)", 6},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(ValueAsExtended(eval(k.text)), k.value);
    }
}

// The separator belongs to the process number format, not only to this parser. A text that is not
// one character is refused with 0 and '.' is kept. ',' is accepted with -1 and StrToFloat then
// reads "1,5". The last step sets '.' back.
TEST_F(EngineTest, DecimalSeparatorOfTheProcess) {
    EXPECT_EQ(ValueAsExtended(eval("SetDecimalSeparator(\"ab\")")), 0);
    EXPECT_EQ(ValueAsExtended(eval("SetDecimalSeparator(\"\")")), 0);
    EXPECT_EQ(processNumberFormat().decimalSeparator, '.');
    EXPECT_EQ(ValueAsExtended(eval("SetDecimalSeparator(\",\")")), -1);
    EXPECT_EQ(processNumberFormat().decimalSeparator, ',');
    EXPECT_EQ(ValueAsExtended(eval("StrToFloat(\"1,5\")")), 1.5L);
    eval("SetDecimalSeparator(\".\")");
    EXPECT_EQ(processNumberFormat().decimalSeparator, '.');
}

// failure returns the message of the error that the text raises. Parameter indexes count from 1. A
// String given where a number is expected is reported as not applicable; a number given where a
// String is expected names both types.
TEST_F(EngineTest, BuiltinErrorsNameTheFunctionAndParameter) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"IfThen(1, 2)", "Not enough parameters for function \"IfThen\""},
        {"IfThen(1, 2, 3, 4)", "Too much parameters for function \"IfThen\""},
        {"EnsureRange(1, 2)", "Not enough parameters for function \"EnsureRange\""},
        {"SameValue(1, 2, 3, 4)", "Too much parameters for function \"SameValue\""},
        {"StrToInt(5)", "Byte type found, but String type expected for the StrToInt function parameter with index 1"},
        {"Parse(5)", "Byte type found, but String type expected for the Parse function parameter with index 1"},
        {"StrToIntDef(\"1\", \"2\")", "String type is not applicable for the StrToIntDef function parameter with index 2"},
        {"IfThen(\"1\", 2, 3)", "String type is not applicable for the IfThen function parameter with index 1"},
        {"StrToInt(\"x\")", "'x' is not a valid integer value"},
        {"StrToFloat(\"1.5x\")", "'1.5x' is not a valid floating point value"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(failure(k.text), k.message);
    }
}

// A handle function without a method fails when called until an OnFunction event is set. The event
// writes the result into v, and with 7 h + 1 evaluates to 8.
TEST_F(EngineTest, FunctionsWithoutMethodGoToTheEvents) {
    int32_t handle = -1;
    ASSERT_TRUE(parser.AddFunction("h", handle, fkHandle, MakeMethod(false, false, 0, pkValue), false, vtUnknown,
                                   fpNormal, pcLocal));
    EXPECT_EQ(failure("h + 1"), "Function handle error: \"h\"");
    parser.SetOnFunction([](PFunction, PType, TValue& v, const TValue&, const TValue&, const TParameterArray&) {
        v = MakeValue<int32_t>(7);
        return true;
    });
    EXPECT_EQ(ValueAsExtended(eval("h + 1")), 8);
}

// Options 0 runs the item walk and eoSubsequent the plan; both must give 1.5 + 2 * 4 = 9.5 for
// bracketed inner scripts.
TEST_F(EngineTest, InnerScriptsOnceBeforeTheTermsWithoutSubsequent) {
    parser.SetExecuteOptions(0);
    EXPECT_EQ(ValueAsExtended(eval("(a) + (b * c)")), 9.5L);
    parser.SetExecuteOptions(eoSubsequent);
    EXPECT_EQ(ValueAsExtended(eval("(a) + (b * c)")), 9.5L);
}

// A header alone, both size fields set to the header size, holds no terms, so Execute returns the
// starting total, the Byte 0.
TEST_F(EngineTest, AScriptWithoutTermsIsEmpty) {
    TByteDynArray script(kScriptHeaderSize, 0);
    WriteInt32At(script, kScriptSizeOffset, kScriptHeaderSize);
    WriteInt32At(script, kHeaderSizeOffset, kScriptHeaderSize);
    TValue v = *parser.Execute(script);
    EXPECT_EQ(v.ValueType, vtByte);
    EXPECT_EQ(ValueAsExtended(v), 0);
}

// While any TParser lives, floating-point exceptions are masked. An inner parser ending leaves the
// mask cleared for the outer one, and only when p1 ends does the enabled set return. fesetenv then
// restores the whole environment for later tests.
TEST(ParserLifetime, FloatingPointExceptionsMaskedWhileAParserLives) {
    std::fenv_t outside;
    fegetenv(&outside);
    feenableexcept(FE_DIVBYZERO | FE_INVALID);
    const int before = fegetexcept();
    {
        TParser p1;
        EXPECT_EQ(fegetexcept(), 0);
        {
            TParser p2;
            EXPECT_TRUE(std::isinf(p2.AsDouble("1 / 0")));
            EXPECT_TRUE(std::isnan(p2.AsDouble("0 / 0")));
        }
        EXPECT_EQ(fegetexcept(), 0);
    }
    EXPECT_EQ(fegetexcept(), before);
    fesetenv(&outside);
}

}  // namespace
}  // namespace quor::test

#include "formula/parse_manager.h"

namespace quor::test {
namespace {

// Only True (-1) as Parse's second parameter turns the manager's optimization on; 1 or leaving the
// parameter out turns it off.
TEST_F(EngineTest, ParseSetsTheManagersOptimizationAndSeesLongTextsCut) {
    EXPECT_EQ(ValueAsExtended(eval("Parse(\"1 + 1\", True)")), 2);
    EXPECT_TRUE(parser.ParseManager()->Optimization());
    eval("Parse(\"1 + 1\", 1)");  // 1 is not TrueValue (-1)
    EXPECT_FALSE(parser.ParseManager()->Optimization());
    eval("Parse(\"1 + 1\", True)");
    eval("Parse(\"1 + 1\")");
    EXPECT_FALSE(parser.ParseManager()->Optimization());
    // A text parameter holds at most 1024 characters: 700 "1+" pairs and a 1
    // reach the built-in as 512 pairs, whose trailing sign is dropped.
    std::string ones;
    for (int i = 0; i < 700; ++i) ones += "1+";
    ones += "1";
    // 700 pairs and a 1 make 1401 characters; cut to 1024, they are 512 "1+" pairs whose last '+'
    // is dropped, summing to 512.
    EXPECT_EQ(ValueAsExtended(eval("Parse(\"" + ones + "\")")), 512);
}

}  // namespace
}  // namespace quor::test
