// The unattended run from the ini file to the outputs, in process, with a
// recording cost engine: exit status, files and messages per ini case, and
// stops by signal while the inputs are read and in the middle of the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

#include "common/quor_config.h"
#include "common/quor_globals.h"
#include "model/category_output.h"
#include "model/recording_engine.h"
#include "platform/random.h"
#include "model/unattended_run.h"
#include "platform/access.h"
#include "platform/message_sink.h"
#include "test_util.h"

namespace quor {
namespace {

namespace fs = std::filesystem;

using quor::testutil::fileBytes;

// A program folder: data/ holds the demo data set's files and the state
// school workbook of the costing fixtures; no user/ folder yet.
class UnattendedModelRun : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        app_ = fs::temp_directory_path() / ("quor_test_unattended_model_" + std::to_string(::getpid())) / info->name();
        fs::remove_all(app_);
        fs::create_directories(app_ / "data");
        for (const auto& e : fs::directory_iterator(fs::path(QUOR_SOURCE_DIR) / "data"))
            fs::create_symlink(e.path(), app_ / "data" / e.path().filename());
        if (!fs::exists(app_ / "data" / "State_School_Samp_Data.xlsx"))
            fs::create_symlink(fs::path(QUOR_FIXTURES_DIR) / "costing" / "school_full.xlsx",
                               app_ / "data" / "State_School_Samp_Data.xlsx");
        savedApp_ = AppFolder;
        SetFolderGlobals(app_.string());
        sink_ = std::make_unique<ScopedMessageSink>(messages_);
    }
    void TearDown() override {
        sink_.reset();
        if (!savedApp_.empty()) SetFolderGlobals(savedApp_);
        fs::remove_all(app_);
        std::error_code ec;
        fs::remove(app_.parent_path(), ec);  // this process's folder, once empty
    }
    std::string demoIni() const { return fileBytes(fs::path(QUOR_SOURCE_DIR) / "apps" / "velmarch" / "DemoRun.ini"); }
    // The demo ini with one key's line replaced (or removed when value is null).
    std::string demoWith(const std::string& key, const char* value) const {
        std::istringstream in(demoIni());
        std::string line, out;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind(key + "=", 0) == 0) {
                if (value) out += key + "=" + value + "\r\n";
                continue;
            }
            out += line + "\r\n";
        }
        return out;
    }
    bool messageContains(const std::string& part) const {
        for (const std::string& m : messages_.messages())
            if (m.find(part) != std::string::npos) return true;
        return false;
    }
    fs::path user(const std::string& f) const { return app_ / "user" / f; }

    fs::path app_;
    std::string savedApp_;
    CollectingSink messages_;
    std::unique_ptr<ScopedMessageSink> sink_;
    std::unique_ptr<RecordingEngine> engine_;
};

struct IniCase {
    const char* name;
    const char* key;    // nullptr: the demo ini as it is
    const char* value;  // nullptr with a key: the key's line removed
    int exitCode;
    const char* message;     // part of a message, or nullptr
    const char* runName;     // the files' name
};

