// Scripts executed from their plans give exactly what the item walk gives,
// and a plan is never used for bytes it was not built from.
#include "engine_fixture.h"
#include "formula/scanner.h"

namespace quor::test {
namespace {

const char* const kFormulas[] = {
    "a", "-a", "a + b", "a - b - c", "a * b * c", "a / b / c", "a * b + c * d - x / a",
    "1 + a", "1 - a", "2 * 3 + a", "a + 1 + 2", "7", "2 + 3", "2 * 3 * x", "a * 2 / 3",
    "(a + b) * (c - d) / x", "a * (b + (c * (d + x)))", "Double (a * b) + 1", "Single a + 1",
    "Integer (a * b) + 0.5", "Double 2 * a", "i32 + 1", "i32 * a", "a * i32", "s8 * s8 * s8",
    "u32 - 1", "i64 * 2", "a + i64", "1 / 3 + a", "(1 + 2) * a", "(1) + (a)", "-(a - b) - -c",
    "0 - a", "a * 0.1 + 1e3", "100000 * 100000 + a", "((a))", "a / 0", "0 / 0 + a",
    "If(a > b, c, d) + a", "a + Succ 3",
    // Integer literals leading a term, folded before the plan runs.
    "19 * 57 + a", "33 * a", "19 * 57 * a + 2", "a + 52 * 8", "2 * 3 / 4 * a", "1.5 * 2 * a", "7 / 2 * a",
    "4 / 0 * a", "-3 * a - 2 * b", "3 * i32 * a", "i32 * 3 * a", "3 * s8 + a", "3 / s8 * a", "(2 * 3) * a",
    "2 * (3 * a)", "100000 * 100000 * 100000 * a", "3000000000 * 3000000000 * 3 * a", "0 * a", "0 * (-a)",
    "-0.0 * a", "2 * 3 * 4", "a * 2 * 3", "1 + 2 * 3 + a * 4 / 5",
    // Integer terms summed ahead of the first floating one: they wrap as integers.
    "2000000000 + 2000000000 + a", "3000000000 + 3000000000 + a", "-2000000000 - 2000000000 + a",
    "4000000000 + 4000000000 + a", "9000000000000000000 + 9000000000000000000 + a", "200 + 100 + a",
    "i32 + 1 + a", "u32 - 1 + a",
    // A load paired with the product or quotient by a variable that follows it.
    "2.5 / a + b", "c - 2.5 / a", "a / b - c / d", "-a * b", "0.5 * a / b * c", "a * b * c - d / x / a",
    "x + 0.1 * a - 0.2 / b", "(a + b) * (c + d) / (x - a)", "a / (b + c) - (d)", "2 * (a + b) / (c * d)",
    // A term's last product or quotient by a number or a bracket, or a bracket alone, fused with its sign;
    // a load from a variable paired with what follows it; products of three variables.
    "a * 2.5 + b", "b - a * 3", "a / 7 + b", "b - a / 0.3", "x + (a + b)", "x - (a - b)", "(a + b) - x",
    "c * (a + b) + d", "d - c * (a - b)", "c * (a + b) * d", "c * (a + b)", "2 * (a + b) + c", "c - 2 * (a + b)",
    "(a + b) * 2 - c", "(a + b) / (c + d) + x", "x - (a + b) / (c - d)", "a * 3 * b - c", "a / 3 * b + c",
    "a * 2.5", "a / 0.5 - b", "a * b * c + d", "d - a * b * c", "a * b * c * d - x", "a * b * c", "(a * b * c)",
    "a * b * c / d + x", "-(a * b * c) + 19 * 57 * a", "a * (b + c) / d", "a * b * (c + d) - x",
    "a - 2.5", "x - Double (a * b)", "a / (b + c) * d", "2.5 / a * b", "a * (b + c) / (d + x) - a",
    // Two terms of one variable, or of a product of two, in one instruction.
    "a + b + c + d + x", "a - b + c - d - x", "-a - b", "-a + b", "a * b - c * d", "-a * b - c * d",
    "-a * b + c * d + x * a - b * c", "x + a * b + c * d", "a / (b + c)", "x - a / (b - c)", "a / (b + c) + d",
    "x - a * b - c * d", "a * b * c * d * x + a", "(a + b) * 2 * c", "(a + b) / 4 * c", "x - (a + b) * c",
    "(a + b) / (c + d) * x", "x - (a + b) * 3", "x - (a + b) / 3",
    "a + b + c + d", "x + a + b + c + d + x - a", "a * b + c * d + x * a + b * c", "-a * b + c * d + x * a + b * c + d * x",
    "a * b + c * d + x * a + b * c + d * x + a * a + b * b + c * c - x",
    // Comparisons.
    "a > b", "a < b", "a >= b", "a <= b", "a = b", "a <> b", "a + 1 > b * 2", "(a > b) + a", "19 * a > b + 3",
    "a * b >= c / d - x", "i32 > 2", "s8 = 33", "a > i32", "-a < -b", "(a = a) * a", "Double (a > b) + 1",
};

TEST_F(EngineTest, PlannedExecutionEqualsTheItemWalk) {
    const double values[][5] = {{1.5, 2, 4, 5, 3}, {-0.0, 1e300, -1e-300, 7.25, 1e17}, {3, 3, 3, 3, 3}};
    for (const auto& v : values) {
        a = v[0];
        b = v[1];
        c = v[2];
        d = v[3];
        x = v[4];
        for (const char* f : kFormulas) {
            SCOPED_TRACE(f);
            TByteDynArray s;
            parser.StringToScript(f, s);
            parser.SetExecuteOptions(eoSubsequent);
            TValue planned = *parser.Execute(s);
            TValue again = *parser.Execute(s);
            parser.SetExecuteOptions(0);  // the walk alone
            TValue walked = *parser.Execute(s);
            parser.SetExecuteOptions(eoSubsequent);
            EXPECT_EQ(planned.ValueType, walked.ValueType);
            EXPECT_EQ(std::memcmp(&planned, &walked, sizeof(TValue)), 0)
                << ValueToStr(planned) << " vs " << ValueToStr(walked);
            EXPECT_EQ(std::memcmp(&planned, &again, sizeof(TValue)), 0);
        }
    }
}

TEST_F(EngineTest, ValueVariablesOfEveryTypeAsInTheWalk) {
    TValue v;
    parser.AddVariable("v", v);
    const TValue kinds[] = {TValue(), MakeValue<uint8_t>(3), MakeValue<int64_t>(-7), MakeValue<double>(0.25),
                            MakeValue<long double>(1e-30L)};
    for (const TValue& k : kinds) {
        v = k;
        for (const char* f : {"v", "v * a", "a * v", "v + 1", "2 * v - a", "(v) * (a)"}) {
            SCOPED_TRACE(f);
            TByteDynArray s;
            parser.StringToScript(f, s);
            TValue planned = *parser.Execute(s);
            parser.SetExecuteOptions(0);
            TValue walked = *parser.Execute(s);
            parser.SetExecuteOptions(eoSubsequent);
            EXPECT_EQ(std::memcmp(&planned, &walked, sizeof(TValue)), 0) << ValueToStr(planned) << " vs " << ValueToStr(walked);
        }
    }
}

TEST_F(EngineTest, APlanFollowsTheBytesNotTheTag) {
    TByteDynArray s;
    parser.StringToScript("a * 2 + 3", s);
    EXPECT_EQ(evalDouble("a * 2 + 3"), 6);
    EXPECT_EQ(ConvertValue(*parser.Execute(s), vtDouble).Float64(), 6);
    // Numbers rewritten in place, tag and all left as they were.
    TValueArray numbers = {MakeValue<uint8_t>(10), MakeValue<uint8_t>(1)};
    int32_t index = 0;
    ASSERT_TRUE(PatchNumbers(s.data(), index, numbers, 1));
    EXPECT_EQ(ConvertValue(*parser.Execute(s), vtDouble).Float64(), 16);
    // A copy carries the tag; it is planned again for its own bytes.
    TByteDynArray copy = s;
    index = 0;
    TValueArray other = {MakeValue<uint8_t>(4), MakeValue<uint8_t>(0)};
    PatchNumbers(copy.data(), index, other, 1);
    EXPECT_EQ(ConvertValue(*parser.Execute(copy), vtDouble).Float64(), 6);
    EXPECT_EQ(ConvertValue(*parser.Execute(s), vtDouble).Float64(), 16);
    // The same bytes in another parser name other functions.
    TParser q;
    double v = 100;
    q.AddVariable("v", v);
    TByteDynArray t;
    q.StringToScript("v * 2", t);
    EXPECT_EQ(ConvertValue(*q.Execute(t), vtDouble).Float64(), 200);
    // Handle 44 is "a" in the fixture's parser: its own plan reads its own variable.
    EXPECT_EQ(ConvertValue(*parser.Execute(t), vtDouble).Float64(), 3);
    EXPECT_EQ(ConvertValue(*q.Execute(t), vtDouble).Float64(), 200);
}

}  // namespace
}  // namespace quor::test

