#include "compiled/quor_pre_compile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/textio.h"

namespace quor {

namespace {

// ---------------------------------------------------------------------------
// Formula grammar: numbers, names, + - * /, round brackets, blanks.

enum class Tok { Number, Name, Plus, Minus, Times, Divide, Open, Close };

struct Token {
    Tok kind;
    std::string text;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isNameChar(char c) { return isDigit(c) || isLetter(c) || c == '_'; }
// The formula engine reads a line break (Alt+Enter in a cell) and a tab as
// a blank; so does the generator.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The offending character for a message: a whole UTF-8 sequence, or a code
// for a control character.
std::string showCharacter(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) {
        return "the control character with code " + std::to_string(static_cast<unsigned>(c));
    }
    std::size_t n = 1;
    if (c >= 0xC0) {
        while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80 && n < 4) ++n;
    }
    return "\"" + std::string(s.substr(i, n)) + "\"";
}

class FormulaRefused {
public:
    explicit FormulaRefused(std::string reason) : reason(std::move(reason)) {}
    std::string reason;
};

std::vector<Token> tokenize(std::string_view f) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < f.size()) {
        const char c = f[i];
        if (isBlank(c)) {
            ++i;
        } else if (isDigit(c) || (c == '.' && i + 1 < f.size() && isDigit(f[i + 1]))) {
            const std::size_t start = i;
            while (i < f.size() && isDigit(f[i])) ++i;
            if (i < f.size() && f[i] == '.') {
                ++i;
                while (i < f.size() && isDigit(f[i])) ++i;
            }
            if (i < f.size() && (f[i] == 'e' || f[i] == 'E')) {
                ++i;
                if (i < f.size() && (f[i] == '+' || f[i] == '-'))
                    throw FormulaRefused("the number \"" + std::string(f.substr(start, i + 1 - start)) +
                                         "...\" has a signed exponent, which the formula engine reads as a sign; "
                                         "write the number without an exponent sign");
                if (i >= f.size() || !isDigit(f[i])) {
                    while (i < f.size() && (isNameChar(f[i]) || f[i] == '.')) ++i;
                    throw FormulaRefused("\"" + std::string(f.substr(start, i - start)) + "\" is not a number");
                }
                while (i < f.size() && isDigit(f[i])) ++i;
            }
            if (i < f.size() && (isNameChar(f[i]) || f[i] == '.')) {
                while (i < f.size() && (isNameChar(f[i]) || f[i] == '.')) ++i;
                throw FormulaRefused("\"" + std::string(f.substr(start, i - start)) + "\" is not a number");
            }
            out.push_back({Tok::Number, std::string(f.substr(start, i - start))});
        } else if (isLetter(c) || c == '_') {
            const std::size_t start = i;
            while (i < f.size() && isNameChar(f[i])) ++i;
            out.push_back({Tok::Name, std::string(f.substr(start, i - start))});
        } else {
            Tok k;
            switch (c) {
                case '+': k = Tok::Plus; break;
                case '-': k = Tok::Minus; break;
                case '*': k = Tok::Times; break;
                case '/': k = Tok::Divide; break;
                case '(': k = Tok::Open; break;
                case ')': k = Tok::Close; break;
                default:
                    throw FormulaRefused(showCharacter(f, i) +
                                         " is not allowed (a compiled formula holds only numbers, names, "
                                         "+ - * /, round brackets and blanks)");
            }
            out.push_back({k, std::string(1, c)});
            ++i;
        }
    }
    return out;
}

// Recursive descent over the tokens; only checks the form. Precedence and
// grouping of the emitted C++ are those of the formula engine for these
// operators: * and / bind tighter than + and -, each level left to right,
// and a run of signs before a term gives its sign.
class FormulaChecker {
public:
    explicit FormulaChecker(const std::vector<Token>& t) : t_(t) {}

    void check() {
        if (t_.empty()) throw FormulaRefused("the formula is empty");
        expression();
        if (p_ < t_.size()) {
            if (t_[p_].kind == Tok::Close) throw FormulaRefused("\")\" closes no bracket");
            throw FormulaRefused("an operator is missing between \"" + t_[p_ - 1].text + "\" and \"" +
                                 t_[p_].text + "\"");
        }
    }

private:
    bool at(Tok k) const { return p_ < t_.size() && t_[p_].kind == k; }
    bool atSign() const { return at(Tok::Plus) || at(Tok::Minus); }

