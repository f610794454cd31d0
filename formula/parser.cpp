/*
 * Builds the formula engine's registries of functions and types and passes change notices on to
 * one addressee. A static start-up object fixes the validator's reserved characters before
 * switching the process number format to '.'. TCustomParser keeps functions in FFData, parameter
 * separators in FPData and types in FTData. It checks names with the shared TValidator and sends
 * ntBFA/ntAFA-style notices around each change, filtered by update count and teardown state.
 * TParser adds the arithmetic, logical, comparison and conversion functions and the numeric types,
 * owns a connector, a TParseManager and a cache, and evaluates a text by compiling it into a
 * one-off script.
 */
#include "formula/parser.h"

#include <algorithm>

#include "formula/builtins.h"
#include "formula/connector.h"
#include "formula/parse_manager.h"
#include "formula/scanner.h"
#include "formula/script_caches.h"
#include "platform/numtext.h"

namespace quor {

// ------------------------------------------------------------ notify table

bool NotifyWhileDestroying(TNotifyType T) { return T <= ntDisconnect; }
// These filters depend on the order of TNotifyType. Types up to ntDisconnect still pass while a
// component is being destroyed, and types from ntBFA on pass even inside BeginUpdate/EndUpdate.
// CanNotify combines the first two.
bool NotifyInsideUpdate(TNotifyType T) { return T >= ntBFA; }
bool NotifyForwarded(TNotifyType T) { return T >= ntCompile; }

// --------------------------------------------------------------- validator

TValidator::TValidator() {
    // The decimal separator is read only here, so names reject the separator in force when the
    // validator is first built; EngineStartup builds it before switching the engine to '.'. Texts
    // reserve only braces.
    FNameReserved = std::string("{}()[],") + processNumberFormat().decimalSeparator + "\"-+';" + " ";
    FTextReserved = "{}";
}

EValidatorError TValidator::CreateError(const std::string& Message) const { return EValidatorError(Message); }

EValidatorError TValidator::CreateErrorFmt(std::string_view Format, const std::vector<std::string>& Arguments) const {
    return EValidatorError(FormatMessage(Format, Arguments));
}

// In a text, spans between two lone double quotes are skipped, so braces inside a quoted string
// are allowed; a quote with another quote beside it neither opens nor closes a span. In a "{x}" b
// only the span from quote to quote is skipped, and an unmatched quote skips nothing. The first
// reserved character left throws, naming the text and that character.
void TValidator::Check(const std::string& AText, TReserveType AType) const {
    const std::string& reserved = Reserved(AType);
    std::vector<uint8_t> skip(AText.size(), 0);
    if (AType == rtText) {
        const size_t n = AText.size();
        size_t open = std::string::npos;
        for (size_t i = 0; i < n; ++i) {
            if (AText[i] != '"') continue;
            bool before = i > 0 && AText[i - 1] == '"';
            bool after = i + 1 < n && AText[i + 1] == '"';
            if (before || after) continue;
            if (open == std::string::npos) {
                open = i;
            } else {
                for (size_t k = open; k <= i; ++k) skip[k] = 1;
                open = std::string::npos;
            }
        }
    }
    for (size_t i = 0; i < AText.size(); ++i) {
        if (skip[i]) continue;
        if (reserved.find(AText[i]) != std::string::npos)
            throw CreateErrorFmt("Text \"%s\" contains reserved character: \"%s\"", {AText, std::string(1, AText[i])});
    }
    // A name must not begin with a digit: "x2" passes and "2x" throws.
    if (AType == rtName && !AText.empty() && AText[0] >= '0' && AText[0] <= '9')
        throw CreateErrorFmt("\"%s\" cannot start with a number", {AText});
}

// One validator for the process, built on the first call.
TValidator& Validator() {
    static TValidator validator;
    return validator;
}

namespace {

// Engine start-up: the validator takes the separator the process started
// with, then the engine's numbers use ".".
struct EngineStartup {
    // Runs during static initialization of this file. Validator() must be built while the process
    // separator is still the start-up one; only then does the separator become '.'. The helper and
    // lock singletons are created up front.
    EngineStartup() {
        Validator();
        processNumberFormat().decimalSeparator = '.';
        ParseHelper();
        ParseLock();
    }
} engineStartup;

}  // namespace

// ------------------------------------------------------------ TCustomParser

TCustomParser::TCustomParser(TComponent* AOwner)
    : TComponent(AOwner),
      FFData(std::make_unique<TFunctionData>()),
      FTData(std::make_unique<TTypeData>()),
      FPData(std::make_unique<TFunctionData>()) {
    FMethod = std::make_unique<TMethod>(nullptr);
    // Separators of parameter lists.
    AddFunctionRecord(*FPData, MakeFunction(",", nullptr, vtUnknown, fkHandle, TFunctionMethod(), false, TPriority()));
    // Both separators go straight into FPData through AddFunctionRecord, so they bypass the
    // validator, which would reject ',' and ';' as reserved in names.
    AddFunctionRecord(*FPData, MakeFunction(";", nullptr, vtUnknown, fkHandle, TFunctionMethod(), false, TPriority()));
    // Every floating-point exception is masked while the parser lives.
    feholdexcept(&FExceptionMask);

    TMethod* m = FMethod.get();
    using namespace std::placeholders;
    auto normal = MakePriority(fpNormal, pcLocal);
    // reg adds through DoAddFunction without forced checking. byRef wraps a TMethod member that
    // takes a parameter array as a method with count parameters passed by reference.
    auto reg = [&](const char* name, int32_t& handle, TFunctionKind kind, const TFunctionMethod& method, bool opt,
                   TPriority prio) { DoAddFunction(MakeFunction(name, &handle, vtUnknown, kind, method, opt, prio), false); };
    auto byRef = [&](int32_t count, TValue (TMethod::*fn)(PFunction, PType, const TParameterArray&)) {
        return MakeMethod(count, pkReference,
                          [m, fn](PFunction f, PType t, const TParameterArray& p) { return (m->*fn)(f, t, p); });
    };
    // Registrations happen inside an update, so notices of types below ntBFA are not delivered
    // until EndUpdate.
    BeginUpdate();
    try {
        // The "{" entry is registered with FInternalHandle itself as its handle, so DoAddFunction
        // sees the handle value equal to FInternalHandle and skips the name check that would
        // reject a reserved brace.
        reg("{", FInternalHandle, fkHandle, MakeMethod(false, false, 0, pkValue), false, normal);
        reg("-", FTOHArray[0], fkHandle, MakeMethod(true, true, 0, pkValue), false, normal);
        reg("+", FTOHArray[1], fkHandle, MakeMethod(true, true, 0, pkValue), false, normal);
        reg("Void", FVoidHandle, fkMethod,
            MakeMethod(TParameterlessMethod([m](PFunction f, PType t) { return m->VoidMethod(f, t); })), true, normal);
        reg("New", FNewHandle, fkMethod, byRef(2, &TMethod::NewMethod), false, normal);
        reg("Delete", FDeleteHandle, fkMethod, byRef(1, &TMethod::DeleteMethod), false, normal);
        reg("Find", FFindHandle, fkMethod, byRef(1, &TMethod::FindMethod), false, normal);
        reg("Get", FGetHandle, fkMethod, byRef(1, &TMethod::GetMethod), false, normal);
        reg("Set", FSetHandle, fkMethod, byRef(2, &TMethod::SetMethod), false, normal);
        reg("Script", FScriptHandle, fkMethod, byRef(1, &TMethod::ScriptMethod), false, normal);
        reg("For", FForHandle, fkMethod, byRef(4, &TMethod::ForMethod), false, normal);
        reg("Repeat", FRepeatHandle, fkMethod, byRef(2, &TMethod::RepeatMethod), false, normal);
        reg("While", FWhileHandle, fkMethod, byRef(2, &TMethod::WhileMethod), false, normal);
        int32_t stringHandle = 0;
        AddType(MakeType("String", &FStringHandle, vtUnknown));
        (void)stringHandle;
    } catch (...) {
        // If a registration throws, this class's destructor does not run, so the update count and
        // the floating-point environment are restored here before rethrowing.
        EndUpdate();
        fesetenv(&FExceptionMask);
        throw;
    }
    EndUpdate();
    FBracket = kGroupingBracket;
    FParameterBracket = kParameterBracket;
}

TCustomParser::~TCustomParser() {
    // Destroying comes first, so only notices allowed during teardown, such as ntDisconnect, reach
    // the addressee. The registries go before FConstantList, so no registered variable still
    // points at a constant's storage when that storage is freed.
    Destroying();
    Notify(ntDisconnect, this);
    FFData.reset();
    FTData.reset();
    FPData.reset();
    {
        std::lock_guard<std::mutex> guard(FNotifyLock);
        FNotifyArray.clear();
    }
    fesetenv(&FExceptionMask);
    FConstantList.clear();
}

// Two conditions apply: inside an update only types from ntBFA on pass, and during teardown only
// types up to ntDisconnect. A type below ntBFA sent while UpdateCount is 1 is dropped, not queued.
bool TCustomParser::CanNotify(TNotifyType NotifyType) const {
    return (NotifyInsideUpdate(NotifyType) || UpdateCount() == 0) &&
           (NotifyWhileDestroying(NotifyType) || !IsDestroying());
}

// Keeps at most one pending notice per type: a repeat only replaces the component. Three ntCompile
// notices queued before a flush are therefore delivered once, naming the last sender.
void TCustomParser::QueueNotification(TNotifyType NotifyType, TComponent* Component) {
    std::lock_guard<std::mutex> guard(FNotifyLock);
    for (TNotify& n : FNotifyArray)
        if (n.NotifyType == NotifyType) {
            n.Component = Component;
            FNotifyPending.store(true);
            return;
        }
    FNotifyArray.push_back(TNotify{NotifyType, Component});
    FNotifyPending.store(true);
}

void TCustomParser::FlushNotifications() {
    // The relaxed load is a cheap early exit, and the exchange lets only one caller claim the
    // pending batch. The queue is swapped out under the lock and delivered after the lock is
    // released, so handlers can queue new notices without blocking on FNotifyLock; each delivery
    // still passes CanNotify.
    if (!FNotifyPending.load(std::memory_order_relaxed) || !FNotifyPending.exchange(false)) return;
    TNotifyArray queue;
    {
        std::lock_guard<std::mutex> guard(FNotifyLock);
        queue.swap(FNotifyArray);
    }
    for (const TNotify& n : queue) Notify(n.NotifyType, n.Component);
}

bool TCustomParser::RequestAddFunction(const TFunction& AFunction) { return DoAddFunction(AFunction, false); }

bool TCustomParser::RequestAddVariable(const TVariableData& Data, TValue& Variable) {
    return AddVariable(Data.Name, Variable, Data.Optimizable, Data.ReturnType);
}

bool TCustomParser::CallFunctionEvent(PFunction AFunction, PType AType, const TFunctionEvent& Event, TValue& Value,
                                      const TValue& LValue, const TValue& RValue,
                                      const TParameterArray& ParameterArray) {
    // An empty event means there is no handler, reported as false rather than a call.
    if (!Event) return false;
    return Event(AFunction, AType, Value, LValue, RValue, ParameterArray);
}

TFunctionEvent TCustomParser::Connect(const TFunctionEvent& ABeforeFunction, TCustomAddressee* AAddressee) {
    // Returns the event it replaces so the caller can put it back later; the addressee changes in
    // the same call.
    TFunctionEvent previous = FBeforeFunction;
    FBeforeFunction = ABeforeFunction;
    SetAddressee(AAddressee);
    return previous;
}

void TCustomParser::SetAddressee(TCustomAddressee* A) {
    // Registering for free notification lets Notification clear FAddressee when that component is
    // removed, so Notify stops reaching it. Setting the same addressee again changes nothing.
    if (FAddressee == A) return;
    if (FAddressee) RemoveFreeNotification(FAddressee);
    FAddressee = A;
    if (FAddressee) FreeNotification(FAddressee);
}

void TCustomParser::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == FAddressee) FAddressee = nullptr;
}

