#include "common/sample_text.h"

#include <algorithm>
#include <cstdint>
#include <bit>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "platform/numtext.h"
#include "platform/paths.h"

namespace quor {

void splitAtCommas(std::string_view line, std::vector<std::string>& fields) {
    fields.clear();
    size_t start = 0;
    while (true) {
        size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            fields.emplace_back(line.substr(start));
            return;
        }
        fields.emplace_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}

std::vector<std::string> splitAtCommas(std::string_view line) {
    std::vector<std::string> fields;
    splitAtCommas(line, fields);
    return fields;
}

namespace {

// The text of a number that is not whole or not below 10^15.
void appendFraction(std::string& out, double v) {
    char buf[40];
    if (std::isfinite(v)) {
        // The shortest digits that read back as v, when there are at most
        // fifteen, are also v rounded to fifteen digits: v lies within half a
        // unit in its last binary place of them, far less than half a unit in
        // the fifteenth decimal digit. Finding them is much cheaper than
        // rounding the exact value to a given precision.
        auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
        if (res.ec == std::errc()) {
            const char* p = buf;
            const bool negative = *p == '-';
            if (negative) ++p;
            const char* e = std::find(p, static_cast<const char*>(res.ptr), 'e');
            char digits[20];
            int n = 0;
            for (const char* q = p; q != e; ++q)
                if (*q != '.' && n < 20) digits[n++] = *q;
            while (n > 1 && digits[n - 1] == '0') --n;
            int exponent = 0;
            if (e != res.ptr) {
                const bool below = e[1] == '-';
                for (const char* q = e + 2; q != res.ptr; ++q) exponent = exponent * 10 + (*q - '0');
                if (below) exponent = -exponent;
            }
            // With more digits, v lies on the same side of the fifteen-digit
            // midpoint as they do (else the midpoint, shorter, would have been
            // chosen), so they round as v does; only a tail of exactly "5"
            // needs the exact value.
            bool exact = n <= 15;
            if (!exact && !(n == 16 && digits[15] == '5')) {
                const bool up = digits[15] >= '5';
                n = 15;
                if (up) {
                    int i = 14;
                    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
                    if (i >= 0) {
                        ++digits[i];
                    } else {
                        digits[0] = '1';
                        n = 1;
                        ++exponent;
                    }
                }
                while (n > 1 && digits[n - 1] == '0') --n;
                exact = true;
            }
            if (exact && exponent >= -4 && exponent <= 14) {
                // At most a sign, "0.000" and fifteen digits, or fifteen
                // digits and a point.
                char text[24];
                char* t = text;
                if (negative) *t++ = '-';
                if (exponent < 0) {
                    *t++ = '0';
                    *t++ = '.';
                    for (int z = -exponent - 1; z > 0; --z) *t++ = '0';
                    t = std::copy(digits, digits + n, t);
                } else if (n <= exponent + 1) {
                    t = std::copy(digits, digits + n, t);
                    for (int z = exponent + 1 - n; z > 0; --z) *t++ = '0';
                } else {
                    t = std::copy(digits, digits + exponent + 1, t);
                    *t++ = '.';
                    t = std::copy(digits + exponent + 1, digits + n, t);
                }
                out.append(text, t);
                return;
            }
        }
        // Fifteen significant digits rounded from the exact binary value,
        // plain from 0.0001 up to below 10^15 and trailing zeros dropped: the
        // general form's own rule, so only the exponent form is left to it.
        res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
        if (res.ec == std::errc() && std::find(buf, res.ptr, 'e') == res.ptr) {
            out.append(buf, res.ptr);
            return;
        }
    }
    out += formatGeneral(v);
}

// One number's text, remembered by its bits: a sample repeats many of its
// fractional numbers (constants and the common rates), and finding the
// digits costs more than the rest of a line.
struct TNumberText {
    uint64_t bits = 0;
    uint8_t length = 0;  // 0: nothing remembered
    char text[23];
};

}  // namespace

void appendSampleNumber(std::string& out, double v) {
    // Whole numbers below 10^15: the conversion truncates exactly there, so
    // it gives v back just for those (NaN fails the range test); it is much
    // cheaper than std::trunc, which is a library call on this target. Most
    // numbers of a sample are 0 or 1.
    if (std::fabs(v) < 1e15) {
        const auto whole = static_cast<long long>(v);
        if (static_cast<double>(whole) == v) {
            // "-0" prints as "0".
            if (whole >= 0 && whole <= 9) {
                out += static_cast<char>('0' + whole);
                return;
            }
            char buf[24];
            const auto res = std::to_chars(buf, buf + sizeof buf, whole);
            out.append(buf, res.ptr);
            return;
        }
    }
    thread_local std::array<TNumberText, 1024> remembered{};
    const auto bits = std::bit_cast<uint64_t>(v);
    TNumberText& r = remembered[static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 54)];
    if (r.length != 0 && r.bits == bits) {
        out.append(r.text, r.length);
        return;
    }
    const std::size_t start = out.size();
    appendFraction(out, v);
    const std::size_t length = out.size() - start;
    if (length <= sizeof r.text) {
        r.bits = bits;
        r.length = static_cast<uint8_t>(length);
        std::memcpy(r.text, out.data() + start, length);
    }
}

