// Output categories: the readable scenario, the benefit-cost ratio and net
// benefits, empty categories and the checkpoint stream.
#include <gtest/gtest.h>

#include <cmath>

#include "output_scenario.h"
#include "test_util.h"

using namespace quor;
using testutil::OutputScenario;

namespace {

// Metric indices in registration order.
constexpr size_t kCost = 0, kBenefits = 1, kNet = 2, kRatio = 3;

void expectRepeated(const TVec& v, double x, const char* what) {
    for (size_t i = 0; i < v.size(); ++i) EXPECT_DOUBLE_EQ(v[i], x) << what << " " << i;
}

std::unique_ptr<TPicked> picked(const char* name, int owner) {
    auto p = std::make_unique<TPicked>();
    p->Name = name;
    p->Owner[static_cast<size_t>(owner)] = true;
    return p;
}

}  // namespace

TEST(CategoryList, ReadableScenario) {
    OutputScenario s;
    s.runScenario();
    ASSERT_EQ(s.trial0->Count(), 1u);
    const TCategoryMetrics& all = s.trial0->Category(0);
    EXPECT_EQ(all.Name, "  0) All");
    EXPECT_EQ(all.Filter, "");
    const TMetricSaver& c = all.Result(kCost);
    // Total weight 6; ranks 1 (10), 3 (20), 6 (30). Targets 0.6 and 1.5 are
    // nearest rank 1, 3.06 and 4.5 (a tie with rank 6, the earlier kept)
    // rank 3, 5.4 rank 6.
    EXPECT_EQ(c.QuantileMeans, (TVec{10, 10, 20, 20, 30}));
    EXPECT_NEAR(c.Mean, 23.3333333333, 1e-10);  // (10 + 40 + 90) / 6
    EXPECT_EQ(c.SumMean, 140);
    // One trial: every uncertainty quantile repeats the trial's value.
    expectRepeated(c.UncMean, c.Mean, "UncMean");
    expectRepeated(c.UncSum, 140, "UncSum");
    ASSERT_EQ(c.UncQuantiles.size(), 5u);
    for (size_t j = 0; j < 5; ++j) expectRepeated(c.UncQuantiles[j], c.QuantileMeans[j], "UncQuantiles");
    EXPECT_TRUE(c.Yearly.empty());
    EXPECT_EQ(all.Result(kBenefits).SumMean, 70);
    // Ratio 70 / 140, net 70 - 140; only Mean and UncMean carry them.
    EXPECT_EQ(all.Result(kRatio).Mean, 0.5);
    expectRepeated(all.Result(kRatio).UncMean, 0.5, "ratio");
    EXPECT_EQ(all.Result(kRatio).SumMean, 0);
    expectRepeated(all.Result(kRatio).QuantileMeans, 0, "ratio quantiles");
    EXPECT_EQ(all.Result(kNet).Mean, -70);
    expectRepeated(all.Result(kNet).UncMean, -70, "net");
    // The trial summaries are empty again.
    EXPECT_EQ(all.TrialSummary(kCost).NumPoints(), 0);
    EXPECT_EQ(all.fN, 0);
    EXPECT_EQ(all.fUncN, 1);
}

