// Make Sample end to end on the fixture databases (changed copies of the
// demo databases, tests/fixtures/rostrel/make_fixtures.py), the refusal of
// clashing file names, and the scenario on a temporary copy of data/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "apps/rostrel/sample_cloner.h"
#include "apps/rostrel/sample_copy.h"
#include "common/pws_records.h"
#include "common/quor_config.h"
#include "common/quor_globals.h"
#include "platform/message_sink.h"
#include "platform/numtext.h"
#include "platform/textio.h"
#include "rostrel/rostrel_test_util.h"
#include "test_util.h"

using namespace quor;
using namespace quor::testutil;
namespace fs = std::filesystem;

namespace {

// Read-only fixture databases and samples.
const std::string kFixtures = std::string(QUOR_FIXTURES_DIR) + "/rostrel/";
// The repository's data/ folder; the scenario test copies it rather than writing into it.
const std::string kData = std::string(QUOR_SOURCE_DIR) + "/data/";

using Table = SampleTable;

// Row 0 of the result is the header, as the header comparisons and columnOf use it.
Table rowsOf(const std::string& path) { return sampleRows(readText(path)); }

// Runs Make Sample, collecting the memo and the message-sink lines.
struct RunResult {
    std::vector<std::string> memo;
    std::vector<std::string> messages;
    // Holds the exception text when the run throws.
    std::string error;  // "" when the run succeeded
};

// The scoped sink redirects messages to `sink` for the length of the call. Any std::exception
// becomes r.error, so a failed run still returns the memo lines written before the throw. The
// messages are read after the try so that they include those of a failed run.
RunResult makeSample(const TClonePaths& p) {
    RunResult r;
    CollectingSink sink;
    ScopedMessageSink scoped(sink);
    try {
        MakeSample(p, [&](const std::string& l) { r.memo.push_back(l); });
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    r.messages = sink.messages();
    return r;
}

// The fixture samples in a scratch folder, with every fixture database
// beside them under its own name.
class ClonerTest : public ::testing::Test {
protected:
    TempDir dir;
    // Scratch copies, so outputs, and the line one test appends, never touch the fixtures.
    void SetUp() override {
        fs::copy_file(kFixtures + "samples/baseline.csv", dir.file("baseline.csv"));
        fs::copy_file(kFixtures + "samples/option.csv", dir.file("option.csv"));
    }
    // For example, db("new_option") gives kFixtures + "new_option.accdb".
    std::string db(const std::string& name) const { return kFixtures + name + ".accdb"; }
    // The new-sample names are bare, so the outputs land beside the source samples in `dir`, which
    // is where the tests look for them.
    TClonePaths paths(const std::string& srcBase, const std::string& newBase, const std::string& srcOpt,
                      const std::string& newOpt) const {
        TClonePaths p;
        p.BaselineSource = dir.file("baseline.csv");
        p.SourceBaselineDatabase = db(srcBase);
        p.NewBaselineDatabase = db(newBase);
        p.NewBaselineSample = "baseline_new.csv";
        p.OptionSource = dir.file("option.csv");
        p.SourceOptionDatabase = db(srcOpt);
        p.NewOptionDatabase = db(newOpt);
        p.NewOptionSample = "option_new.csv";
        return p;
    }
};

// The five columns that the option copy takes from the new baseline sample rather than from its
// own source.
const std::vector<std::string> kFive = {"cost_pickup_samp", "numb_ha", "numb_quor_other_org", "pp_hh_return_samp",
                                        "cost_commercial_lab"};

}  // namespace

TEST_F(ClonerTest, IdenticalDatabasesDrawNothing) {
    const RunResult r = makeSample(paths("source_baseline", "source_baseline", "source_option", "source_option"));
    ASSERT_EQ(r.error, "");
    // With nothing different, the memo holds only the two side headings.
    EXPECT_EQ(r.memo, (std::vector<std::string>{"Baseline", "Option"}));
    EXPECT_TRUE(r.messages.empty());
    // The baseline output is byte-identical to its source.
    EXPECT_EQ(readText(dir.file("baseline_new.csv")), readText(dir.file("baseline.csv")));
    // The option sample changes at most in the five columns, to the new
    // baseline sample's texts (fixture: record "b" had a stale "9" for
    // numb_ha, ND0000005a has no baseline record).
    const Table src = rowsOf(dir.file("option.csv"));
    const Table out = rowsOf(dir.file("option_new.csv"));
    ASSERT_EQ(out.size(), src.size());
    // Every cell outside the five must be copied unchanged.
    for (size_t r = 0; r < src.size(); ++r)
        for (size_t i = 0; i < src[0].size(); ++i)
            if (std::find(kFive.begin(), kFive.end(), src[0][i]) == kFive.end()) {
                EXPECT_EQ(out[r][i], src[r][i]);
            }
    // Row 3 is record "b", whose stale numb_ha is replaced by the new baseline sample's text.
    EXPECT_EQ(out[3][columnOf(out, "numb_ha")], "0");
    // Row 6 is ND0000005a, which has no baseline record, so all five of its cells become empty.
    for (const auto& f : kFive) EXPECT_EQ(out[6][columnOf(out, f)], "") << f;
}

TEST_F(ClonerTest, ChangedDatabasesMemoAndRedraws) {
    const RunResult r = makeSample(paths("source_baseline", "new_baseline", "source_option", "new_option"));
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.memo, changedFixtureMemo());
    EXPECT_TRUE(r.messages.empty());

