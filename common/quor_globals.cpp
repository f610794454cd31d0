/*
 * Implements the shared conversions between the water-system enumerations and their text forms,
 * the population-to-size-class lookup, the per-system seed, the UTF-16 stream form of text, the
 * folder globals, the discount-factor and bin-move tables, and the costing record's
 * comma-separated line. SetFolderGlobals must run before anything builds paths on DataFolder.
 * DiscountFactors holds zeros until SetDiscountFactors fills it for one rate, and a later call
 * replaces every entry. BinMoveKinds is filled during static initialization, and InitBinMoveKinds
 * can rebuild it.
 */
#include "common/quor_globals.h"

#include <cmath>
#include <cstring>

#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/workbook.h"

namespace quor {

// ---------------------------------------------------------------- enumerations

namespace {

// Position i is the ordinal of the size class, so StrToSystemSize and SystemSizeToStr both rely on
// this order matching the enumeration.
constexpr std::array<std::string_view, SystemSizeCount> kSizeNames = {
    "ss0_100",    "ss101_500",  "ss501_1000", "ss1001_3300", "ss3301_10k",
    "ss10k_50k",  "ss50k_100k", "ss100k_1m",  "ss1m"};

}  // namespace

// A linear scan for an exact match: "ss1m" is found at position 8 and gives ss1m, while "SS1M"
// throws.
TSystemSize StrToSystemSize(std::string_view text) {
    for (size_t i = 0; i < kSizeNames.size(); ++i)
        if (kSizeNames[i] == text) return static_cast<TSystemSize>(i);
    throw EEnumConvertError("Invalid System Size string: " + valuePrefix(text));
}

TSourceWater StrToSourceWater(std::string_view text) {
    if (text == "GW") return swGroundwater;
    if (text == "SW") return swSurfacewater;
    throw EEnumConvertError("Invalid Source Water string: " + valuePrefix(text));
}

TOwnership StrToOwnership(std::string_view text) {
    if (text == "Public") return oPublic;
    if (text == "Private") return oPrivate;
    throw EEnumConvertError("Invalid Ownership string: " + valuePrefix(text));
}

std::string SystemSizeToStr(TSystemSize size) {
    const auto i = static_cast<size_t>(size);
    // An ordinal outside the enumeration, such as a cast 9, throws instead of reading past the
    // name array.
    if (i >= kSizeNames.size()) throw std::out_of_range("no system size of ordinal " + std::to_string(i));
    return std::string(kSizeNames[i]);
}

std::string SourceWaterToStr(TSourceWater source) {
    switch (source) {
    case swGroundwater: return "GW";
    case swSurfacewater: return "SW";
    }
    throw std::out_of_range("no source water of ordinal " + std::to_string(static_cast<int>(source)));
}

std::string OwnershipToStr(TOwnership owner) {
    switch (owner) {
    case oPublic: return "Public";
    case oPrivate: return "Private";
    }
    throw std::out_of_range("no ownership of ordinal " + std::to_string(static_cast<int>(owner)));
}

// For example, 3300 equals the bound at index 3 and gives ss1001_3300, while 3300.5 goes on to
// ss3301_10k. Any population above 1000000 leaves the loop and gets ss1m.
TSystemSize PopToSystemSize(double population) {
    for (size_t i = 0; i < SystemSizeUpperBounds.size(); ++i)
        if (population <= SystemSizeUpperBounds[i]) return static_cast<TSystemSize>(i);
    return ss1m;
}

// For example, "OH0123405" keeps "12345" and gives 12345. With ten kept digits "1234567891", the
// first one is dropped and "234567891" is read.
int32_t PWSIdToSeed(std::string_view pwsid) {
    std::string digits;
    for (char c : pwsid)
        if (c >= '1' && c <= '9') digits += c;  // digits kept, zeros removed
    if (digits.empty())
        throw EConvertError("No seed can be made from the identifier \"" + std::string(pwsid) +
                            "\": it holds no digit other than 0");
    // Keeping at most 9 digits holds the value under the Int32 maximum of 2147483647.
    if (digits.size() > 9) digits.erase(0, digits.size() - 9);
    int32_t seed = 0;
    for (char c : digits) seed = seed * 10 + (c - '0');  // at most 999999999: fits
    return seed;
}

// For example, "TX0001a" becomes "TX0001". An upper-case letter or a digit at the end is left in
// place, and an empty identifier stays empty.
std::string StripProxyLetter(std::string_view pwsid) {
    std::string s(pwsid);
    if (!s.empty() && s.back() >= 'a' && s.back() <= 'z') s.pop_back();
    return s;
}

// ---------------------------------------------------------------- stream form of text

void WriteStreamString(BinaryWriter& stream, std::string_view text) {
    // The count is in bytes, two per code unit, so a character outside the basic plane adds 4.
    // Each unit is written low byte first, so "é" writes the count 2 and then E9 00.
    const std::u16string units = utf8ToUtf16(text);
    stream.i32(static_cast<int32_t>(units.size() * 2));
    for (char16_t u : units) {
        stream.u8(static_cast<uint8_t>(u & 0xFF));
        stream.u8(static_cast<uint8_t>(u >> 8));
    }
}

std::string ReadStreamString(BinaryReader& stream) {
    if (stream.remaining() < 4)
        throw FileError("The stream ends before the byte count of a text");
    const int32_t count = stream.i32();
    // A zero or negative count is taken as an empty text and no further bytes are read.
    if (count <= 0) return {};
    // With an odd count, the last byte is neither required nor read: a count of 5 reads 2 units.
    const size_t units = static_cast<size_t>(count) / 2;
    if (stream.remaining() < units * 2)
        throw FileError("The stream ends inside a text of " + std::to_string(count) + " bytes");
    std::u16string text(units, u'\0');
    for (size_t i = 0; i < units; ++i) {
        const uint8_t lo = stream.u8();
        const uint8_t hi = stream.u8();
        text[i] = static_cast<char16_t>(lo | (hi << 8));
    }
    return utf16ToUtf8(text);
}

// ---------------------------------------------------------------- folder globals

std::string AppFolder;
std::string DataFolder;
std::string UserFolder;
std::string HelpFolder;

void SetFolderGlobals(const std::string& appFolder) {
    AppFolder = nativePath(appFolder);
    // The trailing "/" lets the other folders be made by plain concatenation. An empty folder
    // becomes "/", which gives "/data/".
    if (AppFolder.empty() || AppFolder.back() != '/') AppFolder += '/';
    DataFolder = AppFolder + "data/";
    UserFolder = AppFolder + "user/";
    HelpFolder = AppFolder + "help/";
}

void SetFolderGlobalsFromExecutable() { SetFolderGlobals(executableFolder()); }

// ---------------------------------------------------------------- tables

std::array<double, DiscountFactorYears + 1> DiscountFactors{};

long double IntPower(long double base, int64_t exponent) {
    // Right-to-left binary powering, all in extended precision.
    uint64_t n = exponent < 0 ? 0 - static_cast<uint64_t>(exponent)
                              : static_cast<uint64_t>(exponent);
    long double result = 1.0L;
    long double x = base;
    // For exponent 5 (binary 101), result becomes b, x becomes b², then b⁴, and result becomes b⁵.
    // The last squaring is skipped because nothing would use it.
    while (n != 0) {
        if (n & 1) result *= x;
        n >>= 1;
        if (n != 0) x *= x;
    }
    return exponent < 0 ? 1.0L / result : result;
}

void SetDiscountFactors(double rate) {
    // 1 + rate rounded to a double loses the rate's last bits (1.03 stands
    // 2.7e-17 off), and a hundredfold power multiplies that error by 100.
    const long double base = 1.0L + static_cast<long double>(rate);
    // Entry 0 is exactly 1. At rate 0.03, entry 1 is 1.03 and entry 2 is about 1.0609.
    for (int t = 0; t <= DiscountFactorYears; ++t)
        DiscountFactors[static_cast<size_t>(t)] = static_cast<double>(IntPower(base, t));
}

namespace {

TBinTable makeBinMoveKinds() {
    TBinTable t{};
    // Each pair is (from bin, to bin), and every listed move goes to a higher bin. No pair appears
    // in both lists, so the order of the two loops does not change the table.
    static constexpr int kCorrosion[][2] = {{1, 13}, {2, 14}, {3, 15}, {4, 13}, {7, 14}, {10, 15}};
    static constexpr int kLeadLine[][2] = {{1, 3},   {1, 15},  {1, 16},  {2, 3},   {2, 15},
                                           {2, 16},  {3, 16},  {4, 10},  {4, 15},  {4, 16},
                                           {7, 10},  {7, 15},  {7, 16},  {10, 16}, {13, 15},
                                           {13, 16}, {14, 15}, {14, 16}, {15, 16}};
    for (const auto& c : kCorrosion) t[static_cast<size_t>(c[0])][static_cast<size_t>(c[1])] = 1.0;
    for (const auto& c : kLeadLine) t[static_cast<size_t>(c[0])][static_cast<size_t>(c[1])] = 2.0;
    return t;
}

}  // namespace

// Filled when the program starts, before anything can read it.
TBinTable BinMoveKinds = makeBinMoveKinds();

// The table is rebuilt from the constant lists, which discards any values written into the global
// since start-up.
void InitBinMoveKinds() { BinMoveKinds = makeBinMoveKinds(); }

// ---------------------------------------------------------------- TCostGenRec

std::string TCostGenRec::HeaderString() {
    return "PWSid,SourceWater,SystemSize,Ownership,SystemType,EntryPoints,AvgRevenue, "
           "PWSAnnualRevenue,Population,CostCapital,SamplingWeight,LSL, "
           "CCT,Connections,NumProxies,First_ale,DFlowEP,AFlowEP,NumberLSLs,CCTPO4, CCTPH, "
           "CCTBoth,BaselinePO4Dose,Baselineph_wPh,Baselineph_woPh,Baselineph_woCCT, "
           "Baselineph_wPO4ph,P90_base";
}

std::string TCostGenRec::DataString() const {
    // Always "." whatever the process-wide separator says: a "," would split
    // a real into two fields of this comma-separated line.
    std::string s = PWSid;
    // Each helper writes a comma before its value, so the line starts with the bare identifier and
    // then gets 27 more fields: 28 in all, in the header's order.
    auto i = [&s](int32_t v) { s += ','; s += std::to_string(v); };
    auto d = [&s](double v) { s += ','; s += formatGeneral(v, '.'); };
    i(SourceWater);
    i(SystemSize);
    i(Ownership);
    i(SystemType);
    i(EntryPoints);
    d(AvgRevenue);
    d(PWSAnnualRevenue);
    i(Population);
    d(CostCapital);
    d(SamplingWeight);
    i(LSL);
    i(CCT);
    i(Connections);
    i(NumProxies);
    i(First_ale);
    d(DFlowEP);
    d(AFlowEP);
    d(NumberLSLs);
    i(CCTPO4);
    i(CCTPH);
    i(CCTBoth);
    i(BaselinePO4Dose);
    i(Baselineph_wPh);
    i(Baselineph_woPh);
    i(Baselineph_woCCT);
    i(Baselineph_wPO4ph);
    d(P90_base);
    return s;
}

}  // namespace quor
