/*
 * Finds corrosion-control cost curves in an "Equations" sheet and evaluates them at a system's
 * flows. readSpreadSheet stores each row, infers its curve form from which coefficient group is
 * non-zero, and indexes it under a key of width-cut texts, with and without dose. ExistingCCT,
 * AdjustCCT, NewCCT and FindAndFixCCT choose the technology, pH and dose texts from the pbase
 * flags and the baseline pH tables. find then copies the matching row's form, coefficients and
 * useful life into the capital or O&M slot. CapitalCurve and OMCurve evaluate those slots, so a
 * search must come before them, and the source and class indexes must be in range or the searches
 * throw.
 */
#include "costing/cct_cost_equations.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

#include "costing/sheet_cells.h"
#include "platform/numtext.h"
#include "platform/workbook.h"

namespace quor {

namespace {

// Field widths of the equation table; longer texts are cut, keys too.
constexpr std::size_t wAction = 25, wTechnology = 40, wPH = 10, wDose = 10, wSource = 5, wSize = 10, wLevel = 5,
                      wCostType = 15;

// The length in bytes of the first n characters (code points) of a UTF-8 text.
std::size_t cutLength(const std::string& s, std::size_t n) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so every other byte starts one.
    // Example: "aéb" is the bytes 61 C3 A9 62, and n = 2 returns 3, keeping é whole. When n is 0
    // the result is 0.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == n) return i;
            ++chars;
        }
    }
    return s.size();
}

// The first n characters (code points) of a UTF-8 text.
std::string cut(const std::string& s, std::size_t n) { return s.substr(0, cutLength(s, n)); }

// Separates key parts, so "ab"+"c" and "a"+"bc" give different keys.
constexpr char kSep = '\x1f';

const char* kModifyPH = "Modify PH";
const char* kPostTreatment = "Add P04 with PH Post Treatment";
const char* kModifyPO4PH = "Add P04 and Modify PH";

std::string tableRange(const char* field, int32_t value, int lo, int hi, const char* table) {
    return field + std::string(" is ") + std::to_string(value) + ", outside " + std::to_string(lo) + " to " +
           std::to_string(hi) + " (the classes of " + table + ")";
}

}  // namespace

// The tables are 1-based: row 0 and column 0 stay 0. The row is the source (1 GW, 2 SW, as in
// SourceWaterCode) and the column is the class. Example: arrBaselineph_wph[2][3] is 8.9.
TCCTCostEquations::TCCTCostEquations() {
    const double wphT[3][3] = {{}, {8.2, 8.3, 8.8}, {8.2, 8.3, 8.9}};
    const double wophT[3][5] = {{}, {6.3, 6.6, 7.3, 8.0, 8.6}, {6.3, 6.8, 7.4, 7.9, 8.4}};
    const double wpo4phT[3][6] = {{}, {6.3, 6.8, 7.3, 7.8, 8.3, 8.8}, {6.3, 6.8, 7.2, 7.7, 8.3, 8.9}};
    const double wocctT[3][4] = {{}, {7.0, 7.3, 8.0, 8.6}, {7.0, 7.4, 7.9, 8.4}};
    for (int s = 1; s <= 2; ++s) {
        for (int k = 1; k <= 3; ++k) arrBaselineph_wph[s][k] = wphT[s][k - 1];
        for (int k = 1; k <= 5; ++k) arrBaselineph_woph[s][k] = wophT[s][k - 1];
        for (int k = 1; k <= 6; ++k) arrBaselineph_wpo4ph[s][k] = wpo4phT[s][k - 1];
        for (int k = 1; k <= 4; ++k)
            arrBaselineph_wocct[static_cast<std::size_t>(s)][static_cast<std::size_t>(k)] = wocctT[s][k - 1];
    }
    arrBaselinepo4dose = {0.0, 0.525, 1.5, 2.65};
    arrBaselineP = {0.0, 0.17, 0.49, 0.86};
    mnBaselinepo4dose = 1.81;
    mnBaselineph_w[1] = mnBaselineph_w[2] = 7.5;
    mnBaselineph_wo[1] = 7.0;
    mnBaselineph_wo[2] = 7.1;
}

std::string TCCTCostEquations::KeyText(double value) { return formatGeneral(value); }

