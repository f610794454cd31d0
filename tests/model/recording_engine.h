#pragma once
// A cost engine for tests of the run driver and the runs around it: it prices
// nothing, records what the main loop asks of it, and hands the benefits
// tables of zeros.
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/quor_config.h"
#include "costing/state_school_samp_data.h"
#include "model/run_driver.h"
#include "platform/textio.h"

namespace quor {

// Prices nothing: records what the loop asks of it and gives each system a
// total capital cost of 1000 - its population, so the largest member of a
// proxy group is its cheapest.
class RecordingEngine : public TRunCostEngine {
public:
    explicit RecordingEngine(TQuorConfig& config) : fConfig(config) {}
    void SetLeadConcentrationStreams(TextFileWriter* base, TextFileWriter* scen) override {
        streamsSet = base && scen;
    }
    // Makes the state costs file only when given its text.
    PreparedReplacement StateCosts() override {
        ++stateCosts;
        if (stateCostsText.empty()) return {};
        const std::span<const uint8_t> parts[] = {
            {reinterpret_cast<const uint8_t*>(stateCostsText.data()), stateCostsText.size()}};
        return prepareFileBytes(UserFolder + fConfig.RunName + "_StateCosts.tab", parts, Durability::Rerunnable);
    }
    TCostGenRec& CostingData() override { return data; }
    TAddCostGenRec& BAddCostingData() override { return badd; }
    TAddCostGenRec& SAddCostingData() override { return sadd; }
    void GenerateCosts(int32_t seed, const TSchoolSampDataRec&) override {
        if (throwAt == static_cast<int>(priced.size())) throw std::runtime_error("pricing failed");
        priced.push_back(data.PWSid);
        seeds.push_back(seed);
        if (onPrice) onPrice();
    }
    double TotalCostCap() const override { return 1000.0 - data.Population; }
    TBenefitSource BenefitSource() const override {
        const bool base = fConfig.RunBaselineOnly || fConfig.RunDifference;
        const bool scen = fConfig.RunOptionOnly || fConfig.RunDifference;
        return TBenefitSource{data, base ? &view : nullptr, scen ? &view : nullptr};
    }
    int64_t GetTotalEvaluations() const override { return 7; }
    int64_t GetTotalCompiledEvaluations() const override { return 0; }
    // Registers "PWS Count", 1 for every system as the run's own engine
    // gives it, so that what a run collects shows in its outputs: the
    // metric's Sum is the weight of the systems collected.
    void RegisterCount(TMetricList& outputs) {
        outputs.AddOutputMetric(&pwsCount, &pwsCount, nullptr, "PWS Count", 9, false, false, false,
                                fConfig.OptionName, 0, true, false);
    }

    TQuorConfig& fConfig;
    TCostGenRec data;
    TAddCostGenRec badd, sadd;
    std::vector<std::string> priced;
    std::vector<int32_t> seeds;
    int stateCosts = 0;
    std::string stateCostsText;
    bool streamsSet = false;
    int throwAt = -1;  // the index of the pricing that fails, as priced would count it
    double pwsCount = 1.0;
    std::function<void()> onPrice;

    TYearlyMovementMicro micro = TYearlyMovementMicro(61);
    TYearlyMovement bins = TYearlyMovement(61);
    TMovementMicro total{};
    std::vector<double> lvl = std::vector<double>(101, 0.0);
    TSideBinTables view{micro, bins, total, lvl, lvl};
};

// The run frees its engine when it finishes; the recording stays the test's.
class Forwarding : public TRunCostEngine {
public:
    explicit Forwarding(RecordingEngine& e) : e_(e) {}
    void SetLeadConcentrationStreams(TextFileWriter* b, TextFileWriter* s) override {
        e_.SetLeadConcentrationStreams(b, s);
    }
    PreparedReplacement StateCosts() override { return e_.StateCosts(); }
    TCostGenRec& CostingData() override { return e_.CostingData(); }
    TAddCostGenRec& BAddCostingData() override { return e_.BAddCostingData(); }
    TAddCostGenRec& SAddCostingData() override { return e_.SAddCostingData(); }
    void GenerateCosts(int32_t seed, const TSchoolSampDataRec& s) override { e_.GenerateCosts(seed, s); }
    double TotalCostCap() const override { return e_.TotalCostCap(); }
    TBenefitSource BenefitSource() const override { return e_.BenefitSource(); }
    int64_t GetTotalEvaluations() const override { return e_.GetTotalEvaluations(); }
    int64_t GetTotalCompiledEvaluations() const override { return e_.GetTotalCompiledEvaluations(); }

private:
    RecordingEngine& e_;
};

// A factory whose engines forward to one recording that `keep` holds.
inline TCostEngineFactory RecordingFactory(std::unique_ptr<RecordingEngine>& keep) {
    return [&keep](TQuorConfig& c, TMetricList&) -> std::unique_ptr<TRunCostEngine> {
        keep = std::make_unique<RecordingEngine>(c);
        return std::make_unique<Forwarding>(*keep);
    };
}

}  // namespace quor
