/*
 * Number and text helpers: exact decimal formatting of long doubles, strict parsing of integers
 * and floats, round-half-even conversions, comma-list splitting, ASCII case and trimming,
 * UTF-8/UTF-16 conversion and line splitting. formatGeneral takes its 15 significant digits from
 * decimalDigits15, which computes the scaled value exactly with BigUint and rounds on that exact
 * value. The parsers trim, check the grammar by hand and leave the conversion itself to
 * std::from_chars.
 */
#include "platform/numtext.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace quor {

// One NumberFormat per process, built on first call; every caller gets the same object.
NumberFormat& processNumberFormat() {
    static NumberFormat format;
    return format;
}

namespace {

// A fixed-capacity unsigned big integer, just enough to turn any finite long
// double into its exact decimal digits. The largest intermediate is below
// 2^16445 * 10^4966 * 2 < 2^33000, which fits 1100 limbs of 32 bits.
class BigUint {
public:
    // Zero has size_ 0, and size_ never counts a zero top limb; shiftRight relies on that when it
    // reports lost bits.
    explicit BigUint(uint64_t v) {
        limb_[0] = static_cast<uint32_t>(v);
        limb_[1] = static_cast<uint32_t>(v >> 32);
        size_ = limb_[1] ? 2 : (limb_[0] ? 1 : 0);
    }

    // Each product plus carry stays below 2^64; a final carry becomes a new top limb.
    void mulSmall(uint32_t f) {
        uint64_t carry = 0;
        for (size_t i = 0; i < size_; ++i) {
            uint64_t p = static_cast<uint64_t>(limb_[i]) * f + carry;
            limb_[i] = static_cast<uint32_t>(p);
            carry = p >> 32;
        }
        if (carry) limb_[size_++] = static_cast<uint32_t>(carry);
    }

    void mulPow10(int n) {
        // 10^9 is the largest power of ten below 2^32: n = 20 becomes two steps of 10^9 and one of
        // 100.
        while (n >= 9) { mulSmall(1000000000u); n -= 9; }
        static constexpr uint32_t p10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        if (n > 0) mulSmall(p10[n]);
    }

    // Shifts bits within the limbs first, then moves whole limbs up starting at the top, so no
    // limb is overwritten before it is copied.
    void shiftLeft(int bits) {
        if (size_ == 0 || bits <= 0) return;
        size_t words = static_cast<size_t>(bits) / 32;
        int rest = bits % 32;
        // rest is 1..31 here, so 32 - rest never makes a shift by 32.
        if (rest) {
            uint32_t carry = 0;
            for (size_t i = 0; i < size_; ++i) {
                uint32_t v = limb_[i];
                limb_[i] = (v << rest) | carry;
                carry = v >> (32 - rest);
            }
            if (carry) limb_[size_++] = carry;
        }
        if (words) {
            for (size_t i = size_; i-- > 0;) limb_[i + words] = limb_[i];
            for (size_t i = 0; i < words; ++i) limb_[i] = 0;
            size_ += words;
        }
    }

    // Returns true when a non-zero bit was shifted out.
    bool shiftRight(int bits) {
        if (bits <= 0 || size_ == 0) return false;
        bool lost = false;
        size_t words = static_cast<size_t>(bits) / 32;
        int rest = bits % 32;
        // Every limb is shifted out; since size_ was non-zero, so was the value, and bits were
        // lost.
        if (words >= size_) {
            size_ = 0;
            return true;  // the value was non-zero
        }
        for (size_t i = 0; i < words; ++i) lost |= limb_[i] != 0;
        for (size_t i = words; i < size_; ++i) limb_[i - words] = limb_[i];
        size_ -= words;
        if (rest) {
            // The low rest bits of the new bottom limb are the last ones dropped.
            lost |= (limb_[0] & ((1u << rest) - 1)) != 0;
            for (size_t i = 0; i + 1 < size_; ++i) limb_[i] = (limb_[i] >> rest) | (limb_[i + 1] << (32 - rest));
            limb_[size_ - 1] >>= rest;
        }
        trim();
        return lost;
    }

