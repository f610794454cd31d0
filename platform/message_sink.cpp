/*
 * Implements the built-in message sinks and the process-wide pointer that picks one. messageSink()
 * returns the installed sink or, while none is installed, a StderrSink built on first use.
 * ScopedMessageSink swaps its sink in and stores the previous pointer back when destroyed, so
 * nested guards must end in reverse order.
 */
#include "platform/message_sink.h"

#include <atomic>
#include <cstdio>

namespace quor {

// The kind is ignored; every message is one line.
void StderrSink::show(MessageKind, const std::string& text) {
    std::string line = text;
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void CollectingSink::show(MessageKind kind, const std::string& text) {
    // Both vectors grow under one lock, so index i of messages() and of kinds() always refers to
    // the same message.
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(text);
    kinds_.push_back(kind);
}

std::vector<std::string> CollectingSink::messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

std::vector<MessageKind> CollectingSink::kinds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kinds_;
}

void CollectingSink::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
    kinds_.clear();
}

namespace {
std::atomic<MessageSink*> gSink{nullptr};

MessageSink& defaultSink() {
    static StderrSink sink;
    return sink;
}
}  // namespace

MessageSink& messageSink() {
    MessageSink* s = gSink.load();
    return s ? *s : defaultSink();
}

void setMessageSink(MessageSink* sink) { gSink.store(sink); }

ScopedMessageSink::ScopedMessageSink(MessageSink& s) : previous_(gSink.exchange(&s)) {}

ScopedMessageSink::~ScopedMessageSink() { gSink.store(previous_); }

}  // namespace quor
