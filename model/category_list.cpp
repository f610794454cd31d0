#include "model/category_list.h"

#include <stdexcept>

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

// ---------------------------------------------------------------- category

TCategoryMetrics::TCategoryMetrics(const TQuorConfig& aConfig, const TMetricList& aMetricList, std::string aName,
                                   std::string aFilter)
    : Name(std::move(aName)), Filter(std::move(aFilter)), config_(aConfig), metrics_(aMetricList) {
    const size_t M = aMetricList.Count();
    const size_t years = static_cast<size_t>(aConfig.YearsOfAnalysis());
    VariabilityQuants.reserve(M);
    UncertaintyQuants.reserve(M);
    SumUncertaintyQuants.reserve(M);
    MeanUncertainty.reserve(M);
    tmpYearly.reserve(M);
    UnctmpYearly.reserve(M);
    Results.reserve(M);
    const TStreamQuantiles fresh = newSummary(aConfig);
    for (size_t m = 0; m < M; ++m) {
        const TMetricDef& d = *aMetricList.Store(m).MetricDef;
        VariabilityQuants.push_back(newSummary(aConfig, d.IgnoreZeros));
        UncertaintyQuants.emplace_back(aConfig.QuantilePoints.size(), fresh);
        SumUncertaintyQuants.push_back(fresh);
        MeanUncertainty.push_back(fresh);
        tmpYearly.emplace_back(d.SaveByYear ? years : 0, 0.0);
        UnctmpYearly.emplace_back(d.SaveByYear ? years : 0, 0.0);
        Results.emplace_back(aConfig, d);
    }
}

bool TCategoryMetrics::byYear(size_t m) const { return metrics_.Store(m).MetricDef->SaveByYear; }

void TCategoryMetrics::CollectVariability(double wgt) {
    try {
        ++fN;
        // Each summary's tuples are elsewhere in memory and seldom still in
        // cache: the ones a few metrics ahead are asked for in advance.
        constexpr size_t ahead = 4;
        const size_t M = VariabilityQuants.size();
        for (size_t m = 0; m < ahead && m < M; ++m) VariabilityQuants[m].PrefetchForInsert();
        for (size_t m = 0; m < M; ++m) {
            if (m + ahead < M) VariabilityQuants[m + ahead].PrefetchForInsert();
            const TMetricStore& store = metrics_.Store(m);
            const TMetricDef& d = *store.MetricDef;
            if (d.CategoryOnly) continue;
            const TMetricOutput& out = *store.Output;
            TStreamQuantiles& trial = VariabilityQuants[m];
            if (d.SaveVariability) {
                trial.ReserveTuples(out.CurPercs.size());
                for (double p : out.CurPercs) trial.AddPoint(p, fVarWght * wgt);
            } else if (d.SaveByYear) {
                TVec& sums = tmpYearly[m];
                for (size_t y = 0; y < sums.size() && y < out.CurYearly.size(); ++y) sums[y] += wgt * out.CurYearly[y];
                if (!out.CurYearly.empty()) trial.AddPoint(out.CurYearly.back(), wgt);
            } else {
                trial.AddPoint(out.CurMean, wgt);
            }
        }
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string(e.what()) + " in collectVariability");
    }
}

void TCategoryMetrics::CollectUncertainty() {
    size_t m = 0, j = 0;
    try {
        ++fUncN;
        const TDoubleArray& points = config_.QuantilePoints;
        for (m = 0; m < VariabilityQuants.size(); ++m) {
            if (metrics_.Store(m).MetricDef->CategoryOnly) continue;
            const TStreamQuantiles& trial = VariabilityQuants[m];
            for (j = 0; j < points.size() && j < UncertaintyQuants[m].size(); ++j)
                UncertaintyQuants[m][j].AddPoint(trial.Quantile(points[j]), 1);
            SumUncertaintyQuants[m].AddPoint(trial.Sum(), 1);
            // A trial without member systems has no yearly mean; 0 x 1/0
            // would spoil the accumulated vector for the rest of the run.
            if (byYear(m) && fN > 0)
                for (size_t y = 0; y < tmpYearly[m].size(); ++y) UnctmpYearly[m][y] += tmpYearly[m][y] / fN;
            MeanUncertainty[m].AddPoint(trial.Mean(), 1);
        }
        for (m = 0; m < VariabilityQuants.size(); ++m) {
            std::fill(tmpYearly[m].begin(), tmpYearly[m].end(), 0.0);
            VariabilityQuants[m].Reset();
        }
        fN = 0;
    } catch (const std::exception& e) {
        throw std::runtime_error("error in CollectUncertainty " + std::to_string(m) + "," + std::to_string(j) +
                                 ",msg:" + e.what());
    }
}