// The values keyed are a few fixed pH and dose classes and targets, met by
// every system; writing one cost more than the search it keys. Kept by bit
// pattern, so that only the same double gives the same text.
const std::string& TCCTCostEquations::keyText(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (const auto& [b, text] : keyTexts_)
        if (b == bits) return text;
    // A workbook's targets could be many: past the bound the oldest goes.
    constexpr std::size_t kKept = 64;
    // The first entry stored is dropped first.
    if (keyTexts_.size() == kKept) keyTexts_.erase(keyTexts_.begin());
    keyTexts_.emplace_back(bits, KeyText(value));
    return keyTexts_.back().second;
}

namespace {

// A row of sheet "Equations" with nothing in its first 20 columns.
bool equationRowEmpty(const Workbook& book, int r) {
    // Only the first 20 columns count toward emptiness.
    for (int c = 1; c <= 20; ++c)
        if (!book.cellValue(r, c).isEmpty()) return false;
    return true;
}

}  // namespace

// Row 1 is skipped as a header. Empty rows are stored and indexed too; only the useful-life check
// skips them.
void TCCTCostEquations::readSpreadSheet(const std::string& filename) {
    auto book = Workbook::open(filename);
    book->selectSheet("Equations");
    const int last = book->lastRow();
    std::vector<TCCTEquationRow> rows;
    static const char* const coefficientNames[] = {"",   "C1", "C2", "C3", "C4", "C5",
                                                   "C6", "C7", "C8", "C9", "C10"};
    for (int r = 2; r <= last; ++r) {
        TCCTEquationRow e;
        std::string* texts[] = {&e.Action,       &e.Technology, &e.StartingPH, &e.EndingPH, &e.PO4Dose,
                                &e.SourceWater, &e.SizeCategory, &e.CompLevel, &e.CostType};
        const std::size_t widths[] = {wAction, wTechnology, wPH, wPH, wDose, wSource, wSize, wLevel, wCostType};
        const bool empty = equationRowEmpty(*book, r);
        // Each text is cut to its field width in characters, the same cut key() applies to search
        // texts, so long texts still meet.
        for (int c = 1; c <= 9; ++c) *texts[c - 1] = cut(book->cellText(r, c), widths[c - 1]);
        e.UsefulLife = sheetNumber(*book, r, 10, "UsefulLife");
        for (int k = 1; k <= 10; ++k) e.C[static_cast<std::size_t>(k)] = sheetNumber(*book, r, 10 + k, coefficientNames[k]);
        // Callers take remainders by the rounded lives: a life below 1 would divide by 0.
        if (!empty && !(e.UsefulLife >= 1))
            throw ECostingError("\"" + filename + "\", sheet \"Equations\", row " + std::to_string(r) +
                                ", column 10 (UsefulLife): the useful life " + formatGeneral(e.UsefulLife) +
                                " is below 1 year");
        const auto& C = e.C;
        // The first group with a non-zero sum sets the form. Example: C1 = 2 and C2 = -2 sum to 0,
        // so such a row falls through to the later groups.
        if (C[1] + C[2] != 0) e.FunctionalForm = 1;
        else if (C[3] + C[4] != 0) e.FunctionalForm = 2;
        else if (C[5] + C[6] != 0) e.FunctionalForm = 3;
        else if (C[7] + C[8] + C[9] + C[10] != 0) e.FunctionalForm = 4;
        rows.push_back(std::move(e));
    }

    // A second call appends: the new indexes point past the rows already held. emplace keeps an
    // existing key, so the first-loaded row with a given key wins.
    const std::size_t base = rows_.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& e = rows[i];
        std::string k = e.Technology + kSep + e.SourceWater + kSep + e.SizeCategory + kSep + e.CompLevel + kSep +
                        e.CostType + kSep + e.StartingPH + kSep + e.EndingPH;
        // This key leaves out the dose, so rows that differ only in dose share the first row's
        // entry.
        idxNoDose_.emplace(k, base + i);
        idxAll_.emplace(k + kSep + e.PO4Dose, base + i);
    }
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

// Distinct column-8 texts of the non-empty rows, uncut, in the order first seen.
std::vector<std::string> CCTCostEquationLevels(const std::string& filename) {
    auto book = Workbook::open(filename);
    book->selectSheet("Equations");
    const int last = book->lastRow();
    std::vector<std::string> levels;
    for (int r = 2; r <= last; ++r) {
        if (equationRowEmpty(*book, r)) continue;
        std::string level = book->cellText(r, 8);
        if (std::find(levels.begin(), levels.end(), level) == levels.end()) levels.push_back(std::move(level));
    }
    return levels;
}