void TCustomParser::Notify(TNotifyType NotifyType, TComponent* Sender) {
    // Dropped when CanNotify refuses or the addressee is tearing itself down; otherwise passed on
    // with the original sender.
    if (!CanNotify(NotifyType)) return;
    if (FAddressee && !FAddressee->IsDestroying()) FAddressee->Notify(NotifyType, Sender);
}

// A plain counter, so calls must pair up; CanNotify only checks whether it is zero.
void TCustomParser::BeginUpdate() { FUpdateCount.fetch_add(1); }
void TCustomParser::EndUpdate() { FUpdateCount.fetch_sub(1); }

bool TCustomParser::DefaultFunction(PFunction, TValue&, const TValue&, const TValue&, const TParameterArray&) {
    return false;
}

// ---------------------------------------------------------------- registry

bool TCustomParser::DoAddFunction(const TFunction& AFunction, bool ForceCheck) {
    // The common path for functions and variables. An empty or taken name is refused, with the
    // caller's handle set to -1. Otherwise ntBFA is sent and the name is validated, unless
    // ForceCheck is off and the handle already holds FInternalHandle. The record is then appended,
    // its index written through the stored record's handle, and ntAFA follows. A name the
    // validator rejects throws after ntBFA, so no ntAFA is sent.
    const std::string name = AFunction.Name.ToString();
    if (name.empty() || FindFunction(name)) {
        if (AFunction.Handle) *AFunction.Handle = -1;
        return false;
    }
    Notify(ntBFA, this);
    const bool skipCheck = !ForceCheck && AFunction.Handle && *AFunction.Handle == FInternalHandle;
    if (!skipCheck) Validator().Check(name, rtName);
    int32_t index = AddFunctionRecord(*FFData, AFunction);
    TFunction* f = FFData->FArray.back().get();
    if (f->Handle) *f->Handle = index;
    Notify(ntAFA, this);
    return true;
}

