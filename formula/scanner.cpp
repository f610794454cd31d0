/*
 * Finds registered type and function names in formula text and splits, rewrites or evaluates text
 * and compiled scripts around them. Positions are 1-based throughout, and a lock map holds one
 * byte per character that is nonzero where the character lies inside a quoted or bracketed span,
 * so scans step over it. ScanNames removes type names, recording their handles where the following
 * text starts, then flags function names and caches the result in the function data;
 * SplitTextItems and the bracket rewriters build on it. Other helpers handle bracket groups, sign
 * runs and "{n}" script references. NumberTemplate lifts numbers out of text, and PatchNumbers
 * writes such values back into compiled scripts, walked item by item under thread-local nesting
 * limits.
 */
#include "formula/scanner.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

#include "formula/parser.h"
#include "formula/text_builder.h"
#include "platform/component.h"
#include "platform/numtext.h"

namespace quor {

namespace {

// Marked noreturn so that switch defaults and length checks below need no path after the call;
// this relies on RaiseScriptError never returning.
[[noreturn]] void scriptError() { RaiseScriptError(); }

// Lower-cases ASCII only: 'A'..'Z' move up by 32 to 'a'..'z', and every other byte, including
// those of multibyte characters, passes unchanged. Name matching is therefore case-insensitive
// only for ASCII letters.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Compares exactly n characters through both pointers. Callers take n from the name and first
// check that i + n - 1 stays within the text, so neither side is read past its end.
bool sameNoCase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// Position is 1-based; 0 when outside.
char at(std::string_view s, int32_t pos) {
    // Out-of-range positions yield '\0', e.g. at("ab", 3) == '\0'. Loops can therefore probe pos -
    // 1 or pos + 1 at either end without their own bound checks.
    return (pos >= 1 && pos <= static_cast<int32_t>(s.size())) ? s[static_cast<size_t>(pos - 1)] : '\0';
}

// Lengths are narrowed to int32_t so they compare directly with the signed 1-based positions used
// everywhere here.
int32_t len(std::string_view s) { return static_cast<int32_t>(s.size()); }
int32_t len(const THandleArray& h) { return static_cast<int32_t>(h.size()); }

}  // namespace

// NumberTemplate writes kSignNames[1] ("+") in place of any sign run, because the sign itself
// travels with the collected value.
const char* const kSignNames[2] = {"-", "+"};
// Each pair is indexed by btLeft and btRight; LockMap mode 0 locks groups of this grouping pair.
const TBracket kGroupingBracket = TBracket{{'(', ')'}};
const TBracket kParameterBracket = TBracket{{'[', ']'}};
const TBracket kReferenceBracket = TBracket{{'{', '}'}};

// Only newline, carriage return and space count as blank; a tab is not blank here.
bool IsBlank(char C) { return C == '\n' || C == '\r' || C == ' '; }

// Words end at blanks, either quote, any bracket and a sign. This is why "abs(" ends its word at
// "(", while "a*b" stays one word because '*' is not in the set.
bool IsWordDelimiter(char C) {
    switch (C) {
        case '\n': case '\r': case ' ': case '"': case '\'': case '(': case ')': case '+': case '-':
        case '[': case ']': case '{': case '}': return true;
        default: return false;
    }
}

bool IsSignChar(char C) { return C == '+' || C == '-'; }

// ------------------------------------------------------------------ errors

namespace {
// The counters are per thread, so parses on different threads do not add to each other's depth;
// TNestingGuard raises and lowers them.
thread_local int tScriptNesting = 0;
thread_local int tCompileNesting = 0;
// Walking compiled scripts, for patching and finding items, allows a deeper limit than compiling
// text.
constexpr int kMaxScriptNesting = 1000;
constexpr int kMaxCompileNesting = 200;
}  // namespace

// The limit check comes before the increment, and a constructor that throws never runs the
// destructor. A refused guard therefore leaves the count as it was. The guard has to live on the
// stack for exactly the scope it counts.
TNestingGuard::TNestingGuard(bool Compiling) : FCompiling(Compiling) {
    int& depth = Compiling ? tCompileNesting : tScriptNesting;
    if (depth >= (Compiling ? kMaxCompileNesting : kMaxScriptNesting))
        throw EParserError(Compiling ? "Expression nested too deeply" : "Script error");
    ++depth;
}

// Decrements the same counter the constructor chose, so each guard undoes only its own increment,
// even while an exception unwinds many nested guards.
TNestingGuard::~TNestingGuard() { --(FCompiling ? tCompileNesting : tScriptNesting); }

// Replaces each "%s" or "%d", in order, by the next argument with no type check. Extra
// placeholders become empty and extra arguments are ignored: "%s of %d" with {"a"} gives "a of ".
// A lone "%" or "%x" is copied as is.
std::string FormatMessage(std::string_view Format, const std::vector<std::string>& Arguments) {
    std::string out;
    size_t arg = 0;
    for (size_t i = 0; i < Format.size(); ++i) {
        if (Format[i] == '%' && i + 1 < Format.size() && (Format[i + 1] == 's' || Format[i + 1] == 'd')) {
            if (arg < Arguments.size()) out += Arguments[arg];
            ++arg;
            ++i;
        } else {
            out += Format[i];
        }
    }
    return out;
}

EParserError CreateParserError(const std::string& Message) { return EParserError(Message); }

EParserError CreateParserErrorFmt(std::string_view Format, const std::vector<std::string>& Arguments) {
    return EParserError(FormatMessage(Format, Arguments));
}

EParserError CreateParserErrorAt(std::string_view Text, std::string_view Format,
                                 const std::vector<std::string>& Arguments) {
    // Appends the offending text in double quotes, e.g. message "Bad name" and text x give Bad
    // name: "x".
    return EParserError(FormatMessage(Format, Arguments) + ": \"" + std::string(Text) + "\"");
}

// ------------------------------------------------------------------- locks

void FindQuoteLocks(std::string_view Text, char Quote, TLockArray& Locks) {
    // Quote characters pair in order, the first opening and the next closing; a quote touching
    // another quote is a doubled one and is skipped. For 'it''s' the quotes at 1 and 7 form lock
    // (1,7), and 4 and 5 are skipped. An unmatched last opening quote adds no lock, and an empty
    // '' adds none either, since both of its quotes touch.
    Locks.clear();
    const int32_t n = len(Text);
    int32_t open = 0;
    for (int32_t i = 1; i <= n; ++i) {
        if (at(Text, i) != Quote) continue;
        if (at(Text, i - 1) == Quote || at(Text, i + 1) == Quote) continue;  // doubled: part of the text
        if (open == 0) {
            open = i;
        } else {
            AddLock(Locks, open, i);
            open = 0;
        }
    }
}

// Counts lefts and rights from From (at least 1) and returns the position where the counts first
// balance, or 0 if they never do; e.g. "(a(b))" from 1 gives 6. Every caller here passes From at a
// left bracket, so the first character counted is always a left.
int32_t FindClosingBracket(std::string_view Text, const TBracket& Pair, int32_t From) {
    int32_t left = 0, right = 0;
    for (int32_t i = std::max(From, 1); i <= len(Text); ++i) {
        char c = at(Text, i);
        if (c == Pair[btLeft])
            ++left;
        else if (c == Pair[btRight])
            ++right;
        if (left > 0 && left == right) return i;
    }
    return 0;
}

// Locks outermost groups only: after a group closes, scanning resumes at its closing bracket, so
// inner pairs get no locks of their own. An unbalanced left adds nothing and scanning moves one
// on. A left in the last position is never tried, since it could not close.
void FindBracketLocks(std::string_view Text, const TBracket& Pair, TLockArray& Locks) {
    Locks.clear();
    int32_t i = 1;
    while (i < len(Text)) {
        if (at(Text, i) == Pair[btLeft]) {
            int32_t e = FindClosingBracket(Text, Pair, i);
            if (e > 0) {
                AddLock(Locks, i, e);
                i = e;
                continue;
            }
        }
        ++i;
    }
}

// Marks StartIndex+1 through EndIndex, so the opening character stays free and the closing one is
// locked; lock (2,5) marks 3, 4 and 5. Positions outside the text are ignored.
void LocksToMap(std::string_view Text, const TLockArray& Locks, TLockMap& Map) {
    Map.assign(Text.size(), 0);
    for (const TLock& l : Locks)
        for (int32_t p = l.StartIndex + 1; p <= l.EndIndex; ++p)
            if (p >= 1 && p <= len(Text)) Map[static_cast<size_t>(p - 1)] = 1;
}

// Mode 0 locks parenthesised groups and mode 1 quoted text. Any other mode returns without
// touching Map, so a map that was empty stays empty.
void LockMap(std::string_view Text, int32_t Mode, TLockMap& Map) {
    TLockArray locks;
    if (Mode == 0)
        FindBracketLocks(Text, kGroupingBracket, locks);
    else if (Mode == 1)
        FindQuoteLocks(Text, kQuoteChar, locks);
    else
        return;
    LocksToMap(Text, locks, Map);
}

bool IsLocked(int32_t Position, const TLockMap& Map) {
    // Positions outside the map count as locked. An empty map, as left by an unknown LockMap mode,
    // therefore locks the whole text, and no scan finds anything in it.
    if (Position < 1 || Position > static_cast<int32_t>(Map.size())) return true;
    return Map[static_cast<size_t>(Position - 1)] != 0;
}

bool InLocks(int32_t Position, const TLockArray& Locks) {
    // Both ends are inclusive here, unlike LocksToMap, which leaves StartIndex free.
    for (const TLock& l : Locks)
        if (Position >= l.StartIndex && Position <= l.EndIndex) return true;
    return false;
}

int32_t AddLock(TLockArray& Locks, int32_t Start, int32_t End) {
    Locks.push_back(TLock{Start, End});
    // Returns the index of the lock just added.
    return static_cast<int32_t>(Locks.size() - 1);
}

// ---------------------------------------------------------------- scanning

std::string FlagCacheKey(const void* Data, const void* TypeData, const void* Filter, std::string_view Text) {
    // The key holds the three addresses in hex and then the text in parentheses, so the same text
    // scanned against another function or type table gets its own entry. Three 64-bit hex values
    // with their decorations fit the 96-byte buffer.
    char buf[96];
    std::snprintf(buf, sizeof buf, "(0x%llx)(0x%llx)(0x%llx)(",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(Data)),
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(TypeData)),
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(Filter)));
    return std::string(buf) + std::string(Text) + ")";
}