void TCategoryMetrics::GenerateFinalOutput() {
    const TDoubleArray& unc = config_.UncQuantilePoints;
    for (size_t m = 0; m < Results.size(); ++m) {
        TMetricSaver& r = Results[m];
        r.Mean = MeanUncertainty[m].Mean();
        r.SumMean = SumUncertaintyQuants[m].Mean();
        for (size_t i = 0; i < unc.size() && i < r.UncMean.size(); ++i) {
            r.UncMean[i] = MeanUncertainty[m].Quantile(unc[i]);
            r.UncSum[i] = SumUncertaintyQuants[m].Quantile(unc[i]);
        }
        for (size_t j = 0; j < UncertaintyQuants[m].size() && j < r.QuantileMeans.size(); ++j) {
            r.QuantileMeans[j] = UncertaintyQuants[m][j].Mean();
            for (size_t k = 0; k < unc.size() && k < r.UncQuantiles[j].size(); ++k)
                r.UncQuantiles[j][k] = UncertaintyQuants[m][j].Quantile(unc[k]);
        }
        if (byYear(m)) r.Yearly = UnctmpYearly[m];
    }
}

void TCategoryMetrics::SaveResultsToStream(BinaryWriter& s) const {
    for (const TMetricSaver& r : Results) r.SaveToStream(s);
}

void TCategoryMetrics::SaveToStream(BinaryWriter& s) const {
    const int32_t high = static_cast<int32_t>(VariabilityQuants.size()) - 1;
    s.i32(high);
    for (size_t m = 0; m < UnctmpYearly.size(); ++m)
        if (byYear(m)) WriteDoubleVector(s, UnctmpYearly[m]);
    s.i32(high);
    for (const auto& row : UncertaintyQuants) {
        s.i32(static_cast<int32_t>(row.size()) - 1);
        for (const TStreamQuantiles& q : row) q.SaveToStream(s);
    }
    s.i32(high);
    for (const TStreamQuantiles& q : SumUncertaintyQuants) q.SaveToStream(s);
    s.i32(high);
    for (const TStreamQuantiles& q : MeanUncertainty) q.SaveToStream(s);
}

TCategoryMetrics::Checkpoint TCategoryMetrics::ReadCheckpoint(TStoredReader& s) const {
    const size_t M = VariabilityQuants.size();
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
    c.unc = UncertaintyQuants;
    for (auto& row : c.unc) {
        expectCount(row.size(), "quantile point count");
        for (TStreamQuantiles& q : row) q.LoadFromStream(s);
    }
    expectCount(M, "metric count of the sum summaries");
    c.sum = SumUncertaintyQuants;
    for (TStreamQuantiles& q : c.sum) q.LoadFromStream(s);
    expectCount(M, "metric count of the mean summaries");
    c.mean = MeanUncertainty;
    for (TStreamQuantiles& q : c.mean) q.LoadFromStream(s);
    return c;
}

void TCategoryMetrics::ApplyCheckpoint(Checkpoint&& c) {
    UnctmpYearly = std::move(c.yearly);
    UncertaintyQuants = std::move(c.unc);
    SumUncertaintyQuants = std::move(c.sum);
    MeanUncertainty = std::move(c.mean);
}

void TCategoryMetrics::LoadFromStream(TStoredReader& s) { ApplyCheckpoint(ReadCheckpoint(s)); }

void TCategoryMetrics::AddCategoryMetrics(const TCategoryMetrics& other) {
    size_t m = 0, j = 0;
    try {
        if (other.VariabilityQuants.size() != VariabilityQuants.size())
            throw std::invalid_argument("the other category has " + std::to_string(other.VariabilityQuants.size()) +
                                        " metrics, this one " + std::to_string(VariabilityQuants.size()));
        ++fUncN;
        for (m = 0; m < VariabilityQuants.size(); ++m) {
            if (other.UncertaintyQuants[m].size() != UncertaintyQuants[m].size())
                throw std::invalid_argument("the quantile points differ");
            for (j = 0; j < UncertaintyQuants[m].size(); ++j)
                UncertaintyQuants[m][j].AddQuantiles(other.UncertaintyQuants[m][j]);
            SumUncertaintyQuants[m].AddQuantiles(other.SumUncertaintyQuants[m]);
            for (size_t y = 0; y < UnctmpYearly[m].size() && y < other.UnctmpYearly[m].size(); ++y)
                UnctmpYearly[m][y] += other.UnctmpYearly[m][y];
            MeanUncertainty[m].AddQuantiles(other.MeanUncertainty[m]);
        }
    } catch (const std::exception& e) {
        throw std::runtime_error("error in AddCat " + std::to_string(m) + "," + std::to_string(j) + " " + e.what());
    }
}

