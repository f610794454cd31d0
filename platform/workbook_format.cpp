// Number formats of workbook cells. A code is parsed once per distinct code
// in a workbook (see BasicWorkbook::setStyleFormats); formatting a value
// walks the parsed tokens of one section.
#include "platform/workbook_format.h"

#include "platform/numtext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quor::workbook_detail {
namespace {

enum class T : uint8_t {
    Literal,
    Zero,
    Hash,
    Question,
    Point,
    Comma,
    Percent,
    Exp,
    Slash,
    At,
    General,
    Era,  // e, g, b: era and Buddhist years, not supported in dates
    Year,
    Month,
    Day,
    Hour,
    Minute,
    Second,
    SubSecond,
    Elapsed,
    AmPm,
    Removed,
};

// A long code keeps up to a token a character while it is read: the
// members are in the order that leaves no padding but the last.
struct Token {
    std::string text;  // Literal; the letter of Exp ("E"/"e")
    int count = 0;     // run length of date letters and commas, digits of a fraction of a second
    T type = T::Literal;
    char unit = 0;     // Elapsed: 'h', 'm', 's'; AmPm: 'A' or 'a'; Exp: '+' or '-'
};
static_assert(sizeof(Token) <= sizeof(std::string) + 8);

// The comparison of a condition such as [>=100]; Always for an operator
// that is none of these (it chooses its section for every value).
enum class Cond : uint8_t { Always, Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual };

struct Section {
    std::vector<Token> tokens;
    double condValue = 0.0;
    // Number layout
    int intPlaces = 0, fracPlaces = 0, expZeros = 0;
    int thousands = 0;  // divisions by 1000
    int percents = 0;
    // Date layout
    int subDigits = 0;
    bool date = false;
    bool unsupported = false;
    bool hasCondition = false;
    Cond cond = Cond::Always;
    bool intHasHash = false;  // '#' or '?' among the integer placeholders
    bool grouping = false, exponent = false;
    bool twelveHour = false;  // date layout