TEST(CategoryList, ZeroCostGivesNoRatioPointAndEmptyCategoryReadsZero) {
    std::vector<std::unique_ptr<TPicked>> defs;
    defs.push_back(picked("Private", 1));
    defs.push_back(picked("Public", 2));
    OutputScenario s(std::move(defs));
    ASSERT_EQ(s.trial0->Count(), 3u);
    EXPECT_EQ(s.trial0->Category(1).Name, "Private");
    // The group's filters inside "(" and ")", each filter bracketed itself.
    EXPECT_EQ(s.trial0->Category(1).Filter, "((Ownership='Private'))");
    // Two systems in category 1 with cost 0; category 2 gets nobody.
    s.system(1, 0, 5, {0, 1});
    s.system(4, 0, 10, {0, 1});
    s.trial0->CollectUncertainty();
    s.trial0->GenerateFinalOutput();
    const TCategoryMetrics& priv = s.trial0->Category(1);
    EXPECT_EQ(priv.MeanSummary(kRatio).NumPoints(), 0);
    EXPECT_EQ(priv.MeanSummary(kRatio).fNANInfCounter, 1);
    EXPECT_EQ(priv.Result(kRatio).Mean, 0);
    EXPECT_EQ(priv.Result(kNet).Mean, 45);  // the benefits 5 + 40
    const TCategoryMetrics& pub = s.trial0->Category(2);
    EXPECT_EQ(pub.QuantileSummary(kCost, 0).NumPoints(), 1);
    EXPECT_EQ(pub.Result(kCost).QuantileMeans, TVec(5, 0.0));
    EXPECT_EQ(pub.Result(kCost).Mean, 0);
    EXPECT_EQ(pub.Result(kCost).SumMean, 0);
    EXPECT_EQ(pub.Result(kNet).Mean, 0);
    const std::string msg = testutil::errorOf([&] { s.trial0->CollectVariability(3, 1); });
    EXPECT_EQ(msg, "Category index 3 is outside the list of 3 output categories (0 to 2)");
    EXPECT_NE(testutil::errorOf([&] { s.trial0->CollectVariability(-1, 1); }).find("index -1"), std::string::npos);
    // A system whose list of categories holds one outside the list enters
    // none of them, not even those named before it.
    s.cost = 7;
    EXPECT_NE(testutil::errorOf([&] { s.trial0->CollectVariability(std::vector<int>{0, 1, 3}, 1); }).find("index 3"),
              std::string::npos);
    for (size_t cat : {0u, 1u}) {
        EXPECT_EQ(s.trial0->Category(cat).fN, 0) << cat;
        EXPECT_EQ(s.trial0->Category(cat).TrialSummary(kCost).NumPoints(), 0) << cat;
    }
}

TEST(CategoryList, ByYearAndVariabilityMetrics) {
    TQuorConfig config;
    config.OCategoryDefs.clear();
    TQuorResultsFile results("unused", config.YearsOfAnalysis(), 1);
    TMetricList metrics(config);
    metrics.ResultsFile = &results;
    TVec years(static_cast<size_t>(config.YearsOfAnalysis()), 0.0);
    double v = 0, p = 1;
    metrics.AddOutputMetric(nullptr, nullptr, &years, "UMRA Private", 10, false, true, false, "O", 0.03f, false, false);
    metrics.AddOutputMetric(&v, &p, nullptr, "Var", 0, true, false, false, "O", 0.03f, false, false);
    metrics.DoneAddingOutputs();
    TCategoryList list(config, metrics, "x.kvo");
    // An empty trial first: the yearly sums must stay finite.
    list.CollectUncertainty();
    for (double w : {1.0, 3.0}) {
        years.assign(years.size(), w);  // system of weight w has yearly value w
        v = 10 * w;
        metrics.CollectWeightedObs();
        metrics.ContamLevelDone(0);
        metrics.ApplyOccDist({1.0}, 0);
        list.CollectVariability(0, w);
    }
    list.CollectUncertainty();
    list.GenerateFinalOutput();
    const TMetricSaver& y = list.Category(0).Result(0);
    // Weighted yearly sums 1 x 1 + 3 x 3 = 10 over 2 systems, plus 0 from
    // the empty trial.
    ASSERT_EQ(y.Yearly.size(), years.size());
    expectRepeated(y.Yearly, 5, "yearly");
    // Each variability system enters as 20 points of weight 0.05 x w, all
    // its value here: total weight 4, sum 10 + 90.
    const TCategoryMetrics& all = list.Category(0);
    EXPECT_EQ(all.QuantileSummary(1, 0).NumPoints(), 2);
    EXPECT_NEAR(all.SumSummary(1).Max(), 100, 1e-9);
}

