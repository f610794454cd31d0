#pragma once
// Copies a baseline sample (TSourceSample) or an option sample
// (TOptionSample) into a new sample for a new variable database, line by
// line: a column whose variable is listed as differing is drawn again from
// the new database, every variable only the new database has is drawn and
// appended as a new column, and every other field is copied as text. The
// option copy also writes the five same-as-baseline columns from the new
// baseline sample, found by system key (the PWSID less one trailing
// lower-case letter), so a baseline record and its option records keep
// equal values for them.
//
// The source is read as UTF-8 unless a byte-order mark says otherwise; the
// new sample is UTF-8 without a mark, CR LF line ends, fields joined by ","
// without quoting. It goes to a temporary file beside the target and
// replaces the target only when complete.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/sample_text.h"
#include "platform/string_list.h"
#include "platform/textio.h"

namespace quor {

class TCostVars;

// A source sample that cannot be copied. The message starts with the
// system's own text ("Mismatch data and column labels", "Could not resolve
// variable: " + label, ...) and names the file and line.
class ESampleCopyError : public ESampleFileError {
public:
    using ESampleFileError::ESampleFileError;
};

// The five variables whose option values must equal the baseline's, in the
// order of the saved record's fields.
inline constexpr std::array<const char*, 5> BaselineSameVariableNames = {
    "cost_pickup_samp", "numb_ha", "numb_quor_other_org", "pp_hh_return_samp", "cost_commercial_lab"};

// The texts one baseline record got in the five same-as-baseline columns.
struct TBaselineSavedValues {
    std::string PWSId2;  // the system key
    std::string cost_pickup_samp;
    std::string numb_ha;
    std::string numb_quor_other_org;
    std::string pp_hh_return_samp;
    std::string cost_commercial_lab;

    // Field k (0..4) in the order of BaselineSameVariableNames.
    std::string& Field(int k);
    const std::string& Field(int k) const;
};

using TBaselineSavedDictionary = std::map<std::string, TBaselineSavedValues>;

// The system key of a PWSID: less its last character when that is a
// lower-case letter ("WI123a" and "WI123" both give "WI123"; "WI123A" stays).
std::string SystemKey(const std::string& pwsid);

// What the two copies share: the borrowed lists and variable sets, the paths
// and the header's labels.
class TSampleCopyBase {
public:
    virtual ~TSampleCopyBase() = default;

    std::string Filename;        // the source sample
    TStringList SLColNames;      // the source header's labels (split at commas only)
    const TStringList* slDiffVariables = nullptr;          // borrowed
    const TStringList* slNewVariables = nullptr;           // borrowed, sorted
    const TCostVars* SourceCostVars = nullptr;             // borrowed; not drawn from
    TCostVars* NewCostVars = nullptr;                      // borrowed; every draw comes from here
    std::string NewSample;                                 // the new sample
    const TStringList* slBaselineSameVariables = nullptr;  // borrowed: the five names

    // Writes the new sample to its temporary file and returns the writer,
    // not yet committed: the caller commits it (or drops it, which leaves no
    // file and any earlier file of that name as it was).
    std::unique_ptr<ReplacingTextWriter> writeSample();
    // Writes the new sample and puts it in place.
    void makeSample();

protected:
    TSampleCopyBase();
    // The baseline copy saves the five texts and draws from the baseline
    // stream; the option copy writes the five texts it is lent and draws
    // from the option stream.
    virtual bool IsBaseline() const = 0;
    // The saved records: filled by the baseline copy, read by the option
    // copy (null: no baseline records, every saved text empty).
    virtual TBaselineSavedDictionary* SavedValues() = 0;
};

class TSourceSample : public TSampleCopyBase {
public:
    TSourceSample() = default;
    // Created and owned; filled by the copy, one record per system key.
    TBaselineSavedDictionary dctBaselineSavedValues;

protected:
    bool IsBaseline() const override { return true; }
    TBaselineSavedDictionary* SavedValues() override { return &dctBaselineSavedValues; }
};

class TOptionSample : public TSampleCopyBase {
public:
    TOptionSample() = default;
    // Borrowed from the baseline copy of the same Make Sample.
    TBaselineSavedDictionary* dctBaselineSavedValues = nullptr;

protected:
    bool IsBaseline() const override { return false; }
    TBaselineSavedDictionary* SavedValues() override { return dctBaselineSavedValues; }
};

}  // namespace quor