bool TCustomParser::AddFunction(const TFunction& AFunction) { return DoAddFunction(AFunction, false); }

bool TCustomParser::AddFunction(const std::string& AName, int32_t& Handle, TFunctionKind Kind,
                                const TFunctionMethod& Method, bool Optimizable, TValueType ReturnType,
                                TFunctionPriority Priority, TPriorityCoverage Coverage) {
    return AddFunction(MakeFunction(AName, &Handle, ReturnType, Kind, Method, Optimizable,
                                    MakePriority(Priority, Coverage)));
}

bool TCustomParser::AddVariable(const std::string& AName, TValue& Variable, bool Optimizable, TValueType ReturnType) {
    // The variable becomes a method function whose handle lives in the record's own variable data,
    // starting at -1. ForceCheck is on, so the name is always validated.
    TFunction f = MakeFunction(AName, nullptr, ReturnType, fkMethod, MakeMethod(&Variable, nullptr), Optimizable,
                               MakePriority(fpNormal, pcLocal));
    f.Handle = &f.Method.Variable.Handle;
    f.Method.Variable.Handle = -1;
    return DoAddFunction(f, true);
}

bool TCustomParser::AddVariable(const std::string& AName, const TLiveValue& Variable, bool Optimizable,
                                TValueType ReturnType) {
    TFunction f = MakeFunction(AName, nullptr, ReturnType, fkMethod, MakeMethod(Variable, nullptr), Optimizable,
                               MakePriority(fpNormal, pcLocal));
    f.Handle = &f.Method.Variable.Handle;
    f.Method.Variable.Handle = -1;
    return DoAddFunction(f, true);
}

