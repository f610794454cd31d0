#include "platform/textio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "platform/numtext.h"

namespace quor {

static_assert(std::endian::native == std::endian::little, "the binary records assume a little-endian machine");
static_assert(LDBL_MANT_DIG == 64, "f80 needs the x87 80-bit extended long double");

namespace {

constexpr size_t kBufferSize = 64 * 1024;

// The code points of Windows-1252 bytes 0x80..0x9F. The five bytes the code
// page leaves undefined map to the C1 controls of the same number, as the
// system conversion does, so that they survive a round trip.
constexpr char16_t kAnsiHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

int toAnsi1252(uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i)
        if (kAnsiHigh[i] == cp) return 0x80 + i;
    return '?';
}

// Decodes one code point of UTF-8 at s[i], advancing i; an invalid byte gives
// U+FFFD and advances by one.
uint32_t nextCodePoint(std::string_view s, size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    size_t len = 0;
    uint32_t cp = 0, min = 0;
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1Fu; min = 0x80; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0Fu; min = 0x800; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07u; min = 0x10000; }
    bool ok = len > 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) ok = false;
        else cp = (cp << 6) | (cc & 0x3Fu);
    }
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

void appendUnit16(std::string& out, uint32_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
}

void appendEncoded(std::string& out, std::string_view utf8, TextEncoding enc) {
    if (enc == TextEncoding::Utf8) {
        out.append(utf8);
        return;
    }
    size_t i = 0;
    while (i < utf8.size()) {
        // Runs of ASCII are the common case in every encoding.
        if (static_cast<unsigned char>(utf8[i]) < 0x80 && enc != TextEncoding::Utf16Le) {
            size_t j = i;
            while (j < utf8.size() && static_cast<unsigned char>(utf8[j]) < 0x80) ++j;
            out.append(utf8.substr(i, j - i));
            i = j;
            continue;
        }
        uint32_t cp = nextCodePoint(utf8, i);
        switch (enc) {
            case TextEncoding::Utf16Le:
                if (cp >= 0x10000) {
                    cp -= 0x10000;
                    appendUnit16(out, 0xD800 + (cp >> 10));
                    appendUnit16(out, 0xDC00 + (cp & 0x3FF));
                } else {
                    appendUnit16(out, cp);
                }
                break;
            case TextEncoding::Ascii:
                out.push_back(cp < 0x80 ? static_cast<char>(cp) : '?');
                break;
            case TextEncoding::Ansi1252:
                out.push_back(static_cast<char>(toAnsi1252(cp)));
                break;
            case TextEncoding::Utf8:
                break;
        }
    }
}

std::string describeErrno(int err) { return std::strerror(err); }

}  // namespace

std::string encodeText(std::string_view utf8, TextEncoding encoding) {
    std::string out;
    out.reserve(encoding == TextEncoding::Utf16Le ? utf8.size() * 2 : utf8.size());
    appendEncoded(out, utf8, encoding);
    return out;
}

std::string decodeAnsi1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        uint32_t cp = b < 0x80 ? b : (b < 0xA0 ? kAnsiHigh[b - 0x80] : b);
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

TextFileWriter::TextFileWriter(const std::string& path, TextEncoding encoding, bool append)
    : path_(path), encoding_(encoding) {
    file_ = std::fopen(path.c_str(), append ? "ab" : "wb");
    if (!file_) throw FileError("Cannot create file \"" + path + "\": " + describeErrno(errno));
    buffer_.reserve(kBufferSize + 1024);
}

TextFileWriter::TextFileWriter(std::FILE* file, const std::string& path, TextEncoding encoding)
    : path_(path), encoding_(encoding), file_(file) {
    buffer_.reserve(kBufferSize + 1024);
}

TextFileWriter::~TextFileWriter() {
    if (!file_) return;
    try {
        close();
    } catch (...) {
        // Destructors must not throw; close() reports the error to callers that ask.
    }
}

void TextFileWriter::write(std::string_view text) {
    if (!file_) throw FileError("Cannot write to closed file \"" + path_ + "\"");
    appendEncoded(buffer_, text, encoding_);
    if (buffer_.size() >= kBufferSize) flushBuffer();
}

void TextFileWriter::writeLine(std::string_view text) {
    write(text);
    write("\r\n");
}

void TextFileWriter::flushBuffer() {
    if (buffer_.empty()) return;
    size_t n = std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    if (n != buffer_.size()) {
        int err = errno;
        buffer_.clear();
        throw FileError("Cannot write file \"" + path_ + "\": " + describeErrno(err));
    }
    buffer_.clear();
}

