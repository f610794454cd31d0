/*
 * Declares the formula engine's parser stack and the small types it shares. TValidator checks
 * names and texts against reserved strings. TParseCache and TCache hold compiled scripts.
 * TCustomParser keeps the registry of functions, types, constants and bound variables, along with
 * the event, update and notify state. TParser builds on it to turn text into a byte script with
 * StringToScript, run it with Execute, shrink it with Optimize and turn it back into text with
 * ScriptToString. Registry deletions shift records and advance FRegistryGeneration, which ties
 * handle lookups to the order of add and delete calls.
 */
#pragma once
// The formula engine's public object. TCustomParser holds the registry of
// every name a formula can use (functions, types, constants, variables bound
// to the caller's memory), the function events, update counting and
// notifications to plug-ins, and keeps the thread's floating-point
// exceptions masked while it lives. TParser registers the built-ins, owns
// its plug-ins and compiles, executes, optimizes and prints scripts.
//
// The costing steps use it like this:
//   TParser parser;                      // no owner
//   parser.SetCached(false);
//   parser.AddVariable("cost_1", values[1]);   // bound by address; values must not move
//   TByteDynArray script;
//   parser.StringToScript(text, script);       // raises EParserError / EValidatorError
//   double cost = ConvertValue(*parser.Execute(script), vtDouble).Float64();
// A script executed again and again runs from a plan the parser keeps for
// its bytes (see execution.cpp); the script's reserved header field holds
// the plan's tag.
#include <atomic>
#include <cfenv>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "formula/parser_errors.h"
#include "formula/script_format.h"
#include "formula/values.h"
#include "platform/component.h"

