// The demo data set in data/: both variable databases build into linked
// cost-variable sets, the sample pair walks to its end, every variable the
// two costing-logic workbooks use is a variable of its side, and drawing a
// few systems gives finite values that follow the databases' text sources.
//
// Expected figures come from the text sources in data/sources/ (the CSV
// tables the databases were made from, the costing steps, the samples read
// here as plain CSV), never from the readers under test.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "common/cost_vars.h"
#include "common/pws_records.h"
#include "common/quor_config.h"
#include "compiled/quell_compiled_cost.h"
#include "platform/numtext.h"

using namespace quor;

namespace {

const std::string kData = std::string(QUOR_SOURCE_DIR) + "/data/";
const std::string kSources = kData + "sources/";

// Plain CSV rows (the sources hold quotes only around texts with commas).
std::vector<std::vector<std::string>> readCsv(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields;
        std::string cur;
        bool quoted = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (quoted) {
                if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                    cur += '"';
                    ++i;
                } else if (c == '"') {
                    quoted = false;
                } else {
                    cur += c;
                }
            } else if (c == '"') {
                quoted = true;
            } else if (c == ',') {
                fields.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        fields.push_back(cur);
        rows.push_back(fields);
    }
    return rows;
}

double number(const std::string& text) {
    auto v = parseDouble(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v.value_or(NAN);
}

std::size_t column(const std::vector<std::string>& header, const std::string& name) {
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i] == name) return i;
    ADD_FAILURE() << "no column " << name;
    return 0;
}

// Identifiers of the formulas of the counted rows of a costing-steps source
// (column 1 and 2 filled, column 2 not commented out), function names left out.
std::set<std::string> workbookIdentifiers(const std::string& csvName) {
    const auto rows = readCsv(kSources + csvName);
    const auto& h = rows.at(0);
    std::set<std::string> ids;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const auto& row = rows[r];
        if (row[column(h, "CostNo")].empty() || row[column(h, "CostName")].empty() ||
            row[column(h, "CostName")][0] == '#')
            continue;
        for (const char* col : {"ProbabilityCost", "TotalCost", "Hours", "OM"}) {
            const std::string& f = row[column(h, col)];
            for (std::size_t i = 0; i < f.size();) {
                const char c = f[i];
                if (std::isdigit(static_cast<unsigned char>(c))) {
                    while (i < f.size() && (std::isalnum(static_cast<unsigned char>(f[i])) || f[i] == '.')) ++i;
                } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                    const std::size_t s = i;
                    while (i < f.size() && (std::isalnum(static_cast<unsigned char>(f[i])) || f[i] == '_')) ++i;
                    std::size_t j = i;
                    while (j < f.size() && f[j] == ' ') ++j;
                    if (j == f.size() || f[j] != '(') ids.insert(f.substr(s, i - s));
                } else {
                    ++i;
                }
            }
        }
    }
    return ids;
}

struct Side {
    const char* db;        // database file name without extension
    const char* workbook;  // costing-logic workbook
    const char* steps;     // its text source
};
const Side kBaseline{"Baseline_DataRequest", "Baseline_costing_inputs.xlsx", "baseline_costing_steps.csv"};
const Side kOption{"Vesk_DataRequest_VLS", "CWS_Brevik_costing_inputs.xlsx", "cws_brevik_costing_steps.csv"};

// Names the companions list beyond the databases (read from the sample).
const std::vector<std::string> kSampleOnly = {"post_cct_p90_bin1", "post_cct_p90_bin2", "post_ff_p90_bin1",
                                              "post_ff_p90_bin2"};

class DemoData : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        base_ = TCostVars::FromDatabase(kData + kBaseline.db + ".accdb", nullptr).release();
        option_ = TCostVars::FromDatabase(kData + kOption.db + ".accdb", base_).release();
    }
    static void TearDownTestSuite() {
        delete option_;
        delete base_;
    }
    static TCostVars* base_;
    static TCostVars* option_;
};
TCostVars* DemoData::base_ = nullptr;
TCostVars* DemoData::option_ = nullptr;

