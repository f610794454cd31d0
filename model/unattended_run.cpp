#include "model/unattended_run.h"

#include <atomic>
#include <cmath>
#include <csignal>
#include <optional>
#include <filesystem>
#include <memory>
#include <set>
#include <tuple>

#include "common/cost_vars.h"
#include "common/pws_records.h"
#include "common/quor_config.h"
#include "common/quor_globals.h"
#include "common/random_giver.h"
#include "common/vls_system_data.h"
#include "compiled/quor_compiled_cost.h"
#include "model/run_controller.h"
#include "platform/ini.h"
#include "platform/message_sink.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "platform/textio.h"

namespace quor {

namespace {

const char* const kParams = "Params";

// Blanks around a value and one pair of enclosing quotes are not part of
// it in the profile format the ini files are written for.
std::string profileValue(std::string_view raw) {
    std::string v = trim(raw);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

bool isPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find(':') == std::string::npos;
}

// Identifiers of a formula, leaving out function names (an identifier
// followed by "(").
void addFormulaIdentifiers(std::string_view text, std::set<std::string>& out) {
    auto isStart = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    auto isPart = [&](char c) { return isStart(c) || (c >= '0' && c <= '9'); };
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            // A number, with a possible exponent: not an identifier.
            while (i < text.size() && (isPart(text[i]) || text[i] == '.')) ++i;
            continue;
        }
        if (!isStart(c)) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && isPart(text[i])) ++i;
        std::size_t j = i;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
        if (j < text.size() && text[j] == '(') continue;
        out.insert(std::string(text.substr(start, i - start)));
    }
}

std::string sideName(bool baseline) { return baseline ? "baseline" : "option"; }

// The findings of one run, mirrored to the run log as they come.
class Findings {
public:
    Findings(TQuorConfig& config, TUnattendedOutcome& outcome) : config_(config), outcome_(outcome) {}

    void found(const std::string& line) {
        outcome_.Findings.push_back(line);
        config_.Log.TimeText(line);
    }
    // Goes to the message sink; the sink installed by the run copies it to
    // the log.
    void failed(const std::string& line) {
        outcome_.Failures.push_back(line);
        showMessage(line, MessageKind::Error);
    }
    void warn(const std::string& line) {
        outcome_.Findings.push_back("Warning: " + line);
        showMessage(line, MessageKind::Warning);
    }
    // A warning for the run log alone (one of many of a kind that a
    // summary line announces).
    void logWarning(const std::string& line) { config_.Log.TimeText("Warning: " + line); }

private:
    TQuorConfig& config_;
    TUnattendedOutcome& outcome_;
};

std::string describeFile(const std::string& path) {
    if (path.empty()) return "(no file name)";
    return path;
}

// Opens a variable database with its companion into a cost-variable set.
std::unique_ptr<TCostVars> loadVariables(const std::string& path, const TCostVars* baseline, bool isBaseline,
                                         Findings& f) {
    const std::string what = "The " + sideName(isBaseline) + " variable database";
    if (path.empty()) {
        f.failed(what + " has no file name (key \"" +
                 std::string(isBaseline ? "BaselineVariables" : "OptionVariables") + "\" is empty)");
        return nullptr;
    }
    const std::string file = nativePath(path);
    if (!fileExists(file)) {
        f.failed(what + " was not found: " + file);
        return nullptr;
    }
    try {
        auto vars = TCostVars::FromDatabase(file, baseline);
        int same = 0;
        for (const TCostVar* v : vars->DirectArray)
            if (v->fSameBaseline) ++same;
        std::string line = what + " " + file + ": " + std::to_string(vars->Count()) + " cost variables";
        if (!isBaseline) line += ", " + std::to_string(same) + " the same as the baseline's";
        f.found(line);
        for (const std::string& w : vars->Warnings) f.logWarning(w);
        if (!vars->Warnings.empty())
            f.warn(what + " " + file + ": " + std::to_string(vars->Warnings.size()) +
                   " strata of variables have parameters outside their distribution's domain; they are drawn as "
                   "given, and each is named in the run log");
        return vars;
    } catch (const std::exception& e) {
        f.failed(what + " " + file + " (with " + changeFileExt(file, ".xlsm") + ") could not be read: " + e.what());
        return nullptr;
    }
}