    // Divides in place; returns true when the remainder is not zero.
    bool divSmall(uint32_t d) {
        uint64_t rem = 0;
        for (size_t i = size_; i-- > 0;) {
            // rem is below d, so rem shifted by 32 plus one limb fits 64 bits.
            uint64_t cur = (rem << 32) | limb_[i];
            limb_[i] = static_cast<uint32_t>(cur / d);
            rem = cur % d;
        }
        trim();
        return rem != 0;
    }

    // Same chunking as mulPow10; lost collects a remainder from any step.
    bool divPow10(int n) {
        bool lost = false;
        while (n >= 9) { lost |= divSmall(1000000000u); n -= 9; }
        static constexpr uint32_t p10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        if (n > 0) lost |= divSmall(p10[n]);
        return lost;
    }

    // Only valid when the value fits 64 bits.
    uint64_t low64() const {
        uint64_t v = size_ > 0 ? limb_[0] : 0;
        if (size_ > 1) v |= static_cast<uint64_t>(limb_[1]) << 32;
        return v;
    }
    bool fits64() const { return size_ <= 2; }

private:
    void trim() {
        while (size_ > 0 && limb_[size_ - 1] == 0) --size_;
    }
    std::array<uint32_t, 1100> limb_;
    size_t size_ = 0;
};

constexpr uint64_t kPow14 = 100000000000000ull;
constexpr uint64_t kPow15 = 1000000000000000ull;

// floor(2 * m * 2^k / 10^s) and whether that division left a remainder.
struct Scaled {
    // Bit 0 is the half bit just below the last kept digit.
    uint64_t twice;
    // True when something was dropped below the half bit.
    bool sticky;
};

// Every multiplication comes before any division, so the value is exact until the end; the
// truncations by 2^-k and 10^s compose into one floor, and sticky notes whether either dropped
// anything.
Scaled scaleDown(uint64_t m, int k, int s) {
    BigUint n(m);
    n.shiftLeft(1);
    if (k > 0) n.shiftLeft(k);
    if (s < 0) n.mulPow10(-s);
    bool sticky = false;
    if (k < 0) sticky |= n.shiftRight(-k);
    if (s > 0) sticky |= n.divPow10(s);
    // Callers keep the quotient near 10^15; anything else means a bad estimate.
    return {n.fits64() ? n.low64() : std::numeric_limits<uint64_t>::max(), sticky};
}

// Digits d1..d15 (as an integer in [10^14, 10^15)) and the exponent E with
// |x| = d1.d2...d15 * 10^E, rounded half to even on the exact value.
void decimalDigits15(long double x, uint64_t& digits, int& exp10) {
    int bexp = 0;
    long double fr = std::frexp(x, &bexp);  // x = fr * 2^bexp, fr in [0.5, 1)
    auto m = static_cast<uint64_t>(std::ldexp(fr, 64));  // exact: 64-bit significand
    int k = bexp - 64;
    // First guess at the decimal exponent; near powers of ten log10 can be off by one, which the
    // loop corrects.
    int e = static_cast<int>(std::floor(std::log10(x)));
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Scaling by 10^(e-14) leaves 15 digits before the point: for 1234.5, e is 3 and q is
        // 123450000000000.
        Scaled sc = scaleDown(m, k, e - 14);
        uint64_t q = sc.twice >> 1;
        if (q >= kPow15) { ++e; continue; }
        if (q < kPow14) { --e; continue; }
        bool half = (sc.twice & 1) != 0;
        // Half to even: up when above half, and at exactly half only when q is odd, so an even q
        // with the half bit and no sticky bit stays.
        if (half && (sc.sticky || (q & 1))) ++q;
        // 999999999999999.5 rounds up to 10^15, which becomes 10^14 with e one higher.
        if (q == kPow15) {  // rounding carried into a new digit
            q = kPow14;
            ++e;
        }
        digits = q;
        exp10 = e;
        return;
    }
    // Unreachable for finite non-zero input; keep a defined result regardless.
    digits = kPow14;
    exp10 = e;
}

// Blanks in the sense of trimming: spaces and control characters.
bool isBlank(char c) { return c >= 0 && c <= ' '; }

}  // namespace

