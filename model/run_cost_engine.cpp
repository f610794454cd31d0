// The run's cost engine as the main loop sees it: TQuorCosts with views of
// its two costing-step sets' lead-bin tables for the benefits.
#include <optional>

#include "common/quor_config.h"
#include "costing/costing_steps.h"
#include "model/quor_costs.h"
#include "model/run_driver.h"

namespace quor {

namespace {

// Collects the five fields of one costing-step set that the benefits read into a TSideBinTables.
TSideBinTables binTables(const TCostingSteps& s) {
    return TSideBinTables{s.GMoveBinMicro, s.GMoveBin, s.GMoveBinTotal, s.pws90pctCCT_yr, s.pws90pctLSL_yr};
}

// Adapts TQuorCosts to TRunCostEngine by passing each call to fCosts, with nullptr wherever
// TQuorCosts takes an extra pointer.
class TQuorCostsEngine : public TRunCostEngine {
public:
    TQuorCostsEngine(TQuorConfig& config, TMetricList& outputs) : fCosts(config, outputs, nullptr) {
        // With RunDifference, both sides get tables. With only RunBaselineOnly set, only the base
        // side does. With neither set, only the scenario side does.
        const bool base = config.RunDifference || config.RunBaselineOnly;
        const bool scen = config.RunDifference || !config.RunBaselineOnly;
        if (base) fBase.emplace(binTables(*fCosts.BaseCostSteps));
        if (scen) fScen.emplace(binTables(*fCosts.ScenCostSteps));
    }
    void SetLeadConcentrationStreams(TextFileWriter* base, TextFileWriter* scen) override {
        fCosts.strLeadConcentrationsB = base;
        fCosts.strLeadConcentrationsS = scen;
    }
    PreparedReplacement StateCosts() override { return fCosts.StateCosts(); }
    TCostGenRec& CostingData() override { return fCosts.CostingData; }
    TAddCostGenRec& BAddCostingData() override { return fCosts.BAddCostingData; }
    TAddCostGenRec& SAddCostingData() override { return fCosts.SAddCostingData; }
    void GenerateCosts(int32_t seed, const TSchoolSampDataRec& school) override {
        fCosts.GenerateCosts(seed, nullptr, school);
    }
    double TotalCostCap() const override { return fCosts.TotalCostCap; }
    TBenefitSource BenefitSource() const override {
        // A side that is not run is passed as nullptr, so the benefits see only the sides that
        // were built.
        return TBenefitSource{fCosts.CostingData, fBase ? &*fBase : nullptr, fScen ? &*fScen : nullptr};
    }
    int64_t GetTotalEvaluations() const override { return fCosts.GetTotalEvaluations(); }
    int64_t GetTotalCompiledEvaluations() const override { return fCosts.GetTotalCompiledEvaluations(); }

private:
    TQuorCosts fCosts;
    std::optional<TSideBinTables> fBase, fScen;
};

}  // namespace

// The run driver uses this engine when the owner's CostEngineFactory is empty.
std::unique_ptr<TRunCostEngine> DefaultCostEngine(TQuorConfig& config, TMetricList& outputs) {
    return std::make_unique<TQuorCostsEngine>(config, outputs);
}

}  // namespace quor
