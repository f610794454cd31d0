#include "model/quor_costs.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "common/cost_vars.h"
#include "common/pws_records.h"
#include "common/quor_config.h"
#include "common/vls_system_data.h"
#include "costing/cct_cost_equations.h"
#include "costing/costing_steps.h"
#include "model/metric_list.h"
#include "model/vls_entry_points.h"
#include "platform/numtext.h"
#include "platform/textio.h"

namespace quor {

// ---------------------------------------------------------------- dictionary

bool IsMainAggregateName(const std::string& name) {
    const std::string lower = asciiLower(name);
    for (const char* part : {"_hours", "_labor", "_om"})
        if (lower.find(part) != std::string::npos) return false;
    return true;
}

bool TAggregateDictionary::TryGetValue(const std::string& key, TAggInputRec& rec) const {
    const TAggInputRec* e = Find(key);
    if (!e) return false;
    rec = *e;
    return true;
}

void TAggregateDictionary::AddOrSetValue(const std::string& key, const TAggInputRec& rec) {
    auto it = index_.find(key);
    if (it != index_.end()) {
        entries_[it->second].second = rec;
        return;
    }
    index_.emplace(key, entries_.size());
    entries_.emplace_back(key, rec);
}

const TAggInputRec* TAggregateDictionary::Find(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

TAggInputRec* TAggregateDictionary::Find(const std::string& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

namespace {

void clearRecord(TAggInputRec& r) { r = TAggInputRec{}; }

void fetchOrClear(const TAggregateDictionary& dict, const std::string& key, TAggInputRec& work) {
    if (!dict.TryGetValue(key, work)) clearRecord(work);
}

}  // namespace

// The working record runs on from store to store, so an entry may carry an
// index of another type from the entry stored before it; each type reads
// only its own index.
void AddBaselineAggregates(TAggregateDictionary& dict, TAggInputRec& work, const std::vector<std::string>& agg2,
                           const std::vector<std::string>& aggICR) {
    for (size_t i = 0; i < agg2.size(); ++i) {
        const std::string& n = agg2[i];
        work.AggName = n;
        work.IsMain = IsMainAggregateName(n);
        work.AggType = "2";
        work.Bidx = static_cast<int32_t>(i);
        dict.AddOrSetValue(n, work);
        work.AggName = trim(n) + "_PWS";
        work.AggType = "2PWS";
        work.BidxP = static_cast<int32_t>(i);
        dict.AddOrSetValue(work.AggName, work);
    }
    for (size_t i = 0; i < aggICR.size(); ++i) {
        const std::string& n = aggICR[i];
        work.AggName = n;
        work.IsMain = IsMainAggregateName(n);
        work.AggType = "ICR";
        work.Bidx = static_cast<int32_t>(i);
        dict.AddOrSetValue(n, work);
    }
}

void AddOptionAggregates(TAggregateDictionary& dict, TAggInputRec& work, const std::vector<std::string>& agg2,
                         const std::vector<std::string>& aggICR) {
    for (size_t i = 0; i < agg2.size(); ++i) {
        const std::string& n = agg2[i];
        fetchOrClear(dict, n, work);
        work.AggName = n;
        work.IsMain = IsMainAggregateName(n);
        work.AggType = "2";
        work.SIdx = static_cast<int32_t>(i);
        dict.AddOrSetValue(n, work);
        const std::string p = trim(n) + "_PWS";
        fetchOrClear(dict, p, work);
        work.AggName = p;
        work.IsMain = IsMainAggregateName(p);
        work.AggType = "2PWS";
        work.SIdxp = static_cast<int32_t>(i);
        dict.AddOrSetValue(p, work);
    }
    for (size_t i = 0; i < aggICR.size(); ++i) {
        const std::string& n = aggICR[i];
        fetchOrClear(dict, n, work);
        work.AggName = n;
        work.IsMain = IsMainAggregateName(n);
        work.AggType = "ICR";
        work.SIdx = static_cast<int32_t>(i);
        dict.AddOrSetValue(n, work);
    }
}

// ---------------------------------------------------------------- name lists

namespace {
std::vector<std::string> withPWS(const std::vector<std::string>& names) {
    std::vector<std::string> r;
    r.reserve(names.size());
    for (const auto& n : names) r.push_back(n + "_PWS");
    return r;
}
}  // namespace

const std::vector<std::string> TCostTotalLists::SystemCost = {
    "LSL Replacement System Study Total", "LSL Replacement System Capital Voluntary Total",
    "LSL Replacement System Capital Mandatory Total", "LSL Replacement System Ancillary Voluntary Total",
    "LSL Replacement System Ancillary Mandatory Total", "LSL Replacement System Capital Requested Total",
    "LSL Replacement System Ancillary Requested Total", "LSL Replacement Failure System Total",
    "System Lead WQP Monitoring Total", "System Sourcewater Monitoring Total",
    "System Lead Install CCT Ancillary Total", "System Lead Install CCT Total",
    "System Lead Action Level Modify CCT Total", "System Lead Trigger Level Modify CCT Total",
    "System Lead Action Level Modify CCT Ancillary Total", "System Lead Trigger Level Modify CCT Ancillary Total",
    "System Lead CCT Routine Costs Total", "System Continued CCT Total", "System LSL Inventory Total",
    "System Lead Tap Sampling Total", "System Lead Public Education Total", "System POU Total", "System Admin Total",
    "System Copper WQP Monitoring Total", "System POU Ancillary Total",
    "System School and Day Care Tap Sampling and Public Education",
    "System School and Day Care Tap Sampling Follow-Up", "System Find and Fix Total Ancillary",
    "System Find and Fix Total"};

const std::vector<std::string> TCostTotalLists::SystemCostPWS = {
    "LSL Replacement System Study Total_PWS", "LSL Replacement System Capital Voluntary Total_PWS",
    "LSL Replacement System Capital Mandatory Total_PWS", "LSL Replacement System Ancillary Voluntary Total_PWS",
    "LSL Replacement System Ancillary Mandatory Total_PWS", "LSL Replacement System Capital Requested Total_PWS",
    "LSL Replacement System Ancillary Requested Total_PWS", "LSL Replacement Failure System Total_PWS",
    "System Lead WQP Monitoring Total_PWS", "System Sourcewater Monitoring Total_PWS",
    "System Lead Install CCT Ancillary Total_PWS", "System Lead Install CCT Total_P_PWS",
    "System Lead Action Level Modify CCT Ancillary Total_PWS",
    "System Lead Trigger Level Modify CCT Ancillary Total_PWS", "System Lead CCT Routine Costs Total_PWS",
    "System Lead Modify CCT Total_P_PWS", "System Continued CCT Total_PWS", "System LSL Inventory Total_PWS",
    "System Lead Tap Sampling Total_PWS", "System Lead Public Education Total_PWS", "System POU Total_PWS",
    "System Admin Total_PWS", "System Copper WQP Monitoring Total_PWS", "System POU Ancillary Total_PWS",
    "System School and Day Care Tap Sampling and Public Education_PWS",
    "System School and Day Care Tap Sampling Follow-Up_PWS", "System Find and Fix Total Ancillary_PWS",
    "System Find and Fix Total_P_PWS"};

const std::vector<std::string> TCostTotalLists::Sampling = {
    "System Lead Tap Sampling Total", "System Lead WQP Monitoring Total", "System Sourcewater Monitoring Total",
    "System Copper WQP Monitoring Total", "System School and Day Care Tap Sampling and Public Education",
    "System School and Day Care Tap Sampling Follow-Up"};
const std::vector<std::string> TCostTotalLists::SamplingPWS = withPWS(TCostTotalLists::Sampling);

const std::vector<std::string> TCostTotalLists::SystemReplacement = {
    "System LSL Inventory Total", "LSL Replacement System Study Total",
    "LSL Replacement System Capital Mandatory Total", "LSL Replacement System Ancillary Mandatory Total",
    "LSL Replacement System Capital Voluntary Total", "LSL Replacement System Ancillary Voluntary Total",
    "LSL Replacement System Capital Requested Total", "LSL Replacement System Ancillary Requested Total",
    "LSL Replacement Failure System Total"};
const std::vector<std::string> TCostTotalLists::SystemReplacementPWS = withPWS(TCostTotalLists::SystemReplacement);

const std::vector<std::string> TCostTotalLists::MandatoryReplacement = {
    "LSL Replacement System Capital Mandatory Total", "LSL Replacement System Ancillary Mandatory Total"};
const std::vector<std::string> TCostTotalLists::MandatoryReplacementPWS =
    withPWS(TCostTotalLists::MandatoryReplacement);

const std::vector<std::string> TCostTotalLists::VoluntaryReplacement = {
    "LSL Replacement System Capital Voluntary Total", "LSL Replacement System Ancillary Voluntary Total",
    "LSL Replacement Failure System Total"};
const std::vector<std::string> TCostTotalLists::VoluntaryReplacementPWS =
    withPWS(TCostTotalLists::VoluntaryReplacement);

const std::vector<std::string> TCostTotalLists::RequestedReplacement = {
    "LSL Replacement System Capital Requested Total", "LSL Replacement System Ancillary Requested Total"};
const std::vector<std::string> TCostTotalLists::RequestedReplacementPWS =
    withPWS(TCostTotalLists::RequestedReplacement);

const std::vector<std::string> TCostTotalLists::CorrosionControl = {
    "System Lead Install CCT Ancillary Total", "System Lead Install CCT Total",
    "System Lead Modify CCT Ancillary Total", "System Lead Modify CCT Total", "System Find and Fix Total",
    "System Continued CCT Total", "System Find and Fix Total Ancillary",
    "System Lead Trigger Level Modify CCT Ancillary Total", "System Lead Action Level Modify CCT Ancillary Total",
    "System Lead Trigger Level Modify CCT Total", "System Lead Action Level Modify CCT Total",
    "System Lead CCT Routine Costs Total"};

const std::vector<std::string> TCostTotalLists::CorrosionControlPWS = {
    "System Lead Install CCT Ancillary Total_PWS", "System Lead Install CCT Total_P_PWS",
    "System Lead Modify CCT Ancillary Total_PWS", "System Lead Modify CCT Total_P_PWS",
    "System Find and Fix Total_P_PWS", "System Continued CCT Total_PWS", "System Find and Fix Total Ancillary_PWS",
    "System Lead Trigger Level Modify CCT Ancillary Total_PWS",
    "System Lead Action Level Modify CCT Ancillary Total_PWS", "System Lead CCT Routine Costs Total_PWS"};

const std::vector<std::string> TCostTotalLists::YearlySystemCost = {
    "LSL Replacement System Study Total", "LSL Replacement System Capital Voluntary Total",
    "LSL Replacement System Capital Mandatory Total", "LSL Replacement System Ancillary Voluntary Total",
    "LSL Replacement System Ancillary Mandatory Total", "LSL Replacement System Capital Requested Total",
    "LSL Replacement System Ancillary Requested Total", "LSL Replacement Failure System Total",
    "System Lead WQP Monitoring Total", "System Sourcewater Monitoring Total",
    "System Lead Action Level Modify CCT Ancillary Total", "System Lead Trigger Level Modify CCT Ancillary Total",
    "System Lead CCT Routine Costs Total", "System Lead Install CCT Ancillary Total", "cct_install_cost_umra",
    "cct_modify_cost_umra", "System Continued CCT Total", "System LSL Inventory Total",
    "System Lead Tap Sampling Total", "System Lead Public Education Total", "System POU Total", "System Admin Total",
    "System Copper WQP Monitoring Total", "System POU Ancillary Total",
    "System School and Day Care Tap Sampling and Public Education",
    "System School and Day Care Tap Sampling Follow-Up", "System Find and Fix Total Ancillary",
    "cct_findfix_cost_umra"};

// ---------------------------------------------------------------- costing record

namespace {
void fillAdd(TAddCostGenRec& a, const TPWSRecordObj* r) {
    a = TAddCostGenRec{};
    if (!r) return;
    a.Bin = r->Bin;
    a.Small_Correct = r->Small_Correct;
    a.Num_Proxies = r->Num_Proxies;
}
}  // namespace

void FillCostingData(TCostGenRec& c, TAddCostGenRec& BAdd, TAddCostGenRec& SAdd, TPWSRecordObj* base,
                     TPWSRecordObj* scen, bool baselineOnly, const TQuorConfig& config, TVLSSystemData* vls) {
    TPWSRecordObj* cur = baselineOnly ? base : scen;
    if (!cur) throw ECostEngineError("no current sample record to fill the costing record from");
    c.NumProxies = cur->Num_Proxies;
    c.fScenVars = scen ? &scen->fVars() : nullptr;
    c.fBaseVars = base ? &base->fVars() : nullptr;
    c.PWSid = cur->PWSId;
    c.SystemSize = static_cast<int32_t>(cur->SystemSize) + 1;
    c.SourceWater = static_cast<int32_t>(cur->SourceWater) + 1;
    c.SystemType = static_cast<int32_t>(cur->SystemType) + 1;
    c.Ownership = static_cast<int32_t>(cur->Ownership);
    c.Population = cur->Population;
    c.LSL = cur->LSL;
    c.CCT = cur->CCT;
    c.SamplingWeight = cur->SamplingWeight;
    c.AvgRevenue = cur->AvgRevenue;
    c.Connections = cur->Connections;
    c.First_ale = cur->First_ale;
    c.CostCapital = cur->CostCapital;
    c.InflatedPops = &cur->InflatedPopulation;
    c.EntryPoints = cur->NumberEPs == -1 ? 0 : cur->NumberEPs;
    c.NumberLSLs = cur->NumberLSLs;
    c.CCTPO4 = cur->CCTPO4;
    c.CCTPH = cur->CCTPH;
    c.CCTBoth = cur->CCTBoth;
    c.BaselinePO4Dose = cur->BaselinePO4Dose;
    c.Baselineph_wPh = cur->Baselineph_wPh;
    c.Baselineph_woPh = cur->Baselineph_woPh;
    c.Baselineph_woCCT = cur->Baselineph_woCCT;
    c.Baselineph_wPO4ph = cur->Baselineph_wPO4Ph;
    c.P90_base = 0;
    cur->GetFlows(c.EntryPoints, 0, config, c.AFlowEP, c.DFlowEP);
    c.PWSAnnualRevenue = cur->PWSAnnualRevenue;
    if (c.SystemSize == 9 && vls) {
        vls->GetSystemData(c.PWSid);
        c.Connections = vls->Connections;
        if (vls->NumberLSLs >= 0) c.NumberLSLs = vls->NumberLSLs;
        c.P90_base = vls->P90_base;
        c.LSL = c.NumberLSLs > 0 ? 1 : 0;
    }
    fillAdd(BAdd, base);
    fillAdd(SAdd, scen);
}

// ---------------------------------------------------------------- construction

TQuorCosts::TQuorCosts(TQuorConfig& aConfig, TMetricList& aOutput, TUncertaintyStudy* /*aUncertainty*/)
    : Config(aConfig), Outputs(aOutput) {
    // Every part first: the metrics registered afterwards point into a whole
    // engine, never into one whose construction failed half-way.
    BaseCostVars = TCostVars::FromDatabase(Config.BaseVarData, nullptr);
    ScenCostVars = TCostVars::FromDatabase(Config.ScenVarData, BaseCostVars.get());
    for (const auto* set : {BaseCostVars.get(), ScenCostVars.get()})
        for (const std::string& w : set->Warnings) Config.Log.Text(w);
    BaseCostSteps = std::make_unique<TCostingSteps>(*BaseCostVars, Config.BaseCostSteps, "", Config.YearsOfAnalysis(),
                                                    Config.YearsOfOutput(), true);
    ScenCostSteps = std::make_unique<TCostingSteps>(*ScenCostVars, Config.ScenCostSteps, "", Config.YearsOfAnalysis(),
                                                    Config.YearsOfOutput(), false);
    CCTCostEquations = std::make_unique<TCCTCostEquations>();
    CCTCostEquations->readSpreadSheet(Config.CCTCostEquations);
    Build();
}

TQuorCosts::TQuorCosts(TQuorConfig& aConfig, TMetricList& aOutput, TQuorCostsParts parts)
    : BaseCostVars(std::move(parts.BaseCostVars)),
      ScenCostVars(std::move(parts.ScenCostVars)),
      CCTCostEquations(std::move(parts.CCTCostEquations)),
      BaseCostSteps(std::move(parts.BaseCostSteps)),
      ScenCostSteps(std::move(parts.ScenCostSteps)),
      Config(aConfig),
      Outputs(aOutput) {
    if (!BaseCostSteps || !ScenCostSteps)
        throw ECostEngineError("the cost engine needs a baseline and an option costing-step set");
    if (!CCTCostEquations) CCTCostEquations = std::make_unique<TCCTCostEquations>();
    Build();
}

TQuorCosts::~TQuorCosts() {
    CCTCostEquations.reset();
    BaseCostSteps.reset();
    ScenCostSteps.reset();
    BaseCostVars.reset();
    ScenCostVars.reset();
}

void TQuorCosts::LogSide(const char* heading, const TCostingSteps& steps) {
    Config.Log.Text(heading);
    Config.Log.Strings(steps.Errors());
    // A workbook the carried evaluator was not made from prices with the
    // formula engine; the run log says so once per side.
    if (!steps.CompiledUsable() && !steps.CompiledCheckText().empty()) Config.Log.Text(steps.CompiledCheckText());
}

void TQuorCosts::Build() {
    DummyProb = 1;
    clearRecord(AggInput);

    for (TCostingSteps* s : {BaseCostSteps.get(), ScenCostSteps.get()}) {
        s->DiscRate = Config.DiscountRate;
        s->Config = &Config;
    }
    LogSide("Baseline Costing Step Errors:", *BaseCostSteps);
    AddBaselineAggregates(AggregatedResults, AggInput, BaseCostSteps->AggInputs2, BaseCostSteps->AggICR);
    LogSide("Scenario Costing Step Errors:", *ScenCostSteps);
    AddOptionAggregates(AggregatedResults, AggInput, ScenCostSteps->AggInputs2, ScenCostSteps->AggICR);

    if (AggregatedResults.Count() > static_cast<size_t>(kResultSlots))
        throw ECostEngineError("The costing-logic workbooks \"" + Config.BaseCostSteps + "\" and \"" +
                               Config.ScenCostSteps + "\" together name " +
                               std::to_string(AggregatedResults.Count()) +
                               " aggregates (their \"_PWS\" variants and information-collection aggregates "
                               "included), more than the " + std::to_string(kResultSlots) +
                               " the cost engine can hold");

    RegisterMetrics();
    ResetCosts();
    if (CCTCostEquations) CCTCostEquations->CCTCostEquationLevel = Config.CCTCostEquationLevel;
    SystemAFlowBaseline = 0;
    SystemAFlowOption = 0;
    Flip = Config.RunBaselineOnly ? -1 : 1;
}

namespace {

struct PlannedMetric {
    const double* value;
    std::string name;
    uint8_t type;
    float rate;
    const TAggInputRec* aggregate;  // group 5 only
};

std::string twoDigits(int y) { return (y < 10 ? "0" : "") + std::to_string(y); }

}  // namespace

void TQuorCosts::RegisterMetrics() {
    const float rate = static_cast<float>(Config.DiscountRate);
    std::vector<PlannedMetric> plan;
    auto add = [&](const double* v, std::string name, uint8_t type, float r, const TAggInputRec* agg = nullptr) {
        plan.push_back({v, std::move(name), type, r, agg});
    };

    const std::pair<const char*, double*> group1[] = {
        {"PWS Count", &PWSCount},
        {"LSL Replacement Count", &LSLReplacement},
        {"LSL Replacement Count Mandatory", &LSLReplacementMandatory},
        {"LSL Replacement Count Voluntary", &LSLReplacementVoluntary},
        {"LSL Replacement Population", &LSLReplacementPopulation},
        {"LSL Replacement Population Mandatory", &LSLReplacementPopMandatory},
        {"LSL Replacement Population Voluntary", &LSLReplacementPopVoluntary},
        {"LSL Replacement Count Requested", &LSLReplacementRequested},
        {"LSL Replacement Population Requested", &LSLReplacementPopRequested},
        {"LSL Replaced", &LSLReplaced},
        {"LSL Replaced Mandatory", &LSLReplacedMandatory},
        {"LSL Replaced Voluntary", &LSLReplacedVoluntary},
        {"LSL Replaced Requested", &LSLReplacedRequested},
        {"CCT Installed Count", &CCTInstalled},
        {"CCT Installed Population", &CCTInstalledPopulation},
        {"CCT Modified Count", &CCTAdjusted},
        {"CCT Modified ALE Count", &CCTAdjusted_ale},
        {"CCT Modified TLE Count", &CCTAdjusted_tle},
        {"CCT Modified Population", &CCTAdjustedPopulation},
        {"CCT Modified ALE Population", &CCTAdjustedPopulation_ale},
        {"CCT Modified TLE Population", &CCTAdjustedPopulation_tle},
        {"CCT Existing Count", &CCTExisting},
        {"CCT Existing Population", &CCTExistingPopulation},
        {"Find and Fix Cost Count", &FindAndFixCost},
        {"Find and Fix Cost Population", &FindAndFixCostPopulation},
        {"POU Installed Count", &POUInstalled},
        {"POU Installed Population", &POUInstalledPopulation},
    };
    for (const auto& [n, v] : group1) add(v, n, 9, 0.0f);

    const std::pair<const char*, double*> group2[] = {
        {"_Total PWS Cost", &TotalPWSCost},
        {"_Total HH Cost_PWS", &TotalHHCostPWS},
        {"_Total State Cost", &TotalStateCost},
        {"_Total Rule Cost", &TotalRuleCost},
        {"_Total PWS Cost_PWS", &TotalCostCap},
        {"Total PWS Sampling", &TotalPWSSamp},
        {"Total PWS Sampling_PWS", &TotalPWSSampPWS},
        {"Total PWS LSLR", &TotalPWSLSLR},
        {"Total PWS LSLR Mandatory", &TotalPWSLSLRMandatory},
        {"Total PWS LSLR Voluntary", &TotalPWSLSLRVoluntary},
        {"Total PWS LSLR Requested", &TotalPWSLSLRRequested},
        {"LSL Replacement Household Total", &LSLReplacementHouseholdTotal},
        {"Total PWS LSLR_PWS", &TotalPWSLSLRPWS},
        {"Total PWS LSLR Mandatory_PWS", &TotalPWSLSLRPWSMandatory},
        {"Total PWS LSLR Voluntary_PWS", &TotalPWSLSLRPWSVoluntary},
        {"Total PWS LSLR Requested_PWS", &TotalPWSLSLRPWSRequested},
        {"Total PWS and HH LSLR", &TotalLSLR},
        {"Total PWS and HH LSLR_PWS", &TotalLSLRPWS},
        {"Total CCT", &TotalCCT},
        {"Total CCT_PWS", &TotalCCTPWS},
        {"Total Public Education", &TotalEDU},
        {"Total Public Education_PWS", &TotalEDUPWS},
        {"Cost Revenue Ratio", &CostRevenueRatio},
        {"Cost Revenue Ratio Greater Than 1%", &CRGT1},
        {"Cost Revenue Ratio Greater Than 3%", &CRGT3},
    };
    for (const auto& [n, v] : group2) add(v, n, 0, rate);

    // The yearly series are kept for 100 years; more years of analysis
    // would register metrics reading past them.
    const int years = Config.YearsOfAnalysis();
    if (years > kSeriesYears)
        throw ECostEngineError("the yearly cost series hold " + std::to_string(kSeriesYears) + " years, not the " +
                               std::to_string(years) + " years of analysis");
    for (int y = 1; y <= years; ++y) {
        const std::string Y = twoDigits(y);
        const auto k = static_cast<size_t>(y);
        add(&TotalPWSCostUPrivate[k], "_Total PWS Cost UMRA Private Y" + Y, 10, 0.0f);
        add(&TotalPWSCostUPublic[k], "_Total PWS Cost UMRA Public Y" + Y, 10, 0.0f);
        add(&TotalStateCostU[k], "_Total State Cost UMRA Y" + Y, 10, 0.0f);
        add(&TotalLSLHHCostU[k], "_Total LSL Replacement HH Cost UMRA Y" + Y, 10, 0.0f);
    }

    add(&aTotalPWSCostUPrivate, "_Total PWS Cost UCHECK Private", 0, 0.0f);
    add(&aTotalPWSCostUPublic, "_Total PWS Cost UCHECK Public", 0, 0.0f);
    add(&aTotalStateCostU, "_Total State Cost UCHECK", 0, 0.0f);
    add(&aTotalLSLHHCostU, "_Total LSL Replacement HH Cost UCHECK", 0, 0.0f);

    size_t k = 0;
    for (const auto& [key, e] : AggregatedResults.Entries()) {
        if (e.IsMain) {
            if (e.AggType == "2") add(&fResults[k], key, 0, rate, &e);
            else if (e.AggType == "2PWS") add(&fResultsPWS[k], key, 0, rate, &e);
        }
        ++k;
    }

    add(&fResultsCapital[0], "System LSLR Capital Cost", 0, rate);
    add(&fResultsCapital[1], "Household LSLR Capital Cost", 0, rate);
    add(&fResultsCapital[2], "System CCT Capital Cost", 0, rate);
    add(&POTWCost, "POTW Cost", 0, rate);

    const std::pair<const char*, double*> group7[] = {
        {"Prerule Ploading Lbs_5", &prerule_ploading_lbs_5},
        {"Prerule Ploading Lbs_15", &prerule_ploading_lbs_15},
        {"Prerule Ploading Lbs_25", &prerule_ploading_lbs_25},
        {"Prerule Ploading Lbs_35", &prerule_ploading_lbs_35},
        {"Postrule Ploading Lbs_5", &postrule_ploading_lbs_5},
        {"Postrule Ploading Lbs_15", &postrule_ploading_lbs_15},
        {"Postrule Ploading Lbs_25", &postrule_ploading_lbs_25},
        {"Postrule Ploading Lbs_35", &postrule_ploading_lbs_35},
        {"Increment Ploading Lbs_5", &incr_ploading_lbs_5},
        {"Increment Ploading Lbs_15", &incr_ploading_lbs_15},
        {"Increment Ploading Lbs_25", &incr_ploading_lbs_25},
        {"Increment Ploading Lbs_35", &incr_ploading_lbs_35},
        {"Count Increment Ploading Lbs_5", &count_incr_ploading_lbs_5},
        {"Count Increment Ploading Lbs_15", &count_incr_ploading_lbs_15},
        {"Count Increment Ploading Lbs_25", &count_incr_ploading_lbs_25},
        {"Count Increment Ploading Lbs_35", &count_incr_ploading_lbs_35},
    };
    for (const auto& [n, v] : group7) add(v, n, 0, 0.0f);

    // Every key is checked before the first is registered, so a clash leaves
    // the metric list without any metric of this engine.
    std::map<std::string, const PlannedMetric*> keys;
    auto describe = [&](const PlannedMetric& m) {
        if (!m.aggregate) return "the cost metric \"" + m.name + "\"";
        std::string books;
        if (m.aggregate->Bidx >= 0 || m.aggregate->BidxP >= 0) books = "\"" + Config.BaseCostSteps + "\"";
        if (m.aggregate->SIdx >= 0 || m.aggregate->SIdxp >= 0)
            books += (books.empty() ? "\"" : " and \"") + Config.ScenCostSteps + "\"";
        return "the aggregate \"" + m.name + "\" of " + books;
    };
    for (const PlannedMetric& m : plan) {
        const std::string key = asciiLower(MetricKey(m.name, Config.OptionName, m.rate));
        auto [it, fresh] = keys.emplace(key, &m);
        if (!fresh)
            throw ECostEngineError("Cost metric names clash: " + describe(m) + " has the same metric name, without "
                                   "regard to case, as " + describe(*it->second));
        if (Outputs.ResultsFile && Outputs.ResultsFile->FindDef(MetricKey(m.name, Config.OptionName, m.rate)))
            throw ECostEngineError("Cost metric names clash: " + describe(m) +
                                   " has the name of a metric registered before it");
    }
    for (const PlannedMetric& m : plan)
        Outputs.AddOutputMetric(m.value, &DummyProb, nullptr, m.name, m.type, false, false, false, Config.OptionName,
                                m.rate, true, false);
}

void TQuorCosts::ResetCosts() {
    fResults.fill(0.0);
    fResultsPWS.fill(0.0);
}

int64_t TQuorCosts::GetTotalEvaluations() const {
    int64_t n = 0;
    for (const TCostingSteps* s : {BaseCostSteps.get(), ScenCostSteps.get()})
        for (const auto& step : s->CostSteps) n += step->EvalCount();
    return n;
}

int64_t TQuorCosts::GetTotalCompiledEvaluations() const {
    return BaseCostSteps->CompiledCost().TotEval + ScenCostSteps->CompiledCost().TotEval;
}

void TQuorCosts::SetCCTCostEquationsData() {
    TCCTCostEquations& e = *CCTCostEquations;
    const TCostGenRec& c = CostingData;
    e.DFlowEP = c.DFlowEP;
    e.AFlowEP = c.AFlowEP;
    e.EntryPoints = c.EntryPoints;
    e.iSystemSize = c.SystemSize;
    e.iSourceWater = c.SourceWater;
    e.pbaseph = c.CCTPH;
    e.pbasepo4 = c.CCTPO4;
    e.pbasephpo4 = c.CCTBoth;
    e.iBaselinepo4dose = c.BaselinePO4Dose;
    e.iBaselineph_wph = c.Baselineph_wPh;
    e.iBaselineph_woph = c.Baselineph_woPh;
    e.iBaselineph_wocct = c.Baselineph_woCCT;
    e.iBaselineph_wpo4ph = c.Baselineph_wPO4ph;
}

// ---------------------------------------------------------------- totals

double TQuorCosts::GetAggregateDifference(const std::string& name) const {
    const TAggInputRec* e = AggregatedResults.Find(name);
    return e ? (e->OptionValue - e->BaselineValue) * Flip : 0.0;
}

double TQuorCosts::SumAggregateDifferences(const std::vector<std::string>& names) const {
    double s = 0;
    for (const auto& n : names) s += GetAggregateDifference(n);
    return s;
}

double TQuorCosts::SumAggregateSide(const std::vector<std::string>& names, bool baseline) const {
    double s = 0;
    for (const auto& n : names)
        if (const TAggInputRec* e = AggregatedResults.Find(n)) s += baseline ? e->BaselineValue : e->OptionValue;
    return s;
}

void TQuorCosts::CalcTotals(bool aVLS, double aHHConsumption) {
    using L = TCostTotalLists;
    const double HHV = GetAggregateDifference("LSL Replacement Household Voluntary Total");
    const double HHM = GetAggregateDifference("LSL Replacement Household Mandatory Total");

    TotalPWSCost = SumAggregateDifferences(L::SystemCost);
    TotalPWSSamp = SumAggregateDifferences(L::Sampling);
    TotalPWSSampPWS = SumAggregateDifferences(L::SamplingPWS);
    TotalPWSLSLR = SumAggregateDifferences(L::SystemReplacement);
    TotalPWSLSLRMandatory = SumAggregateDifferences(L::MandatoryReplacement);
    TotalPWSLSLRVoluntary = SumAggregateDifferences(L::VoluntaryReplacement);
    TotalPWSLSLRRequested = SumAggregateDifferences(L::RequestedReplacement);
    TotalLSLR = HHV + TotalPWSLSLR + HHM;
    TotalPWSLSLRPWS = SumAggregateDifferences(L::SystemReplacementPWS);
    TotalPWSLSLRPWSMandatory = SumAggregateDifferences(L::MandatoryReplacementPWS);
    TotalPWSLSLRPWSVoluntary = SumAggregateDifferences(L::VoluntaryReplacementPWS);
    TotalPWSLSLRPWSRequested = SumAggregateDifferences(L::RequestedReplacementPWS);
    TotalLSLRPWS = HHV + TotalPWSLSLRPWS + HHM;
    TotalCCT = SumAggregateDifferences(L::CorrosionControl);
    TotalCCTPWS = SumAggregateDifferences(L::CorrosionControlPWS);
    TotalEDU = GetAggregateDifference("System Lead Public Education Total");
    TotalEDUPWS = GetAggregateDifference("System Lead Public Education Total_PWS");
    TotalCostCap = SumAggregateDifferences(L::SystemCostPWS);
    TotalStateCost = GetAggregateDifference("Total State Admin");
    TotalRuleCost = HHV + TotalPWSCost + TotalStateCost + HHM + POTWCost;
    LSLReplacementHouseholdTotal = HHV + HHM;

    // Arithmetic is not trapped: no population, flow or revenue gives an
    // infinity or NaN that the metric collectors count and skip.
    const double households = CostingData.Population / 2.59;
    const double flow = aVLS ? std::max(SystemAFlowBaseline, SystemAFlowOption)
                             : CostingData.EntryPoints * CostingData.AFlowEP;
    TotalHHCostPWS = (GetAggregateDifference("LSL Replacement Household Voluntary Total_PWS") +
                      GetAggregateDifference("LSL Replacement Household Mandatory Total_PWS")) /
                         households +
                     aHHConsumption * TotalCostCap / (flow * 1000000.0);
    CostRevenueRatio = TotalCostCap / CostingData.PWSAnnualRevenue;
    if (Config.RunDifference) {
        const double R = (SumAggregateSide(L::SystemCostPWS, false) - SumAggregateSide(L::SystemCostPWS, true)) /
                         CostingData.PWSAnnualRevenue;
        CRGT1 = R >= 0.01 ? 1 : 0;
        CRGT3 = R >= 0.03 ? 1 : 0;
    } else {
        CRGT1 = CostRevenueRatio >= 0.01 ? 1 : 0;
        CRGT3 = CostRevenueRatio >= 0.03 ? 1 : 0;
    }
    CalcYearlyUmraTotals();
}

void TQuorCosts::AddSeriesTo(TSeries& series, const TAggInputRec& e) {
    const int N = Config.YearsOfOutput();
    for (int y = 1; y <= N; ++y) {
        const auto yy = static_cast<size_t>(y);
        if (e.SIdx != -1) series[yy] += ScenCostSteps->Values2Y[yy][static_cast<size_t>(e.SIdx)];
        if (e.Bidx != -1) series[yy] -= BaseCostSteps->Values2Y[yy][static_cast<size_t>(e.Bidx)];
    }
}

void TQuorCosts::CalcYearlyUmraTotals() {
    const int N = Config.YearsOfOutput();
    const double r = Config.DiscountRate;
    if (N < 0 || N > kSeriesYears)
        throw ECostEngineError("the yearly cost series hold " + std::to_string(kSeriesYears) + " years, not the " +
                               std::to_string(N) + " years of output");
    TotalPWSCostUPrivate.fill(0.0);
    TotalPWSCostUPublic.fill(0.0);
    TotalStateCostU.fill(0.0);
    TotalLSLHHCostU.fill(0.0);
    aTotalPWSCostUPrivate = aTotalPWSCostUPublic = aTotalStateCostU = aTotalLSLHHCostU = 0;

    TSeries& system = CostingData.Ownership == 1 ? TotalPWSCostUPrivate : TotalPWSCostUPublic;
    for (const auto& n : TCostTotalLists::YearlySystemCost)
        if (const TAggInputRec* e = AggregatedResults.Find(n)) AddSeriesTo(system, *e);
    // Only the voluntary household aggregate feeds the series when both exist.
    const TAggInputRec* hh = AggregatedResults.Find("LSL Replacement Household Voluntary Total");
    if (!hh) hh = AggregatedResults.Find("LSL Replacement Household Mandatory Total");
    if (hh) AddSeriesTo(TotalLSLHHCostU, *hh);
    if (const TAggInputRec* st = AggregatedResults.Find("Total State Admin")) AddSeriesTo(TotalStateCostU, *st);

    TSeries* all[] = {&TotalPWSCostUPrivate, &TotalPWSCostUPublic, &TotalStateCostU, &TotalLSLHHCostU};
    double* annual[] = {&aTotalPWSCostUPrivate, &aTotalPWSCostUPublic, &aTotalStateCostU, &aTotalLSLHHCostU};
    for (TSeries* s : all)
        for (int y = 1; y <= N; ++y) (*s)[static_cast<size_t>(y)] *= Flip;
    if (N == 0) return;
    // At a rate of 0 the annuity factor is its limit 1 / N.
    const double A = TCostingSteps::AnnuityFactor(r, N);
    for (int y = 1; y <= N; ++y) {
        const double d = static_cast<double>(1.0L / IntPower(1.0L + r, y - 1));
        for (size_t i = 0; i < 4; ++i) *annual[i] += d * (*all[i])[static_cast<size_t>(y)] * A;
    }
}

// ---------------------------------------------------------------- side results

void TQuorCosts::ReadSideValues(bool baseline) {
    const TCostingSteps& X = baseline ? *BaseCostSteps : *ScenCostSteps;
    auto set = [&](const std::string& key, const TCostingSteps::TAggValues& values, int32_t TAggInputRec::*index) {
        if (!AggregatedResults.TryGetValue(key, AggInput)) return;
        const int32_t i = AggInput.*index;
        if (i < 0 || i >= TCostingSteps::kMaxAggregates)
            throw ECostEngineError("the aggregate \"" + key + "\" has no index on the " +
                                   (baseline ? "baseline" : "option") + " side");
        (baseline ? AggInput.BaselineValue : AggInput.OptionValue) = values[static_cast<size_t>(i)];
        AggregatedResults.AddOrSetValue(key, AggInput);
    };
    auto idx = baseline ? &TAggInputRec::Bidx : &TAggInputRec::SIdx;
    auto idxP = baseline ? &TAggInputRec::BidxP : &TAggInputRec::SIdxp;
    for (const std::string& n : X.AggInputs2) {
        set(n, X.Values2, idx);
        set(trim(n) + "_PWS", X.Values2p, idxP);
    }
    for (const std::string& n : X.AggICR) set(n, X.ValuesICR, idx);
}

double TQuorCosts::rpop(double x) {
    if (CostingData.Connections == 0) {
        Config.Log.Text("System " + CostingData.PWSid +
                        " has no connections: its population per connection is taken as 0.");
        return 0;
    }
    const long double v = static_cast<long double>(CostingData.Population) / CostingData.Connections * x;
    return static_cast<double>(roundHalfEven(v));
}

namespace {

using DM = double TCostingSteps::*;
using IM = int32_t TCostingSteps::*;
using EM = double TQuorCosts::*;

struct PhosField {
    EM engine;
    DM plain;
    DM vls;
};
const PhosField kPhos[] = {
    {&TQuorCosts::prerule_ploading_lbs_5, &TCostingSteps::prerule_ploading_lbs_5, &TCostingSteps::prerule_ploading_lbs_5VLS},
    {&TQuorCosts::prerule_ploading_lbs_15, &TCostingSteps::prerule_ploading_lbs_15, &TCostingSteps::prerule_ploading_lbs_15VLS},
    {&TQuorCosts::prerule_ploading_lbs_25, &TCostingSteps::prerule_ploading_lbs_25, &TCostingSteps::prerule_ploading_lbs_25VLS},
    {&TQuorCosts::prerule_ploading_lbs_35, &TCostingSteps::prerule_ploading_lbs_35, &TCostingSteps::prerule_ploading_lbs_35VLS},
    {&TQuorCosts::postrule_ploading_lbs_5, &TCostingSteps::postrule_ploading_lbs_5, &TCostingSteps::postrule_ploading_lbs_5VLS},
    {&TQuorCosts::postrule_ploading_lbs_15, &TCostingSteps::postrule_ploading_lbs_15, &TCostingSteps::postrule_ploading_lbs_15VLS},
    {&TQuorCosts::postrule_ploading_lbs_25, &TCostingSteps::postrule_ploading_lbs_25, &TCostingSteps::postrule_ploading_lbs_25VLS},
    {&TQuorCosts::postrule_ploading_lbs_35, &TCostingSteps::postrule_ploading_lbs_35, &TCostingSteps::postrule_ploading_lbs_35VLS},
    {&TQuorCosts::incr_ploading_lbs_5, &TCostingSteps::incr_ploading_lbs_5, &TCostingSteps::incr_ploading_lbs_5VLS},
    {&TQuorCosts::incr_ploading_lbs_15, &TCostingSteps::incr_ploading_lbs_15, &TCostingSteps::incr_ploading_lbs_15VLS},
    {&TQuorCosts::incr_ploading_lbs_25, &TCostingSteps::incr_ploading_lbs_25, &TCostingSteps::incr_ploading_lbs_25VLS},
    {&TQuorCosts::incr_ploading_lbs_35, &TCostingSteps::incr_ploading_lbs_35, &TCostingSteps::incr_ploading_lbs_35VLS},
};
struct PhosCount {
    EM engine;
    IM plain;
    IM vls;
};
const PhosCount kPhosCounts[] = {
    {&TQuorCosts::count_incr_ploading_lbs_5, &TCostingSteps::count_incr_ploading_lbs_5, &TCostingSteps::count_incr_ploading_lbs_5VLS},
    {&TQuorCosts::count_incr_ploading_lbs_15, &TCostingSteps::count_incr_ploading_lbs_15, &TCostingSteps::count_incr_ploading_lbs_15VLS},
    {&TQuorCosts::count_incr_ploading_lbs_25, &TCostingSteps::count_incr_ploading_lbs_25, &TCostingSteps::count_incr_ploading_lbs_25VLS},
    {&TQuorCosts::count_incr_ploading_lbs_35, &TCostingSteps::count_incr_ploading_lbs_35, &TCostingSteps::count_incr_ploading_lbs_35VLS},
};

double flag(bool b) { return b ? 1.0 : 0.0; }

}  // namespace

void TQuorCosts::FillIndicators(bool aVLS) {
    for (double* f :
         {&LSLReplacement, &LSLReplacementRequested, &LSLReplacementPopulation, &LSLReplacementPopRequested,
          &LSLReplacementMandatory, &LSLReplacementVoluntary, &LSLReplacementPopMandatory,
          &LSLReplacementPopVoluntary, &LSLReplaced, &LSLReplacedRequested, &LSLReplacedMandatory,
          &LSLReplacedVoluntary, &CCTInstalled, &CCTInstalledPopulation, &CCTAdjusted, &CCTAdjusted_ale,
          &CCTAdjusted_tle, &CCTAdjustedPopulation, &CCTAdjustedPopulation_ale, &CCTAdjustedPopulation_tle,
          &CCTExisting, &CCTExistingPopulation, &FindAndFixCost, &FindAndFixCostPopulation, &POUInstalled,
          &POUInstalledPopulation})
        *f = 0;
    for (const auto& p : kPhos) this->*p.engine = 0;
    for (const auto& p : kPhosCounts) this->*p.engine = 0;

    const bool baselineOnly = Config.RunBaselineOnly;
    const bool optionOnly = !baselineOnly && Config.RunOptionOnly;
    const bool full = !baselineOnly && !optionOnly && Config.RunDifference;
    const double Pop = CostingData.Population;
    const TCostingSteps& B = *BaseCostSteps;
    const TCostingSteps& S = *ScenCostSteps;

    if (baselineOnly || optionOnly) {
        const TCostingSteps& X = baselineOnly ? B : S;
        auto pair = [&](double& count, double& pop, bool f) {
            count = flag(f);
            if (count == 1) pop = Pop;
        };
        if (!aVLS) {
            LSLReplacement = flag(X.LSLReplaced > 0 || X.LSLRequested > 0);
            if (LSLReplacement == 1) LSLReplacementPopulation = rpop(std::max(X.LSLReplaced, X.LSLRequested));
            LSLReplacementMandatory = flag(X.LSLReplacedMandatory > 0);
            if (LSLReplacementMandatory == 1) LSLReplacementPopMandatory = rpop(X.LSLReplacedMandatory);
            LSLReplacementVoluntary = flag(X.LSLReplacedVoluntary > 0);
            if (LSLReplacementVoluntary == 1) LSLReplacementPopVoluntary = rpop(X.LSLReplacedVoluntary);
            LSLReplacementRequested = flag(X.LSLRequested > 0);
            if (LSLReplacementRequested == 1) LSLReplacementPopRequested = rpop(X.LSLRequested);
            LSLReplaced = X.LSLReplaced + X.LSLRequested;
            LSLReplacedMandatory = X.LSLReplacedMandatory;
            LSLReplacedVoluntary = X.LSLReplacedVoluntary;
            LSLReplacedRequested = X.LSLRequested;
            pair(CCTInstalled, CCTInstalledPopulation, X.CCTInstalled);
            pair(CCTAdjusted, CCTAdjustedPopulation, X.CCTAdjusted);
            pair(CCTExisting, CCTExistingPopulation, X.CCTExisting);
            pair(FindAndFixCost, FindAndFixCostPopulation, X.HasFindAndFixCost);
            pair(POUInstalled, POUInstalledPopulation, X.POUInstalled);
            if (baselineOnly) {
                CCTAdjusted_ale = CCTAdjusted;
                CCTAdjustedPopulation_ale = CCTAdjustedPopulation;
            } else {
                pair(CCTAdjusted_ale, CCTAdjustedPopulation_ale, S.CCTAdjusted_ale);
                pair(CCTAdjusted_tle, CCTAdjustedPopulation_tle, S.CCTAdjusted_tle);
            }
            fResultsCapital = X.ValuesCapital;
            POTWCost = X.POTWCost;
            for (const auto& p : kPhos) this->*p.engine = X.*p.plain;
            for (const auto& p : kPhosCounts) this->*p.engine = X.*p.plain;
        } else {
            auto sum = [&](double& count, double& pop, double total) {
                count = flag(total > 0);
                if (count == 1) pop = total;
            };
            LSLReplacement = flag(X.LSLReplacedVLS > 0 || X.LSLRequestedVLS > 0);
            if (LSLReplacement == 1) LSLReplacementPopulation = std::max(X.LSLReplacedPopVLS, X.LSLRequestedPopVLS);
            LSLReplacementMandatory = flag(X.LSLReplacedMandatoryVLS > 0);
            if (LSLReplacementMandatory == 1) LSLReplacementPopMandatory = X.LSLReplacedPopMandatoryVLS;
            LSLReplacementVoluntary = flag(X.LSLReplacedVoluntaryVLS > 0);
            if (LSLReplacementVoluntary == 1) LSLReplacementPopVoluntary = X.LSLReplacedPopVoluntaryVLS;
            LSLReplacementRequested = flag(X.LSLRequestedVLS > 0);
            if (LSLReplacementRequested == 1) LSLReplacementPopRequested = X.LSLRequestedPopVLS;
            LSLReplaced = X.LSLReplacedVLS + X.LSLRequestedVLS;
            LSLReplacedMandatory = X.LSLReplacedMandatoryVLS;
            LSLReplacedVoluntary = X.LSLReplacedVoluntaryVLS;
            LSLReplacedRequested = X.LSLRequestedVLS;
            sum(CCTInstalled, CCTInstalledPopulation, X.CCTInstalledPopVLS);
            sum(CCTAdjusted, CCTAdjustedPopulation, X.CCTAdjustedPopVLS);
            sum(CCTExisting, CCTExistingPopulation, X.CCTExistingPopVLS);
            sum(FindAndFixCost, FindAndFixCostPopulation, X.HasFindAndFixCostPopVLS);
            sum(POUInstalled, POUInstalledPopulation, X.POUInstalledPopVLS);
            if (baselineOnly) {
                CCTAdjusted_ale = CCTAdjusted;
                CCTAdjustedPopulation_ale = CCTAdjustedPopulation;
            } else {
                sum(CCTAdjusted_ale, CCTAdjustedPopulation_ale, S.CCTAdjustedPopVLS_ale);
                sum(CCTAdjusted_tle, CCTAdjustedPopulation_tle, S.CCTAdjustedPopVLS_tle);
            }
            fResultsCapital = X.ValuesCapital;
            POTWCost = X.POTWCostVLS;
            for (const auto& p : kPhos) this->*p.engine = X.*p.vls;
            for (const auto& p : kPhosCounts) this->*p.engine = X.*p.vls;
            (baselineOnly ? SystemAFlowBaseline : SystemAFlowOption) = X.SystemAFlowVLS;
        }
        return;
    }
    if (!full) return;

    if (!aVLS) {
        auto has = [](const TCostingSteps& X) { return X.LSLReplaced > 0 || X.LSLRequested > 0; };
        LSLReplacement = flag(has(S)) - flag(has(B));
        auto popOf = [&](const TCostingSteps& X) {
            return has(X) ? rpop(std::max(X.LSLReplaced, X.LSLRequested)) : 0.0;
        };
        LSLReplacementPopulation = popOf(S) - popOf(B);
        auto part = [&](double& count, double& pop, DM field) {
            count = flag(S.*field > 0) - flag(B.*field > 0);
            pop = (S.*field > 0 ? rpop(S.*field) : 0.0) - (B.*field > 0 ? rpop(B.*field) : 0.0);
        };
        part(LSLReplacementMandatory, LSLReplacementPopMandatory, &TCostingSteps::LSLReplacedMandatory);
        part(LSLReplacementVoluntary, LSLReplacementPopVoluntary, &TCostingSteps::LSLReplacedVoluntary);
        part(LSLReplacementRequested, LSLReplacementPopRequested, &TCostingSteps::LSLRequested);
        LSLReplaced = (S.LSLReplaced + S.LSLRequested) - (B.LSLReplaced + B.LSLRequested);
        LSLReplacedMandatory = S.LSLReplacedMandatory - B.LSLReplacedMandatory;
        LSLReplacedVoluntary = S.LSLReplacedVoluntary - B.LSLReplacedVoluntary;
        LSLReplacedRequested = S.LSLRequested - B.LSLRequested;
        using BM = bool TCostingSteps::*;
        auto pair = [&](double& count, double& pop, BM f) {
            count = flag(S.*f) - flag(B.*f);
            pop = Pop * count;
        };
        pair(CCTInstalled, CCTInstalledPopulation, &TCostingSteps::CCTInstalled);
        pair(CCTAdjusted, CCTAdjustedPopulation, &TCostingSteps::CCTAdjusted);
        pair(CCTAdjusted_ale, CCTAdjustedPopulation_ale, &TCostingSteps::CCTAdjusted_ale);
        pair(CCTAdjusted_tle, CCTAdjustedPopulation_tle, &TCostingSteps::CCTAdjusted_tle);
        pair(CCTExisting, CCTExistingPopulation, &TCostingSteps::CCTExisting);
        pair(FindAndFixCost, FindAndFixCostPopulation, &TCostingSteps::HasFindAndFixCost);
        pair(POUInstalled, POUInstalledPopulation, &TCostingSteps::POUInstalled);
        for (size_t i = 0; i < 3; ++i) fResultsCapital[i] = S.ValuesCapital[i] - B.ValuesCapital[i];
        POTWCost = S.POTWCost - B.POTWCost;
        for (const auto& p : kPhos) this->*p.engine = S.*p.plain - B.*p.plain;
        for (const auto& p : kPhosCounts) this->*p.engine = S.*p.plain - B.*p.plain;
    } else {
        auto has = [](const TCostingSteps& X) { return X.LSLReplacedVLS > 0 || X.LSLRequestedVLS > 0; };
        LSLReplacement = flag(has(S)) - flag(has(B));
        LSLReplacementPopulation = std::max(S.LSLReplacedPopVLS, S.LSLRequestedPopVLS) -
                                   std::max(B.LSLReplacedPopVLS, B.LSLRequestedPopVLS);
        auto part = [&](double& count, double& pop, DM field, DM popField) {
            count = flag(S.*field > 0) - flag(B.*field > 0);
            pop = S.*popField - B.*popField;
        };
        part(LSLReplacementMandatory, LSLReplacementPopMandatory, &TCostingSteps::LSLReplacedMandatoryVLS,
             &TCostingSteps::LSLReplacedPopMandatoryVLS);
        part(LSLReplacementVoluntary, LSLReplacementPopVoluntary, &TCostingSteps::LSLReplacedVoluntaryVLS,
             &TCostingSteps::LSLReplacedPopVoluntaryVLS);
        part(LSLReplacementRequested, LSLReplacementPopRequested, &TCostingSteps::LSLRequestedVLS,
             &TCostingSteps::LSLRequestedPopVLS);
        LSLReplaced = (S.LSLReplacedVLS + S.LSLRequestedVLS) - (B.LSLReplacedVLS + B.LSLRequestedVLS);
        LSLReplacedMandatory = S.LSLReplacedMandatoryVLS - B.LSLReplacedMandatoryVLS;
        LSLReplacedVoluntary = S.LSLReplacedVoluntaryVLS - B.LSLReplacedVoluntaryVLS;
        LSLReplacedRequested = S.LSLRequestedVLS - B.LSLRequestedVLS;
        // Treatment populations: the difference of the sums times the count.
        auto scaled = [&](double& count, double& pop, DM f) {
            count = flag(S.*f > 0) - flag(B.*f > 0);
            pop = (S.*f - B.*f) * count;
        };
        scaled(CCTInstalled, CCTInstalledPopulation, &TCostingSteps::CCTInstalledPopVLS);
        scaled(CCTAdjusted, CCTAdjustedPopulation, &TCostingSteps::CCTAdjustedPopVLS);
        scaled(CCTAdjusted_ale, CCTAdjustedPopulation_ale, &TCostingSteps::CCTAdjustedPopVLS_ale);
        scaled(CCTAdjusted_tle, CCTAdjustedPopulation_tle, &TCostingSteps::CCTAdjustedPopVLS_tle);
        // The others: the plain difference of the sums.
        auto plain = [&](double& count, double& pop, DM f) {
            count = flag(S.*f > 0) - flag(B.*f > 0);
            pop = S.*f - B.*f;
        };
        plain(FindAndFixCost, FindAndFixCostPopulation, &TCostingSteps::HasFindAndFixCostPopVLS);
        plain(CCTExisting, CCTExistingPopulation, &TCostingSteps::CCTExistingPopVLS);
        plain(POUInstalled, POUInstalledPopulation, &TCostingSteps::POUInstalledPopVLS);
        for (size_t i = 0; i < 3; ++i) fResultsCapital[i] = S.ValuesCapital[i] - B.ValuesCapital[i];
        POTWCost = S.POTWCostVLS - B.POTWCostVLS;
        for (const auto& p : kPhos) this->*p.engine = S.*p.vls - B.*p.vls;
        for (const auto& p : kPhosCounts) this->*p.engine = S.*p.vls - B.*p.vls;
    }
    SystemAFlowBaseline = B.SystemAFlowVLS;
    SystemAFlowOption = S.SystemAFlowVLS;
}

void TQuorCosts::FillResultSlots() {
    const bool baselineOnly = Config.RunBaselineOnly;
    const bool optionOnly = !baselineOnly && Config.RunOptionOnly;
    size_t k = 0;
    for (const auto& [key, e] : AggregatedResults.Entries()) {
        if (e.IsMain) {
            const double v = baselineOnly ? e.BaselineValue : optionOnly ? e.OptionValue : e.OptionValue - e.BaselineValue;
            if (e.AggType == "2") fResults[k] = v;
            else if (e.AggType == "2PWS") fResultsPWS[k] = v;
        }
        ++k;
    }
}

// ---------------------------------------------------------------- state costs

void TQuorCosts::StateCosts() {
    const std::string& run = Config.RunName;
    if (run.empty() || run.find('/') != std::string::npos || run.find('\\') != std::string::npos ||
        run.find("..") != std::string::npos)
        throw ECostEngineError("The setting RunName (\"" + run +
                               "\") must name a file in the user folder: it may not be empty or hold \"/\", \"\\\" "
                               "or \"..\"; the state costs file cannot be written");

    static constexpr DM kFields[] = {
        &TCostingSteps::StateCost,      &TCostingSteps::StateICRCost1,  &TCostingSteps::StateICRCost2,
        &TCostingSteps::StateICRCost3,  &TCostingSteps::StateICRCost4,  &TCostingSteps::StateICRCost10,
        &TCostingSteps::StateICRHours1, &TCostingSteps::StateICRHours2, &TCostingSteps::StateICRHours3,
        &TCostingSteps::StateICRHours4, &TCostingSteps::StateICRHours10};
    double values[11];
    if (Config.RunBaselineOnly) {
        BaseCostSteps->StateCostsCalculate(true, "Baseline");
        for (size_t i = 0; i < 11; ++i) values[i] = (*BaseCostSteps).*kFields[i];
    } else if (Config.RunOptionOnly) {
        ScenCostSteps->StateCostsCalculate(true, "Option");
        for (size_t i = 0; i < 11; ++i) values[i] = (*ScenCostSteps).*kFields[i];
    } else {
        BaseCostSteps->StateCostsCalculate(true, "Baseline");
        ScenCostSteps->StateCostsCalculate(true, "Option");
        for (size_t i = 0; i < 11; ++i) values[i] = (*ScenCostSteps).*kFields[i] - (*BaseCostSteps).*kFields[i];
    }

    const char sep = processNumberFormat().decimalSeparator;
    std::string header = "State Cost\tState Cost 1\tState Cost 2\tState Cost 3\tState Cost 4\tState Cost 10\t"
                         "State Hours 1\tState Hours 2\tState Hours 3\tState Hours 4\tState Hours 10";
    std::string line;
    for (size_t i = 0; i < 11; ++i) {
        if (i) line += '\t';
        line += formatGeneral(values[i], sep);
    }
    const std::string path = UserFolder + run + "_StateCosts.tab";
    try {
        ReplacingTextWriter w(path, TextEncoding::Ansi1252);
        w.writeLine(header);
        w.writeLine(line);
        w.commit();
    } catch (const std::exception& e) {
        throw ECostEngineError("The state costs file \"" + path + "\" cannot be written: " + e.what());
    }
}

}  // namespace quor
