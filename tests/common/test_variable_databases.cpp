// Cost-variable sets built from committed Access databases and their .xlsm
// companions (tests/fixtures/costvars, made by make_fixtures.sh), with value
// arrays checked against expected_fill.csv, which expected_fill.py computes
// from the CSV sources without this code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/cost_vars.h"
#include "common/random_giver.h"
#include "platform/access.h"
#include "platform/numtext.h"
#include "platform/random.h"

namespace quor {
namespace {

// Folder that holds every fixture these tests open; each file name below is appended to it, so the
// trailing slash is needed.
const std::string kDir = std::string(QUOR_FIXTURES_DIR) + "/costvars/";

// The two expected numbers for one variable in one case: a1 is compared with the first array
// FillValueArray fills and a2 with the second.
struct Expected {
    double a1, a2;
};

// case -> name -> values
std::map<std::string, std::map<std::string, Expected>> loadExpected() {
    // EXPECT_TRUE rather than ASSERT_TRUE because gtest's fatal assertions need a void function; a
    // missing file then yields an empty map, and the later expected.at(...) throws.
    std::ifstream in(kDir + "expected_fill.csv");
    EXPECT_TRUE(in);
    std::map<std::string, std::map<std::string, Expected>> out;
    std::string line;
    // Discards the header row; each later row is case,name,a1,a2.
    std::getline(in, line);
    while (std::getline(in, line)) {
        const auto f = splitCommaText(line);
        // A row with a wrong field count is reported with its text and skipped, so one bad row
        // does not stop the rest from loading.
        if (f.size() != 4) {
            ADD_FAILURE() << line;
            continue;
        }
        // A repeated case and name pair overwrites the earlier row, so only the last one counts;
        // e.g. a row "base_y1,om_rate,2,3" sets out["base_y1"]["om_rate"] to {2, 3}.
        out[f[0]][f[1]] = {parseDouble(f[2]).value(), parseDouble(f[3]).value()};
    }
    return out;
}

// Each test starts with FixedDraws false and UseSystemRandom true. The global seed is saved first
// and restored afterwards, so the seeds 12345 and 777 set below do not reach other tests; the two
// flags are not restored.
class VariableDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = globalRandSeed();
        FixedDraws = false;
        UseSystemRandom = true;
    }
    void TearDown() override { setGlobalRandSeed(saved_); }
    uint32_t saved_ = 0;
};

// A NaN expectation matches only NaN. Exact equality is tried next, so equal infinities pass.
// Otherwise the gap must be within relTol times |want|: want 0.5 with tol 1e-10 allows |got - 0.5|
// <= 5e-11, while tol 0 or want 0 allows only an exact match.
bool sameValue(double got, double want, double relTol) {
    if (std::isnan(want)) return std::isnan(got);
    if (got == want) return true;
    return std::fabs(got - want) <= relTol * std::fabs(want);
}

void checkArrays(const TCostVars& set, const TDoubleArray& a1, const TDoubleArray& a2,
                 const std::map<std::string, Expected>& want, const std::string& label) {
    // Stops this helper before a1[i] could index past the end; a2's size is not checked.
    ASSERT_EQ(a1.size(), static_cast<std::size_t>(set.NumVars));
    std::size_t checked = 0;
    // Each variable is checked at its own fIDX slot; a variable absent from the case's rows must
    // hold 0 in both arrays.
    for (const TCostVar* v : set.DirectArray) {
        const std::size_t i = static_cast<std::size_t>(v->fIDX);
        auto it = want.find(v->fID);
        if (it == want.end()) {
            // The fixed computed variables: always 0.
            EXPECT_EQ(a1[i], 0.0) << label << " " << v->fID;
            EXPECT_EQ(a2[i], 0.0) << label << " " << v->fID;
            continue;
        }
        ++checked;
        // Beta quantiles come from two different libraries; every other value
        // is the same arithmetic on both sides.
        const double tol = v->fID == "p_beta_share" ? 1e-10 : 0.0;
        EXPECT_TRUE(sameValue(a1[i], it->second.a1, tol))
            << label << " " << v->fID << " a1 " << formatGeneral(a1[i]) << " want " << formatGeneral(it->second.a1);
        EXPECT_TRUE(sameValue(a2[i], it->second.a2, tol))
            << label << " " << v->fID << " a2 " << formatGeneral(a2[i]) << " want " << formatGeneral(it->second.a2);
    }
    // Every expected row must have matched a variable of the set, so a name in the CSV that the
    // set lacks shows up here as a short count.
    EXPECT_EQ(checked, want.size()) << label;
}

