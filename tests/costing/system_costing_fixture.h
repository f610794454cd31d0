#pragma once
// The per-system costing tests' fixture: tests/fixtures/costing2 (constant
// cost variables with every well-known variable present, small steps
// workbooks, an equations workbook of constant curves) and a call prepared as
// the cost engine prepares it: seed, redrawn step years, equation inputs,
// discount rate and factors, configuration.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/quor_config.h"
#include "common/random_giver.h"
#include "costing/cct_cost_equations.h"
#include "costing/costing_steps.h"
#include "costing/state_school_samp_data.h"
#include "costing/system_costing.h"
#include "platform/numtext.h"
#include "tests/costing/costing_test_util.h"

namespace quor::testutil {

inline std::string fixture2(const std::string& name) { return std::string(QUOR_FIXTURES_DIR) + "/costing2/" + name; }

// Every well-known variable at 0 unless given here.
inline const std::map<std::string, double>& givenValues() {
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

// Every well-known variable (overrides and omitted as for givenValues), then
// the extra variables a workbook's formulas name besides them.
inline std::unique_ptr<TCostVars> wellKnownVariables(const std::map<std::string, double>& overrides,
                                             const std::string& omitted = "",
                                             const std::map<std::string, double>& extra = {}) {
    MemoryDataset d("InputDesc",
                    {"ID_Name", "SystemSizeDep", "SourceWaterDep", "LSLDep", "CCTDep", "SystemTypeDep", "Distribution"});
    MemoryDataset v("InputValues", {"ID_Name", "SystemSize", "SourceWater", "LSL", "CCT", "SystemType", "XValue",
                                    "MinValue", "MaxValue", "MostLikely", "Custom"});
    for (const auto& e : TCustomVarIdxs::Entries()) {
        const std::string name(e.identifier);
        const auto& fixed = TCostVars::FixedNames();
        if (std::find(fixed.begin(), fixed.end(), name) != fixed.end() || name == omitted) continue;
        double value = 0;
        if (auto it = givenValues().find(name); it != givenValues().end()) value = it->second;
        if (auto it = overrides.find(name); it != overrides.end()) value = it->second;
        d.addRow({name, "", "", "", "", "", ""});
        v.addRow({name, "", "", "", "", "", formatGeneral(value), "", "", "", ""});
    }
    for (const auto& [name, value] : extra) {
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
    bool prtDebug = false;
};

class SystemCostingTest : public CostingTest {
protected:
    // book: a workbook of tests/fixtures/costing2, or a path with a folder.
    void prepare(bool baseline, const std::map<std::string, double>& overrides = {}, std::string book = "") {
        vars = wellKnownVariables(overrides, omitted, extraVariables);
        if (book.empty()) book = baseline ? "Baseline_steps.xlsx" : "option_steps.xlsx";
        if (book.find('/') == std::string::npos) book = fixture2(book);
        set = std::make_unique<TCostingSteps>(*vars, book, "", years, yearsOutput, baseline);
        FixedDraws = true;
        set->ResetRandomSeeds(7);
        set->SetRandomYears();
        SetDiscountFactors(0.03);
        set->DiscRate = 0.03;
        config.DiscountRate = 0.03;
        config.Log.Clear();
        config.PWSBinCount.Clear();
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
        if (eqHook) eqHook(eq);
        set->SetVariablesAndCalculate(c.aSz, c.aSrc, c.aLSL, c.aCCT, c.aType, c.aEP, c.aNC, c.aFirstAle, c.aPop,
                                      c.CostCapital, false, c.pwsid, c.option, eq, c.num_lsl, c.pwswgt, c.O, c.prtDebug,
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

    // The analysis and output years of the set: the run configuration's
    // defaults unless a test loads others into `config`.
    int32_t years = 60, yearsOutput = 35;
    // A well-known variable left out of the cost variables.
    std::string omitted;
    // Variables besides the well-known ones, as constants.
    std::map<std::string, double> extraVariables;
    TQuorConfig config;
    TCCTCostEquations eq;
    std::function<void(TCCTCostEquations&)> eqHook;
    std::unique_ptr<TCostingSteps> set;
    std::vector<std::string> proxies;
    TSchoolSampDataRec school;
};

}  // namespace quor::testutil