void SetHandleArrayLength(THandleArray& Handles, int32_t Length) {
    // Negative lengths clamp to 0, and new slots get -1, meaning no type handle.
    if (Length < 0) Length = 0;
    Handles.resize(static_cast<size_t>(Length), -1);
}

bool IsWholeWord(std::string_view Text, int32_t Position, int32_t Length) {
    // Fails when Position < 1 or the span runs past the text. Otherwise the characters just before
    // and after the span must be delimiters or text ends. In "Integer x", "Int" at 1 with length 3
    // fails because 'e' follows it.
    if (Position < 1 || Length < 0 || Position + Length - 1 > len(Text)) return false;
    bool leftFree = Position == 1 || IsWordDelimiter(at(Text, Position - 1));
    int32_t after = Position + Length;
    bool rightFree = after > len(Text) || IsWordDelimiter(at(Text, after));
    return leftFree && rightFree;
}

namespace {

// The type whose name stands as a whole word at position i of S, longest
// name first; none when no type name starts there.
PType typeAt(std::string_view S, int32_t i, TTypeData& TypeData, int32_t& Handle) {
    const int32_t n = len(S);
    const int32_t typeCount = static_cast<int32_t>(TypeData.TOrder.size());
    // Types are tried in TOrder order and the first whole-word, case-insensitive match is
    // returned. Handle receives the TOrder entry, not the loop index k.
    for (int32_t k = 0; k < typeCount; ++k) {
        PType t = TypeByOrder(TypeData, k);
        if (!t) continue;
        std::string name = t->Name.ToString();
        int32_t l = len(name);
        // Empty names are skipped, since they would match anywhere; so is a name longer than the
        // rest of the text.
        if (l == 0 || i + l - 1 > n) continue;
        // Both checks are needed: IsWholeWord looks only at the neighbouring characters, and
        // sameNoCase only at the span itself.
        if (!IsWholeWord(S, i, l)) continue;
        if (!sameNoCase(S.data() + i - 1, name.data(), static_cast<size_t>(l))) continue;
        Handle = TypeData.TOrder[static_cast<size_t>(k)];
        return t;
    }
    return nullptr;
}

// The function pass: at every free, non-blank position the longest matching
// name is flagged and scanning goes on right after it.
void flagFunctions(std::string_view S, const TLockMap& Map, TFunctionData& Data, TFunctionFlagArray& Flags,
                   const TNameFilter* Filter) {
    // Functions bucketed by the lower-cased first character, longest first.
    std::array<std::vector<PFunction>, 256> buckets;
    // Each function is added to the bucket of its lower-cased first character in FOrder order, so
    // within a bucket the first match is the one FOrder lists first. This lookup avoids trying
    // every function at every position.
    const int32_t fcount = static_cast<int32_t>(Data.FOrder.size());
    for (int32_t k = 0; k < fcount; ++k) {
        PFunction f = FunctionByOrder(Data, k);
        // Functions with empty names are left out, since they would match at every position.
        if (!f || f->Name.Chars[0] == 0) continue;
        char16_t c = f->Name.Chars[0];
        if (c < 128)
            buckets[static_cast<unsigned char>(lowerAscii(static_cast<char>(c)))].push_back(f);
        else
            for (auto& b : buckets) b.push_back(f);  // never matches ASCII text, kept for completeness
    }
    const int32_t n = len(S);
    int32_t i = 1;
    while (i <= n) {
        char c = at(S, i);
        // Locked and blank positions are stepped over one character at a time.
        if (IsLocked(i, Map) || IsBlank(c)) {
            ++i;
            continue;
        }
        PFunction match = nullptr;
        int32_t matchLen = 0;
        for (PFunction f : buckets[static_cast<unsigned char>(lowerAscii(c))]) {
            std::string name = f->Name.ToString();
            int32_t l = len(name);
            // Unlike typeAt there is no whole-word check: a registered "ab" is flagged at position
            // 1 of "abc".
            if (i + l - 1 > n) continue;
            if (!sameNoCase(S.data() + i - 1, name.data(), static_cast<size_t>(l))) continue;
            match = f;
            matchLen = l;
            break;
        }
        // With no name here the scan moves one character on, so a name can still be found starting
        // inside an unmatched word.
        if (!match) {
            ++i;
            continue;
        }
        // A function without a handle is flagged with -1.
        const int32_t h = match->Handle ? *match->Handle : -1;
        bool keep = true;
        // The filter is asked only about valid handles. A name it rejects is still stepped over by
        // its full length, so no shorter name inside it is flagged in its place.
        if (Filter && *Filter && ValidFunctionHandle(Data, h)) keep = (*Filter)(match);
        if (keep) AddFunctionFlag(Flags, i, h);
        i += matchLen;
    }
}

}  // namespace

