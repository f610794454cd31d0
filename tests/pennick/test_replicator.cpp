// The replicator's counting of the fixture inventory and its small rules
// with the draws given by the test: replicate counts and weights, community
// connections, the baseline bin pick, the option bin reassignment and the
// entry-point draw.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstring>
#include <vector>

#include "apps/pennick/pws_replicator.h"
#include "common/sample_text.h"
#include "platform/numtext.h"
#include "platform/workbook.h"
#include "common/quor_config.h"
#include "pennick_world.h"

using namespace quor;
using namespace quor::pennicktest;

namespace {

struct CountCase {
    int minimum;
    bool noReplication;
    int type, size, source;
    int count, rep;
    double weight;
};

// Categories of the fixture inventory (CA3010071 and the "-" row left out):
// (1,1,1) NY0000001..3; (1,2,1) PA1000001..3; (1,2,2) PA1000004;
// (1,4,1) MI0000002; (1,6,1) MI0000001; (1,8,1) OH2504412; (1,5,1) MI0000003;
// (1,9,2) AZ0483716; (2,2,2) NJ0000001 and NJ0000002 ("ground water" in lower
// case is surface water, an unknown type text is type 2); (2,9,2) CA1962408.
const CountCase kCountCases[] = {
    // rep = ceil(minimum / count), weight = 1 / rep.
    {10, false, 1, 2, 1, 3, 4, 0.25},
    {10, false, 1, 2, 2, 1, 10, 0.1},
    {10, false, 2, 2, 2, 2, 5, 0.2},
    {2, false, 1, 1, 1, 3, 1, 1.0},  // more systems than the minimum: one replicate
    {3, false, 1, 1, 1, 3, 1, 1.0},
    {4, false, 1, 1, 1, 3, 2, 0.5},
    // "Do not replicate": the table keeps the quotient, the weight is 1.
    {0, true, 1, 2, 1, 3, 0, 1.0},
    {10, true, 1, 2, 1, 3, 4, 1.0},
    // A category without systems: 0 and 0.
    {10, false, 1, 3, 1, 0, 0, 0.0},
    {10, true, 2, 1, 1, 0, 0, 0.0},
};

}  // namespace

TEST(Replicator, CountsRepsAndWeightsPerCategory) {
    PennickWorld w;
    for (const auto& c : kCountCases) {
        SCOPED_TRACE(::testing::Message() << "min " << c.minimum << " norep " << c.noReplication << " cat " << c.type
                                          << "," << c.size << "," << c.source);
        TPWSReplicator r;
        r.NereonFile = w.inv + "inventory.xlsx";
        r.MinPerCategory = c.minimum;
        r.NoReplication = c.noReplication;
        r.ReadNereon();
        EXPECT_EQ(r.CategoryCount[c.type][c.size][c.source], c.count);
        EXPECT_EQ(r.CategoryRep[c.type][c.size][c.source], c.rep);
        EXPECT_DOUBLE_EQ(r.CategoryWeight[c.type][c.size][c.source], c.weight);
        EXPECT_EQ(r.GetReplicateCount(c.type, c.size, c.source), c.noReplication ? 1 : c.rep);
    }
}

