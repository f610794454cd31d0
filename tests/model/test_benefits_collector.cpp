// The benefits collector: sides by run type, its 59 metrics, what it
// publishes, the small-system rule, the bin arrays, and the by-year files.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "benefits_test_util.h"
#include "model/metric_list.h"
#include "platform/message_sink.h"

using namespace quor;
using namespace quor::bentest;

namespace {

// Bundles what a collector test needs: a settings environment, a metric list wired to an in-memory
// results file, and a collector built only when make() is called, so a test can change the config
// first or catch an error thrown by construction.
struct CollectorRun {
    BenefitEnv env;
    TQuorResultsFile results{"unused.res", 60, 1};
    std::unique_ptr<TMetricList> list;
    std::unique_ptr<TBenefitsCollector> c;
    explicit CollectorRun(const std::string& settings = "", int years = 8) : env(settings, years) {
        list = std::make_unique<TMetricList>(*env.config);
        // Set before make(), because building the collector adds its metrics to the list; their
        // definitions are then found in results through FindDef.
        list->ResultsFile = &results;
    }
    // If construction throws, c stays empty, and the list and the user folder stay empty, as the
    // YearsOfOutput check shows.
    TBenefitsCollector& make() {
        c = std::make_unique<TBenefitsCollector>(*env.config, *list);
        return *c;
    }
};

// Settings go to BenefitEnv as CRLF-separated key=value lines; both switch off the difference so
// that only one side is built.
const char* kOptionOnly = "RunOptionOnly=1\r\nRunDifference=0\r\n";
const char* kBaselineOnly = "RunBaselineOnly=1\r\nRunDifference=0\r\n";

// The 25 moves of the bin-move table, from bin then to bin ascending: six
// corrosion-control and nineteen lead-line or point-of-use moves.
const int kMoves[25][2] = {{1, 3},   {1, 13},  {1, 15},  {1, 16},  {2, 3},   {2, 14},  {2, 15},
                           {2, 16},  {3, 15},  {3, 16},  {4, 10},  {4, 13},  {4, 15},  {4, 16},
                           {7, 10},  {7, 14},  {7, 15},  {7, 16},  {10, 15}, {10, 16}, {13, 15},
                           {13, 16}, {14, 15}, {14, 16}, {15, 16}};

// Expected form of one fixed metric: its name, the TBenefitFigures member it must point at, its
// metric type (4 for person counts, 2 for case counts and 1 for money values, going by the table)
// and whether its definition carries the run's discount rate rather than 0.
struct Fixed {
    const char* name;
    TBenefitFigures::Member value;
    int type;
    bool runRate;
};
using F = TBenefitFigures;
// Stores 25 to 58 follow the 25 move metrics in exactly this order, so index i here is store 25 +
// i.
const Fixed kFixed[34] = {
    {"BenefitsBinPopMove", &F::BenPop, 4, false},
    {"BenefittingAdults", &F::BenA, 4, false},
    {"Benefitting7", &F::Ben7, 4, false},
    {"Benefitting0", &F::Ben0, 4, false},
    {"Benefitting11", &F::Ben11, 4, false},
    {"IQ Point Cases_CCT_BP1", &F::IQLoss_C_BP1, 2, false},
    {"IQ Point Annual_CCT_BP1", &F::IQLossVal_C_BP1, 1, true},
    {"IQ Point Cases_LSLR_Voluntary", &F::IQLoss_L_Vol, 2, false},
    {"IQ Point Annual_LSLR_Voluntary", &F::IQLossVal_L_Vol, 1, true},
    {"IQ Point Annual_POU", &F::IQLossVal_POU, 1, true},
    {"IQ Point Cases_CCT_BP2", &F::IQLoss_C_BP2, 2, false},
    {"IQ Point Annual_CCT_BP2", &F::IQLossVal_C_BP2, 1, true},
    {"IQ Point Cases_LSLR_Mandatory", &F::IQLoss_L_Mand, 2, false},
    {"IQ Point Annual_LSLR_Mandatory", &F::IQLossVal_L_Mand, 1, true},
    {"IQ Point Cases_LSLR_Requested", &F::IQLoss_L_Req, 2, false},
    {"IQ Point Annual_LSLR_Requested", &F::IQLossVal_L_Req, 1, true},
    {"IQ Point Cases_POU", &F::IQLoss_POU, 2, true},
    {"IQ Point Annual", &F::IQLossVal, 1, true},
    {"CVD Annual Cases_CCT", &F::CVD_C, 2, false},
    {"CVD Annual_CCT", &F::CVDVal_C, 1, true},
    {"CVD Annual Cases_LSLR", &F::CVD_L, 2, false},
    {"CVD Annual_LSLR", &F::CVDVal_L, 1, true},
    {"CVD Annual", &F::CVDVal, 1, true},
    {"ADHD Annual Cases_CCT", &F::ADHD_C, 2, false},
    {"ADHD Annual_CCT", &F::ADHDVal_C, 1, true},
    {"ADHD Annual Cases_LSLR", &F::ADHD_L, 2, false},
    {"ADHD Annual_LSLR", &F::ADHDVal_L, 1, true},
    {"ADHD Annual", &F::ADHDVal, 1, true},
    {"LBW Annual Cases_CCT", &F::LBW_C, 2, false},
    {"LBW Annual_CCT", &F::LBWVal_C, 1, true},
    {"LBW Annual Cases_LSLR", &F::LBW_L, 2, false},
    {"LBW Annual_LSLR", &F::LBWVal_L, 1, true},
    {"LBW Annual", &F::LBWVal, 1, true},
    {"Total Annual Benefits", &F::TotBen, 1, true},
};

}  // namespace

