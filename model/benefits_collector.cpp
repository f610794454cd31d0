/*
 * Ties the benefit sides to the run's metric list. The constructor creates one TQuorBenefits per
 * side the run type needs and registers metrics whose value pointers aim at this object's own
 * fields. For each priced system, GenerateBenefits runs the sides and overwrites those fields, so
 * metrics read whatever the last call published. SaveResults is called once at the end to write
 * the files. Copying is deleted because the registered pointers would dangle.
 */
#include <stdexcept>

#include "common/quor_config.h"
#include "model/benefits.h"
#include "model/metric_list.h"
#include "platform/message_sink.h"

namespace quor {

namespace {

// Breakpoints so low that every baseline move is classed mandatory.
constexpr int kBaselineBreakpoint = -100000;

// Metric types of the benefit metrics.
constexpr uint8_t kDollars = 1, kCases = 2, kCounts = 4;

// One fixed metric: its output name, the figure field it reads, its metric type, and whether its
// value is discounted at the run's rate or at 0.
struct TFixedMetric {
    const char* name;
    TBenefitFigures::Member value;
    uint8_t type;
    bool runRate;  // registered at the run's discount rate, else at 0
};

using F = TBenefitFigures;
// Registration order follows this table. It is kept apart from Fields(), so a new figure must be
// added to both.
const std::array<TFixedMetric, 34> kFixedMetrics = {{
    {"BenefitsBinPopMove", &F::BenPop, kCounts, false},
    {"BenefittingAdults", &F::BenA, kCounts, false},
    {"Benefitting7", &F::Ben7, kCounts, false},
    {"Benefitting0", &F::Ben0, kCounts, false},
    {"Benefitting11", &F::Ben11, kCounts, false},
    {"IQ Point Cases_CCT_BP1", &F::IQLoss_C_BP1, kCases, false},
    {"IQ Point Annual_CCT_BP1", &F::IQLossVal_C_BP1, kDollars, true},
    {"IQ Point Cases_LSLR_Voluntary", &F::IQLoss_L_Vol, kCases, false},
    {"IQ Point Annual_LSLR_Voluntary", &F::IQLossVal_L_Vol, kDollars, true},
    {"IQ Point Annual_POU", &F::IQLossVal_POU, kDollars, true},
    {"IQ Point Cases_CCT_BP2", &F::IQLoss_C_BP2, kCases, false},
    {"IQ Point Annual_CCT_BP2", &F::IQLossVal_C_BP2, kDollars, true},
    {"IQ Point Cases_LSLR_Mandatory", &F::IQLoss_L_Mand, kCases, false},
    {"IQ Point Annual_LSLR_Mandatory", &F::IQLossVal_L_Mand, kDollars, true},
    {"IQ Point Cases_LSLR_Requested", &F::IQLoss_L_Req, kCases, false},
    {"IQ Point Annual_LSLR_Requested", &F::IQLossVal_L_Req, kDollars, true},
    // The one case metric at the run's rate: stored outputs carry it so.
    {"IQ Point Cases_POU", &F::IQLoss_POU, kCases, true},
    {"IQ Point Annual", &F::IQLossVal, kDollars, true},
    {"CVD Annual Cases_CCT", &F::CVD_C, kCases, false},
    {"CVD Annual_CCT", &F::CVDVal_C, kDollars, true},
    {"CVD Annual Cases_LSLR", &F::CVD_L, kCases, false},
    {"CVD Annual_LSLR", &F::CVDVal_L, kDollars, true},
    {"CVD Annual", &F::CVDVal, kDollars, true},
    {"ADHD Annual Cases_CCT", &F::ADHD_C, kCases, false},
    {"ADHD Annual_CCT", &F::ADHDVal_C, kDollars, true},
    {"ADHD Annual Cases_LSLR", &F::ADHD_L, kCases, false},
    {"ADHD Annual_LSLR", &F::ADHDVal_L, kDollars, true},
    {"ADHD Annual", &F::ADHDVal, kDollars, true},
    {"LBW Annual Cases_CCT", &F::LBW_C, kCases, false},
    {"LBW Annual_CCT", &F::LBWVal_C, kDollars, true},
    {"LBW Annual Cases_LSLR", &F::LBW_L, kCases, false},
    {"LBW Annual_LSLR", &F::LBWVal_L, kDollars, true},
    {"LBW Annual", &F::LBWVal, kDollars, true},
    {"Total Annual Benefits", &F::TotBen, kDollars, true},
}};

// The weight is always 1.0. The breakpoints are passed through unchanged, which is how the
// baseline receives kBaselineBreakpoint.
void runSide(TQuorBenefits& side, const TSideBinTables& t, bool debug, const std::string& pwsid, int bp1, int bp2,
             bool small, bool proxy) {
    side.CalcBenefitsNew(t.GMoveBinMicro, 1.0, debug, pwsid, t.pws90pctCCT_yr, t.pws90pctLSL_yr, bp1, bp2, small,
                         proxy);
}

// Callers reach this before any GMoveBin.back(). An empty population table therefore throws a
// length_error naming the system instead of reading past the end.
const TLeadBinRow& firstRow(const TSideBinTables& t, const std::string& pwsid) {
    if (t.GMoveBin.empty())
        throw std::length_error("System " + pwsid + ": the bin populations hold no year");
    return t.GMoveBin.front();
}

// The side's year-0 populations moved by every move of at least 0.01 person.
TLeadBinRow checkedEnding(const TSideBinTables& t, const std::string& pwsid) {
    // Starts from the year-0 populations and applies every year's moves, year 0 included. A move
    // of 2.0 persons from bin 3 to bin 5 gives r[3] -= 2 and r[5] += 2. A move of 0.005 is
    // skipped.
    TLeadBinRow r = firstRow(t, pwsid);
    for (const TMovementMicro& year : t.GMoveBinMicro)
        for (size_t j = 1; j <= LeadBinCount; ++j)
            for (size_t k = 1; k <= LeadBinCount; ++k)
                if (year[j][k] >= 0.01) {
                    r[j] -= year[j][k];
                    r[k] += year[j][k];
                }
    return r;
}

}  // namespace

// The range is checked before any side is built, so a bad value fails here with a message naming
// YearsOfOutput.
TBenefitsCollector::TBenefitsCollector(TQuorConfig& config, TMetricList& outputs)
    : bp1(config.PWS90PctBp1), bp2(config.PWS90PctBp2), fConfig(config) {
    const int years = config.YearsOfOutput();
    if (years < 1 || years > 100)
        throw std::invalid_argument("YearsOfOutput " + std::to_string(years) +
                                    " is outside 1 to 100: the benefits cannot be computed");
    // RunDifference is tested first, so when both flags are set both sides are created.
    if (config.RunDifference) {
        fBaseline = std::make_unique<TQuorBenefits>(config, "Baseline");
        fOption = std::make_unique<TQuorBenefits>(config, config.OptionName);
    } else if (config.RunBaselineOnly) {
        fBaseline = std::make_unique<TQuorBenefits>(config, "Baseline");
    } else {
        fOption = std::make_unique<TQuorBenefits>(config, config.OptionName);
    }
    RegisterMetrics(outputs);
}

TBenefitsCollector::~TBenefitsCollector() = default;

// Bin-move metrics exist only for pairs whose BinMoveKinds entry is positive. They are always
// registered at rate 0. The run's discount rate is narrowed to float for the fixed metrics that
// use it.
void TBenefitsCollector::RegisterMetrics(TMetricList& outputs) {
    const std::string& option = fConfig.OptionName;
    const auto runRate = static_cast<float>(fConfig.DiscountRate);
    for (int i = 1; i <= LeadBinCount; ++i)
        for (int j = 1; j <= LeadBinCount; ++j)
            if (BinMoveKinds[static_cast<size_t>(i)][static_cast<size_t>(j)] > 0)
                outputs.AddOutputMetric(&BinMovements[static_cast<size_t>(i)][static_cast<size_t>(j)], &DummyProb,
                                        nullptr, "BinMove" + std::to_string(i) + "To" + std::to_string(j), kCounts,
                                        false, false, false, option, 0, true, false);
    for (const TFixedMetric& m : kFixedMetrics)
        outputs.AddOutputMetric(&(this->*m.value), &DummyProb, nullptr, m.name, m.type, false, false, false, option,
                                m.runRate ? runRate : 0.0f, true, false);
}

// Both sides' tables are checked before either side runs, so a missing side leaves every field as
// the previous system left it.
void TBenefitsCollector::GenerateBenefits(const TBenefitSource& src, bool ProxySystem) {
    const TCostGenRec& rec = src.CostingData;
    const std::string& pwsid = rec.PWSid;
    if ((fBaseline && !src.Base) || (fOption && !src.Scen))
        throw std::invalid_argument("System " + pwsid + ": the " + (fBaseline && !src.Base ? "baseline" : "option") +
                                    " side's bin tables are missing for the benefits");
    // A system counts as small when its SystemType is 2 or its population is at most
    // SmallProxyPop.
    const bool small = rec.SystemType == 2 || rec.Population <= fConfig.SmallProxyPop;

    // With both breakpoints at -100000, every baseline move is booked as mandatory whatever its
    // 90th-percentile levels.
    if (fBaseline)
        runSide(*fBaseline, *src.Base, DoDebugOut, pwsid, kBaselineBreakpoint, kBaselineBreakpoint, small,
                ProxySystem);
    if (fOption) runSide(*fOption, *src.Scen, DoDebugOut, pwsid, bp1, bp2, small, ProxySystem);

    // Publishes option minus baseline. For example, option FinalBins[3] = 120 and baseline
    // FinalBins[3] = 100 publish 20. EndingBinsCheck is the exception: it is the option side's
    // checked ending, not a difference.
    if (fBaseline && fOption) {
        const TSideBinTables& b = *src.Base;
        const TSideBinTables& s = *src.Scen;
        const TLeadBinRow& bFirst = firstRow(b, pwsid);
        const TLeadBinRow& sFirst = firstRow(s, pwsid);
        EndingBinsCheck = checkedEnding(s, pwsid);
        for (size_t i = 1; i <= LeadBinCount; ++i) {
            FinalBins[i] = fOption->FinalBins[i] - fBaseline->FinalBins[i];
            StartingBins[i] = sFirst[i] - bFirst[i];
            EndingBins[i] = s.GMoveBin.back()[i] - b.GMoveBin.back()[i];
            for (size_t k = 1; k <= LeadBinCount; ++k) BinMovements[i][k] = s.GMoveBinTotal[i][k] - b.GMoveBinTotal[i][k];
        }
        // Each of the 34 figures is differenced by member pointer, so no figure is missed as long
        // as it appears in Fields().
        for (const Field& f : Fields()) this->*f.member = (*fOption).*f.member - (*fBaseline).*f.member;
    } else {
        // With one side, its values are published as they stand. That side is the option when
        // present, otherwise the baseline.
        const TQuorBenefits& side = fOption ? *fOption : *fBaseline;
        const TSideBinTables& t = fOption ? *src.Scen : *src.Base;
        StartingBins = firstRow(t, pwsid);
        EndingBins = t.GMoveBin.back();
        EndingBinsCheck = checkedEnding(t, pwsid);
        FinalBins = side.FinalBins;
        BinMovements = t.GMoveBinTotal;
        // The slicing assignment copies only the TBenefitFigures part; the side's tables,
        // breakpoints and files stay with the side.
        static_cast<TBenefitFigures&>(*this) = static_cast<const TBenefitFigures&>(side);
    }
}

// Each file step runs in its own try block, so a failed debug file still lets the by-year file and
// the other side's files be written. The result is false if any step failed.
bool TBenefitsCollector::SaveResults() {
    bool ok = true;
    auto report = [&](const std::exception& e) {
        ok = false;
        const std::string text = std::string("Benefit files: ") + e.what();
        fConfig.Log.TimeText(text);
        showMessage(text, MessageKind::Error);
    };
    // The baseline is handled before the option. A side the run never created is skipped.
    for (TQuorBenefits* side : {fBaseline.get(), fOption.get()}) {
        if (!side) continue;
        try {
            side->FinishDebugFiles();
        } catch (const std::exception& e) {
            report(e);
        }
        try {
            side->ByYear().SaveResults();
        } catch (const std::exception& e) {
            report(e);
        }
    }
    return ok;
}

}  // namespace quor
