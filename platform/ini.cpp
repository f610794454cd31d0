/*
 * Reads an ini file into a list of sections, each holding its lines as text, and writes that list
 * back out. load() splits the content into lines once, at construction. Every read goes through
 * find(), which matches section and key names without regard to ASCII case and returns the first
 * match. Writes change a line's text in place or insert a new line through sectionFor(), and each
 * change sets dirty_. updateFile() rebuilds the file from the stored text of every line, so lines
 * nobody wrote come back as they were read; the destructor writes only while dirty_ is set.
 */
#include "platform/ini.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/numtext.h"
#include "platform/textio.h"

namespace quor {

namespace {

// Accepts only well-formed UTF-8: lead bytes C2..F4, the right count of continuation bytes, and no
// overlong form, surrogate or code point above 10FFFF. E0 80 80, for example, decodes to 0 and is
// rejected as overlong. An empty view is valid.
bool validUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) { ++i; continue; }
        size_t len;
        uint32_t cp;
        // C0 and C1 could only start overlong two-byte forms, so the two-byte range starts at C2;
        // lead bytes from F5 up would exceed 10FFFF.
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1Fu; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0Fu; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07u; }
        else return false;
        // A sequence cut short by the end of the text is invalid.
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3Fu);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += len;
    }
    return true;
}

// Value of one hex digit in either case, or -1 when c is none; readBinary turns a -1 into a stored
// 0.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A value is one line: anything from the first line break (LF or CR LF, the
// line ends the reader knows) on is dropped. A lone CR is no line break to
// the reader, so it stays: dropping it would change a value that was read
// from the file when it is written back.
std::string oneLine(const std::string& value) {
    size_t cut = value.find('\n');
    if (cut == std::string::npos) return value;
    // Example: "a\r\nb" finds the LF at 2, steps back over the CR and keeps "a"; "a\rb" has no LF
    // and is returned whole.
    if (cut > 0 && value[cut - 1] == '\r') --cut;
    return value.substr(0, cut);
}

}  // namespace

// All loading happens here; an error thrown by load() leaves the constructor, so no object exists
// that could write the file back.
IniFile::IniFile(std::string path) : path_(std::move(path)) { load(); }

IniFile::~IniFile() {
    // Nothing changed since loading or the last updateFile(): the file is left untouched, line
    // ends included.
    if (!dirty_) return;
    try {
        updateFile();
    } catch (...) {
        // A destructor must not throw; callers that care call updateFile().
    }
}

void IniFile::load() {
    // Binary mode keeps CR bytes; the line split below deals with them itself.
    std::FILE* f = std::fopen(path_.c_str(), "rb");
    if (!f) {
        if (errno == ENOENT) return;  // a missing file reads as empty
        throw std::runtime_error("Cannot read ini file \"" + path_ + "\": " + std::strerror(errno));
    }
    std::string content;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) content.append(buf, n);
    // ferror is read before fclose, after which the stream may no longer be used.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) throw std::runtime_error("Cannot read ini file \"" + path_ + "\"");

    // A leading UTF-8 byte-order mark is removed from the text and remembered so that updateFile()
    // writes it again.
    if (content.size() >= 3 && content.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        hadBom_ = true;
        content.erase(0, 3);
    }
    // A byte-order mark over bytes that are no UTF-8 still gives texts, never
    // invalid UTF-8 that would read differently once written to a new file.
    if (!validUtf8(content)) {
        // One invalid byte is enough to read the whole content as Windows-1252; ansi_ then asks
        // updateFile() to encode it back.
        content = decodeAnsi1252(content);
        ansi_ = true;
    }

    // current is set again after each push_back, since growing sections_ can move the sections it
    // points into.
    Section* current = nullptr;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t eol = content.find('\n', pos);
        size_t end = eol == std::string::npos ? content.size() : eol;
        size_t textEnd = end;
        // Only the CR of a CR LF is dropped; a CR anywhere else stays in the line text.
        if (textEnd > pos && content[textEnd - 1] == '\r') --textEnd;
        Line line;
        line.text.assign(content, pos, textEnd - pos);
        // A last line without LF is taken as well; a file ending in LF adds no empty line after
        // it.
        pos = eol == std::string::npos ? content.size() : eol + 1;

        std::string_view t = trimView(line.text);
        // A header is a trimmed line starting with '['; the name is what lies between it and the
        // first ']', trimmed, and anything after the ']' survives only in the stored header text.
        // A '[' without ']' falls through as an ordinary line.
        if (!t.empty() && t.front() == '[') {
            size_t close = t.find(']');
            if (close != std::string_view::npos) {
                Section s;
                s.name = trim(t.substr(1, close - 1));
                s.header = line.text;
                sections_.push_back(std::move(s));
                current = &sections_.back();
                continue;
            }
        }
        // Lines before the first header go into one headerless section, which every lookup skips;
        // updateFile() writes its lines back with no header.
        if (!current) {
            sections_.push_back(Section{{}, false, {}, {}});
            current = &sections_.back();
        }
        size_t eq = line.text.find('=');
        bool comment = !t.empty() && (t.front() == ';' || t.front() == '#');
        // Only lines in a headed section can be keys; ';' and '#' lines and lines with an empty
        // key stay plain text. The value is untrimmed, so "a = b" has key "a" and value " b".
        if (current->hasHeader && eq != std::string::npos && !comment) {
            std::string key = trim(std::string_view(line.text).substr(0, eq));
            if (!key.empty()) {
                line.isKey = true;
                line.key = std::move(key);
                line.value = line.text.substr(eq + 1);
            }
        }
        current->lines.push_back(std::move(line));
    }
}

