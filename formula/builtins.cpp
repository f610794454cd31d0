/*
 * Implements the parser's built-in operations on TValue operands: parameter count and type checks,
 * conditional and script evaluation, successor, predecessor and not, the bitwise and shift
 * operators, comparisons, string-to-number conversion, and the Parse, epsilon and
 * decimal-separator built-ins. Integer types are sorted into groups by width, and each float type
 * into its own group. The bitwise and shift operators pick their result type from a group-pair
 * table. Compare uses the same groups to choose between an exact 64-bit comparison and a long
 * double one. List-taking built-ins first validate their TParameterArray, which throws parser
 * errors, then either read each parameter's stored Value or Text or evaluate it through
 * EvaluateReferenceValue, and return truth as the parser's own TrueValue or FalseValue integers.
 */
#include "formula/builtins.h"

#include <cmath>

#include "formula/number_utils.h"
#include "formula/parse_manager.h"
#include "formula/parser.h"
#include "formula/scanner.h"
#include "platform/component.h"
#include "platform/numtext.h"

namespace quor {

namespace {

// The ordinal order matters: gUnknown is 0 and the result tables index with group - 1, while
// Compare treats any group at or above gSingle as floating.
enum Group { gUnknown, gSmall, gWide, gSingle, gDouble, gExtended };

// Byte, Shortint, Word and Smallint share gSmall, and Longword, Integer and Int64 share gWide.
// Each float type has its own group. Every other value type yields gUnknown, which callers turn
// into an empty or zero result before any table is indexed.
Group groupOf(TValueType t) {
    switch (t) {
        case vtByte:
        case vtShortint:
        case vtWord:
        case vtSmallint: return gSmall;
        case vtLongword:
        case vtInteger:
        case vtInt64: return gWide;
        case vtSingle: return gSingle;
        case vtDouble: return gDouble;
        case vtExtended: return gExtended;
        default: return gUnknown;
    }
}

// shift uses this to decide whether a 32-bit result widened to Int64 is sign-extended (signed left
// operand) or zero-extended.
bool isSigned(TValueType t) { return t == vtShortint || t == vtSmallint || t == vtInteger || t == vtInt64; }

// The operand as a 64-bit two's-complement integer; floats rounded half to even.
int64_t asInt64(const TValue& v) {
    // A float goes through RoundToInt64OrMin, so a value outside the Int64 range gives whatever
    // that helper returns for it. Integers come from ValueAsInt64Bits, so signed types keep their
    // sign and unsigned ones stay positive, as shift relies on.
    if (IsFloatType(v.ValueType)) return RoundToInt64OrMin(ValueAsExtended(v));
    return ValueAsInt64Bits(v);
}

// Result type of And, indexed [left group - 1][right group - 1]. Callers must reject gUnknown
// first, since it would index -1. Two small operands give Integer and any wide one gives Int64. A
// float on either side gives the wider float kind, so (gWide, gDouble) gives Double.
TValueType resultTypeAnd(Group l, Group r) {
    static const TValueType t[5][5] = {
        {vtInteger, vtInt64, vtSingle, vtDouble, vtExtended},
        {vtInt64, vtInt64, vtSingle, vtDouble, vtExtended},
        {vtSingle, vtSingle, vtSingle, vtDouble, vtExtended},
        {vtDouble, vtDouble, vtDouble, vtDouble, vtExtended},
        {vtExtended, vtExtended, vtExtended, vtExtended, vtExtended},
    };
    return t[l - 1][r - 1];
}

// Result type of Or, Xor and both shifts, indexed like the And table and likewise undefined for
// gUnknown. Its integer rows match the And table but its float rows differ from it. As a result,
// Or, Xor and the shifts can give a different float type than And for the same pair of operands.
TValueType resultTypeOr(Group l, Group r) {
    static const TValueType t[5][5] = {
        {vtInteger, vtInt64, vtSingle, vtDouble, vtDouble},
        {vtInt64, vtInt64, vtSingle, vtDouble, vtDouble},
        {vtExtended, vtExtended, vtExtended, vtExtended, vtExtended},
        {vtDouble, vtDouble, vtExtended, vtExtended, vtExtended},
        {vtExtended, vtExtended, vtExtended, vtExtended, vtExtended},
    };
    return t[l - 1][r - 1];
}

// Integer keeps only the low 32 bits, so 4294967297 becomes 1, while Int64 keeps all 64 bits.
// Single and Double convert the value. Every other type, including Extended, falls to long double.
TValue fromInt64(int64_t x, TValueType type) {
    TValue v = EmptyValue;
    switch (type) {
        case vtInteger: SetValue(v, static_cast<int32_t>(static_cast<uint32_t>(x))); break;
        case vtInt64: SetValue(v, x); break;
        case vtSingle: SetValue(v, static_cast<float>(x)); break;
        case vtDouble: SetValue(v, static_cast<double>(x)); break;
        default: SetValue(v, static_cast<long double>(x)); break;
    }
    return v;
}

// The parameter's source text, not its evaluated Value. The string built-ins and Parse read their
// argument from here.
std::string textOf(const TParameter& p) { return p.Text.ToString(); }

}  // namespace

// A function-local static, so the mutex is created on first use and shared by every parser in the
// process. It is recursive so that a Parse whose text runs another Parse on the same thread can
// take it again without deadlocking.
std::recursive_mutex& ParseLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Only the low byte counts: 256 has a zero low byte and is false, while 257 is true.
bool ConditionIsTrue(const TValue& V) { return (ConvertValue(V, vtInteger).Signed32() & 0xFF) != 0; }

// Throws a parser error when the list length breaks the bound. ccAtLeast checks only the lower
// side, ccAtMost only the upper side, and ccExactly both sides. A null AFunction only leaves the
// name in the message empty.
void CheckParameterCount(PFunction AFunction, const TParameterArray& ParameterArray, int32_t Count, TCountCheck Mode) {
    const auto n = static_cast<int64_t>(ParameterArray.size());
    const std::string name = AFunction ? AFunction->Name.ToString() : std::string();
    if (n < Count && (Mode == ccAtLeast || Mode == ccExactly))
        throw CreateParserErrorFmt("Not enough parameters for function \"%s\"", {name});
    if (n > Count && (Mode == ccExactly || Mode == ccAtMost))
        throw CreateParserErrorFmt("Too much parameters for function \"%s\"", {name});
}

// Two one-sided checks, so both Min and Max are inclusive. ScriptMethod passes 2147483647 as Max
// to leave the list unbounded above.
void CheckParameterRange(PFunction AFunction, const TParameterArray& ParameterArray, int32_t Min, int32_t Max) {
    CheckParameterCount(AFunction, ParameterArray, Min, ccAtLeast);
    CheckParameterCount(AFunction, ParameterArray, Max, ccAtMost);
}

// A mismatch in either direction throws with a 1-based position, so Index 0 is reported as 1. Only
// string versus non-string is checked here. When the handle or the parser's string type resolves
// to no type at all, nothing is checked, so untyped parameters always pass.
void CheckParameterType(TParser& Parser, PFunction AFunction, int32_t Index, bool MustBeString, int32_t THandle) {
    PType found = Parser.GetType(THandle);
    PType stringType = Parser.GetType(Parser.StringHandle());
    if (!found || !stringType) return;
    const bool isText = THandle == Parser.StringHandle();
    const std::string name = AFunction ? AFunction->Name.ToString() : std::string();
    if (MustBeString && !isText)
        throw CreateParserErrorFmt("%s type found, but %s type expected for the %s function parameter with index %d",
                                   {found->Name.ToString(), stringType->Name.ToString(), name, std::to_string(Index + 1)});
    if (!MustBeString && isText)
        throw CreateParserErrorFmt("%s type is not applicable for the %s function parameter with index %d",
                                   {found->Name.ToString(), name, std::to_string(Index + 1)});
}

// Applies one rule to every parameter. Built-ins whose parameters mix string and non-string kinds
// call CheckParameterType per index instead.
void CheckParameterTypes(TParser& Parser, PFunction AFunction, const TParameterArray& ParameterArray,
                         bool MustBeString) {
    for (size_t i = 0; i < ParameterArray.size(); ++i)
        CheckParameterType(Parser, AFunction, static_cast<int32_t>(i), MustBeString, ParameterArray[i].THandle);
}

// ------------------------------------------------------------------ methods

TValue TMethod::BoolValue(bool B) const { return MakeValue<int32_t>(B ? FParser->TrueValue() : FParser->FalseValue()); }

TValue TMethod::VoidMethod(PFunction, PType) { return EmptyValue; }

// Evaluates the parameters in list order and folds each one into the running result through
// ValueArithmetic with operation 0, starting from EmptyValue. At least one parameter is required.
// Because evaluation follows list order, effects of earlier parameters, such as variable
// assignments, are in place before later ones run.
TValue TMethod::ScriptMethod(PFunction f, PType, const TParameterArray& p) {
    CheckParameterRange(f, p, 1, 2147483647);
    CheckParameterTypes(*FParser, f, p, false);
    TValue r = EmptyValue;
    for (const TParameter& x : p) r = ValueArithmetic(r, EvaluateReferenceValue(*FParser, x), 0);
    return r;
}

// Only the chosen branch is evaluated: the condition p[0] first, then p[1] when it holds,
// otherwise p[2]. With just two parameters, a false condition yields EmptyValue.
TValue TMethod::IfMethod(PFunction f, PType, const TParameterArray& p) {
    CheckParameterRange(f, p, 2, 3);
    CheckParameterTypes(*FParser, f, p, false);
    if (ConditionIsTrue(EvaluateReferenceValue(*FParser, p[0]))) return EvaluateReferenceValue(*FParser, p[1]);
    return p.size() > 2 ? EvaluateReferenceValue(*FParser, p[2]) : EmptyValue;
}

TValue TMethod::MultiplyMethod(PFunction, PType, const TValue& L, const TValue& R) { return ValueArithmetic(L, R, 2); }
TValue TMethod::DivideMethod(PFunction, PType, const TValue& L, const TValue& R) { return ValueArithmetic(L, R, 4); }

// Returns the value plus one in a type wider than the input. Byte 255 gives int16 256 and Word
// 65535 gives int32 65536. Longword and Integer are returned as Int64 but wrap in 32 bits first:
// Longword 4294967295 gives 0 and Integer 2147483647 gives -2147483648. Int64 wraps in 64 bits,
// floats are rounded to Int64 before one is added, and non-numeric types give EmptyValue.
TValue TMethod::SuccMethod(PFunction, PType, const TValue& V) {
    switch (V.ValueType) {
        case vtByte: return MakeValue<int16_t>(static_cast<int16_t>(V.Unsigned8() + 1));
        case vtShortint: return MakeValue<int16_t>(static_cast<int16_t>(V.Signed8() + 1));
        case vtWord: return MakeValue<int32_t>(static_cast<int32_t>(V.Unsigned16()) + 1);
        case vtSmallint: return MakeValue<int32_t>(static_cast<int32_t>(V.Signed16()) + 1);
        case vtLongword: return MakeValue<int64_t>(static_cast<int64_t>(static_cast<uint32_t>(V.Unsigned32() + 1u)));
        case vtInteger:
            return MakeValue<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(V.Signed32()) + 1u));
        case vtInt64: return MakeValue<int64_t>(static_cast<int64_t>(static_cast<uint64_t>(V.Signed64()) + 1u));
        case vtSingle:
        case vtDouble:
        case vtExtended:
            return MakeValue<int64_t>(
                static_cast<int64_t>(static_cast<uint64_t>(RoundToInt64OrMin(ValueAsExtended(V))) + 1u));
        default: return EmptyValue;
    }
}

