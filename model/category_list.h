#pragma once
// Output categories: category 0 holds every collected system, each further
// category one of the configuration's category definitions. A category turns
// the systems' current metric values into statistics on two levels:
//  - within a trial, one summary per metric of the member systems' values,
//    weighted by sampling weight (the trial summary);
//  - at each trial's end, the trial summary's quantiles at the quantile
//    points, its weighted total and its weighted mean each enter a summary
//    across trials with weight 1.
// At the end of the run the across-trial summaries condense into one
// TMetricSaver per metric: the means over trials and their uncertainty
// quantiles, which the category output file (.kvo, .kvomn) carries.
//
// The benefit-cost ratio and the net benefits are computed per category and
// trial from the weighted totals of "_Total Rule Cost" and "Total Annual
// Benefits" registered under the run's option and discount rate.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/metric_list.h"
#include "model/stream_quantiles.h"

namespace quor {

class TQuorConfig;

// Names of the metrics the categories compute or read by name.
inline constexpr const char* TotalRuleCostName = "_Total Rule Cost";
inline constexpr const char* TotalAnnualBenefitsName = "Total Annual Benefits";
inline constexpr const char* BenefitCostRatioName = "Benefit Cost Ratio";
inline constexpr const char* AnnualNetBenefitsName = "Annual Net Benefits";
inline constexpr const char* AllCategoryName = "  0) All";

// The final numbers of one metric in one category.
class TMetricSaver {
public:
    TMetricSaver() = default;
    // Arrays sized for the configuration's points (and the years of analysis
    // for a by-year metric), all zero.
    TMetricSaver(const TQuorConfig& aConfig, const TMetricDef& aMetricDef);
    // Mean and SumMean 0, then LoadFromStream.
    static TMetricSaver createFromStream(TStoredReader& s);

    double Mean = 0;
    TVec UncMean;
    double SumMean = 0;
    TVec UncSum;
    TVec QuantileMeans;
    std::vector<TVec> UncQuantiles;  // per quantile point, per uncertainty point
    TVec Yearly;                     // by-year metrics only

    // Each array with its high index (length - 1) in front; Yearly -1 when
    // empty.
    void SaveToStream(BinaryWriter& s) const;
    // Checks each high index against the bytes left; leaves this saver as it
    // was when the data is damaged.
    void LoadFromStream(TStoredReader& s);
};

class TCategoryMetrics {
public:
    TCategoryMetrics(const TQuorConfig& aConfig, const TMetricList& aMetricList, std::string aName,
                     std::string aFilter);

    std::string Name;
    std::string Filter;
    // Per metric, in the metric list's order.
    std::vector<TStreamQuantiles> VariabilityQuants;
    std::vector<std::vector<TStreamQuantiles>> UncertaintyQuants;  // [metric][quantile point]
    std::vector<TStreamQuantiles> SumUncertaintyQuants;
    std::vector<TStreamQuantiles> MeanUncertainty;
    std::vector<TVec> tmpYearly;     // by-year metrics; empty for others
    std::vector<TVec> UnctmpYearly;  // by-year metrics; empty for others
    std::vector<TMetricSaver> Results;
    int32_t fN = 0;
    int32_t fUncN = 0;
    double fVarWght = 0.05;

    // Adds one member system's current values with its weight.
    void CollectVariability(double wgt);
    // Closes a trial: its quantiles, total and mean enter the across-trial
    // summaries; the trial summaries empty.
    void CollectUncertainty();
    void GenerateFinalOutput();
    void SaveResultsToStream(BinaryWriter& s) const;
    // The checkpoint stream: the across-trial yearly sums and summaries.
    void SaveToStream(BinaryWriter& s) const;
    void LoadFromStream(TStoredReader& s);
    void AddCategoryMetrics(const TCategoryMetrics& other);
    int64_t MemSize() const;
    int64_t NANINFCount() const;
    int64_t AggPoints() const;

private:
    friend class TCategoryList;
    struct Checkpoint {
        std::vector<TVec> yearly;
        std::vector<std::vector<TStreamQuantiles>> unc;
        std::vector<TStreamQuantiles> sum, mean;
    };
    Checkpoint ReadCheckpoint(TStoredReader& s) const;
    void ApplyCheckpoint(Checkpoint&& c);
    bool byYear(size_t m) const;

    const TQuorConfig& config_;
    const TMetricList& metrics_;
};

class TCategoryList {
public:
    // Category 0 "  0) All" with an empty filter, then one per definition of
    // the configuration. The metric list must be closed (DoneAddingOutputs).
    TCategoryList(const TQuorConfig& aConfig, const TMetricList& aMetricList, std::string aFilename);
    TCategoryList(const TCategoryList&) = delete;
    TCategoryList& operator=(const TCategoryList&) = delete;

    std::vector<std::unique_ptr<TCategoryMetrics>> Categories;

    // Throws std::out_of_range naming an index outside the list.
    void CollectVariability(int Cat, double Wgt);
    // GenerateSpecialMetrics, then every category's CollectUncertainty.
    void CollectUncertainty();
    // Adds each category's trial benefit-cost ratio and net benefits to the
    // two category-computed metrics. A trial whose cost total is 0 gives no
    // ratio point; a metric not registered gets no point.
    void GenerateSpecialMetrics();
    void GenerateFinalOutput();
    // Writes the category output file FileName() whole (after
    // GenerateFinalOutput).
    void SaveCategoryOutput() const;
    // The whole category output file as bytes.
    std::vector<uint8_t> CategoryOutputBytes() const;
    // The file a list of these categories holds when no system and no trial
    // ever reached it, made without building the list.
    static std::vector<uint8_t> UntouchedOutputBytes(const TQuorConfig& aConfig, const TMetricList& aMetricList);
    // Checkpoint of every category in order; loading checks the layout and
    // changes nothing when the data is damaged.
    void SaveToStream(BinaryWriter& s) const;
    void LoadFromStream(TStoredReader& s);
    void AddCategoryList(const TCategoryList& other);
    int64_t MemSize() const;
    int64_t NANINFCount() const;
    int64_t AggPoints() const;

    const std::string& FileName() const { return fFilename; }
    size_t Count() const { return Categories.size(); }

private:
    const TMetricList& fMetricList;
    const TQuorConfig& fConfig;
    std::string fFilename;
};

}  // namespace quor
