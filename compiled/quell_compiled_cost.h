#pragma once
// The compiled evaluators' common base: per-step value stores, the reset per
// kind of step and the evaluation counter. The evaluators themselves are
// generated from the costing-logic workbooks (compiled/evaluators/) and
// override the five operations; the base only raises "Abstract Error".
//
// Also here: the rows of a "Steps" sheet as a compiled evaluator sees them,
// and the fingerprint that tells whether a carried evaluator was generated
// from the workbook a run loads.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quor {

class Workbook;

// An index outside a store, a year outside 0..100, a bad fingerprint input.
class CompiledCostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Calling one of the five operations on an object whose class does not
// supply it.
class AbstractError : public CompiledCostError {
public:
    AbstractError() : CompiledCostError("Abstract Error") {}
};

// One double per step number, 0..upperBound. Every index is checked; the
// generated code writes through data() at indices fixed when it was
// generated, which a static check in the generated unit keeps below the bound.
class TQuellValueStore {
public:
    explicit TQuellValueStore(int upperBound);
    int upperBound() const { return static_cast<int>(values_.size()) - 1; }
    double operator[](int step) const { return values_[index(step)]; }
    double& operator[](int step) { return values_[index(step)]; }
    double* data() noexcept { return values_.data(); }
    const double* data() const noexcept { return values_.data(); }

private:
    std::size_t index(int step) const;
    std::vector<double> values_;
};

// One flag per step number, 0..upperBound.
class TQuellValueStoreFlag {
public:
    explicit TQuellValueStoreFlag(int upperBound);
    int upperBound() const { return static_cast<int>(flags_.size()) - 1; }
    bool operator[](int step) const { return flags_[index(step)] != 0; }
    void set(int step, bool value) {
        flags_[index(step)] = value ? 1 : 0;
        version_ = nextVersion();
    }
    const std::uint8_t* data() const noexcept { return flags_.data(); }
    // Changes with every set(), so that what is worked out from the flags
    // can be kept until they change. Versions are unique in the process, so
    // a store assigned from another one has a version of its own.
    std::uint64_t version() const noexcept { return version_; }

private:
    std::size_t index(int step) const;
    static std::uint64_t nextVersion();
    std::vector<std::uint8_t> flags_;
    std::uint64_t version_ = nextVersion();
};

// One flag per year 0..100 and step number 0..upperBound.
class TQuellCalcYearStore {
public:
    static constexpr int kMaxYear = 100;
    explicit TQuellCalcYearStore(int upperBound);
    int upperBound() const { return upperBound_; }
    bool get(int year, int step) const { return flags_[index(year, step)] != 0; }
    void set(int year, int step, bool value) { flags_[index(year, step)] = value ? 1 : 0; }

private:
    std::size_t index(int year, int step) const;
    int upperBound_;
    std::vector<std::uint8_t> flags_;
};

// What identifies the formulas a compiled evaluator was generated from: the
// number of steps, the state steps and a hash over every text that decides a
// store (the trimmed probability, total-cost and O&M formulas, the hours
// formula where column 16 keeps it, and the state flag, step by step).
struct CompiledCostFingerprint {
    std::int32_t stepCount = 0;
    std::vector<std::int32_t> stateSteps;
    std::uint64_t formulaHash = 0;

    bool operator==(const CompiledCostFingerprint&) const = default;
    // "305 steps, state steps 0 1 2 3, formulas 0123456789abcdef".
    std::string describe() const;
};

// A formula cell (column 4, 5, 6 or 8) that holds a number or a truth value
// instead of text. Its formula is the text the cell shows, which a number
// format can make differ from the value the workbook's author typed.
struct CompiledValueCell {
    int column = 0;
    bool isBoolean = false;
    double value = 0.0;  // the number; a truth value as 1/0
    std::string shown;   // the cell's displayed text
};

// Empty when the text the cell shows reads as the cell's own value (the
// number at the 15 significant digits of the general form, in any plain
// decimal form: "2.00" for 2 is fine); otherwise why not, e.g. a number
// formatted "0.00" (1.005 shows "1.01"), a date ("5/11/2009" reads as a
// division), brackets for a negative value or a truth value ("TRUE").
std::string shownValueProblem(const CompiledValueCell& cell);

