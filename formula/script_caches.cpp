/*
 * Caches formula texts against what was made of them: compiled scripts, scan flags or text items.
 * TPluginCache keeps each record in a list under its text key, with a hash index from key to
 * position. When the list is full, it overwrites slots in turn. Its counters and bounds are
 * registered as integer variables of the parser, so that a capacity formula and a restrict
 * formula, compiled in the same parser, can resize the bound every CountToCache lookups. The lite,
 * flag and item caches key by exact text. The hard cache replaces standalone number literals with
 * "?" and patches the stored script's numbers to the query's literals. TParseCache tries its lite
 * cache before its hard one; TCache holds five of them, and CreateScanCaches gives the parser's
 * function and operator data a flag and an item cache each.
 */
#include "formula/script_caches.h"

#include <algorithm>
#include <functional>

#include "formula/parser.h"
#include "formula/scanner.h"
#include "platform/numtext.h"

namespace quor {

// ---------------------------------------------------------- name lookups

int32_t CommonIndexOf(const TStrings& List, const std::string& Text, bool ByName, std::string* CleanName) {
    // Surrounding blanks and one leading "!" are dropped before the lookup, so " !Rate" and "Rate"
    // find the same entry; the cleaned text is handed back through CleanName when it is asked for.
    std::string_view t = trimView(Text);
    if (!t.empty() && t.front() == '!') t.remove_prefix(1);
    std::string clean(t);
    if (CleanName) *CleanName = clean;
    return ByName ? List.IndexOfName(clean) : List.IndexOf(clean);
}

// Index receives the list's answer whether or not the text is found; only a non-negative index
// counts as found.
bool CommonFind(const TStrings& List, const std::string& Text, bool ByName, std::string* CleanName, int32_t& Index) {
    Index = CommonIndexOf(List, Text, ByName, CleanName);
    return Index >= 0;
}

// The script is cleared with the switch to a number, so no compiled script stays attached to a
// plain value.
void CommonSetNumber(TCommonItem& Item, const TValue& Value) {
    Item.ItemType = itNumber;
    Item.Value = Value;
    Item.Script.clear();
}

// --------------------------------------------------------- the cache base

namespace {

// Compiling a cache's formulas compiles text, which prepares the function
// table, which asks the table's caches to compile: the inner requests are
// left out (every counter is registered by the outer one).
thread_local int gCompileDepth = 0;

TValue integerValue(int32_t V) { return MakeValue<int32_t>(V); }

// The counters are names the engine makes itself ("Owner.Cache.MatchCount",
// or "$" and a GUID as owner): they are registered as the internal table
// entries are, without the name check meant for the user's names, which
// would refuse their "." wherever "." is the decimal separator.
bool registerCounter(TParser& P, const std::string& Name, TValue& Value) {
    // The variable is built around the address of Value, so formulas read the cache's own field as
    // it changes.
    TFunction f = MakeFunction(Name, nullptr, vtInteger, fkMethod, MakeMethod(&Value, nullptr), false,
                               MakePriority(fpNormal, pcLocal));
    // Handle points into f itself; f is handed to RequestAddFunction, whose answer says whether
    // the counter got in.
    f.Method.Variable.Handle = P.InternalHandle();
    f.Handle = &f.Method.Variable.Handle;
    return P.RequestAddFunction(f);
}

}  // namespace

TPluginCache::TPluginCache(TComponent* AOwner) : TPlugin(AOwner) {
    // Defaults: a bound of 1000 entries that may move between 10 and 100000, with both counters at
    // zero.
    FCountToCache = integerValue(1000);
    FUsageCount = integerValue(0);
    FMatchCount = integerValue(0);
    FMinCountToCache = integerValue(10);
    FMaxCountToCache = integerValue(100000);
    FList = new TFlexibleList(this);
    // Makes the new list case-sensitive before any key goes in.
    ApplyListSettings();
}

TPluginCache::~TPluginCache() {
    Destroying();
    // Counters registered in a parser that lives on must not point into a
    // cache that is gone.
    if (Alive(FParser))
        for (const TVariable& v : FVariables)
            if (FParser->GetFunction(v.Variable)) FParser->DeleteVariable(*v.Variable);
    Disconnect();
    EmptyScripts();
    // Frees every record before the variable list goes.
    ClearEntries();
    FVariables.clear();
}

void TPluginCache::ApplyListSettings() {
    // Keys are formula texts: string literals in them keep their case, so
    // two texts that differ only in case are different keys.
    TStrings* l = FList->List();
    // Both list kinds are made case-sensitive; a list of any other kind keeps its own setting.
    if (auto* fast = dynamic_cast<TFastList*>(l))
        fast->SetCaseSensitive(true);
    else if (auto* plain = dynamic_cast<TStringList*>(l))
        plain->SetCaseSensitive(true);
}

void TPluginCache::SetCacheType(TListType V) {
    if (V == FList->ListType()) return;
    // The separator is read before the switch and written back after it, and case sensitivity is
    // applied again, so the new list keeps both settings.
    const char sep = FList->NameValueSeparator();
    FList->SetListType(V);
    ApplyListSettings();
    FList->SetNameValueSeparator(sep);
}

void TPluginCache::SetCountToCache(int32_t V) {
    // Zero or a negative bound throws ECacheError and leaves the old bound in place; the same rule
    // holds for the two setters below.
    if (V < 1) throw ECacheError("Cache bound must be 1 or more: " + std::to_string(V));
    FCountToCache = integerValue(V);
}

void TPluginCache::SetMinCountToCache(int32_t V) {
    if (V < 1) throw ECacheError("Cache bound must be 1 or more: " + std::to_string(V));
    FMinCountToCache = integerValue(V);
}

void TPluginCache::SetMaxCountToCache(int32_t V) {
    if (V < 1) throw ECacheError("Cache bound must be 1 or more: " + std::to_string(V));
    FMaxCountToCache = integerValue(V);
}

void TPluginCache::SetCounters(int32_t Match, int32_t Usage) {
    // Stored as integer values because the parser reads these fields as vtInteger variables.
    FMatchCount = integerValue(Match);
    FUsageCount = integerValue(Usage);
}

void TPluginCache::SetCapacityFormula(const std::string& V) {
    FCapacityFormula = V;
    // A new formula is compiled at once; see Compile for when that does nothing.
    Compile();
}

void TPluginCache::SetRestrictFormula(const std::string& V) {
    FRestrictFormula = V;
    Compile();
}

void TPluginCache::SetName(const std::string& Value) {
    TPlugin::SetName(Value);
    std::string owner;
    if (Owner() && !Owner()->Name().empty())
        owner = Owner()->Name();
    else
        UniqueVariableName(owner);
    // Every counter name shares this prefix, so two caches with different names or owners never
    // share a variable.
    const std::string prefix = owner + "." + Name() + ".";
    FMatchCountVariableName = prefix + "MatchCount";
    FUsageCountVariableName = prefix + "UsageCount";
    FMinCountToCacheVariableName = prefix + "MinCountToCache";
    FMaxCountToCacheVariableName = prefix + "MaxCountToCache";
    FCountToCacheVariableName = prefix + "CountToCache";
    FCapacityFormula = FMatchCountVariableName + " / " + FUsageCountVariableName + " * " + FMaxCountToCacheVariableName;
    const std::string ratio = FMatchCountVariableName + " / " + FUsageCountVariableName;
    // The default restriction lets resizing happen only when the hit ratio is below a quarter or
    // above three quarters.
    FRestrictFormula = "(" + ratio + " < 1 / 4) or (" + ratio + " > 3 / 4)";
    // The variable list is rebuilt from the new names; the counters restart at zero.
    FVariables.clear();
    AppendVariable(FVariables, FMatchCountVariableName, &FMatchCount);
    AppendVariable(FVariables, FUsageCountVariableName, &FUsageCount);
    AppendVariable(FVariables, FMinCountToCacheVariableName, &FMinCountToCache);
    AppendVariable(FVariables, FMaxCountToCacheVariableName, &FMaxCountToCache);
    AppendVariable(FVariables, FCountToCacheVariableName, &FCountToCache);
    SetCounters(0, 0);
}

void TPluginCache::Notify(TNotifyType NotifyType, TComponent*) {
    switch (NotifyType) {
        case ntDisconnect:
            // With the parser gone, the link, the compiled scripts and all entries are dropped.
            Disconnect();
            EmptyScripts();
            Clear();
            break;
        case ntBFD:
        case ntBTD:
            // Stored scripts, flags and items hold handles that are about to move.
            EmptyScripts();
            Clear();
            break;
        case ntAFA:
        case ntATA:
            // A new name changes how texts scan ("rate2" is no longer "rate" and 2).
            Clear();
            break;
        default: break;
    }
}

int32_t TPluginCache::NextIndex() {
    // Slots are overwritten round-robin; a cursor past the end, as after the list shrinks,
    // restarts at 0. With Count 3 and cursor 3 this returns 0 and leaves the cursor at 1.
    if (FCursor >= Count() || FCursor < 0) FCursor = 0;
    return FCursor++;
}

// RestrictValue yields an integer, so the test compares it with the parser's own true value.
bool TPluginCache::RestrictMet() { return CheckParser() && RestrictValue() == FParser->TrueValue(); }

int32_t TPluginCache::FormulaValue(TByteDynArray& Script) {
    if (!CheckParser()) return 0;
    // The qualified call always runs the base Compile. A script still empty after it gives 0.
    if (Script.empty()) TPluginCache::Compile();
    if (Script.empty()) return 0;
    try {
        // A failing execution or conversion also gives 0 rather than propagating.
        return ConvertValue(*FParser->Execute(Script), vtInteger).Signed32();
    } catch (...) {
        return 0;
    }
}

int32_t TPluginCache::CapacityValue() { return FormulaValue(FCapacityScript); }
int32_t TPluginCache::RestrictValue() { return FormulaValue(FRestrictScript); }

bool TPluginCache::Compile() {
    // Nothing is compiled while the cache is disabled, not smart, without a parser, or before
    // SetName has named the counters.
    if (!FEnabled || !FSmartCache || !CheckParser() || FVariables.empty()) return false;
    // Skips compile requests nested inside an outer compile on the same thread; the outer one
    // registers every counter.
    if (gCompileDepth > 0) return false;
    ++gCompileDepth;
    TParser& p = *FParser;
    bool ok = true;
    // Registrations and both compiles run inside one parser update; EndUpdate and the depth
    // decrement follow the catch, so they run on failure too.
    p.BeginUpdate();
    try {
        bool foreign = false;
        for (const TVariable& v : FVariables) {
            PFunction f = p.FindFunction(v.Name);
            if (f) {
                // A counter name counts as this cache's own only if it is a value variable that
                // points at this cache's field.
                const bool mine = f->Kind == fkMethod && f->Method.MethodType == mtVariable &&
                                  f->Method.Variable.VariableType == vtValue && f->Method.Variable.Variable == v.Variable;
                // A name taken by something else turns smart caching off for good here and leaves
                // both formulas uncompiled.
                if (!mine) {
                    FSmartCache = false;
                    foreign = true;
                    break;
                }
            } else if (!registerCounter(p, v.Name, *v.Variable)) {
                // A refused registration ends the compile as a failure through the catch below.
                throw EParserError("Script error");
            }
        }
        if (!foreign) {
            TByteDynArray capacity, restrict;
            // Each script field is cleared before its compile, so a throw leaves it empty rather
            // than holding the script of the previous formula; FormulaValue then retries.
            FCapacityScript.clear();
            p.StringToScript(FCapacityFormula, capacity);
            p.Optimize(capacity);
            FCapacityScript = capacity;
            FRestrictScript.clear();
            p.StringToScript(FRestrictFormula, restrict);
            p.Optimize(restrict);
            FRestrictScript = restrict;
        }
    } catch (...) {
        ok = false;
    }
    p.EndUpdate();
    --gCompileDepth;
    return ok;
}

bool TPluginCache::CountersRegistered() {
    // True only when every counter name resolves in the parser.
    if (FVariables.empty() || !CheckParser()) return false;
    for (const TVariable& v : FVariables)
        if (!FParser->FindFunction(v.Name)) return false;
    return true;
}

void TPluginCache::EmptyScripts() {
    FCapacityScript.clear();
    FRestrictScript.clear();
}

void TPluginCache::ClearEntries() {
    TStrings* l = FList->List();
    // The list owns its records through Objects; the index is emptied too, so no key is left
    // pointing at a freed slot.
    for (int i = 0; i < l->Count(); ++i) delete static_cast<TCacheData*>(l->Objects(i));
    l->Clear();
    FIndex.clear();
}

int32_t TPluginCache::IndexOfKey(const std::string& Key) const {
    auto it = FIndex.find(Key);
    // FIndex maps a key to its list position; -1 means absent.
    return it == FIndex.end() ? -1 : it->second;
}

void TPluginCache::Clear() {
    // Clearing also restarts the counters, so the hit ratio restarts from the empty list.
    SetCounters(0, 0);
    ClearEntries();
}

// Runs after every lookup of an enabled cache, hit or miss. Once the parser check fails,
// FSmartCache stays false and sizing stops.
void TPluginCache::Setup() {
    if (!FEnabled || !FSmartCache) return;
    FSmartCache = CheckParser();
    if (!FSmartCache) return;
    // Counting through unsigned arithmetic makes an overflowing counter wrap instead of
    // overflowing a signed int.
    const auto usage = static_cast<int32_t>(static_cast<uint32_t>(UsageCount()) + 1u);
    FUsageCount = integerValue(usage);
    const int32_t bound = CountToCache();
    // Resizing happens only on every bound-th use and only when the restriction holds; the bound
    // is read back from the variable, which a formula can set below 1.
    if (bound < 1 || usage % bound != 0 || !RestrictMet()) return;
    int32_t v = CapacityValue();
    v = std::max(v, MinCountToCache());
    v = std::min(v, MaxCountToCache());
    // Example: bound 1000, the 1000th use, capacity 5 with min 10 and max 100000 gives a new bound
    // of 10; counters then restart.
    FCountToCache = integerValue(std::max(v, 1));
    SetCounters(0, 0);
}

TCacheData* TPluginCache::GetCacheData(int32_t Index) const {
    if (Index < 0 || Index >= Count()) return nullptr;
    return static_cast<TCacheData*>(FList->List()->Objects(Index));
}

// Nothing is stored while the parser is inside an update.
bool TPluginCache::CanStore() { return FEnabled && CheckParser() && FParser->UpdateCount() == 0; }

void TPluginCache::Store(const std::string& Key, TCacheData* Record) {
    // The record is owned from the first line, so every early return frees it.
    std::unique_ptr<TCacheData> rec(Record);
    if (!CanStore()) return;
    TStrings* l = FList->List();
    // A key already present keeps its old record; the new one is freed.
    if (IndexOfKey(Key) >= 0) return;
    // The bound is a variable of the parser, so a formula can set it below 1.
    if (l->Count() < std::max(CountToCache(), 1)) {
        FIndex[Key] = l->AddObject(Key, rec.release());
        return;
    }
    // Full: the slot from NextIndex gets the new record after its old record is freed and its old
    // key unindexed. With bound 2 holding a and b, c replaces a, then d replaces b. If the bound
    // has shrunk below Count, replacement still cycles over every slot.
    const int32_t i = NextIndex();
    delete GetCacheData(i);
    FIndex.erase(l->Strings(i));
    l->SetObjects(i, rec.release());
    l->Put(i, Key);
    FIndex[Key] = i;
}

TCacheData* TPluginCache::Lookup(const std::string& Key) {
    const int32_t i = IndexOfKey(Key);
    if (i < 0) return nullptr;
    // Matches are counted only while smart caching is on, with the same unsigned wrap as usage.
    if (FSmartCache) FMatchCount = integerValue(static_cast<int32_t>(static_cast<uint32_t>(MatchCount()) + 1u));
    return GetCacheData(i);
}

// ------------------------------------------------------------ entry kinds

void TLiteCache::AssignData(int32_t Index, const TLiteCacheData& Value) {
    // An index outside the list is ignored; otherwise the old record is freed and a copy of Value
    // takes its slot.
    if (Index < 0 || Index >= Count()) return;
    delete GetCacheData(Index);
    FList->List()->SetObjects(Index, new TLiteCacheData(Value));
}

void TLiteCache::Add(const std::string& Text, const TByteDynArray& Script) {
    // Checked before allocating, so no record is built when storing is refused; Store checks
    // again.
    if (!CanStore()) return;
    auto* rec = new TLiteCacheData;
    rec->Script = Script;
    Store(Text, rec);
}

TByteDynArray TLiteCache::Find(const std::string& Text) {
    if (!FEnabled) return {};
    TByteDynArray out;
    // A missing key, or a record of another kind, leaves the result empty; Setup still counts the
    // use.
    if (auto* rec = dynamic_cast<TLiteCacheData*>(Lookup(Text))) out = rec->Script;
    Setup();
    return out;
}

void TFlagCache::AssignData(int32_t Index, const TFlagCacheData& Value) {
    if (Index < 0 || Index >= Count()) return;
    delete GetCacheData(Index);
    FList->List()->SetObjects(Index, new TFlagCacheData(Value));
}

void TFlagCache::Add(const std::string& Text, const TFunctionFlagArray& FlagArray, const std::string* CleanText,
                     const THandleArray* TypeArray) {
    if (!CanStore()) return;
    auto* rec = new TFlagCacheData;
    rec->FlagArray = FlagArray;
    if (CleanText) rec->CleanText = *CleanText;
    if (TypeArray) rec->TypeArray = *TypeArray;
    Store(Text, rec);
}

bool TFlagCache::Find(const std::string& Text, TFunctionFlagArray& FlagArray, std::string* CleanText,
                      THandleArray* TypeArray) {
    // Outputs are cleared first, so a miss never leaves old data in them.
    FlagArray.clear();
    if (CleanText) CleanText->clear();
    if (TypeArray) TypeArray->clear();
    if (!FEnabled) return false;
    // The answer comes from the index, so a key whose record is of another kind still reports a
    // hit, with empty outputs.
    const bool hit = IndexOfKey(Text) >= 0;
    if (auto* rec = dynamic_cast<TFlagCacheData*>(Lookup(Text))) {
        FlagArray = rec->FlagArray;
        if (CleanText) *CleanText = rec->CleanText;
        if (TypeArray) *TypeArray = rec->TypeArray;
    }
    Setup();
    return hit;
}

void TItemCache::AssignData(int32_t Index, const TItemCacheData& Value) {
    if (Index < 0 || Index >= Count()) return;
    delete GetCacheData(Index);
    FList->List()->SetObjects(Index, new TItemCacheData(Value));
}

void TItemCache::Add(const std::string& Text, const TTextItemArray& ItemArray) {
    if (!CanStore()) return;
    auto* rec = new TItemCacheData;
    rec->ItemArray = ItemArray;
    Store(Text, rec);
}

bool TItemCache::Find(const std::string& Text, TTextItemArray& ItemArray) {
    ItemArray.clear();
    if (!FEnabled) return false;
    // Same hit rule as the flag cache: the index decides, not the record's kind.
    const bool hit = IndexOfKey(Text) >= 0;
    if (auto* rec = dynamic_cast<TItemCacheData*>(Lookup(Text))) ItemArray = rec->ItemArray;
    Setup();
    return hit;
}

// ----------------------------------------------------- the generalised key

namespace {

// ASCII digits only.
bool isDigit(char C) { return C >= '0' && C <= '9'; }

// What may stand right before or after a literal for it to be one: blanks,
// brackets, signs, separators and the arithmetic and comparison operators.
// A letter, a digit, "_", "." or any other character could belong to a name
// or to a longer number ("x2", "2e5", "2.x").
bool literalNeighbour(char C) {
    // The decimal separator is refused before the switch, so where "," is the separator, "," never
    // borders a literal.
    if (C == processNumberFormat().decimalSeparator) return false;
    switch (C) {
        case ' ': case '\r': case '\n': case '\t': case '(': case ')': case '[': case ']': case '+': case '-':
        case ',': case ';': case '*': case '/': case '<': case '>': case '=': return true;
        default: return false;
    }
}

// A text the parser reads as a value of unknown type is no literal.
bool parseLiteral(const std::string& Text, TValue& V) { return TryStrToValue(Text, V) && V.ValueType != vtUnknown; }

size_t valueWidth(TValueType T) {
    // Bytes a value of each type occupies in ByteArray, as compared by sameValue.
    switch (T) {
        case vtByte: case vtShortint: return 1;
        case vtWord: case vtSmallint: return 2;
        case vtLongword: case vtInteger: case vtSingle: return 4;
        case vtInt64: case vtDouble: return 8;
        case vtExtended: return 10;
        default: return 0;
    }
}

bool sameValue(const TValue& A, const TValue& B) {
    return A.ValueType == B.ValueType && std::memcmp(A.ByteArray, B.ByteArray, valueWidth(A.ValueType)) == 0;
}

// A number item with the head of the term it stands in.
struct NumberAt {
    // Item points at the item's code; the value follows it 4 bytes later.
    uint8_t* Item;
    // The term head carries the cast flag and type handle PatchLiterals needs.
    const uint8_t* Head;
};

bool collectNumbers(uint8_t* Script, std::vector<NumberAt>& Items);

bool collectTerm(uint8_t* Term, std::vector<NumberAt>& Items) {
    // Items start right after the term head and must end exactly at the term's size; a shorter
    // item than its 4-byte code fails the walk.
    const int32_t size = ReadInt32(Term + kTermSizeOffset);
    int32_t at = kTermHeadSize;
    while (at < size) {
        uint8_t* item = Term + at;
        const int32_t l = ItemLength(item);
        if (l < 4) return false;
        switch (ReadInt32(item)) {
            case icNumber: Items.push_back({item, Term}); break;
            case icScript:
            case icParameter:
                // Numbers inside sub-scripts and parameters are collected in place, keeping their
                // order in the text.
                if (!collectNumbers(item + 4, Items)) return false;
                break;
            default: break;
        }
        at += l;
    }
    return at == size;
}

bool collectNumbers(uint8_t* Script, std::vector<NumberAt>& Items) {
    const int32_t size = ReadInt32(Script + kScriptSizeOffset);
    // Terms start after the script header; each must hold at least its head and fit inside the
    // script.
    int32_t at = ReadInt32(Script + kHeaderSizeOffset);
    while (at < size) {
        const int32_t termSize = ReadInt32(Script + at + kTermSizeOffset);
        if (termSize < kTermHeadSize || at + termSize > size) return false;
        if (!collectTerm(Script + at, Items)) return false;
        at += termSize;
    }
    return true;
}

}  // namespace

std::string HardCacheKey(TCustomParser* Parser, std::string_view Text, std::vector<std::string>* Literals) {
    if (Literals) Literals->clear();
    TLockMap map;
    // Mode 1 locks the text inside quotes, so digits in string literals stay part of the key.
    LockMap(Text, 1, map);
    const char sep = processNumberFormat().decimalSeparator;
    const auto n = static_cast<int32_t>(Text.size());
    std::string out;
    // Positions are 1-based like the scanner's, hence the i - 1 indexing.
    int32_t i = 1;
    while (i <= n) {
        const char c = Text[static_cast<size_t>(i - 1)];
        // A character is copied as is when locked, not a digit, or preceded by a character that
        // cannot border a literal. In "x2 + 3" the "2" follows "x" and stays.
        if (IsLocked(i, map) || !isDigit(c) || (i > 1 && !literalNeighbour(Text[static_cast<size_t>(i - 2)]))) {
            out += c;
            ++i;
            continue;
        }
        int32_t j = i;
        bool sepSeen = false;
        while (j <= n) {
            const char d = Text[static_cast<size_t>(j - 1)];
            if (isDigit(d)) {
                ++j;
            } else if (d == sep && !sepSeen && j < n && isDigit(Text[static_cast<size_t>(j)])) {
                sepSeen = true;
                ++j;
            } else {
                break;
            }
        }
        const std::string run(Text.substr(static_cast<size_t>(i - 1), static_cast<size_t>(j - i)));
        TValue v;
        // A run becomes "?" only when followed by the end or a bordering character, readable as a
        // value, and accepted by IsStandaloneNumber. "x + 12.5 * 3" gives "x + ? * ?" with
        // literals "12.5" and "3"; in "2e5" the run "2" is followed by "e" and stays.
        const bool literal = (j > n || literalNeighbour(Text[static_cast<size_t>(j - 1)])) && parseLiteral(run, v) &&
                             IsStandaloneNumber(Parser, Text, i, j - i);
        if (literal) {
            out += '?';
            if (Literals) Literals->push_back(run);
        } else {
            out += run;
        }
        i = j;
    }
    return out;
}

bool PatchLiterals(TCustomParser* Parser, uint8_t* Block, TScriptType Kind, const std::vector<std::string>& Stored,
                   const std::vector<std::string>& Query) {
    // The two literal lists must match each other and the block's number items in count.
    if (!Block || Stored.size() != Query.size()) return false;
    std::vector<NumberAt> items;
    const bool walked = Kind == stScript ? collectNumbers(Block, items) : collectTerm(Block, items);
    if (!walked || items.size() != Stored.size()) return false;
    std::vector<TValue> patched(items.size());
    for (size_t k = 0; k < items.size(); ++k) {
        const TValue s = ReadValue(items[k].Item + 4);
        TValue o, on, q, qn;
        if (!parseLiteral(Stored[k], o) || !parseLiteral("-" + Stored[k], on) || !parseLiteral(Query[k], q) ||
            !parseLiteral("-" + Query[k], qn))
            return false;
        // How the compiler made the stored number of its literal: as written
        // or with the sign of a parameter; in a term with a cast, converted
        // to the cast's type (the term then carries that type).
        std::vector<std::pair<TValue, TValue>> ways;
        // A term with a cast holds its number converted to the cast type, unless the parser
        // ignores types for numbers.
        if (items[k].Head[kTermTypedOffset] != 0) {
            if (!Parser) return false;
            PType cast = Parser->GetType(ReadInt32(items[k].Head + kTermTypeHandleOffset));
            if (cast && cast->ValueType != vtUnknown && !Parser->GetIgnoreType(icNumber)) {
                ways.push_back({ConvertValue(o, cast->ValueType), ConvertValue(q, cast->ValueType)});
                ways.push_back({ConvertValue(on, cast->ValueType), ConvertValue(qn, cast->ValueType)});
            } else {
                ways = {{o, q}, {on, qn}};
            }
        } else {
            ways = {{o, q}, {on, qn}};
        }
        // Every reading that explains the stored number must give the same
        // result (a stored 0 is "0" and "-0" alike), of the stored type.
        bool found = false;
        for (const auto& w : ways) {
            // Example: stored "2" with a stored number of -2 matches only the signed reading, so
            // query "5" gives -5.
            if (!sameValue(w.first, s)) continue;
            if (found && !sameValue(w.second, patched[k])) return false;
            patched[k] = w.second;
            found = true;
        }
        // The patched value must keep the stored type, so it fills the same bytes.
        if (!found || patched[k].ValueType != s.ValueType) return false;
    }
    // Values are written only after all of them succeed, so a failure leaves the block untouched;
    // a whole script also loses its stamp, since its content changed.
    for (size_t k = 0; k < items.size(); ++k) WriteValue(items[k].Item + 4, patched[k]);
    if (Kind == stScript) ClearScriptStamp(Block);
    return true;
}

THardCache::THardCache(TComponent* AOwner) : TLiteCache(AOwner) {}

void THardCache::Add(const std::string& Text, const TByteDynArray& Script) {
    if (!CanStore()) return;
    auto* rec = new TLiteCacheData;
    // The record keeps the literals taken from its own text, for patching later queries.
    const std::string key = HardCacheKey(FParser, Text, &rec->Literals);
    rec->Script = Script;
    Store(key, rec);
}

TByteDynArray THardCache::Find(const std::string& Text) {
    if (!FEnabled) return {};
    std::vector<std::string> query;
    // Without a parser, terms with a cast cannot be patched and miss.
    const std::string key = HardCacheKey(CheckParser() ? FParser : nullptr, Text, &query);
    TByteDynArray out;
    std::vector<std::string> stored;
    if (auto* rec = dynamic_cast<TLiteCacheData*>(Lookup(key))) {
        out = rec->Script;
        stored = rec->Literals;
    }
    Setup();
    // A record without literals is returned as stored.
    if (out.empty() || stored.empty()) return out;
    const bool whole = ScriptType() == stScript;
    // A block too short for its header is refused before the walk reads it. The copy is patched,
    // never the cached record, and a failed patch is a miss.
    if (out.size() < static_cast<size_t>(whole ? kScriptHeaderSize : kTermHeadSize) ||
        !PatchLiterals(CheckParser() ? FParser : nullptr, out.data(), ScriptType(), stored, query))
        return {};
    return out;
}

// ------------------------------------------------------------ parse cache

TParseCache::TParseCache(TComponent* AOwner) : TComponent(AOwner) {
    FLiteCache = new TLiteCache(this);
    FHardCache = new THardCache(this);
    WriteScriptType();
}

TParseCache::~TParseCache() { Destroying(); }

TPlugin* TParseCache::Lite() const { return FLiteCache; }
TPlugin* TParseCache::Hard() const { return FHardCache; }

void TParseCache::SetName(const std::string& Value) {
    TComponent::SetName(Value);
    // Sub-component names are fixed, so counter names come out as "<owner>.LiteCache.*" and
    // "<owner>.HardCache.*".
    FLiteCache->SetName("LiteCache");
    FLiteCache->SetSubComponent(true);
    FHardCache->SetName("HardCache");
    FHardCache->SetSubComponent(true);
}

void TParseCache::SetScriptType(TScriptType V) {
    FScriptType = V;
    WriteScriptType();
}

void TParseCache::WriteScriptType() {
    FLiteCache->SetScriptType(FScriptType);
    FHardCache->SetScriptType(FScriptType);
}

bool TParseCache::Find(const std::string& Text, TByteDynArray& Script) {
    // The exact-text cache is asked first; the literal-patching cache is asked only on a miss.
    Script = FLiteCache->Find(Text);
    if (Script.empty()) Script = FHardCache->Find(Text);
    return !Script.empty();
}

void TParseCache::Add(const std::string& Text, const TByteDynArray& Script) {
    // Every script goes to both caches, so either can answer it later.
    FLiteCache->Add(Text, Script);
    FHardCache->Add(Text, Script);
}

void TParseCache::Clear() {
    FLiteCache->Clear();
    FHardCache->Clear();
}

// ------------------------------------------------------------ cache holder

TCache::TCache(TParser* AParser, TConnector* AConnector) : TComponent(AParser), FParser(AParser) {
    static const char* const names[5] = {"RawscriptCache", "ScriptCache", "ParameterCache", "SubscriptCache",
                                         "SubparameterCache"};
    // Caches are created in this order and each is stored at its type's index, named by that
    // index.
    static const TCacheType order[5] = {ctRawscript, ctScript, ctSubscript, ctParameter, ctSubparameter};
    for (TCacheType t : order) {
        auto* cache = new TParseCache(AParser);
        cache->SetName(names[t]);
        cache->SetSubComponent(true);
        const bool term = t == ctSubscript || t == ctSubparameter;
        cache->SetScriptType(term ? stScriptItem : stScript);
        // Term caches store single term blocks, and their hard cache is switched off.
        if (term) cache->HardCache()->SetEnabled(false);
        cache->LiteCache()->SetConnector(AConnector);
        cache->HardCache()->SetConnector(AConnector);
        FCacheArray[t] = cache;
    }
    for (TParseCache* c : FCacheArray) c->LiteCache()->SetNameValueSeparator(FNameValueSeparator);
    for (TParseCache* c : FCacheArray) c->HardCache()->SetNameValueSeparator(FNameValueSeparator);
}

void TCache::SetNameValueSeparator(char C) {
    // An unchanged separator is a no-op; dead caches are skipped.
    if (C == FNameValueSeparator) return;
    FNameValueSeparator = C;
    for (TParseCache* c : FCacheArray)
        if (Alive(c)) c->LiteCache()->SetNameValueSeparator(C);
    for (TParseCache* c : FCacheArray)
        if (Alive(c)) c->HardCache()->SetNameValueSeparator(C);
}

void TCache::SetCacheType(TListType T) {
    for (TParseCache* c : FCacheArray)
        if (Alive(c)) c->LiteCache()->SetCacheType(T);
    for (TParseCache* c : FCacheArray)
        if (Alive(c)) c->HardCache()->SetCacheType(T);
}

void TCache::Clear() {
    for (TParseCache* c : FCacheArray)
        if (Alive(c)) c->Clear();
}

void TCache::Prepare() {
    // Every cache's formulas compile within one parser update.
    FParser->BeginUpdate();
    for (TParseCache* c : FCacheArray) {
        if (!Alive(c)) continue;
        c->LiteCache()->Compile();
        c->HardCache()->Compile();
    }
    FParser->EndUpdate();
}

// ------------------------------------------------------------ scan caches

void CreateScanCaches(TParser& Parser, std::vector<TPlugin*>& Caches) {
    // Each cache is owned by the parser, linked to its connector, named (which names its counters)
    // and returned in Caches.
    auto join = [&](TPluginCache* c, const char* name) {
        c->SetSubComponent(true);
        c->SetConnector(Parser.Connector());
        c->SetName(name);
        Caches.push_back(c);
    };
    auto* flags = new TFlagCache(&Parser);
    auto* items = new TItemCache(&Parser);
    auto* pflags = new TFlagCache(&Parser);
    auto* pitems = new TItemCache(&Parser);
    join(flags, "FlagCache");
    join(items, "ItemCache");
    join(pflags, "POperatorFlagCache");
    join(pitems, "POperatorItemCache");
    // The function data gets one flag and item cache pair, the operator data the other.
    Parser.FData()->FlagCache = flags;
    Parser.FData()->ItemCache = items;
    Parser.PData()->FlagCache = pflags;
    Parser.PData()->ItemCache = pitems;
}

}  // namespace quor
