// Files written at start-up and at the end of a run, by a process killed in
// the middle of writing them: the earlier file stays whole and the next start
// runs.
//
// The child process is stopped at a chosen byte and then killed by the test:
// a file-size limit makes the write that would pass that byte raise SIGXFSZ,
// whose handler stops the child; the test then sends SIGKILL, as a power cut
// or a kill -9 would end it, with part of the file written.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "test_util.h"
#include "common/quor_config.h"
#include "common/random_giver.h"
#include "common/run_log.h"
#include "platform/message_sink.h"
#include "platform/random.h"
#include "platform/textio.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using testutil::TempDir;

std::string bytesOf(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void stopHere(int) { raise(SIGSTOP); }

// Runs `write` in a child process that stops when it would make a file
// longer than `limit` bytes, kills it there, and returns the signal that
// ended it: SIGKILL when it was stopped in the middle of writing, 0 when it
// finished first.
int runKilledAt(off_t limit, const std::function<void()>& write) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, stopHere);
        rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        setrlimit(RLIMIT_FSIZE, &size);
        try {
            write();
        } catch (...) {
            _exit(3);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

class KilledWriteTest : public ::testing::Test {
protected:
    void TearDown() override { randomGiverShutDown(); }
    TempDir dir_;
};

TEST_F(KilledWriteTest, StreamFilesKilledWhileMadeAreMadeAgainAtTheNextStart) {
    const fs::path base = dir_.path / "b2.rnd";
    const fs::path scen = dir_.path / "s2.rnd";
    // The first start, killed 4,194,304 bytes into the first stream file.
    EXPECT_EQ(runKilledAt(4194304, [&] { randomGiverStartUp(dir_.path.string()); }), SIGKILL);
    // Neither name holds a short file; what was written lies in a temporary file.
    EXPECT_FALSE(fs::exists(base));
    EXPECT_FALSE(fs::exists(scen));
    const std::vector<std::string> left = replacingTempFiles(scen.string());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(fs::file_size(left[0]), 4194304u);

    // The next start makes both, whole, and replaces the temporary file.
    CollectingSink sink;
    ScopedMessageSink guard(sink);
    setGlobalRandSeed(0);
    ASSERT_NO_THROW(randomGiverStartUp(dir_.path.string()));
    EXPECT_TRUE(sink.messages().empty());
    EXPECT_EQ(fs::file_size(base), 8000000u);
    EXPECT_EQ(fs::file_size(scen), 8000000u);
    EXPECT_TRUE(replacingTempFiles(scen.string()).empty());
    EXPECT_EQ(RandomGiver.BaseValue(1), 1.0 / 4294967296.0);  // seed 0: first draw 1/2^32
}

TEST_F(KilledWriteTest, AKilledRemakeKeepsTheEarlierWholeFileAndTheNextStartRuns) {
    const fs::path base = dir_.path / "b2.rnd";
    const fs::path scen = dir_.path / "s2.rnd";
    setGlobalRandSeed(0);
    randomGiverStartUp(dir_.path.string());
    randomGiverShutDown();
    // The state the issue met: a short "b2.rnd" beside a whole "s2.rnd".
    fs::resize_file(base, 4194304);
    const std::string earlierScen = bytesOf(scen);

    // A start that makes the pair again, killed in the middle of "s2.rnd".
    EXPECT_EQ(runKilledAt(1000000, [&] { randomGiverStartUp(dir_.path.string()); }), SIGKILL);
    EXPECT_EQ(bytesOf(scen), earlierScen);
    EXPECT_EQ(fs::file_size(base), 4194304u);

    // The next start runs: it makes the pair again and says so.
    ASSERT_NO_THROW(randomGiverStartUp(dir_.path.string()));
    EXPECT_EQ(fs::file_size(base), 8000000u);
    EXPECT_EQ(fs::file_size(scen), 8000000u);
    ASSERT_EQ(RandomGiver.StartUpNotes().size(), 1u);
    EXPECT_NE(RandomGiver.StartUpNotes()[0].find("holds 4194304 bytes; 8000000 expected"), std::string::npos)
        << RandomGiver.StartUpNotes()[0];
    EXPECT_TRUE(replacingTempFiles(base.string()).empty());
    EXPECT_TRUE(replacingTempFiles(scen.string()).empty());
}

TEST_F(KilledWriteTest, RunLogKilledWhileWrittenKeepsTheEarlierLog) {
    const std::string path = dir_.file("run.log");
    TRunLog earlier;
    earlier.Text("earlier run");
    earlier.WriteIt(path);
    const std::string earlierText = bytesOf(path);
    ASSERT_EQ(earlierText, "earlier run\r\n");

    TRunLog log;
    for (int i = 0; i < 5000; ++i) log.Text("line " + std::to_string(i) + " of a long run log");
    EXPECT_EQ(runKilledAt(4096, [&] { log.WriteIt(path); }), SIGKILL);
    EXPECT_EQ(bytesOf(path), earlierText);
    const std::vector<std::string> left = replacingTempFiles(path);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(fs::file_size(left[0]), 4096u);

    // The next run writes its log whole and leaves no temporary file.
    log.WriteIt(path);
    const std::string text = bytesOf(path);
    EXPECT_EQ(text.rfind("line 0 of a long run log\r\n", 0), 0u);
    EXPECT_NE(text.find("line 4999 of a long run log\r\n"), std::string::npos);
    EXPECT_TRUE(replacingTempFiles(path).empty());
}

TEST_F(KilledWriteTest, ConfigurationKilledWhileSavedKeepsTheEarlierFile) {
    const std::string path = dir_.file("run.kvc");
    {
        TQuorConfig earlier;
        earlier.RunName = "earlier";
        earlier.Save(path);
    }
    const std::string earlierText = bytesOf(path);
    ASSERT_GT(earlierText.size(), 600u);

    TQuorConfig next;
    next.RunName = "next";
    EXPECT_EQ(runKilledAt(512, [&] { next.Save(path); }), SIGKILL);
    EXPECT_EQ(bytesOf(path), earlierText);
    EXPECT_EQ(replacingTempFiles(path).size(), 1u);

    // The next start reads the earlier configuration, and the next save
    // replaces the file and the temporary one.
    TQuorConfig loaded;
    loaded.Load(path);
    EXPECT_EQ(loaded.RunName, "earlier");
    next.Save(path);
    TQuorConfig again;
    again.Load(path);
    EXPECT_EQ(again.RunName, "next");
    EXPECT_TRUE(replacingTempFiles(path).empty());
}

// A temporary file or link left by a killed write (here under a process id
// no process can have) is never written through: the next write removes it.
TEST_F(KilledWriteTest, ALeftoverTemporaryLinkIsReplacedNotFollowed) {
    const std::string outside = dir_.file("outside.txt");
    {
        std::ofstream(outside) << "not ours";
    }
    const std::string path = dir_.file("run.log");
    fs::create_symlink(outside, path + ".~tmp.2147483647.0");
    TRunLog log;
    log.Text("x");
    log.WriteIt(path);
    EXPECT_EQ(bytesOf(outside), "not ours");
    EXPECT_EQ(bytesOf(path), "x\r\n");
    EXPECT_TRUE(replacingTempFiles(path).empty());

    // A log that is a link to a file elsewhere is replaced by the new log;
    // the file the link pointed to is not written.
    fs::remove(path);
    fs::create_symlink(outside, path);
    log.WriteIt(path);
    EXPECT_EQ(bytesOf(outside), "not ours");
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(bytesOf(path), "x\r\n");
}

// A process id no process has any more: a child that has ended and been
// waited for.
pid_t deadPid() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

// A process that runs until the test ends it.
struct LiveChild {
    pid_t pid = fork();
    LiveChild() {
        if (pid == 0)
            for (;;) pause();
    }
    ~LiveChild() {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

// The target whose write looks at a name: the part before the last mark.
std::string targetOf(const std::string& name) {
    const size_t mark = name.rfind(".~tmp");
    return mark == std::string::npos || mark == 0 ? std::string() : name.substr(0, mark);
}

// What a folder's temporary files become when a replacing write first comes
// into the folder, and what those of one target become when it is written:
// those of processes that no longer run go; those of running processes and
// every other name stay, however like a temporary name it looks. Both
// clean-ups see the same table the same way.
TEST_F(KilledWriteTest, StaleTemporariesGoAndEverythingElseStays) {
    const std::string dead = std::to_string(deadPid());
    const std::string self = std::to_string(getpid());
    LiveChild other;
    ASSERT_GT(other.pid, 0);
    const std::string live = std::to_string(other.pid);
    const fs::path outside = dir_.path / "elsewhere" / "kept.csv";
    fs::create_directories(outside.parent_path());
    std::ofstream(outside) << "not ours";

    struct Case {
        std::string name;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"Baseline_Killed.csv.~tmp." + dead + ".6", true},
        {"Baseline_Killed_Option.csv.~tmp." + dead + ".7", true},
        {"DemoRun.kvo.~tmp." + dead + ".7", true},
        {"DemoRun.tab.~tmp." + dead + ".2", true},
        {"DemoRun_S_LeadConcentrations.csv.~tmp." + dead + ".1", true},
        {"run.log.~tmp.2147483647.0", true},                        // an id no process can have
        {"run.log.~tmp." + dead + ".18446744073709551615", true},   // the largest count
        {"a.~tmp.b.~tmp." + dead + ".3", true},                     // a target whose name holds the mark
        {"link.csv.~tmp." + dead + ".2", true},                     // a link: it goes, not what it points to
        {"own.csv.~tmp." + self + ".0", false},                     // this process's write under way
        {"other.csv.~tmp." + live + ".3", false},                   // another running process's
        // Names a user may have made beside a run's outputs.
        {"DemoRun.kvo.~tmp", false},
        {"DemoRun.kvo.~tmp." + dead + ".7.bak", false},
        {"DemoRun.kvo.~tmp." + dead + ".x", false},
        {"DemoRun.tab.~tmp." + dead + ".2.old", false},
        {"DemoRun_S_LeadConcentrations.csv.~tmp." + dead + ".1x", false},
        {"x.csv.~tmp." + dead, false},                              // no count
        {"x.csv.~tmp." + dead + ".", false},                        // an empty count
        {"x.csv.~tmp.." + dead, false},                             // an empty id
        {"x.csv.~tmp." + dead + ".6.bak", false},                   // something after the count
        {"x.csv.~tmp." + dead + ".a", false},                       // a count that is no number
        {"x.csv.~tmp." + dead + ".+1", false},                      // a signed count
        {"x.csv.~tmp." + dead + ". 1", false},                      // a space
        {"x.csv.~tmp.+" + dead + ".1", false},                      // a signed id
        {"x.csv.~tmp.-" + dead + ".1", false},
        {"x.csv.~tmp.0" + dead + ".1", false},                      // a leading zero
        {"x.csv.~tmp." + dead + ".01", false},
        {"x.csv.~tmp.0.1", false},                                  // id 0
        {"x.csv.~tmp.2147483648.1", false},                         // an id past the largest
        {"x.csv.~tmp.99999999999999999999999.1", false},            // an id that overflows
        {"x.csv.~tmp." + dead + ".18446744073709551616", false},    // a count that overflows
        {".~tmp." + dead + ".1", false},                            // no name before the mark
        {"x.csv.~tmpx." + dead + ".1", false},                      // another mark
        {"x.csv.tmp." + dead + ".1", false},
        {"x.csv.~tmp", false},
        {"x.csv", false},
        {"dir.~tmp." + dead + ".4", false},                         // a folder
    };
    auto make = [&](const fs::path& folder) {
        for (const Case& c : cases) {
            const fs::path p = folder / c.name;
            if (c.name.starts_with("link"))
                fs::create_symlink(outside, p);
            else if (c.name.starts_with("dir"))
                fs::create_directory(p);
            else
                std::ofstream(p) << "bytes of " << c.name;
        }
    };
    auto check = [&](const fs::path& folder) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(fs::exists(fs::symlink_status(folder / c.name)), !c.removed);
            if (!c.removed && fs::is_regular_file(fs::symlink_status(folder / c.name)) && !targetOf(c.name).empty()) {
                EXPECT_EQ(bytesOf(folder / c.name), "bytes of " + c.name);
            }
        }
        EXPECT_EQ(bytesOf(outside), "not ours");
    };
    const auto removedCount =
        static_cast<size_t>(std::count_if(cases.begin(), cases.end(), [](const Case& c) { return c.removed; }));

    // The first write into a folder clears it of every target's leftovers;
    // one level down is another folder, cleared only when written into.
    const fs::path whole = dir_.path / "whole";
    fs::create_directories(whole / "sub");
    make(whole);
    std::ofstream(whole / "sub" / ("y.csv.~tmp." + dead + ".1")) << "y";
    const std::vector<std::string> removed = removeStaleTempFiles(whole.string());
    check(whole);
    for (const Case& c : cases)
        EXPECT_EQ(std::count(removed.begin(), removed.end(), (whole / c.name).string()), c.removed ? 1 : 0) << c.name;
    EXPECT_EQ(removed.size(), removedCount);
    EXPECT_TRUE(fs::exists(whole / "sub" / ("y.csv.~tmp." + dead + ".1")));

    // Each target written on its own, in a folder this process has written
    // into already, so that only the clean-up of that target runs. What is
    // listed as a target's temporary files beforehand is exactly what that
    // clean-up may remove, beside the files of running processes.
    const fs::path each = dir_.path / "each";
    fs::create_directories(each);
    replaceFileBytes((each / "first.txt").string(), "1", 1, Durability::Rerunnable);
    make(each);
    std::set<std::string> targets;
    for (const Case& c : cases)
        if (const std::string t = targetOf(c.name); !t.empty()) targets.insert(t);
    size_t listedCount = 0;
    for (const std::string& t : targets) {
        SCOPED_TRACE(t);
        std::vector<std::string> listed = replacingTempFiles((each / t).string());
        for (const std::string& l : listed) {
            const auto c = std::find_if(cases.begin(), cases.end(),
                                        [&](const Case& k) { return (each / k.name).string() == l; });
            ASSERT_NE(c, cases.end()) << l;
            EXPECT_TRUE(c->removed || c->name.starts_with("own.") || c->name.starts_with("other.")) << l;
        }
        listedCount += listed.size();
        replaceFileBytes((each / t).string(), "new", 3, Durability::Rerunnable);
        EXPECT_EQ(bytesOf(each / t), "new");
    }
    EXPECT_EQ(listedCount, removedCount + 2);
    check(each);
}

