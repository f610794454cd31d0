// The velmarch program itself: its exit status and what it prints for the
// demo run, a missing ini file, the window it opens without an argument, and
// what it refuses at start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "test_util.h"


namespace fs = std::filesystem;

namespace {

const fs::path kBin = fs::path(QUOR_BUILD_DIR) / "bin";

struct ProgramResult {
    int status = -1;
    std::string output;  // standard output and standard error together
};

// Runs a shell command line; its status (128 + the signal that ended it)
// and what it wrote to the pipe.
ProgramResult runShell(const std::string& cmd) {
    ProgramResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    const int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : (WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1);
    return r;
}

// Runs the program from its own folder, as scripts/run-demo.sh does.
// `prefix` goes before the program (environment settings, a timeout).
ProgramResult runVelmarch(const std::string& args, const std::string& prefix = "") {
    return runShell("cd '" + kBin.string() + "' && " + prefix + " ./velmarch " + args + " 2>&1");
}

class VelmarchProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kBin / "velmarch")) GTEST_SKIP() << "velmarch is not built in " << kBin;
    }
};

// One test, so the runs never overlap: the first run in a fresh build makes
// the random stream files beside the program.
TEST_F(VelmarchProgram, ExitStatusAndOutput) {
    {
        SCOPED_TRACE("DemoRun.ini: the whole model runs and the files written are named");
        const ProgramResult r = runVelmarch("DemoRun.ini");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("samp:0, v:1, on:1, tot:"), std::string::npos) << r.output;
        for (const char* f : {"DemoRun.kvc", "DemoRun.kvomn", "DemoRun.tab", "DemoRun.log"})
            EXPECT_NE(r.output.find("wrote " + (kBin / "user" / f).string()), std::string::npos) << f << r.output;
        EXPECT_TRUE(fs::exists(kBin / "user" / "DemoRun.kvc"));
        EXPECT_TRUE(fs::exists(kBin / "user" / "DemoRun.log"));
    }
    {
        SCOPED_TRACE("a missing ini file is named");
        const ProgramResult r = runVelmarch("NoSuchRun.ini");
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("Unattended-mode ini file not found: " + (kBin / "NoSuchRun.ini").string()),
                  std::string::npos)
            << r.output;
        EXPECT_FALSE(fs::exists(kBin / "user" / "NoSuchRun.kvc"));
    }
    {
        // Without an argument the window opens and waits for its user: still
        // running when the timeout ends it (status 124), not failed at start.
        SCOPED_TRACE("no argument");
        const ProgramResult r = runVelmarch("", "QT_QPA_PLATFORM=offscreen timeout 3");
        EXPECT_EQ(r.status, 124) << r.output;
    }
}

}  // namespace

namespace {

// A copy of the program in a fresh folder beside the demo data set, run with
// no display at all: the unattended run needs none and makes user/ itself.
TEST_F(VelmarchProgram, CopyRunsTheDemoWithoutDisplay) {
    const fs::path app = fs::temp_directory_path() / ("quor_velmarch_copy_" + std::to_string(::getpid()));
    fs::remove_all(app);
    fs::create_directories(app);
    fs::copy_file(kBin / "velmarch", app / "velmarch");
    fs::copy_file(fs::path(QUOR_SOURCE_DIR) / "apps" / "velmarch" / "DemoRun.ini", app / "DemoRun.ini");
    fs::create_directory_symlink(fs::path(QUOR_SOURCE_DIR) / "data", app / "data");
    const std::string cmd = "cd '" + app.string() + "' && env -u DISPLAY -u QT_QPA_PLATFORM ./velmarch DemoRun.ini 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string output;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) output.append(buf.data(), n);
    const int raw = pclose(p);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << output;
    for (const char* f : {"DemoRun.kvc", "DemoRun.log", "DemoRun.kvo", "DemoRun.kvomn", "DemoRun.tab",
                          "DemoRun_icr.tab", "DemoRun_umra.tab", "DemoRun_S_LeadConcentrations.csv",
                          "DemoRun_B_LeadConcentrations.csv", "DemoRun_StateCosts.tab"})
        EXPECT_TRUE(fs::exists(app / "user" / f)) << f << "\n" << output;
    fs::remove_all(app);
}

}  // namespace

