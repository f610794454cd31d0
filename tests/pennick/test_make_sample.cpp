// Make Sample over the fixture inventory and constant variable databases:
// the two samples' layout and values, the pair walked by the model's
// reader, reproducible bytes, failures that leave earlier files untouched,
// refused targets, saved bins and the option writer's input checks.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <regex>

#include "apps/pennick/pws_replicator.h"
#include "apps/pennick/sample_steps.h"
#include "common/sample_text.h"
#include "common/cost_vars.h"
#include "common/pws_records.h"
#include "common/quor_config.h"
#include "pennick_world.h"
#include "platform/numtext.h"
#include "platform/random.h"

using namespace quor;
using namespace quor::pennicktest;

namespace {

// The costing-step set of a side, with the calls recorded and an optional
// failure at the n-th option variable resolution.
class SpySteps : public TSampleSteps {
public:
    // sources: where the source index of every p-value call goes (the
    // steps are released when Make Sample ends).
    SpySteps(TCostVars& vars, const std::string& workbook, bool isBaseline, int failAtResolve,
             std::vector<int32_t>* sources = nullptr)
        : sources_(sources), inner_(CostingSampleSteps(vars, workbook, isBaseline)), failAt_(failAtResolve) {}
    // Each override forwards to the real step set. Only the p-value call and the column-taking
    // resolution add behaviour.
    TCostVars& CostVars() override { return inner_->CostVars(); }
    void DetermineSystemPValues(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType, bool p01,
                                const std::string& id, bool base) override {
        // Records the source index before forwarding. A test can then compare sources per record
        // in call order against the rows of the written sample.
        if (sources_) sources_->push_back(aSrc);
        inner_->DetermineSystemPValues(aSz, aSrc, aLSL, aCCT, aType, p01, id, base);
    }
    const TPWS_p_valuesRec& PWS_p_values() const override { return inner_->PWS_p_values(); }
    void ResolveDatabaseVariables(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f,
                                  int32_t g) override {
        inner_->ResolveDatabaseVariables(a, b, c, d, e, f, g);
    }
    // Only this overload is counted, so failAtResolve refers to option-variable resolutions that
    // come with column data.
    void ResolveDatabaseVariables(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g,
                                  const std::vector<std::string>& cols,
                                  const std::vector<std::string>& data) override {
        // The counter is incremented before the comparison, so its first value is 1. A
        // failAtResolve of 0 therefore never throws, and 5 throws on the fifth call without
        // forwarding it.
        if (++resolved_ == failAt_) throw std::runtime_error("resolution failed on purpose");
        inner_->ResolveDatabaseVariables(a, b, c, d, e, f, g, cols, data);
    }
    const TDoubleArray& Variables() const override { return inner_->Variables(); }
    const TDoubleArray& RawVariables() const override { return inner_->RawVariables(); }
    int32_t AssignNewBinBaseline(int32_t CCT, int32_t LSL) override { return inner_->AssignNewBinBaseline(CCT, LSL); }
    int32_t AssignNewBinOption(int32_t CCT, int32_t LSL, const std::string& o) override {
        return inner_->AssignNewBinOption(CCT, LSL, o);
    }
private:
    // Not owned and may be null; when set, it must outlive Make Sample's use of these steps.
    std::vector<int32_t>* sources_;
    // The costing-step set every call is forwarded to, built from the same variables, workbook and
    // side.
    std::unique_ptr<TSampleSteps> inner_;
    int failAt_;
    int resolved_ = 0;
};

// The writers' per-record draws made straight from the variable set; only
// the lead-bin class draws come from a costing-step set.
class PlainDraws : public TSampleSteps {
public:
    // Both value arrays start zeroed, sized to the variable count. set_ is still a full
    // costing-step set, so the draws it takes while loading and for lead-bin classes stay
    // identical to a run without this class.
    PlainDraws(TCostVars& vars, const std::string& workbook, bool isBaseline)
        : vars_(vars), set_(CostingSampleSteps(vars, workbook, isBaseline)),
          variables_(static_cast<size_t>(vars.Count()), 0.0), rawVariables_(static_cast<size_t>(vars.Count()), 0.0) {}
    TCostVars& CostVars() override { return vars_; }
    void DetermineSystemPValues(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType, bool p01,
                                const std::string& id, bool base) override {
        // Identifiers starting "OH2504412" get p_lsl 1 with no call into the variables. Every
        // other record rounds the variables' p_lsl to an integer.
        if (id.starts_with("OH2504412")) {
            pValues_.p_lsl = 1;
        } else {
            const auto r = roundToInt32(vars_.Calculate_p_lsl(aSz, aSrc, aLSL, aCCT, aType, p01, base));
            // ASSERT_TRUE inside a void method only returns from this method on failure; the test
            // is still marked failed.
            ASSERT_TRUE(r.has_value());
            pValues_.p_lsl = *r;
        }
        // The rounded p_lsl is passed on, so the remaining probability values are computed from it
        // and not from the unrounded draw.
        vars_.Calculate_pws_p_values(aSz, aSrc, pValues_.p_lsl, aCCT, aType, p01, pValues_, base);
    }
    const TPWS_p_valuesRec& PWS_p_values() const override { return pValues_; }
    void ResolveDatabaseVariables(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f,
                                  int32_t g) override {
        // Fills both arrays straight from the variable set, with the remaining arguments fixed, in
        // place of the step set's own resolution.
        vars_.FillValueArray(variables_, rawVariables_, a, b, c, d, e, 1, f, g, true, true, nullptr, true);
    }
    void ResolveDatabaseVariables(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g,
                                  const std::vector<std::string>& cols,
                                  const std::vector<std::string>& data) override {
        // The same fill, driven by the record's column labels and values.
        vars_.FillValueArray2(variables_, rawVariables_, a, b, c, d, e, 1, f, g, true, true, cols, data);
    }
    const TDoubleArray& Variables() const override { return variables_; }
    const TDoubleArray& RawVariables() const override { return rawVariables_; }
    // Bin draws are delegated to the real step set, as the comment above the class says.
    int32_t AssignNewBinBaseline(int32_t CCT, int32_t LSL) override { return set_->AssignNewBinBaseline(CCT, LSL); }
    int32_t AssignNewBinOption(int32_t CCT, int32_t LSL, const std::string& o) override {
        return set_->AssignNewBinOption(CCT, LSL, o);
    }
private:
    TCostVars& vars_;
    std::unique_ptr<TSampleSteps> set_;
    TPWS_p_valuesRec pValues_;
    TDoubleArray variables_;
    TDoubleArray rawVariables_;
};

// Reads a sample file through readLines, so CR LF and LF files parse alike. The first line becomes
// the header, and col maps each label to its first index, since emplace ignores a repeated label.
struct Csv {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    std::map<std::string, size_t> col;
    explicit Csv(const std::string& path) {
        auto lines = readLines(path);
        header = splitAtCommas(lines.at(0));
        for (size_t i = 0; i < header.size(); ++i) col.emplace(header[i], i);
        for (size_t i = 1; i < lines.size(); ++i) rows.push_back(splitAtCommas(lines[i]));
    }
    // Both lookups use at(), so an unknown row or label throws instead of reading past the end.
    const std::string& at(size_t row, const std::string& label) const { return rows.at(row).at(col.at(label)); }
    // A linear search on the first field. When nothing matches it returns rows.size(), which
    // callers check with ASSERT_LT before indexing.
    size_t find(const std::string& id) const {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i][0] == id) return i;
        return rows.size();
    }
};

