#pragma once
// One side of a sample system copied out of the reader, with what the cost
// engine hands the per-system pricing for it: shared by the demo pricing
// test and the pricing benchmark, which price every demo system directly.
#include <algorithm>
#include <cstdint>
#include <string>

#include "common/pws_records.h"
#include "common/quor_config.h"
#include "costing/cct_cost_equations.h"

namespace quor::testutil {

struct DemoSystemRec {
    std::string pwsid;
    int32_t aSz, aSrc, aLSL, aCCT, aType, aEP, aNC, aFirstAle, aPop, Small_Correct, Bin, Num_Proxies;
    int32_t po4, ph, both, dose, wph, woph, wocct, wpo4ph;
    double CostCapital, num_lsl, pwswgt, AFlowEP, DFlowEP;
    TNamedValues O;
};

inline DemoSystemRec copyRecord(TPWSRecordObj& r, const TQuorConfig& config) {
    DemoSystemRec s;
    s.pwsid = r.PWSId;
    s.aSz = static_cast<int32_t>(r.SystemSize) + 1;
    s.aSrc = static_cast<int32_t>(r.SourceWater) + 1;
    s.aType = static_cast<int32_t>(r.SystemType) + 1;
    s.aLSL = r.LSL;
    s.aCCT = r.CCT;
    s.aEP = r.NumberEPs;
    s.aNC = std::min(r.Population, r.Connections);
    s.aFirstAle = r.First_ale;
    s.aPop = r.Population;
    s.Small_Correct = r.Small_Correct;
    s.Bin = r.Bin;
    s.Num_Proxies = r.Num_Proxies;
    s.po4 = r.CCTPO4;
    s.ph = r.CCTPH;
    s.both = r.CCTBoth;
    s.dose = r.BaselinePO4Dose;
    s.wph = r.Baselineph_wPh;
    s.woph = r.Baselineph_woPh;
    s.wocct = r.Baselineph_woCCT;
    s.wpo4ph = r.Baselineph_wPO4Ph;
    s.CostCapital = r.CostCapital;
    s.num_lsl = r.NumberLSLs;
    s.pwswgt = r.SamplingWeight;
    r.GetFlows(r.NumberEPs, 1, config, s.AFlowEP, s.DFlowEP);
    s.O = r.fVars();
    return s;
}

// The equations' inputs from the record, as the cost engine sets them.
inline void setEquationInputs(TCCTCostEquations& eq, const DemoSystemRec& r) {
    eq.DFlowEP = r.DFlowEP;
    eq.AFlowEP = r.AFlowEP;
    eq.EntryPoints = r.aEP;
    eq.iSystemSize = r.aSz;
    eq.iSourceWater = r.aSrc;
    eq.pbaseph = r.ph;
    eq.pbasepo4 = r.po4;
    eq.pbasephpo4 = r.both;
    eq.iBaselinepo4dose = r.dose;
    eq.iBaselineph_wph = r.wph;
    eq.iBaselineph_woph = r.woph;
    eq.iBaselineph_wocct = r.wocct;
    eq.iBaselineph_wpo4ph = r.wpo4ph;
}

}  // namespace quor::testutil
