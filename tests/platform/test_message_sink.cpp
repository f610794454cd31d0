/*
 * Checks the process-wide message sink. ScopedMessageSink installs a sink for its scope and puts
 * the previous one back on exit, even when nested. setMessageSink(nullptr) restores the default
 * stderr sink, and FunctionSink passes each kind and text to a callback.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/message_sink.h"

using namespace quor;

TEST(MessageSink, ScopedSinksCollectAndRestore) {
    MessageSink* before = &messageSink();
    CollectingSink outer;
    {
        ScopedMessageSink g1(outer);
        showMessage("first");
        CollectingSink inner;
        {
            ScopedMessageSink g2(inner);
            showMessage("inner", MessageKind::Error);
            EXPECT_EQ(&messageSink(), &inner);
        }
        // After g2 ends, messages go to outer again and no longer to inner.
        showMessage("second", MessageKind::Warning);
        EXPECT_EQ(inner.messages(), std::vector<std::string>{"inner"});
        EXPECT_EQ(inner.kinds(), std::vector<MessageKind>{MessageKind::Error});
    }
    EXPECT_EQ(outer.messages(), (std::vector<std::string>{"first", "second"}));
    // showMessage without a kind records Information.
    EXPECT_EQ(outer.kinds(), (std::vector<MessageKind>{MessageKind::Information, MessageKind::Warning}));
    EXPECT_EQ(&messageSink(), before);
    outer.clear();
    EXPECT_TRUE(outer.messages().empty());
    EXPECT_TRUE(outer.kinds().empty());
}

TEST(MessageSink, DefaultWritesToStandardErrorAndFunctionSinkForwards) {
    setMessageSink(nullptr);
    EXPECT_NE(dynamic_cast<StderrSink*>(&messageSink()), nullptr);
    testing::internal::CaptureStderr();
    showMessage("to stderr", MessageKind::Error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\n");

    std::vector<std::string> log;
    FunctionSink f([&log](MessageKind kind, const std::string& text) {
        log.push_back((kind == MessageKind::Error ? "E:" : "I:") + text);
    });
    setMessageSink(&f);
    showMessage("a");
    showMessage("b", MessageKind::Error);
    // Reset before the lambda's captured vector goes out of scope, so later messages cannot reach
    // it.
    setMessageSink(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"I:a", "E:b"}));
}