    bool matches(double v) const {
        switch (cond) {
        case Cond::Less: return v < condValue;
        case Cond::LessEqual: return v <= condValue;
        case Cond::Greater: return v > condValue;
        case Cond::GreaterEqual: return v >= condValue;
        case Cond::Equal: return v == condValue;
        case Cond::NotEqual: return v != condValue;
        case Cond::Always: break;
        }
        return true;
    }
};
// An empty section (a code of nothing but ";" has one a character while it
// is read) takes no more than this.
static_assert(sizeof(Section) <= 64);

// Sections past the fourth show nothing (the fourth is for texts): they are
// read, for their syntax, into one spare section and not kept.
constexpr size_t kKeptSections = 4;

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view s, size_t at, std::string_view word) {
    if (s.size() - at < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (lowerAscii(s[at + i]) != lowerAscii(word[i])) return false;
    return true;
}

// Length of the UTF-8 character at `at` (0 at the end).
size_t charLength(std::string_view s, size_t at) {
    if (at >= s.size()) return 0;
    unsigned char c = static_cast<unsigned char>(s[at]);
    size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return std::min(n, s.size() - at);
}

void addLiteral(Section& s, std::string_view text) {
    if (!s.tokens.empty() && s.tokens.back().type == T::Literal) {
        s.tokens.back().text += text;
    } else {
        Token t;
        t.text = std::string(text);
        s.tokens.push_back(std::move(t));
    }
}

void addToken(Section& s, T type, int count = 0, char unit = 0) {
    Token t;
    t.type = type;
    t.count = count;
    t.unit = unit;
    s.tokens.push_back(std::move(t));
}

void tokenizeInto(Section& s, std::string_view code, std::vector<Section>* sections);

// The content of a [...] group. True when the group stands for the whole
// section: the system long date and time ([$-F800], [$-F400]) show in their
// US forms, whatever the rest of the section says.
bool bracket(Section& s, std::string_view b) {
    if (b.empty()) return false;
    if (b[0] == '$') {
        // [$sym-locale]: a currency symbol, and a locale whose system date
        // and time forms (F800, F400) stand for the US forms.
        size_t dash = b.find('-', 1);
        std::string_view sym = b.substr(1, dash == std::string_view::npos ? std::string_view::npos : dash - 1);
        std::string_view locale = dash == std::string_view::npos ? std::string_view() : b.substr(dash + 1);
        const bool longDate = locale.size() == 4 && startsWithNoCase(locale, 0, "F800");
        const bool longTime = locale.size() == 4 && startsWithNoCase(locale, 0, "F400");
        if (longDate || longTime) {
            s.tokens.clear();
            tokenizeInto(s, longDate ? "dddd, mmmm d, yyyy" : "h:mm:ss AM/PM", nullptr);
            return true;
        }
        if (!sym.empty()) addLiteral(s, sym);
        return false;
    }
    if (b[0] == '<' || b[0] == '>' || b[0] == '=') {
        size_t opLen = (b.size() > 1 && (b[1] == '=' || b[1] == '>')) ? 2 : 1;
        std::string_view num = b.substr(opLen);
        while (!num.empty() && num.front() == ' ') num.remove_prefix(1);
        double v = 0.0;
        auto r = std::from_chars(num.data(), num.data() + num.size(), v);
        if (r.ec != std::errc() || r.ptr != num.data() + num.size()) {
            s.unsupported = true;
            return false;
        }
        s.hasCondition = true;
        const std::string_view op = b.substr(0, opLen);
        s.cond = op == "<"    ? Cond::Less
                 : op == "<=" ? Cond::LessEqual
                 : op == ">"  ? Cond::Greater
                 : op == ">=" ? Cond::GreaterEqual
                 : op == "="  ? Cond::Equal
                 : op == "<>" ? Cond::NotEqual
                              : Cond::Always;
        s.condValue = v;
        return false;
    }
    char first = lowerAscii(b[0]);
    if (first == 'h' || first == 'm' || first == 's') {
        bool same = true;
        for (char c : b) same = same && lowerAscii(c) == first;
        if (same) {
            addToken(s, T::Elapsed, static_cast<int>(b.size()), first);
            return false;
        }
    }
    // Colours ([Red], [Color12]) and anything else: no effect on the text.
    return false;
}

// Splits `code` into tokens, starting a new section at each ";" when
// `sections` is given (a [$-F800] expansion passes none).
void tokenizeInto(Section& first, std::string_view code, std::vector<Section>* sections) {
    Section* s = &first;
    Section spare;
    size_t i = 0;
    const size_t n = code.size();
    while (i < n) {
        const char c = code[i];
        if (c == ';' && sections) {
            if (sections->size() < kKeptSections) {
                sections->emplace_back();
                s = &sections->back();
            } else {
                spare.tokens.clear();
                s = &spare;
            }
            ++i;
            continue;
        }
        if (c == '"') {
            size_t e = code.find('"', i + 1);
            if (e == std::string_view::npos) e = n;
            addLiteral(*s, code.substr(i + 1, e - i - 1));
            i = e < n ? e + 1 : n;
            continue;
        }
        if (c == '\\' || c == '_' || c == '*') {
            size_t len = charLength(code, i + 1);
            if (c == '\\') addLiteral(*s, code.substr(i + 1, len));
            if (c == '_') addLiteral(*s, " ");  // the width of the next character
            // "*x" fills the column's width with x: there is no width here.
            i += 1 + len;
            continue;
        }
        if (c == '[') {
            size_t e = code.find(']', i);
            if (e == std::string_view::npos) {
                s->unsupported = true;
                return;
            }
            const bool wholeSection = bracket(*s, code.substr(i + 1, e - i - 1));
            i = e + 1;
            if (wholeSection) {
                // Skip the rest of the section: quoted and escaped ";" stay inside it.
                while (i < n && code[i] != ';') {
                    if (code[i] == '"') {
                        size_t q = code.find('"', i + 1);
                        i = q == std::string_view::npos ? n : q + 1;
                    } else {
                        i += (code[i] == '\\' || code[i] == '_' || code[i] == '*') ? 1 + charLength(code, i + 1) : 1;
                    }
                }
            }
            continue;
        }
        if (startsWithNoCase(code, i, "General")) {
            addToken(*s, T::General);
            i += 7;
            continue;
        }
        if (startsWithNoCase(code, i, "AM/PM")) {
            addToken(*s, T::AmPm, 2, c);
            i += 5;
            continue;
        }
        if (startsWithNoCase(code, i, "A/P")) {
            addToken(*s, T::AmPm, 1, c);
            i += 3;
            continue;
        }
        if ((c == 'E' || c == 'e') && i + 1 < n && (code[i + 1] == '+' || code[i + 1] == '-')) {
            Token t;
            t.type = T::Exp;
            t.text = std::string(1, c);
            t.unit = code[i + 1];
            s->tokens.push_back(std::move(t));
            i += 2;
            continue;
        }
        switch (c) {
        case '0': addToken(*s, T::Zero); ++i; continue;
        case '#': addToken(*s, T::Hash); ++i; continue;
        case '?': addToken(*s, T::Question); ++i; continue;
        case '.': addToken(*s, T::Point); ++i; continue;
        case ',': {
            // A run of commas is one token: they all stand in the same place
            // among the digit placeholders.
            size_t j = i;
            while (j < n && code[j] == ',') ++j;
            addToken(*s, T::Comma, static_cast<int>(j - i));
            i = j;
            continue;
        }
        case '%': addToken(*s, T::Percent); ++i; continue;
        case '/': addToken(*s, T::Slash); ++i; continue;
        case '@': addToken(*s, T::At); ++i; continue;
        default: break;
        }
        const char lc = lowerAscii(c);
        if (lc == 'y' || lc == 'm' || lc == 'd' || lc == 'h' || lc == 's') {
            size_t j = i;
            while (j < n && lowerAscii(code[j]) == lc) ++j;
            const int count = static_cast<int>(j - i);
            const T type = lc == 'y' ? T::Year : lc == 'm' ? T::Month : lc == 'd' ? T::Day : lc == 'h' ? T::Hour : T::Second;
            addToken(*s, type, count);
            i = j;
            continue;
        }
        if (lc == 'e' || lc == 'g' || lc == 'b') {
            Token t;
            t.type = T::Era;
            t.text = std::string(1, c);
            s->tokens.push_back(std::move(t));
            ++i;
            continue;
        }
        size_t len = charLength(code, i);
        addLiteral(*s, code.substr(i, len));
        i += len;
    }
}

bool isPlaceholder(T t) { return t == T::Zero || t == T::Hash || t == T::Question; }
bool isDatePart(T t) {
    return t == T::Year || t == T::Month || t == T::Day || t == T::Hour || t == T::Minute || t == T::Second ||
           t == T::Elapsed || t == T::AmPm;
}

void toLiteral(Token& t, std::string text) {
    t.type = T::Literal;
    t.text = std::move(text);
}

void analyseDate(Section& s) {
    auto& tk = s.tokens;
    for (size_t i = 0; i < tk.size(); ++i) {
        Token& t = tk[i];
        switch (t.type) {
        case T::Point: {
            // ".0", ".00", ".000": fractions of a second
            size_t j = i + 1;
            while (j < tk.size() && tk[j].type == T::Zero) ++j;
            int zeros = static_cast<int>(j - i - 1);
            if (zeros == 0) {
                toLiteral(t, ".");
            } else if (zeros > 3) {
                s.unsupported = true;
            } else {
                t.type = T::SubSecond;
                t.count = zeros;
                s.subDigits = std::max(s.subDigits, zeros);
                for (size_t k = i + 1; k < j; ++k) tk[k].type = T::Removed;
            }
            break;
        }
        case T::Comma: toLiteral(t, std::string(static_cast<size_t>(t.count), ',')); break;
        case T::Slash: toLiteral(t, "/"); break;
        case T::AmPm: s.twelveHour = true; break;
        case T::Zero:
        case T::Hash:
        case T::Question:
        case T::Percent:
        case T::Exp:
        case T::At:
        case T::General:
        case T::Era:
            s.unsupported = true;
            break;
        default: break;
        }
    }
    // "m" and "mm" are minutes right after hours or right before seconds,
    // literals between them aside.
    for (size_t i = 0; i < tk.size(); ++i) {
        if (tk[i].type != T::Month || tk[i].count > 2) continue;
        bool minute = false;
        for (size_t j = i; j-- > 0;) {
            if (tk[j].type == T::Literal || tk[j].type == T::Removed) continue;
            minute = tk[j].type == T::Hour || (tk[j].type == T::Elapsed && tk[j].unit == 'h');
            break;
        }
        for (size_t j = i + 1; !minute && j < tk.size(); ++j) {
            if (tk[j].type == T::Literal || tk[j].type == T::Removed) continue;
            minute = tk[j].type == T::Second || (tk[j].type == T::Elapsed && tk[j].unit == 's');
            break;
        }
        if (minute) tk[i].type = T::Minute;
    }
}

void analyseNumber(Section& s) {
    auto& tk = s.tokens;
    size_t expAt = tk.size(), pointAt = tk.size();
    bool hasPlaceholder = false, hasGeneral = false, hasAt = false, hasSlash = false;
    for (size_t i = 0; i < tk.size(); ++i) {
        T t = tk[i].type;
        hasPlaceholder = hasPlaceholder || isPlaceholder(t);
        hasGeneral = hasGeneral || t == T::General;
        hasAt = hasAt || t == T::At;
        hasSlash = hasSlash || t == T::Slash;
        if (t == T::Exp && expAt == tk.size()) expAt = i;
        if (t == T::Point && pointAt == tk.size() && i < expAt) pointAt = i;
    }
    // Fractions, the text placeholder and General mixed with digits are
    // left to the general form.
    if (hasAt || (hasSlash && hasPlaceholder) || (hasGeneral && hasPlaceholder)) {
        s.unsupported = true;
        return;
    }
    s.exponent = expAt < tk.size();
    for (size_t i = 0; i < tk.size(); ++i) {
        Token& t = tk[i];
        if (isPlaceholder(t.type)) {
            if (i > expAt) {
                if (t.type == T::Zero) ++s.expZeros;
            } else if (i > pointAt) {
                ++s.fracPlaces;
            } else {
                ++s.intPlaces;
                if (t.type != T::Zero) s.intHasHash = true;
            }
        } else if (t.type == T::Point && i != pointAt) {
            toLiteral(t, ".");
        } else if (t.type == T::Exp && i != expAt) {
            toLiteral(t, t.text + t.unit);
        } else if (t.type == T::Slash) {
            toLiteral(t, "/");
        } else if (t.type == T::Era) {
            t.type = T::Literal;  // a plain letter in a number format
        } else if (t.type == T::Percent) {
            ++s.percents;
        }
    }
    // A "," between integer placeholders groups thousands; one after the
    // last placeholder of the mantissa divides by 1000; others are text.
    // Whether a placeholder of the mantissa stands before or after a comma
    // follows from the first and the last of them alone: a code is read in
    // one pass, however many commas it holds.
    size_t firstPlaceholder = expAt, lastPlaceholder = expAt;
    for (size_t j = 0; j < expAt; ++j) {
        if (!isPlaceholder(tk[j].type)) continue;
        if (firstPlaceholder == expAt) firstPlaceholder = j;
        lastPlaceholder = j;
    }
    for (size_t i = 0; i < tk.size(); ++i) {
        if (tk[i].type != T::Comma) continue;
        const bool before = firstPlaceholder < expAt && firstPlaceholder < i;
        const bool after = lastPlaceholder < expAt && lastPlaceholder > i;
        if (before && after && i < pointAt && i < expAt) {
            s.grouping = true;
            tk[i].type = T::Removed;
        } else if (before && !after && i < expAt) {
            s.thousands += tk[i].count;
            tk[i].type = T::Removed;
        } else {
            toLiteral(tk[i], std::string(static_cast<size_t>(tk[i].count), ','));
        }
    }
    // Placeholders of the exponent show nothing of their own (expZeros
    // holds what they say): they go, so that a value does not walk them.
    for (size_t i = expAt + 1; i < tk.size(); ++i)
        if (isPlaceholder(tk[i].type)) tk[i].type = T::Removed;
}

void analyse(Section& s) {
    for (const auto& t : s.tokens) s.date = s.date || isDatePart(t.type);
    if (s.date) analyseDate(s);
    else analyseNumber(s);
    // Runs of text (commas and points that turned out to be text) become one
    // token, and what the analysis took out goes: a long code keeps a few
    // tokens, not one for each of its characters.
    size_t kept = 0;
    for (size_t i = 0; i < s.tokens.size(); ++i) {
        Token& t = s.tokens[i];
        if (t.type == T::Removed) continue;
        if (t.type == T::Literal && kept > 0 && s.tokens[kept - 1].type == T::Literal) {
            s.tokens[kept - 1].text += t.text;
            continue;
        }
        if (kept != i) s.tokens[kept] = std::move(t);
        ++kept;
    }
    s.tokens.resize(kept);
    if (s.tokens.capacity() > 2 * kept + 4) s.tokens.shrink_to_fit();
}

// What a section shows of its own, for every value, at most: a longer one
// shows the general form. Four times the longest code a spreadsheet lets
// one type; a file can hold a code of a million "0" or of a megabyte of
// text, which would make every cell's text that long.
constexpr size_t kMaxOwnShownChars = 1024;

// Leaves a section only tokens that show something for every value, but
// for one: a run of "#" (its count the run's length), which shows only the
// value's own digits. Empty texts go, and runs of "#" become one token. So
// formatting a value walks at most about two tokens for each character it
// shows, however long the code: a code of a million "#" is one token. A
// section showing more than kMaxOwnShownChars of its own is not supported,
// so a value's text costs a bounded time whatever the code's length.
void compact(Section& s) {
    size_t kept = 0;
    for (size_t i = 0; i < s.tokens.size(); ++i) {
        Token& t = s.tokens[i];
        if (t.type == T::Literal && t.text.empty()) continue;
        if (t.type == T::Hash) {
            if (kept > 0 && s.tokens[kept - 1].type == T::Hash) {
                ++s.tokens[kept - 1].count;
                continue;
            }
            t.count = 1;
        }
        if (kept != i) s.tokens[kept] = std::move(t);
        ++kept;
    }
    s.tokens.resize(kept);
    // Every token left but a run of "#" shows at least a character: a text
    // its own, the exponent its digits.
    size_t own = 0;
    for (const Token& t : s.tokens) {
        if (t.type == T::Literal) own += t.text.size();
        else if (t.type == T::Exp) own += 1 + static_cast<size_t>(std::max(s.expZeros, 1));
        else if (t.type != T::Hash) own += 1;
        if (own > kMaxOwnShownChars) {
            s.unsupported = true;
            std::vector<Token>().swap(s.tokens);
            return;
        }
    }
    if (s.tokens.capacity() > 2 * kept + 4) s.tokens.shrink_to_fit();
}

// ---- decimal digits of a value

// value = 0.d1d2d3... x 10^point; no leading or trailing zeros; "" for 0.
struct Decimal {
    std::string digits;
    int point = 0;
};

// The value's 15 significant digits, as a spreadsheet keeps them for display.
Decimal toDecimal(double a) {
    Decimal x;
    if (a == 0.0) return x;
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 14);
    std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
    size_t e = s.find('e');
    for (size_t i = 0; i < e; ++i)
        if (s[i] >= '0' && s[i] <= '9') x.digits += s[i];
    int exp10 = 0;
    std::string_view es = s.substr(e + 1);
    if (!es.empty() && es[0] == '+') es.remove_prefix(1);
    std::from_chars(es.data(), es.data() + es.size(), exp10);
    x.point = exp10 + 1;
    while (!x.digits.empty() && x.digits.back() == '0') x.digits.pop_back();
    if (x.digits.empty()) x.point = 0;
    return x;
}

