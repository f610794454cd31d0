#pragma once
// Tagged numbers of the formula engine: a type code and a raw 16-byte
// payload, 24 bytes in all, laid out exactly as compiled scripts carry them
// (type byte at 0, payload from byte 8). Integers wrap, floats widen to the
// 80-bit extended format, and nothing here ever traps.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quor {

static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the 80-bit x87 extended format");

enum TValueType : uint8_t {
    vtUnknown = 0,
    vtByte = 1,
    vtShortint = 2,
    vtWord = 3,
    vtSmallint = 4,
    vtLongword = 5,
    vtInteger = 6,
    vtInt64 = 7,
    vtSingle = 8,
    vtDouble = 9,
    vtExtended = 10,
};

struct TWordRec {
    uint8_t Lo, Hi;
};
struct TLongRec {
    uint16_t Lo, Hi;
};
struct TInt64Rec {
    uint32_t Lo, Hi;
};

// Only the member that ValueType names has a meaning; setting one writes the
// type code and that member's bytes and leaves the other payload bytes alone.
struct TValue {
    TValueType ValueType = vtUnknown;
    uint8_t Reserved[7] = {};
    uint8_t ByteArray[16] = {};

    template <class T>
    T Read() const {
        T v{};
        std::memcpy(&v, ByteArray, Width<T>());
        return v;
    }
    template <class T>
    void Write(T v) {
        std::memcpy(ByteArray, &v, Width<T>());
    }
    template <class T>
    static constexpr size_t Width() {
        return std::is_same_v<T, long double> ? 10 : sizeof(T);
    }

    uint8_t Unsigned8() const { return Read<uint8_t>(); }
    int8_t Signed8() const { return Read<int8_t>(); }
    uint16_t Unsigned16() const { return Read<uint16_t>(); }
    int16_t Signed16() const { return Read<int16_t>(); }
    uint32_t Unsigned32() const { return Read<uint32_t>(); }
    int32_t Signed32() const { return Read<int32_t>(); }
    int64_t Signed64() const { return Read<int64_t>(); }
    float Float32() const { return Read<float>(); }
    double Float64() const { return Read<double>(); }
    // Loaded straight from the payload: a byte-wise copy right after the
    // value was stored would stall the load.
    long double Float80() const {
        typedef long double unalignedExtended __attribute__((aligned(1), may_alias));
        return *reinterpret_cast<const unalignedExtended*>(ByteArray);
    }
    TWordRec WordRec() const { return Read<TWordRec>(); }
    TLongRec LongRec() const { return Read<TLongRec>(); }
    TInt64Rec Int64Rec() const { return Read<TInt64Rec>(); }
};
static_assert(sizeof(TValue) == 24 && offsetof(TValue, ByteArray) == 8, "script layout of a value");

using PValue = TValue*;
using TValueArray = std::vector<TValue>;

// Binds an engine value to a variable the caller owns; reads and writes go to
// the caller's memory at the moment of evaluation.
struct TLiveValue {
    TValueType ValueType = vtUnknown;
    union {
        uint8_t* Unsigned8;
        int8_t* Signed8;
        uint16_t* Unsigned16;
        int16_t* Signed16;
        uint32_t* Unsigned32;
        int32_t* Signed32;
        int64_t* Signed64;
        float* Float32;
        double* Float64;
        long double* Float80;
        void* Pointer = nullptr;
    };
};

// The 8-bit integer 0: where every fresh result starts.
extern const TValue EmptyValue;

struct TVariable {
    std::string Name;
    PValue Variable = nullptr;  // not owned
};
using TVariableArray = std::vector<TVariable>;

struct TVariableData {
    std::string Name;
    bool Optimizable = false;
    TValueType ReturnType = vtUnknown;
};

// --- construction and bindings
void SetValue(TValue& V, uint8_t X);
void SetValue(TValue& V, int8_t X);
void SetValue(TValue& V, uint16_t X);
void SetValue(TValue& V, int16_t X);
void SetValue(TValue& V, uint32_t X);
void SetValue(TValue& V, int32_t X);
void SetValue(TValue& V, int64_t X);
void SetValue(TValue& V, float X);
void SetValue(TValue& V, double X);
void SetValue(TValue& V, long double X);
template <class T>
TValue MakeValue(T X) {
    TValue v;
    SetValue(v, X);
    return v;
}

