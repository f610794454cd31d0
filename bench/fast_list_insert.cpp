// Hashed-list insertion speed: thousands of single insertions, each looked up
// right after it went in (as the parse manager adds each new formula), for
// distinct texts and for texts that all share one name ("x = i"), and the
// parse manager itself filled with that many formulas.
#include "formula/fast_list.h"
#include "formula/parse_manager.h"
#include "formula/parser.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace quor;

void BM_FastListAddAndLookUp(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool sameName = state.range(1) != 0;
    for (auto _ : state) {
        TFastList l;
        l.SetIndexTypes(ttAll);
        for (int i = 0; i < n; ++i) {
            const std::string s = (sameName ? "x = " : "item") + std::to_string(i);
            l.Add(s);
            benchmark::DoNotOptimize(l.IndexOf(s));
        }
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_FastListAddAndLookUp)
    ->ArgsProduct({{1000, 2000, 4000, 8000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_ParseManagerFill(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        double x = 3;
        TParser parser;
        parser.AddVariable("x", x);
        TParseManager* pm = parser.ParseManager();
        pm->SetMaxCount(n);
        for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(pm->AsValue("x + " + std::to_string(i)));
    }
}
BENCHMARK(BM_ParseManagerFill)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
