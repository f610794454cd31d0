// The hashed list's index upkeep stays proportional to the change: thousands
// of single insertions (at the end, in the middle, of equal names, of texts
// whose hash codes collide) never rebuild the whole index, never re-sort a
// whole bucket, and leave every lookup agreeing with a linear search.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "formula/fast_list.h"
#include "formula/parse_manager.h"
#include "formula/parser.h"

namespace quor::test {
namespace {

// Position of the first item equal to S ignoring case, by a linear walk.
int linearIndexOf(const TFastList& l, const std::string& S) {
    for (int i = 0; i < l.Count(); ++i)
        if (SameTextAscii(l[i], S)) return i;
    return -1;
}

int linearIndexOfName(const TFastList& l, const std::string& Name) {
    for (int i = 0; i < l.Count(); ++i)
        if (l[i].find('=') != std::string::npos && SameTextAscii(l.Names(i), Name)) return i;
    return -1;
}

// Every item is found by its text and by its name (at an equal item for
// duplicates), and every absent probe is not found.
void expectAgreesWithLinearSearch(const TFastList& l, const std::vector<std::string>& AbsentProbes) {
    for (int i = 0; i < l.Count(); ++i) {
        const int at = l.IndexOf(l[i]);
        ASSERT_GE(at, 0) << l[i];
        ASSERT_TRUE(SameTextAscii(l[at], l[i])) << l[i];
        if (l[i].find('=') != std::string::npos) {
            const int n = l.IndexOfName(l.Names(i));
            ASSERT_GE(n, 0) << l[i];
            ASSERT_TRUE(SameTextAscii(l.Names(n), l.Names(i))) << l[i];
        }
    }
    for (const std::string& p : AbsentProbes) {
        ASSERT_EQ(linearIndexOf(l, p), -1) << p;
        EXPECT_EQ(l.IndexOf(p), -1) << p;
        EXPECT_EQ(l.IndexOfName(p), linearIndexOfName(l, p)) << p;
    }
}

// Texts built from a few letters share hash codes often (the hash rotates by
// two bits and xors): these pairs hash alike and differ in text.
std::vector<std::pair<std::string, std::string>> collidingPairs(const TFastList& l, size_t Wanted) {
    std::map<int32_t, std::string> seen;
    std::vector<std::pair<std::string, std::string>> pairs;
    const std::string letters = "abcdefghijklmnop";
    for (char a : letters)
        for (char b : letters)
            for (char c : letters) {
                std::string s = {'k', a, b, c};
                const int32_t h = l.Hash().MakeHashCode(s);
                auto it = seen.find(h);
                if (it == seen.end()) {
                    seen.emplace(h, s);
                } else if (pairs.size() < Wanted) {
                    pairs.emplace_back(it->second, s);
                    seen.erase(it);
                }
            }
    return pairs;
}

struct UpkeepCase {
    const char* name;
    int count;
    // Puts item i into the list.
    std::function<void(TFastList&, int)> insert;
    std::function<std::string(int)> text;
};

TEST(FastListUpkeep, ManySingleInsertionsNeverRebuildOrResortWholeBuckets) {
    const std::vector<UpkeepCase> cases = {
        {"distinct texts at the end", 3000, [](TFastList& l, int i) { l.Add("item" + std::to_string(i)); },
         [](int i) { return "item" + std::to_string(i); }},
        {"one name for all (one bucket)", 3000, [](TFastList& l, int i) { l.Add("x =" + std::to_string(i)); },
         [](int i) { return "x =" + std::to_string(i); }},
        {"name=value pairs", 3000, [](TFastList& l, int i) { l.Add("n" + std::to_string(i) + "=v"); },
         [](int i) { return "n" + std::to_string(i) + "=v"; }},
        {"in the middle", 1500,
         [](TFastList& l, int i) { l.Insert(l.Count() / 2, "mid" + std::to_string(i)); },
         [](int i) { return "mid" + std::to_string(i); }},
        {"duplicates", 2000, [](TFastList& l, int i) { l.Add("dup" + std::to_string(i % 7)); },
         [](int i) { return "dup" + std::to_string(i % 7); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TFastList l;
        l.SetIndexTypes(ttAll);
        const int64_t rebuildsBefore = l.Hash().RebuildCount();
        for (int i = 0; i < k.count; ++i) {
            k.insert(l, i);
            // Looked up right after it went in, as the parse manager does.
            const int at = l.IndexOf(k.text(i));
            ASSERT_GE(at, 0) << i;
            ASSERT_TRUE(SameTextAscii(l[at], k.text(i))) << i;
        }
        EXPECT_EQ(l.Count(), k.count);
        EXPECT_EQ(l.Hash().RebuildCount(), rebuildsBefore);
        // Each insertion sorts its own new bind (one per indexed text type)
        // and nothing more.
        EXPECT_LE(l.Hash().SortedBindCount(), 2 * static_cast<int64_t>(k.count));
        expectAgreesWithLinearSearch(l, {"absent", "x", "item-1", "dup7"});
    }
}

TEST(FastListUpkeep, AbsentTextsThatCollideAreMissesWithoutRebuild) {
    TFastList l;
    l.SetIndexTypes(ttAll);
    const auto pairs = collidingPairs(l, 400);
    ASSERT_EQ(pairs.size(), 400u);
    std::vector<std::string> absent;
    for (const auto& p : pairs) {
        l.Add(p.first);
        l.Add(p.first + "=v");
        absent.push_back(p.second);
    }
    const int64_t rebuilds = l.Hash().RebuildCount();
    for (const auto& p : pairs) {
        ASSERT_EQ(l.Hash().MakeHashCode(p.first), l.Hash().MakeHashCode(p.second));
        EXPECT_EQ(l.IndexOf(p.second), -1) << p.second;
        EXPECT_EQ(l.IndexOfName(p.second), -1) << p.second;
        EXPECT_EQ(l.IndexOf(p.first), linearIndexOf(l, p.first)) << p.first;
    }
    EXPECT_EQ(l.Hash().RebuildCount(), rebuilds);
    expectAgreesWithLinearSearch(l, absent);
    // Once added, the other text of each pair is found at its own place.
    for (const auto& p : pairs) l.Add(p.second);
    for (const auto& p : pairs) EXPECT_EQ(l.IndexOf(p.second), linearIndexOf(l, p.second)) << p.second;
    EXPECT_EQ(l.Hash().RebuildCount(), rebuilds);
}

TEST(FastListUpkeep, EditsAfterManyInsertionsStayConsistent) {
    // Deletions, replacements, exchanges and a bulk update after thousands of
    // insertions: lookups agree with the linear search after each kind.
    TFastList l;
    l.SetIndexTypes(ttAll);
    for (int i = 0; i < 2000; ++i) l.Add((i % 3 == 0 ? "x =" : "k") + std::to_string(i));
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"delete every fifth", [&] { for (int i = l.Count() - 1; i >= 0; i -= 5) l.Delete(i); }},
        {"replace every seventh", [&] { for (int i = 0; i < l.Count(); i += 7) l.Put(i, "p" + std::to_string(i) + "=q"); }},
        {"exchange ends", [&] { l.Exchange(0, l.Count() - 1); }},
        {"bulk insert with lookups",
         [&] {
             l.BeginUpdate();
             for (int i = 0; i < 500; ++i) {
                 l.Insert(i, "b" + std::to_string(i));
                 EXPECT_EQ(l.IndexOf("b" + std::to_string(i)), i);
             }
             l.EndUpdate();
         }},
        {"insert at the front", [&] { for (int i = 0; i < 300; ++i) l.Insert(0, "f" + std::to_string(i)); }},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.first);
        e.second();
        expectAgreesWithLinearSearch(l, {"absent", "k", "x =", "b-1", "k1=v"});
    }
}

TEST(FastListUpkeep, TheParseManagersListAddsThousandsWithoutRebuilding) {
    struct ManagerCase {
        const char* name;
        std::function<std::string(int)> text;
        std::function<double(int)> value;
    };
    const std::vector<ManagerCase> cases = {
        {"sums", [](int i) { return "x + " + std::to_string(i); }, [](int i) { return 3.0 + i; }},
        // "x = i" texts all have the name "x ": one bucket of the name index.
        {"comparisons", [](int i) { return "x = " + std::to_string(i); }, [](int i) { return i == 3 ? -1.0 : 0.0; }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        double x = 3;
        TParser parser;
        parser.AddVariable("x", x);
        TParseManager* pm = parser.ParseManager();
        ASSERT_NE(pm, nullptr);
        pm->SetMaxCount(100000);
        auto* list = dynamic_cast<const TFastList*>(&pm->List());
        ASSERT_NE(list, nullptr);
        const int64_t rebuilds = list->Hash().RebuildCount();
        const int n = 3000;
        for (int i = 0; i < n; ++i) ASSERT_EQ(ValueAsExtended(pm->AsValue(k.text(i))), k.value(i)) << i;
        EXPECT_EQ(pm->Count(), n);
        EXPECT_EQ(list->Hash().RebuildCount(), rebuilds);
        EXPECT_LE(list->Hash().SortedBindCount(), 2 * static_cast<int64_t>(n));
        // Asked again, every text is found at its entry.
        for (int i = 0; i < n; i += 97) EXPECT_EQ(ValueAsExtended(pm->AsValue(k.text(i))), k.value(i)) << i;
        EXPECT_EQ(pm->Count(), n);
    }
}

}  // namespace
}  // namespace quor::test
