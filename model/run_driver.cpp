#include "model/run_driver.h"

#include <cxxabi.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <exception>
#include <stdexcept>
#include <typeinfo>
#include <utility>

#include "common/pws_records.h"
#include "common/quor_config.h"
#include "common/random_giver.h"
#include "common/uncertainty_study.h"
#include "common/vls_system_data.h"
#include "costing/state_school_samp_data.h"
#include "model/category_list.h"
#include "model/micro_output.h"
#include "model/quor_costs.h"
#include "model/work_beside.h"
#include "platform/message_sink.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "platform/textio.h"

namespace quor {

const char* const LeadConcentrationsHeader =
    "PWSID,Size,Source,Weight,Population,Year,G1,G2,G3,G4,G5,G6,G7,G8,G9,G10,G11,G12,G13,G14,G15,G16,"
    "Sum(G1-G16),LSL,CCT,PopPerConnection,NumLSLReplaced,pp_lslr_partial,pp_lslr_paper,cct_adjust_yr,"
    "cct_install_yr,perc_lsl,fAdjust_CCT,fInstall_CCT,num_lsl_remain,partial_cct_level";

namespace {

std::string demangle(const char* name) {
    int status = 0;
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = (status == 0 && d) ? d : name;
    std::free(d);
    return out;
}

// Thrown inside Execute when a stop request came before the loop.
struct StoppedBeforeLoop {};

std::vector<int> categoryIndexes(const std::string& membership, const std::string& pwsid) {
    std::vector<int> out;
    size_t start = 0;
    while (start <= membership.size()) {
        size_t end = membership.find(',', start);
        if (end == std::string::npos) end = membership.size();
        const std::string part = trim(std::string_view(membership).substr(start, end - start));
        if (!part.empty()) {
            const auto v = parseInt32(part);
            if (!v)
                throw std::invalid_argument("Category membership \"" + membership + "\" of system " + pwsid +
                                            " holds \"" + part + "\", which is not a category index");
            out.push_back(*v);
        }
        start = end + 1;
    }
    return out;
}

}  // namespace

TRunFailure DescribeCurrentException() {
    try {
        throw;
    } catch (const std::exception& e) {
        return {demangle(typeid(e).name()), e.what()};
    } catch (...) {
        const std::type_info* t = abi::__cxa_current_exception_type();
        return {t ? demangle(t->name()) : "unknown exception", "an exception that carries no message"};
    }
}

TQuorModel::TQuorModel(const std::string& configFileName)
    : fConfig(std::make_unique<TQuorConfig>()), fConfigFileName(configFileName) {
    if (!fileExists(nativePath(configFileName)))
        throw FileError("The run configuration " + configFileName + " was not found");
    fConfig->Load(configFileName);
}

TQuorModel::TQuorModel(std::unique_ptr<TQuorConfig> config, std::string configFileName)
    : fConfig(std::move(config)), fConfigFileName(std::move(configFileName)) {
    if (!fConfig) throw std::invalid_argument("TQuorModel needs a configuration");
}

TQuorModel::~TQuorModel() {
    StopRequest.store(true);
    WaitForThread();
}

std::string TQuorModel::OutputName(const char* ext) const { return changeFileExt(fConfigFileName, ext); }

void TQuorModel::Initialize(const std::string& userpath) {
    TQuorConfig& c = *fConfig;
    StartLoop = 0;
    EndLoop = c.NumberOfTrials;
    fInitialized = true;
    if (c.YearsOfAnalysis() < 1 || c.YearsOfAnalysis() > TBinCountTable::Years)
        throw std::invalid_argument("The run configuration " + fConfigFileName + " gives \"YearsOfAnalysis\" " +
                                    std::to_string(c.YearsOfAnalysis()) + ", outside 1 to 60");
    if (!UserFolder.empty()) std::filesystem::create_directories(std::filesystem::path(UserFolder));
    std::string folder = userpath;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    fMicroOutput = std::make_unique<TQuorMicroOut>(MicroOutput, folder + c.RunName + "_Micro/");
    // A stop asked for meanwhile leaves the inputs still to come unread: the
    // run will price nothing (Execute ends it at once).
    c.ModelPreCalcs();
    if (StopRequest.load()) return;
    fResultsFile = std::make_unique<TQuorResultsFile>(folder + c.RunName + ".kvr", c.YearsOfAnalysis(), 1);
    fUncertainty = std::make_unique<TUncertaintyStudy>(c.NumberOfTrials);
    c.PopulateUncertainty(fUncertainty.get());
    const std::string baseFile = c.RunOptionOnly ? std::string() : c.BasePWSDataFile;
    const std::string scenFile = c.RunBaselineOnly ? std::string() : c.ScenPWSDataFile;
    for (const std::string* f : {&baseFile, &scenFile})
        if (!f->empty() && !fileExists(nativePath(*f)))
            throw FileError("The sample file " + *f + " was not found");
    fPWS = std::make_unique<TPWSRecords>(c);
    fPWS->OpenFromCSVPair(baseFile, scenFile);
    SetDiscountFactors(c.DiscountRate);
    fOutputs = std::make_unique<TMetricList>(c);
    fOutputs->ResultsFile = fResultsFile.get();
    // The rows go to temporary files put in place when the run is finished,
    // so a run that dies leaves the earlier run's files whole.
    strLeadConcentrationsS = std::make_unique<ReplacingTextWriter>(
        folder + c.RunName + "_S_LeadConcentrations.csv", TextEncoding::Utf16Le, Durability::Rerunnable);
    strLeadConcentrationsS->writeLine(LeadConcentrationsHeader);
    strLeadConcentrationsB = std::make_unique<ReplacingTextWriter>(
        folder + c.RunName + "_B_LeadConcentrations.csv", TextEncoding::Utf16Le, Durability::Rerunnable);
    strLeadConcentrationsB->writeLine(LeadConcentrationsHeader);
    fCosts = CostEngineFactory ? CostEngineFactory(c, *fOutputs) : DefaultCostEngine(c, *fOutputs);
    if (!fCosts) throw std::logic_error("The cost engine factory made no engine");
    fCosts->SetLeadConcentrationStreams(&strLeadConcentrationsB->writer(), &strLeadConcentrationsS->writer());
    if (StopRequest.load()) return;
    fBenefitsCollector = std::make_unique<TBenefitsCollector>(c, *fOutputs);
    DummyProb = 1.0;
    fOutputs->AddOutputMetric(&AnnNetBenefits, &DummyProb, nullptr, "Annual Net Benefits", 3, false, false, false,
                              c.OptionName, 0, false, true);
    fOutputs->AddOutputMetric(&BCRatio, &DummyProb, nullptr, "Benefit Cost Ratio", 3, false, false, false,
                              c.OptionName, 0, false, true);
    fOutputs->DoneAddingOutputs();
    // Without trials after the mean pass the list of later trials is never
    // touched and is not built at all: SaveOutput writes its file from the
    // metric list. A list of a real run's size costs more fresh memory than
    // pricing the demo sample takes.
    fLaterTrialsDeferred = EndLoop <= 0;
    if (!fLaterTrialsDeferred) fCategories = std::make_unique<TCategoryList>(c, *fOutputs, OutputName(".kvo"));
    fCategoriesMN = std::make_unique<TCategoryList>(c, *fOutputs, OutputName(".kvomn"));
}

void TQuorModel::ReportFailure(const TRunFailure& f) {
    ++fFailures;
    showMessage("Exception class name = " + f.ClassName, MessageKind::Error);
    showMessage("Exception message = " + f.Message, MessageKind::Error);
    fConfig->Log.TimeText("Error: " + f.ClassName + ": " + f.Message);
}

void TQuorModel::Execute() {
    TQuorConfig& c = *fConfig;
    const auto started = std::chrono::steady_clock::now();
    fStopped = false;
    fExecuted = false;
    setGlobalRandSeed(1);
    bool stop = false;
    bool failed = false;
    // The trial whose systems are being collected and not yet rolled up.
    TCategoryList* openTrial = nullptr;
    int32_t seed = 0;
    if (c.NumberOfVLoops > 1 || c.NumberOfTrials > 0)
        c.Log.TimeText("The sample is read once per run: only the first variability pass of trial 0 prices "
                       "systems (" +
                       std::to_string(c.NumberOfVLoops) + " passes, " + std::to_string(c.NumberOfTrials) +
                       " trials asked for)");
    try {
        // A stop asked for while the inputs were read ends the run here:
        // Initialize leaves the rest of them unread, and nothing is priced.
        if (StopRequest.load()) throw StoppedBeforeLoop{};
        if (!fInitialized || !fCosts || !fCategoriesMN || (!fCategories && !fLaterTrialsDeferred))
            throw std::logic_error("The run was not initialised: nothing to run");
        const TVec one{1.0};
        fStateCostsPrepared = fCosts->StateCosts();
        TVLSSystemData vls;
        TStateSchoolSampData school;
        school.LoadSchoolSampData();
        // Without later trials their file is complete before the loop: it is
        // made and written beside it, overlapping the pricing. It reads only
        // the configuration's points and category definitions and the metric
        // definitions, which the loop leaves as they are. SaveOutput waits
        // for it, reports a failure in its place and only then puts the file
        // in place, so a run that dies leaves the earlier run's .kvo beside
        // its other files.
        if (fLaterTrialsDeferred && !fCategories) {
            const TQuorConfig& config = c;
            const TMetricList& metrics = *fOutputs;
            fKvoWrite = runBeside([&config, &metrics, &prepared = fKvoPrepared, file = OutputName(".kvo")] {
                prepared = TUntouchedCategoryOutput(config, metrics).Prepare(file);
            });
        }
        // From here on the run's outputs replace the earlier ones of its
        // name, unless it is stopped or fails before it collects a system.
        fExecuted = true;
        for (int trial = StartLoop; trial <= EndLoop; ++trial) {
            if (trial == 0) fUncertainty->ResetValues();
            TCategoryList& cats = trial == 0 ? *fCategoriesMN : *fCategories;
            openTrial = &cats;
            const int passes = c.NumberOfVLoops;
            for (int pass = 1; pass <= passes; ++pass) {
                int64_t count = 0;
                while (fPWS->Next()) {
                    TPWSRecordObj* rec = c.RunBaselineOnly ? fPWS->CurBasePWS() : fPWS->CurScenPWS();
                    if (!rec) throw std::logic_error("The sample reader returned no record for the run's side");
                    if (UseSystemRandom) seed = c.RunBaselineOnly ? fPWS->UserRandSeedB() : fPWS->UserRandSeedS();
                    if (!rec->RunIt) continue;
                    if (c.RunSysType == "CWS" && rec->SystemType != sysCWS) continue;
                    if (c.RunSysType == "NTNCWS" && rec->SystemType != sysNTNC) continue;
                    TCostGenRec& cd = fCosts->CostingData();
                    cd.NumProxies = rec->Num_Proxies;
                    ++count;
                    if (count % 10 == 1 && OnProgress) {
                        OnProgress("samp:" + std::to_string(trial) + ", v:" + std::to_string(pass) +
                                       ", on:" + std::to_string(count) + ", tot:",
                                   stop);
                    }
                    if (StopRequest.load()) stop = true;
                    if (stop) break;
                    FillCostingData(cd, fCosts->BAddCostingData(), fCosts->SAddCostingData(), fPWS->CurBasePWS(),
                                    fPWS->CurScenPWS(), c.RunBaselineOnly, c, &vls);
                    const TSchoolSampDataRec schoolRec = school.GetStateSchoolSampData(rec->PWSId.substr(0, 2));
                    fMicroOutput->AddPWS(cd);
                    fCosts->GenerateCosts(seed, schoolRec);
                    ++fPriced;
                    fBenefitsCollector->DoDebugOut = globalRandomInt(200) == 1;
                    fBenefitsCollector->NewBenBins = true;
                    fBenefitsCollector->GenerateBenefits(fCosts->BenefitSource(), rec->Num_Proxies > 0);
                    const std::vector<int> catIdx = categoryIndexes(rec->CategoryMembership, rec->PWSId);
                    if (rec->Num_Proxies != 0) {
                        rec->Cost = fCosts->TotalCostCap();
                    } else {
                        fOutputs->CollectWeightedObs();
                        fOutputs->ContamLevelDone(0);
                        fOutputs->ApplyOccDist(one, 1e-6);
                        cats.CollectVariability(catIdx, cd.SamplingWeight);
                        ++fCollected;
                    }
                    if (StopRequest.load()) {
                        stop = true;
                        break;
                    }
                }
                if (stop) break;
                SaveBinCounts();
            }
            // Rolled up once: a roll-up that fails is not tried again.
            openTrial = nullptr;
            cats.CollectUncertainty();
            if (stop) break;
        }
    } catch (const StoppedBeforeLoop&) {
        stop = true;
    } catch (...) {
        failed = true;
        ReportFailure(DescribeCurrentException());
    }
    fStopped = stop;
    // A run stopped or failed before it collected a system has nothing to
    // give: its outputs would be those of a run of no system, every figure
    // 0, in place of the earlier run's. Proxy-group members are priced but
    // collected only through the member chosen after them, so a sample that
    // opens with a group prices several systems before it collects one. Such
    // a run ends as one that never entered its loop.
    if ((stop || failed) && fCollected == 0) fExecuted = false;
    // A failure ends the trial under way as a stop does: what it collected
    // is rolled up, or the outputs would hold none of it.
    if (failed && fExecuted && openTrial) {
        try {
            std::exchange(openTrial, nullptr)->CollectUncertainty();
        } catch (...) {
            ReportFailure(DescribeCurrentException());
        }
    }
    if (!fExecuted) {
        // Nothing was collected: the earlier run's outputs stay, and its
        // log, which this one's follows. The .kvo made beside the loop is
        // dropped once its writer no longer reads the run's objects.
        if (fKvoWrite.valid()) {
            try {
                fKvoWrite.get();
            } catch (...) {
                // Never put in place: its failure costs nothing of the run's.
            }
        }
        fKvoPrepared = {};
        fStateCostsPrepared = {};
        c.Log.TimeText(stop ? "The run was stopped on request before its first system: nothing was collected and "
                              "no output was written"
                       : fPriced > 0 ? "The run failed before it collected a system (" + std::to_string(fPriced) +
                                           " priced): no output was written"
                                     : "The run ended before its first system: no output was written");
        return;
    }
    if (stop) c.Log.TimeText("The run was stopped on request; the outputs hold what was collected until then");
    if (failed) c.Log.TimeText("The run failed; the outputs hold what was collected until the failure");
    const double minutes =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / 60.0;
    c.Log.TimeText("Run time (minutes):" + formatGeneral(minutes, '.'));
    try {
        SaveOutput();
    } catch (...) {
        ReportFailure(DescribeCurrentException());
    }
    if (fCosts) {
        c.Log.Text("Total Cost Parser Calls:" + std::to_string(fCosts->GetTotalEvaluations()));
        c.Log.Text("Total Compiled Cost Calls:" + std::to_string(fCosts->GetTotalCompiledEvaluations()));
    }
}

void TQuorModel::SaveOutput() {
    // The state costs, made before the loop, stand beside the earlier run's
    // files only once this run's are written as well.
    if (!fStateCostsPrepared.tempPath().empty()) {
        try {
            const std::string file = fStateCostsPrepared.target();
            std::exchange(fStateCostsPrepared, {}).publish();
            Wrote(file);
        } catch (...) {
            ReportFailure(DescribeCurrentException());
        }
    }
    // The .kvo is written before the .kvomn. When the list of later trials
    // was left to now it never received anything: its file is made from the
    // configuration and the metric list alone, without building a list of a
    // real run's size only to read zeros from it.
    if (fLaterTrialsDeferred && !fCategories) {
        const std::string file = OutputName(".kvo");
        try {
            if (fKvoWrite.valid()) {
                fKvoWrite.get();
                std::exchange(fKvoPrepared, {}).publish();
            } else {
                TUntouchedCategoryOutput(*fConfig, *fOutputs).Save(file);
            }
            Wrote(file);
        } catch (...) {
            ReportFailure(DescribeCurrentException());
        }
    }
    for (TCategoryList* cl : {fCategories.get(), fCategoriesMN.get()}) {
        if (!cl) continue;
        try {
            if (cl == fCategoriesMN.get()) {
                // The last of them is finished and written beside what
                // FinishRun does next (the benefit files, freeing the pricing
                // objects), and so is the trial's close, which may still be
                // under way on the list's thread. FinishRun frees the list
                // once the writer has read it all, and waits for the file
                // after that. However the writer ends, it says the list is
                // read.
                auto read = std::make_shared<std::promise<void>>();
                fKvomnListRead = read->get_future();
                fKvomnWrite = runBeside([cl, read] {
                    std::function<void()> save;
                    try {
                        cl->GenerateFinalOutput();
                        save = cl->PrepareSave([read] { read->set_value(); });
                    } catch (...) {
                        read->set_value();
                        throw;
                    }
                    save();
                });
                continue;
            }
            cl->GenerateFinalOutput();
            cl->SaveCategoryOutput();
            Wrote(cl->FileName());
        } catch (...) {
            ReportFailure(DescribeCurrentException());
        }
    }
}

void TQuorModel::WaitForKvomn() {
    if (!fKvomnWrite.valid()) return;
    try {
        fKvomnWrite.get();
        Wrote(OutputName(".kvomn"));
    } catch (...) {
        ReportFailure(DescribeCurrentException());
    }
}

void TQuorModel::SaveBinCounts() {
    const TQuorConfig& c = *fConfig;
    if (c.RunDifference) return;
    const std::string file = UserFolder + c.RunName + "_BinCounts.tab";
    ReplacingTextWriter w(file, TextEncoding::Ansi1252, Durability::Rerunnable);
    w.writeLine("SystemType\tYear\tSize\tSource\tBin1\tBin2\tBin3");
    for (int t = 1; t <= TBinCountTable::Types; ++t)
        for (int y = 1; y <= c.YearsOfAnalysis(); ++y)
            for (int s = 1; s <= TBinCountTable::Sizes; ++s)
                for (int src = 1; src <= TBinCountTable::Sources; ++src) {
                    std::string line = std::to_string(t) + '\t' + std::to_string(y) + '\t' + std::to_string(s) +
                                       '\t' + std::to_string(src);
                    for (int b = 1; b <= TBinCountTable::Bins; ++b)
                        line += '\t' + formatGeneral(c.PWSBinCount(t, y, s, src, b), '.');
                    w.writeLine(line);
                }
    w.commit();
    if (fFilesWritten.empty() || fFilesWritten.back() != file) Wrote(file);
}

void TQuorModel::FinishRun() {
    auto guarded = [this](auto&& f) {
        try {
            f();
        } catch (...) {
            ReportFailure(DescribeCurrentException());
        }
    };
    fPWS.reset();
    fUncertainty.reset();
    fStateCostsPrepared = {};
    if (fBenefitsCollector && fExecuted) guarded([&] {
        if (!fBenefitsCollector->SaveResults()) ++fFailures;
        for (TQuorBenefits* side : {fBenefitsCollector->BenefitsBaseline(), fBenefitsCollector->BenefitsOption()}) {
            if (!side) continue;
            for (const std::string* f : {&side->DebugFileName(), &side->DebugFileName2(), &side->ByYear().OutName()})
                if (!f->empty() && (f != &side->ByYear().OutName() || side->ByYear().Active) &&
                    fileExists(nativePath(*f)))
                    Wrote(*f);
        }
    });
    // The run's objects go while the .kvomn is still being written: its
    // writer uses only the configuration, the metric list, the
    // definitions in the results file and the categories, and those last
    // only until it has taken the whole file from them.
    fCosts.reset();
    fBenefitsCollector.reset();
    if (fKvomnListRead.valid()) fKvomnListRead.wait();
    fCategories.reset();
    fCategoriesMN.reset();
    fOutputs.reset();
    fResultsFile.reset();
    WaitForKvomn();
    if (fMicroOutput && fExecuted) guarded([&] {
        fMicroOutput->WriteFiles();
        if (fMicroOutput->Active()) Wrote(fMicroOutput->Path() + "PWS.csv");
    });
    fMicroOutput.reset();
    // A run that never started has no rows to give: the earlier run's files
    // stay, as its other outputs do.
    for (auto* s : {&strLeadConcentrationsS, &strLeadConcentrationsB})
        if (*s) guarded([&] {
            if (fExecuted) {
                (*s)->commit();
                Wrote((*s)->target());
            } else {
                (*s)->discard();
            }
            s->reset();
        });
    strLeadConcentrationsS.reset();
    strLeadConcentrationsB.reset();
}

void TQuorModel::Run() {
    try {
        Execute();
    } catch (...) {
        ReportFailure(DescribeCurrentException());
    }
    FinishRun();
    try {
        if (fExecuted)
            fConfig->Log.WriteIt(OutputName(".log"));
        else
            fConfig->Log.WriteAfter(OutputName(".log"));
        Wrote(OutputName(".log"));
    } catch (...) {
        ReportFailure(DescribeCurrentException());
    }
    if (OnModelDone) {
        try {
            OnModelDone(*this);
        } catch (...) {
            ReportFailure(DescribeCurrentException());
        }
    }
}

void TQuorModel::RunInThread() {
    if (fThread.joinable()) throw std::logic_error("The run is already running in a thread");
    fThread = std::thread([this] { Run(); });
}

void TQuorModel::WaitForThread() {
    if (fThread.joinable() && fThread.get_id() != std::this_thread::get_id()) fThread.join();
}

}  // namespace quor
