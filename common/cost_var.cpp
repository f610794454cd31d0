/*
 * Builds cost variables from parameter rows and draws values from them. CreateFromDS reads the
 * variable's flags, and each AddFromDS call stores one row's parameters under a key that MakeId
 * packs from the strata the variable depends on. Each draw looks up that key and turns one uniform
 * number into a value: an inverse distribution, or for Custom the index of a cumulative point. A
 * variable marked BaselineSame defers to its baseline namesake instead. GetRandomValue2 may
 * instead read the value from a baseline sample row. SetCustomSeed and reseed share the counter
 * sSeedsArmed with every other variable.
 */
#include "common/cost_var.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "common/cost_vars.h"
#include "common/distributions.h"
#include "common/random_giver.h"
#include "platform/access.h"
#include "platform/numtext.h"
#include "platform/random.h"

namespace quor {

namespace {

// The items of a "Custom" cell the way a comma text is split: items end at a
// comma or a blank (a double-quoted item keeps both, "" standing for one
// quote); blanks around items are skipped; an item between two commas, or
// after a final comma, is empty.
std::vector<std::string> splitPointList(std::string_view text) {
    std::vector<std::string> items;
    std::size_t i = 0;
    const std::size_t n = text.size();
    // Only bytes 1 to 32 are blanks; the c > 0 test keeps UTF-8 bytes, negative as char, inside
    // items.
    auto isBlank = [](char c) { return c > 0 && static_cast<unsigned char>(c) <= ' '; };
    while (i < n && isBlank(text[i])) ++i;
    while (i < n) {
        std::string item;
        // An unterminated quote takes the rest of the text. Text right after a closing quote
        // starts a new item, so "a"b gives a and b.
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            const std::size_t start = i;
            while (i < n && !isBlank(text[i]) && text[i] != ',') ++i;
            item.assign(text.substr(start, i - start));
        }
        items.push_back(std::move(item));
        while (i < n && isBlank(text[i])) ++i;
        if (i < n && text[i] == ',') {
            // A final comma leaves nothing for the outer loop to read, so its empty item is added
            // here.
            if (i + 1 == n) items.emplace_back();
            do {
                ++i;
            } while (i < n && isBlank(text[i]));
        }
    }
    return items;
}

int32_t readStratumColumn(const Dataset& V, const char* column, const std::string& varName,
                          const std::string& rowContext) {
    // fieldInt gives 64 bits. Values outside int32 are refused rather than truncated into another
    // stratum's key.
    const int64_t v = V.fieldInt(column);
    if (v < INT32_MIN || v > INT32_MAX)
        throw ECostVarError("Column \"" + std::string(column) + "\" out of range for variable \"" + varName + "\"" +
                            rowContext);
    return static_cast<int32_t>(v);
}

std::string stratumText(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType) {
    // All five dimensions are listed, whether or not the variable depends on them.
    return "size " + std::to_string(aSz) + ", source " + std::to_string(aSrc) + ", LSL " + std::to_string(aLSL) +
           ", CCT " + std::to_string(aCCT) + ", type " + std::to_string(aType);
}

// Why a row's parameters lie outside their distribution's domain, "" when
// they do not. The draws use them as given (a uniform minimum above its
// maximum draws between the two, custom points that fall short of 1 give
// the last index above their sum): the user is told, nothing is changed.
std::string domainFault(int32_t code, bool isProbability, const TCostVarParams& p, std::string_view customText) {
    std::vector<std::string> faults;
    // Faults are collected and joined with "; ", so a row lists every fault it has at once.
    // Distributions other than the four cases below, Beta among them, get no check.
    const auto g = [](double v) { return formatGeneral(v); };
    auto checkFinite = [&](double v, const char* what) {
        if (!std::isfinite(v)) faults.push_back(std::string(what) + " " + g(v) + " is not a finite number");
    };
    auto checkProbability = [&](double v, const char* what) {
        // Non-finite values are skipped here because checkFinite has already reported them.
        if (isProbability && std::isfinite(v) && (v < 0.0 || v > 1.0))
            faults.push_back(std::string("the probability's ") + what + " " + g(v) + " lies outside 0 to 1");
    };
    switch (code) {
        case dtConstant:
            checkFinite(p.p1, "the value");
            checkProbability(p.p1, "value");
            break;
        case dtUniform:
        case dtTriangular:
            checkFinite(p.p1, "the minimum");
            checkFinite(p.p2, "the maximum");
            if (code == dtTriangular) checkFinite(p.p3, "the mode");
            if (p.p1 > p.p2) faults.push_back("the minimum " + g(p.p1) + " is above the maximum " + g(p.p2));
            if (code == dtTriangular && std::isfinite(p.p3) &&
                (p.p3 < std::min(p.p1, p.p2) || p.p3 > std::max(p.p1, p.p2)))
                faults.push_back("the mode " + g(p.p3) + " lies outside the minimum and the maximum");
            checkProbability(p.p1, "minimum");
            checkProbability(p.p2, "maximum");
            if (code == dtTriangular) checkProbability(p.p3, "mode");
            break;
        case dtCustom: {
            if (p.CustomPoints.empty()) {
                faults.push_back("the custom list has no points");
                break;
            }
            double sum = 0.0;
            bool finite = true;
            for (std::size_t k = 0; k < p.CustomPoints.size(); ++k) {
                const double v = p.CustomPoints[k];
                if (!std::isfinite(v)) {
                    faults.push_back("point " + std::to_string(k + 1) + " is " + g(v) + ", not a number");
                    finite = false;
                } else if (v < 0.0) {
                    faults.push_back("point " + std::to_string(k + 1) + " is the negative probability " + g(v));
                }
                // A negative point still counts toward the sum, so it can draw both a sign fault
                // and a sum fault. A non-finite point turns the sum check off.
                sum += v;
            }
            if (finite && std::fabs(sum - 1.0) > 1e-9) {
                std::string fault = "the points' probabilities sum to " + g(sum) + ", not 1";
                // "0,2 0,3 0,5": decimal commas split into six points.
                bool commaBetweenDigits = false;
                for (std::size_t i = 1; i + 1 < customText.size(); ++i)
                    if (customText[i] == ',' && std::isdigit(static_cast<unsigned char>(customText[i - 1])) &&
                        std::isdigit(static_cast<unsigned char>(customText[i + 1])))
                        commaBetweenDigits = true;
                // The hint needs both a comma between digits and a blank. "0,5" alone could be two
                // points written on purpose.
                if (commaBetweenDigits && customText.find(' ') != std::string_view::npos)
                    fault += " (decimal commas? points are separated by commas or blanks and written with a "
                             "decimal point)";
                faults.push_back(fault);
            }
            break;
        }
        default: break;
    }
    std::string out;
    for (const std::string& f : faults) out += (out.empty() ? "" : "; ") + f;
    return out;
}

}  // namespace