// Compares a costing-logic workbook with the compiled evaluator the program
// carries for its side and checks that its formulas use only variables of
// the side.
void checkWorkbook(const std::string& path, bool isBaseline, const TCostVars* vars, Findings& f) {
    const std::string what = "The " + sideName(isBaseline) + " costing-logic workbook";
    if (path.empty()) {
        f.failed(what + " has no file name (key \"" +
                 std::string(isBaseline ? "BaselineCostingLogic" : "OptionCostingLogic") + "\" is empty)");
        return;
    }
    const std::string file = nativePath(path);
    if (!fileExists(file)) {
        f.failed(what + " was not found: " + file);
        return;
    }
    try {
        const std::vector<CompiledStepRow> rows = readCompiledStepRows(file);
        int stateSteps = 0;
        std::set<std::string> identifiers;
        for (const CompiledStepRow& r : rows) {
            if (r.isState) ++stateSteps;
            for (const std::string* text : {&r.probability, &r.totalCost, &r.hours, &r.om})
                addFormulaIdentifiers(*text, identifiers);
        }
        f.found(what + " " + file + ": " + std::to_string(rows.size()) + " costing steps (" +
                std::to_string(stateSteps) + " state-level), " + std::to_string(identifiers.size()) +
                " variables used");
        std::unique_ptr<TQuellCompiledCost> evaluator =
            isBaseline ? newCompiledCostBaseline() : newCompiledCostOption();
        const CompiledCostCheck check = evaluator->checkWorkbook(file);
        if (check.matches)
            f.found("  the carried compiled " + sideName(isBaseline) + " evaluator matches it (" +
                    evaluator->bookInfo().fingerprint.describe() + ")");
        else
            f.warn(check.message);
        if (vars) {
            std::string missing;
            int count = 0;
            for (const std::string& id : identifiers)
                if (!vars->Find(id)) {
                    missing += (count++ ? ", " : "") + id;
                }
            if (count)
                f.warn(what + " " + file + " uses " + std::to_string(count) +
                       " names that are not variables of the " + sideName(isBaseline) + " side: " + missing);
            else
                f.found("  every variable its formulas use is a variable of the " + sideName(isBaseline) + " side");
        }
    } catch (const std::exception& e) {
        f.failed(what + " " + file + " could not be read: " + e.what());
    }
}

struct WalkCounts {
    int64_t systems = 0;        // records returned for costing
    int64_t proxyGroups = 0;    // groups completed (cheapest member returned again)
    int64_t proxyMembers = 0;   // members priced but not collected
    int64_t notRun = 0;         // records without a source
    int64_t byType[3] = {0, 0, 0};
    int64_t verylarge = 0;
    int64_t drawn = 0;          // systems whose variables were drawn
    int64_t nonFinite = 0;      // values that came out NaN or infinite
    std::vector<std::string> named;      // the first of them, one per side, variable and stratum
    std::set<std::string> namedKeys;
};

// How many of the values that are not finite are named one by one.
constexpr std::size_t kNamedNonFinite = 10;