// Rostrel killed while writing a sample leaves its temporary file; the next
// write of any file into that folder, by a program started afterwards,
// removes it. The folder is read once per process, not at every write.
TEST_F(KilledWriteTest, TheNextWriteIntoTheFolderRemovesWhatAKilledWriterLeft) {
    const std::string sample = dir_.file("Baseline_Killed.csv");
    EXPECT_EQ(runKilledAt(65536, [&] {
                  ReplacingTextWriter w(sample, TextEncoding::Utf8);
                  for (int i = 0; i < 20000; ++i) w.writeLine("PWS" + std::to_string(i) + ",1,2,3,4,5,6,7,8,9");
                  w.commit();
              }),
              SIGKILL);
    ASSERT_EQ(replacingTempFiles(sample).size(), 1u);
    EXPECT_FALSE(fs::exists(sample));

    // The first write of this process into the folder, of another file.
    const std::string other = dir_.file("Option_Killed.csv");
    ReplacingTextWriter w(other, TextEncoding::Utf8);
    w.writeLine("x");
    w.commit();
    EXPECT_TRUE(replacingTempFiles(sample).empty());
    EXPECT_EQ(bytesOf(other), "x\r\n");

    // A later leftover stays until a later process writes there (or the
    // same file is written again).
    const std::string later = sample + ".~tmp." + std::to_string(deadPid()) + ".0";
    std::ofstream(later) << "left";
    replaceFileBytes(other, "y", 1, Durability::Rerunnable);
    EXPECT_TRUE(fs::exists(later));
    replaceFileBytes(sample, "z", 1, Durability::Rerunnable);
    EXPECT_FALSE(fs::exists(later));
}

}  // namespace
}  // namespace quor
