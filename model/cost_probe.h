#pragma once
// Prices every system of a run's sample pair through the cost engine alone,
// as the run driver would, and gives one line a priced system: the
// identifier, whether it is a proxy-group member, then every main aggregate
// slot and every total the metrics read. A developer's check of the engine
// (tool costprobe) and the ground of its whole-sample tests.
#include <functional>
#include <string>
#include <vector>

namespace quor {

class TQuorConfig;

struct TCostProbeLine {
    std::string pwsid;
    bool proxy = false;  // a proxy-group member, priced but not collected
    std::string error;   // the system's pricing failed with this message
    std::vector<double> values;
};

struct TCostProbeResult {
    std::vector<std::string> names;  // of the values, in order
    std::vector<TCostProbeLine> lines;
};

// Runs the sample files of the configuration's run kind. Raises for what
// stops a run (a sample file, database or workbook that cannot be read); a
// system whose pricing fails gets its line with the error and the walk goes
// on. each, when given, receives every line as it is made; only, when given,
// names the systems to price (the others are read and passed over).
TCostProbeResult ProbeCosts(TQuorConfig& config, const std::function<void(const TCostProbeLine&)>& each = {},
                            const std::function<bool(const std::string&)>& only = {});

// The line as text: identifier, "proxy" or "", then the values (or the error), tab-separated.
std::string CostProbeText(const TCostProbeLine& line);

}  // namespace quor
