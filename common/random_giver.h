#pragma once
// Side-tagged uniform draws for the cost variables and the costing logic.
//
// Every draw belongs to a side: the baseline (stream B, "b2.rnd") or the
// option (stream S, "s2.rnd"). While UseSystemRandom is set, which start-up
// does and nothing undoes, both sides take their numbers from the
// process-wide generator (platform/random.h) and the giver only counts how
// many each side took; the stored streams are made or read once at start-up
// and kept for the day a program runs with the switch cleared.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/random.h"

namespace quor {

// Failure to create or write a stream file. Start-up tolerates it (the
// streams then live in memory only); failing to read a whole pair it does not.
class RandomStreamWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Both sides draw from the process-wide generator.
extern bool UseSystemRandom;

class TRandomGiver {
public:
    static constexpr int32_t StreamLength = 1000000;
    static constexpr std::size_t StreamBytes = std::size_t(StreamLength) * 8;  // 8,000,000
    static constexpr const char* BaseFileName = "b2.rnd";
    static constexpr const char* ScenFileName = "s2.rnd";

    // Next baseline-side / option-side uniform number in [0, 1). Inline
    // while UseSystemRandom is set: the cost variables take one for every
    // variable of a system.
    double GetB() {
        if (!UseSystemRandom) return storedB();
        const double u = globalRandom();
        countDraw(fBC);
        return u;
    }
    double GetS() {
        if (!UseSystemRandom) return storedS();
        const double u = globalRandom();
        countDraw(fSC);
        return u;
    }

    // Counts n numbers a side took from the process-wide generator without
    // asking the giver one by one (true = baseline).
    void CountDraws(bool IsBaseline, uint32_t n) {
        int32_t& counter = IsBaseline ? fBC : fSC;
        counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + n);
    }

    // Loads the stored streams from `folder` ("" = the current folder), or
    // makes them when "b2.rnd" is missing there. A lone or short stream file
    // (one left by a process killed while making the pair) is made again as
    // a missing one is, and a line saying so is added to StartUpNotes().
    // Returns true once both streams are in memory and backed by their
    // files. A whole pair that cannot be read throws std::runtime_error
    // naming the file; a failure to write made streams throws
    // RandomStreamWriteError after they are in memory.
    bool Open(const std::string& folder = "");
    // Makes both streams from the process-wide generator (baseline gets the
    // odd-numbered draws, option the even ones), writes both files, each to
    // a temporary file renamed over it when whole ("s2.rnd" first), and
    // reads them back. When a file cannot be written, both files are
    // removed before RandomStreamWriteError is thrown, so no half pair is left.
    void MakeSaveOpen(const std::string& folder = "");
    // Lines for the run log about stream files made again at start-up.
    const std::vector<std::string>& StartUpNotes() const { return fNotes; }

    // Drops the streams and zeroes every field, as if newly created.
    void Clear();
    bool StreamsLoaded() const { return !fBase.empty() && !fScen.empty(); }
    // Stored value i (1..StreamLength) of each stream.
    double BaseValue(int32_t i) const { return fBase.at(static_cast<std::size_t>(i) - 1); }
    double ScenValue(int32_t i) const { return fScen.at(static_cast<std::size_t>(i) - 1); }

    // Index of the next stored value of each side (1..StreamLength; 0 before Open).
    int32_t fBIX = 0;
    int32_t fSIX = 0;
    // Values each side took from the process-wide generator; callers may
    // reset them (the sample builder does before writing a pair of samples).
    // They wrap past INT32_MAX.
    int32_t fSC = 0;
    int32_t fBC = 0;

private:
    // The side counters wrap like the 32-bit counters they are: a long run
    // takes more than 2^31 numbers per side, and signed overflow must not happen.
    static void countDraw(int32_t& counter) { counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u); }
    double storedB();
    double storedS();
    void generate();
    void resetIndexes();
    std::vector<double> fBase;  // value i at [i - 1]
    std::vector<double> fScen;
    std::vector<std::string> fNotes;
};

// The one giver of the process; zero until start-up opens it.
extern TRandomGiver RandomGiver;
// Fixed-draw mode ("No Random"): DrawUniform gives 0.3, DrawRoundedInt its
// lower bound, and neither touches the generator or a counter.
extern bool FixedDraws;
// The uniform number of one draw for the given side (true = baseline).
inline double DrawUniform(bool IsBaseline) {
    if (FixedDraws) return 0.3;
    return IsBaseline ? RandomGiver.GetB() : RandomGiver.GetS();
}
// A random integer from Lo to Hi: Lo + (Hi - Lo) * u rounded half to even.
// Hi below Lo gives a value between Hi and Lo.
int32_t DrawRoundedInt(int32_t Lo, int32_t Hi, bool IsBaseline);

// Program start-up of the draws: FixedDraws off, UseSystemRandom on, the
// giver opened on `folder` ("" = current folder). When the stream files
// cannot be written the failure goes to the message sink and the program
// goes on with the streams in memory. A whole pair that cannot be read
// throws.
void randomGiverStartUp(const std::string& folder = "");
void randomGiverShutDown();

}  // namespace quor
