// The very large systems' entry-point rows and the costing record filled
// from a sample pair.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/pws_records.h"
#include "common/quor_config.h"
#include "common/vls_system_data.h"
#include "model/quor_costs.h"
#include "model/vls_entry_points.h"
#include "test_util.h"

namespace quor {
namespace {

using testutil::errorOf;

// Builds the full path of a workbook in the fixtures' engine folder; several assertions below look
// for this file name inside error messages, so the name must survive into them.
std::string engineFixture(const std::string& name) { return std::string(QUOR_FIXTURES_DIR) + "/engine/" + name; }

// Each test gets its own temporary folder as the folder globals, a fresh configuration, and a
// system record whose values are the fallbacks Fill uses for cells without a number. The
// entry-point workbook is read while the fixture is constructed.
class EntryPointTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetFolderGlobals(dir_.path.string());
        config_ = std::make_unique<TQuorConfig>();
        sys.PWSid = "TX123456701";
        sys.Population = 2000000;
        sys.Connections = 500000;
        // 10.5 is a half, so the rounding to even of the lead-line count shows: 10.5 gives 10
        // here, and 11.5 gives 12 further down.
        sys.NumberLSLs = 10.5;
        sys.Ownership = 1;
        sys.SourceWater = 2;
        // These pH values (7, 8, 9, 6) differ from the workbook's (11 to 14), so each assertion
        // can tell whether a field came from the row or from the system.
        sys.Baselineph_woCCT = 7, sys.Baselineph_wPh = 8, sys.Baselineph_wPO4ph = 9, sys.Baselineph_woPh = 6;
        sys.BaselinePO4Dose = 3, sys.CCT = 0, sys.CCTBoth = 1, sys.CCTPH = 0, sys.CCTPO4 = 1;
    }
    testutil::TempDir dir_;
    std::unique_ptr<TQuorConfig> config_;
    TCostGenRec sys;
    // Member initialisers run before SetUp. The workbook is therefore loaded before the folder
    // globals point at the temporary folder, and its path is absolute.
    TVLSEntryPoints eps{engineFixture("vls_entry_points.xlsx")};
};

TEST_F(EntryPointTest, ASystemsRowsByItsNineCharacterKeyInSheetOrder) {
    // RowsOf matches on the identifier's first nine characters and keeps sheet order.
    // "TX123456701" keys on "TX1234567" and finds sheet rows 2, 4 and 6. A seven-character
    // identifier matches nothing.
    const auto& rows = eps.RowsOf(sys.PWSid);
    ASSERT_EQ(rows.size(), 3u);  // split by another system's row; the full identifier's row is not one
    EXPECT_EQ(rows[0].row, 2);
    EXPECT_EQ(rows[1].row, 4);
    EXPECT_EQ(rows[2].row, 6);
    // CountLSL counts the rows whose lead flag is set. Exactly one row here has it, so that row
    // later receives all of the system's lead lines.
    EXPECT_EQ(TVLSEntryPoints::CountLSL(rows), 1);
    EXPECT_TRUE(eps.RowsOf("TX12345").empty());
    EXPECT_TRUE(eps.RowsOf("XX000000000").empty());
}

