/*
 * Keeps costing records while active and writes them when the run ends. AddPWS stores a copy of
 * each record with its three pointer fields cleared. WriteFiles creates the folder and opens three
 * replacing writers. It fills only PWS.csv, with a header and one line per stored record in
 * arrival order, then commits all three files.
 */
#include "model/micro_output.h"

#include <filesystem>
#include <system_error>

#include "platform/textio.h"

namespace quor {

TQuorMicroOut::TQuorMicroOut(bool aActive, std::string aOutPath) : fActive(aActive), fPath(std::move(aOutPath)) {}

void TQuorMicroOut::AddPWS(const TCostGenRec& a) {
    if (!fActive) return;
    TCostGenRec copy = a;
    copy.InflatedPops = nullptr;
    copy.fBaseVars = nullptr;
    copy.fScenVars = nullptr;
    fPWS.push_back(std::move(copy));
}

void TQuorMicroOut::WriteFiles() const {
    if (!fActive) return;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(fPath), ec);
    // create_directories reports failure through ec rather than throwing, so the error is turned
    // into a FileError that names the folder.
    if (ec) throw FileError("The micro-output folder " + fPath + " could not be created: " + ec.message());
    ReplacingTextWriter vars(fPath + "VARS.csv", TextEncoding::Ascii, Durability::Rerunnable);
    ReplacingTextWriter costs(fPath + "COSTS.csv", TextEncoding::Ascii, Durability::Rerunnable);
    ReplacingTextWriter pws(fPath + "PWS.csv", TextEncoding::Ascii, Durability::Rerunnable);
    pws.writeLine(TCostGenRec::HeaderString());
    for (const TCostGenRec& r : fPWS) pws.writeLine(r.DataString());
    vars.commit();
    costs.commit();
    pws.commit();
}

}  // namespace quor
