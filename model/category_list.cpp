#include "model/category_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>

#include "common/quor_config.h"
#include "common/quor_globals.h"
#include "platform/numtext.h"

namespace quor {

namespace {

constexpr double kLowCensor = -1e30;
constexpr double kHighCensor = 1e30;

TStreamQuantiles newSummary(const TQuorConfig& c, bool ignoreZero = false) {
    return TStreamQuantiles(c.QuantilePrecision, ignoreZero, kLowCensor, kHighCensor);
}

}  // namespace

// ---------------------------------------------------------------- saver

TMetricSaver::TMetricSaver(const TQuorConfig& aConfig, const TMetricDef& aMetricDef)
    : UncMean(aConfig.UncQuantilePoints.size(), 0.0),
      UncSum(aConfig.UncQuantilePoints.size(), 0.0),
      QuantileMeans(aConfig.QuantilePoints.size(), 0.0),
      UncQuantiles(aConfig.QuantilePoints.size()) {
    // Each row made in place: a list holds a saver per metric and category,
    // and a row copied from a model would cost one more allocation each.
    for (TVec& row : UncQuantiles) row.assign(aConfig.UncQuantilePoints.size(), 0.0);
    if (aMetricDef.SaveByYear) Yearly.assign(static_cast<size_t>(aConfig.YearsOfAnalysis()), 0.0);
}

TMetricSaver TMetricSaver::createFromStream(TStoredReader& s) {
    TMetricSaver m;
    m.LoadFromStream(s);
    return m;
}

void TMetricSaver::SaveToStream(BinaryWriter& s) const {
    s.f64(Mean);
    WriteHighIndexDoubles(s, UncMean);
    s.f64(SumMean);
    WriteHighIndexDoubles(s, UncSum);
    WriteHighIndexDoubles(s, QuantileMeans);
    s.i32(static_cast<int32_t>(UncQuantiles.size()) - 1);
    for (const TVec& row : UncQuantiles) WriteHighIndexDoubles(s, row);
    WriteHighIndexDoubles(s, Yearly);
}

void TMetricSaver::LoadFromStream(TStoredReader& s) {
    TMetricSaver r;
    r.Mean = s.f64("a metric record's mean");
    r.UncMean = s.doubles("a metric record's uncertainty of the mean");
    r.SumMean = s.f64("a metric record's sum");
    r.UncSum = s.doubles("a metric record's uncertainty of the sum");
    r.QuantileMeans = s.doubles("a metric record's quantile means");
    r.UncQuantiles.resize(s.highIndex("a metric record's quantile rows", 4));
    for (TVec& row : r.UncQuantiles) row = s.doubles("a metric record's quantile row");
    r.Yearly = s.doubles("a metric record's yearly values");
    *this = std::move(r);
}

// ---------------------------------------------------------------- records

namespace {

// Little-endian values into a buffer sized beforehand: a run's category file
// runs to megabytes, and growing a writer value by value showed in the
// run's time. The binary records are built for little-endian machines only
// (platform/textio.cpp), so a value is one copy: a loop over its bytes was
// most of making a category's records.
template <class T>
void putValue(uint8_t*& p, T v) {
    std::memcpy(p, &v, sizeof v);
    p += sizeof v;
}

void putI32(uint8_t*& p, int32_t v) { putValue(p, v); }

void putF64(uint8_t*& p, double v) { putValue(p, v); }

int32_t highIndex(size_t n) { return static_cast<int32_t>(n) - 1; }

// Bytes of one metric's saved record (TMetricSaver::SaveToStream).
size_t savedRecordBytes(size_t points, size_t uncPoints, size_t years) {
    return 8 + 4 + 8 * uncPoints + 8 + 4 + 8 * uncPoints + 4 + 8 * points + 4 + points * (4 + 8 * uncPoints) + 4 +
           8 * years;
}

size_t metricRecordBytes(const TQuorConfig& c, const TMetricDef& d) {
    return savedRecordBytes(c.QuantilePoints.size(), c.UncQuantilePoints.size(),
                            d.SaveByYear ? static_cast<size_t>(c.YearsOfAnalysis()) : 0);
}

// Every metric's record as a fresh saver writes it: what a category holds
// before its first final output, and what a category never reached holds
// after it.
std::vector<uint8_t> freshRecordBlock(const TQuorConfig& c, const TMetricList& metrics) {
    BinaryWriter w;
    size_t total = 0;
    for (size_t m = 0; m < metrics.Count(); ++m) total += metricRecordBytes(c, *metrics.Store(m).MetricDef);
    w.reserve(total);
    for (size_t m = 0; m < metrics.Count(); ++m) TMetricSaver(c, *metrics.Store(m).MetricDef).SaveToStream(w);
    return w.take();
}

}  // namespace

// ---------------------------------------------------------------- category

TCategoryMetrics::TCategoryMetrics(const TQuorConfig& aConfig, const TMetricList& aMetricList, std::string aName,
                                   std::string aFilter)
    : Name(std::move(aName)),
      Filter(std::move(aFilter)),
      config_(aConfig),
      metrics_(aMetricList),
      points_(aConfig.QuantilePoints.size()) {
    const size_t M = aMetricList.Count();
    const size_t years = static_cast<size_t>(aConfig.YearsOfAnalysis());
    const TStreamQuantiles fresh = newSummary(aConfig);
    const TStreamQuantiles freshIgnoringZeros = newSummary(aConfig, true);
    trial_.reserve(M);
    tmpYearly.reserve(M);
    UnctmpYearly.reserve(M);
    for (size_t m = 0; m < M; ++m) {
        const TMetricDef& d = *aMetricList.Store(m).MetricDef;
        trial_.push_back(d.IgnoreZeros ? freshIgnoringZeros : fresh);
        tmpYearly.emplace_back(d.SaveByYear ? years : 0, 0.0);
        UnctmpYearly.emplace_back(d.SaveByYear ? years : 0, 0.0);
    }
}

bool TCategoryMetrics::byYear(size_t m) const { return metrics_.Store(m).MetricDef->SaveByYear; }

void TCategoryMetrics::enterRows() const {
    if (owner_) owner_->enterRows();
}

template <class F>
void TCategoryMetrics::replayPending(size_t m, F&& add) const {
    const size_t S = stride(), M = trial_.size();
    const bool regular = !metrics_.Store(m).MetricDef->CategoryOnly;
    auto specials = [&](uint32_t close) {
        for (const TSpecialPoint& p : pendingSpecial_)
            if (p.Close == close && p.Summary / S == m) add(p.Summary - m * S, p.Value);
    };
    for (uint32_t c = 0; c < pendingCloses_; ++c) {
        specials(c);
        if (!regular) continue;
        const double* block = &pendingBlocks_[(c * M + m) * S];
        for (size_t k = 0; k < S; ++k) add(k, block[k]);
    }
    specials(pendingCloses_);
}

void TCategoryMetrics::enterPending() const {
    if (across_.empty()) across_.assign(metrics_.Count() * stride(), newSummary(config_));
    if (pendingCloses_ > 0 || !pendingSpecial_.empty())
        for (size_t m = 0; m < trial_.size(); ++m) {
            TStreamQuantiles* s = &across_[m * stride()];
            replayPending(m, [s](size_t k, double v) { s[k].AddPoint(v, 1); });
        }
    pendingBlocks_.clear();
    pendingSpecial_.clear();
    pendingCloses_ = 0;
}

void TCategoryMetrics::addSpecial(size_t summary, double value) {
    fixRecords();
    if (!across_.empty())
        across_[summary].AddPoint(value, 1);
    else
        pendingSpecial_.push_back({pendingCloses_, static_cast<uint32_t>(summary), value});
}

const TStreamQuantiles& TCategoryMetrics::TrialSummary(size_t m) const {
    enterRows();
    TStreamQuantiles& t = trial_.at(m);
    t.BuildRun(trialWeights_);
    return t;
}

const TStreamQuantiles& TCategoryMetrics::QuantileSummary(size_t m, size_t j) const {
    enterPending();
    if (j >= points_) throw std::out_of_range("Quantile point " + std::to_string(j) + " is not one of the run's");
    return across_.at(m * stride() + j);
}

const TStreamQuantiles& TCategoryMetrics::SumSummary(size_t m) const {
    enterPending();
    return across_.at(sumIndex(m));
}

const TStreamQuantiles& TCategoryMetrics::MeanSummary(size_t m) const {
    enterPending();
    return across_.at(meanIndex(m));
}

void TCategoryMetrics::CollectVariability(double wgt) {
    try {
        enterRows();
        ++fN;
        const size_t earlier = trialWeights_.size();
        trialWeights_.push_back(wgt);
        const size_t M = trial_.size();
        for (size_t m = 0; m < M; ++m) {
            const TMetricStore& store = metrics_.Store(m);
            const TMetricDef& d = *store.MetricDef;
            if (d.CategoryOnly) continue;
            const TMetricOutput& out = *store.Output;
            if (d.SaveVariability || d.SaveByYear)
                addVariabilityOrYearly(m, d, out, wgt);
            else
                trial_[m].AddPointLogged(out.CurMean, wgt, std::span<const double>(trialWeights_).first(earlier));
        }
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string(e.what()) + " in collectVariability");
    }
}

