#pragma once
// Where non-window code sends the messages a desktop program would show in a
// message box. A window installs a sink that shows a dialog; an unattended run
// one that writes to standard error and the run log; tests one that collects.
// No code outside the windows ever opens a dialog itself.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace quor {

enum class MessageKind { Information, Warning, Error };

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void show(MessageKind kind, const std::string& text) = 0;
};

// Writes "text" lines to standard error; the default sink.
class StderrSink : public MessageSink {
public:
    void show(MessageKind kind, const std::string& text) override;
};

// Keeps every message, for tests.
class CollectingSink : public MessageSink {
public:
    void show(MessageKind kind, const std::string& text) override;
    std::vector<std::string> messages() const;
    std::vector<MessageKind> kinds() const;  // the kind of each message, same order
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
    std::vector<MessageKind> kinds_;
};

// Calls a function for every message (the unattended run uses it to copy
// messages into its run log as well as standard error).
class FunctionSink : public MessageSink {
public:
    explicit FunctionSink(std::function<void(MessageKind, const std::string&)> f) : f_(std::move(f)) {}
    void show(MessageKind kind, const std::string& text) override { f_(kind, text); }

private:
    std::function<void(MessageKind, const std::string&)> f_;
};

// The process-wide sink (a StderrSink until one is installed). Installing
// nullptr restores the default. The caller keeps the installed sink alive.
MessageSink& messageSink();
void setMessageSink(MessageSink* sink);
inline void showMessage(const std::string& text, MessageKind kind = MessageKind::Information) {
    messageSink().show(kind, text);
}

// Installs a sink for the lifetime of the guard.
class ScopedMessageSink {
public:
    explicit ScopedMessageSink(MessageSink& s);
    ~ScopedMessageSink();

private:
    MessageSink* previous_;
};

}  // namespace quor
