// The baseline and option copies on small samples (tests/fixtures/rostrel/
// samples) and in-memory variable sets whose constants give known values.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "apps/rostrel/database_compare.h"
#include "apps/rostrel/sample_copy.h"
#include "common/cost_vars.h"
#include "common/cost_vars_test_util.h"
#include "common/random_giver.h"
#include "platform/numtext.h"
#include "platform/random.h"
#include "platform/textio.h"
#include "rostrel/rostrel_test_util.h"
#include "test_util.h"

using namespace quor;
using namespace quor::testutil;

namespace {

const std::string kSamples = std::string(QUOR_FIXTURES_DIR) + "/rostrel/samples/";

// The file is opened in binary mode, so "\r\n", byte-order marks and zero bytes land unchanged.
// The stream is a temporary that is closed at the end of the statement, so the file is complete
// before the next line reads it. A failed write is not reported.
void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The new database of the copy tests. Size classes of the fixture systems:
// WI0000001 3, OH0000002 9, MO000003A 1, ND0000004 4; sources GW, "Surface
// water", "Ground water", SW.
std::unique_ptr<TCostVars> newVariables() {
    // The three rows flagged Y in the first column get their values per size class in the value
    // table's second column. bin_distr, flagged Y in the second column, gets its values per source
    // in the third.
    auto desc = descTable({{"perc_lsl", "Y", "N", "N", "N", "N", "Constant"},
                           {"p_inventory", "Y", "N", "N", "N", "N", "Constant"},
                           {"numb_ha", "Y", "N", "N", "N", "N", "Constant"},
                           {"bin_distr", "N", "Y", "N", "N", "N", "Constant"},
                           {"cost_lead_kit", "N", "N", "N", "N", "N", "Constant"},
                           {"p_new_flag", "N", "N", "N", "N", "N", "Constant"},
                           {"u_one", "N", "N", "N", "N", "N", "Uniform"},
                           {"u_two", "N", "N", "N", "N", "N", "Uniform"}},
                          false);
    // Size classes 1, 3, 4 and 9 cover the fixture systems MO000003A, WI0000001, ND0000004 and
    // OH0000002. The two uniform rows carry the bounds 0 and 1 in their extra fields.
    auto values = valueTable({{"perc_lsl", "1", "", "", "", "", "0.11"},
                              {"perc_lsl", "3", "", "", "", "", "0.33"},
                              {"perc_lsl", "4", "", "", "", "", "0.44"},
                              {"perc_lsl", "9", "", "", "", "", "0.99"},
                              // Probabilities 1 and 0 decide the current value whatever the draw.
                              {"p_inventory", "1", "", "", "", "", "1"},
                              {"p_inventory", "3", "", "", "", "", "1"},
                              {"p_inventory", "4", "", "", "", "", "0"},
                              {"p_inventory", "9", "", "", "", "", "0.75"},
                              {"numb_ha", "1", "", "", "", "", "2"},
                              {"numb_ha", "3", "", "", "", "", "3"},
                              {"numb_ha", "4", "", "", "", "", "4"},
                              {"numb_ha", "9", "", "", "", "", "6"},
                              {"bin_distr", "", "1", "", "", "", "10"},
                              {"bin_distr", "", "2", "", "", "", "20"},
                              {"cost_lead_kit", "", "", "", "", "", "42"},
                              {"p_new_flag", "", "", "", "", "", "1"},
                              {"u_one", "", "", "", "", "", "", "0", "1"},
                              {"u_two", "", "", "", "", "", "", "0", "1"}});
    // One set is built per fixture, and wire later hands this same object to a copy as both its
    // source and its new variables.
    return std::make_unique<TCostVars>(desc, values, std::vector<std::string>{}, nullptr);
}

// One copy's lists and the borrowed pieces, wired as Make Sample wires them.
struct Lists {
    // diff holds the differing columns that are redrawn, fresh holds the new variables appended
    // after the source's columns, and five holds the names the option copy takes from the
    // baseline.
    TStringList diff, fresh, five;
    Lists(std::vector<std::string> d, std::vector<std::string> n) {
        // The lists are set up before anything is added. The header test expects fresh written in
        // sorted order (cost_lead_kit before p_new_flag, though it was added later), so this list
        // kind orders its entries.
        for (TStringList* l : {&diff, &fresh, &five}) MakeIdentifierList(*l);
        for (const auto& s : d) diff.Add(s);
        for (const auto& s : n) fresh.Add(s);
        for (const char* s : BaselineSameVariableNames) five.Add(s);
    }
    // Every pointer is borrowed, so this Lists and vars must outlive makeSample. Filename is the
    // sample that is read and NewSample the file that is written.
    void wire(TSampleCopyBase& c, TCostVars& vars, const std::string& from, const std::string& to) const {
        c.Filename = from;
        c.NewSample = to;
        c.slDiffVariables = &diff;
        c.slNewVariables = &fresh;
        c.slBaselineSameVariables = &five;
        c.SourceCostVars = &vars;
        c.NewCostVars = &vars;
    }
};

class SampleCopyTest : public DrawStateTest {
protected:
    TempDir dir;
    // Each test gets a fresh temp folder, removed afterwards, and a fresh variable set.
    std::unique_ptr<TCostVars> vars = newVariables();
};

// These labels are the columns an option record takes from the new baseline's saved texts rather
// than from its own file.
const std::vector<std::string> kFive = {"cost_pickup_samp", "numb_ha", "numb_quor_other_org", "pp_hh_return_samp",
                                        "cost_commercial_lab"};

}  // namespace