void TCategoryMetrics::addVariabilityOrYearly(size_t m, const TMetricDef& d, const TMetricOutput& out, double wgt) {
    TStreamQuantiles& trial = trial_[m];
    if (d.SaveVariability) {
        trial.ReserveTuples(out.CurPercs.size());
        for (double p : out.CurPercs) trial.AddPoint(p, fVarWght * wgt);
    } else {
        TVec& sums = tmpYearly[m];
        for (size_t y = 0; y < sums.size() && y < out.CurYearly.size(); ++y) sums[y] += wgt * out.CurYearly[y];
        if (!out.CurYearly.empty()) trial.AddPoint(out.CurYearly.back(), wgt);
    }
}

void TCategoryMetrics::CollectUncertainty() {
    enterRows();
    closeTrial();
}

void TCategoryMetrics::closeTrial() {
    size_t m = 0, j = 0;
    try {
        fixRecords();
        ++fUncN;
        const TDoubleArray& points = config_.QuantilePoints;
        const size_t S = stride(), M = trial_.size();
        // A trial's points wait as one block of stride() values per metric
        // (the slots of category-only metrics stay unused).
        double* block = nullptr;
        if (across_.empty() && M > 0) {
            pendingBlocks_.reserve(pendingBlocks_.size() + M * S);  // exactly: a few trials at most
            pendingBlocks_.resize(pendingBlocks_.size() + M * S, 0.0);
            block = &pendingBlocks_[pendingBlocks_.size() - M * S];
        }
        auto add = [&](size_t summary, double v) {
            if (block) block[summary] = v;
            else across_[summary].AddPoint(v, 1);
        };
        std::vector<double> quantiles(points.size());
        for (m = 0; m < M; ++m) {
            if (metrics_.Store(m).MetricDef->CategoryOnly) continue;
            const TStreamQuantiles& trial = trial_[m];
            const size_t P = std::min(points.size(), points_);
            trial.QuantileEach(std::span<const double>(points).first(P), std::span<double>(quantiles).first(P));
            for (j = 0; j < P; ++j) add(m * S + j, quantiles[j]);
            add(sumIndex(m), trial.Sum());
            // A trial without member systems has no yearly mean; 0 x 1/0
            // would spoil the accumulated vector for the rest of the run.
            if (byYear(m) && fN > 0)
                for (size_t y = 0; y < tmpYearly[m].size(); ++y) UnctmpYearly[m][y] += tmpYearly[m][y] / fN;
            add(meanIndex(m), trial.Mean());
        }
        if (block) {
            // A run of many trials builds the summaries after its first few.
            if (++pendingCloses_ >= 4) enterPending();
        }
        for (m = 0; m < trial_.size(); ++m) {
            std::fill(tmpYearly[m].begin(), tmpYearly[m].end(), 0.0);
            trial_[m].Reset();
        }
        trialWeights_.clear();
        fN = 0;
    } catch (const std::exception& e) {
        throw std::runtime_error("error in CollectUncertainty " + std::to_string(m) + "," + std::to_string(j) +
                                 ",msg:" + e.what());
    }
}

