/*
 * Declares TFastList, a TStrings whose items sit in a vector counted by its own FCount and
 * FCapacity, and THash, the index it reaches through FHash. THash points back at its list and, as
 * a friend, has access to the list's private members. It holds one TIndex per bucket, each with a
 * separate bind array and live flag for each of the two text types, so ttNameValue and ttName are
 * indexed independently. Index upkeep can be deferred: for each text type the list keeps a set of
 * TIndexFlag bits and, for each flag, a list of bucket codes. The FIndexTypes mask decides which
 * types are indexed at all.
 */
#pragma once
// The engine's string list: behaves like the plain string list but answers
// IndexOf and IndexOfName through a hash index (1,000 buckets, each sorted by
// hash code once touched buckets are re-enabled), and serialises every call
// that changes or searches it with a re-entrant lock.
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/string_list.h"

namespace quor {

// The two texts an item can be indexed by. Their values 0 and 1 index every per-type array here:
// TIndexFlags, TCodeArray and the arrays of TIndex.
enum TTextType : uint8_t { ttNameValue = 0, ttName = 1 };
// Set of TTextType, one bit per type.
using TTextTypes = uint8_t;
// Example: TextTypeBit(ttName) is 1u << 1 = 2, so ttAll is 1 | 2 = 3.
constexpr TTextTypes TextTypeBit(TTextType T) { return static_cast<TTextTypes>(1u << T); }
constexpr TTextTypes ttAll = TextTypeBit(ttNameValue) | TextTypeBit(ttName);

// Kinds of pending index work. As bits, ifDelete is 1, ifEnable 2, ifIgnore 4 and ifUpdate 8, so
// all four fit in one TIndexFlagSet byte.
enum TIndexFlag : uint8_t { ifDelete = 0, ifEnable = 1, ifIgnore = 2, ifUpdate = 3 };
using TIndexFlagSet = uint8_t;
constexpr TIndexFlagSet IndexFlagBit(TIndexFlag F) { return static_cast<TIndexFlagSet>(1u << F); }
using TIndexFlags = std::array<TIndexFlagSet, 2>;
using TCodeArray = std::array<std::array<std::vector<int32_t>, 4>, 2>;

// One index entry: the hash code of an item's text paired with that item's position in the list.
struct TBind {
    int32_t HashCode = 0;
    int32_t Index = 0;
};
using TBindArray = std::vector<TBind>;

// One bucket, with a bind array and a live flag for each text type, both indexed by TTextType.
// Live is value-initialised, so both flags start false.
struct TIndex {
    std::array<TBindArray, 2> BindArray;
    std::array<bool, 2> Live{};
};
using TIndexArray = std::vector<TIndex>;

// A text's full hash code and its bucket number, TextCode, which MakeTextCode derives from the
// hash code alone.
struct TTextData {
    int32_t HashCode = 0;
    int32_t TextCode = 0;
};

struct TStringItem {
    std::string FString;
    TObject* FObject = nullptr;
};
using TStringItemList = std::vector<TStringItem>;

class TFastList;
using TFastListSortCompare = std::function<int32_t(TFastList& List, int32_t Index1, int32_t Index2)>;

// The hash index of one TFastList. Its methods take a TTextType first, so one object serves both
// text types.
class THash {
public:
    explicit THash(TFastList* AList);
    virtual ~THash();

    TFastList* List() const { return FList; }
    void SetList(TFastList* AList);
    const TIndexArray& IndexArray() const { return FIndexArray; }
    int32_t ArrayCount() const { return static_cast<int32_t>(FIndexArray.size()); }
    void SetArrayCount(int32_t Value);