TEST(SystemKey, DropsOneTrailingLowerCaseLetterOnly) {
    // Only one trailing lower-case letter is dropped: "XYab" keeps its "a", the upper-case "A" of
    // MO000003A stays, and "" stays "".
    EXPECT_EQ(SystemKey("WI0000002a"), "WI0000002");
    EXPECT_EQ(SystemKey("WI0000002c"), "WI0000002");
    EXPECT_EQ(SystemKey("WI0000002"), "WI0000002");
    EXPECT_EQ(SystemKey("MO000003A"), "MO000003A");
    EXPECT_EQ(SystemKey("XYab"), "XYa");
    EXPECT_EQ(SystemKey(""), "");
}

TEST_F(SampleCopyTest, WithoutDifferencesTheBaselineIsCopiedByteForByte) {
    Lists lists({}, {});
    TSourceSample base;
    lists.wire(base, *vars, kSamples + "baseline.csv", dir.file("new_base.csv"));
    base.makeSample();
    EXPECT_EQ(readText(dir.file("new_base.csv")), readText(kSamples + "baseline.csv"));
    // There is one saved entry per baseline record, keyed by system key.
    EXPECT_EQ(base.dctBaselineSavedValues.size(), 4u);
    EXPECT_EQ(base.dctBaselineSavedValues.at("OH0000002").numb_quor_other_org, "5");

    // The option copy differs at most in the five columns, which hold the
    // new baseline's texts of the same system key.
    TOptionSample option;
    lists.wire(option, *vars, kSamples + "option.csv", dir.file("new_option.csv"));
    // The option copy reads the baseline's saved texts through this pointer, so base.makeSample
    // must run first and base must stay alive.
    option.dctBaselineSavedValues = &base.dctBaselineSavedValues;
    option.makeSample();
    const auto src = sampleRows(readText(kSamples + "option.csv"));
    const auto out = sampleRows(readText(dir.file("new_option.csv")));
    const auto basePairs = sampleRows(readText(kSamples + "baseline.csv"));
    ASSERT_EQ(out.size(), src.size());
    // Expected five texts per option record: those of its baseline record
    // (WI0000001; OH0000002 for a, b, c; MO000003A keeps its "A"), none for ND0000005a.
    const std::vector<int> baseRow = {1, 2, 2, 2, 3, -1};
    for (size_t r = 0; r < src.size(); ++r) {
        ASSERT_EQ(out[r].size(), src[r].size());
        for (size_t i = 0; i < src[r].size(); ++i) {
            const std::string label = src[0][i];
            const bool five = std::find(kFive.begin(), kFive.end(), label) != kFive.end();
            // The header row and every column outside the five must match the source text.
            if (r == 0 || !five) {
                EXPECT_EQ(out[r][i], src[r][i]) << "line " << r + 1 << " " << label;
            } else {
                const int b = baseRow[r - 1];
                EXPECT_EQ(out[r][i], b < 0 ? std::string() : basePairs[static_cast<size_t>(b)][columnOf(basePairs, label)])
                    << "line " << r + 1 << " " << label;
            }
        }
    }
    // The stale "9" of record "b" is replaced by the baseline's "0".
    EXPECT_EQ(src[3][columnOf(src, "numb_ha")], "9");
    EXPECT_EQ(out[3][columnOf(out, "numb_ha")], "0");
}

