// A very large system priced by the cost engine: the system as a whole, then
// its rows of the entry-point workbook one by one, each with an equal share
// of the system's weight, annualised once. Fixtures: the entry-point steps
// and equations of tests/fixtures/costing2, the rows of
// tests/fixtures/engine/vls_priced_entry_points.xlsx as the data folder's
// "VLSEntryPointValues.xlsx".
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/quor_config.h"
#include "common/random_giver.h"
#include "costing/cct_cost_equations.h"
#include "costing/costing_steps.h"
#include "costing/state_school_samp_data.h"
#include "model/metric_list.h"
#include "model/quor_costs.h"
#include "tests/costing/system_costing_fixture.h"
#include "test_util.h"

namespace quor {
namespace {

// The present value at rate r, to year 1, of x a year over the years 1..n,
// and the annuity factor of n years.
double pv(double x, double r, int n) {
    double s = 0;
    for (int v = 1; v <= n; ++v) s += x / std::pow(1 + r, v - 1);
    return s;
}
double af(double r, int n) { return r / (1 - std::pow(1 + r, -n)); }

class VeryLargeCostsTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path);  // the step error files
        SetFolderGlobals(dir_.path.string());
        std::filesystem::create_directories(DataFolder);
        std::filesystem::copy_file(std::string(QUOR_FIXTURES_DIR) + "/engine/vls_priced_entry_points.xlsx",
                                   DataFolder + "VLSEntryPointValues.xlsx");
        saved_ = globalRandSeed();
        FixedDraws = true;
        UseSystemRandom = true;
        SetDiscountFactors(0.03);
    }
    void TearDown() override {
        FixedDraws = false;
        setGlobalRandSeed(saved_);
        std::filesystem::current_path(old_);
    }

    std::unique_ptr<TQuorCosts> engine(TQuorConfig& c) {
        c.OptionName = "Vesk";
        c.CCTCostEquationLevel = "Mid";
        const std::string steps = testutil::fixture2("entry_point_steps.xlsx");
        file_ = std::make_unique<TQuorResultsFile>("x.kvr", c.YearsOfAnalysis(), 1);
        metrics_ = std::make_unique<TMetricList>(c);
        metrics_->ResultsFile = file_.get();
        TQuorCostsParts parts;
        parts.BaseCostVars = testutil::wellKnownVariables({});
        parts.ScenCostVars = testutil::wellKnownVariables({});
        parts.BaseCostSteps = std::make_unique<TCostingSteps>(*parts.BaseCostVars, steps, "", c.YearsOfAnalysis(),
                                                              c.YearsOfOutput(), true);
        parts.ScenCostSteps = std::make_unique<TCostingSteps>(*parts.ScenCostVars, steps, "", c.YearsOfAnalysis(),
                                                              c.YearsOfOutput(), false);
        parts.CCTCostEquations = std::make_unique<TCCTCostEquations>();
        parts.CCTCostEquations->readSpreadSheet(testutil::fixture2("equations.xlsx"));
        auto e = std::make_unique<TQuorCosts>(c, *metrics_, std::move(parts));
        // A treated ground-water community system of 2,000,000 people.
        TCostGenRec& s = e->CostingData;
        s.PWSid = "VL123456701";
        s.SystemSize = 9;
        s.SourceWater = 1;
        s.SystemType = 1;
        s.Ownership = 1;
        s.Population = 2000000;
        s.Connections = 500000;
        s.EntryPoints = 7;  // the workbook's rows decide
        s.NumberLSLs = 10.5;
        s.CCT = 1;
        s.CCTPH = 1;
        s.Baselineph_wPh = s.Baselineph_woPh = s.Baselineph_wPO4ph = s.BaselinePO4Dose = 1;
        s.Baselineph_woCCT = 4;
        s.SamplingWeight = 30;
        s.CostCapital = 0.05;
        return e;
    }
    static double value2(const TCostingSteps& X, const std::string& name) {
        for (std::size_t i = 0; i < X.AggInputs2.size(); ++i)
            if (X.AggInputs2[i] == name) return X.Values2[i];
        ADD_FAILURE() << "no aggregate " << name;
        return 0;
    }

    testutil::TempDir dir_;
    std::filesystem::path old_;
    uint32_t saved_ = 0;
    std::unique_ptr<TQuorResultsFile> file_;
    std::unique_ptr<TMetricList> metrics_;
};

TEST_F(VeryLargeCostsTest, ThreeRowsShareTheWeightAndAddUpOnTheSystem) {
    for (bool baseline : {true, false}) {
        SCOPED_TRACE(baseline ? "baseline only" : "option only");
        TQuorConfig c;
        c.RunBaselineOnly = baseline;
        c.RunOptionOnly = !baseline;
        c.RunDifference = false;
        auto e = engine(c);
        e->GenerateCosts(5, nullptr, TSchoolSampDataRec{});
        const TCostingSteps& X = baseline ? *e->BaseCostSteps : *e->ScenCostSteps;
        // The system's weight of 30 is counted once in every year of the
        // analysis, as its three rows' (not the other system's row between
        // them) thirds of 10; the system as a whole adds nothing.
        for (int32_t v = 1; v <= 60; ++v) {
            double count = 0;
            for (int32_t cls = 1; cls <= 3; ++cls) count += c.PWSBinCount(1, v, 9, 1, cls);
            EXPECT_EQ(count, 3 * 10) << v;
        }
        // Costs: the system-level step over the years of output, the
        // entry-point step of each row over all 60 years of the analysis,
        // annualised once over the 35 years of output at 3%.
        EXPECT_NEAR(value2(X, "system"), pv(1000, 0.03, 35) * af(0.03, 35), 1e-6);
        EXPECT_NEAR(value2(X, "ep"), 3 * pv(100, 0.03, 60) * af(0.03, 35), 1e-6);
        // The treated entry points' populations: 500 + 1,000 + 1,500.
        EXPECT_EQ(X.CCTExistingPopVLS, 3000);
        // The last row's connections: 500,000 / 2,000,000 x 1,500 = 375.
        EXPECT_EQ(e->VLSEpWorkbook.Connections, 375);
        // One row with lead lines: it has all 10.5 lines, to the even 10.
        EXPECT_EQ(e->VLSEpWorkbook.NumberLSLs, 10);
    }
}

}  // namespace
}  // namespace quor