TEST(CategoryList, CheckpointRoundTripAndDamage) {
    OutputScenario a;
    a.runScenario();
    a.system(5, 7, 1);
    a.trial0->CollectUncertainty();
    BinaryWriter w;
    a.trial0->SaveToStream(w);

    OutputScenario b;
    TStoredReader r(w.data(), "checkpoint");
    b.trial0->LoadFromStream(r);
    EXPECT_EQ(r.remaining(), 0u);
    a.trial0->GenerateFinalOutput();
    b.trial0->GenerateFinalOutput();
    EXPECT_EQ(a.trial0->CategoryOutputBytes(), b.trial0->CategoryOutputBytes());
    EXPECT_EQ(a.trial0->AggPoints(), b.trial0->AggPoints());

    // A cut checkpoint leaves the receiving list untouched.
    OutputScenario c;
    const auto before = c.trial0->CategoryOutputBytes();
    TStoredReader cut(w.data().data(), w.data().size() - 5, "ckpt.bin");
    const std::string msg = testutil::errorOf([&] { c.trial0->LoadFromStream(cut); });
    EXPECT_EQ(msg.rfind("ckpt.bin, byte offset ", 0), 0u) << msg;
    c.trial0->GenerateFinalOutput();
    EXPECT_EQ(c.trial0->CategoryOutputBytes(), before);
    EXPECT_EQ(c.trial0->AggPoints(), 0);

    // A checkpoint of another layout names the counts.
    OutputScenario d(std::vector<std::unique_ptr<TPicked>>{});
    auto bytes = w.data();
    bytes[0] = 9;  // metric high index 9 instead of 3
    TStoredReader other(bytes, "other.bin");
    EXPECT_EQ(testutil::errorOf([&] { d.trial0->LoadFromStream(other); }),
              "other.bin, byte offset 0: yearly vector count 10 in the checkpoint of \"  0) All\", the category has 4");
}

// The final numbers are those of the state GenerateFinalOutput saw, even
// when trials close after it and before the file is written; a new call
// takes the new state.
TEST(CategoryList, FinalOutputKeepsTheStateItSaw) {
    OutputScenario s;
    s.runScenario();
    const std::vector<uint8_t> first = s.trial0->CategoryOutputBytes();
    const double firstMean = s.trial0->Category(0).Result(kCost).Mean;
    s.system(1, 1000, 0);
    s.trial0->CollectUncertainty();
    EXPECT_EQ(s.trial0->CategoryOutputBytes(), first);
    EXPECT_EQ(s.trial0->Category(0).Result(kCost).Mean, firstMean);
    s.trial0->GenerateFinalOutput();
    // Trial means 23.33... (the scenario) and 1000: their mean.
    EXPECT_NEAR(s.trial0->Category(0).Result(kCost).Mean, (140.0 / 6 + 1000) / 2, 1e-9);
    EXPECT_NE(s.trial0->CategoryOutputBytes(), first);
}

TEST(CategoryList, MergeAddsTrials) {
    OutputScenario a, b;
    a.runScenario();
    b.runScenario();
    a.trial0->AddCategoryList(*b.trial0);
    a.trial0->GenerateFinalOutput();
    const TMetricSaver& c = a.trial0->Category(0).Result(kCost);
    EXPECT_EQ(c.SumMean, 140);
    EXPECT_EQ(a.trial0->Category(0).SumSummary(kCost).TotalWeight(), 2);
}

TEST(CategoryList, SpecialMetricsNotRegisteredGetNoPoint) {
    TQuorConfig config;
    config.OCategoryDefs.clear();
    config.OptionName = "Opt";
    config.DiscountRate = 0.045;  // the metrics below are registered as singles
    TQuorResultsFile results("unused", 60, 1);
    TMetricList metrics(config);
    metrics.ResultsFile = &results;
    double c = 0;
    metrics.AddOutputMetric(&c, nullptr, nullptr, "_TOTAL RULE COST", 0, false, false, false, "Opt", 0.045f, true,
                            false);
    metrics.AddOutputMetric(nullptr, nullptr, nullptr, "Annual Net Benefits", 3, false, false, false, "Opt", 0, false,
                            true);
    metrics.DoneAddingOutputs();
    TCategoryList list(config, metrics, "x.kvomn");
    c = 8;
    metrics.ApplyOccDist({1.0}, 0);
    list.CollectVariability(0, 2);
    list.CollectUncertainty();
    list.GenerateFinalOutput();
    // The cost is found whatever its case and whichever precision its rate
    // was registered in; the benefits are missing and count as 0.
    EXPECT_EQ(list.Category(0).Result(1).Mean, -16);
}

