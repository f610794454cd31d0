#pragma once
// Health benefits of one water system's moves between the 16 lead-bin states:
// IQ points gained by children, low-birth-weight cases avoided and adult
// cardiovascular (CVD) deaths avoided, each in cases and in discounted,
// annualised dollars, split by what caused the move (corrosion control or
// lead line replacement) and by the system's regulatory class.
//
// TQuorBenefits computes one side (baseline or option) from the side's bin
// moves and yearly 90th-percentile lead levels; TBenefitsCollector holds one
// per side the run needs, publishes option minus baseline (or the one side)
// in fields the metrics read, and TQuorBenByYear spreads each side's IQ
// points over the calendar years a child's benefit lasts.
//
// Blood-lead levels are built-in tables by sex, age and bin. Arithmetic is
// never trapped: a logarithm or ratio of a zero level gives an infinity or
// NaN that flows into the fields, and the metric collectors count and skip it.
//
// Files (all in UserFolder, UTF-16LE without byte-order mark, CR LF): each
// side's debug pair "<run>_<side>_BenDebug.csv" and "_BenDebug2.csv", and,
// with "BenefitsByYear" on, "<run>_<side>_BenByYear.csv". Each is written
// whole or not at all: the debug files are held open from the side's creation
// and replace their targets only when the collector's SaveResults finishes
// them; nothing is written from a destructor.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/quor_globals.h"

namespace quor {

class TQuorConfig;
class TMetricList;
class ReplacingTextWriter;

// The regulatory class a move's benefit is booked under.
enum TBenType : int32_t { btVoluntary, btMandatory, btRequested };

// What the benefits read of one side's costing-step set once the cost engine
// has priced a system on it. Views only: the tables stay the set's, and must
// outlive the GenerateBenefits call that reads them.
struct TSideBinTables {
    const TYearlyMovementMicro& GMoveBinMicro;  // persons moved, per year from 0, [from][to]
    const TYearlyMovement& GMoveBin;            // persons per state, per year from 0
    const TMovementMicro& GMoveBinTotal;        // the moves summed over the years
    std::span<const double> pws90pctCCT_yr;     // per year from 0
    std::span<const double> pws90pctLSL_yr;     // per year from 0
};

// One priced system as the benefits see it: its costing record and the sides
// the run priced (nullptr for a side the run type does not cost).
struct TBenefitSource {
    const TCostGenRec& CostingData;
    const TSideBinTables* Base = nullptr;
    const TSideBinTables* Scen = nullptr;
};

// The per-system results, the same in a side and in the collector. Cases are
// IQ points, deaths or births per year of output; dollars are discounted at
// the run's rate and annualised over the years of output.
struct TBenefitFigures {
    double BenPop = 0;  // persons moved between bins
    double Ben7 = 0;    // children counted with a positive IQ gain
    double BenA = 0;    // adults counted with avoided CVD (each cohort once)
    double Ben11 = 0;   // always 0
    double Ben0 = 0;    // births counted with a positive birth-weight gain
    double IQLossVal = 0, CVDVal = 0, ADHDVal = 0, LBWVal = 0;
    double TotBen = 0;  // IQ and CVD dollars; birth weight and ADHD left out
    // Corrosion control.
    double IQLoss_C_BP1 = 0, IQLossVal_C_BP1 = 0, IQLoss_C_BP2 = 0, IQLossVal_C_BP2 = 0;
    double CVD_C = 0, CVDVal_C = 0, ADHDVal_C = 0, ADHD_C = 0, LBWVal_C = 0, LBW_C = 0;
    // Lead line replacement by class, and point-of-use.
    double IQLoss_L_Vol = 0, IQLossVal_L_Vol = 0, IQLoss_L_Mand = 0, IQLossVal_L_Mand = 0;
    double IQLoss_L_Req = 0, IQLossVal_L_Req = 0, IQLoss_POU = 0, IQLossVal_POU = 0;
    double CVD_L = 0, CVDVal_L = 0, ADHDVal_L = 0, ADHD_L = 0, LBWVal_L = 0, LBW_L = 0;

