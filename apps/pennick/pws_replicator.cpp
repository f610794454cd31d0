/*
 * Builds two CSV samples from an inventory workbook of water systems. ReadNereon must run first:
 * it counts the kept inventory rows into tables keyed by system type, size class and source, and
 * from them derives each category's replicate count, weight and mean persons per connection.
 * WriteBaseline3 reads the inventory again and writes each kept row n times, drawing p-values,
 * bins, entry points and yearly series through BaseCostSteps, or taking them from saved bins.
 * WriteOption reads that baseline CSV back by column label, redraws the option-side values through
 * ScenCostSteps, and writes one to three records per baseline line.
 */
#include "apps/pennick/pws_replicator.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "apps/pennick/pws_sample_bins.h"
#include "apps/pennick/sample_steps.h"
#include "common/sample_text.h"
#include "common/quor_config.h"
#include "common/random_giver.h"
#include "common/vls_system_data.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "platform/textio.h"
#include "platform/workbook.h"

namespace quor {

namespace {

// The first 25 header columns of both samples, in the order WriteBaseline3 appends its fields. An
// option record (id, the 21 copied fields, Bin, Small_Correct, Num_Proxies) fills the same 25
// columns.
const char* const kFixedLabels[] = {
    "PWSID",          "SystemType",      "Population",     "Connections",     "SourceWater",
    "CCT",            "PopCat",          "State",          "Owner",           "First_ale",
    "Weight",         "NumberEPs",       "LSL",            "NumberLSLs",      "CCTPO4",
    "CCTPH",          "CCTBoth",         "BaselinePO4Dose", "Baselineph_wPh", "Baselineph_woPh",
    "Baselineph_woCCT", "Baselineph_wPO4Ph", "Bin",        "Small_Correct",   "Num_Proxies"};

// The option record copies the baseline record's fields from "SystemType"
// to "Baselineph_wPO4Ph" as text.
const char* const kCopiedLabels[] = {
    "SystemType", "Population",    "Connections", "SourceWater",     "CCT",            "PopCat",
    "State",      "Owner",         "First_ale",   "Weight",          "NumberEPs",      "LSL",
    "NumberLSLs", "CCTPO4",        "CCTPH",       "CCTBoth",         "BaselinePO4Dose", "Baselineph_wPh",
    "Baselineph_woPh", "Baselineph_woCCT", "Baselineph_wPO4Ph"};

// Inventory columns.
enum : int {
    // Column numbers as the workbook cell calls take them, matching the "column N" of the
    // inventory messages; row 1 holds the headers.
    colId = 1,
    colType = 3,
    colPopulation = 7,
    colConnections = 10,
    colSource = 12,
    colCCT = 23,
    // Holds the size class 1..9, which the samples also carry as PopCat.
    colSize = 24,
    colFirstAle = 34,
    colState = 36,
    colOwner = 37
};

// Reads a numeric cell and narrows it to int32. When roundToInt32 gives no value, the error names
// the file, row, column, A1 reference and the value read.
int32_t intCell(const Workbook& wb, int r, int c) {
    const double v = wb.cellNumber(r, c);  // names file, sheet and cell for a text that is no number
    const auto i = roundToInt32(v);
    if (!i)
        throw EPWSReplicatorError("Inventory " + wb.path() + ", row " + std::to_string(r) + ", column " +
                                  std::to_string(c) + " (" + cellReference(r, c) + "): " + formatGeneral(v) +
                                  " is not a whole number in range");
    return *i;
}

// Each append helper leaves a trailing comma so fields can be chained; dropTrailingComma removes
// the last one before a line ends.
void appendNumber(std::string& line, double v) {
    appendSampleNumber(line, v);
    line += ',';
}

// An int64 needs at most 20 characters with its sign, so 24 bytes always suffice. to_chars writes
// no terminator, and res.ptr marks the end.
void appendInt(std::string& line, int64_t v) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    line.append(buf, res.ptr);
    line += ',';
}

void appendText(std::string& line, std::string_view t) {
    line += t;
    line += ',';
}

// For each cost variable, writes the current value and, for a probability variable, the raw value
// after it. This matches appendVariableLabels' "id" and "id_r" columns one for one, and it relies
// on Variables and RawVariables being indexed like DirectArray.
void appendVariables(std::string& line, const TSampleSteps& steps) {
    const auto& vars = const_cast<TSampleSteps&>(steps).CostVars().DirectArray;
    const auto& cur = steps.Variables();
    const auto& raw = steps.RawVariables();
    for (size_t i = 0; i < vars.size(); ++i) {
        appendNumber(line, cur[i]);
        if (vars[i]->fImAProb) appendNumber(line, raw[i]);
    }
}

void appendVariableLabels(std::vector<std::string>& header, TSampleSteps& steps) {
    for (const TCostVar* v : steps.CostVars().DirectArray) {
        header.push_back(v->fID);
        if (v->fImAProb) header.push_back(v->fID + "_r");
    }
}

// Inclusive range that adds nothing when from > to, e.g. pp_lsl_replacement_ from 4 with Y = 3.
void appendYearLabels(std::vector<std::string>& header, const std::string& prefix, int from, int to) {
    for (int y = from; y <= to; ++y) header.push_back(prefix + std::to_string(y));
}

// Joins with commas and adds no quoting, so each field is written exactly as it stands.
std::string joinFields(const std::vector<std::string>& fields) {
    std::string s;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) s += ',';
        s += fields[i];
    }
    return s;
}

