// The run driver's main loop on a small sample pair cut from the demo pair
// (tests/fixtures/rundriver/make_pair.py), with a recording cost engine in
// place of the real one so the loop's own behaviour shows: which records are
// priced and collected, progress, stops and failures; and the micro output.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "common/pws_records.h"
#include "common/quor_config.h"
#include "common/quor_globals.h"
#include "costing/state_school_samp_data.h"
#include "model/category_list.h"
#include "model/micro_output.h"
#include "model/quor_costs.h"
#include "model/run_controller.h"
#include "model/run_driver.h"
#include "platform/message_sink.h"
#include "platform/numtext.h"
#include "platform/textio.h"
#include "model/recording_engine.h"
#include "test_util.h"

namespace quor {
namespace {

namespace fs = std::filesystem;

using quor::testutil::fileBytes;

std::vector<std::string> fileLines(const fs::path& p) {
    std::vector<std::string> out;
    std::istringstream in(fileBytes(p));
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

// A statistic of a metric over every system collected (category "  0) All")
// in a tab-delimited summary; nullopt when the summary has no such row.
std::optional<double> overAllSystems(const fs::path& tab, const std::string& metric, const std::string& statistic) {
    for (const std::string& line : fileLines(tab)) {
        const std::vector<std::string> f = testutil::splitOn(line, '\t');
        if (f.size() == 7 && f[0] == AllCategoryName && f[1] == metric && f[5] == statistic) return parseDouble(f[6]);
    }
    return std::nullopt;
}

// The fixture option sample's first systems collected, in order, and their
// weights (column "Weight"): the proxy group WI4143343_1a/_1b through its
// chosen member, the group MI9511206_4a/_4b likewise, then OR3486158_4,
// FL7664860_2 and KS6228504_4; SC9172530_3 after them has no source.
constexpr double kFirstCollectedWeights[] = {4637.549, 5733.022, 4892.393, 5105.338, 4538.53};

double weightOfFirstCollected(size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += kFirstCollectedWeights[i];
    return sum;
}

// ---------------------------------------------------------------- micro output

TEST(MicroOutput, FourCases) {
    struct Case {
        const char* name;
        bool active;
        std::vector<std::string> ids;
        int entryPointsInSample;  // -1: unknown in the sample
        std::vector<std::string> expectPrefixes;  // the records' lines start so
    };
    const std::vector<Case> cases = {
        {"unchecked: no folder", false, {"A1", "A2"}, 3, {}},
        {"three systems: header and three lines", true, {"WI1", "WI2", "WI3"}, 2, {"WI1,", "WI2,", "WI3,"}},
        {"unknown entry points written as 0", true, {"EP1"}, -1, {"EP1,2,5,1,1,0,"}},
        {"identifier outside ASCII", true, {"MN\xC3\xA9" "12"}, 1, {"MN?12,"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir dir;
        const std::string folder = (dir.path / "Run_Micro").string() + "/";
        TQuorMicroOut out(c.active, folder);
        TQuorConfig config;
        for (const std::string& id : c.ids) {
            TPWSRecordObj rec;
            rec.PWSId = id;
            rec.SystemSize = ss3301_10k;      // written 5
            rec.SourceWater = swSurfacewater;  // written 2
            rec.Ownership = oPrivate;          // written 1
            rec.SystemType = sysCWS;           // written 1
            rec.NumberEPs = c.entryPointsInSample;
            rec.Population = 5000;
            TCostGenRec r;
            TAddCostGenRec b, sc;
            FillCostingData(r, b, sc, nullptr, &rec, false, config, nullptr);
            out.AddPWS(r);
        }
        out.WriteFiles();
        if (!c.active) {
            EXPECT_FALSE(fs::exists(dir.path / "Run_Micro"));
            continue;
        }
        const auto lines = fileLines(fs::path(folder) / "PWS.csv");
        ASSERT_EQ(lines.size(), c.ids.size() + 1);
        EXPECT_EQ(lines[0], TCostGenRec::HeaderString());
        for (size_t i = 0; i < c.expectPrefixes.size(); ++i)
            EXPECT_EQ(lines[i + 1].rfind(c.expectPrefixes[i], 0), 0u) << lines[i + 1];
        EXPECT_EQ(fs::file_size(fs::path(folder) / "VARS.csv"), 0u);
        EXPECT_EQ(fs::file_size(fs::path(folder) / "COSTS.csv"), 0u);
        // Every line ends in CR LF and holds 28 fields.
        const std::string text = fileBytes(fs::path(folder) / "PWS.csv");
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
        for (size_t i = 1; i < lines.size(); ++i)
            EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), ','), 27);
    }
}

// A program folder with the reference workbooks the loop opens, the fixture
// pair and a configuration saved as run.kvc.
struct DriverEnv {
    testutil::TempDir dir;
    std::string savedApp = AppFolder;
    CollectingSink sink;
    ScopedMessageSink scoped{sink};
    RecordingEngine* engine = nullptr;
    std::unique_ptr<RecordingEngine> kept;
    bool countSystems = false;  // the engine registers "PWS Count"