int32_t TCostVar::NameSeed(std::string_view name) {
    // Only ASCII letters are folded, so names differing in ASCII case share a seed. Example: "ab"
    // gives 97 + 98 = 195, and so does "BA".
    const std::u16string units = utf8ToUtf16(asciiLower(name));
    uint32_t sum = 0;
    for (char16_t c : units) sum += static_cast<uint32_t>(c);
    return static_cast<int32_t>(sum);
}

std::unique_ptr<TCostVar> TCostVar::CreateFromDS(const Dataset& D, const TCostVars* BaselineVars) {
    std::unique_ptr<TCostVar> v(new TCostVar());
    v->fID = D.fieldText("ID_Name");
    v->fIDR = v->fID + "_r";
    // Only an exact "Y" sets a dependency; "y" or "Yes" leave it off.
    v->fBySize = D.fieldText("SystemSizeDep") == "Y";
    v->fBySource = D.fieldText("SourceWaterDep") == "Y";
    v->fByLSL = D.fieldText("LSLDep") == "Y";
    v->fByCCT = D.fieldText("CCTDep") == "Y";
    v->fByType = D.fieldText("SystemTypeDep") == "Y";
    v->fDistType = DistTypeFromName(D.fieldText("Distribution"));
    // A name starting "P_" in any case marks a probability. This drives the domain checks, the 0/1
    // outcome of means and the _r column read from baseline samples.
    v->fImAProb = asciiUpper(v->fID).starts_with("P_");
    v->fImSpecial = false;
    v->fNext = nullptr;
    v->fSeedValue = NameSeed(v->fID);
    v->fChangesYearly = v->fID == "pp_lsl_replaced_one" || v->fID == "pp_lsl_replaced_two" ||
                        v->fID == "pp_lsl_replaced_three";
    // Without a baseline set, BaselineSame is ignored. With one, a BaselineSame flag whose name
    // has no match fails at once rather than at the first draw.
    if (BaselineVars) {
        v->fSameBaseline = D.fieldText("BaselineSame") == "Y";
        v->fBaselineVar = BaselineVars->Find(v->fID);
        if (v->fSameBaseline && !v->fBaselineVar)
            throw ECostVarError("Variable \"" + v->fID +
                                "\" is marked BaselineSame but the baseline variables have none of that name");
    } else {
        v->fSameBaseline = false;
        v->fBaselineVar = nullptr;
    }
    return v;
}

