// The built-in population shares against the project's copy of the census
// table they were made from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "common/quor_config.h"

using namespace quor;

TEST(DefaultPopPct, EqualsTheProjectCopyCellByCell) {
    std::ifstream in(std::string(QUOR_SOURCE_DIR) + "/common/population/default_pop_pct.csv");
    ASSERT_TRUE(in) << "common/population/default_pop_pct.csv";
    TQuorConfig config;
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "sex,age,share");
    int cells = 0;
    TPopPctTable seen{};
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const size_t c1 = line.find(','), c2 = line.find(',', c1 + 1);
        const int sex = std::stoi(line.substr(0, c1));
        const int age = std::stoi(line.substr(c1 + 1, c2 - c1 - 1));
        // The text read as a single, exactly as the table holds it: no
        // renormalising.
        const float share = std::strtof(line.c_str() + c2 + 1, nullptr);
        ASSERT_TRUE(sex >= 1 && sex <= 2 && age >= 0 && age <= PopPctMaxAge) << line;
        EXPECT_EQ(config.DefaultPopPct[sex][age], share) << line;
        EXPECT_EQ(seen[sex][age], 0.0f) << "repeated " << line;
        seen[sex][age] = 1;
        ++cells;
    }
    EXPECT_EQ(cells, 172);
    for (float v : config.DefaultPopPct[0]) EXPECT_EQ(v, 0.0f);  // row 0 unused
}

TEST(DefaultPopPct, SumsToOneAndShowsTheSourceNoteSpotValues) {
    TQuorConfig config;
    double sum = 0, male = 0;
    for (int sex = 1; sex <= 2; ++sex)
        for (int age = 0; age <= PopPctMaxAge; ++age) {
            sum += config.DefaultPopPct[sex][age];
            if (sex == 1) male += config.DefaultPopPct[sex][age];
        }
    EXPECT_NEAR(sum, 1.0, 1e-6);
    EXPECT_NEAR(male, 0.49494985, 1e-7);  // the note's male total
    EXPECT_EQ(config.DefaultPopPct[1][0], 0.0054297214f);
    EXPECT_EQ(config.DefaultPopPct[2][85], 0.011822994f);  // 85 and over
    EXPECT_EQ(config.DefaultPopPct[1][6], 0.005957226f);
    EXPECT_EQ(config.DefaultPopPct[2][40], 0.006527469f);
}
