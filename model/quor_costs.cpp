/*
 * Prices one system at a time against a baseline and an option costing-step set. Construction
 * builds both sets and fills an aggregate dictionary from their aggregate names. It then registers
 * every reported quantity as a single-value metric bound to a field of this engine, and resolves
 * dictionary positions once. For each system, ReadSideValues stores each costed side's aggregate
 * values into the dictionary entries. FillIndicators then sets the counts and populations,
 * FillResultSlots the per-aggregate results, and CalcTotals the list totals and yearly series; the
 * last two read the stored values, so ReadSideValues runs first. StateCosts prepares a
 * tab-separated file of state costs.
 */
#include "model/quor_costs.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <span>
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
    // The test ignores case: a name holding "_hours", "_labor" or "_om" anywhere is not main, so
    // "CCT_Labor Total" gives false and "Total CCT" gives true. Only main aggregates are
    // registered as metrics and get result slots.
    const std::string lower = asciiLower(name);
    for (const char* part : {"_hours", "_labor", "_om"})
        if (lower.find(part) != std::string::npos) return false;
    return true;
}

// On a hit the stored entry is copied into rec. On a miss rec is left as it was, which is why
// fetchOrClear clears it itself.
bool TAggregateDictionary::TryGetValue(const std::string& key, TAggInputRec& rec) const {
    const TAggInputRec* e = Find(key);
    if (!e) return false;
    rec = *e;
    return true;
}

// An existing key keeps its position and only has its record replaced. A new key is appended, so
// positions follow first insertion and never move, which the cached positions of TResolvedNames
// rely on.
void TAggregateDictionary::AddOrSetValue(const std::string& key, const TAggInputRec& rec) {
    auto it = index_.find(key);
    if (it != index_.end()) {
        entries_[it->second].second = rec;
        return;
    }
    index_.emplace(key, entries_.size());
    entries_.emplace_back(key, rec);
}

// -1 marks an absent key. differenceAt, sumSide and the resolved-name lists all read a negative
// position as a missing name.
int32_t TAggregateDictionary::Position(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? -1 : static_cast<int32_t>(it->second);
}

// One position per key, in the keys' order, with -1 for each missing key, so a list's sum keeps
// the list order.
std::vector<int32_t> TAggregateDictionary::Positions(const std::vector<std::string>& keys) const {
    std::vector<int32_t> v;
    v.reserve(keys.size());
    for (const auto& k : keys) v.push_back(Position(k));
    return v;
}

