// One system priced on one side: the phases in their order, year by year,
// and the error that leaves the call naming system, side and year. The
// entry points of a very large system run the same phases, each of which
// knows where an entry point differs.
#include "costing/system_costing.h"

#include <exception>

#include "common/quor_config.h"
#include "costing/costing_steps.h"

namespace quor {

// Builds the text that every error leaving a call carries. For example, system S, option Vesk,
// year 3 and reason r give "S (Vesk, year 3): r". Year 0 means the failure came before the first
// priced year.
std::string TCostingSteps::SystemErrorText(const std::string& pwsid, const std::string& option, int32_t Year,
                                           const std::string& reason) {
    return pwsid + " (" + option + ", year " + std::to_string(Year) + "): " + reason;
}

// Copies the arguments into fWorkArgs and runs the phases. The equations, sample record, proxy
// list and school data are kept by address, so the caller's objects are what RunSystemCosting
// reads. pwsid and option are taken by value and moved in.
void TCostingSteps::SetVariablesAndCalculate(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                             int32_t aEP, int32_t aNC, int32_t aFirstAle, int32_t aPop,
                                             double CostCapital, bool SetProbsTo01, std::string pwsid,
                                             std::string option, TCCTCostEquations& CCTCostEquations,
                                             double num_lsl, double pwswgt, const TNamedValues& O, bool prtDebug,
                                             bool VLSystem, int32_t Small_Correct, int32_t Bin, double P90_base,
                                             int32_t Num_Proxies, const std::vector<std::string>& slProxies,
                                             const TSchoolSampDataRec& SchoolSampData) {
    fWorkArgs.aSz = aSz;
    fWorkArgs.aSrc = aSrc;
    fWorkArgs.aLSL = aLSL;
    fWorkArgs.aCCT = aCCT;
    fWorkArgs.aType = aType;
    fWorkArgs.aEP = aEP;
    fWorkArgs.aNC = aNC;
    fWorkArgs.aFirstAle = aFirstAle;
    fWorkArgs.aPop = aPop;
    fWorkArgs.CostCapital = CostCapital;
    fWorkArgs.SetProbsTo01 = SetProbsTo01;
    fWorkArgs.pwsid = std::move(pwsid);
    fWorkArgs.option = std::move(option);
    fWorkArgs.CCTCostEquations = &CCTCostEquations;
    fWorkArgs.num_lsl = num_lsl;
    fWorkArgs.pwswgt = pwswgt;
    fWorkArgs.O = &O;
    fWorkArgs.prtDebug = prtDebug;
    fWorkArgs.VLSystem = VLSystem;
    fWorkArgs.Small_Correct = Small_Correct;
    fWorkArgs.Bin = Bin;
    fWorkArgs.P90_base = P90_base;
    fWorkArgs.Num_Proxies = Num_Proxies;
    fWorkArgs.slProxies = &slProxies;
    fWorkArgs.SchoolSampData = &SchoolSampData;
    // A system priced as a whole, whatever the last call priced.
    fWorkArgs.EntryPoint = nullptr;
    // Bin movements start afresh, and no entry-point count shares the find-and-fix costs out.
    fWorkArgs.ResetBin = true;
    fWorkArgs.SystemEntryPoints = 0;
    RunSystemCosting();
}

// Runs a call from a filled argument record. When the caller passes fWorkArgs itself, the copy is
// skipped because the record already holds the arguments.
void TCostingSteps::SetVariablesAndCalculate(const TSystemCostingArgs& A) {
    if (&A != &fWorkArgs) fWorkArgs = A;
    RunSystemCosting();
}

void TCostingSteps::SetVariablesAndCalculateVLS(const TCostGenRec& CostingData, const TAddCostGenRec& AddCostingData,
                                                const TVLSEpWorkbookRec& VLSEpWorkbook, bool SetProbsTo01,
                                                const std::string& option, TCCTCostEquations& CCTCostEquations,
                                                const TNamedValues& O, const TSchoolSampDataRec& SchoolSampData,
                                                bool ResetBin) {
    // Function-local static, so slProxies points at a list that outlives every call; an entry
    // point prices with no proxy names.
    static const std::vector<std::string> kNoProxies;
    // The entry point's row stands in for the system where it has a value.
    TSystemCostingArgs& A = fWorkArgs;
    // Resets every argument first. The ones this overload does not set (aFirstAle, prtDebug,
    // VLSystem, Small_Correct, Bin) then come out 0 or false rather than keeping the previous
    // call's values.
    A = TSystemCostingArgs{};
    A.aSz = CostingData.SystemSize;
    A.aSrc = CostingData.SourceWater;
    A.aLSL = VLSEpWorkbook.LSL;
    A.aCCT = VLSEpWorkbook.CCT;
    A.aType = CostingData.SystemType;
    A.aEP = VLSEpWorkbook.NumberEPs;
    A.aNC = VLSEpWorkbook.Connections;
    A.aPop = VLSEpWorkbook.Population;
    A.CostCapital = CostingData.CostCapital;
    A.SetProbsTo01 = SetProbsTo01;
    A.pwsid = CostingData.PWSid;
    A.option = option;
    A.CCTCostEquations = &CCTCostEquations;
    A.num_lsl = VLSEpWorkbook.NumberLSLs;
    A.pwswgt = CostingData.SamplingWeight;
    A.O = &O;
    A.P90_base = CostingData.P90_base;
    A.Num_Proxies = AddCostingData.Num_Proxies;
    A.slProxies = &kNoProxies;
    A.SchoolSampData = &SchoolSampData;
    // A non-null EntryPoint is what the phases test to price an entry point rather than a whole
    // system.
    A.EntryPoint = &VLSEpWorkbook;
    A.ResetBin = ResetBin;
    // The system's own entry-point count, while aEP above holds the workbook row's count.
    A.SystemEntryPoints = CostingData.EntryPoints;
    RunSystemCosting();
}

// Runs the phases of one call over fWorkArgs and the shared state *fWork. Any standard exception
// is rethrown with the system, option and year in its text.
void TCostingSteps::RunSystemCosting() {
    namespace sc = system_costing;
    const TSystemCostingArgs& A = fWorkArgs;
    TSystemCostingState& S = *fWork;
    // Set before the try, so a failure in the checks or the set-up names year 0.
    S.Year = 0;
    try {
        // The phases dereference these three pointers, so a call without them stops here.
        if (!A.O || !A.SchoolSampData || !A.CCTCostEquations)
            throw ECostingError("the call lacks its sample record, school data or cost equations");
        // A "Once" step cleared by the previous system (or entry point)
        // applies again.
        RestoreYears();
        sc::SetUp(*this, A, S);
        // An entry point prices every year of the analysis.
        const bool cut = A.Num_Proxies == 0 && !A.EntryPoint;
        // Example: with no proxies, no entry point, fYears 35 and YearsOfOutput 10, years 11 to 35
        // get no phase at all. A proxy group or an entry point prices all 35 years.
        for (int32_t v = 1; v <= fYears; ++v) {
            if (cut && v > Config->YearsOfOutput()) continue;
            S.Year = v;
            sc::StartOfYear(*this, A, S, v);
            // Baseline decisions run only on the baseline side and option decisions only on a Vesk
            // option. A very large system makes neither, yet its schedule is still published and
            // its lines replaced.
            if (!A.VLSystem && S.IsBaseline) sc::BaselineDecisions(*this, A, S, v);
            else if (!A.VLSystem && S.IsVesk) sc::OptionDecisions(*this, A, S, v);
            sc::PublishDecisions(*this, A, S, v);
            sc::LineReplacement(*this, A, S, v);
            // Tap samples and find-and-fix start in year 4 and only for a Vesk option. A very
            // large system skips the sampling but still takes the level after find-and-fix.
            if (S.IsVesk && v >= 4) {
                if (!A.VLSystem) sc::TapSamplesAndFindFix(*this, A, S, v);
                sc::LevelAfterFindFix(S);
            }
            sc::EvaluateYear(*this, A, S, v);
            // YearEnd draws the values for year v + 1, so it has to stay the last phase of each
            // year.
            sc::YearEnd(*this, A, S, v);
        }
        sc::EndOfCall(*this, A, S);
    } catch (const ECostingRangeError& e) {
        throw ECostingRangeError(SystemErrorText(A.pwsid, A.option, S.Year, e.what()));
    } catch (const std::exception& e) {
        throw ECostingError(SystemErrorText(A.pwsid, A.option, S.Year, e.what()));
    }
}

}  // namespace quor
