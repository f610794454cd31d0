#pragma once
// The entry points of the very large water systems, from the reference
// workbook "VLSEntryPointValues.xlsx" (sheet "Inputs"): row 1 a heading, then
// one entry point a row, keyed in column 1 by the first nine characters of
// its system's identifier (exactly, with letter case). A system's rows need
// not be adjacent; they are priced in sheet order.
//
// The sheet is read once, when the first very large system is priced; each
// row keeps its cells as the workbook holds them and is converted only when
// its system is priced, so a bad cell fails that system and no other.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/quor_globals.h"
#include "platform/workbook.h"

namespace quor {

class TQuorConfig;

class TVLSEntryPoints {
public:
    static constexpr const char* kFileName = "VLSEntryPointValues.xlsx";
    static constexpr int kColumns = 15;

    struct Row {
        int row = 0;                           // sheet row, for messages
        std::vector<CellValue> cells;          // columns 1..15 at 1..15, 0 unused
        bool lsl = false;                      // column 10 shows "1"
    };

    // Reads the sheet "Inputs" of the workbook (DataFolder + the file name
    // when path is empty). Raises naming the file for a missing workbook or
    // sheet.
    explicit TVLSEntryPoints(const std::string& path = "");

    // The rows of a system (by the first nine characters of pwsid), in sheet
    // order; empty when it has none.
    const std::vector<Row>& RowsOf(const std::string& pwsid) const;
    // Rows whose column 10 shows "1".
    static int32_t CountLSL(const std::vector<Row>& rows);

    // One entry point of the system into rec: columns 2 and 4 to 15 by the
    // column table (a cell without a number gives -1 in columns 2 and 10 and
    // the system's own value in the others; columns 11 and 15 are converted
    // whatever they hold), then Connections and NumberLSLs from the system's
    // and AFlowEp, DFlowEp from the configuration's flows. Raises naming
    // file, row, column and system for text or an unusable number in a
    // column read as a number. A system without population gives 0
    // connections and a note in noteOut.
    void Fill(const Row& r, const TCostGenRec& system, int32_t nLSL, const TQuorConfig& config,
              TVLSEpWorkbookRec& rec, std::string& noteOut) const;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::unordered_map<std::string, std::vector<Row>> rows_;
};

}  // namespace quor
