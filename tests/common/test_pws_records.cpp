// The sample-record reader: fixed and named fields of the committed sample
// pair, pairing and proxy groups, line ends, bad input and records without
// source.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/pws_records.h"
#include "common/quor_config.h"
#include "platform/message_sink.h"

using namespace quor;
namespace fs = std::filesystem;

namespace {

// The tests drive TPWSRecords, which walks a baseline sample CSV and an option sample CSV in step,
// pairs their records and turns each line into a TPWSRecordObj. The fixture points DataFolder at a
// fixed folder, routes messages into a collecting sink and makes a temporary folder for each test.
// The helpers header, rec and crlf build sample files in that folder. Each test calls
// OpenFromCSVPair and then Next repeatedly. After each step it reads CurBasePWS and CurScenPWS,
// the line numbers, the seeds, the fixed and named fields and the proxy-group results. Bad input
// is reported as EPWSRecordsError with a file and line, and softer problems go to the sink as
// warnings.
const std::string kSamples = std::string(QUOR_FIXTURES_DIR) + "/samples/";
const std::string kBase = kSamples + "baseline.csv";
const std::string kScen = kSamples + "option.csv";
const std::string kUnpaired = kSamples + "option_unpaired.csv";

// 1.03 to the power (2016 - 2006): the revenue table's inflation.
const double kRevenueFactor = std::pow(1.03, 10);

// Positions 0 to 24. The override keys given to rec index this list, for example 0 PWSID, 2
// Population, 4 SourceWater, 7 State, 8 Owner, 23 Small_Correct and 24 Num_Proxies.
const std::vector<std::string> kFixedLabels = {
    "PWSID",          "SystemType",      "Population",       "Connections",       "SourceWater",
    "CCT",            "PopCat",          "State",            "Owner",             "First_ale",
    "Weight",         "NumberEPs",       "LSL",              "NumberLSLs",        "CCTPO4",
    "CCTPH",          "CCTBoth",         "BaselinePO4Dose",  "Baselineph_wPh",    "Baselineph_woPh",
    "Baselineph_woCCT", "Baselineph_wPO4Ph", "Bin",          "Small_Correct",     "Num_Proxies"};

// A header of the 25 fixed labels and the given named labels.
std::string header(const std::vector<std::string>& named = {"v1", "v2"}) {
    // With the default named labels the header has 27 labels. The "more fields than labels" case
    // depends on that count.
    std::string s;
    for (const auto& l : kFixedLabels) s += (s.empty() ? "" : ",") + l;
    for (const auto& l : named) s += "," + l;
    return s;
}

// One record line: plain defaults for the 25 fixed fields with some
// replaced, then the named values.
std::string rec(const std::map<int, std::string>& over, const std::vector<std::string>& named = {"1", "2"}) {
    // By default: identifier X_1, type 1, population 500, groundwater, public, weight 1, one entry
    // point and Bin 1 at position 22. Override keys index this vector unchecked, so they must lie
    // in 0 to 24.
    std::vector<std::string> f = {"X_1", "1", "500", "100", "GW", "0", "2", "TX", "Public", "0", "1", "1", "0",
                                  "0",   "0", "0",   "0",   "0",  "0", "0", "0",  "0",      "1", "0", "0"};
    for (const auto& [k, v] : over) f[static_cast<size_t>(k)] = v;
    std::string s;
    for (const auto& x : f) s += (s.empty() ? "" : ",") + x;
    for (const auto& x : named) s += "," + x;
    return s;
}

// Every line, the last included, ends in CR LF. An empty list gives an empty file, which the
// "empty file" case uses.
std::string crlf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

class PWSRecordsTest : public ::testing::Test {
protected:
    // DataFolder is a global that the code under test reads. It is saved here and restored in
    // TearDown so that one test's setting does not carry into the next.
    void SetUp() override {
        savedData_ = DataFolder;
        DataFolder = "/quor/data/";
        config_ = std::make_unique<TQuorConfig>();
        // A parameterised test's name holds a "/": one folder, not two.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        // The process id and the test name keep concurrent runs and different tests out of each
        // other's folders. remove_all first clears anything an earlier run left behind.
        dir_ = fs::temp_directory_path() / ("quor_pws_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        DataFolder = savedData_;
        fs::remove_all(dir_);
    }
    // The file is written in binary mode so that CR, LF and CR LF line ends reach the disk exactly
    // as given. The full path is returned for opening and for matching error texts.
    std::string write(const std::string& name, const std::string& content) {
        const std::string p = (dir_ / name).string();
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }

    std::unique_ptr<TQuorConfig> config_;
    CollectingSink sink_;
    // scoped_ is declared after sink_, so it is built after the sink it refers to and destroyed
    // before it. Reordering these members would leave it pointing at a destroyed sink.
    ScopedMessageSink scoped_{sink_};
    fs::path dir_;

private:
    std::string savedData_;
};

// ---------------------------------------------------------------- fixed fields

struct FixedCase {
    const char* id;
    TSystemType type;
    int32_t population;
    TSystemSize size;
    TSourceWater source;
    TOwnership owner;
    const char* state;
    int32_t connections, cct, firstAle;
    double weight;
    int32_t numberEPs, lsl;
    double numberLSLs;
    int32_t po4, ph, both, po4Dose, wPh, woPh, woCCT, wPO4Ph, bin;
    const char* membership;
    double avgRevenue;  // revenue table entry x 1.03^10
    double costCapital;
};

// The baseline file of the committed pair, record by record.
const FixedCase kBaselineRecords[] = {
    // population 10 becomes 25; "Ground water"; "Private" is private
    {"AL0000001_1", sysCWS, 25, ss0_100, swGroundwater, oPrivate, "AL", 4, 0, 0, 12.5, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
     0, 1, "0,1,3,5", 4.19 * kRevenueFactor, 0.054},
    // type "2"; "Surface water"; a quoted population category with commas before State
    {"AZ0400213_2", sysNTNC, 2000, ss1001_3300, swSurfacewater, oPublic, "AZ", 650, 1, 1, 3.75, 2, 1, 41.5, 1, 0, 0,
     3, 7, 8, 7, 8, 2, "0,2,4,71", 4.24 * kRevenueFactor, 0.032},
    // type "CWS" is non-community; "private" is public; 3300 is the top of its class
    {"CA3010071_1", sysNTNC, 3300, ss1001_3300, swGroundwater, oPublic, "CA", 1100, 1, 0, 7, 3, 1, 120, 0, 1, 0, 0, 8,
     8, 7, 8, 3, "0,2,4,62", 4.24 * kRevenueFactor, 0.032},
    {"CO0999413_3", sysCWS, 1500000, ss1m, swSurfacewater, oPrivate, "CO", 480000, 1, 1, 1, 25, 1, 35000.25, 1, 1, 1,
     2, 7, 8, 7, 8, 3, "0,1,3,22", 2.41 * kRevenueFactor, 0.062},
    {"DE0000777_1", sysCWS, 101, ss101_500, swSurfacewater, oPublic, "DE", 40, 0, 0, 20.125, 1, 0, 0, 0, 0, 0, 0, 0,
     0, 0, 0, 1, "0,1,4,51", 4.56 * kRevenueFactor, 0.039},
};

TEST_F(PWSRecordsTest, FixedFieldsOfTheBaselineFile) {
    TPWSRecords r(*config_);
    // An empty option name opens the baseline alone. Until the first Next both current records are
    // null.
    r.OpenFromCSVPair(kBase, "", 0);
    EXPECT_EQ(r.CurBasePWS(), nullptr);
    EXPECT_EQ(r.CurScenPWS(), nullptr);
    int line = 1;
    for (const FixedCase& c : kBaselineRecords) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(r.Next());
        EXPECT_EQ(r.CurScenPWS(), nullptr);
        const TPWSRecordObj& p = *r.CurBasePWS();
        EXPECT_EQ(r.BaseLine(), ++line);
        EXPECT_EQ(p.PWSId, c.id);
        EXPECT_EQ(p.SystemType, c.type);
        EXPECT_EQ(p.Population, c.population);
        EXPECT_EQ(p.SystemSize, c.size);
        EXPECT_EQ(p.SourceWater, c.source);
        EXPECT_EQ(p.Ownership, c.owner);
        EXPECT_EQ(p.State, c.state);
        EXPECT_EQ(p.Connections, c.connections);
        EXPECT_EQ(p.CCT, c.cct);
        EXPECT_EQ(p.First_ale, c.firstAle);
        // Exact comparison holds because the weights in the sample (12.5, 3.75, 7, 1, 20.125) are
        // exactly representable.
        EXPECT_EQ(p.SamplingWeight, c.weight);
        EXPECT_EQ(p.NumberEPs, c.numberEPs);
        EXPECT_EQ(p.LSL, c.lsl);
        EXPECT_EQ(p.NumberLSLs, c.numberLSLs);
        EXPECT_EQ(p.CCTPO4, c.po4);
        EXPECT_EQ(p.CCTPH, c.ph);
        EXPECT_EQ(p.CCTBoth, c.both);
        EXPECT_EQ(p.BaselinePO4Dose, c.po4Dose);
        EXPECT_EQ(p.Baselineph_wPh, c.wPh);
        EXPECT_EQ(p.Baselineph_woPh, c.woPh);
        EXPECT_EQ(p.Baselineph_woCCT, c.woCCT);
        EXPECT_EQ(p.Baselineph_wPO4Ph, c.wPO4Ph);
        EXPECT_EQ(p.Bin, c.bin);
        // The baseline file has no proxy groups, so these stay 0 for every record.
        EXPECT_EQ(p.Small_Correct, 0);
        EXPECT_EQ(p.Num_Proxies, 0);
        EXPECT_EQ(p.CategoryMembership, c.membership);
        EXPECT_NEAR(p.AvgRevenue, c.avgRevenue, 1e-12);
        EXPECT_NEAR(p.CostCapital, c.costCapital, 1e-15);
        EXPECT_TRUE(p.RunIt);
        EXPECT_EQ(p.Cost, 0);
        EXPECT_TRUE(p.InflatedPopulation.empty());
        EXPECT_EQ(p.PWSAnnualRevenue, 0);
    }
    // Past the last record Next keeps returning false; it does not throw or start again.
    EXPECT_FALSE(r.Next());
    EXPECT_FALSE(r.Next());
}

// ---------------------------------------------------------------- named fields

TEST_F(PWSRecordsTest, NamedValuesPostMappingAndValuesKeptFromTheSlot) {
    // The 8 named labels follow the 25 fixed ones.
    const std::vector<std::string> named = {"p_lsl", "p_lsl_r", "post_cct_p90_bin1", "post_cct_p90_bin2",
                                            "post_ff_p90_bin1", "Post_x", "lsl_cost", "p_source_chng_1"};
    // Stored values: "post_" turns 1 into 12 and 2 into 5, other values and
    // "Post_x" stay; "n/a" takes the previous stored value; the third record
    // has no p_source_chng_1 field and keeps the second record's value.
    const std::vector<std::vector<double>> expected = {
        {0, 0.25, 12, 5, 3, 1, 1234.5, 0.001},
        {1, 0.8, 5, 12, 12, 2, 2, 0.5},
        {0, 0.1, 3, 3, 5, 0, 99, 0.5},
        {1, 0.9, 12, 12, 12, 1, 2.5e6, 0},
        {0, 0.05, 5, 5, 5, 2, -7.25, 1},
    };
    TPWSRecords r(*config_);
    r.OpenFromCSVPair(kBase, "");
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(r.Next());
        const TPWSRecordObj& p = *r.CurBasePWS();
        // 25 fixed plus 8 named gives 33 names. Index 32 is the last named label.
        ASSERT_EQ(p.fVarNames().size(), 33u);
        EXPECT_EQ(p.fVarNames()[0], "PWSID");
        EXPECT_EQ(p.fVarNames()[32], "p_source_chng_1");
        // One entry per label from position 19 on; the fixed ones hold 0.
        EXPECT_EQ(p.fVars().size(), 6u + named.size());
        for (const char* fixed : {"Baselineph_woPh", "Baselineph_wPO4Ph", "Bin", "Num_Proxies"})
            EXPECT_EQ(p.fVars().at(fixed), 0) << fixed;
        // Position 18, the last fixed label before 19, gets no entry.
        EXPECT_EQ(p.fVars().count("Baselineph_wPh"), 0u);
        for (size_t k = 0; k < named.size(); ++k) EXPECT_EQ(p.fVars().at(named[k]), expected[i][k]) << named[k];
    }
    const auto messages = sink_.messages();
    ASSERT_EQ(messages.size(), 1u);
    // 31 is position 25 + 6, lsl_cost being the seventh named label. This is a warning and not an
    // error, and it is the only message for the whole file.
    EXPECT_EQ(messages[0].rfind("'n/a' is not a valid floating point value 31 lsl_cost", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find("line 3 of " + kBase), std::string::npos) << messages[0];
    EXPECT_EQ(sink_.kinds()[0], MessageKind::Warning);
}

// The second record's empty first named field takes position 24's stored value, which is 0 because
// Num_Proxies is a fixed entry. This agrees with the previous-position rule.
TEST_F(PWSRecordsTest, NamedFieldThatIsNoNumberTakesThePreviousValue) {
    // Positions 25..31; "abc" at 31 labelled P_xyz takes the value of 30.
    const std::string base =
        write("b.csv", crlf({header({"a", "b", "c", "d", "e", "f", "P_xyz"}),
                             rec({}, {"1", "2", "3", "4", "5", "6.5", "abc"}),
                             rec({{0, "X_2"}}, {"", "2", "3", "4", "5", "6", "7"})}));
    TPWSRecords r(*config_);
    r.OpenFromCSVPair(base, "");
    ASSERT_TRUE(r.Next());
    EXPECT_EQ(r.CurBasePWS()->fVars().at("P_xyz"), 6.5);
    ASSERT_TRUE(r.Next());
    EXPECT_EQ(r.CurBasePWS()->fVars().at("a"), 0);  // an empty field 25 takes 0
    const auto messages = sink_.messages();
    ASSERT_EQ(messages.size(), 2u);
    // A message gives the quoted text, the position, the label and "(line N of path)".
    EXPECT_EQ(messages[0], "'abc' is not a valid floating point value 31 P_xyz (line 2 of " + base + ")");
    EXPECT_EQ(messages[1], "'' is not a valid floating point value 25 a (line 3 of " + base + ")");
}

// ---------------------------------------------------------------- pairing and groups

struct GroupCase {
    // The costs of members a, b and c, assigned in the order the members are returned.
    double costs[3];
    char cheapest;  // the member that comes back
};

class ProxyGroupTest : public PWSRecordsTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(ProxyGroupTest, PairsEveryOptionRecordAndReturnsTheCheapestMember) {
    const GroupCase& g = GetParam();
    TPWSRecords r(*config_);
    r.OpenFromCSVPair(kBase, kScen);
    struct Step {
        std::string scen, base;
        int32_t numProxies, smallCorrect;
        int64_t scenLine, baseLine;
    };
    const std::string back = std::string("CA3010071_1") + g.cheapest;
    const int64_t backLine = 4 + (g.cheapest - 'a');
    const std::vector<Step> steps = {
        {"AL0000001_1", "AL0000001_1", 0, 0, 2, 2},  {"AZ0400213_2", "AZ0400213_2", 0, 0, 3, 3},
        {"CA3010071_1a", "CA3010071_1", 3, 1, 4, 4}, {"CA3010071_1b", "CA3010071_1", 3, 2, 5, 4},
        {"CA3010071_1c", "CA3010071_1", 3, 3, 6, 4}, {back, "CA3010071_1", 0, g.cheapest - 'a' + 1, backLine, 4},
        {"CO0999413_3", "CO0999413_3", 0, 0, 7, 5},  {"DE0000777_1", "DE0000777_1", 0, 0, 8, 6},
    };
    // Seeds from the identifiers' digits without zeros.
    const std::map<std::string, int32_t> seeds = {{"AL0000001_1", 11},      {"AZ0400213_2", 42132},
                                                  {"CA3010071_1", 31711},   {"CO0999413_3", 9994133},
                                                  {"DE0000777_1", 7771}};
    int member = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.scen);
        ASSERT_TRUE(r.Next());
        TPWSRecordObj* scen = r.CurScenPWS();
        EXPECT_EQ(scen->PWSId, s.scen);
        EXPECT_EQ(r.CurBasePWS()->PWSId, s.base);
        EXPECT_EQ(scen->Num_Proxies, s.numProxies);
        EXPECT_EQ(scen->Small_Correct, s.smallCorrect);
        EXPECT_EQ(r.ScenLine(), s.scenLine);
        EXPECT_EQ(r.BaseLine(), s.baseLine);
        // Both seeds come from the baseline identifier, so all three members share 31711. For
        // example, the non-zero digits of AZ0400213_2 are 4, 2, 1, 3, 2, giving 42132.
        EXPECT_EQ(r.UserRandSeedS(), seeds.at(s.base));
        EXPECT_EQ(r.UserRandSeedB(), seeds.at(s.base));
        // Costs are given only while Num_Proxies is above 0, that is to the three members. The
        // cheapest is chosen from these costs when the group's last member has been returned.
        if (scen->Num_Proxies > 0) scen->Cost = g.costs[member++];
    }
    // After the last step the option record still holds the named values of its last line.
    EXPECT_EQ(r.CurScenPWS()->fVars().at("pp_lsl_replaced_vol_pct_1"), 0.5);
    EXPECT_FALSE(r.Next());
    EXPECT_FALSE(r.Next());
    EXPECT_TRUE(sink_.messages().size() == 1u);  // the "n/a" of the baseline file only
}

