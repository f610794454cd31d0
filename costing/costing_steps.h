#pragma once
// The costing logic of one costing-logic workbook on one side of a run: its
// steps, the values of the side's cost variables for the system being priced
// (bound by address to the set's own formula engine and to the side's
// compiled evaluator), the lead-bin bookkeeping and the result fields that
// the per-system costing fills and the cost engine, the benefits and the
// sample builder read.
//
// The set is made once per side and run. Both evaluators hold addresses of
// the entries of Variables, so the set can be neither copied nor moved and
// Variables is never resized; everything that fills it writes in place.
//
// Loading reads the sheet "Steps" (row 1 a heading; a row counts when its
// columns 1 and 2 are not empty and column 2 does not begin with "#"),
// numbers the counted rows from 0 as the compiled-cost generator does, and
// writes the formula compile errors to "ss_errors_baseline.txt" or
// "ss_errors.txt" in the current folder (Windows-1252, CR LF).
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/cost_vars.h"
#include "common/quor_globals.h"
#include "compiled/quell_compiled_cost.h"
#include "costing/costing_step.h"
#include "costing/custom_var_idxs.h"
#include "costing/system_costing.h"

namespace quor {

class TParser;
class TQuorConfig;
class TextFileWriter;

// Whether the per-system costing prices with the compiled evaluators: set by
// the main window before each window run, left false by the unattended run.
extern bool UseCompiledCostFlag;

class TCostingSteps {
public:
    static constexpr int32_t kMaxAggregates = 1001;  // indexes 0..1000
    static constexpr int32_t kMaxYear = 100;
    using TAggValues = std::array<double, kMaxAggregates>;
    using TAggFlags = std::array<bool, kMaxAggregates>;
    // Lead-bin class probabilities [CCT 0..1][LSL 0..1][class 1..3].
    using TBinClassTable = std::array<std::array<std::array<double, 4>, 2>, 2>;
    // Lead-bin states 1..16 (entry 0 unused).
    using TBinStates = std::array<double, LeadBinCount + 1>;

    // Binds every cost variable of aCostVars to the formula engine and the
    // side's compiled evaluator, compares the workbook with that evaluator
    // and loads its sheet "Steps" (Filter: empty loads every counted row,
    // otherwise only those whose column 9 equals it). Raises for a missing
    // workbook or sheet and for every row the steps cannot be built from;
    // nothing is left half-built then. aCostVars must outlive the set.
    TCostingSteps(TCostVars& aCostVars, const std::string& Filename, const std::string& Filter, int32_t aYears,
                  int32_t aYearsOutput, bool IsBaseline);
    virtual ~TCostingSteps();
    TCostingSteps(const TCostingSteps&) = delete;
    TCostingSteps& operator=(const TCostingSteps&) = delete;
    TCostingSteps(TCostingSteps&&) = delete;
    TCostingSteps& operator=(TCostingSteps&&) = delete;

    // ---- utilities of the per-system costing

