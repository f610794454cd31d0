// The entry points of a very large system priced one by one on the costing
// set that priced the system as a whole: what they add to the system's
// values, what they replace, and where an entry point's year differs from a
// whole system's. Workbook: tests/fixtures/costing2/entry_point_steps.xlsx
// (one step at system level, the others at entry-point level).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/quor_config.h"
#include "costing/costing_steps.h"
#include "costing/system_costing.h"
#include "tests/costing/system_costing_fixture.h"

namespace quor {
namespace {

using testutil::Call;

// The present value at rate r, to year 1, of x a year over the years 1..n.
double pv(double x, double r, int n) {
    double s = 0;
    for (int v = 1; v <= n; ++v) s += x / std::pow(1 + r, v - 1);
    return s;
}

class EntryPointCostingTest : public testutil::SystemCostingTest {
protected:
    // Option breakpoints 5 and 12, so that the baseline's 10 and 15 differ.
    void prepareEntryPoints(bool baseline, const std::map<std::string, double>& overrides = {}) {
        prepare(baseline, overrides, "entry_point_steps.xlsx");
        config.PWS90PctBp1 = 5;
        config.PWS90PctBp2 = 12;
        option = baseline ? "Baseline" : "Vesk";
        sys.PWSid = "VL0000001";
        sys.SystemSize = 9;
        sys.SourceWater = 1;
        sys.SystemType = 1;
        sys.EntryPoints = 3;
        sys.CostCapital = 0.05;
        sys.SamplingWeight = 10;
        sys.P90_base = 0;
        // A treated entry point without lead lines of 200,000 people.
        ep.p_b3 = -1;
        ep.CCT = 1;
        ep.LSL = 0;
        ep.NumberEPs = 2;
        ep.Population = 200000;
        ep.Connections = 80000;
        ep.NumberLSLs = 0;
    }
    // The entry point as the cost engine prices it (the equations' inputs of
    // a treated or an untreated system of the fixture).
    void price(bool ResetBin = true) {
        Call c;
        c.aCCT = ep.CCT;
        c.aSrc = sys.SourceWater;
        equationInputs(c);
        set->SetVariablesAndCalculateVLS(sys, add, ep, true, option, eq, O, school, ResetBin);
    }
    // The system as a whole first, as the cost engine does.
    void priceSystem() {
        Call c;
        c.aSz = 9;
        c.aCCT = 1;
        equationInputs(c);
        set->SetVariablesAndCalculate(c.aSz, c.aSrc, c.aLSL, c.aCCT, c.aType, sys.EntryPoints, 90000, 0, 1500000,
                                      sys.CostCapital, true, sys.PWSid, option, eq, 0, 30, O, false, true, 0, 3,
                                      sys.P90_base, 0, proxies, school);
    }
    double year1(const std::string& agg) const {
        return set->Values2Y.at(1)[static_cast<std::size_t>(agg2(agg))];
    }
    double icr(const std::string& name) const {
        for (std::size_t i = 0; i < set->AggICR.size(); ++i)
            if (set->AggICR[i] == name) return set->ValuesICR[i];
        ADD_FAILURE() << "no ICR aggregate " << name;
        return 0;
    }
    // The bin count of year v in every class.
    double binCount(int32_t v) {
        double s = 0;
        for (int32_t cls = 1; cls <= 3; ++cls) s += config.PWSBinCount(sys.SystemType, v, 9, sys.SourceWater, cls);
        return s;
    }

