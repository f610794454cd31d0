// The cost engine: its aggregate dictionary and metrics, the totals and
// yearly series from side values set by hand, the indicators from side
// results set by hand, and the state costs file.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cost_vars.h"
#include "common/pws_records.h"
#include "common/quor_config.h"
#include "common/random_giver.h"
#include "costing/cct_cost_equations.h"
#include "costing/costing_steps.h"
#include "model/metric_list.h"
#include "model/quor_costs.h"
#include "platform/access.h"
#include "platform/textio.h"
#include "test_util.h"

namespace quor {
namespace {

using testutil::errorOf;

// Joins the fixtures folder with "/engine/" and the given name by plain string concatenation;
// nothing checks here that the workbook exists, so a wrong name fails later, when the costing
// steps open it.
std::string engineFixture(const std::string& name) { return std::string(QUOR_FIXTURES_DIR) + "/engine/" + name; }

// Builds cost variables from two in-memory tables rather than an Access database: five names whose
// dependency columns are all empty and whose only filled value is XValue. Values such as 1200.5, 5
// and 3 show up again in the state-cost expectations further down.
std::unique_ptr<TCostVars> constantVariables() {
    MemoryDataset d("InputDesc",
                    {"ID_Name", "SystemSizeDep", "SourceWaterDep", "LSLDep", "CCTDep", "SystemTypeDep", "Distribution"});
    MemoryDataset v("InputValues", {"ID_Name", "SystemSize", "SourceWater", "LSL", "CCT", "SystemType", "XValue",
                                    "MinValue", "MaxValue", "MostLikely", "Custom"});
    const std::pair<const char*, const char*> values[] = {
        {"c_val", "4"}, {"o_val", "3"}, {"h_val", "5"}, {"g_half", "0.5"}, {"s_val", "1200.5"}};
    // Each name gets one description row of 7 cells and one value row of 11 cells; both counts
    // must match the headers above.
    for (const auto& [name, value] : values) {
        d.addRow({name, "", "", "", "", "", ""});
        v.addRow({name, "", "", "", "", "", value, "", "", "", ""});
    }
    // Returned as a unique_ptr so that engine() can move it into the engine's parts. Each side
    // calls this separately and gets its own copy.
    return std::make_unique<TCostVars>(d, v, std::vector<std::string>{}, nullptr);
}

// The aggregator lists that engine() writes over the workbooks' own: the baseline's Agg2 and ICR
// lists, then the option's Agg2 and ICR lists.
struct Lists {
    std::vector<std::string> baseAgg2, baseICR, scenAgg2, scenICR;
};

// A run's folders, configuration and metric list; engines over the state
// fixture workbooks with aggregator lists set by the test.
class EngineTest : public ::testing::Test {
protected:
    // The old working directory is saved before the change so that TearDown can restore it. Step
    // error files are written to the working directory, so they land in the temporary folder.
    // Random draws are set to the system source, and discount factors are set at 3%. The 0.03
    // rates checked in the set-up tests depend on this call.
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path);  // the step error files
        SetFolderGlobals(dir_.path.string());
        std::filesystem::create_directories(UserFolder);
        FixedDraws = false;
        UseSystemRandom = true;
        SetDiscountFactors(0.03);
    }
    // Restores the directory saved in SetUp. Without this, later tests would run inside a
    // temporary folder that has already been removed.
    void TearDown() override { std::filesystem::current_path(old_); }

    // The configuration with the given .kvc lines of section "General".
    std::unique_ptr<TQuorConfig> config(const std::string& general = "") {
        // A .kvc file is written and loaded only when lines are given. Otherwise the default
        // configuration is used.
        auto c = std::make_unique<TQuorConfig>();
        if (!general.empty()) {
            const std::string kvc = dir_.file("run.kvc");
            std::ofstream(kvc) << "[General]\n" << general;
            c->Load(kvc);
        }
        // These are set after Load, so a test's .kvc lines can never change the option name or the
        // two fixture workbooks.
        c->OptionName = "Vesk";
        c->BaseCostSteps = engineFixture("state_Baseline_steps.xlsx");
        c->ScenCostSteps = engineFixture("state_option_steps.xlsx");
        return c;
    }

    // Each call replaces file_ and metrics_, so metricNames() and metrics_ always describe the
    // most recent engine. Both are assigned before the engine is built, so after a constructor
    // throws, metrics_ still shows what was registered, which is nothing.
    std::unique_ptr<TQuorCosts> engine(TQuorConfig& c, const Lists* lists = nullptr) {
        // The results file has YearsOfAnalysis rows and one results column.
        file_ = std::make_unique<TQuorResultsFile>("x.kvr", c.YearsOfAnalysis(), 1);
        metrics_ = std::make_unique<TMetricList>(c);
        metrics_->ResultsFile = file_.get();
        TQuorCostsParts parts;
        parts.BaseCostVars = constantVariables();
        parts.ScenCostVars = constantVariables();
        parts.BaseCostSteps = std::make_unique<TCostingSteps>(*parts.BaseCostVars, c.BaseCostSteps, "",
                                                              c.YearsOfAnalysis(), c.YearsOfOutput(), true);
        parts.ScenCostSteps = std::make_unique<TCostingSteps>(*parts.ScenCostVars, c.ScenCostSteps, "",
                                                              c.YearsOfAnalysis(), c.YearsOfOutput(), false);
        // Overwrites the aggregator lists read from the workbooks before the engine is built. The
        // engine's dictionary and metrics therefore come from the test's names.
        if (lists) {
            parts.BaseCostSteps->AggInputs2 = lists->baseAgg2;
            parts.BaseCostSteps->AggICR = lists->baseICR;
            parts.ScenCostSteps->AggInputs2 = lists->scenAgg2;
            parts.ScenCostSteps->AggICR = lists->scenICR;
        }
        // The parts are moved in, so the engine owns both variable sets and both step sets. The
        // configuration and the metric list stay owned by the test.
        return std::make_unique<TQuorCosts>(c, *metrics_, std::move(parts));
    }

    // Strips the "  (option,rate)" suffix from each registered full name. A name cut at 100
    // characters may have lost its suffix; find then returns npos and the whole name is kept.
    std::vector<std::string> metricNames() const {
        std::vector<std::string> names;
        for (size_t i = 0; i < metrics_->Count(); ++i) {
            const std::string& full = metrics_->Store(i).MetricDef->Name;
            names.push_back(full.substr(0, full.find("  (")));
        }
        return names;
    }

