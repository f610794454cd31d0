/*
 * Reads a category output stream into parallel vectors and turns it back into tab-delimited tables
 * or in-memory rows. The stream holds the metric definitions, the quantile and uncertainty
 * quantile points, then each category's name, filter and one saved record per metric.
 * Results[i][m] always pairs Names[i] with Metrics[m]. Every dump walks categories, then metrics,
 * then statistic rows, and statistic() maps each row to a quantile point, the mean or the sum. The
 * tab writer sends each metric to one of three files by its name and commits all three only at the
 * end.
 */
#include "model/category_output.h"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/textio.h"

namespace quor {

namespace {

// Cost metrics the summaries leave out (their totals appear elsewhere).
const std::array<const char*, 6> kSkipped = {
    "System Find and Fix Total_P",     "System Find and Fix Total_PWS", "System Lead Install CCT Total_P",
    "System Lead Install CCT Total_PWS", "System Lead Modify CCT Total_P", "System Lead Modify CCT Total_PWS"};

// An index past the end gives an empty value rather than throwing, so a record with fewer
// uncertainty values than expected leaves those fields blank.
std::optional<double> at(const TVec& v, size_t i) {
    if (i < v.size()) return v[i];
    return std::nullopt;
}

// An empty value becomes an empty field, so the tabs that follow keep the columns aligned.
std::string field(const std::optional<double>& v) { return v ? TabValue(*v) : std::string(); }

// The values of one statistic in the five-value layout.
struct Five {
    // p1 and p5 come from uncertainty positions 0 and 1, mean is the centre value, and p95 and p99
    // come from positions 2 and 3.
    std::optional<double> p1, p5, mean, p95, p99;
};

// For rowKind 0, j selects UncQuantiles[j] and QuantileMeans[j]. For kinds 1 and 2, j is ignored
// and the pairs are UncMean with Mean and UncSum with SumMean. Example: j = 3 with only two
// UncQuantiles leaves all four uncertainty fields empty, and the centre still comes from
// QuantileMeans[3] if it exists.
Five statistic(const TMetricSaver& r, size_t rowKind, size_t j) {
    // rowKind 0: quantile point j; 1: Mean; 2: Sum.
    const TVec empty;
    // unc may refer to the local empty vector; this is sound because the values are copied into
    // Five before the function returns.
    const TVec& unc = rowKind == 0 ? (j < r.UncQuantiles.size() ? r.UncQuantiles[j] : empty)
                                   : (rowKind == 1 ? r.UncMean : r.UncSum);
    const std::optional<double> centre =
        rowKind == 0 ? at(r.QuantileMeans, j) : std::optional<double>(rowKind == 1 ? r.Mean : r.SumMean);
    return Five{at(unc, 0), at(unc, 1), centre, at(unc, 2), at(unc, 3)};
}

}  // namespace

std::string StatisticLabel(double point) {
    // The point is scaled by 100 in long double before rounding, so 0.95 gives 95 and the label
    // "P95". An empty result, or a magnitude above 1e9, throws.
    const auto n = roundToInt64(static_cast<long double>(point) * 100);
    if (!n || *n > 1000000000 || *n < -1000000000)
        throw std::invalid_argument("Quantile point " + formatGeneral(point) + " gives no statistic label");
    return "P" + std::to_string(*n);
}

std::string TabValue(double v) {
    // Non-finite values bypass the scientific layout and use formatGeneral instead.
    if (!std::isfinite(v)) return formatGeneral(v);
    // The comparison is true for -0.0 as well, and the assignment drops the sign.
    if (v == 0) v = 0;  // no "-0"
    char buf[64];
    // A precision of 9 digits after the point gives ten significant digits, and to_chars writes at
    // least two exponent digits, as in e+03.
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 9);
    std::string s(buf, res.ptr);
    const size_t e = s.find('e');
    if (e != std::string::npos) s[e] = 'E';
    return s;
}

std::string IcrTabName(const std::string& tabName) { return changeFileExt(tabName, "_icr.tab"); }
std::string UmraTabName(const std::string& tabName) { return changeFileExt(tabName, "_umra.tab"); }

// The whole file is loaded into memory before parsing starts.
TCategoryOutputReader::TCategoryOutputReader(const std::string& aFileName) { read(readFileBytes(aFileName), aFileName); }

TCategoryOutputReader::TCategoryOutputReader(const std::vector<uint8_t>& bytes, const std::string& source) {
    read(bytes, source);
}

