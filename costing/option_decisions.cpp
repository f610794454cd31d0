// The yearly decisions of the regulation options "Vesk" and "Vesk5L": tap
// sites above the action level and the water-quality sites they add, the
// studies, the treatment and point-of-use decisions of the three rule groups,
// and later in the year the tap samples above the action level that drive
// find-and-fix.
#include <algorithm>
#include <string>

#include "common/quor_config.h"
#include "costing/costing_steps.h"
#include "costing/system_costing.h"

namespace quor::system_costing {

namespace {

using I = TCustomVarIdxs;

// Every third year from 4 through 34: 4, 7, …, 34.
bool triennialYear(int32_t v) { return v >= 4 && v <= 34 && (v - 4) % 3 == 0; }
// 32, not 31: the rule's own schedule of nine-year samples.
bool nineYearYear(int32_t v) { return v == 4 || v == 13 || v == 22 || v == 32; }
// An entry point's tap samples keep nine years apart: 31.
bool entryPointNineYearYear(int32_t v) { return v == 4 || v == 13 || v == 22 || v == 31; }

// Sets the expected tap sites above the action level for the current bin. It then adds them to the
// cumulative water-quality sites, capped at numb_enhance_wqp, and records this year's additions.
void tapSites(TCostingSteps& T, TSystemCostingState& S, int32_t v) {
    const double overlap = T.Var(&I::pp_overlap_find_fix);
    const double customer = T.Var(&I::numb_samp_customer);
    switch (S.CurrentBin) {
        // Bin 3 uses the reduced count in its scheduled years and twice the customer sample count
        // otherwise.
        case 3: {
            const bool reduced = T.Var(&I::p_tap_annual) == 1 || (T.Var(&I::p_tap_triennial) == 1 && triennialYear(v)) ||
                                 (T.Var(&I::p_tap_nine) == 1 && nineYearYear(v));
            S.TapSitesAboveAL[v] = overlap * T.Var(&I::pp_above_al_bin_three) *
                                   (reduced ? T.Var(&I::numb_reduced_tap) : customer * 2);
            break;
        }
        case 2: S.TapSitesAboveAL[v] = customer * (overlap * T.Var(&I::pp_above_al_bin_two)); break;
        case 1: S.TapSitesAboveAL[v] = overlap * T.Var(&I::pp_above_al_bin_one) * (customer * 2); break;
        default: break;
    }
    // The sites only accumulate: a cap drawn lower than the sites already
    // added takes none away (and adds none).
    const double before = S.WQPSitesCumulative[v - 1];
    // With 5 sites before, 4 new ones and a cap of 7: min(9, 7) is 7, max(5, 7) is 7, and 2 are
    // added.
    S.WQPSitesCumulative[v] = std::max(before, std::min(before + S.TapSitesAboveAL[v], T.Var(&I::numb_enhance_wqp)));
    S.WQPSitesAdded[v] = S.WQPSitesCumulative[v] - before;
    // This equals the previous year's cumulative count.
    S.WQPSitesBefore[v] = S.WQPSitesCumulative[v] - S.WQPSitesAdded[v];
}

// Flags the service line study. It also schedules an installation study two years ahead when the
// level exceeds Bp1 and no treatment is in place; small systems need Small_Correct 1 or 2
// respectively.
void studies(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t v) {
    const bool small = S.Group == TOptionGroup::S;
    if (S.WorkLSL == 1 && (!small || A.Small_Correct == 1)) T.Var(&I::b_lslr_study) = 1;
    if (S.P90New > S.Bp1 && S.WorkCCT == 0 && (!small || A.Small_Correct == 2)) {
        S.DecisionSchedule[dStudyInstall][v + 2] = 1;
        // groupL and groupN read this year as k when timing an installation.
        S.InstallStudyYear = v + 2;
    }
}

// Adjusting after the option's study (rows L1, S1): every single entry at v+1.
void adjustBetween(TSystemCostingState& S, int32_t v, int32_t end, double post) {
    // The level after adjustment lands at v+5, and modification runs from v+3 through the end
    // year.
    auto& D = S.DecisionSchedule;
    D[dStudyRecMod][v + 1] = 1;
    D[dStudyMod][v + 1] = 1;
    D[dStudyRecModTl][v + 1] = 1;
    D[dStudyModTl][v + 1] = 1;
    S.P90ByYear[v + 5] = post;
    AdjustFrom(S, dModifyTl, v + 3, end);
}

// Adjusting above the action level after a study (rows L2, S2, N3).
void adjustAboveStudy(TSystemCostingState& S, int32_t v, int32_t end, double post) {
    // Recommendation comes at v+1 and modification at v+3; the lowered level lands at v+6, and
    // modification runs from v+4.
    auto& D = S.DecisionSchedule;
    D[dStudyRecMod][v + 1] = 1;
    D[dStudyMod][v + 3] = 1;
    D[dStudyRecModAl][v + 1] = 1;
    D[dStudyModAl][v + 3] = 1;
    S.P90ByYear[v + 6] = post;
    AdjustFrom(S, dModifyAl, v + 4, end);
}

// Does nothing once treatment is scheduled. Both tests are strict, so a level exactly at Bp2
// matches no branch.
void groupL(TCostingSteps& T, TSystemCostingState& S, int32_t v, int32_t end) {
    if (S.CCTScheduled) return;
    const bool between = S.Bp1 < S.P90New && S.P90New < S.Bp2, above = S.P90New > S.Bp2;
    const int32_t k = S.InstallStudyYear;
    if (between && S.WorkCCT == 1) adjustBetween(S, v, end, T.Var(&I::post_cct_p90_bin2));
    else if (above && S.WorkCCT == 1) adjustAboveStudy(S, v, end, T.Var(&I::post_cct_p90_bin1));
    else if (above && S.WorkCCT == 0) {
        // Installation waits for the install study: with v 10 and k 14, the level lands at 18 and
        // installation starts at 16. With k unset (0), the v terms win.
        S.P90ByYear[std::max(v + 6, k + 4)] = T.Var(&I::post_cct_p90_bin1);
        InstallFrom(T, S, std::max(v + 4, k + 2), end);
    }
}

// Does nothing once point-of-use is active. The treatment branches need no treatment scheduled
// yet, but the point-of-use branch does not check that.
void groupS(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t v, int32_t end) {
    if (S.POUActive) return;
    const bool between = S.Bp1 < S.P90New && S.P90New < S.Bp2, above = S.P90New > S.Bp2;
    if (!S.CCTScheduled && between && S.WorkCCT == 1) {
        adjustBetween(S, v, end, T.Var(&I::post_cct_p90_bin2));
    } else if (!S.CCTScheduled && above && S.WorkCCT == 1 && A.Small_Correct == 2) {
        adjustAboveStudy(S, v, end, T.Var(&I::post_cct_p90_bin2));
    } else if (!S.CCTScheduled && above && S.WorkCCT == 0 && A.Small_Correct == 2) {
        S.InstallStudyYear = v + 2;
        S.DecisionSchedule[dStudyInstall][v + 2] = 1;
        S.P90ByYear[v + 6] = T.Var(&I::post_cct_p90_bin1);
        InstallFrom(T, S, v + 4, end);
        // Logs only when installation starts within the analysis years.
        if (S.WorkLSL == 1 && A.Num_Proxies == 0 && v + 4 <= end) T.Config->Log.Text("LSL installing: pwsid = " + A.pwsid);
    } else if (above && A.Small_Correct == 3) {
        // Point-of-use runs from v to the end year, and the level drops to half of Bp1 the next
        // year. FirstPOUYear keeps only the first such year, with 0 meaning none yet.
        ScheduleFrom(S, dSystemPou, v, end);
        S.P90ByYear[v + 1] = S.Bp1 / 2.0;
        T.Var(&I::b_install_pou) = 1;
        T.Var(&I::b_pou_study) = 1;
        T.POUInstalled = true;
        S.POUActive = true;
        if (S.FirstPOUYear == 0) S.FirstPOUYear = v;
    }
}

// StudyRequired chooses between the study path, with modification at v+3 and the level at v+6, and
// state-designated treatment at v+2, one year sooner, with the level at v+5.
void groupN(TCostingSteps& T, TSystemCostingState& S, int32_t v, int32_t end) {
    if (S.CCTScheduled) return;
    const bool between = S.Bp1 < S.P90New && S.P90New < S.Bp2, above = S.P90New > S.Bp2;
    const int32_t k = S.InstallStudyYear;
    auto& D = S.DecisionSchedule;
    if (between && S.WorkCCT == 1 && S.StudyRequired == 1) {
        D[dStudyRecMod][v + 1] = 1;
        D[dStudyMod][v + 3] = 1;
        D[dStudyRecModTl][v + 1] = 1;
        D[dStudyModTl][v + 3] = 1;
        S.P90ByYear[v + 6] = T.Var(&I::post_cct_p90_bin2);
        AdjustFrom(S, dModifyTl, v + 4, end);
    } else if (between && S.WorkCCT == 1 && S.StudyRequired == 0) {
        D[dStudyRecMod][v + 1] = 1;
        D[dStateTreatmentMod][v + 2] = 1;
        D[dStudyRecModTl][v + 1] = 1;
        D[dStateTreatmentModTl][v + 2] = 1;
        S.P90ByYear[v + 5] = T.Var(&I::post_cct_p90_bin2);
        AdjustFrom(S, dModifyTl, v + 3, end);
    } else if (above && S.WorkCCT == 1 && S.StudyRequired == 1) {
        adjustAboveStudy(S, v, end, T.Var(&I::post_cct_p90_bin1));
    } else if (above && S.WorkCCT == 1 && S.StudyRequired == 0) {
        D[dStudyRecMod][v + 1] = 1;
        D[dStateTreatmentMod][v + 2] = 1;
        D[dStudyRecModAl][v + 1] = 1;
        D[dStateTreatmentModAl][v + 2] = 1;
        S.P90ByYear[v + 5] = T.Var(&I::post_cct_p90_bin1);
        AdjustFrom(S, dModifyAl, v + 3, end);
    } else if (above && S.WorkCCT == 0) {
        // With no treatment in place, installation again waits on k. With v 10 and k 12, the level
        // lands at 16 and installation starts at 14.
        S.P90ByYear[std::max(v + 4, k + 4)] = T.Var(&I::post_cct_p90_bin1);
        InstallFrom(T, S, std::max(v + 2, k + 2), end);
    }
}

}  // namespace

// The order matters. The studies and group decisions read P90New, which LeadLevelUpdate sets after
// the tap sites are known. Years before 4 only take their inputs.
void OptionDecisions(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t v) {
    YearInputs(T, A, S, v);
    if (v < 4) return;
    // An entry point decides on its studies first on the level the previous
    // year's update left (0 before the first), then again on the new one.
    if (A.EntryPoint) studies(T, A, S, v);
    tapSites(T, S, v);
    LeadLevelUpdate(T, S, v);
    studies(T, A, S, v);
    // The schedule helpers fill decisions through this last year.
    const int32_t end = T.Config->YearsOfAnalysis();
    switch (S.Group) {
        case TOptionGroup::L: groupL(T, S, v, end); break;
        case TOptionGroup::S: groupS(T, A, S, v, end); break;
        case TOptionGroup::N: groupN(T, S, v, end); break;
    }
    FillYearLevel(S, v);
}

// Draws the tap samples above the action level, using a count and probability chosen by the band
// of the current level. It then escalates the find-and-fix level from the sum of earlier years'
// levels.
void TapSamplesAndFindFix(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t v) {
    S.TapSamplesAboveAL = 0;
    const double nine = T.Var(&I::p_tap_nine), annual = T.Var(&I::p_tap_annual), tri = T.Var(&I::p_tap_triennial);
    double numb = 0, prob = 0;
    bool draw = true;
    // An entry point samples on its schedule's own years, the triennial
    // ones included.
    const bool reduced = A.EntryPoint ? (nine == 1 && entryPointNineYearYear(v)) || (tri == 1 && triennialYear(v)) ||
                                            annual == 1
                                      : (nine == 1 && v == 4) || annual == 1;
    if (S.P90Current <= S.Bp1) {
        // Under the voluntary programme, this holds when the three flags add up to zero.
        const bool none = T.Config->VolLeadProg == 1 ? 1 - nine - annual - tri == 1
                                                     : nine == 0 && annual == 0 && tri == 0;
        if (reduced) {
            numb = T.Var(&I::numb_reduced_tap);
            prob = T.Var(&I::pp_above_al_bin_three);
        } else if (none) {
            numb = T.Var(&I::numb_samp_customer) * 2;
            prob = T.Var(&I::pp_above_al_bin_three);
        } else {
            draw = false;  // a triennial system draws nothing here
        }
    } else if (S.P90Current > S.Bp2) {
        // Above Bp2, it takes twice the customer samples at the bin-one probability.
        numb = T.Var(&I::numb_samp_customer) * 2;
        prob = T.Var(&I::pp_above_al_bin_one);
    } else {
        numb = T.Var(&I::numb_samp_customer);
        prob = T.Var(&I::pp_above_al_bin_two);
    }
    // An entry point's voluntary lead-tap programme adds samples by its population.
    if (draw && A.EntryPoint && T.Config->VolLeadProg == 1)
        numb += A.EntryPoint->Population / 100000.0 * T.Var(&I::num_vol_leadtap_samples_per_k) *
                T.Var(&I::p_vol_leadtap_prog);
    if (draw) S.TapSamplesAboveAL = T.CostVars().Calculate_Num_tap_ge_al(numb, prob);
    if (S.TapSamplesAboveAL > 0) S.TapSamplesEverAboveAL = true;

    // Find-and-fix needs both a sample above the level and treatment scheduled this year.
    if (S.TapSamplesAboveAL == 0 || !S.TreatmentScheduled(v)) {
        S.FindFixLevel[v] = 0;
    } else if (S.TapSamplesAboveAL > 0) {
        // The earlier levels step up as 1, 2, 3, 4: their sums 0, 1, 3 and 6 pick each next level.
        // Sums of 2, 4 or 5 give 0, and from 6 on the level stays 4.
        const int32_t c = S.FindFixLevel.sum(1, v - 1);
        if (c == 0) S.FindFixLevel[v] = 1;
        else if (c == 1) S.FindFixLevel[v] = 2;
        else if (c == 3) S.FindFixLevel[v] = 3;
        else if (c > 5) S.FindFixLevel[v] = 4;
        else S.FindFixLevel[v] = 0;
    }
    const int32_t level = S.FindFixLevel[v];
    // Level 1 alone marks no find-and-fix.
    if (level > 1) {
        S.FindFixEver = true;
        T.Var(&I::b_findfix) = 1;
        S.FindFixLevelCurrent = level;
        if (level == 2) S.FindFixLevel2Year = v;
        if (level == 3) S.FindFixLevel3Year = v;
    }
    // At level 4 the level after find-and-fix depends on the band; at or below Bp1 it is left
    // unchanged.
    if (level == 4) {
        if (S.P90Current > S.Bp2) S.P90AfterFindFix = T.Var(&I::post_ff_p90_bin1);
        else if (S.P90Current > S.Bp1) S.P90AfterFindFix = T.Var(&I::post_ff_p90_bin2);
    }
}

// A level after find-and-fix of 0 or less means none was set; otherwise the lower of the two wins,
// so 8 and 12 give 8.
void LevelAfterFindFix(TSystemCostingState& S) {
    if (S.P90AfterFindFix <= 0) S.P90Current = S.P90AfterLSLR;
    else S.P90Current = std::min(S.P90AfterFindFix, S.P90AfterLSLR);
}

}  // namespace quor::system_costing
