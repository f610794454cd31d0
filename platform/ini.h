#pragma once
// Ini files as the run configuration uses them: sections and keys matched
// without regard to ASCII case, a missing file read as empty, existing content
// and order kept when written again, new keys added at the end of their
// section, binary data as one line of upper-case hex pairs. No line limit.
#include <cstdint>
#include <string>
#include <vector>

namespace quor {

class IniFile {
public:
    // Loads `path` if it exists; a missing file reads as empty.
    explicit IniFile(std::string path);
    // Writes the file if anything was changed (as the original did on release);
    // errors are swallowed here, so call updateFile() to see them.
    ~IniFile();

    const std::string& fileName() const { return path_; }

    std::string readString(const std::string& section, const std::string& key,
                           const std::string& def) const;
    // Decimal, or hex with a "0x"/"0X" prefix (also "$"); def when missing or
    // not a whole number in range.
    int32_t readInteger(const std::string& section, const std::string& key, int32_t def) const;
    int64_t readInt64(const std::string& section, const std::string& key, int64_t def) const;
    // A number with "." as decimal separator; def when missing or unconvertible.
    double readFloat(const std::string& section, const std::string& key, double def) const;
    // Booleans are integers: 0 is false, any other integer true; def otherwise.
    bool readBool(const std::string& section, const std::string& key, bool def) const;
    // Reads hex pairs into at most maxBytes bytes; returns how many were read
    // (0 when the key is missing or its text is not hex).
    size_t readBinary(const std::string& section, const std::string& key, void* buffer,
                      size_t maxBytes) const;

    void writeString(const std::string& section, const std::string& key, const std::string& value);
    void writeInteger(const std::string& section, const std::string& key, int64_t value);
    // General 15-digit form with ".".
    void writeFloat(const std::string& section, const std::string& key, double value);
    void writeBool(const std::string& section, const std::string& key, bool value);  // 1 / 0
    void writeBinary(const std::string& section, const std::string& key, const void* data,
                     size_t bytes);

    bool sectionExists(const std::string& section) const;
    bool valueExists(const std::string& section, const std::string& key) const;
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(const std::string& section) const;
    void eraseSection(const std::string& section);
    void deleteKey(const std::string& section, const std::string& key);

    // Writes the file now (CR LF line ends); throws std::runtime_error naming
    // the file when it cannot be written.
    void updateFile();

private:
    struct Line {
        std::string text;      // the line as read (for comments and foreign lines)
        std::string key;       // empty for non key lines
        std::string value;
    };
    struct Section {
        std::string name;      // empty for lines before the first section
        std::vector<Line> lines;
    };
    const Line* find(const std::string& section, const std::string& key) const;
    Section& sectionFor(const std::string& section);
    std::string path_;
    std::vector<Section> sections_;
    bool dirty_ = false;
};

}  // namespace quor
