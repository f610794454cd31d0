/*
 * Sends debug messages, one per line, to standard error or to a file opened for appending, and
 * only while switched on. The switch is an atomic read outside the lock, so a send while off costs
 * one load and no allocation. The output stream is shared state under gMutex, so concurrent sends
 * do not interleave and setOutputFile() cannot close a file during a write.
 */
#include "platform/logger.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace quor {

namespace {
std::atomic<bool> gEnabled{false};
std::mutex gMutex;          // guards gFile and serialises the output
std::FILE* gFile = nullptr;  // nullptr: standard error
}  // namespace

DebugLogger& DebugLogger::instance() {
    static DebugLogger logger;
    return logger;
}

void DebugLogger::setEnabled(bool on) { gEnabled.store(on, std::memory_order_relaxed); }

bool DebugLogger::enabled() const { return gEnabled.load(std::memory_order_relaxed); }

void DebugLogger::send(std::string_view message) {
    if (!gEnabled.load(std::memory_order_relaxed)) return;  // the cheap path while off
    std::string line(message);
    line.push_back('\n');
    std::lock_guard<std::mutex> lock(gMutex);
    std::FILE* out = gFile ? gFile : stderr;
    std::fwrite(line.data(), 1, line.size(), out);
    // Flushed after every message, so what was sent is in the output even if the process ends
    // abruptly.
    std::fflush(out);
}

void DebugLogger::setOutputFile(const char* path) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gFile) {
        std::fclose(gFile);
        gFile = nullptr;
    }
    if (!path) return;
    gFile = std::fopen(path, "ab");
    // gFile stays nullptr, so later messages fall back to standard error; the note is written even
    // while logging is off.
    if (!gFile) {
        std::string note = std::string("Debug log file \"") + path + "\" cannot be opened (" + std::strerror(errno) +
                           "); debug messages go to standard error\n";
        std::fwrite(note.data(), 1, note.size(), stderr);
    }
}

}  // namespace quor
