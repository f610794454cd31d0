// The velmarch program itself: its exit status and what it prints for the
// demo run, a missing ini file, and the window it opens without an argument.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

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