    DriverEnv() {
        SetFolderGlobals(dir.path.string());
        fs::create_directories(dir.path / "data");
        fs::create_directories(dir.path / "user");
        const fs::path data = fs::path(QUOR_SOURCE_DIR) / "data";
        for (const char* f : {"CWSEntryPointProbs.xls", "NTNCWSEntryPointProbs.xls", "VLSSystemData.xlsx"})
            fs::create_symlink(data / f, dir.path / "data" / f);
        fs::create_symlink(fs::path(QUOR_FIXTURES_DIR) / "costing" / "school_full.xlsx",
                           dir.path / "data" / TStateSchoolSampData::kFileName);
    }
    ~DriverEnv() {
        if (savedApp.empty())
            AppFolder = DataFolder = UserFolder = HelpFolder = "";
        else
            SetFolderGlobals(savedApp);
    }
    // Saves the configuration (fixture pair, run name "Fx") after `edit`.
    std::string kvc(const std::function<void(TQuorConfig&)>& edit = {}) {
        TQuorConfig c;
        c.RunName = "Fx";
        c.OptionName = "Vesk";
        c.BasePWSDataFile = std::string(QUOR_FIXTURES_DIR) + "/rundriver/base.csv";
        c.ScenPWSDataFile = std::string(QUOR_FIXTURES_DIR) + "/rundriver/scen.csv";
        if (edit) edit(c);
        const std::string file = (dir.path / "user" / "Fx.kvc").string();
        c.Save(file);
        return file;
    }
    std::unique_ptr<TQuorModel> model(const std::string& kvcFile) {
        auto m = std::make_unique<TQuorModel>(kvcFile);
        m->CostEngineFactory = factory();
        return m;
    }
    TCostEngineFactory factory() {
        return [this](TQuorConfig& c, TMetricList& outputs) -> std::unique_ptr<TRunCostEngine> {
            kept = std::make_unique<RecordingEngine>(c);
            engine = kept.get();
            if (countSystems) kept->RegisterCount(outputs);
            return std::make_unique<Forwarding>(*kept);
        };
    }
    fs::path user(const std::string& name) const { return dir.path / "user" / name; }
};

struct RunTypeCase {
    const char* name;
    std::function<void(TQuorConfig&)> edit;
    size_t expectPriced;  // records priced (group members and the group's cheapest again)
    const char* firstPriced;
    bool binCounts;
};

TEST(RunDriver, RunTypes) {
    const std::vector<RunTypeCase> cases = {
        // Full run: option records lead; 22 with a source and 3 groups' cheapest again.
        {"full", [](TQuorConfig& c) { c.RunDifference = true; }, 25, "WI4143343_1a", false},
        {"option only",
         [](TQuorConfig& c) {
             c.RunDifference = false;
             c.RunOptionOnly = true;
         },
         25, "WI4143343_1a", true},
        // Baseline only: 19 baseline records, one without source, no groups.
        {"baseline only",
         [](TQuorConfig& c) {
             c.RunDifference = false;
             c.RunBaselineOnly = true;
             c.BasePWSDataFile = std::string(QUOR_FIXTURES_DIR) + "/rundriver/base.csv";
         },
         18, "WI4143343_1", true},
    };
    for (const RunTypeCase& rc : cases) {
        SCOPED_TRACE(rc.name);
        DriverEnv env;
        auto m = env.model(env.kvc(rc.edit));
        m->Initialize(env.dir.path.string() + "/user/");
        ASSERT_NE(env.engine, nullptr);
        EXPECT_TRUE(env.engine->streamsSet);
        m->Run();
        EXPECT_EQ(m->FailureCount(), 0) << (env.sink.messages().empty() ? "" : env.sink.messages()[0]);
        ASSERT_EQ(env.engine->priced.size(), rc.expectPriced);
        EXPECT_EQ(env.engine->priced[0], rc.firstPriced);
        EXPECT_EQ(env.engine->stateCosts, 1);
        EXPECT_EQ(fs::exists(env.user("Fx_BinCounts.tab")), rc.binCounts);
        for (const char* f : {"Fx.kvo", "Fx.kvomn", "Fx.log", "Fx_S_LeadConcentrations.csv",
                              "Fx_B_LeadConcentrations.csv"})
            EXPECT_TRUE(fs::exists(env.user(f))) << f;
    }
}

// The micro output of a full run of the fixture pair, against the file
// tests/fixtures/rundriver/make_micro_pws.py computes from the pair itself
// (flows, revenue and cost of capital from the configuration's defaults, the
// very large system's overrides from data/VLSSystemData.xlsx).
TEST(RunDriver, MicroOutputOfTheFixtureRun) {
    DriverEnv env;
    auto m = env.model(env.kvc([](TQuorConfig& c) { c.RunDifference = true; }));
    m->MicroOutput = true;
    m->Initialize(env.dir.path.string() + "/user/");
    m->Run();
    ASSERT_EQ(m->FailureCount(), 0) << (env.sink.messages().empty() ? "" : env.sink.messages()[0]);
    const fs::path micro = env.dir.path / "user" / "Fx_Micro";
    EXPECT_EQ(fileBytes(micro / "PWS.csv"), fileBytes(fs::path(QUOR_FIXTURES_DIR) / "rundriver" / "micro_PWS.csv"));
    EXPECT_EQ(fs::file_size(micro / "VARS.csv"), 0u);
    EXPECT_EQ(fs::file_size(micro / "COSTS.csv"), 0u);
}

// With or without trials after the mean pass, both category outputs are
// written, the .kvo first; a run asking for more trials or passes than the
// single reading of the sample gives is told so in its log.
TEST(RunDriver, CategoryOutputsWithAndWithoutTrials) {
    for (int trials : {0, 2}) {
        SCOPED_TRACE(trials);
        DriverEnv env;
        auto m = env.model(env.kvc([&](TQuorConfig& c) { c.NumberOfTrials = trials; }));
        m->Initialize(env.dir.path.string() + "/user/");
        m->Run();
        ASSERT_EQ(m->FailureCount(), 0) << (env.sink.messages().empty() ? "" : env.sink.messages()[0]);
        const auto& files = m->FilesWritten();
        const auto at = [&](const char* name) {
            return std::find(files.begin(), files.end(), env.user(name).string()) - files.begin();
        };
        ASSERT_LT(at("Fx.kvo"), static_cast<long>(files.size()));
        ASSERT_LT(at("Fx.kvomn"), static_cast<long>(files.size()));
        EXPECT_LT(at("Fx.kvo"), at("Fx.kvomn"));
        EXPECT_EQ(fileBytes(env.user("Fx.log")).find("The sample is read once per run") != std::string::npos, trials > 0);
        EXPECT_EQ(m->Categories(), nullptr);  // freed with the run
    }
}

TEST(RunDriver, LeadConcentrationHeaders) {
    DriverEnv env;
    auto m = env.model(env.kvc());
    m->Initialize(env.dir.path.string() + "/user/");
    m->Run();
    const std::string header = std::string(LeadConcentrationsHeader) + "\r\n";
    const std::string utf16 = encodeText(header, TextEncoding::Utf16Le);
    // The recording engine writes no rows: each file is its header alone,
    // UTF-16LE without byte-order mark.
    EXPECT_EQ(fileBytes(env.user("Fx_S_LeadConcentrations.csv")), utf16);
    EXPECT_EQ(fileBytes(env.user("Fx_B_LeadConcentrations.csv")), utf16);
    EXPECT_EQ(header.substr(0, 30), "PWSID,Size,Source,Weight,Popul");
}

// The lead-concentration files and the .kvo (made beside the loop) take the
// place of the earlier run's only when the run is finished (a stopped run
// included): while it runs, and when it never starts because its
// initialisation failed, the earlier files stay.
TEST(RunDriver, OutputsReplaceTheEarlierOnlyWhenTheRunIsFinished) {
    struct Case {
        const char* name;
        bool initFails;
        // Stopped once its first system is collected: the third priced, the
        // chosen member of the proxy group the option sample opens with.
        bool stopAtFirstCollected;
    };
    const std::string utf16 = encodeText(std::string(LeadConcentrationsHeader) + "\r\n", TextEncoding::Utf16Le);
    for (const Case& c : {Case{"complete", false, false}, Case{"stopped", false, true},
                          Case{"initialisation failed", true, false}}) {
        SCOPED_TRACE(c.name);
        DriverEnv env;
        const std::string earlier = "the earlier run's rows\r\n";
        const fs::path files[] = {env.user("Fx_S_LeadConcentrations.csv"), env.user("Fx_B_LeadConcentrations.csv")};
        for (const fs::path& f : files) std::ofstream(f, std::ios::binary) << earlier;
        const fs::path kvo = env.user("Fx.kvo");
        std::ofstream(kvo, std::ios::binary) << earlier;
        auto m = env.model(env.kvc());
        if (c.initFails)
            m->CostEngineFactory = [](TQuorConfig&, TMetricList&) -> std::unique_ptr<TRunCostEngine> {
                throw std::runtime_error("no engine");
            };
        int seenWhileRunning = 0;
        bool kvoMadeWhileRunning = false;
        bool kvoEarlierWhileRunning = false;
        bool initialized = false;
        try {
            m->Initialize(env.dir.path.string() + "/user/");
            initialized = true;
        } catch (const std::runtime_error&) {
        }
        ASSERT_EQ(initialized, !c.initFails);
        if (initialized) {
            env.engine->onPrice = [&] {
                for (const fs::path& f : files) seenWhileRunning += fileBytes(f) == earlier;
                if (env.engine->priced.size() == 1) {
                    // Wait until the .kvo's bytes are all written beside the
                    // loop, or it is put in place too early. The limit only
                    // keeps a hang from lasting for ever: far beyond the
                    // slowest sanitizer build on a busy machine, and still
                    // short of the test runner's own.
                    const size_t size = TUntouchedCategoryOutput(m->Config(), *m->Outputs()).Bytes().size();
                    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(5);
                    std::error_code ec;
                    while (fs::file_size(kvo, ec) == earlier.size() && std::chrono::steady_clock::now() < guard) {
                        const std::vector<std::string> temps = replacingTempFiles(kvo.string());
                        if (temps.size() == 1 && fs::file_size(temps[0], ec) == size) {
                            kvoMadeWhileRunning = true;
                            break;
                        }
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    kvoEarlierWhileRunning = fileBytes(kvo) == earlier;
                }
                if (c.stopAtFirstCollected && env.engine->priced.size() == 3) m->StopModel();
            };
            m->Run();
            EXPECT_EQ(m->Stopped(), c.stopAtFirstCollected);
            if (c.stopAtFirstCollected) {
                EXPECT_EQ(m->SystemsCollected(), 1);
            }
            EXPECT_GE(seenWhileRunning, 2);
            EXPECT_EQ(env.engine->priced.size() * 2, static_cast<size_t>(seenWhileRunning));
            EXPECT_TRUE(kvoMadeWhileRunning);
            EXPECT_TRUE(kvoEarlierWhileRunning);
            EXPECT_GT(fs::file_size(kvo), earlier.size());
        } else {
            m->FinishRun();
            EXPECT_TRUE(fileBytes(kvo) == earlier);
        }
        EXPECT_TRUE(replacingTempFiles(kvo.string()).empty());
        for (const fs::path& f : files) {
            EXPECT_EQ(fileBytes(f), c.initFails ? earlier : utf16) << f;
            EXPECT_TRUE(replacingTempFiles(f.string()).empty()) << f;
            const auto& written = m->FilesWritten();
            EXPECT_EQ(std::count(written.begin(), written.end(), f.string()), c.initFails ? 0 : 1) << f;
        }
    }
}

TEST(RunDriver, CommunityOnlySkipsOthersUncounted) {
    DriverEnv env;
    std::vector<std::string> progress;
    auto m = env.model(env.kvc([](TQuorConfig& c) { c.RunSysType = "CWS"; }));
    m->OnProgress = [&](const std::string& msg, bool&) { progress.push_back(msg); };
    m->Initialize(env.dir.path.string() + "/user/");
    m->Run();
    // The two non-community systems are the last records: 23 counted.
    EXPECT_EQ(env.engine->priced.size(), 23u);
    for (const std::string& id : env.engine->priced) EXPECT_TRUE(id != "WA0187249_1" && id != "OR3304734_2");
    EXPECT_EQ(progress, (std::vector<std::string>{"samp:0, v:1, on:1, tot:", "samp:0, v:1, on:11, tot:",
                                                  "samp:0, v:1, on:21, tot:"}));
}

TEST(RunDriver, ProgressProxyGroupAndCollection) {
    DriverEnv env;
    std::vector<std::string> progress;
    auto m = env.model(env.kvc());
    m->OnProgress = [&](const std::string& msg, bool&) { progress.push_back(msg); };
    m->Initialize(env.dir.path.string() + "/user/");
    m->Run();
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_EQ(progress[1], "samp:0, v:1, on:11, tot:");
    // The group of three: its members, then its cheapest (the largest
    // population under the engine's costs) once more.
    int tx = 0;
    for (const std::string& id : env.engine->priced)
        if (id.rfind("TX4012120_2", 0) == 0) ++tx;
    EXPECT_EQ(tx, 4);
    // 25 priced; the 7 proxy members priced but not collected.
    EXPECT_EQ(m->SystemsPriced(), 25);
    EXPECT_EQ(m->SystemsCollected(), 18);
    // The seed of a system is the same in every run: the reader makes it from
    // the identifier's digits.
    EXPECT_NE(env.engine->seeds[0], 0);
}

// Stopped by the progress flag at its first progress call, the run has
// priced nothing: it writes its log alone (no category outputs, no bin
// counts) and still tells its owner it is done.
TEST(RunDriver, StopAtFirstProgressCall) {
    DriverEnv env;
    int done = 0;
    auto m = env.model(env.kvc([](TQuorConfig& c) {
        c.RunDifference = false;
        c.RunOptionOnly = true;
    }));
    m->OnProgress = [](const std::string&, bool& stop) { stop = true; };
    m->OnModelDone = [&](TQuorModel&) { ++done; };
    m->Initialize(env.dir.path.string() + "/user/");
    m->Run();
    EXPECT_TRUE(env.engine->priced.empty());
    EXPECT_TRUE(m->Stopped());
    EXPECT_FALSE(m->Started());
    EXPECT_EQ(m->FailureCount(), 0);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(m->FilesWritten(), std::vector<std::string>{env.user("Fx.log").string()});
    for (const char* f : {"Fx.kvo", "Fx.kvomn", "Fx_BinCounts.tab", "Fx_S_LeadConcentrations.csv"})
        EXPECT_FALSE(fs::exists(env.user(f))) << f;
    const std::string log = fileBytes(env.user("Fx.log"));
    EXPECT_NE(log.find("stopped on request before its first system"), std::string::npos) << log;
}

TEST(RunDriver, MismatchingPairIsReportedAndOutputsWritten) {
    DriverEnv env;
    // The option file's second system renamed: the baseline reader meets
    // another identifier.
    std::string scen = fileBytes(fs::path(QUOR_FIXTURES_DIR) / "rundriver" / "scen.csv");
    const std::string bad = (env.dir.path / "scen_bad.csv").string();
    const size_t at = scen.find("MI9511206_4a");
    scen.replace(at, 12, "MI9511299_4a");
    const size_t at2 = scen.find("MI9511206_4b");
    scen.replace(at2, 12, "MI9511299_4b");
    std::ofstream(bad, std::ios::binary) << scen;
    int done = 0;
    env.countSystems = true;
    const std::string kvc = env.kvc([&](TQuorConfig& c) { c.ScenPWSDataFile = bad; });
    auto m = env.model(kvc);
    m->OnModelDone = [&](TQuorModel&) { ++done; };
    m->Initialize(env.dir.path.string() + "/user/");
    m->Run();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(m->FailureCount(), 1);
    EXPECT_FALSE(m->Stopped());
    EXPECT_TRUE(m->Started());
    const auto msgs = env.sink.messages();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].rfind("Exception class name = ", 0), 0u);
    EXPECT_EQ(msgs[1].rfind("Exception message = ", 0), 0u);
    EXPECT_NE(msgs[1].find("Mismatch"), std::string::npos);
    // What was collected before the mismatch is written: the first group's
    // chosen member, whose weight its summary's "PWS Count" adds up.
    EXPECT_EQ(env.engine->priced.size(), 3u);  // the first group's two members and its cheapest
    EXPECT_EQ(m->SystemsCollected(), 1);
    for (const char* f : {"Fx.kvo", "Fx.kvomn", "Fx.log"}) EXPECT_TRUE(fs::exists(env.user(f))) << f;
    DumpCategoryOutput(kvc, true);
    const std::optional<double> sum = overAllSystems(env.user("Fx.tab"), "PWS Count", "Sum");
    ASSERT_TRUE(sum.has_value());
    EXPECT_NEAR(*sum, weightOfFirstCollected(1), 1e-9 * weightOfFirstCollected(1));
    const std::optional<double> mean = overAllSystems(env.user("Fx.tab"), "PWS Count", "Mean");
    ASSERT_TRUE(mean.has_value());
    EXPECT_DOUBLE_EQ(*mean, 1.0);
    const std::string log = fileBytes(env.user("Fx.log"));
    EXPECT_NE(log.find("The run failed; the outputs hold what was collected until the failure"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Run time (minutes):"), std::string::npos);
    EXPECT_NE(log.find("Total Cost Parser Calls:7"), std::string::npos);
    EXPECT_NE(log.find("Total Compiled Cost Calls:0"), std::string::npos);
    EXPECT_NE(log.find("Mismatch"), std::string::npos);
}

// Both category outputs go to disk beside other work (the .kvo beside the
// loop, the .kvomn beside the benefit files): a target that cannot be
// replaced (a folder of that name) is still reported, naming it, each once,
// and everything else is written.
TEST(RunDriver, CategoryOutputsThatCannotBeWrittenAreReported) {
    DriverEnv env;
    fs::create_directories(env.user("Fx.kvo") / "x");
    fs::create_directories(env.user("Fx.kvomn") / "x");
    int done = 0;
    auto m = env.model(env.kvc());
    m->OnModelDone = [&](TQuorModel&) { ++done; };
    m->Initialize(env.dir.path.string() + "/user/");
    m->Run();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(m->FailureCount(), 2);
    const auto msgs = env.sink.messages();
    ASSERT_EQ(msgs.size(), 4u);
    EXPECT_NE(msgs[1].find(env.user("Fx.kvo").string() + "\""), std::string::npos) << msgs[1];
    EXPECT_NE(msgs[3].find(env.user("Fx.kvomn").string() + "\""), std::string::npos) << msgs[3];
    const auto& files = m->FilesWritten();
    for (const char* f : {"Fx.kvo", "Fx.kvomn"})
        EXPECT_EQ(std::find(files.begin(), files.end(), env.user(f).string()), files.end()) << f;
    for (const char* f : {"Fx.log", "Fx_S_LeadConcentrations.csv", "Fx_B_LeadConcentrations.csv"})
        EXPECT_TRUE(fs::is_regular_file(env.user(f))) << f;
    EXPECT_TRUE(replacingTempFiles(env.user("Fx.kvo").string()).empty());
    EXPECT_TRUE(replacingTempFiles(env.user("Fx.kvomn").string()).empty());
}

TEST(RunDriver, ExceptionInFirstSystem) {
    DriverEnv env;
    auto m = env.model(env.kvc());
    m->Initialize(env.dir.path.string() + "/user/");
    env.engine->throwAt = 0;
    m->Run();
    EXPECT_EQ(m->SystemsCollected(), 0);
    EXPECT_EQ(m->FailureCount(), 1);
    const auto msgs = env.sink.messages();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0], "Exception class name = std::runtime_error");
    EXPECT_EQ(msgs[1], "Exception message = pricing failed");
}

TEST(RunDriver, StopModelFromAnotherThread) {
    DriverEnv env;
    auto m = env.model(env.kvc());
    std::atomic<int> done{0};
    m->OnModelDone = [&](TQuorModel&) { ++done; };
    m->Initialize(env.dir.path.string() + "/user/");
    std::atomic<bool> fifth{false};
    // The loop waits at its fifth system until the stop request has come.
    env.engine->onPrice = [&] {
        if (env.engine->priced.size() == 5) {
            fifth = true;
            while (!m->StopRequest.load()) std::this_thread::yield();
        }
    };
    m->RunInThread();
    while (!fifth.load()) std::this_thread::yield();
    std::thread other([&] { m->StopModel(); });
    other.join();
    m->WaitForThread();
    EXPECT_EQ(done.load(), 1);
    EXPECT_TRUE(m->Stopped());
    EXPECT_EQ(env.engine->priced.size(), 5u);
    EXPECT_TRUE(fs::exists(env.user("Fx.kvomn")));
}

TEST(RunDriver, YearsOfAnalysisOutsideRangeRefused) {
    for (int years : {0, 61}) {
        DriverEnv env;
        const std::string file = env.kvc();
        std::string text = fileBytes(file);
        const size_t at = text.find("YearsOfAnalysis=60");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 18, "YearsOfAnalysis=" + std::to_string(years));
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        TQuorConfig probe;
        probe.Load(file);
        ASSERT_EQ(probe.YearsOfAnalysis(), years);
        auto m = env.model(file);
        const std::string err = testutil::errorOf([&] { m->Initialize(env.dir.path.string() + "/user/"); });
        EXPECT_NE(err.find("Fx.kvc"), std::string::npos) << err;
        EXPECT_NE(err.find("\"YearsOfAnalysis\""), std::string::npos) << err;
        m->FinishRun();
    }
}