TEST(CategoryList, UncertaintyQuantilesAcrossTrials) {
    OutputScenario s;
    // Trial t (1..100) has one system of weight 2 with cost t: its total is
    // 2t and every trial quantile and mean is t.
    for (int t = 1; t <= 100; ++t) {
        s.system(2, t, 0);
        s.trial0->CollectUncertainty();
    }
    s.trial0->GenerateFinalOutput();
    const TMetricSaver& c = s.trial0->Category(0).Result(kCost);
    // 100 unit-weight points stay exact (2 eps N = 2 never exceeds a
    // neighbour span of 2): the quantile at u is the value of rank 100 u.
    EXPECT_EQ(c.UncMean, (TVec{1, 5, 95, 99}));
    EXPECT_EQ(c.UncSum, (TVec{2, 10, 190, 198}));
    EXPECT_DOUBLE_EQ(c.Mean, 50.5);
    EXPECT_DOUBLE_EQ(c.SumMean, 101);
    for (size_t j = 0; j < 5; ++j) {
        EXPECT_DOUBLE_EQ(c.QuantileMeans[j], 50.5) << j;
        EXPECT_EQ(c.UncQuantiles[j], (TVec{1, 5, 95, 99})) << j;
    }
    EXPECT_EQ(s.trial0->Category(0).fUncN, 100);
}

// A list that nothing reached and the file written for it without building
// it: the same bytes, with every kind of metric (single value, by-year,
// variability, category-only) and categories beside "All". A list that did
// receive a system differs, so the comparison can tell them apart.
TEST(CategoryList, UntouchedFileMatchesAnUntouchedList) {
    std::vector<std::unique_ptr<TPicked>> defs;
    defs.push_back(picked("Private", 1));
    defs.push_back(picked("Public", 2));
    TQuorConfig config;
    config.OptionName = "Opt A";
    config.DiscountRate = 0.07;
    config.OCategoryDefs = std::move(defs);
    TQuorResultsFile results("unused.res", config.YearsOfAnalysis(), 1);
    TMetricList metrics(config);
    metrics.ResultsFile = &results;
    double cost = 0, prob = 1;
    TVec yearly(static_cast<size_t>(config.YearsOfAnalysis()), 0.0);
    metrics.AddOutputMetric(&cost, nullptr, nullptr, TotalRuleCostName, 0, false, false, false, "Opt A", 0.07f, true,
                            false);
    metrics.AddOutputMetric(nullptr, nullptr, &yearly, "Yearly Cost", 0, false, true, false, "Opt A", 0.07f, false,
                            false);
    metrics.AddOutputMetric(&cost, &prob, nullptr, "Cost Spread", 0, true, false, true, "Opt A", 0.07f, false, false);
    metrics.AddOutputMetric(nullptr, nullptr, nullptr, BenefitCostRatioName, 3, false, false, false, "Opt A", 0,
                            false, true);
    metrics.DoneAddingOutputs();

    TCategoryList list(config, metrics, "untouched.kvo");
    ASSERT_EQ(list.Count(), 3u);
    list.GenerateFinalOutput();
    const std::vector<uint8_t> untouched = TCategoryList::UntouchedOutputBytes(config, metrics);
    EXPECT_EQ(untouched, list.CategoryOutputBytes());

    cost = 5;
    yearly.assign(yearly.size(), 2.0);
    metrics.CollectWeightedObs();
    metrics.ContamLevelDone(0);
    metrics.ApplyOccDist({1.0}, 0);
    list.CollectVariability(0, 1);
    list.CollectUncertainty();
    list.GenerateFinalOutput();
    EXPECT_EQ(untouched.size(), list.CategoryOutputBytes().size());
    EXPECT_NE(untouched, list.CategoryOutputBytes());
}