namespace quor {

// These types are only forward-declared here, yet FMethod holds a std::unique_ptr<TMethod>. That
// works because ~TCustomParser is declared rather than defined inline, so the delete is compiled
// where TMethod is complete.
class TMethod;
class TCustomAddressee;
class TConnector;
class TParseManager;
class TPlugin;

// The kinds of notification carried by Notify and the notify queue, stored in one byte. The three
// predicates below decide, kind by kind, when each may be delivered.
enum TNotifyType : uint8_t {
    ntConnect,
    ntSuspend,
    ntDisconnect,
    ntCompile,
    ntBFA,
    ntAFA,
    ntBFD,
    ntAFD,
    ntBTA,
    ntATA,
    ntBTD,
    ntATD
};
// One queued notification: its kind and the component it concerns. A default-built entry is an
// ntConnect with no component.
struct TNotify {
    TNotifyType NotifyType = ntConnect;
    TComponent* Component = nullptr;
};
using TNotifyArray = std::vector<TNotify>;

// Whether a notification type is delivered while the parser is being
// destroyed, inside BeginUpdate/EndUpdate, and forwarded by a connector.
bool NotifyWhileDestroying(TNotifyType T);
bool NotifyInsideUpdate(TNotifyType T);
bool NotifyForwarded(TNotifyType T);

// A bit set with eoSubsequent as bit value 1. A TExecuteOptions of 0 therefore holds no option,
// and FExecuteOptions starts with this bit set.
enum TExecuteOption : uint8_t { eoSubsequent = 1 };
using TExecuteOptions = uint8_t;  // set of TExecuteOption bits

// Chooses how much type text ScriptToString writes back. The ScriptToString overloads that take no
// explicit mode use rmUser.
enum TRetrieveMode : uint8_t { rmNone, rmUser, rmFull };
// The values 0 to 4 index TCache::FCacheArray, whose size of 5 must match the number of
// enumerators.
enum TCacheType : uint8_t { ctRawscript, ctScript, ctParameter, ctSubscript, ctSubparameter };
// A bit set like TExecuteOptions: etZeroDivide is bit value 1, and TParser starts with it set in
// FExceptionTypes.
enum TExceptionType : uint8_t { etZeroDivide = 1 };
using TExceptionTypes = uint8_t;

// ------------------------------------------------------------- the validator

enum TReserveType : uint8_t { rtName, rtText };

// Holds two reserved strings, one per TReserveType, and builds the EValidatorError objects that
// its checks raise. The methods are virtual so a derived validator can change the checks or the
// errors.
class TValidator {
public:
    TValidator();
    virtual ~TValidator() = default;
    // Returns the error by value without throwing it, so the caller decides when to raise it.
    virtual EValidatorError CreateError(const std::string& Message) const;
    virtual EValidatorError CreateErrorFmt(std::string_view Format, const std::vector<std::string>& Arguments) const;
    // Raises EValidatorError on the first violation.
    virtual void Check(const std::string& AText, TReserveType AType) const;
    // Any value other than rtName selects the text string, so only rtName picks FNameReserved.
    const std::string& Reserved(TReserveType T) const { return T == rtName ? FNameReserved : FTextReserved; }

private:
    // Returned by reference through Reserved, so a caller's reference stays valid only while this
    // validator lives.
    std::string FNameReserved;
    std::string FTextReserved;
};
// The one validator of the process, set up before the decimal separator is
// forced to "." (so it reserves the separator the process started with).
TValidator& Validator();

// ------------------------------------------------------------ script caches

class TLiteCache;
class THardCache;

// A two-level cache of compiled scripts (script_caches.cpp): the exact text
// first, then the text with its numeric literals generalised. The parser
// holds Lock around each Find and Add.
class TParseCache : public TComponent {
public:
    explicit TParseCache(TComponent* AOwner = nullptr);
    ~TParseCache() override;
    std::string ClassName() const override { return "TParseCache"; }
    void SetName(const std::string& Value) override;
    // True on a hit, with a copy of the stored script.
    bool Find(const std::string& Text, TByteDynArray& Script);
    void Add(const std::string& Text, const TByteDynArray& Script);
    void Clear();
    // The mutex is recursive, so a thread already holding it around Find can call Add or Clear
    // without deadlocking itself.
    std::recursive_mutex& Lock() { return FLock; }
    TLiteCache* LiteCache() const { return FLiteCache; }
    THardCache* HardCache() const { return FHardCache; }
    // The two levels as plug-ins of the connector.
    TPlugin* Lite() const;
    TPlugin* Hard() const;
    TScriptType ScriptType() const { return FScriptType; }
    void SetScriptType(TScriptType V);
    void WriteScriptType();

private:
    std::recursive_mutex FLock;
    // Both level pointers start null.
    TLiteCache* FLiteCache = nullptr;
    THardCache* FHardCache = nullptr;
    // A new cache starts with stScript. SetScriptType and WriteScriptType are separate calls.
    TScriptType FScriptType = stScript;
};

class TParser;
// Makes the parser's flag and item caches of its function table and of its
// parameter-separator table, joined to its connector (script_caches.cpp).
void CreateScanCaches(TParser& Parser, std::vector<TPlugin*>& Caches);
// The custom deleter lets TParser hold a std::unique_ptr to this incomplete type. The delete
// happens inside operator(), which is defined where TExecutionPlans is complete, so this header
// never needs its layout.
struct TExecutionPlans;
struct TExecutionPlansDeleter {
    void operator()(TExecutionPlans* P) const;
};

// The holder of a parser's five script caches.
class TCache : public TComponent {
public:
    // The parser pointer is kept in FParser.
    TCache(TParser* AParser, TConnector* AConnector);
    std::string ClassName() const override { return "TCache"; }
    // Each accessor returns the slot for its TCacheType. The slots are value-initialised to null,
    // so an accessor returns null for any slot that has not been filled.
    TParseCache* Rawscript() const { return FCacheArray[ctRawscript]; }
    TParseCache* Script() const { return FCacheArray[ctScript]; }
    TParseCache* Parameter() const { return FCacheArray[ctParameter]; }
    TParseCache* Subscript() const { return FCacheArray[ctSubscript]; }
    TParseCache* Subparameter() const { return FCacheArray[ctSubparameter]; }
    // No range check: T must be one of the five TCacheType values, or the read goes past
    // FCacheArray.
    TParseCache* GetCache(TCacheType T) const { return FCacheArray[T]; }
    char NameValueSeparator() const { return FNameValueSeparator; }
    void SetNameValueSeparator(char C);
    void SetCacheType(TListType T);
    void Clear();
    void Prepare();

private:
    TParser* FParser;
    // The separator starts as '|'.
    char FNameValueSeparator = '|';
    // One slot per TCacheType, indexed by the enumerator's value.
    TParseCache* FCacheArray[5] = {};
};

// ------------------------------------------------------------- TCustomParser

class TCustomParser : public TComponent {
public:
    explicit TCustomParser(TComponent* AOwner = nullptr);
    ~TCustomParser() override;
    std::string ClassName() const override { return "TCustomParser"; }

