#pragma once
// Finding registered names in formula text, splitting text into items,
// quote and bracket locks, the bracket matcher, signs and separators,
// sub-script references, word and number tests, quoting helpers, number
// templates, the script walker and the readers of function items and
// by-reference parameters. Positions are 1-based byte positions of the
// UTF-8 text; names are ASCII and compared ignoring case.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formula/parser_errors.h"
#include "formula/script_format.h"

namespace quor {

class TCustomParser;
class TParser;

// Character classes shared by the engine.
bool IsBlank(char C);
bool IsWordDelimiter(char C);
bool IsSignChar(char C);

extern const char* const kSignNames[2];  // "-" (negative), "+" (positive)
extern const TBracket kGroupingBracket;   // "()"
extern const TBracket kParameterBracket;  // "[]"
extern const TBracket kReferenceBracket;  // "{}"
constexpr char kQuoteChar = '"';

struct TLock {
    int32_t StartIndex = 0;
    int32_t EndIndex = 0;
};
using TLockArray = std::vector<TLock>;
using TLockMap = std::vector<uint8_t>;  // one byte per character, 1 = locked

using TNameFilter = std::function<bool(PFunction F)>;
using TBracketHandler = std::function<bool(std::string& Text, int32_t LeftPos, int32_t RightPos, void* Data)>;
// Cursor points at the current item; returning false ends the walk.
using TItemStep = std::function<bool(uint8_t*& Cursor, uint8_t* Script, uint8_t* Term, uint8_t* Item, void* UserData)>;

// ------------------------------------------------------ scanning and splitting
bool ScanNames(std::string_view Text, int32_t Mode, PFunctionData Data, PTypeData TypeData,
               TFunctionFlagArray& Flags, std::string* TextOut = nullptr, THandleArray* Handles = nullptr,
               const TNameFilter* Filter = nullptr);
// The function names of Text at their positions in Text itself (quotes
// locked, whole-word type names skipped rather than taken out), longest name
// first as ScanNames finds them; kept in the flag cache like its scans.
bool ScanFunctionNamesInPlace(std::string_view Text, PFunctionData Data, PTypeData TypeData,
                              TFunctionFlagArray& Flags, const TNameFilter* Filter = nullptr);
bool SplitTextItems(std::string_view Text, PFunctionData Data, PTypeData TypeData, TTextItemArray& Items,
                    int32_t KeepHandle, int32_t Mode);
std::string FlagCacheKey(const void* Data, const void* TypeData, const void* Filter, std::string_view Text);
void SetHandleArrayLength(THandleArray& Handles, int32_t Length);

// ------------------------------------------------------------ locks, brackets
void LockMap(std::string_view Text, int32_t Mode, TLockMap& Map);
void FindBracketLocks(std::string_view Text, const TBracket& Pair, TLockArray& Locks);
void FindQuoteLocks(std::string_view Text, char Quote, TLockArray& Locks);
void LocksToMap(std::string_view Text, const TLockArray& Locks, TLockMap& Map);
bool IsLocked(int32_t Position, const TLockMap& Map);
bool InLocks(int32_t Position, const TLockArray& Locks);
int32_t AddLock(TLockArray& Locks, int32_t Start, int32_t End);
int32_t FindClosingBracket(std::string_view Text, const TBracket& Pair, int32_t From);
void ForEachBracketPair(std::string& Text, const TBracket& Pair, void* Data, const TBracketHandler& Handler);
// Raises the compiler's "Expression nested too deeply" where brackets of
// either pair, outside quotes, nest deeper than compiling can follow: at
// once, rather than after copying the text at every level down to the limit.
void CheckBracketNesting(std::string_view Text, const TBracket& A, const TBracket& B);
void SwapBracketAfter(std::string& Text, int32_t Start, const TBracket& From, const TBracket& To);
// With TypeData, function names inside type names (the "r" of "Integer") are
// not rewritten.
void RewriteParameterBrackets(std::string& Text, PFunctionData Data, const TBracket& From, const TBracket& To,
                              PTypeData TypeData = nullptr);
bool HasParameterList(PFunction F);
std::string WrapInBracket(std::string_view Text, const TBracket& Pair);
bool IsWrapped(std::string_view Text, const TBracket& Pair);

// ------------------------------------------------ signs, separators, references
bool ReadSign(std::string_view Text, int32_t& Position, bool& Negative);
bool ReadSigns(std::string_view Text, int32_t* Position = nullptr);
std::string NormalizeSigns(std::string_view Text);
void StripSeparators(std::string& Text);
bool IsItemOfHandle(const TTextItem& Item, int32_t Handle);
// A reference whose number is no integer raises EConvertError.
int32_t ParseScriptReference(std::string_view Text, bool& IsParameter);
int32_t TakeScriptReference(std::string& Text, bool* IsParameter = nullptr);
void ReferencedScript(std::string_view Text, const TScriptArray& Scripts, bool& IsParameter, TByteDynArray& Script);
int32_t ExpandScriptReferences(TParser& Parser, std::string_view Text, std::string& Result,
                               const TScriptArray& Scripts, bool AsParameter);
void TextItemsToText(TParser& Parser, const TTextItemArray& Items, const TScriptArray& Scripts, bool AsParameter,
                     std::string& Result);

// ------------------------------------------------------- words, numbers, quotes
bool IsWholeWord(std::string_view Text, int32_t Position, int32_t Length);
std::string WordBefore(std::string_view Text, int32_t Position);
std::string WordAfter(std::string_view Text, int32_t Position);
bool IsStandaloneNumber(TCustomParser* Parser, std::string_view Text, int32_t Position, int32_t Length);
std::string Unquote(std::string_view Text);
bool IsQuoted(std::string_view Text);
std::string UnquoteParameterOf(std::string_view Text, std::string_view Name, const TBracket& Pair);
std::string NumberTemplate(TCustomParser* Parser, std::string_view Text, TValueArray* Values,
                           std::string_view Placeholder);
// Kind 1: a whole script at Block; Kind 0: one term block.
bool PatchNumbers(uint8_t* Block, int32_t& Index, const TValueArray& Values, int32_t Kind);

// ---------------------------------------------------------------------- scripts
bool WalkScript(uint8_t* Script, void* UserData, const TItemStep& Step);

class TParseHelper {
public:
    virtual ~TParseHelper() = default;
    PScriptItem FindItem(uint8_t* Script, int32_t ACode, int32_t AFromIndex);
    void GetFunctionArray(uint8_t* Script, std::vector<int32_t>& FArray);
    bool Optimizable(uint8_t* Script, PFunctionData Data);

protected:
    virtual bool FindItemStep(uint8_t*& Cursor, uint8_t* Script, uint8_t* Term, uint8_t* Item, void* UserData);
    virtual bool CollectFunctionStep(uint8_t*& Cursor, uint8_t* Script, uint8_t* Term, uint8_t* Item, void* UserData);
};
TParseHelper& ParseHelper();

void ReadFunctionItem(TCustomParser& Parser, uint8_t*& Cursor, PFunction& F);
void EvaluateReference(TParser& Parser, const TParameter& Reference, TParameter& Result);
TValue EvaluateReferenceValue(TParser& Parser, const TParameter& Reference);
int32_t EvaluateReferenceInteger(TParser& Parser, const TParameter& Reference);
int32_t ReferenceIntegerAt(TParser& Parser, const TParameterArray& Parameters, int32_t Index);

// Bounds the depth of nested scripts, compiles and function chains: beyond
// what any formula needs, the walk raises instead of exhausting the stack.
// Scripts raise "Script error"; compiling raises "Expression nested too deeply".
class TNestingGuard {
public:
    explicit TNestingGuard(bool Compiling = false);
    ~TNestingGuard();
    TNestingGuard(const TNestingGuard&) = delete;
    TNestingGuard& operator=(const TNestingGuard&) = delete;

private:
    bool FCompiling;
};

// ----------------------------------------------------------------------- errors
EParserError CreateParserError(const std::string& Message);
// printf-like with %s (strings) and %d (integers) only.
std::string FormatMessage(std::string_view Format, const std::vector<std::string>& Arguments);
EParserError CreateParserErrorFmt(std::string_view Format, const std::vector<std::string>& Arguments);
EParserError CreateParserErrorAt(std::string_view Text, std::string_view Format,
                                 const std::vector<std::string>& Arguments);

}  // namespace quor