// The tie and NaN cases show that a later member replaces the current choice only when its cost is
// strictly lower.
INSTANTIATE_TEST_SUITE_P(
    Costs, ProxyGroupTest,
    ::testing::Values(GroupCase{{5, 3, 3}, 'b'},  // a tie keeps the earlier member
                      GroupCase{{3, 3, 5}, 'a'}, GroupCase{{5, 4, 3}, 'c'},
                      GroupCase{{std::numeric_limits<double>::quiet_NaN(), 8, 7}, 'c'},  // NaN never wins
                      GroupCase{{9e99, 9e99, 1e100}, 'a'}));  // nothing below the start: the first

TEST_F(PWSRecordsTest, OptionRecordThatDoesNotPairIsAMismatch) {
    TPWSRecords r(*config_);
    r.OpenFromCSVPair(kBase, kUnpaired);
    ASSERT_TRUE(r.Next());
    EXPECT_EQ(r.CurScenPWS()->PWSId, "AL0000001_1");
    for (int attempt = 0; attempt < 2; ++attempt) {  // the error stays
        try {
            r.Next();
            FAIL() << "no error";
        } catch (const EPWSRecordsError& e) {
            const std::string m = e.what();
            EXPECT_EQ(m.rfind("Mismatch", 0), 0u) << m;
            EXPECT_NE(m.find("\"AZ0400213_3b\" (line 3 of " + kUnpaired + ")"), std::string::npos) << m;
            EXPECT_NE(m.find("\"AZ0400213_2\" (line 3 of " + kBase + ")"), std::string::npos) << m;
            EXPECT_EQ(e.FileName(), kUnpaired);
            EXPECT_EQ(e.Line(), 3);
        }
    }
}