// Where two sample texts first differ: "line N, column LABEL: A / B"; "" when equal.
std::string firstDifference(const std::string& a, const std::string& b) {
    // Identical texts return at once, without any splitting.
    if (a == b) return "";
    const auto la = splitLines(a), lb = splitLines(b);
    const auto header = la.empty() ? std::vector<std::string>() : splitAtCommas(la[0]);
    for (size_t i = 0; i < std::max(la.size(), lb.size()); ++i) {
        // One text has run out of lines while the other still has some at this index.
        if (i >= la.size() || i >= lb.size()) return "line " + std::to_string(i + 1) + " in one file only";
        if (la[i] == lb[i]) continue;
        const auto fa = splitAtCommas(la[i]), fb = splitAtCommas(lb[i]);
        for (size_t k = 0; k < std::max(fa.size(), fb.size()); ++k) {
            // A field present on one side only is shown as "(none)", so a short line still reports
            // a column.
            const std::string x = k < fa.size() ? fa[k] : "(none)", y = k < fb.size() ? fb[k] : "(none)";
            if (x != y)
                return "line " + std::to_string(i + 1) + ", column " + (k < header.size() ? header[k] : "?") +
                       ": " + x + " / " + y;
        }
    }
    // Reached when the bytes differ but every split line and field compares equal, for instance
    // through differing line endings.
    return "line ends differ";
}

// Systems of the demo inventory a run keeps: 372 rows (71 systems of the demo
// sample, 288 drawn, 12 hand-picked, "CA3010071") less "CA3010071" and the
// three rows without source.
constexpr size_t kDemoKeptSystems = 368;

// Counts the sample columns a variable database produces: one per variable, two for a probability
// variable. The header layout checks use this count.
size_t variableColumns(const std::string& database, const TCostVars* baseline = nullptr) {
    // The option database is read with the baseline's variables passed in, as the option writer's
    // set is.
    auto vars = TCostVars::FromDatabase(database, baseline);
    size_t n = 0;
    for (const TCostVar* v : vars->DirectArray) n += v->fImAProb ? 2 : 1;
    return n;
}

}  // namespace

