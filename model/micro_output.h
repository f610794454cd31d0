#pragma once
// The micro output of a run: the costing record of every system the main loop
// prices, kept in memory and written at the end of the run as
// "PWS.csv" (with "VARS.csv" and "COSTS.csv" beside it, left empty) into the
// run's "_Micro" folder. Only when the run asked for it.
#include <string>
#include <vector>

#include "common/quor_globals.h"

namespace quor {

class TQuorMicroOut {
public:
    // aOutPath: the output folder, ending in a separator (the run folder +
    // run name + "_Micro/").
    TQuorMicroOut(bool aActive, std::string aOutPath);
    TQuorMicroOut(const TQuorMicroOut&) = delete;
    TQuorMicroOut& operator=(const TQuorMicroOut&) = delete;

    // Keeps a copy of the record's 28 written fields; the references into
    // the sample record (population array, named values) are not kept, so
    // the copy stays valid after the reader moves on.
    void AddPWS(const TCostGenRec& a);

    // Creates the folder (with missing parents) and writes the three files,
    // each whole or not at all. Does nothing when inactive. Throws FileError
    // naming the folder or file that cannot be written. The run driver calls
    // it when it finishes a run; nothing is written on destruction.
    void WriteFiles() const;

    bool Active() const { return fActive; }
    const std::string& Path() const { return fPath; }
    size_t Count() const { return fPWS.size(); }

private:
    std::vector<TCostGenRec> fPWS;
    bool fActive;
    std::string fPath;
};

}  // namespace quor