// Rounds to `decimals` places after the point, half away from zero.
void roundDecimal(Decimal& x, int decimals) {
    if (x.digits.empty()) return;
    const long keep = static_cast<long>(x.point) + decimals;
    if (keep >= static_cast<long>(x.digits.size())) return;
    if (keep < 0) {
        x = Decimal();
        return;
    }
    const bool up = x.digits[static_cast<size_t>(keep)] >= '5';
    x.digits.resize(static_cast<size_t>(keep));
    if (up) {
        size_t i = x.digits.size();
        while (i > 0 && x.digits[i - 1] == '9') {
            x.digits[i - 1] = '0';
            --i;
        }
        if (i == 0) {
            x.digits.insert(x.digits.begin(), '1');
            ++x.point;
        } else {
            ++x.digits[i - 1];
        }
    }
    while (!x.digits.empty() && x.digits.back() == '0') x.digits.pop_back();
    if (x.digits.empty()) x.point = 0;
}

std::string integerDigits(const Decimal& x) {
    if (x.point <= 0 || x.digits.empty()) return {};
    std::string out = x.digits.substr(0, std::min(x.digits.size(), static_cast<size_t>(x.point)));
    if (static_cast<size_t>(x.point) > x.digits.size()) out.append(static_cast<size_t>(x.point) - x.digits.size(), '0');
    return out;
}

