// Compile and run times of texts of extreme shape: a run of 1,000 prefix
// operators, brackets nested 1,000,000 deep (refused) and 20,000 bracketed
// groups. Each should take well under a second.
#include <benchmark/benchmark.h>

#include <string>

#include "formula/parser.h"

namespace {

// Builds n copies of piece end to end; for n of zero or less the loop never runs and the result is
// empty.
std::string repeated(const std::string& piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
}

void BM_PrefixRun(benchmark::State& state) {
    quor::TParser parser;
    parser.SetCached(false);
    // With range 1000 the text is "not not ... not 5": 1000 four-character prefixes before a
    // single operand, 4001 characters in all, and 5000 gives 20,001.
    const std::string text = repeated("not ", static_cast<int>(state.range(0))) + "5";
    for (auto _ : state) {
        // A fresh buffer each iteration keeps every pass starting from an empty script.
        quor::TByteDynArray s;
        parser.StringToScript(text, s);
        benchmark::DoNotOptimize(parser.Execute(s));
    }
}
BENCHMARK(BM_PrefixRun)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_DeepBrackets(benchmark::State& state) {
    quor::TParser parser;
    parser.SetCached(false);
    const int n = static_cast<int>(state.range(0));
    // For n = 1,000,000 the text is 2,000,001 characters: a million opening brackets, the digit,
    // then a million closing ones.
    const std::string text = repeated("(", n) + "1" + repeated(")", n);
    for (auto _ : state) {
        quor::TByteDynArray s;
        // The refusal arrives as a std::exception; catching it lets each iteration time the parse
        // up to that point and carry on to the next.
        try {
            parser.StringToScript(text, s);
        } catch (const std::exception& e) {
            benchmark::DoNotOptimize(e.what());
        }
    }
}
BENCHMARK(BM_DeepBrackets)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ManyGroups(benchmark::State& state) {
    quor::TParser parser;
    parser.SetCached(false);
    double a = 1.5;
    parser.AddVariable("a", a);
    std::string text = "(a + 1)";
    // Starts from one group and appends range − 1 more, so range 20000 gives exactly 20,000
    // groups, each reading the variable a.
    for (int i = 1; i < state.range(0); ++i) text += " + (a + 1)";
    for (auto _ : state) {
        quor::TByteDynArray s;
        parser.StringToScript(text, s);
        benchmark::DoNotOptimize(parser.Execute(s));
    }
}
BENCHMARK(BM_ManyGroups)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
