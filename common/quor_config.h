#pragma once
// The run configuration: every setting of one run with its built-in
// defaults, read from and written to the run configuration file (.kvc), the
// lookups of cost of capital, revenue and flows, the entry-point
// probabilities read from their workbook, and the output-category
// definitions. It owns the run log.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/picked.h"
#include "common/quor_globals.h"
#include "common/run_log.h"

namespace quor {

class TUncertaintyStudy;

// Counts indexed [system type 1..2][year 1..60][size class 1..9][source 1..2]
// [90th-percentile lead class 1..3], all 0 at creation. An index outside its
// range throws std::out_of_range naming it.
class TBinCountTable {
public:
    static constexpr int Types = 2, Years = 60, Sizes = 9, Sources = 2, Bins = 3;
    double& operator()(int type, int year, int size, int source, int bin);
    double operator()(int type, int year, int size, int source, int bin) const;
    void Clear();
    const std::vector<double>& Data() const { return data_; }

private:
    size_t index(int type, int year, int size, int source, int bin) const;
    std::vector<double> data_ = std::vector<double>(static_cast<size_t>(Types * Years * Sizes * Sources * Bins), 0.0);
};

// Revenue and capital-cost tables: [ownership 0 public, 1 private][population class 0..8].
using TPopClassTable = std::array<std::array<double, 9>, 2>;
// Flow coefficients: [ownership 1 public, 2 private][source 1 ground, 2 surface]
// [coefficient 1 A, 2 B]; index 0 of each level unused.
using TFlowVarTable = std::array<std::array<std::array<TSWVar, 3>, 3>, 3>;
// Entry-point probabilities: [source 0 ground, 1 surface][size class 0..7]
// [entry points k 1..50]; index 0 of the last level unused.
inline constexpr int EPSizeClasses = 8;
inline constexpr int EPMaxPoints = 50;
using TEntryPointProbs = std::array<std::array<std::array<double, EPMaxPoints + 1>, EPSizeClasses>, 2>;
// Population shares: [sex 1 male, 2 female][age 0..85, 85 meaning 85 and
// over]; row 0 unused.
inline constexpr int PopPctMaxAge = 85;
using TPopPctTable = std::array<std::array<float, PopPctMaxAge + 1>, 3>;
// The built-in shares of the total U.S. resident population (Census Bureau,
// Vintage 2024, July 1, 2024), single precision as published with the
// project's copy in common/population/; the 172 cells sum to 1 within 2e-7.
const TPopPctTable& BuiltInPopPct();

class TQuorConfig {
public:
    // Every built-in default; file names on DataFolder, which must be set first.
    TQuorConfig();
    TQuorConfig(const TQuorConfig&) = delete;
    TQuorConfig& operator=(const TQuorConfig&) = delete;

    // ---- settings stored in the file
    std::string RunName = "Run Name";
    std::string OptionName = "Option Name";
    std::string RunDescription;
    std::string PWSDataFile;
    std::string BasePWSDataFile;
    std::string ScenPWSDataFile;
    std::string EPProbsXL;  // key "EPProbsFile"
    double DiscountRate = 0.03;
    std::string BaseCostSteps;
    std::string ScenCostSteps;
    std::string BaseVarData;
    std::string ScenVarData;
    bool VariabilityRun = true;
    int32_t NumberOfVLoops = 1;
    bool RunOptionOnly = false;
    bool RunBaselineOnly = false;
    bool RunDifference = true;
    bool RunNoBLAveraging = false;
    bool NoICRCosts = true;
    std::string CCTCostEquations;
    bool OutputLeadBins = false;
    bool Debug = false;
    bool UseCompiledCost = false;
    bool CCTToFull = false;
    bool SmallSystemFlexibility = true;
    std::string CCTCostEquationLevel;
    bool BenefitsAll = false;
    bool BenByYear = false;  // key "BenefitsByYear"
    int32_t IQValueSens = 0;
    int32_t IQDRSens = 0;
    int32_t CVDDRSens = 0;
    int32_t ChildBLSens = 0;
    int32_t VolLeadProg = 0;
    TSystemType SystemType = sysCWS;
    int32_t SmallProxyPop = 3300;
    int32_t PWS90PctBp1 = 10;
    int32_t PWS90PctBp2 = 15;
    std::string SchoolOption;
    std::string RunSysType;
    int32_t NumberOfTrials = 0;
    bool MeanUncertLevel = false;
    int32_t Seed = 0;
    int32_t RevenueYear = 2006;
    double RevenueInflationFactor = 1.03;
    TPopClassTable PWSRevenue{};
    TEntryPointProbs EntryPointProbs{};
    // Owned definitions, in order; category n of a sample record's membership
    // is OCategoryDefs[n - 1].
    std::vector<std::unique_ptr<TPicked>> OCategoryDefs;