// Read-only lookup through the same index as Position; nullptr when the key is absent.
const TAggInputRec* TAggregateDictionary::Find(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

// Mutable form of the lookup, pointing into the stored entry itself.
TAggInputRec* TAggregateDictionary::Find(const std::string& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

namespace {

// Resets every field to its default-constructed value, dropping any index left by an earlier
// entry.
void clearRecord(TAggInputRec& r) { r = TAggInputRec{}; }

// An option name already stored by the baseline pass keeps its baseline indices and values. A name
// unknown so far starts from a cleared record instead of the previous entry's leftovers.
void fetchOrClear(const TAggregateDictionary& dict, const std::string& key, TAggInputRec& work) {
    if (!dict.TryGetValue(key, work)) clearRecord(work);
}

}  // namespace

// The working record runs on from store to store, so an entry may carry an
// index of another type from the entry stored before it; each type reads
// only its own index.
void AddBaselineAggregates(TAggregateDictionary& dict, TAggInputRec& work, const std::vector<std::string>& agg2,
                           const std::vector<std::string>& aggICR) {
    // For each AggInputs2 name i, the plain entry gets Bidx = i. Its trimmed "_PWS" twin then also
    // gets BidxP = i, and it keeps the plain name's IsMain and Bidx, since work is not reset
    // between them. With names {"A","B"}: "A" (Bidx 0), "A_PWS" (Bidx 0, BidxP 0), "B" (Bidx 1,
    // BidxP 0).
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
    // ICR names continue with the same work record and get Bidx = their position in aggICR. An ICR
    // name equal to an AggInputs2 name replaces that entry's record in place.
    for (size_t i = 0; i < aggICR.size(); ++i) {
        const std::string& n = aggICR[i];
        work.AggName = n;
        work.IsMain = IsMainAggregateName(n);
        work.AggType = "ICR";
        work.Bidx = static_cast<int32_t>(i);
        dict.AddOrSetValue(n, work);
    }
}

// Runs after AddBaselineAggregates. Each option name first fetches any baseline entry under the
// same key, so a name on both sides ends with its baseline and option indices in one entry.
// Baseline positions stay as they were, and option-only names are appended after them.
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
        // Unlike the baseline pass, the "_PWS" entry takes IsMain from its own name.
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
// Appends "_PWS" to each name as given, without trimming, keeping the list order.
std::vector<std::string> withPWS(const std::vector<std::string>& names) {
    std::vector<std::string> r;
    r.reserve(names.size());
    for (const auto& n : names) r.push_back(n + "_PWS");
    return r;
}
}  // namespace

// Summed, in this order, into TotalPWSCost as option minus baseline; a name the dictionary lacks
// adds 0.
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

// Summed into TotalCostCap. In difference runs each side is also summed separately for the
// revenue-ratio flags.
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

// Summed into TotalPWSSamp; SamplingPWS feeds TotalPWSSampPWS.
const std::vector<std::string> TCostTotalLists::Sampling = {
    "System Lead Tap Sampling Total", "System Lead WQP Monitoring Total", "System Sourcewater Monitoring Total",
    "System Copper WQP Monitoring Total", "System School and Day Care Tap Sampling and Public Education",
    "System School and Day Care Tap Sampling Follow-Up"};
const std::vector<std::string> TCostTotalLists::SamplingPWS = withPWS(TCostTotalLists::Sampling);

// Summed into TotalPWSLSLR; the "_PWS" form feeds TotalPWSLSLRPWS.
const std::vector<std::string> TCostTotalLists::SystemReplacement = {
    "System LSL Inventory Total", "LSL Replacement System Study Total",
    "LSL Replacement System Capital Mandatory Total", "LSL Replacement System Ancillary Mandatory Total",
    "LSL Replacement System Capital Voluntary Total", "LSL Replacement System Ancillary Voluntary Total",
    "LSL Replacement System Capital Requested Total", "LSL Replacement System Ancillary Requested Total",
    "LSL Replacement Failure System Total"};
const std::vector<std::string> TCostTotalLists::SystemReplacementPWS = withPWS(TCostTotalLists::SystemReplacement);

// Summed into TotalPWSLSLRMandatory and, with "_PWS", into TotalPWSLSLRPWSMandatory.
const std::vector<std::string> TCostTotalLists::MandatoryReplacement = {
    "LSL Replacement System Capital Mandatory Total", "LSL Replacement System Ancillary Mandatory Total"};
const std::vector<std::string> TCostTotalLists::MandatoryReplacementPWS =
    withPWS(TCostTotalLists::MandatoryReplacement);

// Summed into TotalPWSLSLRVoluntary and, with "_PWS", into TotalPWSLSLRPWSVoluntary.
const std::vector<std::string> TCostTotalLists::VoluntaryReplacement = {
    "LSL Replacement System Capital Voluntary Total", "LSL Replacement System Ancillary Voluntary Total",
    "LSL Replacement Failure System Total"};
const std::vector<std::string> TCostTotalLists::VoluntaryReplacementPWS =
    withPWS(TCostTotalLists::VoluntaryReplacement);

// Summed into TotalPWSLSLRRequested and, with "_PWS", into TotalPWSLSLRPWSRequested.
const std::vector<std::string> TCostTotalLists::RequestedReplacement = {
    "LSL Replacement System Capital Requested Total", "LSL Replacement System Ancillary Requested Total"};
const std::vector<std::string> TCostTotalLists::RequestedReplacementPWS =
    withPWS(TCostTotalLists::RequestedReplacement);

// Summed into TotalCCT.
const std::vector<std::string> TCostTotalLists::CorrosionControl = {
    "System Lead Install CCT Ancillary Total", "System Lead Install CCT Total",
    "System Lead Modify CCT Ancillary Total", "System Lead Modify CCT Total", "System Find and Fix Total",
    "System Continued CCT Total", "System Find and Fix Total Ancillary",
    "System Lead Trigger Level Modify CCT Ancillary Total", "System Lead Action Level Modify CCT Ancillary Total",
    "System Lead Trigger Level Modify CCT Total", "System Lead Action Level Modify CCT Total",
    "System Lead CCT Routine Costs Total"};

// Summed into TotalCCTPWS; names the dictionary lacks add 0.
const std::vector<std::string> TCostTotalLists::CorrosionControlPWS = {
    "System Lead Install CCT Ancillary Total_PWS", "System Lead Install CCT Total_P_PWS",
    "System Lead Modify CCT Ancillary Total_PWS", "System Lead Modify CCT Total_P_PWS",
    "System Find and Fix Total_P_PWS", "System Continued CCT Total_PWS", "System Find and Fix Total Ancillary_PWS",
    "System Lead Trigger Level Modify CCT Ancillary Total_PWS",
    "System Lead Action Level Modify CCT Ancillary Total_PWS", "System Lead CCT Routine Costs Total_PWS"};

// Aggregates whose yearly option-minus-baseline values build the system's yearly series, private
// or public by ownership. The series are read from Values2Y through each entry's SIdx and Bidx
// only.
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
// A null record leaves a cleared add-on record, as happens for the option side when no option
// record is given.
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
    // A baseline-only run reads the baseline record, any other run the option record. Both
    // variable sets are linked whenever their records exist.
    TPWSRecordObj* cur = baselineOnly ? base : scen;
    if (!cur) throw ECostEngineError("no current sample record to fill the costing record from");
    c.NumProxies = cur->Num_Proxies;
    c.fScenVars = scen ? &scen->fVars() : nullptr;
    c.fBaseVars = base ? &base->fVars() : nullptr;
    c.PWSid = cur->PWSId;
    // Size, source and type are stored one above their enum values, while ownership is copied
    // unchanged; CalcYearlyUmraTotals sends ownership 1 to the private series.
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
    // A NumberEPs of -1 is read as no entry points.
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
    // P90_base stays 0 unless the VLS data below supply it.
    c.P90_base = 0;
    // GetFlows fills c.AFlowEP and c.DFlowEP using the entry-point count set just above, so this
    // call must follow that assignment.
    cur->GetFlows(c.EntryPoints, 0, config, c.AFlowEP, c.DFlowEP);
    c.PWSAnnualRevenue = cur->PWSAnnualRevenue;
    // For size 9 with VLS data, the system's connections and P90 replace the record's values. Its
    // lead-line count replaces the record's only when the data hold a non-negative count. LSL then
    // becomes 1 exactly when the resulting count is positive.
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
    // Read after the baseline set because it is given that set.
    ScenCostVars = TCostVars::FromDatabase(Config.ScenVarData, BaseCostVars.get());
    // Warnings of both variable sets go to the run log, baseline first.
    for (const auto* set : {BaseCostVars.get(), ScenCostVars.get()})
        for (const std::string& w : set->Warnings) Config.Log.Text(w);
    // Both step sets take the configured analysis and output years; the boolean marks the baseline
    // set.
    BaseCostSteps = std::make_unique<TCostingSteps>(*BaseCostVars, Config.BaseCostSteps, "", Config.YearsOfAnalysis(),
                                                    Config.YearsOfOutput(), true);
    ScenCostSteps = std::make_unique<TCostingSteps>(*ScenCostVars, Config.ScenCostSteps, "", Config.YearsOfAnalysis(),
                                                    Config.YearsOfOutput(), false);
    // The equations are read from the configured workbook; Build sets their level afterwards.
    CCTCostEquations = std::make_unique<TCCTCostEquations>();
    CCTCostEquations->readSpreadSheet(Config.CCTCostEquations);
    Build();
}

// Both step sets are required. Missing CCT equations are replaced by a default-constructed set, so
// Build and SetCCTCostEquationsData always have one.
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

// Releases the parts in a fixed order: the equations, then the step sets, then the variable sets
// the step sets were built from.
TQuorCosts::~TQuorCosts() {
    CCTCostEquations.reset();
    BaseCostSteps.reset();
    ScenCostSteps.reset();
    BaseCostVars.reset();
    ScenCostVars.reset();
}

// The heading is always logged, then the step set's error list, even when it is empty.
void TQuorCosts::LogSide(const char* heading, const TCostingSteps& steps) {
    Config.Log.Text(heading);
    Config.Log.Strings(steps.Errors());
    // A workbook the carried evaluator was not made from prices with the
    // formula engine; the run log says so once per side.
    if (!steps.CompiledUsable() && !steps.CompiledCheckText().empty()) Config.Log.Text(steps.CompiledCheckText());
}