    testutil::TempDir dir_;
    std::filesystem::path old_;
    std::unique_ptr<TQuorResultsFile> file_;
    std::unique_ptr<TMetricList> metrics_;
};

// ---------------------------------------------------------------- dictionary

// Shared and one-side names, trailing blanks, "_Labor", "_OM", a word
// beginning "_om", a name repeated in one list and an ICR listing that wins.
const Lists kTable = {{"A", "B  ", "X_Labor", "D", "D"}, {"I1"}, {"A", "C", "Y_OM", "Z_omega"}, {"A"}};

// The baseline lists are added first and the option lists second, with one working record shared
// by both. The option's entries therefore reuse the keys of shared names, and the index columns
// carry on from earlier stores.
TEST(AggregateDictionary, BuildsTheJoinedTableInInsertionOrder) {
    TAggregateDictionary d;
    TAggInputRec work;
    AddBaselineAggregates(d, work, kTable.baseAgg2, kTable.baseICR);
    AddOptionAggregates(d, work, kTable.scenAgg2, kTable.scenICR);
    struct Row {
        const char* key;
        const char* type;
        int Bidx, BidxP, SIdx, SIdxp;
        bool main;
    };
    // Worked by hand from the store sequence: the working record carries the
    // other indexes on from the entry stored before it.
    const Row expected[] = {
        {"A", "ICR", 0, -1, 0, -1, true},  // the option's ICR listing replaces the shared "2" entry
        {"A_PWS", "2PWS", 0, 0, -1, 0, true},
        {"B  ", "2", 1, 0, -1, -1, true},  // key with its blanks
        {"B_PWS", "2PWS", 1, 1, -1, -1, true},  // trimmed
        {"X_Labor", "2", 2, 1, -1, -1, false},
        {"X_Labor_PWS", "2PWS", 2, 2, -1, -1, false},
        {"D", "2", 4, 3, -1, -1, true},  // the last listing's index
        {"D_PWS", "2PWS", 4, 4, -1, -1, true},
        {"I1", "ICR", 0, 4, -1, -1, true},
        {"C", "2", -1, -1, 1, -1, true},
        {"C_PWS", "2PWS", -1, -1, -1, 1, true},
        {"Y_OM", "2", -1, -1, 2, -1, false},
        {"Y_OM_PWS", "2PWS", -1, -1, -1, 2, false},
        {"Z_omega", "2", -1, -1, 3, -1, false},
        {"Z_omega_PWS", "2PWS", -1, -1, -1, 3, false},
    };
    // 15 entries: each of the six distinct Agg2 names ("A", "B  ", "X_Labor", "D", "C", "Y_OM",
    // "Z_omega", with "A" shared) gets a plain entry and a "_PWS" entry, and "I1" adds one ICR
    // entry. "D" counts once even though it is listed twice.
    ASSERT_EQ(d.Count(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        // Entries() is walked by position, and the order checked is insertion order. Each record's
        // AggName must equal its key, including a key's trailing blanks.
        const auto& [key, e] = d.Entries()[i];
        SCOPED_TRACE(expected[i].key);
        EXPECT_EQ(key, expected[i].key);
        EXPECT_EQ(e.AggName, expected[i].key);
        EXPECT_EQ(e.AggType, expected[i].type);
        EXPECT_EQ(e.Bidx, expected[i].Bidx);
        EXPECT_EQ(e.BidxP, expected[i].BidxP);
        EXPECT_EQ(e.SIdx, expected[i].SIdx);
        EXPECT_EQ(e.SIdxp, expected[i].SIdxp);
        EXPECT_EQ(e.IsMain, expected[i].main);
    }
}

// By these cases, a name is not main when it contains "_hours", "_labor" or "_om" in any letter
// case, even inside a longer word such as "_omelette". A name without the underscore ("hours",
// "om") or with a broken part ("_o m") is still main.
TEST(AggregateDictionary, MainNamesByCaseInsensitiveParts) {
    for (const char* n : {"a_hours", "A_HOURS x", "cost_Labor", "x_OM", "x_omelette"}) EXPECT_FALSE(IsMainAggregateName(n)) << n;
    for (const char* n : {"Total", "x_o m", "hours", "om"}) EXPECT_TRUE(IsMainAggregateName(n)) << n;
}

// ---------------------------------------------------------------- set-up

TEST_F(EngineTest, RegistersTheCostMetricsInOrder) {
    // The count checked below breaks down as 27 + 25 + 240 + 4 + 7 + 4 + 16 = 323. The 7 are the
    // main non-ICR entries of kTable: A_PWS, "B  ", B_PWS, D, D_PWS, C and C_PWS. "A" and "I1" are
    // ICR entries, and the _Labor, _OM and _omega names are not main.
    auto c = config();
    auto e = engine(*c, &kTable);
    const auto names = metricNames();
    // 27 + 25 + 4 x 60 + 4 + 7 main aggregates + 4 + 16
    ASSERT_EQ(names.size(), 27u + 25 + 240 + 4 + 7 + 4 + 16);
    EXPECT_EQ(names[0], "PWS Count");
    EXPECT_EQ(names[26], "POU Installed Population");
    EXPECT_EQ(names[27], "_Total PWS Cost");
    EXPECT_EQ(names[51], "Cost Revenue Ratio Greater Than 3%");
    // The yearly block starts at 52 with four names per year. Year y's first name sits at 52 + 4 ×
    // (y − 1), so Y10 is at 88 and Y60's last name is at 52 + 4 × 59 + 3 = 291.
    EXPECT_EQ(names[52], "_Total PWS Cost UMRA Private Y01");
    EXPECT_EQ(names[53], "_Total PWS Cost UMRA Public Y01");
    EXPECT_EQ(names[55], "_Total LSL Replacement HH Cost UMRA Y01");
    EXPECT_EQ(names[52 + 4 * 9], "_Total PWS Cost UMRA Private Y10");
    EXPECT_EQ(names[291], "_Total LSL Replacement HH Cost UMRA Y60");
    EXPECT_EQ(names[292], "_Total PWS Cost UCHECK Private");
    // The four names at 292 to 295 come before the seven aggregate metrics, which are registered
    // in dictionary order.
    const std::vector<std::string> aggregates(names.begin() + 296, names.begin() + 303);
    EXPECT_EQ(aggregates, (std::vector<std::string>{"A_PWS", "B  ", "B_PWS", "D", "D_PWS", "C", "C_PWS"}));
    EXPECT_EQ(names[303], "System LSLR Capital Cost");
    EXPECT_EQ(names[306], "POTW Cost");
    EXPECT_EQ(names[307], "Prerule Ploading Lbs_5");
    EXPECT_EQ(names[322], "Count Increment Ploading Lbs_35");

    // Slots by dictionary position: "B  " is entry 2, "C_PWS" entry 10.
    EXPECT_EQ(metrics_->Store(297).PValue, &e->fResults[2]);
    EXPECT_EQ(metrics_->Store(302).PValue, &e->fResultsPWS[10]);
    // Metric 9 is registered with type 9 and no discount rate, while the cost metric at 27 carries
    // the 3% rate. The first yearly metric has type 10. Metric 1 has its probability bound to the
    // engine's DummyProb.
    EXPECT_EQ(metrics_->Store(9).MetricDef->MetricType, 9);
    EXPECT_FLOAT_EQ(metrics_->Store(9).MetricDef->DiscRate, 0.0f);
    EXPECT_FLOAT_EQ(metrics_->Store(27).MetricDef->DiscRate, 0.03f);
    EXPECT_EQ(metrics_->Store(52).MetricDef->MetricType, 10);
    EXPECT_EQ(metrics_->Store(1).PProb, &e->DummyProb);
}

// A baseline-only run gets Flip −1. An option-only run and the default run, where the .kvc is
// empty, both get +1.
TEST_F(EngineTest, FlipByRunKind) {
    struct Case {
        const char* kvc;
        double flip;
    } cases[] = {{"RunBaselineOnly=1\nRunDifference=0\n", -1},
                 {"RunOptionOnly=1\nRunDifference=0\n", 1},
                 {"", 1}};
    for (const auto& k : cases) {
        auto c = config(k.kvc);
        auto e = engine(*c);
        EXPECT_EQ(e->Flip, k.flip) << k.kvc;
    }
}

// Gives a line's position in the log, or the log's size when the line is missing; the two
// ASSERT_LT checks catch that case.
TEST_F(EngineTest, LogsBothHeadingsAndTheEvaluatorCheck) {
    auto c = config();
    auto e = engine(*c);
    const auto& lines = c->Log.Lines();
    auto at = [&](const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) - lines.begin();
    };
    const auto b = at("Baseline Costing Step Errors:");
    const auto s = at("Scenario Costing Step Errors:");
    ASSERT_LT(b, static_cast<long>(lines.size()));
    ASSERT_LT(s, static_cast<long>(lines.size()));
    // No formula errors: each heading is followed by its side's evaluator
    // check, which names the fixture workbook (the carried evaluator was
    // made from the demo workbooks).
    ASSERT_EQ(s, b + 2);
    EXPECT_NE(lines[static_cast<size_t>(b + 1)].find("state_Baseline_steps.xlsx"), std::string::npos);
    ASSERT_GT(lines.size(), static_cast<size_t>(s + 1));
    EXPECT_NE(lines[static_cast<size_t>(s + 1)].find("state_option_steps.xlsx"), std::string::npos);
    // The built steps carry the 3% rate and point at the run's configuration.
    EXPECT_EQ(e->BaseCostSteps->DiscRate, 0.03);
    EXPECT_EQ(e->ScenCostSteps->Config, c.get());
}

