/*
 * Builds, looks up and stores the run configuration. The constructor fills default paths, discount
 * rates, revenue and capital-cost tables, flow coefficients and the default output categories. The
 * lookups turn ownership, source water and population into revenue, cost of capital, flows and
 * entry-point probabilities, and two workbooks replace the entry-point table and the
 * state-to-region map. Load and Save pass every scalar setting through ExchangeHeadSettings and
 * ExchangeTailSettings, so both use one key list and one order, while tables and categories travel
 * as binary values. Load overlays stored values on current ones, so a missing scalar or table key
 * keeps its value.
 */
#include "common/quor_config.h"

#include <cmath>
#include <limits>

#include "platform/ini.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/workbook.h"

namespace quor {

// ---------------------------------------------------------------- TBinCountTable

size_t TBinCountTable::index(int type, int year, int size, int source, int bin) const {
    // Every index is 1-based with an inclusive upper bound; a value outside it throws out_of_range
    // naming the dimension and the allowed range.
    auto check = [](int v, int hi, const char* what) {
        if (v < 1 || v > hi)
            throw std::out_of_range(std::string("Bin count ") + what + " " + std::to_string(v) +
                                    " is outside 1.." + std::to_string(hi));
    };
    check(type, Types, "system type");
    check(year, Years, "year");
    check(size, Sizes, "size class");
    check(source, Sources, "source water");
    check(bin, Bins, "lead class");
    // Row-major order with the bin fastest: type 1, year 1, size 1, source 1, bin 2 gives 1, and
    // source 2 with bin 1 gives Bins.
    return static_cast<size_t>(((((type - 1) * Years + (year - 1)) * Sizes + (size - 1)) * Sources +
                                (source - 1)) * Bins + (bin - 1));
}

// Both accessors go through index, so writes and reads get the same range checks.
double& TBinCountTable::operator()(int type, int year, int size, int source, int bin) {
    return data_[index(type, year, size, source, bin)];
}

double TBinCountTable::operator()(int type, int year, int size, int source, int bin) const {
    return data_[index(type, year, size, source, bin)];
}

// Zeroes every cell and keeps the table's size.
void TBinCountTable::Clear() { std::fill(data_.begin(), data_.end(), 0.0); }

// ---------------------------------------------------------------- population shares

const TPopPctTable& BuiltInPopPct() {
    // Built once, on the first call; the leading empty entry fills position 0, so the included
    // rows start at position 1.
    static const TPopPctTable table = {{
        {},
#include "common/default_pop_pct.inc"
    }};
    return table;
}

// ---------------------------------------------------------------- creation

TQuorConfig::TQuorConfig() {
    // The file names are appended to DataFolder with no separator added in between.
    const std::string& d = DataFolder;
    PWSDataFile = d + "Nereon CWS 2016 Q3.xlsx";
    BasePWSDataFile = d + "Baseline_NoRep.csv";
    ScenPWSDataFile = d + "VeskNoRep.csv";
    EPProbsXL = d + "CWSEntryPointProbs.xls";
    BaseCostSteps = d + "Baseline_costing_inputs.xlsx";
    ScenCostSteps = d + "CWS_Brevik_costing_inputs.xlsx";
    BaseVarData = d + "Baseline_DataRequest.accdb";
    ScenVarData = d + "Vesk_DataRequest_VLS.accdb";
    CCTCostEquations = d + "CCTCostEquations.xlsx";
    OccurrenceMapFileXL = d + "State_DefaultRegion.xls";
    DiscRates = {0.03, 0.07};

    // Rows are ownership ordinals 0 and 1 and columns the nine classes of RevenuePopClass;
    // GetAvgRevenue scales these values by the inflation factor.
    PWSRevenue = {{{9.17, 4.56, 4.24, 3.63, 3.39, 4.01, 3.41, 2.39, 2.39},
                   {4.19, 5.21, 6.61, 5.61, 5.17, 3.2, 4.03, 2.41, 2.41}}};
    // Percentages: GetCostOfCapital divides the chosen entry by 100.
    PWSCapitalCost = {{{0.6, 3.9, 3.2, 3.9, 4.1, 4.2, 3.7, 4.3, 4.3},
                       {5.4, 7.3, 6.5, 5.9, 5.4, 5.4, 3.6, 6.2, 6.2}}};
    // Categories are built before renumbering, because RenumberCategories prefixes the names that
    // GetName produced.
    BuildFlowVars();
    BuildDefaultCategories();
    RenumberCategories();
}

// Fills FlowVars and DFlowVars at [owner][source][1 or 2], owner 1 or 2 and source 1 or 2;
// GetFlowsEp uses slot 1 as the multiplier and slot 2 as the population exponent.
void TQuorConfig::BuildFlowVars() {
    struct Row {
        int owner, source;
        double a, b;
        const char *nameA, *nameB;
        double da, db;
        const char *dNameA, *dNameB;
    };
    static const Row rows[] = {
        {1, 1, 0.08575, 1.05839, "PubGroundA", "PubGroundB", 0.54992, 0.95538, "D_PubGroundA", "D_PubGroundB"},
        {1, 2, 0.14004, 0.99703, "PubSurfA", "PubSurfB", 0.59028, 0.94573, "D_PubSurfA", "D_PubSurfB"},
        {2, 1, 0.0667, 1.06284, "PrivGroundA", "PrivGroundB", 0.41682, 0.96078, "D_PrivGroundA", "D_PrivGroundB"},
        {2, 2, 0.09036, 1.03338, "PrivSurfA", "PrivSurfB", 0.35674, 0.96188, "D_PrivSurfA", "D_PrivSurfB"},
    };
    // V, PointValue and Parm1 all start at the same coefficient.
    auto make = [](const char* name, double v) {
        TSWVar s;
        s.Name = name;
        s.V = v;
        s.PointValue = v;
        s.Parm1 = v;
        s.Distribution = 299;
        return s;
    };
    for (const Row& r : rows) {
        const auto o = static_cast<size_t>(r.owner), s = static_cast<size_t>(r.source);
        FlowVars[o][s][1] = make(r.nameA, r.a);
        FlowVars[o][s][2] = make(r.nameB, r.b);
        DFlowVars[o][s][1] = make(r.dNameA, r.da);
        DFlowVars[o][s][2] = make(r.dNameB, r.db);
    }
}

// Makes 4 single-flag categories, then 2 x 2 x 2 x 9 = 72 combined ones, 76 in all. Owner is
// outermost and size fastest, so owner o, type t, source s, size z sits at 4 + (o-1)x36 + (t-1)x18
// + (s-1)x9 + (z-1); owner 1, type 1, source 1, size 1 is position 4 and owner 2, type 2, source
// 2, size 9 is position 75.
void TQuorConfig::BuildDefaultCategories() {
    OCategoryDefs.clear();
    auto add = [this](auto setFlags) {
        auto p = std::make_unique<TPicked>();
        setFlags(*p);
        // The name is taken only after setFlags has run, so it reflects the flags just set.
        p->Name = p->GetName();
        OCategoryDefs.push_back(std::move(p));
    };
    add([](TPicked& p) { p.SysType[1] = true; });
    add([](TPicked& p) { p.SysType[2] = true; });
    add([](TPicked& p) { p.Owner[1] = true; });
    add([](TPicked& p) { p.Owner[2] = true; });
    for (size_t o = 1; o <= 2; ++o)
        for (size_t t = 1; t <= 2; ++t)
            for (size_t s = 1; s <= 2; ++s)
                for (size_t z = 1; z <= 9; ++z)
                    add([&](TPicked& p) {
                        p.Owner[o] = true;
                        p.SysType[t] = true;
                        p.Source[s] = true;
                        p.Size[z] = true;
                    });
}

// Prefixes each name with its 1-based position, right-aligned in three characters, and ") ". Any
// text up to the first ")" and the character after it is removed first, so " 12) X" at position 4
// becomes "  5) X".
void TQuorConfig::RenumberCategories() {
    for (size_t i = 0; i < OCategoryDefs.size(); ++i) {
        std::string& name = OCategoryDefs[i]->Name;
        const size_t close = name.find(')');
        if (close != std::string::npos) {
            // Drop the old number, its ")" and the one character after it
            // (a whole UTF-8 sequence).
            size_t end = close + 1;
            if (end < name.size()) {
                // Steps past the lead byte, then past UTF-8 continuation bytes (10xxxxxx), so a
                // multi-byte character is never cut in half.
                ++end;
                while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) ++end;
            }
            name.erase(0, end);
        }
        std::string number = std::to_string(i + 1);
        // Numbers of four or more digits get no padding.
        if (number.size() < 3) number.insert(0, 3 - number.size(), ' ');
        name = number + ") " + name;
    }
}