TEST_F(UnattendedModelRun, IniCases) {
    const IniCase cases[] = {
        {"demo", nullptr, nullptr, 0, nullptr, "DemoRun"},
        {"run type in lower case", "RunType", "incremental", 1, "key \"RunType\"", "DemoRun"},
        {"rate without percent", "DiscountRate", "7", 1, "key \"DiscountRate\"", "DemoRun"},
        {"non-community population", "Population", "NTNCWS", 0, nullptr, "DemoRun"},
        {"run name outside the user folder", "RunName", "../x", 1, "not a plain file name", nullptr},
    };
    for (const IniCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(app_ / "user");
        messages_.clear();
        std::ofstream(app_ / "Run.ini", std::ios::binary) << (c.key ? demoWith(c.key, c.value) : demoIni());
        std::ostringstream out;
        const TUnattendedOutcome o = RunFromIniFile("Run.ini", out, RecordingFactory(engine_));
        EXPECT_EQ(o.ExitCode, c.exitCode) << out.str();
        if (c.message) {
            EXPECT_TRUE(messageContains(c.message)) << c.message;
        }
        EXPECT_FALSE(fs::exists(app_ / "x.kvc"));
        if (c.exitCode != 0) {
            if (c.runName) {
                EXPECT_FALSE(fs::exists(user(std::string(c.runName) + ".kvc")));
                EXPECT_TRUE(fs::exists(user(std::string(c.runName) + ".log")));
            }
            continue;
        }
        for (const char* ext : {".kvc", ".kvo", ".kvomn", ".log", ".tab", "_icr.tab", "_umra.tab",
                                "_S_LeadConcentrations.csv", "_B_LeadConcentrations.csv"}) {
            const fs::path f = user(std::string(c.runName) + ext);
            EXPECT_TRUE(fs::exists(f)) << f;
            EXPECT_NE(out.str().find("wrote " + f.string()), std::string::npos) << f;
        }
        EXPECT_NE(out.str().find("samp:0, v:1, on:1, tot:\n"), std::string::npos) << out.str();
        TQuorConfig saved;
        saved.Load(user(std::string(c.runName) + ".kvc").string());
        // Relative names in the ini are kept as full names of the program folder.
        EXPECT_EQ(saved.ScenPWSDataFile, (app_ / "data" / "VeskNoRep.csv").string());
        EXPECT_FALSE(saved.UseCompiledCost);
        ASSERT_TRUE(engine_);
        if (std::string(c.name) == "non-community population") {
            EXPECT_EQ(saved.SystemType, sysNTNC);
            // Systems of every type are still run.
            int nonCommunity = 0;
            for (const std::string& id : engine_->priced) nonCommunity += id == "WA0187249_1";
            EXPECT_EQ(nonCommunity, 1);
        }
    }
}

TEST_F(UnattendedModelRun, OnlyRunNameFailsBeforeAnythingRuns) {
    std::ofstream(app_ / "Only.ini", std::ios::binary) << "[Params]\r\nRunName=OnlyName\r\n";
    std::ostringstream out;
    const TUnattendedOutcome o = RunFromIniFile("Only.ini", out, RecordingFactory(engine_));
    EXPECT_EQ(o.ExitCode, 1);
    EXPECT_FALSE(engine_);  // no engine was made: nothing ran
    EXPECT_TRUE(messageContains("key \"RunType\""));
    EXPECT_TRUE(fs::exists(user("OnlyName.log")));
}

// Raises a signal (none when 0) when the run's second progress text passes
// through it.
class SignallingBuf : public std::stringbuf {
public:
    explicit SignallingBuf(int sig) : sig_(sig) {}

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (sig_ != 0 && std::string_view(s, static_cast<size_t>(n)).find("on:11") != std::string_view::npos)
            std::raise(sig_);
        return std::stringbuf::xsputn(s, n);
    }

private:
    int sig_;
};

