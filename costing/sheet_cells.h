#pragma once
// Number cells of the costing reference workbooks: an empty cell reads as 0,
// a number as itself, and text that is no number stops the load naming the
// file, sheet, row and column.
#include <string>

#include "costing/costing_step.h"
#include "platform/workbook.h"

namespace quor {

inline double sheetNumber(const Workbook& book, int row, int col, const char* field) {
    const CellValue v = book.cellValue(row, col);
    if (v.kind != CellValue::Kind::Text) return v.number;  // empty: 0, Boolean: 1/0
    try {
        return book.cellNumber(row, col);
    } catch (const WorkbookError&) {
        throw ECostingError("\"" + book.path() + "\", sheet \"" + book.currentSheetName() + "\", row " +
                            std::to_string(row) + ", column " + std::to_string(col) + " (" + field + "): " +
                            quotedValue(v.text) + " is not a number");
    }
}

}  // namespace quor
