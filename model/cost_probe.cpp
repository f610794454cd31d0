/*
 * Builds a cost engine on a results file with one level, walks the run's sample pair, prices each
 * selected system and records named values for it. probedValues takes pointers into the engine
 * once, before the walk. Because the engine lives for the whole walk, each GenerateCosts call
 * refreshes the values those pointers see. A system must pass RunIt, the run's system-type filter
 * and the only callback. A pricing failure becomes that system's error line and the walk goes on.
 */
#include "model/cost_probe.h"

#include <memory>

#include "common/pws_records.h"
#include "common/quor_config.h"
#include "common/vls_system_data.h"
#include "costing/state_school_samp_data.h"
#include "model/metric_list.h"
#include "model/quor_costs.h"
#include "platform/numtext.h"
#include "platform/random.h"

namespace quor {

namespace {

// A name and the engine field it reads. The pointer stays valid only while the engine lives and
// its result vectors keep their storage.
struct Value {
    std::string name;
    const double* p;
};

// Values come in order: main aggregate entries with AggType "2" read fResults[k], those with
// "2PWS" read fResultsPWS[k], and the fixed totals follow.
std::vector<Value> probedValues(const TQuorCosts& e) {
    std::vector<Value> v;
    size_t k = 0;
    for (const auto& [key, r] : e.AggregatedResults.Entries()) {
        if (r.IsMain && r.AggType == "2") v.push_back({key, &e.fResults[k]});
        if (r.IsMain && r.AggType == "2PWS") v.push_back({key, &e.fResultsPWS[k]});
        // k advances for every entry, main or not, so it is the entry's position in Entries()
        // order.
        ++k;
    }
    // Some names differ from the fields they read; for example "_Total PWS Cost_PWS" reads
    // TotalCostCap.
    const std::pair<const char*, const double*> totals[] = {
        {"_Total PWS Cost", &e.TotalPWSCost}, {"_Total HH Cost_PWS", &e.TotalHHCostPWS},
        {"_Total State Cost", &e.TotalStateCost}, {"_Total Rule Cost", &e.TotalRuleCost},
        {"_Total PWS Cost_PWS", &e.TotalCostCap}, {"Total PWS Sampling", &e.TotalPWSSamp},
        {"Total PWS Sampling_PWS", &e.TotalPWSSampPWS}, {"Total PWS LSLR", &e.TotalPWSLSLR},
        {"Total PWS LSLR Mandatory", &e.TotalPWSLSLRMandatory}, {"Total PWS LSLR Voluntary", &e.TotalPWSLSLRVoluntary},
        {"Total PWS LSLR Requested", &e.TotalPWSLSLRRequested},
        {"LSL Replacement Household Total", &e.LSLReplacementHouseholdTotal},
        {"Total PWS LSLR_PWS", &e.TotalPWSLSLRPWS}, {"Total PWS LSLR Mandatory_PWS", &e.TotalPWSLSLRPWSMandatory},
        {"Total PWS LSLR Voluntary_PWS", &e.TotalPWSLSLRPWSVoluntary},
        {"Total PWS LSLR Requested_PWS", &e.TotalPWSLSLRPWSRequested}, {"Total PWS and HH LSLR", &e.TotalLSLR},
        {"Total PWS and HH LSLR_PWS", &e.TotalLSLRPWS}, {"Total CCT", &e.TotalCCT}, {"Total CCT_PWS", &e.TotalCCTPWS},
        {"Total Public Education", &e.TotalEDU}, {"Total Public Education_PWS", &e.TotalEDUPWS},
        {"_Total PWS Cost UCHECK Private", &e.aTotalPWSCostUPrivate},
        {"_Total PWS Cost UCHECK Public", &e.aTotalPWSCostUPublic}, {"_Total State Cost UCHECK", &e.aTotalStateCostU},
        {"_Total LSL Replacement HH Cost UCHECK", &e.aTotalLSLHHCostU}, {"System LSLR Capital Cost", &e.fResultsCapital[0]},
        {"Household LSLR Capital Cost", &e.fResultsCapital[1]}, {"System CCT Capital Cost", &e.fResultsCapital[2]},
        {"POTW Cost", &e.POTWCost}, {"LSL Replaced", &e.LSLReplaced}, {"CCT Installed Count", &e.CCTInstalled},
    };
    for (const auto& [n, p] : totals) v.push_back({n, p});
    return v;
}

}  // namespace

TCostProbeResult ProbeCosts(TQuorConfig& config, const std::function<void(const TCostProbeLine&)>& each,
                            const std::function<bool(const std::string&)>& only) {
    // Discount factors and the global seed are set before the engine is built.
    SetDiscountFactors(config.DiscountRate);
    setGlobalRandSeed(1);
    TQuorResultsFile file("costprobe.kvr", config.YearsOfAnalysis(), 1);
    TMetricList metrics(config);
    metrics.ResultsFile = &file;
    TQuorCosts costs(config, metrics, nullptr);
    TPWSRecords pws(config);
    // An empty path is passed for the side the run kind does not use.
    pws.OpenFromCSVPair(config.RunOptionOnly ? "" : config.BasePWSDataFile,
                        config.RunBaselineOnly ? "" : config.ScenPWSDataFile);
    TVLSSystemData vls;
    std::unique_ptr<TStateSchoolSampData> school;
    // Failing to load school data is logged, and systems are then priced with a
    // default-constructed school record.
    try {
        school = std::make_unique<TStateSchoolSampData>();
        school->LoadSchoolSampData();
    } catch (const std::exception& e) {
        // The probe prices without school data rather than not at all.
        config.Log.Text(std::string("No school data: ") + e.what());
        school.reset();
    }

    TCostProbeResult result;
    const auto values = probedValues(costs);
    for (const auto& v : values) result.names.push_back(v.name);
    while (pws.Next()) {
        // Both the record and the seed come from the baseline side in baseline-only runs,
        // otherwise from the scenario side.
        TPWSRecordObj* rec = config.RunBaselineOnly ? pws.CurBasePWS() : pws.CurScenPWS();
        const int32_t seed = config.RunBaselineOnly ? pws.UserRandSeedB() : pws.UserRandSeedS();
        // A filtered-out system gets no line at all.
        if (!rec->RunIt) continue;
        if (config.RunSysType == "CWS" && rec->SystemType != sysCWS) continue;
        if (config.RunSysType == "NTNCWS" && rec->SystemType != sysNTNC) continue;
        if (only && !only(rec->PWSId)) continue;
        TCostProbeLine line;
        line.pwsid = rec->PWSId;
        line.proxy = rec->Num_Proxies != 0;
        try {
            FillCostingData(costs.CostingData, costs.BAddCostingData, costs.SAddCostingData, pws.CurBasePWS(),
                            pws.CurScenPWS(), config.RunBaselineOnly, config, &vls);
            // School data is looked up by the first two characters of the identifier.
            const TSchoolSampDataRec data = school ? school->GetStateSchoolSampData(rec->PWSId.substr(0, 2))
                                                   : TSchoolSampDataRec{};
            costs.GenerateCosts(seed, nullptr, data);
            // Values are read only after a successful GenerateCosts, so an error line has no
            // values.
            for (const auto& v : values) line.values.push_back(*v.p);
        } catch (const std::exception& e) {
            line.error = e.what();
        }
        // Only proxy-group members get a Cost: the capital total, or 1e300 when pricing failed.
        if (line.proxy) rec->Cost = line.error.empty() ? costs.TotalCostCap : 1e300;
        // The callback sees each line before it is stored.
        if (each) each(line);
        result.lines.push_back(std::move(line));
    }
    return result;
}

std::string CostProbeText(const TCostProbeLine& line) {
    std::string s = line.pwsid + "\t" + (line.proxy ? "proxy" : "");
    // An error replaces the values in the text.
    if (!line.error.empty()) return s + "\tERROR: " + line.error;
    for (double v : line.values) s += "\t" + formatGeneral(v);
    return s;
}

}  // namespace quor
