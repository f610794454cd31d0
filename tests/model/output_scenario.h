#pragma once
// The readable scenario of the output tests: three systems of weight 1, 2
// and 3 with "_Total Rule Cost" 10, 20, 30 and "Total Annual Benefits" 70,
// 0, 0 in one trial, option "Opt A" at 3%, registered as a run registers
// them (the two metrics, then the driver's ratio and net benefits).
#include <memory>
#include <vector>

#include "common/quor_config.h"
#include "model/category_list.h"
#include "model/metric_list.h"

namespace quor::testutil {

struct OutputScenario {
    TQuorConfig config;
    TQuorResultsFile results{"unused.res", 60, 1};
    TMetricList metrics{config};
    std::unique_ptr<TCategoryList> trial0;
    double cost = 0, benefits = 0;

    // `categories` keeps only the definitions wanted (none by default).
    explicit OutputScenario(std::vector<std::unique_ptr<TPicked>> categories = {}) {
        config.OptionName = "Opt A";
        config.DiscountRate = 0.03;
        config.OCategoryDefs = std::move(categories);
        metrics.ResultsFile = &results;
        metrics.AddOutputMetric(&cost, nullptr, nullptr, TotalRuleCostName, 0, false, false, false, "Opt A", 0.03f,
                                true, false);
        metrics.AddOutputMetric(&benefits, nullptr, nullptr, TotalAnnualBenefitsName, 1, false, false, false,
                                "Opt A", 0.03f, true, false);
        metrics.AddOutputMetric(nullptr, nullptr, nullptr, AnnualNetBenefitsName, 3, false, false, false, "Opt A", 0,
                                false, true);
        metrics.AddOutputMetric(nullptr, nullptr, nullptr, BenefitCostRatioName, 3, false, false, false, "Opt A", 0,
                                false, true);
        metrics.DoneAddingOutputs();
        trial0 = std::make_unique<TCategoryList>(config, metrics, "scenario.kvomn");
    }

    // One collected system: the metric step, then its categories.
    void system(double weight, double c, double b, std::vector<int> cats = {0}) {
        cost = c;
        benefits = b;
        metrics.CollectWeightedObs();
        metrics.ContamLevelDone(0);
        metrics.ApplyOccDist({1.0}, 0);
        for (int cat : cats) trial0->CollectVariability(cat, weight);
    }

    void runScenario() {
        system(1, 10, 70);
        system(2, 20, 0);
        system(3, 30, 0);
        trial0->CollectUncertainty();
        trial0->GenerateFinalOutput();
    }
};

}  // namespace quor::testutil