// 5001 baseline names become 10,002 dictionary entries (a plain and a _PWS entry each), which is
// more than the engine has result slots for. The error must name both workbooks and the count, and
// no metric may be registered.
TEST_F(EngineTest, RefusesMoreAggregatesThanSlots) {
    auto c = config();
    Lists many;
    for (int i = 0; i < 5001; ++i) many.baseAgg2.push_back("agg" + std::to_string(i));  // 10,002 entries
    const std::string err = errorOf([&] { engine(*c, &many); });
    EXPECT_NE(err.find("state_Baseline_steps.xlsx"), std::string::npos) << err;
    EXPECT_NE(err.find("state_option_steps.xlsx"), std::string::npos) << err;
    EXPECT_NE(err.find("10002"), std::string::npos) << err;
    EXPECT_EQ(metrics_->Count(), 0u);
}

// In the first case, "Cost A" and "cost a" differ only in letter case, so they share a metric key;
// the error names the option workbook, whose name is registered second. In the second case, "Total
// CCT" alone clashes with a name that is already registered, and the error names the baseline
// workbook.
TEST_F(EngineTest, MetricKeyClashesFailNamingAggregateAndWorkbook) {
    struct Case {
        Lists lists;
        const char* aggregate;
        const char* workbook;
    } cases[] = {
        {{{"Cost A"}, {}, {"cost a"}, {}}, "\"cost a\"", "state_option_steps.xlsx"},
        {{{"Total CCT"}, {}, {}, {}}, "\"Total CCT\"", "state_Baseline_steps.xlsx"},
    };
    for (const auto& k : cases) {
        auto c = config();
        const std::string err = errorOf([&] { engine(*c, &k.lists); });
        EXPECT_NE(err.find(k.aggregate), std::string::npos) << err;
        EXPECT_NE(err.find(k.workbook), std::string::npos) << err;
        EXPECT_EQ(metrics_->Count(), 0u) << "nothing registered after a clash";
    }
}


// ---------------------------------------------------------------- totals

// The Part's names on both sides, in this order (so their indexes are known).
const Lists kTotals = {
    {"System Admin Total", "LSL Replacement Household Voluntary Total", "LSL Replacement Household Mandatory Total",
     "Total State Admin", "System Lead Public Education Total"},
    {},
    {"System Admin Total", "LSL Replacement Household Voluntary Total", "LSL Replacement Household Mandatory Total",
     "Total State Admin", "System Lead Public Education Total"},
    {}};

// Finds the record by its exact key, so "_PWS" names must be spelt out. ASSERT_NE in a void helper
// only returns from the helper, and the calling test goes on.
void setSides(TQuorCosts& e, const std::string& name, double base, double option) {
    TAggInputRec* r = e.AggregatedResults.Find(name);
    ASSERT_NE(r, nullptr) << name;
    r->BaselineValue = base;
    r->OptionValue = option;
}