    // --- notifications and events
    virtual bool CanNotify(TNotifyType NotifyType) const;
    virtual void FlushNotifications();
    virtual bool CallFunctionEvent(PFunction AFunction, PType AType, const TFunctionEvent& Event, TValue& Value,
                                   const TValue& LValue, const TValue& RValue, const TParameterArray& ParameterArray);
    virtual TFunctionEvent Connect(const TFunctionEvent& ABeforeFunction, TCustomAddressee* AAddressee);
    virtual void Notify(TNotifyType NotifyType, TComponent* Sender);
    // The counter FUpdateCount records these calls, so each BeginUpdate needs a matching
    // EndUpdate. NotifyInsideUpdate decides which kinds of notification still pass between them.
    virtual void BeginUpdate();
    virtual void EndUpdate();
    virtual bool DefaultFunction(PFunction AFunction, TValue& Value, const TValue& LValue, const TValue& RValue,
                                 const TParameterArray& ParameterArray);

    // In place of the hidden message window: requests that another part of
    // the engine makes of the parser, run synchronously by the caller, which
    // must be on the parser's thread. QueueNotification replaces a queued
    // entry of the same type; Execute and Prepare deliver the queue.
    void QueueNotification(TNotifyType NotifyType, TComponent* Component);
    bool RequestAddFunction(const TFunction& AFunction);
    bool RequestAddVariable(const TVariableData& Data, TValue& Variable);

    // --- registry
    bool FunctionHandleValid(int32_t Handle) const { return ValidFunctionHandle(*FFData, Handle); }
    bool TypeHandleValid(int32_t Handle) const { return ValidTypeHandle(*FTData, Handle); }

    // There is one overload per built-in type, so a literal picks its overload by type. For
    // example, AddConstant(n, 1) takes int32_t, AddConstant(n, 1.0) takes double and
    // AddConstant(n, true) takes bool.
    bool AddConstant(const std::string& AName, const TValue& Value);
    bool AddConstant(const std::string& AName, uint8_t Value);
    bool AddConstant(const std::string& AName, int8_t Value);
    bool AddConstant(const std::string& AName, uint16_t Value);
    bool AddConstant(const std::string& AName, int16_t Value);
    bool AddConstant(const std::string& AName, uint32_t Value);
    bool AddConstant(const std::string& AName, int32_t Value);
    bool AddConstant(const std::string& AName, int64_t Value);
    bool AddConstant(const std::string& AName, float Value);
    bool AddConstant(const std::string& AName, double Value);
    bool AddConstant(const std::string& AName, long double Value);
    bool AddConstant(const std::string& AName, bool Value);

