#pragma once
// The sample writers' needs met by the full costing-step sets, as the
// program uses them: created with 0 years of analysis and of output, their
// steps loaded and compiled but never evaluated.
#include <memory>
#include <string>

#include "apps/pennick/sample_steps.h"

namespace quor {

// Builds the costing-step set of one side from its costing-logic workbook.
std::unique_ptr<TSampleSteps> CostingSampleSteps(TCostVars& vars, const std::string& workbook, bool isBaseline);

}  // namespace quor