TEST(MakeSample, WritesBothSamplesAndTheRunLog) {
    PennickWorld w;
    TMakeSampleHooks hooks;
    // The fixed clock makes the run log's name and first line predictable.
    hooks.Clock = fixedClock;
    std::vector<std::string> memo;
    // The memo hook keeps the last lines handed to it; here 36 of them are expected.
    hooks.Memo = [&](const std::vector<std::string>& lines) { memo = lines; };
    const TMakeSampleResult r = MakeSample(w.inputs(), hooks);
    EXPECT_EQ(memo.size(), 36u);
    EXPECT_EQ(r.BaselineSample, w.baseline());
    EXPECT_EQ(r.OptionSample, w.option());

    const Csv base(w.baseline());
    const size_t baseVars = variableColumns(kFixtures + "baseline_vars.accdb");
    // 25 fixed, the variables, years 4..60 of replacement rates, five blocks of 60.
    EXPECT_EQ(base.header.size(), 25 + baseVars + 57 + 300);
    EXPECT_EQ(base.header[24], "Num_Proxies");
    EXPECT_EQ(base.header[25 + baseVars], "pp_lsl_replacement_4");
    EXPECT_EQ(base.header.back(), "BinChgNoLSL_60");
    ASSERT_EQ(base.rows.size(), 15u);  // CA3010071 and the "-" row left out
    // Every row must have exactly one field per header label, so a shifted column shows up here
    // first.
    for (const auto& row : base.rows) EXPECT_EQ(row.size(), base.header.size()) << row[0];

    struct Expect {
        const char* id;
        const char* population;
        const char* connections;
        const char* source;
        const char* cct;
        const char* firstAle;
        const char* eps;  // "" when drawn
        const char* type;
    };
    // An empty eps field means the entry-point count was drawn; only drawn counts are checked, and
    // only as at least 1.
    const Expect expects[] = {
        {"OH2504412_1", "250000", "50000", "Ground water", "1", "0", "30", "1"},
        {"PA1000001_1", "200", "50", "Ground water", "0", "0", "", "1"},
        {"PA1000003_1", "250", "100", "Ground water", "1", "0", "", "1"},
        {"PA1000004_1", "250", "50", "Surface water", "0", "0", "", "1"},
        {"NY0000001_1", "25", "5", "GW", "0", "0", "", "1"},
        {"NY0000002_1", "25", "5", "Ground water", "0", "0", "", "1"},
        {"NY0000003_1", "30", "6", "Ground water", "0", "0", "", "1"},
        {"NJ0000001_1", "300", "20", "Surface water", "0", "0", "1", "2"},
        {"NJ0000002_1", "120", "3", "ground water", "0", "0", "1", "2"},
        {"MI0000001_1", "20000", "1", "Ground water", "0", "0", "", "1"},
        {"AZ0483716_1", "1500000", "412600", "Surface water", "1", "0", "38", "1"},  // ratio 3.6355 accepted
        {"CA1962408_1", "1200000", "20", "Surface water", "1", "0", "52", "2"},
    };
    for (const auto& e : expects) {
        SCOPED_TRACE(e.id);
        const size_t i = base.find(e.id);
        ASSERT_LT(i, base.rows.size());
        EXPECT_EQ(base.at(i, "Population"), e.population);
        EXPECT_EQ(base.at(i, "Connections"), e.connections);
        EXPECT_EQ(base.at(i, "SourceWater"), e.source);
        EXPECT_EQ(base.at(i, "CCT"), e.cct);
        EXPECT_EQ(base.at(i, "First_ale"), e.firstAle);
        EXPECT_EQ(base.at(i, "SystemType"), e.type);
        if (*e.eps) {
            EXPECT_EQ(base.at(i, "NumberEPs"), e.eps);
        }
        const int eps = *parseInt32(base.at(i, "NumberEPs"));
        EXPECT_GE(eps, 1);
        EXPECT_EQ(base.at(i, "Weight"), "1");
        EXPECT_EQ(base.at(i, "LSL"), "1");
        // min(population, connections) x perc_lsl (0.25) x p_lsl (1).
        const double lsl = std::min(*parseDouble(e.population), *parseDouble(e.connections)) * 0.25;
        EXPECT_EQ(base.at(i, "NumberLSLs"), formatGeneral(lsl));
        EXPECT_EQ(base.at(i, "Small_Correct"), "0");
        EXPECT_EQ(base.at(i, "Num_Proxies"), "0");
        // p_treat_change is 1, scaled down by the entry points: one entry
        // point changes treatment every year; a year with a change draws both
        // new bins, a year without writes 0 and 0.
        for (int y = 1; y <= 60; ++y) {
            const std::string ys = std::to_string(y);
            const std::string treat = base.at(i, "p_treat_change_" + ys);
            // With one entry point a treatment change falls in every year. With more, the year's
            // flag decides which bin check applies.
            if (eps == 1) {
                EXPECT_EQ(treat, "1") << y;
            }
            EXPECT_EQ(base.at(i, "p_source_chng_" + ys), "0");
            const bool changed = treat == "1";
            for (const char* block : {"BinChgLSL_", "BinChgNoLSL_"}) {
                const std::string bin = base.at(i, block + ys);
                // A change year must draw both new bins, in the range 1 to 3. A year without a
                // change must write 0 in both blocks.
                if (changed) {
                    EXPECT_TRUE(bin == "1" || bin == "2" || bin == "3") << block << y << " " << bin;
                } else {
                    EXPECT_EQ(bin, "0") << block << y;
                }
            }
        }
    }

    const Csv opt(w.option());
    const size_t optVars = variableColumns(kFixtures + "option_vars.accdb",
                                           TCostVars::FromDatabase(kFixtures + "baseline_vars.accdb", nullptr).get());
    // The option sample has 417 trailing columns, against the baseline's 357. The replaced-volume
    // block begins after the 57 rate columns and 180 more.
    EXPECT_EQ(opt.header.size(), 25 + optVars + 417);
    EXPECT_EQ(opt.header[25 + optVars + 57 + 180], "pp_lsl_replaced_vol_pct_1");
    // Community systems above 3300 people give one record (OH2504412, MI0000001,
    // MI0000003, AZ0483716); the other eleven give "a", "b", "c".
    ASSERT_EQ(opt.rows.size(), 4u + 11u * 3u);
    for (const auto& row : opt.rows) EXPECT_EQ(row.size(), opt.header.size()) << row[0];
    const size_t single = opt.find("MI0000003_1");
    ASSERT_LT(single, opt.rows.size());
    EXPECT_EQ(opt.at(single, "Small_Correct"), "0");
    EXPECT_EQ(opt.at(single, "Num_Proxies"), "0");
    // Population 3300 is at the cut-off, not above it, so this system gets a proxy group.
    const size_t a = opt.find("MI0000002_1a");  // population 3300: proxies
    ASSERT_LT(a + 2, opt.rows.size());
    EXPECT_EQ(opt.rows[a + 1][0], "MI0000002_1b");
    EXPECT_EQ(opt.rows[a + 2][0], "MI0000002_1c");
    // The members are numbered 1, 2, 3 in Small_Correct, each reports 3 proxies, and all share the
    // first member's Bin.
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(opt.at(a + k, "Small_Correct"), std::to_string(k + 1));
        EXPECT_EQ(opt.at(a + k, "Num_Proxies"), "3");
        EXPECT_EQ(opt.at(a + k, "Bin"), opt.at(a, "Bin"));
    }
    // Copied fields keep the baseline's text.
    const size_t nj = opt.find("NJ0000002_1a");
    ASSERT_LT(nj, opt.rows.size());
    // The option writer copies the baseline's field text as is, keeping the lower case.
    EXPECT_EQ(opt.at(nj, "SourceWater"), "ground water");
    EXPECT_EQ(opt.at(nj, "p_treat_change_7"), "1");

    // The run log: 23 lines, CR LF, fixed clock.
    EXPECT_EQ(r.RunLog, w.data + "sample_run_03072026_1305.log");
    const std::string log = fileBytes(r.RunLog);
    const auto lines = readLines(r.RunLog);
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_NE(log.find("\r\n"), std::string::npos);
    EXPECT_EQ(lines[0], "Run date: 03/07/2026 13:05");
    EXPECT_EQ(lines[1], "Option name: Vesk5L");
    EXPECT_EQ(lines[7], "Minimum # PWS: 0");
    EXPECT_EQ(lines[8], "Do not replicate: Checked");
    EXPECT_EQ(lines[12], "Use saved bins: Not checked");
    EXPECT_EQ(lines[18], "Profile sample: 0.002");
    EXPECT_EQ(lines[19], "Baseline sample filename: " + w.baseline());
    // The baseline file's datetime comes from the file itself, not the hooked clock, so only its
    // shape is checked.
    EXPECT_TRUE(std::regex_match(lines[20], std::regex("Baseline sample file datetime: \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d")))
        << lines[20];
    EXPECT_EQ(lines[21], "Option sample filename: " + w.option());
    // A successful run leaves none of the replacing writer's temporaries behind.
    EXPECT_TRUE(w.temporaryFiles().empty());
}

TEST(MakeSample, ThePairWalksToItsEndWithoutMismatch) {
    PennickWorld w;
    // The model's reader knows four source texts; the inventory's lower-case
    // "ground water", written unchanged, is not one of them.
    fs::copy_file(kFixtures + "inventory_known_sources.xlsx", w.inv + "inventory.xlsx",
                  fs::copy_options::overwrite_existing);
    MakeSample(w.inputs());
    TQuorConfig config;
    TPWSRecords reader(config);
    // The model's reader walks the baseline and option samples together and checks that they match
    // record by record.
    reader.OpenFromCSVPair(w.baseline(), w.option());
    int records = 0;
    EXPECT_NO_THROW({
        while (reader.Next()) ++records;
    });
    // 4 single records, 10 groups of 3 each returned once more as the cheapest member.
    EXPECT_EQ(records, 4 + 10 * 4);
}

