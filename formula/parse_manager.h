#pragma once
// The store of named formula texts with their compiled forms. Until the
// store itself is built it keeps nothing: every text is compiled and run
// afresh on each request (the behaviour of an empty store).
#include <string>

#include "formula/connector.h"

namespace quor {

class TParseManager : public TPlugin {
public:
    explicit TParseManager(TComponent* AOwner = nullptr) : TPlugin(AOwner) {}
    std::string ClassName() const override { return "TParseManager"; }
    bool Optimization() const { return FOptimization; }
    void SetOptimization(bool V) { FOptimization = V; }
    // Compiles Text with the parser, optimizing it when Optimization is on,
    // and returns a copy of the value it evaluates to.
    TValue AsValue(const std::string& Text);

private:
    bool FOptimization = false;
};

}  // namespace quor
