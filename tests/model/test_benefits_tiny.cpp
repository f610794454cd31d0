// The tiny case against the independent script in
// tests/fixtures/benefits/tiny_case.py, its by-year points, its debug files,
// and the refusal of short tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "benefits_test_util.h"

using namespace quor;
using namespace quor::bentest;

namespace {

struct Variant {
    const char* name;
    const char* settings;
};
const Variant kVariants[] = {
    {"default", ""},
    {"all", "BenefitsAll=1\r\n"},
    {"nobl", "RunNoBLAveraging=1\r\n"},
    {"all_nobl", "BenefitsAll=1\r\nRunNoBLAveraging=1\r\n"},
};

void expectFigures(const TBenefitFigures& got, const std::map<std::string, std::string>& want, const std::string& what) {
    for (const auto& f : TBenefitFigures::Fields()) {
        auto it = want.find(f.name);
        ASSERT_NE(it, want.end()) << what << ": the script gives no " << f.name;
        const double w = num(it->second);
        EXPECT_NEAR(got.*f.member, w, 1e-11 * std::max(1.0, std::abs(w))) << what << " " << f.name;
    }
}

const std::map<std::string, std::string> kKindOfCases = {{"IQLoss_L_Mand", "IQ LSLR Mand"},
                                                         {"IQLoss_C_BP1", "IQ CCT BP1"}};

}  // namespace

TEST(BenefitsTiny, FirstTermAsWorkedByHand) {
    // Only the lead-line move. In year 1 the only IQ terms are the two
    // cohorts (one per sex) of start age 6; the worked figures give sex 1's.
    BenefitEnv env("BenefitsByYear=1\r\n");
    TQuorBenefits b(*env.config, "Opt A");
    SideTables t;
    t.move(1, 1, 3, 1000);
    t.lsl[1] = 20;
    b.CalcBenefitsNew(t.micro, 1.0, false, "TINY001", t.cct, t.lsl, 10, 15, false, false);
    // Sex 1: u = 3.25 ln(3.667714 / 3.473714) x 1000 x 0.005957226 = 1.052158
    // points worth 22,503 / 1.03 each.
    const double uSex1 = 0.1766187695 * 5.957225803;
    EXPECT_NEAR(uSex1, 1.052158, 1e-6);
    EXPECT_NEAR(TQuorBenefits::DiscountValue(uSex1 * b.IQPointVal, 0.03, 1), 22987.10, 0.005);
    // Sex 2's share is 1000 x its age-6 share with the same levels below age 8.
    const double uYear1 = uSex1 + 0.1766187695 * 1000 * double(env.config->DefaultPopPct[2][6]);
    // Year 5 is age 10 of the year-1 points (weight -8 tenths); the points of
    // years 2 to 5 reach it at ages 9 to 6, whose weights are 0.
    EXPECT_NEAR(b.ByYear().Find("IQ LSLR Mand")->Year[5], -0.8 * uYear1, 1e-9);
    EXPECT_NEAR(b.IQLoss_L_Mand * 8, uYear1 + [&] {
        // the later years' points, from the script, make up the rest
        const auto w = tinyExpected("default");
        double rest = 0;
        for (int y = 2; y <= 8; ++y) rest += num(w.at("booked:IQLoss_L_Mand:" + std::to_string(y)));
        return rest;
    }(), 1e-9);
    const auto want = tinyExpected("default");
    EXPECT_NEAR(uYear1, num(want.at("booked:IQLoss_L_Mand:1")), 1e-8);
}

TEST(BenefitsTiny, EveryFieldMatchesTheScript) {
    for (const Variant& v : kVariants) {
        BenefitEnv env(std::string("BenefitsByYear=1\r\n") + v.settings);
        TQuorBenefits b(*env.config, "Opt A");
        const SideTables t = tinySide();
        b.CalcBenefitsNew(t.micro, 1.0, false, "TINY001", t.cct, t.lsl, 10, 15, false, false);
        const auto want = tinyExpected(v.name);
        expectFigures(b, want, v.name);
        // Every bin the moves reach, and nothing else.
        for (int bin = 1; bin <= 16; ++bin)
            EXPECT_EQ(b.FinalBins[bin], bin == 3 ? 1000.0 : bin == 13 ? 500.0 : 0.0) << bin;

        // By-year: each booked amount spread from its year by the age weights;
        // nothing reaches kinds that booked nothing.
        std::map<std::string, std::vector<double>> spread;
        for (const auto& [key, value] : want) {
            if (key.rfind("booked:", 0) != 0) continue;
            const size_t c = key.find(':', 7);
            const std::string kind = kKindOfCases.at(key.substr(7, c - 7));
            const int year = std::stoi(key.substr(c + 1));
            auto& ys = spread[kind];
            ys.resize(static_cast<size_t>(b.ByYear().Years()) + 1, 0.0);
            for (int a = 6; a <= 80; ++a) ys[static_cast<size_t>(year + a - 6)] += BenByYearAgeWeight(a) / 10 * num(value);
        }
        for (const char* kind : {"IQ CCT BP1", "IQ CCT BP2", "IQ LSLR Vol", "IQ LSLR Mand", "IQ LSLR Req", "IQ POU"}) {
            const auto& got = b.ByYear().Find(kind)->Year;
            for (size_t y = 1; y < got.size(); ++y) {
                const double w = spread.count(kind) ? spread[kind][y] : 0.0;
                EXPECT_NEAR(got[y], w, 1e-9 * std::max(1.0, std::abs(w))) << v.name << " " << kind << " year " << y;
            }
        }
    }
}