std::string formatGeneral(long double value, char decimalSeparator) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    // Negative zero passes this test too and prints as "0"; NaN prints without a sign.
    if (value == 0) return "0";
    std::string out;
    if (value < 0) {
        out.push_back('-');
        value = -value;
    }
    uint64_t q = 0;
    int e = 0;
    decimalDigits15(value, q, e);
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, q);
    std::string digits(buf, res.ptr);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int n = static_cast<int>(digits.size());
    const int point = e + 1;  // value = 0.d1d2... * 10^point
    // Fixed notation for point -3..15: 0.00012345 (e -4, point -3) prints "0.00012345", 1E14
    // prints a 1 and 14 zeros, while 1E-5 and 1E15 go scientific.
    if (point >= -3 && point <= 15) {
        if (point <= 0) {
            out += '0';
            out += decimalSeparator;
            out.append(static_cast<size_t>(-point), '0');
            out += digits;
        } else if (point >= n) {
            out += digits;
            out.append(static_cast<size_t>(point - n), '0');
        } else {
            out.append(digits, 0, static_cast<size_t>(point));
            out += decimalSeparator;
            out.append(digits, static_cast<size_t>(point), std::string::npos);
        }
    } else {
        out += digits[0];
        if (n > 1) {
            out += decimalSeparator;
            out.append(digits, 1, std::string::npos);
        }
        // The exponent is e itself, with no '+' or leading zeros: "1.5E-7", "2E20".
        out += 'E';
        if (e < 0) out += '-';
        res = std::to_chars(buf, buf + sizeof buf, e < 0 ? -e : e);
        out.append(buf, res.ptr);
    }
    return out;
}

namespace {

// Parses an unsigned hex digit string as a bit pattern of `bits` width.
std::optional<uint64_t> parseHexPattern(std::string_view digits, int bits) {
    if (digits.empty()) return std::nullopt;
    size_t i = 0;
    while (i + 1 < digits.size() && digits[i] == '0') ++i;  // leading zeros are not significant
    digits.remove_prefix(i);
    // At most bits/4 digits, 16 for int64_t and 8 for int32_t, which also keeps from_chars within
    // uint64_t.
    if (digits.size() > static_cast<size_t>(bits / 4)) return std::nullopt;
    uint64_t v = 0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return std::nullopt;
    return v;
}

template <typename Int>
std::optional<Int> parseIntegerText(std::string_view text) {
    // Blanks around the text are allowed, and a '+' or '-' may precede decimal or hex digits.
    text = trimView(text);
    if (text.empty()) return std::nullopt;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Full width including the sign bit: 64 for int64_t, 32 for int32_t.
    constexpr int bits = std::numeric_limits<Int>::digits + 1;
    using UInt = std::make_unsigned_t<Int>;
    bool hex = false;
    if (text[0] == '$') {
        hex = true;
        text.remove_prefix(1);
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        hex = true;
        text.remove_prefix(2);
    }
    if (hex) {
        for (char c : text)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return std::nullopt;
        auto pattern = parseHexPattern(text, bits);
        if (!pattern) return std::nullopt;
        // A hex literal is the two's-complement pattern of the target width.
        auto u = static_cast<UInt>(*pattern);
        // A '-' negates the pattern modulo 2^bits: for int32_t, "0xFFFFFFFF" and "-0x1" are both
        // -1, and "-$80000000" is the minimum.
        if (negative) u = static_cast<UInt>(UInt(0) - u);
        return static_cast<Int>(u);
    }
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    // Parse the magnitude unsigned so that the most negative value fits.
    UInt mag = 0;
    // A magnitude beyond the unsigned type makes from_chars fail.
    auto r = std::from_chars(text.data(), text.data() + text.size(), mag, 10);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    constexpr UInt maxPos = static_cast<UInt>(std::numeric_limits<Int>::max());
    if (negative) {
        // The magnitude may exceed max by one: "-2147483648" parses for int32_t, "2147483648" does
        // not.
        if (mag > maxPos + 1) return std::nullopt;
        return static_cast<Int>(UInt(0) - mag);
    }
    if (mag > maxPos) return std::nullopt;
    return static_cast<Int>(mag);
}

// Checks the float grammar and rewrites the text with "." so that
// std::from_chars (which never looks at the locale) can take it.
template <typename Float>
std::optional<Float> parseFloatText(std::string_view text, char sep) {
    text = trimView(text);
    if (text.empty()) return std::nullopt;
    std::string norm;
    norm.reserve(text.size());
    size_t i = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        ++i;
    }
    std::string_view rest = text.substr(i);
    // INF and NAN in any ASCII case and with nothing after them; NaN ignores a '-'.
    if (sameTextAscii(rest, "INF")) return negative ? -std::numeric_limits<Float>::infinity()
                                                   : std::numeric_limits<Float>::infinity();
    if (sameTextAscii(rest, "NAN")) return std::numeric_limits<Float>::quiet_NaN();
    if (negative) norm.push_back('-');
    size_t mantDigits = 0;
    bool seenSep = false;
    // Digits and at most one separator, rewritten with '.'; with ',' as sep, a '.' ends the
    // mantissa and the text then fails.
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            norm.push_back(c);
            ++mantDigits;
        } else if (c == sep && !seenSep) {
            seenSep = true;
            norm.push_back('.');
        } else {
            break;
        }
    }
    // At least one mantissa digit: "." and "E5" fail.
    if (mantDigits == 0) return std::nullopt;
    bool negExponent = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        norm.push_back('e');
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negExponent = text[i] == '-';
            norm.push_back(text[i]);
            ++i;
        }
        size_t expDigits = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++expDigits) norm.push_back(text[i]);
        // An 'E' needs digits after it: "1E" and "1E+" fail.
        if (expDigits == 0) return std::nullopt;
    }
    // Anything left over, such as a second separator or trailing letters, fails.
    if (i != text.size()) return std::nullopt;
    Float v{};
    auto r = std::from_chars(norm.data(), norm.data() + norm.size(), v, std::chars_format::general);
    if (r.ptr != norm.data() + norm.size()) return std::nullopt;
    // Out of range with a '-' exponent counts as underflow and gives a zero with the text's sign,
    // so "-1E-5000" gives -0; any other out-of-range result fails.
    if (r.ec == std::errc::result_out_of_range) {
        // Too small for the type: the nearest value is a zero. Too large fails.
        bool tiny = negExponent;
        if (!tiny) return std::nullopt;
        return negative ? -Float(0) : Float(0);
    }
    if (r.ec != std::errc()) return std::nullopt;
    return v;
}

}  // namespace

