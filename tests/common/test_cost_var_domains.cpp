// Parameters outside their distribution's domain: drawn as given, and
// named, one line per variable and stratum, when the set is loaded; draws
// described for messages; variable databases with an empty table refused.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "test_util.h"
#include "common/cost_vars.h"
#include "platform/random.h"
#include "tests/common/cost_vars_test_util.h"

namespace quor {
namespace {

using testutil::descTable;
using testutil::errorOf;
using testutil::seedForNext;
using testutil::valueTable;

using Rows = std::vector<std::vector<std::string>>;

// An empty subclass of the shared draw-state fixture, so these tests report under their own suite
// name.
class DomainTest : public testutil::DrawStateTest {};

// One variable's description and value row, plus the substrings that its load warning must
// contain.
struct DomainCase {
    const char* name;
    const char* distribution;
    const char* bySize;  // "Y": the variable depends on the size class (row size 3)
    std::vector<std::string> values;  // XValue, MinValue, MaxValue, MostLikely, Custom
    std::vector<const char*> parts;   // what the warning must hold; none: no warning
};

// The cases down to the "Within their domains" comment must each produce exactly one warning; the
// rest must produce none. For example, u_bad has a uniform minimum 5 above maximum 2 in stratum
// size 3, so its warning names both bounds and the stratum.
const DomainCase kDomainCases[] = {
    {"u_bad", "Uniform", "Y", {"", "5", "2"}, {"\"u_bad\"", "stratum size 3", "minimum 5, maximum 2", "above the maximum 2"}},
    {"t_mode", "Triangular", "", {"", "1", "9", "12"}, {"\"t_mode\"", "mode 12 lies outside"}},
    {"t_minmax", "Triangular", "", {"", "9", "1", "4"}, {"minimum 9, maximum 1, mode 4", "minimum 9 is above"}},
    {"p_const", "", "", {"1.5"}, {"\"p_const\"", "value 1.5", "probability's value 1.5 lies outside 0 to 1"}},
    {"p_unif", "Uniform", "", {"", "-0.1", "0.4"}, {"probability's minimum -0.1 lies outside 0 to 1"}},
    {"c_nan", "Custom", "", {"", "", "", "", "0.5,NaN,0.5"}, {"point 2 is NAN, not a number", "0.5,NaN,0.5"}},
    {"c_sum", "Custom", "", {"", "", "", "", "0.2,0.3,0.4"}, {"points 0.2, 0.3, 0.4", "sum to 0.9, not 1"}},
    {"c_comma", "Custom", "", {"", "", "", "", "0,2 0,3 0,5"}, {"sum to 10, not 1", "decimal commas"}},
    {"c_none", "Custom", "", {"", "", "", "", ""}, {"no points"}},
    {"c_neg", "Custom", "", {"", "", "", "", "1.2,-0.2"}, {"point 2 is the negative probability -0.2"}},
    // Within their domains: no warning.
    {"ok_u", "Uniform", "Y", {"", "1", "2"}, {}},
    {"ok_t", "Triangular", "", {"", "1", "9", "4"}, {}},
    {"ok_flat", "Triangular", "", {"", "3", "3", "3"}, {}},
    {"p_ok", "", "", {"0.25"}, {}},
    {"p_tri", "Triangular", "", {"", "0.1", "0.9", "0.5"}, {}},
    {"c_ok", "Custom", "", {"", "", "", "", "0.2,0.3,0.5"}, {}},
    {"big", "", "", {"1e9"}, {}},  // not a probability: any value
};

// All cases load into one set, so the test also checks that warnings from different variables do
// not merge or leak into each other.
TEST_F(DomainTest, OneWarningPerVariableAndStratumNamingTheValues) {
    Rows desc, values;
    for (const DomainCase& c : kDomainCases) {
        // Description row: the name, the size flag in the second column and the distribution in
        // the seventh; an empty distribution means a constant.
        desc.push_back({c.name, c.bySize, "", "", "", "", c.distribution});
        // Value row: the name, stratum size "3" and four empty columns, then the case's parameters
        // from XValue onward.
        std::vector<std::string> row = {c.name, "3", "", "", "", ""};
        row.insert(row.end(), c.values.begin(), c.values.end());
        values.push_back(row);
    }
    auto d = descTable(desc);
    auto v = valueTable(values);
    // No sheet names and no baseline: only the description and value tables produce warnings.
    const TCostVars set(d, v, std::vector<std::string>{}, nullptr);
    std::size_t expected = 0;
    for (const DomainCase& c : kDomainCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> mine;
        // The name is matched with its quotes around it, so one case's name cannot match inside
        // another variable's warning.
        for (const std::string& w : set.Warnings)
            if (w.find("\"" + std::string(c.name) + "\"") != std::string::npos) mine.push_back(w);
        if (c.parts.empty()) {
            // The streamed front() is evaluated only on failure, when mine is not empty, so it is
            // never called on an empty vector.
            EXPECT_TRUE(mine.empty()) << mine.front();
            continue;
        }
        ++expected;
        // A failed ASSERT returns from the whole test, so the cases after it go unchecked.
        ASSERT_EQ(mine.size(), 1u);
        for (const char* part : c.parts) EXPECT_NE(mine[0].find(part), std::string::npos) << mine[0];
        // Every warning must point back to its InputValues row and state that the draw still uses
        // the values as given.
        EXPECT_NE(mine[0].find("InputValues row"), std::string::npos) << mine[0];
        EXPECT_NE(mine[0].find("drawn as given"), std::string::npos) << mine[0];
    }
    // The total must equal the number of warning cases, so no warning can exist that names no
    // case.
    EXPECT_EQ(set.Warnings.size(), expected);
}

// The set is built in an immediately invoked lambda, so the draws below share one loaded set.
TEST_F(DomainTest, OutOfDomainParametersDrawAsGiven) {
    auto set = [] {
        auto d = descTable({{"u", "", "", "", "", "", "Uniform"},
                            {"t", "", "", "", "", "", "Triangular"},
                            {"c", "", "", "", "", "", "Custom"},
                            {"n", "", "", "", "", "", "Custom"}});
        auto v = valueTable({{"u", "", "", "", "", "", "", "5", "2"},
                             {"t", "", "", "", "", "", "", "9", "1", "4"},
                             {"c", "", "", "", "", "", "", "", "", "", "0,2 0,3 0,5"},
                             {"n", "", "", "", "", "", "", "", "", "", "0.5,NaN,0.5"}});
        return std::make_unique<TCostVars>(d, v, std::vector<std::string>{}, nullptr);
    }();
    // Seeds the global generator so that its next uniform number is u, then returns the first
    // output of one draw.
    auto drawAt = [&](const char* name, double u) {
        setGlobalRandSeed(seedForNext(u));
        double c = 0, r = 0;
        // Only the first output, c, is checked; r receives the second output and is ignored.
        set->Item(name).GetRandomValue(1, 1, 0, 0, 1, true, c, r, true);
        return c;
    };
    // Uniform: min + (max - min) * u = 5 - 3 * 0.5.
    EXPECT_EQ(drawAt("u", 0.5), 3.5);
    // Triangular with min 9 above max 1: c = (4 - 9) / (1 - 9) = 0.625 > 0.5,
    // so 9 + sqrt(0.5 * (1 - 9) * (4 - 9)) = 9 + sqrt(20), as a float.
    EXPECT_EQ(drawAt("t", 0.5), static_cast<double>(static_cast<float>(9.0 + std::sqrt(20.0))));
    // "0,2 0,3 0,5" is read as six points 0, 2, 0, 3, 0, 5: the running sum
    // passes 0.1 at the second.
    EXPECT_EQ(drawAt("c", 0.1), 2.0);
    // A NaN point makes every later sum NaN: the last index.
    EXPECT_EQ(drawAt("n", 0.9), 3.0);
    // With u 0.3, the first running sum, 0.5, already passes u before the NaN is reached, so the
    // first index is chosen.
    EXPECT_EQ(drawAt("n", 0.3), 1.0);
}

// The first draw-description argument is the stratum size and the second is the source. t depends
// on both; k and c depend on neither.
TEST_F(DomainTest, DrawsAreDescribedWithStratumDistributionAndParameters) {
    auto d = descTable({{"t", "Y", "Y", "", "", "", "Triangular"},
                        {"k", "", "", "", "", "", ""},
                        {"c", "", "", "", "", "", "Custom"}});
    auto v = valueTable({{"t", "3", "2", "", "", "", "", "1", "0", "2"},
                         {"k", "", "", "", "", "", "7.5"},
                         {"c", "", "", "", "", "", "", "", "", "", "0.2,0.8"}});
    const TCostVars set(d, v, std::vector<std::string>{}, nullptr);
    // The parameters are printed as given, even though the minimum is above the maximum and the
    // mode is outside them.
    EXPECT_EQ(set.Item("t").DescribeDraw(3, 2, 1, 0, 1),
              "\"t\" (stratum size 3, source 2; triangular minimum 1, maximum 0, mode 2)");
    // Size 4 has no value row, so the description says so instead of listing parameters.
    EXPECT_EQ(set.Item("t").DescribeDraw(4, 2, 1, 0, 1), "\"t\" (stratum size 4, source 2; no value row)");
    // k has no size flag, so size 3 is reported as the stratum of all systems.
    EXPECT_EQ(set.Item("k").DescribeDraw(3, 2, 1, 0, 1), "\"k\" (stratum of all systems; constant value 7.5)");
    EXPECT_EQ(set.Item("c").DescribeDraw(1, 1, 0, 0, 1), "\"c\" (stratum of all systems; custom points 0.2, 0.8)");
}

// A custom variable with no points loads with a warning but cannot be drawn: the draw throws.
TEST_F(DomainTest, DrawErrorsNameTheVariableAndStratum) {
    auto d = descTable({{"c", "Y", "", "", "", "", "Custom"}});
    // Stratum size 2 with an empty custom column.
    auto v = valueTable({{"c", "2", "", "", "", "", "", "", "", "", ""}});
    TCostVars set(d, v, std::vector<std::string>{}, nullptr);
    // Loading produces only the "no points" warning; the error comes from the draw itself.
    ASSERT_EQ(set.Warnings.size(), 1u);
    double c = 0, r = 0;
    // errorOf returns the text of the error thrown by the draw, for the substring checks below.
    const std::string e = errorOf([&] { set.Item("c").GetRandomValue(2, 1, 0, 0, 1, true, c, r, true); });
    EXPECT_NE(e.find("Custom distribution without points"), std::string::npos) << e;
    EXPECT_NE(e.find("\"c\""), std::string::npos) << e;
    EXPECT_NE(e.find("size 2"), std::string::npos) << e;
}

// Reads real database fixtures from QUOR_FIXTURES_DIR, each with one of the two tables left empty.
TEST(VariableDatabaseTables, AnEmptyTableIsAnErrorNamingDatabaseAndTable) {
    const std::string dir = std::string(QUOR_FIXTURES_DIR) + "/costvars/";
    struct Case {
        const char* file;
        const char* table;
    };
    // One fixture has an empty description table and the other an empty values table; each must be
    // named in its own error.
    for (const Case& c : {Case{"empty_desc_vars.accdb", "InputDesc"}, Case{"empty_values_vars.accdb", "InputValues"}}) {
        const std::string e = errorOf([&] { TCostVars::FromDatabase(dir + c.file, nullptr); });
        EXPECT_NE(e.find(c.file), std::string::npos) << e;
        // The error must name the empty table in quotes, so the user can tell which of the two
        // tables to fill.
        EXPECT_NE(e.find("table \"" + std::string(c.table) + "\" holds no row"), std::string::npos) << e;
    }
}

}  // namespace
}  // namespace quor
