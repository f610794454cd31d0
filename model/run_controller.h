#pragma once
// What an owner does around one model run, shared by the main window and the
// unattended run: create the run driver from a saved configuration, hook its
// progress, initialise it on an output folder, run it, and when it is done
// free it and write the tab-delimited summaries of the run.
//
// Window use:
//   TRunController c(kvcFile, outputFolder);
//   c.MicroOutput = microBox->isChecked();
//   c.OnProgress = [&](const std::string& msg, bool& stop) { label->setText(...); pump(); stop = fStop; };
//   c.OnDone = [&](const TRunOutcome& o) { enable buttons; show "done"; };
//   c.RunInThread();            // or c.Run() in the calling thread
//   ... c.RequestStop();        // "Stop Model", from any thread
// OnProgress and OnDone are called from the thread that runs the loop; a
// window posts them to its own thread (queued signal / invokeMethod). So are
// the run's messages: the controller passes every message on to the sink
// installed when the run starts, from the running thread, so a window's sink
// must hand them to its own thread too.
// The controller's destructor joins a running worker thread.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/run_driver.h"

namespace quor {

// What one run left behind.
struct TRunOutcome {
    bool Initialized = false;  // Initialize returned (every input opened)
    bool Stopped = false;      // ended by a stop request or the progress flag
    // The run's outputs and summaries were written: its loop was entered and
    // neither stopped nor failed before it collected a system. Otherwise
    // only its log was, after the log of an earlier run of the name, whose
    // outputs stay.
    bool Started = false;
    int Failures = 0;          // errors reported (message sink and run log)
    std::vector<std::string> FilesWritten;  // every output file, in order
    std::vector<std::string> Errors;        // the reported error texts
    bool Succeeded() const { return Initialized && !Stopped && Failures == 0; }
};

class TRunLog;

class TRunController {
public:
    // kvcFile: the saved configuration the driver loads its own copy from
    // (the category outputs, summaries and run log are named after it).
    // outputFolder: where the lead-concentration files and the micro output
    // go (a separator is added when missing).
    TRunController(std::string kvcFile, std::string outputFolder);
    ~TRunController();
    TRunController(const TRunController&) = delete;
    TRunController& operator=(const TRunController&) = delete;

    bool MicroOutput = false;
    TTellGUIProc OnProgress;                          // the driver's progress texts
    std::function<void(const TRunOutcome&)> OnDone;   // once, after the summaries
    TCostEngineFactory CostEngineFactory;             // empty: DefaultCostEngine
    bool NoICRCosts = true;                           // handed to the summaries
    std::vector<std::string> LogNotes;                // time-stamped into the run log first
    // The run log's notices (faults the run passes over) as they are added,
    // from the thread that runs the loop; empty: they are only in the log.
    std::function<void(const std::string&)> OnLogNotice;

    // Creates the driver, initialises it and runs it in the calling thread;
    // then frees it and writes the summaries (DumpCategoryOutput). Never
    // throws: a failure (an input missing at Initialize included) is
    // reported to the message sink and the run log, written with whatever
    // outputs there are, and counted in the outcome. A run that ends before
    // its loop (its configuration unreadable, an input missing or unusable)
    // writes no output and no summary, and its log after the log of an
    // earlier run of the name, which stays with that run's outputs; so does
    // a run stopped or failed before it collected a system. One that fails
    // later writes what it collected until the failure.
    const TRunOutcome& Run();
    // The same in a worker thread; returns at once.
    void RunInThread();
    // Joins a worker thread (no-op when none runs).
    void Wait();
    bool Running() const { return fRunning.load(); }
    // Stop request: the run ends after the system being processed; outputs
    // and log are still written. Asked for before a system is collected
    // (while the inputs are read, or among the members of a proxy group the
    // sample opens with), it ends the run with its log alone. Safe from any
    // thread.
    void RequestStop();
    // The stop flag a signal handler may set directly (one lock-free store).
    std::atomic<bool>& StopFlag() { return fStop; }
    // Adds a time-stamped line to the log of the run under way (nothing when
    // none is). Only from the thread that runs it, as OnProgress is called.
    void LogNote(const std::string& text);

    const TRunOutcome& Outcome() const { return fOutcome; }
    const std::string& KvcFile() const { return fKvcFile; }
    // The run log's file (kvc name with ".log").
    std::string LogFile() const;

private:
    void DoRun();
    // Writes the log of a run that ended before its loop after the log of an
    // earlier run of the name; a failure is reported and counted.
    void writeLogAfterEarlier(const TRunLog& log);

    std::string fKvcFile, fOutputFolder;
    TRunOutcome fOutcome;
    std::atomic<bool> fStop{false};
    std::atomic<bool> fRunning{false};
    std::atomic<TQuorModel*> fModel{nullptr};
    std::thread fThread;
};

// Reads the mean pass's category output (runFile with ".kvomn") and writes
// the summaries runFile with ".tab", "_icr.tab" and "_umra.tab". Returns the
// names written; throws naming the file that failed.
std::vector<std::string> DumpCategoryOutput(const std::string& runFile, bool NoICRCosts);

}  // namespace quor
