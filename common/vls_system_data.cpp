#include "common/vls_system_data.h"

#include "common/quor_globals.h"
#include "platform/numtext.h"

namespace quor {

namespace {

const char* const kSheet = "Inputs";

int32_t wholeCount(const Workbook& wb, int row, int col, double value) {
    if (auto v = roundToInt32(value)) return *v;
    throw WorkbookError("Cell " + cellReference(row, col) + " of sheet \"" + kSheet + "\" in workbook \"" + wb.path() +
                        "\" holds " + formatGeneral(value) + ", which is not a count");
}

}  // namespace

TVLSSystemData::TVLSSystemData() : TVLSSystemData(DataFolder + "VLSSystemData.xlsx") {}

TVLSSystemData::TVLSSystemData(const std::string& workbookPath) : Xls(Workbook::open(workbookPath)) {
    Xls->selectSheet(kSheet);
    // The sheet is a small reference table looked up once per very large
    // system: its keys are read once, keeping the upper row of a repeated one.
    const int last = Xls->lastRow();
    for (int row = 2; row <= last; ++row) fRows.try_emplace(Xls->cellText(row, 1), row);
}

TVLSSystemData::~TVLSSystemData() = default;

void TVLSSystemData::GetSystemData(std::string_view pwsid) {
    const auto it = fRows.find(std::string(pwsid.substr(0, 9)));
    if (it == fRows.end()) throw EVLSSystemDataError("Row not found in VLSSystemData.xlsx for " + std::string(pwsid));
    const int row = it->second;
    const Workbook& wb = *Xls;

    const int32_t connections = wholeCount(wb, row, 2, wb.cellNumber(row, 2));
    int32_t numberLSLs = -1;
    const CellValue lsl = wb.cellValue(row, 3);
    if (lsl.kind == CellValue::Kind::Number) {
        numberLSLs = wholeCount(wb, row, 3, lsl.number);
    } else if (lsl.kind == CellValue::Kind::Text) {
        // A number kept as text is still a number.
        if (auto v = parseDouble(lsl.text)) numberLSLs = wholeCount(wb, row, 3, *v);
    }
    const double p90 = wb.cellNumber(row, 4);
    const int32_t entryPoints = wholeCount(wb, row, 5, wb.cellNumber(row, 5));

    Connections = connections;
    NumberLSLs = numberLSLs;
    P90_base = p90;
    Num_EP = entryPoints;
}

}  // namespace quor
