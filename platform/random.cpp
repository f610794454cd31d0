/*
 * Draws bounded integers from the global generator and seeds it from a monotonic clock.
 */
#include "platform/random.h"

#include <time.h>

namespace quor {

int32_t globalRandomInt(int32_t n) {
    uint32_t s = detail::globalRandStep();
    if (n <= 0) return 0;
    // The top bits of the product pick the result: n = 10, s = 2^31 gives 5.
    return static_cast<int32_t>((static_cast<uint64_t>(static_cast<uint32_t>(n)) * s) >> 32);
}

void randomizeFromClock() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ns = static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
    globalRandSeed() = static_cast<uint32_t>(ns);
}

}  // namespace quor
