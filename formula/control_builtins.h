#pragma once
// The store of the named variables that formulas create with "New": each
// name carries the value storage the store owns. The control and variable
// built-ins themselves are operations of TMethod (builtins.h).
#include <cstdint>
#include <memory>
#include <string>

#include "formula/flexible_list.h"
#include "formula/values.h"

namespace quor {

class TVariableContainer {
public:
    TVariableContainer();
    virtual ~TVariableContainer();
    TVariableContainer(const TVariableContainer&) = delete;
    TVariableContainer& operator=(const TVariableContainer&) = delete;

    // The name is trimmed and loses one leading "!" before the lookup.
    virtual bool FindVariable(const std::string& Name, int32_t* Index = nullptr) const;
    // A known name gets the new storage (the old one is not released here);
    // an unknown one is appended. The store owns Value from now on.
    virtual void SetVariable(const std::string& Name, PValue Value);
    // Releases the storage of a known name and forgets it.
    virtual bool Delete(const std::string& Name);
    virtual void Clear();

    int32_t Count() const;
    PValue Variable(int32_t Index) const;

private:
    std::unique_ptr<TFlexibleList> FList;
};

}  // namespace quor