void dropTrailingComma(std::string& line) {
    if (!line.empty() && line.back() == ',') line.pop_back();
}

}  // namespace

TPWSReplicator::TPWSReplicator()
    : VLSSystemData(std::make_unique<TVLSSystemData>()), PWSSampleBins(std::make_unique<TPWSSampleBins>()) {}

TPWSReplicator::~TPWSReplicator() = default;

// Both headers and both writers call this first, so a missing Config fails before any file is
// opened.
int32_t TPWSReplicator::Years() const {
    if (!Config) throw std::logic_error("Sample builder has no run configuration");
    return Config->YearsOfAnalysis();
}

// The writers need the inventory path for both reading and target paths; ReadNereon instead
// returns quietly on an empty path.
void TPWSReplicator::RequireInventory() const {
    if (NereonFile.empty()) throw EPWSReplicatorError("Excel Input: no inventory workbook is given");
}

// Example: SampleName "S1" gives the inventory's folder + "Baseline_S1.csv".
std::string TPWSReplicator::BaselineTarget() const {
    return extractFilePath(NereonFile) + "Baseline_" + SampleName + ".csv";
}

// OptionName is joined to SampleName with no separator, e.g. "OptA" and "S1" give "OptAS1.csv".
std::string TPWSReplicator::OptionTarget() const { return extractFilePath(NereonFile) + OptionName + SampleName + ".csv"; }

// Id and source text are read first, so an excluded row is skipped before any numeric cell is
// parsed and never throws for bad numbers.
TInventoryRow TPWSReplicator::ReadInventoryRow(const Workbook& wb, int r) {
    TInventoryRow row;
    row.Id = wb.cellText(r, colId);
    row.SourceText = wb.cellText(r, colSource);
    if (row.Id == ExcludedSystem || row.SourceText == "-") {
        row.Skip = true;
        return row;
    }
    row.SizeClass = intCell(wb, r, colSize);
    if (row.SizeClass < 1 || row.SizeClass > 9)
        throw EPWSReplicatorError("Inventory " + wb.path() + ", row " + std::to_string(r) + " (" + row.Id +
                                  "): size class " + std::to_string(row.SizeClass) + " in column " +
                                  std::to_string(colSize) + " is not 1 to 9");
    // Any other text, including empty, counts as source 2; the same rule applies to type on the
    // next lines.
    row.Source = (row.SourceText == "Ground water" || row.SourceText == "GW") ? 1 : 2;
    const std::string typeText = wb.cellText(r, colType);
    row.Type = (typeText == "Community water system" || typeText == "CWS") ? 1 : 2;
    // Populations below 25 become 25, e.g. 10 gives 25. This floored value feeds the ratios in
    // ReadNereon and CommunityConnections.
    row.Population = std::max(intCell(wb, r, colPopulation), 25);
    row.Connections = intCell(wb, r, colConnections);
    // Only the exact text "FALSE" gives 0; empty or other text gives 1.
    row.CCT = wb.cellText(r, colCCT) == "FALSE" ? 0 : 1;
    row.FirstAle = wb.cellText(r, colFirstAle) == "FALSE" ? 0 : 1;
    row.State = wb.cellText(r, colState);
    row.Owner = wb.cellText(r, colOwner);
    return row;
}

