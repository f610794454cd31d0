// Velmarch entry. With an argument the program makes the unattended run named
// by that ini file (relative to the program folder) and ends with its status;
// no window and no display are needed then. Without one it opens the model
// window, and the never-shown formula test window beside it; when there is
// no display to open it on (none named, or the one named does not answer),
// it says so and ends with status 1, as it does when the platform comes up
// with no screen to put the window on.
#include <QApplication>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "apps/velmarch/main_window.h"
#include "apps/velmarch/test_parse_window.h"
#include "common/quor_globals.h"
#include "common/random_giver.h"
#include "model/unattended_run.h"
#include "platform/display_check.h"
#include "platform/random.h"
#include "platform/workbook.h"

int main(int argc, char** argv) {
    // A reader of the output that goes away (velmarch RUN.ini | head) must
    // not end the run: writes to it fail instead, and the run goes on.
    std::signal(SIGPIPE, SIG_IGN);
    quor::keepFreedMemoryForReuse();
    quor::SetFolderGlobalsFromExecutable();
    quor::randomizeFromClock();
    if (argc > 1) {
        try {
            quor::randomGiverStartUp();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Velmarch: %s\n", e.what());
            return 1;
        }
        const quor::TUnattendedOutcome outcome = quor::RunFromIniFile(argv[1], std::cout);
        return outcome.ExitCode;
    }
    const char* const program = "Velmarch";
    const char* const what = "the model window";
    const char* const hint = "To run the model without a window, name a run's ini file: velmarch RUN.ini";
    if (!quor::WindowCanOpen(argc, argv, program, what, hint)) return 1;
    QApplication app(argc, argv);
    // The first widget made needs a screen: the window's controls read it.
    if (!quor::WindowHasAScreen(QGuiApplication::primaryScreen() != nullptr,
                                QGuiApplication::platformName().toStdString(), program, what, hint))
        return 1;
    quor::TForm1 window;
    try {
        quor::randomGiverStartUp();
    } catch (const std::exception& e) {
        // The draws come from the process-wide generator; the stored streams
        // are only kept, so a broken pair is reported and the program goes on.
        window.dialogs().tell(QString::fromStdString(e.what()), quor::MessageKind::Warning);
    }
    quor::TfrmTestParse testParse(window.dialogs());
    window.show();
    const int status = app.exec();
    quor::randomGiverShutDown();
    return status;
}
