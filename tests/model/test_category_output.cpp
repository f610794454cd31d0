// Category output files against golden bytes from the committed script, the
// reader on damaged files, and the tab-delimited summaries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "model/category_output.h"
#include "platform/numtext.h"
#include "output_scenario.h"
#include "test_util.h"

using namespace quor;
using testutil::OutputScenario;

namespace {

// Fixture folder built from a compile-time macro; every golden file below is read relative to it,
// so a moved fixture tree breaks all golden comparisons at once.
const std::string kFixtures = QUOR_FIXTURES_DIR "/model/";

// Reads the whole file as raw bytes and keeps them unchanged in a string, so text comparisons also
// catch differences in line endings and trailing fields.
std::string fileText(const std::string& path) {
    const auto b = readFileBytes(path);
    return std::string(b.begin(), b.end());
}

}  // namespace

// The writer says once that it has done with the list: after the last piece
// when the file is written, and also when writing fails (a folder that does
// not exist), so that a caller waiting to free the list is never left waiting.
TEST(CategoryOutputFile, TheWriterSaysOnceThatTheListIsReadWhetherOrNotItSucceeds) {
    OutputScenario s;
    s.runScenario();
    testutil::TempDir dir;
    // Each pass builds a fresh list on the same finished scenario; the failing pass targets a
    // folder that does not exist, so only the write itself can fail.
    for (const bool fails : {false, true}) {
        const std::string path = fails ? dir.file("missing/run.kvomn") : dir.file("run.kvomn");
        TCategoryList list(s.config, s.metrics, path);
        list.GenerateFinalOutput();
        int told = 0;
        // PrepareSave hands back the write as a callable; the callback only counts how often the
        // writer says it is done with the list.
        const std::function<void()> save = list.PrepareSave([&] { ++told; });
        if (fails)
            EXPECT_THROW(save(), FileError);
        else
            save();
        // One notice in both passes: none would leave a waiting caller stuck, two would free the
        // list twice.
        EXPECT_EQ(told, 1) << (fails ? "failed write" : "write");
        EXPECT_EQ(std::filesystem::exists(path), !fails);
    }
}

TEST(CategoryOutputFile, ScenarioFilesMatchGolden) {
    OutputScenario s;
    s.runScenario();
    testutil::TempDir dir;
    // This list is built from the scenario's configuration but never receives a trial, so its file
    // must equal the zero-state golden file.
    TCategoryList kvo(s.config, s.metrics, dir.file("run.kvo"));  // receives no trial
    kvo.GenerateFinalOutput();
    kvo.SaveCategoryOutput();
    EXPECT_EQ(readFileBytes(dir.file("run.kvo")), readFileBytes(kFixtures + "scenario_zero.kvo"));
    const auto bytes = s.trial0->CategoryOutputBytes();
    // The trial list's in-memory bytes must match the golden file produced separately, byte for
    // byte.
    EXPECT_EQ(bytes, readFileBytes(kFixtures + "scenario.kvomn"));
    // 88 + 216 M before the categories; a block of 8 + 2 x 8 characters of
    // "  0) All" and 320 bytes per metric.
    EXPECT_EQ(bytes.size(), 88u + 216 * 4 + 8 + 2 * 8 + 320 * 4);
}

