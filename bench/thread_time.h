#pragma once
// The calling thread's processor time, for benchmarks that time two kinds of
// work in turns and report their ratio.
#include <ctime>

namespace quor::bench {

// The thread's processor time in seconds.
inline double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace quor::bench