TEST_F(SampleCopyTest, RedrawnColumnsTheirRawColumnsAndAppendedVariables) {
    Lists lists({"perc_lsl", "p_inventory", "numb_ha"}, {"p_new_flag", "cost_lead_kit"});
    TSourceSample base;
    lists.wire(base, *vars, kSamples + "baseline.csv", dir.file("b.csv"));
    // The counters are reset so that the counts below cover only this copy: fBC counts draws on
    // the baseline stream and fSC counts draws on the option stream.
    RandomGiver.fBC = RandomGiver.fSC = 0;
    base.makeSample();
    // Three redrawn columns and two new variables for each of four records,
    // all on the baseline stream.
    EXPECT_EQ(RandomGiver.fBC, 4 * 5);
    EXPECT_EQ(RandomGiver.fSC, 0);

    const auto src = sampleRows(readText(kSamples + "baseline.csv"));
    const auto out = sampleRows(readText(dir.file("b.csv")));
    std::vector<std::string> header = src[0];
    // An appended column takes the variable's bare name, with no "_r" column.
    header.push_back("cost_lead_kit");  // new variables in the list's sorted order, no "_r"
    header.push_back("p_new_flag");
    EXPECT_EQ(out[0], header);
    // Per record (sizes 3, 9, 1, 4): perc_lsl, p_inventory, p_inventory_r, numb_ha.
    const std::vector<std::vector<std::string>> drawn = {
        {"0.33", "1", "1", "3"}, {"0.99", "?", "0.75", "6"}, {"0.11", "1", "1", "2"}, {"0.44", "0", "0", "4"}};
    const std::vector<std::string> labels = {"perc_lsl", "p_inventory", "p_inventory_r", "numb_ha"};
    for (size_t r = 1; r < out.size(); ++r) {
        for (size_t k = 0; k < labels.size(); ++k) {
            const std::string& got = out[r][columnOf(out, labels[k])];
            if (drawn[r - 1][k] == "?")
                EXPECT_TRUE(got == "0" || got == "1") << got;  // a 0.75 probability turned to 0 or 1
            else
                EXPECT_EQ(got, drawn[r - 1][k]) << "line " << r + 1 << " " << labels[k];
        }
        // The appended columns sit right after the source's last column: cost_lead_kit holds 42
        // and p_new_flag holds 1.
        EXPECT_EQ(out[r][src[0].size()], "42");
        EXPECT_EQ(out[r][src[0].size() + 1], "1");
        // Every other field is the source's text.
        for (size_t i = 0; i < src[0].size(); ++i) {
            if (std::find(labels.begin(), labels.end(), src[0][i]) == labels.end()) {
                EXPECT_EQ(out[r][i], src[r][i]) << "line " << r + 1 << " " << src[0][i];
            }
        }
    }
    // The saved texts are the written ones.
    EXPECT_EQ(base.dctBaselineSavedValues.at("OH0000002").numb_ha, "6");

    // The option copy: numb_ha comes from the new baseline sample (not
    // drawn), the other differing columns and the new ones on the option stream.
    TOptionSample option;
    lists.wire(option, *vars, kSamples + "option.csv", dir.file("o.csv"));
    option.dctBaselineSavedValues = &base.dctBaselineSavedValues;
    RandomGiver.fBC = RandomGiver.fSC = 0;
    option.makeSample();
    EXPECT_EQ(RandomGiver.fBC, 0);
    // 6 option records × (perc_lsl, p_inventory and two new variables) = 24. numb_ha is not drawn
    // here.
    EXPECT_EQ(RandomGiver.fSC, 6 * 4);
    const auto opt = sampleRows(readText(dir.file("o.csv")));
    // Records a, b and c of OH0000002 all take 6 from the baseline. MO000003A takes 2. The last
    // record has no baseline system, so its field is empty.
    const std::vector<std::string> numbHa = {"3", "6", "6", "6", "2", ""};
    const std::vector<std::string> perc = {"0.33", "0.99", "0.99", "0.99", "0.11", "0.44"};
    for (size_t r = 1; r < opt.size(); ++r) {
        EXPECT_EQ(opt[r][columnOf(opt, "numb_ha")], numbHa[r - 1]) << "line " << r + 1;
        EXPECT_EQ(opt[r][columnOf(opt, "perc_lsl")], perc[r - 1]) << "line " << r + 1;
        EXPECT_EQ(opt[r][columnOf(opt, "cost_lead_kit")], "42");
    }
}