TSampleLineReader::TSampleLineReader(const std::string& path) : path_(path), in_(nativePath(path), std::ios::binary) {
    if (!in_) throw ESampleFileError("Cannot open file: " + path + ": " + std::strerror(errno), path, 0);
    char mark[3] = {0, 0, 0};
    in_.read(mark, 3);
    const std::streamsize got = in_.gcount();
    auto byte = [&](int i) { return static_cast<unsigned char>(mark[i]); };
    if (got == 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) return;
    if (got >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
        const bool bigEndian = byte(0) == 0xFE;
        std::string raw(mark + 2, mark + got);
        raw.append(std::istreambuf_iterator<char>(in_), std::istreambuf_iterator<char>());
        std::u16string units(raw.size() / 2, u'\0');
        for (size_t i = 0; i < units.size(); ++i) {
            const auto lo = static_cast<unsigned char>(raw[2 * i + (bigEndian ? 1 : 0)]);
            const auto hi = static_cast<unsigned char>(raw[2 * i + (bigEndian ? 0 : 1)]);
            units[i] = static_cast<char16_t>(lo | (hi << 8));
        }
        text_ = utf16ToUtf8(units);
        decoded_ = true;
        return;
    }
    in_.clear();
    in_.seekg(0);
}

bool TSampleLineReader::next(std::string& line) {
    line.clear();
    if (decoded_) {
        if (pos_ >= text_.size()) return false;
        size_t end = text_.find_first_of("\r\n", pos_);
        if (end == std::string::npos) end = text_.size();
        line.assign(text_, pos_, end - pos_);
        pos_ = end;
        if (pos_ < text_.size() && text_[pos_] == '\r') {
            ++pos_;
            if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
        } else if (pos_ < text_.size()) {
            ++pos_;
        }
        ++line_;
        return true;
    }
    if (!std::getline(in_, line)) {
        if (in_.bad())
            throw ESampleFileError("Cannot read file: " + path_ + " after line " + std::to_string(line_), path_, line_);
        if (line.empty()) return false;
    }
    // A lone CR also ends a line: keep what follows it for the next call.
    size_t cr = line.find('\r');
    if (cr != std::string::npos && cr + 1 < line.size()) {
        const auto back = static_cast<std::streamoff>(line.size() - cr - 1 + (in_.eof() ? 0 : 1));
        in_.clear();
        in_.seekg(-back, std::ios::cur);
        line.resize(cr);
    } else if (cr != std::string::npos) {
        line.resize(cr);
    }
    ++line_;
    return true;
}

}  // namespace quor
