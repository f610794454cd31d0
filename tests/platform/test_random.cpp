/*
 * Checks the process-wide generator. Each call sets seed = seed × 134775813 + 1 modulo 2^32, and a
 * real draw returns the new seed / 2^32, so draws lie in [0, 1). SeedGuard restores the seed at
 * scope end, so tests do not affect one another.
 */
#include <gtest/gtest.h>

#include "platform/random.h"

using namespace quor;

namespace {
// Restores the process-wide seed so tests do not disturb one another.
struct SeedGuard {
    uint32_t saved = globalRandSeed();
    ~SeedGuard() { setGlobalRandSeed(saved); }
};
}  // namespace

TEST(GlobalRandom, FromSeedZero) {
    SeedGuard guard;
    setGlobalRandSeed(0);
    EXPECT_EQ(globalRandom(), 1.0 / 4294967296.0);
    EXPECT_EQ(globalRandSeed(), 1u);
    EXPECT_EQ(globalRandom(), (134775813.0 + 1.0) / 4294967296.0);
    EXPECT_EQ(globalRandSeed(), 134775814u);
}

TEST(GlobalRandom, FirstValuesFromSeedOne) {
    SeedGuard guard;
    // Seeds and draws computed independently (Python, exact integers).
    const struct {
        uint32_t seed;
        double draw;
    } expected[] = {
        {134775814u, 0.031379939522594213}, {3698175007u, 0.8610484672244638},
        {870078620u, 0.20258096512407064},  {1172187917u, 0.2729212671983987},
        {2884733762u, 0.6716544185765088},  {1368768587u, 0.31869127112440765},
    };
    setGlobalRandSeed(1);
    for (const auto& e : expected) {
        EXPECT_EQ(globalRandom(), e.draw);
        EXPECT_EQ(globalRandSeed(), e.seed);
    }
}

TEST(GlobalRandom, IntegerDrawsUseTheFull64BitProduct) {
    SeedGuard guard;
    setGlobalRandSeed(12345);
    const struct {
        int32_t n;
        uint32_t seed;
        int32_t value;
    } expected[] = {
        {10, 1655067934u, 3}, {1, 1242767767u, 0}, {1000, 342459380u, 79}, {2147483647, 2377737157u, 1188868577},
    };
    // Each value equals floor(newSeed × n / 2^32) taken in 64 bits. For example, 1655067934 × 10 /
    // 2^32 ≈ 3.85 gives 3, and with n = 2147483647 the product needs far more than 32 bits.
    for (const auto& e : expected) {
        EXPECT_EQ(globalRandomInt(e.n), e.value) << e.n;
        EXPECT_EQ(globalRandSeed(), e.seed);
    }
    // A non-positive bound still steps the generator.
    setGlobalRandSeed(0);
    // A bound of zero or below gives 0 but still advances the seed: 0 to 1, then 1 to 134775814.
    EXPECT_EQ(globalRandomInt(0), 0);
    EXPECT_EQ(globalRandSeed(), 1u);
    EXPECT_EQ(globalRandomInt(-5), 0);
    EXPECT_EQ(globalRandSeed(), 134775814u);
}

TEST(GlobalRandom, DrawsStayBelowOneAndClockSeedsDiffer) {
    SeedGuard guard;
    setGlobalRandSeed(0xFFFFFFFFu);  // next seed: 0xFFFFFFFF * 134775813 + 1 mod 2^32 = 4160191484
    double u = globalRandom();
    EXPECT_EQ(globalRandSeed(), 4160191484u);
    EXPECT_LT(u, 1.0);
    EXPECT_GE(u, 0.0);
    randomizeFromClock();
    uint32_t a = globalRandSeed();
    bool changed = false;
    // The clock may give the same seed on consecutive calls, so up to 1000 reseeds are tried
    // before the seed is judged unchanged.
    for (int i = 0; i < 1000 && !changed; ++i) {
        randomizeFromClock();
        changed = globalRandSeed() != a;
    }
    EXPECT_TRUE(changed);
}
