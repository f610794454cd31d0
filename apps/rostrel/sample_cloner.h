#pragma once
// One Make Sample of the sample cloner: compares the baseline databases and
// then the option databases, and writes a new baseline sample and a new
// option sample in which only the differing and the new variables are
// drawn again. Every database is read and compared before a sample is
// written, and both samples are put in place only when both are complete,
// so a failure leaves no new file and any earlier file as it was.
#include <stdexcept>
#include <string>

#include "apps/rostrel/database_compare.h"

namespace quor {

// The window's eight entries. The two new-sample entries are file names
// placed in the folder of their source sample.
struct TClonePaths {
    std::string BaselineSource;
    std::string SourceBaselineDatabase;
    std::string NewBaselineDatabase;
    std::string NewBaselineSample;
    std::string OptionSource;
    std::string SourceOptionDatabase;
    std::string NewOptionDatabase;
    std::string NewOptionSample;
};

// Entries that cannot be used: one left empty, or a new sample that would
// be written over one of the inputs or over the other new sample.
class ECloneSetupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder of the source sample followed by the new sample's name.
std::string NewSamplePath(const std::string& sourceSample, const std::string& newName);

// Refuses empty entries and any new sample that is the same file as a
// source sample, a database, a database's ".xlsm" companion or the other
// new sample (by device and inode, else by normalised path), naming both
// entries.
void CheckClonePaths(const TClonePaths& paths);

// The whole run: checks the entries, sets the global seed to 1 (the same
// inputs give the same files), compares, copies and puts both new samples
// in place. The memo lines come in the window's order: "Baseline", the
// baseline findings, "Option", the option findings (the lists are shared,
// so the option pass shows the union).
void MakeSample(const TClonePaths& paths, const TMemoLines& memo);

}  // namespace quor
