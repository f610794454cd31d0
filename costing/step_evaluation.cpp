// One priced year's corrosion-control cost inputs, the system's lead class,
// the evaluation of every costing step that applies and the aggregation of
// their results, discounted and undiscounted, by year and by year band.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/quor_config.h"
#include "compiled/quell_compiled_cost.h"
#include "costing/cct_cost_equations.h"
#include "costing/costing_steps.h"
#include "costing/system_costing.h"
#include "platform/numtext.h"

namespace quor::system_costing {

namespace {

using I = TCustomVarIdxs;

void treatmentCostInputs(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t v) {
    const bool inEffect = S.DecisionSchedule[dInstall][v] + S.DecisionSchedule[dModify][v] >= 1;
    if (A.aCCT == 1) {
        if (inEffect) {
            T.Var(&I::cct_modify_cost) = S.AdjustOM + S.AdjustCapitalAnn - S.ExistingOM;
            T.Var(&I::cct_modify_cost_umra) =
                CheckedRemainder(v - S.FirstModifyYear, S.ModifyLife, "the useful life of adjusted treatment") == 0
                    ? S.AdjustCapital
                    : 0;
            T.Var(&I::cct_modify_cost_umra_om) = S.AdjustOM - S.ExistingOM;
            T.Var(&I::cct_modify_cost_p) = S.AdjustOM + S.AdjustCapitalAnnCC - S.ExistingOM;
        } else {
            T.Var(&I::cct_modify_cost) = T.Var(&I::cct_modify_cost_umra) = 0;
            T.Var(&I::cct_modify_cost_umra_om) = T.Var(&I::cct_modify_cost_p) = 0;
        }
    }
    if (A.aCCT == 0) {
        if (inEffect) {
            T.Var(&I::cct_install_cost) = S.InstallOM + S.InstallCapitalAnn;
            T.Var(&I::cct_install_cost_umra) =
                CheckedRemainder(v - S.FirstInstallYear, S.InstallLife, "the useful life of installed treatment") == 0
                    ? S.InstallCapital
                    : 0;
            T.Var(&I::cct_install_cost_umra_om) = S.InstallOM;
            T.Var(&I::cct_install_cost_p) = S.InstallOM + S.InstallCapitalAnnCC;
        } else {
            T.Var(&I::cct_install_cost) = T.Var(&I::cct_install_cost_umra) = 0;
            T.Var(&I::cct_install_cost_umra_om) = T.Var(&I::cct_install_cost_p) = 0;
        }
    }

    T.Var(&I::cct_findfix_cost) = T.Var(&I::cct_findfix_cost_umra) = 0;
    T.Var(&I::cct_findfix_cost_umra_om) = T.Var(&I::cct_findfix_cost_p) = 0;
    const double base = A.aCCT == 1 ? S.AdjustOM : S.InstallOM;
    const bool cctKnown = A.aCCT == 0 || A.aCCT == 1;
    if (S.TapSamplesEverAboveAL && S.FindFixLevelCurrent == 2) {
        const double w = T.Var(&I::hrs_act_wqp_op) * T.Var(&I::rate_op) + T.Var(&I::cost_act_wqp);
        T.Var(&I::cct_findfix_cost) = w;
        T.Var(&I::cct_findfix_cost_umra) = w;
        T.Var(&I::cct_findfix_cost_umra_om) = 0;
        T.Var(&I::cct_findfix_cost_p) = w;
    } else if (S.FindFixLevelCurrent == 3 && cctKnown) {
        // Shared over the entry points (of the whole system, for one entry
        // point of a very large one); with fewer than one there is nothing to
        // share over, and an infinite cost would pass unnoticed.
        const int32_t shares = A.EntryPoint ? A.SystemEntryPoints : A.aEP;
        if (shares < 1)
            throw ECostingRangeError("find-and-fix at level 3 needs at least one entry point, not " +
                                     std::to_string(shares));
        const double e = 1.0 / shares;
        T.Var(&I::cct_findfix_cost) = e * (S.FindFixOM + S.FindFixCapitalAnn - base);
        T.Var(&I::cct_findfix_cost_umra) =
            CheckedRemainder(v - S.FindFixLevel2Year, S.FindFixLife, "the useful life of find-and-fix") == 0
                ? e * S.FindFixCapital
                : 0;
        T.Var(&I::cct_findfix_cost_umra_om) = e * (S.FindFixOM - base);
        T.Var(&I::cct_findfix_cost_p) = e * (S.FindFixOM + S.FindFixCapitalAnnCC - base);
    } else if (S.FindFixLevelCurrent > 3 && cctKnown) {
        T.Var(&I::cct_findfix_cost) = S.FindFixOM + S.FindFixCapitalAnn - base;
        T.Var(&I::cct_findfix_cost_umra) =
            CheckedRemainder(v - S.FindFixLevel3Year, S.FindFixLife, "the useful life of find-and-fix") == 0
                ? S.FindFixCapital
                : 0;
        T.Var(&I::cct_findfix_cost_umra_om) = S.FindFixOM - base;
        T.Var(&I::cct_findfix_cost_p) = S.FindFixOM + S.FindFixCapitalAnnCC - base;
    }
    if (S.FindFixLevelCurrent > 1) T.HasFindAndFixCost = true;

    const TCCTCostEquations& E = *A.CCTCostEquations;
    T.Var(&I::pbaseph) = E.pbaseph;
    T.Var(&I::pbasepo4) = E.pbasepo4;
    T.Var(&I::pbasephpo4) = E.pbasephpo4;
}

void leadClass(TCostingSteps& T, TSystemCostingState& S, int32_t v) {
    if (S.P90Current > S.Bp2) S.P90Class = 1;
    else if (S.P90Current > S.Bp1) S.P90Class = 2;
    else S.P90Class = 3;
    T.pws90pctCCT_yr.at(static_cast<std::size_t>(v)) = S.P90New;
    T.pws90pctLSL_yr.at(static_cast<std::size_t>(v)) = S.P90ByYear[v];
    if (S.P90OfChangedBin >= S.P90Previous) S.CurrentBin = std::max(S.CurrentBin, S.P90Class);
    else S.CurrentBin = S.P90Class;
}

[[noreturn, gnu::noinline, gnu::cold]] void aggPast(int32_t index) {
    throw ECostingRangeError("aggregate index " + std::to_string(index) + " is past 1000");
}

// Runs for every aggregate a step writes in every priced year: the test
// inline, the message out of the way.
inline void checkAgg(int32_t index) {
    if (index > TCostingSteps::kMaxAggregates - 1) [[unlikely]]
        aggPast(index);
}

}  // namespace

void EvaluateYear(TCostingSteps& T, const TSystemCostingArgs& A, TSystemCostingState& S, int32_t v) {
    treatmentCostInputs(T, A, S, v);
    leadClass(T, S, v);

    // The compiled evaluators price whole systems only.
    const bool entryPoint = A.EntryPoint != nullptr;
    const bool compiled = !entryPoint && T.PricesCompiled();
    TQuellCompiledCost& CC = T.CompiledCost();
    if (compiled) CC._Evaluate(v);

    const int32_t years = T.Years();
    const int32_t yearsOutput = T.YearsOutput();
    auto& Y = T.Values2Y.at(static_cast<std::size_t>(v));
    T.Values2YRowsWritten = std::max(T.Values2YRowsWritten, v + 1);
    const bool ownRate = A.CostCapital >= 0;
    const long double ownFactor = ownRate ? T.GrowthFactor(A.CostCapital, v - 1) : 1.0L;
    // The run's factor of the year, as Discount reads it (a negative rate of
    // the system's own also means the run's factors).
    if (v - 1 < 0 || v - 1 > DiscountFactorYears)
        throw ECostingRangeError("year " + std::to_string(v - 1) + " is outside the discount factors (0..100)");
    const double runFactor = DiscountFactors[static_cast<std::size_t>(v - 1)];
    // The steps the call's kind, the system's type (an entry point has only
    // its own steps, whatever the type) and the year's class allow, in plan
    // order: only their years are left to ask.
    const TCostingSteps::TStepKind kind = A.VLSystem && entryPoint ? TCostingSteps::StepKindCount
                                          : A.VLSystem             ? TCostingSteps::skSystemOnly
                                          : entryPoint             ? TCostingSteps::skEntryPointOnly
                                                                   : TCostingSteps::skAll;
    const std::vector<int32_t>& candidates = T.StepsFor(kind, entryPoint ? -1 : A.aType, S.CurrentBin);
    const double* ccCost = CC._Cost.data();
    const double* ccLabor = CC._Labor.data();
    const double* ccOM = CC._OM.data();
    const double* ccHours = CC._Hours.data();
    bool& hasCCTCost = entryPoint ? T.HasCCTCostVLS : T.HasCCTCost;
    bool& hasLSLRCost = entryPoint ? T.HasLSLRCostVLS : T.HasLSLRCost;
    // The year band of the ICR aggregates (-1: none, past the years of output).
    const int band = v == 1 ? 0 : v == 2 ? 1 : v == 3 ? 2 : v <= 9 ? 3 : (entryPoint || v <= yearsOutput) ? 4 : -1;

    const TCostingSteps::TStepPlan* plan = T.PlannedSteps().data();
    const std::uint8_t* applies = T.StepYears(v);
    // The compiled evaluator has priced every step already, and most cost
    // nothing in a given year, zero and non-zero mixing unpredictably: the
    // steps to add up are picked first, without a branch on their values,
    // and only those go through the loop below, still in plan order. A step
    // whose values alone do not decide (CompiledValueIndexes) is kept for the
    // loop to decide.
    const int32_t* toPrice = candidates.data();
    std::size_t toPriceCount = candidates.size();
    if (compiled) {
        const int32_t* valueAt = T.CompiledValueIndexes();
        int32_t* picked = T.StepScratch();
        // A double is +0 or -0 exactly when its bits without the sign are 0
        // (a NaN is not): one integer test for the four values.
        auto bits = [](const double* values, int32_t id) { return std::bit_cast<std::uint64_t>(values[id]); };
        std::size_t n = 0;
        for (const int32_t k : candidates) {
            const int32_t id = valueAt[k];
            bool keep = true;
            if (id >= 0)
                keep = ((bits(ccCost, id) | bits(ccLabor, id) | bits(ccOM, id) | bits(ccHours, id)) << 1) != 0;
            picked[n] = k;
            n += keep & (applies[k] != 0);
        }
        toPrice = picked;
        toPriceCount = n;
    }
    for (std::size_t c = 0; c < toPriceCount; ++c) {
        const int32_t k = toPrice[c];
        if (!applies[k]) continue;
        const TCostingSteps::TStepPlan& p = plan[k];

        double Cost = 0, Labor = 0, OM = 0, Hours = 0, DoIt = 0;
        if (compiled) {
            if (p.compiledIndex) {
                Cost = ccCost[p.id];
                Labor = ccLabor[p.id];
                OM = ccOM[p.id];
                Hours = ccHours[p.id];
            } else {
                Cost = CC._Cost[p.id];  // raises for the index
            }
        } else {
            p.step->Evaluate(Cost, Labor, OM, Hours, DoIt);
        }
        // An infinity or NaN flows on into the sums as the arithmetic gives
        // it, but a total that takes one in is dropped from the results, so
        // the run log has to say where it came from.
        if (!(std::isfinite(Cost) & std::isfinite(Labor) & std::isfinite(OM) & std::isfinite(Hours))) [[unlikely]]
            T.ReportNotFinite(p, Cost, Labor, OM, Hours, v);
        // Most steps cost nothing in most priced years (four in five on the
        // demo sample). Such a step sets no flag and changes no sum: every
        // sum below starts at +0 and only ever adds, so it is never -0 and
        // adding a zero of either sign leaves it as it is. Only an aggregate
        // index past the tables still has to raise below. One test of the
        // four (not four branches) because zero and non-zero mix unpredictably.
        if ((Cost == 0.0) & (Labor == 0.0) & (OM == 0.0) & (Hours == 0.0) & !p.aggPastTables) continue;

        // An entry point's flags are the system's entry-point totals.
        if (!A.VLSystem && Cost > 0) {
            if (p.cctCost) hasCCTCost = true;
            if (p.once)
                for (int32_t y = v + 1; y <= years; ++y) p.step->SetArrCalculateYr(y, false);
            if (S.IsBaseline) {
                if (p.baselineModify) {
                    T.CCTAdjusted = true;
                    T.CCTAdjusted_ale = true;
                    T.CCTAdjusted_tle = false;
                } else if (p.baselineInstall) {
                    S.WorkCCT = 1;
                    S.ForceDraw = true;
                    T.CCTInstalled = true;
                }
            } else if (S.IsVesk) {
                if (p.veskModify) {
                    T.CCTAdjusted = true;
                    if (p.veskModifyAle) T.CCTAdjusted_ale = true;
                    if (p.veskModifyTle) T.CCTAdjusted_tle = true;
                } else if (p.veskInstall) {
                    S.WorkCCT = 1;
                    S.ForceDraw = true;
                    T.CCTInstalled = true;
                }
            }
        }
        if (!hasLSLRCost) hasLSLRCost = Cost > 0 && p.lslrCost;
        if (p.sysLSLRCapital) T.ValuesCapital[0] += Cost;
        if (p.hhLSLRCapital) T.ValuesCapital[1] += Cost;

        // A sum that starts at +0 and only ever adds can never be -0, so
        // adding a zero (of either sign) leaves it as it is: skip the work.
        auto add = [&](int32_t idx, double x) {
            if (idx < 0) return;
            checkAgg(idx);
            if (x == 0.0) return;
            const auto i = static_cast<std::size_t>(idx);
            T.Values2[i] += x / runFactor;
            // As Discount at the system's rate, with the year's power once.
            T.Values2p[i] += ownRate ? static_cast<double>(x / ownFactor) : x / runFactor;
            Y[i] += x;
        };
        add(p.agg2, Cost);
        if (p.agg2H >= 0) {
            checkAgg(p.agg2H);
            if (Hours != 0.0) {
                T.Values2[static_cast<std::size_t>(p.agg2H)] += Hours;
                T.Values2p[static_cast<std::size_t>(p.agg2H)] += Hours;
            }
        }
        add(p.agg2L, Labor);
        add(p.agg2O, OM);

        if (band >= 0) {
            const int32_t c = p.icrC[static_cast<std::size_t>(band)];
            const int32_t h = p.icrH[static_cast<std::size_t>(band)];
            if (c >= 0) checkAgg(c), T.ValuesICR[static_cast<std::size_t>(c)] += OM;
            if (h >= 0) checkAgg(h), T.ValuesICR[static_cast<std::size_t>(h)] += Hours;
        }
    }
}

}  // namespace quor::system_costing

