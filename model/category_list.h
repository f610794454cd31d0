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
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "model/metric_list.h"
#include "model/stream_quantiles.h"
#include "model/work_beside.h"
#include "platform/textio.h"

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

class TCategoryList;

class TCategoryMetrics {
public:
    TCategoryMetrics(const TQuorConfig& aConfig, const TMetricList& aMetricList, std::string aName,
                     std::string aFilter);

    std::string Name;
    std::string Filter;
    int32_t fN = 0;
    int32_t fUncN = 0;
    double fVarWght = 0.05;

    // Adds one member system's current values with its weight.
    void CollectVariability(double wgt);
    // Closes a trial: its quantiles, total and mean enter the across-trial
    // summaries; the trial summaries empty.
    void CollectUncertainty();
    // Fixes each metric's final numbers at the across-trial summaries' present
    // state (worked out when first read or written, or before the state
    // changes).
    void GenerateFinalOutput();
    // Metric m's final numbers as the last GenerateFinalOutput left them; a
    // fresh saver's zeros before the first.
    TMetricSaver Result(size_t m) const;
    void SaveResultsToStream(BinaryWriter& s) const;
    // The checkpoint stream: the across-trial yearly sums and summaries.
    void SaveToStream(BinaryWriter& s) const;
    void LoadFromStream(TStoredReader& s);
    void AddCategoryMetrics(const TCategoryMetrics& other);
    int64_t MemSize() const;
    int64_t NANINFCount() const;
    int64_t AggPoints() const;

    // The summaries of metric m: within the current trial, and across trials
    // (one per quantile point j, of the trial totals, of the trial means).
    // Points still waiting in a buffer enter first.
    const TStreamQuantiles& TrialSummary(size_t m) const;
    const TStreamQuantiles& QuantileSummary(size_t m, size_t j) const;
    const TStreamQuantiles& SumSummary(size_t m) const;
    const TStreamQuantiles& MeanSummary(size_t m) const;

private:
    friend class TCategoryList;
    // A point of a category-computed metric on its way into its across-trial
    // summary; it comes before the points of trial Close.
    struct TSpecialPoint {
        uint32_t Close;
        uint32_t Summary;
        double Value;
    };
    struct Checkpoint {
        std::vector<TVec> yearly;
        std::vector<TStreamQuantiles> across;
    };
    Checkpoint ReadCheckpoint(TStoredReader& s) const;
    void ApplyCheckpoint(Checkpoint&& c);
    bool byYear(size_t m) const;
    // Across-trial summaries of metric m start at m * stride(): the P
    // quantile summaries, the totals', the means'.
    size_t stride() const { return points_ + 2; }
    size_t sumIndex(size_t m) const { return m * stride() + points_; }
    size_t meanIndex(size_t m) const { return m * stride() + points_ + 1; }
    void addSpecial(size_t summary, double value);
    // A member system's points of metric m when it keeps more than the
    // system's mean: its percentiles (a variability metric) or its last year
    // and yearly sums (a by-year metric).
    void addVariabilityOrYearly(size_t m, const TMetricDef& d, const TMetricOutput& out, double wgt);
    // Metric m's waiting points in arrival order: add(k, value) for its k-th
    // across-trial summary.
    template <class F>
    void replayPending(size_t m, F&& add) const;
    // CollectUncertainty once the list's buffered systems have entered.
    void closeTrial();
    // Builds the across-trial summaries (once) and enters the waiting points.
    void enterPending() const;
    void enterRows() const;
    // Writes metric m's record from its across-trial summaries s (stride()
    // of them: the quantile summaries, the totals', the means').
    template <class Summary>
    void writeRecord(size_t m, const Summary* s, uint8_t*& out) const;
    size_t recordBytes(size_t m) const;
    // Every metric's record from the current state.
    void computeRecords(std::vector<uint8_t>& records) const;
    // Keeps the final numbers wanted by an earlier GenerateFinalOutput before
    // the state changes.
    void fixRecords();
    // The records a file gets: those kept, those of the current state made
    // in scratch, or fresh ones before any GenerateFinalOutput.
    const std::vector<uint8_t>& recordsFor(std::vector<uint8_t>& scratch, const std::vector<uint8_t>& fresh) const;

