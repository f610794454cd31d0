// costprobe KIND [RUN.kvc]: prices the sample pair of a run through the cost
// engine alone, one line a system (identifier, "proxy" for a proxy-group
// member, then the values named in the header line), tab-separated, on
// standard output. KIND is "baseline", "option" or "full". Without a run
// configuration the program's defaults in data/ are used; a configuration
// without a cost-equation level prices with "Mid", the window's default, and
// "UseCompiledCost" chooses the carried evaluator.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "common/quor_config.h"
#include "common/quor_globals.h"
#include "costing/costing_steps.h"
#include "model/cost_probe.h"

int main(int argc, char** argv) {
    using namespace quor;
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: costprobe baseline|option|full [run.kvc]\n";
        return 2;
    }
    const std::string kind = argv[1];
    if (kind != "baseline" && kind != "option" && kind != "full") {
        std::cerr << "costprobe: the run kind must be baseline, option or full, not \"" << kind << "\"\n";
        return 2;
    }
    try {
        SetFolderGlobalsFromExecutable();
        TQuorConfig config;
        if (argc == 3) config.Load(argv[2]);
        // A configuration names no cost-equation level until a window or an
        // ini file chooses one, and every lookup would then fail: take the
        // level the window selects by default.
        if (config.CCTCostEquationLevel.empty()) config.CCTCostEquationLevel = "Mid";
        // As the window does: the configuration chooses the carried evaluator.
        UseCompiledCostFlag = config.UseCompiledCost;
        config.RunBaselineOnly = kind == "baseline";
        config.RunOptionOnly = kind == "option";
        config.RunDifference = kind == "full";
        const TCostProbeResult r = ProbeCosts(config);
        std::string head = "PWSID\tProxy";
        for (const std::string& n : r.names) head += "\t" + n;
        std::cout << head << '\n';
        int failed = 0;
        for (const TCostProbeLine& line : r.lines) {
            if (!line.error.empty()) ++failed;
            std::cout << CostProbeText(line) << '\n';
        }
        for (const std::string& l : config.Log.Lines()) std::cerr << l << '\n';
        return failed ? 1 : 0;
    } catch (const std::exception& e) {
        std::cerr << "costprobe: " << e.what() << '\n';
        return 1;
    }
}