TEST(BenefitsTiny, WeightScalesTheMovesAndRefusesShortTables) {
    BenefitEnv env;
    TQuorBenefits b(*env.config, "Opt A");
    const SideTables t = tinySide();
    b.CalcBenefitsNew(t.micro, 2.0, false, "TINY001", t.cct, t.lsl, 10, 15, false, false);
    const auto want = tinyExpected("default");
    EXPECT_NEAR(b.IQLoss_L_Mand, 2 * num(want.at("IQLoss_L_Mand")), 1e-9);
    EXPECT_EQ(b.BenPop, 3000);

    // Tables must hold years 0 to YearsOfOutput (8): nine entries.
    TYearlyMovementMicro shortMoves(t.micro.begin(), t.micro.begin() + 8);
    const std::vector<double> shortLevels(8, 20.0);
    for (int which = 0; which < 3; ++which) {
        const std::string err = testutil::errorOf([&] {
            b.CalcBenefitsNew(which == 0 ? shortMoves : t.micro, 1.0, false, "SYS-42", which == 1 ? shortLevels : t.cct,
                              which == 2 ? shortLevels : t.lsl, 10, 15, false, false);
        });
        EXPECT_NE(err.find("SYS-42"), std::string::npos) << err;
        EXPECT_NE(err.find("8 years"), std::string::npos) << err;
    }
    // Exactly nine is enough.
    TYearlyMovementMicro nine(t.micro.begin(), t.micro.begin() + 9);
    const std::vector<double> nineLevels(t.lsl.begin(), t.lsl.begin() + 9);
    b.CalcBenefitsNew(nine, 1.0, false, "TINY001", nineLevels, nineLevels, 10, 15, false, false);
    EXPECT_NEAR(b.IQLoss_L_Mand, num(want.at("IQLoss_L_Mand")), 1e-9);
}

TEST(BenefitsTiny, InfinitiesAndNaNFlowIntoTheFields) {
    BenefitEnv env("BenefitsByYear=1\r\n");
    TQuorBenefits b(*env.config, "Opt A");
    SideTables t;
    t.move(1, 1, 3, std::numeric_limits<double>::infinity());
    t.move(2, 1, 13, std::numeric_limits<double>::quiet_NaN());
    t.lsl[1] = 20;
    EXPECT_NO_THROW(b.CalcBenefitsNew(t.micro, 1.0, false, "S1", t.cct, t.lsl, 10, 15, false, false));
    EXPECT_TRUE(std::isinf(b.IQLoss_L_Mand));
    EXPECT_TRUE(std::isnan(b.IQLoss_C_BP1));
    EXPECT_TRUE(std::isnan(b.TotBen));
    EXPECT_NO_THROW(b.ByYear().SaveResults());
}

TEST(BenefitsTiny, YearsOfOutputOutsideOneToHundredIsRefused) {
    for (int years : {0, -3, 101}) {
        BenefitEnv env("", years);
        const std::string err = testutil::errorOf([&] { TQuorBenefits b(*env.config, "Opt A"); });
        EXPECT_NE(err.find("YearsOfOutput " + std::to_string(years)), std::string::npos) << err;
    }
    BenefitEnv env("", 100);
    TQuorBenefits b(*env.config, "Opt A");
    EXPECT_EQ(b.ByYear().Years(), 174);  // 100 + 74: the last year's points spread whole
}

// ---------------------------------------------------------------- debug files

TEST(BenefitsDebug, TinyCaseLinesInBothFiles) {
    BenefitEnv env("Debug=1\r\n");
    {
        TQuorBenefits b(*env.config, "Opt A");
        const SideTables t = tinySide();
        b.CalcBenefitsNew(t.micro, 1.0, true, "TINY001", t.cct, t.lsl, 10, 15, false, false);
        // A system the run driver does not pick for debugging adds nothing.
        b.CalcBenefitsNew(t.micro, 1.0, false, "OTHER", t.cct, t.lsl, 10, 15, false, false);
        b.FinishDebugFiles();
    }
    std::vector<std::string> want = {"Starting PWS:TINY001"};
    for (int y = 1; y <= 8; ++y) {
        want.push_back("Starting Year:" + std::to_string(y));
        if (y == 1) {
            want.push_back("Move from 1 to 3: 1000");
            want.push_back("Move from 1 to 13: 500");
        }
    }
    EXPECT_EQ(readUtf16Lines(env.user("Tiny_Opt A_BenDebug.csv")), want);
    const std::vector<std::string> want2 = {
        "PWISID,PWSPop,MoveYear,OnYear,FromBin,ToBin,Sex,StartAge,CurAge,CohortPop,FromBL,ToBL,BaseRate,CVDCases,CountPop",
        "TINY001", "", "TINY001", ""};
    EXPECT_EQ(readUtf16Lines(env.user("Tiny_Opt A_BenDebug2.csv")), want2);
}