void TextFileWriter::close() {
    if (!file_) return;
    std::FILE* f = file_;
    std::string error;
    try {
        flushBuffer();
    } catch (const FileError& e) {
        error = e.what();
    }
    file_ = nullptr;
    if (std::fclose(f) != 0 && error.empty()) error = "Cannot write file \"" + path_ + "\": " + describeErrno(errno);
    if (!error.empty()) throw FileError(error);
}

// ---- binary records ----

void BinaryWriter::u8(uint8_t v) { data_.push_back(v); }

void BinaryWriter::u32(uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    data_.insert(data_.end(), b, b + 4);
}

void BinaryWriter::i32(int32_t v) { u32(static_cast<uint32_t>(v)); }

void BinaryWriter::i64(int64_t v) {
    const auto u = static_cast<uint64_t>(v);
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(u >> (8 * i));
    data_.insert(data_.end(), b, b + 8);
}

void BinaryWriter::f64(double v) { i64(static_cast<int64_t>(std::bit_cast<uint64_t>(v))); }

void BinaryWriter::f80(long double v) {
    unsigned char raw[sizeof(long double)] = {};
    std::memcpy(raw, &v, 10);  // the other bytes are padding
    bytes(raw, 10);
}

void BinaryWriter::bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    data_.insert(data_.end(), b, b + n);
}

void BinaryWriter::utf16String(std::string_view utf8) {
    std::string units = encodeText(utf8, TextEncoding::Utf16Le);
    i32(static_cast<int32_t>(units.size()));
    bytes(units.data(), units.size());
}

void BinaryWriter::saveToFile(const std::string& path) const {
    replaceFileBytes(path, data_.data(), data_.size());
}

namespace {

// Temporary names of a target: exactly target + ".~tmp." + process id + "."
// + count, both numbers written as std::to_string writes them. Only names of
// that form are this program's: anything else beside the target, however
// alike (a bare ".~tmp", an ending after the count, a count with a letter),
// may be a file someone made and is never removed.
const char kTempMark[] = ".~tmp.";

// A number as std::to_string writes it: decimal digits only, no sign or
// space, no leading zero (but "0" itself), no larger than max.
bool plainNumber(std::string_view s, uint64_t max, uint64_t& value) {
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
    if (s.size() > 1 && s[0] == '0') return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size() && value <= max;
}

struct TempName {
    std::string_view target;  // the target's file name
    pid_t owner = 0;          // the process that wrote it
};

// The parts of a temporary name, none for a name of any other form. The
// one place where what counts as a temporary name is decided: the
// clean-up of a folder and that of one target both ask it.
std::optional<TempName> parseTempName(std::string_view name) {
    // Nothing after the mark holds a "~", so the last mark is the one
    // after the target, whatever the target's own name holds.
    const size_t mark = name.rfind(kTempMark);
    if (mark == std::string_view::npos || mark == 0) return std::nullopt;
    const std::string_view ending = name.substr(mark + std::strlen(kTempMark));  // "<pid>.<count>"
    const size_t dot = ending.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    uint64_t pid = 0, count = 0;
    if (!plainNumber(ending.substr(0, dot), static_cast<uint64_t>(std::numeric_limits<pid_t>::max()), pid) ||
        pid == 0 || !plainNumber(ending.substr(dot + 1), std::numeric_limits<uint64_t>::max(), count))
        return std::nullopt;
    return TempName{name.substr(0, mark), static_cast<pid_t>(pid)};
}

// True when no process of that id runs; one this process may not signal
// runs all the same.
bool processGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Calls f(path, parts) for each temporary file of the folder, of any
// target: a regular file or a link (which is never followed) of a
// temporary name. A folder of such a name is no write's and is left alone.
template <class F>
void forEachTempIn(const std::filesystem::path& folder, const F& f) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::optional<TempName> temp = parseTempName(name);
        if (!temp) continue;
        std::error_code statError;
        const fs::file_status st = it->symlink_status(statError);
        if (statError || !(fs::is_regular_file(st) || fs::is_symlink(st))) continue;
        f((folder / name).string(), *temp);
    }
}

std::filesystem::path folderOf(const std::string& target) {
    const std::filesystem::path t(target);
    return t.has_parent_path() ? t.parent_path() : std::filesystem::path(".");
}

// Removes a temporary file whose process no longer runs (a link goes, what
// it points to is not touched). A process that runs, or that this one may
// not signal, keeps its files, as does one whose id a live process has
// since been given.
bool removeIfStale(const std::string& path, const TempName& temp) {
    return processGone(temp.owner) && ::unlink(path.c_str()) == 0;
}

// Removes what killed writes of target left; files of running processes
// belong to writes under way and stay.
void removeStaleTemps(const std::string& target) {
    const std::string name = std::filesystem::path(target).filename().string();
    forEachTempIn(folderOf(target), [&](const std::string& path, const TempName& temp) {
        if (temp.target == name) removeIfStale(path, temp);
    });
}