    virtual bool AddFunction(const TFunction& AFunction);
    // Handle is taken by reference. It serves as the record's handle variable, whose content
    // DoAddFunction compares with the internal handle.
    bool AddFunction(const std::string& AName, int32_t& Handle, TFunctionKind Kind, const TFunctionMethod& Method,
                     bool Optimizable, TValueType ReturnType, TFunctionPriority Priority, TPriorityCoverage Coverage);
    // The parser keeps the variable by address and does not copy its value. The TValue must
    // therefore stay alive and in place while it is registered, or be removed first with
    // DeleteVariable.
    bool AddVariable(const std::string& AName, TValue& Variable, bool Optimizable, TValueType ReturnType);
    bool AddVariable(const std::string& AName, const TLiveValue& Variable, bool Optimizable, TValueType ReturnType);
    // Shorthand forms: not optimizable, with return type vtUnknown.
    bool AddVariable(const std::string& AName, TValue& Variable) { return AddVariable(AName, Variable, false, vtUnknown); }
    bool AddVariable(const std::string& AName, const TLiveValue& Variable) {
        return AddVariable(AName, Variable, false, vtUnknown);
    }
    // Each typed form binds the variable's address as well. Storage such as a std::vector element
    // can move when the vector reallocates, which leaves the binding pointing at the old memory.
    // These forms stop at bool, with no long double form as AddConstant has.
    bool AddVariable(const std::string& AName, uint8_t& Variable);
    bool AddVariable(const std::string& AName, int8_t& Variable);
    bool AddVariable(const std::string& AName, uint16_t& Variable);
    bool AddVariable(const std::string& AName, int16_t& Variable);
    bool AddVariable(const std::string& AName, uint32_t& Variable);
    bool AddVariable(const std::string& AName, int32_t& Variable);
    bool AddVariable(const std::string& AName, int64_t& Variable);
    bool AddVariable(const std::string& AName, float& Variable);
    bool AddVariable(const std::string& AName, double& Variable);
    bool AddVariable(const std::string& AName, bool& Variable);

    bool DeleteConstant(const std::string& AName);
    // Deleting moves later records down, as the note on FRegistryGeneration says, so look handles
    // up again after a deletion rather than reusing ones taken before it.
    bool DeleteFunction(int32_t Handle);
    int32_t DeleteFunction(const THandleArray& HandleArray);
    bool DeleteVariable(TValue& Variable);
    PValue FindConstant(const std::string& AName) const;
    bool FindConstant(const std::string& AName, PValue& Value) const;
    PFunction FindFunction(const std::string& AName) const;
    bool GetFunction(int32_t Handle, PFunction& AFunction) const;
    PFunction GetFunction(int32_t Handle) const;
    // Finds a function from a variable's address, the same address the AddVariable overloads bind.
    PFunction GetFunction(const TValue* Variable) const;

    bool AddType(const TType& AType);
    bool AddType(const std::string& AName, int32_t& Handle, TValueType ValueType);
    bool DeleteType(int32_t Handle);
    int32_t DeleteType(const THandleArray& HandleArray);
    PType FindType(const std::string& AName) const;
    bool GetType(int32_t Handle, PType& AType) const;
    PType GetType(int32_t Handle) const;

    virtual void Prepare();

    // --- properties
    TFunctionData* FData() const { return FFData.get(); }
    TTypeData* TData() const { return FTData.get(); }
    TFunctionData* PData() const { return FPData.get(); }
    // Pairs the type table with the current default type handle.
    TParserTypes Types() const { return TParserTypes{FTData.get(), FDefaultTypeHandle}; }
    int32_t DefaultTypeHandle() const { return FDefaultTypeHandle; }
    // Stores the handle without checking it; TypeHandleValid can test it first.
    void SetDefaultTypeHandle(int32_t H) { FDefaultTypeHandle = H; }
    TValueType DefaultValueType() const { return FDefaultValueType; }
    void SetDefaultValueType(TValueType T);
    bool Prioritize() const { return FPrioritize; }
    void SetPrioritize(bool V) { FPrioritize = V; }
    TExecuteOptions ExecuteOptions() const { return FExecuteOptions; }
    void SetExecuteOptions(TExecuteOptions V) { FExecuteOptions = V; }
    int32_t TrueValue() const { return FTrueValue; }
    void SetTrueValue(int32_t V) { FTrueValue = V; }
    int32_t FalseValue() const { return FFalseValue; }
    void SetFalseValue(int32_t V) { FFalseValue = V; }
    const TFunctionEvent& OnFunction() const { return FOnFunction; }
    void SetOnFunction(const TFunctionEvent& E) { FOnFunction = E; }
    const TFunctionEvent& BeforeFunction() const { return FBeforeFunction; }
    void SetBeforeFunction(const TFunctionEvent& E) { FBeforeFunction = E; }
    TCustomAddressee* Addressee() const { return FAddressee; }
    void SetAddressee(TCustomAddressee* A);
    int32_t UpdateCount() const { return FUpdateCount.load(); }
    const TBracket& Bracket() const { return FBracket; }
    void SetBracket(const TBracket& B) { FBracket = B; }
    const TBracket& ParameterBracket() const { return FParameterBracket; }
    void SetParameterBracket(const TBracket& B) { FParameterBracket = B; }
    // A code above icParameter reads as false, and the setter ignores it, because FIgnoreType has
    // one slot per code up to icParameter.
    bool GetIgnoreType(TItemCode C) const { return C <= icParameter && FIgnoreType[C]; }
    void SetIgnoreType(TItemCode C, bool V) {
        if (C <= icParameter) FIgnoreType[C] = V;
    }
    TMethod* Method() const { return FMethod.get(); }

