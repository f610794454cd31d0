// The binomial quantile of the cost variables and the tap-sample counts,
// from a handful of trials to numbers of trials beyond any double's
// integer range.
#include <benchmark/benchmark.h>

#include <cmath>

#include "common/distributions.h"

namespace {

void BM_BinomialQuantile(benchmark::State& state) {
    const double n = std::pow(10.0, static_cast<double>(state.range(0)));
    const double prob = static_cast<double>(state.range(1)) / 1000.0;
    double u = 0.0;
    for (auto _ : state) {
        u += 0.618033988749895;
        u -= std::floor(u);
        benchmark::DoNotOptimize(quor::DistributionInverse(quor::dtBinomial, u, prob, n, 0.0));
    }
}
// range(0): log10 of the number of trials; range(1): probability in thousandths.
BENCHMARK(BM_BinomialQuantile)
    ->ArgsProduct({{1, 2, 4, 6, 9, 12, 15, 17, 19}, {300}})
    ->Args({17, 1})
    ->Args({12, 999})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