namespace quor::test {
namespace {

TEST_F(EngineTest, ScriptsRunByTheWalkKeepTheirPlanTag) {
    // Inner scripts' running values change on every run; the script stays
    // matched to its plan.
    for (const char* f : {"If(a > b, c, d)", "IfThen(a > b, (c + 1), d) * (a + b)", "Succ 2 + (a * b)"}) {
        SCOPED_TRACE(f);
        TByteDynArray s;
        parser.StringToScript(f, s);
        parser.Execute(s);
        const int32_t tag = ReadInt32At(s, 36);
        for (int i = 0; i < 5; ++i) {
            a += 1;
            parser.Execute(s);
            EXPECT_EQ(ReadInt32At(s, 36), tag);
        }
    }
}

}  // namespace
}  // namespace quor::test

namespace quor::test {
namespace {

TEST_F(EngineTest, BytesTheEngineWritesAreNeverRunFromAnotherPlan) {
    // Compiled bytes carry no stamp: equal texts give equal bytes. The first
    // execution stamps them.
    TByteDynArray s;
    parser.StringToScript("a * 2 + 3", s);
    EXPECT_EQ(ReadInt32At(s, kStampOffset), 0);
    a = 1.5;
    EXPECT_EQ(ConvertValue(*parser.Execute(s), vtDouble).Float64(), 6);
    const int32_t stamp = ReadInt32At(s, kStampOffset);
    EXPECT_NE(stamp, 0);
    // Compiling into the same array again writes new bytes without a stamp.
    parser.StringToScript("a * 4 + 3", s);
    EXPECT_EQ(ReadInt32At(s, kStampOffset), 0);
    EXPECT_EQ(ConvertValue(*parser.Execute(s), vtDouble).Float64(), 9);
    EXPECT_NE(ReadInt32At(s, kStampOffset), stamp);
    // A cached parser answers the second text by patching the first one's
    // numbers: the patched bytes run as themselves.
    TParser cached;
    double v = 1.5;
    cached.AddVariable("v", v);
    TByteDynArray first, second;
    cached.StringToScript("v * 2 + 3", first);
    EXPECT_EQ(ConvertValue(*cached.Execute(first), vtDouble).Float64(), 6);
    cached.StringToScript("v * 5 + 7", second);
    EXPECT_EQ(ReadInt32At(second, kStampOffset), 0);
    EXPECT_EQ(ConvertValue(*cached.Execute(second), vtDouble).Float64(), 14.5);
    EXPECT_EQ(ConvertValue(*cached.Execute(first), vtDouble).Float64(), 6);
    // Numbers patched into a copy of run bytes clear the stamp it carried.
    TByteDynArray copy = first;
    int32_t index = 0;
    TValueArray numbers = {MakeValue<uint8_t>(10)};
    ASSERT_TRUE(PatchNumbers(copy.data(), index, numbers, 1));
    EXPECT_EQ(ReadInt32At(copy, kStampOffset), 0);
    EXPECT_EQ(ConvertValue(*cached.Execute(copy), vtDouble).Float64(), 18);
}

}  // namespace
}  // namespace quor::test