bool ScanNames(std::string_view Text, int32_t Mode, PFunctionData Data, PTypeData TypeData,
               TFunctionFlagArray& Flags, std::string* TextOut, THandleArray* Handles, const TNameFilter* Filter) {
    // Outputs are cleared first, so a cache hit or an early return never leaves stale entries
    // behind.
    Flags.clear();
    if (Handles) Handles->clear();
    // Without function data the text is passed through unchanged and nothing is flagged.
    if (!Data) {
        if (TextOut) *TextOut = std::string(Text);
        return false;
    }
    // A filter is a caller's object whose address may be reused by another
    // filter: filtered scans are not kept.
    const bool keep = Data->FlagCache && !(Filter && *Filter);
    std::string cacheKey;
    if (keep) {
        // The filter slot of the key is always null because filtered scans are never stored.
        // TypeData's address is part of the key because removing type names changes the output
        // text.
        cacheKey = FlagCacheKey(Data, TypeData, nullptr, Text);
        // A hit restores the flags, the rewritten text and the handles exactly as AddScan stored
        // them below.
        if (Data->FlagCache->FindScan(cacheKey, Flags, TextOut, Handles)) return !Flags.empty();
    }
    PrepareFunctions(*Data);
    std::string S(Text);
    THandleArray handles;
    TLockMap map;

    if (TypeData) {
        PrepareTypes(*TypeData);
        // The type pass uses the lock map of the original text; the map is rebuilt for the
        // rewritten text before functions are flagged.
        LockMap(S, Mode, map);
        std::string built;
        int32_t prevEnd = 1;
        bool changed = false;
        int32_t i = 1;
        const int32_t n = len(S);
        // Pieces between type names are trimmed and joined with single spaces, and blank pieces
        // add nothing.
        auto appendPiece = [&](std::string_view piece) {
            std::string t = trim(piece);
            if (t.empty()) return;
            if (!built.empty()) built += ' ';
            built += t;
        };
        while (i <= n) {
            if (IsLocked(i, map) || IsBlank(at(S, i))) {
                ++i;
                continue;
            }
            int32_t matchHandle = -1;
            PType match = typeAt(S, i, *TypeData, matchHandle);
            if (!match) {
                ++i;
                continue;
            }
            changed = true;
            appendPiece(std::string_view(S).substr(static_cast<size_t>(prevEnd - 1), static_cast<size_t>(i - prevEnd)));
            // The index is where the next piece will start, 0-based, in built, after the joining
            // space. For "Integer x + Real y": Integer at 1 gives handles[0]; then "x +" is
            // appended, and Real gives index 3 + 1 = 4. The final "x + y" has 'x' at 0 and 'y' at
            // 4, each carrying its type's handle.
            int32_t index = built.empty() ? 0 : len(built) + 1;
            if (len(handles) < index + 1) SetHandleArrayLength(handles, index + 1);
            handles[static_cast<size_t>(index)] = matchHandle;
            i += match->Name.Length();
            prevEnd = i;
        }
        // When no type was found, S stays exactly as given, untrimmed. Otherwise the remainder is
        // appended and S becomes the joined text.
        if (changed) {
            appendPiece(std::string_view(S).substr(static_cast<size_t>(prevEnd - 1)));
            S = built;
        }
    }

    // The map is rebuilt because removing type names shifted every later position.
    LockMap(S, Mode, map);
    flagFunctions(S, map, *Data, Flags, Filter);
    // Stored with the rewritten text and the handles, so a later hit can fill all three outputs.
    if (keep && Data->FlagCache) Data->FlagCache->AddScan(cacheKey, Flags, &S, &handles);
    if (TextOut) *TextOut = S;
    if (Handles) *Handles = handles;
    return !Flags.empty();
}

bool ScanFunctionNamesInPlace(std::string_view Text, PFunctionData Data, PTypeData TypeData,
                              TFunctionFlagArray& Flags, const TNameFilter* Filter) {
    Flags.clear();
    if (!Data) return false;
    // Kept beside the scans of ScanNames under a key of its own: its flags
    // point into Text itself, not into a text with the type names removed.
    const bool keep = Data->FlagCache && !(Filter && *Filter);
    std::string cacheKey;
    if (keep) {
        // The "(in place)" prefix keeps these entries apart from ScanNames entries for the same
        // text and tables.
        cacheKey = "(in place)" + FlagCacheKey(Data, TypeData, nullptr, Text);
        if (Data->FlagCache->FindScan(cacheKey, Flags, nullptr, nullptr)) return !Flags.empty();
    }
    PrepareFunctions(*Data);
    TLockMap map;
    // Always locks quoted text (mode 1); parentheses are not locked, so names inside brackets are
    // flagged.
    LockMap(Text, 1, map);
    if (TypeData) {
        // A type name is a word of its own: no function name is looked for
        // inside it, so "r" is never found at the end of "Integer".
        PrepareTypes(*TypeData);
        const int32_t n = len(Text);
        int32_t i = 1;
        while (i <= n) {
            if (IsLocked(i, map) || IsBlank(at(Text, i))) {
                ++i;
                continue;
            }
            int32_t handle = -1;
            PType t = typeAt(Text, i, *TypeData, handle);
            if (!t) {
                ++i;
                continue;
            }
            const int32_t end = i + t->Name.Length() - 1;
            // Marks the type name's own characters as locked so flagFunctions steps over them.
            // Nothing is removed, so flag positions stay those of Text.
            for (int32_t k = i; k <= end; ++k) map[static_cast<size_t>(k - 1)] = 1;
            i = end + 1;
        }
    }
    flagFunctions(Text, map, *Data, Flags, Filter);
    if (keep) {
        const std::string text(Text);
        const THandleArray none;
        // Stored with the unchanged text and an empty handle array so the entry has the same shape
        // as a ScanNames entry; the lookup above asks for neither.
        Data->FlagCache->AddScan(cacheKey, Flags, &text, &none);
    }
    return !Flags.empty();
}