// Fields are parsed in stream order. Each count is given the fewest bytes one counted item can
// take, so an impossible count fails before any vector grows.
void TCategoryOutputReader::read(const std::vector<uint8_t>& bytes, const std::string& source) {
    TStoredReader s(bytes, source);
    const size_t M = s.count("metric count", MetricDefBytes);
    Metrics.reserve(M);
    for (size_t m = 0; m < M; ++m) Metrics.push_back(TMetricDef::Read(s));
    QuantilePoints = s.doubles("quantile points");
    UncQuantilePoints = s.doubles("uncertainty quantile points");
    // Smallest category block: two empty strings and M records of empty
    // arrays (8 + 4 + 8 + 4 + 4 + 4 + 4 bytes).
    const size_t C = s.count("category count", 8 + 36 * M);
    for (size_t c = 0; c < C; ++c) {
        Names.push_back(s.string("a category name"));
        Filters.push_back(s.string("a category filter"));
        // Exactly M records per category keep Results[c][m] aligned with Metrics[m].
        std::vector<TMetricSaver> records(M);
        for (TMetricSaver& r : records) r.LoadFromStream(s);
        Results.push_back(std::move(records));
    }
    // Trailing bytes are rejected rather than ignored.
    if (s.remaining() != 0)
        s.fail(std::to_string(s.remaining()) + " bytes follow the last category");
}

// rfind cuts at the last "  (", so an earlier one stays in the name. Example: "Total Cost
// (Baseline,3.00)" becomes "Total Cost".
std::string TCategoryOutputReader::GetMetricName(const std::string& fullName) {
    const size_t p = fullName.rfind("  (");
    return p == std::string::npos ? fullName : fullName.substr(0, p);
}

void TCategoryOutputReader::DumpToTabDelim(const std::string& FN, bool Mean, bool /*NoICRCosts*/) const {
    ReplacingTextWriter mainFile(FN, TextEncoding::Ascii, Durability::Rerunnable);
    ReplacingTextWriter icrFile(IcrTabName(FN), TextEncoding::Ascii, Durability::Rerunnable);
    ReplacingTextWriter umraFile(UmraTabName(FN), TextEncoding::Ascii, Durability::Rerunnable);
    const std::string header =
        Mean ? "Category\tMetric\tMetric Class\tOption\tDiscount Rate\tStatistic\tMean"
             : "Category\tMetric\tMetric Class\tOption\tDiscount Rate\tStatistic\tP1\tP5\tMean\tP95\tP99";
    // One label per quantile point, then "Mean" and "Sum". A row's position in this list also
    // decides its kind below.
    std::vector<std::string> labels;
    for (double q : QuantilePoints) labels.push_back(StatisticLabel(q));
    labels.push_back("Mean");
    labels.push_back("Sum");

    for (size_t i = 0; i < Names.size(); ++i) {
        // The header is written while the first category is handled, so with no categories all
        // three files stay empty.
        if (i == 0)
            for (ReplacingTextWriter* f : {&mainFile, &icrFile, &umraFile}) f->writeLine(header);
        for (size_t m = 0; m < Metrics.size(); ++m) {
            const TMetricDef& d = Metrics[m];
            const std::string name = GetMetricName(d.Name);
            bool skip = false;
            // The short name must match a skipped name exactly, case included.
            for (const char* s : kSkipped) skip = skip || name == s;
            if (skip) continue;
            // "ICR" is tested first, so a name holding both "ICR" and "UMRA" goes to the ICR file.
            // Both searches are case-sensitive.
            ReplacingTextWriter& out = name.find("ICR") != std::string::npos    ? icrFile
                                       : name.find("UMRA") != std::string::npos ? umraFile
                                                                                : mainFile;
            const std::string lead = Names[i] + "\t" + name + "\t" + MetricClassName(d.MetricType) + "\t" + d.Option +
                                     "\t" + RateText(d.DiscRate, 3) + "\t";
            const TMetricSaver& r = Results[i][m];
            for (size_t row = 0; row < labels.size(); ++row) {
                // With three quantile points, rows 0 to 2 are kind 0, row 3 is kind 1 (Mean) and
                // row 4 is kind 2 (Sum).
                const size_t kind = row < QuantilePoints.size() ? 0 : row - QuantilePoints.size() + 1;
                const Five v = statistic(r, kind, row);
                std::string line = lead + labels[row] + "\t";
                // The one-value layout writes only the centre value.
                if (Mean)
                    line += field(v.mean);
                else
                    line += field(v.p1) + "\t" + field(v.p5) + "\t" + field(v.mean) + "\t" + field(v.p95) + "\t" +
                            field(v.p99);
                out.writeLine(line);
            }
        }
    }
    // The commits run only after every line is written, so an exception earlier skips all three.
    mainFile.commit();
    icrFile.commit();
    umraFile.commit();
}