    int32_t InternalHandle() const { return FInternalHandle; }
    // NegativeHandle reads FTOHArray slot 0 and PositiveHandle reads slot 1.
    int32_t NegativeHandle() const { return FTOHArray[0]; }
    int32_t PositiveHandle() const { return FTOHArray[1]; }
    int32_t VoidHandle() const { return FVoidHandle; }
    int32_t NewHandle() const { return FNewHandle; }
    int32_t DeleteHandle() const { return FDeleteHandle; }
    int32_t FindHandle() const { return FFindHandle; }
    int32_t GetHandle() const { return FGetHandle; }
    int32_t SetHandle() const { return FSetHandle; }
    int32_t ScriptHandle() const { return FScriptHandle; }
    int32_t ForHandle() const { return FForHandle; }
    int32_t RepeatHandle() const { return FRepeatHandle; }
    int32_t WhileHandle() const { return FWhileHandle; }
    int32_t StringHandle() const { return FStringHandle; }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // Registers without the virtual call; the name check is skipped when the
    // record's handle variable holds the internal handle and Checked is not forced.
    bool DoAddFunction(const TFunction& AFunction, bool ForceCheck);
    bool PrepareTypesAndDefault();

    std::unique_ptr<TMethod> FMethod;
    std::unique_ptr<TFunctionData> FFData;
    std::unique_ptr<TTypeData> FTData;
    std::unique_ptr<TFunctionData> FPData;
    // Each value sits on the heap behind a std::unique_ptr. Its address therefore stays fixed when
    // the vector grows or shifts, which keeps a PValue from FindConstant pointing at the same
    // TValue.
    std::vector<std::pair<std::string, std::unique_ptr<TValue>>> FConstantList;

    TFunctionEvent FOnFunction;
    TFunctionEvent FBeforeFunction;
    // The counter is atomic, so UpdateCount can read it without taking a lock.
    std::atomic<int32_t> FUpdateCount{0};
    // A new parser starts with prioritizing on, eoSubsequent set, vtInteger as the default value
    // type and default type handle 0.
    bool FPrioritize = true;
    // One flag per item code up to icParameter; all start false.
    bool FIgnoreType[5] = {false, false, false, false, false};
    TExecuteOptions FExecuteOptions = eoSubsequent;
    TValueType FDefaultValueType = vtInteger;
    int32_t FDefaultTypeHandle = 0;
    TBracket FBracket;
    TBracket FParameterBracket;
    TCustomAddressee* FAddressee = nullptr;
    // TrueValue -1 has every bit set in two's complement, so a bitwise not gives FalseValue: ~(-1)
    // is 0.
    int32_t FTrueValue = -1;
    int32_t FFalseValue = 0;
    // Slot 0 backs NegativeHandle and slot 1 backs PositiveHandle; both start at 0.
    int32_t FTOHArray[2] = {0, 0};

