/*
 * Implements all tolerant comparisons through one equality test, the rotating string hash for
 * ASCII and non-ASCII text, and the integer load and save of the shared bit manager.
 */
#include "formula/number_utils.h"

#include <cmath>
#include <string>

#include "platform/numtext.h"

namespace quor {

long double EngineEpsilon = 0;

namespace {

// The tolerance in force is an explicit Epsilon, else EngineEpsilon, else 1e-16 times the smaller
// magnitude with a floor of 1e-16. Example: 1e6 against 1e6 + 1e-11 gets 1e-10 and counts as
// equal, while 0.5 gets the 1e-16 floor.
long double effectiveEpsilon(long double a, long double b, long double e) {
    if (e != 0) return e;
    if (EngineEpsilon != 0) return EngineEpsilon;
    return std::fmax(std::fmin(std::fabs(a), std::fabs(b)) * 1E-16L, 1E-16L);
}

// 0 when the same within the tolerance, else -1 or +1.
int relation(long double a, long double b, long double eps) {
    if (SameValueEps(a, b, eps)) return 0;
    return a < b ? -1 : 1;
}

}  // namespace

bool SameValueEps(long double A, long double B, long double Epsilon) {
    // A NaN on either side counts as the same as anything. For it, AboveOrEqualEps and
    // BelowOrEqualEps hold while AboveEps and BelowEps fail.
    if (std::isnan(A) || std::isnan(B)) return true;
    long double e = effectiveEpsilon(A, B, Epsilon);
    // Identical values differ by 0, infinities included (whose difference
    // would be NaN); a tolerance never reaches from a finite value to an
    // infinity, nor from one infinity to the other.
    if (A == B) return 0 <= e;
    if (std::isinf(A) || std::isinf(B)) return false;
    if (A > B) return A - B <= e;
    return B - A <= e;
}

bool AboveEps(long double A, long double B, long double Epsilon) { return relation(A, B, Epsilon) == 1; }
bool AboveOrEqualEps(long double A, long double B, long double Epsilon) { return relation(A, B, Epsilon) != -1; }
bool BelowEps(long double A, long double B, long double Epsilon) { return relation(A, B, Epsilon) == -1; }
bool BelowOrEqualEps(long double A, long double B, long double Epsilon) { return relation(A, B, Epsilon) != 1; }

uint32_t StringHash(std::u16string_view Text) {
    uint32_t h = 0;
    // Example: "ab" gives 0x61, then rotl(0x61, 2) = 0x184, and 0x184 xor 0x62 = 0x1E6.
    for (char16_t c : Text) h = ((h << 2) | (h >> 30)) ^ static_cast<uint32_t>(c);
    return h;
}

uint32_t StringHash(std::string_view Utf8Text) {
    // ASCII text (every name and key of the engine) needs no conversion.
    uint32_t h = 0;
    for (char c : Utf8Text) {
        auto b = static_cast<unsigned char>(c);
        // At the first non-ASCII byte the whole text is rehashed as UTF-16. ASCII bytes equal
        // their UTF-16 code units, so ASCII text hashes the same through either overload.
        if (b >= 0x80) return StringHash(std::u16string_view(utf8ToUtf16(Utf8Text)));
        h = ((h << 2) | (h >> 30)) ^ b;
    }
    return h;
}

void TBits::SetBit(int Index, bool Value) {
    if (Index < 0) return;
    if (Index >= Size()) SetSize(Index + 1);
    FBits[static_cast<size_t>(Index)] = Value;
}

int TBits::OpenBit() const {
    for (int i = 0; i < Size(); ++i)
        if (!FBits[static_cast<size_t>(i)]) return i;
    // When every bit is set, including the empty set, the result is Size(), one past the end.
    return Size();
}

void TBitManager::Open(int64_t Value) {
    // Resizes to the integer's width first, so bits left beyond it from earlier use are dropped.
    // Bit i is bit i of the value, least significant first.
    SetSize(64);
    auto u = static_cast<uint64_t>(Value);
    for (int i = 0; i < 64; ++i) SetBit(i, (u >> i) & 1u);
}

void TBitManager::Open(int32_t Value) {
    SetSize(32);
    auto u = static_cast<uint32_t>(Value);
    for (int i = 0; i < 32; ++i) SetBit(i, (u >> i) & 1u);
}

void TBitManager::Open(uint8_t Value) {
    SetSize(8);
    for (int i = 0; i < 8; ++i) SetBit(i, (Value >> i) & 1u);
}

void TBitManager::Save(int64_t& Value) const {
    uint64_t u = 0;
    // Reads only up to the smaller of the width and Size(). Bits past Size() count as clear.
    for (int i = 0; i < 64 && i < Size(); ++i)
        if (Bit(i)) u |= uint64_t{1} << i;
    Value = static_cast<int64_t>(u);
}

void TBitManager::Save(int32_t& Value) const {
    uint32_t u = 0;
    for (int i = 0; i < 32 && i < Size(); ++i)
        if (Bit(i)) u |= uint32_t{1} << i;
    Value = static_cast<int32_t>(u);
}

void TBitManager::Save(uint8_t& Value) const {
    unsigned u = 0;
    for (int i = 0; i < 8 && i < Size(); ++i)
        if (Bit(i)) u |= 1u << i;
    Value = static_cast<uint8_t>(u);
}

TBitManager& BitManager() {
    static TBitManager manager;
    return manager;
}

}  // namespace quor
