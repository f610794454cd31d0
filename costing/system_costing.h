#pragma once
// Pricing one water system on one side of a run, year by year: the arguments
// of one call, the working state every phase of the call shares, and the
// phases themselves. TCostingSteps::SetVariablesAndCalculate runs the phases
// in order; the entry-point costing of very large systems runs them again
// per entry point, so each phase is callable on its own.
//
// The working state is one object owned by the costing-step set, reset at
// the start of every call: nothing survives from one system to the next and
// nothing is allocated per year. Every per-year table holds the years 0 to
// 100 and raises for any other index.
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "common/quor_globals.h"
#include "costing/costing_step.h"

namespace quor {

class TCostingSteps;
class TCCTCostEquations;
struct TSchoolSampDataRec;

// The arguments of one call, in the order SetVariablesAndCalculate takes them.
struct TSystemCostingArgs {
    int32_t aSz = 0;
    int32_t aSrc = 0;
    int32_t aLSL = 0;
    int32_t aCCT = 0;
    int32_t aType = 0;
    int32_t aEP = 0;
    int32_t aNC = 0;
    int32_t aFirstAle = 0;
    int32_t aPop = 0;
    double CostCapital = 0;
    bool SetProbsTo01 = false;
    std::string pwsid;
    std::string option;
    TCCTCostEquations* CCTCostEquations = nullptr;
    double num_lsl = 0;
    double pwswgt = 0;
    const TNamedValues* O = nullptr;
    bool prtDebug = false;
    bool VLSystem = false;
    int32_t Small_Correct = 0;
    int32_t Bin = 0;
    double P90_base = 0;
    int32_t Num_Proxies = 0;
    const std::vector<std::string>* slProxies = nullptr;
    const TSchoolSampDataRec* SchoolSampData = nullptr;

    // The entry-point costing of a very large system sets these; a system
    // priced as a whole leaves EntryPoint null. The arguments above then hold
    // the entry point's own values where it has them (aLSL, aCCT, aEP, aNC,
    // aPop, num_lsl: its workbook row) and the system's elsewhere.
    const TVLSEpWorkbookRec* EntryPoint = nullptr;
    // The first entry point of a system clears the lead-bin movements; the
    // later ones add to them.
    bool ResetBin = true;
    // The system's count of entry points, which shares the level-3
    // find-and-fix costs out.
    int32_t SystemEntryPoints = 0;
};

// A per-year table of the working state: years 0..100, checked.
template <class T>
class TYearTable {
public:
    static constexpr int32_t kLast = 100;
    T& operator[](int32_t y) { return v_[check(y)]; }
    const T& operator[](int32_t y) const { return v_[check(y)]; }
    void clear() { v_.fill(T{}); }
    // The sum of the entries from..to in that order (an empty range sums to
    // 0). The range is checked once, raising for its first year outside the
    // table, as entry by entry.
    T sum(int32_t from, int32_t to) const {
        T s{};
        if (from > to) return s;
        checkRange(from, to);
        for (int32_t y = from; y <= to; ++y) s += v_[static_cast<std::size_t>(y)];
        return s;
    }
    // Entries from..to := value (empty when from > to).
    void fill(int32_t from, int32_t to, T value) {
        if (from > to) return;
        checkRange(from, to);
        for (int32_t y = from; y <= to; ++y) v_[static_cast<std::size_t>(y)] = value;
    }
    const std::array<T, kLast + 1>& data() const { return v_; }

private:
    static std::size_t check(int32_t y) {
        if (y < 0 || y > kLast) [[unlikely]]
            outside(y);
        return static_cast<std::size_t>(y);
    }
    // from <= to: the first year of from..to outside 0..100 raises.
    static void checkRange(int32_t from, int32_t to) {
        check(from);
        if (to > kLast) [[unlikely]]
            outside(kLast + 1);
    }
    [[noreturn, gnu::noinline, gnu::cold]] static void outside(int32_t y) {
        throw ECostingRangeError("year " + std::to_string(y) + " is past the per-year tables (0..100)");
    }
    std::array<T, kLast + 1> v_{};
};

// The decision variables with a per-year schedule, in the order they are
// published into the cost variables.
enum TDecision : int32_t {
    dStudyRecInstall,       // b_cct_study_rec_install
    dStudyInstall,          // b_cct_study_install
    dStateTreatmentInstall, // b_state_cct_treatment_install
    dStudyRecMod,           // b_cct_study_rec_mod
    dStudyMod,              // b_cct_study_mod
    dStateTreatmentMod,     // b_state_cct_treatment_mod
    dInstall,               // b_install_cct
    dInstallMc,             // b_install_cct_mc
    dModify,                // b_modify_cct
    dModifyMc,              // b_modify_cct_mc
    dStudyRecModTl,         // b_cct_study_rec_mod_tl
    dStudyModTl,            // b_cct_study_mod_tl
    dModifyTl,              // b_modify_cct_tl
    dStateTreatmentModTl,   // b_state_cct_treatment_mod_tl
    dStudyRecModAl,         // b_cct_study_rec_mod_al
    dStudyModAl,            // b_cct_study_mod_al
    dModifyAl,              // b_modify_cct_al
    dStateTreatmentModAl,   // b_state_cct_treatment_mod_al
    dSystemPou,             // system_pou
    DecisionCount
};

// Which of the three rule groups of the regulation options a system is in.
enum class TOptionGroup { L, S, N };

struct TSystemCostingState {
    // Every field back to 0, False or empty.
    void Reset();