void TQuorCosts::Build() {
    // Every registered metric is bound to this probability of 1.
    DummyProb = 1;
    // The working record starts cleared, so the first baseline entry inherits nothing.
    clearRecord(AggInput);

    // Both step sets discount at the configured rate and can reach the configuration.
    for (TCostingSteps* s : {BaseCostSteps.get(), ScenCostSteps.get()}) {
        s->DiscRate = Config.DiscountRate;
        s->Config = &Config;
    }
    // Baseline aggregates go in first so that AddOptionAggregates finds and extends them. Each
    // side's errors are logged just before its aggregates are added.
    LogSide("Baseline Costing Step Errors:", *BaseCostSteps);
    AddBaselineAggregates(AggregatedResults, AggInput, BaseCostSteps->AggInputs2, BaseCostSteps->AggICR);
    LogSide("Scenario Costing Step Errors:", *ScenCostSteps);
    AddOptionAggregates(AggregatedResults, AggInput, ScenCostSteps->AggInputs2, ScenCostSteps->AggICR);

    // fResults and fResultsPWS are indexed by dictionary position, so a count above kResultSlots
    // would bind metrics past their end. The check comes before any metric is registered.
    if (AggregatedResults.Count() > static_cast<size_t>(kResultSlots))
        throw ECostEngineError("The costing-logic workbooks \"" + Config.BaseCostSteps + "\" and \"" +
                               Config.ScenCostSteps + "\" together name " +
                               std::to_string(AggregatedResults.Count()) +
                               " aggregates (their \"_PWS\" variants and information-collection aggregates "
                               "included), more than the " + std::to_string(kResultSlots) +
                               " the cost engine can hold");

    // Registration comes before the names are resolved and the result arrays zeroed. Those steps
    // touch only the values, not the addresses the metrics hold.
    RegisterMetrics();
    resolveNames();
    ResetCosts();
    if (CCTCostEquations) CCTCostEquations->CCTCostEquationLevel = Config.CCTCostEquationLevel;
    SystemAFlowBaseline = 0;
    SystemAFlowOption = 0;
    // In a baseline-only run every difference is negated, so option minus baseline reads as
    // baseline minus option.
    Flip = Config.RunBaselineOnly ? -1 : 1;
}

namespace {

// One metric waiting to be registered: its value address, name, type and rate. For an aggregate
// metric it also holds the dictionary entry, used only in clash messages.
struct PlannedMetric {
    const double* value;
    std::string name;
    uint8_t type;
    float rate;
    const TAggInputRec* aggregate;  // group 5 only
};

// Pads years 1 to 9 to two digits, so 7 gives "07" and 12 gives "12".
std::string twoDigits(int y) { return (y < 10 ? "0" : "") + std::to_string(y); }

}  // namespace

void TQuorCosts::RegisterMetrics() {
    // Single precision, as AddOutputMetric takes it.
    const float rate = static_cast<float>(Config.DiscountRate);
    std::vector<PlannedMetric> plan;
    // Only collects; nothing reaches the metric list until every key has passed the checks below.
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
    // Counts and populations, registered as type 9 with a rate of 0 rather than the discount rate.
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
    // Cost totals and revenue ratios, type 0, at the configured discount rate.
    for (const auto& [n, v] : group2) add(v, n, 0, rate);

    // The yearly series are kept for 100 years; more years of analysis
    // would register metrics reading past them.
    const int years = Config.YearsOfAnalysis();
    if (years > kSeriesYears)
        throw ECostEngineError("the yearly cost series hold " + std::to_string(kSeriesYears) + " years, not the " +
                               std::to_string(years) + " years of analysis");
    // Four type-10 metrics per year, with element 0 of each series unused. Year 3, for example,
    // registers "_Total PWS Cost UMRA Private Y03" bound to TotalPWSCostUPrivate[3].
    for (int y = 1; y <= years; ++y) {
        const std::string Y = twoDigits(y);
        const auto k = static_cast<size_t>(y);
        add(&TotalPWSCostUPrivate[k], "_Total PWS Cost UMRA Private Y" + Y, 10, 0.0f);
        add(&TotalPWSCostUPublic[k], "_Total PWS Cost UMRA Public Y" + Y, 10, 0.0f);
        add(&TotalStateCostU[k], "_Total State Cost UMRA Y" + Y, 10, 0.0f);
        add(&TotalLSLHHCostU[k], "_Total LSL Replacement HH Cost UMRA Y" + Y, 10, 0.0f);
    }

    // The four annualised sums of the yearly series, computed in CalcYearlyUmraTotals, all at rate
    // 0.
    add(&aTotalPWSCostUPrivate, "_Total PWS Cost UCHECK Private", 0, 0.0f);
    add(&aTotalPWSCostUPublic, "_Total PWS Cost UCHECK Public", 0, 0.0f);
    add(&aTotalStateCostU, "_Total State Cost UCHECK", 0, 0.0f);
    add(&aTotalLSLHHCostU, "_Total LSL Replacement HH Cost UCHECK", 0, 0.0f);

    // k counts every dictionary entry, main or not, so an aggregate's slot is its dictionary
    // position. FillResultSlots writes the same index, and slots of ICR and non-main entries stay
    // unbound.
    size_t k = 0;
    for (const auto& [key, e] : AggregatedResults.Entries()) {
        if (e.IsMain) {
            if (e.AggType == "2") add(&fResults[k], key, 0, rate, &e);
            else if (e.AggType == "2PWS") add(&fResultsPWS[k], key, 0, rate, &e);
        }
        ++k;
    }

    // Filled from the costing sides' ValuesCapital by the indicator fills.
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
    // Loading metrics and their counts, type 0, at rate 0.
    for (const auto& [n, v] : group7) add(v, n, 0, 0.0f);

    // Every key is checked before the first is registered, so a clash leaves
    // the metric list without any metric of this engine.
    std::map<std::string, const PlannedMetric*> keys;
    // Names the workbooks an aggregate came from, judged by which side indices are non-negative;
    // an aggregate found on both sides names both workbooks.
    auto describe = [&](const PlannedMetric& m) {
        if (!m.aggregate) return "the cost metric \"" + m.name + "\"";
        std::string books;
        if (m.aggregate->Bidx >= 0 || m.aggregate->BidxP >= 0) books = "\"" + Config.BaseCostSteps + "\"";
        if (m.aggregate->SIdx >= 0 || m.aggregate->SIdxp >= 0)
            books += (books.empty() ? "\"" : " and \"") + Config.ScenCostSteps + "\"";
        return "the aggregate \"" + m.name + "\" of " + books;
    };
    for (const PlannedMetric& m : plan) {
        // Keys are lower-cased because the metric list compares them without regard to case.
        // "Total CCT" and "total cct" at the same rate therefore clash here.
        const std::string key = asciiLower(MetricKey(m.name, Config.OptionName, m.rate));
        auto [it, fresh] = keys.emplace(key, &m);
        if (!fresh)
            throw ECostEngineError("Cost metric names clash: " + describe(m) + " has the same metric name, without "
                                   "regard to case, as " + describe(*it->second));
        // A key already in the results file is refused too, such as one registered earlier by
        // other code. FindDef ignores case itself, so the uncased key suffices.
        if (Outputs.ResultsFile && Outputs.ResultsFile->FindDef(MetricKey(m.name, Config.OptionName, m.rate)))
            throw ECostEngineError("Cost metric names clash: " + describe(m) +
                                   " has the name of a metric registered before it");
    }
    // Every metric is a single value, with no variability or by-year vector, and all read their
    // probability from DummyProb.
    for (const PlannedMetric& m : plan)
        Outputs.AddOutputMetric(m.value, &DummyProb, nullptr, m.name, m.type, false, false, false, Config.OptionName,
                                m.rate, true, false);
}

