// Damaged Access files (tests/fixtures/access/repro) end in errors naming the
// file, within seconds of processor time and without a word on standard
// error, however the Access library fails on them; and reading stays sound
// from many threads.
#include "platform/access.h"
#include "test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quor {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string fixture(const std::string& name) { return std::string(QUOR_FIXTURES_DIR) + "/access/" + name; }

// Reads the table names and then every table, the reading processes of all
// of them together allowed `cpuBudget` seconds; the first error's message,
// or "" when everything reads.
std::string readEverything(const std::string& path, double cpuBudget = kAccessDatabaseCpuSeconds) {
    try {
        auto db = AccessDatabase::open(path, cpuBudget);
        for (const auto& name : db->tableNames()) {
            auto ds = db->openTable(name);
            for (ds->first(); !ds->eof(); ds->next()) {
            }
        }
    } catch (const DatabaseError& e) {
        return e.what();
    }
    return {};
}

// What this process writes to its standard error while `f` runs.
template <typename F>
std::string stderrOf(F&& f) {
    std::fflush(stderr);
    char name[] = "/tmp/quor_stderr_XXXXXX";
    const int file = ::mkstemp(name);
    const int saved = ::dup(2);
    ::dup2(file, 2);
    f();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(file);
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(name);
    return text.str();
}

// Processor time of this process's children waited for so far, in seconds.
double childrenCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return sec(u.ru_utime) + sec(u.ru_stime);
}

struct ReproCase {
    const char* file;
    std::vector<std::string> pieces;
};

// The table without a map of data pages is refused before libmdb fetches a
// row from it; the catalog that libmdb reads for ever is cut off once the
// reader has worked the time limit without an answer.
TEST(AccessDamage, ReproFilesEndInAnErrorNamingTheFile) {
    const ReproCase cases[] = {
        {"accdb-table-without-usage-map.accdb", {"Table \"InputValues\"", "map of data pages"}},
        {"accdb-catalog-runaway.accdb",
         {"did not finish reading its catalog within " + std::to_string(kAccessReadCpuSeconds) + " seconds"}},
    };
    for (const auto& c : cases) {
        const std::string path = fixture(std::string("repro/") + c.file);
        SCOPED_TRACE(path);
        std::string message;
        const double start = childrenCpuSeconds();
        const std::string warnings = stderrOf([&] { message = readEverything(path); });
        const double seconds = childrenCpuSeconds() - start;
        EXPECT_THAT(message, HasSubstr("Access database \"" + path + "\""));
        for (const auto& p : c.pieces) EXPECT_THAT(message, HasSubstr(p));
        // The readers' processor time, not time on the clock (a busy machine
        // may hold them up for any time): the runaway is ended soon after
        // its five seconds.
        EXPECT_LT(seconds, 2 * kAccessReadCpuSeconds);
        EXPECT_EQ(warnings, "");  // libmdb's warnings stay with its process
        // The reading process has been waited for: no child is left.
        int status = 0;
        EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }
}

// One budget of processor time for all the reading processes of a database:
// a runaway is cut off at it, before the per-process limit, and a reader
// that pushes the sum past it is refused even when it finished; the usual
// budget leaves sound databases alone. `pieces` empty: everything reads.
TEST(AccessDamage, DatabaseBudgetOfProcessorTime) {
    struct BudgetCase {
        std::string path;
        double budget;
        std::vector<std::string> pieces;
    };
    const std::string demo = std::string(QUOR_SOURCE_DIR) + "/data/";
    const BudgetCase cases[] = {
        {fixture("variables.accdb"), 0, {"used up the 0 seconds", "before reading its catalog"}},
        // Starting a process alone takes more than a microsecond.
        {fixture("variables.mdb"), 1e-6, {"while reading its catalog"}},
        {fixture("repro/accdb-catalog-runaway.accdb"),
         1,
         {"used up the 1 second of processor time allowed for all reads of the file while reading its catalog",
          "(the file is damaged)"}},
        {fixture("variables.accdb"), kAccessDatabaseCpuSeconds, {}},
        {fixture("variables.mdb"), kAccessDatabaseCpuSeconds, {}},
        {demo + "Vesk_DataRequest_VLS.accdb", kAccessDatabaseCpuSeconds, {}},
        {demo + "Baseline_DataRequest.accdb", kAccessDatabaseCpuSeconds, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " with " + std::to_string(c.budget) + " s");
        const double cpuBefore = childrenCpuSeconds();
        const std::string message = readEverything(c.path, c.budget);
        const double cpu = childrenCpuSeconds() - cpuBefore;
        if (c.pieces.empty()) {
            EXPECT_EQ(message, "");
            continue;
        }
        EXPECT_THAT(message, HasSubstr("Access database \"" + c.path + "\" could not be read: "));
        for (const auto& p : c.pieces) EXPECT_THAT(message, HasSubstr(p));
        // The readers are looked at every tenth of a second: the budget and
        // a little more, well short of one reader's own limit.
        EXPECT_LT(cpu, c.budget + 1.0);
    }
}