// An option identifier pairs when it equals the baseline identifier or adds exactly one lower-case
// letter to it. Another digit, an upper-case letter or two letters each make Next throw.
TEST_F(PWSRecordsTest, PairingByIdentifierLessOneLowerCaseLetter) {
    struct Case {
        std::string base, scen;
        bool pairs;
    };
    const Case cases[] = {
        {"X_2", "X_2b", true}, {"X_3", "X_2b", false}, {"X_2", "X_2B", false},
        {"X_2", "X_2", true},  {"X_2", "X_2ab", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base + " / " + c.scen);
        const std::string b = write("b.csv", crlf({header(), rec({{0, c.base}})}));
        const std::string s = write("s.csv", crlf({header(), rec({{0, c.scen}})}));
        TPWSRecords r(*config_);
        r.OpenFromCSVPair(b, s);
        if (c.pairs) {
            EXPECT_TRUE(r.Next());
            EXPECT_FALSE(r.Next());
        } else {
            EXPECT_THROW(r.Next(), EPWSRecordsError);
        }
    }
}

// With no baseline file the base record stays null on every step. The group is still reduced to
// one member, and with all costs 0 member a is returned.
TEST_F(PWSRecordsTest, OptionOnlyAndBaselineOnlyWalks) {
    TPWSRecords r(*config_);
    r.OpenFromCSVPair("", kScen);
    std::vector<std::string> ids;
    while (r.Next()) {
        EXPECT_EQ(r.CurBasePWS(), nullptr);
        ids.push_back(r.CurScenPWS()->PWSId + ":" + std::to_string(r.CurScenPWS()->Num_Proxies));
    }
    // All members cost 0: the first comes back.
    EXPECT_EQ(ids, (std::vector<std::string>{"AL0000001_1:0", "AZ0400213_2:0", "CA3010071_1a:3", "CA3010071_1b:3",
                                             "CA3010071_1c:3", "CA3010071_1a:0", "CO0999413_3:0", "DE0000777_1:0"}));

    // A baseline file may hold groups of its own.
    const std::string b = write("b.csv", crlf({header(), rec({{0, "Y_1a"}, {23, "1"}, {24, "2"}}),
                                               rec({{0, "Y_1b"}, {23, "2"}, {24, "2"}}), rec({{0, "Y_2"}})}));
    // The same reader is reopened on a different pair, and the walk starts from scratch.
    r.OpenFromCSVPair(b, "");
    ids.clear();
    while (r.Next()) {
        TPWSRecordObj* p = r.CurBasePWS();
        ids.push_back(p->PWSId + ":" + std::to_string(p->Num_Proxies));
        // Y_1a costs 2 and Y_1b costs 1, so Y_1b is returned once more with Num_Proxies 0 before
        // Y_2.
        if (p->Num_Proxies > 0) p->Cost = p->PWSId == "Y_1a" ? 2 : 1;
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"Y_1a:2", "Y_1b:2", "Y_1b:0", "Y_2:0"}));
}

