#pragma once
// Distribution codes 299..318 with their inverse distribution functions
// (quantiles), distribution functions and means. Free functions whose
// results depend on their arguments alone (the binomial quantile remembers,
// per thread, the library's values for its last parameters, so a value read
// again is the same value). Parameters outside a standard function's domain
// give NaN; the system's own formulas (uniform inverse, triangular, Weibull
// inverse) give whatever their arithmetic gives.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

// Distribution codes, as stored by the variable readers and the
// uncertainty study.
enum : int32_t {
    dtConstant = 299,         // any other name: P1 is the value
    dtCustomPoints = 300,     // custom points of the uncertainty study
    dtNormal = 301,
    dtTriangular = 302,
    dtPoisson = 303,
    dtBinomial = 304,
    dtLognormal = 305,
    dtUniform = 306,
    dtExponential = 307,
    dtGeometric = 308,
    dtWeibull = 309,
    dtGamma = 310,
    dtLogistic = 311,
    dtBeta = 312,
    dtPareto = 313,
    dtCauchy = 314,
    dtHML = 315,
    dtStudentT = 316,         // location, scale, degrees of freedom; no name maps to it
    dtVariableCustom = 317,   // percentile file of the uncertainty study
    dtCustom = 318,           // custom points of a cost variable
};

// The name of a variable database's "Distribution" column as a code: ASCII
// upper case, compared whole; anything unknown (the empty text too) is 299.
int32_t DistTypeFromName(std::string_view name);
// The word for a code in messages ("triangular", "custom"; "constant" for 299,
// "code N" for a code without a word).
std::string DistNameOfType(int32_t code);
// The parameters of a code in words, for messages: "minimum 1, maximum 9,
// mode 4"; custom points as "points 0.2, 0.3, 0.5".
std::string DistParamsText(int32_t code, double P1, double P2, double P3, const std::vector<double>& points = {});

// Inverse distribution function of `code` at probability p. Codes without a
// formula (300, 303, 307, 308, 310, 311, 313, 314, 315, 317, 318 and codes
// outside 299..318) give NaN.
double DistributionInverse(int32_t code, double p, double P1, double P2, double P3);
// Distribution function of `code` at x; same codes give NaN.
double DistributionCdf(int32_t code, double x, double P1, double P2, double P3);
// One uniform draw of the process-wide generator, then the inverse there.
double DistributionRandom(int32_t code, double P1, double P2, double P3);
// The mean the system uses for a code; throws std::runtime_error with
// "Unknown dist type in GetDistMean" (or the beta / custom texts) otherwise.
double GetDistMean(int32_t code, double P1, double P2, double P3);

// The system's own formulas, in their own precisions.
inline double UniformInverse(double p, double min, double max) { return min + (max - min) * p; }
float TriangularInverse(double p, double min, double max, double mode);
float TriangularCdf(double x, double min, double max, double mode);
float WeibullInverse(float p, float scale, float shape);

}  // namespace quor
