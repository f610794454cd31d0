// The end of each priced year (the treatment-plant cost of orthophosphate,
// phosphorus loading in the reporting years, the next year's draws, the
// year's lead-bin movement and the bin counts) and the end of the call
// (replaced-line totals, their check, annualisation).
#include <cmath>
#include <charconv>
#include <string>

#include "common/quor_config.h"
#include "costing/cct_cost_equations.h"
#include "costing/costing_steps.h"
#include "costing/system_costing.h"
#include "platform/logger.h"
#include "platform/numtext.h"

namespace quor::system_costing {

namespace {

using I = TCustomVarIdxs;

// printf's "%f" without the locale: six decimals and ".".
std::string fixed6(double x) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 6);
    return std::string(buf, r.ptr);
}

double doseClassValue(const std::array<double, 4>& table, int32_t cls, int32_t lo, const char* what) {
    if (cls < lo || cls > 3)
        throw ECostingRangeError(std::string("iBaselinepo4dose ") + std::to_string(cls) + " is outside " +
                                 std::to_string(lo) + " to 3 (" + what + ")");
    return table[static_cast<std::size_t>(cls)];
}

void plantCost(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t v) {
    const TCCTCostEquations& E = *A.CCTCostEquations;
    if (A.VLSystem || E.pbasepo4 != 1) return;
    if ((S.ModifiedInEffect[v] && S.FirstModifyYear == v) || (S.InstalledInEffect[v] && S.FirstInstallYear == v))
        S.POTWDrawn = T.DrawGrowingProbability(S.IsBaseline, v) ? 1 : 0;
    if (S.POTWDrawn != 1) return;
    const double p = doseClassValue(E.arrBaselineP, E.iBaselinepo4dose, 0, "treatment-plant cost");
    // An entry point's plant load is that of its own entry points.
    const double entryPoints = A.EntryPoint ? A.aEP : E.EntryPoints;
    const double n = entryPoints * E.AFlowEP * p * 10893.71 - p * A.aNC * 0.86;
    T.POTWCost += TCostingSteps::Discount(v - 1, n, A.CostCapital);
}

void phosphorus(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t v) {
    if (A.VLSystem) return;
    const TCCTCostEquations& E = *A.CCTCostEquations;
    double* pre = nullptr;
    double* post = nullptr;
    switch (v) {
        case 5: pre = &T.prerule_ploading_lbs_5, post = &T.postrule_ploading_lbs_5; break;
        case 15: pre = &T.prerule_ploading_lbs_15, post = &T.postrule_ploading_lbs_15; break;
        case 25: pre = &T.prerule_ploading_lbs_25, post = &T.postrule_ploading_lbs_25; break;
        case 35: pre = &T.prerule_ploading_lbs_35, post = &T.postrule_ploading_lbs_35; break;
        default: break;
    }
    if (pre) {
        const double a = A.aNC * 0.061;
        const int32_t kinds = E.pbasepo4 + E.pbasephpo4;
        if (A.aCCT == 1 && kinds > 0) {
            const double d = doseClassValue(E.arrBaselinepo4dose, E.iBaselinepo4dose, 1, "phosphorus loading");
            *pre = d * 0.775 * E.AFlowEP * 1000 - a * d;
        }
        if (S.DecisionSchedule[dInstall][v] + S.DecisionSchedule[dModify][v] < 1 || kinds < 1) *post = *pre;
        else *post = E.AFlowEP * 2.48 * 1000 - a * 3.2;
    }
    auto incr = [](double pre_, double post_, double& inc, int32_t& count) {
        inc = post_ - pre_;
        if (inc > 0) count = 1;
    };
    incr(T.prerule_ploading_lbs_5, T.postrule_ploading_lbs_5, T.incr_ploading_lbs_5, T.count_incr_ploading_lbs_5);
    incr(T.prerule_ploading_lbs_15, T.postrule_ploading_lbs_15, T.incr_ploading_lbs_15,
         T.count_incr_ploading_lbs_15);
    incr(T.prerule_ploading_lbs_25, T.postrule_ploading_lbs_25, T.incr_ploading_lbs_25,
         T.count_incr_ploading_lbs_25);
    incr(T.prerule_ploading_lbs_35, T.postrule_ploading_lbs_35, T.incr_ploading_lbs_35,
         T.count_incr_ploading_lbs_35);
}

void nextDraws(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t v) {
    const TQuorConfig& C = *T.Config;
    const double* before = T.Variables.data();
    // An entry point draws with its workbook's line and treatment status
    // (not the working ones) and without the sample record's values.
    const bool entryPoint = A.EntryPoint != nullptr;
    T.CostVars().FillValueArray(T.Variables, T.RawVariables, A.aSz, A.aSrc, entryPoint ? A.aLSL : S.WorkLSL,
                                entryPoint ? A.aCCT : S.WorkCCT, A.aType, v + 1, C.PWS90PctBp1, C.PWS90PctBp2,
                                A.SetProbsTo01, S.ForceDraw, entryPoint ? nullptr : A.O, S.IsBaseline);
    if (T.Variables.data() != before) throw ECostingError("the cost-variable values moved while they were bound");
    WriteSystemInputs(T, A, S);
    T.ResetDecisionVariables(A.option);
    if (S.FindFixEver) T.Var(&I::b_findfix) = 1;
    if (!S.IsBaseline) {
        ApplyPOUCostRule(T, A, S);
        if (C.VolLeadProg == 0) T.Var(&I::p_vol_leadtap_prog) = 0;
    }
}