// ---------------------------------------------------------------- discount-rate list

std::vector<std::string> SplitCommaOrBlankText(std::string_view text) {
    std::vector<std::string> items;
    // c > 0 keeps NUL, and where char is signed any byte above 127, from counting as blank.
    auto isBlank = [](char c) { return c > 0 && static_cast<unsigned char>(c) <= ' '; };
    size_t p = 0;
    const size_t n = text.size();
    while (p < n && isBlank(text[p])) ++p;
    while (p < n) {
        std::string item;
        // A quoted item runs to its closing quote and "" inside stands for one quote, so "a""b"
        // gives a"b; without a closing quote it takes the rest of the text.
        if (text[p] == '"') {
            ++p;
            while (p < n) {
                if (text[p] == '"') {
                    if (p + 1 < n && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            const size_t start = p;
            while (p < n && !isBlank(text[p]) && text[p] != ',' && text[p] != '\0') ++p;
            item.assign(text.substr(start, p - start));
        }
        items.push_back(std::move(item));
        while (p < n && isBlank(text[p])) ++p;
        if (p < n && text[p] == ',') {
            // A comma at the very end yields its empty item here, because the loop ends before it
            // could produce one.
            if (p + 1 == n) items.emplace_back();
            ++p;
            while (p < n && isBlank(text[p])) ++p;
        }
        // An embedded NUL ends the list.
        if (p < n && text[p] == '\0') break;
    }
    return items;
}

// All or nothing: if any item is not a number the attempt is logged, and both DiscRates and the
// stored list text stay as they were. Empty text yields an empty rate list.
void TQuorConfig::SetDiscRateList(const std::string& text) {
    const std::vector<std::string> items = SplitCommaOrBlankText(text);
    TDoubleArray rates;
    rates.reserve(items.size());
    for (const std::string& item : items) {
        const std::optional<double> v = parseDouble(item, '.');
        if (!v) {
            Log.Text("Discount rate list \"" + text + "\" not used: \"" + item +
                     "\" is not a number; the discount rates stay \"" + fDiscRateList + "\"");
            return;
        }
        rates.push_back(*v);
    }
    DiscRates = std::move(rates);
    fDiscRateList = text;
}

// ---------------------------------------------------------------- lookups

int TQuorConfig::RevenuePopClass(double population) {
    if (population < 100) return 0;
    static constexpr double bounds[] = {500, 3300, 10000, 50000, 100000, 500000, 1000000};
    for (int i = 0; i < 7; ++i)
        if (population <= bounds[i]) return i + 1;
    return 8;
}

// Only ownership ordinals 0 and 1 are accepted. With the default table, ownership 0 and population
// 2000 give class 2, so 3.9 / 100 = 0.039.
double TQuorConfig::GetCostOfCapital(TOwnership ownership, double population) const {
    const auto o = static_cast<size_t>(ownership);
    if (o > 1) throw std::out_of_range("No cost of capital for ownership " + std::to_string(o));
    return PWSCapitalCost[o][static_cast<size_t>(RevenuePopClass(population))] / 100;
}

double TQuorConfig::GetAvgRevenue(TOwnership ownership, double population) const {
    const auto o = static_cast<size_t>(ownership);
    if (o > 1) throw std::out_of_range("No revenue for ownership " + std::to_string(o));
    // The exponent is computed in 64 bits, so the difference of two 32-bit years cannot overflow.
    // With a factor of 1.02 and a base year two after RevenueYear, the value is scaled by 1.0404.
    const long double factor =
        IntPower(RevenueInflationFactor, static_cast<int64_t>(fBaseYear) - static_cast<int64_t>(RevenueYear));
    return static_cast<double>(PWSRevenue[o][static_cast<size_t>(RevenuePopClass(population))] * factor);
}

namespace {

// Ownership is 0 or 1 and source water 1 or 2, as the messages state.
void checkFlowArgs(int32_t ownership, int32_t sourceWater) {
    if (ownership < 0 || ownership > 1)
        throw std::out_of_range("No flow coefficients for ownership " + std::to_string(ownership) +
                                " (0 public, 1 private)");
    if (sourceWater < 1 || sourceWater > 2)
        throw std::out_of_range("No flow coefficients for source water " + std::to_string(sourceWater) +
                                " (1 ground, 2 surface)");
}

}  // namespace

// The flows of the whole system, computed as if it had a single entry point.
void TQuorConfig::GetFlows(int32_t ownership, int32_t sourceWater, int32_t population, double& AFlow,
                           double& DFlow) const {
    GetFlowsEp(1, ownership, sourceWater, population, AFlow, DFlow);
}

// Average = A x pop^B / 1000 / ep; design = the larger of twice the average and D_A x pop^D_B /
// 1000 / ep. At population 1 with the public-ground defaults, the average is 0.00008575 and the
// design is 0.00054992, since that beats 2 x 0.00008575. Zero entry points divide by zero;
// population 0 gives 0.
void TQuorConfig::GetFlowsEp(int32_t entryPoints, int32_t ownership, int32_t sourceWater, int32_t population,
                             double& AFlowEp, double& DFlowEp) const {
    checkFlowArgs(ownership, sourceWater);
    // ownership + 1 because BuildFlowVars stores the owners at 1 and 2.
    const auto o = static_cast<size_t>(ownership + 1), s = static_cast<size_t>(sourceWater);
    const long double pop = population;
    const long double ep = entryPoints;
    const long double a = std::pow(pop, static_cast<long double>(FlowVars[o][s][2].V)) * FlowVars[o][s][1].V * 0.001L / ep;
    const long double d = std::pow(pop, static_cast<long double>(DFlowVars[o][s][2].V)) * DFlowVars[o][s][1].V * 0.001L / ep;
    AFlowEp = static_cast<double>(a);
    DFlowEp = static_cast<double>(2 * a > d ? 2 * a : d);
}

// Source 0 or 1, size 0 to EPSizeClasses-1 and k 1 to EPMaxPoints; slot 0 of each row is never
// returned.
double TQuorConfig::EntryPointProb(int source, int size, int k) const {
    if (source < 0 || source > 1 || size < 0 || size >= EPSizeClasses || k < 1 || k > EPMaxPoints)
        throw std::out_of_range("No entry-point probability for source " + std::to_string(source) + ", size " +
                                std::to_string(size) + ", " + std::to_string(k) + " entry points");
    return EntryPointProbs[static_cast<size_t>(source)][static_cast<size_t>(size)][static_cast<size_t>(k)];
}

// ---------------------------------------------------------------- workbooks

bool TQuorConfig::ConnectExcelEPProbs() {
    // The file is chosen by system type. Row 1 is skipped; column 2 holds the source, column 3 the
    // size class and columns 4 onward the probabilities for k = 1 to EPMaxPoints. The table is
    // zeroed first, so classes absent from the sheet, and ss1m, stay 0, and a repeated row
    // overwrites an earlier one. It returns true whenever it returns; the errors it detects are
    // thrown.
    EPProbsXL = DataFolder + (SystemType == sysCWS ? "CWSEntryPointProbs.xls" : "NTNCWSEntryPointProbs.xls");
    std::unique_ptr<Workbook> wb = Workbook::open(nativePath(EPProbsXL));
    wb->selectActiveSheet();
    for (auto& source : EntryPointProbs)
        for (auto& size : source) size.fill(0.0);
    const int last = wb->lastRow();
    for (int row = 2; row <= last; ++row) {
        auto where = [&] { return " (row " + std::to_string(row) + " of " + EPProbsXL + ")"; };
        TSourceWater source;
        TSystemSize size;
        try {
            source = StrToSourceWater(wb->cellText(row, 2));
            size = StrToSystemSize(wb->cellText(row, 3));
        } catch (const EEnumConvertError& e) {
            // Rethrows with the row and file appended, so the message locates the bad cell.
            throw EEnumConvertError(e.what() + where());
        }
        std::array<double, EPMaxPoints + 1> p{};
        double sum = 0;
        for (int k = 1; k <= EPMaxPoints; ++k) {
            p[static_cast<size_t>(k)] = wb->cellNumber(row, k + 3);
            sum += p[static_cast<size_t>(k)];
        }
        if (size == ss1m) {
            // Very large systems take their entry points from their own data.
            Log.Text("Entry-point probabilities for ss1m passed over" + where());
            continue;
        }
        // A nonzero finite sum more than 0.0001 from 1 is rescaled: 0.5 and 0.3 (sum 0.8) become
        // 0.625 and 0.375.
        if (sum == 0 || !std::isfinite(sum)) {
            Log.Text("Entry-point probabilities that sum to " + formatGeneral(sum) + " kept as they are" + where());
        } else if (std::fabs(sum - 1) > 0.0001) {
            for (int k = 1; k <= EPMaxPoints; ++k) p[static_cast<size_t>(k)] /= sum;
        }
        EntryPointProbs[static_cast<size_t>(source)][static_cast<size_t>(size)] = p;
    }
    return true;
}

// Replaces the whole map: column 1 holds the state code and column 2 the region. A value that
// truncToInt64 rejects, or that lies outside int32, throws. Rows are appended in sheet order,
// duplicates included.
bool TQuorConfig::ConnectExcelOccurrenceMap() {
    OccMap.clear();
    std::unique_ptr<Workbook> wb = Workbook::open(nativePath(OccurrenceMapFileXL));
    wb->selectActiveSheet();
    const int last = wb->lastRow();
    for (int row = 2; row <= last; ++row) {
        const double v = wb->cellNumber(row, 2);
        const std::optional<int64_t> whole = truncToInt64(v);
        if (!whole || *whole < std::numeric_limits<int32_t>::min() || *whole > std::numeric_limits<int32_t>::max())
            throw WorkbookError("Region " + formatGeneral(v) + " in " + cellReference(row, 2) + " of " +
                                OccurrenceMapFileXL + " is not a whole number in range");
        OccMap.emplace_back(wb->cellText(row, 1), static_cast<int32_t>(*whole));
    }
    return true;
}

// Linear search compared with sameTextAscii; the first matching row wins, and -1 means no row
// matched.
int32_t TQuorConfig::GetOccRegion(std::string_view stateCode) const {
    for (const auto& [code, region] : OccMap)
        if (sameTextAscii(code, stateCode)) return region;
    return -1;
}

// ---------------------------------------------------------------- the file

namespace {

constexpr const char* kGeneral = "General";
constexpr const char* kUncertainty = "Uncertainty";
constexpr const char* kValuation = "Valuation";

// One f64 per value, in array order; bytesToTable reads them back in the same order.
std::vector<uint8_t> tableBytes(const double* values, size_t count) {
    BinaryWriter w;
    for (size_t i = 0; i < count; ++i) w.f64(values[i]);
    return w.data();
}

void bytesToTable(const std::vector<uint8_t>& bytes, double* values, size_t count) {
    BinaryReader r(bytes);
    for (size_t i = 0; i < count; ++i) values[i] = r.f64();
}

// The revenue table as 18 doubles, public classes first.
std::vector<double> flatRevenue(const TPopClassTable& t) {
    std::vector<double> v;
    for (const auto& row : t) v.insert(v.end(), row.begin(), row.end());
    return v;
}

// The entry-point table as 800 doubles: ground water first, then by size
// class, then k = 1..50 fastest.
std::vector<double> flatEntryPoints(const TEntryPointProbs& t) {
    std::vector<double> v;
    for (const auto& source : t)
        for (const auto& size : source) v.insert(v.end(), size.begin() + 1, size.end());
    return v;
}

// Inverse of flatEntryPoints: v must hold at least EPMaxPoints values per source and size, and
// slot 0 is left untouched.
void unflattenEntryPoints(const std::vector<double>& v, TEntryPointProbs& t) {
    size_t i = 0;
    for (auto& source : t)
        for (auto& size : source)
            for (size_t k = 1; k <= EPMaxPoints; ++k) size[k] = v[i++];
}

// Overlays the front of a stored binary value on a table's bytes: a missing
// value changes nothing, a shorter one only the leading bytes.
void readTable(const IniFile& ini, const char* section, std::vector<double>& values) {
    std::vector<uint8_t> bytes = tableBytes(values.data(), values.size());
    ini.readBinary(section, "Data", bytes.data(), bytes.size());
    bytesToTable(bytes, values.data(), values.size());
}

}  // namespace

// The scalar settings in file order, listed once for Load and Save: each
// callable reads or writes one key into or from the field it is given.
template <class Str, class Int, class Bool, class Real, class Rates>
void TQuorConfig::ExchangeHeadSettings(Str str, Int int32, Bool boolean, Real real, Rates discRateList) {
    // The call order is the key order in the saved file. The entry-point file travels under the
    // key "EPProbsFile".
    str(kGeneral, "RunName", RunName);
    str(kGeneral, "OptionName", OptionName);
    str(kGeneral, "RunDescription", RunDescription);
    str(kGeneral, "PWSDataFile", PWSDataFile);
    str(kGeneral, "BasePWSDataFile", BasePWSDataFile);
    str(kGeneral, "ScenPWSDataFile", ScenPWSDataFile);
    str(kGeneral, "EPProbsFile", EPProbsXL);
    // The list travels as text: Load hands it to SetDiscRateList, and Save writes the last text it
    // accepted.
    discRateList(kGeneral, "DiscRateList");
    real(kGeneral, "DiscountRate", DiscountRate);
    str(kGeneral, "BaseCostSteps", BaseCostSteps);
    str(kGeneral, "ScenCostSteps", ScenCostSteps);
    str(kGeneral, "BaseVarData", BaseVarData);
    str(kGeneral, "ScenVarData", ScenVarData);
    boolean(kGeneral, "VariabilityRun", VariabilityRun);
    int32(kGeneral, "NumberOfVLoops", NumberOfVLoops);
    int32(kGeneral, "YearsOfAnalysis", fYearsOfAnalysis);
    int32(kGeneral, "YearsOfOutput", fYearsOfOutput);
    boolean(kGeneral, "RunOptionOnly", RunOptionOnly);
    boolean(kGeneral, "RunBaselineOnly", RunBaselineOnly);
    boolean(kGeneral, "RunDifference", RunDifference);
    boolean(kGeneral, "RunNoBLAveraging", RunNoBLAveraging);
    boolean(kGeneral, "NoICRCosts", NoICRCosts);
    str(kGeneral, "CCTCostEquations", CCTCostEquations);
    boolean(kGeneral, "OutputLeadBins", OutputLeadBins);
    boolean(kGeneral, "Debug", Debug);
    boolean(kGeneral, "UseCompiledCost", UseCompiledCost);
    boolean(kGeneral, "CCTToFull", CCTToFull);
    boolean(kGeneral, "SmallSystemFlexibility", SmallSystemFlexibility);
    str(kGeneral, "CCTCostEquationLevel", CCTCostEquationLevel);
    boolean(kGeneral, "BenefitsAll", BenefitsAll);
    boolean(kGeneral, "BenefitsByYear", BenByYear);
    int32(kGeneral, "IQValueSens", IQValueSens);
    int32(kGeneral, "IQDRSens", IQDRSens);
    int32(kGeneral, "CVDDRSens", CVDDRSens);
    int32(kGeneral, "ChildBLSens", ChildBLSens);
    int32(kGeneral, "VolLeadProg", VolLeadProg);
    int32(kUncertainty, "NumberOfTrials", NumberOfTrials);
    boolean(kUncertainty, "MeanUncertLevel", MeanUncertLevel);
    int32(kUncertainty, "Seed", Seed);
    int32(kValuation, "RevenueYear", RevenueYear);
    real(kValuation, "RevenueInflationFactor", RevenueInflationFactor);
}

// These settings are kept apart from the head list because Load and Save both handle the tables,
// categories and SystemType between the two lists.
template <class Str, class Int>
void TQuorConfig::ExchangeTailSettings(Str str, Int int32) {
    int32(kGeneral, "SmallProxyPop", SmallProxyPop);
    int32(kGeneral, "PWS90PctBp1", PWS90PctBp1);
    int32(kGeneral, "PWS90PctBp2", PWS90PctBp2);
    str(kGeneral, "SchoolOption", SchoolOption);
    str(kGeneral, "RunSysType", RunSysType);
}

// Every reader passes the current value as the default, so a missing key keeps its value.
void TQuorConfig::Load(const std::string& fileName) {
    IniFile ini(fileName);

    auto note = [&](const char* section, const char* key, const std::string& kept) {
        Log.Text("Run configuration " + fileName + ": [" + section + "] " + key + "=" +
                 ini.readString(section, key, "") + " does not convert; the setting stays " + kept);
    };
    auto str = [&](const char* section, const char* key, std::string& v) { v = ini.readString(section, key, v); };
    // When the result equals the current value and the key exists, it reads again with a different
    // default; if that read differs, the stored text did not convert. With v = 5: "abc" gives 5,
    // then 0, and is logged, while "5" gives 5 both times and is not.
    auto int32 = [&](const char* section, const char* key, int32_t& v) {
        const int32_t a = ini.readInteger(section, key, v);
        if (a == v && ini.valueExists(section, key) &&
            ini.readInteger(section, key, v == 0 ? 1 : 0) != v)
            note(section, key, std::to_string(v));
        v = a;
    };
    auto boolean = [&](const char* section, const char* key, bool& v) {
        const bool a = ini.readBool(section, key, v);
        // Same test as for integers, using !v as the second default.
        if (a == v && ini.valueExists(section, key) && ini.readBool(section, key, !v) != v)
            note(section, key, v ? "1" : "0");
        v = a;
    };
    // A second read that returns the other default signals a failed conversion, unless the first
    // read also returned it. With v = 0.05: "x" gives 0.05, then 0, and is logged; "0" gives 0
    // both times and is not.
    auto real = [&](const char* section, const char* key, double& v) {
        const double a = ini.readFloat(section, key, v);
        const double other = v == 0 ? 1.0 : 0.0;
        if (ini.valueExists(section, key) && ini.readFloat(section, key, other) == other && a != other)
            note(section, key, formatGeneral(v));
        v = a;
    };

    ExchangeHeadSettings(str, int32, boolean, real, [&](const char* section, const char* key) {
        // The current list text is the default, so a missing key re-applies the current list, and
        // a bad one is logged and ignored by SetDiscRateList.
        SetDiscRateList(ini.readString(section, key, fDiscRateList));
    });

    // Flattens the current values, overlays the stored bytes, then copies the 18 values back as o
    // x 9 + c.
    std::vector<double> revenue = flatRevenue(PWSRevenue);
    readTable(ini, "PWSRevenue", revenue);
    for (size_t o = 0; o < 2; ++o)
        for (size_t c = 0; c < 9; ++c) PWSRevenue[o][c] = revenue[o * 9 + c];

    std::vector<double> probs = flatEntryPoints(EntryPointProbs);
    readTable(ini, "EntryPointProbs", probs);
    unflattenEntryPoints(probs, EntryPointProbs);

    // Categories: the stored list replaces the current one, even when absent.
    OCategoryDefs.clear();
    if (ini.valueExists("Categories", "Data")) {
        const std::string hex = trim(ini.readString("Categories", "Data", ""));
        // The buffer is sized at half the stored text's length, then trimmed to the byte count
        // readBinary reports.
        std::vector<uint8_t> bytes(hex.size() / 2);
        const size_t got = bytes.empty() ? 0 : ini.readBinary("Categories", "Data", bytes.data(), bytes.size());
        bytes.resize(got);
        // Fewer than 4 bytes, or a count of zero or less, leaves the list empty. A truncated list
        // keeps its complete categories and logs the shortfall.
        if (bytes.size() >= 4) {
            BinaryReader r(bytes);
            const int32_t count = r.i32();
            for (int32_t i = 0; i < count; ++i) {
                auto p = std::make_unique<TPicked>();
                try {
                    p->LoadFromStream(r);
                } catch (const FileError&) {
                    Log.Text("Run configuration " + fileName + ": [Categories] Data announces " +
                             std::to_string(count) + " categories but holds " + std::to_string(i) +
                             "; the " + std::to_string(i) + " complete ones are used");
                    break;
                }
                OCategoryDefs.push_back(std::move(p));
            }
        }
    }

    // A missing or bad system type means community systems.
    constexpr int32_t kNone = std::numeric_limits<int32_t>::min();
    const int32_t type = ini.readInteger(kGeneral, "SystemType", kNone);
    // Ordinals from sysCWS to sysTNC are accepted. A missing key (kNone) gives sysCWS silently; an
    // out-of-range or unconvertible value gives sysCWS and is logged.
    SystemType = (type >= sysCWS && type <= sysTNC) ? static_cast<TSystemType>(type) : sysCWS;
    if (ini.valueExists(kGeneral, "SystemType") && type != SystemType)
        Log.Text("Run configuration " + fileName + ": [General] SystemType=" +
                 ini.readString(kGeneral, "SystemType", "") + " is no system type; sysCWS is used");
    ExchangeTailSettings(str, int32);
}

// Writes in the same order Load reads. The discount rates are stored as the text last accepted by
// SetDiscRateList, not from DiscRates.
void TQuorConfig::Save(const std::string& fileName) {
    IniFile ini(fileName);
    auto str = [&](const char* section, const char* key, const std::string& v) { ini.writeString(section, key, v); };
    auto int32 = [&](const char* section, const char* key, int32_t v) { ini.writeInteger(section, key, v); };
    auto boolean = [&](const char* section, const char* key, bool v) { ini.writeBool(section, key, v); };
    auto real = [&](const char* section, const char* key, double v) { ini.writeFloat(section, key, v); };

    ExchangeHeadSettings(str, int32, boolean, real, [&](const char* section, const char* key) {
        ini.writeString(section, key, fDiscRateList);
    });

    const std::vector<double> revenue = flatRevenue(PWSRevenue);
    const std::vector<uint8_t> revenueBytes = tableBytes(revenue.data(), revenue.size());
    ini.writeBinary("PWSRevenue", "Data", revenueBytes.data(), revenueBytes.size());
    const std::vector<double> probs = flatEntryPoints(EntryPointProbs);
    const std::vector<uint8_t> probBytes = tableBytes(probs.data(), probs.size());
    ini.writeBinary("EntryPointProbs", "Data", probBytes.data(), probBytes.size());
    BinaryWriter categories;
    // The category block is an int32 count followed by each category's stream, which is the layout
    // Load expects.
    categories.i32(static_cast<int32_t>(OCategoryDefs.size()));
    for (const auto& p : OCategoryDefs) p->SaveToStream(categories);
    ini.writeBinary("Categories", "Data", categories.data().data(), categories.data().size());

    // Written as its ordinal between the categories and the tail settings, matching Load's order.
    int32(kGeneral, "SystemType", static_cast<int32_t>(SystemType));
    ExchangeTailSettings(str, int32);
    ini.updateFile();
}

}  // namespace quor