// Compares after cutting both sides to wLevel characters, as the keys do. Example: "Tier 1x"
// matches a held "Tier 1", since both cut to "Tier ". An unreadable workbook returns without a
// check.
void CheckCCTCostEquationLevel(const std::string& setting, const std::string& level, const std::string& workbook) {
    std::vector<std::string> levels;
    try {
        levels = CCTCostEquationLevels(workbook);
    } catch (const std::exception&) {
        return;  // the run names the workbook when it loads the equations
    }
    const std::string wanted = cut(level, wLevel);
    for (const std::string& held : levels)
        if (cut(held, wLevel) == wanted) return;
    std::string listed;
    // Builds a list of the levels, each quoted and separated by commas.
    for (const std::string& held : levels) listed += (listed.empty() ? "\"" : ", \"") + held + "\"";
    throw ECCTLevelError(setting + " is \"" + level + "\", a level the corrosion-control cost-equation workbook \"" +
                         workbook + "\" does not hold; " +
                         (levels.empty() ? std::string("its sheet \"Equations\" holds no equations")
                                         : "its levels are " + listed));
}

// ---------------------------------------------------------------- key parts

std::string TCCTCostEquations::SourceWaterCode() const {
    if (iSourceWater == 1) return "GW";
    if (iSourceWater == 2) return "SW";
    // Any other iSourceWater gives an empty code.
    return "";
}

std::string TCCTCostEquations::SizeCategoryByDesignFlow() const {
    // Example: DFlowEP 0.99 is Small, 9.99 is Medium and 10 is Large.
    if (DFlowEP < 1) return "Small";
    if (DFlowEP >= 10) return "Large";
    return "Medium";
}

std::string TCCTCostEquations::SizeCategoryByAverageFlow() const {
    // The thresholds differ by source. Example: AFlowEP 0.35 is Medium for ground water (1) but
    // Small otherwise.
    const bool ground = iSourceWater == 1;
    if (AFlowEP < (ground ? 0.349 : 0.355)) return "Small";
    if (AFlowEP < (ground ? 4.481 : 4.023)) return "Medium";
    return "Large";
}

// Both indexes are checked before any table is read, so an out-of-range class throws
// ECostingRangeError and never indexes outside the arrays.
void TCCTCostEquations::checkTable(const char* table, const char* classField, int32_t cls, int32_t classes) const {
    if (iSourceWater < 1 || iSourceWater > 2)
        throw ECostingRangeError(tableRange("iSourceWater", iSourceWater, 1, 2, table));
    if (cls < 1 || cls > classes) throw ECostingRangeError(tableRange(classField, cls, 1, classes, table));
}

double TCCTCostEquations::wph() const {
    checkTable("arrBaselineph_wph", "iBaselineph_wph", iBaselineph_wph, 3);
    return arrBaselineph_wph[iSourceWater][iBaselineph_wph];
}

double TCCTCostEquations::woph() const {
    checkTable("arrBaselineph_woph", "iBaselineph_woph", iBaselineph_woph, 5);
    return arrBaselineph_woph[iSourceWater][iBaselineph_woph];
}

double TCCTCostEquations::wpo4ph() const {
    checkTable("arrBaselineph_wpo4ph", "iBaselineph_wpo4ph", iBaselineph_wpo4ph, 6);
    return arrBaselineph_wpo4ph[iSourceWater][iBaselineph_wpo4ph];
}

double TCCTCostEquations::wocct() const {
    checkTable("arrBaselineph_wocct", "iBaselineph_wocct", iBaselineph_wocct, 4);
    return arrBaselineph_wocct[static_cast<std::size_t>(iSourceWater)][static_cast<std::size_t>(iBaselineph_wocct)];
}

double TCCTCostEquations::dose() const {
    if (iBaselinepo4dose < 1 || iBaselinepo4dose > 3)
        throw ECostingRangeError(tableRange("iBaselinepo4dose", iBaselinepo4dose, 1, 3, "arrBaselinepo4dose"));
    return arrBaselinepo4dose[static_cast<std::size_t>(iBaselinepo4dose)];
}

// ---------------------------------------------------------------- searches