std::optional<int64_t> parseInt64(std::string_view text) { return parseIntegerText<int64_t>(text); }
std::optional<int32_t> parseInt32(std::string_view text) { return parseIntegerText<int32_t>(text); }

std::optional<double> parseDouble(std::string_view text, char decimalSeparator) {
    return parseFloatText<double>(text, decimalSeparator);
}
std::optional<long double> parseLongDouble(std::string_view text, char decimalSeparator) {
    return parseFloatText<long double>(text, decimalSeparator);
}

long double roundHalfEven(long double v) {
    if (!std::isfinite(v)) return v;
    // From 2^63 on every long double is a whole number.
    if (std::fabs(v) >= 9223372036854775808.0L) return v;
    long double f = std::floor(v);
    long double diff = v - f;  // exact below 2^63
    if (diff > 0.5L) return f + 1;
    if (diff < 0.5L) return f;
    // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 (floor -3, odd) gives -2.
    return std::fmod(f, 2.0L) == 0 ? f : f + 1;
}

namespace {
constexpr long double kTwo63 = 9223372036854775808.0L;

std::optional<int64_t> checkedInt64(long double r) {
    // Accepts [-2^63, 2^63): -2^63 fits, 2^63 does not, and infinities fail the comparisons.
    if (std::isnan(r) || r < -kTwo63 || r >= kTwo63) return std::nullopt;
    return static_cast<int64_t>(r);
}
}  // namespace

std::optional<int64_t> roundToInt64(long double v) { return checkedInt64(roundHalfEven(v)); }

std::optional<int32_t> roundToInt32(long double v) {
    long double r = roundHalfEven(v);
    // Inclusive int32 bounds checked after rounding: 2147483647.4 passes, 2147483647.5 rounds to
    // 2147483648 and fails.
    if (std::isnan(r) || r < -2147483648.0L || r > 2147483647.0L) return std::nullopt;
    return static_cast<int32_t>(r);
}