size_t TCategoryMetrics::recordBytes(size_t m) const {
    return metricRecordBytes(config_, *metrics_.Store(m).MetricDef);
}

namespace {

// What an across-trial summary answers after at most one point of weight 1,
// worked out without building it: the state of a run of one trial, where a
// summary per quantile point and metric would otherwise be built and queried
// only to give back the one value each received. The numbers are the
// summary's: a value that is not finite is dropped; one that is enters
// censored, as the one tuple that every quantile returns; the mean is the
// weighted sum over the weight, (0 + v x 1) / (0 + 1), which is v except
// that -0 gives +0.
class TOnePointSummary {
public:
    // False when this is a second accepted point: the summary is needed.
    bool add(double v) {
        if (!std::isfinite(v)) return true;
        if (fHas) return false;
        fHas = true;
        fValue = std::clamp(v, kLowCensor, kHighCensor);
        return true;
    }
    double Mean() const { return fHas ? (0.0 + fValue * 1.0) / (0.0 + 1.0) : 0.0; }
    double Quantile(double) const { return fHas ? fValue : 0.0; }

private:
    bool fHas = false;
    double fValue = 0;
};

}  // namespace

template <class Summary>
void TCategoryMetrics::writeRecord(size_t m, const Summary* s, uint8_t*& out) const {
    const TDoubleArray& unc = config_.UncQuantilePoints;
    const size_t P = points_, U = unc.size();
    const Summary& sum = s[P];
    const Summary& mean = s[P + 1];
    putF64(out, mean.Mean());
    putI32(out, highIndex(U));
    for (size_t i = 0; i < U; ++i) putF64(out, mean.Quantile(unc[i]));
    putF64(out, sum.Mean());
    putI32(out, highIndex(U));
    for (size_t i = 0; i < U; ++i) putF64(out, sum.Quantile(unc[i]));
    putI32(out, highIndex(P));
    for (size_t j = 0; j < P; ++j) putF64(out, s[j].Mean());
    putI32(out, highIndex(P));
    for (size_t j = 0; j < P; ++j) {
        putI32(out, highIndex(U));
        for (size_t k = 0; k < U; ++k) putF64(out, s[j].Quantile(unc[k]));
    }
    if (byYear(m)) {
        const TVec& y = UnctmpYearly[m];
        putI32(out, highIndex(y.size()));
        for (double v : y) putF64(out, v);
    } else {
        putI32(out, -1);
    }
}

void TCategoryMetrics::computeRecords(std::vector<uint8_t>& records) const {
    const size_t M = trial_.size();
    size_t total = 0;
    for (size_t m = 0; m < M; ++m) total += recordBytes(m);
    records.resize(total);
    uint8_t* out = records.data();
    if (!across_.empty()) {
        enterPending();
        for (size_t m = 0; m < M; ++m) writeRecord(m, &across_[m * stride()], out);
        return;
    }
    // The waiting points, metric by metric in arrival order, enter a set of
    // scratch summaries that serves each metric in turn; while each takes
    // one point at most (a run of one trial) the answers need none.
    const TStreamQuantiles fresh = newSummary(config_);
    std::vector<TStreamQuantiles> scratch;
    std::vector<TOnePointSummary> single(stride());
    for (size_t m = 0; m < M; ++m) {
        std::fill(single.begin(), single.end(), TOnePointSummary());
        bool one = true;
        replayPending(m, [&](size_t k, double v) { one = single[k].add(v) && one; });
        if (one) {
            writeRecord(m, single.data(), out);
            continue;
        }
        scratch.resize(stride(), fresh);
        for (TStreamQuantiles& q : scratch) q = fresh;
        replayPending(m, [&](size_t k, double v) { scratch[k].AddPoint(v, 1); });
        writeRecord(m, scratch.data(), out);
    }
}

// The final numbers are those of the state at this call. They are written
// out only when needed: when the file is saved (straight into it), or when
// the state is about to change while they are still wanted.
void TCategoryMetrics::GenerateFinalOutput() {
    final_ = true;
    records_.clear();
}

void TCategoryMetrics::fixRecords() {
    if (final_ && records_.empty()) computeRecords(records_);
}