TEST_F(EntryPointTest, ColumnsWithTheirFallbacks) {
    const auto& rows = eps.RowsOf(sys.PWSid);
    TVLSEpWorkbookRec r;
    std::string note;
    // Fill copies one sheet row into r. A cell without a number falls back to the system record.
    // NumberEPs is the system's row count (3), and any remark about the row goes to note.
    eps.Fill(rows[0], sys, 1, *config_, r, note);
    EXPECT_EQ(r.p_b3, 1);
    EXPECT_EQ(r.baselinePH_woCCT, 11);
    EXPECT_EQ(r.baselinePH_wPh, 12);
    EXPECT_EQ(r.Baselineph_wpo4ph, 13);
    EXPECT_EQ(r.baselinePH_woPh, 14);
    EXPECT_EQ(r.baselinePO4Dose, 2);
    EXPECT_EQ(r.CCT, 1);
    EXPECT_EQ(r.LSL, 1);
    EXPECT_EQ(r.NumberEPs, 3);
    EXPECT_EQ(r.pbasephpo4, 0);
    EXPECT_EQ(r.pbaseph, 1);
    EXPECT_EQ(r.pbasepo4, 0);
    EXPECT_EQ(r.Population, 1000);
    // Connections follow the row's share of the population: 500,000 connections x 1,000 /
    // 2,000,000 people = 250.
    EXPECT_EQ(r.Connections, 250);  // 500,000 / 2,000,000 x 1,000
    EXPECT_EQ(r.NumberLSLs, 10);    // 10.5 over one row with lead lines: to the even 10
    double a = 0, d = 0;
    // The expected flows come from the same configuration call, made with this row's entry-point
    // count (3) and population (1,000), so exact equality is asserted.
    config_->GetFlowsEp(3, 1, 2, 1000, a, d);
    EXPECT_EQ(r.AFlowEp, a);
    EXPECT_EQ(r.DFlowEp, d);

    // Cells without a number: -1 in columns 2 and 10, the system's values elsewhere.
    eps.Fill(rows[1], sys, 1, *config_, r, note);
    EXPECT_EQ(r.p_b3, -1);
    EXPECT_EQ(r.baselinePH_woCCT, 7);
    EXPECT_EQ(r.baselinePH_wPh, 8);
    EXPECT_EQ(r.Baselineph_wpo4ph, 9);
    EXPECT_EQ(r.baselinePH_woPh, 6);
    EXPECT_EQ(r.baselinePO4Dose, 3);
    EXPECT_EQ(r.CCT, 0);
    EXPECT_EQ(r.LSL, 0);
    // With empty cells these three flags repeat the system's CCTBoth, CCTPH and CCTPO4 (1, 0, 1)
    // in that order.
    EXPECT_EQ(r.pbasephpo4, 1);
    EXPECT_EQ(r.pbaseph, 0);
    EXPECT_EQ(r.pbasepo4, 1);
    // 500 follows from the population share: 500,000 x 2,000 / 2,000,000, so this row's population
    // is 2,000.
    EXPECT_EQ(r.Connections, 500);

    // Halves to even; a text number in column 11; an empty column 15 is 0.
    eps.Fill(rows[2], sys, 0, *config_, r, note);
    EXPECT_EQ(r.p_b3, 2);
    EXPECT_EQ(r.baselinePH_woCCT, 4);
    EXPECT_EQ(r.LSL, -1);
    EXPECT_EQ(r.NumberEPs, 3);
    EXPECT_EQ(r.Population, 0);
    // A row population of 0 gives 0 connections without a note, because the system's population is
    // still nonzero.
    EXPECT_EQ(r.Connections, 0);
    EXPECT_EQ(r.NumberLSLs, 10);  // no row with lead lines: the system's 10.5 rounded
    sys.NumberLSLs = 11.5;
    eps.Fill(rows[2], sys, 0, *config_, r, note);
    // 11.5 rounds to the even 12, not down to 11, so truncation would fail this check.
    EXPECT_EQ(r.NumberLSLs, 12);
    EXPECT_TRUE(note.empty());

    // With a system population of 0 the share cannot be taken. Connections become 0, and the note
    // names the system and the sheet row.
    sys.Population = 0;
    eps.Fill(rows[0], sys, 1, *config_, r, note);
    EXPECT_EQ(r.Connections, 0);
    EXPECT_NE(note.find("TX123456701"), std::string::npos) << note;
    EXPECT_NE(note.find("row 2"), std::string::npos) << note;
}

TEST_F(EntryPointTest, BadCellsFailNamingFileRowColumnAndSystem) {
    struct Case {
        const char* pwsid;
        const char* where;
    } cases[] = {{"BAD00000199", "row 7, column 11"}, {"BAD00000299", "row 8, column 15"}, {"BIG00000199", "row 9, column 4"}};
    for (const auto& k : cases) {
        sys.PWSid = k.pwsid;
        const auto& rows = eps.RowsOf(sys.PWSid);
        // Each bad case belongs to a system with exactly one row, so rows[0] is the row holding
        // the bad cell.
        ASSERT_EQ(rows.size(), 1u) << k.pwsid;
        TVLSEpWorkbookRec r;
        std::string note;
        // errorOf runs the lambda and returns the text of what it threw. The message must name the
        // workbook, the cell's row and column, and the system.
        const std::string err = errorOf([&] { eps.Fill(rows[0], sys, 0, *config_, r, note); });
        EXPECT_NE(err.find("vls_entry_points.xlsx"), std::string::npos) << err;
        EXPECT_NE(err.find(k.where), std::string::npos) << err;
        EXPECT_NE(err.find(k.pwsid), std::string::npos) << err;
    }
}

TEST_F(EntryPointTest, AMissingWorkbookOrSheetNamesTheFile) {
    // A missing workbook makes the constructor fail with the path in the message. A workbook
    // lacking the expected sheet fails with the sheet name "Inputs".
    const std::string err = errorOf([] { TVLSEntryPoints("/nonexistent/VLSEntryPointValues.xlsx"); });
    EXPECT_NE(err.find("/nonexistent/VLSEntryPointValues.xlsx"), std::string::npos) << err;
    const std::string err2 = errorOf([] { TVLSEntryPoints(engineFixture("state_option_steps.xlsx")); });
    EXPECT_NE(err2.find("Inputs"), std::string::npos) << err2;
}

