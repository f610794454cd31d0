// The built-in blood-lead tables, the constants by discount rate and
// sensitivity, the IQ and CVD formulas, discounting, and the class, bucket
// and by-year kind each move is booked under.
#include <gtest/gtest.h>

#include <cmath>

#include "benefits_test_util.h"

using namespace quor;
using namespace quor::bentest;

namespace {

// Bins of each of the seven level groups.
const std::vector<std::vector<int>> kGroups = {{1}, {2}, {3, 10, 11, 12, 15, 16}, {4, 5, 6}, {7, 8, 9}, {13}, {14}};

// Child rows of the description, ages 0 to 7, by group.
const double kChild[8][7] = {
    {3.612, 2.349, 0.968, 2.566, 1.724, 1.853, 1.359}, {2.468, 1.826, 1.141, 1.926, 1.517, 1.573, 1.334},
    {2.645, 1.881, 1.177, 2.047, 1.570, 1.644, 1.356}, {2.473, 1.812, 1.155, 1.952, 1.537, 1.604, 1.337},
    {2.480, 1.813, 1.138, 1.937, 1.514, 1.574, 1.319}, {2.656, 1.876, 1.188, 2.032, 1.577, 1.632, 1.371},
    {2.340, 1.650, 0.982, 1.756, 1.369, 1.432, 1.194}, {2.586, 1.836, 1.065, 1.955, 1.502, 1.559, 1.284}};
// These rows replace the child rows for ages 0 to 6 when ChildBLSens is 3 or more; age 7 keeps its
// kChild row, since there are only seven rows here.
const double kSens3[7][7] = {
    {3.156, 2.119, 0.980, 2.234, 1.608, 1.675, 1.261}, {2.228, 1.679, 1.141, 1.778, 1.441, 1.485, 1.268},
    {2.350, 1.749, 1.160, 1.849, 1.479, 1.523, 1.326}, {2.254, 1.690, 1.142, 1.777, 1.438, 1.494, 1.291},
    {2.270, 1.711, 1.156, 1.772, 1.446, 1.485, 1.283}, {2.341, 1.774, 1.195, 1.870, 1.512, 1.541, 1.315},
    {2.097, 1.527, 1.001, 1.602, 1.276, 1.317, 1.125}};
// Per-age values, ages 0 to 6, that replace only group 2's child rows under ChildBLSens 1; the
// other groups keep kChild.
const double kSens1[7] = {1.152, 1.228, 1.250, 1.242, 1.219, 1.254, 1.071};
// The same for ChildBLSens 2.
const double kSens2[7] = {1.259, 1.281, 1.311, 1.296, 1.274, 1.314, 1.126};

// Sex-2 adult bands and the sex-1 offsets.
struct Band {
    // Inclusive ages; each age from 20 to 80 falls in exactly one band of kAdult.
    int from, to;
    // One level per group, indexed like kGroups.
    double g[7];
};
const Band kAdult[8] = {
    {20, 20, {1.30548208, 0.88611232, 0.55575112, 0.95088136, 0.72512368, 0.75792088, 0.63472504}},
    {21, 29, {1.60166524, 1.02416296, 0.56923186, 1.11335458, 0.80247004, 0.84763414, 0.67798462}},
    {30, 39, {1.69166524, 1.11416296, 0.65923186, 1.20335458, 0.89247004, 0.93763414, 0.76798462}},
    {40, 49, {1.89166524, 1.31416296, 0.85923186, 1.40335458, 1.09247004, 1.13763414, 0.96798462}},
    {50, 59, {2.22166524, 1.64416296, 1.18923186, 1.73335458, 1.42247004, 1.46763414, 1.29798462}},
    {60, 64, {2.30166524, 1.72416296, 1.26923186, 1.81335458, 1.50247004, 1.54763414, 1.37798462}},
    {65, 69, {2.40690248, 1.77321392, 1.27402172, 1.87108316, 1.52995208, 1.57951028, 1.39335524}},
    {70, 80, {2.51690248, 1.88321392, 1.38402172, 1.98108316, 1.63995208, 1.68951028, 1.50335524}}};
// Sex 1 adds this to the sex-2 row. Its bands are coarser than kAdult's, so 60-64 and 65-69 share
// 0.28. Example: age 45 in group 0 expects 1.89166524 + 0.33 = 2.22166524.
double sex1Offset(int age) {
    return age <= 29 ? 0.30 : age <= 49 ? 0.33 : age <= 59 ? 0.20 : age <= 69 ? 0.28 : 0.37;
}

}  // namespace