const std::vector<uint8_t>& TCategoryMetrics::recordsFor(std::vector<uint8_t>& scratch,
                                                         const std::vector<uint8_t>& fresh) const {
    if (!records_.empty()) return records_;
    if (!final_) return fresh;
    computeRecords(scratch);
    return scratch;
}

TMetricSaver TCategoryMetrics::Result(size_t m) const {
    const TMetricDef& d = *metrics_.Store(m).MetricDef;
    if (!final_) return TMetricSaver(config_, d);
    std::vector<uint8_t> scratch;
    const std::vector<uint8_t>& records = recordsFor(scratch, scratch);
    size_t at = 0;
    for (size_t k = 0; k < m; ++k) at += recordBytes(k);
    TStoredReader r(records.data() + at, recordBytes(m), "the record of " + d.Name + " in " + Name);
    return TMetricSaver::createFromStream(r);
}

void TCategoryMetrics::SaveResultsToStream(BinaryWriter& s) const {
    std::vector<uint8_t> scratch;
    const std::vector<uint8_t>& records = final_ ? recordsFor(scratch, scratch) : freshRecordBlock(config_, metrics_);
    s.bytes(records.data(), records.size());
}

void TCategoryMetrics::SaveToStream(BinaryWriter& s) const {
    enterPending();
    const size_t M = trial_.size();
    const int32_t high = highIndex(M);
    s.i32(high);
    for (size_t m = 0; m < UnctmpYearly.size(); ++m)
        if (byYear(m)) WriteDoubleVector(s, UnctmpYearly[m]);
    s.i32(high);
    for (size_t m = 0; m < M; ++m) {
        s.i32(highIndex(points_));
        for (size_t j = 0; j < points_; ++j) across_[m * stride() + j].SaveToStream(s);
    }
    s.i32(high);
    for (size_t m = 0; m < M; ++m) across_[sumIndex(m)].SaveToStream(s);
    s.i32(high);
    for (size_t m = 0; m < M; ++m) across_[meanIndex(m)].SaveToStream(s);
}

TCategoryMetrics::Checkpoint TCategoryMetrics::ReadCheckpoint(TStoredReader& s) const {
    enterPending();
    const size_t M = trial_.size();
    auto expectCount = [&](size_t expected, const char* what) {
        const size_t at = s.offset();
        const int32_t high = s.i32(what);
        if (int64_t(high) + 1 != int64_t(expected))
            s.failAt(at, std::string(what) + " " + std::to_string(int64_t(high) + 1) + " in the checkpoint of \"" +
                             Name + "\", the category has " + std::to_string(expected));
    };
    Checkpoint c;
    expectCount(M, "yearly vector count");
    c.yearly = UnctmpYearly;
    for (size_t m = 0; m < M; ++m) {
        if (!byYear(m)) continue;
        const size_t at = s.offset();
        TVec v = ReadDoubleVector(s, "a yearly vector");
        if (v.size() != UnctmpYearly[m].size())
            s.failAt(at, "a yearly vector of " + std::to_string(v.size()) + " values in the checkpoint of \"" + Name +
                             "\", the category keeps " + std::to_string(UnctmpYearly[m].size()));
        c.yearly[m] = std::move(v);
    }
    expectCount(M, "metric count of the quantile summaries");
    c.across = across_;
    for (size_t m = 0; m < M; ++m) {
        expectCount(points_, "quantile point count");
        for (size_t j = 0; j < points_; ++j) c.across[m * stride() + j].LoadFromStream(s);
    }
    expectCount(M, "metric count of the sum summaries");
    for (size_t m = 0; m < M; ++m) c.across[sumIndex(m)].LoadFromStream(s);
    expectCount(M, "metric count of the mean summaries");
    for (size_t m = 0; m < M; ++m) c.across[meanIndex(m)].LoadFromStream(s);
    return c;
}

void TCategoryMetrics::ApplyCheckpoint(Checkpoint&& c) {
    fixRecords();
    UnctmpYearly = std::move(c.yearly);
    across_ = std::move(c.across);
    pendingBlocks_.clear();
    pendingSpecial_.clear();
    pendingCloses_ = 0;
}

void TCategoryMetrics::LoadFromStream(TStoredReader& s) { ApplyCheckpoint(ReadCheckpoint(s)); }

void TCategoryMetrics::AddCategoryMetrics(const TCategoryMetrics& other) {
    size_t m = 0, j = 0;
    try {
        if (other.trial_.size() != trial_.size())
            throw std::invalid_argument("the other category has " + std::to_string(other.trial_.size()) +
                                        " metrics, this one " + std::to_string(trial_.size()));
        if (other.points_ != points_) throw std::invalid_argument("the quantile points differ");
        fixRecords();
        enterPending();
        other.enterPending();
        ++fUncN;
        for (m = 0; m < trial_.size(); ++m) {
            for (j = 0; j < points_; ++j) across_[m * stride() + j].AddQuantiles(other.across_[m * stride() + j]);
            across_[sumIndex(m)].AddQuantiles(other.across_[sumIndex(m)]);
            for (size_t y = 0; y < UnctmpYearly[m].size() && y < other.UnctmpYearly[m].size(); ++y)
                UnctmpYearly[m][y] += other.UnctmpYearly[m][y];
            across_[meanIndex(m)].AddQuantiles(other.across_[meanIndex(m)]);
        }
    } catch (const std::exception& e) {
        throw std::runtime_error("error in AddCat " + std::to_string(m) + "," + std::to_string(j) + " " + e.what());
    }
}

