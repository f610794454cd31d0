#pragma once
// An independent evaluator of the formulas a compiled evaluator accepts
// (numbers, names, + - * /, round brackets, blanks; signs before a term),
// in long double, for comparing the generated code's stores with the values
// of the same formulas. Written apart from the generator on purpose: it
// shares no code with it.
#include <charconv>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quor::testing {

class ReferenceFormula {
public:
    // Values by lower-case name; a name not in the map reads 0.
    using Values = std::map<std::string, double>;

    static long double evaluate(std::string_view text, const Values& values) {
        ReferenceFormula f(text, values);
        f.skipBlanks();
        long double v = f.expression();
        f.skipBlanks();
        if (f.p_ != f.s_.size()) throw std::runtime_error("trailing text in " + std::string(text));
        return v;
    }

private:
    ReferenceFormula(std::string_view s, const Values& v) : s_(s), values_(v) {}

    void skipBlanks() {
        while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t')) ++p_;
    }
    char peek() {
        skipBlanks();
        return p_ < s_.size() ? s_[p_] : '\0';
    }

    // A run of signs gives the sign of the term that follows.
    long double signedTerm() {
        bool negative = false;
        for (char c = peek(); c == '+' || c == '-'; c = peek()) {
            if (c == '-') negative = !negative;
            ++p_;
        }
        long double t = term();
        return negative ? -t : t;
    }

    long double expression() {
        long double v = signedTerm();
        for (char c = peek(); c == '+' || c == '-'; c = peek()) {
            ++p_;
            long double t = signedTerm();
            v = c == '+' ? v + t : v - t;
        }
        return v;
    }

    long double term() {
        long double v = factor();
        for (char c = peek(); c == '*' || c == '/'; c = peek()) {
            ++p_;
            long double f = factor();
            v = c == '*' ? v * f : v / f;
        }
        return v;
    }

    static bool isNameChar(char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    }

    long double factor() {
        const char c = peek();
        if (c == '(') {
            ++p_;
            long double v = expression();
            if (peek() != ')') throw std::runtime_error("unclosed bracket in " + std::string(s_));
            ++p_;
            return v;
        }
        if ((c >= '0' && c <= '9') || c == '.') {
            const std::size_t start = p_;
            while (p_ < s_.size() && ((s_[p_] >= '0' && s_[p_] <= '9') || s_[p_] == '.')) ++p_;
            if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
                ++p_;
                while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') ++p_;
            }
            std::string num(s_.substr(start, p_ - start));
            // from_chars wants digits on both sides of a lone "." only where present.
            if (num.back() == '.') num += '0';
            if (num.front() == '.') num.insert(num.begin(), '0');
            long double v = 0;
            auto r = std::from_chars(num.data(), num.data() + num.size(), v);
            if (r.ec != std::errc() || r.ptr != num.data() + num.size())
                throw std::runtime_error("bad number " + num);
            return v;
        }
        if (isNameChar(c)) {
            const std::size_t start = p_;
            while (p_ < s_.size() && isNameChar(s_[p_])) ++p_;
            std::string name(s_.substr(start, p_ - start));
            for (auto& ch : name)
                if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            auto it = values_.find(name);
            return it == values_.end() ? 0.0L : static_cast<long double>(it->second);
        }
        throw std::runtime_error("unexpected text in " + std::string(s_));
    }

    std::string_view s_;
    const Values& values_;
    std::size_t p_ = 0;
};

// Equal as stored doubles, NaN equal to NaN.
inline bool sameStored(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b;
}

}  // namespace quor::testing