// The first replacing write of this process into a folder clears what
// killed processes left there, whatever their targets: a sample or output a
// program was killed writing may never be written again under that name.
// Once per folder, so writes do not each read the folder.
void removeStaleTempFilesOnce(const std::string& target) {
    namespace fs = std::filesystem;
    const fs::path folder = folderOf(target);
    std::error_code ec;
    std::string key = fs::absolute(folder, ec).lexically_normal().string();
    if (ec) key = folder.string();
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    static std::mutex mutex;
    static std::set<std::string> cleared;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!cleared.insert(key).second) return;
    }
    removeStaleTempFiles(folder.string());
}

// Creates a temporary file of target's that no other write uses, never
// through an existing name (a link there is not followed).
std::FILE* createTemp(const std::string& target, std::string& temp) {
    static std::atomic<uint64_t> count{0};
    removeStaleTempFilesOnce(target);
    removeStaleTemps(target);
    const std::string stem = target + kTempMark + std::to_string(::getpid()) + ".";
    for (;;) {
        temp = stem + std::to_string(count.fetch_add(1));
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            throw FileError("Cannot create file \"" + target + "\": " + describeErrno(errno));
        }
        if (std::FILE* f = ::fdopen(fd, "wb")) return f;
        const int err = errno;
        ::close(fd);
        std::remove(temp.c_str());
        throw FileError("Cannot create file \"" + target + "\": " + describeErrno(err));
    }
}

// Flushes the file to disk when asked and renames it over the target,
// keeping the permissions of a file being replaced.
void syncAndRename(const std::string& temp, const std::string& target, Durability durability) {
    if (durability == Durability::Synced) {
        if (const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    struct stat st {};
    const bool replacing = ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (replacing) ::chmod(temp.c_str(), st.st_mode & 07777);
    // A rename over an existing file makes the file system start writing the
    // new one out before the rename returns (several milliseconds for a run's
    // larger outputs). A file not kept for durability swaps names with the
    // earlier file instead, just as atomic for readers, and the earlier file,
    // now under the temporary name, goes.
    if (durability == Durability::Rerunnable && replacing &&
        ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        std::remove(temp.c_str());
        return;
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        int err = errno;
        std::remove(temp.c_str());
        throw FileError("Cannot write file \"" + target + "\": " + describeErrno(err));
    }
}

}  // namespace

void replaceFileBytes(const std::string& target, const void* data, size_t size, Durability durability) {
    const std::span<const uint8_t> whole(static_cast<const uint8_t*>(data), size);
    replaceFileBytes(target, std::span<const std::span<const uint8_t>>(&whole, 1), durability);
}

namespace {

// Writes the pieces to a new temporary file of target's and returns its
// name; on failure the file is removed and FileError raised.
std::string writeTempBytes(const std::string& target, const std::function<std::span<const uint8_t>()>& next,
                           size_t expectedSize) {
    std::string temp;
    std::FILE* f = createTemp(target, temp);
    // A file system that allocates its blocks as the pages are written (ext4)
    // spends much of a large write doing so page by page. The room is set
    // aside beyond the end, so the file's size is still only what is
    // written; where this cannot be done the write goes on without it.
    constexpr size_t Large = size_t{1} << 20;
    if (expectedSize >= Large && expectedSize <= static_cast<size_t>(std::numeric_limits<off_t>::max()))
        (void)::fallocate(::fileno(f), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(expectedSize));
    bool ok = true;
    int err = 0;
    try {
        for (std::span<const uint8_t> part = next(); ok && !part.empty(); part = next()) {
            ok = std::fwrite(part.data(), 1, part.size(), f) == part.size();
            if (!ok) err = errno;
        }
    } catch (...) {
        std::fclose(f);
        std::remove(temp.c_str());
        throw;
    }
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        std::remove(temp.c_str());
        throw FileError("Cannot write file \"" + target + "\": " + describeErrno(err));
    }
    return temp;
}

// The pieces of consecutive spans, in turn; empty ones are passed over, since
// an empty piece ends the file.
std::function<std::span<const uint8_t>()> piecesOf(std::span<const std::span<const uint8_t>> parts, size_t& total) {
    total = 0;
    for (const auto& p : parts) total += p.size();
    return [parts, i = size_t{0}]() mutable {
        while (i < parts.size() && parts[i].empty()) ++i;
        return i < parts.size() ? parts[i++] : std::span<const uint8_t>();
    };
}

}  // namespace

void replaceFileBytes(const std::string& target, const std::function<std::span<const uint8_t>()>& next,
                      Durability durability, size_t expectedSize) {
    syncAndRename(writeTempBytes(target, next, expectedSize), target, durability);
}