// Sensitivities -1 and 0 expect kChild throughout, 1 and 2 change only group 2 at ages 0 to 6, and
// 3 and 4 change every group at ages 0 to 6; both sexes share the child rows.
TEST(BenefitTables, BloodLeadByBinGroupAgeAndSensitivity) {
    for (int sens : {-1, 0, 1, 2, 3, 4}) {
        BenefitEnv env("ChildBLSens=" + std::to_string(sens) + "\r\n");
        TQuorBenefits b(*env.config, "Opt A");
        for (int sex = 1; sex <= 2; ++sex) {
            for (int age = 0; age <= 7; ++age) {
                for (size_t g = 0; g < kGroups.size(); ++g) {
                    for (int bin : kGroups[g]) {
                        double want = kChild[age][g];
                        if (age <= 6 && sens >= 3) {
                            want = kSens3[age][g];
                        } else if (age <= 6 && (sens == 1 || sens == 2) && bin >= 3 && bin <= 12 && g == 2) {
                            want = (sens == 1 ? kSens1 : kSens2)[age];  // bins 3, 10, 11, 12, not 15 and 16
                        }
                        // Exact equality: the tables must hold these literals, not values computed
                        // from them.
                        EXPECT_EQ(b.BL[sex][age][bin], want)
                            << "sens " << sens << " sex " << sex << " age " << age << " bin " << bin;
                    }
                }
            }
            // Ages 8 to 19 are zero for every bin, whatever the sensitivity.
            for (int age = 8; age <= 19; ++age)
                for (int bin = 1; bin <= 16; ++bin) EXPECT_EQ(b.BL[sex][age][bin], 0.0) << age << " " << bin;
        }
        // Adults: sex 2 as listed, sex 1 the same plus the band's offset.
        for (const Band& band : kAdult)
            for (int age = band.from; age <= band.to; ++age)
                for (size_t g = 0; g < kGroups.size(); ++g)
                    for (int bin : kGroups[g]) {
                        EXPECT_EQ(b.BL[2][age][bin], band.g[g]) << age << " " << bin;
                        // Near rather than equal, because the sum computed in double need not
                        // match a stored literal bit for bit.
                        EXPECT_NEAR(b.BL[1][age][bin], band.g[g] + sex1Offset(age), 1e-12) << age << " " << bin;
                    }
    }
}

TEST(BenefitTables, ConstantsByRateAndIQValueSensitivity) {
    struct Case {
        double rate;
        int iqValueSens;
        double iqPoint, adhd;
    };
    // "3 percent" is the rate rounded to a whole percent (halves to even):
    // 3.4% is, 2.5% rounds to 2% and is not.
    for (const Case& c : {Case{0.03, 0, 22503, 232128}, Case{0.034, 0, 22503, 232128}, Case{0.025, 0, 5708, 108472},
                          Case{0.07, 0, 5708, 108472}, Case{0.03, 1, 12155, 232128}, Case{0.034, 1, 12155, 232128},
                          Case{0.025, 1, 2977, 108472}, Case{0.07, 1, 2977, 108472}, Case{0.03, 2, 22503, 232128}}) {
        // The rate is set after the configuration loads and before the benefits object is built,
        // so the object sees it.
        BenefitEnv env("IQValueSens=" + std::to_string(c.iqValueSens) + "\r\n");
        env.config->DiscountRate = c.rate;
        TQuorBenefits b(*env.config, "Opt A");
        // IQValueSens 1 lowers the IQ point value in both rate groups, and 2 matches 0 at 3%; the
        // ADHD case value follows the rate alone.
        EXPECT_EQ(b.IQPointVal, c.iqPoint) << c.rate << " " << c.iqValueSens;
        EXPECT_EQ(b.ADHDCaseVal, c.adhd) << c.rate;
        // VSL and the CVD rates are checked for every case, so they depend on neither the rate nor
        // the IQ value sensitivity. CVDRate[1][4] is the rate used below for a man of 45, and
        // CVDRate[2][8] the one for a woman of 80.
        EXPECT_EQ(b.VSL, 10210000.0);
        EXPECT_EQ(b.CVDRate[1][4], 0.00078592);
        EXPECT_EQ(b.CVDRate[1][7], 0.01080168);
        EXPECT_EQ(b.CVDRate[1][8], 0.01080168);
        EXPECT_EQ(b.CVDRate[2][5], 0.00097204);
        EXPECT_EQ(b.CVDRate[2][6], 0.00221088);
        EXPECT_EQ(b.CVDRate[2][8], 0.00675097);
    }
}

