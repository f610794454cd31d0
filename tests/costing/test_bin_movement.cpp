// Lead-bin bookkeeping, worked by hand. A system of 1,000 people on 400
// connections (2.5 people a connection), perc_lsl 0.3 and a partial share of
// 0.1 starts with 1000 x 0.3 x 0.9 = 270 full, 30 partial and 700 without a
// lead line.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/quor_config.h"
#include "costing/costing_steps.h"
#include "platform/textio.h"
#include "tests/costing/costing_test_util.h"

namespace quor {
namespace {

using testutil::fileText;

// Arguments of one RecordBinMovement call. The defaults are year 0 of the baseline for the opening
// paragraph's system: 1,000 people on 400 connections, lead lines, no treatment, no point of use.
struct Call {
    std::string option = "Baseline";
    int year = 0;
    int lsl = 1, cct = 0, pou = 0, pop = 1000, nc = 400;
    int firstModify = 0, firstInstall = 0, firstPOU = 0;
    bool inEffect = false;
    double replaced = 0, requested = 0;
    int proxies = 0;
};

// Each test loads the baseline steps workbook, sets perc_lsl to 0.3, and gives the set its own
// configuration, whose OutputLeadBins the lead-row test switches.
class BinTest : public testutil::CostingTest {
protected:
    void SetUp() override {
        CostingTest::SetUp();
        set = load("set_Baseline_steps.xlsx");
        set->Var(&TCustomVarIdxs::perc_lsl) = 0.3;
        config = std::make_unique<TQuorConfig>();
        set->Config = config.get();
    }
    // Paper shares, partial shares and rates come from the fields below. The last argument is true
    // only for year 0, and each year-0 call lays out the start distribution afresh, so a test can
    // restart a system mid-test.
    void record(const Call& c) {
        set->RecordBinMovement("AL0000001", c.option, c.year, 3, 1, c.lsl, c.cct, c.pou, c.pop, c.nc, 0, 0,
                               c.firstModify, c.firstInstall, c.firstPOU, c.inEffect, 1.5, c.replaced, c.requested,
                               0, c.proxies, 0, paper, partial, rates, c.year == 0);
    }
    // Amount moved in that year from state `from` to state `to`, with states numbered 1 to 16.
    double moved(int year, int from, int to) const {
        return set->GMoveBinMicro[static_cast<std::size_t>(year)][static_cast<std::size_t>(from)]
                                 [static_cast<std::size_t>(to)];
    }
    // Every move of a year, as (from, to) -> amount, for the moves not listed.
    void expectOnlyMoves(int year, const std::vector<std::array<double, 3>>& want) {
        // Checks all 256 pairs. A pair absent from `want` must be exactly 0, and if a pair is
        // listed twice the last entry wins.
        for (int a = 1; a <= 16; ++a)
            for (int b = 1; b <= 16; ++b) {
                double expected = 0;
                for (const auto& w : want)
                    if (w[0] == a && w[1] == b) expected = w[2];
                EXPECT_DOUBLE_EQ(moved(year, a, b), expected) << a << " -> " << b;
            }
    }
    // Amount now in state i after the last call.
    double state(int i) const { return set->GBin[static_cast<std::size_t>(i)]; }

