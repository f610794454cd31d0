// The caches of compiled scripts, scans and item splits: hits are copies
// equal to what a fresh compile gives (also when literals are written into
// a generalised entry), entries are replaced in turn, every registry change
// empties them, and the bound tunes itself from the counter formulas.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/parser.h"
#include "formula/scanner.h"
#include "formula/script_caches.h"

namespace quor::test {
namespace {

// Binds the same variables to a parser.
struct Vars {
    double x = 3, y = 0.5, w2 = 7;
    void bind(TParser& p) {
        p.AddVariable("x", x);
        p.AddVariable("y", y);
        p.AddVariable("w2", w2);
    }
};

TByteDynArray compile(TParser& p, const std::string& text) {
    TByteDynArray s;
    p.StringToScript(text, s);
    return s;
}

// The first text fills the caches, the second is answered from them
// (second level: the same key, other literals). Each must give exactly the
// bytes a parser without caches compiles.
struct Pair {
    const char* first;
    const char* second;
};

const Pair kPairs[] = {
    {"x * 2", "x * 3"},
    {"x * 2", "x * 300"},                  // another integer type: compiled afresh
    {"(1 + 2) * x", "(10 + 20) * x"},
    {"x - 1", "x - 7"},
    {"-x * 2", "-x * 5"},                  // the term's sign is not the literal's
    {"x + -2", "x + -9"},
    {"2.5 * x", "4.75 * x"},
    {"Byte 3 + x", "Byte 300 + x"},        // the cast converts the new literal too
    {"Integer 2.5 * x", "Integer 3.5 * x"},
    {"If(x > 1, 2, 3)", "If(x > 4, 5, 6)"},
    {"If(x > 1, -2, 3)", "If(x > 1, -4, 3)"},  // a signed literal inside a parameter
    {"If(0, 1)", "If(1, 2)"},              // a stored zero reads "0" and "-0" alike: afresh
    {"Succ 1 + w2", "Succ 4 + w2"},        // digits inside a name stay
    {"StrToInt(\"12\") + 1", "StrToInt(\"12\") + 5"},
    {"x * 2", "x * 2"},                    // the first level
    {"SameValue(x, 3.0, 0.001)", "SameValue(x, 4.0, 0.002)"},
};

TEST(ScriptCaches, HitsEqualFreshCompiles) {
    Vars v1, v2;
    for (const Pair& p : kPairs) {
        SCOPED_TRACE(std::string(p.first) + " then " + p.second);
        TParser cached;
        v1.bind(cached);
        TParser fresh;
        fresh.SetCached(false);
        v2.bind(fresh);
        const TByteDynArray a = compile(cached, p.first);
        EXPECT_EQ(a, compile(fresh, p.first));
        const TByteDynArray b = compile(cached, p.second);
        const TByteDynArray expected = compile(fresh, p.second);
        EXPECT_EQ(b, expected);
        TByteDynArray bc = b, ec = expected;
        EXPECT_EQ(ValueAsExtended(*cached.Execute(bc)), ValueAsExtended(*fresh.Execute(ec)));
    }
}

TEST(ScriptCaches, SecondLevelIsReallyUsed) {
    Vars v;
    TParser p;
    v.bind(p);
    TParseCache* raw = p.Cache()->Rawscript();
    compile(p, "x * 2");
    const int32_t before = raw->HardCache()->MatchCount();
    TByteDynArray s = compile(p, "x * 3");
    EXPECT_EQ(raw->HardCache()->MatchCount(), before + 1);
    EXPECT_EQ(ValueAsExtended(*p.Execute(s)), 9);
    // Asked directly: a copy of the first script with 3 in place of 2.
    TByteDynArray hit;
    {
        std::lock_guard<std::recursive_mutex> guard(raw->Lock());
        ASSERT_TRUE(raw->Find("x * 4", hit));
    }
    EXPECT_EQ(ValueAsExtended(*p.Execute(hit)), 12);
}

TEST(ScriptCaches, GeneralisedKeys) {
    Vars v;
    TParser p;
    v.bind(p);
    const struct {
        const char* text;
        const char* key;
        std::vector<std::string> literals;
    } cases[] = {
        {"(1 + 2) * x", "(? + ?) * x", {"1", "2"}},
        {"(10 + 20) * x", "(? + ?) * x", {"10", "20"}},
        {"a - 1", "a - ?", {"1"}},
        {"a-1", "a-?", {"1"}},          // blanks stay: another key
        {"-x * 2", "-x * ?", {"2"}},    // the sign stays in the key
        {"w2 * 3", "w2 * ?", {"3"}},    // digits of a registered name
        {"\"12\" + 3", "\"12\" + ?", {"3"}},
        {"2.5 * x", "? * x", {"2.5"}},
        {"2.x", "2.x", {}},
        {"1e5 * x", "1e5 * x", {}},
        {"a xor b", "a xor b", {}},
        {"ax or b", "ax or b", {}},
        {"0 + 3", "? + ?", {"0", "3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> literals;
        EXPECT_EQ(HardCacheKey(&p, c.text, &literals), c.key);
        EXPECT_EQ(literals, c.literals);
    }
}

// A cache of its own joined to a parser.
class CacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        v.bind(parser);
        cache = new TLiteCache(&parser);
        cache->SetConnector(parser.Connector());
        cache->SetName("Probe");
    }
    TByteDynArray scriptOf(int n) { return compile(parser, "x * " + std::to_string(n)); }
    Vars v;
    TParser parser;
    TLiteCache* cache = nullptr;
};

TEST_F(CacheTest, ReplacementInTurn) {
    cache->SetCountToCache(3);
    for (int i = 1; i <= 3; ++i) cache->Add("t" + std::to_string(i), scriptOf(i));
    ASSERT_EQ(cache->Count(), 3);
    cache->Add("t4", scriptOf(4));
    cache->Add("t5", scriptOf(5));
    const char* keys[] = {"t4", "t5", "t3"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cache->Key(i), keys[i]) << i;
    cache->Add("t6", scriptOf(6));
    cache->Add("t7", scriptOf(7));  // round again: 0
    EXPECT_EQ(cache->Key(0), "t7");
    EXPECT_EQ(cache->Key(2), "t6");
    // Lowering the bound never shrinks the list.
    cache->SetCountToCache(1);
    cache->Add("t8", scriptOf(8));
    EXPECT_EQ(cache->Count(), 3);
    EXPECT_EQ(cache->Key(1), "t8");
}

TEST_F(CacheTest, KnownKeysUpdatesAndCopies) {
    const TByteDynArray two = scriptOf(2);
    cache->Add("k", two);
    cache->Add("k", scriptOf(3));  // a known key keeps its data
    EXPECT_EQ(cache->Find("k"), two);
    EXPECT_TRUE(cache->Find("K").empty());  // keys keep their case
    parser.BeginUpdate();
    cache->Add("during", two);
    parser.EndUpdate();
    EXPECT_EQ(cache->Count(), 1);
    TByteDynArray hit = cache->Find("k");
    hit[hit.size() - 1] ^= 0xFF;
    EXPECT_EQ(cache->Find("k"), two);  // the stored script is untouched
    // Another list kind keeps the entries and their lookups.
    cache->SetCacheType(ltList);
    EXPECT_EQ(cache->Find("k"), two);
    EXPECT_TRUE(cache->Find("K").empty());
    cache->SetCacheType(ltFast);
    EXPECT_EQ(cache->Find("k"), two);
    cache->SetEnabled(false);
    const int32_t usage = cache->UsageCount();
    EXPECT_TRUE(cache->Find("k").empty());
    EXPECT_EQ(cache->UsageCount(), usage);  // a disabled cache counts nothing
}

TEST_F(CacheTest, CounterNamesAndFormulas) {
    TParser plain;
    const TLiteCache* lite = plain.Cache()->Rawscript()->LiteCache();
    EXPECT_EQ(lite->MatchCountVariableName(), "RawscriptCache.LiteCache.MatchCount");
    EXPECT_EQ(lite->CapacityFormula(),
              "RawscriptCache.LiteCache.MatchCount / RawscriptCache.LiteCache.UsageCount * "
              "RawscriptCache.LiteCache.MaxCountToCache");
    EXPECT_EQ(lite->RestrictFormula(),
              "(RawscriptCache.LiteCache.MatchCount / RawscriptCache.LiteCache.UsageCount < 1 / 4) or "
              "(RawscriptCache.LiteCache.MatchCount / RawscriptCache.LiteCache.UsageCount > 3 / 4)");
    EXPECT_EQ(plain.Cache()->Subscript()->HardCache()->Enabled(), false);
    EXPECT_EQ(plain.Cache()->Parameter()->HardCache()->Enabled(), true);
    EXPECT_EQ(plain.Cache()->Parameter()->LiteCache()->NameValueSeparator(), '|');
    EXPECT_EQ(plain.Cache()->Subparameter()->HardCache()->NameValueSeparator(), '|');
    plain.Cache()->SetNameValueSeparator('#');
    EXPECT_EQ(plain.Cache()->Script()->HardCache()->NameValueSeparator(), '#');
    EXPECT_EQ(plain.Cache()->Subscript()->ScriptType(), stScriptItem);
    // The probe has no named owner: "$" and a GUID.
    const std::string& name = cache->UsageCountVariableName();
    ASSERT_EQ(name.size(), 1u + 32u + std::string(".Probe.UsageCount").size());
    EXPECT_EQ(name[0], '$');
    EXPECT_EQ(name.substr(33), ".Probe.UsageCount");
    // Nothing is registered until the first compile.
    EXPECT_EQ(parser.FindFunction(name), nullptr);
}

TEST_F(CacheTest, SelfTuningFromTheCounterFormulas) {
    ASSERT_TRUE(cache->Compile());
    ASSERT_NE(parser.FindFunction(cache->MatchCountVariableName()), nullptr);
    // Hits and lookups at the check -> the new bound (hits / lookups * 100000,
    // kept within 10..100000), or the old one between a quarter and three quarters.
    const struct {
        int32_t hits, usage, bound, hitsAfter, usageAfter;
    } cases[] = {
        {900, 1000, 90000, 0, 0},
        {50, 1000, 5000, 0, 0},
        {0, 1000, 10, 0, 0},
        {500, 1000, 1000, 500, 1000},   // unchanged; counters run on
        {1600, 2000, 80000, 0, 0},      // the next check, 1000 lookups later
        {1000, 1000, 100000, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hits);
        cache->SetCountToCache(1000);
        cache->SetCounters(c.hits, c.usage - 1);
        EXPECT_TRUE(cache->Find("absent").empty());  // a miss: only the usage moves
        EXPECT_EQ(cache->CountToCache(), c.bound);
        EXPECT_EQ(cache->MatchCount(), c.hitsAfter);
        EXPECT_EQ(cache->UsageCount(), c.usageAfter);
    }
    // Between checks nothing is evaluated.
    cache->SetCountToCache(1000);
    cache->SetCounters(0, 10);
    cache->Find("absent");
    EXPECT_EQ(cache->CountToCache(), 1000);
}

TEST_F(CacheTest, BoundsBelowOneAreRefused) {
    // Through the parser's variable the bound can still reach 0: the cache
    // then keeps one entry and never divides by it.
    ASSERT_TRUE(cache->Compile());
    EXPECT_EQ(parser.AsInteger("Set(\"" + cache->CountToCacheVariableName() + "\", 0)"), -1);
    EXPECT_EQ(cache->CountToCache(), 0);
    cache->Add("a", scriptOf(1));
    cache->Add("b", scriptOf(2));
    EXPECT_EQ(cache->Count(), 1);
    EXPECT_EQ(cache->Key(0), "b");
    cache->Find("b");
    cache->SetCountToCache(1000);
    EXPECT_THROW(cache->SetCountToCache(0), ECacheError);
    EXPECT_THROW(cache->SetCountToCache(-5), ECacheError);
    EXPECT_THROW(cache->SetMinCountToCache(0), ECacheError);
    EXPECT_EQ(cache->CountToCache(), 1000);
    EXPECT_EQ(cache->MinCountToCache(), 10);
}

TEST(ScriptCachesAlone, UnnamedCacheCannotCompile) {
    TParser p;
    TLiteCache c(nullptr);
    c.SetConnector(p.Connector());
    EXPECT_FALSE(c.Compile());
    EXPECT_EQ(c.CountToCache(), 1000);
    c.SetConnector(nullptr);
}

TEST(ScriptCachesAlone, ForeignNameSwitchesSmartCachingOff) {
    TParser p;
    auto* c = new TLiteCache(&p);
    c->SetConnector(p.Connector());
    c->SetName("Probe");
    double taken = 0;
    ASSERT_TRUE(p.AddVariable("Probe_", taken));
    // Someone else holds the match counter's name.
    TValue other = MakeValue<int32_t>(0);
    TFunction f = MakeFunction(c->MatchCountVariableName(), nullptr, vtInteger, fkMethod, MakeMethod(&other, nullptr),
                               false, MakePriority(fpNormal, pcLocal));
    f.Method.Variable.Handle = p.InternalHandle();
    f.Handle = &f.Method.Variable.Handle;
    ASSERT_TRUE(p.RequestAddFunction(f));
    EXPECT_TRUE(c->Compile());
    EXPECT_FALSE(c->SmartCache());
    EXPECT_TRUE(c->CapacityScript().empty());
}

TEST(ScriptCachesAlone, DestroyedCacheTakesItsCountersAlong) {
    TParser p;
    const size_t before = p.FData()->FArray.size();
    {
        TLiteCache c(nullptr);
        c.SetConnector(p.Connector());
        c.SetName("Probe");
        ASSERT_TRUE(c.Compile());
        EXPECT_EQ(p.FData()->FArray.size(), before + 5);
    }
    EXPECT_EQ(p.FData()->FArray.size(), before);
    EXPECT_EQ(ValueAsExtended(p.AsValue("2 * 3")), 6);
}

// Every change of the registry empties every kind of entry.
TEST(ScriptCachesAlone, RegistryChangesEmptyEveryCache) {
    Vars v;
    TParser p;
    v.bind(p);
    auto* flags = dynamic_cast<TFlagCache*>(p.ScanCaches()[0]);
    auto* items = dynamic_cast<TItemCache*>(p.ScanCaches()[1]);
    ASSERT_NE(flags, nullptr);
    ASSERT_NE(items, nullptr);
    TLiteCache* raw = p.Cache()->Rawscript()->LiteCache();
    auto fill = [&] {
        compile(p, "x * 2 + y");
        ASSERT_GT(flags->Count(), 0);
        ASSERT_GT(items->Count(), 0);
        ASSERT_GT(raw->Count(), 0);
    };
    fill();
    double z = 1;
    ASSERT_TRUE(p.AddVariable("z", z));  // addition
    EXPECT_EQ(flags->Count(), 0);
    EXPECT_EQ(items->Count(), 0);
    EXPECT_EQ(raw->Count(), 0);
    fill();
    ASSERT_TRUE(raw->Compile());
    EXPECT_FALSE(raw->CapacityScript().empty());
    fill();
    ASSERT_TRUE(p.DeleteFunction(p.FindFunction("z")->Method.Variable.Handle));  // deletion
    EXPECT_EQ(flags->Count(), 0);
    EXPECT_EQ(items->Count(), 0);
    EXPECT_EQ(raw->Count(), 0);
    EXPECT_TRUE(raw->CapacityScript().empty());
    EXPECT_TRUE(raw->RestrictScript().empty());
}

// A name registered after a text was scanned is seen in the text.
TEST(ScriptCachesAlone, NewNamesAreSeenByLaterCompiles) {
    for (bool cached : {false, true}) {
        SCOPED_TRACE(cached);
        TParser p;
        p.SetCached(cached);
        EXPECT_EQ(ValueAsExtended(p.AsValue("Succ2")), 3);  // "Succ" 2
        double succ2 = 10;
        ASSERT_TRUE(p.AddVariable("Succ2", succ2));
        EXPECT_EQ(ValueAsExtended(p.AsValue("Succ2")), 10);
        ASSERT_TRUE(p.DeleteFunction(p.FindFunction("Succ2")->Method.Variable.Handle));
        EXPECT_EQ(ValueAsExtended(p.AsValue("Succ2")), 3);
    }
}

TEST(ScriptCachesAlone, ScannerResultsComeFromTheCaches) {
    Vars v;
    TParser p;
    p.SetCached(false);
    v.bind(p);
    auto* flags = dynamic_cast<TFlagCache*>(p.ScanCaches()[0]);
    compile(p, "x * 2 + y");
    const int32_t hits = flags->MatchCount();
    compile(p, "x * 2 + y");
    EXPECT_GT(flags->MatchCount(), hits);
    // A scan answered by the cache equals a scan of the text.
    TFunctionFlagArray cachedFlags, freshFlags;
    std::string cachedText, freshText;
    THandleArray cachedTypes, freshTypes;
    ScanNames("Double x * 2", 1, p.FData(), p.TData(), cachedFlags, &cachedText, &cachedTypes);
    ScanNames("Double x * 2", 1, p.FData(), p.TData(), cachedFlags, &cachedText, &cachedTypes);
    TScanCache* keep = p.FData()->FlagCache;
    p.FData()->FlagCache = nullptr;
    ScanNames("Double x * 2", 1, p.FData(), p.TData(), freshFlags, &freshText, &freshTypes);
    p.FData()->FlagCache = keep;
    ASSERT_EQ(cachedFlags.size(), freshFlags.size());
    for (size_t i = 0; i < freshFlags.size(); ++i) {
        EXPECT_EQ(cachedFlags[i].Index, freshFlags[i].Index);
        EXPECT_EQ(cachedFlags[i].Handle, freshFlags[i].Handle);
    }
    EXPECT_EQ(cachedText, freshText);
    EXPECT_EQ(cachedTypes, freshTypes);
}

TEST(ScriptCachesAlone, StringCaseIsPartOfTheKey) {
    // Texts differing only in the case of a string literal are different
    // scripts; so are their scans and item splits.
    TParser p;
    TByteDynArray first = compile(p, "StrToIntDef(\"Ab\", 1)");
    TByteDynArray second = compile(p, "StrToIntDef(\"aB\", 1)");
    EXPECT_NE(p.ScriptToString(second).find("\"aB\""), std::string::npos) << p.ScriptToString(second);
    TParser q;
    q.SetCached(false);
    compile(q, "StrToIntDef(\"Ab\", 1)");
    second = compile(q, "StrToIntDef(\"aB\", 1)");
    EXPECT_NE(q.ScriptToString(second).find("\"aB\""), std::string::npos) << q.ScriptToString(second);
}

TEST(CommonLookups, TrimmedAndOneBang) {
    TStringList list;
    list.Add("abc");
    list.Add(" abc");
    std::string clean;
    EXPECT_EQ(CommonIndexOf(list, "  !abc ", false, &clean), 0);
    EXPECT_EQ(clean, "abc");
    EXPECT_EQ(CommonIndexOf(list, "! abc", false, &clean), 1);
    EXPECT_EQ(clean, " abc");
    int32_t index = 5;
    EXPECT_FALSE(CommonFind(list, "!!abc", false, nullptr, index));
    EXPECT_EQ(index, -1);
    TCommonItem item;
    item.Script = {1, 2, 3};
    CommonSetNumber(item, MakeValue<int32_t>(7));
    EXPECT_EQ(item.ItemType, itNumber);
    EXPECT_EQ(item.Value.Signed32(), 7);
    EXPECT_TRUE(item.Script.empty());
}

}  // namespace
}  // namespace quor::test