// The tables are added to, not reset, so a second call counts the inventory again on top of the
// first.
void TPWSReplicator::ReadNereon() {
    if (NereonFile.empty()) return;
    auto wb = Workbook::open(NereonFile);
    wb->selectSheet(InventorySheet);
    const int last = wb->lastRow();
    // Row 1 is the header.
    for (int r = 2; r <= last; ++r) {
        const TInventoryRow row = ReadInventoryRow(*wb, r);
        if (row.Skip) continue;
        // Persons per connection; zero connections gives 0, which fails the 1..5 test. Example:
        // 300 persons on 100 connections gives 3, which is accepted; 1000 on 100 gives 10, which
        // still counts the system but not toward the mean.
        const double ratio =
            row.Connections > 0 ? static_cast<double>(row.Population) / static_cast<double>(row.Connections) : 0.0;
        CategoryCount[row.Type][row.SizeClass][row.Source] += 1;
        if (ratio >= 1 && ratio <= 5) {
            CatConnectionSum[row.Type][row.SizeClass][row.Source] += ratio;
            CatConnectionCount[row.Type][row.SizeClass][row.Source] += 1;
        }
    }
    for (int t = 1; t <= 2; ++t)
        for (int s = 1; s <= 9; ++s)
            for (int c = 1; c <= 2; ++c) {
                const int32_t count = CategoryCount[t][s][c];
                if (count > 0) {
                    // Replicates are enough copies to reach MinPerCategory. Example:
                    // MinPerCategory 50 and 7 systems give ceil(7.14) = 8 replicates and weight
                    // 0.125; 60 systems give 1 replicate and weight 1.
                    CategoryRep[t][s][c] = static_cast<int32_t>(
                        std::ceil(static_cast<double>(MinPerCategory) / static_cast<double>(count)));
                    // With NoReplication the table still holds the computed count, but
                    // GetReplicateCount returns 1 instead.
                    CategoryWeight[t][s][c] = NoReplication ? 1.0 : 1.0 / CategoryRep[t][s][c];
                } else {
                    // No system to replicate: nothing is written with these.
                    CategoryRep[t][s][c] = 0;
                    CategoryWeight[t][s][c] = 0;
                }
                // The mean of the accepted ratios only; 0 when none was accepted, which
                // CommunityConnections turns into one connection.
                CatConnectionMean[t][s][c] = CatConnectionCount[t][s][c] > 0
                                                 ? CatConnectionSum[t][s][c] / CatConnectionCount[t][s][c]
                                                 : 0.0;
            }
}

// Loops 2 × 9 × 2 = 36 lines in type, size, source order. Index 0 of each table dimension is never
// listed.
std::vector<std::string> TPWSReplicator::CategoryLines() const {
    std::vector<std::string> lines;
    for (int t = 1; t <= 2; ++t)
        for (int s = 1; s <= 9; ++s)
            for (int c = 1; c <= 2; ++c)
                lines.push_back(std::to_string(t) + " " + std::to_string(s) + " " + std::to_string(c) + " " +
                                std::to_string(CategoryCount[t][s][c]) + " " + std::to_string(CategoryRep[t][s][c]) +
                                " " + formatGeneral(CategoryWeight[t][s][c]));
    return lines;
}

// at() throws std::out_of_range for indices outside the array bounds. With NoReplication the
// lookup is skipped.
int32_t TPWSReplicator::GetReplicateCount(int32_t type, int32_t size, int32_t source) const {
    return NoReplication ? 1 : CategoryRep.at(type).at(size).at(source);
}

double TPWSReplicator::GetCategoryWeight(int32_t type, int32_t size, int32_t source) const {
    return CategoryWeight.at(type).at(size).at(source);
}

// Example: 300 persons on 100 connections gives ratio 3 and 100 connections. 300 persons on 10
// connections gives 30, which is rejected, so a category mean of 2.5 gives 120.
int32_t TPWSReplicator::CommunityConnections(int32_t population, int32_t connections, double categoryMean) {
    const double ratio =
        connections > 0 ? static_cast<double>(population) / static_cast<double>(connections) : 0.0;
    const double perConnection = (ratio >= 1 && ratio <= 5) ? ratio : categoryMean;
    // A category without an accepted ratio has mean 0: the quotient would
    // be infinite, so such a system counts one connection.
    if (!(perConnection > 0)) return 1;
    const auto n = roundToInt32(static_cast<double>(population) / perConnection);
    // A quotient that does not round to a positive int32 also gives 1.
    if (!n || *n <= 0) return 1;
    return *n;
}

// Cumulative test with bin 3 as the remainder. Example: ppBin1 0.6 and ppBin2 0.3 give bin 2 for u
// = 0.7 and bin 3 for u = 0.95.
int32_t TPWSReplicator::PickBaselineBin(const TPWS_p_valuesRec& p, double u) {
    if (p.ppBin1 >= u) return 1;
    if (p.ppBin1 + p.ppBin2 >= u) return 2;
    return 3;
}

