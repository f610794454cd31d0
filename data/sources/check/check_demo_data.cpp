// check-demo-data: loads the demo data set the way the programs do and lists
// every failure (file, sheet or table, row, key), requires every step to
// count households as the population over people per household, prices every
// demo system on both sides with both evaluators (every value a step gives
// must be a finite number), then a coverage table that names a demo system
// for each path of the costing logic. Exits 1 on any failure, 2 on a bad command line.
//
//     check-demo-data [DATA_FOLDER]
//
// DATA_FOLDER defaults to the "data" folder beside the program. The costing
// steps write their error files into the current folder, so run it in a
// scratch folder; both files must come out empty.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/cost_vars.h"
#include "common/pws_records.h"
#include "common/quor_config.h"
#include "common/quor_globals.h"
#include "common/vls_system_data.h"
#include "costing/cct_cost_equations.h"
#include "costing/costing_steps.h"
#include "costing/custom_var_idxs.h"
#include "costing/state_school_samp_data.h"
#include "model/cost_probe.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/workbook.h"

using namespace quor;
namespace fs = std::filesystem;

namespace {

// The aggregates the cost totals add up by name; the option workbook must
// name each (the "_PWS" variants follow from these).
const char* const kTotalAggregates[] = {
    "LSL Replacement System Study Total", "LSL Replacement System Capital Voluntary Total",
    "LSL Replacement System Capital Mandatory Total", "LSL Replacement System Ancillary Voluntary Total",
    "LSL Replacement System Ancillary Mandatory Total", "LSL Replacement System Capital Requested Total",
    "LSL Replacement System Ancillary Requested Total", "LSL Replacement Failure System Total",
    "System Lead WQP Monitoring Total", "System Sourcewater Monitoring Total",
    "System Lead Install CCT Ancillary Total", "System Lead Install CCT Total",
    "System Lead Action Level Modify CCT Total", "System Lead Trigger Level Modify CCT Total",
    "System Lead Action Level Modify CCT Ancillary Total", "System Lead Trigger Level Modify CCT Ancillary Total",
    "System Lead CCT Routine Costs Total", "System Continued CCT Total", "System LSL Inventory Total",
    "System Lead Tap Sampling Total", "System Lead Public Education Total", "System POU Total",
    "System Admin Total", "System Copper WQP Monitoring Total", "System POU Ancillary Total",
    "System School and Day Care Tap Sampling and Public Education",
    "System School and Day Care Tap Sampling Follow-Up", "System Find and Fix Total Ancillary",
    "System Find and Fix Total", "System Lead Install CCT Total_P", "System Lead Modify CCT Total_P",
    "System Find and Fix Total_P", "System Lead Modify CCT Ancillary Total", "System Lead Modify CCT Total",
    "cct_install_cost_umra", "cct_modify_cost_umra", "cct_findfix_cost_umra",
    "LSL Replacement Household Voluntary Total", "LSL Replacement Household Mandatory Total", "Total State Admin",
};

// The three cost-equation levels; every system's lookups run once at each, with runLookups writing
// the level into the shared equations first.
const char* const kLevels[] = {"Low", "Mid", "High"};

// Counts failures and prints each one as "FAIL file: where: key: msg", leaving out an empty where
// or key. For example, fail("a.csv", "", "K", "bad") prints "FAIL a.csv: K: bad". main's exit code
// depends only on the count.
struct Report {
    int failures = 0;
    void fail(const std::string& file, const std::string& where, const std::string& key, const std::string& msg) {
        ++failures;
        std::cout << "FAIL " << file;
        if (!where.empty()) std::cout << ": " << where;
        if (!key.empty()) std::cout << ": " << key;
        std::cout << ": " << msg << "\n";
    }
    // Runs `body`, reporting an exception as a failure of the named item.
    bool guard(const std::string& file, const std::string& where, const std::string& key,
               const std::function<void()>& body) {
        // Only exceptions derived from std::exception become failures; anything else still
        // propagates. The return value tells whether the body ran to its end, which gates later
        // work such as the equation lookups.
        try {
            body();
            return true;
        } catch (const std::exception& e) {
            fail(file, where, key, e.what());
        }
        return false;
    }
};

// One system as the sample pair gives it: the option record (or the baseline
// record in a baseline-only walk) and its baseline record.
struct SystemRow {
    std::string baseId, scenId;
    int32_t size = 0;  // 1..9
    int32_t source = 0;  // 1..2
    int32_t type = 0;  // 1..2
    int32_t ownership = 0;
    int32_t population = 0, connections = 0, entryPoints = 0;
    int32_t cct = 0, lsl = 0, bin = 0, numProxies = 0, smallCorrect = 0;
    int32_t cctPO4 = 0, cctPH = 0, cctBoth = 0, dose = 0, wph = 0, woph = 0, wocct = 0, wpo4ph = 0;
    bool runIt = false;
    bool sourceChangeYear6 = false;
};

SystemRow rowOf(const TPWSRecordObj& base, const TPWSRecordObj& scen) {
    SystemRow r;
    r.baseId = base.PWSId;
    r.scenId = scen.PWSId;
    // The record's size, source and type are zero-based, so adding 1 gives the 1-based classes;
    // main treats size 9 as a very large system.
    r.size = static_cast<int32_t>(scen.SystemSize) + 1;
    r.source = static_cast<int32_t>(scen.SourceWater) + 1;
    r.type = static_cast<int32_t>(scen.SystemType) + 1;
    r.ownership = static_cast<int32_t>(scen.Ownership);
    r.population = scen.Population;
    r.connections = scen.Connections;
    // A count of 0 or below is taken as one entry point, which is what the flow lookup then
    // receives.
    r.entryPoints = scen.NumberEPs > 0 ? scen.NumberEPs : 1;
    r.cct = scen.CCT;
    r.lsl = scen.LSL;
    r.bin = scen.Bin;
    r.numProxies = scen.Num_Proxies;
    r.smallCorrect = scen.Small_Correct;
    r.cctPO4 = scen.CCTPO4;
    r.cctPH = scen.CCTPH;
    r.cctBoth = scen.CCTBoth;
    r.dose = scen.BaselinePO4Dose;
    r.wph = scen.Baselineph_wPh;
    r.woph = scen.Baselineph_woPh;
    r.wocct = scen.Baselineph_woCCT;
    r.wpo4ph = scen.Baselineph_wPO4Ph;
    r.runIt = scen.RunIt;
    // A variable missing from the baseline record reads as 0, so the year-6 test below is simply
    // false for it.
    auto value = [&](const char* name) {
        const double* v = base.fVars().find(name);
        return v ? *v : 0.0;
    };
    // Both the change and its significance must equal exactly 1 in year 6 for this coverage path.
    r.sourceChangeYear6 = value("p_source_chng_6") == 1 && value("p_source_sig_6") == 1;
    return r;
}

// The inputs the cost engine copies into the equations before a side's
// costing (flows per entry point from the configuration's coefficients).
struct EquationInputs {
    int32_t source = 0, cct = 0, entryPoints = 0;
    int32_t pbaseph = 0, pbasepo4 = 0, pbasephpo4 = 0;
    int32_t dose = 0, wph = 0, woph = 0, wocct = 0, wpo4ph = 0;
    double aflow = 0, dflow = 0;
};

// The branch NewCCT takes: the flag its capital search sets.
std::string newBranch(const TCCTCostEquations& eq) {
    // Tested in this order, so a record with several flags set is reported by the first one found:
    // pH adjustment, then the combined form, then orthophosphate.
    if (eq.pbaseph) return "pH adjustment";
    if (eq.pbasephpo4) return "orthophosphate and pH adjustment";
    if (eq.pbasepo4) return "orthophosphate with pH post-treatment";
    return "";
}

// The lookups of one system's (or entry point's) set-up, in the costing
// logic's order; returns the new-treatment branch ("" for a treated system).
std::string runLookups(TCCTCostEquations& eq, const EquationInputs& in, const std::string& level, double targetph,
                       double targetpo4) {
    // The equations object is shared by every lookup of the run. Each call sets all the inputs
    // below, so nothing carries over from the previous system or entry point.
    eq.CCTCostEquationLevel = level;
    eq.iSourceWater = in.source;
    eq.EntryPoints = in.entryPoints;
    eq.AFlowEP = in.aflow;
    eq.DFlowEP = in.dflow;
    eq.pbaseph = in.pbaseph;
    eq.pbasepo4 = in.pbasepo4;
    eq.pbasephpo4 = in.pbasephpo4;
    eq.iBaselinepo4dose = in.dose;
    eq.iBaselineph_wph = in.wph;
    eq.iBaselineph_woph = in.woph;
    eq.iBaselineph_wocct = in.wocct;
    eq.iBaselineph_wpo4ph = in.wpo4ph;
    std::string branch;
    // A treated system (cct 1) prices its existing treatment and then an adjustment. An untreated
    // one prices new treatment, and its branch is read from the flags NewCCT set, before the
    // override below can change them.
    if (in.cct == 1) {
        eq.ExistingCCT();
        eq.AdjustCCT(targetph, targetpo4);
    } else {
        eq.NewCCT(targetph, targetpo4);
        branch = newBranch(eq);
    }
    // For an untreated system whose table value at its source and wocct class is not at least 7.5
    // (NaN included), the flags switch to the combined form. .at raises for a source or class
    // outside the table, and the guard reports that as a failure.
    if (in.cct == 0 && !(eq.arrBaselineph_wocct.at(static_cast<std::size_t>(in.source))
                             .at(static_cast<std::size_t>(in.wocct)) >= 7.5)) {
        eq.pbasepo4 = 0;
        eq.pbasephpo4 = 1;
    }
    eq.FindAndFixCCT(in.cct);
    // Written as a negated range test, so a NaN life fails too. For example, a 30-year capital
    // life raises "useful life 30.000000 outside 15 to 25 years".
    for (double life : {eq.UsefulLifeOM, eq.UsefulLifeCap})
        if (!(life >= 15 && life <= 25))
            throw std::runtime_error("useful life " + std::to_string(life) + " outside 15 to 25 years");
    // A zero, negative or NaN cost from either curve fails the lookup set.
    if (!(eq.ComputeOMCost() > 0) || !(eq.ComputeCapitalCost() > 0))
        throw std::runtime_error("a selected curve gives no positive cost");
    return branch;
}

// Returns the all-ones size_t when the size cannot be read, for example when the file is missing.
// Callers compare against that value to tell "missing" from "empty".
std::size_t fileSize(const fs::path& p) {
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    return ec ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(n);
}

// "numb_hh" holds people per household, not households: a formula may only
// turn a population into households with it ("pws_pop / numb_hh"). Returns
// the number of uses of any other form; a step multiplying a cost per
// household by it prices a whole system as 2.6 households.
int householdMisuses(const std::string& formula) {
    // Splits the formula into tokens: a run of letters, digits, underscores and dots is one token,
    // and any other non-space character is a token on its own. For example, "pws_pop/numb_hh"
    // gives pws_pop, /, numb_hh.
    std::vector<std::string> tokens;
    for (std::size_t i = 0; i < formula.size();) {
        const unsigned char c = static_cast<unsigned char>(formula[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (std::isalnum(c) || c == '_' || c == '.') {
            std::size_t j = i;
            while (j < formula.size() && (std::isalnum(static_cast<unsigned char>(formula[j])) || formula[j] == '_' ||
                                          formula[j] == '.'))
                ++j;
            tokens.push_back(formula.substr(i, j - i));
            i = j;
        } else {
            tokens.emplace_back(1, formula[i++]);
        }
    }
    int misuses = 0;
    // A use counts as correct only when the two tokens before it are pws_pop and "/", compared
    // without case. So "(pws_pop) / numb_hh" and "cost * numb_hh" each count one misuse, and
    // numb_hh as the first or second token always counts.
    for (std::size_t k = 0; k < tokens.size(); ++k)
        if (asciiLower(tokens[k]) == "numb_hh" &&
            (k < 2 || tokens[k - 1] != "/" || asciiLower(tokens[k - 2]) != "pws_pop"))
            ++misuses;
    return misuses;
}

// A number cell is rounded to the nearest integer (2.5 gives 2 under the default rounding mode).
// Text, empty or error cells give the caller's fallback.
int integerCell(const Workbook& wb, int row, int col, int fallback) {
    const CellValue v = wb.cellValue(row, col);
    return v.kind == CellValue::Kind::Number ? static_cast<int>(std::nearbyint(v.number)) : fallback;
}

}  // namespace

// Each check below records its failures and carries on; steps that need an earlier result skip
// when it is missing. Only a bad command line returns before the end.
int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: check-demo-data [DATA_FOLDER]\n";
        return 2;
    }
    // The default data folder sits beside the program. A trailing "/" is added so that parent_path
    // twice gives the folder above the data folder: "x/data/" gives "x".
    std::string data = argc == 2 ? std::string(argv[1]) : (fs::path(executableFolder()) / "data").string();
    if (!data.empty() && data.back() != '/') data += '/';
    SetFolderGlobals(fs::path(data).parent_path().parent_path().string());
    DataFolder = data;
    // Discounting is set up before any step set is built or any system priced.
    SetDiscountFactors(0.03);
    InitBinMoveKinds();