std::string fractionDigits(const Decimal& x, int places) {
    std::string out;
    for (int j = 0; j < places; ++j) {
        long idx = static_cast<long>(x.point) + j;
        out += (idx >= 0 && idx < static_cast<long>(x.digits.size())) ? x.digits[static_cast<size_t>(idx)] : '0';
    }
    return out;
}

long floorDiv(long a, long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

std::string formatNumberSection(const Section& s, double a) {
    Decimal x = toDecimal(a);
    // Each "%" moves the point two places, each dividing "," three back; a
    // code of a billion of them must not overflow the count (no double has
    // a billion digits to show anyway).
    const long shift = std::clamp(2L * s.percents - 3L * s.thousands, -(1L << 30), 1L << 30);
    if (!x.digits.empty()) x.point += static_cast<int>(shift);
    long exp10 = 0;
    if (s.exponent) {
        auto exponentFor = [&](const Decimal& d) -> long {
            if (d.digits.empty()) return 0;
            const long e = d.point - 1;
            if (s.intPlaces == 0) return e + 1;
            if (s.intHasHash) return floorDiv(e, s.intPlaces) * s.intPlaces;
            return e - (s.intPlaces - 1);
        };
        exp10 = exponentFor(x);
        Decimal m = x;
        m.point -= static_cast<int>(exp10);
        roundDecimal(m, s.fracPlaces);
        // Rounding may carry into one more digit (9.99 -> 10.0): choose the
        // exponent again from the rounded value.
        Decimal back = m;
        if (!back.digits.empty()) back.point += static_cast<int>(exp10);
        const long again = exponentFor(back);
        if (again != exp10) {
            exp10 = again;
            m = back;
            m.point -= static_cast<int>(exp10);
            roundDecimal(m, s.fracPlaces);
        }
        x = m;
    } else {
        roundDecimal(x, s.fracPlaces);
    }
    const std::string I = integerDigits(x);
    // The fraction's digits up to the value's last one: the places past it
    // show '0', ' ' or nothing, and are not made for every value.
    const long ownPlaces = x.digits.empty() ? 0 : static_cast<long>(x.digits.size()) - x.point;
    const std::string F = fractionDigits(x, static_cast<int>(std::clamp<long>(ownPlaces, 0, s.fracPlaces)));
    int lastNonZero = -1;
    for (int j = 0; j < static_cast<int>(F.size()); ++j)
        if (F[static_cast<size_t>(j)] != '0') lastNonZero = j;

    std::string out;
    const int len = static_cast<int>(I.size());
    auto group = [&](int p) {
        if (s.grouping && p > 0 && p % 3 == 0) out += ',';
    };
    // The value's digits beyond the code's integer places, before the first.
    auto leadingDigits = [&] {
        for (int idx = 0; idx < len - s.intPlaces; ++idx) {
            out += I[static_cast<size_t>(idx)];
            group(len - 1 - idx);
        }
    };
    int k = 0, j = 0;
    bool inFraction = false, inExponent = false, integerShown = s.intPlaces > 0;
    for (const Token& t : s.tokens) {
        switch (t.type) {
        case T::Literal: out += t.text; break;
        case T::Percent: out += '%'; break;
        case T::General: out += formatGeneral(a); break;
        case T::Hash:
            if (inExponent) break;
            if (!inFraction) {
                // A run of `count` places: those left of the value's first
                // digit show nothing, and are skipped at once.
                if (k == 0) leadingDigits();
                const int p0 = s.intPlaces - 1 - k;
                for (int i = p0 >= len ? std::min(p0 - len + 1, t.count) : 0; i < t.count; ++i) {
                    out += I[static_cast<size_t>(len - 1 - (p0 - i))];
                    group(p0 - i);
                }
                k += t.count;
            } else {
                // Only the value's digits show, up to its last non-zero one.
                const int shown = std::clamp(lastNonZero - j + 1, 0, t.count);
                if (shown > 0) out.append(F, static_cast<size_t>(j), static_cast<size_t>(shown));
                j += t.count;
            }
            break;
        case T::Zero:
        case T::Question:
            if (inExponent) break;
            if (!inFraction) {
                if (k == 0) leadingDigits();
                const int p = s.intPlaces - 1 - k;
                if (p < len) {
                    out += I[static_cast<size_t>(len - 1 - p)];
                    group(p);
                } else if (t.type == T::Zero) {
                    out += '0';
                    group(p);
                } else {
                    out += ' ';
                }
                ++k;
            } else {
                if (j <= lastNonZero) out += F[static_cast<size_t>(j)];
                else if (t.type == T::Zero) out += '0';
                else out += ' ';
                ++j;
            }
            break;
        case T::Point:
            if (!integerShown) {
                out += I;
                integerShown = true;
            }
            out += '.';
            inFraction = true;
            break;
        case T::Exp: {
            if (!integerShown) {
                out += I;
                integerShown = true;
            }
            out += t.text;
            if (exp10 < 0) out += '-';
            else if (t.unit == '+') out += '+';
            std::string digits = std::to_string(exp10 < 0 ? -exp10 : exp10);
            if (static_cast<int>(digits.size()) < s.expZeros)
                digits.insert(0, static_cast<size_t>(s.expZeros) - digits.size(), '0');
            out += digits;
            inExponent = true;
            inFraction = false;
            break;
        }
        default: break;
        }
    }
    return out;
}

// ---- dates

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Days since 1970-01-01 to a calendar date (proleptic Gregorian).
void civilFromDays(long z, int& y, int& m, int& d) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

std::string padded(long v, int width) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
    return s;
}

