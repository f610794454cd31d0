// Rostrel entry: the sample cloner's window. No command line, no folder
// globals, no log: every path comes from the window's edits. Without a
// display to open the window on, or a screen on it, it says so and ends
// with status 1.
#include <QApplication>
#include <QMessageBox>
#include <csignal>
#include <exception>

#include "apps/rostrel/main_window.h"
#include "common/random_giver.h"
#include "platform/display_check.h"
#include "platform/random.h"
#include "platform/workbook.h"

int main(int argc, char** argv) {
    // A write to a pipe whose reader went away fails instead of ending the
    // program in the middle of writing a sample.
    std::signal(SIGPIPE, SIG_IGN);
    quor::keepFreedMemoryForReuse();
    if (!quor::WindowCanOpen(argc, argv, "Rostrel", "its window")) return 1;
    QApplication app(argc, argv);
    // Every widget, a message box too, needs a screen.
    if (!quor::WindowHasAScreen(QGuiApplication::primaryScreen() != nullptr,
                                QGuiApplication::platformName().toStdString(), "Rostrel", "its window"))
        return 1;
    quor::randomizeFromClock();
    try {
        quor::randomGiverStartUp();
    } catch (const std::exception& e) {
        // The draws come from the process-wide generator; the stored streams
        // are only kept, so a broken pair is reported and the program goes on.
        QMessageBox::warning(nullptr, QStringLiteral("Rostrel"), QString::fromStdString(e.what()));
    }
    quor::TForm1 window;
    window.show();
    const int status = app.exec();
    quor::randomGiverShutDown();
    return status;
}
