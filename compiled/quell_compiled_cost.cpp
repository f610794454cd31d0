/*
 * Holds per-step bounds-checked stores for compiled cost evaluators: doubles, flags with
 * process-wide version numbers, and flags per year and step. It reads the counted rows of a
 * workbook's "Steps" sheet and folds their formula texts into an FNV-1a fingerprint. That
 * fingerprint is compared with the one an evaluator carries, and any difference yields a run-log
 * message. The evaluator base zeroes its five value stores for one kind of step by cached runs of
 * equal state flags, rebuilt only when the flag store's version changes. Its virtual operations
 * raise AbstractError unless a derived class supplies them.
 */
#include "compiled/quell_compiled_cost.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>

#include "platform/numtext.h"
#include "platform/workbook.h"

namespace quor {

namespace {

std::string boundText(int step, int upperBound) {
    return "step number " + std::to_string(step) + " is outside the compiled-cost stores (0.." +
           std::to_string(upperBound) + ")";
}

// This must run before any sizing: a negative bound cast to size_t wraps, so -1 would silently
// give an empty store.
void checkUpperBound(int upperBound) {
    if (upperBound < 0)
        throw CompiledCostError("the compiled-cost stores need an upper bound of 0 or more, not " +
                                std::to_string(upperBound));
}

}  // namespace

TQuellValueStore::TQuellValueStore(int upperBound) {
    checkUpperBound(upperBound);
    // One entry more than the bound, so upperBound() recovers it as size - 1; a bound of 305 gives
    // 306 entries, 0..305.
    values_.assign(static_cast<std::size_t>(upperBound) + 1, 0.0);
}

std::size_t TQuellValueStore::index(int step) const {
    if (step < 0 || static_cast<std::size_t>(step) >= values_.size())
        throw CompiledCostError(boundText(step, upperBound()));
    return static_cast<std::size_t>(step);
}

TQuellValueStoreFlag::TQuellValueStoreFlag(int upperBound) {
    checkUpperBound(upperBound);
    flags_.assign(static_cast<std::size_t>(upperBound) + 1, 0);
}

std::uint64_t TQuellValueStoreFlag::nextVersion() {
    // A single counter shared by every flag store, starting at 1, so two stores never share a
    // version and none reaches the all-ones value _Reset starts from.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

std::size_t TQuellValueStoreFlag::index(int step) const {
    if (step < 0 || static_cast<std::size_t>(step) >= flags_.size())
        throw CompiledCostError(boundText(step, upperBound()));
    return static_cast<std::size_t>(step);
}

TQuellCalcYearStore::TQuellCalcYearStore(int upperBound) : upperBound_(upperBound) {
    checkUpperBound(upperBound);
    // There are 101 year rows of upperBound + 1 flags; a bound of 305 gives 101 * 306 = 30906
    // bytes.
    flags_.assign(static_cast<std::size_t>(kMaxYear + 1) * (static_cast<std::size_t>(upperBound) + 1), 0);
}

std::size_t TQuellCalcYearStore::index(int year, int step) const {
    if (year < 0 || year > kMaxYear)
        throw CompiledCostError("year " + std::to_string(year) +
                                " is outside the compiled-cost year store (0.." + std::to_string(kMaxYear) + ")");
    if (step < 0 || step > upperBound_) throw CompiledCostError(boundText(step, upperBound_));
    // Row-major by year: with a bound of 305, year 2 and step 3 land at 2 * 306 + 3 = 615.
    return static_cast<std::size_t>(year) * (static_cast<std::size_t>(upperBound_) + 1) +
           static_cast<std::size_t>(step);
}

// ---------------------------------------------------------------------------

std::string CompiledCostFingerprint::describe() const {
    std::string s = std::to_string(stepCount) + " steps, state steps";
    if (stateSteps.empty()) s += " none";
    for (auto n : stateSteps) s += " " + std::to_string(n);
    static const char* digits = "0123456789abcdef";
    std::string hex(16, '0');
    // The most significant nibble goes first: i = 15 fills hex[0] from bits 60..63, so the text
    // reads like the 0x literal the generator writes.
    for (int i = 15; i >= 0; --i) hex[static_cast<std::size_t>(15 - i)] = digits[(formulaHash >> (4 * i)) & 0xF];
    return s + ", formulas " + hex;
}

std::vector<CompiledStepRow> readCompiledStepRows(const std::string& workbookPath) {
    auto book = Workbook::open(workbookPath);
    return readCompiledStepRows(*book);
}

std::vector<CompiledStepRow> readCompiledStepRows(Workbook& wb) {
    Workbook* book = &wb;
    book->selectSheet("Steps");
    std::vector<CompiledStepRow> rows;
    const int last = book->lastRow();
    // The step number counts only kept rows, so skipped rows leave no gaps, while row keeps the
    // sheet row for messages.
    int step = 0;
    for (int r = 2; r <= last; ++r) {
        const std::string c1 = book->cellText(r, 1);
        const std::string c2 = book->cellText(r, 2);
        // Rows missing column 1 or 2, or whose column 2 starts with "#", are neither counted nor
        // numbered.
        if (c1.empty() || c2.empty() || c2.front() == '#') continue;
        CompiledStepRow row;
        row.row = r;
        row.step = step++;
        row.name = c2;
        row.isState = book->cellText(r, 9) == "State";
        const bool keepsHours = book->cellText(r, 16) == "Y";
        for (int col : {4, 5, 6, 8}) {
            // When column 16 is not exactly "Y", column 6 is skipped entirely: no value cell is
            // recorded for it and hours stays empty.
            if (col == 6 && !keepsHours) continue;
            const CellValue v = book->cellValue(r, col);
            const std::string shown = book->cellText(r, col);
            // Only number and truth-value cells are recorded, because a text cell's formula is its
            // own text and needs no value check.
            if (v.kind == CellValue::Kind::Number || v.kind == CellValue::Kind::Boolean)
                row.valueCells.push_back({col, v.kind == CellValue::Kind::Boolean, v.number, shown});
            std::string text = trim(shown);
            switch (col) {
                case 4: row.probability = std::move(text); break;
                case 5: row.totalCost = std::move(text); break;
                case 6: row.hours = std::move(text); break;
                default: row.om = std::move(text); break;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string shownValueProblem(const CompiledValueCell& cell) {
    if (cell.isBoolean)
        return "the cell holds the truth value " + cell.shown +
               ", which is no formula (the formula engine reads it as a word of its own, the compiled "
               "evaluator as a variable); write a number or a formula as text";
    // The general form is what the cell shows without a format; a plain
    // decimal text that reads as the same 15-digit number adds nothing.
    const auto expected = parseDouble(formatGeneral(cell.value));
    const std::string shown = trim(cell.shown);
    // Any other character, such as the "/" of a date or the brackets of a negative value, makes
    // the text not plain, so the check below fails and a message is returned.
    const bool plain = !shown.empty() && shown.find_first_not_of("+-.0123456789eE") == std::string::npos;
    const auto read = plain ? parseDouble(shown) : std::nullopt;
    if (expected && read && *read == *expected) return {};
    return "the cell holds the number " + formatGeneral(cell.value) + " but shows " + quotedValue(cell.shown) +
           ", which does not read as that number; give the cell the General format or write the formula as text";
}

void CompiledCostFingerprintBuilder::mix(std::string_view field) {
    // Length first, so that texts moving between fields change the hash.
    auto byte = [this](unsigned char b) {
        hash_ ^= b;
        hash_ *= 1099511628211ull;  // FNV-1a prime
    };
    const auto n = static_cast<std::uint32_t>(field.size());
    // The length goes in as four bytes, least significant first; "ab" mixes 02 00 00 00 then 'a'
    // 'b', so ("ab", "") and ("a", "b") hash differently.
    for (int i = 0; i < 4; ++i) byte(static_cast<unsigned char>((n >> (8 * i)) & 0xFF));
    for (char c : field) byte(static_cast<unsigned char>(c));
}

void CompiledCostFingerprintBuilder::addStep(bool isState, std::string_view probability,
                                             std::string_view totalCost, std::string_view hours,
                                             std::string_view om) {
    // The step number is taken before the increment, so state steps are numbered from 0 like
    // CompiledStepRow::step.
    if (isState) states_.push_back(steps_);
    // The kind letter is hashed too, so a changed state flag also changes formulaHash.
    mix(isState ? "S" : "O");
    mix(probability);
    mix(totalCost);
    mix(hours);
    mix(om);
    ++steps_;
}

CompiledCostFingerprint CompiledCostFingerprintBuilder::result() const {
    CompiledCostFingerprint f;
    f.stepCount = steps_;
    f.stateSteps = states_;
    f.formulaHash = hash_;
    return f;
}

CompiledCostFingerprint fingerprintOfRows(const std::vector<CompiledStepRow>& rows) {
    CompiledCostFingerprintBuilder b;
    for (const auto& r : rows) b.addStep(r);
    return b.result();
}

CompiledCostFingerprint fingerprintOfWorkbook(const std::string& workbookPath) {
    return fingerprintOfRows(readCompiledStepRows(workbookPath));
}

CompiledCostCheck compareFingerprints(const CompiledCostBookInfo& carried, const CompiledCostFingerprint& loaded,
                                      const std::string& loadedWorkbook) {
    CompiledCostCheck check;
    const auto& mine = carried.fingerprint;
    // The defaulted equality compares the count, the state steps and the hash together.
    if (mine == loaded) {
        check.matches = true;
        return check;
    }
    std::string what;
    // The count is checked first, then the state steps, then the hash, so the message names the
    // coarsest difference.
    if (mine.stepCount != loaded.stepCount)
        what = "it has " + std::to_string(loaded.stepCount) + " steps, the evaluator " + std::to_string(mine.stepCount);
    else if (mine.stateSteps != loaded.stateSteps)
        what = "its state steps differ";
    else
        what = "its formulas differ";
    check.message = "The compiled " + asciiLower(carried.book) + " evaluator was generated from \"" +
                    carried.workbook + "\" (" + mine.describe() + "), not from \"" + loadedWorkbook +
                    "\" (" + loaded.describe() + "): " + what +
                    "; its steps are priced with the formula engine.";
    return check;
}

// ---------------------------------------------------------------------------

TQuellCompiledCost::TQuellCompiledCost(int upperBound)
    : _CalcCost(upperBound),
      _Cost(upperBound),
      _Hours(upperBound),
      _OM(upperBound),
      _Labor(upperBound),
      _ImAState(upperBound),
      _YearOK(upperBound),
      TotEval(0) {}

void TQuellCompiledCost::_Reset(bool aState) {
    // This runs before every priced year: the steps of a kind lie in a few
    // runs, found once while the state flags stay as they are (the generated
    // constructor sets them) and each cleared as a block.
    if (runsVersion_ != _ImAState.version()) {
        const int n = upperBound();  // every store and the flags hold n + 1 entries
        const std::uint8_t* state = _ImAState.data();
        for (auto& r : runs_) r.clear();
        // This splits 0..n into maximal runs of equal flags; the flags 0 0 1 1 0 give the
        // non-state runs [0,2) and [4,5) and the state run [2,4).
        for (int i = 0; i <= n;) {
            int j = i + 1;
            while (j <= n && state[j] == state[i]) ++j;
            runs_[state[i] != 0 ? 1 : 0].push_back({i, j});
            i = j;
        }
        // Recording the version means later calls skip the scan until some set() on _ImAState
        // changes it.
        runsVersion_ = _ImAState.version();
    }
    double* stores[] = {_CalcCost.data(), _Cost.data(), _Hours.data(), _OM.data(), _Labor.data()};
    for (const TStepRun& r : runs_[aState ? 1 : 0])
        for (double* s : stores) std::fill(s + r.first, s + r.last, 0.0);
}

// The base evaluator supplies none of these; calling one on an object whose class does not
// override it throws.
void TQuellCompiledCost::_LoadVars() { throw AbstractError(); }
void TQuellCompiledCost::_SetVarPointer(const std::string&, const double*) { throw AbstractError(); }
void TQuellCompiledCost::_Evaluate(int) { throw AbstractError(); }
void TQuellCompiledCost::_EvaluateState(int) { throw AbstractError(); }
std::string TQuellCompiledCost::_DumpVars() { throw AbstractError(); }
const CompiledCostBookInfo& TQuellCompiledCost::bookInfo() const { throw AbstractError(); }

CompiledCostCheck TQuellCompiledCost::checkWorkbook(const std::string& path) const {
    // The workbook at path is opened and read on every call, and bookInfo() throws in the plain
    // base before anything is compared.
    return compareFingerprints(bookInfo(), fingerprintOfWorkbook(path), path);
}

}  // namespace quor