    // Guards FNotifyArray. FNotifyPending is atomic, so a reader can test whether anything is
    // queued without taking this lock.
    std::mutex FNotifyLock;
    TNotifyArray FNotifyArray;
    std::atomic<bool> FNotifyPending{false};
    // Uses std::fenv_t, the standard type that holds a whole floating-point environment, including
    // its exception settings.
    std::fenv_t FExceptionMask{};
    // Moves on whenever handles or types are deleted (records move down).
    uint32_t FRegistryGeneration = 0;

    // Each of these handle fields starts at 0.
    int32_t FInternalHandle = 0, FVoidHandle = 0, FNewHandle = 0, FDeleteHandle = 0, FFindHandle = 0,
            FGetHandle = 0, FSetHandle = 0, FScriptHandle = 0, FForHandle = 0, FRepeatHandle = 0,
            FWhileHandle = 0, FStringHandle = 0;
};

// -------------------------------------------------------------------- TParser

class TParser : public TCustomParser {
public:
    explicit TParser(TComponent* AOwner = nullptr);
    ~TParser() override;
    std::string ClassName() const override { return "TParser"; }

    // --- compiling (raises EParserError / EValidatorError; Script stays empty)
    void StringToScript(const std::string& Text, TByteDynArray& Script);
    void StringToScript(const std::string& AText);
    void StringToScript();

    // --- executing: the address of the script's running value
    PValue Execute(uint8_t* Index);
    // Takes the array by non-const reference. The script's reserved header field holds its plan's
    // tag, as the class note says, so these bytes are not treated as read-only.
    PValue Execute(TByteDynArray& AScript);
    PValue Execute();
    // For a script run once: the same evaluation without keeping a plan.
    PValue ExecuteOnce(TByteDynArray& AScript);

    // --- optimizing and script text
    void Optimize(const TByteDynArray& Source, TByteDynArray& Target);
    void Optimize(TByteDynArray& AScript);
    void Optimize();
    // With no delimiter or bracket given, the text is written with rmUser unless another mode is
    // passed.
    std::string ScriptToString(const TByteDynArray& AScript, TRetrieveMode TypeMode = rmUser);
    std::string ScriptToString(const TByteDynArray& AScript, const std::string& Delimiter, TRetrieveMode TypeMode);
    std::string ScriptToString(const TByteDynArray& AScript, const std::string& Delimiter, const TBracket& ABracket,
                               TRetrieveMode TypeMode);
    std::string ScriptToString(TRetrieveMode TypeMode);

    // --- values of texts
    TValue AsValue(const std::string& Text);
    uint8_t AsByte(const std::string& Text);
    int8_t AsShortint(const std::string& Text);
    uint16_t AsWord(const std::string& Text);
    int16_t AsSmallint(const std::string& Text);
    uint32_t AsLongword(const std::string& Text);
    int32_t AsInteger(const std::string& Text);
    int64_t AsInt64(const std::string& Text);
    float AsSingle(const std::string& Text);
    double AsDouble(const std::string& Text);
    long double AsExtended(const std::string& Text);
    bool AsBoolean(const std::string& Text);
    std::string AsString(const std::string& Text);

    // --- the steps behind them
    virtual void CompileScript(const std::string& Text, TScriptArray& Scripts, TByteDynArray& Script, PFunction Data,
                               int32_t Mode);
    virtual void PreprocessBrackets(std::string& Text, TScriptArray& Scripts, PFunction Data);
    virtual bool PrioritizeItems(TPriorityCoverage Coverage, TTextItemArray& Items, PFunction Data,
                                 TScriptArray& Scripts);
    bool SplitTerms(TTextItemArray& Items, TTextItemMultiArray& Terms, std::vector<int32_t>& Signs);
    virtual void CheckFunctionSyntax(const std::string& Text);

    // Cursor is a reference to a pointer, so the call can move the caller's read position within
    // the script.
    virtual void ExecuteFunction(uint8_t*& Cursor, uint8_t* TermHead, const TValue& LeftValue, bool Skip,
                                 TValue& Result);
    // Cursor is a reference here too, so the caller's read position can move.
    virtual void ReadParameters(uint8_t*& Cursor, TParameterArray& Parameters, bool Skip, bool ByReference);
    virtual void ExecuteSubscripts(uint8_t* Script);

