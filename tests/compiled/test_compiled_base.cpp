// The evaluator base: stores, bounds, reset per kind, abstract operations,
// and the fingerprint with its comparison.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compiled/quell_compiled_cost.h"

namespace quor {
namespace {

// A new evaluator with bound 30 has 31 slots per store, indices 0 through 30. Every slot is zero,
// no step is flagged as a state, and no year from 0 to 100 is marked for any step. The ASSERT
// inside the year loop leaves the test at the first set bit instead of reporting up to 101
// failures per step.
TEST(CompiledCostBase, NewObjectIsAllZero) {
    TQuellCompiledCost cc(30);
    EXPECT_EQ(cc.upperBound(), 30);
    EXPECT_EQ(cc.TotEval, 0);
    for (int i = 0; i <= 30; ++i) {
        EXPECT_EQ(cc._CalcCost[i], 0.0);
        EXPECT_EQ(cc._Cost[i], 0.0);
        EXPECT_EQ(cc._Hours[i], 0.0);
        EXPECT_EQ(cc._OM[i], 0.0);
        EXPECT_EQ(cc._Labor[i], 0.0);
        EXPECT_FALSE(cc._ImAState[i]);
        for (int y = 0; y <= 100; ++y) ASSERT_FALSE(cc._YearOK.get(y, i));
    }
}

// With bound 12, the valid steps are 0..12. Negative and oversized indices must throw
// CompiledCostError on every access path: a read, a write, a const read, a flag read and set, and
// both year-flag calls. Years are checked against 0..100 separately from the step.
TEST(CompiledCostBase, EveryIndexAndYearIsChecked) {
    TQuellCompiledCost cc(12);
    const std::vector<int> badSteps = {-1, 13, 1092, -1000};
    for (int s : badSteps) {
        SCOPED_TRACE(s);
        EXPECT_THROW((void)cc._Cost[s], CompiledCostError);
        EXPECT_THROW(cc._OM[s] = 1.0, CompiledCostError);
        EXPECT_THROW((void)static_cast<const TQuellCompiledCost&>(cc)._Hours[s], CompiledCostError);
        EXPECT_THROW((void)cc._ImAState[s], CompiledCostError);
        EXPECT_THROW(cc._ImAState.set(s, true), CompiledCostError);
        EXPECT_THROW(cc._YearOK.set(1, s, true), CompiledCostError);
        EXPECT_THROW((void)cc._YearOK.get(1, s), CompiledCostError);
    }
    for (int y : {-1, 101, 1000}) {
        SCOPED_TRACE(y);
        EXPECT_THROW(cc._YearOK.set(y, 0, true), CompiledCostError);
        EXPECT_THROW((void)cc._YearOK.get(y, 0), CompiledCostError);
    }
    // The edges themselves are inside.
    cc._Cost[12] = 1.5;
    cc._YearOK.set(100, 12, true);
    cc._YearOK.set(0, 0, true);
    EXPECT_EQ(cc._Cost[12], 1.5);
    EXPECT_TRUE(cc._YearOK.get(100, 12));
    EXPECT_TRUE(cc._YearOK.get(0, 0));
    // The neighbours of a set bit stay false, so each (year, step) pair is a bit of its own:
    // setting (100, 12) leaves (99, 12) and (100, 11) unset.
    EXPECT_FALSE(cc._YearOK.get(99, 12));
    EXPECT_FALSE(cc._YearOK.get(100, 11));
    // The message names the index and the bounds.
    try {
        (void)cc._Cost[13];
        // This is reached only if the out-of-range read returned instead of throwing.
        FAIL();
    } catch (const CompiledCostError& e) {
        EXPECT_NE(std::string(e.what()).find("13"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("0..12"), std::string::npos);
    }
    // Bound 0 is legal and gives one slot per store; only a negative bound is refused.
    EXPECT_THROW(TQuellCompiledCost(-1), CompiledCostError);
    EXPECT_NO_THROW(TQuellCompiledCost(0));
}

// A plain base evaluator carries no book. Each of the six operations a generated book supplies
// throws AbstractError with exactly that text. A call that returns is recorded with ADD_FAILURE
// and the loop goes on, so all six calls are tried.
TEST(CompiledCostBase, PlainBaseRaisesAbstractError) {
    TQuellCompiledCost cc(3);
    double x = 1;
    const std::vector<std::function<void()>> calls = {
        [&] { cc._LoadVars(); },
        [&] { cc._SetVarPointer("a", &x); },
        [&] { cc._Evaluate(1); },
        [&] { cc._EvaluateState(1); },
        [&] { (void)cc._DumpVars(); },
        [&] { (void)cc.bookInfo(); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        try {
            calls[i]();
            ADD_FAILURE() << "no error";
        } catch (const AbstractError& e) {
            EXPECT_STREQ(e.what(), "Abstract Error");
        }
    }
}

// _Reset(kind) zeroes all five stores only at the steps whose state flag equals kind. With states
// {0, 4, 9}, _Reset(true) clears those three steps and _Reset(false) clears the other seven. Year
// flags and TotEval survive both kinds.
TEST(CompiledCostBase, ResetClearsOnlyTheGivenKind) {
    TQuellCompiledCost cc(9);
    const std::vector<int> states = {0, 4, 9};
    for (int s : states) cc._ImAState.set(s, true);
    auto fill = [&] {
        for (int i = 0; i <= 9; ++i) {
            cc._CalcCost[i] = 10 + i;
            cc._Cost[i] = 20 + i;
            cc._Hours[i] = 30 + i;
            cc._OM[i] = 40 + i;
            cc._Labor[i] = 50 + i;
        }
    };
    cc._YearOK.set(5, 4, true);
    cc._YearOK.set(7, 2, true);
    cc.TotEval = 77;
    for (bool kind : {false, true}) {
        SCOPED_TRACE(kind);
        // Refilling before each kind keeps the second pass from seeing zeros left by the first.
        fill();
        cc._Reset(kind);
        for (int i = 0; i <= 9; ++i) {
            const bool isState = i == 0 || i == 4 || i == 9;
            const bool cleared = isState == kind;
            EXPECT_EQ(cc._CalcCost[i], cleared ? 0.0 : 10 + i) << i;
            EXPECT_EQ(cc._Cost[i], cleared ? 0.0 : 20 + i) << i;
            EXPECT_EQ(cc._Hours[i], cleared ? 0.0 : 30 + i) << i;
            EXPECT_EQ(cc._OM[i], cleared ? 0.0 : 40 + i) << i;
            EXPECT_EQ(cc._Labor[i], cleared ? 0.0 : 50 + i) << i;
        }
        EXPECT_TRUE(cc._YearOK.get(5, 4));
        EXPECT_TRUE(cc._YearOK.get(7, 2));
        EXPECT_EQ(cc.TotEval, 77);
    }
}

// ---------------------------------------------------------------------------

struct StepText {
    // One row as the builder takes it: the state flag, then the probability, cost, hours and O&M
    // texts.
    bool state;
    std::string p, c, h, o;
};

// The rows go to the builder in vector order, so step indices in the result follow the vector.
CompiledCostFingerprint fingerprintOf(const std::vector<StepText>& steps) {
    CompiledCostFingerprintBuilder b;
    for (const auto& s : steps) b.addStep(s.state, s.p, s.c, s.h, s.o);
    return b.result();
}

TEST(CompiledCostFingerprint, EveryFieldOfEveryStepCounts) {
    const std::vector<StepText> base = {
        {true, "", "hrs * rate_js", "", ""},
        {false, "p_tap", "n * (h * r + lab)", "n * h", ""},
        {false, "", "a", "", "b"},
    };
    // Step 0 is the only row with the state flag set, hence stateSteps {0}.
    const auto f0 = fingerprintOf(base);
    EXPECT_EQ(f0.stepCount, 3);
    EXPECT_EQ(f0.stateSteps, std::vector<std::int32_t>{0});
    EXPECT_EQ(f0, fingerprintOf(base));  // the same rows, the same fingerprint

    using Change = std::function<void(std::vector<StepText>&)>;
    // The two "text moved" cases keep the joined text of all fields unchanged ("a" + "b" versus ""
    // + "ab"). The hash must therefore mark field and step boundaries, not just hash the
    // concatenation. The last case shows the hash keeps letter case.
    const std::vector<std::pair<const char*, Change>> changes = {
        {"state flag", [](auto& s) { s[2].state = true; }},
        {"probability", [](auto& s) { s[1].p = "p_tap2"; }},
        {"cost", [](auto& s) { s[0].c = "hrs * rate_js * 1"; }},
        {"hours", [](auto& s) { s[1].h = ""; }},
        {"O&M", [](auto& s) { s[2].o = "b + 0"; }},
        {"text moved between fields", [](auto& s) { s[2].c = ""; s[2].o = "ab"; }},
        {"text moved to the next step", [](auto& s) { s[2].c = ""; s[1].o = "a"; }},
        {"steps swapped", [](auto& s) { std::swap(s[1], s[2]); }},
        {"step added", [](auto& s) { s.push_back({false, "", "", "", ""}); }},
        {"step removed", [](auto& s) { s.pop_back(); }},
        {"case of a name", [](auto& s) { s[2].c = "A"; }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        auto steps = base;
        change(steps);
        const auto f = fingerprintOf(steps);
        // The hash itself must change even where the step count or state list would already tell
        // the books apart.
        EXPECT_NE(f, f0);
        EXPECT_NE(f.formulaHash, f0.formulaHash);
    }
}

TEST(CompiledCostFingerprint, EmptyBookAndDescription) {
    const auto f = fingerprintOf({});
    EXPECT_EQ(f.stepCount, 0);
    EXPECT_TRUE(f.stateSteps.empty());
    // FNV-1a of nothing is its offset basis.
    EXPECT_EQ(f.formulaHash, 0xcbf29ce484222325ull);
    // The hash is written as 16 lower-case hex digits with leading zeros, and an empty state list
    // as "none".
    EXPECT_EQ(f.describe(), "0 steps, state steps none, formulas cbf29ce484222325");
    CompiledCostFingerprint g{305, {0, 1, 2, 3}, 0x00000000000000ffull};
    EXPECT_EQ(g.describe(), "305 steps, state steps 0 1 2 3, formulas 00000000000000ff");
}

TEST(CompiledCostFingerprint, ComparisonSaysWhatDiffers) {
    CompiledCostBookInfo carried{"BASELINE", "data/Baseline_costing_inputs.xlsx", 3, 5, {3, {0}, 0x1234}};
    struct Case {
        CompiledCostFingerprint loaded;
        bool matches;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{3, {0}, 0x1234}, true, ""},
        {{4, {0}, 0x1234}, false, "it has 4 steps, the evaluator 3"},
        {{3, {0, 2}, 0x1234}, false, "its state steps differ"},
        {{3, {0}, 0x1235}, false, "its formulas differ"},
    };
    for (const auto& c : cases) {
        // Every refusal must quote both paths, name the book and say that the costing falls back
        // to the formula engine. A match leaves the message empty.
        const auto check = compareFingerprints(carried, c.loaded, "/runs/other.xlsx");
        EXPECT_EQ(check.matches, c.matches);
        if (c.matches) {
            EXPECT_TRUE(check.message.empty());
            continue;
        }
        EXPECT_NE(check.message.find(c.says), std::string::npos) << check.message;
        EXPECT_NE(check.message.find("\"data/Baseline_costing_inputs.xlsx\""), std::string::npos) << check.message;
        EXPECT_NE(check.message.find("\"/runs/other.xlsx\""), std::string::npos) << check.message;
        EXPECT_NE(check.message.find("baseline"), std::string::npos) << check.message;
        EXPECT_NE(check.message.find("priced with the formula engine"), std::string::npos) << check.message;
    }
}

}  // namespace
}  // namespace quor