    // Value / (1 + Rate)^Year; a negative Rate means the run's discount
    // factors (Year 0..100).
    static double Discount(int32_t Year, double Value, double Rate);
    // The annuity factor of N years at Rate: Rate / (1 - (1 + Rate)^-N),
    // and 1 / N at a rate of 0.
    static double AnnuityFactor(double Rate, int32_t N);
    // IntPower(1 + Rate, Year) for Year 0..100, kept for the last Rate asked:
    // the systems of a run have a handful of rates of their own, and every
    // priced year of every system asks for its power.
    long double GrowthFactor(double Rate, int32_t Year);
    // Turns the present values of the aggregates into annual values: hours
    // aggregates divided by the years, the others times the annuity factor
    // (DiscRate for Values2/Values1 and POTWCost, CostCapital for the "p"
    // twins). The years are fYears for a proxy record, else fYearsOutput.
    void Annualize(double CostCapital);
    // The seventeen decision variables "b_..." := 0.
    void ResetDecisionVariables(const std::string& option);
    // One draw of the side: below 0.132 x 1.033^(Year - 1).
    bool DrawGrowingProbability(bool IsBaseline, int32_t Year);
    // A 90th-percentile lead class 1..3 drawn on the baseline stream.
    int32_t AssignNewBinBaseline(int32_t CCT, int32_t LSL);
    // The same with the table of option "Vesk" or "Vesk5L"; any other
    // option takes its draw, then raises.
    int32_t AssignNewBinOption(int32_t CCT, int32_t LSL, const std::string& Option);
    void DetermineSystemPValues(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                bool SetProbsTo01, const std::string& PWSId, bool GetBaseCurValue);
    // Fills Variables and RawVariables (in place) with forced year-1 draws.
    void ResolveDatabaseVariables(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                  int32_t aPWS90PctBp1, int32_t aPWS90PctBp2);
    void ResolveDatabaseVariables(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                  int32_t aPWS90PctBp1, int32_t aPWS90PctBp2,
                                  const std::vector<std::string>& BaselineCols,
                                  const std::vector<std::string>& BaselineData);
    // Redraws the ":" and ";" years of every step from the set's side.
    void SetRandomYears();
    // Every step's years back to those of its last parse or redraw (the
    // "Once" rule clears later years of a step after a cost).
    void RestoreYears();
    void ResetRandomSeeds(int32_t PWSSeed);
    // The state-level steps ("State" in column 9) of every year, on variables
    // drawn once for a neutral stratum ("Baseline" draws on the baseline
    // stream): StateCost discounted with the run's factors and annualised at
    // DiscRate over the years of analysis, the O&M and hours by year band
    // (1, 2, 3, 4..9, 10 on) undiscounted. Needs Config.
    void StateCostsCalculate(bool SetProbsTo01, const std::string& option);
    // The same aggregates (AggInputs2 and AggInputs1, names compared without
    // regard to case) in the same order.
    bool CheckAggAgreement(const TCostingSteps& T) const;

    // The population's lead-bin states and moves of one call (year 0: the
    // start distribution), written as a lead-concentration row when the
    // configuration asks for rows and the system is no proxy record.
    void RecordBinMovement(const std::string& pwsid, const std::string& option, int32_t Year, int32_t aSz,
                           int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t POUActive, int32_t aPop, int32_t aNC,
                           int32_t fAdjust_CCT_, int32_t fInstall_CCT_, int32_t FirstModifyYear,
                           int32_t FirstInstallYear, int32_t FirstPOUYear, bool CCTInEffectThisYear, double pwswgt,
                           double LSLReplacedThisYear, double LSLRequestedThisYear, double LSLRemaining,
                           int32_t Num_Proxies, int32_t PartialCCTLevel, const std::array<double, 3>& PaperShare,
                           const std::array<double, 3>& PartialShare, std::span<const double> ReplacementRates,
                           bool Start);

