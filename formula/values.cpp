/*
 * Handles the engine's tagged numbers: each TValue carries a type tag and a byte payload. The
 * functions here build values, read and write them through typed pointers in TLiveValue, parse and
 * print them, convert between tags and do arithmetic. Integer work passes through
 * ValueAsInt64Bits, which sign- or zero-extends by tag, and storeIntegerBits, which keeps the low
 * bits for the target tag. Float work passes through ValueAsExtended and narrowFloat. Conversion,
 * parsing and arithmetic start their results from EmptyValue, and the validity checks treat
 * vtExtended as the highest valid tag.
 */
#include "formula/values.h"

#include <charconv>
#include <cmath>

#include "formula/parser_errors.h"
#include "formula/text_utils.h"
#include "platform/numtext.h"

namespace quor {

// The shared starting value for results, tagged vtByte so even an untouched result is a valid
// value rather than vtUnknown.
const TValue EmptyValue = [] {
    TValue v;
    v.ValueType = vtByte;
    return v;
}();

// ------------------------------------------------------------ construction

void SetValue(TValue& V, uint8_t X) { V.ValueType = vtByte; V.Write(X); }
void SetValue(TValue& V, int8_t X) { V.ValueType = vtShortint; V.Write(X); }
void SetValue(TValue& V, uint16_t X) { V.ValueType = vtWord; V.Write(X); }
void SetValue(TValue& V, int16_t X) { V.ValueType = vtSmallint; V.Write(X); }
void SetValue(TValue& V, uint32_t X) { V.ValueType = vtLongword; V.Write(X); }
void SetValue(TValue& V, int32_t X) { V.ValueType = vtInteger; V.Write(X); }
void SetValue(TValue& V, int64_t X) { V.ValueType = vtInt64; V.Write(X); }
void SetValue(TValue& V, float X) { V.ValueType = vtSingle; V.Write(X); }
void SetValue(TValue& V, double X) { V.ValueType = vtDouble; V.Write(X); }
void SetValue(TValue& V, long double X) { V.ValueType = vtExtended; V.Write(X); }

namespace {
// ReadLiveValue and AssignLiveValue choose the typed pointer by this tag, so it has to match the
// pointee's type.
template <class T>
TLiveValue live(TValueType t, T* p) {
    TLiveValue l;
    l.ValueType = t;
    l.Pointer = p;
    return l;
}

// Stores the low bits of X in the integer member of type T.
void storeIntegerBits(TValue& V, TValueType T, uint64_t X) {
    // A float tag is still written, but no payload is stored. Example: X 0x1FF stored as vtByte is
    // 255, and as vtShortint it is -1.
    V.ValueType = T;
    switch (T) {
        case vtByte: V.Write(static_cast<uint8_t>(X)); break;
        case vtShortint: V.Write(static_cast<int8_t>(static_cast<uint8_t>(X))); break;
        case vtWord: V.Write(static_cast<uint16_t>(X)); break;
        case vtSmallint: V.Write(static_cast<int16_t>(static_cast<uint16_t>(X))); break;
        case vtLongword: V.Write(static_cast<uint32_t>(X)); break;
        case vtInteger: V.Write(static_cast<int32_t>(static_cast<uint32_t>(X))); break;
        case vtInt64: V.Write(static_cast<int64_t>(X)); break;
        default: break;
    }
}

// Rounds to nearest in a narrower format; beyond its range the result is an
// infinity of the same sign (or the largest finite value below the rounding
// threshold), without an out-of-range conversion.
template <class F>
F narrowFloat(long double x) {
    // Example for double: one ulp at the maximum is 2^971, so the threshold is max + 2^970. Values
    // between the two give max, and values from the threshold on give infinity. NaN and infinities
    // take the plain cast, which keeps them.
    constexpr long double maxF = std::numeric_limits<F>::max();
    // The largest finite value plus half an ulp rounds (to even) to infinity.
    const long double threshold =
        maxF + std::ldexp(1.0L, std::numeric_limits<F>::max_exponent - std::numeric_limits<F>::digits - 1);
    if (std::isfinite(x) && std::fabs(x) > maxF) {
        if (std::fabs(x) >= threshold) return x < 0 ? -std::numeric_limits<F>::infinity() : std::numeric_limits<F>::infinity();
        return x < 0 ? -std::numeric_limits<F>::max() : std::numeric_limits<F>::max();
    }
    return static_cast<F>(x);
}

// vtExtended keeps X unrounded. An integer tag is set, but nothing is stored.
void storeFloat(TValue& V, TValueType T, long double X) {
    V.ValueType = T;
    switch (T) {
        case vtSingle: V.Write(narrowFloat<float>(X)); break;
        case vtDouble: V.Write(narrowFloat<double>(X)); break;
        case vtExtended: V.Write(X); break;
        default: break;
    }
}

bool isUnsignedType(TValueType T) { return T == vtByte || T == vtWord || T == vtLongword; }
}  // namespace

TLiveValue MakeLiveValue(uint8_t* P) { return live(vtByte, P); }
TLiveValue MakeLiveValue(int8_t* P) { return live(vtShortint, P); }
TLiveValue MakeLiveValue(uint16_t* P) { return live(vtWord, P); }
TLiveValue MakeLiveValue(int16_t* P) { return live(vtSmallint, P); }
TLiveValue MakeLiveValue(uint32_t* P) { return live(vtLongword, P); }
TLiveValue MakeLiveValue(int32_t* P) { return live(vtInteger, P); }
TLiveValue MakeLiveValue(int64_t* P) { return live(vtInt64, P); }
TLiveValue MakeLiveValue(float* P) { return live(vtSingle, P); }
TLiveValue MakeLiveValue(double* P) { return live(vtDouble, P); }

// Reads through the pointer that matches the tag and wraps the value with the matching SetValue.
TValue ReadLiveValue(const TLiveValue& L) {
    TValue v;
    switch (L.ValueType) {
        case vtByte: SetValue(v, *L.Unsigned8); break;
        case vtShortint: SetValue(v, *L.Signed8); break;
        case vtWord: SetValue(v, *L.Unsigned16); break;
        case vtSmallint: SetValue(v, *L.Signed16); break;
        case vtLongword: SetValue(v, *L.Unsigned32); break;
        case vtInteger: SetValue(v, *L.Signed32); break;
        case vtInt64: SetValue(v, *L.Signed64); break;
        case vtSingle: SetValue(v, *L.Float32); break;
        case vtDouble: SetValue(v, *L.Float64); break;
        case vtExtended: SetValue(v, *L.Float80); break;
        default: break;  // all-zero vtUnknown
    }
    return v;
}

bool AssignLiveValue(const TLiveValue& L, const TValue& V) {
    // Refuses an invalid tag or a null pointer and leaves the target untouched. Otherwise V is
    // converted to the target's tag first, so the store copies an already converted payload.
    if (L.ValueType == vtUnknown || L.ValueType > vtExtended || !L.Pointer) return false;
    TValue c;
    ConvertValue(V, L.ValueType, c);
    switch (L.ValueType) {
        case vtByte: *L.Unsigned8 = c.Unsigned8(); break;
        case vtShortint: *L.Signed8 = c.Signed8(); break;
        case vtWord: *L.Unsigned16 = c.Unsigned16(); break;
        case vtSmallint: *L.Signed16 = c.Signed16(); break;
        case vtLongword: *L.Unsigned32 = c.Unsigned32(); break;
        case vtInteger: *L.Signed32 = c.Signed32(); break;
        case vtInt64: *L.Signed64 = c.Signed64(); break;
        case vtSingle: *L.Float32 = c.Float32(); break;
        case vtDouble: *L.Float64 = c.Float64(); break;
        case vtExtended: *L.Float80 = c.Float80(); break;
        default: return false;
    }
    return true;
}

// Returns the index of the new element.
int32_t AppendValue(TValueArray& A, const TValue& V) {
    A.push_back(V);
    return static_cast<int32_t>(A.size() - 1);
}

// ------------------------------------------------------------- type queries

TValueType WiderValueType(TValueType T) {
    // Next wider tag of the same signedness, except that vtLongword goes to the signed vtInt64.
    // vtInt64, vtExtended and any other tag map to themselves.
    switch (T) {
        case vtByte: return vtWord;
        case vtShortint: return vtSmallint;
        case vtWord: return vtLongword;
        case vtSmallint: return vtInteger;
        case vtLongword:
        case vtInteger: return vtInt64;
        case vtSingle: return vtDouble;
        case vtDouble: return vtExtended;
        default: return T;
    }
}

bool IsTypeAtLeast(TValueType Candidate, TValueType Minimum) {
    if (Minimum == vtUnknown) return false;
    // An unsigned minimum is met only by itself or by tags from its next wider tag upward, so tags
    // ordered between the two are refused.
    if (isUnsignedType(Minimum)) return Candidate == Minimum || Candidate >= WiderValueType(Minimum);
    return Candidate >= Minimum;
}

TValueType SmallestIntegerType(int64_t X) {
    // Positive values take unsigned tags, and everything below 1 takes signed ones. Example: 200
    // gives vtByte, 300 vtWord, 4294967295 vtLongword, 0 and -1 vtShortint, -200 vtSmallint.
    if (X >= 4294967296LL) return vtInt64;
    if (X >= 65536) return vtLongword;
    if (X >= 256) return vtWord;
    if (X >= 1) return vtByte;
    if (X >= -128) return vtShortint;
    if (X >= -32768) return vtSmallint;
    if (X >= -2147483648LL) return vtInteger;
    return vtInt64;
}

bool IsNegativeValue(const TValue& V) {
    // Unsigned tags are never negative. For floats, negative zero and a NaN with its sign bit set
    // both count as not negative.
    switch (V.ValueType) {
        case vtShortint: return V.Signed8() < 0;
        case vtSmallint: return V.Signed16() < 0;
        case vtInteger: return V.Signed32() < 0;
        case vtInt64: return V.Signed64() < 0;
        case vtSingle: return std::signbit(V.Float32()) && !std::isnan(V.Float32()) && V.Float32() != 0;
        case vtDouble: return std::signbit(V.Float64()) && !std::isnan(V.Float64()) && V.Float64() != 0;
        case vtExtended: return std::signbit(V.Float80()) && !std::isnan(V.Float80()) && V.Float80() != 0;
        default: return false;
    }
}

int64_t ValueAsInt64Bits(const TValue& V) {
    // Unsigned tags zero-extend and signed ones sign-extend. Float tags round to the nearest
    // integer, with NaN or out-of-range values becoming the int64 minimum, and unknown tags give
    // 0.
    switch (V.ValueType) {
        case vtByte: return V.Unsigned8();
        case vtShortint: return V.Signed8();
        case vtWord: return V.Unsigned16();
        case vtSmallint: return V.Signed16();
        case vtLongword: return V.Unsigned32();
        case vtInteger: return V.Signed32();
        case vtInt64: return V.Signed64();
        case vtSingle:
        case vtDouble:
        case vtExtended: return RoundToInt64OrMin(ValueAsExtended(V));
        default: return 0;
    }
}

long double ValueAsExtended(const TValue& V) {
    switch (V.ValueType) {
        case vtSingle: return V.Float32();
        case vtDouble: return V.Float64();
        case vtExtended: return V.Float80();
        case vtUnknown: return 0;
        // Integer tags go to ValueAsInt64Bits, whose float cases come back here, so the two
        // functions never call each other in a loop.
        default: return static_cast<long double>(ValueAsInt64Bits(V));
    }
}

int64_t RoundToInt64OrMin(long double X) {
    if (std::isnan(X)) return std::numeric_limits<int64_t>::min();
    long double r = std::nearbyintl(X);  // the current rounding mode: to nearest, ties to even
    // 2^63 is exact in long double, so this half-open test admits every int64 value and rejects
    // 2^63 itself, where the cast would overflow. Example: 9.3e18 gives the minimum.
    if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L)) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