// Searches every section of that name, so a key in a repeated section is still found; the first
// match in file order wins.
const IniFile::Line* IniFile::find(const std::string& section, const std::string& key) const {
    for (const Section& s : sections_) {
        if (!s.hasHeader || !sameTextAscii(s.name, section)) continue;
        for (const Line& l : s.lines)
            if (l.isKey && sameTextAscii(l.key, key)) return &l;
    }
    return nullptr;
}

IniFile::Line* IniFile::findMutable(const std::string& section, const std::string& key) {
    // Reuses the const search; the Line it returns belongs to sections_ of this non-const object.
    return const_cast<Line*>(find(section, key));
}

// Returns the first section of that name, or appends a new headed one at the end; the reference
// holds only until sections_ grows again.
IniFile::Section& IniFile::sectionFor(const std::string& section) {
    for (Section& s : sections_)
        if (s.hasHeader && sameTextAscii(s.name, section)) return s;
    // A blank line ends each section: give the last one its blank line
    // before the new header when it has none.
    if (!sections_.empty()) {
        Section& last = sections_.back();
        bool endsBlank = !last.lines.empty() && trimView(last.lines.back().text).empty();
        // A headerless section without lines gets no blank line, so an empty file starts directly
        // with the new header.
        if (!endsBlank && (last.hasHeader || !last.lines.empty())) last.lines.push_back(Line{});
    }
    Section s;
    s.name = section;
    // The header is built from the name as given, neither trimmed nor case-folded.
    s.header = "[" + section + "]";
    s.lines.push_back(Line{});  // the blank line that ends it
    sections_.push_back(std::move(s));
    return sections_.back();
}

std::string IniFile::readString(const std::string& section, const std::string& key, const std::string& def) const {
    // The value comes back untrimmed, exactly as read or written.
    const Line* l = find(section, key);
    return l ? l->value : def;
}

int32_t IniFile::readInteger(const std::string& section, const std::string& key, int32_t def) const {
    const Line* l = find(section, key);
    if (!l) return def;
    // A value that does not parse gives def, just as a missing key does: "12abc" reads as def.
    return parseInt32(l->value).value_or(def);
}

int64_t IniFile::readInt64(const std::string& section, const std::string& key, int64_t def) const {
    const Line* l = find(section, key);
    if (!l) return def;
    return parseInt64(l->value).value_or(def);
}

double IniFile::readFloat(const std::string& section, const std::string& key, double def) const {
    const Line* l = find(section, key);
    if (!l) return def;
    // '.' matches the separator writeFloat writes.
    return parseDouble(l->value, '.').value_or(def);
}

bool IniFile::readBool(const std::string& section, const std::string& key, bool def) const {
    const Line* l = find(section, key);
    if (!l) return def;
    // Parsed as a 64-bit integer, so "2" and "0x10" read true while "true" or "yes" give def.
    auto v = parseInt64(l->value);
    return v ? *v != 0 : def;
}

size_t IniFile::readBinary(const std::string& section, const std::string& key, void* buffer, size_t maxBytes) const {
    const Line* l = find(section, key);
    if (!l) return 0;
    std::string_view hex = trimView(l->value);
    // Pairs are counted from the trimmed value and an odd last digit is left out: "0A1 " with
    // maxBytes 4 gives count 1 and stores 0x0A.
    size_t count = std::min(hex.size() / 2, maxBytes);
    auto* out = static_cast<unsigned char*>(buffer);
    for (size_t i = 0; i < count; ++i) {
        int hi = hexDigit(hex[2 * i]), lo = hexDigit(hex[2 * i + 1]);
        // A pair with a non-hex character still counts but stores 0, so the returned count does
        // not show that the text was hex.
        out[i] = (hi < 0 || lo < 0) ? 0 : static_cast<unsigned char>(hi * 16 + lo);
    }
    return count;
}

