// The evaluators the program carries, generated from the two default
// costing-logic workbooks in data/: every store against an independent
// evaluation of the same formulas, and the fingerprint against the workbooks.
//
// Two references: ReferenceFormula evaluates the same grammar in long double,
// written here without the engine, and the formula engine itself compiles and
// runs every formula over the same bound doubles, as the costing steps do
// when the compiled switch is off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "compiled/formula_reference.h"
#include "compiled/quor_compiled_cost.h"
#include "formula/parser.h"

namespace quor {
namespace {

using testing::ReferenceFormula;
using testing::sameStored;

const std::string kData = std::string(QUOR_SOURCE_DIR) + "/data/";
const std::string kBaselineBook = kData + "Baseline_costing_inputs.xlsx";
const std::string kOptionBook = kData + "CWS_Brevik_costing_inputs.xlsx";
const std::string kFixtures = std::string(QUOR_FIXTURES_DIR) + "/compiled/";

struct Book {
    const char* label;
    std::string path;
    std::unique_ptr<TQuellCompiledCost> (*make)();
    int steps;
    std::vector<int> states;
};

std::vector<Book> books() {
    return {
        // Counted rows and state rows ("State" in column 9) of data/sources/*_costing_steps.csv.
        {"baseline", kBaselineBook, &newCompiledCostBaseline, 53, {0, 1, 2, 3, 4, 5}},
        {"option", kOptionBook, &newCompiledCostOption, 102, {2, 3, 4, 6, 7, 8, 9, 100}},
    };
}

// The names of a formula, lower-cased (found here without the generator).
void namesOf(const std::string& f, std::set<std::string>& out) {
    std::string cur;
    auto flush = [&] {
        if (!cur.empty() && !(cur[0] >= '0' && cur[0] <= '9')) out.insert(cur);
        cur.clear();
    };
    for (char c : f) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '_')
            cur += c;
        else if (c >= 'A' && c <= 'Z')
            cur += static_cast<char>(c - 'A' + 'a');
        else
            flush();
    }
    flush();
}

std::set<std::string> namesOfBook(const std::vector<CompiledStepRow>& rows) {
    std::set<std::string> names;
    for (const auto& r : rows) {
        namesOf(r.probability, names);
        namesOf(r.totalCost, names);
        namesOf(r.hours, names);
        namesOf(r.om, names);
    }
    return names;
}

// Variable values: decision flags and probabilities from a small set that
// opens and closes gates (and one NaN), the rest spread over several scales
// with an occasional exact zero.
ReferenceFormula::Values drawValues(const std::set<std::string>& names, unsigned seed) {
    std::mt19937_64 g(seed);
    ReferenceFormula::Values v;
    const double flags[] = {0.0, 1.0, 1.0, 0.5, 2.0, -1.0, std::numeric_limits<double>::quiet_NaN()};
    for (const auto& n : names) {
        const bool flag = n.rfind("b_", 0) == 0 || n.rfind("p_", 0) == 0 || n.rfind("pp_", 0) == 0 ||
                          n.rfind("school_", 0) == 0 || n.rfind("fail_", 0) == 0;
        if (flag) {
            v[n] = flags[g() % 7];
        } else if (g() % 23 == 0) {
            v[n] = 0.0;
        } else {
            std::uniform_real_distribution<double> d(0.01, 5000.0);
            v[n] = d(g) / static_cast<double>(1 + g() % 3);
        }
    }
    return v;
}

TEST(CarriedEvaluators, ShapeMatchesTheWorkbooks) {
    int largest = 0;
    for (const auto& b : books()) {
        SCOPED_TRACE(b.label);
        const auto rows = readCompiledStepRows(b.path);
        ASSERT_EQ(static_cast<int>(rows.size()), b.steps);
        // Constants typed as numbers show their own values, so the generator
        // takes them (and the formula engine reads the same text).
        for (const auto& r : rows)
            for (const auto& cell : r.valueCells) EXPECT_EQ(shownValueProblem(cell), "") << r.name;
        largest = std::max(largest, b.steps);
        auto cc = b.make();
        EXPECT_EQ(cc->TotEval, 0);
        EXPECT_EQ(cc->bookInfo().stepCount, b.steps);
        for (int i = 0; i <= cc->upperBound(); ++i) {
            const bool state = std::find(b.states.begin(), b.states.end(), i) != b.states.end();
            EXPECT_EQ(cc->_ImAState[i], state) << i;
            if (i < b.steps) {
                EXPECT_EQ(rows[static_cast<std::size_t>(i)].isState, state) << i;
            }
        }
        // One dump line per name of the book's formulas, ascending, all 0.
        const auto names = namesOfBook(rows);
        EXPECT_EQ(cc->bookInfo().identifierCount, static_cast<int>(names.size()));
        std::string expect;
        for (const auto& n : names) expect += n + ": 0\r\n";
        EXPECT_EQ(cc->_DumpVars(), expect);
    }
    EXPECT_EQ(compiledCostUpperBound(), largest);
    EXPECT_EQ(newCompiledCostBaseline()->upperBound(), largest);
}