TEST(Replicator, ConnectionMeansAndMemoLines) {
    PennickWorld w;
    TPWSReplicator r;
    r.NereonFile = w.inv + "inventory.xlsx";
    r.MinPerCategory = 10;
    r.ReadNereon();
    // PA1000001 (200 / 50 = 4) and PA1000002 (110 / 110 = 1); 250 / 40 is refused.
    EXPECT_DOUBLE_EQ(r.CatConnectionMean[1][2][1], 2.5);
    EXPECT_EQ(r.CatConnectionCount[1][2][1], 2);
    // NY0000001 (population 10 read as 25, 5 connections: 5); 25 / 4 refused; 0 connections adds nothing.
    EXPECT_DOUBLE_EQ(r.CatConnectionMean[1][1][1], 5.0);
    EXPECT_EQ(r.CatConnectionCount[1][1][1], 1);
    EXPECT_DOUBLE_EQ(r.CatConnectionMean[1][6][1], 0.0);  // 20000 / 1000 = 20 refused
    // Total kept systems: 17 rows less CA3010071 and the "-" row.
    int total = 0;
    for (int t = 1; t <= 2; ++t)
        for (int s = 1; s <= 9; ++s)
            for (int c = 1; c <= 2; ++c) total += r.CategoryCount[t][s][c];
    EXPECT_EQ(total, 15);
    const auto lines = r.CategoryLines();
    ASSERT_EQ(lines.size(), 36u);
    EXPECT_EQ(lines[0], "1 1 1 3 4 0.25");   // type 1, size 1, ground water: ceil(10 / 3) = 4
    EXPECT_EQ(lines[3], "1 2 2 1 10 0.1");   // type 1, size 2, surface water
    EXPECT_EQ(lines[4], "1 3 1 0 0 0");      // no systems
    EXPECT_EQ(lines[21], "2 2 2 2 5 0.2");   // type 2, size 2, surface water
    EXPECT_EQ(lines[35], "2 9 2 1 10 0.1");
}

TEST(Replicator, EmptyInventoryPathCountsNothing) {
    PennickWorld w;
    TPWSReplicator r;
    r.MinPerCategory = 10;
    r.ReadNereon();
    for (const auto& line : r.CategoryLines()) EXPECT_TRUE(line.ends_with(" 0 0 0")) << line;
}

TEST(Replicator, BadInventoriesAreNamed) {
    PennickWorld w;
    struct Case {
        const char* file;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"inventory_badnumber.xlsx", {"inventory_badnumber.xlsx", "G5"}},  // population "12a", row 5 column 7
        {"inventory_badsize.xlsx", {"inventory_badsize.xlsx", "row 6", "PA1000002", "size class 10"}},
        {"inventory_nosheet.xlsx", {"inventory_nosheet.xlsx", "Inventory Characteristics"}},
        {"no_such_inventory.xlsx", {"no_such_inventory.xlsx"}},
    };
    for (const auto& c : cases) {
        TPWSReplicator r;
        r.NereonFile = kFixtures + c.file;
        const std::string e = testutil::errorOf([&] { r.ReadNereon(); });
        for (const auto& part : c.parts) EXPECT_NE(e.find(part), std::string::npos) << c.file << ": " << e;
    }
}

TEST(Replicator, CommunityConnections) {
    struct Case {
        int population, connections;
        double mean;
        int expected;
    };
    const Case cases[] = {
        {250, 50, 2.5, 50},    // own ratio 5 accepted: 250 / 5
        {250, 40, 2.5, 100},   // ratio 6.25 refused: 250 / 2.5
        {25, 5, 9.0, 5},       // population 10 read as 25: ratio 5
        {30, 0, 5.0, 6},       // no connections: the mean, 30 / 5
        {20000, 1000, 0.0, 1}, // implausible ratio, no category mean: 1, not an infinite quotient
        {25, 4, 2.0, 12},      // 12.5 rounds to even 12
        {35, 0, 2.0, 18},      // 17.5 rounds to even 18
        {300, 200, 4.0, 200},  // ratio 1.5 accepted
    };
    for (const auto& c : cases)
        EXPECT_EQ(TPWSReplicator::CommunityConnections(c.population, c.connections, c.mean), c.expected)
            << c.population << "/" << c.connections;
}

TEST(Replicator, PickBaselineBin) {
    TPWS_p_valuesRec p;
    p.ppBin1 = 0.2;
    p.ppBin2 = 0.3;
    p.ppBin3 = 0.0;  // not consulted
    EXPECT_EQ(TPWSReplicator::PickBaselineBin(p, 0.2), 1);
    EXPECT_EQ(TPWSReplicator::PickBaselineBin(p, 0.5), 2);
    EXPECT_EQ(TPWSReplicator::PickBaselineBin(p, 0.51), 3);
    EXPECT_EQ(TPWSReplicator::PickBaselineBin(p, 0.0), 1);
}

