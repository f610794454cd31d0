#include "platform/random.h"

#include <time.h>

namespace quor {

uint32_t& globalRandSeed() {
    static uint32_t seed = 0;
    return seed;
}

namespace {
inline uint32_t step() {
    uint32_t& s = globalRandSeed();
    s = s * 134775813u + 1u;  // unsigned arithmetic wraps modulo 2^32
    return s;
}
}  // namespace

double globalRandom() { return static_cast<double>(step()) * (1.0 / 4294967296.0); }

int32_t globalRandomInt(int32_t n) {
    uint32_t s = step();
    if (n <= 0) return 0;
    return static_cast<int32_t>((static_cast<uint64_t>(static_cast<uint32_t>(n)) * s) >> 32);
}

void randomizeFromClock() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ns = static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
    globalRandSeed() = static_cast<uint32_t>(ns);
}

}  // namespace quor
