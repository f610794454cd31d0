/*
 * Builds the set of cost variables and draws their values for one system at a time. build reads
 * the description table first, so that the values table can find each variable by name, then adds
 * zero-drawing variables for the workbook's sheet names and the fixed names, and ends with finish.
 * finish numbers the variables and rebuilds every index the draws read: DirectArray, the lead
 * bins, the yearly list, the chains, the plain-draw kinds and the sample targets. FillValueArray
 * and FillValueArray2 both draw through DrawDirect into per-variable arrays indexed by fIDX. The
 * Calculate_ and Draw methods draw single named variables on the baseline side, except
 * Calculate_Num_tap_ge_al.
 */
#include "common/cost_vars.h"

#include <algorithm>
#include <cmath>

#include "common/distributions.h"
#include "common/random_giver.h"
#include "platform/access.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/workbook.h"

namespace quor {

namespace {

// The three lead-level variables, in bin order: the name at index b belongs to bin b + 1.
const char* const LeadBinNames[] = {"dist_lead_base_bin1", "dist_lead_base_bin2", "dist_lead_base_bin3"};

// 1, 2 or 3 for the three lead-level variables, 0 for any other name.
int leadBinOf(const std::string& name) {
    // A linear scan over the three names, compared exactly and with case significant.
    for (int b = 0; b < 3; ++b)
        if (name == LeadBinNames[b]) return b + 1;
    return 0;
}

// Bin 1: above bp2; bin 2: above bp1 and at most bp2; bin 3: at most bp1.
bool inLeadBin(int bin, double v, double bp1, double bp2) {
    // Bins run from high to low values. With bp1 = 5 and bp2 = 15, 20 is in bin 1, 15 and 10 are
    // in bin 2, and 5 and 2 are in bin 3. A value equal to a breakpoint always belongs to the
    // lower-valued side's bin.
    switch (bin) {
        case 1: return v > bp2;
        case 2: return bp1 < v && v <= bp2;
        case 3: return v <= bp1;
        default: return false;
    }
}

// Message text only; the breakpoints print as integers even though inLeadBin compares doubles.
std::string binText(int bin, int32_t bp1, int32_t bp2) {
    switch (bin) {
        case 1: return "bin 1 (above " + std::to_string(bp2) + ")";
        case 2: return "bin 2 (above " + std::to_string(bp1) + ", at most " + std::to_string(bp2) + ")";
        case 3: return "bin 3 (at most " + std::to_string(bp1) + ")";
        default: return "bin " + std::to_string(bin) + " (no such bin)";
    }
}

std::string stratumText(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType) {
    return "size " + std::to_string(aSz) + ", source " + std::to_string(aSrc) + ", LSL " + std::to_string(aLSL) +
           ", CCT " + std::to_string(aCCT) + ", type " + std::to_string(aType);
}

// Always throws, so callers can place it inside a retry loop without a return after it.
[[noreturn]] void leadBinFailure(const std::string& name, int bin, int32_t bp1, int32_t bp2, int32_t aSz,
                                 int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType, const std::string& why) {
    throw ECostVarError("No value of \"" + name + "\" in " + binText(bin, bp1, bp2) + " for stratum " +
                        stratumText(aSz, aSrc, aLSL, aCCT, aType) + ": " + why);
}

// Rounds half to even to a 32-bit integer, refusing NaN, infinities and
// values out of range instead of converting them.
int32_t roundChecked(double v, const TCostVar& var) {
    // roundToInt32 gives an empty result for the values the comment above names, and that is
    // turned into an error naming the variable.
    auto r = roundToInt32(v);
    if (!r)
        throw ECostVarError("Cannot round the value " + formatGeneral(v) + " of \"" + var.fID +
                            "\" to a 32-bit integer");
    return *r;
}

void requireYears(const TDoubleArray& a1, int32_t lastYear, const char* operation) {
    // A negative lastYear means nothing will be written, so nothing is checked. Years are used
    // directly as indexes: an array of size 20 holds years 0..19, so lastYear 20 throws.
    if (lastYear >= 0 && static_cast<std::size_t>(lastYear) >= a1.size())
        throw ECostVarError(std::string(operation) + ": the year array holds indexes 0 to " +
                            std::to_string(static_cast<long long>(a1.size()) - 1) + " but year " +
                            std::to_string(lastYear) + " is to be written");
}

}  // namespace

// Built once, on first use, as a function-local static. Each name becomes a computed variable that
// always draws 0. Because add refuses duplicates, a name here that the description table or the
// sheet names already define makes the build throw.
const std::vector<std::string>& TCostVars::FixedNames() {
    static const std::vector<std::string> names = {
        "numb_ep", "pws_cct", "p_fail", "num_lsl_replace", "meet_lslr_goal", "pws_first_ale", "pws_sw",
        "pws_gw", "pws_pop", "hh_remain_lsl", "b_wqp_chng_adj", "b_copper_agg_adj",
        "b_adjust_cct_source_chng", "b_cct_guid_chng", "b_adjust_cct_treat_chng", "b_lead_agg_inst",
        "b_copper_agg_inst", "b_install_cct_source_chng", "b_install_cct_treat_chng", "b_adjust_cct_copper",
        "b_install_cct_lead_ale", "b_install_cct_copper_ale", "b_install_cct_treat", "cct_existing_cost",
        "cct_modify_cost", "cct_install_cost", "cct_findfix_cost", "cct_modify_cost_umra",
        "cct_install_cost_umra", "cct_findfix_cost_umra", "cct_modify_cost_umra_om",
        "cct_install_cost_umra_om", "cct_findfix_cost_umra_om", "cct_modify_cost_p", "cct_install_cost_p",
        "cct_findfix_cost_p", "b_adjust_cct_sal_p1", "b_adjust_cct_sal_p2", "b_adjust_cct_sal_p3",
        "b_install_cct_sal_p1", "b_install_cct_sal_p2", "b_install_cct_sal_p3", "b_adjust_cct_lead_plat_1",
        "b_adjust_cct_lead_plat_2", "b_adjust_cct_lead_plat_3", "b_copper_agg_adj_plat",
        "b_adjust_cct_source_chng_plat", "b_adjust_cct_treat_chng_plat", "b_install_cct_lead_plat_1",
        "b_install_cct_lead_plat_2", "b_install_cct_lead_plat_3", "b_copper_agg_inst_plat",
        "b_modify_cct_50_lsl", "b_install_cct_50_lsl", "b_adjust_cct_lead_green_1",
        "b_adjust_cct_lead_green_2", "b_adjust_cct_lead_green_3", "b_install_cct_lead_green_1",
        "b_install_cct_lead_green_2", "b_install_cct_lead_green_3", "adjust_cct", "install_cct",
        "b_copper_agg_adj_green", "b_copper_agg_inst_green", "b_install_cct_source_chng_green",
        "b_adjust_cct_source_chng_green", "b_install_cct_treat_chng_green", "b_adjust_cct_treat_chng_green",
        "num_hh_per_connect", "pws_fail", "b_install_cct_lead_ale_one", "b_install_cct_lead_ale_two",
        "b_install_cct_lead_ale_three", "b_cct_sanitary_survey", "num_lsl_paper", "b_modify_cct",
        "b_install_cct", "b_modify_cct_mc", "b_install_cct_mc", "b_install_pou", "system_pou", "b_findfix",
        "b_lslr_study", "b_pou_study", "b_lslr_mand", "b_lslr_vol", "b_lslr_requested", "school_1a",
        "school_1b", "school_3a", "school_3b", "school_3c", "school_3d", "school_5a", "school_5b",
        "b_cct_study_install", "b_cct_study_rec_install", "b_state_cct_treatment_install", "b_cct_study_mod",
        "b_cct_study_rec_mod", "b_state_cct_treatment_mod", "fail_nm1", "fail_nm2", "b_cct_study_rec_mod_tl",
        "b_cct_study_mod_tl", "b_modify_cct_tl", "b_state_cct_treatment_mod_tl", "b_cct_study_rec_mod_al",
        "b_cct_study_mod_al", "b_modify_cct_al", "b_state_cct_treatment_mod_al", "numb_wqp_sites_added",
        "numb_wqp_sites_added_prev", "num_lsl_requested", "numb_second_schools_pub", "numb_elem_schools_pub",
        "numb_second_schools_priv", "numb_elem_schools_priv", "p_grandfather_opt_pub",
        "p_grandfather_opt_priv", "p_grandfather_mand_pub", "p_grandfather_mand_priv", "b_state_one",
        "b_state_two", "num_lsl_remain", "num_paper_remain", "p_grandfather_opt_child",
        "p_grandfather_mand_child"
    };
    return names;
}

// Reads the sheet names from the workbook first; a workbook that cannot be opened fails the
// construction before any table is read.
TCostVars::TCostVars(Dataset& D, Dataset& V, const std::string& DataSpreadsheet, const TCostVars* BaselineVars) {
    build(D, V, ReadSheetNames(DataSpreadsheet), BaselineVars);
}

// Same as the workbook constructor, with the sheet names already given, so no workbook is opened.
TCostVars::TCostVars(Dataset& D, Dataset& V, const std::vector<std::string>& SheetNames,
                     const TCostVars* BaselineVars) {
    build(D, V, SheetNames, BaselineVars);
}

// Opens both tables of the Access database; the variable definitions come from InputDesc and their
// stratum parameters from InputValues.
std::unique_ptr<TCostVars> TCostVars::FromDatabase(const std::string& databasePath, const TCostVars* BaselineVars) {
    auto db = AccessDatabase::open(databasePath);
    auto desc = db->openTable("InputDesc");
    auto values = db->openTable("InputValues");
    // An empty table would load as the computed variables alone, every
    // described variable then drawing 0 without a word.
    for (Dataset* t : {desc.get(), values.get()}) {
        // first() is needed before eof(), because the table cursor may not start at the first row.
        t->first();
        if (t->eof())
            throw ECostVarError("Variable database \"" + databasePath + "\": table \"" + t->tableName() +
                                "\" holds no row");
    }
    // The workbook holding the sheet names is expected beside the database, with the same name and
    // an .xlsm extension.
    auto set = std::make_unique<TCostVars>(*desc, *values, changeFileExt(databasePath, ".xlsm"), BaselineVars);
    // Warnings collected while adding values only name their table and row, so each gets the
    // database path in front.
    for (std::string& w : set->Warnings) w = "Variable database \"" + databasePath + "\": " + w;
    return set;
}

// vars_ owns each variable and byName_ only points to it. The raw pointer taken before the move
// stays valid, because moving the unique_ptr does not move the object.
void TCostVars::add(std::unique_ptr<TCostVar> v, const std::string& context) {
    const std::string name = v->fID;
    // Names are compared exactly here, so names differing only in case are both accepted.
    if (byName_.count(name))
        throw ECostVarError("Duplicates not allowed: variable \"" + name + "\" is already defined" +
                            (context.empty() ? "" : " (" + context + ")"));
    byName_.emplace(name, v.get());
    vars_.push_back(std::move(v));
    ++NumVars;
}

void TCostVars::build(Dataset& D, Dataset& V, const std::vector<std::string>& SheetNames,
                      const TCostVars* BaselineVars) {
    // Special names: sorted, duplicates dropped, compared without regard to case.
    for (const std::string& s : splitCommaText(SpecialVarsText))
        if (!IsSpecial(s)) SpecialVars.push_back(s);
    // The case-insensitive IsSpecial check before push_back keeps one spelling per name; the sort
    // puts that list in lowered-name order.
    std::sort(SpecialVars.begin(), SpecialVars.end(),
              [](const std::string& a, const std::string& b) { return asciiLower(a) < asciiLower(b); });

    // NumVars counts the variables as add appends them; DrawDirect sizes the arrays from it.
    NumVars = 0;
    int row = 0;
    // The table name is only used for error context, so an unnamed table falls back to its usual
    // name.
    const std::string descTable = D.tableName().empty() ? "InputDesc" : D.tableName();
    for (D.first(); !D.eof(); D.next()) {
        ++row;
        const std::string ctx = descTable + " row " + std::to_string(row);
        // CreateFromDS links the same-named baseline variable here, so BaselineVars must already
        // be complete.
        add(TCostVar::CreateFromDS(D, BaselineVars), ctx);
    }
    row = 0;
    const std::string valueTable = V.tableName().empty() ? "InputValues" : V.tableName();
    // Must run after the description loop: each values row is matched to an existing variable by
    // its ID_Name.
    for (V.first(); !V.eof(); V.next()) {
        ++row;
        // Rows of names that the description table does not hold are ignored.
        if (TCostVar* v = Find(V.fieldText("ID_Name")))
            v->AddFromDS(V, valueTable + " row " + std::to_string(row), &Warnings);
    }
    // Sheet names and fixed names go in after the described variables, so a described variable
    // keeps its own rows even when a sheet lists its name.
    addSheetNamesAndFixed(SheetNames);
    // Without finish the new variables would have no fIDX and would be missing from DirectArray
    // and every draw index.
    finish();
}

// Column 5 of the "Data Request" sheet, from row 3 to the last used row. Blank cells come back as
// empty names, which addSheetNamesAndFixed skips.
std::vector<std::string> TCostVars::ReadSheetNames(const std::string& FileName) {
    auto wb = Workbook::open(FileName);
    wb->selectSheet("Data Request");
    std::vector<std::string> names;
    const int last = wb->lastRow();
    for (int r = 3; r <= last; ++r) names.push_back(wb->cellText(r, 5));
    return names;
}

// Only sheet names not yet defined are added, so duplicates among sheet names or with described
// variables are dropped silently. Fixed names are added unconditionally and throw on any clash.
void TCostVars::addSheetNamesAndFixed(const std::vector<std::string>& SheetNames) {
    for (const std::string& name : SheetNames)
        if (!name.empty() && !Find(name)) add(TCostVar::CreateZero(name), "");
    for (const std::string& name : FixedNames()) add(TCostVar::CreateZero(name), "a fixed computed variable");
}

// Adds the fixed names again through add, so this succeeds only on a set that does not hold them
// yet.
void TCostVars::ReadVars(const std::string& FileName) {
    addSheetNamesAndFixed(ReadSheetNames(FileName));
    finish();
}

// Every index rebuilt here depends on the position of each variable in vars_, so finish must run
// again after anything is added.
void TCostVars::finish() {
    DirectArray.clear();
    leadBin_.clear();
    for (std::size_t i = 0; i < vars_.size(); ++i) {
        TCostVar* v = vars_[i].get();
        // fIDX is the variable's slot in a1/a2 and in DirectArray; the chain clearing in
        // DrawDirect writes through it.
        v->fIDX = static_cast<int32_t>(i);
        // Recomputed for every variable because SpecialVars may list names that were added later.
        v->fImSpecial = IsSpecial(v->fID);
        DirectArray.push_back(v);
        leadBin_.push_back(leadBinOf(v->fID));
    }
    // The cached rows per stratum were filled for the old variable order, so they are dropped;
    // rowsFor refills them on demand.
    strata_.clear();
    otherStratum_.clear();
    yearly_.clear();
    for (std::size_t i = 0; i < vars_.size(); ++i)
        if (vars_[i]->fChangesYearly) yearly_.push_back(static_cast<int32_t>(i));
    // Must follow the fImSpecial assignment above: addSampleTargets leaves a special variable's
    // current-value column out.
    addSampleTargets();
    // Chains of mutually exclusive probability variables.
    static const char* const chains[3][3] = {{"p_tap_nine", "p_tap_annual", "p_tap_triennial"},
                                             {"p_wqp_annual", "p_wqp_triennial", "p_wqp_six_red"},
                                             {"p_bin1", "p_bin2", "p_bin3"}};
    // A chain is linked only when its first member exists; Item then throws if either later member
    // is missing.
    for (const auto& chain : chains) {
        if (!Find(chain[0])) continue;
        TCostVar& a = Item(chain[0]);
        TCostVar& b = Item(chain[1]);
        TCostVar& c = Item(chain[2]);
        a.fNext = &b;
        b.fNext = &c;
        // The last member is cleared so that a chain relinked by a second finish still ends at its
        // third member.
        c.fNext = nullptr;
    }
    chained_.clear();
    // Only the first two members of each chain have fNext set, so only they can rule out later
    // members.
    for (std::size_t i = 0; i < vars_.size(); ++i)
        if (vars_[i]->fNext) chained_.push_back(static_cast<int32_t>(i));
    plain_.clear();
    drawer_.clear();
    // Classifies each variable for the inline draws of DrawDirect. Lead-level variables stay
    // kPlainNone because they need bin retries. Same-as-baseline variables whose baseline is
    // missing, or is itself same-as-baseline, also stay kPlainNone, so they take the full
    // GetRandomValueFound path.
    for (std::size_t i = 0; i < vars_.size(); ++i) {
        const TCostVar& v = *vars_[i];
        // The variable whose row and distribution the draw takes.
        const TCostVar* d = v.fSameBaseline ? v.fBaselineVar : &v;
        uint8_t kind = kPlainNone;
        if (d && !d->fSameBaseline && leadBin_[i] == 0) {
            kind = d->fDistType == dtConstant  ? kPlainConstant
                   : d->fDistType == dtUniform ? kPlainUniform
                                               : kPlainOther;
            // The flag bits sit above the kind value; DrawDirect masks with kPlainKind to get the
            // kind back.
            if (d->fImAProb) kind |= kPlainProbability;
            if (d->fDistType == dtCustom) kind |= kPlainCustom;
        }
        plain_.push_back(kind);
        // drawer_ holds the object whose fields a plain draw writes. d is const only because it
        // was reached through a const reference.
        drawer_.push_back(kind == kPlainNone ? vars_[i].get() : const_cast<TCostVar*>(d));
    }
}

// Returns null rather than throwing; the lookup is exact and case-sensitive.
TCostVar* TCostVars::Find(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second;
}

TCostVar& TCostVars::Item(std::string_view name) const {
    TCostVar* v = Find(name);
    if (!v) throw ECostVarError("Item not found: \"" + std::string(name) + "\"");
    return *v;
}

// A linear scan comparing names without regard to ASCII case.
bool TCostVars::IsSpecial(std::string_view name) const {
    for (const std::string& s : SpecialVars)
        if (sameTextAscii(s, name)) return true;
    return false;
}

// Returns one TFoundRow per variable for the stratum, in DirectArray order, so FindRow runs once
// per stratum instead of once per draw.
const TFoundRow* TCostVars::rowsFor(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType) {
    auto fill = [&](std::vector<TFoundRow>& rows) {
        rows.resize(DirectArray.size());
        for (std::size_t i = 0; i < DirectArray.size(); ++i)
            rows[i] = DirectArray[i]->FindRow(aSz, aSrc, aLSL, aCCT, aType);
    };
    // The codes a system can have, and 0 (the state-level costing's).
    constexpr int32_t kSizes = 10, kSources = 3, kLSL = 2, kCCT = 2, kTypes = 3;
    // Codes inside these ranges, including the state-level 0s, get a cached slot. Any other
    // combination is found afresh on every call.
    const bool indexed = aSz >= 0 && aSz < kSizes && aSrc >= 0 && aSrc < kSources && aLSL >= 0 && aLSL < kLSL &&
                         aCCT >= 0 && aCCT < kCCT && aType >= 0 && aType < kTypes;
    if (!indexed) {
        fill(otherStratum_);
        // otherStratum_ is shared by all out-of-range strata, so the pointer it returns is valid
        // only until the next such call.
        return otherStratum_.data();
    }
    // Mixed-radix index. For size 3, source 1, LSL 0, CCT 1, type 1: ((3*3+1)*2+0) = 20, then
    // 20*2+1 = 41, then 41*3+1 = 124, out of 10*3*2*2*3 = 360 slots.
    const auto k = static_cast<std::size_t>((((aSz * kSources + aSrc) * kLSL + aLSL) * kCCT + aCCT) * kTypes + aType);
    // The slots are allocated on first use; finish empties them, which forces every stratum to
    // refill.
    if (strata_.empty()) strata_.resize(static_cast<std::size_t>(kSizes * kSources * kLSL * kCCT * kTypes));
    std::vector<TFoundRow>& rows = strata_[k];
    // An empty slot, or one filled before variables were added, has the wrong size and is
    // refilled.
    if (rows.size() != DirectArray.size()) fill(rows);
    return rows.data();
}

// The draw pass both fills share: every variable due this year is drawn with
// `draw`(i, v, cur, raw) → true when the value came from a saved baseline row
// (already in thousandths) rather than a fresh draw. A lead-level variable
// is redrawn until its value lies in the system's bin, at most
// MaxLeadBinTries times; a baseline value outside the bin cannot change by
// retrying. Then a chain member that came out 1 rules out every later one.
template <class Draw>
void TCostVars::DrawDirect(TDoubleArray& a1, TDoubleArray& a2, int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT,
                           int32_t aType, int32_t Yr, int32_t Bp1, int32_t Bp2, bool ForceDraw, const Draw& draw,
                           const TPlainDraw* plain) {
    // The arrays only ever grow; slots added here start at 0, so variables that are not drawn this
    // year read 0 until a full draw.
    const std::size_t n = static_cast<std::size_t>(NumVars);
    if (a1.size() < n) a1.resize(n, 0.0);
    if (a2.size() < n) a2.resize(n, 0.0);

    auto drawAt = [&](std::size_t i) {
        TCostVar* v = DirectArray[i];
        double cur = 0, raw = 0;
        if (const int bin = leadBin_[i]) {
            int32_t tries = 0;
            for (;;) {
                // tries is tested before it is incremented, so exactly MaxLeadBinTries draws are
                // made. With 3, tries 0, 1 and 2 draw, and the fourth pass throws.
                if (tries++ == MaxLeadBinTries)
                    leadBinFailure(v->fID, bin, Bp1, Bp2, aSz, aSrc, aLSL, aCCT, aType,
                                   "no draw reached it in " + std::to_string(MaxLeadBinTries) + " tries");
                const bool fromBaseline = draw(i, v, cur, raw);
                if (!fromBaseline) {
                    // A fresh draw is scaled by 1000 to the units of the bin breakpoints and
                    // stored in the variable, because the bin test and a1 read fCurValue.
                    v->fCurValue = cur * 1000;
                    v->fRawValue = raw * 1000;
                }
                if (inLeadBin(bin, v->fCurValue, Bp1, Bp2)) break;
                // A value taken from the baseline sample is the same on every retry, so it fails
                // at once rather than spending the retries.
                if (fromBaseline)
                    leadBinFailure(v->fID, bin, Bp1, Bp2, aSz, aSrc, aLSL, aCCT, aType,
                                   "the baseline sample's value " + formatGeneral(v->fCurValue) + " lies outside it");
            }
            a1[i] = v->fCurValue;
            a2[i] = raw;
        } else {
            draw(i, v, cur, raw);
            a1[i] = cur;
            a2[i] = raw;
        }
    };
    // Years after the first draw only the yearly variables, unless forced.
    if (!(Yr == 1 || ForceDraw)) {
        for (const int32_t i : yearly_) drawAt(static_cast<std::size_t>(i));
    } else if (!plain || FixedDraws || !UseSystemRandom) {
        for (std::size_t i = 0; i < DirectArray.size(); ++i) drawAt(i);
    } else {
        // Most of a full draw is variables of their own rows (plain_), the
        // constants and uniforms among them each the whole of
        // GetRandomValueFound in a few instructions: the generator's state
        // and the side's count are kept in locals through them (in memory
        // they chain every draw to the one before) and put back before any
        // other draw, which may reseed, draw through the baseline or raise,
        // and at the end. The numbers taken, the values and what the
        // variables keep are the same.
        const TFoundRow* rows = plain->rows;
        const bool probsTo01 = plain->SetProbsTo01;
        double* const cur1 = a1.data();
        double* const raw2 = a2.data();
        // The state is read once here and written back only by putBack, so any path that touches
        // the global generator must be bracketed by putBack and a reload.
        uint32_t state = globalRandSeed();
        uint32_t taken = 0;
        auto putBack = [&] {
            globalRandSeed() = state;
            // The numbers taken inline are reported for the side being drawn and the count is
            // reset, so a later putBack does not count them twice.
            RandomGiver.CountDraws(plain->IsBaseline, taken);
            taken = 0;
        };
        // No draw arms a seed: with none armed at the start, the variables'
        // own flags need not be read (their objects are only written then).
        const bool seedsArmed = TCostVar::SeedsArmed() != 0;
        for (std::size_t i = 0; i < DirectArray.size(); ++i) {
            TCostVar* v = DirectArray[i];
            const uint8_t kind = plain_[i];
            const TFoundRow& r = rows[i];
            // The variable that draws: a same-as-baseline one's draw is its
            // baseline variable's, which keeps the values too.
            TCostVar* d = drawer_[i];
            // Falls back to the full draw when the variable is not plain, when a seed is armed on
            // it or on its drawer (the reseed must happen), or when a custom row has no points (so
            // GetRandomValueFound raises its error).
            if (kind == kPlainNone || (seedsArmed && (!v->fSeedSet || !d->fSeedSet)) ||
                ((kind & kPlainCustom) && r.row && r.row->CustomPoints.empty())) [[unlikely]] {
                putBack();
                drawAt(i);
                // drawAt may have reseeded or taken numbers, so the local state is reloaded from
                // the generator.
                state = globalRandSeed();
                continue;
            }
            // Exactly one uniform is taken per plain variable, even one whose stratum has no row.
            state = nextRandState(state);
            ++taken;
            const double u = randomOfState(state);
            double cur = 0, raw = 0;
            if ((kind & kPlainKind) == kPlainOther) {
                // Distributions other than constant and uniform are drawn through the drawer's row
                // code with the number already taken, so no second number is taken.
                d->DrawOwnRow(r, u, aSz, aSrc, aLSL, aCCT, aType, probsTo01, cur, raw);
            } else {
                // A stratum without a row draws 0 for both values, matching drawFound.
                if (r.row) {
                    raw = (kind & kPlainKind) == kPlainUniform ? UniformInverse(u, r.p1, r.p2) : r.p1;
                    // Same rule as TCostVar::outcome: when probabilities are set to 0/1, a
                    // probability is 1 when u <= the drawn value. For example, u = 0.3 and a value
                    // of 0.4 give 1.
                    cur = (kind & kPlainProbability) && probsTo01 ? (u > raw ? 0.0 : 1.0) : raw;
                }
                // The drawer keeps the values as GetRandomValueFound would leave them; for a
                // variable of its own row the drawer is v itself.
                d->fCurValue = cur;
                d->fRawValue = raw;
            }
            v->fCurValue = cur;
            v->fRawValue = raw;
            cur1[i] = cur;
            raw2[i] = raw;
        }
        putBack();
    }

    // Only a variable with a later chain member can rule anything out.
    for (const int32_t i : chained_) {
        const TCostVar* v = DirectArray[static_cast<std::size_t>(i)];
        if (v->fCurValue != 1.0) continue;
        for (TCostVar* w = v->fNext; w; w = w->fNext) {
            w->fCurValue = 0;
            a1[static_cast<std::size_t>(w->fIDX)] = 0;
            a2[static_cast<std::size_t>(w->fIDX)] = 0;
        }
    }
}

// Maps each sample column name to what it feeds: a variable's current value under fID, its raw
// value under fIDR, or a caller slot. Resetting sample_ clears its layout, so the next bindSample
// rebuilds the mapping.
void TCostVars::addSampleTargets() {
    sample_ = TSampleBinding{};
    sample_.caller.assign(callerNames_.size(), -1);
    sampleTargets_.clear();
    for (std::size_t i = 0; i < vars_.size(); ++i) {
        const TCostVar& v = *vars_[i];
        const auto pos = static_cast<int32_t>(i);
        // A special variable's sample value is its outcome's probability only.
        if (!v.fImSpecial) sampleTargets_[v.fID].push_back({pos, TSampleUse::Cur});
        sampleTargets_[v.fIDR].push_back({pos, TSampleUse::Raw});
    }
    for (std::size_t k = 0; k < callerNames_.size(); ++k)
        sampleTargets_[callerNames_[k]].push_back({static_cast<int32_t>(k), TSampleUse::Caller});
}

// Returns the sample_.caller index of the first new name; the names keep their order after it.
int32_t TCostVars::AddSampleNames(const std::vector<std::string>& names) {
    const auto first = static_cast<int32_t>(callerNames_.size());
    callerNames_.insert(callerNames_.end(), names.begin(), names.end());
    addSampleTargets();
    return first;
}

// values is refreshed on every call because each sample has its own data. The column mapping is
// rebuilt only when the layout object differs from the last one bound.
const TCostVars::TSampleBinding& TCostVars::bindSample(const TNamedValues& O) {
    sample_.source = &O;
    sample_.values = O.Values().data();
    if (sample_.layout == O.Layout()) return sample_;
    sample_.layout = O.Layout();
    const TSampleLayout& layout = *sample_.layout;
    const std::size_t n = DirectArray.size();
    std::vector<TSampleEntry> at(n);
    // Caller slots whose name is missing from this layout stay at -1.
    std::fill(sample_.caller.begin(), sample_.caller.end(), -1);
    for (const auto& [name, targets] : sampleTargets_) {
        const int32_t place = layout.IndexOf(name);
        if (place < 0) continue;
        for (const TSampleTarget& t : targets) {
            const auto i = static_cast<std::size_t>(t.pos);
            switch (t.use) {
                case TSampleUse::Caller: sample_.caller[i] = place; break;
                case TSampleUse::Raw: at[i].raw = place; break;
                case TSampleUse::Cur: at[i].cur = place; break;
            }
        }
    }
    sample_.first.clear();
    sample_.later.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const TCostVar* v = DirectArray[i];
        TSampleEntry& e = at[i];
        // Special variables are kept even without a column, because FillValueArray takes a uniform
        // number for each of them.
        if (!(v->fImSpecial || e.cur >= 0 || e.raw >= 0)) continue;
        e.pos = static_cast<int32_t>(i);
        e.special = v->fImSpecial;
        sample_.first.push_back(e);
        // Year-1 entries cover every mapped variable. Forced later years exclude variables
        // stratified by LSL or CCT and variables that change yearly, which keep their fresh draws.
        if (!(v->fByLSL || v->fByCCT || v->fChangesYearly)) sample_.later.push_back(e);
    }
    return sample_;
}