// --------------------------------------------------------------------- text

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // -1 marks anything that is not a hexadecimal digit.
    return -1;
}

// Leading spaces, a sign, then decimal digits or "$", "0x", "x" hex; nothing
// may follow. Hex takes up to 16 significant digits as a 64-bit pattern.
bool parseEngineInt64(std::string_view s, int64_t& out) {
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    } else if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
        hex = true;
        ++i;
    }
    // A text with only spaces, a sign or a hex prefix has no digits and fails.
    if (i >= s.size()) return false;
    uint64_t v = 0;
    if (hex) {
        int significant = 0;
        for (; i < s.size(); ++i) {
            int d = hexDigit(s[i]);
            if (d < 0) return false;
            // Leading zeros do not count toward the 16 digits, so "$0000000000000000FF" is
            // accepted.
            if (v == 0 && d == 0) continue;
            if (++significant > 16) return false;
            // Hex digits form a raw 64-bit pattern, so "$FFFFFFFFFFFFFFFF" reads as -1. A sign
            // still negates the pattern.
            v = v * 16 + static_cast<uint64_t>(d);
        }
    } else {
        // A minus sign allows one more than the int64 maximum, so the minimum itself can be
        // written.
        const uint64_t limit = neg ? 9223372036854775808ULL : 9223372036854775807ULL;
        for (; i < s.size(); ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            auto d = static_cast<uint64_t>(s[i] - '0');
            // Fails before v * 10 + d can pass limit, so an overflow rejects the text instead of
            // wrapping.
            if (v > (limit - d) / 10) return false;
            v = v * 10 + d;
        }
    }
    // Negates in unsigned arithmetic. For "-9223372036854775808", v is 2^63, and the cast gives
    // the minimum.
    out = static_cast<int64_t>(neg ? 0 - v : v);
    return true;
}

