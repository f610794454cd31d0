#pragma once
// The cost variables of one side: those described by a variable database
// (tables "InputDesc" and "InputValues"), the further names listed on the
// sheet "Data Request" of its ".xlsm" companion, and the fixed computed
// variables the costing formulas set themselves. The set's order is the
// order of creation (description rows, sheet names, fixed names); it decides
// which uniform number each variable receives, the positions of the value
// arrays and the sample builder's column order, and never changes.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/cost_var.h"
#include "common/quor_globals.h"

namespace quor {

class Dataset;

// One system's drawn characteristics (the sample builder's fixed columns).
struct TPWS_p_valuesRec {
    int32_t p_lsl = 0;
    int32_t p_inventory = 0;
    int32_t p_tap_nine = 0;
    int32_t p_tap_annual = 0;
    int32_t p_tap_triennial = 0;
    int32_t p_spec_req = 0;
    int32_t p_wqp_annual = 0;
    int32_t p_wqp_triennial = 0;
    int32_t p_wqp_six_red = 0;
    int32_t p_b3 = 0;
    int32_t pbaseph = 0;
    int32_t pbasepo4 = 0;
    int32_t pbasephpo4 = 0;
    int32_t baselinepo4dose = 0;
    int32_t baselineph_wph = 0;
    int32_t baselineph_woph = 0;
    int32_t baselineph_wocct = 0;
    int32_t baselineph_wpo4ph = 0;
    double perc_lsl = 0;
    double ppBin1 = 0;
    double ppBin2 = 0;
    double ppBin3 = 0;
    double ppAdjBin1 = 0;
    double ppAdjBin2 = 0;
    double ppAdjBin3 = 0;
};

class TCostVars {
public:
    // The 128 computed variables every set holds, in their order.
    static const std::vector<std::string>& FixedNames();
    // The special variables' comma text.
    static constexpr const char* SpecialVarsText =
        "p_sal_one,p_sal_two,p_sal_three,p_source_chng,p_treat_change,p_wqp_chng,p_lead_agg,p_copper_ale,"
        "p_lead_ale,p_source_chng,p_treat_change";
    // Tries of a lead-level redraw loop before it gives up with an error.
    static constexpr int32_t MaxLeadBinTries = 100000;

    // Builds the set from the open "InputDesc" (D) and "InputValues" (V)
    // tables and the companion workbook DataSpreadsheet. The caller keeps the
    // tables. BaselineVars: the baseline set for an option set, else null.
    TCostVars(Dataset& D, Dataset& V, const std::string& DataSpreadsheet, const TCostVars* BaselineVars);
    // The same with the companion's names already read (column 5 of "Data
    // Request" from row 3 on, in sheet order).
    TCostVars(Dataset& D, Dataset& V, const std::vector<std::string>& SheetNames, const TCostVars* BaselineVars);
    // Opens the Access database at `databasePath`, reads both tables and the
    // companion beside it (same path, extension ".xlsm"). A table without
    // rows is an error naming the database and the table.
    static std::unique_ptr<TCostVars> FromDatabase(const std::string& databasePath, const TCostVars* BaselineVars);

    TCostVars(const TCostVars&) = delete;
    TCostVars& operator=(const TCostVars&) = delete;

    // The variable of that exact name, or null.
    TCostVar* Find(std::string_view name) const;
    // The same, raising "Item not found" naming the variable.
    TCostVar& Item(std::string_view name) const;
    bool IsSpecial(std::string_view name) const;
    int32_t Count() const { return static_cast<int32_t>(DirectArray.size()); }

    // The names in column 5 of the sheet "Data Request" from row 3 on.
    static std::vector<std::string> ReadSheetNames(const std::string& FileName);
    // Adds the companion workbook's names, then the fixed computed names.
    void ReadVars(const std::string& FileName);

    // O, the system's sample values, is read at a call with Yr <= 1 and at
    // forced draws of later years, so O must not change between a system's
    // first year and its last.
    void FillValueArray(TDoubleArray& a1, TDoubleArray& a2, int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT,
                        int32_t aType, int32_t Yr, int32_t Bp1, int32_t Bp2, bool SetProbsTo01, bool ForceDraw,
                        const TNamedValues* O, bool IsBaseline);
    // Names a caller reads from each system's sample values besides the
    // variables' own, found by the same pass over the sample: returns the
    // slot of the first, the others following in order.
    int32_t AddSampleNames(const std::vector<std::string>& names);
    // Finds every variable's and caller's name in O. FillValueArray does at
    // a system's first year; SampleValue then reads O's entry for a slot (null
    // when O has none) while O keeps its names.
    void BindSample(const TNamedValues& O) { bindSample(O); }
    const TNamedValues* BoundSample() const { return sample_.source; }
    const double* SampleValue(int32_t slot) const {
        const int32_t at = sample_.caller[static_cast<std::size_t>(slot)];
        return at < 0 ? nullptr : sample_.values + at;
    }
    void FillValueArray2(TDoubleArray& a1, TDoubleArray& a2, int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT,
                         int32_t aType, int32_t Yr, int32_t Bp1, int32_t Bp2, bool SetProbsTo01, bool ForceDraw,
                         const std::vector<std::string>& BaselineCols, const std::vector<std::string>& BaselineData);
    void Calculate_pws_p_values(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                bool SetProbsTo01, TPWS_p_valuesRec& p_values, bool GetBaseCurValue);
    double Calculate_p_lsl(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType, bool SetProbsTo01,
                           bool GetBaseCurValue);
    double Calculate_bin_distr(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                               bool SetProbsTo01, bool GetBaseCurValue);
    double Calculate_dist_lead_base(int32_t iBin, int32_t bp1, int32_t bp2, int32_t aSz, int32_t aSrc, int32_t aLSL,
                                    int32_t aCCT, int32_t aType, bool SetProbsTo01, bool GetBaseCurValue);
    double Calculate_Num_tap_ge_al(double numb, double prob);
    void DrawLSLReplacementRates(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType, int32_t aYrs,
                                 const std::string& option, TDoubleArray& a1);
    void DrawPp_LSL_Replaced_Vol_Pct(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                                     int32_t aYrs, const std::string& option, TDoubleArray& a1);
    void DrawP_Source_Chng(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType, int32_t aYrs,
                           int32_t nEps, const std::string& option, TDoubleArray& a1);
    void DrawP_Source_Sig(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType, int32_t aYrs,
                          int32_t nEps, const std::string& option, TDoubleArray& a1);
    void DrawP_Treat_Change(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType, int32_t aYrs,
                            int32_t nEps, const std::string& option, TDoubleArray& a1);
    void ResetRandomSeeds(int32_t PWSSeed);