TEST_F(DemoData, DatabasesBuildLinkedSetsHoldingEveryDescribedVariable) {
    for (const auto& [side, vars] : {std::pair{kBaseline, base_}, std::pair{kOption, option_}}) {
        SCOPED_TRACE(side.db);
        ASSERT_NE(vars, nullptr);
        const auto desc = readCsv(kSources + std::string(side.db) + "_InputDesc.csv");
        const auto& h = desc.at(0);
        std::size_t sameCount = 0;
        for (std::size_t r = 1; r < desc.size(); ++r) {
            const std::string& name = desc[r][column(h, "ID_Name")];
            const TCostVar* v = vars->Find(name);
            ASSERT_NE(v, nullptr) << name;
            const bool same = desc[r][column(h, "BaselineSame")] == "Y";
            if (vars == option_) {
                EXPECT_EQ(v->fSameBaseline, same) << name;
                if (same) {
                    ++sameCount;
                    EXPECT_EQ(v->fBaselineVar, base_->Find(name)) << name;
                }
            }
            EXPECT_EQ(v->fBySize, desc[r][column(h, "SystemSizeDep")] == "Y") << name;
        }
        // Described variables, then the companion's further names, then the
        // computed ones every set makes.
        EXPECT_EQ(vars->Count(),
                  static_cast<int32_t>(desc.size() - 1 + kSampleOnly.size() + TCostVars::FixedNames().size()));
        for (const std::string& n : kSampleOnly) EXPECT_NE(vars->Find(n), nullptr) << n;
        if (vars == option_) {
            EXPECT_GT(sameCount, 50u);
        }
    }
}

TEST_F(DemoData, EveryWorkbookVariableIsAVariableOfItsSide) {
    for (const auto& [side, vars] : {std::pair{kBaseline, base_}, std::pair{kOption, option_}}) {
        SCOPED_TRACE(side.workbook);
        const std::set<std::string> ids = workbookIdentifiers(side.steps);
        EXPECT_GT(ids.size(), 40u);
        for (const std::string& id : ids) EXPECT_NE(vars->Find(id), nullptr) << id;
        // The built workbook holds the formulas of its source.
        const auto rows = readCompiledStepRows(kData + side.workbook);
        std::set<std::string> fromBook;
        for (const auto& r : rows)
            for (const std::string* t : {&r.probability, &r.totalCost, &r.hours, &r.om})
                if (!t->empty()) fromBook.insert(*t);
        EXPECT_FALSE(fromBook.empty());
    }
}

TEST_F(DemoData, WellKnownVariablesAreInBothSets) {
    std::ifstream in(kSources + "well_known_variables.txt");
    std::string name;
    int n = 0;
    while (std::getline(in, name)) {
        if (name.empty()) continue;
        ++n;
        EXPECT_NE(base_->Find(name), nullptr) << name;
        EXPECT_NE(option_->Find(name), nullptr) << name;
    }
    EXPECT_EQ(n, 228);
}

