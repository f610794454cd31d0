// Metric names, the definition record, registration clashes, the weighted
// percentiles of variability metrics and the level averaging.
#include <gtest/gtest.h>

#include "common/quor_config.h"
#include "model/metric_list.h"
#include "test_util.h"

using namespace quor;

namespace {

struct MetricFixture {
    TQuorConfig config;
    TQuorResultsFile results{"unused.res", 60, 1};
    TMetricList list{config};
    MetricFixture() { list.ResultsFile = &results; }
};

TMetricStore& addSingle(TMetricList& l, const double* v, const std::string& name, const std::string& opt, float rate) {
    return l.AddOutputMetric(v, nullptr, nullptr, name, 0, false, false, false, opt, rate, true, false);
}

}  // namespace

TEST(MetricNames, FullNamesAndRateText) {
    struct Case {
        double rate;
        const char* text;
    };
    // 0.045 as a double is just below 0.045 and as a single just above; ten
    // significant digits make both exactly 0.045, which rounds away to 0.05.
    for (const Case& c : {Case{0.03, "0.03"}, Case{0.07, "0.07"}, Case{0, "0.00"}, Case{0.045, "0.05"},
                          Case{double(0.045f), "0.05"}, Case{double(0.03f), "0.03"}, Case{0.035, "0.04"},
                          Case{-0.025, "-0.03"}, Case{0.004, "0.00"}, Case{1.5, "1.50"}, Case{12.345, "12.35"}}) {
        EXPECT_EQ(RateText(c.rate), c.text) << c.rate;
    }
    EXPECT_EQ(MetricFullName("_Total Rule Cost", "Opt A", 0.03), "_Total Rule Cost  (Opt A,0.03)");
    EXPECT_EQ(MetricFullName("Benefit Cost Ratio", "Opt A", 0), "Benefit Cost Ratio  (Opt A,0.00)");
    // Three significant digits first (the tab column): 0.0449 stays 0.04.
    EXPECT_EQ(RateText(0.0449, 3), "0.04");
    EXPECT_EQ(RateText(double(0.045f), 3), "0.05");
}

TEST(MetricNames, RegisteredFloatFindsKeyOfDouble) {
    MetricFixture f;
    double v = 0;
    addSingle(f.list, &v, "Total Annual Benefits", "Opt", 0.045f);
    EXPECT_NE(f.results.FindDef(MetricKey("Total Annual Benefits", "Opt", 0.045)), nullptr);
    EXPECT_EQ(f.list.Store(0).MetricDef->Name, "Total Annual Benefits  (Opt,0.05)");
}

TEST(MetricNames, LongNamesAreCutWithTheirSuffix) {
    MetricFixture f;
    double v = 0;
    const std::string name(98, 'n');
    addSingle(f.list, &v, name, "Opt", 0.03f);
    const std::string stored = f.list.Store(0).MetricDef->Name;
    EXPECT_EQ(stored, name + "  ");  // 98 + the two blanks = 100; "(Opt,0.03)" is lost
    EXPECT_EQ(MetricKey(name, "Opt", 0.03), stored);
    f.list.DoneAddingOutputs();
    EXPECT_EQ(f.list.Store(0).Output, f.results.FindOutput(stored));
}

TEST(MetricDefRecord, BytesMatchGolden) {
    MetricFixture f;
    double v = 0;
    f.list.AddOutputMetric(&v, nullptr, nullptr, "_Total Rule Cost", 0, false, false, true, "Opt A", 0.03f, true,
                           false);
    const auto bytes = f.list.Store(0).MetricDef->ToBytes();
    const auto golden = readFileBytes(QUOR_FIXTURES_DIR "/model/metric_def.bin");
    ASSERT_EQ(golden.size(), MetricDefBytes);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), golden.begin()));
    TStoredReader r(golden, "metric_def.bin");
    const TMetricDef back = TMetricDef::Read(r);
    EXPECT_EQ(back.Name, "_Total Rule Cost  (Opt A,0.03)");
    EXPECT_EQ(back.Option, "Opt A");
    EXPECT_EQ(back.DiscRate, 0.03f);
    EXPECT_TRUE(back.SingleValue && back.IgnoreZeros);
    EXPECT_FALSE(back.SaveByYear || back.SaveVariability || back.CategoryOnly);
    auto bad = golden;
    bad[101] = 101;
    TStoredReader rb(bad, "bad.bin");
    EXPECT_EQ(testutil::errorOf([&] { TMetricDef::Read(rb); }),
              "bad.bin, byte offset 101: length 101 of a metric definition's option is above 100");
}