// Leading spaces, a sign, digits with at most one separator, an optional
// exponent, then only spaces. A value beyond the extended range fails; one
// below its smallest subnormal becomes 0.
bool parseEngineFloat(std::string_view s, char sep, long double& out) {
    size_t i = 0, n = s.size();
    while (i < n && s[i] == ' ') ++i;
    bool neg = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    std::string intDigits, fracDigits;
    while (i < n && s[i] >= '0' && s[i] <= '9') intDigits += s[i++];
    // sep is the process decimal separator, and only one is taken. A second one is left over and
    // fails the final check.
    if (i < n && s[i] == sep) {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') fracDigits += s[i++];
    }
    // A sign or exponent alone is not a number, while digits on one side of the separator suffice.
    if (intDigits.empty() && fracDigits.empty()) return false;
    std::string expDigits;
    bool expNeg = false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) {
            expNeg = s[i] == '-';
            ++i;
        }
        while (i < n && s[i] >= '0' && s[i] <= '9') expDigits += s[i++];
        if (expDigits.empty()) return false;
    }
    while (i < n && s[i] == ' ') ++i;
    // Trailing spaces are allowed here, unlike in the integer parser.
    if (i != n) return false;

    // The text is rebuilt with "." and at least one digit on each side, since std::from_chars
    // knows only that separator. Example: " -3,5e2" with a comma separator becomes "3.5e2", and
    // the sign is applied at the end.
    std::string text = (intDigits.empty() ? "0" : intDigits) + "." + (fracDigits.empty() ? "0" : fracDigits);
    if (!expDigits.empty()) text += std::string("e") + (expNeg ? "-" : "") + expDigits;
    long double v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Decide between overflow and underflow by the decimal magnitude.
        size_t lead = intDigits.find_first_not_of('0');
        long long mag;
        if (lead != std::string::npos) {
            mag = static_cast<long long>(intDigits.size() - lead);
        } else {
            size_t z = fracDigits.find_first_not_of('0');
            if (z == std::string::npos) {
                v = 0;
                mag = 0;
            } else {
                mag = -static_cast<long long>(z);
            }
        }
        long long e = 0;
        for (char c : expDigits) {
            // Digits stop adding once e reaches 100000000, which keeps e far from long long
            // overflow while the sign of mag is still decided.
            if (e < 100000000) e = e * 10 + (c - '0');
        }
        mag += expNeg ? -e : e;
        // A positive magnitude means the value is too large, and the parse fails instead of giving
        // infinity.
        if (mag > 0) return false;
        // Below the normal range: scale into it, read, and scale back, so a
        // subnormal value keeps its digits; what is smaller still is 0.
        v = 0;
        // Adds 200 to the written exponent, and the product with 1E-200L brings the value back
        // down. If even the shifted text cannot be read, v stays 0.
        long long shifted = (expNeg ? -e : e) + 200;
        std::string scaled = (intDigits.empty() ? "0" : intDigits) + "." + (fracDigits.empty() ? "0" : fracDigits) +
                             "e" + std::to_string(shifted);
        long double y = 0;
        auto r2 = std::from_chars(scaled.data(), scaled.data() + scaled.size(), y, std::chars_format::general);
        if (r2.ec == std::errc() && r2.ptr == scaled.data() + scaled.size()) v = y * 1E-200L;
    } else if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
        return false;
    }
    out = neg ? -v : v;
    return true;
}

}  // namespace

