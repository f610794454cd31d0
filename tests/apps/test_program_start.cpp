// How the three programs start: each ends with a plain line and status 1
// when its window has no display to open on (none named, the one named does
// not answer or has not the screen asked for, or the platform found no
// screen); started the way an Access reader is started, but for a
// process that has already ended, each ends at once with the reader's own
// status having done nothing; and the reader's variables alone, inherited
// from anywhere, change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/access.h"
#include "test_util.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const fs::path kBin = fs::path(QUOR_BUILD_DIR) / "bin";

struct Program {
    const char* file;
    const char* saysFirst;  // how its line starts
    const char* hint;       // a further line it adds; empty: none
};

const Program kPrograms[] = {
    {"velmarch", "Velmarch: the model window needs a display, and ",
     "To run the model without a window, name a run's ini file: velmarch RUN.ini"},
    {"pennick", "Pennick: its window needs a display, and ", ""},
    {"rostrel", "Rostrel: its window needs a display, and ", ""},
};

// What descriptor 3 of the started program is.
enum class Fd3 { Closed, Pipe };

struct Started {
    int status = -1;      // exit status, or 128 + the signal that ended it
    std::string output;   // standard output and error together
    std::string onFd3;    // what it wrote to the pipe on descriptor 3
};

// Starts `program` in `folder` with `args` and the environment of this
// process less the variables named in `unset`, plus `set` ("NAME=value").
// Waits on what can be seen (the end of its output and of the process);
// the guard only keeps a program that wrongly opened its window from
// hanging the test.
Started start(const fs::path& program, const std::vector<std::string>& args, const fs::path& folder,
              const std::vector<std::string>& unset, const std::vector<std::string>& set, Fd3 fd3 = Fd3::Closed) {
    Started r;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        bool drop = false;
        for (const std::string& u : unset) drop = drop || v.compare(0, u.size() + 1, u + "=") == 0;
        for (const std::string& s : set) drop = drop || v.compare(0, s.find('=') + 1, s.substr(0, s.find('=') + 1)) == 0;
        if (!drop) env.push_back(v);
    }
    env.insert(env.end(), set.begin(), set.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings = {program.filename().string()};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2], reply[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0) return r;
    if (fd3 == Fd3::Pipe && ::pipe2(reply, O_CLOEXEC) != 0) return r;
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (int sig : {SIGPIPE, SIGHUP, SIGINT, SIGTERM}) ::signal(sig, SIG_DFL);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::dup2(devNull, 0);
        if (reply[1] >= 0) ::dup2(reply[1], 3);
        else ::close(3);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    if (reply[1] >= 0) ::close(reply[1]);
    r.status = quor::testutil::collectChild(pid, out[0], reply[0], r.output, r.onFd3);
    return r;
}

// The id of a process that has ended and been waited for.
pid_t endedProcess() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

class ProgramStart : public ::testing::Test {
protected:
    void SetUp() override {
        for (const Program& p : kPrograms)
            if (!fs::exists(kBin / p.file)) GTEST_SKIP() << p.file << " is not built in " << kBin;
    }
};

const std::vector<std::string> kDisplayVariables = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                                    "XDG_SESSION_TYPE", "XDG_RUNTIME_DIR"};

TEST_F(ProgramStart, WithoutAUsableDisplayEachSaysSoPlainly) {
    int unused = 97;
    while (unused < 200 && quor::testutil::xServerAnswers(unused)) ++unused;
    ASSERT_LT(unused, 200);
    const std::string x = ":" + std::to_string(unused);
    const quor::testutil::TempDir runtime;  // holds no Wayland socket
    struct Case {
        const char* what;
        std::vector<std::string> set;
        std::string reason;
    };
    const Case cases[] = {
        {"no display named", {}, "no display was found (neither DISPLAY nor WAYLAND_DISPLAY is set)."},
        {"the X platform asked for, no display named", {"QT_QPA_PLATFORM=xcb"},
         "no display was found (DISPLAY is not set)."},
        {"an X display nothing answers on", {"DISPLAY=" + x}, "the X display \"" + x + "\" could not be opened."},
        {"the X platform asked for on an X display nothing answers on", {"DISPLAY=" + x, "QT_QPA_PLATFORM=xcb"},
         "the X display \"" + x + "\" could not be opened."},
        {"a Wayland display with no socket",
         {"WAYLAND_DISPLAY=quor-no-such-wayland", "XDG_RUNTIME_DIR=" + runtime.path.string(), "QT_QPA_PLATFORM=wayland"},
         "the Wayland display \"quor-no-such-wayland\" could not be opened."},
    };
    for (const Program& p : kPrograms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(p.file) + ": " + c.what);
            const Started r = start(kBin / p.file, {}, kBin, kDisplayVariables, c.set);
            EXPECT_EQ(r.status, 1) << r.output;
            std::string said = std::string(p.saysFirst) + c.reason + "\n";
            if (*p.hint) said += std::string(p.hint) + "\n";
            EXPECT_EQ(r.output, said);
        }
    }
}