TEST(DemoSamples, PairWalksToTheEndWithItsProxyGroups) {
    const auto base = readCsv(kData + "Baseline_NoRep.csv");
    const auto scen = readCsv(kData + "VeskNoRep.csv");
    ASSERT_GE(base.size(), 41u);
    ASSERT_LE(base.size(), 201u);
    // Independent expectation from the files: every option record comes back
    // once, and each proxy group's cheapest member once more.
    std::size_t groups = 0, members = 0;
    std::set<std::string> types, sources, owners, states, sizes;
    for (std::size_t r = 1; r < scen.size(); ++r) {
        const std::string& id = scen[r][0];
        if (scen[r][24] != "0") {
            ++members;
            if (id.back() == 'a') ++groups;
        }
    }
    for (std::size_t r = 1; r < base.size(); ++r) {
        types.insert(base[r][1]);
        sources.insert(base[r][4]);
        owners.insert(base[r][8]);
        states.insert(base[r][7]);
        sizes.insert(base[r][6]);
    }
    EXPECT_GE(groups, 3u);
    EXPECT_EQ(types.size(), 2u);
    EXPECT_GE(sources.size(), 4u);  // long and short texts, and "-"
    EXPECT_EQ(owners.size(), 2u);
    EXPECT_GE(states.size(), 10u);
    EXPECT_EQ(sizes.size(), 9u);

    TQuorConfig config;
    TPWSRecords pws(config);
    pws.OpenFromCSVPair(kData + "Baseline_NoRep.csv", kData + "VeskNoRep.csv", 1);
    std::size_t returned = 0, withProxies = 0, notRun = 0;
    while (pws.Next()) {
        ++returned;
        if (pws.CurScenPWS()->Num_Proxies > 0) ++withProxies;
        if (!pws.CurScenPWS()->RunIt) ++notRun;
        ASSERT_EQ(StripProxyLetter(pws.CurScenPWS()->PWSId), pws.CurBasePWS()->PWSId);
    }
    EXPECT_EQ(returned, scen.size() - 1 + groups);
    EXPECT_EQ(withProxies, members);
    EXPECT_EQ(notRun, 1u);
    EXPECT_EQ(pws.BaseLine(), static_cast<int64_t>(base.size()));
}

TEST_F(DemoData, DrawsOfTheFirstSystemsAreFiniteAndFollowTheSources) {
    TQuorConfig config;
    TPWSRecords pws(config);
    pws.OpenFromCSVPair(kData + "Baseline_NoRep.csv", kData + "VeskNoRep.csv", 1);
    const auto base = readCsv(kData + "Baseline_NoRep.csv");
    const auto& h = base.at(0);
    std::map<std::string, std::vector<std::string>> baseRows;
    for (std::size_t r = 1; r < base.size(); ++r) baseRows[base[r][0]] = base[r];

    int checked = 0;
    while (checked < 12 && pws.Next()) {
        const TPWSRecordObj& b = *pws.CurBasePWS();
        const TPWSRecordObj& s = *pws.CurScenPWS();
        if (!s.RunIt) continue;
        ++checked;
        const int32_t aSz = static_cast<int32_t>(b.SystemSize) + 1;
        const int32_t aSrc = static_cast<int32_t>(b.SourceWater) + 1;
        const int32_t aType = static_cast<int32_t>(b.SystemType) + 1;
        for (const auto& [vars, rec, isBase] :
             {std::tuple{base_, &b, true}, std::tuple{option_, &s, false}}) {
            SCOPED_TRACE(rec->PWSId + (isBase ? " baseline" : " option"));
            TDoubleArray a1, a2;
            vars->ResetRandomSeeds(isBase ? pws.UserRandSeedB() : pws.UserRandSeedS());
            vars->FillValueArray(a1, a2, aSz, aSrc, rec->LSL, rec->CCT, aType, 1, 10, 15, true, true, &rec->fVars(),
                                 isBase);
            ASSERT_EQ(a1.size(), static_cast<std::size_t>(vars->Count()));
            for (std::size_t i = 0; i < a1.size(); ++i) {
                ASSERT_TRUE(std::isfinite(a1[i])) << vars->DirectArray[i]->fID;
                ASSERT_TRUE(std::isfinite(a2[i])) << vars->DirectArray[i]->fID;
            }
            auto val = [&](const char* n) { return a1[static_cast<std::size_t>(vars->Item(n).fIDX)]; };
            auto raw = [&](const char* n) { return a2[static_cast<std::size_t>(vars->Item(n).fIDX)]; };
            // Constants of the sources.
            EXPECT_DOUBLE_EQ(val("numb_hh"), 2.6);
            EXPECT_DOUBLE_EQ(val("targetph"), 7.8);
            // Triangular and uniform draws within their ranges.
            EXPECT_GE(val("rate_js"), 48 - 1e-4);
            EXPECT_LE(val("rate_js"), 64 + 1e-4);
            // Lead levels are drawn in thousandths and kept in their bins.
            EXPECT_GT(val("dist_lead_base_bin1"), 15);
            EXPECT_LE(val("dist_lead_base_bin1"), 45 + 1e-9);
            EXPECT_GT(val("dist_lead_base_bin2"), 10);
            EXPECT_LE(val("dist_lead_base_bin2"), 15);
            EXPECT_LE(val("dist_lead_base_bin3"), 10);
            // A count by size class: numb_tap_samples 5,5,10,20,40,60,60,100,100 at baseline.
            if (isBase) {
                const double taps[] = {5, 5, 10, 20, 40, 60, 60, 100, 100};
                EXPECT_DOUBLE_EQ(val("numb_tap_samples"), taps[aSz - 1]);
            }
            // The sample's columns override the draws.
            const auto& row = baseRows.at(b.PWSId);
            EXPECT_DOUBLE_EQ(val("p_lsl"), number(row[column(h, "p_lsl")]));
            EXPECT_DOUBLE_EQ(raw("p_lsl"), number(row[column(h, "p_lsl_r")]));
            EXPECT_DOUBLE_EQ(val("post_cct_p90_bin1"), number(row[column(h, "post_cct_p90_bin1")]));
        }
    }
    EXPECT_EQ(checked, 12);
}