// With only an unlisted name, every total and ratio stays 0, and the rule cost is just the POTW
// cost of 7. The side values 100 and 300 reach none of them.
TEST_F(EngineTest, TotalsWithoutListedNamesAreThePOTWCost) {
    auto c = config();
    const Lists none = {{"Other"}, {}, {"Other"}, {}};
    auto e = engine(*c, &none);
    e->CostingData.Population = 259;
    e->CostingData.EntryPoints = 1;
    e->CostingData.AFlowEP = 1;
    e->CostingData.PWSAnnualRevenue = 1000;
    e->POTWCost = 7;
    setSides(*e, "Other", 100, 300);
    e->CalcTotals(false, 0.5);
    for (double v : {e->TotalPWSCost, e->TotalPWSSamp, e->TotalPWSLSLR, e->TotalLSLR, e->TotalCCT, e->TotalEDU,
                     e->TotalCostCap, e->TotalStateCost, e->TotalHHCostPWS, e->CostRevenueRatio, e->CRGT1})
        EXPECT_EQ(v, 0);
    EXPECT_EQ(e->TotalRuleCost, 7);
}

// The option lists are emptied and the baseline lists the five names alone, so only baseline
// values exist. The rule cost is then voluntary 3 + system 12 + state 5 + mandatory 4.
TEST_F(EngineTest, BaselineOnlyTotalsAreTheBaselineValues) {
    auto c = config("RunBaselineOnly=1\nRunDifference=0\n");
    Lists l = kTotals;
    for (auto* list : {&l.baseAgg2, &l.scenAgg2}) list->clear();
    for (const char* n : {"System Admin Total", "LSL Replacement Household Voluntary Total",
                          "LSL Replacement Household Mandatory Total", "Total State Admin",
                          "System Lead Public Education Total"})
        l.baseAgg2.push_back(n);
    auto e = engine(*c, &l);
    setSides(*e, "System Admin Total", 10, 0);
    setSides(*e, "System Admin Total_PWS", 20, 0);
    setSides(*e, "LSL Replacement Household Voluntary Total", 3, 0);
    setSides(*e, "LSL Replacement Household Mandatory Total", 4, 0);
    setSides(*e, "LSL Replacement Household Voluntary Total_PWS", 30, 0);
    setSides(*e, "LSL Replacement Household Mandatory Total_PWS", 40, 0);
    setSides(*e, "Total State Admin", 5, 0);
    setSides(*e, "System Lead Public Education Total", 2, 0);
    // 259 people over 2.59 give 100 households. EntryPoints × AFlowEP gives the flow of 1 used in
    // the household share.
    e->CostingData.Population = 259;  // 100 households
    e->CostingData.EntryPoints = 2;
    e->CostingData.AFlowEP = 0.5;  // flow 1
    e->CostingData.PWSAnnualRevenue = 2000;
    e->CalcTotals(false, 0.5);
    EXPECT_EQ(e->TotalPWSCost, 12);  // admin 10 + public education 2
    EXPECT_EQ(e->TotalCostCap, 20);
    EXPECT_EQ(e->TotalStateCost, 5);
    EXPECT_EQ(e->TotalEDU, 2);
    EXPECT_EQ(e->LSLReplacementHouseholdTotal, 7);
    EXPECT_EQ(e->TotalLSLR, 7);
    EXPECT_EQ(e->TotalRuleCost, 3 + 12 + 5 + 4);
    // (30 + 40) / 100 households + 0.5 x 20 / (1 x 1,000,000)
    EXPECT_DOUBLE_EQ(e->TotalHHCostPWS, 0.7 + 1e-5);
    // 20 / 2000 is exactly 1%: over the first threshold, not the second.
    EXPECT_EQ(e->CostRevenueRatio, 0.01);
    EXPECT_EQ(e->CRGT1, 1);
    EXPECT_EQ(e->CRGT3, 0);
}

// Only the _PWS admin total differs here. Its option-minus-baseline 30 becomes the capital total,
// and 30 / 1000 is 3%, which raises both flags. Reversed, the capital total becomes −30 and the
// first flag drops.
TEST_F(EngineTest, FullRunFlagsFromTheSideSums) {
    auto c = config();
    auto e = engine(*c, &kTotals);
    setSides(*e, "System Admin Total_PWS", 100, 130);  // R = 30 / 1000
    e->CostingData.PWSAnnualRevenue = 1000;
    e->CostingData.Population = 1;
    e->CalcTotals(false, 0);
    EXPECT_EQ(e->TotalCostCap, 30);
    EXPECT_EQ(e->CRGT1, 1);
    EXPECT_EQ(e->CRGT3, 1);
    setSides(*e, "System Admin Total_PWS", 130, 100);  // the option saves
    e->CalcTotals(false, 0);
    EXPECT_EQ(e->TotalCostCap, -30);
    EXPECT_EQ(e->CRGT1, 0);
}

// With the very-large flag set, the flow is max(2, 1) = 2, and EntryPoints × AFlowEP = 10,000 is
// not used. With no household values, the share is 3 × 4 / (2 × 10^6).
TEST_F(EngineTest, VeryLargeSystemFlowIsTheLargerSideFlow) {
    auto c = config();
    auto e = engine(*c, &kTotals);
    setSides(*e, "System Admin Total_PWS", 0, 4);
    e->CostingData.Population = 259;
    e->CostingData.EntryPoints = 100;  // not read for a very large system
    e->CostingData.AFlowEP = 100;
    e->SystemAFlowBaseline = 2;
    e->SystemAFlowOption = 1;
    e->CalcTotals(true, 3);
    EXPECT_DOUBLE_EQ(e->TotalHHCostPWS, 3 * 4 / (2 * 1e6));
}

// Values2Y of both sides by hand: the system's index 0, households 1 and 2,
// state 3 (the order of kTotals).
void setYears(TQuorCosts& e) {
    // The first index is the year and the second the name's position in kTotals.
    auto& B = e.BaseCostSteps->Values2Y;
    auto& S = e.ScenCostSteps->Values2Y;
    B[1][0] = 10, B[2][0] = 20, S[1][0] = 15, S[2][0] = 40, S[3][0] = 999;  // year 3 beyond N = 2
    B[1][1] = 1, S[1][1] = 4, S[2][1] = 2;
    S[1][2] = 100;  // mandatory households: not in the series while the voluntary name exists
    B[1][3] = 7;
}