namespace {

template <class F>
int64_t overSummaries(const std::vector<TStreamQuantiles>& trial, const std::vector<TStreamQuantiles>& across,
                      size_t stride, F f) {
    int64_t total = 0;
    for (size_t m = 0; m < trial.size(); ++m) {
        const TStreamQuantiles* s = &across[m * stride];
        total += f(trial[m]) + f(s[stride - 2]) + f(s[stride - 1]);
        for (size_t j = 0; j + 2 < stride; ++j) total += f(s[j]);
    }
    return total;
}

}  // namespace

int64_t TCategoryMetrics::MemSize() const {
    enterRows();
    enterPending();
    return overSummaries(trial_, across_, stride(), [](const TStreamQuantiles& q) { return int64_t(q.MemSize()); });
}

int64_t TCategoryMetrics::NANINFCount() const {
    enterRows();
    enterPending();
    return overSummaries(trial_, across_, stride(),
                         [](const TStreamQuantiles& q) { return int64_t(q.fNANInfCounter); });
}

int64_t TCategoryMetrics::AggPoints() const {
    enterRows();
    enterPending();
    return overSummaries(trial_, across_, stride(), [](const TStreamQuantiles& q) { return q.NumPoints(); });
}

// ---------------------------------------------------------------- list

namespace {

// Small enough that what is left at the end of a loop enters quickly, large
// enough that a summary's tuples serve several systems at a time.
constexpr size_t RowsPerBuffer = 32;

}  // namespace

TCategoryList::TCategoryList(const TQuorConfig& aConfig, const TMetricList& aMetricList, std::string aFilename)
    : fMetricList(aMetricList), fConfig(aConfig), fFilename(std::move(aFilename)) {
    if (!aMetricList.AddingDone())
        throw std::logic_error("Output categories created before the metric list's DoneAddingOutputs");
    fNames.push_back(AllCategoryName);
    fFilters.emplace_back();
    for (const auto& def : aConfig.OCategoryDefs) {
        fNames.push_back(def->Name);
        fFilters.push_back(def->GetFilter());
    }
    fCategories.resize(fNames.size());
    fFilling.Entries.resize(fNames.size());
    fEntering.Entries.resize(fNames.size());
    fUntouched = std::make_unique<TCategoryMetrics>(aConfig, aMetricList, std::string(), std::string());
    fUntouched->owner_ = this;
    for (size_t m = 0; m < aMetricList.Count(); ++m) {
        const TMetricDef& d = *aMetricList.Store(m).MetricDef;
        if (d.CategoryOnly) continue;
        (d.SaveVariability || d.SaveByYear ? fEagerMetrics : fPlainMetrics).push_back(m);
    }
    for (size_t m : fPlainMetrics) fPlainMeans.push_back(&aMetricList.Store(m).Output->CurMean);
    // fUntouched is only read until the next wait for the thread: everything
    // that reads or changes the categories enters the buffered rows first
    // (enterRows), which waits for the thread and drops the spares left.
    fSpares.resize(fNames.size());
    fBeside.Post([this] {
        for (size_t k = 0; k < fSpares.size(); ++k) {
            fSpares[k] = std::make_unique<TCategoryMetrics>(*fUntouched);
            fSparesReady.store(k + 1, std::memory_order_release);
        }
    });
}

TCategoryList::~TCategoryList() = default;

void TCategoryList::checkIndex(int Cat) const {
    if (Cat < 0 || static_cast<size_t>(Cat) >= fNames.size())
        throw std::out_of_range("Category index " + std::to_string(Cat) + " is outside the list of " +
                                std::to_string(fNames.size()) + " output categories (0 to " +
                                std::to_string(fNames.size() - 1) + ")");
}

TCategoryMetrics& TCategoryList::built(size_t i) const {
    std::unique_ptr<TCategoryMetrics>& c = fCategories[i];
    if (!c) {
        if (fSparesTaken < fSparesReady.load(std::memory_order_acquire))
            c = std::move(fSpares[fSparesTaken++]);
        else
            c = std::make_unique<TCategoryMetrics>(*fUntouched);
        c->Name = fNames[i];
        c->Filter = fFilters[i];
    }
    return *c;
}

TCategoryMetrics& TCategoryList::Category(size_t i) {
    return const_cast<TCategoryMetrics&>(std::as_const(*this).Category(i));
}

const TCategoryMetrics& TCategoryList::Category(size_t i) const {
    if (i >= fNames.size())
        throw std::out_of_range("Category " + std::to_string(i) + " is outside the list of " +
                                std::to_string(fNames.size()) + " output categories");
    enterRows();
    return built(i);
}

size_t TCategoryList::captureRow() const {
    if (fFilling.Rows == RowsPerBuffer) passRows();
    if (fFilling.Values.empty()) fFilling.Values.resize(fPlainMetrics.size() * RowsPerBuffer);
    const size_t row = fFilling.Rows++;
    for (size_t k = 0; k < fPlainMeans.size(); ++k) fFilling.Values[k * RowsPerBuffer + row] = *fPlainMeans[k];
    return row;
}

void TCategoryList::passRows() const {
    fBeside.Wait();
    std::swap(fFilling, fEntering);
    fBeside.Post([this] { enterBuffer(fEntering); });
}

void TCategoryList::enterRows() const {
    fBeside.Wait();
    dropSpares();
    enterBuffer(fFilling);
}

void TCategoryList::dropSpares() const {
    // Whoever enters the rows is about to read the categories or change
    // them, fUntouched included: a spare made before that change would be
    // a copy of a state that is gone.
    fSpares.clear();
    fSparesReady.store(0, std::memory_order_relaxed);
    fSparesTaken = 0;
}

