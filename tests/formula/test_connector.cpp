// The plug-in tree: connector, notifier and the plug-ins of a parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/connector.h"
#include "formula/parse_manager.h"
#include "formula/parser.h"

namespace quor::test {
namespace {

// One notification as a Recorder received it.
struct Heard {
    std::string who;
    TNotifyType type;
    TComponent* sender;
};

// A plug-in created without an owner that appends every notification, tagged, to a shared log. The
// log must outlive the recorder.
class Recorder : public TPlugin {
public:
    Recorder(std::string tag, std::vector<Heard>& log) : TPlugin(nullptr), FTag(std::move(tag)), FLog(log) {}
    void Notify(TNotifyType T, TComponent* Sender) override { FLog.push_back(Heard{FTag, T, Sender}); }

private:
    std::string FTag;
    std::vector<Heard>& FLog;
};

// A new parser owns a connector whose notifier already holds 15 plug-ins. The parse manager comes
// first, then a lite and a hard cache for each of five cache types, then four scan caches.
TEST(Connector, ParserJoinsItsPluginsInOrder) {
    TParser p;
    TConnector* c = p.Connector();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Name(), "Connector");
    EXPECT_EQ(c->Parser(), &p);
    EXPECT_EQ(p.Addressee(), c);
    TNotifier* n = c->Notifier();
    ASSERT_EQ(n->Count(), 15);
    EXPECT_EQ(n->Item(0), p.ParseManager());
    const TCacheType order[5] = {ctRawscript, ctScript, ctSubscript, ctParameter, ctSubparameter};
    for (int i = 0; i < 5; ++i) {
        // Slot layout: type i uses slots 1 + 2i (lite) and 2 + 2i (hard). So ctRawscript takes 1
        // and 2, ctSubparameter takes 9 and 10, and the scan caches start at 11.
        EXPECT_EQ(n->Item(1 + 2 * i), p.Cache()->GetCache(order[i])->Lite()) << i;
        EXPECT_EQ(n->Item(2 + 2 * i), p.Cache()->GetCache(order[i])->Hard()) << i;
    }
    const char* scan[4] = {"FlagCache", "ItemCache", "POperatorFlagCache", "POperatorItemCache"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(n->Item(11 + i)->Name(), scan[i]);
    EXPECT_EQ(p.ParseManager()->Parser(), &p);
    EXPECT_EQ(p.Cache()->Rawscript()->Name(), "RawscriptCache");
    // 36 characters of GUID plus two braces make 38.
    EXPECT_EQ(c->FunctionName().size(), 38u);  // a GUID in braces
}

TEST(Connector, NotificationsReachPluginsInJoinOrder) {
    std::vector<Heard> log;
    TParser p;
    Recorder first("first", log), second("second", log);
    first.SetConnector(p.Connector());
    second.SetConnector(p.Connector());
    EXPECT_EQ(first.Parser(), &p);
    // Adding a plug-in that is already joined is refused with -1.
    EXPECT_EQ(p.Connector()->Notifier()->Add(&first), -1);  // already joined

    // One deletion sends ntBFD, ntAFD and ntCompile, in that order. Each type reaches every
    // plug-in in join order before the next type is sent.
    ASSERT_TRUE(p.DeleteFunction(p.VoidHandle()));
    const std::vector<std::pair<std::string, TNotifyType>> expected = {
        {"first", ntBFD}, {"second", ntBFD}, {"first", ntAFD}, {"second", ntAFD}, {"first", ntCompile}, {"second", ntCompile}};
    ASSERT_EQ(log.size(), expected.size());
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].who, expected[i].first) << i;
        EXPECT_EQ(log[i].type, expected[i].second) << i;
        EXPECT_EQ(log[i].sender, &p);
    }

    log.clear();
    double v = 0;
    p.AddVariable("v", v);
    // Two plug-ins times two notices (ntBFA and ntAFA) give four entries.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].type, ntBFA);
    EXPECT_EQ(log[3].type, ntAFA);

    // Inside an update, only the add and delete notices get through.
    log.clear();
    // Between BeginUpdate and EndUpdate, CanNotify refuses ntCompile, and it accepts it again
    // after EndUpdate.
    p.BeginUpdate();
    EXPECT_TRUE(p.CanNotify(ntAFA));
    EXPECT_FALSE(p.CanNotify(ntCompile));
    p.DeleteFunction(p.VoidHandle());
    p.EndUpdate();
    EXPECT_TRUE(p.CanNotify(ntCompile));
    ASSERT_EQ(log.size(), 4u);  // ntBFD, ntAFD to each; no ntCompile
    for (const Heard& h : log) EXPECT_NE(h.type, ntCompile);

    // A plug-in that leaves hears nothing more.
    log.clear();
    first.SetConnector(nullptr);
    p.Notify(ntAFA, &p);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].who, "second");
    // Both recorders are declared after the parser and so are destroyed before it; each leaves the
    // connector first.
    second.SetConnector(nullptr);
}