// Serial day numbers shown as dates: 0 up to 31 December 9999.
constexpr double kLastSerial1900 = 2958466.0;
constexpr double kLastSerial1904 = 2958466.0 - 1462.0;

std::string formatDateSection(const Section& s, double serial, bool date1904) {
    long unitsPerSecond = 1;
    for (int i = 0; i < s.subDigits; ++i) unitsPerSecond *= 10;
    const long unitsPerDay = 86400L * unitsPerSecond;
    // Rounded to the shown fraction of a second; the value is bounded, so
    // the product fits.
    const long units = static_cast<long>(std::floor(static_cast<long double>(serial) * unitsPerDay + 0.5L));
    const long days = units / unitsPerDay;
    const long rest = units % unitsPerDay;
    const long fraction = rest % unitsPerSecond;
    const long seconds = rest / unitsPerSecond;
    const long hour = seconds / 3600, minute = seconds / 60 % 60, second = seconds % 60;

    int y = 1900, mo = 1, d = 0, weekday = 0;
    if (date1904) {
        civilFromDays(-24107 + days, y, mo, d);
        weekday = static_cast<int>((days + 5) % 7);
    } else {
        // The 1900 system counts a 29 February 1900; day 0 is "January 0".
        if (days == 60) {
            mo = 2;
            d = 29;
        } else if (days > 0) {
            civilFromDays(days < 60 ? -25568 + days : -25569 + days, y, mo, d);
        }
        weekday = static_cast<int>((days + 6) % 7);
    }

    std::string out;
    for (const Token& t : s.tokens) {
        switch (t.type) {
        case T::Literal: out += t.text; break;
        case T::Year: out += t.count <= 2 ? padded(y % 100, 2) : padded(y, 4); break;
        case T::Month:
            if (t.count <= 2) out += padded(mo, t.count);
            else if (t.count == 3) out += std::string(kMonths[mo - 1], 3);
            else if (t.count == 5) out += kMonths[mo - 1][0];
            else out += kMonths[mo - 1];
            break;
        case T::Day:
            if (t.count <= 2) out += padded(d, t.count);
            else if (t.count == 3) out += std::string(kDays[weekday], 3);
            else out += kDays[weekday];
            break;
        case T::Hour: {
            long h = hour;
            if (s.twelveHour) {
                h %= 12;
                if (h == 0) h = 12;
            }
            out += padded(h, std::min(t.count, 2));
            break;
        }
        case T::Minute: out += padded(minute, std::min(t.count, 2)); break;
        case T::Second: out += padded(second, std::min(t.count, 2)); break;
        case T::SubSecond: out += '.' + padded(fraction, s.subDigits).substr(0, static_cast<size_t>(t.count)); break;
        case T::Elapsed: {
            long v = t.unit == 'h' ? days * 24 + hour : t.unit == 'm' ? (days * 24 + hour) * 60 + minute
                                                                     : days * 86400 + seconds;
            out += padded(v, t.count);
            break;
        }
        case T::AmPm: {
            const bool pm = hour >= 12;
            std::string text = t.count == 2 ? (pm ? "PM" : "AM") : (pm ? "P" : "A");
            if (t.unit == 'a') text = asciiLower(text);
            out += text;
            break;
        }
        default: break;
        }
    }
    return out;
}

}  // namespace

