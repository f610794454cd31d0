// One libFuzzer harness; QUOR_FUZZ_TARGET names the target it drives.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Looked up once, outside the try block, so an unknown QUOR_FUZZ_TARGET throws
    // std::invalid_argument before any input runs.
    static const quor::fuzz::Target& target = quor::fuzz::target(QUOR_FUZZ_TARGET);
    try {
        target.run(data, size);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz target %s: uncaught exception: %s\n", target.name, e.what());
        // Aborting turns the escaped exception into a crash that libFuzzer records as a finding.
        std::abort();
    }
    return 0;
}
