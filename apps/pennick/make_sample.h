#pragma once
// Make Sample: the whole job of the sample builder's window in one pass,
// from the window's texts and check marks as they stand. Kept apart from the
// window so that tests and the benchmark run it without one.
#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quor {

class TCostVars;
class TSampleSteps;

// A bad window entry, a refused target or a run that failed after its
// baseline sample was replaced; the message names the field or the files.
class EMakeSampleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The window's fields with their initial values.
struct TMakeSampleInputs {
    std::string ExcelInput;
    std::string OptionName = "Vesk5L";
    std::string SampleName = "NoRep";
    std::string BaselineCostWorkbook;  // shown, never read
    std::string OptionCostWorkbook;
    std::string BaselineDatabase;
    std::string OptionDatabase;
    std::string MinPerCategory = "0";
    bool NoReplication = true;
    bool MakeBaseline = true;
    bool MakeOption = true;
    bool ProxyRecords = true;
    bool UseSavedBins = false;
    std::string SmallProxyPop = "3300";
    std::string LSLLevel = "High";
    std::string PWS90Bp1 = "10";
    std::string PWS90Bp2 = "15";
    bool MakeProfileSample = false;
    std::string SampRate = "0.002";
};

// The field labels a conversion error names.
inline constexpr const char* kMinPerCategoryLabel = "Minimum # PWS per Size/SW category:";
inline constexpr const char* kSmallProxyPopLabel = "Small Proxy Cutoff Population:";
inline constexpr const char* kBp1Label = "PWS90Pct Bp1:";
inline constexpr const char* kBp2Label = "PWS90Pct Bp2:";
inline constexpr const char* kSampRateLabel = "Create Profile Sample rate:";

struct TMakeSampleResult {
    std::string BaselineSample;  // empty when not written
    std::string OptionSample;
    std::string RunLog;
    std::vector<std::string> RunLogLines;
};

// Makes one side's costing services from its variable set and costing
// workbook (isBaseline: the baseline side).
using TSampleStepsFactory =
    std::function<std::unique_ptr<TSampleSteps>(TCostVars& vars, const std::string& workbook, bool isBaseline)>;
// The costing-step set of the side.
std::unique_ptr<TSampleSteps> DefaultSampleSteps(TCostVars& vars, const std::string& workbook, bool isBaseline);

struct TMakeSampleHooks {
    // Local date and time of the run log; the clock when empty.
    std::function<std::tm()> Clock;
    // Receives the 36 category lines as soon as they are counted.
    std::function<void(const std::vector<std::string>&)> Memo;
    TSampleStepsFactory Steps;  // DefaultSampleSteps when empty
};

// Runs Make Sample. Every file is written whole or not at all; a target
// that is the same file as an input or as another target is refused before
// anything is written. Throws on any failure; what it created is released.
TMakeSampleResult MakeSample(const TMakeSampleInputs& in, const TMakeSampleHooks& hooks = {});

// Raises EMakeSampleError naming both files when a target is the same file
// as an input or another target. Each entry is (role, path); empty paths
// are passed over.
void CheckWriteTargets(const std::vector<std::pair<std::string, std::string>>& targets,
                       const std::vector<std::pair<std::string, std::string>>& reads);

// "mm/dd/yyyy hh:nn:ss" of a file's last change in local time.
std::string FileDateTimeText(const std::string& path);

}  // namespace quor