    virtual void OptimizeScript(uint8_t* Source, TByteDynArray& Target);
    virtual void RetrieveScript(uint8_t* AScript, const std::string& Delimiter, std::string& Text,
                                TRetrieveMode TypeMode, const TBracket& ABracket, bool IsParameter);

    TFunctionEvent Connect(const TFunctionEvent& ABeforeFunction, TCustomAddressee* AAddressee) override;
    void Prepare() override;

    // --- properties
    bool Cached() const { return FCached; }
    void SetCached(bool V) { FCached = V; }
    const std::string& Text() const { return FText; }
    void SetText(const std::string& V) { FText = V; }
    // Returns the stored array itself, not a copy, so callers can fill or run it in place.
    TByteDynArray& Script() { return FScript; }
    TConnector* Connector() const { return FConnector; }
    TParseManager* ParseManager() const { return FParseManager; }
    TCache* Cache() const { return FCache; }
    TExceptionTypes ExceptionTypes() const { return FExceptionTypes; }
    void SetExceptionTypes(TExceptionTypes V) { FExceptionTypes = V; }
    // The caches that serve the scanner, in the order they joined.
    const std::vector<TPlugin*>& ScanCaches() const { return FScanCaches; }

    int32_t MultiplyHandle() const { return FMultiplyHandle; }
    int32_t DivideHandle() const { return FDivideHandle; }
    int32_t SuccHandle() const { return FSuccHandle; }
    int32_t PredHandle() const { return FPredHandle; }
    int32_t NotHandle() const { return FNotHandle; }
    int32_t AndHandle() const { return FAndHandle; }
    int32_t OrHandle() const { return FOrHandle; }
    int32_t XorHandle() const { return FXorHandle; }
    int32_t ShlHandle() const { return FShlHandle; }
    int32_t ShrHandle() const { return FShrHandle; }
    int32_t SameValueHandle() const { return FSameValueHandle; }
    int32_t IsZeroHandle() const { return FIsZeroHandle; }
    int32_t IfHandle() const { return FIfHandle; }
    int32_t IfThenHandle() const { return FIfThenHandle; }
    int32_t EnsureRangeHandle() const { return FEnsureRangeHandle; }
    int32_t StrToIntHandle() const { return FStrToIntHandle; }
    int32_t StrToIntDefHandle() const { return FStrToIntDefHandle; }
    int32_t StrToFloatHandle() const { return FStrToFloatHandle; }
    int32_t StrToFloatDefHandle() const { return FStrToFloatDefHandle; }
    int32_t ParseHandle() const { return FParseHandle; }
    int32_t FalseHandle() const { return FFalseHandle; }
    int32_t TrueHandle() const { return FTrueHandle; }
    int32_t EqualHandle() const { return FEqualHandle; }
    int32_t NotEqualHandle() const { return FNotEqualHandle; }
    int32_t AboveHandle() const { return FAboveHandle; }
    int32_t BelowHandle() const { return FBelowHandle; }
    int32_t AboveOrEqualHandle() const { return FAboveOrEqualHandle; }
    int32_t BelowOrEqualHandle() const { return FBelowOrEqualHandle; }
    int32_t GetEpsilonHandle() const { return FGetEpsilonHandle; }
    int32_t SetEpsilonHandle() const { return FSetEpsilonHandle; }
    int32_t SetDecimalSeparatorHandle() const { return FSetDecimalSeparatorHandle; }
    int32_t EpsilonHandle() const { return FEpsilonHandle; }
    int32_t ShortintHandle() const { return FShortintHandle; }
    int32_t ByteHandle() const { return FByteHandle; }
    int32_t SmallintHandle() const { return FSmallintHandle; }
    int32_t WordHandle() const { return FWordHandle; }
    int32_t IntegerHandle() const { return FIntegerHandle; }
    int32_t LongwordHandle() const { return FLongwordHandle; }
    int32_t Int64Handle() const { return FInt64Handle; }
    int32_t SingleHandle() const { return FSingleHandle; }
    int32_t DoubleHandle() const { return FDoubleHandle; }
    int32_t ExtendedHandle() const { return FExtendedHandle; }

private:
    // Gives the compile helper access to the private compiling steps below.
    friend struct TCompileContext;
    void ExecuteTerms(uint8_t* Script);
    bool ExecutePlanned(uint8_t* Script);
    bool PlanAndExecute(uint8_t* Script);
    // The function is static, so it uses only the record it is given and no parser state.
    static bool isPrefixOperator(PFunction F);
    TValue applyPrefix(PFunction F, uint8_t* TermHead, const TValue& Operand);
    void CompileBracketGroup(std::string& Text, int32_t L, int32_t R, bool Parameter, TScriptArray& Scripts,
                             PFunction Data);
    void CheckNeighbours(int32_t& StateKind, int32_t& StateHandle, int32_t Kind, int32_t Handle,
                         const TScriptArray& Scripts, const std::string& Text);
    void CheckItemType(const TTextItemArray& Items, size_t Index, const TScriptArray& Scripts,
                       const std::string& ItemText, int32_t ItemKind);
    std::string ContextText(const std::string& Text, const TScriptArray& Scripts);
    void WriteNumber(TByteDynArray& Term, const TValue& Number, int32_t Cast);
    void OptimizeTerms(uint8_t* Source, TScriptArray& Terms);
    bool ItemOptimizable(uint8_t*& Cursor, bool Alive, TByteDynArray& OperandScript, bool& IsParameterList,
                         uint8_t*& OperandAt);
    bool OptimizeParameters(uint8_t* Block, TByteDynArray& Target);

