#pragma once
// Ini files as the run configuration uses them: sections and keys matched
// without regard to ASCII case, a missing file read as empty, existing content
// and order kept when written again, new keys added at the end of their
// section, binary data as one line of upper-case hex pairs. No line limit.
//
// Layout: "[name]" opens a section; "key=value" lines follow. Keys are
// trimmed; a value is everything after the first "=", kept as it stands
// (number reads ignore surrounding blanks). Lines that are neither (comments,
// blank lines, lines before the first section) are kept as they are. When a
// section or key occurs twice, the first one is read and written. The file
// is read with LF or CR LF line ends, as UTF-8 (a byte-order mark is kept) or,
// when it is not valid UTF-8, as Windows-1252; it is written as UTF-8 with
// CR LF. A new section is appended at the end, followed by a blank line.
#include <cstdint>
#include <string>
#include <vector>

namespace quor {

class IniFile {
public:
    // Loads `path` if it exists; a missing file reads as empty. A file that
    // exists but cannot be read throws std::runtime_error naming it (treating
    // it as empty would overwrite its content on the next write).
    explicit IniFile(std::string path);
    // Writes the file if anything was changed since it was loaded or last
    // written; errors are swallowed here, so call updateFile() to see them.
    ~IniFile();
    // One object per open file: a copy would write the file twice.
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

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
    // Reads hex pairs from the front of the value into at most maxBytes bytes
    // and returns how many were stored (0 and nothing stored when the key is
    // missing). A pair that is not two hex digits stores 0; an odd last digit
    // and surrounding blanks are ignored.
    size_t readBinary(const std::string& section, const std::string& key, void* buffer,
                      size_t maxBytes) const;

    // A value is one line: text from the first line break on is not stored,
    // so a value can never add keys or sections of its own.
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
        std::string text;      // the line as read or last written, without its line end
        std::string key;       // meaningful only when isKey
        std::string value;     // everything after the first "="
        bool isKey = false;
    };
    struct Section {
        std::string name;      // as spelled in its header
        bool hasHeader = true; // false only for the lines before the first section
        std::string header;    // the header line as read
        std::vector<Line> lines;
    };
    const Line* find(const std::string& section, const std::string& key) const;
    Line* findMutable(const std::string& section, const std::string& key);
    Section& sectionFor(const std::string& section);
    void load();
    std::string path_;
    std::vector<Section> sections_;
    bool hadBom_ = false;
    bool ansi_ = false;  // read as Windows-1252: written back so
    bool dirty_ = false;
};

}  // namespace quor
