// kvotab: lists a category output file's metrics and categories and writes
// its three tab-delimited summaries, with the call the main window makes
// after a run (mean layout).
//
//   kvotab [--full] FILE.kvomn [OUT.tab]
//
// OUT.tab defaults to FILE with the extension ".tab"; the companions
// OUT_icr.tab and OUT_umra.tab are written beside it. --full writes the
// five-value layout instead.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "model/category_output.h"
#include "platform/paths.h"

using namespace quor;

namespace {

std::string kind(const TMetricDef& d) {
    std::string k = d.SaveVariability ? "variability" : d.SaveByYear ? "by-year" : d.SingleValue ? "single" : "plain";
    if (d.CategoryOnly) k += ", category-only";
    if (d.IgnoreZeros) k += ", ignores zeros";
    return k;
}

int usage() {
    std::fprintf(stderr, "usage: kvotab [--full] FILE.kvomn [OUT.tab]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool full = false;
    if (!args.empty() && args[0] == "--full") {
        full = true;
        args.erase(args.begin());
    }
    if (args.empty() || args.size() > 2) return usage();
    const std::string in = args[0];
    const std::string out = args.size() == 2 ? args[1] : changeFileExt(in, ".tab");
    try {
        const TCategoryOutputReader r(in);
        std::printf("File: %s\n", in.c_str());
        std::printf("Metrics: %zu\n", r.Metrics.size());
        for (size_t m = 0; m < r.Metrics.size(); ++m) {
            const TMetricDef& d = r.Metrics[m];
            std::printf("%4zu  %s  [%s; %s]\n", m, d.Name.c_str(), MetricClassName(d.MetricType).c_str(),
                        kind(d).c_str());
        }
        std::printf("Quantile points:");
        for (double q : r.QuantilePoints) std::printf(" %s", StatisticLabel(q).c_str());
        std::printf("\nCategories: %zu\n", r.Names.size());
        for (size_t c = 0; c < r.Names.size(); ++c)
            std::printf("%4zu  \"%s\"  filter \"%s\"\n", c, r.Names[c].c_str(), r.Filters[c].c_str());
        r.DumpToTabDelim(out, !full, true);
        std::printf("Wrote %s, %s, %s\n", out.c_str(), IcrTabName(out).c_str(), UmraTabName(out).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvotab: %s\n", e.what());
        return 1;
    }
    return 0;
}
