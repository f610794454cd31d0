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

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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

}  // namespace
}  // namespace quor
