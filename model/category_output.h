#pragma once
// The category output file (.kvo, .kvomn) read back, and the summaries made
// from it: the three tab-delimited tables (.tab, _icr.tab, _umra.tab) and the
// plain rows the dataset dumps return.
//
// File layout, little endian, packed: Int32 metric count M, M definition
// records of 216 bytes, the quantile points and the uncertainty quantile
// points (each an Int32 high index and Doubles), Int32 category count C, then
// per category its name and filter as stream strings and M metric records.
// Every count, high index and string length is checked against the bytes
// left before anything is allocated; damage raises FileError naming the file
// and byte offset, and nothing is half-loaded.
#include <optional>
#include <string>
#include <vector>

#include "model/category_list.h"
#include "model/metric_list.h"

namespace quor {

// "P" followed by 100 x the point rounded to the nearest integer (P10 for
// 0.1, P29 for 0.29). Throws std::invalid_argument for a point that is not
// a finite number of sensible size.
std::string StatisticLabel(double point);
// Ten significant digits in scientific notation with at least two exponent
// digits: 1.234500000E+03, 0.000000000E+00, -2.500000000E-01.
std::string TabValue(double v);

// One record of DumpToDataset. An uncertainty position the file lacks is
// empty.
struct TCategoryDumpRow {
    std::string Category, Metric, MetricClass, Option;
    double DiscountRate = 0;
    std::string Statistic;
    std::optional<double> P1, P5, Mean, P95, P99;
};

// One record of DumpMeanSumToDataset.
struct TMeanSumRow {
    std::string Category, Option;
    double DiscountRate = 0;
    std::optional<double> P5, Mean, P95;
};

// One record of Dump3VarToDataset: three statistics of a metric, each as
// P5, Mean and P95.
struct T3VarRow {
    std::string Category, Option;
    double DiscountRate = 0;
    std::array<std::optional<double>, 3> P5, Mean, P95;
};

class TCategoryOutputReader {
public:
    // Reads the whole file; throws FileError naming the file (and the byte
    // offset for damage).
    explicit TCategoryOutputReader(const std::string& aFileName);
    // Reads bytes that `source` names in messages.
    TCategoryOutputReader(const std::vector<uint8_t>& bytes, const std::string& source);

    std::vector<TMetricDef> Metrics;
    TVec QuantilePoints;
    TVec UncQuantilePoints;
    std::vector<std::string> Names;
    std::vector<std::string> Filters;
    std::vector<std::vector<TMetricSaver>> Results;  // [category][metric]

    // Writes FN and, beside it, FN without extension + "_icr.tab" and
    // + "_umra.tab": one row per category, metric and statistic; metrics
    // whose name holds "ICR" go to the first companion, else those holding
    // "UMRA" to the second. Mean: the one-value layout, else the five-value
    // one. NoICRCosts takes no part. The three files are replaced only when
    // all are written.
    void DumpToTabDelim(const std::string& FN, bool Mean, bool NoICRCosts) const;
    std::vector<TCategoryDumpRow> DumpToDataset(const std::string& OptionName) const;
    std::vector<TMeanSumRow> DumpMeanSumToDataset(const std::string& TargMetricName, bool DoMean) const;
    // s1..s3: -1 for the mean, else a quantile point's index.
    std::vector<T3VarRow> Dump3VarToDataset(const std::string& TargMetricName, int s1, int s2, int s3) const;

    // The metric's name: the stored full name before its last "  ("; a name
    // without it (cut at 100 characters) whole.
    static std::string GetMetricName(const std::string& fullName);

private:
    void read(const std::vector<uint8_t>& bytes, const std::string& source);
};

// The names of the two companion tables of a .tab file.
std::string IcrTabName(const std::string& tabName);
std::string UmraTabName(const std::string& tabName);

}  // namespace quor