TEST_F(PWSRecordsTest, NothingOpenHeaderOnlyAndReopening) {
    TPWSRecords r(*config_);
    // Before any opening, Next returns false and both seeds are 0.
    EXPECT_FALSE(r.Next());
    EXPECT_EQ(r.UserRandSeedB(), 0);
    EXPECT_EQ(r.UserRandSeedS(), 0);

    const std::string h = write("h.csv", crlf({header()}));
    // The same header-only file serves as both baseline and option. It yields no records and no
    // error.
    r.OpenFromCSVPair(h, h);
    EXPECT_FALSE(r.Next());
    EXPECT_FALSE(r.Next());

    // A new opening starts again from the first record.
    r.OpenFromCSVPair(kBase, kScen);
    ASSERT_TRUE(r.Next());
    ASSERT_TRUE(r.Next());
    EXPECT_EQ(r.CurScenPWS()->PWSId, "AZ0400213_2");
    r.OpenFromCSVPair(kBase, kScen);
    ASSERT_TRUE(r.Next());
    EXPECT_EQ(r.CurScenPWS()->PWSId, "AL0000001_1");
    // 11 from the non-zero digits of AL0000001_1.
    EXPECT_EQ(r.UserRandSeedB(), 11);

    // An opening that fails leaves the walk in progress as it was.
    EXPECT_THROW(r.OpenFromCSVPair(kBase, (dir_ / "missing.csv").string()), EPWSRecordsError);
    // The failed opening neither clears the current records nor moves the walk, and the next step
    // continues from AL0000001_1.
    EXPECT_EQ(r.CurScenPWS()->PWSId, "AL0000001_1");
    ASSERT_TRUE(r.Next());
    EXPECT_EQ(r.CurScenPWS()->PWSId, "AZ0400213_2");
}