// Mirror of SuccMethod. Byte 0 gives int16 -1 and Word 0 gives int32 -1. Longword 0 wraps to
// 4294967295 and Integer -2147483648 wraps to 2147483647, in 32 bits, before widening to Int64.
TValue TMethod::PredMethod(PFunction, PType, const TValue& V) {
    switch (V.ValueType) {
        case vtByte: return MakeValue<int16_t>(static_cast<int16_t>(V.Unsigned8() - 1));
        case vtShortint: return MakeValue<int16_t>(static_cast<int16_t>(V.Signed8() - 1));
        case vtWord: return MakeValue<int32_t>(static_cast<int32_t>(V.Unsigned16()) - 1);
        case vtSmallint: return MakeValue<int32_t>(static_cast<int32_t>(V.Signed16()) - 1);
        case vtLongword: return MakeValue<int64_t>(static_cast<int64_t>(static_cast<uint32_t>(V.Unsigned32() - 1u)));
        case vtInteger:
            return MakeValue<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(V.Signed32()) - 1u));
        case vtInt64: return MakeValue<int64_t>(static_cast<int64_t>(static_cast<uint64_t>(V.Signed64()) - 1u));
        case vtSingle:
        case vtDouble:
        case vtExtended:
            return MakeValue<int64_t>(
                static_cast<int64_t>(static_cast<uint64_t>(RoundToInt64OrMin(ValueAsExtended(V))) - 1u));
        default: return EmptyValue;
    }
}

