// Lead service line replacement of one year: the baseline's mandatory
// replacement spread over three years, the options' replacement by lead
// level and rule group with customer requests and paper lines, the
// replacement goal, and the lead level after replacement.
#include <algorithm>
#include <string>

#include "common/quor_config.h"
#include "costing/costing_steps.h"
#include "costing/system_costing.h"

namespace quor::system_costing {

namespace {

using I = TCustomVarIdxs;

// The line counts run out: no lead line is left to replace.
void exhaust(TCostingSteps& T, TSystemCostingState& S) {
    S.WorkLSL = 0;
    T.Var(&I::p_lsl) = 0;
    S.ForceDraw = true;
    S.LSLRemaining = 0;
}

// A baseline year from 4 on. The first year the level exceeds Bp2, it books the mandatory
// replacement over years v to v+2. Every year it then refreshes the remaining lines, the
// households and the paper lines from the cumulative bookings.
void baselineYear(TCostingSteps& T, TSystemCostingState& S, int32_t v) {
    // The share of lines that testing leaves in the replacement. With pp_quor_test 0.5 and
    // pp_quor_test_yes 0.4, kept is 0.8, and 1000 lines give a mandatory amount of 0.8 × 210 =
    // 168.
    const double kept = 1 - T.Var(&I::pp_quor_test) * T.Var(&I::pp_quor_test_yes);
    const double mandatory = kept * (S.NumLSL * 0.21);
    if (S.P90ByYear[v] > S.Bp2 && !S.BaselineLSLRTriggered) {
        const double a = std::min(mandatory, S.LSLRemaining);
        // The last third takes what the first two leave, so the three
        // always add up to the amount.
        S.LSLReplacedByYear[v] = a / 3;
        S.LSLReplacedByYear[v + 1] = a / 3;
        S.LSLReplacedByYear[v + 2] = a - 2 * (a / 3);
        // The flag keeps later years, still above Bp2, from booking a second three-year spread.
        S.BaselineLSLRTriggered = true;
    }
    if (v == 4) S.HhWithLSL = std::max(0.0, S.HhPerConnection * S.LSLRemaining);
    // Once earlier years have already booked the whole mandatory amount, the level after
    // replacement is the midpoint of the two bounds: Bp1 10 and Bp2 15 give 12.5.
    if (S.LSLRemaining > 0 && mandatory <= S.BaselineReplacedBefore) S.P90AfterLSLR = S.Bp1 + (S.Bp2 - S.Bp1) / 2.0;
    T.Var(&I::b_lslr_mand) = S.LSLReplacedByYear[v] > 0 ? 1 : 0;
    if (S.LSLRemaining <= 0) {
        exhaust(T, S);
        S.P90AfterLSLR = S.Bp1 / 2.0;
    }
    // Sums years 1 to v only, so the parts booked ahead for v+1 and v+2 count in their own years.
    T.LSLReplacedMandatory = S.LSLReplacedByYear.sum(1, v);
    S.BaselineReplacedBefore = T.LSLReplacedMandatory;
    S.LSLRemaining = S.NumLSL - T.LSLReplacedMandatory;
    S.HhWithLSL = std::max(0.0, S.HhPerConnection * S.LSLRemaining);
    S.LSLReplacedSum += S.LSLReplacedByYear[v];
    T.Var(&I::num_lsl_replace) = S.LSLReplacedByYear[v];
    T.Var(&I::hh_remain_lsl) = S.HhWithLSL;
    // Paper lines take a third of the tested share each year: 1000 × 0.21 × 0.5 / 3 gives 35.
    S.PaperByYear[v] = S.NumLSL * 0.21 * T.Var(&I::pp_quor_test) / 3;
    T.Var(&I::num_lsl_paper) = S.PaperByYear[v];
}

// An option year. The level band and the rule group choose voluntary, mandatory or
// customer-requested replacement. Replacement is capped at the lines not yet booked, and then the
// counts, the goal and the failure flags are updated.
void optionYear(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t v) {
    // An entry point replaces by the level it reached at the end of the
    // previous year, and its customers' requests take no line off its count.
    const bool entryPoint = A.EntryPoint != nullptr;
    const double p = entryPoint ? S.P90Current : S.P90ByYear[v];
    // Paper lines still remaining widen the base that the yearly percentages apply to.
    const double base = S.NumLSL + S.PaperRemaining;
    if (S.LSLRemaining <= 0) {
        exhaust(T, S);
        S.P90AfterLSLR = std::min(S.P90ByYear[v], S.Bp1 / 2.0);
    } else {
        // What is left once every replacement and request booked so far
        // (last year's included) is deducted: no year replaces more.
        const double booked =
            S.LSLReplacedByYear.sum(1, v - 1) + (entryPoint ? 0.0 : S.LSLRequestedByYear.sum(1, v - 1));
        const double available = std::max(0.0, S.NumLSL - booked);
        double r = 0;
        bool voluntary = false, mandatory = false, request = false;
        // The bands are: low at or below Bp1, mid above Bp1 up to Bp2, and above Bp2 otherwise.
        const bool low = p <= S.Bp1, mid = p > S.Bp1 && p <= S.Bp2;
        switch (S.Group) {
            case TOptionGroup::L:
                if (low) request = true;
                else if (mid) voluntary = true, r = base * S.VolReplacedPct[v];
                else mandatory = true, r = base * 0.03;
                break;
            // In the small-system group, requests come only with aType 1, and 7% mandatory
            // replacement only with Small_Correct 1. Otherwise the year replaces nothing.
            case TOptionGroup::S:
                if (low || mid) request = A.aType == 1;
                else if (A.Small_Correct == 1) mandatory = true, r = base * 0.07;
                break;
            case TOptionGroup::N:
                if (low) request = A.aType == 1;
                else if (mid) voluntary = true, r = base * S.VolReplacedPct[v];
                else mandatory = true, r = base * 0.03;
                break;
        }
        if (voluntary || mandatory) r = std::min(r, available);
        S.LSLReplacedByYear[v] = r;
        if (voluntary) T.Var(&I::b_lslr_vol) = r > 0 ? 1 : 0;
        if (mandatory) T.Var(&I::b_lslr_mand) = r > 0 ? 1 : 0;
        if (request) {
            // Requests take a share of what this year's replacement leaves: with 500 available, r
            // of 0 and a share of 0.1, that is 50.
            S.LSLRequestedByYear[v] = T.Var(&I::pp_cust_init_lslr) * std::max(0.0, available - r);
            T.Var(&I::b_lslr_requested) = 1;
        }
        S.P90AfterLSLR = S.P90ByYear[v];
    }
    // These sums stop at v-1, so this year's replacement and requests reduce the remaining counts
    // only from next year.
    const double replaced = S.LSLReplacedByYear.sum(1, v - 1);
    const double paper = S.PaperByYear.sum(1, v - 1);
    const double requested = entryPoint ? 0.0 : S.LSLRequestedByYear.sum(1, v - 1);
    S.LSLRemaining = std::max(0.0, S.NumLSL - (replaced + requested));
    S.HhWithLSL = std::max(0.0, S.HhPerConnection * S.LSLRemaining);
    S.PaperRemaining = S.NumLSL * T.Var(&I::pp_lslr_paper) - paper;

    S.LSLReplacedSum += S.LSLReplacedByYear[v];
    T.Var(&I::num_lsl_replace) = S.LSLReplacedByYear[v];
    T.Var(&I::hh_remain_lsl) = S.HhWithLSL;
    S.PaperByYear[v] = S.LSLReplacedByYear[v] * T.Var(&I::pp_lslr_paper);
    T.Var(&I::num_lsl_paper) = S.PaperByYear[v];

    // Totals are split by the band of p, so a low-band year adds to neither.
    if (p > S.Bp2) T.LSLReplacedMandatory += S.LSLReplacedByYear[v];
    else if (p > S.Bp1) T.LSLReplacedVoluntary += S.LSLReplacedByYear[v];

    // Small systems always count as meeting the goal, and their failure run is cleared.
    if (S.Group == TOptionGroup::S) {
        S.GoalFailures = 0;
        T.Var(&I::Meet_Lslr_Goal) = 1;
        T.Var(&I::fail_nm1) = 0;
        T.Var(&I::fail_nm2) = 0;
        return;
    }
    // The goal is judged only in the mid band; elsewhere GoalMet keeps its last value. For
    // example, 30 of 1000 lines against a goal of 0.03 gives 1.
    if (p > S.Bp1 && p <= S.Bp2)
        S.GoalMet = S.NumLSL > 0 && S.LSLReplacedByYear[v] / S.NumLSL >= T.Var(&I::pp_lsl_replaced_vol_goal) ? 1 : 0;
    // Counts consecutive failing years. Above Bp2 the count always grows, and a low year or a met
    // mid year clears it.
    if (p <= S.Bp1 || (p <= S.Bp2 && S.GoalMet == 1)) S.GoalFailures = 0;
    else ++S.GoalFailures;
    T.Var(&I::Meet_Lslr_Goal) = S.GoalMet;
    if (S.GoalFailures == 0) {
        T.Var(&I::fail_nm1) = 0;
        T.Var(&I::fail_nm2) = 0;
    }
    // fail_nm1 is set from the first failing year, fail_nm2 from the second in a row.
    if (S.GoalFailures > 0) T.Var(&I::fail_nm1) = 1;
    if (S.GoalFailures > 1) T.Var(&I::fail_nm2) = 1;
}

}  // namespace

void LineReplacement(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t v) {
    T.Var(&I::num_lsl_replace) = 0;
    T.Var(&I::hh_remain_lsl) = 0;
    T.Var(&I::num_lsl_paper) = 0;
    // -1 marks that no step set a level after replacement; it is replaced with the year's level
    // below.
    S.P90AfterLSLR = -1;
    // With no lead lines to work, or for VLSystem, the goal counts as met and no failure is
    // flagged.
    if (S.WorkLSL != 1 || A.VLSystem) {
        T.Var(&I::fail_nm1) = 0;
        T.Var(&I::fail_nm2) = 0;
        T.Var(&I::Meet_Lslr_Goal) = 1;
    } else if (v >= 4 && S.IsBaseline) {
        baselineYear(T, S, v);
    } else if (v >= 4 && S.IsVesk) {
        optionYear(T, A, S, v);
    }

    if (S.P90AfterLSLR == -1) S.P90AfterLSLR = S.P90ByYear[v];
    T.Var(&I::num_lsl_requested) = S.LSLRequestedByYear[v];
    T.LSLRequested += S.LSLRequestedByYear[v];
    // Only the baseline updates the current level here; a level of 0 or less after replacement
    // means no reduction.
    if (S.IsBaseline && v >= 4)
        S.P90Current = S.P90AfterLSLR <= 0 ? S.P90ByYear[v] : std::min(S.P90AfterLSLR, S.P90ByYear[v]);
    T.Var(&I::num_lsl_remain) = S.LSLRemaining;
    T.Var(&I::num_paper_remain) = S.PaperRemaining;
}

}  // namespace quor::system_costing
