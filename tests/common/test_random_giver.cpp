// Side draws, fixed draws, rounded integers and the stored stream files.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "common/random_giver.h"
#include "platform/message_sink.h"
#include "platform/random.h"

namespace quor {
namespace {

constexpr double TwoTo32 = 4294967296.0;

// Restores the draw globals around every test.
class DrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedSeed_ = globalRandSeed();
        FixedDraws = false;
        UseSystemRandom = true;
        RandomGiver.fBC = RandomGiver.fSC = 0;
    }
    void TearDown() override {
        FixedDraws = false;
        UseSystemRandom = true;
        RandomGiver.Clear();
        setGlobalRandSeed(savedSeed_);
    }
    uint32_t savedSeed_ = 0;
};

// Successive seeds of seed := seed * 134775813 + 1 (mod 2^32), worked out by
// hand in Python.
struct SeedSequence {
    uint32_t start;
    std::vector<uint32_t> next;
};
const SeedSequence kSequences[] = {
    {0, {1u, 134775814u, 3698175007u, 870078620u, 1172187917u}},
    {1, {134775814u, 3698175007u, 870078620u, 1172187917u, 2884733762u}},
};

TEST_F(DrawTest, GeneratorFirstValuesFromSeedsZeroAndOne) {
    for (const auto& s : kSequences) {
        setGlobalRandSeed(s.start);
        for (uint32_t want : s.next) {
            EXPECT_EQ(globalRandom(), want / TwoTo32) << "seed " << s.start;
            EXPECT_EQ(globalRandSeed(), want);
        }
    }
    setGlobalRandSeed(0);
    EXPECT_EQ(globalRandom(), 1.0 / TwoTo32);
    EXPECT_EQ(globalRandSeed(), 1u);
}

TEST_F(DrawTest, AlternatingSidesTakeConsecutiveGeneratorValuesAndCountPerSide) {
    setGlobalRandSeed(0);
    const auto& want = kSequences[0].next;
    // Pattern B S S B S: each call takes the next generator value.
    const bool sides[] = {true, false, false, true, false};
    for (std::size_t i = 0; i < std::size(sides); ++i)
        EXPECT_EQ(sides[i] ? RandomGiver.GetB() : RandomGiver.GetS(), want[i] / TwoTo32) << i;
    EXPECT_EQ(RandomGiver.fBC, 2);
    EXPECT_EQ(RandomGiver.fSC, 3);
    // DrawUniform moves the same counters.
    setGlobalRandSeed(1);
    EXPECT_EQ(DrawUniform(true), want[1] / TwoTo32);
    EXPECT_EQ(DrawUniform(false), want[2] / TwoTo32);
    EXPECT_EQ(RandomGiver.fBC, 3);
    EXPECT_EQ(RandomGiver.fSC, 4);
}

TEST_F(DrawTest, SideCountersWrapAsThirtyTwoBitCountersInLongRuns) {
    // A long run takes more than 2^31 numbers per side; the counters are
    // signed 32-bit and nothing reads them back, so they wrap.
    RandomGiver.fBC = INT32_MAX;
    RandomGiver.fSC = INT32_MAX - 1;
    RandomGiver.GetB();
    RandomGiver.GetS();
    RandomGiver.GetS();
    EXPECT_EQ(RandomGiver.fBC, INT32_MIN);
    EXPECT_EQ(RandomGiver.fSC, INT32_MIN);
    RandomGiver.GetB();
    EXPECT_EQ(RandomGiver.fBC, INT32_MIN + 1);
}

TEST_F(DrawTest, FixedDrawsReturnPointThreeAndLowerBoundWithoutDrawing) {
    FixedDraws = true;
    setGlobalRandSeed(12345);
    for (bool side : {true, false}) {
        EXPECT_EQ(DrawUniform(side), 0.3);
        EXPECT_EQ(DrawRoundedInt(2, 9, side), 2);
        EXPECT_EQ(DrawRoundedInt(7, -4, side), 7);
    }
    EXPECT_EQ(globalRandSeed(), 12345u);
    EXPECT_EQ(RandomGiver.fBC, 0);
    EXPECT_EQ(RandomGiver.fSC, 0);
}