// A display that answers without the screen asked for (an X server with
// only screen 0, asked for screen 5), and a platform that needs no display
// server but comes up with no screen (a frame buffer that is not there):
// each program says so in its plain line and ends with status 1, not with
// the toolkit's abort or a crash on its first widget. The frame buffer
// platform says why first, in its own warnings; the X display is found
// wanting before the toolkit starts, so the line is all that is written.
TEST_F(ProgramStart, WithoutAScreenEachSaysSoPlainly) {
    const std::string noFb = "/dev/nonexistent-fb";
    ASSERT_FALSE(fs::exists(noFb));
    struct Case {
        const char* what;
        std::vector<std::string> args;  // the toolkit's own; velmarch takes any argument for a run's ini file
        std::vector<std::string> set;
        std::string reason;
        bool toolkitSpeaksFirst;
    };
    const std::string noScreen = "the platform \"linuxfb\" found no screen.";
    std::vector<Case> cases = {
        {"a frame buffer that is not there", {}, {"QT_QPA_PLATFORM=linuxfb:fb=" + noFb}, noScreen, true},
        {"a frame buffer that is not there, by argument", {"-platform", "linuxfb:fb=" + noFb}, {}, noScreen, true},
    };
    const quor::testutil::XvfbServer server({"-noreset"});
    if (server.installed) {
        ASSERT_FALSE(server.display.empty()) << "Xvfb gave no display number";
        const std::string x = server.display + ".5";
        const std::string lacking = "the X display \"" + x + "\" could not be opened (the X server has no screen 5).";
        cases.push_back({"an X server asked for a screen it has not", {}, {"DISPLAY=" + x}, lacking, false});
        cases.push_back({"the X platform asked for on a screen the server has not", {},
                         {"DISPLAY=" + x, "QT_QPA_PLATFORM=xcb"}, lacking, false});
        cases.push_back({"an X server asked for a screen it has not, by argument", {"-display", x}, {}, lacking, false});
    }
    for (const Program& p : kPrograms) {
        for (const Case& c : cases) {
            if (!c.args.empty() && std::string(p.file) == "velmarch") continue;
            SCOPED_TRACE(std::string(p.file) + ": " + c.what);
            const Started r = start(kBin / p.file, c.args, kBin, kDisplayVariables, c.set);
            EXPECT_EQ(r.status, 1) << r.output;
            std::string said = std::string(p.saysFirst) + c.reason + "\n";
            if (*p.hint) said += std::string(p.hint) + "\n";
            if (c.toolkitSpeaksFirst) {
                ASSERT_GE(r.output.size(), said.size()) << r.output;
                EXPECT_EQ(r.output.substr(r.output.size() - said.size()), said) << r.output;
                EXPECT_EQ(r.output.find(p.saysFirst), r.output.size() - said.size()) << r.output;
            } else {
                EXPECT_EQ(r.output, said);
            }
        }
    }
    if (!server.installed) GTEST_SKIP() << "no /usr/bin/Xvfb: only the frame buffer cases were tried";
}

// Started as the reader is started (its argument, the reply pipe on
// descriptor 3, the request in the environment) but for a process that has
// ended: each program ends with the reader's own status, writes nothing
// anywhere and leaves its folder as it was. Were it to run its main(), the
// offscreen platform would open its window and wait there.
TEST_F(ProgramStart, ReaderForAnEndedProcessEndsHavingDoneNothing) {
    const pid_t ended = endedProcess();
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.file);
        const quor::testutil::TempDir folder;
        fs::copy_file(kBin / p.file, folder.path / p.file);
        fs::create_directory_symlink(fs::path(QUOR_SOURCE_DIR) / "data", folder.path / "data");
        const std::string db = std::string(QUOR_FIXTURES_DIR) + "/access/variables.accdb";
        const Started r = start(folder.path / p.file, {quor::kAccessReaderArgument}, folder.path, kDisplayVariables,
                                {"QT_QPA_PLATFORM=offscreen", "QUOR_ACCESS_READER=" + std::to_string(ended),
                                 "QUOR_ACCESS_PATH=" + db, "QUOR_ACCESS_FILE=" + db, "QUOR_ACCESS_MEMORY=0"},
                                Fd3::Pipe);
        EXPECT_EQ(r.status, quor::kAccessReaderOrphanStatus) << r.output;
        EXPECT_EQ(r.output, "");
        EXPECT_EQ(r.onFd3, "");
        std::vector<std::string> entries;
        for (const auto& e : fs::directory_iterator(folder.path)) entries.push_back(e.path().filename().string());
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, (std::vector<std::string>{"data", p.file}));
    }
}

// All the reader's variables, naming this very process as the parent, and
// a pipe on descriptor 3, but not the reader's argument: velmarch makes the
// run it is asked for as it always does (here: says the ini file is not
// there).
TEST_F(ProgramStart, ReaderVariablesAloneChangeNothing) {
    const std::string db = std::string(QUOR_FIXTURES_DIR) + "/access/variables.accdb";
    const Started r = start(kBin / "velmarch", {"NoSuchRun.ini"}, kBin, kDisplayVariables,
                            {"QUOR_ACCESS_READER=" + std::to_string(::getpid()), "QUOR_ACCESS_PATH=" + db,
                             "QUOR_ACCESS_FILE=" + db, "QUOR_ACCESS_MEMORY=0"},
                            Fd3::Pipe);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Unattended-mode ini file not found: " + (kBin / "NoSuchRun.ini").string()),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.onFd3, "");
}

}  // namespace
