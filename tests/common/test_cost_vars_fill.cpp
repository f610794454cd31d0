// The set's yearly fill against a plain walk of every variable by position,
// on the demo variable databases and sample pair: both must take the same
// uniform numbers in the same order and leave the same arrays and the same
// stored values behind, bit for bit, year after year and system after
// system (the fill keeps what it found in a system's sample values for the
// later years of that system, and draws only the yearly variables in years
// that are not forced).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/cost_vars.h"
#include "common/pws_records.h"
#include "common/quor_config.h"
#include "common/random_giver.h"
#include "platform/random.h"
#include "tests/common/cost_vars_test_util.h"

namespace quor {
namespace {

const std::string kData = std::string(QUOR_SOURCE_DIR) + "/data/";

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool inBin(int bin, double v, double bp1, double bp2) {
    return bin == 1 ? v > bp2 : bin == 2 ? bp1 < v && v <= bp2 : v <= bp1;
}

// Steps 1 to 4 of the fill, one variable after another in the set's order.
void plainFill(TCostVars& set, TDoubleArray& a1, TDoubleArray& a2, int32_t aSz, int32_t aSrc, int32_t aLSL,
               int32_t aCCT, int32_t aType, int32_t Yr, int32_t Bp1, int32_t Bp2, bool SetProbsTo01, bool ForceDraw,
               const TNamedValues* O, bool IsBaseline) {
    const std::size_t n = static_cast<std::size_t>(set.NumVars);
    if (a1.size() < n) a1.resize(n, 0.0);
    if (a2.size() < n) a2.resize(n, 0.0);
    for (std::size_t i = 0; i < set.DirectArray.size(); ++i) {
        TCostVar* v = set.DirectArray[i];
        if (!(Yr == 1 || v->fChangesYearly || ForceDraw)) continue;
        double cur = 0, raw = 0;
        const std::string& id = v->fID;
        const int bin = id == "dist_lead_base_bin1" ? 1 : id == "dist_lead_base_bin2" ? 2
                        : id == "dist_lead_base_bin3"  ? 3
                                                       : 0;
        if (bin) {
            do {
                v->GetRandomValue(aSz, aSrc, aLSL, aCCT, aType, SetProbsTo01, cur, raw, IsBaseline);
                v->fCurValue = cur * 1000;
                v->fRawValue = raw * 1000;
            } while (!inBin(bin, v->fCurValue, Bp1, Bp2));
            a1[i] = v->fCurValue;
        } else {
            v->GetRandomValue(aSz, aSrc, aLSL, aCCT, aType, SetProbsTo01, cur, raw, IsBaseline);
            a1[i] = cur;
        }
        a2[i] = raw;
    }
    for (TCostVar* v : set.DirectArray) {
        if (v->fCurValue != 1.0) continue;
        for (TCostVar* w = v->fNext; w; w = w->fNext) {
            w->fCurValue = 0;
            a1[static_cast<std::size_t>(w->fIDX)] = 0;
            a2[static_cast<std::size_t>(w->fIDX)] = 0;
        }
    }
    if (!O || !(ForceDraw || Yr <= 1)) return;
    for (std::size_t i = 0; i < set.DirectArray.size(); ++i) {
        const TCostVar* v = set.DirectArray[i];
        if (Yr > 1 && (v->fByLSL || v->fByCCT || v->fChangesYearly)) continue;
        if (v->fImSpecial) {
            const double u = IsBaseline ? RandomGiver.GetB() : RandomGiver.GetS();
            if (const double* raw = O->find(v->fIDR)) {
                a2[i] = *raw;
                a1[i] = u > *raw ? 0.0 : 1.0;
            }
        } else {
            if (const double* cur = O->find(v->fID)) a1[i] = *cur;
            if (const double* raw = O->find(v->fIDR)) a2[i] = *raw;
        }
    }
}

struct Side {
    std::unique_ptr<TCostVars> base, option;
};

Side loadSets() {
    Side s;
    s.base = TCostVars::FromDatabase(kData + "Baseline_DataRequest.accdb", nullptr);
    s.option = TCostVars::FromDatabase(kData + "Vesk_DataRequest_VLS.accdb", s.base.get());
    return s;
}

struct System {
    std::string id;
    int32_t aSz, aSrc, aLSL, aCCT, aType, seed;
    TNamedValues base, option;
};

class CostVarsFillTest : public testutil::DrawStateTest {};

TEST_F(CostVarsFillTest, DemoSystemsYearByYearMatchAPlainWalkBitForBit) {
    Side fast = loadSets(), plain = loadSets();
    TQuorConfig config;
    TPWSRecords pws(config);
    pws.OpenFromCSVPair(kData + "Baseline_NoRep.csv", kData + "VeskNoRep.csv");
    std::vector<System> systems;
    while (pws.Next()) {
        const TPWSRecordObj& b = *pws.CurBasePWS();
        const TPWSRecordObj& s = *pws.CurScenPWS();
        if (!s.RunIt) continue;
        systems.push_back({b.PWSId, static_cast<int32_t>(b.SystemSize) + 1, static_cast<int32_t>(b.SourceWater) + 1,
                           b.LSL, b.CCT, static_cast<int32_t>(b.SystemType) + 1, pws.UserRandSeedS(), b.fVars(),
                           s.fVars()});
    }
    ASSERT_GE(systems.size(), 50u);
    // A sample whose names differ from the others' (some missing, one
    // added) between two systems of the usual kind.
    System odd = systems[1];
    odd.id += " (fewer names)";
    for (TNamedValues* O : {&odd.base, &odd.option}) {
        const std::vector<std::string> names = O->Names();
        for (std::size_t k = 0; k < names.size(); k += 3) O->erase(names[k]);
        (*O)["not_a_variable"] = 5;
    }
    systems.insert(systems.begin() + 2, odd);

    auto sameStored = [](const TCostVars& a, const TCostVars& b, const std::string& where) {
        for (std::size_t i = 0; i < a.DirectArray.size(); ++i) {
            const std::string& id = a.DirectArray[i]->fID;
            ASSERT_TRUE(sameBits(a.DirectArray[i]->fCurValue, b.DirectArray[i]->fCurValue)) << where << " " << id;
            ASSERT_TRUE(sameBits(a.DirectArray[i]->fRawValue, b.DirectArray[i]->fRawValue)) << where << " " << id;
        }
    };
    auto sameArrays = [](const TCostVars& set, const TDoubleArray& a1, const TDoubleArray& a2,
                         const TDoubleArray& b1, const TDoubleArray& b2, const std::string& where) {
        ASSERT_EQ(a1.size(), b1.size()) << where;
        ASSERT_EQ(a2.size(), b2.size()) << where;
        for (std::size_t i = 0; i < a1.size(); ++i) {
            const std::string& id = set.DirectArray[i]->fID;
            ASSERT_TRUE(sameBits(a1[i], b1[i])) << where << " " << id << ": " << a1[i] << " / " << b1[i];
            ASSERT_TRUE(sameBits(a2[i], b2[i])) << where << " raw " << id << ": " << a2[i] << " / " << b2[i];
        }
    };

    uint32_t schedule = 12345;  // which years are forced, and where the lead lines go
    auto next = [&schedule] {
        schedule = schedule * 1103515245u + 12345u;
        return (schedule >> 16) & 0x7fffu;
    };
    int forced = 0;
    int systemNo = 0;
    for (const System& sys : systems) {
        ++systemNo;
        for (const bool isBase : {true, false}) {
            TCostVars& f = *(isBase ? fast.base : fast.option);
            TCostVars& p = *(isBase ? plain.base : plain.option);
            const TNamedValues& O = isBase ? sys.base : sys.option;
            TDoubleArray f1, f2, p1, p2;
            // Seeds armed (each variable's first draw then reseeds the
            // generator, a same-as-baseline one and its baseline variable
            // each): on the side drawn, on the baseline set only, or on the
            // baseline set just before the option side draws through it.
            if (systemNo % 3 == 0 || (systemNo % 3 == 1 && isBase)) {
                f.ResetRandomSeeds(sys.seed);
                p.ResetRandomSeeds(sys.seed);
            }
            if (systemNo % 3 == 1 && !isBase) {
                fast.base->ResetRandomSeeds(sys.seed + 1);
                plain.base->ResetRandomSeeds(sys.seed + 1);
            }
            setGlobalRandSeed(static_cast<uint32_t>(sys.seed));
            int32_t lsl = sys.aLSL, cct = sys.aCCT;
            for (int32_t yr = 1; yr <= 12; ++yr) {
                const bool force = yr == 1 || next() % 4 == 0;
                forced += force && yr > 1;
                if (yr > 1 && next() % 9 == 0) lsl = 0;
                if (yr > 1 && next() % 7 == 0) cct = 1;
                const std::string where = sys.id + (isBase ? " baseline" : " option") + " year " + std::to_string(yr);
                const uint32_t seed = globalRandSeed();
                const int32_t bc = RandomGiver.fBC, sc = RandomGiver.fSC;
                // Probabilities as 0/1 outcomes, or as drawn, by system.
                const bool probsTo01 = systemNo % 4 != 2;
                f.FillValueArray(f1, f2, sys.aSz, sys.aSrc, lsl, cct, sys.aType, yr, 10, 15, probsTo01, force, &O,
                                 isBase);
                const uint32_t fastSeed = globalRandSeed();
                const int32_t fastBC = RandomGiver.fBC, fastSC = RandomGiver.fSC;
                setGlobalRandSeed(seed);
                RandomGiver.fBC = bc;
                RandomGiver.fSC = sc;
                plainFill(p, p1, p2, sys.aSz, sys.aSrc, lsl, cct, sys.aType, yr, 10, 15, probsTo01, force, &O, isBase);
                ASSERT_EQ(fastSeed, globalRandSeed()) << where;
                ASSERT_EQ(fastBC, RandomGiver.fBC) << where;
                ASSERT_EQ(fastSC, RandomGiver.fSC) << where;
                sameArrays(f, f1, f2, p1, p2, where);
                sameStored(f, p, where);
                // Same-as-baseline variables draw through the baseline's.
                sameStored(*fast.base, *plain.base, where);
            }
        }
    }
    EXPECT_GT(forced, 100);
}

}  // namespace
}  // namespace quor
