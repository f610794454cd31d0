#pragma once
// A weighted, bounded-memory summary of a stream of values: approximate
// quantiles, the weighted mean, sum and variance, the exact smallest and
// largest value, and counts.
//
// The summary keeps a sorted list of tuples (value, lower and upper bound of
// its rank), ranks measured in accumulated weight, as in the Greenwald-Khanna
// epsilon-approximate summary carried over from counts to weights. The
// insertion rule, the compression schedule and the queries are this
// summary's own:
//  - a new value takes the rank bounds of its neighbours plus its weight and
//    every later tuple moves up by that weight;
//  - every 20 insertions (or, when aggressive, whenever the list is longer
//    than 1/(2 eps)) an interior tuple goes when its two neighbours span less
//    than 2 eps N in rank; the first and last tuples always stay, so Min and
//    Max are exact;
//  - Quantile(q) returns the tuple whose bounds are both strictly closest to
//    qN, the earlier one on ties.
// The error of a returned rank stays within about 2 eps N plus the largest
// single weight. Short streams (N <= 1/(2 eps) on unit weights) stay exact.
// Mean and variance use West's incremental weighted algorithm.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "model/stored_reader.h"
#include "platform/textio.h"

namespace quor {

struct TTuple {
    double V = 0;
    double MinR = 0;
    double MaxR = 0;
};

// Bytes of the stored form before the tuples.
inline constexpr size_t StreamQuantilesHeaderBytes = 127;

class TStreamQuantiles {
public:
    TStreamQuantiles(double aEpsilon, bool aIgnoreZero, double aLowCensor, double aHighCensor);

    void Reset();
    // Offers one value standing for aNumPoints observations (0 when merging).
    // NaN and infinities are counted in fNANInfCounter and dropped.
    void AddPoint(double aaValue, double aWeight, int32_t aNumPoints = 1, bool SkipCompress = false);
    // The same for a caller that keeps the weights of all the points it
    // offers since the last Reset, in order (`earlier`: those before this
    // one). While every value so far is one and the same, bit for bit, the
    // summary keeps no tuples for them (a held run): its counts, sums, Min,
    // Max and every Quantile are that value's, and the tuples are built from
    // the weights, exactly as AddPoint would have built them, when another
    // value comes or BuildRun is called. Most of a run's trial summaries
    // stay at 0 from start to end and never build a list.
    void AddPointLogged(double aaValue, double aWeight, std::span<const double> earlier);
    // Several points so: `values` in order, their weights the last of
    // `weights` (all points offered since the last Reset, these included).
    void AddPointsLogged(std::span<const double> values, std::span<const double> weights);
    // Builds the tuples of a held run from the caller's weights (all points
    // offered since the last Reset); nothing when no run is held.
    void BuildRun(std::span<const double> weights);
    bool HoldsRun() const { return fRunPoints > 0; }
    // Merges Q into this summary: each of Q's tuples enters with the weight
    // its rank bounds grew by over the tuple before it.
    void AddQuantiles(const TStreamQuantiles& Q);
    void Compress();
    // Room for `extra` more tuples, so a run of points offered together
    // grows the list once rather than at every doubling. Changes no value.
    void ReserveTuples(size_t extra);
    // Room for a batch of `extra` points, but no more than compression
    // lets the list keep (about 1/eps tuples, the 20 taken in between and
    // the two ends) unless it already holds that many: every fresh page a
    // list is given costs a page fault, and a batch reserved whole left most
    // of a real run's lists at twice the room they ever used. Changes no value.
    void ReserveForBatch(size_t extra);

    double Quantile(double q) const;
    // Quantile(q[j]) into out[j] for every j, the tuples read once for all
    // (out must be as long as q).
    void QuantileEach(std::span<const double> q, std::span<double> out) const;
    // Several ascending targets in one forward scan; each answer must lie
    // within eps N of the target rank on both bounds, else std::out_of_range.
    void Quantiles(const std::vector<double>& q, std::vector<double>& values) const;
    void GetMinMaxR(double q, double& MinR, double& MaxR) const;
    void GetGuarantees(double q, double& MinR, double& MaxR) const;

    int32_t MemSize() const { return 28 * static_cast<int32_t>(tuples_.size()) + 141; }