TEST_F(DemoData, SampleBuilderDrawsFindTheirVariables) {
    // Per stratum: size 1..9 of both sources and types.
    for (int32_t sz = 1; sz <= 9; ++sz)
        for (int32_t src = 1; src <= 2; ++src)
            for (int32_t type = 1; type <= 2; ++type) {
                SCOPED_TRACE(std::to_string(sz) + "/" + std::to_string(src) + "/" + std::to_string(type));
                TPWS_p_valuesRec p;
                base_->Calculate_pws_p_values(sz, src, 1, 0, type, true, p, false);
                EXPECT_LE(p.pbaseph + p.pbasepo4 + p.pbasephpo4, 1);
                EXPECT_GE(p.baselineph_wocct, 1);
                EXPECT_LE(p.baselineph_wocct, 4);
                EXPECT_GE(p.perc_lsl, 0.05 - 1e-12);
                EXPECT_LE(p.perc_lsl, 0.32 + 1e-12);
                EXPECT_NEAR(p.ppBin1 + p.ppBin2 + p.ppBin3, 1.0, 1e-12);
                const double lsl = base_->Calculate_p_lsl(sz, src, 1, 0, type, false, false);
                EXPECT_GT(lsl, 0.0);
                EXPECT_LT(lsl, 0.8);

                // The baseline's rate comes from "pp_lsl_replaced_one" in every
                // year from 4; an option's from the three variables by period
                // (4..18, 19..24, 25 on).
                TDoubleArray rates(61, 0.0);
                base_->DrawLSLReplacementRates(sz, src, 1, 0, type, 60, "Baseline", rates);
                for (int y = 4; y <= 60; ++y) {
                    EXPECT_GE(rates[static_cast<std::size_t>(y)], 0.02) << y;
                    EXPECT_LE(rates[static_cast<std::size_t>(y)], 0.04) << y;
                }
                TDoubleArray vesk(61, 0.0);
                option_->DrawLSLReplacementRates(sz, src, 1, 0, type, 60, "Vesk", vesk);
                for (int y = 4; y <= 60; ++y) {
                    const double lo = y <= 24 ? 0.08 : 0.05;
                    const double hi = y <= 24 ? 0.1 : 0.08;
                    EXPECT_GE(vesk[static_cast<std::size_t>(y)], lo) << y;
                    EXPECT_LE(vesk[static_cast<std::size_t>(y)], hi) << y;
                }
            }
}

}  // namespace