    const Table src = rowsOf(dir.file("baseline.csv"));
    const Table out = rowsOf(dir.file("baseline_new.csv"));
    // The new variable cost_lead_kit is appended as the last column and holds "42" in every row.
    std::vector<std::string> header = src[0];
    header.push_back("cost_lead_kit");
    EXPECT_EQ(out[0], header);
    // Sizes 3, 9, 1, 4. p_inventory is a constant probability: its raw value
    // is the new database's (0.35 for size 3 changed from 0.3). numb_ha is 1
    // for sizes 1 to 4 and 6 for the new size-9 row.
    const std::vector<std::string> raw = {"0.35", "0.9", "0.2", "0.4"};
    const std::vector<std::string> numbHa = {"1", "6", "1", "1"};
    for (size_t i = 1; i < out.size(); ++i) {
        EXPECT_EQ(out[i][columnOf(out, "p_inventory_r")], raw[i - 1]);
        EXPECT_EQ(out[i][columnOf(out, "numb_ha")], numbHa[i - 1]);
        EXPECT_EQ(out[i].back(), "42");
        // perc_lsl is checked only against its bounds, not against a fixed text.
        const double perc = std::stod(out[i][columnOf(out, "perc_lsl")]);
        EXPECT_GE(perc, 0.04);
        EXPECT_LE(perc, 0.32);
    }
    const Table opt = rowsOf(dir.file("option_new.csv"));
    EXPECT_EQ(opt[0].back(), "Numb_daycares");
    // Records a, b, c carry the new baseline's numb_ha; Numb_daycares is the
    // count of the size class (3: 1, 9: 620, 1: 0, 4: 2).
    const std::vector<std::string> optNumbHa = {"1", "6", "6", "6", "1", ""};
    // Rows 2 to 4 share size class 9 and so share its count of 620; the last row has no baseline
    // record, hence its empty numb_ha.
    const std::vector<std::string> daycares = {"1", "620", "620", "620", "0", "2"};
    for (size_t i = 1; i < opt.size(); ++i) {
        EXPECT_EQ(opt[i][columnOf(opt, "numb_ha")], optNumbHa[i - 1]) << i;
        EXPECT_EQ(opt[i][columnOf(opt, "cost_lead_kit")], "42");
        EXPECT_EQ(opt[i].back(), daycares[i - 1]);
    }
}