// Unlike the tab dump, this skips no metric and does not split by name. Option comes from the
// argument rather than the definition.
std::vector<TCategoryDumpRow> TCategoryOutputReader::DumpToDataset(const std::string& OptionName) const {
    std::vector<TCategoryDumpRow> rows;
    for (size_t i = 0; i < Names.size(); ++i)
        for (size_t m = 0; m < Metrics.size(); ++m) {
            const TMetricDef& d = Metrics[m];
            for (size_t row = 0; row < QuantilePoints.size() + 2; ++row) {
                const size_t kind = row < QuantilePoints.size() ? 0 : row - QuantilePoints.size() + 1;
                const Five v = statistic(Results[i][m], kind, row);
                TCategoryDumpRow r;
                r.Category = Names[i];
                r.Metric = GetMetricName(d.Name);
                r.MetricClass = MetricClassName(d.MetricType);
                r.Option = OptionName;
                r.DiscountRate = d.DiscRate;
                // The quantile label is "P" plus formatGeneral of the raw point, not the x100 form
                // of StatisticLabel. QuantilePoints[row] is read only for kind 0 rows.
                r.Statistic = kind == 0 ? "P" + formatGeneral(QuantilePoints[row]) : (kind == 1 ? "Mean" : "Sum");
                r.P1 = v.p1, r.P5 = v.p5, r.Mean = v.mean, r.P95 = v.p95, r.P99 = v.p99;
                rows.push_back(std::move(r));
            }
        }
    return rows;
}

// Keeps only metrics whose short name matches TargMetricName under sameTextAscii. DoMean selects
// the Mean record (kind 1), otherwise the Sum (kind 2). Only P5, Mean and P95 are kept.
std::vector<TMeanSumRow> TCategoryOutputReader::DumpMeanSumToDataset(const std::string& TargMetricName,
                                                                     bool DoMean) const {
    std::vector<TMeanSumRow> rows;
    for (size_t i = 0; i < Names.size(); ++i)
        for (size_t m = 0; m < Metrics.size(); ++m) {
            const TMetricDef& d = Metrics[m];
            if (!sameTextAscii(GetMetricName(d.Name), TargMetricName)) continue;
            const Five v = statistic(Results[i][m], DoMean ? 1 : 2, 0);
            rows.push_back(TMeanSumRow{Names[i], d.Option, d.DiscRate, v.p5, v.mean, v.p95});
        }
    return rows;
}

std::vector<T3VarRow> TCategoryOutputReader::Dump3VarToDataset(const std::string& TargMetricName, int s1, int s2,
                                                               int s3) const {
    // All three indices are checked before any row is built, so one bad index yields no rows at
    // all. The sum cannot be selected here.
    const std::array<int, 3> stats = {s1, s2, s3};
    for (int s : stats)
        if (s < -1 || (s >= 0 && static_cast<size_t>(s) >= QuantilePoints.size()))
            throw std::out_of_range("Statistic index " + std::to_string(s) + " is neither -1 nor one of the " +
                                    std::to_string(QuantilePoints.size()) + " quantile points");
    std::vector<T3VarRow> rows;
    for (size_t i = 0; i < Names.size(); ++i)
        for (size_t m = 0; m < Metrics.size(); ++m) {
            const TMetricDef& d = Metrics[m];
            if (!sameTextAscii(GetMetricName(d.Name), TargMetricName)) continue;
            T3VarRow r{Names[i], d.Option, d.DiscRate, {}, {}, {}};
            for (size_t k = 0; k < 3; ++k) {
                const int s = stats[k];
                // A negative index selects the mean record; the 0 passed with it is ignored.
                const Five v = statistic(Results[i][m], s < 0 ? 1 : 0, s < 0 ? 0 : static_cast<size_t>(s));
                r.P5[k] = v.p5;
                r.Mean[k] = v.mean;
                r.P95[k] = v.p95;
            }
            rows.push_back(std::move(r));
        }
    return rows;
}

}  // namespace quor
