#pragma once
// What the sample writers use of one side's costing logic: the per-system
// probability values, the variable resolution, the lead-bin class draws and
// the side's cost variables. The program hands them the costing-step sets;
// the interface lets a test watch or fail the calls.
#include <memory>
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

// The costing-step set of one side built from its costing-logic workbook,
// with 0 years of analysis and of output: its steps are loaded and compiled
// but never evaluated. vars must outlive the result.
std::unique_ptr<TSampleSteps> CostingSampleSteps(TCostVars& vars, const std::string& workbook, bool isBaseline);

}  // namespace quor
