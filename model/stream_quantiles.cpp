#include "model/stream_quantiles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/numtext.h"

namespace quor {

TStreamQuantiles::TStreamQuantiles(double aEpsilon, bool aIgnoreZero, double aLowCensor, double aHighCensor)
    : fEpsilon(aEpsilon),
      fEpsilonX2(2 * aEpsilon),
      f1OverEpsilonX2(1 / (2 * aEpsilon)),
      fWgtTarget(1 / (2 * aEpsilon)),
      fIgnoreZero(aIgnoreZero),
      fLowCensor(aLowCensor),
      fHighCensor(aHighCensor) {}

void TStreamQuantiles::Reset() {
    fN = 0;
    fNumPoints = 0;
    fNonzeroPoints = 0;
    fAllPoints = 0;
    fWSum = 0;
    fInCounter = 0;
    fWgtCounter = 0;
    fT = 0;
    fMaxMemory = 0;
    fWgtTarget = f1OverEpsilonX2;
    fRunPoints = 0;
    tuples_.clear();
}

namespace {

// Moves tuples pos..n-1 one place up, raising both rank bounds by w: the
// shift after an insertion, most of what a point costs. Tuples go from the
// end `Tuples` at a time (three vector registers of `Tuples` doubles each),
// each loaded before the stores that overlap it. The values get -0.0 added,
// which leaves every double exactly as it is (+0.0 would turn -0.0 into
// +0.0); the bounds get the same additions a tuple at a time would give them,
// so the width never changes a result.
template <size_t Tuples>
struct ShiftRegister;  // a vector register of `Tuples` doubles
template <>
struct ShiftRegister<2> {
    using type = double __attribute__((vector_size(16)));
};
template <>
struct ShiftRegister<4> {
    using type = double __attribute__((vector_size(32)));
};

template <size_t Tuples>
[[gnu::always_inline]] inline void shiftUpBy(TTuple* t, size_t pos, size_t n, double w) {
    static_assert(sizeof(TTuple) == 3 * sizeof(double), "a tuple is three packed doubles");
    constexpr size_t kBytes = Tuples * sizeof(double);  // one register
    using Reg = typename ShiftRegister<Tuples>::type;
    Reg add[3];
    for (size_t r = 0; r < 3; ++r)
        for (size_t lane = 0; lane < Tuples; ++lane) add[r][lane] = (r * Tuples + lane) % 3 == 0 ? -0.0 : w;
    auto* bytes = reinterpret_cast<unsigned char*>(t);
    size_t k = n;  // the highest place still to fill
    for (; k >= pos + Tuples; k -= Tuples) {
        unsigned char* from = bytes + (k - Tuples) * sizeof(TTuple);
        Reg r[3];
        for (size_t i = 0; i < 3; ++i) std::memcpy(&r[i], from + i * kBytes, kBytes);
        for (size_t i = 0; i < 3; ++i) r[i] += add[i];
        unsigned char* to = from + sizeof(TTuple);
        for (size_t i = 0; i < 3; ++i) std::memcpy(to + i * kBytes, &r[i], kBytes);
    }
    for (; k > pos; --k) t[k] = {t[k - 1].V, t[k - 1].MinR + w, t[k - 1].MaxR + w};
}

// Two tuples at a time, in the 16-byte registers every such processor has.
void shiftUp(TTuple* t, size_t pos, size_t n, double w) { shiftUpBy<2>(t, pos, n, w); }

// Four at a time, for processors with 32-byte registers: half the loads,
// additions and stores per tuple.
[[gnu::target("avx")]] void shiftUpWide(TTuple* t, size_t pos, size_t n, double w) {
    shiftUpBy<4>(t, pos, n, w);
}

// Whether shiftUpWide may run here; asked once.
const bool WideShift = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();

}  // namespace

// Bisection as the summary has always done it: an equal value found on the
// way ends the search and the new tuple goes directly behind that one, which
// among several equal values need not be the last of them.
//
// The new tuple's bounds come from its neighbours as they stand before the
// insertion; every later tuple then moves up by w. Both happen in one pass
// from the end, each later tuple shifted and raised together, so an insertion
// walks the tail once instead of once to move it and once to raise it.
size_t TStreamQuantiles::InsertTuple(double v, double w) {
    const size_t n = tuples_.size();
    size_t pos = 0;
    if (n != 0) {
        const TTuple* t = tuples_.data();
        ptrdiff_t lo = 0, hi = static_cast<ptrdiff_t>(n) - 1, mid = 0;
        bool equal = false, lastGreater = false;
        while (!equal && hi >= lo) {
            mid = (lo + hi) / 2;
            const double s = t[mid].V;
            if (s > v) {
                hi = mid - 1;
                lastGreater = true;
            } else if (s < v) {
                lo = mid + 1;
                lastGreater = false;
            } else {
                equal = true;
            }
        }
        pos = static_cast<size_t>(equal ? mid + 1 : (lastGreater ? mid : mid + 1));
        if (pos > n) pos = n;
    }
    TTuple fresh{v, 0, 0};
    if (pos == 0) {
        fresh.MinR = fresh.MaxR = w;
    } else if (pos == n) {
        fresh.MinR = fresh.MaxR = tuples_[pos - 1].MinR + w;
    } else {
        fresh.MinR = tuples_[pos - 1].MinR + w;
        fresh.MaxR = tuples_[pos].MaxR;
    }
    tuples_.emplace_back();
    if (WideShift)
        shiftUpWide(tuples_.data(), pos, n, w);
    else
        shiftUp(tuples_.data(), pos, n, w);
    tuples_[pos] = fresh;
    return pos;
}

// Always inlined: it is most of what a point of a held run costs.
[[gnu::always_inline]] inline void TStreamQuantiles::addToScalars(double v, double w, int32_t aNumPoints) {
    // West's weighted update. A zero weight on an empty accumulator would
    // give 0 x (0/0) and spoil the variance for good, so it adds nothing.
    //
    // Most points of a run's summaries are 0, mostly while the weighted sum
    // is still +0; two divisions a point then bought nothing. With the sum
    // at +0 the mean is +0 (0 / N, or 0 for no weight), found without
    // dividing. A difference of 0 makes the update a zero (all factors
    // finite), and adding a zero leaves a finite fT as it is unless it is
    // -0, which +0 would turn to +0: only then is it still added.
    const double mean = std::bit_cast<uint64_t>(fWSum) == 0 ? 0.0 : Mean();
    const double d = v - mean;
    const double wNew = fWgtCounter + w;
    if (wNew != 0) {
        const bool addsNothing = d == 0 && std::isfinite(fWgtCounter) && std::isfinite(w) && std::isfinite(wNew) &&
                                 std::isfinite(fT) && !(fT == 0 && std::signbit(fT));
        if (!addsNothing) fT += fWgtCounter * d * (d * w / wNew);
    }
    fWgtCounter = wNew;

    fN += w;
    fNumPoints += aNumPoints;
    fLastIn = v;
    fWSum += v * w;
    ++fInCounter;
    if (v != 0) fNonzeroPoints += aNumPoints;
}

void TStreamQuantiles::compressOnSchedule(bool SkipCompress) {
    if (SkipCompress) return;
    if (fAggressive) {
        if (static_cast<double>(tuples_.size()) > f1OverEpsilonX2) DoCompress();
    } else if (fInCounter >= 20) {
        // At or past 20, not only at 20: merged or loaded counts may
        // already have passed it, and compression must not stop for good.
        DoCompress();
        fInCounter = 0;
    }
}

void TStreamQuantiles::AddPoint(double aaValue, double aWeight, int32_t aNumPoints, bool SkipCompress) {
    requireBuilt("AddPoint");
    if (!std::isfinite(aaValue)) {
        ++fNANInfCounter;
        return;
    }
    fAllPoints += aNumPoints;
    if (fIgnoreZero && aaValue == 0) return;
    const double v = censored(aaValue);
    const double w = aWeight;
    addToScalars(v, w, aNumPoints);
    if (fMeanOnly) return;

    fP = fEpsilonX2 * fN;
    feN = fEpsilon * fN;

    InsertTuple(v, w);
    compressOnSchedule(SkipCompress);
    if (fTrackMaxMemory && MemSize() > fMaxMemory) fMaxMemory = MemSize();
}

namespace {

bool zeroBits(double d) { return std::bit_cast<uint64_t>(d) == 0; }

}  // namespace

bool TStreamQuantiles::runTakes(double v) const {
    if (fRunPoints > 0) return std::bit_cast<uint64_t>(v) == std::bit_cast<uint64_t>(fRunValue);
    // A run starts only where Reset would leave the summary, so that
    // building it is Reset and the same points again.
    return tuples_.empty() && fAllPoints == 0 && fNumPoints == 0 && fNonzeroPoints == 0 && fInCounter == 0 &&
           zeroBits(fN) && zeroBits(fWSum) && zeroBits(fT) && zeroBits(fWgtCounter) && fMaxMemory == 0 &&
           std::bit_cast<uint64_t>(fWgtTarget) == std::bit_cast<uint64_t>(f1OverEpsilonX2);
}

bool TStreamQuantiles::takeIntoRun(double aaValue, double aWeight) {
    // Summaries whose tuples depend on more than the values and weights in
    // order (or that keep none) take the ordinary way.
    if (!std::isfinite(aaValue) || fMeanOnly || fIgnoreZero || fAggressive || fTrackMaxMemory) return false;
    const double v = censored(aaValue);
    if (!runTakes(v)) return false;
    // Everything AddPoint does but the tuples.
    fAllPoints += 1;
    addToScalars(v, aWeight, 1);
    fP = fEpsilonX2 * fN;
    feN = fEpsilon * fN;
    compressOnSchedule(false);
    fRunValue = v;
    ++fRunPoints;
    return true;
}

void TStreamQuantiles::AddPointLogged(double aaValue, double aWeight, std::span<const double> earlier) {
    if (takeIntoRun(aaValue, aWeight)) return;
    BuildRun(earlier);
    AddPoint(aaValue, aWeight);
}

void TStreamQuantiles::AddPointsLogged(std::span<const double> values, std::span<const double> weights) {
    if (weights.size() < values.size())
        throw std::invalid_argument("Points offered with fewer weights than values");
    const size_t first = weights.size() - values.size();
    size_t i = 0;
    // takeIntoRun a point at a time, its checks that cannot change within
    // the batch made once: most points a run's summaries receive go here.
    bool held = fRunPoints > 0;
    if (!held && !values.empty() && takeIntoRun(values[0], weights[first])) {
        held = true;
        i = 1;  // the point that started the run
    }
    // A run is held only under plain switches (takeIntoRun), and they stay
    // while it is (requireBuilt).
    if (held) {
        const uint64_t run = std::bit_cast<uint64_t>(fRunValue);
        const size_t taken = i;
        for (; i < values.size(); ++i) {
            const double v = censored(values[i]);
            // Equal bits: finite, since the run's value is.
            if (std::bit_cast<uint64_t>(v) != run) break;
            // Everything AddPoint does but the tuples; fP and feN follow
            // the weight and are set once after the loop; compression on
            // schedule finds no tuples and only restarts the count.
            ++fAllPoints;
            addToScalars(v, weights[first + i], 1);
            if (fInCounter >= 20) fInCounter = 0;
        }
        fRunPoints += static_cast<int64_t>(i - taken);
        fP = fEpsilonX2 * fN;
        feN = fEpsilon * fN;
    }
    if (i == values.size()) return;
    BuildRun(weights.first(first + i));
    ReserveForBatch(values.size() - i);
    for (; i < values.size(); ++i) AddPoint(values[i], weights[first + i]);
}

void TStreamQuantiles::BuildRun(std::span<const double> weights) {
    if (fRunPoints == 0) return;
    const auto n = static_cast<size_t>(fRunPoints);
    if (weights.size() < n)
        throw std::invalid_argument("A summary holds a run of " + std::to_string(n) + " points but was given " +
                                    std::to_string(weights.size()) + " weights to build it from");
    const double v = fRunValue;
    const std::span<const double> run = weights.last(n);
    // The run began on a summary as Reset leaves it (runTakes): the same
    // points again from there give what AddPoint would have given.
    Reset();
    ReserveForBatch(n);
    for (const double w : run) AddPoint(v, w);
}

void TStreamQuantiles::runNotBuilt(const char* what) {
    throw std::logic_error(std::string(what) + ": the summary holds a run of one value that is not built yet");
}

// One forward pass: a tuple goes when the last kept tuple before it and the
// tuple after it span less than fP. Dropping a tuple changes no bounds, so
// this equals rescanning from the dropped place.
void TStreamQuantiles::DoCompress() {
    const size_t n = tuples_.size();
    if (n < 3) return;
    // Up to the first tuple that goes, every kept one stays where it is.
    size_t r = 1;
    while (r + 1 < n && tuples_[r + 1].MaxR - tuples_[r - 1].MinR >= fP) ++r;
    // The MinR of the last kept tuple is carried along rather than read
    // back from its new place: each test then waits on no store before it.
    TTuple* t = tuples_.data();
    size_t w = r;
    double keptMinR = t[r - 1].MinR;
    for (; r + 1 < n; ++r) {
        if (t[r + 1].MaxR - keptMinR >= fP) {
            keptMinR = t[r].MinR;
            t[w++] = t[r];
        }
    }
    tuples_[w++] = tuples_[n - 1];
    tuples_.resize(w);
}

void TStreamQuantiles::Compress() {
    requireBuilt("Compress");
    DoCompress();
}

void TStreamQuantiles::ReserveTuples(size_t extra) {
    if (fMeanOnly) return;
    const size_t need = tuples_.size() + extra;
    if (need > tuples_.capacity()) tuples_.reserve(std::max(need, 2 * tuples_.capacity()));
}

void TStreamQuantiles::ReserveForBatch(size_t extra) {
    if (fMeanOnly) return;
    const size_t n = tuples_.size();
    const auto kept = static_cast<size_t>(std::ceil(2 * f1OverEpsilonX2)) + 22;
    const size_t need = std::min(n + extra, std::max(kept, n + 1));
    if (need > tuples_.capacity()) tuples_.reserve(need);
}

void TStreamQuantiles::AddQuantiles(const TStreamQuantiles& Q) {
    Q.requireBuilt("AddQuantiles");
    requireBuilt("AddQuantiles");
    const std::vector<TTuple> other = Q.tuples_;  // Q may be this summary
    const int64_t numPoints = Q.fNumPoints, nonzero = Q.fNonzeroPoints;
    for (size_t k = 0; k < other.size(); ++k) {
        const double w = k == 0 ? (other[0].MaxR + other[0].MinR) / 2
                                : ((other[k].MaxR - other[k - 1].MaxR) + (other[k].MinR - other[k - 1].MinR)) / 2;
        AddPoint(other[k].V, w, 0, true);
    }
    fNumPoints += numPoints;
    fNonzeroPoints += nonzero;
    DoCompress();
}

double TStreamQuantiles::Quantile(double q) const {
    // Every tuple of a run would hold its value.
    if (fRunPoints > 0) return fRunValue;
    if (tuples_.empty()) return 0;
    if (q <= 0) return tuples_.front().V;
    if (q >= 1) return tuples_.back().V;
    const double r = q * fN;
    double dMin = 9e99, dMax = 9e99;
    size_t answer = 0;
    for (size_t i = 0; i < tuples_.size(); ++i) {
        const double a = std::fabs(r - tuples_[i].MinR);
        const double b = std::fabs(tuples_[i].MaxR - r);
        if (a < dMin && b < dMax) {
            answer = i;
            dMin = a;
            dMax = b;
        }
    }
    return tuples_[answer].V;
}

void TStreamQuantiles::QuantileEach(std::span<const double> q, std::span<double> out) const {
    if (out.size() < q.size()) throw std::invalid_argument("QuantileEach: fewer places than targets");
    // Each target keeps its own closest tuple exactly as Quantile's scan
    // does; only the pass over the tuples is shared. A list of a run's
    // size holds about a hundred tuples and the targets are few.
    constexpr size_t Most = 16;
    if (fRunPoints > 0 || tuples_.empty() || q.size() > Most) {
        for (size_t j = 0; j < q.size(); ++j) out[j] = Quantile(q[j]);
        return;
    }
    double r[Most], dMin[Most], dMax[Most];
    size_t answer[Most];
    size_t scanned[Most];  // the targets that need the scan
    size_t count = 0;
    for (size_t j = 0; j < q.size(); ++j) {
        if (q[j] <= 0) {
            out[j] = tuples_.front().V;
        } else if (q[j] >= 1) {
            out[j] = tuples_.back().V;
        } else {
            scanned[count] = j;
            r[count] = q[j] * fN;
            dMin[count] = dMax[count] = 9e99;
            answer[count] = 0;
            ++count;
        }
    }
    for (size_t i = 0; i < tuples_.size(); ++i) {
        const double minR = tuples_[i].MinR, maxR = tuples_[i].MaxR;
        for (size_t k = 0; k < count; ++k) {
            const double a = std::fabs(r[k] - minR);
            const double b = std::fabs(maxR - r[k]);
            if (a < dMin[k] && b < dMax[k]) {
                answer[k] = i;
                dMin[k] = a;
                dMax[k] = b;
            }
        }
    }
    for (size_t k = 0; k < count; ++k) out[scanned[k]] = tuples_[answer[k]].V;
}

void TStreamQuantiles::Quantiles(const std::vector<double>& q, std::vector<double>& values) const {
    requireBuilt("Quantiles");
    const double e = fEpsilon * fN;
    values.assign(q.size(), 0.0);
    size_t idx = 0;
    for (size_t j = 0; j < q.size(); ++j) {
        if (q[j] == 1 && !tuples_.empty()) {
            values[j] = tuples_.back().V;
            continue;
        }
        const double r = q[j] * fN;
        while (idx < tuples_.size() && !(r - tuples_[idx].MinR <= e && tuples_[idx].MaxR - r <= e)) ++idx;
        if (idx >= tuples_.size())
            throw std::out_of_range("Quantiles: no tuple lies within " + formatGeneral(e) + " of the rank of target " +
                                    formatGeneral(q[j]) + " (" + std::to_string(tuples_.size()) + " tuples)");
        values[j] = tuples_[idx].V;
    }
}

void TStreamQuantiles::GetMinMaxR(double q, double& MinR, double& MaxR) const {
    requireBuilt("GetMinMaxR");
    MinR = MaxR = 0;
    if (tuples_.empty()) return;
    const double r = q * fN, e = fEpsilon * fN;
    size_t i = 0;
    while (i + 1 < tuples_.size() && !(r - tuples_[i].MinR <= e || tuples_[i].MaxR - r > e)) ++i;
    MinR = tuples_[i].MinR;
    MaxR = tuples_[i].MaxR;
}

void TStreamQuantiles::GetGuarantees(double q, double& MinR, double& MaxR) const {
    requireBuilt("GetGuarantees");
    MinR = MaxR = 0;
    if (tuples_.empty()) return;
    const double r = q * fN, e = fEpsilon * fN;
    size_t i = 0;
    while (i + 1 < tuples_.size() && !(r - tuples_[i].MinR <= e && tuples_[i].MaxR - r <= e)) ++i;
    MinR = tuples_[i == 0 ? 0 : i - 1].V;
    MaxR = tuples_[i + 1 < tuples_.size() ? i + 1 : i].V;
}

double TStreamQuantiles::Min() const {
    if (fN <= 0) return 0;
    if (fRunPoints > 0) return fRunValue;
    if (tuples_.empty()) throw std::out_of_range("Min of a mean-only summary: it keeps no values");
    return tuples_.front().V;
}

double TStreamQuantiles::Max() const {
    if (fN <= 0) return 0;
    if (fRunPoints > 0) return fRunValue;
    if (tuples_.empty()) throw std::out_of_range("Max of a mean-only summary: it keeps no values");
    return tuples_.back().V;
}

double TStreamQuantiles::Variance() const {
    if (fNumPoints < 2) return 0;
    const double n = static_cast<double>(fNumPoints);
    return n / ((n - 1) * fWgtCounter) * fT;
}

double TStreamQuantiles::StdDev() const { return fNumPoints < 2 ? 0 : std::sqrt(Variance()); }

void TStreamQuantiles::FillStrings(std::vector<std::string>& T) const {
    requireBuilt("FillStrings");
    T.push_back(std::to_string(fNumPoints) + "," + formatGeneral(fP) + "," + formatGeneral(fLastIn) + "," +
                formatGeneral(fN));
    for (size_t i = 0; i < tuples_.size(); ++i)
        T.push_back("," + std::to_string(i) + " , " + formatGeneral(tuples_[i].V) + " , " +
                    formatGeneral(tuples_[i].MinR) + " , " + formatGeneral(tuples_[i].MaxR));
}

void TStreamQuantiles::DumbPrint(const std::string& aName, const std::string& aFirstLine,
                                 const std::string& aSecondLine, const std::string& aThirdline) const {
    ReplacingTextWriter out(aName, TextEncoding::Ascii, Durability::Rerunnable);
    out.writeLine(aFirstLine);
    out.writeLine(aSecondLine);
    out.writeLine(aThirdline);
    out.writeLine("points," + std::to_string(fNumPoints));
    out.writeLine("totalweight," + formatGeneral(fN));
    out.writeLine("mean," + formatGeneral(Mean()));
    out.writeLine("sum," + formatGeneral(Sum()));
    out.writeLine("std," + formatGeneral(StdDev()));
    out.writeLine("min," + formatGeneral(Min()));
    out.writeLine("max," + formatGeneral(Max()));
    for (int i = 1; i <= 99; ++i) out.writeLine("P" + std::to_string(i) + "," + formatGeneral(Quantile(i / 100.0)));
    out.commit();
}

void TStreamQuantiles::SaveToStream(BinaryWriter& s) const {
    requireBuilt("SaveToStream");
    s.f64(fEpsilon);
    s.f64(fEpsilonX2);
    s.f64(f1OverEpsilonX2);
    s.f64(fN);
    s.i64(fNumPoints);
    s.f64(fP);
    s.f64(feN);
    s.f64(fLastIn);
    s.f64(fWSum);
    s.u8(fTrackMaxMemory ? 1 : 0);
    s.i32(fMaxMemory);
    s.i64(fInCounter);
    s.f64(fWgtCounter);
    s.f64(fWgtTarget);
    s.u8(fAggressive ? 1 : 0);
    s.u8(fAveraging ? 1 : 0);
    s.i32(fNANInfCounter);
    s.i64(fAllPoints);
    s.i64(fNonzeroPoints);
    s.i32(static_cast<int32_t>(tuples_.size()));
    for (const TTuple& t : tuples_) {
        s.f64(t.V);
        s.f64(t.MinR);
        s.f64(t.MaxR);
    }
}

void TStreamQuantiles::LoadFromStream(TStoredReader& s) {
    // Everything is read into a copy first, so damage leaves this summary
    // as it was.
    TStreamQuantiles r(*this);
    r.Reset();
    const size_t at = s.offset();
    r.fEpsilon = s.f64("a summary's epsilon");
    if (!(std::isfinite(r.fEpsilon) && r.fEpsilon > 0))
        s.failAt(at, "a summary's epsilon " + formatGeneral(r.fEpsilon) + " is not a positive number");
    r.fEpsilonX2 = s.f64("a summary");
    r.f1OverEpsilonX2 = s.f64("a summary");
    r.fN = s.f64("a summary");
    r.fNumPoints = s.i64("a summary");
    r.fP = s.f64("a summary");
    r.feN = s.f64("a summary");
    r.fLastIn = s.f64("a summary");
    r.fWSum = s.f64("a summary");
    r.fTrackMaxMemory = s.u8("a summary") != 0;
    r.fMaxMemory = s.i32("a summary");
    r.fInCounter = s.i64("a summary");
    r.fWgtCounter = s.f64("a summary");
    r.fWgtTarget = s.f64("a summary");
    r.fAggressive = s.u8("a summary") != 0;
    r.fAveraging = s.u8("a summary") != 0;
    r.fNANInfCounter = s.i32("a summary");
    r.fAllPoints = s.i64("a summary");
    r.fNonzeroPoints = s.i64("a summary");
    const size_t n = s.count("tuple count of a summary", 24);
    r.tuples_.resize(n);
    // Tuples come back in their stored order: sorted insertion would move a
    // later one of several equal values in front of an earlier one and break
    // the order of the rank bounds.
    for (size_t i = 0; i < n; ++i) {
        const size_t tupleAt = s.offset();
        TTuple& t = r.tuples_[i];
        t.V = s.f64("a summary's tuple");
        t.MinR = s.f64("a summary's tuple");
        t.MaxR = s.f64("a summary's tuple");
        if (std::isnan(t.V) || (i > 0 && t.V < r.tuples_[i - 1].V))
            s.failAt(tupleAt, "tuple " + std::to_string(i) + " of a summary is out of order");
    }
    *this = std::move(r);
}

}  // namespace quor