void TCategoryList::enterBuffer(TRowBuffer& b) const {
    if (b.Rows == 0) return;
    for (size_t cat : b.Categories) enterCategory(b, cat);
    b.Categories.clear();
    b.Rows = 0;
}

void TCategoryList::enterCategory(TRowBuffer& b, size_t cat) const {
    std::vector<TRowEntry>& entries = b.Entries[cat];
    if (entries.empty()) return;
    TCategoryMetrics& c = *fCategories[cat];
    for (const TRowEntry& e : entries) c.trialWeights_.push_back(e.Weight);
    const std::span<const double> weights(c.trialWeights_);
    std::vector<double>& batch = b.Batch;
    batch.resize(entries.size());
    for (size_t k = 0; k < fPlainMetrics.size(); ++k) {
        const double* values = &b.Values[k * RowsPerBuffer];
        for (size_t j = 0; j < entries.size(); ++j) batch[j] = values[entries[j].Row];
        c.trial_[fPlainMetrics[k]].AddPointsLogged(batch, weights);
    }
    entries.clear();
}

void TCategoryList::CollectVariability(int Cat, double Wgt) { CollectVariability(std::vector<int>{Cat}, Wgt); }

void TCategoryList::CollectVariability(const std::vector<int>& Cats, double Wgt) {
    if (fClosing) {
        fBeside.Wait();
        fClosing = false;
    }
    // Every index is checked before the system enters any category: one
    // outside the list must not leave the system counted in some of them.
    for (int Cat : Cats) checkIndex(Cat);
    size_t row = SIZE_MAX;
    for (int Cat : Cats) {
        const size_t i = static_cast<size_t>(Cat);
        TCategoryMetrics& c = built(i);
        if (row == SIZE_MAX) row = captureRow();
        // What is not a plain mean (variability and by-year metrics) goes in
        // at once; only the plain means wait for the buffer.
        ++c.fN;
        for (size_t m : fEagerMetrics) {
            const TMetricStore& store = fMetricList.Store(m);
            c.addVariabilityOrYearly(m, *store.MetricDef, *store.Output, Wgt);
        }
        std::vector<TRowEntry>& entries = fFilling.Entries[i];
        if (entries.empty()) fFilling.Categories.push_back(i);
        entries.push_back({static_cast<uint32_t>(row), Wgt});
    }
}

TCategoryList::TSpecialMetrics TCategoryList::specialMetrics() const {
    const std::string& option = fConfig.OptionName;
    const std::string costKey = MetricKey(TotalRuleCostName, option, fConfig.DiscountRate);
    const std::string benefitKey = MetricKey(TotalAnnualBenefitsName, option, fConfig.DiscountRate);
    const std::string ratioKey = MetricKey(BenefitCostRatioName, option, 0);
    const std::string netKey = MetricKey(AnnualNetBenefitsName, option, 0);
    TSpecialMetrics k;
    for (size_t m = 0; m < fMetricList.Count(); ++m) {
        const std::string& name = fMetricList.Store(m).MetricDef->Name;
        if (sameTextAscii(name, costKey)) k.Cost = m;
        else if (sameTextAscii(name, benefitKey)) k.Benefit = m;
        else if (sameTextAscii(name, ratioKey)) k.Ratio = m;
        else if (sameTextAscii(name, netKey)) k.Net = m;
    }
    return k;
}

void TCategoryList::addSpecialMetrics(TCategoryMetrics& c, const TSpecialMetrics& k) {
    const double C = k.Cost == TSpecialMetrics::None ? 0.0 : c.trial_[k.Cost].Sum();
    const double B = k.Benefit == TSpecialMetrics::None ? 0.0 : c.trial_[k.Benefit].Sum();
    // B / C is not finite when C = 0; the summary drops it.
    if (k.Ratio != TSpecialMetrics::None) c.addSpecial(c.meanIndex(k.Ratio), B / C);
    if (k.Net != TSpecialMetrics::None) c.addSpecial(c.meanIndex(k.Net), B - C);
}

void TCategoryList::GenerateSpecialMetrics() {
    enterRows();
    const TSpecialMetrics k = specialMetrics();
    for (auto& c : fCategories)
        if (c) addSpecialMetrics(*c, k);
    addSpecialMetrics(*fUntouched, k);
}

void TCategoryList::CollectUncertainty() {
    fBeside.Wait();
    dropSpares();
    // What a run does next (its other files, freeing its pricing) does not
    // read the categories, so the close overlaps it.
    fClosing = true;
    fBeside.Post([this] { closeTrial(); });
}

void TCategoryList::closeTrial() {
    // The same as entering the buffered systems, GenerateSpecialMetrics and
    // every category's CollectUncertainty, each in turn for all categories:
    // each step of a category reads and changes that category alone. Done
    // a category at a time, its several hundred summaries are still in
    // cache for the later steps.
    const TSpecialMetrics k = specialMetrics();
    for (size_t i = 0; i < fCategories.size(); ++i) {
        if (!fCategories[i]) continue;
        enterCategory(fFilling, i);
        addSpecialMetrics(*fCategories[i], k);
        fCategories[i]->closeTrial();
    }
    fFilling.Categories.clear();
    fFilling.Rows = 0;
    addSpecialMetrics(*fUntouched, k);  // never has systems waiting
    fUntouched->closeTrial();
}

void TCategoryList::GenerateFinalOutput() {
    enterRows();
    for (auto& c : fCategories)
        if (c) c->GenerateFinalOutput();
    // Every category not reached writes these same records.
    fUntouched->GenerateFinalOutput();
    fUntouched->fixRecords();
}