bool SplitTextItems(std::string_view Text, PFunctionData Data, PTypeData TypeData, TTextItemArray& Items,
                    int32_t KeepHandle, int32_t Mode) {
    Items.clear();
    // The split depends on the type table, the kept handle and the lock mode
    // as well as on the text.
    std::string cacheKey;
    if (Data && Data->ItemCache) {
        // The key is "(KeepHandle)(Mode)" followed by the scan key.
        cacheKey = "(" + std::to_string(KeepHandle) + ")(" + std::to_string(Mode) + ")" +
                   FlagCacheKey(Data, TypeData, nullptr, Text);
        if (Data->ItemCache->FindItems(cacheKey, Items)) return !Items.empty();
    }
    TFunctionFlagArray flags;
    std::string S;
    THandleArray handles;
    // Scanned with no filter, so the scan itself can also be cached.
    ScanNames(Text, Mode, Data, TypeData, flags, &S, &handles, nullptr);
    auto handleAt = [&](int32_t i) -> int32_t {
        return (i >= 0 && i < len(handles)) ? handles[static_cast<size_t>(i)] : -1;
    };
    const int32_t n = static_cast<int32_t>(flags.size());
    // k runs from 0 to n, giving n + 1 pieces: the text before the first flag, then each flag's
    // span up to the next flag. "a + sin b" with sin flagged at 5 gives "a +" with no function and
    // "sin b" with sin's handle.
    for (int32_t k = 0; k <= n; ++k) {
        int32_t start = k == 0 ? 1 : flags[static_cast<size_t>(k - 1)].Index;
        int32_t end = k < n ? flags[static_cast<size_t>(k)].Index - 1 : len(S);
        int32_t h = k == 0 ? -1 : flags[static_cast<size_t>(k - 1)].Handle;
        if (end < start) continue;
        std::string piece = S.substr(static_cast<size_t>(start - 1), static_cast<size_t>(end - start + 1));
        std::string trimmed = trim(piece);
        if (trimmed.empty()) continue;
        // A piece is kept whole when it has no function, when KeepHandle is negative, when it is
        // the kept function, or when its handle is invalid.
        if (h < 0 || KeepHandle < 0 || h == KeepHandle || !ValidFunctionHandle(*Data, h)) {
            // handleAt(start - 1) is the type handle that ScanNames recorded at the 0-based start
            // of this piece, or -1.
            AddTextItem(Items, trimmed, h, handleAt(start - 1));
            continue;
        }
        // Otherwise the name becomes an item of its own in its registered spelling, not the
        // text's. The rest, after the spaces following the name, becomes a separate item with no
        // function: "sin b" gives "sin" and "b".
        PFunction f = Data->FArray[static_cast<size_t>(h)].get();
        AddTextItem(Items, f->Name.ToString(), h, handleAt(start - 1));
        int32_t p = start + f->Name.Length();
        while (p <= end && at(S, p) == ' ') ++p;
        if (p <= end) {
            std::string rest = trim(S.substr(static_cast<size_t>(p - 1), static_cast<size_t>(end - p + 1)));
            if (!rest.empty()) AddTextItem(Items, rest, -1, handleAt(p - 1));
        }
    }
    if (Items.empty()) {
        std::string t = trim(S);
        if (!t.empty()) AddTextItem(Items, t, -1, handleAt(0));
    }
    // Empty results are stored as well, so a repeated text with nothing in it is not scanned
    // again.
    if (Data && Data->ItemCache) Data->ItemCache->AddItems(cacheKey, Items);
    return !Items.empty();
}

// ---------------------------------------------------------------- brackets

void CheckBracketNesting(std::string_view Text, const TBracket& A, const TBracket& B) {
    TLockMap map;
    // Only quoted text is locked. Both pairs count into one depth, and the error is thrown when an
    // opening bracket brings the depth to kMaxCompileNesting.
    LockMap(Text, 1, map);
    // Each bracket level is one more level of compiling below the text's own.
    int depth = 0;
    for (int32_t pos = 1; pos <= static_cast<int32_t>(Text.size()); ++pos) {
        if (IsLocked(pos, map)) continue;
        const char c = Text[static_cast<size_t>(pos - 1)];
        if (c == A[btLeft] || c == B[btLeft]) {
            if (++depth >= kMaxCompileNesting) throw EParserError("Expression nested too deeply");
        } else if (c == A[btRight] || c == B[btRight]) {
            --depth;
        }
    }
}

void ForEachBracketPair(std::string& Text, const TBracket& Pair, void* Data, const TBracketHandler& Handler) {
    if (!Handler) return;
    // This count covers the whole text, quotes included, and must balance before any handler runs.
    // A bracket inside quotes still counts, so x'(' throws.
    int64_t lefts = 0, rights = 0;
    for (char c : Text) {
        if (c == Pair[btLeft])
            ++lefts;
        else if (c == Pair[btRight])
            ++rights;
    }
    if (lefts != rights) throw EParserError("Bracket character expected");
    // Each group found is handed over and the search starts again from the
    // text's start. Where the handler replaced just that group by text with
    // no bracket or quote, nothing before the group changed and its quotes
    // pair as before, so the search resumes at the replacement with the
    // counts it had there: the same groups in the same order, without
    // rescanning (20,000 groups would otherwise take seconds).
    TLockMap map;
    LockMap(Text, 1, map);
    int32_t pos = 1;
    int32_t left = 0, right = 0;
    // firstLeft is the first unlocked left seen since the last reset. A group is found once counts
    // balance after a right that follows firstLeft. It spans firstLeft to lastRight: "(a)(b)"
    // first yields (1,3).
    int32_t firstLeft = std::numeric_limits<int32_t>::max(), lastRight = 0;
    // Rights seen before firstLeft are kept, so that after a plain replacement the counts can
    // resume exactly as they stood at the group's start.
    int32_t rightsBefore = 0, lastRightBefore = 0;  // as they stood at firstLeft
    for (;;) {
        bool found = false;
        for (; pos <= len(Text); ++pos) {
            if (!IsLocked(pos, map)) {
                char c = at(Text, pos);
                if (c == Pair[btLeft]) {
                    if (pos < firstLeft) {
                        firstLeft = pos;
                        rightsBefore = right;
                        lastRightBefore = lastRight;
                    }
                    ++left;
                } else if (c == Pair[btRight]) {
                    lastRight = pos;
                    ++right;
                }
            }
            if (left > 0 && left == right && firstLeft < lastRight) {
                found = true;
                break;
            }
        }
        if (!found) return;
        const size_t before = Text.size();
        const int32_t l = firstLeft, r = lastRight;
        // The handler may change Text freely; returning false ends the walk.
        if (!Handler(Text, l, r, Data)) return;
        // k is the replacement's length: the change in size plus the group's length r - l + 1. A
        // 5-character group replaced by 2 characters shrinks the text by 3, so k = -3 + 5 = 2.
        const int64_t k = static_cast<int64_t>(Text.size()) - static_cast<int64_t>(before) + (r - l + 1);
        // The fast path needs the replacement to lie inside the text and contain no bracket or
        // quote; then the quote locks elsewhere are unchanged.
        bool plain = k >= 0 && l - 1 + k <= static_cast<int64_t>(Text.size());
        for (int64_t i = 0; plain && i < k; ++i) {
            const char c = Text[static_cast<size_t>(l - 1 + i)];
            plain = c != Pair[btLeft] && c != Pair[btRight] && c != kQuoteChar;
        }
        if (plain) {
            // The group's map entries are spliced out for k unlocked entries, so later positions
            // line up with the edited text.
            map.erase(map.begin() + (l - 1), map.begin() + r);
            map.insert(map.begin() + (l - 1), static_cast<size_t>(k), 0);
            pos = l + static_cast<int32_t>(k);
            // Every left counted since the last reset lay at or after l and will be scanned again
            // from the replacement, so left restarts at 0.
            left = 0;
            right = rightsBefore;
            lastRight = lastRightBefore;
        } else {
            // Otherwise the map is rebuilt and the search starts again at position 1 with zero
            // counts.
            LockMap(Text, 1, map);
            pos = 1;
            left = right = lastRight = 0;
        }
        firstLeft = std::numeric_limits<int32_t>::max();
    }
}

