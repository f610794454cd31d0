#pragma once
// Metrics: every quantity a run reports, registered once before the main
// loop with its name, type, option, discount rate, flags and the address of
// the variable holding its value for the system just priced. After each
// collected system the list reads every metric's current value through those
// addresses (no lookup by name on that path); the output categories then fold
// the current values into their statistics.
//
// A metric's key is its full name, Name + "  (" + option + "," + rate + ")"
// cut to the 100 characters of its definition record, compared without
// regard to case. Two registrations with the same key are an error.
//
// Kinds, by flag: single value (the bound Double), variability (up to 10,000
// weighted observations per system reduced to 20 weighted percentiles at
// 0.025, 0.075, ..., 0.975 per concentration level), by-year (the bound
// yearly vector) and plain (the bound Double per concentration level,
// averaged over the level distribution).
//
// Objects that register fields must neither be copied nor moved afterwards:
// the stores keep the fields' addresses.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/stored_reader.h"
#include "platform/textio.h"

namespace quor {

class TQuorConfig;

using TVec = std::vector<double>;

// A matrix of Doubles, rows x columns, zero-filled when sized. at() checks
// its indices.
class TMtx {
public:
    void SetSize(int rows, int cols);
    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    double& at(int r, int c);
    double at(int r, int c) const;
    void Zero();
    // Copies v into column c (v may be shorter; the rest is zeroed).
    void SetColumn(int c, const TVec& v);
    // Stream form: Int32 rows, Int32 columns, the values row by row.
    void SaveToStream(BinaryWriter& s) const;
    void LoadFromStream(TStoredReader& s);

private:
    int rows_ = 0, cols_ = 0;
    std::vector<double> data_;
};

// ---------------------------------------------------------------- names

inline constexpr size_t MetricNameChars = 100;

// The rate as names and the tab summaries show it: rounded to
// `significantDigits` significant digits, then to two decimals with halves
// away from zero, so a rate registered in single precision gives the text of
// the configuration's Double (0.045 as float or double gives "0.05").
std::string RateText(double rate, int significantDigits = 10);
// Name + "  (" + option + "," + RateText(rate) + ")", uncut.
std::string MetricFullName(const std::string& name, const std::string& option, double rate);
// The text as the definition record stores it: in the 8-bit code page, cut
// to 100 characters (returned as UTF-8).
std::string CutToRecord(const std::string& text);
// The key under which a metric is registered: the cut full name.
inline std::string MetricKey(const std::string& name, const std::string& option, double rate) {
    return CutToRecord(MetricFullName(name, option, rate));
}
// "Costs", "Benefit Dollars", ... or "undefined".
std::string MetricClassName(int metricType);

// ---------------------------------------------------------------- definition record

inline constexpr size_t MetricDefBytes = 216;

// The 216-byte definition record: Name and Option as a length byte and up to
// 100 8-bit characters each (offsets 0 and 101), 2 padding bytes, DiscRate as
// a single at 204, the flags SaveVariability, SaveByYear, IgnoreZeros,
// SingleValue, CategoryOnly and MetricType as bytes at 208..213, 2 padding
// bytes. Written with zeros wherever the record holds nothing.
struct TMetricDef {
    std::string Name;    // the full name as stored (cut), UTF-8
    std::string Option;  // as stored (cut), UTF-8
    float DiscRate = 0;
    bool SaveVariability = false;
    bool SaveByYear = false;
    bool IgnoreZeros = false;
    bool SingleValue = false;
    bool CategoryOnly = false;
    uint8_t MetricType = 0;

    std::array<uint8_t, MetricDefBytes> ToBytes() const;
    // Throws FileError naming the reader's source and offset when a length
    // byte is above 100.
    static TMetricDef Read(TStoredReader& s);
};

// ---------------------------------------------------------------- results

// One weighted observation.
struct TMetric {
    int32_t ContamLevel = 0;
    double Value = 0;
    double Probability = 0;
};
using TtmpMetrics = std::vector<TMetric>;

inline constexpr int PercentileCount = 20;
inline constexpr int MaxObservations = 10000;

// Sorts entries lo..hi ascending by Value (order of equal values undefined).
void SortMetricsByValue(TtmpMetrics& a, int lo, int hi);
// The 20 weighted percentiles at 0.025 + 0.05 k of the value-sorted entries
// lo..hi: each value sits at its cumulative normalised weight and a target
// between two entries is interpolated between their values. Normalises the
// probabilities in place; S is their total. All 0 when there are none or
// their total is 0.
void CalcWeightedPercentiles(TtmpMetrics& a, int lo, int hi, std::array<double, PercentileCount>& out, double& S);

class TMetricOutput {
public:
    TMetricOutput(const TMetricDef& def, int years, int levels);