    // Prices one system on one side over every year of the analysis: the
    // result fields below, the lead-bin bookkeeping and the configuration's
    // bin counts. Each call starts from the step years of the last parse or
    // redraw. Raises ECostingError (ECostingRangeError for an index outside
    // its table) naming system, side and year; the results are then
    // incomplete for this system only.
    void SetVariablesAndCalculate(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType, int32_t aEP,
                                  int32_t aNC, int32_t aFirstAle, int32_t aPop, double CostCapital,
                                  bool SetProbsTo01, std::string pwsid, std::string option,
                                  TCCTCostEquations& CCTCostEquations, double num_lsl, double pwswgt,
                                  const TNamedValues& O, bool prtDebug, bool VLSystem, int32_t Small_Correct,
                                  int32_t Bin, double P90_base, int32_t Num_Proxies,
                                  const std::vector<std::string>& slProxies,
                                  const TSchoolSampDataRec& SchoolSampData);
    // The same over a prepared argument record.
    void SetVariablesAndCalculate(const TSystemCostingArgs& A);
    // Prices one entry point of a very large system (size class 9) over every
    // year of the analysis, after SetVariablesAndCalculate priced the system
    // as a whole: its costs are added to the aggregates already held, not
    // annualised; the entry point's flags, requested lines, plant cost and
    // phosphorus replace the previous entry point's, its mandatory and
    // voluntary replacements are added to what the caller left there (the
    // cost engine clears them per entry point), and HasLSLRCostVLS and
    // HasCCTCostVLS only turn on. Its steps are those at entry-point level,
    // always interpreted. ResetBin clears the lead-bin movements first (the
    // system's first entry point). Raises as SetVariablesAndCalculate does.
    void SetVariablesAndCalculateVLS(const TCostGenRec& CostingData, const TAddCostGenRec& AddCostingData,
                                     const TVLSEpWorkbookRec& VLSEpWorkbook, bool SetProbsTo01,
                                     const std::string& option, TCCTCostEquations& CCTCostEquations,
                                     const TNamedValues& O, const TSchoolSampDataRec& SchoolSampData,
                                     bool ResetBin);
    // The working state and arguments of the last (or current) call.
    TSystemCostingState& Work() { return *fWork; }
    const TSystemCostingArgs& WorkArgs() const { return fWorkArgs; }
    // The text an error leaving a call carries: system, side and year.
    static std::string SystemErrorText(const std::string& pwsid, const std::string& option, int32_t Year,
                                       const std::string& reason);

    // ---- the well-known variables

    // The entry of Variables of a well-known variable; raises
    // ECostingRangeError naming the variable when the side's database lacks it.
    // Inline: the phases read and write these many times a year.
    double& Var(TCustomVarIdxs::Member entry) { return Variables[VarIndex(entry)]; }
    double Var(TCustomVarIdxs::Member entry) const { return Variables[VarIndex(entry)]; }
    double& RawVar(TCustomVarIdxs::Member entry) { return RawVariables[VarIndex(entry)]; }
    double HHConsumption() const { return Var(&TCustomVarIdxs::hh_consumption); }
    const TCustomVarIdxs& Idx() const { return fI; }

    // What the yearly evaluation asks of a step, read once from its row
    // instead of from its texts in every priced year.
    struct TStepPlan {
        TCostingStep* step = nullptr;
        int32_t id = 0;
        uint8_t bins = 0;      // bit b set: the step applies in lead class b (1..3)
        int32_t skipType = 0;  // the system type (1 or 2) the step is not priced for, else 0
        bool vlsEp = false;
        bool once = false;
        bool compiledIndex = false;  // id lies inside the compiled evaluator's stores
        // The step's name-based flags and aggregate indexes, copied so that a
        // compiled year never touches the step itself.
        bool cctCost = false, lslrCost = false, sysLSLRCapital = false, hhLSLRCapital = false;
        bool baselineModify = false, baselineInstall = false;
        bool veskModify = false, veskModifyAle = false, veskModifyTle = false, veskInstall = false;
        int32_t agg2 = -1, agg2H = -1, agg2L = -1, agg2O = -1;
        // ICR cost and hours indexes by year band: 1, 2, 3, 4..9, 10 on.
        std::array<int32_t, 5> icrC{}, icrH{};
        // Some aggregate index above lies past the aggregate tables: a year
        // that prices the step raises, whatever the step costs.
        bool aggPastTables = false;
    };
    // The plans of CostSteps, in their order; remade when the steps change.
    const std::vector<TStepPlan>& StepPlan();
    // The plans as last made, unchecked: for the years of a call whose set-up
    // called StepPlan() (the steps cannot change within a call).
    const std::vector<TStepPlan>& PlannedSteps() const { return fStepPlan; }
    // Which steps a kind of call prices: all (a system priced as a whole), a
    // very large system's own (no entry-point steps), an entry point's only.
    enum TStepKind : int { skAll, skSystemOnly, skEntryPointOnly, StepKindCount };
    // The plan indexes, in plan order, of the steps of a kind that a system
    // of type aType (-1: no type) in lead class Bin can price; only the
    // years remain to be asked. Empty for a class other than 1 to 3, which
    // no step names. As current as PlannedSteps().
    const std::vector<int32_t>& StepsFor(TStepKind Kind, int32_t aType, int32_t Bin) const;
    // The year flags of every planned step in one year (1..100), in plan
    // order: one row instead of one read in each step.
    const std::uint8_t* StepYears(int32_t year) const {
        return fStepYears.data() + static_cast<std::size_t>(year) * fStepPlan.size();
    }
    // Per plan index, as current as PlannedSteps(): where the compiled
    // evaluator keeps the step's four values when they alone tell whether a
    // compiled year has anything to add up for it (the index lies inside the
    // stores and no aggregate index past the tables), else -1.
    const int32_t* CompiledValueIndexes() const { return fCompiledValueIndex.data(); }
    // Room for one plan index per planned step, for a year's own use.
    int32_t* StepScratch() { return fStepScratch.data(); }
    // One past the largest aggregate index any step writes in Values2,
    // Values2p and Values2Y, and in ValuesICR (0 when none).
    int32_t AggWritten2() { StepPlan(); return fAggWritten2; }
    int32_t AggWrittenICR() { StepPlan(); return fAggWrittenICR; }

