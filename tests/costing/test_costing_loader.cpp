// Loading the sheet "Steps": which rows count and how they are numbered, the
// load filter, the aggregate lists and indexes, the error file, and the rows
// that stop a load. Fixture rows: tests/fixtures/costing/loader_steps.csv.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "costing/costing_steps.h"
#include "formula/parser.h"
#include "tests/costing/costing_test_util.h"

namespace quor {
namespace {

using testutil::costingFixture;
using testutil::errorOf;
using testutil::fileText;
using Names = std::vector<std::string>;

class LoaderTest : public testutil::CostingTest {
protected:
    // The formula engine's own message for a formula over the fixture's
    // variables, from an engine of its own.
    std::string engineMessage(const std::string& formula) {
        TParser p;
        std::vector<double> values(vars->DirectArray.size());
        for (std::size_t i = 0; i < values.size(); ++i) p.AddVariable(vars->DirectArray[i]->fID, values[i]);
        TByteDynArray script;
        return errorOf([&] { p.StringToScript(formula, script); });
    }
};

TEST_F(LoaderTest, CountedRowsAreNumberedInSheetOrder) {
    auto set = load("loader_Baseline_steps.xlsx");
    // Rows 3 ("#" in column 2), 4 (empty column 1) and 5 (empty column 2) do
    // not count; blank-only cells do.
    const Names names = {"first_step", "blank number", " ", "bad_formulas", "empty_agg1", "case_dup"};
    ASSERT_EQ(set->CostSteps.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(set->CostSteps[i]->Rec().CostName, names[i]);
        EXPECT_EQ(set->CostSteps[i]->ID(), static_cast<int>(i));
    }
    EXPECT_EQ(set->CostSteps[1]->Rec().CostNo, " ");
    EXPECT_EQ(set->RowNo, 6);
    // An empty go/no-go cell reads as "1".
    EXPECT_EQ(set->CostSteps[0]->Rec().ProbabilityCost, "1");
    EXPECT_TRUE(set->CostSteps[1]->ImAStateCost());
}

TEST_F(LoaderTest, FilterKeepsTheNumbersOfAllCountedRows) {
    auto set = load("loader_Baseline_steps.xlsx", true, "System");
    std::vector<int> ids;
    for (auto& s : set->CostSteps) ids.push_back(s->ID());
    EXPECT_EQ(ids, (std::vector<int>{0, 2, 3, 4}));
    // Two steps were loaded before the failing one: "Line:" 2 + 2.
    ASSERT_EQ(set->Errors().size(), 1u);
    EXPECT_EQ(set->Errors()[0].rfind("Line:4 Msg:", 0), 0u) << set->Errors()[0];

    auto state = load("loader_Baseline_steps.xlsx", true, "state");  // exact case: no row
    EXPECT_TRUE(state->CostSteps.empty());
}

TEST_F(LoaderTest, AggregateListsAreSortedWithoutRegardToCase) {
    auto set = load("loader_Baseline_steps.xlsx");
    // "alpha" of the last row is the "Alpha" of the first; the empty column
    // 17 of "empty_agg1" adds the empty name and its three variants.
    EXPECT_EQ(set->AggInputs1, (Names{"", "_hours", "_labor", "_om", "Alpha", "Alpha_hours", "Alpha_labor",
                                      "Alpha_om", "Beta", "Beta_hours", "Beta_labor", "Beta_om"}));
    EXPECT_EQ(set->AggInputs2, (Names{"cap", "cap_hours", "cap_labor", "cap_om"}));
    EXPECT_EQ(set->AggICR, (Names{"ICR_C icr_a_1", "ICR_C icr_a_10", "ICR_C icr_a_2", "ICR_C icr_a_3",
                                  "ICR_C icr_a_4", "ICR_H icr_a_1", "ICR_H icr_a_10", "ICR_H icr_a_2",
                                  "ICR_H icr_a_3", "ICR_H icr_a_4"}));

    auto& empty = testutil::stepNamed(*set, "empty_agg1");
    EXPECT_EQ(empty.fAgg1ID, 0);
    EXPECT_EQ(empty.fAgg1IDH, 1);
    EXPECT_EQ(empty.fAgg1IDO, 3);
    EXPECT_EQ(empty.fAggICR_IDC1, -1);
    auto& dup = testutil::stepNamed(*set, "case_dup");
    EXPECT_EQ(dup.fAgg1ID, 4);
    EXPECT_EQ(dup.fAgg1IDL, 6);
    EXPECT_EQ(dup.fAgg2ID, 0);
    EXPECT_EQ(dup.fAgg2IDH, 1);
    auto& first = testutil::stepNamed(*set, "first_step");
    EXPECT_EQ(first.fAggICR_IDC1, 0);
    EXPECT_EQ(first.fAggICR_IDC10, 1);
    EXPECT_EQ(first.fAggICR_IDC4, 4);
    EXPECT_EQ(first.fAggICR_IDH1, 5);
    EXPECT_EQ(first.fAggICR_IDH10, 6);

    for (int i = 0; i < TCostingSteps::kMaxAggregates; ++i) {
        EXPECT_EQ(set->HourValue1[static_cast<std::size_t>(i)], i == 1 || i == 5 || i == 9) << i;
        EXPECT_EQ(set->HourValue2[static_cast<std::size_t>(i)], i == 1) << i;
    }
}

TEST_F(LoaderTest, ErrorFileHoldsEachFailedStepByteForByte) {
    auto set = load("loader_Baseline_steps.xlsx");
    // Cost first, then go/no-go; three steps were loaded before it.
    const std::string entry = "Line:5 Msg:" + engineMessage("c_val *") + "   Eq:c_val *\r\n" +
                              engineMessage("nosuch_var + 1") + "   Eq:nosuch_var + 1\r\n";
    ASSERT_EQ(set->Errors(), (Names{entry}));
    EXPECT_FALSE(testutil::stepNamed(*set, "bad_formulas").Ok());
    EXPECT_TRUE(testutil::stepNamed(*set, "first_step").Ok());
    EXPECT_EQ(fileText("ss_errors_baseline.txt"), entry + "\r\n");
    EXPECT_FALSE(std::filesystem::exists("ss_errors.txt"));

    // A load without errors rewrites the file empty.
    auto clean = load("set_Baseline_steps.xlsx");
    EXPECT_TRUE(clean->Errors().empty());
    EXPECT_EQ(fileText("ss_errors_baseline.txt"), "");
}

TEST_F(LoaderTest, WorkbookWithoutBaselineInItsNameWritesTheOptionFile) {
    auto set = load("set_option_steps.xlsx", false);
    ASSERT_EQ(set->Errors().size(), 1u);  // the step naming an unbound variable
    EXPECT_EQ(fileText("ss_errors.txt"), set->Errors()[0] + "\r\n");
    EXPECT_FALSE(std::filesystem::exists("ss_errors_baseline.txt"));
}

struct BadCase {
    const char* fixture;
    std::vector<std::string> parts;  // all in the message
};

TEST_F(LoaderTest, RowsThatStopTheLoad) {
    const std::vector<BadCase> cases = {
        {"bad_bin_text_steps.xlsx", {"row 3, column 25 (Bin2)", "\"x\""}},
        {"bad_bin_empty_steps.xlsx", {"row 3, column 27 (Bin4)", "\"\" is not a whole number"}},
        {"bad_bin_decimal_steps.xlsx", {"row 3, column 24 (Bin1)", "\"1.5\""}},
        {"bad_year_text_steps.xlsx", {"row 3, column 19 (Year)", "\"4-x\"", "\"x\""}},
        {"bad_year_zero_steps.xlsx", {"row 3, column 19 (Year)", "\"0\"", "outside 1 to 100"}},
        {"bad_year_101_steps.xlsx", {"row 3, column 19 (Year)", "\"101\"", "outside 1 to 100"}},
        {"bad_year_list_gap_steps.xlsx", {"row 3, column 19 (Year)", "\"3,,5\""}},
        {"bad_year_pick_101_steps.xlsx", {"row 3, column 19 (Year)", "\"3;101\"", "101"}},
        {"bad_agg2_empty_steps.xlsx", {"row 3, column 18 (Agglomerator2)", "\"_hours\""}},
        {"bad_agg1_blanks_steps.xlsx", {"row 3, column 17 (Agglomerator1)", "\" pad _hours\""}},
        {"bad_shown_value_steps.xlsx", {"row 3, column 5 (TotalCost)", "1.005", "\"1.01\""}},
        {"bad_too_many_names_steps.xlsx", {"AggInputs1", "1004 names", "1001"}},
        {"bad_no_steps_sheet_steps.xlsx", {"Steps"}},
        {"no_such_workbook.xlsx", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string path = costingFixture(c.fixture);
        const std::string msg = errorOf([&] { TCostingSteps s(*vars, path, "", 60, 35, true); });
        EXPECT_NE(msg, "(no error)");
        EXPECT_NE(msg.find(path), std::string::npos) << msg;
        for (const auto& part : c.parts) EXPECT_NE(msg.find(part), std::string::npos) << msg;
        // A load that stops writes no error file.
        EXPECT_FALSE(std::filesystem::exists("ss_errors.txt"));
        EXPECT_FALSE(std::filesystem::exists("ss_errors_baseline.txt"));
    }
}

}  // namespace
}  // namespace quor