// Zeroes only the per-aggregate result arrays.
void TQuorCosts::ResetCosts() {
    fResults.fill(0.0);
    fResultsPWS.fill(0.0);
}

// Sums EvalCount over every cost step of both sides.
int64_t TQuorCosts::GetTotalEvaluations() const {
    int64_t n = 0;
    for (const TCostingSteps* s : {BaseCostSteps.get(), ScenCostSteps.get()})
        for (const auto& step : s->CostSteps) n += step->EvalCount();
    return n;
}

// Evaluations of both sides' compiled evaluators.
int64_t TQuorCosts::GetTotalCompiledEvaluations() const {
    return BaseCostSteps->CompiledCost().TotEval + ScenCostSteps->CompiledCost().TotEval;
}

// Copies the current CostingData into the CCT equations, so it must follow the filling of
// CostingData for the system.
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

// ---------------------------------------------------------------- resolved names

// Once the engine is built its dictionary keeps its entries where they are,
// so every name a per-system pass reads is looked up once per run rather
// than once per system. -1 stands for a name the dictionary lacks.
struct TQuorCosts::TResolvedNames {
    // names() compares this with the dictionary's size to detect appended entries. Replacing a
    // record keeps the size and every position, so no re-resolution is needed then.
    size_t count = 0;  // the dictionary's size when resolved

    // One side's aggregates in the order ReadSideValues stores them: each
    // AggInputs2 name, then its "_PWS" variant, then the ICR names.
    enum class Source : uint8_t { Values2, Values2p, ValuesICR };
    struct SideRead {
        // Dictionary position of the entry to store into.
        size_t entry;
        Source source;
    };
    std::vector<SideRead> base, scen;

    // Each total of a name list of TCostTotalLists, with the list.
    struct ListTotal {
        // Engine field that receives the list's sum.
        double TQuorCosts::*total;
        // The list's positions in list order, -1 for each missing name.
        std::vector<int32_t> positions;
    };
    std::vector<ListTotal> listTotals;
    // Positions for the revenue-ratio flags and for the yearly series.
    std::vector<int32_t> systemCostPWS, yearlySystemCost;
    // Single aggregates read by CalcTotals and CalcYearlyUmraTotals; -1 when absent, which
    // differenceAt reads as 0.
    int32_t hhVoluntary = -1, hhMandatory = -1, hhVoluntaryPWS = -1, hhMandatoryPWS = -1, education = -1,
            educationPWS = -1, stateAdmin = -1;

    // The main aggregates' result slots, in dictionary order.
    struct Slot {
        size_t entry;
        bool pws;  // fResultsPWS, else fResults
    };
    // Only main aggregates of type "2" and "2PWS"; FillResultSlots walks these.
    std::vector<Slot> slots;
};

const TQuorCosts::TResolvedNames& TQuorCosts::names() {
    // The dictionary is open to callers: an entry stored after the engine was
    // built has the names resolved again.
    if (!fNames || fNames->count != AggregatedResults.Count()) resolveNames();
    return *fNames;
}

void TQuorCosts::resolveNames() {
    auto r = std::make_unique<TResolvedNames>();
    r->count = AggregatedResults.Count();
    using L = TCostTotalLists;
    using Q = TQuorCosts;
    // Which engine total each name list sums into; the loop stores each list's positions with its
    // total.
    const std::pair<double Q::*, const std::vector<std::string>*> listTotals[] = {
        {&Q::TotalPWSCost, &L::SystemCost},
        {&Q::TotalPWSSamp, &L::Sampling},
        {&Q::TotalPWSSampPWS, &L::SamplingPWS},
        {&Q::TotalPWSLSLR, &L::SystemReplacement},
        {&Q::TotalPWSLSLRMandatory, &L::MandatoryReplacement},
        {&Q::TotalPWSLSLRVoluntary, &L::VoluntaryReplacement},
        {&Q::TotalPWSLSLRRequested, &L::RequestedReplacement},
        {&Q::TotalPWSLSLRPWS, &L::SystemReplacementPWS},
        {&Q::TotalPWSLSLRPWSMandatory, &L::MandatoryReplacementPWS},
        {&Q::TotalPWSLSLRPWSVoluntary, &L::VoluntaryReplacementPWS},
        {&Q::TotalPWSLSLRPWSRequested, &L::RequestedReplacementPWS},
        {&Q::TotalCCT, &L::CorrosionControl},
        {&Q::TotalCCTPWS, &L::CorrosionControlPWS},
        {&Q::TotalCostCap, &L::SystemCostPWS},
    };
    for (const auto& [total, list] : listTotals) r->listTotals.push_back({total, AggregatedResults.Positions(*list)});
    r->systemCostPWS = AggregatedResults.Positions(L::SystemCostPWS);
    r->yearlySystemCost = AggregatedResults.Positions(L::YearlySystemCost);
    r->hhVoluntary = AggregatedResults.Position("LSL Replacement Household Voluntary Total");
    r->hhMandatory = AggregatedResults.Position("LSL Replacement Household Mandatory Total");
    r->hhVoluntaryPWS = AggregatedResults.Position("LSL Replacement Household Voluntary Total_PWS");
    r->hhMandatoryPWS = AggregatedResults.Position("LSL Replacement Household Mandatory Total_PWS");
    r->education = AggregatedResults.Position("System Lead Public Education Total");
    r->educationPWS = AggregatedResults.Position("System Lead Public Education Total_PWS");
    r->stateAdmin = AggregatedResults.Position("Total State Admin");

    using Source = TResolvedNames::Source;
    // Builds one side's read list in the order the dictionary passes added its names.
    auto sideReads = [&](const TCostingSteps& X, std::vector<TResolvedNames::SideRead>& reads) {
        auto add = [&](const std::string& key, Source source) {
            const int32_t k = AggregatedResults.Position(key);
            // Names missing from the dictionary are dropped here, so ReadSideValues visits only
            // existing entries.
            if (k >= 0) reads.push_back({static_cast<size_t>(k), source});
        };
        for (const std::string& n : X.AggInputs2) {
            add(n, Source::Values2);
            // Uses trim so the key matches the one the dictionary passes built for the "_PWS"
            // twin.
            add(trim(n) + "_PWS", Source::Values2p);
        }
        for (const std::string& n : X.AggICR) add(n, Source::ValuesICR);
    };
    sideReads(*BaseCostSteps, r->base);
    sideReads(*ScenCostSteps, r->scen);

    const auto& entries = AggregatedResults.Entries();
    // Non-main entries and ICR entries get no slot.
    for (size_t k = 0; k < entries.size(); ++k) {
        const TAggInputRec& e = entries[k].second;
        if (!e.IsMain) continue;
        if (e.AggType == "2") r->slots.push_back({k, false});
        else if (e.AggType == "2PWS") r->slots.push_back({k, true});
    }
    // Installed whole at the end, so names() never returns a half-built set.
    fNames = std::move(r);
}

