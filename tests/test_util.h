#pragma once
// Small helpers shared by the test programs.
#include <exception>
#include <string>

namespace quor::testutil {

// The message of the exception `f` raises, "(no error)" when it raises none.
template <class F>
std::string errorOf(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace quor::testutil