TEST_F(DrawTest, DrawRoundedIntRoundsHalfToEven) {
    // Seeds whose next uniform number is exactly u (solved by hand in Python).
    struct Case { uint32_t seed; double u; int32_t lo, hi, want; };
    const Case cases[] = {
        {2796574515u, 0.5, 0, 3, 2},     // 1.5 -> 2
        {2796574515u, 0.5, 0, 1, 0},     // 0.5 -> 0
        {2796574515u, 0.5, 1, 4, 2},     // 2.5 -> 2
        {2796574515u, 0.5, 0, 5, 2},     // 2.5 -> 2
        {2796574515u, 0.5, 0, 7, 4},     // 3.5 -> 4
        {2796574515u, 0.5, 3, 0, 2},     // Hi below Lo: 1.5 -> 2
        {2796574515u, 0.5, 5, 5, 5},
        {1722832691u, 0.25, 0, 2, 0},    // 0.5 -> 0
        {1722832691u, 0.25, 0, 6, 2},    // 1.5 -> 2
        {3870316339u, 0.75, 0, 2, 2},    // 1.5 -> 2
        {3870316339u, 0.75, 0, 10, 8},   // 7.5 -> 8
        {3333445427u, 0.125, 0, 4, 0},   // 0.5 -> 0
        {3333445427u, 0.125, -12, 0, -10},  // -10.5 -> -10
        {0u, 1.0 / TwoTo32, 5, 5, 5},
        {0u, 1.0 / TwoTo32, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
         std::numeric_limits<int32_t>::min() + 1},
    };
    for (const Case& c : cases) {
        for (bool side : {true, false}) {
            setGlobalRandSeed(c.seed);
            EXPECT_EQ(DrawRoundedInt(c.lo, c.hi, side), c.want) << c.lo << ".." << c.hi << " u=" << c.u;
            setGlobalRandSeed(c.seed);
            EXPECT_EQ(globalRandom(), c.u);
        }
    }
}

class StreamFileTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        dir_ = std::filesystem::temp_directory_path() /
               ("quor_rnd_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        DrawTest::TearDown();
    }
    std::filesystem::path dir_;
};

std::vector<unsigned char> fileBytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

double leDouble(const std::vector<unsigned char>& b, std::size_t index) {
    uint64_t u = 0;
    for (int k = 7; k >= 0; --k) u = (u << 8) | b[index * 8 + static_cast<std::size_t>(k)];
    return std::bit_cast<double>(u);
}