// Used as the name filter in RewriteParameterBrackets: only functions declaring parameters pass.
bool HasParameterList(PFunction F) { return F && F->Method.Parameter.Count > 0; }

void SwapBracketAfter(std::string& Text, int32_t Start, const TBracket& From, const TBracket& To) {
    // Blanks after Start are skipped. Only if a balanced From-left stands there are the two outer
    // characters changed, and inner From brackets stay: "f (a(b))" with () to [] gives "f [a(b)]".
    int32_t p = Start;
    while (p <= len(Text) && IsBlank(at(Text, p))) ++p;
    if (at(Text, p) != From[btLeft] || p > len(Text)) return;
    int32_t e = FindClosingBracket(Text, From, p);
    if (e <= 0) return;
    Text[static_cast<size_t>(p - 1)] = To[btLeft];
    Text[static_cast<size_t>(e - 1)] = To[btRight];
}

void RewriteParameterBrackets(std::string& Text, PFunctionData Data, const TBracket& From, const TBracket& To,
                              PTypeData TypeData) {
    // Filtered scans are never cached. Without types, ScanNames leaves the text unrewritten, so in
    // both branches flag positions index Text itself.
    TFunctionFlagArray flags;
    TNameFilter filter = HasParameterList;
    if (TypeData)
        ScanFunctionNamesInPlace(Text, Data, TypeData, flags, &filter);
    else
        ScanNames(Text, 1, Data, nullptr, flags, nullptr, nullptr, &filter);
    for (const TFunctionFlag& fl : flags) {
        if (!ValidFunctionHandle(*Data, fl.Handle)) continue;
        PFunction f = Data->FArray[static_cast<size_t>(fl.Handle)].get();
        // Swapping brackets keeps the text's length, so the positions of later flags stay valid
        // while the loop edits Text.
        SwapBracketAfter(Text, fl.Index + f->Name.Length(), From, To);
    }
}

std::string WrapInBracket(std::string_view Text, const TBracket& Pair) {
    std::string s;
    s.reserve(Text.size() + 2);
    s += Pair[btLeft];
    s.append(Text.data(), Text.size());
    s += Pair[btRight];
    return s;
}

bool IsWrapped(std::string_view Text, const TBracket& Pair) {
    // Only the two ends are checked, so "(a)(b)" also counts as wrapped.
    return Text.size() >= 2 && Text.front() == Pair[btLeft] && Text.back() == Pair[btRight];
}

// ----------------------------------------------------- signs and separators

bool ReadSign(std::string_view Text, int32_t& Position, bool& Negative) {
    // Position 0 is treated as 1. Leading blanks are skipped and Position is left on the sign, so
    // the caller must step past it. Negative is written only when a sign is found.
    if (Position < 0 || Position > len(Text)) return false;
    if (Position == 0) Position = 1;
    while (Position <= len(Text) && IsBlank(at(Text, Position))) ++Position;
    char c = at(Text, Position);
    if (c == '-') {
        Negative = true;
        return true;
    }
    if (c == '+') {
        Negative = false;
        return true;
    }
    return false;
}

// Returns the parity of the minus signs, starting at 1 when Position is null. "- -+ 5" has two
// minus signs, so it returns false with Position left on "5".
bool ReadSigns(std::string_view Text, int32_t* Position) {
    int32_t local = 1;
    int32_t& pos = Position ? *Position : local;
    bool negative = false, neg = false;
    while (ReadSign(Text, pos, neg)) {
        if (neg) negative = !negative;
        ++pos;
    }
    while (pos <= len(Text) && IsBlank(at(Text, pos))) ++pos;
    return negative;
}

// "--5" gives "5", "- 5" gives "-5" and "+x" gives "x".
std::string NormalizeSigns(std::string_view Text) {
    int32_t pos = 1;
    bool negative = ReadSigns(Text, &pos);
    std::string rest = pos <= len(Text) ? std::string(Text.substr(static_cast<size_t>(pos - 1))) : std::string();
    return negative ? "-" + rest : rest;
}

// Removes leading ',' or ';' together with the control and space bytes after each, repeatedly: ",
// ;a" becomes ";a" and then "a".
void StripSeparators(std::string& Text) {
    for (;;) {
        if (Text.empty() || (Text[0] != ',' && Text[0] != ';')) return;
        size_t i = 1;
        while (i < Text.size() && static_cast<unsigned char>(Text[i]) <= 32) ++i;
        Text.erase(0, i);
    }
}

bool IsItemOfHandle(const TTextItem& Item, int32_t Handle) { return Item.FHandle == Handle; }

namespace {

int32_t strictInt(std::string_view s) {
    auto v = parseInt32(s);
    // Failure throws EConvertError with the offending text in quotes, not EParserError.
    if (!v) throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
    return *v;
}

}  // namespace

// The body runs from after the first "{" to the next "{", then up to the first "}". A leading "#"
// marks a parameter reference: "x{# 3}y" returns 3 with IsParameter true. Text without "{" is
// parsed whole.
int32_t ParseScriptReference(std::string_view Text, bool& IsParameter) {
    size_t open = Text.find('{');
    std::string_view body = open == std::string_view::npos ? Text : Text.substr(open + 1);
    size_t next = body.find('{');
    if (next != std::string_view::npos) body = body.substr(0, next);
    IsParameter = !body.empty() && body[0] == '#';
    if (IsParameter) {
        body.remove_prefix(1);
        while (!body.empty() && IsBlank(body[0])) body.remove_prefix(1);
    }
    size_t close = body.find('}');
    if (close != std::string_view::npos) body = body.substr(0, close);
    return strictInt(body);
}

// Consumes a leading "#", then the number up to "}" and the "}" itself, leaving the rest in Text:
// "2}abc" returns 2 and leaves "abc". Without "}" the whole remainder must be the number, and Text
// keeps it.
int32_t TakeScriptReference(std::string& Text, bool* IsParameter) {
    bool param = !Text.empty() && Text[0] == '#';
    if (param) {
        size_t i = 1;
        while (i < Text.size() && IsBlank(Text[i])) ++i;
        Text.erase(0, i);
    }
    if (IsParameter) *IsParameter = param;
    size_t close = Text.find('}');
    if (close == std::string::npos) return strictInt(Text);
    int32_t n = strictInt(std::string_view(Text).substr(0, close));
    Text.erase(0, close + 1);
    return n;
}