    // ---- the compiled evaluator

    TQuellCompiledCost& CompiledCost() { return *CC; }
    // True when the loaded workbook is the one the side's evaluator was
    // generated from (same fingerprint over all counted rows) and the formula
    // engine compiled every step formula.
    bool CompiledUsable() const { return fCompiledUsable; }
    // Price with the compiled evaluator: the global switch on and usable.
    bool PricesCompiled() const { return UseCompiledCostFlag && fCompiledUsable; }
    // One run-log line naming the side and both workbooks, saying whether the
    // compiled evaluator can price this workbook and why not.
    const std::string& CompiledCheckText() const { return fCompiledCheckText; }

    // ---- values that are not numbers

    // Says in the run log (a notice) that a step of the plan gave a value
    // that is not a finite number in the year being priced for the system of
    // the current call: the first time for this step of this set, which
    // lives for one run, and never again. The yearly evaluation calls it only
    // for such values, so it may take its time.
    [[gnu::noinline, gnu::cold]] void ReportNotFinite(const TStepPlan& Plan, double Cost, double Labor, double OM,
                                                      double Hours, int32_t Year);

    // ---- properties
    const std::vector<std::string>& Errors() const { return fErrors; }
    TCostVars& CostVars() const { return *fCostVars; }
    bool IsBaseline() const { return fIsBaseline; }
    int32_t Years() const { return fYears; }
    int32_t YearsOutput() const { return fYearsOutput; }
    TParser& Parser() { return *fParser; }
    // The error file a workbook writes: "ss_errors_baseline.txt" when its
    // name, folder included, contains "Baseline", else "ss_errors.txt".
    static std::string ErrorFileName(const std::string& Filename);

    // ---- state shared with the per-system costing