TEST_F(ClonerTest, ARemovedVariableIsReportedAndItsColumnStopsTheCopy) {
    // removed_new lacks perc_lsl, so the comparison reports it and resolving its column then
    // throws.
    const RunResult r = makeSample(paths("source_baseline", "removed_new", "source_option", "source_option"));
    EXPECT_EQ(r.messages, (std::vector<std::string>{"Could not locate: perc_lsl"}));
    EXPECT_EQ(r.memo, (std::vector<std::string>{"Baseline", "Different: perc_lsl", "Option", "Different: perc_lsl",
                                                "Baseline same: perc_lsl"}));
    EXPECT_EQ(r.error.rfind("Could not resolve variable: perc_lsl", 0), 0u) << r.error;
    EXPECT_NE(r.error.find("line 2"), std::string::npos) << r.error;
    EXPECT_FALSE(fileExists(dir.file("baseline_new.csv")));
    EXPECT_FALSE(fileExists(dir.file("option_new.csv")));
}

TEST_F(ClonerTest, AFailingRunLeavesEarlierFilesAsTheyWere) {
    {
        std::ofstream(dir.file("baseline_new.csv")) << "earlier baseline";
        std::ofstream(dir.file("option_new.csv")) << "earlier option";
    }
    // The option source breaks after the baseline copy is complete.
    {
        // This appended row has only three fields, so the option copy fails after the baseline
        // copy has been made.
        std::ofstream(dir.file("option.csv"), std::ios::app) << "WI9,1,2\r\n";
    }
    const RunResult r = makeSample(paths("source_baseline", "new_baseline", "source_option", "new_option"));
    EXPECT_EQ(r.error.rfind("Mismatch data and column labels", 0), 0u) << r.error;
    EXPECT_EQ(readText(dir.file("baseline_new.csv")), "earlier baseline");
    EXPECT_EQ(readText(dir.file("option_new.csv")), "earlier option");
    // No temporary file with ".~tmp" in its name is left in the folder.
    for (const auto& e : fs::directory_iterator(dir.path))
        EXPECT_EQ(e.path().string().find(".~tmp"), std::string::npos) << e.path();
}

TEST_F(ClonerTest, DatabasesWithOtherColumnsAreRefusedBeforeAnythingIsWritten) {
    // The baseline pair compares cleanly; the option pair's InputDesc has
    // two columns in the other order.
    const RunResult r = makeSample(paths("source_baseline", "new_baseline", "source_option", "columns_swapped"));
    // The error starts with the table name and names the paths of both databases of the pair.
    EXPECT_EQ(r.error.find("The table \"InputDesc\""), 0u) << r.error;
    EXPECT_NE(r.error.find(db("source_option")), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(db("columns_swapped")), std::string::npos) << r.error;
    EXPECT_FALSE(fileExists(dir.file("baseline_new.csv")));
    EXPECT_FALSE(fileExists(dir.file("option_new.csv")));
}