void ReferencedScript(std::string_view Text, const TScriptArray& Scripts, bool& IsParameter, TByteDynArray& Script) {
    int32_t n = ParseScriptReference(Text, IsParameter);
    // A number outside Scripts gives an empty script rather than an error; a malformed number
    // still throws.
    if (n >= 0 && n < static_cast<int32_t>(Scripts.size()))
        Script = Scripts[static_cast<size_t>(n)];
    else
        Script.clear();
}

int32_t ExpandScriptReferences(TParser& Parser, std::string_view Text, std::string& Result,
                               const TScriptArray& Scripts, bool AsParameter) {
    Result.clear();
    int32_t count = 0;
    bool appended = false;
    size_t start = 0;
    for (;;) {
        // The text is split at each "{". The first piece and any piece without "}" are plain text;
        // every other piece starts with a reference "n}" followed by text.
        size_t brace = Text.find('{', start);
        std::string piece(Text.substr(start, brace == std::string_view::npos ? std::string_view::npos : brace - start));
        if (piece.find('}') == std::string::npos || start == 0) {
            // The first piece precedes any "{"; a piece without "}" is plain text.
            if (!piece.empty()) {
                Result += piece;
                appended = true;
            }
        } else {
            int32_t n = TakeScriptReference(piece);
            TByteDynArray script;
            if (n >= 0 && n < static_cast<int32_t>(Scripts.size())) script = Scripts[static_cast<size_t>(n)];
            std::string rendering;
            if (!script.empty()) {
                // A reference that follows earlier output is wrapped as a parameter script when
                // AsParameter is set; the first one with nothing before it is rendered as it
                // stands.
                if (AsParameter && appended) {
                    TByteDynArray wrapped;
                    MakeParameterScript(script, Parser.DefaultTypeHandle(), wrapped);
                    rendering = Parser.ScriptToString(wrapped, rmUser);
                } else {
                    rendering = Parser.ScriptToString(script, rmUser);
                }
            }
            // References are counted even when their script is empty or out of range.
            ++count;
            // After earlier output, the rendering and the text following its "}" are wrapped
            // together in the parser's bracket.
            if (!appended)
                Result += rendering + piece;
            else
                Result += WrapInBracket(rendering + piece, Parser.Bracket());
            appended = true;
        }
        if (brace == std::string_view::npos) break;
        start = brace + 1;
    }
    return count;
}

void TextItemsToText(TParser& Parser, const TTextItemArray& Items, const TScriptArray& Scripts, bool AsParameter,
                     std::string& Result) {
    Result.clear();
    for (const TTextItem& item : Items) {
        std::vector<std::string> pieces;
        // Each item contributes its type's name, if THandle resolves, and its text with references
        // expanded, bracketed when any reference was found. All parts are joined with single
        // spaces.
        if (item.THandle >= 0) {
            PType t = Parser.GetType(item.THandle);
            if (t) pieces.push_back(t->Name.ToString());
        }
        std::string expanded;
        int32_t n = ExpandScriptReferences(Parser, item.Text, expanded, Scripts, AsParameter);
        pieces.push_back(n > 0 ? WrapInBracket(expanded, Parser.Bracket()) : expanded);
        for (const std::string& p : pieces) {
            if (!Result.empty()) Result += ' ';
            Result += p;
        }
    }
}

// ------------------------------------------------------- words and numbers

std::string WordBefore(std::string_view Text, int32_t Position) {
    // Walks left from Position - 1 to the nearest delimiter and returns what lies between. In
    // "a+xy5" at Position 5 it stops at '+' and returns "xy"; Position 1, or past len + 1, gives
    // "".
    int32_t e = Position - 1;
    int32_t s = e;
    while (s >= 1 && s <= len(Text) && !IsWordDelimiter(at(Text, s))) --s;
    if (e < 1 || e > len(Text)) return {};
    return std::string(Text.substr(static_cast<size_t>(s), static_cast<size_t>(e - s)));
}

std::string WordAfter(std::string_view Text, int32_t Position) {
    // The character at Position is included even if it is a delimiter, then the word extends to
    // the next delimiter: "5ab+c" at 2 gives "ab".
    if (Position < 1 || Position > len(Text)) return {};
    int32_t e = Position + 1;
    while (e <= len(Text) && !IsWordDelimiter(at(Text, e))) ++e;
    return std::string(Text.substr(static_cast<size_t>(Position - 1), static_cast<size_t>(e - Position)));
}

bool IsStandaloneNumber(TCustomParser* Parser, std::string_view Text, int32_t Position, int32_t Length) {
    // A whole word is standalone at once. Otherwise each word glued on either side must be blank
    // or, given a parser, be neither a function nor a type name. Without a parser any glued word
    // makes the number part of a larger word.
    if (IsWholeWord(Text, Position, Length)) return true;
    auto fragmentOk = [&](const std::string& w) {
        if (trim(w).empty()) return true;
        if (!Parser) return false;
        return !Parser->FindFunction(w) && !Parser->FindType(w);
    };
    if (!fragmentOk(WordBefore(Text, Position)) || !fragmentOk(WordAfter(Text, Position + Length))) return false;
    if (Parser) {
        TFunctionFlagArray flags;
        // Scans the original text with no types. A flagged function whose span covers the whole
        // number, such as a name with digits in it, claims the number.
        ScanNames(Text, 1, Parser->FData(), nullptr, flags);
        const int32_t last = Position + Length - 1;
        for (const TFunctionFlag& f : flags) {
            PFunction fn = Parser->GetFunction(f.Handle);
            if (!fn) continue;
            if (f.Index <= Position && f.Index + fn->Name.Length() - 1 >= last) return false;
        }
    }
    return true;
}

std::string Unquote(std::string_view Text) {
    // Strips every leading and trailing quote character, not just one pair, and trims inside: " 'a
    // b' " gives "a b".
    std::string_view t = trimView(Text);
    while (!t.empty() && t.front() == kQuoteChar) t.remove_prefix(1);
    while (!t.empty() && t.back() == kQuoteChar) t.remove_suffix(1);
    return trim(t);
}

bool IsQuoted(std::string_view Text) {
    return Text.size() >= 2 && Text.front() == kQuoteChar && Text.back() == kQuoteChar;
}

std::string UnquoteParameterOf(std::string_view Text, std::string_view Name, const TBracket& Pair) {
    std::string s(Text);
    size_t name = s.find(Name);
    // Any step that fails returns the text unchanged.
    if (name == std::string::npos) return s;
    size_t left = s.find(Pair[btLeft], name + Name.size());
    if (left == std::string::npos) return s;
    size_t q1 = s.find(kQuoteChar, left + 1);
    // Acts only when the first quote after the bracket is doubled. With name f, "f(''a'')" becomes
    // "f('a')".
    if (q1 == std::string::npos || q1 + 1 >= s.size() || s[q1 + 1] != kQuoteChar) return s;
    // left is 0-based, so left + 1 is the bracket's 1-based position, as FindClosingBracket
    // expects.
    int32_t close = FindClosingBracket(s, Pair, static_cast<int32_t>(left) + 1);
    if (close <= 0) return s;
    size_t q2 = s.rfind(kQuoteChar, static_cast<size_t>(close - 1));
    if (q2 == std::string::npos || q2 <= q1) return s;
    // The later quote is erased first so that q1 still points at the right character.
    s.erase(q2, 1);
    s.erase(q1, 1);
    return s;
}