std::unique_ptr<TCostVar> TCostVar::CreateZero(const std::string& name) {
    std::unique_ptr<TCostVar> v(new TCostVar());
    v->fID = name;
    v->fIDR = name + "_r";
    v->fSeedValue = NameSeed(name);
    v->fDistType = dtConstant;
    // Key 0 is what MakeId returns when no dependency flag is set or every stratum value is 0.
    v->fData.emplace(0, TCostVarParams{});
    return v;
}

int32_t TCostVar::MakeId(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType) const {
    // Signed 32-bit arithmetic that wraps, formed without overflow.
    int64_t key = 0;
    // Each dimension gets decimal digits of its own: type from 10^8, size 10^6, source 10^4, LSL
    // 10^2, CCT the units. Example: with all flags, size 3, source 2, LSL 1, CCT 4, type 5 give
    // 503020104.
    if (fByType) key += int64_t(aType) * 100000000;
    if (fBySize) key += int64_t(aSz) * 1000000;
    if (fBySource) key += int64_t(aSrc) * 10000;
    if (fByLSL) key += int64_t(aLSL) * 100;
    if (fByCCT) key += int64_t(aCCT);
    // The 64-bit sum keeps its low 32 bits as a signed value. Example: type 30 alone is
    // 3,000,000,000 and becomes -1,294,967,296.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(key)));
}

void TCostVar::AddFromDS(const Dataset& V, const std::string& rowContext, std::vector<std::string>* warnings) {
    const std::string ctx = rowContext.empty() ? "" : " (" + rowContext + ")";
    // Columns of dimensions the variable does not depend on are not read and count as 0. A row can
    // therefore leave them out.
    int32_t lsl = fByLSL ? readStratumColumn(V, "LSL", fID, ctx) : 0;
    int32_t cct = fByCCT ? readStratumColumn(V, "CCT", fID, ctx) : 0;
    int32_t type = fByType ? readStratumColumn(V, "SystemType", fID, ctx) : 0;
    int32_t src = fBySource ? readStratumColumn(V, "SourceWater", fID, ctx) : 0;
    int32_t sz = fBySize ? readStratumColumn(V, "SystemSize", fID, ctx) : 0;
    const int32_t key = MakeId(sz, src, lsl, cct, type);

    TCostVarParams p;
    std::string customText;
    switch (fDistType) {
        case dtConstant: p.p1 = V.fieldDouble("XValue"); break;
        case dtTriangular:
            p.p1 = V.fieldDouble("MinValue");
            p.p2 = V.fieldDouble("MaxValue");
            p.p3 = V.fieldDouble("MostLikely");
            break;
        case dtUniform:
        // Beta reads only the minimum and maximum. Other distribution codes keep default
        // parameters.
        case dtBeta:
            p.p1 = V.fieldDouble("MinValue");
            p.p2 = V.fieldDouble("MaxValue");
            break;
        case dtCustom: {
            const char sep = processNumberFormat().decimalSeparator;
            customText = V.fieldText("Custom");
            // An empty Custom cell gives no points. It is reported below if warnings are wanted,
            // and fails only when drawn.
            for (const std::string& item : splitPointList(customText)) {
                auto d = parseDouble(item, sep);
                if (!d)
                    throw ECostVarError("'" + item + "' is not a valid floating point value: custom point of variable \"" +
                                        fID + "\", stratum key " + std::to_string(key) + ctx);
                p.CustomPoints.push_back(*d);
            }
            break;
        }
        default: break;
    }
    // Warnings are pushed before the duplicate check, so a duplicate row can leave a warning
    // behind before it throws.
    if (warnings) {
        const std::string fault = domainFault(fDistType, fImAProb, p, customText);
        if (!fault.empty())
            warnings->push_back("Variable \"" + fID + "\", stratum " + stratumOf(sz, src, lsl, cct, type) + ctx + ", " +
                                DistNameOfType(fDistType) + " " +
                                DistParamsText(fDistType, p.p1, p.p2, p.p3, p.CustomPoints) +
                                (fDistType == dtCustom ? " (cell \"" + customText + "\")" : "") + ": " + fault +
                                "; drawn as given");
    }
    if (!fData.emplace(key, std::move(p)).second)
        throw ECostVarError("Duplicates not allowed: variable \"" + fID + "\" already has stratum key " +
                            std::to_string(key) + ctx);
}