namespace quor::test {
namespace {

// Many compiles: the scanner's caches reach their first checks, register
// their counters in the middle of a compile, tune their bounds and replace
// entries, and every formula still gives its value.
TEST(ScriptCachesAlone, LongRunTunesAndStaysRight) {
    for (bool cached : {false, true}) {
        SCOPED_TRACE(cached);
        Vars v;
        TParser p;
        p.SetCached(cached);
        v.bind(p);
        auto* flags = dynamic_cast<TFlagCache*>(p.ScanCaches()[0]);
        ASSERT_NE(flags, nullptr);
        for (int i = 0; i < 3000; ++i) {
            // Every third text repeats an earlier one: hits as well as misses.
            const int k = i % 3 == 0 ? i / 3 : i;
            const std::string text = "x * " + std::to_string(k) + " + y - (w2 - " + std::to_string(k % 7) + ")";
            TByteDynArray s = compile(p, text);
            const long double expected = 3.0L * k + 0.5L - (7.0L - k % 7);
            ASSERT_EQ(ValueAsExtended(*p.Execute(s)), expected) << text;
        }
        // With the script caches on, most texts never reach the scanner, and
        // each cache that registers its counters empties (and restarts) all.
        if (cached) continue;
        EXPECT_NE(p.FindFunction(flags->MatchCountVariableName()), nullptr);
        EXPECT_NE(flags->CountToCache(), 1000);  // tuned at least once
        EXPECT_GE(flags->CountToCache(), flags->MinCountToCache());
        EXPECT_LE(flags->CountToCache(), flags->MaxCountToCache());
    }
}

}  // namespace
}  // namespace quor::test

