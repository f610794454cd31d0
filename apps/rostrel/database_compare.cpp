/*
 * Compares a source and a new variable database as text. TableText reads an "InputDesc" or
 * "InputValues" table whole, groups its rows by case-folded "ID_Name", and rows are compared field
 * by field by position. LoadAndCompareDatabases opens both databases, refuses tables whose column
 * lists differ in name or order, builds both TCostVars sets, and then lets FindDifferentVariables
 * fill the difference lists. A comparison error raised inside FindDifferentVariables is raised
 * again with both paths appended. FindNewVariables runs separately, on the built variable sets.
 */
#include "apps/rostrel/database_compare.h"

#include <unordered_map>
#include <vector>

#include "common/cost_vars.h"
#include "platform/access.h"
#include "platform/message_sink.h"
#include "platform/numtext.h"
#include "platform/paths.h"

namespace quor {

namespace {

// A table read whole, every field as text, so rows can be found by
// identifier and compared by position.
struct TableText {
    // Each row holds one field per entry of columns, in the same order, and rows keep table order.
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;

    explicit TableText(Dataset& d) : name(d.tableName()), columns(d.fieldNames()) {
        // Walks the dataset from its first record to eof, reading every field by name as text.
        for (d.first(); !d.eof(); d.next()) {
            std::vector<std::string> row;
            row.reserve(columns.size());
            for (const std::string& c : columns) row.push_back(d.fieldText(c));
            rows.push_back(std::move(row));
        }
    }

    // The first column whose name matches without regard to ASCII case wins; a missing column
    // raises, naming the table.
    size_t column(const std::string& label) const {
        for (size_t i = 0; i < columns.size(); ++i)
            if (sameTextAscii(columns[i], label)) return i;
        throw EDatabaseCompareError("Column \"" + label + "\" not found in table \"" + name + "\"");
    }