    std::string option;
    TCostGenRec sys;
    TAddCostGenRec add;
    TVLSEpWorkbookRec ep;
    TNamedValues O;
};

TEST_F(EntryPointCostingTest, TwoEntryPointsAddUpOnTheSystemWhileTheLevelsAreTheSecondOnes) {
    prepareEntryPoints(false);
    // Year 4 changes the source significantly: to class 1 with lead lines,
    // to class 3 without.
    O = {{"p_source_chng_4", 1}, {"p_source_sig_4", 1}, {"BinChgLSL_4", 1}, {"BinChgNoLSL_4", 3}};
    priceSystem();
    // The system as a whole prices its one system-level step over the 35
    // years of output and no entry-point step: 1000 a year at 3%.
    EXPECT_NEAR(values2("system"), pv(1000, 0.03, 35), 1e-6);
    EXPECT_EQ(values2("ep"), 0);

    ep.LSL = 1;
    ep.NumberLSLs = 40;
    price(true);
    // With lead lines the level of year 4 is that of class 1: 12 + 5.
    EXPECT_EQ(set->pws90pctCCT_yr[4], 17);
    ep.LSL = 0;
    ep.NumberLSLs = 0;
    price(false);
    // Without: class 3, 5 / 2.
    EXPECT_EQ(set->pws90pctCCT_yr[4], 2.5);
    EXPECT_EQ(set->pws90pctLSL_yr[4], 2.5);

    // The system's values stay; each entry point adds every year of the
    // analysis (60, no cut at the 35 years of output), discounted and not
    // annualised: at the run's 3% and at the system's own 5%.
    EXPECT_NEAR(values2("system"), pv(1000, 0.03, 35), 1e-6);
    EXPECT_NEAR(values2("ep"), 2 * pv(100, 0.03, 60), 1e-6);
    EXPECT_NEAR(values2p("ep"), 2 * pv(100, 0.05, 60), 1e-6);
    EXPECT_NEAR(values2("ep_om"), 2 * pv(10, 0.03, 60), 1e-6);
    // Hours undiscounted: 2 a year, 60 years, twice.
    EXPECT_NEAR(values2("ep_hours"), 2 * 2 * 60, 1e-9);
    // O&M by year band, the last band with no limit at the years of output:
    // 10 a year over years 10..60 for each entry point.
    EXPECT_NEAR(icr("ICR_C icr_ep_1"), 2 * 10, 1e-9);
    EXPECT_NEAR(icr("ICR_C icr_ep_4"), 2 * 10 * 6, 1e-9);
    EXPECT_NEAR(icr("ICR_C icr_ep_10"), 2 * 10 * 51, 1e-9);
    // "Once": each entry point starts from the step years the system
    // started with, so both pay it in year 1.
    EXPECT_NEAR(values2("once"), 2 * 20, 1e-9);
}

TEST_F(EntryPointCostingTest, OnlyEntryPointStepsAndNoSystemTypeTest) {
    // A community and a non-community system's entry points both price the
    // "CWS" and the "NTNCWS" step; the system-level step never.
    for (int32_t type : {1, 2}) {
        SCOPED_TRACE(type);
        prepareEntryPoints(false);
        sys.SystemType = type;
        price();
        EXPECT_NEAR(values2("cws"), pv(7, 0.03, 60), 1e-6);
        EXPECT_NEAR(values2("ntncws"), pv(11, 0.03, 60), 1e-6);
        EXPECT_EQ(values2("system"), 0);
    }
}

TEST_F(EntryPointCostingTest, StartingClassFromTheSampledLevel) {
    struct Case {
        bool baseline;
        double p90;
        int32_t cls;
    } cases[] = {
        {false, 12, 2},    // at the option's upper breakpoint 12
        {false, 5, 3},     // at the option's lower breakpoint 5
        {false, 12.5, 1},  // above 12
        {true, 20, 1},     // the baseline decides at 10 and 15
        {true, 13, 2},
        {true, 10, 3},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.baseline) + " " + std::to_string(k.p90));
        prepareEntryPoints(k.baseline);
        sys.P90_base = k.p90;
        price();
        // Year 1's bin count is in the starting class, with the weight the
        // entry point was given.
        for (int32_t cls = 1; cls <= 3; ++cls)
            EXPECT_EQ(config.PWSBinCount(1, 1, 9, 1, cls), cls == k.cls ? 10 : 0) << cls;
        // The bin-1 step prices 1 in year 1 only for a class-1 start.
        EXPECT_EQ(year1("bin1"), k.cls == 1 ? 1 : 0);
    }
}

