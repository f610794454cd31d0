// Velmarch entry. With an argument the program makes the unattended run named
// by that ini file (relative to the program folder) and ends with its status;
// the model window is not built yet.
#include <cstdio>
#include <iostream>
#include <string>

#include "common/quor_globals.h"
#include "common/random_giver.h"
#include "model/unattended_run.h"
#include "platform/random.h"

int main(int argc, char** argv) {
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
    std::fprintf(stderr,
                 "Velmarch: the model window is not built yet. Usage: velmarch INI-FILE (relative to %s)\n",
                 quor::AppFolder.c_str());
    return 2;
}