namespace {

// Runs `command` in `folder`; the status and what went to standard error.
ProgramResult runIn(const fs::path& folder, const std::string& command) {
    return runShell("cd '" + folder.string() + "' && " + command + " 2>&1 >/dev/null");
}

// What stops the program before it can do anything is said on standard
// error with status 1: no display to open the window on, or a cost-equation
// level the equations workbook does not hold.
TEST_F(VelmarchProgram, RefusalsAtStartAreSaidOnStandardError) {
    const fs::path app = fs::temp_directory_path() / ("quor_velmarch_refusals_" + std::to_string(::getpid()));
    fs::remove_all(app);
    fs::create_directories(app);
    fs::copy_file(kBin / "velmarch", app / "velmarch");
    fs::create_directory_symlink(fs::path(QUOR_SOURCE_DIR) / "data", app / "data");
    {
        std::ifstream in(fs::path(QUOR_SOURCE_DIR) / "apps" / "velmarch" / "DemoRun.ini", std::ios::binary);
        std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t at = ini.find("CCTCostEquationLevel=Mid");
        ASSERT_NE(at, std::string::npos);
        ini.replace(at, 24, "CCTCostEquationLevel=Medium");
        std::ofstream(app / "Medium.ini", std::ios::binary) << ini;
    }
    const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
    const std::string workbook = (app / "data" / "CCTCostEquations.xlsx").string();
    struct Case {
        const char* what;
        std::string command;
        std::vector<std::string> said;
    };
    const std::vector<std::string> noDisplaySaid = {"no display was found", "velmarch RUN.ini"};
    // The timeout only keeps a program that wrongly waits (a window opened
    // after all) from hanging the test: it is minutes, far beyond what a
    // refusal takes on a loaded machine, and what is checked is the status
    // and the text.
    const std::string guard = "timeout 600 ";
    const Case cases[] = {
        {"no display, no argument", noDisplay + guard + "./velmarch", noDisplaySaid},
        {"an X platform asked for without a display", noDisplay + "QT_QPA_PLATFORM=xcb " + guard + "./velmarch",
         noDisplaySaid},
        {"a level the equations workbook does not hold", noDisplay + guard + "./velmarch Medium.ini",
         {"Medium.ini: key \"CCTCostEquationLevel\" of section \"[Params]\" is \"Medium\", a level the "
          "corrosion-control cost-equation workbook \"" + workbook +
          "\" does not hold; its levels are \"Low\", \"Mid\", \"High\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramResult r = runIn(app, c.command);
        EXPECT_EQ(r.status, 1) << r.output;
        for (const std::string& s : c.said) EXPECT_NE(r.output.find(s), std::string::npos) << s << "\n" << r.output;
    }
    EXPECT_FALSE(fs::exists(app / "user" / "DemoRun.kvc"));
    fs::remove_all(app);
}

}  // namespace

namespace {

using quor::testutil::fileBytes;

// The outputs of a demo run in user/ (its configuration, saved before the
// run and merged into an earlier file of the name, is not among them).
const char* const kDemoOutputs[] = {"DemoRun.kvo",      "DemoRun.kvomn",
                                    "DemoRun.log",      "DemoRun.tab",
                                    "DemoRun_icr.tab",  "DemoRun_umra.tab",
                                    "DemoRun_S_LeadConcentrations.csv", "DemoRun_B_LeadConcentrations.csv",
                                    "DemoRun_StateCosts.tab"};

std::map<std::string, std::string> demoOutputs(const fs::path& user) {
    std::map<std::string, std::string> out;
    for (const char* f : kDemoOutputs)
        if (fs::exists(user / f)) out[f] = fileBytes(user / f);
    return out;
}

std::vector<std::string> temporaries(const fs::path& user) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(user))
        if (e.path().filename().string().find(".~tmp") != std::string::npos) out.push_back(e.path().filename());
    return out;
}

// How a run is cut off.
enum class Cut {
    None,
    KillAtFirstProgress,      // SIGKILL once the first progress line is read
    HangUpAtEleventhSystem,   // SIGHUP once the 11th system's progress line is read: 10 are priced
    ReaderGoneAtStart,        // standard output a pipe whose reader is already closed
    ReaderGoneAfterProgress,  // the reader closes after the first progress line (| head -3)
};

struct CutRun {
    int status = -1;  // exit status, or minus the signal that ended it
    pid_t pid = 0;
    std::string output;
};

// Runs "velmarch DemoRun.ini" in `app` with standard output and error on a
// pipe, started as a shell starts it (SIGPIPE and SIGHUP at their defaults),
// and cuts it off as asked. It waits on what can be seen: the first progress
// line and the end of the child; the guard only keeps a broken build from
// hanging the test.
CutRun runCut(const fs::path& app, Cut cut) {
    CutRun r;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        for (int sig : {SIGPIPE, SIGHUP, SIGINT, SIGTERM}) signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (chdir(app.c_str()) != 0) _exit(126);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        unsetenv("DISPLAY");
        execl("./velmarch", "velmarch", "DemoRun.ini", static_cast<char*>(nullptr));
        _exit(127);
    }
    r.pid = pid;
    close(fds[1]);
    int fd = fds[0];
    if (cut == Cut::ReaderGoneAtStart) {
        close(fd);
        fd = -1;
    }
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    bool cutDone = cut == Cut::None || cut == Cut::ReaderGoneAtStart;
    while (fd >= 0 && std::chrono::steady_clock::now() < guard) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        r.output.append(buf, static_cast<size_t>(n));
        // A stop must come after a system was priced for the run to write
        // what it collected: one at the first progress line may still find
        // the run before its first system, which then writes nothing.
        const char* const line =
            cut == Cut::HangUpAtEleventhSystem ? "samp:0, v:1, on:11, tot:\n" : "samp:0, v:1, on:1, tot:\n";
        if (cutDone || r.output.find(line) == std::string::npos) continue;
        cutDone = true;
        if (cut == Cut::KillAtFirstProgress) kill(pid, SIGKILL);
        if (cut == Cut::HangUpAtEleventhSystem) kill(pid, SIGHUP);
        if (cut == Cut::ReaderGoneAfterProgress) {
            close(fd);
            fd = -1;
        }
    }
    if (fd >= 0) close(fd);
    int raw = 0;
    while (waitpid(pid, &raw, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > guard) kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? -WTERMSIG(raw) : -1000;
    return r;
}

