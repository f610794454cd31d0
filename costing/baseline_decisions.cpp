// The start of each priced year (school and state inputs), the yearly update
// of the system's 90th-percentile lead level for source and treatment
// changes, the baseline side's treatment decision, and the publishing of the
// year's scheduled decisions into the decision variables.
#include <algorithm>
#include <string>

#include "common/quor_config.h"
#include "costing/costing_steps.h"
#include "costing/state_school_samp_data.h"
#include "costing/system_costing.h"

namespace quor::system_costing {

namespace {

using I = TCustomVarIdxs;

// kSchoolVars and kSchoolNames are parallel arrays: the name at index i selects the variable at
// index i, and StartOfYear keeps that index in S.SchoolVar. A new school option must go in at the
// same position in both.
constexpr I::Member kSchoolVars[] = {&I::school_1a, &I::school_1b, &I::school_3a, &I::school_3b,
                                     &I::school_3c, &I::school_3d, &I::school_5a, &I::school_5b};
constexpr const char* kSchoolNames[] = {"school_1a", "school_1b", "school_3a", "school_3b",
                                        "school_3c", "school_3d", "school_5a", "school_5b"};

// A value of S.SchoolVar that StartOfYear reads as "lookup not yet done". After the lookup, -1
// means the option matched no name.
constexpr int32_t kNotLookedUp = -2;

// Exact, case-sensitive comparison against each entry. An empty list gives false.
bool inList(const std::string& s, std::initializer_list<const char*> list) {
    for (const char* x : list)
        if (s == x) return true;
    return false;
}

// The level a class of the change tables stands for.
double levelOfClass(const TSystemCostingState& S, int32_t cls) {
    // Example with Bp1 = 10 and Bp2 = 15: class 1 gives 20, class 2 gives 12.5, class 3 gives 5.
    // Any other class, 0 included, gives 999999, the same value StartOfYear uses when no bin has
    // changed.
    switch (cls) {
        case 1: return S.Bp2 + 5;
        case 2: return S.Bp1 + (S.Bp2 - S.Bp1) / 2.0;
        case 3: return S.Bp1 / 2.0;
        default: return 999999;
    }
}

}  // namespace

void StartOfYear(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t) {
    const TSchoolSampDataRec& D = *A.SchoolSampData;
    // The school option and the state do not change within a call: their
    // names are compared in the first year only.
    if (S.SchoolVar == kNotLookedUp) {
        S.SchoolVar = -1;
        for (std::size_t i = 0; i < std::size(kSchoolNames); ++i)
            if (T.Config->SchoolOption == kSchoolNames[i]) {
                S.SchoolVar = static_cast<int32_t>(i);
                break;
            }
        // StateTwo's list is StateOne's list without "ND".
        S.StateOne = inList(D.stateabb, {"AR", "LA", "MS", "MO", "SC", "ND"}) ? 1 : 0;
        S.StateTwo = inList(D.stateabb, {"AR", "LA", "MS", "MO", "SC"}) ? 1 : 0;
    }
    // All eight are cleared each year before the chosen one is set, so at most one of them is 1.
    for (I::Member m : kSchoolVars) T.Var(m) = 0;
    if (S.SchoolVar >= 0) T.Var(kSchoolVars[S.SchoolVar]) = 1;
    // On the baseline side the school counts and grandfather shares are not written here.
    if (!S.IsBaseline) {
        T.Var(&I::numb_second_schools_pub) = D.numb_second_schools_pub;
        T.Var(&I::numb_elem_schools_pub) = D.numb_elem_schools_pub;
        T.Var(&I::numb_second_schools_priv) = D.numb_second_schools_priv;
        T.Var(&I::numb_elem_schools_priv) = D.numb_elem_schools_priv;
        T.Var(&I::numb_daycares) = D.numb_daycares;
        T.Var(&I::p_grandfather_opt_pub) = D.p_grandfather_opt_pub;
        T.Var(&I::p_grandfather_opt_priv) = D.p_grandfather_opt_priv;
        T.Var(&I::p_grandfather_mand_pub) = D.p_grandfather_mand_pub;
        T.Var(&I::p_grandfather_mand_priv) = D.p_grandfather_mand_priv;
        T.Var(&I::p_grandfather_opt_child) = D.p_grandfather_opt_child;
        T.Var(&I::p_grandfather_mand_child) = D.p_grandfather_mand_child;
    }
    T.Var(&I::b_state_one) = S.StateOne;
    T.Var(&I::b_state_two) = S.StateTwo;
    S.ForceDraw = false;
    // An entry point keeps the level of its last bin change (0 before the
    // first), so the lead class follows the year's level until a change.
    if (!A.EntryPoint) S.P90OfChangedBin = 999999;
}

// The product on the next line is 0 when the source change or its significance is 0. With no
// treatment change either, the level carries over unchanged. Otherwise WorkLSL picks the change
// table. With treatment scheduled or point-of-use active, the level can only fall. Example:
// previous level 12, class 1 with Bp2 = 15 gives 20. That leaves 12 when treatment is scheduled,
// and gives 20 when it is not.
void LeadLevelUpdate(TCostingSteps&, TSystemCostingState& S, int32_t v) {
    S.P90Previous = S.P90Current;
    if (S.SourceChange[v] * S.SourceSignificant[v] == 0 && S.TreatmentChange[v] == 0) {
        S.P90New = S.P90Previous;
        return;
    }
    const int32_t cls = S.WorkLSL == 1 ? S.BinChangeLSL[v] : S.BinChangeNoLSL[v];
    S.P90OfChangedBin = levelOfClass(S, cls);
    if (S.TreatmentScheduled(v) || S.POUActive) S.P90New = std::min(S.P90OfChangedBin, S.P90Previous);
    else S.P90New = S.P90OfChangedBin;
}

// The year's level once the decisions are taken: an entry set ahead by a
// decision is kept, unless it would raise the level the year reached.
void FillYearLevel(TSystemCostingState& S, int32_t v) {
    // An entry of 0 counts as not set. Example: an entry of 8 set ahead stays 8 when P90New is 12,
    // and falls to 6 when P90New is 6.
    if (S.P90ByYear[v] == 0) S.P90ByYear[v] = S.P90New;
    else if (S.P90ByYear[v] > S.P90New) S.P90ByYear[v] = S.P90New;
}

// The sample's change inputs and the cost of keeping existing treatment,
// alike on every side.
void YearInputs(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t v) {
    T.Var(&I::p_source_chng) = S.SourceChange[v];
    T.Var(&I::p_source_sig) = S.SourceSignificant[v];
    T.Var(&I::p_treat_change) = S.TreatmentChange[v];
    // aCCT == 1 marks existing treatment. T.CCTExisting is only ever set to true here, never back
    // to false.
    if (A.aCCT == 1) {
        T.Var(&I::cct_existing_cost) = S.ExistingOM;
        T.CCTExisting = true;
    } else {
        T.Var(&I::cct_existing_cost) = 0;
    }
}

// The range is inclusive of both ends, so each schedule row needs room up to index end.
void ScheduleFrom(TSystemCostingState& S, TDecision d, int32_t from, int32_t end) {
    for (int32_t y = from; y <= end; ++y) S.DecisionSchedule[d][y] = 1;
}

// Capital is added to ValuesCapital[2] on every call. FirstInstallYear keeps the year of the first
// call only.
void InstallFrom(TCostingSteps& T, TSystemCostingState& S, int32_t s, int32_t end) {
    S.InstalledInEffect.fill(s, end, true);
    ScheduleFrom(S, dInstall, s, end);
    if (S.FirstInstallYear == 0) S.FirstInstallYear = s;
    S.CCTScheduled = true;
    T.ValuesCapital[2] += S.InstallCapital;
}

// The variant gets its own schedule rows only when it differs from dModify. BaselineDecisions
// always passes dModify.
void AdjustFrom(TSystemCostingState& S, TDecision variant, int32_t s, int32_t end) {
    S.ModifiedInEffect.fill(s, end, true);
    ScheduleFrom(S, dModify, s, end);
    if (variant != dModify) ScheduleFrom(S, variant, s, end);
    if (S.FirstModifyYear == 0) S.FirstModifyYear = s;
    S.CCTScheduled = true;
}

void BaselineDecisions(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t v) {
    YearInputs(T, A, S, v);
    // Years 0 to 3 get only the inputs: neither the level update nor FillYearLevel runs for them.
    if (v < 4) return;
    LeadLevelUpdate(T, S, v);
    // InstallFrom and AdjustFrom set CCTScheduled, so this decision is taken at most once.
    // Example: v = 6, WorkCCT 0, StudyRequired 1 gives study recommendation in year 7, study in 9,
    // install in effect from 11, install MC in 12 and level post from 13. Offsets reach v + 7,
    // which the tables must hold. WorkCCT or StudyRequired values other than 0 and 1 select no
    // branch.
    if (S.P90New > S.Bp2 && !S.CCTScheduled) {
        const int32_t end = T.Config->YearsOfAnalysis();
        // The post-treatment level is read once and written into the year the treatment first
        // takes effect.
        const double post = T.Var(&I::post_cct_p90_bin1);
        auto& D = S.DecisionSchedule;
        if (S.WorkCCT == 0 && S.StudyRequired == 1) {
            D[dStudyRecInstall][v + 1] = 1;
            D[dStudyInstall][v + 3] = 1;
            D[dInstallMc][v + 6] = 1;
            S.P90ByYear[v + 7] = post;
            InstallFrom(T, S, v + 5, end);
        } else if (S.WorkCCT == 0 && S.StudyRequired == 0) {
            D[dStudyRecInstall][v + 1] = 1;
            D[dStateTreatmentInstall][v + 2] = 1;
            D[dInstallMc][v + 5] = 1;
            S.P90ByYear[v + 6] = post;
            InstallFrom(T, S, v + 4, end);
        } else if (S.WorkCCT == 1 && S.StudyRequired == 1) {
            D[dStudyRecMod][v + 1] = 1;
            D[dStudyMod][v + 3] = 1;
            D[dModifyMc][v + 5] = 1;
            S.P90ByYear[v + 6] = post;
            AdjustFrom(S, dModify, v + 4, end);
        } else if (S.WorkCCT == 1 && S.StudyRequired == 0) {
            D[dStudyRecMod][v + 1] = 1;
            D[dStateTreatmentMod][v + 2] = 1;
            D[dModifyMc][v + 4] = 1;
            S.P90ByYear[v + 5] = post;
            AdjustFrom(S, dModify, v + 3, end);
        }
    }
    FillYearLevel(S, v);
}

void PublishDecisions(TCostingSteps& T, const TSystemCostingArgs&, TSystemCostingState& S, int32_t v) {
    // The order must match TDecision's order, DecisionCount entries in all, because index d picks
    // both the variable and the schedule row.
    static constexpr I::Member kVars[DecisionCount] = {
        &I::b_cct_study_rec_install, &I::b_cct_study_install,     &I::b_state_cct_treatment_install,
        &I::b_cct_study_rec_mod,     &I::b_cct_study_mod,         &I::b_state_cct_treatment_mod,
        &I::b_install_cct,           &I::b_install_cct_mc,        &I::b_modify_cct,
        &I::b_modify_cct_mc,         &I::b_cct_study_rec_mod_tl,  &I::b_cct_study_mod_tl,
        &I::b_modify_cct_tl,         &I::b_state_cct_treatment_mod_tl, &I::b_cct_study_rec_mod_al,
        &I::b_cct_study_mod_al,      &I::b_modify_cct_al,         &I::b_state_cct_treatment_mod_al,
        &I::system_pou,
    };
    // Each decision variable is written every year from the schedule's entry for year v, so a
    // decision appears only in the years it was scheduled for.
    for (int32_t d = 0; d < DecisionCount; ++d) T.Var(kVars[d]) = S.DecisionSchedule[d][v];
    T.Var(&I::numb_wqp_sites_added) = S.WQPSitesAdded[v];
    T.Var(&I::numb_wqp_sites_added_prev) = S.WQPSitesBefore[v];
}

}  // namespace quor::system_costing
