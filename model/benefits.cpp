/*
 * Values one water system's yearly population moves between the 16 blood-lead bins as IQ,
 * cardiovascular and birth-weight figures over YearsOfOutput years. The constructor builds the
 * per-sex, per-age blood-lead table, picks the unit values that depend on the discount rate, and
 * opens two debug files that FinishDebugFiles commits. CalcBenefitsNew resets the TBenefitFigures
 * fields and passes each nonzero move to CalcBinMove. It then annualizes the sums. CalcBinMove
 * follows every sex and start-age cohort year by year, while BookIQ routes IQ points to a category
 * and into the by-year table. Debug lines are buffered per system and flushed only if that system
 * shows benefits.
 */
#include "model/benefits.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/quor_config.h"
#include "platform/numtext.h"
#include "platform/textio.h"

namespace quor {

namespace {

// ---------------------------------------------------------------- blood-lead tables
// Each row holds seven distinct levels shared by fixed bin groups:
// 0 bin 1; 1 bin 2; 2 bins 3, 10, 11, 12, 15, 16; 3 bins 4-6; 4 bins 7-9;
// 5 bin 13; 6 bin 14.
constexpr std::array<int, LeadBinCount + 1> kBinGroup = {-1, 0, 1, 2, 3, 3, 3, 4, 4, 4, 2, 2, 2, 5, 6, 2, 2};
using TGroupLevels = std::array<double, 7>;

// Ages 0 to 7, both sexes.
constexpr std::array<TGroupLevels, 8> kChildLevels = {{
    {3.612, 2.349, 0.968, 2.566, 1.724, 1.853, 1.359},
    {2.468, 1.826, 1.141, 1.926, 1.517, 1.573, 1.334},
    {2.645, 1.881, 1.177, 2.047, 1.570, 1.644, 1.356},
    {2.473, 1.812, 1.155, 1.952, 1.537, 1.604, 1.337},
    {2.480, 1.813, 1.138, 1.937, 1.514, 1.574, 1.319},
    {2.656, 1.876, 1.188, 2.032, 1.577, 1.632, 1.371},
    {2.340, 1.650, 0.982, 1.756, 1.369, 1.432, 1.194},
    {2.586, 1.836, 1.065, 1.955, 1.502, 1.559, 1.284},
}};

// Ages 20 to 80 in bands of equal rows. Sex 1 is sex 2 plus 0.30 (ages 20
// to 29), 0.33 (30 to 49), 0.20 (50 to 59), 0.28 (60 to 69) and 0.37 (70 to
// 80), written out to the digit so each level is the double of its decimal.
struct TAdultBand {
    int from, to;
    TGroupLevels sex1, sex2;
};
constexpr std::array<TAdultBand, 8> kAdultBands = {{
    {20, 20,
     {1.60548208, 1.18611232, 0.85575112, 1.25088136, 1.02512368, 1.05792088, 0.93472504},
     {1.30548208, 0.88611232, 0.55575112, 0.95088136, 0.72512368, 0.75792088, 0.63472504}},
    {21, 29,
     {1.90166524, 1.32416296, 0.86923186, 1.41335458, 1.10247004, 1.14763414, 0.97798462},
     {1.60166524, 1.02416296, 0.56923186, 1.11335458, 0.80247004, 0.84763414, 0.67798462}},
    {30, 39,
     {2.02166524, 1.44416296, 0.98923186, 1.53335458, 1.22247004, 1.26763414, 1.09798462},
     {1.69166524, 1.11416296, 0.65923186, 1.20335458, 0.89247004, 0.93763414, 0.76798462}},
    {40, 49,
     {2.22166524, 1.64416296, 1.18923186, 1.73335458, 1.42247004, 1.46763414, 1.29798462},
     {1.89166524, 1.31416296, 0.85923186, 1.40335458, 1.09247004, 1.13763414, 0.96798462}},
    {50, 59,
     {2.42166524, 1.84416296, 1.38923186, 1.93335458, 1.62247004, 1.66763414, 1.49798462},
     {2.22166524, 1.64416296, 1.18923186, 1.73335458, 1.42247004, 1.46763414, 1.29798462}},
    {60, 64,
     {2.58166524, 2.00416296, 1.54923186, 2.09335458, 1.78247004, 1.82763414, 1.65798462},
     {2.30166524, 1.72416296, 1.26923186, 1.81335458, 1.50247004, 1.54763414, 1.37798462}},
    {65, 69,
     {2.68690248, 2.05321392, 1.55402172, 2.15108316, 1.80995208, 1.85951028, 1.67335524},
     {2.40690248, 1.77321392, 1.27402172, 1.87108316, 1.52995208, 1.57951028, 1.39335524}},
    {70, 80,
     {2.88690248, 2.25321392, 1.75402172, 2.35108316, 2.00995208, 2.05951028, 1.87335524},
     {2.51690248, 1.88321392, 1.38402172, 1.98108316, 1.63995208, 1.68951028, 1.50335524}},
}};

// Sensitivity tables of ages 0 to 6. Tables 1 and 2 are the base child rows
// with other levels in bins 3, 10, 11 and 12 only (not 15 and 16).
constexpr std::array<double, 7> kChildSens1Bins3To12 = {1.152, 1.228, 1.250, 1.242, 1.219, 1.254, 1.071};
constexpr std::array<double, 7> kChildSens2Bins3To12 = {1.259, 1.281, 1.311, 1.296, 1.274, 1.314, 1.126};
constexpr std::array<TGroupLevels, 7> kChildSens3 = {{
    {3.156, 2.119, 0.980, 2.234, 1.608, 1.675, 1.261},
    {2.228, 1.679, 1.141, 1.778, 1.441, 1.485, 1.268},
    {2.350, 1.749, 1.160, 1.849, 1.479, 1.523, 1.326},
    {2.254, 1.690, 1.142, 1.777, 1.438, 1.494, 1.291},
    {2.270, 1.711, 1.156, 1.772, 1.446, 1.485, 1.283},
    {2.341, 1.774, 1.195, 1.870, 1.512, 1.541, 1.315},
    {2.097, 1.527, 1.001, 1.602, 1.276, 1.317, 1.125},
}};

using TBLRow = std::array<double, LeadBinCount + 1>;

// Expands seven group levels into a row indexed by bin and leaves index 0 at zero. For example,
// bin 7 takes g[4] and bin 14 takes g[6].
TBLRow rowOf(const TGroupLevels& g) {
    TBLRow r{};
    for (int bin = 1; bin <= LeadBinCount; ++bin) r[static_cast<size_t>(bin)] = g[static_cast<size_t>(kBinGroup[bin])];
    return r;
}

// The level whose change drives the birth-weight benefit, by bin 1..16.
constexpr std::array<double, LeadBinCount + 1> kLBWLeadByBin = {0,    1.75, 1.17, 0.68, 1.31, 1.31, 1.31, 0.96, 0.96,
                                                                0.96, 0.68, 0.68, 0.68, 1.06, 0.84, 0.68, 0.68};

// Birth-weight classes: share (%), value 1, value 2.
struct TLBWClass {
    double share, value1, value2;
};
constexpr std::array<TLBWClass, 10> kLBWClasses = {{
    {0.3, 1519.3, 0},
    {0.3, 1139.26, 593.17},
    {0.5, 958.54, 469.72},
    {0.9, 640.49, 271.85},
    {1.3, 480.36, 183.57},
    {2.4, 360.2, 123.74},
    {4.1, 14.86, 16.04},
    {13.5, 14.61, 14.34},
    {33.2, 14.12, 11.45},
    {29.4, 13.66, 9.12},
}};

const std::string kIQCctBp1 = "IQ CCT BP1";
const std::string kIQCctBp2 = "IQ CCT BP2";
const std::string kIQLslrVol = "IQ LSLR Vol";
const std::string kIQLslrMand = "IQ LSLR Mand";
const std::string kIQLslrReq = "IQ LSLR Req";
const std::string kIQPou = "IQ POU";

std::string num(double v) { return formatGeneral(v); }

}  // namespace

// ---------------------------------------------------------------- figures

const std::array<TBenefitFigures::Field, 34>& TBenefitFigures::Fields() {
    using F = TBenefitFigures;
    // Pairs each figure's name with its member pointer, in the listed order; the array is built
    // once, on the first call.
    static const std::array<Field, 34> fields = {{
        {"BenPop", &F::BenPop},
        {"Ben7", &F::Ben7},
        {"BenA", &F::BenA},
        {"Ben11", &F::Ben11},
        {"Ben0", &F::Ben0},
        {"IQLossVal", &F::IQLossVal},
        {"CVDVal", &F::CVDVal},
        {"ADHDVal", &F::ADHDVal},
        {"LBWVal", &F::LBWVal},
        {"TotBen", &F::TotBen},
        {"IQLoss_C_BP1", &F::IQLoss_C_BP1},
        {"IQLossVal_C_BP1", &F::IQLossVal_C_BP1},
        {"IQLoss_C_BP2", &F::IQLoss_C_BP2},
        {"IQLossVal_C_BP2", &F::IQLossVal_C_BP2},
        {"CVD_C", &F::CVD_C},
        {"CVDVal_C", &F::CVDVal_C},
        {"ADHDVal_C", &F::ADHDVal_C},
        {"ADHD_C", &F::ADHD_C},
        {"LBWVal_C", &F::LBWVal_C},
        {"LBW_C", &F::LBW_C},
        {"IQLoss_L_Vol", &F::IQLoss_L_Vol},
        {"IQLossVal_L_Vol", &F::IQLossVal_L_Vol},
        {"IQLoss_L_Mand", &F::IQLoss_L_Mand},
        {"IQLossVal_L_Mand", &F::IQLossVal_L_Mand},
        {"IQLoss_L_Req", &F::IQLoss_L_Req},
        {"IQLossVal_L_Req", &F::IQLossVal_L_Req},
        {"IQLoss_POU", &F::IQLoss_POU},
        {"IQLossVal_POU", &F::IQLossVal_POU},
        {"CVD_L", &F::CVD_L},
        {"CVDVal_L", &F::CVDVal_L},
        {"ADHDVal_L", &F::ADHDVal_L},
        {"ADHD_L", &F::ADHD_L},
        {"LBWVal_L", &F::LBWVal_L},
        {"LBW_L", &F::LBW_L},
    }};
    return fields;
}

// ---------------------------------------------------------------- creation

TQuorBenefits::TQuorBenefits(const TQuorConfig& config, const std::string& aOption)
    : fConfig(config), fYearsOfOutput(config.YearsOfOutput()), fSideName(aOption) {
    // The 90th-percentile arrays run from year 0 to 100; a zero would divide
    // every annual figure by zero.
    if (fYearsOfOutput < 1 || fYearsOfOutput > 100)
        throw std::invalid_argument("YearsOfOutput " + std::to_string(fYearsOfOutput) +
                                    " is outside 1 to 100: the benefits cannot be computed");

    // These six kinds are the only names BookIQ passes to UpdateBen, so none of its updates is
    // dropped as unknown.
    fBBYY = std::make_unique<TQuorBenByYear>(config, aOption);
    for (const std::string* kind : {&kIQCctBp1, &kIQCctBp2, &kIQLslrVol, &kIQLslrMand, &kIQLslrReq, &kIQPou})
        fBBYY->AddBen(*kind);

    // Child rows (ages 0 to 7) are the same for both sexes and adult rows come from the bands.
    // Ages 8 to 19 are not written here.
    for (int sex = 1; sex <= 2; ++sex) {
        auto& b = BL[static_cast<size_t>(sex)];
        for (size_t age = 0; age < kChildLevels.size(); ++age) b[age] = rowOf(kChildLevels[age]);
        for (const TAdultBand& band : kAdultBands)
            for (int age = band.from; age <= band.to; ++age)
                b[static_cast<size_t>(age)] = rowOf(sex == 1 ? band.sex1 : band.sex2);
    }
    // ChildBLSens replaces ages 0 to 6 only, for both sexes. A value of 3 or more takes table 3
    // whole, 1 takes the first level for bins 3 to 12, and any other positive value below 3 takes
    // the second.
    if (config.ChildBLSens > 0) {
        for (int sex = 1; sex <= 2; ++sex) {
            for (size_t age = 0; age <= 6; ++age) {
                TBLRow r;
                if (config.ChildBLSens >= 3) {
                    r = rowOf(kChildSens3[age]);
                } else {
                    r = rowOf(kChildLevels[age]);
                    const double v = (config.ChildBLSens == 1 ? kChildSens1Bins3To12 : kChildSens2Bins3To12)[age];
                    // Bins 15 and 16 keep the base level, even though they share group 2 with
                    // these bins.
                    for (size_t bin : {3u, 10u, 11u, 12u}) r[bin] = v;
                }
                BL[static_cast<size_t>(sex)][age] = r;
            }
        }
    }

    // The 3-percent constants apply to any rate that is 3% to the nearest
    // whole percent, ties to even: 3.4% is, 2.5% is not. The product is
    // rounded to a double first, where 0.025 x 100 is exactly the tie 2.5;
    // in extended precision it would lie just above and round up.
    const double percent = config.DiscountRate * 100;
    const bool threePercent = static_cast<double>(roundHalfEven(percent)) / 100 == 0.03;
    VSL = 10210000;
    // IQValueSens 1 selects the lower pair of point values, and the rate test then picks within
    // the pair.
    if (config.IQValueSens == 1)
        IQPointVal = threePercent ? 12155 : 2977;
    else
        IQPointVal = threePercent ? 22503 : 5708;
    ADHDCaseVal = threePercent ? 232128 : 108472;
    // Rates are indexed by age / 10, so the ages CalcBinMove asks about (40 to 80) read indices 4
    // to 8; lower indices hold zero.
    CVDRate[1] = {0, 0, 0, 0, 0.00078592, 0.00218595, 0.00459819, 0.01080168, 0.01080168};
    CVDRate[2] = {0, 0, 0, 0, 0.00037709, 0.00097204, 0.00221088, 0.00675097, 0.00675097};

    const std::string base = UserFolder + config.RunName + "_" + aOption;
    fDebug = std::make_unique<ReplacingTextWriter>(base + "_BenDebug.csv", TextEncoding::Utf16Le,
                                                   Durability::Rerunnable);
    fDebug2 = std::make_unique<ReplacingTextWriter>(base + "_BenDebug2.csv", TextEncoding::Utf16Le,
                                                    Durability::Rerunnable);
    // The flag is raised only so the header passes the gates in AddDebugLine2 and FlushDebug2. The
    // header still reaches the file only when config.Debug is set.
    DoDebugOUt = true;
    AddDebugLine2("PWISID,PWSPop,MoveYear,OnYear,FromBin,ToBin,Sex,StartAge,CurAge,CohortPop,FromBL,ToBL,BaseRate,"
                  "CVDCases,CountPop");
    FlushDebug2();
    DoDebugOUt = false;
}

TQuorBenefits::~TQuorBenefits() = default;

const std::string& TQuorBenefits::DebugFileName() const { return fDebug->target(); }
const std::string& TQuorBenefits::DebugFileName2() const { return fDebug2->target(); }

// The second file is committed even when the first fails; the first
// failure is the one reported.
void TQuorBenefits::FinishDebugFiles() {
    std::string firstError;
    for (ReplacingTextWriter* w : {fDebug.get(), fDebug2.get()}) {
        try {
            w->commit();
        } catch (const std::exception& e) {
            if (firstError.empty()) firstError = e.what();
        }
    }
    if (!firstError.empty()) throw FileError(firstError);
}

// ---------------------------------------------------------------- debug lines

void TQuorBenefits::AddDebugLine(const std::string& s) {
    // Buffered lines reach the file only through FlushDebug, once CalcBenefitsNew has decided
    // whether the system is logged.
    if (fConfig.Debug && DoDebugOUt) fDebugTemp.push_back(s);
}

void TQuorBenefits::AddDebugLine2(const std::string& s) {
    if (fConfig.Debug && DoDebugOUt) fDebugTemp2.push_back(s);
}

void TQuorBenefits::FlushDebug() {
    // The buffer is not cleared here; CalcBenefitsNew clears it at the start of each system.
    if (fConfig.Debug && DoDebugOUt)
        for (const std::string& s : fDebugTemp) fDebug->writeLine(s);
}

void TQuorBenefits::FlushDebug2() {
    if (fConfig.Debug && DoDebugOUt)
        for (const std::string& s : fDebugTemp2) fDebug2->writeLine(s);
}

// Writes at once, bypassing both the Debug setting and the buffer; CalcBinMove uses it for its ad
// hoc output.
void TQuorBenefits::WriteDebugLine(const std::string& s) { fDebug->writeLine(s); }

// ---------------------------------------------------------------- formulas

double TQuorBenefits::FIQLoss(double BL1, double BL2) const {
    // Positive when the level falls from BL1 to BL2. Setting 1 is linear below 1.47 and
    // logarithmic above it: BL1 = 2 and BL2 = 1 give 3.14 ln(2/1.47) + 2.1 x 0.47 = 0.97 + 0.99 =
    // 1.95. The default gives 3.25 ln(3/2) = 1.32 for the same pair.
    switch (fConfig.IQDRSens) {
        case 1:
            if (BL1 < 1.47) return 2.1 * (BL1 - BL2);
            if (BL2 < 1.47) return 3.14 * std::log(BL1 / 1.47) + 2.1 * (1.47 - BL2);
            return 3.14 * std::log(BL1 / BL2);
        case 2:
            return -3.14 * std::log(BL2 / BL1);
        default:
            return 3.25 * std::log((BL1 + 1) / (BL2 + 1));
    }
}

// c is the level without the move and d the level with it, so a drop gives a positive fraction.
// With d/c = 0.5 and slope 0.36, 1 - exp(0.36 x -0.301) = 0.103; times sex 1's age-40 rate of
// 0.00078592 this is about 8.1e-5 per person.
double TQuorBenefits::CvdFraction(int age, int sex, double c, double d) const {
    const double slope = fConfig.CVDDRSens == 1 ? 0.94 : 0.36;
    return (1 - std::exp(slope * std::log10(d / c))) *
           CVDRate.at(static_cast<size_t>(sex)).at(static_cast<size_t>(age / 10));
}

double TQuorBenefits::DiscountValue(double value, double rate, int t) {
    // The power is taken from an extended-precision base and cast to double before the division.
    return value / static_cast<double>(IntPower(1.0L + static_cast<long double>(rate), t));
}

double TQuorBenefits::AnnualizeValue(double rate, double value, int N) {
    // A zero rate spreads the value evenly over N years. Otherwise the capital-recovery factor
    // applies: rate 0.03 and N = 1 give value x 0.03 / (1 - 1/1.03) = value x 1.03.
    if (rate == 0) return value / N;
    return value * rate / (1 - static_cast<double>(IntPower(1.0L + static_cast<long double>(rate), -N)));
}

// Corrosion control is only mandatory or voluntary, and a small system is only mandatory or
// requested. Other systems compare P90LSL with both breakpoints: with bp1 = 10 and bp2 = 15, a
// level of 12 is voluntary and 15.1 is mandatory.
TBenType TQuorBenefits::MoveClass(bool CCT, bool SmallSystem, double P90CCT, double P90LSL, int bp1, int bp2) {
    if (CCT) return P90CCT > bp2 ? btMandatory : btVoluntary;
    if (SmallSystem) return P90LSL > bp2 ? btMandatory : btRequested;
    if (P90LSL <= bp1) return btRequested;
    if (P90LSL <= bp2) return btVoluntary;
    return btMandatory;
}

// ---------------------------------------------------------------- one system

void TQuorBenefits::CalcBenefitsNew(const TYearlyMovementMicro& A, double Wgt, bool DoDebug, const std::string& pwsid,
                                    std::span<const double> P90CCT, std::span<const double> P90LSL, int abp1,
                                    int abp2, bool SmallSystem, bool ProxySystem) {
    // Year arrays are indexed from 0 to YearsOfOutput, so each needs one more entry than the
    // number of years.
    const size_t need = static_cast<size_t>(fYearsOfOutput) + 1;
    auto tooShort = [&](const char* what, size_t have) {
        throw std::length_error("System " + pwsid + ": the " + what + " hold " + std::to_string(have) +
                                " years, fewer than the " + std::to_string(need) +
                                " (years 0 to YearsOfOutput) the benefits read");
    };
    if (A.size() < need) tooShort("bin moves", A.size());
    if (P90CCT.size() < need) tooShort("90th-percentile levels after corrosion control", P90CCT.size());
    if (P90LSL.size() < need) tooShort("90th-percentile levels after line replacement", P90LSL.size());

    bp1 = abp1;
    bp2 = abp2;
    // Every figure and every final-bin total restarts at zero for each system, so no result
    // carries over from an earlier call.
    static_cast<TBenefitFigures&>(*this) = TBenefitFigures{};
    FinalBins.fill(0.0);
    // DoDebug governs this system's buffers, and the previous system's lines are dropped.
    DoDebugOUt = DoDebug;
    fDebugTemp.clear();
    fDebugTemp2.clear();
    AddDebugLine("Starting PWS:" + pwsid);
    fPWSID = pwsid;

    for (int Yr = 1; Yr <= fYearsOfOutput; ++Yr) {
        AddDebugLine("Starting Year:" + std::to_string(Yr));
        const TMovementMicro& moves = A[static_cast<size_t>(Yr)];
        for (int FromBin = 1; FromBin <= LeadBinCount; ++FromBin) {
            for (int ToBin = 1; ToBin <= LeadBinCount; ++ToBin) {
                const double Pop = moves[static_cast<size_t>(FromBin)][static_cast<size_t>(ToBin)];
                if (Pop == 0) continue;
                // Kind 0 (a move the table does not mark) counts as corrosion control.
                const bool CCT = BinMoveKinds[static_cast<size_t>(FromBin)][static_cast<size_t>(ToBin)] <= 1.0;
                // The class uses this year's 90th-percentile levels, so the same bin move can fall
                // into different categories in different years.
                const TBenType BenType = MoveClass(CCT, SmallSystem, P90CCT[static_cast<size_t>(Yr)],
                                                   P90LSL[static_cast<size_t>(Yr)], bp1, bp2);
                AddDebugLine2(fPWSID);
                // Wgt scales the population before it enters any figure.
                CalcBinMove(FromBin, ToBin, Yr, Pop * Wgt, CCT, BenType, ProxySystem, false);
                AddDebugLine2("");
            }
        }
    }

    const double rate = fConfig.DiscountRate;
    const int N = fYearsOfOutput;
    // Dollar sums, already discounted year by year, are turned into equal annual amounts over N
    // years.
    for (double* v : {&IQLossVal_C_BP1, &IQLossVal_C_BP2, &CVDVal_C, &ADHDVal_C, &LBWVal_C, &IQLossVal_L_Vol,
                      &IQLossVal_L_Mand, &IQLossVal_L_Req, &IQLossVal_POU, &CVDVal_L, &ADHDVal_L, &LBWVal_L})
        *v = AnnualizeValue(rate, *v, N);
    // Case counts become plain yearly averages.
    for (double* v : {&CVD_C, &IQLoss_C_BP1, &IQLoss_C_BP2, &ADHD_C, &LBW_C, &CVD_L, &IQLoss_L_Vol, &IQLoss_L_Mand,
                      &IQLoss_L_Req, &IQLoss_POU, &ADHD_L, &LBW_L})
        *v /= N;

    IQLossVal = IQLossVal_C_BP1 + IQLossVal_L_Vol + IQLossVal_C_BP2 + IQLossVal_L_Mand + IQLossVal_L_Req + IQLossVal_POU;
    CVDVal = CVDVal_C + CVDVal_L;
    ADHDVal = ADHDVal_C + ADHDVal_L;
    LBWVal = LBWVal_C + LBWVal_L;
    // Only IQ and cardiovascular dollars enter TotBen; the birth-weight and ADHD values stay
    // separate.
    TotBen = IQLossVal + CVDVal;

    // A system whose moves reached no cohort with benefits logs only a short note, which replaces
    // its buffered move lines. A system with benefits logs both buffers. Otherwise nothing is
    // written.
    if (BenPop > 0 && Ben7 == 0 && BenA == 0) {
        fDebugTemp.clear();
        AddDebugLine("Starting PWS:" + fPWSID);
        AddDebugLine(",Bin movement:" + num(BenPop) + "  no BL changes");
        FlushDebug();
    } else if (Ben7 + BenA > 0) {
        FlushDebug();
        FlushDebug2();
    }
}

void TQuorBenefits::BookIQ(double u, int t, bool CCT, int ToBin, TBenType BenType, bool Proxy) {
    // Dollars are discounted to the year the points are booked for; for later births that is six
    // years after birth.
    const double v = DiscountValue(u * IQPointVal, fConfig.DiscountRate, t);
    double* cases;
    double* dollars;
    const std::string* kind;
    // Corrosion-control points split only by breakpoint class. Any other move into bin 16 counts
    // as POU whatever its class.
    if (CCT) {
        const bool bp2Class = BenType == btMandatory;
        cases = bp2Class ? &IQLoss_C_BP2 : &IQLoss_C_BP1;
        dollars = bp2Class ? &IQLossVal_C_BP2 : &IQLossVal_C_BP1;
        kind = bp2Class ? &kIQCctBp2 : &kIQCctBp1;
    } else if (ToBin == LeadBinCount) {
        cases = &IQLoss_POU;
        dollars = &IQLossVal_POU;
        kind = &kIQPou;
    } else if (BenType == btVoluntary) {
        cases = &IQLoss_L_Vol;
        dollars = &IQLossVal_L_Vol;
        kind = &kIQLslrVol;
    } else if (BenType == btMandatory) {
        cases = &IQLoss_L_Mand;
        dollars = &IQLossVal_L_Mand;
        kind = &kIQLslrMand;
    } else {
        cases = &IQLoss_L_Req;
        dollars = &IQLossVal_L_Req;
        kind = &kIQLslrReq;
    }
    *cases += u;
    *dollars += v;
    // A proxy's points reach the fields but not the by-year table: only the
    // group's collected member stands for the system there.
    if (!Proxy) fBBYY->UpdateBen(t, *kind, u);
}

void TQuorBenefits::CalcBinMove(int FromBin, int ToBin, int Yr, double Pop, bool CCT, TBenType BenType, bool Proxy,
                                bool AdhocDebug) {
    if (FromBin < 1 || FromBin > LeadBinCount || ToBin < 1 || ToBin > LeadBinCount)
        throw std::out_of_range("Bin move from " + std::to_string(FromBin) + " to " + std::to_string(ToBin) +
                                ": bins run from 1 to 16");
    const auto from = static_cast<size_t>(FromBin);
    const auto to = static_cast<size_t>(ToBin);
    BenPop += Pop;
    FinalBins[to] += Pop;
    AddDebugLine("Move from " + std::to_string(FromBin) + " to " + std::to_string(ToBin) + ": " + num(Pop));

    // Lifetime-to-six levels; sex 1's stand for both sexes in later births.
    double F0 = 0, T0 = 0;
    for (size_t age = 0; age <= 6; ++age) {
        F0 += BL[1][age][from];
        T0 += BL[1][age][to];
    }
    F0 /= 7;
    T0 /= 7;
    // Loss0 is fixed for the move and reused for every later birth cohort that reaches age 6.
    const double Loss0 = FIQLoss(F0, T0);
    if (AdhocDebug) WriteDebugLine("Year,Sex,FutureYear,StartAge,CurAge,Pop,FromBin,ToBin,FBL,TBL,BenType,Case,DiscDollars");

    const double rate = fConfig.DiscountRate;
    const auto& popPct = fConfig.DefaultPopPct;
    // Corrosion-control benefits start two years after the move.
    const int MoveYear = CCT ? Yr + 2 : Yr;
    // Without BenefitsAll, only the cohorts aged 0 to 7 at the move are followed.
    const int lastStartAge = fConfig.BenefitsAll ? 80 : 7;
    for (int sex = 1; sex <= 2; ++sex) {
        const auto& bl = BL[static_cast<size_t>(sex)];
        for (int s = 0; s <= lastStartAge; ++s) {
            const bool debugCohort = fConfig.Debug && sex == 2 && (s == 0 || s == 3 || s == 50);
            // c is the cohort's current age. w starts at 10 and shrinks the window of ages before
            // the move by one each year.
            int c = s;
            int w = 10;
            bool adultCounted = false;
            // Each step is one calendar year. The cohort ages by one year per step and is dropped
            // after age 80.
            for (int y = MoveYear; y <= fYearsOfOutput; ++y) {
                const double CohortPop = Pop * popPct[static_cast<size_t>(sex)][static_cast<size_t>(c)];
                const double FromNow = bl[static_cast<size_t>(c)][from];
                const double ToNow = bl[static_cast<size_t>(c)][to];

                // Averaged levels: the ages before the move at the old level,
                // then up to eleven ages ending now.
                double sumMove = 0, sumNoMove = 0;
                int n = 0;
                // For s = 20, the move year averages ages 11 to 19 at the old level plus age 20 at
                // the new one, ten ages in all. Each year one old age gives way to a new one,
                // until ten years on ages 20 to 30 are all new, eleven ages. n is never zero,
                // since age c is always included.
                for (int k = std::max(0, s - w + 1); k <= s - 1; ++k) {
                    sumMove += bl[static_cast<size_t>(k)][from];
                    sumNoMove += bl[static_cast<size_t>(k)][from];
                    ++n;
                }
                for (int k = std::max(c - 10, s); k <= c; ++k) {
                    sumMove += bl[static_cast<size_t>(k)][to];
                    sumNoMove += bl[static_cast<size_t>(k)][from];
                    ++n;
                }
                const double avgMove = sumMove / n;
                const double avgNoMove = sumNoMove / n;

                // IQ loss is booked once per cohort, in the year it is age 6, from the averaged
                // levels. Cohorts that start above age 6 never book it.
                if (c == 6) {
                    const double u = FIQLoss(avgNoMove, avgMove) * CohortPop;
                    if (u > 0) Ben7 += CohortPop;
                    BookIQ(u, y, CCT, ToBin, BenType, Proxy);
                }

                // For the newborn cohort, each year after the move stands for a fresh birth
                // cohort, sized by the age-0 population share.
                if (s == 0 && y > MoveYear) {
                    const double P0 = Pop * popPct[static_cast<size_t>(sex)][0];
                    const double x = LbwTerm(kLBWLeadByBin[from], kLBWLeadByBin[to]) / 20;
                    double E1 = 0, E2 = 0;
                    for (const TLBWClass& k : kLBWClasses) {
                        // Class shares are percentages, hence the division by 100.
                        E1 += x * k.value1 * k.share / 100 * P0;
                        E2 += x * k.value2 * k.share / 100 * P0;
                    }
                    if (x > 0) Ben0 += P0;
                    // Class-2 values count twice in the dollars. The recorded count multiplies x
                    // back by 20, so it is the LbwTerm result times the births.
                    const double dollars = DiscountValue(2 * E2 + E1, rate, y);
                    (CCT ? LBW_C : LBW_L) += x * 20 * P0;
                    (CCT ? LBWVal_C : LBWVal_L) += dollars;
                }

                // These births reach age 6 in year y + 6, which is booked only if it falls within
                // the output years, using the move's Loss0.
                if (s == 0 && y > MoveYear && y <= fYearsOfOutput - 6) {
                    const double P6 = Pop * popPct[static_cast<size_t>(sex)][6];
                    const double u = Loss0 * P6;
                    if (u > 0) Ben7 += P6;
                    BookIQ(u, y + 6, CCT, ToBin, BenType, Proxy);
                    if (AdhocDebug)
                        WriteDebugLine(std::to_string(MoveYear) + "," + std::to_string(sex) + "," + std::to_string(y) +
                                       "," + std::to_string(s) + "," + std::to_string(c) + "," + num(P6) + "," +
                                       std::to_string(FromBin) + "," + std::to_string(ToBin) + "," + num(F0) + "," +
                                       num(T0) + ",IQI," + num(u) + "," +
                                       num(DiscountValue(u * IQPointVal, rate, y + 6)));
                }

                // Cardiovascular cases are counted from age 40 onward. RunNoBLAveraging swaps in
                // this age's levels, but the debug line still shows the averaged fraction.
                if (c >= 40) {
                    const double averaged = CvdFraction(c, sex, avgNoMove, avgMove);
                    const double d =
                        (fConfig.RunNoBLAveraging ? CvdFraction(c, sex, FromNow, ToNow) : averaged) * CohortPop;
                    // Each cohort adds to BenA only once, in its first year with positive cases.
                    if (!adultCounted && d > 0) {
                        BenA += CohortPop;
                        adultCounted = true;
                    }
                    // Cases are valued at VSL and discounted to year y.
                    const double dollars = DiscountValue(d * VSL, rate, y);
                    (CCT ? CVD_C : CVD_L) += d;
                    (CCT ? CVDVal_C : CVDVal_L) += dollars;
                    if (debugCohort)
                        AddDebugLine(",,,CVD," + num(averaged) + ",PopTotal," + num(d) + ",Value," + num(dollars));
                }

                ++c;
                --w;
                // Ages stop at 80, the last age the adult bands fill.
                if (c > 80) break;
            }
        }
    }
}

}  // namespace quor