// Each rate gets a fresh run, since the collector reads DiscountRate when make() builds its
// metrics.
TEST(BenefitsCollector, FiftyNineMetricsInOrderWithTypesAndRates) {
    for (double rate : {0.03, 0.07}) {
        CollectorRun r;
        r.env.config->DiscountRate = rate;
        TBenefitsCollector& c = r.make();
        // 25 bin moves plus 34 fixed metrics.
        ASSERT_EQ(r.list->Count(), 59u);
        for (size_t i = 0; i < 25; ++i) {
            const TMetricStore& s = r.list->Store(i);
            // For example kMoves[1] = {1, 13} gives "BinMove1To13".
            const std::string name = "BinMove" + std::to_string(kMoves[i][0]) + "To" + std::to_string(kMoves[i][1]);
            EXPECT_EQ(s.MetricDef->Name, MetricKey(name, "Opt A", 0)) << i;
            EXPECT_EQ(s.MetricDef->MetricType, 4);
            EXPECT_EQ(s.MetricDef->DiscRate, 0.0f);
            EXPECT_TRUE(s.MetricDef->SingleValue);
            // A move metric reads the collector's BinMovements cell directly, so publishing a move
            // only means writing that array cell.
            EXPECT_EQ(s.PValue, &c.BinMovements[kMoves[i][0]][kMoves[i][1]]) << name;
        }
        // Spells out MetricKey's form: the name, two spaces, then the side and the rate to two
        // decimals in parentheses.
        EXPECT_EQ(r.list->Store(1).MetricDef->Name, "BinMove1To13  (Opt A,0.00)");
        for (size_t i = 0; i < 34; ++i) {
            const TMetricStore& s = r.list->Store(25 + i);
            const Fixed& f = kFixed[i];
            // Money metrics carry the run's rate; counts carry 0, except the POU case count.
            const double want = f.runRate ? rate : 0;
            EXPECT_EQ(s.MetricDef->Name, MetricKey(f.name, "Opt A", want)) << f.name;
            EXPECT_EQ(s.MetricDef->MetricType, f.type) << f.name;
            EXPECT_EQ(s.MetricDef->DiscRate, static_cast<float>(want)) << f.name;
            EXPECT_FALSE(s.MetricDef->SaveVariability || s.MetricDef->SaveByYear || s.MetricDef->IgnoreZeros);
            // Every fixed store points at the collector's own field, and all of them share the one
            // DummyProb.
            EXPECT_EQ(s.PValue, &(c.*f.value)) << f.name;
            EXPECT_EQ(s.PProb, &c.DummyProb);
        }
        // The one case metric carrying the run's rate.
        EXPECT_NE(r.results.FindDef(MetricKey("IQ Point Cases_POU", "Opt A", rate)), nullptr);
        // The other case metrics stay keyed at rate 0 whatever the run's rate.
        EXPECT_NE(r.results.FindDef(MetricKey("IQ Point Cases_LSLR_Mandatory", "Opt A", 0)), nullptr);
    }
}