std::string TCostVar::stratumOf(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType) const {
    std::string s;
    auto add = [&](bool by, const char* what, int32_t v) {
        if (by) s += (s.empty() ? "" : ", ") + std::string(what) + " " + std::to_string(v);
    };
    add(fBySize, "size", aSz);
    add(fBySource, "source", aSrc);
    add(fByLSL, "LSL", aLSL);
    add(fByCCT, "CCT", aCCT);
    add(fByType, "type", aType);
    // A variable with no dependency reads as "stratum of all systems".
    return s.empty() ? "of all systems" : s;
}

std::string TCostVar::DescribeDraw(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType) const {
    // This follows the baseline link for as many steps as there are, each described by its own
    // flags.
    if (fSameBaseline && fBaselineVar)
        return "\"" + fID + "\" through the baseline's " + fBaselineVar->DescribeDraw(aSz, aSrc, aLSL, aCCT, aType);
    std::string s = "\"" + fID + "\" (stratum " + stratumOf(aSz, aSrc, aLSL, aCCT, aType) + "; ";
    if (const TCostVarParams* p = paramsFor(MakeId(aSz, aSrc, aLSL, aCCT, aType)))
        s += DistNameOfType(fDistType) + " " + DistParamsText(fDistType, p->p1, p->p2, p->p3, p->CustomPoints);
    else
        s += "no value row";
    return s + ")";
}

const TCostVarParams* TCostVar::paramsFor(int32_t key) const {
    auto it = fData.find(key);
    return it == fData.end() ? nullptr : &it->second;
}

void TCostVar::reseed() {
    setGlobalRandSeed(static_cast<uint32_t>(fUseSeed));
    // This pairs with SetCustomSeed. Arming a seeded variable adds one to sSeedsArmed, and its
    // first reseed takes it away, so the counter tracks armed variables not yet seeded.
    if (!fSeedSet) sSeedsArmed.fetch_sub(1, std::memory_order_relaxed);
    fSeedSet = true;
}

void TCostVar::noBaselineVar() const {
    throw ECostVarError("Variable \"" + fID + "\" is marked BaselineSame but has no baseline variable");
}

void TCostVar::drawFromData(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                            bool SetProbsTo01, bool IsBaseline, double p1Divisor, bool divide) {
    const int32_t key = MakeId(aSz, aSrc, aLSL, aCCT, aType);
    // One uniform number per call, whether or not the stratum has a row.
    const double u = DrawUniform(IsBaseline);
    drawFromRow(paramsFor(key), u, aSz, aSrc, aLSL, aCCT, aType, SetProbsTo01, p1Divisor, divide);
}