TEST(BenefitsDebug, CvdLinesOfTheWatchedCohorts) {
    // With every start age, the women of start age 50 reach the CVD lines:
    // eight years of the lead-line move and six of the corrosion-control move.
    BenefitEnv env("Debug=1\r\nBenefitsAll=1\r\n");
    {
        TQuorBenefits b(*env.config, "Opt A");
        const SideTables t = tinySide();
        b.CalcBenefitsNew(t.micro, 1.0, true, "TINY001", t.cct, t.lsl, 10, 15, false, false);
        b.FinishDebugFiles();
    }
    const auto want = tinyExpected("all");
    std::vector<std::string> cvd;
    for (const std::string& l : readUtf16Lines(env.user("Tiny_Opt A_BenDebug.csv")))
        if (l.rfind(",,,CVD,", 0) == 0) cvd.push_back(l);
    ASSERT_EQ(cvd.size(), 14u);
    for (size_t i = 0; i < cvd.size(); ++i) {
        const auto f = splitCommaText(cvd[i]);
        ASSERT_EQ(f.size(), 9u) << cvd[i];
        EXPECT_EQ(f[5], "PopTotal");
        EXPECT_EQ(f[7], "Value");
        const auto w = splitCommaText(want.at("cvddebug:" + std::to_string(i)));
        for (int k = 0; k < 3; ++k) {
            const double expect = num(w[static_cast<size_t>(k)]);
            // 15 significant digits in the file.
            EXPECT_NEAR(num(f[static_cast<size_t>(4 + 2 * k)]), expect, 1e-13 * std::abs(expect)) << cvd[i];
        }
    }
}

TEST(BenefitsDebug, NoBloodLeadChangePairAndEmptyFilesWithDebugOff) {
    BenefitEnv env("Debug=1\r\n");
    {
        TQuorBenefits b(*env.config, "Opt A");
        // A corrosion-control move in year 7 benefits from year 9 on, past the
        // eight years of output: persons move, nobody gains.
        SideTables t;
        t.move(7, 2, 14, 250.5);
        b.CalcBenefitsNew(t.micro, 1.0, true, "QUIET1", t.cct, t.lsl, 10, 15, false, false);
        EXPECT_EQ(b.BenPop, 250.5);
        EXPECT_EQ(b.Ben7 + b.BenA, 0.0);
        b.FinishDebugFiles();
    }
    EXPECT_EQ(readUtf16Lines(env.user("Tiny_Opt A_BenDebug.csv")),
              (std::vector<std::string>{"Starting PWS:QUIET1", ",Bin movement:250.5  no BL changes"}));
    EXPECT_EQ(readUtf16Lines(env.user("Tiny_Opt A_BenDebug2.csv")).size(), 1u);  // the header only

    BenefitEnv off;
    {
        TQuorBenefits b(*off.config, "Opt A");
        const SideTables t = tinySide();
        b.CalcBenefitsNew(t.micro, 1.0, true, "TINY001", t.cct, t.lsl, 10, 15, false, false);
        b.FinishDebugFiles();
    }
    EXPECT_EQ(readFileBytes(off.user("Tiny_Opt A_BenDebug.csv")).size(), 0u);
    EXPECT_EQ(readFileBytes(off.user("Tiny_Opt A_BenDebug2.csv")).size(), 0u);
}

TEST(BenefitsDebug, FileThatCannotBeCreatedIsNamed) {
    BenefitEnv env;
    std::filesystem::remove_all(env.dir.path / "user");
    const std::string err = testutil::errorOf([&] { TQuorBenefits b(*env.config, "Opt A"); });
    EXPECT_NE(err.find(env.user("Tiny_Opt A_BenDebug.csv")), std::string::npos) << err;
}

TEST(BenefitsDebug, NothingIsLeftWhenTheSideIsFreedUnfinished) {
    BenefitEnv env("Debug=1\r\n");
    {
        TQuorBenefits b(*env.config, "Opt A");
        const SideTables t = tinySide();
        b.CalcBenefitsNew(t.micro, 1.0, true, "TINY001", t.cct, t.lsl, 10, 15, false, false);
    }
    EXPECT_TRUE(env.userFiles().empty());
}
