#pragma once
// The corrosion-control cost equations: every curve of the workbook's sheet
// "Equations" in an in-memory table with two exact-match keys, the lookups
// that pick one system's O&M and capital curves for keeping, adjusting or
// installing treatment and for find-and-fix, and the curves' costs over the
// system's flow per entry point.
//
// Row 1 of the sheet is a heading; every later row is one equation: columns
// 1 to 9 texts as shown (Action, Technology, StartingPH, EndingPH, PO4Dose,
// SourceWater, SizeCategory, CompLevel, CostType), column 10 the useful life
// and 11 to 20 the coefficients C1..C10. A key served by several rows gives
// the first in sheet order.
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "costing/costing_step.h"

namespace quor {

// A lookup that finds no equation, or whose conditions none holds.
class ECCTEquationError : public ECostingError {
public:
    using ECostingError::ECostingError;
};

// A run's cost-equation level that its equations workbook does not hold.
class ECCTLevelError : public ECostingError {
public:
    using ECostingError::ECostingError;
};

// The texts of column 8 (CompLevel) of sheet "Equations", each once, in
// sheet order; rows without content are passed over. Raises as
// readSpreadSheet does when the workbook or the sheet cannot be read.
std::vector<std::string> CCTCostEquationLevels(const std::string& filename);

// Refuses, before a run writes anything, a level that no row of the
// workbook holds: every lookup of the run would fail on it, with a message
// that does not name the level. Compared as the lookups compare it (exactly,
// case included, both cut to the table's width). The message names
// `setting` (where the level was given), the level, the workbook and the
// levels it holds in sheet order. A workbook that cannot be read is left to
// the run, which names it when it loads the equations.
void CheckCCTCostEquationLevel(const std::string& setting, const std::string& level, const std::string& workbook);

struct TCCTEquationRow {
    std::string Action, Technology, StartingPH, EndingPH, PO4Dose, SourceWater, SizeCategory, CompLevel, CostType;
    double UsefulLife = 0;
    std::array<double, 11> C{};  // C[1]..C[10]
    int32_t FunctionalForm = 0;  // 1..4, 0 when every coefficient group sums to 0
};

class TCCTCostEquations {
public:
    TCCTCostEquations();
    virtual ~TCCTCostEquations() = default;
    TCCTCostEquations(const TCCTCostEquations&) = delete;
    TCCTCostEquations& operator=(const TCCTCostEquations&) = delete;

    // Appends every row of the sheet "Equations". A missing workbook or sheet,
    // text in a number column, or a row with content whose useful life is
    // below 1 raises; the table is then left as it was.
    void readSpreadSheet(const std::string& filename);

    void ExistingCCT();
    void AdjustCCT(double targetph, double targetpo4);
    void NewCCT(double targetph, double targetpo4);
    void FindAndFixCCT(int32_t CCTB);

    double ComputeCapitalCost() const { return CapitalCurve() * EntryPoints; }
    double ComputeOMCost() const { return OMCurve() * EntryPoints; }
    double ComputeOMCost(int32_t nEPs) const { return OMCurve() * nEPs; }

    const std::vector<TCCTEquationRow>& Rows() const { return rows_; }
    // The number as a key text: the 15-digit general form with ".".
    static std::string KeyText(double value);

    // Results of the last lookups.
    double UsefulLifeOM = 0;
    double UsefulLifeCap = 0;
    // Inputs of one system, set by the callers.
    int32_t iSourceWater = 0;  // 1 ground water, 2 surface water
    int32_t iSystemSize = 0;
    int32_t iBaselinepo4dose = 0;
    int32_t iBaselineph_wph = 0;
    int32_t iBaselineph_woph = 0;
    int32_t iBaselineph_wocct = 0;
    int32_t iBaselineph_wpo4ph = 0;
    int32_t pbaseph = 0;
    int32_t pbasepo4 = 0;
    int32_t pbasephpo4 = 0;
    std::array<double, 4> arrBaselinepo4dose{};  // dose classes 1..3
    std::array<double, 4> arrBaselineP{};        // dose classes 0..3
    std::array<std::array<double, 5>, 3> arrBaselineph_wocct{};  // [source 1..2][class 1..4]
    double DFlowEP = 0;
    double AFlowEP = 0;
    int32_t EntryPoints = 0;
    bool HasExistingEquation = false;
    bool HasAdjustEquation = false;
    bool HasNewEquations = false;
    bool HasFindAndFixEquation = false;
    std::string CCTCostEquationLevel;

private:
    struct Curve {
        int32_t form = 0;
        std::array<double, 11> C{};
    };
    // The searched texts of one lookup, also for its failure message.
    struct Search {
        Search(const char* p, const char* a) : prefix(p), action(a) {}
        const char* prefix;
        const char* action;
        std::string technology, costType, source, size, dose, startPH, endPH;
        bool withDose = true;
    };

    double CapitalCurve() const;
    double OMCurve() const;
    static double curveValue(const Curve& c, double x);
    std::string SizeCategoryByDesignFlow() const;
    std::string SizeCategoryByAverageFlow() const;
    std::string SourceWaterCode() const;
    // Finds the row of a search and copies it into the O&M or capital slot.
    void find(const Search& s, bool capital);
    void findRetrofit(Search& s);
    [[noreturn]] static void fail(const Search& s);
    static void key(std::string& k, const Search& s, const std::string& level, bool withDose);

    // Checked reads of the pH and dose tables (an index outside raises,
    // naming the field and its value).
    void checkTable(const char* table, const char* classField, int32_t cls, int32_t classes) const;
    double wph() const;
    double woph() const;
    double wpo4ph() const;
    double wocct() const;
    double dose() const;

    double arrBaselineph_wph[3][4] = {};    // [source 1..2][class 1..3]
    double arrBaselineph_woph[3][6] = {};   // [source 1..2][class 1..5]
    double arrBaselineph_wpo4ph[3][7] = {}; // [source 1..2][class 1..6]
    double mnBaselinepo4dose = 0;
    double mnBaselineph_w[3] = {};
    double mnBaselineph_wo[3] = {};

    std::vector<TCCTEquationRow> rows_;
    std::unordered_map<std::string, std::size_t> idxAll_;     // first row of each key
    std::unordered_map<std::string, std::size_t> idxNoDose_;
    Curve om_, cap_;
    std::string keyText_;  // the last lookup's key
    // KeyText of the values met so far, by their bits.
    const std::string& keyText(double value);
    std::vector<std::pair<std::uint64_t, std::string>> keyTexts_;
};

}  // namespace quor
