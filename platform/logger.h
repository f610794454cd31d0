#pragma once
// The debug message channel. Off unless switched on; while off every message
// is dropped. When on, messages go to standard error (or a set file).
#include <string_view>

namespace quor {

class DebugLogger {
public:
    static DebugLogger& instance();
    void setEnabled(bool on);
    bool enabled() const;
    void send(std::string_view message);
    void setOutputFile(const char* path);  // nullptr: standard error

private:
    DebugLogger() = default;
};

inline void debugLog(std::string_view message) { DebugLogger::instance().send(message); }

}  // namespace quor