bool TCustomParser::AddVariable(const std::string& AName, uint8_t& V) { return AddVariable(AName, MakeLiveValue(&V)); }
bool TCustomParser::AddVariable(const std::string& AName, int8_t& V) { return AddVariable(AName, MakeLiveValue(&V)); }
bool TCustomParser::AddVariable(const std::string& AName, uint16_t& V) { return AddVariable(AName, MakeLiveValue(&V)); }
bool TCustomParser::AddVariable(const std::string& AName, int16_t& V) { return AddVariable(AName, MakeLiveValue(&V)); }
bool TCustomParser::AddVariable(const std::string& AName, uint32_t& V) { return AddVariable(AName, MakeLiveValue(&V)); }
bool TCustomParser::AddVariable(const std::string& AName, int32_t& V) { return AddVariable(AName, MakeLiveValue(&V)); }
bool TCustomParser::AddVariable(const std::string& AName, int64_t& V) { return AddVariable(AName, MakeLiveValue(&V)); }
bool TCustomParser::AddVariable(const std::string& AName, float& V) { return AddVariable(AName, MakeLiveValue(&V)); }
bool TCustomParser::AddVariable(const std::string& AName, double& V) { return AddVariable(AName, MakeLiveValue(&V)); }
bool TCustomParser::AddVariable(const std::string& AName, bool& V) {
    static_assert(sizeof(bool) == 1, "a Boolean binds as one byte");
    return AddVariable(AName, MakeLiveValue(reinterpret_cast<uint8_t*>(&V)));
}

