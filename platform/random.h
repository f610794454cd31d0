#pragma once
// The process-wide pseudo-random generator every draw of the system comes
// from: a 32-bit linear congruential generator,
//   seed := seed * 134775813 + 1  (mod 2^32).
#include <cstdint>

namespace quor {

// The state after `state`, and the number in [0, 1) a state gives (exact in
// a double); for a caller that keeps the state in hand through a run of draws.
inline uint32_t nextRandState(uint32_t state) { return state * 134775813u + 1u; }
inline double randomOfState(uint32_t state) { return static_cast<double>(state) * (1.0 / 4294967296.0); }

namespace detail {
inline uint32_t globalRandState = 0;
// One step; unsigned arithmetic wraps modulo 2^32.
inline uint32_t globalRandStep() { return globalRandState = nextRandState(globalRandState); }
}  // namespace detail

// The state; 0 when the process starts.
inline uint32_t& globalRandSeed() { return detail::globalRandState; }
inline void setGlobalRandSeed(uint32_t s) { globalRandSeed() = s; }

// One step, then the new seed / 2^32: a value in [0, 1), exact in a double.
// Inline: the cost variables take one for every variable of a system.
inline double globalRandom() { return randomOfState(detail::globalRandStep()); }
// One step, then floor(n * seed / 2^32) on the unsigned 64-bit product.
// n <= 0 gives 0 after the step.
int32_t globalRandomInt(int32_t n);

// Seeds from the clock (the low 32 bits of a steady high-resolution counter),
// as every program does at start-up before its own reseeding.
void randomizeFromClock();

}  // namespace quor
