// The set-up of one system's costing: clearing the results, the first
// draws, the system's inputs, its lead-line counts, the per-year tables of
// its sample record, its corrosion-control costs, the option rules, the
// start of the lead-bin bookkeeping and the starting lead level.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/quor_config.h"
#include "costing/cct_cost_equations.h"
#include "costing/costing_steps.h"
#include "costing/system_costing.h"
#include "platform/numtext.h"

namespace quor {

void TSystemCostingState::Reset() {
    // Made anew in place: assigning a fresh object built some 18 KB of
    // tables on the stack and then copied them over, once per call.
    static_assert(std::is_trivially_destructible_v<TSystemCostingState>);
    std::construct_at(this);
}

namespace system_costing {

namespace {

using I = TCustomVarIdxs;

constexpr const char* kDecisionNames[DecisionCount] = {
    "b_cct_study_rec_install", "b_cct_study_install", "b_state_cct_treatment_install", "b_cct_study_rec_mod",
    "b_cct_study_mod",         "b_state_cct_treatment_mod", "b_install_cct",          "b_install_cct_mc",
    "b_modify_cct",            "b_modify_cct_mc",           "b_cct_study_rec_mod_tl", "b_cct_study_mod_tl",
    "b_modify_cct_tl",         "b_state_cct_treatment_mod_tl", "b_cct_study_rec_mod_al", "b_cct_study_mod_al",
    "b_modify_cct_al",         "b_state_cct_treatment_mod_al", "system_pou",
};

// Capital spread over a useful life L at rate r; at rate 0 an even spread.
double annualise(double capital, double r, double L) {
    if (r == 0.0) return capital / L;
    return capital * r / (1.0 - std::pow(1.0 + r, -L));
}

}  // namespace

const char* DecisionName(TDecision d) { return kDecisionNames[d]; }

int32_t WholePart(double value, std::string_view what) {
    auto n = truncToInt64(static_cast<long double>(value));
    if (!n || *n < INT32_MIN || *n > INT32_MAX)
        throw ECostingRangeError("the value " + formatGeneral(value) + " of " + std::string(what) +
                                 " has no whole part in the 32-bit range");
    return static_cast<int32_t>(*n);
}

int32_t RoundedLife(double value, std::string_view what) {
    auto n = roundToInt32(static_cast<long double>(value));
    if (!n)
        throw ECostingRangeError("the value " + formatGeneral(value) + " of " + std::string(what) +
                                 " does not round to an integer");
    return *n;
}

int32_t CheckedRemainder(int32_t a, int32_t b, std::string_view what) {
    if (b == 0)
        throw ECostingRangeError(std::string(what) + " is 0 (a useful life below half a year): no remainder by it");
    return a % b;
}

void ApplyPOUCostRule(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S) {
    // Applied every priced year with the same inputs: worked out (and any
    // error raised) the first time in the call only.
    if (std::isnan(S.POUCost)) {
        double cost = -1;
        if (A.Num_Proxies != 0) {
            cost = 114;
        } else {
            const int32_t d = RoundedLife(T.Config->DiscountRate * 100.0, "the discount rate in percent");
            if (d == 3) cost = 111;
            else if (d == 7) cost = 114;
        }
        S.POUCost = cost;
    }
    T.Var(&I::annual_pou_cost_hh) = S.POUCost;
}

namespace {

void clearResults(TCostingSteps& T, const TSystemCostingArgs& A) {
    // An entry point adds its costs to those of its system, and the caller
    // sums its replaced lines and cost flags over the entry points.
    const bool whole = !A.EntryPoint;
    T.fnum_proxies = whole ? A.Num_Proxies : 0;
    if (whole) {
        // Only the aggregates the steps write and the years priced can hold
        // anything: the rest of the 1001 entries (and of the 100 years) stay
        // 0 from the set's construction, and clearing them for every system
        // cost more than the pricing of small systems.
        const auto n2 = static_cast<std::ptrdiff_t>(T.AggWritten2());
        const auto nICR = static_cast<std::ptrdiff_t>(T.AggWrittenICR());
        std::fill_n(T.Values2.begin(), n2, 0.0);
        // No step writes Values1 and Values1p; only the annualising scales
        // their entries of the AggInputs1 list.
        const auto n1 = static_cast<std::ptrdiff_t>(
            std::min(T.AggInputs1.size(), static_cast<std::size_t>(TCostingSteps::kMaxAggregates)));
        std::fill_n(T.Values1.begin(), n1, 0.0);
        std::fill_n(T.Values2p.begin(), n2, 0.0);
        std::fill_n(T.Values1p.begin(), n1, 0.0);
        const std::size_t rows =
            std::min(T.Values2Y.size(), static_cast<std::size_t>(std::max(T.Values2YRowsWritten, 0)));
        for (std::size_t y = 0; y < rows; ++y) std::fill_n(T.Values2Y[y].begin(), n2, 0.0);
        T.Values2YRowsWritten = 0;
        T.ValuesCapital.fill(0.0);
        std::fill_n(T.ValuesICR.begin(), nICR, 0.0);
        T.HasLSLRCost = T.HasCCTCost = false;
        T.LSLReplaced = T.LSLReplacedMandatory = T.LSLReplacedVoluntary = 0;
    }
    T.pws90pctCCT_yr.fill(0.0);
    T.pws90pctLSL_yr.fill(0.0);
    T.CCTInstalled = T.CCTAdjusted = T.CCTAdjusted_ale = T.CCTAdjusted_tle = false;
    T.CCTExisting = T.HasFindAndFixCost = T.POUInstalled = false;
    T.LSLRequested = 0;
    T.POTWCost = 0;
    T.prerule_ploading_lbs_5 = T.prerule_ploading_lbs_15 = T.prerule_ploading_lbs_25 = T.prerule_ploading_lbs_35 = 0;
    T.postrule_ploading_lbs_5 = T.postrule_ploading_lbs_15 = T.postrule_ploading_lbs_25 =
        T.postrule_ploading_lbs_35 = 0;
    T.incr_ploading_lbs_5 = T.incr_ploading_lbs_15 = T.incr_ploading_lbs_25 = T.incr_ploading_lbs_35 = 0;
    T.count_incr_ploading_lbs_5 = T.count_incr_ploading_lbs_15 = T.count_incr_ploading_lbs_25 =
        T.count_incr_ploading_lbs_35 = 0;
    if (A.prtDebug) {
        T.slVariables.clear();
        T.slCosts.clear();
        T.slCalcs.clear();
        T.slCCTCosts.clear();
    }
}

// Writes the system's characteristics into the well-known variables (the
// set-up and every year end). An entry point keeps its workbook's treatment
// status there, even once a costed installation has changed the working one,
// and has no first-exceedance flag of its own.
void writeSystemInputs(TCostingSteps& T, const TSystemCostingArgs& A, const TSystemCostingState& S) {
    T.Var(&I::p_lsl) = S.WorkLSL;
    T.Var(&I::EP) = A.aEP;
    T.Var(&I::Pws_Cct) = A.EntryPoint ? A.aCCT : S.WorkCCT;
    if (!A.EntryPoint) T.Var(&I::Pws_first_ale) = A.aFirstAle;
    T.Var(&I::Pws_sw) = 0;
    T.Var(&I::Pws_gw) = 0;
    if (A.aSrc == 2) T.Var(&I::Pws_sw) = 1;
    if (A.aSrc == 1) T.Var(&I::Pws_gw) = 1;
    T.Var(&I::Pws_pop) = A.aPop;
}

// The years an entry point reads from the sample record, whatever the years
// of analysis; its later years hold 0 in every table.
constexpr int32_t kEntryPointTableYears = 35;

// The sample columns of the per-year tables, for every year a table can
// hold. They are found in the sample record by the pass that finds the cost
// variables' values there (TCostVars::BindSample): this runs for every
// system and side, and looking up each name cost as much as pricing a small
// system's years.
enum TYearColumn { ycReplacement, ycSourceChange, ycSourceSig, ycTreatChange, ycVolReplaced, ycBinLSL, ycBinNoLSL,
                   ycCount };
constexpr int32_t kTableYears = TYearTable<double>::kLast + 1;

std::string yearColumn(TYearColumn c, int32_t y) {
    constexpr const char* kPrefixes[ycCount] = {"pp_lsl_replacement_", "p_source_chng_", "p_source_sig_",
                                                "p_treat_change_",     "pp_lsl_replaced_vol_pct_",
                                                "BinChgLSL_",          "BinChgNoLSL_"};
    return kPrefixes[c] + std::to_string(y);
}

// The sample record's values of the year columns; a column it lacks reads 0.
class TYearColumnValues {
public:
    TYearColumnValues(TCostingSteps& T, const TSystemCostingArgs& A) : V_(T.CostVars()) {
        if (T.YearColumnSlots < 0) {
            std::vector<std::string> names;
            for (int c = 0; c < ycCount; ++c)
                for (int32_t y = 0; y < kTableYears; ++y) names.push_back(yearColumn(TYearColumn(c), y));
            T.YearColumnSlots = V_.AddSampleNames(names);
        }
        first_ = T.YearColumnSlots;
        // Binding again the sample the draws bound costs next to nothing; an
        // entry point's draws read no sample values, so nothing bound it yet.
        if (A.O) V_.BindSample(*A.O);
        bound_ = A.O != nullptr;
    }
    double operator()(TYearColumn c, int32_t y) const {
        if (y < 0 || y >= kTableYears)
            throw ECostingRangeError("year " + std::to_string(y) + " is past the per-year tables (0..100)");
        if (!bound_) return 0.0;
        const double* v = V_.SampleValue(first_ + c * kTableYears + y);
        return v ? *v : 0.0;
    }

private:
    TCostVars& V_;
    int32_t first_ = 0;
    bool bound_ = false;
};

void readYearTables(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S) {
    // An entry point's tables know no cut at the years of output.
    const int32_t years = A.EntryPoint ? kEntryPointTableYears : T.Config->YearsOfAnalysis();
    const int32_t output = A.EntryPoint ? kEntryPointTableYears : T.Config->YearsOfOutput();
    const TYearColumnValues value(T, A);
    auto whole = [&](TYearColumn c, int32_t y) {
        const double x = value(c, y);
        // In range (NaN fails both tests), truncation is the whole part.
        if (x > -2147483649.0 && x < 2147483648.0) return static_cast<int32_t>(x);
        return WholePart(x, "the sample column " + yearColumn(c, y));
    };
    for (int32_t y = 1; y <= years; ++y) {
        if (y >= 4) S.LSLReplacementRate[y] = value(ycReplacement, y);
        if (y <= output) {
            S.SourceChange[y] = whole(ycSourceChange, y);
            S.SourceSignificant[y] = whole(ycSourceSig, y);
            S.TreatmentChange[y] = whole(ycTreatChange, y);
        } else {
            S.SourceChange[y] = S.SourceSignificant[y] = S.TreatmentChange[y] = 0;
        }
        S.VolReplacedPct[y] = value(ycVolReplaced, y);
        S.BinChangeLSL[y] = whole(ycBinLSL, y);
        S.BinChangeNoLSL[y] = whole(ycBinNoLSL, y);
    }
}

void treatmentCosts(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S) {
    TCCTCostEquations& E = *A.CCTCostEquations;
    const double r = T.DiscRate, rc = A.CostCapital;
    if (A.aCCT == 1) {
        E.ExistingCCT();
        S.ModifyLife = RoundedLife(E.UsefulLifeOM, "the useful life of keeping treatment");
        S.ExistingOM = E.ComputeOMCost();
        E.AdjustCCT(T.Var(&I::targetph), T.Var(&I::targetpo4));
        S.AdjustOM = E.ComputeOMCost();
        S.AdjustCapital = E.ComputeCapitalCost();
        S.AdjustCapitalAnn = annualise(S.AdjustCapital, r, E.UsefulLifeCap);
        S.AdjustCapitalAnnCC = annualise(S.AdjustCapital, rc, E.UsefulLifeCap);
    } else {
        E.NewCCT(T.Var(&I::targetph), T.Var(&I::targetpo4));
        S.InstallLife = RoundedLife(E.UsefulLifeCap, "the useful life of installed treatment");
        S.InstallOM = E.ComputeOMCost();
        S.InstallCapital = E.ComputeCapitalCost();
        S.InstallCapitalAnn = annualise(S.InstallCapital, r, E.UsefulLifeCap);
        S.InstallCapitalAnnCC = annualise(S.InstallCapital, rc, E.UsefulLifeCap);
    }
    if (A.aCCT == 0) {
        if (A.aSrc < 1 || A.aSrc > 2)
            throw ECostingRangeError("the source water " + std::to_string(A.aSrc) + " is outside 1 to 2");
        if (E.iBaselineph_wocct < 1 || E.iBaselineph_wocct > 4)
            throw ECostingRangeError("iBaselineph_wocct " + std::to_string(E.iBaselineph_wocct) +
                                     " is outside 1 to 4");
        const double ph = E.arrBaselineph_wocct[static_cast<std::size_t>(A.aSrc)]
                                               [static_cast<std::size_t>(E.iBaselineph_wocct)];
        if (!(ph >= 7.5)) {
            E.pbasepo4 = 0;
            E.pbasephpo4 = 1;
        }
    }
    E.FindAndFixCCT(A.aCCT);
    S.FindFixLife = RoundedLife(E.UsefulLifeCap, "the useful life of find-and-fix");
    S.FindFixOM = E.ComputeOMCost();
    S.FindFixCapital = E.ComputeCapitalCost();
    S.FindFixCapitalAnn = annualise(S.FindFixCapital, r, E.UsefulLifeCap);
    S.FindFixCapitalAnnCC = annualise(S.FindFixCapital, rc, E.UsefulLifeCap);
    if (A.prtDebug)
        T.slCCTCosts.push_back("ExistingOM\t" + formatGeneral(S.ExistingOM) + "\tAdjustOM\t" +
                               formatGeneral(S.AdjustOM) + "\tAdjustCapital\t" + formatGeneral(S.AdjustCapital) +
                               "\tInstallOM\t" + formatGeneral(S.InstallOM) + "\tInstallCapital\t" +
                               formatGeneral(S.InstallCapital) + "\tFindFixOM\t" + formatGeneral(S.FindFixOM) +
                               "\tFindFixCapital\t" + formatGeneral(S.FindFixCapital));
}

}  // namespace

void WriteSystemInputs(TCostingSteps& T, const TSystemCostingArgs& A, const TSystemCostingState& S) {
    writeSystemInputs(T, A, S);
}

void SetUp(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S) {
    if (!T.Config) throw ECostingError("the costing-step set has no run configuration");
    if (!A.CCTCostEquations) throw ECostingError("no corrosion-control cost equations were given");
    S.Reset();
    S.Year = 0;
    // The years of the call read the plans without asking whether the steps
    // changed since they were made: they cannot change within a call.
    T.StepPlan();
    S.POTWDrawn = -1;
    S.WorkLSL = A.aLSL;
    S.WorkCCT = A.aCCT;
    clearResults(T, A);

    // First draws, always at the configuration's breakpoints.
    S.IsBaseline = A.option == "Baseline";
    S.IsVesk = A.option == "Vesk" || A.option == "Vesk5L";
    const TQuorConfig& C = *T.Config;
    // An entry point follows the rules of the large community systems
    // whatever the switch, the system's type and its population.
    if (A.EntryPoint) S.Group = TOptionGroup::L;
    else if (!C.SmallSystemFlexibility) S.Group = TOptionGroup::N;
    else if (A.aType == 1 && A.aPop > C.SmallProxyPop) S.Group = TOptionGroup::L;
    else S.Group = TOptionGroup::S;
    S.ForceDraw = true;
    const double* before = T.Variables.data();
    // No value of the sample record replaces an entry point's draw.
    T.CostVars().FillValueArray(T.Variables, T.RawVariables, A.aSz, A.aSrc, A.aLSL, A.aCCT, A.aType, 1,
                                C.PWS90PctBp1, C.PWS90PctBp2, A.SetProbsTo01, S.ForceDraw,
                                A.EntryPoint ? nullptr : A.O, S.IsBaseline);
    if (T.Variables.data() != before) throw ECostingError("the cost-variable values moved while they were bound");

    // System inputs. An entry point's row may fix the baseline's p_b3; a
    // negative value leaves the draw.
    writeSystemInputs(T, A, S);
    if (A.EntryPoint && S.IsBaseline && A.EntryPoint->p_b3 >= 0) T.Var(&I::p_b3) = A.EntryPoint->p_b3;
    S.HhPerConnection = A.aNC < 1 ? 0.0 : static_cast<double>(A.aPop) / T.Var(&I::Numb_hh) / A.aNC;
    T.Var(&I::Meet_Lslr_Goal) = 1;
    T.Var(&I::fail_nm1) = 0;
    T.Var(&I::fail_nm2) = 0;
    T.ResetDecisionVariables(A.option);
    T.Var(&I::cct_existing_cost) = 0;
    T.Var(&I::cct_modify_cost) = 0;
    T.Var(&I::cct_install_cost) = 0;
    T.Var(&I::cct_findfix_cost) = 0;
    S.StudyRequired = WholePart(T.Var(&I::p_cct_study), "p_cct_study");
    S.NumLSL = S.LSLRemaining = S.PaperRemaining = 0;

    if (A.aLSL == 1) {
        S.NumLSL = A.num_lsl;
        S.LSLRemaining = A.num_lsl;
        S.HhWithLSL = A.num_lsl * S.HhPerConnection;
        if (S.HhWithLSL < 0) S.HhWithLSL = 0;
    }

    readYearTables(T, A, S);
    if (!A.VLSystem) treatmentCosts(T, A, S);

    // Option rules.
    T.fAdjust_CCT = 0;
    T.fInstall_CCT = 0;
    if (S.IsBaseline) S.PartialShare[0] = T.Var(&I::pp_lslr_partial);
    if (S.IsVesk) {
        S.PaperShare[0] = T.Var(&I::pp_lslr_paper);
        S.PartialShare[0] = T.Var(&I::pp_lslr_partial);
        ApplyPOUCostRule(T, A, S);
    }

    if (!A.VLSystem) {
        // The entry points of one system add their movements up.
        const bool start = !A.EntryPoint || A.ResetBin;
        const auto& rates = S.IsBaseline ? S.LSLReplacementRate.data() : S.VolReplacedPct.data();
        T.RecordBinMovement(A.pwsid, A.option, 0, A.aSz, A.aSrc, S.WorkLSL, S.WorkCCT, S.POUActive ? 1 : 0, A.aPop,
                            A.aNC, T.fAdjust_CCT, T.fInstall_CCT, S.FirstModifyYear, S.FirstInstallYear,
                            S.FirstPOUYear, false, A.pwswgt, 0, 0, 0, A.Num_Proxies, S.PartialCCTLevel,
                            S.PaperShare, S.PartialShare, std::span<const double>(rates), start);
    }

    // Breakpoints: the baseline decides at the rule's 10 and 15 whatever the
    // configuration says.
    if (S.IsBaseline) {
        S.Bp1 = 10;
        S.Bp2 = 15;
    } else {
        S.Bp1 = C.PWS90PctBp1;
        S.Bp2 = C.PWS90PctBp2;
    }
    if (A.EntryPoint) {
        // An entry point starts from the system's own sampled level.
        S.P90Current = A.P90_base;
        S.CurrentBin = S.P90Current > S.Bp2 ? 1 : (S.P90Current > S.Bp1 ? 2 : 3);
    } else if (!A.VLSystem) {
        S.CurrentBin = A.Bin;
        if (A.Bin == 1) S.P90Current = S.Bp2 + 5;
        else if (A.Bin == 2) S.P90Current = S.Bp1 + (S.Bp2 - S.Bp1) / 2.0;
        else if (A.Bin == 3) S.P90Current = T.Var(&I::p_bin3_nonzero) == 1 ? S.Bp1 / 2.0 : 0.0;
    }

    if (!S.IsBaseline && C.VolLeadProg == 0) T.Var(&I::p_vol_leadtap_prog) = 0;

    if (A.prtDebug) {
        const auto& vars = T.CostVars().DirectArray;
        for (std::size_t i = 0; i < vars.size() && i < T.Variables.size(); ++i)
            T.slVariables.push_back(vars[i]->fID + "\t" + formatGeneral(T.Variables[i]) + "\t" +
                                    formatGeneral(T.RawVariables[i]));
        T.slCosts.push_back("NumLSL\t" + formatGeneral(S.NumLSL) + "\tHhPerConnection\t" +
                            formatGeneral(S.HhPerConnection) + "\tStudyRequired\t" +
                            std::to_string(S.StudyRequired));
    }
}

}  // namespace system_costing

}  // namespace quor