namespace {

template <class F>
int64_t overSummaries(const TCategoryMetrics& c, F f) {
    int64_t total = 0;
    for (size_t m = 0; m < c.VariabilityQuants.size(); ++m) {
        total += f(c.VariabilityQuants[m]) + f(c.SumUncertaintyQuants[m]) + f(c.MeanUncertainty[m]);
        for (const TStreamQuantiles& q : c.UncertaintyQuants[m]) total += f(q);
    }
    return total;
}

}  // namespace

int64_t TCategoryMetrics::MemSize() const {
    return overSummaries(*this, [](const TStreamQuantiles& q) { return int64_t(q.MemSize()); });
}

int64_t TCategoryMetrics::NANINFCount() const {
    return overSummaries(*this, [](const TStreamQuantiles& q) { return int64_t(q.fNANInfCounter); });
}

int64_t TCategoryMetrics::AggPoints() const {
    return overSummaries(*this, [](const TStreamQuantiles& q) { return q.NumPoints(); });
}

// ---------------------------------------------------------------- list

TCategoryList::TCategoryList(const TQuorConfig& aConfig, const TMetricList& aMetricList, std::string aFilename)
    : fMetricList(aMetricList), fConfig(aConfig), fFilename(std::move(aFilename)) {
    if (!aMetricList.AddingDone())
        throw std::logic_error("Output categories created before the metric list's DoneAddingOutputs");
    Categories.push_back(std::make_unique<TCategoryMetrics>(aConfig, aMetricList, AllCategoryName, ""));
    for (const auto& def : aConfig.OCategoryDefs)
        Categories.push_back(std::make_unique<TCategoryMetrics>(aConfig, aMetricList, def->Name, def->GetFilter()));
}

void TCategoryList::CollectVariability(int Cat, double Wgt) {
    if (Cat < 0 || static_cast<size_t>(Cat) >= Categories.size())
        throw std::out_of_range("Category index " + std::to_string(Cat) + " is outside the list of " +
                                std::to_string(Categories.size()) + " output categories (0 to " +
                                std::to_string(Categories.size() - 1) + ")");
    Categories[static_cast<size_t>(Cat)]->CollectVariability(Wgt);
}

void TCategoryList::GenerateSpecialMetrics() {
    const std::string& option = fConfig.OptionName;
    const std::string costKey = MetricKey(TotalRuleCostName, option, fConfig.DiscountRate);
    const std::string benefitKey = MetricKey(TotalAnnualBenefitsName, option, fConfig.DiscountRate);
    const std::string ratioKey = MetricKey(BenefitCostRatioName, option, 0);
    const std::string netKey = MetricKey(AnnualNetBenefitsName, option, 0);
    const size_t none = SIZE_MAX;
    size_t cost = none, benefit = none, ratio = none, net = none;
    for (size_t m = 0; m < fMetricList.Count(); ++m) {
        const std::string& name = fMetricList.Store(m).MetricDef->Name;
        if (sameTextAscii(name, costKey)) cost = m;
        else if (sameTextAscii(name, benefitKey)) benefit = m;
        else if (sameTextAscii(name, ratioKey)) ratio = m;
        else if (sameTextAscii(name, netKey)) net = m;
    }
    for (auto& c : Categories) {
        const double C = cost == none ? 0.0 : c->VariabilityQuants[cost].Sum();
        const double B = benefit == none ? 0.0 : c->VariabilityQuants[benefit].Sum();
        // B / C is not finite when C = 0; the summary drops it.
        if (ratio != none) c->MeanUncertainty[ratio].AddPoint(B / C, 1);
        if (net != none) c->MeanUncertainty[net].AddPoint(B - C, 1);
    }
}

void TCategoryList::CollectUncertainty() {
    GenerateSpecialMetrics();
    for (auto& c : Categories) c->CollectUncertainty();
}

void TCategoryList::GenerateFinalOutput() {
    for (auto& c : Categories) c->GenerateFinalOutput();
}