// Complement within the operand's own width, returned in a wider type. Byte 0 gives 255, Word 0
// gives 65535 and Longword 0 gives 4294967295. Shortint, Smallint and Integer use -v - 1, which
// equals ~v for signed values. Int64 and rounded floats use ~ on all 64 bits.
TValue TMethod::NotMethod(PFunction, PType, const TValue& V) {
    switch (V.ValueType) {
        case vtByte: return MakeValue<int16_t>(static_cast<int16_t>(255 - V.Unsigned8()));
        case vtShortint: return MakeValue<int16_t>(static_cast<int16_t>(-V.Signed8() - 1));
        case vtWord: return MakeValue<int32_t>(65535 - static_cast<int32_t>(V.Unsigned16()));
        case vtSmallint: return MakeValue<int32_t>(-static_cast<int32_t>(V.Signed16()) - 1);
        case vtLongword: return MakeValue<int64_t>(4294967295LL - static_cast<int64_t>(V.Unsigned32()));
        case vtInteger: return MakeValue<int64_t>(-static_cast<int64_t>(V.Signed32()) - 1);
        case vtInt64: return MakeValue<int64_t>(~V.Signed64());
        case vtSingle:
        case vtDouble:
        case vtExtended: return MakeValue<int64_t>(~RoundToInt64OrMin(ValueAsExtended(V)));
        default: return EmptyValue;
    }
}

