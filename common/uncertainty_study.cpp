/*
 * Implements the study's statistics and its variables. SortedPercentile and DescribeValues
 * summarise stored values; each TDistributed draws a value into its bound double or variant,
 * appends that value to its points and summarises them; TUncertaintyStudy owns the input and
 * output variables, tosses every input at each new trial, stores or sums output values per trial
 * index and writes text reports of the inputs. The toss-error counter is shared by all variables:
 * Toss raises it on an arithmetic error and GenerateRandomStream clears it. Output points must
 * exist, through StoreOutputTrial or ExpandOutputStream, before SumOutputTrial adds into them.
 */
#include "common/uncertainty_study.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/distributions.h"
#include "common/percentile_file.h"
#include "platform/numtext.h"
#include "platform/random.h"

namespace quor {
namespace {

// Stands in for both bounds when Lower equals Upper, so the exclusive test Lower < v < Upper
// accepts every draw of smaller magnitude.
constexpr double NoBound = 1e200;
// Toss tests at most this many ordinary draws; the 101st ordinary draw is still checked against
// the floor, after which the bounds are met by inverting the distribution.
constexpr int32_t MaxRejectedCandidates = 100;
// Both limits count UTF-8 characters, not bytes (see utf8Prefix).
constexpr std::size_t MaxNameLength = 100;
constexpr std::size_t MaxFileNameLength = 200;

// The first `count` characters of UTF-8 text (never splitting a character).
std::string utf8Prefix(std::string_view s, std::size_t count) {
    std::size_t i = 0;
    std::size_t chars = 0;
    while (i < s.size() && chars < count) {
        // Step past the lead byte, then past every continuation byte (10xxxxxx), so a character of
        // several bytes counts once: "éa" with count 1 keeps both bytes of é. A count of 0 gives
        // "".
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        ++chars;
    }
    return std::string(s.substr(0, i));
}

std::string numberText(float v) {
    return formatGeneral(static_cast<double>(v), processNumberFormat().decimalSeparator);
}

// A name as one CSV field: quoted only when it would otherwise split the line.
std::string csvField(const std::string& s) {
    // Only a comma, a quote, CR or LF forces quoting; inner quotes are doubled, so a"b,c becomes
    // "a""b,c".
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

bool isArithmeticError(const std::exception& e) {
    // The four standard arithmetic exception types; Toss swallows only these and rethrows
    // everything else.
    return dynamic_cast<const std::domain_error*>(&e) || dynamic_cast<const std::range_error*>(&e) ||
           dynamic_cast<const std::overflow_error*>(&e) || dynamic_cast<const std::underflow_error*>(&e);
}

}  // namespace

uint16_t& UncertaintyTossErrors() {
    // One counter for the whole process, shared by every study; being 16 bits, it wraps to 0 after
    // 65535 errors.
    static uint16_t count = 0;
    return count;
}

// ---------------------------------------------------------------- statistics

double SortedPercentile(const std::vector<double>& sorted, double p) {
    const std::size_t n = sorted.size();
    if (n == 0) return std::numeric_limits<double>::quiet_NaN();
    // Example: four values at p = 0.5 give h = 2.5, k = 2, f = 0.5, the mean of sorted[1] and
    // sorted[2].
    const double h = p * static_cast<double>(n + 1);
    // Written as a negation so that a NaN h also lands here; p = 0.01 with 50 values gives h =
    // 0.51 and the smallest value.
    if (!(h >= 1.0)) return sorted.front();  // also a NaN probability
    if (h >= static_cast<double>(n)) return sorted.back();
    const double kf = std::floor(h);
    const double f = h - kf;
    const auto k = static_cast<std::size_t>(kf);  // 1 <= k < n
    return (1.0 - f) * sorted[k - 1] + f * sorted[k];
}

TDescriptiveStatistics DescribeValues(std::vector<double> values) {
    constexpr float nanF = std::numeric_limits<float>::quiet_NaN();
    // NaN last, so that sorting stays a strict weak ordering.
    std::sort(values.begin(), values.end(), [](double a, double b) {
        if (std::isnan(a)) return false;
        if (std::isnan(b)) return true;
        return a < b;
    });
    TDescriptiveStatistics s;
    const std::size_t n = values.size();
    // N is capped at the int32 maximum; the sums below still run over every value.
    s.N = n > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                            : static_cast<int32_t>(n);
    if (n == 0) {
        s.Mean = s.StdDev = s.Skewness = s.Kurtosis = s.P1 = s.P99 = nanF;
        s.Quantiles.fill(nanF);
        return s;
    }
    const long double count = static_cast<long double>(n);
    // Sums are kept in long double before narrowing to the single-precision fields.
    long double sum = 0;
    for (double x : values) sum += x;
    s.Mean = static_cast<float>(static_cast<double>(sum / count));
    const long double mean = s.Mean;

    long double squares = 0;
    for (double x : values) squares += (x - mean) * (x - mean);
    // A single point gives StdDev 0, which in turn makes Skewness and Kurtosis NaN below.
    s.StdDev = n > 1 ? static_cast<float>(static_cast<double>(std::sqrt(squares / (count - 1)))) : 0.0f;

    const long double sd = s.StdDev;
    // Also skips the shape when the spread overflowed to infinity or is NaN.
    if (sd > 0 && std::isfinite(static_cast<double>(sd))) {
        long double cubes = 0;
        long double fourths = 0;
        for (double x : values) {
            const long double z = (x - mean) / sd;
            cubes += z * z * z;
            fourths += z * z * z * z;
        }
        s.Skewness = static_cast<float>(static_cast<double>(cubes / count));
        s.Kurtosis = static_cast<float>(static_cast<double>(fourths / count - 3));
    } else {
        // No spread (or none computable): the shape is undefined.
        s.Skewness = s.Kurtosis = nanF;
    }

    s.P1 = static_cast<float>(SortedPercentile(values, 0.01));
    s.P99 = static_cast<float>(SortedPercentile(values, 0.99));
    for (std::size_t i = 0; i < s.Quantiles.size(); ++i) {
        s.Quantiles[i] = static_cast<float>(SortedPercentile(values, (static_cast<double>(i) + 0.5) / 101.0));
    }
    return s;
}

// ---------------------------------------------------------------- TDistributed

TDistributed::TDistributed(double* nV, TVariantValue* nVV, int32_t nType, double nOrig, double nMin, double nMax,
                           double nC, double nP1, double nP2, double nP3, std::string_view S,
                           const std::vector<std::string>* CustomList, std::string_view VUFile, TPercentiles* pP)
    : DistType(static_cast<uint16_t>(nType)),
      Value(nV),
      VarValue(nVV),
      OrigValue(nOrig),
      Lower(nMin),
      Upper(nMax),
      Censor(nC),
      Parm1(nP1),
      Parm2(nP2),
      Parm3(nP3),
      Name(utf8Prefix(S, MaxNameLength)) {
    // Only the percentile-file code keeps the file name and the percentile table.
    if (DistType == dtVariableCustom) {
        VCFile = utf8Prefix(VUFile, MaxFileNameLength);
        PTiles = pP;
    }
    // Every code binds its own value when given nothing to bind, the
    // percentile-file code too: its toss would otherwise store through
    // nothing.
    if (!Value && !VarValue) Value = &fValue;
    // Equal bounds, including the 0, 0 that outputs pass, mean no bounds at all.
    if (Lower == Upper) {
        Lower = -NoBound;
        Upper = NoBound;
    }
    // True for every variable given a double or given nothing; with both a double and a variant,
    // the double is the binding.
    IsExtended = Value != nullptr;
    // A constant draws its first parameter, so the constant code is given the original value
    // there.
    if (DistType == dtConstant) Parm1 = OrigValue;
    if (DistType == dtCustomPoints || DistType == dtCustom) {
        const char sep = processNumberFormat().decimalSeparator;
        if (CustomList) {
            // An item that is no number becomes the point 0.
            for (const auto& item : *CustomList) CustomPoints.push_back(parseDouble(item, sep).value_or(0.0));
        }
        // An empty or absent list still leaves one point: the original value for custom points,
        // 1.0 for code 318.
        if (CustomPoints.empty()) CustomPoints.push_back(DistType == dtCustomPoints ? OrigValue : 1.0);
        if (DistType == dtCustomPoints) std::sort(CustomPoints.begin(), CustomPoints.end());
    }
}

double TDistributed::BoundValue() const {
    if (IsExtended) return *Value;
    if (!VarValue) return 0.0;
    const char sep = processNumberFormat().decimalSeparator;
    // A variant is read through its text, as a number shows it.
    if (const double* d = std::get_if<double>(VarValue)) return parseDouble(formatGeneral(*d, sep), sep).value_or(0.0);
    if (const std::string* t = std::get_if<std::string>(VarValue)) return parseDouble(*t, sep).value_or(0.0);
    return 0.0;
}

void TDistributed::SetBoundValue(double v) {
    if (IsExtended)
        *Value = v;
    else if (VarValue)
        *VarValue = v;
}

void TDistributed::Toss() {
    double v = 0;
    try {
        if (DistType == dtVariableCustom) {
            TPercentiles scratch{};
            // With no table given, a scratch one receives whatever GetRandom fills in and is
            // dropped.
            v = TCorvanePercUncFile::GetRandom(VCFile, PTiles ? *PTiles : scratch);
        } else {
            for (int32_t count = 1;; ++count) {
                v = DistributionRandom(DistType, Parm1, Parm2, Parm3);
                if (DistType == dtCustomPoints) {
                    // Custom points ignore bounds and floor: an entry is picked by a uniform index
                    // over the sorted list.
                    v = CustomPoints[static_cast<std::size_t>(
                        globalRandomInt(static_cast<int32_t>(CustomPoints.size())))];
                    break;
                }
                // A draw below the floor is raised to it and accepted without the bounds test:
                // with Censor 0, a draw of -0.3 becomes 0.
                if (v < Censor) {
                    v = Censor;
                    break;
                }
                if (count > MaxRejectedCandidates) {
                    // Out of patience: invert a uniform draw between the
                    // bounds' probabilities.
                    const double a = DistributionCdf(DistType, Lower, Parm1, Parm2, Parm3);
                    const double b = DistributionCdf(DistType, Upper, Parm1, Parm2, Parm3);
                    const double u = globalRandom();
                    // Maps u in [0, 1) onto the probabilities between the bounds, so the inverse
                    // lands between Lower and Upper.
                    v = DistributionInverse(DistType, a + u * (b - a), Parm1, Parm2, Parm3);
                    break;
                }
                // Bounds are exclusive; a draw equal to either bound is redrawn.
                if (Lower < v && v < Upper) break;
            }
        }
    } catch (const std::exception& e) {
        // On an arithmetic error the binding keeps its previous value and only the counter moves.
        if (!isArithmeticError(e)) throw;
        ++UncertaintyTossErrors();
        return;
    }
    SetBoundValue(v);
}

void TDistributed::StorePoint() { Points.emplace_back(BoundValue()); }

void TDistributed::GenerateStats() {
    std::vector<double> values;
    values.reserve(Points.size());
    for (const auto& p : Points) values.push_back(p.R);
    Stats = DescribeValues(std::move(values));
}

// ---------------------------------------------------------------- TUncertaintyStudy

TUncertaintyStudy::TUncertaintyStudy(int32_t TT) : TotalTrials(TT) {}

TDistributed* TUncertaintyStudy::AddInVar(double* nV, TVariantValue* nVV, int32_t nType, double nOrig, double nMin,
                                          double nMax, double nC, double nP1, double nP2, double nP3,
                                          std::string_view S, const std::vector<std::string>* CustomList,
                                          std::string_view VUFile, TPercentiles* pP) {
    int32_t ix = -1;
    // Names are kept cut to their stored length; look up what would be kept.
    if (FindInVar(utf8Prefix(S, MaxNameLength), ix)) return InVars[static_cast<std::size_t>(ix)].get();
    InVars.push_back(
        std::make_unique<TDistributed>(nV, nVV, nType, nOrig, nMin, nMax, nC, nP1, nP2, nP3, S, CustomList, VUFile, pP));
    return InVars.back().get();
}

TDistributed* TUncertaintyStudy::AddOutVar(double* nV, std::string_view S) {
    if (nV) *nV = 0;
    // Outputs use the constant code with no bounds; their values come from the model through the
    // binding.
    OutVars.push_back(std::make_unique<TDistributed>(nV, nullptr, dtConstant, 0, 0, 0, 0, 0, 0, 0, S));
    return OutVars.back().get();
}

bool TUncertaintyStudy::FindInVar(std::string_view Name, int32_t& ix) const {
    for (std::size_t i = 0; i < InVars.size(); ++i) {
        // The first input whose name matches wins.
        if (sameTextAscii(InVars[i]->Name, Name)) {
            ix = static_cast<int32_t>(i);
            return true;
        }
    }
    ix = -1;
    return false;
}

double* TUncertaintyStudy::FindInVarPointer(std::string_view Name) const {
    int32_t ix = -1;
    if (!FindInVar(Name, ix)) throw EUncertaintyError("Could not find " + std::string(Name) + " in FindInVarPointer");
    const auto& d = *InVars[static_cast<std::size_t>(ix)];
    // A variant binding has no double to point at.
    if (!d.IsExtended) throw EUncertaintyError("Not implemented for variants: " + std::string(Name));
    return d.Value;
}

void TUncertaintyStudy::ResetValues() {
    for (auto& d : InVars) {
        if (d->DistType == dtVariableCustom) {
            TPercentiles scratch{};
            // Code 317 resets to the mean read from its percentile file.
            d->SetBoundValue(TCorvanePercUncFile::GetMean(d->VCFile, d->PTiles ? *d->PTiles : scratch));
        } else {
            d->SetBoundValue(d->OrigValue);
        }
    }
}

void TUncertaintyStudy::NewTrial() {
    for (auto& d : InVars) d->Toss();
    // Counted only after every input has been tossed; an exception that Toss passes on leaves
    // NumTrials unchanged.
    ++NumTrials;
}

void TUncertaintyStudy::StoreInputTrial() {
    for (auto& d : InVars) d->StorePoint();
}

void TUncertaintyStudy::StoreOutputTrial() {
    for (auto& d : OutVars) d->StorePoint();
}

void TUncertaintyStudy::StoreTrial() {
    if (StoreInputs) StoreInputTrial();
    StoreOutputTrial();
}

void TUncertaintyStudy::GenerateRandomStream() {
    UncertaintyTossErrors() = 0;
    // The loop runs TotalTrials + 1 times, so indexes 0 to TotalTrials are valid; it appends
    // without clearing, so a second call lengthens the stream.
    for (int64_t i = 0; i <= static_cast<int64_t>(TotalTrials); ++i) RandomStream.emplace_back(globalRandom());
}

double TUncertaintyStudy::GetRandomFromStream(int32_t Trial) const {
    // Trial numbers outside the stream throw rather than index past it.
    if (Trial < 0 || static_cast<std::size_t>(Trial) >= RandomStream.size()) {
        throw EUncertaintyError("Trial " + std::to_string(Trial) + " is not in the random stream (" +
                                std::to_string(RandomStream.size()) + " trials)");
    }
    return RandomStream[static_cast<std::size_t>(Trial)].R;
}

void TUncertaintyStudy::ExpandOutputStream() {
    // Gives every output TotalTrials points at once, each holding its bound value at this moment,
    // so SumOutputTrial can then add into them by trial index.
    for (int32_t i = 0; i < TotalTrials; ++i) StoreOutputTrial();
}

void TUncertaintyStudy::SumSingleOutputTrial(TDistributed& T, int32_t Trial) {
    if (Trial < 0 || static_cast<std::size_t>(Trial) >= T.Points.size()) {
        throw EUncertaintyError("Trial " + std::to_string(Trial) + " is not stored for " + T.Name + " (" +
                                std::to_string(T.Points.size()) + " trials)");
    }
    // Adds into the stored point rather than appending, so repeated sums for one trial accumulate.
    T.Points[static_cast<std::size_t>(Trial)].R += T.BoundValue();
}

void TUncertaintyStudy::SumOutputTrial(int32_t Trial) {
    for (auto& d : OutVars) SumSingleOutputTrial(*d, Trial);
}

void TUncertaintyStudy::GenerateStats() {
    for (auto& d : OutVars) d->GenerateStats();
    generateInputStats();
}

void TUncertaintyStudy::generateInputStats() {
    for (auto& d : InVars) d->GenerateStats();
}

void TUncertaintyStudy::appendInputBlock(const TDistributed& d, std::vector<std::string>& T) const {
    T.push_back(d.Name);
    T.push_back("Mean:" + numberText(d.Stats.Mean));
    T.push_back("StdDev:" + numberText(d.Stats.StdDev));
    for (std::size_t i = 0; i < d.Stats.Quantiles.size(); ++i) {
        T.push_back(std::to_string(i) + ":" + numberText(d.Stats.Quantiles[i]));
    }
}

void TUncertaintyStudy::DumbPrintToStrings(std::vector<std::string>& T) {
    generateInputStats();
    for (const auto& d : InVars) appendInputBlock(*d, T);
}

void TUncertaintyStudy::ReportToStrings(std::vector<std::string>& T) {
    generateInputStats();
    T.push_back("***Uncertainty Object***");
    T.push_back("Input Variable Stats");
    for (const auto& d : InVars) appendInputBlock(*d, T);
}

void TUncertaintyStudy::DumbPrintToCSVStrings(std::vector<std::string>& T) {
    generateInputStats();
    // The p columns are quantile entries: q[5] sits at probability 5.5 / 101, about 0.054, and
    // q[50] at 0.5 exactly.
    T.push_back("name,mean,stddev,P1,p5,p50,p95,p99");
    for (const auto& d : InVars) {
        const auto& q = d->Stats.Quantiles;
        T.push_back(csvField(d->Name) + "," + numberText(d->Stats.Mean) + "," + numberText(d->Stats.StdDev) + "," +
                    numberText(q[1]) + "," + numberText(q[5]) + "," + numberText(q[50]) + "," + numberText(q[95]) +
                    "," + numberText(q[99]));
    }
}

void TUncertaintyStudy::ResetRun() {
    // RandomStream and TotalTrials are kept, so the stream drawn for the run survives a reset.
    NumTrials = 0;
    InVars.clear();
    OutVars.clear();
}

void TUncertaintyStudy::ClearAll() {
    InVars.clear();
    OutVars.clear();
    // NumTrials is left as it is, unlike ResetRun.
    RandomStream.clear();
}

}  // namespace quor