// Into k, whose room is kept from lookup to lookup: every system makes
// several, and a key of joined copies cost more than the search.
void TCCTCostEquations::key(std::string& k, const Search& s, const std::string& level, bool withDose) {
    // The parts come in the order readSpreadSheet joins them: technology, source, size, level,
    // cost type, start pH, end pH, then dose. Each is cut to its column width. The level comes
    // from CCTCostEquationLevel, not from the Search.
    k.clear();
    auto part = [&k](const std::string& text, std::size_t width) { k.append(text, 0, cutLength(text, width)); };
    part(s.technology, wTechnology);
    k += kSep;
    part(s.source, wSource);
    k += kSep;
    part(s.size, wSize);
    k += kSep;
    part(level, wLevel);
    k += kSep;
    part(s.costType, wCostType);
    k += kSep;
    part(s.startPH, wPH);
    k += kSep;
    part(s.endPH, wPH);
    if (withDose) {
        k += kSep;
        part(s.dose, wDose);
    }
}

// Always throws, naming every part of the search, so the row a run lacked can be found in the
// workbook.
void TCCTCostEquations::fail(const Search& s) {
    throw ECCTEquationError(std::string(s.prefix) + s.action + ", " + s.technology + ", " + s.costType + ", " +
                            s.source + ", " + s.size + ", " + s.dose + ", " + s.startPH + ", " + s.endPH);
}

// withDose chooses which index to search and whether the key has a dose part. A missing key throws
// through fail, before any slot is changed.
void TCCTCostEquations::find(const Search& s, bool capital) {
    const auto& index = s.withDose ? idxAll_ : idxNoDose_;
    key(keyText_, s, CCTCostEquationLevel, s.withDose);
    auto it = index.find(keyText_);
    if (it == index.end()) fail(s);
    const TCCTEquationRow& row = rows_[it->second];
    Curve& slot = capital ? cap_ : om_;
    slot.form = row.FunctionalForm;
    slot.C = row.C;
    (capital ? UsefulLifeCap : UsefulLifeOM) = row.UsefulLife;
}

// Changing treatment already in place: an O&M and a retrofit capital curve,
// sized by average flow.
void TCCTCostEquations::findRetrofit(Search& s) {
    // The O&M curve is found first, then the capital curve, both sized by average flow rather than
    // design flow.
    s.source = SourceWaterCode();
    s.size = SizeCategoryByAverageFlow();
    s.costType = "Annual O&M";
    find(s, false);
    s.costType = "Capital Retro";
    find(s, true);
}

// The flags are tried in the order pbaseph, pbasepo4, pbasephpo4, and the first one set wins. Only
// an O&M curve is found. For the pH paths, the start pH is 0.5 below the class's pH.
void TCCTCostEquations::ExistingCCT() {
    Search s{"ExistingCCT equation: ", "Existing CCT"};
    if (pbaseph == 1) {
        s.technology = kModifyPH;
        s.withDose = false;
        s.startPH = keyText(wph() - 0.5);
        s.endPH = keyText(wph());
    } else if (pbasepo4 == 1) {
        s.technology = kPostTreatment;
        s.startPH = s.endPH = keyText(woph());
        s.dose = keyText(dose());
    } else if (pbasephpo4 == 1) {
        s.technology = kModifyPO4PH;
        s.startPH = keyText(wpo4ph() - 0.5);
        s.endPH = keyText(wpo4ph());
        s.dose = keyText(dose());
    } else {
        fail(s);
    }
    s.costType = "Annual O&M";
    s.source = SourceWaterCode();
    s.size = SizeCategoryByAverageFlow();
    find(s, false);
    HasExistingEquation = true;
}

// The first argument is not used. The targets are fixed at pH 9.2 or dose 3.2, except on the
// combined path: there the end pH is at least 7.2 and the dose is targetpo4.
void TCCTCostEquations::AdjustCCT(double, double targetpo4) {
    Search s{"AdjustCCT equation: ", "Adjust CCT"};
    if (pbaseph == 1) {
        s.technology = kModifyPH;
        s.withDose = false;
        s.startPH = keyText(wph() - 0.5);
        s.endPH = "9.2";
    } else if (pbasepo4 == 1) {
        s.technology = kPostTreatment;
        s.startPH = s.endPH = keyText(woph());
        s.dose = "3.2";
    } else if (pbasephpo4 == 1) {
        s.technology = kModifyPO4PH;
        s.startPH = keyText(wpo4ph() - 0.5);
        s.endPH = wpo4ph() < 7.2 ? std::string("7.2") : keyText(wpo4ph());
        s.dose = keyText(targetpo4);
    } else {
        fail(s);
    }
    findRetrofit(s);
    HasAdjustEquation = true;
}