void TCostVars::FillValueArray(TDoubleArray& a1, TDoubleArray& a2, int32_t aSz, int32_t aSrc, int32_t aLSL,
                               int32_t aCCT, int32_t aType, int32_t Yr, int32_t Bp1, int32_t Bp2, bool SetProbsTo01,
                               bool ForceDraw, const TNamedValues* O, bool IsBaseline) {
    // The rows are found before the draw, so the plain path and the lambda both index them by
    // DirectArray position.
    const TFoundRow* rows = rowsFor(aSz, aSrc, aLSL, aCCT, aType);
    const TPlainDraw plain{rows, SetProbsTo01, IsBaseline};
    DrawDirect(a1, a2, aSz, aSrc, aLSL, aCCT, aType, Yr, Bp1, Bp2, ForceDraw,
               [&](std::size_t i, TCostVar* v, double& cur, double& raw) {
                   v->GetRandomValueFound(rows[i], aSz, aSrc, aLSL, aCCT, aType, SetProbsTo01, cur, raw, IsBaseline);
                   // These draws never come from a baseline row, so lead-level retries always
                   // treat a failure as a fresh miss.
                   return false;
               },
               &plain);

    // The system's sample values replace the draws in the arrays only.
    if (O && (ForceDraw || Yr <= 1)) {
        const TSampleBinding& b = bindSample(*O);
        const double* values = b.values;
        // A year before 1 also uses the first-year entries.
        for (const TSampleEntry& e : Yr <= 1 ? b.first : b.later) {
            const std::size_t i = static_cast<std::size_t>(e.pos);
            if (e.special) {
                // Straight from the giver: fixed-draw mode does not apply, and
                // the number is taken even when the sample lacks the entry.
                const double u = IsBaseline ? RandomGiver.GetB() : RandomGiver.GetS();
                // The raw column holds the probability and the current value becomes its 0/1
                // outcome. With u = 0.7 and a probability of 0.6, the result is 0.
                if (e.raw >= 0) {
                    const double raw = values[e.raw];
                    a2[i] = raw;
                    a1[i] = u > raw ? 0.0 : 1.0;
                }
            } else {
                if (e.cur >= 0) a1[i] = values[e.cur];
                if (e.raw >= 0) a2[i] = values[e.raw];
            }
        }
    }
}