TEST(CarriedEvaluators, StoresEqualTheFormulasValues) {
    for (const auto& b : books()) {
        SCOPED_TRACE(b.label);
        const auto rows = readCompiledStepRows(b.path);
        const auto names = namesOfBook(rows);
        auto cc = b.make();
        // Bound by address once, names in capitals (binding ignores the
        // case of A to Z); each set writes new values into the same slots.
        std::map<std::string, double> slots;
        for (const auto& n : names) slots[n] = 0.0;
        for (auto& [n, slot] : slots) {
            std::string upper = n;
            for (auto& c : upper)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            cc->_SetVarPointer(upper, &slot);
        }
        cc->_SetVarPointer("not_a_name_of_this_book", &slots.begin()->second);
        for (unsigned set = 1; set <= 6; ++set) {
            SCOPED_TRACE(set);
            const auto values = drawValues(names, set * 7919u);
            for (auto& [n, slot] : slots) slot = values.at(n);

            const std::int64_t before = cc->TotEval;
            std::int64_t expectedCount = 0;
            cc->_EvaluateState(1);
            cc->_Evaluate(1);
            for (const auto& r : rows) {
                SCOPED_TRACE(r.name);
                const int i = r.step;
                auto val = [&](const std::string& f) {
                    return static_cast<double>(ReferenceFormula::evaluate(f, values));
                };
                double prob = 0;
                bool open = true;
                if (!r.probability.empty()) {
                    prob = val(r.probability);
                    open = !(prob <= 0.0);
                    ++expectedCount;
                }
                EXPECT_TRUE(sameStored(cc->_CalcCost[i], prob)) << cc->_CalcCost[i] << " vs " << prob;
                const double cost = open && !r.totalCost.empty() ? val(r.totalCost) : 0.0;
                const double om = open && !r.om.empty() ? val(r.om) : 0.0;
                const double hours = open && !r.hours.empty() ? val(r.hours) : 0.0;
                if (open) expectedCount += 2 + (r.hours.empty() ? 0 : 1);
                EXPECT_TRUE(sameStored(cc->_Cost[i], cost)) << cc->_Cost[i] << " vs " << cost;
                EXPECT_TRUE(sameStored(cc->_OM[i], om)) << cc->_OM[i] << " vs " << om;
                EXPECT_TRUE(sameStored(cc->_Hours[i], hours)) << cc->_Hours[i] << " vs " << hours;
                EXPECT_EQ(cc->_Labor[i], 0.0);
            }
            EXPECT_EQ(cc->TotEval - before, expectedCount);
            for (int i = b.steps; i <= cc->upperBound(); ++i) {
                EXPECT_EQ(cc->_Cost[i], 0.0);
                EXPECT_EQ(cc->_OM[i], 0.0);
                EXPECT_EQ(cc->_CalcCost[i], 0.0);
            }
        }
    }
}