TEST_F(StreamFileTest, StartUpMakesBothFilesThenReadsThemBackUnchanged) {
    setGlobalRandSeed(0);
    randomGiverStartUp(dir_.string());
    EXPECT_FALSE(FixedDraws);
    EXPECT_TRUE(UseSystemRandom);
    EXPECT_EQ(RandomGiver.fBIX, 1);
    EXPECT_EQ(RandomGiver.fSIX, 1);
    // Making the streams took 2,000,000 steps of the generator.
    uint32_t s = 0;
    for (int i = 0; i < 2000000; ++i) s = s * 134775813u + 1u;
    EXPECT_EQ(globalRandSeed(), s);

    const auto b = fileBytes(dir_ / "b2.rnd");
    const auto sc = fileBytes(dir_ / "s2.rnd");
    ASSERT_EQ(b.size(), 8000000u);
    ASSERT_EQ(sc.size(), 8000000u);
    // Baseline holds the odd-numbered draws, option the even-numbered ones.
    EXPECT_EQ(leDouble(b, 0), 1.0 / TwoTo32);
    EXPECT_EQ(leDouble(sc, 0), 134775814.0 / TwoTo32);
    EXPECT_EQ(leDouble(b, 1), 3698175007.0 / TwoTo32);
    EXPECT_EQ(leDouble(sc, 1), 870078620.0 / TwoTo32);
    for (int32_t i : {1, 2, 777, 1000000}) {
        EXPECT_EQ(RandomGiver.BaseValue(i), leDouble(b, static_cast<std::size_t>(i - 1)));
        EXPECT_EQ(RandomGiver.ScenValue(i), leDouble(sc, static_cast<std::size_t>(i - 1)));
    }
    const double lastBase = RandomGiver.BaseValue(1000000);

    // A second start reads the files, draws nothing, and leaves them unchanged.
    randomGiverShutDown();
    setGlobalRandSeed(99);
    randomGiverStartUp(dir_.string());
    EXPECT_EQ(globalRandSeed(), 99u);
    EXPECT_EQ(RandomGiver.BaseValue(1), 1.0 / TwoTo32);
    EXPECT_EQ(RandomGiver.BaseValue(1000000), lastBase);
    EXPECT_EQ(fileBytes(dir_ / "b2.rnd"), b);
    EXPECT_EQ(fileBytes(dir_ / "s2.rnd"), sc);
}

TEST_F(StreamFileTest, StoredStreamsServeWhenSystemRandomIsClearedAndWrapAround) {
    setGlobalRandSeed(0);
    randomGiverStartUp(dir_.string());
    UseSystemRandom = false;
    const uint32_t seed = globalRandSeed();
    EXPECT_EQ(DrawUniform(true), RandomGiver.BaseValue(1));
    EXPECT_EQ(DrawUniform(false), RandomGiver.ScenValue(1));
    EXPECT_EQ(RandomGiver.GetB(), RandomGiver.BaseValue(2));
    for (int i = 3; i <= 1000000; ++i) RandomGiver.GetB();
    EXPECT_EQ(RandomGiver.fBIX, 1);
    // The 1,000,001st baseline value is the first stored value again.
    EXPECT_EQ(RandomGiver.GetB(), RandomGiver.BaseValue(1));
    EXPECT_EQ(RandomGiver.GetS(), RandomGiver.ScenValue(2));
    EXPECT_EQ(globalRandSeed(), seed);
    EXPECT_EQ(RandomGiver.fBC, 0);
    EXPECT_EQ(RandomGiver.fSC, 0);
}

