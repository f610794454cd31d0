// A whole model run through the run driver on the demo sample pair repeated 1
// and 10 times with fresh identifiers,
// full run, with the formula engine and with the compiled evaluators; and the
// same systems priced straight through the cost engine and the benefits
// collector for comparison.
// Reports systems priced per second, and the ratio of the two in turns.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/quor_config.h"
#include "common/quor_globals.h"
#include "costing/costing_steps.h"
#include "common/pws_records.h"
#include "common/vls_system_data.h"
#include "costing/state_school_samp_data.h"
#include "model/benefits.h"
#include "model/quor_costs.h"
#include "platform/random.h"
#include "platform/textio.h"
#include "model/run_driver.h"
#include "platform/message_sink.h"

namespace {

using namespace quor;
namespace fs = std::filesystem;

std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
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

// The pair `copies` times over into dir. A copy's identifiers keep their
// first nine characters, so a very large system finds its row of the
// very-large-system data (and its own seed changes with the copy).
void writeSample(const fs::path& dir, int copies) {
    const auto base = readLines(std::string(QUOR_SOURCE_DIR) + "/data/Baseline_NoRep.csv");
    const auto scen = readLines(std::string(QUOR_SOURCE_DIR) + "/data/VeskNoRep.csv");
    std::ofstream b(dir / "Baseline.csv", std::ios::binary), s(dir / "Option.csv", std::ios::binary);
    b << base[0] << "\r\n";
    s << scen[0] << "\r\n";
    for (int copy = 1; copy <= copies; ++copy) {
        size_t j = 1;
        for (size_t i = 1; i < base.size(); ++i) {
            const std::string id = field(base[i], 0);
            std::vector<std::string> opts;
            while (j < scen.size() && StripProxyLetter(field(scen[j], 0)) == id) opts.push_back(scen[j++]);
            const std::string fresh = id + "-" + std::to_string(copy);
            b << fresh << base[i].substr(id.size()) << "\r\n";
            for (const std::string& o : opts) {
                const std::string oid = field(o, 0);
                s << fresh << oid.substr(id.size()) << o.substr(oid.size()) << "\r\n";
            }
        }
    }
}

struct BenchFolder {
    fs::path dir;
    fs::path old = fs::current_path();
    explicit BenchFolder(int copies) {
        // The process id keeps benches run side by side out of each other's folder.
        dir = fs::temp_directory_path() /
              ("quor_bench_run_" + std::to_string(::getpid()) + "_" + std::to_string(copies));
        fs::remove_all(dir);
        fs::create_directories(dir / "user");
        writeSample(dir, copies);
        fs::current_path(dir);
        SetFolderGlobals(QUOR_SOURCE_DIR);
        // The data stay the source tree's; what a run writes beside its
        // outputs (the state costs) goes to this folder, not into the tree.
        UserFolder = (dir / "user").string() + "/";
    }
    ~BenchFolder() {
        fs::current_path(old);
        fs::remove_all(dir);
    }
    void configure(TQuorConfig& c) const {
        c.RunName = "Bench";
        c.OptionName = "Vesk";
        c.CCTCostEquationLevel = "Mid";
        c.BasePWSDataFile = (dir / "Baseline.csv").string();
        c.ScenPWSDataFile = (dir / "Option.csv").string();
    }
};

// One whole run through the driver; the systems priced, or the last message
// when the run reported a failure.
int64_t runOnce(const BenchFolder& folder, const CollectingSink& sink, std::string& failure) {
    auto config = std::make_unique<TQuorConfig>();
    folder.configure(*config);
    TQuorModel m(std::move(config), (folder.dir / "user" / "Bench.kvc").string());
    m.Initialize((folder.dir / "user").string() + "/");
    m.Run();
    if (m.FailureCount() != 0) failure = sink.messages().empty() ? "the run failed" : sink.messages().back();
    return m.SystemsPriced();
}

void BM_RunDriver(benchmark::State& state) {
    UseCompiledCostFlag = state.range(0) != 0;
    BenchFolder folder(static_cast<int>(state.range(1)));
    CollectingSink sink;
    ScopedMessageSink scoped(sink);
    int64_t priced = 0;
    for (auto _ : state) {
        std::string failure;
        priced = runOnce(folder, sink, failure);
        if (!failure.empty()) state.SkipWithError(failure.c_str());
    }
    UseCompiledCostFlag = false;
    state.counters["priced"] = static_cast<double>(priced);
    state.counters["systems_per_s"] =
        benchmark::Counter(static_cast<double>(priced), benchmark::Counter::kIsIterationInvariantRate);
}

// The same systems priced straight through the run's cost engine and the
// benefits collector, with the reading, set-up and lead-concentration rows
// the run has, but none of its collection, statistics or output files: what
// the driver costs on top of the pricing is the difference.
int64_t priceStraightThrough(const BenchFolder& folder) {
    TQuorConfig c;
    folder.configure(c);
    c.ModelPreCalcs();
    SetDiscountFactors(c.DiscountRate);
    setGlobalRandSeed(1);
    TQuorResultsFile file((folder.dir / "user" / "Straight.kvr").string(), c.YearsOfAnalysis(), 1);
    TMetricList metrics(c);
    metrics.ResultsFile = &file;
    TextFileWriter leadB((folder.dir / "user" / "Straight_B.csv").string(), TextEncoding::Utf16Le);
    TextFileWriter leadS((folder.dir / "user" / "Straight_S.csv").string(), TextEncoding::Utf16Le);
    std::unique_ptr<TRunCostEngine> costs = DefaultCostEngine(c, metrics);
    costs->SetLeadConcentrationStreams(&leadB, &leadS);
    TBenefitsCollector benefits(c, metrics);
    metrics.DoneAddingOutputs();
    TPWSRecords pws(c);
    pws.OpenFromCSVPair(c.BasePWSDataFile, c.ScenPWSDataFile);
    costs->StateCosts().publish();
    TVLSSystemData vls;
    TStateSchoolSampData school;
    school.LoadSchoolSampData();
    int64_t priced = 0;
    while (pws.Next()) {
        TPWSRecordObj* rec = pws.CurScenPWS();
        if (!rec->RunIt) continue;
        FillCostingData(costs->CostingData(), costs->BAddCostingData(), costs->SAddCostingData(),
                        pws.CurBasePWS(), rec, false, c, &vls);
        costs->GenerateCosts(pws.UserRandSeedS(), school.GetStateSchoolSampData(rec->PWSId.substr(0, 2)));
        benefits.GenerateBenefits(costs->BenefitSource(), rec->Num_Proxies > 0);
        if (rec->Num_Proxies != 0) rec->Cost = costs->TotalCostCap();
        ++priced;
    }
    leadB.close();
    leadS.close();
    return priced;
}

void BM_StraightThrough(benchmark::State& state) {
    UseCompiledCostFlag = state.range(0) != 0;
    BenchFolder folder(static_cast<int>(state.range(1)));
    CollectingSink sink;
    ScopedMessageSink scoped(sink);
    int64_t priced = 0;
    for (auto _ : state) priced = priceStraightThrough(folder);
    UseCompiledCostFlag = false;
    state.counters["priced"] = static_cast<double>(priced);
    state.counters["systems_per_s"] =
        benchmark::Counter(static_cast<double>(priced), benchmark::Counter::kIsIterationInvariantRate);
}

// User and system time of every thread of the process, in seconds.
double processSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The run through the driver and the straight pricing in turns, one of each
// per iteration, in wall time: what the driver adds is mostly waiting (on
// its output files) as well as processor time, and taking the two kinds in
// turns keeps the machine's drift out of their ratio.
void BM_DriverOverStraight(benchmark::State& state) {
    UseCompiledCostFlag = state.range(0) != 0;
    BenchFolder folder(static_cast<int>(state.range(1)));
    CollectingSink sink;
    ScopedMessageSink scoped(sink);
    using Clock = std::chrono::steady_clock;
    Clock::duration driver{}, straight{};
    double driverCpu = 0, straightCpu = 0;
    std::vector<double> ratios;
    int64_t priced = 0;
    for (auto _ : state) {
        std::string failure;
        const double c0 = processSeconds();
        const auto t0 = Clock::now();
        priced = runOnce(folder, sink, failure);
        const auto t1 = Clock::now();
        const double c1 = processSeconds();
        priceStraightThrough(folder);
        const auto t2 = Clock::now();
        const double c2 = processSeconds();
        if (!failure.empty()) state.SkipWithError(failure.c_str());
        driver += t1 - t0;
        straight += t2 - t1;
        driverCpu += c1 - c0;
        straightCpu += c2 - c1;
        ratios.push_back(std::chrono::duration<double>(t1 - t0) / std::chrono::duration<double>(t2 - t1));
    }
    UseCompiledCostFlag = false;
    const auto ms = [&](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(state.iterations());
    };
    std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
    state.counters["priced"] = static_cast<double>(priced);
    state.counters["driver_ms"] = ms(driver);
    state.counters["straight_ms"] = ms(straight);
    state.counters["ratio"] = ms(straight) > 0 ? ms(driver) / ms(straight) : 0;
    state.counters["median_ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    // Processor time of all the process's threads (not the Access readers it
    // starts): what the driver costs whether or not a core is free for the
    // files it writes beside the pricing.
    state.counters["cpu_ratio"] = straightCpu > 0 ? driverCpu / straightCpu : 0;
}

// What the process does once (its heap growing, libraries' first calls, the
// first reads of the data files) would otherwise fall on whichever benchmark
// happens to go first, always a run through the driver: one untimed pass of
// each kind, formula engine and compiled evaluators, comes before them all.
void warmUp() {
    BenchFolder folder(1);
    CollectingSink sink;
    ScopedMessageSink scoped(sink);
    for (const bool compiled : {false, true}) {
        UseCompiledCostFlag = compiled;
        std::string failure;
        runOnce(folder, sink, failure);
        priceStraightThrough(folder);
    }
    UseCompiledCostFlag = false;
}

// Arguments: compiled evaluator (0 formula engine, 1 compiled), copies of the pair.
// Each figure is the median of three runs: the first run of a benchmark may
// still pay for the memory it is the first to need.
void medianOfThreeRuns(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{0, 1}, {1, 10}})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
}

}  // namespace

BENCHMARK(BM_RunDriver)->Apply(medianOfThreeRuns);
BENCHMARK(BM_StraightThrough)->Apply(medianOfThreeRuns);
BENCHMARK(BM_DriverOverStraight)
    ->ArgsProduct({{0, 1}, {1, 10}})
    ->ArgNames({"compiled", "copies"})
    ->Unit(benchmark::kMillisecond)
    // Enough pairs that one disturbed by the machine moves the median little.
    ->Iterations(15);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    warmUp();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