// No rows are passed, so DrawDirect always takes the drawAt path and every variable goes through
// GetRandomValue2.
void TCostVars::FillValueArray2(TDoubleArray& a1, TDoubleArray& a2, int32_t aSz, int32_t aSrc, int32_t aLSL,
                                int32_t aCCT, int32_t aType, int32_t Yr, int32_t Bp1, int32_t Bp2,
                                bool SetProbsTo01, bool ForceDraw, const std::vector<std::string>& BaselineCols,
                                const std::vector<std::string>& BaselineData) {
    DrawDirect(a1, a2, aSz, aSrc, aLSL, aCCT, aType, Yr, Bp1, Bp2, ForceDraw,
               [&](std::size_t, TCostVar* v, double& cur, double& raw) {
                   bool fromBaseline = false;
                   v->GetRandomValue2(aSz, aSrc, aLSL, aCCT, aType, SetProbsTo01, cur, raw, BaselineCols,
                                      BaselineData, &fromBaseline);
                   // The flag tells DrawDirect whether a lead-level value can change on retry and
                   // whether it is already scaled.
                   return fromBaseline;
               },
               nullptr);
}

void TCostVars::Calculate_pws_p_values(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                       bool SetProbsTo01, TPWS_p_valuesRec& p_values, bool GetBaseCurValue) {
    enum Field {
        fInventory, fSpecReq, fB3, fPo4Dose, fPhWph, fPhWoph, fPhWocct, fPhWpo4ph, fPercLsl, fBin1, fBin2, fBin3,
        fAdj1, fAdj2, fAdj3, fA1, fA2, fA3, fW1, fW2, fW3, fC1, fC2, fC3
    };
    // Built once. Names are matched exactly against fID, and any variable not listed here is
    // skipped.
    static const std::unordered_map<std::string, Field> names = {
        {"p_inventory", fInventory},  {"p_spec_req", fSpecReq},           {"p_b3", fB3},
        {"baselinepo4dose", fPo4Dose}, {"baselineph_wph", fPhWph},        {"baselineph_woph", fPhWoph},
        {"baselineph_wocct", fPhWocct}, {"baselineph_wpo4ph", fPhWpo4ph}, {"perc_lsl", fPercLsl},
        {"pbin1", fBin1},             {"pbin2", fBin2},                   {"pbin3", fBin3},
        {"padjbin1", fAdj1},          {"padjbin2", fAdj2},                {"padjbin3", fAdj3},
        {"p_tap_nine", fA1},          {"p_tap_annual", fA2},              {"p_tap_triennial", fA3},
        {"p_wqp_annual", fW1},        {"p_wqp_triennial", fW2},           {"p_wqp_six_red", fW3},
        {"pbaseph", fC1},             {"pbasepo4", fC2},                  {"pbasephpo4", fC3},
    };
    double A[3] = {0, 0, 0}, W[3] = {0, 0, 0}, C[3] = {0, 0, 0};

    for (TCostVar* v : DirectArray) {
        auto it = names.find(v->fID);
        if (it == names.end()) continue;
        double cur = 0, raw = 0;
        // With GetBaseCurValue, a same-as-baseline variable takes its baseline variable's current
        // values and no number is drawn. Otherwise the variable draws afresh on the baseline side.
        if (v->fSameBaseline && GetBaseCurValue) {
            if (!v->fBaselineVar)
                throw ECostVarError("Variable \"" + v->fID + "\" is marked BaselineSame but has no baseline variable");
            v->fBaselineVar->GetCurValue(cur, raw);
        } else {
            v->GetRandomValue(aSz, aSrc, aLSL, aCCT, aType, SetProbsTo01, cur, raw, true);
        }
        switch (it->second) {
            // The integer fields round the current value half to even and throw if the value
            // cannot be converted.
            case fInventory: p_values.p_inventory = roundChecked(cur, *v); break;
            case fSpecReq: p_values.p_spec_req = roundChecked(cur, *v); break;
            case fB3: p_values.p_b3 = roundChecked(cur, *v); break;
            case fPo4Dose: p_values.baselinepo4dose = roundChecked(cur, *v); break;
            case fPhWph: p_values.baselineph_wph = roundChecked(cur, *v); break;
            case fPhWoph: p_values.baselineph_woph = roundChecked(cur, *v); break;
            case fPhWocct: p_values.baselineph_wocct = roundChecked(cur, *v); break;
            case fPhWpo4ph: p_values.baselineph_wpo4ph = roundChecked(cur, *v); break;
            case fPercLsl: p_values.perc_lsl = cur; break;
            case fBin1: p_values.ppBin1 = raw; break;
            case fBin2: p_values.ppBin2 = raw; break;
            case fBin3: p_values.ppBin3 = raw; break;
            case fAdj1: p_values.ppAdjBin1 = raw; break;
            case fAdj2: p_values.ppAdjBin2 = raw; break;
            case fAdj3: p_values.ppAdjBin3 = raw; break;
            case fA1: A[0] = raw; break;
            case fA2: A[1] = raw; break;
            case fA3: A[2] = raw; break;
            case fW1: W[0] = raw; break;
            case fW2: W[1] = raw; break;
            case fW3: W[2] = raw; break;
            case fC1: C[0] = raw; break;
            case fC2: C[1] = raw; break;
            case fC3: C[2] = raw; break;
        }
    }

    // The tap and water-quality weights are normalized to sum to 1, so their raw values need not.
    // For example, 1, 1 and 2 become 0.25, 0.25 and 0.5.
    const double SA = A[0] + A[1] + A[2];
    const double SW = W[0] + W[1] + W[2];
    if (SA > 0)
        for (double& a : A) a /= SA;
    if (SW > 0)
        for (double& w : W) w /= SW;

    // The first category whose running sum exceeds u; none when u reaches the total.
    auto choose = [](const double (&weights)[3], double u) {
        double c = 0;
        for (int k = 0; k < 3; ++k) {
            c += weights[k];
            if (u < c) return k;
        }
        return -1;
    };

    p_values.p_tap_nine = p_values.p_tap_annual = p_values.p_tap_triennial = 0;
    // With all weights zero, no number is taken and all three flags stay 0.
    if (SA > 0) {
        const int k = choose(A, DrawUniform(true));
        if (k == 0) p_values.p_tap_nine = 1;
        if (k == 1) p_values.p_tap_annual = 1;
        if (k == 2) p_values.p_tap_triennial = 1;
    }
    p_values.p_wqp_annual = p_values.p_wqp_triennial = p_values.p_wqp_six_red = 0;
    if (SW > 0) {
        const int k = choose(W, DrawUniform(true));
        if (k == 0) p_values.p_wqp_annual = 1;
        if (k == 1) p_values.p_wqp_triennial = 1;
        if (k == 2) p_values.p_wqp_six_red = 1;
    }
    p_values.pbaseph = p_values.pbasepo4 = p_values.pbasephpo4 = 0;
    {
        // The C weights are not normalized and a number is always taken. With weights 0.2, 0.3 and
        // 0.1, u = 0.7 passes the sum 0.6, so none of the three is set.
        const int k = choose(C, DrawUniform(true));
        if (k == 0) p_values.pbaseph = 1;
        if (k == 1) p_values.pbasepo4 = 1;
        if (k == 2) p_values.pbasephpo4 = 1;
    }
}

