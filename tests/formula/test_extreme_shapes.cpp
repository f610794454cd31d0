// Texts of extreme shape: long runs of prefix operators, brackets nested far
// past the limit and many thousands of bracketed groups. Each gives its value
// or its error; their speed is measured in bench/.
#include <string>

#include "engine_fixture.h"

namespace quor::test {
namespace {

std::string repeated(const std::string& piece, int n) {
    std::string s;
    s.reserve(piece.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) s += piece;
    return s;
}

TEST_F(EngineTest, LongRunsOfPrefixOperatorsRun) {
    // Succ adds one each time. "not" flips every bit and widens: Byte 5 ->
    // Smallint 250 -> Integer -251 -> Int64 250 -> Int64 -251 (~250) and on,
    // so an odd run gives 250 and an even one -251.
    for (int n : {999, 1000, 1001, 5000}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(evalDouble(repeated("Succ ", n) + "0"), n);
        EXPECT_EQ(evalDouble(repeated("not ", n) + "5"), n % 2 == 1 ? 250 : -251);
        EXPECT_EQ(evalDouble("1 + " + repeated("Succ ", n) + "(a * 2)"), 1 + n + 3);
    }
    // Runs in the branch If skips and in the one it takes (a = 1.5 < b = 2).
    EXPECT_EQ(evalDouble("If(a < b, Succ Succ 1, not not 5)"), 3);
    EXPECT_EQ(evalDouble("If(a > b, Succ Succ 1, not not 5)"), -251);
}

TEST_F(EngineTest, BracketsNestedPastTheLimitFailAtTheLimit) {
    for (int n : {201, 1000, 1000000}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(failure(repeated("(", n) + "a" + repeated(")", n)), "Expression nested too deeply");
    }
    // The text itself is the first of 200 levels of compiling: 199 brackets
    // deep still compiles; brackets of a parameter list are levels too.
    EXPECT_EQ(evalDouble(repeated("(", 199) + "a" + repeated(")", 199)), 1.5);
    EXPECT_EQ(failure(repeated("(", 200) + "a" + repeated(")", 200)), "Expression nested too deeply");
    EXPECT_EQ(failure("StrToIntDef(" + repeated("(", 199) + "a" + repeated(")", 199) + ", 7)"),
              "Expression nested too deeply");
}

TEST_F(EngineTest, ManyBracketedGroupsCompileInOrder) {
    // a = 1.5: 20,000 groups of (a + 1) sum to 20,000 * 2.5.
    std::string text = "(a + 1)";
    for (int i = 1; i < 20000; ++i) text += " + (a + 1)";
    EXPECT_EQ(evalDouble(text), 50000);
    // Groups inside groups, and quoted brackets that are no groups.
    EXPECT_EQ(evalDouble("((a) + (a * (2))) * (1 + (1))"), 9);
    EXPECT_EQ(evalDouble("(a) + StrToIntDef(\"(x)\", 2) + (a) * StrToIntDef(\"()\", 2) + (1)"), 1.5 + 2 + 3 + 1);
}

}  // namespace
}  // namespace quor::test
