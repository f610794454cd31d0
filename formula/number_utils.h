#pragma once
// Tolerant float comparisons with the process-wide tolerance, the 32-bit text
// hash of the hashed list, and a bit set loaded from and saved to integers.
#include <cstdint>
#include <string_view>
#include <vector>

namespace quor {

// The one tolerance of every floating comparison of the process; 0 means the
// default relative rule. Written by the SetEpsilon built-in for all parsers.
extern long double EngineEpsilon;

bool SameValueEps(long double A, long double B, long double Epsilon = 0);
bool AboveEps(long double A, long double B, long double Epsilon = 0);
bool AboveOrEqualEps(long double A, long double B, long double Epsilon = 0);
bool BelowEps(long double A, long double B, long double Epsilon = 0);
bool BelowOrEqualEps(long double A, long double B, long double Epsilon = 0);

// h := rotl(h, 2) xor c over the UTF-16 code units of the text.
uint32_t StringHash(std::u16string_view Text);
// The same over the UTF-16 code units of a UTF-8 text.
uint32_t StringHash(std::string_view Utf8Text);

// A resizable ordered set of bits, addressed from 0.
class TBits {
public:
    virtual ~TBits() = default;
    int Size() const { return static_cast<int>(FBits.size()); }
    void SetSize(int Value) { FBits.resize(Value < 0 ? 0 : static_cast<size_t>(Value), false); }
    bool Bit(int Index) const { return Index >= 0 && Index < Size() && FBits[static_cast<size_t>(Index)]; }
    // Setting a bit beyond the end grows the set.
    void SetBit(int Index, bool Value);
    int OpenBit() const;  // the first clear bit, or Size()

private:
    std::vector<bool> FBits;
};

class TBitManager : public TBits {
public:
    virtual void Open(int64_t Value);
    virtual void Open(int32_t Value);
    virtual void Open(uint8_t Value);
    virtual void Save(int64_t& Value) const;
    virtual void Save(int32_t& Value) const;
    virtual void Save(uint8_t& Value) const;
};

// The one bit manager of the process, made on first use.
TBitManager& BitManager();

}  // namespace quor