// When one file runs out first, the walk ends, the remaining systems are skipped and a single
// warning names both files and lines. No error is thrown.
TEST_F(PWSRecordsTest, FilesOfDifferentLengthEndTheWalkWithAWarning) {
    const std::string two = write("two.csv", crlf({header(), rec({{0, "X_1"}}), rec({{0, "X_2"}})}));
    const std::string one = write("one.csv", crlf({header(), rec({{0, "X_1"}})}));
    struct Case {
        std::string base, scen, warning;
    };
    const Case cases[] = {
        {two, one, "The option sample " + one + " ends at line 2 while the baseline sample " + two +
                       " holds further records from line 3; those systems are not run"},
        {one, two, "The baseline sample " + one + " ends at line 2 while the option sample " + two +
                       " holds further records from line 3; those systems are not run"},
    };
    for (const Case& c : cases) {
        // The sink belongs to the fixture, so it is cleared to keep each case's message list
        // separate.
        sink_.clear();
        TPWSRecords r(*config_);
        r.OpenFromCSVPair(c.base, c.scen);
        EXPECT_TRUE(r.Next());
        EXPECT_FALSE(r.Next());
        EXPECT_FALSE(r.Next());
        EXPECT_EQ(sink_.messages(), std::vector<std::string>{c.warning});
    }
}

// ---------------------------------------------------------------- records without source

TEST_F(PWSRecordsTest, RecordWithoutSourceKeepsItsIdentifierAndGroupSize) {
    // X_2 has "-" as its source in both files, and in the option file so does group member X_3a.
    const std::string b = write("b.csv", crlf({header(), rec({{0, "X_1"}, {2, "900"}}), rec({{0, "X_2"}, {4, "-"}}),
                                               rec({{0, "X_3"}})}));
    const std::string s = write(
        "s.csv", crlf({header(), rec({{0, "X_1"}, {2, "900"}}), rec({{0, "X_2"}, {4, "-"}}),
                       rec({{0, "X_3a"}, {4, "-"}, {23, "1"}, {24, "2"}}), rec({{0, "X_3b"}, {23, "2"}, {24, "2"}})}));
    TPWSRecords r(*config_);
    r.OpenFromCSVPair(b, s);
    ASSERT_TRUE(r.Next());
    ASSERT_TRUE(r.Next());
    EXPECT_EQ(r.CurScenPWS()->PWSId, "X_2");
    EXPECT_EQ(r.CurBasePWS()->PWSId, "X_2");
    // A record without source is returned but marked not to be run, in both files.
    EXPECT_FALSE(r.CurScenPWS()->RunIt);
    EXPECT_FALSE(r.CurBasePWS()->RunIt);
    // The seed still comes from the identifier X_2.
    EXPECT_EQ(r.UserRandSeedS(), 2);
    // 900 is the population of X_1. The slot keeps the previous record's values, and only the
    // identifier and group size of this line are taken.
    EXPECT_EQ(r.CurScenPWS()->Population, 900);  // nothing else of the line is read
    // The group's member without source is counted but never the cheapest.
    ASSERT_TRUE(r.Next());
    EXPECT_EQ(r.CurScenPWS()->PWSId, "X_3a");
    EXPECT_EQ(r.CurScenPWS()->Num_Proxies, 2);
    EXPECT_FALSE(r.CurScenPWS()->RunIt);
    ASSERT_TRUE(r.Next());
    EXPECT_EQ(r.CurScenPWS()->PWSId, "X_3b");
    // The large cost shows that X_3b is chosen even though X_3a has no cost, because X_3a cannot
    // be chosen.
    r.CurScenPWS()->Cost = 1e30;
    ASSERT_TRUE(r.Next());
    EXPECT_EQ(r.CurScenPWS()->PWSId, "X_3b");
    EXPECT_EQ(r.CurScenPWS()->Num_Proxies, 0);
    EXPECT_EQ(r.CurBasePWS()->PWSId, "X_3");
    EXPECT_FALSE(r.Next());
}

// ---------------------------------------------------------------- text form

TEST_F(PWSRecordsTest, LineEndsQuotedFieldsAndBlankLinesAtTheEnd) {
    // The identifier uses doubled quotes inside quotes, State is quoted with a comma, the
    // population category is an empty quoted field, and S_3's owner continues after its closing
    // quote.
    const std::vector<std::string> lines = {header(), rec({{0, "\"Q,\"\"1\"\"_1\""}, {7, "\"T,X\""}}),
                                            rec({{0, "R_2"}, {6, "\"\""}, {8, "\"Private\""}}),
                                            rec({{0, "S_3"}, {8, "\"Pri\"vate"}})};
    auto join = [&](const std::string& end, bool lastEnd) {
        std::string s;
        for (size_t i = 0; i < lines.size(); ++i) s += lines[i] + (i + 1 < lines.size() || lastEnd ? end : "");
        return s;
    };
    // The variants are CR LF, LF, bare CR, no end on the last line, trailing blank lines, and
    // three prefix bytes before the header. Each must read the same three records.
    const std::string variants[] = {join("\r\n", true), join("\n", true), join("\r", true), join("\r\n", false),
                                    join("\n", false) + "\n\n\r\n", "\xEF\xBB\xBF" + join("\r\n", true)};
    for (const std::string& v : variants) {
        const std::string f = write("v.csv", v);
        TPWSRecords r(*config_);
        r.OpenFromCSVPair(f, "");
        ASSERT_TRUE(r.Next());
        // The doubled quotes become single quotes and the comma stays inside the field.
        EXPECT_EQ(r.CurBasePWS()->PWSId, "Q,\"1\"_1");
        // "T,X" is cut to two characters, as IdentifierAndStateAreCut also shows.
        EXPECT_EQ(r.CurBasePWS()->State, "T,");
        EXPECT_EQ(r.CurBasePWS()->fVars().at("v2"), 2);
        ASSERT_TRUE(r.Next());
        EXPECT_EQ(r.CurBasePWS()->PWSId, "R_2");
        EXPECT_EQ(r.CurBasePWS()->Ownership, oPrivate);
        ASSERT_TRUE(r.Next());
        EXPECT_EQ(r.CurBasePWS()->PWSId, "S_3");
        EXPECT_EQ(r.CurBasePWS()->Ownership, oPrivate);  // "Pri" in quotes, then "vate"
        // Blank lines at the end are not counted and raise no error, while a blank line before a
        // record is an error in the bad-input cases.
        EXPECT_EQ(r.BaseLine(), 4);
        EXPECT_FALSE(r.Next());
    }
}

