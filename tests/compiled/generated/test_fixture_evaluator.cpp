// The evaluator the build generates from tests/fixtures/compiled/
// fixture_Baseline_steps.xlsx and fixture_option_steps.xlsx with the
// program's template (see tests/compiled/CMakeLists.txt). Expected values are
// worked out by hand from fixture_baseline_steps.csv and fixture_option_steps.csv.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "compiled/quor_compiled_cost.h"

namespace quor {
namespace {

const std::string kFixtures = std::string(QUOR_FIXTURES_DIR) + "/compiled/";
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// 2^53, above which not every integer fits in a double; bound to "big" and expected in the dump as
// 9.00719925474099E15.
constexpr double k2p53 = 9007199254740992.0;

// NaN equals only NaN; otherwise plain ==, so 0.0 and -0.0 count as equal.
bool same(double a, double b) { return std::isnan(a) ? std::isnan(b) : a == b; }

// The names of the baseline fixture, as a workbook user might write them,
// with values; every name is bound by its address in this map.
struct Bound {
    // std::map nodes keep their addresses while the map lives, so the pointers bind hands out stay
    // valid and a later vars.v["P_GATE"] = 0 reaches the next evaluation without rebinding. The
    // keys mix letter cases and include C and C++ keywords and library names; the dump shows them
    // all in lower case.
    std::map<std::string, double> v = {
        {"P_GATE", 1},   {"c_val", 3},    {"O_Val", 4},   {"s_var", 5},     {"rate_js", 60},   {"a", 2},
        {"B", 7},        {"c", 0.25},     {"h_rate", 11}, {"h_hours", 13},  {"x9997", 1},      {"Cost_A", 10},
        {"x1", 700},     {"big", k2p53},  {"zero", 0},    {"p_state", 1},   {"s_hours", 17},   {"AND", 1},
        {"or", 2},       {"not", 3},      {"xor", 4},     {"int", 8},       {"class", 1},      {"errno", 2},
        {"tmpdir", 3},   {"null", 4},     {"eof", 5},     {"__x", 6},       {"_y", 7},         {"assert", 8},
        {"stdin", 9},    {"P_tmpdir", 10}, {"One", 1},
    };
    // Each name is bound as written; the evaluator matches it regardless of letter case, as
    // BindingByNameInAnyCase shows.
    void bind(TQuellCompiledCost& cc) {
        for (auto& [name, value] : v) cc._SetVarPointer(name, &value);
    }
};

// Expected stores of one step; expectStep also requires its labor entry to be 0.
struct StepValues {
    int step;
    double calc, cost, om, hours;
};

// Ordinary steps with every gate open (P_GATE 1).
const std::vector<StepValues> kOrdinary = {
    {0, 1, 6, 5, 0},        {1, 0, 0, 0, 0},      {3, 0, 0.5, 10, 0},      {4, 0, 9, -14, 0},
    {5, 0, 11, 0, 26},      {6, 0, 11, 0, 0},     {7, 0, 11, 0, 0},        {8, 1, 11, 0, 13},
    {9, 0, 9998, 9997, 0},  {10, 0, 22, 10, 0},   {11, 0, 6.5, 55, 0},     {12, 0, 1, 1, 0},
    {14, 1, 0, 0, 0},       {15, 0, 9.75, -5, 0}, {16, 0, 1, 0, 0},        {17, 0, kInf, kNaN, 0},
    {18, 0, 1002.5, 0, 0},
};
// Steps 2 and 13 are the baseline state steps, filled by _EvaluateState and left alone by
// _Evaluate.
const std::vector<StepValues> kState = {{2, 0, 300, 0, 0}, {13, 1, 10, 0, 17}};

// Uses same(), so the NaN expected for step 17's O&M passes.
void expectStep(const TQuellCompiledCost& cc, const StepValues& s) {
    SCOPED_TRACE(s.step);
    EXPECT_TRUE(same(cc._CalcCost[s.step], s.calc)) << cc._CalcCost[s.step];
    EXPECT_TRUE(same(cc._Cost[s.step], s.cost)) << cc._Cost[s.step];
    EXPECT_TRUE(same(cc._OM[s.step], s.om)) << cc._OM[s.step];
    EXPECT_TRUE(same(cc._Hours[s.step], s.hours)) << cc._Hours[s.step];
    EXPECT_EQ(cc._Labor[s.step], 0.0);
}

// Plain EXPECT_EQ: a NaN entry fails here, while -0.0 passes.
void expectZero(const TQuellCompiledCost& cc, int i) {
    EXPECT_EQ(cc._CalcCost[i], 0.0) << i;
    EXPECT_EQ(cc._Cost[i], 0.0) << i;
    EXPECT_EQ(cc._OM[i], 0.0) << i;
    EXPECT_EQ(cc._Hours[i], 0.0) << i;
    EXPECT_EQ(cc._Labor[i], 0.0) << i;
}

TEST(FixtureEvaluator, ShapeStateStepsAndStamp) {
    auto b = newCompiledCostBaseline();
    auto o = newCompiledCostOption();
    // Both books report 19 even though the option book has 3 steps, so the arrays run from 0 to 19
    // in each, hence the <= in the loop.
    EXPECT_EQ(compiledCostUpperBound(), 19);  // the larger book has 19 steps
    EXPECT_EQ(b->upperBound(), 19);
    EXPECT_EQ(o->upperBound(), 19);
    EXPECT_EQ(b->TotEval, 0);
    for (int i = 0; i <= 19; ++i) {
        EXPECT_EQ(b->_ImAState[i], i == 2 || i == 13) << i;
        EXPECT_EQ(o->_ImAState[i], i == 0) << i;
        expectZero(*b, i);
    }
    const auto& bi = b->bookInfo();
    EXPECT_EQ(bi.book, "BASELINE");
    EXPECT_EQ(bi.workbook, kFixtures + "fixture_Baseline_steps.xlsx");
    EXPECT_EQ(bi.stepCount, 19);
    EXPECT_EQ(bi.identifierCount, 33);
    EXPECT_EQ(bi.fingerprint.stateSteps, (std::vector<std::int32_t>{2, 13}));
    EXPECT_EQ(o->bookInfo().stepCount, 3);
    EXPECT_EQ(o->bookInfo().identifierCount, 4);
    EXPECT_EQ(compiledCostStamp().baselineWorkbook, kFixtures + "fixture_Baseline_steps.xlsx");
    EXPECT_EQ(compiledCostStamp().optionWorkbook, kFixtures + "fixture_option_steps.xlsx");
    // SOURCE_DATE_EPOCH=86400 is one day after the epoch, hence the fixed stamp.
    EXPECT_EQ(compiledCostStamp().generated, "1970-01-02 00:00:00 UTC");  // SOURCE_DATE_EPOCH=86400

    EXPECT_TRUE(b->checkWorkbook(kFixtures + "fixture_Baseline_steps.xlsx").matches);
    EXPECT_TRUE(o->checkWorkbook(kFixtures + "fixture_option_steps.xlsx").matches);
    // Checking a book against the other book's workbook does not match.
    EXPECT_FALSE(b->checkWorkbook(kFixtures + "fixture_option_steps.xlsx").matches);
}

TEST(FixtureEvaluator, EvaluatesEveryOrdinaryStep) {
    Bound vars;
    auto cc = newCompiledCostBaseline();
    vars.bind(*cc);
    // TotEval goes up by 39 per _Evaluate call, so the two calls total 78 whatever their argument.
    cc->_Evaluate(7);
    for (const auto& s : kOrdinary) expectStep(*cc, s);
    // Index 19 lies one past the last step, 18.
    for (int i : {2, 13, 19}) expectZero(*cc, i);  // state steps and the entry past the last step
    EXPECT_EQ(cc->TotEval, 39);
    cc->_Evaluate(8);
    EXPECT_EQ(cc->TotEval, 78);
}

TEST(FixtureEvaluator, StateStepsOnlyByEvaluateState) {
    Bound vars;
    auto cc = newCompiledCostBaseline();
    vars.bind(*cc);
    // Fills only steps 2 and 13, with 6 formula evaluations.
    cc->_EvaluateState(1);
    for (const auto& s : kState) expectStep(*cc, s);
    for (const auto& s : kOrdinary) expectZero(*cc, s.step);
    EXPECT_EQ(cc->TotEval, 6);  // step 2: cost, O&M; step 13: gate, cost, O&M, hours

    // _Evaluate leaves the state entries, however often it runs.
    cc->_Cost[19] = 5;  // an entry that is no step
    for (int k = 0; k < 3; ++k) cc->_Evaluate(1);
    for (const auto& s : kState) expectStep(*cc, s);
    expectZero(*cc, 19);
    EXPECT_EQ(cc->TotEval, 6 + 3 * 39);

    // _EvaluateState leaves the ordinary entries, even with other values.
    vars.v["P_GATE"] = 0;
    vars.v["p_state"] = 0;
    vars.v["s_var"] = 1;
    cc->_EvaluateState(1);
    for (const auto& s : kOrdinary) expectStep(*cc, s);
    // Step 2's cost falls from 300 to 60 as s_var goes from 5 to 1.
    expectStep(*cc, {2, 0, 60, 0, 0});
    expectStep(*cc, {13, 0, 0, 0, 0});  // closed gate: only the probability is stored
    // Three evaluations: cost and O&M of step 2, and only the gate of step 13.
    EXPECT_EQ(cc->TotEval, 6 + 3 * 39 + 3);

    // _Reset(true) clears only the state entries and _Reset(false) only the ordinary ones.
    cc->_Reset(true);
    for (const auto& s : kState) expectZero(*cc, s.step);
    for (const auto& s : kOrdinary) expectStep(*cc, s);
    cc->_Reset(false);
    for (const auto& s : kOrdinary) expectZero(*cc, s.step);
}

// A gate opens for any value above zero and for NaN; 0, -0.0, negative values and -infinity keep
// it closed.
TEST(FixtureEvaluator, GatePassesAboveZeroAndForNaN) {
    struct Gate {
        double p;
        bool open;
    };
    const std::vector<Gate> gates = {{0, false},     {-1, false}, {-0.0, false}, {0.5, true},
                                     {1e-300, true}, {1, true},   {kNaN, true},  {-kInf, false}};
    for (const auto& g : gates) {
        SCOPED_TRACE(g.p);
        Bound vars;
        vars.v["P_GATE"] = g.p;
        auto cc = newCompiledCostBaseline();
        vars.bind(*cc);
        cc->_Evaluate(1);
        // Step 0's first store is the gate value itself, kept even when the gate is closed.
        EXPECT_TRUE(same(cc->_CalcCost[0], g.p));
        EXPECT_EQ(cc->_Cost[0], g.open ? 6 : 0);
        EXPECT_EQ(cc->_OM[0], g.open ? 5 : 0);
        EXPECT_EQ(cc->_Cost[8], g.open ? 11 : 0);
        EXPECT_EQ(cc->_Hours[8], g.open ? 13 : 0);
        EXPECT_TRUE(same(cc->_CalcCost[14], g.p));
        // A closed gate saves 7 evaluations: 39 drops to 32.
        EXPECT_EQ(cc->TotEval, g.open ? 39 : 32);
        // Ungated steps do not care.
        expectStep(*cc, {5, 0, 11, 0, 26});
    }
}

TEST(FixtureEvaluator, OptionBookIsNumberedApart) {
    // This book has its own names, bound in lower case here.
    std::map<std::string, double> v = {{"q", 8}, {"rate_js", 50}, {"p_gate", 1}, {"cost_a", 4}};
    auto cc = newCompiledCostOption();
    for (auto& [n, x] : v) cc->_SetVarPointer(n, &x);
    // Entries 3 to 19 are no step of this book; the 1s planted there read 0 after _Evaluate.
    for (int i = 3; i <= 19; ++i) cc->_Cost[i] = 1;  // no step of this book
    cc->_Evaluate(1);
    expectStep(*cc, {1, 1, 24, 2, 8});
    expectStep(*cc, {2, 0, 4, 0, 0});
    for (int i = 3; i <= 19; ++i) expectZero(*cc, i);
    // Step 0 is this book's state step, so _Evaluate leaves it at 0.
    expectZero(*cc, 0);
    EXPECT_EQ(cc->TotEval, 4 + 2);
    cc->_EvaluateState(1);
    // _EvaluateState fills state step 0 and adds 2 to TotEval.
    expectStep(*cc, {0, 0, 400, 0, 0});
    EXPECT_EQ(cc->TotEval, 6 + 2);
    // One "name: value" line per identifier, in lower case, ordered by name, each ending in \r\n.
    EXPECT_EQ(cc->_DumpVars(), "cost_a: 4\r\np_gate: 1\r\nq: 8\r\nrate_js: 50\r\n");
}

// With nothing bound every name reads 0, which keeps every gate closed: 32 evaluations.
TEST(FixtureEvaluator, WithNothingBoundEveryFormulaSeesZeros) {
    auto cc = newCompiledCostBaseline();
    cc->_Evaluate(1);
    const std::vector<StepValues> zeros = {
        {0, 0, 0, 0, 0},       {3, 0, 0.5, 10, 0},  {4, 0, 0, 0, 0},         {5, 0, 0, 0, 0},
        {9, 0, 9997, 9997, 0}, {11, 0, kNaN, 0, 0}, {12, 0, 1, 0, 0},        {16, 0, 1, 0, 0},
        {17, 0, kInf, kNaN, 0}, {18, 0, 1002.5, 0, 0},
    };
    for (const auto& s : zeros) expectStep(*cc, s);
    EXPECT_EQ(cc->TotEval, 32);  // every gate closed
    std::string dump = cc->_DumpVars();
    // 33 lines, one for each of the book's 33 identifiers.
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 33);
    // Names starting with '_' sort before letters in byte order, so __x and _y come first.
    EXPECT_EQ(dump.rfind("__x: 0\r\n_y: 0\r\na: 0\r\n", 0), 0u);
}

TEST(FixtureEvaluator, BindingByNameInAnyCase) {
    auto cc = newCompiledCostBaseline();
    double three = 3, four = 4, ignored = 99;
    // Cost at step 0 here follows twice c_val: 3 gives 6, then 5 gives 10, then 4 gives 8.
    cc->_SetVarPointer("C_VAL", &three);  // upper case reaches c_val
    cc->_SetVarPointer("nothing_like_it", &ignored);
    // Leading or trailing blanks are not trimmed, so these three calls and the empty name bind
    // nothing.
    cc->_SetVarPointer(" c_val", &ignored);  // blanks are part of the name
    cc->_SetVarPointer("c_val ", &ignored);
    cc->_SetVarPointer("", &ignored);
    double gate = 1;
    cc->_SetVarPointer("p_Gate", &gate);
    cc->_Evaluate(1);
    EXPECT_EQ(cc->_Cost[0], 6);

    // Values are read at each evaluation, through the same address.
    three = 5;
    cc->_Evaluate(1);
    EXPECT_EQ(cc->_Cost[0], 10);

    // Binding again replaces the address.
    cc->_SetVarPointer("c_Val", &four);
    cc->_Evaluate(1);
    EXPECT_EQ(cc->_Cost[0], 8);

    // An unbound name keeps what it was last loaded with.
    cc->_SetVarPointer("c_val", nullptr);
    four = 100;
    cc->_Evaluate(1);
    EXPECT_EQ(cc->_Cost[0], 8);
}

TEST(FixtureEvaluator, DumpVarsLines) {
    Bound vars;
    auto cc = newCompiledCostBaseline();
    vars.bind(*cc);
    // Before the first evaluation every dumped value is 0, even for bound names.
    EXPECT_EQ(cc->_DumpVars().rfind("__x: 0\r\n_y: 0\r\na: 0\r\n", 0), 0u);  // nothing loaded yet
    cc->_Evaluate(1);
    EXPECT_EQ(cc->_DumpVars(),
              "__x: 6\r\n_y: 7\r\na: 2\r\nand: 1\r\nassert: 8\r\nb: 7\r\nbig: 9.00719925474099E15\r\n"
              "c: 0.25\r\nc_val: 3\r\nclass: 1\r\ncost_a: 10\r\neof: 5\r\nerrno: 2\r\nh_hours: 13\r\n"
              "h_rate: 11\r\nint: 8\r\nnot: 3\r\nnull: 4\r\no_val: 4\r\none: 1\r\nor: 2\r\np_gate: 1\r\np_state: 1\r\n"
              "p_tmpdir: 10\r\nrate_js: 60\r\ns_hours: 17\r\ns_var: 5\r\nstdin: 9\r\ntmpdir: 3\r\n"
              "x1: 700\r\nx9997: 1\r\nxor: 4\r\nzero: 0\r\n");
}

TEST(FixtureEvaluator, GeneratedTextKeepsWorkbookNumbersAndCleansNames) {
    // Read in binary so line ends are compared exactly as the generator wrote them.
    std::ifstream in(QUOR_FIXTURE_UNIT, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string unit = ss.str();
    ASSERT_FALSE(unit.empty());
    // "(*" would mean a template marker was left unfilled.
    EXPECT_EQ(unit.find("(*"), std::string::npos);  // every marker filled
    // Workbook numbers come out as long double literals (9997.0L) and names as qv_ fields read
    // through LD.
    EXPECT_NE(unit.find("cost[9] = static_cast<double>(LD(v.qv_x9997) + 9997.0L);"), std::string::npos);
    EXPECT_NE(unit.find("om[9] = static_cast<double>(9998.0L * 2.0L - 9999.0L);"), std::string::npos);
    // The step comment keeps the workbook's text after its line break has been turned into " / ".
    EXPECT_NE(unit.find("    // step 16, row 21: name * / with / and a line break /\n    cost[16]"), std::string::npos);
    // The store arrays are sized by the upper bound 19.
    EXPECT_NE(unit.find("constexpr int kStoreUpperBound = 19;"), std::string::npos);
}

}  // namespace
}  // namespace quor