    const TQuorConfig& config_;
    const TMetricList& metrics_;
    const TCategoryList* owner_ = nullptr;  // whose buffered systems enter first
    size_t points_;                         // the configuration's quantile points
    // Per metric, in the metric list's order. Mutable: a summary still
    // holding a run of one value is built when it is read whole.
    mutable std::vector<TStreamQuantiles> trial_;
    // The weight of every point this trial, in order: each plain metric's
    // trial summary receives them all, and one that holds a run builds it
    // from them (TStreamQuantiles::AddPointLogged).
    std::vector<double> trialWeights_;
    std::vector<TVec> tmpYearly;     // by-year metrics; empty for others
    std::vector<TVec> UnctmpYearly;  // by-year metrics; empty for others
    // The across-trial summaries exist only once a few trials have closed:
    // until then their points wait in arrival order, so that a run of one
    // trial never builds the stride() summaries per metric and category.
    // Entering them later gives each summary the same points in the same
    // order, hence the same state.
    mutable std::vector<TStreamQuantiles> across_;
    mutable std::vector<double> pendingBlocks_;  // per closed trial and metric, stride() values
    mutable std::vector<TSpecialPoint> pendingSpecial_;
    mutable uint32_t pendingCloses_ = 0;
    // Whether GenerateFinalOutput was called, and the records of the state
    // it saw once that state has changed (empty while it has not).
    bool final_ = false;
    std::vector<uint8_t> records_;
};

class TCategoryList {
public:
    // Category 0 "  0) All" with an empty filter, then one per definition of
    // the configuration. The metric list must be closed (DoneAddingOutputs).
    TCategoryList(const TQuorConfig& aConfig, const TMetricList& aMetricList, std::string aFilename);
    TCategoryList(const TCategoryList&) = delete;
    TCategoryList& operator=(const TCategoryList&) = delete;
    ~TCategoryList();

    // Category i (throws std::out_of_range outside the list), with every
    // system collected so far entered.
    TCategoryMetrics& Category(size_t i);
    const TCategoryMetrics& Category(size_t i) const;