namespace {

size_t savedRecordBytes(const TMetricSaver& r) {
    return 8 * (2 + r.UncMean.size() + r.UncSum.size() + r.QuantileMeans.size() + r.Yearly.size() +
                r.UncQuantiles.size() * (1 + (r.UncQuantiles.empty() ? 0 : r.UncQuantiles[0].size()))) +
           32;
}

// Everything before the categories: the metric definitions and the two sets
// of points. A run's file runs to megabytes: one buffer, sized from one
// category's records, instead of repeated doubling.
void beginCategoryOutput(BinaryWriter& w, const TQuorConfig& config, const TMetricList& metrics,
                         const std::vector<TMetricSaver>& oneCategory, size_t categories) {
    size_t perCategory = 64;
    for (const TMetricSaver& r : oneCategory) perCategory += savedRecordBytes(r);
    w.reserve(4096 + metrics.Count() * MetricDefBytes + categories * perCategory);
    w.i32(static_cast<int32_t>(metrics.Count()));
    for (size_t m = 0; m < metrics.Count(); ++m) {
        const auto rec = metrics.Store(m).MetricDef->ToBytes();
        w.bytes(rec.data(), rec.size());
    }
    WriteHighIndexDoubles(w, config.QuantilePoints);
    WriteHighIndexDoubles(w, config.UncQuantilePoints);
    w.i32(static_cast<int32_t>(categories));
}

}  // namespace

std::vector<uint8_t> TCategoryList::CategoryOutputBytes() const {
    BinaryWriter w;
    static const std::vector<TMetricSaver> none;
    beginCategoryOutput(w, fConfig, fMetricList, Categories.empty() ? none : Categories.front()->Results,
                        Categories.size());
    for (const auto& c : Categories) {
        WriteStreamString(w, c->Name);
        WriteStreamString(w, c->Filter);
        c->SaveResultsToStream(w);
    }
    return w.take();
}

std::vector<uint8_t> TCategoryList::UntouchedOutputBytes(const TQuorConfig& aConfig,
                                                         const TMetricList& aMetricList) {
    if (!aMetricList.AddingDone())
        throw std::logic_error("Output categories written before the metric list's DoneAddingOutputs");
    // A summary that never received a point reads 0 throughout, as does a
    // yearly sum never added to: every category's records are a fresh
    // saver's, the same for all categories, so they are made once.
    std::vector<TMetricSaver> fresh;
    fresh.reserve(aMetricList.Count());
    for (size_t m = 0; m < aMetricList.Count(); ++m) fresh.emplace_back(aConfig, *aMetricList.Store(m).MetricDef);
    BinaryWriter records;
    for (const TMetricSaver& r : fresh) r.SaveToStream(records);
    const std::vector<uint8_t>& block = records.data();

    BinaryWriter w;
    beginCategoryOutput(w, aConfig, aMetricList, fresh, 1 + aConfig.OCategoryDefs.size());
    WriteStreamString(w, AllCategoryName);
    WriteStreamString(w, "");
    w.bytes(block.data(), block.size());
    for (const auto& def : aConfig.OCategoryDefs) {
        WriteStreamString(w, def->Name);
        WriteStreamString(w, def->GetFilter());
        w.bytes(block.data(), block.size());
    }
    return w.take();
}

void TCategoryList::SaveCategoryOutput() const {
    const std::vector<uint8_t> bytes = CategoryOutputBytes();
    replaceFileBytes(fFilename, bytes.data(), bytes.size());
}

void TCategoryList::SaveToStream(BinaryWriter& s) const {
    for (const auto& c : Categories) c->SaveToStream(s);
}

void TCategoryList::LoadFromStream(TStoredReader& s) {
    std::vector<TCategoryMetrics::Checkpoint> staged;
    staged.reserve(Categories.size());
    for (const auto& c : Categories) staged.push_back(c->ReadCheckpoint(s));
    for (size_t i = 0; i < Categories.size(); ++i) Categories[i]->ApplyCheckpoint(std::move(staged[i]));
}

void TCategoryList::AddCategoryList(const TCategoryList& other) {
    if (other.Categories.size() != Categories.size())
        throw std::invalid_argument("A category list of " + std::to_string(other.Categories.size()) +
                                    " categories cannot be added to one of " + std::to_string(Categories.size()));
    for (size_t i = 0; i < Categories.size(); ++i) Categories[i]->AddCategoryMetrics(*other.Categories[i]);
}

int64_t TCategoryList::MemSize() const {
    int64_t t = 0;
    for (const auto& c : Categories) t += c->MemSize();
    return t;
}

int64_t TCategoryList::NANINFCount() const {
    int64_t t = 0;
    for (const auto& c : Categories) t += c->NANINFCount();
    return t;
}

int64_t TCategoryList::AggPoints() const {
    int64_t t = 0;
    for (const auto& c : Categories) t += c->AggPoints();
    return t;
}

}  // namespace quor