TEST_F(EntryPointCostingTest, TheRowsP3ReplacesTheBaselinesDrawOnly) {
    struct Case {
        bool baseline;
        int32_t p_b3;
        double want;  // p_b3 in year 1, priced by the step "ep_pb3"
    } cases[] = {
        {true, -1, 1},  // negative: the draw (a probability of 1 drawn as 0 or 1) stays
        {true, 0, 0},
        {true, 2, 2},
        {false, 2, 1},  // an option side always keeps the draw
        {false, 0, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.baseline) + " " + std::to_string(k.p_b3));
        prepareEntryPoints(k.baseline, {{"p_b3", 1}});
        ep.p_b3 = k.p_b3;
        price();
        EXPECT_EQ(year1("pb3"), k.want);
    }
}

TEST_F(EntryPointCostingTest, EachEntryPointAddsItsWeightToEveryYearsBinCounts) {
    prepareEntryPoints(true);
    // The system as a whole (its weight of 30) counts nothing: its entry
    // points count it.
    priceSystem();
    for (int32_t v = 1; v <= 60; ++v) EXPECT_EQ(binCount(v), 0) << v;
    // A weight of 30 shared by three entry points: 10 each.
    sys.SamplingWeight = 10;
    for (int i = 0; i < 3; ++i) price(i == 0);
    for (int32_t v = 1; v <= 60; ++v) EXPECT_EQ(binCount(v), 30) << v;
    // A proxy record's entry points count nothing.
    config.PWSBinCount.Clear();
    add.Num_Proxies = 2;
    price();
    for (int32_t v = 1; v <= 60; ++v) EXPECT_EQ(binCount(v), 0) << v;
}

TEST_F(EntryPointCostingTest, ResetBinClearsTheMovementsOnlyForTheFirstEntryPoint) {
    prepareEntryPoints(false);
    // Two entry points of different size, the second with lead lines.
    auto first = [&] {
        ep.Population = 200000, ep.Connections = 80000, ep.LSL = 0, ep.NumberLSLs = 0;
    };
    auto second = [&] {
        ep.Population = 50000, ep.Connections = 20000, ep.LSL = 1, ep.NumberLSLs = 300;
    };
    first();
    price(true);
    const TYearlyMovement one = set->GMoveBin;
    const TMovementMicro oneTotal = set->GMoveBinTotal;
    second();
    price(true);
    const TYearlyMovement two = set->GMoveBin;
    const TMovementMicro twoTotal = set->GMoveBinTotal;
    // Each alone holds its own population in every year.
    double sumOne = 0, sumTwo = 0;
    for (std::size_t s = 1; s <= static_cast<std::size_t>(LeadBinCount); ++s) sumOne += one[30][s], sumTwo += two[30][s];
    EXPECT_NEAR(sumOne, 200000, 1.6);
    EXPECT_NEAR(sumTwo, 50000, 1.6);

    // The second after the first, without clearing: the sum of both.
    first();
    price(true);
    second();
    price(false);
    for (std::size_t v = 0; v < one.size(); ++v)
        for (std::size_t s = 0; s < one[v].size(); ++s)
            EXPECT_NEAR(set->GMoveBin[v][s], one[v][s] + two[v][s], 1e-6) << v << " " << s;
    for (std::size_t a = 0; a < oneTotal.size(); ++a)
        for (std::size_t b = 0; b < oneTotal[a].size(); ++b)
            EXPECT_NEAR(set->GMoveBinTotal[a][b], oneTotal[a][b] + twoTotal[a][b], 1e-6) << a << " " << b;
    // With clearing the second's own.
    first();
    price(true);
    second();
    price(true);
    for (std::size_t v = 0; v < two.size(); ++v)
        for (std::size_t s = 0; s < two[v].size(); ++s) EXPECT_EQ(set->GMoveBin[v][s], two[v][s]) << v << " " << s;
}

