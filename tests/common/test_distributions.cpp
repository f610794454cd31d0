// Distribution codes: names, the reference table made independently with
// SciPy (tests/fixtures/costvars/make_dist_reference.py), NaN outside the
// domains, the own single-precision formulas and the mean texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/math/distributions/binomial.hpp>

#include "common/distributions.h"
#include "platform/numtext.h"
#include "platform/random.h"

namespace quor {
namespace {

TEST(DistTypeFromName, MapsWordsWithoutRegardToCase) {
    struct Case { const char* name; int32_t code; };
    const Case cases[] = {
        {"normal", 301},       {"NORMAL", 301},        {"Triangular", 302}, {"POISSON", 303},
        {"binomial", 304},     {"LogNormal", 305},     {"UNIFORM", 306},    {"exponential", 307},
        {"Geometric", 308},    {"WEIBULL", 309},       {"gamma", 310},      {"Logistic", 311},
        {"BETA", 312},         {"pareto", 313},        {"Cauchy", 314},     {"h-m-l", 315},
        {"VariableCustom", 317}, {"Custom", 318},      {"ICUSTOM", 318},    {"icustom", 318},
        {"TRIANGULAR ", 299},  {" NORMAL", 299},       {"", 299},           {"Constant", 299},
        {"T", 299},            {"CUSTOMS", 299},
    };
    for (const Case& c : cases) EXPECT_EQ(DistTypeFromName(c.name), c.code) << '"' << c.name << '"';
}

struct RefRow {
    int line;
    std::string func;
    int32_t code;
    double arg, p1, p2, p3, expected, tol;
};

std::vector<RefRow> loadReference() {
    const std::string path = std::string(QUOR_FIXTURES_DIR) + "/costvars/dist_reference.csv";
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::vector<RefRow> rows;
    std::string line;
    int n = 0;
    std::getline(in, line);  // header
    ++n;
    while (std::getline(in, line)) {
        ++n;
        if (line.empty()) continue;
        std::vector<std::string> f;
        std::size_t start = 0;
        for (;;) {
            std::size_t comma = line.find(',', start);
            f.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        EXPECT_EQ(f.size(), 8u) << "line " << n;
        if (f.size() != 8) continue;
        auto num = [&](const std::string& s) {
            auto v = parseDouble(s);
            EXPECT_TRUE(v.has_value()) << "line " << n << ": " << s;
            return v.value_or(0.0);
        };
        rows.push_back({n, f[0], *parseInt32(f[1]), num(f[2]), num(f[3]), num(f[4]), num(f[5]), num(f[6]),
                        num(f[7])});
    }
    return rows;
}

TEST(DistributionReference, QuantilesAndDistributionFunctionsMatchTheTable) {
    const auto rows = loadReference();
    ASSERT_GT(rows.size(), 400u);
    int nanRows = 0;
    for (const RefRow& r : rows) {
        const double got = r.func == "inv" ? DistributionInverse(r.code, r.arg, r.p1, r.p2, r.p3)
                                           : DistributionCdf(r.code, r.arg, r.p1, r.p2, r.p3);
        const std::string where = "line " + std::to_string(r.line) + ": " + r.func + " code " +
                                  std::to_string(r.code) + " at " + formatGeneral(r.arg) + " (" +
                                  formatGeneral(r.p1) + ", " + formatGeneral(r.p2) + ", " + formatGeneral(r.p3) + ")";
        if (std::isnan(r.expected)) {
            ++nanRows;
            EXPECT_TRUE(std::isnan(got)) << where << " gave " << got;
        } else if (std::isinf(r.expected) || r.tol == 0.0) {
            EXPECT_EQ(got, r.expected) << where;
        } else {
            const double bound = std::max(r.tol * std::fabs(r.expected), 1e-15);
            EXPECT_LE(std::fabs(got - r.expected), bound) << where << " gave " << got << ", want " << r.expected;
        }
    }
    EXPECT_GT(nanRows, 20);
}

TEST(DistributionFunctions, CodesWithoutAFormulaGiveNaN) {
    for (int32_t code : {300, 303, 307, 308, 310, 311, 313, 314, 315, 317, 318, 298, 319, 0, -1}) {
        EXPECT_TRUE(std::isnan(DistributionInverse(code, 0.5, 1, 2, 3))) << code;
        EXPECT_TRUE(std::isnan(DistributionCdf(code, 0.5, 1, 2, 3))) << code;
    }
}

TEST(DistributionFunctions, ConstantReturnsP1Whatever) {
    for (double v : {-1.0, 0.0, 0.5, 2.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(DistributionInverse(299, v, 7.25, 1, 1), 7.25);
        EXPECT_EQ(DistributionCdf(299, v, -3.5, 1, 1), -3.5);
    }
}

TEST(DistributionFunctions, OwnFormulasKeepTheirPrecision) {
    static_assert(std::is_same_v<decltype(TriangularInverse(0.5, 0, 1, 0.5)), float>);
    static_assert(std::is_same_v<decltype(TriangularCdf(0.5, 0, 1, 0.5)), float>);
    static_assert(std::is_same_v<decltype(WeibullInverse(0.5f, 1.0f, 1.0f)), float>);
    // Minimum = maximum: the minimum for every p, 0 for every x.
    for (double p : {0.0, 0.3, 0.99}) EXPECT_EQ(TriangularInverse(p, 4.5, 4.5, 4.5), 4.5f);
    for (double x : {3.0, 4.5, 6.0}) EXPECT_EQ(TriangularCdf(x, 4.5, 4.5, 4.5), 0.0f);
    // At the maximum the distribution function is 1, also when the mode is
    // the maximum (the upper formula would give 0/0 there).
    EXPECT_EQ(TriangularCdf(3.0, 2.0, 3.0, 3.0), 1.0f);
    EXPECT_EQ(TriangularCdf(3.0, 2.0, 3.0, 2.5), 1.0f);
    EXPECT_EQ(TriangularCdf(2.0, 2.0, 3.0, 2.0), 0.0f);
    EXPECT_EQ(TriangularCdf(2.75, 2.0, 3.0, 3.0), 0.5625f);  // (0.75)^2 / (1 * 1)
    // p exactly at the mode's probability takes the upper branch: the mode.
    EXPECT_EQ(TriangularInverse(0.25, 0.0, 8.0, 2.0), 2.0f);
    EXPECT_EQ(TriangularInverse(0.5, 0.0, 10.0, 5.0), 5.0f);
    // The result is the float of the double formula: 1 + sqrt(0.1 * 8 * 3).
    EXPECT_EQ(TriangularInverse(0.1, 1.0, 9.0, 4.0), static_cast<float>(1.0 + std::sqrt(0.1 * 8.0 * 3.0)));
    EXPECT_EQ(DistributionInverse(302, 0.1, 1.0, 9.0, 4.0), static_cast<double>(static_cast<float>(1.0 + std::sqrt(2.4))));
    EXPECT_EQ(UniformInverse(0.0, 3.0, 9.0), 3.0);
    EXPECT_EQ(UniformInverse(0.5, 3.0, 9.0), 6.0);
    // Code 309 rounds p, P1 and P2 to floats before the inverse: 0.1 is not a float.
    const float p32 = 0.1f;
    const double want = static_cast<float>(2.0 * std::pow(-std::log(1.0 - static_cast<double>(p32)), 1.0 / 1.5));
    EXPECT_EQ(DistributionInverse(309, 0.1, 2.0, 1.5, 0.0), want);
    EXPECT_EQ(WeibullInverse(0.0f, 3.0f, 2.0f), 0.0f);
}

TEST(DistributionFunctions, BinomialQuantileEdges) {
    // n = 0 and probability 0 give 0 for every p; n rounds half to even.
    for (double p : {0.0, 0.3, 0.999, 1.0}) {
        EXPECT_EQ(DistributionInverse(304, p, 0.0, 10.0, 0.0), 0.0);
        EXPECT_EQ(DistributionInverse(304, p, 0.4, 0.0, 0.0), 0.0);
        EXPECT_EQ(DistributionInverse(304, p, 0.7, 0.5, 0.0), 0.0);  // 0.5 -> 0
    }
    EXPECT_EQ(DistributionInverse(304, 1.0, 0.5, 2.5, 0.0), 2.0);    // 2.5 -> 2
    EXPECT_EQ(DistributionInverse(304, 1.0, 0.5, 3.5, 0.0), 4.0);    // 3.5 -> 4
    EXPECT_EQ(DistributionInverse(304, 1.0, 1.0, 6.0, 0.0), 6.0);
    EXPECT_TRUE(std::isnan(DistributionInverse(304, 0.5, 0.5, std::numeric_limits<double>::infinity(), 0.0)));
    EXPECT_TRUE(std::isnan(DistributionInverse(304, 0.5, std::numeric_limits<double>::quiet_NaN(), 5.0, 0.0)));
}

// The smallest k whose cumulative probability reaches u, found by walking
// k up from 0: the definition itself, independent of the search.
double binomialQuantileByWalk(double u, double prob, int n) {
    const boost::math::binomial_distribution<double> d(n, prob);
    for (int k = 0; k < n; ++k)
        if (boost::math::cdf(d, k) >= u) return k;
    return n;
}

TEST(DistributionFunctions, BinomialQuantileIsTheSmallestCountReachingP) {
    using RoundUp = boost::math::policies::policy<
        boost::math::policies::discrete_quantile<boost::math::policies::integer_round_up>>;
    int compared = 0;
    for (int n : {1, 2, 5, 10, 30, 57, 100, 400, 2000}) {
        for (double prob : {0.001, 0.05, 0.3, 0.5, 0.77, 0.999}) {
            for (int i = 1; i < 40; ++i) {
                const double u = (i - 0.5) / 39.0;
                SCOPED_TRACE(testing::Message() << "n " << n << " prob " << prob << " u " << u);
                const double got = DistributionInverse(304, u, prob, n, 0.0);
                EXPECT_EQ(got, binomialQuantileByWalk(u, prob, n));
                // Boost's own discrete quantile, rounded up, means the same.
                EXPECT_EQ(got, boost::math::quantile(boost::math::binomial_distribution<double, RoundUp>(n, prob), u));
                ++compared;
            }
        }
    }
    EXPECT_EQ(compared, 9 * 6 * 39);
}

// The Poisson distribution function with mean m, summed term by term.
double poissonCdf(int k, double m) {
    double term = std::exp(-m), sum = term;
    for (int j = 1; j <= k; ++j) {
        term *= m / j;
        sum += term;
    }
    return sum;
}

TEST(DistributionFunctions, BinomialQuantileReturnsForAnyNumberOfTrials) {
    // Beyond 2^53 trials not every count is a double; the search used to
    // halve a bracket whose midpoint rounded back to an end, for ever.
    for (double n : {1e9, 1e12, 1e15, 9007199254740993.0, 1e17, 1e19, 1e300}) {
        for (double prob : {1e-3, 0.3, 0.5, 0.999}) {
            double previous = 0.0;
            for (double u : {0.0, 1e-9, 0.01, 0.3, 0.5, 0.7, 0.99, 1.0 - 1e-9, 1.0}) {
                SCOPED_TRACE(testing::Message() << "n " << n << " prob " << prob << " u " << u);
                const double k = DistributionInverse(304, u, prob, n, 0.0);
                ASSERT_TRUE(k >= 0.0 && k <= n) << k;
                EXPECT_EQ(k, std::floor(k));
                EXPECT_GE(k, previous);  // a quantile never falls as u rises
                previous = k;
                // Within seven standard deviations of the mean for inner u.
                if (u > 0.0 && u < 1.0) {
                    EXPECT_LE(std::fabs(k - n * prob), 7.0 * std::sqrt(n * prob * (1 - prob)) + 1.0);
                }
            }
            EXPECT_EQ(DistributionInverse(304, 0.0, prob, n, 0.0), 0.0);
        }
    }
    // The median of an even number of fair trials is half of them.
    EXPECT_EQ(DistributionInverse(304, 0.5, 0.5, 1e17, 0.0), 5e16);
    EXPECT_EQ(DistributionInverse(304, 0.5, 0.5, 1e15, 0.0), 5e14);
    // 1e17 trials of probability 1e-16 are a Poisson count of mean 10 to
    // within 1e-15: its quantiles by the Poisson sum.
    for (double u : {0.01, 0.2, 0.5, 0.8, 0.99}) {
        int k = 0;
        while (poissonCdf(k, 10.0) < u) ++k;
        EXPECT_EQ(DistributionInverse(304, u, 1e-16, 1e17, 0.0), k) << u;
    }
}

TEST(DistributionFunctions, BinomialQuantileOfLargeVarianceMatchesTheExactSearch) {
    // Above a variance of 1e6 the quantile comes from an expansion; where
    // the exact search is still affordable the two agree.
    for (const auto& [n, prob] : {std::pair{1e7, 0.3}, std::pair{4.2e6, 0.5}, std::pair{1e9, 0.01}}) {
        const boost::math::binomial_distribution<double> d(n, prob);
        for (double u : {1e-6, 0.001, 0.1, 0.37, 0.5, 0.63, 0.9, 0.999, 1.0 - 1e-6}) {
            double lo = -1.0, hi = n;  // cdf(lo) < u <= cdf(hi)
            while (hi - lo > 1.0) {
                const double mid = std::floor((lo + hi) / 2.0);
                (boost::math::cdf(d, mid) >= u ? hi : lo) = mid;
            }
            EXPECT_EQ(DistributionInverse(304, u, prob, n, 0.0), hi) << n << " " << prob << " " << u;
        }
    }
}

TEST(DistributionFunctions, DistributionRandomTakesExactlyOneGeneratorValue) {
    const uint32_t saved = globalRandSeed();
    setGlobalRandSeed(2796574515u);  // next uniform number 0.5
    EXPECT_EQ(DistributionRandom(306, 2.0, 6.0, 0.0), 4.0);
    setGlobalRandSeed(2796574515u);
    globalRandom();
    const uint32_t after = globalRandSeed();
    setGlobalRandSeed(2796574515u);
    EXPECT_EQ(DistributionRandom(301, 3.0, 1.0, 0.0), 3.0);
    EXPECT_EQ(globalRandSeed(), after);
    setGlobalRandSeed(saved);
}

TEST(GetDistMean, MeansAndTexts) {
    EXPECT_EQ(GetDistMean(302, 1, 9, 4), 4.0);
    EXPECT_EQ(GetDistMean(306, 1, 9, 4), 5.0);
    EXPECT_EQ(GetDistMean(299, 1, 9, 4), 1.0);
    EXPECT_EQ(GetDistMean(301, 1, 9, 4), 1.0);
    auto text = [](int32_t code) -> std::string {
        try {
            GetDistMean(code, 1, 9, 4);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "(no error)";
    };
    EXPECT_EQ(text(312), "Need to handle Beta Mean in GetDistMean");
    EXPECT_EQ(text(318), "Need to handle ICustom Mean in GetDistMean");
    for (int32_t code : {300, 303, 304, 305, 307, 308, 309, 310, 311, 313, 314, 315, 316, 317, 0, 400})
        EXPECT_EQ(text(code), "Unknown dist type in GetDistMean") << code;
}

}  // namespace
}  // namespace quor