// Draws every cost variable of one side for a system as the costing would
// at its first year, with the record's named values overriding; counts the
// values that are not finite and names the first variables and strata.
void drawSide(TCostVars& vars, const TPWSRecordObj& rec, int32_t seed, const TQuorConfig& config, bool isBaseline,
              TDoubleArray& a1, TDoubleArray& a2, WalkCounts& n) {
    const int32_t aSz = static_cast<int32_t>(rec.SystemSize) + 1;
    const int32_t aSrc = static_cast<int32_t>(rec.SourceWater) + 1;
    const int32_t aType = static_cast<int32_t>(rec.SystemType) + 1;
    setGlobalRandSeed(static_cast<uint32_t>(seed));
    vars.ResetRandomSeeds(seed);
    vars.FillValueArray(a1, a2, aSz, aSrc, rec.LSL, rec.CCT, aType, 1, config.PWS90PctBp1, config.PWS90PctBp2, true,
                        true, &rec.fVars(), isBaseline);
    for (std::size_t i = 0; i < static_cast<std::size_t>(vars.Count()); ++i) {
        if (std::isfinite(a1[i]) && std::isfinite(a2[i])) continue;
        ++n.nonFinite;
        if (n.named.size() >= kNamedNonFinite) continue;
        const TCostVar& v = *vars.DirectArray[i];
        const std::string drawn = v.DescribeDraw(aSz, aSrc, rec.LSL, rec.CCT, aType);
        if (!n.namedKeys.insert(sideName(isBaseline) + drawn).second) continue;
        n.named.push_back("the " + sideName(isBaseline) + " variable " + drawn + " gave " + formatGeneral(a1[i]) +
                          " (raw " + formatGeneral(a2[i]) + ") first for system " + rec.PWSId);
    }
}

void walkSamples(TQuorConfig& config, TCostVars* baseVars, TCostVars* scenVars, Findings& f) {
    const bool readBase = !config.RunOptionOnly;
    const bool readScen = !config.RunBaselineOnly;
    const std::string baseFile = readBase ? nativePath(config.BasePWSDataFile) : "";
    const std::string scenFile = readScen ? nativePath(config.ScenPWSDataFile) : "";
    bool ok = true;
    for (const auto& [read, file, key, side] :
         {std::tuple{readBase, baseFile, "BaselineNereon", "baseline"},
          std::tuple{readScen, scenFile, "OptionNereon", "option"}}) {
        if (!read) continue;
        if (file.empty()) {
            f.failed(std::string("The ") + side + " sample file has no file name (key \"" + key + "\" is empty)");
            ok = false;
        } else if (!fileExists(file)) {
            f.failed(std::string("The ") + side + " sample file was not found: " + file);
            ok = false;
        }
    }
    if (!ok) return;

    TPWSRecords pws(config);
    WalkCounts n;
    std::unique_ptr<TVLSSystemData> vls;
    std::string vlsFailure;
    TDoubleArray a1, a2;
    TCostVars* drawBase = baseVars;
    TCostVars* drawScen = scenVars;
    // Every run starts from the same generator state.
    setGlobalRandSeed(1);
    try {
        pws.OpenFromCSVPair(baseFile, scenFile, 1);
        while (pws.Next()) {
            TPWSRecordObj* rec = pws.CurScenPWS() ? pws.CurScenPWS() : pws.CurBasePWS();
            if (!rec) break;
            if (rec->Num_Proxies > 0) {
                ++n.proxyMembers;
                continue;
            }
            if (!rec->PWSId.empty() && StripProxyLetter(rec->PWSId) != rec->PWSId) ++n.proxyGroups;
            ++n.systems;
            if (!rec->RunIt) {
                ++n.notRun;
                continue;
            }
            ++n.byType[std::min<int>(static_cast<int>(rec->SystemType), 2)];
            if (rec->SystemSize == ss1m) {
                ++n.verylarge;
                try {
                    if (!vls) vls = std::make_unique<TVLSSystemData>();
                    vls->GetSystemData(rec->PWSId);
                } catch (const std::exception& e) {
                    if (vlsFailure.empty()) vlsFailure = e.what();
                }
            }
            // A draw that fails (custom points missing, a lead level that no
            // draw brings into its bin) is the variable database's fault:
            // named with it, and that side is drawn no further.
            for (auto& [vars, current, seed, baseline] :
                 {std::tuple{&drawBase, pws.CurBasePWS(), pws.UserRandSeedB(), true},
                  std::tuple{&drawScen, pws.CurScenPWS(), pws.UserRandSeedS(), false}}) {
                if (!*vars || !current) continue;
                try {
                    drawSide(**vars, *current, seed, config, baseline, a1, a2, n);
                } catch (const std::exception& e) {
                    f.failed("The " + sideName(baseline) + " variable database " +
                             nativePath(baseline ? config.BaseVarData : config.ScenVarData) +
                             ": drawing the cost variables of system " + current->PWSId + " failed: " + e.what());
                    *vars = nullptr;
                }
            }
            if (drawBase || drawScen) ++n.drawn;
        }
    } catch (const EPWSRecordsError& e) {
        f.failed(std::string("The sample files could not be walked: ") + e.what());
        return;
    } catch (const std::exception& e) {
        f.failed(std::string("The sample files could not be walked (") + describeFile(baseFile) + ", " +
                 describeFile(scenFile) + "): " + e.what());
        return;
    }
    std::string files;
    if (readBase) files += baseFile;
    if (readScen) files += (files.empty() ? "" : " and ") + scenFile;
    f.found("Sample " + std::string(readBase && readScen ? "pair " : "file ") + files + ": " +
            std::to_string(n.systems) + " systems to cost (" + std::to_string(n.byType[0]) + " community, " +
            std::to_string(n.byType[1] + n.byType[2]) + " non-community, " + std::to_string(n.notRun) +
            " without source, not run), " + std::to_string(n.proxyGroups) + " proxy groups of " +
            std::to_string(n.proxyMembers) + " members, " + std::to_string(n.verylarge) + " very large systems");
    if (!vlsFailure.empty())
        f.failed("Very-large-system data " + DataFolder + "VLSSystemData.xlsx: " + vlsFailure);
    else if (n.verylarge)
        f.found("  every very large system was found in " + DataFolder + "VLSSystemData.xlsx");
    if (baseVars || scenVars) {
        if (n.nonFinite) {
            f.warn("Drawing the cost variables of " + std::to_string(n.drawn) + " systems gave " +
                   std::to_string(n.nonFinite) + " values that are not finite");
            for (const std::string& line : n.named) f.warn("  " + line);
        }
        else
            f.found("  drew every cost variable of " + std::to_string(n.drawn) +
                    " systems on the sides read: every value finite");
    }
}

}  // namespace