    void expression() {
        signedTerm();
        while (atSign()) {
            ++p_;
            signedTerm();
        }
    }
    void signedTerm() {
        while (atSign()) ++p_;
        term();
    }
    void term() {
        factor();
        while (at(Tok::Times) || at(Tok::Divide)) {
            const std::string op = t_[p_].text;
            ++p_;
            if (atSign())
                throw FormulaRefused("a sign directly after \"" + op +
                                     "\" needs brackets, as in a " + op + " (-b)");
            factor();
        }
    }
    void factor() {
        if (p_ >= t_.size()) {
            throw FormulaRefused("the formula ends where a number, a name or a bracket is expected");
        }
        const Token& k = t_[p_];
        switch (k.kind) {
            case Tok::Number:
                ++p_;
                return;
            case Tok::Name:
                ++p_;
                if (at(Tok::Open))
                    throw FormulaRefused("\"" + k.text + "\" is followed by a bracket: a compiled formula calls no function");
                return;
            case Tok::Open:
                ++p_;
                if (at(Tok::Close)) throw FormulaRefused("the brackets \"()\" are empty");
                if (++depth_ > kMaxDepth)
                    throw FormulaRefused("brackets are nested deeper than " + std::to_string(kMaxDepth));
                expression();
                --depth_;
                if (!at(Tok::Close)) throw FormulaRefused("a bracket is not closed");
                ++p_;
                return;
            default:
                throw FormulaRefused("\"" + k.text + "\" stands where a number, a name or a bracket is expected");
        }
    }

    // Deep enough for any cost formula, shallow enough for the checker's
    // recursion and the compiler.
    static constexpr int kMaxDepth = 100;
    const std::vector<Token>& t_;
    std::size_t p_ = 0;
    int depth_ = 0;
};

// A number as a long double floating literal: "010" is ten, not octal, and
// "1/2" divides floating values.
std::string floatingLiteral(const std::string& number) {
    std::string s = number;
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s + "L";
}

std::string formatLocalTime(std::time_t t, bool utc) {
    std::tm tm{};
    if (utc)
        gmtime_r(&t, &tm);
    else
        localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

std::string defaultGenerationTime() {
    if (const char* e = std::getenv("SOURCE_DATE_EPOCH")) {
        if (auto v = parseInt64(e); v && *v >= 0) return formatLocalTime(static_cast<std::time_t>(*v), true) + " UTC";
    }
    return formatLocalTime(std::time(nullptr), false);
}

std::string readTextFile(const std::string& path) {
    const auto bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

const char* columnName(int col) {
    switch (col) {
        case 4: return "probability";
        case 5: return "total cost";
        case 6: return "hours";
        case 8: return "O&M";
        default: return "";
    }
}

}  // namespace

// ---------------------------------------------------------------------------

TQuorPreCompile::TQuorPreCompile(std::string aSourcePth, std::string aCostWorkbook, std::string aCostWorkbookBase)
    : fSourcePath(std::move(aSourcePth)), fWorkBook(std::move(aCostWorkbook)), fWorkBookBase(std::move(aCostWorkbookBase)) {}

std::string TQuorPreCompile::folderWithSeparator(std::string_view folder) {
    std::string f = nativePath(folder);
    if (!f.empty() && f.back() != '/') f += '/';
    return f;
}

std::string TQuorPreCompile::translateFormula(std::string_view formula, const std::string& where) {
    try {
        const auto tokens = tokenize(formula);
        FormulaChecker(tokens).check();
        std::string out;
        for (const auto& t : tokens) {
            if (!out.empty()) out += ' ';  // never "--", never "a-b" glued into one token
            switch (t.kind) {
                case Tok::Number: out += floatingLiteral(t.text); break;
                case Tok::Name: out += "LD(v." + valueField(asciiLower(t.text)) + ")"; break;
                default: out += t.text; break;
            }
        }
        return out;
    } catch (const FormulaRefused& r) {
        throw PreCompileError(where + ": the formula \"" + std::string(formula) + "\" cannot be compiled: " + r.reason);
    }
}

void TQuorPreCompile::CollectIdentifiers(std::string_view formula) {
    std::size_t i = 0;
    while (i < formula.size()) {
        if (!isNameChar(formula[i])) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < formula.size() && isNameChar(formula[i])) ++i;
        if (!isDigit(formula[start])) fAllVars.insert(asciiLower(formula.substr(start, i - start)));
    }
}