// Integer syntax is tried first, so "12" becomes vtByte 12 and "-1" becomes vtShortint, while
// "1.5" or "1e3" fall through to vtExtended. Result changes only on success.
bool TryStrToValue(std::string_view Text, TValue& Result) {
    int64_t i;
    if (parseEngineInt64(Text, i)) {
        TValue v = EmptyValue;
        storeIntegerBits(v, SmallestIntegerType(i), static_cast<uint64_t>(i));
        Result = v;
        return true;
    }
    long double f;
    if (parseEngineFloat(Text, processNumberFormat().decimalSeparator, f)) {
        TValue v = EmptyValue;
        SetValue(v, f);
        Result = v;
        return true;
    }
    return false;
}

void StrToValue(std::string_view Text, TValue& Result) {
    // On failure Result becomes a default TValue instead of keeping its old content.
    if (!TryStrToValue(Text, Result)) Result = TValue();
}

std::string ValueToStr(const TValue& V) {
    switch (V.ValueType) {
        case vtUnknown: return {};
        case vtSingle:
        case vtDouble:
        case vtExtended: return formatGeneral(ValueAsExtended(V), processNumberFormat().decimalSeparator);
        // Integer tags print as signed decimal of their extended value. Tags past vtExtended print
        // "0".
        default: return std::to_string(ValueAsInt64Bits(V));
    }
}

