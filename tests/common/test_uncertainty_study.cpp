// The uncertainty study: tosses within bounds and floors, custom points and
// percentile files, statistics of stored points, the three reports, and the
// bookkeeping around variables and trials.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/distributions.h"
#include "common/percentile_file.h"
#include "common/uncertainty_study.h"
#include "platform/numtext.h"
#include "platform/random.h"

namespace quor {
namespace {

// Fixture files live in an "uncertainty" folder under the folder named by QUOR_FIXTURES_DIR.
std::string fixture(const std::string& name) { return std::string(QUOR_FIXTURES_DIR) + "/uncertainty/" + name; }

// A file that cannot be opened yields an empty list, since getline fails at once on the unopened
// stream.
std::vector<std::string> readLines(const std::string& name) {
    std::ifstream in(fixture(name));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Every fixture field is taken to parse as a number; no fallback value is supplied.
double num(const std::string& s) { return parseDouble(s).value(); }

// Tests set the global seed freely; restoring it keeps one test's draws from shifting another's.
class UncertaintyTest : public ::testing::Test {
protected:
    void SetUp() override { savedSeed_ = globalRandSeed(); }
    void TearDown() override { setGlobalRandSeed(savedSeed_); }
    uint32_t savedSeed_ = 0;
};

// ---------------------------------------------------------------- tosses

// The same cases as make_fixtures.py, which works out every tossed value and
// the generator's seed after it.
struct TossCase {
    // Case name, which is also the key of its rows in toss_expected.csv.
    const char* name;
    int32_t code;
    // Distribution parameters, the original value, the two bounds and the floor, passed to
    // AddInVar in that order.
    double p1, p2, orig, lower, upper, censor;
    // Seed set just before the first toss.
    uint32_t seed;
    // Text of the custom points; empty means no list is passed.
    std::vector<std::string> items;
    // Percentile file name under the fixture folder; empty means none.
    const char* file;
};

// With p2 = 2^32 a uniform draw equals the generator's seed, and 3698175007 is the seed three
// steps after 0, so that case checks that a draw equal to the upper bound is not accepted.
const TossCase kTossCases[] = {
    {"uniform_bounds", dtUniform, 0, 10, 0, 2.5, 7.5, 0, 12345, {}, ""},
    {"uniform_strict", dtUniform, 0, 4294967296.0, 0, 1, 3698175007.0, 0, 0, {}, ""},
    {"uniform_equal_bounds", dtUniform, 0, 10, 0, 5, 5, -1, 424242, {}, ""},
    {"uniform_censor", dtUniform, 0, 10, 0, 5, 9, 4, 99, {}, ""},
    {"normal_inversion", dtNormal, 0, 1, 0, -6, -5, -1e300, 5, {}, ""},
    {"normal_bounds", dtNormal, 10, 2, 0, 9, 12, 0, 8, {}, ""},
    {"custom300", dtCustomPoints, 0, 0, 0, 0, 0, 100, 99, {"3", "1", "x", "2.5"}, ""},
    {"constant299", dtConstant, 0, 0, 3.5, 0, 0, 0, 3, {}, ""},
    {"percentile317", dtVariableCustom, 0, 0, 0, 0, 0, 0, 2024, {}, "pct5.txt"},
};

// The seed after a toss pins down how many generator steps that toss used, rejected candidates
// included.
struct TossExpectation {
    double value;
    uint32_t seedAfter;
};

std::map<std::string, std::vector<TossExpectation>> expectedTosses() {
    std::map<std::string, std::vector<TossExpectation>> out;
    auto lines = readLines("toss_expected.csv");
    // Row 0 is a header; column 1 is not read, column 2 is the value and column 3 the seed after,
    // grouped by case name in file order.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        auto f = splitCommaText(lines[i]);
        out[f[0]].push_back({num(f[2]), static_cast<uint32_t>(std::stoul(f[3]))});
    }
    return out;
}

TEST_F(UncertaintyTest, TossesFollowBoundsFloorAndInversion) {
    const auto expected = expectedTosses();
    for (const auto& c : kTossCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(expected.count(c.name));
        const auto& want = expected.at(c.name);
        // The study is sized to the number of expected tosses, and NumTrials must end equal to it.
        TUncertaintyStudy study(static_cast<int32_t>(want.size()));
        // A start value no case produces, so a toss that writes nothing is caught.
        double x = -12345;
        TPercentiles P{};
        const std::string file = *c.file ? fixture(c.file) : std::string();
        TDistributed* d = study.AddInVar(&x, nullptr, c.code, c.orig, c.lower, c.upper, c.censor, c.p1, c.p2, 0,
                                         c.name, c.items.empty() ? nullptr : &c.items, file, &P);
        // Seeding after AddInVar makes each expected seed count only the steps taken by NewTrial.
        setGlobalRandSeed(c.seed);
        for (std::size_t i = 0; i < want.size(); ++i) {
            study.NewTrial();
            // Normal values are compared within a relative 1e-9; every other value must match
            // exactly.
            if (c.code == dtNormal)
                EXPECT_NEAR(x, want[i].value, 1e-9 * std::fabs(want[i].value)) << "toss " << i;
            else
                EXPECT_EQ(x, want[i].value) << "toss " << i;
            EXPECT_EQ(globalRandSeed(), want[i].seedAfter) << "draws used by toss " << i;
            // the floor wins over the bounds; every other accepted draw lies
            // strictly inside them (the inversion case aside)
            if (x != c.censor && c.lower != c.upper && std::string(c.name) != "normal_inversion" &&
                c.code != dtCustomPoints) {
                EXPECT_GT(x, c.lower) << "toss " << i;
                EXPECT_LT(x, c.upper) << "toss " << i;
            }
            if (c.code == dtVariableCustom) {
                // row r holds r * 10 + j / 8; its mean is r * 10 + 6.1875
                const double row = (x - 6.1875) / 10;
                // Row 1, for example, gives x = 16.1875, so P[0] must be 10 and P[99] 10 + 12.375
                // = 22.375.
                EXPECT_EQ(P[0], row * 10);
                EXPECT_EQ(P[99], row * 10 + 99 / 8.0);
            }
        }
        EXPECT_EQ(study.NumTrials, static_cast<int32_t>(want.size()));
        // AddInVar keeps the given address as the binding, so tosses land in x.
        EXPECT_EQ(d->Value, &x);
    }
}

TEST_F(UncertaintyTest, InversionDrawLiesBetweenTheBounds) {
    // A standard normal kept inside (-6, -5): a hundred candidates fail, the
    // 101st is replaced by an inverted draw; 102 steps of the generator.
    TUncertaintyStudy study(1);
    // The trace below repeats the generator step seed * 134775813 + 1, with uint32_t arithmetic
    // giving the mod 2^32 wrap.
    double x = 0;
    study.AddInVar(&x, nullptr, dtNormal, 0, -6, -5, -1e300, 0, 1, 0, "tail");
    // Several seeds, so the step count does not rest on a single run.
    for (uint32_t seed : {1u, 2u, 3u, 1000u}) {
        setGlobalRandSeed(seed);
        study.NewTrial();
        EXPECT_GT(x, -6);
        EXPECT_LT(x, -5);
        uint32_t s = seed;
        for (int i = 0; i < 102; ++i) s = s * 134775813u + 1u;
        EXPECT_EQ(globalRandSeed(), s);
    }
}

TEST_F(UncertaintyTest, ConstructionNormalisesBoundsPointsAndBinding) {
    const std::vector<std::string> items = {"3", "1", "x", "2.5"};
    const std::vector<std::string> none;
    struct Case {
        int32_t code;
        double orig, lower, upper;
        const std::vector<std::string>* list;
        std::vector<double> points;
        double lowerAfter, upperAfter;
    };
    // Where a list is given these cases expect the bounds widened to -1e200 and 1e200; with no
    // list or an empty one the bounds passed are kept. Custom points are sorted and the unparsable
    // "x" reads as 0, while the dtCustom list keeps its order.
    const Case cases[] = {
        {dtCustomPoints, 7, 0, 0, &items, {0, 1, 2.5, 3}, -1e200, 1e200},
        {dtCustomPoints, 7, 1, 2, nullptr, {7}, 1, 2},
        {dtCustomPoints, 7, 1, 2, &none, {7}, 1, 2},
        {dtCustom, 7, 3, 3, &items, {3, 1, 0, 2.5}, -1e200, 1e200},
        {dtCustom, 7, 0, 1, nullptr, {1}, 0, 1},
        {dtUniform, 7, 4, 4, &items, {}, -1e200, 1e200},
    };
    for (const auto& c : cases) {
        TDistributed d(nullptr, nullptr, c.code, c.orig, c.lower, c.upper, 0, 1, 2, 3, "v", c.list);
        EXPECT_EQ(d.CustomPoints, c.points) << c.code;
        EXPECT_EQ(d.Lower, c.lowerAfter) << c.code;
        EXPECT_EQ(d.Upper, c.upperAfter) << c.code;
        // With no double or variant binding, the variable writes to its own fValue.
        EXPECT_EQ(d.Value, &d.fValue) << "binds its own value when given none";
        EXPECT_TRUE(d.IsExtended);
        EXPECT_EQ(d.Parm1, 1);
    }
    TDistributed constant(nullptr, nullptr, dtConstant, 3.5, 0, 0, 0, 9, 0, 0, "c");
    // The constant's Parm1 comes from the original value 3.5, not from the 9 passed as the
    // parameter.
    EXPECT_EQ(constant.Parm1, 3.5) << "code 299 takes its value from the original";

    // a percentile-file input without a binding still has somewhere to toss to
    TPercentiles P{};
    TDistributed pct(nullptr, nullptr, dtVariableCustom, 0, 0, 0, 0, 0, 0, 0, "p", nullptr, fixture("pct5.txt"), &P);
    setGlobalRandSeed(0);
    pct.Toss();
    // 16.1875 is row 1's mean, 1 * 10 + 6.1875, and P receives that row, so P[0] is 10.
    EXPECT_EQ(pct.fValue, 16.1875);  // seed 0 gives row 1
    EXPECT_EQ(P[0], 10);

    const std::string longName(130, 'n');
    TDistributed named(nullptr, nullptr, dtConstant, 0, 0, 0, 0, 0, 0, 0, longName, nullptr, std::string(250, 'f'));
    // Names are cut to 100 characters and file names to 200.
    EXPECT_EQ(named.Name, std::string(100, 'n'));
    EXPECT_EQ(named.VCFile, "") << "only the percentile-file code keeps a file";
    TDistributed namedFile(nullptr, nullptr, dtVariableCustom, 0, 0, 0, 0, 0, 0, 0, "x", nullptr, std::string(250, 'f'));
    EXPECT_EQ(namedFile.VCFile, std::string(200, 'f'));
}

TEST_F(UncertaintyTest, VariantBindingsStoreAndReadThroughText) {
    TUncertaintyStudy study(0);
    study.StoreInputs = true;
    TVariantValue v;
    TDistributed* d = study.AddInVar(nullptr, &v, dtUniform, 1.25, 0, 0, 0, 0, 10, 0, "variant");
    // A variant binding marks the variable as not extended.
    EXPECT_FALSE(d->IsExtended);
    study.ResetValues();
    ASSERT_TRUE(std::holds_alternative<double>(v));
    EXPECT_EQ(std::get<double>(v), 1.25);

    setGlobalRandSeed(0);
    study.NewTrial();
    ASSERT_TRUE(std::holds_alternative<double>(v));
    const double tossed = std::get<double>(v);
    // From seed 0 the first draw is 1 / 2^32, so uniform(0, 10) gives 10 / 2^32.
    EXPECT_EQ(tossed, 10.0 * (1.0 / 4294967296.0));
    study.StoreTrial();

    struct Case {
        TVariantValue value;
        double point;
    };
    // Number text parses; other text and an empty variant store 0; a double goes through its
    // 15-significant-digit text, so 1/3 loses its later digits.
    const Case cases[] = {
        {std::string("2.5"), 2.5},
        {std::string("abc"), 0},
        {std::monostate{}, 0},
        {1.0 / 3.0, 0.333333333333333},  // read through its 15-digit text
    };
    for (const auto& c : cases) {
        v = c.value;
        study.StoreInputTrial();
        EXPECT_EQ(d->Points.back().R, c.point);
    }
    // One point from StoreTrial plus one for each of the four cases.
    ASSERT_EQ(d->Points.size(), 5u);
    // The first stored point is 10 / 2^32, again read through its 15-digit text.
    EXPECT_EQ(d->Points[0].R, 2.32830643653870e-09);

    try {
        study.FindInVarPointer("VARIANT");
        ADD_FAILURE() << "a variant-bound input has no double";
    } catch (const EUncertaintyError& e) {
        // The message quotes the name as asked for, not as registered.
        EXPECT_STREQ(e.what(), "Not implemented for variants: VARIANT");
    }
}

TEST_F(UncertaintyTest, OneRowPercentileFileStopsTheTossWithItsName) {
    TUncertaintyStudy study(1);
    double x = 42;
    study.AddInVar(&x, nullptr, dtVariableCustom, 0, 0, 0, 0, 0, 0, 0, "one", nullptr, fixture("pct1.txt"));
    // A one-row file stops the toss with an exception and leaves the bound value as it was.
    EXPECT_THROW(study.NewTrial(), EPercentileFileError);
    EXPECT_EQ(x, 42);
    study.ResetValues();
    EXPECT_EQ(x, 6.1875) << "row 0 still gives the central estimate";

    // an unreadable file tosses and resets to 0
    TUncertaintyStudy other(1);
    double y = 42;
    other.AddInVar(&y, nullptr, dtVariableCustom, 0, 0, 0, 0, 0, 0, 0, "short", nullptr, fixture("pct_short_line.txt"));
    // A file whose line cannot be read does not throw here; the toss and the reset both give 0.
    other.NewTrial();
    EXPECT_EQ(y, 0);
    y = 42;
    other.ResetValues();
    EXPECT_EQ(y, 0);
}

// ---------------------------------------------------------------- variables and trials

TEST_F(UncertaintyTest, EmptyStudyDoesNothingButHeadersAndOneStreamTrial) {
    TUncertaintyStudy study(0);
    study.ResetValues();
    study.NewTrial();
    // NewTrial counts a trial even when there are no variables.
    EXPECT_EQ(study.NumTrials, 1);
    study.StoreTrial();
    study.GenerateStats();

    std::vector<std::string> dump, report, csv;
    study.DumbPrintToStrings(dump);
    study.ReportToStrings(report);
    study.DumbPrintToCSVStrings(csv);
    EXPECT_TRUE(dump.empty());
    EXPECT_EQ(report, (std::vector<std::string>{"***Uncertainty Object***", "Input Variable Stats"}));
    EXPECT_EQ(csv, (std::vector<std::string>{"name,mean,stddev,P1,p5,p50,p95,p99"}));

    // GenerateRandomStream must set the toss-error count back to 0.
    UncertaintyTossErrors() = 9;
    setGlobalRandSeed(0);
    study.GenerateRandomStream();
    EXPECT_EQ(UncertaintyTossErrors(), 0);
    // TotalTrials + 1 draws, so a study of 0 trials holds one.
    ASSERT_EQ(study.RandomStream.size(), 1u);
    EXPECT_EQ(study.GetRandomFromStream(0), 1.0 / 4294967296.0);
}

TEST_F(UncertaintyTest, RandomStreamHoldsTotalTrialsPlusOneDraws) {
    TUncertaintyStudy study(3);
    setGlobalRandSeed(1);
    study.GenerateRandomStream();
    ASSERT_EQ(study.RandomStream.size(), 4u);
    const uint32_t seeds[] = {134775814u, 3698175007u, 870078620u, 1172187917u};
    // Seeds 1 to 4 of the sequence from 1, scaled by 2^32; index 4 and -1 lie outside and must
    // throw.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(study.GetRandomFromStream(i), seeds[i] / 4294967296.0);
    EXPECT_THROW(study.GetRandomFromStream(4), EUncertaintyError);
    EXPECT_THROW(study.GetRandomFromStream(-1), EUncertaintyError);
}

TEST_F(UncertaintyTest, InputsAreFoundByNameWithoutRegardToCase) {
    TUncertaintyStudy study(0);
    double a = 0, b = 0;
    TDistributed* first = study.AddInVar(&a, nullptr, dtUniform, 1, 0, 0, 0, 0, 1, 0, "Capital Cost");
    // Names match without regard to case: the second call returns the first entry, keeping its
    // dtUniform type and its binding &a.
    TDistributed* again = study.AddInVar(&b, nullptr, dtNormal, 2, 0, 0, 0, 0, 1, 0, "CAPITAL cost");
    EXPECT_EQ(first, again);
    EXPECT_EQ(study.InVars.size(), 1u);
    EXPECT_EQ(first->DistType, dtUniform);
    study.AddInVar(&b, nullptr, dtNormal, 2, 0, 0, 0, 0, 1, 0, "Labor");

    // FindInVar overwrites ix with the index found, or with -1 when there is no match.
    int32_t ix = 7;
    EXPECT_TRUE(study.FindInVar("labor", ix));
    EXPECT_EQ(ix, 1);
    EXPECT_FALSE(study.FindInVar("Labour", ix));
    EXPECT_EQ(ix, -1);
    EXPECT_EQ(study.FindInVarPointer("capital COST"), &a);
    try {
        study.FindInVarPointer("Missing");
        ADD_FAILURE();
    } catch (const EUncertaintyError& e) {
        EXPECT_STREQ(e.what(), "Could not find Missing in FindInVarPointer");
    }
}

TEST_F(UncertaintyTest, ResetValuesRestoresOriginalsAndCentralRows) {
    TUncertaintyStudy study(0);
    double a = 0, p = 0;
    TPercentiles P{};
    // Normal around 100 with spread 1, original 4.5; the percentile variable's original 99 is not
    // used on reset.
    study.AddInVar(&a, nullptr, dtNormal, 4.5, 0, 0, 0, 100, 1, 0, "a");
    study.AddInVar(&p, nullptr, dtVariableCustom, 99, 0, 0, 0, 0, 0, 0, "p", nullptr, fixture("pct5.txt"), &P);
    setGlobalRandSeed(3);
    study.NewTrial();
    EXPECT_NE(a, 4.5);
    EXPECT_NE(p, 6.1875);
    study.ResetValues();
    EXPECT_EQ(a, 4.5);
    EXPECT_EQ(p, 6.1875);
    // Row 0 holds 0 * 10 + j / 8, so P[8] is 1.
    EXPECT_EQ(P[8], 1.0);
}

TEST_F(UncertaintyTest, OutputsCollectTheirBoundValuePerTrial) {
    TUncertaintyStudy study(3);
    double cost = 11, benefit = 5;
    TDistributed* c = study.AddOutVar(&cost, "Cost");
    TDistributed* b = study.AddOutVar(&benefit, "Benefit");
    // AddOutVar sets the bound value to 0 and makes a constant entry.
    EXPECT_EQ(cost, 0);
    EXPECT_EQ(benefit, 0);
    EXPECT_EQ(c->DistType, dtConstant);
    EXPECT_EQ(c->Value, &cost);
    // Points is sized to TotalTrials, here 3.
    study.ExpandOutputStream();
    ASSERT_EQ(c->Points.size(), 3u);

    const double adds[][2] = {{1.5, 2}, {2.25, -1}, {4, 0.5}};
    const int trials[] = {1, 1, 2};
    for (int i = 0; i < 3; ++i) {
        cost = adds[i][0];
        benefit = adds[i][1];
        // SumOutputTrial adds each bound value to Points[trial]: trial 1 gets 1.5 + 2.25 = 3.75
        // for Cost and 2 - 1 = 1 for Benefit, trial 2 gets 4 and 0.5, and trial 0 stays 0.
        study.SumOutputTrial(trials[i]);
    }
    EXPECT_EQ(c->Points[0].R, 0);
    EXPECT_EQ(c->Points[1].R, 3.75);
    EXPECT_EQ(c->Points[2].R, 4);
    EXPECT_EQ(b->Points[1].R, 1);
    EXPECT_EQ(b->Points[2].R, 0.5);
    // Trial 3 lies past the three points and must throw.
    EXPECT_THROW(study.SumOutputTrial(3), EUncertaintyError);

    // inputs are stored with a trial only when asked to
    double in = 2;
    study.AddInVar(&in, nullptr, dtConstant, 2, 0, 0, 0, 0, 0, 0, "in");
    study.StoreTrial();
    EXPECT_TRUE(study.InVars[0]->Points.empty());
    // StoreTrial appends to every output, 3 points becoming 4, but leaves inputs alone while
    // StoreInputs is false.
    EXPECT_EQ(c->Points.size(), 4u);
    study.StoreInputs = true;
    study.StoreTrial();
    EXPECT_EQ(study.InVars[0]->Points.size(), 1u);

    TDistributed* own = study.AddOutVar(nullptr, "Own");
    EXPECT_EQ(own->Value, &own->fValue);
}

TEST_F(UncertaintyTest, ResetRunAndClearAllLeaveAUsableStudy) {
    TUncertaintyStudy study(2);
    double a = 0, o = 0;
    study.AddInVar(&a, nullptr, dtUniform, 0, 0, 0, 0, 0, 1, 0, "a");
    study.AddOutVar(&o, "o");
    study.GenerateRandomStream();
    study.NewTrial();
    // ResetRun drops the variables and the trial count but keeps TotalTrials and the stream of
    // TotalTrials + 1 draws.
    study.ResetRun();
    EXPECT_EQ(study.NumTrials, 0);
    EXPECT_TRUE(study.InVars.empty());
    EXPECT_TRUE(study.OutVars.empty());
    EXPECT_EQ(study.RandomStream.size(), 3u);
    EXPECT_EQ(study.TotalTrials, 2);

    study.AddInVar(&a, nullptr, dtConstant, 8, 0, 0, 0, 0, 0, 0, "a");
    study.NewTrial();
    EXPECT_EQ(a, 8);
    // ClearAll also empties the random stream, and variables added afterwards still work.
    study.ClearAll();
    EXPECT_TRUE(study.InVars.empty());
    EXPECT_TRUE(study.RandomStream.empty());
    study.AddOutVar(&o, "o");
    study.StoreOutputTrial();
    EXPECT_EQ(study.OutVars[0]->Points.size(), 1u);
}

// ---------------------------------------------------------------- statistics

std::map<std::string, std::vector<double>> readNamedRows(const std::string& name) {
    // Each line reads "name:v1,v2,..."; lines without a colon are skipped, and a repeated name
    // keeps its last row.
    std::map<std::string, std::vector<double>> out;
    for (const auto& line : readLines(name)) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::vector<double> values;
        for (const auto& item : splitCommaText(line.substr(colon + 1))) values.push_back(num(item));
        out[line.substr(0, colon)] = values;
    }
    return out;
}

// An expected NaN needs a NaN; any other value must match as a float within gtest's
// four-unit-last-place tolerance.
void expectFloat(float got, double want, const std::string& what) {
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << what << " got " << got;
    } else {
        EXPECT_FLOAT_EQ(got, static_cast<float>(want)) << what;
    }
}

