/*
 * Drives one model run for an owner. DoRun builds a TQuorModel from the saved configuration,
 * passes the owner's options and callbacks into it, and initialises and runs it; if initialising
 * fails, it closes the model and writes only its log. It then copies the model's results into
 * fOutcome and writes the tab-delimited summaries. Run does this on the calling thread and
 * RunInThread on fThread, and both end by calling OnDone. fModel points at the live driver only
 * while it exists, so RequestStop and LogNote from another thread reach either it or nothing.
 */
#include "model/run_controller.h"

#include "common/quor_config.h"
#include "common/run_log.h"
#include "model/category_output.h"
#include "platform/message_sink.h"
#include "platform/paths.h"

namespace quor {

// RequestStop may be called from a signal handler.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<TQuorModel*>::is_always_lock_free);

TRunController::TRunController(std::string kvcFile, std::string outputFolder)
    : fKvcFile(std::move(kvcFile)), fOutputFolder(std::move(outputFolder)) {
    // An empty folder stays empty; "out" becomes "out/", so the folder and a file name can be
    // joined directly.
    if (!fOutputFolder.empty() && fOutputFolder.back() != '/' && fOutputFolder.back() != '\\')
        fOutputFolder += '/';
}

TRunController::~TRunController() {
    // The worker lambda captures this, so the object must stop and join the worker before it is
    // destroyed.
    RequestStop();
    Wait();
}

std::string TRunController::LogFile() const { return changeFileExt(fKvcFile, ".log"); }

void TRunController::RequestStop() {
    // The flag is set before fModel is read, so there is no gap. If DoRun has not yet stored the
    // driver, it sees the flag when it checks fStop after storing it.
    fStop.store(true);
    if (TQuorModel* m = fModel.load()) m->StopModel();
}

void TRunController::LogNote(const std::string& text) {
    if (TQuorModel* m = fModel.load()) m->Config().Log.TimeText(text);
}

const TRunOutcome& TRunController::Run() {
    DoRun();
    return fOutcome;
}

void TRunController::RunInThread() {
    // Assigning to a std::thread that is still joinable calls std::terminate, so any earlier
    // worker is joined first.
    Wait();
    // The flag is set before the thread starts, so Running() is already true when RunInThread
    // returns.
    fRunning.store(true);
    fThread = std::thread([this] { DoRun(); });
}

void TRunController::Wait() {
    // A thread cannot join itself, and std::thread::join throws when asked to. This can happen
    // when the destructor runs on the worker, for example from OnDone.
    if (fThread.joinable() && fThread.get_id() != std::this_thread::get_id()) fThread.join();
}

void TRunController::writeLogAfterEarlier(const TRunLog& log) {
    try {
        log.WriteAfter(LogFile());
        fOutcome.FilesWritten.push_back(LogFile());
    } catch (...) {
        ++fOutcome.Failures;
        showMessage("The run log " + LogFile() + " could not be written: " + DescribeCurrentException().Message,
                    MessageKind::Error);
    }
}

void TRunController::DoRun() {
    fRunning.store(true);
    // The outcome is cleared so that a second run on the same controller does not add to the
    // files, errors and failures of the first.
    fOutcome = TRunOutcome{};
    // Every error the run reports, wherever it comes from, also lands in the
    // outcome; the messages still reach the sink the owner installed.
    MessageSink& outer = messageSink();
    FunctionSink tee([this, &outer](MessageKind kind, const std::string& text) {
        // Only errors are copied into the outcome; every kind of message still goes on to the
        // owner's sink.
        if (kind == MessageKind::Error) fOutcome.Errors.push_back(text);
        outer.show(kind, text);
    });
    ScopedMessageSink scoped(tee);
    std::unique_ptr<TQuorModel> model;
    try {
        model = std::make_unique<TQuorModel>(fKvcFile);
    } catch (...) {
        const TRunFailure f = DescribeCurrentException();
        showMessage("Exception class name = " + f.ClassName, MessageKind::Error);
        showMessage("Exception message = " + f.Message, MessageKind::Error);
        ++fOutcome.Failures;
        // No driver exists here, so a fresh log is built from the owner's notes and the error.
        TRunLog log;
        for (const std::string& note : LogNotes) log.TimeText(note);
        log.TimeText("Error: the run configuration could not be read: " + f.ClassName + ": " + f.Message);
        writeLogAfterEarlier(log);
        fRunning.store(false);
        if (OnDone) OnDone(fOutcome);
        return;
    }
    model->OnProgress = [this](const std::string& msg, bool& stop) {
        if (OnProgress) OnProgress(msg, stop);
        // fStop is checked after OnProgress, so an owner callback that clears stop cannot undo a
        // RequestStop.
        if (fStop.load()) stop = true;
    };
    for (const std::string& note : LogNotes) model->Config().Log.TimeText(note);
    model->Config().Log.OnNotice = OnLogNotice;
    model->MicroOutput = MicroOutput;
    model->CostEngineFactory = CostEngineFactory;
    fModel.store(model.get());
    // This covers a stop that arrived before fModel was stored, which RequestStop could not pass
    // on to the driver.
    if (fStop.load()) model->StopModel();
    bool initialized = false;
    try {
        model->Initialize(fOutputFolder);
        initialized = true;
    } catch (...) {
        const TRunFailure f = DescribeCurrentException();
        showMessage("Exception class name = " + f.ClassName, MessageKind::Error);
        showMessage("Exception message = " + f.Message, MessageKind::Error);
        model->Config().Log.TimeText("Error: the run could not be initialised: " + f.ClassName + ": " + f.Message);
        ++fOutcome.Failures;
    }
    if (initialized) {
        model->Run();
    } else {
        // Close what Initialize made and keep the log of why nothing ran,
        // after the log of an earlier run of the name, whose outputs stay.
        model->FinishRun();
        writeLogAfterEarlier(model->Config().Log);
    }
    // These are read before model.reset, since the driver's state is gone afterwards.
    const bool started = model->Started();
    fOutcome.Initialized = initialized;
    fOutcome.Started = started;
    fOutcome.Stopped = model->Stopped();
    fOutcome.Failures += model->FailureCount();
    for (const std::string& f : model->FilesWritten()) fOutcome.FilesWritten.push_back(f);
    // The pointer is cleared before the driver is freed, so later RequestStop and LogNote calls
    // find no driver.
    fModel.store(nullptr);
    model.reset();
    // A run that never entered its loop, or was stopped before its first
    // system, wrote no .kvomn: the summaries of an earlier run of its name
    // stay as they are.
    if (started) {
        try {
            // The summaries are read from the .kvomn named after the configuration file, which
            // only a started run replaced.
            for (const std::string& f : DumpCategoryOutput(fKvcFile, NoICRCosts)) fOutcome.FilesWritten.push_back(f);
        } catch (...) {
            const TRunFailure f = DescribeCurrentException();
            showMessage("The tab-delimited summaries could not be written: " + f.Message, MessageKind::Error);
            ++fOutcome.Failures;
        }
    }
    fRunning.store(false);
    if (OnDone) OnDone(fOutcome);
}

std::vector<std::string> DumpCategoryOutput(const std::string& runFile, bool NoICRCosts) {
    // For a runFile of "a/run.kvc", this reads "a/run.kvomn" and writes "a/run.tab" and the files
    // named by IcrTabName and UmraTabName for it.
    TCategoryOutputReader reader(changeFileExt(runFile, ".kvomn"));
    const std::string tab = changeFileExt(runFile, ".tab");
    reader.DumpToTabDelim(tab, true, NoICRCosts);
    return {tab, IcrTabName(tab), UmraTabName(tab)};
}

}  // namespace quor
