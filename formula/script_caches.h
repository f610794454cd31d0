#pragma once
// Caches of the parser's expensive text work, keyed by text: compiled
// scripts (TLiteCache, and THardCache keyed by the text with its numeric
// literals generalised), the scanner's name occurrences (TFlagCache) and its
// item splits (TItemCache). Each is a plug-in of its parser's connector,
// empties itself when the parser's registry changes, bounds its own size and
// tunes that bound from two formulas over its counters, which it registers
// in the parser as variables. TParseCache (parser.h) pairs a lite and a hard
// cache. Also the name lookups and the common item shared with the parse
// manager and the variable store.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "formula/connector.h"
#include "formula/flexible_list.h"
#include "formula/script_format.h"
#include "formula/values.h"

namespace quor {

// ---------------------------------------------------------- name lookups

enum TCommonItemType : uint8_t { itUnknown, itNumber, itScript };
struct TCommonItem {
    TCommonItemType ItemType = itUnknown;
    TValue Value = EmptyValue;
    TByteDynArray Script;
};

// Text trimmed of blanks and control characters, one leading "!" removed;
// the list's IndexOfName (ByName) or IndexOf of that, -1 when absent.
int32_t CommonIndexOf(const TStrings& List, const std::string& Text, bool ByName, std::string* CleanName);
bool CommonFind(const TStrings& List, const std::string& Text, bool ByName, std::string* CleanName, int32_t& Index);
void CommonSetNumber(TCommonItem& Item, const TValue& Value);

// ------------------------------------------------------------ entry records

class TCacheData : public TObject {
public:
    std::string ClassName() const override { return "TCacheData"; }
};
class TLiteCacheData : public TCacheData {
public:
    TByteDynArray Script;
    // THardCache: the literals of the text the script was compiled from.
    std::vector<std::string> Literals;
};
class TFlagCacheData : public TCacheData {
public:
    TFunctionFlagArray FlagArray;
    std::string CleanText;
    THandleArray TypeArray;
};
class TItemCacheData : public TCacheData {
public:
    TTextItemArray ItemArray;
};

// Raised when a cache bound below 1 is asked for.
class ECacheError : public EParserError {
public:
    using EParserError::EParserError;
};

// ---------------------------------------------------------- the cache base

// The plug-in cache base. (The parser's holder of five script caches is
// TCache; the base carries the plug-in prefix to keep the two apart.)
class TPluginCache : public TPlugin {
public:
    explicit TPluginCache(TComponent* AOwner = nullptr);
    ~TPluginCache() override;
    std::string ClassName() const override { return "TPluginCache"; }

    void SetName(const std::string& Value) override;
    void Notify(TNotifyType NotifyType, TComponent* Sender) override;
    virtual int32_t NextIndex();
    virtual bool RestrictMet();
    virtual bool Compile();
    virtual void Clear();
    virtual void Setup();

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool V) { FEnabled = V; }
    bool SmartCache() const { return FSmartCache; }
    void SetSmartCache(bool V) { FSmartCache = V; }
    TListType CacheType() const { return FList->ListType(); }
    void SetCacheType(TListType V);
    int32_t CountToCache() const { return FCountToCache.Signed32(); }
    // A bound below 1 is refused with ECacheError; the bound stays.
    void SetCountToCache(int32_t V);
    int32_t MinCountToCache() const { return FMinCountToCache.Signed32(); }
    void SetMinCountToCache(int32_t V);
    int32_t MaxCountToCache() const { return FMaxCountToCache.Signed32(); }
    void SetMaxCountToCache(int32_t V);
    int32_t UsageCount() const { return FUsageCount.Signed32(); }
    int32_t MatchCount() const { return FMatchCount.Signed32(); }
    // Counters as the parser's variables see them (tests and tuning).
    void SetCounters(int32_t Match, int32_t Usage);
    const std::string& CapacityFormula() const { return FCapacityFormula; }
    void SetCapacityFormula(const std::string& V);
    const std::string& RestrictFormula() const { return FRestrictFormula; }
    void SetRestrictFormula(const std::string& V);
    TScriptType ScriptType() const { return FScriptType; }
    void SetScriptType(TScriptType V) { FScriptType = V; }
    const std::string& UsageCountVariableName() const { return FUsageCountVariableName; }
    const std::string& MatchCountVariableName() const { return FMatchCountVariableName; }
    const std::string& CountToCacheVariableName() const { return FCountToCacheVariableName; }
    const std::string& MinCountToCacheVariableName() const { return FMinCountToCacheVariableName; }
    const std::string& MaxCountToCacheVariableName() const { return FMaxCountToCacheVariableName; }
    char NameValueSeparator() const { return FList->NameValueSeparator(); }
    void SetNameValueSeparator(char C) { FList->SetNameValueSeparator(C); }
    const TVariableArray& Variables() const { return FVariables; }
    int32_t Count() const { return FList->List()->Count(); }
    std::string Key(int32_t Index) const { return FList->List()->Strings(Index); }
    TCacheData* GetCacheData(int32_t Index) const;
    const TByteDynArray& CapacityScript() const { return FCapacityScript; }
    const TByteDynArray& RestrictScript() const { return FRestrictScript; }
    int32_t CapacityValue();
    int32_t RestrictValue();
    // Every counter is a variable of the parser.
    bool CountersRegistered();

protected:
    // Stores Record under Key (taking it) unless the key is known or the cache
    // may not store now; a full list replaces entries in turn.
    void Store(const std::string& Key, TCacheData* Record);
    // The record of Key (counting the lookup), or null on a miss.
    TCacheData* Lookup(const std::string& Key);
    bool CanStore();
    void EmptyScripts();
    void ClearEntries();
    void ApplyListSettings();
    int32_t FormulaValue(TByteDynArray& Script);

