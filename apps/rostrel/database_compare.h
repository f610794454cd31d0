#pragma once
// Comparison of a source and a new variable database: which variables'
// definitions differ (their "InputDesc" row or their "InputValues" rows,
// field by field, by position, as text) and which variables only the new
// database has. The findings go into sorted lists that keep each
// identifier once, and into memo lines for the window.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/string_list.h"

namespace quor {

class Dataset;
class TCostVars;

using TMemoLines = std::function<void(const std::string&)>;

// Two databases that cannot be compared (different columns, a column the
// comparison needs missing). The message names both databases and the table.
class EDatabaseCompareError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A sorted list that keeps each identifier once and finds it without regard
// to case: the kind of list every finding goes into.
void MakeIdentifierList(TStringList& list);

// Refuses two tables of one name whose columns differ in name or order:
// they are compared by position, so a shifted column would compare
// unrelated fields. `sourceName` and `newName` name the two databases.
void CheckSameColumns(const Dataset& source, const std::string& sourceName, const Dataset& changed,
                      const std::string& newName);

// Adds to slDiffVariables every identifier of the source "InputDesc" whose
// row differs from the new database's row of the same identifier (looked up
// without regard to case) or whose "InputValues" rows differ (filtered on
// "ID_Name" without regard to case, matched by order; a different number of
// rows differs). An identifier the new database lacks is reported through
// the message sink with "Could not locate: ". Then the memo gets
// "Different: " + identifier for the whole list; in the option pass
// (IsBaseline false) each listed identifier whose new "BaselineSame" is
// exactly "Y" also goes to slBaselineSame with the line "Baseline same: ".
void FindDifferentVariables(Dataset& SourceDesc, Dataset& SourceValues, bool IsBaseline, TStringList& slDiffVariables,
                            TStringList& slBaselineSame, Dataset& NewValues, Dataset& NewDesc,
                            const TMemoLines& memo);

// Adds every identifier of the new set that the source set lacks (compared
// exactly) to slNewVariables, then the memo line "New: " + identifier for
// every identifier in the list.
void FindNewVariables(const TCostVars& SourceVars, const TCostVars& NewVars, TStringList& slNewVariables,
                      const TMemoLines& memo);

// Opens both databases by path, refuses differing table layouts, builds
// both variable sets (each without a baseline set, with its ".xlsm"
// companion) and runs FindDifferentVariables on their tables.
struct TComparedDatabases {
    std::unique_ptr<TCostVars> SourceVars;
    std::unique_ptr<TCostVars> NewVars;
    TComparedDatabases();
    ~TComparedDatabases();
    TComparedDatabases(TComparedDatabases&&) noexcept;
    TComparedDatabases& operator=(TComparedDatabases&&) noexcept;
};
TComparedDatabases LoadAndCompareDatabases(bool IsBaseline, const std::string& SourceDatabase,
                                           const std::string& NewDatabase, TStringList& slDiffVariables,
                                           TStringList& slBaselineSame, const TMemoLines& memo);

}  // namespace quor