TEST_F(SampleCopyTest, DrawsFollowTheHeaderThenTheNewVariablesOnTheSidesStream) {
    // Two uniform(0, 1) variables: one redrawn column, one appended; the
    // values are the generator's numbers in that order, record by record.
    const std::string text =
        "PWSID,SystemType,SourceWater,CCT,PopCat,LSL,u_one\r\n"
        "A1,1,GW,0,3,1,x\r\n"
        "A2,1,SW,1,5,0,y\r\n";
    writeText(dir.file("s.csv"), text);
    Lists lists({"u_one"}, {"u_two"});
    TSourceSample base;
    lists.wire(base, *vars, dir.file("s.csv"), dir.file("n.csv"));
    // A fixed seed makes each drawn value predictable.
    setGlobalRandSeed(12345);
    base.makeSample();
    // seed' = seed * 134775813 + 1 (mod 2^32); u = seed' / 2^32.
    uint32_t s = 12345;
    // next reproduces the generator described above. Unsigned overflow gives the mod 2^32 step,
    // and dividing by 2^32 yields a value in [0, 1).
    auto next = [&] {
        s = s * 134775813u + 1u;
        return s / 4294967296.0;
    };
    const auto out = sampleRows(readText(dir.file("n.csv")));
    // Within each record, the first number replaces u_one in place (column 6) and the second goes
    // to the appended u_two (column 7). Only after that does the next record draw.
    for (size_t r = 1; r <= 2; ++r) {
        const double a = next(), b = next();
        EXPECT_NEAR(std::stod(out[r][6]), a, 1e-14);
        EXPECT_NEAR(std::stod(out[r][7]), b, 1e-14);
    }
}

TEST_F(SampleCopyTest, SourceWaterIsGroundWaterForGroundWaterAndGW) {
    // bin_distr is 10 for source 1 and 20 for source 2.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"GW", "10"}, {"Ground water", "10"}, {"ground water", "20"}, {"SW", "20"}, {"Surface water", "20"},
        {"-", "20"}};
    std::string text = "PWSID,SystemType,SourceWater,CCT,PopCat,LSL,bin_distr\r\n";
    for (size_t i = 0; i < cases.size(); ++i)
        text += "S" + std::to_string(i) + ",1," + cases[i].first + ",0,3,0,0\r\n";
    writeText(dir.file("s.csv"), text);
    Lists lists({"bin_distr"}, {});
    TSourceSample base;
    lists.wire(base, *vars, dir.file("s.csv"), dir.file("n.csv"));
    base.makeSample();
    const auto out = sampleRows(readText(dir.file("n.csv")));
    // Column 6 is bin_distr.
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(out[i + 1][6], cases[i].second) << cases[i].first;
}

TEST_F(SampleCopyTest, ADroppedVariableIsCopiedUnlessItDiffers) {
    // The new set has no "p_lsl": its column and its "_r" column are copied.
    Lists lists({}, {});
    TSourceSample base;
    lists.wire(base, *vars, kSamples + "baseline.csv", dir.file("b.csv"));
    base.makeSample();
    EXPECT_EQ(readText(dir.file("b.csv")), readText(kSamples + "baseline.csv"));

    // Listing p_lsl as differing forces a lookup in the new set, which lacks it.
    Lists differing({"p_lsl"}, {});
    TSourceSample again;
    differing.wire(again, *vars, kSamples + "baseline.csv", dir.file("c.csv"));
    const std::string err = errorOf([&] { again.makeSample(); });
    // rfind with position 0 matches only at the start, so this checks that the message begins with
    // the text.
    EXPECT_EQ(err.rfind("Could not resolve variable: p_lsl", 0), 0u) << err;
    // A failed copy leaves no output file behind.
    EXPECT_FALSE(fileExists(dir.file("c.csv")));
}

