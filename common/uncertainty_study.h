#pragma once
// The uncertainty study: an outer Monte Carlo over uncertain inputs. Each
// input (TDistributed) is bound to a double (or a variant) of the model, has
// a distribution with exclusive bounds and a floor, is redrawn (tossed) at
// every new trial and keeps the values it took for statistics and reports;
// outputs collect a bound value per trial the same way.
//
// The model run creates and resets one study per run and adds nothing to it;
// everything here works when variables are added.
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/quor_globals.h"

namespace quor {

// Misuse of a study: an unknown input name, an input bound to a variant
// where a double is needed, a trial number the study does not hold.
class EUncertaintyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A variant a variable may be bound to: empty, a number or a text.
using TVariantValue = std::variant<std::monostate, double, std::string>;

// One stored value.
struct TTrial {
    explicit TTrial(double nR) : R(nR) {}
    double R = 0;
};

// 101 quantiles, entry i at probability (i + 0.5) / 101.
using TAllPercentiles = std::array<float, 101>;

// Summary of a variable's points. Everything but N is kept in single
// precision; an empty set of points gives NaN for all of them.
struct TDescriptiveStatistics {
    int32_t N = 0;
    float Mean = 0;
    float StdDev = 0;    // sample form (divisor n - 1); 0 for a single point
    float Skewness = 0;  // (1/n) sum(((x - Mean) / StdDev)^3); NaN when StdDev is 0
    float Kurtosis = 0;  // excess: (1/n) sum(((x - Mean) / StdDev)^4) - 3; NaN when StdDev is 0
    float P1 = 0;        // percentile at 0.01
    float P99 = 0;       // percentile at 0.99
    TAllPercentiles Quantiles{};
};

// The percentile at probability p of ascending values x1..xn: h = p(n + 1),
// k its integer part, f = h - k; x1 when k < 1, xn when k >= n, otherwise
// (1 - f) xk + f x(k+1). NaN for no values.
double SortedPercentile(const std::vector<double>& sorted, double p);
// Fills every statistic from the values (any order). The mean is kept in
// single precision first and the spread and shape are taken about that
// stored mean, the shape with the stored standard deviation. NaN values
// sort after every number and make the statistics that see them NaN.
TDescriptiveStatistics DescribeValues(std::vector<double> values);

// Tosses that ended in an arithmetic error; GenerateRandomStream clears it.
uint16_t& UncertaintyTossErrors();

class TDistributed {
public:
    // nV / nVV: the double or variant to bind (either may be null; with
    // neither, the variable binds its own fValue). nType: a distribution code
    // (300 custom points of CustomList, 317 percentile file VUFile whose rows
    // fill *pP when given). nMin = nMax means no bounds. S is cut to 100
    // characters, VUFile to 200.
    TDistributed(double* nV, TVariantValue* nVV, int32_t nType, double nOrig, double nMin, double nMax, double nC,
                 double nP1, double nP2, double nP3, std::string_view S,
                 const std::vector<std::string>* CustomList = nullptr, std::string_view VUFile = {},
                 TPercentiles* pP = nullptr);
    TDistributed(const TDistributed&) = delete;
    TDistributed& operator=(const TDistributed&) = delete;

    // Draws a new value into the binding (see the acceptance rules in the
    // source). Percentile-file errors and anything but an arithmetic error
    // pass to the caller.
    void Toss();
    // Appends the bound value to Points.
    void StorePoint();
    // Fills Stats from Points.
    void GenerateStats();

    // The bound value as a double (a variant through its text, 0 when that
    // is no number) and storing into the binding.
    double BoundValue() const;
    void SetBoundValue(double v);

    double fValue = 0;
    uint16_t DistType = 0;
    bool IsExtended = false;  // bound to a double, not a variant
    bool OwnVar = false;      // not used
    double* Value = nullptr;
    TVariantValue* VarValue = nullptr;
    TPercentiles* PTiles = nullptr;
    double CVM = 0;  // not used
    double OrigValue = 0;
    double Lower = 0;
    double Upper = 0;
    double Censor = 0;
    double Parm1 = 0;
    double Parm2 = 0;
    double Parm3 = 0;
    std::vector<double> CustomPoints;  // codes 300 (ascending) and 318 (as given)
    std::vector<TTrial> Points;
    TDescriptiveStatistics Stats;
    std::string Name;
    std::string VCFile;
};

class TUncertaintyStudy {
public:
    explicit TUncertaintyStudy(int32_t TT);
    TUncertaintyStudy(const TUncertaintyStudy&) = delete;
    TUncertaintyStudy& operator=(const TUncertaintyStudy&) = delete;

    // The input already named S (ASCII case ignored), else a new one.
    TDistributed* AddInVar(double* nV, TVariantValue* nVV, int32_t nType, double nOrig, double nMin, double nMax,
                           double nC, double nP1, double nP2, double nP3, std::string_view S,
                           const std::vector<std::string>* CustomList = nullptr, std::string_view VUFile = {},
                           TPercentiles* pP = nullptr);
    // Sets *nV to 0 and appends an output of code 299 named S bound to it
    // (to its own value when nV is null).
    TDistributed* AddOutVar(double* nV, std::string_view S);
    bool FindInVar(std::string_view Name, int32_t& ix) const;
    // Throws "Could not find <Name> in FindInVarPointer", or "Not implemented
    // for variants: <Name>" for an input bound to a variant.
    double* FindInVarPointer(std::string_view Name) const;

    // Every input back to its original value (code 317: row 0's mean).
    void ResetValues();
    // Tosses every input in order, then counts the trial.
    void NewTrial();
    void StoreInputTrial();
    void StoreOutputTrial();
    // Inputs (only when StoreInputs) then outputs.
    void StoreTrial();
    // Clears the toss-error counter; appends TotalTrials + 1 uniform draws.
    void GenerateRandomStream();
    double GetRandomFromStream(int32_t Trial) const;
    // StoreOutputTrial, TotalTrials times.
    void ExpandOutputStream();
    // Point Trial of T gets T's bound value added.
    void SumSingleOutputTrial(TDistributed& T, int32_t Trial);
    void SumOutputTrial(int32_t Trial);
    // Outputs, then inputs.
    void GenerateStats();

    // Text reports of the inputs, appended to T (each first fills the
    // inputs' statistics).
    void DumbPrintToStrings(std::vector<std::string>& T);
    void ReportToStrings(std::vector<std::string>& T);
    void DumbPrintToCSVStrings(std::vector<std::string>& T);

    // NumTrials := 0 and both variable lists emptied; the study stays usable.
    void ResetRun();
    // Empties all three lists.
    void ClearAll();

    std::vector<std::unique_ptr<TDistributed>> InVars;
    std::vector<std::unique_ptr<TDistributed>> OutVars;
    std::vector<TTrial> RandomStream;
    int32_t NumTrials = 0;
    int32_t TotalTrials = 0;
    bool StoreInputs = false;

private:
    void generateInputStats();
    void appendInputBlock(const TDistributed& d, std::vector<std::string>& T) const;
};

}  // namespace quor