// ---------------------------------------------------------------- totals

double TQuorCosts::differenceAt(int32_t k) const {
    // A negative position reads as 0. Otherwise the result is option minus baseline times Flip:
    // option 120 and baseline 100 give 20, or -20 when Flip is -1.
    if (k < 0) return 0.0;
    const TAggInputRec& e = AggregatedResults.Entries()[static_cast<size_t>(k)].second;
    return (e.OptionValue - e.BaselineValue) * Flip;
}

// A missing name adds 0 to the sum, in the list's order.
double TQuorCosts::sumDifferences(const std::vector<int32_t>& positions) const {
    double s = 0;
    for (const int32_t k : positions) s += differenceAt(k);
    return s;
}

// A missing name adds nothing (not even a 0, which would turn a -0 sum into +0).
double TQuorCosts::sumSide(const std::vector<int32_t>& positions, bool baseline) const {
    double s = 0;
    for (const int32_t k : positions)
        if (k >= 0) {
            const TAggInputRec& e = AggregatedResults.Entries()[static_cast<size_t>(k)].second;
            s += baseline ? e.BaselineValue : e.OptionValue;
        }
    return s;
}

// Looks the name up on every call, unlike the positions cached for the per-system pass.
double TQuorCosts::GetAggregateDifference(const std::string& name) const {
    return differenceAt(AggregatedResults.Position(name));
}

// Positions are looked up on each call and missing names add 0.
double TQuorCosts::SumAggregateDifferences(const std::vector<std::string>& names) const {
    return sumDifferences(AggregatedResults.Positions(names));
}

// One side's sum without Flip; missing names add nothing.
double TQuorCosts::SumAggregateSide(const std::vector<std::string>& names, bool baseline) const {
    return sumSide(AggregatedResults.Positions(names), baseline);
}

void TQuorCosts::CalcTotals(bool aVLS, double aHHConsumption) {
    // Reads the entries' stored side values, so ReadSideValues must already have run for the
    // system's costed sides.
    const TResolvedNames& n = names();
    const double HHV = differenceAt(n.hhVoluntary);
    const double HHM = differenceAt(n.hhMandatory);

    // Each list total is option minus baseline summed in list order.
    for (const auto& [total, positions] : n.listTotals) this->*total = sumDifferences(positions);
    // The household voluntary and mandatory differences wrap the system total in this fixed order
    // of additions.
    TotalLSLR = HHV + TotalPWSLSLR + HHM;
    TotalLSLRPWS = HHV + TotalPWSLSLRPWS + HHM;
    TotalEDU = differenceAt(n.education);
    TotalEDUPWS = differenceAt(n.educationPWS);
    TotalStateCost = differenceAt(n.stateAdmin);
    // TotalStateCost is the one set just above, and POTWCost comes from FillIndicators, which must
    // therefore run before CalcTotals.
    TotalRuleCost = HHV + TotalPWSCost + TotalStateCost + HHM + POTWCost;
    LSLReplacementHouseholdTotal = HHV + HHM;

    // Arithmetic is not trapped: no population, flow or revenue gives an
    // infinity or NaN that the metric collectors count and skip.
    const double households = CostingData.Population / 2.59;
    // For VLS systems the flow is the larger of the two sides' entry-point flows that
    // FillIndicators stored. Otherwise it is entry points times the average flow per entry point.
    const double flow = aVLS ? std::max(SystemAFlowBaseline, SystemAFlowOption)
                             : CostingData.EntryPoints * CostingData.AFlowEP;
    // Household PWS differences per household, plus the consumption share of TotalCostCap over
    // flow in millions. Population 2,590 gives 1,000 households, so 5,000 gives 5. Consumption
    // 0.1, TotalCostCap 2,000,000 and flow 2 add 0.1, for a total of 5.1.
    TotalHHCostPWS = (differenceAt(n.hhVoluntaryPWS) + differenceAt(n.hhMandatoryPWS)) / households +
                     aHHConsumption * TotalCostCap / (flow * 1000000.0);
    CostRevenueRatio = TotalCostCap / CostingData.PWSAnnualRevenue;
    // In a difference run the flags use the unflipped option-minus-baseline PWS cost over revenue,
    // not CostRevenueRatio. With 300 more cost on revenue 20,000 the ratio is 0.015, so CRGT1 is 1
    // and CRGT3 is 0.
    if (Config.RunDifference) {
        const double R =
            (sumSide(n.systemCostPWS, false) - sumSide(n.systemCostPWS, true)) / CostingData.PWSAnnualRevenue;
        CRGT1 = R >= 0.01 ? 1 : 0;
        CRGT3 = R >= 0.03 ? 1 : 0;
    } else {
        CRGT1 = CostRevenueRatio >= 0.01 ? 1 : 0;
        CRGT3 = CostRevenueRatio >= 0.03 ? 1 : 0;
    }
    // The yearly series are rebuilt for every system after the totals.
    CalcYearlyUmraTotals();
}

