// Constant folding and scripts printed back as formula text.
#include "engine_fixture.h"

namespace quor::test {
namespace {

// Compiles the formula and prints the script straight back in the given mode, with no folding in
// between, so the text shows what the compiler itself produced.
std::string text(TParser& p, const std::string& formula, TRetrieveMode mode = rmUser) {
    TByteDynArray s;
    p.StringToScript(formula, s);
    return p.ScriptToString(s, mode);
}

// Same round trip as text, but the one-argument Optimize folds the script in place first, so the
// printed text is the folded script.
std::string optimized(TParser& p, const std::string& formula) {
    TByteDynArray s;
    p.StringToScript(formula, s);
    p.Optimize(s);
    return p.ScriptToString(s, rmUser);
}

// The printed text is normalised, not echoed: spaces go around operators, a chained comparison is
// printed with brackets that group it to the right, and "Integer 2.6" already reads "Integer 3"
// without the optimizer.
TEST_F(EngineTest, ScriptsPrintBack) {
    const struct {
        const char* formula;
        const char* text;
    } cases[] = {
        {"a + b * c", "a + b * c"},
        {"-a", "- a"},
        {"a*b", "a * b"},
        {"a - b - c", "a - b - c"},
        {"If(a > b, c, d)", "If (a > b, c, d)"},
        {"(a + b) * c", "(a + b) * c"},
        {"a < b < c", "(a) < (b < c)"},
        {"IfThen(1, -5, 0)", "IfThen (1, -5, 0)"},
        {"StrToInt(\"12\")", "StrToInt (\"12\")"},
        {"Double a + 2", "Double a + 2"},
        {"Integer 2.6", "Integer 3"},
        {"b + Integer - a", "b - Integer a"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.formula);
        EXPECT_EQ(text(parser, k.formula), k.text);
    }
    // rmNone leaves out casts, so "Double a + 2" prints as "a + 2".
    EXPECT_EQ(text(parser, "Double a + 2", rmNone), "a + 2");
    // Full mode: the cast, the type of the last number in the term, or the default type.
    EXPECT_EQ(text(parser, "Double a + 2 + b", rmFull), "Double a + Byte 2 + Integer b");
}

// k is a registered constant (2), so "k * 3" folds to 6. "x * 2 * 3" stays because it groups as (x
// * 2) * 3 and its first operand is a variable, while "2 * 3 * x" folds its leading 2 * 3.
TEST_F(EngineTest, OptimizerFoldsConstantsLeftToRight) {
    parser.AddConstant("k", int32_t{2});
    const struct {
        const char* formula;
        const char* text;
    } cases[] = {
        {"2 * 3 * x", "6 * x"},
        {"x * 2 * 3", "x * 2 * 3"},   // the variable comes first
        {"x / 2 * 3", "x / 2 * 3"},
        {"If(1 < 2, 5, 6)", "5"},
        {"Succ 1", "2"},
        {"k * 3", "6"},
        {"Parse(\"1+1\")", "Parse (\"1+1\")"},
        {"(2 * 3) + x", "6 + x"},
        {"a * (2 * 4)", "a * (8)"},  // the operand folds inside its own script
        {"IfThen(1, -5, 0)", "(-5)"},
        {"Pred 0", "(-1)"},
        {"7", "7"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.formula);
        EXPECT_EQ(optimized(parser, k.formula), k.text);
    }
}

// The two-argument Optimize writes the folded script into o and leaves s as compiled, so both can
// be run and compared; exact equality is expected, not a tolerance.
TEST_F(EngineTest, OptimizedScriptsKeepTheirValues) {
    const char* formulas[] = {"2 * 3 * x", "(2 * 3) + x", "a * (2 * 4) - Succ 3", "If(a < b, 2 * c, 3)",
                              "x / 2 * 3", "-(1 + 2) * a"};
    for (const char* f : formulas) {
        SCOPED_TRACE(f);
        TByteDynArray s, o;
        parser.StringToScript(f, s);
        parser.Optimize(s, o);
        EXPECT_EQ(ConvertValue(*parser.Execute(s), vtDouble).Float64(), ConvertValue(*parser.Execute(o), vtDouble).Float64());
    }
    // A folded inner script leaves no inner script listed in the header.
    TByteDynArray s;
    parser.StringToScript("(2 * 3) + x", s);
    // The bracket in "(2 * 3) + x" compiles as one inner script counted in the header; once
    // folded, the count drops to 0 and the header shrinks back to its base size.
    EXPECT_EQ(ReadInt32At(s, kScriptCountOffset), 1);
    parser.Optimize(s);
    EXPECT_EQ(ReadInt32At(s, kScriptCountOffset), 0);
    EXPECT_EQ(ReadInt32At(s, kHeaderSizeOffset), kScriptHeaderSize);
}

}  // namespace
}  // namespace quor::test
