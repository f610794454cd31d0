#pragma once
// Helpers of the cost-variable tests: in-memory "InputDesc" / "InputValues"
// tables and seeds that make the next uniform number a chosen value.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/random_giver.h"
#include "platform/access.h"
#include "platform/random.h"

namespace quor::testutil {

inline MemoryDataset descTable(const std::vector<std::vector<std::string>>& rows, bool withBaselineSame = true) {
    std::vector<std::string> cols = {"ID_Name", "SystemSizeDep", "SourceWaterDep", "LSLDep",
                                     "CCTDep",  "SystemTypeDep", "Distribution"};
    if (withBaselineSame) cols.push_back("BaselineSame");
    MemoryDataset d("InputDesc", cols);
    for (auto r : rows) {
        r.resize(cols.size());
        d.addRow(r);
    }
    return d;
}

// Rows: ID_Name, SystemSize, SourceWater, LSL, CCT, SystemType, XValue,
// MinValue, MaxValue, MostLikely, Custom (missing trailing cells empty).
inline MemoryDataset valueTable(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::string> cols = {"ID_Name", "SystemSize", "SourceWater", "LSL",        "CCT",   "SystemType",
                                     "XValue",  "MinValue",   "MaxValue",    "MostLikely", "Custom"};
    MemoryDataset v("InputValues", cols);
    for (auto r : rows) {
        r.resize(cols.size());
        v.addRow(r);
    }
    return v;
}

// The seed whose next step gives the uniform number nearest to u
// (seed' = seed * 134775813 + 1, solved with the inverse of the multiplier).
inline uint32_t seedForNext(double u) {
    const uint32_t target = static_cast<uint32_t>(std::llround(u * 4294967296.0));
    uint32_t inv = 1;  // Newton iteration for the inverse modulo 2^32
    const uint32_t a = 134775813u;
    for (int i = 0; i < 6; ++i) inv *= 2u - a * inv;
    return (target - 1u) * inv;
}

// The seed from which `steps` draws pass before the one that gives u.
inline uint32_t seedBefore(double u, int steps) {
    uint32_t inv = 1;
    const uint32_t a = 134775813u;
    for (int i = 0; i < 6; ++i) inv *= 2u - a * inv;
    uint32_t s = seedForNext(u);
    for (int i = 0; i < steps; ++i) s = (s - 1u) * inv;
    return s;
}

inline double uniformAfter(uint32_t seed) { return static_cast<uint32_t>(seed * 134775813u + 1u) / 4294967296.0; }

// Draw tests start with the draw switches as every program sets them and
// leave the process-wide seed as they found it.
class DrawStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = globalRandSeed();
        FixedDraws = false;
        UseSystemRandom = true;
    }
    void TearDown() override {
        FixedDraws = false;
        UseSystemRandom = true;
        setGlobalRandSeed(saved_);
    }
    uint32_t saved_ = 0;
};

}  // namespace quor::testutil