// DirectArray puts the described variables first (indices 0 to 28), then the names found only on
// the sheet (29 to 31), then the fixed names from 32 on.
TEST_F(VariableDatabaseTest, BaselineSetReadsBothTablesAndTheCompanion) {
    auto set = TCostVars::FromDatabase(kDir + "baseline_vars.accdb", nullptr);
    // 29 described variables, 3 new sheet names, 128 fixed names.
    EXPECT_EQ(set->NumVars, 29 + 3 + 128);
    EXPECT_EQ(set->DirectArray[0]->fID, "cap_cost_per_ep");
    EXPECT_EQ(set->DirectArray[28]->fID, "by_all");
    EXPECT_EQ(set->DirectArray[29]->fID, "extra_count");
    EXPECT_EQ(set->DirectArray[30]->fID, "school_flag");
    EXPECT_EQ(set->DirectArray[31]->fID, "last_name");
    EXPECT_EQ(set->DirectArray[32]->fID, "numb_ep");
    EXPECT_EQ(set->Find("not_a_variable"), nullptr);  // on another sheet
    EXPECT_EQ(set->Find("ghost_var"), nullptr);       // value row without a description
    const TCostVar& cap = set->Item("cap_cost_per_ep");
    EXPECT_TRUE(cap.fBySize);
    EXPECT_FALSE(cap.fBySource);
    // cap_cost_per_ep has 9 entries keyed by integer codes; the 9000000 key carries p1 9000.5.
    EXPECT_EQ(cap.fData.size(), 9u);
    EXPECT_EQ(cap.fData.at(9000000).p1, 9000.5);
    const TCostVar& all = set->Item("by_all");
    EXPECT_EQ(all.fData.count(103010100), 1u);
    EXPECT_EQ(all.fData.count(103010101), 1u);
    EXPECT_EQ(set->Item("om_rate").fDistType, 302);
    EXPECT_EQ(set->Item("labor_hours").fDistType, 306);
    EXPECT_EQ(set->Item("n_custom_choice").fData.at(0).CustomPoints, (std::vector<double>{0.2, 0.3, 0.5}));
    EXPECT_TRUE(set->Item("p_sal_one").fImSpecial);
    // fNext links p_tap_nine to the very object that Item returns for p_tap_annual, so this
    // compares addresses.
    EXPECT_EQ(set->Item("p_tap_nine").fNext, &set->Item("p_tap_annual"));
    EXPECT_FALSE(set->Item("cap_cost_per_ep").fSameBaseline);  // no baseline set: column not read
}

TEST_F(VariableDatabaseTest, FilledArraysMatchTheIndependentComputationAndRepeat) {
    const auto expected = loadExpected();
    auto base = TCostVars::FromDatabase(kDir + "baseline_vars.accdb", nullptr);
    TDoubleArray first1, first2;
    for (int pass = 0; pass < 2; ++pass) {
        // Reseeding at the start of each pass makes pass 1 draw the same sequence as pass 0, for
        // both the year-1 and the year-2 fill.
        setGlobalRandSeed(12345);
        TDoubleArray a1, a2;
        // Only one argument differs from the year-2 call below: 1 here, 2 there.
        base->FillValueArray(a1, a2, 3, 1, 1, 0, 1, 1, 10, 15, true, false, nullptr, true);
        checkArrays(*base, a1, a2, expected.at("base_y1"), "year 1 pass " + std::to_string(pass));
        if (pass == 0) {
            first1 = a1;
            first2 = a2;
        } else {
            // The same seed gives the same arrays, bit for bit.
            ASSERT_EQ(a1.size(), first1.size());
            // memcmp compares bits, so NaN slots and signed zeros must repeat exactly too, which
            // EXPECT_EQ on doubles could not check for NaN.
            EXPECT_EQ(std::memcmp(a1.data(), first1.data(), a1.size() * sizeof(double)), 0);
            EXPECT_EQ(std::memcmp(a2.data(), first2.data(), a2.size() * sizeof(double)), 0);
        }
        // Refills the same arrays after the year-1 draws, so the year-2 values depend on
        // everything drawn before them in the pass.
        base->FillValueArray(a1, a2, 3, 1, 1, 0, 1, 2, 10, 15, true, false, nullptr, true);
        checkArrays(*base, a1, a2, expected.at("base_y2"), "year 2 pass " + std::to_string(pass));
    }

    // The option set, linked to the baseline set, on the option side.
    auto opt = TCostVars::FromDatabase(kDir + "option_vars.accdb", base.get());
    // 30 described variables, 2 new sheet names, 128 fixed names.
    EXPECT_EQ(opt->NumVars, 30 + 2 + 128);
    EXPECT_TRUE(opt->Item("cap_cost_per_ep").fSameBaseline);
    EXPECT_EQ(opt->Item("cap_cost_per_ep").fBaselineVar, &base->Item("cap_cost_per_ep"));
    EXPECT_EQ(opt->Item("opt_only_cost").fBaselineVar, nullptr);
    setGlobalRandSeed(777);
    // Both counters start from zero, so the checks after the fill count only what this fill did.
    RandomGiver.fSC = 0;
    RandomGiver.fBC = 0;
    TDoubleArray b1, b2;
    // Unlike the baseline fills, the last argument is false here.
    opt->FillValueArray(b1, b2, 3, 1, 1, 0, 1, 1, 10, 15, true, false, nullptr, false);
    checkArrays(*opt, b1, b2, expected.at("opt_y1"), "option year 1");
    EXPECT_EQ(RandomGiver.fBC, 0);
    EXPECT_GE(RandomGiver.fSC, opt->NumVars);
}

TEST_F(VariableDatabaseTest, MissingCompanionOrDatabaseIsReportedByName) {
    // A database without its companion beside it.
    const std::string e1 = [] {
        try {
            auto d = TCostVars::FromDatabase(kDir + "no_such_vars.accdb", nullptr);
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("(no error)");
    }();
    EXPECT_NE(e1.find("no_such_vars.accdb"), std::string::npos) << e1;
    // Datasets with column names and no rows, so the error checked below has to come from the
    // companion workbook path.
    MemoryDataset d("InputDesc", {"ID_Name", "SystemSizeDep", "SourceWaterDep", "LSLDep", "CCTDep", "SystemTypeDep",
                                  "Distribution"});
    MemoryDataset v("InputValues", {"ID_Name"});
    const std::string e2 = [&] {
        try {
            TCostVars set(d, v, kDir + "missing_companion.xlsm", nullptr);
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("(no error)");
    }();
    EXPECT_NE(e2.find("missing_companion.xlsm"), std::string::npos) << e2;
}

}  // namespace
}  // namespace quor