// An interrupt, a termination request and a hang-up each stop the run with
// status 2, the handler before the run back afterwards. Raised at the 11th
// counted system, what was collected is written: every output of the run
// in place of the earlier run's, and a log of its own. Raised while the
// inputs are read (the cost engine is made then; the run's own engine reads
// the variable databases after the signal, through their reading
// processes), or once the first system is priced (a member of the proxy
// group the demo's option sample opens with, priced and not collected), the
// run has collected nothing: the earlier run's outputs stay byte for byte
// and the stop follows the earlier log.
TEST_F(UnattendedModelRun, StopSignalsStopTheRun) {
    enum class At { InputReading, FirstProxyMember, EleventhSystem };
    struct Case {
        int sig;
        At at;
        bool ownEngine;  // the build's cost engine, not the recording one
    };
    std::vector<Case> cases;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        for (At at : {At::InputReading, At::FirstProxyMember, At::EleventhSystem}) cases.push_back({sig, at, false});
    cases.push_back({SIGTERM, At::InputReading, true});
    const char* const outputs[] = {"DemoRun.kvo",       "DemoRun.kvomn",   "DemoRun.tab",
                                   "DemoRun_icr.tab",   "DemoRun_umra.tab", "DemoRun_S_LeadConcentrations.csv",
                                   "DemoRun_B_LeadConcentrations.csv",      "DemoRun_StateCosts.tab"};
    const std::string earlierLog = "12-01-26 09:00:00  Unattended run from DemoRun.ini\r\nRun time (minutes):0.5\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) +
                     (c.at == At::InputReading       ? ", while the inputs are read"
                      : c.at == At::FirstProxyMember ? ", once the first proxy member is priced"
                                                     : ", at the 11th system") +
                     (c.ownEngine ? ", the build's engine" : ""));
        fs::remove_all(app_ / "user");
        fs::create_directories(app_ / "user");
        std::map<std::string, std::string> earlier;
        for (const char* f : outputs) {
            earlier[f] = std::string("earlier ") + f;
            std::ofstream(user(f), std::ios::binary) << earlier[f];
        }
        std::ofstream(user("DemoRun.log"), std::ios::binary) << earlierLog;
        std::ofstream(app_ / "Run.ini", std::ios::binary) << demoIni();
        engine_.reset();
        TCostEngineFactory factory = RecordingFactory(engine_);
        if (c.at == At::InputReading)
            factory = [&c, recording = factory](TQuorConfig& config, TMetricList& metrics) {
                std::raise(c.sig);
                return c.ownEngine ? DefaultCostEngine(config, metrics) : recording(config, metrics);
            };
        if (c.at == At::FirstProxyMember)
            factory = [this, &c, recording = factory](TQuorConfig& config, TMetricList& metrics) {
                auto made = recording(config, metrics);
                engine_->onPrice = [this, &c] {
                    if (engine_->priced.size() == 1) std::raise(c.sig);
                };
                return made;
            };
        SignallingBuf buf(c.at == At::EleventhSystem ? c.sig : 0);
        std::ostream out(&buf);
        const TUnattendedOutcome o = RunFromIniFile("Run.ini", out, factory);
        EXPECT_EQ(o.ExitCode, 2) << buf.str();
        EXPECT_TRUE(o.Failures.empty()) << o.Failures.front();
        EXPECT_NE(buf.str().find("stopped on request (signal " + std::to_string(c.sig) + ")"), std::string::npos)
            << buf.str();
        // The handler before the run is back: the default again.
        struct sigaction now {};
        sigaction(c.sig, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL);
        for (const auto& e : fs::directory_iterator(app_ / "user"))
            EXPECT_EQ(e.path().filename().string().find(".~tmp"), std::string::npos) << e.path();
        const std::string log = fileBytes(user("DemoRun.log"));
        if (c.at == At::EleventhSystem) {
            ASSERT_TRUE(engine_);
            // Stopped at the progress call of the 11th counted system: 10 priced.
            EXPECT_EQ(engine_->priced.size(), 10u);
            EXPECT_NE(buf.str().find("the outputs hold what was collected until then"), std::string::npos) << buf.str();
            for (const char* f : {"DemoRun.kvo", "DemoRun.kvomn", "DemoRun.tab", "DemoRun_icr.tab", "DemoRun_umra.tab",
                                  "DemoRun_S_LeadConcentrations.csv", "DemoRun_B_LeadConcentrations.csv",
                                  "DemoRun.log"})
                EXPECT_EQ(std::count(o.FilesWritten.begin(), o.FilesWritten.end(), user(f).string()), 1) << f;
            for (const auto& [f, bytes] : earlier) {
                if (std::count(o.FilesWritten.begin(), o.FilesWritten.end(), user(f).string())) {
                    EXPECT_NE(fileBytes(user(f)), bytes) << f;
                }
            }
            EXPECT_EQ(log.find(earlierLog), std::string::npos) << log;
            EXPECT_NE(log.find("The run was stopped on request; the outputs hold what was collected"), std::string::npos)
                << log;
            continue;
        }
        if (!c.ownEngine) {
            ASSERT_TRUE(engine_);
            if (c.at == At::FirstProxyMember) {
                EXPECT_EQ(engine_->priced, std::vector<std::string>{"WI4143343_1a"});
            } else {
                EXPECT_TRUE(engine_->priced.empty());
            }
        }
        EXPECT_NE(buf.str().find("before the first system: nothing was collected and no output was written\n"),
                  std::string::npos)
            << buf.str();
        EXPECT_EQ(o.FilesWritten, (std::vector<std::string>{user("DemoRun.kvc").string(), user("DemoRun.log").string()}));
        for (const auto& [f, bytes] : earlier) EXPECT_EQ(fileBytes(user(f)), bytes) << f;
        EXPECT_FALSE(fs::exists(user("DemoRun_Baseline_BenDebug.csv")));
        // The earlier log byte for byte, then this run's lines, each ended by
        // CR LF and holding no other line break.
        ASSERT_EQ(log.substr(0, earlierLog.size()), earlierLog) << log;
        const std::string added = log.substr(earlierLog.size());
        EXPECT_TRUE(std::regex_match(added, std::regex("([^\r\n]*\r\n)+"))) << added;
        EXPECT_NE(added.find("  Unattended run from " + (app_ / "Run.ini").string() + "\r\n"), std::string::npos)
            << added;
        EXPECT_NE(added.find("  The run was stopped on request before its first system: nothing was collected and no "
                             "output was written\r\n"),
                  std::string::npos)
            << added;
        EXPECT_EQ(added.find("Run time (minutes):"), std::string::npos) << added;
    }
}

