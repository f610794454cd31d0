#pragma once
// Buffered text writers for the encodings the outputs use, all with CR LF
// line ends, and little-endian readers and writers for packed binary records.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TextEncoding {
    Utf16Le,   // no byte-order mark
    Utf8,      // no byte-order mark
    Ascii,     // "?" for anything outside 7-bit ASCII
    Ansi1252,  // Windows-1252, "?" for characters outside it
};

// Text arrives as UTF-8 and is written in the chosen encoding.
class TextFileWriter {
public:
    // Creates (or truncates) the file; throws FileError naming it on failure.
    TextFileWriter(const std::string& path, TextEncoding encoding, bool append = false);
    // Writes to a file already open for writing, which it takes over.
    TextFileWriter(std::FILE* file, const std::string& path, TextEncoding encoding);
    ~TextFileWriter();  // flushes and closes; errors then are swallowed
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    void write(std::string_view text);
    void writeLine(std::string_view text);  // text + CR LF
    void writeLine() { writeLine({}); }
    // Flushes and closes; throws FileError on a write failure.
    void close();
    const std::string& path() const { return path_; }

private:
    void flushBuffer();
    std::string path_;
    TextEncoding encoding_;
    std::FILE* file_ = nullptr;
    std::string buffer_;
};

// Whether a replacing write waits for its bytes to reach the disk before it
// renames them over the target.
enum class Durability {
    // On the disk first: a crash of the machine afterwards leaves the new
    // file whole. For what cannot simply be made again: settings, samples.
    Synced,
    // Renamed as soon as written, for what a run makes again from its inputs
    // (its outputs and logs): waiting for the disk would add as much to a
    // run as its collection does. Readers still see the earlier file or the
    // new one whole; a crash of the machine soon after can leave the file
    // empty, to be made again.
    Rerunnable,
};

// A text file that replaces its target only when complete: text goes to a
// temporary file of its own beside the target (target + ".~tmp." + process
// id + "." + a count), and commit() renames it over the target. Destroyed (or
// failing) before commit(), it removes the temporary file, so an earlier file
// of that name stays as it was. Writers of one target in several threads or
// processes each finish whole, the last rename winning. A temporary file left
// by a killed process is never read and is removed by the next write of the
// target, and by the first replacing write of this process into its folder
// (see removeStaleTempFiles).
class ReplacingTextWriter {
public:
    ReplacingTextWriter(const std::string& target, TextEncoding encoding,
                        Durability durability = Durability::Synced);
    ~ReplacingTextWriter();
    ReplacingTextWriter(const ReplacingTextWriter&) = delete;
    ReplacingTextWriter& operator=(const ReplacingTextWriter&) = delete;

    void write(std::string_view text) { writer_->write(text); }
    void writeLine(std::string_view text) { writer_->writeLine(text); }
    void writeLine() { writer_->writeLine(); }
    // The writer of the temporary file, for code that writes to a
    // TextFileWriter it does not own; commit() and discard() close it.
    TextFileWriter& writer() { return *writer_; }
    // Flushes, syncs (when Synced) and renames over the target; throws
    // FileError naming it.
    void commit();
    // Removes the temporary file without touching the target.
    void discard() noexcept;
    const std::string& target() const { return target_; }
    const std::string& tempPath() const { return temp_; }

private:
    std::string target_;
    std::string temp_;
    std::unique_ptr<TextFileWriter> writer_;
    Durability durability_;
    bool done_ = false;
};

// The temporary files of replacing writes of target now present: those of
// writes under way and those left by killed processes. Only names of exactly
// the form above count; a look-alike (a bare target + ".~tmp", anything after
// the count) is not one and no clean-up removes it.
std::vector<std::string> replacingTempFiles(const std::string& target);
// Removes from folder the temporary files of replacing writes (of any target)
// whose process no longer runs: names exactly of the form name + ".~tmp." +
// process id + "." + count, regular files or links (a link is removed, what
// it points to is not touched). Those of running processes stay; so does a
// file whose process id a live process has since been given. Returns the
// names removed. Every replacing write calls it once per folder and process,
// before its first write there.
std::vector<std::string> removeStaleTempFiles(const std::string& folder);
// Writes bytes to target through a temporary file renamed over it when
// complete; on failure the temporary file is removed and FileError raised.
void replaceFileBytes(const std::string& target, const void* data, size_t size,
                      Durability durability = Durability::Synced);