// Queued notices wait until Execute. A type queued twice keeps one entry with the latest sender
// (&two), in the position where that type was first queued.
TEST(Connector, QueuedNotificationsKeepOneEntryPerType) {
    std::vector<Heard> log;
    TParser p;
    Recorder r("r", log);
    r.SetConnector(p.Connector());
    TComponent one, two;
    p.QueueNotification(ntAFA, &one);
    p.QueueNotification(ntAFA, &two);
    p.QueueNotification(ntBFD, &one);
    EXPECT_TRUE(log.empty());
    TByteDynArray s;
    p.StringToScript("1", s);
    p.Execute(s);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].type, ntAFA);
    EXPECT_EQ(log[0].sender, &two);
    EXPECT_EQ(log[1].type, ntBFD);
    p.Execute(s);
    EXPECT_EQ(log.size(), 2u);  // the queue was emptied
    r.SetConnector(nullptr);
}

// "ext" is a handle function with no body, so its call is answered through the connector by the
// attached child connectors.
TEST(Connector, ChildConnectorsAreAskedByPriority) {
    TParser p;
    int32_t h = -1;
    ASSERT_TRUE(p.AddFunction("ext", h, fkHandle, MakeMethod(false, false, 0, pkValue), false, vtUnknown, fpNormal,
                              pcLocal));
    TConnector low, high;
    low.SetPriority(1);
    high.SetPriority(5);
    low.SetConnector(p.Connector());
    high.SetConnector(p.Connector());
    EXPECT_EQ(low.RemoteParser(), &p);
    auto answer = [](int32_t v) {
        return [v](PFunction, PType, TValue& out, const TValue&, const TValue&, const TParameterArray&) {
            out = MakeValue<int32_t>(v);
            return true;
        };
    };
    int32_t i1 = -1, i5 = -1;
    ASSERT_TRUE(low.Add(i1, "answer", 0, answer(1)));
    ASSERT_TRUE(high.Add(i5, "answer", 0, answer(5)));
    int32_t dup = 0;
    // Names compare case-insensitively, so "ANSWER" duplicates "answer"; Add fails and sets the
    // handle to -1.
    EXPECT_FALSE(high.Add(dup, "ANSWER", 3, answer(9)));
    EXPECT_EQ(dup, -1);
    // Both children know "answer". The one with priority 5 answers before the one with priority 1.
    EXPECT_EQ(p.AsInteger("ext"), 5);
    high.SetConnector(nullptr);  // withdrawn from its parent
    EXPECT_EQ(p.AsInteger("ext"), 1);
    low.SetConnector(&low);  // a connector cannot hang under itself
    // The refused self-attachment leaves it under the parser's connector.
    EXPECT_EQ(low.Connector(), p.Connector());
    low.SetConnector(nullptr);
    // With no child left to answer, calling "ext" raises EParserError.
    EXPECT_THROW(p.AsInteger("ext"), EParserError);
}

TEST(Connector, DestroyingTheParserDetachesItsConnector) {
    std::vector<Heard> log;
    auto* p = new TParser;
    TConnector* c = p->Connector();
    Recorder r("r", log);
    r.SetConnector(c);
    delete p;  // the connector and its plug-ins go with it; no ntDisconnect reaches the plug-ins
    EXPECT_EQ(r.Connector(), nullptr);
    for (const Heard& h : log) EXPECT_NE(h.type, ntDisconnect);
}

// An outside addressee that logs only the notice types. Its Connect and Disconnect do nothing.
class Listener : public TCustomAddressee {
public:
    explicit Listener(std::vector<TNotifyType>& log) : FLog(log) {}
    void Connect() override {}
    void Disconnect() override {}
    void Notify(TNotifyType T, TComponent*) override { FLog.push_back(T); }

private:
    std::vector<TNotifyType>& FLog;
};

TEST(Connector, AnAddresseeOfItsOwnHearsTheParserGo) {
    std::vector<TNotifyType> log;
    Listener listener(log);
    auto* p = new TParser;
    TConnector* own = p->Connector();
    // Connecting an outside addressee replaces the parser's own connector as addressee.
    p->Connect(nullptr, &listener);
    EXPECT_EQ(p->Addressee(), &listener);
    EXPECT_EQ(own->Parser(), nullptr);  // the parser's own connector was detached
    double v = 0;
    p->AddVariable("v", v);
    delete p;
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), ntBFA);
    // Unlike plug-ins of the parser's own connector, an outside addressee is sent ntDisconnect, as
    // the last notice, when the parser is destroyed.
    EXPECT_EQ(log.back(), ntDisconnect);
}

// An OnFunction handler answers "ext" while nothing else does. A BeforeFunction handler, once set,
// is asked first, so the result changes from 1 to 2.
TEST(Connector, BeforeFunctionAnswersFirst) {
    TParser p;
    int32_t h = -1;
    p.AddFunction("ext", h, fkHandle, MakeMethod(false, false, 0, pkValue), false, vtUnknown, fpNormal, pcLocal);
    p.SetOnFunction([](PFunction, PType, TValue& v, const TValue&, const TValue&, const TParameterArray&) {
        v = MakeValue<uint8_t>(1);
        return true;
    });
    EXPECT_EQ(p.AsInteger("ext"), 1);  // the connector finds no event and passes the call on
    p.SetBeforeFunction([](PFunction, PType, TValue& v, const TValue&, const TValue&, const TParameterArray&) {
        v = MakeValue<uint8_t>(2);
        return true;
    });
    EXPECT_EQ(p.AsInteger("ext"), 2);
}

}  // namespace
}  // namespace quor::test
