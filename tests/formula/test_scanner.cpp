// Name scanning, item splitting, brackets, signs, references and helpers.
#include <gtest/gtest.h>

#include "formula/parser.h"
#include "formula/scanner.h"

namespace quor::test {
namespace {

// A function table holding just the given names.
struct Table {
    // Function table that receives one record per name from AddFunctionRecord.
    TFunctionData data;
    // Each handle is a separate heap int32_t, so the address passed to MakeFunction stays valid
    // when the vector grows. The expectations below read handle 0 for "a" and 1 for "ab", the
    // order they were added.
    std::vector<std::unique_ptr<int32_t>> handles;
    explicit Table(std::initializer_list<const char*> names) {
        for (const char* n : names) {
            handles.push_back(std::make_unique<int32_t>(-1));
            AddFunctionRecord(data, MakeFunction(n, handles.back().get(), vtUnknown, fkHandle, TFunctionMethod(),
                                                 false, TPriority()));
        }
    }
};

// Returns each match found by ScanNames as a pair of (Index, Handle). Index is the 1-based start
// position in the text.
std::vector<std::pair<int32_t, int32_t>> flags(std::string_view text, Table& t) {
    TFunctionFlagArray f;
    // Scanning starts at position 1 with no type table, so type names get no special treatment
    // here.
    ScanNames(text, 1, &t.data, nullptr, f);
    std::vector<std::pair<int32_t, int32_t>> out;
    for (auto& x : f) out.emplace_back(x.Index, x.Handle);
    return out;
}

TEST(Scanner, LongestNameWinsWithoutWordBoundaries) {
    Table t{"a", "ab"};
    using V = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(flags("ab", t), (V{{1, 1}}));
    // "ab" is found inside "xabc" at position 2 even though letters surround it, and it beats the
    // shorter "a".
    EXPECT_EQ(flags("xabc", t), (V{{2, 1}}));
    // Matching ignores case: "AB" still resolves to handle 1, and the lone "a" sits at position 4.
    EXPECT_EQ(flags("AB a", t), (V{{1, 1}, {4, 0}}));
    EXPECT_EQ(flags("\"ab\" a", t), (V{{6, 0}}));          // quoted text is not scanned
    EXPECT_EQ(flags("\"a\"\"b\" a", t), (V{{8, 0}}));      // a doubled quote stays inside
    EXPECT_EQ(flags("\"ab a", t), (V{{2, 1}, {5, 0}}));    // an unpaired quote locks nothing
    Table only{"a"};
    // Without "ab" in the table, only the one-letter name matches at position 1.
    EXPECT_EQ(flags("ab", only), (V{{1, 0}}));
}

TEST(Scanner, TypeNamesAreWholeWordsAndCastTheItemAfterThem) {
    TParser p;
    p.Prepare();
    double a = 1;
    p.AddVariable("a", a);
    TTextItemArray items;
    // The type name is consumed, and its cast is kept on the following item as THandle.
    SplitTextItems("Double a", p.FData(), p.TData(), items, p.InternalHandle(), 1);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Text, "a");
    EXPECT_EQ(items[0].THandle, p.DoubleHandle());
    // "Doubles" is no type: the text stays as it is.
    TFunctionFlagArray f;
    std::string rebuilt;
    THandleArray handles;
    ScanNames("Doubles", 1, p.FData(), p.TData(), f, &rebuilt, &handles);
    EXPECT_EQ(rebuilt, "Doubles");
    // The leading blanks and the type name with its trailing blanks disappear from the rebuilt
    // text.
    ScanNames("  x + Double  a", 1, p.FData(), p.TData(), f, &rebuilt, &handles);
    EXPECT_EQ(rebuilt, "x + a");
    // The handles run one per character of "x + a", so the cast lands on the 'a' at index 4.
    ASSERT_EQ(handles.size(), 5u);
    EXPECT_EQ(handles[4], p.DoubleHandle());
    // Items carry the name as registered.
    SplitTextItems("IFTHEN[x]", p.FData(), nullptr, items, p.InternalHandle(), 1);
    ASSERT_GE(items.size(), 1u);
    EXPECT_EQ(items[0].Text, "IfThen");
}

TEST(Scanner, BracketMatcherHandsOverOutermostGroupsLeftFirst) {
    std::vector<std::string> seen;
    std::string text = "(a + (b)) * (c)";
    // Positions l and r are 1-based and inclusive, hence l - 1 and r - l + 1. Replacing the group
    // with "{n}" shortens the text before the matcher moves on.
    ForEachBracketPair(text, kGroupingBracket, nullptr, [&](std::string& t, int32_t l, int32_t r, void*) {
        seen.push_back(t.substr(static_cast<size_t>(l - 1), static_cast<size_t>(r - l + 1)));
        t.replace(static_cast<size_t>(l - 1), static_cast<size_t>(r - l + 1), "{" + std::to_string(seen.size()) + "}");
        return true;
    });
    // The inner "(b)" is never handed over because it vanished with its enclosing group.
    EXPECT_EQ(seen, (std::vector<std::string>{"(a + (b))", "(c)"}));
    EXPECT_EQ(text, "{1} * {2}");
    std::string unbalanced = "(a + \"(\")";
    EXPECT_THROW(ForEachBracketPair(unbalanced, kGroupingBracket, nullptr,
                                    [](std::string&, int32_t, int32_t, void*) { return true; }),
                 EParserError);
    int calls = 0;
    std::string reversed = ")a(";
    // A closing bracket before any opening one yields no pair and no exception.
    ForEachBracketPair(reversed, kGroupingBracket, nullptr, [&](std::string&, int32_t, int32_t, void*) {
        ++calls;
        return true;
    });
    EXPECT_EQ(calls, 0);
    // The search starts at the '(' in position 2, steps over the nested "(a)", and stops at
    // position 7.
    EXPECT_EQ(FindClosingBracket("f((a)b)c", kGroupingBracket, 2), 7);
    // An unclosed bracket gives 0 rather than a position.
    EXPECT_EQ(FindClosingBracket("f((a", kGroupingBracket, 2), 0);
}

TEST(Scanner, SignsSeparatorsAndReferences) {
    const struct {
        const char* text;
        bool negative;
    } signs[] = {{"--5", false}, {"-+-5", false}, {"+-5", true}, {"- - -5", true}, {"5", false}};
    // Only the count of minus signs decides, blanks included: two cancel out, and three give a
    // negative result.
    for (const auto& k : signs) EXPECT_EQ(ReadSigns(k.text), k.negative) << k.text;
    EXPECT_EQ(NormalizeSigns("- 5"), "-5");
    EXPECT_EQ(NormalizeSigns("--5"), "5");
    std::string s = ",  ;  x";
    StripSeparators(s);
    EXPECT_EQ(s, "x");
    bool isParameter = false;
    // A '#' after the opening brace marks a parameter reference, and the digits give 12.
    EXPECT_EQ(ParseScriptReference("{#12}", isParameter), 12);
    EXPECT_TRUE(isParameter);
    EXPECT_EQ(ParseScriptReference("{3}", isParameter), 3);
    EXPECT_FALSE(isParameter);
    std::string ref = "7} rest";
    // The digits up to '}' are taken, and the brace is removed together with them.
    EXPECT_EQ(TakeScriptReference(ref), 7);
    EXPECT_EQ(ref, " rest");
    EXPECT_EQ(Unquote("  \"\"abc\"\"  "), "abc");
    EXPECT_FALSE(IsQuoted("\""));
    EXPECT_TRUE(IsQuoted("\"\""));
    // Only the doubled quotes inside the Parse parameter are reduced to single ones.
    EXPECT_EQ(UnquoteParameterOf("Parse(\"\"1+1\"\")", "Parse", kGroupingBracket), "Parse(\"1+1\")");
    EXPECT_EQ(WrapInBracket("a", kGroupingBracket), "(a)");
    // The start position is 1-based, and the length is 6: "Double" preceded by a blank counts as a
    // word, but not when it follows 'x'.
    EXPECT_TRUE(IsWholeWord("x Double", 3, 6));
    EXPECT_FALSE(IsWholeWord("xDouble", 2, 6));
    EXPECT_EQ(CreateParserErrorAt("a b", "Function \"%s\" x", {"f"}).what(), std::string("Function \"f\" x: \"a b\""));
}

TEST(Scanner, NumberTemplatesAndPatching) {
    TParser p;
    double x2 = 1;
    p.AddVariable("x2", x2);
    TValueArray values;
    // The subtraction folds into the second literal, which is why -3 is collected and the template
    // shows '+'. Blanks are dropped.
    EXPECT_EQ(NumberTemplate(&p, "2 - 3", &values, "?"), "?+?");
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(ValueAsExtended(values[0]), 2);
    EXPECT_EQ(ValueAsExtended(values[1]), -3);
    values.clear();
    // The digit in the registered name x2 is not taken as a literal.
    EXPECT_EQ(NumberTemplate(&p, "x2 * 4", &values, "?"), "x2*?");
    EXPECT_EQ(values.size(), 1u);
    EXPECT_EQ(NumberTemplate(&p, "", nullptr, "?"), "0");
    EXPECT_EQ(NumberTemplate(&p, "\"a b\" + 1", nullptr, "?"), "\"a b\"+?");

    // Numbers written into a compiled script, in walk order, inner scripts included.
    TByteDynArray s;
    p.StringToScript("1 + (2 * 3)", s);
    TValueArray patch = {MakeValue<uint8_t>(10), MakeValue<int8_t>(-4)};
    int32_t index = 0;
    // Index starts at 0 and ends at 2, the count of values written into the script.
    EXPECT_TRUE(PatchNumbers(s.data(), index, patch, 1));
    EXPECT_EQ(index, 2);
    // 10 + (-4 * 3): the negative value sets its term's sign.
    EXPECT_EQ(ValueAsExtended(*p.Execute(s)), -2);
    index = 0;
    // With no values to write, the call reports false.
    EXPECT_FALSE(PatchNumbers(s.data(), index, TValueArray{}, 1));
}

TEST(Scanner, WalkingScripts) {
    TParser p;
    double a = 1;
    p.AddVariable("a", a);
    TByteDynArray s;
    p.StringToScript("a * (2 + Succ a)", s);
    std::vector<int32_t> handles;
    ParseHelper().GetFunctionArray(s.data(), handles);
    const int32_t ah = p.FindFunction("a")->Method.Variable.Handle;
    // Handles are listed in walk order, and the variable a appears once for each use.
    EXPECT_EQ(handles, (std::vector<int32_t>{ah, p.MultiplyHandle(), p.SuccHandle(), ah}));
    // The text containing the variable a is not optimizable, while "2 * Succ 3", made only of
    // numbers and Succ, is.
    EXPECT_FALSE(ParseHelper().Optimizable(s.data(), p.FData()));
    PScriptItem number = ParseHelper().FindItem(s.data(), icNumber, 0);
    ASSERT_NE(number, nullptr);
    // The number's value is read 4 bytes past the start of its item.
    EXPECT_EQ(ValueAsExtended(ReadValue(number + 4)), 2);
    // An occurrence index beyond the script's numbers gives nullptr.
    EXPECT_EQ(ParseHelper().FindItem(s.data(), icNumber, 100), nullptr);
    TByteDynArray c;
    p.StringToScript("2 * Succ 3", c);
    EXPECT_TRUE(ParseHelper().Optimizable(c.data(), p.FData()));
}

}  // namespace
}  // namespace quor::test
