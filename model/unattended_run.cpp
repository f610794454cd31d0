#include "model/unattended_run.h"

#include <atomic>
#include <csignal>
#include <filesystem>

#include "common/quor_config.h"
#include "common/quor_globals.h"
#include "common/random_giver.h"
#include "costing/cct_cost_equations.h"
#include "model/run_controller.h"
#include "platform/ini.h"
#include "platform/message_sink.h"
#include "platform/numtext.h"
#include "platform/paths.h"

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

// The run a SIGINT, SIGTERM or SIGHUP asks to stop; set only while the run
// executes. A hang-up (the terminal or session that started the run went
// away) is a request to stop like the others: what was collected is kept.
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
        sigaction(SIGHUP, &sa, &oldHup_);
    }
    ~StopSignals() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
        sigaction(SIGHUP, &oldHup_, nullptr);
        gSignalledRun.store(nullptr);
    }

private:
    struct sigaction oldInt_ {}, oldTerm_ {}, oldHup_ {};
};

}  // namespace

TUnattendedOutcome RunFromIniFile(const std::string& iniName, std::ostream& out,
                                  const TCostEngineFactory& costEngine) {
    TUnattendedOutcome outcome;
    // Relative to the program folder; an absolute name (which appended to the
    // folder could never name a file) is taken as it is.
    const std::string ini = nativePath(iniName);
    outcome.IniFile = !ini.empty() && ini.front() == '/' ? ini : AppFolder + ini;

    std::string configFile;
    bool noICRCosts = true;
    {
        // Until the run starts its messages go to the sink installed before
        // (standard error in the program) and to a log of their own, written
        // under the run's name when the ini file gives a usable one.
        TQuorConfig config;
        TUnattendedParams params;
        MessageSink& previous = messageSink();
        FunctionSink logging([&](MessageKind kind, const std::string& text) {
            if (kind == MessageKind::Error) outcome.Failures.push_back(text);
            previous.show(kind, text);
            config.Log.TimeText(
                (kind == MessageKind::Error ? "Error: " : kind == MessageKind::Warning ? "Warning: " : "") + text);
        });
        ScopedMessageSink scoped(logging);
        try {
            params = ReadUnattendedParams(outcome.IniFile);
            CheckUnattendedParams(params, outcome.IniFile);
            ApplyUnattendedParams(params, config);
            for (std::string* file : {&config.BasePWSDataFile, &config.ScenPWSDataFile, &config.BaseCostSteps,
                                      &config.BaseVarData, &config.ScenCostSteps, &config.ScenVarData})
                *file = UnattendedInputPath(*file, AppFolder);
            CheckCCTCostEquationLevel("Unattended-mode ini file " + outcome.IniFile +
                                          ": key \"CCTCostEquationLevel\" of section \"[Params]\"",
                                      config.CCTCostEquationLevel, config.CCTCostEquations);
            configFile = UnattendedConfigFileName(UserFolder, config.RunName, outcome.IniFile);
            std::filesystem::create_directories(UserFolder);
            config.Save(configFile);
            outcome.ConfigFile = configFile;
            noICRCosts = config.NoICRCosts;
        } catch (const std::exception& e) {
            showMessage(e.what(), MessageKind::Error);
            outcome.ExitCode = 1;
            if (isPlainFileName(params.RunName)) {
                const std::string logFile = UserFolder + params.RunName + ".log";
                try {
                    std::filesystem::create_directories(UserFolder);
                    // The refused run writes nothing else: an earlier run of
                    // the same name keeps its outputs, and its log with them.
                    config.Log.WriteAfter(logFile);
                    outcome.LogFile = logFile;
                } catch (const std::exception& w) {
                    previous.show(MessageKind::Error, "The run log " + logFile + " could not be written: " + w.what());
                }
            }
            out << "Velmarch unattended run: " << outcome.IniFile << "\n  failed: " << e.what() << "\n";
            if (!outcome.LogFile.empty()) out << "  wrote " << outcome.LogFile << "\n";
            return outcome;
        }
    }

    out << "Velmarch unattended run \"" << std::filesystem::path(configFile).stem().string() << "\" ("
        << outcome.IniFile << ")\n";
    out << "  wrote " << configFile << "\n" << std::flush;
    TRunController run(configFile, UserFolder);
    run.CostEngineFactory = costEngine;
    run.NoICRCosts = noICRCosts;
    run.LogNotes.push_back("Unattended run from " + outcome.IniFile);
    for (const std::string& note : RandomGiver.StartUpNotes()) run.LogNotes.push_back(note);
    // Nobody reads the log while the run goes on: its notices go to the
    // message sink (standard error) as well, line for line.
    run.OnLogNotice = [](const std::string& line) { showMessage(line, MessageKind::Warning); };
    // Progress that cannot be shown (its reader went away: a closed pipe)
    // does not end the run; it is left out from then on, and the log says so.
    bool progressLost = false;
    run.OnProgress = [&out, &run, &progressLost](const std::string& msg, bool&) {
        if (progressLost) return;
        out << "  " << msg << std::endl;
        if (out) return;
        progressLost = true;
        run.LogNote("The progress texts could not be written to the output (\"" + msg +
                    "\" and those after it are left out); the run goes on");
    };
    // Kept until the files written have been named: a stop request that
    // comes once the run is done has nothing left to stop, and must not end
    // the program while it reports a complete run.
    StopSignals signals(run);
    const TRunOutcome r = run.Run();
    outcome.LogFile = run.LogFile();
    for (const std::string& e : r.Errors) outcome.Failures.push_back(e);
    outcome.FilesWritten.push_back(configFile);
    for (const std::string& file : r.FilesWritten) {
        outcome.FilesWritten.push_back(file);
        out << "  wrote " << file << "\n";
    }
    if (r.Stopped) {
        outcome.ExitCode = 2;
        out << "  stopped on request"
            << (gStopSignal.load() ? " (signal " + std::to_string(gStopSignal.load()) + ")" : std::string())
            << (r.Started ? "; the outputs hold what was collected until then\n"
                          : " before the first system: nothing was collected and no output was written\n");
    } else {
        outcome.ExitCode = r.Succeeded() ? 0 : 1;
        out << (outcome.ExitCode == 0 ? "  done\n" : "  failed: see the messages above and the run log\n");
    }
    out << std::flush;
    return outcome;
}

}  // namespace quor