// Each request's reader is charged to the same budget: reading a table
// again and again uses it up, and from then on the database refuses.
TEST(AccessDamage, DatabaseBudgetSpansItsRequests) {
    const std::string path = fixture("variables.accdb");
    // Room for the catalog read even in an instrumented build on a busy
    // machine, and still used up by the table reads below.
    const double budget = 2.0;
    const double cpuBefore = childrenCpuSeconds();
    auto db = AccessDatabase::open(path, budget);
    std::string message;
    // A reader's start alone takes well over a millisecond: far fewer reads
    // than these use 2 s up.
    for (int i = 0; i < 3000 && message.empty(); ++i) {
        try {
            db->openTable("InputValues");
        } catch (const DatabaseError& e) {
            message = e.what();
        }
    }
    EXPECT_THAT(message, HasSubstr("Access database \"" + path + "\" could not be read: the Access library used up the "
                                   "2 seconds of processor time allowed for all reads of the file"));
    EXPECT_THAT(message, HasSubstr("reading table \"InputValues\""));
    const double cpu = childrenCpuSeconds() - cpuBefore;
    EXPECT_LT(cpu, budget + 1.0);
    // Refused at once now, without starting a reader.
    std::string again;
    try {
        db->openTable("InputDesc");
    } catch (const DatabaseError& e) {
        again = e.what();
    }
    EXPECT_THAT(again, HasSubstr("before reading table \"InputDesc\""));
    EXPECT_EQ(childrenCpuSeconds() - cpuBefore, cpu);
}

// The sound table of the damaged file still reads: 146 rows, as mdb-export
// gives for "InputDesc" of the demo data's Vesk_DataRequest_VLS.accdb, the
// file this one was damaged from.
TEST(AccessDamage, SoundTablesOfADamagedFileStillRead) {
    auto db = AccessDatabase::open(fixture("repro/accdb-table-without-usage-map.accdb"));
    auto ds = db->openTable("InputDesc");
    size_t rows = 0;
    for (ds->first(); !ds->eof(); ds->next()) ++rows;
    EXPECT_EQ(rows, 146u);
}

// Many threads opening databases at once (as a window or a fuzzer may): the
// reading processes are started without running library code between fork
// and exec, so no thread's lock can stall them; each thread gets the rows.
TEST(AccessIsolation, ReadsFromManyThreadsAtOnce) {
    auto count = [](const std::string& path) {
        auto db = AccessDatabase::open(path);
        auto ds = db->openTable("InputValues");
        size_t rows = 0;
        for (ds->first(); !ds->eof(); ds->next()) ++rows;
        return rows;
    };
    const size_t expected = count(fixture("variables.accdb"));
    ASSERT_GT(expected, 0u);
    std::vector<size_t> got(6, 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] {
            // Allocating threads hold the allocator's locks now and then.
            for (int k = 0; k < 3; ++k) got[i] += count(fixture(i % 2 ? "variables.accdb" : "variables.mdb"));
        });
    for (auto& t : threads) t.join();
    for (size_t rows : got) EXPECT_EQ(rows, 3 * expected);
}

// The reading mode is taken only by a child of the process that asks for
// it: the variable in a program's own environment changes nothing.
TEST(AccessIsolation, ReaderVariableInTheEnvironmentIsIgnored) {
    ::setenv("QUOR_ACCESS_READER", "1", 1);
    const std::string message = readEverything(fixture("variables.accdb"));
    ::unsetenv("QUOR_ACCESS_READER");
    EXPECT_EQ(message, "");
}

// What descriptor 3 of a started copy of this program is.
enum class ReplyEnd { Pipe, PipeWithoutReader, DevNull, Closed };

struct Child {
    int status = -1;     // exit status, or 128 + the signal that ended it
    std::string output;  // standard output and error together
    std::string reply;   // what came down the pipe on descriptor 3
};

