// The database comparison over in-memory tables: which identifiers differ,
// which are new, and the memo lines in their order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "apps/rostrel/database_compare.h"
#include "common/cost_vars.h"
#include "platform/access.h"
#include "platform/message_sink.h"
#include "test_util.h"

using namespace quor;

namespace {

using Rows = std::vector<std::vector<std::string>>;

const std::vector<std::string> kDescColumns = {"ID_Name", "Description", "SystemSizeDep", "Distribution",
                                               "BaselineSame"};
const std::vector<std::string> kValueColumns = {"ID_Name", "SystemSize", "XValue"};

// The source database of every case: alpha by size (two rows), beta one
// row, gamma by size (two rows), delta without value rows.
struct Tables {
    Rows desc = {{"alpha", "Hours", "Y", "Constant", "N"},
                 {"beta", "Cost", "N", "Constant", "Y"},
                 {"gamma", "Count", "Y", "Constant", "Y"},
                 {"delta", "Flag", "N", "Constant", "N"}};
    Rows values = {{"alpha", "1", "2.5"}, {"alpha", "2", "3"}, {"beta", "", "40"},
                   {"gamma", "1", "7"},   {"gamma", "2", "8"}};
};

MemoryDataset table(const char* name, const std::vector<std::string>& cols, const Rows& rows) {
    MemoryDataset d(name, cols);
    for (const auto& r : rows) d.addRow(r);
    return d;
}

struct CompareCase {
    const char* name;
    bool isBaseline;
    std::function<void(Tables&)> change;  // turns the source tables into the new ones
    std::vector<std::string> before;      // identifiers an earlier pass left in the differing list
    std::vector<std::string> memo;        // expected memo lines, in order
    std::vector<std::string> messages;    // expected message-sink lines
};

Rows::iterator rowOf(Rows& rows, const std::string& id) {
    for (auto it = rows.begin(); it != rows.end(); ++it)
        if ((*it)[0] == id) return it;
    throw std::runtime_error("no row " + id);
}

}  // namespace

TEST(FindDifferentVariables, TableOfCases) {
    const std::vector<CompareCase> cases = {
        {"identical", true, [](Tables&) {}, {}, {}, {}},
        {"identical option", false, [](Tables&) {}, {}, {}, {}},
        {"a description field", true, [](Tables& t) { (*rowOf(t.desc, "beta"))[1] = "Unit cost"; }, {},
         {"Different: beta"}, {}},
        // Found without regard to case, but the ID_Name field itself differs.
        {"letter case of ID_Name", true, [](Tables& t) { (*rowOf(t.desc, "gamma"))[0] = "Gamma"; }, {},
         {"Different: gamma"}, {}},
        {"a value", true, [](Tables& t) { t.values[1][2] = "3.5"; }, {}, {"Different: alpha"}, {}},
        // A value row for a new stratum: every shared row is equal.
        {"more value rows", true, [](Tables& t) { t.values.push_back({"gamma", "3", "9"}); }, {},
         {"Different: gamma"}, {}},
        {"fewer value rows", true, [](Tables& t) { t.values.erase(t.values.begin() + 1); }, {},
         {"Different: alpha"}, {}},
        // Value rows in another case are found, but their ID_Name field differs.
        {"value rows in another case", true,
         [](Tables& t) {
             for (auto& r : t.values)
                 if (r[0] == "alpha") r[0] = "ALPHA";
         },
         {}, {"Different: alpha"}, {}},
        // Missing with value rows: not located, and its rows meet none.
        {"missing variable", true,
         [](Tables& t) {
             t.desc.erase(rowOf(t.desc, "alpha"));
             std::erase_if(t.values, [](const auto& r) { return r[0] == "alpha"; });
         },
         {}, {"Different: alpha"}, {"Could not locate: alpha"}},
        {"missing variable without values", true, [](Tables& t) { t.desc.erase(rowOf(t.desc, "delta")); }, {}, {},
         {"Could not locate: delta"}},
        // A variable only the new database has is not a difference.
        {"new variable", true,
         [](Tables& t) {
             t.desc.push_back({"epsilon", "New", "N", "Constant", "N"});
             t.values.push_back({"epsilon", "", "1"});
         },
         {}, {}, {}},
        {"two changes, sorted", true,
         [](Tables& t) {
             (*rowOf(t.desc, "gamma"))[3] = "Uniform";
             t.values[0][2] = "2";
         },
         {}, {"Different: alpha", "Different: gamma"}, {}},
        {"marked Y under Option", false, [](Tables& t) { t.values[2][2] = "41"; }, {},
         {"Different: beta", "Baseline same: beta"}, {}},
        {"marked y under Option", false, [](Tables& t) { (*rowOf(t.desc, "gamma"))[4] = "y"; }, {},
         {"Different: gamma"}, {}},
        {"marked Y under Baseline", true, [](Tables& t) { t.values[2][2] = "41"; }, {}, {"Different: beta"}, {}},
        // A baseline-only change reaches the option pass through the shared
        // list; beta is marked "Y" in the option tables.
        {"baseline-only change under Option", false, [](Tables&) {}, {"beta", "zeta"},
         {"Different: beta", "Different: zeta", "Baseline same: beta"}, {}},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.name);
        Tables src, changed;
        c.change(changed);
        MemoryDataset srcDesc = table("InputDesc", kDescColumns, src.desc);
        MemoryDataset srcValues = table("InputValues", kValueColumns, src.values);
        MemoryDataset newDesc = table("InputDesc", kDescColumns, changed.desc);
        MemoryDataset newValues = table("InputValues", kValueColumns, changed.values);
        TStringList diff, same;
        MakeIdentifierList(diff);
        MakeIdentifierList(same);
        for (const auto& id : c.before) diff.Add(id);
        std::vector<std::string> memo;
        CollectingSink sink;
        ScopedMessageSink scoped(sink);
        FindDifferentVariables(srcDesc, srcValues, c.isBaseline, diff, same, newValues, newDesc,
                               [&](const std::string& l) { memo.push_back(l); });
        EXPECT_EQ(memo, c.memo);
        EXPECT_EQ(sink.messages(), c.messages);
    }
}