// Demo runs cut off the ways a user or a script ends them, one after the
// other in one program folder. A stop request (hang-up) and a reader that
// goes away leave a complete set of the new run's files; a kill leaves the
// earlier run's files whole and nothing of the run's name empty, and what it
// was writing, in temporary files, goes at the next run's first write into
// the folder.
TEST_F(VelmarchProgram, RunsCutOffLeaveConsistentOutputs) {
    const fs::path app = fs::temp_directory_path() / ("quor_velmarch_cut_" + std::to_string(::getpid()));
    fs::remove_all(app);
    fs::create_directories(app / "user");
    fs::copy_file(kBin / "velmarch", app / "velmarch");
    fs::copy_file(fs::path(QUOR_SOURCE_DIR) / "apps" / "velmarch" / "DemoRun.ini", app / "DemoRun.ini");
    fs::create_directory_symlink(fs::path(QUOR_SOURCE_DIR) / "data", app / "data");
    const fs::path user = app / "user";

    struct Case {
        const char* name;
        Cut cut;
        std::vector<int> statuses;  // accepted
        bool replaced;              // every output the new run's; else the earlier run's, unchanged
        const char* logHas;         // in the new run log
    };
    const Case cases[] = {
        {"complete", Cut::None, {0}, true, "Run time (minutes):"},
        {"killed", Cut::KillAtFirstProgress, {-SIGKILL}, false, nullptr},
        {"reader gone at start", Cut::ReaderGoneAtStart, {0}, true, "The progress texts could not be written"},
        // The log says so only when progress was still to come after the
        // reader went (not when the loop had finished by then).
        {"reader gone after the first progress line", Cut::ReaderGoneAfterProgress, {0}, true,
         "Run time (minutes):"},
        // 0 when the run ended before the signal came.
        {"hang-up", Cut::HangUpAtEleventhSystem, {2, 0}, true, "Run time (minutes):"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The earlier run's files are marked, so that which run each file
        // comes from shows.
        if (c.cut != Cut::None)
            for (const char* f : kDemoOutputs) std::ofstream(user / f, std::ios::binary) << "earlier " << f;
        const std::map<std::string, std::string> earlier = demoOutputs(user);
        const CutRun r = runCut(app, c.cut);
        EXPECT_EQ(std::count(c.statuses.begin(), c.statuses.end(), r.status), 1)
            << "status " << r.status << " (minus: the signal that ended it)\n" << r.output;
        const std::map<std::string, std::string> now = demoOutputs(user);
        EXPECT_GT(fs::file_size(user / "DemoRun.kvc"), 0u);
        if (!c.replaced) {
            ASSERT_EQ(earlier.size(), std::size(kDemoOutputs));
            EXPECT_EQ(now.size(), earlier.size());
            // The state costs, made before the loop, too.
            for (const auto& [name, bytes] : earlier)
                EXPECT_TRUE(now.count(name) && now.at(name) == bytes) << name << " changed by the killed run";
            // What the killed run was writing lies in temporaries of its own.
            const std::vector<std::string> left = temporaries(user);
            EXPECT_FALSE(left.empty());
            for (const std::string& t : left)
                EXPECT_NE(t.find(".~tmp." + std::to_string(r.pid) + "."), std::string::npos) << t;
            continue;
        }
        EXPECT_EQ(now.size(), std::size(kDemoOutputs)) << r.output;
        for (const auto& [name, bytes] : now) {
            EXPECT_GT(bytes.size(), 0u) << name;
            if (c.cut != Cut::None) {
                EXPECT_NE(bytes, earlier.at(name)) << name << " is still the earlier run's";
            }
        }
        const std::vector<std::string> left = temporaries(user);
        EXPECT_TRUE(left.empty()) << left.front();
        const std::string log = now.count("DemoRun.log") ? now.at("DemoRun.log") : "";
        EXPECT_NE(log.find(c.logHas), std::string::npos) << log;
        if (r.status == 2) {
            EXPECT_NE(r.output.find("stopped on request (signal " + std::to_string(SIGHUP) + ")"), std::string::npos)
                << r.output;
            EXPECT_NE(log.find("The run was stopped on request"), std::string::npos) << log;
        }
    }
    fs::remove_all(app);
}

}  // namespace