    Report report;
    // The run configuration's default files, as every run starts with them.
    TQuorConfig config;
    const std::string baseDb = config.BaseVarData;
    const std::string scenDb = config.ScenVarData;
    const std::string baseBook = config.BaseCostSteps;
    const std::string scenBook = config.ScenCostSteps;

    // ---------------------------------------------------------------- variable sets
    std::unique_ptr<TCostVars> baseVars, scenVars;
    // The option variables are built on top of the baseline ones, so they are attempted only when
    // the baseline database loaded.
    report.guard(baseDb, "InputDesc/InputValues", "", [&] { baseVars = TCostVars::FromDatabase(baseDb, nullptr); });
    if (baseVars)
        report.guard(scenDb, "InputDesc/InputValues", "",
                     [&] { scenVars = TCostVars::FromDatabase(scenDb, baseVars.get()); });
    // These two databases are only opened to prove they load; the variable sets are thrown away.
    for (const char* db : {"rostrel/Baseline_DataRequest.accdb", "rostrel/Vesk_DataRequest_VLS.accdb"})
        report.guard(data + db, "InputDesc/InputValues", "", [&] { TCostVars::FromDatabase(data + db, nullptr); });

    // ---------------------------------------------------------------- costing-step sets
    std::unique_ptr<TCostingSteps> baseSteps, scenSteps;
    // Both error files are removed before the step sets are built, so their sizes afterwards
    // reflect only this run. Removing a file that does not exist is not an error.
    const fs::path cwd = fs::current_path();
    fs::remove(cwd / "ss_errors_baseline.txt");
    fs::remove(cwd / "ss_errors.txt");
    if (baseVars)
        report.guard(baseBook, "Steps", "", [&] {
            // The final flag is true for the baseline set and false for the option set.
            baseSteps = std::make_unique<TCostingSteps>(*baseVars, baseBook, "", config.YearsOfAnalysis(),
                                                        config.YearsOfOutput(), true);
        });
    if (scenVars)
        report.guard(scenBook, "Steps", "", [&] {
            scenSteps = std::make_unique<TCostingSteps>(*scenVars, scenBook, "", config.YearsOfAnalysis(),
                                                        config.YearsOfOutput(), false);
        });
    // Each error file must exist and be empty. A set that failed to build may leave its file
    // unwritten, which is reported as well.
    for (const char* name : {"ss_errors_baseline.txt", "ss_errors.txt"}) {
        const std::size_t n = fileSize(cwd / name);
        if (n != 0)
            report.fail((cwd / name).string(), "", "",
                        n == static_cast<std::size_t>(-1) ? "not written" : std::to_string(n) + " bytes of errors");
    }
    // For each built set, this reports its own error list, a compiled evaluator it cannot use, and
    // every well-known variable whose index was not resolved (below 0).
    for (const auto& [steps, book, db] : {std::tuple{baseSteps.get(), baseBook, baseDb},
                                          std::tuple{scenSteps.get(), scenBook, scenDb}}) {
        if (!steps) continue;
        for (const std::string& e : steps->Errors()) report.fail(book, "Steps", "", e);
        if (!steps->CompiledUsable())
            report.fail(book, "Steps", "compiled evaluator", steps->CompiledCheckText());
        const TCustomVarIdxs& idx = steps->Idx();
        for (const auto& entry : TCustomVarIdxs::Entries())
            if (idx.*(entry.member) < 0)
                report.fail(db, "InputDesc", std::string(entry.identifier), "well-known variable missing");
    }
    // Each side's install step opens on the published installation schedule
    // in every year a decision can fall in and in every bin (a system's bin
    // may stay 3 while its level rises), so its cost marks the treatment as
    // installed in that first year and the lead-bin states keep the
    // population.
    auto checkInstallStep = [&](const TCostingSteps* steps, const std::string& book, const char* name,
                                bool (TCostingStep::*installs)() const) {
        // The last step with the given name is the one checked, since the search does not stop at
        // the first. The year test stops at the first year missing, so a step gives at most one
        // year failure.
        if (!steps) return;
        const TCostingStep* install = nullptr;
        for (const auto& step : steps->CostSteps)
            if (step->Rec().CostName == name) install = step.get();
        if (!install) {
            report.fail(book, "Steps", name, "no such step");
            return;
        }
        const TCostStepRec& r = install->Rec();
        if (!(install->*installs)() || r.ProbabilityCost != "b_install_cct" || r.TotalCost.empty())
            report.fail(book, "Steps", r.CostName, "does not open on b_install_cct with a cost");
        if (r.Bin1 != 1 || r.Bin2 != 1 || r.Bin3 != 1 || !r.IncludeCost.empty())
            report.fail(book, "Steps", r.CostName, "does not apply to every bin and system type");
        for (int y = 4; y <= config.YearsOfAnalysis(); ++y)
            if (!install->getArrCalculateYr(y)) {
                report.fail(book, "Steps", r.CostName, "does not apply in year " + std::to_string(y));
                break;
            }
    };
    // Scans the five formula columns of every step on both sides for numb_hh used other than as
    // pws_pop / numb_hh.
    for (const auto& [steps, book] : {std::pair{baseSteps.get(), baseBook}, std::pair{scenSteps.get(), scenBook}}) {
        if (!steps) continue;
        for (const auto& step : steps->CostSteps) {
            const TCostStepRec& r = step->Rec();
            for (const auto& [column, formula] : {std::pair{"ProbabilityCost", &r.ProbabilityCost},
                                                  std::pair{"TotalCost", &r.TotalCost}, std::pair{"Hours", &r.Hours},
                                                  std::pair{"Labor", &r.Labor}, std::pair{"OM", &r.OM}})
                if (householdMisuses(*formula) > 0)
                    report.fail(book, "Steps", r.CostName + " " + column,
                                "counts people per household (numb_hh) as households; households are "
                                "pws_pop / numb_hh");
        }
    }
    checkInstallStep(baseSteps.get(), baseBook, "system_install_cct_lead_ale", &TCostingStep::BaselineCCTInstall);
    checkInstallStep(scenSteps.get(), scenBook, "system_install_cct", &TCostingStep::VeskCCTInstall);
    // Names are compared in lower case, so an aggregate differing only in case from a row's name
    // still counts as named.
    if (scenSteps) {
        std::set<std::string> names;
        for (const std::string& n : scenSteps->AggInputs2) names.insert(asciiLower(n));
        for (const char* agg : kTotalAggregates)
            if (!names.count(asciiLower(agg))) report.fail(scenBook, "Steps", agg, "no row names this aggregate");
    }