TLiveValue MakeLiveValue(uint8_t* P);
TLiveValue MakeLiveValue(int8_t* P);
TLiveValue MakeLiveValue(uint16_t* P);
TLiveValue MakeLiveValue(int16_t* P);
TLiveValue MakeLiveValue(uint32_t* P);
TLiveValue MakeLiveValue(int32_t* P);
TLiveValue MakeLiveValue(int64_t* P);
TLiveValue MakeLiveValue(float* P);
TLiveValue MakeLiveValue(double* P);
TValue ReadLiveValue(const TLiveValue& L);
bool AssignLiveValue(const TLiveValue& L, const TValue& V);
int32_t AppendValue(TValueArray& A, const TValue& V);

// --- type queries
TValueType WiderValueType(TValueType T);
bool IsTypeAtLeast(TValueType Candidate, TValueType Minimum);
TValueType SmallestIntegerType(int64_t X);
bool IsNegativeValue(const TValue& V);
inline bool IsIntegerType(TValueType T) { return T >= vtByte && T <= vtInt64; }
inline bool IsFloatType(TValueType T) { return T >= vtSingle && T <= vtExtended; }

// --- text (the process-wide decimal separator applies)
void StrToValue(std::string_view Text, TValue& Result);
bool TryStrToValue(std::string_view Text, TValue& Result);
std::string ValueToStr(const TValue& V);

// --- conversion and arithmetic

// An Extended value as the double it rounds to (nearest, ties to even), read
// as the two integer parts an extended store writes: a value just stored is
// read back without waiting for the store to complete, as a load of all ten
// bytes at once would. False (D untouched) unless the value and the double
// are normal and the x87 unit rounds to nearest, as a cast would then.
inline bool ExtendedAsDouble(const TValue& V, double& D) {
    uint64_t m;
    uint16_t se;
    std::memcpy(&m, V.ByteArray, 8);
    std::memcpy(&se, V.ByteArray + 8, 2);
    const int e = (se & 0x7FFF) - 16383;
    if (e < -1022 || e > 1023 || !(m >> 63)) return false;
    uint16_t cw;
    __asm__("fnstcw %0" : "=m"(cw));
    if (cw & 0x0C00) return false;
    uint64_t mant = m >> 11;
    const uint64_t rest = m & 0x7FF;
    if (rest > 0x400 || (rest == 0x400 && (mant & 1))) ++mant;
    int biased = e + 1023;
    if (mant >> 53) {
        mant >>= 1;
        ++biased;
    }
    if (biased > 2046) return false;
    const uint64_t bits = (static_cast<uint64_t>(se >> 15) << 63) | (static_cast<uint64_t>(biased) << 52) |
                          (mant & ((uint64_t{1} << 52) - 1));
    std::memcpy(&D, &bits, 8);
    return true;
}

void ConvertValue(const TValue& V, TValueType Target, TValue& Result);
inline TValue ConvertValue(const TValue& V, TValueType Target) {
    TValue r;
    double d;
    // The conversion every costing step makes of every result, inline.
    if (V.ValueType == vtExtended && Target == vtDouble && ExtendedAsDouble(V, d)) {
        r.ValueType = vtDouble;
        r.Write(d);
        return r;
    }
    ConvertValue(V, Target, r);
    return r;
}
// Operation: 0 add, 1 subtract, 2 multiply, 3 remainder, 4 divide. An integer
// remainder by zero raises EParserError "Division by zero".
void ValueArithmetic(const TValue& L, const TValue& R, uint8_t Operation, TValue& Result);
inline TValue ValueArithmetic(const TValue& L, const TValue& R, uint8_t Operation) {
    TValue r;
    ValueArithmetic(L, R, Operation, r);
    return r;
}
// For vtUnknown nothing is written to Result.
void NegateValue(const TValue& V, TValue& Result);
void AbsValue(const TValue& V, TValue& Result);

// Widening helpers shared by the engine: the value as a signed 64-bit integer
// (unsigned types zero-extended) and as an extended float.
int64_t ValueAsInt64Bits(const TValue& V);
long double ValueAsExtended(const TValue& V);
// Nearest integer, ties to even; NaN, infinities and values outside the
// signed 64-bit range give its minimum.
int64_t RoundToInt64OrMin(long double X);

// --- named values
int32_t AppendVariable(TVariableArray& A, const std::string& Name, PValue Variable);
void UniqueVariableName(std::string& Result);
TVariableData MakeVariableData(const std::string& Name, bool Optimizable, TValueType ReturnType);

}  // namespace quor