bool TCustomParser::AddConstant(const std::string& AName, const TValue& Value) {
    // The value is copied to the heap and registered as an optimizable variable pointing at that
    // copy; the unique_ptr keeps the address fixed while FConstantList grows. If registration
    // fails, the copy is freed on return.
    if (FindFunction(AName)) return false;
    auto copy = std::make_unique<TValue>(Value);
    if (!AddVariable(AName, *copy, true, vtUnknown)) return false;
    FConstantList.emplace_back(AName, std::move(copy));
    return true;
}
bool TCustomParser::AddConstant(const std::string& N, uint8_t V) { return AddConstant(N, MakeValue(V)); }
bool TCustomParser::AddConstant(const std::string& N, int8_t V) { return AddConstant(N, MakeValue(V)); }
bool TCustomParser::AddConstant(const std::string& N, uint16_t V) { return AddConstant(N, MakeValue(V)); }
bool TCustomParser::AddConstant(const std::string& N, int16_t V) { return AddConstant(N, MakeValue(V)); }
bool TCustomParser::AddConstant(const std::string& N, uint32_t V) { return AddConstant(N, MakeValue(V)); }
bool TCustomParser::AddConstant(const std::string& N, int32_t V) { return AddConstant(N, MakeValue(V)); }
bool TCustomParser::AddConstant(const std::string& N, int64_t V) { return AddConstant(N, MakeValue(V)); }
bool TCustomParser::AddConstant(const std::string& N, float V) { return AddConstant(N, MakeValue(V)); }
bool TCustomParser::AddConstant(const std::string& N, double V) { return AddConstant(N, MakeValue(V)); }
bool TCustomParser::AddConstant(const std::string& N, long double V) { return AddConstant(N, MakeValue(V)); }
// A Boolean constant is stored as a byte, 1 or 0.
bool TCustomParser::AddConstant(const std::string& N, bool V) { return AddConstant(N, MakeValue<uint8_t>(V ? 1 : 0)); }

bool TCustomParser::DeleteFunction(int32_t Handle) {
    // Erasing shifts every later function down by one, so their handles change. Prepared is
    // cleared, so lookups fall back to a linear scan until Prepare, and the generation counter
    // moves on. ntCompile, the notice on which a TParseManager uncompiles its entries, follows
    // ntAFD.
    if (!FunctionHandleValid(Handle)) return false;
    Notify(ntBFD, this);
    FFData->FArray.erase(FFData->FArray.begin() + Handle);
    FFData->Prepared = false;
    ++FRegistryGeneration;
    Notify(ntAFD, this);
    Notify(ntCompile, this);
    return true;
}

int32_t TCustomParser::DeleteFunction(const THandleArray& HandleArray) {
    // Handles are deleted from highest to lowest so each deletion leaves the lower ones pointing
    // where they did. For {2, 5}, handle 5 goes first; deleting 2 first would make 5 name what was
    // handle 6. Returns how many were deleted.
    THandleArray h = HandleArray;
    SortHandlesDescending(h);
    int32_t n = 0;
    for (int32_t x : h)
        if (DeleteFunction(x)) ++n;
    return n;
}

bool TCustomParser::DeleteVariable(TValue& Variable) {
    // Matches by address among value variables and deletes only the first match.
    for (size_t i = 0; i < FFData->FArray.size(); ++i) {
        const TFunction& f = *FFData->FArray[i];
        if (f.Kind == fkMethod && f.Method.MethodType == mtVariable && f.Method.Variable.VariableType == vtValue &&
            f.Method.Variable.Variable == &Variable)
            return DeleteFunction(static_cast<int32_t>(i));
    }
    return false;
}

bool TCustomParser::DeleteConstant(const std::string& AName) {
    // The registry entry is removed before the stored value is freed, so no function is left
    // pointing at freed storage. Names are compared ignoring ASCII case.
    for (auto it = FConstantList.begin(); it != FConstantList.end(); ++it) {
        if (!sameTextAscii(it->first, AName)) continue;
        DeleteVariable(*it->second);
        FConstantList.erase(it);
        return true;
    }
    return false;
}

PValue TCustomParser::FindConstant(const std::string& AName) const {
    for (const auto& c : FConstantList)
        if (sameTextAscii(c.first, AName)) return c.second.get();
    return nullptr;
}

bool TCustomParser::FindConstant(const std::string& AName, PValue& Value) const {
    Value = FindConstant(AName);
    return Value != nullptr;
}

PFunction TCustomParser::FindFunction(const std::string& AName) const {
    // Once prepared with a name list, lookup goes through that list and maps the found object back
    // to a handle. Otherwise, as after any deletion, it scans FFData linearly, ignoring ASCII
    // case.
    if (FFData->Prepared && FFData->NameList) {
        int i = FFData->NameList->List()->IndexOf(AName);
        if (i < 0) return nullptr;
        int32_t h = ObjectToIndex(FFData->NameList->List()->Objects(i));
        return GetFunction(h);
    }
    for (const auto& f : FFData->FArray)
        if (sameTextAscii(f->Name.ToString(), AName)) return f.get();
    return nullptr;
}

bool TCustomParser::GetFunction(int32_t Handle, PFunction& AFunction) const {
    AFunction = GetFunction(Handle);
    return AFunction != nullptr;
}

