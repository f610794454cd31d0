/*
 * Loads a costing workbook's "Steps" sheet into TCostingStep objects and holds everything they
 * share: the formula engine, the compiled evaluator, the cost-variable values and the aggregate
 * name lists. The constructor binds each cost variable's slot to both evaluators first, then reads
 * the sheet. Reading compiles every step, collects the aggregate names into sorted
 * case-insensitive lists, assigns each step its indexes in those lists and writes the formula
 * errors to a file. StepPlan flattens the steps into a cached table with a shared year matrix and
 * per-kind, per-type and per-bin step lists, which StepsFor hands out. The remaining members
 * provide discounting, annualizing, lead-bin draws and per-system variable filling.
 */
#include "costing/costing_steps.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>
#include <tuple>
#include <utility>

#include "common/random_giver.h"
#include "compiled/quor_compiled_cost.h"
#include "formula/parser.h"
#include "platform/numtext.h"
#include "platform/textio.h"
#include "platform/workbook.h"

namespace quor {

bool UseCompiledCostFlag = false;

namespace {

// Case-insensitive (ASCII) order of aggregate names, without allocating.
int compareNoCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A sorted list of names holding each name once, in any case.
struct NameList {
    std::vector<std::string> names;

    // The first spelling added wins, and a later name differing only in case is dropped. The list
    // stays sorted, so a name's position is its aggregate index.
    void add(std::string name) {
        auto it = std::lower_bound(names.begin(), names.end(), name,
                                   [](const std::string& x, const std::string& y) { return compareNoCase(x, y) < 0; });
        if (it != names.end() && compareNoCase(*it, name) == 0) return;
        names.insert(it, std::move(name));
    }
    // Returns the sorted position of the name, ignoring case, or -1 when it is absent.
    int32_t indexOf(std::string_view name) const {
        auto it = std::lower_bound(names.begin(), names.end(), name,
                                   [](const std::string& x, std::string_view y) { return compareNoCase(x, y) < 0; });
        if (it != names.end() && compareNoCase(*it, name) == 0) return static_cast<int32_t>(it - names.begin());
        return -1;
    }
};

// Columns of the sheet "Steps" that the loader reads.
enum StepColumn : int {
    cCostNo = 1,
    cCostName = 2,
    cProbability = 4,
    cTotalCost = 5,
    cHours = 6,
    cLabor = 7,
    cOM = 8,
    cDomain = 9,
    cOutputCostGroup = 10,
    cFrequency = 11,
    cICRRow = 16,
    cAgg1 = 17,
    cAgg2 = 18,
    cYear = 19,
    cAggICR = 21,
    cIncludeCost = 22,
    cVLSEpLevel = 23,
    cBin1 = 24,
};

// Names only the columns cited in load errors. Any other column, such as Labor, gives an empty
// name.
const char* columnName(int col) {
    switch (col) {
        case cProbability: return "ProbabilityCost";
        case cTotalCost: return "TotalCost";
        case cHours: return "Hours";
        case cOM: return "OM";
        case cAgg1: return "Agglomerator1";
        case cAgg2: return "Agglomerator2";
        case cYear: return "Year";
        case cBin1: return "Bin1";
        case cBin1 + 1: return "Bin2";
        case cBin1 + 2: return "Bin3";
        case cBin1 + 3: return "Bin4";
        default: return "";
    }
}

// The aggregate indexes of a step and the names they look up.
using StepIndex = int32_t TCostingStep::*;
struct AggPair {
    StepIndex agg2, agg1;
};
// Each suffix pairs the step fields that receive the index of the same suffixed name in the two
// lists. An empty suffix is the cost aggregate itself.
const std::pair<AggPair, const char*> kAggSuffixes[] = {
    {{&TCostingStep::fAgg2ID, &TCostingStep::fAgg1ID}, ""},
    {{&TCostingStep::fAgg2IDH, &TCostingStep::fAgg1IDH}, "_hours"},
    {{&TCostingStep::fAgg2IDL, &TCostingStep::fAgg1IDL}, "_labor"},
    {{&TCostingStep::fAgg2IDO, &TCostingStep::fAgg1IDO}, "_om"},
};
// Each ICR band yields one cost and one hours name, for example "ICR_C X_1" and "ICR_H X_1" for an
// ICR aggregate X.
const struct {
    StepIndex cost, hours;
    const char* suffix;
} kICRBands[] = {
    {&TCostingStep::fAggICR_IDC1, &TCostingStep::fAggICR_IDH1, "_1"},
    {&TCostingStep::fAggICR_IDC2, &TCostingStep::fAggICR_IDH2, "_2"},
    {&TCostingStep::fAggICR_IDC3, &TCostingStep::fAggICR_IDH3, "_3"},
    {&TCostingStep::fAggICR_IDC4, &TCostingStep::fAggICR_IDH4, "_4"},
    {&TCostingStep::fAggICR_IDC10, &TCostingStep::fAggICR_IDH10, "_10"},
};

// For example, file f, row 5, column 19 gives: "f", sheet "Steps", row 5, column 19 (Year). A
// column of 0 or less leaves out the column part.
std::string where(const std::string& file, int row, int col) {
    std::string s = "\"" + file + "\", sheet \"Steps\", row " + std::to_string(row);
    if (col > 0) s += ", column " + std::to_string(col) + " (" + columnName(col) + ")";
    return s;
}

}  // namespace

TCostingSteps::TCostingSteps(TCostVars& aCostVars, const std::string& Filename, const std::string& Filter,
                             int32_t aYears, int32_t aYearsOutput, bool IsBaseline)
    : fWorkbook(Filename), fCostVars(&aCostVars), fIsBaseline(IsBaseline) {
    // GMoveBin and GMoveBinMicro are sized from this value, one row per year from 0 to aYears.
    if (aYears < 0 || aYears > kMaxYear)
        throw ECostingRangeError("the years of analysis must lie in 0 to 100, not " + std::to_string(aYears));
    // The evaluator must exist before the sheet is read, because CheckCompiled compares against it
    // and each step may take a pointer to it.
    CC = IsBaseline ? newCompiledCostBaseline() : newCompiledCostOption();
    fParser = std::make_unique<TParser>();
    fParser->SetCached(false);
    fI.Reset();
    DiscRate = 0.03;

    const auto n = static_cast<std::size_t>(aCostVars.Count());
    // The size is fixed here, before binding. BindVariables hands out pointers into this vector,
    // so it must never be resized afterwards.
    Variables.assign(n, 0.0);
    RawVariables.assign(n, 0.0);

    GBin.fill(0.0);
    GMoveBin.assign(static_cast<std::size_t>(aYears) + 1, TLeadBinRow{});
    GMoveBinMicro.assign(static_cast<std::size_t>(aYears) + 1, TMovementMicro{});
    fYears = aYears;
    fYearsOutput = aYearsOutput;

    // Binding has to come before ReadStepsSheet, because the steps compile formulas that refer to
    // these variables through the parser.
    BindVariables();
    FillBinTables();

    RowNo = 0;
    ReadStepsSheet(Filename, Filter);

    Values2.fill(0.0);
    Values1.fill(0.0);
    Values2p.fill(0.0);
    Values1p.fill(0.0);
    Values2Y.assign(static_cast<std::size_t>(kMaxYear) + 1, TAggValues{});
    fWork = std::make_unique<TSystemCostingState>();
}

TCostingSteps::~TCostingSteps() = default;

void TCostingSteps::BindVariables() {
    const auto& vars = fCostVars->DirectArray;
    for (std::size_t i = 0; i < vars.size(); ++i) {
        const std::string& id = vars[i]->fID;
        // Variable i is bound by pointer to Variables[i] in the compiled evaluator and in the
        // parser, and fI records the index for its identifier. Later writes to Variables are seen
        // by both.
        CC->_SetVarPointer(id, &Variables[i]);
        fI.Match(id, static_cast<int32_t>(i));
        try {
            fParser->AddVariable(id, Variables[i]);
        } catch (const std::exception& e) {
            throw ECostingError("the cost variable \"" + id + "\" cannot be bound to the formula engine: " +
                                e.what());
        }
    }
}

void TCostingSteps::FillBinTables() {
    auto set = [](TBinClassTable& t, int cct, int lsl, double c1, double c2, double c3) {
        // Entry 0 of each row is unused. Classes 1 to 3 sit at indexes 1 to 3, and a table is
        // indexed by CCT and then LSL.
        t[static_cast<std::size_t>(cct)][static_cast<std::size_t>(lsl)] = {0.0, c1, c2, c3};
    };
    // The [0][0] cells sum to 0.999; class 3 is the draw's fallback and is never compared.
    set(arrPBinBaseline, 0, 0, 0.023, 0.028, 0.948);
    set(arrPBinBaseline, 0, 1, 0.027, 0.06, 0.913);
    set(arrPBinBaseline, 1, 0, 0.033, 0.02, 0.947);
    set(arrPBinBaseline, 1, 1, 0.014, 0.081, 0.905);
    set(arrPBinOption, 0, 0, 0.023, 0.028, 0.948);
    set(arrPBinOption, 0, 1, 0.07, 0.06, 0.87);
    set(arrPBinOption, 1, 0, 0.033, 0.02, 0.947);
    set(arrPBinOption, 1, 1, 0.07, 0.15, 0.78);
    set(arrPBinOption5L, 0, 0, 0.023, 0.028, 0.948);
    set(arrPBinOption5L, 0, 1, 0.13, 0.15, 0.72);
    set(arrPBinOption5L, 1, 0, 0.033, 0.02, 0.947);
    set(arrPBinOption5L, 1, 1, 0.22, 0.19, 0.59);
}

std::string TCostingSteps::ErrorFileName(const std::string& Filename) {
    // The check is a case-sensitive substring test on the whole path, the same test ReadStepsSheet
    // uses to pick the side of the workbook.
    return Filename.find("Baseline") != std::string::npos ? "ss_errors_baseline.txt" : "ss_errors.txt";
}

// ---------------------------------------------------------------- loading

void TCostingSteps::CheckCompiled(const std::string& Filename) {
    const CompiledCostBookInfo& info = CC->bookInfo();
    const std::string side = fIsBaseline ? "baseline" : "option";
    // The evaluator is usable only when the fingerprint of the counted rows matches the book it
    // was generated from. Otherwise the mismatch message is kept for the caller.
    const CompiledCostCheck check = compareFingerprints(info, fingerprintOfRows(fCountedRows), Filename);
    fCompiledUsable = check.matches;
    if (check.matches)
        fCompiledCheckText = "The compiled " + side + " evaluator was generated from \"" + info.workbook +
                             "\" and prices the steps of \"" + Filename + "\".";
    else
        fCompiledCheckText = check.message;
}

void TCostingSteps::ReadStepsSheet(const std::string& Filename, const std::string& Filter) {
    const bool baselineWorkbook = Filename.find("Baseline") != std::string::npos;
    auto book = Workbook::open(Filename);
    // The counted rows drive the loop below, which visits only those rows.
    fCountedRows = readCompiledStepRows(*book);

    // Before any step exists: only an evaluator generated from this very
    // workbook gets its year store written and prices its steps.
    CheckCompiled(Filename);

    NameList agg2, agg1, aggICR;
    std::vector<int> sheetRows;  // per loaded step
    for (const CompiledStepRow& row : fCountedRows) {
        const int r = row.row;
        auto text = [&](int col) { return book->cellText(r, col); };
        // With a filter, only rows whose Domain cell equals it exactly are loaded. Skipped rows
        // add no step and no aggregate name.
        if (!Filter.empty() && text(cDomain) != Filter) continue;

        for (const CompiledValueCell& cell : row.valueCells) {
            const std::string problem = shownValueProblem(cell);
            // Every value cell of a loaded row is checked before its step is built, and the first
            // problem found stops the load.
            if (!problem.empty()) throw ECostingError(where(Filename, r, cell.column) + ": " + problem);
        }

        TCostStepRec rec;
        rec.ID = row.step;
        rec.CostNo = text(cCostNo);
        rec.CostName = text(cCostName);
        rec.ProbabilityCost = text(cProbability);
        // A blank go/no-go formula becomes the constant 1. Evaluate then reaches the cost
        // formulas, because 1 is not below 1.
        if (rec.ProbabilityCost.empty()) rec.ProbabilityCost = "1";
        rec.TotalCost = text(cTotalCost);
        rec.Hours = text(cHours);
        rec.Labor = text(cLabor);
        rec.OM = text(cOM);
        rec.Domain = text(cDomain);
        rec.OutputCostGroup = text(cOutputCostGroup);
        rec.Frequency = text(cFrequency);
        rec.Agglomerator1Xw = text(cAgg1);
        rec.Agglomerator2Xw = text(cAgg2);
        rec.Year = text(cYear);
        rec.ICRRow = text(cICRRow);
        rec.AgglomeratorICR = text(cAggICR);
        rec.IncludeCost = text(cIncludeCost);
        rec.VLSEpLevel = text(cVLSEpLevel) == "Y";
        rec.LSLRCost = false;
        int32_t* bins[] = {&rec.Bin1, &rec.Bin2, &rec.Bin3, &rec.Bin4};
        for (int k = 0; k < 4; ++k) {
            const std::string t = text(cBin1 + k);
            auto v = parseInt32(t);
            // All four bin cells must hold whole numbers, even though StepPlan reads only the
            // first three.
            if (!v)
                throw ECostingError(where(Filename, r, cBin1 + k) + ": " + quotedValue(t) +
                                    " is not a whole number (each of the columns 24 to 27 needs one)");
            *bins[k] = *v;
        }

        try {
            AddCostStep(baselineWorkbook, rec);
        } catch (const ECostingError& e) {
            // The location points at the Year column, because the step constructor's ECostingError
            // comes from its Year text.
            throw ECostingError(where(Filename, r, cYear) + ": " + e.what());
        }
        sheetRows.push_back(r);

        // Only a non-blank column-18 name adds entries. A blank one adds none, so its hours lookup
        // below fails and stops the load.
        if (!rec.Agglomerator2Xw.empty()) {
            const std::string nm = trim(rec.Agglomerator2Xw);
            for (const auto& sfx : kAggSuffixes) agg2.add(nm + sfx.second);
        }
        {
            // Column 17 always adds its four names, even when the cell is blank.
            const std::string nm = trim(rec.Agglomerator1Xw);
            for (const auto& sfx : kAggSuffixes) agg1.add(nm + sfx.second);
        }
        if (!rec.AgglomeratorICR.empty()) {
            const std::string nm = trim(rec.AgglomeratorICR);
            for (const char* kind : {"ICR_C ", "ICR_H "})
                for (const auto& band : kICRBands) aggICR.add(kind + nm + band.suffix);
        }
    }
    // The workbook and the counted rows are released once every step is built.
    book.reset();
    fCountedRows.clear();
    fCountedRows.shrink_to_fit();

    // The result arrays hold 1001 aggregates; a longer list would fail mid-run.
    const struct {
        const NameList& list;
        const char* name;
    } lists[] = {{agg2, "AggInputs2 (column 18)"}, {agg1, "AggInputs1 (column 17)"}, {aggICR, "AggICR (column 21)"}};
    for (const auto& l : lists)
        if (l.list.names.size() > static_cast<std::size_t>(kMaxAggregates))
            throw ECostingError("\"" + Filename + "\", sheet \"Steps\": the aggregate list " + l.name + " holds " +
                                std::to_string(l.list.names.size()) + " names, more than the " +
                                std::to_string(kMaxAggregates) + " the results can hold");

    HourValue1.fill(false);
    HourValue2.fill(false);
    for (std::size_t k = 0; k < CostSteps.size(); ++k) {
        TCostingStep& s = *CostSteps[k];
        const TCostStepRec& rec = s.Rec();
        const std::string& a2 = rec.Agglomerator2Xw;
        const std::string& a1 = rec.Agglomerator1Xw;
        // Lookups use the untrimmed cell text, while the lists hold trimmed names. A name with
        // blanks around it therefore finds no entry, gets -1, and stops the load at the hours
        // check below.
        for (const auto& [member, suffix] : kAggSuffixes) {
            s.*(member.agg2) = agg2.indexOf(a2 + suffix);
            s.*(member.agg1) = agg1.indexOf(a1 + suffix);
        }
        for (const auto& band : kICRBands) {
            // An ICR index that is not found stays -1 without an error, which is the case when the
            // step has no ICR aggregate.
            s.*(band.cost) = aggICR.indexOf("ICR_C " + rec.AgglomeratorICR + band.suffix);
            s.*(band.hours) = aggICR.indexOf("ICR_H " + rec.AgglomeratorICR + band.suffix);
        }
        // Only the hours indexes must exist, because they are used below as array indexes into
        // HourValue1 and HourValue2.
        for (auto [idx, col, name] : {std::tuple{s.fAgg2IDH, int(cAgg2), &a2}, std::tuple{s.fAgg1IDH, int(cAgg1), &a1}}) {
            if (idx < 0)
                throw ECostingError(where(Filename, sheetRows[k], col) + ": the aggregate \"" + *name +
                                    "\" has no hours aggregate \"" + *name +
                                    "_hours\" (an empty name, or one with blanks around it)");
            if (idx >= kMaxAggregates)
                throw ECostingError(where(Filename, sheetRows[k], col) + ": the hours aggregate \"" + *name +
                                    "_hours\" has the index " + std::to_string(idx) + ", above 1000");
        }
        // Marks the hours aggregates, which Annualize divides by years instead of multiplying by
        // the annuity factor.
        HourValue2[static_cast<std::size_t>(s.fAgg2IDH)] = true;
        HourValue1[static_cast<std::size_t>(s.fAgg1IDH)] = true;
    }

    // Moving the names out leaves the lists empty, so this must come after every indexOf call
    // above.
    AggInputs2 = std::move(agg2.names);
    AggInputs1 = std::move(agg1.names);
    AggICR = std::move(aggICR.names);

    // A formula the engine cannot compile would read as 0 in the generated
    // code where the engine reports it: such a workbook prices with the engine.
    if (fCompiledUsable && !fErrors.empty()) {
        fCompiledUsable = false;
        fCompiledCheckText = "The compiled " + std::string(fIsBaseline ? "baseline" : "option") +
                             " evaluator was generated from \"" + CC->bookInfo().workbook + "\", but " +
                             std::to_string(fErrors.size()) + " step(s) of \"" + Filename +
                             "\" have formulas the formula engine cannot compile (see " + ErrorFileName(Filename) +
                             "); its steps are priced with the formula engine.";
    }

    // The file is rewritten on every load, even when there are no errors, so an earlier run's
    // messages never remain.
    ReplacingTextWriter errorFile(ErrorFileName(Filename), TextEncoding::Ansi1252,
                                  Durability::Rerunnable);
    for (const std::string& e : fErrors) errorFile.writeLine(e);
    errorFile.commit();
}

void TCostingSteps::AddCostStep(bool IsBaseline, const TCostStepRec& Rec) {
    // A step receives the evaluator only when the check against this workbook passed. Otherwise it
    // keeps its year flags only in its own arrays.
    auto step = std::make_unique<TCostingStep>(Rec, fCostVars, *fParser, IsBaseline,
                                               fCompiledUsable ? CC.get() : nullptr);
    if (!step->Ok() && !step->Error().empty())
        fErrors.push_back("Line:" + std::to_string(RowNo + 2) + " Msg:" + step->Error());
    CostSteps.push_back(std::move(step));
    ++RowNo;
}

// ---------------------------------------------------------------- well-known variables

void TCostingSteps::MissingVariable(TCustomVarIdxs::Member entry) const {
    throw ECostingRangeError("the variable \"" + std::string(TCustomVarIdxs::IdentifierOf(entry)) +
                             "\" is not among the " + (fIsBaseline ? "baseline" : "option") +
                             " side's cost variables, but the costing reads or writes it");
}

// ---------------------------------------------------------------- utilities

double TCostingSteps::Discount(int32_t Year, double Value, double Rate) {
    // For a non-negative rate the value is divided by (1 + Rate) to the power Year. For example,
    // 100 at 0.03 in year 2 gives 100 / 1.0609, about 94.26. A negative rate uses the stored table
    // DiscountFactors instead.
    if (Rate >= 0) return static_cast<double>(Value / IntPower(1.0L + Rate, Year));
    if (Year < 0 || Year > DiscountFactorYears)
        throw ECostingRangeError("year " + std::to_string(Year) + " is outside the discount factors (0..100)");
    return Value / DiscountFactors[static_cast<std::size_t>(Year)];
}

double TCostingSteps::AnnuityFactor(double Rate, int32_t N) {
    // At a rate of 0 the limit of the annuity formula: an even spread.
    if (Rate == 0.0) return 1.0 / N;
    // For example, a rate of 0.03 over 20 years gives 0.03 / (1 - 1.03^-20), about 0.0672 per
    // year.
    return static_cast<double>(Rate / (1.0L - IntPower(1.0L + Rate, -static_cast<int64_t>(N))));
}

long double TCostingSteps::GrowthFactor(double Rate, int32_t Year) {
    // A year outside 0 to 100 is computed directly and never cached.
    if (Year < 0 || Year > kMaxYear) return IntPower(1.0L + Rate, Year);
    // The same bits, not the same value: 0 and -0 give the same powers, but
    // a NaN never equals itself.
    if (std::bit_cast<std::uint64_t>(Rate) != std::bit_cast<std::uint64_t>(fGrowthRate)) {
        fGrowthRate = Rate;
        fGrowthKnown = 0;
    }
    // The cache is filled lazily up to the requested year. fGrowthKnown is the number of entries
    // already computed for the cached rate, so a later call for an earlier year only reads the
    // cache.
    for (; fGrowthKnown <= Year; ++fGrowthKnown)
        fGrowth[static_cast<std::size_t>(fGrowthKnown)] = IntPower(1.0L + Rate, fGrowthKnown);
    return fGrowth[static_cast<std::size_t>(Year)];
}

void TCostingSteps::Annualize(double CostCapital) {
    // The spread runs over fYears when proxies are in use, and over fYearsOutput otherwise.
    const int32_t N = fnum_proxies > 0 ? fYears : fYearsOutput;
    const double f = AnnuityFactor(DiscRate, N);
    const double g = AnnuityFactor(CostCapital, N);
    auto annualize = [N](TAggValues& values, const TAggFlags& hours, std::size_t count, double factor) {
        // Hours are spread evenly and costs by the annuity factor. For example, with N = 20 and a
        // factor of 0.0672, an hours total of 40 becomes 2 and a cost of 1000 becomes 67.2.
        for (std::size_t i = 0; i < count; ++i) values[i] = hours[i] ? values[i] / N : values[i] * factor;
    };
    annualize(Values2, HourValue2, AggInputs2.size(), f);
    annualize(Values1, HourValue1, AggInputs1.size(), f);
    POTWCost = POTWCost * f;
    // The "p" totals are annualized at the given capital rate instead of DiscRate, using the same
    // hours flags.
    annualize(Values2p, HourValue2, AggInputs2.size(), g);
    annualize(Values1p, HourValue1, AggInputs1.size(), g);
}

void TCostingSteps::ResetDecisionVariables(const std::string&) {
    using I = TCustomVarIdxs;
    // Zeroes the listed decision variables through Var, which resolves each member of
    // TCustomVarIdxs to its cost-variable slot.
    for (I::Member m :
         {&I::b_adjust_cct_copper, &I::b_adjust_cct_source_chng, &I::b_adjust_cct_treat_chng, &I::b_install_cct_lead_ale,
          &I::b_install_cct_copper_ale, &I::b_install_cct_source_chng, &I::b_install_cct_treat, &I::b_modify_cct,
          &I::b_install_cct, &I::b_modify_cct_mc, &I::b_install_cct_mc, &I::b_install_pou, &I::b_lslr_study,
          &I::b_pou_study, &I::b_lslr_mand, &I::b_lslr_vol, &I::b_lslr_requested})
        Var(m) = 0.0;
}

bool TCostingSteps::DrawGrowingProbability(bool IsBaseline, int32_t Year) {
    // The threshold grows 3.3% each year from its year-1 value. For example, year 1 gives 0.132
    // and year 2 gives about 0.1364.
    const double threshold = 0.132 * std::pow(1.033, Year - 1);
    return DrawUniform(IsBaseline) < threshold;
}

int32_t TCostingSteps::AssignBin(const TBinClassTable& table, int32_t CCT, int32_t LSL, double u) const {
    if (CCT < 0 || CCT > 1 || LSL < 0 || LSL > 1)
        throw ECostingRangeError("the lead-bin class tables take CCT and LSL of 0 or 1, not " + std::to_string(CCT) +
                                 " and " + std::to_string(LSL));
    const auto& p = table[static_cast<std::size_t>(CCT)][static_cast<std::size_t>(LSL)];
    double sum = 0.0;
    // Walks the cumulative probabilities of classes 1 and 2. For example, table [0][0] with u =
    // 0.03 gives a sum of 0.023 at class 1 and 0.051 at class 2, so the result is class 2. Any u
    // above that falls through to class 3.
    for (int k = 1; k <= 2; ++k) {
        sum += p[static_cast<std::size_t>(k)];
        if (sum >= u) return k;
    }
    return 3;
}

int32_t TCostingSteps::AssignNewBinBaseline(int32_t CCT, int32_t LSL) {
    const double u = DrawUniform(true);
    return AssignBin(arrPBinBaseline, CCT, LSL, u);
}

int32_t TCostingSteps::AssignNewBinOption(int32_t CCT, int32_t LSL, const std::string& Option) {
    // Both options draw on the baseline stream, as the baseline class does.
    const double u = DrawUniform(true);
    if (Option == "Vesk") return AssignBin(arrPBinOption, CCT, LSL, u);
    if (Option == "Vesk5L") return AssignBin(arrPBinOption5L, CCT, LSL, u);
    throw ECostingError("no lead-bin class table for the option \"" + Option + "\" (only \"Vesk\" and \"Vesk5L\")");
}

void TCostingSteps::DetermineSystemPValues(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                           bool SetProbsTo01, const std::string& PWSId, bool GetBaseCurValue) {
    // A system whose identifier begins with this fixed prefix gets p_lsl set to 1 without
    // calculation. Every other system has its calculated value rounded to an integer.
    if (PWSId.size() >= 9 && PWSId.compare(0, 9, "OH2504412") == 0) {
        PWS_p_values.p_lsl = 1;
    } else {
        const double p = fCostVars->Calculate_p_lsl(aSz, aSrc, aLSL, aCCT, aType, SetProbsTo01, GetBaseCurValue);
        auto n = roundToInt32(p);
        if (!n)
            throw ECostingRangeError("the value " + formatGeneral(p) + " of p_lsl for system \"" + PWSId +
                                     "\" does not fit an integer");
        PWS_p_values.p_lsl = *n;
    }
    // The remaining probabilities are calculated from the p_lsl just set, so p_lsl must be settled
    // first.
    fCostVars->Calculate_pws_p_values(aSz, aSrc, PWS_p_values.p_lsl, aCCT, aType, SetProbsTo01, PWS_p_values,
                                      GetBaseCurValue);
}

void TCostingSteps::ResolveDatabaseVariables(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                             int32_t aPWS90PctBp1, int32_t aPWS90PctBp2) {
    const double* before = Variables.data();
    fCostVars->FillValueArray(Variables, RawVariables, aSz, aSrc, aLSL, aCCT, aType, 1, aPWS90PctBp1, aPWS90PctBp2,
                              true, true, nullptr, true);
    // The parser and the evaluator hold pointers into Variables. If the fill reallocated the
    // vector, those pointers would no longer reach the values, so the load stops instead.
    if (Variables.data() != before) throw ECostingError("the cost-variable values moved while they were bound");
}

void TCostingSteps::ResolveDatabaseVariables(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                             int32_t aPWS90PctBp1, int32_t aPWS90PctBp2,
                                             const std::vector<std::string>& BaselineCols,
                                             const std::vector<std::string>& BaselineData) {
    const double* before = Variables.data();
    fCostVars->FillValueArray2(Variables, RawVariables, aSz, aSrc, aLSL, aCCT, aType, 1, aPWS90PctBp1, aPWS90PctBp2,
                               true, true, BaselineCols, BaselineData);
    if (Variables.data() != before) throw ECostingError("the cost-variable values moved while they were bound");
}

const std::vector<TCostingSteps::TStepPlan>& TCostingSteps::StepPlan() {
    // The cached plan is reused only while the step list holds the same objects in the same order.
    bool same = fStepPlanOf.size() == CostSteps.size();
    for (std::size_t k = 0; same && k < CostSteps.size(); ++k) same = fStepPlanOf[k] == CostSteps[k].get();
    if (same) return fStepPlan;
    // Every mirror is detached before fStepYears is reassigned, because the reassignment may move
    // the storage the old pointers point into.
    for (const auto& sp : CostSteps) sp->MirrorYears(nullptr, 0);
    fStepPlan.clear();
    fStepPlanOf.clear();
    fAggWritten2 = fAggWrittenICR = 0;
    fStepYears.assign((static_cast<std::size_t>(kMaxYear) + 1) * CostSteps.size(), 0);
    const int32_t storeBound = CC ? CC->upperBound() : -1;
    for (const auto& sp : CostSteps) {
        TCostingStep& step = *sp;
        const TCostStepRec& R = step.Rec();
        TStepPlan p;
        p.step = &step;
        // Year y of step k lives at fStepYears[y * count + k], so one year's flags for all steps
        // are contiguous. fStepPlan.size() equals k at this point, because the plan for this step
        // is pushed later.
        step.MirrorYears(fStepYears.data() + fStepPlan.size(), CostSteps.size());
        p.id = step.ID();
        // Bins 1 to 3 map to bits 1 to 3. For example, Bin1 = 1 and Bin3 = 1 give 2 | 8 = 10. Bin4
        // is not included.
        p.bins = static_cast<uint8_t>((R.Bin1 == 1 ? 2 : 0) | (R.Bin2 == 1 ? 4 : 0) | (R.Bin3 == 1 ? 8 : 0));
        p.skipType = R.IncludeCost == "NTNCWS" ? 1 : (R.IncludeCost == "CWS" ? 2 : 0);
        p.vlsEp = R.VLSEpLevel;
        p.once = R.Frequency == "Once";
        // Only ids within the evaluator's store get a compiled index. Without an evaluator,
        // storeBound is -1 and no step gets one.
        p.compiledIndex = p.id >= 0 && p.id <= storeBound;
        p.cctCost = step.CCTCost();
        p.lslrCost = step.LSLRCost();
        p.sysLSLRCapital = step.SysLSLRCapital();
        p.hhLSLRCapital = step.HhLSLRCapital();
        p.baselineModify = step.BaselineCCTModify();
        p.baselineInstall = step.BaselineCCTInstall();
        p.veskModify = step.VeskCCTModify();
        p.veskModifyAle = step.VeskCCTModify_ale();
        p.veskModifyTle = step.VeskCCTModify_tle();
        p.veskInstall = step.VeskCCTInstall();
        p.agg2 = step.fAgg2ID;
        p.agg2H = step.fAgg2IDH;
        p.agg2L = step.fAgg2IDL;
        p.agg2O = step.fAgg2IDO;
        p.icrC = {step.fAggICR_IDC1, step.fAggICR_IDC2, step.fAggICR_IDC3, step.fAggICR_IDC4, step.fAggICR_IDC10};
        p.icrH = {step.fAggICR_IDH1, step.fAggICR_IDH2, step.fAggICR_IDH3, step.fAggICR_IDH4, step.fAggICR_IDH10};
        // Marks a step that has any aggregate index at or beyond the result tables. Such a step
        // never receives a compiled value index.
        for (int32_t i : {p.agg2, p.agg2H, p.agg2L, p.agg2O}) p.aggPastTables |= i > kMaxAggregates - 1;
        for (std::size_t b = 0; b < p.icrC.size(); ++b)
            p.aggPastTables |= p.icrC[b] > kMaxAggregates - 1 || p.icrH[b] > kMaxAggregates - 1;
        fStepPlan.push_back(p);
        fStepPlanOf.push_back(&step);
        for (int32_t i : {step.fAgg2ID, step.fAgg2IDH, step.fAgg2IDL, step.fAgg2IDO})
            fAggWritten2 = std::max(fAggWritten2, i + 1);
        for (int32_t i : {step.fAggICR_IDC1, step.fAggICR_IDH1, step.fAggICR_IDC2, step.fAggICR_IDH2,
                          step.fAggICR_IDC3, step.fAggICR_IDH3, step.fAggICR_IDC4, step.fAggICR_IDH4,
                          step.fAggICR_IDC10, step.fAggICR_IDH10})
            fAggWrittenICR = std::max(fAggWrittenICR, i + 1);
    }
    fCompiledValueIndex.clear();
    for (const TStepPlan& p : fStepPlan)
        fCompiledValueIndex.push_back(p.compiledIndex && !p.aggPastTables ? p.id : -1);
    fStepScratch.assign(fStepPlan.size(), 0);
    fAggWritten2 = std::min(fAggWritten2, kMaxAggregates);
    fAggWrittenICR = std::min(fAggWrittenICR, kMaxAggregates);
    for (int kind = 0; kind < StepKindCount; ++kind)
        for (int32_t type = 0; type <= 2; ++type)
            for (int32_t bin = 1; bin <= 3; ++bin) {
                auto& list = fStepsFor[static_cast<std::size_t>(kind)][static_cast<std::size_t>(type)]
                                      [static_cast<std::size_t>(bin - 1)];
                list.clear();
                for (std::size_t k = 0; k < fStepPlan.size(); ++k) {
                    const TStepPlan& p = fStepPlan[k];
                    if (kind == skSystemOnly && p.vlsEp) continue;
                    if (kind == skEntryPointOnly && !p.vlsEp) continue;
                    // For example, bin 3 tests bit 8, which is the bit set by Bin3 = 1.
                    if (!(p.bins & (1u << bin))) continue;
                    // Type 0 keeps every step. Type 1 drops the steps marked NTNCWS, and type 2
                    // drops those marked CWS.
                    if (type != 0 && p.skipType == type) continue;
                    list.push_back(static_cast<int32_t>(k));
                }
            }
    return fStepPlan;
}

const std::vector<int32_t>& TCostingSteps::StepsFor(TStepKind Kind, int32_t aType, int32_t Bin) const {
    static const std::vector<int32_t> kNone;
    // An out-of-range kind or bin yields one shared empty list. The lists are those built by the
    // last StepPlan call.
    if (Kind < 0 || Kind >= StepKindCount || Bin < 1 || Bin > 3) return kNone;
    // Any type other than 1 or 2 maps to 0, the list that excludes no step.
    const int32_t type = aType == 1 || aType == 2 ? aType : 0;
    return fStepsFor[static_cast<std::size_t>(Kind)][static_cast<std::size_t>(type)]
                    [static_cast<std::size_t>(Bin - 1)];
}

void TCostingSteps::SetRandomYears() {
    // Each step draws on the stream of this set's side.
    for (auto& s : CostSteps) s->RedrawRandomYears(fIsBaseline);
}

void TCostingSteps::RestoreYears() {
    for (auto& s : CostSteps) s->RestoreYears();
}

void TCostingSteps::ResetRandomSeeds(int32_t PWSSeed) { fCostVars->ResetRandomSeeds(PWSSeed); }

bool TCostingSteps::CheckAggAgreement(const TCostingSteps& T) const {
    // Two lists agree only when they have the same length and equal names, ignoring ASCII case, in
    // the same order.
    auto same = [](const std::vector<std::string>& a, const std::vector<std::string>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameTextAscii(a[i], b[i])) return false;
        return true;
    };
    // The ICR aggregate lists are not compared.
    return same(AggInputs2, T.AggInputs2) && same(AggInputs1, T.AggInputs1);
}

}  // namespace quor