TEST_F(EntryPointCostingTest, TheEntryPointFlagsAndCountsReplaceTheLastOnes) {
    prepareEntryPoints(false);
    // Voluntary replacement of 10% a year: the level 8 lies between the
    // option's breakpoints 5 and 12.
    for (int y = 1; y <= 35; ++y) O["pp_lsl_replaced_vol_pct_" + std::to_string(y)] = 0.1;
    sys.P90_base = 8;
    ep.LSL = 1;
    ep.NumberLSLs = 100;
    set->HasLSLRCost = set->HasCCTCost = false;
    set->LSLReplaced = 77;
    price();
    // The replacement step costs: the entry points' flag, not the system's.
    EXPECT_TRUE(set->HasLSLRCostVLS);
    EXPECT_FALSE(set->HasLSLRCost);
    EXPECT_FALSE(set->HasCCTCostVLS);
    // Year 4 replaces 10% of the 100 lines; the replaced lines are the
    // voluntary ones, none mandatory.
    EXPECT_NEAR(set->Work().LSLReplacedByYear[4], 10, 1e-12);
    EXPECT_GT(set->LSLReplacedVoluntary, 10);
    EXPECT_EQ(set->LSLReplacedMandatory, 0);
    EXPECT_EQ(set->LSLReplaced, set->LSLReplacedVoluntary);
    EXPECT_EQ(set->fnum_proxies, 0);
    EXPECT_TRUE(set->CCTExisting);

    // An untreated entry point above 12 installs treatment (row L3: the
    // study of year 6 from the level of year 4, installed from year 8).
    prepareEntryPoints(false);
    sys.P90_base = 17;
    sys.SourceWater = 2;  // the fixture's equations install on surface water
    ep.CCT = 0;
    price();
    EXPECT_TRUE(set->HasCCTCostVLS);
    EXPECT_FALSE(set->HasCCTCost);
    EXPECT_TRUE(set->CCTInstalled);
    EXPECT_FALSE(set->CCTExisting);
    EXPECT_EQ(set->Work().FirstInstallYear, 8);
    EXPECT_EQ(set->Work().DecisionSchedule[dStudyInstall][6], 1);
    // The install step, 500 a year from year 8 to 60 at 3%.
    double cct = 0;
    for (int v = 8; v <= 60; ++v) cct += 500 / std::pow(1.03, v - 1);
    EXPECT_NEAR(values2("cct"), cct, 1e-6);
    // The movements know no treatment reached during the analysis.
    EXPECT_EQ(set->fInstall_CCT, 0);
    EXPECT_EQ(set->fAdjust_CCT, 0);
    // The next years' draws keep the workbook's treatment status.
    EXPECT_EQ(set->Var(&TCustomVarIdxs::Pws_Cct), 0);
    EXPECT_EQ(set->Work().WorkCCT, 1);
}

TEST_F(EntryPointCostingTest, TheSampleTablesReachYear35AndHoldZeroAfter) {
    prepareEntryPoints(false);
    O = {{"p_source_chng_30", 1},      {"p_source_sig_30", 1}, {"p_treat_change_35", 1},
         {"BinChgNoLSL_35", 2},        {"p_treat_change_36", 1}, {"BinChgNoLSL_40", 2},
         {"pp_lsl_replacement_35", 0.5}, {"pp_lsl_replacement_36", 0.5}, {"pp_lsl_replaced_vol_pct_36", 0.5}};
    price();
    const TSystemCostingState& S = set->Work();
    // Year 30 lies within the 35 years of output anyway; year 35 is read.
    EXPECT_EQ(S.SourceChange[30], 1);
    EXPECT_EQ(S.TreatmentChange[35], 1);
    EXPECT_EQ(S.BinChangeNoLSL[35], 2);
    EXPECT_EQ(S.LSLReplacementRate[35], 0.5);
    // Past year 35 nothing is looked up: every table holds 0.
    for (int32_t y = 36; y <= 60; ++y) {
        EXPECT_EQ(S.TreatmentChange[y], 0) << y;
        EXPECT_EQ(S.SourceChange[y], 0) << y;
        EXPECT_EQ(S.BinChangeNoLSL[y], 0) << y;
        EXPECT_EQ(S.BinChangeLSL[y], 0) << y;
        EXPECT_EQ(S.LSLReplacementRate[y], 0) << y;
        EXPECT_EQ(S.VolReplacedPct[y], 0) << y;
    }
}