    virtual std::string GetText(TTextType T, int32_t Index) const;
    virtual void SetText(TTextType T, int32_t Index, const std::string& Value);
    virtual bool CheckBindIndex(TTextType T, int32_t TextCode, int32_t Position) const;
    virtual bool CanIndex(TTextType T, const std::string& S) const;
    virtual int32_t AddBind(TTextType T, int32_t Index, const TTextData& TextData);
    virtual int32_t SearchText(TTextType T, const TTextData& TextData, bool Rebuild, int32_t KnownIndex,
                               const std::string& S);
    virtual int32_t SearchHash(TTextType T, const TTextData& TextData) const;
    virtual int32_t MatchText(TTextType T, int32_t TextCode, int32_t KnownIndex, const std::string& S,
                              int32_t Position) const;
    virtual int32_t ScanText(TTextType T, int32_t TextCode, const std::string& S, int32_t KnownIndex = -1) const;
    // True when a bind of the bucket points outside the list or at an item
    // whose text no longer has the bind's hash code.
    bool BucketIsStale(TTextType T, int32_t TextCode) const;
    virtual void ShiftIndexes(TTextType T, int32_t Position, bool Increase);
    virtual void ShiftIndexesOfTypes(TTextTypes Types, int32_t Position, bool Increase);
    virtual void ShiftAllIndexes(int32_t Position, bool Increase);
    virtual int32_t Add(TTextType T, int32_t Index, const std::string& S, int32_t* TextCode = nullptr);
    virtual bool Delete(TTextType T, int32_t TextCode, int32_t Index);
    virtual bool Put(TTextType T, const std::string& FromText, const std::string& ToText, int32_t KnownIndex,
                     int32_t& FromTextCode, int32_t& ToTextCode);
    virtual int32_t IndexOf(TTextType T, const std::string& S, int32_t& TextCode, int32_t KnownIndex = -1);
    virtual bool Find(TTextType T, const std::string& S, int32_t& TextCode, int32_t& Index, int32_t KnownIndex = -1);
    virtual int32_t MakeHashCode(const std::string& S) const;
    virtual int32_t MakeTextCode(int32_t HashCode) const;
    virtual TTextData MakeTextData(const std::string& S) const;
    virtual void CreateIndex(TTextType T);
    // DeleteIndex and EnableIndex each work at three scopes: one bucket of a type, every bucket of
    // a type, or both types.
    virtual void DeleteIndex(TTextType T, int32_t TextCode);
    virtual void DeleteIndex(TTextType T);
    virtual void DeleteIndex();
    virtual void EnableIndex(TTextType T, int32_t TextCode);
    virtual void EnableIndex(TTextType T);
    virtual void EnableIndex();

    // Work done so far, for checks that upkeep stays proportional to the
    // change: full rebuilds of a text type's index, and binds handed to the
    // sort when buckets are enabled.
    int64_t RebuildCount() const { return FRebuildCount; }
    int64_t SortedBindCount() const { return FSortedBindCount; }

private:
    bool Matches(TTextType T, const TBind& Bind, int32_t KnownIndex, const std::string& S) const;

    TFastList* FList;
    TIndexArray FIndexArray;
    int64_t FRebuildCount = 0;
    int64_t FSortedBindCount = 0;
};

// GetCount and CheckIndex go by FCount, not by the size of FList.
class TFastList : public TStrings {
    friend class THash;

public:
    TFastList();
    explicit TFastList(bool OwnsObjects);
    ~TFastList() override;
    // Copying is disabled, since the list holds a raw THash pointer and a mutex, which cannot be
    // copied. Assign copies contents instead.
    TFastList(const TFastList&) = delete;
    TFastList& operator=(const TFastList&) = delete;

    std::string ClassName() const override { return "TFastList"; }

    // TStrings
    std::string Get(int Index) const override;
    int GetCount() const override { return FCount; }
    TObject* GetObject(int Index) const override;
    void Put(int Index, const std::string& S) override;
    void PutObject(int Index, TObject* AObject) override;
    int GetCapacity() const override { return FCapacity; }
    void SetCapacity(int Value) override;
    int CompareStrings(const std::string& S1, const std::string& S2) const override;
    int Add(const std::string& S) override;
    int AddObject(const std::string& S, TObject* AObject) override;
    void AddStrings(const TStrings& Strings) override;
    void Assign(const TPersistent& Source) override;
    void Clear() override;
    void Delete(int Index) override;
    void Exchange(int Index1, int Index2) override;
    int IndexOf(const std::string& S) const override;
    int IndexOfName(const std::string& Name) const override;
    void Insert(int Index, const std::string& S) override;
    void InsertObject(int Index, const std::string& S, TObject* AObject) override;
    void LoadFromFile(const std::string& FileName) override;
    void LoadFromStream(std::istream& Stream) override;