const std::vector<uint8_t>& TCategoryList::freshRecords() const {
    if (fFreshRecords.empty()) fFreshRecords = freshRecordBlock(fConfig, fMetricList);
    return fFreshRecords;
}

namespace {

// Everything before the categories: the metric definitions and the two sets
// of points.
std::vector<uint8_t> outputHead(const TQuorConfig& config, const TMetricList& metrics, size_t categories) {
    BinaryWriter w;
    w.reserve(64 + metrics.Count() * MetricDefBytes + 8 * (config.QuantilePoints.size() + config.UncQuantilePoints.size()));
    w.i32(static_cast<int32_t>(metrics.Count()));
    for (size_t m = 0; m < metrics.Count(); ++m) {
        const auto rec = metrics.Store(m).MetricDef->ToBytes();
        w.bytes(rec.data(), rec.size());
    }
    WriteHighIndexDoubles(w, config.QuantilePoints);
    WriteHighIndexDoubles(w, config.UncQuantilePoints);
    w.i32(static_cast<int32_t>(categories));
    return w.take();
}

// A category's name and filter as the file keeps them before its records.
std::vector<uint8_t> categoryTexts(const std::string& name, const std::string& filter) {
    BinaryWriter w;
    WriteStreamString(w, name);
    WriteStreamString(w, filter);
    return w.take();
}

}  // namespace

std::function<std::span<const uint8_t>()> TCategoryList::outputPieces(size_t* size) const {
    enterRows();
    // The records of the categories that make them from their state are made
    // on the list's thread a few categories at a time, two groups ahead of
    // the one being written, in three sets of reused buffers: the file is
    // never held whole, and the list's thread always has the next group
    // waiting instead of sleeping until the writer asks for it.
    constexpr size_t Group = 4, Sets = 3;
    struct State {
        std::vector<uint8_t> head, scratch;
        std::vector<std::vector<uint8_t>> texts;       // per category
        std::vector<size_t> made;                      // the categories that make theirs, in order
        std::vector<uint8_t> records[Sets][Group];     // group g of `made` goes to set g % Sets
        std::future<void> ready[Sets];
        size_t served = 0;                             // of `made`
        size_t next = 0;                               // category
        bool headDone = false, textsDone = false;
    };
    auto st = std::make_shared<State>();
    st->head = outputHead(fConfig, fMetricList, fNames.size());
    auto category = [this](size_t i) -> const TCategoryMetrics& {
        return fCategories[i] ? *fCategories[i] : *fUntouched;
    };
    bool freshWanted = false;  // by a category before any GenerateFinalOutput
    for (size_t i = 0; i < fNames.size(); ++i) {
        const TCategoryMetrics& c = category(i);
        if (!c.records_.empty()) continue;
        if (c.final_)
            st->made.push_back(i);
        else
            freshWanted = true;
    }
    // Made now, not by whoever pulls the pieces; after a run's final output
    // no category reads it.
    static const std::vector<uint8_t> unwanted;
    const std::vector<uint8_t>& fresh = freshWanted ? freshRecords() : unwanted;
    // Every category's records have one layout, whichever way they are made.
    size_t recordBytes = 0;
    for (size_t m = 0; m < fMetricList.Count(); ++m) recordBytes += fUntouched->recordBytes(m);
    size_t total = st->head.size() + fNames.size() * recordBytes;
    for (size_t i = 0; i < fNames.size(); ++i) {
        st->texts.push_back(categoryTexts(fNames[i], fFilters[i]));
        total += st->texts.back().size();
    }
    if (size) *size = total;
    // The task holds the state: a writer that fails may leave it running.
    // Its outcome goes to the writer through its own future only.
    auto makeGroup = [this, st, category](size_t g) {
        if (g * Group >= st->made.size()) return;
        auto done = std::make_shared<std::promise<void>>();
        st->ready[g % Sets] = done->get_future();
        fBeside.Post([st, category, g, done] {
            try {
                for (size_t j = g * Group; j < std::min(st->made.size(), (g + 1) * Group); ++j)
                    category(st->made[j]).computeRecords(st->records[g % Sets][j % Group]);
                done->set_value();
            } catch (...) {
                done->set_exception(std::current_exception());
            }
        });
    };
    for (size_t g = 0; g + 1 < Sets; ++g) makeGroup(g);
    return [this, st, &fresh, category, makeGroup]() -> std::span<const uint8_t> {
        if (!st->headDone) {
            st->headDone = true;
            return st->head;
        }
        while (st->next < fNames.size()) {
            const size_t i = st->next;
            if (!st->textsDone) {
                st->textsDone = true;
                return st->texts[i];
            }
            st->textsDone = false;
            ++st->next;
            if (st->served < st->made.size() && st->made[st->served] == i) {
                const size_t j = st->served++, g = j / Group;
                if (j % Group == 0) {
                    st->ready[g % Sets].get();
                    makeGroup(g + Sets - 1);  // into the set of the group before, written by now
                }
                const std::vector<uint8_t>& records = st->records[g % Sets][j % Group];
                if (!records.empty()) return records;
                continue;
            }
            const std::vector<uint8_t>& records = category(i).recordsFor(st->scratch, fresh);
            if (!records.empty()) return records;
        }
        return {};
    };
}

