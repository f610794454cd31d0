#include "common/percentile_file.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/random.h"

namespace quor {
namespace {

constexpr std::size_t RowLength = std::tuple_size_v<TPercentiles>;

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::string> loadBytes(const std::string& fileName) {
    std::ifstream in(nativePath(fileName), std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// Lines as a text-line list sees them: CR LF, LF or CR end a line, a final
// line end adds no empty line, and a UTF-8 byte-order mark is not text.
// Blank lines at the end are no rows: editors and spreadsheet exports leave
// them, and counted as rows they made the whole file unreadable.
std::vector<std::string> linesWithoutBom(std::string_view text) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::string> lines = quor::splitLines(text);
    while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
    return lines;
}

struct PercentileRows {
    int32_t lineCount = 0;  // 0 also when the file could not be loaded
    bool readable = false;
    std::vector<TPercentiles> rows;
    std::string reason;  // why the file is not usable, "" when it is
};

PercentileRows readRows(const std::string& fileName) {
    PercentileRows out;
    auto bytes = loadBytes(fileName);
    if (!bytes) {
        out.reason = "Percentile file \"" + fileName + "\" cannot be opened";
        return out;
    }
    auto lines = linesWithoutBom(*bytes);
    if (lines.size() > static_cast<std::size_t>(INT32_MAX)) {
        out.reason = "Percentile file \"" + fileName + "\" has too many lines";
        return out;
    }
    out.lineCount = static_cast<int32_t>(lines.size());
    if (lines.empty()) {
        out.reason = "Percentile file \"" + fileName + "\" has no line";
        return out;
    }
    const char sep = processNumberFormat().decimalSeparator;
    out.rows.resize(lines.size());
    for (std::size_t r = 0; r < lines.size(); ++r) {
        auto items = splitCommaOrBlankText(lines[r]);
        if (items.size() < RowLength) {
            out.rows.clear();
            out.reason = "Percentile file \"" + fileName + "\", line " + std::to_string(r + 1) + " (row " +
                         std::to_string(r) + "): " + std::to_string(items.size()) +
                         " values where 100 are needed";
            return out;
        }
        for (std::size_t j = 0; j < RowLength; ++j) {
            auto v = parseDouble(items[j], sep);
            if (!v) {
                out.rows.clear();
                out.reason = "Percentile file \"" + fileName + "\", line " + std::to_string(r + 1) + " (row " +
                             std::to_string(r) + "), value " + std::to_string(j + 1) + ": \"" + items[j] +
                             "\" is not a number";
                return out;
            }
            out.rows[r][j] = *v;
        }
    }
    out.readable = true;
    return out;
}

double rowMean(const TPercentiles& row) {
    double sum = 0;
    for (double v : row) sum += v;
    return sum / static_cast<double>(RowLength);
}

double copyRow(const PercentileRows& file, const std::string& fileName, int32_t row, TPercentiles& P) {
    if (row < 0 || row >= file.lineCount) {
        throw EPercentileFileError("Row " + std::to_string(row) + " is not in percentile file \"" + fileName +
                                   "\" (rows 0 to " + std::to_string(file.lineCount - 1) + ")");
    }
    P = file.rows[static_cast<std::size_t>(row)];
    return rowMean(P);
}

}  // namespace

int32_t TCorvanePercUncFile::LineCount(const std::string& FileName) {
    auto bytes = loadBytes(FileName);
    if (!bytes) return 0;
    auto n = linesWithoutBom(*bytes).size();
    return n > static_cast<std::size_t>(INT32_MAX) ? 0 : static_cast<int32_t>(n);
}

double TCorvanePercUncFile::GetIX(const std::string& FileName, int32_t Row, TPercentiles& P) {
    P.fill(0.0);
    auto file = readRows(FileName);
    if (file.lineCount == 0 || !file.readable) return 0.0;
    return copyRow(file, FileName, Row, P);
}

double TCorvanePercUncFile::GetMean(const std::string& FileName, TPercentiles& P) {
    return GetIX(FileName, 0, P);
}

double TCorvanePercUncFile::GetRandom(const std::string& FileName, TPercentiles& P) {
    P.fill(0.0);
    auto file = readRows(FileName);
    if (file.lineCount < 1 || !file.readable) return 0.0;
    if (file.lineCount == 1) {
        throw EPercentileFileError("Percentile file \"" + FileName +
                                   "\" holds only row 0; a random row needs rows 1 and up");
    }
    // Below n - 2: the last row is never chosen; a two-row file draws below 0,
    // which still steps the generator and gives 0.
    const int32_t r = globalRandomInt(file.lineCount - 2);
    return copyRow(file, FileName, 1 + r, P);
}

bool TCorvanePercUncFile::ValidFile(const std::string& FileName, std::string* Reason) {
    auto file = readRows(FileName);
    const bool ok = file.lineCount >= 1 && file.readable;
    if (Reason) *Reason = ok ? std::string() : file.reason;
    return ok;
}

}  // namespace quor
