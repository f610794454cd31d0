/*
 * Keeps text in a char vector whose length is the capacity; the text fills the front and every
 * byte after it is NUL. FIndex holds the position of the last character, or -1 when that is
 * unknown, in which case Size finds it again by scanning back over the trailing NULs. Append and
 * Insert call IncreaseCapacity first, which grows the vector by the increase factor, then copy
 * bytes and advance the end with MoveEnd. Delete, SetCapacity and Clear zero or drop what they
 * vacate, so that scan stays correct.
 */
#include "formula/text_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quor {

namespace {

// Reallocate never sizes the buffer below this, so SetCapacity(0) or Clear still leaves 1024
// bytes.
constexpr int32_t kMinimumLength = 1024;

// n times the factor, rounded half to even; a factor that is not a finite
// positive number, or a product beyond the 32-bit range, gives no figure.
int64_t scaled(int64_t n, long double factor) {
    if (!std::isfinite(factor) || factor <= 0) return -1;
    // Example: n 1100 with factor 2 gives 2200, and with factor 0.5 gives 550. The negated range
    // test below also rejects a NaN product.
    long double r = std::nearbyintl(static_cast<long double>(n) * factor);
    if (!(r >= 0 && r <= static_cast<long double>(std::numeric_limits<int32_t>::max()))) return -1;
    return static_cast<int64_t>(r);
}

}  // namespace

TTextBuilder::TTextBuilder(int32_t ACapacity) { SetCapacity(ACapacity); }

TTextBuilder::TTextBuilder(std::string_view AText) : TTextBuilder(1024) { Append(AText); }

void TTextBuilder::Error(const std::string& Msg) { throw ETextBuilderError(Msg); }

void TTextBuilder::UpdateSize() {
    // Scans from the last byte back to the last non-NUL one. An all-NUL buffer leaves -1, so Size
    // reports 0 and scans again on its next call.
    int32_t i = Capacity() - 1;
    while (i >= 0 && FCharArray[static_cast<size_t>(i)] == '\0') --i;
    FIndex = i;
}

int32_t TTextBuilder::Size() {
    if (FIndex == -1) UpdateSize();
    return FIndex + 1;
}

void TTextBuilder::MoveEnd(int32_t Delta) {
    // A move past the last byte leaves FIndex -1, so the next Size scans instead of trusting it.
    FIndex += Delta;
    if (FIndex > Capacity() - 1) FIndex = -1;
}

void TTextBuilder::Reallocate(int32_t NewLength) {
    // resize fills added bytes with NUL and cuts the vector when it is smaller.
    FCharArray.resize(static_cast<size_t>(std::max(NewLength, kMinimumLength)), '\0');
}

void TTextBuilder::SetCapacity(int32_t Value) {
    if (Value < 0) Value = 0;
    if (Value == Capacity()) return;
    int32_t size = Size();
    // Shrinking below the text first zeroes the cut-off characters and moves the end to Value - 1,
    // so the text keeps Value characters. Reallocate still keeps at least kMinimumLength bytes.
    if (Value < size) {
        std::fill(FCharArray.begin() + Value, FCharArray.begin() + size, '\0');
        FIndex = Value - 1;
    }
    Reallocate(Value);
}

void TTextBuilder::IncreaseCapacity(int32_t Count) {
    // Example: size 1000, Count 100, capacity 1024 gives needed 1100, which factor 2 scales to
    // 2200. A factor that scaled rejects yields -1, so needed itself is used.
    int64_t needed = static_cast<int64_t>(Size()) + std::max(Count, 0);
    if (Capacity() >= needed) return;
    if (needed > std::numeric_limits<int32_t>::max()) Error("Text too long");
    // Whatever the factor, never less than what is needed.
    int64_t grown = std::max(needed, scaled(needed, FIncreaseFactor));
    SetCapacity(static_cast<int32_t>(grown));
}

void TTextBuilder::Append(const char* Data, int32_t Count) {
    if (Count <= 0) return;
    IncreaseCapacity(Count);
    int32_t size = Size();
    // Size is read after the growth, so at least Count free bytes follow it.
    std::memcpy(FCharArray.data() + size, Data, static_cast<size_t>(Count));
    MoveEnd(Count);
}

void TTextBuilder::Append(std::string_view Text) { Append(Text.data(), static_cast<int32_t>(Text.size())); }

void TTextBuilder::Append(std::string_view Text, std::string_view Delimiter) {
    if (Size() > 0) Append(Delimiter);
    Append(Text);
}

bool TTextBuilder::Insert(const char* Data, int32_t Count, int32_t Index) {
    // Capacity grows before Index is checked, so an Insert refused for its index can still leave a
    // larger buffer.
    if (Count > 0) IncreaseCapacity(Count);
    int32_t size = Size();
    if (Index < 0 || Index > size) return false;
    if (Count <= 0) return true;
    char* buf = FCharArray.data();
    // Shifts the tail right before copying in. memmove allows the overlap between source and
    // destination.
    std::memmove(buf + Index + Count, buf + Index, static_cast<size_t>(size - Index));
    std::memcpy(buf + Index, Data, static_cast<size_t>(Count));
    MoveEnd(Count);
    return true;
}

bool TTextBuilder::Insert(std::string_view Text, int32_t Index) {
    return Insert(Text.data(), static_cast<int32_t>(Text.size()), Index);
}

bool TTextBuilder::Delete(int32_t Index, int32_t Count) {
    int32_t size = Size();
    if (Index < 0 || Count < 0 || static_cast<int64_t>(Index) + Count > size) return false;
    if (Count == 0) return true;
    char* buf = FCharArray.data();
    std::memmove(buf + Index, buf + Index + Count, static_cast<size_t>(size - Index - Count));
    // Zeroes the Count bytes freed at the old end, keeping the NUL tail that UpdateSize relies on.
    std::fill(buf + size - Count, buf + size, '\0');
    MoveEnd(-Count);
    return true;
}

void TTextBuilder::Clear() {
    // Example: capacity 4096 with factor 0.75 keeps 3072. Capacity 1024 gives 768, which
    // Reallocate raises back to 1024, and a factor that scaled rejects gives 0, also raised to
    // 1024.
    int64_t keep = scaled(Capacity(), FDecreaseFactor);
    if (keep < 0) keep = 0;
    // The old bytes are dropped, so Reallocate builds an all-NUL buffer that matches FIndex -1.
    FCharArray.clear();
    FCharArray.shrink_to_fit();
    FIndex = -1;
    Reallocate(static_cast<int32_t>(std::min<int64_t>(keep, std::numeric_limits<int32_t>::max())));
}

std::string TTextBuilder::Text() {
    int32_t size = Size();
    return size > 0 ? std::string(FCharArray.data(), static_cast<size_t>(size)) : std::string();
}

}  // namespace quor