// The engine's value of every formula against the evaluator's stores: the
// formula values, not the gated results (the compiled gate opens above 0,
// the interpreted one from 1), so every formula is stored ungated here.
TEST(CarriedEvaluators, StoresEqualTheFormulaEnginesValues) {
    for (const auto& b : books()) {
        SCOPED_TRACE(b.label);
        const auto rows = readCompiledStepRows(b.path);
        const auto names = namesOfBook(rows);
        auto cc = b.make();
        std::map<std::string, double> slots;
        for (const auto& n : names) slots[n] = 0.0;

        TParser parser;
        parser.SetCached(false);
        for (auto& [n, slot] : slots) {
            cc->_SetVarPointer(n, &slot);
            ASSERT_TRUE(parser.AddVariable(n, slot)) << n;
        }
        struct Compiled {
            int step;
            TByteDynArray probability, totalCost, hours, om;
        };
        std::vector<Compiled> scripts;
        auto compile = [&](const std::string& text, TByteDynArray& script) {
            if (!text.empty()) parser.StringToScript(text, script);
        };
        for (const auto& r : rows) {
            Compiled c{r.step, {}, {}, {}, {}};
            ASSERT_NO_THROW({
                compile(r.probability, c.probability);
                compile(r.totalCost, c.totalCost);
                compile(r.hours, c.hours);
                compile(r.om, c.om);
            }) << r.name;
            scripts.push_back(std::move(c));
        }
        auto run = [&](TByteDynArray& script) {
            return script.empty() ? 0.0 : ConvertValue(*parser.Execute(script), vtDouble).Float64();
        };

        for (unsigned set = 1; set <= 6; ++set) {
            SCOPED_TRACE(set);
            const auto values = drawValues(names, set * 104729u);
            for (auto& [n, slot] : slots) {
                // Gates open everywhere, so that every formula is stored.
                const double v = values.at(n);
                slot = std::isnan(v) || v <= 0 ? 1.0 : v;
            }
            cc->_EvaluateState(1);
            cc->_Evaluate(1);
            for (auto& c : scripts) {
                SCOPED_TRACE(rows[static_cast<std::size_t>(c.step)].name);
                const int i = c.step;
                if (!c.probability.empty()) {
                    EXPECT_TRUE(sameStored(cc->_CalcCost[i], run(c.probability)));
                }
                if (c.probability.empty() || cc->_CalcCost[i] > 0) {
                    const double cost = run(c.totalCost), om = run(c.om), hours = run(c.hours);
                    EXPECT_TRUE(sameStored(cc->_Cost[i], cost)) << cc->_Cost[i] << " vs " << cost;
                    EXPECT_TRUE(sameStored(cc->_OM[i], om)) << cc->_OM[i] << " vs " << om;
                    EXPECT_TRUE(sameStored(cc->_Hours[i], hours)) << cc->_Hours[i] << " vs " << hours;
                }
            }
        }
    }
}

TEST(CarriedEvaluators, FingerprintMatchesTheCommittedWorkbooks) {
    for (const auto& b : books()) {
        SCOPED_TRACE(b.label);
        auto cc = b.make();
        const auto check = cc->checkWorkbook(b.path);
        EXPECT_TRUE(check.matches) << check.message;
        EXPECT_TRUE(check.message.empty());
        EXPECT_EQ(cc->bookInfo().fingerprint, fingerprintOfWorkbook(b.path));
        EXPECT_EQ(cc->bookInfo().fingerprint.stateSteps, std::vector<std::int32_t>(b.states.begin(), b.states.end()));
    }
    // The stamp names both workbooks and the time of the generation.
    const auto& stamp = compiledCostStamp();
    EXPECT_EQ(stamp.baselineWorkbook, "data/Baseline_costing_inputs.xlsx");
    EXPECT_EQ(stamp.optionWorkbook, "data/CWS_Brevik_costing_inputs.xlsx");
    EXPECT_EQ(newCompiledCostBaseline()->bookInfo().workbook, stamp.baselineWorkbook);
    EXPECT_EQ(newCompiledCostOption()->bookInfo().workbook, stamp.optionWorkbook);
    EXPECT_EQ(stamp.generated.size(), std::string("2026-12-13 15:00:00").size()) << stamp.generated;
}

TEST(CarriedEvaluators, AChangedWorkbookIsDetected) {
    struct Case {
        std::unique_ptr<TQuellCompiledCost> (*make)();
        std::string workbook;
        const char* says;
    };
    const std::vector<Case> cases = {
        {&newCompiledCostBaseline, kFixtures + "changed_formula_Baseline_costing_inputs.xlsx", "its formulas differ"},
        {&newCompiledCostOption, kFixtures + "changed_state_CWS_Brevik_costing_inputs.xlsx", "its state steps differ"},
        {&newCompiledCostBaseline, kFixtures + "changed_rows_Baseline_costing_inputs.xlsx", "it has 54 steps, the evaluator 53"},
        {&newCompiledCostBaseline, kOptionBook, "it has 102 steps, the evaluator 53"},
        {&newCompiledCostOption, kBaselineBook, "it has 53 steps, the evaluator 102"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.workbook);
        const auto check = c.make()->checkWorkbook(c.workbook);
        EXPECT_FALSE(check.matches);
        EXPECT_NE(check.message.find(c.says), std::string::npos) << check.message;
        EXPECT_NE(check.message.find(c.workbook), std::string::npos) << check.message;
    }
}

}  // namespace
}  // namespace quor