    bool FSmartCache = true;
    bool FEnabled = true;
    TValue FCountToCache;
    int32_t FCursor = 0;
    std::string FUsageCountVariableName, FCapacityFormula, FRestrictFormula, FCountToCacheVariableName,
        FMatchCountVariableName, FMinCountToCacheVariableName, FMaxCountToCacheVariableName;
    TFlexibleList* FList = nullptr;
    TByteDynArray FCapacityScript, FRestrictScript;
    TScriptType FScriptType = stScript;
    TValue FUsageCount, FMatchCount, FMinCountToCache, FMaxCountToCache;
    TVariableArray FVariables;
    // Key to list position. The list keeps keys and records in their order
    // (and its kind and separator); lookups, one or more per scan of every
    // compile, go through this index, which an insertion never rebuilds.
    std::unordered_map<std::string, int32_t> FIndex;
    int32_t IndexOfKey(const std::string& Key) const;
};

// ------------------------------------------------------------ entry kinds

class TLiteCache : public TPluginCache {
public:
    explicit TLiteCache(TComponent* AOwner = nullptr) : TPluginCache(AOwner) {}
    std::string ClassName() const override { return "TLiteCache"; }
    virtual void AssignData(int32_t Index, const TLiteCacheData& Value);
    virtual void Add(const std::string& Text, const TByteDynArray& Script);
    // A copy of the stored script; empty on a miss.
    virtual TByteDynArray Find(const std::string& Text);
};

class TFlagCache : public TPluginCache, public TScanCache {
public:
    explicit TFlagCache(TComponent* AOwner = nullptr) : TPluginCache(AOwner) {}
    std::string ClassName() const override { return "TFlagCache"; }
    // Asked by the function table each time it is prepared: recompiles the
    // formulas once the counters are registered. The counters themselves
    // are registered at the first check of the bound, so that a parser that
    // never needs tuning keeps exactly the functions its user registered.
    bool Compile() override { return CountersRegistered() && TPluginCache::Compile(); }
    virtual void AssignData(int32_t Index, const TFlagCacheData& Value);
    virtual void Add(const std::string& Text, const TFunctionFlagArray& FlagArray, const std::string* CleanText = nullptr,
                     const THandleArray* TypeArray = nullptr);
    virtual bool Find(const std::string& Text, TFunctionFlagArray& FlagArray, std::string* CleanText = nullptr,
                      THandleArray* TypeArray = nullptr);
    bool FindScan(const std::string& Key, TFunctionFlagArray& F, std::string* T, THandleArray* H) override {
        return Find(Key, F, T, H);
    }
    void AddScan(const std::string& Key, const TFunctionFlagArray& F, const std::string* T,
                 const THandleArray* H) override {
        Add(Key, F, T, H);
    }
};

class TItemCache : public TPluginCache, public TScanCache {
public:
    explicit TItemCache(TComponent* AOwner = nullptr) : TPluginCache(AOwner) {}
    std::string ClassName() const override { return "TItemCache"; }
    // Asked by the function table each time it is prepared: recompiles the
    // formulas once the counters are registered. The counters themselves
    // are registered at the first check of the bound, so that a parser that
    // never needs tuning keeps exactly the functions its user registered.
    bool Compile() override { return CountersRegistered() && TPluginCache::Compile(); }
    virtual void AssignData(int32_t Index, const TItemCacheData& Value);
    virtual void Add(const std::string& Text, const TTextItemArray& ItemArray);
    virtual bool Find(const std::string& Text, TTextItemArray& ItemArray);
    bool FindItems(const std::string& Key, TTextItemArray& I) override { return Find(Key, I); }
    void AddItems(const std::string& Key, const TTextItemArray& I) override { Add(Key, I); }
};

// Keyed by the text with its standalone numeric literals replaced by "?";
// a hit is the stored script with the query's literals written in. Signs and
// blanks stay in the key as written, and a hit whose literals cannot be put
// back exactly as a fresh compile would write them counts as a miss.
class THardCache : public TLiteCache {
public:
    explicit THardCache(TComponent* AOwner = nullptr);
    std::string ClassName() const override { return "THardCache"; }
    void Add(const std::string& Text, const TByteDynArray& Script) override;
    TByteDynArray Find(const std::string& Text) override;
};

// The key of THardCache and the literal texts it took out, in text order.
std::string HardCacheKey(TCustomParser* Parser, std::string_view Text, std::vector<std::string>* Literals);
// Writes the query literals into Script (a whole script, or one term block
// for stScriptItem) where the stored literals stand; false when an item does
// not derive from its stored literal in a way that can be repeated exactly,
// with the same value type (a fresh compile is then needed). The parser
// tells the types of cast terms.
bool PatchLiterals(TCustomParser* Parser, uint8_t* Block, TScriptType Kind, const std::vector<std::string>& Stored,
                   const std::vector<std::string>& Query);

}  // namespace quor