TEST_F(UncertaintyTest, StatisticsMatchIndependentValues) {
    const auto data = readNamedRows("stats_data.txt");
    const auto expected = readNamedRows("stats_expected.txt");
    ASSERT_EQ(data.size(), 8u);
    for (const auto& [name, values] : data) {
        SCOPED_TRACE(name);
        const auto& e = expected.at(name);
        // Each expected row holds N, mean, standard deviation, skewness, kurtosis, P1 and P99,
        // then 101 quantiles.
        ASSERT_EQ(e.size(), 7u + 101u);
        // through an output of a study, one stored trial per value
        TUncertaintyStudy study(0);
        double bound = 0;
        TDistributed* out = study.AddOutVar(&bound, name);
        for (double v : values) {
            bound = v;
            study.StoreOutputTrial();
        }
        study.GenerateStats();
        const auto& s = out->Stats;
        EXPECT_EQ(s.N, static_cast<int32_t>(e[0]));
        expectFloat(s.Mean, e[1], "mean");
        expectFloat(s.StdDev, e[2], "standard deviation");
        // A NaN skewness expects NaN for both skewness and kurtosis.
        if (std::isnan(e[3])) {
            EXPECT_TRUE(std::isnan(s.Skewness));
            EXPECT_TRUE(std::isnan(s.Kurtosis));
        } else {
            // Tolerance is 1e-5 relative, but never tighter than 1e-5 absolute.
            EXPECT_NEAR(s.Skewness, e[3], 1e-5 * std::max(1.0, std::fabs(e[3]))) << "skewness";
            EXPECT_NEAR(s.Kurtosis, e[4], 1e-5 * std::max(1.0, std::fabs(e[4]))) << "kurtosis";
        }
        expectFloat(s.P1, e[5], "P1");
        expectFloat(s.P99, e[6], "P99");
        for (int i = 0; i < 101; ++i) expectFloat(s.Quantiles[i], e[7 + i], "quantile " + std::to_string(i));
    }
}