double TCostVars::Calculate_p_lsl(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                  bool SetProbsTo01, bool GetBaseCurValue) {
    TCostVar* v = Find("p_lsl");
    // A missing p_lsl gives 0, whereas a missing bin_distr below throws.
    if (!v) return 0;
    double cur = 0, raw = 0;
    // The baseline variable's stored value is returned without drawing, and the cur/raw locals
    // stay unused on that path.
    if (v->fSameBaseline && GetBaseCurValue && v->fBaselineVar) return v->fBaselineVar->fCurValue;
    v->GetRandomValue(aSz, aSrc, aLSL, aCCT, aType, SetProbsTo01, cur, raw, true);
    return cur;
}

double TCostVars::Calculate_bin_distr(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                      bool SetProbsTo01, bool GetBaseCurValue) {
    TCostVar* v = Find("bin_distr");
    if (!v) throw ECostVarError("Cannot find bin_distr in Calculate_bin_distr");
    double cur = 0, raw = 0;
    if (v->fSameBaseline && GetBaseCurValue && v->fBaselineVar) return v->fBaselineVar->fCurValue;
    v->GetRandomValue(aSz, aSrc, aLSL, aCCT, aType, SetProbsTo01, cur, raw, true);
    return cur;
}

double TCostVars::Calculate_dist_lead_base(int32_t iBin, int32_t bp1, int32_t bp2, int32_t aSz, int32_t aSrc,
                                           int32_t aLSL, int32_t aCCT, int32_t aType, bool SetProbsTo01,
                                           bool GetBaseCurValue) {
    // Any other iBin gives the bare prefix as the name, so Find fails and the error names it.
    const std::string name = "dist_lead_base_bin" + ((iBin >= 1 && iBin <= 3) ? std::to_string(iBin) : "");
    TCostVar* v = Find(name);
    if (!v) throw ECostVarError("Cannot find " + name + " in Calculate_dist_lead_base");
    // The baseline's stored value is returned without a bin check; it is assumed to be already in
    // thousandths.
    if (v->fSameBaseline && GetBaseCurValue && v->fBaselineVar) return v->fBaselineVar->fCurValue;
    double cur = 0, raw = 0;
    for (int32_t tries = 0;; ++tries) {
        if (tries == MaxLeadBinTries)
            leadBinFailure(name, iBin, bp1, bp2, aSz, aSrc, aLSL, aCCT, aType,
                           "no draw reached it in " + std::to_string(MaxLeadBinTries) + " tries");
        // Each retry draws afresh on the baseline side, and the in-bin value returned is scaled by
        // 1000, as in DrawDirect.
        v->GetRandomValue(aSz, aSrc, aLSL, aCCT, aType, SetProbsTo01, cur, raw, true);
        const double value = cur * 1000;
        if (inLeadBin(iBin, value, bp1, bp2)) return value;
    }
}