// With the default inventory, walking the pair must stop on the unknown source text, not on a
// mismatch between the two samples.
TEST(MakeSample, TheModelsReaderRefusesAnUnknownSourceTextWrittenUnchanged) {
    PennickWorld w;
    MakeSample(w.inputs());
    TQuorConfig config;
    TPWSRecords reader(config);
    reader.OpenFromCSVPair(w.baseline(), w.option());
    const std::string e = testutil::errorOf([&] {
        while (reader.Next()) {
        }
    });
    EXPECT_NE(e.find("Invalid Source Water string: ground water"), std::string::npos) << e;
    EXPECT_EQ(e.find("Mismatch"), std::string::npos) << e;
}

TEST(MakeSample, TwoRunsWriteIdenticalBytes) {
    PennickWorld w;
    TMakeSampleInputs in = w.inputs();
    // Replication is on, so each replicate makes its own draws; identical bytes then show that the
    // draws repeat from run to run.
    in.NoReplication = false;
    in.MinPerCategory = "4";  // replicates with their own draws
    MakeSample(in);
    const std::string base1 = fileBytes(w.baseline()), opt1 = fileBytes(w.option());
    MakeSample(in);
    EXPECT_EQ(fileBytes(w.baseline()), base1);
    EXPECT_EQ(fileBytes(w.option()), opt1);
    // ceil(4 / 3) = 2 replicates of the three PA systems of one category, weight 0.5.
    const Csv base(w.baseline());
    const size_t i = base.find("PA1000001_2");
    ASSERT_LT(i, base.rows.size());
    // The second replicate directly follows the first in the file.
    EXPECT_EQ(base.rows[i - 1][0], "PA1000001_1");
    EXPECT_EQ(base.at(i, "Weight"), "0.5");
}

TEST(MakeSample, AFailedRunLeavesEarlierFilesAndNoTemporaryFile) {
    PennickWorld w;
    MakeSample(w.inputs());
    const std::string base1 = fileBytes(w.baseline()), opt1 = fileBytes(w.option());
    // The inventory turns bad on row 5: the baseline writer fails midway.
    fs::copy_file(kFixtures + "inventory_badnumber.xlsx", w.inv + "inventory.xlsx",
                  fs::copy_options::overwrite_existing);
    // The error names cell G5, and both files from the earlier run keep their exact bytes.
    const std::string e = testutil::errorOf([&] { MakeSample(w.inputs()); });
    EXPECT_NE(e.find("G5"), std::string::npos) << e;
    EXPECT_EQ(fileBytes(w.baseline()), base1);
    EXPECT_EQ(fileBytes(w.option()), opt1);
    EXPECT_TRUE(w.temporaryFiles().empty());
}

TEST(MakeSample, AnOptionFailureAfterTheBaselineSaysTheOldPairIsBroken) {
    PennickWorld w;
    MakeSample(w.inputs());
    const std::string opt1 = fileBytes(w.option());
    TMakeSampleHooks hooks;
    // The baseline side never fails (0). The option side throws on its fifth resolution, after the
    // new baseline has already replaced the old one.
    hooks.Steps = [](TCostVars& vars, const std::string& workbook, bool isBaseline) -> std::unique_ptr<TSampleSteps> {
        return std::make_unique<SpySteps>(vars, workbook, isBaseline, isBaseline ? 0 : 5);
    };
    TMakeSampleInputs in = w.inputs();
    // A different minimum makes the new baseline differ, so the message must say the old option
    // sample no longer pairs with it.
    in.MinPerCategory = "9";  // the new baseline differs from the old one
    in.NoReplication = false;
    const std::string e = testutil::errorOf([&] { MakeSample(in, hooks); });
    EXPECT_NE(e.find("resolution failed on purpose"), std::string::npos) << e;
    EXPECT_NE(e.find("The baseline sample " + w.baseline() + " was already replaced"), std::string::npos) << e;
    EXPECT_NE(e.find("no longer pairs"), std::string::npos) << e;
    // The option sample from the first run keeps its bytes even though its partner has changed.
    EXPECT_EQ(fileBytes(w.option()), opt1);
    EXPECT_TRUE(w.temporaryFiles().empty());
}

TEST(MakeSample, ClashingTargetsAreRefusedBeforeAnythingIsWritten) {
    PennickWorld w;
    // Samples are written beside the inventory. With the inventory in the data folder, these
    // sample and option names fall on the saved-bins files' names there.
    fs::copy_file(kFixtures + "inventory.xlsx", w.data + "inventory.xlsx");
    struct Case {
        const char* name;
        std::string excel, sample, option;
        std::vector<std::string> parts;
    };
    // In the second case the option name "Baseline_" makes the option target the same path as the
    // baseline target.
    const Case cases[] = {
        {"saved bins", w.data + "inventory.xlsx", "Bins_High_3300", "Vesk5L",
         {"baseline sample " + w.data + "Baseline_Bins_High_3300.csv", "baseline saved-bins file"}},
        {"option over baseline", w.inv + "inventory.xlsx", "NoRep", "Baseline_",
         {"baseline sample " + w.baseline(), "option sample"}},
        {"option over saved bins", w.data + "inventory.xlsx", "3300", "Option_Bins_High_",
         {"option sample " + w.data + "Option_Bins_High_3300.csv", "option saved-bins file"}},
    };
    for (const auto& c : cases) {
        TMakeSampleInputs in = w.inputs();
        in.ExcelInput = c.excel;
        in.SampleName = c.sample;
        in.OptionName = c.option;
        const std::string e = testutil::errorOf([&] { MakeSample(in); });
        // Each message must name both clashing targets.
        for (const auto& part : c.parts) EXPECT_NE(e.find(part), std::string::npos) << c.name << ": " << e;
    }
    // Each refusal happens before any sample or run log is written.
    EXPECT_FALSE(fs::exists(w.baseline()));
    EXPECT_FALSE(fs::exists(w.data + "Baseline_Bins_High_3300.csv"));
    for (const auto& f : fs::directory_iterator(w.data))
        EXPECT_FALSE(f.path().filename().string().starts_with("sample_run_")) << f.path();
}