TEST(MetricList, KeyClashFailsNamingBothNames) {
    struct Case {
        const char* name;
        std::string first, second;
        const char* expect;
    };
    // 100 characters in common: the suffixes and the differing letter are cut.
    const std::string longA = std::string(100, 'x') + "A", longB = std::string(100, 'x') + "B";
    const std::vector<Case> cases = {
        {"case only", "Total Cost", "TOTAL cost",
         "Metric \"TOTAL cost  (Opt,0.03)\" has the key of the metric \"Total Cost  (Opt,0.03)\" already "
         "registered (the same first 100 characters, case aside)"},
        {"equal after the cut", longA, longB, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MetricFixture f;
        double v = 0;
        addSingle(f.list, &v, c.first, "Opt", 0.03f);
        const std::string msg = testutil::errorOf([&] { addSingle(f.list, &v, c.second, "Opt", 0.03f); });
        if (c.expect) {
            EXPECT_EQ(msg, c.expect);
        }
        EXPECT_NE(msg.find(MetricFullName(c.first, "Opt", 0.03)), std::string::npos) << msg;
        EXPECT_NE(msg.find(MetricFullName(c.second, "Opt", 0.03)), std::string::npos) << msg;
        EXPECT_EQ(f.list.Count(), 1u);
    }
}

TEST(MetricList, RegistrationChecks) {
    MetricFixture f;
    double v = 0;
    EXPECT_THROW(f.list.AddOutputMetric(&v, nullptr, nullptr, "V", 0, true, false, false, "O", 0, false, false),
                 std::invalid_argument);
    EXPECT_THROW(f.list.AddOutputMetric(&v, &v, nullptr, "Y", 0, false, true, false, "O", 0, false, false),
                 std::invalid_argument);
    EXPECT_THROW(f.list.AddOutputMetric(&v, &v, nullptr, "Two", 0, true, false, false, "O", 0, true, false),
                 std::invalid_argument);
    f.list.DoneAddingOutputs();
    EXPECT_THROW(addSingle(f.list, &v, "Late", "O", 0), std::logic_error);
}

TEST(WeightedPercentiles, Cases) {
    auto run = [](std::vector<std::pair<double, double>> obs) {
        TtmpMetrics a;
        for (auto [v, p] : obs) a.push_back(TMetric{0, v, p});
        SortMetricsByValue(a, 0, static_cast<int>(a.size()) - 1);
        std::array<double, PercentileCount> out;
        double S;
        CalcWeightedPercentiles(a, 0, static_cast<int>(a.size()) - 1, out, S);
        return out;
    };
    for (double p : run({{3.5, 0.2}})) EXPECT_EQ(p, 3.5);
    // 1 and 2 at weights 1/2 each: targets up to 0.475 sit on the first
    // entry; 0.525 lies 0.025 past it and 0.475 before 2, so 1 x 40 + 2 x
    // (1/0.475) over their sum is 1.05.
    const auto two = run({{2, 1}, {1, 1}});
    for (int k = 0; k < 10; ++k) EXPECT_EQ(two[static_cast<size_t>(k)], 1) << k;
    EXPECT_NEAR(two[10], 1.05, 1e-12);
    EXPECT_NEAR(two[19], 1.95, 1e-12);  // mirror image of 0.525: 0.975 lies 0.025 before 2
    for (double p : run({{5, 0}, {6, 0}})) EXPECT_EQ(p, 0);
    for (double p : run({})) EXPECT_EQ(p, 0);
    // 20 equal weights: first percentile the smallest, later ones midway.
    std::vector<std::pair<double, double>> twenty;
    for (int i = 0; i < 20; ++i) twenty.emplace_back(10.0 * i, 1);
    const auto t = run(twenty);
    EXPECT_EQ(t[0], 0);
    for (int k = 1; k < 20; ++k) EXPECT_NEAR(t[static_cast<size_t>(k)], 10.0 * k - 5, 1e-9) << k;
}

TEST(MetricList, VariabilityStoreAndTooManyPoints) {
    MetricFixture f;
    double v = 0, p = 0;
    TMetricStore& s = f.list.AddOutputMetric(&v, &p, nullptr, "Var", 0, true, false, false, "O", 0, false, false);
    f.list.DoneAddingOutputs();
    // Probability 0 is not stored; NaN is counted.
    v = 1, p = 0;
    f.list.CollectWeightedObs();
    v = std::numeric_limits<double>::quiet_NaN(), p = 1;
    f.list.CollectWeightedObs();
    EXPECT_EQ(s.fCurIndex, -1);
    EXPECT_EQ(s.Counters.TotalValues, 2);
    EXPECT_EQ(s.Counters.NANINFVals, 1);
    v = 1, p = 1;
    f.list.CollectWeightedObs();
    v = 2;
    f.list.CollectWeightedObs();
    f.list.ContamLevelDone(0);
    EXPECT_EQ(s.Output->Results.at(9, 0), 1);
    EXPECT_NEAR(s.Output->Results.at(10, 0), 1.05, 1e-12);
    f.list.ApplyOccDist({1.0}, 0);
    // The level's 20 percentiles are 20 equally weighted entries again: the
    // 11th lies midway between the 10th (1) and the 11th (1.05).
    EXPECT_EQ(s.Output->CurPercs[9], 1);
    EXPECT_NEAR(s.Output->CurPercs[10], 1.025, 1e-12);
    for (int i = 0; i < MaxObservations; ++i) f.list.CollectWeightedObs();
    EXPECT_EQ(testutil::errorOf([&] { f.list.CollectWeightedObs(); }), "Too many points in CollectWeightedObs");
}

TEST(MetricList, PlainIgnoreZerosAveragesOverNonzeroLevels) {
    TQuorConfig config;
    TQuorResultsFile results("unused", 60, 2);
    TMetricList list(config);
    list.ResultsFile = &results;
    double v = 0;
    TMetricStore& s = list.AddOutputMetric(&v, nullptr, nullptr, "Plain", 0, false, false, true, "O", 0, false, false);
    TVec years(60, 0.0);
    TMetricStore& y = list.AddOutputMetric(nullptr, nullptr, &years, "ByYear", 10, false, true, false, "O", 0, false,
                                           false);
    list.DoneAddingOutputs();
    v = 4, years[59] = 8;
    list.ContamLevelDone(0);
    v = 0, years[59] = 2;
    list.ContamLevelDone(1);
    list.ApplyOccDist({0.5, 0.5}, 0);
    // 4 x 0.5 + 0 x 0.5 = 2 over the non-zero levels' weight 0.5.
    EXPECT_EQ(s.Output->CurMean, 4);
    EXPECT_EQ(y.Output->CurYearly[59], 5);
    // A third level is not a column of the results.
    const std::string msg = testutil::errorOf([&] { list.ApplyOccDist({0.2, 0.3, 0.5}, 0); });
    EXPECT_EQ(msg.rfind("Error:Plain  (O,0.00):13,i:2,", 0), 0u) << msg;
}

TEST(MetricList, ResultStreamAndReset) {
    MetricFixture f;
    TVec years(60, 0.0);
    TMetricStore& y = f.list.AddOutputMetric(nullptr, nullptr, &years, "Yearly", 10, false, true, false, "O", 0.03f,
                                             false, false);
    f.list.DoneAddingOutputs();
    for (size_t i = 0; i < years.size(); ++i) years[i] = 0.5 * static_cast<double>(i);
    f.list.ContamLevelDone(0);
    BinaryWriter w;
    y.Output->SaveToStream(w);
    EXPECT_EQ(w.data().size(), 8u + 60 * 8);
    f.results.ResetOutputs();
    EXPECT_EQ(y.Output->Results.at(59, 0), 0);
    TStoredReader r(w.data(), "results");
    y.Output->LoadFromStream(r);
    EXPECT_EQ(y.Output->Results.at(59, 0), 29.5);
    TStoredReader cut(w.data().data(), 100, "cut");
    EXPECT_THROW(y.Output->LoadFromStream(cut), FileError);
    EXPECT_EQ(y.Output->Results.at(59, 0), 29.5);
    // A yearly vector longer than the years would lose values.
    years.resize(61);
    EXPECT_THROW(f.list.ContamLevelDone(0), std::out_of_range);
}

// Single values among other kinds: after a level closes and the levels are
// applied, a single value's current mean is its bound value as it stands
// then (not a level's result), one bound to nothing reads 0, and the plain
// and variability metrics beside them are folded as before.
TEST(MetricList, SingleValuesBesideOtherKinds) {
    MetricFixture f;
    double single = 7, plain = 3, v = 2, p = 1;
    TMetricStore& a = f.list.AddOutputMetric(&single, nullptr, nullptr, "Single", 0, false, false, false, "O", 0,
                                             true, false);
    TMetricStore& b = f.list.AddOutputMetric(&plain, nullptr, nullptr, "Plain", 0, false, false, false, "O", 0,
                                             false, false);
    TMetricStore& c = f.list.AddOutputMetric(nullptr, nullptr, nullptr, "Unbound", 0, false, false, false, "O", 0,
                                             true, true);
    TMetricStore& d = f.list.AddOutputMetric(&v, &p, nullptr, "Var", 0, true, false, false, "O", 0, false, false);
    f.list.DoneAddingOutputs();
    f.list.CollectWeightedObs();
    EXPECT_EQ(d.fCurIndex, 0);
    f.list.ContamLevelDone(0);
    EXPECT_EQ(a.fCurIndex, -1);
    EXPECT_EQ(d.fCurIndex, -1);
    single = 9;
    plain = 5;  // after the level closed: not in its result
    c.Output->CurMean = 4;
    f.list.ApplyOccDist({1.0}, 0);
    EXPECT_EQ(a.Output->CurMean, 9);
    EXPECT_EQ(b.Output->CurMean, 3);
    EXPECT_EQ(c.Output->CurMean, 0);
    // One observation of 2: every percentile is 2.
    EXPECT_EQ(d.Output->CurPercs[0], 2);
    EXPECT_EQ(d.Output->CurPercs[19], 2);
}