TEST_F(PWSRecordsTest, IdentifierAndStateAreCut) {
    // 202 characters, of which only the first 200 are kept.
    const std::string longId = std::string(195, 'A') + "12345_1";  // 202 characters
    const std::string f = write("b.csv", crlf({header(), rec({{0, longId}, {7, "TEXAS"}})}));
    TPWSRecords r(*config_);
    r.OpenFromCSVPair(f, "");
    ASSERT_TRUE(r.Next());
    EXPECT_EQ(r.CurBasePWS()->PWSId, longId.substr(0, 200));
    EXPECT_EQ(r.CurBasePWS()->State, "TE");
    // The cut removes "_1", so the seed is made from the remaining digits, 12345, and not 123451.
    EXPECT_EQ(r.UserRandSeedB(), 12345);  // the seed of the cut identifier
}

TEST_F(PWSRecordsTest, LinesLongerThanTheReadBlockAndACrLfAcrossBlocks) {
    // The header's CR is the last byte of the first 1 MiB block and its LF the
    // first byte of the next; the header itself fills the whole block.
    std::string head = header({"v1"}) + ",";
    // The header is padded with one long label so that its length is 2^20 - 1 bytes. Its CR then
    // sits at the last index of the first block and its LF at the first index of the second.
    head += std::string((size_t(1) << 20) - 1 - head.size(), 'w');
    ASSERT_EQ(head.size(), (size_t(1) << 20) - 1);
    const std::string f = write("big.csv", head + "\r\n" + rec({{0, "X_1"}}, {"1", "2"}) + "\r\n" +
                                               rec({{0, "X_2"}}, {"3", "4"}));
    TPWSRecords r(*config_);
    r.OpenFromCSVPair(f, "");
    ASSERT_TRUE(r.Next());
    EXPECT_EQ(r.BaseLine(), 2);
    // The second record value, 2, is stored under the long padding label, the header's last.
    EXPECT_EQ(r.CurBasePWS()->fVars().at(head.substr(head.rfind(',') + 1)), 2);
    ASSERT_TRUE(r.Next());
    EXPECT_EQ(r.CurBasePWS()->fVars().at("v1"), 3);
    EXPECT_FALSE(r.Next());
}

// The bits are compared with memcmp, so -0 must stay negative zero and every value must round
// exactly as from_chars rounds it.
TEST_F(PWSRecordsTest, NamedValuesReadExactlyAsFromChars) {
    // Short decimals, the limits of 15 digits, and texts of other forms;
    // from_chars gives the correctly rounded value each must be read as.
    const std::vector<std::string> texts = {
        "0",     "-0",     "1",    "0.02",  "4637.549", "2.466",  ".5",  "5.", "-.25", "-7.25", "0.1",
        "0.3",   "0.7",    "1.1",  "123456789012345",   "999999999999999", "1234567890123456",
        "0.000000000000001", "0.00000000000001", "0.123456789012345", "12345678.9012345", "1e-3", "2.5E6",
        "0.30000000000000004", "00000000000000012.5", "-0.000"};
    std::vector<std::string> labels;
    for (size_t k = 0; k < texts.size(); ++k) labels.push_back("v" + std::to_string(k));
    const std::string f = write("n.csv", crlf({header(labels), rec({}, texts)}));
    TPWSRecords r(*config_);
    r.OpenFromCSVPair(f, "");
    ASSERT_TRUE(r.Next());
    for (size_t k = 0; k < texts.size(); ++k) {
        double expected = 0;
        const std::string& t = texts[k];
        // The reference is computed by from_chars itself, and the assertion checks that it
        // consumed the whole text.
        ASSERT_EQ(std::from_chars(t.data(), t.data() + t.size(), expected).ptr, t.data() + t.size()) << t;
        const double got = r.CurBasePWS()->fVars().at(labels[k]);
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << t << ": " << got << " for " << expected;
    }
    // All these forms are accepted without a warning.
    EXPECT_TRUE(sink_.messages().empty());
}

TEST_F(PWSRecordsTest, LinesOfManyThousandCharactersEndedEachWay) {
    // 2,000 named values of five characters: lines of over 10,000 characters,
    // longer than the stretch a line end is looked for in at once.
    std::vector<std::string> labels, first, second;
    for (int k = 0; k < 2000; ++k) {
        labels.push_back("v" + std::to_string(k));
        first.push_back(std::to_string(k % 10) + ".125");
        second.push_back(std::to_string(k % 7) + ".375");
    }
    const std::vector<std::string> lines = {header(labels), rec({{0, "X_1"}}, first), rec({{0, "X_2"}}, second)};
    // end is a copy of each literal, which makes the == comparisons in the trace compare strings
    // and not pointers.
    for (const std::string end : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(end == "\r" ? "CR" : end == "\n" ? "LF" : "CR LF");
        std::string text;
        for (const auto& l : lines) text += l + end;
        const std::string f = write("long.csv", text);
        TPWSRecords r(*config_);
        r.OpenFromCSVPair(f, "");
        ASSERT_TRUE(r.Next());
        EXPECT_EQ(r.CurBasePWS()->PWSId, "X_1");
        // 1999 % 10 is 9, so the value is 9.125.
        EXPECT_EQ(r.CurBasePWS()->fVars().at("v1999"), 9.125);
        ASSERT_TRUE(r.Next());
        EXPECT_EQ(r.CurBasePWS()->PWSId, "X_2");
        EXPECT_EQ(r.CurBasePWS()->fVars().at("v0"), 0.375);
        EXPECT_EQ(r.CurBasePWS()->fVars().at("v1999"), 4.375);  // 1999 = 7 x 285 + 4
        EXPECT_EQ(r.BaseLine(), 3);
        EXPECT_FALSE(r.Next());
    }
}

