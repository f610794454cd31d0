// Evaluating compiled scripts. Every read is bounded by the term or script
// that holds it, so a malformed script raises "Script error" instead of
// reading past its bytes.
#include <algorithm>

#include "formula/parser.h"
#include "formula/scanner.h"

namespace quor {

namespace {

[[noreturn]] void scriptError() { throw EParserError("Script error"); }

// The end of the term being executed: reads of items must stay before it.
thread_local const uint8_t* tTermEnd = nullptr;

struct TermEndGuard {
    const uint8_t* saved;
    TermEndGuard() : saved(tTermEnd) {}
    ~TermEndGuard() { tTermEnd = saved; }
};

inline void need(const uint8_t* p, int64_t n) {
    if (!tTermEnd || p + n > tTermEnd) scriptError();
}

// An inner script at P (after its code) must fit before the term's end.
inline int32_t innerSize(const uint8_t* P) {
    need(P, kScriptHeaderSize);
    const int32_t size = ReadInt32(P + kScriptSizeOffset);
    if (size < kScriptHeaderSize) scriptError();
    need(P, size);
    return size;
}

void checkScriptHeader(const uint8_t* Script, int32_t Size) {
    if (Size < kScriptHeaderSize) scriptError();
    const int32_t header = ReadInt32(Script + kHeaderSizeOffset);
    const int32_t count = ReadInt32(Script + kScriptCountOffset);
    if (header < kScriptHeaderSize || header > Size || count < 0 || count > (header - kScriptHeaderSize) / 4)
        scriptError();
}

}  // namespace

PValue TParser::Execute(TByteDynArray& AScript) {
    if (AScript.size() < static_cast<size_t>(kScriptHeaderSize) ||
        ReadInt32(AScript.data() + kScriptSizeOffset) > static_cast<int64_t>(AScript.size()))
        scriptError();
    return Execute(AScript.data());
}

PValue TParser::Execute() { return Execute(FScript); }

PValue TParser::Execute(uint8_t* Index) {
    if (!Index) scriptError();
    FlushNotifications();
    const int32_t size = ReadInt32(Index + kScriptSizeOffset);
    checkScriptHeader(Index, size);
    TermEndGuard guard;
    tTermEnd = Index + size;
    if (!(FExecuteOptions & eoSubsequent) && ReadInt32(Index + kScriptCountOffset) > 0) ExecuteSubscripts(Index);
    ExecuteTerms(Index);
    return reinterpret_cast<PValue>(Index);
}

void TParser::ExecuteSubscripts(uint8_t* Script) {
    const int32_t size = ReadInt32(Script + kScriptSizeOffset);
    const int32_t header = ReadInt32(Script + kHeaderSizeOffset);
    const int32_t count = ReadInt32(Script + kScriptCountOffset);
    for (int32_t k = 0; k < count; ++k) {
        const int32_t offset = ReadInt32(Script + kScriptHeaderSize + 4 * k);
        if (offset < header || offset > size - kScriptHeaderSize) scriptError();
        const int32_t inner = ReadInt32(Script + offset + kScriptSizeOffset);
        if (inner < kScriptHeaderSize || inner > size - offset) scriptError();
        TermEndGuard guard;
        tTermEnd = Script + size;
        Execute(Script + offset);
    }
}

void TParser::ExecuteTerms(uint8_t* Script) {
    const int32_t size = ReadInt32(Script + kScriptSizeOffset);
    uint8_t* const end = Script + size;
    uint8_t* cursor = Script + ReadInt32(Script + kHeaderSizeOffset);
    TValue value = EmptyValue;
    TValue termValue = EmptyValue;
    WriteValue(Script, value);
    const bool subsequent = (FExecuteOptions & eoSubsequent) != 0;
    while (cursor < end) {
        uint8_t* term = cursor;
        if (end - term < kTermHeadSize) scriptError();
        const int32_t termSize = ReadInt32(term + kTermSizeOffset);
        if (termSize < kTermHeadSize || termSize > end - term) scriptError();
        uint8_t* const termEnd = term + termSize;
        cursor = term + kTermHeadSize;
        tTermEnd = termEnd;
        while (cursor < termEnd) {
            need(cursor, 4);
            switch (ReadInt32(cursor)) {
                case icNumber:
                    need(cursor, kNumberItemSize);
                    termValue = ReadValue(cursor + 4);
                    cursor += kNumberItemSize;
                    break;
                case icFunction: {
                    TValue r;
                    ExecuteFunction(cursor, term, termValue, false, r);
                    tTermEnd = termEnd;
                    termValue = r;
                    break;
                }
                case icScript: {
                    const int32_t inner = innerSize(cursor + 4);
                    if (subsequent) {
                        termValue = *Execute(cursor + 4);
                        tTermEnd = termEnd;
                    } else {
                        termValue = ReadValue(cursor + 4);
                    }
                    cursor += 4 + inner;
                    break;
                }
                case icParameter: cursor += 4 + innerSize(cursor + 4); break;
                default: scriptError();
            }
        }
        if (term[kTermTypedOffset] != 0 && !GetIgnoreType(icScript)) {
            PType t = GetType(ReadInt32(term + kTermTypeHandleOffset));
            if (t) termValue = ConvertValue(termValue, t->ValueType);
        }
        value = ValueArithmetic(value, termValue, ReadInt32(term + kTermSignOffset) == 1 ? 1 : 0);
        WriteValue(Script, value);
    }
}

void TParser::ExecuteFunction(uint8_t*& Cursor, uint8_t* TermHead, const TValue& LeftValue, bool Skip,
                              TValue& Result) {
    // Every operand lies inside the function's own term.
    TermEndGuard termGuard;
    const uint8_t* const termEnd = TermHead + ReadInt32(TermHead + kTermSizeOffset);
    tTermEnd = termEnd;
    need(Cursor, kFunctionItemSize);
    if (ReadInt32(Cursor) != icFunction) scriptError();
    PFunction f = GetFunction(ReadInt32(Cursor + 4));
    if (!f) scriptError();
    Cursor += kFunctionItemSize;
    const TFunctionParameter& par = f->Method.Parameter;

    TValue right = EmptyValue;
    TParameterArray parameters;
    if (par.Count > 0) {
        need(Cursor, 4);
        Cursor += 4;
        ReadParameters(Cursor, parameters, Skip, par.Kind == pkReference);
        tTermEnd = termEnd;
    } else if (par.RParameter) {
        need(Cursor, 4);
        switch (ReadInt32(Cursor)) {
            case icNumber:
                need(Cursor, kNumberItemSize);
                if (!Skip) right = ReadValue(Cursor + 4);
                Cursor += kNumberItemSize;
                break;
            case icFunction:
                ExecuteFunction(Cursor, TermHead, EmptyValue, Skip, right);
                tTermEnd = termEnd;
                break;
            case icScript: {
                const int32_t inner = innerSize(Cursor + 4);
                if (!Skip) {
                    right = (FExecuteOptions & eoSubsequent) ? *Execute(Cursor + 4) : ReadValue(Cursor + 4);
                    tTermEnd = termEnd;
                }
                Cursor += 4 + inner;
                break;
            }
            default: scriptError();
        }
    }
    if (Skip) {
        Result = EmptyValue;
        return;
    }
    PType type = GetType(ReadInt32(TermHead + kTermTypeHandleOffset));
    if (!type) type = GetType(FDefaultTypeHandle);

    TValue r = EmptyValue;
    if (f->Kind == fkMethod) {
        const TFunctionMethod& m = f->Method;
        switch (m.MethodType) {
            case mtParameterless:
                if (m.AMethod) r = m.AMethod(f, type);
                break;
            case mtSingleParameter:
                if (m.BMethod) r = m.BMethod(f, type, par.LParameter ? LeftValue : right);
                break;
            case mtDoubleParameter:
                if (m.CMethod) r = m.CMethod(f, type, LeftValue, right);
                break;
            case mtParameterArray:
                if (m.DMethod) r = m.DMethod(f, type, parameters);
                break;
            case mtVariable:
                if (m.Variable.VariableType == vtValue)
                    r = m.Variable.Variable ? *m.Variable.Variable : EmptyValue;
                else
                    r = ReadLiveValue(m.Variable.LiveVariable);
                break;
            default: break;
        }
    } else if (f->Kind == fkHandle) {
        if (!CallFunctionEvent(f, type, FBeforeFunction, r, LeftValue, right, parameters) &&
            !DefaultFunction(f, r, LeftValue, right, parameters) &&
            !CallFunctionEvent(f, type, FOnFunction, r, LeftValue, right, parameters))
            throw CreateParserErrorFmt("Function handle error: \"%s\"", {f->Name.ToString()});
        tTermEnd = termEnd;
    }
    if (r.ValueType != vtUnknown && f->ReturnType != vtUnknown) {
        PType cast = TermHead[kTermTypedOffset] ? GetType(ReadInt32(TermHead + kTermTypeHandleOffset)) : nullptr;
        if (cast)
            r = ConvertValue(r, cast->ValueType);
        else if (!GetIgnoreType(icFunction))
            r = ConvertValue(r, f->ReturnType);
    }
    Result = r;
}

void TParser::ReadParameters(uint8_t*& Cursor, TParameterArray& Parameters, bool Skip, bool ByReference) {
    Parameters.clear();
    uint8_t* list = Cursor;
    const int32_t size = innerSize(list);
    checkScriptHeader(list, size);
    uint8_t* const end = list + size;
    uint8_t* cursor = list + ReadInt32(list + kHeaderSizeOffset);
    while (cursor < end) {
        uint8_t* term = cursor;
        if (end - term < kTermHeadSize) scriptError();
        const int32_t termSize = ReadInt32(term + kTermSizeOffset);
        if (termSize < kTermHeadSize || termSize > end - term) scriptError();
        uint8_t* const termEnd = term + termSize;
        const int32_t thandle = ReadInt32(term + kTermTypeHandleOffset);
        cursor = term + kTermHeadSize;
        bool appended = false;
        while (cursor < termEnd) {
            tTermEnd = termEnd;
            need(cursor, 4);
            const int32_t code = ReadInt32(cursor);
            if (ByReference) {
                if (!Skip) {
                    AddParameterValue(Parameters, thandle, MakeReferenceValue(cursor, term));
                    appended = true;
                }
                switch (code) {
                    case icNumber: need(cursor, kNumberItemSize); cursor += kNumberItemSize; break;
                    case icString: {
                        need(cursor, 8);
                        const int32_t bytes = ReadInt32(cursor + 4);
                        if (bytes < 0) scriptError();
                        need(cursor, 8 + static_cast<int64_t>(bytes));
                        cursor += 8 + bytes;
                        break;
                    }
                    case icScript: cursor += 4 + innerSize(cursor + 4); break;
                    case icFunction: {
                        TValue ignored;
                        ExecuteFunction(cursor, term, EmptyValue, true, ignored);
                        break;
                    }
                    default: scriptError();
                }
                continue;
            }
            switch (code) {
                case icNumber:
                    need(cursor, kNumberItemSize);
                    if (!Skip) {
                        AddParameterValue(Parameters, thandle, ReadValue(cursor + 4));
                        appended = true;
                    }
                    cursor += kNumberItemSize;
                    break;
                case icFunction: {
                    TValue r;
                    ExecuteFunction(cursor, term, EmptyValue, Skip, r);
                    if (!Skip) {
                        AddParameterValue(Parameters, thandle, r);
                        appended = true;
                    }
                    break;
                }
                case icString: {
                    need(cursor, 8);
                    const int32_t bytes = ReadInt32(cursor + 4);
                    if (bytes < 0) scriptError();
                    need(cursor, 8 + static_cast<int64_t>(bytes));
                    if (!Skip) {
                        TParameter p;
                        p.THandle = thandle;
                        std::memset(p.Text.Chars, 0, sizeof p.Text.Chars);
                        std::memcpy(p.Text.Chars, cursor + 8, static_cast<size_t>(std::min(bytes / 2 * 2, 2048)));
                        Parameters.push_back(p);
                        appended = true;
                    }
                    cursor += 8 + bytes;
                    break;
                }
                case icScript: {
                    const int32_t inner = innerSize(cursor + 4);
                    if (!Skip) {
                        AddParameterValue(Parameters, thandle, *Execute(cursor + 4));
                        appended = true;
                    }
                    cursor += 4 + inner;
                    break;
                }
                default: scriptError();
            }
        }
        if (appended && !ByReference && ReadInt32(term + kTermSignOffset) == 1) {
            TValue& v = Parameters.back().Value;
            TValue n = v;
            NegateValue(v, n);
            v = n;
        }
        cursor = termEnd;
    }
    Cursor = end;
}

}  // namespace quor