// One counted row of a "Steps" sheet, as the compiled evaluators use it.
struct CompiledStepRow {
    int row = 0;       // sheet row, from 2
    int step = 0;      // number among the counted rows, from 0
    std::string name;  // column 2 as displayed
    bool isState = false;      // column 9 exactly "State"
    std::string probability;   // column 4, trimmed
    std::string totalCost;     // column 5, trimmed
    std::string hours;         // column 6, trimmed, only when column 16 is exactly "Y"
    std::string om;            // column 8, trimmed
    // The formula cells above (hours only when kept) that hold a number or
    // a truth value rather than text.
    std::vector<CompiledValueCell> valueCells;
};

// The counted rows of the sheet "Steps": rows 2 to the last used row whose
// columns 1 and 2 are not empty and whose column 2 does not begin with "#".
// Throws WorkbookError (platform/workbook.h) for a missing workbook or sheet.
std::vector<CompiledStepRow> readCompiledStepRows(const std::string& workbookPath);
// The same on a workbook already open (its sheet "Steps" gets selected), for
// a reader that wants the rows' other columns too without opening it twice.
std::vector<CompiledStepRow> readCompiledStepRows(Workbook& book);

// Builds a fingerprint from counted rows in step order.
class CompiledCostFingerprintBuilder {
public:
    // The texts as the rows above hold them (trimmed; hours empty unless kept).
    void addStep(bool isState, std::string_view probability, std::string_view totalCost,
                 std::string_view hours, std::string_view om);
    void addStep(const CompiledStepRow& row) {
        addStep(row.isState, row.probability, row.totalCost, row.hours, row.om);
    }
    CompiledCostFingerprint result() const;

private:
    void mix(std::string_view field);
    std::int32_t steps_ = 0;
    std::vector<std::int32_t> states_;
    std::uint64_t hash_ = 14695981039346656037ull;  // FNV-1a offset basis
};

CompiledCostFingerprint fingerprintOfRows(const std::vector<CompiledStepRow>& rows);
CompiledCostFingerprint fingerprintOfWorkbook(const std::string& workbookPath);

// What a workbook's generated evaluator carries about its book.
struct CompiledCostBookInfo {
    std::string book;      // "BASELINE" or "OPTION"
    std::string workbook;  // the workbook's path as given to the generator
    int stepCount = 0;
    int identifierCount = 0;
    CompiledCostFingerprint fingerprint;
};

// The outcome of comparing a carried evaluator with the workbook a run loads.
struct CompiledCostCheck {
    bool matches = false;
    // Empty when it matches; otherwise one run-log line saying what differs
    // and that the workbook's steps are priced with the formula engine.
    std::string message;
};

CompiledCostCheck compareFingerprints(const CompiledCostBookInfo& carried,
                                      const CompiledCostFingerprint& loaded,
                                      const std::string& loadedWorkbook);

class TQuellCompiledCost {
public:
    // create: every store 0, every flag false, TotEval 0. upperBound is the
    // largest step number the stores hold (the larger book's step count).
    explicit TQuellCompiledCost(int upperBound);
    virtual ~TQuellCompiledCost() = default;
    TQuellCompiledCost(const TQuellCompiledCost&) = delete;
    TQuellCompiledCost& operator=(const TQuellCompiledCost&) = delete;

    int upperBound() const { return _Cost.upperBound(); }

    // Zeroes the five value stores at every index whose state flag equals aState.
    void _Reset(bool aState);

    virtual void _LoadVars();
    virtual void _SetVarPointer(const std::string& name, const double* pd);
    virtual void _Evaluate(int Yr);
    virtual void _EvaluateState(int Yr);
    virtual std::string _DumpVars();
    // The book the evaluator was generated from (not an operation of the
    // plain base: raises "Abstract Error" there too).
    virtual const CompiledCostBookInfo& bookInfo() const;

    // Whether this evaluator was generated from the workbook at `path`.
    CompiledCostCheck checkWorkbook(const std::string& path) const;

    TQuellValueStore _CalcCost;
    TQuellValueStore _Cost;
    TQuellValueStore _Hours;
    TQuellValueStore _OM;
    TQuellValueStore _Labor;
    TQuellValueStoreFlag _ImAState;
    TQuellCalcYearStore _YearOK;
    std::int64_t TotEval = 0;

private:
    // The runs [first, last) of the step numbers of each kind (state, not
    // state) that _Reset clears, as of the _ImAState version they were made at.
    struct TStepRun {
        int first, last;
    };
    std::vector<TStepRun> runs_[2];
    std::uint64_t runsVersion_ = ~std::uint64_t{0};
};

}  // namespace quor