TEST(MakeSample, OnlyTheOptionReadsTheBaselineLeftBefore) {
    PennickWorld w;
    MakeSample(w.inputs());
    const std::string base1 = fileBytes(w.baseline());
    TMakeSampleInputs in = w.inputs();
    // The earlier baseline is only read, to write the option sample, and keeps its bytes.
    in.MakeBaseline = false;
    TMakeSampleHooks hooks;
    hooks.Clock = fixedClock;
    const TMakeSampleResult r = MakeSample(in, hooks);
    EXPECT_EQ(fileBytes(w.baseline()), base1);
    const auto lines = readLines(r.RunLog);
    // The two baseline filename and datetime lines are left out, so the option filename moves from
    // index 21 to 19.
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[9], "Make baseline: Not checked");
    EXPECT_EQ(lines[19], "Option sample filename: " + w.option());
}

// The baseline costing steps always come from the data folder, whatever
// workbook the window names; a second run in the same minute replaces the
// first one's run log.
TEST(MakeSample, BaselineWorkbookEntryHasNoEffectAndTheMinutesLogIsReplaced) {
    PennickWorld w;
    TMakeSampleHooks hooks;
    hooks.Clock = fixedClock;
    TMakeSampleInputs in = w.inputs();
    const TMakeSampleResult first = MakeSample(in, hooks);
    const std::string base1 = fileBytes(w.baseline()), opt1 = fileBytes(w.option());
    // A workbook that does not exist would fail if it were read. The run succeeds and writes the
    // same bytes, so this entry is not used.
    in.BaselineCostWorkbook = w.app + "no_such_workbook.xlsx";
    in.SampleName = "Second";
    const TMakeSampleResult second = MakeSample(in, hooks);
    EXPECT_EQ(fileBytes(w.baseline("Second")), base1);
    EXPECT_EQ(fileBytes(w.option("Vesk5L", "Second")), opt1);
    // The same fixed minute gives the same log name, so the second run overwrites the first run's
    // log and only one log remains.
    EXPECT_EQ(second.RunLog, first.RunLog);
    size_t logs = 0;
    for (const auto& f : fs::directory_iterator(w.data)) logs += f.path().filename().string().starts_with("sample_run_");
    EXPECT_EQ(logs, 1u);
    EXPECT_EQ(readLines(second.RunLog).at(2), "Sample name: Second");
}

TEST(MakeSample, OptionWriterClassifiesGWAsGroundWater) {
    PennickWorld w;
    std::vector<int32_t> baseSources, optionSources;
    TMakeSampleHooks hooks;
    hooks.Steps = [&](TCostVars& vars, const std::string& workbook, bool isBaseline) -> std::unique_ptr<TSampleSteps> {
        // Baseline and option p-value calls are recorded in separate lists, one entry per call.
        return std::make_unique<SpySteps>(vars, workbook, isBaseline, 0, isBaseline ? &baseSources : &optionSources);
    };
    MakeSample(w.inputs(), hooks);
    // Baseline records in inventory order; NY0000001 ("GW") is the 5th kept row.
    const Csv base(w.baseline());
    const size_t ny = base.find("NY0000001_1");
    // One call per baseline record on each side, in file order, lets a CSV row index pick out that
    // record's call.
    ASSERT_EQ(optionSources.size(), base.rows.size());
    ASSERT_EQ(baseSources.size(), base.rows.size());
    // The inventory's "GW" is classed as source 1 on both sides.
    EXPECT_EQ(optionSources[ny], 1);
    EXPECT_EQ(baseSources[ny], 1);
    const size_t nj = base.find("NJ0000002_1");  // "ground water": surface water on both sides
    EXPECT_EQ(optionSources[nj], 2);
    EXPECT_EQ(baseSources[nj], 2);
}

TEST(MakeSample, OptionWriterRefusesBadBaselineRecords) {
    PennickWorld w;
    MakeSample(w.inputs());
    auto lines = readLines(w.baseline());
    const auto header = splitAtCommas(lines[0]);
    // Returns the label's index, or header.size() when the label is absent.
    auto column = [&](const char* l) { return static_cast<size_t>(std::find(header.begin(), header.end(), l) - header.begin()); };
    // Each rewrite starts from the untouched lines, so an earlier edit does not carry over. The
    // file is written back with CR LF endings.
    auto rewrite = [&](size_t line, const char* label, const std::string& value) {
        auto copy = lines;
        auto f = splitAtCommas(copy[line]);
        f[column(label)] = value;
        std::string s;
        for (size_t i = 0; i < f.size(); ++i) s += (i ? "," : "") + f[i];
        copy[line] = s;
        std::string all;
        for (const auto& l : copy) all += l + "\r\n";
        writeBytes(w.baseline(), all);
    };
    TMakeSampleInputs in = w.inputs();
    in.MakeBaseline = false;
    const std::string id = splitAtCommas(lines[2])[0];

    rewrite(2, "LSL", "2");
    std::string e = testutil::errorOf([&] { MakeSample(in); });
    for (const std::string& part : {w.baseline(), std::string("line 3"), id, std::string("LSL 2")})
        EXPECT_NE(e.find(part), std::string::npos) << e;

    // "2.0" is refused as a category, and the message quotes the column label.
    rewrite(3, "PopCat", "2.0");
    e = testutil::errorOf([&] { MakeSample(in); });
    for (const std::string& part : {w.baseline(), std::string("line 4"), std::string("\"PopCat\"")})
        EXPECT_NE(e.find(part), std::string::npos) << e;

    // A baseline whose header lacks SourceWater is refused with the column named, and the failed
    // run leaves no temporaries.
    writeBytes(w.baseline(), "PWSID,SystemType,Population\r\nX_1,1,30\r\n");
    e = testutil::errorOf([&] { MakeSample(in); });
    EXPECT_NE(e.find(w.baseline() + " has no column \"SourceWater\""), std::string::npos) << e;
    EXPECT_TRUE(w.temporaryFiles().empty());
}