const std::vector<std::string>& UnattendedParamKeys() {
    static const std::vector<std::string> keys = {
        "RunName",         "OptionName",        "BaselineNereon", "OptionNereon",
        "BaselineCostingLogic", "BaselineVariables", "OptionCostingLogic", "OptionVariables",
        "Population",      "DiscountRate",      "RunType",        "CCTCostEquationLevel"};
    return keys;
}

TUnattendedParams ReadUnattendedParams(const std::string& iniPath) {
    if (!fileExists(iniPath)) throw EUnattendedRunError("Unattended-mode ini file not found: " + iniPath);
    IniFile ini(iniPath);
    if (!ini.sectionExists(kParams))
        throw EUnattendedRunError("Unattended-mode ini file " + iniPath + " has no section \"[Params]\"");
    auto get = [&](const char* key) { return profileValue(ini.readString(kParams, key, "")); };
    TUnattendedParams p;
    p.RunName = get("RunName");
    p.OptionName = get("OptionName");
    p.BaselineNereon = get("BaselineNereon");
    p.OptionNereon = get("OptionNereon");
    p.BaselineCostingLogic = get("BaselineCostingLogic");
    p.BaselineVariables = get("BaselineVariables");
    p.OptionCostingLogic = get("OptionCostingLogic");
    p.OptionVariables = get("OptionVariables");
    p.Population = get("Population");
    p.DiscountRate = get("DiscountRate");
    p.RunType = get("RunType");
    p.CCTCostEquationLevel = get("CCTCostEquationLevel");
    return p;
}