TEST(BenefitTables, IQLossByDoseResponseSensitivity) {
    struct Case {
        int sens;
        double bl1, bl2, want;
    };
    // FIQLoss(bl1, bl2) grows with bl1 over bl2. Under IQDRSens 1 it is linear below 1.47 and
    // logarithmic above. Under 2 it is logarithmic throughout: 3.14 ln 2 = 2.176 for 2.0 to 1.0,
    // against 1.954 under 1. Under 0 it takes logs of the levels plus one: 3.25 ln(3/2) = 1.318. A
    // rise from 1.46 to 1.50 gives a negative loss, 2.1 x -0.04 = -0.084. At exactly 1.47 only the
    // linear part is left: 2.1 x 0.27 = 0.567.
    const Case cases[] = {
        // Linear below 1.47: 2.1 per unit.
        {1, 1.2, 0.7, 2.1 * 0.5},
        {1, 1.46, 1.50, 2.1 * -0.04},
        // Straddling 1.47: log part above, linear part below.
        {1, 2.0, 1.0, 3.14 * std::log(2.0 / 1.47) + 2.1 * 0.47},
        {1, 1.47, 1.2, 3.14 * 0.0 + 2.1 * (1.47 - 1.2)},
        // Both at or above 1.47.
        {1, 3.0, 2.0, 3.14 * std::log(1.5)},
        {2, 2.0, 1.0, -3.14 * std::log(0.5)},
        {0, 2.0, 1.0, 3.25 * std::log(3.0 / 2.0)},
        {5, 2.6677142857142857, 2.4737142857142858, 0.1766187695228407},  // the tiny case's first term
    };
    for (const Case& c : cases) {
        BenefitEnv env("IQDRSens=" + std::to_string(c.sens) + "\r\n");
        TQuorBenefits b(*env.config, "Opt A");
        // The 1e-13 tolerance pins the tiny case's term to about thirteen decimals.
        EXPECT_NEAR(b.FIQLoss(c.bl1, c.bl2), c.want, 1e-13) << c.sens << " " << c.bl1 << " " << c.bl2;
    }
}

// CvdFraction(age, sex, bl1, bl2) scales the rate for that sex and age by one minus exp(slope x
// log10(bl2 / bl1)), with a slope of 0.36 by default.
TEST(BenefitTables, CvdFractionDiscountingAndAnnualising) {
    BenefitEnv env;
    TQuorBenefits b(*env.config, "Opt A");
    // (1 - exp(0.36 log10(1/2))) x rate of men in their forties:
    // log10(0.5) = -0.30103, x 0.36 = -0.1083708, exp = 0.8972948.
    EXPECT_NEAR(b.CvdFraction(45, 1, 2.0, 1.0), (1 - 0.8972948) * 0.00078592, 1e-10);
    // The looser tolerance fits the larger rate for women of 80.
    EXPECT_NEAR(b.CvdFraction(80, 2, 2.0, 1.0), (1 - 0.8972948) * 0.00675097, 1e-9);
    // Equal levels make the ratio 1 and the fraction exactly zero.
    EXPECT_EQ(b.CvdFraction(60, 2, 1.5, 1.5), 0.0);
    BenefitEnv env1("CVDDRSens=1\r\n");
    TQuorBenefits b1(*env1.config, "Opt A");
    // slope 0.94: exp(0.94 x -0.30103) = 0.75354375.
    EXPECT_NEAR(b1.CvdFraction(55, 1, 2.0, 1.0), (1 - 0.75354375) * 0.00218595, 1e-10);

    // DiscountValue divides by (1 + rate)^years, so 1000 / 1.03^2 = 942.60, and zero years leaves
    // the value unchanged.
    EXPECT_NEAR(TQuorBenefits::DiscountValue(1000, 0.03, 2), 1000 / 1.0609, 1e-10);
    EXPECT_EQ(TQuorBenefits::DiscountValue(1000, 0.03, 0), 1000);
    // 0.03 / (1 - 1.03^-8) = 0.142456 a year for 8 years.
    EXPECT_NEAR(TQuorBenefits::AnnualizeValue(0.03, 1000, 8), 142.45639, 1e-5);
    // At rate 0 the value spreads evenly: 1000 / 8 = 125.
    EXPECT_EQ(TQuorBenefits::AnnualizeValue(0, 1000, 8), 125);  // no division by zero at rate 0
    // 27.4 x (1.32288 - 0.82462) = 13.652.
    EXPECT_NEAR(TQuorBenefits::LbwTerm(1.75, 0.68), 27.4 * (std::sqrt(1.75) - std::sqrt(0.68)), 1e-12);
}

