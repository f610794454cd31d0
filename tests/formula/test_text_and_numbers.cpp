/*
 * Exercises the engine's string, number and array helpers. TTextBuilder is checked for its
 * 1024-byte minimum capacity, growth by a factor, shrinking on Clear and the bounds of Insert and
 * Delete. The text functions are checked for case rules, 1-based positions, part extraction,
 * splitting and trimming. Number tests cover tolerant comparisons under the process-wide
 * EngineEpsilon, the rotating string hash and bit packing, and array tests cover byte-buffer
 * editing, unique appends and callback-driven QuickSort and BinarySearch. EngineEpsilon and the
 * global random seed are shared state, so the tests that use them set them first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "formula/array_utils.h"
#include "formula/number_utils.h"
#include "formula/text_builder.h"
#include "formula/text_utils.h"
#include "platform/random.h"

using namespace quor;

// ------------------------------------------------------------ text builder

TEST(TextBuilder, CreationAndCapacity) {
    TTextBuilder a;
    EXPECT_EQ(a.Size(), 0);
    EXPECT_EQ(a.Capacity(), 1024);
    EXPECT_EQ(a.Text(), "");
    // Requesting 10 is raised to the 1024 minimum. A request of 0 stays 0 until the first append
    // allocates 1024.
    TTextBuilder b(10);
    EXPECT_EQ(b.Capacity(), 1024);
    TTextBuilder c(0);
    EXPECT_EQ(c.Capacity(), 0);
    c.Append("x");
    EXPECT_EQ(c.Capacity(), 1024);
    EXPECT_EQ(c.Text(), "x");
    TTextBuilder d(std::string_view("abc"));
    EXPECT_EQ(d.Text(), "abc");
    EXPECT_EQ(d.Capacity(), 1024);
}

TEST(TextBuilder, GrowthAndClear) {
    TTextBuilder b;
    // The 1000 bytes fit the initial 1024, so capacity is untouched until the need exceeds it.
    b.Append(std::string(1000, 'a'));
    EXPECT_EQ(b.Capacity(), 1024);
    b.Append(std::string(100, 'b'));
    EXPECT_EQ(b.Capacity(), 2200);  // 1100 needed, times 2.0
    EXPECT_EQ(b.Size(), 1100);

    TTextBuilder big;
    big.SetCapacity(10000);
    big.Append("abc");
    // Each Clear drops the capacity to three quarters, 10000 to 7500 and then 5625, so a builder
    // that once grew large gives memory back over repeated clears.
    big.Clear();
    EXPECT_EQ(big.Capacity(), 7500);
    EXPECT_EQ(big.Size(), 0);
    big.Clear();
    EXPECT_EQ(big.Capacity(), 5625);
    // 5625 times 0.75 to the tenth is about 317, so the 1024 floor takes over.
    for (int i = 0; i < 10; ++i) big.Clear();
    EXPECT_EQ(big.Capacity(), 1024);  // never below 1024

    // Shrinking the capacity below the text cuts the text.
    TTextBuilder cut;
    cut.Append("hello");
    // The capacity cut keeps only three bytes of text, yet the reported capacity is still raised
    // to the 1024 floor.
    cut.SetCapacity(3);
    EXPECT_EQ(cut.Text(), "hel");
    EXPECT_EQ(cut.Capacity(), 1024);
}

TEST(TextBuilder, NeverAllocatesLessThanNeededWhateverTheFactor) {
    const long double factors[] = {2.0L, 1.0L, 0.5L, 0.0L, -3.0L, std::numeric_limits<long double>::quiet_NaN(),
                                   std::numeric_limits<long double>::infinity()};
    // Every factor, including zero, negative, NaN and infinity, must still leave room for the
    // text. Thirty appends of 137 bytes, 4110 in all, cross the initial capacity several times.
    for (long double f : factors) {
        TTextBuilder b;
        b.SetIncreaseFactor(f);
        std::string expected;
        for (int i = 0; i < 30; ++i) {
            std::string chunk(137, static_cast<char>('a' + i % 26));
            b.Append(chunk);
            expected += chunk;
            ASSERT_GE(b.Capacity(), b.Size());
        }
        EXPECT_EQ(b.Text(), expected) << static_cast<double>(f);
        // A 5000-byte insert at the front grows the buffer the same way, ending at 4110 + 5000 =
        // 9110 bytes.
        EXPECT_TRUE(b.Insert(std::string(5000, 'z'), 0));
        EXPECT_EQ(b.Size(), 137 * 30 + 5000);
    }
}

TEST(TextBuilder, AppendInsertDelete) {
    TTextBuilder b;
    // The separator goes only between items, so the first append adds none.
    b.Append("a", ",");
    b.Append("b", ",");
    EXPECT_EQ(b.Text(), "a,b");
    // Insert accepts positions 0 to Size, where Size means append. Anything outside is refused,
    // and the text is left unchanged.
    EXPECT_TRUE(b.Insert("X", b.Size()));
    EXPECT_EQ(b.Text(), "a,bX");
    EXPECT_FALSE(b.Insert("Y", b.Size() + 1));
    EXPECT_FALSE(b.Insert("Y", -1));
    EXPECT_EQ(b.Size(), 4);
    EXPECT_TRUE(b.Insert("--", 1));
    EXPECT_EQ(b.Text(), "a--,bX");
    // Delete takes a start and a count. 1 + Size runs past the end, so the call is refused.
    EXPECT_FALSE(b.Delete(1, b.Size()));
    EXPECT_TRUE(b.Delete(1, 2));
    EXPECT_EQ(b.Text(), "a,bX");
    EXPECT_TRUE(b.Delete(0, b.Size()));
    EXPECT_EQ(b.Size(), 0);
    EXPECT_EQ(b.Text(), "");
    // A null pointer or a negative length appends nothing.
    b.Append(nullptr, 0);
    b.Append("q", -3);
    EXPECT_EQ(b.Size(), 0);
}

// ---------------------------------------------------------- text functions

TEST(TextFunctions, ComparisonsAndTests) {
    // With a count of 0, the whole first text must match the start of the second, ignoring case. A
    // first text shorter than a positive count fails.
    EXPECT_TRUE(SameTextN("abc", "ABCdef", 0));
    EXPECT_FALSE(TextEquals("abc", "ABCdef"));
    EXPECT_TRUE(TextEquals("Rate", "rATE"));
    EXPECT_TRUE(SameTextN("", "abc", 0));
    EXPECT_TRUE(SameTextN("abX", "ABy", 2));
    EXPECT_FALSE(SameTextN("ab", "abc", 3));
    struct D {
        const char* s;
        bool digits;
    } digits[] = {{"", false}, {"0123", true}, {"12a", false}, {" 1", false}};
    for (auto& d : digits) EXPECT_EQ(IsDigits(d.s), d.digits) << d.s;
    // TextContains is case-sensitive and treats an empty needle as not found.
    EXPECT_TRUE(TextContains("abc", "bc"));
    EXPECT_FALSE(TextContains("abc", "BC"));
    EXPECT_FALSE(TextContains("abc", ""));
    // Buffers compare without case, so 'a' sorts before 'B' although its byte value is larger.
    EXPECT_LT(CompareTextBuffers("a", 1, "B", 1), 0);
    EXPECT_EQ(CompareTextBuffers("ab", 2, "AB", 2), 0);
}

TEST(TextFunctions, PartsPositionsAndCounts) {
    const char* parts[] = {"a", "", "b", ""};
    // Parts are counted from 0, and two adjacent separators give an empty part. An index past the
    // last part, like 3 or -1, gives an empty text.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ExtractPart("a,,b", ",", i), parts[i]) << i;
    EXPECT_EQ(ExtractPart("a,,b", ",", -1), "");
    // With no separator in the text, ExtractPart returns nothing, while TextPart returns the whole
    // text as part 0.
    EXPECT_EQ(ExtractPart("abc", ",", 0), "");
    EXPECT_EQ(TextPart("abc", ",", 0), "abc");
    EXPECT_EQ(TextPart(",abc", ",", 0), "");
    EXPECT_EQ(TextPart(",abc", ",", 1), "abc");
    // With the flag true, both "AND" and "and" separate, so "z" is part 2. With false only the
    // lowercase one does.
    EXPECT_EQ(ExtractPart("xANDyandz", "and", 2, true), "z");
    EXPECT_EQ(ExtractPart("xANDyandz", "and", 1, false), "z");  // one case-sensitive occurrence
    EXPECT_EQ(ExtractPart("xANDyandz", "and", 2, false), "");
    // Start and result are 1-based, and the flag true ignores case, so "BC" is found at 2, while a
    // case-sensitive search finds it at 5. Starting at 3 skips the first match, and an empty
    // pattern gives 0.
    EXPECT_EQ(TextPos("abcABC", "BC", true, 1), 2);
    EXPECT_EQ(TextPos("abcABC", "BC", false, 1), 5);
    EXPECT_EQ(TextPos("abcABC", "bc", true, 3), 5);
    EXPECT_EQ(TextPos("abc", "", true, 1), 0);
    // Matches do not overlap, so "aa" occurs twice in "aaaa". With the flag false only the two
    // lowercase "a" count.
    EXPECT_EQ(CountOccurrences("aaaa", "aa"), 2);
    EXPECT_EQ(CountOccurrences("aaaa", ""), 0);
    EXPECT_EQ(CountOccurrences("aAa", "a", false), 2);

    TStringDynArray out;
    // SplitText appends to the given array rather than replacing it.
    EXPECT_TRUE(SplitText("x", ",", out));
    EXPECT_EQ(out, (TStringDynArray{"x"}));
    out.clear();
    // The limit counts the entries already in the array. Two are taken, and a later call on the
    // full array returns false.
    EXPECT_TRUE(SplitText("a,b,c", ",", out, 2));
    EXPECT_EQ(out, (TStringDynArray{"a", "b"}));
    EXPECT_FALSE(SplitText("d", ",", out, 2));
    out.clear();
    EXPECT_TRUE(SplitText("a,,a", ",", out));
    EXPECT_EQ(out, (TStringDynArray{"a", "", "a"}));
}

TEST(TextFunctions, CutAndRemovePrefix) {
    std::string s = "  abc  ";
    // 8 exceeds the seven characters, so nothing is cut.
    EXPECT_FALSE(CutText(s, 8, true, false));
    // With the last flag true, cutting one character from the end takes off both trailing spaces.
    // The third argument false works on the front instead.
    EXPECT_TRUE(CutText(s, 1, true, true));
    EXPECT_EQ(s, "  abc");
    EXPECT_TRUE(CutText(s, 1, false, true));
    EXPECT_EQ(s, "abc");
    std::string p = "Double \t x";
    // The prefix match ignores case, and the spaces and tab after it are removed too.
    EXPECT_TRUE(RemovePrefix(p, "double", true));
    EXPECT_EQ(p, "x");
    std::string q = "ab";
    // A prefix longer than the text, or one that does not match, leaves the text unchanged.
    EXPECT_FALSE(RemovePrefix(q, "abc", false));
    EXPECT_FALSE(RemovePrefix(q, "x", false));
    EXPECT_EQ(q, "ab");
}

TEST(TextFunctions, GuidTexts) {
    std::string hex = NewGUIDHex();
    ASSERT_EQ(hex.size(), 32u);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    TGUID g;
    // The braced form is 38 characters with dashes at 9, 14, 19 and 24. Its first group is D1 as
    // eight uppercase hex digits.
    std::string text = GUIDText(&g);
    ASSERT_EQ(text.size(), 38u);
    EXPECT_EQ(text.front(), '{');
    EXPECT_EQ(text.back(), '}');
    for (size_t dash : {9u, 14u, 19u, 24u}) EXPECT_EQ(text[dash], '-');
    char d1[9];
    std::snprintf(d1, sizeof d1, "%08X", g.D1);
    EXPECT_EQ(text.substr(1, 8), d1);
    // Made without the model's generator: its seed does not move.
    setGlobalRandSeed(12345);
    NewGUIDHex();
    EXPECT_EQ(globalRandSeed(), 12345u);
}

// ----------------------------------------------------------- number utils

TEST(NumberUtils, TolerantComparisons) {
    // Zero here, so each case uses either its own tolerance or the built-in default.
    EngineEpsilon = 0;
    // Each case lists the results of SameValue, Above, AboveOrEqual, Below and BelowOrEqual. A NaN
    // on either side compares as equal.
    struct Case {
        long double a, b, eps;
        bool same, above, aboveEq, below, belowEq;
    } cases[] = {
        {1.0L, 1.0L + 1E-17L, 0, true, false, true, false, true},
        {0.0L, 1E-17L, 0, true, false, true, false, true},
        {1E-10L, 1.1E-10L, 0, false, false, false, true, true},
        {2, 1, 0, false, true, true, false, false},
        {1.0L, 1.0L + 1E-15L, 0, false, false, false, true, true},
        {1E20L, 1E20L + 8192.0L, 0, true, false, true, false, true},    // relative to the smaller magnitude
        {1E20L, 1E20L + 20480.0L, 0, false, false, false, true, true},
        {1.0L, 1.005L, 0.01L, true, false, true, false, true},        // an explicit tolerance
        {1.0L, 1.02L, 0.01L, false, false, false, true, true},
        {std::nanl(""), 5, 0, true, false, true, false, true},
        {5, std::nanl(""), 0, true, false, true, false, true},
    };
    // Near 1, a gap of 1e-17 counts as equal and 1e-15 does not. Near 1e20, a gap of 8192 (about
    // 8.2e-17 relative) is equal and 20480 (about 2.0e-16) is not.
    for (auto& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.a));
        EXPECT_EQ(SameValueEps(c.a, c.b, c.eps), c.same);
        EXPECT_EQ(AboveEps(c.a, c.b, c.eps), c.above);
        EXPECT_EQ(AboveOrEqualEps(c.a, c.b, c.eps), c.aboveEq);
        EXPECT_EQ(BelowEps(c.a, c.b, c.eps), c.below);
        EXPECT_EQ(BelowOrEqualEps(c.a, c.b, c.eps), c.belowEq);
    }
    // The process-wide tolerance applies when the argument is 0.
    EngineEpsilon = 0.01L;
    EXPECT_TRUE(SameValueEps(1.0L, 1.005L));
    EXPECT_FALSE(SameValueEps(1.0L, 1.02L));
    EXPECT_TRUE(SameValueEps(1.0L, 1.02L, 0.05L));  // an argument overrides it
    // Reset so that later checks and tests see no process-wide tolerance.
    EngineEpsilon = 0;
    EXPECT_FALSE(SameValueEps(1.0L, 1.005L));
}

TEST(NumberUtils, StringHash) {
    struct Case {
        std::u16string text;
        uint32_t hash;
    } cases[] = {
        {u"", 0},
        {u"A", 65},
        {u"AB", 326},  // 65 * 4 xor 66
        {u"ab", 486},
        {u"bn", 486},  // collides with "ab"
        // 17 characters: the first bits are rotated out at the top and come back.
        {u"\xFFFF", 0xFFFF},
        {std::u16string(17, u'\x1'), 0},
    };
    // Expected values for the longer texts from an independent computation.
    auto reference = [](const std::u16string& s) {
        // Rotates the 32-bit hash left by 2 and xors in the next code unit. h is 64-bit so that h
        // << 2 keeps the top bits, which the mask then drops.
        uint64_t h = 0;
        for (char16_t c : s) h = (((h << 2) | (h >> 30)) & 0xFFFFFFFFu) ^ c;
        return static_cast<uint32_t>(h);
    };
    // The 17-character case takes its expected value from the reference computation, overwriting
    // the 0 in its entry.
    cases[6].hash = reference(cases[6].text);
    for (auto& c : cases) EXPECT_EQ(StringHash(std::u16string_view(c.text)), c.hash);
    // Hand-checked rotation: "\x8000" then 'A': 0x8000 << 2 = 0x20000, xor 65.
    EXPECT_EQ(StringHash(std::u16string_view(u"\x8000" u"A")), 0x20041u);
    // Nine more steps move bit 15 to bit 31 and then round to bit 1.
    std::u16string s16(1, u'\x8000');
    s16 += std::u16string(9, u'\0');
    EXPECT_EQ(StringHash(std::u16string_view(s16)), 2u);
    // UTF-8 texts hash their UTF-16 code units.
    EXPECT_EQ(StringHash(std::string_view("AB")), 326u);
    EXPECT_EQ(StringHash(std::string_view("\xC3\xA9")), 0xE9u);                   // U+00E9
    EXPECT_EQ(StringHash(std::string_view("\xF0\x9F\x98\x80")), (0xD83Du << 2) ^ 0xDE00u);  // a surrogate pair
}

TEST(NumberUtils, BitManager) {
    TBitManager m;
    // Open loads the bits of an integer, with bit 0 the lowest, and Size is the integer's width. 5
    // sets bits 0 and 2 of 8.
    m.Open(uint8_t{5});
    EXPECT_EQ(m.Size(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(m.Bit(i), i == 0 || i == 2);
    uint8_t b = 0;
    m.Save(b);
    EXPECT_EQ(b, 5);
    m.Open(int64_t{-1});
    EXPECT_EQ(m.Size(), 64);
    int64_t all = 0;
    m.Save(all);
    EXPECT_EQ(all, -1);
    int32_t low = 0;
    m.Save(low);  // bits beyond 32 ignored
    EXPECT_EQ(low, -1);
    m.Open(int32_t{0x40000001});
    int64_t wide = -1;
    m.Save(wide);  // zeros above the set
    EXPECT_EQ(wide, 0x40000001);
}

// ------------------------------------------------------------ array utils

TEST(ArrayUtils, ByteBuffers) {
    uint8_t buf[16] = {1, 2, 3, 4, 5};
    const uint8_t ins[2] = {8, 9};
    // The arguments are buffer, source, position, current length and count. The buffer must have
    // room for length + count bytes.
    EXPECT_TRUE(InsertBytes(buf, ins, 5, 5, 2));  // at the end: appends
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 7), (std::vector<uint8_t>{1, 2, 3, 4, 5, 8, 9}));
    EXPECT_TRUE(InsertBytes(buf, ins, 1, 7, 2));
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 9), (std::vector<uint8_t>{1, 8, 9, 2, 3, 4, 5, 8, 9}));
    // A position past the length or below 0 is refused.
    EXPECT_FALSE(InsertBytes(buf, ins, 10, 9, 2));
    EXPECT_FALSE(InsertBytes(buf, ins, -1, 9, 2));
    EXPECT_TRUE(DeleteBytes(buf, 1, 2, 9));
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 7), (std::vector<uint8_t>{1, 2, 3, 4, 5, 8, 9}));
    EXPECT_TRUE(DeleteBytes(buf, 0, 7, 7));
    // DeleteBytes takes start, count and length, and 5 + 3 exceeds the length 7.
    EXPECT_FALSE(DeleteBytes(buf, 5, 3, 7));
    // After deleting all seven bytes the old contents are still in the buffer. Filling touches
    // only indices 2 and 3.
    FillBytes(buf, 2, 4, 0xAA);
    EXPECT_EQ(buf[1], 2);
    EXPECT_EQ(buf[2], 0xAA);
    EXPECT_EQ(buf[3], 0xAA);
    EXPECT_EQ(buf[4], 5);
    // Overlapping copies.
    uint8_t ov[6] = {1, 2, 3, 4, 5, 6};
    // Source and destination overlap, and the copy behaves like a move: 1 2 3 4 arrive intact at
    // offset 2.
    WriteBytes(ov, ov, 2, 4);
    EXPECT_EQ(std::vector<uint8_t>(ov, ov + 6), (std::vector<uint8_t>{1, 2, 1, 2, 3, 4}));
    TByteDynArray part;
    ReadByteArray(ov, 1, 3, part);
    EXPECT_EQ(part, (TByteDynArray{2, 1, 2}));
    TByteDynArray grow{1};
    // Growing fills the new entries with the given value, and shrinking cuts the tail.
    SetByteLength(grow, 3, 7);
    EXPECT_EQ(grow, (TByteDynArray{1, 7, 7}));
    TCharDynArray chars{'a', 'b', 'c'};
    SetCharLength(chars, 5, 0);
    EXPECT_EQ(chars, (TCharDynArray{'a', 'b', 'c', '\0', '\0'}));
    SetCharLength(chars, 2, 0);
    EXPECT_EQ(chars, (TCharDynArray{'a', 'b'}));
}

TEST(ArrayUtils, AppendingAndSearching) {
    TIntegerDynArray a;
    // With the unique flag a duplicate returns -1 and is not added. Without it the duplicate is
    // appended at index 1.
    EXPECT_EQ(AddInteger(a, 4, true), 0);
    EXPECT_EQ(AddInteger(a, 4, true), -1);
    EXPECT_EQ(AddInteger(a, 4, false), 1);
    // AddRange adds count consecutive values from start, here 5, 6 and 7. A count of 0 adds
    // nothing, and with unique set only 8 of 6, 7, 8 is new.
    AddRange(a, 5, 3, false);
    EXPECT_EQ(a, (TIntegerDynArray{4, 4, 5, 6, 7}));
    AddRange(a, 5, 0, false);
    AddRange(a, 6, 3, true);
    EXPECT_EQ(a, (TIntegerDynArray{4, 4, 5, 6, 7, 8}));
    EXPECT_EQ(IndexOfInteger(a, 7), 4);
    EXPECT_EQ(IndexOfInteger(a, 9), -1);
    TStringDynArray s{"abc", ""};
    // String uniqueness ignores case, so "ABC" matches "abc".
    EXPECT_EQ(AddString(s, "ABC", true), -1);
    EXPECT_EQ(IndexOfText(s, ""), 1);
    EXPECT_EQ(IndexOfText(s, "aBc"), 0);
    const int32_t items[] = {3, 9, 9, 1};
    const int32_t nine = 9;
    // Compares items as raw bytes of the given size and returns the first match.
    EXPECT_EQ(IndexOfItem(items, &nine, 4, sizeof(int32_t)), 1);
}

TEST(ArrayUtils, QuickSortAndBinarySearch) {
    int calls = 0;
    // Counts calls so the test can show that empty or single-element ranges are never compared.
    TSortCompare cmp = [&](void* d, int32_t i, int32_t j, void*) -> int8_t {
        ++calls;
        auto& v = *static_cast<std::vector<int>*>(d);
        return v[i] < v[j] ? -1 : (v[i] > v[j] ? 1 : 0);
    };
    TSortExchange swp = [](void* d, int32_t i, int32_t j, void*) {
        auto& v = *static_cast<std::vector<int>*>(d);
        std::swap(v[i], v[j]);
    };
    std::vector<int> one{5};
    // Bounds are inclusive: 0..0 holds one item and 0..-1 none, and neither needs a comparison.
    QuickSort(&one, 0, 0, cmp, swp, nullptr);
    QuickSort(&one, 0, -1, cmp, swp, nullptr);
    EXPECT_EQ(calls, 0);
    std::vector<int> v{9, 3, 7, 3, 1, 8, 2, 6, 5, 4, 0};
    QuickSort(&v, 0, 10, cmp, nullptr, nullptr);  // a missing callback leaves the data
    EXPECT_EQ(v[0], 9);
    QuickSort(&v, 0, 10, cmp, swp, nullptr);
    EXPECT_EQ(v, (std::vector<int>{0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9}));
    TSearchCompare find = [&](void* d, const void* item, int32_t index, void*) -> int32_t {
        ++calls;
        int x = *static_cast<const int*>(item), y = (*static_cast<std::vector<int>*>(d))[index];
        return x < y ? -1 : (x > y ? 1 : 0);
    };
    for (int x : {0, 5, 9}) {
        // BinarySearch takes inclusive bounds on the sorted vector and returns the index of a
        // match, or -1.
        int32_t at = BinarySearch(&v, 0, 10, find, &x, nullptr);
        ASSERT_GE(at, 0);
        EXPECT_EQ(v[at], x);
    }
    int missing = 10;
    EXPECT_EQ(BinarySearch(&v, 0, 10, find, &missing, nullptr), -1);
    calls = 0;
    // A range whose end lies before its start returns -1 without calling the comparer.
    EXPECT_EQ(BinarySearch(&v, 5, 4, find, &missing, nullptr), -1);
    EXPECT_EQ(calls, 0);
}

TEST(ArrayUtils, StartUpSeedComesFromTheClock) {
    setGlobalRandSeed(0);
    // Reseeds from the clock. The check expects two calls to produce different seeds.
    RandomizeAtStartup();
    uint32_t first = globalRandSeed();
    RandomizeAtStartup();
    EXPECT_NE(first, globalRandSeed());
}