std::string TQuorPreCompile::cleanComment(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F)
            out += ' ';  // no line break may end the comment early
        else if (c >= 0x80)
            out += '_';  // the generated unit stays plain ASCII
        else if (ch == '\\')
            out += '/';  // a backslash at the end would splice the next line in
        else if (ch == '/' && !out.empty() && out.back() == '*')
            out += " /";
        else if (ch == '*' && !out.empty() && out.back() == '/')
            out += " *";
        else if (ch == '?' && !out.empty() && out.back() == '?')
            out += " ?";
        else
            out += ch;
    }
    return out;
}

std::string TQuorPreCompile::escapeStringLiteral(std::string_view text) {
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '\\' || ch == '"' || ch == '?') {
            out += '\\';
            out += ch;
        } else if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else {
            // Three octal digits always end the escape, whatever follows.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

void TQuorPreCompile::setMarker(const std::string& marker, std::string text) {
    const std::string key = asciiUpper(marker);
    for (auto& m : markers_) {
        if (m.first == key) {
            m.second = std::move(text);
            return;
        }
    }
    markers_.emplace_back(key, std::move(text));
}

void TQuorPreCompile::MakeStepCode() {
    const std::string workbook = currentWorkbook();
    const auto rows = readCompiledStepRows(workbook);

    std::string stateFlags, ordinary, state;
    int i = 0;
    for (const auto& row : rows) {
        const std::string n = std::to_string(i);
        stateFlags += "    _ImAState.set(" + n + ", " + (row.isState ? "true" : "false") + ");\n";

        auto where = [&](int col) {
            return "\"" + workbook + "\", sheet \"Steps\", row " + std::to_string(row.row) + ", column " +
                   std::to_string(col) + " (" + columnName(col) + ")";
        };
        // A number format must not change a formula: the formula is the text
        // the cell shows, as the costing steps read it, so a number cell has
        // to show its own value.
        for (const auto& cell : row.valueCells) {
            if (auto problem = shownValueProblem(cell); !problem.empty())
                throw PreCompileError(where(cell.column) + ": " + problem);
        }
        std::string code = "    // step " + n + ", row " + std::to_string(row.row) + ": " + cleanComment(row.name) + "\n";
        std::string indent = "    ";
        bool gated = false;
        if (!row.probability.empty()) {
            const std::string expr = translateFormula(row.probability, where(4));
            CollectIdentifiers(row.probability);
            code += indent + "calc[" + n + "] = static_cast<double>(" + expr + ");\n";
            code += indent + "++TotEval;\n";
            // Not "> 0": a probability that is not a number opens the gate.
            code += indent + "if (!(calc[" + n + "] <= 0.0)) {\n";
            indent += "    ";
            gated = true;
        }
        auto store = [&](const char* target, const std::string& formula, int col) {
            if (formula.empty()) {
                code += indent + target + "[" + n + "] = 0.0;\n";
            } else {
                const std::string expr = translateFormula(formula, where(col));
                CollectIdentifiers(formula);
                code += indent + target + "[" + n + "] = static_cast<double>(" + expr + ");\n";
            }
            code += indent + "++TotEval;\n";
        };
        store("cost", row.totalCost, 5);
        store("om", row.om, 8);
        if (!row.hours.empty()) store("hours", row.hours, 6);
        if (gated) code += "    }\n";
        (row.isState ? state : ordinary) += code;
        ++i;
    }

    MaxR = std::max(MaxR, i);
    (fBook == "BASELINE" ? stepsBaseline_ : stepsOption_) = i;
    setMarker(fBook == "BASELINE" ? "9999" : "9998", std::to_string(i));
    setMarker("(*SetState" + fBook + "*)", std::move(stateFlags));
    setMarker("(*EVALUATE" + fBook + "*)", std::move(ordinary));
    setMarker("(*EVALUATESTATE" + fBook + "*)", std::move(state));

    const auto fp = fingerprintOfRows(rows);
    std::string init = "CompiledCostFingerprint{" + std::to_string(fp.stepCount) + ", {";
    for (std::size_t k = 0; k < fp.stateSteps.size(); ++k) init += (k ? ", " : "") + std::to_string(fp.stateSteps[k]);
    char hash[32];
    std::snprintf(hash, sizeof hash, "0x%016llxull", static_cast<unsigned long long>(fp.formulaHash));
    init += "}, " + std::string(hash) + "}";
    setMarker("(*FINGERPRINT" + fBook + "*)", std::move(init));
}

void TQuorPreCompile::MakeVariableDecls() {
    std::string s;
    for (const auto& id : fAllVars) s += "    double " + valueField(id) + " = 0.0;\n";
    for (const auto& id : fAllVars) s += "    const double* " + pointerField(id) + " = nullptr;\n";
    setMarker("(*VARIABLES" + fBook + "*)", std::move(s));
}

void TQuorPreCompile::MakeSetVarPointer() {
    std::string s;
    for (const auto& id : fAllVars)
        s += "    if (n == \"" + id + "\") { v." + pointerField(id) + " = pd; return; }\n";
    setMarker("(*_SetVarPointer" + fBook + "*)", std::move(s));
}

void TQuorPreCompile::MakeLoadVars() {
    std::string s;
    for (const auto& id : fAllVars)
        s += "    if (v." + pointerField(id) + ") v." + valueField(id) + " = *v." + pointerField(id) + ";\n";
    setMarker("(*LoadVars" + fBook + "*)", std::move(s));
}

void TQuorPreCompile::MakeDumpVars() {
    std::string s;
    for (const auto& id : fAllVars) s += "    dumpLine(s, \"" + id + "\", v." + valueField(id) + ");\n";
    setMarker("(*DumpVars" + fBook + "*)", std::move(s));
}

std::string TQuorPreCompile::fillTemplate(const std::string& templ) const {
    // One pass over the template's own text: inserted text is never scanned
    // again, so "9997" in a formula or a path stays as it is.
    const std::string upper = asciiUpper(templ);
    std::string out;
    out.reserve(templ.size() * 4);
    std::size_t i = 0;
    while (i < templ.size()) {
        const std::pair<std::string, std::string>* hit = nullptr;
        for (const auto& m : markers_) {
            if (upper.compare(i, m.first.size(), m.first) == 0 && (!hit || m.first.size() > hit->first.size()))
                hit = &m;
        }
        if (hit) {
            out += hit->second;
            i += hit->first.size();
        } else {
            out += templ[i++];
        }
    }
    return out;
}

void TQuorPreCompile::Go() {
    const std::string folder = folderWithSeparator(fSourcePath);
    std::string templ = readTextFile(folder + kTemplateFileName);

    // The first line names the unit.
    std::string text;
    {
        const auto eol = templ.find('\n');
        std::string rest = eol == std::string::npos ? std::string() : templ.substr(eol + 1);
        std::string body;
        body.reserve(rest.size());
        for (char c : rest)
            if (c != '\r') body += c;
        text = std::string("// ") + kUnitFileName +
               ": the compiled evaluators, written by quor_precompile from the two costing-logic workbooks; "
               "do not edit, generate it again.\n" + body;
    }

    markers_.clear();
    const std::string when = generationTime_.empty() ? defaultGenerationTime() : generationTime_;
    setMarker("(*WORKBOOKOPTION*)", escapeStringLiteral(fWorkBook));
    setMarker("(*WORKBOOKBASELINE*)", escapeStringLiteral(fWorkBookBase));
    setMarker("(*DATE*)", escapeStringLiteral(when));
    MaxR = 0;
    for (const char* book : {"BASELINE", "OPTION"}) {
        fBook = book;
        fAllVars.clear();
        MakeStepCode();
        MakeVariableDecls();
        MakeSetVarPointer();
        MakeLoadVars();
        MakeDumpVars();
        setMarker("(*NUMVARS" + fBook + "*)", std::to_string(fAllVars.size()));
        fAllVars.clear();
    }
    setMarker("9997", std::to_string(MaxR));

    tmpString = fillTemplate(text);
    // A failed or killed write leaves the earlier unit whole.
    replaceFileBytes(folder + kUnitFileName, tmpString.data(), tmpString.size());
}

}  // namespace quor