TEST(BenefitsCollector, SidesByRunTypeAndYearsOfOutputChecked) {
    {
        CollectorRun r;
        r.make();
        // A default run builds both sides, with breakpoints 10 and 15.
        ASSERT_NE(r.c->BenefitsBaseline(), nullptr);
        ASSERT_NE(r.c->BenefitsOption(), nullptr);
        EXPECT_EQ(r.c->BenefitsBaseline()->SideName(), "Baseline");
        EXPECT_EQ(r.c->BenefitsOption()->SideName(), "Opt A");
        EXPECT_EQ(r.c->bp1, 10);
        EXPECT_EQ(r.c->bp2, 15);
    }
    {
        CollectorRun r(kBaselineOnly);
        r.make();
        EXPECT_NE(r.c->BenefitsBaseline(), nullptr);
        EXPECT_EQ(r.c->BenefitsOption(), nullptr);
    }
    // YearsOfOutput must lie in 1 to 100; a value outside that range throws an error naming it,
    // before any metric or user file is made.
    for (int years : {0, 101}) {
        CollectorRun r("", years);
        const std::string err = testutil::errorOf([&] { r.make(); });
        EXPECT_NE(err.find("YearsOfOutput " + std::to_string(years)), std::string::npos) << err;
        EXPECT_EQ(r.list->Count(), 0u);
        EXPECT_TRUE(r.env.userFiles().empty());
    }
}

TEST(BenefitsCollector, IdenticalSidesPublishZeroTotalsAndMoves) {
    CollectorRun r;
    TBenefitsCollector& c = r.make();
    const SideTables t = tinySide();
    const TSideBinTables v = t.view();
    const TCostGenRec rec = tinyRecord();
    // The same tables on both sides, so every difference published must be 0.
    c.GenerateBenefits(TBenefitSource{rec, &v, &v}, false);
    for (double F::*m : {&F::BenPop, &F::Ben7, &F::BenA, &F::Ben0, &F::Ben11, &F::IQLossVal, &F::CVDVal, &F::ADHDVal,
                         &F::LBWVal, &F::TotBen, &F::LBW_C, &F::LBWVal_C, &F::LBW_L, &F::LBWVal_L, &F::CVD_C, &F::CVD_L})
        EXPECT_EQ(c.*m, 0.0);
    for (int i = 1; i <= 16; ++i) {
        EXPECT_EQ(c.FinalBins[i], 0.0);
        EXPECT_EQ(c.StartingBins[i], 0.0);
        EXPECT_EQ(c.EndingBins[i], 0.0);
        for (int j = 1; j <= 16; ++j) EXPECT_EQ(c.BinMovements[i][j], 0.0);
    }
    // The baseline books its corrosion-control points as BP2 (every baseline
    // move is mandatory), the option as BP1: the buckets differ, the sum not.
    const auto want = tinyExpected("default");
    // The bucket totals still cancel: the option's BP1 equals minus the baseline's BP2.
    EXPECT_NEAR(c.IQLoss_C_BP1, num(want.at("IQLoss_C_BP1")), 1e-9);
    EXPECT_NEAR(c.IQLoss_C_BP2, -num(want.at("IQLoss_C_BP1")), 1e-9);
    EXPECT_EQ(c.IQLoss_L_Mand, 0.0);  // mandatory on both sides
    // The check array is the option side's own, not a difference.
    EXPECT_EQ(c.EndingBinsCheck[1], 500.0);
    EXPECT_EQ(c.EndingBinsCheck[3], 9000.0);
    EXPECT_EQ(c.EndingBinsCheck[13], 500.0);
}