std::string NumberTemplate(TCustomParser* Parser, std::string_view Text, TValueArray* Values,
                           std::string_view Placeholder) {
    // Quoted text is copied as is. Outside quotes, each standalone number becomes Placeholder and
    // each sign run before it one "+", with the signed values collected in order; blanks are
    // dropped. With '.' as separator and "#" as placeholder, "x - 2.5 * 3" gives "x+#*#" with
    // values {-2.5, 3}.
    TLockMap map;
    LockMap(Text, 1, map);
    std::string out;
    // The separator comes from the process number format, so what counts as one number depends on
    // it.
    const char sep = processNumberFormat().decimalSeparator;
    int32_t i = 1;
    const int32_t n = len(Text);
    while (i <= n) {
        char c = at(Text, i);
        if (IsLocked(i, map)) {
            out += c;
            ++i;
            continue;
        }
        if (IsSignChar(c) || (c >= '0' && c <= '9')) {
            int32_t start = i;
            bool negative = false;
            bool signed_ = IsSignChar(c);
            if (signed_) negative = ReadSigns(Text, &i);
            while (i <= n && IsBlank(at(Text, i))) ++i;
            int32_t runStart = i;
            bool sepSeen = false;
            while (i <= n) {
                char d = at(Text, i);
                if (d >= '0' && d <= '9') {
                    ++i;
                } else if (d == sep && !sepSeen && i < n && at(Text, i + 1) >= '0' && at(Text, i + 1) <= '9') {
                    sepSeen = true;
                    ++i;
                } else {
                    break;
                }
            }
            int32_t runLen = i - runStart;
            TValue v;
            std::string_view run = Text.substr(static_cast<size_t>(runStart - 1), static_cast<size_t>(runLen));
            if (runLen > 0 && IsStandaloneNumber(Parser, Text, runStart, runLen) && TryStrToValue(run, v)) {
                if (signed_) out += kSignNames[1];
                out += Placeholder;
                if (Values) {
                    if (negative) {
                        TValue neg = v;
                        NegateValue(v, neg);
                        v = neg;
                    }
                    Values->push_back(v);
                }
            } else {
                // Anything that is not such a number is copied back as written, minus blanks: "-x"
                // keeps its "-", and "x" is handled on the next pass.
                for (int32_t p = start; p < i; ++p)
                    if (!IsBlank(at(Text, p))) out += at(Text, p);
            }
            if (i == start) {
                ++i;  // a lone sign that read nothing
            }
            continue;
        }
        if (!IsBlank(c)) out += c;
        ++i;
    }
    // An empty result becomes "0".
    return out.empty() ? "0" : out;
}

namespace {

// Declared ahead because patchTerm and patchScript recurse into each other through nested script
// items.
bool patchScript(uint8_t* Script, int32_t& Index, const TValueArray& Values, bool& done);

bool patchTerm(uint8_t* Term, int32_t& Index, const TValueArray& Values, bool& done) {
    // Each nested level is counted against the script nesting limit, so deeply nested scripts
    // raise an error instead of exhausting the stack.
    TNestingGuard nesting;
    const int32_t size = ReadInt32(Term + kTermSizeOffset);
    // The term's sign is reset. It is set to 1 when a negative value is written while it is still
    // 0, and the number item receives the absolute value, so -2.5 is stored as 2.5 with the sign
    // in the head.
    WriteInt32(Term + kTermSignOffset, 0);
    int32_t at = kTermHeadSize;
    while (at < size) {
        uint8_t* item = Term + at;
        const int32_t code = ReadInt32(item);
        const int32_t l = ItemLength(item);
        // An item shorter than its own code would stall the walk: with l <= 0, at never moves.
        if (l < 4) scriptError();
        switch (code) {
            case icNumber: {
                // Index is in range here: PatchNumbers checks it on entry, and done stops the walk
                // as soon as it reaches the end.
                const TValue& v = Values[static_cast<size_t>(Index)];
                if (ReadInt32(Term + kTermSignOffset) == 0 && IsNegativeValue(v)) WriteInt32(Term + kTermSignOffset, 1);
                TValue a = v;
                AbsValue(v, a);
                WriteValue(item + 4, a);
                ++Index;
                if (Index >= static_cast<int32_t>(Values.size())) {
                    done = true;
                    return true;
                }
                break;
            }
            case icFunction:
            case icString: break;
            case icScript:
            case icParameter:
                patchScript(item + 4, Index, Values, done);
                if (done) return true;
                break;
            default: scriptError();
        }
        at += l;
    }
    return true;
}

bool patchScript(uint8_t* Script, int32_t& Index, const TValueArray& Values, bool& done) {
    // Terms run from the header size to the script size, each advancing by the size stored in its
    // own head; the walk stops once done is set.
    const int32_t size = ReadInt32(Script + kScriptSizeOffset);
    int32_t at = ReadInt32(Script + kHeaderSizeOffset);
    while (at < size) {
        patchTerm(Script + at, Index, Values, done);
        if (done) return true;
        at += ReadInt32(Script + at + kTermSizeOffset);
    }
    return true;
}

}  // namespace

bool PatchNumbers(uint8_t* Block, int32_t& Index, const TValueArray& Values, int32_t Kind) {
    // Nothing is written without values, with Index out of range or with no block. Index is left
    // at the next unused value, or at Values.size() once all are used.
    if (Values.empty() || Index < 0 || Index >= static_cast<int32_t>(Values.size()) || !Block) return false;
    bool done = false;
    // Kind 1 treats Block as a whole script and clears its stamp after patching; any other kind
    // treats Block as a single term.
    if (Kind == 1) {
        const bool patched = patchScript(Block, Index, Values, done);
        ClearScriptStamp(Block);
        return patched;
    }
    return patchTerm(Block, Index, Values, done);
}

// ----------------------------------------------------------------- scripts

bool WalkScript(uint8_t* Script, void* UserData, const TItemStep& Step) {
    // Step receives the cursor by reference and also its current value as the item. It must move
    // the cursor past the item or return false, or the same item is visited forever. A term head
    // shorter than kTermHeadSize raises a script error.
    if (!Step) return true;
    const int32_t size = ReadInt32(Script + kScriptSizeOffset);
    uint8_t* cursor = Script + ReadInt32(Script + kHeaderSizeOffset);
    while (cursor - Script < size) {
        uint8_t* term = cursor;
        const int32_t termSize = ReadInt32(term + kTermSizeOffset);
        if (termSize < kTermHeadSize) scriptError();
        cursor += kTermHeadSize;
        while (cursor - term < termSize)
            if (!Step(cursor, Script, term, cursor, UserData)) return false;
    }
    return true;
}