TEST(CategoryOutputFile, ReadBackEqualsWritten) {
    std::vector<std::unique_ptr<TPicked>> defs;
    // Built by hand instead of with picked() so the filter comes from Source, and the non-ASCII
    // name checks that name bytes survive the round trip.
    auto p = std::make_unique<TPicked>();
    p->Name = "Surface ü";
    p->Source[2] = true;
    defs.push_back(std::move(p));
    OutputScenario s(std::move(defs));
    s.system(2, 5, 9, {0, 1});
    s.system(1, 3, 1, {0});
    s.trial0->CollectUncertainty();
    s.trial0->GenerateFinalOutput();
    testutil::TempDir dir;
    const std::string path = dir.file("r.kvomn");
    TCategoryList list(s.config, s.metrics, path);
    // The trial's state is merged into a list that writes to a real path, so the reader below sees
    // what SaveCategoryOutput produced.
    list.AddCategoryList(*s.trial0);
    list.GenerateFinalOutput();
    list.SaveCategoryOutput();
    const TCategoryOutputReader r(path);
    ASSERT_EQ(r.Metrics.size(), 4u);
    for (size_t m = 0; m < 4; ++m) {
        // Definitions are compared through their serialized bytes, which covers every stored field
        // of a metric rather than the name alone.
        const TMetricDef& d = *s.metrics.Store(m).MetricDef;
        EXPECT_EQ(r.Metrics[m].ToBytes(), d.ToBytes());
        EXPECT_EQ(r.Metrics[m].Name, d.Name);
    }
    EXPECT_EQ(r.QuantilePoints, s.config.QuantilePoints);
    EXPECT_EQ(r.UncQuantilePoints, s.config.UncQuantilePoints);
    EXPECT_EQ(r.Names, (std::vector<std::string>{"  0) All", "Surface ü"}));
    EXPECT_EQ(r.Filters[1], s.config.OCategoryDefs[0]->GetFilter());
    for (size_t c = 0; c < 2; ++c)
        for (size_t m = 0; m < 4; ++m) {
            const TMetricSaver& a = list.Category(c).Result(m);
            const TMetricSaver& b = r.Results[c][m];
            EXPECT_EQ(a.Mean, b.Mean);
            EXPECT_EQ(a.UncMean, b.UncMean);
            EXPECT_EQ(a.SumMean, b.SumMean);
            EXPECT_EQ(a.UncSum, b.UncSum);
            EXPECT_EQ(a.QuantileMeans, b.QuantileMeans);
            EXPECT_EQ(a.UncQuantiles, b.UncQuantiles);
            // The reader gives no yearly values for any metric of this scenario.
            EXPECT_TRUE(b.Yearly.empty());
        }
    EXPECT_EQ(r.Results[1][0].SumMean, 10);  // the one member: weight 2, cost 5
}