    // Owned by the parser, so the kept plans are released when the parser is destroyed. The
    // deleter is the one declared at TExecutionPlansDeleter.
    std::unique_ptr<TExecutionPlans, TExecutionPlansDeleter> FPlans;
    // The connector, parse manager and cache pointers all start null.
    TConnector* FConnector = nullptr;
    TParseManager* FParseManager = nullptr;
    TCache* FCache = nullptr;
    std::vector<TPlugin*> FScanCaches;
    // Caching starts on, and FExceptionTypes starts with etZeroDivide.
    bool FCached = true;
    std::string FText;
    TByteDynArray FScript;
    TExceptionTypes FExceptionTypes = etZeroDivide;

    // Handles of the built-in functions; each starts at 0.
    int32_t FMultiplyHandle = 0, FDivideHandle = 0, FSuccHandle = 0, FPredHandle = 0, FNotHandle = 0,
            FAndHandle = 0, FOrHandle = 0, FXorHandle = 0, FShlHandle = 0, FShrHandle = 0, FSameValueHandle = 0,
            FIsZeroHandle = 0, FIfHandle = 0, FIfThenHandle = 0, FEnsureRangeHandle = 0, FStrToIntHandle = 0,
            FStrToIntDefHandle = 0, FStrToFloatHandle = 0, FStrToFloatDefHandle = 0, FParseHandle = 0,
            FFalseHandle = 0, FTrueHandle = 0, FEqualHandle = 0, FNotEqualHandle = 0, FAboveHandle = 0,
            FBelowHandle = 0, FAboveOrEqualHandle = 0, FBelowOrEqualHandle = 0, FGetEpsilonHandle = 0,
            FSetEpsilonHandle = 0, FSetDecimalSeparatorHandle = 0, FEpsilonHandle = 0;
    // Handles of the built-in numeric types, named as in the As... methods; each starts at 0.
    int32_t FShortintHandle = 0, FByteHandle = 0, FSmallintHandle = 0, FWordHandle = 0, FIntegerHandle = 0,
            FLongwordHandle = 0, FInt64Handle = 0, FSingleHandle = 0, FDoubleHandle = 0, FExtendedHandle = 0;
};

}  // namespace quor