void ApplyUnattendedParams(const TUnattendedParams& p, TQuorConfig& config) {
    config.RunName = p.RunName;
    config.OptionName = p.OptionName;
    config.BasePWSDataFile = p.BaselineNereon;
    config.ScenPWSDataFile = p.OptionNereon;
    config.BaseCostSteps = p.BaselineCostingLogic;
    config.BaseVarData = p.BaselineVariables;
    config.ScenCostSteps = p.OptionCostingLogic;
    config.ScenVarData = p.OptionVariables;
    config.CCTCostEquationLevel = p.CCTCostEquationLevel;
    if (p.Population == "CWS")
        config.SystemType = sysCWS;
    else if (p.Population == "NTNCWS")
        config.SystemType = sysNTNC;
    if (p.DiscountRate == "3%")
        config.DiscountRate = 0.03;
    else if (p.DiscountRate == "7%")
        config.DiscountRate = 0.07;
    config.RunBaselineOnly = false;
    config.RunOptionOnly = false;
    config.RunDifference = false;
    if (p.RunType == "Baseline")
        config.RunBaselineOnly = true;
    else if (p.RunType == "Option")
        config.RunOptionOnly = true;
    else if (p.RunType == "Incremental")
        config.RunDifference = true;
}

void CheckUnattendedParams(const TUnattendedParams& p, const std::string& iniPath) {
    const std::string where = "Unattended-mode ini file " + iniPath + ": key \"";
    auto refuse = [&](const char* key, const std::string& value, const std::string& accepted) {
        throw EUnattendedRunError(where + key + "\" of section \"[Params]\" is \"" + value + "\"; it must be " +
                                  accepted);
    };
    if (p.RunName.empty())
        throw EUnattendedRunError(where + "RunName\" of section \"[Params]\" is missing or empty; it names the run's files");
    if (!isPlainFileName(p.RunName))
        throw EUnattendedRunError(where + "RunName\" of section \"[Params]\" is \"" + p.RunName +
                                  "\", which is not a plain file name (no \"/\" or \"\\\", not \".\" or \"..\")");
    if (p.RunType != "Baseline" && p.RunType != "Option" && p.RunType != "Incremental")
        refuse("RunType", p.RunType, "\"Baseline\", \"Option\" or \"Incremental\" (exact case)");
    if (!p.DiscountRate.empty() && p.DiscountRate != "3%" && p.DiscountRate != "7%")
        refuse("DiscountRate", p.DiscountRate, "\"3%\" or \"7%\"");
}

std::string UnattendedInputPath(const std::string& name, const std::string& appFolder) {
    if (name.empty()) return name;
    const std::string n = nativePath(name);
    return n.front() == '/' ? n : appFolder + n;
}

std::string UnattendedConfigFileName(const std::string& userFolder, const std::string& runName,
                                     const std::string& iniPath) {
    if (runName.empty())
        throw EUnattendedRunError("Unattended-mode ini file " + iniPath +
                                  ": key \"RunName\" of section \"[Params]\" is missing or empty; it names the run's files");
    if (!isPlainFileName(runName))
        throw EUnattendedRunError("Unattended-mode ini file " + iniPath + ": \"RunName\" \"" + runName +
                                  "\" is not a plain file name; the run's files are kept in " + userFolder);
    return userFolder + runName + ".kvc";
}

namespace {

// The run a SIGINT or SIGTERM asks to stop; set only while the run executes.
std::atomic<TRunController*> gSignalledRun{nullptr};
std::atomic<int> gStopSignal{0};

extern "C" void unattendedStopSignal(int sig) {
    gStopSignal.store(sig);
    // Lock-free atomic loads and stores only, so safe in a signal handler.
    if (TRunController* c = gSignalledRun.load()) c->RequestStop();
}

// Installs the stop handlers for its lifetime and restores the ones before.
class StopSignals {
public:
    explicit StopSignals(TRunController& c) {
        gStopSignal.store(0);
        gSignalledRun.store(&c);
        struct sigaction sa {};
        sa.sa_handler = unattendedStopSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &oldInt_);
        sigaction(SIGTERM, &sa, &oldTerm_);
    }
    ~StopSignals() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
        gSignalledRun.store(nullptr);
    }