namespace {

// op 0 is And, 1 is Or, and any other value is Xor. Both operands are widened to 64 bits first, so
// negative signed values carry their sign bits into the operation. fromInt64 then cuts or converts
// the result to the table's type. For example, Smallint -1 And Word 255 gives Integer 255.
TValue bitwise(const TValue& L, const TValue& R, int op) {
    Group gl = groupOf(L.ValueType), gr = groupOf(R.ValueType);
    if (gl == gUnknown || gr == gUnknown) return EmptyValue;
    const int64_t a = asInt64(L), b = asInt64(R);
    int64_t x = op == 0 ? (a & b) : op == 1 ? (a | b) : (a ^ b);
    return fromInt64(x, op == 0 ? resultTypeAnd(gl, gr) : resultTypeOr(gl, gr));
}

// The count is masked to the width in use, 63 on the 64-bit path and 31 on the 32-bit path. So Shl
// by 33 on the 32-bit path moves by 1, and a count of -1 on the 64-bit path becomes 63.
TValue shift(const TValue& L, const TValue& R, bool left) {
    Group gl = groupOf(L.ValueType), gr = groupOf(R.ValueType);
    if (gl == gUnknown || gr == gUnknown) return EmptyValue;
    const TValueType type = resultTypeOr(gl, gr);
    const int64_t count = asInt64(R);
    const TValueType lt = L.ValueType, rt = R.ValueType;
    // The 64-bit path is taken for Int64 and float left operands, and for an unsigned left operand
    // paired with a signed right operand of no greater width. Every other pair shifts the left
    // value's low 32 bits.
    const bool wide = lt == vtInt64 || IsFloatType(lt) || (lt == vtByte && rt == vtShortint) ||
                      (lt == vtWord && (rt == vtShortint || rt == vtSmallint)) ||
                      (lt == vtLongword && (rt == vtShortint || rt == vtSmallint || rt == vtInteger));
    // The two's-complement bits are shifted as unsigned, so Shr is logical: Int64 -8 Shr 1 gives
    // 9223372036854775804, not -4.
    if (wide) {
        const uint64_t a = static_cast<uint64_t>(asInt64(L));
        const unsigned c = static_cast<unsigned>(count & 63);
        const uint64_t x = left ? (a << c) : (a >> c);
        return fromInt64(static_cast<int64_t>(x), type);
    }
    const uint32_t a = static_cast<uint32_t>(ValueAsInt64Bits(L));  // sign- or zero-extended by its type
    const unsigned c = static_cast<unsigned>(count & 31);
    const uint32_t x = left ? (a << c) : (a >> c);
    // Integer reads the 32 bits as signed. Int64 sign-extends only for a signed left operand, so
    // Integer -16 Shl 1 gives -32, while Longword 4294967280 Shl 1 gives 4294967264. Float results
    // read the bits as unsigned only when the left operand is a Longword.
    switch (type) {
        case vtInteger: return MakeValue<int32_t>(static_cast<int32_t>(x));
        case vtInt64:
            return MakeValue<int64_t>(isSigned(lt) ? static_cast<int64_t>(static_cast<int32_t>(x))
                                                   : static_cast<int64_t>(x));
        default: {
            long double f = lt == vtLongword ? static_cast<long double>(x)
                                             : static_cast<long double>(static_cast<int32_t>(x));
            TValue v = EmptyValue;
            if (type == vtSingle)
                SetValue(v, static_cast<float>(f));
            else if (type == vtDouble)
                SetValue(v, static_cast<double>(f));
            else
                SetValue(v, f);
            return v;
        }
    }
}

}  // namespace