struct NumberFormatCode::Parsed {
    std::vector<Section> sections;
};

NumberFormatCode::NumberFormatCode(std::string code) : code_(std::move(code)) {
    parsed_ = std::make_unique<Parsed>();
    auto& sections = parsed_->sections;
    sections.emplace_back();
    tokenizeInto(sections.front(), code_, &sections);
    for (auto& s : sections) analyse(s);
    const auto& first = sections.front().tokens;
    general_ = sections.size() == 1 &&
               (first.empty() || (first.size() == 1 && (first[0].type == T::General || first[0].type == T::At)));
    for (auto& s : sections) compact(s);
}

uint64_t NumberFormatCode::heapBytes() const {
    uint64_t bytes = stringBytes(code_.capacity());
    if (!parsed_) return bytes;
    const auto& sections = parsed_->sections;
    bytes += allocationBytes(sizeof(Parsed)) + allocationBytes(sections.capacity() * sizeof(Section));
    for (const Section& s : sections) {
        bytes += allocationBytes(s.tokens.capacity() * sizeof(Token));
        for (const Token& t : s.tokens) bytes += stringBytes(t.text.capacity());
    }
    return bytes;
}

// While a code is read, each character adds at most one token (a [$-F800]
// one more for its section) to a list that grows by doubling: at most three
// tokens a character live while the list moves to a larger block. Texts
// take a byte a character at most, kept twice (as read and joined), each
// with up to as much spare room again and a block header for every 16
// bytes or more: 16 bytes a character is ample. Sections past the fourth
// are not kept; the four kept and the spare one, the expansion of a system
// date or time form, and the headers of the few lists are in the constant.
uint64_t NumberFormatCode::bytesAtMost(size_t length) {
    constexpr uint64_t kPerCharacter = 3 * sizeof(Token) + 16;
    constexpr uint64_t kFixed = uint64_t{64} << 10;
    return allocationBytes(length + 1) + (static_cast<uint64_t>(length) + 2 * kKeptSections) * kPerCharacter + kFixed;
}

