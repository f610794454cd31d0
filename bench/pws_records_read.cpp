// Sample-reading speed: a generated baseline and option sample pair of
// 20,000 records each with 1,000 fields a record (25 fixed, 975 named),
// walked in step from the first record to the last.
#include "common/pws_records.h"
#include "common/quor_config.h"
#include "common/quor_globals.h"
#include "platform/numtext.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The first kFixed columns are named fields and the remaining kFields − kFixed, 975, are numbered
// ones.
constexpr int kRecords = 20000;
constexpr int kFields = 1000;
constexpr int kFixed = 25;

// The process id keeps runs going at the same time from sharing files; side tells the baseline
// file from the option file.
std::string samplePath(const char* side) {
    return "/tmp/quor_bench_pws_" + std::to_string(::getpid()) + "_" + side + ".csv";
}

// Every 50th system of the option file is a proxy group of three.
void writeSample(const std::string& path, bool option) {
    // Aborts at once if the file cannot be opened, because the benchmark would otherwise read a
    // missing or partial sample.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::string line;
    // Reserved once: a data row of 1,000 fields runs to roughly 8 KB, so the buffer does not have
    // to regrow for each record.
    line.reserve(16384);
    line = "PWSID,SystemType,Population,Connections,SourceWater,CCT,PopCat,State,Owner,First_ale,Weight,NumberEPs,"
           "LSL,NumberLSLs,CCTPO4,CCTPH,CCTBoth,BaselinePO4Dose,Baselineph_wPh,Baselineph_woPh,Baselineph_woCCT,"
           "Baselineph_wPO4Ph,Bin,Small_Correct,Num_Proxies";
    // Columns whose index is a multiple of 7, from 28 on, are named post_var_k and the rest var_k;
    // k = 26 gives var_26, the field the benchmark sums.
    for (int k = kFixed; k < kFields; ++k) line += (k % 7 == 0 ? ",post_var_" : ",var_") + std::to_string(k);
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), f);
    uint32_t x = 12345;
    auto next = [&x] { return x = x * 1664525u + 1013904223u; };
    for (int i = 0; i < kRecords; ++i) {
        // Option file only: systems 0, 50, 100 and so on become three rows each, so that file has
        // 20,800 data rows against the baseline's 20,000.
        const bool group = option && i % 50 == 0;
        for (int m = 0; m < (group ? 3 : 1); ++m) {
            // System 7 gets TX1000007_1; system 50 in the option file gets TX1000050_1a, _1b and
            // _1c.
            const std::string id = "TX" + std::to_string(1000000 + i) + "_1" + (group ? std::string(1, 'a' + m) : "");
            const int population = 25 + static_cast<int>(next() % 200000);
            // The last two fixed fields, Small_Correct and Num_Proxies, are m+1 and 3 for a row of
            // a group, and 0,0 for every other row.
            line = id + (i % 3 ? ",1," : ",2,") + std::to_string(population) + "," + std::to_string(population / 3) +
                   (i % 2 ? ",Ground water" : ",Surface water") + ",1,4,TX," + (i % 5 ? "Public" : "Private") +
                   ",0,12.5,2,1,45.25,1,0,0,3,7,8,7,8,2," + (group ? std::to_string(m + 1) + ",3" : "0,0");
            for (int k = kFixed; k < kFields; ++k) {
                line += ',';
                const uint32_t r = next();
                // Columns named post_var_ get an integer from 1 to 3; every other column gets a
                // value from 0 to 99.9999 in steps of 0.0001.
                if (k % 7 == 0)
                    line += std::to_string(1 + r % 3);
                else
                    line += quor::formatGeneral(static_cast<double>(r % 1000000) / 10000.0);
            }
            line += "\r\n";
            std::fwrite(line.data(), 1, line.size(), f);
        }
    }
    std::fclose(f);
}

// Writes both files when constructed and deletes them when destroyed; held as a function-local
// static, it writes them once, before the first timed loop.
struct Samples {
    Samples() {
        writeSample(samplePath("base"), false);
        writeSample(samplePath("scen"), true);
    }
    ~Samples() {
        std::filesystem::remove(samplePath("base"));
        std::filesystem::remove(samplePath("scen"));
    }
};

void BM_ReadSamplePair(benchmark::State& state) {
    static Samples samples;
    quor::DataFolder = "/tmp/";
    quor::TQuorConfig config;
    int64_t systems = 0;
    for (auto _ : state) {
        quor::TPWSRecords reader(config);
        reader.OpenFromCSVPair(samplePath("base"), samplePath("scen"));
        int64_t n = 0;
        double sum = 0;
        // Next steps through both files together; n counts only the records whose Num_Proxies is
        // zero, and the check below expects exactly 20,000 of them.
        while (reader.Next()) {
            quor::TPWSRecordObj* scen = reader.CurScenPWS();
            if (scen->Num_Proxies > 0) scen->Cost = static_cast<double>(scen->Population);
            if (scen->Num_Proxies == 0) ++n;
            // Reading one named field plus the baseline weight touches both sides of every pair,
            // and at() throws if var_26 is missing from the record.
            sum += scen->fVars().at("var_26") + reader.CurBasePWS()->SamplingWeight;
        }
        // A wrong count marks the run as an error rather than reporting a rate over the wrong
        // amount of work.
        if (n != kRecords) state.SkipWithError("wrong record count");
        systems += n;
        benchmark::DoNotOptimize(sum);
    }
    // systems accumulates over both iterations, and kIsRate divides it by the total elapsed time,
    // giving records per second.
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(systems), benchmark::Counter::kIsRate);
    state.counters["fields/record"] = kFields;
}
BENCHMARK(BM_ReadSamplePair)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
