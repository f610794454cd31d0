// Registered names against the number reader and against type names: a term
// that is exactly a registered name is that name, and a type name is a word
// of its own in which no function name is looked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "formula/values.h"

namespace quor::test {
namespace {

struct ValueCase {
    const char* text;
    double expected;
};

// Variables whose names the number reader would also take as hexadecimal
// literals ("x" introduces hexadecimal digits).
class HexLikeNames : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        parser.AddVariable("x2", x2);
        parser.AddVariable("xa", xa);
        parser.AddVariable("XFF", xff);
    }
    double x2 = 7.25, xa = 11.5, xff = 0.5;
};

TEST_F(HexLikeNames, ATermThatIsExactlyARegisteredNameIsThatName) {
    // Expected values by hand from the bound variables (x2 = 7.25, xa = 11.5,
    // XFF = 0.5, x = 3, c = 4).
    const std::vector<ValueCase> cases = {
        {"x2", 7.25},
        {"X2", 7.25},
        {"x2 + 1", 8.25},
        {"1 + x2", 8.25},
        {"-x2", -7.25},
        {"c - x2", -3.25},
        {"x2 * 2", 14.5},
        {"(x2)", 7.25},
        {"xa", 11.5},
        {"xff + xa", 12},
        {"x + x2", 10.25},
        {"Double x2", 7.25},
        {"If(1 < 2, x2, 0)", 7.25},
        {"If(1 < 2, -x2, 0)", -7.25},
        {"If(1 < 2, - - x2, 0)", 7.25},
        {"If(1 > 2, 0, xa)", 11.5},
        {"EnsureRange(x2, 0, xa)", 7.25},
        {"EnsureRange(xa, 0, x2)", 7.25},
    };
    for (bool cached : {false, true}) {
        parser.SetCached(cached);
        for (const auto& k : cases) {
            SCOPED_TRACE(std::string(k.text) + (cached ? " (cached)" : ""));
            EXPECT_DOUBLE_EQ(evalDouble(k.text), k.expected);
        }
    }
}

TEST(HexLiterals, StayNumbersWhereNoNameIsRegistered) {
    TParser parser;
    parser.SetCached(false);
    // Hexadecimal by hand: $10 = 0x10 = x10 = 16, X1F = 31, xa = 10.
    const std::vector<ValueCase> cases = {
        {"$10", 16}, {"0x10", 16}, {"x10", 16}, {"X1F", 31}, {"xa", 10}, {"x10 + 1", 17}, {"-x10", -16},
        {"If(1 < 2, x10, 0)", 16}, {"If(1 < 2, -x10, 0)", -16},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        TByteDynArray script;
        parser.StringToScript(k.text, script);
        EXPECT_DOUBLE_EQ(ConvertValue(*parser.Execute(script), vtDouble).Float64(), k.expected);
    }
    // The text conversion itself is unchanged.
    TValue v;
    StrToValue("x2", v);
    EXPECT_EQ(v.ValueType, vtByte);
    EXPECT_EQ(ValueAsExtended(v), 2);
}

struct FailureCase {
    const char* text;
    const char* message;
};

// One-letter variables that end type names: "d" ends "Word", "Extended"; "r"
// ends "Integer"; "e" ends "Single", "Double".
class NamesInsideTypeNames : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        parser.AddVariable("r", r);
        parser.AddVariable("e", e);
    }
    double r = 6, e = 10;
};

TEST_F(NamesInsideTypeNames, ACastBeforeABracketIsNoFunctionCall) {
    // c = 4, x = 3, a = 1.5, r = 6, e = 10; casts round to the nearest integer
    // (none of these lies halfway).
    const std::vector<ValueCase> cases = {
        {"Integer (c / 3)", 1},
        {"Integer(c / 3)", 1},
        {"integer(r / 4)", 2},
        {"Word (c * 2)", 8},
        {"Word(x * r)", 18},
        {"Double (c / 8)", 0.5},
        {"Single(e / 4)", 2.5},
        {"Extended (a)", 1.5},
        {"r + Integer (c / 3)", 7},
        {"Integer (c / 3) + r", 7},
        {"e + Double(c / 8)", 10.5},
        {"If(1 < 2, Integer(r / 5), e)", 1},
        {"(Integer (x * 1.4)) * r", 24},
    };
    for (bool cached : {false, true}) {
        parser.SetCached(cached);
        for (const auto& k : cases) {
            SCOPED_TRACE(std::string(k.text) + (cached ? " (cached)" : ""));
            EXPECT_DOUBLE_EQ(evalDouble(k.text), k.expected);
        }
    }
}

TEST_F(NamesInsideTypeNames, TheSyntaxCheckStillCatchesTheNamesThemselves) {
    const std::vector<FailureCase> cases = {
        {"r (c)", "Function \"r\" does not require expression after itself"},
        {"Wordd (c)", "Function \"d\" does not require expression after itself"},
        {"Integer r (c)", "Function \"r\" does not require expression after itself"},
        {"Integer If x", "Function \"If\" requires parameters"},
        {"Double IfThen x", "Function \"IfThen\" requires parameters"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(failure(k.text), k.message);
    }
}

TEST_F(NamesInsideTypeNames, AParameterListFunctionInsideATypeNameKeepsTheBracket) {
    // "ger" takes a parameter list and ends "Integer": the bracket after the
    // type must stay a grouping bracket.
    int32_t handle = -1;
    ASSERT_TRUE(parser.AddFunction("ger", handle, fkHandle, MakeMethod(false, false, 1, pkValue), false, vtUnknown,
                                   fpNormal, pcLocal));
    parser.SetOnFunction([](PFunction, PType, TValue& v, const TValue&, const TValue&, const TParameterArray&) {
        v = MakeValue<int32_t>(7);
        return true;
    });
    const std::vector<ValueCase> cases = {
        {"Integer(c / 3)", 1},
        {"Integer (c / 3) + ger(c)", 8},
        {"ger(Integer(c / 3))", 7},
        {"ger(c) * 2", 14},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_DOUBLE_EQ(evalDouble(k.text), k.expected);
    }
    EXPECT_EQ(failure("ger c"), "Function \"ger\" requires parameters");
}

}  // namespace
}  // namespace quor::test
