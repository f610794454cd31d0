#pragma once
// Helpers of the costing tests: the fixture folder, a variable set on the
// Access layer's in-memory tables, and a scratch current folder (the error
// files go to the current folder).
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cost_vars.h"
#include "common/random_giver.h"
#include "costing/costing_steps.h"
#include "platform/access.h"
#include "platform/random.h"
#include "test_util.h"

namespace quor::testutil {

inline std::string costingFixture(const std::string& name) {
    return std::string(QUOR_FIXTURES_DIR) + "/costing/" + name;
}

// The variables the fixture workbooks' formulas name, as constants.
inline const std::map<std::string, std::string>& fixtureVariableValues() {
    static const std::map<std::string, std::string> values = {
        {"c_val", "4"}, {"o_val", "3"},      {"h_val", "5"},          {"p_gate", "1"},  {"p_half", "0.5"},
        {"p_nan", "0"}, {"perc_lsl", "0.3"}, {"hh_consumption", "2"}, {"v_unused", "9"},
    };
    return values;
}

inline std::unique_ptr<TCostVars> fixtureVariables() {
    MemoryDataset d("InputDesc",
                    {"ID_Name", "SystemSizeDep", "SourceWaterDep", "LSLDep", "CCTDep", "SystemTypeDep", "Distribution"});
    MemoryDataset v("InputValues", {"ID_Name", "SystemSize", "SourceWater", "LSL", "CCT", "SystemType", "XValue",
                                    "MinValue", "MaxValue", "MostLikely", "Custom"});
    for (const auto& [name, value] : fixtureVariableValues()) {
        d.addRow({name, "", "", "", "", "", ""});
        v.addRow({name, "", "", "", "", "", value, "", "", "", ""});
    }
    return std::make_unique<TCostVars>(d, v, std::vector<std::string>{}, nullptr);
}

// The process's current folder is a fresh scratch folder while it lives.
class ScratchCurrentFolder {
public:
    ScratchCurrentFolder() : old_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path); }
    ~ScratchCurrentFolder() { std::filesystem::current_path(old_); }
    ScratchCurrentFolder(const ScratchCurrentFolder&) = delete;
    ScratchCurrentFolder& operator=(const ScratchCurrentFolder&) = delete;
    std::string file(const char* name) const { return dir_.file(name); }

private:
    TempDir dir_;
    std::filesystem::path old_;
};

inline std::string fileText(const std::string& path) {
    const auto bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The step of a set with that name.
inline TCostingStep& stepNamed(TCostingSteps& set, const std::string& name) {
    for (auto& s : set.CostSteps)
        if (s->Rec().CostName == name) return *s;
    throw std::runtime_error("no step named " + name);
}

// Tests that load costing workbooks: a scratch current folder, the draw
// switches as every program sets them, the process-wide seed restored.
class CostingTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = globalRandSeed();
        FixedDraws = false;
        UseSystemRandom = true;
        UseCompiledCostFlag = false;
        vars = fixtureVariables();
    }
    void TearDown() override {
        FixedDraws = false;
        UseSystemRandom = true;
        UseCompiledCostFlag = false;
        setGlobalRandSeed(saved_);
    }
    std::unique_ptr<TCostingSteps> load(const std::string& fixture, bool baseline = true,
                                        const std::string& filter = "", int years = 60, int yearsOutput = 35) {
        return std::make_unique<TCostingSteps>(*vars, costingFixture(fixture), filter, years, yearsOutput, baseline);
    }
    // The fixture's values, written straight into the set's variables.
    void setFixtureValues(TCostingSteps& set) {
        for (const auto& [name, value] : fixtureVariableValues()) var(set, name) = std::stod(value);
    }
    double& var(TCostingSteps& set, const std::string& name) {
        return set.Variables.at(static_cast<std::size_t>(vars->Item(name).fIDX));
    }

    ScratchCurrentFolder cwd;
    std::unique_ptr<TCostVars> vars;
    uint32_t saved_ = 0;
};

}  // namespace quor::testutil