// A run of one trial writes its records without building the across-trial
// summaries; once they are built (reading one builds them) the same state
// must give the same bytes. The values are those where a shortcut could go
// wrong: -0 (whose mean is +0), a cost past the censor bound, a ratio of 0/0.
TEST(CategoryList, OneTrialRecordsMatchBuiltSummaries) {
    std::vector<std::unique_ptr<TPicked>> defs;
    defs.push_back(picked("Private", 1));
    defs.push_back(picked("Public", 2));
    OutputScenario s(std::move(defs));
    s.system(1, -0.0, 0, {0, 1});
    s.system(2, 5e30, 3, {0, 2});
    s.system(3, 7.25, 0, {0, 2});
    s.trial0->CollectUncertainty();
    s.trial0->GenerateFinalOutput();
    const std::vector<uint8_t> unbuilt = s.trial0->CategoryOutputBytes();
    for (size_t c = 0; c < 3; ++c) EXPECT_EQ(s.trial0->Category(c).SumSummary(kCost).NumPoints(), 1) << c;
    EXPECT_EQ(s.trial0->CategoryOutputBytes(), unbuilt);
    // The -0 cost of category 1 reads back as +0 through the mean.
    EXPECT_FALSE(std::signbit(s.trial0->Category(1).Result(kCost).Mean));
    EXPECT_EQ(s.trial0->Category(1).Result(kRatio).Mean, 0);  // 0/0 gave no point
    EXPECT_EQ(s.trial0->Category(2).Result(kCost).UncSum[0], 1e30);  // censored
}

// Systems' values wait in buffers that enter on the list's own thread while
// the next buffer fills, and categories reached later take copies made there.
// Neither may change a number: the same systems entered one category at a
// time, each entering at once (TCategoryMetrics::CollectVariability), must
// give the same file bytes. Enough systems to pass many buffers and to make
// the summaries compress; a category first reached after several buffers,
// one first reached in the second trial (after the first trial's close
// changed the untouched state every copy starts from), zeros and repeated
// values that make held runs.
TEST(CategoryList, RowsEnteredBesideMatchOneSystemAtATime) {
    auto defs = [] {
        std::vector<std::unique_ptr<TPicked>> d;
        d.push_back(picked("Private", 1));
        d.push_back(picked("Public", 2));
        d.push_back(picked("Late", 1));
        return d;
    };
    OutputScenario buffered(defs()), direct(defs());
    auto system = [&](int trial, int i) {
        std::vector<int> cats{0};
        if (i % 3 == 0) cats.push_back(1);
        if (i >= 100) cats.push_back(2);
        if (trial == 1 && i % 7 == 2) cats.push_back(3);
        const double weight = 1 + (i % 5) * 0.25;
        const double cost = i % 4 == 0 ? 0.0 : (i % 4 == 1 ? 12.5 : std::fmod(i * 37.0, 101.0) + 0.125);
        const double benefits = i % 2 == 0 ? 0.0 : i * 0.5;
        for (OutputScenario* s : {&buffered, &direct}) {
            s->cost = cost;
            s->benefits = benefits;
            s->metrics.CollectWeightedObs();
            s->metrics.ContamLevelDone(0);
            s->metrics.ApplyOccDist({1.0}, 0);
        }
        buffered.trial0->CollectVariability(cats, weight);
        for (int c : cats) direct.trial0->Category(static_cast<size_t>(c)).CollectVariability(weight);
    };
    for (int trial = 0; trial < 2; ++trial) {
        for (int i = 0; i < 700; ++i) system(trial, i);
        for (OutputScenario* s : {&buffered, &direct}) s->trial0->CollectUncertainty();
    }
    for (OutputScenario* s : {&buffered, &direct}) s->trial0->GenerateFinalOutput();
    const std::vector<uint8_t> bytes = buffered.trial0->CategoryOutputBytes();
    EXPECT_EQ(bytes, direct.trial0->CategoryOutputBytes());
    // The categories really differ, so equal files are not equal by chance.
    EXPECT_NE(buffered.trial0->Category(1).Result(kCost).Mean, buffered.trial0->Category(2).Result(kCost).Mean);
    EXPECT_EQ(buffered.trial0->Category(3).fUncN, 2);
}

