/*
 * Connects a parser, a tree of connectors and the plug-ins hung on them. A connector either sits
 * on a parser, placing its handler in front of the parser's previous BeforeFunction, or registers
 * that handler as a named event with a parent connector. Either way, calls end in HandleFunction,
 * which tries the registered events before the chained handler. Notifications travel down through
 * each connector's TNotifier, and free notifications null links whose target is removed. Setters
 * disconnect the old link before linking and connecting the new one.
 */
#include "formula/connector.h"

#include "formula/text_utils.h"
#include "platform/numtext.h"

namespace quor {

// ------------------------------------------------------------- addressees

void TCustomAddressee::Link(TComponent* C) {
    // Asks C to report its removal, so Notification can drop the pointer.
    if (C) FreeNotification(C);
}

void TCustomAddressee::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation != TOperation::opRemove) return;
    if (AComponent == FConnector) FConnector = nullptr;
    if (AComponent == FParser) FParser = nullptr;
}

TAddressee::~TAddressee() {
    // Marks this as dying first, so a notifier walk running now skips it.
    Destroying();
    Disconnect();
}

void TAddressee::Connect() {
    if (FConnector && FConnector->Notifier()) FConnector->Notifier()->Add(this);
}

void TAddressee::Disconnect() {
    // A dying connector is only forgotten; its notifier is not touched.
    if (Alive(FConnector)) {
        if (Alive(FConnector->Notifier())) FConnector->Notifier()->Delete(this);
    } else {
        FConnector = nullptr;
    }
}

void TAddressee::SetConnector(TConnector* Value) {
    if (Value == FConnector) return;
    Disconnect();
    if (FConnector) RemoveFreeNotification(FConnector);
    FConnector = Value;
    Link(Value);
    Connect();
}

void TPlugin::Connect() {
    TAddressee::Connect();
    if (Alive(FConnector)) {
        FParser = FConnector->RemoteParser();
        Link(FParser);
    }
}

bool TPlugin::CheckParser() {
    // Re-resolves lazily when the cached parser is gone or was never found, e.g. for a plug-in
    // that joined before any parser was attached higher up.
    if (!Alive(FParser) && Alive(FConnector)) {
        FParser = FConnector->RemoteParser();
        Link(FParser);
    }
    return Alive(FParser);
}

// --------------------------------------------------------------- notifier

TNotifier::~TNotifier() {
    Destroying();
    FAddresseeArray.clear();
}

void TNotifier::Notify(TNotifyType NotifyType, TComponent* Sender) {
    if (IsDestroying()) return;
    // Walks a copy because an addressee's Notify may add or delete entries.
    std::vector<TCustomAddressee*> copy = FAddresseeArray;
    for (TCustomAddressee* a : copy) {
        // An addressee may have left (and gone) while the walk ran.
        if (IndexOf(a) < 0 || !Alive(a)) continue;
        a->Notify(NotifyType, Sender);
    }
}

int32_t TNotifier::Add(TCustomAddressee* Addressee) {
    // Null and duplicates are refused with -1, so each addressee is notified once per call.
    if (!Addressee || IndexOf(Addressee) >= 0) return -1;
    FAddresseeArray.push_back(Addressee);
    return static_cast<int32_t>(FAddresseeArray.size() - 1);
}

void TNotifier::Clear() { FAddresseeArray.clear(); }

bool TNotifier::Delete(TCustomAddressee* Addressee) { return Delete(IndexOf(Addressee)); }

bool TNotifier::Delete(int32_t Index) {
    if (Index < 0 || Index >= Count()) return false;
    FAddresseeArray.erase(FAddresseeArray.begin() + Index);
    return true;
}

int32_t TNotifier::IndexOf(const TCustomAddressee* Addressee) const {
    for (size_t i = 0; i < FAddresseeArray.size(); ++i)
        if (FAddresseeArray[i] == Addressee) return static_cast<int32_t>(i);
    return -1;
}

// -------------------------------------------------------------- connector

TConnector::TConnector(TComponent* AOwner) : TCustomConnector(AOwner) {
    FNotifier = new TNotifier(this);
    // A generated default name for this connector's event, since a parent's Add refuses empty or
    // already present names.
    FFunctionName = GUIDText();
}

TConnector::~TConnector() {
    Destroying();
    Disconnect();
    // Children are sent ntDisconnect; child connectors then detach from this one.
    if (FNotifier) FNotifier->Notify(ntDisconnect, this);
    FEventData.Events.clear();
}

TFunctionEvent TConnector::HandlerEvent() {
    // Captures this, so Suspend must remove the event from the parser or parent before the
    // connector goes.
    return [this](PFunction f, PType t, TValue& v, const TValue& l, const TValue& r, const TParameterArray& p) {
        return HandleFunction(f, t, v, l, r, p);
    };
}

TParser* TConnector::RemoteParser() const {
    if (FParser) return FParser;
    const TConnector* c = FConnector;
    int guard = 0;
    // The guard ends a loop of connectors naming each other after 1024 steps, returning null.
    while (c && guard++ < 1024) {
        if (c->FParser) return c->FParser;
        c = c->FConnector;
    }
    return nullptr;
}