TEST(Replicator, ReassignOptionBin) {
    struct Case {
        const char* name;
        double A, B2, C, D, E;
        int lsl, bin;
        std::vector<double> draws;
        int expected;
        size_t drawsUsed;
    };
    const Case cases[] = {
        // LSL 0 or bin 1: unchanged, one draw still taken.
        {"lsl0", 0.1, 0.2, 0.7, 0.4, 0.3, 0, 3, {0.0, 0.0}, 3, 1},
        {"bin1", 0.1, 0.2, 0.7, 0.4, 0.3, 1, 1, {0.9, 0.9}, 1, 1},
        // A 0.1, B2 0.2, D 0.15: t = 0.05, r = 0.05 / 0.2 = 0.25.
        {"bin2 moves", 0.1, 0.2, 0.7, 0.15, 0.3, 1, 2, {0.24}, 1, 1},
        {"bin2 stays", 0.1, 0.2, 0.7, 0.15, 0.3, 1, 2, {0.25}, 2, 1},
        // t >= B2: r = 1, always bin 1.
        {"bin2 all move", 0.1, 0.2, 0.7, 0.4, 0.3, 1, 2, {0.99}, 1, 1},
        // A 0.1, B2 0.2, C 0.7, D 0.4, E 0.3: t = 0.3, r1 = 0.1 / 0.7 = 0.142857.
        {"bin3 to 1", 0.1, 0.2, 0.7, 0.4, 0.3, 1, 3, {0.14}, 1, 1},
        // Otherwise y = max(0, 0.2 - 0.3 / 0.2) = 0, r2 = 0.3 / 0.7 = 0.428571.
        {"bin3 to 2", 0.1, 0.2, 0.7, 0.4, 0.3, 1, 3, {0.15, 0.42}, 2, 2},
        {"bin3 stays", 0.1, 0.2, 0.7, 0.4, 0.3, 1, 3, {0.15, 0.43}, 3, 2},
        // D 0.11: t = 0.01 < B2, y = 0.2 - 0.01 / 0.2 = 0.15, r2 = (0.3 - 0.15) / 0.7 = 0.2142857.
        // (B2 - t would give y 0.19 and r2 0.157: a draw of 0.2 tells the two apart.)
        {"y from t over B2", 0.1, 0.2, 0.7, 0.11, 0.3, 1, 3, {0.5, 0.2}, 2, 2},
        {"y from t over B2, above", 0.1, 0.2, 0.7, 0.11, 0.3, 1, 3, {0.5, 0.22}, 3, 2},
    };
    for (const auto& c : cases) {
        TPWS_p_valuesRec p;
        p.ppBin1 = c.A;
        p.ppBin2 = c.B2;
        p.ppBin3 = c.C;
        p.ppAdjBin1 = c.D;
        p.ppAdjBin2 = c.E;
        size_t used = 0;
        const int bin = TPWSReplicator::ReassignOptionBin(c.lsl, p, c.bin, [&] { return c.draws.at(used++); });
        EXPECT_EQ(bin, c.expected) << c.name;
        EXPECT_EQ(used, c.drawsUsed) << c.name;
    }
}

TEST(Replicator, EntryPointsNeverZero) {
    PennickWorld w;
    TQuorConfig config;
    auto& row = config.EntryPointProbs[0][0];
    row = {};
    row[1] = 0.5;
    row[2] = 0.3;
    row[3] = 0.19995;  // sums to 0.99995: within 0.0001 of 1, not rescaled
    EXPECT_EQ(TPWSReplicator::EntryPointsFor(config, 0, 0, 0.49), 1);
    EXPECT_EQ(TPWSReplicator::EntryPointsFor(config, 0, 0, 0.5), 2);  // the sum must exceed u
    EXPECT_EQ(TPWSReplicator::EntryPointsFor(config, 0, 0, 0.9999), 3);
    EXPECT_EQ(TPWSReplicator::EntryPointsFor(config, 0, 0, 0.99999), 3);  // above the row: largest positive count
    auto& sparse = config.EntryPointProbs[1][3];
    sparse = {};
    sparse[4] = 1.0;
    EXPECT_EQ(TPWSReplicator::EntryPointsFor(config, 3, 1, 0.0), 4);
    config.EntryPointProbs[1][2] = {};
    const std::string e = testutil::errorOf([&] { TPWSReplicator::EntryPointsFor(config, 2, 1, 0.3); });
    EXPECT_NE(e.find("source 2, size class 3"), std::string::npos) << e;
}