int32_t TPWSReplicator::ReassignOptionBin(int32_t LSL, const TPWS_p_valuesRec& p, int32_t bin,
                                          const std::function<double()>& draw) {
    const double A = p.ppBin1, B2 = p.ppBin2, C = p.ppBin3, D = p.ppAdjBin1, E = p.ppAdjBin2;
    // The rise of bin 1's share from baseline to option, which decides how many systems move
    // toward bin 1.
    const double t = D - A;
    // Drawn before the early returns, so every record uses one option-side number here whatever
    // its bin, which keeps later draws in the same order.
    const double u1 = draw();
    if (LSL == 0 || bin == 1) return bin;
    if (bin == 2) {
        // A bin-2 system moves to bin 1 with chance t / B2, capped at 1. Example: A 0.5, B2 0.3
        // and D 0.6 give t 0.1 and r 0.333, so u1 = 0.2 gives bin 1 and u1 = 0.5 keeps bin 2.
        const double r = t >= B2 ? 1.0 : t / B2;
        return u1 >= r ? 2 : 1;
    }
    // When t exceeds bin 2's whole share, the excess (t − B2) / C of bin 3 moves straight to bin
    // 1. Example: t 0.3, B2 0.2 and C 0.5 give r1 0.2.
    if (t >= B2) {
        const double r1 = (t - B2) / C;
        if (u1 < r1) return 1;
    }
    // Bin 2's share less the moving fraction t / B2, as the stored samples have it.
    const double y = std::max(0.0, B2 - t / B2);
    const double r2 = (E - y) / C;
    // The second draw is taken only on this path, by bin-3 systems not moved to bin 1.
    const double u2 = draw();
    return u2 >= r2 ? 3 : 2;
}

// The row is indexed [sourceIndex][sizeIndex], and its entries 1..EPMaxPoints are the chances of
// that many entry points. Example: 0.5, 0.3, 0.19 give 2 for u = 0.6. For u = 0.995 the sum stops
// at 0.99, so the largest positive count, 3, is returned. An all-zero row throws, naming 1-based
// source and size.
int32_t TPWSReplicator::EntryPointsFor(const TQuorConfig& config, int32_t sizeIndex, int32_t sourceIndex, double u) {
    const auto& row = config.EntryPointProbs.at(static_cast<size_t>(sourceIndex)).at(static_cast<size_t>(sizeIndex));
    double sum = 0;
    int32_t largest = 0;
    for (int32_t i = 1; i <= EPMaxPoints; ++i) {
        const double p = row[static_cast<size_t>(i)];
        if (p > 0) largest = i;
        sum += p;
        if (sum > u) return i;
    }
    if (largest == 0)
        throw EPWSReplicatorError("Entry-point probabilities: no positive probability for source " +
                                  std::to_string(sourceIndex + 1) + ", size class " + std::to_string(sizeIndex + 1));
    return largest;
}

// Dereferences Config; WriteBaseline3 has already checked it through Years().
int32_t TPWSReplicator::DrawEntryPoints(int32_t sizeIndex, int32_t sourceIndex) const {
    return EntryPointsFor(*Config, sizeIndex, sourceIndex, globalRandom());
}

// The column order must match the write loop: fixed labels, variables, replacement years 4..Y,
// then five yearly blocks. Example: Y = 20 gives 25 + variables + 17 + 100 columns.
std::vector<std::string> TPWSReplicator::BaselineHeader() const {
    const int Y = Years();
    std::vector<std::string> h(std::begin(kFixedLabels), std::end(kFixedLabels));
    appendVariableLabels(h, *BaseCostSteps);
    appendYearLabels(h, "pp_lsl_replacement_", 4, Y);
    for (const char* block : {"p_source_chng_", "p_source_sig_", "p_treat_change_", "BinChgLSL_", "BinChgNoLSL_"})
        appendYearLabels(h, block, 1, Y);
    return h;
}

// Like the baseline header, plus a pp_lsl_replaced_vol_pct_ block between the treatment and bin
// blocks, matching the order WriteOption builds its rest string in.
std::vector<std::string> TPWSReplicator::OptionHeader() const {
    const int Y = Years();
    std::vector<std::string> h(std::begin(kFixedLabels), std::end(kFixedLabels));
    appendVariableLabels(h, *ScenCostSteps);
    appendYearLabels(h, "pp_lsl_replacement_", 4, Y);
    for (const char* block : {"p_source_chng_", "p_source_sig_", "p_treat_change_", "pp_lsl_replaced_vol_pct_",
                              "BinChgLSL_", "BinChgNoLSL_"})
        appendYearLabels(h, block, 1, Y);
    return h;
}

