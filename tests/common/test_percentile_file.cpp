// Percentile files: rows by number, the central row, random rows over the
// seeded generator, and the files that read as nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/percentile_file.h"
#include "platform/numtext.h"
#include "platform/random.h"

namespace quor {
namespace {

// Every fixture name is looked up in the uncertainty folder under QUOR_FIXTURES_DIR, so error
// texts that quote the path also hold the bare file name the tests search for.
std::string fixture(const std::string& name) { return std::string(QUOR_FIXTURES_DIR) + "/uncertainty/" + name; }

// Rows of a comma-separated fixture after its header.
std::vector<std::vector<std::string>> readCsv(const std::string& name) {
    // A missing fixture gives no rows rather than an error, and the size checks in the tests then
    // fail. The first line is always dropped as the header, and blank lines are skipped.
    std::ifstream in(fixture(name));
    std::vector<std::vector<std::string>> rows;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        if (!line.empty()) rows.push_back(splitCommaText(line));
    }
    return rows;
}

// value() throws when the text is not a number, so a broken fixture stops the test instead of
// reading as 0.
double num(const std::string& s) { return parseDouble(s).value(); }

// Files whose values are r * 10 + j / 8 (row r, value j from 0), exact in
// binary; the mean of row r is r * 10 + 4950 / 8 / 100 = r * 10 + 6.1875.
double exactValue(int r, int j) { return r * 10 + j / 8.0; }

// The tests reseed the global generator, so each one restores the seed it found; later tests then
// see the generator unchanged.
class PercentileFileTest : public ::testing::Test {
protected:
    void SetUp() override { savedSeed_ = globalRandSeed(); }
    void TearDown() override { setGlobalRandSeed(savedSeed_); }
    uint32_t savedSeed_ = 0;
};

// Each row of percentile_means.csv names a file, a row number and that row's expected mean. The
// mean is compared to within 1e-12 of its own size.
TEST_F(PercentileFileTest, EveryRowByNumberGivesItsValuesAndMean) {
    auto rows = readCsv("percentile_means.csv");
    ASSERT_EQ(rows.size(), 10u);
    for (const auto& r : rows) {
        const std::string file = r[0];
        const int row = std::stoi(r[1]);
        const double mean = num(r[2]);
        TPercentiles P;
        // Filling with -1 first shows up any value that GetIX leaves unwritten.
        P.fill(-1);
        const double got = TCorvanePercUncFile::GetIX(fixture(file), row, P);
        EXPECT_NEAR(got, mean, 1e-12 * std::fabs(mean)) << file << " row " << row;
        // Only pct2.txt holds decimals that are not exact in binary, so it is checked at its two
        // ends only. Every other file must match exactValue bit for bit, e.g. row 3, item 8 is 31.
        if (file != "pct2.txt") {
            for (int j = 0; j < 100; ++j) ASSERT_EQ(P[j], exactValue(row, j)) << file << " row " << row << " item " << j;
        } else {
            // 0.1 * (j + 1) + 0.37 * row, as written with 10 decimals
            EXPECT_NEAR(P[0], 0.1 + 0.37 * row, 1e-12);
            EXPECT_NEAR(P[99], 10.0 + 0.37 * row, 1e-12);
        }
    }
}

// GetMean fills row 0, whatever the row count (5, 1 or 3 rows, with or without a BOM, CR endings
// or trailing blanks). P[0] = 0 and P[99] = 99 / 8 = 12.375 are row 0's values.
TEST_F(PercentileFileTest, MeanIsTheCentralRow) {
    struct Case {
        const char* file;
        double mean;
    };
    const Case cases[] = {{"pct5.txt", 6.1875},
                          {"pct1.txt", 6.1875},
                          {"pct3_bom_cr.txt", 6.1875},
                          {"pct3_trailing_blank.txt", 6.1875}};
    for (const auto& c : cases) {
        TPercentiles P;
        P.fill(-1);
        // Exact equality holds because 6.1875 and every value in these files are exact in binary.
        EXPECT_EQ(TCorvanePercUncFile::GetMean(fixture(c.file), P), c.mean) << c.file;
        EXPECT_EQ(P[0], 0.0) << c.file;
        EXPECT_EQ(P[99], 99 / 8.0) << c.file;
        EXPECT_TRUE(TCorvanePercUncFile::ValidFile(fixture(c.file))) << c.file;
    }
}

TEST_F(PercentileFileTest, RandomRowFollowsTheSeededGenerator) {
    // Columns: file, seed, the row expected from that seed, and the seed expected after the draw.
    auto rows = readCsv("random_rows.csv");
    ASSERT_EQ(rows.size(), 20u);
    for (const auto& r : rows) {
        const std::string file = r[0];
        const uint32_t seed = static_cast<uint32_t>(std::stoul(r[1]));
        const int row = std::stoi(r[2]);
        const uint32_t after = static_cast<uint32_t>(std::stoul(r[3]));
        TPercentiles want;
        // The expected values come from GetIX before the generator is seeded, so this lookup
        // cannot disturb the draw that follows.
        const double wantMean = TCorvanePercUncFile::GetIX(fixture(file), row, want);

        setGlobalRandSeed(seed);
        TPercentiles P;
        P.fill(-1);
        EXPECT_EQ(TCorvanePercUncFile::GetRandom(fixture(file), P), wantMean) << file << " seed " << seed;
        EXPECT_EQ(P, want) << file << " seed " << seed;
        // Exactly one generator step per GetRandom call: the seed must land on the recorded value.
        EXPECT_EQ(globalRandSeed(), after) << "one step per random row, " << file << " seed " << seed;
    }
}

// With 600 draws from five rows, the means seen are only 16.1875, 26.1875 and 36.1875 (rows 1 to
// 3). Row 0's 6.1875 and row 4's 46.1875 never come up, and all three inner rows appear.
TEST_F(PercentileFileTest, RandomRowIsNeverTheCentralNorTheLastRow) {
    std::set<double> seen;
    setGlobalRandSeed(4711);
    for (int i = 0; i < 600; ++i) {
        TPercentiles P;
        seen.insert(TCorvanePercUncFile::GetRandom(fixture("pct5.txt"), P));
    }
    // rows 1, 2 and 3 only
    EXPECT_EQ(seen, (std::set<double>{16.1875, 26.1875, 36.1875}));
}

TEST_F(PercentileFileTest, UnreadableFilesReadAsZero) {
    struct Case {
        const char* file;
        const char* reasonPart;  // what ValidFile's reason must mention
        int lines;
    };
    const Case cases[] = {
        {"pct_short_line.txt", "line 2 (row 1): 99 values", 3},
        {"pct_not_number.txt", "\"abc\" is not a number", 3},
        {"pct_empty.txt", "no line", 0},
        {"pct_blank_inside.txt", "line 2 (row 1): 0 values", 3},
        {"no_such_file.txt", "cannot be opened", 0},
    };
    for (const auto& c : cases) {
        const std::string path = fixture(c.file);
        SCOPED_TRACE(c.file);
        TPercentiles P;
        // Filling with 7 first makes the zeroing of every value visible.
        P.fill(7);
        EXPECT_EQ(TCorvanePercUncFile::GetMean(path, P), 0.0);
        EXPECT_EQ(P, TPercentiles{});
        P.fill(7);
        EXPECT_EQ(TCorvanePercUncFile::GetIX(path, 0, P), 0.0);
        EXPECT_EQ(P, TPercentiles{});
        // a row outside the file is no error while the file reads as nothing
        P.fill(7);
        EXPECT_EQ(TCorvanePercUncFile::GetIX(path, 9, P), 0.0);
        EXPECT_EQ(P, TPercentiles{});

        setGlobalRandSeed(12);
        P.fill(7);
        EXPECT_EQ(TCorvanePercUncFile::GetRandom(path, P), 0.0);
        EXPECT_EQ(P, TPercentiles{});
        // GetRandom must return before drawing, so seed 12 is still in place.
        EXPECT_EQ(globalRandSeed(), 12u) << "nothing drawn for a file that reads as nothing";

        std::string reason;
        EXPECT_FALSE(TCorvanePercUncFile::ValidFile(path, &reason));
        EXPECT_NE(reason.find(c.file), std::string::npos) << reason;
        EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
        // LineCount is checked too: 3 for the files with bad content, and 0 for the empty and
        // missing ones.
        EXPECT_EQ(TCorvanePercUncFile::LineCount(path), c.lines);
    }
}

// With two rows, row 1 is the only row GetRandom returns, for each of the seeds tried, including 0
// and one near the top of the range.
TEST_F(PercentileFileTest, TwoRowFileAlwaysGivesRowOne) {
    for (uint32_t seed : {0u, 99u, 4000000000u}) {
        setGlobalRandSeed(seed);
        TPercentiles P, row1;
        const double want = TCorvanePercUncFile::GetIX(fixture("pct2.txt"), 1, row1);
        EXPECT_EQ(TCorvanePercUncFile::GetRandom(fixture("pct2.txt"), P), want);
        EXPECT_EQ(P, row1);
    }
}

// A row past the end, or a negative one, throws EPercentileFileError; its text names both the file
// and the row.
TEST_F(PercentileFileTest, RowsTheFileLacksAreErrorsNamingFileAndRow) {
    struct Case {
        const char* file;
        int row;  // -1 with GetRandom on a one-row file
        const char* part;
    };
    const Case cases[] = {
        {"pct5.txt", 5, "Row 5 is not in percentile file"},
        {"pct5.txt", -1, "Row -1 is not in percentile file"},
        {"pct1.txt", 1, "Row 1 is not in percentile file"},
    };
    for (const auto& c : cases) {
        TPercentiles P;
        try {
            TCorvanePercUncFile::GetIX(fixture(c.file), c.row, P);
            ADD_FAILURE() << "no error for row " << c.row << " of " << c.file;
        } catch (const EPercentileFileError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.part), std::string::npos) << what;
            EXPECT_NE(what.find(c.file), std::string::npos) << what;
        }
    }
    setGlobalRandSeed(5);
    TPercentiles P;
    try {
        // A one-row file has no row that GetRandom may draw, so it throws "only row 0". ValidFile
        // still accepts the file, as the last check shows.
        TCorvanePercUncFile::GetRandom(fixture("pct1.txt"), P);
        ADD_FAILURE() << "no error for a random row of a one-row file";
    } catch (const EPercentileFileError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("pct1.txt"), std::string::npos) << what;
        EXPECT_NE(what.find("only row 0"), std::string::npos) << what;
    }
    EXPECT_TRUE(TCorvanePercUncFile::ValidFile(fixture("pct1.txt")));
}