    // ---- call-wide
    bool IsBaseline = false;
    bool IsVesk = false;  // the option is "Vesk" or "Vesk5L"
    TOptionGroup Group = TOptionGroup::N;
    int32_t Year = 0;     // the year being priced, 0 in the set-up
    int32_t WorkLSL = 0;  // working copies of aLSL and aCCT
    int32_t WorkCCT = 0;
    bool ForceDraw = false;
    int32_t Bp1 = 0, Bp2 = 0;
    int32_t CurrentBin = 0;
    double P90Current = 0;
    double P90Previous = 0, P90New = 0, P90OfChangedBin = 0;
    double P90AfterLSLR = 0, P90AfterFindFix = 0;
    double HhPerConnection = 0;
    double NumLSL = 0;
    double LSLRemaining = 0, HhWithLSL = 0, PaperRemaining = 0, LSLReplacedSum = 0;
    // The baseline's replacements summed through the previous year.
    double BaselineReplacedBefore = 0;
    int32_t StudyRequired = 0;
    bool CCTScheduled = false;
    int32_t FirstModifyYear = 0, FirstInstallYear = 0, FirstPOUYear = 0, InstallStudyYear = 0;
    bool POUActive = false;
    bool BaselineLSLRTriggered = false;
    int32_t GoalMet = 0, GoalFailures = 0;
    double TapSamplesAboveAL = 0;
    bool TapSamplesEverAboveAL = false;
    int32_t FindFixLevelCurrent = 0, FindFixLevel2Year = 0, FindFixLevel3Year = 0;
    bool FindFixEver = false;
    int32_t P90Class = 0;
    int32_t POTWDrawn = -1;
    int32_t PartialCCTLevel = 0;
    bool CCTInEffectThisYear = false;
    // The school option's variable (-1: none) and the state's two flags,
    // looked up in the call's first year (-2: not yet).
    int32_t SchoolVar = -2;
    int32_t StateOne = 0, StateTwo = 0;
    // annual_pou_cost_hh as the call's first application of the rule found
    // it (NaN: not yet); its inputs stay fixed through the call.
    double POUCost = std::numeric_limits<double>::quiet_NaN();

    // ---- corrosion-control costs fixed at the set-up
    double ExistingOM = 0;
    double AdjustOM = 0, AdjustCapital = 0, AdjustCapitalAnn = 0, AdjustCapitalAnnCC = 0;
    int32_t ModifyLife = 0;
    double InstallOM = 0, InstallCapital = 0, InstallCapitalAnn = 0, InstallCapitalAnnCC = 0;
    int32_t InstallLife = 0;
    double FindFixOM = 0, FindFixCapital = 0, FindFixCapitalAnn = 0, FindFixCapitalAnnCC = 0;
    int32_t FindFixLife = 0;