bool gInterrupted = false;  // the interrupt went out while a reader was held

// Holds the first Access reader stopped, sends SIGINT to this process's
// group as ^C at a terminal does to the foreground group, and lets the
// reader go on. A reader in the group would die of it at once.
void interruptTheGroupAtTheFirstReader(int pid) {
    if (!gInterrupted && testutil::stopChild(pid)) {
        gInterrupted = true;
        ::kill(0, SIGINT);
    }
    ::kill(pid, SIGCONT);
}

// ^C at a terminal while the variable databases are read: the interrupt
// goes to the run's whole process group but not to the reading processes,
// which lead groups of their own. The run stops on request before its first
// system, as for a signal to the program alone, with nothing called
// damaged, and the earlier run's outputs stay byte for byte.
TEST_F(UnattendedModelRun, InterruptToTheProcessGroupWhileTheDatabasesAreRead) {
    fs::create_directories(app_ / "user");
    const std::string earlierTab = "earlier DemoRun.tab";
    std::ofstream(user("DemoRun.tab"), std::ios::binary) << earlierTab;
    std::ofstream(app_ / "Run.ini", std::ios::binary) << demoIni();
    int status = -1;
    const std::string report = testutil::inOwnProcessGroup(
        [&] {
            setAccessReaderObserver(interruptTheGroupAtTheFirstReader);
            std::ostringstream out;
            // The build's cost engine: it reads the variable databases.
            const TUnattendedOutcome o = RunFromIniFile("Run.ini", out, DefaultCostEngine);
            std::string failures;
            for (const std::string& f : o.Failures) failures += f + "\n";
            for (const std::string& m : messages_.messages()) failures += m + "\n";
            return std::string(gInterrupted ? "interrupted" : "not interrupted") + "; status " +
                   std::to_string(o.ExitCode) + "\n" + out.str() + failures;
        },
        status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(report.substr(0, report.find('\n')), "interrupted; status 2") << report;
    EXPECT_NE(report.find("\n  stopped on request (signal " + std::to_string(SIGINT) +
                          ") before the first system: nothing was collected and no output was written\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("damaged"), std::string::npos) << report;
    EXPECT_EQ(fileBytes(user("DemoRun.tab")), earlierTab);
}

// Progress that cannot be written (standard output closed under the run)
// is left out and noted once in the run log; the run goes on to its end.
TEST_F(UnattendedModelRun, AFailedProgressWriteIsNotedOnceAndTheRunGoesOn) {
    std::ofstream(app_ / "Run.ini", std::ios::binary) << demoIni();
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    const TUnattendedOutcome o = RunFromIniFile("Run.ini", out, RecordingFactory(engine_));
    EXPECT_EQ(o.ExitCode, 0);
    ASSERT_TRUE(engine_);
    EXPECT_GT(engine_->priced.size(), 20u);
    const std::string log = fileBytes(user("DemoRun.log"));
    const std::string note = "The progress texts could not be written to the output (\"samp:0, v:1, on:1, tot:\"";
    const size_t at = log.find(note);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find("progress texts could not be written", at + note.size()), std::string::npos) << log;
}

// A costing step that gives values that are not finite numbers (one that
// divides by a variable nothing sets) is named once, in the run log and on
// standard error (the message sink), and the run still ends well; the next
// run names it again.
TEST_F(UnattendedModelRun, AStepThatIsNotAFiniteNumberIsNamedInTheLogAndOnStandardError) {
    const std::string book = std::string(QUOR_FIXTURES_DIR) + "/costing2/not_finite_steps.xlsx";
    std::string ini = demoWith("OptionCostingLogic", book.c_str());
    ini.replace(ini.find("RunType=Incremental"), std::string("RunType=Incremental").size(), "RunType=Option");
    std::ofstream(app_ / "Run.ini", std::ios::binary) << ini;
    // The first option record with a source is the first system priced.
    std::string first;
    {
        std::istringstream in(fileBytes(fs::path(QUOR_SOURCE_DIR) / "data" / "VeskNoRep.csv"));
        std::string line;
        std::getline(in, line);  // header: PWSID first, SourceWater fifth
        while (first.empty() && std::getline(in, line)) {
            std::vector<std::string> f;
            std::stringstream ls(line);
            for (std::string x; std::getline(ls, x, ',');) f.push_back(x);
            if (f.size() > 4 && f[4] != "-") first = f[0];
        }
    }
    ASSERT_FALSE(first.empty());
    // The option variables' rate_op is positive: rate_op / 0, -rate_op / 0
    // and 0 / 0.
    const std::string line = "Costing step 7 \"divide_by_zero\" of \"" + book +
                             "\" gave a value that is not a finite number, first for system " + first +
                             " in year 1 (Vesk side): INF for its cost, -INF for its O&M and NAN for its hours; "
                             "the results leave out every total that takes it in";
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(app_ / "user");
        messages_.clear();
        std::ostringstream out;
        const TUnattendedOutcome o = RunFromIniFile("Run.ini", out);
        EXPECT_EQ(o.ExitCode, 0) << out.str();
        int shown = 0;
        const auto texts = messages_.messages();
        const auto kinds = messages_.kinds();
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (texts[i] == line) {
                ++shown;
                EXPECT_EQ(kinds[i], MessageKind::Warning);
            }
        EXPECT_EQ(shown, 1);
        int logged = 0;
        std::istringstream log(fileBytes(user("DemoRun.log")));
        for (std::string l; std::getline(log, l);) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            logged += l == line;
        }
        EXPECT_EQ(logged, 1);
    }
}