    using Member = double TBenefitFigures::*;
    struct Field {
        const char* name;
        Member member;
    };
    // Every field once, by name, for copying, differencing and tests.
    static const std::array<Field, 34>& Fields();
};

// ---------------------------------------------------------------- by year

// The undiscounted IQ points of one benefit kind by calendar year of the run;
// Year[1..n] (index 0 unused), all 0 when created.
class TQuorBenYears {
public:
    explicit TQuorBenYears(int years) : Year(static_cast<size_t>(years) + 1, 0.0) {}
    std::vector<double> Year;
};

// Weight of age 6..80 in the spreading of a six-year-old's IQ points over
// the years that follow (tenths; some are negative).
double BenByYearAgeWeight(int age);

class TQuorBenByYear {
public:
    // Years held: max(150, YearsOfOutput + 74), so that points booked up to
    // the last year of output spread whole.
    TQuorBenByYear(const TQuorConfig& config, const std::string& sideName);
    TQuorBenByYear(const TQuorBenByYear&) = delete;
    TQuorBenByYear& operator=(const TQuorBenByYear&) = delete;

    // Adds a zeroed kind; a name added twice throws std::invalid_argument.
    void AddBen(const std::string& name);
    // When Active and the kind is registered: Year[Yr + a - 6] += weight(a)
    // / 10 x value for ages a = 6..80. A year outside the table throws
    // std::out_of_range naming it.
    void UpdateBen(int Yr, const std::string& name, double value);
    // When Active: writes fOutName whole (header, then every year with a value
    // that is neither 0 nor NaN). Throws FileError naming the file.
    void SaveResults() const;

    const TQuorBenYears* Find(const std::string& name) const;
    int Years() const { return fYears; }
    const std::string& OutName() const { return fOutName; }
    bool Active;

private:
    TQuorBenYears* FindYears(const std::string& name);

    int fTotYears;
    int fYears;
    std::string fOutName;
    std::vector<std::pair<std::string, std::unique_ptr<TQuorBenYears>>> fBenYears;  // in order added
};

// ---------------------------------------------------------------- one side

class TQuorBenefits : public TBenefitFigures {
public:
    // aOption names the side ("Baseline" or the option) in its file names.
    // Throws std::invalid_argument when YearsOfOutput is outside 1 to 100 and
    // FileError naming a debug file that cannot be created.
    TQuorBenefits(const TQuorConfig& config, const std::string& aOption);
    ~TQuorBenefits();
    TQuorBenefits(const TQuorBenefits&) = delete;
    TQuorBenefits& operator=(const TQuorBenefits&) = delete;

    // Computes every field for one system from A (persons moved by year,
    // from bin, to bin) and the yearly 90th-percentile levels after corrosion
    // control (P90CCT) and after line replacement (P90LSL), years 1 to
    // YearsOfOutput. Throws std::length_error naming the system when A or a
    // level array holds fewer than YearsOfOutput + 1 years.
    void CalcBenefitsNew(const TYearlyMovementMicro& A, double Wgt, bool DoDebug, const std::string& pwsid,
                         std::span<const double> P90CCT, std::span<const double> P90LSL, int abp1, int abp2,
                         bool SmallSystem, bool ProxySystem);
    // Adds the benefits of Pop persons moving FromBin -> ToBin in year Yr.
    void CalcBinMove(int FromBin, int ToBin, int Yr, double Pop, bool CCT, TBenType BenType, bool Proxy,
                     bool AdhocDebug);

    // The class of a move: corrosion-control moves by P90CCT against bp2;
    // lead-line moves of a small system by P90LSL against bp2; other
    // lead-line moves by P90LSL against bp1 and bp2.
    static TBenType MoveClass(bool CCT, bool SmallSystem, double P90CCT, double P90LSL, int bp1, int bp2);

