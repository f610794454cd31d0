/*
 * Builds one costing step from a row of the sheet "Steps" and keeps the state that the per-system
 * costing reads from it. The constructor sets the name-list flags, compiles each formula into a
 * parser script and turns the Year text into per-year flags. Evaluate and EvaluateState run those
 * scripts against whatever values the parser's bound variables hold at the time of the call. Every
 * copy of a year flag is written only through SetArrCalculateYr: the two flag arrays, the optional
 * mirror column and the compiled evaluator's year store. KeepYears takes a snapshot of the flags,
 * RestoreYears returns to that snapshot, and RedrawRandomYears draws the ":" and ";" forms again.
 */
#include "costing/costing_step.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "common/random_giver.h"
#include "compiled/quell_compiled_cost.h"
#include "formula/parser.h"
#include "formula/values.h"
#include "platform/numtext.h"

namespace quor {

namespace {

using Names = std::initializer_list<std::string_view>;

// An exact, case-sensitive match against a fixed list. Only the lead-line list is matched ignoring
// ASCII case, and that happens in the constructor.
bool inList(const std::string& name, Names names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

const Names kLSLRCost = {"system_lslr_one", "system_lslr_two", "system_lslr_three", "hh_lslr_one",
                         "hh_lslr_two",     "hh_lslr_three",   "system_lslr",       "hh_lslr",
                         "system_pou",      "system_lslr_vol", "system_lslr_bin1",  "hh_lslr_vol",
                         "hh_lslr_bin1"};
const Names kCCTCost = {
    "system_install_cct_copper_ale",    "system_install_cct_lead_ale",        "system_install_cct_source",
    "system_install_cct_treat",         "system_adjust_cct_copper_ale",       "system_adjust_cct_guide",
    "system_adjust_cct_source",         "system_adjust_cct_treat",            "system_adjust_cct_wqp",
    "system_install_cct_leadagg",       "system_install_cct_sale_one",        "system_install_cct_sale_two",
    "system_install_cct_sale_three",    "system_install_cct_ca",              "system_adjust_cct_sale_one",
    "system_adjust_cct_sale_two",       "system_adjust_cct_sale_three",       "system_adjust_cct_ca",
    "system_install_cct_sale_lrg_lsl",  "system_install_cct_sale_smmed_one",  "system_install_cct_sale_smmed_two",
    "system_install_cct_sale_smmed_three", "system_adjust_cct_sale_lrg_lsl",  "system_adjust_cct_sale_smmed_one",
    "system_adjust_cct_sale_smmed_two", "system_adjust_cct_sale_smmed_three", "system_install_cct_lead_ale_one",
    "system_install_cct_lead_ale_two",  "system_install_cct_lead_ale_three",  "system_adjust_cct_guide_five",
    "system_adjust_cct_sanitary",       "system_adjust_cct_sanitary_five",    "system_install_cct",
    "system_modify_cct",                "system_modify_cct_al",               "system_modify_cct_tl",
    "system_mod_install_cct_lead_ale"};
const Names kBaselineCCTInstall = {"system_install_cct_lead_ale", "system_install_cct_copper_ale",
                                   "system_install_cct_source", "system_install_cct_treat"};
const Names kBaselineCCTModify = {"system_adjust_cct_copper_ale", "system_adjust_cct_source",
                                  "system_adjust_cct_treat", "system_mod_install_cct_lead_ale"};
const Names kSysLSLRCapital = {"system_lslr",     "system_lslr_one", "system_lslr_two",
                               "system_lslr_three", "system_lslr_vol", "system_lslr_bin1"};
const Names kHhLSLRCapital = {"hh_lslr", "hh_lslr_one", "hh_lslr_two", "hh_lslr_three", "hh_lslr_vol", "hh_lslr_bin1"};

// For example, the text "3-x" with the reason "holds \"x\", which is no whole number" gives: the
// Year text "3-x" holds "x", which is no whole number.
std::string yearProblem(const std::string& text, const std::string& why) {
    return "the Year text \"" + text + "\" " + why;
}

// The whole Year text goes into the message, so a list that fails on one element names the full
// cell text.
int32_t yearNumber(std::string_view piece, const std::string& text) {
    auto n = parseInt32(piece);
    if (!n) throw ECostingError(yearProblem(text, "holds \"" + std::string(piece) + "\", which is no whole number"));
    return *n;
}

// Both bounds are inclusive, so 1 and 100 pass while 0 and 101 throw. The same check covers
// parsed, listed and drawn years.
void checkYear(int32_t year, const std::string& text) {
    if (year < 1 || year > TCostingStep::kMaxYear)
        throw ECostingError(yearProblem(text, "names the year " + std::to_string(year) + ", outside 1 to 100"));
}

// Splits on the separator and parses each piece in order. For example, "2,5,9" gives {2,5,9}: the
// piece "2" is taken before the first comma, then "5", then "9" when no separator is left. A piece
// between two adjacent separators is passed to yearNumber like any other.
std::vector<int32_t> yearList(const std::string& text, char separator) {
    std::vector<int32_t> years;
    std::string_view rest = text;
    for (;;) {
        const auto p = rest.find(separator);
        years.push_back(yearNumber(rest.substr(0, p), text));
        if (p == std::string_view::npos) break;
        rest.remove_prefix(p + 1);
    }
    return years;
}

// Runs a compiled script against the parser's current variable values and converts the result to a
// double.
double asDouble(TParser& parser, TByteDynArray& script) {
    return ConvertValue(*parser.Execute(script), vtDouble).Float64();
}

}  // namespace

TCostingStep::TCostingStep(const TCostStepRec& aCostStepRec, TCostVars* aCostVars, TParser& aP, bool IsBaseline,
                           TQuellCompiledCost* aCC)
    : P(&aP), fCostStepRec(aCostStepRec), fCC(aCC), fCostVars(aCostVars) {
    // This flag decides which evaluator does any work. Evaluate returns zeros for a state step,
    // and EvaluateState returns zeros for every other step.
    fImAStateCost = fCostStepRec.Domain == "State";

    const std::string& name = fCostStepRec.CostName;
    // The lead-line list ignores ASCII case, while the other flags below need the exact spelling.
    fCostStepRec.LSLRCost = std::any_of(kLSLRCost.begin(), kLSLRCost.end(),
                                        [&](std::string_view n) { return sameTextAscii(n, name); });
    fCCTCost = inList(name, kCCTCost);
    fBaselineCCTInstall = inList(name, kBaselineCCTInstall);
    fBaselineCCTModify = inList(name, kBaselineCCTModify);
    fVeskCCTInstall = name == "system_install_cct";
    fVeskCCTModify = name == "system_modify_cct_tl" || name == "system_modify_cct_al";
    fVeskCCTModify_ale = name == "system_modify_cct_al";
    fVeskCCTModify_tle = name == "system_modify_cct_tl";
    fSysLSLRCapital = inList(name, kSysLSLRCapital);
    fHhLSLRCapital = inList(name, kHhLSLRCapital);

    // An Hours formula counts only on an ICR row. Clearing it here leaves fOKH false, so Evaluate
    // never runs an hours script for other rows.
    if (fCostStepRec.ICRRow != "Y") fCostStepRec.Hours.clear();
    // The labour formula is never priced.
    fCostStepRec.Labor.clear();
    fError.clear();

    // Each call reports through its own OK flag. A formula that fails to compile appends its
    // message to fError instead of throwing.
    CompileFormula(pCost, fCostStepRec.TotalCost, fOKC);
    CompileFormula(pIn, fCostStepRec.ProbabilityCost, fOKP);
    CompileFormula(pHours, fCostStepRec.Hours, fOKH);
    CompileFormula(pOM, fCostStepRec.OM, fOKO);
    CompileFormula(pLabor, fCostStepRec.Labor, fOKL);
    // A blank formula also leaves its OK flag false, but it does not make the step unusable. Only
    // a non-blank formula that failed to compile clears fOKAll.
    auto fine = [](bool ok, const std::string& text) { return ok || trimView(text).empty(); };
    fOKAll = fine(fOKP, fCostStepRec.ProbabilityCost) && fine(fOKC, fCostStepRec.TotalCost) &&
             fine(fOKH, fCostStepRec.Hours) && fine(fOKO, fCostStepRec.OM) && fine(fOKL, fCostStepRec.Labor);

    // ClearYears must come before ParseYears so that every copy of the flags, including the
    // evaluator's store, starts from all-false. ParseYears finishes with KeepYears, which makes
    // the parsed years the restore point.
    ClearYears();
    ParseYears(IsBaseline);
    fEvalCount = 0;
}

// Ok is true only when a non-blank formula compiled without an exception.
void TCostingStep::CompileFormula(TByteDynArray& Script, const std::string& Formula, bool& Ok) {
    Ok = false;
    const std::string t = trim(Formula);
    // A blank formula returns here without touching Script, and Ok stays false.
    if (t.empty()) return;
    Script.clear();
    try {
        P->StringToScript(t, Script);
        Ok = true;
    } catch (const std::bad_alloc&) {
        // Running out of memory is passed on to the caller. Other compile errors are only
        // recorded, so that the load can list every bad formula.
        throw;
    } catch (const std::exception& e) {
        Script.clear();
        // Messages accumulate, one line per failed formula, each followed by the formula's text.
        fError += std::string(e.what()) + "   Eq:" + Formula + "\r\n";
    }
}

// The outputs are reset first, so every early return leaves zero costs and DoIt 1 unless the
// go/no-go formula has run. fEvalCount counts each script run, which gives the caller a measure of
// formula work.
void TCostingStep::Evaluate(double& Cost, double& Labor, double& OM, double& Hours, double& DoIt) {
    Cost = Labor = OM = Hours = 0.0;
    DoIt = 1.0;
    if (!fOKAll || fImAStateCost) return;
    if (fOKP) {
        DoIt = asDouble(*P, pIn);
        ++fEvalCount;
        // For example, a DoIt of 0.4 returns here with Cost, Labor, OM and Hours all left at 0.
        if (1.0 > DoIt) return;  // NaN compares false and goes on
    }
    if (fOKC) {
        Cost = asDouble(*P, pCost);
        ++fEvalCount;
    }
    if (fOKL) {
        Labor = asDouble(*P, pLabor);
        ++fEvalCount;
    }
    if (fOKO) {
        OM = asDouble(*P, pOM);
        ++fEvalCount;
    }
    if (fOKH) {
        Hours = asDouble(*P, pHours);
        ++fEvalCount;
    }
}

// Follows the same order and early stop as Evaluate, but is gated on the opposite state flag.
void TCostingStep::EvaluateState(double& Cost, double& Labor, double& OM, double& Hours, double& DoIt) {
    Cost = Labor = OM = Hours = 0.0;
    DoIt = 1.0;
    if (!fOKAll || !fImAStateCost) return;
    if (fOKP) {
        DoIt = asDouble(*P, pIn);
        if (1.0 > DoIt) return;
    }
    if (fOKC) Cost = asDouble(*P, pCost);
    if (fOKL) Labor = asDouble(*P, pLabor);
    if (fOKO) OM = asDouble(*P, pOM);
    if (fOKH) Hours = asDouble(*P, pHours);
}

// Passes the index through unchanged once it has been checked, so entry 0 of the flag arrays can
// never be set through this path.
std::size_t TCostingStep::YearIndex(int Index) const {
    if (Index < 1 || Index > kMaxYear)
        throw ECostingRangeError("year " + std::to_string(Index) + " is outside the year flags (1..100) of step " +
                                 std::to_string(fCostStepRec.ID));
    return static_cast<std::size_t>(Index);
}

bool TCostingStep::getArrCalculateYr(int Index) const { return farrCalculateYr[YearIndex(Index)]; }

void TCostingStep::SetArrCalculateYr(int Index, bool Value) {
    // The call is made only for its range check, which throws before any copy is written.
    YearIndex(Index);
    farrCalculateYr[static_cast<std::size_t>(Index)] = Value;
    fDirArrCalculateYr[static_cast<std::size_t>(Index)] = Value;
    // The flag is only ever set here, never cleared. Setting a year and then setting it back still
    // leaves the flag true, so the next RestoreYears walks all years and finds nothing to change.
    if (Value != fParsedYears[static_cast<std::size_t>(Index)]) fYearsChanged = true;
    // The mirror column stores a year at index times stride. With a stride of 50, year 3 lands at
    // column[150].
    if (fYearMirror) fYearMirror[static_cast<std::size_t>(Index) * fYearMirrorStride] = Value ? 1 : 0;
    // This writes the evaluator's year store for this step's ID. fCC is null when the set prices
    // without the evaluator.
    if (fCC) fCC->_YearOK.set(Index, fCostStepRec.ID, Value);
}

// Fills the whole column from the current flags at once, entry 0 included, so that the column
// agrees with the step before any later write. A null column detaches the mirror.
void TCostingStep::MirrorYears(std::uint8_t* column, std::size_t stride) {
    fYearMirror = column;
    fYearMirrorStride = stride;
    if (column)
        for (std::size_t y = 0; y <= static_cast<std::size_t>(kMaxYear); ++y)
            column[y * stride] = farrCalculateYr[y] ? 1 : 0;
}

void TCostingStep::ClearYears() {
    // Goes through SetArrCalculateYr so that every copy of the flags is cleared, not only
    // farrCalculateYr.
    for (int y = 1; y <= kMaxYear; ++y) SetArrCalculateYr(y, false);
}

void TCostingStep::KeepYears() {
    // Makes the current flags the state that RestoreYears returns to.
    fParsedYears = farrCalculateYr;
    fYearsChanged = false;
}

void TCostingStep::RestoreYears() {
    // Most steps keep their years through a call: nothing to walk then.
    if (!fYearsChanged) return;
    for (int y = 1; y <= kMaxYear; ++y) {
        const bool want = fParsedYears[static_cast<std::size_t>(y)];
        // Only years that differ are written, so each copy receives the same minimal set of
        // changes.
        if (farrCalculateYr[static_cast<std::size_t>(y)] != want) SetArrCalculateYr(y, want);
    }
    fYearsChanged = false;
}

// The forms are tried in a fixed order: a whole number, "a-b", "a:b",
// "a,b,c", "a;b;c"; anything else names no year. Every number of a form is
// checked here, also those of a list only one of which is drawn, so that a
// bad text stops the load rather than a run that happens to draw it.
void TCostingStep::ParseYears(bool IsBaseline) {
    const std::string& text = fCostStepRec.Year;
    fYearValues.clear();
    // A plain number is tried first, so a text such as "3-5" only reaches the range branch when it
    // is not itself a whole number.
    if (auto n = parseInt32(text)) {
        checkYear(*n, text);
        fYearForm = YearForm::Single;
        fYearValues = {*n};
        SetArrCalculateYr(*n, true);
    } else if (auto p = text.find('-'); p != std::string::npos) {
        const int32_t a = yearNumber(std::string_view(text).substr(0, p), text);
        const int32_t b = yearNumber(std::string_view(text).substr(p + 1), text);
        fYearForm = YearForm::Range;
        fYearValues = {a, b};
        // Example: "3-5" sets years 3, 4 and 5. A range whose second number is smaller sets no
        // year.
        if (b >= a) {
            checkYear(a, text);
            checkYear(b, text);
            for (int32_t y = a; y <= b; ++y) SetArrCalculateYr(y, true);
        }
    } else if (auto q = text.find(':'); q != std::string::npos) {
        const int32_t a = yearNumber(std::string_view(text).substr(0, q), text);
        const int32_t b = yearNumber(std::string_view(text).substr(q + 1), text);
        checkYear(a, text);
        checkYear(b, text);
        fYearForm = YearForm::Draw;
        fYearValues = {a, b};
        // Example: "3:7" draws one rounded integer between 3 and 7 from the given side's stream.
        // Both bounds were checked above.
        DrawYear(IsBaseline);
    } else if (text.find(',') != std::string::npos) {
        fYearValues = yearList(text, ',');
        for (int32_t y : fYearValues) checkYear(y, text);
        fYearForm = YearForm::List;
        for (int32_t y : fYearValues) SetArrCalculateYr(y, true);
    } else if (text.find(';') != std::string::npos) {
        fYearValues = yearList(text, ';');
        // The count limit is checked before the years themselves, so an overlong list is reported
        // by its size.
        if (fYearValues.size() > static_cast<std::size_t>(kMaxListYears))
            throw ECostingError(yearProblem(text, "lists " + std::to_string(fYearValues.size()) +
                                                      " years; a \";\" list holds at most 100"));
        for (int32_t y : fYearValues) checkYear(y, text);
        fYearForm = YearForm::Pick;
        DrawYear(IsBaseline);
    } else {
        // Any other text, such as a word, sets no year flag, and the step never applies in any
        // year.
        fYearForm = YearForm::None;
    }
    KeepYears();
}

void TCostingStep::DrawYear(bool IsBaseline) {
    int32_t year = 0;
    if (fYearForm == YearForm::Draw) {
        // The draw uses the two numbers of the ":" form as its bounds.
        year = DrawRoundedInt(fYearValues[0], fYearValues[1], IsBaseline);
    } else {
        const auto n = static_cast<int32_t>(fYearValues.size());
        const int32_t k = DrawRoundedInt(1, n, IsBaseline);
        // The ";" form draws a position from 1 to n and takes that element. For example, with
        // "2;5;9" a draw of 2 gives year 5.
        year = fYearValues.at(static_cast<std::size_t>(k - 1));
    }
    // The drawn year is checked again before it is set.
    checkYear(year, fCostStepRec.Year);
    SetArrCalculateYr(year, true);
}

void TCostingStep::RedrawRandomYears(bool IsBaseline) {
    // Steps with a fixed year form keep their flags, and only the random forms draw again.
    if (fYearForm != YearForm::Draw && fYearForm != YearForm::Pick) return;
    // This runs for every system: only the years set are cleared (every copy
    // of a year flag is written with it, so a year clear here is clear in
    // all of them, and KeepYears below settles what changed).
    for (int y = 1; y <= kMaxYear; ++y)
        if (farrCalculateYr[static_cast<std::size_t>(y)]) SetArrCalculateYr(y, false);
    // The new draw then becomes the restore point, so a later RestoreYears keeps it.
    DrawYear(IsBaseline);
    KeepYears();
}

}  // namespace quor