// ---------------------------------------------------------------- costing record

TEST_F(EntryPointTest, CostingRecordFromASamplePair) {
    // Both records get the same field values. Only the bins, the proxy counts and the option
    // identifier differ, so each assertion shows which record a field was taken from.
    TPWSRecordObj base, scen;
    for (TPWSRecordObj* r : {&base, &scen}) {
        r->PWSId = "AA0000002";
        r->SystemSize = ss1m;
        r->SourceWater = swSurfacewater;
        r->SystemType = sysNTNC;
        r->Ownership = oPrivate;
        r->Population = 1500000;
        r->NumberEPs = -1;
        r->NumberLSLs = 40;
        r->LSL = 0;
        r->AvgRevenue = 2;
        r->Connections = 7;
        r->Baselineph_wPO4Ph = 5;
    }
    base.Bin = 1, base.Small_Correct = 2, base.Num_Proxies = 3;
    scen.Bin = 3, scen.Num_Proxies = 0;
    scen.PWSId = "AA0000002a";
    TCostGenRec c;
    TAddCostGenRec b, s;
    // No very-large-system data is passed here. The enumerations arrive as the numeric codes
    // asserted below: size 9, source 2, type 2, ownership 1.
    FillCostingData(c, b, s, &base, &scen, false, *config_, nullptr);
    EXPECT_EQ(c.PWSid, "AA0000002a");  // the option record leads
    EXPECT_EQ(c.SystemSize, 9);
    EXPECT_EQ(c.SourceWater, 2);
    EXPECT_EQ(c.SystemType, 2);
    EXPECT_EQ(c.Ownership, 1);
    EXPECT_EQ(c.EntryPoints, 0);  // -1 becomes 0
    EXPECT_EQ(c.Baselineph_wPO4ph, 5);
    EXPECT_EQ(c.fBaseVars, &base.fVars());
    EXPECT_EQ(c.fScenVars, &scen.fVars());
    EXPECT_EQ(c.Connections, 7);  // no very-large-system data given
    EXPECT_EQ(b.Bin, 1);
    EXPECT_EQ(b.Small_Correct, 2);
    EXPECT_EQ(b.Num_Proxies, 3);
    EXPECT_EQ(s.Bin, 3);
    // The revenue is compared with the option record's value after the fill, since FillCostingData
    // computes it through GetFlows.
    EXPECT_EQ(c.PWSAnnualRevenue, scen.PWSAnnualRevenue);  // after GetFlows

    // Very large: the workbook's connections, lines and level; LSL from the lines.
    TVLSSystemData vls(engineFixture("vls_system_data.xlsx"));
    // Positive entry-point counts pass through unchanged, unlike the -1 above.
    for (TPWSRecordObj* r : {&base, &scen}) r->NumberEPs = 2;
    // In this mode the baseline record leads, and the workbook supplies connections, lead lines
    // and the P90 level. LSL is 1 because the workbook's 1,250 lines are above zero.
    FillCostingData(c, b, s, &base, &scen, true, *config_, &vls);
    EXPECT_EQ(c.PWSid, "AA0000002");  // baseline-only: the baseline record
    EXPECT_EQ(c.EntryPoints, 2);
    EXPECT_EQ(c.Connections, 300000);
    EXPECT_EQ(c.NumberLSLs, 1250);
    EXPECT_EQ(c.P90_base, 16.5);
    EXPECT_EQ(c.LSL, 1);
    double a = 0, d = 0;
    // The entry-point flows use the record's two entry points and 1,500,000 people.
    config_->GetFlowsEp(2, 1, 2, 1500000, a, d);
    EXPECT_EQ(c.AFlowEP, a);
    EXPECT_EQ(c.DFlowEP, d);

    // A lead-line count the workbook does not give keeps the record's.
    for (TPWSRecordObj* r : {&base, &scen}) r->PWSId = "AA0000001";
    // Without an option record the scenario variables pointer is null and the option add-on record
    // is zeroed, including Bin.
    FillCostingData(c, b, s, &base, nullptr, true, *config_, &vls);
    EXPECT_EQ(c.NumberLSLs, 40);
    EXPECT_EQ(c.LSL, 1);
    EXPECT_EQ(c.fScenVars, nullptr);
    EXPECT_EQ(s.Bin, 0);  // no option record: zeroed
    for (TPWSRecordObj* r : {&base, &scen}) r->PWSId = "AA0000003";
    // Here the workbook gives 0 lead lines, so the lead flag drops to 0 with them.
    FillCostingData(c, b, s, &base, nullptr, true, *config_, &vls);
    EXPECT_EQ(c.NumberLSLs, 0);
    EXPECT_EQ(c.LSL, 0);
}

}  // namespace
}  // namespace quor