void IniFile::writeString(const std::string& section, const std::string& key, const std::string& value) {
    std::string v = oneLine(value);
    if (Line* l = findMutable(section, key)) {
        // Writing the value a key already has leaves text and dirty_ alone, so the line keeps its
        // spacing as read. A changed value rebuilds the line as key=value, dropping any blanks
        // around the '='.
        if (l->value != v) {
            l->value = std::move(v);
            l->text = l->key + "=" + l->value;
            dirty_ = true;
        }
        return;
    }
    // A key not yet present: its section is found or created first.
    Section& s = sectionFor(section);
    // New keys go after the section's last non-blank line.
    size_t at = s.lines.size();
    while (at > 0 && trimView(s.lines[at - 1].text).empty()) --at;
    Line line;
    line.isKey = true;
    line.key = key;
    line.value = std::move(v);
    line.text = key + "=" + line.value;
    // In a new section the only line is its closing blank line, so at is 0 and the key goes before
    // it.
    s.lines.insert(s.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    dirty_ = true;
}

void IniFile::writeInteger(const std::string& section, const std::string& key, int64_t value) {
    // Written in decimal; a value beyond 32 bits reads back through readInt64, while readInteger
    // gives def for it.
    writeString(section, key, std::to_string(value));
}

void IniFile::writeFloat(const std::string& section, const std::string& key, double value) {
    // formatGeneral keeps 15 significant digits, so a double that needs more reads back rounded.
    writeString(section, key, formatGeneral(value, '.'));
}

void IniFile::writeBool(const std::string& section, const std::string& key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

void IniFile::writeBinary(const std::string& section, const std::string& key, const void* data, size_t bytes) {
    // Upper-case hex, high nibble first: byte 0xA5 becomes "A5", and zero bytes give an empty
    // value.
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.resize(bytes * 2);
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i) {
        hex[2 * i] = digits[p[i] >> 4];
        hex[2 * i + 1] = digits[p[i] & 15];
    }
    writeString(section, key, hex);
}

bool IniFile::sectionExists(const std::string& section) const {
    for (const Section& s : sections_)
        if (s.hasHeader && sameTextAscii(s.name, section)) return true;
    return false;
}

bool IniFile::valueExists(const std::string& section, const std::string& key) const {
    return find(section, key) != nullptr;
}

// Names in file order, each once; a repeated section is listed by the spelling of its first
// occurrence.
std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> names;
    for (const Section& s : sections_) {
        if (!s.hasHeader) continue;
        bool seen = false;
        for (const auto& n : names) seen = seen || sameTextAscii(n, s.name);
        if (!seen) names.push_back(s.name);
    }
    return names;
}

// Keys from every section of that name, each once by its first spelling, in file order.
std::vector<std::string> IniFile::keys(const std::string& section) const {
    std::vector<std::string> out;
    for (const Section& s : sections_) {
        if (!s.hasHeader || !sameTextAscii(s.name, section)) continue;
        for (const Line& l : s.lines) {
            if (!l.isKey) continue;
            bool seen = false;
            for (const auto& k : out) seen = seen || sameTextAscii(k, l.key);
            if (!seen) out.push_back(l.key);
        }
    }
    return out;
}

void IniFile::eraseSection(const std::string& section) {
    // Walks backwards so an erase does not shift the indexes still to visit; every section of that
    // name goes, with its comments and blank lines.
    for (size_t i = sections_.size(); i-- > 0;) {
        if (sections_[i].hasHeader && sameTextAscii(sections_[i].name, section)) {
            sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(i));
            dirty_ = true;
        }
    }
}

void IniFile::deleteKey(const std::string& section, const std::string& key) {
    for (Section& s : sections_) {
        if (!s.hasHeader || !sameTextAscii(s.name, section)) continue;
        // Removes every occurrence of the key in every section of that name, whereas writeString
        // changes only the first.
        for (size_t i = s.lines.size(); i-- > 0;) {
            if (s.lines[i].isKey && sameTextAscii(s.lines[i].key, key)) {
                s.lines.erase(s.lines.begin() + static_cast<std::ptrdiff_t>(i));
                dirty_ = true;
            }
        }
    }
}

void IniFile::updateFile() {
    std::string out;
    // Size estimate: 3 bytes for a possible byte-order mark plus 2 for the CR LF after each header
    // and line.
    size_t total = 3;
    for (const Section& s : sections_) {
        total += s.header.size() + 2;
        for (const Line& l : s.lines) total += l.text.size() + 2;
    }
    out.reserve(total);
    if (hadBom_) out += "\xEF\xBB\xBF";
    for (const Section& s : sections_) {
        // The headerless section writes only its lines.
        if (s.hasHeader) {
            out += s.header;
            out += "\r\n";
        }
        for (const Line& l : s.lines) {
            out += l.text;
            out += "\r\n";
        }
    }
    // A file read in the 8-bit code page (as the run configurations written
    // on Windows are) is written back in it, byte for byte where nothing
    // changed, unless a new text needs characters that code page lacks.
    if (ansi_) {
        std::string ansi = encodeText(out, TextEncoding::Ansi1252);
        // The code page is kept only when encoding loses nothing: a character it lacks decodes
        // differently, and the file is then written as UTF-8.
        if (decodeAnsi1252(ansi) == out) out = std::move(ansi);
    }
    // Written beside the file and renamed over it, so that a failed or killed
    // write leaves the previous file whole.
    // FileError names the file.
    replaceFileBytes(path_, out.data(), out.size());
    // Cleared only once the write returned, so a throwing write leaves the changes pending for the
    // destructor.
    dirty_ = false;
}

}  // namespace quor