    std::unique_ptr<TCostingSteps> set;
    std::unique_ptr<TQuorConfig> config;
    std::array<double, 3> paper{0, 0, 0};
    // Partial share 0.1 in the first element, which gives the opening paragraph's 30 partial
    // people.
    std::array<double, 3> partial{0.1, 0, 0};
    std::vector<double> rates = std::vector<double>(101, 0.0);
};

// Untreated systems fill states 1 to 3, treated ones fill 4, 7 and 10, and a system without lead
// lines puts all 1,000 people in state 10.
TEST_F(BinTest, StartDistribution) {
    record({});
    EXPECT_DOUBLE_EQ(state(1), 270);
    EXPECT_DOUBLE_EQ(state(2), 30);
    EXPECT_DOUBLE_EQ(state(3), 700);
    for (int i = 4; i <= 16; ++i) EXPECT_EQ(state(i), 0.0) << i;
    EXPECT_DOUBLE_EQ(set->GMoveBin[0][1], 270);

    Call treated;
    treated.cct = 1;
    record(treated);
    EXPECT_DOUBLE_EQ(state(4), 270);
    EXPECT_DOUBLE_EQ(state(7), 30);
    EXPECT_DOUBLE_EQ(state(10), 700);
    EXPECT_EQ(state(1) + state(2) + state(3), 0.0);

    Call noLines;
    noLines.lsl = 0;
    noLines.cct = 1;
    record(noLines);
    EXPECT_EQ(state(10), 1000.0);
    EXPECT_EQ(state(4) + state(7), 0.0);
}

// Replaced 3 plus requested 1 gives 4 lines, or 10 people. Of these 9 leave state 1 and 1 leaves
// state 2, so the states become 261, 29 and 710.
TEST_F(BinTest, BaselineYearFourReplacesLines) {
    record({});
    // 4 lines x 2.5 people = 10 people; from year 4 on 0.1 of them partial.
    Call y4;
    y4.year = 4;
    y4.replaced = 3;
    y4.requested = 1;
    record(y4);
    expectOnlyMoves(4, {{1, 3, 9}, {2, 3, 1}});
    EXPECT_DOUBLE_EQ(state(1), 261);
    EXPECT_DOUBLE_EQ(state(2), 29);
    EXPECT_DOUBLE_EQ(state(3), 710);
    EXPECT_DOUBLE_EQ(set->GMoveBinTotal[1][3], 9);

    // Before year 4 the baseline counts no partial lines: all 10 from state 1.
    Call y2;
    y2.year = 2;
    y2.replaced = 4;
    record(y2);
    expectOnlyMoves(2, {{1, 3, 10}});
    EXPECT_DOUBLE_EQ(state(1), 251);
}

// In the firstPOU year every state moves to 16, and later years move nothing.
TEST_F(BinTest, PointOfUseInstallAndModifyYears) {
    record({});
    Call pou;
    pou.year = 5;
    pou.pou = 1;
    pou.firstPOU = 5;
    record(pou);
    expectOnlyMoves(5, {{1, 16, 270}, {2, 16, 30}, {3, 16, 700}});
    for (int i = 1; i <= 15; ++i) EXPECT_EQ(state(i), 0.0) << i;
    EXPECT_EQ(state(16), 1000.0);
    pou.year = 6;
    record(pou);
    expectOnlyMoves(6, {});
    EXPECT_EQ(state(16), 1000.0);

    // Installed in year 6 with 4 lines replaced: 10 people, 9 full, 1 partial.
    record({});
    Call ins;
    ins.year = 6;
    ins.cct = 1;
    ins.firstInstall = 6;
    ins.inEffect = true;
    ins.replaced = 4;
    record(ins);
    // Untreated states move to 13, 14 and 15, while the 10 replaced people go straight to 15.
    expectOnlyMoves(6, {{1, 13, 261}, {1, 15, 9}, {2, 14, 29}, {2, 15, 1}, {3, 15, 700}});
    EXPECT_DOUBLE_EQ(state(13), 261);
    EXPECT_DOUBLE_EQ(state(14), 29);
    EXPECT_DOUBLE_EQ(state(15), 710);
    EXPECT_EQ(state(1) + state(2) + state(3), 0.0);

    // Modified in year 7 for a system treated from the start.
    Call start;
    start.cct = 1;
    record(start);
    Call mod;
    mod.year = 7;
    mod.cct = 1;
    mod.firstModify = 7;
    mod.inEffect = true;
    mod.replaced = 4;
    record(mod);
    expectOnlyMoves(7, {{4, 13, 261}, {4, 15, 9}, {7, 14, 29}, {7, 15, 1}, {10, 15, 700}});
    EXPECT_DOUBLE_EQ(state(13), 261);
    EXPECT_DOUBLE_EQ(state(15), 710);
    EXPECT_EQ(state(4) + state(7) + state(10), 0.0);
}

// Moves are kept in tenths. 0.25 people is recorded as 0.2 and 0.75 as 0.8.
TEST_F(BinTest, MovesInTenthsAndDustCleared) {
    // One person on four connections: 0.25 a line; in year 2 no partial share.
    Call start;
    start.pop = 1;
    start.nc = 4;
    auto one = [&](int pop, double replaced) {
        start.pop = pop;
        record(start);
        Call y = start;
        y.year = 2;
        y.replaced = replaced;
        record(y);
    };
    one(1, 1);  // 0.25 -> 0.2
    EXPECT_DOUBLE_EQ(moved(2, 1, 3), 0.2);
    one(3, 1);  // 0.75 -> 0.8
    EXPECT_DOUBLE_EQ(moved(2, 1, 3), 0.8);
    // 0.27 - 0.275 is about -0.005: written and recorded as 0.
    one(1, 1.1);
    EXPECT_EQ(state(1), 0.0);
    EXPECT_LT(set->GBinA[1], 0.0);
    EXPECT_EQ(set->GMoveBin[2][1], 0.0);
    // 0.27 - 0.3: a real shortfall stays.
    one(1, 1.2);
    EXPECT_NEAR(state(1), -0.03, 1e-12);
    EXPECT_NEAR(set->GMoveBin[2][1], -0.03, 1e-12);
}

// Only the first call writes a row: the proxy call writes none, and the third runs with
// OutputLeadBins off. The UTF-16LE file must match the fixture byte for byte.
TEST_F(BinTest, LeadConcentrationRowByteForByte) {
    testutil::TempDir dir;
    const std::string path = dir.file("lead.csv");
    {
        TextFileWriter out(path, TextEncoding::Utf16Le);
        set->strLeadConcentrations = &out;
        config->OutputLeadBins = true;
        record({});
        Call proxy;
        proxy.proxies = 2;
        record(proxy);  // proxy records write no row
        config->OutputLeadBins = false;
        record({});
        out.close();
    }
    EXPECT_EQ(fileText(path), fileText(testutil::costingFixture("lead_row_start.txt")));
}

// Year 61 lies past the 60 analysis years the set was loaded with.
TEST_F(BinTest, YearOutsideTheTablesRaises) {
    Call late;
    late.year = 61;
    EXPECT_THROW(record(late), ECostingRangeError);
}

}  // namespace
}  // namespace quor
