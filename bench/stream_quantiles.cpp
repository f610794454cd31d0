// The streaming quantile summary on 10^7 lognormal values with weights from
// 1 to 1000 at eps = 0.01: observations per second, and the peak MemSize the
// summary reaches against the 160 MB an exact store-everything reference
// needs for the same stream (16 bytes per value and weight).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "model/stream_quantiles.h"

namespace {

constexpr int64_t kObservations = 10'000'000;
constexpr size_t kBlock = 1 << 20;  // values drawn once and cycled

struct Stream {
    std::vector<double> values, weights;
    Stream() : values(kBlock), weights(kBlock) {
        std::mt19937_64 g(20261213);
        std::lognormal_distribution<double> v(0, 1);
        std::uniform_real_distribution<double> w(1, 1000);
        for (size_t i = 0; i < kBlock; ++i) {
            values[i] = v(g);
            weights[i] = w(g);
        }
    }
};

void BM_StreamQuantiles(benchmark::State& state) {
    static const Stream stream;
    int32_t peak = 0;
    size_t tuples = 0;
    for (auto _ : state) {
        quor::TStreamQuantiles q(0.01, false, -1e30, 1e30);
        q.SetTrackMaxMemory(true);
        for (int64_t i = 0; i < kObservations; ++i) {
            const size_t k = static_cast<size_t>(i) & (kBlock - 1);
            q.AddPoint(stream.values[k], stream.weights[k]);
        }
        benchmark::DoNotOptimize(q.Quantile(0.5));
        peak = q.MaxMemory();
        tuples = q.Tuples().size();
    }
    state.counters["obs_per_s"] =
        benchmark::Counter(static_cast<double>(kObservations), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MemSize_B"] = peak;
    state.counters["final_tuples"] = static_cast<double>(tuples);
    state.counters["reference_B"] = static_cast<double>(kObservations * 16);
}

BENCHMARK(BM_StreamQuantiles)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