    // Bulk updates: insertions skip the index, which is rebuilt once at the end.
    void BeginUpdate();
    void EndUpdate();

    // Valid positions run from 0 to FCount - 1, so every index fails on an empty list.
    bool CheckIndex(int32_t Index) const { return Index >= 0 && Index < FCount; }
    bool Find(const std::string& S, int& Index) const;
    void Sort();
    void CustomSort(const TFastListSortCompare& Compare);

    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value);
    TTextTypes IndexTypes() const { return FIndexTypes; }
    void SetIndexTypes(TTextTypes Value);
    bool OwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }
    const THash& Hash() const { return *FHash; }
    // Pending index work (for tests and diagnostics).
    TIndexFlagSet IndexFlags(TTextType T) const { return FIndexFlags[T]; }

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    void SetUpdateState(bool Updating) override;
    virtual void Changed();
    virtual void Changing();
    virtual void InsertItem(int32_t Index, const std::string& S, TObject* AObject);
    virtual void IncludeIndexFlag(TTextType T, TIndexFlag Flag);
    virtual void IncludeIndexFlags(TTextType T, TIndexFlagSet Flags);
    virtual void IncludeIndexFlagOfTypes(TTextTypes Types, TIndexFlag Flag);
    virtual void IncludeIndexFlagsOfTypes(TTextTypes Types, TIndexFlagSet Flags);
    // The OfTypes variants take a TTextTypes mask such as ttAll rather than a single type.
    virtual int32_t AddIndexCode(TTextType T, TIndexFlag Flag, int32_t Code);
    virtual void AddIndexCodes(TTextType T, TIndexFlag Flag, const std::vector<int32_t>& Codes);
    virtual void ClearIndexCodes(TTextType T);
    virtual void ClearIndexCodesOfTypes(TTextTypes Types);
    virtual void ClearAllIndexCodes();
    virtual void InvalidateIndex(TTextType T);
    virtual void UpdateIndex();
    virtual int32_t HashIndexOf(TTextType T, const std::string& S);

private:
    // Tests the type's bit in FIndexTypes. By default only ttNameValue is set, so
    // IsIndexed(ttName) is false until SetIndexTypes adds it.
    bool IsIndexed(TTextType T) const { return (FIndexTypes & TextTypeBit(T)) != 0; }
    std::string TextOfType(TTextType T, const std::string& S) const;
    void UpdateIndexOf(TTextType T);
    void Grow();
    void ExchangeItems(int32_t Index1, int32_t Index2);
    void QuickSortItems(int32_t Low, int32_t High, const TFastListSortCompare& Compare);
    void MarkBulk();
    // Declared never to return normally, so callers need no code after it.
    [[noreturn]] void IndexError(int32_t Index) const;

    int32_t FCapacity = 0;
    bool FCaseSensitive = false;
    // Indexed first by TTextType, then by TIndexFlag (0 to 3): the list of bucket codes recorded
    // for that type and flag.
    TCodeArray FCodeArray;
    int32_t FCount = 0;
    TDuplicates FDuplicates = TDuplicates::dupIgnore;
    THash* FHash = nullptr;
    // Indexed by TTextType: the pending flag set of each text type, as reported by IndexFlags.
    TIndexFlags FIndexFlags{};
    TTextTypes FIndexTypes = TextTypeBit(ttNameValue);
    TStringItemList FList;
    // Mutable so that const lookups such as IndexOf, IndexOfName and Find can take the lock.
    mutable std::recursive_mutex FLock;
    bool FOwnsObjects = false;
    bool FSorted = false;
};

}  // namespace quor