void leadBins(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t v) {
    if (A.VLSystem) return;
    const TCCTCostEquations& E = *A.CCTCostEquations;
    // An entry point's movements know no treatment reached during the
    // analysis: the three stay 0.
    if (!A.EntryPoint && S.ModifiedInEffect[v]) T.fAdjust_CCT = 1;
    if (!A.EntryPoint && S.InstalledInEffect[v]) T.fInstall_CCT = 1;
    if (T.fAdjust_CCT == 1 && E.pbaseph == 1) {
        S.PartialCCTLevel = E.iBaselineph_wph <= 1 ? 1 : (E.iBaselineph_wph <= 3 ? 2 : 3);
    } else if (T.fAdjust_CCT == 1) {
        S.PartialCCTLevel = E.iBaselinepo4dose == 1 ? 1 : (E.iBaselinepo4dose == 2 ? 2 : 3);
    } else {
        S.PartialCCTLevel = 0;
    }
    S.CCTInEffectThisYear = S.TreatmentScheduled(v);
    const auto& rates = S.IsBaseline ? S.LSLReplacementRate.data() : S.VolReplacedPct.data();
    T.RecordBinMovement(A.pwsid, A.option, v, A.aSz, A.aSrc, S.WorkLSL, S.WorkCCT, S.POUActive ? 1 : 0, A.aPop,
                        A.aNC, T.fAdjust_CCT, T.fInstall_CCT, S.FirstModifyYear, S.FirstInstallYear,
                        S.FirstPOUYear, S.CCTInEffectThisYear, A.pwswgt, S.LSLReplacedByYear[v],
                        S.LSLRequestedByYear[v], S.LSLRemaining, A.Num_Proxies, S.PartialCCTLevel, S.PaperShare,
                        S.PartialShare, std::span<const double>(rates), false);
    // The population is conserved only when the workbook costs the install
    // step in the first install year; say so when a workbook does not.
    double sum = 0;
    for (int i = 1; i <= LeadBinCount; ++i) sum += T.GBin[static_cast<std::size_t>(i)];
    if (std::fabs(sum - A.aPop) > 0.01 * LeadBinCount)
        T.Config->Log.Text("Lead bins of " + A.pwsid + " (" + A.option + ", year " + std::to_string(v) +
                           ") hold " + formatGeneral(sum) + " people, not the population " +
                           std::to_string(A.aPop));
}

void binCounts(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t v) {
    // A very large system is counted by its entry points, each with its share
    // of the weight in its own class; counting the whole system as well
    // would count it twice, in a class none of its entry points has.
    if (A.Num_Proxies != 0 || A.VLSystem) return;
    try {
        T.Config->PWSBinCount(A.aType, v, A.aSz, A.aSrc, S.CurrentBin) += A.pwswgt;
    } catch (const std::out_of_range& e) {
        throw ECostingRangeError(std::string("bin count: ") + e.what());
    }
}

void debugLine(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t v) {
    if (!A.prtDebug) return;
    std::string line = std::to_string(v) + "\t" + formatGeneral(S.P90Current) + "\t" + std::to_string(S.P90Class) +
                       "\t" + std::to_string(S.CurrentBin);
    for (int32_t d = 0; d < DecisionCount; ++d) line += "\t" + std::to_string(S.DecisionSchedule[d][v]);
    line += "\t" + formatGeneral(S.LSLReplacedByYear[v]) + "\t" + formatGeneral(S.LSLRequestedByYear[v]) + "\t" +
            formatGeneral(S.LSLRemaining);
    for (int i = 1; i <= LeadBinCount; ++i) line += "\t" + formatGeneral(T.GBin[static_cast<std::size_t>(i)]);
    T.slCalcs.push_back(std::move(line));
}

}  // namespace

void YearEnd(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t v) {
    plantCost(T, A, S, v);
    phosphorus(T, A, S, v);
    nextDraws(T, A, S, v);
    leadBins(T, A, S, v);
    binCounts(T, A, S, v);
    debugLine(T, A, S, v);
}

void EndOfCall(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S) {
    T.LSLReplaced = T.LSLReplacedMandatory + T.LSLReplacedVoluntary;
    // An entry point's costs are annualised once for the whole system, by
    // the caller, after the last entry point.
    if (A.EntryPoint) return;
    if (std::nearbyint(T.LSLReplaced) != std::nearbyint(S.LSLReplacedSum)) {
        debugLog("Mismatch LSLReplaced: " + fixed6(T.LSLReplaced) + ",  Sum: " + fixed6(S.LSLReplacedSum));
    }
    if (!A.VLSystem) T.Annualize(A.CostCapital);
}

}  // namespace quor::system_costing
