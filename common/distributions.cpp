#include "common/distributions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <boost/math/distributions/beta.hpp>
#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/lognormal.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>

#include "platform/numtext.h"
#include "platform/random.h"

namespace quor {

namespace {

// Domains are checked before every library call; the policy only makes
// sure that nothing the checks let through can throw (infinite quantiles
// at p = 0 and p = 1 come back as infinities).
using namespace boost::math::policies;
using QuietPolicy =
    policy<domain_error<ignore_error>, pole_error<ignore_error>, overflow_error<ignore_error>,
           underflow_error<ignore_error>, evaluation_error<ignore_error>, rounding_error<ignore_error>,
           indeterminate_result_error<ignore_error>>;
// The beta inverse is drawn for every system and year; promoted to long
// double it iterates on powl and costs a third of a system's pricing, for
// digits that the double it returns cannot hold.
using QuietDoublePolicy =
    policy<domain_error<ignore_error>, pole_error<ignore_error>, overflow_error<ignore_error>,
           underflow_error<ignore_error>, evaluation_error<ignore_error>, rounding_error<ignore_error>,
           indeterminate_result_error<ignore_error>, promote_double<false>>;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

bool isProbability(double p) { return p >= 0.0 && p <= 1.0; }  // false for NaN

double normalQuantile(double p, double mean, double sd) {
    if (!(sd > 0.0) || !isProbability(p) || !std::isfinite(mean) || !std::isfinite(sd)) return NaN;
    return boost::math::quantile(boost::math::normal_distribution<double, QuietPolicy>(mean, sd), p);
}

double normalCdf(double x, double mean, double sd) {
    if (!(sd > 0.0) || std::isnan(x) || !std::isfinite(mean) || !std::isfinite(sd)) return NaN;
    if (std::isinf(x)) return x > 0 ? 1.0 : 0.0;
    return boost::math::cdf(boost::math::normal_distribution<double, QuietPolicy>(mean, sd), x);
}

double lognormalQuantile(double p, double mu, double sigma) {
    if (!(sigma > 0.0) || !isProbability(p) || !std::isfinite(mu) || !std::isfinite(sigma)) return NaN;
    return boost::math::quantile(boost::math::lognormal_distribution<double, QuietPolicy>(mu, sigma), p);
}

double lognormalCdf(double x, double mu, double sigma) {
    if (!(sigma > 0.0) || std::isnan(x) || !std::isfinite(mu) || !std::isfinite(sigma)) return NaN;
    if (x <= 0.0) return 0.0;  // below the support, not outside the domain
    if (std::isinf(x)) return 1.0;
    return boost::math::cdf(boost::math::lognormal_distribution<double, QuietPolicy>(mu, sigma), x);
}

// n = P2 rounded half to even, kept as a double: no conversion to an integer.
double binomialTrials(double P2) { return std::isfinite(P2) ? static_cast<double>(roundHalfEven(P2)) : NaN; }

// Above this variance the binomial quantile comes from its Cornish-Fisher
// expansion instead of the incomplete beta function, whose cost grows with
// the number of trials (milliseconds a call near 1e12 trials, a tenth of a
// second near 1e19). There the expansion's error in the quantile is of the
// order of 1 / variance, a millionth of a trial, so it rounds to the same
// integer but for draws within about 1e-6 of a step of the distribution.
constexpr double kBinomialExactVariance = 1e6;

// The continuous quantile of the binomial, from the normal quantile with
// the skewness and kurtosis terms of the Cornish-Fisher expansion.
double binomialCornishFisher(double p, double n, double prob) {
    const double q = 1.0 - prob;
    const double var = n * prob * q;
    const double sd = std::sqrt(var);
    if (p <= 0.0) return -std::numeric_limits<double>::infinity();
    if (p >= 1.0) return std::numeric_limits<double>::infinity();
    const double z = boost::math::quantile(boost::math::normal_distribution<double, QuietPolicy>(0.0, 1.0), p);
    const double skew = (q - prob) / sd;
    const double kurt = (1.0 - 6.0 * prob * q) / var;
    const double w = z + skew * (z * z - 1.0) / 6.0 + kurt * (z * z * z - 3.0 * z) / 24.0 -
                     skew * skew * (2.0 * z * z * z - 5.0 * z) / 36.0;
    return n * prob + sd * w;
}

// The distribution function at the counts the quantile search has probed,
// for the last trials and probability asked for (per thread). The costing
// asks for the same pair year after year, and the searches of one pair
// probe the same few counts; a probe met again reads the value the library
// gave the first time.
class BinomialCdfMemo {
public:
    static constexpr double MaxTrials = 65536;

