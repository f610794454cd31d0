// Pricing one sampled system on the sides a run asks for, and turning what
// the costing steps computed into the engine's per-system results.
#include <algorithm>
#include <cmath>

#include "common/quor_config.h"
#include "common/random_giver.h"
#include "costing/cct_cost_equations.h"
#include "costing/costing_steps.h"
#include "model/quor_costs.h"
#include "model/vls_entry_points.h"
#include "platform/numtext.h"
#include "platform/random.h"

namespace quor {

namespace {
// A null pointer maps to one shared empty set, so callees always get a reference.
const TNamedValues& valuesOrNone(const TNamedValues* v) {
    static const TNamedValues none;
    return v ? *v : none;
}
// Stands in for the proxy list when the caller passes none.
const std::vector<std::string> kNoProxies;
}  // namespace

// Selects the baseline or scenario costing steps and additional data. The side's option label is
// "Baseline" or the configured option name.
void TQuorCosts::CostSide(bool baseline, int32_t RndSeed, const std::vector<std::string>* slProxies,
                          const TSchoolSampDataRec& SchoolSampData, bool vls) {
    TCostingSteps& X = baseline ? *BaseCostSteps : *ScenCostSteps;
    const TAddCostGenRec& add = baseline ? BAddCostingData : SAddCostingData;
    const TCostGenRec& c = CostingData;
    const std::string option = baseline ? "Baseline" : Config.OptionName;
    SetCCTCostEquationsData();
    // Both sides start from the same point of the global sequence.
    if (UseSystemRandom) setGlobalRandSeed(static_cast<uint32_t>(RndSeed));
    // When UseSystemRandom is set, both sides reseed with the same RndSeed just before
    // SetRandomYears, so their random years start from the same draw.
    X.SetRandomYears();
    X.strLeadConcentrations = baseline ? strLeadConcentrationsB : strLeadConcentrationsS;
    // The smaller of population and connections fills one argument, while the population is also
    // passed on its own.
    X.SetVariablesAndCalculate(c.SystemSize, c.SourceWater, c.LSL, c.CCT, c.SystemType, c.EntryPoints,
                               std::min(c.Population, c.Connections), c.First_ale, c.Population, c.CostCapital, true,
                               c.PWSid, option, *CCTCostEquations, c.NumberLSLs, c.SamplingWeight,
                               valuesOrNone(baseline ? c.fBaseVars : c.fScenVars), false, vls, add.Small_Correct,
                               add.Bin, c.P90_base, add.Num_Proxies, slProxies ? *slProxies : kNoProxies,
                               SchoolSampData);
    // Very large systems are priced again per entry point after the system-level pass.
    if (vls) GenerateVlsEntryPointCosts(c, option, SchoolSampData);
    // Read only after entry-point pricing, so the side's values include those sums.
    ReadSideValues(baseline);
}

// RunBaselineOnly wins over RunOptionOnly, and both sides run only when RunDifference is set and
// neither other flag is. With no flag set, neither side is priced but indicators and totals are
// still filled, with hh left at 0.
void TQuorCosts::GenerateCosts(int32_t RndSeed, const std::vector<std::string>* slProxies,
                               const TSchoolSampDataRec& SchoolSampData) {
    PWSCount = 1;
    double hh = 0;
    // System size 9 marks a very large system.
    const bool vls = CostingData.SystemSize == 9;
    const bool baselineOnly = Config.RunBaselineOnly;
    const bool optionOnly = !baselineOnly && Config.RunOptionOnly;
    const bool full = !baselineOnly && !optionOnly && Config.RunDifference;
    if (baselineOnly || full) {
        CostSide(true, RndSeed, slProxies, SchoolSampData, vls);
        hh = BaseCostSteps->HHConsumption();
    }
    if (optionOnly || full) {
        CostSide(false, RndSeed, slProxies, SchoolSampData, vls);
        // When both sides run, the scenario's household consumption replaces the baseline's.
        hh = ScenCostSteps->HHConsumption();
    }
    // Indicators, result slots and totals are filled in this order after the sides are priced.
    FillIndicators(vls);
    FillResultSlots();
    CalcTotals(vls, hh);
}

}  // namespace quor