// The expected series are option minus baseline per year. System: 15 − 10 = 5 and 40 − 20 = 20.
// Households (voluntary only): 4 − 1 = 3 and 2 − 0 = 2. State: 0 − 7 = −7. Year 3's 999 lies
// beyond the two output years and is dropped.
TEST_F(EngineTest, YearlySeriesAndTheirAnnualValues) {
    struct Case {
        const char* kvc;
        int ownership;
        double A;  // annuity factor over N = 2
        double d2;  // factor of year 2
    } cases[] = {
        // r = 0.03: A = 0.03 / (1 - 1.03^-2) = 0.03 x 1.0609 / 0.0609
        {"YearsOfOutput=2\n", 1, 0.03 * 1.0609 / 0.0609, 1 / 1.03},
        // rate 0: A = 1/N, no discount
        {"YearsOfOutput=2\nDiscountRate=0\n", 0, 0.5, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.kvc);
        auto c = config(k.kvc);
        auto e = engine(*c, &kTotals);
        setYears(*e);
        e->CostingData.Ownership = k.ownership;
        e->CostingData.Population = 1;
        e->CalcTotals(false, 0);
        // Ownership 1 sends the system series to the private series and 0 to the public one; the
        // other series must stay all zero.
        auto& sys = k.ownership == 1 ? e->TotalPWSCostUPrivate : e->TotalPWSCostUPublic;
        auto& other = k.ownership == 1 ? e->TotalPWSCostUPublic : e->TotalPWSCostUPrivate;
        EXPECT_EQ(sys[1], 5);
        EXPECT_EQ(sys[2], 20);
        EXPECT_EQ(sys[3], 0);
        EXPECT_EQ(other[1], 0);
        EXPECT_EQ(other[2], 0);
        EXPECT_EQ(e->TotalLSLHHCostU[1], 3);
        EXPECT_EQ(e->TotalLSLHHCostU[2], 2);
        EXPECT_EQ(e->TotalStateCostU[1], -7);
        // Each annual value is the discounted sum over the years times the annuity factor: (5 + 20
        // × d2) × A. At rate 0 this is (5 + 20) × 0.5 = 12.5.
        const double aSys = (5 + 20 * k.d2) * k.A;
        EXPECT_NEAR(k.ownership == 1 ? e->aTotalPWSCostUPrivate : e->aTotalPWSCostUPublic, aSys, 1e-12);
        EXPECT_EQ(k.ownership == 1 ? e->aTotalPWSCostUPublic : e->aTotalPWSCostUPrivate, 0);
        EXPECT_NEAR(e->aTotalLSLHHCostU, (3 + 2 * k.d2) * k.A, 1e-12);
        EXPECT_NEAR(e->aTotalStateCostU, -7 * k.A, 1e-12);
        // Both household names count in the totals.
        setSides(*e, "LSL Replacement Household Voluntary Total", 0, 1);
        setSides(*e, "LSL Replacement Household Mandatory Total", 0, 2);
        e->CalcTotals(false, 0);
        EXPECT_EQ(e->LSLReplacementHouseholdTotal, 3);
        EXPECT_EQ(e->TotalLSLR, 3);
    }
}

// In a baseline-only run the series holds the baseline value itself, 10, not 0 − 10. Ownership is
// left as the engine has it, and the check expects the public series.
TEST_F(EngineTest, BaselineOnlySeriesAreTheBaselineValues) {
    auto c = config("YearsOfOutput=2\nRunBaselineOnly=1\nRunDifference=0\n");
    auto e = engine(*c, &kTotals);
    e->BaseCostSteps->Values2Y[1][0] = 10;
    e->CostingData.Population = 1;
    e->CalcTotals(false, 0);
    EXPECT_EQ(e->TotalPWSCostUPublic[1], 10);
}

// ---------------------------------------------------------------- indicators

TEST_F(EngineTest, IndicatorsOfOneSide) {
    struct Case {
        const char* kvc;
        int pop, conn;
        double replaced, requested;
        double wantPop;
    } cases[] = {
        {"RunBaselineOnly=1\nRunDifference=0\n", 120, 40, 3, 0, 9},  // 120 / 40 x 3
        {"RunOptionOnly=1\nRunDifference=0\n", 5, 2, 1, 0, 2},        // 2.5 to the even 2
        {"RunOptionOnly=1\nRunDifference=0\n", 7, 2, 0, 1, 4},        // 3.5 to the even 4
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.kvc);
        auto c = config(k.kvc);
        auto e = engine(*c, &kTotals);
        TCostingSteps& X = c->RunBaselineOnly ? *e->BaseCostSteps : *e->ScenCostSteps;
        X.LSLReplaced = k.replaced;
        X.LSLReplacedMandatory = k.replaced;
        X.LSLRequested = k.requested;
        X.CCTAdjusted = true;
        X.CCTAdjusted_tle = true;
        X.ValuesCapital = {1, 2, 3};
        X.POTWCost = 8;
        X.count_incr_ploading_lbs_25 = 1;
        e->CostingData.Population = k.pop;
        e->CostingData.Connections = k.conn;
        e->FillIndicators(false);
        EXPECT_EQ(e->LSLReplacement, 1);
        EXPECT_EQ(e->LSLReplacementPopulation, k.wantPop);
        EXPECT_EQ(e->LSLReplaced, k.replaced + k.requested);
        EXPECT_EQ(e->LSLReplacedRequested, k.requested);
        EXPECT_EQ(e->CCTAdjusted, 1);
        EXPECT_EQ(e->CCTAdjustedPopulation, k.pop);
        if (c->RunBaselineOnly) {  // every modification counts as action-level
            EXPECT_EQ(e->CCTAdjusted_ale, 1);
            EXPECT_EQ(e->CCTAdjustedPopulation_ale, k.pop);
            EXPECT_EQ(e->CCTAdjusted_tle, 0);
        } else {
            EXPECT_EQ(e->CCTAdjusted_ale, 0);
            EXPECT_EQ(e->CCTAdjusted_tle, 1);
            EXPECT_EQ(e->CCTAdjustedPopulation_tle, k.pop);
        }
        // The steps' capital values are copied slot by slot, so index 2 holds 3. The POTW cost and
        // the loading counts are copied unchanged.
        EXPECT_EQ(e->fResultsCapital[2], 3);
        EXPECT_EQ(e->POTWCost, 8);
        EXPECT_EQ(e->count_incr_ploading_lbs_25, 1);
        EXPECT_EQ(e->CCTInstalled, 0);
    }
}

