// The cost engine over a whole sample: the demo sample pair repeated with
// fresh identifiers to 5,000 systems (1% of them very large), full run,
// priced with the compiled evaluators and with the formula engine. Reports
// systems priced per second and the process's peak resident memory.
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/quor_config.h"
#include "common/quor_globals.h"
#include "costing/costing_steps.h"
#include "model/cost_probe.h"
#include "platform/numtext.h"
#include "bench/thread_time.h"

namespace {

using namespace quor;
using quor::bench::threadSeconds;

std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (!l.empty()) lines.push_back(l);
    }
    return lines;
}

std::string field(const std::string& line, int n) {
    std::stringstream ss(line);
    std::string f;
    for (int i = 0; i <= n; ++i) std::getline(ss, f, ',');
    return f;
}

// Writes the repeated pair into dir and returns the number of systems.
int writeSample(const std::filesystem::path& dir, int target, double vlsShare) {
    const auto base = readLines(std::string(QUOR_SOURCE_DIR) + "/data/Baseline_NoRep.csv");
    const auto scen = readLines(std::string(QUOR_SOURCE_DIR) + "/data/VeskNoRep.csv");
    std::ofstream b(dir / "Baseline.csv", std::ios::binary), s(dir / "Option.csv", std::ios::binary);
    b << base[0] << "\r\n";
    s << scen[0] << "\r\n";
    const int vlsTarget = static_cast<int>(target * vlsShare);
    int systems = 0, vls = 0;
    for (int copy = 1; systems < target; ++copy) {
        size_t j = 1;
        for (size_t i = 1; i < base.size() && systems < target; ++i) {
            const std::string id = field(base[i], 0);
            const bool isVls = field(base[i], 6) == "9";
            const bool take = isVls ? vls < vlsTarget : systems - vls < target - vlsTarget;
            // Every option record of this baseline record, in order.
            std::vector<std::string> opts;
            while (j < scen.size() && StripProxyLetter(field(scen[j], 0)) == id) opts.push_back(scen[j++]);
            if (!take) continue;
            const std::string fresh = id + "-" + std::to_string(copy);
            b << fresh << base[i].substr(id.size()) << "\r\n";
            for (const std::string& o : opts) {
                const std::string oid = field(o, 0);
                s << fresh << oid.substr(id.size()) << o.substr(oid.size()) << "\r\n";
            }
            ++systems;
            vls += isVls;
        }
    }
    return systems;
}

long peakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The repeated sample pair in a folder of this process's own (so that
// benches run side by side keep out of each other's), made the current one
// while the folder lives.
struct SampleFolder {
    std::filesystem::path dir;
    std::filesystem::path old = std::filesystem::current_path();
    int systems = 0;
    SampleFolder(const std::string& tag, int target)
        : dir(std::filesystem::temp_directory_path() /
              ("quor_bench_costs_" + std::to_string(::getpid()) + "_" + tag)) {
        std::filesystem::create_directories(dir);
        systems = writeSample(dir, target, 0.01);
        std::filesystem::current_path(dir);
        SetFolderGlobals(QUOR_SOURCE_DIR);
    }
    ~SampleFolder() {
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
    // Sets c up for a full run of the sample.
    void configure(TQuorConfig& c) const {
        c.OptionName = "Vesk";
        c.CCTCostEquationLevel = "Mid";
        c.BasePWSDataFile = (dir / "Baseline.csv").string();
        c.ScenPWSDataFile = (dir / "Option.csv").string();
    }
};

// Prices the sample through the cost engine; counts the priced lines and
// those with an error.
void priceAll(const SampleFolder& folder, size_t& priced, size_t& failed) {
    TQuorConfig c;
    folder.configure(c);
    priced = failed = 0;
    ProbeCosts(
        c,
        [&](const TCostProbeLine& l) {
            ++priced;
            failed += !l.error.empty();
        },
        {}, false);
}

void BM_CostEngineFullRun(benchmark::State& state) {
    const bool compiled = state.range(0) != 0;
    const int target = static_cast<int>(state.range(1));
    const SampleFolder folder(std::to_string(target), target);
    UseCompiledCostFlag = compiled;
    size_t priced = 0, failed = 0;
    for (auto _ : state) priceAll(folder, priced, failed);
    UseCompiledCostFlag = false;
    state.counters["systems"] = folder.systems;
    state.counters["priced"] = static_cast<double>(priced);
    state.counters["failed"] = static_cast<double>(failed);
    state.counters["systems_per_s"] =
        benchmark::Counter(static_cast<double>(priced), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_KiB"] = static_cast<double>(peakKiB());
}

// Compiled and formula-engine full runs of 5,000 systems in turns, so that a
// machine whose speed drifts (other work, clock changes) slows both alike;
// "ratio" is the formula engine's processor time over the compiled runs'.
void BM_CompiledOverEngine(benchmark::State& state) {
    const SampleFolder folder("ratio", 5000);
    double seconds[2] = {0, 0};  // engine, compiled
    size_t priced = 0, failed = 0;
    for (auto _ : state) {
        for (const bool compiled : {false, true}) {
            UseCompiledCostFlag = compiled;
            const double start = threadSeconds();
            size_t failedNow = 0;
            priceAll(folder, priced, failedNow);
            seconds[compiled ? 1 : 0] += threadSeconds() - start;
            failed += failedNow;
        }
    }
    UseCompiledCostFlag = false;
    const auto runs = static_cast<double>(state.iterations());
    state.counters["failed"] = static_cast<double>(failed);
    state.counters["engine_per_s"] = static_cast<double>(priced) * runs / seconds[0];
    state.counters["compiled_per_s"] = static_cast<double>(priced) * runs / seconds[1];
    state.counters["ratio"] = seconds[1] > 0 ? seconds[0] / seconds[1] : 0;
}

}  // namespace

// Each size in its own process run (--benchmark_filter) gives its own peak memory.
BENCHMARK(BM_CostEngineFullRun)
    ->ArgsProduct({{1, 0}, {500, 5000}})
    ->ArgNames({"compiled", "systems"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(BM_CompiledOverEngine)->Unit(benchmark::kSecond)->Iterations(3);

BENCHMARK_MAIN();
