#pragma once
// Helpers shared by the tests of the workbook readers.
#include "platform/workbook.h"

#include <gtest/gtest.h>

#include <string>

namespace quor::testutil {

// The message of the WorkbookError `fn` throws; "" (and a failure) if none.
template <class Fn>
std::string workbookErrorOf(Fn fn) {
    try {
        fn();
    } catch (const WorkbookError& e) {
        return e.what();
    }
    ADD_FAILURE() << "no WorkbookError";
    return {};
}

}  // namespace quor::testutil