// --------------------------------------------------------------- conversion

void ConvertValue(const TValue& V, TValueType Target, TValue& Result) {
    if (V.ValueType == vtExtended && Target == vtDouble) {
        // The conversion every costing step makes of every result.
        double d;
        // ExtendedAsDouble is tried first, and narrowFloat rounds when it reports failure. The
        // value is then built byte by byte: all bytes zeroed, the tag in byte 0 and the double at
        // the start of ByteArray.
        if (!ExtendedAsDouble(V, d)) d = narrowFloat<double>(V.Float80());
        auto* bytes = reinterpret_cast<unsigned char*>(&Result);
        std::memset(bytes, 0, sizeof(TValue));
        bytes[0] = vtDouble;
        std::memcpy(bytes + offsetof(TValue, ByteArray), &d, sizeof d);
        return;
    }
    TValue r = EmptyValue;
    r.ValueType = Target;
    // An invalid target gives a default TValue, not a tagged zero.
    if (Target == vtUnknown || Target > vtExtended) {
        Result = TValue();
        return;
    }
    if (V.ValueType == vtUnknown || V.ValueType > vtExtended) {
        Result = r;  // zero payload of the target type
        return;
    }
    if (V.ValueType == Target) {
        // A vtExtended payload is 10 bytes, and copying only those leaves the rest as in
        // EmptyValue.
        std::memcpy(r.ByteArray, V.ByteArray, Target == vtExtended ? 10 : sizeof(r.ByteArray));
        Result = r;
        return;
    }
    if (IsIntegerType(V.ValueType)) {
        int64_t x = ValueAsInt64Bits(V);
        // Integer to integer keeps the low bits: 300 to vtByte gives 44, and -1 to vtWord gives
        // 65535.
        if (IsIntegerType(Target))
            storeIntegerBits(r, Target, static_cast<uint64_t>(x));
        else
            storeFloat(r, Target, static_cast<long double>(x));
    } else {
        long double x = ValueAsExtended(V);
        // Float to integer rounds first. NaN or a value outside int64 becomes the int64 minimum,
        // whose low 32 bits are 0, so narrower targets then hold 0.
        if (IsIntegerType(Target))
            storeIntegerBits(r, Target, static_cast<uint64_t>(RoundToInt64OrMin(x)));
        else
            storeFloat(r, Target, x);
    }
    Result = r;
}

