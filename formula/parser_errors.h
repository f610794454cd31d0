#pragma once
// The formula engine's exceptions. Messages are fixed texts; callers show
// them to the user as they are.
#include <stdexcept>
#include <string>

namespace quor {

// Compile and evaluation errors ("Script error", "Empty text", ...).
class EParserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A name that breaks the rules for registered names.
class EValidatorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace quor