TEST_F(StreamFileTest, ShortOrLoneStreamFileIsMadeAgainWithANote) {
    setGlobalRandSeed(0);
    randomGiverStartUp(dir_.string());
    EXPECT_TRUE(RandomGiver.StartUpNotes().empty());
    const auto whole = fileBytes(dir_ / "b2.rnd");
    struct Case {
        const char* what;
        std::function<void()> damage;
        const char* note;  // part of the run-log line
    };
    const Case cases[] = {
        {"s2.rnd missing", [&] { std::filesystem::remove(dir_ / "s2.rnd"); }, "s2.rnd\" is missing"},
        {"b2.rnd cut short", [&] { std::filesystem::resize_file(dir_ / "b2.rnd", 4194304); },
         "b2.rnd\" holds 4194304 bytes; 8000000 expected"},
        {"s2.rnd one byte short", [&] { std::filesystem::resize_file(dir_ / "s2.rnd", 7999999); },
         "s2.rnd\" holds 7999999 bytes; 8000000 expected"},
        {"s2.rnd without b2.rnd", [&] { std::filesystem::remove(dir_ / "b2.rnd"); }, "was found without"},
        {"s2.rnd a folder", [&] {
             std::filesystem::remove(dir_ / "s2.rnd");
             std::filesystem::create_directory(dir_ / "s2.rnd");
         }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage();
        CollectingSink sink;
        ScopedMessageSink guard(sink);
        // Made again from the generator, as a missing pair is.
        setGlobalRandSeed(0);
        ASSERT_NO_THROW(randomGiverStartUp(dir_.string()));
        EXPECT_EQ(RandomGiver.BaseValue(1), 1.0 / TwoTo32);
        if (c.note) {
            EXPECT_TRUE(sink.messages().empty());
            ASSERT_EQ(RandomGiver.StartUpNotes().size(), 1u);
            EXPECT_NE(RandomGiver.StartUpNotes()[0].find(c.note), std::string::npos) << RandomGiver.StartUpNotes()[0];
            EXPECT_EQ(fileBytes(dir_ / "b2.rnd"), whole);
            EXPECT_EQ(std::filesystem::file_size(dir_ / "s2.rnd"), 8000000u);
        } else {
            // What is in the way cannot be replaced: the program goes on with
            // the streams in memory, and no lone "b2.rnd" is left.
            ASSERT_EQ(sink.messages().size(), 1u);
            EXPECT_NE(sink.messages()[0].find("s2.rnd"), std::string::npos) << sink.messages()[0];
            EXPECT_FALSE(std::filesystem::exists(dir_ / "b2.rnd"));
        }
        // The following start reads the pair without a note.
        if (c.note) {
            ASSERT_NO_THROW(randomGiverStartUp(dir_.string()));
            EXPECT_TRUE(RandomGiver.StartUpNotes().empty());
        }
    }
}

TEST_F(StreamFileTest, UnwritableFolderIsReportedAndTheProgramGoesOn) {
    CollectingSink sink;
    ScopedMessageSink guard(sink);
    setGlobalRandSeed(0);
    const auto missing = dir_ / "no" / "such" / "folder";
    EXPECT_NO_THROW(randomGiverStartUp(missing.string()));
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_NE(sink.messages()[0].find("b2.rnd"), std::string::npos) << sink.messages()[0];
    EXPECT_TRUE(UseSystemRandom);
    EXPECT_FALSE(FixedDraws);
    EXPECT_TRUE(RandomGiver.StreamsLoaded());
    EXPECT_EQ(RandomGiver.BaseValue(1), 1.0 / TwoTo32);
    EXPECT_EQ(RandomGiver.fBIX, 1);
    // Draws still work.
    setGlobalRandSeed(0);
    EXPECT_EQ(DrawUniform(true), 1.0 / TwoTo32);
    EXPECT_EQ(RandomGiver.fBC, 1);
}

TEST_F(StreamFileTest, AFailedWriteLeavesNoHalfPairBehind) {
    // "s2.rnd" cannot be created (a folder of that name), while "b2.rnd" can:
    // the program goes on, and the folder must not keep a lone "b2.rnd",
    // which would make every later start fail for the missing "s2.rnd".
    std::filesystem::create_directory(dir_ / "s2.rnd");
    {
        CollectingSink sink;
        ScopedMessageSink guard(sink);
        setGlobalRandSeed(0);
        EXPECT_NO_THROW(randomGiverStartUp(dir_.string()));
        ASSERT_EQ(sink.messages().size(), 1u);
        EXPECT_NE(sink.messages()[0].find("s2.rnd"), std::string::npos) << sink.messages()[0];
        EXPECT_TRUE(RandomGiver.StreamsLoaded());
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "b2.rnd"));
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "s2.rnd"));  // not ours to remove
    // Once the obstacle is gone, the next start makes a sound pair.
    std::filesystem::remove(dir_ / "s2.rnd");
    randomGiverShutDown();
    setGlobalRandSeed(0);
    EXPECT_NO_THROW(randomGiverStartUp(dir_.string()));
    EXPECT_EQ(std::filesystem::file_size(dir_ / "b2.rnd"), 8000000u);
    EXPECT_EQ(std::filesystem::file_size(dir_ / "s2.rnd"), 8000000u);
}

}  // namespace
}  // namespace quor
