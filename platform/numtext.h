#pragma once
// Number and text conventions shared by every subsystem. The program's own
// files always use "." whatever the process-wide format says; nothing here
// depends on the C locale.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

// The process-wide number format. Only the decimal separator is kept; it is
// "." from start-up and changed only by the formula built-in that sets it.
struct NumberFormat {
    char decimalSeparator = '.';
};
NumberFormat& processNumberFormat();

// General form with at most 15 significant digits: plain notation from
// 0.0001 up to 999999999999999, otherwise "1E-5", "1.5E17" (no "+", no
// leading zeros in the exponent); "INF", "-INF", "NAN". Trailing zeros and
// a trailing separator are removed; "-0" prints as "0".
std::string formatGeneral(long double value, char decimalSeparator = '.');
inline std::string formatGeneral(double value, char decimalSeparator = '.') {
    return formatGeneral(static_cast<long double>(value), decimalSeparator);
}

// Strict conversions: the whole text (surrounding blanks allowed) must be a
// number; no locale. Integers: optional sign, decimal digits, or "$"/"0x" hex.
std::optional<int64_t> parseInt64(std::string_view text);
std::optional<int32_t> parseInt32(std::string_view text);
// Floats: optional sign, digits with at most one separator, optional exponent;
// "INF", "-INF", "NAN" (any case) accepted.
std::optional<double> parseDouble(std::string_view text, char decimalSeparator = '.');
std::optional<long double> parseLongDouble(std::string_view text, char decimalSeparator = '.');

// Round half to even. The checked forms return nullopt for NaN, infinities
// and values outside the target range instead of converting unchecked.
long double roundHalfEven(long double v);
std::optional<int64_t> roundToInt64(long double v);
std::optional<int32_t> roundToInt32(long double v);
// Truncation toward zero, checked the same way.
std::optional<int64_t> truncToInt64(long double v);

// Splits comma-separated text: fields may be quoted with '"' (a doubled quote
// stands for one) and then hold commas; blanks around unquoted fields kept.
// Empty text gives no field; a final comma gives a last empty field.
std::vector<std::string> splitCommaText(std::string_view text);
// Items separated by commas or by blanks (runs of blanks and a comma with
// blanks around it separate once), an item in '"' keeping both; the lists of
// discount rates, custom points and percentile rows use it.
std::vector<std::string> splitCommaOrBlankText(std::string_view text);

// ASCII-only case folding and comparison (names and keys are ASCII).
std::string asciiLower(std::string_view s);
std::string asciiUpper(std::string_view s);
bool sameTextAscii(std::string_view a, std::string_view b);
// Removes spaces and control characters at both ends.
std::string_view trimView(std::string_view s);
std::string trim(std::string_view s);

// Lines of a text: CR LF, LF or CR end a line; a final line end adds no
// empty line.
std::vector<std::string> splitLines(std::string_view text);

// UTF-8 <-> UTF-16 code units (invalid UTF-8 bytes become U+FFFD).
std::u16string utf8ToUtf16(std::string_view s);
std::string utf16ToUtf8(std::u16string_view s);

}  // namespace quor