PreparedReplacement prepareFileBytes(const std::string& target, std::span<const std::span<const uint8_t>> parts,
                                     Durability durability) {
    size_t total = 0;
    const auto next = piecesOf(parts, total);
    PreparedReplacement r;
    r.temp_ = writeTempBytes(target, next, total);
    r.target_ = target;
    r.durability_ = durability;
    return r;
}

PreparedReplacement::PreparedReplacement(PreparedReplacement&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::exchange(other.temp_, {})), durability_(other.durability_) {}

PreparedReplacement& PreparedReplacement::operator=(PreparedReplacement&& other) noexcept {
    if (this != &other) {
        drop();
        target_ = std::move(other.target_);
        temp_ = std::exchange(other.temp_, {});
        durability_ = other.durability_;
    }
    return *this;
}

PreparedReplacement::~PreparedReplacement() { drop(); }

void PreparedReplacement::drop() noexcept {
    if (!temp_.empty()) std::remove(temp_.c_str());
    temp_.clear();
}

void PreparedReplacement::publish() {
    if (temp_.empty()) throw FileError("File \"" + target_ + "\" has nothing prepared to put in place");
    const std::string temp = std::exchange(temp_, {});
    syncAndRename(temp, target_, durability_);
}

void replaceFileBytes(const std::string& target, std::span<const std::span<const uint8_t>> parts,
                      Durability durability) {
    size_t total = 0;
    const auto next = piecesOf(parts, total);
    replaceFileBytes(target, next, durability, total);
}

ReplacingTextWriter::ReplacingTextWriter(const std::string& target, TextEncoding encoding, Durability durability)
    : target_(target), durability_(durability) {
    std::FILE* f = createTemp(target, temp_);
    writer_ = std::make_unique<TextFileWriter>(f, temp_, encoding);
}

std::vector<std::string> removeStaleTempFiles(const std::string& folder) {
    std::vector<std::string> removed;
    forEachTempIn(folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder),
                  [&](const std::string& path, const TempName& temp) {
                      if (removeIfStale(path, temp)) removed.push_back(path);
                  });
    return removed;
}

std::vector<std::string> replacingTempFiles(const std::string& target) {
    const std::string name = std::filesystem::path(target).filename().string();
    std::vector<std::string> found;
    forEachTempIn(folderOf(target), [&](const std::string& path, const TempName& temp) {
        if (temp.target == name) found.push_back(path);
    });
    return found;
}

ReplacingTextWriter::~ReplacingTextWriter() {
    if (!done_) discard();
}

void ReplacingTextWriter::commit() {
    if (done_) throw FileError("File \"" + target_ + "\" was already written");
    try {
        writer_->close();
    } catch (const FileError&) {
        discard();
        throw FileError("Cannot write file \"" + target_ + "\": " + describeErrno(errno));
    }
    done_ = true;
    syncAndRename(temp_, target_, durability_);
}

void ReplacingTextWriter::discard() noexcept {
    if (done_) return;
    done_ = true;
    try {
        writer_->close();
    } catch (...) {
        // The file is being thrown away; its write error does not matter.
    }
    std::remove(temp_.c_str());
}

void BinaryReader::bytes(void* out, size_t n) {
    if (n > remaining()) throw FileError("Unexpected end of binary data");
    if (n) std::memcpy(out, p_, n);
    p_ += n;
}

uint8_t BinaryReader::u8() {
    uint8_t v;
    bytes(&v, 1);
    return v;
}

uint32_t BinaryReader::u32() {
    uint8_t b[4];
    bytes(b, 4);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

int32_t BinaryReader::i32() { return static_cast<int32_t>(u32()); }

int64_t BinaryReader::i64() {
    uint8_t b[8];
    bytes(b, 8);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
    return static_cast<int64_t>(v);
}

double BinaryReader::f64() { return std::bit_cast<double>(static_cast<uint64_t>(i64())); }

long double BinaryReader::f80() {
    unsigned char raw[sizeof(long double)] = {};
    bytes(raw, 10);
    long double v;
    std::memcpy(&v, raw, sizeof v);
    return v;
}

std::string BinaryReader::utf16String() {
    int32_t count = i32();
    if (count < 0 || (count & 1) != 0 || static_cast<size_t>(count) > remaining())
        throw FileError("Bad string length " + std::to_string(count) + " in binary data");
    std::u16string units(static_cast<size_t>(count) / 2, u'\0');
    for (auto& u : units) {
        u = static_cast<char16_t>(p_[0] | (p_[1] << 8));
        p_ += 2;
    }
    return utf16ToUtf8(units);
}

std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw FileError("Cannot open file \"" + path + "\": " + describeErrno(errno));
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) throw FileError("Cannot read file \"" + path + "\"");
    return data;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace quor