namespace quor {

void TCostingSteps::ReportNotFinite(const TStepPlan& Plan, double Cost, double Labor, double OM, double Hours,
                                    int32_t Year) {
    const TCostingStep* step = Plan.step;
    if (std::find(fNotFiniteReported.begin(), fNotFiniteReported.end(), step) != fNotFiniteReported.end()) return;
    fNotFiniteReported.push_back(step);
    // "INF for its cost, -INF for its O&M and NAN for its hours".
    std::vector<std::string> parts;
    const std::pair<const char*, double> named[] = {{"cost", Cost}, {"labor", Labor}, {"O&M", OM}, {"hours", Hours}};
    for (const auto& [name, value] : named)
        if (!std::isfinite(value)) parts.push_back(formatGeneral(value) + " for its " + name);
    std::string values;
    for (std::size_t i = 0; i < parts.size(); ++i)
        values += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    const TCostStepRec& r = step->Rec();
    const TSystemCostingArgs& A = fWorkArgs;
    const std::string line = "Costing step " + r.CostNo + " \"" + r.CostName + "\" of \"" + fWorkbook +
                             "\" gave a value that is not a finite number, first for system " + A.pwsid +
                             " in year " + std::to_string(Year) + " (" + A.option + " side): " + values +
                             "; the results leave out every total that takes it in";
    if (Config) Config->Log.Notice(line);
}

}  // namespace quor