double TCostVars::Calculate_Num_tap_ge_al(double numb, double prob) {
    // One number from the option side; prob and numb go to the binomial as its first two
    // parameters, the third unused.
    const double u = DrawUniform(false);
    return DistributionInverse(dtBinomial, u, prob, numb, 0);
}

void TCostVars::DrawLSLReplacementRates(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                        int32_t aYrs, const std::string& option, TDoubleArray& a1) {
    struct Range { const char* name; int32_t from, to; };
    std::vector<Range> ranges;
    // The baseline uses one rate for every year from 4 on. Options split the years: for aYrs = 30,
    // years 4..18 use one, 19..24 use two and 25..30 use three. a1 then needs at least 31 entries.
    if (option == "Baseline")
        ranges = {{"pp_lsl_replaced_one", 4, aYrs}};
    else
        ranges = {{"pp_lsl_replaced_one", 4, 18}, {"pp_lsl_replaced_two", 19, 24}, {"pp_lsl_replaced_three", 25, aYrs}};
    // Check every year the call will write before drawing anything.
    for (const Range& r : ranges)
        if (Find(r.name) && r.to >= r.from) requireYears(a1, r.to, "DrawLSLReplacementRates");
    // Years whose variable is missing keep their previous contents. Each year draws once, with
    // probabilities set to 0/1, and stores the raw value.
    for (TCostVar* v : DirectArray) {
        for (const Range& r : ranges) {
            if (v->fID != r.name) continue;
            for (int32_t y = r.from; y <= r.to; ++y) {
                double cur = 0, raw = 0;
                v->GetRandomValue(aSz, aSrc, aLSL, aCCT, aType, true, cur, raw, true);
                a1[static_cast<std::size_t>(y)] = raw;
            }
        }
    }
}