namespace quor::test {
namespace {

TEST(ScriptCachesAlone, HolderPrepareCompilesEveryScriptCache) {
    TParser p;
    const size_t before = p.FData()->FArray.size();
    p.Cache()->Prepare();
    EXPECT_EQ(p.UpdateCount(), 0);
    // Five counters for each enabled cache: the two disabled hard caches of
    // single terms register none.
    EXPECT_EQ(p.FData()->FArray.size(), before + 40);
    const TCacheType all[5] = {ctRawscript, ctScript, ctParameter, ctSubscript, ctSubparameter};
    for (TCacheType t : all) {
        TParseCache* c = p.Cache()->GetCache(t);
        SCOPED_TRACE(c->Name());
        for (TPluginCache* level : {static_cast<TPluginCache*>(c->LiteCache()), static_cast<TPluginCache*>(c->HardCache())}) {
            EXPECT_EQ(p.FindFunction(level->CountToCacheVariableName()) != nullptr, level->Enabled());
            EXPECT_EQ(level->CapacityScript().empty(), !level->Enabled());
            EXPECT_EQ(level->RestrictScript().empty(), !level->Enabled());
        }
    }
    // The counters read as variables: 1000 is the bound of a fresh cache.
    EXPECT_EQ(p.AsInteger("ScriptCache.LiteCache.CountToCache"), 1000);
    EXPECT_EQ(p.AsInteger("ScriptCache.HardCache.MaxCountToCache"), 100000);
}

}  // namespace
}  // namespace quor::test

