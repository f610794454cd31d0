// Pennick entry: the sample builder's window over the data folder beside
// the program.
#include <QApplication>

#include "apps/pennick/main_window.h"
#include "common/quor_globals.h"
#include "common/random_giver.h"
#include "platform/random.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    quor::SetFolderGlobalsFromExecutable();
    quor::randomizeFromClock();
    quor::UseSystemRandom = true;
    quor::TForm1 form;
    form.show();
    return app.exec();
}
