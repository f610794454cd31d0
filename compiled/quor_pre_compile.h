#pragma once
// The source generator of the compiled evaluators: from the "Steps" sheets of
// a baseline and an option costing-logic workbook and the template
// quor_compiled_cost_template.inc it writes quor_compiled_cost.cpp, which the
// next build compiles into the program.
//
// Workbook text never becomes program code unchecked: a formula may hold only
// numbers, names, + - * /, round brackets and blanks, in a form the formula
// engine reads the same way; anything else is refused with the workbook, row
// and formula named. Names become fields with a prefix, so no workbook name
// can meet a C++ keyword, alternative token or macro; step names go into
// comments cleaned of line breaks, and paths into escaped string literals.
// A formula is the text its cell shows; a cell holding a number whose
// format shows something else ("0.00", a date, brackets) or a truth value
// is refused too, so that a format never changes a formula's value unseen.
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "compiled/quell_compiled_cost.h"

namespace quor {

class PreCompileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TQuorPreCompile {
public:
    static constexpr const char* kTemplateFileName = "quor_compiled_cost_template.inc";
    static constexpr const char* kUnitFileName = "quor_compiled_cost.cpp";

    // create: the source folder (template and unit live there), the option
    // workbook and the baseline workbook.
    TQuorPreCompile(std::string aSourcePth, std::string aCostWorkbook, std::string aCostWorkbookBase);
    virtual ~TQuorPreCompile() = default;

    // Reads the template and both workbooks and writes the unit. Nothing is
    // written when anything fails; an earlier unit stays as it was.
    void Go();

    // The date and time written as the stamp. Defaults to now (local time),
    // or to SOURCE_DATE_EPOCH (UTC) when that is set, for reproducible builds.
    void setGenerationTime(std::string text) { generationTime_ = std::move(text); }

    // Adds the names of one formula, lower-cased, to the current book's list.
    // Runs of letters, digits and "_" that begin with a digit are numbers.
    void CollectIdentifiers(std::string_view formula);
    const std::set<std::string>& identifiers() const { return fAllVars; }

    // A formula as a C++ long double expression over the variables record
    // `v`. Throws PreCompileError with `where` and the formula when the
    // formula holds anything outside the grammar.
    static std::string translateFormula(std::string_view formula, const std::string& where);

    // The record fields of a (lower-case) identifier.
    static std::string valueField(std::string_view identifier) { return "qv_" + std::string(identifier); }
    static std::string pointerField(std::string_view identifier) { return "qp_" + std::string(identifier); }

    // Text made safe for a // comment line, and for the inside of a "..." literal.
    static std::string cleanComment(std::string_view text);
    static std::string escapeStringLiteral(std::string_view text);

    // The folder with a separator at its end ("" stays "").
    static std::string folderWithSeparator(std::string_view folder);

private:
    void MakeStepCode();
    void MakeVariableDecls();
    void MakeSetVarPointer();
    void MakeLoadVars();
    void MakeDumpVars();

    void setMarker(const std::string& marker, std::string text);
    std::string fillTemplate(const std::string& templ) const;
    std::string currentWorkbook() const { return fBook == "BASELINE" ? fWorkBookBase : fWorkBook; }

    std::string fSourcePath;
    std::string fWorkBook;
    std::string fWorkBookBase;
    std::string tmpString;
    std::string fBook;
    std::set<std::string> fAllVars;
    int MaxR = 0;

    std::string generationTime_;
    int stepsBaseline_ = 0;
    int stepsOption_ = 0;
    // Marker text (upper case) -> its replacement. Filled by the Make steps,
    // applied to the template's own text only, once, at the end.
    std::vector<std::pair<std::string, std::string>> markers_;
};

}  // namespace quor
