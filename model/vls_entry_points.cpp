/*
 * Loads sheet "Inputs" once into raw rows grouped by the text of column 1, then turns one row into
 * an entry-point record only when its system is priced. The constructor keeps each row in sheet
 * order, RowsOf looks a system up, CountLSL counts the rows flagged in column 10, and Fill
 * converts the cells, falling back on the system's record where needed. Fill also derives
 * connections and lead lines per entry point and asks the configuration for flows.
 */
#include "model/vls_entry_points.h"

#include <cmath>
#include <optional>

#include "common/quor_config.h"
#include "model/quor_costs.h"
#include "platform/numtext.h"
#include "platform/workbook.h"

namespace quor {

// An empty path means the workbook in DataFolder. Reading starts at row 2 because row 1 is the
// heading.
TVLSEntryPoints::TVLSEntryPoints(const std::string& path) : path_(path.empty() ? DataFolder + kFileName : path) {
    auto book = Workbook::open(path_);
    book->selectSheet("Inputs");
    const int last = book->lastRow();
    for (int r = 2; r <= last; ++r) {
        Row row;
        row.row = r;
        // The vector holds kColumns + 1 cells so that column numbers index it directly; slot 0
        // stays empty.
        row.cells.resize(kColumns + 1);
        for (int c = 1; c <= kColumns; ++c) row.cells[static_cast<size_t>(c)] = book->cellValue(r, c);
        row.lsl = book->cellText(r, 10) == "1";
        rows_[book->cellText(r, 1)].push_back(std::move(row));
    }
}

const std::vector<TVLSEntryPoints::Row>& TVLSEntryPoints::RowsOf(const std::string& pwsid) const {
    // The empty vector is static, so the reference returned for an unknown system stays valid.
    static const std::vector<Row> none;
    // An identifier shorter than nine characters is used whole.
    auto it = rows_.find(pwsid.substr(0, 9));
    return it == rows_.end() ? none : it->second;
}

int32_t TVLSEntryPoints::CountLSL(const std::vector<Row>& rows) {
    int32_t n = 0;
    for (const Row& r : rows) n += r.lsl ? 1 : 0;
    return n;
}

namespace {

// The number a cell holds: numbers and Booleans as they are, a text that
// reads fully as a number; nothing for an empty cell or other text.
std::optional<double> numberOf(const CellValue& c) {
    switch (c.kind) {
        case CellValue::Kind::Number:
        case CellValue::Kind::Boolean: return c.number;
        case CellValue::Kind::Text: return parseDouble(c.text);
        case CellValue::Kind::Empty: return std::nullopt;
    }
    // Reached only if the kind holds a value outside the enum.
    return std::nullopt;
}

}  // namespace

void TVLSEntryPoints::Fill(const Row& r, const TCostGenRec& s, int32_t nLSL, const TQuorConfig& config,
                          TVLSEpWorkbookRec& rec, std::string& noteOut) const {
    noteOut.clear();
    auto where = [&](int col) {
        return "\"" + path_ + "\", sheet \"Inputs\", row " + std::to_string(r.row) + ", column " +
               std::to_string(col) + " (system " + s.PWSid + ")";
    };
    auto whole = [&](double v, int col) {
        auto n = roundToInt32(v);
        // roundToInt32 gives nothing for a value it cannot turn into an int32. The error then
        // names the file, row, column and system.
        if (!n) throw ECostEngineError(where(col) + ": " + formatGeneral(v) + " is no usable whole number");
        return *n;
    };
    // A column with a fallback for a cell that holds no number.
    auto read = [&](int col, int32_t fallback) {
        const auto v = numberOf(r.cells[static_cast<size_t>(col)]);
        return v ? whole(*v, col) : fallback;
    };
    // Columns 11 and 15: converted whatever they hold.
    auto strict = [&](int col) {
        const CellValue& c = r.cells[static_cast<size_t>(col)];
        // Unlike read, an empty cell gives 0 rather than the system's value, and text that is no
        // number throws instead of falling back.
        if (c.isEmpty()) return 0;
        const auto v = numberOf(c);
        if (!v) throw ECostEngineError(where(col) + ": " + quotedValue(c.text) + " is not a number");
        return whole(*v, col);
    };

    rec.p_b3 = rec.baselinePH_woCCT = rec.baselinePH_wPh = rec.baselinePH_woPh = rec.Baselineph_wpo4ph =
        rec.baselinePO4Dose = rec.CCT = rec.LSL = rec.NumberLSLs = -1;
    rec.p_b3 = read(2, -1);
    rec.baselinePH_woCCT = read(4, s.Baselineph_woCCT);
    rec.baselinePH_wPh = read(5, s.Baselineph_wPh);
    rec.Baselineph_wpo4ph = read(6, s.Baselineph_wPO4ph);
    rec.baselinePH_woPh = read(7, s.Baselineph_woPh);
    rec.baselinePO4Dose = read(8, s.BaselinePO4Dose);
    rec.CCT = read(9, s.CCT);
    rec.LSL = read(10, -1);
    rec.NumberEPs = strict(11);
    rec.pbasephpo4 = read(12, s.CCTBoth);
    rec.pbaseph = read(13, s.CCTPH);
    rec.pbasepo4 = read(14, s.CCTPO4);
    rec.Population = strict(15);

    if (s.Population == 0) {
        rec.Connections = 0;
        noteOut = "System " + s.PWSid + " has no population: entry point of row " + std::to_string(r.row) + " of \"" +
                  path_ + "\" gets 0 connections.";
    } else {
        // Connections are scaled by the entry point's share of the population. For example, 1000
        // connections for 4000 people give 250 to an entry point of 1000.
        const long double c = static_cast<long double>(s.Connections) / s.Population * rec.Population;
        auto n = roundToInt32(c);
        if (!n) throw ECostEngineError(where(15) + ": the entry point's connections are no usable whole number");
        rec.Connections = *n;
    }
    // The lines are shared among the system's rows flagged in column 10 (30 lines over 3 rows
    // gives 10 each); with no flagged row the whole count is used.
    const double lines = nLSL > 0 ? s.NumberLSLs / nLSL : s.NumberLSLs;
    auto nl = roundToInt32(lines);
    if (!nl)
        throw ECostEngineError(where(10) + ": the system's " + formatGeneral(s.NumberLSLs) +
                               " lead service lines give no usable whole number per entry point");
    rec.NumberLSLs = *nl;
    // Must come last because the flows depend on NumberEPs and Population, which are set above.
    config.GetFlowsEp(rec.NumberEPs, s.Ownership, s.SourceWater, rec.Population, rec.AFlowEp, rec.DFlowEp);
}

}  // namespace quor
