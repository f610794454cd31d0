/*
 * Declares the addressee, notifier and connector classes behind the plug-in tree. TCustomAddressee
 * holds the parser and connector links that removal notices clear. TAddressee joins a connector's
 * notifier, and TPlugin also resolves the nearest parser above it. TNotifier keeps a plain,
 * ordered list of addressees and calls Notify on each. TCustomConnector is the interface
 * TConnector implements on top of addressee behaviour, so a connector can itself join another
 * connector.
 */
#pragma once
// The plug-in tree of a parser. The connector is the parser's addressee: it
// installs its handler as the parser's BeforeFunction and passes the
// parser's notifications on, through its notifier, to the plug-ins joined to
// it, in the order they joined. A connector may also hang under another
// connector, offering its handler there as a named, prioritised event.
#include <cstdint>
#include <string>
#include <vector>

#include "formula/event_list.h"
#include "formula/parser.h"
#include "platform/component.h"

namespace quor {

class TConnector;
class TNotifier;

// Assigned and not being destroyed.
inline bool Alive(const TComponent* C) { return C && !C->IsDestroying(); }

// Base of the joinable nodes; the two links it holds are nulled when their target is removed.
class TCustomAddressee : public TComponent {
public:
    explicit TCustomAddressee(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
    std::string ClassName() const override { return "TCustomAddressee"; }
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    // Called by a notifier for each notification type; the implementation decides which ones to
    // act on.
    virtual void Notify(TNotifyType NotifyType, TComponent* Sender) = 0;
    TParser* Parser() const { return FParser; }
    TConnector* Connector() const { return FConnector; }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // Only registers for removal notice; it does not store the pointer.
    void Link(TComponent* C);
    TParser* FParser = nullptr;
    // The parent connector; a TConnector holds either this or a direct parser, not both.
    TConnector* FConnector = nullptr;
};

class TAddressee : public TCustomAddressee {
public:
    explicit TAddressee(TComponent* AOwner = nullptr) : TCustomAddressee(AOwner) {}
    ~TAddressee() override;
    std::string ClassName() const override { return "TAddressee"; }
    void Connect() override;
    void Disconnect() override;
    void SetConnector(TConnector* Value);
};

class TPlugin : public TAddressee {
public:
    explicit TPlugin(TComponent* AOwner = nullptr) : TAddressee(AOwner) {}
    std::string ClassName() const override { return "TPlugin"; }
    void Connect() override;
    virtual bool CheckParser();
    // Plug-ins ignore notifications and re-resolve their parser through CheckParser instead.
    void Notify(TNotifyType, TComponent*) override {}
};

class TNotifier : public TComponent {
public:
    explicit TNotifier(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
    ~TNotifier() override;
    std::string ClassName() const override { return "TNotifier"; }
    virtual void Notify(TNotifyType NotifyType, TComponent* Sender);
    virtual int32_t Add(TCustomAddressee* Addressee);
    virtual void Clear();
    virtual bool Delete(TCustomAddressee* Addressee);
    virtual bool Delete(int32_t Index);
    virtual int32_t IndexOf(const TCustomAddressee* Addressee) const;
    int32_t Count() const { return static_cast<int32_t>(FAddresseeArray.size()); }
    // Uses at, so an out-of-range index throws std::out_of_range.
    TCustomAddressee* Item(int32_t Index) const { return FAddresseeArray.at(static_cast<size_t>(Index)); }

private:
    // Addressees in joining order, with no duplicates; the list holds pointers only and never
    // deletes them.
    std::vector<TCustomAddressee*> FAddresseeArray;
};

class TCustomConnector : public TCustomAddressee {
public:
    explicit TCustomConnector(TComponent* AOwner = nullptr) : TCustomAddressee(AOwner) {}
    std::string ClassName() const override { return "TCustomConnector"; }
    virtual std::string FunctionName() const = 0;
    virtual TNotifier* Notifier() const = 0;
    virtual int32_t Priority() const = 0;
    virtual TParser* RemoteParser() const = 0;
    virtual void SetFunctionName(const std::string& Value) = 0;
    virtual void SetNotifier(TNotifier* Value) = 0;
    virtual void SetPriority(int32_t Value) = 0;
    virtual void Suspend() = 0;
    virtual bool Add(int32_t& Index, const std::string& Name, int32_t Priority, const TFunctionEvent& Event) = 0;
    virtual void Clear() = 0;
    virtual bool Delete(int32_t Index) = 0;
    virtual int32_t IndexOf(const std::string& AName) const = 0;
};

class TConnector : public TCustomConnector {
public:
    explicit TConnector(TComponent* AOwner = nullptr);
    ~TConnector() override;
    std::string ClassName() const override { return "TConnector"; }

    std::string FunctionName() const override { return FFunctionName; }
    TNotifier* Notifier() const override { return FNotifier; }
    int32_t Priority() const override { return FPriority; }
    TParser* RemoteParser() const override;
    void SetFunctionName(const std::string& Value) override { FFunctionName = Value; }
    // Replaces the pointer only; addressees of the old notifier are not moved, and it is not freed
    // here.
    void SetNotifier(TNotifier* Value) override { FNotifier = Value; }
    void SetPriority(int32_t Value) override { FPriority = Value; }

    void Connect() override;
    void Suspend() override;
    void Disconnect() override;
    void Notify(TNotifyType NotifyType, TComponent* Sender) override;
    bool Add(int32_t& Index, const std::string& Name, int32_t Priority, const TFunctionEvent& Event) override;
    void Clear() override;
    bool Delete(int32_t Index) override;
    int32_t IndexOf(const std::string& AName) const override;
    void SetName(const std::string& Value) override;

    virtual bool CallEvent(PFunction AFunction, PType AType, TValue& Value, const TValue& LValue,
                           const TValue& RValue, const TParameterArray& ParameterArray, const TFunctionEvent& Event);
    virtual bool HandleFunction(PFunction AFunction, PType AType, TValue& Value, const TValue& LValue,
                                const TValue& RValue, const TParameterArray& ParameterArray);

    void SetParser(TParser* Value);
    void SetConnector(TConnector* Value);
    // Forgets the parser without touching it (the parser detaches its own
    // connector when another addressee connects).
    void ForgetParser() { FParser = nullptr; }
    int32_t FunctionHandle() const { return FFunctionHandle; }
    const TEventData& EventData() const { return FEventData; }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TFunctionEvent HandlerEvent();
    // Named, prioritised events registered by child connectors or other callers, tried before
    // FFunctionEvent.
    TEventData FEventData;
    // The parser's previous BeforeFunction, used as the last fallback and restored on Suspend;
    // empty when attached under a parent.
    TFunctionEvent FFunctionEvent;
    // Bound by address to its entry in the parent's list, so the parent's Delete keeps it current;
    // -1 when not registered.
    int32_t FFunctionHandle = -1;
    std::string FFunctionName;
    // Created in the constructor with this connector as owner.
    TNotifier* FNotifier = nullptr;
    // Priority given to the parent when this connector registers its handler.
    int32_t FPriority = 0;
};

}  // namespace quor
