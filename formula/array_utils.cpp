/*
 * Implements the byte-buffer, array, sort and search helpers. The byte functions copy, insert,
 * delete and fill at offsets inside buffers the caller owns, and they never resize those buffers.
 * AddRange feeds AddGenerated, which appends each value through AddInteger. AddInteger and
 * AddString scan linearly for an existing value when Unique is set. QuickSort and BinarySearch
 * never read Data themselves: they pass it, with indices, to the caller's callbacks.
 */
#include "formula/array_utils.h"

#include <cstring>

#include "platform/random.h"
#include "platform/string_list.h"

namespace quor {

void WriteBytes(void* Dest, const void* Source, int32_t Offset, int32_t Count) {
    // memmove lets the ranges overlap. A Count of zero or less copies nothing, and Offset is not
    // checked against the buffer.
    if (Count > 0) std::memmove(static_cast<uint8_t*>(Dest) + Offset, Source, static_cast<size_t>(Count));
}

void ReadBytes(const void* Source, void* Dest, int32_t Offset, int32_t Count) {
    if (Count > 0) std::memmove(Dest, static_cast<const uint8_t*>(Source) + Offset, static_cast<size_t>(Count));
}

void ReadByteArray(const void* Source, int32_t Offset, int32_t Count, TByteDynArray& Result) {
    // Result is built in a local and swapped in whole, and a Count of zero or less leaves it
    // empty.
    TByteDynArray r(static_cast<size_t>(Count > 0 ? Count : 0));
    if (Count > 0) std::memcpy(r.data(), static_cast<const uint8_t*>(Source) + Offset, r.size());
    Result = std::move(r);
}

bool InsertBytes(void* Buffer, const void* Source, int32_t Offset, int32_t Size, int32_t Count) {
    // Offset equal to Size appends at the end. On false the buffer is untouched.
    if (Offset < 0 || Offset > Size) return false;
    auto* b = static_cast<uint8_t*>(Buffer);
    if (Count > 0) {
        // The tail moves up first. Example: Size 5, Offset 2, Count 3 moves bytes 2..4 to 5..7,
        // then Source fills bytes 2..4.
        if (Offset < Size) std::memmove(b + Offset + Count, b + Offset, static_cast<size_t>(Size - Offset));
        std::memmove(b + Offset, Source, static_cast<size_t>(Count));
    }
    return true;
}

bool DeleteBytes(void* Buffer, int32_t Offset, int32_t Count, int32_t Size) {
    // The 64-bit sum keeps Offset + Count from overflowing before it is compared.
    if (Offset < 0 || Count < 0 || static_cast<int64_t>(Offset) + Count > Size) return false;
    auto* b = static_cast<uint8_t*>(Buffer);
    // Example: Size 10, Offset 3, Count 4 gives behind 3, so bytes 7..9 move to 3..5. The caller
    // must shrink its own size afterwards.
    int32_t behind = Size - Offset - Count;
    if (behind > 0 && Count > 0) std::memmove(b + Offset, b + Offset + Count, static_cast<size_t>(behind));
    return true;
}

void FillBytes(void* Buffer, int32_t From, int32_t To, uint8_t Fill) {
    // To is exclusive, and From at or past To writes nothing.
    if (From < To) std::memset(static_cast<uint8_t*>(Buffer) + From, Fill, static_cast<size_t>(To - From));
}

void SetByteLength(TByteDynArray& A, int32_t NewLength, uint8_t Fill) {
    // A negative length clamps to 0, and Fill only sets newly added elements.
    A.resize(static_cast<size_t>(NewLength > 0 ? NewLength : 0), Fill);
}

void SetCharLength(TCharDynArray& A, int32_t NewLength, uint8_t Fill) {
    A.resize(static_cast<size_t>(NewLength > 0 ? NewLength : 0), static_cast<char>(Fill));
}

int32_t IndexOfInteger(const TIntegerDynArray& A, int32_t Value) {
    for (size_t i = 0; i < A.size(); ++i)
        if (A[i] == Value) return static_cast<int32_t>(i);
    return -1;
}

int32_t IndexOfText(const TStringDynArray& A, const std::string& Value) {
    for (size_t i = 0; i < A.size(); ++i)
        if (A[i] == Value || SameTextAscii(A[i], Value)) return static_cast<int32_t>(i);
    return -1;
}

int32_t AddInteger(TIntegerDynArray& A, int32_t Value, bool Unique) {
    // Returns -1 for a duplicate and otherwise the new element's index.
    if (Unique && IndexOfInteger(A, Value) >= 0) return -1;
    A.push_back(Value);
    return static_cast<int32_t>(A.size() - 1);
}

int32_t AddString(TStringDynArray& A, const std::string& Value, bool Unique) {
    if (Unique && IndexOfText(A, Value) >= 0) return -1;
    A.push_back(Value);
    return static_cast<int32_t>(A.size() - 1);
}

void AddGenerated(TIntegerDynArray& A, int32_t Count, const TGenerator& Generator, bool Unique, void* User) {
    if (!Generator) return;
    int32_t counter = 0;
    while (counter < Count) {
        int32_t value = 0;
        int32_t before = counter;
        // Only values the generator accepts are offered, and Unique may still drop them.
        if (Generator(counter, Count, User, value)) AddInteger(A, value, Unique);
        if (counter == before) ++counter;  // a generator that forgets to advance must not hang the loop
    }
}

void AddRange(TIntegerDynArray& A, int32_t First, int32_t Count, bool Unique) {
    AddGenerated(
        A, Count,
        [First](int32_t& counter, int32_t, void*, int32_t& value) {
            // Example: First 10 with Count 3 appends 10, 11 and 12.
            value = First + counter;
            ++counter;
            return true;
        },
        Unique, nullptr);
}

int32_t IndexOfItem(const void* Buffer, const void* Item, int32_t Count, int32_t ItemSize) {
    // The comparison is bytewise, so any padding bytes inside an item take part in the match.
    if (ItemSize <= 0) return -1;
    const auto* b = static_cast<const uint8_t*>(Buffer);
    for (int32_t i = 0; i < Count; ++i)
        if (std::memcmp(b + static_cast<size_t>(i) * static_cast<size_t>(ItemSize), Item,
                        static_cast<size_t>(ItemSize)) == 0)
            return i;
    return -1;
}

void QuickSort(void* Data, int32_t Low, int32_t High, const TSortCompare& Compare, const TSortExchange& Exchange,
               void* User) {
    if (!Compare || !Exchange) return;
    int32_t l = Low, r = High;
    while (l < r) {
        // The pivot is tracked by index, because Compare only sees indices.
        int32_t i = l, j = r, p = (l + r) / 2;
        do {
            while (Compare(Data, i, p, User) < 0) ++i;
            while (Compare(Data, j, p, User) > 0) --j;
            if (i <= j) {
                if (i < j) {
                    // When the pivot element itself is swapped, p follows it to its new slot, so
                    // later comparisons keep using the same pivot value.
                    if (p == i)
                        p = j;
                    else if (p == j)
                        p = i;
                    Exchange(Data, i, j, User);
                }
                ++i;
                --j;
            }
        } while (i <= j);
        // Only the left part recurses, while the right part continues in this loop through l = i.
        if (l < j) QuickSort(Data, l, j, Compare, Exchange, User);
        l = i;
    }
}

int32_t BinarySearch(void* Data, int32_t Low, int32_t High, const TSearchCompare& Compare, const void* Item,
                     void* User) {
    if (!Compare) return -1;
    int32_t l = Low, r = High;
    while (l <= r) {
        // The 64-bit sum keeps l + r from overflowing.
        int32_t m = static_cast<int32_t>((static_cast<int64_t>(l) + r) / 2);
        int32_t c = Compare(Data, Item, m, User);
        // Only exactly -1 or 1 narrows the range. Any other result, such as 2, counts as a match.
        if (c == -1)
            r = m - 1;
        else if (c == 1)
            l = m + 1;
        else
            return m;
    }
    return -1;
}

void RandomizeAtStartup() { randomizeFromClock(); }

}  // namespace quor
