#pragma once
// Reading of the model's own binary files and streams (category outputs,
// stored summaries, checkpoints) with every count checked against the bytes
// left before anything is allocated, and errors that name the file and the
// byte offset where the damage was found.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/textio.h"

namespace quor {

class TStoredReader {
public:
    // `source` names the file (or stream) in error messages; the bytes must
    // outlive the reader.
    TStoredReader(const uint8_t* data, size_t size, std::string source);
    TStoredReader(const std::vector<uint8_t>& bytes, std::string source)
        : TStoredReader(bytes.data(), bytes.size(), std::move(source)) {}

    uint8_t u8(const char* what);
    int32_t i32(const char* what);
    int64_t i64(const char* what);
    double f64(const char* what);
    void bytes(void* out, size_t n, const char* what);
    // A stream string: Int32 byte count, then UTF-16LE code units. A count of
    // 0 is the empty text; a negative or odd count, or one beyond the end,
    // is damage.
    std::string string(const char* what);
    // A count of items of `itemBytes` bytes each that must follow; throws
    // when negative or when the items cannot fit in what is left.
    size_t count(const char* what, size_t itemBytes);
    // An array's high index (length - 1); -1 is the empty array.
    size_t highIndex(const char* what, size_t itemBytes);
    // Reads a high index and the doubles it announces.
    std::vector<double> doubles(const char* what);

    size_t offset() const { return size_ - static_cast<size_t>(end_ - p_); }
    size_t remaining() const { return static_cast<size_t>(end_ - p_); }
    const std::string& source() const { return source_; }
    // Throws FileError "<source>, byte offset N: <text>".
    [[noreturn]] void fail(const std::string& text) const;
    [[noreturn]] void failAt(size_t offset, const std::string& text) const;

private:
    void need(size_t n, const char* what);
    const uint8_t* p_;
    const uint8_t* end_;
    size_t size_;
    std::string source_;
};

// A vector's stream form: Int32 length, then the doubles.
void WriteDoubleVector(BinaryWriter& stream, const std::vector<double>& v);
std::vector<double> ReadDoubleVector(TStoredReader& stream, const char* what);
// An array with its high index (length - 1) in front.
void WriteHighIndexDoubles(BinaryWriter& stream, const std::vector<double>& v);

}  // namespace quor