// Skipped when the real file is absent; otherwise the error must name both the missing table and
// the file.
TEST_F(ClonerTest, ARealAccessDatabaseWithoutTheVariableTablesIsAClearError) {
    const std::string real = testutil::realFile("a06_ace12_assets.accdb");
    if (!fs::exists(real)) GTEST_SKIP() << "no real file " << real;
    TClonePaths p = paths("source_baseline", "new_baseline", "source_option", "new_option");
    p.NewOptionDatabase = real;
    const RunResult r = makeSample(p);
    EXPECT_NE(r.error.find("InputDesc"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("a06_ace12_assets.accdb"), std::string::npos) << r.error;
    EXPECT_FALSE(fileExists(dir.file("baseline_new.csv")));
    EXPECT_FALSE(fileExists(dir.file("option_new.csv")));
}

TEST_F(ClonerTest, ClashingNamesAreRefusedBeforeAnythingIsRead) {
    // A symlink to the source sample, plus dummy database and workbook files, for the link,
    // database and companion cases.
    fs::create_symlink(dir.file("baseline.csv"), dir.file("link.csv"));
    {
        std::ofstream(dir.file("db.accdb")) << "x";
        std::ofstream(dir.file("db.xlsm")) << "x";
    }
    struct Case {
        const char* name;
        std::function<void(TClonePaths&)> change;
        std::vector<std::string> fields;  // named in the message
    };
    const std::vector<Case> cases = {
        {"the picker's default name", [](TClonePaths& p) { p.NewBaselineSample = "baseline.csv"; },
         {"\"New Baseline Sample\"", "\"Source Sample (Baseline)\""}},
        {"option default name", [](TClonePaths& p) { p.NewOptionSample = "option.csv"; },
         {"\"New Option Sample\"", "\"Source Sample (Option)\""}},
        {"the other side's source", [](TClonePaths& p) { p.NewOptionSample = "baseline.csv"; },
         {"\"New Option Sample\"", "\"Source Sample (Baseline)\""}},
        {"a link to the source", [](TClonePaths& p) { p.NewBaselineSample = "link.csv"; },
         {"\"New Baseline Sample\"", "\"Source Sample (Baseline)\""}},
        {"a Windows-style name of the source", [](TClonePaths& p) { p.NewBaselineSample = "none\\..\\baseline.csv"; },
         {"\"New Baseline Sample\"", "\"Source Sample (Baseline)\""}},
        {"a database",
         [this](TClonePaths& p) {
             p.NewOptionDatabase = dir.file("db.accdb");
             p.NewBaselineSample = "db.accdb";
         },
         {"\"New Baseline Sample\"", "\"New Option Database\""}},
        {"a companion workbook",
         [this](TClonePaths& p) {
             p.SourceOptionDatabase = dir.file("db.accdb");
             p.NewOptionSample = "db.xlsm";
         },
         {"\"New Option Sample\"", "companion of Source Option Database"}},
        {"each other", [](TClonePaths& p) { p.NewOptionSample = "baseline_new.csv"; },
         {"\"New Baseline Sample\"", "\"New Option Sample\""}},
        {"an empty entry", [](TClonePaths& p) { p.NewOptionDatabase.clear(); }, {"\"New Option Database\""}},
    };
    // Every case must leave the source sample byte for byte as it was.
    const std::string before = readText(dir.file("baseline.csv"));
    for (const Case& c : cases) {
        // Adds the case name to each failure message in this iteration.
        SCOPED_TRACE(c.name);
        TClonePaths p = paths("source_baseline", "new_baseline", "source_option", "new_option");
        c.change(p);
        const RunResult r = makeSample(p);
        // An empty memo shows the refusal came before the databases were compared.
        EXPECT_TRUE(r.memo.empty());  // refused before the comparison
        for (const auto& f : c.fields) EXPECT_NE(r.error.find(f), std::string::npos) << f << " in " << r.error;
        EXPECT_EQ(readText(dir.file("baseline.csv")), before);
    }
}

// The demo samples cloned for demo databases in which one variable that is
// not a probability ("bin_distr") changed and one ("cost_sample_kit") was
// added, on both sides.
TEST(ClonerScenario, DemoSamplesChangeInExactlyTheChangedAndTheAddedColumn) {
    // The run writes into a temporary copy of data/, so the repository folder is never written.
    TempDir dir;
    const fs::path data = dir.path / "data";
    fs::copy(kData, data, fs::copy_options::recursive);
    // The demo databases with the five same-as-baseline variables (added by
    // the fixture script when the demo set lacks them).
    fs::copy_file(kFixtures + "source_baseline.accdb", data / "Baseline_DataRequest.accdb",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(kFixtures + "source_option.accdb", data / "Vesk_DataRequest_VLS.accdb",
                  fs::copy_options::overwrite_existing);
    // The scenario databases, each with its .xlsm companion.
    for (const char* f : {"scenario_baseline.accdb", "scenario_baseline.xlsm", "scenario_option.accdb",
                          "scenario_option.xlsm"})
        fs::copy_file(kFixtures + f, data / f);
    TClonePaths p;
    p.BaselineSource = (data / "Baseline_NoRep.csv").string();
    p.SourceBaselineDatabase = (data / "Baseline_DataRequest.accdb").string();
    p.NewBaselineDatabase = (data / "scenario_baseline.accdb").string();
    // Bare names, so both outputs are written into the copied data folder.
    p.NewBaselineSample = "Baseline_NoRep_2.csv";
    p.OptionSource = (data / "VeskNoRep.csv").string();
    p.SourceOptionDatabase = (data / "Vesk_DataRequest_VLS.accdb").string();
    p.NewOptionDatabase = (data / "scenario_option.accdb").string();
    p.NewOptionSample = "VeskNoRep_2.csv";

    const RunResult r = makeSample(p);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.memo, (std::vector<std::string>{"Baseline", "Different: bin_distr", "New: cost_sample_kit", "Option",
                                                "Different: bin_distr", "Baseline same: bin_distr",
                                                "New: cost_sample_kit"}));
    EXPECT_TRUE(r.messages.empty());

    const Table newBase = rowsOf((data / "Baseline_NoRep_2.csv").string());
    for (const char* side : {"Baseline_NoRep", "VeskNoRep"}) {
        SCOPED_TRACE(side);
        const Table src = rowsOf((data / (std::string(side) + ".csv")).string());
        const Table out = rowsOf((data / (std::string(side) + "_2.csv")).string());
        ASSERT_EQ(out.size(), src.size());
        std::vector<std::string> header = src[0];
        header.push_back("cost_sample_kit");
        EXPECT_EQ(out[0], header);
        // The column keeps its index in the output, because the only new column is appended after
        // the existing ones.
        const size_t changed = columnOf(src, "bin_distr");
        std::map<std::string, size_t> baseRowOfKey;
        // Maps the first field of each new-baseline row to its row index; if a key repeats, its
        // last row wins.
        for (size_t i = 1; i < newBase.size(); ++i) baseRowOfKey[newBase[i][0]] = i;
        size_t redrawnDiffer = 0;
        for (size_t i = 1; i < src.size(); ++i) {
            ASSERT_EQ(out[i].size(), src[i].size() + 1);
            for (size_t k = 0; k < src[i].size(); ++k) {
                const bool five = std::find(kFive.begin(), kFive.end(), src[0][k]) != kFive.end();
                if (k == changed) {
                    // A custom draw over three points gives the point's number.
                    EXPECT_TRUE(out[i][k] == "1" || out[i][k] == "2" || out[i][k] == "3") << out[i][k];
                    // Counts the rows whose drawn value differs from the source's value.
                    redrawnDiffer += out[i][k] != src[i][k];
                } else if (five && std::string(side) == "VeskNoRep") {
                    // The option clone holds the new baseline's texts for the
                    // five, found by label: the two samples order their columns
                    // differently.
                    auto it = baseRowOfKey.find(SystemKey(src[i][0]));
                    EXPECT_EQ(out[i][k],
                              it == baseRowOfKey.end() ? "" : newBase[it->second][columnOf(newBase, src[0][k])])
                        << "line " << i + 1 << " " << src[0][k];
                } else {
                    EXPECT_EQ(out[i][k], src[i][k]) << "line " << i + 1 << " " << src[0][k];
                }
            }
            // The added cost_sample_kit column holds "15" in every row.
            EXPECT_EQ(out[i].back(), "15");
        }
        EXPECT_GT(redrawnDiffer, 0u);  // the column was drawn again, not copied
    }

    // The new pair walks in the model's sample reader without "Mismatch".
    {
        // The reader uses the global DataFolder, so it is pointed at the copy for this block and
        // restored at the end.
        const std::string savedData = DataFolder;
        DataFolder = data.string() + "/";
        TQuorConfig config;
        TPWSRecords records(config);
        records.OpenFromCSVPair((data / "Baseline_NoRep_2.csv").string(), (data / "VeskNoRep_2.csv").string());
        int systems = 0;
        EXPECT_NO_THROW({
            while (records.Next()) ++systems;
        });
        // The reader must yield at least as many systems as the option source has data rows.
        EXPECT_GE(systems, static_cast<int>(rowsOf((data / "VeskNoRep.csv").string()).size()) - 1);
        DataFolder = savedData;
    }

    // A second run writes the same bytes.
    const std::string firstBase = readText((data / "Baseline_NoRep_2.csv").string());
    const std::string firstOpt = readText((data / "VeskNoRep_2.csv").string());
    const RunResult again = makeSample(p);
    ASSERT_EQ(again.error, "");
    EXPECT_EQ(readText((data / "Baseline_NoRep_2.csv").string()), firstBase);
    EXPECT_EQ(readText((data / "VeskNoRep_2.csv").string()), firstOpt);
}
