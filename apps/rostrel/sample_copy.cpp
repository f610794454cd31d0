/*
 * Copies one source sample into a new sample. writeSample reads the header once and decides a
 * ColumnPlan for each column: copy the text, draw it again, or take it from a saved baseline
 * record. It then reads each record, parses its fixed fields, applies the plan, appends one drawn
 * value per new variable, and writes the line. The baseline copy saves its five same-as-baseline
 * texts under each system key, and the option copy, run afterwards, reads them back. Errors are
 * thrown with the file and line before the writer is returned, so the target is never replaced.
 */
#include "apps/rostrel/sample_copy.h"

#include "common/cost_vars.h"
#include "platform/numtext.h"

namespace quor {

namespace {

std::string where(int64_t line, const std::string& file) {
    return "line " + std::to_string(line) + " of " + file;
}

// Returns the label's position among the five names (0..4), compared with sameTextAscii. It
// returns -1 for any other label and can be used directly as the index for Field.
int fiveIndexOf(const std::string& label) {
    for (int k = 0; k < static_cast<int>(BaselineSameVariableNames.size()); ++k)
        if (sameTextAscii(label, BaselineSameVariableNames[static_cast<size_t>(k)])) return k;
    return -1;
}

// What happens to one column of every record, decided once from the header.
struct ColumnPlan {
    // Copy is the default, so a column in neither list keeps its text.
    enum Kind { Copy, Draw, FromSaved } kind = Copy;
    int five = -1;         // 0..4 for a same-as-baseline column
    int rawColumn = -1;    // Draw of a probability variable: its "_r" column
    TCostVar* var = nullptr;  // Draw: null when the new set lacks the label
};

// The six fields every record is read by.
struct RecordLabels {
    // Column positions of the header labels, resolved once for every record.
    int popCat, sourceWater, lsl, cct, systemType, pwsid;
};

}  // namespace

std::string& TBaselineSavedValues::Field(int k) {
    // The order matches BaselineSameVariableNames. Any index outside 0..4 throws instead of
    // returning a field.
    switch (k) {
        case 0: return cost_pickup_samp;
        case 1: return numb_ha;
        case 2: return numb_quor_other_org;
        case 3: return pp_hh_return_samp;
        case 4: return cost_commercial_lab;
        default: throw std::out_of_range("TBaselineSavedValues field " + std::to_string(k));
    }
}

const std::string& TBaselineSavedValues::Field(int k) const {
    // Reuses the non-const overload, which only returns a reference and changes nothing.
    return const_cast<TBaselineSavedValues*>(this)->Field(k);
}

std::string SystemKey(const std::string& pwsid) {
    // Only one trailing lower-case letter is removed, so "WI123ab" gives "WI123a"; an empty PWSID
    // stays empty.
    if (!pwsid.empty() && pwsid.back() >= 'a' && pwsid.back() <= 'z') return pwsid.substr(0, pwsid.size() - 1);
    return pwsid;
}

TSampleCopyBase::TSampleCopyBase() {
    // Column labels are looked up without regard to case, in header order.
    SLColNames.SetCaseSensitive(false);
}

// Writes and commits in one step. MakeSample calls writeSample instead so it can hold back both
// commits.
void TSampleCopyBase::makeSample() { writeSample()->commit(); }

std::unique_ptr<ReplacingTextWriter> TSampleCopyBase::writeSample() {
    // These four pointers are the ones the copy uses; SourceCostVars is not read here.
    if (!NewCostVars || !slDiffVariables || !slNewVariables || !slBaselineSameVariables)
        throw std::logic_error("Sample copy of " + Filename + " started without its variable set and lists");
    const bool baseline = IsBaseline();
    TBaselineSavedDictionary* saved = SavedValues();
    // Clearing drops keys left from an earlier run on the same object. For an option copy the
    // dictionary may be null and is only read.
    if (baseline) saved->clear();

    TSampleLineReader lines(Filename);
    auto out = std::make_unique<ReplacingTextWriter>(NewSample, TextEncoding::Utf8);

    std::string header;
    // With no header, none of the required labels is found, so the first labelIndex call throws.
    if (!lines.next(header)) header.clear();
    SLColNames.Clear();
    const std::vector<std::string> labels = splitAtCommas(header);
    for (const std::string& l : labels) SLColNames.Add(l);

    auto labelIndex = [&](const char* label) {
        const int i = SLColNames.IndexOf(label);
        if (i < 0)
            throw ESampleCopyError("Column \"" + std::string(label) + "\" not found in the header (" +
                                       where(1, Filename) + ")",
                                   Filename, 1);
        return i;
    };
    const RecordLabels fixed{labelIndex("PopCat"), labelIndex("SourceWater"), labelIndex("LSL"),
                             labelIndex("CCT"),    labelIndex("SystemType"),  labelIndex("PWSID")};

    std::vector<ColumnPlan> plan(labels.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        ColumnPlan& c = plan[i];
        // A same-as-baseline column by the lent list; its saved field by name.
        if (slBaselineSameVariables && slBaselineSameVariables->IndexOf(labels[i]) >= 0) c.five = fiveIndexOf(labels[i]);
        // In an option copy a same-as-baseline column always takes the saved text, even when it is
        // also listed as differing. In a baseline copy such a column can be drawn, and the drawn
        // text is then saved.
        if (!baseline && c.five >= 0) {
            c.kind = ColumnPlan::FromSaved;
        } else if (slDiffVariables->IndexOf(labels[i]) >= 0) {
            c.kind = ColumnPlan::Draw;
            c.var = NewCostVars->Find(labels[i]);
            // If the header has no "_r" column, rawColumn stays -1 and the raw value is dropped.
            if (c.var && c.var->fImAProb) c.rawColumn = SLColNames.IndexOf(labels[i] + "_r");
        }
    }
    std::vector<TCostVar*> newVars;
    std::vector<std::string> newNames;
    for (int i = 0; i < slNewVariables->Count(); ++i) {
        newNames.push_back(slNewVariables->Strings(i));
        // An unresolved new variable stays null and only throws at the first record's draw, so a
        // sample with no records still copies.
        newVars.push_back(NewCostVars->Find(newNames.back()));
    }

    std::string headerOut = header;
    // New variables are added at the end, in the order of slNewVariables.
    for (const std::string& n : newNames) headerOut += "," + n;
    out->writeLine(headerOut);

    // Line of each saved key, for the duplicate-key message.
    std::map<std::string, int64_t> keyLines;
    std::string line;
    while (lines.next(line)) {
        const int64_t lineNo = lines.lineNumber();
        std::vector<std::string> row = splitAtCommas(line);
        // Fields are split at every comma with no quoting, so a quoted comma inside a field makes
        // this count differ.
        if (row.size() != labels.size())
            throw ESampleCopyError("Mismatch data and column labels: " + where(lineNo, Filename) + " has " +
                                       std::to_string(row.size()) + " fields, the header " +
                                       std::to_string(labels.size()),
                                   Filename, lineNo);
        auto intField = [&](int i) {
            const std::string& text = row[static_cast<size_t>(i)];
            auto v = parseInt32(text);
            if (!v)
                throw ESampleCopyError("'" + text + "' is not a valid integer value: column \"" +
                                           labels[static_cast<size_t>(i)] + "\", " + where(lineNo, Filename),
                                       Filename, lineNo);
            return *v;
        };
        const int32_t size = intField(fixed.popCat);
        const std::string& srcText = row[static_cast<size_t>(fixed.sourceWater)];
        // As the sample builder classifies it: anything but ground water is surface water.
        const int32_t src = srcText == "Ground water" || srcText == "GW" ? 1 : 2;
        const int32_t lsl = intField(fixed.lsl);
        const int32_t cct = intField(fixed.cct);
        const int32_t type = intField(fixed.systemType);
        const std::string pwsid = row[static_cast<size_t>(fixed.pwsid)];

        TBaselineSavedValues rec;
        rec.PWSId2 = SystemKey(pwsid);
        const TBaselineSavedValues* lent = nullptr;
        // With no dictionary, or no saved record for this key, lent stays null and the saved
        // columns are written empty.
        if (!baseline && saved) {
            auto it = saved->find(rec.PWSId2);
            if (it != saved->end()) lent = &it->second;
        }

        // raw receives the raw value, and the baseline flag chooses the baseline or the option
        // stream.
        auto draw = [&](TCostVar* var, const std::string& label, double& raw) {
            if (!var)
                throw ESampleCopyError("Could not resolve variable: " + label + " (" + where(lineNo, Filename) + ")",
                                       Filename, lineNo);
            double cur = 0;
            var->GetRandomValue(size, src, lsl, cct, type, /*SetProbsTo01=*/true, cur, raw, baseline);
            return cur;
        };

        // Raw texts are written after the column loop so they win over whatever the loop put into
        // an "_r" column, including a draw or a saved text.
        std::vector<std::pair<int, std::string>> rawTexts;
        for (size_t i = 0; i < row.size(); ++i) {
            const ColumnPlan& c = plan[i];
            switch (c.kind) {
                case ColumnPlan::FromSaved:
                    row[i] = lent ? lent->Field(c.five) : std::string();
                    break;
                case ColumnPlan::Draw: {
                    double raw = 0;
                    row[i] = formatGeneral(draw(c.var, labels[i], raw));
                    // The raw value goes with the current one, so a reader that
                    // takes a probability from its "_r" column sees the redraw.
                    if (c.rawColumn >= 0) rawTexts.emplace_back(c.rawColumn, formatGeneral(raw));
                    break;
                }
                case ColumnPlan::Copy:
                    break;
            }
            // The baseline copy saves the column's final text, whether it was drawn or copied.
            if (baseline && c.five >= 0) rec.Field(c.five) = row[i];
        }
        for (auto& [col, text] : rawTexts) row[static_cast<size_t>(col)] = std::move(text);
        // Draw order is fixed: drawn columns left to right, then new variables in list order. With
        // the fixed seed, the same inputs give the same values.
        for (size_t k = 0; k < newVars.size(); ++k) {
            double raw = 0;
            row.push_back(formatGeneral(draw(newVars[k], newNames[k], raw)));
        }

        if (baseline) {
            // Keys are compared after SystemKey, so "WI123a" and "WI123b" both give "WI123". In a
            // baseline sample the second of them throws, naming both lines.
            auto [it, added] = keyLines.emplace(rec.PWSId2, lineNo);
            if (!added)
                throw ESampleCopyError("Duplicates not allowed: system key \"" + rec.PWSId2 + "\" of " +
                                           where(lineNo, Filename) + " was already read at line " +
                                           std::to_string(it->second),
                                       Filename, lineNo);
            (*saved)[rec.PWSId2] = std::move(rec);
        }

        std::string text;
        // Fields are joined with commas and no quoting, matching how they were split.
        for (size_t i = 0; i < row.size(); ++i) {
            if (i) text += ',';
            text += row[i];
        }
        out->writeLine(text);
    }
    // The writer is returned uncommitted; dropping it leaves the target as it was.
    return out;
}

}  // namespace quor