namespace quor::test {
namespace {

// Texts of the same shape with literals of every size and sign: whatever
// the second level answers must be what a fresh compile gives.
TEST(ScriptCachesAlone, SecondLevelAgreesWithFreshCompilesOverManyLiterals) {
    const char* shapes[] = {
        "x * # + # / y",      "If(x > #, #, -#)",      "Byte # * x",          "-# - x * (-#)",
        "(x + #) * (# - y)",  "SameValue(x, #, #)",    "Integer # + Double #", "x - # - (# + # * y)",
        "EnsureRange(x, #, #)", "Succ # + Pred #",     "# shl 2 + x",          "If(x, Script(#, #), #)",
    };
    const char* literals[] = {"0", "1", "2", "127", "128", "255", "256", "32767", "32768", "65535", "65536",
                              "2147483647", "2147483648", "4294967296", "2.5", "0.125", "1000000.75"};
    const int n = static_cast<int>(sizeof literals / sizeof literals[0]);
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 134775813u + 1u;
        return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
    };
    auto fill = [&](const std::string& shape) {
        std::string out;
        for (char c : shape) out += c == '#' ? std::string(literals[next()]) : std::string(1, c);
        return out;
    };
    Vars v1, v2;
    TParser cached;
    v1.bind(cached);
    TParser fresh;
    fresh.SetCached(false);
    v2.bind(fresh);
    int hits = 0;
    TParseCache* raw = cached.Cache()->Rawscript();
    for (int round = 0; round < 100; ++round) {
        for (const char* shape : shapes) {
            const std::string text = fill(shape);
            SCOPED_TRACE(text);
            const int32_t before = raw->HardCache()->MatchCount();
            auto attempt = [&](TParser& p, TByteDynArray& s) -> std::string {
                try {
                    s = compile(p, text);
                } catch (const std::exception& e) {
                    return e.what();
                }
                return {};
            };
            TByteDynArray a, b;
            const std::string errorA = attempt(cached, a);
            hits += raw->HardCache()->MatchCount() > before ? 1 : 0;
            EXPECT_EQ(errorA, attempt(fresh, b));
            if (a != b && !a.empty() && !b.empty())
                ADD_FAILURE() << cached.ScriptToString(a, rmFull) << " | " << fresh.ScriptToString(b, rmFull);
            ASSERT_EQ(a, b);
        }
    }
    EXPECT_GT(hits, 100);  // the second level did answer
}

}  // namespace
}  // namespace quor::test