namespace quor {

// Scales a count by the entry point's population per connection and rounds half to even. Example:
// P = 2500 and C = 1000 give 2.5 per unit, so x = 3 gives 7.5, which rounds to 8, and x = 1 gives
// 2.5, which rounds to 2. With no connections it logs and returns 0 instead of dividing by zero.
double TQuorCosts::ep(double x, double P, double C, const std::string& pwsid, int row) {
    if (C == 0) {
        Config.Log.Text("System " + pwsid + ": the entry point of row " + std::to_string(row) + " of \"" +
                        fEntryPoints->path() + "\" has no connections; its populations are taken as 0.");
        return 0;
    }
    return static_cast<double>(roundHalfEven(static_cast<long double>(P) / C * x));
}

// copy is taken by value, and its EntryPoints and SamplingWeight are overwritten per entry point.
// system keeps the original values.
void TQuorCosts::GenerateVlsEntryPointCosts(TCostGenRec copy, const std::string& option,
                                            const TSchoolSampDataRec& SchoolSampData) {
    // The side is recognised only by the option label "Baseline".
    const bool baseline = option == "Baseline";
    TCostingSteps& X = baseline ? *BaseCostSteps : *ScenCostSteps;
    const TAddCostGenRec& add = baseline ? BAddCostingData : SAddCostingData;
    const TNamedValues& O = valuesOrNone(baseline ? copy.fBaseVars : copy.fScenVars);
    const TCostGenRec system = copy;

    double aflow = 0, dflow = 0;
    Config.GetFlows(system.Ownership, system.SourceWater, system.Population, aflow, dflow);
    // Every entry-point accumulator is zeroed because the loop below only adds into them. Without
    // this, totals from the previous system would carry over.
    for (double* f : {&X.LSLReplacedVLS, &X.LSLReplacedPopVLS, &X.LSLReplacedMandatoryVLS, &X.LSLReplacedVoluntaryVLS,
                      &X.LSLReplacedPopMandatoryVLS, &X.LSLReplacedPopVoluntaryVLS, &X.LSLRequestedVLS,
                      &X.LSLRequestedPopVLS, &X.CCTInstalledPopVLS, &X.CCTAdjustedPopVLS, &X.CCTAdjustedPopVLS_ale,
                      &X.CCTAdjustedPopVLS_tle, &X.CCTExistingPopVLS, &X.HasFindAndFixCostPopVLS,
                      &X.POUInstalledPopVLS, &X.POTWCostVLS, &X.prerule_ploading_lbs_5VLS,
                      &X.prerule_ploading_lbs_15VLS, &X.prerule_ploading_lbs_25VLS, &X.prerule_ploading_lbs_35VLS,
                      &X.postrule_ploading_lbs_5VLS, &X.postrule_ploading_lbs_15VLS, &X.postrule_ploading_lbs_25VLS,
                      &X.postrule_ploading_lbs_35VLS, &X.incr_ploading_lbs_5VLS, &X.incr_ploading_lbs_15VLS,
                      &X.incr_ploading_lbs_25VLS, &X.incr_ploading_lbs_35VLS})
        *f = 0;
    X.count_incr_ploading_lbs_5VLS = X.count_incr_ploading_lbs_15VLS = X.count_incr_ploading_lbs_25VLS =
        X.count_incr_ploading_lbs_35VLS = 0;
    X.HasLSLRCostVLS = X.HasCCTCostVLS = false;
    // Only the adjusted flow from GetFlows is kept, as SystemAFlowVLS.
    X.SystemAFlowVLS = aflow;

    // The workbook is read at the first very large system of the run.
    if (!fEntryPoints) fEntryPoints = std::make_unique<TVLSEntryPoints>();
    const auto& rows = fEntryPoints->RowsOf(system.PWSid);
    const auto nEP = static_cast<int32_t>(rows.size());
    const int32_t nLSL = TVLSEntryPoints::CountLSL(rows);
    copy.EntryPoints = nEP;
    // With no rows, the loop below does nothing, so only the system-level figures and the
    // annualization count.
    if (nEP == 0)
        Config.Log.Text("Very large system " + system.PWSid + " has no entry points in \"" + fEntryPoints->path() +
                        "\" (" + (baseline ? "baseline" : option) + " side): only its system-level costs count.");

    // A 1-based counter; only the first entry point passes ResetBin as true.
    int m = 0;
    for (const auto& row : rows) {
        ++m;
        std::string note;
        // Fills VLSEpWorkbook with this row's data, which the lines below copy into the CCT
        // equations before pricing.
        fEntryPoints->Fill(row, system, nLSL, Config, VLSEpWorkbook, note);
        if (!note.empty()) Config.Log.Text(note);
        TCCTCostEquations& e = *CCTCostEquations;
        e.DFlowEP = VLSEpWorkbook.DFlowEp;
        e.AFlowEP = VLSEpWorkbook.AFlowEp;
        e.EntryPoints = VLSEpWorkbook.NumberEPs;
        e.iSystemSize = system.SystemSize;
        e.iSourceWater = system.SourceWater;
        e.pbaseph = VLSEpWorkbook.pbaseph;
        e.pbasepo4 = VLSEpWorkbook.pbasepo4;
        e.pbasephpo4 = VLSEpWorkbook.pbasephpo4;
        e.iBaselinepo4dose = VLSEpWorkbook.baselinePO4Dose;
        e.iBaselineph_wph = VLSEpWorkbook.baselinePH_wPh;
        e.iBaselineph_woph = VLSEpWorkbook.baselinePH_woPh;
        e.iBaselineph_wocct = VLSEpWorkbook.baselinePH_woCCT;
        e.iBaselineph_wpo4ph = VLSEpWorkbook.Baselineph_wpo4ph;
        // The system's sampling weight is split evenly across its entry points; nEP is at least 1
        // inside this loop.
        copy.SamplingWeight = system.SamplingWeight / nEP;

        // Cleared so that the positive checks below see only this entry point's counts.
        X.LSLReplaced = X.LSLRequested = X.LSLReplacedMandatory = X.LSLReplacedVoluntary = 0;
        PriceEntryPoint(X, copy, add, option, O, SchoolSampData, m == 1);

        const double P = VLSEpWorkbook.Population;
        const double C = VLSEpWorkbook.Connections;
        // Replaced counts are summed directly, and their populations are converted through ep.
        if (X.LSLReplaced > 0) {
            X.LSLReplacedVLS += X.LSLReplaced;
            X.LSLReplacedPopVLS += ep(X.LSLReplaced, P, C, system.PWSid, row.row);
            X.LSLReplacedMandatoryVLS += X.LSLReplacedMandatory;
            X.LSLReplacedVoluntaryVLS += X.LSLReplacedVoluntary;
            X.LSLReplacedPopMandatoryVLS += ep(X.LSLReplacedMandatory, P, C, system.PWSid, row.row);
            X.LSLReplacedPopVoluntaryVLS += ep(X.LSLReplacedVoluntary, P, C, system.PWSid, row.row);
        }
        if (X.LSLRequested > 0) {
            X.LSLRequestedVLS += X.LSLRequested;
            X.LSLRequestedPopVLS += ep(X.LSLRequested, P, C, system.PWSid, row.row);
        }
        // Each flag adds the whole entry-point population once.
        if (X.CCTInstalled) X.CCTInstalledPopVLS += P;
        if (X.CCTAdjusted) X.CCTAdjustedPopVLS += P;
        if (X.CCTExisting) X.CCTExistingPopVLS += P;
        if (X.HasFindAndFixCost) X.HasFindAndFixCostPopVLS += P;
        if (X.POUInstalled) X.POUInstalledPopVLS += P;
        if (baseline) {
            // The baseline knows no trigger level: every modification is action-level.
            if (X.CCTAdjusted) X.CCTAdjustedPopVLS_ale = X.CCTAdjustedPopVLS;
            X.CCTAdjustedPopVLS_tle = 0;
        } else {
            if (X.CCTAdjusted_ale) X.CCTAdjustedPopVLS_ale += P;
            if (X.CCTAdjusted_tle) X.CCTAdjustedPopVLS_tle += P;
        }
        X.POTWCostVLS += X.POTWCost;
        X.prerule_ploading_lbs_5VLS += X.prerule_ploading_lbs_5;
        X.prerule_ploading_lbs_15VLS += X.prerule_ploading_lbs_15;
        X.prerule_ploading_lbs_25VLS += X.prerule_ploading_lbs_25;
        X.prerule_ploading_lbs_35VLS += X.prerule_ploading_lbs_35;
        X.postrule_ploading_lbs_5VLS += X.postrule_ploading_lbs_5;
        X.postrule_ploading_lbs_15VLS += X.postrule_ploading_lbs_15;
        X.postrule_ploading_lbs_25VLS += X.postrule_ploading_lbs_25;
        X.postrule_ploading_lbs_35VLS += X.postrule_ploading_lbs_35;
        X.incr_ploading_lbs_5VLS += X.incr_ploading_lbs_5;
        X.incr_ploading_lbs_15VLS += X.incr_ploading_lbs_15;
        X.incr_ploading_lbs_25VLS += X.incr_ploading_lbs_25;
        X.incr_ploading_lbs_35VLS += X.incr_ploading_lbs_35;
        // These act as flags: one entry point with a count of exactly 1 sets the system's flag,
        // and nothing in the loop clears it.
        if (X.count_incr_ploading_lbs_5 == 1) X.count_incr_ploading_lbs_5VLS = 1;
        if (X.count_incr_ploading_lbs_15 == 1) X.count_incr_ploading_lbs_15VLS = 1;
        if (X.count_incr_ploading_lbs_25 == 1) X.count_incr_ploading_lbs_25VLS = 1;
        if (X.count_incr_ploading_lbs_35 == 1) X.count_incr_ploading_lbs_35VLS = 1;
    }
    // Annualized once, after all entry points are summed.
    X.Annualize(system.CostCapital);
}

}  // namespace quor

namespace quor {

// Prices one entry point from the copied system record and the current workbook row.
void TQuorCosts::PriceEntryPoint(TCostingSteps& X, const TCostGenRec& copy, const TAddCostGenRec& add,
                                 const std::string& option, const TNamedValues& O,
                                 const TSchoolSampDataRec& SchoolSampData, bool ResetBin) {
    X.SetVariablesAndCalculateVLS(copy, add, VLSEpWorkbook, true, option, *CCTCostEquations, O, SchoolSampData,
                                  ResetBin);
}

}  // namespace quor