TEST(MakeSample, SavedBinsAreCopiedVerbatimAndAMissingReplicateIsNamed) {
    PennickWorld w;
    TMakeSampleInputs in = w.inputs();
    // Without proxy records, the baseline sample has the saved-bins layout that is copied below.
    in.ProxyRecords = false;
    MakeSample(in);
    // The baseline sample without proxies has the saved-bins layout; the
    // option sample does too once its volume labels lose the "_" before the year.
    auto baseLines = readLines(w.baseline());
    {
        auto f = splitAtCommas(baseLines[1]);
        const auto header = splitAtCommas(baseLines[0]);
        const size_t rate4 = std::find(header.begin(), header.end(), "pp_lsl_replacement_4") - header.begin();
        // The saved line gets a rate text that the written sample checked at 991 must carry over
        // exactly.
        f[rate4] = "0.0500";
        std::string s;
        for (size_t i = 0; i < f.size(); ++i) s += (i ? "," : "") + f[i];
        baseLines[1] = s;
    }
    std::string saved;
    for (const auto& l : baseLines) saved += l + "\r\n";
    writeBytes(w.data + "Baseline_Bins_High_3300.csv", saved);
    auto optLines = readLines(w.option());
    // Option saved-bins labels carry no "_" before the year. The rewrite below uses LF endings
    // while the baseline's uses CR LF.
    optLines[0] = std::regex_replace(optLines[0], std::regex("pp_lsl_replaced_vol_pct_"), "pp_lsl_replaced_vol_pct");
    std::string optSaved;
    for (const auto& l : optLines) optSaved += l + "\n";
    writeBytes(w.data + "Option_Bins_High_3300.csv", optSaved);

    in.UseSavedBins = true;
    in.SampleName = "Saved";
    MakeSample(in);
    const Csv base(w.baseline("Saved")), opt(w.option("Vesk5L", "Saved")), old(w.baseline()), oldOpt(w.option());
    EXPECT_EQ(base.at(0, "pp_lsl_replacement_4"), "0.0500");
    // The new run's rows line up with the earlier run's, index for index, so bins and yearly
    // events are compared row by row.
    for (size_t i = 0; i < base.rows.size(); ++i) {
        EXPECT_EQ(base.at(i, "Bin"), old.at(i, "Bin"));
        EXPECT_EQ(base.at(i, "BinChgNoLSL_17"), old.at(i, "BinChgNoLSL_17"));
        EXPECT_EQ(opt.at(i, "Bin"), oldOpt.at(i, "Bin"));
        EXPECT_EQ(opt.at(i, "pp_lsl_replaced_vol_pct_9"), oldOpt.at(i, "pp_lsl_replaced_vol_pct_9"));
    }

    // An option saved line whose Bin is empty.
    {
        auto lines = optLines;
        auto f = splitAtCommas(lines[3]);
        const auto header = splitAtCommas(lines[0]);
        // Blanks the Bin of the option saved line at index 3.
        f[std::find(header.begin(), header.end(), "Bin") - header.begin()] = "";
        std::string s;
        for (size_t i = 0; i < f.size(); ++i) s += (i ? "," : "") + f[i];
        lines[3] = s;
        std::string all;
        for (const auto& l : lines) all += l + "\n";
        writeBytes(w.data + "Option_Bins_High_3300.csv", all);
        // The baseline sample of this run is already written whole by then.
        const std::string e = testutil::errorOf([&] { MakeSample(in); });
        // The message starts with the bin error for that system, followed by a line break. The
        // note that the baseline was replaced comes after it.
        EXPECT_EQ(e.rfind("Unable to get bin value for PWSId: " + f[0] + "\n", 0), 0u) << e;
        EXPECT_NE(e.find("was already replaced"), std::string::npos) << e;
    }

    // A replicate without a saved line.
    baseLines.erase(baseLines.begin() + 2);
    saved.clear();
    for (const auto& l : baseLines) saved += l + "\r\n";
    writeBytes(w.data + "Baseline_Bins_High_3300.csv", saved);
    const std::string missing = old.rows[1][0];
    // The baseline writer fails first, so the message is exactly the bin error, with no note about
    // a broken pair.
    EXPECT_EQ(testutil::errorOf([&] { MakeSample(in); }), "Unable to get bin value for PWSId: " + missing);
    EXPECT_TRUE(w.temporaryFiles().empty());
}

// The demo saved-bins files hold a line for every system the demo inventory
// keeps, under the identifier of a run without replication: with the
// window's defaults "Use Saved Bins" takes every record's lead-line flag, bin
// and yearly events from them.
TEST(MakeSample, DemoSavedBinsCoverTheDemoInventory) {
    PennickWorld w;
    const std::string inventory = w.inv + "Nereon CWS 2016 Q3.xlsx";
    fs::copy_file(kRepoData + "inventory/Nereon CWS 2016 Q3.xlsx", inventory);
    for (const char* f : {"Baseline_Bins_High_3300.csv", "Option_Bins_High_3300.csv"})
        fs::copy_file(kRepoData + f, w.data + f);
    TMakeSampleInputs in = w.inputs();
    in.ExcelInput = inventory;
    in.UseSavedBins = true;
    MakeSample(in);
    const Csv savedBase(kRepoData + "Baseline_Bins_High_3300.csv"), savedOpt(kRepoData + "Option_Bins_High_3300.csv");
    const Csv base(w.baseline()), opt(w.option());
    ASSERT_EQ(base.rows.size(), kDemoKeptSystems);
    EXPECT_EQ(savedBase.rows.size(), kDemoKeptSystems);
    EXPECT_EQ(savedOpt.rows.size(), kDemoKeptSystems);
    size_t expectedOption = 0, lslSystems = 0;
    for (size_t i = 0; i < base.rows.size(); ++i) {
        const std::string id = base.rows[i][0];
        // Each kept record must have a saved line under its own identifier.
        const size_t s = savedBase.find(id);
        ASSERT_LT(s, savedBase.rows.size()) << id;
        for (const char* label : {"LSL", "Bin", "pp_lsl_replacement_4", "pp_lsl_replacement_60", "p_source_chng_1",
                                  "p_source_sig_30", "p_treat_change_60", "BinChgLSL_12", "BinChgNoLSL_59"})
            EXPECT_EQ(base.at(i, label), savedBase.at(s, label)) << id << " " << label;
        // The proxy rule over the saved flag: one record above the cut-off,
        // else "a", "b", "c" with lead lines and "b", "c" without.
        const bool single = base.at(i, "SystemType") == "1" && std::stoi(base.at(i, "Population")) > 3300;
        const bool lsl = base.at(i, "LSL") == "1";
        lslSystems += lsl;
        // A proxy group has three members with lead lines and two without.
        expectedOption += single ? 1 : (lsl ? 3 : 2);
    }
    // Both flags occur, so both proxy groups do.
    EXPECT_GT(lslSystems, 0u);
    EXPECT_LT(lslSystems, base.rows.size());
    ASSERT_EQ(opt.rows.size(), expectedOption);
    for (size_t i = 0; i < opt.rows.size(); ++i) {
        std::string key = opt.rows[i][0];
        // A proxy member's identifier ends in a letter, which is removed to find its saved line.
        if (opt.at(i, "Num_Proxies") != "0") key.pop_back();
        const size_t s = savedOpt.find(key);
        ASSERT_LT(s, savedOpt.rows.size()) << key;
        EXPECT_EQ(opt.at(i, "Bin"), savedOpt.at(s, "Bin")) << key;
        // The saved option file's volume label has no "_" before the year, unlike the written
        // sample.
        EXPECT_EQ(opt.at(i, "pp_lsl_replaced_vol_pct_10"), savedOpt.at(s, "pp_lsl_replaced_vol_pct10")) << key;
        EXPECT_EQ(opt.at(i, "BinChgLSL_40"), savedOpt.at(s, "BinChgLSL_40")) << key;
    }

    // The inventory's hand-picked rows.
    struct Pick {
        const char* id;
        const char* label;
        const char* value;
    };
    const Pick picks[] = {
        {"OH2504412_1", "NumberEPs", "30"},
        {"VT0020974_1", "Connections", "20"},  // non-community, 35 connections
        {"ME0091217_1", "Population", "25"},   // 12 people
        {"ME0091217_1", "Connections", "1"},
        {"MT0004421_1", "Population", "25"},   // 18 people, 7 connections: ratio 25 / 7 accepted
        {"MT0004421_1", "Connections", "7"},
        {"ID7200135_1", "Connections", "9"},   // 22 people, 9 connections: 25 / (25 / 9)
        {"KS2031650_1", "PopCat", "4"},
        {"NE3104417_1", "PopCat", "5"},
    };
    for (const auto& p : picks) {
        const size_t i = base.find(p.id);
        ASSERT_LT(i, base.rows.size()) << p.id;
        EXPECT_EQ(base.at(i, p.label), p.value) << p.id << " " << p.label;
    }
    // These rows are left out, so no record carries their identifiers.
    for (const char* left : {"CA3010071_1", "AR0000513_1", "WV3302816_1"}) EXPECT_EQ(base.find(left), base.rows.size());
    // Population 3300 is at the cut-off: a proxy group; 3301 is above it.
    EXPECT_EQ(opt.find("KS2031650_1"), opt.rows.size());
    EXPECT_LT(opt.find("KS2031650_1b"), opt.rows.size());
    EXPECT_LT(opt.find("NE3104417_1"), opt.rows.size());
    EXPECT_TRUE(w.temporaryFiles().empty());
}

