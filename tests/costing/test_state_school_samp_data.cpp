// State school data over the fixtures of make_fixtures.py: in the full sheet
// column c of row r holds r * 100 + c, so a figure names the row it came from.
#include <gtest/gtest.h>

#include <string>

#include "costing/state_school_samp_data.h"
#include "tests/costing/costing_test_util.h"

namespace quor {
namespace {

using testutil::costingFixture;
using testutil::errorOf;

// Under the fixture's rule a figure is row * 100 + column, so columns 2, 6 and 12 of the matched
// row identify which row was returned.
void expectRow(const TSchoolSampDataRec& e, int row, const std::string& code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(e.numb_second_schools_pub, row * 100 + 2);
    EXPECT_EQ(e.numb_daycares, row * 100 + 6);
    EXPECT_EQ(e.p_grandfather_mand_child, row * 100 + 12);
    EXPECT_EQ(e.stateabb, code);
}

// The exact prefixes of the two errors; each test appends the code it asked for.
const std::string kNotFound = "Row not found in State_School_Samp_Data.xlsx for ";
const std::string kNoIndex = "Index not found in TStateSchoolSampData.getIndex for: ";

// Rows follow the state list in order, as RI at index 40 on row 42 shows for the 40-row sheet.
TEST(SchoolData, CodesByTheirRows) {
    TStateSchoolSampData d(costingFixture("school_full.xlsx"));
    d.LoadSchoolSampData();
    const struct {
        const char* code;
        int row;
    } cases[] = {{"AL", 3}, {"WY", 53}, {"PR", 54}, {"01", 59}, {"04", 61}, {"10", 67}, {"NN", 68}};
    for (const auto& c : cases) expectRow(d.GetStateSchoolSampData(c.code), c.row, c.code);
    EXPECT_EQ(TStateSchoolSampData::getIndex("MP"), 56);
    // Unknown, lower-case, short or empty codes fail in getIndex, which is a different error from
    // a row that is not found.
    for (const char* code : {"03", "al", "A", ""})
        EXPECT_EQ(errorOf([&] { d.GetStateSchoolSampData(code); }), kNoIndex + code);
}

TEST(SchoolData, MissingRowsAndCodes) {
    // The 40-row sheet still holds RI, but SC and NN fall past its end.
    TStateSchoolSampData forty(costingFixture("school_40.xlsx"));
    forty.LoadSchoolSampData();
    expectRow(forty.GetStateSchoolSampData("RI"), 42, "RI");  // index 40
    EXPECT_EQ(errorOf([&] { forty.GetStateSchoolSampData("SC"); }), kNotFound + "SC");
    EXPECT_EQ(errorOf([&] { forty.GetStateSchoolSampData("NN"); }), kNotFound + "NN");

    // An empty row 13 leaves CA unmatched while CO on row 8 is still found.
    TStateSchoolSampData empty13(costingFixture("school_empty13.xlsx"));
    empty13.LoadSchoolSampData();
    EXPECT_EQ(errorOf([&] { empty13.GetStateSchoolSampData("CA"); }), kNotFound + "CA");
    expectRow(empty13.GetStateSchoolSampData("CO"), 8, "CO");

    // Rows out of the list's order give no other state's figures.
    TStateSchoolSampData swapped(costingFixture("school_swapped.xlsx"));
    swapped.LoadSchoolSampData();
    EXPECT_EQ(errorOf([&] { swapped.GetStateSchoolSampData("AL"); }), kNotFound + "AL");
    EXPECT_EQ(errorOf([&] { swapped.GetStateSchoolSampData("AK"); }), kNotFound + "AK");
    expectRow(swapped.GetStateSchoolSampData("AZ"), 5, "AZ");

    // Nothing loaded: every code fails.
    TStateSchoolSampData unloaded(costingFixture("school_full.xlsx"));
    EXPECT_EQ(errorOf([&] { unloaded.GetStateSchoolSampData("AL"); }), kNotFound + "AL");
}

TEST(SchoolData, LoadStoppingContent) {
    const std::string row69 = costingFixture("school_row69.xlsx");
    TStateSchoolSampData d(row69);
    // The failed load names the file and the row, and leaves nothing loaded, so the later lookup
    // of AL fails.
    std::string msg = errorOf([&] { d.LoadSchoolSampData(); });
    EXPECT_NE(msg.find(row69), std::string::npos) << msg;
    EXPECT_NE(msg.find("row 69"), std::string::npos) << msg;
    EXPECT_EQ(errorOf([&] { d.GetStateSchoolSampData("AL"); }), kNotFound + "AL");

    const std::string text = costingFixture("school_text.xlsx");
    TStateSchoolSampData t(text);
    // Text in a numeric cell: the message gives the file, the row and column, and the quoted text.
    msg = errorOf([&] { t.LoadSchoolSampData(); });
    for (const std::string& part : {text, std::string("row 10, column 5"), std::string("\"many\"")})
        EXPECT_NE(msg.find(part), std::string::npos) << msg;

    // The constructor itself raises for a workbook without the expected sheet, naming Sheet1, and
    // for a missing file, naming its path.
    msg = errorOf([&] { TStateSchoolSampData m(costingFixture("equations.xlsx")); });
    EXPECT_NE(msg.find("Sheet1"), std::string::npos) << msg;
    const std::string missing = costingFixture("no_such_school_data.xlsx");
    msg = errorOf([&] { TStateSchoolSampData m(missing); });
    EXPECT_NE(msg.find(missing), std::string::npos) << msg;
}

TEST(SchoolData, WorkbookLookup) {
    TStateSchoolSampData d(costingFixture("school_swapped.xlsx"));
    // GetSystemData works without a prior load and fills the object's own members from the first
    // row with the code: AL on row 4 gives 302 and 312, and NN on row 68, column 3 gives 6803.
    d.GetSystemData("AL");  // the first row holding AL: row 4 after the swap
    EXPECT_EQ(d.numb_second_schools_pub, 302);
    EXPECT_EQ(d.p_grandfather_mand_child, 312);
    d.GetSystemData("NN");
    EXPECT_EQ(d.numb_elem_schools_pub, 6803);
    EXPECT_EQ(errorOf([&] { d.GetSystemData("ZZ"); }), kNotFound + "ZZ");
}

}  // namespace
}  // namespace quor
