#pragma once
// The sample-record reader: walks a baseline and an option sample file in
// step, one water system at a time, pairs every option record with its
// baseline record, holds the members of a proxy group and returns the
// group's cheapest member once more when the group is complete.
//
// Sample files are comma-separated text with a header row of labels. Fields
// 0 to 24 are fixed and read by position; every further field is a named
// value stored under the header label of its position. A field that starts
// with a double quote runs to its closing quote and may hold commas (a
// doubled quote inside stands for one).
#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/quor_config.h"
#include "common/sample_text.h"
#include "common/quor_globals.h"

namespace quor {

// A sample file that cannot be read, a record that does not parse or a pair
// of records that do not belong together. The message names the file and
// the line; Line() is 0 when the file itself could not be opened.
class EPWSRecordsError : public ESampleFileError {
public:
    using ESampleFileError::ESampleFileError;
};

// Number of fixed fields at the start of every sample line.
inline constexpr int PWSFixedFieldCount = 25;
// Record buffers per file, and so the largest proxy group a file may hold.
inline constexpr int PWSRecordSlots = 11;

// One sample record. The enumerations hold their plain ordinals.
class TPWSRecordObj {
public:
    TPWSRecordObj() = default;
    TPWSRecordObj(const TPWSRecordObj&) = delete;
    TPWSRecordObj& operator=(const TPWSRecordObj&) = delete;

    std::string PWSId;  // at most 200 characters
    std::string State;  // at most 2 characters
    TSystemSize SystemSize = ss0_100;
    TSystemType SystemType = sysCWS;
    TOwnership Ownership = oPublic;
    TSourceWater SourceWater = swGroundwater;
    bool RunIt = false;  // false for a record without source ("-")
    int32_t Population = 0;
    double SamplingWeight = 0;
    TSingleArray InflatedPopulation;  // left empty by the reader
    // Positions of the output categories the system belongs to, e.g. "0,2,4,71".
    std::string CategoryMembership;
    double AvgRevenue = 0;
    double CostCapital = 0;
    double PWSAnnualRevenue = 0;
    int32_t CCT = 0;
    int32_t Connections = 0;
    int32_t First_ale = 0;
    int32_t NumberEPs = 0;
    int32_t LSL = 0;
    double NumberLSLs = 0;
    int32_t CCTPO4 = 0;
    int32_t CCTPH = 0;
    int32_t CCTBoth = 0;
    int32_t BaselinePO4Dose = 0;
    int32_t Baselineph_wPh = 0;
    int32_t Baselineph_woPh = 0;
    int32_t Baselineph_woCCT = 0;
    int32_t Baselineph_wPO4Ph = 0;
    int32_t Small_Correct = 0;
    int32_t Num_Proxies = 0;
    int32_t Bin = 0;
    // 0 after reading; the caller stores a proxy-group member's total cost
    // here before it asks for the next record. A record without source gets
    // +infinity, so it is never chosen as a group's cheapest member.
    double Cost = 0;

    // The named values (label to value): an entry for every header label
    // from position 19 on. Read-only to callers: the reader writes the values
    // in place through addresses it keeps.
    const TNamedValues& fVars() const { return fVarsMap; }
    // The header labels of the record's file, in order.
    const std::vector<std::string>& fVarNames() const { return fVarNamesList; }

    // Average and design flow per entry point from the record's ownership,
    // source water and population and the configuration's flow
    // coefficients; also sets PWSAnnualRevenue := AFlow x 365000 x
    // AvgRevenue. The year is not used. 0 entry points give infinities.
    void GetFlows(int32_t entryPoints, int32_t year, const TQuorConfig& config, double& AFlow, double& DFlow);

private:
    friend class TPWSRecords;
    TNamedValues fVarsMap;
    std::vector<std::string> fVarNamesList;
    // For each header position, the address of its value in fVars (null
    // below the named fields); fVars never gains or loses a name.
    std::vector<double*> fColumnValues;
};

class TPWSRecords {
public:
    // Nothing open, seeds 0, no current record. The configuration supplies
    // the revenue and capital lookups and must outlive the reader.
    explicit TPWSRecords(const TQuorConfig& config);
    ~TPWSRecords();
    TPWSRecords(const TPWSRecords&) = delete;
    TPWSRecords& operator=(const TPWSRecords&) = delete;

    // Opens each named file and reads its header; an empty name leaves that
    // side unused. MaxRecs is not used. Opening again starts a new walk from
    // the first records; when an opening fails, the previous one stays.
    // Throws EPWSRecordsError for a missing or unreadable file, a file
    // without a header line or a header with fewer than 25 labels.
    void OpenFromCSVPair(const std::string& baseFile, const std::string& scenFile, int32_t MaxRecs = 0);

    // Advances to the next system: the option file leads; the baseline file
    // advances when the option identifier, less one trailing lower-case
    // letter, changes. The members of a proxy group come one by one with
    // Num_Proxies above 0, then the member of lowest Cost once more with
    // Num_Proxies 0 (ties keep the earlier member). Returns false at the end
    // of a file it must read and on every later call. Throws
    // EPWSRecordsError naming the file and the line for a record that does
    // not parse, a proxy group that is broken off or too large, and
    // "Mismatch" for an option record that does not pair with its baseline
    // record; after an error every further call throws it again.
    bool Next();

    // The current records; null for a side not read yet.
    TPWSRecordObj* CurBasePWS() const;
    TPWSRecordObj* CurScenPWS() const;
    // Per-system seeds of the current records (PWSIdToSeed); 0 until set.
    int32_t UserRandSeedB() const { return fUserRandSeedB; }
    int32_t UserRandSeedS() const { return fUserRandSeedS; }
    // Line numbers (the header is line 1) of the current records; 0 before any.
    int64_t BaseLine() const;
    int64_t ScenLine() const;

private:
    struct Side;  // one open file with its record buffers
    bool Advance(Side& side);
    void ParseInto(Side& side, TPWSRecordObj& rec, int32_t numProxies);

    const TQuorConfig* fConfig;
    std::unique_ptr<Side> fBase;
    std::unique_ptr<Side> fScen;
    int32_t fUserRandSeedB = 0;
    int32_t fUserRandSeedS = 0;
    bool fFinished = false;
    std::exception_ptr fFailure;
};

}  // namespace quor
