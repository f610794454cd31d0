// Every compile error message, each produced by a formula.
#include "engine_fixture.h"
#include "formula/parser_errors.h"

namespace quor::test {
namespace {

// Pairs a formula with the exact message its compile error must carry. The whole text is compared,
// so any change to a parser message wording breaks the matching row.
struct ErrorCase {
    const char* text;
    const char* message;
};

// These rows show several rules. A comparison with nothing on one side, at either end, gives
// "Empty text" rather than a missing-operand message. "1e-5" is no literal because the scan stops
// at "1e". A quoted formula appears as the parser rewrote it, with square brackets shown as round
// ones and spacing normalised, so "a [b]" is quoted as "a (b)" and "[a]" as "a".
const ErrorCase kCompileErrors[] = {
    {"{a}", "Text \"{a}\" contains reserved character: \"{\""},
    {"a}", "Text \"a}\" contains reserved character: \"}\""},
    {"", "Empty text"},
    {"a + b <", "Empty text"},
    {"< a + b", "Empty text"},
    {"(a + b", "Bracket character expected"},
    {"a + b)", "Bracket character expected"},
    {"()", "Expression expected: \"()\""},
    {"f()", "Expression expected: \"f()\""},
    {"IfThen(a,,b)", "Expression expected: \"a,,b\""},
    {"a (b)", "Function \"a\" does not require expression after itself"},
    {"Void(1)", "Function \"Void\" does not require expression after itself"},
    {"If x", "Function \"If\" requires parameters"},
    {"If[a, b, c]", "Function \"If\" requires parameters"},
    {"\"abc\"", "\"abc\" cannot be the part of math expression"},
    {"foo + 1", "Unknown element: \"foo\""},
    {"(a)foo", "Unknown element: \"foo\""},
    {"1e-5", "Unknown element: \"1e\""},
    {"2 3", "Unknown element: \"2 3\""},
    {"IfThen", "Function \"IfThen\" requires parameters: \"IfThen\""},
    {"not", "Function \"not\" requires expression after itself: \"not\""},
    {"a <", "Function \"<\" requires expression after itself: \"a <\""},
    {"a * -b", "Function \"*\" requires expression after itself: \"a * -b\""},
    {"(a) (b)", "Function expected: \"a (b)\""},
    {"[a]", "Function expected: \"a\""},
    {"Void 5", "Function \"Void\" does not require expression after itself: \"Void 5\""},
    {"* 2", "Function \"*\" requires expression before itself: \"* 2\""},
    {"a + * b", "Function \"*\" requires expression before itself: \"a + * b\""},
    {"5 Void", "Function \"Void\" does not require expression before itself: \"5 Void\""},
    {"a * * b", "Function \"*\" requires expression after itself, function \"*\" requires expression before itself: "
                "\"a * * b\""},
    {"ab", "Function \"a\" does not require expression after itself, function \"b\" does not require expression "
           "before itself: \"ab\""},
    {"a [b]", "Function \"a\" does not require parameters: \"a (b)\""},
    {"String 5", "\"5\" cannot have type of string"},
    {"String a", "\"a\" cannot have type of string"},
    {"a * Double 2", "Cannot apply \"Double\" type to \"2\" number in \"a * Double 2\" expression"},
    {"a * Double b", "Cannot apply \"Double\" type to \"b\" function in \"a * Double b\" expression"},
    {"a * Double (b)", "Cannot apply \"Double\" type to \"(b)\" script in \"a * Double (b)\" expression"},
};

// Only EParserError and EValidatorError are caught here. Any other exception escapes the loop and
// fails the test as a whole.
TEST_F(EngineTest, EveryCompileErrorMessage) {
    for (const ErrorCase& k : kCompileErrors) {
        SCOPED_TRACE(k.text);
        // The script starts non-empty so that the check below proves a failed compile empties the
        // output rather than leaving it as it was.
        TByteDynArray script{1, 2, 3};
        // If no exception is raised, this sentinel stays and the comparison fails, showing the
        // case as compiling.
        std::string message = "(no exception)";
        try {
            parser.StringToScript(k.text, script);
        } catch (const EParserError& e) {
            message = e.what();
        } catch (const EValidatorError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, k.message);
        EXPECT_TRUE(script.empty());
    }
    // The parser stays usable after every failure.
    EXPECT_EQ(evalDouble("a + b"), 3.5);
}

// Spellings that must be accepted: unary minus inside brackets, no spaces around an operator,
// surrounding blanks, and a space between a function name and its bracket.
TEST_F(EngineTest, WhatCompiles) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"a * (-b)", -3},
        {"If(a > b, c, d)", 5},
        {"StrToInt(\"12\")", 12},
        {"a*b", 3},
        {"  a * b  ", 3},
        {"\ta\t", 1.5},  // a formula is trimmed of control characters too
        {"If (a < b, c, d)", 4},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        // evalDouble converts every result to Double, so integer-typed results such as StrToInt's
        // 12 compare equally. "If(a > b, c, d)" gives 5 because 1.5 > 2 is false, which selects d.
        EXPECT_EQ(evalDouble(k.text), k.value);
    }
}

