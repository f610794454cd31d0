#pragma once
// Four facts about a very large water system (more than 1,000,000 people)
// from the reference workbook "VLSSystemData.xlsx", sheet "Inputs": its
// connections, lead service lines, baseline 90th-percentile lead level and
// entry points. Row 1 holds headings; each further row is one system keyed
// in column 1 by the 9 characters that begin its sample identifiers.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/workbook.h"

namespace quor {

// No row for a system: "Row not found in VLSSystemData.xlsx for " and the
// whole identifier.
class EVLSSystemDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TVLSSystemData {
public:
    // Opens DataFolder + "VLSSystemData.xlsx" at its sheet "Inputs".
    // Throws WorkbookError naming the file when it or the sheet is missing.
    TVLSSystemData();
    // The same for a workbook elsewhere.
    explicit TVLSSystemData(const std::string& workbookPath);
    ~TVLSSystemData();
    TVLSSystemData(const TVLSSystemData&) = delete;
    TVLSSystemData& operator=(const TVLSSystemData&) = delete;

    // Finds the first row from row 2 whose column-1 text equals the first 9
    // characters of the identifier (exactly, with letter case) and sets the
    // four values: columns 2, 3 and 5 rounded to whole numbers (halves to
    // even), column 4 as it is; an empty cell in column 2, 4 or 5 reads as 0,
    // a column-3 cell that holds no number gives NumberLSLs -1. Throws
    // EVLSSystemDataError when no row matches and WorkbookError naming the
    // cell when column 2, 4 or 5 holds a text that is no number or a number
    // too large for a whole count; the values then keep those of the
    // previous lookup.
    void GetSystemData(std::string_view pwsid);

    // The values of the last successful lookup; 0 before the first.
    int32_t Connections = 0;
    int32_t NumberLSLs = 0;  // -1 when the workbook gives no number
    double P90_base = 0;
    int32_t Num_EP = 0;

private:
    std::unique_ptr<Workbook> Xls;
    // Column-1 text to the first row that holds it.
    std::unordered_map<std::string, int> fRows;
};

}  // namespace quor
