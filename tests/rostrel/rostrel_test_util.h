#pragma once
// Helpers of the sample cloner's tests: files as text, samples as fields,
// and the memo that Make Sample shows for the changed fixture databases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/numtext.h"
#include "platform/textio.h"

namespace quor::testutil {

inline std::string readText(const std::string& path) {
    auto b = readFileBytes(path);
    return std::string(b.begin(), b.end());
}

// A sample's lines split at every comma; the header is row 0.
using SampleTable = std::vector<std::vector<std::string>>;

inline SampleTable sampleRows(const std::string& text) {
    SampleTable rows;
    for (const std::string& line : splitLines(text)) {
        std::vector<std::string> f;
        size_t start = 0;
        for (size_t c; (c = line.find(',', start)) != std::string::npos; start = c + 1)
            f.push_back(line.substr(start, c - start));
        f.push_back(line.substr(start));
        rows.push_back(f);
    }
    return rows;
}

inline size_t columnOf(const SampleTable& t, const std::string& label) {
    for (size_t i = 0; i < t[0].size(); ++i)
        if (t[0][i] == label) return i;
    ADD_FAILURE() << "no column " << label;
    return 0;
}

// Make Sample's memo for source_baseline -> new_baseline and source_option ->
// new_option (tests/fixtures/rostrel/make_fixtures.py): baseline perc_lsl and
// p_inventory values changed, numb_ha given an extra row, cost_lead_kit new;
// option numb_hh changed ("Y"), p_sal_one marked "y", numb_daycares spelled
// "Numb_daycares", cost_lead_kit new. The option pass lists the union, and
// the option source marks numb_daycares, numb_ha, numb_hh, p_inventory and
// perc_lsl the same as baseline.
inline const std::vector<std::string>& changedFixtureMemo() {
    static const std::vector<std::string> memo = {
        "Baseline",
        "Different: numb_ha",
        "Different: p_inventory",
        "Different: perc_lsl",
        "New: cost_lead_kit",
        "Option",
        "Different: numb_daycares",
        "Different: numb_ha",
        "Different: numb_hh",
        "Different: p_inventory",
        "Different: p_sal_one",
        "Different: perc_lsl",
        "Baseline same: numb_daycares",
        "Baseline same: numb_ha",
        "Baseline same: numb_hh",
        "Baseline same: p_inventory",
        "Baseline same: perc_lsl",
        "New: cost_lead_kit",
        "New: Numb_daycares",
    };
    return memo;
}

}  // namespace quor::testutil