private:
    struct sigaction oldInt_ {}, oldTerm_ {};
};

}  // namespace

TUnattendedOutcome RunFromIniFile(const std::string& iniName, std::ostream& out,
                                  const TCostEngineFactory& costEngine) {
    TUnattendedOutcome outcome;
    // Relative to the program folder; an absolute name (which appended to the
    // folder could never name a file) is taken as it is.
    const std::string ini = nativePath(iniName);
    outcome.IniFile = !ini.empty() && ini.front() == '/' ? ini : AppFolder + ini;
    TQuorConfig config;
    Findings f(config, outcome);

    // Every message of the run goes to the sink installed before (standard
    // error in the program) and, once the run has a log, to the log too.
    MessageSink& previous = messageSink();
    FunctionSink logging([&](MessageKind kind, const std::string& text) {
        previous.show(kind, text);
        config.Log.TimeText((kind == MessageKind::Error ? "Error: " : kind == MessageKind::Warning ? "Warning: " : "") +
                            text);
    });
    std::optional<ScopedMessageSink> scoped(std::in_place, logging);

    std::string configFile;
    TUnattendedParams params;
    try {
        params = ReadUnattendedParams(outcome.IniFile);
        CheckUnattendedParams(params, outcome.IniFile);
        ApplyUnattendedParams(params, config);
        for (std::string* file : {&config.BasePWSDataFile, &config.ScenPWSDataFile, &config.BaseCostSteps,
                                  &config.BaseVarData, &config.ScenCostSteps, &config.ScenVarData})
            *file = UnattendedInputPath(*file, AppFolder);
        configFile = UnattendedConfigFileName(UserFolder, config.RunName, outcome.IniFile);
        std::error_code ec;
        std::filesystem::create_directories(UserFolder, ec);
        config.Save(configFile);
        outcome.ConfigFile = configFile;
    } catch (const std::exception& e) {
        f.failed(e.what());
        outcome.ExitCode = 1;
        // The log goes beside the run's files once the run has a usable name.
        if (isPlainFileName(params.RunName)) {
            try {
                std::error_code ec;
                std::filesystem::create_directories(UserFolder, ec);
                config.Log.WriteIt(UserFolder + params.RunName + ".log");
                outcome.LogFile = UserFolder + params.RunName + ".log";
            } catch (const std::exception&) {
            }
        }
        out << "Velmarch unattended run: " << outcome.IniFile << "\n  failed: " << e.what() << "\n";
        return outcome;
    }

    if (costEngine || CostEngineAvailable()) {
        // The whole run: its own sinks and log are the driver's from here on.
        scoped.reset();
        out << "Velmarch unattended run \"" << config.RunName << "\" (" << outcome.IniFile << ")\n";
        out << "  wrote " << configFile << "\n";
        TRunController run(configFile, UserFolder);
        run.CostEngineFactory = costEngine;
        run.NoICRCosts = config.NoICRCosts;
        run.OnProgress = [&out](const std::string& msg, bool&) { out << msg << std::endl; };
        TRunOutcome r;
        {
            StopSignals signals(run);
            r = run.Run();
        }
        outcome.LogFile = run.LogFile();
        for (const std::string& e : r.Errors) outcome.Failures.push_back(e);
        for (const std::string& file : r.FilesWritten) out << "  wrote " << file << "\n";
        if (r.Stopped) {
            outcome.ExitCode = 2;
            out << "  stopped on request" << (gStopSignal.load() ? " (signal " + std::to_string(gStopSignal.load()) + ")" : std::string())
                << "; the outputs hold what was collected until then\n";
        } else {
            outcome.ExitCode = r.Succeeded() ? 0 : 1;
            out << (outcome.ExitCode == 0 ? "  done\n" : "  failed: see the messages above and the run log\n");
        }
        return outcome;
    }

    // This build carries no cost engine: read and check every input instead.
    config.Log.TimeText("Unattended run \"" + config.RunName + "\" from " + outcome.IniFile);
    for (const std::string& note : RandomGiver.StartUpNotes()) config.Log.TimeText(note);
    f.found("Configuration saved: " + configFile);
    std::string runs = config.RunDifference ? "baseline and option (incremental)"
                       : config.RunBaselineOnly ? "baseline only"
                       : config.RunOptionOnly   ? "option only"
                                                : "";
    f.found("Option \"" + config.OptionName + "\", population " +
            (config.SystemType == sysCWS ? "CWS" : "NTNCWS") + " (systems of every type are run), discount rate " +
            formatGeneral(config.DiscountRate) + ", run type " +
            (runs.empty() ? "none" : runs) + ", corrosion-control cost level \"" + config.CCTCostEquationLevel +
            "\", formula engine");
    if (runs.empty())
        f.warn("\"RunType\" is \"" + params.RunType + "\", none of \"Baseline\", \"Option\" or \"Incremental\" "
               "(exact case): such a run costs no side");

    // What the run's initialisation opens, in its order.
    try {
        config.ModelPreCalcs();
        f.found("Entry-point probabilities read from " + config.EPProbsXL);
    } catch (const std::exception& e) {
        f.failed("Entry-point probabilities could not be read from " + describeFile(config.EPProbsXL) + ": " +
                 e.what());
    }
    std::unique_ptr<TCostVars> baseVars = loadVariables(config.BaseVarData, nullptr, true, f);
    std::unique_ptr<TCostVars> scenVars;
    if (baseVars)
        scenVars = loadVariables(config.ScenVarData, baseVars.get(), false, f);
    else
        f.failed("The option variable database " + describeFile(config.ScenVarData) +
                 " was not read: it is linked to the baseline variables, which could not be read");
    walkSamples(config, baseVars.get(), scenVars.get(), f);
    checkWorkbook(config.BaseCostSteps, true, baseVars.get(), f);
    checkWorkbook(config.ScenCostSteps, false, scenVars.get(), f);
    const std::string cct = nativePath(config.CCTCostEquations);
    f.found("Corrosion-control cost equations " + describeFile(cct) + ": " +
            (fileExists(cct) ? "present" : "not present") + "; not read, the costing logic is not built yet");

    outcome.ExitCode = outcome.Failures.empty() ? 0 : 1;
    config.Log.TimeText(ModelRunNotBuiltText);
    config.Log.TimeText(outcome.ExitCode == 0 ? "Every input was read."
                                              : std::to_string(outcome.Failures.size()) + " input(s) failed.");
    const std::string logFile = changeFileExt(configFile, ".log");
    try {
        config.Log.WriteIt(logFile);
        outcome.LogFile = logFile;
    } catch (const std::exception& e) {
        showMessage(std::string("The run log could not be written: ") + e.what(), MessageKind::Error);
        outcome.ExitCode = 1;
    }

    out << "Velmarch unattended run \"" << config.RunName << "\" (" << outcome.IniFile << ")\n";
    for (const std::string& line : outcome.Findings) out << "  " << line << "\n";
    for (const std::string& line : outcome.Failures) out << "  FAILED: " << line << "\n";
    if (!outcome.LogFile.empty()) out << "  Run log: " << outcome.LogFile << "\n";
    out << (outcome.ExitCode == 0 ? "Every input was read. " : "Some inputs could not be read. ")
        << ModelRunNotBuiltText << "\n";
    return outcome;
}

}  // namespace quor