    // Throws std::out_of_range naming an index outside the list; the system
    // then enters no category.
    void CollectVariability(int Cat, double Wgt);
    // The system's current values into each of the categories in turn (the
    // same as one call per category, the values read once).
    void CollectVariability(const std::vector<int>& Cats, double Wgt);
    // GenerateSpecialMetrics, then every category's CollectUncertainty. It
    // is done on the list's own thread: the call returns at once, the next
    // call that reads or changes the list waits for it, and a failure of it
    // is thrown there.
    void CollectUncertainty();
    // Adds each category's trial benefit-cost ratio and net benefits to the
    // two category-computed metrics. A trial whose cost total is 0 gives no
    // ratio point; a metric not registered gets no point.
    void GenerateSpecialMetrics();
    void GenerateFinalOutput();
    // Writes the category output file FileName() whole (after
    // GenerateFinalOutput).
    void SaveCategoryOutput() const;
    // The same in two steps: what the file needs of the list's own state is
    // made ready now, and the returned writer then only reads the categories,
    // so it may run on another thread as long as nothing else uses the list
    // meanwhile.
    std::function<void()> PrepareSave() const;
    // The same, and the writer calls listRead once, when it has taken the
    // last of the file from the list (before the file is in place) or when
    // it fails before that: from then on the list may be changed or freed.
    std::function<void()> PrepareSave(std::function<void()> listRead) const;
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
    size_t Count() const { return fNames.size(); }

private:
    friend class TCategoryMetrics;
    // A category not yet reached by any system is not built: it is in the
    // state of fUntouched, which receives every trial closing and final
    // output in its place, and is copied from it when first reached.
    TCategoryMetrics& built(size_t i) const;
    void checkIndex(int Cat) const;
    // Systems' values wait in a small buffer and enter the trial summaries
    // metric by metric: one summary's tuples then serve several systems
    // while in cache, instead of every system visiting every summary. A full
    // buffer enters on the list's own thread while the next one fills; every
    // reader of the categories first waits for it and enters what is left.
    struct TRowEntry {
        uint32_t Row;
        double Weight;
    };
    struct TRowBuffer {
        std::vector<double> Values;  // [k * RowsPerBuffer + row] for fPlainMetrics[k]
        size_t Rows = 0;
        std::vector<std::vector<TRowEntry>> Entries;  // per category
        std::vector<size_t> Categories;               // those with entries
        std::vector<double> Batch;                    // one metric's values of one category's entries
    };
    size_t captureRow() const;
    void enterRows() const;
    void enterBuffer(TRowBuffer& b) const;
    // Category cat's systems of buffer b.
    void enterCategory(TRowBuffer& b, size_t cat) const;
    void passRows() const;
    void dropSpares() const;
    // The metrics GenerateSpecialMetrics reads and adds to; None when not registered.
    struct TSpecialMetrics {
        static constexpr size_t None = SIZE_MAX;
        size_t Cost = None, Benefit = None, Ratio = None, Net = None;
    };
    TSpecialMetrics specialMetrics() const;
    static void addSpecialMetrics(TCategoryMetrics& c, const TSpecialMetrics& k);
    // CollectUncertainty's work, on the list's thread.
    void closeTrial();
    const std::vector<uint8_t>& freshRecords() const;
    // The category output file piece by piece (see replaceFileBytes), and
    // its size in bytes into *size when asked.
    std::function<std::span<const uint8_t>()> outputPieces(size_t* size = nullptr) const;

    const TMetricList& fMetricList;
    const TQuorConfig& fConfig;
    std::string fFilename;
    std::vector<std::string> fNames, fFilters;
    mutable std::vector<std::unique_ptr<TCategoryMetrics>> fCategories;  // null: untouched
    mutable std::unique_ptr<TCategoryMetrics> fUntouched;
    mutable std::vector<uint8_t> fFreshRecords;

    std::vector<size_t> fPlainMetrics;  // metrics that take their current mean as one point
    std::vector<const double*> fPlainMeans;  // where each of them keeps it
    std::vector<size_t> fEagerMetrics;  // variability and by-year metrics: no buffer
    mutable TRowBuffer fFilling;   // the systems being collected
    mutable TRowBuffer fEntering;  // the systems the list's thread is entering
    // Copies of fUntouched made on the list's thread, one per category, for
    // categories reached later: the first system of a category then takes
    // one instead of copying the several hundred summaries itself. Only the
    // list's thread writes a spare, before it counts it as ready.
    mutable std::vector<std::unique_ptr<TCategoryMetrics>> fSpares;
    mutable std::atomic<size_t> fSparesReady{0};
    mutable size_t fSparesTaken = 0;
    // A trial's close was handed to the thread: the next system waits for it.
    bool fClosing = false;
    // Last: it goes first, finishing its tasks while what they use is there.
    mutable TWorkBeside fBeside;
};

// The category output file of a list that no system and no trial ever
// reached, made without building the list: its head, each category's name
// and filter, and the one block of fresh records they all share. Once made it
// reads neither the configuration nor the metric list, so it may be saved
// beside a running loop.
class TUntouchedCategoryOutput {
public:
    TUntouchedCategoryOutput(const TQuorConfig& aConfig, const TMetricList& aMetricList);
    // Writes the file whole (replaceFileBytes).
    void Save(const std::string& aFilename) const;
    // Writes it whole under a temporary name, to be put in place later.
    PreparedReplacement Prepare(const std::string& aFilename) const;
    std::vector<uint8_t> Bytes() const;

private:
    std::vector<std::span<const uint8_t>> pieces() const;
    std::vector<uint8_t> fHead, fRecords;
    std::vector<std::vector<uint8_t>> fTexts;
};

}  // namespace quor
