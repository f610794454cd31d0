#pragma once
// The run driver: one whole Monte Carlo run of the model. It loads its own
// copy of the run configuration, builds every object of the run (sample
// reader, cost engine, benefits collector, metric list, both category lists,
// micro output, the two lead-concentration files), walks trials, variability
// passes and sample systems, writes the run's outputs and its run log, and
// tells its owner when it is done.
//
// Calling order: construct; set OnProgress, MicroOutput, OnModelDone (and, in
// tests, CostEngineFactory); Initialize; Run (or RunInThread); destroy.
// Run itself finishes the run (writes every output, closes every file) before
// OnModelDone fires, so the handler sees complete files. Nothing is written
// on destruction.
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/quor_globals.h"
#include "model/benefits.h"
#include "model/metric_list.h"
#include "platform/textio.h"

namespace quor {

class TQuorConfig;
class TPWSRecords;
class TPWSRecordObj;
class TUncertaintyStudy;
class TCategoryList;
class TQuorMicroOut;
class TextFileWriter;
class ReplacingTextWriter;
struct TSchoolSampDataRec;
class TQuorModel;

// Progress callback: the driver hands it a progress text; the handler may set
// Stop to end the run.
using TTellGUIProc = std::function<void(const std::string& Msg, bool& Stop)>;
// Fired once at the end of Run, from the thread that ran the loop.
using TModelDoneProc = std::function<void(TQuorModel& Sender)>;

// What the main loop needs of the cost engine for one run: the costing record
// it fills, pricing of one system on the sides the run type asks for, and the
// tables the benefits read afterwards.
class TRunCostEngine {
public:
    virtual ~TRunCostEngine() = default;
    // The two lead-concentration streams the sides write their rows to; they
    // stay the driver's.
    virtual void SetLeadConcentrationStreams(TextFileWriter* base, TextFileWriter* scen) = 0;
    // State-level costs, once per run: "_StateCosts.tab" made under its
    // temporary name, which the driver puts in place with the run's other
    // outputs (an engine that writes no such file gives an empty one).
    virtual PreparedReplacement StateCosts() = 0;
    virtual TCostGenRec& CostingData() = 0;
    virtual TAddCostGenRec& BAddCostingData() = 0;
    virtual TAddCostGenRec& SAddCostingData() = 0;
    // Prices the system in CostingData on every side the run costs, each side
    // reseeded with seed.
    virtual void GenerateCosts(int32_t seed, const TSchoolSampDataRec& school) = 0;
    // The system's total capital cost (a proxy-group member's "Cost").
    virtual double TotalCostCap() const = 0;
    // The priced sides' lead-bin tables; valid until the next GenerateCosts.
    virtual TBenefitSource BenefitSource() const = 0;
    virtual int64_t GetTotalEvaluations() const = 0;
    virtual int64_t GetTotalCompiledEvaluations() const = 0;
};

// Makes the run's cost engine; it registers its metrics with outputs.
using TCostEngineFactory =
    std::function<std::unique_ptr<TRunCostEngine>(TQuorConfig& config, TMetricList& outputs)>;

// The engine a run gets when its owner sets no factory: the run's TQuorCosts.
std::unique_ptr<TRunCostEngine> DefaultCostEngine(TQuorConfig& config, TMetricList& outputs);

// The text and the run-log line a failure of the run is reported with.
// Type name of the exception ("unknown exception" for one that is not a
// std::exception) and its message.
struct TRunFailure {
    std::string ClassName;
    std::string Message;
};
TRunFailure DescribeCurrentException();

class TQuorModel {
public:
    // Loads the configuration file over the defaults; throws naming the file
    // when it cannot be read.
    explicit TQuorModel(const std::string& configFileName);
    // Adopts the configuration; the category outputs and run log are then
    // named after configFileName (which may be empty).
    TQuorModel(std::unique_ptr<TQuorConfig> config, std::string configFileName = {});
    // Joins a worker thread still running; writes nothing.
    ~TQuorModel();
    TQuorModel(const TQuorModel&) = delete;
    TQuorModel& operator=(const TQuorModel&) = delete;

    // Builds the run objects; userpath ends in a separator and receives the
    // lead-concentration files and the micro-output folder. Throws on a
    // missing input (the objects made so far are still finished by Run or
    // by FinishRun). Refuses YearsOfAnalysis outside 1 to 60, naming the
    // configuration file and the key. A stop requested while it reads
    // leaves the inputs still to come unread and returns; Run then ends the
    // run as stopped before its first system.
    void Initialize(const std::string& userpath);

