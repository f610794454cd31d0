#pragma once
// Compiled scripts and the records the whole engine shares.
//
// A script is one self-contained, position-independent byte array: a 40-byte
// header (running value, script size, inner-script count, header size,
// reserved), a table of Int32 offsets of the inner scripts standing directly
// in its terms, then terms. A term is a 16-byte head (size, sign, typed flag,
// type handle) followed by items, each an Int32 code and a body: a 24-byte
// value (number), an Int32 handle (function), a byte count and UTF-16LE text
// (string), or a complete inner script (bracketed group or parameter list).
// All integers are little-endian and unaligned; every access goes through
// memcpy.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formula/array_utils.h"
#include "formula/flexible_list.h"
#include "formula/values.h"

namespace quor {

// ------------------------------------------------------------ script bytes

constexpr int32_t kScriptHeaderSize = 40;
constexpr int32_t kTermHeadSize = 16;
constexpr int32_t kNumberItemSize = 28;
constexpr int32_t kFunctionItemSize = 8;

// Header field offsets.
constexpr int32_t kValueOffset = 0;
constexpr int32_t kScriptSizeOffset = 24;
constexpr int32_t kScriptCountOffset = 28;
constexpr int32_t kHeaderSizeOffset = 32;
// Term head field offsets.
constexpr int32_t kTermSizeOffset = 0;
constexpr int32_t kTermSignOffset = 4;
constexpr int32_t kTermTypedOffset = 8;
constexpr int32_t kTermTypeHandleOffset = 12;

struct TScriptHeader {
    TValue Value;
    int32_t ScriptSize = 0;
    int32_t ScriptCount = 0;
    int32_t HeaderSize = 0;
    int32_t Reserved = 0;
};
static_assert(sizeof(TScriptHeader) == 40, "script header layout");

enum TItemCode : int32_t { icNumber = 0, icFunction = 1, icString = 2, icScript = 3, icParameter = 4 };

// An item is addressed by a pointer to its code.
using PScriptItem = uint8_t*;

inline int32_t ReadInt32(const uint8_t* P) {
    int32_t v;
    std::memcpy(&v, P, 4);
    return v;
}
inline void WriteInt32(uint8_t* P, int32_t V) { std::memcpy(P, &V, 4); }
inline int32_t ReadInt32At(const TByteDynArray& S, int32_t Offset) { return ReadInt32(S.data() + Offset); }
inline void WriteInt32At(TByteDynArray& S, int32_t Offset, int32_t V) { WriteInt32(S.data() + Offset, V); }
inline TValue ReadValue(const uint8_t* P) {
    TValue v;
    std::memcpy(&v, P, sizeof(TValue));
    return v;
}
inline void WriteValue(uint8_t* P, const TValue& V) { std::memcpy(P, &V, sizeof(TValue)); }

// A script's stamp, in its header's reserved field: 0 in bytes just written
// (assembled, or numbers patched in place), then a number given by the first
// execution and never given twice in a process. An execution knows bytes it
// has planned by their stamp alone, so whatever changes a script's bytes
// other than its running values clears the stamp.
constexpr int32_t kStampOffset = 36;
uint32_t NewScriptStamp();
inline uint32_t ScriptStamp(const uint8_t* Script) { return static_cast<uint32_t>(ReadInt32(Script + kStampOffset)); }
inline void ClearScriptStamp(uint8_t* Script) { WriteInt32(Script + kStampOffset, 0); }

// The length of the item at P (code included), or -1 for an unknown code.
// A malformed script: raises EParserError "Script error".
[[noreturn]] void RaiseScriptError();
// The end of the term at `Term`, checked to lie within a script ending at
// `End`; a term that does not raises "Script error".
uint8_t* CheckedTermEnd(uint8_t* Term, const uint8_t* End);

int32_t ItemLength(const uint8_t* P);

using TScriptArray = std::vector<TByteDynArray>;
enum TScriptType : uint8_t { stScriptItem, stScript };

struct TNumber {
    TValue Value;
    bool Alive = false;
};

struct TItemReference {
    TItemCode Code = icNumber;
    void* Data = nullptr;
};

// ------------------------------------------------------- names and records

// Fixed text of 1024 UTF-16 code units, zero-terminated: at most 1023.
struct TString {
    char16_t Chars[1024];
    TString() { std::memset(Chars, 0, sizeof Chars); }
    // Cut to its first 1023 UTF-16 code units.
    static TString From(std::string_view Utf8);
    int32_t Length() const;
    std::u16string_view View() const { return std::u16string_view(Chars, static_cast<size_t>(Length())); }
    std::string ToString() const;
};

using THandleArray = std::vector<int32_t>;
using PHandleArray = THandleArray*;

enum TBracketType : uint8_t { btLeft = 0, btRight = 1 };
struct TBracket {
    char Chars[2] = {'(', ')'};
    char operator[](TBracketType T) const { return Chars[T]; }
    char& operator[](TBracketType T) { return Chars[T]; }
};

struct TType {
    int32_t* Handle = nullptr;  // the owner's handle variable
    TValueType ValueType = vtUnknown;
    TString Name;
};
using PType = TType*;
using TTypeArray = std::vector<TType>;

struct TTypeData {
    TTypeArray TArray;
    TIntegerDynArray TOrder;                // indexes by name length, longest first
    std::unique_ptr<TFlexibleList> NameList;  // name with its index as object
    bool Prepared = false;
};
using PTypeData = TTypeData*;

enum TFunctionKind : uint8_t { fkHandle, fkMethod };
enum TParameterKind : uint8_t { pkValue, pkReference };

struct TFunctionParameter {
    TParameterKind Kind = pkValue;
    bool LParameter = false;
    bool RParameter = false;
    int32_t Count = 0;
};

enum TMethodType : uint8_t {
    mtEmpty = 0,
    mtParameterless = 1,
    mtSingleParameter = 2,
    mtDoubleParameter = 3,
    mtParameterArray = 4,
    mtVariable = 5
};

struct TFunction;
using PFunction = TFunction*;

// One parameter of a call: a value, a text (type "String"), or, passed by
// reference, the addresses of its item and of its term head (see
// MakeReferenceValue).
struct TParameter {
    int32_t THandle = 0;
    union {
        TValue Value;
        TString Text;
    };
    // Only the value is cleared: a parameter is mostly a value, and clearing
    // the whole text would cost more than the call it serves.
    TParameter() : Value() {}
};
using TParameterArray = std::vector<TParameter>;

using TParameterlessMethod = std::function<TValue(PFunction AFunction, PType AType)>;
using TSingleParameterMethod = std::function<TValue(PFunction AFunction, PType AType, const TValue& Value)>;
using TDoubleParameterMethod =
    std::function<TValue(PFunction AFunction, PType AType, const TValue& LValue, const TValue& RValue)>;
using TParameterArrayMethod =
    std::function<TValue(PFunction AFunction, PType AType, const TParameterArray& ParameterArray)>;
// The function event of a parser: true when it handled the function.
using TFunctionEvent = std::function<bool(PFunction AFunction, PType AType, TValue& Value, const TValue& LValue,
                                          const TValue& RValue, const TParameterArray& ParameterArray)>;

enum TVariableType : uint8_t { vtValue, vtLiveValue };

struct TFunctionVariable {
    TVariableType VariableType = vtValue;
    int32_t Handle = 0;  // the variable's own handle slot
    PValue Variable = nullptr;
    TLiveValue LiveVariable;
};

struct TFunctionMethod {
    TFunctionParameter Parameter;
    TMethodType MethodType = mtEmpty;
    TFunctionVariable Variable;
    TParameterlessMethod AMethod;
    TSingleParameterMethod BMethod;
    TDoubleParameterMethod CMethod;
    TParameterArrayMethod DMethod;
};

enum TFunctionPriority : uint8_t { fpLower, fpNormal, fpHigher };
enum TPriorityCoverage : uint8_t { pcLocal, pcTotal };
struct TPriority {
    TFunctionPriority Priority = fpLower;
    TPriorityCoverage Coverage = pcLocal;
};

struct TFunction {
    int32_t* Handle = nullptr;  // the owner's handle variable
    TValueType ReturnType = vtUnknown;
    TFunctionKind Kind = fkHandle;
    TString Name;
    TFunctionMethod Method;
    bool Optimizable = false;
    TPriority Priority;
};

// Records are held by pointer so that their addresses (and a variable's
// handle pointer into its own record) stay put while the table grows and
// shrinks.
using TFunctionArray = std::vector<std::unique_ptr<TFunction>>;

class TScanCache;

struct TFunctionData {
    TFunctionArray FArray;
    TIntegerDynArray FOrder;
    std::unique_ptr<TFlexibleList> NameList;
    TScanCache* FlagCache = nullptr;  // not owned
    TScanCache* ItemCache = nullptr;  // not owned
    bool Prepared = false;
};
using PFunctionData = TFunctionData*;

struct TFunctionFlag {
    int32_t Index = 0;   // 1-based position of the name in the scanned text
    int32_t Handle = -1;
};
using TFunctionFlagArray = std::vector<TFunctionFlag>;

struct TTextItem {
    std::string Text;
    int32_t FHandle = -1;
    int32_t THandle = -1;
};
using TTextItemArray = std::vector<TTextItem>;
using TTextItemMultiArray = std::vector<TTextItemArray>;

// What a function table needs of the scanner's caches: recompiling after the
// table was prepared anew, and keeping the results of scans and splits by
// key. A cache that keeps nothing of a kind misses.
class TScanCache {
public:
    virtual ~TScanCache() = default;
    virtual bool Compile() = 0;
    virtual bool FindScan(const std::string&, TFunctionFlagArray&, std::string*, THandleArray*) { return false; }
    virtual void AddScan(const std::string&, const TFunctionFlagArray&, const std::string*, const THandleArray*) {}
    virtual bool FindItems(const std::string&, TTextItemArray&) { return false; }
    virtual void AddItems(const std::string&, const TTextItemArray&) {}
};

// What the script operations need of the compiling parser: its type table
// and default type handle.
struct TParserTypes {
    TTypeData* TypeData = nullptr;
    int32_t DefaultTypeHandle = 0;
    PType GetType(int32_t Handle) const;
};

// --------------------------------------------------------- constructors

TType MakeType(std::string_view Name, int32_t* Handle, TValueType ValueType);
TFunction MakeFunction(std::string_view Name, int32_t* Handle, TValueType ReturnType, TFunctionKind Kind,
                       const TFunctionMethod& Method, bool Optimizable, TPriority Priority);
TFunctionParameter MakeFunctionParameter(bool LParameter, bool RParameter, int32_t Count, TParameterKind Kind);
TFunctionVariable MakeVariable(PValue Variable, const int32_t* HandleSource = nullptr);
TFunctionVariable MakeLiveVariable(const TLiveValue& LiveVariable, const int32_t* HandleSource = nullptr);
TFunctionMethod MakeMethod(const TFunctionParameter& Parameter);
TFunctionMethod MakeMethod(bool LParameter, bool RParameter, int32_t Count, TParameterKind Kind);
TFunctionMethod MakeMethod(const TParameterlessMethod& AMethod);
TFunctionMethod MakeMethod(const TFunctionParameter& Parameter, const TSingleParameterMethod& BMethod);
TFunctionMethod MakeMethod(bool LParameter, bool RParameter, TParameterKind Kind, const TSingleParameterMethod& BMethod);
TFunctionMethod MakeMethod(const TDoubleParameterMethod& CMethod);
TFunctionMethod MakeMethod(const TFunctionParameter& Parameter, const TParameterArrayMethod& DMethod);
TFunctionMethod MakeMethod(int32_t Count, TParameterKind Kind, const TParameterArrayMethod& DMethod);
TFunctionMethod MakeMethod(const TFunctionVariable& Variable);
TFunctionMethod MakeMethod(PValue Variable, const int32_t* HandleSource);
TFunctionMethod MakeMethod(const TLiveValue& Variable, const int32_t* HandleSource);
TPriority MakePriority(TFunctionPriority Priority, TPriorityCoverage Coverage);
TItemReference MakeItemReference(TValue* Number);
TItemReference MakeItemReference(int32_t* FunctionHandle);
TItemReference MakeItemReference(uint8_t* InnerScript, bool IsParameter);
TNumber MakeNumber(const TValue& Value, bool Alive);
TFunctionFlag MakeFunctionFlag(int32_t Index, int32_t Handle);
TTextItem MakeTextItem(const std::string& Text, int32_t FHandle, int32_t THandle);

// Points a variable's Handle at the handle slot inside its own record.
bool RefreshVariableHandle(PFunction F);

// A by-reference parameter value: type vtInt64, the item's address in the
// low 8 payload bytes and the term head's address in the high 8 (full
// pointers: 64-bit addresses do not fit the 32-bit halves).
TValue MakeReferenceValue(const uint8_t* Item, const uint8_t* TermHead);
uint8_t* ReferenceItem(const TValue& Reference);
uint8_t* ReferenceTermHead(const TValue& Reference);

// --------------------------------------------------------- script writers

int32_t AppendInteger(TByteDynArray& Script, int32_t Value);
void AppendValueBytes(TByteDynArray& Script, const TValue& Value);
void AppendBuffer(TByteDynArray& Script, const void* Data, int32_t Count);
void AppendBytes(TByteDynArray& Script, const TByteDynArray& Bytes);
void AppendChars(TByteDynArray& Script, std::string_view Text);
void InsertInteger(TByteDynArray& Script, int32_t Value, int32_t Offset);
void WriteNumberItem(TByteDynArray& Script, const TValue& Value);
void WriteFunctionItem(TByteDynArray& Script, int32_t Handle);
void WriteStringItem(TByteDynArray& Script, std::string_view Text);
void WriteStringBytes(TByteDynArray& Script, const void* Data, int32_t Size);
void WriteScriptItem(TByteDynArray& Script, const TByteDynArray& Inner, bool IsParameter, int32_t* TermStart);

void InitTermHead(uint8_t* Head, bool Negative, int32_t THandle, int32_t DefaultTypeHandle);
bool SetTermType(const TParserTypes& Parser, uint8_t* Head, bool Typed, TValueType ValueType);
PType TermType(const TParserTypes& Parser, const uint8_t* Head);
int32_t TypeHandleOfValueType(const TTypeData& TypeData, TValueType ValueType, int32_t Default);

// --------------------------------------------------- assembling scripts

int32_t AddScript(TScriptArray& Scripts, const TByteDynArray& Script);
void ClearScripts(TScriptArray& Scripts);
// Raises EParserError "Script error" for an unknown item code (Script then
// stays empty).
void AssembleScript(const TParserTypes& Parser, const TScriptArray& Terms, TByteDynArray& Script, bool Fold,
                    TNumber* Accumulator = nullptr);
void ValueToScript(const TParserTypes& Parser, const TValue& Value, bool Typed, int32_t Mode, TByteDynArray& Script);
void ValueToScript(const TParserTypes& Parser, const TValue& Value, int32_t Mode, TByteDynArray& Script);
void MakeParameterScript(const TByteDynArray& Block, int32_t TypeHandle, TByteDynArray& Script);
bool IsConstantBlock(const TByteDynArray& Block, int32_t Kind);
TValue BlockConstant(const TParserTypes& Parser, const TByteDynArray& Block, int32_t Kind,
                     int32_t* TypeInfo = nullptr);
void AccumulateConstant(TNumber& Accumulator, const TValue& Value);
void AccumulateBlock(TNumber& Accumulator, const TParserTypes& Parser, const TByteDynArray& Block, int32_t Kind);

// ------------------------------------------------- function and type tables

int32_t AddFunctionRecord(TFunctionData& Data, const TFunction& F);
int32_t AddTypeRecord(TTypeData& TypeData, const TType& T);
bool ValidFunctionHandle(const TFunctionData& Data, int32_t Handle);
bool ValidTypeHandle(const TTypeData& TypeData, int32_t Handle);
bool FunctionByOrder(const TFunctionData& Data, int32_t I, PFunction& F);
PFunction FunctionByOrder(const TFunctionData& Data, int32_t I);
bool TypeByOrder(TTypeData& TypeData, int32_t I, PType& T);
PType TypeByOrder(TTypeData& TypeData, int32_t I);
bool PrepareFunctions(TFunctionData& Data);
bool PrepareTypes(TTypeData& TypeData);
void SortHandlesDescending(THandleArray& Handles);
// The index a name list keeps as an item's object.
inline TObject* IndexToObject(int32_t Index) { return reinterpret_cast<TObject*>(static_cast<intptr_t>(Index)); }
inline int32_t ObjectToIndex(const TObject* O) {
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(O));
}

// ----------------------------------------------------------- other lists

int32_t AddParameterValue(TParameterArray& Parameters, int32_t THandle, const TValue& Value);
int32_t AddParameterText(TParameterArray& Parameters, int32_t THandle, std::string_view Text);
int32_t AddFunctionFlag(TFunctionFlagArray& Flags, const TFunctionFlag& Flag);
int32_t AddFunctionFlag(TFunctionFlagArray& Flags, int32_t Index, int32_t Handle);
int32_t AddTextItem(TTextItemArray& Items, const TTextItem& Item);
int32_t AddTextItem(TTextItemArray& Items, const std::string& Text, int32_t FHandle, int32_t THandle);

}  // namespace quor