void TCostVars::DrawPp_LSL_Replaced_Vol_Pct(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                            int32_t aYrs, const std::string& /*option*/, TDoubleArray& a1) {
    TCostVar* v = Find("pp_lsl_replaced_vol_pct");
    if (!v) return;
    // Writes years 1..aYrs, so a1 needs aYrs + 1 entries; year 0 is left untouched.
    if (aYrs >= 1) requireYears(a1, aYrs, "DrawPp_LSL_Replaced_Vol_Pct");
    for (int32_t y = 1; y <= aYrs; ++y) {
        double cur = 0, raw = 0;
        v->GetRandomValue(aSz, aSrc, aLSL, aCCT, aType, true, cur, raw, true);
        // Unlike the replacement rates, this stores the current value.
        a1[static_cast<std::size_t>(y)] = cur;
    }
}

// Shared body of the three episode draws: one GetRandomValueEP per year 1..aYrs, with nEps passed
// through and the current value stored. A missing variable leaves a1 unchanged.
void TCostVars::drawEPYears(const char* name, int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                            int32_t aYrs, int32_t nEps, TDoubleArray& a1) {
    TCostVar* v = Find(name);
    if (!v) return;
    if (aYrs >= 1) requireYears(a1, aYrs, name);
    for (int32_t y = 1; y <= aYrs; ++y) {
        double cur = 0, raw = 0;
        v->GetRandomValueEP(aSz, aSrc, aLSL, aCCT, aType, nEps, true, cur, raw, true);
        a1[static_cast<std::size_t>(y)] = cur;
    }
}

void TCostVars::DrawP_Source_Chng(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                  int32_t aYrs, int32_t nEps, const std::string& /*option*/, TDoubleArray& a1) {
    drawEPYears("p_source_chng", aSz, aSrc, aLSL, aCCT, aType, aYrs, nEps, a1);
}

void TCostVars::DrawP_Source_Sig(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                 int32_t aYrs, int32_t nEps, const std::string& /*option*/, TDoubleArray& a1) {
    drawEPYears("p_source_sig", aSz, aSrc, aLSL, aCCT, aType, aYrs, nEps, a1);
}

void TCostVars::DrawP_Treat_Change(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                   int32_t aYrs, int32_t nEps, const std::string& /*option*/, TDoubleArray& a1) {
    drawEPYears("p_treat_change", aSz, aSrc, aLSL, aCCT, aType, aYrs, nEps, a1);
}

void TCostVars::ResetRandomSeeds(int32_t PWSSeed) {
    // Arms every variable, including the computed ones, so each variable's next draw reseeds from
    // PWSSeed plus its own fSeedValue.
    for (TCostVar* v : DirectArray) v->SetCustomSeed(PWSSeed);
}

}  // namespace quor