void TPWSReplicator::WriteBaseline3() {
    RequireInventory();
    if (!BaseCostSteps) throw std::logic_error("Sample builder has no baseline costing steps");
    const int Y = Years();
    // The saved bins are loaded (the baseline form, true) before the inventory is opened, so
    // GetData can serve every replicate id.
    if (UseSavedBins) PWSSampleBins->ReadBinFile(true, LSLLevel, SmallProxyLabel);
    auto wb = Workbook::open(NereonFile);
    wb->selectSheet(InventorySheet);
    const std::string target = BaselineTarget();
    std::unique_ptr<ReplacingTextWriter> out;
    // The writer is committed only after the whole loop. An exception before then skips commit and
    // leaves BaselineSampleFilename as it was.
    if (!DrawOnly) out = std::make_unique<ReplacingTextWriter>(target, TextEncoding::Utf8);
    TCostVars& vars = BaseCostSteps->CostVars();
    // Year y indexes these arrays directly; index 0 is unused.
    const size_t size = static_cast<size_t>(Y) + 1;
    TDoubleArray rates, chng, sig, treat;
    std::vector<int32_t> binLSL(size), binNoLSL(size);
    std::string line, pwsid;
    const int last = wb->lastRow();
    for (int r = 1; r <= last; ++r) {
        if (r == 1) {
            if (out) out->writeLine(joinFields(BaselineHeader()));
            continue;
        }
        // Keeps a row with chance about SampRate. The number is drawn before the row is read, so
        // excluded rows also use one.
        if (MakeProfileSample && globalRandom() > SampRate) continue;
        const TInventoryRow row = ReadInventoryRow(*wb, r);
        if (row.Skip) continue;
        const int32_t n = GetReplicateCount(row.Type, row.SizeClass, row.Source);
        for (int32_t k = 1; k <= n; ++k) {
            // Builds Id + "_" + k, e.g. "X_3"; the comma appendInt adds is popped off.
            pwsid.assign(row.Id);
            pwsid += '_';
            appendInt(pwsid, k);
            pwsid.pop_back();
            // Every draw of the record first, in their fixed order.
            BaseCostSteps->DetermineSystemPValues(row.SizeClass, row.Source, 1, row.CCT, row.Type, true, PValueSystem,
                                                  false);
            const TPWS_p_valuesRec& pv = BaseCostSteps->PWS_p_values();
            // DrawUniform(true) is the baseline-side stream; WriteOption draws from the false
            // side.
            const int32_t bin = PickBaselineBin(pv, DrawUniform(true));
            BaseCostSteps->ResolveDatabaseVariables(row.SizeClass, row.Source, pv.p_lsl, row.CCT, row.Type,
                                                    PWS90PctBp1, PWS90PctBp2);
            // Community systems derive their connections; others are capped at 20, e.g. 35 gives
            // 20.
            const int32_t connections =
                row.Type == 1
                    ? CommunityConnections(row.Population, row.Connections,
                                           CatConnectionMean[row.Type][row.SizeClass][row.Source])
                    : std::min(row.Connections, 20);
            // Size class 9 is checked before type, so only size classes 1..8 reach
            // DrawEntryPoints, as indices 0..7.
            int32_t eps;
            if (row.Id == PValueSystem) {
                eps = 30;
            } else if (row.SizeClass >= 9) {
                VLSSystemData->GetSystemData(row.Id);
                eps = VLSSystemData->Num_EP;
            } else if (row.Type == 1) {
                eps = DrawEntryPoints(row.SizeClass - 1, row.Source - 1);
            } else {
                eps = 1;
            }
            const std::vector<std::string>* saved = nullptr;
            if (UseSavedBins) {
                // Saved data is looked up by replicate id, so the bin file must hold every
                // suffixed id.
                saved = PWSSampleBins->GetData(pwsid);
                if (!saved) throw EPWSReplicatorError("Unable to get bin value for PWSId: " + pwsid);
            } else {
                rates.assign(size, 0.0);
                vars.DrawLSLReplacementRates(row.SizeClass, row.Source, pv.p_lsl, row.CCT, row.Type, Y, "Baseline",
                                             rates);
                chng.assign(size, 0.0);
                sig.assign(size, 0.0);
                treat.assign(size, 0.0);
                vars.DrawP_Source_Chng(row.SizeClass, row.Source, pv.p_lsl, row.CCT, row.Type, Y, eps, "", chng);
                vars.DrawP_Source_Sig(row.SizeClass, row.Source, pv.p_lsl, row.CCT, row.Type, Y, eps, "", sig);
                vars.DrawP_Treat_Change(row.SizeClass, row.Source, pv.p_lsl, row.CCT, row.Type, Y, eps, "", treat);
                // A year counts as changed only when its source-change or treatment-change draw is
                // exactly 1.
                auto changed = [&](int y) {
                    return chng[static_cast<size_t>(y)] == 1 || treat[static_cast<size_t>(y)] == 1;
                };
                // All LSL bins are drawn before all no-LSL bins. This order fixes the draw
                // sequence, and unchanged years stay 0.
                for (int y = 1; y <= Y; ++y)
                    binLSL[static_cast<size_t>(y)] = changed(y) ? BaseCostSteps->AssignNewBinBaseline(row.CCT, 1) : 0;
                for (int y = 1; y <= Y; ++y)
                    binNoLSL[static_cast<size_t>(y)] =
                        changed(y) ? BaseCostSteps->AssignNewBinBaseline(row.CCT, 0) : 0;
            }
            // With DrawOnly no writer exists: the record stops here after all its draws, so the
            // random sequence matches a writing run.
            if (!out) continue;

            // Called only when saved is non-null.
            auto savedText = [&](const std::string& label) { return PWSSampleBins->GetDataValue(label, *saved); };
            line.clear();
            appendText(line, pwsid);
            appendInt(line, row.Type);
            appendInt(line, row.Population);
            appendInt(line, connections);
            appendText(line, row.SourceText);
            appendInt(line, row.CCT);
            appendInt(line, row.SizeClass);
            appendText(line, row.State);
            appendText(line, row.Owner);
            appendInt(line, row.FirstAle);
            appendNumber(line, GetCategoryWeight(row.Type, row.SizeClass, row.Source));
            appendInt(line, eps);
            if (saved) {
                appendText(line, savedText("LSL"));
            } else {
                appendInt(line, pv.p_lsl);
            }
            // NumberLSLs is min(population, connections) × perc_lsl × p_lsl, e.g. 300 and 100 with
            // 0.4 and 1 give 40. It uses the drawn p_lsl even when the LSL column comes from saved
            // data.
            appendNumber(line, static_cast<double>(std::min(row.Population, connections)) * pv.perc_lsl * pv.p_lsl);
            const bool cct = row.CCT == 1;
            // The three CCT flags are written as 0 for systems without CCT; the five baseline
            // values are written as they are.
            for (int32_t v : {cct ? pv.pbasepo4 : 0, cct ? pv.pbaseph : 0, cct ? pv.pbasephpo4 : 0, pv.baselinepo4dose,
                              pv.baselineph_wph, pv.baselineph_woph, pv.baselineph_wocct, pv.baselineph_wpo4ph})
                appendInt(line, v);
            if (saved) {
                appendText(line, savedText("Bin"));
            } else {
                appendInt(line, bin);
            }
            // Small_Correct and Num_Proxies are always 0 in the baseline.
            line += "0,0,";
            appendVariables(line, *BaseCostSteps);
            if (saved) {
                for (int y = 4; y <= Y; ++y) appendText(line, savedText("pp_lsl_replacement_" + std::to_string(y)));
                for (const char* block :
                     {"p_source_chng_", "p_source_sig_", "p_treat_change_", "BinChgLSL_", "BinChgNoLSL_"})
                    for (int y = 1; y <= Y; ++y) appendText(line, savedText(block + std::to_string(y)));
            } else {
                for (int y = 4; y <= Y; ++y) appendNumber(line, rates[static_cast<size_t>(y)]);
                for (const TDoubleArray* a : {&chng, &sig, &treat})
                    for (int y = 1; y <= Y; ++y) appendNumber(line, (*a)[static_cast<size_t>(y)]);
                for (const auto* a : {&binLSL, &binNoLSL})
                    for (int y = 1; y <= Y; ++y) appendInt(line, (*a)[static_cast<size_t>(y)]);
            }
            dropTrailingComma(line);
            // Each record ends in CRLF.
            line += "\r\n";
            out->write(line);
        }
    }
    if (!out) return;
    out->commit();
    BaselineSampleFilename = target;
}