// ---------------------------------------------------------------- the demo run, whole

// Every file of a folder, by name.
std::map<std::string, std::string> folderFiles(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) out[e.path().filename().string()] = fileBytes(e.path());
    return out;
}

// A run log without its time-stamped lines (the stamp, "MM-DD-YY hh:mm:ss",
// then two blanks).
std::string untimedLines(const std::string& log) {
    static const std::regex stamped(R"(^\d\d-\d\d-\d\d \d\d:\d\d:\d\d  )");
    std::istringstream in(log);
    std::string line, out;
    while (std::getline(in, line))
        if (!std::regex_search(line, stamped)) out += line + "\n";
    return out;
}

// The weight an option sample's run collects: one weight per system with a
// source, a proxy group once (its members carry the group's weight; the
// cheapest comes back once), less the system `failing` (a full identifier),
// which a run that fails at it never collects.
double weightCollected(const std::string& optionSample, const std::string& failing = {}) {
    std::map<std::string, double> groupWeight;
    std::istringstream in(optionSample);
    std::string line;
    std::getline(in, line);  // header: PWSID,SystemType,...,SourceWater (5th),...,Weight (11th)
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::vector<std::string> f = testutil::splitOn(line, ',');
        EXPECT_GT(f.size(), 10u) << line;
        if (f.size() <= 10 || f[4] == "-" || f[0] == failing) continue;
        std::string id = f[0];
        if (!id.empty() && id.back() >= 'a' && id.back() <= 'z') id.pop_back();
        const double w = std::stod(f[10]);
        if (groupWeight.count(id)) {
            EXPECT_EQ(groupWeight[id], w) << "members of " << id << " weigh differently";
        }
        groupWeight[id] = w;
    }
    double collected = 0;
    for (const auto& [id, w] : groupWeight) collected += w;
    return collected;
}