void TQuorCosts::CalcYearlyUmraTotals() {
    const int N = Config.YearsOfOutput();
    const double r = Config.DiscountRate;
    // N of 0 passes and leaves every series and annual total at 0.
    if (N < 0 || N > kSeriesYears)
        throw ECostEngineError("the yearly cost series hold " + std::to_string(kSeriesYears) + " years, not the " +
                               std::to_string(N) + " years of output");
    TotalPWSCostUPrivate.fill(0.0);
    TotalPWSCostUPublic.fill(0.0);
    TotalStateCostU.fill(0.0);
    TotalLSLHHCostU.fill(0.0);
    aTotalPWSCostUPrivate = aTotalPWSCostUPublic = aTotalStateCostU = aTotalLSLHHCostU = 0;

    const TResolvedNames& n = names();
    const auto& entries = AggregatedResults.Entries();
    // Ownership 1 sends the system's yearly costs to the private series, any other value to the
    // public one. The household series reads the voluntary aggregate, or the mandatory one when
    // the voluntary is absent.
    TSeries& system = CostingData.Ownership == 1 ? TotalPWSCostUPrivate : TotalPWSCostUPublic;
    // Only the voluntary household aggregate feeds the series when both exist.
    const int32_t hh = n.hhVoluntary >= 0 ? n.hhVoluntary : n.hhMandatory;
    // Each aggregate's option and baseline index, read from its entry once
    // rather than in every year; -1 for a side (or a name) it lacks.
    struct Sides {
        int32_t option = -1, baseline = -1;
    };
    auto sidesOf = [&](int32_t k) {
        if (k < 0) return Sides{};
        const TAggInputRec& e = entries[static_cast<size_t>(k)].second;
        // Only SIdx and Bidx are read, so an entry's "_PWS" indices play no part in the series.
        return Sides{e.SIdx, e.Bidx};
    };
    std::vector<Sides> systemSides;
    systemSides.reserve(n.yearlySystemCost.size());
    for (const int32_t k : n.yearlySystemCost) systemSides.push_back(sidesOf(k));
    const Sides hhSides = sidesOf(hh), stateSides = sidesOf(n.stateAdmin);
    // Year by year: the aggregates of one year lie together in Values2Y, and
    // each year's value still adds its aggregates in the lists' order.
    for (int y = 1; y <= N; ++y) {
        const auto yy = static_cast<size_t>(y);
        // Values2Y is indexed by year from 1, like the series.
        const TCostingSteps::TAggValues& option = ScenCostSteps->Values2Y[yy];
        const TCostingSteps::TAggValues& baseline = BaseCostSteps->Values2Y[yy];
        // The aggregate's option minus baseline value of the year onto the series.
        auto add = [&](TSeries& series, Sides k) {
            // A side index of -1 skips that side, so an aggregate costed on one side only adds or
            // subtracts that side alone.
            if (k.option != -1) series[yy] += option[static_cast<size_t>(k.option)];
            if (k.baseline != -1) series[yy] -= baseline[static_cast<size_t>(k.baseline)];
        };
        for (const Sides k : systemSides) add(system, k);
        add(TotalLSLHHCostU, hhSides);
        add(TotalStateCostU, stateSides);
    }

    TSeries* all[] = {&TotalPWSCostUPrivate, &TotalPWSCostUPublic, &TotalStateCostU, &TotalLSLHHCostU};
    double* annual[] = {&aTotalPWSCostUPrivate, &aTotalPWSCostUPublic, &aTotalStateCostU, &aTotalLSLHHCostU};
    // Flip is applied to years 1 to N only; element 0 stays 0.
    for (TSeries* s : all)
        for (int y = 1; y <= N; ++y) (*s)[static_cast<size_t>(y)] *= Flip;
    // Returning here keeps N = 0 out of the annuity factor.
    if (N == 0) return;
    // At a rate of 0 the annuity factor is its limit 1 / N.
    const double A = TCostingSteps::AnnuityFactor(r, N);
    for (int y = 1; y <= N; ++y) {
        // Each year is discounted from year 1, d = 1/(1+r)^(y-1), in long double; r = 0.05 and y =
        // 3 give 1/1.1025 ≈ 0.907. Each annual total is the series' present value times A.
        const double d = static_cast<double>(1.0L / IntPower(1.0L + r, y - 1));
        for (size_t i = 0; i < 4; ++i) *annual[i] += d * (*all[i])[static_cast<size_t>(y)] * A;
    }
}

// ---------------------------------------------------------------- side results

void TQuorCosts::ReadSideValues(bool baseline) {
    // Stores one side's aggregate values into the entries' BaselineValue or OptionValue. Each
    // entry's own index for that side picks the value.
    const TCostingSteps& X = baseline ? *BaseCostSteps : *ScenCostSteps;
    const TResolvedNames& n = names();
    using Source = TResolvedNames::Source;
    auto& entries = AggregatedResults.Entries();
    const TAggInputRec* last = nullptr;
    for (const auto& [k, source] : baseline ? n.base : n.scen) {
        TAggInputRec& e = entries[k].second;
        const bool pws = source == Source::Values2p;
        // A "_PWS" read uses the PWS index of the side, the others the plain one.
        const int32_t i = baseline ? (pws ? e.BidxP : e.Bidx) : (pws ? e.SIdxp : e.SIdx);
        // An index outside 0 to kMaxAggregates - 1 stops the run. AggInput is set to the offending
        // entry first, so it holds that entry when the error propagates.
        if (i < 0 || i >= TCostingSteps::kMaxAggregates) {
            AggInput = e;
            throw ECostEngineError("the aggregate \"" + entries[k].first + "\" has no index on the " +
                                   (baseline ? "baseline" : "option") + " side");
        }
        // Values2 for plain names, Values2p for "_PWS" twins, ValuesICR for ICR names.
        const TCostingSteps::TAggValues& values = source == Source::Values2 ? X.Values2
                                                  : pws                     ? X.Values2p
                                                                            : X.ValuesICR;
        (baseline ? e.BaselineValue : e.OptionValue) = values[static_cast<size_t>(i)];
        last = &e;
    }
    // The working record holds the last entry stored, as it did when every
    // entry went through it.
    if (last) AggInput = *last;
}

// Population per connection times x, rounded half to even in long double. Population 2,500 with
// 1,000 connections gives 7.5 → 8 for x = 3 and 12.5 → 12 for x = 5. Zero connections give 0 and a
// log line on each call.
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

// One loading field: the engine member and the costing-step member it is read from for a whole
// system (plain) or for entry-point totals (vls).
struct PhosField {
    EM engine;
    DM plain;
    DM vls;
};
// Walked by the indicator fills to copy, subtract or zero each pair. A new loading metric needs a
// row here as well as its registration in RegisterMetrics.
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
// The same pairing for the integer loading counts.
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

// Turns a condition into the 0 or 1 the count metrics hold.
double flag(bool b) { return b ? 1.0 : 0.0; }

using BM = bool TCostingSteps::*;

}  // namespace

// What a single-side run's indicators read: a whole system's own counts and
// flags, or a very large system's totals over its entry points.
struct TQuorCosts::TIndicatorSources {
    // Lead lines replaced, requested, and replaced under the mandatory and
    // the voluntary programme.
    DM replaced, requested, mandatory, voluntary;
    // The populations those lines serve; null for a whole system, whose
    // populations are the counts times its population per connection.
    DM replacedPop, requestedPop, mandatoryPop, voluntaryPop;
    // A treatment: a whole system's flag, counting the system's population;
    // or the population summed over the entry points that have it, whose
    // full-run population is the difference of the sums, times the count
    // when scaled.
    struct Treatment {
        // In the two tables below, exactly one of flag and population is set for each treatment.
        BM flag;
        DM population;
        bool scaled;
        // With a flag, the flag itself decides; otherwise a positive entry-point population does.
        bool in(const TCostingSteps& X) const { return flag ? X.*flag : X.*population > 0; }
    };
    Treatment installed, adjusted, adjustedAle, adjustedTle, existing, findAndFix, pou;
    DM potw;
    // Selects which column of kPhos to read.
    DM PhosField::*phos;  // PhosField::plain or PhosField::vls
    IM PhosCount::*phosCount;
    // The entry points' average flow, which the totals use; null for a whole system.
    DM aFlow;