// Starts this test program again with `args`, this process's environment
// less the reader's variables plus `set`, and descriptor 3 as asked, and
// waits for it. Waits on what can be seen; the guard only keeps a child
// that wrongly ran every test from holding the run up.
Child startThisProgram(const std::vector<std::string>& args, const std::vector<std::string>& set, ReplyEnd end) {
    Child c;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.compare(0, 12, "QUOR_ACCESS_") != 0) env.push_back(v);
    }
    env.insert(env.end(), set.begin(), set.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings = {"test_platform"};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2], reply[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0) return c;
    if ((end == ReplyEnd::Pipe || end == ReplyEnd::PipeWithoutReader) && ::pipe2(reply, O_CLOEXEC) != 0) return c;
    if (end == ReplyEnd::PipeWithoutReader) {
        ::close(reply[0]);
        reply[0] = -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    if (reply[1] >= 0) posix_spawn_file_actions_adddup2(&actions, reply[1], 3);
    else if (end == ReplyEnd::DevNull) posix_spawn_file_actions_addopen(&actions, 3, "/dev/null", O_WRONLY, 0);
    else posix_spawn_file_actions_addclose(&actions, 3);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (reply[1] >= 0) ::close(reply[1]);
    if (rc != 0) {
        ::close(out[0]);
        if (reply[0] >= 0) ::close(reply[0]);
        return c;
    }
    c.status = quor::testutil::collectChild(pid, out[0], reply[0], c.output, c.reply);
    return c;
}

// A process started with the reader's argument reads only for its live
// parent that handed it an open pipe; otherwise it ends at once with its
// own status, having written nothing, and never runs the program's main()
// (which here would run every test and print their names). The first case
// shows that the start as made here is the reader's.
TEST(AccessIsolation, ReaderReadsOnlyForItsLiveParent) {
    const pid_t ended = [] {
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(0);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return pid;
    }();
    const std::string db = fixture("variables.accdb");
    const std::string me = std::to_string(::getpid());
    const std::vector<std::string> request = {"QUOR_ACCESS_PATH=" + db, "QUOR_ACCESS_FILE=" + db, "QUOR_ACCESS_MEMORY=0"};
    struct Case {
        const char* what;
        std::string parent;  // empty: the variable is not set
        ReplyEnd end;
        bool reads;
    };
    const Case cases[] = {
        {"started by this process, as a reader is", me, ReplyEnd::Pipe, true},
        {"the asking process has ended", std::to_string(ended), ReplyEnd::Pipe, false},
        {"another process named as the asking one", "1", ReplyEnd::Pipe, false},
        {"no asking process named", "", ReplyEnd::Pipe, false},
        {"descriptor 3 is no pipe", me, ReplyEnd::DevNull, false},
        {"descriptor 3 is closed", me, ReplyEnd::Closed, false},
        {"the pipe has no reader left", me, ReplyEnd::PipeWithoutReader, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> set = request;
        if (!c.parent.empty()) set.push_back("QUOR_ACCESS_READER=" + c.parent);
        const Child r = startThisProgram({kAccessReaderArgument}, set, c.end);
        EXPECT_EQ(r.output, "");
        if (c.reads) {
            EXPECT_EQ(r.status, 0);
            // The table names, then the end of the reply.
            ASSERT_FALSE(r.reply.empty());
            EXPECT_EQ(r.reply.front(), 'T');
            EXPECT_EQ(r.reply.back(), 'D');
            EXPECT_NE(r.reply.find("InputValues"), std::string::npos);
        } else {
            EXPECT_EQ(r.status, kAccessReaderOrphanStatus);
            EXPECT_EQ(r.reply, "");
        }
    }
}

// Runs in every test run, and is started below as a child that inherited
// every reader variable: the program's own code never sees them.
TEST(AccessIsolation, ReaderVariablesAreNotInTheProgramsEnvironment) {
    for (const char* name :
         {"QUOR_ACCESS_READER", "QUOR_ACCESS_PATH", "QUOR_ACCESS_FILE", "QUOR_ACCESS_TABLE", "QUOR_ACCESS_MEMORY"})
        EXPECT_EQ(std::getenv(name), nullptr) << name;
}

// Every reader variable, naming this process (the child's real parent) as
// the asking one, and the pipe on descriptor 3, but not the reader's
// argument: the child is the test program as usual, runs the test it is
// asked for, and that test finds none of the variables.
TEST(AccessIsolation, InheritedReaderVariablesMakeNoReader) {
    const std::string db = fixture("variables.accdb");
    const Child r = startThisProgram(
        {"--gtest_filter=AccessIsolation.ReaderVariablesAreNotInTheProgramsEnvironment"},
        {"QUOR_ACCESS_READER=" + std::to_string(::getpid()), "QUOR_ACCESS_PATH=" + db, "QUOR_ACCESS_FILE=" + db,
         "QUOR_ACCESS_TABLE=0", "QUOR_ACCESS_MEMORY=0"},
        ReplyEnd::Pipe);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("[  PASSED  ] 1 test."));
    EXPECT_EQ(r.reply, "");
}