    // Executes the main loop in the calling thread, finishes the run (every
    // output written, every file closed), then fires OnModelDone. Never
    // throws: every failure goes to the message sink and the run log. A run
    // stopped or failed before it has collected a system (proxy-group
    // members are priced, not collected) writes no output, as one that never
    // entered its loop; one stopped or failed later ends its trial as it
    // stands and writes what it collected.
    void Run();
    // The same in a worker thread; returns at once. The destructor or
    // WaitForThread joins it.
    void RunInThread();
    void WaitForThread();
    // Asks the run to end after the system being processed (one asked for
    // before the first system ends it with no output); safe from any thread
    // and from a signal handler (one lock-free store).
    void StopModel() { StopRequest.store(true); }

    TTellGUIProc OnProgress;
    TModelDoneProc OnModelDone;
    bool MicroOutput = false;
    TCostEngineFactory CostEngineFactory;  // empty: DefaultCostEngine
    std::atomic<bool> StopRequest{false};

    TQuorConfig& Config() const { return *fConfig; }
    const std::string& ConfigFileName() const { return fConfigFileName; }

    // After Run: whether the run was ended by a stop request or the progress
    // flag, and how many failures were reported.
    bool Stopped() const { return fStopped; }
    // After Run: whether it wrote its outputs. A run that ends before its
    // loop (its initialisation or what the loop needs first failed) or is
    // stopped or fails before it has collected a system writes no output:
    // an earlier run's files of its name stay, and its log is written after
    // the earlier log.
    bool Started() const { return fExecuted; }
    int FailureCount() const { return fFailures; }
    // The files the run wrote, in the order written.
    const std::vector<std::string>& FilesWritten() const { return fFilesWritten; }
    // Systems priced and systems collected over the run.
    int64_t SystemsPriced() const { return fPriced; }
    int64_t SystemsCollected() const { return fCollected; }

    // Run objects (null before Initialize and after the run is finished).
    TPWSRecords* PWS() const { return fPWS.get(); }
    TMetricList* Outputs() const { return fOutputs.get(); }
    TRunCostEngine* Costs() const { return fCosts.get(); }
    TBenefitsCollector* BenefitsCollector() const { return fBenefitsCollector.get(); }
    // The list of trials 1 and up; a run without them never builds it.
    TCategoryList* Categories() const { return fCategories.get(); }
    TCategoryList* CategoriesMN() const { return fCategoriesMN.get(); }

    // Writes what the run objects hold and frees them, in the order the
    // reader, metrics, uncertainty study, costs, benefits (by-year files),
    // categories, results table, micro output (its files) and the two
    // lead-concentration files (each put in place over the earlier file of
    // its name only now); a failure is reported and the rest still written.
    // Run calls it; an owner that never runs calls it to close the files
    // Initialize made. A run that did not start (see Started) writes none
    // of them: the files of an earlier run of its name stay as they were.
    void FinishRun();

private:
    void Execute();
    void SaveOutput();
    void SaveBinCounts();
    // Joins the writing of the .kvomn, if any, and reports its outcome.
    void WaitForKvomn();
    void ReportFailure(const TRunFailure& f);
    void Wrote(const std::string& file) { fFilesWritten.push_back(file); }
    std::string OutputName(const char* ext) const;

    std::unique_ptr<TQuorConfig> fConfig;
    std::string fConfigFileName;
    bool fInitialized = false;
    bool fLaterTrialsDeferred = false;  // no list of later trials: the .kvo is written untouched
    bool fStopped = false;
    bool fExecuted = false;  // the loop was entered, not stopped or failed before it collected: outputs are written
    int fFailures = 0;
    int64_t fPriced = 0, fCollected = 0;
    std::vector<std::string> fFilesWritten;
    std::thread fThread;

    std::unique_ptr<TQuorResultsFile> fResultsFile;
    std::unique_ptr<TQuorMicroOut> fMicroOutput;
    std::unique_ptr<ReplacingTextWriter> strLeadConcentrationsS, strLeadConcentrationsB;
    std::unique_ptr<TPWSRecords> fPWS;
    std::unique_ptr<TUncertaintyStudy> fUncertainty;
    std::unique_ptr<TMetricList> fOutputs;
    std::unique_ptr<TRunCostEngine> fCosts;
    std::unique_ptr<TBenefitsCollector> fBenefitsCollector;
    std::unique_ptr<TCategoryList> fCategories, fCategoriesMN;
    // The .kvo made beside the loop, put in place by SaveOutput (declared
    // first: the writing is joined before it goes).
    PreparedReplacement fKvoPrepared;
    // The state costs, made before the loop and put in place by SaveOutput.
    PreparedReplacement fStateCostsPrepared;
    std::future<void> fKvoWrite;
    std::future<void> fKvomnWrite;  // the .kvomn written beside the benefit files
    std::future<void> fKvomnListRead;  // ready once that writer no longer reads the categories

public:
    int32_t StartLoop = 0, EndLoop = 0;
    double DummyProb = 1.0;
    double BCRatio = 0, AnnNetBenefits = 0;  // never written: the category lists compute them
};

// The header line of both lead-concentration files.
extern const char* const LeadConcentrationsHeader;

}  // namespace quor