    // Number of variables created: the length the value arrays need.
    int32_t NumVars = 0;
    // Names of the special variables: sorted, no duplicates, compared
    // without regard to ASCII case.
    std::vector<std::string> SpecialVars;
    // All variables in the set's order; DirectArray[i]->fIDX == i.
    std::vector<TCostVar*> DirectArray;
    // One line per variable and stratum whose parameters lie outside their
    // distribution's domain (kept and drawn as given), for the run log;
    // FromDatabase puts the database's name in front of each.
    std::vector<std::string> Warnings;

private:
    // Every position's row for the stratum of these characteristics
    // (TCostVar::FindRow), found once per stratum: the rows do not change
    // once the set is built.
    const TFoundRow* rowsFor(int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType);

    // What a full draw of FillValueArray needs to take the short way for
    // the positions that allow it (plain_).
    struct TPlainDraw {
        const TFoundRow* rows = nullptr;  // rowsFor's
        bool SetProbsTo01 = false;
        bool IsBaseline = false;
    };
    template <class Draw>
    void DrawDirect(TDoubleArray& a1, TDoubleArray& a2, int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT,
                    int32_t aType, int32_t Yr, int32_t Bp1, int32_t Bp2, bool ForceDraw, const Draw& draw,
                    const TPlainDraw* plain);
    void build(Dataset& D, Dataset& V, const std::vector<std::string>& SheetNames, const TCostVars* BaselineVars);
    void add(std::unique_ptr<TCostVar> v, const std::string& context);
    void addSheetNamesAndFixed(const std::vector<std::string>& SheetNames);
    void finish();
    void drawEPYears(const char* name, int32_t aSz, int32_t aSrc, int32_t aLSL, int32_t aCCT, int32_t aType,
                     int32_t aYrs, int32_t nEps, TDoubleArray& a1);

    // One position's entries in a system's sample values: places in the
    // values of the bound sample (-1 for no entry).
    struct TSampleEntry {
        int32_t pos = 0;
        bool special = false;  // takes a number from the giver whether or not it has an entry
        int32_t cur = -1;
        int32_t raw = -1;
    };
    // Where the variables' and callers' names lie in a sample's layout. Every
    // record of one file shares its layout, so the names are matched once
    // per file, not once per system; values are read by place at each use.
    struct TSampleBinding {
        const TNamedValues* source = nullptr;
        const double* values = nullptr;  // source's values
        std::shared_ptr<const TSampleLayout> layout;
        std::vector<TSampleEntry> first;  // every special variable and every variable with an entry
        std::vector<TSampleEntry> later;  // of those, the ones neither by LSL, by CCT nor yearly
        std::vector<int32_t> caller;      // by slot (AddSampleNames)
    };
    // What a sample name feeds: its variable's current value (an ordinary
    // variable named so), raw values (variables named so less "_r"), or a
    // caller's name (AddSampleNames), by position or slot.
    enum class TSampleUse : uint8_t { Cur, Raw, Caller };
    struct TSampleTarget {
        int32_t pos = 0;
        TSampleUse use = TSampleUse::Cur;
    };
    const TSampleBinding& bindSample(const TNamedValues& O);

    std::vector<std::unique_ptr<TCostVar>> vars_;
    std::vector<int> leadBin_;      // per position: 1..3 for the lead-level variables, else 0
    std::vector<int32_t> yearly_;   // positions of the variables drawn in every year
    std::vector<int32_t> chained_;  // positions of the variables with a later chain member
    // Per position, how its draw may go the short way (DrawDirect): not at
    // all (0: by lead level, or through a baseline variable that is itself
    // same-as-baseline or missing), or by the row of the variable that
    // draws (its own, or its baseline variable's) as a constant, a uniform
    // or any other draw (TCostVar::DrawOwnRow), with flags for a drawing
    // variable that is a probability and for custom points (whose row may
    // have none, which raises).
    enum : uint8_t {
        kPlainNone = 0,
        kPlainConstant = 1,
        kPlainUniform = 2,
        kPlainOther = 3,
        kPlainKind = 3,  // the mask of the three
        kPlainProbability = 4,
        kPlainCustom = 8
    };
    std::vector<uint8_t> plain_;
    // Per position, the variable whose row a short-way draw takes (the
    // variable or its baseline variable), read without touching the first.
    std::vector<TCostVar*> drawer_;
    // By stratum index (rowsFor), each filled when first drawn; a stratum
    // outside the indexed codes is found again for every call.
    std::vector<std::vector<TFoundRow>> strata_;
    std::vector<TFoundRow> otherStratum_;
    void addSampleTargets();
    TSampleBinding sample_;
    std::unordered_map<std::string, std::vector<TSampleTarget>> sampleTargets_;
    std::vector<std::string> callerNames_;  // by slot
    std::unordered_map<std::string, TCostVar*> byName_;
};

}  // namespace quor