PFunction TCustomParser::GetFunction(int32_t Handle) const {
    return FunctionHandleValid(Handle) ? FFData->FArray[static_cast<size_t>(Handle)].get() : nullptr;
}

PFunction TCustomParser::GetFunction(const TValue* Variable) const {
    // Matches by address, as DeleteVariable does.
    for (const auto& f : FFData->FArray)
        if (f->Kind == fkMethod && f->Method.MethodType == mtVariable && f->Method.Variable.VariableType == vtValue &&
            f->Method.Variable.Variable == Variable)
            return f.get();
    return nullptr;
}

bool TCustomParser::AddType(const TType& AType) {
    // Follows the same rules as DoAddFunction, but the name is always validated and ntBTA/ntATA
    // surround the change.
    const std::string name = AType.Name.ToString();
    if (name.empty() || FindType(name)) {
        if (AType.Handle) *AType.Handle = -1;
        return false;
    }
    Notify(ntBTA, this);
    Validator().Check(name, rtName);
    int32_t index = AddTypeRecord(*FTData, AType);
    if (AType.Handle) *AType.Handle = index;
    Notify(ntATA, this);
    return true;
}

bool TCustomParser::AddType(const std::string& AName, int32_t& Handle, TValueType ValueType) {
    return AddType(MakeType(AName, &Handle, ValueType));
}

bool TCustomParser::DeleteType(int32_t Handle) {
    // Mirrors DeleteFunction for types: later handles shift down, and ntCompile follows.
    if (!TypeHandleValid(Handle)) return false;
    Notify(ntBTD, this);
    FTData->TArray.erase(FTData->TArray.begin() + Handle);
    FTData->Prepared = false;
    ++FRegistryGeneration;
    Notify(ntATD, this);
    Notify(ntCompile, this);
    return true;
}

int32_t TCustomParser::DeleteType(const THandleArray& HandleArray) {
    THandleArray h = HandleArray;
    // Deletes highest first, for the same reason as DeleteFunction.
    SortHandlesDescending(h);
    int32_t n = 0;
    for (int32_t x : h)
        if (DeleteType(x)) ++n;
    return n;
}

PType TCustomParser::FindType(const std::string& AName) const {
    for (auto& t : FTData->TArray)
        if (sameTextAscii(t.Name.ToString(), AName)) return &t;
    return nullptr;
}

bool TCustomParser::GetType(int32_t Handle, PType& AType) const {
    AType = GetType(Handle);
    return AType != nullptr;
}

PType TCustomParser::GetType(int32_t Handle) const {
    return TypeHandleValid(Handle) ? &FTData->TArray[static_cast<size_t>(Handle)] : nullptr;
}

bool TCustomParser::PrepareTypesAndDefault() {
    // Only once PrepareTypes succeeds is each type's handle variable rewritten with its current
    // position and the default type handle looked up again.
    if (!PrepareTypes(*FTData)) return false;
    for (size_t i = 0; i < FTData->TArray.size(); ++i)
        if (FTData->TArray[i].Handle) *FTData->TArray[i].Handle = static_cast<int32_t>(i);
    FDefaultTypeHandle = TypeHandleOfValueType(*FTData, FDefaultValueType, -1);
    return true;
}

void TCustomParser::SetDefaultValueType(TValueType T) {
    // The generation counter moves on, as it does with deletions. The handle is -1 when no
    // registered type has that value type.
    ++FRegistryGeneration;
    FDefaultValueType = T;
    FDefaultTypeHandle = TypeHandleOfValueType(*FTData, T, -1);
}

// Pending notices are delivered last, once functions and types are ready.
void TCustomParser::Prepare() {
    PrepareFunctions(*FFData);
    PrepareTypesAndDefault();
    FlushNotifications();
}

// ------------------------------------------------------------------ TParser