TEST(BenefitTables, MoveClassByKindSizeAndLevels) {
    struct Case {
        bool cct, small;
        double p90cct, p90lsl;
        TBenType want;
    };
    const Case cases[] = {
        {true, false, 15.01, 0, btMandatory}, {true, false, 15, 99, btVoluntary}, {true, true, 16, 0, btMandatory},
        {true, true, 3, 99, btVoluntary},     {false, false, 0, 10, btRequested}, {false, false, 0, 10.5, btVoluntary},
        {false, false, 0, 15, btVoluntary},   {false, false, 99, 15.5, btMandatory}, {false, true, 0, 15.5, btMandatory},
        {false, true, 0, 12, btRequested},    {false, true, 0, 5, btRequested},
    };
    // Breakpoints are 10 and 15. Corrosion control goes by P90CCT alone and, for large systems, is
    // mandatory only strictly above 15. Lead line replacement goes by P90LSL: requested at or
    // below 10, voluntary above 10 up to 15, and mandatory above 15. Small systems come out
    // requested at 12, never voluntary in these cases.
    for (const Case& c : cases)
        EXPECT_EQ(TQuorBenefits::MoveClass(c.cct, c.small, c.p90cct, c.p90lsl, 10, 15), c.want)
            << c.cct << c.small << " " << c.p90cct << " " << c.p90lsl;
    // The baseline's breakpoints make every move mandatory.
    EXPECT_EQ(TQuorBenefits::MoveClass(false, false, 0, 0, -100000, -100000), btMandatory);
    EXPECT_EQ(TQuorBenefits::MoveClass(true, false, 0, 0, -100000, -100000), btMandatory);
}

// One move in year 1 of a system; which cases field and which by-year kind
// receive its IQ points.
TEST(BenefitTables, MovesBookedByClassBucketAndByYearKind) {
    struct Case {
        int from, to;
        bool small;
        double p90cct, p90lsl;
        TBenefitFigures::Member cases;
        const char* kind;
    };
    using F = TBenefitFigures;
    const Case cases[] = {
        {1, 13, false, 16, 0, &F::IQLoss_C_BP2, "IQ CCT BP2"},
        {1, 13, false, 15, 99, &F::IQLoss_C_BP1, "IQ CCT BP1"},
        {2, 4, false, 0, 99, &F::IQLoss_C_BP1, "IQ CCT BP1"},  // kind 0 counts as corrosion control
        {2, 4, false, 20, 0, &F::IQLoss_C_BP2, "IQ CCT BP2"},
        {1, 3, false, 99, 10, &F::IQLoss_L_Req, "IQ LSLR Req"},
        {1, 3, false, 99, 12, &F::IQLoss_L_Vol, "IQ LSLR Vol"},
        {1, 3, false, 0, 16, &F::IQLoss_L_Mand, "IQ LSLR Mand"},
        {1, 3, true, 0, 12, &F::IQLoss_L_Req, "IQ LSLR Req"},
        {1, 3, true, 0, 16, &F::IQLoss_L_Mand, "IQ LSLR Mand"},
        {1, 16, false, 0, 16, &F::IQLoss_POU, "IQ POU"},  // into bin 16: point-of-use whatever the class
        {1, 16, true, 0, 5, &F::IQLoss_POU, "IQ POU"},
        {4, 16, false, 0, 12, &F::IQLoss_POU, "IQ POU"},
    };
    const TBenefitFigures::Member iqCases[] = {&F::IQLoss_C_BP1, &F::IQLoss_C_BP2, &F::IQLoss_L_Vol,
                                               &F::IQLoss_L_Mand, &F::IQLoss_L_Req, &F::IQLoss_POU};
    const char* kinds[] = {"IQ CCT BP1", "IQ CCT BP2", "IQ LSLR Vol", "IQ LSLR Mand", "IQ LSLR Req", "IQ POU"};
    // Each case builds a fresh environment and benefits object, so no figures carry over between
    // cases or between the proxy and non-proxy passes.
    for (bool proxy : {false, true}) {
        for (const Case& c : cases) {
            BenefitEnv env("BenefitsByYear=1\r\n");
            TQuorBenefits b(*env.config, "Opt A");
            SideTables t;
            t.move(1, c.from, c.to, 1000);
            t.cct[1] = c.p90cct;
            t.lsl[1] = c.p90lsl;
            // Weight 1.0 and breakpoints 10 and 15 match the MoveClass test, so a P90 of 16 is
            // mandatory (BP2 for corrosion control) and 15 is voluntary (BP1).
            b.CalcBenefitsNew(t.micro, 1.0, false, "S1", t.cct, t.lsl, 10, 15, c.small, proxy);
            const std::string what = std::to_string(c.from) + "->" + std::to_string(c.to) + " " + c.kind;
            // Exactly one of the six fields is nonzero, the case's own; member pointers compare
            // equal only when they name the same field.
            for (auto m : iqCases) EXPECT_EQ(b.*m != 0, m == c.cases) << what;
            for (const char* k : kinds) {
                double sum = 0;
                // Absolute values keep years of opposite sign from cancelling to zero.
                for (double v : b.ByYear().Find(k)->Year) sum += std::abs(v);
                // A proxy's points reach the fields but never the by-year table.
                EXPECT_EQ(sum != 0, !proxy && std::string(k) == c.kind) << what << " by-year " << k;
            }
        }
    }
}
