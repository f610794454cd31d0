// One cost variable: strata keys, parameters per distribution, custom
// points, probability outcomes, linked baseline variables, seeds and the
// entry-point and two-row draws.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <tuple>

#include "test_util.h"
#include "common/cost_vars.h"
#include "common/distributions.h"
#include "common/random_giver.h"
#include "platform/random.h"
#include "tests/common/cost_vars_test_util.h"

namespace quor {
namespace {

using testutil::errorOf;

using testutil::descTable;
using testutil::seedForNext;
using testutil::uniformAfter;
using testutil::valueTable;

using Rows = std::vector<std::vector<std::string>>;

// Builds a TCostVars set from in-memory tables, padding each description row to the eight
// InputDesc columns (BaselineSame included) and each value row to the eleven InputValues columns.
// A non-null baseline links the new set's variables to that set's variables of the same name.
std::unique_ptr<TCostVars> makeSet(const Rows& desc, const Rows& values, const TCostVars* baseline = nullptr,
                                   const std::vector<std::string>& sheet = {}) {
    auto d = descTable(desc);
    auto v = valueTable(values);
    return std::make_unique<TCostVars>(d, v, sheet, baseline);
}

// Through DrawStateTest each test starts with FixedDraws off and UseSystemRandom on, and finds the
// process-wide seed restored afterwards. Tests that move RandomGiver counters or the seed
// therefore leave no trace for the next test.
class CostVarTest : public testutil::DrawStateTest {
protected:
    // One plain draw at uniform number u (baseline side).
    static std::pair<double, double> drawAt(TCostVar& v, double u, bool probs01, int32_t sz = 1, int32_t src = 1,
                                            int32_t lsl = 0, int32_t cct = 0, int32_t type = 1) {
        // Sets the seed so that the one number the draw takes is the uniform value nearest u, so
        // expected values can be worked out from u by hand.
        setGlobalRandSeed(seedForNext(u));
        double c = -1, r = -1;
        v.GetRandomValue(sz, src, lsl, cct, type, probs01, c, r, true);
        return {c, r};
    }
};

// Each dependency marked "Y" adds its stratum value times a fixed weight: type 10^8, size 10^6,
// source 10^4, LSL 10^2, CCT 1. For the first case that is 2*10^8 + 9*10^6 + 2*10^4 + 1*100 + 1 =
// 209020101.
TEST_F(CostVarTest, MakeIdWeighsEachDependency) {
    struct Case { const char* size; const char* src; const char* lsl; const char* cct; const char* type;
                  int32_t aSz, aSrc, aLSL, aCCT, aType, want; };
    // In the last case the expected key is the unsigned product cast to int32: 2200000000 - 2^32 =
    // -2094967296.
    const Case cases[] = {
        {"Y", "Y", "Y", "Y", "Y", 9, 2, 1, 1, 2, 209020101},
        {"N", "N", "N", "N", "N", 9, 2, 1, 1, 2, 0},
        {"Y", "", "", "", "", 3, 2, 1, 1, 2, 3000000},
        {"", "Y", "", "", "", 3, 2, 1, 1, 2, 20000},
        {"", "", "Y", "", "", 3, 2, 1, 1, 2, 100},
        {"", "", "", "Y", "", 3, 2, 1, 1, 2, 1},
        {"", "", "", "", "Y", 3, 2, 1, 1, 2, 200000000},
        {"y", "yes", "Y ", "N", "Y", 3, 2, 1, 1, 1, 100000000},  // only "Y" counts
        {"Y", "Y", "Y", "Y", "Y", 0, 0, 0, 0, 0, 0},
        // 21 * 10^8 wraps in signed 32-bit arithmetic.
        {"", "", "", "", "Y", 0, 0, 0, 0, 21, static_cast<int32_t>(2100000000u)},
        {"", "", "", "", "Y", 0, 0, 0, 0, 22, static_cast<int32_t>(2200000000u)},
    };
    // Each case gets a fresh set with one variable, no distribution and no value rows, because
    // MakeId reads only the dependency marks.
    for (const Case& c : cases) {
        auto set = makeSet({{"v", c.size, c.src, c.lsl, c.cct, c.type, ""}}, {});
        EXPECT_EQ(set->Item("v").MakeId(c.aSz, c.aSrc, c.aLSL, c.aCCT, c.aType), c.want)
            << c.size << c.src << c.lsl << c.cct << c.type;
    }
}

// Distribution names are matched without regard to case but not with a trailing space:
// "triangular" gives 302, "Custom" 318, and "TRIANGULAR " falls back to 299 like an empty name.
TEST_F(CostVarTest, CreateFromDescriptionRow) {
    auto set = makeSet({{"P_Lead", "Y", "N", "Y", "", "", "triangular"},
                        {"pp_lsl_replaced_two", "", "", "", "", "", "UNIFORM"},
                        {"PP_LSL_REPLACED_ONE", "", "", "", "", "", "Custom"},
                        {"plain", "", "", "", "", "", "TRIANGULAR "}},
                       {});
    const TCostVar& p = set->Item("P_Lead");
    EXPECT_EQ(p.fIDR, "P_Lead_r");
    EXPECT_TRUE(p.fBySize);
    EXPECT_FALSE(p.fBySource);
    EXPECT_TRUE(p.fByLSL);
    EXPECT_FALSE(p.fByCCT);
    EXPECT_EQ(p.fDistType, 302);
    EXPECT_TRUE(p.fImAProb);
    EXPECT_FALSE(p.fChangesYearly);
    EXPECT_FALSE(p.fSameBaseline);
    // The seed is the name seed of the lower-cased name. NameSeed sums character codes after
    // lower-casing, so "AbC" gives 97+98+99 = 294 and "p_1" gives 112+95+49 = 256.
    EXPECT_EQ(p.fSeedValue, TCostVar::NameSeed("p_lead"));
    EXPECT_EQ(TCostVar::NameSeed("AbC"), 97 + 98 + 99);
    EXPECT_EQ(TCostVar::NameSeed("p_1"), 112 + 95 + 49);
    EXPECT_TRUE(set->Item("pp_lsl_replaced_two").fChangesYearly);
    EXPECT_FALSE(set->Item("PP_LSL_REPLACED_ONE").fChangesYearly);  // exact name only
    EXPECT_TRUE(set->Item("PP_LSL_REPLACED_ONE").fImAProb == false);
    EXPECT_EQ(set->Item("PP_LSL_REPLACED_ONE").fDistType, 318);
    EXPECT_EQ(set->Item("plain").fDistType, 299);
    // Computed variables: code 299, a zero row, never a probability variable.
    const TCostVar& z = set->Item("p_fail");
    EXPECT_EQ(z.fDistType, 299);
    EXPECT_FALSE(z.fImAProb);
    ASSERT_EQ(z.fData.size(), 1u);
    EXPECT_EQ(z.fData.count(0), 1u);
}

// Value rows are filed under the key that MakeId gives for their strata, counting only the columns
// the variable depends on. t depends on source alone, so its row (size 1, source 2, LSL 0, CCT 1,
// type 1) lands at 2*10^4 = 20000.
TEST_F(CostVarTest, ParametersPerDistributionAndStratum) {
    // Which value columns fill p1..p3 depends on the distribution. With no distribution, XValue
    // goes to p1. Triangular takes Min, Max and MostLikely. Uniform and beta take Min and Max, so
    // the uniform row's MostLikely of 15 is dropped. Normal reads none of them.
    auto set = makeSet(
        {{"c", "Y", "", "", "", "", ""},
         {"t", "", "Y", "", "", "", "Triangular"},
         {"u", "", "", "", "", "Y", "Uniform"},
         {"b", "", "", "Y", "", "", "Beta"},
         {"n", "", "", "", "", "", "Normal"}},
        {{"c", "2", "", "", "", "", "12.5", "1", "2", "3"},
         {"c", "3", "", "", "", "", "", "1", "2", "3"},  // empty XValue reads as 0
         {"t", "1", "2", "0", "1", "1", "9", "0.5", "4", "1.5"},
         {"u", "", "", "", "", "2", "9", "10", "20", "15"},
         {"b", "", "", "1", "", "", "9", "2", "5", "7"},
         {"n", "", "", "", "", "", "9", "1", "2", "3"},
         {"ghost", "", "", "", "", "", "5"}});  // not described: ignored
    // fData.at throws for a key with no row, so each lookup also shows that the key exists.
    auto params = [&](const char* name, int32_t key) { return set->Item(name).fData.at(key); };
    EXPECT_EQ(params("c", 2000000).p1, 12.5);
    EXPECT_EQ(params("c", 2000000).p2, 0.0);
    EXPECT_EQ(params("c", 3000000).p1, 0.0);
    EXPECT_EQ(params("t", 20000).p1, 0.5);
    EXPECT_EQ(params("t", 20000).p2, 4.0);
    EXPECT_EQ(params("t", 20000).p3, 1.5);
    EXPECT_EQ(params("u", 200000000).p1, 10.0);
    EXPECT_EQ(params("u", 200000000).p2, 20.0);
    EXPECT_EQ(params("u", 200000000).p3, 0.0);
    EXPECT_EQ(params("b", 100).p1, 2.0);
    EXPECT_EQ(params("b", 100).p2, 5.0);
    EXPECT_EQ(params("n", 0).p1, 0.0);  // no parameter columns for normal
    EXPECT_EQ(set->Find("ghost"), nullptr);

    // A variable that depends on nothing answers every stratum from key 0.
    auto one = makeSet({{"k", "", "", "", "", "", ""}}, {{"k", "4", "2", "1", "1", "2", "7.5"}});
    // A variable with no dependencies has its row at key 0 whatever strata the row names, and a
    // draw in any stratum, even all zeros, returns that fixed 7.5.
    for (auto [sz, src, lsl, cct, type] : {std::tuple{1, 1, 0, 0, 1}, {9, 2, 1, 1, 2}, {0, 0, 0, 0, 0}}) {
        auto [c, r] = drawAt(one->Item("k"), 0.5, true, sz, src, lsl, cct, type);
        EXPECT_EQ(c, 7.5);
        EXPECT_EQ(r, 7.5);
    }
    // GetCostVarParams copies p1..p3, three zeros for a stratum without a row.
    TCostVar& t = set->Item("t");
    // Source 2 maps to key 20000, which holds t's row. Source 1 maps to key 10000, which has no
    // row, so all three parameters come back 0.
    t.GetCostVarParams(1, 2, 0, 0, 1);
    EXPECT_EQ(t.fCostVarParams.p3, 1.5);
    t.GetCostVarParams(1, 1, 0, 0, 1);
    EXPECT_EQ(t.fCostVarParams.p1, 0.0);
    EXPECT_EQ(t.fCostVarParams.p3, 0.0);
}

// Both rows reduce to key 10000 because size is not a dependency. The message must begin with
// "Duplicates not allowed" and name the variable, the key and the second row, counted from 1.
TEST_F(CostVarTest, DuplicateStrataAreRefused) {
    // Two sizes for a variable that does not depend on size give one key.
    const std::string e1 = errorOf([] {
        makeSet({{"v", "", "Y", "", "", "", ""}}, {{"v", "1", "1", "", "", "", "1"}, {"v", "2", "1", "", "", "", "2"}});
    });
    EXPECT_EQ(e1.rfind("Duplicates not allowed", 0), 0u) << e1;
    EXPECT_NE(e1.find("\"v\""), std::string::npos) << e1;
    EXPECT_NE(e1.find("10000"), std::string::npos) << e1;
    EXPECT_NE(e1.find("InputValues row 2"), std::string::npos) << e1;
    // Distinct keys are fine.
    EXPECT_NO_THROW(makeSet({{"v", "Y", "", "", "", "", ""}},
                            {{"v", "1", "1", "", "", "", "1"}, {"v", "2", "1", "", "", "", "2"}}));
}

// Size 5 maps to key 5000000, which has no row, so both outputs are 0. The seed still advances
// exactly once, to 777*134775813+1 modulo 2^32, so draws that follow stay in step.
TEST_F(CostVarTest, DrawForAStratumWithoutARowGivesZeroAndConsumesOneNumber) {
    auto set = makeSet({{"v", "Y", "", "", "", "", "Uniform"}}, {{"v", "2", "", "", "", "", "", "1", "3"}});
    TCostVar& v = set->Item("v");
    setGlobalRandSeed(777);
    double c = -1, r = -1;
    v.GetRandomValue(5, 1, 0, 0, 1, true, c, r, true);
    EXPECT_EQ(c, 0.0);
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(globalRandSeed(), 777u * 134775813u + 1u);
    // The row's stratum: 1 + 2u.
    auto [c2, r2] = drawAt(v, 0.25, true, 2);
    EXPECT_EQ(c2, 1.5);
    EXPECT_EQ(r2, 1.5);
}

// p_x is treated as a probability variable and x is not, though both rows hold 0.4. The cases sit
// just either side of 0.4 to pin down the comparison.
TEST_F(CostVarTest, ProbabilityVariableOutcome) {
    auto set = makeSet({{"p_x", "", "", "", "", "", ""}, {"x", "", "", "", "", "", ""}},
                       {{"p_x", "", "", "", "", "", "0.4"}, {"x", "", "", "", "", "", "0.4"}});
    struct Case { double u; bool probs01; double cur; };
    // With probs01 the outcome is 1 when u is at most the probability (0.399) and 0 when it is
    // above (0.401). Without probs01 the probability itself is returned.
    const Case cases[] = {{0.25, true, 1.0}, {0.5, true, 0.0}, {0.399, true, 1.0}, {0.401, true, 0.0},
                          {0.25, false, 0.4}, {0.5, false, 0.4}};
    for (const Case& c : cases) {
        auto [cur, raw] = drawAt(set->Item("p_x"), c.u, c.probs01);
        EXPECT_EQ(cur, c.cur) << c.u << " " << c.probs01;
        EXPECT_EQ(raw, 0.4);
        // Not a probability variable: never turned into 0/1.
        auto [cur2, raw2] = drawAt(set->Item("x"), c.u, c.probs01);
        EXPECT_EQ(cur2, 0.4);
        EXPECT_EQ(raw2, 0.4);
    }
    // GetCurValue hands back the raw value of the last draw, here 0.4.
    double c = 0, r = 0;
    set->Item("p_x").GetCurValue(c, r);
    EXPECT_EQ(r, 0.4);
}

// Custom points are read as a list of weights; quotes, spaces and a leading '.' or exponent are
// accepted. A draw returns a 1-based index found on the running sums.
TEST_F(CostVarTest, CustomPoints) {
    auto set = makeSet({{"c", "", "", "", "", "", "Custom"},
                        {"c9", "", "", "", "", "", "ICUSTOM"},
                        {"p_c", "", "", "", "", "", "custom"},
                        {"q", "", "", "", "", "", "Custom"}},
                       {{"c", "", "", "", "", "", "", "", "", "", "0.2,0.3,0.5"},
                        {"c9", "", "", "", "", "", "", "", "", "", " 0.2, 0.3 \"0.4\""},
                        {"p_c", "", "", "", "", "", "", "", "", "", "0.2,0.3,0.5"},
                        {"q", "", "", "", "", "", "", "", "", "", "1e-1,.9"}});
    EXPECT_EQ(set->Item("c").fData.at(0).CustomPoints, (std::vector<double>{0.2, 0.3, 0.5}));
    EXPECT_EQ(set->Item("c9").fData.at(0).CustomPoints, (std::vector<double>{0.2, 0.3, 0.4}));
    EXPECT_EQ(set->Item("q").fData.at(0).CustomPoints, (std::vector<double>{0.1, 0.9}));
    struct Case { const char* var; double u; double want; };
    // For c the running sums are 0.2, 0.5 and 1.0: u up to 0.2 gives 1, up to 0.5 gives 2, and
    // above that 3. For c9 the sums end at 0.9, yet u of 0.91 and 0.95 still give the last index,
    // 3.
    const Case cases[] = {{"c", 0.45, 2}, {"c", 0.5, 2}, {"c", 0.1, 1}, {"c", 0.2, 1}, {"c", 0.51, 3},
                          {"c", 0.99, 3}, {"c9", 0.95, 3}, {"c9", 0.91, 3}, {"c9", 0.85, 3}, {"c9", 0.45, 2}};
    for (const Case& c : cases) {
        auto [cur, raw] = drawAt(set->Item(c.var), c.u, true);
        EXPECT_EQ(cur, c.want) << c.var << " at " << c.u;
        EXPECT_EQ(raw, c.want);
    }
    // A probability variable of code 318 always ends with 1 under SetProbsTo01.
    for (double u : {0.05, 0.45, 0.99}) {
        auto [cur, raw] = drawAt(set->Item("p_c"), u, true);
        EXPECT_EQ(cur, 1.0) << u;
        EXPECT_GE(raw, 1.0);
    }
    // Items that are not numbers, and empty items between commas.
    for (const char* bad : {"0.2,abc", "0.2,,0.3", "0.2,"}) {
        const std::string e = errorOf([&] {
            makeSet({{"c", "", "", "", "", "", "Custom"}}, {{"c", "", "", "", "", "", "", "", "", "", bad}});
        });
        EXPECT_NE(e.find("is not a valid floating point value"), std::string::npos) << bad << ": " << e;
        EXPECT_NE(e.find("\"c\""), std::string::npos) << e;
    }
    // No points: refused at the draw, naming the variable and stratum.
    auto empty = makeSet({{"c", "Y", "", "", "", "", "Custom"}}, {{"c", "4", "", "", "", "", "", "", "", "", ""}});
    // An empty Custom cell builds without complaint and is refused only at the draw, where the
    // message gives the stratum (size 4).
    const std::string e = errorOf([&] { drawAt(empty->Item("c"), 0.5, true, 4); });
    EXPECT_NE(e.find("without points"), std::string::npos) << e;
    EXPECT_NE(e.find("size 4"), std::string::npos) << e;
}

// Until a seed is armed, draws use the process-wide sequence, so results depend on whatever ran
// before.
TEST_F(CostVarTest, FirstDrawKeepsTheCallersSequenceUnlessACustomSeedIsArmed) {
    auto set = makeSet({{"Uv", "", "", "", "", "", "Uniform"}}, {{"Uv", "", "", "", "", "", "", "0", "1"}});
    TCostVar& v = set->Item("Uv");
    // Fresh set: no reseeding; the draw continues the caller's sequence.
    setGlobalRandSeed(4242);
    double c = 0, r = 0;
    v.GetRandomValue(1, 1, 0, 0, 1, true, c, r, true);
    EXPECT_EQ(c, uniformAfter(4242));
    // Armed: the first draw reseeds with PWSSeed + name seed, the next continues.
    set->ResetRandomSeeds(1000);
    EXPECT_FALSE(v.fSeedSet);
    EXPECT_EQ(v.fUseSeed, 1000 + ('u' + 'v'));
    setGlobalRandSeed(99);
    v.GetRandomValue(1, 1, 0, 0, 1, true, c, r, true);
    const uint32_t s0 = 1000 + 'u' + 'v';
    EXPECT_EQ(c, uniformAfter(s0));
    EXPECT_TRUE(v.fSeedSet);
    // Only the first draw reseeds; the second continues from 1235*134775813+1.
    v.GetRandomValue(1, 1, 0, 0, 1, true, c, r, true);
    EXPECT_EQ(c, uniformAfter(s0 * 134775813u + 1u));
    // The entry-point draw never applies a seed.
    v.SetCustomSeed(5);
    setGlobalRandSeed(31);
    v.GetRandomValueEP(1, 1, 0, 0, 1, 1, true, c, r, true);
    EXPECT_EQ(c, uniformAfter(31));
    EXPECT_FALSE(v.fSeedSet);
    // Seed sums wrap rather than overflow.
    v.SetCustomSeed(INT32_MAX);
    EXPECT_EQ(v.fUseSeed, static_cast<int32_t>(0x7FFFFFFFu + static_cast<uint32_t>('u' + 'v')));
}

// SeedsArmed is a process-wide count, so the test measures changes from the value it finds rather
// than from zero.
TEST_F(CostVarTest, TheProcessCountsTheArmedSeedsUntilTheyAreUsedOrTheirVariablesGo) {
    const std::int64_t before = TCostVar::SeedsArmed();
    {
        auto set = makeSet({{"Uv", "", "", "", "", "", "Uniform"}, {"Wv", "", "", "", "", "", "Uniform"}},
                           {{"Uv", "", "", "", "", "", "", "0", "1"}, {"Wv", "", "", "", "", "", "", "0", "1"}});
        TCostVar& u = set->Item("Uv");
        // Every variable of the set, the computed ones too.
        set->ResetRandomSeeds(7);
        // DirectArray includes the computed variables, so the expected count is the set's full
        // size, not just the two described variables.
        const auto all = static_cast<std::int64_t>(set->DirectArray.size());
        EXPECT_EQ(TCostVar::SeedsArmed(), before + all);
        // Arming an armed variable again counts it once.
        u.SetCustomSeed(8);
        EXPECT_EQ(TCostVar::SeedsArmed(), before + all);
        // The draw that reseeds uses the seed up; a later draw changes nothing.
        double c = 0, r = 0;
        u.GetRandomValue(1, 1, 0, 0, 1, true, c, r, true);
        // The draw that reseeds disarms its variable and lowers the count by one. The second draw
        // finds nothing armed and leaves the count alone.
        EXPECT_EQ(TCostVar::SeedsArmed(), before + all - 1);
        u.GetRandomValue(1, 1, 0, 0, 1, true, c, r, true);
        EXPECT_EQ(TCostVar::SeedsArmed(), before + all - 1);
    }
    // The variables still armed went with their set.
    EXPECT_EQ(TCostVar::SeedsArmed(), before);
}

// The last argument of GetRandomValue picks the side: false counts on fSC, true on fBC. Both
// counters are global, so the test zeroes them first.
TEST_F(CostVarTest, SidesMoveTheirOwnCountersAndFixedDrawsUsePointThree) {
    auto set = makeSet({{"Uv", "", "", "", "", "", "Uniform"}}, {{"Uv", "", "", "", "", "", "", "10", "20"}});
    TCostVar& v = set->Item("Uv");
    RandomGiver.fBC = RandomGiver.fSC = 0;
    double c = 0, r = 0;
    v.GetRandomValue(1, 1, 0, 0, 1, true, c, r, false);
    v.GetRandomValue(1, 1, 0, 0, 1, true, c, r, false);
    v.GetRandomValue(1, 1, 0, 0, 1, true, c, r, true);
    EXPECT_EQ(RandomGiver.fSC, 2);
    EXPECT_EQ(RandomGiver.fBC, 1);
    // With FixedDraws every draw uses u = 0.3 (10 + 10*0.3 = 13 here) and does not count on the
    // side counter.
    FixedDraws = true;
    v.GetRandomValue(1, 1, 0, 0, 1, true, c, r, true);
    EXPECT_DOUBLE_EQ(c, 13.0);
    EXPECT_EQ(RandomGiver.fBC, 1);
}

// The baseline link is made by name whenever the baseline set holds the name. fSameBaseline is set
// only when BaselineSame is exactly "Y", so "y" links without sharing and "Y " with no baseline
// match links nothing.
TEST_F(CostVarTest, LinkedBaselineVariables) {
    auto base = makeSet({{"shared", "", "", "", "", "", "Uniform"}, {"p_same", "", "", "", "", "", ""}},
                        {{"shared", "", "", "", "", "", "", "0", "100"}, {"p_same", "", "", "", "", "", "0.3"}});
    auto opt = makeSet({{"shared", "", "", "", "", "", "Uniform", "Y"},
                        {"p_same", "", "", "", "", "", "", "y"},  // only "Y" counts
                        {"own", "", "", "", "", "", "", "Y "}},
                       {{"shared", "", "", "", "", "", "", "500", "600"},
                        {"p_same", "", "", "", "", "", "0.9"},
                        {"own", "", "", "", "", "", "3"}},
                       base.get());
    TCostVar& s = opt->Item("shared");
    EXPECT_TRUE(s.fSameBaseline);
    EXPECT_EQ(s.fBaselineVar, &base->Item("shared"));
    EXPECT_FALSE(opt->Item("p_same").fSameBaseline);
    EXPECT_EQ(opt->Item("p_same").fBaselineVar, &base->Item("p_same"));
    EXPECT_EQ(opt->Item("own").fBaselineVar, nullptr);
    // Draws through the baseline variable, which makes a new draw of its own.
    auto [c, r] = drawAt(s, 0.25, true);
    EXPECT_EQ(c, 25.0);
    EXPECT_EQ(r, 25.0);
    EXPECT_EQ(base->Item("shared").fCurValue, 25.0);
    std::tie(c, r) = drawAt(s, 0.5, true);
    EXPECT_EQ(c, 50.0);
    // The mean goes through the baseline variable too.
    EXPECT_EQ(s.GetMeanValue(1, 1, 0, 0, 1, true), 50.0);

    // Marked "Y" but the baseline set lacks the name: refused when the set is built.
    const std::string e = errorOf([&] {
        // A "Y" mark whose name is missing from the baseline set is refused at construction, and
        // the message names the variable and the column.
        makeSet({{"lonely", "", "", "", "", "", "", "Y"}}, {}, base.get());
    });
    EXPECT_NE(e.find("\"lonely\""), std::string::npos) << e;
    EXPECT_NE(e.find("BaselineSame"), std::string::npos) << e;
    // Without a baseline set the column is not read at all.
    auto d = descTable({{"lonely", "", "", "", "", "", ""}}, /*withBaselineSame=*/false);
    auto v = valueTable({});
    EXPECT_NO_THROW(TCostVars(d, v, std::vector<std::string>{}, nullptr));
}

// The sixth argument of GetRandomValueEP divides p1: 0.3/2 = 0.15. A zero divisor is not guarded,
// so 0.3/0 gives infinity and 0/0 gives NaN.
TEST_F(CostVarTest, EntryPointDrawDividesP1) {
    auto set = makeSet({{"k", "", "", "", "", "", ""}, {"p_k", "", "", "", "", "", ""}, {"z", "", "", "", "", "", ""},
                        {"c", "", "", "", "", "", "Custom"}},
                       {{"k", "", "", "", "", "", "0.3"}, {"p_k", "", "", "", "", "", "0.3"},
                        {"z", "", "", "", "", "", "0"}, {"c", "", "", "", "", "", "", "", "", "", "0.5,0.5"}});
    double c = 0, r = 0;
    set->Item("k").GetRandomValueEP(1, 1, 0, 0, 1, 2, true, c, r, true);
    EXPECT_EQ(c, 0.15);
    EXPECT_EQ(r, 0.15);
    set->Item("k").GetRandomValueEP(1, 1, 0, 0, 1, 0, true, c, r, true);
    EXPECT_TRUE(std::isinf(c));
    set->Item("z").GetRandomValueEP(1, 1, 0, 0, 1, 0, true, c, r, true);
    EXPECT_TRUE(std::isnan(c));
    // Probability: the divided probability is compared with u.
    setGlobalRandSeed(seedForNext(0.2));
    set->Item("p_k").GetRandomValueEP(1, 1, 0, 0, 1, 2, true, c, r, true);
    EXPECT_EQ(c, 0.0);
    EXPECT_EQ(r, 0.15);
    setGlobalRandSeed(seedForNext(0.1));
    set->Item("p_k").GetRandomValueEP(1, 1, 0, 0, 1, 2, true, c, r, true);
    EXPECT_EQ(c, 1.0);
    // Custom points are not divided.
    setGlobalRandSeed(seedForNext(0.7));
    // Weights 0.5 and 0.5 are kept whole, so u = 0.7 gives index 2 despite the divisor of 4.
    set->Item("c").GetRandomValueEP(1, 1, 0, 0, 1, 4, true, c, r, true);
    EXPECT_EQ(c, 2.0);
}

// GetRandomValue2 can take a variable's value from a row of baseline results given as labels and
// cells, instead of drawing.
TEST_F(CostVarTest, TwoRowDrawTakesTheBaselineRowWhenParametersMatch) {
    auto base = makeSet({{"tri", "", "", "", "", "", "Triangular"},
                         {"tri0", "", "", "", "", "", "Triangular"},
                         {"p_same", "", "", "", "", "", ""},
                         {"diff", "", "", "", "", "", "Uniform"}},
                        {{"tri", "", "", "", "", "", "", "1", "5", "2"},
                         {"tri0", "", "", "", "", "", "", "0", "5", "2"},
                         {"p_same", "", "", "", "", "", "0.5"},
                         {"diff", "", "", "", "", "", "", "0", "1"}});
    auto opt = makeSet({{"tri", "", "", "", "", "", "Triangular"},
                        {"tri0", "", "", "", "", "", "Triangular"},
                        {"p_same", "", "", "", "", "", "", "Y"},
                        {"diff", "", "", "", "", "", "Uniform"}},
                       {{"tri", "", "", "", "", "", "", "1", "5", "2"},
                        {"tri0", "", "", "", "", "", "", "0", "5", "2"},
                        {"p_same", "", "", "", "", "", "0.9"},
                        {"diff", "", "", "", "", "", "", "0", "2"}},
                       base.get());
    // Labels differ in case from the variable names ("TRI", "P_SAME_R") to show that lookup
    // ignores case. The raw value is read under fIDR, the name plus "_r".
    const std::vector<std::string> cols = {"PWSID", "TRI", "tri0", "p_same", "P_SAME_R", "diff"};
    const std::vector<std::string> data = {"X1", "3.25", "4.5", "1", "0.125", "0.75"};
    double c = 0, r = 0;
    bool fromBase = false;
    // Equal parameters with p1 > 0: the baseline row's value, labels found
    // without regard to case; raw stays 0 for a variable that is no probability.
    setGlobalRandSeed(5);
    // Parameters equal to the baseline's with p1 = 1 > 0 take the row's 3.25 and consume no
    // number, so the seed stays 5.
    opt->Item("tri").GetRandomValue2(1, 1, 0, 0, 1, true, c, r, cols, data, &fromBase);
    EXPECT_TRUE(fromBase);
    EXPECT_EQ(c, 3.25);
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(globalRandSeed(), 5u);  // nothing drawn
    // Equal parameters but p1 = 0: a fresh option-side draw.
    RandomGiver.fSC = 0;
    setGlobalRandSeed(seedForNext(0.5));
    // Equal parameters with p1 = 0 fall back to a fresh draw on the option side, which moves fSC
    // by one.
    opt->Item("tri0").GetRandomValue2(1, 1, 0, 0, 1, true, c, r, cols, data, &fromBase);
    EXPECT_FALSE(fromBase);
    EXPECT_EQ(c, static_cast<double>(TriangularInverse(0.5, 0, 5, 2)));
    EXPECT_EQ(RandomGiver.fSC, 1);
    // Same as baseline: value and raw value from the row, no 0/1 step.
    opt->Item("p_same").GetRandomValue2(1, 1, 0, 0, 1, true, c, r, cols, data, &fromBase);
    EXPECT_TRUE(fromBase);
    EXPECT_EQ(c, 1.0);
    EXPECT_EQ(r, 0.125);
    // Different parameters: fresh draw.
    setGlobalRandSeed(seedForNext(0.25));
    // The parameters differ (0 to 2 against 0 to 1), so a fresh uniform draw is made: 2*0.25 =
    // 0.5.
    opt->Item("diff").GetRandomValue2(1, 1, 0, 0, 1, true, c, r, cols, data, &fromBase);
    EXPECT_FALSE(fromBase);
    EXPECT_EQ(c, 0.5);
    // A row without the column, and a value that is no number.
    const std::vector<std::string> cols2 = {"PWSID", "tri"};
    // Without p_same's column in the labels, the call is refused with the column named.
    EXPECT_NE(errorOf([&] { opt->Item("p_same").GetRandomValue2(1, 1, 0, 0, 1, true, c, r, cols2, data); })
                  .find("no column \"p_same\""),
              std::string::npos);
    // A decimal comma is not accepted, so "3,25" is refused rather than read as 3.25.
    const std::vector<std::string> bad = {"X1", "3,25"};
    EXPECT_NE(errorOf([&] { opt->Item("tri").GetRandomValue2(1, 1, 0, 0, 1, true, c, r, cols2, bad); })
                  .find("'3,25' is not a valid floating point value"),
              std::string::npos);
}

// The expected triangular mean of 4.0 equals the row's MostLikely. A uniform probability
// variable's mean of (0.2+0.4)/2 = 0.3 becomes 0/1 under probs01 through one draw.
TEST_F(CostVarTest, MeanValue) {
    auto set = makeSet({{"t", "", "", "", "", "", "Triangular"},
                        {"p_u", "", "", "", "", "", "Uniform"},
                        {"b", "", "", "", "", "", "Beta"},
                        {"s", "Y", "", "", "", "", ""}},
                       {{"t", "", "", "", "", "", "", "1", "9", "4"},
                        {"p_u", "", "", "", "", "", "", "0.2", "0.4"},
                        {"b", "", "", "", "", "", "", "2", "3"},
                        {"s", "2", "", "", "", "", "6"}});
    EXPECT_EQ(set->Item("t").GetMeanValue(1, 1, 0, 0, 1, true), 4.0);
    setGlobalRandSeed(seedForNext(0.25));
    // The mean comparison consumes one uniform number, so the seed is set before each call, as
    // with a draw.
    EXPECT_EQ(set->Item("p_u").GetMeanValue(1, 1, 0, 0, 1, true), 1.0);  // 0.25 <= 0.3
    setGlobalRandSeed(seedForNext(0.5));
    EXPECT_EQ(set->Item("p_u").GetMeanValue(1, 1, 0, 0, 1, true), 0.0);
    EXPECT_DOUBLE_EQ(set->Item("p_u").GetMeanValue(1, 1, 0, 0, 1, false), 0.3);
    // Size 3 has no row, so the mean is 0. Size 2 maps to key 2000000, whose XValue gives 6.
    EXPECT_EQ(set->Item("s").GetMeanValue(3, 1, 0, 0, 1, true), 0.0);  // no row
    EXPECT_EQ(set->Item("s").GetMeanValue(2, 1, 0, 0, 1, true), 6.0);
    // A Beta mean is not computed: the call throws, and the exact message is checked.
    EXPECT_EQ(errorOf([&] { set->Item("b").GetMeanValue(1, 1, 0, 0, 1, true); }),
              "Need to handle Beta Mean in GetDistMean");
}

}  // namespace
}  // namespace quor