// For a very large system, the whole-system fields are given values (99, true, 1000) that must not
// appear. Every expected indicator comes from the entry-point totals instead.
TEST_F(EngineTest, IndicatorsOfOneSideOfAVeryLargeSystemComeFromItsEntryPointTotals) {
    for (const char* kvc : {"RunBaselineOnly=1\nRunDifference=0\n", "RunOptionOnly=1\nRunDifference=0\n"}) {
        SCOPED_TRACE(kvc);
        auto c = config(kvc);
        auto e = engine(*c, &kTotals);
        const bool baseline = c->RunBaselineOnly;
        TCostingSteps& X = baseline ? *e->BaseCostSteps : *e->ScenCostSteps;
        // The whole-system fields hold other values: none of them may count.
        X.LSLReplaced = 99;
        X.LSLReplacedMandatory = 99;
        X.CCTInstalled = true;
        X.POTWCost = 1000;
        X.prerule_ploading_lbs_5 = 1000;
        // Entry-point totals.
        X.LSLReplacedVLS = 4;
        X.LSLReplacedPopVLS = 30;
        X.LSLRequestedPopVLS = 12;
        X.LSLReplacedVoluntaryVLS = 4;
        X.LSLReplacedPopVoluntaryVLS = 30;
        X.LSLReplacedPopMandatoryVLS = 7;  // without mandatory lines: not counted
        X.CCTAdjustedPopVLS = 800;
        X.CCTAdjustedPopVLS_ale = 300;
        X.CCTAdjustedPopVLS_tle = 500;
        X.CCTExistingPopVLS = 2500;
        X.POTWCostVLS = 6;
        X.prerule_ploading_lbs_5VLS = 2.5;
        X.count_incr_ploading_lbs_15VLS = 1;
        X.SystemAFlowVLS = 7;
        e->CostingData.Population = 10000;
        // Unlike the ordinary path, zero connections here adds no log line, as the log count check
        // below confirms.
        e->CostingData.Connections = 0;  // populations per connection are not used
        const size_t logged = c->Log.Count();
        e->FillIndicators(true);
        EXPECT_EQ(c->Log.Count(), logged);
        struct Want {
            const char* name;
            double got, want;
        };
        const Want wants[] = {
            {"LSLReplacement", e->LSLReplacement, 1},
            {"LSLReplacementPopulation", e->LSLReplacementPopulation, 30},  // the larger of 30 and 12
            {"LSLReplacementVoluntary", e->LSLReplacementVoluntary, 1},
            {"LSLReplacementPopVoluntary", e->LSLReplacementPopVoluntary, 30},
            {"LSLReplacementMandatory", e->LSLReplacementMandatory, 0},
            {"LSLReplacementPopMandatory", e->LSLReplacementPopMandatory, 0},
            {"LSLReplacementRequested", e->LSLReplacementRequested, 0},
            {"LSLReplacementPopRequested", e->LSLReplacementPopRequested, 0},
            {"LSLReplaced", e->LSLReplaced, 4},
            {"CCTInstalled", e->CCTInstalled, 0},
            {"CCTInstalledPopulation", e->CCTInstalledPopulation, 0},
            {"CCTAdjusted", e->CCTAdjusted, 1},
            {"CCTAdjustedPopulation", e->CCTAdjustedPopulation, 800},
            {"CCTExisting", e->CCTExisting, 1},
            {"CCTExistingPopulation", e->CCTExistingPopulation, 2500},
            // The baseline knows no trigger level: every modification counts as action-level.
            {"CCTAdjustedPopulation_ale", e->CCTAdjustedPopulation_ale, baseline ? 800.0 : 300.0},
            {"CCTAdjustedPopulation_tle", e->CCTAdjustedPopulation_tle, baseline ? 0.0 : 500.0},
            {"POTWCost", e->POTWCost, 6},
            {"prerule_ploading_lbs_5", e->prerule_ploading_lbs_5, 2.5},
            {"count_incr_ploading_lbs_15", e->count_incr_ploading_lbs_15, 1},
        };
        for (const Want& w : wants) EXPECT_EQ(w.got, w.want) << w.name;
        EXPECT_EQ(baseline ? e->SystemAFlowBaseline : e->SystemAFlowOption, 7);
    }
}

// Whole-system indicators in a full run are option minus baseline. Treatment only in the baseline
// gives −1 and −500. Voluntary replacement on both sides gives flag 0, but the populations differ:
// 500/100 per connection × (3 − 2) = 15 − 10 = 5.
TEST_F(EngineTest, FullRunIndicatorsAreOptionMinusBaseline) {
    auto c = config();
    auto e = engine(*c, &kTotals);
    e->CostingData.Population = 500;
    e->CostingData.Connections = 100;
    TCostingSteps& B = *e->BaseCostSteps;
    TCostingSteps& S = *e->ScenCostSteps;
    B.CCTInstalled = true;  // treatment only in the baseline
    B.LSLReplacedVoluntary = 2;
    S.LSLReplacedVoluntary = 3;
    e->FillIndicators(false);
    EXPECT_EQ(e->CCTInstalled, -1);
    EXPECT_EQ(e->CCTInstalledPopulation, -500);
    EXPECT_EQ(e->LSLReplacementVoluntary, 0);  // both sides replace
    EXPECT_EQ(e->LSLReplacementPopVoluntary, 15 - 10);
    EXPECT_EQ(e->LSLReplacedVoluntary, 1);

    // Very large: the difference of the entry-point sums times the count.
    B.CCTInstalledPopVLS = 5000;
    S.CCTInstalledPopVLS = 0;
    B.POUInstalledPopVLS = 10;
    S.POUInstalledPopVLS = 30;
    B.SystemAFlowVLS = 4;
    S.SystemAFlowVLS = 5;
    e->FillIndicators(true);
    EXPECT_EQ(e->CCTInstalled, -1);
    EXPECT_EQ(e->CCTInstalledPopulation, 5000);
    EXPECT_EQ(e->POUInstalled, 0);
    EXPECT_EQ(e->POUInstalledPopulation, 20);
    EXPECT_EQ(e->SystemAFlowBaseline, 4);
    EXPECT_EQ(e->SystemAFlowOption, 5);
}

// Connections is not set in this test, so the check expects zero connections. The replacement flag
// is still 1, the population falls to 0, and a log line names the system.
TEST_F(EngineTest, NoConnectionsGivesZeroPopulationAndALogLine) {
    auto c = config("RunBaselineOnly=1\nRunDifference=0\n");
    auto e = engine(*c, &kTotals);
    e->CostingData.PWSid = "XX0000001";
    e->CostingData.Population = 50;
    e->BaseCostSteps->LSLReplaced = 2;
    const size_t before = c->Log.Count();
    e->FillIndicators(false);
    EXPECT_EQ(e->LSLReplacement, 1);
    EXPECT_EQ(e->LSLReplacementPopulation, 0);
    ASSERT_GT(c->Log.Count(), before);
    EXPECT_NE(c->Log.Lines().back().find("XX0000001"), std::string::npos);
}