TEST(CategoryOutputFile, DamagedFilesRaiseNamingFileAndOffset) {
    const auto good = readFileBytes(kFixtures + "scenario.kvomn");
    // Category block at 88 + 864 = 952: name count, "  0) All", filter count.
    struct Case {
        const char* name;
        size_t at;       // byte to patch (Int32 written there), or cut length
        int32_t value;   // patched value; cut when 0x7fffffff
        const char* expect;
    };
    // Sentinel: a case with this value truncates the file to `at` bytes instead of patching an
    // Int32.
    const int32_t cut = 0x7fffffff;
    const std::vector<Case> cases = {
        {"cut inside the definitions", 500, cut, "f.kvomn, byte offset 0: metric count 4 needs more than the 496 bytes left"},
        {"cut inside a record", 2000, cut, "f.kvomn, byte offset 19"},
        {"cut before the end", good.size() - 1, cut, "f.kvomn, byte offset 2252: the data ends inside a metric record's yearly values"},
        {"metric count too large", 0, 1000, "f.kvomn, byte offset 0: metric count 1000 needs more than the"},
        {"negative metric count", 0, -2, "f.kvomn, byte offset 0: negative metric count -2"},
        {"quantile high index too large", 868, 100000, "f.kvomn, byte offset 868: high index 100000 of quantile points"},
        {"high index below -1", 868, -3, "f.kvomn, byte offset 868: bad high index -3 of quantile points"},
        {"category count too large", 948, 100, "f.kvomn, byte offset 948: category count 100 needs more than"},
        {"odd name count", 952, 15, "f.kvomn, byte offset 952: bad byte count 15 of a category name"},
        {"negative filter count", 972, -2, "f.kvomn, byte offset 972: bad byte count -2 of a category filter"},
        {"name past the end", 952, 4000, "f.kvomn, byte offset 952: byte count 4000 of a category name runs past"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = good;
        if (c.value == cut) {
            bytes.resize(c.at);
        } else {
            // Little-endian write, low byte first: -2 becomes 0xFFFFFFFE, stored as FE FF FF FF.
            for (int i = 0; i < 4; ++i) bytes[c.at + static_cast<size_t>(i)] = static_cast<uint8_t>(uint32_t(c.value) >> (8 * i));
        }
        const std::string msg = testutil::errorOf([&] { TCategoryOutputReader r(bytes, "f.kvomn"); });
        // rfind(expect, 0) == 0 is a prefix test, so an expected text may stop before the end of
        // the full message.
        EXPECT_EQ(msg.rfind(c.expect, 0), 0u) << msg;
    }
    // The good file is 88 + 216 x 4 + 8 + 16 + 320 x 4 = 2256 bytes, so the extra byte sits at
    // offset 2256, right after the last category.
    auto longer = good;
    longer.push_back(0);
    EXPECT_EQ(testutil::errorOf([&] { TCategoryOutputReader r(longer, "f.kvomn"); }),
              "f.kvomn, byte offset 2256: 1 bytes follow the last category");
    EXPECT_NE(testutil::errorOf([] { TCategoryOutputReader r("/nonexistent/x.kvomn"); }).find("/nonexistent/x.kvomn"),
              std::string::npos);
}

TEST(TabSummaries, LabelsValuesAndNames) {
    // The label rounds instead of truncating: 0.29 x 100 is 28.999999999999996 in double
    // precision, yet the label is P29.
    EXPECT_EQ(StatisticLabel(0.1), "P10");
    EXPECT_EQ(StatisticLabel(0.29), "P29");  // 28.999999999999996, not 28
    EXPECT_EQ(StatisticLabel(0.51), "P51");
    EXPECT_EQ(StatisticLabel(0.57), "P57");  // 56.99999999999999
    EXPECT_THROW(StatisticLabel(std::numeric_limits<double>::quiet_NaN()), std::invalid_argument);
    EXPECT_EQ(TabValue(1234.5), "1.234500000E+03");
    EXPECT_EQ(TabValue(0), "0.000000000E+00");
    // Negative zero prints with no sign, the same text as +0.
    EXPECT_EQ(TabValue(-0.0), "0.000000000E+00");
    EXPECT_EQ(TabValue(-0.25), "-2.500000000E-01");
    EXPECT_EQ(TabValue(1e-100), "1.000000000E-100");
    // Only the trailing two-space "(option,rate)" suffix is removed; parentheses inside the name
    // or the option stay, and a name without the suffix comes back whole.
    EXPECT_EQ(TCategoryOutputReader::GetMetricName("Total Cost  (Opt,0.03)"), "Total Cost");
    EXPECT_EQ(TCategoryOutputReader::GetMetricName("Lead (LSL) Removals  (Opt (2),0.00)"), "Lead (LSL) Removals");
    EXPECT_EQ(TCategoryOutputReader::GetMetricName("Cut name without suffix"), "Cut name without suffix");
    // The companion name goes before the extension, so the dot in the folder "a.b" is ignored; a
    // path with no extension gets "_umra.tab" appended.
    EXPECT_EQ(IcrTabName("/a.b/run.tab"), "/a.b/run_icr.tab");
    EXPECT_EQ(UmraTabName("/a.b/run"), "/a.b/run_umra.tab");
}

TEST(TabSummaries, BothLayoutsMatchGolden) {
    const TCategoryOutputReader r(kFixtures + "tabs.kvomn");
    testutil::TempDir dir;
    // layout.empty() is passed as the first flag, so "" selects one layout and "_full" the other;
    // the golden files are named with the same suffix.
    for (const std::string layout : {"", "_full"}) {
        SCOPED_TRACE(layout);
        const std::string out = dir.file(("t" + layout + ".tab").c_str());
        // One call writes the main file and the _icr and _umra companions, whose names are derived
        // from out.
        r.DumpToTabDelim(out, layout.empty(), true);
        EXPECT_EQ(fileText(out), fileText(kFixtures + "tabs" + layout + ".tab"));
        EXPECT_EQ(fileText(IcrTabName(out)), fileText(kFixtures + "tabs" + layout + "_icr.tab"));
        EXPECT_EQ(fileText(UmraTabName(out)), fileText(kFixtures + "tabs" + layout + "_umra.tab"));
    }
}

TEST(TabSummaries, MissingUncertaintyPositionIsAnEmptyField) {
    TCategoryOutputReader r(kFixtures + "scenario.kvomn");
    // Trimmed to the first metric, in both the definitions and the first category's results, so
    // the dump has one block of rows.
    r.Metrics.resize(1);
    r.Results[0].resize(1);
    // Only the P10 row's uncertainty vector is cut, to the first two positions; the other rows
    // keep all five.
    r.Results[0][0].UncQuantiles[0].resize(2);  // P10 row: P95 and P99 missing
    testutil::TempDir dir;
    r.DumpToTabDelim(dir.file("m.tab"), false, true);
    const auto lines = splitLines(fileText(dir.file("m.tab")));
    ASSERT_EQ(lines.size(), 1u + 5 + 2);  // header, five quantile points, Mean, Sum
    // The two missing positions come out as empty fields between tabs, not as zeros.
    EXPECT_EQ(lines[1], "  0) All\t_Total Rule Cost\tCosts\tOpt A\t0.03\tP10\t1.000000000E+01\t1.000000000E+01\t"
                        "1.000000000E+01\t\t");
    EXPECT_EQ(lines[7], "  0) All\t_Total Rule Cost\tCosts\tOpt A\t0.03\tSum\t1.400000000E+02\t1.400000000E+02\t"
                        "1.400000000E+02\t1.400000000E+02\t1.400000000E+02");
}

TEST(TabSummaries, DatasetDumpsReturnPlainRows) {
    const TCategoryOutputReader r(kFixtures + "scenario.kvomn");
    const auto rows = r.DumpToDataset("Given Option");
    // 4 metrics x 7 rows each: five quantile points, then Mean, then Sum.
    ASSERT_EQ(rows.size(), 4u * 7);
    EXPECT_EQ(rows[0].Statistic, "P0.1");
    EXPECT_EQ(rows[0].Option, "Given Option");
    EXPECT_EQ(rows[0].Metric, "_Total Rule Cost");
    EXPECT_EQ(rows[0].MetricClass, "Costs");
    EXPECT_EQ(*rows[0].Mean, 10);
    EXPECT_EQ(rows[5].Statistic, "Mean");
    EXPECT_EQ(rows[6].Statistic, "Sum");
    EXPECT_EQ(*rows[6].P99, 140);
    // The metric name is matched whatever its case; true picks the mean row (the ratio 0.5), false
    // the sum row (cost 140).
    const auto ms = r.DumpMeanSumToDataset("benefit cost RATIO", true);
    ASSERT_EQ(ms.size(), 1u);
    EXPECT_EQ(ms[0].Category, "  0) All");
    EXPECT_EQ(ms[0].Option, "Opt A");
    EXPECT_EQ(*ms[0].P5, 0.5);
    EXPECT_EQ(*ms[0].Mean, 0.5);
    const auto sums = r.DumpMeanSumToDataset("_Total Rule Cost", false);
    ASSERT_EQ(sums.size(), 1u);
    EXPECT_EQ(*sums[0].Mean, 140);
    // -1 selects the mean (140/6) and 0 and 4 select quantile points (10 and 30); with five
    // quantile points, index 5 is out of range and throws.
    const auto three = r.Dump3VarToDataset("_Total Rule Cost", -1, 0, 4);
    ASSERT_EQ(three.size(), 1u);
    EXPECT_NEAR(*three[0].Mean[0], 140.0 / 6, 1e-12);
    EXPECT_EQ(*three[0].Mean[1], 10);
    EXPECT_EQ(*three[0].P95[2], 30);
    EXPECT_THROW(r.Dump3VarToDataset("_Total Rule Cost", 5, 0, 0), std::out_of_range);
}

TEST(CategoryOutputFile, EveryCutAndRandomDamageIsRefusedOrRead) {
    const auto good = readFileBytes(kFixtures + "tabs.kvomn");
    // Every proper prefix, the empty one included, must be refused with FileError and not read as
    // a shorter valid file.
    for (size_t n = 0; n < good.size(); ++n) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(n));
        EXPECT_THROW(TCategoryOutputReader(cut, "cut.kvomn"), FileError) << n;
    }
    // Flipped bytes: the reader either reads the file or refuses it; it
    // never allocates from an unchecked count or reads past the end.
    std::mt19937 g(3);
    std::uniform_int_distribution<size_t> pos(0, good.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    int refused = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        auto bytes = good;
        // Three random positions are overwritten; a byte may receive its own value again, so some
        // trials leave the file unchanged.
        for (int k = 0; k < 3; ++k) bytes[pos(g)] = static_cast<uint8_t>(byte(g));
        try {
            TCategoryOutputReader r(bytes, "flipped.kvomn");
            // When the damage still reads, the names and the result blocks must agree in count.
            EXPECT_EQ(r.Names.size(), r.Results.size());
        } catch (const FileError& e) {
            ++refused;
            EXPECT_EQ(std::string(e.what()).rfind("flipped.kvomn, byte offset ", 0), 0u) << e.what();
        }
    }
    // At least one refusal shows the damage actually reached checked counts and not only data
    // values.
    EXPECT_GT(refused, 0);
}