// The same with the bytes given as consecutive pieces, so a large file made
// of repeated or separately kept blocks needs no copy of it whole.
void replaceFileBytes(const std::string& target, std::span<const std::span<const uint8_t>> parts,
                      Durability durability = Durability::Synced);
// The same with the pieces made on demand: `next` is called until it returns
// an empty piece (which ends the file), and each piece need only last until
// the following call. An exception from `next` leaves the target as it was.
// `expectedSize`, when known, lets a large file's room be set aside at once
// rather than page by page as it is written; it changes no byte.
void replaceFileBytes(const std::string& target, const std::function<std::span<const uint8_t>()>& next,
                      Durability durability = Durability::Synced, size_t expectedSize = 0);

// A replacing write whose bytes are written now and put in place later:
// prepareFileBytes writes them whole to a temporary file of target's, and
// publish() renames it over target (throws FileError naming it). Dropped
// unpublished, it removes the temporary file and target stays as it was.
// For a file made early that must not stand beside the earlier files of
// the same set before the set is complete.
class PreparedReplacement {
public:
    PreparedReplacement() = default;
    PreparedReplacement(PreparedReplacement&& other) noexcept;
    PreparedReplacement& operator=(PreparedReplacement&& other) noexcept;
    ~PreparedReplacement();
    void publish();
    const std::string& target() const { return target_; }
    const std::string& tempPath() const { return temp_; }

private:
    friend PreparedReplacement prepareFileBytes(const std::string&, std::span<const std::span<const uint8_t>>,
                                                Durability);
    void drop() noexcept;
    std::string target_, temp_;  // temp_ empty: nothing to publish
    Durability durability_ = Durability::Synced;
};
PreparedReplacement prepareFileBytes(const std::string& target, std::span<const std::span<const uint8_t>> parts,
                                     Durability durability = Durability::Synced);

// Encodes UTF-8 text to the bytes of an encoding (no line-end translation).
std::string encodeText(std::string_view utf8, TextEncoding encoding);
// Decodes Windows-1252 bytes to UTF-8.
std::string decodeAnsi1252(std::string_view bytes);

// Growable byte buffer with little-endian writes.
class BinaryWriter {
public:
    void u8(uint8_t v);
    void i32(int32_t v);
    void u32(uint32_t v);
    void i64(int64_t v);
    void f64(double v);
    void f80(long double v);  // 10 bytes, the x87 extended format
    void bytes(const void* p, size_t n);
    // Int32 byte count followed by UTF-16LE code units.
    void utf16String(std::string_view utf8);
    const std::vector<uint8_t>& data() const { return data_; }
    // Hands the bytes over, leaving the writer empty.
    std::vector<uint8_t> take() { return std::move(data_); }
    void reserve(size_t n) { data_.reserve(n); }
    // Replaces the file only when written whole; throws FileError.
    void saveToFile(const std::string& path) const;

private:
    std::vector<uint8_t> data_;
};

// Reads little-endian values from a byte span; throws FileError past the end.
class BinaryReader {
public:
    BinaryReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    explicit BinaryReader(const std::vector<uint8_t>& v) : BinaryReader(v.data(), v.size()) {}
    uint8_t u8();
    int32_t i32();
    uint32_t u32();
    int64_t i64();
    double f64();
    long double f80();
    void bytes(void* out, size_t n);
    std::string utf16String();  // Int32 byte count + UTF-16LE, returned as UTF-8
    size_t remaining() const { return static_cast<size_t>(end_ - p_); }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

std::vector<uint8_t> readFileBytes(const std::string& path);  // throws FileError
bool fileExists(const std::string& path);

}  // namespace quor
