// Pennick entry: the sample builder's window over the data folder beside
// the program. Messages of the engine (a duplicate saved-bins key) are shown
// in message boxes over the window. Without a display to open the window
// on, or a screen on it, it says so and ends with status 1.
#include <QApplication>
#include <QMessageBox>

#include <csignal>
#include <exception>

#include "apps/pennick/main_window.h"
#include "common/quor_globals.h"
#include "common/random_giver.h"
#include "platform/display_check.h"
#include "platform/message_sink.h"
#include "platform/random.h"
#include "platform/workbook.h"

int main(int argc, char** argv) {
    // A write to a pipe whose reader went away fails instead of ending the
    // program in the middle of writing a sample.
    std::signal(SIGPIPE, SIG_IGN);
    quor::keepFreedMemoryForReuse();
    if (!quor::WindowCanOpen(argc, argv, "Pennick", "its window")) return 1;
    QApplication app(argc, argv);
    // Every widget, a message box too, needs a screen.
    if (!quor::WindowHasAScreen(QGuiApplication::primaryScreen() != nullptr,
                                QGuiApplication::platformName().toStdString(), "Pennick", "its window"))
        return 1;
    quor::SetFolderGlobalsFromExecutable();
    quor::randomizeFromClock();
    quor::TForm1 form;
    quor::FunctionSink sink([&form](quor::MessageKind kind, const std::string& text) {
        const QString message = QString::fromStdString(text);
        if (kind == quor::MessageKind::Information)
            QMessageBox::information(&form, form.windowTitle(), message);
        else
            QMessageBox::warning(&form, form.windowTitle(), message);
    });
    quor::ScopedMessageSink scoped(sink);
    try {
        // Every draw comes from the global generator; the stored streams are
        // made once beside the program's working folder, as in every program.
        quor::randomGiverStartUp();
    } catch (const std::exception& e) {
        QMessageBox::warning(nullptr, "Pennick", QString::fromStdString(e.what()));
    }
    quor::UseSystemRandom = true;
    form.show();
    return app.exec();
}