TEST(RunController, WritesSummariesAndReportsMissingConfiguration) {
    DriverEnv env;
    {
        TRunController c(env.kvc(), env.dir.path.string() + "/user");
        c.CostEngineFactory = env.factory();
        int done = 0;
        c.OnDone = [&](const TRunOutcome&) { ++done; };
        const TRunOutcome& o = c.Run();
        EXPECT_TRUE(o.Succeeded()) << (o.Errors.empty() ? "" : o.Errors[0]);
        EXPECT_EQ(done, 1);
        for (const char* f : {"Fx.tab", "Fx_icr.tab", "Fx_umra.tab"}) EXPECT_TRUE(fs::exists(env.user(f))) << f;
    }
    {
        TRunController c((env.dir.path / "user" / "none.kvc").string(), env.dir.path.string() + "/user/");
        const TRunOutcome& o = c.Run();
        EXPECT_FALSE(o.Succeeded());
        ASSERT_FALSE(o.Errors.empty());
        EXPECT_NE(o.Errors.back().find("none.kvc"), std::string::npos);
    }
}

// ---------------------------------------------------------------- a start that fails

// The outputs of the fixture run in user/ (its configuration, saved by the
// owner before the run, is not among them).
const char* const kFxOutputs[] = {"Fx.kvo",      "Fx.kvomn",          "Fx.tab",
                                  "Fx_icr.tab",  "Fx_umra.tab",       "Fx_S_LeadConcentrations.csv",
                                  "Fx_B_LeadConcentrations.csv",      "Fx_StateCosts.tab"};