// The samples' number text is the general form, found faster.
TEST(Replicator, SampleNumbersAreTheGeneralForm) {
    std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.5, 0.1, 1e-4, 9.99999999999999e-5, 0.000123456789012345,
                                  1e14, 999999999999999.0, 1e15, 1.5e17, 123456.789, -2.5e-7, 0.3 - 0.1,
                                  1.0 / 3.0, 2.0 / 3.0, 1e300, 5e-324, 0.00009999999999999999,
                                  // Whole numbers: single digits, their neighbours, the ends of the range.
                                  2.0, 9.0, 10.0, -7.0, -10.0, 42.0, -999999999999999.0, -1e15, 9.5, -0.5,
                                  std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity()};
    uint64_t x = 88172645463325252ull;
    for (int i = 0; i < 200000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        const double mantissa = static_cast<double>(x % 1000000007ull) / 1000000007.0;
        const int exponent = static_cast<int>((x >> 40) % 40) - 20;
        values.push_back((i % 2 ? -1 : 1) * mantissa * std::pow(10.0, exponent));
        values.push_back(static_cast<double>(x % 100000) / 1000.0);  // few digits, as costs and rates are
        // Any bit pattern: every exponent, subnormals, 16 and 17 digit values.
        double bits;
        std::memcpy(&bits, &x, sizeof bits);
        values.push_back(bits);
        // Fifteen digits exactly, and one digit more, near the plain form's ends.
        const double fifteen = static_cast<double>(x % 900000000000000ull + 100000000000000ull);
        for (double scale : {1e-19, 1e-18, 1e-5, 1e-4, 1e-1, 1.0, 1e-14, 1e-15})
            values.push_back(fifteen * scale);
        values.push_back(static_cast<double>(x % 9000000000000000ull + 1000000000000000ull) * 1e-16);
        // Close to a fifteen-digit midpoint: sixteenth digit 5.
        const double midpoint = static_cast<double>((x % 900000000000000ull + 100000000000000ull) * 10 + 5);
        values.push_back(midpoint * 1e-16);
        values.push_back(midpoint / 1024.0);
        values.push_back(std::nextafter(midpoint * 1e-10, 0.0));
        values.push_back(std::nextafter(1e-4, i % 2 ? 0.0 : 1.0) * (1 + (i % 5) * 1e-16));
        values.push_back(std::nextafter(1e15, 0.0) - static_cast<double>(i % 7) * 0.125);
    }
    // Twice over: the second time many texts are remembered ones, others
    // were displaced by values whose bits share their place.
    for (int pass = 0; pass < 2; ++pass)
        for (double v : values) {
            std::string s = "x";
            appendSampleNumber(s, v);
            ASSERT_EQ(s, "x" + formatGeneral(v)) << std::hexfloat << v << " pass " << pass;
        }
}

// Inventory numbers round half to even: 2500.5 -> 2500, 1000.5 -> 1000,
// 2501.5 -> 2502, 1001.5 -> 1002.
TEST(Replicator, InventoryNumbersRoundHalfToEven) {
    auto wb = Workbook::open(kFixtures + "inventory_halves.xlsx");
    wb->selectSheet(TPWSReplicator::InventorySheet);
    const TInventoryRow a = TPWSReplicator::ReadInventoryRow(*wb, 2);
    const TInventoryRow b = TPWSReplicator::ReadInventoryRow(*wb, 3);
    EXPECT_EQ(a.Id, "HV0000001");
    EXPECT_EQ(a.Population, 2500);
    EXPECT_EQ(a.Connections, 1000);
    EXPECT_EQ(b.Population, 2502);
    EXPECT_EQ(b.Connections, 1002);
}