TEST_F(SampleCopyTest, AFiveNameInAnotherCaseUsesItsSavedField) {
    writeText(dir.file("b.csv"), "PWSID,SystemType,SourceWater,CCT,PopCat,LSL,NUMB_HA,Cost_Pickup_Samp\r\n"
                                 "K1,1,GW,0,3,1,7,12.5\r\n");
    writeText(dir.file("o.csv"), "PWSID,SystemType,SourceWater,CCT,PopCat,LSL,Cost_pickup_samp,numb_Ha\r\n"
                                 "K1a,1,GW,0,3,1,0,0\r\n");
    Lists lists({}, {});
    TSourceSample base;
    lists.wire(base, *vars, dir.file("b.csv"), dir.file("nb.csv"));
    base.makeSample();
    // The saved entry is found under its lower-case name even though the header writes NUMB_HA.
    EXPECT_EQ(base.dctBaselineSavedValues.at("K1").numb_ha, "7");
    EXPECT_EQ(base.dctBaselineSavedValues.at("K1").cost_pickup_samp, "12.5");
    TOptionSample option;
    lists.wire(option, *vars, dir.file("o.csv"), dir.file("no.csv"));
    option.dctBaselineSavedValues = &base.dctBaselineSavedValues;
    option.makeSample();
    // The option file's differently cased columns, in swapped order, each get the saved text of
    // the matching name: 12.5 for the pickup cost and 7 for numb_ha.
    EXPECT_EQ(sampleRows(readText(dir.file("no.csv")))[1],
              (std::vector<std::string>{"K1a", "1", "GW", "0", "3", "1", "12.5", "7"}));
}

TEST_F(SampleCopyTest, ByteOrderMarksAndLineEnds) {
    const std::string body = "PWSID,SystemType,SourceWater,CCT,PopCat,LSL,numb_x\r\nA1,1,GW,0,3,1,4.5\r\n";
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string lf = body;
    // Every CR LF is turned into a bare LF.
    for (size_t p; (p = lf.find("\r\n")) != std::string::npos;) lf.replace(p, 2, "\n");
    std::string utf16 = "\xFF\xFE";
    // After the FF FE mark, each ASCII byte is followed by a zero byte, which gives UTF-16
    // little-endian.
    for (char c : body) utf16 += std::string{c, '\0'};
    const Case cases[] = {{"plain", body},
                          {"UTF-8 mark", "\xEF\xBB\xBF" + body},
                          {"LF only", lf},
                          {"CR only", std::string("PWSID,SystemType,SourceWater,CCT,PopCat,LSL,numb_x\rA1,1,GW,0,3,1,4.5")},
                          {"UTF-16 mark", utf16}};
    Lists lists({}, {});
    // Each case overwrites s.csv and n.csv, so every comparison sees only its own run.
    for (const Case& c : cases) {
        writeText(dir.file("s.csv"), c.bytes);
        TSourceSample base;
        lists.wire(base, *vars, dir.file("s.csv"), dir.file("n.csv"));
        base.makeSample();
        // UTF-8 without a mark, CR LF after every line.
        EXPECT_EQ(readText(dir.file("n.csv")), body) << c.name;
    }
}