TParser::TParser(TComponent* AOwner) : TCustomParser(AOwner) {
    // The method object and the subcomponents are wired to this parser before any registration;
    // the parse manager and the cache are owned by this parser and share its connector.
    FMethod->SetParser(this);
    TMethod* m = FMethod.get();
    FConnector = new TConnector(this);
    FConnector->SetName("Connector");
    FConnector->SetParser(this);
    FParseManager = new TParseManager(this);
    FParseManager->SetName("ParseManager");
    FParseManager->SetSubComponent(true);
    FParseManager->SetConnector(FConnector);
    FCache = new TCache(this, FConnector);
    FCache->SetName("Cache");
    FCache->SetSubComponent(true);
    CreateScanCaches(*this, FScanCaches);

    auto normal = MakePriority(fpNormal, pcLocal);
    auto lower = MakePriority(fpLower, pcTotal);
    auto reg = [&](const char* name, int32_t& handle, const TFunctionMethod& method, bool opt, TPriority prio) {
        DoAddFunction(MakeFunction(name, &handle, vtUnknown, fkMethod, method, opt, prio), false);
    };
    using DM = TValue (TMethod::*)(PFunction, PType, const TValue&, const TValue&);
    using SM = TValue (TMethod::*)(PFunction, PType, const TValue&);
    using AM = TValue (TMethod::*)(PFunction, PType, const TParameterArray&);
    using PM = TValue (TMethod::*)(PFunction, PType);
    // These helpers wrap TMethod members in lambdas bound to m: two for binary operators, one for
    // single-value functions, list for a fixed count of parameters passed by value or by
    // reference, and none for parameterless ones.
    auto two = [m](DM fn) {
        return MakeMethod(TDoubleParameterMethod(
            [m, fn](PFunction f, PType t, const TValue& l, const TValue& r) { return (m->*fn)(f, t, l, r); }));
    };
    auto one = [m](SM fn) {
        return MakeMethod(false, true, pkValue,
                          TSingleParameterMethod([m, fn](PFunction f, PType t, const TValue& v) { return (m->*fn)(f, t, v); }));
    };
    auto list = [m](int32_t count, TParameterKind kind, AM fn) {
        return MakeMethod(count, kind, TParameterArrayMethod([m, fn](PFunction f, PType t, const TParameterArray& p) {
                              return (m->*fn)(f, t, p);
                          }));
    };
    auto none = [m](PM fn) {
        return MakeMethod(TParameterlessMethod([m, fn](PFunction f, PType t) { return (m->*fn)(f, t); }));
    };
    BeginUpdate();
    try {
        // The boolean after each method is the Optimizable flag. In this block only Parse,
        // GetEpsilon, SetEpsilon and SetDecimalSeparator are registered with it off.
        reg("*", FMultiplyHandle, two(&TMethod::MultiplyMethod), true, normal);
        reg("/", FDivideHandle, two(&TMethod::DivideMethod), true, normal);
        reg("Succ", FSuccHandle, one(&TMethod::SuccMethod), true, normal);
        reg("Pred", FPredHandle, one(&TMethod::PredMethod), true, normal);
        reg("not", FNotHandle, one(&TMethod::NotMethod), true, normal);
        reg("and", FAndHandle, two(&TMethod::AndMethod), true, normal);
        reg("or", FOrHandle, two(&TMethod::OrMethod), true, normal);
        reg("xor", FXorHandle, two(&TMethod::XorMethod), true, normal);
        reg("shl", FShlHandle, two(&TMethod::ShlMethod), true, normal);
        reg("shr", FShrHandle, two(&TMethod::ShrMethod), true, normal);
        reg("SameValue", FSameValueHandle, list(3, pkValue, &TMethod::SameValueMethod), true, normal);
        reg("IsZero", FIsZeroHandle, list(2, pkValue, &TMethod::IsZeroMethod), true, normal);
        reg("If", FIfHandle, list(3, pkReference, &TMethod::IfMethod), true, normal);
        reg("IfThen", FIfThenHandle, list(3, pkValue, &TMethod::IfThenMethod), true, normal);
        reg("EnsureRange", FEnsureRangeHandle, list(3, pkValue, &TMethod::EnsureRangeMethod), true, normal);
        reg("StrToInt", FStrToIntHandle, list(1, pkValue, &TMethod::StrToIntMethod), true, normal);
        reg("StrToIntDef", FStrToIntDefHandle, list(2, pkValue, &TMethod::StrToIntDefMethod), true, normal);
        reg("StrToFloat", FStrToFloatHandle, list(1, pkValue, &TMethod::StrToFloatMethod), true, normal);
        reg("StrToFloatDef", FStrToFloatDefHandle, list(2, pkValue, &TMethod::StrToFloatDefMethod), true, normal);
        reg("Parse", FParseHandle, list(2, pkValue, &TMethod::ParseMethod), false, normal);
        reg("False", FFalseHandle, none(&TMethod::FalseMethod), true, normal);
        reg("True", FTrueHandle, none(&TMethod::TrueMethod), true, normal);
        // The six comparisons use fpLower priority with pcTotal coverage; every other function in
        // this block uses fpNormal with pcLocal.
        reg("=", FEqualHandle, two(&TMethod::EqualMethod), true, lower);
        reg("<>", FNotEqualHandle, two(&TMethod::NotEqualMethod), true, lower);
        reg(">", FAboveHandle, two(&TMethod::AboveMethod), true, lower);
        reg("<", FBelowHandle, two(&TMethod::BelowMethod), true, lower);
        reg(">=", FAboveOrEqualHandle, two(&TMethod::AboveOrEqualMethod), true, lower);
        reg("<=", FBelowOrEqualHandle, two(&TMethod::BelowOrEqualMethod), true, lower);
        reg("GetEpsilon", FGetEpsilonHandle, none(&TMethod::GetEpsilonMethod), false, normal);
        reg("SetEpsilon", FSetEpsilonHandle, list(1, pkValue, &TMethod::SetEpsilonMethod), false, normal);
        reg("SetDecimalSeparator", FSetDecimalSeparatorHandle, list(1, pkValue, &TMethod::SetDecimalSeparatorMethod),
            false, normal);
        AddType(MakeType("Shortint", &FShortintHandle, vtShortint));
        AddType(MakeType("Byte", &FByteHandle, vtByte));
        AddType(MakeType("Smallint", &FSmallintHandle, vtSmallint));
        AddType(MakeType("Word", &FWordHandle, vtWord));
        AddType(MakeType("Integer", &FIntegerHandle, vtInteger));
        AddType(MakeType("Longword", &FLongwordHandle, vtLongword));
        AddType(MakeType("Int64", &FInt64Handle, vtInt64));
        AddType(MakeType("Single", &FSingleHandle, vtSingle));
        AddType(MakeType("Double", &FDoubleHandle, vtDouble));
        AddType(MakeType("Extended", &FExtendedHandle, vtExtended));
    } catch (...) {
        // The TCustomParser part is already built, so its destructor runs after this rethrow and
        // restores the floating-point environment; only the update count needs undoing here.
        EndUpdate();
        throw;
    }
    EndUpdate();
    // The default type handle is looked up only after the numeric types are in place.
    FDefaultTypeHandle = TypeHandleOfValueType(*FTData, FDefaultValueType, -1);
}