std::vector<std::string> temporariesIn(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().find(".~tmp") != std::string::npos) out.push_back(e.path().filename());
    return out;
}

const std::string kEarlierLog = "12-01-26 09:00:00  Unattended run from Demo.ini\r\nRun time (minutes):0.5\r\n";

// Leaves in user/ an earlier run's outputs (each a text of its own name)
// and its log; returns the outputs' texts by name.
std::map<std::string, std::string> writeEarlierRun(DriverEnv& env) {
    std::map<std::string, std::string> earlier;
    for (const char* f : kFxOutputs) {
        earlier[f] = std::string("earlier ") + f;
        std::ofstream(env.user(f), std::ios::binary) << earlier[f];
    }
    std::ofstream(env.user("Fx.log"), std::ios::binary) << kEarlierLog;
    return earlier;
}

// The earlier log byte for byte, then this run's lines, each ended by CR LF
// and holding no other line break: the lines added.
std::string linesAfterTheEarlierLog(const std::string& log) {
    EXPECT_EQ(log.substr(0, kEarlierLog.size()), kEarlierLog) << log;
    if (log.compare(0, kEarlierLog.size(), kEarlierLog) != 0) return {};
    const std::string added = log.substr(kEarlierLog.size());
    EXPECT_TRUE(std::regex_match(added, std::regex("([^\r\n]*\r\n)+"))) << added;
    return added;
}