TEST(BenefitsCollector, SingleSideRunsPublishThatSide) {
    const SideTables t = tinySide();
    const TSideBinTables v = t.view();
    const TCostGenRec rec = tinyRecord();
    {
        CollectorRun r(kOptionOnly);
        TBenefitsCollector& c = r.make();
        // An option-only run takes the option side as it is; each figure must match the script's
        // value to 1e-11 relative.
        c.GenerateBenefits(TBenefitSource{rec, nullptr, &v}, false);
        const auto want = tinyExpected("default");
        for (const auto& f : TBenefitFigures::Fields())
            EXPECT_NEAR(c.*f.member, num(want.at(f.name)), 1e-11 * std::max(1.0, std::abs(num(want.at(f.name)))))
                << f.name;
        // The metrics read the published fields.
        EXPECT_EQ(r.list->Store(25 + 33).Value(), c.TotBen);
    }
    {
        // Baseline only: breakpoints -100000 class both moves mandatory.
        CollectorRun r(kBaselineOnly);
        TBenefitsCollector& c = r.make();
        // The baseline-only side books its corrosion-control points under BP2, and its lead-line
        // points as mandatory.
        c.GenerateBenefits(TBenefitSource{rec, &v, nullptr}, false);
        const auto want = tinyExpected("default");
        EXPECT_NEAR(c.IQLoss_C_BP2, num(want.at("IQLoss_C_BP1")), 1e-9);
        EXPECT_EQ(c.IQLoss_C_BP1, 0.0);
        EXPECT_NEAR(c.IQLoss_L_Mand, num(want.at("IQLoss_L_Mand")), 1e-9);
        EXPECT_NEAR(c.TotBen, num(want.at("TotBen")), 1e-6);
        EXPECT_EQ(c.BinMovements[1][3], 1000.0);
    }
    {
        CollectorRun r;  // a full run needs both sides
        TBenefitsCollector& c = r.make();
        // A full run given no baseline table throws an error naming the system ID and the missing
        // side.
        const std::string err = testutil::errorOf([&] { c.GenerateBenefits(TBenefitSource{rec, nullptr, &v}, false); });
        EXPECT_NE(err.find("TINY001"), std::string::npos) << err;
        EXPECT_NE(err.find("baseline"), std::string::npos) << err;
    }
}

TEST(BenefitsCollector, SmallSystems) {
    // In these cases a system counts as small when its population is at most 3300 or its system
    // type is 2; type 1 at 3301 or 100000 does not.
    struct Case {
        int population, systemType;
        bool small;
    };
    // Between the breakpoints (P90LSL 12) a lead-line move is voluntary for
    // a system that is not small, requested for a small one.
    for (const Case& k : {Case{3300, 1, true}, Case{3301, 1, false}, Case{5000, 2, true}, Case{100000, 2, true},
                          Case{100000, 1, false}, Case{25, 1, true}}) {
        CollectorRun r(kOptionOnly);
        TBenefitsCollector& c = r.make();
        SideTables t;
        // One year-1 move of 1000 persons from bin 1 to bin 3, with a lead level of 12, between
        // bp1 = 10 and bp2 = 15.
        t.move(1, 1, 3, 1000);
        t.lsl[1] = 12;
        const TSideBinTables v = t.view();
        const TCostGenRec rec = tinyRecord(k.population, k.systemType);
        c.GenerateBenefits(TBenefitSource{rec, nullptr, &v}, false);
        // The points go to exactly one of the requested and voluntary buckets, according to system
        // size.
        EXPECT_EQ(c.IQLoss_L_Req > 0, k.small) << k.population << " type " << k.systemType;
        EXPECT_EQ(c.IQLoss_L_Vol > 0, !k.small) << k.population << " type " << k.systemType;
    }
}