TEST(FindDifferentVariables, ColumnsInAnotherOrderAreRefusedNamingBothDatabases) {
    Tables t;
    MemoryDataset a = table("InputDesc", kDescColumns, t.desc);
    std::vector<std::string> swapped = {"ID_Name", "SystemSizeDep", "Description", "Distribution", "BaselineSame"};
    MemoryDataset b("InputDesc", swapped);
    const std::string err = testutil::errorOf([&] { CheckSameColumns(a, "old.accdb", b, "new.accdb"); });
    EXPECT_NE(err.find("\"InputDesc\""), std::string::npos) << err;
    EXPECT_NE(err.find("old.accdb"), std::string::npos) << err;
    EXPECT_NE(err.find("new.accdb"), std::string::npos) << err;
    // Letter case of a column name is no difference; a missing column is.
    MemoryDataset lower("InputDesc", {"id_name", "description", "systemsizedep", "distribution", "baselinesame"});
    EXPECT_NO_THROW(CheckSameColumns(a, "old", lower, "new"));
    MemoryDataset fewer("InputDesc", {"ID_Name", "Description", "SystemSizeDep", "Distribution"});
    EXPECT_THROW(CheckSameColumns(a, "old", fewer, "new"), EDatabaseCompareError);
}

TEST(FindNewVariables, ListsWhatOnlyTheNewSetHasSortedAndOnce) {
    auto set = [](const Rows& desc) {
        MemoryDataset d = table("InputDesc",
                                {"ID_Name", "SystemSizeDep", "SourceWaterDep", "LSLDep", "CCTDep", "SystemTypeDep",
                                 "Distribution"},
                                desc);
        MemoryDataset v("InputValues", {"ID_Name", "XValue"});
        return std::make_unique<TCostVars>(d, v, std::vector<std::string>{}, nullptr);
    };
    auto source = set({{"alpha", "N", "N", "N", "N", "N", "Constant"}, {"beta", "N", "N", "N", "N", "N", "Constant"}});
    auto changed = set({{"alpha", "N", "N", "N", "N", "N", "Constant"},
                        {"Zulu", "N", "N", "N", "N", "N", "Constant"},
                        {"Beta", "N", "N", "N", "N", "N", "Constant"}});
    TStringList list;
    MakeIdentifierList(list);
    list.Add("mike");  // left by the baseline pass: the option pass shows the union
    std::vector<std::string> memo;
    FindNewVariables(*source, *changed, list, [&](const std::string& l) { memo.push_back(l); });
    // Identifiers compare exactly ("Beta" is new), the list sorts without regard to case.
    EXPECT_EQ(memo, (std::vector<std::string>{"New: Beta", "New: mike", "New: Zulu"}));
}