    // IQ points lost at level BL1 compared with BL2, by IQDRSens.
    double FIQLoss(double BL1, double BL2) const;
    // Share of the baseline CVD death rate avoided at age (40..80) when the
    // level goes from c to d.
    double CvdFraction(int age, int sex, double c, double d) const;
    static double DiscountValue(double value, double rate, int t);
    // value x rate / (1 - (1 + rate)^-N); value / N at rate 0.
    static double AnnualizeValue(double rate, double value, int N);
    static double LbwTerm(double a, double b) { return 27.4 * (std::sqrt(a) - std::sqrt(b)); }

    // Replaces both debug files' targets with what was written. Both are
    // attempted; the first failure is then thrown as FileError naming its file.
    void FinishDebugFiles();
    TQuorBenByYear& ByYear() { return *fBBYY; }
    const TQuorBenByYear& ByYear() const { return *fBBYY; }
    const std::string& SideName() const { return fSideName; }
    const std::string& DebugFileName() const;
    const std::string& DebugFileName2() const;

    int bp1 = 0, bp2 = 0;
    // [sex 1..2][age 0..80][bin 1..16]; ages 8 to 19 stay 0.
    std::array<std::array<std::array<double, LeadBinCount + 1>, 81>, 3> BL{};
    // [sex 1..2][age decade 4..8]
    std::array<std::array<double, 9>, 3> CVDRate{};
    double VSL = 0;
    double IQPointVal = 0;
    double ADHDCaseVal = 0;  // carried for reference; no result uses it
    TLeadBinRow FinalBins{};  // persons moved into each bin
    bool DoDebugOUt = false;

private:
    void AddDebugLine(const std::string& s);
    void AddDebugLine2(const std::string& s);
    void FlushDebug();
    void FlushDebug2();
    void WriteDebugLine(const std::string& s);
    void BookIQ(double u, int t, bool CCT, int ToBin, TBenType BenType, bool Proxy);

    const TQuorConfig& fConfig;
    int fYearsOfOutput;
    std::string fSideName;
    std::unique_ptr<ReplacingTextWriter> fDebug, fDebug2;
    std::vector<std::string> fDebugTemp, fDebugTemp2;
    std::string fPWSID;
    std::unique_ptr<TQuorBenByYear> fBBYY;
};

// ---------------------------------------------------------------- collector

class TBenefitsCollector : public TBenefitFigures {
public:
    // Creates the sides the run type needs (full run: baseline then option;
    // baseline-only: baseline; otherwise option) and registers the 59
    // benefit metrics with outputs. Throws std::invalid_argument naming
    // "YearsOfOutput" and its value when it is outside 1 to 100.
    TBenefitsCollector(TQuorConfig& config, TMetricList& outputs);
    ~TBenefitsCollector();
    TBenefitsCollector(const TBenefitsCollector&) = delete;
    TBenefitsCollector& operator=(const TBenefitsCollector&) = delete;

    // Runs the sides on the system just priced and publishes the results.
    // Throws std::invalid_argument when a side the run needs is missing from
    // src, std::length_error naming the system for short tables.
    void GenerateBenefits(const TBenefitSource& src, bool ProxySystem);

    // The run driver calls this once when it frees the run objects: for the
    // baseline side, then the option side, finishes the debug files and,
    // with "BenefitsByYear" on, writes the by-year file. A failure goes to the
    // message sink and the run log and the remaining files are still written;
    // returns false when any failed.
    bool SaveResults();

    TQuorBenefits* BenefitsBaseline() const { return fBaseline.get(); }
    TQuorBenefits* BenefitsOption() const { return fOption.get(); }

    int bp1, bp2;
    double DummyProb = 1.0;
    TLeadBinRow EndingBins{}, StartingBins{}, FinalBins{}, EndingBinsCheck{};
    TBinTable BinMovements{};  // persons moved over all years, [from][to]
    bool DoDebugOut = false;   // set by the run driver before each system
    bool NewBenBins = false;   // set by the run driver; not consulted

private:
    void RegisterMetrics(TMetricList& outputs);

    TQuorConfig& fConfig;
    std::unique_ptr<TQuorBenefits> fBaseline, fOption;
};

}  // namespace quor