TEST(MakeSample, AFieldThatDoesNotConvertIsNamed) {
    PennickWorld w;
    struct Case {
        // A pointer to member lets one loop set a different input field in each case.
        std::string TMakeSampleInputs::*field;
        const char* value;
        const char* label;
    };
    const Case cases[] = {
        {&TMakeSampleInputs::MinPerCategory, "abc", kMinPerCategoryLabel},
        {&TMakeSampleInputs::SampRate, "0,002", kSampRateLabel},
        {&TMakeSampleInputs::SmallProxyPop, "33OO", kSmallProxyPopLabel},
        {&TMakeSampleInputs::PWS90Bp1, "", kBp1Label},
        {&TMakeSampleInputs::PWS90Bp2, "1.5", kBp2Label},
    };
    for (const auto& c : cases) {
        TMakeSampleInputs in = w.inputs();
        in.*c.field = c.value;
        const std::string e = testutil::errorOf([&] { MakeSample(in); });
        // The error must begin with the field's label and quote the text that failed to convert.
        EXPECT_EQ(e.find(c.label), 0u) << e;
        EXPECT_NE(e.find(std::string("\"") + c.value + "\""), std::string::npos) << e;
    }
    // A conversion failure stops the run before any sample is written.
    EXPECT_FALSE(fs::exists(w.baseline()));
}

// Velmarch's unattended mode runs on a pair built with the demo databases
// from the demo inventory.
TEST(MakeSample, VelmarchRunsUnattendedOnABuiltPair) {
    const fs::path bin = fs::path(QUOR_BUILD_DIR) / "bin";
    // Without the model binary in the build folder, the test is skipped rather than failed.
    if (!fs::exists(bin / "velmarch")) GTEST_SKIP() << "velmarch is not built";
    PennickWorld w;
    const std::string inventory = w.inv + "Nereon CWS 2016 Q3.xlsx";
    fs::copy_file(kRepoData + "inventory/Nereon CWS 2016 Q3.xlsx", inventory);
    TMakeSampleInputs in = w.inputs();
    in.ExcelInput = inventory;
    in.BaselineDatabase = kRepoData + "Baseline_DataRequest.accdb";
    in.OptionDatabase = kRepoData + "Vesk_DataRequest_VLS.accdb";
    in.OptionName = "Vesk";
    MakeSample(in);
    // Without replication, one record per kept system: the demo inventory's
    // 372 rows less "CA3010071" and the three rows whose source is "-".
    EXPECT_EQ(Csv(w.baseline()).rows.size(), kDemoKeptSystems);
    // Every record drawn here has lead lines, so a small system's proxy group
    // has three members; the 69 community systems of size classes 5 to 9 (30,
    // 21, 9, 6 and 3 of them, all above the cut-off 3300) get one record each:
    // 69 + 3 * (368 - 69) = 966.
    EXPECT_EQ(Csv(w.option("Vesk")).rows.size(), 966u);
    const std::string run = "PennickPairRun";
    const fs::path ini = bin / (run + ".ini");
    // The ini file is written with CR LF endings, next to the binary.
    writeBytes(ini.string(), "[Params]\r\nRunName=" + run + "\r\nOptionName=Vesk\r\nBaselineNereon=" + w.baseline() +
                                 "\r\nOptionNereon=" + w.option("Vesk") + "\r\nBaselineCostingLogic=" + kRepoData +
                                 "Baseline_costing_inputs.xlsx\r\nBaselineVariables=" + in.BaselineDatabase +
                                 "\r\nOptionCostingLogic=" + kRepoData +
                                 "CWS_Brevik_costing_inputs.xlsx\r\nOptionVariables=" + in.OptionDatabase +
                                 "\r\nPopulation=CWS\r\nDiscountRate=3%\r\nRunType=Incremental\r\n"
                                 "CCTCostEquationLevel=Mid\r\n");
    // The command runs from the binary's folder, and 2>&1 puts error output into the captured
    // text.
    const std::string cmd = "cd '" + bin.string() + "' && ./velmarch " + run + ".ini 2>&1";
    std::string output;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) output.append(buf.data(), n);
    const int raw = pclose(p);
    // The ini and the run's output files are removed before the assertions, so a failed check
    // leaves none of them behind.
    fs::remove(ini);
    fs::remove(bin / "user" / (run + ".kvc"));
    fs::remove(bin / "user" / (run + ".log"));
    // pclose returns a raw wait status, so a normal exit is checked before the exit code is read.
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << output;
    EXPECT_EQ(output.find("Mismatch"), std::string::npos) << output;
}