// ---------------------------------------------------------------- bad input

struct BadCase {
    const char* name;
    std::vector<std::string> lines;  // the baseline file, CR LF ended
    bool atOpen;
    const char* message;  // the start of the error text
    int64_t line;
};

const BadCase kBadCases[] = {
    {"short line", {header(), rec({}), "X_2,1,500,100,GW,0,2,TX,Public,0,1,1,0,0,0,0,0,0,0,0,0,0,1,0"}, false,
     "The line has 24 fields, fewer than the 25 fixed fields", 3},
    {"more fields than labels", {header(), rec({}, {"1", "2", "3"})}, false,
     "The line has 28 fields, more than the 27 labels of the header", 2},
    {"unknown source text", {header(), rec({{4, "ground water"}})}, false,
     "Invalid Source Water string: ground water (field 4 \"SourceWater\"", 2},
    {"population not an integer", {header(), rec({}), rec({{2, "12.5"}})}, false,
     "'12.5' is not a valid integer value (field 2 \"Population\"", 3},
    {"weight not a number", {header(), rec({{10, "1;5"}})}, false,
     "'1;5' is not a valid floating point value (field 10 \"Weight\"", 2},
    {"lead lines not a number", {header(), rec({{13, "many"}})}, false,
     "'many' is not a valid floating point value (field 13 \"NumberLSLs\"", 2},
    {"bin not an integer", {header(), rec({{22, ""}})}, false, "'' is not a valid integer value (field 22 \"Bin\"", 2},
    {"group size not an integer", {header(), rec({{24, "two"}})}, false,
     "'two' is not a valid integer value (field 24 \"Num_Proxies\"", 2},
    {"quote not closed", {header(), rec({{0, "\"X_1"}})}, false, "A quoted field is not closed", 2},
    {"blank line before a record", {header(), rec({}), "", rec({{0, "X_2"}})}, false, "The line is empty", 3},
    {"group broken off",
     {header(), rec({{0, "X_1a"}, {24, "3"}}), rec({{0, "X_1b"}, {24, "3"}}), rec({{0, "X_2"}})},
     false, "The proxy group that begins at line 2 ends after 2 of its 3 members", 4},
    {"group sizes differ", {header(), rec({{0, "X_1a"}, {24, "3"}}), rec({{0, "X_1b"}, {24, "2"}})}, false,
     "Num_Proxies 2 differs from the 3 of the proxy group that begins at line 2", 3},
    {"group too large", {header(), rec({{0, "X_1a"}, {24, "12"}})}, false,
     "A proxy group of 12 members is larger than the 11 a sample file may hold", 2},
    {"file ends inside a group", {header(), rec({{0, "X_1a"}, {24, "2"}})}, false,
     "The file ends inside the proxy group that begins at line 2: 1 of its 2 members were read", 2},
    {"identifier without digits", {header(), rec({}), rec({{0, "X_0"}})}, false,
     "No seed can be made from the identifier \"X_0\"", 3},
    {"header too short", {"PWSID,SystemType,Population"}, true,
     "The header has 3 labels; a sample file has at least the 25 fixed fields", 1},
    {"empty file", {}, true, "The sample file has no header line", 1},
};

class BadInputTest : public PWSRecordsTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadInputTest, NamesTheFileAndTheLineAndKeepsWhatWasRead) {
    const BadCase& c = GetParam();
    const std::string f = write("bad.csv", crlf(c.lines));
    TPWSRecords r(*config_);
    if (c.atOpen) {
        try {
            r.OpenFromCSVPair(f, "");
            FAIL() << "no error";
        } catch (const EPWSRecordsError& e) {
            EXPECT_EQ(std::string(e.what()), std::string(c.message) + " (line 1 of " + f + ")");
            EXPECT_EQ(e.Line(), 1);
            EXPECT_EQ(e.FileName(), f);
        }
        // After a failed opening there is nothing to walk.
        EXPECT_FALSE(r.Next());
        return;
    }
    r.OpenFromCSVPair(f, "");
    std::string lastId;
    int32_t lastPopulation = 0;
    for (int attempt = 0;; ++attempt) {
        // Ten steps are more than any case's good records, so a missing error ends the test rather
        // than looping.
        ASSERT_LT(attempt, 10) << "no error";
        try {
            if (!r.Next()) FAIL() << "the walk ended without an error";
            lastId = r.CurBasePWS()->PWSId;
            lastPopulation = r.CurBasePWS()->Population;
        } catch (const EPWSRecordsError& e) {
            const std::string m = e.what();
            EXPECT_EQ(m.rfind(c.message, 0), 0u) << m;
            EXPECT_NE(m.find("line " + std::to_string(c.line) + " of " + f + ")"), std::string::npos) << m;
            EXPECT_EQ(e.Line(), c.line);
            EXPECT_EQ(e.FileName(), f);
            break;
        }
    }
    // The record returned before the failing line is still there as read,
    // and the reader does not go on past the error.
    if (!lastId.empty()) {
        ASSERT_NE(r.CurBasePWS(), nullptr);
        EXPECT_EQ(r.CurBasePWS()->PWSId, lastId);
        EXPECT_EQ(r.CurBasePWS()->Population, lastPopulation);
    }
    // Once an error has been thrown, every later Next throws again rather than skipping the bad
    // line.
    EXPECT_THROW(r.Next(), EPWSRecordsError);
}

