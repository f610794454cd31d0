#pragma once
// The small class-library layer the engine and the run-input code assume:
// a root object with a class name, assignable objects, and components that
// belong to an owner (which frees them), carry a name unique among their
// owner's components, and tell each other when one of them goes away.
#include <stdexcept>
#include <string>
#include <vector>

namespace quor {

// Raised when one object cannot take the contents of another, and when a
// text does not convert to the number or value asked for.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Raised for a bad component name.
class EComponentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TObject {
public:
    virtual ~TObject() = default;
    virtual std::string ClassName() const { return "TObject"; }
};

// An object that can copy another into itself. Assign asks the source to
// AssignTo this object when this class does not know the source; the root
// refuses with "Cannot assign a <source> to a <destination>".
class TPersistent : public TObject {
public:
    std::string ClassName() const override { return "TPersistent"; }
    virtual void Assign(const TPersistent& Source);
    virtual void AssignTo(TPersistent& Dest) const;

protected:
    [[noreturn]] void AssignError(const TPersistent* Source) const;
};

enum class TOperation { opInsert, opRemove };

// A component. Created with an owner it is freed by that owner; created
// without one the creator frees it. Owned components must live on the heap.
// A component told of another's removal (Notification with opRemove) drops
// every pointer it keeps to it: the owner and its components hear of every
// component leaving the owner, and two components linked by FreeNotification
// hear of each other's destruction.
class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* AOwner = nullptr);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    std::string ClassName() const override { return "TComponent"; }

    TComponent* Owner() const { return FOwner; }
    const std::string& Name() const { return FName; }
    // The name must be empty or an identifier (letters, digits, "_", not
    // starting with a digit), unique without regard to ASCII case among the
    // owner's components.
    virtual void SetName(const std::string& NewName);

    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int Index) const { return FComponents.at(static_cast<size_t>(Index)); }
    TComponent* FindComponent(const std::string& AName) const;
    void InsertComponent(TComponent* AComponent);
    void RemoveComponent(TComponent* AComponent);

    // Links this component and AComponent both ways: each is told (opRemove)
    // when the other is destroyed.
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);

    // Marks this component and every owned one as being destroyed. A derived
    // destructor that wants its partners to see the mark early calls it first.
    void Destroying();
    bool IsDestroying() const { return FDestroying; }

    void SetSubComponent(bool Value) { FSubComponent = Value; }
    bool IsSubComponent() const { return FSubComponent; }

protected:
    // Told when AComponent is inserted into or removed from the owner, or is
    // destroyed while linked by FreeNotification. Overrides call the base.
    virtual void Notification(TComponent* AComponent, TOperation Operation);

private:
    void ValidateRename(TComponent* AComponent, const std::string& CurName, const std::string& NewName) const;
    void RemoveNotification(TComponent* AComponent);

    TComponent* FOwner = nullptr;
    std::string FName;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
    bool FDestroying = false;
    bool FSubComponent = false;
};

}  // namespace quor
