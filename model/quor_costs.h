#pragma once
// The run's cost engine: both sides' cost variables and costing-step sets,
// the corrosion-control cost equations, the dictionary that joins the named
// aggregates of the baseline and the option workbook, and every cost metric
// of the run. The metrics read fixed fields and fixed slots of this object,
// so it is made once per run and can be neither copied nor moved.
//
// Sign convention: a result of a full run is option minus baseline; of a
// single-side run the costed side's own value. The totals reach this with one
// factor, Flip (+1, or -1 in a baseline-only run, whose option values stay 0).
//
// The dictionary keeps its entries in insertion order; metric registration
// and every per-system pass walk that same order, so slot k of fResults and
// fResultsPWS belongs to the k-th entry.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/quor_globals.h"
#include "costing/state_school_samp_data.h"
#include "platform/textio.h"

namespace quor {

class TCostVars;
class TCostingSteps;
class TCCTCostEquations;
class TMetricList;
class TQuorConfig;
class TUncertaintyStudy;
class TextFileWriter;
class TPWSRecordObj;
class TVLSSystemData;
class TVLSEntryPoints;

// A cost engine that cannot be built or a system it cannot price.
class ECostEngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One named aggregate as both sides see it.
struct TAggInputRec {
    std::string AggName;
    double BaselineValue = 0;
    double OptionValue = 0;
    double Difference = 0;  // kept 0
    int32_t Bidx = -1;
    int32_t BidxP = -1;
    int32_t SIdx = -1;
    int32_t SIdxp = -1;
    std::string AggType;  // "2", "2PWS" or "ICR"
    bool IsMain = false;
};

// False for a name holding "_hours", "_labor" or "_om" anywhere, in any case.
bool IsMainAggregateName(const std::string& name);

// String to TAggInputRec, keys compared with case; entries in insertion order
// (a replaced entry keeps its position).
class TAggregateDictionary {
public:
    // Copies the entry under key into rec; false (rec untouched) when absent.
    bool TryGetValue(const std::string& key, TAggInputRec& rec) const;
    // Adds, or replaces the entry stored under key.
    void AddOrSetValue(const std::string& key, const TAggInputRec& rec);
    const TAggInputRec* Find(const std::string& key) const;
    TAggInputRec* Find(const std::string& key);
    // The entry's position in insertion order; -1 when absent.
    int32_t Position(const std::string& key) const;
    std::vector<int32_t> Positions(const std::vector<std::string>& keys) const;
    size_t Count() const { return entries_.size(); }
    const std::vector<std::pair<std::string, TAggInputRec>>& Entries() const { return entries_; }
    std::vector<std::pair<std::string, TAggInputRec>>& Entries() { return entries_; }

private:
    std::vector<std::pair<std::string, TAggInputRec>> entries_;
    std::unordered_map<std::string, size_t> index_;
};

// The dictionary of one run from the two sides' aggregator lists, through
// one working record carried from store to store as the engine does.
void AddBaselineAggregates(TAggregateDictionary& dict, TAggInputRec& work, const std::vector<std::string>& agg2,
                           const std::vector<std::string>& aggICR);
void AddOptionAggregates(TAggregateDictionary& dict, TAggInputRec& work, const std::vector<std::string>& agg2,
                         const std::vector<std::string>& aggICR);

// The name lists the totals add up.
struct TCostTotalLists {
    static const std::vector<std::string> SystemCost;
    static const std::vector<std::string> SystemCostPWS;
    static const std::vector<std::string> Sampling;
    static const std::vector<std::string> SamplingPWS;
    static const std::vector<std::string> SystemReplacement;
    static const std::vector<std::string> SystemReplacementPWS;
    static const std::vector<std::string> MandatoryReplacement;
    static const std::vector<std::string> MandatoryReplacementPWS;
    static const std::vector<std::string> VoluntaryReplacement;
    static const std::vector<std::string> VoluntaryReplacementPWS;
    static const std::vector<std::string> RequestedReplacement;
    static const std::vector<std::string> RequestedReplacementPWS;
    static const std::vector<std::string> CorrosionControl;
    static const std::vector<std::string> CorrosionControlPWS;
    static const std::vector<std::string> YearlySystemCost;
};

// Fills the engine's costing record and both additional records from the
// sample reader's current pair, as the run driver does before GenerateCosts.
// base or scen may be null (a side the run does not read); the current record
// is scen unless baselineOnly. vls, when given, overrides a size-9 system's
// connections, lead lines and baseline level from the very-large-system data.
void FillCostingData(TCostGenRec& CostingData, TAddCostGenRec& BAddCostingData, TAddCostGenRec& SAddCostingData,
                     TPWSRecordObj* base, TPWSRecordObj* scen, bool baselineOnly, const TQuorConfig& config,
                     TVLSSystemData* vls);

// What a costing-step set owns besides itself; the engine keeps both sides'.
struct TQuorCostsParts {
    std::unique_ptr<TCostVars> BaseCostVars;
    std::unique_ptr<TCostVars> ScenCostVars;
    std::unique_ptr<TCostingSteps> BaseCostSteps;
    std::unique_ptr<TCostingSteps> ScenCostSteps;
    std::unique_ptr<TCCTCostEquations> CCTCostEquations;
};

class TQuorCosts {
public:
    static constexpr int32_t kResultSlots = 10001;
    static constexpr int32_t kSeriesYears = 100;
    using TResultSlots = std::array<double, kResultSlots>;
    using TSeries = std::array<double, kSeriesYears + 1>;  // years 1..100, 0 unused