TEST_F(EntryPointCostingTest, TheSampleTablesKnowNoCutAtTheYearsOfOutput) {
    yearsOutput = 20;
    prepareEntryPoints(false);
    O = {{"p_source_chng_30", 1}, {"p_source_sig_30", 1}, {"p_treat_change_25", 1}};
    price();
    EXPECT_EQ(set->Work().SourceChange[30], 1);
    EXPECT_EQ(set->Work().SourceSignificant[30], 1);
    EXPECT_EQ(set->Work().TreatmentChange[25], 1);
}

// The tap samples of an option side's year at or below the lower
// breakpoint, drawn with a probability of 1 so that a drawn year counts
// every sample: the years each schedule samples.
TEST_F(EntryPointCostingTest, TapSampleYearsBySchedule) {
    std::set<int32_t> triennial;
    for (int32_t v = 4; v <= 34; v += 3) triennial.insert(v);
    std::set<int32_t> every;
    for (int32_t v = 4; v <= 35; ++v) every.insert(v);
    struct Case {
        const char* name;
        bool entryPoint;
        int32_t volLeadProg;
        std::map<std::string, double> schedule;
        std::set<int32_t> years;
        double count;  // samples counted in a sampled year
    } cases[] = {
        {"nine-year", true, 0, {{"p_tap_nine", 1}}, {4, 13, 22, 31}, 10},
        {"triennial", true, 0, {{"p_tap_triennial", 1}}, triennial, 10},
        {"annual", true, 0, {{"p_tap_annual", 1}}, every, 10},
        // On no schedule: twice the customer samples every year.
        {"none", true, 0, {}, every, 40},
        // The voluntary programme adds 200,000 / 100,000 x 3 x 1 samples.
        {"nine-year, programme", true, 1, {{"p_tap_nine", 1}, {"num_vol_leadtap_samples_per_k", 3}, {"p_vol_leadtap_prog", 1}},
         {4, 13, 22, 31}, 16},
        // A whole system: nine-year in year 4 only, triennial never.
        {"system nine-year", false, 0, {{"p_tap_nine", 1}}, {4}, 10},
        {"system triennial", false, 0, {{"p_tap_triennial", 1}}, {}, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto values = k.schedule;
        values["pp_above_al_bin_three"] = 1;
        prepareEntryPoints(false, values);
        config.VolLeadProg = k.volLeadProg;
        if (k.entryPoint) {
            price();
        } else {
            Call c;
            run(c);
        }
        TSystemCostingState& S = set->Work();
        for (int32_t v = 4; v <= 35; ++v) {
            S.P90Current = 0;
            system_costing::TapSamplesAndFindFix(*set, set->WorkArgs(), S, v);
            EXPECT_EQ(S.TapSamplesAboveAL, k.years.count(v) ? k.count : 0) << v;
        }
    }
}

TEST_F(EntryPointCostingTest, ARowWithoutALineFlagNeverReplaces) {
    // -1: the cost engine's value for a column 10 without a number.
    for (bool baseline : {true, false}) {
        SCOPED_TRACE(baseline);
        prepareEntryPoints(baseline);
        sys.P90_base = 20;  // above both sides' upper breakpoint
        ep.LSL = -1;
        ep.NumberLSLs = 50;
        price();
        EXPECT_EQ(set->Var(&TCustomVarIdxs::p_lsl), -1);
        EXPECT_EQ(set->LSLReplaced, 0);
        EXPECT_EQ(set->LSLRequested, 0);
        EXPECT_EQ(values2("lslr"), 0);
    }
}

TEST_F(EntryPointCostingTest, AnErrorNamesSystemSideAndYear) {
    prepareEntryPoints(false);
    // An untreated entry point on a source water outside 1 to 2: the set-up's
    // treatment costs cannot be looked up.
    sys.SourceWater = 3;
    ep.CCT = 0;
    const std::string err = testutil::errorOf([&] { price(); });
    EXPECT_EQ(err.rfind("VL0000001 (Vesk, year 0): ", 0), 0u) << err;
}

}  // namespace
}  // namespace quor
