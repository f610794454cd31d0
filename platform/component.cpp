/*
 * Keeps a tree of owned components, each with a name checked against its siblings, plus two-way
 * free-notification links between any two components. Assign hands an unknown source to that
 * source's AssignTo, and the root AssignTo throws through AssignError. A destructor first marks
 * the subtree as destroying, then tells and unlinks its partners, then deletes its owned
 * components newest first, and last leaves its own owner.
 */
#include "platform/component.h"
#include "platform/numtext.h"

#include <algorithm>

namespace quor {

namespace {


// Empty is false; the first character must be an ASCII letter or "_", later ones may also be
// digits, so "a1" passes and "1a" fails.
bool isValidIdent(const std::string& s) {
    if (s.empty()) return false;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!alpha(s[0])) return false;
    return std::all_of(s.begin(), s.end(), [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

}  // namespace

void TPersistent::Assign(const TPersistent& Source) { Source.AssignTo(*this); }

void TPersistent::AssignTo(TPersistent& Dest) const { Dest.AssignError(this); }

void TPersistent::AssignError(const TPersistent* Source) const {
    std::string sourceName = Source ? Source->ClassName() : std::string("nil");
    throw EConvertError("Cannot assign a " + sourceName + " to a " + ClassName());
}

TComponent::TComponent(TComponent* AOwner) {
    if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    Destroying();
    // Partners first, then the owned components, then leave the owner.
    while (!FFreeNotifies.empty()) {
        TComponent* partner = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        // Dropping the partner's back-link first keeps the partner from calling into this
        // half-destroyed component when it is destroyed later.
        partner->RemoveNotification(this);
        partner->Notification(this, TOperation::opRemove);
    }
    while (!FComponents.empty()) {
        TComponent* child = FComponents.back();
        FComponents.pop_back();
        // Clearing the owner first stops the child's destructor from calling RemoveComponent,
        // which would erase from FComponents and notify during this loop.
        child->FOwner = nullptr;
        delete child;
    }
    if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::Destroying() {
    if (FDestroying) return;
    FDestroying = true;
    for (TComponent* c : FComponents) c->Destroying();
}

void TComponent::ValidateRename(TComponent* AComponent, const std::string& CurName,
                                const std::string& NewName) const {
    // The check is skipped for an empty new name and for a change of case only ("Btn" to "BTN"); a
    // match that is the component itself is allowed.
    if (AComponent && !sameTextAscii(CurName, NewName) && !NewName.empty()) {
        TComponent* found = FindComponent(NewName);
        if (found && found != AComponent)
            throw EComponentError("A component named " + NewName + " already exists");
    }
}

void TComponent::SetName(const std::string& NewName) {
    if (FName == NewName) return;
    if (!NewName.empty() && !isValidIdent(NewName))
        throw EComponentError("'" + NewName + "' is not a valid component name");
    // FName stays unchanged when the owner rejects the name, because ValidateRename throws before
    // the assignment.
    if (FOwner) FOwner->ValidateRename(this, FName, NewName);
    FName = NewName;
}

TComponent* TComponent::FindComponent(const std::string& AName) const {
    if (AName.empty()) return nullptr;
    for (TComponent* c : FComponents)
        if (sameTextAscii(c->FName, AName)) return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
    if (!AComponent || AComponent->FOwner == this) return;
    // A clash throws before the component leaves its old owner, so it stays where it was.
    ValidateRename(AComponent, "", AComponent->FName);
    if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
    FComponents.push_back(AComponent);
    AComponent->FOwner = this;
    Notification(AComponent, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
    if (!AComponent || AComponent->FOwner != this) return;
    // Notification comes before the erase, so the leaving component hears opRemove as well.
    Notification(AComponent, TOperation::opRemove);
    auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
    if (it != FComponents.end()) FComponents.erase(it);
    AComponent->FOwner = nullptr;
}

void TComponent::FreeNotification(TComponent* AComponent) {
    if (!AComponent || AComponent == this) return;
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
        FFreeNotifies.push_back(AComponent);
        // The call back returns at once, because the list there now already holds this component.
        AComponent->FreeNotification(this);
    }
}

void TComponent::RemoveNotification(TComponent* AComponent) {
    auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent);
    if (it != FFreeNotifies.end()) FFreeNotifies.erase(it);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
    if (!AComponent) return;
    RemoveNotification(AComponent);
    AComponent->RemoveNotification(this);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == TOperation::opRemove && AComponent) RemoveFreeNotification(AComponent);
    // Walk from the end; a component told of the removal may free others.
    for (size_t i = FComponents.size(); i-- > 0;) {
        // A component notified earlier may have freed others and shrunk FComponents, so an index
        // now past the end is skipped.
        if (i >= FComponents.size()) continue;
        FComponents[i]->Notification(AComponent, Operation);
    }
}

}  // namespace quor