void TPWSReplicator::WriteOption() {
    RequireInventory();
    if (!ScenCostSteps) throw std::logic_error("Sample builder has no option costing steps");
    const int Y = Years();
    if (UseSavedBins) PWSSampleBins->ReadBinFile(false, LSLLevel, SmallProxyLabel);
    const std::string source = BaselineTarget();
    // Reads the path WriteBaseline3 writes, so it needs the same NereonFile and SampleName and a
    // baseline written beforehand, even with DrawOnly.
    TSampleLineReader in(source);
    const std::string target = OptionTarget();
    std::unique_ptr<ReplacingTextWriter> out;
    if (!DrawOnly) {
        out = std::make_unique<ReplacingTextWriter>(target, TextEncoding::Utf8);
        // The header is written before the baseline is read.
        out->writeLine(joinFields(OptionHeader()));
    }

    std::vector<std::string> BaselineCols, BaselineData;
    std::string line;
    if (!in.next(line)) throw EPWSReplicatorError("Baseline sample " + source + " has no header line");
    splitAtCommas(line, BaselineCols);
    // Exact label match first, then an ASCII case-insensitive one; a missing label throws.
    auto column = [&](const std::string& label) -> size_t {
        auto it = std::find(BaselineCols.begin(), BaselineCols.end(), label);
        if (it == BaselineCols.end()) {
            it = std::find_if(BaselineCols.begin(), BaselineCols.end(),
                              [&](const std::string& c) { return sameTextAscii(c, label); });
            if (it == BaselineCols.end())
                throw EPWSReplicatorError("Baseline sample " + source + " has no column \"" + label + "\"");
        }
        return static_cast<size_t>(it - BaselineCols.begin());
    };
    struct Col {
        std::string label;
        size_t index;
    };
    auto col = [&](const std::string& label) { return Col{label, column(label)}; };
    // All columns are resolved from the header before any data line, so a missing column fails
    // before any record is written.
    const Col cId = col("PWSID"), cSource = col("SourceWater"), cType = col("SystemType"), cPopCat = col("PopCat"),
              cPop = col("Population"), cLSL = col("LSL"), cCCT = col("CCT"), cBin = col("Bin");
    std::vector<Col> copied;
    for (const char* l : kCopiedLabels) copied.push_back(col(l));
    std::vector<Col> chngCols, sigCols, treatCols;
    for (int y = 1; y <= Y; ++y) {
        chngCols.push_back(col("p_source_chng_" + std::to_string(y)));
        sigCols.push_back(col("p_source_sig_" + std::to_string(y)));
        treatCols.push_back(col("p_treat_change_" + std::to_string(y)));
    }

    TCostVars& vars = ScenCostSteps->CostVars();
    TDoubleArray rates, volPct;
    std::vector<int32_t> binLSL(static_cast<size_t>(Y) + 1), binNoLSL(static_cast<size_t>(Y) + 1);
    std::string middle, rest, record;
    while (in.next(line)) {
        const int64_t lineNo = in.lineNumber();
        splitAtCommas(line, BaselineData);
        // A line shorter than a needed column throws, naming the line number and label.
        auto field = [&](const Col& c) -> const std::string& {
            if (c.index >= BaselineData.size())
                throw EPWSReplicatorError("Baseline sample " + source + ", line " + std::to_string(lineNo) +
                                          ": no field for column \"" + c.label + "\"");
            return BaselineData[c.index];
        };
        auto intField = [&](const Col& c) {
            const auto v = parseInt32(field(c));
            if (!v)
                throw EPWSReplicatorError("Baseline sample " + source + ", line " + std::to_string(lineNo) +
                                          ", column \"" + c.label + "\": \"" + field(c) + "\" is not an integer");
            return *v;
        };
        const std::string& pwsid = field(cId);
        const std::string& sourceText = field(cSource);
        const int32_t src = (sourceText == "Ground water" || sourceText == "GW") ? 1 : 2;
        // PopCat serves as the size class for the option-side draws.
        const int32_t sysType = intField(cType), popCat = intField(cPopCat), population = intField(cPop);
        const int32_t lsl = intField(cLSL), cct = intField(cCCT), bin = intField(cBin);
        if (lsl != 0 && lsl != 1)
            throw EPWSReplicatorError("Baseline sample " + source + ", line " + std::to_string(lineNo) + " (" +
                                      pwsid + "): LSL " + std::to_string(lsl) +
                                      " is neither 0 nor 1, so no option record can pair with it");

        // The p-values are drawn again per record with the option steps, and they drive the bin
        // reassignment below.
        ScenCostSteps->DetermineSystemPValues(popCat, src, 1, cct, sysType, true, PValueSystem, false);
        const TPWS_p_valuesRec& pv = ScenCostSteps->PWS_p_values();
        const int32_t optionBin = ReassignOptionBin(lsl, pv, bin, [] { return DrawUniform(false); });
        // Unlike the baseline call, this one also receives the baseline's columns and fields for
        // the record.
        ScenCostSteps->ResolveDatabaseVariables(popCat, src, lsl, cct, sysType, PWS90PctBp1, PWS90PctBp2,
                                                BaselineCols, BaselineData);

        const std::vector<std::string>* saved = nullptr;
        if (UseSavedBins) {
            saved = PWSSampleBins->GetData(pwsid);
            // Saved data must hold a non-empty Bin for the id.
            if (!saved || PWSSampleBins->GetDataValue("Bin", *saved).empty())
                throw EPWSReplicatorError("Unable to get bin value for PWSId: " + pwsid);
        }
        auto savedText = [&](const std::string& label) { return PWSSampleBins->GetDataValue(label, *saved); };

        if (!saved) {
            const size_t size = static_cast<size_t>(Y) + 1;
            rates.assign(size, 0.0);
            vars.DrawLSLReplacementRates(popCat, src, lsl, cct, sysType, Y, OptionName, rates);
            volPct.assign(size, 0.0);
            vars.DrawPp_LSL_Replaced_Vol_Pct(popCat, src, lsl, cct, sysType, Y, "", volPct);
            // Change flags come from the baseline's written text, matching "1" exactly. Col
            // vectors are 0-based, hence y − 1. Here the LSL and no-LSL bin draws alternate year
            // by year.
            for (int y = 1; y <= Y; ++y) {
                const bool changed = field(chngCols[static_cast<size_t>(y - 1)]) == "1" ||
                                     field(treatCols[static_cast<size_t>(y - 1)]) == "1";
                binLSL[static_cast<size_t>(y)] = changed ? ScenCostSteps->AssignNewBinOption(cct, 1, OptionName) : 0;
                binNoLSL[static_cast<size_t>(y)] =
                    changed ? ScenCostSteps->AssignNewBinOption(cct, 0, OptionName) : 0;
            }
        }
        if (!out) continue;

        // Starts with a comma to follow the id and suffix, and ends with the bin and a trailing
        // comma.
        middle.clear();
        for (const Col& c : copied) {
            middle += ',';
            middle += field(c);
        }
        middle += ',';
        if (saved) {
            appendText(middle, savedText("Bin"));
        } else {
            appendInt(middle, optionBin);
        }

        rest.clear();
        // Starts with a comma because WriteOptionRecord pops the comma after Num_Proxies.
        rest += ',';
        appendVariables(rest, *ScenCostSteps);
        if (saved) {
            for (int y = 4; y <= Y; ++y) appendText(rest, savedText("pp_lsl_replacement_" + std::to_string(y)));
        } else {
            for (int y = 4; y <= Y; ++y) appendNumber(rest, rates[static_cast<size_t>(y)]);
        }
        // The three change blocks are copied from the baseline text whether or not saved bins are
        // used.
        for (const auto* block : {&chngCols, &sigCols, &treatCols})
            for (const Col& c : *block) appendText(rest, field(c));
        if (saved) {
            for (int y = 1; y <= Y; ++y) appendText(rest, savedText("pp_lsl_replaced_vol_pct" + std::to_string(y)));
            for (const char* block : {"BinChgLSL_", "BinChgNoLSL_"})
                for (int y = 1; y <= Y; ++y) appendText(rest, savedText(block + std::to_string(y)));
        } else {
            for (int y = 1; y <= Y; ++y) appendNumber(rest, volPct[static_cast<size_t>(y)]);
            for (const auto* a : {&binLSL, &binNoLSL})
                for (int y = 1; y <= Y; ++y) appendInt(rest, (*a)[static_cast<size_t>(y)]);
        }
        dropTrailingComma(rest);

        // Layout: id + suffix, middle, Small_Correct, Num_Proxies with its comma removed, then
        // rest. All records of one baseline line share the same draws.
        auto WriteOptionRecord = [&](int32_t smallCorrect, int32_t numProxies, const char* suffix) {
            record.clear();
            record += pwsid;
            record += suffix;
            record += middle;
            appendInt(record, smallCorrect);
            appendInt(record, numProxies);
            record.pop_back();
            record += rest;
            record += "\r\n";
            out->write(record);
        };
        // A single plain record is written when proxies are off or for a community system above
        // SmallProxyPop. Otherwise LSL 0 gives records "b" and "c" with Num_Proxies 2, and LSL 1
        // gives "a", "b" and "c" with 3. Non-community systems always take the proxy path when
        // ProxyRecords is set.
        if (!ProxyRecords || (sysType == 1 && population > SmallProxyPop)) {
            WriteOptionRecord(0, 0, "");
        } else if (lsl == 0) {
            WriteOptionRecord(2, 2, "b");
            WriteOptionRecord(3, 2, "c");
        } else {
            WriteOptionRecord(1, 3, "a");
            WriteOptionRecord(2, 3, "b");
            WriteOptionRecord(3, 3, "c");
        }
    }
    // The commit and the recorded filename happen only when a writer exists.
    if (!out) return;
    out->commit();
    OptionSampleFilename = target;
}

}  // namespace quor