// The list's thread: tasks in the order given, a failure reported at the next
// wait and only once, later tasks still done, and what is given before the
// owner goes is done before it has gone.
TEST(WorkBeside, OrderFailuresAndShutdown) {
    std::vector<int> done;
    {
        TWorkBeside beside;
        for (int i = 0; i < 50; ++i) beside.Post([&done, i] { done.push_back(i); });
        beside.Post([] { throw std::runtime_error("first"); });
        beside.Post([] { throw std::runtime_error("second"); });
        beside.Post([&done] { done.push_back(50); });
        EXPECT_EQ(testutil::errorOf([&] { beside.Wait(); }), "first");
        EXPECT_EQ(done.size(), 51u);
        for (int i = 0; i <= 50; ++i) EXPECT_EQ(done[static_cast<size_t>(i)], i);
        beside.Wait();  // reported already
        beside.Post([&done] { done.push_back(51); });
        beside.Post([] { throw std::runtime_error("never waited for"); });
    }
    EXPECT_EQ(done.back(), 51);
}

// The category output file's records are made on the list's thread a few
// categories ahead of the writer, in reused buffers. Enough categories for the
// buffers to be reused several times, with untouched categories (whose
// records are the fresh block) among those that make theirs: the file must
// hold the same bytes as when every category's records were kept beforehand
// (a trial closing after GenerateFinalOutput keeps them).
TEST(CategoryList, RecordsMadeAheadMatchRecordsKept) {
    std::vector<std::unique_ptr<TPicked>> defs;
    for (int k = 1; k <= 26; ++k) defs.push_back(picked(("C" + std::to_string(k)).c_str(), 1 + k % 2));
    OutputScenario s(std::move(defs));
    for (int i = 0; i < 80; ++i) {
        std::vector<int> cats{0};
        for (int k = 1; k <= 26; ++k)
            if (k % 3 != 0 && (i + k) % 4 != 0) cats.push_back(k);
        s.cost = i % 5 == 0 ? 0.0 : i * 1.5 + 0.25;
        s.benefits = i % 3 == 0 ? 2.0 * i : 0.0;
        s.metrics.CollectWeightedObs();
        s.metrics.ContamLevelDone(0);
        s.metrics.ApplyOccDist({1.0}, 0);
        s.trial0->CollectVariability(cats, 1 + (i % 7) * 0.5);
    }
    s.trial0->CollectUncertainty();
    s.trial0->GenerateFinalOutput();
    const std::vector<uint8_t> madeAhead = s.trial0->CategoryOutputBytes();
    s.trial0->CollectUncertainty();  // keeps every category's final records first
    EXPECT_EQ(s.trial0->CategoryOutputBytes(), madeAhead);
    EXPECT_NE(s.trial0->Category(1).Result(kCost).Mean, s.trial0->Category(2).Result(kCost).Mean);
}

// The list's trial close does a category's steps together; it must give what
// the steps give one after the other for all categories: the special metrics
// of every category, then each category's own close.
TEST(CategoryList, TrialCloseMatchesSpecialMetricsThenEachCategory) {
    auto defs = [] {
        std::vector<std::unique_ptr<TPicked>> d;
        d.push_back(picked("Private", 1));
        d.push_back(picked("Public", 2));
        return d;
    };
    OutputScenario together(defs()), stepwise(defs());
    for (int i = 0; i < 90; ++i) {
        std::vector<int> cats{0, 1 + i % 2};
        for (OutputScenario* s : {&together, &stepwise}) {
            s->cost = i % 3 == 0 ? 0.0 : 4.0 * i + 0.5;
            s->benefits = i % 5 == 0 ? 0.0 : 3.0 * i;
            s->system(1 + (i % 4) * 0.5, s->cost, s->benefits, cats);
        }
    }
    together.trial0->CollectUncertainty();
    stepwise.trial0->GenerateSpecialMetrics();
    for (size_t c = 0; c < stepwise.trial0->Count(); ++c) stepwise.trial0->Category(c).CollectUncertainty();
    for (OutputScenario* s : {&together, &stepwise}) s->trial0->GenerateFinalOutput();
    EXPECT_EQ(together.trial0->CategoryOutputBytes(), stepwise.trial0->CategoryOutputBytes());
    EXPECT_NE(together.trial0->Category(1).Result(kRatio).Mean, 0);  // the special metrics took part
}