    // A system counts as replacing when it has any lines replaced or requested.
    bool replacing(const TCostingSteps& X) const { return X.*replaced > 0 || X.*requested > 0; }
};

namespace {

using TS = TCostingSteps;

}  // namespace

// Whole systems: replacement populations come from rpop, treatments from their flags, and no flow
// is read.
const TQuorCosts::TIndicatorSources TQuorCosts::kWholeSystem = {
    &TS::LSLReplaced, &TS::LSLRequested, &TS::LSLReplacedMandatory, &TS::LSLReplacedVoluntary,
    nullptr, nullptr, nullptr, nullptr,
    {&TS::CCTInstalled, nullptr, false}, {&TS::CCTAdjusted, nullptr, false}, {&TS::CCTAdjusted_ale, nullptr, false},
    {&TS::CCTAdjusted_tle, nullptr, false}, {&TS::CCTExisting, nullptr, false},
    {&TS::HasFindAndFixCost, nullptr, false}, {&TS::POUInstalled, nullptr, false},
    &TS::POTWCost, &PhosField::plain, &PhosCount::plain, nullptr};

// Entry-point totals, where populations are summed. In difference runs the installed and the three
// modification populations are scaled by the count; existing, find-and-fix and POU populations are
// not.
const TQuorCosts::TIndicatorSources TQuorCosts::kEntryPointTotals = {
    &TS::LSLReplacedVLS, &TS::LSLRequestedVLS, &TS::LSLReplacedMandatoryVLS, &TS::LSLReplacedVoluntaryVLS,
    &TS::LSLReplacedPopVLS, &TS::LSLRequestedPopVLS, &TS::LSLReplacedPopMandatoryVLS, &TS::LSLReplacedPopVoluntaryVLS,
    {nullptr, &TS::CCTInstalledPopVLS, true}, {nullptr, &TS::CCTAdjustedPopVLS, true},
    {nullptr, &TS::CCTAdjustedPopVLS_ale, true}, {nullptr, &TS::CCTAdjustedPopVLS_tle, true},
    {nullptr, &TS::CCTExistingPopVLS, false}, {nullptr, &TS::HasFindAndFixCostPopVLS, false},
    {nullptr, &TS::POUInstalledPopVLS, false},
    &TS::POTWCostVLS, &PhosField::vls, &PhosCount::vls, &TS::SystemAFlowVLS};

// rpop logs a system without connections: it runs only for lines to serve.
double TQuorCosts::replacementPopulation(const TCostingSteps& X, const TIndicatorSources& from) {
    // Entry-point totals take the larger of the replaced and requested populations. A whole system
    // takes rpop of the larger count, so 40 replaced and 60 requested at 2.5 per connection give
    // 150.
    if (from.replacedPop) return std::max(X.*from.replacedPop, X.*from.requestedPop);
    return from.replacing(X) ? rpop(std::max(X.*from.replaced, X.*from.requested)) : 0.0;
}

double TQuorCosts::leadLinePopulation(const TCostingSteps& X, DM lines, DM served) {
    // An entry-point population is read directly; a whole system uses rpop only when it has lines.
    if (served) return X.*served;
    return X.*lines > 0 ? rpop(X.*lines) : 0.0;
}

// The indicators of a single-side run from the costed side X.
void TQuorCosts::FillSideIndicators(const TCostingSteps& X, const TIndicatorSources& from) {
    // Populations are written only when their count is 1; otherwise they keep the 0 that
    // FillIndicators set.
    const bool baselineOnly = Config.RunBaselineOnly;
    LSLReplacement = flag(from.replacing(X));
    if (LSLReplacement == 1) LSLReplacementPopulation = replacementPopulation(X, from);
    auto part = [&](double& count, double& pop, DM lines, DM served) {
        count = flag(X.*lines > 0);
        if (count == 1) pop = leadLinePopulation(X, lines, served);
    };
    part(LSLReplacementMandatory, LSLReplacementPopMandatory, from.mandatory, from.mandatoryPop);
    part(LSLReplacementVoluntary, LSLReplacementPopVoluntary, from.voluntary, from.voluntaryPop);
    part(LSLReplacementRequested, LSLReplacementPopRequested, from.requested, from.requestedPop);
    // LSLReplaced counts replaced plus requested lines.
    LSLReplaced = X.*from.replaced + X.*from.requested;
    LSLReplacedMandatory = X.*from.mandatory;
    LSLReplacedVoluntary = X.*from.voluntary;
    LSLReplacedRequested = X.*from.requested;

    const double Pop = CostingData.Population;
    auto treatment = [&](double& count, double& pop, const TIndicatorSources::Treatment& t) {
        count = flag(t.in(X));
        // A flagged treatment counts the whole system's population; an entry-point treatment its
        // summed population.
        if (count == 1) pop = t.flag ? Pop : X.*t.population;
    };
    treatment(CCTInstalled, CCTInstalledPopulation, from.installed);
    treatment(CCTAdjusted, CCTAdjustedPopulation, from.adjusted);
    treatment(CCTExisting, CCTExistingPopulation, from.existing);
    treatment(FindAndFixCost, FindAndFixCostPopulation, from.findAndFix);
    treatment(POUInstalled, POUInstalledPopulation, from.pou);
    // In a baseline-only run the trigger-level indicators stay 0.
    if (baselineOnly) {
        // The baseline knows no trigger level: every modification is action-level.
        CCTAdjusted_ale = CCTAdjusted;
        CCTAdjustedPopulation_ale = CCTAdjustedPopulation;
    } else {
        treatment(CCTAdjusted_ale, CCTAdjustedPopulation_ale, from.adjustedAle);
        treatment(CCTAdjusted_tle, CCTAdjustedPopulation_tle, from.adjustedTle);
    }
    // Capital values are copied whole from the costed side.
    fResultsCapital = X.ValuesCapital;
    POTWCost = X.*from.potw;
    for (const auto& p : kPhos) this->*p.engine = X.*(p.*from.phos);
    for (const auto& p : kPhosCounts) this->*p.engine = X.*(p.*from.phosCount);
    // Only the costed side's flow is stored; the other side's flow is not touched here.
    if (from.aFlow) (baselineOnly ? SystemAFlowBaseline : SystemAFlowOption) = X.*from.aFlow;
}

