// Very-large-system data: lookups by the first 9 characters of an
// identifier, rounding, cells that hold no number, failures, and the demo
// workbook against its text source.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/quor_globals.h"
#include "common/vls_system_data.h"
#include "platform/numtext.h"
#include "platform/workbook.h"

using namespace quor;

namespace {

// Sample folder; each workbook path below is built from it.
const std::string kSamples = std::string(QUOR_FIXTURES_DIR) + "/samples/";
const std::string kWorkbook = kSamples + "vls/VLSSystemData.xlsx";

// One expected result of GetSystemData for the given identifier.
struct Lookup {
    const char* pwsid;
    int32_t connections;
    int32_t numberLSLs;
    double p90;
    int32_t entryPoints;
};

// Expected values from sources/vls_inputs.csv.
const Lookup kLookups[] = {
    {"CO0999413_3", 480000, 35000, 12.5, 25},  // 480000.4 rounds down
    {"XX1234567_4", 1000, -1, 7.25, 4},        // 1000.5 to even; "NA"; 3.5 to even
    {"NY5999871_2", 2500, 250, 0, 11},         // 2500.5 and 250.5 to even; empty P90 reads 0
    {"TX1999305", 0, -1, 15, 2},               // empty connections 0, empty lead lines -1, 2.5 to even
    {"CA1999264_1", 12000, 3100, 9.5, 7},      // numbers kept as text
    {"ca1999264_9", 1, 1, 1, 1},               // letter case matters
    {"LSLBOOL00x", 5, -1, 1, 1},               // a Boolean is no number of lead lines
    {"XX1234567", 1000, -1, 7.25, 4},          // the upper of two rows
};

// Before any lookup all four values read 0, even NumberLSLs, which a found row without a number
// sets to -1.
TEST(VLSSystemData, ValuesAreZeroBeforeTheFirstLookup) {
    TVLSSystemData v(kWorkbook);
    EXPECT_EQ(v.Connections, 0);
    EXPECT_EQ(v.NumberLSLs, 0);
    EXPECT_EQ(v.P90_base, 0);
    EXPECT_EQ(v.Num_EP, 0);
}

TEST(VLSSystemData, FindsTheRowByTheFirstNineCharacters) {
    TVLSSystemData v(kWorkbook);
    // All rows are looked up on one object in turn; each lookup replaces all four values, so no
    // expectation depends on the row before.
    for (const Lookup& l : kLookups) {
        SCOPED_TRACE(l.pwsid);
        v.GetSystemData(l.pwsid);
        EXPECT_EQ(v.Connections, l.connections);
        EXPECT_EQ(v.NumberLSLs, l.numberLSLs);
        EXPECT_EQ(v.P90_base, l.p90);
        EXPECT_EQ(v.Num_EP, l.entryPoints);
    }
}

TEST(VLSSystemData, FailedLookupsKeepThePreviousValues) {
    TVLSSystemData v(kWorkbook);
    // Loads known values (480000, 35000, 12.5, 25) that every failing lookup below must leave
    // untouched.
    v.GetSystemData("CO0999413_3");
    struct Case {
        const char* pwsid;
        const char* message;  // the whole text, or the start of a workbook error
        bool notFound;
    };
    const Case cases[] = {
        {"ZZ9999999_1", "Row not found in VLSSystemData.xlsx for ZZ9999999_1", true},
        {"co0999413_3", "Row not found in VLSSystemData.xlsx for co0999413_3", true},
        {"CO099941", "Row not found in VLSSystemData.xlsx for CO099941", true},  // 8 characters
        {"", "Row not found in VLSSystemData.xlsx for ", true},
        {"BADCONN00_1", "Cell B10 of sheet \"Inputs\"", false},  // "abc" connections
        {"BIGCOUNT0_1", "Cell B11 of sheet \"Inputs\"", false},  // 1e12 connections
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pwsid);
        // A missing row throws EVLSSystemDataError with the whole message, while a bad cell throws
        // WorkbookError.
        if (c.notFound) {
            try {
                v.GetSystemData(c.pwsid);
                FAIL() << "no error";
            } catch (const EVLSSystemDataError& e) {
                EXPECT_EQ(std::string(e.what()), c.message);
            }
        } else {
            try {
                v.GetSystemData(c.pwsid);
                FAIL() << "no error";
            } catch (const WorkbookError& e) {
                const std::string m = e.what();
                // rfind(prefix, 0) == 0 is a starts-with test; the message must also name the
                // workbook path.
                EXPECT_EQ(m.rfind(c.message, 0), 0u) << m;
                EXPECT_NE(m.find(kWorkbook), std::string::npos) << m;
            }
        }
        // Checked after each case, failed or not, so no failure may change any of the four values.
        EXPECT_EQ(v.Connections, 480000);
        EXPECT_EQ(v.NumberLSLs, 35000);
        EXPECT_EQ(v.P90_base, 12.5);
        EXPECT_EQ(v.Num_EP, 25);
    }
}

