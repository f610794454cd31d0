// Velmarch's unattended mode: reading section "Params", applying its twelve
// keys to a default configuration, the ".kvc" saved under the run name in
// the user folder, and the model run over the demo data set that follows:
// its outputs, run log and failures that name the file concerned.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <unistd.h>
#include <vector>

#include "common/quor_config.h"
#include "common/quor_globals.h"
#include "common/random_giver.h"
#include "model/unattended_run.h"
#include "platform/message_sink.h"

using namespace quor;
namespace fs = std::filesystem;

namespace {

const std::string kData = std::string(QUOR_SOURCE_DIR) + "/data/";

// Reads the whole file in binary mode, so the "\r\n" line ends survive and the log checks can
// match them byte for byte.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// ---------------------------------------------------------------- applying the keys

struct ApplyCase {
    const char* name;
    TUnattendedParams params;
    // Settings before the keys are applied (a default configuration otherwise).
    double rateBefore;
    TSystemType typeBefore;
    // Expected afterwards.
    TSystemType type;
    double rate;
    bool baselineOnly, optionOnly, difference;
};

// Builds params holding only the three keys the table varies, plus a fixed run name; every other
// key stays as a default TUnattendedParams leaves it.
TUnattendedParams with(const char* population, const char* rate, const char* runType) {
    TUnattendedParams p;
    p.RunName = "R";
    p.Population = population;
    p.DiscountRate = rate;
    p.RunType = runType;
    return p;
}

// Each row gives the keys, the rate and system type set before applying, then the expected type,
// rate and the three run flags. Only "3%" and "7%" change the rate: "5%" with 0.05 before stays
// 0.05, and "3" stays whatever was there. Only the exact "CWS" and "NTNCWS" set the type, and only
// the exact "Incremental", "Baseline" and "Option" set a flag.
const ApplyCase kApplyCases[] = {
    {"Incremental", with("CWS", "3%", "Incremental"), 0.03, sysCWS, sysCWS, 0.03, false, false, true},
    {"Baseline", with("CWS", "7%", "Baseline"), 0.03, sysCWS, sysCWS, 0.07, true, false, false},
    {"Option", with("NTNCWS", "3%", "Option"), 0.03, sysCWS, sysNTNC, 0.03, false, true, false},
    {"LowerCaseRunTypeRunsNoSide", with("CWS", "3%", "incremental"), 0.03, sysCWS, sysCWS, 0.03, false, false,
     false},
    {"EmptyRunTypeRunsNoSide", with("CWS", "3%", ""), 0.03, sysCWS, sysCWS, 0.03, false, false, false},
    {"RateWithoutPercentKeepsDefault", with("CWS", "3", "Incremental"), 0.03, sysCWS, sysCWS, 0.03, false, false,
     true},
    {"SevenWithoutPercentKeepsDefault", with("CWS", "7", "Incremental"), 0.03, sysCWS, sysCWS, 0.03, false, false,
     true},
    // "Keeps" means the value before, not a fixed 0.03.
    {"UnknownRateKeepsValueBefore", with("CWS", "5%", "Incremental"), 0.05, sysCWS, sysCWS, 0.05, false, false,
     true},
    {"ThreeKeepsValueBefore", with("CWS", "3", "Incremental"), 0.05, sysCWS, sysCWS, 0.05, false, false, true},
    {"SevenKeepsValueBefore", with("CWS", "7", "Baseline"), 0.05, sysCWS, sysCWS, 0.05, true, false, false},
    {"ThreeOverridesValueBefore", with("CWS", "3%", "Incremental"), 0.05, sysCWS, sysCWS, 0.03, false, false, true},
    {"LowerCasePopulationKeepsType", with("ntncws", "3%", "Incremental"), 0.03, sysNTNC, sysNTNC, 0.03, false, false,
     true},
    {"CWSResetsType", with("CWS", "3%", "Incremental"), 0.03, sysNTNC, sysCWS, 0.03, false, false, true},
    {"UnknownPopulationKeepsType", with("Both", "3%", "Incremental"), 0.03, sysCWS, sysCWS, 0.03, false, false,
     true},
};

class ApplyParams : public ::testing::TestWithParam<ApplyCase> {};

// Starts from a default configuration with only the rate and type overridden, so any other field
// the apply step touched would not change these checks.
TEST_P(ApplyParams, SetsTheConfigurationAsTheKeysSay) {
    const ApplyCase& c = GetParam();
    TQuorConfig config;
    config.DiscountRate = c.rateBefore;
    config.SystemType = c.typeBefore;
    // Flags set beforehand must be cleared by any run type.
    config.RunBaselineOnly = true;
    config.RunOptionOnly = true;
    config.RunDifference = true;
    ApplyUnattendedParams(c.params, config);
    EXPECT_EQ(config.SystemType, c.type);
    EXPECT_DOUBLE_EQ(config.DiscountRate, c.rate);
    EXPECT_EQ(config.RunBaselineOnly, c.baselineOnly);
    EXPECT_EQ(config.RunOptionOnly, c.optionOnly);
    EXPECT_EQ(config.RunDifference, c.difference);
    // The run's system-type filter is never set: systems of every type run.
    EXPECT_EQ(config.RunSysType, "");
}

// The name generator makes each row's name the test name, so a failing row is reported as
// "Table/ApplyParams.<name>".
INSTANTIATE_TEST_SUITE_P(Table, ApplyParams, ::testing::ValuesIn(kApplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The first apply sets only RunName. The other seven texts and the cost-equation level come out
// empty, so an empty key overwrites its default rather than keeping it.
TEST(ApplyParamsTexts, EightTextsOverwriteEvenWhenEmpty) {
    TQuorConfig config;
    const std::string defaultLevel = config.CCTCostEquationLevel;
    // Asserting the default is non-empty makes the overwrite to "" observable; with an empty
    // default the loop below would pass either way.
    ASSERT_FALSE(config.BasePWSDataFile.empty());
    TUnattendedParams p;
    p.RunName = "Only";
    ApplyUnattendedParams(p, config);
    EXPECT_EQ(config.RunName, "Only");
    for (const std::string* s : {&config.OptionName, &config.BasePWSDataFile, &config.ScenPWSDataFile,
                                 &config.BaseCostSteps, &config.BaseVarData, &config.ScenCostSteps,
                                 &config.ScenVarData, &config.CCTCostEquationLevel})
        EXPECT_EQ(*s, "");

    // The second pass sets each of the eight texts to a distinct value, so a key copied into the
    // wrong configuration field shows up as a mismatch.
    p.OptionName = "Vesk";
    p.BaselineNereon = "a.csv";
    p.OptionNereon = "b.csv";
    p.BaselineCostingLogic = "c.xlsx";
    p.BaselineVariables = "d.accdb";
    p.OptionCostingLogic = "e.xlsx";
    p.OptionVariables = "f.accdb";
    p.CCTCostEquationLevel = "High";
    ApplyUnattendedParams(p, config);
    EXPECT_EQ(config.OptionName, "Vesk");
    EXPECT_EQ(config.BasePWSDataFile, "a.csv");
    EXPECT_EQ(config.ScenPWSDataFile, "b.csv");
    EXPECT_EQ(config.BaseCostSteps, "c.xlsx");
    EXPECT_EQ(config.BaseVarData, "d.accdb");
    EXPECT_EQ(config.ScenCostSteps, "e.xlsx");
    EXPECT_EQ(config.ScenVarData, "f.accdb");
    EXPECT_EQ(config.CCTCostEquationLevel, "High");
    // Not among the keys: keeps its default.
    EXPECT_FALSE(config.CCTCostEquations.empty());
}

// ---------------------------------------------------------------- the run

class UnattendedRun : public ::testing::Test {
protected:
    // Each test gets its own folder, keyed by process id and test name, which it clears before
    // use. Parallel test processes and leftovers from an earlier run then cannot mix outputs.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        app_ = fs::temp_directory_path() / ("quor_test_apps_unattended_" + std::to_string(::getpid())) / info->name();
        fs::remove_all(app_);
        fs::create_directories(app_);
        // Linking "data" into the program folder lets relative names such as "data\\VeskNoRep.csv"
        // and the cost-equation workbook path resolve inside the test folder.
        fs::create_directory_symlink(fs::path(QUOR_SOURCE_DIR) / "data", app_ / "data");
        // Makes the test folder the program folder; the tests then expect ini names to resolve
        // from it and outputs to land in its "user" subfolder.
        SetFolderGlobals(app_.string());
        // Routes the program's messages into messages_ for the life of the test; messageContains
        // searches them.
        sink_ = std::make_unique<ScopedMessageSink>(messages_);
    }
    void TearDown() override {
        // The sink is released before the folder is removed, ending the capture before cleanup.
        sink_.reset();
        fs::remove_all(app_);
        std::error_code ec;
        // The error_code form keeps this from throwing while another test of this process still
        // has its folder there.
        fs::remove(app_.parent_path(), ec);  // this process's folder, once empty
    }
    void writeIni(const std::string& name, const std::string& text) {
        // Binary mode writes the "\r\n" endings exactly as given, with no newline translation.
        std::ofstream(app_ / name, std::ios::binary) << text;
    }
    // An ini file for the demo data with absolute file names.
    std::string demoIni(const std::string& runName, const std::string& runType, const std::string& rate,
                        const std::string& population = "CWS") {
        // Produces a "[Params]" section with all twelve keys and "\r\n" line ends. Every input
        // file is an absolute name under the source data folder, so the run does not depend on the
        // current folder.
        return "[Params]\r\nRunName=" + runName + "\r\nOptionName=Vesk\r\nBaselineNereon=" + kData +
               "Baseline_NoRep.csv\r\nOptionNereon=" + kData + "VeskNoRep.csv\r\nBaselineCostingLogic=" + kData +
               "Baseline_costing_inputs.xlsx\r\nBaselineVariables=" + kData +
               "Baseline_DataRequest.accdb\r\nOptionCostingLogic=" + kData +
               "CWS_Brevik_costing_inputs.xlsx\r\nOptionVariables=" + kData +
               "Vesk_DataRequest_VLS.accdb\r\nPopulation=" + population + "\r\nDiscountRate=" + rate +
               "\r\nRunType=" + runType + "\r\nCCTCostEquationLevel=Mid\r\n";
    }
    // True if any collected message contains part as a substring, not only as a whole message.
    bool messageContains(const std::string& part) const {
        for (const std::string& m : messages_.messages())
            if (m.find(part) != std::string::npos) return true;
        return false;
    }

    fs::path app_;
    CollectingSink messages_;
    std::unique_ptr<ScopedMessageSink> sink_;
};

// The "[Other]" section holds a RunName that must be ignored, and "[params]" and the keys vary in
// case. Values come back with their surrounding spaces and quotes removed; keys not given read as
// empty strings.
TEST_F(UnattendedRun, ReadsParamsWithoutRegardToKeyCase) {
    writeIni("p.ini",
             "; comment\n[Other]\nRunName=Wrong\n[params]\nrunname = Mine \nOPTIONNAME=\"Vesk 5\"\n"
             "discountrate=7%\nRunType=Option\n");
    // Only reads the file; nothing is applied or written by this call.
    const TUnattendedParams p = ReadUnattendedParams((app_ / "p.ini").string());
    EXPECT_EQ(p.RunName, "Mine");
    EXPECT_EQ(p.OptionName, "Vesk 5");
    EXPECT_EQ(p.DiscountRate, "7%");
    EXPECT_EQ(p.RunType, "Option");
    EXPECT_EQ(p.BaselineNereon, "");
    EXPECT_EQ(p.CCTCostEquationLevel, "");
    // The reader knows exactly twelve keys, the count the run's ini format uses.
    EXPECT_EQ(UnattendedParamKeys().size(), 12u);
}

// Runs the whole model on the demo data as a baseline-only run at 7%, then checks the saved
// configuration, every output file and the run log.
TEST_F(UnattendedRun, DemoRunSavesConfigurationRunsTheModelAndNamesItsFiles) {
    writeIni("Demo.ini", demoIni("Demo1", "Baseline", "7%"));
    std::ostringstream out;
    // The ini name is relative and is resolved from the program folder set in SetUp, not from the
    // process's current folder.
    const TUnattendedOutcome o = RunFromIniFile("Demo.ini", out);
    // On failure, the printed output and first failure message are streamed into the assertion for
    // diagnosis.
    EXPECT_EQ(o.ExitCode, 0) << out.str() << (o.Failures.empty() ? "" : o.Failures[0]);
    EXPECT_TRUE(o.Failures.empty());
    const fs::path kvc = app_ / "user" / "Demo1.kvc";
    const fs::path log = app_ / "user" / "Demo1.log";
    EXPECT_EQ(fs::path(o.ConfigFile), kvc);
    EXPECT_EQ(fs::path(o.LogFile), log);
    ASSERT_TRUE(fs::exists(kvc));
    ASSERT_TRUE(fs::exists(log));

    // The saved configuration holds the applied keys and the defaults.
    TQuorConfig loaded;
    // Reloading the saved ".kvc" checks the file itself, not only the configuration held in
    // memory.
    loaded.Load(kvc.string());
    EXPECT_EQ(loaded.RunName, "Demo1");
    EXPECT_EQ(loaded.OptionName, "Vesk");
    EXPECT_EQ(loaded.BasePWSDataFile, kData + "Baseline_NoRep.csv");
    EXPECT_EQ(loaded.ScenVarData, kData + "Vesk_DataRequest_VLS.accdb");
    EXPECT_DOUBLE_EQ(loaded.DiscountRate, 0.07);
    EXPECT_TRUE(loaded.RunBaselineOnly);
    EXPECT_FALSE(loaded.RunDifference);
    EXPECT_FALSE(loaded.RunOptionOnly);
    // Neither UseCompiledCost nor NumberOfVLoops is among the twelve keys, so these values come
    // from the default configuration the keys are applied to.
    EXPECT_FALSE(loaded.UseCompiledCost);
    EXPECT_EQ(loaded.CCTCostEquationLevel, "Mid");
    EXPECT_EQ(loaded.NumberOfVLoops, 1);

    // Every output of a baseline-only run, each named in what the run prints.
    for (const char* f : {"Demo1.kvc", "Demo1.kvo", "Demo1.kvomn", "Demo1.log", "Demo1.tab", "Demo1_icr.tab",
                          "Demo1_umra.tab", "Demo1_S_LeadConcentrations.csv", "Demo1_B_LeadConcentrations.csv",
                          "Demo1_BinCounts.tab", "Demo1_StateCosts.tab"}) {
        // Each output must exist and also appear in the printed text as "wrote " followed by its
        // full path.
        const fs::path p = app_ / "user" / f;
        EXPECT_TRUE(fs::exists(p)) << p;
        EXPECT_NE(out.str().find("wrote " + p.string()), std::string::npos) << f << "\n" << out.str();
    }
    // Progress of the first counted system, and the end.
    EXPECT_NE(out.str().find("samp:0, v:1, on:1, tot:\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("  done\n"), std::string::npos) << out.str();
    // The run log's lines are time-stamped; it starts with where the run came from.
    const std::string logText = readText(log);
    // The first log line is a 17-character time stamp, then two spaces, then where the run came
    // from, so the text is expected at offset 17.
    EXPECT_EQ(logText.find("  Unattended run from " + (app_ / "Demo.ini").string()), 17u) << logText;
    EXPECT_NE(logText.find("Run time (minutes):"), std::string::npos);
    EXPECT_NE(logText.find("Total Cost Parser Calls:"), std::string::npos);
}

// A run type or rate the program does not know would cost no side, or cost
// at 3% what was asked at 7%: refused before anything runs.
TEST_F(UnattendedRun, UnknownRunTypeOrRateIsRefusedNamingFileKeyAndValue) {
    // key and value are what the refusal message must quote for that case.
    struct Case {
        const char* runType;
        const char* rate;
        const char* key;
        const char* value;
    };
    // A lower-case or empty run type, and a rate without "%", each fail. The apply table treats
    // these as running no side or keeping the previous rate.
    for (const Case& c : {Case{"incremental", "3%", "RunType", "incremental"}, Case{"Incremental", "7", "DiscountRate", "7"},
                          Case{"Incremental", "3", "DiscountRate", "3"}, Case{"", "3%", "RunType", ""}}) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        // All four cases reuse the same run name and ini file, each overwriting the last.
        writeIni("Demo.ini", demoIni("Demo3", c.runType, c.rate));
        std::ostringstream out;
        const TUnattendedOutcome o = RunFromIniFile("Demo.ini", out);
        EXPECT_EQ(o.ExitCode, 1);
        ASSERT_FALSE(o.Failures.empty());
        const std::string& msg = o.Failures[0];
        EXPECT_NE(msg.find((app_ / "Demo.ini").string()), std::string::npos) << msg;
        EXPECT_NE(msg.find(std::string("key \"") + c.key + "\""), std::string::npos) << msg;
        EXPECT_NE(msg.find(std::string("is \"") + c.value + "\""), std::string::npos) << msg;
        // The refusal comes before the ".kvc" is saved, but after the log exists.
        EXPECT_FALSE(fs::exists(app_ / "user" / "Demo3.kvc"));
        // The log is written once the run's name is known.
        EXPECT_TRUE(fs::exists(app_ / "user" / "Demo3.log"));
    }
}

// Every corrosion-control lookup of the run would fail on a level the
// equations workbook (the demo's holds "Low", "Mid", "High") does not have,
// with a message that does not name the level: refused before the ".kvc".
TEST_F(UnattendedRun, ACostEquationLevelTheWorkbookDoesNotHoldIsRefusedBeforeAnythingIsWritten) {
    // The workbook is reached through the "data" link, so this is the path the message is expected
    // to quote.
    const std::string workbook = (app_ / "data" / "CCTCostEquations.xlsx").string();
    for (const char* level : {"Medium", "mid", ""}) {
        SCOPED_TRACE(std::string("CCTCostEquationLevel=") + level);
        // Clearing the user folder each time makes the directory listing below reflect this level
        // alone.
        fs::remove_all(app_ / "user");
        messages_.clear();
        std::string ini = demoIni("Level", "Incremental", "3%");
        // 24 is the length of "CCTCostEquationLevel=Mid": 20 letters of key, the "=", and 3 of
        // value. The whole key line's value is swapped for the level under test.
        ini.replace(ini.find("CCTCostEquationLevel=Mid"), 24, std::string("CCTCostEquationLevel=") + level);
        writeIni("Demo.ini", ini);
        std::ostringstream out;
        const TUnattendedOutcome o = RunFromIniFile("Demo.ini", out);
        EXPECT_EQ(o.ExitCode, 1);
        EXPECT_TRUE(o.ConfigFile.empty());
        ASSERT_EQ(o.Failures.size(), 1u);
        // The full message is checked exactly. The level test is case-sensitive ("mid" is
        // refused), and an empty level is refused too.
        const std::string want = "Unattended-mode ini file " + (app_ / "Demo.ini").string() +
                                 ": key \"CCTCostEquationLevel\" of section \"[Params]\" is \"" + level +
                                 "\", a level the corrosion-control cost-equation workbook \"" + workbook +
                                 "\" does not hold; its levels are \"Low\", \"Mid\", \"High\"";
        EXPECT_EQ(o.Failures[0], want);
        EXPECT_TRUE(messageContains(want));
        // The same message reaches three places: the outcome, the message sink, and the printed
        // output after "failed: ".
        EXPECT_NE(out.str().find("failed: " + want), std::string::npos) << out.str();
        // Nothing but the run log, which says why.
        std::vector<std::string> written;
        for (const auto& e : fs::directory_iterator(app_ / "user")) written.push_back(e.path().filename().string());
        EXPECT_EQ(written, std::vector<std::string>{"Level.log"});
        EXPECT_NE(readText(app_ / "user" / "Level.log").find("Error: " + want), std::string::npos);
    }
    // An earlier run of the same name keeps its outputs and its log, which
    // the refusal follows.
    const std::string earlierLog = "12-01-26 09:00:00  Unattended run from Demo.ini\r\nRun time (minutes):0.5\r\n";
    std::ofstream(app_ / "user" / "Level.log", std::ios::binary | std::ios::trunc) << earlierLog;
    std::ofstream(app_ / "user" / "Level.kvo", std::ios::binary) << "earlier";
    std::ostringstream out;
    // This refusal, again with an empty level, must append to the earlier log and leave the
    // earlier ".kvo" untouched.
    EXPECT_EQ(RunFromIniFile("Demo.ini", out).ExitCode, 1);
    const std::string log = readText(app_ / "user" / "Level.log");
    EXPECT_EQ(log.substr(0, earlierLog.size()), earlierLog);
    // The search starts after the earlier text, so only a newly appended error line counts.
    EXPECT_NE(log.find("Error: Unattended-mode ini file", earlierLog.size()), std::string::npos) << log;
    EXPECT_EQ(readText(app_ / "user" / "Level.kvo"), "earlier");
}

TEST_F(UnattendedRun, OnlyRunNameIsRefusedBeforeAnythingRuns) {
    writeIni("Only.ini", "[Params]\r\nRunName=OnlyName\r\n");
    std::ostringstream out;
    const TUnattendedOutcome o = RunFromIniFile("Only.ini", out);
    EXPECT_EQ(o.ExitCode, 1);
    EXPECT_FALSE(fs::exists(app_ / "user" / "OnlyName.kvc"));
    ASSERT_TRUE(fs::exists(app_ / "user" / "OnlyName.log"));
    EXPECT_TRUE(messageContains("key \"RunType\""));
    EXPECT_NE(readText(app_ / "user" / "OnlyName.log").find("Error: "), std::string::npos);
    EXPECT_NE(out.str().find("failed"), std::string::npos);
}

TEST_F(UnattendedRun, MissingInputIsNamed) {
    std::string ini = demoIni("Demo4", "Incremental", "3%");
    // The folder "nowhere" is never created, so this database name cannot be opened.
    const std::string missing = (app_ / "nowhere" / "Gone.accdb").string();
    // Only the option-side variable database name is swapped; every other input stays valid, so
    // the failure can only come from this file.
    ini.replace(ini.find(kData + "Vesk_DataRequest_VLS.accdb"), (kData + "Vesk_DataRequest_VLS.accdb").size(),
                missing);
    writeIni("Demo.ini", ini);
    std::ostringstream out;
    const TUnattendedOutcome o = RunFromIniFile("Demo.ini", out);
    EXPECT_EQ(o.ExitCode, 1);
    // The missing file's full name must appear both in a message and in the run log.
    EXPECT_TRUE(messageContains(missing));
    EXPECT_NE(readText(app_ / "user" / "Demo4.log").find(missing), std::string::npos);
    EXPECT_NE(out.str().find("failed"), std::string::npos) << out.str();
}

// A run that fails once under way but before its loop (an input missing or
// unusable) keeps what an earlier run of its name left: its outputs byte for
// byte, and its log, which the failure follows, each line of it a line of
// its own.
TEST_F(UnattendedRun, AStartThatFailsKeepsTheEarlierOutputsAndFollowsTheEarlierLog) {
    const std::string gone = (app_ / "nowhere" / "Gone.csv").string();
    // A text file given an ".accdb" name, to be rejected as not an Access database.
    const std::string notAccess = (app_ / "vars.accdb").string();
    std::ofstream(notAccess, std::ios::binary) << "ID_Name,XValue\ncost_a,0.1\n";
    struct Case {
        const char* what;
        std::string replaced, by, said;
    };
    // Each case swaps one baseline input in the ini for a bad file and gives the message the run
    // must report.
    const Case cases[] = {
        {"a missing sample", kData + "Baseline_NoRep.csv", gone, "The sample file " + gone + " was not found"},
        {"a variable database that is not an Access database", kData + "Baseline_DataRequest.accdb", notAccess,
         "\"" + notAccess + "\" is not an Access database"},
    };
    // The earlier outputs, each filled with its own text, so any overwrite or truncation is
    // caught.
    const char* const outputs[] = {"Again.kvo",      "Again.kvomn",     "Again.tab",
                                   "Again_icr.tab",  "Again_umra.tab",  "Again_S_LeadConcentrations.csv",
                                   "Again_B_LeadConcentrations.csv",    "Again_StateCosts.tab"};
    const std::string earlierLog = "12-01-26 09:00:00  Unattended run from Demo.ini\r\nRun time (minutes):0.5\r\n";
    const fs::path user = app_ / "user";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages_.clear();
        fs::remove_all(user);
        fs::create_directories(user);
        // Fresh earlier outputs and log are made for each case, since the user folder was just
        // emptied.
        for (const char* f : outputs) std::ofstream(user / f, std::ios::binary) << "earlier " << f;
        std::ofstream(user / "Again.log", std::ios::binary) << earlierLog;
        std::string ini = demoIni("Again", "Incremental", "3%");
        ini.replace(ini.find(c.replaced), c.replaced.size(), c.by);
        writeIni("Demo.ini", ini);
        std::ostringstream out;
        const TUnattendedOutcome o = RunFromIniFile("Demo.ini", out);
        EXPECT_EQ(o.ExitCode, 1);
        EXPECT_TRUE(messageContains(c.said)) << c.said;
        EXPECT_NE(out.str().find("failed"), std::string::npos) << out.str();
        // The failed run writes only the new ".kvc" and appends to the log, in that order. The
        // failure comes after the configuration is saved.
        EXPECT_EQ(o.FilesWritten, (std::vector<std::string>{(user / "Again.kvc").string(), (user / "Again.log").string()}));
        for (const char* f : outputs) EXPECT_EQ(readText(user / f), std::string("earlier ") + f) << f;
        const std::string log = readText(user / "Again.log");
        ASSERT_EQ(log.substr(0, earlierLog.size()), earlierLog) << log;
        const std::string added = log.substr(earlierLog.size());
        // Every added line, the last included, ends in "\r\n", with no bare "\r" or "\n" inside; a
        // message holding its own line break would fail here.
        EXPECT_TRUE(std::regex_match(added, std::regex("([^\r\n]*\r\n)+"))) << added;
        EXPECT_NE(added.find("Unattended run from " + (app_ / "Demo.ini").string() + "\r\n"), std::string::npos) << added;
        EXPECT_NE(added.find(c.said + "\r\n"), std::string::npos) << added;
        // No ".~tmp" file may be left in the user folder after the failure.
        for (const auto& e : fs::directory_iterator(user))
            EXPECT_EQ(e.path().filename().string().find(".~tmp"), std::string::npos) << e.path();
    }
}

// The demo baseline database with damage (tests/fixtures/apps/make_damaged_vars.py).
const std::string kDamaged = std::string(QUOR_FIXTURES_DIR) + "/apps/";

// The exit code is not checked here, only that the run log names each parameter outside its
// domain.
TEST_F(UnattendedRun, ParametersOutsideTheirDomainAreNamedInTheRunLog) {
    std::string ini = demoIni("Damaged", "Baseline", "3%");
    const std::string db = kDamaged + "damaged_vars.accdb";
    // The baseline variable database is replaced by the damaged one; the option side keeps the
    // demo data.
    ini.replace(ini.find(kData + "Baseline_DataRequest.accdb"), (kData + "Baseline_DataRequest.accdb").size(), db);
    writeIni("Demo.ini", ini);
    std::ostringstream out;
    RunFromIniFile("Demo.ini", out);
    const std::string log = readText(app_ / "user" / "Damaged.log");
    // One run-log line per variable and stratum, naming database, variable,
    // stratum and values.
    EXPECT_NE(log.find("Variable database \"" + db + "\": Variable \"hh_consumption\", stratum of all "
                       "systems (InputValues row "),
              std::string::npos)
        << log;
    // A triangular minimum above its maximum is reported, and the values are still drawn as given
    // rather than corrected.
    EXPECT_NE(log.find("triangular minimum 0.32, maximum 0.18, mode 0.25: the minimum 0.32 is above the maximum "
                       "0.18; drawn as given"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\"p_sal_one\", stratum of all systems (InputValues row 2), uniform minimum 0.01, maximum "
                       "1.4: the probability's maximum 1.4 lies outside 0 to 1"),
              std::string::npos)
        << log;
}

// A custom distribution with no points cannot be drawn, so the run fails with exit code 1 and
// names the variable.
TEST_F(UnattendedRun, AFailedDrawEndsTheRunNamingTheVariable) {
    std::string ini = demoIni("NoPoints", "Baseline", "3%");
    const std::string db = kDamaged + "custom_no_points_vars.accdb";
    ini.replace(ini.find(kData + "Baseline_DataRequest.accdb"), (kData + "Baseline_DataRequest.accdb").size(), db);
    writeIni("Demo.ini", ini);
    std::ostringstream out;
    const TUnattendedOutcome o = RunFromIniFile("Demo.ini", out);
    EXPECT_EQ(o.ExitCode, 1);
    EXPECT_TRUE(messageContains("Custom distribution without points: variable \"cost_act_wqp\""));
    // The draw fails in the state costs, before the first system: nothing
    // was collected, so the run writes no output, only its log.
    EXPECT_TRUE(fs::exists(app_ / "user" / "NoPoints.log"));
    // Each file the full demo run writes must be absent here.
    for (const char* f : {"NoPoints.kvo", "NoPoints.kvomn", "NoPoints_StateCosts.tab", "NoPoints.tab"})
        EXPECT_FALSE(fs::exists(app_ / "user" / f)) << f;
    EXPECT_NE(readText(app_ / "user" / "NoPoints.log").find("cost_act_wqp"), std::string::npos);
}

// Zero-filled stream file of 4096 bytes, written before start-up, which must find it short.
TEST_F(UnattendedRun, StreamFilesMadeAgainAtStartUpAreNamedInTheRunLog) {
    // A "b2.rnd" cut short by a start that was killed while making it.
    std::ofstream(app_ / "b2.rnd", std::ios::binary) << std::string(4096, '\0');
    // Start-up runs before the run, so the rebuild note it records is expected in this run's log.
    // The matching shutdown comes right after the run, before the checks.
    randomGiverStartUp(app_.string());
    writeIni("Demo.ini", demoIni("Streams", "Baseline", "3%"));
    std::ostringstream out;
    const TUnattendedOutcome o = RunFromIniFile("Demo.ini", out);
    randomGiverShutDown();
    EXPECT_EQ(o.ExitCode, 0) << out.str();
    const std::string log = readText(app_ / "user" / "Streams.log");
    EXPECT_NE(log.find("b2.rnd\" holds 4096 bytes; 8000000 expected: both random stream files were made again"),
              std::string::npos)
        << log;
    // After start-up the file has the size the log message called expected.
    EXPECT_EQ(fs::file_size(app_ / "b2.rnd"), 8000000u);
}

// Only the option sample is given as a relative "\\" name; the other inputs stay absolute.
TEST_F(UnattendedRun, WindowsSeparatorsInFileNamesAreAccepted) {
    std::string ini = demoIni("Demo5", "Option", "3%");
    // Relative names with "\\" resolve from the program folder, whatever the
    // current folder, and are stored in the .kvc as full names.
    ini.replace(ini.find(kData + "VeskNoRep.csv"), (kData + "VeskNoRep.csv").size(), "data\\VeskNoRep.csv");
    writeIni("Demo.ini", ini);
    std::ostringstream out;
    const TUnattendedOutcome o = RunFromIniFile("Demo.ini", out);
    EXPECT_EQ(o.ExitCode, 0) << out.str();
    const std::string full = (app_ / "data" / "VeskNoRep.csv").string();
    TQuorConfig loaded;
    loaded.Load((app_ / "user" / "Demo5.kvc").string());
    // The saved name is the full path under the program folder, not the relative text from the
    // ini.
    EXPECT_EQ(loaded.ScenPWSDataFile, full);
    EXPECT_TRUE(fs::exists(app_ / "user" / "Demo5.kvomn"));
}

// One ini the run must refuse, with the text the failure must contain.
struct BadIniCase {
    const char* name;
    const char* fileName;  // nullptr: no file is written
    const char* text;
    const char* message;   // part of the error
};

// Each row fails before a run name is usable: the ini is missing, lacks "[Params]", has no
// RunName, or has a RunName that is not a plain file name.
const BadIniCase kBadIniCases[] = {
    {"MissingFile", nullptr, "", "Unattended-mode ini file not found: "},
    {"NoParamsSection", "x.ini", "[General]\r\nRunName=A\r\n", "has no section \"[Params]\""},
    {"EmptyRunName", "x.ini", "[Params]\r\nOptionName=Vesk\r\n", "key \"RunName\""},
    {"RunNameWithFolder", "x.ini", "[Params]\r\nRunName=..\\escape\r\n", "is not a plain file name"},
    {"RunNameDotDot", "x.ini", "[Params]\r\nRunName=..\r\n", "is not a plain file name"},
};

// Reuses the UnattendedRun fixture's folder and message capture, adding a table parameter.
class BadIni : public UnattendedRun, public ::testing::WithParamInterface<BadIniCase> {};

TEST_P(BadIni, FailsNamingTheIniFileAndWritesNoConfiguration) {
    const BadIniCase& c = GetParam();
    if (c.fileName) writeIni(c.fileName, c.text);
    // "absent.ini" is never written; even a missing file is named by its full path in the program
    // folder.
    const std::string name = c.fileName ? c.fileName : "absent.ini";
    std::ostringstream out;
    const TUnattendedOutcome o = RunFromIniFile(name, out);
    EXPECT_EQ(o.ExitCode, 1);
    EXPECT_TRUE(o.ConfigFile.empty());
    ASSERT_FALSE(o.Failures.empty());
    EXPECT_NE(o.Failures[0].find(c.message), std::string::npos) << o.Failures[0];
    // The failure names the ini by its full path in the program folder, even when given a bare
    // name.
    EXPECT_NE(o.Failures[0].find((app_ / name).string()), std::string::npos) << o.Failures[0];
    EXPECT_TRUE(messageContains(c.message));
    // Nothing is written outside the user folder, nor a nameless ".kvc".
    EXPECT_FALSE(fs::exists(app_ / "user" / ".kvc"));
    // A RunName of "..\\escape" read as a path would put the ".kvc" one level up in the program
    // folder; no such file may appear.
    EXPECT_FALSE(fs::exists(app_ / "escape.kvc"));
    EXPECT_NE(out.str().find("failed: "), std::string::npos);
}

// As for ApplyParams, the tests are named "Table/BadIni.<name>" from the row's name.
INSTANTIATE_TEST_SUITE_P(Table, BadIni, ::testing::ValuesIn(kBadIniCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
