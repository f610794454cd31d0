/*
 * Spreads each year's amount for a named benefit kind over the years it reaches, weighted by the
 * age table, and writes the per-year sums as a CSV table. Kinds are registered once with AddBen,
 * and UpdateBen adds into that kind's year array. SaveResults writes the kinds named in the fixed
 * column order first, then any others. An inactive instance ignores updates and writes no file.
 */
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "common/quor_config.h"
#include "model/benefits.h"
#include "platform/numtext.h"
#include "platform/textio.h"

namespace quor {

namespace {

constexpr int kFirstAge = 6, kLastAge = 80;

// Ages 6 to 80, in tenths.
constexpr std::array<double, kLastAge - kFirstAge + 1> kBenByYearAgeWeights = {
    0,     0,     0,     0,     -8,    -3,    -7,    -4,    -18,   -36,   75,    53,    -1891, -2685, 874,
    1704,  1405,  1974,  4243,  6387,  7682,  8524,  9431,  10206, 10774, 11808, 12315, 13129, 13778, 14872,
    15658, 16184, 16781, 17367, 17788, 18614, 18865, 19454, 19958, 20525, 21185, 21407, 21926, 22241, 22273,
    22865, 22810, 23029, 22782, 22484, 22174, 21640, 21131, 20339, 18978, 17958, 16313, 14295, 12830, 10713,
    8979,  7425,  6329,  5370,  4437,  3678,  3287,  2875,  2596,  2212,  1952,  1703,  1525,  1288,  1071};

// The file's column order; kinds not named here follow in the order added.
constexpr std::array<const char*, 6> kColumnOrder = {"IQ LSLR Vol", "IQ CCT BP1", "IQ LSLR Mand",
                                                     "IQ POU",      "IQ CCT BP2", "IQ LSLR Req"};

}  // namespace

// Age 10's weight is -8 tenths, so UpdateBen applies -0.8 of the value to that age's year. Ages
// outside 6 to 80 throw instead of indexing past the table.
double BenByYearAgeWeight(int age) {
    if (age < kFirstAge || age > kLastAge)
        throw std::out_of_range("No by-year weight for age " + std::to_string(age) + " (ages 6 to 80)");
    return kBenByYearAgeWeights[static_cast<size_t>(age - kFirstAge)];
}

// Holds at least 150 years, and always enough for a spread that starts in the last output year.
// With 100 output years it holds 100 + 74 = 174.
TQuorBenByYear::TQuorBenByYear(const TQuorConfig& config, const std::string& sideName)
    : Active(config.BenByYear),
      fTotYears(config.YearsOfOutput()),
      fYears(std::max(150, config.YearsOfOutput() + (kLastAge - kFirstAge))),
      fOutName(UserFolder + config.RunName + "_" + sideName + "_BenByYear.csv") {}

// A duplicate throws, because FindYears would only ever return the first entry with a given name.
void TQuorBenByYear::AddBen(const std::string& name) {
    if (Find(name)) throw std::invalid_argument("Benefit kind \"" + name + "\" is already registered");
    fBenYears.emplace_back(name, std::make_unique<TQuorBenYears>(fYears));
}

TQuorBenYears* TQuorBenByYear::FindYears(const std::string& name) {
    for (const auto& [n, y] : fBenYears)
        if (n == name) return y.get();
    return nullptr;
}

const TQuorBenYears* TQuorBenByYear::Find(const std::string& name) const {
    return const_cast<TQuorBenByYear*>(this)->FindYears(name);
}

// An unknown kind, or an inactive table, is skipped without error. A value for year Yr lands in
// years Yr (age 6) through Yr + 74 (age 80). With Yr = 2 and value 5, age 10's weight of -8 adds
// -4 to year 6.
void TQuorBenByYear::UpdateBen(int Yr, const std::string& name, double value) {
    if (!Active) return;
    TQuorBenYears* years = FindYears(name);
    if (!years) return;
    if (Yr < 1 || Yr + (kLastAge - kFirstAge) > fYears)
        throw std::out_of_range("By-year benefit of year " + std::to_string(Yr) + " would spread past the " +
                                std::to_string(fYears) + " years held");
    for (int a = kFirstAge; a <= kLastAge; ++a)
        years->Year[static_cast<size_t>(Yr + a - kFirstAge)] += BenByYearAgeWeight(a) / 10 * value;
}

void TQuorBenByYear::SaveResults() const {
    if (!Active) return;
    // The first loop takes the kinds named in kColumnOrder; the find check then adds each
    // remaining kind exactly once.
    std::vector<const std::pair<std::string, std::unique_ptr<TQuorBenYears>>*> columns;
    for (const char* name : kColumnOrder)
        for (const auto& entry : fBenYears)
            if (entry.first == name) columns.push_back(&entry);
    for (const auto& entry : fBenYears)
        if (std::find(columns.begin(), columns.end(), &entry) == columns.end()) columns.push_back(&entry);

    ReplacingTextWriter out(fOutName, TextEncoding::Utf16Le, Durability::Rerunnable);
    std::string header = "Year";
    for (const auto* c : columns) header += "," + c->first;
    out.writeLine(header);
    // Rows cover every year held, not just the output years, because the spreads run past them.
    for (int y = 1; y <= fYears; ++y) {
        bool any = false;
        std::string line = std::to_string(y);
        for (const auto* c : columns) {
            const double v = c->second->Year[static_cast<size_t>(y)];
            if (v != 0 && !std::isnan(v)) any = true;
            line += "," + formatGeneral(v);
        }
        // A year is written only if some column holds a nonzero, non-NaN value, so years that are
        // all zero are left out.
        if (any) out.writeLine(line);
    }
    out.commit();
}

}  // namespace quor
