#pragma once
// What the generated unit (compiled/evaluators/quor_compiled_cost.cpp, written
// by quor_precompile from the two costing-logic workbooks) offers the rest of
// the program. The classes TQuellCompiledCostBaseline and
// TQuellCompiledCostOption live in that unit, since their variable records
// are generated; callers create them here and use them as TQuellCompiledCost.
#include <memory>
#include <string>

#include "compiled/quell_compiled_cost.h"

namespace quor {

// The stamp the main window shows: both workbook paths as chosen and the
// date and time of the generation.
struct CompiledCostStamp {
    std::string baselineWorkbook;
    std::string optionWorkbook;
    std::string generated;
};

const CompiledCostStamp& compiledCostStamp();

// New evaluators of the baseline and the option workbook, owned by the caller.
std::unique_ptr<TQuellCompiledCost> newCompiledCostBaseline();
std::unique_ptr<TQuellCompiledCost> newCompiledCostOption();

// The largest step number the stores hold (the larger book's step count).
int compiledCostUpperBound();

}  // namespace quor