    int32_t RowNo = 0;
    int32_t fAdjust_CCT = 0;
    int32_t fInstall_CCT = 0;
    TBinStates GBinA{};
    TBinStates GBin{};
    TBinClassTable arrPBinBaseline{};
    TBinClassTable arrPBinOption{};
    TBinClassTable arrPBinOption5L{};
    int32_t fnum_proxies = 0;
    // The first of the set's sample slots (TCostVars::AddSampleNames) of the
    // per-year sample columns the set-up reads; -1 until first needed.
    int32_t YearColumnSlots = -1;
    std::vector<std::unique_ptr<TCostingStep>> CostSteps;
    std::vector<std::string> AggInputs2;
    std::vector<std::string> AggInputs1;
    std::vector<std::string> AggICR;
    // One entry per cost variable in the set's order; never resized.
    TDoubleArray Variables;
    TDoubleArray RawVariables;
    TAggValues Values2{}, Values1{}, Values2p{}, Values1p{}, ValuesICR{};
    // Undiscounted yearly values by AggInputs2 index, years 1..100 (row 0 unused).
    std::vector<TAggValues> Values2Y;
    // One past the last row of Values2Y a priced year may have written since
    // a system's results were last cleared: a system priced over the years of
    // output leaves the later rows as they were.
    int32_t Values2YRowsWritten = 0;
    TAggFlags HourValue2{}, HourValue1{};
    std::vector<std::string> slVariables, slCosts, slCalcs, slCCTCosts;

    double POTWCost = 0;
    double prerule_ploading_lbs_5 = 0, prerule_ploading_lbs_15 = 0, prerule_ploading_lbs_25 = 0,
           prerule_ploading_lbs_35 = 0;
    double postrule_ploading_lbs_5 = 0, postrule_ploading_lbs_15 = 0, postrule_ploading_lbs_25 = 0,
           postrule_ploading_lbs_35 = 0;
    double incr_ploading_lbs_5 = 0, incr_ploading_lbs_15 = 0, incr_ploading_lbs_25 = 0, incr_ploading_lbs_35 = 0;
    int32_t count_incr_ploading_lbs_5 = 0, count_incr_ploading_lbs_15 = 0, count_incr_ploading_lbs_25 = 0,
            count_incr_ploading_lbs_35 = 0;
    double StateCost = 0;
    double StateICRHours1 = 0, StateICRHours2 = 0, StateICRHours3 = 0, StateICRHours4 = 0, StateICRHours10 = 0;
    double StateICRCost1 = 0, StateICRCost2 = 0, StateICRCost3 = 0, StateICRCost4 = 0, StateICRCost10 = 0;
    std::array<double, 3> ValuesCapital{};
    TPWS_p_valuesRec PWS_p_values;
    double DiscRate = 0.03;
    bool HasLSLRCost = false, HasCCTCost = false;
    double LSLReplaced = 0, LSLReplacedMandatory = 0, LSLReplacedVoluntary = 0;
    bool CCTInstalled = false, CCTAdjusted = false, CCTAdjusted_ale = false, CCTAdjusted_tle = false,
         CCTExisting = false, HasFindAndFixCost = false, POUInstalled = false;
    double LSLRequested = 0;
    bool HasLSLRCostVLS = false, HasCCTCostVLS = false;
    double LSLReplacedMandatoryVLS = 0, LSLReplacedVoluntaryVLS = 0, LSLReplacedVLS = 0, LSLReplacedPopVLS = 0,
           LSLRequestedVLS = 0, LSLRequestedPopVLS = 0, LSLReplacedPopMandatoryVLS = 0,
           LSLReplacedPopVoluntaryVLS = 0;
    bool CCTInstalledVLS = false, CCTAdjustedVLS = false, CCTAdjustedVLS_ale = false, CCTAdjustedVLS_tle = false,
         CCTExistingVLS = false, HasFindAndFixCostVLS = false, POUInstalledVLS = false;
    double CCTInstalledPopVLS = 0, CCTAdjustedPopVLS = 0, CCTAdjustedPopVLS_ale = 0, CCTAdjustedPopVLS_tle = 0,
           CCTExistingPopVLS = 0, HasFindAndFixCostPopVLS = 0, POUInstalledPopVLS = 0, SystemAFlowVLS = 0,
           POTWCostVLS = 0;
    double prerule_ploading_lbs_5VLS = 0, prerule_ploading_lbs_15VLS = 0, prerule_ploading_lbs_25VLS = 0,
           prerule_ploading_lbs_35VLS = 0;
    double postrule_ploading_lbs_5VLS = 0, postrule_ploading_lbs_15VLS = 0, postrule_ploading_lbs_25VLS = 0,
           postrule_ploading_lbs_35VLS = 0;
    double incr_ploading_lbs_5VLS = 0, incr_ploading_lbs_15VLS = 0, incr_ploading_lbs_25VLS = 0,
           incr_ploading_lbs_35VLS = 0;
    int32_t count_incr_ploading_lbs_5VLS = 0, count_incr_ploading_lbs_15VLS = 0, count_incr_ploading_lbs_25VLS = 0,
            count_incr_ploading_lbs_35VLS = 0;
    // Borrowed; set by the owner before each side's costing.
    TextFileWriter* strLeadConcentrations = nullptr;
    TQuorConfig* Config = nullptr;
    TYearlyMovement GMoveBin;
    TYearlyMovementMicro GMoveBinMicro;
    TMovementMicro GMoveBinTotal{};
    std::array<double, kMaxYear + 1> pws90pctCCT_yr{};
    std::array<double, kMaxYear + 1> pws90pctLSL_yr{};

private:
    void RunSystemCosting();
    void BindVariables();
    void FillBinTables();
    void CheckCompiled(const std::string& Filename);
    void ReadStepsSheet(const std::string& Filename, const std::string& Filter);
    void AddCostStep(bool IsBaseline, const TCostStepRec& Rec);
    [[noreturn, gnu::noinline, gnu::cold]] void MissingVariable(TCustomVarIdxs::Member entry) const;
    std::size_t VarIndex(TCustomVarIdxs::Member entry) const {
        const int32_t i = fI.*entry;
        if (i < 0) [[unlikely]]
            MissingVariable(entry);
        return static_cast<std::size_t>(i);
    }
    int32_t AssignBin(const TBinClassTable& table, int32_t CCT, int32_t LSL, double u) const;
    void AddBinMovement(int32_t FromState, int32_t ToState, int32_t Year, double Amount);

