/*
 * Checks the shared debug logger: messages reach its output file only while it is enabled, through
 * both debugLog and send, each ending in a newline, and threads writing at once never split or
 * merge lines. There is one process-wide logger, so the test leaves it disabled and with no output
 * file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/logger.h"
#include "test_util.h"

using namespace quor;
namespace fs = std::filesystem;

namespace {
using quor::testutil::fileBytes;
}  // namespace

TEST(DebugLogger, DropsWhileOffAndWritesWhileOn) {
    char templ[] = "/tmp/quor_log_XXXXXX";
    const fs::path dir = mkdtemp(templ);
    const std::string path = (dir / "debug.log").string();
    DebugLogger& log = DebugLogger::instance();
    log.setOutputFile(path.c_str());
    log.setEnabled(false);
    EXPECT_FALSE(log.enabled());
    debugLog("dropped");
    log.setEnabled(true);
    EXPECT_TRUE(log.enabled());
    debugLog("kept 1");
    log.send("kept 2");
    log.setEnabled(false);
    debugLog("dropped too");
    EXPECT_EQ(fileBytes(path), "kept 1\nkept 2\n");

    // Many threads at once: every message arrives whole on its own line.
    log.setEnabled(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) debugLog("thread " + std::to_string(t) + " message " + std::to_string(i));
        });
    for (auto& th : threads) th.join();
    log.setEnabled(false);
    log.setOutputFile(nullptr);
    std::istringstream lines(fileBytes(path));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        if (count > 2) {
            EXPECT_EQ(line.rfind("thread ", 0), 0u) << line;
        }
    }
    // The first part wrote two lines, and 4 threads × 200 messages add 800, giving 802. A lost or
    // torn message would change this count or break the prefix check above.
    EXPECT_EQ(count, 2 + 4 * 200);
    fs::remove_all(dir);
}
