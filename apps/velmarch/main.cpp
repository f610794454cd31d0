// Velmarch entry. The model run is not built yet: with an argument the program
// says so and reports what it can already read.
#include <cstdio>
#include <string>

#include "platform/paths.h"
#include "platform/random.h"
#include "platform/textio.h"

int main(int argc, char** argv) {
    quor::randomizeFromClock();
    const std::string app = quor::executableFolder();
    if (argc > 1) {
        const std::string ini = app + argv[1];
        std::fprintf(stderr,
                     "Velmarch: the unattended model run is not built yet; nothing was run.\n"
                     "  run file: %s (%s)\n  data folder: %sdata/\n",
                     ini.c_str(), quor::fileExists(ini) ? "present" : "missing", app.c_str());
        return 2;
    }
    std::fprintf(stderr, "Velmarch: the model window is not built yet.\n");
    return 2;
}