    double at(const boost::math::binomial_distribution<double, QuietPolicy>& d, double n, double prob, double k) {
        if (!(n <= MaxTrials && k >= 0.0 && k < n)) return boost::math::cdf(d, k);
        const uint64_t nBits = std::bit_cast<uint64_t>(n), probBits = std::bit_cast<uint64_t>(prob);
        if (nBits != nBits_ || probBits != probBits_) {
            nBits_ = nBits;
            probBits_ = probBits;
            values_.assign(static_cast<std::size_t>(n) + 1, NaN);
        }
        double& v = values_[static_cast<std::size_t>(k)];
        if (std::isnan(v)) v = boost::math::cdf(d, k);
        return v;
    }

private:
    uint64_t nBits_ = 0, probBits_ = 0;
    std::vector<double> values_;  // by count; NaN where not yet asked
};

double binomialQuantile(double p, double prob, double P2) {
    const double n = binomialTrials(P2);
    if (!(n >= 0.0) || !isProbability(prob) || !isProbability(p)) return NaN;
    if (n == 0.0) return 0.0;
    // The discrete quantile is the smallest integer k whose continuous
    // counterpart k + 1/2 reaches the continuous quantile.
    double cf = binomialCornishFisher(p, n, prob);
    if (std::isnan(cf)) cf = n * prob;  // no variance: success certain or impossible
    const double guess = std::clamp(std::ceil(cf - 0.5), 0.0, n);
    if (n * prob * (1.0 - prob) > kBinomialExactVariance) return guess;

    // Smallest k in 0..n whose cumulative probability reaches p; n when none
    // does. The search runs over the integers a double holds: from the guess
    // it widens a bracket lo < answer <= hi by doubling steps, then halves it
    // until no such integer lies strictly between lo and hi (above 2^53 not
    // every integer is a double, so a midpoint may round to an end).
    const boost::math::binomial_distribution<double, QuietPolicy> d(n, prob);
    thread_local BinomialCdfMemo memo;
    auto reaches = [&](double k) { return k >= n || memo.at(d, n, prob, k) >= p; };
    double lo, hi;
    if (reaches(guess)) {
        hi = guess;
        for (double step = 1.0;; step *= 2.0) {
            lo = hi - step;
            if (lo < 0.0) {
                lo = -1.0;  // below the support: nothing reaches p there
                break;
            }
            if (!reaches(lo)) break;
            hi = lo;
        }
    } else {
        lo = guess;
        for (double step = 1.0;; step *= 2.0) {
            hi = lo + step;
            if (hi >= n) {
                hi = n;
                break;
            }
            if (reaches(hi)) break;
            lo = hi;
        }
    }
    for (;;) {
        const double mid = std::floor(lo + (hi - lo) / 2.0);
        if (!(mid > lo && mid < hi)) return hi;
        if (reaches(mid))
            hi = mid;
        else
            lo = mid;
    }
}

double binomialCdf(double x, double prob, double P2) {
    const double n = binomialTrials(P2);
    if (!(n > 0.0) || !isProbability(prob) || std::isnan(x)) return NaN;
    const double k = std::isfinite(x) ? static_cast<double>(roundHalfEven(x)) : x;
    if (k < 0.0) return 0.0;
    if (k >= n) return 1.0;
    return boost::math::cdf(boost::math::binomial_distribution<double, QuietPolicy>(n, prob), k);
}

bool betaShapes(double a, double b) { return a > 0.0 && b > 0.0 && std::isfinite(a) && std::isfinite(b); }

double betaQuantile(double p, double a, double b) {
    if (!betaShapes(a, b) || !isProbability(p)) return NaN;
    return boost::math::quantile(boost::math::beta_distribution<double, QuietDoublePolicy>(a, b), p);
}

double betaCdf(double x, double a, double b) {
    if (!betaShapes(a, b) || std::isnan(x)) return NaN;
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    return boost::math::cdf(boost::math::beta_distribution<double, QuietPolicy>(a, b), x);
}

double studentTQuantile(double p, double nu) {
    if (!(nu >= 1.0) || !std::isfinite(nu) || !isProbability(p)) return NaN;
    return boost::math::quantile(boost::math::students_t_distribution<double, QuietPolicy>(nu), p);
}

double studentTCdf(double t, double nu) {
    if (!(nu >= 1.0) || !std::isfinite(nu) || std::isnan(t)) return NaN;
    if (std::isinf(t)) return t > 0 ? 1.0 : 0.0;
    return boost::math::cdf(boost::math::students_t_distribution<double, QuietPolicy>(nu), t);
}

double uniformCdf(double x, double lo, double hi) {
    if (!(lo < hi) || std::isnan(x)) return NaN;
    if (x <= lo) return 0.0;
    if (x >= hi) return 1.0;
    return (x - lo) / (hi - lo);
}

// Code 309's distribution function takes P1 as a factor of x^P2, not as a
// scale, so it is not the inverse of WeibullInverse for P1 != 1.
double weibullCdf(double x, double factor, double shape) {
    if (!(factor > 0.0) || !(shape > 0.0) || std::isnan(x)) return NaN;
    if (x < 0.0) return 0.0;
    return 1.0 - std::exp(-factor * std::pow(x, shape));
}

}  // namespace

int32_t DistTypeFromName(std::string_view name) {
    const std::string n = asciiUpper(name);
    struct Entry { const char* name; int32_t code; };
    static constexpr Entry table[] = {
        {"NORMAL", dtNormal},         {"TRIANGULAR", dtTriangular}, {"POISSON", dtPoisson},
        {"BINOMIAL", dtBinomial},     {"LOGNORMAL", dtLognormal},   {"UNIFORM", dtUniform},
        {"EXPONENTIAL", dtExponential}, {"GEOMETRIC", dtGeometric}, {"WEIBULL", dtWeibull},
        {"GAMMA", dtGamma},           {"LOGISTIC", dtLogistic},     {"BETA", dtBeta},
        {"PARETO", dtPareto},         {"CAUCHY", dtCauchy},         {"H-M-L", dtHML},
        {"VARIABLECUSTOM", dtVariableCustom}, {"CUSTOM", dtCustom}, {"ICUSTOM", dtCustom},
    };
    for (const Entry& e : table)
        if (n == e.name) return e.code;
    return dtConstant;
}

std::string DistNameOfType(int32_t code) {
    switch (code) {
        case dtConstant: return "constant";
        case dtNormal: return "normal";
        case dtTriangular: return "triangular";
        case dtPoisson: return "Poisson";
        case dtBinomial: return "binomial";
        case dtLognormal: return "lognormal";
        case dtUniform: return "uniform";
        case dtExponential: return "exponential";
        case dtGeometric: return "geometric";
        case dtWeibull: return "Weibull";
        case dtGamma: return "gamma";
        case dtLogistic: return "logistic";
        case dtBeta: return "beta";
        case dtPareto: return "Pareto";
        case dtCauchy: return "Cauchy";
        case dtHML: return "H-M-L";
        case dtStudentT: return "Student t";
        case dtVariableCustom: return "variable custom";
        case dtCustom: return "custom";
        default: return "code " + std::to_string(code);
    }
}

std::string DistParamsText(int32_t code, double P1, double P2, double P3, const std::vector<double>& points) {
    const auto g = [](double v) { return formatGeneral(v); };
    switch (code) {
        case dtConstant: return "value " + g(P1);
        case dtTriangular: return "minimum " + g(P1) + ", maximum " + g(P2) + ", mode " + g(P3);
        case dtUniform: return "minimum " + g(P1) + ", maximum " + g(P2);
        case dtBeta: return "alpha " + g(P1) + ", beta " + g(P2);
        case dtCustom: {
            std::string s = "points";
            if (points.empty()) return "no points";
            for (std::size_t i = 0; i < points.size(); ++i) s += (i ? ", " : " ") + g(points[i]);
            return s;
        }
        default: return "parameters " + g(P1) + ", " + g(P2) + ", " + g(P3);
    }
}

float TriangularInverse(double p, double min, double max, double mode) {
    float result = 0.0f;
    if (max == min) {
        result = static_cast<float>(min);
    } else {
        const double c = (mode - min) / (max - min);
        if (c > p)
            result = static_cast<float>(min + std::sqrt(p * (max - min) * (mode - min)));
        else
            result = static_cast<float>(max - std::sqrt((1.0 - p) * (max - min) * (max - mode)));
    }
    return result;
}

float TriangularCdf(double x, double min, double max, double mode) {
    float result = 0.0f;
    if (max == min || x < min) {
        result = 0.0f;
    } else if (x >= max) {
        // At x = max the upper formula gives 1 too, except when the mode is
        // the maximum, where it would divide 0 by 0.
        result = 1.0f;
    } else if (x < mode) {
        result = static_cast<float>((x - min) * (x - min) / ((max - min) * (mode - min)));
    } else {
        result = static_cast<float>(1.0 - (max - x) * (max - x) / ((max - min) * (max - mode)));
    }
    return result;
}

float WeibullInverse(float p, float scale, float shape) {
    const double v = static_cast<double>(scale) *
                     std::pow(-std::log(1.0 - static_cast<double>(p)), 1.0 / static_cast<double>(shape));
    return static_cast<float>(v);
}

double DistributionInverse(int32_t code, double p, double P1, double P2, double P3) {
    switch (code) {
        case dtConstant: return P1;
        case dtNormal: return normalQuantile(p, P1, P2);
        case dtTriangular: return TriangularInverse(p, P1, P2, P3);
        case dtBinomial: return binomialQuantile(p, P1, P2);
        case dtLognormal: return lognormalQuantile(p, P1, P2);
        case dtUniform: return UniformInverse(p, P1, P2);
        case dtWeibull:
            return WeibullInverse(static_cast<float>(p), static_cast<float>(P1), static_cast<float>(P2));
        case dtBeta: return betaQuantile(p, P1, P2);
        case dtStudentT: {
            const double nu = std::trunc(P3);
            return P1 + P2 * studentTQuantile(p, nu);
        }
        default: return NaN;
    }
}

double DistributionCdf(int32_t code, double x, double P1, double P2, double P3) {
    switch (code) {
        case dtConstant: return P1;
        case dtNormal: return normalCdf(x, P1, P2);
        case dtTriangular: return TriangularCdf(x, P1, P2, P3);
        case dtBinomial: return binomialCdf(x, P1, P2);
        case dtLognormal: return lognormalCdf(x, P1, P2);
        case dtUniform: return uniformCdf(x, P1, P2);
        case dtWeibull: return weibullCdf(x, P1, P2);
        case dtBeta: return betaCdf(x, P1, P2);
        case dtStudentT: {
            // Standardised with P2 / sqrt(P3), unlike the inverse, which scales by P2.
            const double nu = std::trunc(P3);
            return studentTCdf(((x - P1) * std::sqrt(P3)) / P2, nu);
        }
        default: return NaN;
    }
}

double DistributionRandom(int32_t code, double P1, double P2, double P3) {
    const double u = globalRandom();
    return DistributionInverse(code, u, P1, P2, P3);
}

double GetDistMean(int32_t code, double P1, double P2, double P3) {
    switch (code) {
        case dtConstant:
        case dtNormal: return P1;
        case dtTriangular: return P3;
        case dtUniform: return (P1 + P2) / 2.0;
        case dtBeta: throw std::runtime_error("Need to handle Beta Mean in GetDistMean");
        case dtCustom: throw std::runtime_error("Need to handle ICustom Mean in GetDistMean");
        default: throw std::runtime_error("Unknown dist type in GetDistMean");
    }
}

}  // namespace quor