    // Opens both variable databases, loads both costing-logic workbooks and
    // the corrosion-control equations named by the configuration, builds the
    // aggregate dictionary and registers every cost metric. The uncertainty
    // study is not read. Raises naming the file for anything missing or
    // unreadable; nothing is registered then beyond what was before.
    TQuorCosts(TQuorConfig& aConfig, TMetricList& aOutput, TUncertaintyStudy* aUncertainty);
    // The same over parts already built (tests, tools): the sets' DiscRate
    // and Config are set here, their errors logged, the dictionary built from
    // their aggregator lists, and the metrics registered.
    TQuorCosts(TQuorConfig& aConfig, TMetricList& aOutput, TQuorCostsParts parts);
    virtual ~TQuorCosts();
    TQuorCosts(const TQuorCosts&) = delete;
    TQuorCosts& operator=(const TQuorCosts&) = delete;
    TQuorCosts(TQuorCosts&&) = delete;
    TQuorCosts& operator=(TQuorCosts&&) = delete;

    void ResetCosts();
    int64_t GetTotalEvaluations() const;
    int64_t GetTotalCompiledEvaluations() const;

    // Copies the system's flows and treatment inputs into the equations.
    void SetCCTCostEquationsData();

    // The state-level steps of the run's sides, written under a temporary
    // name of UserFolder + RunName + "_StateCosts.tab": publishing the result
    // puts the file in place (the run does so with its other outputs, when
    // it is finished); dropping it leaves an earlier file of that name as it
    // was. Raises naming the setting for a RunName that is empty or names
    // anything but a file in the user folder, and naming the path when the
    // file cannot be written.
    [[nodiscard]] PreparedReplacement StateCosts();

    // Prices the current system (CostingData and both additional records
    // filled) on the sides the run asks for, each side seeded with RndSeed,
    // and fills every field the metrics read. slProxies is handed through.
    void GenerateCosts(int32_t RndSeed, const std::vector<std::string>* slProxies,
                       const TSchoolSampDataRec& SchoolSampData);

    // Totals, flags and yearly series of the current side values.
    void CalcTotals(bool aVLS, double aHHConsumption);
    void CalcYearlyUmraTotals();

    // Side results of the current system into the per-system fields: the
    // aggregates' side values from a priced set, then the indicators and
    // result slots for the run's kind. GenerateCosts calls these after each
    // side's costing; tests call them on sets whose results they set.
    void ReadSideValues(bool baseline);
    void FillIndicators(bool aVLS);
    void FillResultSlots();

    // ---- owned
    std::unique_ptr<TCostVars> BaseCostVars;
    std::unique_ptr<TCostVars> ScenCostVars;
    std::unique_ptr<TCCTCostEquations> CCTCostEquations;
    TAggregateDictionary AggregatedResults;
    std::unique_ptr<TCostingSteps> BaseCostSteps;
    std::unique_ptr<TCostingSteps> ScenCostSteps;

    // ---- borrowed
    TQuorConfig& Config;
    TMetricList& Outputs;
    TextFileWriter* strLeadConcentrationsS = nullptr;
    TextFileWriter* strLeadConcentrationsB = nullptr;

    TAggInputRec AggInput;
    TResultSlots fResults{};
    TResultSlots fResultsPWS{};
    std::array<double, 3> fResultsCapital{};
    double DummyProb = 1;
    double Flip = 1;
    double SystemAFlowBaseline = 0, SystemAFlowOption = 0;
    double POTWCost = 0;

    // Indicators of the current system.
    double PWSCount = 0, LSLReplacement = 0, LSLReplacementRequested = 0, LSLReplacementPopulation = 0,
           LSLReplacementPopRequested = 0, LSLReplacementMandatory = 0, LSLReplacementVoluntary = 0,
           LSLReplacementPopMandatory = 0, LSLReplacementPopVoluntary = 0, LSLReplaced = 0, LSLReplacedRequested = 0,
           LSLReplacedMandatory = 0, LSLReplacedVoluntary = 0, CCTInstalled = 0, CCTInstalledPopulation = 0,
           CCTAdjusted = 0, CCTAdjusted_ale = 0, CCTAdjusted_tle = 0, CCTAdjustedPopulation = 0,
           CCTAdjustedPopulation_ale = 0, CCTAdjustedPopulation_tle = 0, CCTExisting = 0, CCTExistingPopulation = 0,
           FindAndFixCost = 0, FindAndFixCostPopulation = 0, POUInstalled = 0, POUInstalledPopulation = 0;