// --------------------------------------------------------------- arithmetic

namespace {

// Groups tags by operand width to choose the integer result type.
enum class Width { None, W8, W16, Wide, Float };

Width widthOf(TValueType t) {
    switch (t) {
        case vtByte:
        case vtShortint: return Width::W8;
        case vtWord:
        case vtSmallint: return Width::W16;
        case vtLongword:
        case vtInteger:
        case vtInt64: return Width::Wide;
        case vtSingle:
        case vtDouble:
        case vtExtended: return Width::Float;
        default: return Width::None;
    }
}

[[noreturn]] void divisionByZero() { throw EParserError("Division by zero"); }

// Signed 64-bit remainder with the sign of the dividend; the minimum by -1 is 0.
int64_t signedRemainder(int64_t a, int64_t b) {
    if (b == 0) divisionByZero();
    // The minimum % -1 would overflow, and every remainder by -1 is 0, so -1 is answered before
    // the % operation.
    if (b == -1) return 0;
    return a % b;
}

}  // namespace

// Operation 0 adds, 1 subtracts, 2 multiplies, 3 takes the remainder and 4 divides. An unknown
// operand tag or operation gives EmptyValue.
void ValueArithmetic(const TValue& L, const TValue& R, uint8_t Operation, TValue& Result) {
    TValue r = EmptyValue;
    Width wl = widthOf(L.ValueType), wr = widthOf(R.ValueType);
    if (wl == Width::None || wr == Width::None || Operation > 4) {
        Result = r;
        return;
    }
    const bool anyFloat = wl == Width::Float || wr == Width::Float;
    // Division always, and any operation with a float operand, is computed in long double and
    // returns vtExtended. A float division by zero gives an infinity or NaN rather than an error.
    if (Operation == 4 || anyFloat) {
        long double a, b, x;
        if (Operation == 3) {
            // Remainder with a float operand: on the operands rounded to integers.
            int64_t ia = RoundToInt64OrMin(ValueAsExtended(L));
            int64_t ib = RoundToInt64OrMin(ValueAsExtended(R));
            // Example: 5.6 rem 2 is 6 rem 2, which is 0. A divisor of 0.4 rounds to 0 and raises
            // division by zero.
            x = static_cast<long double>(signedRemainder(ia, ib));
        } else {
            a = ValueAsExtended(L);
            b = ValueAsExtended(R);
            switch (Operation) {
                case 0: x = a + b; break;
                case 1: x = a - b; break;
                case 2: x = a * b; break;
                default: x = a / b; break;
            }
        }
        SetValue(r, x);
        Result = r;
        return;
    }
    TValueType type;
    // Two 8-bit operands give vtInteger. 16-bit ones give vtInteger for add and subtract but
    // vtInt64 for multiply and remainder, since 65535 * 65535 passes the int32 range. Any 32- or
    // 64-bit operand gives vtInt64.
    if (wl == Width::W8 && wr == Width::W8)
        type = vtInteger;
    else if (wl != Width::Wide && wr != Width::Wide)
        type = (Operation <= 1) ? vtInteger : vtInt64;
    else
        type = vtInt64;

    // Each operand extended by its own signedness; the result wraps.
    const uint64_t a = static_cast<uint64_t>(ValueAsInt64Bits(L));
    const uint64_t b = static_cast<uint64_t>(ValueAsInt64Bits(R));
    uint64_t x;
    // The 32-bit case works in uint32, so overflow wraps with defined results, and the tag keeps
    // the low 32 bits.
    if (type == vtInteger) {
        const auto a32 = static_cast<uint32_t>(a), b32 = static_cast<uint32_t>(b);
        uint32_t x32;
        switch (Operation) {
            case 0: x32 = a32 + b32; break;
            case 1: x32 = a32 - b32; break;
            case 2: x32 = a32 * b32; break;
            default:
                // Only two unsigned operands take the unsigned remainder. Any signed operand makes
                // it signed, with the dividend's sign, so -7 rem 3 is -1.
                if (isUnsignedType(L.ValueType) && isUnsignedType(R.ValueType)) {
                    if (b32 == 0) divisionByZero();
                    x32 = a32 % b32;
                } else {
                    x32 = static_cast<uint32_t>(signedRemainder(static_cast<int32_t>(a32), static_cast<int32_t>(b32)));
                }
                break;
        }
        x = x32;
    } else {
        switch (Operation) {
            case 0: x = a + b; break;
            case 1: x = a - b; break;
            case 2: x = a * b; break;
            default:
                // vtLongword values were zero-extended, so the unsigned remainder of two of them
                // is exact in 64 bits.
                if (isUnsignedType(L.ValueType) && isUnsignedType(R.ValueType)) {
                    if (b == 0) divisionByZero();
                    x = a % b;
                } else {
                    x = static_cast<uint64_t>(signedRemainder(static_cast<int64_t>(a), static_cast<int64_t>(b)));
                }
                break;
        }
    }
    storeIntegerBits(r, type, x);
    Result = r;
}

