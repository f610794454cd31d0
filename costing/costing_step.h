#pragma once
// One costing step: a counted row of a costing-logic workbook's sheet "Steps"
// with its formulas compiled once into formula-engine scripts, the years in
// which it applies, the name-based flags the per-system costing recognises
// lead-line and corrosion-control steps by, and the indexes of the aggregates
// its results go to. The step borrows its set's formula engine and compiled
// evaluator; it owns only its scripts.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "formula/array_utils.h"

namespace quor {

class TParser;
class TCostVars;
class TQuellCompiledCost;

// A costing workbook or step that cannot be used: the load stops with it.
class ECostingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An index outside its table (a year, a bin state, an aggregate, a
// well-known variable the side's database lacks).
class ECostingRangeError : public ECostingError {
public:
    using ECostingError::ECostingError;
};

// One row of the sheet "Steps", texts exactly as the cells show them.
struct TCostStepRec {
    int32_t ID = 0;
    std::string CostName;
    std::string ProbabilityCost;
    std::string TotalCost;
    std::string Hours;
    std::string Labor;
    std::string OM;
    std::string Domain;
    std::string OutputCostGroup;
    std::string Frequency;
    std::string Agglomerator1Xw;
    std::string Agglomerator2Xw;
    std::string CostNo;
    std::string Year;
    std::string ICRRow;
    std::string AgglomeratorICR;
    bool LSLRCost = false;
    std::string IncludeCost;
    bool VLSEpLevel = false;
    int32_t Bin1 = 0;
    int32_t Bin2 = 0;
    int32_t Bin3 = 0;
    int32_t Bin4 = 0;
};

class TCostingStep {
public:
    static constexpr int kMaxYear = 100;
    static constexpr int kMaxListYears = 100;  // elements of a ";" list

    // Compiles the formulas (a formula that fails leaves the step not OK,
    // with its message in Error) and sets the years. Side: the stream the
    // random year forms draw from now. aCC: the evaluator whose year store
    // mirrors the flags, or null when the set does not price with it.
    // Throws ECostingError for a Year text that cannot be used.
    TCostingStep(const TCostStepRec& aCostStepRec, TCostVars* aCostVars, TParser& aP, bool IsBaseline,
                 TQuellCompiledCost* aCC);
    virtual ~TCostingStep() = default;
    TCostingStep(const TCostingStep&) = delete;
    TCostingStep& operator=(const TCostingStep&) = delete;

    // One evaluation of a system step in the current state of the bound
    // variables. A step that is not OK, or a state step, gives zeros with
    // DoIt 1. A go/no-go value below 1 stops before the cost formulas; one
    // that is not a number lets them run.
    void Evaluate(double& Cost, double& Labor, double& OM, double& Hours, double& DoIt);
    // The same for a state step; counts no evaluation.
    void EvaluateState(double& Cost, double& Labor, double& OM, double& Hours, double& DoIt);

    // Year flags 1..100; anything else raises ECostingRangeError.
    bool getArrCalculateYr(int Index) const;
    void SetArrCalculateYr(int Index, bool Value);
    // A ":" or ";" year form draws its year again from the given side.
    void RedrawRandomYears(bool IsBaseline);
    // Sets the flags back to those of the last parse or redraw (a "Once"
    // step clears its later years after a cost; the next system starts
    // from the years the workbook gives).
    void RestoreYears();

    const TCostStepRec& Rec() const { return fCostStepRec; }
    int32_t ID() const { return fCostStepRec.ID; }
    bool Ok() const { return fOKAll; }
    const std::string& Error() const { return fError; }
    int64_t EvalCount() const { return fEvalCount; }
    bool ImAStateCost() const { return fImAStateCost; }
    bool CCTCost() const { return fCCTCost; }
    bool BaselineCCTInstall() const { return fBaselineCCTInstall; }
    bool BaselineCCTModify() const { return fBaselineCCTModify; }
    bool VeskCCTInstall() const { return fVeskCCTInstall; }
    bool VeskCCTModify() const { return fVeskCCTModify; }
    bool VeskCCTModify_ale() const { return fVeskCCTModify_ale; }
    bool VeskCCTModify_tle() const { return fVeskCCTModify_tle; }
    bool SysLSLRCapital() const { return fSysLSLRCapital; }
    bool HhLSLRCapital() const { return fHhLSLRCapital; }
    bool LSLRCost() const { return fCostStepRec.LSLRCost; }

    // Aggregate indexes in AggInputs2 / AggInputs1 / AggICR of the set, set
    // by the loader; -1 where the step feeds no such aggregate.
    int32_t fAgg2ID = -1, fAgg2IDO = -1, fAgg2IDH = -1, fAgg2IDL = -1;
    int32_t fAgg1ID = -1, fAgg1IDO = -1, fAgg1IDH = -1, fAgg1IDL = -1;
    int32_t fAggICR_IDH1 = -1, fAggICR_IDH2 = -1, fAggICR_IDH3 = -1, fAggICR_IDH4 = -1, fAggICR_IDH10 = -1;
    int32_t fAggICR_IDC1 = -1, fAggICR_IDC2 = -1, fAggICR_IDC3 = -1, fAggICR_IDC4 = -1, fAggICR_IDC10 = -1;

    // The year flags as the per-system costing reads them, index 1..100
    // (entry 0 unused); written only through SetArrCalculateYr.
    const std::array<bool, kMaxYear + 1>& DirArrCalculateYr() const { return fDirArrCalculateYr; }
    // Keeps a copy of the year flags at column[year * stride] (years 0..100)
    // from now on, for a reader that walks many steps' flags of one year.
    void MirrorYears(std::uint8_t* column, std::size_t stride);

private:
    // How the Year text names its years, decided once when the step is made.
    enum class YearForm { None, Single, Range, Draw, List, Pick };

    std::size_t YearIndex(int Index) const;  // raises for a year outside 1..100
    void CompileFormula(TByteDynArray& Script, const std::string& Formula, bool& Ok);
    void ParseYears(bool IsBaseline);
    void DrawYear(bool IsBaseline);
    void ClearYears();
    void KeepYears();

    TParser* P;
    TCostStepRec fCostStepRec;
    TQuellCompiledCost* fCC;
    TByteDynArray pCost, pLabor, pOM, pHours, pIn;
    bool fOKP = false, fOKC = false, fOKH = false, fOKO = false, fOKL = false;
    bool fOKAll = false;
    std::string fError;
    TCostVars* fCostVars;
    bool fImAStateCost = false;
    bool fCCTCost = false;
    bool fBaselineCCTInstall = false, fBaselineCCTModify = false;
    bool fVeskCCTInstall = false, fVeskCCTModify = false, fVeskCCTModify_ale = false, fVeskCCTModify_tle = false;
    bool fSysLSLRCapital = false, fHhLSLRCapital = false;
    std::array<bool, kMaxYear + 1> farrCalculateYr{};
    std::array<bool, kMaxYear + 1> fDirArrCalculateYr{};
    std::array<bool, kMaxYear + 1> fParsedYears{};
    bool fYearsChanged = false;  // a flag differs from fParsedYears
    std::uint8_t* fYearMirror = nullptr;
    std::size_t fYearMirrorStride = 0;
    int64_t fEvalCount = 0;

    YearForm fYearForm = YearForm::None;
    std::vector<int32_t> fYearValues;  // the numbers of the Year text, in order
};

}  // namespace quor