// The benchmark's second case: every draw of both writers, nothing written.
TEST(MakeSample, DrawOnlyMakesTheSameDrawsAndWritesNothing) {
    PennickWorld w;
    TQuorConfig config;
    // The replicator is driven directly here, so the entry-point probabilities must be connected
    // by hand.
    config.ConnectExcelEPProbs();
    uint32_t seedAfter[2] = {0, 0};
    std::string baseBytes, optBytes;
    for (const bool drawOnly : {false, true}) {
        auto bv = TCostVars::FromDatabase(kFixtures + "baseline_vars.accdb", nullptr);
        auto ov = TCostVars::FromDatabase(kFixtures + "option_vars.accdb", bv.get());
        // Both passes start from seed 1 and from freshly loaded sets, so they begin with the same
        // generator state.
        setGlobalRandSeed(1);
        auto bs = CostingSampleSteps(*bv, w.data + "Baseline_costing_inputs.xlsx", true);
        auto os = CostingSampleSteps(*ov, w.data + "CWS_Brevik_costing_inputs.xlsx", false);
        TPWSReplicator r;
        r.NereonFile = w.inv + "inventory.xlsx";
        r.SampleName = "NoRep";
        r.OptionName = "Vesk5L";
        r.NoReplication = true;
        r.ProxyRecords = true;
        r.SmallProxyPop = 3300;
        r.PWS90PctBp1 = 10;
        r.PWS90PctBp2 = 15;
        r.Config = &config;
        r.BaseCostSteps = bs.get();
        r.ScenCostSteps = os.get();
        r.DrawOnly = drawOnly;
        r.ReadNereon();
        r.WriteBaseline3();
        r.WriteOption();
        // The bool indexes the array: 0 for the writing pass, 1 for the draw-only pass.
        seedAfter[drawOnly] = globalRandSeed();
        if (!drawOnly) {
            baseBytes = fileBytes(w.baseline());
            optBytes = fileBytes(w.option());
        } else {
            EXPECT_TRUE(r.BaselineSampleFilename.empty());
            EXPECT_TRUE(r.OptionSampleFilename.empty());
        }
    }
    // An equal seed afterwards means both passes took the same number of draws.
    EXPECT_EQ(seedAfter[0], seedAfter[1]);
    // The draw-only pass leaves the files from the writing pass untouched.
    EXPECT_EQ(fileBytes(w.baseline()), baseBytes);
    EXPECT_EQ(fileBytes(w.option()), optBytes);
    EXPECT_TRUE(w.temporaryFiles().empty());
}

// A cut-off typed "03300" acts as 3300 in the proxy rule and keeps its text
// in the saved-bins file names.
TEST(MakeSample, CutOffTextNamesTheSavedBinsFile) {
    PennickWorld w;
    TMakeSampleInputs in = w.inputs();
    // Parsed as 3300 for the proxy rule, but the text itself is used in file names.
    in.SmallProxyPop = "03300";
    MakeSample(in);
    const Csv opt(w.option());
    EXPECT_EQ(opt.rows.size(), 4u + 11u * 3u);  // as with 3300
    in.UseSavedBins = true;
    in.LSLLevel = "Low";
    // The saved-bins file name keeps the typed text "03300" and the chosen level.
    EXPECT_EQ(testutil::errorOf([&] { MakeSample(in); }),
              "Cannot find file: " + w.data + "Baseline_Bins_Low_03300.csv");
}

// The profile sample keeps a row when a draw made before its records does
// not exceed the rate.
TEST(MakeSample, ProfileSampleKeepsRowsByTheirRate) {
    PennickWorld w;
    TMakeSampleInputs in = w.inputs();
    // With only the baseline written, the full sample can be compared with the profile samples.
    in.MakeOption = false;
    MakeSample(in);
    const std::string all = fileBytes(w.baseline());
    in.MakeProfileSample = true;
    // At rate 1 every row is kept, but the bytes differ because the profile draws come first.
    in.SampRate = "1";  // every draw is below 1: all rows, other draws
    MakeSample(in);
    const Csv kept(w.baseline());
    EXPECT_EQ(kept.rows.size(), 15u);
    EXPECT_NE(fileBytes(w.baseline()), all);
    in.SampRate = "0.5";
    MakeSample(in);
    const Csv half(w.baseline());
    EXPECT_GT(half.rows.size(), 0u);
    // At 0.5 some rows are kept and some dropped.
    EXPECT_LT(half.rows.size(), 15u);
}

// The costing-step sets make, per record, the same draws as the variables
// drawn directly: p_lsl rounded (1 for "OH2504412"), the other probability
// values, then the forced year-1 draws. The lead-bin class draws are the
// set's own in both runs, and so are the draws a set takes when it loads
// (the random years of its steps).
TEST(MakeSample, CostingStepsAndPlainDrawsWriteTheSameSamples) {
    PennickWorld w;
    TMakeSampleInputs in = w.inputs();
    in.NoReplication = false;
    // Replication with a minimum of 3 adds replicates, so both runs must also match on replicate
    // draws.
    in.MinPerCategory = "3";
    MakeSample(in);
    const std::string base1 = fileBytes(w.baseline()), opt1 = fileBytes(w.option());
    TMakeSampleHooks hooks;
    hooks.Steps = [](TCostVars& vars, const std::string& workbook, bool isBaseline) -> std::unique_ptr<TSampleSteps> {
        return std::make_unique<PlainDraws>(vars, workbook, isBaseline);
    };
    MakeSample(in, hooks);
    // firstDifference reports the line and column of the first difference instead of two whole
    // files.
    EXPECT_EQ(firstDifference(fileBytes(w.baseline()), base1), "") << w.baseline();
    EXPECT_EQ(firstDifference(fileBytes(w.option()), opt1), "") << w.option();
}