    // The list of discount rates as text ("0.03,0.07") and its setter, which
    // rebuilds DiscRates; an item that is not a number leaves both as they
    // were and says so in the log.
    const std::string& DiscRateList() const { return fDiscRateList; }
    void SetDiscRateList(const std::string& text);
    int32_t YearsOfAnalysis() const { return fYearsOfAnalysis; }
    int32_t YearsOfOutput() const { return fYearsOfOutput; }

    // ---- built in, not stored
    int32_t fBaseYear = 2016;
    TDoubleArray DiscRates;
    TDoubleArray QuantilePoints{0.1, 0.25, 0.51, 0.75, 0.9};
    TDoubleArray UncQuantilePoints{0.01, 0.05, 0.95, 0.99};
    double QuantilePrecision = 0.01;
    TPopClassTable PWSCapitalCost{};
    TFlowVarTable FlowVars{};
    TFlowVarTable DFlowVars{};
    TBinCountTable PWSBinCount;
    TPopPctTable DefaultPopPct = BuiltInPopPct();
    std::string OccurrenceMapFileXL;
    std::vector<std::pair<std::string, int32_t>> OccMap;
    TRunLog Log;

    // ---- file
    // Reads a run configuration file over the current settings: a missing
    // file reads as empty; an absent or unconvertible value keeps the setting
    // (noted in the log), except "SystemType", which falls back to sysCWS.
    void Load(const std::string& fileName);
    // Writes every setting, keeping what the file held besides. Throws
    // std::runtime_error naming the file when it cannot be written.
    void Save(const std::string& fileName);

    void RenumberCategories();
    // Reads the entry-point workbook of SystemType into EntryPointProbs.
    bool ConnectExcelEPProbs();
    void ModelPreCalcs() { ConnectExcelEPProbs(); }
    void PopulateUncertainty(TUncertaintyStudy*) {}

    // ---- lookups
    double GetCostOfCapital(TOwnership ownership, double population) const;
    double GetAvgRevenue(TOwnership ownership, double population) const;
    // ownership 0 public / 1 private, source water 1 ground / 2 surface;
    // anything else throws std::out_of_range.
    void GetFlows(int32_t ownership, int32_t sourceWater, int32_t population, double& AFlow,
                  double& DFlow) const;
    void GetFlowsEp(int32_t entryPoints, int32_t ownership, int32_t sourceWater, int32_t population,
                    double& AFlowEp, double& DFlowEp) const;

    bool ConnectExcelOccurrenceMap();
    int32_t GetOccRegion(std::string_view stateCode) const;

    // The population class 0..8 of the revenue and capital-cost tables.
    static int RevenuePopClass(double population);
    double EntryPointProb(int source, int size, int k) const;

private:
    template <class Str, class Int, class Bool, class Real, class Rates>
    void ExchangeHeadSettings(Str str, Int int32, Bool boolean, Real real, Rates discRateList);
    template <class Str, class Int>
    void ExchangeTailSettings(Str str, Int int32);
    void BuildFlowVars();
    void BuildDefaultCategories();

    std::string fDiscRateList = "0.03,0.07";
    int32_t fYearsOfAnalysis = 60;
    int32_t fYearsOfOutput = 35;
};

// Splits a list the way the discount-rate list is written: items separated
// by commas or blanks; an item in double quotes may hold either (a doubled
// quote inside stands for one); a comma at the very end adds an empty item.
std::vector<std::string> SplitCommaOrBlankText(std::string_view text);

}  // namespace quor
