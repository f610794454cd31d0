/*
 * Builds, checks and reads the byte-array scripts laid out in the header, and keeps the function
 * and type tables the engine shares. The writers append items to a growing byte array, and the
 * term size and type fields are patched in afterwards. AssembleScript can fold constant number
 * terms into one, checks every item, then puts the header and the inner-script offset table in
 * front of the terms. WriteScriptItem instead patches that table in place while a script grows one
 * inner script at a time. Added function and type records leave their table unprepared; the
 * longest-name-first order, the name lists and the function handle variables are rebuilt only by
 * PrepareFunctions or PrepareTypes, and FunctionByOrder and TypeByOrder read that order.
 */
#include "formula/script_format.h"

#include <algorithm>
#include <atomic>

#include "formula/parser_errors.h"
#include "platform/numtext.h"

namespace quor {

namespace {

// Named `[[noreturn]]` helper for local use, so that callers such as BlockConstant and
// AssembleScript need no path after it.
[[noreturn]] void scriptError() { RaiseScriptError(); }

}  // namespace

void RaiseScriptError() { throw EParserError("Script error"); }

// Each call hands out the next value of one process-wide counter.
uint32_t NewScriptStamp() {
    // Should the count ever run round, 0 (not stamped) is skipped.
    static std::atomic<uint32_t> next{0};
    // fetch_add returns the value before the increment, so the first stamp is 1. Relaxed order is
    // enough because only the distinctness of the numbers matters, not their ordering against
    // other memory.
    uint32_t stamp = next.fetch_add(1, std::memory_order_relaxed) + 1;
    if (stamp == 0) stamp = next.fetch_add(1, std::memory_order_relaxed) + 1;
    return stamp;
}

uint8_t* CheckedTermEnd(uint8_t* Term, const uint8_t* End) {
    // The head must fit before its size field is read; with 10 bytes left the call raises at once.
    if (End - Term < kTermHeadSize) RaiseScriptError();
    const int32_t size = ReadInt32(Term + kTermSizeOffset);
    // The size must cover at least the head and must not run past End. With 100 bytes left, a size
    // of 44 returns Term + 44, while 12 or 120 raise.
    if (size < kTermHeadSize || size > End - Term) RaiseScriptError();
    return Term + size;
}

// No bounds are checked here, so the caller must know the code and length fields lie inside the
// script (AssembleScript checks this first).
int32_t ItemLength(const uint8_t* P) {
    switch (ReadInt32(P)) {
        case icNumber: return kNumberItemSize;
        case icFunction: return kFunctionItemSize;
        // Code, byte count, then that many bytes of text: "ab" stored as 4 bytes gives 12.
        case icString: return 8 + ReadInt32(P + 4);
        case icScript:
        // The body is a complete script, so its own size field, at P + 4 + 24, gives the length; 4
        // is added for the code.
        case icParameter: return 4 + ReadInt32(P + 4 + kScriptSizeOffset);
        default: return -1;
    }
}

// ------------------------------------------------------------------ TString

TString TString::From(std::string_view Utf8) {
    TString t;
    std::u16string u = utf8ToUtf16(Utf8);
    // The length is counted in UTF-16 code units. Chars[1023] stays zero from the constructor,
    // which keeps the text terminated.
    size_t n = std::min<size_t>(u.size(), 1023);
    std::memcpy(t.Chars, u.data(), n * sizeof(char16_t));
    return t;
}

// Counts up to the first zero unit, capped at 1024 so that a full buffer cannot be overrun.
int32_t TString::Length() const {
    int32_t n = 0;
    while (n < 1024 && Chars[n] != 0) ++n;
    return n;
}

std::string TString::ToString() const { return utf16ToUtf8(View()); }

// Returns null when there is no type table or the handle is out of range. The pointer goes into a
// std::vector, so adding a type can invalidate it.
PType TParserTypes::GetType(int32_t Handle) const {
    if (!TypeData || !ValidTypeHandle(*TypeData, Handle)) return nullptr;
    return &TypeData->TArray[static_cast<size_t>(Handle)];
}

// ------------------------------------------------------------- constructors

TType MakeType(std::string_view Name, int32_t* Handle, TValueType ValueType) {
    TType t;
    t.Handle = Handle;
    t.ValueType = ValueType;
    t.Name = TString::From(Name);
    return t;
}

// Only copies the fields. The Handle of a variable record is pointed at its own slot later, by
// AddFunctionRecord or PrepareFunctions.
TFunction MakeFunction(std::string_view Name, int32_t* Handle, TValueType ReturnType, TFunctionKind Kind,
                       const TFunctionMethod& Method, bool Optimizable, TPriority Priority) {
    TFunction f;
    f.Handle = Handle;
    f.ReturnType = ReturnType;
    f.Kind = Kind;
    f.Name = TString::From(Name);
    f.Method = Method;
    f.Optimizable = Optimizable;
    f.Priority = Priority;
    return f;
}

TFunctionParameter MakeFunctionParameter(bool LParameter, bool RParameter, int32_t Count, TParameterKind Kind) {
    TFunctionParameter p;
    p.LParameter = LParameter;
    p.RParameter = RParameter;
    p.Count = Count;
    p.Kind = Kind;
    return p;
}

// The handle is copied from HandleSource once, here, and is 0 without one; later changes to the
// source are not seen.
TFunctionVariable MakeVariable(PValue Variable, const int32_t* HandleSource) {
    TFunctionVariable v;
    v.VariableType = vtValue;
    v.Handle = HandleSource ? *HandleSource : 0;
    v.Variable = Variable;
    return v;
}

TFunctionVariable MakeLiveVariable(const TLiveValue& LiveVariable, const int32_t* HandleSource) {
    TFunctionVariable v;
    v.VariableType = vtLiveValue;
    v.Handle = HandleSource ? *HandleSource : 0;
    v.LiveVariable = LiveVariable;
    return v;
}

TFunctionMethod MakeMethod(const TFunctionParameter& Parameter) {
    TFunctionMethod m;
    m.Parameter = Parameter;
    m.MethodType = mtEmpty;
    return m;
}

TFunctionMethod MakeMethod(bool LParameter, bool RParameter, int32_t Count, TParameterKind Kind) {
    return MakeMethod(MakeFunctionParameter(LParameter, RParameter, Count, Kind));
}

TFunctionMethod MakeMethod(const TParameterlessMethod& AMethod) {
    TFunctionMethod m;
    m.MethodType = mtParameterless;
    m.AMethod = AMethod;
    return m;
}

TFunctionMethod MakeMethod(const TFunctionParameter& Parameter, const TSingleParameterMethod& BMethod) {
    TFunctionMethod m;
    m.Parameter = Parameter;
    m.MethodType = mtSingleParameter;
    m.BMethod = BMethod;
    return m;
}

TFunctionMethod MakeMethod(bool LParameter, bool RParameter, TParameterKind Kind,
                           const TSingleParameterMethod& BMethod) {
    return MakeMethod(MakeFunctionParameter(LParameter, RParameter, 0, Kind), BMethod);
}

// A two-value method always takes a value on the left and on the right, with Count 0.
TFunctionMethod MakeMethod(const TDoubleParameterMethod& CMethod) {
    TFunctionMethod m;
    m.Parameter = MakeFunctionParameter(true, true, 0, pkValue);
    m.MethodType = mtDoubleParameter;
    m.CMethod = CMethod;
    return m;
}

TFunctionMethod MakeMethod(const TFunctionParameter& Parameter, const TParameterArrayMethod& DMethod) {
    TFunctionMethod m;
    m.Parameter = Parameter;
    m.MethodType = mtParameterArray;
    m.DMethod = DMethod;
    return m;
}

// An array method's parameters stand on neither side, so only the count and kind are set.
TFunctionMethod MakeMethod(int32_t Count, TParameterKind Kind, const TParameterArrayMethod& DMethod) {
    return MakeMethod(MakeFunctionParameter(false, false, Count, Kind), DMethod);
}

TFunctionMethod MakeMethod(const TFunctionVariable& Variable) {
    TFunctionMethod m;
    m.MethodType = mtVariable;
    m.Variable = Variable;
    return m;
}

TFunctionMethod MakeMethod(PValue Variable, const int32_t* HandleSource) {
    return MakeMethod(MakeVariable(Variable, HandleSource));
}

TFunctionMethod MakeMethod(const TLiveValue& Variable, const int32_t* HandleSource) {
    return MakeMethod(MakeLiveVariable(Variable, HandleSource));
}

TPriority MakePriority(TFunctionPriority Priority, TPriorityCoverage Coverage) {
    TPriority p;
    p.Priority = Priority;
    p.Coverage = Coverage;
    return p;
}

// Each reference tags an untyped pointer with the item code that tells how to read it.
TItemReference MakeItemReference(TValue* Number) { return TItemReference{icNumber, Number}; }
TItemReference MakeItemReference(int32_t* FunctionHandle) { return TItemReference{icFunction, FunctionHandle}; }
TItemReference MakeItemReference(uint8_t* InnerScript, bool IsParameter) {
    return TItemReference{IsParameter ? icParameter : icScript, InnerScript};
}

TNumber MakeNumber(const TValue& Value, bool Alive) {
    TNumber n;
    n.Value = Value;
    n.Alive = Alive;
    return n;
}

TFunctionFlag MakeFunctionFlag(int32_t Index, int32_t Handle) { return TFunctionFlag{Index, Handle}; }

TTextItem MakeTextItem(const std::string& Text, int32_t FHandle, int32_t THandle) {
    return TTextItem{Text, FHandle, THandle};
}

// Only a method record of variable type qualifies; any other is left unchanged and gives false.
// Handle then points inside the record, which is why the table holds records by unique_ptr.
bool RefreshVariableHandle(PFunction F) {
    if (!F || F->Kind != fkMethod || F->Method.MethodType != mtVariable) return false;
    F->Handle = &F->Method.Variable.Handle;
    return true;
}

// Starting from EmptyValue clears the rest of the payload; the two full pointers fill bytes 0–7
// and 8–15 of ByteArray.
TValue MakeReferenceValue(const uint8_t* Item, const uint8_t* TermHead) {
    TValue v = EmptyValue;
    v.ValueType = vtInt64;
    std::memcpy(v.ByteArray, &Item, sizeof Item);
    std::memcpy(v.ByteArray + 8, &TermHead, sizeof TermHead);
    return v;
}

uint8_t* ReferenceItem(const TValue& Reference) {
    uint8_t* p;
    std::memcpy(&p, Reference.ByteArray, sizeof p);
    return p;
}

uint8_t* ReferenceTermHead(const TValue& Reference) {
    uint8_t* p;
    std::memcpy(&p, Reference.ByteArray + 8, sizeof p);
    return p;
}

// ----------------------------------------------------------- script writers

int32_t AppendInteger(TByteDynArray& Script, int32_t Value) {
    // Returns the offset at which the integer was written, so that a caller can patch it later
    // with WriteInt32At.
    auto at = static_cast<int32_t>(Script.size());
    AppendBuffer(Script, &Value, 4);
    return at;
}

void AppendValueBytes(TByteDynArray& Script, const TValue& Value) { AppendBuffer(Script, &Value, sizeof(TValue)); }

// A count of zero or less appends nothing.
void AppendBuffer(TByteDynArray& Script, const void* Data, int32_t Count) {
    if (Count <= 0) return;
    const auto* p = static_cast<const uint8_t*>(Data);
    Script.insert(Script.end(), p, p + Count);
}

void AppendBytes(TByteDynArray& Script, const TByteDynArray& Bytes) {
    Script.insert(Script.end(), Bytes.begin(), Bytes.end());
}

// Writes the low byte of each code unit first (UTF-16LE), with no length and no terminator; the
// caller writes the byte count.
void AppendChars(TByteDynArray& Script, std::string_view Text) {
    std::u16string u = utf8ToUtf16(Text);
    for (char16_t c : u) {
        Script.push_back(static_cast<uint8_t>(c & 0xFF));
        Script.push_back(static_cast<uint8_t>(c >> 8));
    }
}

// Every byte from Offset on moves up by 4, so any stored offset that points past Offset must be
// raised by the caller.
void InsertInteger(TByteDynArray& Script, int32_t Value, int32_t Offset) {
    uint8_t bytes[4];
    WriteInt32(bytes, Value);
    Script.insert(Script.begin() + Offset, bytes, bytes + 4);
}

void WriteNumberItem(TByteDynArray& Script, const TValue& Value) {
    AppendInteger(Script, icNumber);
    AppendValueBytes(Script, Value);
}

void WriteFunctionItem(TByteDynArray& Script, int32_t Handle) {
    AppendInteger(Script, icFunction);
    AppendInteger(Script, Handle);
}

// The byte count is twice the number of code units, matching what AppendChars then writes, so
// ItemLength sees 8 + count.
void WriteStringItem(TByteDynArray& Script, std::string_view Text) {
    std::u16string u = utf8ToUtf16(Text);
    AppendInteger(Script, icString);
    AppendInteger(Script, static_cast<int32_t>(2 * u.size()));
    AppendChars(Script, Text);
}

void WriteStringBytes(TByteDynArray& Script, const void* Data, int32_t Size) {
    AppendInteger(Script, icString);
    AppendInteger(Script, Size);
    AppendBuffer(Script, Data, Size);
}

// A parameter item is never listed in the offset table; only a bracketed inner script is, and only
// when TermStart is given.
void WriteScriptItem(TByteDynArray& Script, const TByteDynArray& Inner, bool IsParameter, int32_t* TermStart) {
    if (IsParameter) {
        AppendInteger(Script, icParameter);
        AppendBytes(Script, Inner);
        return;
    }
    if (TermStart) {
        // Every listed inner script lies behind the table and moves up by 4.
        const int32_t count = ReadInt32At(Script, kScriptCountOffset);
        // Needs a complete script with its header in Script. Only the count and the table change
        // here; the size fields are left to the caller.
        for (int32_t k = 0; k < count; ++k) {
            int32_t at = kScriptHeaderSize + 4 * k;
            WriteInt32At(Script, at, ReadInt32At(Script, at) + 4);
        }
        WriteInt32At(Script, kScriptCountOffset, count + 1);
        // The new entry goes at the end of the table. With 100 bytes before the insert, the insert
        // makes 104, the code takes 104–107, and the inner script starts at 108 = 100 + 8.
        InsertInteger(Script, static_cast<int32_t>(Script.size()) + 8, kScriptHeaderSize + 4 * count);
        *TermStart += 4;
    }
    AppendInteger(Script, icScript);
    AppendBytes(Script, Inner);
}

// Only the sign and type handle are written; a negative THandle picks the default. The size and
// typed flag are left as they are.
void InitTermHead(uint8_t* Head, bool Negative, int32_t THandle, int32_t DefaultTypeHandle) {
    WriteInt32(Head + kTermSignOffset, Negative ? 1 : 0);
    WriteInt32(Head + kTermTypeHandleOffset, THandle >= 0 ? THandle : DefaultTypeHandle);
}

// Fails without changing anything when the head's current type handle is not valid; success also
// proves TypeData is set.
bool SetTermType(const TParserTypes& Parser, uint8_t* Head, bool Typed, TValueType ValueType) {
    if (!Parser.GetType(ReadInt32(Head + kTermTypeHandleOffset))) return false;
    // Writes only the first byte of the flag field, so the rest must already be zero, as it is in
    // a fresh head.
    Head[kTermTypedOffset] = Typed ? 1 : 0;
    WriteInt32(Head + kTermTypeHandleOffset,
               TypeHandleOfValueType(*Parser.TypeData, ValueType, Parser.DefaultTypeHandle));
    return true;
}

// Can still return null if the default handle is itself invalid.
PType TermType(const TParserTypes& Parser, const uint8_t* Head) {
    PType t = Parser.GetType(ReadInt32(Head + kTermTypeHandleOffset));
    return t ? t : Parser.GetType(Parser.DefaultTypeHandle);
}

// The lowest handle whose ValueType matches wins; Default is returned when none does.
int32_t TypeHandleOfValueType(const TTypeData& TypeData, TValueType ValueType, int32_t Default) {
    for (size_t i = 0; i < TypeData.TArray.size(); ++i)
        if (TypeData.TArray[i].ValueType == ValueType) return static_cast<int32_t>(i);
    return Default;
}

// ------------------------------------------------------- assembling scripts

int32_t AddScript(TScriptArray& Scripts, const TByteDynArray& Script) {
    // The script is copied in; the return value is its index.
    Scripts.push_back(Script);
    return static_cast<int32_t>(Scripts.size() - 1);
}

// Swapping with empty vectors frees the capacity as well, which clear() would keep.
void ClearScripts(TScriptArray& Scripts) {
    for (TByteDynArray& s : Scripts) TByteDynArray().swap(s);
    TScriptArray().swap(Scripts);
}

void ValueToScript(const TParserTypes& Parser, const TValue& Value, bool Typed, int32_t Mode, TByteDynArray& Script) {
    Script.clear();
    // Mode 0 gives a bare term, Mode 1 a whole script; any other mode leaves Script empty.
    if (Mode != 0 && Mode != 1) return;
    TByteDynArray term(kTermHeadSize, 0);
    WriteInt32At(term, kTermSizeOffset, kTermHeadSize + kNumberItemSize);
    // The sign lives in the head and the item holds the absolute value; BlockConstant puts the
    // sign back.
    WriteInt32At(term, kTermSignOffset, IsNegativeValue(Value) ? 1 : 0);
    TValue stored = Value;
    AbsValue(Value, stored);
    term[kTermTypedOffset] = Typed ? 1 : 0;
    // The type comes from the stored, absolute value, and is the default handle when there is no
    // type table.
    const int32_t handle =
        Parser.TypeData ? TypeHandleOfValueType(*Parser.TypeData, stored.ValueType, Parser.DefaultTypeHandle)
                        : Parser.DefaultTypeHandle;
    WriteInt32At(term, kTermTypeHandleOffset, handle);
    WriteNumberItem(term, stored);
    if (Mode == 0) {
        Script = std::move(term);
        return;
    }
    // Header plus term: 40 + 44 = 84 bytes, count 0, header size 40, and the value and stamp
    // fields zero.
    Script.assign(kScriptHeaderSize, 0);
    AppendBytes(Script, term);
    WriteInt32At(Script, kScriptSizeOffset, static_cast<int32_t>(Script.size()));
    WriteInt32At(Script, kHeaderSizeOffset, kScriptHeaderSize);
}

void ValueToScript(const TParserTypes& Parser, const TValue& Value, int32_t Mode, TByteDynArray& Script) {
    ValueToScript(Parser, Value, false, Mode, Script);
}

void MakeParameterScript(const TByteDynArray& Block, int32_t TypeHandle, TByteDynArray& Script) {
    Script.assign(kScriptHeaderSize + kTermHeadSize, 0);
    WriteScriptItem(Script, Block, true, nullptr);
    // The term size covers the head and the whole parameter item. The sign and typed flag stay 0,
    // and the count stays 0 because parameter items are not listed.
    WriteInt32At(Script, kScriptHeaderSize + kTermSizeOffset, static_cast<int32_t>(Script.size()) - kScriptHeaderSize);
    WriteInt32At(Script, kScriptHeaderSize + kTermTypeHandleOffset, TypeHandle);
    WriteInt32At(Script, kScriptSizeOffset, static_cast<int32_t>(Script.size()));
    WriteInt32At(Script, kHeaderSizeOffset, kScriptHeaderSize);
}

bool IsConstantBlock(const TByteDynArray& Block, int32_t Kind) {
    if (Block.empty()) return false;
    const auto n = static_cast<int32_t>(Block.size());
    // Recognises exactly what ValueToScript writes in Mode 0: term size 44 and a number code at
    // 16. Checking that 20 bytes exist first keeps the reads inside the block.
    if (Kind == 0) return n >= 20 && ReadInt32At(Block, 0) == 44 && ReadInt32At(Block, 16) == icNumber;
    // The Mode 1 form: script size 84, with the number code at 56 = 40 + 16.
    if (Kind == 1) return n >= 60 && ReadInt32At(Block, kScriptSizeOffset) == 84 && ReadInt32At(Block, 56) == icNumber;
    // Any other kind counts as constant for any non-empty block.
    return true;
}

TValue BlockConstant(const TParserTypes&, const TByteDynArray& Block, int32_t Kind, int32_t* TypeInfo) {
    if (Kind != 0 && Kind != 1) return EmptyValue;
    // Kind 0 holds the term at offset 0, Kind 1 behind the 40-byte header; any other kind yields
    // EmptyValue.
    const int32_t term = Kind == 0 ? 0 : kScriptHeaderSize;
    // A block too short to hold one number term is no constant.
    if (static_cast<int32_t>(Block.size()) < term + kTermHeadSize + kNumberItemSize) scriptError();
    const uint8_t* head = Block.data() + term;
    // The value follows the head and the 4-byte item code.
    TValue v = ReadValue(head + kTermHeadSize + 4);
    if (TypeInfo) {
        // TypeInfo, when given, receives the typed flag in [0] and the type handle in [1].
        TypeInfo[0] = ReadInt32(head + kTermTypedOffset);
        TypeInfo[1] = ReadInt32(head + kTermTypeHandleOffset);
    }
    // Tests the low byte of the little-endian sign field. A term from ValueToScript for -3 holds
    // sign 1 and value 3, so -3 comes back.
    if (head[kTermSignOffset] != 0) {
        TValue n = v;
        NegateValue(v, n);
        v = n;
    }
    return v;
}

// The first value is taken as it is; later ones are combined with the running value through
// ValueArithmetic with operation 0.
void AccumulateConstant(TNumber& Accumulator, const TValue& Value) {
    if (Accumulator.Alive)
        Accumulator.Value = ValueArithmetic(Accumulator.Value, Value, 0);
    else
        Accumulator.Value = Value;
    Accumulator.Alive = true;
}

void AccumulateBlock(TNumber& Accumulator, const TParserTypes& Parser, const TByteDynArray& Block, int32_t Kind) {
    AccumulateConstant(Accumulator, BlockConstant(Parser, Block, Kind));
}

void AssembleScript(const TParserTypes& Parser, const TScriptArray& Terms, TByteDynArray& Script, bool Fold,
                    TNumber* Accumulator) {
    Script.clear();
    TNumber local;
    // A caller's accumulator seeds the fold and receives its result. If it is already alive, a
    // folded term is emitted even when no block is constant.
    TNumber& acc = Accumulator ? *Accumulator : local;

    TScriptArray kept;
    // Constant number terms are removed and their combined value is appended as one term after the
    // kept blocks, whose order is unchanged.
    if (Fold) {
        for (const TByteDynArray& block : Terms) {
            if (!block.empty() && IsConstantBlock(block, 0))
                AccumulateBlock(acc, Parser, block, 0);
            else
                kept.push_back(block);
        }
        if (acc.Alive) {
            TByteDynArray folded;
            ValueToScript(Parser, acc.Value, false, 0, folded);
            kept.push_back(std::move(folded));
        }
    }
    const TScriptArray& blocks = Fold ? kept : Terms;

    // Offsets, within the terms, of the inner scripts standing in them.
    std::vector<int32_t> inner;
    int64_t termsOffset = 0;
    for (const TByteDynArray& block : blocks) {
        // Empty blocks add no bytes and no table entries.
        if (block.empty()) continue;
        const auto length = static_cast<int32_t>(block.size());
        if (length < kTermHeadSize) scriptError();
        const int32_t size = ReadInt32At(block, kTermSizeOffset);
        if (size < kTermHeadSize || size > length) scriptError();
        // Walks the items up to the term's own size field; bytes in the block past that size are
        // still copied and counted in termsOffset.
        int32_t at = kTermHeadSize;
        while (at < size) {
            if (size - at < 4) scriptError();
            const uint8_t* item = block.data() + at;
            const int32_t code = ReadInt32(item);
            // Enough bytes to read the item's own length before trusting it.
            const int32_t need =
                code == icString ? 8 : (code == icScript || code == icParameter) ? 4 + kScriptSizeOffset + 4 : 4;
            if (size - at < need) scriptError();
            // A code ItemLength does not know returns -1, which the length check below turns into
            // a script error.
            const int32_t len = ItemLength(item);
            if (len < 4 || len > size - at) scriptError();
            // Only bracketed scripts are listed; the entry points past the 4-byte code, at the
            // inner script itself.
            if (code == icScript) inner.push_back(static_cast<int32_t>(termsOffset) + at + 4);
            at += len;
        }
        termsOffset += length;
    }

    const auto n = static_cast<int32_t>(inner.size());
    // Building into a local array leaves Script empty if any check above raises.
    TByteDynArray result(static_cast<size_t>(kScriptHeaderSize + 4 * n), 0);
    WriteInt32At(result, kScriptCountOffset, n);
    // Entries shift by the header and the table. One inner script at offset 20 of the terms, with
    // n = 1, is stored as 20 + 40 + 4 = 64.
    for (int32_t k = 0; k < n; ++k)
        WriteInt32At(result, kScriptHeaderSize + 4 * k, inner[static_cast<size_t>(k)] + kScriptHeaderSize + 4 * n);
    for (const TByteDynArray& block : blocks) AppendBytes(result, block);
    WriteInt32At(result, kScriptSizeOffset, static_cast<int32_t>(result.size()));
    WriteInt32At(result, kHeaderSizeOffset, kScriptHeaderSize + 4 * n);
    Script = std::move(result);
}

// ---------------------------------------------------- function and type tables

int32_t AddFunctionRecord(TFunctionData& Data, const TFunction& F) {
    // The record is copied onto the heap, so its address stays fixed as the table grows.
    Data.FArray.push_back(std::make_unique<TFunction>(F));
    // A copied variable record must point at its own handle slot, not the source's.
    if (F.Handle == &F.Method.Variable.Handle) RefreshVariableHandle(Data.FArray.back().get());
    // Clearing Prepared makes the next PrepareFunctions rebuild the order, the names and the
    // handle variables.
    Data.Prepared = false;
    return static_cast<int32_t>(Data.FArray.size() - 1);
}

// The types are stored by value, so adding one can invalidate PType pointers taken earlier.
int32_t AddTypeRecord(TTypeData& TypeData, const TType& T) {
    TypeData.TArray.push_back(T);
    TypeData.Prepared = false;
    return static_cast<int32_t>(TypeData.TArray.size() - 1);
}

bool ValidFunctionHandle(const TFunctionData& Data, int32_t Handle) {
    return Handle >= 0 && Handle < static_cast<int32_t>(Data.FArray.size());
}

bool ValidTypeHandle(const TTypeData& TypeData, int32_t Handle) {
    return Handle >= 0 && Handle < static_cast<int32_t>(TypeData.TArray.size());
}

bool FunctionByOrder(const TFunctionData& Data, int32_t I, PFunction& F) {
    F = nullptr;
    if (I < 0 || I >= static_cast<int32_t>(Data.FOrder.size())) return false;
    int32_t h = Data.FOrder[static_cast<size_t>(I)];
    if (!ValidFunctionHandle(Data, h)) return false;
    F = Data.FArray[static_cast<size_t>(h)].get();
    return true;
}

PFunction FunctionByOrder(const TFunctionData& Data, int32_t I) {
    PFunction f;
    return FunctionByOrder(Data, I, f) ? f : nullptr;
}

bool TypeByOrder(TTypeData& TypeData, int32_t I, PType& T) {
    T = nullptr;
    if (I < 0 || I >= static_cast<int32_t>(TypeData.TOrder.size())) return false;
    int32_t h = TypeData.TOrder[static_cast<size_t>(I)];
    if (!ValidTypeHandle(TypeData, h)) return false;
    T = &TypeData.TArray[static_cast<size_t>(h)];
    return true;
}

PType TypeByOrder(TTypeData& TypeData, int32_t I) {
    PType t;
    return TypeByOrder(TypeData, I, t) ? t : nullptr;
}

namespace {

// Indexes 0 .. count-1 ordered by name length, longest first (not stable).
template <class LengthOf>
TIntegerDynArray orderByNameLength(int32_t count, LengthOf lengthOf) {
    TIntegerDynArray order;
    AddRange(order, 0, count, false);
    // Comparing with -1 when the first name is longer sorts the longer names first: "sinh" (4)
    // comes before "sin" (3).
    QuickSort(
        &order, 0, count - 1,
        [&](void* data, int32_t i, int32_t j, void*) -> int8_t {
            auto& o = *static_cast<TIntegerDynArray*>(data);
            int32_t li = lengthOf(o[static_cast<size_t>(i)]), lj = lengthOf(o[static_cast<size_t>(j)]);
            return li > lj ? -1 : (li < lj ? 1 : 0);
        },
        [](void* data, int32_t i, int32_t j, void*) {
            auto& o = *static_cast<TIntegerDynArray*>(data);
            std::swap(o[static_cast<size_t>(i)], o[static_cast<size_t>(j)]);
        },
        nullptr);
    return order;
}

void fillNameList(std::unique_ptr<TFlexibleList>& list, int32_t count, const std::function<std::string(int32_t)>& name) {
    // The list is created on first use, with '|' as its name-value separator.
    if (!list) {
        list = std::make_unique<TFlexibleList>(nullptr);
        list->SetNameValueSeparator('|');
    }
    TStrings* l = list->List();
    // A TFastList is bracketed by its own BeginUpdate/EndUpdate, any other list by those of
    // TStrings.
    auto* fast = dynamic_cast<TFastList*>(l);
    if (fast)
        fast->BeginUpdate();
    else
        l->BeginUpdate();
    try {
        l->Clear();
        // Each name keeps its table index as its object, which ObjectToIndex reads back.
        for (int32_t i = 0; i < count; ++i) l->AddObject(name(i), IndexToObject(i));
    } catch (...) {
        if (fast)
            fast->EndUpdate();
        else
            l->EndUpdate();
        throw;
    }
    if (fast)
        fast->EndUpdate();
    else
        l->EndUpdate();
}

}  // namespace

bool PrepareFunctions(TFunctionData& Data) {
    // An already prepared table is left untouched and gives false.
    if (Data.Prepared) return false;
    const auto count = static_cast<int32_t>(Data.FArray.size());
    Data.FOrder = orderByNameLength(count, [&](int32_t h) { return Data.FArray[static_cast<size_t>(h)]->Name.Length(); });
    for (int32_t i = 0; i < count; ++i) {
        TFunction* f = Data.FArray[static_cast<size_t>(i)].get();
        // The variable handle pointers are reset first, so that the index below lands in the
        // record's own slot.
        RefreshVariableHandle(f);
        // Each owner's handle variable receives the record's index in FArray, which is the handle
        // scripts store.
        if (f->Handle) *f->Handle = i;
    }
    fillNameList(Data.NameList, count, [&](int32_t i) { return Data.FArray[static_cast<size_t>(i)]->Name.ToString(); });
    Data.Prepared = true;
    // The caches are recompiled only after the order, handles and names are complete.
    if (Data.FlagCache) Data.FlagCache->Compile();
    if (Data.ItemCache) Data.ItemCache->Compile();
    return true;
}

// Unlike PrepareFunctions, this writes no handle variables; it rebuilds only the order and the
// name list.
bool PrepareTypes(TTypeData& TypeData) {
    if (TypeData.Prepared) return false;
    const auto count = static_cast<int32_t>(TypeData.TArray.size());
    TypeData.TOrder =
        orderByNameLength(count, [&](int32_t h) { return TypeData.TArray[static_cast<size_t>(h)].Name.Length(); });
    fillNameList(TypeData.NameList, count, [&](int32_t i) { return TypeData.TArray[static_cast<size_t>(i)].Name.ToString(); });
    TypeData.Prepared = true;
    return true;
}

// Puts the largest handle first.
void SortHandlesDescending(THandleArray& Handles) { std::sort(Handles.begin(), Handles.end(), std::greater<>()); }

// ----------------------------------------------------------- other lists

int32_t AddParameterValue(TParameterArray& Parameters, int32_t THandle, const TValue& Value) {
    // The new parameter's Value is cleared by its constructor before the value is copied in; the
    // return value is its index.
    TParameter& p = Parameters.emplace_back();
    p.THandle = THandle;
    p.Value = Value;
    return static_cast<int32_t>(Parameters.size() - 1);
}

int32_t AddParameterText(TParameterArray& Parameters, int32_t THandle, std::string_view Text) {
    // The text is cut to 1023 UTF-16 code units by TString::From.
    TParameter& p = Parameters.emplace_back();
    p.THandle = THandle;
    p.Text = TString::From(Text);
    return static_cast<int32_t>(Parameters.size() - 1);
}

int32_t AddFunctionFlag(TFunctionFlagArray& Flags, const TFunctionFlag& Flag) {
    Flags.push_back(Flag);
    return static_cast<int32_t>(Flags.size() - 1);
}

int32_t AddFunctionFlag(TFunctionFlagArray& Flags, int32_t Index, int32_t Handle) {
    return AddFunctionFlag(Flags, MakeFunctionFlag(Index, Handle));
}

int32_t AddTextItem(TTextItemArray& Items, const TTextItem& Item) {
    Items.push_back(Item);
    return static_cast<int32_t>(Items.size() - 1);
}

int32_t AddTextItem(TTextItemArray& Items, const std::string& Text, int32_t FHandle, int32_t THandle) {
    return AddTextItem(Items, MakeTextItem(Text, FHandle, THandle));
}

}  // namespace quor
