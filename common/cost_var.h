#pragma once
// One cost variable: a named input of the costing formulas whose value for a
// water system is drawn from a distribution that may differ by stratum (size
// class, source water, lead-service-line status, corrosion-control status,
// system type, each only where the variable depends on it).
//
// System characteristics are the costing record's codes: aSz 1..9, aSrc 1
// ground / 2 surface, aLSL 0/1, aCCT 0/1, aType 1 CWS / 2 NTNCWS; the
// state-level costing passes 0 for all five.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/distributions.h"
#include "common/random_giver.h"

namespace quor {

class Dataset;
class TCostVars;

// Failures of building or drawing cost variables. The message starts with
// the system's own text ("Duplicates not allowed", "Item not found", ...)
// and goes on with the variable, stratum or row concerned.
class ECostVarError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TCostVarParams {
    double p1 = 0;
    double p2 = 0;
    double p3 = 0;
    std::vector<double> CustomPoints;  // code 318 only, in database order
};

// One variable's row for one stratum, found before its draws. Its first two
// parameters are copied beside it: a constant or a uniform then draws
// without reading the row.
struct TFoundRow {
    const TCostVarParams* row = nullptr;  // null: the stratum has none
    double p1 = 0;
    double p2 = 0;
};

class alignas(64) TCostVar {
public:
    // From the current row of an "InputDesc" table. With a baseline set the
    // "BaselineSame" column is read and the same-named baseline variable
    // linked; a variable marked "Y" whose name the baseline set lacks is
    // refused (it would have nothing to draw through).
    static std::unique_ptr<TCostVar> CreateFromDS(const Dataset& D, const TCostVars* BaselineVars);
    // A computed variable whose every draw is 0.
    static std::unique_ptr<TCostVar> CreateZero(const std::string& name);

    // Adds the parameters of the current row of an "InputValues" table;
    // `rowContext` names the row in error messages. Parameters outside their
    // distribution's domain are kept as they are (the draws use them as
    // given); with `warnings` one line per row names the variable, the
    // stratum and the values.
    void AddFromDS(const Dataset& V, const std::string& rowContext = "",
                   std::vector<std::string>* warnings = nullptr);

    int32_t MakeId(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType) const;

    void GetRandomValue(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType, bool SetProbsTo01,
                        double& CurValue, double& RawValue, bool IsBaseline);
    // The row GetRandomValueFound draws from for the stratum of these
    // characteristics: the variable's own, or for a same-as-baseline
    // variable its baseline variable's.
    TFoundRow FindRow(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType) const;
    // GetRandomValue with its row found beforehand (FindRow for the same
    // characteristics): the same draws, values and errors; the
    // characteristics serve the messages. Inline, as are the draws of
    // constants and uniforms, most of a set: the first year of a system
    // draws every variable.
    inline void GetRandomValueFound(const TFoundRow& row, int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT,
                                    int32_t aType, bool SetProbsTo01, double& CurValue, double& RawValue,
                                    bool IsBaseline);
    // GetRandomValueFound for a variable that draws from its own row (not
    // same-as-baseline) with no seed pending, given the uniform number u the
    // draw takes: the caller takes it. A custom row without points is left
    // to GetRandomValueFound, which raises.
    void DrawOwnRow(const TFoundRow& row, double u, int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT,
                    int32_t aType, bool SetProbsTo01, double& CurValue, double& RawValue) {
        fCurValue = 0;
        fRawValue = 0;
        double cur = 0, raw = 0;
        drawFound(row, u, aSz, aSrc, aLSL, aCCT, aType, SetProbsTo01, cur, raw);
        CurValue = fCurValue = cur;
        RawValue = fRawValue = raw;
    }
    void GetRandomValueEP(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType, int32_t nEps,
                          bool SetProbsTo01, double& CurValue, double& RawValue, bool IsBaseline);
    // The sample builder's option pass: takes the value of the saved baseline
    // row (labels BaselineCols, values BaselineData) when the variable is
    // same-as-baseline or its parameters equal the baseline variable's, and
    // draws afresh on the option side otherwise. `FromBaseline`, when given,
    // tells which of the two happened.
    void GetRandomValue2(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType, bool SetProbsTo01,
                         double& CurValue, double& RawValue, const std::vector<std::string>& BaselineCols,
                         const std::vector<std::string>& BaselineData, bool* FromBaseline = nullptr);
    double GetMeanValue(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType, bool SetProbsTo01);
    void GetCurValue(double& CurValue, double& RawValue) const;
    void GetCostVarParams(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType);
    // The variable, the stratum of these characteristics, its distribution
    // and parameters, for messages about a draw: "\"x\" (stratum size 3,
    // source 1; triangular minimum 1, maximum 0, mode 2)".
    std::string DescribeDraw(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType) const;
    // Arms the variable's next plain or two-row draw to reseed the
    // process-wide generator with PWSSeed + fSeedValue.
    void SetCustomSeed(int32_t PWSSeed);
    // How many variables of the process have a seed armed: while none has,
    // a run of draws need not look at each variable's own flag.
    static std::int64_t SeedsArmed() { return sSeedsArmed.load(std::memory_order_relaxed); }

