#pragma once
// Byte-buffer, array, sort and search helpers over the engine's plain arrays.
// Sorting and searching work on an index range through callbacks, so one
// implementation serves every array layout and nothing is copied for it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formula/text_builder.h"
#include "formula/text_utils.h"

namespace quor {

using TByteDynArray = std::vector<uint8_t>;
using TIntegerDynArray = std::vector<int32_t>;

// Negative when item I sorts before item J, positive when after, 0 when equal.
using TSortCompare = std::function<int8_t(void* Data, int32_t I, int32_t J, void* User)>;
using TSortExchange = std::function<void(void* Data, int32_t I, int32_t J, void* User)>;
// -1 when Item lies before the element at Index, +1 when after, else a match.
using TSearchCompare = std::function<int32_t(void* Data, const void* Item, int32_t Index, void* User)>;
// Gives a value and answers whether to append it; advances Counter.
using TGenerator = std::function<bool(int32_t& Counter, int32_t Count, void* User, int32_t& Value)>;

// Byte buffers; every copy is safe for overlapping ranges.
void WriteBytes(void* Dest, const void* Source, int32_t Offset, int32_t Count);
void ReadBytes(const void* Source, void* Dest, int32_t Offset, int32_t Count);
void ReadByteArray(const void* Source, int32_t Offset, int32_t Count, TByteDynArray& Result);
// The caller has made room for Size + Count bytes.
bool InsertBytes(void* Buffer, const void* Source, int32_t Offset, int32_t Size, int32_t Count);
bool DeleteBytes(void* Buffer, int32_t Offset, int32_t Count, int32_t Size);
void FillBytes(void* Buffer, int32_t From, int32_t To, uint8_t Fill);
void SetByteLength(TByteDynArray& A, int32_t NewLength, uint8_t Fill);
void SetCharLength(TCharDynArray& A, int32_t NewLength, uint8_t Fill);

// Arrays.
int32_t AddInteger(TIntegerDynArray& A, int32_t Value, bool Unique);
int32_t AddString(TStringDynArray& A, const std::string& Value, bool Unique);
void AddGenerated(TIntegerDynArray& A, int32_t Count, const TGenerator& Generator, bool Unique, void* User);
void AddRange(TIntegerDynArray& A, int32_t First, int32_t Count, bool Unique);
int32_t IndexOfItem(const void* Buffer, const void* Item, int32_t Count, int32_t ItemSize);
int32_t IndexOfInteger(const TIntegerDynArray& A, int32_t Value);
// Ordinal comparison ignoring the case of ASCII letters.
int32_t IndexOfText(const TStringDynArray& A, const std::string& Value);

// Hoare partition sort on Low..High inclusive; not stable.
void QuickSort(void* Data, int32_t Low, int32_t High, const TSortCompare& Compare, const TSortExchange& Exchange,
               void* User);
int32_t BinarySearch(void* Data, int32_t Low, int32_t High, const TSearchCompare& Compare, const void* Item,
                     void* User);

// Seeds the process-wide generator from the clock; every program calls it at
// start-up, before it sets a seed of its own.
void RandomizeAtStartup();

}  // namespace quor