size_t NumberFormatCode::tokenCount() const {
    size_t n = 0;
    if (parsed_)
        for (const Section& s : parsed_->sections) n += s.tokens.size();
    return n;
}

NumberFormatCode::~NumberFormatCode() = default;
NumberFormatCode::NumberFormatCode(NumberFormatCode&&) noexcept = default;
NumberFormatCode& NumberFormatCode::operator=(NumberFormatCode&&) noexcept = default;

std::string NumberFormatCode::format(double value, bool date1904) const {
    if (general_ || !std::isfinite(value)) return formatGeneral(value);
    const auto& secs = parsed_->sections;
    const size_t n = std::min<size_t>(secs.size(), 3);  // the fourth section is for texts
    const Section* s = nullptr;
    bool showSign = true;
    if (secs[0].hasCondition || (n > 1 && secs[1].hasCondition)) {
        // Conditions choose the section; the value keeps its sign.
        if (secs[0].matches(value)) s = &secs[0];
        else if (n > 1 && (!secs[1].hasCondition || secs[1].matches(value))) s = &secs[1];
        else if (n > 2) s = &secs[2];
        if (!s) return formatGeneral(value);
    } else if (n == 1 || value > 0) {
        s = &secs[0];
    } else if (value < 0) {
        s = &secs[1];
        showSign = false;
    } else {
        s = n > 2 ? &secs[2] : &secs[0];
    }
    if (s->unsupported) return formatGeneral(value);
    if (s->date) {
        if (value < 0 || value >= (date1904 ? kLastSerial1904 : kLastSerial1900)) return formatGeneral(value);
        return formatDateSection(*s, value, date1904);
    }
    std::string text = formatNumberSection(*s, std::fabs(value));
    if (showSign && value < 0) text.insert(0, 1, '-');
    return text;
}