void TCostVar::drawFromRow(const TCostVarParams* p, double u, int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT,
                           int32_t aType, bool SetProbsTo01, double p1Divisor, bool divide) {
    // Without a row, fCurValue and fRawValue keep what the caller set, which every caller here
    // sets to 0.
    if (!p) return;
    if (fDistType == dtCustom) {
        const auto& pts = p->CustomPoints;
        if (pts.empty())
            throw ECostVarError("Custom distribution without points: variable \"" + fID + "\", stratum " +
                                stratumText(aSz, aSrc, aLSL, aCCT, aType) + " (key " +
                                std::to_string(MakeId(aSz, aSrc, aLSL, aCCT, aType)) + ")");
        double s = 0;
        // This gives the 1-based index of the first point whose running sum reaches u. Example:
        // points 0.2, 0.3, 0.5 with u = 0.45 give 2, and u = 0.1 gives 1. If the points sum to
        // 0.8, u = 0.9 gives the last index, 3.
        for (std::size_t k = 1; k <= pts.size(); ++k) {
            s += pts[k - 1];
            fCurValue = static_cast<double>(k);
            if (k == pts.size() || s >= u) break;
        }
    } else {
        // Only non-Custom draws are divided. Custom points ignore p1Divisor.
        const double p1 = divide ? p->p1 / p1Divisor : p->p1;
        fCurValue = DistributionInverse(fDistType, u, p1, p->p2, p->p3);
    }
    // The raw value is the drawn value before outcome turns it into the result for SetProbsTo01.
    fRawValue = fCurValue;
    fCurValue = outcome(u, fCurValue, SetProbsTo01);
}

TFoundRow TCostVar::FindRow(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType) const {
    const TCostVar* drawing = this;
    if (fSameBaseline) {
        // Without a baseline variable, or through a further one, the draw
        // finds its row itself.
        if (!fBaselineVar || fBaselineVar->fSameBaseline) return {};
        drawing = fBaselineVar;
    }
    TFoundRow r;
    // The baseline's own MakeId is used, so its dependency flags decide the key, not this
    // variable's.
    r.row = drawing->paramsFor(drawing->MakeId(aSz, aSrc, aLSL, aCCT, aType));
    if (r.row) {
        r.p1 = r.row->p1;
        r.p2 = r.row->p2;
    }
    return r;
}

void TCostVar::GetRandomValue(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                              bool SetProbsTo01, double& CurValue, double& RawValue, bool IsBaseline) {
    fCurValue = 0;
    fRawValue = 0;
    // On the baseline path, the baseline's GetRandomValue applies its own seed as well.
    applySeed();
    if (fSameBaseline) {
        requireBaselineVar();
        // The baseline variable makes a draw of its own; its last value is not reused.
        double c = 0, r = 0;
        fBaselineVar->GetRandomValue(aSz, aSrc, aLSL, aCCT, aType, SetProbsTo01, c, r, IsBaseline);
        fCurValue = c;
        fRawValue = r;
    } else {
        drawFromData(aSz, aSrc, aLSL, aCCT, aType, SetProbsTo01, IsBaseline, 1.0, false);
    }
    CurValue = fCurValue;
    RawValue = fRawValue;
}

void TCostVar::GetRandomValueEP(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType, int32_t nEps,
                                bool SetProbsTo01, double& CurValue, double& RawValue, bool IsBaseline) {
    fCurValue = 0;
    fRawValue = 0;
    // Unlike GetRandomValue, no seed is applied here. The baseline path draws undivided, through
    // the baseline's GetRandomValue.
    if (fSameBaseline) {
        requireBaselineVar();
        double c = 0, r = 0;
        fBaselineVar->GetRandomValue(aSz, aSrc, aLSL, aCCT, aType, SetProbsTo01, c, r, IsBaseline);
        fCurValue = c;
        fRawValue = r;
    } else {
        // nEps = 0 gives an infinity (NaN for p1 = 0), as floating-point
        // division does with exceptions masked.
        drawFromData(aSz, aSrc, aLSL, aCCT, aType, SetProbsTo01, IsBaseline, static_cast<double>(nEps), true);
    }
    CurValue = fCurValue;
    RawValue = fRawValue;
}

