/*
 * Tests the hashed string list TFastList and the TFlexibleList wrapper. The TFastList tests make
 * edits (insert, delete, replace, exchange, sort, assign, load, case switch, bulk and threaded
 * adds), then check that IndexOf and IndexOfName still agree with the items, often by comparing
 * against a linear search or a TStringList. The helpers items and expectConsistent turn a list
 * into a vector and check every item's lookup. Tag counts its own destructions, so tests can see
 * which objects a list frees. The TFlexibleList tests check that switching list kind keeps
 * strings, objects and separator, and cover assignment and ownership by a TComponent.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "formula/fast_list.h"
#include "formula/flexible_list.h"

using namespace quor;

namespace {

// Copies the strings in order, so lists of either kind compare as plain vectors.
std::vector<std::string> items(const TStrings& l) {
    std::vector<std::string> v;
    for (int i = 0; i < l.Count(); ++i) v.push_back(l[i]);
    return v;
}

// Every item must be found at its own position (or, for a duplicate, at the
// position of an equal string), by whole string and in other letter cases.
void expectConsistent(const TFastList& l) {
    // Checks text rather than position, because a duplicate may be found at an earlier equal item.
    for (int i = 0; i < l.Count(); ++i) {
        int at = l.IndexOf(l[i]);
        ASSERT_GE(at, 0) << l[i];
        EXPECT_TRUE(SameTextAscii(l[at], l[i])) << l[i];
    }
}

// Each destruction adds one to the shared counter; SortAssignLoadAndObjects counts frees this way.
struct Tag : TObject {
    explicit Tag(int* c) : counter(c) {}
    ~Tag() override { ++*counter; }
    int* counter;
};

}  // namespace

TEST(FastList, InsertDeleteAndLookup) {
    TFastList l;
    // A new list indexes only the ttNameValue text type, and this is the index whole-string
    // lookups use (see the bind array read in DeletingOneOfTwoEqualStringsInsideAnUpdate).
    EXPECT_EQ(l.IndexTypes(), TextTypeBit(ttNameValue));
    for (const char* s : {"Alpha", "beta", "Gamma", "delta"}) l.Add(s);
    struct Q {
        const char* text;
        int at;
    } queries[] = {{"alpha", 0}, {"ALPHA", 0}, {"Beta", 1}, {"gamma", 2}, {"DELTA", 3}, {"epsilon", -1}, {"", -1}};
    for (auto& q : queries) EXPECT_EQ(l.IndexOf(q.text), q.at) << q.text;

    // Inserting in the middle renumbers every later item.
    l.Insert(1, "inserted");
    // After Insert(1), beta moves from 1 to 2 and delta from 3 to 4.
    EXPECT_EQ(l.IndexOf("beta"), 2);
    EXPECT_EQ(l.IndexOf("delta"), 4);
    EXPECT_EQ(l.IndexOf("INSERTED"), 1);
    // Inserting at the front and then deleting that item moves alpha 0 -> 1 -> 0, which checks
    // renumbering in both directions.
    l.Insert(0, "first");
    EXPECT_EQ(l.IndexOf("alpha"), 1);
    l.Delete(0);
    EXPECT_EQ(l.IndexOf("alpha"), 0);
    EXPECT_EQ(l.IndexOf("first"), -1);
    // Deleting the last item renumbers nothing.
    l.Delete(l.Count() - 1);
    EXPECT_EQ(l.IndexOf("delta"), -1);
    EXPECT_EQ(l.IndexOf("gamma"), 3);
    EXPECT_EQ(items(l), (std::vector<std::string>{"Alpha", "inserted", "beta", "Gamma"}));
    // Replacing a string moves its index entry.
    l.Put(1, "Replaced");
    EXPECT_EQ(l.IndexOf("inserted"), -1);
    EXPECT_EQ(l.IndexOf("replaced"), 1);
    // Exchange swaps the index entries as well as the strings: alpha 0 <-> Gamma 3.
    l.Exchange(0, 3);
    EXPECT_EQ(l.IndexOf("alpha"), 3);
    EXPECT_EQ(l.IndexOf("gamma"), 0);
    expectConsistent(l);

    // Each call must throw EListError naming the bad value and leave the list as it was.
    // SetCapacity(2) fails because it is below Count 4.
    struct Bad {
        std::function<void()> f;
        const char* msg;
    } bad[] = {
        {[&] { l.Get(4); }, "List index out of bounds (4)"},
        {[&] { l.Delete(-1); }, "List index out of bounds (-1)"},
        {[&] { l.Insert(5, "x"); }, "List index out of bounds (5)"},
        {[&] { l.Put(9, "x"); }, "List index out of bounds (9)"},
        {[&] { l.Exchange(7, 9); }, "List index out of bounds (7)"},
        {[&] { l.SetCapacity(2); }, "List capacity out of bounds (2)"},
    };
    // ADD_FAILURE runs only when the call returns without throwing.
    for (auto& b : bad) {
        try {
            b.f();
            ADD_FAILURE() << b.msg;
        } catch (const EListError& e) {
            EXPECT_STREQ(e.what(), b.msg);
        }
    }
    EXPECT_EQ(l.Count(), 4);
    expectConsistent(l);
}

TEST(FastList, CollidingHashesAreToldApart) {
    TFastList l;
    l.Add("ab");
    // "ab" and "bn" share hash code 486 and so their bucket.
    EXPECT_EQ(l.Hash().MakeHashCode("bn"), 486);
    EXPECT_EQ(l.Hash().MakeHashCode("ab"), 486);
    // The lookup must compare text and not stop at the matching hash, or "bn" would be reported at
    // "ab"'s position.
    EXPECT_EQ(l.IndexOf("bn"), -1);  // a collision that is not in the list
    l.Add("bn");
    EXPECT_EQ(l.IndexOf("bn"), 1);
    EXPECT_EQ(l.IndexOf("AB"), 0);
    // Deleting "ab" renumbers "bn", which shares its bucket, from 1 to 0.
    l.Delete(0);
    EXPECT_EQ(l.IndexOf("bn"), 0);
    EXPECT_EQ(l.IndexOf("ab"), -1);
    // The bucket number: |hash| mod 1000.
    EXPECT_EQ(l.Hash().MakeTextCode(486), 486);
    // -1234 -> 1234 -> 1234 mod 1000 = 234.
    EXPECT_EQ(l.Hash().MakeTextCode(-1234), 234);
    // INT32_MIN, whose magnitude does not fit in int32, is expected in bucket 0.
    EXPECT_EQ(l.Hash().MakeTextCode(INT32_MIN), 0);
}

TEST(FastList, DuplicatesAndSortedLists) {
    TFastList l;
    l.Add("x");
    l.Add("X");
    int at = l.IndexOf("x");
    // An unsorted list accepts case variants as duplicates, and IndexOf may return either one.
    EXPECT_TRUE(at == 0 || at == 1);

    TFastList s;
    s.SetSorted(true);
    for (const char* t : {"pear", "Apple", "fig"}) s.Add(t);
    // A sorted list orders without regard to case: Apple, fig, pear.
    EXPECT_EQ(items(s), (std::vector<std::string>{"Apple", "fig", "pear"}));
    EXPECT_EQ(s.Add("APPLE"), 0);  // dupIgnore: the existing position, nothing added
    EXPECT_EQ(s.Count(), 3);
    // dupError refuses "fig"; dupAccept then lets the case variant "FIG" in, so Count becomes 4.
    s.SetDuplicates(TDuplicates::dupError);
    try {
        s.Add("fig");
        ADD_FAILURE();
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "String list does not allow duplicates");
    }
    s.SetDuplicates(TDuplicates::dupAccept);
    s.Add("FIG");
    EXPECT_EQ(s.Count(), 4);
    try {
        // A sorted list refuses insertion at an explicit position.
        s.Insert(0, "z");
        ADD_FAILURE();
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "Operation not allowed on sorted list");
    }
    // pear stays last at 3 after FIG was added among the f entries.
    EXPECT_EQ(s.IndexOf("pear"), 3);
    expectConsistent(s);

    // Switching case sensitivity re-sorts with the new comparison and rebuilds the index.
    TFastList c;
    c.SetSorted(true);
    c.SetDuplicates(TDuplicates::dupAccept);
    for (const char* t : {"b", "B", "a", "A"}) c.Add(t);
    c.SetCaseSensitive(true);
    // Case-sensitive comparison puts capitals first, as in ASCII: A, B, a, b. IndexOf must follow
    // the new positions.
    EXPECT_EQ(items(c), (std::vector<std::string>{"A", "B", "a", "b"}));
    EXPECT_EQ(c.IndexOf("a"), 2);
    EXPECT_EQ(c.IndexOf("B"), 1);
}

TEST(FastList, CapacityGrowthSequence) {
    TFastList l;
    std::vector<int> seen;
    for (int i = 0; i < 100; ++i) {
        int before = l.Capacity();
        l.Add(std::to_string(i));
        if (l.Capacity() != before) seen.push_back(l.Capacity());
    }
    // Capacity grows by 4 up to 8, by 16 up to 64, and after that by a quarter: 8 -> 12, 12 -> 28,
    // 60 -> 76, 76 + 19 = 95, 95 + 23 = 118.
    EXPECT_EQ(seen, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95, 118}));
    // Lookups stay right across every reallocation.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(l.IndexOf(std::to_string(i)), i);
}

TEST(FastList, NameIndex) {
    TFastList l;
    l.SetNameValueSeparator('|');
    // "noname" has no separator. "|empty" has an empty name.
    for (const char* t : {"rate|1", "noname", "Cost|2", "|empty"}) l.Add(t);
    // Names are not indexed yet: the generic search answers.
    EXPECT_EQ(l.IndexOfName("COST"), 2);
    // Turning on every index type starts indexing names.
    l.SetIndexTypes(ttAll);
    struct Q {
        const char* name;
        int at;
    } queries[] = {{"rate", 0}, {"RATE", 0}, {"cost", 2}, {"noname", -1}, {"", -1}, {"x", -1}};
    for (auto& q : queries) EXPECT_EQ(l.IndexOfName(q.name), q.at) << q.name;
    // The front insertion shifts Cost from 2 to 3.
    l.Insert(0, "new|0");
    EXPECT_EQ(l.IndexOfName("cost"), 3);
    // Replacing the item drops the old name's entry and adds the new name's.
    l.Put(3, "price|2");
    EXPECT_EQ(l.IndexOfName("cost"), -1);
    EXPECT_EQ(l.IndexOfName("Price"), 3);
    l.Put(1, "plain");  // the name goes away
    EXPECT_EQ(l.IndexOfName("rate"), -1);
    l.Put(2, "named|x");  // a name comes
    EXPECT_EQ(l.IndexOfName("named"), 2);
    // Values finds its name without regard to case and returns the text after the separator.
    EXPECT_EQ(l.Values("NAMED"), "x");
    // Deleting item 0 moves price from 3 to 2, in both the name index and the whole-string index.
    l.Delete(0);
    EXPECT_EQ(l.IndexOfName("price"), 2);
    EXPECT_EQ(l.IndexOf("price|2"), 2);
}

TEST(FastList, EventsAndBulkUpdates) {
    TFastList l;
    int changing = 0, changed = 0;
    l.OnChanging = [&](TObject*) { ++changing; };
    l.OnChange = [&](TObject*) { ++changed; };
    l.Clear();
    // Clear on an empty list fires neither event.
    EXPECT_EQ(changing + changed, 0);
    l.Add("a");
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 1);
    l.BeginUpdate();
    for (int i = 0; i < 50; ++i) l.Add("item" + std::to_string(i));
    // Looked up during the update, an item added in it is found.
    EXPECT_EQ(l.IndexOf("ITEM7"), 8);
    l.Add("late");
    EXPECT_EQ(l.IndexOf("late"), 51);
    // OnChange is held back while the update lasts. Over the whole update each event fires once in
    // total.
    EXPECT_EQ(changed, 1);
    l.EndUpdate();
    EXPECT_EQ(changing, 2);
    EXPECT_EQ(changed, 2);
    // No index flag is left set once the update ends.
    EXPECT_EQ(l.IndexFlags(ttNameValue), 0);
    expectConsistent(l);
    l.Clear();
    EXPECT_EQ(l.IndexOf("a"), -1);
    EXPECT_EQ(l.Count(), 0);
    // Clear also releases the capacity.
    EXPECT_EQ(l.Capacity(), 0);
}

TEST(FastList, DeletingOneOfTwoEqualStringsInsideAnUpdate) {
    TFastList l;
    TStrings& generic = l;  // the generic update marks no bulk work
    generic.BeginUpdate();
    l.Add("a");
    l.Add("a");
    l.Delete(1);
    generic.EndUpdate();
    // The index keeps exactly the bind of the remaining item.
    int32_t code = l.Hash().MakeTextCode(l.Hash().MakeHashCode("a"));
    const TBindArray& binds = l.Hash().IndexArray()[static_cast<size_t>(code)].BindArray[ttNameValue];
    // The bind of the deleted duplicate must be the one removed; the one left points at index 0.
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_EQ(binds[0].Index, 0);
    EXPECT_EQ(l.IndexOf("A"), 0);
}

TEST(FastList, SortAssignLoadAndObjects) {
    TFastList l;
    for (const char* t : {"d", "B", "c", "a"}) l.Add(t);
    // Sort orders without regard to case (a, B, c, d), and the index follows the new positions.
    l.Sort();
    EXPECT_EQ(items(l), (std::vector<std::string>{"a", "B", "c", "d"}));
    expectConsistent(l);
    EXPECT_EQ(l.IndexOf("b"), 1);

    TStringList plain;
    plain.SetText("one\r\ntwo\r\nthree\r\n");
    TFastList copy;
    copy.Add("old");
    // Assign replaces the old contents: "old" can no longer be found, and the new strings are
    // indexed.
    copy.Assign(plain);
    EXPECT_EQ(items(copy), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(copy.IndexOf("THREE"), 2);
    EXPECT_EQ(copy.IndexOf("old"), -1);

    std::istringstream in("x=1\ny=2\n");
    TFastList loaded;
    // LoadFromStream splits on "\n". Values uses the default '=' separator.
    loaded.LoadFromStream(in);
    EXPECT_EQ(loaded.IndexOf("y=2"), 1);
    EXPECT_EQ(loaded.Values("x"), "1");
    // A failed load throws std::runtime_error and keeps the earlier contents and index.
    EXPECT_THROW(loaded.LoadFromFile("/nonexistent/fast_list.txt"), std::runtime_error);
    EXPECT_EQ(loaded.IndexOf("x=1"), 0);

    int freed = 0;
    {
        // An owning list (true) deletes the objects it holds.
        TFastList owner(true);
        owner.AddObject("a", new Tag(&freed));
        owner.AddObject("b", new Tag(&freed));
        Tag* replaced = new Tag(&freed);
        owner.AddObject("c", replaced);
        // PutObject puts a null in place of the Tag without freeing it, so the test deletes it
        // itself (freed = 1). Delete(0) then frees a's Tag (freed = 2).
        owner.PutObject(2, nullptr);  // not freed by PutObject
        delete replaced;
        owner.Delete(0);
        EXPECT_EQ(freed, 2);
    }
    // Destroying the list frees b's Tag; c holds null, which gives 3.
    EXPECT_EQ(freed, 3);
}

TEST(FastList, RandomisedAgainstThePlainList) {
    // Any sequence of edits must leave IndexOf agreeing with a linear search.
    TFastList fast;
    fast.SetIndexTypes(ttAll);
    TStringList plain;
    uint32_t seed = 7;
    // A linear congruential generator seeded with 7 gives the same edits on every run. next(n)
    // takes the high 32 bits of seed * n, which lands in [0, n).
    auto next = [&seed](uint32_t n) {
        seed = seed * 134775813u + 1u;
        return static_cast<int>((static_cast<uint64_t>(seed) * n) >> 32);
    };
    for (int step = 0; step < 2000; ++step) {
        // There are 60 keys, and about a third of them get "=v", so the name index has names to
        // keep.
        std::string s = "k" + std::to_string(next(60)) + (next(3) == 0 ? "=v" : "");
        int op = next(5);
        // Ops 0 and 1 insert. An empty list always inserts, because delete, replace and exchange
        // need an item.
        if (op <= 1 || plain.Count() == 0) {
            int at = next(static_cast<uint32_t>(plain.Count() + 1));
            fast.Insert(at, s);
            plain.Insert(at, s);
        } else if (op == 2) {
            int at = next(static_cast<uint32_t>(plain.Count()));
            fast.Delete(at);
            plain.Delete(at);
        } else if (op == 3) {
            int at = next(static_cast<uint32_t>(plain.Count()));
            fast.Put(at, s);
            plain.Put(at, s);
        } else {
            int a = next(static_cast<uint32_t>(plain.Count())), b = next(static_cast<uint32_t>(plain.Count()));
            fast.Exchange(a, b);
            plain.Exchange(a, b);
        }
        // The uppercase "K" probe checks lookup without regard to case against TStringList's
        // answer.
        std::string probe = "K" + std::to_string(next(60));
        int f = fast.IndexOf(probe), p = plain.IndexOf(probe);
        if (p < 0) {
            ASSERT_EQ(f, -1) << step;
        } else {
            ASSERT_TRUE(f >= 0 && SameTextAscii(fast[f], probe)) << step;
        }
        int fn = fast.IndexOfName(probe), pn = plain.IndexOfName(probe);
        // Only presence is compared for names, because duplicates may be found at different equal
        // entries.
        ASSERT_EQ(fn < 0, pn < 0) << step;
        if (fn >= 0) {
            ASSERT_TRUE(SameTextAscii(fast.Names(fn), probe));
        }
    }
    EXPECT_EQ(items(fast), items(plain));
}

// ----------------------------------------------------------- flexible list

TEST(FlexibleList, DefaultsAndSwitching) {
    TFlexibleList f;
    // The defaults are a fast list and the '=' separator.
    EXPECT_EQ(f.ListType(), ltFast);
    EXPECT_EQ(f.List()->Count(), 0);
    EXPECT_EQ(f.NameValueSeparator(), '=');
    EXPECT_NE(dynamic_cast<TFastList*>(f.List()), nullptr);

    int dummy = 0;
    Tag t1(&dummy), t2(&dummy);
    f.SetNameValueSeparator('|');
    // The Tags live on the stack; the test passes them in only as objects.
    f.List()->AddObject("a|1", &t1);
    f.List()->AddObject("b|2", &t2);
    TStrings* before = f.List();
    f.SetListType(ltFast);
    // Setting the kind the list already has keeps the same list object.
    EXPECT_EQ(f.List(), before);  // same kind: the same list object

    // Switching to ltList moves strings, objects and separator into a TStringList.
    f.SetListType(ltList);
    ASSERT_NE(dynamic_cast<TStringList*>(f.List()), nullptr);
    EXPECT_EQ(items(*f.List()), (std::vector<std::string>{"a|1", "b|2"}));
    EXPECT_EQ(f.List()->Objects(1), &t2);
    EXPECT_EQ(f.NameValueSeparator(), '|');
    f.SetListType(ltFast);
    EXPECT_EQ(f.ListType(), ltFast);
    EXPECT_EQ(items(*f.List()), (std::vector<std::string>{"a|1", "b|2"}));
    EXPECT_EQ(f.List()->Objects(0), &t1);
    // Back on a fast list, lookups by value and by whole string work without regard to case.
    EXPECT_EQ(f.List()->Values("B"), "2");
    EXPECT_EQ(f.List()->IndexOf("B|2"), 1);
}

TEST(FlexibleList, AssignmentAndOwnership) {
    TFlexibleList a;
    a.SetListType(ltList);
    a.List()->Add("x");
    TFlexibleList b;
    // Assign copies the list kind as well as the items.
    b.Assign(a);
    EXPECT_EQ(b.ListType(), ltList);
    EXPECT_EQ(items(*b.List()), (std::vector<std::string>{"x"}));

    TStringList plain;
    plain.Add("y");
    a.SetList(plain);
    EXPECT_EQ(items(*a.List()), (std::vector<std::string>{"y"}));

    TStringList target;
    try {
        // Assigning a TFlexibleList to a TStringList throws EConvertError and leaves the target
        // empty.
        target.Assign(a);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TFlexibleList to a TStringList");
    }
    EXPECT_EQ(target.Count(), 0);

    auto owner = std::make_unique<TComponent>();
    // Built with an owner, the list registers as the owner's component and is destroyed along with
    // it.
    auto* owned = new TFlexibleList(owner.get());
    owned->List()->Add("freed with its owner");
    EXPECT_EQ(owner->ComponentCount(), 1);
    owner.reset();  // the sanitizer build reports a leak otherwise
}

TEST(FastList, CaseSensitiveHashing) {
    TFastList l;
    l.SetCaseSensitive(true);
    l.Add("abc");
    l.Add("Rate");
    EXPECT_EQ(l.IndexOf("abc"), 0);
    EXPECT_EQ(l.IndexOf("Rate"), 1);
    // Other letter cases hash differently and are not found.
    EXPECT_EQ(l.IndexOf("ABC"), -1);
    EXPECT_EQ(l.IndexOf("rate"), -1);
    l.SetCaseSensitive(false);
    EXPECT_EQ(l.IndexOf("ABC"), 0);
    EXPECT_EQ(l.IndexOf("rate"), 1);
}

TEST(FastList, CallsFromSeveralThreadsAreSerialised) {
    TFastList l;
    // Four threads each add 300 distinct strings and look each one up right away. None may miss,
    // and the total must be 1200.
    constexpr int kThreads = 4, kEach = 300;
    std::vector<std::thread> threads;
    std::atomic<int> misses{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                std::string s = "t" + std::to_string(t) + "_" + std::to_string(i);
                l.Add(s);
                if (l.IndexOf(s) < 0) ++misses;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(misses.load(), 0);
    EXPECT_EQ(l.Count(), kThreads * kEach);
    expectConsistent(l);
}