std::optional<int64_t> truncToInt64(long double v) {
    if (std::isnan(v)) return std::nullopt;
    // Truncates toward zero, so -2.7 gives -2.
    return checkedInt64(std::trunc(v));
}

// Empty text gives no fields; otherwise each comma outside quotes adds one field, and blanks stay
// part of the fields.
std::vector<std::string> splitCommaText(std::string_view text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    size_t i = 0;
    while (true) {
        std::string field;
        // A field opening with '"' runs to the closing quote, with "" standing for one quote; an
        // unclosed quote runs to the end. Example: a,"b,""c""", gives a, b,"c" and an empty field.
        if (i < text.size() && text[i] == '"') {
            ++i;
            while (i < text.size()) {
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field.push_back(text[i++]);
            }
        }
        // Unquoted text, or whatever follows a closing quote, up to the comma.
        while (i < text.size() && text[i] != ',') field.push_back(text[i++]);
        out.push_back(std::move(field));
        if (i >= text.size()) break;
        ++i;  // the comma; a final comma yields a last empty field
    }
    return out;
}

std::vector<std::string> splitCommaOrBlankText(std::string_view text) {
    std::vector<std::string> out;
    // Unlike isBlank, NUL is no blank here.
    auto isSpace = [](char c) { return c > 0 && c <= ' '; };
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    // Blank-only text gives no items.
    if (i >= text.size()) return out;
    while (true) {
        std::string item;
        if (i < text.size() && text[i] == '"') {
            ++i;
            while (i < text.size()) {
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        item.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item.push_back(text[i++]);
            }
        } else {
            while (i < text.size() && text[i] != ',' && !isSpace(text[i])) item.push_back(text[i++]);
        }
        out.push_back(std::move(item));
        while (i < text.size() && isSpace(text[i])) ++i;
        if (i >= text.size()) break;
        // Blanks alone separate, and so does one comma with blanks around it; two commas in a row
        // give an empty item between them: "a b, c,,d" gives a, b, c, an empty item and d.
        if (text[i] == ',') {
            ++i;
            while (i < text.size() && isSpace(text[i])) ++i;
            if (i >= text.size()) {  // a final comma leaves one empty item
                out.emplace_back();
                break;
            }
        }
    }
    return out;
}

std::string asciiLower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

std::string asciiUpper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

// Only A-Z and a-z are folded; every other byte, UTF-8 included, must match exactly.
bool sameTextAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Bytes above 0x7F are never blank, so trimming cannot cut into a UTF-8 sequence.
std::string_view trimView(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::string trim(std::string_view s) { return std::string(trimView(s)); }

std::u16string utf8ToUtf16(std::string_view s) {
    std::u16string out;
    // Each UTF-16 unit comes from at least one byte, so the reserve is enough.
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        int len = 0;
        uint32_t cp = 0, min = 0;
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; min = 0x80; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; min = 0x800; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; min = 0x10000; }
        bool ok = len > 0 && i + static_cast<size_t>(len) <= n;
        for (int k = 1; ok && k < len; ++k) {
            unsigned char cc = p[i + static_cast<size_t>(k)];
            if ((cc & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (cc & 0x3F);
        }
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        // The lead byte of a malformed, overlong or out-of-range sequence becomes one U+FFFD, and
        // decoding resumes at the next byte.
        if (!ok) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        i += static_cast<size_t>(len);
        // Above FFFF a surrogate pair: U+1F600 becomes D83D DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

namespace {
// Its only caller passes code points up to 10FFFF, so four bytes always suffice.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}
}  // namespace

std::string utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        // A high surrogate joins the low one right after it; either surrogate alone becomes
        // U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // unpaired surrogate
        }
        appendUtf8(out, c);
    }
    return out;
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // CR, LF and CR LF each end one line: "a\r\n\nb" gives a, an empty line and b.
        if (c == '\r' || c == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    // A last line without a line end is kept; a trailing line break adds no empty line, and empty
    // text gives none.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

}  // namespace quor
