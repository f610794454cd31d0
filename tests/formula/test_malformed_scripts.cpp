// Bytes that are no valid script raise "Script error"; nothing reads past a
// script or traps, whatever the bytes say.
#include <random>

#include "platform/component.h"

#include "engine_fixture.h"

namespace quor::test {
namespace {

TEST_F(EngineTest, MalformedScriptsRaiseScriptError) {
    TByteDynArray good;
    // The script is compiled correctly once; each mutation then damages a fresh copy of it.
    parser.StringToScript("a * (b + 2) - If(a < b, c, 3)", good);
    // The header size field holds the offset of the first term, which the term mutations below aim
    // at.
    const int32_t firstTerm = ReadInt32At(good, kHeaderSizeOffset);
    struct Mutation {
        const char* what;
        std::function<void(TByteDynArray&)> apply;
    };
    const Mutation mutations[] = {
        {"too short", [](TByteDynArray& s) { s.resize(20); }},
        {"size beyond the bytes", [](TByteDynArray& s) { WriteInt32At(s, kScriptSizeOffset, 1 << 30); }},
        {"header beyond the script", [](TByteDynArray& s) { WriteInt32At(s, kHeaderSizeOffset, 1 << 30); }},
        {"negative inner count", [](TByteDynArray& s) { WriteInt32At(s, kScriptCountOffset, -5); }},
        {"term size zero", [&](TByteDynArray& s) { WriteInt32At(s, firstTerm, 0); }},
        {"term size beyond", [&](TByteDynArray& s) { WriteInt32At(s, firstTerm, 1 << 30); }},
        {"unknown item code", [&](TByteDynArray& s) { WriteInt32At(s, firstTerm + kTermHeadSize, 99); }},
        {"unknown function", [&](TByteDynArray& s) { WriteInt32At(s, firstTerm + kTermHeadSize + 4, 5000); }},
        {"truncated", [](TByteDynArray& s) {
             // The size field is rewritten to match the shorter bytes, so only the content is cut
             // off.
             s.resize(s.size() - 6);
             WriteInt32At(s, kScriptSizeOffset, static_cast<int32_t>(s.size()));
         }},
    };
    // Execute, ScriptToString and Optimize must each raise EParserError on every mutation.
    for (const Mutation& m : mutations) {
        SCOPED_TRACE(m.what);
        TByteDynArray s = good;
        m.apply(s);
        EXPECT_THROW(parser.Execute(s), EParserError);
        EXPECT_THROW(parser.ScriptToString(s, rmUser), EParserError);
        EXPECT_THROW(parser.Optimize(s), EParserError);
    }
    // The parser and the good script still work.
    EXPECT_EQ(evalDouble("a * (b + 2) - If(a < b, c, 3)"), 1.5 * 4 - 4);
}

TEST_F(EngineTest, RandomlyDamagedScriptsNeverCrash) {
    const char* formulas[] = {"a * (b + 2) - If(a < b, c, 3)", "IfThen(a > 1, StrToFloat(\"2.5\"), Succ 4) / x",
                              "Double (a + (b * (c - d))) * 3 + EnsureRange(a, 1, 2)", "1 shl s8 + not i32"};
    std::mt19937 rng(12345);
    int raised = 0, ran = 0;
    for (const char* f : formulas) {
        TByteDynArray good;
        parser.StringToScript(f, good);
        for (int trial = 0; trial < 3000; ++trial) {
            TByteDynArray s = good;
            // Each trial changes one to three bytes, by a random byte, by flipping one bit or by
            // adding one.
            const int flips = 1 + static_cast<int>(rng() % 3);
            for (int k = 0; k < flips; ++k) {
                // s.size() is never zero, because each script comes from a formula that compiled.
                size_t at = rng() % s.size();
                switch (rng() % 3) {
                    case 0: s[at] = static_cast<uint8_t>(rng()); break;
                    case 1: s[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
                    default: s[at] = static_cast<uint8_t>(s[at] + 1); break;
                }
            }
            // Any std::exception counts as raised. A crash or trap ends the test.
            try {
                parser.Execute(s);
                parser.ScriptToString(s, rmFull);
                TByteDynArray o;
                parser.Optimize(s, o);
                ++ran;
            } catch (const std::exception&) {
                ++raised;
            }
        }
    }
    // Both outcomes must occur, so the damage both gets through and is caught.
    EXPECT_GT(raised, 0);
    EXPECT_GT(ran, 0);
}

TEST_F(EngineTest, IntegerEdgeCasesDoNotTrap) {
    // No integer division exists in the language: "/" always divides as floats.
    EXPECT_TRUE(std::isinf(evalDouble("1 / 0")));
    i64 = std::numeric_limits<int64_t>::min();
    // The Int64 minimum divided by -1 is done as floats, giving 2^63 = 9223372036854775808 without
    // a trap.
    EXPECT_EQ(ValueAsExtended(eval("i64 / (0 - 1)")), 9223372036854775808.0L);
    EXPECT_EQ(ValueAsExtended(eval("Pred i64")), 9223372036854775807.0L);  // wraps
    // An infinity rounds to the smallest Int64, whose complement is the largest.
    EXPECT_EQ(ValueAsExtended(eval("not (1 / 0)")), 9223372036854775807.0L);
    // shr shifts in zeros: the sign bit of the minimum moved down 63 places gives 1.
    EXPECT_EQ(ValueAsExtended(eval("i64 shr 63")), 1);
    // Byte by Int64 shifts in 32 bits by the count's low 5 bits (31); the
    // Int64 result is zero-extended from the unsigned left operand.
    EXPECT_EQ(ValueAsExtended(eval("1 shl (0 - 1)")), 2147483648.0L);
}

}  // namespace
}  // namespace quor::test

namespace quor::test {
namespace {

TEST_F(EngineTest, DeepNestingRaisesInsteadOfExhaustingTheStack) {
    std::string deep(5000, '(');
    deep += "a";
    deep += std::string(5000, ')');
    // 5000 brackets raise the depth error instead of recursing.
    EXPECT_EQ(failure(deep), "Expression nested too deeply");
    std::string chain;
    for (int i = 0; i < 5000; ++i) chain += "not ";
    chain += "5";
    // A run of prefix operators runs whatever its length (see
    // LongRunsOfPrefixOperatorsRun): 5000 "not" of Byte 5 give -251.
    EXPECT_EQ(evalDouble(chain), -251);
    // Reasonable depths work.
    std::string fine(50, '(');
    fine += "a + 1";
    fine += std::string(50, ')');
    // 50 brackets stay under the limit: 1.5 + 1 = 2.5.
    EXPECT_EQ(evalDouble(fine), 2.5);
    std::string nots;
    for (int i = 0; i < 10; ++i) nots += "not ";
    EXPECT_EQ(ValueAsExtended(eval(nots + "5")), -251);  // 250, -251, 250, ... alternating
    EXPECT_EQ(evalDouble("a * 2"), 3);  // the parser is still usable
}

}  // namespace
}  // namespace quor::test

namespace quor::test {
namespace {

TEST_F(EngineTest, RandomFormulaTextRaisesOrEvaluates) {
    const char* tokens[] = {"a", "b", "1", "2.5", "0", "+", "-", "*", "/", "(", ")", "[", "]", ",", ";", "\"",
                            "\"x\"", "If", "IfThen", "not", "Succ", "shl", "and", "<", "=", ">=", "Double", "String",
                            "Integer", " ", "  ", "Parse", "StrToInt", "EnsureRange", "1e5", "{", "}", "#", "'", "\n",
                            "SetEpsilon", "True", "Void", "x", "s8", "GetEpsilon"};
    std::mt19937 rng(777);
    int compiled = 0, refused = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        std::string text;
        const int n = 1 + static_cast<int>(rng() % 12);
        // Each text joins 1 to 12 random tokens, so it may be valid, malformed or badly typed.
        for (int k = 0; k < n; ++k) text += tokens[rng() % (sizeof tokens / sizeof tokens[0])];
        try {
            TByteDynArray s;
            parser.StringToScript(text, s);
            ++compiled;
            parser.Execute(s);
            parser.ScriptToString(s, rmFull);
            // The three error types below count as refused. Any other exception fails the test.
            parser.Optimize(s);
        } catch (const EParserError&) {
            ++refused;
        } catch (const EValidatorError&) {
            ++refused;
        } catch (const EConvertError&) {
            ++refused;
        }
    }
    // Both counts above 100 show that the random texts reach both the compiler's success path and
    // its error paths.
    EXPECT_GT(compiled, 100);
    EXPECT_GT(refused, 100);
    // EngineEpsilon is shared state; setting it back to zero keeps whatever the random texts left
    // there from reaching later tests.
    EngineEpsilon = 0;
}

}  // namespace
}  // namespace quor::test