std::string builtinFormatCode(int id) {
    switch (id) {
    case 0: return "General";
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 5: return "\"$\"#,##0_);\\(\"$\"#,##0\\)";
    case 6: return "\"$\"#,##0_);[Red]\\(\"$\"#,##0\\)";
    case 7: return "\"$\"#,##0.00_);\\(\"$\"#,##0.00\\)";
    case 8: return "\"$\"#,##0.00_);[Red]\\(\"$\"#,##0.00\\)";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 12: return "# ?/?";
    case 13: return "# ?" "?/??";  // split: no trigraph
    case 14: return "m/d/yyyy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yyyy h:mm";
    case 37: return "#,##0 ;(#,##0)";
    case 38: return "#,##0 ;[Red](#,##0)";
    case 39: return "#,##0.00;(#,##0.00)";
    case 40: return "#,##0.00;[Red](#,##0.00)";
    case 41: return "_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)";
    case 42: return "_(\"$\"* #,##0_);_(\"$\"* \\(#,##0\\);_(\"$\"* \"-\"_);_(@_)";
    case 43: return "_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)";
    case 44: return "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    case 48: return "##0.0E+0";
    case 49: return "@";
    default: return {};
    }
}

std::string formatNumber(double value, std::string_view code, bool date1904) {
    return NumberFormatCode(std::string(code)).format(value, date1904);
}

}  // namespace quor::workbook_detail