std::vector<uint8_t> TCategoryList::CategoryOutputBytes() const {
    size_t size = 0;
    const auto next = outputPieces(&size);
    std::vector<uint8_t> out;
    out.reserve(size);
    for (std::span<const uint8_t> p = next(); !p.empty(); p = next()) out.insert(out.end(), p.begin(), p.end());
    // The size the file's writer is told beforehand must be the file's.
    if (out.size() != size)
        throw std::logic_error("The category output came to " + std::to_string(out.size()) + " bytes, not the " +
                               std::to_string(size) + " worked out beforehand");
    return out;
}

void TCategoryList::SaveCategoryOutput() const { PrepareSave()(); }

std::function<void()> TCategoryList::PrepareSave() const {
    return PrepareSave([] {});
}

std::function<void()> TCategoryList::PrepareSave(std::function<void()> listRead) const {
    size_t size = 0;
    auto next = outputPieces(&size);
    return [next = std::move(next), file = fFilename, size, listRead = std::move(listRead)] {
        bool told = false;
        auto tell = [&] {
            if (told) return;
            told = true;
            listRead();
        };
        try {
            replaceFileBytes(file, [&] {
                const std::span<const uint8_t> piece = next();
                if (piece.empty()) tell();
                return piece;
            }, Durability::Rerunnable, size);
        } catch (...) {
            tell();  // a writer that failed reads the list no more either
            throw;
        }
    };
}

std::vector<uint8_t> TCategoryList::UntouchedOutputBytes(const TQuorConfig& aConfig,
                                                         const TMetricList& aMetricList) {
    return TUntouchedCategoryOutput(aConfig, aMetricList).Bytes();
}

// ---------------------------------------------------------------- untouched file

TUntouchedCategoryOutput::TUntouchedCategoryOutput(const TQuorConfig& aConfig, const TMetricList& aMetricList) {
    if (!aMetricList.AddingDone())
        throw std::logic_error("Output categories written before the metric list's DoneAddingOutputs");
    fHead = outputHead(aConfig, aMetricList, 1 + aConfig.OCategoryDefs.size());
    // A summary that never received a point reads 0 throughout, as does a
    // yearly sum never added to: every category's records are a fresh
    // saver's, the same for all categories, so they are made once.
    fRecords = freshRecordBlock(aConfig, aMetricList);
    fTexts.push_back(categoryTexts(AllCategoryName, ""));
    for (const auto& def : aConfig.OCategoryDefs) fTexts.push_back(categoryTexts(def->Name, def->GetFilter()));
}

std::vector<std::span<const uint8_t>> TUntouchedCategoryOutput::pieces() const {
    std::vector<std::span<const uint8_t>> parts;
    parts.reserve(1 + 2 * fTexts.size());
    parts.emplace_back(fHead);
    for (const auto& t : fTexts) {
        parts.emplace_back(t);
        parts.emplace_back(fRecords);
    }
    return parts;
}

void TUntouchedCategoryOutput::Save(const std::string& aFilename) const {
    replaceFileBytes(aFilename, pieces(), Durability::Rerunnable);
}

PreparedReplacement TUntouchedCategoryOutput::Prepare(const std::string& aFilename) const {
    return prepareFileBytes(aFilename, pieces(), Durability::Rerunnable);
}

std::vector<uint8_t> TUntouchedCategoryOutput::Bytes() const {
    std::vector<uint8_t> out;
    for (const auto& p : pieces()) out.insert(out.end(), p.begin(), p.end());
    return out;
}

void TCategoryList::SaveToStream(BinaryWriter& s) const {
    enterRows();
    for (size_t i = 0; i < fNames.size(); ++i) (fCategories[i] ? *fCategories[i] : *fUntouched).SaveToStream(s);
}

void TCategoryList::LoadFromStream(TStoredReader& s) {
    enterRows();
    for (size_t i = 0; i < fNames.size(); ++i) built(i);
    std::vector<TCategoryMetrics::Checkpoint> staged;
    staged.reserve(fNames.size());
    for (const auto& c : fCategories) staged.push_back(c->ReadCheckpoint(s));
    for (size_t i = 0; i < fNames.size(); ++i) fCategories[i]->ApplyCheckpoint(std::move(staged[i]));
}

void TCategoryList::AddCategoryList(const TCategoryList& other) {
    if (other.Count() != Count())
        throw std::invalid_argument("A category list of " + std::to_string(other.Count()) +
                                    " categories cannot be added to one of " + std::to_string(Count()));
    enterRows();
    other.enterRows();
    for (size_t i = 0; i < Count(); ++i) {
        // The other list's category as it stands, built or not.
        const TCategoryMetrics& o = other.fCategories[i] ? *other.fCategories[i] : *other.fUntouched;
        built(i).AddCategoryMetrics(o);
    }
}

namespace {

template <class F>
int64_t overCategories(const std::vector<std::unique_ptr<TCategoryMetrics>>& cats, const TCategoryMetrics& untouched,
                       F f) {
    int64_t t = 0, missing = 0;
    for (const auto& c : cats) {
        if (c) t += f(*c);
        else ++missing;
    }
    return missing == 0 ? t : t + missing * f(untouched);
}

}  // namespace

int64_t TCategoryList::MemSize() const {
    return overCategories(fCategories, *fUntouched, [](const TCategoryMetrics& c) { return c.MemSize(); });
}

int64_t TCategoryList::NANINFCount() const {
    return overCategories(fCategories, *fUntouched, [](const TCategoryMetrics& c) { return c.NANINFCount(); });
}

int64_t TCategoryList::AggPoints() const {
    return overCategories(fCategories, *fUntouched, [](const TCategoryMetrics& c) { return c.AggPoints(); });
}

}  // namespace quor
