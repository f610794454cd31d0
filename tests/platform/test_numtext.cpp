/*
 * Checks the locale-free number text helpers. formatGeneral writes at most 15 significant digits
 * with ties to even, using fixed notation from 1E-4 up to just below 1E15 (judged after rounding)
 * and E notation otherwise. The integer and float parsers trim blanks and return nullopt on
 * malformed or out-of-range text. The table of format cases is run under the C locale and again
 * under a decimal-comma locale, to show results do not follow the C library's separator. Rounding,
 * comma splitting, ASCII case and UTF conversion are checked too.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/numtext.h"

using namespace quor;

namespace {

// One formatting case: the value and its expected text with each decimal separator.
struct GeneralCase {
    long double value;
    const char* point;  // with "." as separator
    const char* comma;  // with "," as separator
};

// Expected texts from general_format_cases.py (Python decimal on the exact
// binary value of each case, rounded half to even to 15 digits).
const GeneralCase kGeneralCases[] = {
    {7.7, "7.7", "7,7"},
    {0.00001, "1E-5", "1E-5"},
    {0.0001, "0.0001", "0,0001"},
    {0.001, "0.001", "0,001"},
    {0.00012345, "0.00012345", "0,00012345"},
    {0.000099999, "9.9999E-5", "9,9999E-5"},
    {1E20, "1E20", "1E20"},
    {1.5E17, "1.5E17", "1,5E17"},
    {-1.5E-7, "-1.5E-7", "-1,5E-7"},
    {123456789012345678.0, "1.23456789012346E17", "1,23456789012346E17"},
    {999999999999999.0, "999999999999999", "999999999999999"},
    {1E15, "1E15", "1E15"},
    {999999999999999.5, "1E15", "1E15"},
    {999999999999999.4, "999999999999999", "999999999999999"},
    {9.99999999999999999, "10", "10"},
    {9.9999999999999, "9.9999999999999", "9,9999999999999"},
    {0.1, "0.1", "0,1"},
    {1.0 / 3.0, "0.333333333333333", "0,333333333333333"},
    {2.0 / 3.0, "0.666666666666667", "0,666666666666667"},
    {-2.5, "-2.5", "-2,5"},
    {1.0, "1", "1"},
    {10.0, "10", "10"},
    {100.0, "100", "100"},
    {123456.0, "123456", "123456"},
    {1234567890.125, "1234567890.125", "1234567890,125"},
    {100000000000000.5, "100000000000000", "100000000000000"},
    {100000000000001.5, "100000000000002", "100000000000002"},
    {123456789012345.5, "123456789012346", "123456789012346"},
    {123456789012344.5, "123456789012344", "123456789012344"},
    {12345678901234.25, "12345678901234.2", "12345678901234,2"},
    {12345678901234.75, "12345678901234.8", "12345678901234,8"},
    {0.30000000000000004, "0.3", "0,3"},
    {1.7976931348623157E308, "1.79769313486232E308", "1,79769313486232E308"},
    {4.9406564584124654E-324, "4.94065645841247E-324", "4,94065645841247E-324"},
    {2.2250738585072014E-308, "2.2250738585072E-308", "2,2250738585072E-308"},
    {1E-4, "0.0001", "0,0001"},
    {0.00009999999999999999, "0.0001", "0,0001"},
    {12.5E-6, "1.25E-5", "1,25E-5"},
    {-123456789.987654321, "-123456789.987654", "-123456789,987654"},
    {1E16, "1E16", "1E16"},
    {1.2345E100, "1.2345E100", "1,2345E100"},
    {9.87654321E-100, "9.87654321E-100", "9,87654321E-100"},
    {static_cast<long double>(0.1f), "0.100000001490116", "0,100000001490116"},
    {static_cast<long double>(3.3f), "3.29999995231628", "3,29999995231628"},
    {static_cast<long double>(1E-10f), "1.00000001335143E-10", "1,00000001335143E-10"},
    {std::ldexp(1.0L, 64) - 1, "1.84467440737096E19", "1,84467440737096E19"},
    {1.0L + std::ldexp(1.0L, -60), "1", "1"},
    {std::ldexp(1.0L, -16445), "3.64519953188247E-4951", "3,64519953188247E-4951"},
    {std::numeric_limits<long double>::max(), "1.18973149535723E4932", "1,18973149535723E4932"},
    {std::numeric_limits<long double>::min(), "3.36210314311209E-4932", "3,36210314311209E-4932"},
    {std::ldexp(1.0L, 1000), "1.07150860718627E301", "1,07150860718627E301"},
    {-std::ldexp(3.0L, -2000), "-2.61294294486517E-602", "-2,61294294486517E-602"},
    {std::ldexp(static_cast<long double>(0x8000000000000001ull), -3), "1.15292150460685E18", "1,15292150460685E18"},
    {std::ldexp(static_cast<long double>(0xFFFFFFFFFFFFFFFFull), -50), "16384", "16384"},
};

// Shared by the plain test and the comma-locale test, so both compare against the same texts.
void checkGeneralTable() {
    // Rounding happens before the notation is chosen, so 999999999999999.5 becomes 1E15 and
    // switches to E notation. Ties such as 100000000000000.5 and 100000000000001.5 go to the even
    // ...000 and ...002.
    for (const auto& c : kGeneralCases) {
        EXPECT_EQ(formatGeneral(c.value), c.point) << "value " << static_cast<double>(c.value);
        // Rows built with ldexp or numeric_limits<long double> need a long double wider than
        // double, since 2^-16445 and a maximum near 1.19E4932 lie outside double's range.
        EXPECT_EQ(formatGeneral(c.value, ','), c.comma) << "value " << static_cast<double>(c.value);
        // The sign is symmetric.
        if (c.value != 0) {
            // A negative row is checked with its '-' stripped and a positive one with '-' added,
            // so each row also covers the opposite sign.
            EXPECT_EQ(formatGeneral(-c.value), c.point[0] == '-' ? c.point + 1 : std::string("-") + c.point);
        }
    }
}

}  // namespace

TEST(GeneralFormat, TableOfCases) { checkGeneralTable(); }

TEST(GeneralFormat, SpecialValues) {
    // Infinities print as INF and -INF. A NaN prints NAN whatever its sign bit, and negative zero
    // prints 0 with either separator.
    EXPECT_EQ(formatGeneral(std::numeric_limits<long double>::infinity()), "INF");
    EXPECT_EQ(formatGeneral(-std::numeric_limits<long double>::infinity()), "-INF");
    EXPECT_EQ(formatGeneral(std::numeric_limits<long double>::quiet_NaN()), "NAN");
    EXPECT_EQ(formatGeneral(-std::numeric_limits<double>::quiet_NaN()), "NAN");
    EXPECT_EQ(formatGeneral(0.0), "0");
    EXPECT_EQ(formatGeneral(-0.0), "0");
    EXPECT_EQ(formatGeneral(-0.0L, ','), "0");
    // The double overload widens first.
    EXPECT_EQ(formatGeneral(7.7), "7.7");
    // 0.1f widens exactly, so the float's binary error shows within 15 digits.
    EXPECT_EQ(formatGeneral(0.1f), "0.100000001490116");
}

TEST(GeneralFormat, RoundTripsThroughParse) {
    // 15 significant digits survive text and back for every double of <= 15 digits.
    const char* texts[] = {"0.1", "7.7", "123456789012345", "1.5E17", "1E-5", "0.0001", "-3.25", "9.87654321E-100"};
    // Each text is already in the form formatGeneral writes, so parsing and formatting must give
    // back the identical string.
    for (const char* t : texts) {
        auto v = parseDouble(t);
        ASSERT_TRUE(v.has_value()) << t;
        EXPECT_EQ(formatGeneral(*v), t);
    }
}

namespace {
// Makes a German locale available: the installed one, or one built into a
// temporary folder with localedef (LOCPATH). Returns false when neither works.
bool useCommaLocale(std::string& tempDir) {
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) return true;
    char templ[] = "/tmp/quor_locale_XXXXXX";
    if (!mkdtemp(templ)) return false;
    // Set as soon as the folder exists, so the caller can remove it even when a later step fails.
    tempDir = templ;
    // localedef builds the locale into the new folder. Its output is discarded, and a non-zero
    // exit means no locale can be had.
    std::string cmd = "localedef -i de_DE -f UTF-8 '" + tempDir + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
    setenv("LOCPATH", tempDir.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}
}  // namespace

TEST(GeneralFormat, IndependentOfCLocale) {
    std::string tempDir;
    bool ok = useCommaLocale(tempDir);
    if (ok) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f", 1.5);
        // Setting the locale is not enough; snprintf must really print 1,5 for the test to prove
        // anything.
        ok = std::string(buf) == "1,5";
    }
    // Restores the C locale and LOCPATH before skipping, so other tests run unchanged.
    if (!ok) {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
        if (!tempDir.empty()) std::filesystem::remove_all(tempDir);
        GTEST_SKIP() << "no locale with a decimal comma available";
    }
    checkGeneralTable();
    EXPECT_EQ(parseDouble("1.5"), 1.5);
    // The parsers use '.' whatever the locale, so a comma is rejected unless it is passed as the
    // separator.
    EXPECT_EQ(parseDouble("1,5"), std::nullopt);
    EXPECT_EQ(parseLongDouble("2.25"), 2.25L);
    EXPECT_EQ(parseDouble("1,5", ','), 1.5);
    // setlocale affects the whole process, so the locale, LOCPATH and the temporary folder are all
    // put back.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    if (!tempDir.empty()) std::filesystem::remove_all(tempDir);
}

TEST(ParseInteger, Table) {
    struct Case {
        const char* text;
        std::optional<int64_t> i64;
        std::optional<int32_t> i32;
    };
    // Decimal text outside the type's range fails. Hex text ('$' or 0x) is read as an unsigned bit
    // pattern of the width, so 0xFFFFFFFF gives -1 as int32 but 4294967295 as int64, and
    // 0xFFFFFFFFFFFFFFFF fits only int64, as -1. A prefix without digits, a fraction, an exponent
    // or an inner blank fails.
    const Case cases[] = {
        {"0", 0, 0},
        {"42", 42, 42},
        {" 42 ", 42, 42},
        {"\t-17", -17, -17},
        {"+5", 5, 5},
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", 2147483648LL, std::nullopt},
        {"-2147483648", -2147483648LL, INT32_MIN},
        {"-2147483649", -2147483649LL, std::nullopt},
        {"9223372036854775807", INT64_MAX, std::nullopt},
        {"-9223372036854775808", INT64_MIN, std::nullopt},
        {"9223372036854775808", std::nullopt, std::nullopt},
        {"$10", 16, 16},
        {"0x1F", 31, 31},
        {"0X1f", 31, 31},
        {"-$10", -16, -16},
        {"0xFFFFFFFF", 4294967295LL, -1},
        {"0x00000000000000FF", 255, 255},
        {"0xFFFFFFFFFFFFFFFF", -1, std::nullopt},
        {"0x10000000000000000", std::nullopt, std::nullopt},
        {"0x", std::nullopt, std::nullopt},
        {"$", std::nullopt, std::nullopt},
        {"0xG", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"  ", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"1.0", std::nullopt, std::nullopt},
        {"1e2", std::nullopt, std::nullopt},
        {"12a", std::nullopt, std::nullopt},
        {"1 2", std::nullopt, std::nullopt},
        {"--1", std::nullopt, std::nullopt},
        {"007", 7, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseInt64(c.text), c.i64) << '"' << c.text << '"';
        EXPECT_EQ(parseInt32(c.text), c.i32) << '"' << c.text << '"';
    }
}

TEST(ParseFloat, Table) {
    struct Case {
        const char* text;
        char sep;
        std::optional<double> value;
    };
    // The separator is exclusive: with ',' a point is rejected, and with '.' a comma is. Exponent
    // digits are required, and hex and inner blanks fail. Overflow gives nullopt while underflow
    // gives 0, and INF is accepted in either case, but Infinity is not.
    const Case cases[] = {
        {"1.5", '.', 1.5},
        {" -2.25 ", '.', -2.25},
        {"+3", '.', 3.0},
        {"1e2", '.', 100.0},
        {"1E-5", '.', 0.00001},
        {"1.5E+17", '.', 1.5e17},
        {".5", '.', 0.5},
        {"5.", '.', 5.0},
        {"0.1", '.', 0.1},
        {"1,5", ',', 1.5},
        {"1,5", '.', std::nullopt},
        {"1.5", ',', std::nullopt},
        {"1.2.3", '.', std::nullopt},
        {"", '.', std::nullopt},
        {".", '.', std::nullopt},
        {"e5", '.', std::nullopt},
        {"1e", '.', std::nullopt},
        {"1e+", '.', std::nullopt},
        {"abc", '.', std::nullopt},
        {"0x10", '.', std::nullopt},
        {"1 000", '.', std::nullopt},
        {"1e400", '.', std::nullopt},
        {"1e-400", '.', 0.0},
        {"INF", '.', std::numeric_limits<double>::infinity()},
        {"-inf", '.', -std::numeric_limits<double>::infinity()},
        {"Infinity", '.', std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseDouble(c.text, c.sep), c.value) << '"' << c.text << '"';
    // NaN is checked on its own because it never compares equal to itself.
    auto nan = parseDouble("nan");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
    // 1e400 overflows a double but fits a long double, and it formats back in E notation.
    auto ld = parseLongDouble("1e400");
    ASSERT_TRUE(ld.has_value());
    EXPECT_EQ(formatGeneral(*ld), "1E400");
    // Extended precision keeps digits a double drops: 1 + 2^-60.
    EXPECT_EQ(parseLongDouble("1.000000000000000000867361737988403547205962240695953369140625"),
              1.0L + std::ldexp(1.0L, -60));
    // 1e5000 is beyond the long double range, so it is rejected just as 1e400 is for double.
    EXPECT_EQ(parseLongDouble("1e5000"), std::nullopt);
}

TEST(Rounding, HalfEvenAndChecked) {
    struct Case {
        long double v;
        long double even;
    };
    // Ties go to the even neighbour for both signs. 4503599627370495.5 is 2^52 - 0.5, exact in
    // long double, and ties up to the even 2^52.
    const Case cases[] = {{2.5L, 2}, {3.5L, 4}, {-2.5L, -2}, {-3.5L, -4}, {0.5L, 0}, {1.5L, 2},
                          {-0.5L, 0}, {2.4999L, 2}, {2.5001L, 3}, {-7.6L, -8}, {1e20L, 1e20L},
                          {4503599627370495.5L, 4503599627370496.0L}, {4503599627370494.5L, 4503599627370494.0L}};
    for (const auto& c : cases) EXPECT_EQ(roundHalfEven(c.v), c.even) << static_cast<double>(c.v);
    EXPECT_TRUE(std::isnan(roundHalfEven(NAN)));
    EXPECT_EQ(roundToInt64(2.5L), 2);
    EXPECT_EQ(roundToInt64(-2.5L), -2);
    EXPECT_EQ(roundToInt64(9223372036854775807.0L), INT64_MAX);  // exact in extended precision
    EXPECT_EQ(roundToInt64(-9223372036854775808.0L), INT64_MIN);
    EXPECT_EQ(roundToInt64(9223372036854775808.0L), std::nullopt);
    EXPECT_EQ(roundToInt64(-9223372036854775809.0L), std::nullopt);
    EXPECT_EQ(roundToInt64(std::numeric_limits<long double>::infinity()), std::nullopt);
    EXPECT_EQ(roundToInt64(std::numeric_limits<long double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(roundToInt32(2147483647.4L), INT32_MAX);
    // 2147483647.5 ties to the even 2147483648, one past INT32_MAX, so it fails even though the
    // input is below INT32_MAX + 1.
    EXPECT_EQ(roundToInt32(2147483647.5L), std::nullopt);
    EXPECT_EQ(roundToInt32(-2147483648.5L), INT32_MIN);  // ties to even: -2147483648
    // -2147483649.5 ties to -2147483650, which is outside the int32 range.
    EXPECT_EQ(roundToInt32(-2147483649.5L), std::nullopt);
    EXPECT_EQ(roundToInt32(-1e300L), std::nullopt);
    // truncToInt64 drops the fraction toward zero. It fails above INT64_MAX (1e19) and on infinity
    // or NaN.
    EXPECT_EQ(truncToInt64(-2.9L), -2);
    EXPECT_EQ(truncToInt64(2.9L), 2);
    EXPECT_EQ(truncToInt64(9223372036854775807.0L), INT64_MAX);
    EXPECT_EQ(truncToInt64(4611686018427387903.5L), 4611686018427387903LL);  // 2^62 - 0.5 is exact
    EXPECT_EQ(truncToInt64(1e19L), std::nullopt);
    EXPECT_EQ(truncToInt64(-std::numeric_limits<long double>::infinity()), std::nullopt);
    EXPECT_EQ(truncToInt64(std::numeric_limits<long double>::quiet_NaN()), std::nullopt);
}

TEST(CommaText, SplitsAtCommasWithQuotes) {
    using V = std::vector<std::string>;
    // splitCommaText splits only at commas and keeps blanks. Empty text gives no items, yet a
    // trailing comma adds an empty one. Quotes group text that holds commas, a doubled quote
    // inside them stands for one quote, and an unclosed quote runs to the end.
    EXPECT_EQ(splitCommaText(""), V{});
    EXPECT_EQ(splitCommaText("a"), V{"a"});
    EXPECT_EQ(splitCommaText("a,b,c"), (V{"a", "b", "c"}));
    EXPECT_EQ(splitCommaText(" a , b"), (V{" a ", " b"}));
    EXPECT_EQ(splitCommaText("a,,b,"), (V{"a", "", "b", ""}));
    EXPECT_EQ(splitCommaText("\"x,y\",z"), (V{"x,y", "z"}));
    EXPECT_EQ(splitCommaText("\"say \"\"hi\"\"\",2"), (V{"say \"hi\"", "2"}));
    EXPECT_EQ(splitCommaText("\"open,end"), (V{"open,end"}));
    EXPECT_EQ(splitCommaText("Alpha Beta,1"), (V{"Alpha Beta", "1"}));
}

TEST(CommaText, SplitsAtCommasOrBlanks) {
    using V = std::vector<std::string>;
    // Blanks separate here too. A run of blanks, or a comma with blanks around it, counts as one
    // separator. Blank-only text gives nothing, but adjacent or trailing commas still give empty
    // items.
    EXPECT_EQ(splitCommaOrBlankText(""), V{});
    EXPECT_EQ(splitCommaOrBlankText("   "), V{});
    EXPECT_EQ(splitCommaOrBlankText("0.03,0.07"), (V{"0.03", "0.07"}));
    EXPECT_EQ(splitCommaOrBlankText("0.03 0.07"), (V{"0.03", "0.07"}));
    EXPECT_EQ(splitCommaOrBlankText(" 0.03 ,  0.07  1 "), (V{"0.03", "0.07", "1"}));
    EXPECT_EQ(splitCommaOrBlankText("a,,b"), (V{"a", "", "b"}));
    EXPECT_EQ(splitCommaOrBlankText("a,"), (V{"a", ""}));
    EXPECT_EQ(splitCommaOrBlankText("\"a b,c\" d"), (V{"a b,c", "d"}));
    EXPECT_EQ(splitCommaOrBlankText("0.03,x,0.07"), (V{"0.03", "x", "0.07"}));
}

TEST(AsciiText, CaseAndTrim) {
    // Only ASCII letters change case; the UTF-8 bytes of Ä and ä pass through unchanged.
    EXPECT_EQ(asciiLower("AbC-Ä"), "abc-Ä");
    EXPECT_EQ(asciiUpper("aBc-ä"), "ABC-ä");
    EXPECT_TRUE(sameTextAscii("General", "GENERAL"));
    EXPECT_TRUE(sameTextAscii("", ""));
    EXPECT_FALSE(sameTextAscii("General", "Genera"));
    EXPECT_FALSE(sameTextAscii("a[", "A{"));  // '[' and '{' are not a case pair
    // trim strips blanks, tabs, CR and LF at both ends, keeps inner blanks, and leaves non-ASCII
    // bytes such as those of é.
    EXPECT_EQ(trim("  \t x y \r\n"), "x y");
    EXPECT_EQ(trim(""), "");
    EXPECT_EQ(trimView("   "), "");
    EXPECT_EQ(trim("é "), "é");
}

TEST(Utf, RoundTripAndInvalidBytes) {
    const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // "Aé€😀"
    const std::u16string expected = {u'A', 0x00E9, 0x20AC, 0xD83D, 0xDE00};
    EXPECT_EQ(utf8ToUtf16(text), expected);
    EXPECT_EQ(utf16ToUtf8(expected), text);
    // Each invalid byte becomes one U+FFFD. The overlong pair gives two, the encoded surrogate
    // three, and the cut-short sequence two.
    EXPECT_EQ(utf8ToUtf16("a\xFF" "b"), (std::u16string{u'a', 0xFFFD, u'b'}));
    EXPECT_EQ(utf8ToUtf16("\xC0\x80"), (std::u16string{0xFFFD, 0xFFFD}));        // overlong
    EXPECT_EQ(utf8ToUtf16("\xED\xA0\x80"), (std::u16string{0xFFFD, 0xFFFD, 0xFFFD}));  // surrogate
    EXPECT_EQ(utf8ToUtf16("\xE2\x82"), (std::u16string{0xFFFD, 0xFFFD}));        // cut short
    // A lone high surrogate is written as the UTF-8 form of U+FFFD, followed by the x.
    EXPECT_EQ(utf16ToUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx");
}
