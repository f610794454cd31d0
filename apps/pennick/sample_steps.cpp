#include "apps/pennick/sample_steps.h"

#include "common/random_giver.h"
#include "platform/numtext.h"

namespace quor {

const TBinClassTable& BaselineBinClasses() {
    static const TBinClassTable t = {{{{{0.023, 0.028, 0.948}, {0.027, 0.06, 0.913}}},
                                      {{{0.033, 0.02, 0.947}, {0.014, 0.081, 0.905}}}}};
    return t;
}

const TBinClassTable& OptionBinClasses() {
    static const TBinClassTable t = {{{{{0.023, 0.028, 0.948}, {0.07, 0.06, 0.87}}},
                                      {{{0.033, 0.02, 0.947}, {0.07, 0.15, 0.78}}}}};
    return t;
}

const TBinClassTable& Option5LBinClasses() {
    static const TBinClassTable t = {{{{{0.023, 0.028, 0.948}, {0.13, 0.15, 0.72}}},
                                      {{{0.033, 0.02, 0.947}, {0.22, 0.19, 0.59}}}}};
    return t;
}

int32_t BinClassFor(const TBinClassTable& table, int32_t CCT, int32_t LSL, double u) {
    if (CCT < 0 || CCT > 1 || LSL < 0 || LSL > 1)
        throw std::out_of_range("Lead-bin class table has no entry for CCT " + std::to_string(CCT) + ", LSL " +
                                std::to_string(LSL));
    const auto& p = table[static_cast<size_t>(CCT)][static_cast<size_t>(LSL)];
    double sum = 0;
    for (int32_t k = 0; k < 2; ++k) {
        sum += p[static_cast<size_t>(k)];
        if (sum >= u) return k + 1;
    }
    return 3;
}

TSampleDrawSteps::TSampleDrawSteps(TCostVars& vars)
    : vars_(vars), variables_(static_cast<size_t>(vars.Count()), 0.0),
      rawVariables_(static_cast<size_t>(vars.Count()), 0.0) {}

void TSampleDrawSteps::DetermineSystemPValues(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                              bool SetProbsTo01, const std::string& PWSId, bool GetBaseCurValue) {
    if (PWSId.size() >= 9 && PWSId.compare(0, 9, "OH2504412") == 0) {
        pValues_.p_lsl = 1;
    } else {
        const double v = vars_.Calculate_p_lsl(aSz, aSrc, aLSL, aCCT, aType, SetProbsTo01, GetBaseCurValue);
        const auto r = roundToInt32(v);
        if (!r) throw std::range_error("p_lsl value out of the integer range: " + formatGeneral(v));
        pValues_.p_lsl = *r;
    }
    vars_.Calculate_pws_p_values(aSz, aSrc, pValues_.p_lsl, aCCT, aType, SetProbsTo01, pValues_, GetBaseCurValue);
}

void TSampleDrawSteps::ResolveDatabaseVariables(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                                int32_t aPWS90PctBp1, int32_t aPWS90PctBp2) {
    vars_.FillValueArray(variables_, rawVariables_, aSz, aSrc, aLSL, aCCT, aType, 1, aPWS90PctBp1, aPWS90PctBp2, true,
                         true, nullptr, true);
}

void TSampleDrawSteps::ResolveDatabaseVariables(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                                int32_t aPWS90PctBp1, int32_t aPWS90PctBp2,
                                                const std::vector<std::string>& BaselineCols,
                                                const std::vector<std::string>& BaselineData) {
    vars_.FillValueArray2(variables_, rawVariables_, aSz, aSrc, aLSL, aCCT, aType, 1, aPWS90PctBp1, aPWS90PctBp2,
                          true, true, BaselineCols, BaselineData);
}

int32_t TSampleDrawSteps::AssignNewBinBaseline(int32_t CCT, int32_t LSL) {
    return BinClassFor(BaselineBinClasses(), CCT, LSL, DrawUniform(true));
}

int32_t TSampleDrawSteps::AssignNewBinOption(int32_t CCT, int32_t LSL, const std::string& Option) {
    const double u = DrawUniform(true);
    if (Option == "Vesk5L") return BinClassFor(Option5LBinClasses(), CCT, LSL, u);
    // Any option but the two known ones walks the "Vesk" table; the sample
    // builder offers only those two.
    return BinClassFor(OptionBinClasses(), CCT, LSL, u);
}

}  // namespace quor