void NegateValue(const TValue& V, TValue& Result) {
    TValue r = EmptyValue;
    switch (V.ValueType) {
        // Negation widens each integer tag one step so the result fits: vtByte 200 becomes
        // vtSmallint -200, and vtShortint -128 becomes vtSmallint 128.
        case vtByte: SetValue(r, static_cast<int16_t>(-static_cast<int>(V.Unsigned8()))); break;
        case vtShortint: SetValue(r, static_cast<int16_t>(-static_cast<int>(V.Signed8()))); break;
        case vtWord: SetValue(r, static_cast<int32_t>(-static_cast<int32_t>(V.Unsigned16()))); break;
        case vtSmallint: SetValue(r, static_cast<int32_t>(-static_cast<int32_t>(V.Signed16()))); break;
        case vtLongword: SetValue(r, -static_cast<int64_t>(V.Unsigned32())); break;
        case vtInteger: SetValue(r, -static_cast<int64_t>(V.Signed32())); break;
        // vtInt64 has no wider tag, and unsigned negation wraps, so the minimum stays the minimum.
        case vtInt64: SetValue(r, static_cast<int64_t>(0 - static_cast<uint64_t>(V.Signed64()))); break;
        case vtSingle:
        // vtSingle and vtDouble both give vtDouble.
        case vtDouble: SetValue(r, -static_cast<double>(ValueAsExtended(V))); break;
        case vtExtended: SetValue(r, -V.Float80()); break;
        default: return;  // nothing is written
    }
    Result = r;
}

void AbsValue(const TValue& V, TValue& Result) {
    // An invalid tag leaves Result untouched.
    if (V.ValueType == vtUnknown || V.ValueType > vtExtended) return;
    switch (V.ValueType) {
        case vtByte:
        case vtWord:
        case vtLongword: Result = V; return;
        case vtShortint:
        case vtSmallint:
        case vtInteger:
        case vtInt64:
            // Only negative signed values are negated, so their tag widens as in NegateValue while
            // non-negative ones keep theirs: vtShortint -5 becomes vtSmallint 5.
            if (IsNegativeValue(V))
                NegateValue(V, Result);
            else
                Result = V;
            return;
        case vtSingle:
        // vtSingle becomes vtDouble, as in NegateValue.
        case vtDouble: {
            TValue r = EmptyValue;
            SetValue(r, std::fabs(static_cast<double>(ValueAsExtended(V))));
            Result = r;
            return;
        }
        // Reached only by vtExtended, since invalid tags returned above.
        default: {
            TValue r = EmptyValue;
            SetValue(r, std::fabs(V.Float80()));
            Result = r;
            return;
        }
    }
}

// ------------------------------------------------------------- named values

int32_t AppendVariable(TVariableArray& A, const std::string& Name, PValue Variable) {
    // Returns the new entry's index, and names are not checked for duplicates.
    A.push_back(TVariable{Name, Variable});
    return static_cast<int32_t>(A.size() - 1);
}

void UniqueVariableName(std::string& Result) {
    // Gives "$" followed by 32 hex digits, or an empty name when no GUID could be made.
    std::string hex = NewGUIDHex();
    Result = hex.empty() ? std::string() : "$" + hex;
}

TVariableData MakeVariableData(const std::string& Name, bool Optimizable, TValueType ReturnType) {
    return TVariableData{Name, Optimizable, ReturnType};
}

}  // namespace quor