    // ---------------------------------------------------------------- entry-point workbooks
    for (const char* name : {"CWSEntryPointProbs.xls", "NTNCWSEntryPointProbs.xls"}) {
        const std::string path = data + name;
        report.guard(path, "", "", [&] {
            TQuorConfig c;
            c.SystemType = std::string(name).rfind("NTNC", 0) == 0 ? sysNTNC : sysCWS;
            if (!c.ConnectExcelEPProbs()) throw std::runtime_error("not loaded");
            auto wb = Workbook::open(path);
            wb->selectActiveSheet();
            if (wb->lastRow() != 17) throw std::runtime_error(std::to_string(wb->lastRow() - 1) + " rows, 16 expected");
            for (int r = 2; r <= 17; ++r) {
                double sum = 0;
                for (int col = 4; col <= 53; ++col) sum += wb->cellValue(r, col).number;
                if (std::fabs(sum - 1) > 1e-9)
                    report.fail(path, wb->currentSheetName(), "row " + std::to_string(r),
                                "probabilities sum to " + std::to_string(sum));
            }
        });
    }

    // ---------------------------------------------------------------- the sample pair
    std::vector<SystemRow> systems;
    // Reads every pair of records from the two sample files. A failure to open or read is one
    // failure covering both files.
    const std::string baseSample = config.BasePWSDataFile;
    const std::string scenSample = config.ScenPWSDataFile;
    report.guard(baseSample + " / " + scenSample, "", "", [&] {
        TPWSRecords pws(config);
        pws.OpenFromCSVPair(baseSample, scenSample, 0);
        while (pws.Next()) systems.push_back(rowOf(*pws.CurBasePWS(), *pws.CurScenPWS()));
    });
    if (systems.empty()) report.fail(baseSample, "", "", "no system read");

