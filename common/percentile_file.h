#pragma once
// Percentile uncertainty files: an uncertain quantity kept as rows of 100
// percentile values, one row per line, values separated by commas or blanks.
// Row 0 is the central estimate, the rows after it are realisations. Values
// past the 100th on a line are ignored; there is no header.
//
// A file that cannot be opened, or any line of which holds fewer than 100
// items or a non-number among its first 100, is unreadable as a whole and
// reads as 0 with an all-zero row: callers treat such an input as absent
// rather than stopping a run. ValidFile tells them why, when they ask.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/quor_globals.h"

namespace quor {

// A row asked for that the file does not have (a row number outside the
// file, or a random row of a file that holds only its central row). The
// message names the file and the row.
class EPercentileFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Class-level operations only; nothing is cached between calls, so a file
// edited between two calls is read afresh.
class TCorvanePercUncFile {
public:
    TCorvanePercUncFile() = delete;

    // Copies row `Row` (from 0) into P and returns its mean (sum / 100).
    // P is all 0 and the result 0 when the file has no line or is
    // unreadable. A row outside a readable file throws EPercentileFileError.
    static double GetIX(const std::string& FileName, int32_t Row, TPercentiles& P);
    // Row 0, the central estimate.
    static double GetMean(const std::string& FileName, TPercentiles& P);
    // Row 1 + r, r the process-wide generator's integer draw below n - 2 for
    // a file of n rows: one of rows 1 .. n - 2, never the last (a 2-row file
    // draws below 0, which gives 0, so row 1). An empty or unreadable file
    // gives 0 without drawing; a file of one row throws EPercentileFileError.
    static double GetRandom(const std::string& FileName, TPercentiles& P);
    // True when the file has at least one line and is readable. Reason, when
    // given, receives why not (naming the file and the line), or "".
    static bool ValidFile(const std::string& FileName, std::string* Reason = nullptr);
    // The number of lines of the file, 0 when it cannot be loaded.
    static int32_t LineCount(const std::string& FileName);
};

}  // namespace quor