// In the mean pass's category "all systems": "PWS Count" (1 a system) sums to
// the weight collected, and each cost metric collected without dropping
// zeros has Sum = Mean x that weight, not all of them 0.
void expectSumsOfTheWeightCollected(const TCategoryOutputReader& kvomn, double collected) {
    ASSERT_FALSE(kvomn.Results.empty());
    int checked = 0, nonZero = 0, counts = 0;
    for (size_t m = 0; m < kvomn.Metrics.size(); ++m) {
        const TMetricDef& d = kvomn.Metrics[m];
        const TMetricSaver& r = kvomn.Results[0][m];
        if (d.Name.rfind("PWS Count  (", 0) == 0) {
            EXPECT_NEAR(r.SumMean, collected, 1e-9 * collected) << d.Name;
            ++counts;
        }
        if (d.MetricType != 0 || d.IgnoreZeros) continue;
        EXPECT_NEAR(r.SumMean, r.Mean * collected, 1e-9 * std::abs(r.SumMean) + 1e-9) << d.Name;
        ++checked;
        nonZero += r.SumMean != 0;
    }
    EXPECT_EQ(counts, 1);
    EXPECT_GT(checked, 0);
    EXPECT_GT(nonZero, 0);  // the run did cost something
}

// The demo run from its ini through the run's own cost engine, twice: the
// second time after the process generator was seeded otherwise (a run starts
// from seed 1 and reseeds each system from its identifier, so nothing of the
// process's state before may leak into its outputs). Then, in the mean pass's
// category "all systems", each cost metric collected without dropping zeros
// has Sum = Mean x the weight collected, the weight taken straight from the
// option sample: one weight per system with a source, a proxy group once
// (its members carry the group's weight; the cheapest comes back once).
TEST_F(UnattendedModelRun, DemoRunIsReproducibleAndSumsAreMeanTimesWeight) {
    std::ofstream(app_ / "DemoRun.ini", std::ios::binary) << demoIni();
    std::map<std::string, std::string> first;
    // Three starting states: a state step whose year is picked from three
    // (the option's find-and-fix review) would differ in two of them if a
    // pick made before the run's own seed reached the state costs.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(app_ / "user");
        setGlobalRandSeed(round == 0 ? 1u : round == 1 ? 987654321u : 4242u);
        std::ostringstream out;
        const TUnattendedOutcome o = RunFromIniFile("DemoRun.ini", out);
        ASSERT_EQ(o.ExitCode, 0) << out.str() << (o.Failures.empty() ? "" : o.Failures.back());
        std::map<std::string, std::string> files = folderFiles(app_ / "user");
        ASSERT_TRUE(files.count("DemoRun.log"));
        files["DemoRun.log"] = untimedLines(files["DemoRun.log"]);
        if (round == 0) {
            first = files;
            continue;
        }
        ASSERT_EQ(files.size(), first.size());
        for (const auto& [name, bytes] : files) {
            ASSERT_TRUE(first.count(name)) << name;
            EXPECT_TRUE(bytes == first[name]) << name << " differs between the two runs";
        }
    }

    const double collected = weightCollected(fileBytes(fs::path(QUOR_SOURCE_DIR) / "data" / "VeskNoRep.csv"));
    ASSERT_GT(collected, 0);
    TCategoryOutputReader kvomn((app_ / "user" / "DemoRun.kvomn").string());
    expectSumsOfTheWeightCollected(kvomn, collected);

    // The demo runs no trial after the mean pass: its .kvo holds the same
    // metrics and categories with nothing collected.
    TCategoryOutputReader kvo((app_ / "user" / "DemoRun.kvo").string());
    ASSERT_EQ(kvo.Metrics.size(), kvomn.Metrics.size());
    EXPECT_EQ(kvo.Names, kvomn.Names);
    EXPECT_EQ(kvo.Filters, kvomn.Filters);
    for (const auto& category : kvo.Results)
        for (const TMetricSaver& r : category) {
            EXPECT_EQ(r.Mean, 0);
            EXPECT_EQ(r.SumMean, 0);
        }
}

