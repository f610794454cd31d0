/*
 * Loads per-state school and child-care figures from a workbook into a table indexed by each
 * code's position in a fixed 66-code list, and hands out entries by code. The constructor opens
 * the workbook at Sheet1 and fills the table with empty entries, so a lookup before loading fails
 * the code check rather than reading out of range. Loading maps row r to entry r-2, so the sheet's
 * rows must follow the list's order. GetSystemData instead scans the sheet for the code and fills
 * the object's own figures.
 */
#include "costing/state_school_samp_data.h"

#include <algorithm>
#include <string_view>

#include "common/quor_globals.h"
#include "costing/sheet_cells.h"
#include "platform/workbook.h"

namespace quor {

namespace {

// A code's index is its position here, from 1. There is no "03".
constexpr std::string_view kCodeList[TStateSchoolSampData::kCodes] = {
    "AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "DC", "FL", "GA", "HI", "ID", "IL", "IN", "IA", "KS",
    "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO", "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC",
    "ND", "OH", "OK", "OR", "PA", "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY",
    "PR", "GU", "VI", "AS", "MP", "01", "02", "04", "05", "06", "07", "08", "09", "10", "NN"};

std::string rowNotFound(const std::string& code) { return "Row not found in State_School_Samp_Data.xlsx for " + code; }

}  // namespace

TStateSchoolSampData::TStateSchoolSampData() : TStateSchoolSampData(DataFolder + kFileName) {}

TStateSchoolSampData::TStateSchoolSampData(const std::string& workbookPath) {
    Xls = Workbook::open(workbookPath);
    Xls->selectSheet("Sheet1");
    // One more than the codes, so the 1-based indexes from getIndex land directly on their
    // entries.
    SchoolSampData.assign(kCodes + 1, TSchoolSampDataRec{});
}

TStateSchoolSampData::~TStateSchoolSampData() = default;

int TStateSchoolSampData::getIndex(const std::string& abb) {
    auto it = std::find(std::begin(kCodeList), std::end(kCodeList), abb);
    if (it == std::end(kCodeList)) throw ECostingError("Index not found in TStateSchoolSampData.getIndex for: " + abb);
    // "AL" sits at offset 0 and yields 1; "NN" at offset 65 yields 66.
    return static_cast<int>(it - std::begin(kCodeList)) + 1;
}

TSchoolSampDataRec TStateSchoolSampData::readRow(int r) const {
    TSchoolSampDataRec e;
    const Workbook& b = *Xls;
    e.numb_second_schools_pub = sheetNumber(b, r, 2, "numb_second_schools_pub");
    e.numb_elem_schools_pub = sheetNumber(b, r, 3, "numb_elem_schools_pub");
    e.numb_second_schools_priv = sheetNumber(b, r, 4, "numb_second_schools_priv");
    e.numb_elem_schools_priv = sheetNumber(b, r, 5, "numb_elem_schools_priv");
    e.numb_daycares = sheetNumber(b, r, 6, "numb_daycares");
    e.p_grandfather_opt_pub = sheetNumber(b, r, 7, "p_grandfather_opt_pub");
    e.p_grandfather_opt_priv = sheetNumber(b, r, 8, "p_grandfather_opt_priv");
    e.p_grandfather_mand_pub = sheetNumber(b, r, 9, "p_grandfather_mand_pub");
    e.p_grandfather_mand_priv = sheetNumber(b, r, 10, "p_grandfather_mand_priv");
    e.p_grandfather_opt_child = sheetNumber(b, r, 11, "p_grandfather_opt_child");
    e.p_grandfather_mand_child = sheetNumber(b, r, 12, "p_grandfather_mand_child");
    e.stateabb = b.cellText(r, 13);
    return e;
}

void TStateSchoolSampData::LoadSchoolSampData() {
    const int last = Xls->lastRow();
    // A sheet with no data rows leaves the entries as they were.
    if (last < kFirstRow) return;
    // The table holds one entry per code: a row past the last code's would
    // belong to no code, and quietly dropping it could hide a shifted sheet.
    if (last > kLastRow) {
        const int cols = std::max(Xls->lastColumn(), 13);
        int first = last;
        // Finds the first non-empty row past 68 to name it; if rows 69 to last-1 are all empty,
        // the last row itself is reported.
        for (int r = kLastRow + 1; r < last && first == last; ++r)
            for (int c = 1; c <= cols; ++c)
                if (!Xls->cellValue(r, c).isEmpty()) {
                    first = r;
                    break;
                }
        throw ECostingError("\"" + Xls->path() + "\", sheet \"Sheet1\", row " + std::to_string(first) +
                            ": content below row " + std::to_string(kLastRow) +
                            ", the row of the last state code (NN)");
    }
    std::vector<TSchoolSampDataRec> entries(kCodes + 1);
    // Row 3 fills entry 1 and row 68 entry 66. Building aside and moving in only after every row
    // reads keeps the old table on a throw; codes whose rows lie past the sheet's end stay empty
    // and raise on lookup.
    for (int r = kFirstRow; r <= last; ++r) entries[static_cast<std::size_t>(r - 2)] = readRow(r);
    SchoolSampData = std::move(entries);
}

TSchoolSampDataRec TStateSchoolSampData::GetStateSchoolSampData(const std::string& abb) const {
    const int i = getIndex(abb);
    const TSchoolSampDataRec& e = SchoolSampData[static_cast<std::size_t>(i)];
    // A row holding another code means the sheet is out of the list's order.
    if (e.stateabb != abb) throw ECostingError(rowNotFound(abb));
    return e;
}

void TStateSchoolSampData::GetSystemData(const std::string& code) {
    const int last = Xls->lastRow();
    for (int r = kFirstRow; r <= last; ++r) {
        if (Xls->cellText(r, 13) != code) continue;
        const std::string keep = stateabb;
        // Overwrites only the record part of the object; the object's own stateabb is put back
        // afterwards.
        static_cast<TSchoolSampDataRec&>(*this) = readRow(r);
        stateabb = keep;
        return;
    }
    throw ECostingError(rowNotFound(code));
}

}  // namespace quor
