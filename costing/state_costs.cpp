// The state-level steps of one side, priced once per run: what falls on the
// states' drinking-water programmes rather than on a water system.
#include <cstdint>
#include <string>

#include "common/quor_config.h"
#include "costing/costing_steps.h"

namespace quor {

void TCostingSteps::StateCostsCalculate(bool SetProbsTo01, const std::string& option) {
    StateCost = 0;
    StateICRCost1 = StateICRCost2 = StateICRCost3 = StateICRCost4 = StateICRCost10 = 0;
    StateICRHours1 = StateICRHours2 = StateICRHours3 = StateICRHours4 = StateICRHours10 = 0;
    if (!Config) throw ECostingError("the state costs need the run configuration of the costing-step set");

    // A neutral stratum: the state steps depend on no system.
    const bool baseline = option == "Baseline";
    const double* before = Variables.data();
    fCostVars->FillValueArray(Variables, RawVariables, 0, 0, 0, 0, 0, 1, Config->PWS90PctBp1, Config->PWS90PctBp2,
                              SetProbsTo01, false, nullptr, baseline);
    if (Variables.data() != before) throw ECostingError("the cost-variable values moved while they were bound");
    // A state step whose year is picked at random (one of "4;7;10") would
    // otherwise keep the pick made when the set was built, from whatever
    // state the generator had then, and two runs of one configuration would
    // write different state costs. Picked here, after the values, it follows
    // the seed the run set before this call; every system redraws its own
    // picks after its own seed, and state steps are never priced per system.
    for (auto& step : CostSteps)
        if (step->Rec().Domain == "State") step->RedrawRandomYears(baseline);

    for (int32_t y = 1; y <= fYears; ++y) {
        for (auto& step : CostSteps) {
            if (step->Rec().Domain != "State" || !step->getArrCalculateYr(y)) continue;
            double cost = 0, labor = 0, om = 0, hours = 0, doIt = 0;
            step->EvaluateState(cost, labor, om, hours, doIt);
            StateCost += Discount(y - 1, cost, -2);
            double* band[2];
            if (y == 1) band[0] = &StateICRCost1, band[1] = &StateICRHours1;
            else if (y == 2) band[0] = &StateICRCost2, band[1] = &StateICRHours2;
            else if (y == 3) band[0] = &StateICRCost3, band[1] = &StateICRHours3;
            else if (y <= 9) band[0] = &StateICRCost4, band[1] = &StateICRHours4;
            else band[0] = &StateICRCost10, band[1] = &StateICRHours10;
            *band[0] += om;
            *band[1] += hours;
        }
    }
    // At a rate of 0 the annuity is an even spread over the years.
    StateCost = StateCost * AnnuityFactor(DiscRate, fYears);
}

}  // namespace quor