TEST(VLSSystemData, WorkbookWithHeadingsOnlyFindsNothing) {
    TVLSSystemData v(kSamples + "vls_empty/VLSSystemData.xlsx");
    // Even "PWSID", the heading text, is not found, so the heading row is not searched as data.
    for (const char* id : {"CO0999413_3", "PWSID", ""})
        EXPECT_THROW(v.GetSystemData(id), EVLSSystemDataError) << id;
}

// Both a workbook without the sheet and a path with no workbook fail in the constructor, before
// any lookup.
TEST(VLSSystemData, MissingWorkbookOrSheetFailsOnCreation) {
    EXPECT_THROW(TVLSSystemData(kSamples + "vls_nosheet/VLSSystemData.xlsx"), WorkbookError);
    try {
        TVLSSystemData v(kSamples + "nowhere/VLSSystemData.xlsx");
        FAIL() << "no error";
    } catch (const WorkbookError& e) {
        EXPECT_NE(std::string(e.what()).find("nowhere/VLSSystemData.xlsx"), std::string::npos) << e.what();
    }
}

// Saves and restores the global DataFolder, which the default constructor reads.
class VLSDataFolder : public ::testing::Test {
protected:
    void SetUp() override { saved_ = DataFolder; }
    void TearDown() override { DataFolder = saved_; }

private:
    std::string saved_;
};

TEST_F(VLSDataFolder, OpensTheWorkbookOfTheDataFolder) {
    DataFolder = kSamples + "vls/";
    TVLSSystemData v;
    // "TX1999305_7" reaches the TX1999305 row through its first nine characters.
    v.GetSystemData("TX1999305_7");
    EXPECT_EQ(v.P90_base, 15);
    // Only the construction after this change sees the new folder, and it fails there.
    DataFolder = kSamples + "nowhere/";
    EXPECT_THROW(TVLSSystemData(), WorkbookError);
}

// The demo workbook holds every row of its text source.
TEST_F(VLSDataFolder, DemoWorkbookMatchesItsSource) {
    const std::string root = std::string(QUOR_SOURCE_DIR) + "/data/";
    DataFolder = root;
    TVLSSystemData v;
    std::ifstream in(root + "sources/VLSSystemData.csv");
    ASSERT_TRUE(in) << "no source";
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "PWSID,Connections,NumberLSLs,P90_base,NumberEPs");
    int rows = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        // Splits on every comma with no quoting, so a quoted comma in the source would fail the
        // five-field check.
        for (std::string x; std::getline(ss, x, ',');) f.push_back(x);
        ASSERT_EQ(f.size(), 5u) << line;
        SCOPED_TRACE(f[0]);
        // Source identifiers are nine characters; the "_1" suffix makes each lookup depend on the
        // nine-character match.
        ASSERT_EQ(f[0].size(), 9u);
        v.GetSystemData(f[0] + "_1");
        EXPECT_EQ(v.Connections, std::stoi(f[1]));
        // The source writes "NA" where there is no number of lead lines, and the lookup gives -1
        // for it.
        EXPECT_EQ(v.NumberLSLs, f[2] == "NA" ? -1 : std::stoi(f[2]));
        // Compared as text, so the stored double must print as the source wrote it, e.g. "12.5".
        EXPECT_EQ(formatGeneral(v.P90_base), f[3]);
        EXPECT_EQ(v.Num_EP, std::stoi(f[4]));
        ++rows;
    }
    // At least ten rows, so an empty or cut-short source does not pass.
    EXPECT_GE(rows, 10);
}

}  // namespace
