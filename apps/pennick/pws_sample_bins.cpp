/*
 * Holds one saved-bins CSV file in memory. ReadFile takes the first line as the header, keeps its
 * labels with a case-folded position index, and stores each later line whole under the text before
 * its first comma, together with its line number. GetData splits a stored line on request into one
 * shared list. GetDataValue then picks a field from such a list by label, so callers fetch a line
 * first and ask for its columns after. Reading another file clears everything held, including the
 * list GetData handed out.
 */
#include "apps/pennick/pws_sample_bins.h"

#include "common/sample_text.h"
#include "common/quor_globals.h"
#include "platform/message_sink.h"
#include "platform/numtext.h"
#include "platform/textio.h"

namespace quor {

// The reservation is made once, so a file of up to that many lines fills the dictionary without
// repeated rehashing.
TPWSSampleBins::TPWSSampleBins() { SavedDataDict.reserve(ExpectedLines); }

TPWSSampleBins::~TPWSSampleBins() = default;

std::string TPWSSampleBins::BinFileName(bool IsBaseline, const std::string& LSLLevel,
                                        const std::string& SmallProxyLabel) {
    // For example, IsBaseline true, level "15" and label "S" give "Baseline_Bins_15_S.csv".
    return std::string(IsBaseline ? "Baseline_Bins_" : "Option_Bins_") + LSLLevel + "_" + SmallProxyLabel + ".csv";
}

std::string TPWSSampleBins::BinFilePath(bool IsBaseline, const std::string& LSLLevel,
                                        const std::string& SmallProxyLabel) {
    return DataFolder + BinFileName(IsBaseline, LSLLevel, SmallProxyLabel);
}

void TPWSSampleBins::ReadBinFile(bool IsBaseline, const std::string& LSLLevel, const std::string& SmallProxyLabel) {
    const std::string path = BinFilePath(IsBaseline, LSLLevel, SmallProxyLabel);
    // The throw comes before ReadFile clears anything, so a missing file leaves the previously
    // loaded file in place.
    if (!fileExists(path)) throw EPWSSampleBinsError("Cannot find file: " + path);
    ReadFile(path);
}

void TPWSSampleBins::ReadFile(const std::string& path) {
    TSampleLineReader reader(path);
    // All held state is cleared so labels and lines of an earlier file never mix; SLData is
    // emptied too, so a pointer from an earlier GetData now sees an empty list.
    SavedDataDict.clear();
    fLabels.clear();
    fLabelIndex.clear();
    SLData.clear();
    fFileName = path;
    std::string line;
    while (reader.next(line)) {
        const long long iCnt = reader.lineNumber();
        if (iCnt == 1) {
            fLabels = splitAtCommas(line);
            // try_emplace keeps the first position of a label repeated in any case, so "Bin" at 2
            // and "BIN" at 5 index as 2.
            for (size_t i = 0; i < fLabels.size(); ++i) fLabelIndex.try_emplace(asciiLower(fLabels[i]), static_cast<int>(i));
            continue;
        }
        // A line without a comma has the empty key, as the stored files were read.
        const size_t comma = line.find(',');
        // The key is the text up to the first comma, so "OH123,1,0" is stored under "OH123".
        std::string key = comma == std::string::npos ? std::string() : line.substr(0, comma);
        auto [it, added] = SavedDataDict.try_emplace(std::move(key), iCnt, line);
        // A duplicate key keeps the first line; the later one is only reported, and reading goes
        // on.
        if (!added) {
            showMessage("Duplicates not allowed", MessageKind::Error);
            showMessage("iCnt: " + std::to_string(iCnt) + " S: " + line, MessageKind::Error);
        }
    }
}

const std::vector<std::string>* TPWSSampleBins::GetData(const std::string& PWSId) {
    auto it = SavedDataDict.find(PWSId);
    if (it == SavedDataDict.end()) return nullptr;
    // The split overwrites the member list, and the line number is kept so GetDataValue can name
    // the line in its errors.
    splitAtCommas(it->second.second, SLData);
    fLastLine = it->second.first;
    return &SLData;
}

int TPWSSampleBins::LabelIndex(const std::string& VarLabel) const {
    auto it = fLabelIndex.find(asciiLower(VarLabel));
    return it == fLabelIndex.end() ? -1 : it->second;
}

std::string TPWSSampleBins::GetDataValue(const std::string& VarLabel, const std::vector<std::string>& Data) const {
    const int i = LabelIndex(VarLabel);
    if (i < 0) throw EPWSSampleBinsError("Saved-bins file " + fFileName + " has no column \"" + VarLabel + "\"");
    if (static_cast<size_t>(i) >= Data.size()) {
        // Only when Data is the member list is fLastLine known to be its line; a caller's own list
        // is reported as "a line".
        const std::string where = &Data == &SLData ? "line " + std::to_string(fLastLine) : "a line";
        throw EPWSSampleBinsError("Saved-bins file " + fFileName + ", " + where + " (" +
                                  (Data.empty() ? std::string() : Data.front()) + "): too short for column \"" +
                                  VarLabel + "\"");
    }
    return Data[static_cast<size_t>(i)];
}

}  // namespace quor
