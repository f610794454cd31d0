// Folding what depends only on numbers and optimizable functions, and
// turning scripts back into formula text.
#include "formula/parser.h"
#include "formula/scanner.h"
#include "platform/numtext.h"

namespace quor {

namespace {

[[noreturn]] void scriptError() { RaiseScriptError(); }

// Returns the length of the item, after making sure the bytes ItemLength reads exist: the 4-byte
// code, a script header for a script or parameter item, and the byte count at offset 4 of a
// string. The length must be at least 4 and stay within end.
int32_t itemLengthChecked(const uint8_t* item, const uint8_t* end) {
    if (end - item < 4) scriptError();
    const int32_t code = ReadInt32(item);
    if ((code == icScript || code == icParameter) && end - item < 4 + kScriptHeaderSize) scriptError();
    if (code == icString && end - item < 8) scriptError();
    const int32_t l = ItemLength(item);
    if (l < 4 || l > end - item) scriptError();
    return l;
}

bool isConstantScript(const TByteDynArray& s) { return IsConstantBlock(s, 1); }

// The header of a script whose size is known to fit its bytes.
int32_t checkedHeader(const uint8_t* script) {
    const int32_t size = ReadInt32(script + kScriptSizeOffset);
    const int32_t header = ReadInt32(script + kHeaderSizeOffset);
    const int32_t count = ReadInt32(script + kScriptCountOffset);
    // The size, header size and entry count must agree. The header lies within the script, and
    // each counted entry takes 4 header bytes past the fixed part, so a header 16 bytes longer
    // than kScriptHeaderSize allows at most 4 entries.
    if (size < kScriptHeaderSize || header < kScriptHeaderSize || header > size || count < 0 ||
        count > (header - kScriptHeaderSize) / 4)
        scriptError();
    return header;
}

// A function item that stays in the script: copied as it stands, except
// that its operand (a parameter list or a bracketed script) is replaced by
// the operand's optimized form.
void appendKeptFunction(TByteDynArray& buffer, const uint8_t* item, const uint8_t* end,
                        const TByteDynArray& operand, bool isParameter, const uint8_t* operandAt) {
    // end is where ItemOptimizable stopped, after the function's operand. When an operand was
    // optimized, the bytes up to it are kept and the operand item is rewritten as its code plus
    // the optimized script. Whatever follows the old operand, up to end, is kept as well.
    if (operandAt && !operand.empty()) {
        AppendBuffer(buffer, item, static_cast<int32_t>(operandAt - item));
        AppendInteger(buffer, isParameter ? icParameter : icScript);
        AppendBytes(buffer, operand);
        const uint8_t* after = operandAt + ItemLength(operandAt);
        AppendBuffer(buffer, after, static_cast<int32_t>(end - after));
    } else {
        AppendBuffer(buffer, item, static_cast<int32_t>(end - item));
    }
}

}  // namespace

void TParser::Optimize(const TByteDynArray& Source, TByteDynArray& Target) {
    TByteDynArray copy = Source;  // optimizing writes into the script it walks
    TByteDynArray result;
    // The declared size must fit in the buffer before any term is walked.
    if (copy.size() < static_cast<size_t>(kScriptHeaderSize) ||
        ReadInt32(copy.data() + kScriptSizeOffset) > static_cast<int64_t>(copy.size()))
        scriptError();
    OptimizeScript(copy.data(), result);
    // Target changes only after the whole script has been optimized.
    Target = std::move(result);
}

void TParser::Optimize(TByteDynArray& AScript) {
    TByteDynArray target;
    // Goes through a separate target, since source and target would otherwise be one buffer.
    Optimize(AScript, target);
    AScript = std::move(target);
}

void TParser::Optimize() { Optimize(FScript); }

// Walks one function item and its operand, leaves Cursor past both, and reports whether the whole
// can be computed now. When it cannot, OperandScript, IsParameterList and OperandAt describe the
// optimized operand for the caller to splice in.
bool TParser::ItemOptimizable(uint8_t*& Cursor, bool Alive, TByteDynArray& OperandScript, bool& IsParameterList,
                              uint8_t*& OperandAt) {
    TNestingGuard nesting;
    PFunction f;
    ReadFunctionItem(*this, Cursor, f);
    const TFunctionParameter& par = f->Method.Parameter;
    if (par.Count > 0) {
        if (ReadInt32(Cursor) != icParameter) scriptError();
        OperandAt = Cursor;
        IsParameterList = true;
        // Runs even when the function is not optimizable, because the optimized parameter list is
        // still spliced into the kept item.
        bool optimal = OptimizeParameters(Cursor + 4, OperandScript);
        Cursor += ItemLength(Cursor);
        return optimal && f->Optimizable;
    }
    // Alive says whether a number precedes the function, and it must match whether the function
    // takes a left operand. A left-operand function with no number before it, or one without a
    // left operand after a number, stays unevaluated.
    bool ok = f->Optimizable && Alive == par.LParameter;
    if (par.RParameter) {
        switch (ReadInt32(Cursor)) {
            case icNumber: Cursor += kNumberItemSize; break;
            case icFunction: {
                TByteDynArray ignored;
                bool ip = false;
                uint8_t* at = nullptr;
                // The call comes first so that the nested item is always walked and Cursor
                // advances even when ok is already false.
                ok = ItemOptimizable(Cursor, false, ignored, ip, at) && ok;
                break;
            }
            case icScript: {
                OperandAt = Cursor;
                IsParameterList = false;
                OptimizeScript(Cursor + 4, OperandScript);
                const bool constant = isConstantScript(OperandScript);
                if (constant) {
                    // The operand's value, stored in place for the evaluation that follows.
                    TValue v = *ExecuteOnce(OperandScript);
                    WriteValue(Cursor + 4, v);
                }
                ok = ok && constant;
                Cursor += ItemLength(Cursor);
                break;
            }
            default: scriptError();
        }
    }
    return ok;
}

// Optimizes each parameter on its own. Unlike OptimizeTerms, it carries no number between items,
// so functions are probed with no left operand. Returns true only when every function and
// bracketed script in every term was folded to a number.
bool TParser::OptimizeParameters(uint8_t* Block, TByteDynArray& Target) {
    TNestingGuard nesting;
    bool optimal = true;
    TScriptArray terms;
    const int32_t size = ReadInt32(Block + kScriptSizeOffset);
    uint8_t* const end = Block + size;
    uint8_t* cursor = Block + checkedHeader(Block);
    while (cursor < end) {
        uint8_t* term = cursor;
        uint8_t* const termEnd = CheckedTermEnd(term, end);
        TByteDynArray buffer(term, term + kTermHeadSize);
        cursor = term + kTermHeadSize;
        while (cursor < termEnd) {
            uint8_t* item = cursor;
            const int32_t l = itemLengthChecked(item, termEnd);
            switch (ReadInt32(item)) {
                case icNumber:
                case icString:
                    AppendBuffer(buffer, item, l);
                    cursor += l;
                    break;
                case icFunction: {
                    TByteDynArray operand;
                    bool isParameter = false;
                    uint8_t* operandAt = nullptr;
                    uint8_t* probe = cursor;
                    // probe only checks and walks. Evaluation restarts from the item with run, and
                    // cursor continues from where evaluation stopped.
                    if (ItemOptimizable(probe, false, operand, isParameter, operandAt)) {
                        TValue r;
                        uint8_t* run = cursor;
                        ExecuteFunction(run, term, EmptyValue, false, r);
                        WriteNumberItem(buffer, r);
                        cursor = run;
                    } else {
                        optimal = false;
                        appendKeptFunction(buffer, item, probe, operand, isParameter, operandAt);
                        cursor = probe;
                    }
                    break;
                }
                case icScript: {
                    TByteDynArray inner;
                    OptimizeScript(item + 4, inner);
                    if (isConstantScript(inner)) {
                        WriteNumberItem(buffer, *ExecuteOnce(inner));
                    } else {
                        optimal = false;
                        AppendInteger(buffer, icScript);
                        AppendBytes(buffer, inner);
                    }
                    cursor += l;
                    break;
                }
                default: scriptError();
            }
        }
        // The term head was copied from the source, so its size field is patched to the rebuilt
        // length.
        WriteInt32At(buffer, kTermSizeOffset, static_cast<int32_t>(buffer.size()));
        terms.push_back(std::move(buffer));
    }
    AssembleScript(Types(), terms, Target, false);
    return optimal;
}

// Rebuilds each term into a new buffer, holding the last number instead of writing it. A foldable
// function takes that number as its left operand and its result becomes the new held number; flush
// writes it out before anything that is kept. Example: 2 followed by a foldable left-operand
// function leaves one number item.
void TParser::OptimizeTerms(uint8_t* Source, TScriptArray& Terms) {
    TNestingGuard nesting;
    const int32_t size = ReadInt32(Source + kScriptSizeOffset);
    uint8_t* const end = Source + size;
    uint8_t* cursor = Source + checkedHeader(Source);
    while (cursor < end) {
        uint8_t* term = cursor;
        uint8_t* const termEnd = CheckedTermEnd(term, end);
        // The head is zero-filled here and copied from the source term at the end, once the term's
        // items are known.
        TByteDynArray buffer(kTermHeadSize, 0);
        TNumber number;
        auto flush = [&] {
            if (number.Alive) {
                WriteNumberItem(buffer, number.Value);
                number.Alive = false;
            }
        };
        cursor = term + kTermHeadSize;
        while (cursor < termEnd) {
            uint8_t* item = cursor;
            const int32_t l = itemLengthChecked(item, termEnd);
            switch (ReadInt32(item)) {
                case icNumber:
                    number = MakeNumber(ReadValue(item + 4), true);
                    cursor += l;
                    break;
                case icFunction: {
                    TByteDynArray operand;
                    bool isParameter = false;
                    uint8_t* operandAt = nullptr;
                    uint8_t* probe = cursor;
                    if (ItemOptimizable(probe, number.Alive, operand, isParameter, operandAt)) {
                        TValue r;
                        uint8_t* run = cursor;
                        // The held number is the left operand when there is one; otherwise an
                        // empty value is passed.
                        ExecuteFunction(run, term, number.Alive ? number.Value : EmptyValue, false, r);
                        number = MakeNumber(r, true);
                        cursor = run;
                    } else {
                        flush();
                        appendKeptFunction(buffer, item, probe, operand, isParameter, operandAt);
                        cursor = probe;
                    }
                    break;
                }
                case icScript: {
                    TByteDynArray inner;
                    OptimizeScript(item + 4, inner);
                    if (isConstantScript(inner)) {
                        number = MakeNumber(*ExecuteOnce(inner), true);
                    } else {
                        flush();
                        AppendInteger(buffer, icScript);
                        AppendBytes(buffer, inner);
                    }
                    cursor += l;
                    break;
                }
                // A parameter item met here is copied unchanged, after the held number.
                case icParameter:
                    flush();
                    AppendBuffer(buffer, item, l);
                    cursor += l;
                    break;
                default: scriptError();
            }
        }
        // A number still held at the end of a term is written last.
        flush();
        std::memcpy(buffer.data(), term, kTermHeadSize);
        WriteInt32At(buffer, kTermSizeOffset, static_cast<int32_t>(buffer.size()));
        Terms.push_back(std::move(buffer));
    }
}

// Optimizes term by term, then builds the finished script from the new terms.
void TParser::OptimizeScript(uint8_t* Source, TByteDynArray& Target) {
    TScriptArray terms;
    OptimizeTerms(Source, terms);
    AssembleScript(Types(), terms, Target, false);
}

// -------------------------------------------------------------- script text

std::string TParser::ScriptToString(const TByteDynArray& AScript, TRetrieveMode TypeMode) {
    return ScriptToString(AScript, " ", FBracket, TypeMode);
}

std::string TParser::ScriptToString(const TByteDynArray& AScript, const std::string& Delimiter,
                                    TRetrieveMode TypeMode) {
    return ScriptToString(AScript, Delimiter, FBracket, TypeMode);
}

std::string TParser::ScriptToString(const TByteDynArray& AScript, const std::string& Delimiter,
                                    const TBracket& ABracket, TRetrieveMode TypeMode) {
    // An empty script gives empty text. A non-empty one must hold a header and a size that fits.
    if (AScript.empty()) return {};
    if (AScript.size() < static_cast<size_t>(kScriptHeaderSize) ||
        ReadInt32(AScript.data() + kScriptSizeOffset) > static_cast<int64_t>(AScript.size()))
        scriptError();
    std::string text;
    // The cast only fits the signature: RetrieveScript, as shown, reads the bytes and never writes
    // them.
    RetrieveScript(const_cast<uint8_t*>(AScript.data()), Delimiter, text, TypeMode, ABracket, false);
    return text;
}

std::string TParser::ScriptToString(TRetrieveMode TypeMode) { return ScriptToString(FScript, TypeMode); }

// Renders term by term. Items of a term are joined by Delimiter, a term may be preceded by its
// type name, and signs or commas join the terms. Example: terms a, negative b and c with delimiter
// " " give "a - b + c", and in a parameter list x and y give "x, y".
void TParser::RetrieveScript(uint8_t* AScript, const std::string& Delimiter, std::string& Text,
                             TRetrieveMode TypeMode, const TBracket& ABracket, bool IsParameter) {
    TNestingGuard nesting;
    Text.clear();
    const int32_t size = ReadInt32(AScript + kScriptSizeOffset);
    uint8_t* const end = AScript + size;
    uint8_t* cursor = AScript + checkedHeader(AScript);
    bool first = true;
    while (cursor < end) {
        uint8_t* term = cursor;
        uint8_t* const termEnd = CheckedTermEnd(term, end);
        std::string itemText;
        cursor = term + kTermHeadSize;
        while (cursor < termEnd) {
            uint8_t* item = cursor;
            const int32_t l = itemLengthChecked(item, termEnd);
            std::string piece;
            switch (ReadInt32(item)) {
                case icNumber: {
                    TValue v = ReadValue(item + 4);
                    piece = ValueToStr(v);
                    // Outside parameter lists a negative number is bracketed, so it does not read
                    // as a subtraction.
                    if (!IsParameter && IsNegativeValue(v)) piece = WrapInBracket(piece, FBracket);
                    break;
                }
                case icFunction: {
                    PFunction f = GetFunction(ReadInt32(item + 4));
                    if (!f) scriptError();
                    piece = f->Name.ToString();
                    break;
                }
                case icString: {
                    const int32_t bytes = ReadInt32(item + 4);
                    std::u16string u(static_cast<size_t>(bytes / 2), u'\0');
                    std::memcpy(u.data(), item + 8, u.size() * 2);
                    piece.assign(1, '"');
                    piece += utf16ToUtf8(u);
                    piece += '"';
                    break;
                }
                case icScript: {
                    std::string inner;
                    RetrieveScript(item + 4, Delimiter, inner, TypeMode, ABracket, false);
                    // Inside a parameter list, the commas and the list's own brackets already
                    // delimit a nested script.
                    piece = IsParameter ? inner : WrapInBracket(inner, FBracket);
                    break;
                }
                case icParameter: {
                    std::string inner;
                    RetrieveScript(item + 4, Delimiter, inner, TypeMode, ABracket, true);
                    piece = WrapInBracket(inner, ABracket);
                    break;
                }
                default: scriptError();
            }
            if (!itemText.empty()) itemText += Delimiter;
            itemText += piece;
            cursor += l;
        }
        std::string termText;
        const bool typed = term[kTermTypedOffset] != 0;
        // rmFull names every term's type and rmUser only a term flagged as typed. A type handle
        // with no type adds nothing.
        if (TypeMode == rmFull || (TypeMode == rmUser && typed)) {
            if (PType t = GetType(ReadInt32(term + kTermTypeHandleOffset))) termText = t->Name.ToString() + " ";
        }
        termText += itemText;
        const bool negative = ReadInt32(term + kTermSignOffset) == 1;
        if (!IsParameter && negative) termText = "- " + termText;
        if (!first) {
            if (IsParameter)
                termText = ", " + termText;
            else if (!negative)
                termText = "+ " + termText;
        }
        // Parameter terms carry their own ", ", so the delimiter is added only between ordinary
        // terms.
        if (!IsParameter && !Text.empty()) Text += Delimiter;
        Text += termText;
        first = false;
    }
}

}  // namespace quor