TEST_F(PercentileFileTest, LineCountsAndWindowsSeparators) {
    EXPECT_EQ(TCorvanePercUncFile::LineCount(fixture("pct5.txt")), 5);
    EXPECT_EQ(TCorvanePercUncFile::LineCount(fixture("pct3_bom_cr.txt")), 3);
    EXPECT_EQ(TCorvanePercUncFile::LineCount(fixture("pct1.txt")), 1);
    // Blank lines after the last row are not rows: the last of the three
    // rows is the last row, never drawn at random; row 1 is.
    EXPECT_EQ(TCorvanePercUncFile::LineCount(fixture("pct3_trailing_blank.txt")), 3);
    // Rows 0 and 2 are excluded, so both seeds must give row 1, whose mean is 16.1875.
    for (uint32_t seed : {0u, 77u}) {
        setGlobalRandSeed(seed);
        TPercentiles R;
        EXPECT_EQ(TCorvanePercUncFile::GetRandom(fixture("pct3_trailing_blank.txt"), R), 16.1875);
    }
    // The same file reached through a path with backslash separators still reads. Row 4's mean is
    // 40 + 6.1875 = 46.1875, and P[1] = 40 + 1/8 = 40.125.
    std::string windows = fixture("pct5.txt");
    for (auto& c : windows) {
        if (c == '/') c = '\\';
    }
    TPercentiles P;
    EXPECT_EQ(TCorvanePercUncFile::GetIX(windows, 4, P), 46.1875);
    EXPECT_EQ(P[1], 40.125);
}

}  // namespace
}  // namespace quor
