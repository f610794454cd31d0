// The lead-bin bookkeeping of one system: how its served population spreads
// over the 16 lead-bin states and how much of it moves between states each
// year, and the lead-concentration row of each call.
//
// States: 1, 2, 3 full, partial and no lead line without corrosion control;
// 4, 7, 10 the same with corrosion control from the start; 13, 14, 15 the
// same after control was installed or adjusted; 16 served by point-of-use
// devices. States 5, 6, 8, 9, 11 and 12 stay empty.
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "common/quor_config.h"
#include "costing/costing_steps.h"
#include "platform/numtext.h"
#include "platform/textio.h"

namespace quor {

namespace {

double rateOfYear(std::span<const double> rates, int32_t y) {
    if (y < 0 || static_cast<std::size_t>(y) >= rates.size())
        throw ECostingRangeError("year " + std::to_string(y) + " is outside the replacement-rate table (0.." +
                                 std::to_string(static_cast<long>(rates.size()) - 1) + ")");
    return rates[static_cast<std::size_t>(y)];
}

}  // namespace

void TCostingSteps::AddBinMovement(int32_t FromState, int32_t ToState, int32_t Year, double Amount) {
    if (FromState < 1 || FromState > LeadBinCount || ToState < 1 || ToState > LeadBinCount)
        throw ECostingRangeError("lead-bin move from " + std::to_string(FromState) + " to " + std::to_string(ToState) +
                                 " is outside the states 1..16");
    auto& table = GMoveBinMicro.at(static_cast<std::size_t>(Year));
    // A move of nobody changes no cell (they start at +0, and a sum that
    // starts at +0 and only adds never becomes -0, so adding a zero of
    // either sign leaves it as it is), and many moves of a year are such.
    if (Amount == 0) return;
    // Moves are kept in tenths of a person.
    const double a = static_cast<double>(roundHalfEven(static_cast<long double>(Amount) * 10.0L) / 10.0L);
    table[static_cast<std::size_t>(FromState)][static_cast<std::size_t>(ToState)] += a;
    fMicroMovedRows.at(static_cast<std::size_t>(Year)) |= 1u << FromState;
    GMoveBinTotal[static_cast<std::size_t>(FromState)][static_cast<std::size_t>(ToState)] += a;
}

void TCostingSteps::RecordBinMovement(const std::string& pwsid, const std::string& option, int32_t Year, int32_t aSz,
                                      int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t POUActive, int32_t aPop,
                                      int32_t aNC, int32_t fAdjust_CCT_, int32_t fInstall_CCT_,
                                      int32_t FirstModifyYear, int32_t FirstInstallYear, int32_t FirstPOUYear,
                                      bool CCTInEffectThisYear, double pwswgt, double LSLReplacedThisYear,
                                      double LSLRequestedThisYear, double LSLRemaining, int32_t Num_Proxies,
                                      int32_t PartialCCTLevel, const std::array<double, 3>& PaperShare,
                                      const std::array<double, 3>& PartialShare,
                                      std::span<const double> ReplacementRates, bool Start) {
    if (Year < 0 || Year > fYears)
        throw ECostingRangeError("year " + std::to_string(Year) + " is outside the lead-bin tables (0.." +
                                 std::to_string(fYears) + ")");
    if (Start) {
        // Whole tables at once (all bits 0 is 0.0): row by row the clearing
        // cost more than the moves.
        std::memset(GMoveBin.data(), 0, GMoveBin.size() * sizeof(TLeadBinRow));
        // Only the rows that got a move since the last start hold one: a
        // system without lead lines moves nobody, one with them moves people
        // out of a few states a year, and clearing every year's 17 x 17
        // table cost more than its pricing.
        for (std::size_t y = 0; y < GMoveBinMicro.size(); ++y) {
            for (std::uint32_t rows = fMicroMovedRows.at(y); rows != 0; rows &= rows - 1)
                GMoveBinMicro[y][static_cast<std::size_t>(std::countr_zero(rows))].fill(0.0);
            fMicroMovedRows[y] = 0;
        }
        std::memset(&GMoveBinTotal, 0, sizeof(TMovementMicro));
    }

    const bool baseline = option == "Baseline";
    const double p = LSLReplacedThisYear + LSLRequestedThisYear;
    const double s = aNC >= 1 ? static_cast<double>(aPop) / aNC : 0.0;
    const double R = s * p;
    double P = 0.0, Q = 0.0;
    const double L = Var(&TCustomVarIdxs::perc_lsl);
    GBin.fill(0.0);
    auto& g = GBinA;

    if (Year == 0) {
        // The shares of the lines replaced over the analysis, weighted by
        // each year's share of the replacements, up to all lines.
        double c = 0.0, wP = 0.0, wQ = 0.0, r = 0.0;
        for (int32_t y = 1; y <= fYears; ++y) {
            if (baseline) {
                if (y >= 4) P = PartialShare[0];
            } else {
                Q = PaperShare[0];
                P = PartialShare[0];
                r = rateOfYear(ReplacementRates, y);
            }
            const double t = c + r;
            double e;
            if (t < 1) {
                e = r;
                c = t;
            } else {
                e = 1 - c;
                c = 1;
            }
            wP += P * e;
            wQ += Q * e;
        }
        if (c > 0) {
            P = wP / c;
            Q = wQ / c;
        }
        const double N = aPop;
        double s1 = N * L * (1 - P), s2 = N * L * P, s3 = N * (1 - L);
        if (aLSL == 0) {
            s1 = 0;
            s2 = 0;
            s3 = N;
        }
        g.fill(0.0);
        if (aCCT == 1) {
            g[4] = s1;
            g[7] = s2;
            g[10] = s3;
        } else {
            g[1] = s1;
            g[2] = s2;
            g[3] = s3;
        }
    } else {
        if (baseline) {
            P = Year >= 4 ? PartialShare[0] : 0.0;
        } else {
            P = PartialShare[0];
            Q = PaperShare[0];
        }
        const TBinStates o = g;
        const double F = R * (1 - P);
        const double H = R * P;
        const bool POU = POUActive == 1;
        const bool CCT = aCCT == 1;
        const bool Mod = FirstModifyYear == Year;
        const bool Ins = FirstInstallYear == Year;
        const bool E = CCTInEffectThisYear;
        auto move = [&](int a, int b, double x) { AddBinMovement(a, b, Year, x); };

        // Lines without control at the start: 1 full, 2 partial.
        auto lineState = [&](int i, double gone) {
            g[i] = (CCT || POU || o[i] == 0) ? 0.0 : o[i] - gone;
            if (CCT && o[i] > 0) {
                move(i, i == 1 ? 13 : 14, o[i] - gone);
                move(i, 15, gone);
            } else if (POU) {
                move(i, 16, o[i]);
            } else if (!CCT && o[i] > 0) {
                move(i, 3, gone);
            }
        };
        lineState(1, F);
        lineState(2, H);

        g[3] = (CCT || POU) ? 0.0 : (o[1] + o[2] == 0 ? o[3] : o[3] + R);
        if (CCT) move(3, 15, o[3]);
        else if (POU) move(3, 16, o[3]);

        // Lines with control from the start: 4 full, 7 partial.
        auto controlledState = [&](int i, double gone) {
            g[i] = (POU || Mod || o[i] == 0) ? 0.0 : o[i] - gone;
            if (POU) {
                move(i, 16, o[i]);
            } else if (Mod && o[i] > 0) {
                move(i, i == 4 ? 13 : 14, o[i] - gone);
                move(i, 15, gone);
            } else if (!E && o[i] > 0) {
                move(i, 10, gone);
            }
        };
        controlledState(4, F);
        g[5] = 0;
        g[6] = 0;
        controlledState(7, H);
        g[8] = 0;
        g[9] = 0;

        g[10] = (POU || Mod) ? 0.0 : (o[4] + o[7] == 0 ? o[10] : o[10] + R);
        if (POU) move(10, 16, o[10]);
        else if (Mod) move(10, 15, o[10]);
        g[11] = 0;
        g[12] = 0;

        // Lines after control was installed or adjusted: 13 full, 14 partial.
        auto treatedState = [&](int i, int fromNone, int fromControlled, double gone) {
            if (POU) g[i] = 0;
            else if (Ins) g[i] = o[fromNone] - gone;
            else if (Mod) g[i] = o[fromControlled] - gone;
            else g[i] = o[i] == 0 ? 0.0 : o[i] - gone;
            if (POU) move(i, 16, o[i]);
            else if (o[i] > 0 && E) move(i, 15, gone);
        };
        treatedState(13, 1, 4, F);
        treatedState(14, 2, 7, H);

        if (POU) g[15] = 0;
        else if (Ins) g[15] = o[3] + R;
        else if (Mod) g[15] = o[10] + R;
        else g[15] = o[13] + o[14] == 0 ? o[15] : o[15] + R;
        if (POU) move(15, 16, o[15]);

        if (FirstPOUYear == Year) g[16] = aPop;
    }

    double sum = 0.0;
    auto& row = GMoveBin[static_cast<std::size_t>(Year)];
    for (int i = 1; i <= LeadBinCount; ++i) {
        double v = g[static_cast<std::size_t>(i)];
        if (v > -0.01 && v < 0) v = 0;  // rounding dust; -0.01 and below stays
        GBin[static_cast<std::size_t>(i)] = v;
        row[static_cast<std::size_t>(i)] += v;
        sum += v;
    }

    if (Num_Proxies != 0 || !Config || !Config->OutputLeadBins) return;
    if (!strLeadConcentrations)
        throw ECostingError("the lead-concentration rows are asked for, but no lead-concentration file is open");
    auto num = [](double v) { return formatGeneral(v); };
    std::string line;
    line.reserve(400);
    line += pwsid;
    for (int32_t v : {aSz, aSrc}) line += "," + std::to_string(v);
    line += "," + num(pwswgt);
    line += "," + std::to_string(aPop) + "," + std::to_string(Year);
    for (int i = 1; i <= LeadBinCount; ++i) line += "," + num(GBin[static_cast<std::size_t>(i)]);
    line += "," + num(sum);
    line += "," + std::to_string(aLSL) + "," + std::to_string(aCCT);
    line += "," + num(s) + "," + num(p) + "," + num(P) + "," + num(Q);
    line += "," + std::to_string(FirstModifyYear) + "," + std::to_string(FirstInstallYear);
    line += "," + num(L);
    line += "," + std::to_string(fAdjust_CCT_) + "," + std::to_string(fInstall_CCT_);
    line += "," + num(LSLRemaining) + "," + std::to_string(PartialCCTLevel);
    strLeadConcentrations->writeLine(line);
}

}  // namespace quor