    // ---------------------------------------------------------------- school rows
    const std::string schoolBook = data + "State_School_Samp_Data.xlsx";
    std::unique_ptr<TStateSchoolSampData> schools;
    report.guard(schoolBook, "Sheet1", "", [&] {
        schools = std::make_unique<TStateSchoolSampData>(schoolBook);
        schools->LoadSchoolSampData();
    });
    // Only systems marked to run are looked up, each by the first two characters of its option id,
    // which main also treats as the state.
    if (schools)
        for (const SystemRow& s : systems)
            if (s.runIt)
                report.guard(schoolBook, "Sheet1", s.scenId, [&] { schools->GetStateSchoolSampData(s.scenId.substr(0, 2)); });

    // ---------------------------------------------------------------- very large systems
    const std::string vlsBook = data + "VLSSystemData.xlsx";
    const std::string vlsEpBook = data + "VLSEntryPointValues.xlsx";
    std::unique_ptr<Workbook> epBook;
    report.guard(vlsEpBook, "Inputs", "", [&] {
        epBook = Workbook::open(vlsEpBook);
        epBook->selectSheet("Inputs");
    });
    std::unique_ptr<TVLSSystemData> vlsData;
    report.guard(vlsBook, "Inputs", "", [&] { vlsData = std::make_unique<TVLSSystemData>(vlsBook); });