// Opens the database and reads the table: "N rows", or the error's message.
std::string readTable(const std::string& path, const std::string& table) {
    try {
        auto db = AccessDatabase::open(path);
        auto ds = db->openTable(table);
        size_t rows = 0;
        for (ds->first(); !ds->eof(); ds->next()) ++rows;
        return std::to_string(rows) + " rows";
    } catch (const DatabaseError& e) {
        return e.what();
    }
}

// What the observer below saw of the reading processes it was shown.
struct ReaderLook {
    int started = 0;
    int ownGroup = 0;  // readers leading a process group other than this process's
    int held = 0;      // readers stopped while the interrupt went out
};
ReaderLook gLook;

// Holds each reader stopped, sends SIGINT to this process's group (as ^C
// at a terminal does to the foreground group) and lets the reader go on.
// A stopped process that gets a fatal signal ends at once, so a reader in
// the group would die of it.
void interruptOwnGroupWhileTheReaderIsHeld(int pid) {
    ++gLook.started;
    if (::getpgid(pid) == pid && ::getpgrp() != pid) ++gLook.ownGroup;
    if (testutil::stopChild(pid)) {
        ++gLook.held;
        ::kill(0, SIGINT);
    }
    ::kill(pid, SIGCONT);
}

// An interrupt sent to the asking program's process group reaches the
// program alone (which here ignores it): each reading process leads a
// group of its own, and both the catalog and the table read.
TEST(AccessIsolation, SignalToTheProgramsGroupDoesNotReachTheReader) {
    const std::string path = fixture("variables.accdb");
    const std::string usual = readTable(path, "InputValues");
    ASSERT_THAT(usual, ::testing::EndsWith(" rows"));
    int status = -1;
    const std::string report = testutil::inOwnProcessGroup(
        [&] {
            ::signal(SIGINT, SIG_IGN);
            setAccessReaderObserver(interruptOwnGroupWhileTheReaderIsHeld);
            std::string read;
            // A reader ends before it is held only when this process was
            // kept off the processor for all of the reader's start.
            int attempts = 0;
            do {
                gLook = {};
                read = readTable(path, "InputValues");
            } while (gLook.held < 2 && ++attempts < 10);
            return read + "; readers " + std::to_string(gLook.started) + ", in a group of their own " +
                   std::to_string(gLook.ownGroup) + ", held " + std::to_string(gLook.held);
        },
        status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(report, usual + "; readers 2, in a group of their own 2, held 2");
}

int gSignal = 0;     // sent to the reader of request gSignalAt (0: the catalog)
int gSignalAt = 0;
int gRequest = 0;    // requests seen so far
bool gSent = false;  // the signal reached a reader held stopped

void signalTheReader(int pid) {
    if (gRequest++ != gSignalAt || !testutil::stopChild(pid)) return;
    rlimit noCore{0, 0};
    ::prlimit(pid, RLIMIT_CORE, &noCore, nullptr);  // an abort leaves no core file behind
    ::kill(pid, gSignal);
    ::kill(pid, SIGCONT);
    gSent = true;
}

// A reader ended by a signal that asks a process to stop was stopped from
// outside: the message says so and does not call the file damaged. Any
// other signal is taken for a fault of the Access library, as before.
TEST(AccessIsolation, ReaderEndedBySignalFromOutside) {
    const std::string path = fixture("variables.accdb");
    const std::string stopped = "could not be read: its reading process was stopped by a signal ";
    const std::string failed = "is damaged: the Access library failed (signal ";
    const std::string catalog = " while reading its catalog";
    const std::string table = " while reading table \"InputValues\"";
    struct Case {
        int sig;
        int at;  // the request: 0 the catalog, 1 the table
        std::string tail;
    };
    const Case cases[] = {
        {SIGTERM, 0, stopped + "(15, Terminated)" + catalog}, {SIGINT, 1, stopped + "(2, Interrupt)" + table},
        {SIGHUP, 0, stopped + "(1, Hangup)" + catalog},       {SIGKILL, 1, failed + "9, Killed)" + table},
        {SIGABRT, 0, failed + "6, Aborted)" + catalog},
    };
    struct Observing {
        Observing() { setAccessReaderObserver(signalTheReader); }
        ~Observing() { setAccessReaderObserver(nullptr); }
    } observing;
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        std::string message;
        gSent = false;
        for (int attempt = 0; attempt < 10 && !gSent; ++attempt) {
            gSignal = c.sig;
            gSignalAt = c.at;
            gRequest = 0;
            message = readTable(path, "InputValues");
        }
        EXPECT_TRUE(gSent);
        EXPECT_EQ(message, "Access database \"" + path + "\" " + c.tail);
    }
    // Every reader has been waited for.
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
}

}  // namespace
}  // namespace quor