void TCostVar::GetRandomValue2(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                               bool SetProbsTo01, double& CurValue, double& RawValue,
                               const std::vector<std::string>& BaselineCols,
                               const std::vector<std::string>& BaselineData, bool* FromBaseline) {
    fCurValue = 0;
    fRawValue = 0;
    applySeed();
    GetCostVarParams(aSz, aSrc, aLSL, aCCT, aType);
    bool equal = false;
    if (fBaselineVar) {
        // This overwrites the baseline's fCostVarParams as a side effect.
        fBaselineVar->GetCostVarParams(aSz, aSrc, aLSL, aCCT, aType);
        const TCostVarParams& b = fBaselineVar->fCostVarParams;
        // Only p1 to p3 are compared, and only a positive p1 counts. Example: 0.5, 0, 0 on both
        // sides counts as equal, while 0, 0, 0 never does.
        equal = fCostVarParams.p1 > 0 && fCostVarParams.p1 == b.p1 && fCostVarParams.p2 == b.p2 &&
                fCostVarParams.p3 == b.p3;
    }
    // Taking the value from the sample consumes no uniform number, unlike the draw in the else
    // branch.
    const bool take = equal || fSameBaseline;
    if (take) {
        auto valueOf = [&](const std::string& label) {
            // Labels are found as a string list finds them: without regard to case.
            std::size_t pos = BaselineCols.size();
            for (std::size_t i = 0; i < BaselineCols.size(); ++i)
                if (sameTextAscii(BaselineCols[i], label)) {
                    pos = i;
                    break;
                }
            if (pos == BaselineCols.size())
                throw ECostVarError("List index out of bounds (-1): the baseline sample has no column \"" + label + "\"");
            if (pos >= BaselineData.size())
                throw ECostVarError("List index out of bounds (" + std::to_string(pos) +
                                    "): the baseline row has no value for column \"" + label + "\"");
            auto d = parseDouble(BaselineData[pos], processNumberFormat().decimalSeparator);
            if (!d)
                throw ECostVarError("'" + BaselineData[pos] + "' is not a valid floating point value: baseline column \"" +
                                    label + "\"");
            return *d;
        };
        fCurValue = valueOf(fID);
        // Only probabilities read a raw value, from the "<ID>_r" column. Other variables return
        // RawValue 0.
        if (fImAProb) fRawValue = valueOf(fIDR);
    } else {
        drawFromData(aSz, aSrc, aLSL, aCCT, aType, SetProbsTo01, /*IsBaseline=*/false, 1.0, false);
    }
    if (FromBaseline) *FromBaseline = take;
    CurValue = fCurValue;
    RawValue = fRawValue;
}

double TCostVar::GetMeanValue(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                              bool SetProbsTo01) {
    fCurValue = 0;
    if (fSameBaseline) {
        requireBaselineVar();
        fCurValue = fBaselineVar->GetMeanValue(aSz, aSrc, aLSL, aCCT, aType, SetProbsTo01);
        return fCurValue;
    }
    // The uniform number is consumed even when the stratum has no row or the variable is not a
    // probability.
    const double u = globalRandom();
    if (const TCostVarParams* p = paramsFor(MakeId(aSz, aSrc, aLSL, aCCT, aType))) {
        fCurValue = GetDistMean(fDistType, p->p1, p->p2, p->p3);
        // Example: mean 0.3 with u = 0.25 gives 1, and u = 0.4 gives 0.
        if (fImAProb && SetProbsTo01) fCurValue = u > fCurValue ? 0.0 : 1.0;
    }
    return fCurValue;
}

void TCostVar::GetCurValue(double& CurValue, double& RawValue) const {
    CurValue = fCurValue;
    RawValue = fRawValue;
}

void TCostVar::GetCostVarParams(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType) {
    // Reset first, so a stratum without a row leaves default parameters rather than the previous
    // stratum's. Custom points are not copied.
    fCostVarParams = TCostVarParams{};
    if (const TCostVarParams* p = paramsFor(MakeId(aSz, aSrc, aLSL, aCCT, aType))) {
        fCostVarParams.p1 = p->p1;
        fCostVarParams.p2 = p->p2;
        fCostVarParams.p3 = p->p3;
    }
}

void TCostVar::SetCustomSeed(int32_t PWSSeed) {
    // The sum wraps in 32 bits. Example: PWSSeed 2147483647 plus name seed 195 gives -2147483454.
    fUseSeed = static_cast<int32_t>(static_cast<uint32_t>(PWSSeed) + static_cast<uint32_t>(fSeedValue));
    if (fSeedSet) sSeedsArmed.fetch_add(1, std::memory_order_relaxed);
    fSeedSet = false;
}

}  // namespace quor