namespace {

// Visited counts every item in walk order, nested ones included. A match counts only once Visited
// exceeds Skip, and Found holds it.
struct FindData {
    int32_t Code;
    int32_t Skip;
    int32_t Visited = 0;
    PScriptItem Found = nullptr;
};

}  // namespace

bool TParseHelper::FindItemStep(uint8_t*& Cursor, uint8_t*, uint8_t*, uint8_t* Item, void* UserData) {
    // Shares one FindData with nested walks, so Skip and Visited number items across all levels. A
    // false from the nested walk means a match was found and is passed straight up. With Skip 2,
    // the match must be the third visited item or later.
    TNestingGuard nesting;
    auto* d = static_cast<FindData*>(UserData);
    const int32_t code = ReadInt32(Item);
    const int32_t l = ItemLength(Item);
    if (l < 4) scriptError();
    ++d->Visited;
    if (code == d->Code && d->Visited > d->Skip) {
        d->Found = Item;
        return false;
    }
    if (code == icScript || code == icParameter) {
        if (!WalkScript(Item + 4, d, [this](uint8_t*& c, uint8_t* s, uint8_t* t, uint8_t* i, void* u) {
                return FindItemStep(c, s, t, i, u);
            }))
            return false;
    }
    Cursor += l;
    return true;
}

bool TParseHelper::CollectFunctionStep(uint8_t*& Cursor, uint8_t*, uint8_t*, uint8_t* Item, void* UserData) {
    TNestingGuard nesting;
    auto* handles = static_cast<std::vector<int32_t>*>(UserData);
    const int32_t code = ReadInt32(Item);
    const int32_t l = ItemLength(Item);
    if (l < 4) scriptError();
    // The handle is the 32-bit value after the code. Handles from nested scripts are added in walk
    // order, and duplicates are kept.
    if (code == icFunction) handles->push_back(ReadInt32(Item + 4));
    if (code == icScript || code == icParameter)
        WalkScript(Item + 4, UserData, [this](uint8_t*& c, uint8_t* s, uint8_t* t, uint8_t* i, void* u) {
            return CollectFunctionStep(c, s, t, i, u);
        });
    Cursor += l;
    return true;
}

PScriptItem TParseHelper::FindItem(uint8_t* Script, int32_t ACode, int32_t AFromIndex) {
    // AFromIndex becomes Skip; the result is null when no later item has ACode.
    FindData d{ACode, AFromIndex};
    WalkScript(Script, &d, [this](uint8_t*& c, uint8_t* s, uint8_t* t, uint8_t* i, void* u) {
        return FindItemStep(c, s, t, i, u);
    });
    return d.Found;
}

void TParseHelper::GetFunctionArray(uint8_t* Script, std::vector<int32_t>& FArray) {
    FArray.clear();
    WalkScript(Script, &FArray, [this](uint8_t*& c, uint8_t* s, uint8_t* t, uint8_t* i, void* u) {
        return CollectFunctionStep(c, s, t, i, u);
    });
}

// True only when every function referenced at any depth is marked Optimizable, and also when there
// are none. An invalid handle raises a script error.
bool TParseHelper::Optimizable(uint8_t* Script, PFunctionData Data) {
    std::vector<int32_t> handles;
    GetFunctionArray(Script, handles);
    for (int32_t h : handles) {
        if (!ValidFunctionHandle(*Data, h)) scriptError();
        if (!Data->FArray[static_cast<size_t>(h)]->Optimizable) return false;
    }
    return true;
}

TParseHelper& ParseHelper() {
    // A single function-local static, created on the first call and shared by every caller.
    static TParseHelper helper;
    return helper;
}

void ReadFunctionItem(TCustomParser& Parser, uint8_t*& Cursor, PFunction& F) {
    // Requires a function item whose handle the parser resolves. Cursor advances by
    // kFunctionItemSize only on success.
    if (ReadInt32(Cursor) != icFunction) scriptError();
    PFunction f = Parser.GetFunction(ReadInt32(Cursor + 4));
    if (!f) scriptError();
    F = f;
    Cursor += kFunctionItemSize;
}

void EvaluateReference(TParser& Parser, const TParameter& Reference, TParameter& Result) {
    // The type handle comes from the term head. Numbers are read, functions executed and nested
    // scripts run, and a term sign of 1 in its low byte negates the result. Texts are copied into
    // a zeroed buffer, with the length capped, and return before any sign is applied.
    uint8_t* item = ReferenceItem(Reference.Value);
    uint8_t* head = ReferenceTermHead(Reference.Value);
    if (!item || !head) scriptError();
    Result = TParameter();
    Result.THandle = ReadInt32(head + kTermTypeHandleOffset);
    switch (ReadInt32(item)) {
        case icNumber: Result.Value = ReadValue(item + 4); break;
        case icFunction: {
            uint8_t* cursor = item;
            TValue v;
            Parser.ExecuteFunction(cursor, head, EmptyValue, false, v);
            Result.Value = v;
            break;
        }
        case icString: {
            const int32_t bytes = std::min(ReadInt32(item + 4), 2048);
            std::memset(Result.Text.Chars, 0, sizeof Result.Text.Chars);
            if (bytes > 0) std::memcpy(Result.Text.Chars, item + 8, static_cast<size_t>(bytes));
            return;
        }
        case icScript: Result.Value = *Parser.Execute(item + 4); break;
        default: scriptError();
    }
    if ((ReadInt32(head + kTermSignOffset) & 0xFF) == 1) {
        TValue n = Result.Value;
        NegateValue(Result.Value, n);
        Result.Value = n;
    }
}

TValue EvaluateReferenceValue(TParser& Parser, const TParameter& Reference) {
    // Uses the same dispatch as EvaluateReference but returns only the value; a text item yields
    // EmptyValue without its sign applied.
    uint8_t* item = ReferenceItem(Reference.Value);
    uint8_t* head = ReferenceTermHead(Reference.Value);
    if (!item || !head) scriptError();
    TValue v = EmptyValue;
    switch (ReadInt32(item)) {
        case icNumber: v = ReadValue(item + 4); break;
        case icFunction: {
            uint8_t* cursor = item;
            Parser.ExecuteFunction(cursor, head, EmptyValue, false, v);
            break;
        }
        case icString: return EmptyValue;  // a text has no value
        case icScript: v = *Parser.Execute(item + 4); break;
        default: scriptError();
    }
    if ((ReadInt32(head + kTermSignOffset) & 0xFF) == 1) {
        TValue n = v;
        NegateValue(v, n);
        v = n;
    }
    return v;
}

int32_t EvaluateReferenceInteger(TParser& Parser, const TParameter& Reference) {
    // Goes through ConvertValue to integer before taking 32 bits, so non-integer values follow
    // that conversion's rules.
    return ConvertValue(EvaluateReferenceValue(Parser, Reference), vtInteger).Signed32();
}

int32_t ReferenceIntegerAt(TParser& Parser, const TParameterArray& Parameters, int32_t Index) {
    // An index outside Parameters gives 0 instead of an error, so a missing parameter reads as 0.
    if (Index < 0 || Index >= static_cast<int32_t>(Parameters.size())) return 0;
    return EvaluateReferenceInteger(Parser, Parameters[static_cast<size_t>(Index)]);
}

}  // namespace quor