// The demo run through the run's own cost engine with its last system,
// MN2700010_1, given a state code the school data does not know (XX) in both
// samples: it prices and collects every other system and fails at that one,
// with status 1 and the failure in the messages and the log, and its
// outputs hold every system collected before the failure.
TEST_F(UnattendedModelRun, DemoRunFailingAtItsLastSystemWritesWhatItCollected) {
    std::ofstream(app_ / "DemoRun.ini", std::ios::binary) << demoIni();
    std::string option;
    for (const char* name : {"VeskNoRep.csv", "Baseline_NoRep.csv"}) {
        std::string text = fileBytes(fs::path(QUOR_SOURCE_DIR) / "data" / name);
        const size_t last = text.rfind("\nMN2700010_1,");
        ASSERT_NE(last, std::string::npos) << name;
        const size_t end = text.find('\n', last + 1);
        ASSERT_TRUE(end == std::string::npos || end + 1 == text.size()) << name << ": MN2700010_1 is not the last system";
        text.replace(last + 1, 2, "XX");
        fs::remove(app_ / "data" / name);
        std::ofstream(app_ / "data" / name, std::ios::binary) << text;
        if (std::string(name) == "VeskNoRep.csv") option = text;
    }
    std::ostringstream out;
    const TUnattendedOutcome o = RunFromIniFile("DemoRun.ini", out);
    EXPECT_EQ(o.ExitCode, 1) << out.str();
    EXPECT_TRUE(messageContains("Exception message = Index not found in TStateSchoolSampData.getIndex for: XX"))
        << out.str();
    const std::string log = fileBytes(user("DemoRun.log"));
    EXPECT_NE(log.find("Error: "), std::string::npos) << log;
    EXPECT_NE(log.find("The run failed; the outputs hold what was collected until the failure"), std::string::npos)
        << log;
    for (const char* f : {"DemoRun.kvo", "DemoRun.kvomn", "DemoRun.tab", "DemoRun_icr.tab", "DemoRun_umra.tab"})
        EXPECT_NE(std::find(o.FilesWritten.begin(), o.FilesWritten.end(), user(f).string()), o.FilesWritten.end()) << f;
    const double all = weightCollected(option);
    const double collected = weightCollected(option, "XX2700010_1");
    EXPECT_EQ(all - collected, 1550);  // the failing system's own weight
    expectSumsOfTheWeightCollected(TCategoryOutputReader(user("DemoRun.kvomn").string()), collected);
}

}  // namespace
}  // namespace quor

namespace quor {
namespace {

// The configuration the demo ini makes, in a program folder fixed by the test
// so the full input names it stores are known: every default of a fresh
// configuration, the ini's names made full, "Incremental" at 3%, community
// entry-point workbook. The golden file was read key by key against the
// configuration's defaults and the ini.
TEST(UnattendedGolden, DemoIniConfiguration) {
    const fs::path app = "/tmp/quor_golden_program";
    fs::remove_all(app);
    fs::create_directories(app);
    std::ofstream(app / "DemoRun.ini", std::ios::binary)
        << std::ifstream(fs::path(QUOR_SOURCE_DIR) / "apps" / "velmarch" / "DemoRun.ini", std::ios::binary).rdbuf();
    const std::string saved = AppFolder;
    SetFolderGlobals(app.string());
    CollectingSink sink;
    ScopedMessageSink scoped(sink);
    std::ostringstream out;
    // The run fails at once (no data folder) after the configuration is saved.
    std::unique_ptr<RecordingEngine> engine;
    RunFromIniFile("DemoRun.ini", out, RecordingFactory(engine));
    if (!saved.empty()) SetFolderGlobals(saved);
    const std::string got = fileBytes(app / "user" / "DemoRun.kvc");
    const std::string want = fileBytes(fs::path(QUOR_FIXTURES_DIR) / "rundriver" / "DemoRun.kvc");
    fs::remove_all(app);
    EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace quor