    // ---------------------------------------------------------------- cost-equation lookups
    const std::string eqBook = config.CCTCostEquations;
    // Lookups run only when the workbook loaded (eqLoaded); the flows are still computed either
    // way.
    TCCTCostEquations eq;
    const bool eqLoaded = report.guard(eqBook, "Equations", "", [&] { eq.readSpreadSheet(eqBook); });
    // targetph and targetpo4 as the databases give them (constants).
    double targetph = 0, targetpo4 = 0;
    if (baseSteps)
        report.guard(baseDb, "InputValues", "targetph/targetpo4", [&] {
            // Resolves the databases' variables with fixed arguments only to read targetph and
            // targetpo4. Both stay 0 when the baseline set did not build.
            baseSteps->ResolveDatabaseVariables(1, 1, 0, 0, 1, 10, 15);
            targetph = baseSteps->Var(&TCustomVarIdxs::targetph);
            targetpo4 = baseSteps->Var(&TCustomVarIdxs::targetpo4);
        });

    // emplace keeps the first entry, so each path names the first step or system that reached it,
    // in walk order.
    std::map<std::string, std::string> coverage;  // path -> first demo system (or step)
    auto cover = [&](const std::string& path, const std::string& id) { coverage.emplace(path, id); };
    // Every name list of the steps that the costing acts on has a step on
    // the side that acts on it.
    using Flag = bool (TCostingStep::*)() const;
    const std::tuple<TCostingSteps*, const char*, Flag> flagLists[] = {
        {baseSteps.get(), "baseline step: treatment installed", &TCostingStep::BaselineCCTInstall},
        {baseSteps.get(), "baseline step: treatment adjusted", &TCostingStep::BaselineCCTModify},
        {scenSteps.get(), "option step: treatment installed", &TCostingStep::VeskCCTInstall},
        {scenSteps.get(), "option step: treatment adjusted", &TCostingStep::VeskCCTModify},
        {scenSteps.get(), "option step: adjusted above the action level", &TCostingStep::VeskCCTModify_ale},
        {scenSteps.get(), "option step: adjusted above the trigger level", &TCostingStep::VeskCCTModify_tle},
        {scenSteps.get(), "option step: corrosion-control cost", &TCostingStep::CCTCost},
        {scenSteps.get(), "option step: lead-line replacement cost", &TCostingStep::LSLRCost},
        {scenSteps.get(), "option step: system replacement capital", &TCostingStep::SysLSLRCapital},
        {scenSteps.get(), "option step: household replacement capital", &TCostingStep::HhLSLRCapital},
    };
    // A path is covered by the first step on its side whose flag is set; a side that failed to
    // build covers nothing.
    for (const auto& [steps, path, flag] : flagLists) {
        if (!steps) continue;
        for (const auto& step : steps->CostSteps)
            if (((*step).*flag)()) {
                cover(path, "step " + step->Rec().CostName);
                break;
            }
    }
    int lookups = 0;
    // Only systems marked to run are walked. Bins outside 1 to 3 cover no bin path.
    for (const SystemRow& s : systems) {
        if (!s.runIt) continue;
        const std::string id = s.scenId;
        if (s.bin >= 1 && s.bin <= 3) cover("lead bin " + std::to_string(s.bin), id);
        if (s.cctPO4) cover("treatment: orthophosphate", id);
        if (s.cctPH) cover("treatment: pH adjustment", id);
        if (s.cctBoth) cover("treatment: both", id);
        if (s.numProxies == 3) cover("proxy group of three", id);
        if (s.numProxies == 2) cover("proxy group of two", id);
        if (s.type == 2) cover("non-community system", id);
        if (s.sourceChangeYear6) cover("source change in year 6", id);
        const std::string state = id.substr(0, 2);
        if (state == "MO" || state == "ND") cover("state " + state, id);

        // A very large system is looked up per entry point: every workbook row whose first column
        // matches the first nine characters of the id. Missing cells fall back to the system's
        // values, or to 0 for entry points and population.
        if (s.size == 9) {
            cover("very large system", id);
            if (vlsData)
                report.guard(vlsBook, "Inputs", id, [&] { vlsData->GetSystemData(id); });
            // Without the entry-point workbook, a very large system is skipped altogether,
            // whole-system lookups included.
            if (!epBook) continue;
            const std::string key = id.substr(0, 9);
            int found = 0;
            for (int r = 2; r <= epBook->lastRow(); ++r) {
                if (epBook->cellText(r, 1) != key) continue;
                ++found;
                EquationInputs in;
                in.source = s.source;
                in.wocct = integerCell(*epBook, r, 4, s.wocct);
                in.wph = integerCell(*epBook, r, 5, s.wph);
                in.wpo4ph = integerCell(*epBook, r, 6, s.wpo4ph);
                in.woph = integerCell(*epBook, r, 7, s.woph);
                in.dose = integerCell(*epBook, r, 8, s.dose);
                in.cct = integerCell(*epBook, r, 9, s.cct);
                in.entryPoints = integerCell(*epBook, r, 11, 0);
                in.pbasephpo4 = integerCell(*epBook, r, 12, s.cctBoth);
                in.pbaseph = integerCell(*epBook, r, 13, s.cctPH);
                in.pbasepo4 = integerCell(*epBook, r, 14, s.cctPO4);
                const int32_t pop = integerCell(*epBook, r, 15, 0);
                config.GetFlowsEp(in.entryPoints, s.ownership, s.source, pop, in.aflow, in.dflow);
                if (!eqLoaded) continue;
                for (const char* level : kLevels) {
                    ++lookups;
                    report.guard(eqBook, "Equations", id + " entry point row " + std::to_string(r) + " " + level,
                                 [&] { runLookups(eq, in, level, targetph, targetpo4); });
                }
            }
            if (found == 0) report.fail(vlsEpBook, "Inputs", key, "no entry-point row");
            else cover("very large system with entry points", id);
            // A very large system never takes the whole-system lookups below.
            continue;
        }
        EquationInputs in;
        in.source = s.source;
        in.cct = s.cct;
        in.entryPoints = s.entryPoints;
        in.pbaseph = s.cctPH;
        in.pbasepo4 = s.cctPO4;
        in.pbasephpo4 = s.cctBoth;
        in.dose = s.dose;
        in.wph = s.wph;
        in.woph = s.woph;
        in.wocct = s.wocct;
        in.wpo4ph = s.wpo4ph;
        // Flows come from the system's own population and entry-point count.
        config.GetFlowsEp(in.entryPoints, s.ownership, s.source, s.population, in.aflow, in.dflow);
        if (!eqLoaded) continue;
        for (const char* level : kLevels) {
            // Counts lookup sets attempted, failed ones included.
            ++lookups;
            report.guard(eqBook, "Equations", id + " " + level, [&] {
                const std::string branch = runLookups(eq, in, level, targetph, targetpo4);
                if (!branch.empty()) cover("new treatment: " + branch, id);
            });
        }
    }

