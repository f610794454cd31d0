// Corrosion-control cost equations over tests/fixtures/costing/equations.csv.
// Each row there has its own useful life (10, 11, 12, ...), so the life read
// after a lookup tells which row served it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "costing/cct_cost_equations.h"
#include "tests/costing/costing_test_util.h"

namespace quor {
namespace {

using testutil::costingFixture;
using testutil::errorOf;

class EquationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        eq.readSpreadSheet(costingFixture("equations.xlsx"));
        eq.CCTCostEquationLevel = "Mid";
        eq.AFlowEP = 0.1;  // "Small" by average flow
        eq.DFlowEP = 5;    // "Medium" by design flow
        eq.EntryPoints = 1;
    }
    TCCTCostEquations eq;
};

struct KeyCase {
    const char* what;
    std::function<void(TCCTCostEquations&)> setUp;
    std::function<void(TCCTCostEquations&)> lookup;
    double lifeOM, lifeCap;  // 0: not looked up
    std::string message;     // non-empty: the lookup fails with it
};

TEST_F(EquationsTest, KeyCases) {
    auto gw = [](int pbaseph, int pbasepo4, int pbasephpo4) {
        return [=](TCCTCostEquations& e) {
            e.iSourceWater = 1;
            e.pbaseph = pbaseph;
            e.pbasepo4 = pbasepo4;
            e.pbasephpo4 = pbasephpo4;
            e.iBaselineph_wph = e.iBaselineph_woph = e.iBaselineph_wpo4ph = e.iBaselineph_wocct = 1;
            e.iBaselinepo4dose = 2;
        };
    };
    auto sw = [](int wocct) {
        return [=](TCCTCostEquations& e) {
            e.iSourceWater = 2;
            e.pbaseph = e.pbasepo4 = e.pbasephpo4 = 0;
            e.iBaselineph_wocct = wocct;
        };
    };
    auto existing = [](TCCTCostEquations& e) { e.ExistingCCT(); };
    auto adjust = [](TCCTCostEquations& e) { e.AdjustCCT(9, 1.5); };
    auto install = [](TCCTCostEquations& e) { e.NewCCT(9, 1.5); };
    auto findFix = [](int cctb) { return [=](TCCTCostEquations& e) { e.FindAndFixCCT(cctb); }; };
    const std::vector<KeyCase> cases = {
        // 8.2 - 0.5 is the text "7.7"; the first of two rows with that key serves.
        {"existing pH", gw(1, 0, 0), existing, 10, 0, ""},
        {"adjust pH: 7.7 to the text 9.2", gw(1, 0, 0), adjust, 12, 13, ""},
        // Surface water class 4 (8.4): pH, by design flow both.
        {"install 8.4", sw(4), install, 15, 14, ""},
        // Class 2 (7.4): post treatment; class 1 (7.0): with pH to "7.2".
        {"install 7.4", sw(2), install, 17, 16, ""},
        {"install 7.0", sw(1), install, 19, 18, ""},
        // Ground water class 1 (6.3): 5.8 to 7.2 (6.3 is below 7.2), dose the text of targetpo4.
        {"adjust PO4 and pH", gw(0, 0, 1), adjust, 20, 21, ""},
        {"existing PO4", [&](TCCTCostEquations& e) { gw(0, 1, 0)(e); e.iBaselineph_woph = 3; }, existing, 22, 0, ""},
        {"find and fix without treatment: wocct 7.3",
         [&](TCCTCostEquations& e) { gw(1, 0, 0)(e); e.iBaselineph_wocct = 2; }, findFix(0), 23, 24, ""},
        {"another level", [&](TCCTCostEquations& e) { gw(1, 0, 0)(e); e.CCTCostEquationLevel = "High"; }, existing, 27,
         0, ""},
        {"a level not in the workbook", [&](TCCTCostEquations& e) { gw(1, 0, 0)(e); e.CCTCostEquationLevel = "Low"; },
         existing, 0, 0, "ExistingCCT equation: Existing CCT, Modify PH, Annual O&M, GW, Small, , 7.7, 8.2"},
        {"find and fix with CCTB 2 falls to the phosphate conditions", gw(1, 0, 0), findFix(2), 0, 0,
         "FindAndFixCCT equation: Find & Fix, , , , , , , "},
        {"adjust PO4: no row for dose 3.2", gw(0, 1, 0), adjust, 0, 0,
         "AdjustCCT equation: Adjust CCT, Add P04 with PH Post Treatment, Annual O&M, GW, Small, 3.2, 6.3, 6.3"},
        {"install with a capital row but no O&M row", [&](TCCTCostEquations& e) { sw(2)(e); e.AFlowEP = 1; },
         install, 0, 16,
         "NewCCT O&M equation: Install CCT, Add P04 with PH Post Treatment, Annual O&M, SW, Medium, 3.2, 7.4, 7.4"},
        {"no treatment kind", gw(0, 0, 0), existing, 0, 0, "ExistingCCT equation: Existing CCT, , , , , , , "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TCCTCostEquations e;
        e.readSpreadSheet(costingFixture("equations.xlsx"));
        e.CCTCostEquationLevel = "Mid";
        e.AFlowEP = 0.1;
        e.DFlowEP = 5;
        c.setUp(e);
        if (c.message.empty()) {
            c.lookup(e);
        } else {
            EXPECT_EQ(errorOf([&] { c.lookup(e); }), c.message);
        }
        EXPECT_EQ(e.UsefulLifeOM, c.lifeOM);
        EXPECT_EQ(e.UsefulLifeCap, c.lifeCap);
    }
}

// One set serves system after system: a key text met before (or pushed out
// by many others since) still keys its own value.
TEST_F(EquationsTest, RepeatedLookupsKeyEachValueByItsOwnText) {
    eq.iSourceWater = 1;
    eq.pbaseph = eq.pbasepo4 = 0;
    eq.pbasephpo4 = 1;
    eq.iBaselineph_wpo4ph = 1;  // 6.3: from 5.8 to 7.2, dosed with the target
    for (int k = 1; k <= 150; ++k) {
        SCOPED_TRACE(k);
        // Only the dose 1.5 has rows (lives 20 and 21).
        eq.AdjustCCT(9, 1.5);
        EXPECT_EQ(eq.UsefulLifeOM, 20);
        EXPECT_EQ(eq.UsefulLifeCap, 21);
        const double target = 1.5 + k / 100.0;
        EXPECT_EQ(errorOf([&] { eq.AdjustCCT(9, target); }),
                  "AdjustCCT equation: Adjust CCT, Add P04 and Modify PH, Annual O&M, GW, Small, " +
                      TCCTCostEquations::KeyText(target) + ", 5.8, 7.2");
    }
}

TEST_F(EquationsTest, FlagsOfTheLookups) {
    eq.iSourceWater = 2;
    eq.iBaselineph_wocct = 2;
    eq.NewCCT(0, 0);
    EXPECT_EQ(eq.pbasepo4, 1);
    EXPECT_EQ(eq.pbaseph, 0);
    EXPECT_TRUE(eq.HasNewEquations);
    EXPECT_FALSE(eq.HasExistingEquation);
    eq.CCTCostEquationLevel = "Low";
    eq.iBaselineph_woph = 1;
    eq.iBaselinepo4dose = 1;
    EXPECT_THROW(eq.ExistingCCT(), ECCTEquationError);
    EXPECT_FALSE(eq.HasExistingEquation);
}

TEST_F(EquationsTest, FormsAndCurves) {
    eq.iSourceWater = 1;
    eq.pbaseph = 1;
    eq.iBaselineph_wph = 1;
    eq.AdjustCCT(0, 0);  // O&M: 2 ln x + 3; capital: 1000 x^0.5
    eq.DFlowEP = 4;
    EXPECT_DOUBLE_EQ(eq.ComputeCapitalCost(), 2000);
    eq.DFlowEP = 162;  // not limited
    EXPECT_DOUBLE_EQ(eq.ComputeCapitalCost(), 1000 * std::sqrt(162.0));
    eq.DFlowEP = 324;  // twice the value at 162
    EXPECT_NEAR(eq.ComputeCapitalCost(), 25455.84, 0.005);
    eq.EntryPoints = 3;
    EXPECT_NEAR(eq.ComputeCapitalCost(), 3 * 25455.84, 0.015);
    eq.AFlowEP = std::exp(2.0);
    EXPECT_DOUBLE_EQ(eq.ComputeOMCost(), 3 * 7.0);
    EXPECT_DOUBLE_EQ(eq.ComputeOMCost(2), 2 * 7.0);
    eq.AFlowEP = 0;
    EXPECT_TRUE(std::isinf(eq.ComputeOMCost(1)));
    eq.AFlowEP = 152;  // 2 ln 76 + 3, times 152 / 76
    EXPECT_DOUBLE_EQ(eq.ComputeOMCost(1), (2 * std::log(76.0) + 3) * 2);

    // Form 1 even with a C3; form 3 (e^(0.1 x)); form 4 (x^3 + 2x^2 + 3x + 4).
    eq.AFlowEP = 0.1;
    eq.ExistingCCT();
    eq.AFlowEP = 4;
    EXPECT_DOUBLE_EQ(eq.ComputeOMCost(1), 2000);
    eq.AFlowEP = 0.1;
    eq.iBaselineph_wocct = 2;
    eq.FindAndFixCCT(0);
    eq.AFlowEP = 10;
    EXPECT_DOUBLE_EQ(eq.ComputeOMCost(1), std::exp(1.0));
    eq.iSourceWater = 2;
    eq.iBaselineph_wocct = 4;
    eq.DFlowEP = 5;
    eq.NewCCT(0, 0);
    eq.DFlowEP = 2;
    EXPECT_DOUBLE_EQ(eq.ComputeCapitalCost() / eq.EntryPoints, 8 + 8 + 6 + 4);

    // Coefficients summing to 0 in every group: no form, a cost of 0.
    eq.iSourceWater = 1;
    eq.pbaseph = 1;
    eq.iBaselineph_wph = 2;
    eq.AFlowEP = 0.1;
    eq.ExistingCCT();
    EXPECT_EQ(eq.UsefulLifeOM, 25);
    EXPECT_EQ(eq.ComputeOMCost(5), 0.0);
    ASSERT_GE(eq.Rows().size(), 18u);
    EXPECT_EQ(eq.Rows()[16].FunctionalForm, 0);  // row 18 of the sheet
    EXPECT_EQ(eq.Rows()[0].FunctionalForm, 1);
    // The wholly empty row 17 loads and matches no key.
    EXPECT_EQ(eq.Rows()[15].Technology, "");
}

TEST_F(EquationsTest, IndexesOutsideTheTablesRaise) {
    eq.pbaseph = 1;
    eq.iSourceWater = 3;
    eq.iBaselineph_wph = 1;
    std::string msg = errorOf([&] { eq.ExistingCCT(); });
    EXPECT_NE(msg.find("iSourceWater is 3"), std::string::npos) << msg;
    eq.iSourceWater = 1;
    eq.iBaselineph_wph = 4;
    msg = errorOf([&] { eq.ExistingCCT(); });
    EXPECT_NE(msg.find("iBaselineph_wph is 4"), std::string::npos) << msg;
    eq.pbaseph = 0;
    eq.pbasepo4 = 1;
    eq.iBaselineph_woph = 1;
    eq.iBaselinepo4dose = 0;
    msg = errorOf([&] { eq.ExistingCCT(); });
    EXPECT_NE(msg.find("iBaselinepo4dose is 0"), std::string::npos) << msg;
    // A class the lookup does not read is not checked: adjusting reads no
    // dose class, so it fails only for want of a row.
    EXPECT_THROW(eq.AdjustCCT(0, 0), ECCTEquationError);
}

TEST(EquationsLoad, EmptySheetBadLifeAndText) {
    TCCTCostEquations empty;
    empty.readSpreadSheet(costingFixture("equations_empty.xlsx"));
    EXPECT_TRUE(empty.Rows().empty());
    empty.iSourceWater = 1;
    empty.pbaseph = 1;
    empty.iBaselineph_wph = 1;
    EXPECT_EQ(errorOf([&] { empty.ExistingCCT(); }),
              "ExistingCCT equation: Existing CCT, Modify PH, Annual O&M, GW, Small, , 7.7, 8.2");

    const std::string life = costingFixture("equations_bad_life.xlsx");
    TCCTCostEquations bad;
    std::string msg = errorOf([&] { bad.readSpreadSheet(life); });
    for (const std::string& part : {life, std::string("row 3"), std::string("0.5"), std::string("UsefulLife")})
        EXPECT_NE(msg.find(part), std::string::npos) << msg;
    EXPECT_TRUE(bad.Rows().empty());

    const std::string text = costingFixture("equations_bad_number.xlsx");
    msg = errorOf([&] { bad.readSpreadSheet(text); });
    for (const std::string& part : {text, std::string("row 3, column 13 (C3)"), std::string("\"abc\"")})
        EXPECT_NE(msg.find(part), std::string::npos) << msg;

    msg = errorOf([&] { bad.readSpreadSheet(costingFixture("set_Baseline_steps.xlsx")); });
    EXPECT_NE(msg.find("Equations"), std::string::npos) << msg;
}

TEST(EquationsKeyText, GeneralFormWithPoint) {
    EXPECT_EQ(TCCTCostEquations::KeyText(8.2 - 0.5), "7.7");
    EXPECT_EQ(TCCTCostEquations::KeyText(8.0), "8");
    EXPECT_EQ(TCCTCostEquations::KeyText(0.525), "0.525");
}

}  // namespace
}  // namespace quor

