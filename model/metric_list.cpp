/*
 * Holds the metric machinery: a checked matrix, rate and name formatting, the 216-byte definition
 * record, weighted percentiles, per-metric outputs, a results container keyed by lower-cased
 * stored name, and stores that collect observations. AddOutputMetric registers a definition in
 * TQuorResultsFile, which creates its TMetricOutput, plus a store that reads a value, a
 * probability or a yearly vector through pointers. DoneAddingOutputs must run after all
 * registrations; it links each store to its output and sorts stores into groups. For each
 * contamination level, CollectWeightedObs runs repeatedly, then ContamLevelDone writes that
 * level's column. ApplyOccDist then weighs the columns by a concentration distribution.
 */
#include "model/metric_list.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "common/quor_config.h"
#include "platform/numtext.h"

namespace quor {

// ---------------------------------------------------------------- matrix

void TMtx::SetSize(int rows, int cols) {
    // Negative sizes throw, while zero rows or columns give an empty matrix.
    if (rows < 0 || cols < 0)
        throw std::invalid_argument("Matrix size " + std::to_string(rows) + " x " + std::to_string(cols));
    rows_ = rows;
    cols_ = cols;
    // Storage is row-major and every cell starts at 0.
    data_.assign(static_cast<size_t>(rows) * static_cast<size_t>(cols), 0.0);
}

double& TMtx::at(int r, int c) {
    if (r < 0 || r >= rows_ || c < 0 || c >= cols_)
        throw std::out_of_range("Matrix index [" + std::to_string(r) + "," + std::to_string(c) + "] outside " +
                                std::to_string(rows_) + " x " + std::to_string(cols_));
    // Row-major indexing: in a 3 x 4 matrix, cell (1,2) sits at 1*4 + 2 = 6.
    return data_[static_cast<size_t>(r) * static_cast<size_t>(cols_) + static_cast<size_t>(c)];
}

// Reuses the checked non-const access, so reads are bounds-checked too.
double TMtx::at(int r, int c) const { return const_cast<TMtx*>(this)->at(r, c); }

void TMtx::Zero() { std::fill(data_.begin(), data_.end(), 0.0); }

void TMtx::SetColumn(int c, const TVec& v) {
    if (v.size() > static_cast<size_t>(rows_))
        throw std::out_of_range("A vector of " + std::to_string(v.size()) + " values does not fit a column of " +
                                std::to_string(rows_));
    // A vector shorter than the column leaves the remaining rows at 0.
    for (int r = 0; r < rows_; ++r) at(r, c) = static_cast<size_t>(r) < v.size() ? v[static_cast<size_t>(r)] : 0.0;
}

// Writes Int32 rows, Int32 columns, then the doubles in row-major order, which is the order
// LoadFromStream reads.
void TMtx::SaveToStream(BinaryWriter& s) const {
    s.i32(rows_);
    s.i32(cols_);
    for (double d : data_) s.f64(d);
}

void TMtx::LoadFromStream(TStoredReader& s) {
    const size_t rows = s.count("matrix row count", 0);
    const size_t cols = s.count("matrix column count", 0);
    // Dividing the bytes left, rather than multiplying rows by columns, avoids overflow. Example:
    // 800 bytes left and 10 columns allow at most 10 rows. With zero columns, any row count passes
    // and no values are read.
    if (cols != 0 && rows > s.remaining() / 8 / cols)
        s.fail("a matrix of " + std::to_string(rows) + " x " + std::to_string(cols) + " needs more than the " +
               std::to_string(s.remaining()) + " bytes left");
    // Members change only after every value is read, so a failure leaves the matrix as it was.
    std::vector<double> data(rows * cols);
    for (double& d : data) d = s.f64("matrix values");
    rows_ = static_cast<int>(rows);
    cols_ = static_cast<int>(cols);
    data_ = std::move(data);
}

// ---------------------------------------------------------------- names

std::string RateText(double rate, int significantDigits) {
    if (!std::isfinite(rate)) return formatGeneral(rate);
    // Zero, including -0.0, prints as "0.00".
    if (rate == 0) return "0.00";
    significantDigits = std::clamp(significantDigits, 1, 17);
    // The value rounded to its significant digits, as decimal digits D and
    // exponent E: rate ~ D x 10^(E - digits + 1), with no binary error left.
    char buf[64];
    // With significantDigits - 1 decimals, the mantissa holds exactly significantDigits digits.
    // Example: 0.0525 with 3 digits prints "5.25e-02", giving D = 525 and E = -2.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(rate), std::chars_format::scientific,
                                   significantDigits - 1);
    const std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
    const size_t e = text.find('e');
    uint64_t D = 0;
    for (char ch : text.substr(0, e))
        if (ch >= '0' && ch <= '9') D = D * 10 + static_cast<uint64_t>(ch - '0');
    int E = 0;
    // from_chars does not accept a leading '+', so it is skipped.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), E);
    // Hundredths: D x 10^k, halves away from zero.
    const int k = E - significantDigits + 3;
    uint64_t q = 0;
    if (k >= 0) {
        // When q could overflow 64 bits, it falls back to fixed printing with two decimals.
        if (k > 18 || D > UINT64_MAX / 1000000000000000000ull) {
            char fixed[400];
            const auto r = std::to_chars(fixed, fixed + sizeof fixed, rate, std::chars_format::fixed, 2);
            return std::string(fixed, r.ptr);
        }
        q = D;
        for (int i = 0; i < k; ++i) q *= 10;
    } else if (-k <= 19) {
        uint64_t p = 1;
        for (int i = 0; i < -k; ++i) p *= 10;
        q = D / p;
        const uint64_t rem = D % p;
        // Testing rem >= p - rem checks rem*2 >= p without overflow, rounding half up on the
        // magnitude; the sign is added afterwards.
        if (rem >= p - rem) ++q;
    }
    // The minus sign is written only when the rounded value is not zero, so -0.001 gives "0.00".
    std::string out = (rate < 0 && q != 0) ? "-" : "";
    out += std::to_string(q / 100);
    out += '.';
    out += static_cast<char>('0' + (q % 100) / 10);
    out += static_cast<char>('0' + q % 10);
    return out;
}