// The no-treatment pH picks the technology. Examples for source 1: class 4 (8.6) gives Modify PH
// to 9.2; class 1 (7.0) gives PO4 and pH to 7.2; class 2 (7.3) gives post treatment at 7.3. The
// matching pbase flag is set only once the capital row is found, so later Adjust and Find & Fix
// searches take that branch.
void TCCTCostEquations::NewCCT(double, double) {
    Search s{"NewCCT Cap equation: ", "Install CCT"};
    const double v = wocct();
    int32_t* flag;
    bool omByDesignFlow = false;
    s.startPH = keyText(v);
    if (!(v < 8.4)) {
        s.technology = kModifyPH;
        s.endPH = "9.2";
        s.dose = "";
        flag = &pbaseph;
        omByDesignFlow = true;
    } else if (v < 7.2) {
        s.technology = kModifyPO4PH;
        s.endPH = "7.2";
        s.dose = "3.2";
        flag = &pbasephpo4;
    } else {
        s.technology = kPostTreatment;
        s.endPH = keyText(v);
        s.dose = "3.2";
        flag = &pbasepo4;
    }
    s.source = SourceWaterCode();
    s.costType = "Total Capital";
    s.size = SizeCategoryByDesignFlow();
    find(s, true);
    *flag = 1;
    // The new prefix makes a failed O&M search name itself. Only the pH path sizes O&M by design
    // flow.
    s.prefix = "NewCCT O&M equation: ";
    s.costType = "Annual O&M";
    s.size = omByDesignFlow ? SizeCategoryByDesignFlow() : SizeCategoryByAverageFlow();
    find(s, false);
    HasNewEquations = true;
}

// On the pH path, CCTB picks the start pH: 1 takes the with-pH table less 0.5, 0 takes the
// no-treatment table. Other CCTB values fall to the later branches. Example: source 2, woph class
// 2 (6.8) with pbasepo4 gives Add P04 and Modify PH from 6.8 to 7.5.
void TCCTCostEquations::FindAndFixCCT(int32_t CCTB) {
    Search s{"FindAndFixCCT equation: ", "Find & Fix"};
    if (pbaseph == 1 && CCTB == 1) {
        s.technology = kModifyPH;
        s.withDose = false;
        s.startPH = keyText(wph() - 0.5);
        s.endPH = "9.4";
    } else if (pbaseph == 1 && CCTB == 0) {
        s.technology = kModifyPH;
        s.withDose = false;
        s.startPH = keyText(wocct());
        s.endPH = "9.4";
    } else if (pbasepo4 == 1 && !(woph() < 7.5)) {
        s.technology = kPostTreatment;
        s.startPH = s.endPH = keyText(woph());
        s.dose = "3.2";
    } else if (pbasepo4 == 1) {
        s.technology = kModifyPO4PH;
        s.startPH = keyText(woph());
        s.endPH = "7.5";
        s.dose = "3.2";
    } else if (pbasephpo4 == 1) {
        s.technology = kModifyPO4PH;
        s.startPH = keyText(wpo4ph() - 0.5);
        s.endPH = wpo4ph() > 7.5 ? keyText(wpo4ph()) : std::string("7.5");
        s.dose = "3.2";
    } else {
        fail(s);
    }
    findRetrofit(s);
    HasFindAndFixEquation = true;
}

// ---------------------------------------------------------------- curves

double TCCTCostEquations::curveValue(const Curve& c, double x) {
    // The forms are power, logarithm, exponential and cubic. Any other form gives 0.
    const auto& C = c.C;
    switch (c.form) {
        case 1: return C[1] * std::pow(x, C[2]);
        case 2: return C[3] * std::log(x) + C[4];
        case 3: return C[5] * std::exp(C[6] * x);
        case 4: return C[7] * x * x * x + C[8] * x * x + C[9] * x + C[10];
        default: return 0.0;
    }
}

// Above the largest flow the curves were fitted for, cost grows in
// proportion to the flow.
double TCCTCostEquations::CapitalCurve() const {
    // Example: DFlowEP 324 gives twice the curve's value at 162.
    constexpr double limit = 162;
    if (DFlowEP > limit) return curveValue(cap_, limit) * DFlowEP / limit;
    return curveValue(cap_, DFlowEP);
}

double TCCTCostEquations::OMCurve() const {
    // Example: AFlowEP 152 gives twice the curve's value at 76.
    constexpr double limit = 76;
    if (AFlowEP > limit) return curveValue(om_, limit) * AFlowEP / limit;
    return curveValue(om_, AFlowEP);
}

}  // namespace quor