TEST(BenefitsCollector, BinArraysOnTheTinyCase) {
    SideTables option = tinySide();
    // A move below 0.01 person counts in the totals but not in the check;
    // one after the years of output counts in the check.
    option.move(30, 3, 15, 0.02);
    // The year-40 move of 0.005 is under 0.01, so EndingBinsCheck[16] stays 0 while
    // BinMovements[1][16] holds it.
    option.move(40, 1, 16, 0.005);
    const TCostGenRec rec = tinyRecord();
    {
        CollectorRun r(kOptionOnly);
        TBenefitsCollector& c = r.make();
        const TSideBinTables v = option.view();
        c.GenerateBenefits(TBenefitSource{rec, nullptr, &v}, false);
        // Starting bins come from row 0 of the tiny table.
        EXPECT_EQ(c.StartingBins[1], 2000.0);
        EXPECT_EQ(c.StartingBins[3], 8000.0);
        EXPECT_EQ(c.EndingBins[1], 500.0);  // the last row, year 60
        EXPECT_EQ(c.EndingBins[13], 500.0);
        EXPECT_EQ(c.EndingBinsCheck[1], 500.0);
        // 9000 less the 0.02 that the year-30 move took to bin 15.
        EXPECT_NEAR(c.EndingBinsCheck[3], 9000 - 0.02, 1e-9);
        EXPECT_NEAR(c.EndingBinsCheck[15], 0.02, 1e-12);
        EXPECT_EQ(c.EndingBinsCheck[16], 0.0);
        // FinalBins counts only the moves within the eight years, so the year-30 move is left out.
        EXPECT_EQ(c.FinalBins[3], 1000.0);  // the years of output only
        EXPECT_EQ(c.FinalBins[15], 0.0);
        EXPECT_EQ(c.BinMovements[1][3], 1000.0);
        EXPECT_EQ(c.BinMovements[1][13], 500.0);
        EXPECT_EQ(c.BinMovements[1][16], 0.005);
        EXPECT_EQ(r.list->Store(0).Value(), 1000.0);  // "BinMove1To3"
    }
    {
        CollectorRun r;
        TBenefitsCollector& c = r.make();
        SideTables base;
        // The baseline moves 300 persons from bin 1 to bin 3 in year 2 and keeps bins 1 and 3 at
        // 1500 and 8500 until then.
        base.move(2, 1, 3, 300);
        base.lsl[2] = 20;
        base.bins[0][1] = 1500;
        base.bins[0][3] = 8500;
        for (size_t y = 1; y < base.bins.size(); ++y) {
            base.bins[y][1] = y >= 2 ? 1200 : 1500;
            base.bins[y][3] = y >= 2 ? 8800 : 8500;
        }
        const TSideBinTables bv = base.view(), ov = option.view();
        c.GenerateBenefits(TBenefitSource{rec, &bv, &ov}, false);
        // Option minus baseline at row 0: 2000 - 1500 = 500 and 8000 - 8500 = -500.
        EXPECT_EQ(c.StartingBins[1], 500.0);
        EXPECT_EQ(c.StartingBins[3], -500.0);
        EXPECT_EQ(c.EndingBins[1], 500.0 - 1200.0);
        EXPECT_EQ(c.EndingBins[3], 9000.0 - 8800.0);
        EXPECT_EQ(c.EndingBins[13], 500.0);
        // 1000 - 300 = 700, which is also what metric store 0 reads.
        EXPECT_EQ(c.BinMovements[1][3], 700.0);
        EXPECT_EQ(c.FinalBins[3], 700.0);
        EXPECT_EQ(c.FinalBins[13], 500.0);
        // The option's 1000 + 500 persons moved, less the baseline's 300.
        EXPECT_EQ(c.BenPop, 1200.0);
        // EndingBinsCheck stays the option's own even in a difference run.
        EXPECT_NEAR(c.EndingBinsCheck[3], 9000 - 0.02, 1e-9);  // the option's own
        EXPECT_EQ(r.list->Store(0).Value(), 700.0);
    }
}

// ---------------------------------------------------------------- by year