    // ---------------------------------------------------------------- pricing
    // Every demo system priced on both sides as a run prices it, with the
    // formula engine and then with the carried compiled evaluators (whose
    // fit to the workbooks is checked above): a step that gives a value that
    // is not a finite number in any priced year (the run log's notice names
    // it) would drop its totals from the results.
    int priced[2] = {0, 0};  // by the formula engine, by the compiled evaluators
    // Prices every system twice, first with the formula engine and then with the compiled
    // evaluators, by setting the global flag before each pass. Each pass uses a fresh
    // configuration for option Vesk at the Mid level, with the difference run on.
    for (const bool compiled : {false, true}) {
        const std::string how = compiled ? "compiled evaluators" : "formula engine";
        TQuorConfig run;
        run.OptionName = "Vesk";
        run.CCTCostEquationLevel = "Mid";
        run.RunBaselineOnly = run.RunOptionOnly = false;
        run.RunDifference = true;
        // Any notice the run logs, such as a step giving a value that is not finite, counts as a
        // failure of that pass.
        run.Log.OnNotice = [&](const std::string& line) { report.fail(scenBook, "pricing (" + how + ")", "", line); };
        UseCompiledCostFlag = compiled;
        report.guard(baseSample + " / " + scenSample, "pricing (" + how + ")", "", [&] {
            run.ModelPreCalcs();
            ProbeCosts(
                run,
                [&](const TCostProbeLine& line) {
                    // priced[0] counts the formula engine and priced[1] the compiled evaluators,
                    // one count per system line without an error.
                    if (line.error.empty()) ++priced[compiled];
                    else report.fail(scenSample, "pricing (" + how + ")", line.pwsid, line.error);
                },
                {}, false);
        });
    }
    // Puts the global flag back to the formula engine for anything that runs after this.
    UseCompiledCostFlag = false;