// Slot k is the dictionary entry at position k. A full run stores option minus baseline (0 − 7 =
// −7 and 9 − 2 = 7). A baseline-only run stores the baseline values, 7 and 2.
TEST_F(EngineTest, ResultSlotsByRunKind) {
    Lists l = kTotals;
    l.baseAgg2.push_back("Baseline Only");
    for (const char* kvc : {"", "RunBaselineOnly=1\nRunDifference=0\n"}) {
        auto c = config(kvc);
        auto e = engine(*c, &l);
        setSides(*e, "Baseline Only", 7, 0);
        setSides(*e, "System Admin Total_PWS", 2, 9);
        e->FillResultSlots();
        const auto& entries = e->AggregatedResults.Entries();
        for (size_t k = 0; k < entries.size(); ++k) {
            if (entries[k].first == "Baseline Only") {
                EXPECT_EQ(e->fResults[k], c->RunBaselineOnly ? 7 : -7);
            }
            if (entries[k].first == "System Admin Total_PWS") {
                EXPECT_EQ(e->fResultsPWS[k], c->RunBaselineOnly ? 2 : 7);
            }
        }
    }
}

// ---------------------------------------------------------------- state costs

TEST_F(EngineTest, StateCostsOfTheFixtureSteps) {
    // RunName is set before StateCosts so that the file can be named; publish writes it.
    auto c = config("RunBaselineOnly=1\nRunDifference=0\n");
    auto e = engine(*c);
    c->RunName = "Hand";
    e->StateCosts().publish();
    const TCostingSteps& B = *e->BaseCostSteps;
    // Steps of year 1, 5 and 12 cost 400 each, discounted to year 1 and
    // annualised over 60 years at 3%; the 0.5 gate costs nothing.
    const double A = 0.03 / (1 - std::pow(1.03, -60));
    // The annuity factor is 0.03 / (1 − 1.03^−60). Steps of years 5 and 12 are discounted by
    // 1.03^4 and 1.03^11 back to year 1.
    EXPECT_NEAR(B.StateCost, (400 + 400 / std::pow(1.03, 4) + 400 / std::pow(1.03, 11)) * A, 1e-9);
    EXPECT_EQ(B.StateICRCost1, 1200.5);
    EXPECT_EQ(B.StateICRHours1, 5);
    EXPECT_EQ(B.StateICRCost2, 0);
    EXPECT_EQ(B.StateICRCost3, 0);
    EXPECT_EQ(B.StateICRCost4, 3);
    EXPECT_EQ(B.StateICRHours4, 5);
    EXPECT_EQ(B.StateICRCost10, 3);
    EXPECT_EQ(B.StateICRHours10, 0);  // the year-12 row is no ICR row: no hours
}

TEST_F(EngineTest, StateCostsFileByRunKind) {
    // The configuration's DiscountRate=0 sets the rate the engine uses. This call also sets the
    // globally shared discount factors to the same rate.
    SetDiscountFactors(0);
    // Five years at rate 0: the baseline's steps of years 1 and 5 cost
    // 800, a fifth of it a year; the option's step of year 1 costs 200.
    struct Case {
        const char* kvc;
        const char* values;
    } cases[] = {
        {"RunBaselineOnly=1\nRunDifference=0\n", "160\t1200.5\t0\t0\t3\t0\t5\t0\t0\t5\t0"},
        {"RunOptionOnly=1\nRunDifference=0\n", "40\t6\t0\t0\t0\t0\t5\t0\t0\t0\t0"},
        {"", "-120\t-1194.5\t0\t0\t-3\t0\t0\t0\t0\t-5\t0"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.kvc);
        auto c = config(std::string(k.kvc) + "YearsOfAnalysis=5\nDiscountRate=0\n");
        auto e = engine(*c);
        c->RunName = "MyRun";
        const std::string file = UserFolder + "MyRun_StateCosts.tab";
        // Writes a file already holding "earlier" at the target path. This shows that preparing
        // the replacement leaves the target untouched until publish.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << "earlier";
        PreparedReplacement prepared = e->StateCosts();
        // Made under its temporary name; the earlier file stays until the
        // run puts it in place.
        EXPECT_EQ(prepared.target(), file);
        // Before publish there is exactly one temporary file beside the target, and it is the one
        // the prepared replacement names. After publish there is none.
        EXPECT_EQ(replacingTempFiles(file), std::vector<std::string>{prepared.tempPath()});
        const auto before = readFileBytes(file);
        EXPECT_EQ(std::string(before.begin(), before.end()), "earlier");
        prepared.publish();
        EXPECT_TRUE(replacingTempFiles(file).empty());
        const auto bytes = readFileBytes(file);
        // A tab-separated header and value line, each ended with CR LF.
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
                  "State Cost\tState Cost 1\tState Cost 2\tState Cost 3\tState Cost 4\tState Cost 10\t"
                  "State Hours 1\tState Hours 2\tState Hours 3\tState Hours 4\tState Hours 10\r\n" +
                      std::string(k.values) + "\r\n");
    }
}

TEST_F(EngineTest, StateCostsRefuseARunNameThatIsNoFileName) {
    auto c = config();
    auto e = engine(*c);
    // An empty name, either path separator, and any name containing ".." are refused, with an
    // error that names RunName.
    for (const char* name : {"", "a/b", "a\\b", "..", "x..y"}) {
        c->RunName = name;
        const std::string err = errorOf([&] { e->StateCosts().publish(); });
        EXPECT_NE(err.find("RunName"), std::string::npos) << name << ": " << err;
    }
    c->RunName = "Fine";
    // With the user folder removed, a valid name fails at writing, and the error carries the full
    // target path.
    std::filesystem::remove_all(UserFolder);
    const std::string err = errorOf([&] { e->StateCosts().publish(); });
    EXPECT_NE(err.find(UserFolder + "Fine_StateCosts.tab"), std::string::npos) << err;
}

}  // namespace
}  // namespace quor

namespace quor {
namespace {

// The engine over the demo data set: both Access databases with their
// companions, both costing-logic workbooks.
class DemoEngineTest : public ::testing::Test {
protected:
    // Folder globals point at the source tree while the working directory is the temporary folder,
    // so files written to the working directory land there. The metric list writes into the
    // results file created here.
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path);
        SetFolderGlobals(QUOR_SOURCE_DIR);
        config_ = std::make_unique<TQuorConfig>();
        config_->CCTCostEquationLevel = "Mid";
        config_->OptionName = "Vesk";
        file_ = std::make_unique<TQuorResultsFile>("x.kvr", config_->YearsOfAnalysis(), 1);
        metrics_ = std::make_unique<TMetricList>(*config_);
        metrics_->ResultsFile = file_.get();
    }
    void TearDown() override { std::filesystem::current_path(old_); }