// The indicators of a full run: option minus baseline.
void TQuorCosts::FillDifferenceIndicators(const TIndicatorSources& from) {
    const TCostingSteps& B = *BaseCostSteps;
    const TCostingSteps& S = *ScenCostSteps;
    // Counts become -1, 0 or 1: replacing under the option only gives 1, under the baseline only
    // -1.
    LSLReplacement = flag(from.replacing(S)) - flag(from.replacing(B));
    LSLReplacementPopulation = replacementPopulation(S, from) - replacementPopulation(B, from);
    auto part = [&](double& count, double& pop, DM lines, DM served) {
        count = flag(S.*lines > 0) - flag(B.*lines > 0);
        // Populations are computed for both sides whatever the count, so rpop may log for either
        // side.
        pop = leadLinePopulation(S, lines, served) - leadLinePopulation(B, lines, served);
    };
    part(LSLReplacementMandatory, LSLReplacementPopMandatory, from.mandatory, from.mandatoryPop);
    part(LSLReplacementVoluntary, LSLReplacementPopVoluntary, from.voluntary, from.voluntaryPop);
    part(LSLReplacementRequested, LSLReplacementPopRequested, from.requested, from.requestedPop);
    LSLReplaced = (S.*from.replaced + S.*from.requested) - (B.*from.replaced + B.*from.requested);
    LSLReplacedMandatory = S.*from.mandatory - B.*from.mandatory;
    LSLReplacedVoluntary = S.*from.voluntary - B.*from.voluntary;
    LSLReplacedRequested = S.*from.requested - B.*from.requested;

    const double Pop = CostingData.Population;
    auto treatment = [&](double& count, double& pop, const TIndicatorSources::Treatment& t) {
        count = flag(t.in(S)) - flag(t.in(B));
        // Flagged treatments give population times count, that is ±Pop or 0. Entry-point
        // treatments give the population difference, times the count when scaled. With 900 - 400 =
        // 500 and both sides treated (count 0), that is 0 when scaled and 500 otherwise.
        if (t.flag) {
            pop = Pop * count;
        } else {
            const double difference = S.*t.population - B.*t.population;
            pop = t.scaled ? difference * count : difference;
        }
    };
    treatment(CCTInstalled, CCTInstalledPopulation, from.installed);
    treatment(CCTAdjusted, CCTAdjustedPopulation, from.adjusted);
    treatment(CCTAdjusted_ale, CCTAdjustedPopulation_ale, from.adjustedAle);
    treatment(CCTAdjusted_tle, CCTAdjustedPopulation_tle, from.adjustedTle);
    treatment(CCTExisting, CCTExistingPopulation, from.existing);
    treatment(FindAndFixCost, FindAndFixCostPopulation, from.findAndFix);
    treatment(POUInstalled, POUInstalledPopulation, from.pou);
    for (size_t i = 0; i < 3; ++i) fResultsCapital[i] = S.ValuesCapital[i] - B.ValuesCapital[i];
    POTWCost = S.*from.potw - B.*from.potw;
    for (const auto& p : kPhos) this->*p.engine = S.*(p.*from.phos) - B.*(p.*from.phos);
    for (const auto& p : kPhosCounts) this->*p.engine = S.*(p.*from.phosCount) - B.*(p.*from.phosCount);
    // Both flows are stored even for whole systems; CalcTotals reads them only for VLS systems.
    SystemAFlowBaseline = B.SystemAFlowVLS;
    SystemAFlowOption = S.SystemAFlowVLS;
}

void TQuorCosts::FillIndicators(bool aVLS) {
    // Every indicator and loading value is zeroed first, so populations whose count is 0, and runs
    // with no mode set, read 0.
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

    // Baseline-only wins over option-only, which wins over difference; with none set the zeroed
    // values stand.
    const bool baselineOnly = Config.RunBaselineOnly;
    const bool optionOnly = !baselineOnly && Config.RunOptionOnly;
    const bool full = !baselineOnly && !optionOnly && Config.RunDifference;
    // VLS systems read entry-point totals, all others whole-system values.
    const TIndicatorSources& from = aVLS ? kEntryPointTotals : kWholeSystem;
    if (baselineOnly || optionOnly)
        FillSideIndicators(baselineOnly ? *BaseCostSteps : *ScenCostSteps, from);
    else if (full)
        FillDifferenceIndicators(from);
}

void TQuorCosts::FillResultSlots() {
    const bool baselineOnly = Config.RunBaselineOnly;
    const bool optionOnly = !baselineOnly && Config.RunOptionOnly;
    const auto& entries = AggregatedResults.Entries();
    for (const auto& [k, pws] : names().slots) {
        const TAggInputRec& e = entries[k].second;
        // Slot values take no Flip: the baseline value, the option value, or option minus
        // baseline. The slot is the entry's dictionary position.
        const double v = baselineOnly ? e.BaselineValue : optionOnly ? e.OptionValue : e.OptionValue - e.BaselineValue;
        (pws ? fResultsPWS : fResults)[k] = v;
    }
}

// ---------------------------------------------------------------- state costs

PreparedReplacement TQuorCosts::StateCosts() {
    const std::string& run = Config.RunName;
    // The run name becomes part of a path under UserFolder, so names that could reach outside it
    // are refused. The check comes before any state costs are calculated.
    if (run.empty() || run.find('/') != std::string::npos || run.find('\\') != std::string::npos ||
        run.find("..") != std::string::npos)
        throw ECostEngineError("The setting RunName (\"" + run +
                               "\") must name a file in the user folder: it may not be empty or hold \"/\", \"\\\" "
                               "or \"..\"; the state costs file cannot be written");

    // The eleven fields in the header's column order.
    static constexpr DM kFields[] = {
        &TCostingSteps::StateCost,      &TCostingSteps::StateICRCost1,  &TCostingSteps::StateICRCost2,
        &TCostingSteps::StateICRCost3,  &TCostingSteps::StateICRCost4,  &TCostingSteps::StateICRCost10,
        &TCostingSteps::StateICRHours1, &TCostingSteps::StateICRHours2, &TCostingSteps::StateICRHours3,
        &TCostingSteps::StateICRHours4, &TCostingSteps::StateICRHours10};
    double values[11];
    // Baseline-only and option-only runs write that side's values. Other runs calculate both sides
    // and write option minus baseline, without Flip.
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

    // Values use the process's decimal separator, and the tab-separated header is fixed text.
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
        // The text is encoded in code page 1252 with CRLF line ends and handed over as a single
        // part. Any failure is rethrown as ECostEngineError naming the path.
        const std::string bytes = encodeText(header + "\r\n" + line + "\r\n", TextEncoding::Ansi1252);
        const std::span<const uint8_t> parts[] = {{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}};
        return prepareFileBytes(path, parts, Durability::Rerunnable);
    } catch (const std::exception& e) {
        throw ECostEngineError("The state costs file \"" + path + "\" cannot be written: " + e.what());
    }
}

}  // namespace quor