void TConnector::Connect() {
    if (Alive(FParser)) {
        // The parser hands back its previous BeforeFunction, kept as the fallback for
        // HandleFunction and restored by Suspend.
        FFunctionEvent = FParser->Connect(HandlerEvent(), this);
    } else if (Alive(FConnector)) {
        FConnector->Notifier()->Add(this);
        FConnector->Add(FFunctionHandle, FFunctionName, FPriority, HandlerEvent());
    }
    TParser* remote = RemoteParser();
    // Children are sent ntConnect only when a parser is reachable.
    if (Alive(remote) && FNotifier) FNotifier->Notify(ntConnect, this);
}

void TConnector::Suspend() {
    if (Alive(FParser)) {
        FParser->SetBeforeFunction(FFunctionEvent);
        if (FNotifier) FNotifier->Notify(ntSuspend, this);
    }
    FFunctionEvent = nullptr;
    if (Alive(FConnector)) {
        FConnector->Delete(FFunctionHandle);
        FFunctionHandle = -1;
        if (FNotifier) FNotifier->Notify(ntSuspend, this);
    }
}

void TConnector::Disconnect() {
    Suspend();
    if (Alive(FParser)) {
        // Clears the parser's addressee only if it is still this connector; another may have taken
        // over.
        if (FParser->Addressee() == this) FParser->SetAddressee(nullptr);
    } else {
        FParser = nullptr;
    }
    if (Alive(FConnector)) {
        if (Alive(FConnector->Notifier())) FConnector->Notifier()->Delete(this);
    } else {
        FConnector = nullptr;
    }
}

void TConnector::SetParser(TParser* Value) {
    if (Value == FParser) return;
    Disconnect();
    // Parser and parent connector are exclusive: attaching to a parser drops the parent link.
    if (FConnector) RemoveFreeNotification(FConnector);
    FConnector = nullptr;
    if (FParser) RemoveFreeNotification(FParser);
    FParser = Value;
    Link(Value);
    Connect();
}

void TConnector::SetConnector(TConnector* Value) {
    if (Value == FConnector || Value == this) return;
    Disconnect();
    if (FConnector) RemoveFreeNotification(FConnector);
    FConnector = Value;
    Link(Value);
    if (FParser) RemoveFreeNotification(FParser);
    FParser = nullptr;
    Connect();
}

void TConnector::Notify(TNotifyType NotifyType, TComponent* Sender) {
    switch (NotifyType) {
        case ntConnect: Connect(); break;
        case ntSuspend: Suspend(); break;
        case ntDisconnect: Disconnect(); break;
        default: break;
    }
    // Passes the notification down to this connector's children when NotifyForwarded allows.
    if (NotifyForwarded(NotifyType) && FNotifier) FNotifier->Notify(NotifyType, Sender);
}

bool TConnector::Add(int32_t& Index, const std::string& Name, int32_t Priority, const TFunctionEvent& Event) {
    if (Name.empty() || IndexOf(Name) >= 0) {
        Index = -1;
        return false;
    }
    // The entry keeps the address of Index and Delete writes through it, so the caller's variable
    // must outlive the entry.
    Index = AddEvent(FEventData, MakeEvent(&Index, Name, Priority, Event));
    return true;
}

void TConnector::Clear() { FEventData.Events.clear(); }

bool TConnector::Delete(int32_t Index) {
    if (Index < 0 || Index >= static_cast<int32_t>(FEventData.Events.size())) return false;
    FEventData.Events.erase(FEventData.Events.begin() + Index);
    // Entries behind the removed one moved down: keep their owners' positions right.
    for (size_t i = static_cast<size_t>(Index); i < FEventData.Events.size(); ++i)
        if (FEventData.Events[i].Index) *FEventData.Events[i].Index = static_cast<int32_t>(i);
    return true;
}

int32_t TConnector::IndexOf(const std::string& AName) const {
    for (size_t i = 0; i < FEventData.Events.size(); ++i)
        if (sameTextAscii(FEventData.Events[i].Name.ToString(), AName)) return static_cast<int32_t>(i);
    return -1;
}

void TConnector::SetName(const std::string& Value) {
    // The function name follows a rename only while it still equals the old component name.
    if (sameTextAscii(FFunctionName, Name())) FFunctionName = Value;
    TComponent::SetName(Value);
}

bool TConnector::CallEvent(PFunction AFunction, PType AType, TValue& Value, const TValue& LValue,
                           const TValue& RValue, const TParameterArray& ParameterArray, const TFunctionEvent& Event) {
    if (!Event) return false;
    return Event(AFunction, AType, Value, LValue, RValue, ParameterArray);
}

bool TConnector::HandleFunction(PFunction AFunction, PType AType, TValue& Value, const TValue& LValue,
                                const TValue& RValue, const TParameterArray& ParameterArray) {
    SortEvents(FEventData);
    const TEvents events = FEventData.Events;  // a handler may change the list
    for (const TEvent& e : events)
        if (CallEvent(AFunction, AType, Value, LValue, RValue, ParameterArray, e.Event)) return true;
    return CallEvent(AFunction, AType, Value, LValue, RValue, ParameterArray, FFunctionEvent);
}

void TConnector::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == TOperation::opRemove && AComponent && (AComponent == FParser || AComponent == FConnector)) {
        Disconnect();
        if (AComponent == FParser) FParser = nullptr;
        if (AComponent == FConnector) FConnector = nullptr;
    }
    TCustomAddressee::Notification(AComponent, Operation);
}

}  // namespace quor