namespace quor {
namespace {

// The levels a run may ask for are those of the sheet's CompLevel column:
// the fixture has "Mid" rows, then "High" ones, and a blank row between.
TEST(EquationLevels, AreTheSheetsLevelsInSheetOrder) {
    EXPECT_EQ(CCTCostEquationLevels(testutil::costingFixture("equations.xlsx")),
              (std::vector<std::string>{"Mid", "High"}));
    EXPECT_TRUE(CCTCostEquationLevels(testutil::costingFixture("equations_empty.xlsx")).empty());
}

TEST(EquationLevels, ALevelTheWorkbookDoesNotHoldIsRefusedNamingSettingLevelWorkbookAndLevels) {
    const std::string book = testutil::costingFixture("equations.xlsx");
    struct Case {
        const char* level;
        bool held;
    };
    // Compared as the lookups compare: exactly, case and blanks included.
    for (const Case& c : {Case{"Mid", true}, Case{"High", true}, Case{"Low", false}, Case{"Medium", false},
                          Case{"mid", false}, Case{"Mid ", false}, Case{"", false}}) {
        SCOPED_TRACE(std::string("level \"") + c.level + "\"");
        const std::string err = testutil::errorOf([&] { CheckCCTCostEquationLevel("Key \"L\"", c.level, book); });
        if (c.held) {
            EXPECT_EQ(err, "(no error)");
        } else {
            EXPECT_EQ(err, std::string("Key \"L\" is \"") + c.level +
                               "\", a level the corrosion-control cost-equation workbook \"" + book +
                               "\" does not hold; its levels are \"Mid\", \"High\"");
        }
    }
    EXPECT_THROW(CheckCCTCostEquationLevel("Key \"L\"", "Low", book), ECCTLevelError);
    // Where every lookup would fail, the level the run would use is named too.
    const std::string empty = testutil::costingFixture("equations_empty.xlsx");
    EXPECT_EQ(testutil::errorOf([&] { CheckCCTCostEquationLevel("Key \"L\"", "Mid", empty); }),
              "Key \"L\" is \"Mid\", a level the corrosion-control cost-equation workbook \"" + empty +
                  "\" does not hold; its sheet \"Equations\" holds no equations");
}

// The equation table keeps five characters of a level, of the workbook's and
// of the one searched: a level agreeing in those five is found by every
// lookup, so it is not refused either. The message lists the levels as the
// workbook shows them.
TEST(EquationLevels, AreComparedOnTheFiveCharactersTheLookupsCompare) {
    const std::string book = testutil::costingFixture("equations_long_level.xlsx");  // "Mid", "Medium"
    EXPECT_EQ(CCTCostEquationLevels(book), (std::vector<std::string>{"Mid", "Medium"}));
    for (const char* held : {"Medium", "Mediu", "Mediumish"}) {
        SCOPED_TRACE(held);
        EXPECT_NO_THROW(CheckCCTCostEquationLevel("Key", held, book));
        TCCTCostEquations e;
        e.readSpreadSheet(book);
        e.CCTCostEquationLevel = held;
        e.iSourceWater = 1;
        e.pbaseph = 1;
        e.iBaselineph_wph = 1;
        e.AFlowEP = 0.1;
        EXPECT_NO_THROW(e.ExistingCCT());
    }
    EXPECT_EQ(testutil::errorOf([&] { CheckCCTCostEquationLevel("Key", "Medi", book); }),
              "Key is \"Medi\", a level the corrosion-control cost-equation workbook \"" + book +
                  "\" does not hold; its levels are \"Mid\", \"Medium\"");
}

// A workbook that cannot be read is the run's to report, naming it, when the
// equations are loaded; the level check does not stand in its way.
TEST(EquationLevels, AnUnreadableWorkbookIsLeftToTheRun) {
    EXPECT_NO_THROW(CheckCCTCostEquationLevel("Key", "Mid", "/nonexistent/CCTCostEquations.xlsx"));
    EXPECT_NO_THROW(CheckCCTCostEquationLevel("Key", "Mid", testutil::costingFixture("school_full.xlsx")));
}

}  // namespace
}  // namespace quor
