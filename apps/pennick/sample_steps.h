#pragma once
// What the sample writers use of one side's costing logic: the per-system
// probability values, the variable resolution, the lead-bin class draws and
// the side's cost variables. The writers see only this interface, so the
// window can hand them the full costing-step sets while tests and the
// benchmark hand them the plain draws over a variable set.
#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/cost_vars.h"
#include "common/quor_globals.h"

namespace quor {

class TSampleSteps {
public:
    virtual ~TSampleSteps() = default;

    virtual TCostVars& CostVars() = 0;
    // p_lsl (1 without a draw for an identifier beginning "OH2504412"), then
    // the other probability values of a system with that lead-line flag.
    virtual void DetermineSystemPValues(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                        bool SetProbsTo01, const std::string& PWSId, bool GetBaseCurValue) = 0;
    virtual const TPWS_p_valuesRec& PWS_p_values() const = 0;
    // Every variable drawn afresh for the system (year 1, forced).
    virtual void ResolveDatabaseVariables(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                          int32_t aPWS90PctBp1, int32_t aPWS90PctBp2) = 0;
    // The same, a variable that is to equal the baseline's taking the value
    // of the baseline sample row.
    virtual void ResolveDatabaseVariables(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                          int32_t aPWS90PctBp1, int32_t aPWS90PctBp2,
                                          const std::vector<std::string>& BaselineCols,
                                          const std::vector<std::string>& BaselineData) = 0;
    // Current and raw values in the variables' index order.
    virtual const TDoubleArray& Variables() const = 0;
    virtual const TDoubleArray& RawVariables() const = 0;
    // One baseline-stream draw each; CCT and LSL must be 0 or 1.
    virtual int32_t AssignNewBinBaseline(int32_t CCT, int32_t LSL) = 0;
    virtual int32_t AssignNewBinOption(int32_t CCT, int32_t LSL, const std::string& Option) = 0;
};

// Lead-bin class probabilities [CCT 0..1][LSL 0..1][class 1..3 at 0..2].
using TBinClassTable = std::array<std::array<std::array<double, 3>, 2>, 2>;
const TBinClassTable& BaselineBinClasses();
const TBinClassTable& OptionBinClasses();    // option "Vesk"
const TBinClassTable& Option5LBinClasses();  // option "Vesk5L"
// The first class whose running sum reaches u; 3 when classes 1 and 2 do not.
int32_t BinClassFor(const TBinClassTable& table, int32_t CCT, int32_t LSL, double u);

// The sample writers' needs met straight from a variable set, without a
// costing workbook: per record the same draws in the same order as the
// costing-step sets make them. (Loading a costing-step set draws the random
// years of its steps, which this does not, so a whole run differs.)
class TSampleDrawSteps : public TSampleSteps {
public:
    explicit TSampleDrawSteps(TCostVars& vars);

    TCostVars& CostVars() override { return vars_; }
    void DetermineSystemPValues(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                bool SetProbsTo01, const std::string& PWSId, bool GetBaseCurValue) override;
    const TPWS_p_valuesRec& PWS_p_values() const override { return pValues_; }
    void ResolveDatabaseVariables(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                  int32_t aPWS90PctBp1, int32_t aPWS90PctBp2) override;
    void ResolveDatabaseVariables(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                  int32_t aPWS90PctBp1, int32_t aPWS90PctBp2,
                                  const std::vector<std::string>& BaselineCols,
                                  const std::vector<std::string>& BaselineData) override;
    const TDoubleArray& Variables() const override { return variables_; }
    const TDoubleArray& RawVariables() const override { return rawVariables_; }
    int32_t AssignNewBinBaseline(int32_t CCT, int32_t LSL) override;
    int32_t AssignNewBinOption(int32_t CCT, int32_t LSL, const std::string& Option) override;

private:
    TCostVars& vars_;
    TPWS_p_valuesRec pValues_;
    TDoubleArray variables_;
    TDoubleArray rawVariables_;
};

}  // namespace quor