// The operator built-ins only forward to the shared helpers, where an operand of unknown group
// yields EmptyValue.
TValue TMethod::AndMethod(PFunction, PType, const TValue& L, const TValue& R) { return bitwise(L, R, 0); }
TValue TMethod::OrMethod(PFunction, PType, const TValue& L, const TValue& R) { return bitwise(L, R, 1); }
TValue TMethod::XorMethod(PFunction, PType, const TValue& L, const TValue& R) { return bitwise(L, R, 2); }
TValue TMethod::ShlMethod(PFunction, PType, const TValue& L, const TValue& R) { return shift(L, R, true); }
TValue TMethod::ShrMethod(PFunction, PType, const TValue& L, const TValue& R) { return shift(L, R, false); }

// Which: 0 "=", 1 "<>", 2 ">", 3 "<", 4 ">=", 5 "<=".
TValue TMethod::Compare(const TValue& L, const TValue& R, int Which) {
    Group gl = groupOf(L.ValueType), gr = groupOf(R.ValueType);
    // Non-numeric operands return integer 0 directly rather than going through BoolValue.
    if (gl == gUnknown || gr == gUnknown) return MakeValue<int32_t>(0);
    bool result;
    // Any float operand sends both sides to long double, so an Integer compared with a Single is
    // converted to long double, not to float.
    if (gl >= gSingle || gr >= gSingle) {
        const long double a = ValueAsExtended(L), b = ValueAsExtended(R);
        // "Above" is "not equal and greater", "at least" is "equal or
        // greater": identical operands that a negative tolerance keeps
        // apart are neither above, below, nor at least or at most the other.
        const bool same = SameValueEps(a, b, 0);
        switch (Which) {
            case 0: result = same; break;
            case 1: result = !same; break;
            case 2: result = !same && a > b; break;
            case 3: result = !same && a < b; break;
            case 4: result = same || a > b; break;
            default: result = same || a < b; break;
        }
    } else {
        // Exact comparison of the mathematical values: only Int64 is signed
        // 64-bit; every other integer fits it exactly.
        const int64_t a = ValueAsInt64Bits(L), b = ValueAsInt64Bits(R);
        // c is -1, 0 or 1. For example, Longword 4294967295 against Integer -1 gives 1, because
        // both are compared as exact 64-bit values.
        int c = a < b ? -1 : (a > b ? 1 : 0);
        switch (Which) {
            case 0: result = c == 0; break;
            case 1: result = c != 0; break;
            case 2: result = c > 0; break;
            case 3: result = c < 0; break;
            case 4: result = c >= 0; break;
            default: result = c <= 0; break;
        }
    }
    return BoolValue(result);
}

TValue TMethod::EqualMethod(PFunction, PType, const TValue& L, const TValue& R) { return Compare(L, R, 0); }
TValue TMethod::NotEqualMethod(PFunction, PType, const TValue& L, const TValue& R) { return Compare(L, R, 1); }
TValue TMethod::AboveMethod(PFunction, PType, const TValue& L, const TValue& R) { return Compare(L, R, 2); }
TValue TMethod::BelowMethod(PFunction, PType, const TValue& L, const TValue& R) { return Compare(L, R, 3); }
TValue TMethod::AboveOrEqualMethod(PFunction, PType, const TValue& L, const TValue& R) { return Compare(L, R, 4); }
TValue TMethod::BelowOrEqualMethod(PFunction, PType, const TValue& L, const TValue& R) { return Compare(L, R, 5); }

