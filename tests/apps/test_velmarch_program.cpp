// The velmarch program itself: its exit status and what it prints for the
// demo run, a missing ini file, the window it opens without an argument, and
// what it refuses at start.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>


namespace fs = std::filesystem;

namespace {

const fs::path kBin = fs::path(QUOR_BUILD_DIR) / "bin";

struct ProgramResult {
    int status = -1;
    std::string output;  // standard output and standard error together
};

// Runs the program from its own folder, as scripts/run-demo.sh does.
// `prefix` goes before the program (environment settings, a timeout).
ProgramResult runVelmarch(const std::string& args, const std::string& prefix = "") {
    const std::string cmd = "cd '" + kBin.string() + "' && " + prefix + " ./velmarch " + args + " 2>&1";
    ProgramResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
    const int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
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
    const std::string cmd = "cd '" + folder.string() + "' && " + command + " 2>&1 >/dev/null";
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
    const Case cases[] = {
        {"no display, no argument", noDisplay + "timeout 20 ./velmarch", noDisplaySaid},
        {"an X platform asked for without a display", noDisplay + "QT_QPA_PLATFORM=xcb timeout 20 ./velmarch",
         noDisplaySaid},
        {"a level the equations workbook does not hold", noDisplay + "timeout 60 ./velmarch Medium.ini",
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
