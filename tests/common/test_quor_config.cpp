// The run configuration: defaults, default categories, lookups, the
// discount-rate list, the .kvc file and the entry-point workbooks.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

#include "test_util.h"
#include "common/quor_config.h"
#include "platform/textio.h"
#include "platform/workbook.h"

using namespace quor;
namespace fs = std::filesystem;

namespace {

using testutil::errorOf;

const std::string kFixtures = std::string(QUOR_FIXTURES_DIR) + "/common/";

class ConfigTest : public ::testing::Test {
protected:
    // Points the four global folders at fixed /quor/ paths, so the default file paths that the
    // config builds from DataFolder are predictable (see Defaults). Also gives each test an empty
    // temp folder named after the test, so tests never read each other's files.
    void SetUp() override {
        // Saves the globals before they are overwritten; TearDown restores them by the same index
        // order, so the two lists must stay in step.
        saved_ = {AppFolder, DataFolder, UserFolder, HelpFolder};
        AppFolder = "/quor/";
        DataFolder = "/quor/data/";
        UserFolder = "/quor/user/";
        HelpFolder = "/quor/help/";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / "quor_test_common_config" / info->name();
        // Clears leftovers from an earlier run before recreating the folder, so tests that check
        // for absent files or expect no log start clean.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // Restores the globals even when a test changed DataFolder, so later tests and suites see the
    // original folders.
    void TearDown() override {
        AppFolder = saved_[0];
        DataFolder = saved_[1];
        UserFolder = saved_[2];
        HelpFolder = saved_[3];
    }
    // Only forms the path inside the per-test folder; nothing is created on disk.
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Writes the text as raw bytes through BinaryWriter, so the \r\n or bare \n line endings a
    // case spells out reach the file unchanged. Returns the path so it can be passed straight to
    // Load.
    std::string writeFile(const std::string& name, const std::string& text) const {
        const std::string p = path(name);
        BinaryWriter w;
        w.bytes(text.data(), text.size());
        w.saveToFile(p);
        return p;
    }
    // Reads the whole file as bytes with no newline translation, so comparisons against "\r\n"
    // sequences and the golden file are byte-exact.
    static std::string readText(const std::string& p) {
        const auto b = readFileBytes(p);
        return std::string(b.begin(), b.end());
    }

    std::array<std::string, 4> saved_;
    fs::path dir_;
};

// True as soon as any log line contains the fragment; an empty log gives false.
bool logHas(const TQuorConfig& c, const std::string& part) {
    for (const auto& l : c.Log.Lines())
        if (l.find(part) != std::string::npos) return true;
    return false;
}

// Every setting the file holds, compared one by one.
void expectSameStoredSettings(const TQuorConfig& a, const TQuorConfig& b) {
    // Compares the settings one by one, so a failure names the exact field. The year counts and
    // the rate list go through their accessors, not raw fields.
    EXPECT_EQ(a.RunName, b.RunName);
    EXPECT_EQ(a.OptionName, b.OptionName);
    EXPECT_EQ(a.RunDescription, b.RunDescription);
    EXPECT_EQ(a.PWSDataFile, b.PWSDataFile);
    EXPECT_EQ(a.BasePWSDataFile, b.BasePWSDataFile);
    EXPECT_EQ(a.ScenPWSDataFile, b.ScenPWSDataFile);
    EXPECT_EQ(a.EPProbsXL, b.EPProbsXL);
    EXPECT_EQ(a.DiscRateList(), b.DiscRateList());
    EXPECT_EQ(a.DiscRates, b.DiscRates);
    EXPECT_EQ(a.DiscountRate, b.DiscountRate);
    EXPECT_EQ(a.BaseCostSteps, b.BaseCostSteps);
    EXPECT_EQ(a.ScenCostSteps, b.ScenCostSteps);
    EXPECT_EQ(a.BaseVarData, b.BaseVarData);
    EXPECT_EQ(a.ScenVarData, b.ScenVarData);
    EXPECT_EQ(a.VariabilityRun, b.VariabilityRun);
    EXPECT_EQ(a.NumberOfVLoops, b.NumberOfVLoops);
    EXPECT_EQ(a.YearsOfAnalysis(), b.YearsOfAnalysis());
    EXPECT_EQ(a.YearsOfOutput(), b.YearsOfOutput());
    EXPECT_EQ(a.RunOptionOnly, b.RunOptionOnly);
    EXPECT_EQ(a.RunBaselineOnly, b.RunBaselineOnly);
    EXPECT_EQ(a.RunDifference, b.RunDifference);
    EXPECT_EQ(a.RunNoBLAveraging, b.RunNoBLAveraging);
    EXPECT_EQ(a.NoICRCosts, b.NoICRCosts);
    EXPECT_EQ(a.CCTCostEquations, b.CCTCostEquations);
    EXPECT_EQ(a.OutputLeadBins, b.OutputLeadBins);
    EXPECT_EQ(a.Debug, b.Debug);
    EXPECT_EQ(a.UseCompiledCost, b.UseCompiledCost);
    EXPECT_EQ(a.CCTToFull, b.CCTToFull);
    EXPECT_EQ(a.SmallSystemFlexibility, b.SmallSystemFlexibility);
    EXPECT_EQ(a.CCTCostEquationLevel, b.CCTCostEquationLevel);
    EXPECT_EQ(a.BenefitsAll, b.BenefitsAll);
    EXPECT_EQ(a.BenByYear, b.BenByYear);
    EXPECT_EQ(a.IQValueSens, b.IQValueSens);
    EXPECT_EQ(a.IQDRSens, b.IQDRSens);
    EXPECT_EQ(a.CVDDRSens, b.CVDDRSens);
    EXPECT_EQ(a.ChildBLSens, b.ChildBLSens);
    EXPECT_EQ(a.VolLeadProg, b.VolLeadProg);
    EXPECT_EQ(a.SystemType, b.SystemType);
    EXPECT_EQ(a.SmallProxyPop, b.SmallProxyPop);
    EXPECT_EQ(a.PWS90PctBp1, b.PWS90PctBp1);
    EXPECT_EQ(a.PWS90PctBp2, b.PWS90PctBp2);
    EXPECT_EQ(a.SchoolOption, b.SchoolOption);
    EXPECT_EQ(a.RunSysType, b.RunSysType);
    EXPECT_EQ(a.NumberOfTrials, b.NumberOfTrials);
    EXPECT_EQ(a.MeanUncertLevel, b.MeanUncertLevel);
    EXPECT_EQ(a.Seed, b.Seed);
    EXPECT_EQ(a.RevenueYear, b.RevenueYear);
    EXPECT_EQ(a.RevenueInflationFactor, b.RevenueInflationFactor);
    EXPECT_EQ(a.PWSRevenue, b.PWSRevenue);
    EXPECT_EQ(a.EntryPointProbs, b.EntryPointProbs);
    // ASSERT ends the function when the counts differ, before either list is indexed past its end;
    // categories are then compared pairwise by position.
    ASSERT_EQ(a.OCategoryDefs.size(), b.OCategoryDefs.size());
    for (size_t i = 0; i < a.OCategoryDefs.size(); ++i) {
        const TPicked& p = *a.OCategoryDefs[i];
        const TPicked& q = *b.OCategoryDefs[i];
        EXPECT_EQ(p.Name, q.Name);
        EXPECT_EQ(p.Size, q.Size) << i;
        EXPECT_EQ(p.Region, q.Region) << i;
        EXPECT_EQ(p.Owner, q.Owner) << i;
        EXPECT_EQ(p.Source, q.Source) << i;
    }
}

// Gives every stored setting a value other than its default.
void changeEverything(TQuorConfig& c) {
    // Each value differs from its default, so a Load that skipped a key would leave the changed
    // value and fail the comparison.
    c.RunName = "Changed run";
    c.OptionName = "Option B";
    // The '=' signs check that a stored value keeps everything after the first '=' of its line.
    c.RunDescription = "A description, with = signs";
    c.PWSDataFile = "C:\\Inputs\\inventory.xlsx";
    c.BasePWSDataFile = "b.csv";
    c.ScenPWSDataFile = "s.csv";
    c.EPProbsXL = "ep.xls";
    // Set through SetDiscRateList so the text and DiscRates change together; the blank-separated
    // form also shows the list text is kept as written.
    c.SetDiscRateList("0.02 0.05 0.1");
    c.DiscountRate = 0.07;
    c.BaseCostSteps = "bcs.xlsx";
    c.ScenCostSteps = "scs.xlsx";
    c.BaseVarData = "bv.accdb";
    c.ScenVarData = "sv.accdb";
    c.VariabilityRun = false;
    c.NumberOfVLoops = 5;
    c.RunOptionOnly = true;
    c.RunBaselineOnly = true;
    c.RunDifference = false;
    c.RunNoBLAveraging = true;
    c.NoICRCosts = false;
    c.CCTCostEquations = "cct.xlsx";
    c.OutputLeadBins = true;
    c.Debug = true;
    c.UseCompiledCost = true;
    c.CCTToFull = true;
    c.SmallSystemFlexibility = false;
    c.CCTCostEquationLevel = "High";
    c.BenefitsAll = true;
    c.BenByYear = true;
    c.IQValueSens = 1;
    c.IQDRSens = 2;
    c.CVDDRSens = 3;
    c.ChildBLSens = 4;
    c.VolLeadProg = 1;
    c.SystemType = sysNTNC;
    c.SmallProxyPop = 10000;
    c.PWS90PctBp1 = 5;
    c.PWS90PctBp2 = 20;
    c.SchoolOption = "school_2a";
    c.RunSysType = "NTNCWS";
    c.NumberOfTrials = 7;
    c.MeanUncertLevel = true;
    c.Seed = -12;
    c.RevenueYear = 2010;
    c.RevenueInflationFactor = 1.025;
    // A tiny value and, below, 1/3 (not exactly representable) check that the binary tables
    // round-trip bit for bit.
    c.PWSRevenue[1][8] = 1e-7;
    c.EntryPointProbs[1][7][50] = 0.125;
    c.EntryPointProbs[0][0][1] = 1.0 / 3.0;
    // Shrinks the 76 default categories to three; the third gets extra flags and a UTF-8 name to
    // exercise the category encoding.
    c.OCategoryDefs.resize(3);
    c.OCategoryDefs[2]->Region[10] = true;
    c.OCategoryDefs[2]->Size[11] = true;
    c.OCategoryDefs[2]->Name = "\xC3\xA9t\xC3\xA9";
}

}  // namespace

// ---------------------------------------------------------------- defaults

TEST_F(ConfigTest, Defaults) {
    TQuorConfig c;
    EXPECT_EQ(c.RunName, "Run Name");
    EXPECT_EQ(c.OptionName, "Option Name");
    EXPECT_EQ(c.RunDescription, "");
    // Every default path is DataFolder followed by a file name; with SetUp's folder this gives
    // /quor/data/....
    EXPECT_EQ(c.PWSDataFile, "/quor/data/Nereon CWS 2016 Q3.xlsx");
    EXPECT_EQ(c.BasePWSDataFile, "/quor/data/Baseline_NoRep.csv");
    EXPECT_EQ(c.ScenPWSDataFile, "/quor/data/VeskNoRep.csv");
    EXPECT_EQ(c.EPProbsXL, "/quor/data/CWSEntryPointProbs.xls");
    EXPECT_EQ(c.BaseCostSteps, "/quor/data/Baseline_costing_inputs.xlsx");
    EXPECT_EQ(c.ScenCostSteps, "/quor/data/CWS_Brevik_costing_inputs.xlsx");
    EXPECT_EQ(c.BaseVarData, "/quor/data/Baseline_DataRequest.accdb");
    EXPECT_EQ(c.ScenVarData, "/quor/data/Vesk_DataRequest_VLS.accdb");
    EXPECT_EQ(c.CCTCostEquations, "/quor/data/CCTCostEquations.xlsx");
    EXPECT_EQ(c.OccurrenceMapFileXL, "/quor/data/State_DefaultRegion.xls");
    EXPECT_EQ(c.DiscRateList(), "0.03,0.07");
    EXPECT_EQ(c.DiscRates, (TDoubleArray{0.03, 0.07}));
    EXPECT_EQ(c.DiscountRate, 0.03);
    EXPECT_EQ(c.YearsOfAnalysis(), 60);
    EXPECT_EQ(c.YearsOfOutput(), 35);
    EXPECT_EQ(c.QuantilePoints, (TDoubleArray{0.1, 0.25, 0.51, 0.75, 0.9}));
    EXPECT_EQ(c.UncQuantilePoints, (TDoubleArray{0.01, 0.05, 0.95, 0.99}));
    EXPECT_EQ(c.QuantilePrecision, 0.01);
    EXPECT_EQ(c.fBaseYear, 2016);
    EXPECT_TRUE(c.VariabilityRun);
    EXPECT_TRUE(c.RunDifference);
    EXPECT_TRUE(c.NoICRCosts);
    EXPECT_TRUE(c.SmallSystemFlexibility);
    EXPECT_FALSE(c.RunOptionOnly || c.RunBaselineOnly || c.RunNoBLAveraging || c.OutputLeadBins ||
                 c.Debug || c.UseCompiledCost || c.CCTToFull || c.BenefitsAll || c.BenByYear ||
                 c.MeanUncertLevel);
    EXPECT_EQ(c.NumberOfVLoops, 1);
    EXPECT_EQ(c.SystemType, sysCWS);
    EXPECT_EQ(c.SmallProxyPop, 3300);
    EXPECT_EQ(c.PWS90PctBp1, 10);
    EXPECT_EQ(c.PWS90PctBp2, 15);
    EXPECT_EQ(c.NumberOfTrials, 0);
    EXPECT_EQ(c.Seed, 0);
    EXPECT_EQ(c.RevenueYear, 2006);
    EXPECT_EQ(c.RevenueInflationFactor, 1.03);
    EXPECT_EQ(c.IQValueSens + c.IQDRSens + c.CVDDRSens + c.ChildBLSens + c.VolLeadProg, 0);
    for (double v : c.PWSBinCount.Data()) EXPECT_EQ(v, 0.0);
    // 2 x 60 x 9 x 2 x 3 = 6480 cells; these are the inclusive upper bounds that BinCountTable
    // checks on each index.
    EXPECT_EQ(c.PWSBinCount.Data().size(), 2u * 60 * 9 * 2 * 3);
    for (const auto& s : c.EntryPointProbs)
        for (const auto& z : s)
            for (double v : z) EXPECT_EQ(v, 0.0);
    // Building a config writes nothing to its log.
    EXPECT_EQ(c.Log.Count(), 0u);
    EXPECT_TRUE(c.OccMap.empty());
}

TEST_F(ConfigTest, FlowCoefficientRecords) {
    TQuorConfig c;
    const struct {
        int o, s, k;
        const char* name;
        double v;
        const char* dname;
        double dv;
    } cases[] = {
        {1, 1, 1, "PubGroundA", 0.08575, "D_PubGroundA", 0.54992},
        {1, 1, 2, "PubGroundB", 1.05839, "D_PubGroundB", 0.95538},
        {1, 2, 1, "PubSurfA", 0.14004, "D_PubSurfA", 0.59028},
        {1, 2, 2, "PubSurfB", 0.99703, "D_PubSurfB", 0.94573},
        {2, 1, 1, "PrivGroundA", 0.0667, "D_PrivGroundA", 0.41682},
        {2, 1, 2, "PrivGroundB", 1.06284, "D_PrivGroundB", 0.96078},
        {2, 2, 1, "PrivSurfA", 0.09036, "D_PrivSurfA", 0.35674},
        {2, 2, 2, "PrivSurfB", 1.03338, "D_PrivSurfB", 0.96188},
    };
    // The tables are indexed from 1 on every axis: ownership 1..2, source 1..2 and coefficient
    // 1..2. DFlowVars holds the paired D_ record for each cell.
    for (const auto& t : cases) {
        const TSWVar& f = c.FlowVars[static_cast<size_t>(t.o)][static_cast<size_t>(t.s)][static_cast<size_t>(t.k)];
        const TSWVar& d = c.DFlowVars[static_cast<size_t>(t.o)][static_cast<size_t>(t.s)][static_cast<size_t>(t.k)];
        EXPECT_EQ(f.Name, t.name);
        // The record's value, point value and first parameter all hold the same coefficient, and
        // every record uses the same distribution code.
        EXPECT_EQ(f.V, t.v);
        EXPECT_EQ(f.PointValue, t.v);
        EXPECT_EQ(f.Parm1, t.v);
        EXPECT_EQ(f.Distribution, 299);
        EXPECT_EQ(d.Name, t.dname);
        EXPECT_EQ(d.V, t.dv);
        EXPECT_EQ(d.Distribution, 299);
    }
}

TEST_F(ConfigTest, DefaultCategories) {
    TQuorConfig c;
    // 76 = 4 single-flag categories + 2 owners x 2 system types x 2 sources x 9 size classes (72).
    ASSERT_EQ(c.OCategoryDefs.size(), 76u);
    // Worked names.
    const std::pair<int, const char*> named[] = {
        {1, "  1) CWS"},
        {2, "  2) NTNCWS"},
        {3, "  3) Private"},
        {4, "  4) Public"},
        {5, "  5) Less than 100,Private,Ground,CWS"},
        {13, " 13) Greater than 1000000,Private,Ground,CWS"},
        {14, " 14) Less than 100,Private,Surface,CWS"},
        {23, " 23) Less than 100,Private,Ground,NTNCWS"},
        {41, " 41) Less than 100,Public,Ground,CWS"},
        {76, " 76) Greater than 1000000,Public,Surface,NTNCWS"},
    };
    for (const auto& [pos, name] : named) EXPECT_EQ(c.OCategoryDefs[static_cast<size_t>(pos - 1)]->Name, name);

    const char* sizeNames[] = {"Less than 100", "100 to 500", "500 to 1000", "1000 to 3300", "3300 to 10000",
                               "10000 to 50000", "50000 to 100000", "100000 to 1000000", "Greater than 1000000"};
    const char* sizeFilters[] = {"(Population<=100)",
                                 "(Population>100) AND (Population<=500)",
                                 "(Population>500) AND (Population<=1000)",
                                 "(Population>1000) AND (Population<=3300)",
                                 "(Population>3300) AND (Population<=10000)",
                                 "(Population>10000) AND (Population<=50000)",
                                 "(Population>50000) AND (Population<=100000)",
                                 "(Population>100000) AND (Population<=1000000)",
                                 "Population>1000000"};
    const char* owners[] = {"Private", "Public"};
    const char* sources[] = {"Ground", "Surface"};
    const char* sourceCodes[] = {"GW", "SW"};
    const char* types[] = {"CWS", "NTNCWS"};
    for (int o = 1; o <= 2; ++o)
        for (int t = 1; t <= 2; ++t)
            for (int s = 1; s <= 2; ++s)
                for (int z = 1; z <= 9; ++z) {
                    // Owner is outermost (36 per owner), then system type (18), then source (9),
                    // with size fastest. Example: o=1, t=2, s=1, z=1 gives 5 + 18 = 23, matching "
                    // 23) Less than 100,Private,Ground,NTNCWS"; o=t=s=2, z=9 gives 5 + 36 + 18 + 9
                    // + 8 = 76.
                    const int pos = 5 + 36 * (o - 1) + 18 * (t - 1) + 9 * (s - 1) + (z - 1);
                    const TPicked& p = *c.OCategoryDefs[static_cast<size_t>(pos - 1)];
                    char num[8];
                    // %3d right-aligns the number in three columns, so 5 prints as "  5) " and 23
                    // as " 23) ".
                    std::snprintf(num, sizeof num, "%3d) ", pos);
                    EXPECT_EQ(p.Name, std::string(num) + sizeNames[z - 1] + "," + owners[o - 1] + "," +
                                          sources[s - 1] + "," + types[t - 1]);
                    // Clause order is size, ownership, source and system type; the source uses its
                    // short code GW or SW, while the name uses Ground or Surface.
                    EXPECT_EQ(p.GetFilter(), std::string("(") + sizeFilters[z - 1] + ") AND ((Ownership='" +
                                                 owners[o - 1] + "')) AND ((SourceWater='" + sourceCodes[s - 1] +
                                                 "')) AND ((SystemType='" + types[t - 1] + "'))");
                }
    // The first four categories each set a single flag, so their filter has a single clause.
    EXPECT_EQ(c.OCategoryDefs[0]->GetFilter(), "((SystemType='CWS'))");
    EXPECT_EQ(c.OCategoryDefs[1]->GetFilter(), "((SystemType='NTNCWS'))");
    EXPECT_EQ(c.OCategoryDefs[2]->GetFilter(), "((Ownership='Private'))");
    EXPECT_EQ(c.OCategoryDefs[3]->GetFilter(), "((Ownership='Public'))");
}

TEST_F(ConfigTest, RenumberCategories) {
    TQuorConfig c;
    c.OCategoryDefs.clear();
    // The names cover a missing ')', a leading number, nothing after ')', a non-blank after ')', a
    // multibyte name and plain text.
    const char* names[] = {"CWS", " 12) Public", "a)", "x)yz", "7) \xC3\xA9t\xC3\xA9", "no number"};
    for (const char* n : names) {
        c.OCategoryDefs.push_back(std::make_unique<TPicked>());
        c.OCategoryDefs.back()->Name = n;
    }
    // Per the expected names, text up to the first ')' is dropped together with the one character
    // after it, whatever that character is. "x)yz" therefore keeps only "z" and "a)" keeps
    // nothing, while a name with no ')' is kept whole.
    c.RenumberCategories();
    const char* expected[] = {"  1) CWS", "  2) Public", "  3) ", "  4) z", "  5) \xC3\xA9t\xC3\xA9", "  6) no number"};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(c.OCategoryDefs[i]->Name, expected[i]);
    // A second pass must give the same names, because it strips the prefix the first pass added.
    c.RenumberCategories();
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(c.OCategoryDefs[i]->Name, expected[i]) << "twice";
    // Width: one blank from 10 to 99, none from 100 on.
    while (c.OCategoryDefs.size() < 1000) {
        c.OCategoryDefs.push_back(std::make_unique<TPicked>());
        c.OCategoryDefs.back()->Name = "n";
    }
    c.RenumberCategories();
    EXPECT_EQ(c.OCategoryDefs[9]->Name, " 10) n");
    EXPECT_EQ(c.OCategoryDefs[98]->Name, " 99) n");
    EXPECT_EQ(c.OCategoryDefs[99]->Name, "100) n");
    // 1000 is wider than three columns and so gets no leading blank.
    EXPECT_EQ(c.OCategoryDefs[999]->Name, "1000) n");
}

// ---------------------------------------------------------------- lookups

TEST_F(ConfigTest, CostOfCapitalAndRevenue) {
    TQuorConfig c;
    // The brackets close at their top value: 99.9 still uses the first rate and 100 starts the
    // second; 500 keeps 0.039 while 501 moves to 0.032. Anything above 1000000 keeps the last
    // rate.
    const std::pair<double, double> publicCapital[] = {
        {0, 0.006},  {99, 0.006},  {99.9, 0.006}, {100, 0.039},    {500, 0.039},    {501, 0.032},
        {3300, 0.032}, {3301, 0.039}, {10000, 0.039}, {10001, 0.041}, {50000, 0.041}, {50001, 0.042},
        {100000, 0.042}, {100001, 0.037}, {500000, 0.037}, {500001, 0.043}, {1000000, 0.043}, {1000001, 0.043}};
    for (const auto& [pop, v] : publicCapital) EXPECT_DOUBLE_EQ(c.GetCostOfCapital(oPublic, pop), v) << pop;
    const std::pair<double, double> privateCapital[] = {{50, 0.054}, {100, 0.073}, {3000, 0.065},
                                                        {200000, 0.036}, {2000000, 0.062}};
    for (const auto& [pop, v] : privateCapital) EXPECT_DOUBLE_EQ(c.GetCostOfCapital(oPrivate, pop), v) << pop;

    // 1.03^10 (the default years 2006 to 2016) = 1.3439163793441222.
    const double f = 1.3439163793441222;
    const struct {
        TOwnership o;
        double pop, table;
    } revenue[] = {{oPublic, 50, 9.17},   {oPublic, 100, 4.56},    {oPublic, 1000, 4.24},
                   {oPublic, 600000, 2.39}, {oPrivate, 99, 4.19},   {oPrivate, 75000, 3.2},
                   {oPrivate, 5e6, 2.41}};
    for (const auto& r : revenue) EXPECT_NEAR(c.GetAvgRevenue(r.o, r.pop), r.table * f, 1e-12) << r.pop;
    // 9.17 x 1.3439... = 12.3237, the table value inflated to the base year.
    EXPECT_NEAR(c.GetAvgRevenue(oPublic, 50), 12.3237, 1e-4);
    c.RevenueYear = 2016;
    // Equal years give exponent 0, so the table value comes back as is.
    EXPECT_DOUBLE_EQ(c.GetAvgRevenue(oPublic, 50), 9.17);
    c.RevenueYear = 2018;  // a revenue year after the base year deflates
    // 2018 gives exponent -2, so the value is divided by 1.03^2.
    EXPECT_NEAR(c.GetAvgRevenue(oPublic, 50), 9.17 / (1.03 * 1.03), 1e-12);
}

TEST_F(ConfigTest, Flows) {
    TQuorConfig c;
    // Expected values computed with Python from the coefficients.
    const struct {
        // ep is the entry point and pop the population. o is 0-based and s 1-based: GetFlows(0, 1,
        // ...) reads FlowVars[1][1], as the doubling check below shows.
        int ep, o, s, pop;
        double a, d;
    } cases[] = {
        {1, 0, 1, 1000, 0.12835243988849376, 0.4040540970368146},
        {1, 0, 1, 100000, 16.795159349824136, 33.59031869964827},
        {1, 1, 2, 500, 0.05559527020403031, 0.14074632884290494},
        {1, 1, 2, 2000000, 293.31522016840785, 586.6304403368157},
        {3, 0, 2, 3300, 0.1503816344937597, 0.4183126540161454},
        {2, 1, 1, 50, 0.0021322057866590117, 0.008938300563490155},
    };
    for (const auto& t : cases) {
        double a = -1, d = -1;
        // GetFlows is compared only for entry point 1; GetFlowsEp must agree with it there.
        if (t.ep == 1) {
            c.GetFlows(t.o, t.s, t.pop, a, d);
            EXPECT_NEAR(a, t.a, 1e-12 * t.a) << t.pop;
            EXPECT_NEAR(d, t.d, 1e-12 * t.d) << t.pop;
        }
        c.GetFlowsEp(t.ep, t.o, t.s, t.pop, a, d);
        EXPECT_NEAR(a, t.a, 1e-12 * t.a) << t.pop;
        EXPECT_NEAR(d, t.d, 1e-12 * t.d) << t.pop;
    }
    double a = 0, d = 0;
    // Entry point 0 yields infinite flows rather than throwing.
    c.GetFlowsEp(0, 0, 1, 1000, a, d);
    EXPECT_TRUE(std::isinf(a));
    EXPECT_TRUE(std::isinf(d));
    // A flow coefficient changed in the table changes the lookup.
    c.FlowVars[1][1][1].V *= 2;
    c.GetFlows(0, 1, 1000, a, d);
    EXPECT_NEAR(a, 2 * 0.12835243988849376, 1e-12);
    // Ownership outside 0..1 or source outside 1..2 throws std::out_of_range instead of indexing
    // past the table.
    for (auto [o, s] : {std::pair{2, 1}, std::pair{-1, 1}, std::pair{0, 0}, std::pair{0, 3}}) {
        EXPECT_THROW(c.GetFlows(o, s, 100, a, d), std::out_of_range) << o << "," << s;
    }
}

TEST_F(ConfigTest, BinCountTable) {
    TQuorConfig c;
    // All five indices are 1-based with the inclusive upper bounds (2, 60, 9, 2, 3). The all-max
    // cell is the last stored element and the all-one cell the first.
    c.PWSBinCount(2, 60, 9, 2, 3) += 1.5;
    c.PWSBinCount(1, 1, 1, 1, 1) = 2;
    EXPECT_EQ(c.PWSBinCount(2, 60, 9, 2, 3), 1.5);
    EXPECT_EQ(c.PWSBinCount.Data().back(), 1.5);
    EXPECT_EQ(c.PWSBinCount.Data().front(), 2.0);
    // Each of the five indices is bounds-checked on its own.
    EXPECT_THROW(c.PWSBinCount(3, 1, 1, 1, 1), std::out_of_range);
    EXPECT_THROW(c.PWSBinCount(1, 61, 1, 1, 1), std::out_of_range);
    EXPECT_THROW(c.PWSBinCount(1, 1, 0, 1, 1), std::out_of_range);
    EXPECT_THROW(c.PWSBinCount(1, 1, 1, 1, 4), std::out_of_range);
    // Clear zeroes every cell but keeps the table's size.
    c.PWSBinCount.Clear();
    EXPECT_EQ(c.PWSBinCount(2, 60, 9, 2, 3), 0.0);
}

// ---------------------------------------------------------------- discount-rate list

TEST_F(ConfigTest, DiscRateList) {
    const struct {
        const char* text;
        bool accepted;
        TDoubleArray rates;
    } cases[] = {
        {"0.03,0.07", true, {0.03, 0.07}},
        {"0.05", true, {0.05}},
        {"0.02 0.05  0.1", true, {0.02, 0.05, 0.1}},
        {" 0.02 , 0.05 ", true, {0.02, 0.05}},
        {"\"0.04\",0.06", true, {0.04, 0.06}},
        {"", true, {}},
        {"0,03", true, {0.0, 3.0}},  // the comma splits: "0" and "03"
        {"0.03,x,0.07", false, {}},
        {"0.03,", false, {}},
        {"0.03,,0.07", false, {}},
        {"3%", false, {}},
    };
    // A fresh config per case, so a rejected list leaves the defaults 0.03 and 0.07 to compare
    // against.
    for (const auto& t : cases) {
        TQuorConfig c;
        c.SetDiscRateList(t.text);
        if (t.accepted) {
            // Accepted text is stored verbatim, with blanks and quotes, and is not rewritten from
            // the parsed rates.
            EXPECT_EQ(c.DiscRateList(), t.text);
            EXPECT_EQ(c.DiscRates, t.rates) << t.text;
            EXPECT_EQ(c.Log.Count(), 0u);
        } else {
            // Both the text and the rates stay as they were, and the log says so.
            EXPECT_EQ(c.DiscRateList(), "0.03,0.07") << t.text;
            EXPECT_EQ(c.DiscRates, (TDoubleArray{0.03, 0.07})) << t.text;
            // A rejection writes exactly one log line, which quotes the text it refused.
            ASSERT_EQ(c.Log.Count(), 1u) << t.text;
            EXPECT_NE(c.Log.Lines()[0].find(std::string("\"") + t.text + "\""), std::string::npos);
        }
    }
}

TEST(SplitCommaOrBlankText, Items) {
    const struct {
        const char* text;
        std::vector<std::string> items;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a,b", {"a", "b"}},
        {"a b\tc", {"a", "b", "c"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"\"a b\",\"c,d\"", {"a b", "c,d"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"  a , b  ", {"a", "b"}},
    };
    // Commas and whitespace both separate items, and blanks around an item are trimmed.
    // Consecutive commas yield an empty item, which is why "0.03,,0.07" is rejected above, but a
    // run of blanks does not. Quotes group text containing separators, and a doubled quote stands
    // for one quote.
    for (const auto& c : cases) EXPECT_EQ(SplitCommaOrBlankText(c.text), c.items) << c.text;
}

// ---------------------------------------------------------------- the file

TEST_F(ConfigTest, SaveOfDefaultsMatchesGoldenFile) {
    TQuorConfig c;
    const std::string out = path("default.kvc");
    // Written into the per-test folder, never over the fixture.
    c.Save(out);
    const std::string golden = readText(kFixtures + "default.kvc");
    const std::string written = readText(out);
    // The size check gives a short message first; the byte comparison below reports where the two
    // files first differ, found with std::mismatch.
    EXPECT_EQ(written.size(), golden.size());
    EXPECT_TRUE(written == golden) << "first difference at byte "
                                   << std::distance(golden.begin(), std::mismatch(golden.begin(), golden.end(),
                                                                                  written.begin(), written.end())
                                                                        .first);
    // Worked figures of the stored form.
    EXPECT_NE(written.find("[PWSRevenue]\r\nData=D7A3703D0A572240"), std::string::npos);
    EXPECT_NE(written.find("[Categories]\r\nData=4C000000" "10000000" "2000200031002900200043005700530000"),
              std::string::npos);
    // Saving again over the file changes nothing.
    c.Save(out);
    EXPECT_TRUE(readText(out) == golden);
}

TEST_F(ConfigTest, LoadOfGoldenFileGivesEverySetting) {
    TQuorConfig defaults;
    // DataFolder changes after the defaults are built. Loaded paths that still equal the defaults
    // therefore came from the file, not from the current folder.
    DataFolder = "/elsewhere/data/";
    TQuorConfig c;
    // Every setting is changed first, so any key that Load failed to read shows up as a
    // difference.
    changeEverything(c);
    c.Load(kFixtures + "default.kvc");
    expectSameStoredSettings(c, defaults);
    EXPECT_EQ(c.Log.Count(), 0u);
    // The stored categories lack their system-type flags: the first two have
    // no flag left and so the empty filter.
    ASSERT_EQ(c.OCategoryDefs.size(), 76u);
    EXPECT_EQ(c.OCategoryDefs[0]->Name, "  1) CWS");
    EXPECT_EQ(c.OCategoryDefs[0]->GetFilter(), "");
    EXPECT_EQ(c.OCategoryDefs[1]->GetFilter(), "");
    EXPECT_EQ(c.OCategoryDefs[2]->GetFilter(), "((Ownership='Private'))");
    // Compared with DefaultCategories, the same category has lost its system-type clause.
    EXPECT_EQ(c.OCategoryDefs[4]->GetFilter(),
              "((Population<=100)) AND ((Ownership='Private')) AND ((SourceWater='GW'))");
}

TEST_F(ConfigTest, ChangedSettingsRoundTrip) {
    TQuorConfig c;
    changeEverything(c);
    const std::string file = path("changed.kvc");
    c.Save(file);
    TQuorConfig back;
    back.Load(file);
    expectSameStoredSettings(back, c);
    EXPECT_EQ(back.OCategoryDefs[2]->Name, "\xC3\xA9t\xC3\xA9");
    // The system-type flag of the first category does not survive the save and load.
    EXPECT_FALSE(back.OCategoryDefs[0]->SysType[1]);
    EXPECT_EQ(back.Log.Count(), 0u);
    const std::string text = readText(file);
    // Backslash paths and the other values are written as plain key=value text; SystemType is
    // stored as its integer, 1 for sysNTNC.
    EXPECT_NE(text.find("\r\nPWSDataFile=C:\\Inputs\\inventory.xlsx\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nDiscRateList=0.02 0.05 0.1\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nSeed=-12\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nRevenueInflationFactor=1.025\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nSystemType=1\r\n"), std::string::npos);
}

namespace {

// Builds a double whose listed bytes (index 0 = least significant on this host) are replaced. It
// gives the expected value when Load overwrites only part of a cell.
double withBytes(double v, std::initializer_list<std::pair<int, uint8_t>> bytes) {
    uint8_t b[8];
    std::memcpy(b, &v, 8);  // the test host is little-endian, like the file
    for (auto [i, x] : bytes) b[i] = x;
    double r;
    std::memcpy(&r, b, 8);
    return r;
}

}  // namespace

// The entry-point table is all zeros in the golden file, so its order is
// pinned here: 800 doubles, ground water first, then size class 0..7, then
// k = 1..50 fastest; cell (source, size, k) starts at byte
// 8 x (400 source + 50 size + k - 1).
TEST_F(ConfigTest, EntryPointTableOrderInTheFile) {
    struct Cell {
        int source, size, k;
        double v;
        const char* hex;  // little-endian IEEE 754, worked out with Python's struct
    };
    const Cell cells[] = {{1, 7, 50, 0.125, "000000000000C03F"},
                          {0, 3, 2, 0.5, "000000000000E03F"},
                          {1, 0, 1, 0.25, "000000000000D03F"},
                          {0, 1, 1, 0.75, "000000000000E83F"}};
    // Each double is 8 bytes, or 16 hex characters. Example: (1, 7, 50) gives 400 + 350 + 49 =
    // 799, so 799 x 16 = 12784, the last 16 of the 12800 characters; (0, 3, 2) gives 151 x 16 =
    // 2416.
    auto offset = [](const Cell& c) { return 2 * 8 * static_cast<size_t>(400 * c.source + 50 * c.size + c.k - 1); };

    TQuorConfig c;
    for (const Cell& x : cells)
        c.EntryPointProbs[static_cast<size_t>(x.source)][static_cast<size_t>(x.size)][static_cast<size_t>(x.k)] = x.v;
    const std::string file = path("ep.kvc");
    c.Save(file);
    const std::string text = readText(file);
    const std::string key = "[EntryPointProbs]\r\nData=";
    const size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos);
    // Takes the hex text between "Data=" and the end of that line.
    const std::string hex = text.substr(at + key.size(), text.find("\r\n", at + key.size()) - at - key.size());
    // 2 sources x 8 sizes x 50 columns = 800 doubles x 16 hex characters = 12800.
    ASSERT_EQ(hex.size(), 12800u);
    std::string zeros = hex;
    for (const Cell& x : cells) {
        EXPECT_EQ(hex.substr(offset(x), 16), x.hex) << x.source << "/" << x.size << "/" << x.k;
        // Blanking each written cell must leave only zeros, which proves no other cell was
        // written.
        zeros.replace(offset(x), 16, 16, '0');
    }
    EXPECT_EQ(zeros, std::string(12800, '0'));

    // Loading puts each value back in its cell, whatever the table held.
    std::string stored(12800, '0');
    for (const Cell& x : cells) stored.replace(offset(x), 16, x.hex);
    TQuorConfig back;
    // A value the file overwrites with zeros; the count of 4 non-zero cells below proves Load
    // replaced it.
    back.EntryPointProbs[0][0][1] = 9;
    back.Load(writeFile("ep_in.kvc", "[EntryPointProbs]\r\nData=" + stored + "\r\n"));
    int set = 0;
    // k runs 1..50 because column 0 of each row is not part of the stored table.
    for (size_t s = 0; s < 2; ++s)
        for (size_t z = 0; z < 8; ++z)
            for (size_t k = 1; k <= 50; ++k) set += back.EntryPointProbs[s][z][k] != 0;
    EXPECT_EQ(set, 4);
    for (const Cell& x : cells)
        EXPECT_EQ(back.EntryPointProb(x.source, x.size, x.k), x.v) << x.source << "/" << x.size << "/" << x.k;
}

TEST_F(ConfigTest, LoadCases) {
    // The withBytes expectations assume the host byte order matches the file's little-endian
    // doubles.
    static_assert(std::endian::native == std::endian::little);
    struct Case {
        const char* name;
        std::string text;
        std::function<void(const TQuorConfig&)> check;
    };
    const std::vector<Case> cases = {
        {"only some keys",
         "[General]\r\nRunName=Loaded\r\nNumberOfVLoops=4\r\n",
         [](const TQuorConfig& c) {
             EXPECT_EQ(c.RunName, "Loaded");
             EXPECT_EQ(c.NumberOfVLoops, 4);
             // Keys absent from the file keep whatever the config held before Load.
             EXPECT_EQ(c.OptionName, "Option B");  // absent: kept
             EXPECT_EQ(c.DiscountRate, 0.07);
             EXPECT_EQ(c.SystemType, sysCWS);      // absent: community systems
             EXPECT_TRUE(c.OCategoryDefs.empty()); // absent: no categories
             EXPECT_EQ(c.PWSRevenue[1][8], 1e-7);  // absent: table kept
             EXPECT_EQ(c.Log.Count(), 0u);
         }},
        {"hex integer",
         "[General]\nNumberOfVLoops=0x10\nSmallProxyPop=0X20\n[Uncertainty]\nSeed=-5\n",
         [](const TQuorConfig& c) {
             EXPECT_EQ(c.NumberOfVLoops, 16);
             EXPECT_EQ(c.SmallProxyPop, 32);
             EXPECT_EQ(c.Seed, -5);
         }},
        {"Booleans",
         "[General]\r\nDebug=2\r\nVariabilityRun=0\r\nRunDifference=-1\r\nCCTToFull=yes\r\n",
         [](const TQuorConfig& c) {
             EXPECT_TRUE(c.Debug);
             EXPECT_FALSE(c.VariabilityRun);
             EXPECT_TRUE(c.RunDifference);
             EXPECT_TRUE(c.CCTToFull);  // unconvertible: kept
             EXPECT_TRUE(logHas(c, "[General] CCTToFull=yes"));
         }},
        {"bad numbers",
         "[General]\r\nDiscountRate=0,05\r\nNumberOfVLoops=many\r\nYearsOfAnalysis=1.5\r\n"
         "[Valuation]\r\nRevenueInflationFactor=\r\nRevenueYear=99999999999\r\n",
         [](const TQuorConfig& c) {
             EXPECT_EQ(c.DiscountRate, 0.07);
             EXPECT_EQ(c.NumberOfVLoops, 5);
             EXPECT_EQ(c.YearsOfAnalysis(), 60);
             EXPECT_EQ(c.RevenueInflationFactor, 1.025);
             EXPECT_EQ(c.RevenueYear, 2010);
             EXPECT_TRUE(logHas(c, "[General] DiscountRate=0,05"));
             EXPECT_TRUE(logHas(c, "[General] NumberOfVLoops=many"));
             EXPECT_TRUE(logHas(c, "[Valuation] RevenueYear=99999999999"));
         }},
        {"section and key case",
         "[general]\r\nrunname=lower\r\n[VALUATION]\r\nREVENUEYEAR=2001\r\n",
         [](const TQuorConfig& c) {
             EXPECT_EQ(c.RunName, "lower");
             EXPECT_EQ(c.RevenueYear, 2001);
         }},
        {"system types",
         "[General]\r\nSystemType=1\r\n",
         [](const TQuorConfig& c) { EXPECT_EQ(c.SystemType, sysNTNC); }},
        {"bad system type",
         "[General]\r\nSystemType=7\r\n",
         [](const TQuorConfig& c) {
             EXPECT_EQ(c.SystemType, sysCWS);
             EXPECT_TRUE(logHas(c, "SystemType=7"));
         }},
        {"short hex replaces a prefix",
         "[PWSRevenue]\r\nData=000000000000F03F00000000\r\n"
         "[EntryPointProbs]\r\nData=0000000000000040\r\n",
         [](const TQuorConfig& c) {
             EXPECT_EQ(c.PWSRevenue[0][0], 1.0);
             EXPECT_EQ(c.PWSRevenue[0][1], withBytes(4.56, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
             EXPECT_EQ(c.PWSRevenue[0][2], 4.24);
             EXPECT_EQ(c.PWSRevenue[1][8], 1e-7);
             EXPECT_EQ(c.EntryPointProbs[0][0][1], 2.0);
             EXPECT_EQ(c.EntryPointProbs[1][7][50], 0.125);
         }},
        {"bad hex pair gives 0",
         "[PWSRevenue]\r\nData=ZZA3703D0A5722G0\r\n",
         [](const TQuorConfig& c) {
             EXPECT_EQ(c.PWSRevenue[0][0], withBytes(9.17, {{0, 0x00}, {7, 0x00}}));
             EXPECT_EQ(c.PWSRevenue[0][1], 4.56);
         }},
        {"long hex is cut to the table",
         std::string("[PWSRevenue]\r\nData=") + std::string(2 * 144, '0') + "FFFF\r\n",
         [](const TQuorConfig& c) {
             for (const auto& row : c.PWSRevenue)
                 for (double v : row) EXPECT_EQ(v, 0.0);
         }},
        {"Windows paths kept as stored",
         "[General]\r\nBasePWSDataFile=C:\\Model\\data\\Base.csv\r\nEPProbsFile=..\\data\\x.xls\r\n",
         [](const TQuorConfig& c) {
             EXPECT_EQ(c.BasePWSDataFile, "C:\\Model\\data\\Base.csv");
             EXPECT_EQ(c.EPProbsXL, "..\\data\\x.xls");
         }},
        {"bad discount-rate list",
         "[General]\r\nDiscRateList=0.03,x,0.07\r\n",
         [](const TQuorConfig& c) {
             EXPECT_EQ(c.DiscRateList(), "0.02 0.05 0.1");
             EXPECT_EQ(c.DiscRates, (TDoubleArray{0.02, 0.05, 0.1}));
             EXPECT_TRUE(logHas(c, "0.03,x,0.07"));
         }},
        {"categories: too short",
         "[Categories]\r\nData=4C0000\r\n",
         [](const TQuorConfig& c) { EXPECT_TRUE(c.OCategoryDefs.empty()); }},
        {"categories: count 0",
         "[Categories]\r\nData=00000000\r\n",
         [](const TQuorConfig& c) { EXPECT_TRUE(c.OCategoryDefs.empty()); }},
        {"categories: count larger than the bytes",
         // 3 announced; one complete definition "A" with size flag 1, then a cut one.
         "[Categories]\r\nData=03000000" "0200000041000" "1" + std::string(50, '0') + "0200000042\r\n",
         [](const TQuorConfig& c) {
             ASSERT_EQ(c.OCategoryDefs.size(), 1u);
             EXPECT_EQ(c.OCategoryDefs[0]->Name, "A");
             EXPECT_TRUE(c.OCategoryDefs[0]->Size[1]);
             EXPECT_TRUE(logHas(c, "announces 3"));
         }},
        {"categories: negative count",
         "[Categories]\r\nData=FFFFFFFF\r\n",
         [](const TQuorConfig& c) { EXPECT_TRUE(c.OCategoryDefs.empty()); }},
        {"missing file", "",
         [](const TQuorConfig& c) {
             EXPECT_EQ(c.RunName, "Changed run");
             EXPECT_EQ(c.SystemType, sysCWS);
             EXPECT_TRUE(c.OCategoryDefs.empty());
         }},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // Each case starts from changeEverything, so "kept" values are distinguishable from
        // defaults.
        TQuorConfig c;
        changeEverything(c);
        // An empty case text means the file is never written, so Load sees a missing file.
        const std::string file = t.text.empty() ? path("absent.kvc") : writeFile("case.kvc", t.text);
        c.Load(file);
        t.check(c);
    }
}

TEST_F(ConfigTest, ForeignContentSurvivesSave) {
    // A comment line, an unknown key and an unknown section, none of which the config knows about.
    const std::string file = writeFile("foreign.kvc",
                                       "; a comment\r\n"
                                       "[General]\r\n"
                                       "RunSysType=CWS\r\n"
                                       "RunName=Old name\r\n"
                                       "Foreign=keep me\r\n"
                                       "\r\n"
                                       "[Extra]\r\n"
                                       "X=1\r\n"
                                       "\r\n");
    TQuorConfig c;
    c.Load(file);
    EXPECT_EQ(c.RunName, "Old name");
    EXPECT_EQ(c.RunSysType, "CWS");
    c.RunName = "New name";
    c.Save(file);
    const std::string text = readText(file);
    // Keys already present are replaced in place; the foreign ones stay.
    EXPECT_EQ(text.rfind("; a comment\r\n[General]\r\nRunSysType=CWS\r\nRunName=New name\r\nForeign=keep me\r\n"
                         "OptionName=Option Name\r\n",
                         0),
              0u)
        << text.substr(0, 200);
    EXPECT_NE(text.find("\r\n[Extra]\r\nX=1\r\n"), std::string::npos);
    TQuorConfig back;
    back.Load(file);
    EXPECT_EQ(back.RunName, "New name");
    EXPECT_TRUE(back.OCategoryDefs.empty());  // the file held none
}

TEST_F(ConfigTest, FileWithoutCategoriesSavesAnEmptyList) {
    const std::string file = writeFile("nocat.kvc", "[General]\r\nRunName=R\r\n");
    TQuorConfig c;
    c.Load(file);
    EXPECT_TRUE(c.OCategoryDefs.empty());
    c.Save(file);
    // With no categories the section holds only a zero count, which loads back as an empty list.
    EXPECT_NE(readText(file).find("[Categories]\r\nData=00000000\r\n"), std::string::npos);
}

TEST_F(ConfigTest, DescriptionWithLineBreakStaysOneValue) {
    TQuorConfig c;
    // The embedded CRLF and fake section are written inside the value.
    c.RunDescription = "first line\r\n[Categories]\r\nData=00000000";
    const std::string file = path("desc.kvc");
    c.Save(file);
    TQuorConfig back;
    back.Load(file);
    // On load only the first line is the description. The injected [Categories] text does not
    // replace the saved 76-category list.
    EXPECT_EQ(back.RunDescription, "first line");
    EXPECT_EQ(back.OCategoryDefs.size(), 76u);
}

TEST_F(ConfigTest, SaveFailureNamesTheFile) {
    TQuorConfig c;
    const std::string bad = path("missing_folder/sub/x.kvc");
    const std::string msg = errorOf([&] { c.Save(bad); });
    // The error text names the path that could not be written.
    EXPECT_NE(msg.find(bad), std::string::npos) << msg;
}

// ---------------------------------------------------------------- entry-point workbooks

TEST_F(ConfigTest, EntryPointWorkbook) {
    // The entry-point workbook is looked up in DataFolder, with a name that depends on SystemType.
    DataFolder = kFixtures + "ep_ok/";
    TQuorConfig c;
    c.EntryPointProbs[1][6][9] = 5;  // cleared before reading
    // Returns true on success and records the path actually read in EPProbsXL.
    EXPECT_TRUE(c.ConnectExcelEPProbs());
    EXPECT_EQ(c.EPProbsXL, kFixtures + "ep_ok/CWSEntryPointProbs.xls");
    auto row = [&](int s, int z) {
        std::vector<double> v;
        for (int k = 1; k <= 50; ++k) v.push_back(c.EntryPointProb(s, z, k));
        return v;
    };
    auto expectRow = [&](int s, int z, std::vector<double> front) {
        const std::vector<double> got = row(s, z);
        front.resize(50, 0.0);
        for (size_t k = 0; k < 50; ++k) EXPECT_DOUBLE_EQ(got[k], front[k]) << s << "/" << z << " k=" << k + 1;
    };
    expectRow(0, 0, {0.2, 0.8});                           // the repeated row replaced the first
    expectRow(0, 1, {0.25, 0.25, 0.25, 0.25});             // sum 2: halved
    // The sum 1.00005 is within 0.0001 of 1, so the row is kept.
    expectRow(1, 0, {0.9, 0.10005});                       // within 0.0001 of 1: as read
    // The sum is 0.9998, outside the tolerance, so each value is divided by the sum.
    expectRow(1, 2, {0.9 / 0.9998, 0.0998 / 0.9998});      // renormalised
    expectRow(1, 7, std::vector<double>(50, 0.02));        // all 50 columns read
    expectRow(0, 3, {1.0});                                // empty cells read as 0
    expectRow(1, 4, {0.25, 0.75});                         // a number stored as text
    expectRow(1, 6, {});                                   // no row: 0
    EXPECT_EQ(c.EntryPointProbs[1][6][9], 0.0);
    // A log line names the text ss1m.
    EXPECT_TRUE(logHas(c, "ss1m"));
    // The other system type reads the other workbook.
    c.SystemType = sysNTNC;
    // ModelPreCalcs rereads the workbook for the current system type and clears rows the new
    // workbook lacks, as row (0, 1) shows.
    c.ModelPreCalcs();
    EXPECT_EQ(c.EPProbsXL, kFixtures + "ep_ok/NTNCWSEntryPointProbs.xls");
    expectRow(0, 0, {0.0, 1.0});
    expectRow(0, 1, {});
    // Bounds are source 0..1, size 0..7 and column 1..50; each is checked.
    EXPECT_THROW(c.EntryPointProb(2, 0, 1), std::out_of_range);
    EXPECT_THROW(c.EntryPointProb(0, 8, 1), std::out_of_range);
    EXPECT_THROW(c.EntryPointProb(0, 0, 51), std::out_of_range);
}

TEST_F(ConfigTest, EntryPointWorkbookErrors) {
    const struct {
        const char* folder;
        const char* messageStart;
        const char* messagePart;
        std::vector<double> kept;  // ground water ss0_100 after the failure
    } cases[] = {
        {"ep_badsource/", "Invalid Source Water string: gw", "row 3 of ", {0.6, 0.4}},
        {"ep_badsize/", "Invalid System Size string: ss0_50", "row 3 of ", {0.6, 0.4}},
        {"ep_badnumber/", "", "J3", {}},
    };
    // The message starts with the reason and names the row or cell and the workbook. Rows read
    // before the failure stay in the table; the empty messageStart always matches at position 0.
    for (const auto& t : cases) {
        SCOPED_TRACE(t.folder);
        DataFolder = kFixtures + t.folder;
        TQuorConfig c;
        const std::string msg = errorOf([&] { c.ConnectExcelEPProbs(); });
        EXPECT_EQ(msg.rfind(t.messageStart, 0), 0u) << msg;
        EXPECT_NE(msg.find(t.messagePart), std::string::npos) << msg;
        EXPECT_NE(msg.find("CWSEntryPointProbs.xls"), std::string::npos) << msg;
        std::vector<double> kept = t.kept;
        kept.resize(50, 0.0);
        for (int k = 1; k <= 50; ++k) EXPECT_DOUBLE_EQ(c.EntryPointProb(0, 0, k), kept[static_cast<size_t>(k - 1)]);
    }
    // The row read before the bad number stays.
    DataFolder = kFixtures + "ep_badnumber/";
    TQuorConfig c;
    EXPECT_THROW(c.ConnectExcelEPProbs(), WorkbookError);
    EXPECT_EQ(c.EntryPointProb(1, 5, 1), 1.0);

    // A folder that does not exist: the error names the expected workbook.
    DataFolder = path("nowhere") + "/";
    TQuorConfig m;
    m.EntryPointProbs[0][0][1] = 0.5;
    const std::string msg = errorOf([&] { m.ModelPreCalcs(); });
    EXPECT_NE(msg.find("CWSEntryPointProbs.xls"), std::string::npos) << msg;
    // The table was left untouched, so clearing happens only after the workbook opens.
    EXPECT_EQ(m.EntryPointProbs[0][0][1], 0.5);  // nothing read, nothing cleared
    EXPECT_THROW(m.ConnectExcelEPProbs(), WorkbookError);
}

TEST_F(ConfigTest, OccurrenceMap) {
    DataFolder = kFixtures + "occmap/";
    TQuorConfig c;
    // A stale entry that reading must discard: the map is refilled, and "old" then finds no
    // region.
    c.OccMap.emplace_back("old", 1);
    EXPECT_TRUE(c.ConnectExcelOccurrenceMap());
    ASSERT_EQ(c.OccMap.size(), 4u);
    const std::pair<const char*, int32_t> cases[] = {{"CA", 9}, {"ca", 9}, {"TX", 6}, {"NY", 2},
                                                     {"MA", 1}, {"old", -1}, {"", -1}};
    // Codes match without regard to case; unknown and empty codes give -1.
    for (const auto& [code, region] : cases) EXPECT_EQ(c.GetOccRegion(code), region) << code;
}

TEST_F(ConfigTest, DemoWorkbooksInData) {
    // The workbooks shipped in data/ read without a rescale note and give
    // every row of both sources and all eight size classes.
    for (TSystemType type : {sysCWS, sysNTNC}) {
        // The workbooks shipped with the sources, not the fixtures.
        DataFolder = std::string(QUOR_SOURCE_DIR) + "/data/";
        TQuorConfig c;
        c.SystemType = type;
        ASSERT_TRUE(c.ConnectExcelEPProbs());
        for (int s = 0; s < 2; ++s)
            for (int z = 0; z < 8; ++z) {
                double sum = 0;
                for (int k = 1; k <= 50; ++k) sum += c.EntryPointProb(s, z, k);
                EXPECT_NEAR(sum, 1.0, 1e-4) << s << "/" << z;
                // Every row sums to 1 within 0.0001 and has a positive first column.
                EXPECT_GT(c.EntryPointProb(s, z, 1), 0.0);
            }
        EXPECT_EQ(c.Log.Count(), 0u);
    }
}

// Unlike a missing file, a path that exists but cannot be read throws an error naming it. Every
// setting, including the 76 default categories, is left as it was.
TEST_F(ConfigTest, UnreadableFileRaisesAndKeepsSettings) {
    // A folder where the file should be cannot be read as a configuration.
    fs::create_directories(path("folder.kvc"));
    TQuorConfig c;
    c.RunName = "kept";
    const std::string msg = errorOf([&] { c.Load(path("folder.kvc")); });
    EXPECT_NE(msg.find("folder.kvc"), std::string::npos) << msg;
    EXPECT_EQ(c.RunName, "kept");
    EXPECT_EQ(c.OCategoryDefs.size(), 76u);
}
