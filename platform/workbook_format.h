#pragma once
// Number formats of workbook cells: the text a number shows in its cell.
// Internal to the workbook reader; tests use it directly.
//
// What is shown follows a desktop spreadsheet set to US English, with "."
// as decimal and "," as thousands separator whatever the process locale:
// - "General" (and an empty code) is the shared 15-digit general form;
// - digit placeholders 0 # ?, "." , "," (grouping, or a division by 1000
//   for each "," after the last placeholder), "%", exponents E+ E- e+ e-;
// - up to four sections "positive;negative;zero;text": the negative section
//   shows the value without its sign, an empty section shows nothing, the
//   text section is never used for numbers (text cells show their text);
//   conditions such as [>=100] choose between the first two sections, the
//   third taking what neither takes, and a section chosen by a condition
//   shows a negative value with its minus sign;
// - a negative value that rounds to zero keeps its sign ("-0" for -0.4
//   with "0"), as a spreadsheet shows it;
// - literal text in quotes or after "\", other characters as they are,
//   "_x" as one blank, "*x" (fill to the column's width) as nothing,
//   colours ([Red], [Color5]) ignored, [$USD-409] as its symbol;
// - dates and times from the serial day number (1900 system with its
//   29 February 1900, or the 1904 system): y yy yyyy, m mm mmm mmmm mmmmm,
//   d dd ddd dddd, h hh, m mm as minutes after h or before s, s ss, .0 .00
//   .000 after seconds, AM/PM A/P, elapsed [h] [mm] [ss]; English month and
//   day names; the time is rounded to the shown fraction of a second.
// Displayed decimals are rounded half away from zero from the value's
// 15-significant-digit decimal form (2.675 with "0.00" shows "2.68", as a
// spreadsheet shows it, though the binary double lies just below).
// Fallbacks to the general form: codes this reader does not support
// (fractions "# ?/?", "@" or "General" mixed with digit placeholders, era
// and Buddhist year codes), sections that show more than 1,024 characters
// of their own for every value (texts, "0" and "?" places, exponent digits,
// date and time parts), dates and times of a negative value or of a year
// past 9999, and infinities or NaN.
// A code of any length is read (files hold codes far past the 255
// characters a spreadsheet lets one type): its length is paid once, when it
// is read. Formatting a value then costs what the text it shows takes,
// whatever the code's length: what shows nothing for every value (empty
// texts, the exponent's placeholders) is left out, a run of "#" is one
// step, and the fraction's digits are made only as far as the value has
// them; with the bound above, a value's text costs a bounded time.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quor::workbook_detail {

// What a memory block of `bytes` takes from the allocator, at most: its
// header and rounding, and whole pages once it is large enough to be mapped
// on its own. What the reader charges to a workbook's budget is counted so.
constexpr uint64_t allocationBytes(uint64_t bytes) {
    if (bytes == 0) return 0;
    const uint64_t unit = bytes >= (uint64_t{128} << 10) ? 4096 : 16;
    return (bytes + 16 + unit - 1) / unit * unit;
}

// What a string with room for `capacity` characters takes from the
// allocator besides itself: nothing while they fit in the string.
inline uint64_t stringBytes(uint64_t capacity) {
    return capacity > std::string().capacity() ? allocationBytes(capacity + 1) : 0;
}

class NumberFormatCode {
public:
    explicit NumberFormatCode(std::string code);
    // What reading a code of `length` characters may take at most, the code
    // itself included, at any moment while it is read and once it is: known
    // before the code is read, so that a huge code is refused unread.
    static uint64_t bytesAtMost(size_t length);
    // What the code and its parsed form hold.
    uint64_t heapBytes() const;
    ~NumberFormatCode();
    NumberFormatCode(NumberFormatCode&&) noexcept;
    NumberFormatCode& operator=(NumberFormatCode&&) noexcept;

    const std::string& code() const { return code_; }
    // True when every number shows in the general form unchanged.
    bool isGeneral() const { return general_; }
    std::string format(double value, bool date1904 = false) const;
    // The steps format() can walk: the parsed tokens of all sections (for
    // tests; a long code keeps few).
    size_t tokenCount() const;

private:
    struct Parsed;
    std::string code_;
    bool general_ = true;
    std::unique_ptr<Parsed> parsed_;
};

// The code of a built-in format id (0 to 49) as a US-English spreadsheet
// shows it; "" for an id with no built-in code (including the
// locale-dependent ids 23 to 36 and 50 and up, which show as General).
std::string builtinFormatCode(int id);

// One-off formatting, for tests and callers without a workbook.
std::string formatNumber(double value, std::string_view code, bool date1904 = false);

}  // namespace quor::workbook_detail