    TCostVar(const TCostVar&) = delete;
    TCostVar& operator=(const TCostVar&) = delete;
    ~TCostVar() {
        if (!fSeedSet) sSeedsArmed.fetch_sub(1, std::memory_order_relaxed);
    }

    // Fields. Those a draw reads and writes come first, together in the
    // object's first 64 bytes: a system's first year draws every variable
    // of the set, one after another, and each then costs one cache line.
    double fCurValue = 0;
    double fRawValue = 0;
    TCostVar* fBaselineVar = nullptr;  // not owned
    TCostVar* fNext = nullptr;         // not owned
    int32_t fDistType = 0;
    int32_t fUseSeed = 0;
    int32_t fIDX = 0;
    // True while no seed is pending. A new variable has none: it draws from
    // the generator as the caller left it; SetCustomSeed arms one. Written
    // by SetCustomSeed and the reseeding only, which keep SeedsArmed().
    bool fSeedSet = true;
    bool fImAProb = false;
    bool fSameBaseline = false;
    bool fChangesYearly = false;
    bool fImSpecial = false;
    bool fBySize = false;
    bool fBySource = false;
    bool fByLSL = false;
    bool fByCCT = false;
    bool fByType = false;

    std::string fID;
    std::string fIDR;
    std::map<int32_t, TCostVarParams> fData;
    TCostVarParams fCostVarParams;
    int32_t fSeedValue = 0;

    // The name seed: the sum of the UTF-16 code units of the ASCII-lowered name.
    static int32_t NameSeed(std::string_view name);

private:
    TCostVar() = default;
    inline static std::atomic<std::int64_t> sSeedsArmed{0};
    void applySeed() {
        if (!fSeedSet) reseed();
    }
    void reseed();
    const TCostVarParams* paramsFor(int32_t key) const;
    std::string stratumOf(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType) const;
    // Steps 4..7 of a plain draw on the given side, with p1 divided by
    // `p1Divisor` for every code but 318.
    void drawFromData(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType, bool SetProbsTo01,
                      bool IsBaseline, double p1Divisor, bool divide);
    // Steps 5..7 with the found row and the uniform number u, giving the
    // current and raw value: constants and uniforms here, every other code
    // through drawFromRow.
    inline void drawFound(const TFoundRow& r, double u, int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT,
                          int32_t aType, bool SetProbsTo01, double& cur, double& raw);
    void drawFromRow(const TCostVarParams* p, double u, int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT,
                     int32_t aType, bool SetProbsTo01, double p1Divisor, bool divide);
    void requireBaselineVar() const {
        if (!fBaselineVar) noBaselineVar();
    }
    [[noreturn]] void noBaselineVar() const;
    // Step 7: the current value of the drawn value v, which is the raw one;
    // a probability variable's 0/1 outcome when asked.
    double outcome(double u, double v, bool SetProbsTo01) const {
        return fImAProb && SetProbsTo01 ? (u > v ? 0.0 : 1.0) : v;
    }
};

inline void TCostVar::drawFound(const TFoundRow& r, double u, int32_t aSz, int32_t aSrc, int32_t aLSL,
                                int32_t aCCT, int32_t aType, bool SetProbsTo01, double& cur, double& raw) {
    double v = 0;
    if (!r.row) {
        cur = raw = 0;
        return;
    }
    if (fDistType == dtConstant) {
        v = r.p1;  // DistributionInverse of code 299
    } else if (fDistType == dtUniform) {
        v = UniformInverse(u, r.p1, r.p2);  // DistributionInverse of code 306
    } else {
        drawFromRow(r.row, u, aSz, aSrc, aLSL, aCCT, aType, SetProbsTo01, 1.0, false);
        cur = fCurValue;
        raw = fRawValue;
        return;
    }
    raw = v;
    cur = outcome(u, v, SetProbsTo01);
}

// The values go back through locals: read back from the variables, as
// stored a moment before, they cost the draw a stalled load.
inline void TCostVar::GetRandomValueFound(const TFoundRow& row, int32_t aSz, int32_t aSrc, int32_t aLSL,
                                          int32_t aCCT, int32_t aType, bool SetProbsTo01, double& CurValue,
                                          double& RawValue, bool IsBaseline) {
    fCurValue = 0;
    fRawValue = 0;
    applySeed();
    double cur = 0, raw = 0;
    if (!fSameBaseline) {
        const double u = DrawUniform(IsBaseline);
        drawFound(row, u, aSz, aSrc, aLSL, aCCT, aType, SetProbsTo01, cur, raw);
    } else {
        requireBaselineVar();
        TCostVar& b = *fBaselineVar;
        if (b.fSameBaseline) {
            // A baseline variable drawing through a further one: the plain way.
            b.GetRandomValue(aSz, aSrc, aLSL, aCCT, aType, SetProbsTo01, cur, raw, IsBaseline);
        } else {
            // b.GetRandomValue, its row found.
            b.fCurValue = 0;
            b.fRawValue = 0;
            b.applySeed();
            const double u = DrawUniform(IsBaseline);
            b.drawFound(row, u, aSz, aSrc, aLSL, aCCT, aType, SetProbsTo01, cur, raw);
            b.fCurValue = cur;
            b.fRawValue = raw;
        }
    }
    CurValue = fCurValue = cur;
    RawValue = fRawValue = raw;
}

}  // namespace quor