TEST(BenefitsByYear, UpdateBenSpreadsOnePointByAge) {
    BenefitEnv env("BenefitsByYear=1\r\n");
    TQuorBenByYear by(*env.config, "Opt A");
    by.AddBen("IQ POU");
    // Adding a kind that already exists throws an error.
    EXPECT_NE(testutil::errorOf([&] { by.AddBen("IQ POU"); }), "(no error)");
    by.UpdateBen(3, "IQ POU", 1);
    by.UpdateBen(3, "No such kind", 1000);
    const auto& y = by.Find("IQ POU")->Year;
    EXPECT_EQ(y.size(), 151u);  // years 1 to 150
    // A point booked in year 3 reaches age a in year 3 + a - 6, weighted by age weight / 10: age
    // 10 in year 7 gets -0.8 and age 80 in year 77 gets 107.1.
    EXPECT_NEAR(y[7], -0.8, 1e-12);    // age 10
    EXPECT_NEAR(y[50], 2302.9, 1e-9);  // age 53
    EXPECT_NEAR(y[77], 107.1, 1e-12);  // age 80
    EXPECT_NEAR(y[8], -0.3, 1e-12);    // age 11
    // Ages 6 to 9 carry weight 0, so years 3 to 6 get nothing.
    EXPECT_EQ(y[6], 0.0);              // age 9
    EXPECT_EQ(y[3], 0.0);              // age 6
    EXPECT_EQ(y[78], 0.0);
    EXPECT_EQ(by.Years(), 150);

    // Without BenefitsByYear, UpdateBen adds nothing and SaveResults writes no file.
    BenefitEnv off;
    TQuorBenByYear inactive(*off.config, "Opt A");
    inactive.AddBen("IQ POU");
    inactive.UpdateBen(3, "IQ POU", 1);
    for (double v : inactive.Find("IQ POU")->Year) EXPECT_EQ(v, 0.0);
    inactive.SaveResults();
    EXPECT_TRUE(off.userFiles().empty());
}

TEST(BenefitsByYear, FileHeaderRowsAndSkippedYears) {
    BenefitEnv env("BenefitsByYear=1\r\n");
    TQuorBenefits side(*env.config, "Opt A");
    TQuorBenByYear& by = side.ByYear();
    by.UpdateBen(50, "IQ CCT BP1", 1);
    by.UpdateBen(1, "IQ POU", std::numeric_limits<double>::quiet_NaN());  // years 1 to 75
    by.SaveResults();
    const auto lines = readUtf16Lines(env.user("Tiny_Opt A_BenByYear.csv"));
    ASSERT_FALSE(lines.empty());
    // The column order is fixed, whatever order the kinds were booked in.
    EXPECT_EQ(lines[0], "Year,IQ LSLR Vol,IQ CCT BP1,IQ LSLR Mand,IQ POU,IQ CCT BP2,IQ LSLR Req");
    // Years 1 to 53 hold only 0 or NaN; 54 (age 10 of year 50) to 124 (age 80)
    // each hold a value.
    ASSERT_EQ(lines.size(), 1u + 71u);
    // Year 54 is age 10 of the year-50 point; NaN is written as NAN.
    EXPECT_EQ(lines[1], "54,0,-0.8,0,NAN,0,0");
    EXPECT_EQ(lines[2], "55,0,-0.3,0,NAN,0,0");
    // Year 76 is age 32 of the year-50 point; the NaN ended at year 75.
    EXPECT_EQ(lines[23], "76,0,1231.5,0,0,0,0");  // age 32: the NaN stops after year 75
    EXPECT_EQ(lines.back(), "124,0,107.1,0,0,0,0");
}