    int64_t NumPoints() const { return fNumPoints; }
    int64_t NonzeroPoints() const { return fNonzeroPoints; }
    int64_t AllPoints() const { return fAllPoints; }
    double TotalWeight() const { return fN; }
    double Epsilon() const { return fEpsilon; }
    double Mean() const { return fN > 0 ? fWSum / fN : 0.0; }
    double Sum() const { return fWSum; }
    // Exact smallest / largest accepted value; 0 when empty. A mean-only
    // summary that holds points has none to read and throws.
    double Min() const;
    double Max() const;
    double Variance() const;
    double StdDev() const;

    bool TrackMaxMemory() const { return fTrackMaxMemory; }
    // A held run is built by the switches it was taken under: they stay
    // until it is built.
    void SetTrackMaxMemory(bool on) {
        requireBuilt("SetTrackMaxMemory");
        fTrackMaxMemory = on;
        fMaxMemory = 0;
    }
    int32_t MaxMemory() const { return fMaxMemory; }
    bool AggressiveCompress() const { return fAggressive; }
    void SetAggressiveCompress(bool on) {
        requireBuilt("SetAggressiveCompress");
        fAggressive = on;
    }
    bool Averaging() const { return fAveraging; }
    void SetAveraging(bool on) { fAveraging = on; }
    bool MeanOnly() const { return fMeanOnly; }
    void SetMeanOnly(bool on) {
        requireBuilt("SetMeanOnly");
        fMeanOnly = on;
    }
    bool IgnoreZero() const { return fIgnoreZero; }
    void SetIgnoreZero(bool on) {
        requireBuilt("SetIgnoreZero");
        fIgnoreZero = on;
    }

    const std::vector<TTuple>& Tuples() const {
        requireBuilt("Tuples");
        return tuples_;
    }

    // Debugging listings.
    void FillStrings(std::vector<std::string>& T) const;
    void DumbPrint(const std::string& aName, const std::string& aFirstLine, const std::string& aSecondLine,
                   const std::string& aThirdline) const;

    // The stored form: 127 bytes of fields, then 24 bytes per tuple. Loading
    // resets first (the variance restarts, switches and censor bounds stay
    // this object's), checks the tuple count against the bytes left and the
    // tuples' order, and changes nothing when the data is damaged.
    void SaveToStream(BinaryWriter& AStream) const;
    void LoadFromStream(TStoredReader& AStream);

    int32_t fNANInfCounter = 0;

private:
    // v held within the censor bounds.
    double censored(double v) const {
        if (v > fHighCensor) v = fHighCensor;
        if (v < fLowCensor) v = fLowCensor;
        return v;
    }
    // What a finite, censored value changes besides the tuples.
    void addToScalars(double v, double w, int32_t aNumPoints);
    void compressOnSchedule(bool SkipCompress);
    // Whether a run may take value v (already censored): none held yet on a
    // summary as fresh as after Reset, or one of the same value.
    bool runTakes(double v) const;
    // Adds the point to the held run (starting one if none) when it can;
    // false when it cannot and nothing changed.
    bool takeIntoRun(double aaValue, double aWeight);
    // Throws std::logic_error naming `what` while a run is held: its tuples
    // are not there to read.
    void requireBuilt(const char* what) const {
        if (fRunPoints > 0) runNotBuilt(what);
    }
    [[noreturn]] static void runNotBuilt(const char* what);
    // Places v with weight w and returns its index.
    size_t InsertTuple(double v, double w);
    void DoCompress();

    double fEpsilon;
    double fEpsilonX2;
    double f1OverEpsilonX2;
    double fN = 0;
    int64_t fNonzeroPoints = 0;
    int64_t fNumPoints = 0;
    int64_t fAllPoints = 0;
    double fP = 0;
    double feN = 0;
    double fT = 0;
    double fLastIn = 0;
    double fWSum = 0;
    bool fTrackMaxMemory = false;
    int32_t fMaxMemory = 0;
    int64_t fInCounter = 0;
    double fWgtCounter = 0;
    double fWgtTarget;
    bool fMeanOnly = false;
    bool fIgnoreZero;
    bool fAggressive = false;
    bool fAveraging = false;
    double fLowCensor;
    double fHighCensor;
    // A held run: fRunPoints points of value fRunValue whose tuples are not
    // built (see AddPointLogged); they are the last fRunPoints offered.
    int64_t fRunPoints = 0;
    double fRunValue = 0;
    // Ascending V; MinR non-decreasing. One vector: the rank update after an
    // insertion walks the following tuples anyway.
    std::vector<TTuple> tuples_;
};

}  // namespace quor