    // ---- per-year tables from the sample record
    TYearTable<double> LSLReplacementRate;
    TYearTable<int32_t> SourceChange, SourceSignificant, TreatmentChange;
    TYearTable<double> VolReplacedPct;
    TYearTable<int32_t> BinChangeLSL, BinChangeNoLSL;
    std::array<double, 3> PartialShare{}, PaperShare{};

    // ---- per-year decision tables
    std::array<TYearTable<int32_t>, DecisionCount> DecisionSchedule;
    TYearTable<bool> ModifiedInEffect, InstalledInEffect;
    TYearTable<double> P90ByYear;
    TYearTable<double> LSLReplacedByYear, LSLRequestedByYear, PaperByYear;
    TYearTable<double> TapSitesAboveAL, WQPSitesCumulative, WQPSitesAdded, WQPSitesBefore;
    TYearTable<int32_t> FindFixLevel;

    // Installed or adjusted treatment scheduled for year v.
    bool TreatmentScheduled(int32_t v) const {
        return DecisionSchedule[dInstall][v] + DecisionSchedule[dModify][v] > 0;
    }
};

// The phases of one call. Each reads and writes the set's fields, its cost
// variables and the working state; v is the year being priced.
namespace system_costing {

// The cost-variable names of the schedules, in publishing order.
const char* DecisionName(TDecision d);

// Clearing, first draws, system inputs, line counts, per-year tables,
// corrosion-control costs, option rules, the start of the lead-bin
// bookkeeping, breakpoints, starting level.
void SetUp(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S);
// The system's characteristics into the well-known variables (p_lsl from
// the working aLSL; Pws_Cct from the working aCCT, or from the entry
// point's workbook value at an entry point's year end).
void WriteSystemInputs(TCostingSteps& T, const TSystemCostingArgs& A, const TSystemCostingState& S);
// The point-of-use cost rule: annual_pou_cost_hh by discount rate.
void ApplyPOUCostRule(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S);

// School and state inputs of the year; the baseline or option decisions;
// publishing the year's schedule.
void StartOfYear(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t v);
void LeadLevelUpdate(TCostingSteps& T, TSystemCostingState& S, int32_t v);
void BaselineDecisions(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t v);
void OptionDecisions(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t v);
void PublishDecisions(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t v);
// Shared by both sides' decisions: the year's change inputs and existing
// treatment cost; the year's level after the decision; a decision's
// schedule from year s to the end of the analysis.
void YearInputs(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t v);
void FillYearLevel(TSystemCostingState& S, int32_t v);
void ScheduleFrom(TSystemCostingState& S, TDecision d, int32_t from, int32_t end);
void InstallFrom(TCostingSteps& T, TSystemCostingState& S, int32_t s, int32_t end);
void AdjustFrom(TSystemCostingState& S, TDecision variant, int32_t s, int32_t end);

// Lead service line replacement of the year, its goal and the level after it.
void LineReplacement(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t v);

// Option side: tap samples above the action level and find-and-fix, then
// the level after find-and-fix.
void TapSamplesAndFindFix(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t v);
void LevelAfterFindFix(TSystemCostingState& S);

// Corrosion-control cost inputs, lead class, step evaluation, aggregation.
void EvaluateYear(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t v);

// Plant cost, phosphorus, next year's draws, lead bins, bin counts.
void YearEnd(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t v);
// Replaced-line totals and their check, annualisation.
void EndOfCall(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S);

// Whole parts and remainders that raise instead of converting unchecked.
int32_t WholePart(double value, std::string_view what);
int32_t RoundedLife(double value, std::string_view what);
int32_t CheckedRemainder(int32_t a, int32_t b, std::string_view what);

}  // namespace system_costing

}  // namespace quor
