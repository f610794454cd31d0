// The cost engine over the demo sample pair: a full run is option-only minus
// baseline-only system by system, and a system's results do not depend on
// the systems priced before it.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "common/quor_config.h"
#include "common/quor_globals.h"
#include "costing/costing_steps.h"
#include "model/cost_probe.h"
#include "test_util.h"

namespace quor {
namespace {

// The demo sample's systems of over a million people.
const std::set<std::string> kVeryLarge = {"PA1538406_1", "CO0175390_1", "CA3784152_1"};

class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path);
        SetFolderGlobals(QUOR_SOURCE_DIR);
    }
    void TearDown() override { std::filesystem::current_path(old_); }

    TCostProbeResult probe(const std::string& kind, const std::function<bool(const std::string&)>& only = {}) {
        TQuorConfig c;
        c.OptionName = "Vesk";
        c.CCTCostEquationLevel = "Mid";
        c.RunBaselineOnly = kind == "baseline";
        c.RunOptionOnly = kind == "option";
        c.RunDifference = kind == "full";
        return ProbeCosts(c, {}, only);
    }

    testutil::TempDir dir_;
    std::filesystem::path old_;
};

TEST_F(ProbeTest, FullRunIsOptionOnlyMinusBaselineOnlySystemBySystem) {
    const auto base = probe("baseline");
    const auto opt = probe("option");
    const auto full = probe("full");
    ASSERT_EQ(full.names, opt.names);
    ASSERT_EQ(full.lines.size(), opt.lines.size());
    std::map<std::string, const TCostProbeLine*> byId;
    for (const auto& l : base.lines) byId[l.pwsid] = &l;
    int compared = 0, veryLarge = 0;
    for (size_t i = 0; i < full.lines.size(); ++i) {
        const TCostProbeLine& f = full.lines[i];
        const TCostProbeLine& o = opt.lines[i];
        ASSERT_EQ(f.pwsid, o.pwsid);
        // Every system is priced, the very large ones entry point by entry point.
        ASSERT_TRUE(f.error.empty()) << f.pwsid << ": " << f.error;
        if (f.proxy) continue;
        auto b = byId.find(StripProxyLetter(f.pwsid));
        ASSERT_NE(b, byId.end()) << f.pwsid;
        ASSERT_TRUE(o.error.empty() && b->second->error.empty()) << f.pwsid;
        if (kVeryLarge.count(StripProxyLetter(f.pwsid))) ++veryLarge;
        for (size_t j = 0; j < full.names.size(); ++j) {
            // The household share weighs the system's cost with the last
            // side's consumption: not a difference of the two sides.
            if (full.names[j] == "_Total HH Cost_PWS") continue;
            const double want = o.values[j] - b->second->values[j];
            EXPECT_NEAR(f.values[j], want, 1e-9 * std::max(1.0, std::fabs(want))) << f.pwsid << " " << full.names[j];
        }
        ++compared;
    }
    EXPECT_GT(compared, 20);
    EXPECT_EQ(veryLarge, 3);
}

TEST_F(ProbeTest, ASystemsResultsDoNotDependOnTheSystemsBefore) {
    const auto all = probe("full");
    const TCostProbeLine* last = nullptr;
    for (const auto& l : all.lines)
        if (!l.proxy && l.error.empty()) last = &l;
    ASSERT_NE(last, nullptr);
    const auto alone = probe("full", [&](const std::string& id) { return id == last->pwsid; });
    ASSERT_EQ(alone.lines.size(), 1u);
    EXPECT_EQ(alone.lines[0].values, last->values);
    // A very large system's entry points alike, whatever was priced before.
    for (const auto& l : all.lines) {
        if (!kVeryLarge.count(StripProxyLetter(l.pwsid))) continue;
        SCOPED_TRACE(l.pwsid);
        const auto one = probe("full", [&](const std::string& id) { return id == l.pwsid; });
        ASSERT_EQ(one.lines.size(), 1u);
        EXPECT_EQ(one.lines[0].values, l.values);
    }
}

}  // namespace
}  // namespace quor
