/*
 * Decodes little-endian integers, doubles, UTF-16 strings and counted arrays from a byte buffer
 * and writes the matching double arrays. Every read goes through need, which throws FileError
 * naming the source and byte offset before anything is copied, so the cursor never passes the end.
 * Counts and high indexes are checked against the bytes left before any vector is sized, so a
 * damaged count fails instead of allocating.
 */
#include "model/stored_reader.h"

#include <bit>
#include <cstring>

#include "platform/numtext.h"

namespace quor {

TStoredReader::TStoredReader(const uint8_t* data, size_t size, std::string source)
    : p_(data), end_(data + size), size_(size), source_(std::move(source)) {}

// fail passes the current offset; string, count and highIndex pass the offset where the count
// began, so the message points at the bad field.
void TStoredReader::failAt(size_t at, const std::string& text) const {
    throw FileError(source_ + ", byte offset " + std::to_string(at) + ": " + text);
}

void TStoredReader::fail(const std::string& text) const { failAt(offset(), text); }

void TStoredReader::need(size_t n, const char* what) {
    if (remaining() < n)
        fail(std::string("the data ends inside ") + what + " (" + std::to_string(n) + " bytes needed, " +
             std::to_string(remaining()) + " left)");
}

void TStoredReader::bytes(void* out, size_t n, const char* what) {
    need(n, what);
    // A zero-byte read copies nothing but still goes through need.
    if (n) std::memcpy(out, p_, n);
    p_ += n;
}

uint8_t TStoredReader::u8(const char* what) {
    uint8_t v;
    bytes(&v, 1, what);
    return v;
}

int32_t TStoredReader::i32(const char* what) {
    uint8_t b[4];
    bytes(b, 4, what);
    // Builds the value from explicit little-endian bytes, whatever the host order: bytes 01 00 00
    // 00 give 1, FF FF FF FF give -1.
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

int64_t TStoredReader::i64(const char* what) {
    uint8_t b[8];
    bytes(b, 8, what);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
    return static_cast<int64_t>(v);
}

double TStoredReader::f64(const char* what) {
    const uint64_t bits = static_cast<uint64_t>(i64(what));
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

std::string TStoredReader::string(const char* what) {
    const size_t at = offset();
    const int32_t n = i32(what);
    // UTF-16 units are two bytes each, so an odd count cannot be whole units; a count of 6 gives
    // three units.
    if (n < 0 || (n & 1) != 0)
        failAt(at, std::string("bad byte count ") + std::to_string(n) + " of " + what);
    if (static_cast<size_t>(n) > remaining())
        failAt(at, std::string("byte count ") + std::to_string(n) + " of " + what + " runs past the end (" +
                       std::to_string(remaining()) + " bytes left)");
    std::u16string units(static_cast<size_t>(n) / 2, u'\0');
    for (auto& u : units) {
        u = static_cast<char16_t>(p_[0] | (p_[1] << 8));
        p_ += 2;
    }
    return utf16ToUtf8(units);
}

size_t TStoredReader::count(const char* what, size_t itemBytes) {
    const size_t at = offset();
    const int32_t n = i32(what);
    if (n < 0) failAt(at, std::string("negative ") + what + " " + std::to_string(n));
    // Dividing what is left, rather than multiplying n by itemBytes, cannot overflow; an itemBytes
    // of 0 skips this check.
    if (itemBytes && static_cast<size_t>(n) > remaining() / itemBytes)
        failAt(at, std::string(what) + " " + std::to_string(n) + " needs more than the " +
                       std::to_string(remaining()) + " bytes left");
    return static_cast<size_t>(n);
}

size_t TStoredReader::highIndex(const char* what, size_t itemBytes) {
    const size_t at = offset();
    const int32_t h = i32(what);
    if (h < -1) failAt(at, std::string("bad high index ") + std::to_string(h) + " of " + what);
    // Widening before adding 1 keeps a high index of INT32_MAX from overflowing; -1 gives 0 items.
    const size_t n = static_cast<size_t>(int64_t(h) + 1);
    if (itemBytes && n > remaining() / itemBytes)
        failAt(at, std::string("high index ") + std::to_string(h) + " of " + what + " needs more than the " +
                       std::to_string(remaining()) + " bytes left");
    return n;
}

std::vector<double> TStoredReader::doubles(const char* what) {
    std::vector<double> v(highIndex(what, 8));
    for (double& d : v) d = f64(what);
    return v;
}

namespace {

// The values as f64 writes them, one append for the lot: a category output
// file is millions of Doubles in short arrays.
void writeDoubles(BinaryWriter& stream, const std::vector<double>& v) {
    // On a little-endian host the doubles' memory already has f64's byte order, so one append
    // gives the same bytes.
    if constexpr (std::endian::native == std::endian::little) {
        if (!v.empty()) stream.bytes(v.data(), v.size() * sizeof(double));
    } else {
        for (double d : v) stream.f64(d);
    }
}

}  // namespace

void WriteDoubleVector(BinaryWriter& stream, const std::vector<double>& v) {
    stream.i32(static_cast<int32_t>(v.size()));
    writeDoubles(stream, v);
}

std::vector<double> ReadDoubleVector(TStoredReader& stream, const char* what) {
    std::vector<double> v(stream.count(what, 8));
    for (double& d : v) d = stream.f64(what);
    return v;
}

void WriteHighIndexDoubles(BinaryWriter& stream, const std::vector<double>& v) {
    // An empty vector writes -1, which highIndex reads back as 0 items.
    stream.i32(static_cast<int32_t>(v.size()) - 1);
    writeDoubles(stream, v);
}

}  // namespace quor
