/*
 * Builds TFlexibleList's single list through SetListType and changes list kinds by building the
 * other kind, copying the current contents into it and atomically exchanging the pointer.
 */
#include "formula/flexible_list.h"

#include <memory>

namespace quor {

TFlexibleList::TFlexibleList(TComponent* AOwner) : TComponent(AOwner) { SetListType(ltFast); }

TFlexibleList::~TFlexibleList() {
    Destroying();
    delete FList.exchange(nullptr);
}

void TFlexibleList::SetListType(TListType Value) {
    TStrings* current = FList.load();
    // With no list yet, as in the constructor where FListType already equals ltFast, a list is
    // built even though the type is unchanged.
    if (current && Value == FListType) return;
    std::unique_ptr<TStrings> fresh;
    if (Value == ltFast)
        fresh = std::make_unique<TFastList>();
    else
        fresh = std::make_unique<TStringList>();
    if (current) fresh->Assign(*current);  // on failure the current list stays
    TStrings* previous = FList.exchange(fresh.release());
    FListType = Value;
    delete previous;
}

void TFlexibleList::SetList(const TStrings& Value) { FList.load()->Assign(Value); }

char TFlexibleList::NameValueSeparator() const { return FList.load()->NameValueSeparator(); }

void TFlexibleList::SetNameValueSeparator(char Value) { FList.load()->SetNameValueSeparator(Value); }

void TFlexibleList::AssignTo(TPersistent& Dest) const {
    if (auto* d = dynamic_cast<TFlexibleList*>(&Dest)) {
        d->SetList(*FList.load());
        // SetList first copies into d's current list; SetListType then carries those strings
        // across if d's kind differs.
        d->SetListType(FListType);
        return;
    }
    TComponent::AssignTo(Dest);
}

}  // namespace quor
