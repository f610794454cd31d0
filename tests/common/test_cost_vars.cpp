// The cost-variable set: order and names, fixed computed variables, chains,
// value arrays with sample values, lead-level bins, per-system probability
// outcomes, tap counts and the yearly schedules.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "test_util.h"
#include "common/cost_vars.h"
#include "common/distributions.h"
#include "common/random_giver.h"
#include "platform/numtext.h"
#include "platform/random.h"
#include "tests/common/cost_vars_test_util.h"

namespace quor {
namespace {

using testutil::errorOf;

using testutil::descTable;
using testutil::seedBefore;
using testutil::seedForNext;
using testutil::valueTable;

using Rows = std::vector<std::vector<std::string>>;

// Builds both tables from rows and returns the set on the heap, so tests can hold it and pass
// base.get() as another set's baseline.
std::unique_ptr<TCostVars> makeSet(const Rows& desc, const Rows& values, const std::vector<std::string>& sheet = {},
                                   const TCostVars* baseline = nullptr) {
    auto d = descTable(desc);
    auto v = valueTable(values);
    return std::make_unique<TCostVars>(d, v, sheet, baseline);
}

// A constant variable (code 299) without strata, and its value row.
std::vector<std::string> constDesc(const std::string& name, const std::string& lsl = "", const std::string& cct = "") {
    // The fourth and fifth columns are the LSL and CCT flags; the empty seventh column makes the
    // variable a constant.
    return {name, "", "", lsl, cct, "", ""};
}
std::vector<std::string> constValue(const std::string& name, const std::string& x) {
    // The seventh column is XValue, the value that a constant yields.
    return {name, "", "", "", "", "", x};
}

class CostVarsTest : public testutil::DrawStateTest {
protected:
    // Indexes a value array by the variable's fIDX; at() throws if the array is shorter, so a
    // missized array fails the test instead of reading past its end.
    static double at(const TCostVars& s, const TDoubleArray& a, const char* name) {
        return a.at(static_cast<std::size_t>(s.Item(name).fIDX));
    }
};

// The sheet holds an empty name, a name already in the database, a repeated name and an upper-case
// special name.
TEST_F(CostVarsTest, OrderIsDescriptionThenSheetThenFixedNames) {
    const std::vector<std::string> sheet = {"extra_one", "", "alpha", "extra_two", "extra_one", "P_SAL_TWO"};
    auto set = makeSet({constDesc("alpha"), constDesc("p_sal_one"), constDesc("beta")}, {}, sheet);
    // The expected order drops the empty entry, the second extra_one and the sheet's alpha, and
    // keeps each remaining name in order of first appearance.
    std::vector<std::string> want = {"alpha", "p_sal_one", "beta", "extra_one", "extra_two", "P_SAL_TWO"};
    const auto& fixed = TCostVars::FixedNames();
    // The fixed computed names are appended after the database and sheet names.
    ASSERT_EQ(fixed.size(), 128u);
    EXPECT_EQ(fixed.front(), "numb_ep");
    EXPECT_EQ(fixed[8], "pws_pop");
    EXPECT_EQ(fixed.back(), "p_grandfather_mand_child");
    want.insert(want.end(), fixed.begin(), fixed.end());
    // NumVars and DirectArray must agree with the full list.
    ASSERT_EQ(set->NumVars, static_cast<int32_t>(want.size()));
    ASSERT_EQ(set->DirectArray.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        // Each position holds its name, fIDX equals its position, and Find returns that same
        // pointer.
        EXPECT_EQ(set->DirectArray[i]->fID, want[i]) << i;
        EXPECT_EQ(set->DirectArray[i]->fIDX, static_cast<int32_t>(i));
        EXPECT_EQ(set->Find(want[i]), set->DirectArray[i]);
    }
    // Special names: nine, sorted, found without regard to case.
    EXPECT_EQ(set->SpecialVars,
              (std::vector<std::string>{"p_copper_ale", "p_lead_agg", "p_lead_ale", "p_sal_one", "p_sal_three",
                                        "p_sal_two", "p_source_chng", "p_treat_change", "p_wqp_chng"}));
    // Special status is given even when the set holds the name in upper case, as with P_SAL_TWO.
    EXPECT_TRUE(set->Item("p_sal_one").fImSpecial);
    EXPECT_TRUE(set->Item("P_SAL_TWO").fImSpecial);
    EXPECT_FALSE(set->Item("alpha").fImSpecial);
    // Names are exact: "Alpha" is another name.
    EXPECT_EQ(set->Find("Alpha"), nullptr);
    EXPECT_NE(errorOf([&] { set->Item("Alpha"); }).find("Item not found"), std::string::npos);
}

// A name may not appear both among the fixed names and in the database or sheet, nor twice in the
// database. A repeat of a database name on the sheet is simply skipped, as the ordering test
// shows.
TEST_F(CostVarsTest, RepeatedNamesAreRefused) {
    struct Case { Rows desc; std::vector<std::string> sheet; const char* name; };
    const Case cases[] = {
        {{constDesc("pws_pop")}, {}, "pws_pop"},             // a fixed computed name in the database
        {{constDesc("x")}, {"numb_ep"}, "numb_ep"},          // ... or on the sheet
        {{constDesc("x"), constDesc("x")}, {}, "x"},         // twice in the database
        {{constDesc("p_grandfather_mand_child")}, {}, "p_grandfather_mand_child"},
    };
    for (const Case& c : cases) {
        const std::string e = errorOf([&] { makeSet(c.desc, {}, c.sheet); });
        // rfind with position 0 checks that the message starts with the prefix.
        EXPECT_EQ(e.rfind("Duplicates not allowed", 0), 0u) << e;
        EXPECT_NE(e.find(std::string("\"") + c.name + "\""), std::string::npos) << e;
    }
}

// p_wqp_annual starts a chain, so every member of that chain must be present; the error names the
// missing p_wqp_six_red.
TEST_F(CostVarsTest, ChainsNeedAllTheirMembers) {
    const std::string e = errorOf([] { makeSet({constDesc("p_wqp_annual"), constDesc("p_wqp_triennial")}, {}); });
    EXPECT_EQ(e.rfind("Item not found", 0), 0u) << e;
    EXPECT_NE(e.find("p_wqp_six_red"), std::string::npos) << e;
    // Later members alone are no chain.
    auto set = makeSet({constDesc("p_bin2"), constDesc("p_bin3")}, {});
    EXPECT_EQ(set->Item("p_bin2").fNext, nullptr);
}

// In the chain nine, annual, triennial, the first member whose outcome is 1 keeps it and every
// member after it becomes 0. The description lists the chain out of order, so chain order comes
// from the names, not from the rows.
TEST_F(CostVarsTest, ChainMembersAfterAOneAreZeroed) {
    struct Case { const char* nine; const char* annual; const char* tri; double wNine, wAnnual, wTri; };
    // Probabilities 1 and 0 make the 0/1 outcomes certain.
    const Case cases[] = {
        {"1", "1", "1", 1, 0, 0},
        {"0", "1", "1", 0, 1, 0},
        {"0", "0", "1", 0, 0, 1},
        {"1", "0", "0", 1, 0, 0},
        {"0", "0", "0", 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto set = makeSet({constDesc("p_tap_triennial"), constDesc("p_tap_nine"), constDesc("p_tap_annual")},
                           {constValue("p_tap_nine", c.nine), constValue("p_tap_annual", c.annual),
                            constValue("p_tap_triennial", c.tri)});
        TDoubleArray a1, a2;
        // The arguments are stratum size 1, source 1, LSL 0, CCT 0, type 1, year 1 and bin edges
        // 10 and 15.
        set->FillValueArray(a1, a2, 1, 1, 0, 0, 1, 1, 10, 15, true, false, nullptr, true);
        // The failure context is the three probability strings, for example "011".
        const std::string ctx = std::string(c.nine) + c.annual + c.tri;
        EXPECT_EQ(at(*set, a1, "p_tap_nine"), c.wNine) << ctx;
        EXPECT_EQ(at(*set, a1, "p_tap_annual"), c.wAnnual) << ctx;
        EXPECT_EQ(at(*set, a1, "p_tap_triennial"), c.wTri) << ctx;
        // Zeroing also changes the variables' current values, not only the array entries.
        EXPECT_EQ(set->Item("p_tap_annual").fCurValue, c.wAnnual) << ctx;
        EXPECT_EQ(set->Item("p_tap_triennial").fCurValue, c.wTri) << ctx;
        // Raw values of zeroed members are zeroed too; the others keep the probability.
        EXPECT_EQ(at(*set, a2, "p_tap_nine"), std::stod(c.nine)) << ctx;
        // A zeroed member's raw entry is 0; an unzeroed member keeps its probability, for example
        // 1 for annual in case "011".
        EXPECT_EQ(at(*set, a2, "p_tap_annual"), c.wNine == 1 ? 0.0 : std::stod(c.annual)) << ctx;
        EXPECT_EQ(at(*set, a2, "p_tap_triennial"), (c.wNine == 1 || c.wAnnual == 1) ? 0.0 : std::stod(c.tri)) << ctx;
    }
}

// Stratum size 3 has no value rows here, so every variable falls back to its row without strata.
TEST_F(CostVarsTest, FillValueArraySizesArraysAndDrawsOncePerVariableInYearOne) {
    auto set = makeSet({{"u", "", "", "", "", "", "Uniform"}, constDesc("k"),
                        {"pp_lsl_replaced_one", "", "", "", "", "", "Uniform"}},
                       {{"u", "", "", "", "", "", "", "0", "8"}, constValue("k", "2.5"),
                        {"pp_lsl_replaced_one", "", "", "", "", "", "", "100", "200"}});
    // a2 starts longer than the set, to show that FillValueArray does not shrink it or touch
    // entries past the set.
    TDoubleArray a1, a2(200, -1.0);
    const uint32_t seed = 2024;
    setGlobalRandSeed(seed);
    set->FillValueArray(a1, a2, 3, 1, 0, 0, 1, 1, 10, 15, true, false, nullptr, false);
    EXPECT_EQ(a1.size(), static_cast<std::size_t>(set->NumVars));
    EXPECT_EQ(a2.size(), 200u);  // longer arrays are kept
    // Every variable drew exactly once, in order.
    uint32_t s = seed;
    auto next = [&] { s = s * 134775813u + 1u; return s / 4294967296.0; };
    // Uniform from 0 to 8, so the value is 8u.
    EXPECT_EQ(at(*set, a1, "u"), 8 * next());
    // The comma operator spends one number for the constant, which still draws once, and yields
    // 2.5.
    EXPECT_EQ(at(*set, a1, "k"), (next(), 2.5));
    // Uniform from 100 to 200, so the value is 100 + 100u.
    EXPECT_EQ(at(*set, a1, "pp_lsl_replaced_one"), 100 + 100 * next());
    // The fixed computed variables follow the three database variables and are filled with 0.
    for (std::size_t i = 3; i < static_cast<std::size_t>(set->NumVars); ++i) EXPECT_EQ(a1[i], 0.0);
    // Each fixed variable also used one number, so after the replay the seed must equal the
    // generator's.
    for (int i = 3; i < set->NumVars; ++i) next();
    EXPECT_EQ(globalRandSeed(), s);
    // The entry past the set keeps its -1.
    EXPECT_EQ(a2[199], -1.0);
    // Year 2: only the yearly variable is drawn; the others keep their entries.
    const double u1 = at(*set, a1, "u");
    // pp_lsl_replaced_one is redrawn in year 2; with u 0.5 it gives 100 + 100 * 0.5 = 150.
    setGlobalRandSeed(seedForNext(0.5));
    set->FillValueArray(a1, a2, 3, 1, 0, 0, 1, 2, 10, 15, true, false, nullptr, false);
    EXPECT_EQ(at(*set, a1, "u"), u1);
    EXPECT_EQ(at(*set, a1, "pp_lsl_replaced_one"), 150.0);
    // ForceDraw draws everything again.
    set->FillValueArray(a1, a2, 3, 1, 0, 0, 1, 2, 10, 15, true, true, nullptr, false);
    // The forced draw takes the next numbers from the stream that year 2 left, so u almost surely
    // changes from its year-one value.
    EXPECT_NE(at(*set, a1, "u"), u1);
}

TEST_F(CostVarsTest, SampleValuesOverrideDrawsInYearOneOnly) {
    // by_lsl has the LSL flag and a value row for LSL 1; by_cct has the CCT flag and a row for CCT
    // 0. The fill calls below use LSL 1 and CCT 0 to match these rows.
    auto set = makeSet({constDesc("plain"), constDesc("by_lsl", "Y"), constDesc("by_cct", "", "Y"),
                        {"pp_lsl_replaced_two", "", "", "", "", "", ""}, constDesc("p_sal_one"),
                        constDesc("p_lead_ale"), constDesc("p_plain")},
                       {constValue("plain", "1"), {"by_lsl", "", "", "1", "", "", "2"},
                        {"by_cct", "", "", "", "0", "", "3"}, constValue("pp_lsl_replaced_two", "4"),
                        constValue("p_sal_one", "0.9"), constValue("p_lead_ale", "0.9"), constValue("p_plain", "0.5")});
    // An entry under a variable's name replaces its value in a1, and an entry under the name plus
    // "_r" replaces its raw value in a2.
    const TNamedValues O = {{"plain", 10},         {"plain_r", 11},  {"by_lsl", 20},    {"by_cct", 30},
                            {"pp_lsl_replaced_two", 40}, {"p_sal_one", 0}, {"p_sal_one_r", 0.25},
                            {"p_plain", 0},        {"p_plain_r", 0.75}};
    // Fixed draws: every variable draws 0.3, but the special variables take
    // their own numbers from the giver: here 0.2 for p_sal_one, then 0.3.
    FixedDraws = true;
    struct Case { double u; double want; };
    // For p_sal_one, the outcome is recomputed from its "_r" value: 1 when 0.25 is at least the
    // giver's number. So u 0.2 and u 0.25 give 1, and u 0.3 gives 0.
    for (const Case& c : {Case{0.2, 1.0}, Case{0.3, 0.0}, Case{0.25, 1.0}}) {
        setGlobalRandSeed(seedForNext(c.u));
        RandomGiver.fBC = 0;
        TDoubleArray a1, a2;
        set->FillValueArray(a1, a2, 1, 1, 1, 0, 1, 1, 10, 15, true, false, &O, true);
        EXPECT_EQ(at(*set, a1, "p_sal_one"), c.want) << c.u;
        // The raw value takes p_sal_one_r, 0.25, rather than the drawn 0.9.
        EXPECT_EQ(at(*set, a2, "p_sal_one"), 0.25);
        // The second special variable has no "_r" entry: it keeps its draw
        // (0.9 >= 0.3 gives 1) but still used one number of the giver.
        EXPECT_EQ(at(*set, a1, "p_lead_ale"), 1.0);
        EXPECT_EQ(at(*set, a2, "p_lead_ale"), 0.9);
        // One giver number for each of the two special variables.
        EXPECT_EQ(RandomGiver.fBC, 2);
        // Ordinary variables take the entries under their names.
        EXPECT_EQ(at(*set, a1, "plain"), 10.0);
        EXPECT_EQ(at(*set, a2, "plain"), 11.0);
        EXPECT_EQ(at(*set, a1, "by_lsl"), 20.0);
        EXPECT_EQ(at(*set, a2, "by_lsl"), 2.0);  // no "by_lsl_r" entry: the draw stays
        EXPECT_EQ(at(*set, a1, "by_cct"), 30.0);
        EXPECT_EQ(at(*set, a1, "pp_lsl_replaced_two"), 40.0);
        // p_plain is not special, so its entries are used as given: 0 in a1 and 0.75 in a2, with
        // no recomputation.
        EXPECT_EQ(at(*set, a1, "p_plain"), 0.0);
        EXPECT_EQ(at(*set, a2, "p_plain"), 0.75);
        // The variables' own values are not changed.
        EXPECT_EQ(set->Item("plain").fCurValue, 1.0);
    }

    // Year 2 with ForceDraw: only variables neither by LSL, by CCT nor yearly.
    setGlobalRandSeed(seedForNext(0.2));
    TDoubleArray a1, a2;
    set->FillValueArray(a1, a2, 1, 1, 1, 0, 1, 2, 10, 15, true, true, &O, true);
    // plain still takes 10 from O in year 2.
    EXPECT_EQ(at(*set, a1, "plain"), 10.0);
    // by_lsl and by_cct take their own row values, 2 and 3, instead of O's entries.
    EXPECT_EQ(at(*set, a1, "by_lsl"), 2.0);
    EXPECT_EQ(at(*set, a1, "by_cct"), 3.0);
    // The yearly variable takes its constant, 4, not O's 40.
    EXPECT_EQ(at(*set, a1, "pp_lsl_replaced_two"), 4.0);
    EXPECT_EQ(at(*set, a1, "p_sal_one"), 1.0);
    EXPECT_EQ(at(*set, a1, "p_plain"), 0.0);

    // Year 2 without ForceDraw: nothing of O applies, and no giver number is taken.
    TDoubleArray b1(a1.size(), -5.0), b2(a2.size(), -5.0);
    RandomGiver.fBC = 0;
    set->FillValueArray(b1, b2, 1, 1, 1, 0, 1, 2, 10, 15, true, false, &O, true);
    EXPECT_EQ(at(*set, b1, "plain"), -5.0);
    EXPECT_EQ(at(*set, b1, "p_sal_one"), -5.0);
    // The yearly variable is still written, with its constant.
    EXPECT_EQ(at(*set, b1, "pp_lsl_replaced_two"), 4.0);
    EXPECT_EQ(RandomGiver.fBC, 0);
}

TEST_F(CostVarsTest, CallerSampleNamesAreFoundWithTheVariables) {
    auto set = makeSet({constDesc("plain")}, {constValue("plain", "1")});
    // Returns the first of three consecutive sample slots.
    const int32_t first = set->AddSampleNames({"col_1", "col_2", "plain"});
    // Names given again get slots of their own, after the others.
    EXPECT_EQ(set->AddSampleNames({"col_2"}), first + 3);
    // "other" is in the sample but has no slot yet, so nothing reads it until it is registered.
    const TNamedValues O = {{"plain", 10}, {"col_2", 22}, {"col_1", 21}, {"other", 5}};
    TDoubleArray a1, a2;
    set->FillValueArray(a1, a2, 1, 1, 0, 0, 1, 1, 10, 15, true, false, &O, true);
    // The set keeps the address of the caller's map, so O must stay alive while SampleValue is
    // read.
    EXPECT_EQ(set->BoundSample(), &O);
    ASSERT_NE(set->SampleValue(first), nullptr);
    EXPECT_EQ(*set->SampleValue(first), 21.0);
    EXPECT_EQ(*set->SampleValue(first + 1), 22.0);
    // A variable's name read by a caller as well: both get the value.
    EXPECT_EQ(*set->SampleValue(first + 2), 10.0);
    EXPECT_EQ(at(*set, a1, "plain"), 10.0);
    // The repeated col_2 slot reads the same entry as the first one.
    EXPECT_EQ(*set->SampleValue(first + 3), 22.0);

    // A sample lacking a name gives null there, even where the sample before
    // had the same names in the same order up to it.
    TNamedValues fewer = O;
    fewer.erase("col_1");
    fewer["col_3"] = 7;
    // fewer is a local map that outlives every read below.
    set->BindSample(fewer);
    // A missing name gives null rather than a value left over from the previous binding.
    EXPECT_EQ(set->SampleValue(first), nullptr);
    EXPECT_EQ(*set->SampleValue(first + 1), 22.0);
    EXPECT_EQ(*set->SampleValue(first + 2), 10.0);
    // Binding the first sample again finds everything again.
    set->BindSample(O);
    EXPECT_EQ(*set->SampleValue(first), 21.0);
    // Names added after a binding are found by the next.
    const int32_t later = set->AddSampleNames({"other"});
    set->BindSample(O);
    EXPECT_EQ(*set->SampleValue(later), 5.0);
    EXPECT_EQ(*set->SampleValue(first + 1), 22.0);
}

TEST_F(CostVarsTest, LeadLevelVariablesAreRedrawnIntoTheirBins) {
    Rows desc, values;
    for (const char* n : {"dist_lead_base_bin1", "dist_lead_base_bin2", "dist_lead_base_bin3"}) {
        desc.push_back({n, "Y", "", "", "", "", "Uniform"});
        // The values are drawn from 0 to 0.03 and multiplied by 1000, giving 0 to 30. The bins,
        // with edges 10 and 15, are: bin 1 above 15, bin 2 above 10 and up to 15, bin 3 up to 10.
        values.push_back({n, "2", "", "", "", "", "", "0", "0.03"});  // 0 to 30 in thousandths
    }
    auto set = makeSet(desc, values);
    // Several seeds, so the redraws into each bin are exercised from different streams.
    for (uint32_t seed : {1u, 77u, 123456u}) {
        setGlobalRandSeed(seed);
        TDoubleArray a1, a2;
        set->FillValueArray(a1, a2, 2, 1, 0, 0, 1, 1, 10, 15, true, false, nullptr, true);
        const double b1 = at(*set, a1, "dist_lead_base_bin1"), b2 = at(*set, a1, "dist_lead_base_bin2"),
                     b3 = at(*set, a1, "dist_lead_base_bin3");
        EXPECT_GT(b1, 15.0);
        EXPECT_GT(b2, 10.0);
        EXPECT_LE(b2, 15.0);
        EXPECT_LE(b3, 10.0);
        // Raw values as drawn; the variable keeps both multiplied.
        EXPECT_DOUBLE_EQ(at(*set, a2, "dist_lead_base_bin1") * 1000, b1);
        EXPECT_EQ(set->Item("dist_lead_base_bin2").fCurValue, b2);
        // The variable's raw value is also the multiplied one, unlike a2.
        EXPECT_DOUBLE_EQ(set->Item("dist_lead_base_bin2").fRawValue, b2);
    }
    // Under fixed draws every draw is 9: bins 1 and 2 cannot be reached.
    FixedDraws = true;
    TDoubleArray a1, a2;
    const std::string e = errorOf([&] {
        set->FillValueArray(a1, a2, 2, 1, 0, 1, 1, 1, 10, 15, true, false, nullptr, true);
    });
    EXPECT_NE(e.find("\"dist_lead_base_bin1\""), std::string::npos) << e;
    EXPECT_NE(e.find("bin 1 (above 15)"), std::string::npos) << e;
    EXPECT_NE(e.find("size 2, source 1, LSL 0, CCT 1, type 1"), std::string::npos) << e;
    EXPECT_NE(e.find("100000"), std::string::npos) << e;
    // A stratum without a row draws 0: bin 3 is reached, bin 1 never.
    FixedDraws = false;
    const std::string e2 = errorOf([&] {
        set->FillValueArray(a1, a2, 5, 1, 0, 0, 1, 1, 10, 15, true, false, nullptr, true);
    });
    // Stratum size 5 has no rows, so bin 1 is never reached and the error names size 5.
    EXPECT_NE(e2.find("size 5"), std::string::npos) << e2;
    // The single-bin draw: value in thousandths, stored values not multiplied.
    setGlobalRandSeed(9);
    // The arguments are bin 2, edges 10 and 15, then stratum size 2, source 1, LSL 0, CCT 0 and
    // type 1.
    const double v = set->Calculate_dist_lead_base(2, 10, 15, 2, 1, 0, 0, 1, true, false);
    EXPECT_GT(v, 10.0);
    EXPECT_LE(v, 15.0);
    // The returned value is in thousandths, while the variable's current value is the draw before
    // multiplication.
    EXPECT_DOUBLE_EQ(set->Item("dist_lead_base_bin2").fCurValue * 1000, v);
    // Stratum size 7 has no row, so bin 1 cannot be reached and the error names it.
    EXPECT_NE(errorOf([&] { set->Calculate_dist_lead_base(1, 10, 15, 7, 1, 0, 0, 1, true, false); }).find("bin 1"),
              std::string::npos);
    // Bin 4 has no variable name, and the error says so.
    EXPECT_EQ(errorOf([&] { set->Calculate_dist_lead_base(4, 10, 15, 2, 1, 0, 0, 1, true, false); }),
              "Cannot find dist_lead_base_bin in Calculate_dist_lead_base");
    auto none = makeSet({}, {});
    // An empty set lacks every bin variable; the error names the one asked for.
    EXPECT_EQ(errorOf([&] { none->Calculate_dist_lead_base(3, 10, 15, 2, 1, 0, 0, 1, true, false); }),
              "Cannot find dist_lead_base_bin3 in Calculate_dist_lead_base");
    EXPECT_EQ(errorOf([&] { none->Calculate_bin_distr(2, 1, 0, 0, 1, true, false); }),
              "Cannot find bin_distr in Calculate_bin_distr");
}

// The baseline and the option share the description, so only the value rows decide whether a
// baseline sample value is reused.
TEST_F(CostVarsTest, FillValueArray2TakesBaselineRowsAndScalesFreshLeadLevels) {
    Rows desc = {{"dist_lead_base_bin1", "", "", "", "", "", "Uniform"},
                 {"dist_lead_base_bin3", "", "", "", "", "", "Uniform"},
                 {"k", "", "", "", "", "", ""},
                 {"q", "", "", "", "", "", ""}};
    Rows values = {{"dist_lead_base_bin1", "", "", "", "", "", "", "0.0001", "0.03"},
                   {"dist_lead_base_bin3", "", "", "", "", "", "", "0.0001", "0.03"},
                   constValue("k", "7"),
                   constValue("q", "8")};
    auto base = makeSet(desc, values);
    // The option's bin1 row differs from the baseline's, so bin1 is drawn again instead of read
    // from the row.
    values[0] = {"dist_lead_base_bin1", "", "", "", "", "", "", "0.001", "0.03"};  // differs: fresh draw
    // q's row also differs, so q takes its own constant 9 and ignores the row's 80.
    values[3] = constValue("q", "9");
    auto opt = makeSet(desc, values, {}, base.get());
    const std::vector<std::string> cols = {"PWSID", "dist_lead_base_bin1", "dist_lead_base_bin3", "k", "q"};
    // The row gives values by column name; PWSID is not a variable.
    const std::vector<std::string> row = {"A", "22", "4.5", "70", "80"};
    TDoubleArray a1, a2;
    RandomGiver.fSC = 0;
    opt->FillValueArray2(a1, a2, 1, 1, 0, 0, 1, 1, 10, 15, true, false, cols, row);
    // A fresh draw from 0.001 to 0.03, multiplied by 1000, is redrawn into bin 1: above 15 and at
    // most 30.
    EXPECT_GT(at(*opt, a1, "dist_lead_base_bin1"), 15.0);  // fresh draw, in thousandths
    EXPECT_LE(at(*opt, a1, "dist_lead_base_bin1"), 30.0);
    // Unchanged rows take the baseline row's value as written, not multiplied: 4.5 lies in bin 3.
    EXPECT_EQ(at(*opt, a1, "dist_lead_base_bin3"), 4.5);  // baseline row, as written
    // k's row matches the baseline, so the row's 70 replaces the constant 7.
    EXPECT_EQ(at(*opt, a1, "k"), 70.0);
    EXPECT_EQ(at(*opt, a1, "q"), 8.0 + 1.0);
    EXPECT_GE(RandomGiver.fSC, 2);  // fresh draws are on the option side
    // A baseline value outside its bin cannot change by retrying.
    const std::vector<std::string> outside = {"A", "22", "12", "70", "80"};
    const std::string e = errorOf([&] {
        opt->FillValueArray2(a1, a2, 1, 1, 0, 0, 1, 1, 10, 15, true, false, cols, outside);
    });
    EXPECT_NE(e.find("\"dist_lead_base_bin3\""), std::string::npos) << e;
    EXPECT_NE(e.find("baseline sample's value 12"), std::string::npos) << e;
}

TEST_F(CostVarsTest, PerSystemProbabilityOutcomes) {
    const char* const weightNames[3][3] = {{"p_tap_nine", "p_tap_annual", "p_tap_triennial"},
                                           {"p_wqp_annual", "p_wqp_triennial", "p_wqp_six_red"},
                                           {"pbaseph", "pbasepo4", "pbasephpo4"}};
    Rows desc;
    for (const auto& group : weightNames)
        for (const char* n : group) desc.push_back(constDesc(n));
    for (const char* n : {"p_inventory", "baselinepo4dose", "baselineph_wph", "perc_lsl", "pbin2", "padjbin3",
                          "unrelated"})
        desc.push_back(constDesc(n));
    // One category draw is placed per case; the other groups weigh 0 (tap and
    // wqp then draw nothing, treatment draws but chooses none).
    struct Case { int group; double w1, w2, w3, u; int chosen; };  // chosen 0 = none
    const Case cases[] = {
        {0, 0.2, 0.3, 0.5, 0.45, 2},   // tap 0.2/0.3/0.5, u 0.45: annual
        {0, 0.25, 0.25, 0.5, 0.25, 2}, // u equal to the first sum: annual, u < c is strict
        {0, 0.2, 0.3, 0.5, 0.1, 1},
        {0, 0.2, 0.3, 0.5, 0.9, 3},
        {0, 0.1, 0.1, 0.2, 0.3, 2},    // normalised: 0.25/0.25/0.5
        {1, 0.5, 0.3, 0.2, 0.1, 1},
        {1, 0.5, 0.3, 0.2, 0.85, 3},
        {1, 2.0, 0.0, 2.0, 0.4999, 1},
        {2, 0.3, 0.2, 0.1, 0.7, 0},    // treatment weights are not normalised: none
        {2, 0.3, 0.2, 0.1, 0.55, 3},
        {2, 0.3, 0.2, 0.1, 0.29, 1},
        {2, 0.6, 0.3, 0.1, 0.95, 3},
    };
    for (const Case& c : cases) {
        Rows values;
        for (int g = 0; g < 3; ++g) {
            const double w[3] = {c.w1, c.w2, c.w3};
            // Only the case's group gets weights; the other two groups get 0.
            for (int k = 0; k < 3; ++k)
                values.push_back(constValue(weightNames[g][k], g == c.group ? formatGeneral(w[k]) : "0"));
        }
        for (auto [n, x] : {std::pair{"p_inventory", "0.5"}, {"baselinepo4dose", "2.5"}, {"baselineph_wph", "7.5"},
                            {"perc_lsl", "0.125"}, {"pbin2", "0.375"}, {"padjbin3", "0.625"}, {"unrelated", "5"}})
            values.push_back(constValue(n, x));
        auto set = makeSet(desc, values);
        // The preset fields show which fields the call resets and which it leaves alone.
        TPWS_p_valuesRec rec;
        rec.p_lsl = 7;
        rec.p_spec_req = 42;      // no such variable: kept
        rec.p_tap_triennial = 1;  // category fields are always reset
        rec.pbaseph = 1;
        rec.p_wqp_six_red = 1;
        // 15 variable draws (not "unrelated"), then the first category draw.
        setGlobalRandSeed(seedBefore(c.u, 15));
        RandomGiver.fBC = 0;
        set->Calculate_pws_p_values(1, 1, 0, 0, 1, false, rec, false);
        const std::string ctx = "group " + std::to_string(c.group) + " u " + formatGeneral(c.u);
        // Tap and wqp draws only when its weights are not all 0, while treatment always draws.
        // Group 0 or 1 gives 15 + 2 = 17 numbers; group 2 gives 15 + 1 = 16.
        EXPECT_EQ(RandomGiver.fBC, c.group == 2 ? 16 : 17) << ctx;
        const int32_t got[3][3] = {{rec.p_tap_nine, rec.p_tap_annual, rec.p_tap_triennial},
                                   {rec.p_wqp_annual, rec.p_wqp_triennial, rec.p_wqp_six_red},
                                   {rec.pbaseph, rec.pbasepo4, rec.pbasephpo4}};
        for (int g = 0; g < 3; ++g)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(got[g][k], (g == c.group && c.chosen == k + 1) ? 1 : 0) << ctx << " field " << g << k;
        EXPECT_EQ(rec.p_lsl, 7);
        EXPECT_EQ(rec.p_spec_req, 42);
        // Halves round to even: 0.5 to 0, 2.5 to 2, 7.5 to 8.
        EXPECT_EQ(rec.p_inventory, 0);      // 0.5 rounds to even
        EXPECT_EQ(rec.baselinepo4dose, 2);  // 2.5 -> 2
        EXPECT_EQ(rec.baselineph_wph, 8);   // 7.5 -> 8
        // The fractional fields are copied without rounding.
        EXPECT_EQ(rec.perc_lsl, 0.125);
        EXPECT_EQ(rec.ppBin2, 0.375);
        EXPECT_EQ(rec.ppAdjBin3, 0.625);
    }
}

TEST_F(CostVarsTest, PerSystemValuesRefuseUnroundableValuesAndReadBaselineValues) {
    // A normal variable has no parameter columns: its draws are NaN.
    auto bad = makeSet({{"p_b3", "", "", "", "", "", "Normal"}}, {{"p_b3", "", "", "", "", "", "1"}});
    TPWS_p_valuesRec rec;
    std::string e = errorOf([&] { bad->Calculate_pws_p_values(1, 1, 0, 0, 1, false, rec, false); });
    EXPECT_NE(e.find("\"p_b3\""), std::string::npos) << e;
    EXPECT_NE(e.find("NAN"), std::string::npos) << e;
    // 3e9 is above the largest int32_t, so rounding fails and the error names the variable.
    auto huge = makeSet({constDesc("baselineph_wocct")}, {constValue("baselineph_wocct", "3e9")});
    e = errorOf([&] { huge->Calculate_pws_p_values(1, 1, 0, 0, 1, false, rec, false); });
    EXPECT_NE(e.find("baselineph_wocct"), std::string::npos) << e;

    // Same-as-baseline with GetBaseCurValue: the baseline variable's last values, no draw.
    auto base = makeSet({{"p_spec_req", "", "", "", "", "", "Uniform"}, {"p_lsl", "", "", "", "", "", "Uniform"}},
                        {{"p_spec_req", "", "", "", "", "", "", "0", "10"}, {"p_lsl", "", "", "", "", "", "", "0", "1"}});
    // The eighth description column, "Y", ties each option variable to the baseline variable of
    // the same name.
    auto opt = makeSet({{"p_spec_req", "", "", "", "", "", "Uniform", "Y"}, {"p_lsl", "", "", "", "", "", "Uniform", "Y"}},
                       {{"p_spec_req", "", "", "", "", "", "", "0", "10"}, {"p_lsl", "", "", "", "", "", "", "0", "1"}},
                       {}, base.get());
    setGlobalRandSeed(seedForNext(0.35));
    double c = 0, r = 0;
    // With u 0.35, a uniform from 0 to 10 gives 3.5, which becomes the baseline variable's current
    // value.
    base->Item("p_spec_req").GetRandomValue(1, 1, 0, 0, 1, false, c, r, true);  // 3.5
    // The current value is set directly, without a draw.
    base->Item("p_lsl").fCurValue = 0.625;
    setGlobalRandSeed(11);
    RandomGiver.fBC = 0;
    opt->Calculate_pws_p_values(1, 1, 0, 0, 1, true, rec, true);
    // The baseline's 3.5 rounds half to even, giving 4.
    EXPECT_EQ(rec.p_spec_req, 4);  // 3.5 -> 4
    EXPECT_EQ(RandomGiver.fBC, 1);  // only the treatment draw
    // With both flags true, p_lsl returns the baseline's current value, 0.625, without drawing.
    EXPECT_EQ(opt->Calculate_p_lsl(1, 1, 0, 0, 1, true, true), 0.625);
    setGlobalRandSeed(seedForNext(0.25));
    // With the flags false, the option draws its own value: uniform from 0 to 1 with u 0.25.
    EXPECT_EQ(opt->Calculate_p_lsl(1, 1, 0, 0, 1, false, false), 0.25);
    setGlobalRandSeed(seedForNext(0.5));
    // The baseline set has no baseline of its own, so it draws: 0.5.
    EXPECT_EQ(base->Calculate_p_lsl(1, 1, 0, 0, 1, false, true), 0.5);
    // With no p_lsl variable, the result is 0.
    EXPECT_EQ(makeSet({}, {})->Calculate_p_lsl(1, 1, 0, 0, 1, true, false), 0.0);
}

TEST_F(CostVarsTest, NumberOfTapSamplesAtOrAboveTheActionLevel) {
    auto set = makeSet({}, {});
    for (double u : {0.001, 0.3, 0.5, 0.999}) {
        setGlobalRandSeed(seedForNext(u));
        // With probability 0, the count is 0 whatever u is.
        EXPECT_EQ(set->Calculate_Num_tap_ge_al(10, 0), 0.0) << u;
    }
    // Binomial(10, 0.3): cdf(2) = 0.3828, cdf(3) = 0.6496 (by hand).
    struct Case { double numb, prob, u, want; };
    // u 0.38 is below cdf(2) = 0.3828, so the count is 2; u 0.39 and u 0.5 lie between cdf(2) and
    // cdf(3), so it is 3. 10.5 taps give the same 3 as 10, and probability 1 gives all 20.
    for (const Case& c : {Case{10, 0.3, 0.5, 3}, Case{10, 0.3, 0.38, 2}, Case{10, 0.3, 0.39, 3},
                          Case{10.5, 0.3, 0.5, 3}, Case{20, 1.0, 0.5, 20}}) {
        setGlobalRandSeed(seedForNext(c.u));
        RandomGiver.fSC = 0;
        EXPECT_EQ(set->Calculate_Num_tap_ge_al(c.numb, c.prob), c.want) << c.u;
        // Each nonzero-probability call takes exactly one generator number.
        EXPECT_EQ(RandomGiver.fSC, 1);
    }
    FixedDraws = true;
    EXPECT_EQ(set->Calculate_Num_tap_ge_al(10, 0.3), 2.0);  // u = 0.3 < cdf(2)
}

TEST_F(CostVarsTest, ReplacementSchedules) {
    // The description order differs from the numbering, so each span's value comes from the
    // variable's name.
    auto set = makeSet({constDesc("pp_lsl_replaced_three"), constDesc("pp_lsl_replaced_one"),
                        constDesc("pp_lsl_replaced_two")},
                       {constValue("pp_lsl_replaced_one", "0.1"), constValue("pp_lsl_replaced_two", "0.2"),
                        constValue("pp_lsl_replaced_three", "0.3")});
    struct Case { std::string option; int32_t years; std::size_t size; std::vector<std::pair<int, double>> spans; };
    // spans: (last year, value) from year 4 on; entries after the last span stay -1.
    const Case cases[] = {
        {"Baseline", 60, 61, {{60, 0.1}}},
        {"Vesk", 60, 61, {{18, 0.1}, {24, 0.2}, {60, 0.3}}},
        {"baseline", 30, 40, {{18, 0.1}, {24, 0.2}, {30, 0.3}}},  // exact match only
        {"Vesk", 20, 25, {{18, 0.1}, {24, 0.2}}},                 // years 4..24 whatever aYrs is
        {"Baseline", 3, 4, {}},
    };
    for (const Case& c : cases) {
        // The -1 fill marks each year the call does not write.
        TDoubleArray a1(c.size, -1.0);
        setGlobalRandSeed(3);
        RandomGiver.fBC = 0;
        set->DrawLSLReplacementRates(1, 1, 0, 0, 1, c.years, c.option, a1);
        int year = 4;
        int draws = 0;
        // Walks each span's years, checking the value and counting one expected draw per year
        // written.
        for (auto [last, value] : c.spans) {
            for (; year <= last; ++year, ++draws) {
                EXPECT_EQ(a1[static_cast<std::size_t>(year)], value) << c.option << year;
            }
        }
        // Years 0 to 3 and every year after the last span must stay -1.
        for (std::size_t y = 0; y < a1.size(); ++y) {
            if (y < 4 || static_cast<int>(y) >= year) {
                EXPECT_EQ(a1[y], -1.0) << c.option << " year " << y;
            }
        }
        // One giver number per year written.
        EXPECT_EQ(RandomGiver.fBC, draws) << c.option;
    }
    // Writing past the end is refused before anything is drawn or written.
    for (auto [option, years, size] : {std::tuple{"Baseline", 60, 60}, {"Vesk", 20, 24}, {"Vesk", 60, 60}}) {
        TDoubleArray a1(static_cast<std::size_t>(size), -1.0);
        RandomGiver.fBC = 0;
        const std::string e = errorOf([&] { set->DrawLSLReplacementRates(1, 1, 0, 0, 1, years, option, a1); });
        EXPECT_NE(e.find("DrawLSLReplacementRates"), std::string::npos) << e;
        EXPECT_EQ(RandomGiver.fBC, 0);
        // Year 4 keeps its -1, so nothing was written before the refusal.
        EXPECT_EQ(a1[4], -1.0);
    }
}

TEST_F(CostVarsTest, YearlyProbabilityDraws) {
    auto set = makeSet({constDesc("p_source_chng"), constDesc("p_treat_change"),
                        {"pp_lsl_replaced_vol_pct", "", "", "", "", "", "Uniform"}},
                       {constValue("p_source_chng", "0.4"), constValue("p_treat_change", "0.2"),
                        {"pp_lsl_replaced_vol_pct", "", "", "", "", "", "", "0", "10"}});
    FixedDraws = true;  // u = 0.3
    TDoubleArray a1(11, -1.0);
    // p_source_chng, 0.4, is at least the fixed 0.3, so each of years 1 to 10 gets 1.
    set->DrawP_Source_Chng(1, 1, 0, 0, 1, 10, 1, "x", a1);  // 0.4 >= 0.3
    for (int y = 1; y <= 10; ++y) EXPECT_EQ(a1[static_cast<std::size_t>(y)], 1.0);
    // Year 0 is never written.
    EXPECT_EQ(a1[0], -1.0);
    set->DrawP_Source_Chng(1, 1, 0, 0, 1, 10, 2, "x", a1);  // 0.2 < 0.3
    for (int y = 1; y <= 10; ++y) EXPECT_EQ(a1[static_cast<std::size_t>(y)], 0.0);
    set->DrawP_Treat_Change(1, 1, 0, 0, 1, 5, 1, "x", a1);  // 0.2 < 0.3
    // With 5 years, the last year written is 5.
    EXPECT_EQ(a1[5], 0.0);
    TDoubleArray b(11, -1.0);
    set->DrawP_Source_Sig(1, 1, 0, 0, 1, 10, 1, "x", b);  // no such variable
    // Without the variable, the array is left untouched.
    EXPECT_EQ(b, TDoubleArray(11, -1.0));
    set->DrawPp_LSL_Replaced_Vol_Pct(1, 1, 0, 0, 1, 10, "x", b);
    // Uniform from 0 to 10 with u 0.3 gives 3 in every year.
    for (int y = 1; y <= 10; ++y) EXPECT_EQ(b[static_cast<std::size_t>(y)], 3.0);
    TDoubleArray shortArr(10, -1.0);
    // A 10-entry array has no index 10, so the call fails naming year 10 and writes nothing,
    // leaving year 1 at -1.
    EXPECT_NE(errorOf([&] { set->DrawP_Source_Chng(1, 1, 0, 0, 1, 10, 1, "x", shortArr); }).find("year 10"),
              std::string::npos);
    EXPECT_EQ(shortArr[1], -1.0);
}

}  // namespace
}  // namespace quor