// Produces "name  (option,rate)", the form GetMetricName cuts at its last "  (".
std::string MetricFullName(const std::string& name, const std::string& option, double rate) {
    return name + "  (" + option + "," + RateText(rate) + ")";
}

// Encodes to Windows-1252, truncates to the record's byte limit, then decodes, so the result
// equals what a stored record reads back.
std::string CutToRecord(const std::string& text) {
    std::string ansi = encodeText(text, TextEncoding::Ansi1252);
    if (ansi.size() > MetricNameChars) ansi.resize(MetricNameChars);
    return decodeAnsi1252(ansi);
}

// Codes 5 to 8 and any other code give "undefined".
std::string MetricClassName(int metricType) {
    switch (metricType) {
        case 0: return "Costs";
        case 1: return "Benefit Dollars";
        case 2: return "Benefit Cases";
        case 3: return "Net Benefits";
        case 4: return "Benefit Counts";
        case 9: return "Information";
        case 10: return "UMRA Costs";
        default: return "undefined";
    }
}

// ---------------------------------------------------------------- definition record

std::array<uint8_t, MetricDefBytes> TMetricDef::ToBytes() const {
    // Zero-filled, so unused bytes such as 202, 203, 214 and 215 are written as 0.
    std::array<uint8_t, MetricDefBytes> b{};
    // Each text slot is one length byte followed by up to MetricNameChars bytes: the name starts
    // at 0 and the option at 101.
    auto put = [&](size_t at, const std::string& text) {
        std::string ansi = encodeText(text, TextEncoding::Ansi1252);
        if (ansi.size() > MetricNameChars) ansi.resize(MetricNameChars);
        b[at] = static_cast<uint8_t>(ansi.size());
        std::memcpy(&b[at + 1], ansi.data(), ansi.size());
    };
    put(0, Name);
    put(101, Option);
    // The float's bits are written low byte first at 204, whatever the host byte order.
    const uint32_t bits = std::bit_cast<uint32_t>(DiscRate);
    for (int i = 0; i < 4; ++i) b[204 + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
    // Flags take one byte each at 208 to 212, then MetricType at 213.
    b[208] = SaveVariability;
    b[209] = SaveByYear;
    b[210] = IgnoreZeros;
    b[211] = SingleValue;
    b[212] = CategoryOnly;
    b[213] = MetricType;
    return b;
}

TMetricDef TMetricDef::Read(TStoredReader& s) {
    // The record's start offset is kept so that errors can point at the failing length byte.
    const size_t at = s.offset();
    std::array<uint8_t, MetricDefBytes> b;
    s.bytes(b.data(), b.size(), "a metric definition");
    auto text = [&](size_t pos, const char* what) {
        if (b[pos] > MetricNameChars)
            s.failAt(at + pos, std::string("length ") + std::to_string(b[pos]) + " of a metric definition's " + what +
                                   " is above 100");
        // Only the stated length of bytes is decoded, and the rest of the slot is ignored.
        return decodeAnsi1252(std::string_view(reinterpret_cast<const char*>(&b[pos + 1]), b[pos]));
    };
    TMetricDef d;
    d.Name = text(0, "name");
    d.Option = text(101, "option");
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= uint32_t(b[204 + static_cast<size_t>(i)]) << (8 * i);
    d.DiscRate = std::bit_cast<float>(bits);
    // Any nonzero flag byte reads as true.
    d.SaveVariability = b[208] != 0;
    d.SaveByYear = b[209] != 0;
    d.IgnoreZeros = b[210] != 0;
    d.SingleValue = b[211] != 0;
    d.CategoryOnly = b[212] != 0;
    d.MetricType = b[213];
    return d;
}

// ---------------------------------------------------------------- percentiles

void SortMetricsByValue(TtmpMetrics& a, int lo, int hi) {
    // hi is inclusive, and a range of one element or fewer is left alone. std::sort is not stable,
    // so equal values may change order.
    if (hi <= lo) return;
    std::sort(a.begin() + lo, a.begin() + hi + 1,
              [](const TMetric& x, const TMetric& y) { return x.Value < y.Value; });
}

// Probabilities are normalised in place to sum to 1, which changes the caller's array. Each target
// t = 0.025 + 0.05k is found on the cumulative sum. An exact hit, or a first element that already
// reaches t, takes that value. Otherwise the two values on either side of t are blended, weighted
// by inverse distance.
void CalcWeightedPercentiles(TtmpMetrics& a, int lo, int hi, std::array<double, PercentileCount>& out, double& S) {
    out.fill(0.0);
    S = 0;
    if (hi < lo) return;
    for (int i = lo; i <= hi; ++i) S += a[static_cast<size_t>(i)].Probability;
    // An empty range or zero total probability leaves every percentile at 0, with S holding the
    // total.
    if (S == 0) return;
    for (int i = lo; i <= hi; ++i) a[static_cast<size_t>(i)].Probability /= S;
    int j = lo;
    double c = 0;
    auto at = [&](int i) -> const TMetric& { return a[static_cast<size_t>(i)]; };
    for (int k = 0; k < PercentileCount; ++k) {
        const double t = 0.025 + 0.05 * k;
        while (j <= hi && c < t) c += at(j++).Probability;
        if (c == t || j == lo + 1) {
            out[static_cast<size_t>(k)] = at(j - 1).Value;
            continue;
        }
        // pa is how far t lies above the cumulative sum before element j - 1, and pb how far below
        // the sum after it. Example: values 10 and 20 at 0.5 each with t = 0.525 give pa = 0.025
        // and pb = 0.475, so the result is (10*40 + 20*2.105)/42.105, about 10.5.
        const double pa = t - (c - at(j - 1).Probability);
        const double pb = c - t;
        double w1, w2;
        if (pa == 0) {
            w1 = 1;
            w2 = 0;
        } else if (pb == 0) {
            w1 = 0;
            w2 = 1;
        } else {
            w1 = 1 / pa;
            w2 = 1 / pb;
        }
        out[static_cast<size_t>(k)] = (at(j - 2).Value * w1 + at(j - 1).Value * w2) / (w1 + w2);
    }
}

// ---------------------------------------------------------------- result object

TMetricOutput::TMetricOutput(const TMetricDef& def, int years, int levels)
    : fMetricDef(def), fSaveYear(def.SaveByYear) {
    // Three layouts: by-year uses years x levels with a yearly accumulator; variability uses
    // PercentileCount x levels; anything else uses a single row per level.
    if (fSaveYear) {
        Results.SetSize(years, levels);
        CurYearly.assign(static_cast<size_t>(years), 0.0);
    } else {
        CurPercs.assign(PercentileCount, 0.0);
        if (def.SaveVariability) {
            Results.SetSize(PercentileCount, levels);
            // Negative level counts are clamped to 0 here.
            tmpMetrics.resize(static_cast<size_t>(PercentileCount) * static_cast<size_t>(std::max(levels, 0)));
        } else {
            Results.SetSize(1, levels);
        }
    }
}

// Sizes are kept. CurMean is not touched here; ApplyDist sets it.
void TMetricOutput::Reset() {
    Results.Zero();
    std::fill(CurYearly.begin(), CurYearly.end(), 0.0);
    std::fill(CurPercs.begin(), CurPercs.end(), 0.0);
}

// Lists every cell level by level with probability 1, skipping those with a magnitude of at most
// 1e-6 when IgnoreZeros is set, then sorts them by value. Returns the last index: -1 for an empty
// list or a non-variability metric.
int TMetricOutput::CreateTmpMetricList() {
    if (!fMetricDef.SaveVariability) return -1;
    int stage = 1;
    try {
        tmpMetrics.clear();
        stage = 2;
        for (int l = 0; l < Results.Cols(); ++l)
            for (int r = 0; r < Results.Rows(); ++r) {
                const double v = Results.at(r, l);
                if (fMetricDef.IgnoreZeros && std::fabs(v) <= 1e-6) continue;
                tmpMetrics.push_back(TMetric{l, v, 1.0});
            }
        stage = 3;
        if (tmpMetrics.size() > 1) SortMetricsByValue(tmpMetrics, 0, static_cast<int>(tmpMetrics.size()) - 1);
    } catch (const std::exception& e) {
        throw std::runtime_error("in createtmp dp:" + std::to_string(stage) + " c:" +
                                 std::to_string(tmpMetrics.size()) + " " + e.what());
    }
    return static_cast<int>(tmpMetrics.size()) - 1;
}

// By-year: CurYearly[y] sums Results(y, l) x Conc[l]. Single row: CurMean sums v x Conc[l], and
// with IgnoreZeros it is divided by the weight of levels with positive values. Example: Conc {0.5,
// 0.5} and values {0, 4} give 2 / 0.5 = 4. Variability: each cell's probability becomes its
// level's Conc before the percentiles are taken.
void TMetricOutput::ApplyDist(const TVec& Conc, double /*Threshold*/) {
    int stage = 0;
    size_t l = 0;
    int y = 0;
    try {
        CurMean = 0;
        double W = 0;
        std::fill(CurYearly.begin(), CurYearly.end(), 0.0);
        std::fill(CurPercs.begin(), CurPercs.end(), 0.0);
        // A Conc longer than the column count makes Results.at throw, and the error is rethrown
        // with the stage reached.
        for (l = 0; l < Conc.size(); ++l) {
            const int lc = static_cast<int>(l);
            if (fSaveYear) {
                stage = 11;
                for (y = 0; y < Results.Rows(); ++y)
                    CurYearly[static_cast<size_t>(y)] += Results.at(y, lc) * Conc[l];
                stage = 12;
            } else if (!fMetricDef.SaveVariability) {
                stage = 13;
                const double v = Results.at(0, lc);
                CurMean += v * Conc[l];
                if (fMetricDef.IgnoreZeros && v > 0) W += Conc[l];
            }
        }
        stage = 14;
        if (W > 0 && CurMean > 0) CurMean /= W;
        if (fMetricDef.SaveVariability) {
            stage = 141;
            const int n = CreateTmpMetricList();
            stage = 142;
            for (int i = 0; i <= n; ++i) {
                TMetric& m = tmpMetrics[static_cast<size_t>(i)];
                // Conc.at throws when a level lies beyond the distribution.
                m.Probability = Conc.at(static_cast<size_t>(m.ContamLevel));
            }
            stage = 143;
            std::array<double, PercentileCount> p;
            double S;
            CalcWeightedPercentiles(tmpMetrics, 0, n, p, S);
            std::copy(p.begin(), p.end(), CurPercs.begin());
        }
    } catch (const std::exception& e) {
        std::string head = "Error:" + fMetricDef.Name;
        // "Error:" plus at most 100 characters of the name.
        if (head.size() > 106) head.resize(106);
        throw std::runtime_error(head + ":" + std::to_string(stage) + ",i:" + std::to_string(l) +
                                 ",j:" + std::to_string(y) + ",rc:" + std::to_string(Results.Cols()) +
                                 ",rr:" + std::to_string(Results.Rows()) + " " + e.what());
    }
}

// ---------------------------------------------------------------- results container

TQuorResultsFile::TQuorResultsFile(std::string FileName, int Years, int Levels)
    : fYears(Years), fLevels(Levels), fileName_(std::move(FileName)) {
    // Zero years is allowed, but at least one level is required.
    if (Years < 0 || Levels < 1)
        throw std::invalid_argument("Metric results need at least one level and no negative year count (" +
                                    std::to_string(Years) + " years, " + std::to_string(Levels) + " levels)");
}

TMetricDef* TQuorResultsFile::AddMetricDef(const std::string& Name, uint8_t MetricType, bool SaveVar,
                                           bool SaveYear, bool IgnoreZeros, const std::string& aOption,
                                           float ADiscRate, bool SaveSingleValue, bool UncOnly) {
    // The key comes from the stored name, cut to the record length and lower-cased. Two full names
    // that agree in those characters, ignoring case, therefore collide and throw.
    const std::string full = MetricFullName(Name, aOption, ADiscRate);
    auto def = std::make_unique<TMetricDef>();
    def->Name = CutToRecord(full);
    def->Option = CutToRecord(aOption);
    def->DiscRate = ADiscRate;
    def->SaveVariability = SaveVar;
    def->SaveByYear = SaveYear;
    def->IgnoreZeros = IgnoreZeros;
    def->SingleValue = SaveSingleValue;
    def->CategoryOnly = UncOnly;
    def->MetricType = MetricType;
    const std::string key = asciiLower(def->Name);
    if (auto it = entries_.find(key); it != entries_.end())
        throw std::invalid_argument("Metric \"" + full + "\" has the key of the metric \"" + it->second.fullName +
                                    "\" already registered (the same first 100 characters, case aside)");
    Entry e;
    e.fullName = full;
    e.output = std::make_unique<TMetricOutput>(*def, fYears, fLevels);
    e.def = std::move(def);
    // The definition lives on the heap, so the returned pointer survives the map insertion.
    TMetricDef* out = e.def.get();
    entries_.emplace(key, std::move(e));
    return out;
}

TMetricDef* TQuorResultsFile::FindDef(const std::string& key) const {
    // Lookups lower-case the key, so the caller's case does not matter. An absent key gives
    // nullptr.
    auto it = entries_.find(asciiLower(key));
    return it == entries_.end() ? nullptr : it->second.def.get();
}

TMetricOutput* TQuorResultsFile::FindOutput(const std::string& key) const {
    auto it = entries_.find(asciiLower(key));
    return it == entries_.end() ? nullptr : it->second.output.get();
}

void TQuorResultsFile::ResetOutputs() {
    for (auto& [key, e] : entries_) e.output->Reset();
}

// ---------------------------------------------------------------- stores

TMetricStore::TMetricStore(const TQuorConfig& config) : fNumberTrials(config.NumberOfTrials) {}

void TMetricStore::Init() {
    // Counters are cleared, and only variability stores get MaxObservations observation slots.
    Counters = {};
    if (MetricDef && MetricDef->SaveVariability) {
        tmpResults.resize(MaxObservations);
        tmpPercVec.fill(0.0);
    }
    Reset();
}

void TMetricStore::CollectWeightedObs() {
    // Every call is counted. Non-finite values are counted separately and dropped, and
    // zero-probability points are dropped without a separate count.
    ++Counters.TotalValues;
    const double v = Value();
    if (!std::isfinite(v)) {
        ++Counters.NANINFVals;
        return;
    }
    const double p = *PProb;
    if (p == 0) return;
    // Throws once every one of the MaxObservations slots is already used.
    if (fCurIndex + 1 >= MaxObservations) throw std::runtime_error("Too many points in CollectWeightedObs");
    ++fCurIndex;
    tmpResults[static_cast<size_t>(fCurIndex)] = TMetric{0, v, p};
}

void TMetricStore::ContamLevelDone(int ContamLevel) {
    const TMetricDef& d = *MetricDef;
    // A single value writes nothing per level.
    if (d.SingleValue) {
    } else if (d.SaveVariability) {
        if (fCurIndex >= 0) {
            SortMetricsByValue(tmpResults, 0, fCurIndex);
            double S;
            CalcWeightedPercentiles(tmpResults, 0, fCurIndex, tmpPercVec, S);
        } else {
            // A level with no kept points gets a column of zeros.
            tmpPercVec.fill(0.0);
        }
        Output->Results.SetColumn(ContamLevel, TVec(tmpPercVec.begin(), tmpPercVec.end()));
    } else if (d.SaveByYear) {
        // SetColumn throws if the yearly vector is longer than the year count.
        Output->Results.SetColumn(ContamLevel, *YearVec);
    } else {
        Output->Results.at(0, ContamLevel) = Value();
    }
    // Clears the kept points so the next level starts empty.
    fCurIndex = -1;
}

void TMetricStore::ApplyOccDist(const TVec& Conc, double Threshold) {
    // A single value takes the current value as its mean, skipping the distribution.
    if (MetricDef->SingleValue)
        Output->CurMean = Value();
    else
        Output->ApplyDist(Conc, Threshold);
}

// ---------------------------------------------------------------- list

TMetricList::TMetricList(const TQuorConfig& config) : Config(config) {}

TMetricStore& TMetricList::AddOutputMetric(const double* PValue, const double* PProb, const TVec* YearVec,
                                           const std::string& Name, uint8_t MetricType, bool SaveVar,
                                           bool SaveYear, bool IgnoreZeros, const std::string& aOption,
                                           float aDiscRate, bool SaveSingle, bool UncOnly) {
    // Checks run in order: after DoneAddingOutputs, then no results file, then more than one
    // layout, then pointers missing for the layout. UncOnly lifts only the value requirement for
    // plain metrics.
    const std::string what = "Metric \"" + MetricFullName(Name, aOption, aDiscRate) + "\"";
    if (done_) throw std::logic_error(what + " registered after DoneAddingOutputs");
    if (!ResultsFile) throw std::logic_error(what + " registered before the metric list has its results file");
    if (int(SaveVar) + int(SaveYear) + int(SaveSingle) > 1)
        throw std::invalid_argument(what + " is registered as more than one of variability, by-year and single value");
    if (SaveVar && (!PValue || !PProb))
        throw std::invalid_argument(what + " is a variability metric without a value and a probability to read");
    if (SaveYear && !YearVec) throw std::invalid_argument(what + " is a by-year metric without a yearly vector");
    if (!SaveYear && !PValue && !UncOnly) throw std::invalid_argument(what + " has no value to read");
    auto store = std::make_unique<TMetricStore>(Config);
    // A duplicate key throws here, before the store is added to Metrics.
    store->MetricDef =
        ResultsFile->AddMetricDef(Name, MetricType, SaveVar, SaveYear, IgnoreZeros, aOption, aDiscRate, SaveSingle, UncOnly);
    store->PValue = PValue;
    store->PProb = PProb;
    store->YearVec = YearVec;
    Metrics.push_back(std::move(store));
    return *Metrics.back();
}

void TMetricList::DoneAddingOutputs() {
    for (auto& s : Metrics) {
        // Outputs are found by the stored name, which is the same text AddMetricDef keyed them by.
        s->Output = ResultsFile ? ResultsFile->FindOutput(s->MetricDef->Name) : nullptr;
        if (!s->Output) throw std::runtime_error("Metric not found in DoneAddingOutputs");
        s->Init();
    }
    variability_.clear();
    notSingle_.clear();
    singles_.clear();
    for (auto& s : Metrics) {
        // Each store joins exactly one of singles_ or notSingle_. Variability stores cannot be
        // single values, so all of them are in notSingle_ too.
        if (s->MetricDef->SaveVariability) variability_.push_back(s.get());
        (s->MetricDef->SingleValue ? singles_ : notSingle_).push_back(s.get());
    }
    // From here on, AddOutputMetric refuses new metrics.
    done_ = true;
}

void TMetricList::CollectWeightedObs() {
    for (TMetricStore* s : variability_) s->CollectWeightedObs();
}

// A single value's store has nothing to close: it takes no observations
// (only variability stores do), so its count stays where Reset left it.
void TMetricList::ContamLevelDone(int ContamLevel) {
    for (TMetricStore* s : notSingle_) s->ContamLevelDone(ContamLevel);
}

void TMetricList::ApplyOccDist(const TVec& Conc, double Threshold) {
    for (TMetricStore* s : notSingle_) s->ApplyOccDist(Conc, Threshold);
    // Single-value stores take their current value directly, the same as their own ApplyOccDist
    // branch.
    for (TMetricStore* s : singles_) s->Output->CurMean = s->Value();
}

void TMetricList::Reset() {
    for (auto& s : Metrics) s->Reset();
}

}  // namespace quor