TEST_F(SampleCopyTest, BadInputNamesFileAndLineAndLeavesNoNewFile) {
    const std::string header = "PWSID,SystemType,SourceWater,CCT,PopCat,LSL,perc_lsl";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> diff, fresh;
        // The first part is matched as a prefix, and every part, including the first, must appear
        // somewhere in the message.
        std::vector<std::string> parts;  // the message starts with parts[0] and holds the rest
    };
    const std::vector<Case> cases = {
        {"fewer fields", header + "\r\nA1,1,GW,0,3,1,0.2\r\nA2,1,GW,0,3,1\r\n", {}, {},
         {"Mismatch data and column labels", "line 3", "s.csv"}},
        {"more fields", header + "\r\nA1,1,GW,0,3,1,0.2,9\r\n", {}, {},
         {"Mismatch data and column labels", "line 2", "s.csv"}},
        {"an empty line", header + "\r\nA1,1,GW,0,3,1,0.2\r\n\r\nA2,1,GW,0,3,1,0.2\r\n", {}, {},
         {"Mismatch data and column labels", "line 3"}},
        {"unknown differing column", header + ",zz_gone\r\nA1,1,GW,0,3,1,0.2,5\r\n", {"zz_gone"}, {},
         {"Could not resolve variable: zz_gone", "line 2", "s.csv"}},
        {"unknown new variable", header + "\r\nA1,1,GW,0,3,1,0.2\r\n", {}, {"zz_new"},
         {"Could not resolve variable: zz_new", "line 2"}},
        // Two proxy records of one system share a key.
        {"duplicate key", header + "\r\nB7a,1,GW,0,3,1,0.2\r\nB7,1,GW,0,3,1,0.2\r\n", {}, {},
         {"Duplicates not allowed", "\"B7\"", "line 3", "line 2", "s.csv"}},
        {"no PopCat", "PWSID,SystemType,SourceWater,CCT,LSL\r\nA1,1,GW,0,1\r\n", {}, {},
         {"Column \"PopCat\" not found", "line 1", "s.csv"}},
        {"no SourceWater", "PWSID,SystemType,PopCat,CCT,LSL\r\nA1,1,3,0,1\r\n", {}, {},
         {"Column \"SourceWater\" not found"}},
        {"no LSL", "PWSID,SystemType,SourceWater,CCT,PopCat\r\nA1,1,GW,0,3\r\n", {}, {}, {"Column \"LSL\" not found"}},
        {"no CCT", "PWSID,SystemType,SourceWater,PopCat,LSL\r\nA1,1,GW,3,1\r\n", {}, {}, {"Column \"CCT\" not found"}},
        {"no SystemType", "PWSID,SourceWater,CCT,PopCat,LSL\r\nA1,GW,0,3,1\r\n", {}, {},
         {"Column \"SystemType\" not found"}},
        {"no PWSID", "SystemType,SourceWater,CCT,PopCat,LSL\r\n1,GW,0,3,1\r\n", {}, {}, {"Column \"PWSID\" not found"}},
        {"empty file", "", {}, {}, {"Column \"PopCat\" not found"}},
        {"PopCat not an integer", header + "\r\nA1,1,GW,0,3.5,1,0.2\r\n", {}, {},
         {"'3.5' is not a valid integer value", "\"PopCat\"", "line 2", "s.csv"}},
        {"LSL not an integer", header + "\r\nA1,1,GW,0,3,yes,0.2\r\n", {}, {},
         {"'yes' is not a valid integer value", "\"LSL\""}},
        {"CCT empty", header + "\r\nA1,1,GW,,3,1,0.2\r\n", {}, {}, {"'' is not a valid integer value", "\"CCT\""}},
        {"SystemType not an integer", header + "\r\nA1,CWS,GW,0,3,1,0.2\r\n", {}, {},
         {"'CWS' is not a valid integer value", "\"SystemType\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(dir.file("s.csv"), c.text);
        // An existing target file shows that a failed copy leaves the earlier output untouched.
        writeText(dir.file("n.csv"), "earlier file");
        Lists lists(c.diff, c.fresh);
        TSourceSample base;
        lists.wire(base, *vars, dir.file("s.csv"), dir.file("n.csv"));
        try {
            base.makeSample();
            ADD_FAILURE() << "no error";
        } catch (const ESampleCopyError& e) {
            const std::string msg = e.what();
            EXPECT_EQ(msg.rfind(c.parts[0], 0), 0u) << msg;
            for (const auto& p : c.parts) EXPECT_NE(msg.find(p), std::string::npos) << p << " in " << msg;
            EXPECT_EQ(e.FileName(), dir.file("s.csv"));
        }
        EXPECT_EQ(readText(dir.file("n.csv")), "earlier file");
        // No leftover replacement temp files for n.csv may remain after the failure.
        EXPECT_TRUE(replacingTempFiles(dir.file("n.csv")).empty());
    }
}

TEST_F(SampleCopyTest, AMissingSourceIsAClearError) {
    Lists lists({}, {});
    TSourceSample base;
    lists.wire(base, *vars, dir.file("absent.csv"), dir.file("n.csv"));
    const std::string err = errorOf([&] { base.makeSample(); });
    // The message names the missing source, and no output file is created.
    EXPECT_NE(err.find("absent.csv"), std::string::npos) << err;
    EXPECT_FALSE(fileExists(dir.file("n.csv")));
}
