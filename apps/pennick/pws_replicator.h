#pragma once
// The sample builder's engine: counts an inventory workbook of water systems
// per category of system type, size class and source water, derives each
// category's replicate count and sampling weight, and writes the baseline
// sample and the matching option sample of one regulation option.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/cost_vars.h"

namespace quor {

class TQuorConfig;
class TVLSSystemData;
class TPWSSampleBins;
class TSampleSteps;
class Workbook;

// Bad inventory or baseline-sample content, or a missing saved line; the
// message names the file and the row or line, and the column or label.
class EPWSReplicatorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One kept or skipped row of the inventory, classified as the counting and
// the baseline writer both need it.
struct TInventoryRow {
    std::string Id;          // column 1 as displayed
    int32_t SizeClass = 0;   // column 24
    std::string SourceText;  // column 12 as it stands
    int32_t Source = 0;      // 1 ground water ("Ground water", "GW"), else 2
    int32_t Type = 0;        // 1 community ("Community water system", "CWS"), else 2
    int32_t Population = 0;  // column 7, at least 25
    int32_t Connections = 0; // column 10 as it stands
    int32_t CCT = 0;         // column 23: 0 for "FALSE", else 1
    int32_t FirstAle = 0;    // column 34: 0 for "FALSE", else 1
    std::string State;       // column 36
    std::string Owner;       // column 37
    bool Skip = false;       // "CA3010071" or source "-"
};

class TPWSReplicator {
public:
    static constexpr const char* InventorySheet = "Inventory Characteristics";
    // The system whose p-values every record draws and which has 30 entry points.
    static constexpr const char* PValueSystem = "OH2504412";
    static constexpr const char* ExcludedSystem = "CA3010071";

    template <class T>
    using TCategoryTable = std::array<std::array<std::array<T, 3>, 10>, 3>;  // [type 1..2][size 1..9][source 1..2]

    // Opens DataFolder + "VLSSystemData.xlsx" and makes the saved-bins reader.
    TPWSReplicator();
    virtual ~TPWSReplicator();
    TPWSReplicator(const TPWSReplicator&) = delete;
    TPWSReplicator& operator=(const TPWSReplicator&) = delete;

    // Settings.
    std::string NereonFile;
    std::string OptionName;
    std::string SampleName;
    bool MakeProfileSample = false;
    double SampRate = 0;
    int32_t MinPerCategory = 0;
    bool NoReplication = false;
    TQuorConfig* Config = nullptr;            // borrowed
    TSampleSteps* BaseCostSteps = nullptr;    // borrowed
    TSampleSteps* ScenCostSteps = nullptr;    // borrowed; set before WriteOption
    bool ProxyRecords = false;
    int32_t SmallProxyPop = 0;
    int32_t PWS90PctBp1 = 0;
    int32_t PWS90PctBp2 = 0;
    bool UseSavedBins = false;
    std::string LSLLevel;
    std::string SmallProxyLabel;
    // Makes every draw of the writers, in the same order, and writes
    // nothing: the benchmark's measure of the draws alone.
    bool DrawOnly = false;

    // Category tables, zero until ReadNereon.
    TCategoryTable<int32_t> CategoryCount{};
    TCategoryTable<int32_t> CategoryRep{};
    TCategoryTable<double> CategoryWeight{};
    TCategoryTable<double> CatConnectionSum{};
    TCategoryTable<int32_t> CatConnectionCount{};
    TCategoryTable<double> CatConnectionMean{};

    // Paths of the samples written whole in this run; empty until then.
    std::string BaselineSampleFilename;
    std::string OptionSampleFilename;

    std::unique_ptr<TVLSSystemData> VLSSystemData;
    std::unique_ptr<TPWSSampleBins> PWSSampleBins;

    // Counts the inventory into the category tables; an empty NereonFile
    // counts nothing.
    void ReadNereon();
    // The 36 category lines: type, size class, source, count, replicate
    // count and weight, separated by blanks.
    std::vector<std::string> CategoryLines() const;
    // Writes the baseline sample beside the inventory.
    void WriteBaseline3();
    // Reads the baseline sample back and writes the option sample.
    void WriteOption();

    // The inventory's folder + "Baseline_" + SampleName + ".csv".
    std::string BaselineTarget() const;
    // The inventory's folder + OptionName + SampleName + ".csv".
    std::string OptionTarget() const;
    std::vector<std::string> BaselineHeader() const;
    std::vector<std::string> OptionHeader() const;

    int32_t GetReplicateCount(int32_t type, int32_t size, int32_t source) const;
    double GetCategoryWeight(int32_t type, int32_t size, int32_t source) const;

    // Reads and classifies inventory row r of the selected sheet.
    static TInventoryRow ReadInventoryRow(const Workbook& wb, int r);
    // A community system's connections: population over the persons per
    // connection (its own ratio when 1 to 5, else the category mean), halves
    // to even; 1 when that is not positive or the mean is 0.
    static int32_t CommunityConnections(int32_t population, int32_t connections, double categoryMean);
    // Bin 1 when ppBin1 >= u, 2 when ppBin1 + ppBin2 >= u, else 3.
    static int32_t PickBaselineBin(const TPWS_p_valuesRec& p, double u);
    // The option bin of a baseline bin; `draw` gives the option-side uniform
    // numbers (one always, a second for a bin-3 system that stays above 1).
    static int32_t ReassignOptionBin(int32_t LSL, const TPWS_p_valuesRec& p, int32_t bin,
                                     const std::function<double()>& draw);
    // The first number of entry points whose running probability exceeds u;
    // above a row that sums to just under 1, the largest count with a
    // positive probability. sizeIndex 0..7, sourceIndex 0..1.
    static int32_t EntryPointsFor(const TQuorConfig& config, int32_t sizeIndex, int32_t sourceIndex, double u);

private:
    int32_t DrawEntryPoints(int32_t sizeIndex, int32_t sourceIndex) const;
    int32_t Years() const;
    void RequireInventory() const;
};

}  // namespace quor
