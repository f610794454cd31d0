// The streaming quantile summary: its edge cases, West's variance against a
// two-pass computation, a seeded comparison with an exact store-everything
// reference and the stored form against golden bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "model/stream_quantiles.h"
#include "test_util.h"

using namespace quor;

namespace {

constexpr double kEps = 0.01;

TStreamQuantiles runSummary() { return TStreamQuantiles(kEps, false, -1e30, 1e30); }

std::vector<double> values(const TStreamQuantiles& s) {
    std::vector<double> v;
    for (const TTuple& t : s.Tuples()) v.push_back(t.V);
    return v;
}

struct EdgeCase {
    const char* name;
    std::function<void()> check;
};

void addAll(TStreamQuantiles& s, std::initializer_list<double> vs, double w = 1) {
    for (double v : vs) s.AddPoint(v, w);
}

}  // namespace

TEST(StreamQuantiles, EdgeCases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<EdgeCase> cases = {
        {"one point of weight 2.5 answers every query with it",
         [] {
             auto s = runSummary();
             s.AddPoint(7.5, 2.5);
             for (double q : {0.0, 0.01, 0.5, 0.99, 1.0}) EXPECT_EQ(s.Quantile(q), 7.5) << q;
             EXPECT_EQ(s.Min(), 7.5);
             EXPECT_EQ(s.Max(), 7.5);
             EXPECT_EQ(s.Mean(), 7.5);
             EXPECT_EQ(s.Variance(), 0);
             EXPECT_EQ(s.TotalWeight(), 2.5);
         }},
        {"1 and 2: 0.5 and 0.75 give 1 (earlier of equal distances), 0.8 gives 2",
         [] {
             auto s = runSummary();
             addAll(s, {1, 2});
             // r = 1 at 0.5: tuple 1 (1;1,1) is at distance 0; at 0.75
             // r = 1.5 both tuples are 0.5 away; at 0.8 r = 1.6 is nearer 2.
             EXPECT_EQ(s.Quantile(0.5), 1);
             EXPECT_EQ(s.Quantile(0.75), 1);
             EXPECT_EQ(s.Quantile(0.8), 2);
         }},
        {"1, 3, 2 end as (1;1,1), (2;2,2), (3;3,3)",
         [] {
             auto s = runSummary();
             addAll(s, {1, 3, 2});
             ASSERT_EQ(s.Tuples().size(), 3u);
             for (int i = 0; i < 3; ++i) {
                 EXPECT_EQ(s.Tuples()[i].V, i + 1);
                 EXPECT_EQ(s.Tuples()[i].MinR, i + 1);
                 EXPECT_EQ(s.Tuples()[i].MaxR, i + 1);
             }
         }},
        {"censoring clamps the stored value, Sum and Mean",
         [] {
             auto s = runSummary();
             s.AddPoint(5e30, 1);
             s.AddPoint(-5e30, 1);
             EXPECT_EQ(s.Max(), 1e30);
             EXPECT_EQ(s.Min(), -1e30);
             EXPECT_EQ(s.Sum(), 0);
             EXPECT_EQ(s.Mean(), 0);
         }},
        {"IgnoreZero on: a 0 raises AllPoints only; off: NumPoints, not NonzeroPoints",
         [] {
             TStreamQuantiles on(kEps, true, -1e30, 1e30);
             on.AddPoint(0, 1);
             EXPECT_EQ(on.AllPoints(), 1);
             EXPECT_EQ(on.NumPoints(), 0);
             EXPECT_EQ(on.TotalWeight(), 0);
             EXPECT_TRUE(on.Tuples().empty());
             auto off = runSummary();
             off.AddPoint(0, 1);
             EXPECT_EQ(off.AllPoints(), 1);
             EXPECT_EQ(off.NumPoints(), 1);
             EXPECT_EQ(off.NonzeroPoints(), 0);
         }},
        {"NaN and infinities count only in fNANInfCounter, which Reset keeps",
         [nan, inf] {
             auto s = runSummary();
             s.AddPoint(nan, 1);
             s.AddPoint(inf, 1);
             s.AddPoint(-inf, 1);
             EXPECT_EQ(s.fNANInfCounter, 3);
             EXPECT_EQ(s.AllPoints(), 0);
             EXPECT_EQ(s.TotalWeight(), 0);
             s.AddPoint(4, 1);
             s.Reset();
             EXPECT_EQ(s.fNANInfCounter, 3);
             EXPECT_EQ(s.NumPoints(), 0);
             EXPECT_EQ(s.Sum(), 0);
             EXPECT_TRUE(s.Tuples().empty());
             EXPECT_EQ(s.Quantile(0.5), 0);
             EXPECT_EQ(s.Min(), 0);
         }},
        {"1 to 120: exact through 119 points, 61 tuples after the 120th, median 59",
         [] {
             auto s = runSummary();
             for (int v = 1; v <= 119; ++v) s.AddPoint(v, 1);
             // 2 eps N stays at most 2 while N <= 100, and a neighbour span is 2.
             EXPECT_EQ(s.Tuples().size(), 119u);
             s.AddPoint(120, 1);
             // At N = 120 the threshold is 2.4: every even value's neighbours
             // span 2 and it goes; each odd value's span is then 3 and it stays.
             std::vector<double> expect;
             for (int v = 1; v <= 119; v += 2) expect.push_back(v);
             expect.push_back(120);
             EXPECT_EQ(values(s), expect);
             EXPECT_EQ(s.Quantile(0.5), 59);
             EXPECT_EQ(s.Quantile(0), 1);
             EXPECT_EQ(s.Quantile(1), 120);
         }},
        {"mean-only keeps no tuples, but mean, sum and variance; Min/Max raise",
         [] {
             auto s = runSummary();
             s.SetMeanOnly(true);
             addAll(s, {1, 2, 3, 4});
             EXPECT_TRUE(s.Tuples().empty());
             EXPECT_EQ(s.Quantile(0.5), 0);
             EXPECT_EQ(s.Mean(), 2.5);
             EXPECT_EQ(s.Sum(), 10);
             // Sample variance of 1..4 is 5/3.
             EXPECT_NEAR(s.Variance(), 5.0 / 3.0, 1e-12);
             EXPECT_THROW(s.Min(), std::out_of_range);
             EXPECT_THROW(s.Max(), std::out_of_range);
             std::vector<double> out;
             EXPECT_THROW(s.Quantiles({0.5}, out), std::out_of_range);
         }},
        {"save and load keep quantiles, counts, Sum and Mean; variance restarts",
         [] {
             auto s = runSummary();
             std::mt19937_64 g(7);
             std::uniform_real_distribution<double> u(0, 100);
             for (int i = 0; i < 500; ++i) s.AddPoint(std::floor(u(g)), 1 + i % 3);
             BinaryWriter w;
             s.SaveToStream(w);
             EXPECT_EQ(w.data().size(), 127 + 24 * s.Tuples().size());
             TStreamQuantiles back(0.5, true, -1, 1);
             TStoredReader r(w.data(), "summary");
             back.LoadFromStream(r);
             EXPECT_EQ(r.remaining(), 0u);
             EXPECT_EQ(back.Epsilon(), kEps);
             EXPECT_EQ(back.NumPoints(), s.NumPoints());
             EXPECT_EQ(back.AllPoints(), s.AllPoints());
             EXPECT_EQ(back.NonzeroPoints(), s.NonzeroPoints());
             EXPECT_EQ(back.Sum(), s.Sum());
             EXPECT_EQ(back.Mean(), s.Mean());
             for (double q = 0; q <= 1.0001; q += 0.01) EXPECT_EQ(back.Quantile(q), s.Quantile(q)) << q;
             EXPECT_EQ(back.Variance(), 0);
             EXPECT_TRUE(back.IgnoreZero());  // the receiver's switch stays
             back.AddPoint(50, 1);            // censor bounds are the receiver's: 50 enters as 1
             EXPECT_EQ(back.Sum(), s.Sum() + 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

TEST(StreamQuantiles, WestVarianceMatchesTwoPass) {
    std::mt19937_64 g(11);
    std::lognormal_distribution<double> value(2, 1.2);
    std::uniform_real_distribution<double> weight(0.01, 1000);
    auto s = runSummary();
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i < 5000; ++i) {
        pts.emplace_back(value(g), weight(g));
        s.AddPoint(pts.back().first, pts.back().second);
    }
    // Two passes: the weighted mean, then sum w (v - mean)^2, scaled as the
    // summary scales it: n / ((n - 1) W).
    long double W = 0, WS = 0;
    for (auto [v, w] : pts) W += w, WS += (long double)w * v;
    const long double mean = WS / W;
    long double S = 0;
    for (auto [v, w] : pts) S += w * (v - mean) * (v - mean);
    const double n = static_cast<double>(pts.size());
    const double expect = static_cast<double>(n / ((n - 1) * W) * S);
    EXPECT_NEAR(s.Variance(), expect, 1e-9 * expect);
    EXPECT_NEAR(s.StdDev(), std::sqrt(expect), 1e-9 * std::sqrt(expect));
    EXPECT_NEAR(s.Mean(), static_cast<double>(mean), 1e-12 * static_cast<double>(mean));
}

namespace {

// Exact weighted rank range of value v in the reference: [weight below v,
// weight at or below v].
struct Reference {
    std::vector<std::pair<double, double>> pts;  // sorted by value
    std::vector<double> cum;                     // weight through index i
    void finish() {
        std::sort(pts.begin(), pts.end());
        cum.clear();
        double c = 0;
        for (auto& p : pts) cum.push_back(c += p.second);
    }
    std::pair<double, double> rankRange(double v) const {
        auto lo = std::lower_bound(pts.begin(), pts.end(), std::make_pair(v, -1e300));
        auto hi = std::upper_bound(pts.begin(), pts.end(), std::make_pair(v, 1e300));
        const double below = lo == pts.begin() ? 0 : cum[static_cast<size_t>(lo - pts.begin()) - 1];
        const double through = hi == pts.begin() ? 0 : cum[static_cast<size_t>(hi - pts.begin()) - 1];
        return {below, through};
    }
};

}  // namespace

TEST(StreamQuantiles, WithinBoundOfExactReference) {
    struct Stream {
        const char* name;
        bool ties;
        int n;
        unsigned seed;
    };
    for (const Stream& st : {Stream{"continuous", false, 100000, 1}, Stream{"heavy ties", true, 100000, 2},
                             Stream{"short continuous", false, 3000, 3}, Stream{"short ties", true, 777, 4}}) {
        SCOPED_TRACE(st.name);
        std::mt19937_64 g(st.seed);
        std::lognormal_distribution<double> value(0, 1.5);
        std::uniform_int_distribution<int> tie(0, 9);
        // Log-uniform weights from 0.01 to 1000.
        std::uniform_real_distribution<double> logw(std::log(0.01), std::log(1000.0));
        auto s = runSummary();
        Reference ref;
        double maxW = 0;
        for (int i = 0; i < st.n; ++i) {
            const double v = st.ties ? tie(g) : value(g);
            const double w = std::exp(logw(g));
            maxW = std::max(maxW, w);
            s.AddPoint(v, w);
            ref.pts.emplace_back(v, w);
        }
        ref.finish();
        const double N = ref.cum.back();
        EXPECT_NEAR(s.TotalWeight(), N, 1e-9 * N);
        EXPECT_EQ(s.Min(), ref.pts.front().first);
        EXPECT_EQ(s.Max(), ref.pts.back().first);
        const double tol = 2 * kEps * N + maxW;
        for (int k = 1; k <= 99; ++k) {
            const double q = k / 100.0;
            const auto [below, through] = ref.rankRange(s.Quantile(q));
            EXPECT_LE(below, q * N + tol) << "q " << q;
            EXPECT_GE(through, q * N - tol) << "q " << q;
        }
        EXPECT_LT(s.Tuples().size(), 2000u);
    }
}

TEST(StreamQuantiles, StoredFormMatchesGoldenBytes) {
    // 1, 3, 2 of weight 1, then one NaN: the bytes come from the committed
    // script that writes each field from its own derivation.
    auto s = runSummary();
    addAll(s, {1, 3, 2});
    s.AddPoint(std::numeric_limits<double>::quiet_NaN(), 1);
    BinaryWriter w;
    s.SaveToStream(w);
    const auto golden = readFileBytes(QUOR_FIXTURES_DIR "/model/summary_132.bin");
    EXPECT_EQ(w.data(), golden);
    EXPECT_EQ(golden.size(), 127u + 24 * 3);
}

TEST(StreamQuantiles, DamagedStoredFormChangesNothing) {
    auto s = runSummary();
    addAll(s, {1, 3, 2});
    BinaryWriter w;
    s.SaveToStream(w);
    const auto& bytes = w.data();
    auto target = runSummary();
    target.AddPoint(42, 1);
    // Cut inside the fields, inside the tuples, and a count far too large.
    for (size_t cut : {size_t(50), size_t(130), bytes.size() - 1}) {
        TStoredReader r(bytes.data(), cut, "cut.bin");
        const std::string msg = testutil::errorOf([&] { target.LoadFromStream(r); });
        EXPECT_NE(msg.find("cut.bin, byte offset "), std::string::npos) << msg;
        EXPECT_EQ(values(target), std::vector<double>{42});
    }
    auto big = bytes;
    big[123] = 0xFF, big[124] = 0xFF, big[125] = 0xFF, big[126] = 0x0F;
    TStoredReader r(big, "big.bin");
    EXPECT_EQ(testutil::errorOf([&] { target.LoadFromStream(r); }).rfind("big.bin, byte offset 123: tuple count", 0),
              0u);
    auto neg = bytes;
    neg[126] = 0x80;
    TStoredReader rn(neg, "neg.bin");
    EXPECT_NE(testutil::errorOf([&] { target.LoadFromStream(rn); }).find("negative"), std::string::npos);
    EXPECT_EQ(values(target), std::vector<double>{42});
}

TEST(StreamQuantiles, QuantilesByEpsilonRuleAndMerge) {
    auto s = runSummary();
    for (int v = 1; v <= 100; ++v) s.AddPoint(v, 1);
    std::vector<double> out;
    // N = 100, eps N = 1: target 0.1 (r = 10) takes the first tuple with
    // r - MinR <= 1 and MaxR - r <= 1, the value 9 (ranks 9).
    s.Quantiles({0.1, 0.5, 1.0}, out);
    EXPECT_EQ(out, (std::vector<double>{9, 49, 100}));
    // Weights 1, 2, 3 on 10, 20, 30: eps N = 0.06 and no tuple's bounds lie
    // that close to rank 0.6.
    auto w = runSummary();
    w.AddPoint(10, 1), w.AddPoint(20, 2), w.AddPoint(30, 3);
    EXPECT_THROW(w.Quantiles({0.1}, out), std::out_of_range);
    // Merging a summary into an empty one keeps its ranks' weights.
    auto m = runSummary();
    m.AddQuantiles(s);
    EXPECT_EQ(m.TotalWeight(), 100);
    EXPECT_EQ(m.NumPoints(), 100);
    EXPECT_EQ(m.Quantile(0.5), s.Quantile(0.5));
    EXPECT_EQ(m.Min(), 1);
    EXPECT_EQ(m.Max(), 100);
    // Merged points leave the insertion counter past 20; compression goes on.
    for (int v = 101; v <= 5000; ++v) m.AddPoint(v, 1);
    EXPECT_LT(m.Tuples().size(), 400u);
    double lo, hi;
    s.GetGuarantees(0.5, lo, hi);
    EXPECT_EQ(lo, 48);
    EXPECT_EQ(hi, 50);
}

TEST(StreamQuantiles, ListingsAndInspectionAids) {
    auto s = runSummary();
    addAll(s, {1, 3, 2});
    std::vector<std::string> lines;
    s.FillStrings(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"3,0.06,2,3", ",0 , 1 , 1 , 1", ",1 , 2 , 2 , 2", ",2 , 3 , 3 , 3"}));

    auto h = runSummary();
    for (int v = 1; v <= 100; ++v) h.AddPoint(v, 1);
    // r = 50, eps N = 1: the first tuple with 50 - MinR <= 1 is the value 49.
    double lo, hi;
    h.GetMinMaxR(0.5, lo, hi);
    EXPECT_EQ(lo, 49);
    EXPECT_EQ(hi, 49);
    testutil::TempDir dir;
    h.DumbPrint(dir.file("q.txt"), "first", "second", "third");
    const auto b = readFileBytes(dir.file("q.txt"));
    const std::string text(b.begin(), b.end());
    EXPECT_EQ(text.rfind("first\r\nsecond\r\nthird\r\npoints,100\r\ntotalweight,100\r\nmean,50.5\r\nsum,5050\r\n", 0),
              0u);
    EXPECT_NE(text.find("\r\nmin,1\r\nmax,100\r\nP1,1\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nP50,50\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nP99,99\r\n"), std::string::npos);
}

TEST(StreamQuantiles, AggressiveScheduleAndMemoryTracking) {
    auto s = runSummary();
    s.SetAggressiveCompress(true);
    s.SetTrackMaxMemory(true);
    std::mt19937_64 g(5);
    std::uniform_real_distribution<double> u(0, 1);
    size_t most = 0;
    for (int i = 0; i < 20000; ++i) {
        s.AddPoint(u(g), 1);
        most = std::max(most, s.Tuples().size());
    }
    // Compression runs whenever the list passes 1/(2 eps) = 50 tuples, so
    // the last insertion left a list that another pass cannot thin.
    ASSERT_GT(s.Tuples().size(), 50u);
    auto again = s;
    again.Compress();
    EXPECT_EQ(again.Tuples().size(), s.Tuples().size());
    EXPECT_LT(most, 200u);
    EXPECT_EQ(s.MaxMemory(), 28 * static_cast<int32_t>(most) + 141);
    s.SetTrackMaxMemory(false);
    EXPECT_EQ(s.MaxMemory(), 0);
}

namespace {

// The plain model of an insertion: bisection that stops at an equal value
// and places the new tuple behind it, bounds from the neighbours as they
// stood, then every later tuple raised by the weight, one addition per
// insertion in order.
void plainInsert(std::vector<TTuple>& model, double v, double w) {
    size_t pos = 0;
    if (!model.empty()) {
        ptrdiff_t lo = 0, hi = ptrdiff_t(model.size()) - 1, mid = 0;
        bool equal = false, lastGreater = false;
        while (!equal && hi >= lo) {
            mid = (lo + hi) / 2;
            if (model[size_t(mid)].V > v) hi = mid - 1, lastGreater = true;
            else if (model[size_t(mid)].V < v) lo = mid + 1, lastGreater = false;
            else equal = true;
        }
        pos = size_t(equal || !lastGreater ? mid + 1 : mid);
    }
    model.insert(model.begin() + ptrdiff_t(pos), TTuple{v, 0, 0});
    TTuple& t = model[pos];
    if (pos == 0) t.MinR = t.MaxR = w;
    else if (pos + 1 == model.size()) t.MinR = t.MaxR = model[pos - 1].MinR + w;
    else t.MinR = model[pos - 1].MinR + w, t.MaxR = model[pos + 1].MaxR;
    for (size_t k = pos + 1; k < model.size(); ++k) model[k].MinR += w, model[k].MaxR += w;
}

// The plain model of compression: walking forward, an interior tuple goes
// when the tuple after it and the last one kept before it span less than
// fP in rank; the first and last always stay.
void plainCompress(std::vector<TTuple>& model, double fP) {
    if (model.size() < 3) return;
    std::vector<TTuple> kept{model.front()};
    for (size_t r = 1; r + 1 < model.size(); ++r)
        if (model[r + 1].MaxR - kept.back().MinR >= fP) kept.push_back(model[r]);
    kept.push_back(model.back());
    model = kept;
}

void expectSameTuples(const std::vector<TTuple>& got, const std::vector<TTuple>& model) {
    ASSERT_EQ(got.size(), model.size());
    for (size_t k = 0; k < got.size(); ++k) {
        EXPECT_EQ(std::bit_cast<uint64_t>(got[k].V), std::bit_cast<uint64_t>(model[k].V)) << k;
        EXPECT_EQ(std::bit_cast<uint64_t>(got[k].MinR), std::bit_cast<uint64_t>(model[k].MinR)) << k;
        EXPECT_EQ(std::bit_cast<uint64_t>(got[k].MaxR), std::bit_cast<uint64_t>(model[k].MaxR)) << k;
    }
}

}  // namespace

// Insertion against the plain model of its rules. Values repeat often (ties)
// and the weights are uneven, so any change in where a tuple lands or in the
// order of the additions shows as a bit difference. Room reserved in between
// changes nothing.
TEST(StreamQuantiles, InsertionMatchesPlainModelBitForBit) {
    std::mt19937_64 gen(20261213);
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_real_distribution<double> spread(-50, 50), weight(0.01, 7);
    TStreamQuantiles s = runSummary();
    std::vector<TTuple> model;
    for (int i = 0; i < 3000; ++i) {
        // -0.0 now and then: it must keep its sign through every shift.
        const double v = i % 41 == 0 ? -0.0 : pick(gen) < 4 ? double(pick(gen)) : spread(gen);
        const double w = weight(gen);
        if (i % 37 == 0) s.ReserveTuples(static_cast<size_t>(pick(gen)));
        if (i % 53 == 0) s.ReserveForBatch(static_cast<size_t>(40 * pick(gen)));
        s.AddPoint(v, w, 1, true);
        plainInsert(model, v, w);
    }
    expectSameTuples(s.Tuples(), model);
}

// The same with compression on its schedule (every 20 points, at 2 eps
// times the weight so far), on lists of a run's size: mostly zeros, which
// land among equal values, with other values between them.
TEST(StreamQuantiles, CompressionMatchesPlainModelBitForBit) {
    std::mt19937_64 gen(20261216);
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_real_distribution<double> spread(0, 1e6), weight(0.5, 5000);
    TStreamQuantiles s = runSummary();
    std::vector<TTuple> model;
    double N = 0;
    for (int i = 1; i <= 5000; ++i) {
        const double v = pick(gen) < 6 ? 0.0 : pick(gen) < 3 ? double(pick(gen)) : spread(gen);
        const double w = weight(gen);
        s.AddPoint(v, w);
        N += w;
        plainInsert(model, v, w);
        if (i % 20 == 0) plainCompress(model, 2 * kEps * N);
        if (i % 500 == 0) expectSameTuples(s.Tuples(), model);
    }
    EXPECT_GT(model.size(), 60u);  // compression kept a list of some length
}

namespace {

std::vector<uint8_t> stored(const TStreamQuantiles& s) {
    BinaryWriter w;
    s.SaveToStream(w);
    return w.data();
}

uint64_t bits(double d) { return std::bit_cast<uint64_t>(d); }

}  // namespace

// Points offered with their weights logged give, whether they stay a run of
// one value or not, the state AddPoint gives: the stored bytes (every field
// and tuple) compared, and the answers while a run is still held.
TEST(StreamQuantiles, LoggedPointsMatchAddPointBitForBit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<double> values;  // weights are taken from the seeded list below
    };
    std::vector<Case> cases = {
        {"zeros throughout (past several compressions)", std::vector<double>(130, 0.0)},
        {"zeros, then another value in the middle", {}},
        {"a run of 3.25, then smaller values", {}},
        {"-0.0 does not join a run of 0.0", {0.0, 0.0, -0.0, 0.0}},
        {"values past the censor bound join the run of the bound", {2e30, 5e30, 1e30, 3e30}},
        {"a NaN first leaves the run to start after it", {nan, 4.0, 4.0, 4.0}},
        {"a NaN within a run ends it", {4.0, 4.0, nan, 4.0, 4.0}},
        {"every value different", {5, 1, 4, 2, 3, 9, 0, 8}},
    };
    cases[1].values.assign(60, 0.0);
    cases[1].values[41] = 12.5;
    cases[2].values.assign(45, 3.25);
    for (int i = 0; i < 30; ++i) cases[2].values.push_back(i * 0.1);

    std::mt19937_64 gen(20261214);
    std::uniform_real_distribution<double> weight(0.01, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> weights;
        for (size_t i = 0; i < c.values.size(); ++i) weights.push_back(i % 13 == 5 ? 0.0 : weight(gen));
        // One point at a time, and in uneven batches.
        TStreamQuantiles plain = runSummary(), single = runSummary(), batched = runSummary();
        for (size_t i = 0; i < c.values.size(); ++i) {
            plain.AddPoint(c.values[i], weights[i]);
            single.AddPointLogged(c.values[i], weights[i], std::span<const double>(weights).first(i));
        }
        for (size_t from = 0, len = 1; from < c.values.size(); from += len, len = len * 2 + 1) {
            const size_t n = std::min(len, c.values.size() - from);
            batched.AddPointsLogged(std::span<const double>(c.values).subspan(from, n),
                                    std::span<const double>(weights).first(from + n));
        }
        for (TStreamQuantiles* s : {&single, &batched}) {
            if (s->HoldsRun()) {
                for (double q : {0.0, 0.1, 0.5, 0.99, 1.0}) EXPECT_EQ(bits(s->Quantile(q)), bits(plain.Quantile(q)));
                EXPECT_EQ(bits(s->Min()), bits(plain.Min()));
                EXPECT_EQ(bits(s->Max()), bits(plain.Max()));
                EXPECT_THROW(s->Tuples(), std::logic_error);
                EXPECT_THROW(s->AddPoint(1, 1), std::logic_error);
            }
            EXPECT_EQ(bits(s->Sum()), bits(plain.Sum()));
            EXPECT_EQ(bits(s->Mean()), bits(plain.Mean()));
            EXPECT_EQ(bits(s->Variance()), bits(plain.Variance()));
            EXPECT_EQ(s->NumPoints(), plain.NumPoints());
            EXPECT_EQ(s->fNANInfCounter, plain.fNANInfCounter);
            s->BuildRun(weights);
            EXPECT_FALSE(s->HoldsRun());
            EXPECT_EQ(stored(*s), stored(plain));
        }
    }
}

TEST(StreamQuantiles, RunsAreHeldOnlyByPlainSummaries) {
    const std::vector<double> w = {1, 2};
    TStreamQuantiles plain = runSummary();
    plain.AddPointLogged(0, 1, {});
    EXPECT_TRUE(plain.HoldsRun());
    // Switches change how a held run would be built: not while it is held.
    EXPECT_THROW(plain.SetMeanOnly(true), std::logic_error);
    EXPECT_THROW(plain.BuildRun({}), std::invalid_argument);  // fewer weights than points
    plain.Reset();
    EXPECT_FALSE(plain.HoldsRun());

    TStreamQuantiles ignoring(kEps, true, -1e30, 1e30), meanOnly = runSummary(), aggressive = runSummary();
    meanOnly.SetMeanOnly(true);
    aggressive.SetAggressiveCompress(true);
    for (TStreamQuantiles* s : {&ignoring, &meanOnly, &aggressive}) {
        s->AddPointsLogged(std::vector<double>{3, 3}, w);
        EXPECT_FALSE(s->HoldsRun());
        EXPECT_EQ(s->NumPoints(), 2);
    }
    EXPECT_EQ(aggressive.Tuples().size(), 2u);
    // A summary that already has tuples does not start a run.
    TStreamQuantiles built = runSummary();
    built.AddPoint(3, 1);
    built.AddPointLogged(3, 2, std::vector<double>{1});
    EXPECT_FALSE(built.HoldsRun());
    EXPECT_EQ(built.Tuples().size(), 2u);
}

// West's update written out plainly (two divisions every point) against the
// summary on streams mostly of zeros (both signs), zero weights among them:
// the variance and mean agree bit for bit.
TEST(StreamQuantiles, WestUpdateOnZerosMatchesPlainFormula) {
    std::mt19937_64 gen(20261215);
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_real_distribution<double> spread(-5, 5), weight(0.01, 7);
    for (int stream = 0; stream < 20; ++stream) {
        TStreamQuantiles s = runSummary();
        double n = 0, wsum = 0, t = 0, wcount = 0;
        int64_t points = 0;
        for (int i = 0; i < 300; ++i) {
            const int p = pick(gen);
            const double v = p < 6 ? 0.0 : p < 8 ? -0.0 : (i > 40 * stream ? spread(gen) : 0.0);
            const double w = p == 3 ? 0.0 : weight(gen);
            s.AddPoint(v, w);
            const double d = v - (n > 0 ? wsum / n : 0.0);
            const double wNew = wcount + w;
            if (wNew != 0) t += wcount * d * (d * w / wNew);
            wcount = wNew;
            n += w;
            wsum += v * w;
            ++points;
            const double variance = points < 2 ? 0 : double(points) / ((double(points) - 1) * wcount) * t;
            ASSERT_EQ(bits(s.Variance()), bits(variance)) << stream << " " << i;
            ASSERT_EQ(bits(s.Mean()), bits(n > 0 ? wsum / n : 0.0)) << stream << " " << i;
        }
    }
}

// Several targets answered in one pass give what each asked alone gives.
// On 1..5 at weight 1 (tuple k holds k with both bounds k) a target q sits
// at rank 5q: 0.5 is 2.5, as close to 2 as to 3, and the earlier one wins;
// 0.9 is 4.5, 4 the earlier; 0.31 is 1.55, nearest 2; the ends and beyond
// give the first and last value. Then, against Quantile one target at a
// time: a seeded list past many compressions with ties, a held run, an
// empty summary and more targets than one pass takes.
TEST(StreamQuantiles, QuantileEachAnswersAsQuantileDoes) {
    TStreamQuantiles five = runSummary();
    addAll(five, {1, 2, 3, 4, 5});
    const std::vector<double> q = {0.5, -1, 0.9, 0, 0.31, 1, 2};
    std::vector<double> got(q.size(), -7);
    five.QuantileEach(q, got);
    EXPECT_EQ(got, (std::vector<double>{2, 1, 4, 1, 2, 5, 5}));

    std::mt19937_64 gen(20261215);
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_real_distribution<double> spread(-50, 50), weight(0.01, 7);
    TStreamQuantiles many = runSummary();
    for (int i = 0; i < 2000; ++i) many.AddPoint(pick(gen) < 5 ? 0.0 : spread(gen), weight(gen));
    TStreamQuantiles held = runSummary();
    held.AddPointsLogged(std::vector<double>{3.5, 3.5, 3.5}, std::vector<double>{1, 2, 3});
    ASSERT_TRUE(held.HoldsRun());
    const TStreamQuantiles empty = runSummary();
    std::vector<double> targets;
    for (int k = -1; k <= 21; ++k) targets.push_back(k / 20.0);  // more than one pass takes
    for (const TStreamQuantiles* s : std::vector<const TStreamQuantiles*>{&many, &held, &empty}) {
        for (size_t count : {size_t{5}, targets.size()}) {
            const std::span<const double> asked(targets.data(), count);
            std::vector<double> each(count);
            s->QuantileEach(asked, each);
            for (size_t j = 0; j < count; ++j)
                EXPECT_EQ(std::bit_cast<uint64_t>(each[j]), std::bit_cast<uint64_t>(s->Quantile(asked[j]))) << j;
        }
    }
    std::vector<double> tooShort(2);
    EXPECT_THROW(five.QuantileEach(q, tooShort), std::invalid_argument);
}
