// One system priced on one side over tests/fixtures/costing2: constant cost
// variables (every well-known variable present), small steps workbooks and
// an equations workbook of constant curves. The call is prepared as the
// cost engine prepares it: seed, redrawn step years, equation inputs,
// discount rate and factors, configuration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "common/quor_config.h"
#include "common/random_giver.h"
#include "costing/cct_cost_equations.h"
#include "costing/costing_steps.h"
#include "costing/state_school_samp_data.h"
#include "costing/system_costing.h"
#include "platform/numtext.h"
#include "platform/textio.h"
#include "tests/costing/costing_test_util.h"
#include "tests/costing/system_costing_fixture.h"

namespace quor {
namespace {

using testutil::errorOf;

using testutil::Call;
using testutil::fixture2;
using testutil::SystemCostingTest;
using testutil::wellKnownVariables;

// The annuity factor of 35 years at r.
double af(double r) { return r / (1 - std::pow(1 + r, -35)); }

TEST_F(SystemCostingTest, Bin3WithoutLeadLinesPricesTheUngatedStepsOnBothSides) {
    for (bool baseline : {true, false}) {
        SCOPED_TRACE(baseline ? "baseline" : "option");
        prepare(baseline);
        Call c;
        c.option = baseline ? "Baseline" : "Vesk";
        run(c);
        // 100 a year over years 1..35, discounted to year 1 (annuity due)
        // and annualised over 35 years: 100 (1 + r).
        EXPECT_NEAR(values2("plain"), 100 * 1.03, 1e-9);
        EXPECT_NEAR(values2p("plain"), 100 * 1.05, 1e-9);
        EXPECT_NEAR(values2("plain_om"), 10 * 1.03, 1e-9);
        // Hours summed undiscounted and spread evenly: 2 a year.
        EXPECT_NEAR(values2("plain_hours"), 2, 1e-12);
        // Gate 0 stops its cost; gate 1 lets 50 through.
        EXPECT_EQ(values2("gated") - 50 * 1.03 > -1e-9 && values2("gated") - 50 * 1.03 < 1e-9, true);
        // A community system: the "CWS" step, not the "NTNCWS" one.
        EXPECT_NEAR(values2("cws"), 7 * 1.03, 1e-9);
        EXPECT_EQ(values2("ntncws"), 0);
        // "Once": year 1 only, annualised.
        EXPECT_NEAR(values2("once"), 20 * af(0.03), 1e-9);
        // The bin-1 step is not priced for a class-3 system.
        EXPECT_EQ(values2("bins"), 0);
        // No decision, replacement or move.
        EXPECT_EQ(values2("cct"), 0);
        EXPECT_EQ(values2("lslr"), 0);
        EXPECT_EQ(set->LSLReplaced, 0);
        EXPECT_FALSE(set->CCTInstalled || set->CCTAdjusted || set->HasLSLRCost);
        // Year bands of the O&M of 10: year 1, years 4..9, years 10..35.
        const auto icr = [&](const std::string& n) {
            for (std::size_t i = 0; i < set->AggICR.size(); ++i)
                if (set->AggICR[i] == n) return set->ValuesICR[i];
            ADD_FAILURE() << n;
            return 0.0;
        };
        EXPECT_EQ(icr("ICR_C icr_a_1"), 10);
        EXPECT_EQ(icr("ICR_C icr_a_4"), 60);
        EXPECT_EQ(icr("ICR_C icr_a_10"), 260);
        // The population stays in its treated no-lead state every year.
        for (int32_t v = 1; v <= 35; ++v) EXPECT_NEAR(states(v, 1, 16), 100, 0.16) << v;
        // Counted under type 1, class 3, each year.
        EXPECT_EQ(config.PWSBinCount(1, 1, 2, 1, 3), 2);
        config.PWSBinCount.Clear();
    }
}

TEST_F(SystemCostingTest, OnceHoldsPerSystemAndAgainForTheNext) {
    prepare(false);
    Call c;
    run(c);
    const double first = values2("once");
    EXPECT_FALSE(testutil::stepNamed(*set, "once_step").getArrCalculateYr(2));
    run(c);
    EXPECT_EQ(values2("once"), first);
    set->SetRandomYears();
    run(c);
    EXPECT_EQ(values2("once"), first);
}

TEST_F(SystemCostingTest, Bin1UntreatedWithLeadLinesOnTheBaseline) {
    prepare(true);
    Call c;
    c.option = "Baseline";
    c.aSrc = 2;
    c.aCCT = 0;
    c.aLSL = 1;
    c.num_lsl = 30;
    c.Bin = 1;
    run(c);
    // Level 20 (15 + 5) above 15 in year 4, no study skipped (p_cct_study
    // 1): installed from year 9, the post-treatment level 5 in year 11.
    EXPECT_EQ(set->pws90pctLSL_yr[4], 20);
    // Installation capital: the constant curve 2000 at one entry point.
    EXPECT_EQ(set->ValuesCapital[2], 2000);
    // The mandatory amount 0.21 x 30 = 6.3, a third in each of years 4..6.
    EXPECT_NEAR(set->LSLReplacedMandatory, 6.3, 1e-12);
    const double r = 1.03;
    EXPECT_NEAR(values2("lslr") / af(0.03), 2100 / std::pow(r, 3) + 2100 / std::pow(r, 4) + 2100 / std::pow(r, 5),
                1e-6);
    // Once the three thirds are in (year 7) the level falls to the midpoint
    // 12.5, and to the post-treatment level 5 in year 11.
    EXPECT_EQ(set->pws90pctLSL_yr[8], 12.5);
    EXPECT_EQ(set->pws90pctLSL_yr[11], 5);
    EXPECT_TRUE(set->CCTInstalled);
    // The install step is costed from year 9 on, while b_install_cct is
    // scheduled (years 9..60): 500 a year discounted to year 1.
    double cct = 0;
    for (int v = 9; v <= 35; ++v) cct += 500 / std::pow(r, v - 1);
    EXPECT_NEAR(values2("cct") / af(0.03), cct, 1e-6);
    // The population moves to the states after installed treatment.
    for (int32_t v = 1; v <= 35; ++v) EXPECT_NEAR(states(v, 1, 16), 100, 0.16) << v;
    EXPECT_NEAR(states(10, 13, 15), 100, 0.16);
    EXPECT_NEAR(states(8, 13, 15), 0, 0.16);
    for (const auto& line : config.Log.Lines()) EXPECT_EQ(line.rfind("Lead bins of", 0), std::string::npos) << line;
}

TEST_F(SystemCostingTest, DebugLineOfEachYearHoldsLevelClassDecisionsLinesAndStates) {
    prepare(true);
    Call c;  // the bin-1 baseline system above
    c.option = "Baseline";
    c.aSrc = 2;
    c.aCCT = 0;
    c.aLSL = 1;
    c.num_lsl = 30;
    c.Bin = 1;
    c.prtDebug = true;
    run(c);
    run(c);  // a second call starts its lines afresh
    // year, level, class, bin; the 19 decisions; replaced, requested,
    // remaining; the 16 states: 42 fields, one line per priced year.
    ASSERT_EQ(set->slCalcs.size(), 35u);
    std::vector<std::vector<double>> rows(1);
    for (const auto& line : set->slCalcs) {
        std::vector<double> f;
        std::size_t at = 0;
        for (;;) {
            const std::size_t tab = line.find('\t', at);
            f.push_back(std::stod(line.substr(at, tab - at)));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        ASSERT_EQ(f.size(), 42u) << line;
        EXPECT_EQ(f[0], static_cast<double>(rows.size())) << line;
        rows.push_back(f);
    }
    const auto decision = [&](int32_t v, TDecision d) { return rows[static_cast<std::size_t>(v)][4 + d]; };
    const auto stateSum = [&](int32_t v, int from, int to) {
        double x = 0;
        for (int i = from; i <= to; ++i) x += rows[static_cast<std::size_t>(v)][25 + static_cast<std::size_t>(i)];
        return x;
    };
    // Level 20 in year 4 (class 1); the midpoint 12.5 once the thirds are
    // in (year 8, class 2); the post-treatment level 5 in year 11 (class 3),
    // the system's bin growing with the class when no change table applies.
    EXPECT_EQ(rows[4][1], 20);
    EXPECT_EQ(rows[4][2], 1);
    EXPECT_EQ(rows[4][3], 1);
    EXPECT_EQ(rows[8][1], 12.5);
    EXPECT_EQ(rows[8][2], 2);
    EXPECT_EQ(rows[11][1], 5);
    EXPECT_EQ(rows[11][2], 3);
    EXPECT_EQ(rows[11][3], 3);
    // The decision of year 4 with a study: study recommended in 5, the
    // study in 7, installed from 9, the capital year in 10.
    EXPECT_EQ(decision(5, dStudyRecInstall), 1);
    EXPECT_EQ(decision(7, dStudyInstall), 1);
    EXPECT_EQ(decision(8, dInstall), 0);
    EXPECT_EQ(decision(9, dInstall), 1);
    EXPECT_EQ(decision(35, dInstall), 1);
    EXPECT_EQ(decision(10, dInstallMc), 1);
    EXPECT_EQ(decision(9, dModify), 0);
    // 6.3 lines in thirds of 2.1 over years 4..6, none requested, 30 less
    // those replaced so far remaining.
    for (int32_t v : {4, 5, 6}) EXPECT_NEAR(rows[static_cast<std::size_t>(v)][23], 2.1, 1e-9) << v;
    EXPECT_EQ(rows[7][23], 0);
    EXPECT_NEAR(rows[4][25], 27.9, 1e-9);
    EXPECT_NEAR(rows[6][25], 23.7, 1e-9);
    EXPECT_NEAR(rows[20][25], 23.7, 1e-9);
    for (std::size_t v = 1; v <= 35; ++v) EXPECT_EQ(rows[v][24], 0) << v;
    // The 16 states hold the 100 people; installed treatment puts them in
    // states 13..15 by year 10.
    for (int32_t v = 1; v <= 35; ++v) EXPECT_NEAR(stateSum(v, 1, 16), 100, 0.16) << v;
    EXPECT_NEAR(stateSum(10, 13, 15), 100, 0.16);
    EXPECT_NEAR(stateSum(8, 13, 15), 0, 0.16);
}

TEST_F(SystemCostingTest, AWorkbookCostingTheInstallStepLateGetsTheLogLine) {
    prepare(true, {}, "late_install_Baseline_steps.xlsx");
    Call c;
    c.option = "Baseline";
    c.aSrc = 2;
    c.aCCT = 0;
    c.aLSL = 1;
    c.num_lsl = 30;
    c.Bin = 1;
    run(c);
    // Installed from year 9, but the working treatment flag follows the
    // step costed in year 12: the states of years 9 to 11 miss people.
    EXPECT_EQ(set->Work().FirstInstallYear, 9);
    int lines = 0;
    for (const auto& line : config.Log.Lines())
        if (line.rfind("Lead bins of XX0000001 (Baseline, year ", 0) == 0) ++lines;
    int off = 0;
    for (int32_t v = 1; v <= 35; ++v)
        if (std::fabs(states(v, 1, 16) - 100) > 0.16) ++off;
    EXPECT_GT(off, 0);
    EXPECT_EQ(lines, off);
}

TEST_F(SystemCostingTest, ErrorsNameSystemSideAndYear) {
    prepare(false);
    Call c;
    c.O["p_source_chng_5"] = std::nan("");
    EXPECT_EQ(errorOf([&] { run(c); }),
              "XX0000001 (Vesk, year 0): the value NAN of the sample column p_source_chng_5 has no whole part in the "
              "32-bit range");
}

// A per-year column is read under its exact name only: the prefix, then the
// year without sign or leading zero. NaN in a whole-part column raises when
// read, so a near name holding NaN must leave the call untouched.
TEST_F(SystemCostingTest, PerYearColumnsAreReadUnderTheirExactNamesOnly) {
    prepare(false);
    Call c;
    for (const char* near : {"BinChgLSL_03", "BinChgLSL_+3", "BinChgLSL__3", "binchglsl_3", "BinChgLSL_3x",
                             "xBinChgLSL_3", "BinChgLSL_0003", "BinChgLSL_", "p_source_chng5", "p_source_chng_-5",
                             "BinChgNoLSL_1000"})
        c.O[near] = std::nan("");
    EXPECT_NO_THROW(run(c));
    for (const char* exact : {"BinChgLSL_3", "BinChgNoLSL_60", "p_treat_change_1"}) {
        Call d = c;
        d.O[exact] = std::nan("");
        EXPECT_EQ(errorOf([&] { run(d); }), std::string("XX0000001 (Vesk, year 0): the value NAN of the sample column ") +
                                                exact + " has no whole part in the 32-bit range")
            << exact;
    }
}

TEST_F(SystemCostingTest, Bin2TreatedWithLeadLinesInGroupL) {
    prepare(false, {{"pp_cust_init_lslr", 0}});
    Call c;
    c.aLSL = 1;
    c.num_lsl = 100;
    c.Bin = 2;
    c.aPop = 5000;  // above the small-system limit 3300: group L
    c.aNC = 2500;
    c.O["pp_lsl_replaced_vol_pct_4"] = 0.1;
    run(c);
    const TSystemCostingState& S = set->Work();
    // Level 12.5 (10 + 5 / 2), between the breakpoints, treated: row L1 in
    // year 4, study at year 5, adjusted from year 7, level 8 set for year 9.
    EXPECT_EQ(S.DecisionSchedule[dStudyRecMod][5], 1);
    EXPECT_EQ(S.DecisionSchedule[dStudyMod][5], 1);
    EXPECT_EQ(S.DecisionSchedule[dModifyTl][6], 0);
    EXPECT_EQ(S.DecisionSchedule[dModifyTl][7], 1);
    EXPECT_EQ(S.DecisionSchedule[dModify][60], 1);
    EXPECT_EQ(S.FirstModifyYear, 7);
    EXPECT_EQ(set->pws90pctLSL_yr[9], 8);
    EXPECT_TRUE(set->CCTAdjusted);
    EXPECT_TRUE(set->CCTAdjusted_tle);
    EXPECT_FALSE(set->CCTAdjusted_ale);
    // Voluntary: 100 x 0.1 = 10 lines in year 4, deducted from year 5 on.
    EXPECT_EQ(S.LSLReplacedByYear[4], 10);
    EXPECT_EQ(set->LSLReplacedVoluntary, 10);
    EXPECT_EQ(S.LSLRemaining, 90);
    EXPECT_NEAR(values2("lslr") / af(0.03), 10 * 1000 / std::pow(1.03, 3), 1e-6);
    // The treated population with lead lines moves to the adjusted states.
    EXPECT_GT(set->GMoveBinTotal[4][13], 0);
    for (int32_t v = 1; v <= 35; ++v) EXPECT_NEAR(states(v, 1, 16), 5000, 0.16) << v;
}

TEST_F(SystemCostingTest, NonCommunitySystemIsInGroupSAndCountedAsType2) {
    prepare(false);
    Call c;
    c.aType = 2;
    c.aPop = 5000;
    c.aLSL = 1;
    c.num_lsl = 10;
    run(c);
    EXPECT_EQ(values2("cws"), 0);
    EXPECT_NEAR(values2("ntncws"), 11 * 1.03, 1e-9);
    EXPECT_EQ(set->Work().Group, TOptionGroup::S);
    // At or below the lower breakpoint a non-community system files no
    // customer requests.
    EXPECT_EQ(set->LSLRequested, 0);
    EXPECT_EQ(config.PWSBinCount(2, 1, 2, 1, 3), 2);
    EXPECT_EQ(config.PWSBinCount(1, 1, 2, 1, 3), 0);
}

TEST_F(SystemCostingTest, ProxyRecordPricesEveryYearAndCountsNoBins) {
    prepare(false);
    Call c;
    c.Num_Proxies = 3;
    run(c);
    // 100 a year over years 1..35 of 60 priced, annualised over 60 years.
    double pv = 0;
    for (int v = 1; v <= 35; ++v) pv += 100 / std::pow(1.03, v - 1);
    EXPECT_NEAR(values2("plain"), pv * 0.03 / (1 - std::pow(1.03, -60)), 1e-9);
    EXPECT_EQ(set->Var(&TCustomVarIdxs::annual_pou_cost_hh), 114);
    for (double x : config.PWSBinCount.Data()) EXPECT_EQ(x, 0);
}

// Decisions of one year taken by the phases alone, from a prepared state.
struct DecisionCase {
    const char* what;
    bool baseline;
    double level;
    int32_t cct, study;
    TDecision entry;  // set to 1 in the year `year`
    int32_t year;
    int32_t firstYear;  // first year in effect (install or adjust)
};

TEST_F(SystemCostingTest, BaselineDecisionRows) {
    prepare(true);
    Call c;
    c.option = "Baseline";
    run(c);  // a prepared set and state
    const std::vector<DecisionCase> cases = {
        {"install after a study", true, 20, 0, 1, dStudyInstall, 7, 9},
        {"install without study", true, 20, 0, 0, dStateTreatmentInstall, 6, 8},
        {"adjust after a study", true, 20, 1, 1, dStudyMod, 7, 8},
        {"adjust without study", true, 20, 1, 0, dStateTreatmentMod, 6, 7},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        TSystemCostingState& S = set->Work();
        S.Reset();
        S.IsBaseline = true;
        S.Bp1 = 10;
        S.Bp2 = 15;
        S.P90Current = k.level;
        S.WorkCCT = k.cct;
        S.StudyRequired = k.study;
        set->ValuesCapital.fill(0);
        system_costing::BaselineDecisions(*set, set->WorkArgs(), S, 4);
        EXPECT_EQ(S.DecisionSchedule[k.entry][k.year], 1);
        EXPECT_TRUE(S.CCTScheduled);
        EXPECT_EQ(k.cct == 0 ? S.FirstInstallYear : S.FirstModifyYear, k.firstYear);
        EXPECT_EQ(S.DecisionSchedule[k.cct == 0 ? dInstall : dModify][k.firstYear - 1], 0);
        EXPECT_EQ(S.DecisionSchedule[k.cct == 0 ? dInstall : dModify][60], 1);
        // Level 5 two years after treatment starts to act.
        EXPECT_EQ(S.P90ByYear[k.firstYear + 2], 5);
        EXPECT_EQ(set->ValuesCapital[2], k.cct == 0 ? set->Work().InstallCapital : 0);
    }
    // A level of exactly 15 triggers nothing.
    TSystemCostingState& S = set->Work();
    S.Reset();
    S.Bp1 = 10;
    S.Bp2 = 15;
    S.P90Current = 15;
    system_costing::BaselineDecisions(*set, set->WorkArgs(), S, 4);
    EXPECT_FALSE(S.CCTScheduled);
    EXPECT_EQ(S.P90ByYear[4], 15);
}

TEST_F(SystemCostingTest, FindAndFixLevelsClimbAndStay) {
    prepare(false);
    Call c;
    run(c);
    TSystemCostingState& S = set->Work();
    S.Reset();
    S.Bp1 = 10;
    S.Bp2 = 15;
    S.P90Current = 20;  // above: twice 20 customer samples at 0.5
    for (int32_t v = 4; v <= 40; ++v) S.DecisionSchedule[dModify][v] = 1;
    const int32_t expected[] = {1, 2, 3, 4, 4};
    for (int32_t i = 0; i < 5; ++i) {
        system_costing::TapSamplesAndFindFix(*set, set->WorkArgs(), S, 4 + i);
        EXPECT_EQ(S.FindFixLevel[4 + i], expected[i]) << i;
    }
    EXPECT_EQ(S.FindFixLevel2Year, 5);
    EXPECT_EQ(S.FindFixLevel3Year, 6);
    EXPECT_EQ(S.P90AfterFindFix, 4);  // post_ff_p90_bin1
}

TEST_F(SystemCostingTest, BadInputRaisesNamingSystemSideAndYear) {
    // Runs the set over other analysis and output years (a run
    // configuration read from a file, as the programs read theirs).
    const testutil::TempDir dir;
    const auto analysisYears = [this, &dir](int32_t analysis, int32_t output) {
        const std::string text = "[General]\nYearsOfAnalysis=" + std::to_string(analysis) +
                                 "\nYearsOfOutput=" + std::to_string(output) + "\n";
        replaceFileBytes(dir.file("years.kvc"), text.data(), text.size());
        config.Load(dir.file("years.kvc"));
        ASSERT_EQ(config.YearsOfAnalysis(), analysis);
        years = analysis;
        yearsOutput = output;
    };
    struct BadCase {
        const char* what;
        std::function<void(Call&)> change;
        std::function<void(TCCTCostEquations&)> equations;
        std::string message;  // the text after "XX0000001 "
        std::function<void()> before = nullptr;  // run before the set is made
    };
    const std::vector<BadCase> cases = {
        {"sample value too large", [](Call& c) { c.O["BinChgLSL_3"] = 1e12; }, nullptr,
         "(Vesk, year 0): the value 1000000000000 of the sample column BinChgLSL_3 has no whole part in the 32-bit "
         "range"},
        {"system type 3 in the bin counts", [](Call& c) { c.aType = 3; }, nullptr,
         "(Vesk, year 1): bin count: Bin count system type 3 is outside 1..2"},
        {"source water 3 when untreated", [](Call& c) { c.aCCT = 0; c.aSrc = 3; }, nullptr,
         "(Vesk, year 0): iSourceWater is 3, outside 1 to 2"},
        {"pH class 5 when untreated", [](Call& c) { c.aCCT = 0; c.aSrc = 2; },
         [](TCCTCostEquations& e) { e.iBaselineph_wocct = 5; }, "(Vesk, year 0): iBaselineph_wocct"},
        {"dose class 4 in the phosphorus loading", [](Call&) {},
         [](TCCTCostEquations& e) { e.pbasephpo4 = 1; e.iBaselinepo4dose = 4; },
         "(Vesk, year 5): iBaselinepo4dose 4 is outside 1 to 3 (phosphorus loading)"},
        // Read first by the tap sites of year 4, the options' first year of
        // decisions.
        {"a well-known variable missing", [](Call&) {}, nullptr,
         "(Vesk, year 4): the variable \"pp_overlap_find_fix\" is not among the option side's cost variables, but "
         "the costing reads or writes it",
         [this] { omitted = "pp_overlap_find_fix"; }},
        // A proxy record prices all 100 years without bin counts. Its level
        // 5 jumps to class 1 (20) in year 96; untreated with a study, the
        // baseline books the install's capital year 96 + 6 = 102.
        {"a schedule entry past year 100",
         [](Call& c) {
             c.option = "Baseline";
             c.aCCT = 0;
             c.aSrc = 2;
             c.Num_Proxies = 3;
             c.O["p_source_chng_96"] = 1;
             c.O["p_source_sig_96"] = 1;
             c.O["BinChgNoLSL_96"] = 1;
         },
         nullptr, "(Baseline, year 96): year 102 is past the per-year tables (0..100)",
         [&] { analysisYears(100, 100); }},
        // Group L (5000 people), treated, level 20: adjusting from year 8
        // (row L2 in year 4). The tap samples above the action level climb
        // find-and-fix to 1, 2, 3 in years 8, 9, 10 (the level falls to 5
        // only at the end of year 10); level 3 shares over the entry points.
        {"level-3 find-and-fix with no entry point",
         [](Call& c) {
             c.Bin = 1;
             c.aPop = 5000;
             c.aNC = 2500;
             c.aEP = 0;
         },
         nullptr, "(Vesk, year 10): find-and-fix at level 3 needs at least one entry point, not 0"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Call c;
        k.change(c);
        if (k.before) k.before();
        prepare(c.option == "Baseline");
        eqHook = k.equations;
        const std::string e = errorOf([&] { run(c); });
        EXPECT_EQ(e.rfind("XX0000001 (" + c.option + ", year ", 0), 0u) << e;
        EXPECT_EQ(e.substr(0, 10 + k.message.size()), "XX0000001 " + k.message) << e;
        omitted.clear();
        if (years != 60) analysisYears(60, 35);
    }
}

// One row of an option group's decision table, from a prepared state in year 4.
struct OptionRow {
    const char* row;
    TOptionGroup group;
    double level;  // 12.5 between, 20 above
    int32_t cct, study, smallCorrect;
    TDecision single;  // a single entry set to 1 in year `singleYear`
    int32_t singleYear;
    TDecision variant;   // the schedule from `from` to the end
    int32_t from;
    int32_t aheadYear;   // P90ByYear entry set ahead
    double ahead;        // its value
};

TEST_F(SystemCostingTest, OptionDecisionRows) {
    prepare(false);
    Call c;
    run(c);
    // post_cct_p90_bin1 5, post_cct_p90_bin2 8; Bp1 / 2 = 5.
    const std::vector<OptionRow> rows = {
        {"L1", TOptionGroup::L, 12.5, 1, 1, 0, dStudyModTl, 5, dModifyTl, 7, 9, 8},
        {"L2", TOptionGroup::L, 20, 1, 1, 0, dStudyModAl, 7, dModifyAl, 8, 10, 5},
        // The study is scheduled for year 6 (k); install from max(8, 8).
        {"L3", TOptionGroup::L, 20, 0, 1, 0, dStudyInstall, 6, dInstall, 8, 10, 5},
        {"S1", TOptionGroup::S, 12.5, 1, 1, 0, dStudyRecModTl, 5, dModifyTl, 7, 9, 8},
        // S2 takes the between level's post-treatment variable.
        {"S2", TOptionGroup::S, 20, 1, 1, 2, dStudyModAl, 7, dModifyAl, 8, 10, 8},
        {"S3", TOptionGroup::S, 20, 0, 1, 2, dStudyInstall, 6, dInstall, 8, 10, 5},
        {"S4", TOptionGroup::S, 20, 0, 1, 3, dSystemPou, 4, dSystemPou, 4, 5, 5},
        {"N1", TOptionGroup::N, 12.5, 1, 1, 0, dStudyModTl, 7, dModifyTl, 8, 10, 8},
        {"N2", TOptionGroup::N, 12.5, 1, 0, 0, dStateTreatmentModTl, 6, dModifyTl, 7, 9, 8},
        {"N3", TOptionGroup::N, 20, 1, 1, 0, dStudyModAl, 7, dModifyAl, 8, 10, 5},
        {"N4", TOptionGroup::N, 20, 1, 0, 0, dStateTreatmentModAl, 6, dModifyAl, 7, 9, 5},
        // Study at 6 (k); install from max(6, 8) = 8, level at max(8, 10).
        {"N5", TOptionGroup::N, 20, 0, 1, 0, dStudyInstall, 6, dInstall, 8, 10, 5},
    };
    for (const auto& k : rows) {
        SCOPED_TRACE(k.row);
        TSystemCostingState& S = set->Work();
        S.Reset();
        S.IsVesk = true;
        S.Group = k.group;
        S.Bp1 = 10;
        S.Bp2 = 15;
        S.P90Current = k.level;
        S.WorkCCT = k.cct;
        S.StudyRequired = k.study;
        S.CurrentBin = k.level > 15 ? 1 : 2;
        TSystemCostingArgs A = set->WorkArgs();
        A.Small_Correct = k.smallCorrect;
        set->ValuesCapital.fill(0);
        system_costing::OptionDecisions(*set, A, S, 4);
        EXPECT_EQ(S.DecisionSchedule[k.single][k.singleYear], 1);
        EXPECT_EQ(S.DecisionSchedule[k.variant][k.from - 1], 0);
        EXPECT_EQ(S.DecisionSchedule[k.variant][k.from], 1);
        EXPECT_EQ(S.DecisionSchedule[k.variant][60], 1);
        EXPECT_EQ(S.P90ByYear[k.aheadYear], k.ahead);
        EXPECT_EQ(S.CCTScheduled, k.variant != dSystemPou);
        EXPECT_EQ(S.POUActive, k.variant == dSystemPou);
        EXPECT_EQ(set->ValuesCapital[2], k.variant == dInstall ? S.InstallCapital : 0);
    }
}

TEST_F(SystemCostingTest, NineYearSitesAndTheEnhancedSiteCap) {
    prepare(false, {{"p_tap_nine", 1}, {"numb_enhance_wqp", 4}});
    Call c;
    run(c);
    TSystemCostingState& S = set->Work();
    S.Reset();
    S.IsVesk = true;
    S.Group = TOptionGroup::L;
    S.Bp1 = 10;
    S.Bp2 = 15;
    S.CurrentBin = 3;
    S.P90Current = 5;
    // Class 3 on nine-year monitoring: 10 reduced samples x 0.05 = 0.5 in
    // years 4, 13, 22 and 32; 2 x 20 customer samples x 0.05 = 2 otherwise.
    for (int32_t v = 1; v <= 35; ++v) system_costing::OptionDecisions(*set, set->WorkArgs(), S, v);
    for (int32_t v : {4, 13, 22, 32}) EXPECT_EQ(S.TapSitesAboveAL[v], 0.5) << v;
    for (int32_t v : {5, 12, 31, 33}) EXPECT_EQ(S.TapSitesAboveAL[v], 2) << v;
    // 0.5, then 2.5, then 4 (capped), then nothing more.
    EXPECT_EQ(S.WQPSitesAdded[4], 0.5);
    EXPECT_EQ(S.WQPSitesCumulative[5], 2.5);
    EXPECT_EQ(S.WQPSitesAdded[6], 1.5);
    EXPECT_EQ(S.WQPSitesCumulative[6], 4);
    EXPECT_EQ(S.WQPSitesAdded[7], 0);
    EXPECT_EQ(S.WQPSitesBefore[7], 4);
    for (int32_t v = 4; v <= 35; ++v) EXPECT_GE(S.WQPSitesAdded[v], 0);
}

TEST_F(SystemCostingTest, GoalFailuresSetFailNm1ThenFailNm2) {
    prepare(false, {{"pp_lsl_replaced_vol_goal", 0.5}});
    Call c;
    run(c);
    TSystemCostingState& S = set->Work();
    S.Reset();
    S.IsVesk = true;
    S.Group = TOptionGroup::L;
    S.Bp1 = 10;
    S.Bp2 = 15;
    S.WorkLSL = 1;
    S.NumLSL = S.LSLRemaining = 100;
    const auto& A = set->WorkArgs();
    // Between the breakpoints with no voluntary share: 0 of the goal 0.5.
    for (int32_t v = 4; v <= 6; ++v) S.P90ByYear[v] = 12.5;
    system_costing::LineReplacement(*set, A, S, 4);
    EXPECT_EQ(set->Var(&TCustomVarIdxs::fail_nm1), 1);
    EXPECT_EQ(set->Var(&TCustomVarIdxs::fail_nm2), 0);
    EXPECT_EQ(set->Var(&TCustomVarIdxs::Meet_Lslr_Goal), 0);
    system_costing::LineReplacement(*set, A, S, 5);
    EXPECT_EQ(set->Var(&TCustomVarIdxs::fail_nm1), 1);
    EXPECT_EQ(set->Var(&TCustomVarIdxs::fail_nm2), 1);
    // At or below the lower breakpoint the failures start again.
    S.P90ByYear[6] = 5;
    system_costing::LineReplacement(*set, A, S, 6);
    EXPECT_EQ(set->Var(&TCustomVarIdxs::fail_nm1), 0);
    EXPECT_EQ(set->Var(&TCustomVarIdxs::fail_nm2), 0);
}

TEST_F(SystemCostingTest, OptionReplacementNeverPassesTheLinesLeft) {
    prepare(false, {{"pp_cust_init_lslr", 0}});
    Call c;
    run(c);
    TSystemCostingState& S = set->Work();
    S.Reset();
    S.IsVesk = true;
    S.Group = TOptionGroup::S;
    S.Bp1 = 10;
    S.Bp2 = 15;
    S.WorkLSL = 1;
    S.NumLSL = S.LSLRemaining = 50;
    TSystemCostingArgs A = set->WorkArgs();
    A.Small_Correct = 1;  // 7% of the base a year above the action level
    double replaced = 0;
    for (int32_t v = 4; v <= 35; ++v) {
        S.P90ByYear[v] = 20;
        system_costing::LineReplacement(*set, A, S, v);
        replaced += S.LSLReplacedByYear[v];
        EXPECT_GE(S.LSLRemaining, 0) << v;
    }
    // Without the cap on what is booked, 70.6 of 50 lines would go.
    EXPECT_NEAR(replaced, 50, 1e-9);
    EXPECT_NEAR(set->LSLReplacedMandatory, 50, 1e-9);
}

TEST_F(SystemCostingTest, SwitchOnWithAWorkbookTheEvaluatorWasNotMadeFromPricesInterpreted) {
    prepare(false);
    Call c;
    c.aLSL = 1;
    c.num_lsl = 40;
    c.Bin = 1;
    run(c);
    const auto interpreted = set->Values2;
    ASSERT_FALSE(set->CompiledUsable());
    UseCompiledCostFlag = true;
    set->ResetRandomSeeds(7);
    set->SetRandomYears();
    run(c);
    UseCompiledCostFlag = false;
    EXPECT_EQ(set->Values2, interpreted);
    EXPECT_GT(values2("plain"), 0);
}

TEST_F(SystemCostingTest, PlantCostFromAdjustingInYear27AndPhosphorusInTheReportingYears) {
    for (int32_t first : {26, 27}) {
        SCOPED_TRACE(first);
        prepare(false);
        Call c;  // treated, 50 connections
        run(c);
        TSystemCostingState& S = set->Work();
        S.Reset();
        S.IsVesk = true;
        S.POTWDrawn = -1;
        S.WorkCCT = 1;
        S.CurrentBin = 3;
        S.FirstModifyYear = first;
        S.ModifiedInEffect.fill(first, 60, true);
        for (int32_t v = first; v <= 60; ++v) S.DecisionSchedule[dModify][v] = 1;
        eq.pbasepo4 = 1;
        eq.pbasephpo4 = 0;
        eq.iBaselinepo4dose = 2;
        eq.arrBaselineP[2] = 0.5;
        eq.arrBaselinepo4dose[2] = 1.5;
        eq.EntryPoints = 1;
        eq.AFlowEP = 0.1;
        set->POTWCost = 0;
        set->prerule_ploading_lbs_25 = set->postrule_ploading_lbs_25 = 0;
        set->prerule_ploading_lbs_35 = set->postrule_ploading_lbs_35 = 0;
        for (int32_t v = 1; v <= 35; ++v) system_costing::YearEnd(*set, set->WorkArgs(), S, v);
        // Fixed draws give 0.3: below 0.132 x 1.033^26 = 0.3073 (year 27),
        // not below 0.132 x 1.033^25 = 0.2975 (year 26).
        double expected = 0;
        if (first == 27) {
            const double n = 1 * 0.1 * 0.5 * 10893.71 - 0.5 * 50 * 0.86;
            for (int32_t v = 27; v <= 35; ++v) expected += n / std::pow(1.05, v - 1);
        }
        EXPECT_NEAR(set->POTWCost, expected, 1e-9);
        // Before the rule: 1.5 x 0.775 x 0.1 x 1000 - 50 x 0.061 x 1.5 =
        // 116.25 - 4.575; after it, in a year with treatment in effect:
        // 0.1 x 2.48 x 1000 - 50 x 0.061 x 3.2 = 248 - 9.76.
        EXPECT_NEAR(set->prerule_ploading_lbs_5, 116.25 - 4.575, 1e-9);
        EXPECT_NEAR(set->postrule_ploading_lbs_25, 116.25 - 4.575, 1e-9);
        EXPECT_NEAR(set->postrule_ploading_lbs_35, 248 - 9.76, 1e-9);
        EXPECT_NEAR(set->incr_ploading_lbs_35, 248 - 9.76 - (116.25 - 4.575), 1e-9);
        EXPECT_EQ(set->count_incr_ploading_lbs_35, 1);
        EXPECT_EQ(set->count_incr_ploading_lbs_15, 0);
    }
}

TEST_F(SystemCostingTest, SmallUntreatedSystemsWithLeadLines) {
    struct Case {
        int32_t smallCorrect, proxies;
    };
    for (const Case& k : {Case{1, 2}, Case{2, 0}, Case{2, 2}, Case{3, 2}}) {
        SCOPED_TRACE(std::to_string(k.smallCorrect) + " " + std::to_string(k.proxies));
        prepare(false, {{"pp_cust_init_lslr", 0}});
        Call c;
        c.aSrc = 2;
        c.aCCT = 0;
        c.aLSL = 1;
        c.num_lsl = 30;
        c.Bin = 1;
        c.Small_Correct = k.smallCorrect;
        c.Num_Proxies = k.proxies;
        run(c);
        const TSystemCostingState& S = set->Work();
        EXPECT_EQ(S.Group, TOptionGroup::S);
        bool installing = false;
        for (const auto& line : config.Log.Lines()) installing |= line == "LSL installing: pwsid = XX0000001";
        if (k.smallCorrect == 1) {
            // 7% of the lines (year 4: 2.1), from year 5 with the paper
            // lines (30 x 0.1 = 3, less those found through year 3: none).
            EXPECT_NEAR(S.LSLReplacedByYear[4], 0.07 * 30, 1e-12);
            EXPECT_NEAR(S.LSLReplacedByYear[5], 0.07 * 33, 1e-12);
            EXPECT_FALSE(set->CCTInstalled);
        }
        if (k.smallCorrect == 2) {
            // Row S3 in year 4: installed from year 8, logged for a record
            // that is no proxy.
            EXPECT_EQ(S.FirstInstallYear, 8);
            EXPECT_EQ(S.DecisionSchedule[dStudyInstall][6], 1);
            EXPECT_EQ(installing, k.proxies == 0);
        } else {
            EXPECT_FALSE(installing);
        }
        if (k.smallCorrect == 3) {
            // Row S4: point-of-use devices from year 4, everyone in state 16.
            EXPECT_TRUE(set->POUInstalled);
            EXPECT_EQ(S.FirstPOUYear, 4);
            EXPECT_NEAR(states(10, 16, 16), 100, 0.16);
        }
        if (k.proxies > 0) {
            EXPECT_EQ(set->Var(&TCustomVarIdxs::annual_pou_cost_hh), 114);
            for (double x : config.PWSBinCount.Data()) EXPECT_EQ(x, 0);
        }
    }
}

}  // namespace
}  // namespace quor