TEST_F(UncertaintyTest, PercentilePositionsByHand) {
    // x = 10, 20, 30, 40; h = p * 5
    const std::vector<double> x = {10, 20, 30, 40};
    struct Case {
        double p, want;
    };
    // With h = p * 5, h at or below 1 gives the first value and at or above 4 the last; between
    // them it interpolates: p = 0.3 gives h = 1.5, so 10 + 0.5 * (20 - 10) = 15.
    const Case cases[] = {
        {0.0, 10}, {0.19, 10}, {0.2, 10}, {0.3, 15}, {0.5, 25}, {0.7, 35}, {0.8, 40}, {0.99, 40}, {1.0, 40},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(SortedPercentile(x, c.p), c.want) << c.p;
    // No values give NaN.
    EXPECT_TRUE(std::isnan(SortedPercentile({}, 0.5)));
}

TEST_F(UncertaintyTest, StatisticsOfNothingAndOfNaN) {
    auto none = DescribeValues({});
    EXPECT_EQ(none.N, 0);
    EXPECT_TRUE(std::isnan(none.Mean));
    EXPECT_TRUE(std::isnan(none.Quantiles[50]));

    auto withNaN = DescribeValues({3, std::nan(""), 1, 2});
    // A NaN counts in N and makes the mean NaN.
    EXPECT_EQ(withNaN.N, 4);
    EXPECT_TRUE(std::isnan(withNaN.Mean));
    EXPECT_EQ(withNaN.Quantiles[0], 1.0f) << "NaN sorts last";
}

// ---------------------------------------------------------------- reports

// Alpha uniform(0, 10), Beta custom points 5, 1, 2, Gamma the constant 2.5,
// tossed and stored 30 times from seed 777 (make_fixtures.py does the same).
void buildReportStudy(TUncertaintyStudy& study) {
    // Static, because the study keeps the addresses it is given and uses them after this function
    // returns.
    static const std::vector<std::string> betaPoints = {"5", "1", "2"};
    static double alpha, beta, gamma;
    study.StoreInputs = true;
    study.AddInVar(&alpha, nullptr, dtUniform, 0, 0, 0, 0, 0, 10, 0, "Alpha");
    study.AddInVar(&beta, nullptr, dtCustomPoints, 0, 0, 0, 0, 0, 0, 0, "Beta", &betaPoints);
    study.AddInVar(&gamma, nullptr, dtConstant, 2.5, 0, 0, 0, 0, 0, 0, "Gamma");
    // Seed 777 matches the runs that made the report fixtures.
    setGlobalRandSeed(777);
    for (int i = 0; i < 30; ++i) {
        study.NewTrial();
        study.StoreTrial();
    }
}

TEST_F(UncertaintyTest, ThreeReportsOfASmallStudy) {
    struct Case {
        const char* fixtureName;
        // A member-function pointer lets one loop run all three reports.
        void (TUncertaintyStudy::*report)(std::vector<std::string>&);
    };
    const Case cases[] = {
        {"report_dump.txt", &TUncertaintyStudy::DumbPrintToStrings},
        {"report_full.txt", &TUncertaintyStudy::ReportToStrings},
        {"report_csv.txt", &TUncertaintyStudy::DumbPrintToCSVStrings},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixtureName);
        // Each report gets a fresh study; reseeding in buildReportStudy gives the same 30 trials
        // every time.
        TUncertaintyStudy study(30);
        buildReportStudy(study);
        // Reports append: the "kept" line must stay first, ahead of the fixture lines.
        std::vector<std::string> lines = {"kept"};
        (study.*c.report)(lines);
        auto want = readLines(c.fixtureName);
        want.insert(want.begin(), "kept");
        ASSERT_EQ(lines.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(lines[i], want[i]) << "line " << i;
    }
}

TEST_F(UncertaintyTest, CsvReportQuotesANameThatWouldSplitTheLine) {
    TUncertaintyStudy study(0);
    study.StoreInputs = true;
    double a = 0, b = 0;
    study.AddInVar(&a, nullptr, dtConstant, 2, 0, 0, 0, 0, 0, 0, "Cost, capital");
    study.AddInVar(&b, nullptr, dtConstant, 0.5, 0, 0, 0, 0, 0, 0, "Say \"hi\"");
    study.NewTrial();
    study.StoreTrial();
    std::vector<std::string> csv;
    study.DumbPrintToCSVStrings(csv);
    ASSERT_EQ(csv.size(), 3u);
    // A name holding a comma or a quote is quoted, inner quotes doubled; one trial gives a
    // deviation of 0 and every percentile equal to the value.
    EXPECT_EQ(csv[1], "\"Cost, capital\",2,0,2,2,2,2,2");
    EXPECT_EQ(csv[2], "\"Say \"\"hi\"\"\",0.5,0,0.5,0.5,0.5,0.5,0.5");
    std::vector<std::string> dump;
    study.DumbPrintToStrings(dump);
    // The plain dump leaves names unquoted.
    EXPECT_EQ(dump[0], "Cost, capital");
    EXPECT_EQ(dump[1], "Mean:2");
    EXPECT_EQ(dump[2], "StdDev:0");
    EXPECT_EQ(dump[3], "0:2");
    EXPECT_EQ(dump[103], "100:2");
}

}  // namespace
}  // namespace quor