    // Totals of the current system.
    double TotalPWSCost = 0, TotalStateCost = 0, TotalRuleCost = 0, TotalCostCap = 0, TotalHHCostPWS = 0,
           TotalLSLR = 0, TotalLSLRPWS = 0, TotalPWSSamp = 0, TotalPWSSampPWS = 0, TotalPWSLSLR = 0,
           TotalPWSLSLRPWS = 0, TotalPWSLSLRMandatory = 0, TotalPWSLSLRVoluntary = 0, TotalPWSLSLRPWSMandatory = 0,
           TotalPWSLSLRPWSVoluntary = 0, TotalPWSLSLRRequested = 0, TotalPWSLSLRPWSRequested = 0, TotalCCT = 0,
           TotalCCTPWS = 0, TotalEDU = 0, TotalEDUPWS = 0, CostRevenueRatio = 0, CRGT1 = 0, CRGT3 = 0,
           LSLReplacementHouseholdTotal = 0;

    // Yearly series and their annualised values.
    TSeries TotalPWSCostUPrivate{}, TotalPWSCostUPublic{}, TotalStateCostU{}, TotalLSLHHCostU{};
    double aTotalPWSCostUPrivate = 0, aTotalPWSCostUPublic = 0, aTotalStateCostU = 0, aTotalLSLHHCostU = 0;

    // Phosphorus loading.
    double prerule_ploading_lbs_5 = 0, prerule_ploading_lbs_15 = 0, prerule_ploading_lbs_25 = 0,
           prerule_ploading_lbs_35 = 0;
    double postrule_ploading_lbs_5 = 0, postrule_ploading_lbs_15 = 0, postrule_ploading_lbs_25 = 0,
           postrule_ploading_lbs_35 = 0;
    double incr_ploading_lbs_5 = 0, incr_ploading_lbs_15 = 0, incr_ploading_lbs_25 = 0, incr_ploading_lbs_35 = 0;
    double count_incr_ploading_lbs_5 = 0, count_incr_ploading_lbs_15 = 0, count_incr_ploading_lbs_25 = 0,
           count_incr_ploading_lbs_35 = 0;

    // Inputs of the current system, filled before GenerateCosts.
    TCostGenRec CostingData;
    TAddCostGenRec BAddCostingData;
    TAddCostGenRec SAddCostingData;
    TVLSEpWorkbookRec VLSEpWorkbook;

    double GetAggregateDifference(const std::string& name) const;
    double SumAggregateDifferences(const std::vector<std::string>& names) const;
    double SumAggregateSide(const std::vector<std::string>& names, bool baseline) const;

private:
    // The same by position in the dictionary, -1 for a name it lacks.
    double differenceAt(int32_t k) const;
    double sumDifferences(const std::vector<int32_t>& positions) const;
    double sumSide(const std::vector<int32_t>& positions, bool baseline) const;
    void Build();
    void LogSide(const char* heading, const TCostingSteps& steps);
    void RegisterMetrics();
    // Round(Pop / Conn x x); 0 and a run-log line for a system without connections.
    double rpop(double x);
    void CostSide(bool baseline, int32_t RndSeed, const std::vector<std::string>* slProxies,
                  const TSchoolSampDataRec& SchoolSampData, bool vls);
    // A very large system's entry points on one side ("Baseline" or the
    // option's name), each priced with an equal share of the system's weight
    // and summed into the side's entry-point totals; then the side's costs
    // are annualised once.
    void GenerateVlsEntryPointCosts(TCostGenRec copy, const std::string& option,
                                    const TSchoolSampDataRec& SchoolSampData);
    void PriceEntryPoint(TCostingSteps& X, const TCostGenRec& copy, const TAddCostGenRec& add,
                         const std::string& option, const TNamedValues& O, const TSchoolSampDataRec& SchoolSampData,
                         bool ResetBin);
    // Round(P / C x x); 0 and a run-log line for an entry point without connections.
    double ep(double x, double P, double C, const std::string& pwsid, int row);
    // "Entry point of row N of "file": ", the start of an entry point's error.
    std::string entryPointText(int row) const;

    int fZeroConnectionRow = -1;  // the entry point whose missing connections were logged

    // Every name the per-system passes read, as a position in the
    // dictionary, resolved once its entries are all stored; see
    // resolveNames().
    struct TResolvedNames;
    std::unique_ptr<TResolvedNames> fNames;
    const TResolvedNames& names();
    void resolveNames();
    // Where the indicators come from: a whole system's own counts and flags
    // or a very large system's entry-point totals.
    struct TIndicatorSources;
    static const TIndicatorSources kWholeSystem, kEntryPointTotals;
    void FillSideIndicators(const TCostingSteps& X, const TIndicatorSources& from);
    void FillDifferenceIndicators(const TIndicatorSources& from);
    // The population served by the replaced and requested lead lines; by the
    // lines of one count (served: their summed population). 0 for no lines.
    double replacementPopulation(const TCostingSteps& X, const TIndicatorSources& from);
    double leadLinePopulation(const TCostingSteps& X, double TCostingSteps::*lines, double TCostingSteps::*served);

    std::unique_ptr<TVLSEntryPoints> fEntryPoints;  // read at the first very large system
};

}  // namespace quor