    // Row positions per identifier, the identifier folded to lower case.
    std::unordered_map<std::string, std::vector<size_t>> rowsById(size_t idColumn) const {
        std::unordered_map<std::string, std::vector<size_t>> m;
        // Rows are appended in table order, so the k-th source row of an identifier meets the k-th
        // new row; "Abc" and "ABC" share one key.
        for (size_t r = 0; r < rows.size(); ++r) m[asciiLower(rows[r][idColumn])].push_back(r);
        return m;
    }
};

bool sameRow(const std::vector<std::string>& source, const std::vector<std::string>& changed) {
    // Only the source's length is walked: a field missing from changed counts as empty, and extra
    // fields of changed are ignored, so {"a",""} equals {"a"}.
    for (size_t i = 0; i < source.size(); ++i)
        if (source[i] != (i < changed.size() ? changed[i] : std::string())) return false;
    return true;
}

std::string joinColumns(const std::vector<std::string>& cols) {
    std::string s;
    // {"A","B"} becomes "A, B".
    for (const std::string& c : cols) s += (s.empty() ? "" : ", ") + c;
    return s;
}

}  // namespace

void MakeIdentifierList(TStringList& list) {
    list.SetCaseSensitive(false);
    list.SetDuplicates(TDuplicates::dupIgnore);
    list.SetSorted(true);
}

void CheckSameColumns(const Dataset& source, const std::string& sourceName, const Dataset& changed,
                      const std::string& newName) {
    const std::vector<std::string> a = source.fieldNames();
    const std::vector<std::string> b = changed.fieldNames();
    // The sizes are checked first so the loop indexes both lists safely; names match without case,
    // but order matters, so columns A,B against B,A are refused.
    bool same = a.size() == b.size();
    for (size_t i = 0; same && i < a.size(); ++i) same = sameTextAscii(a[i], b[i]);
    if (!same)
        throw EDatabaseCompareError("The table \"" + source.tableName() + "\" has other columns in " + newName +
                                    " than in " + sourceName + " (" + joinColumns(b) + " against " +
                                    joinColumns(a) + "); the databases are compared column by column");
}

void FindDifferentVariables(Dataset& SourceDesc, Dataset& SourceValues, bool IsBaseline, TStringList& slDiffVariables,
                            TStringList& slBaselineSame, Dataset& NewValues, Dataset& NewDesc,
                            const TMemoLines& memo) {
    // All four tables are read completely before any comparison; a missing "ID_Name" column raises
    // before any list is touched.
    const TableText srcDesc(SourceDesc), newDesc(NewDesc), srcValues(SourceValues), newValues(NewValues);
    const size_t srcId = srcDesc.column("ID_Name");
    const size_t newId = newDesc.column("ID_Name");
    // The index is built once and used both for definitions and for the "BaselineSame" look-up.
    const auto newDescById = newDesc.rowsById(newId);

    // Definitions: the first new row of the identifier, whatever its case.
    for (const auto& row : srcDesc.rows) {
        const std::string& id = row[srcId];
        auto it = newDescById.find(asciiLower(id));
        if (it == newDescById.end()) {
            // An identifier the new database lacks is reported and not listed as different from
            // its definition; its values are still compared below.
            showMessage("Could not locate: " + id);
            continue;
        }
        // Only the first new row of an identifier is compared; later rows with the same identifier
        // are ignored.
        if (!sameRow(row, newDesc.rows[it->second.front()])) slDiffVariables.Add(id);
    }

    // Values: the rows of each identifier, in table order, matched by order.
    const auto srcValuesById = srcValues.rowsById(srcValues.column("ID_Name"));
    const auto newValuesById = newValues.rowsById(newValues.column("ID_Name"));
    // The static empty list lets an identifier that is absent on one side compare as zero rows, so
    // 3 source rows against none differs.
    static const std::vector<size_t> none;
    // Iterating the source "InputDesc" again means values of an identifier missing from that table
    // are never compared.
    for (const auto& row : srcDesc.rows) {
        const std::string& id = row[srcId];
        const std::string key = asciiLower(id);
        auto s = srcValuesById.find(key);
        auto n = newValuesById.find(key);
        const std::vector<size_t>& a = s == srcValuesById.end() ? none : s->second;
        const std::vector<size_t>& b = n == newValuesById.end() ? none : n->second;
        // Values given for more or fewer strata change the variable even when
        // every shared row is equal.
        bool differs = a.size() != b.size();
        for (size_t k = 0; !differs && k < a.size(); ++k)
            differs = !sameRow(srcValues.rows[a[k]], newValues.rows[b[k]]);
        // An identifier already added by the definition pass relies on the list's duplicate
        // setting, as set by MakeIdentifierList, to appear once.
        if (differs) slDiffVariables.Add(id);
    }

    // The memo covers the whole list, including entries that were in it before this call, in the
    // list's own order.
    for (int i = 0; i < slDiffVariables.Count(); ++i) memo("Different: " + slDiffVariables[i]);

    // The baseline pass never looks up "BaselineSame", so a baseline database need not have that
    // column.
    if (IsBaseline) return;
    const size_t sameCol = newDesc.column("BaselineSame");
    for (int i = 0; i < slDiffVariables.Count(); ++i) {
        const std::string id = slDiffVariables[i];
        auto it = newDescById.find(asciiLower(id));
        if (it == newDescById.end()) continue;
        // Only an exact "Y" counts; "y" or "Yes" does not.
        if (newDesc.rows[it->second.front()][sameCol] == "Y") {
            slBaselineSame.Add(id);
            memo("Baseline same: " + id);
        }
    }
}

void FindNewVariables(const TCostVars& SourceVars, const TCostVars& NewVars, TStringList& slNewVariables,
                      const TMemoLines& memo) {
    for (const TCostVar* v : NewVars.DirectArray)
        if (!SourceVars.Find(v->fID)) slNewVariables.Add(v->fID);
    // As with the differences, the memo lines cover every entry in the list, not just those added
    // by this call.
    for (int i = 0; i < slNewVariables.Count(); ++i) memo("New: " + slNewVariables[i]);
}

TComparedDatabases::TComparedDatabases() = default;
TComparedDatabases::~TComparedDatabases() = default;
TComparedDatabases::TComparedDatabases(TComparedDatabases&&) noexcept = default;
TComparedDatabases& TComparedDatabases::operator=(TComparedDatabases&&) noexcept = default;

TComparedDatabases LoadAndCompareDatabases(bool IsBaseline, const std::string& SourceDatabase,
                                           const std::string& NewDatabase, TStringList& slDiffVariables,
                                           TStringList& slBaselineSame, const TMemoLines& memo) {
    const std::string srcPath = nativePath(SourceDatabase);
    const std::string newPath = nativePath(NewDatabase);
    auto srcDb = AccessDatabase::open(srcPath);
    auto srcDesc = srcDb->openTable("InputDesc");
    auto srcValues = srcDb->openTable("InputValues");
    auto newDb = AccessDatabase::open(newPath);
    auto newDesc = newDb->openTable("InputDesc");
    auto newValues = newDb->openTable("InputValues");
    // The layouts are checked before either variable set is built, so a mismatch is refused before
    // any TCostVars work is done.
    CheckSameColumns(*srcDesc, srcPath, *newDesc, newPath);
    CheckSameColumns(*srcValues, srcPath, *newValues, newPath);

    TComparedDatabases result;
    // The companion path swaps the extension, so "base.accdb" gives "base.xlsm".
    result.SourceVars = std::make_unique<TCostVars>(*srcDesc, *srcValues, changeFileExt(srcPath, ".xlsm"), nullptr);
    result.NewVars = std::make_unique<TCostVars>(*newDesc, *newValues, changeFileExt(newPath, ".xlsm"), nullptr);
    // Only errors raised by the comparison get the two paths appended; errors from opening the
    // databases or building the variable sets pass through unchanged.
    try {
        FindDifferentVariables(*srcDesc, *srcValues, IsBaseline, slDiffVariables, slBaselineSame, *newValues,
                               *newDesc, memo);
    } catch (const EDatabaseCompareError& e) {
        throw EDatabaseCompareError(std::string(e.what()) + " (comparing " + srcPath + " with " + newPath + ")");
    }
    // Only the variable sets outlive this call; the database and table handles are released when
    // it returns.
    return result;
}

}  // namespace quor
