#pragma once
// Saved-bins files: an earlier sample's lead-line flags, bins and yearly
// event blocks, kept in the data folder so that a new sample can reuse them
// while its cost variables are drawn afresh. One file at a time is held in
// memory, each line under its first field, and split only when fetched.
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quor {

// A saved-bins file that is missing, or a look-up it cannot answer; the
// message names the file and the line or label.
class EPWSSampleBinsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TPWSSampleBins {
public:
    // Lines the dictionary is sized for before the first file is read.
    static constexpr size_t ExpectedLines = 200000;

    TPWSSampleBins();
    virtual ~TPWSSampleBins();
    TPWSSampleBins(const TPWSSampleBins&) = delete;
    TPWSSampleBins& operator=(const TPWSSampleBins&) = delete;

    // "Baseline_Bins_" or "Option_Bins_" + LSL level + "_" + label + ".csv".
    static std::string BinFileName(bool IsBaseline, const std::string& LSLLevel, const std::string& SmallProxyLabel);
    // DataFolder + BinFileName.
    static std::string BinFilePath(bool IsBaseline, const std::string& LSLLevel, const std::string& SmallProxyLabel);

    // Loads the baseline or option file of the data folder. Raises
    // "Cannot find file: " + path before anything is read when it is absent.
    void ReadBinFile(bool IsBaseline, const std::string& LSLLevel, const std::string& SmallProxyLabel);
    // Loads the file at `path`, replacing the labels and lines held. A key
    // met a second time sends the dictionary's message and "iCnt: " + line
    // number + " S: " + line to the message sink; the first line is kept.
    void ReadFile(const std::string& path);

    // The line stored under PWSId split at commas, or null when there is
    // none. The same list is returned on every call: a later call replaces
    // what an earlier one returned.
    const std::vector<std::string>* GetData(const std::string& PWSId);
    // The field of a fetched line at the position of VarLabel among the
    // labels (compared without regard to case). Raises naming the file and
    // the label when the header lacks it, and naming the file, the line and
    // the label when the line is too short to hold it.
    std::string GetDataValue(const std::string& VarLabel, const std::vector<std::string>& SLData) const;
    // Position of a label, or -1.
    int LabelIndex(const std::string& VarLabel) const;

    const std::string& FileName() const { return fFileName; }
    const std::vector<std::string>& SLLabels() const { return fLabels; }
    size_t LineCount() const { return SavedDataDict.size(); }

private:
    std::string fFileName;
    std::vector<std::string> fLabels;
    std::unordered_map<std::string, int> fLabelIndex;  // lower-case label to its first position
    // Key to (line number, whole line).
    std::unordered_map<std::string, std::pair<long long, std::string>> SavedDataDict;
    std::vector<std::string> SLData;
    long long fLastLine = 0;  // line number of the line last fetched
};

}  // namespace quor