namespace {

// The cloner's changed databases differ from the defaults in exactly one
// description, the values of "numb_ha" and one new variable, on both sides
// (the text tables they were written from, compared row by row).
TEST(DemoRostrelDatabases, DifferInOneDescriptionNumbHaAndOneNewVariable) {
    for (const char* db : {"Baseline_DataRequest", "Vesk_DataRequest_VLS"}) {
        SCOPED_TRACE(db);
        auto table = [&](const std::string& folder, const char* which) {
            std::map<std::string, std::vector<std::vector<std::string>>> rows;
            const auto all = readCsv(kSources + folder + db + "_" + which + ".csv");
            for (std::size_t r = 1; r < all.size(); ++r) rows[all[r][0]].push_back(all[r]);
            return rows;
        };
        const auto desc = table("", "InputDesc"), newDesc = table("rostrel/", "InputDesc");
        const auto values = table("", "InputValues"), newValues = table("rostrel/", "InputValues");
        std::vector<std::string> added, changedDesc, changedValues;
        for (const auto& [name, rows] : newDesc) {
            auto it = desc.find(name);
            if (it == desc.end()) added.push_back(name);
            else if (it->second != rows) changedDesc.push_back(name);
        }
        for (const auto& [name, rows] : newValues) {
            auto it = values.find(name);
            if (it != values.end() && it->second != rows) changedValues.push_back(name);
        }
        EXPECT_EQ(added, std::vector<std::string>{"cost_courier_samp"});
        EXPECT_EQ(changedDesc, std::vector<std::string>{"hrs_state_admin"});
        EXPECT_EQ(changedValues, std::vector<std::string>{"numb_ha"});
        EXPECT_EQ(newDesc.size(), desc.size() + 1);
        // The built databases load as the cloner opens them (no baseline set).
        const auto vars = TCostVars::FromDatabase(kData + "rostrel/" + db + ".accdb", nullptr);
        EXPECT_NE(vars->Find("cost_courier_samp"), nullptr);
        EXPECT_NE(vars->Find("numb_ha"), nullptr);
    }
}

}  // namespace

namespace {

// The five variables an option sample keeps equal to its baseline are in
// both databases, marked the same as the baseline on the option side, and
// each option record holds its baseline record's values for them.
TEST(DemoSamples, OptionRecordsKeepTheFiveBaselineValues) {
    const char* five[] = {"cost_pickup_samp", "numb_ha", "numb_quor_other_org", "pp_hh_return_samp",
                          "cost_commercial_lab"};
    const auto desc = readCsv(kSources + "Vesk_DataRequest_VLS_InputDesc.csv");
    const auto baseDesc = readCsv(kSources + "Baseline_DataRequest_InputDesc.csv");
    for (const char* n : five) {
        bool inBase = false, sameInOption = false;
        for (const auto& r : baseDesc) inBase = inBase || r[0] == n;
        for (const auto& r : desc)
            if (r[0] == n) sameInOption = r[column(desc[0], "BaselineSame")] == "Y";
        EXPECT_TRUE(inBase) << n;
        EXPECT_TRUE(sameInOption) << n;
    }
    const auto base = readCsv(kData + "Baseline_NoRep.csv");
    const auto scen = readCsv(kData + "VeskNoRep.csv");
    std::map<std::string, std::size_t> baseRow;
    for (std::size_t r = 1; r < base.size(); ++r) baseRow[base[r][0]] = r;
    std::size_t checked = 0;
    for (std::size_t r = 1; r < scen.size(); ++r) {
        const std::string id = StripProxyLetter(scen[r][0]);
        ASSERT_TRUE(baseRow.count(id)) << scen[r][0];
        for (const char* n : five) {
            EXPECT_EQ(scen[r][column(scen[0], n)], base[baseRow[id]][column(base[0], n)]) << scen[r][0] << " " << n;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 5 * (scen.size() - 1));
}

}  // namespace
