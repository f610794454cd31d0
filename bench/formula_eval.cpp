// Evaluation speed of cost formulas over bound doubles: the formula engine
// (compiled once, executed many times, result converted to a double, as the
// costing steps do), muparser on the same texts, and the same formulas
// written as C++ lambdas. Prints evaluations per second and the ratios.
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "formula/parser.h"

namespace {

constexpr int kVars = 30;
// Both parsers bind these slots by name and the lambdas read them directly, so all three
// evaluators see one set of values; fillVars sets them once in main and nothing changes them
// afterwards.
double vars[kVars];

struct Formula {
    const char* text;
    std::function<double()> native;
};

// V only shortens the lambdas and is undefined right after the table.
#define V(i) vars[i]
// Sums, products, divisions and brackets of 3 to 30 terms, as costing workbooks hold.
const std::vector<Formula>& formulas() {
    // A static built on first call, so Engine, Mu and the benchmarks share one list and index i
    // names the same formula everywhere; there are 20.
    static const std::vector<Formula> f = {
        {"v0 + v1 + v2", [] { return V(0) + V(1) + V(2); }},
        {"v3 * v4 * v5", [] { return V(3) * V(4) * V(5); }},
        {"v6 * v7 / v8", [] { return V(6) * V(7) / V(8); }},
        {"(v0 + v1) * v2", [] { return (V(0) + V(1)) * V(2); }},
        {"v9 * v10 + v11 * v12", [] { return V(9) * V(10) + V(11) * V(12); }},
        {"v13 * (v14 + v15 * v16) / v17", [] { return V(13) * (V(14) + V(15) * V(16)) / V(17); }},
        {"v0 * v1 - v2 * v3 + v4", [] { return V(0) * V(1) - V(2) * V(3) + V(4); }},
        {"(v5 + v6 + v7) * (v8 + v9) / 12", [] { return (V(5) + V(6) + V(7)) * (V(8) + V(9)) / 12; }},
        {"v10 * v11 * v12 * v13 * 1000", [] { return V(10) * V(11) * V(12) * V(13) * 1000; }},
        {"v14 / (1 + v15) + v16 / (1 + v17)", [] { return V(14) / (1 + V(15)) + V(16) / (1 + V(17)); }},
        {"v18 * v19 + v20 * v21 + v22 * v23 + v24 * v25",
         [] { return V(18) * V(19) + V(20) * V(21) + V(22) * V(23) + V(24) * V(25); }},
        {"(v0 + v1 + v2 + v3 + v4 + v5) * v6", [] { return (V(0) + V(1) + V(2) + V(3) + V(4) + V(5)) * V(6); }},
        {"v7 * (v8 * v9 + v10 * v11) * 0.5", [] { return V(7) * (V(8) * V(9) + V(10) * V(11)) * 0.5; }},
        {"v12 * v13 / v14 * v15 / v16", [] { return V(12) * V(13) / V(14) * V(15) / V(16); }},
        {"(v17 - v18) * (v19 + v20) - v21 * 2.5", [] { return (V(17) - V(18)) * (V(19) + V(20)) - V(21) * 2.5; }},
        {"v22 + v23 * (v24 + v25 * (v26 + v27 * (v28 + v29)))",
         [] { return V(22) + V(23) * (V(24) + V(25) * (V(26) + V(27) * (V(28) + V(29)))); }},
        {"v0 + v1 + v2 + v3 + v4 + v5 + v6 + v7 + v8 + v9 + v10 + v11 + v12 + v13 + v14",
         [] {
             return V(0) + V(1) + V(2) + V(3) + V(4) + V(5) + V(6) + V(7) + V(8) + V(9) + V(10) + V(11) + V(12) +
                    V(13) + V(14);
         }},
        {"v0 * v1 + v2 * v3 + v4 * v5 + v6 * v7 + v8 * v9 + v10 * v11 + v12 * v13 + v14 * v15 + v16 * v17 + v18 * "
         "v19 + v20 * v21 + v22 * v23 + v24 * v25 + v26 * v27 + v28 * v29",
         [] {
             return V(0) * V(1) + V(2) * V(3) + V(4) * V(5) + V(6) * V(7) + V(8) * V(9) + V(10) * V(11) +
                    V(12) * V(13) + V(14) * V(15) + V(16) * V(17) + V(18) * V(19) + V(20) * V(21) + V(22) * V(23) +
                    V(24) * V(25) + V(26) * V(27) + V(28) * V(29);
         }},
        {"(v0 + v1 + v2 + v3 + v4 + v5 + v6 + v7 + v8 + v9) * (v10 + v11 + v12 + v13 + v14 + v15 + v16 + v17 + "
         "v18 + v19) / (v20 + v21 + v22 + v23 + v24 + v25 + v26 + v27 + v28 + v29)",
         [] {
             return (V(0) + V(1) + V(2) + V(3) + V(4) + V(5) + V(6) + V(7) + V(8) + V(9)) *
                    (V(10) + V(11) + V(12) + V(13) + V(14) + V(15) + V(16) + V(17) + V(18) + V(19)) /
                    (V(20) + V(21) + V(22) + V(23) + V(24) + V(25) + V(26) + V(27) + V(28) + V(29));
         }},
        {"v5 * 1.07 * (v6 + 350) / 1000 + v7 * 52 * 8", [] { return V(5) * 1.07 * (V(6) + 350) / 1000 + V(7) * 52 * 8; }},
    };
    return f;
}
#undef V

// varName(7) gives "v7", the name the formula texts use.
std::string varName(int i) {
    std::string s(1, 'v');
    s += std::to_string(i);
    return s;
}

void fillVars() {
    // Values run 1.0, 1.37, ... up to 11.73 for v29, all positive, so no formula's divisor is
    // zero.
    for (int i = 0; i < kVars; ++i) vars[i] = 1.0 + 0.37 * i;
}

struct Engine {
    quor::TParser parser;
    std::vector<quor::TByteDynArray> scripts;
    Engine() {
        parser.SetCached(false);
        for (int i = 0; i < kVars; ++i) parser.AddVariable(varName(i), vars[i]);
        for (const Formula& f : formulas()) {
            quor::TByteDynArray s;
            // Each text is compiled once here; scripts[i] lines up with formulas()[i].
            parser.StringToScript(f.text, s);
            scripts.push_back(std::move(s));
        }
    }
    // Execute runs the stored script and the result is converted to a double, the same work a
    // costing step does per formula.
    double eval(size_t i) { return quor::ConvertValue(*parser.Execute(scripts[i]), quor::vtDouble).Float64(); }
};

struct Mu {
    std::vector<mu::Parser> parsers;
    Mu() {
        // One mu::Parser per formula, since each holds a single expression.
        parsers.resize(formulas().size());
        for (size_t k = 0; k < formulas().size(); ++k) {
            // muparser's DefineVar takes the variable's address, so each Eval reads the current
            // contents of vars.
            for (int i = 0; i < kVars; ++i) parsers[k].DefineVar(varName(i), &vars[i]);
            parsers[k].SetExpr(formulas()[k].text);
            // muparser parses the expression on its first Eval, so this call keeps parsing out of
            // the timed loops.
            parsers[k].Eval();
        }
    }
    double eval(size_t i) { return parsers[i].Eval(); }
};

// Function-local statics are built on first use, which is main's agreement check, so construction
// stays out of every timing.
Engine& engine() {
    static Engine e;
    return e;
}
Mu& muparser() {
    static Mu m;
    return m;
}

void BM_Engine(benchmark::State& state) {
    Engine& e = engine();
    const size_t n = formulas().size();
    for (auto _ : state)
        for (size_t i = 0; i < n; ++i) benchmark::DoNotOptimize(e.eval(i));
    // Items are iterations times formulas, so all three report evaluations per second on one
    // scale.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
void BM_Muparser(benchmark::State& state) {
    Mu& m = muparser();
    const size_t n = formulas().size();
    for (auto _ : state)
        for (size_t i = 0; i < n; ++i) benchmark::DoNotOptimize(m.eval(i));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
void BM_Native(benchmark::State& state) {
    const auto& f = formulas();
    for (auto _ : state)
        for (const Formula& x : f) benchmark::DoNotOptimize(x.native());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.size()));
}
BENCHMARK(BM_Engine);
BENCHMARK(BM_Muparser);
BENCHMARK(BM_Native);

// Runs batches of 1000 rounds over every formula until a second has passed: with 20 formulas a
// batch is 20,000 evaluations, and if a batch takes 0.3 s the loop stops after four at about 1.2 s
// and returns 80,000 / 1.2.
template <class F>
double evalsPerSecond(F eval) {
    const size_t n = formulas().size();
    using clock = std::chrono::steady_clock;
    size_t count = 0;
    double sink = 0;
    auto start = clock::now();
    double elapsed = 0;
    while (elapsed < 1.0) {
        for (int r = 0; r < 1000; ++r)
            for (size_t i = 0; i < n; ++i) sink += eval(i);
        count += 1000 * n;
        // The clock is read once per batch, keeping its cost out of the rate.
        elapsed = std::chrono::duration<double>(clock::now() - start).count();
    }
    benchmark::DoNotOptimize(sink);
    return static_cast<double>(count) / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    fillVars();
    // The three must agree before their speeds mean anything.
    for (size_t i = 0; i < formulas().size(); ++i) {
        double a = engine().eval(i), b = muparser().eval(i), c = formulas()[i].native();
        // The tolerance is relative to the C++ result: for c = 1000 a gap of up to 1e-6 passes; a
        // zero result would need exact agreement.
        if (std::fabs(a - c) > 1e-9 * std::fabs(c) || std::fabs(b - c) > 1e-9 * std::fabs(c)) {
            std::fprintf(stderr, "formula %zu disagrees: engine %.17g muparser %.17g C++ %.17g\n", i, a, b, c);
            return 1;
        }
    }
    // The library's benchmarks run only after all formulas agree; Initialize takes its own flags
    // from argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Each rate is measured again here, outside the library, for the summary and ratios printed
    // below.
    const double e = evalsPerSecond([](size_t i) { return engine().eval(i); });
    const double m = evalsPerSecond([](size_t i) { return muparser().eval(i); });
    const double c = evalsPerSecond([](size_t i) { return formulas()[i].native(); });
    std::printf("\n%zu cost formulas over %d bound doubles\n", formulas().size(), kVars);
    std::printf("  formula engine (TParser.Execute): %14.0f evaluations/s\n", e);
    std::printf("  muparser                        : %14.0f evaluations/s\n", m);
    std::printf("  compiled C++                    : %14.0f evaluations/s\n", c);
    // A ratio below 1 means the first-named evaluator is slower; engine / muparser = 0.5 means the
    // engine does half as many evaluations per second.
    std::printf("  engine / muparser = %.3f, engine / C++ = %.4f, muparser / C++ = %.4f\n", e / m, e / c, m / c);
    return 0;
}
