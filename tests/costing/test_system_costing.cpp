// One system priced on one side over tests/fixtures/costing2: constant cost
// variables (every well-known variable present), small steps workbooks and
// an equations workbook of constant curves. The call is prepared as the
// cost engine prepares it: seed, redrawn step years, equation inputs,
// discount rate and factors, configuration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "common/quor_config.h"
#include "common/random_giver.h"
#include "costing/cct_cost_equations.h"
#include "costing/costing_steps.h"
#include "costing/state_school_samp_data.h"
#include "costing/system_costing.h"
#include "platform/numtext.h"
#include "tests/costing/costing_test_util.h"

namespace quor {
namespace {

using testutil::errorOf;

std::string fixture2(const std::string& name) { return std::string(QUOR_FIXTURES_DIR) + "/costing2/" + name; }

// Every well-known variable at 0 unless given here.
const std::map<std::string, double>& givenValues() {
    static const std::map<std::string, double> v = {
        {"dist_lead_base_bin1", 0.02}, {"dist_lead_base_bin2", 0.012}, {"dist_lead_base_bin3", 0.005},
        {"numb_hh", 1},           {"p_cct_study", 1},         {"post_cct_p90_bin1", 5}, {"post_cct_p90_bin2", 8},
        {"post_ff_p90_bin1", 4},  {"post_ff_p90_bin2", 6},    {"targetph", 9},          {"targetpo4", 1.5},
        {"p_bin3_nonzero", 1},    {"pp_lslr_partial", 0.5},   {"pp_lslr_paper", 0.1},   {"perc_lsl", 0.3},
        {"pp_cust_init_lslr", 0.02}, {"pp_lsl_replaced_vol_goal", 0.05}, {"numb_samp_customer", 20},
        {"numb_reduced_tap", 10}, {"numb_enhance_wqp", 4},     {"pp_overlap_find_fix", 1},
        {"pp_above_al_bin_one", 0.5}, {"pp_above_al_bin_two", 0.2}, {"pp_above_al_bin_three", 0.05},
    };
    return v;
}

std::unique_ptr<TCostVars> wellKnownVariables(const std::map<std::string, double>& overrides) {
    MemoryDataset d("InputDesc",
                    {"ID_Name", "SystemSizeDep", "SourceWaterDep", "LSLDep", "CCTDep", "SystemTypeDep", "Distribution"});
    MemoryDataset v("InputValues", {"ID_Name", "SystemSize", "SourceWater", "LSL", "CCT", "SystemType", "XValue",
                                    "MinValue", "MaxValue", "MostLikely", "Custom"});
    for (const auto& e : TCustomVarIdxs::Entries()) {
        const std::string name(e.identifier);
        const auto& fixed = TCostVars::FixedNames();
        if (std::find(fixed.begin(), fixed.end(), name) != fixed.end()) continue;
        double value = 0;
        if (auto it = givenValues().find(name); it != givenValues().end()) value = it->second;
        if (auto it = overrides.find(name); it != overrides.end()) value = it->second;
        d.addRow({name, "", "", "", "", "", ""});
        v.addRow({name, "", "", "", "", "", formatGeneral(value), "", "", "", ""});
    }
    return std::make_unique<TCostVars>(d, v, std::vector<std::string>{}, nullptr);
}

// A system's call with the fixture's defaults: a small ground-water
// community system of size 2 with treatment, 100 people on 50 connections.
struct Call {
    int32_t aSz = 2, aSrc = 1, aLSL = 0, aCCT = 1, aType = 1, aEP = 1, aNC = 50, aFirstAle = 0, aPop = 100;
    double CostCapital = 0.05;
    std::string pwsid = "XX0000001";
    std::string option = "Vesk";
    double num_lsl = 0, pwswgt = 2;
    TNamedValues O;
    int32_t Small_Correct = 0, Bin = 3, Num_Proxies = 0;
};

class SystemCostingTest : public testutil::CostingTest {
protected:
    void prepare(bool baseline, const std::map<std::string, double>& overrides = {}) {
        vars = wellKnownVariables(overrides);
        set = std::make_unique<TCostingSteps>(*vars, fixture2(baseline ? "Baseline_steps.xlsx" : "option_steps.xlsx"),
                                              "", 60, 35, baseline);
        FixedDraws = true;
        set->ResetRandomSeeds(7);
        set->SetRandomYears();
        SetDiscountFactors(0.03);
        set->DiscRate = 0.03;
        config.DiscountRate = 0.03;
        set->Config = &config;
        eq.readSpreadSheet(fixture2("equations.xlsx"));
        eq.CCTCostEquationLevel = "Mid";
        eq.EntryPoints = 1;
    }
    // Ground water, pH treatment (existing 7.7 to 8.2) for a treated
    // system; surface water at pH 8.4 (install by pH) for an untreated one.
    void equationInputs(const Call& c) {
        eq.iSourceWater = c.aSrc;
        eq.AFlowEP = 0.1;
        eq.DFlowEP = 5;
        eq.pbaseph = c.aCCT == 1 ? 1 : 0;
        eq.pbasepo4 = eq.pbasephpo4 = 0;
        eq.iBaselineph_wph = eq.iBaselineph_woph = eq.iBaselineph_wpo4ph = 1;
        eq.iBaselineph_wocct = 4;
        eq.arrBaselineph_wocct[2][4] = 8.4;
        eq.arrBaselineph_wocct[1][4] = 8.4;
        eq.iBaselinepo4dose = 1;
    }
    void run(const Call& c) {
        equationInputs(c);
        set->SetVariablesAndCalculate(c.aSz, c.aSrc, c.aLSL, c.aCCT, c.aType, c.aEP, c.aNC, c.aFirstAle, c.aPop,
                                      c.CostCapital, false, c.pwsid, c.option, eq, c.num_lsl, c.pwswgt, c.O, false,
                                      false, c.Small_Correct, c.Bin, 0, c.Num_Proxies, proxies, school);
    }
    int32_t agg2(const std::string& name) const {
        for (std::size_t i = 0; i < set->AggInputs2.size(); ++i)
            if (set->AggInputs2[i] == name) return static_cast<int32_t>(i);
        ADD_FAILURE() << "no aggregate " << name;
        return 0;
    }
    double values2(const std::string& name) const { return set->Values2[static_cast<std::size_t>(agg2(name))]; }
    double values2p(const std::string& name) const { return set->Values2p[static_cast<std::size_t>(agg2(name))]; }
    // The 16 lead-bin states of year v of the last call.
    double states(int32_t v, int from, int to) const {
        double s = 0;
        for (int i = from; i <= to; ++i) s += set->GMoveBin.at(static_cast<std::size_t>(v))[static_cast<std::size_t>(i)];
        return s;
    }

    TQuorConfig config;
    TCCTCostEquations eq;
    std::unique_ptr<TCostingSteps> set;
    std::vector<std::string> proxies;
    TSchoolSampDataRec school;
};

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
}

TEST_F(SystemCostingTest, ErrorsNameSystemSideAndYear) {
    prepare(false);
    Call c;
    c.O["p_source_chng_5"] = std::nan("");
    EXPECT_EQ(errorOf([&] { run(c); }),
              "XX0000001 (Vesk, year 0): the value NAN of the sample column p_source_chng_5 has no whole part in the "
              "32-bit range");
}

}  // namespace
}  // namespace quor
