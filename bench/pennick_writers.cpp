// Sample-builder speed: both sample writers over a generated inventory of
// 50,000 systems (60 years, proxy records on, the demo variable databases and
// costing workbooks), in records per second, each against the same draws
// made without writing.
// The baseline sample is read back by the option writer line by line.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/pennick/pws_replicator.h"
#include "bench/xlsx_generator.h"
#include "apps/pennick/sample_steps.h"
#include "common/cost_vars.h"
#include "common/quor_config.h"
#include "common/quor_globals.h"
#include "common/random_giver.h"
#include "platform/random.h"

namespace {

// Rows in the generated inventory, and also the per-iteration record count behind both records/s
// counters.
constexpr int kSystems = 50000;

// Escapes only & and <, the two characters that cannot appear raw in XML text content; every other
// character is copied unchanged.
std::string escapeXml(const std::string& t) {
    std::string r;
    for (char c : t) {
        if (c == '&') r += "&amp;";
        else if (c == '<') r += "&lt;";
        else r += c;
    }
    return r;
}

// An inventory sheet of `systems` rows: 85% community systems, size classes
// 1 to 8 weighted toward the small ones, a third surface water, texts as the
// inventory extract has them, every cell of the used columns filled.
void writeInventory(const std::string& path, int systems) {
    // Fixed seed for a 32-bit linear congruential step that wraps as unsigned arithmetic, so every
    // run writes the same inventory.
    uint32_t x = 2024;
    auto next = [&x] { return x = x * 1664525u + 1013904223u; };
    // Class k+1 draws its population from kSizeBottom[k] up to but not including kSizeTop[k]:
    // class 1 adds next() mod 75 to 25, giving 25 to 99.
    static const int kSizeTop[] = {100, 500, 1000, 3300, 10000, 50000, 100000, 1000000};
    static const int kSizeBottom[] = {25, 101, 501, 1001, 3301, 10001, 50001, 100001};
    std::string sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    // One inline-string cell, referenced by the column letters of c followed by the row number r.
    auto text = [&](int r, int c, const std::string& t) {
        sheet += "<c r=\"" + quor::testgen::columnLetters(c) + std::to_string(r) + "\" t=\"inlineStr\"><is><t>" + escapeXml(t) +
                 "</t></is></c>";
    };
    auto number = [&](int r, int c, long long v) {
        sheet += "<c r=\"" + quor::testgen::columnLetters(c) + std::to_string(r) + "\"><v>" + std::to_string(v) + "</v></c>";
    };
    // Header row of 37 placeholder names, Col1 to Col37, one for each column position up to the
    // last one filled.
    sheet += "<row r=\"1\">";
    for (int c = 1; c <= 37; ++c) text(1, c, "Col" + std::to_string(c));
    sheet += "</row>";
    static const char* kStates[] = {"OH", "PA", "NY", "TX", "CA", "MI", "IL", "FL"};
    for (int i = 0; i < systems; ++i) {
        const int r = i + 2;
        // Every draw advances the shared generator, so adding, removing or reordering a next()
        // call changes every row after it.
        const bool community = next() % 100 < 85;
        const uint32_t s = next() % 100;
        // Cumulative cut points over 0 to 99: class 1 takes 30%, class 2 25%, class 3 13%, class 4
        // 12%, class 5 9%, class 6 6%, class 7 3% and class 8 the last 2%.
        const int size = s < 30 ? 1 : s < 55 ? 2 : s < 68 ? 3 : s < 80 ? 4 : s < 89 ? 5 : s < 95 ? 6 : s < 98 ? 7 : 8;
        const int pop = kSizeBottom[size - 1] + static_cast<int>(next() % static_cast<uint32_t>(kSizeTop[size - 1] - kSizeBottom[size - 1]));
        // Community systems divide their population by 2, 3 or 4 (900 people over 3 gives 300
        // connections); other systems get 1 to 40 connections whatever their size.
        const int conn = community ? pop / static_cast<int>(2 + next() % 3) : static_cast<int>(1 + next() % 40);
        sheet += "<row r=\"" + std::to_string(r) + "\">";
        char id[16];
        // State code plus a seven-digit row index: index 9 gives PA0000009, and the index keeps
        // every identifier distinct.
        std::snprintf(id, sizeof id, "%s%07d", kStates[i % 8], i);
        text(r, 1, id);
        text(r, 3, community ? "Community water system" : "Non-Transient non-community system");
        number(r, 7, pop);
        number(r, 10, conn);
        text(r, 12, next() % 3 == 0 ? "Surface water" : "Ground water");
        text(r, 23, next() % 2 ? "TRUE" : "FALSE");
        number(r, 24, size);
        // Column 34 is TRUE only when the draw is a multiple of 5, about one row in five, while
        // column 23 splits evenly.
        text(r, 34, next() % 5 ? "FALSE" : "TRUE");
        text(r, 36, kStates[i % 8]);
        text(r, 37, next() % 2 ? "Public" : "Private");
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    quor::testgen::writeOneSheetXlsx(path, "Inventory Characteristics", std::move(sheet));
}

// Fixture shared by both benchmarks: the temporary folder holding the inventory, the
// configuration, both variable databases and both costing step sets that every replicator points
// at.
struct World {
    std::string folder;
    std::unique_ptr<quor::TQuorConfig> config;
    std::unique_ptr<quor::TCostVars> baseVars, scenVars;
    std::unique_ptr<quor::TSampleSteps> baseSteps, scenSteps;
    World() {
        quor::SetFolderGlobals(QUOR_SOURCE_DIR);
        quor::UseSystemRandom = true;
        // The process id keeps copies running at the same time out of each other's folder; the
        // destructor removes the folder and everything in it.
        folder = "/tmp/quor_bench_pennick_" + std::to_string(::getpid()) + "/";
        std::filesystem::create_directories(folder);
        writeInventory(folder + "inventory.xlsx", kSystems);
        config = std::make_unique<quor::TQuorConfig>();
        config->ConnectExcelEPProbs();
        baseVars = quor::TCostVars::FromDatabase(quor::DataFolder + "Baseline_DataRequest.accdb", nullptr);
        // The scenario variables are read with the baseline variables passed in, so baseVars has
        // to be built first.
        scenVars = quor::TCostVars::FromDatabase(quor::DataFolder + "Vesk_DataRequest_VLS.accdb", baseVars.get());
        baseSteps = quor::CostingSampleSteps(*baseVars, quor::DataFolder + "Baseline_costing_inputs.xlsx", true);
        scenSteps = quor::CostingSampleSteps(*scenVars, quor::DataFolder + "CWS_Brevik_costing_inputs.xlsx", false);
    }
    ~World() { std::filesystem::remove_all(folder); }
    // Builds a fresh replicator over the shared inventory and step sets and calls ReadNereon
    // before returning it; drawOnly true gives the comparison run.
    std::unique_ptr<quor::TPWSReplicator> replicator(bool drawOnly) {
        auto r = std::make_unique<quor::TPWSReplicator>();
        r->NereonFile = folder + "inventory.xlsx";
        r->OptionName = "Vesk";
        r->SampleName = "Bench";
        r->NoReplication = true;
        r->ProxyRecords = true;
        r->SmallProxyPop = 3300;
        r->PWS90PctBp1 = 10;
        r->PWS90PctBp2 = 15;
        r->Config = config.get();
        r->BaseCostSteps = baseSteps.get();
        r->ScenCostSteps = scenSteps.get();
        r->DrawOnly = drawOnly;
        r->ReadNereon();
        return r;
    }
};

// Function-local static: the costly fixture is built when first used, by whichever benchmark runs
// first, and removed at program exit.
World& world() {
    static World w;
    return w;
}

void BM_Baseline(benchmark::State& state) {
    const bool drawOnly = state.range(0) != 0;
    World& w = world();
    for (auto _ : state) {
        // The seed and the replicator are set up with the timer paused, so only WriteBaseline3 is
        // timed; seed 1 gives every iteration the same draws.
        state.PauseTiming();
        quor::setGlobalRandSeed(1);
        auto r = w.replicator(drawOnly);
        state.ResumeTiming();
        r->WriteBaseline3();
    }
    // kIsRate divides by the elapsed time, so with one iteration this is 50,000 records over the
    // seconds WriteBaseline3 took.
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(kSystems) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void BM_Option(benchmark::State& state) {
    const bool drawOnly = state.range(0) != 0;
    World& w = world();
    {
        // The option writer reads the baseline sample back, so one is written untimed first,
        // unless an earlier benchmark already left Baseline_Bench.csv in the folder.
        quor::setGlobalRandSeed(1);
        auto r = w.replicator(false);
        if (!std::filesystem::exists(w.folder + "Baseline_Bench.csv")) r->WriteBaseline3();
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto r = w.replicator(drawOnly);
        state.ResumeTiming();
        r->WriteOption();
    }
    // Records read: one per baseline record, whatever the proxies add.
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(kSystems) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

}  // namespace

// One iteration for each argument, draw_only 0 writing and 1 the comparison, reported in seconds
// because each pass covers the whole inventory.
BENCHMARK(BM_Baseline)->ArgName("draw_only")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Option)->ArgName("draw_only")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
