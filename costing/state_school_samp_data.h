#pragma once
// Per-state counts of schools and child-care facilities and the
// probabilities that existing sampling programmes are kept, read once per run
// from "State_School_Samp_Data.xlsx" (sheet "Sheet1": rows 1 and 2 headings,
// then one row per state code in the order of the code list below, columns 2
// to 12 the eleven figures, column 13 the code).
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "costing/costing_step.h"

namespace quor {

class Workbook;

struct TSchoolSampDataRec {
    double numb_second_schools_pub = 0;
    double numb_elem_schools_pub = 0;
    double numb_second_schools_priv = 0;
    double numb_elem_schools_priv = 0;
    double numb_daycares = 0;
    double p_grandfather_opt_pub = 0;
    double p_grandfather_opt_priv = 0;
    double p_grandfather_mand_pub = 0;
    double p_grandfather_mand_priv = 0;
    double p_grandfather_opt_child = 0;
    double p_grandfather_mand_child = 0;
    std::string stateabb;  // empty for an entry that was never loaded
};

// The object's own public figures (filled only by GetSystemData) are a
// record of the same fields; its stateabb is never written.
class TStateSchoolSampData : public TSchoolSampDataRec {
public:
    static constexpr const char* kFileName = "State_School_Samp_Data.xlsx";
    static constexpr int kCodes = 66;
    static constexpr int kFirstRow = 3;
    static constexpr int kLastRow = kFirstRow + kCodes - 1;  // 68, the row of "NN"

    // Opens DataFolder + "State_School_Samp_Data.xlsx" (or the given
    // workbook) at its sheet "Sheet1"; raises the reader's error naming both.
    TStateSchoolSampData();
    explicit TStateSchoolSampData(const std::string& workbookPath);
    virtual ~TStateSchoolSampData();
    TStateSchoolSampData(const TStateSchoolSampData&) = delete;
    TStateSchoolSampData& operator=(const TStateSchoolSampData&) = delete;

    // Reads rows 3 to the last into the entries. Text that is no number in
    // columns 2 to 12, or content below row 68, raises naming file and row;
    // the entries are then left as they were.
    void LoadSchoolSampData();
    // The entry of a state code (exact, case-sensitive). Raises "Index not
    // found in TStateSchoolSampData.getIndex for: " + code for a code outside
    // the list, and "Row not found in State_School_Samp_Data.xlsx for " +
    // code when its row is missing or holds another code.
    TSchoolSampDataRec GetStateSchoolSampData(const std::string& abb) const;
    // Fills the public figures from the first row whose column 13 equals the
    // code, straight from the workbook.
    void GetSystemData(const std::string& code);

    static int getIndex(const std::string& abb);

private:
    TSchoolSampDataRec readRow(int row) const;
    std::unique_ptr<Workbook> Xls;
    std::vector<TSchoolSampDataRec> SchoolSampData;  // entries 0..66, 0 unused
};

}  // namespace quor