// Reads the already-evaluated Values converted to Extended. The optional third parameter is the
// tolerance, and it is 0 when absent.
TValue TMethod::SameValueMethod(PFunction f, PType, const TParameterArray& p) {
    CheckParameterRange(f, p, 2, 3);
    CheckParameterTypes(*FParser, f, p, false);
    const long double a = ValueAsExtended(ConvertValue(p[0].Value, vtExtended));
    const long double b = ValueAsExtended(ConvertValue(p[1].Value, vtExtended));
    long double eps = 0;
    if (p.size() > 2) eps = static_cast<double>(ValueAsExtended(ConvertValue(p[2].Value, vtExtended)));
    return BoolValue(SameValueEps(a, b, eps));
}

// A tolerance of 0, whether omitted or given, is replaced by 1e-16. So IsZero(1e-17) is true, and
// IsZero(0.001, 0.01) is true because the test |a| <= eps is inclusive.
TValue TMethod::IsZeroMethod(PFunction f, PType, const TParameterArray& p) {
    CheckParameterRange(f, p, 1, 2);
    CheckParameterTypes(*FParser, f, p, false);
    const long double a = ValueAsExtended(ConvertValue(p[0].Value, vtExtended));
    long double eps = 0;
    if (p.size() > 1) eps = static_cast<double>(ValueAsExtended(ConvertValue(p[1].Value, vtExtended)));
    if (eps == 0) eps = 1e-16L;
    return BoolValue(std::fabs(a) <= eps);
}

// Unlike IfMethod, both branches arrive already evaluated in their Value, and the count must match
// the registered parameter count exactly. The condition is decided by the low byte, as in
// ConditionIsTrue.
TValue TMethod::IfThenMethod(PFunction f, PType, const TParameterArray& p) {
    CheckParameterCount(f, p, f->Method.Parameter.Count, ccExactly);
    CheckParameterTypes(*FParser, f, p, false);
    return ConditionIsTrue(p[0].Value) ? p[1].Value : p[2].Value;
}

// Clamps p[0] into [p[1], p[2]]. If the value or the lower bound is a float, the clamp runs in
// long double and returns Double. Otherwise all three are converted to Int64, and a float upper
// bound alone is converted too. The bounds are not reordered: a value below lo gives lo, otherwise
// a value above hi gives hi.
TValue TMethod::EnsureRangeMethod(PFunction f, PType, const TParameterArray& p) {
    CheckParameterCount(f, p, f->Method.Parameter.Count, ccExactly);
    CheckParameterTypes(*FParser, f, p, false);
    if (IsFloatType(p[0].Value.ValueType) || IsFloatType(p[1].Value.ValueType)) {
        const long double v = ValueAsExtended(p[0].Value), lo = ValueAsExtended(p[1].Value),
                          hi = ValueAsExtended(p[2].Value);
        long double r = v < lo ? lo : (v > hi ? hi : v);
        return MakeValue<double>(static_cast<double>(r));
    }
    const int64_t v = ConvertValue(p[0].Value, vtInt64).Signed64(), lo = ConvertValue(p[1].Value, vtInt64).Signed64(),
                  hi = ConvertValue(p[2].Value, vtInt64).Signed64();
    return MakeValue<int64_t>(v < lo ? lo : (v > hi ? hi : v));
}

// Parses the parameter's source text with parseInt64 and throws EConvertError quoting that text
// when parsing fails.
TValue TMethod::StrToIntMethod(PFunction f, PType, const TParameterArray& p) {
    CheckParameterCount(f, p, f->Method.Parameter.Count, ccExactly);
    CheckParameterTypes(*FParser, f, p, true);
    std::string s = textOf(p[0]);
    auto v = parseInt64(s);
    if (!v) throw EConvertError("'" + s + "' is not a valid integer value");
    return MakeValue<int64_t>(*v);
}

// The first parameter must be a string and the second must not be. Text that parseInt64 rejects
// yields the second parameter's Value converted to Int64 instead of an error.
TValue TMethod::StrToIntDefMethod(PFunction f, PType, const TParameterArray& p) {
    CheckParameterCount(f, p, f->Method.Parameter.Count, ccExactly);
    CheckParameterType(*FParser, f, 0, true, p[0].THandle);
    CheckParameterType(*FParser, f, 1, false, p[1].THandle);
    auto v = parseInt64(textOf(p[0]));
    return MakeValue<int64_t>(v ? *v : ConvertValue(p[1].Value, vtInt64).Signed64());
}