    testutil::TempDir dir_;
    std::filesystem::path old_;
    std::unique_ptr<TQuorConfig> config_;
    std::unique_ptr<TQuorResultsFile> file_;
    std::unique_ptr<TMetricList> metrics_;
};

TEST_F(DemoEngineTest, CreateOpensBothDatabasesAndRegistersTheMetrics) {
    // The nullptr form builds the parts from the configuration's own files: both variable
    // databases, both workbooks and the CCT equations. Before any costing, both evaluation
    // counters read 0.
    TQuorCosts e(*config_, *metrics_, nullptr);
    EXPECT_GT(e.BaseCostVars->Count(), 0);
    EXPECT_GT(e.ScenCostVars->Count(), 0);
    EXPECT_FALSE(e.CCTCostEquations->Rows().empty());
    size_t main = 0;
    // Counts the main non-ICR dictionary entries, which are the aggregates that get a metric. The
    // rest of the total is fixed, as in RegistersTheCostMetricsInOrder.
    for (const auto& [key, r] : e.AggregatedResults.Entries()) main += r.IsMain && r.AggType != "ICR";
    EXPECT_EQ(metrics_->Count(), 27 + 25 + 4 * 60 + 4 + main + 4 + 16);
    const auto& lines = config_->Log.Lines();
    auto b = std::find(lines.begin(), lines.end(), "Baseline Costing Step Errors:");
    auto s = std::find(lines.begin(), lines.end(), "Scenario Costing Step Errors:");
    EXPECT_TRUE(b != lines.end() && s != lines.end() && b < s);
    EXPECT_EQ(e.GetTotalEvaluations(), 0);
    EXPECT_EQ(e.GetTotalCompiledEvaluations(), 0);
}

TEST_F(DemoEngineTest, TheLastCostedSidesHouseholdConsumptionReachesTheTotals) {
    // One baseline-only pass and one option-only pass. Each builds its own metric list and results
    // file, so the metrics from the first pass do not clash with the second.
    for (bool baselineOnly : {true, false}) {
        SCOPED_TRACE(baselineOnly);
        config_->RunBaselineOnly = baselineOnly;
        config_->RunOptionOnly = !baselineOnly;
        config_->RunDifference = false;
        TMetricList list(*config_);
        TQuorResultsFile file("y.kvr", config_->YearsOfAnalysis(), 1);
        list.ResultsFile = &file;
        TQuorCosts e(*config_, list, nullptr);
        TPWSRecords pws(*config_);
        // Only the side being costed gets its data file; the other side's name is empty.
        pws.OpenFromCSVPair(baselineOnly ? config_->BasePWSDataFile : "", baselineOnly ? "" : config_->ScenPWSDataFile);
        // The first ordinary system with lead-line replacement costs.
        bool found = false;
        while (!found && pws.Next()) {
            TPWSRecordObj* rec = baselineOnly ? pws.CurBasePWS() : pws.CurScenPWS();
            // Systems not marked to run, and systems with proxies, are skipped.
            if (!rec->RunIt || rec->Num_Proxies != 0) continue;
            FillCostingData(e.CostingData, e.BAddCostingData, e.SAddCostingData, pws.CurBasePWS(), pws.CurScenPWS(),
                            baselineOnly, *config_, nullptr);
            e.GenerateCosts(baselineOnly ? pws.UserRandSeedB() : pws.UserRandSeedS(), nullptr, TSchoolSampDataRec{});
            // Stops at the first system whose capital total is non-zero, so the consumption term
            // of the share is exercised.
            found = e.TotalCostCap != 0;
        }
        ASSERT_TRUE(found);
        const TCostingSteps& X = baselineOnly ? *e.BaseCostSteps : *e.ScenCostSteps;
        // The household term is the sum of both household _PWS differences over population / 2.59
        // households. The consumption term uses the costed side's HHConsumption times the capital
        // total over flow × 10^6.
        const double hhPWS = (e.GetAggregateDifference("LSL Replacement Household Voluntary Total_PWS") +
                              e.GetAggregateDifference("LSL Replacement Household Mandatory Total_PWS"));
        // A very large system's flow is its own, not its entry points'.
        const double flow = e.CostingData.SystemSize == 9
                                ? std::max(e.SystemAFlowBaseline, e.SystemAFlowOption)
                                : e.CostingData.EntryPoints * e.CostingData.AFlowEP;
        const double want = hhPWS / (e.CostingData.Population / 2.59) +
                            X.HHConsumption() * e.TotalCostCap / (flow * 1000000.0);
        EXPECT_DOUBLE_EQ(e.TotalHHCostPWS, want);
        // The loop may have costed earlier systems, yet the count is checked to be 1.
        EXPECT_EQ(e.PWSCount, 1);
    }
}

TEST_F(DemoEngineTest, MissingInputsFailNamingTheFile) {
    struct Case {
        // A pointer to one string setting of the configuration, so each case can point a different
        // input at a path that does not exist.
        std::string TQuorConfig::*setting;
        const char* value;
    } cases[] = {
        {&TQuorConfig::BaseVarData, "/nonexistent/Base_vars.accdb"},
        {&TQuorConfig::ScenVarData, "/nonexistent/Scen_vars.accdb"},
        {&TQuorConfig::BaseCostSteps, "/nonexistent/Base_steps.xlsx"},
        {&TQuorConfig::ScenCostSteps, "/nonexistent/Scen_steps.xlsx"},
        {&TQuorConfig::CCTCostEquations, "/nonexistent/CCTCostEquations.xlsx"},
    };
    for (const auto& k : cases) {
        auto c = std::make_unique<TQuorConfig>();
        c->CCTCostEquationLevel = "Mid";
        (*c).*k.setting = k.value;
        TMetricList list(*c);
        // The list shares the fixture's results file, which already exists.
        list.ResultsFile = file_.get();
        const std::string err = testutil::errorOf([&] { TQuorCosts e(*c, list, nullptr); });
        // The constructor's error must carry the missing path, and the list must stay empty, so
        // nothing is registered before an input fails to open.
        EXPECT_NE(err.find(k.value), std::string::npos) << err;
        EXPECT_EQ(list.Count(), 0u);
    }
}

}  // namespace
}  // namespace quor