TParser::~TParser() {
    Destroying();
    FScript.clear();
    // Alive guards against clearing a cache that is already gone.
    if (Alive(FCache)) FCache->Clear();
    FMethod.reset();
}

TFunctionEvent TParser::Connect(const TFunctionEvent& ABeforeFunction, TCustomAddressee* AAddressee) {
    // Switching to any addressee other than the connector makes the connector forget this parser
    // first.
    if (FConnector && AAddressee != FConnector) FConnector->ForgetParser();
    return TCustomParser::Connect(ABeforeFunction, AAddressee);
}

void TParser::Prepare() { TCustomParser::Prepare(); }

// ---------------------------------------------------------- values of texts

TValue TParser::AsValue(const std::string& Text) {
    // Unlike TParseManager, nothing is kept: each call compiles the text into a local script and
    // runs it once.
    TByteDynArray script;
    StringToScript(Text, script);
    return *ExecuteOnce(script);
}

// Each conversion evaluates the whole text afresh; AsBoolean is true for any nonzero byte after
// conversion.
uint8_t TParser::AsByte(const std::string& T) { return ConvertValue(AsValue(T), vtByte).Unsigned8(); }
int8_t TParser::AsShortint(const std::string& T) { return ConvertValue(AsValue(T), vtShortint).Signed8(); }
uint16_t TParser::AsWord(const std::string& T) { return ConvertValue(AsValue(T), vtWord).Unsigned16(); }
int16_t TParser::AsSmallint(const std::string& T) { return ConvertValue(AsValue(T), vtSmallint).Signed16(); }
uint32_t TParser::AsLongword(const std::string& T) { return ConvertValue(AsValue(T), vtLongword).Unsigned32(); }
int32_t TParser::AsInteger(const std::string& T) { return ConvertValue(AsValue(T), vtInteger).Signed32(); }
int64_t TParser::AsInt64(const std::string& T) { return ConvertValue(AsValue(T), vtInt64).Signed64(); }
float TParser::AsSingle(const std::string& T) { return ConvertValue(AsValue(T), vtSingle).Float32(); }
double TParser::AsDouble(const std::string& T) { return ConvertValue(AsValue(T), vtDouble).Float64(); }
long double TParser::AsExtended(const std::string& T) { return ConvertValue(AsValue(T), vtExtended).Float80(); }
bool TParser::AsBoolean(const std::string& T) { return AsByte(T) != 0; }
std::string TParser::AsString(const std::string& T) { return ValueToStr(AsValue(T)); }

}  // namespace quor
