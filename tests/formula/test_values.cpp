/*
 * Tests the formula value record: its byte layout, how text becomes the smallest fitting value and
 * back, the conversion table between value types, the result types and results of arithmetic,
 * negation and absolute value, the type-order queries, and live bindings to caller memory. Most
 * tests are tables fed to one library routine and compared through show(), which renders a record
 * as its type ordinal and payload so one string comparison checks both. The two tests that change
 * process-wide state, the decimal separator and the floating-point rounding mode, put it back
 * before they end.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "formula/parser_errors.h"
#include "formula/values.h"
#include "platform/numtext.h"

using namespace quor;

namespace {

// The value as exact text "type:payload" so one comparison checks both.
std::string show(const TValue& v) {
    // The type's ordinal comes first, so "10:100" (an extended) and "1:100" (a byte) differ even
    // though the payloads match.
    std::string t = std::to_string(static_cast<int>(v.ValueType)) + ":";
    switch (v.ValueType) {
        // An unknown value has no payload and shows as the bare ordinal and colon; the text table
        // writes this form as an empty expected string.
        case vtUnknown: return t;
        case vtSingle:
        case vtDouble:
        case vtExtended: {
            // All three float widths are read as extended, so one formatter covers them.
            long double x = ValueAsExtended(v);
            // NaN and the infinities get fixed words before formatGeneral sees them, so the
            // expected strings do not depend on how that formatter spells them.
            if (std::isnan(x)) return t + "nan";
            if (std::isinf(x)) return t + (x < 0 ? "-inf" : "inf");
            return t + formatGeneral(x);
        }
        // The integer widths are read through a 64-bit pattern, so signed types must come out
        // sign-extended and unsigned ones zero-extended for expectations such as "2:-1" and
        // "5:4294967295" to hold.
        default: return t + std::to_string(ValueAsInt64Bits(v));
    }
}

// The int64 extremes serve as boundary cases in several tables below.
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();

// Captures the process decimal separator on construction and writes it back on destruction, so a
// test that changes it cannot leave it changed for later tests, even when a fatal assertion ends
// the test early.
struct DecimalSeparatorGuard {
    char saved = processNumberFormat().decimalSeparator;
    ~DecimalSeparatorGuard() { processNumberFormat().decimalSeparator = saved; }
};

}  // namespace

TEST(Values, LayoutIsTheScriptLayout) {
    static_assert(sizeof(TValue) == 24);
    // The type tag sits in byte 0 and the payload starts at byte 8, little-endian: -2 as a 16-bit
    // value is the bytes FE FF.
    TValue v = MakeValue(static_cast<int16_t>(-2));
    auto* bytes = reinterpret_cast<const uint8_t*>(&v);
    EXPECT_EQ(bytes[0], vtSmallint);
    EXPECT_EQ(bytes[8], 0xFE);
    EXPECT_EQ(bytes[9], 0xFF);
    // Setting a member leaves the other payload bytes as they were.
    TValue w = MakeValue(static_cast<int64_t>(-1));
    // w starts as int64 -1, so every payload byte is 0xFF; after the byte is set only the tag and
    // byte 0 change, and ByteArray[1] still reading 0xFF shows the rest was left alone.
    SetValue(w, static_cast<uint8_t>(7));
    EXPECT_EQ(w.ValueType, vtByte);
    EXPECT_EQ(w.ByteArray[0], 7);
    EXPECT_EQ(w.ByteArray[1], 0xFF);
    // EmptyValue is a byte holding zero.
    EXPECT_EQ(EmptyValue.ValueType, vtByte);
    EXPECT_EQ(EmptyValue.Unsigned8(), 0);
    TValue x = MakeValue(1.5L);
    EXPECT_EQ(x.Float80(), 1.5L);
    EXPECT_EQ(x.Int64Rec().Hi, 0xC0000000u);  // 1.5: integer bit and first fraction bit
}

// Each row sits just on one side of a range edge, so an off-by-one in any comparison flips exactly
// one case. Positive values prefer the unsigned type (255 is a byte, 256 a word), while zero and
// negatives take the signed one (0 is a shortint, -129 a smallint).
TEST(Values, SmallestIntegerTypeAtEveryBoundary) {
    struct Case {
        int64_t x;
        TValueType t;
    } cases[] = {
        {kMax64, vtInt64},           {4294967296LL, vtInt64},    {4294967295LL, vtLongword}, {65536, vtLongword},
        {65535, vtWord},             {256, vtWord},              {255, vtByte},              {1, vtByte},
        {0, vtShortint},             {-128, vtShortint},         {-129, vtSmallint},         {-32768, vtSmallint},
        {-32769, vtInteger},         {-2147483648LL, vtInteger}, {-2147483649LL, vtInt64},   {kMin64, vtInt64},
    };
    for (auto& c : cases) EXPECT_EQ(SmallestIntegerType(c.x), c.t) << c.x;
}

// Text passes through three steps: a decimal integer of the smallest fitting type, hex with a $,
// 0x or x prefix read as a 64-bit pattern, and last a float step giving an extended. Text that
// none of them accepts becomes unknown, so a value too large for int64 ("9223372036854775808") or
// with trailing blanks falls through to the float step.
TEST(Values, TextToValue) {
    struct Case {
        const char* text;
        const char* expected;  // show() form
    } cases[] = {
        {"255", "1:255"},
        {"256", "3:256"},
        {"65535", "3:65535"},
        {"65536", "5:65536"},
        {"4294967295", "5:4294967295"},
        {"4294967296", "7:4294967296"},
        {"0", "2:0"},
        {"-1", "2:-1"},
        {"-128", "2:-128"},
        {"-129", "4:-129"},
        {"-32768", "4:-32768"},
        {"-32769", "6:-32769"},
        {"-2147483648", "6:-2147483648"},
        {"-2147483649", "7:-2147483649"},
        {"9223372036854775807", "7:9223372036854775807"},
        {"-9223372036854775808", "7:-9223372036854775808"},
        {"9223372036854775808", "10:9.22337203685478E18"},  // no 64-bit integer: a float
        {"$10", "1:16"},
        {"0x10", "1:16"},
        {"0X1f", "1:31"},
        {"x10", "1:16"},
        {"X10", "1:16"},
        {"-$10", "2:-16"},
        {"$FF", "1:255"},
        {"$100", "3:256"},
        {"$FFFFFFFFFFFFFFFF", "2:-1"},  // 16 digits: the two's-complement pattern
        {"$8000000000000000", "7:-9223372036854775808"},
        {"$00000000000000000010", "1:16"},  // leading zeros are not significant
        {"$1FFFFFFFFFFFFFFFF", ""},          // 17 significant digits: no number
        {" 42", "1:42"},
        {"42 ", "10:42"},  // trailing blanks: only the float step accepts them
        {"+7", "1:7"},
        {"100.0", "10:100"},
        {"1e2", "10:100"},
        {"1.5", "10:1.5"},
        {".5", "10:0.5"},
        {"2.", "10:2"},
        {"-2.5E-3", "10:-0.0025"},
        {"1e5000", ""},  // beyond the extended range
        {"1e-5000", "10:0"},
        {"1e-4940", "10:9.99999999996053E-4941"},  // the nearest subnormal (python Fraction)
        {"", ""},
        {"abc", ""},
        {"$", ""},
        {"1e", ""},
        {"1.2.3", ""},
        {"- 1", ""},
        {"\t1", ""},
    };
    for (auto& c : cases) {
        TValue v;
        // StrToValue writes the record even when the text is no number, leaving it unknown.
        StrToValue(c.text, v);
        // An empty expected string stands for the unknown form "0:".
        std::string expected = c.expected[0] ? c.expected : "0:";
        EXPECT_EQ(show(v), expected) << "'" << c.text << "'";
    }
    // TryStrToValue leaves the record alone when the text is no number.
    TValue keep = MakeValue(static_cast<int32_t>(12));
    // Unlike StrToValue, the Try form returns false and must not write the record, so the int32 12
    // stored before still shows as "6:12".
    EXPECT_FALSE(TryStrToValue("x", keep));
    EXPECT_EQ(show(keep), "6:12");
}

TEST(Values, TextToValueFollowsTheProcessSeparator) {
    // Declared before the change so the old separator is captured before it is overwritten.
    DecimalSeparatorGuard guard;
    processNumberFormat().decimalSeparator = ',';
    TValue v;
    StrToValue("1.5", v);
    // With a comma separator, "1.5" fails outright rather than reading as 1 or as 15, while "1,5"
    // reads as 1.5 and ValueToStr writes it back with the comma.
    EXPECT_EQ(v.ValueType, vtUnknown);
    StrToValue("1,5", v);
    EXPECT_EQ(v.ValueType, vtExtended);
    EXPECT_EQ(v.Float80(), 1.5L);
    EXPECT_EQ(ValueToStr(v), "1,5");
}

// Floats print as 15 significant digits in a general form: plain notation from 0.0001 up to
// 999999999999999, and outside that range exponent notation with no plus sign and no leading zeros
// (1E-5, 1E15). Integers print in full, and an unknown value prints as empty text.
TEST(Values, ValueToText) {
    struct Case {
        TValue v;
        const char* text;
    } cases[] = {
        {MakeValue(0.1), "0.1"},
        {MakeValue(0.0001), "0.0001"},
        {MakeValue(0.00001), "1E-5"},
        {MakeValue(1E15), "1E15"},
        {MakeValue(999999999999999.0), "999999999999999"},
        {MakeValue(1E20), "1E20"},
        {MakeValue(1.5E17), "1.5E17"},
        {MakeValue(2.0L / 3.0L), "0.666666666666667"},
        {MakeValue(0.1f), "0.100000001490116"},  // a single prints its exact widened value
        {MakeValue(std::numeric_limits<double>::infinity()), "INF"},
        {MakeValue(-std::numeric_limits<long double>::infinity()), "-INF"},
        {MakeValue(std::numeric_limits<double>::quiet_NaN()), "NAN"},
        {MakeValue(static_cast<uint32_t>(4294967295u)), "4294967295"},
        {MakeValue(static_cast<int8_t>(-128)), "-128"},
        {MakeValue(kMin64), "-9223372036854775808"},
        {MakeValue(static_cast<uint8_t>(0)), "0"},
        {TValue(), ""},
    };
    for (auto& c : cases) EXPECT_EQ(ValueToStr(c.v), c.text);
}

// Floats convert to integers by rounding half to even (2.5 to 2, 3.5 to 4), then only the target's
// low bits are kept, so 300.0 to byte is 300 - 256 = 44. NaN, infinities and values outside int64
// give the int64 minimum for an int64 target; the two narrower cases here give 0. Between integer
// types the bit pattern is reinterpreted (shortint -1 to word is 65535, byte 200 to shortint is
// 200 - 256 = -56).
TEST(Values, ConversionTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        TValue from;
        TValueType to;
        const char* expected;
    } cases[] = {
        {MakeValue(2.5), vtInt64, "7:2"},
        {MakeValue(3.5), vtInt64, "7:4"},
        {MakeValue(-2.5), vtInt64, "7:-2"},
        {MakeValue(-3.5), vtInteger, "6:-4"},
        {MakeValue(300.0), vtByte, "1:44"},
        {MakeValue(nan), vtInt64, "7:-9223372036854775808"},
        {MakeValue(nan), vtInteger, "6:0"},
        {MakeValue(inf), vtInt64, "7:-9223372036854775808"},
        {MakeValue(-inf), vtLongword, "5:0"},
        {MakeValue(1E19), vtInt64, "7:-9223372036854775808"},
        {MakeValue(9223372036854775807.5L), vtInt64, "7:-9223372036854775808"},  // rounds to 2^63: outside
        {MakeValue(-9223372036854775808.0L), vtInt64, "7:-9223372036854775808"},
        {MakeValue(static_cast<int8_t>(-1)), vtWord, "3:65535"},
        {MakeValue(static_cast<int8_t>(-1)), vtLongword, "5:4294967295"},
        {MakeValue(static_cast<int8_t>(-1)), vtInt64, "7:-1"},
        {MakeValue(static_cast<int32_t>(300)), vtByte, "1:44"},
        {MakeValue(static_cast<uint8_t>(200)), vtShortint, "2:-56"},
        {MakeValue(static_cast<uint32_t>(4294967295u)), vtInt64, "7:4294967295"},
        {MakeValue(static_cast<uint32_t>(4294967295u)), vtDouble, "9:4294967295"},
        {MakeValue(static_cast<int64_t>(9007199254740993LL)), vtDouble, "9:9.00719925474099E15"},
        {MakeValue(static_cast<int64_t>(16777217)), vtSingle, "8:16777216"},  // rounded to the single
        {MakeValue(1E300), vtSingle, "8:inf"},
        {MakeValue(-1E300), vtSingle, "8:-inf"},
        {MakeValue(1E4000L), vtDouble, "9:inf"},
        {MakeValue(0.1), vtExtended, "10:0.1"},
        {TValue(), vtDouble, "9:0"},
        {MakeValue(5.0), vtUnknown, "0:"},
        {MakeValue(static_cast<int16_t>(-7)), vtSmallint, "4:-7"},
    };
    for (auto& c : cases) EXPECT_EQ(show(ConvertValue(c.from, c.to)), c.expected) << show(c.from) << " to " << int(c.to);
    // The converted double carries exactly the double's bits.
    EXPECT_EQ(ConvertValue(MakeValue(0.1L), vtDouble).Float64(), 0.1);
}

// Extended to double rounds to nearest even, as the hardware's own cast does
// under the rounding mode in force; the expected doubles are written out
// from the binary expansions (1 + 2^-53 lies halfway between 1 and 1 + 2^-52).
TEST(Values, ExtendedToDoubleRoundsAsTheCast) {
    const long double u = std::ldexp(1.0L, -53);  // half an ulp of 1 as a double
    // 2^-63 is the last bit of the extended's 64-bit mantissa at 1, so 1 + u ± tiny lies one
    // extended ulp either side of the halfway point, and 2 - tiny is the largest extended below 2.
    const long double tiny = std::ldexp(1.0L, -63);
    struct Case {
        long double x;
        double expected;
    } cases[] = {
        {1.0L, 1.0},
        {1.0L + u, 1.0},                                  // halfway, even below
        {1.0L + 3 * u, 1.0 + std::ldexp(2.0, -52)},       // halfway, even above
        {1.0L + u + tiny, 1.0 + std::ldexp(1.0, -52)},    // just past halfway
        {1.0L + u - tiny, 1.0},                           // just short of it
        {2.0L - tiny, 2.0},                               // the carry reaches the exponent
        {-(2.0L - tiny), -2.0},
        {-1.5L, -1.5},
        {static_cast<long double>(std::numeric_limits<double>::max()), std::numeric_limits<double>::max()},
        {std::ldexp(1.0L, 1024) - std::ldexp(1.0L, 970), std::numeric_limits<double>::infinity()},  // max + half ulp
        {std::ldexp(1.0L, 1024) - std::ldexp(1.0L, 970) - std::ldexp(1.0L, 960), std::numeric_limits<double>::max()},
        {std::ldexp(1.0L, -1022), std::ldexp(1.0, -1022)},    // the smallest normal double
        {std::ldexp(3.0L, -1024), std::ldexp(3.0, -1024)},    // a subnormal double
        {std::ldexp(1.0L, -1080), 0.0},
        {0.0L, 0.0},
        {-0.0L, -0.0},
        {1e4000L, std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        // The bits are compared with memcmp rather than ==, so -0.0 and 0.0 are told apart.
        const double got = ConvertValue(MakeValue(c.x), vtDouble).Float64();
        EXPECT_EQ(std::memcmp(&got, &c.expected, sizeof got), 0) << static_cast<double>(c.x) << " gave " << got;
    }
    // Under another rounding mode the result is the cast's under that mode.
    const int mode = fegetround();
    for (int m : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        fesetround(m);
        for (const long double x : {1.0L / 3, -1.0L / 3, 1.0L + u, 2.0L - tiny}) {
            const double got = ConvertValue(MakeValue(x), vtDouble).Float64();
            // Reading x through a volatile makes the cast happen at run time under the mode just
            // set, instead of being worked out in advance under the default mode.
            const volatile long double vx = x;
            const double cast = static_cast<double>(vx);
            EXPECT_EQ(std::memcmp(&got, &cast, sizeof got), 0) << "mode " << m;
        }
    }
    fesetround(mode);
}

// Integer operands give integer results sized from their widths. When both are at most 16 bits,
// addition and subtraction give a 32-bit integer, while multiplication and mod give int64, except
// that two 8-bit operands give a 32-bit integer. Any 32- or 64-bit operand gives int64, any float
// operand gives extended, and division gives extended in every case.
TEST(Values, ArithmeticResultTypeMatrix) {
    // One operand of each width class; the table of result types per operation.
    const TValue b8 = MakeValue(static_cast<uint8_t>(6));
    const TValue s8 = MakeValue(static_cast<int8_t>(-3));
    const TValue w16 = MakeValue(static_cast<uint16_t>(6));
    const TValue s16 = MakeValue(static_cast<int16_t>(-3));
    const TValue lw = MakeValue(static_cast<uint32_t>(6));
    const TValue i32 = MakeValue(static_cast<int32_t>(-3));
    const TValue i64 = MakeValue(static_cast<int64_t>(6));
    const TValue f32 = MakeValue(6.0f);
    const TValue f64 = MakeValue(-3.0);
    const TValue f80 = MakeValue(6.0L);
    struct Case {
        TValue l, r;
        TValueType add, mul, div;
    } cases[] = {
        {b8, s8, vtInteger, vtInteger, vtExtended},   {s8, b8, vtInteger, vtInteger, vtExtended},
        {b8, w16, vtInteger, vtInt64, vtExtended},    {s16, s8, vtInteger, vtInt64, vtExtended},
        {w16, s16, vtInteger, vtInt64, vtExtended},   {b8, lw, vtInt64, vtInt64, vtExtended},
        {i32, s8, vtInt64, vtInt64, vtExtended},      {w16, i64, vtInt64, vtInt64, vtExtended},
        {lw, i32, vtInt64, vtInt64, vtExtended},      {b8, f32, vtExtended, vtExtended, vtExtended},
        {f64, s16, vtExtended, vtExtended, vtExtended}, {i64, f80, vtExtended, vtExtended, vtExtended},
        {f32, f64, vtExtended, vtExtended, vtExtended},
    };
    for (auto& c : cases) {
        // Operation codes are 0 add, 1 subtract, 2 multiply, 3 mod and 4 divide, as the messages
        // spell out.
        EXPECT_EQ(ValueArithmetic(c.l, c.r, 0).ValueType, c.add) << show(c.l) << " + " << show(c.r);
        EXPECT_EQ(ValueArithmetic(c.l, c.r, 1).ValueType, c.add) << show(c.l) << " - " << show(c.r);
        EXPECT_EQ(ValueArithmetic(c.l, c.r, 2).ValueType, c.mul) << show(c.l) << " * " << show(c.r);
        EXPECT_EQ(ValueArithmetic(c.l, c.r, 3).ValueType, c.mul) << show(c.l) << " mod " << show(c.r);
        EXPECT_EQ(ValueArithmetic(c.l, c.r, 4).ValueType, c.div) << show(c.l) << " / " << show(c.r);
    }
}

// Integer work is done in 64 bits and wraps, so int64 max + 1 gives the minimum and min - 1 gives
// the maximum. Integer mod takes the sign of the left operand (-7 mod 3 is -1, 7 mod -3 is 1).
// Float mod first rounds both operands half to even. Float division by zero gives infinities or
// NaN. An unknown operand, or the unlisted operation 5, gives a byte zero.
TEST(Values, ArithmeticResults) {
    // The lambdas fix the parameter type so MakeValue takes the byte or shortint overload rather
    // than the int one.
    auto u8 = [](uint8_t x) { return MakeValue(x); };
    auto s8 = [](int8_t x) { return MakeValue(x); };
    struct Case {
        TValue l, r;
        uint8_t op;
        const char* expected;
    } cases[] = {
        {u8(200), u8(100), 0, "6:300"},
        {u8(7), u8(2), 4, "10:3.5"},
        {MakeValue(int32_t{2147483647}), u8(1), 0, "7:2147483648"},
        {MakeValue(uint32_t{4294967295u}), u8(1), 0, "7:4294967296"},
        {MakeValue(kMax64), u8(1), 0, "7:-9223372036854775808"},
        {MakeValue(kMin64), u8(1), 1, "7:9223372036854775807"},
        {u8(16), MakeValue(uint16_t{16}), 2, "7:256"},
        {MakeValue(uint16_t{65535}), MakeValue(uint16_t{65535}), 0, "6:131070"},
        {MakeValue(int16_t{-32768}), MakeValue(uint16_t{65535}), 1, "6:-98303"},
        {MakeValue(uint16_t{65535}), MakeValue(uint16_t{65535}), 2, "7:4294836225"},
        {MakeValue(kMax64), MakeValue(int64_t{2}), 2, "7:-2"},  // wraps modulo 2^64
        {MakeValue(1.0), u8(0), 4, "10:inf"},
        {MakeValue(-1.0), u8(0), 4, "10:-inf"},
        {u8(0), u8(0), 4, "10:nan"},
        {MakeValue(std::numeric_limits<double>::infinity()), MakeValue(std::numeric_limits<double>::infinity()), 1,
         "10:nan"},
        {TValue(), MakeValue(5.0), 0, "1:0"},
        {u8(5), u8(5), 5, "1:0"},
        {s8(-7), u8(3), 3, "6:-1"},
        {u8(7), s8(-3), 3, "6:1"},
        {MakeValue(uint32_t{4294967295u}), MakeValue(uint32_t{10}), 3, "7:5"},  // unsigned remainder
        {MakeValue(int32_t{-10}), MakeValue(uint32_t{4294967295u}), 3, "7:-10"},
        {MakeValue(kMin64), MakeValue(int64_t{-1}), 3, "7:0"},
        {MakeValue(7.5L), MakeValue(2.5L), 3, "10:0"},   // operands rounded to 8 and 2
        {MakeValue(-7.5L), MakeValue(2.0), 3, "10:0"},  // -8 mod 2
        {MakeValue(9.5), u8(4), 3, "10:2"},            // 10 mod 4
        {MakeValue(0.1L), MakeValue(0.2L), 0, "10:0.3"},
        {MakeValue(1.0f), MakeValue(3.0), 4, "10:0.333333333333333"},
    };
    for (auto& c : cases)
        EXPECT_EQ(show(ValueArithmetic(c.l, c.r, c.op)), c.expected) << show(c.l) << " op" << int(c.op) << " "
                                                                     << show(c.r);
    // 1/3 carries the full extended precision, not a double's.
    EXPECT_EQ(ValueArithmetic(u8(1), u8(3), 4).Float80(), 1.0L / 3.0L);
}

// For every left type, mod by zero must raise the engine's EParserError with the text "Division by
// zero". This includes a float divisor of 0.4, which rounds to 0 before the remainder is taken.
// Float division by zero returns infinities instead.
TEST(Values, RemainderByZeroRaisesTheEngineError) {
    const TValue zeros[] = {MakeValue(uint8_t{0}), MakeValue(int64_t{0}), MakeValue(0.4)};
    const TValue lefts[] = {MakeValue(uint8_t{5}), MakeValue(int8_t{-5}), MakeValue(uint32_t{5}), MakeValue(2.0)};
    for (auto& l : lefts)
        for (auto& z : zeros) {
            try {
                ValueArithmetic(l, z, 3);
                // ADD_FAILURE records the miss without leaving the loops, so every pair is still
                // tried.
                ADD_FAILURE() << show(l) << " mod " << show(z);
            } catch (const EParserError& e) {
                EXPECT_STREQ(e.what(), "Division by zero");
            }
        }
}

// Negation always moves integers to a wider signed type: byte to smallint, word to integer,
// longword and integer to int64. Int64 has nothing wider and wraps, so negating the minimum gives
// the minimum. Abs keeps the source type unless the value is its type's minimum, where it widens
// like negation (shortint 5 stays a shortint, -128 becomes a smallint). Floats keep their type
// under both.
TEST(Values, NegateAndAbs) {
    struct Case {
        TValue v;
        const char* neg;
        const char* abs;
    } cases[] = {
        {MakeValue(uint8_t{200}), "4:-200", "1:200"},
        {MakeValue(uint16_t{65535}), "6:-65535", "3:65535"},
        {MakeValue(uint32_t{4294967295u}), "7:-4294967295", "5:4294967295"},
        {MakeValue(int8_t{-128}), "4:128", "4:128"},
        {MakeValue(int8_t{5}), "4:-5", "2:5"},
        {MakeValue(int16_t{-32768}), "6:32768", "6:32768"},
        {MakeValue(int32_t{5}), "7:-5", "6:5"},
        {MakeValue(int32_t{-2147483647 - 1}), "7:2147483648", "7:2147483648"},
        {MakeValue(kMin64), "7:-9223372036854775808", "7:-9223372036854775808"},
        {MakeValue(kMax64), "7:-9223372036854775807", "7:9223372036854775807"},
        {MakeValue(-1.5f), "9:1.5", "9:1.5"},
        {MakeValue(2.5), "9:-2.5", "9:2.5"},
        {MakeValue(-0.1L), "10:0.1", "10:0.1"},
    };
    for (auto& c : cases) {
        TValue n, a;
        NegateValue(c.v, n);
        AbsValue(c.v, a);
        EXPECT_EQ(show(n), c.neg) << show(c.v);
        EXPECT_EQ(show(a), c.abs) << show(c.v);
    }
    TValue untouched = MakeValue(int32_t{9});
    // Given a default-constructed source, both routines leave the destination untouched.
    NegateValue(TValue(), untouched);
    AbsValue(TValue(), untouched);
    EXPECT_EQ(show(untouched), "6:9");
}

TEST(Values, TypeQueries) {
    struct Wider {
        TValueType from, to;
    } wider[] = {{vtByte, vtWord},      {vtShortint, vtSmallint}, {vtWord, vtLongword}, {vtSmallint, vtInteger},
                 {vtLongword, vtInt64}, {vtInteger, vtInt64},     {vtSingle, vtDouble}, {vtDouble, vtExtended},
                 {vtUnknown, vtUnknown}, {vtInt64, vtInt64},      {vtExtended, vtExtended}};
    // Each type steps up one width within its family (unsigned, signed or float); int64, extended
    // and unknown map to themselves.
    for (auto& w : wider) EXPECT_EQ(WiderValueType(w.from), w.to);

    struct AtLeast {
        TValueType candidate, minimum;
        bool ok;
    } atLeast[] = {
        {vtByte, vtByte, true},         {vtShortint, vtByte, false},   {vtWord, vtByte, true},
        {vtSmallint, vtByte, true},     {vtSmallint, vtWord, false},   {vtInteger, vtLongword, false},
        {vtInt64, vtLongword, true},    {vtWord, vtShortint, true},    {vtByte, vtShortint, false},
        {vtExtended, vtDouble, true},   {vtSingle, vtDouble, false},   {vtByte, vtUnknown, false},
        {vtUnknown, vtUnknown, false},  {vtLongword, vtLongword, true},
    };
    // Within one family the candidate needs at least the minimum's width. Across signedness it
    // needs a strictly greater width, so word meets shortint but byte does not, and smallint meets
    // byte but not word. Unknown meets nothing, not even itself.
    for (auto& a : atLeast) EXPECT_EQ(IsTypeAtLeast(a.candidate, a.minimum), a.ok) << int(a.candidate) << ">=" << int(a.minimum);

    // An unsigned value is never negative, even with its top bit set; zero is not negative either.
    EXPECT_FALSE(IsNegativeValue(MakeValue(uint8_t{255})));
    EXPECT_TRUE(IsNegativeValue(MakeValue(int8_t{-1})));
    EXPECT_TRUE(IsNegativeValue(MakeValue(-0.5f)));
    EXPECT_FALSE(IsNegativeValue(MakeValue(0.0)));
    EXPECT_TRUE(IsNegativeValue(MakeValue(kMin64)));
}

// A live value is a typed pointer to caller memory. Reads see the variable's current contents.
// Assignment converts to the bound type the way the conversion table does: 2.5 rounds to 2 in a
// byte, and 70000 keeps its low 16 bits, 4464, in a smallint.
TEST(Values, LiveBindingsReadAndWriteCallerMemory) {
    double d = 1.25;
    int16_t s = -5;
    uint8_t b = 0;
    TLiveValue ld = MakeLiveValue(&d), ls = MakeLiveValue(&s), lb = MakeLiveValue(&b);
    EXPECT_EQ(show(ReadLiveValue(ld)), "9:1.25");
    d = 3;
    EXPECT_EQ(show(ReadLiveValue(ld)), "9:3");
    EXPECT_EQ(show(ReadLiveValue(ls)), "4:-5");
    EXPECT_TRUE(AssignLiveValue(lb, MakeValue(2.5)));  // converted: rounds half to even
    EXPECT_EQ(b, 2);
    EXPECT_TRUE(AssignLiveValue(ls, MakeValue(int32_t{70000})));
    EXPECT_EQ(s, static_cast<int16_t>(70000 - 65536));
    long double e = 0;
    // A binding built by hand from the tag and the matching pointer member alone reads and writes
    // like one from MakeLiveValue.
    TLiveValue le;
    le.ValueType = vtExtended;
    le.Float80 = &e;
    EXPECT_TRUE(AssignLiveValue(le, MakeValue(uint8_t{3})));
    EXPECT_EQ(e, 3.0L);
    EXPECT_EQ(show(ReadLiveValue(le)), "10:3");
    TLiveValue none;
    // An unbound record refuses assignment and reads as unknown.
    EXPECT_FALSE(AssignLiveValue(none, MakeValue(1.0)));
    EXPECT_EQ(ReadLiveValue(none).ValueType, vtUnknown);

    TValueArray arr;
    // AppendValue and AppendVariable return the index of the new entry, and a variable keeps the
    // address it was given.
    EXPECT_EQ(AppendValue(arr, MakeValue(1.0)), 0);
    EXPECT_EQ(AppendValue(arr, MakeValue(2.0)), 1);
    TVariableArray vars;
    EXPECT_EQ(AppendVariable(vars, "a", &arr[0]), 0);
    EXPECT_EQ(vars[0].Variable, &arr[0]);
}

TEST(Values, UniqueVariableNames) {
    std::string a, b;
    UniqueVariableName(a);
    UniqueVariableName(b);
    // The name is a $ followed by 32 uppercase hex digits, and two calls must give different
    // names.
    ASSERT_EQ(a.size(), 33u);
    EXPECT_EQ(a[0], '$');
    EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF", 1), std::string::npos);
    EXPECT_NE(a, b);
    TVariableData d = MakeVariableData("x", true, vtInteger);
    EXPECT_EQ(d.Name, "x");
    EXPECT_TRUE(d.Optimizable);
    EXPECT_EQ(d.ReturnType, vtInteger);
}