    // ---------------------------------------------------------------- inventory
    const std::string inventory = data + "inventory/Nereon CWS 2016 Q3.xlsx";
    // The inventory sheet must hold the named row in column 1 and at least one row with "-" in
    // column 12.
    report.guard(inventory, "Inventory Characteristics", "", [&] {
        auto wb = Workbook::open(inventory);
        wb->selectSheet("Inventory Characteristics");
        bool excluded = false, noSource = false;
        for (int r = 2; r <= wb->lastRow(); ++r) {
            excluded = excluded || wb->cellText(r, 1) == "CA3010071";
            noSource = noSource || wb->cellText(r, 12) == "-";
        }
        if (!excluded) report.fail(inventory, "Inventory Characteristics", "CA3010071", "row missing");
        if (!noSource) report.fail(inventory, "Inventory Characteristics", "-", "no row without source");
    });
    // These bin files only have to exist; a file whose size cannot be read counts as missing.
    for (const char* name : {"Baseline_Bins_High_3300.csv", "Option_Bins_High_3300.csv"})
        if (fileSize(data + name) == static_cast<std::size_t>(-1)) report.fail(data + name, "", "", "missing");

    // ---------------------------------------------------------------- coverage table
    const char* const paths[] = {
        "lead bin 1", "lead bin 2", "lead bin 3", "treatment: orthophosphate", "treatment: pH adjustment",
        "treatment: both", "new treatment: pH adjustment", "new treatment: orthophosphate and pH adjustment",
        "new treatment: orthophosphate with pH post-treatment", "proxy group of three", "proxy group of two",
        "non-community system", "very large system", "very large system with entry points",
        "source change in year 6", "state MO", "state ND", "baseline step: treatment installed",
        "baseline step: treatment adjusted", "option step: treatment installed", "option step: treatment adjusted",
        "option step: adjusted above the action level", "option step: adjusted above the trigger level",
        "option step: corrosion-control cost", "option step: lead-line replacement cost",
        "option step: system replacement capital", "option step: household replacement capital"};
    // Prints one line per path with the system or step that covered it. Each uncovered path prints
    // "(none)" and is a failure.
    std::cout << "Coverage of the demo systems:\n";
    for (const char* p : paths) {
        auto it = coverage.find(p);
        std::printf("  %-55s %s\n", p, it == coverage.end() ? "(none)" : it->second.c_str());
        if (it == coverage.end()) report.fail(baseSample, "", p, "no demo system takes this path");
    }
    std::cout << systems.size() << " systems walked, " << lookups << " lookup sets made, " << priced[0] << " and "
              << priced[1] << " systems priced on both sides by the formula engine and the compiled evaluators, "
              << report.failures << " failures\n";
    // Exits 1 when any failure was reported, otherwise 0.
    return report.failures ? 1 : 0;
}