TEST(BenefitsByYear, HeaderOnlyWithoutIQBenefitAndErrorsNameTheFile) {
    BenefitEnv env("BenefitsByYear=1\r\n");
    {
        TQuorBenefits side(*env.config, "Opt A");
        // Nothing booked: the file still gets the header row.
        side.ByYear().SaveResults();
    }
    EXPECT_EQ(readUtf16Lines(env.user("Tiny_Opt A_BenByYear.csv")),
              (std::vector<std::string>{"Year,IQ LSLR Vol,IQ CCT BP1,IQ LSLR Mand,IQ POU,IQ CCT BP2,IQ LSLR Req"}));

    TQuorBenefits side(*env.config, "Opt B");
    // With the user folder removed, writing fails, and the error names the full path of the file.
    std::filesystem::remove_all(env.dir.path / "user");
    const std::string err = testutil::errorOf([&] { side.ByYear().SaveResults(); });
    EXPECT_NE(err.find(env.user("Tiny_Opt B_BenByYear.csv")), std::string::npos) << err;
}

TEST(BenefitsByYear, CollectorSavesEachSideAndReportsFailures) {
    CollectorRun r("BenefitsByYear=1\r\n");
    TBenefitsCollector& c = r.make();
    const SideTables t = tinySide();
    const TSideBinTables v = t.view();
    const TCostGenRec rec = tinyRecord();
    c.GenerateBenefits(TBenefitSource{rec, &v, &v}, false);
    // A proxy's points reach the fields but not the by-year tables.
    const double mandBefore = c.BenefitsBaseline()->ByYear().Find("IQ LSLR Mand")->Year[20];
    // The proxy flag set: the side's fields change, but its by-year table keeps the value it had.
    c.GenerateBenefits(TBenefitSource{rec, &v, &v}, true);
    EXPECT_EQ(c.BenefitsBaseline()->ByYear().Find("IQ LSLR Mand")->Year[20], mandBefore);
    EXPECT_NE(c.BenefitsBaseline()->IQLoss_L_Mand, 0.0);

    // The baseline's by-year file cannot replace a folder of its name; the
    // option's files are still written and the failure is reported.
    std::filesystem::create_directory(r.env.user("Tiny_Baseline_BenByYear.csv"));
    CollectingSink sink;
    ScopedMessageSink scope(sink);
    // SaveResults goes on after the failure and returns false, with one error message, also
    // logged.
    EXPECT_FALSE(c.SaveResults());
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_NE(sink.messages()[0].find("Tiny_Baseline_BenByYear.csv"), std::string::npos) << sink.messages()[0];
    EXPECT_EQ(sink.kinds()[0], MessageKind::Error);
    ASSERT_FALSE(r.env.config->Log.Lines().empty());
    EXPECT_NE(r.env.config->Log.Lines().back().find("Tiny_Baseline_BenByYear.csv"), std::string::npos);
    const auto files = r.env.userFiles();
    // Each side leaves its by-year file and both debug files; the folder stands in the baseline's
    // by-year name.
    EXPECT_EQ(files, (std::vector<std::string>{"Tiny_Baseline_BenByYear.csv", "Tiny_Baseline_BenDebug.csv",
                                               "Tiny_Baseline_BenDebug2.csv", "Tiny_Opt A_BenByYear.csv",
                                               "Tiny_Opt A_BenDebug.csv", "Tiny_Opt A_BenDebug2.csv"}));
    const auto lines = readUtf16Lines(r.env.user("Tiny_Opt A_BenByYear.csv"));
    EXPECT_GT(lines.size(), 60u);
}

TEST(BenefitsByYear, OptionOnlyRunCreatesNoBaselineFiles) {
    CollectorRun r(std::string(kOptionOnly) + "BenefitsByYear=1\r\n");
    TBenefitsCollector& c = r.make();
    const SideTables t = tinySide();
    const TSideBinTables v = t.view();
    const TCostGenRec rec = tinyRecord();
    c.GenerateBenefits(TBenefitSource{rec, nullptr, &v}, false);
    // Without a baseline side, only the option's three files appear.
    EXPECT_TRUE(c.SaveResults());
    EXPECT_EQ(r.env.userFiles(), (std::vector<std::string>{"Tiny_Opt A_BenByYear.csv", "Tiny_Opt A_BenDebug.csv",
                                                           "Tiny_Opt A_BenDebug2.csv"}));
}
