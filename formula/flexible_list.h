#pragma once
// An owned component holding one string list whose kind its owner chooses
// at any time: the plain string list or the hashed TFastList. Switching keeps
// the strings, their objects and the separators; sorting, duplicates, case and
// ownership settings start at the new list's defaults.
#include <atomic>

#include "formula/fast_list.h"
#include "platform/component.h"
#include "platform/string_list.h"

namespace quor {

enum TListType : uint8_t { ltList, ltFast };

class TFlexibleList : public TComponent {
public:
    explicit TFlexibleList(TComponent* AOwner = nullptr);
    ~TFlexibleList() override;

    std::string ClassName() const override { return "TFlexibleList"; }

    TStrings* List() const { return FList.load(); }
    // Copies Value into the current list; the list object stays the same.
    void SetList(const TStrings& Value);
    TListType ListType() const { return FListType; }
    void SetListType(TListType Value);
    char NameValueSeparator() const;
    void SetNameValueSeparator(char Value);

    void AssignTo(TPersistent& Dest) const override;

private:
    TListType FListType = ltFast;
    std::atomic<TStrings*> FList{nullptr};
};

}  // namespace quor
