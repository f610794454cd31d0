#pragma once
// Velmarch's unattended mode: one run named by an ini file whose section
// "Params" gives the run's inputs. The configuration is made from the
// defaults, the twelve keys are applied and the configuration is saved in
// the user folder under the run name (".kvc").
//
// Then the run controller runs the model on it with the user folder as output
// folder, progress texts going to the output stream (a write to it that
// fails is noted in the run log and progress is left out from then on);
// SIGINT, SIGTERM and SIGHUP ask the run to stop (outputs and log are still
// written; one that comes before a system is collected, while the inputs
// are read or among the members of a proxy group the sample opens with,
// leaves the earlier run's outputs and adds the stop to its log, as a
// failed start or a failure before a system is collected does). The run
// itself reads the inputs: a missing or unreadable one is an error of the
// run, named in its messages and its log.
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/run_driver.h"

namespace quor {

class TQuorConfig;

// A bad unattended-mode ini file or an input that cannot be used; the
// message names the file (and key) concerned.
class EUnattendedRunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The twelve values of section "Params", as text, in the keys' order.
struct TUnattendedParams {
    std::string RunName;
    std::string OptionName;
    std::string BaselineNereon;
    std::string OptionNereon;
    std::string BaselineCostingLogic;
    std::string BaselineVariables;
    std::string OptionCostingLogic;
    std::string OptionVariables;
    std::string Population;
    std::string DiscountRate;
    std::string RunType;
    std::string CCTCostEquationLevel;
};

// The key names, in the order they are read.
const std::vector<std::string>& UnattendedParamKeys();

// Reads section "Params" of the ini file at `iniPath`. Keys are matched
// without regard to case; a missing or empty key gives ""; blanks around a
// value and one pair of quotes enclosing it are dropped, as the profile
// format does. Throws EUnattendedRunError naming the file when it does not
// exist or has no section "Params".
TUnattendedParams ReadUnattendedParams(const std::string& iniPath);

// Applies the values to a configuration holding its defaults: the eight file
// and name texts overwrite even when empty, then the corrosion-control cost
// level; "Population" "CWS" / "NTNCWS" sets the system type (any other text
// keeps it; the run's system-type filter is not touched); "DiscountRate"
// "3%" / "7%" sets 0.03 / 0.07 (any other text keeps the rate); "RunType"
// clears the three run-type flags, then "Baseline", "Option" or
// "Incremental" sets one. Comparisons are exact, case included.
void ApplyUnattendedParams(const TUnattendedParams& params, TQuorConfig& config);

// Refuses what would make a run give a wrong result passed as success or put
// its files elsewhere: "RunType" other than "Baseline", "Option" or
// "Incremental"; a "DiscountRate" other than "3%" or "7%" (empty keeps the
// default 3%); a "RunName" that is not a plain file name. Throws
// EUnattendedRunError naming the ini file, the key and the value.
void CheckUnattendedParams(const TUnattendedParams& params, const std::string& iniPath);

// A file name from section "Params": "\" read as "/", a relative name taken
// from the program folder, an empty one left empty.
std::string UnattendedInputPath(const std::string& name, const std::string& appFolder);

// The ".kvc" name of a run: UserFolder + RunName + ".kvc". Throws
// EUnattendedRunError when the run name is empty or is not a plain file
// name (a separator, "." or ".."), since the name comes from a file and must
// not place the run's files outside the user folder.
std::string UnattendedConfigFileName(const std::string& userFolder, const std::string& runName,
                                     const std::string& iniPath);

// What one unattended run did.
struct TUnattendedOutcome {
    int ExitCode = 0;            // 0 done, 1 after any error, 2 stopped on request
    std::string IniFile;         // the ini file read
    std::string ConfigFile;      // the ".kvc" written ("" when none was)
    std::string LogFile;         // the ".log" written ("" when none was)
    std::vector<std::string> FilesWritten;  // every file the run wrote, in order
    std::vector<std::string> Failures;      // the error texts reported
};

// The unattended run on the folder globals (AppFolder, DataFolder,
// UserFolder must be set): `iniName` is taken relative to AppFolder (an
// absolute name as it is; "\" separators are accepted). Exit code 0 for a
// complete run, 1 after any error, 2 when stopped. A corrosion-control cost
// level that the configuration's equations workbook does not hold is
// refused before the ".kvc" is written. costEngine replaces the
// build's cost engine (tests). Errors
// go to the message sink (and the run log once there is one); progress
// texts and the names of the files written go to `out`. Does not start the
// random giver (the program's start-up does).
TUnattendedOutcome RunFromIniFile(const std::string& iniName, std::ostream& out,
                                  const TCostEngineFactory& costEngine = {});

}  // namespace quor
