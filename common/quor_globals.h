#pragma once
// Declarations every program shares: the enumerations that classify a water
// system and their text forms, the per-system costing record, the records and
// arrays the costing logic and the model run exchange, the folder globals, the
// discount-factor and bin-move tables, the per-system seed and the stream form
// of text.
//
// Index convention: where the model counts from 1 (lead bins 1..16, category
// flags 1..11) the arrays carry one extra element and element 0 stays unused,
// so code can index with the model's own numbers.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/named_values.h"
#include "platform/component.h"
#include "platform/textio.h"

namespace quor {

// ---------------------------------------------------------------- errors

// A text that names no value of an enumeration ("Invalid System Size string: ss2").
class EEnumConvertError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// EConvertError, a text that does not convert to a number, is the class
// library's conversion error (platform/component.h): one class for both.

// ---------------------------------------------------------------- enumerations
// Ordinals from 0, in this order; sample records hold these ordinals.

enum TSystemType : int32_t { sysCWS, sysNTNC, sysTNC };
enum TOwnership : int32_t { oPublic, oPrivate };
enum TSourceWater : int32_t { swGroundwater, swSurfacewater };
enum TSystemSize : int32_t {
    ss0_100,
    ss101_500,
    ss501_1000,
    ss1001_3300,
    ss3301_10k,
    ss10k_50k,
    ss50k_100k,
    ss100k_1m,
    ss1m
};

inline constexpr int SystemSizeCount = 9;

// Upper population bound of each size class but the last (ss0_100 .. ss100k_1m).
inline constexpr std::array<double, 8> SystemSizeUpperBounds = {100,   500,    1000,   3300,
                                                                10000, 50000, 100000, 1000000};

// Exact, case-sensitive conversions. Each throws EEnumConvertError with
// "Invalid System Size string: ", "Invalid Source Water string: " or
// "Invalid Ownership string: " followed by the offending text.
TSystemSize StrToSystemSize(std::string_view text);    // "ss0_100" .. "ss1m"
TSourceWater StrToSourceWater(std::string_view text);  // "GW", "SW"
TOwnership StrToOwnership(std::string_view text);      // "Public", "Private"

// The same text forms the other way round.
std::string SystemSizeToStr(TSystemSize size);
std::string SourceWaterToStr(TSourceWater source);
std::string OwnershipToStr(TOwnership owner);

// The first class whose upper bound the population does not exceed; above
// 1000000 ss1m. A population equal to a bound takes the lower class.
TSystemSize PopToSystemSize(double population);

// The per-system seed: the identifier's decimal digits in order, zeros
// removed, at most the last 9 kept, read as an integer. Identifiers that
// differ only in letters share a seed. Throws EConvertError naming the
// identifier when no non-zero digit is left.
int32_t PWSIdToSeed(std::string_view pwsid);

// The identifier less one trailing lower-case letter "a".."z".
std::string StripProxyLetter(std::string_view pwsid);

// ---------------------------------------------------------------- stream form of text
// An Int32 byte count (2 x UTF-16 code units), then the code units as UTF-16LE.
void WriteStreamString(BinaryWriter& stream, std::string_view text);
// A count of 0 or less gives ""; otherwise count div 2 code units follow.
// Throws FileError when the stream ends before the count or inside the text.
std::string ReadStreamString(BinaryReader& stream);

// ---------------------------------------------------------------- folder globals
// Each ends with "/". Empty until a program's main window sets them
// (SetFolderGlobals) before it creates its run configuration.
extern std::string AppFolder;
extern std::string DataFolder;  // AppFolder + "data/"
extern std::string UserFolder;  // AppFolder + "user/"
extern std::string HelpFolder;  // AppFolder + "help/"

// Sets the four folder globals from the program's folder (a trailing
// separator is added when missing).
void SetFolderGlobals(const std::string& appFolder);
// SetFolderGlobals(executableFolder()).
void SetFolderGlobalsFromExecutable();

// ---------------------------------------------------------------- tables

// (1 + rate)^t for t = 0..100 as an integer power, for the rate last passed
// to SetDiscountFactors; all 0 before the first call.
inline constexpr int DiscountFactorYears = 100;
extern std::array<double, DiscountFactorYears + 1> DiscountFactors;
void SetDiscountFactors(double rate);

// [from lead bin 1..16][to lead bin 1..16]; row and column 0 unused.
// 1.0 marks a corrosion-control move, 2.0 a lead-service-line move, 0 none.
inline constexpr int LeadBinCount = 16;
using TBinTable = std::array<std::array<double, LeadBinCount + 1>, LeadBinCount + 1>;
extern TBinTable BinMoveKinds;
void InitBinMoveKinds();

// (1 + r)^n computed by repeated squaring in extended precision; n may be
// negative (the reciprocal of the positive power).
long double IntPower(long double base, int64_t exponent);

// A hook for debug messages; deliberately does nothing.
inline void DebugLog(std::string_view) {}

// ---------------------------------------------------------------- arrays and records

using TSingleArray = std::vector<float>;
using TDoubleArray = std::vector<double>;  // one value per cost variable
// One row per year from 0; each row one value per lead bin 1..16 (0 unused).
using TLeadBinRow = std::array<double, LeadBinCount + 1>;
using TYearlyMovement = std::vector<TLeadBinRow>;
// [from lead bin 1..16][to lead bin 1..16], row and column 0 unused.
using TMovementMicro = TBinTable;
using TYearlyMovementMicro = std::vector<TMovementMicro>;  // one per year from 0

// One row of a percentile file.
using TPercentiles = std::array<double, 100>;

// A described value. Name holds at most 25 characters, Description 205 and
// PFile 207 in stored forms.
struct TSWVar {
    std::string Name;
    std::string Description;
    double V = 0;
    TPercentiles P{};
    std::string PFile;
    double PointValue = 0;
    double Parm1 = 0;
    double Parm2 = 0;
    double Parm3 = 0;
    double LowerBound = 0;
    double UpperBound = 0;
    double CensorValue = 0;
    int32_t Distribution = 0;
};

// The per-system costing record. SourceWater, SystemSize and SystemType hold
// ordinal + 1 (1 ground, 2 surface; size 1..9; 1 community, 2 non-transient
// non-community); Ownership holds the plain ordinal (0 public, 1 private).
struct TCostGenRec {
    std::string PWSid;
    int32_t SourceWater = 0;
    int32_t SystemSize = 0;
    int32_t Ownership = 0;
    int32_t SystemType = 0;
    int32_t EntryPoints = 0;
    double AvgRevenue = 0;
    double PWSAnnualRevenue = 0;
    int32_t Population = 0;
    double CostCapital = 0;
    const TSingleArray* InflatedPops = nullptr;  // not owned; the sample reader leaves it unset
    double SamplingWeight = 0;
    int32_t LSL = 0;
    int32_t CCT = 0;
    int32_t Connections = 0;
    int32_t NumProxies = 0;
    int32_t First_ale = 0;
    double DFlowEP = 0;
    double AFlowEP = 0;
    double NumberLSLs = 0;
    int32_t CCTPO4 = 0;
    int32_t CCTPH = 0;
    int32_t CCTBoth = 0;
    int32_t BaselinePO4Dose = 0;
    int32_t Baselineph_wPh = 0;
    int32_t Baselineph_woPh = 0;
    int32_t Baselineph_woCCT = 0;
    int32_t Baselineph_wPO4ph = 0;
    const TNamedValues* fBaseVars = nullptr;  // not owned
    const TNamedValues* fScenVars = nullptr;  // not owned
    double P90_base = 0;

    // The micro output's fixed header line (blanks after five commas).
    static std::string HeaderString();
    // The 28 written values in the header's order, joined by ",": integers in
    // decimal, reals in the 15-digit general form, always with ".".
    std::string DataString() const;
};

// Three values copied from one side's sample record.
struct TAddCostGenRec {
    int32_t Small_Correct = 0;
    int32_t Num_Proxies = 0;
    int32_t Bin = 0;
};

// One entry point of a very large system.
struct TVLSEpWorkbookRec {
    int32_t p_b3 = 0;
    int32_t baselinePH_woCCT = 0;
    int32_t baselinePH_wPh = 0;
    int32_t baselinePH_woPh = 0;
    int32_t Baselineph_wpo4ph = 0;
    int32_t baselinePO4Dose = 0;
    int32_t pbasephpo4 = 0;
    int32_t pbaseph = 0;
    int32_t pbasepo4 = 0;
    int32_t Connections = 0;
    int32_t CCT = 0;
    int32_t LSL = 0;
    int32_t NumberEPs = 0;
    int32_t Population = 0;
    int32_t NumberLSLs = 0;
    double AFlowEp = 0;
    double DFlowEp = 0;
};

}  // namespace quor