    const TMetricDef& fMetricDef;
    bool fSaveYear;
    TMtx Results;  // years (by-year), 20 (variability) or 1 row(s) x levels
    double CurMean = 0;
    TVec CurPercs;   // 20, every metric that is not by-year
    TVec CurYearly;  // years, by-year metrics
    TtmpMetrics tmpMetrics;

    void Reset();
    // Folds the levels into the current values with the level probabilities
    // Conc; Threshold takes no part.
    void ApplyDist(const TVec& Conc, double Threshold);
    // Flattens Results into tmpMetrics (sorted by value) and returns the
    // number of entries - 1; -1 for metrics that are not variability metrics.
    int CreateTmpMetricList();
    void SaveToStream(BinaryWriter& s) const { Results.SaveToStream(s); }
    void LoadFromStream(TStoredReader& s) { Results.LoadFromStream(s); }
};

// Keeps the definitions and result objects of a run's metrics by key. The
// file name is kept but no file is written.
class TQuorResultsFile {
public:
    TQuorResultsFile(std::string FileName, int Years, int Levels);
    TQuorResultsFile(const TQuorResultsFile&) = delete;
    TQuorResultsFile& operator=(const TQuorResultsFile&) = delete;

    // Registers a definition and its result object. Throws
    // std::invalid_argument naming both names when the key is taken.
    TMetricDef* AddMetricDef(const std::string& Name, uint8_t MetricType, bool SaveVar, bool SaveYear,
                             bool IgnoreZeros, const std::string& aOption, float ADiscRate, bool SaveSingleValue,
                             bool UncOnly);
    // Looks a key up without regard to case; nullptr when absent.
    TMetricDef* FindDef(const std::string& key) const;
    TMetricOutput* FindOutput(const std::string& key) const;
    void ResetOutputs();
    void DumpContents() {}
    void ReadRawToDataset() {}

    const std::string& FileName() const { return fileName_; }
    int fYears, fLevels;

private:
    struct Entry {
        std::string fullName;  // uncut, for messages
        std::unique_ptr<TMetricDef> def;
        std::unique_ptr<TMetricOutput> output;
    };
    std::string fileName_;
    std::map<std::string, Entry> entries_;  // by lower-case key
};

struct TMetricCounters {
    int64_t TotalValues = 0;
    int64_t NANINFVals = 0;
};

class TMetricStore {
public:
    explicit TMetricStore(const TQuorConfig& config);

    TMetricDef* MetricDef = nullptr;
    TMetricOutput* Output = nullptr;
    const double* PValue = nullptr;
    const double* PProb = nullptr;
    const TVec* YearVec = nullptr;
    TMetricCounters Counters;
    TtmpMetrics tmpResults;
    int fCurIndex = -1;
    std::array<double, PercentileCount> tmpPercVec{};
    int fNumberTrials;

    void Init();
    void Reset() { fCurIndex = -1; }
    void CollectWeightedObs();
    void ContamLevelDone(int ContamLevel);
    void ApplyOccDist(const TVec& Conc, double Threshold);

    // The bound value; a category-only metric bound to nothing reads 0.
    double Value() const { return PValue ? *PValue : 0.0; }
};

class TMetricList {
public:
    explicit TMetricList(const TQuorConfig& config);
    TMetricList(const TMetricList&) = delete;
    TMetricList& operator=(const TMetricList&) = delete;

    // Registers a metric reading its value at PValue (variability: also its
    // probability at PProb; by-year: the vector YearVec). At most one of
    // SaveVar, SaveYear and SaveSingle may be set. Throws when the key is
    // taken, when a needed address is missing, when ResultsFile is not set
    // or after DoneAddingOutputs.
    TMetricStore& AddOutputMetric(const double* PValue, const double* PProb, const TVec* YearVec,
                                  const std::string& Name, uint8_t MetricType, bool SaveVar, bool SaveYear,
                                  bool IgnoreZeros, const std::string& aOption, float aDiscRate, bool SaveSingle,
                                  bool UncOnly);
    // Binds every store to its result object and closes registration.
    void DoneAddingOutputs();
    bool AddingDone() const { return done_; }

    void CollectWeightedObs();
    void ContamLevelDone(int ContamLevel);
    void ApplyOccDist(const TVec& Conc, double Threshold);
    void Reset();

    size_t Count() const { return Metrics.size(); }
    TMetricStore& Store(size_t i) const { return *Metrics[i]; }

    std::vector<std::unique_ptr<TMetricStore>> Metrics;
    TQuorResultsFile* ResultsFile = nullptr;  // not owned
    const TQuorConfig& Config;

private:
    bool done_ = false;
    // Fixed at DoneAddingOutputs, so that the pass over the metrics after
    // every collected system reads no definition: the stores that take
    // observations; those that are not single values; the single values.
    std::vector<TMetricStore*> variability_;
    std::vector<TMetricStore*> notSingle_;
    std::vector<TMetricStore*> singles_;
};

}  // namespace quor