// A run that ends before its loop, as the window runs it (the run
// controller, its messages through the sink): every output of an earlier
// run of its name stays byte for byte, and its log follows the earlier log,
// each line of the failure a line of its own. A run that enters its loop
// replaces them all, its state costs (made before the loop) only once it is
// finished.
TEST(RunController, ARunThatEndsBeforeItsLoopKeepsTheEarlierOutputsAndFollowsTheEarlierLog) {
    const std::string stateCosts = "State Cost\r\n12.5\r\n";
    struct Case {
        const char* what;
        bool ownEngine;  // the run's own cost engine (all of the data folder), not the recording one
        std::function<std::string(DriverEnv&, TQuorConfig&)> edit;  // gives what the failure says
        bool starts;
    };
    const Case cases[] = {
        {"a missing sample", false,
         [](DriverEnv& env, TQuorConfig& c) {
             c.BasePWSDataFile = (env.dir.path / "nowhere" / "Gone.csv").string();
             return "The sample file " + c.BasePWSDataFile + " was not found";
         },
         false},
        {"a variable database that is not an Access database", true,
         [](DriverEnv& env, TQuorConfig& c) {
             c.RunDifference = false;
             c.RunBaselineOnly = true;
             c.BaseVarData = (env.dir.path / "vars.accdb").string();
             std::ofstream(c.BaseVarData, std::ios::binary) << "ID_Name,XValue\ncost_a,0.1\n";
             return "\"" + c.BaseVarData + "\" is not an Access database";
         },
         false},
        // Met after the initialisation, before the first system.
        {"the school sample data missing", false,
         [](DriverEnv& env, TQuorConfig&) {
             fs::remove(env.dir.path / "data" / TStateSchoolSampData::kFileName);
             return std::string(TStateSchoolSampData::kFileName);
         },
         false},
        {"a run that enters its loop", false, [](DriverEnv&, TQuorConfig&) { return std::string(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DriverEnv env;
        if (c.ownEngine)
            for (const auto& e : fs::directory_iterator(fs::path(QUOR_SOURCE_DIR) / "data"))
                if (!fs::exists(env.dir.path / "data" / e.path().filename()))
                    fs::create_symlink(e.path(), env.dir.path / "data" / e.path().filename());
        std::string said;
        const std::string kvc = env.kvc([&](TQuorConfig& config) { said = c.edit(env, config); });
        const std::map<std::string, std::string> earlier = writeEarlierRun(env);

        TRunController run(kvc, env.dir.path.string() + "/user");
        bool stateCostsEarlierWhileRunning = false;
        if (!c.ownEngine)
            run.CostEngineFactory = [&](TQuorConfig& config, TMetricList& outputs) {
                auto made = env.factory()(config, outputs);
                env.engine->stateCostsText = stateCosts;
                env.engine->onPrice = [&] {
                    if (env.engine->priced.size() == 1)
                        stateCostsEarlierWhileRunning =
                            fileBytes(env.user("Fx_StateCosts.tab")) == earlier.at("Fx_StateCosts.tab");
                };
                return made;
            };
        const TRunOutcome& o = run.Run();
        EXPECT_TRUE(temporariesIn(env.dir.path / "user").empty()) << temporariesIn(env.dir.path / "user").front();
        const std::string log = fileBytes(env.user("Fx.log"));
        if (c.starts) {
            EXPECT_TRUE(o.Succeeded()) << (o.Errors.empty() ? "" : o.Errors[0]);
            EXPECT_TRUE(stateCostsEarlierWhileRunning);
            for (const char* f : kFxOutputs) EXPECT_NE(fileBytes(env.user(f)), earlier.at(f)) << f;
            EXPECT_EQ(fileBytes(env.user("Fx_StateCosts.tab")), stateCosts);
            EXPECT_EQ(log.find(kEarlierLog), std::string::npos) << log;
            continue;
        }
        EXPECT_FALSE(o.Succeeded());
        EXPECT_EQ(o.FilesWritten, std::vector<std::string>{env.user("Fx.log").string()});
        bool inErrors = false;
        for (const std::string& e : o.Errors) inErrors = inErrors || e.find(said) != std::string::npos;
        EXPECT_TRUE(inErrors) << said;
        bool inMessages = false;
        for (const std::string& m : env.sink.messages()) inMessages = inMessages || m.find(said) != std::string::npos;
        EXPECT_TRUE(inMessages) << said;
        for (const char* f : kFxOutputs) EXPECT_EQ(fileBytes(env.user(f)), earlier.at(f)) << f;
        const std::string added = linesAfterTheEarlierLog(log);
        EXPECT_NE(added.find("Error: "), std::string::npos) << added;
        EXPECT_NE(added.find(said), std::string::npos) << added;
        EXPECT_EQ(added.find("Run time (minutes):"), std::string::npos) << added;
    }
}

// A stop, as the window and the unattended run ask for it, before the run has
// collected a system: every output of an earlier run of its name stays byte
// for byte (the state costs and the .kvo made before the loop are dropped,
// no temporary is left) and the stop is written after the earlier log; the
// outcome says stopped and not started. The fixture's option sample opens
// with a proxy group of two, WI4143343_1a and _1b: both are priced, not
// collected, and the chosen one comes once more as the third system priced,
// which is collected. A stop after that still writes what was collected:
// every output and a log of its own.
TEST(RunController, AStopBeforeTheFirstSystemKeepsTheEarlierOutputsAndFollowsTheEarlierLog) {
    enum class When { BeforeTheRun, WhileTheInputsAreRead, ProgressFlagAtTheFirstSystem, AfterPricing };
    struct Case {
        const char* what;
        When when;
        bool engineMade;  // the inputs were read as far as the cost engine
        size_t priced;    // systems priced when the stop is asked for (AfterPricing) and in all
        bool collected;   // a system was collected before the stop was seen
    };
    const Case cases[] = {
        {"requested before the run", When::BeforeTheRun, false, 0, false},
        {"requested while the inputs are read", When::WhileTheInputsAreRead, true, 0, false},
        // The window's "Stop Model" pressed while the run was set up.
        {"the progress flag at the first system", When::ProgressFlagAtTheFirstSystem, true, 0, false},
        {"requested with the first proxy member priced", When::AfterPricing, true, 1, false},
        {"requested with both proxy members priced", When::AfterPricing, true, 2, false},
        {"requested as the group's chosen member is priced, then collected", When::AfterPricing, true, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DriverEnv env;
        const std::string kvc = env.kvc();
        const std::map<std::string, std::string> earlier = writeEarlierRun(env);

        TRunController run(kvc, env.dir.path.string() + "/user");
        run.CostEngineFactory = [&](TQuorConfig& config, TMetricList& outputs) {
            auto made = env.factory()(config, outputs);
            env.engine->stateCostsText = "State Cost\r\n12.5\r\n";
            if (c.when == When::WhileTheInputsAreRead) run.RequestStop();
            if (c.when == When::AfterPricing)
                env.engine->onPrice = [&] {
                    if (env.engine->priced.size() == c.priced) run.RequestStop();
                };
            return made;
        };
        int progressCalls = 0;
        run.OnProgress = [&](const std::string&, bool& stop) {
            ++progressCalls;
            if (c.when == When::ProgressFlagAtTheFirstSystem) stop = true;
        };
        int done = 0;
        run.OnDone = [&](const TRunOutcome&) { ++done; };
        if (c.when == When::BeforeTheRun) run.RequestStop();
        const TRunOutcome& o = run.Run();

        EXPECT_EQ(done, 1);
        EXPECT_EQ(env.engine != nullptr, c.engineMade);
        if (env.engine) {
            ASSERT_EQ(env.engine->priced.size(), c.priced);
            // The proxy group's members, then the chosen one of them again.
            for (const std::string& id : env.engine->priced)
                EXPECT_TRUE(id == "WI4143343_1a" || id == "WI4143343_1b") << id;
            if (c.priced >= 2) {
                EXPECT_EQ(env.engine->priced[0], "WI4143343_1a");
                EXPECT_EQ(env.engine->priced[1], "WI4143343_1b");
            }
        }
        EXPECT_TRUE(o.Initialized);
        EXPECT_TRUE(o.Stopped);
        EXPECT_EQ(o.Failures, 0) << (o.Errors.empty() ? "" : o.Errors[0]);
        EXPECT_FALSE(o.Succeeded());
        EXPECT_TRUE(temporariesIn(env.dir.path / "user").empty()) << temporariesIn(env.dir.path / "user").front();
        const std::string log = fileBytes(env.user("Fx.log"));
        if (c.collected) {
            EXPECT_TRUE(o.Started);
            for (const char* f : kFxOutputs) EXPECT_NE(fileBytes(env.user(f)), earlier.at(f)) << f;
            EXPECT_EQ(log.find(kEarlierLog), std::string::npos) << log;
            EXPECT_NE(log.find("The run was stopped on request; the outputs hold what was collected"),
                      std::string::npos)
                << log;
            continue;
        }
        EXPECT_FALSE(o.Started);
        // A stop before the loop is never asked about progress; one in it
        // was asked once, at the first system.
        const bool inTheLoop = c.when == When::ProgressFlagAtTheFirstSystem || c.when == When::AfterPricing;
        EXPECT_EQ(progressCalls, inTheLoop ? 1 : 0);
        EXPECT_EQ(o.FilesWritten, std::vector<std::string>{env.user("Fx.log").string()});
        for (const char* f : kFxOutputs) EXPECT_EQ(fileBytes(env.user(f)), earlier.at(f)) << f;
        EXPECT_FALSE(fs::exists(env.user("Fx_BinCounts.tab")));
        const std::string added = linesAfterTheEarlierLog(log);
        EXPECT_NE(added.find("The run was stopped on request before its first system: nothing was collected and no "
                             "output was written\r\n"),
                  std::string::npos)
            << added;
        EXPECT_EQ(added.find("Run time (minutes):"), std::string::npos) << added;
        EXPECT_EQ(added.find("Error"), std::string::npos) << added;
    }
}

// A failure in the loop, as the window and the unattended run meet it (the
// run controller, its messages through the sink), ends the trial under way
// as a stop there would: before the run has collected a system (at its
// first record, or among the members of the proxy group the fixture's option
// sample opens with) it writes no output, every file of an earlier run of its
// name stays byte for byte and the failure follows the earlier log; once it
// has collected systems, its category outputs and summaries are those of a
// run stopped after the same systems, and "PWS Count" adds up their weight.
// The failures are the cost engine's and an unknown state code's (a system
// renamed "XX..." in both samples: the school data does not know it).
TEST(RunController, AFailureInTheLoopEndsTheRunAsAStopAtTheSamePlaceDoes) {
    struct Case {
        const char* what;
        int throwAt;           // the pricing that fails (-1: none)
        const char* renamed;   // the system given an unknown state (nullptr: none)
        size_t priced;         // systems priced before the failure
        size_t collected;      // of them, collected
        const char* said;      // in the failure's message
    };
    const Case cases[] = {
        {"an unknown state at the first record", -1, "WI4143343_1", 0, 0, "XX"},
        {"pricing fails with the first proxy member priced", 1, nullptr, 1, 0, "pricing failed"},
        {"pricing fails with both members priced, before the chosen one", 2, nullptr, 2, 0, "pricing failed"},
        {"pricing fails once the first group's chosen member is collected", 3, nullptr, 3, 1, "pricing failed"},
        {"an unknown state after five systems collected", -1, "MN7039331_4", 9, 5, "XX"},
    };
    const char* const compared[] = {"Fx.kvo", "Fx.kvomn", "Fx.tab", "Fx_icr.tab", "Fx_umra.tab"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both runs on the same samples; the stop comes as the last system
        // the failing run prices is priced, so both collect the same ones.
        auto setUp = [&](DriverEnv& env) {
            env.countSystems = true;
            return env.kvc([&](TQuorConfig& config) {
                if (!c.renamed) return;
                for (std::string* file : {&config.BasePWSDataFile, &config.ScenPWSDataFile}) {
                    std::string text = fileBytes(*file);
                    const std::string id = c.renamed;
                    for (size_t at = text.find(id); at != std::string::npos; at = text.find(id, at))
                        text.replace(at, 2, "XX");
                    const std::string renamed = (env.dir.path / fs::path(*file).filename()).string();
                    std::ofstream(renamed, std::ios::binary) << text;
                    *file = renamed;
                }
            });
        };
        DriverEnv env;
        const std::string kvc = setUp(env);
        const std::map<std::string, std::string> earlier = writeEarlierRun(env);
        TRunController run(kvc, env.dir.path.string() + "/user");
        run.CostEngineFactory = [&](TQuorConfig& config, TMetricList& outputs) {
            auto made = env.factory()(config, outputs);
            env.engine->stateCostsText = "State Cost\r\n12.5\r\n";
            env.engine->throwAt = c.throwAt;
            return made;
        };
        int done = 0;
        run.OnDone = [&](const TRunOutcome&) { ++done; };
        const TRunOutcome& o = run.Run();

        EXPECT_EQ(done, 1);
        ASSERT_NE(env.engine, nullptr);
        EXPECT_EQ(env.engine->priced.size(), c.priced);
        EXPECT_TRUE(o.Initialized);
        EXPECT_FALSE(o.Stopped);
        EXPECT_EQ(o.Failures, 1);
        ASSERT_EQ(o.Errors.size(), 2u);
        EXPECT_EQ(o.Errors[0].rfind("Exception class name = ", 0), 0u) << o.Errors[0];
        EXPECT_EQ(o.Errors[1].rfind("Exception message = ", 0), 0u) << o.Errors[1];
        EXPECT_NE(o.Errors[1].find(c.said), std::string::npos) << o.Errors[1];
        EXPECT_TRUE(temporariesIn(env.dir.path / "user").empty()) << temporariesIn(env.dir.path / "user").front();
        const std::string log = fileBytes(env.user("Fx.log"));
        if (c.collected == 0) {
            EXPECT_FALSE(o.Started);
            EXPECT_EQ(o.FilesWritten, std::vector<std::string>{env.user("Fx.log").string()});
            for (const char* f : kFxOutputs) EXPECT_EQ(fileBytes(env.user(f)), earlier.at(f)) << f;
            const std::string added = linesAfterTheEarlierLog(log);
            EXPECT_NE(added.find("Error: "), std::string::npos) << added;
            EXPECT_NE(added.find(c.said), std::string::npos) << added;
            EXPECT_NE(added.find("no output was written\r\n"), std::string::npos) << added;
            EXPECT_EQ(added.find("Run time (minutes):"), std::string::npos) << added;
            continue;
        }
        EXPECT_TRUE(o.Started);
        for (const char* f : kFxOutputs) EXPECT_NE(fileBytes(env.user(f)), earlier.at(f)) << f;
        EXPECT_EQ(log.find(kEarlierLog), std::string::npos) << log;
        const size_t error = log.find("Error: ");
        const size_t held = log.find("The run failed; the outputs hold what was collected until the failure\r\n");
        EXPECT_NE(error, std::string::npos) << log;
        EXPECT_NE(held, std::string::npos) << log;
        EXPECT_LT(error, held) << log;
        EXPECT_NE(log.find("Run time (minutes):"), std::string::npos) << log;
        const std::optional<double> sum = overAllSystems(env.user("Fx.tab"), "PWS Count", "Sum");
        ASSERT_TRUE(sum.has_value());
        const double weight = weightOfFirstCollected(c.collected);
        EXPECT_NEAR(*sum, weight, 1e-9 * weight);

        DriverEnv stopEnv;
        TRunController stopped(setUp(stopEnv), stopEnv.dir.path.string() + "/user");
        stopped.CostEngineFactory = [&](TQuorConfig& config, TMetricList& outputs) {
            auto made = stopEnv.factory()(config, outputs);
            stopEnv.engine->onPrice = [&] {
                if (stopEnv.engine->priced.size() == c.priced) stopped.RequestStop();
            };
            return made;
        };
        const TRunOutcome& so = stopped.Run();
        ASSERT_TRUE(so.Stopped);
        ASSERT_TRUE(so.Started);
        EXPECT_EQ(so.Failures, 0) << (so.Errors.empty() ? "" : so.Errors[0]);
        EXPECT_EQ(stopEnv.engine->priced, env.engine->priced);
        for (const char* f : compared) {
            const std::string bytes = fileBytes(env.user(f));
            EXPECT_FALSE(bytes.empty()) << f;
            EXPECT_TRUE(bytes == fileBytes(stopEnv.user(f))) << f;
        }
    }
}

}  // namespace
}  // namespace quor

namespace quor {
namespace {

// A baseline-only run of the fixture pair through the run's own cost engine:
// every priced system adds its weight to its lead class in every year of
// output, so each such year's counts of sizes 1 to 8 of a system type add up
// to the weight of that type's systems run below size 9 (the very large
// system's counts go to size 9).
TEST(RunDriverEngine, BaselineBinCountsAddUpToTheWeightRun) {
    DriverEnv env;
    for (const auto& e : fs::directory_iterator(fs::path(QUOR_SOURCE_DIR) / "data"))
        if (!fs::exists(env.dir.path / "data" / e.path().filename()))
            fs::create_symlink(e.path(), env.dir.path / "data" / e.path().filename());
    // Expected weights by type straight from the file: column 2 "SystemType"
    // (1 community), column 3 "Population" (over 1,000,000: size 9), column 5
    // "SourceWater" ("-": not run), column 11 "Weight".
    const fs::path base = fs::path(QUOR_FIXTURES_DIR) / "rundriver" / "base.csv";
    double weight[3] = {0, 0, 0};
    int verylarge = 0;
    {
        std::istringstream in(fileBytes(base));
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::vector<std::string> f;
            std::stringstream ls(line);
            for (std::string x; std::getline(ls, x, ',');) f.push_back(x);
            if (f.size() < 11 || f[4] == "-") continue;
            if (std::stod(f[2]) > 1000000) {
                ++verylarge;
                continue;
            }
            weight[f[1] == "1" ? 1 : 2] += std::stod(f[10]);
        }
    }
    ASSERT_EQ(verylarge, 1);
    auto m = std::make_unique<TQuorModel>(env.kvc([&](TQuorConfig& c) {
        c.RunDifference = false;
        c.RunBaselineOnly = true;
        c.BasePWSDataFile = base.string();
        c.CCTCostEquationLevel = "Mid";
    }));
    m->Initialize(env.dir.path.string() + "/user/");
    m->Run();
    ASSERT_EQ(m->FailureCount(), 0) << (env.sink.messages().empty() ? "" : env.sink.messages().back());
    const auto lines = fileLines(env.user("Fx_BinCounts.tab"));
    ASSERT_EQ(lines.size(), 1u + 2 * 60 * 9 * 2);
    std::map<std::pair<int, int>, double> sums;  // (type, year) -> counts of sizes 1 to 8
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> f;
        std::stringstream ls(lines[i]);
        for (std::string x; std::getline(ls, x, '\t');) f.push_back(x);
        ASSERT_EQ(f.size(), 7u);
        if (std::stoi(f[2]) > 8) continue;
        sums[{std::stoi(f[0]), std::stoi(f[1])}] += std::stod(f[4]) + std::stod(f[5]) + std::stod(f[6]);
    }
    for (int t = 1; t <= 2; ++t)
        for (int y = 1; y <= 60; ++y) {
            const double got = sums[std::make_pair(t, y)];
            // Years past the 35 of output are passed over for a system that is
            // not a proxy member, so they count nothing.
            const double want = y <= 35 ? weight[t] : 0.0;
            EXPECT_NEAR(got, want, 1e-6 * weight[t] + 1e-9) << t << " " << y;
        }
}

}  // namespace
}  // namespace quor