// Parses with the separator currently set in processNumberFormat, so an earlier
// SetDecimalSeparator changes how later texts read. The long double result is narrowed to Double.
TValue TMethod::StrToFloatMethod(PFunction f, PType, const TParameterArray& p) {
    CheckParameterCount(f, p, f->Method.Parameter.Count, ccExactly);
    CheckParameterTypes(*FParser, f, p, true);
    std::string s = textOf(p[0]);
    auto v = parseLongDouble(s, processNumberFormat().decimalSeparator);
    if (!v) throw EConvertError("'" + s + "' is not a valid floating point value");
    return MakeValue<double>(static_cast<double>(*v));
}

// Same parsing as StrToFloat. On failure the default parameter's Value is returned, also as
// Double.
TValue TMethod::StrToFloatDefMethod(PFunction f, PType, const TParameterArray& p) {
    CheckParameterCount(f, p, f->Method.Parameter.Count, ccExactly);
    CheckParameterType(*FParser, f, 0, true, p[0].THandle);
    CheckParameterType(*FParser, f, 1, false, p[1].THandle);
    auto v = parseLongDouble(textOf(p[0]), processNumberFormat().decimalSeparator);
    return MakeValue<double>(static_cast<double>(v ? *v : ValueAsExtended(p[1].Value)));
}

// The lock is taken before the checks and held through the nested evaluation, so Parse calls from
// any parser run one at a time. Optimization is on only when the second parameter converts to
// exactly the parser's TrueValue. That setting is applied to the parse manager before the unquoted
// text is evaluated, by the manager when there is one and by the parser itself otherwise.
TValue TMethod::ParseMethod(PFunction f, PType, const TParameterArray& p) {
    std::lock_guard<std::recursive_mutex> guard(ParseLock());
    CheckParameterRange(f, p, 1, 2);
    CheckParameterType(*FParser, f, 0, true, p[0].THandle);
    if (p.size() > 1) CheckParameterType(*FParser, f, 1, false, p[1].THandle);
    TParseManager* manager = FParser->ParseManager();
    const bool optimization =
        p.size() > 1 && ConvertValue(p[1].Value, vtInteger).Signed32() == FParser->TrueValue();
    if (manager) manager->SetOptimization(optimization);
    std::string text = UnquoteParameterOf(textOf(p[0]), f->Name.ToString(), FParser->Bracket());
    if (manager) return manager->AsValue(text);
    return FParser->AsValue(text);
}

// The parser's own truth constants as Integer values. ParseMethod compares against TrueValue
// rather than a fixed 1.
TValue TMethod::TrueMethod(PFunction, PType) { return MakeValue<int32_t>(FParser->TrueValue()); }
TValue TMethod::FalseMethod(PFunction, PType) { return MakeValue<int32_t>(FParser->FalseValue()); }

// EngineEpsilon is narrowed to double on the way out.
TValue TMethod::GetEpsilonMethod(PFunction, PType) { return MakeValue<double>(static_cast<double>(EngineEpsilon)); }

// Stores the value at full Extended precision and always returns TrueValue. Later reads of
// EngineEpsilon, such as GetEpsilon, see the new value.
TValue TMethod::SetEpsilonMethod(PFunction f, PType, const TParameterArray& p) {
    CheckParameterCount(f, p, f->Method.Parameter.Count, ccExactly);
    CheckParameterTypes(*FParser, f, p, false);
    EngineEpsilon = ValueAsExtended(ConvertValue(p[0].Value, vtExtended));
    return MakeValue<int32_t>(FParser->TrueValue());
}

// Accepts exactly one character with a code below 128, so the separator fits a single char. An
// empty or longer text, or a code of 128 or more, returns false and leaves the format unchanged.
TValue TMethod::SetDecimalSeparatorMethod(PFunction f, PType, const TParameterArray& p) {
    CheckParameterCount(f, p, f->Method.Parameter.Count, ccExactly);
    CheckParameterTypes(*FParser, f, p, true);
    const int32_t n = p[0].Text.Length();
    if (n != 1 || p[0].Text.Chars[0] >= 128) return BoolValue(false);
    processNumberFormat().decimalSeparator = static_cast<char>(p[0].Text.Chars[0]);
    return BoolValue(true);
}

}  // namespace quor