    std::vector<std::string> fErrors;
    std::string fWorkbook;
    // The steps that have given a value that is not a finite number and said so.
    std::vector<const TCostingStep*> fNotFiniteReported;
    TCostVars* fCostVars;
    std::unique_ptr<TParser> fParser;
    int32_t fYears = 0;
    int32_t fYearsOutput = 0;
    TCustomVarIdxs fI;
    bool fIsBaseline = false;
    std::unique_ptr<TQuellCompiledCost> CC;
    bool fCompiledUsable = false;
    std::string fCompiledCheckText;
    std::vector<CompiledStepRow> fCountedRows;  // the rows of the last load, dropped after it
    std::unique_ptr<TSystemCostingState> fWork;   // made once; reset per call
    std::vector<TStepPlan> fStepPlan;
    std::vector<int32_t> fCompiledValueIndex;  // by plan index
    std::vector<int32_t> fStepScratch;         // as many as plans
    // StepsFor's lists: [kind][type 0 (none), 1, 2][class 1..3].
    std::array<std::array<std::array<std::vector<int32_t>, 3>, 3>, StepKindCount> fStepsFor;
    std::vector<std::uint8_t> fStepYears;  // [year 0..100][plan], kept by the steps
    // The rows (bit FromState) of each year of GMoveBinMicro written since
    // its last clearing.
    std::array<std::uint32_t, kMaxYear + 1> fMicroMovedRows{};
    std::vector<const TCostingStep*> fStepPlanOf;  // the steps the plans were made from
    int32_t fAggWritten2 = 0, fAggWrittenICR = 0;
    // GrowthFactor's powers of years 0 .. fGrowthKnown - 1 at fGrowthRate.
    std::array<long double, kMaxYear + 1> fGrowth{};
    double fGrowthRate = 0;
    int32_t fGrowthKnown = 0;
    TSystemCostingArgs fWorkArgs;
};

}  // namespace quor
