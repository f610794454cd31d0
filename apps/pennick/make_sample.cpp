/*
 * Runs the whole Make Sample job in one call: the numeric entries are converted first, the sample
 * targets are checked against every file the run reads, and only then are the configuration, both
 * sides' cost variables and step sets, and the replicator built. The replicator reads the
 * inventory, writes the baseline sample and then the option sample, and the run log is written
 * last, after its own target check. Every object made here is owned by a unique_ptr in MakeSample,
 * and the replicator holds only raw pointers to them, so none may be kept past the call.
 */
#include "apps/pennick/make_sample.h"

#include <sys/stat.h>

#include <cstdio>

#include "apps/pennick/pws_replicator.h"
#include "apps/pennick/pws_sample_bins.h"
#include "apps/pennick/sample_steps.h"
#include "common/cost_vars.h"
#include "common/quor_config.h"
#include "common/quor_globals.h"
#include "common/random_giver.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "platform/textio.h"

namespace quor {

namespace {

int32_t intField(const char* label, const std::string& text) {
    const auto v = parseInt32(text);
    // The message names the field by its window label and quotes the text as entered.
    if (!v) throw EMakeSampleError(std::string(label) + " \"" + text + "\" is not a whole number");
    return *v;
}

double doubleField(const char* label, const std::string& text) {
    // Parsed with '.' as the decimal separator.
    const auto v = parseDouble(text, '.');
    if (!v) throw EMakeSampleError(std::string(label) + " \"" + text + "\" is not a number");
    return *v;
}

std::string twoDigits(int v) {
    char buf[16];
    // Pads to at least two digits, so 7 becomes "07"; the 16-byte buffer holds any int.
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string dateText(const std::tm& t, const char* sep) {
    // Month first, with tm_mon 0-based and tm_year counted from 1900: month index 2 and day 5 give
    // "03/05/" and then the four-digit year with sep "/", or "0305" and the year with sep "".
    return twoDigits(t.tm_mon + 1) + sep + twoDigits(t.tm_mday) + sep + std::to_string(t.tm_year + 1900);
}

std::tm localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    // The POSIX reentrant form fills a local struct instead of a shared static one.
    localtime_r(&now, &t);
    return t;
}

const char* checked(bool b) { return b ? "Checked" : "Not checked"; }

}  // namespace

std::unique_ptr<TSampleSteps> DefaultSampleSteps(TCostVars& vars, const std::string& workbook, bool isBaseline) {
    return CostingSampleSteps(vars, workbook, isBaseline);
}

void CheckWriteTargets(const std::vector<std::pair<std::string, std::string>>& targets,
                       const std::vector<std::pair<std::string, std::string>>& reads) {
    for (size_t i = 0; i < targets.size(); ++i) {
        // Empty target paths belong to sides not being made and are skipped.
        const auto& [role, path] = targets[i];
        if (path.empty()) continue;
        // Each target is checked against every read first and then only against the targets after
        // it, so each pair of targets is compared once; the first match throws and nothing further
        // is checked.
        for (const auto& [readRole, readPath] : reads)
            if (sameFile(path, readPath))
                throw EMakeSampleError("Refusing to write the " + role + " " + path + ": it is the same file as the " +
                                       readRole + " " + readPath + ", which this run reads");
        for (size_t j = i + 1; j < targets.size(); ++j)
            if (sameFile(path, targets[j].second))
                throw EMakeSampleError("Refusing to write the " + role + " " + path + ": it is the same file as the " +
                                       targets[j].first + " " + targets[j].second);
    }
}

std::string FileDateTimeText(const std::string& path) {
    struct stat st {};
    // A file that cannot be read by stat, a missing one included, gives an empty text, and the run
    // log then shows the label with nothing after it.
    if (::stat(path.c_str(), &st) != 0) return "";
    std::tm t{};
    const std::time_t when = st.st_mtime;
    localtime_r(&when, &t);
    return dateText(t, "/") + " " + twoDigits(t.tm_hour) + ":" + twoDigits(t.tm_min) + ":" + twoDigits(t.tm_sec);
}

TMakeSampleResult MakeSample(const TMakeSampleInputs& in, const TMakeSampleHooks& hooks) {
    // Every entry is converted before anything is loaded or written.
    const int32_t minPerCategory = intField(kMinPerCategoryLabel, in.MinPerCategory);
    const double sampRate = doubleField(kSampRateLabel, in.SampRate);
    const int32_t smallProxyPop = intField(kSmallProxyPopLabel, in.SmallProxyPop);
    const int32_t bp1 = intField(kBp1Label, in.PWS90Bp1);
    const int32_t bp2 = intField(kBp2Label, in.PWS90Bp2);

    // Each run starts the global generator from seed 1 before any draw is made.
    setGlobalRandSeed(1);
    UseSystemRandom = true;

    auto replicator = std::make_unique<TPWSReplicator>();
    auto config = std::make_unique<TQuorConfig>();
    // The baseline costing workbook used below is the configuration's own BaseCostSteps; the
    // window's baseline workbook entry plays no part.
    config->BaseVarData = in.BaselineDatabase;

    replicator->NereonFile = in.ExcelInput;
    replicator->OptionName = in.OptionName;
    replicator->SampleName = in.SampleName;
    // A side that is not being made gets an empty target, which CheckWriteTargets passes over.
    const std::string baselineTarget = in.MakeBaseline ? replicator->BaselineTarget() : "";
    const std::string optionTarget = in.MakeOption ? replicator->OptionTarget() : "";
    // The .xlsm workbook beside each variable database is protected as well; an empty database
    // name gives an empty path instead of an extension on nothing.
    std::vector<std::pair<std::string, std::string>> reads = {
        {"inventory workbook", in.ExcelInput},
        {"baseline variable database", in.BaselineDatabase},
        {"baseline variable workbook", in.BaselineDatabase.empty() ? "" : changeFileExt(in.BaselineDatabase, ".xlsm")},
        {"option variable database", in.OptionDatabase},
        {"option variable workbook", in.OptionDatabase.empty() ? "" : changeFileExt(in.OptionDatabase, ".xlsm")},
        {"baseline costing workbook", config->BaseCostSteps},
        {"option costing workbook", in.OptionCostWorkbook},
        {"very-large-system workbook", DataFolder + "VLSSystemData.xlsx"},
        {"entry-point workbook", DataFolder + "CWSEntryPointProbs.xls"},
        // Saved bins are someone's earlier sample: never overwritten, used or not.
        {"baseline saved-bins file", TPWSSampleBins::BinFilePath(true, in.LSLLevel, in.SmallProxyPop)},
        {"option saved-bins file", TPWSSampleBins::BinFilePath(false, in.LSLLevel, in.SmallProxyPop)},
    };
    // Making the option side alone reads the existing baseline sample, so that file joins the
    // reads and the option target may not be it.
    if (in.MakeOption && !in.MakeBaseline) reads.push_back({"baseline sample", replicator->BaselineTarget()});
    CheckWriteTargets({{"baseline sample", baselineTarget}, {"option sample", optionTarget}}, reads);

    // Loading starts here, after the targets have passed the check.
    config->ConnectExcelEPProbs();

    // The costing inputs of both sides.
    const TSampleStepsFactory factory = hooks.Steps ? hooks.Steps : TSampleStepsFactory(DefaultSampleSteps);
    auto baseCostVars = TCostVars::FromDatabase(config->BaseVarData, nullptr);
    // The baseline set is made first because the option set receives a pointer to it; both live
    // until MakeSample returns.
    auto scenCostVars = TCostVars::FromDatabase(in.OptionDatabase, baseCostVars.get());
    auto baseCostSteps = factory(*baseCostVars, config->BaseCostSteps, true);
    auto scenCostSteps = factory(*scenCostVars, in.OptionCostWorkbook, false);

    replicator->MinPerCategory = minPerCategory;
    replicator->MakeProfileSample = in.MakeProfileSample;
    replicator->SampRate = sampRate;
    replicator->UseSavedBins = in.UseSavedBins;
    replicator->LSLLevel = in.LSLLevel;
    replicator->ProxyRecords = in.ProxyRecords;
    replicator->SmallProxyPop = smallProxyPop;
    // SmallProxyLabel keeps the cutoff as typed, the same text that named the saved-bins files
    // above, while SmallProxyPop holds the converted number.
    replicator->SmallProxyLabel = in.SmallProxyPop;
    replicator->PWS90PctBp1 = bp1;
    replicator->PWS90PctBp2 = bp2;
    replicator->NoReplication = in.NoReplication;
    replicator->Config = config.get();
    replicator->BaseCostSteps = baseCostSteps.get();

    replicator->ReadNereon();
    // The memo receives the category lines before either sample is written, so they show even if
    // writing fails.
    if (hooks.Memo) hooks.Memo(replicator->CategoryLines());

    // fSC and fBC are set to 0 before either sample is written.
    RandomGiver.fSC = 0;
    RandomGiver.fBC = 0;

    if (in.MakeBaseline) replicator->WriteBaseline3();
    if (in.MakeOption) {
        // The option step set is given to the replicator only when the option side is made.
        replicator->ScenCostSteps = scenCostSteps.get();
        try {
            replicator->WriteOption();
        } catch (const std::exception& e) {
            // Rethrown unchanged when no baseline was written in this run or no option file sits
            // at the target; otherwise the message adds that the new baseline no longer pairs with
            // the option sample an earlier run left behind.
            if (replicator->BaselineSampleFilename.empty() || !fileExists(optionTarget)) throw;
            throw EMakeSampleError(std::string(e.what()) + "\nThe baseline sample " +
                                   replicator->BaselineSampleFilename + " was already replaced; the option sample " +
                                   optionTarget + " left by an earlier run no longer pairs with it.");
        }
    }

    // The run log.
    const std::tm now = hooks.Clock ? hooks.Clock() : localNow();
    TMakeSampleResult result;
    result.BaselineSample = replicator->BaselineSampleFilename;
    result.OptionSample = replicator->OptionSampleFilename;
    auto& L = result.RunLogLines;
    L.push_back("Run date: " + dateText(now, "/") + " " + twoDigits(now.tm_hour) + ":" + twoDigits(now.tm_min));
    L.push_back("Option name: " + in.OptionName);
    L.push_back("Sample name: " + in.SampleName);
    L.push_back("Excel input: " + in.ExcelInput);
    L.push_back("Baseline variable database: " + in.BaselineDatabase);
    L.push_back("Option variable database: " + in.OptionDatabase);
    L.push_back("Option costing logic workbook: " + in.OptionCostWorkbook);
    L.push_back("Minimum # PWS: " + in.MinPerCategory);
    L.push_back(std::string("Do not replicate: ") + checked(in.NoReplication));
    L.push_back(std::string("Make baseline: ") + checked(in.MakeBaseline));
    L.push_back(std::string("Make option: ") + checked(in.MakeOption));
    L.push_back(std::string("Create proxy records: ") + checked(in.ProxyRecords));
    L.push_back(std::string("Use saved bins: ") + checked(in.UseSavedBins));
    L.push_back("Small proxy pop cutoff: " + in.SmallProxyPop);
    L.push_back("LSL level: " + in.LSLLevel);
    L.push_back("PWS90Pct Bp1: " + in.PWS90Bp1);
    L.push_back("PWS90Pct Bp2: " + in.PWS90Bp2);
    L.push_back(std::string("Create profile sample: ") + checked(in.MakeProfileSample));
    L.push_back("Profile sample: " + in.SampRate);
    if (!result.BaselineSample.empty()) {
        L.push_back("Baseline sample filename: " + result.BaselineSample);
        L.push_back("Baseline sample file datetime: " + FileDateTimeText(result.BaselineSample));
    }
    if (!result.OptionSample.empty()) {
        L.push_back("Option sample filename: " + result.OptionSample);
        L.push_back("Option sample file datetime: " + FileDateTimeText(result.OptionSample));
    }
    // Named by month, day, year, hour and minute, so two runs in the same minute give the same
    // name: for example 14:07 gives "sample_run_" followed by the eight-digit date and
    // "_1407.log".
    result.RunLog = DataFolder + "sample_run_" + dateText(now, "") + "_" + twoDigits(now.tm_hour) +
                    twoDigits(now.tm_min) + ".log";
    // Checked again with the file names the replicator actually used, so the log may not be the
    // same file as a read input or either sample.
    CheckWriteTargets({{"sample run log", result.RunLog}, {"baseline sample", result.BaselineSample},
                       {"option sample", result.OptionSample}},
                      reads);
    // Written in the Windows-1252 encoding; every line is written before commit.
    ReplacingTextWriter log(result.RunLog, TextEncoding::Ansi1252);
    for (const auto& line : L) log.writeLine(line);
    log.commit();
    return result;
}

}  // namespace quor