// Test names may hold only letters, digits and underscores, so every other character of a case
// name becomes '_'.
INSTANTIATE_TEST_SUITE_P(Cases, BadInputTest, ::testing::ValuesIn(kBadCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST_F(PWSRecordsTest, MissingFileIsNamed) {
    const std::string missing = (dir_ / "nowhere" / "base.csv").string();
    TPWSRecords r(*config_);
    try {
        r.OpenFromCSVPair(kBase, missing);
        FAIL() << "no error";
    } catch (const EPWSRecordsError& e) {
        // The text begins with the missing path and a colon, followed by the system's reason. The
        // line is 0 because no line was read.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot open sample file " + missing + ": ", 0), 0u) << e.what();
        EXPECT_EQ(e.FileName(), missing);
        EXPECT_EQ(e.Line(), 0);
    }
    // A Windows-style folder separator in a stored name still opens.
    const std::string backslashed = kSamples.substr(0, kSamples.size() - 1) + "\\baseline.csv";
    r.OpenFromCSVPair(backslashed, "");
    EXPECT_TRUE(r.Next());
}

// ---------------------------------------------------------------- membership and flows

TEST_F(PWSRecordsTest, CategoryMembershipByTypeOwnerSourceAndSize) {
    struct Case {
        const char *type, *owner, *source, *population, *membership;
    };
    // 5 + 36 (public) + 18 (non-community) + 9 (surface) + size ordinal.
    const Case cases[] = {
        {"1", "Private", "GW", "25", "0,1,3,5"},      {"1", "Private", "SW", "1000001", "0,1,3,22"},
        {"2", "Private", "SW", "1000001", "0,2,3,40"}, {"1", "Public", "GW", "100000", "0,1,4,47"},
        {"2", "Public", "SW", "2000", "0,2,4,71"},    {"3", "Public", "Surface water", "1000001", "0,2,4,76"},
        {"1", "Public", "GW", "100", "0,1,4,41"},     {"1", "Public", "GW", "-4", "0,1,4,41"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.membership);
        const std::string f =
            write("b.csv", crlf({header(), rec({{1, c.type}, {2, c.population}, {4, c.source}, {8, c.owner}})}));
        TPWSRecords r(*config_);
        r.OpenFromCSVPair(f, "");
        ASSERT_TRUE(r.Next());
        EXPECT_EQ(r.CurBasePWS()->CategoryMembership, c.membership);
        // The last position names the default category of the same owner,
        // source and type.
        const size_t position = static_cast<size_t>(std::stoi(std::string(c.membership).substr(6)));
        ASSERT_LE(position, config_->OCategoryDefs.size());
        const std::string name = config_->OCategoryDefs[position - 1]->Name;
        const std::string owner = std::string(",") + (c.owner == std::string("Private") ? "Private" : "Public");
        const std::string source = c.source[0] == 'S' ? ",Surface" : ",Ground";
        const std::string type = c.type == std::string("1") ? ",CWS" : ",NTNCWS";
        EXPECT_TRUE(name.ends_with(owner + source + type)) << name;
    }
}

TEST_F(PWSRecordsTest, FlowsPerEntryPointAndAnnualRevenue) {
    TPWSRecords r(*config_);
    r.OpenFromCSVPair(kBase, "");
    ASSERT_TRUE(r.Next());
    ASSERT_TRUE(r.Next());  // AZ0400213_2: public, surface water, 2000 people
    TPWSRecordObj& az = *r.CurBasePWS();
    double a = 0, d = 0;
    // The flows are returned through a and d. The call also sets PWSAnnualRevenue.
    az.GetFlows(2, 17, *config_, a, d);
    // 2000^0.99703 x 0.14004 x 0.001 / 2; the D product 2000^0.94573 x 0.59028
    // x 0.001 / 2 is larger than twice it.
    EXPECT_NEAR(a, 0.1369140580911552, 1e-12);
    EXPECT_NEAR(d, 0.39076096257246884, 1e-12);
    EXPECT_NEAR(az.PWSAnnualRevenue, 284760.0175997682, 1e-6);
    ASSERT_TRUE(r.Next());
    ASSERT_TRUE(r.Next());  // CO0999413_3: private, surface water, 1500000 people
    TPWSRecordObj& co = *r.CurBasePWS();
    co.GetFlows(25, 1, *config_, a, d);
    EXPECT_NEAR(a, 8.715361362776799, 1e-10);
    EXPECT_NEAR(d, 17.430722725553597, 1e-10);  // twice the A flow
    EXPECT_NEAR(co.PWSAnnualRevenue, 10303091.409947444, 1e-4);
    // With 0 as the first argument, both flows and the annual revenue come out infinite.
    co.GetFlows(0, 1, *config_, a, d);
    EXPECT_EQ(a, std::numeric_limits<double>::infinity());
    EXPECT_EQ(d, std::numeric_limits<double>::infinity());
    EXPECT_EQ(co.PWSAnnualRevenue, std::numeric_limits<double>::infinity());
}

}  // namespace

// "v1" appears twice in the header. The record holds one entry for it, set from the later column
// (3 and then 6), and the records of one file share one layout of names.
TEST_F(PWSRecordsTest, ALabelGivenTwiceNamesOneValueThatItsLastColumnSets) {
    const std::string base = write("twice.csv", crlf({header({"v1", "v2", "v1"}), rec({}, {"1", "2", "3"}),
                                                      rec({{0, "X_2"}}, {"4", "5", "6"})}));
    TPWSRecords r(*config_);
    r.OpenFromCSVPair(base, "");
    ASSERT_TRUE(r.Next());
    const TNamedValues& first = r.CurBasePWS()->fVars();
    EXPECT_EQ(first.count("v1"), 1u);
    EXPECT_EQ(first.at("v1"), 3);
    EXPECT_EQ(first.at("v2"), 2);
    const auto layout = first.Layout();
    ASSERT_TRUE(r.Next());
    // The records of one file share their names; only the values change.
    EXPECT_EQ(r.CurBasePWS()->fVars().Layout(), layout);
    EXPECT_EQ(r.CurBasePWS()->fVars().at("v1"), 6);
    EXPECT_EQ(r.CurBasePWS()->fVars().at("v2"), 5);
}
