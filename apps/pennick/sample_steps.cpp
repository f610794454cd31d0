/*
 * Adapts a TCostingSteps to the TSampleSteps interface. Each override forwards its arguments
 * unchanged to the wrapped step set, or returns a reference to one of that set's members.
 * CostingSampleSteps is the only way to reach the concrete type, which lives in an anonymous
 * namespace; it constructs the wrapped set with an empty string and two zeros after the workbook.
 */
#include "apps/pennick/sample_steps.h"

#include "costing/costing_steps.h"

namespace quor {

namespace {

class TCostingSampleSteps : public TSampleSteps {
public:
    // The step set is built once here and owned for this object's lifetime.
    TCostingSampleSteps(TCostVars& vars, const std::string& workbook, bool isBaseline)
        : steps_(std::make_unique<TCostingSteps>(vars, workbook, "", 0, 0, isBaseline)) {}

    TCostVars& CostVars() override { return steps_->CostVars(); }
    void DetermineSystemPValues(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                bool SetProbsTo01, const std::string& PWSId, bool GetBaseCurValue) override {
        steps_->DetermineSystemPValues(aSz, aSrc, aLSL, aCCT, aType, SetProbsTo01, PWSId, GetBaseCurValue);
    }
    // The references returned here and by Variables and RawVariables point into the owned step
    // set, so they must not be used after this object is destroyed.
    const TPWS_p_valuesRec& PWS_p_values() const override { return steps_->PWS_p_values; }
    void ResolveDatabaseVariables(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                  int32_t aPWS90PctBp1, int32_t aPWS90PctBp2) override {
        steps_->ResolveDatabaseVariables(aSz, aSrc, aLSL, aCCT, aType, aPWS90PctBp1, aPWS90PctBp2);
    }
    // The baseline columns and data are passed through in the same order, for the wrapped set to
    // match values by column.
    void ResolveDatabaseVariables(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                  int32_t aPWS90PctBp1, int32_t aPWS90PctBp2,
                                  const std::vector<std::string>& BaselineCols,
                                  const std::vector<std::string>& BaselineData) override {
        steps_->ResolveDatabaseVariables(aSz, aSrc, aLSL, aCCT, aType, aPWS90PctBp1, aPWS90PctBp2, BaselineCols,
                                         BaselineData);
    }
    const TDoubleArray& Variables() const override { return steps_->Variables; }
    const TDoubleArray& RawVariables() const override { return steps_->RawVariables; }
    int32_t AssignNewBinBaseline(int32_t CCT, int32_t LSL) override { return steps_->AssignNewBinBaseline(CCT, LSL); }
    int32_t AssignNewBinOption(int32_t CCT, int32_t LSL, const std::string& Option) override {
        return steps_->AssignNewBinOption(CCT, LSL, Option);
    }

private:
    // Unique ownership makes this object move-only; the step set is destroyed with it.
    std::unique_ptr<TCostingSteps> steps_;
};

}  // namespace

// Returns the interface only, so callers and substitutes both depend on TSampleSteps alone.
std::unique_ptr<TSampleSteps> CostingSampleSteps(TCostVars& vars, const std::string& workbook, bool isBaseline) {
    return std::make_unique<TCostingSampleSteps>(vars, workbook, isBaseline);
}

}  // namespace quor