// Names are matched at any position, with no word boundary, by the longest registered name. So
// "rate2" resolves to rate2 (10), not rate followed by "2".
TEST_F(EngineTest, NamesNeedNoWordBoundaryLongestWins) {
    double rate = 2, rate2 = 10, unitOrSize = 7;
    parser.AddVariable("rate", rate);
    parser.AddVariable("rate2", rate2);
    EXPECT_EQ(evalDouble("rate2"), 10);
    EXPECT_EQ(evalDouble("rate * 2"), 4);
    // Unregistered, the name is read as "unit_" "or" "_size" (and the "c"
    // bound by the fixture would be found inside "cost_").
    EXPECT_EQ(failure("unit_or_size"), "Unknown element: \"unit_\"");
    EXPECT_EQ(failure("cost"), "Unknown element: \"ost\"");
    // Once the full name is registered it is the longest match and is read as one element.
    parser.AddVariable("unit_or_size", unitOrSize);
    EXPECT_EQ(evalDouble("unit_or_size"), 7);
    EXPECT_EQ(evalDouble("A * B"), 3);  // names ignore case
}

// The script bytes must not depend on caching, nor on the spacing of the text. Caches are off by
// default from the fixture and on in the second round.
TEST_F(EngineTest, ScriptsOfEqualTextsAreEqualWithAndWithoutCaches) {
    for (bool cached : {false, true}) {
        parser.SetCached(cached);
        TByteDynArray s1, s2, s3;
        parser.StringToScript("a*b", s1);
        parser.StringToScript("a*b", s2);
        parser.StringToScript("a * b", s3);
        EXPECT_EQ(s1, s2);
        EXPECT_EQ(s1, s3);
    }
}

}  // namespace
}  // namespace quor::test

namespace quor::test {
namespace {

// Registers "^" with fpHigher priority, so it groups before "*", which has normal priority, while
// prioritizing is on.
TEST_F(EngineTest, AHigherPriorityFunctionBindsItsOperandsFirst) {
    int32_t power = -1;
    // Computes in long double via ValueAsExtended, so the result is an extended value.
    auto pow = [](PFunction, PType, const TValue& l, const TValue& r) {
        return MakeValue<long double>(std::pow(ValueAsExtended(l), ValueAsExtended(r)));
    };
    ASSERT_TRUE(parser.AddFunction("^", power, fkMethod, MakeMethod(TDoubleParameterMethod(pow)), true, vtUnknown,
                                   fpHigher, pcLocal));
    EXPECT_EQ(evalDouble("2 * 3 ^ 2"), 18);       // 2 * (3 ^ 2)
    EXPECT_EQ(evalDouble("2 * 3 ^ 2 * 2"), 36);   // 2 * (3 ^ 2) * 2
    EXPECT_EQ(evalDouble("3 ^ 2"), 9);
    // Equal-priority "^" groups left to right: (2 ^ 3) ^ 2 = 64, plus 1 gives 65, not 1 + 2 ^ 9.
    EXPECT_EQ(evalDouble("1 + 2 ^ 3 ^ 2"), 65);  // the group takes 2 ^ 3 first, then ^ 2 applies to it
    parser.SetPrioritize(false);
    // With prioritizing off, (2 * 3) ^ 2 = 36.
    EXPECT_EQ(evalDouble("2 * 3 ^ 2"), 36);       // plain left to right
}

}  // namespace
}  // namespace quor::test
