/*
 * Checks TStringList and TComponent: bounds and sorted-list errors raised as EListError with fixed
 * messages, duplicate handling, capacity growth, name=value and comma text, object ownership,
 * change events, file loading and saving, and component ownership, naming and notifications. items
 * copies a list into a vector for comparison. Counted increments a counter when destroyed, so
 * tests can see which objects a list frees.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/string_list.h"

using namespace quor;

namespace {

std::vector<std::string> items(const TStrings& l) {
    std::vector<std::string> v;
    for (int i = 0; i < l.Count(); ++i) v.push_back(l[i]);
    return v;
}

struct Counted : TObject {
    explicit Counted(int* c) : counter(c) {}
    ~Counted() override { ++*counter; }
    int* counter;
};

}  // namespace

TEST(StringList, UnsortedAddInsertDeleteAndErrors) {
    TStringList l;
    EXPECT_EQ(l.Add("b"), 0);
    EXPECT_EQ(l.Add("a"), 1);
    l.Insert(1, "c");
    EXPECT_EQ(items(l), (std::vector<std::string>{"b", "c", "a"}));
    l.Delete(0);
    EXPECT_EQ(items(l), (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(l.IndexOf("A"), 1);  // case-insensitive by default
    EXPECT_EQ(l.IndexOf("zz"), -1);

    struct Bad {
        std::function<void()> f;
        const char* msg;
    } cases[] = {
        {[&] { l.Get(2); }, "List index out of bounds (2)"},
        {[&] { l.Delete(-1); }, "List index out of bounds (-1)"},
        {[&] { l.Insert(3, "x"); }, "List index out of bounds (3)"},
        {[&] { l.SetCapacity(1); }, "List capacity out of bounds (1)"},
        {[&] { l.Exchange(0, 5); }, "List index out of bounds (5)"},
    };
    // With two items, index 2 fails for Get and 3 for Insert, and capacity 1 is refused because it
    // is below the count.
    for (auto& c : cases) {
        try {
            c.f();
            ADD_FAILURE() << "no error for " << c.msg;
        } catch (const EListError& e) {
            EXPECT_STREQ(e.what(), c.msg);
        }
    }
    EXPECT_EQ(l.Count(), 2);
}

TEST(StringList, SortedDuplicatesPolicy) {
    TStringList l;
    l.SetSorted(true);
    for (const char* s : {"pear", "Apple", "fig", "apple"}) l.Add(s);
    // dupIgnore: "apple" equals "Apple" without case and is not added.
    EXPECT_EQ(items(l), (std::vector<std::string>{"Apple", "fig", "pear"}));
    // An ignored duplicate returns the index of the entry already there: FIG matches fig at 1.
    EXPECT_EQ(l.Add("FIG"), 1);
    EXPECT_EQ(l.Count(), 3);

    l.SetDuplicates(TDuplicates::dupError);
    EXPECT_THROW(l.Add("PEAR"), EListError);
    try {
        l.Add("pear");
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "String list does not allow duplicates");
    }
    l.SetDuplicates(TDuplicates::dupAccept);
    l.Add("fig");
    EXPECT_EQ(l.Count(), 4);
    try {
        // Insert and Put could break the order of a sorted list, so both throw.
        l.Insert(0, "x");
        ADD_FAILURE();
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "Operation not allowed on sorted list");
    }
    EXPECT_THROW(l.Put(0, "x"), EListError);

    int idx = -1;
    // Find returns false and sets idx to where the string would go.
    EXPECT_FALSE(l.Find("banana", idx));
    EXPECT_EQ(idx, 1);  // insertion point between Apple and fig

    // Switching case sensitivity re-sorts: upper case sorts before lower case.
    TStringList c;
    c.SetSorted(true);
    c.SetDuplicates(TDuplicates::dupAccept);
    for (const char* s : {"b", "B", "a", "A"}) c.Add(s);
    c.SetCaseSensitive(true);
    EXPECT_EQ(items(c), (std::vector<std::string>{"A", "B", "a", "b"}));
}

TEST(StringList, CapacityGrowthSequence) {
    TStringList l;
    std::vector<int> seen;
    int last = l.Capacity();
    for (int i = 0; i < 80; ++i) {
        l.Add("x");
        if (l.Capacity() != last) seen.push_back(last = l.Capacity());
    }
    // The steps grow by 4 up to capacity 8, by 16 up to 64, and then by a quarter of the capacity:
    // 12 + 16 = 28, and 76 + 19 = 95.
    EXPECT_EQ(seen, (std::vector<int>{4, 8, 12, 28, 44, 60, 76, 95}));
}

TEST(StringList, NameValueAccess) {
    TStringList l;
    // Lines may end in CR LF, LF or CR, and the last needs no break.
    l.SetText("a=1\r\nnoseparator\nB=2=3\rc=");
    EXPECT_EQ(items(l), (std::vector<std::string>{"a=1", "noseparator", "B=2=3", "c="}));
    EXPECT_EQ(l.Names(0), "a");
    // A line without the separator has an empty name. Values finds names without regard to case
    // and splits at the first '='.
    EXPECT_EQ(l.Names(1), "");
    EXPECT_EQ(l.Values("b"), "2=3");
    EXPECT_EQ(l.ValueFromIndex(1), "");
    EXPECT_EQ(l.IndexOfName("C"), 3);
    EXPECT_EQ(l.IndexOfName(""), -1);
    l.SetValues("a", "9");
    l.SetValues("new", "x");
    // Setting an empty value deletes the line, and an unknown name is appended.
    l.SetValues("c", "");
    EXPECT_EQ(items(l), (std::vector<std::string>{"a=9", "noseparator", "B=2=3", "new=x"}));
    l.SetNameValueSeparator('|');
    l.Add("k|v");
    EXPECT_EQ(l.Values("K"), "v");
    // Text ends every line, the last included, with the default CR LF.
    EXPECT_EQ(l.Text(), "a=9\r\nnoseparator\r\nB=2=3\r\nnew=x\r\nk|v\r\n");
}

TEST(StringList, CommaAndDelimitedText) {
    struct Case {
        const char* in;
        std::vector<std::string> out;
    } cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"a b,c", {"a", "b", "c"}},  // a blank separates too
        {"\"a b\",\"x\"\"y\"", {"a b", "x\"y"}},
        {"a,", {"a", ""}},
        {"  a , b ", {"a", "b"}},
        {"", {}},
        {"\"\"", {""}},
    };
    // SetCommaText splits at commas and blanks, trims blanks around items, and honours quotes with
    // doubled quotes inside. An empty quoted pair gives one empty item, while empty text gives
    // none.
    for (auto& c : cases) {
        TStringList l;
        l.SetCommaText(c.in);
        EXPECT_EQ(items(l), c.out) << c.in;
    }
    TStringList l;
    for (const char* s : {"plain", "with space", "q\"uote", "com,ma"}) l.Add(s);
    // Items holding a blank, quote or comma are quoted with inner quotes doubled, so the text
    // reads back to the same items.
    EXPECT_EQ(l.CommaText(), "plain,\"with space\",\"q\"\"uote\",\"com,ma\"");
    TStringList back;
    back.SetCommaText(l.CommaText());
    EXPECT_EQ(items(back), items(l));

    TStringList strict;
    // With StrictDelimiter only the delimiter splits, so blanks stay inside items.
    strict.SetStrictDelimiter(true);
    strict.SetDelimiter(';');
    strict.SetDelimitedText("a b;c");
    EXPECT_EQ(items(strict), (std::vector<std::string>{"a b", "c"}));
    EXPECT_EQ(strict.DelimitedText(), "a b;c");
}

TEST(StringList, ObjectsOwnershipAndAssign) {
    int freed = 0;
    {
        // true makes the list own its objects: Delete frees one at once and destruction frees the
        // rest.
        TStringList l(true);
        l.AddObject("a", new Counted(&freed));
        l.AddObject("b", new Counted(&freed));
        l.AddObject("c", new Counted(&freed));
        l.Delete(0);
        EXPECT_EQ(freed, 1);
        TStringList copy;
        copy.Assign(l);  // objects are shared, not owned by the copy
        EXPECT_EQ(copy.Objects(0), l.Objects(0));
        EXPECT_FALSE(copy.OwnsObjects());
    }
    // Exactly three frees: the copy shares the pointers without owning them and frees none.
    EXPECT_EQ(freed, 3);

    TStringList src;
    src.SetSorted(true);
    src.SetNameValueSeparator('|');
    src.Add("z");
    src.Add("y");
    TStringList dst;
    dst.Add("old");
    // Assign drops the old items and also copies Sorted and the name-value separator.
    dst.Assign(src);
    EXPECT_EQ(items(dst), (std::vector<std::string>{"y", "z"}));
    EXPECT_TRUE(dst.Sorted());
    EXPECT_EQ(dst.NameValueSeparator(), '|');
}

TEST(StringList, ChangeEventsAndUpdates) {
    TStringList l;
    int changing = 0, changed = 0;
    l.OnChanging = [&](TObject*) { ++changing; };
    l.OnChange = [&](TObject*) { ++changed; };
    l.Clear();  // empty: nothing fires
    EXPECT_EQ(changed, 0);
    l.Add("a");
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 1);
    // No events fire between BeginUpdate and EndUpdate; EndUpdate then fires each one once for the
    // whole batch.
    l.BeginUpdate();
    l.Add("b");
    l.Add("c");
    EXPECT_EQ(changed, 1);
    l.EndUpdate();
    EXPECT_EQ(changing, 2);
    EXPECT_EQ(changed, 2);
}

TEST(StringList, LoadAndSaveFiles) {
    std::string path = std::string(QUOR_BUILD_DIR) + "/string_list_test.txt";
    {
        std::ofstream out(path, std::ios::binary);
        // Mixed line breaks, an empty line, and a last line with no break. The three leading bytes
        // do not appear in the first item.
        out << "\xEF\xBB\xBFone\r\ntwo\n\nfour";
    }
    TStringList l;
    l.LoadFromFile(path);
    EXPECT_EQ(items(l), (std::vector<std::string>{"one", "two", "", "four"}));
    l.SetLineBreak("\n");
    l.SaveToFile(path);
    TStringList again;
    again.LoadFromFile(path);
    EXPECT_EQ(items(again), items(l));
    std::remove(path.c_str());
    try {
        // A missing file throws runtime_error with the path in its message.
        l.LoadFromFile(path + ".missing");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("string_list_test.txt.missing"), std::string::npos);
    }
}

// ------------------------------------------------------------- components

namespace {

// Logs each notification as its own name, + or -, and the other component's name, and clears
// partner when that component is removed.
struct Watcher : TComponent {
    using TComponent::TComponent;
    TComponent* partner = nullptr;
    std::vector<std::string>* log = nullptr;
    void Notification(TComponent* c, TOperation op) override {
        TComponent::Notification(c, op);
        if (op == TOperation::opRemove && c == partner) partner = nullptr;
        if (log) log->push_back(Name() + (op == TOperation::opInsert ? "+" : "-") + c->Name());
    }
};

}  // namespace

TEST(Component, OwnerFreesOwnedAndNamesAreUnique) {
    auto owner = std::make_unique<TComponent>();
    auto* a = new Watcher(owner.get());
    a->SetName("Alpha");
    auto* b = new Watcher(owner.get());
    EXPECT_EQ(owner->ComponentCount(), 2);
    // Names must be unique within the owner regardless of case, and a name starting with a digit,
    // such as 9x, is refused.
    EXPECT_THROW(b->SetName("alpha"), EComponentError);
    EXPECT_THROW(b->SetName("9x"), EComponentError);
    b->SetName("Beta");
    EXPECT_EQ(owner->FindComponent("BETA"), b);
    delete a;  // leaves its owner
    EXPECT_EQ(owner->ComponentCount(), 1);
    owner.reset();  // frees b; ASan reports a leak otherwise
}

TEST(Component, FreeNotificationClearsPartnerLinks) {
    std::vector<std::string> log;
    auto x = std::make_unique<Watcher>();
    x->SetName("X");
    x->log = &log;
    {
        auto y = std::make_unique<Watcher>();
        y->SetName("Y");
        x->partner = y.get();
        // Asks y to notify x when y is destroyed, so x can clear its pointer.
        x->FreeNotification(y.get());
    }
    EXPECT_EQ(x->partner, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"X-Y"}));

    // Owned components hear of siblings inserted and removed.
    std::vector<std::string> log2;
    auto owner = std::make_unique<Watcher>();
    owner->SetName("O");
    owner->log = &log2;
    auto* first = new Watcher(owner.get());
    first->SetName("F");
    first->log = &log2;
    auto* second = new TComponent(owner.get());
    second->SetName("S");
    delete second;
    // The + entries have empty names because notification happens at construction, before SetName.
    // For S, both when added and when removed, F is notified before O.
    EXPECT_EQ(log2, (std::vector<std::string>{"O+", "F+", "O+", "F-S", "O-S"}));
}

TEST(Component, AssignRefusalNamesBothClasses) {
    TStringList l;
    TComponent c;
    try {
        // The error names the source class first, then the target class.
        l.Assign(c);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TComponent to a TStringList");
    }
}

TEST(StringList, Utf16FilesAndSelfAddition) {
    std::string path = std::string(QUOR_BUILD_DIR) + "/string_list_utf16.txt";
    {
        std::ofstream out(path, std::ios::binary);
        const unsigned char bytes[] = {0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0, 0xE9, 0, 'b', 0};
        out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    TStringList l;
    // The expected items show the bytes read as two lines, the second holding a non-ASCII letter
    // now stored as UTF-8.
    l.LoadFromFile(path);
    EXPECT_EQ(items(l), (std::vector<std::string>{"a", "\xC3\xA9" "b"}));
    std::remove(path.c_str());
    // Adding a list to itself appends each of its two items once, giving four.
    l.AddStrings(l);
    EXPECT_EQ(l.Count(), 4);
    EXPECT_EQ(l[3], "\xC3\xA9" "b");
}
