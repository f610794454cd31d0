/*
 * Keeps a list of strings, each with an optional object, beside THash, a bucketed hash index that
 * maps each item's whole text and, separately, its name part before the name-value separator to
 * positions in the list. Edits record, per text type, which index work is pending (flags) and
 * which buckets it touches (codes). Changed, or a lookup that meets bulk flags, applies that work
 * through UpdateIndexOf: it enables only the touched buckets, deletes them, or rebuilds the whole
 * index. Enabled buckets keep binds sorted by hash code so lookups can binary-search them, and new
 * binds are appended and merged in on the next enable. A recursive mutex guards most public calls,
 * and bulk loads skip per-item upkeep and leave a full rebuild to the next index update.
 */
#include "formula/fast_list.h"
#include "platform/quick_sort.h"

#include <algorithm>

#include "formula/array_utils.h"
#include "formula/number_utils.h"
#include "formula/text_utils.h"

namespace quor {

namespace {

// Each message takes one integer argument through its %d; the sorted and duplicate errors are
// raised with 0.
const char* const kIndexError = "List index out of bounds (%d)";
const char* const kCapacityError = "List capacity out of bounds (%d)";
const char* const kSortedError = "Operation not allowed on sorted list";
const char* const kDuplicateError = "String list does not allow duplicates";

// The two indexed text types, in the order every per-type loop below visits them.
constexpr TTextType kTypes[2] = {ttNameValue, ttName};

// Releases the list's lock on every path out of a call.
using Guard = std::lock_guard<std::recursive_mutex>;

}  // namespace

// ===================================================================== THash

THash::THash(TFastList* AList) : FList(AList) { FIndexArray.resize(1000); }

THash::~THash() { FIndexArray.clear(); }

// Binds hold positions in the old list, so they are dropped and mean nothing until the index is
// rebuilt against the new one.
void THash::SetList(TFastList* AList) {
    FList = AList;
    DeleteIndex();
}

// A bind's bucket is its hash modulo the bucket count, so resizing clears every bind instead of
// moving it; the index stays empty until CreateIndex runs again.
void THash::SetArrayCount(int32_t Value) {
    if (Value <= 0 || Value == ArrayCount()) return;
    for (TIndex& idx : FIndexArray)
        for (TBindArray& b : idx.BindArray) b.clear();
    FIndexArray.resize(static_cast<size_t>(Value));
}

// Lowercases the text when the list is case-insensitive, matching MakeHashCode, so equal texts
// always hash and compare alike.
std::string THash::GetText(TTextType T, int32_t Index) const {
    const std::string& s = FList->FList[static_cast<size_t>(Index)].FString;
    std::string text = FList->TextOfType(T, s);
    return FList->FCaseSensitive ? text : LowerCaseAscii(text);
}

// For ttName, only the part before the separator is replaced and the rest is kept. With separator
// '=', "a=1" set to "b" becomes "b=1", and "a" becomes "b=". An empty name is ignored.
void THash::SetText(TTextType T, int32_t Index, const std::string& Value) {
    std::string& s = FList->FList[static_cast<size_t>(Index)].FString;
    if (T == ttNameValue) {
        s = Value;
    } else if (!Value.empty()) {
        size_t p = s.find(FList->NameValueSeparator());
        s = Value + (p == std::string::npos ? std::string(1, FList->NameValueSeparator()) : s.substr(p));
    }
}

// Reports false for a text code outside the buckets or a position outside that bucket, so Delete
// never erases out of range.
bool THash::CheckBindIndex(TTextType T, int32_t TextCode, int32_t Position) const {
    if (TextCode < 0 || TextCode >= ArrayCount()) return false;
    const TBindArray& b = FIndexArray[static_cast<size_t>(TextCode)].BindArray[T];
    return Position >= 0 && Position < static_cast<int32_t>(b.size());
}

// Whole texts are always indexable, even when empty; an empty name, which is what an item without
// a separator has, is not.
bool THash::CanIndex(TTextType T, const std::string& S) const { return T == ttNameValue || !S.empty(); }

// Appending may break the hash order of the bucket, so it is marked unsorted until EnableIndex
// sorts it again.
int32_t THash::AddBind(TTextType T, int32_t Index, const TTextData& TextData) {
    TIndex& idx = FIndexArray[static_cast<size_t>(TextData.TextCode)];
    idx.BindArray[T].push_back(TBind{TextData.HashCode, Index});
    idx.Live[T] = false;
    return static_cast<int32_t>(idx.BindArray[T].size() - 1);
}

bool THash::Matches(TTextType T, const TBind& Bind, int32_t KnownIndex, const std::string& S) const {
    if (KnownIndex >= 0 && Bind.Index != KnownIndex) return false;
    // A bind left behind by an earlier fault must never be followed out of the list.
    if (Bind.Index < 0 || Bind.Index >= FList->FCount) return false;
    std::string text = GetText(T, Bind.Index);
    return text.size() == S.size() && TextEquals(text, S);
}

// Linear scan used while a bucket is unsorted; it returns the first bind whose item text equals S.
int32_t THash::ScanText(TTextType T, int32_t TextCode, const std::string& S, int32_t KnownIndex) const {
    const TBindArray& b = FIndexArray[static_cast<size_t>(TextCode)].BindArray[T];
    for (size_t i = 0; i < b.size(); ++i)
        if (Matches(T, b[i], KnownIndex, S)) return static_cast<int32_t>(i);
    return -1;
}

// In a live bucket, binds are in hash order, so BinarySearch compares the sought hash code with
// each probed bind. Otherwise the first bind with an equal hash code is taken.
int32_t THash::SearchHash(TTextType T, const TTextData& TextData) const {
    const TIndex& idx = FIndexArray[static_cast<size_t>(TextData.TextCode)];
    const TBindArray& b = idx.BindArray[T];
    if (idx.Live[T]) {
        return BinarySearch(
            const_cast<TBindArray*>(&b), 0, static_cast<int32_t>(b.size()) - 1,
            [](void* data, const void* item, int32_t index, void*) -> int32_t {
                int32_t sought = *static_cast<const int32_t*>(item);
                int32_t h = (*static_cast<TBindArray*>(data))[static_cast<size_t>(index)].HashCode;
                if (sought < h) return -1;
                if (sought > h) return 1;
                return 0;
            },
            &TextData.HashCode, nullptr);
    }
    for (size_t i = 0; i < b.size(); ++i)
        if (b[i].HashCode == TextData.HashCode) return static_cast<int32_t>(i);
    return -1;
}

// Several binds can share one hash code, so the run of equal codes is walked down from Position
// and then up past it. A matching text is found wherever in the run Position falls.
int32_t THash::MatchText(TTextType T, int32_t TextCode, int32_t KnownIndex, const std::string& S,
                         int32_t Position) const {
    const TBindArray& b = FIndexArray[static_cast<size_t>(TextCode)].BindArray[T];
    if (Position < 0 || Position >= static_cast<int32_t>(b.size())) return -1;
    const int32_t hash = b[static_cast<size_t>(Position)].HashCode;
    for (int32_t i = Position; i >= 0 && b[static_cast<size_t>(i)].HashCode == hash; --i)
        if (Matches(T, b[static_cast<size_t>(i)], KnownIndex, S)) return i;
    for (int32_t i = Position + 1; i < static_cast<int32_t>(b.size()) && b[static_cast<size_t>(i)].HashCode == hash;
         ++i)
        if (Matches(T, b[static_cast<size_t>(i)], KnownIndex, S)) return i;
    return -1;
}

int32_t THash::SearchText(TTextType T, const TTextData& TextData, bool Rebuild, int32_t KnownIndex,
                          const std::string& S) {
    const TIndex& idx = FIndexArray[static_cast<size_t>(TextData.TextCode)];
    // A bucket that is not sorted is scanned; the position of the item the
    // caller knows is honoured there too, so that the bind of one of two
    // equal strings is never taken for the other's.
    if (!idx.Live[T]) return ScanText(T, TextData.TextCode, S, KnownIndex);
    int32_t p = SearchHash(T, TextData);
    if (p < 0) return -1;
    int32_t m = MatchText(T, TextData.TextCode, KnownIndex, S, p);
    // A miss is repaired by a full rebuild only when the bucket holds a bind
    // that no longer agrees with its item. A bucket whose binds all agree
    // answers truly: with a hash this weak, texts that share a hash code with
    // an indexed text but are not in the list are common (the parse manager
    // looks each new formula up before adding it), and rebuilding on each of
    // them made every such lookup cost a pass over the whole list.
    if (m < 0 && Rebuild && BucketIsStale(T, TextData.TextCode)) {
        CreateIndex(T);
        EnableIndex(T);
        // The retry passes Rebuild as false, so one lookup rebuilds the index at most once.
        return SearchText(T, TextData, false, KnownIndex, S);
    }
    return m;
}

// A bind is stale when its position has left the list, when its item's text can no longer be
// indexed, or when that text now hashes differently.
bool THash::BucketIsStale(TTextType T, int32_t TextCode) const {
    for (const TBind& b : FIndexArray[static_cast<size_t>(TextCode)].BindArray[T]) {
        if (b.Index < 0 || b.Index >= FList->FCount) return true;
        const std::string text = GetText(T, b.Index);
        if (!CanIndex(T, text) || MakeHashCode(text) != b.HashCode) return true;
    }
    return false;
}

// Insertion moves every bind at or after Position up by one. Deletion moves only binds after
// Position down, because the deleted item's own bind is removed first: deleting index 3 turns
// binds 4 and 5 into 3 and 4.
void THash::ShiftIndexes(TTextType T, int32_t Position, bool Increase) {
    for (TIndex& idx : FIndexArray)
        for (TBind& b : idx.BindArray[T]) {
            if (Increase) {
                if (b.Index >= Position) ++b.Index;
            } else if (b.Index >= Position + 1) {
                --b.Index;
            }
        }
}

void THash::ShiftIndexesOfTypes(TTextTypes Types, int32_t Position, bool Increase) {
    for (TTextType t : kTypes)
        if (Types & TextTypeBit(t)) ShiftIndexes(t, Position, Increase);
}

void THash::ShiftAllIndexes(int32_t Position, bool Increase) { ShiftIndexesOfTypes(ttAll, Position, Increase); }

// The text code is handed back through the optional pointer so the caller can later enable just
// that bucket.
int32_t THash::Add(TTextType T, int32_t Index, const std::string& S, int32_t* TextCode) {
    TTextData d = MakeTextData(S);
    if (TextCode) *TextCode = d.TextCode;
    return AddBind(T, Index, d);
}

// Erasing keeps the remaining binds in order, so a sorted bucket stays sorted and its live state
// is left as it was.
bool THash::Delete(TTextType T, int32_t TextCode, int32_t Index) {
    if (!CheckBindIndex(T, TextCode, Index)) return false;
    TBindArray& b = FIndexArray[static_cast<size_t>(TextCode)].BindArray[T];
    b.erase(b.begin() + Index);
    return true;
}

// Moves the bind of the item at KnownIndex from FromText's bucket to ToText's. Both buckets end up
// unsorted, and both codes are returned so the caller can re-enable exactly those two.
bool THash::Put(TTextType T, const std::string& FromText, const std::string& ToText, int32_t KnownIndex,
                int32_t& FromTextCode, int32_t& ToTextCode) {
    int32_t code = 0, pos = -1;
    if (!Find(T, FromText, code, pos, KnownIndex)) return false;
    FromTextCode = code;
    TIndex& from = FIndexArray[static_cast<size_t>(code)];
    int32_t listIndex = from.BindArray[T][static_cast<size_t>(pos)].Index;
    from.BindArray[T].erase(from.BindArray[T].begin() + pos);
    from.Live[T] = false;
    TTextData d = MakeTextData(ToText);
    AddBind(T, listIndex, d);
    ToTextCode = d.TextCode;
    return true;
}

// Lookups through here may rebuild the whole index when the bucket holds stale binds.
int32_t THash::IndexOf(TTextType T, const std::string& S, int32_t& TextCode, int32_t KnownIndex) {
    TTextData d = MakeTextData(S);
    TextCode = d.TextCode;
    return SearchText(T, d, true, KnownIndex, S);
}

bool THash::Find(TTextType T, const std::string& S, int32_t& TextCode, int32_t& Index, int32_t KnownIndex) {
    Index = IndexOf(T, S, TextCode, KnownIndex);
    return Index >= 0;
}

int32_t THash::MakeHashCode(const std::string& S) const {
    uint32_t h = FList->FCaseSensitive ? StringHash(std::string_view(S)) : StringHash(std::string_view(LowerCaseAscii(S)));
    return static_cast<int32_t>(h);
}

// With 1000 buckets, hash -1234567 gives 1234567 % 1000 = 567. INT32_MIN stays negative, and its
// remainder, -648, is clamped to bucket 0.
int32_t THash::MakeTextCode(int32_t HashCode) const {
    // Absolute value in 32-bit arithmetic: the minimum stays negative.
    int32_t a = HashCode == INT32_MIN ? HashCode : (HashCode < 0 ? -HashCode : HashCode);
    int32_t code = a % ArrayCount();
    return std::clamp(code, 0, ArrayCount() - 1);
}

TTextData THash::MakeTextData(const std::string& S) const {
    TTextData d;
    d.HashCode = MakeHashCode(S);
    d.TextCode = MakeTextCode(d.HashCode);
    return d;
}

// Counts each rebuild, then clears this type and adds one bind per indexable item in list order.
// Every bucket touched is left unsorted, so EnableIndex must follow before binary searches are
// used.
void THash::CreateIndex(TTextType T) {
    ++FRebuildCount;
    DeleteIndex(T);
    for (int32_t i = 0; i < FList->FCount; ++i) {
        std::string text = GetText(T, i);
        if (CanIndex(T, text)) Add(T, i, text);
    }
}

void THash::DeleteIndex(TTextType T, int32_t TextCode) {
    if (TextCode < 0 || TextCode >= ArrayCount()) return;
    FIndexArray[static_cast<size_t>(TextCode)].BindArray[T].clear();
}

void THash::DeleteIndex(TTextType T) {
    for (int32_t c = 0; c < ArrayCount(); ++c) DeleteIndex(T, c);
}

void THash::DeleteIndex() {
    DeleteIndex(ttNameValue);
    DeleteIndex(ttName);
}

void THash::EnableIndex(TTextType T, int32_t TextCode) {
    if (TextCode < 0 || TextCode >= ArrayCount()) return;
    TIndex& idx = FIndexArray[static_cast<size_t>(TextCode)];
    TBindArray& b = idx.BindArray[T];
    // After single insertions the bucket is its sorted binds followed by the
    // few appended since: those are sorted and merged in, so that a bucket
    // holding many binds (equal names share one) costs one pass per
    // insertion instead of a sort of the whole bucket.
    auto byHash = [](const TBind& x, const TBind& y) { return x.HashCode < y.HashCode; };
    const auto sortedEnd = std::is_sorted_until(b.begin(), b.end(), byHash);
    const auto sortedCount = static_cast<int32_t>(sortedEnd - b.begin());
    const auto tailCount = static_cast<int32_t>(b.end() - sortedEnd);
    int32_t low = 0;
    if (tailCount == 0) {
        idx.Live[T] = true;
        return;
    }
    // When fewer binds were appended than were already sorted, only the tail is sorted and then
    // merged. With 10 sorted and 2 appended, positions 10 and 11 are sorted and merged in.
    // Otherwise the whole bucket is sorted from 0.
    if (tailCount < sortedCount) low = sortedCount;
    // Tallies how many binds each enable actually had to sort.
    FSortedBindCount += static_cast<int64_t>(b.size()) - low;
    QuickSort(
        &b, low, static_cast<int32_t>(b.size()) - 1,
        [](void* data, int32_t i, int32_t j, void*) -> int8_t {
            auto& a = *static_cast<TBindArray*>(data);
            int32_t x = a[static_cast<size_t>(i)].HashCode, y = a[static_cast<size_t>(j)].HashCode;
            return x < y ? -1 : (x > y ? 1 : 0);
        },
        [](void* data, int32_t i, int32_t j, void*) {
            auto& a = *static_cast<TBindArray*>(data);
            std::swap(a[static_cast<size_t>(i)], a[static_cast<size_t>(j)]);
        },
        nullptr);
    if (low > 0) std::inplace_merge(b.begin(), b.begin() + low, b.end(), byHash);
    idx.Live[T] = true;
}

void THash::EnableIndex(TTextType T) {
    for (int32_t c = 0; c < ArrayCount(); ++c) EnableIndex(T, c);
}

void THash::EnableIndex() {
    EnableIndex(ttNameValue);
    EnableIndex(ttName);
}

// ================================================================= TFastList

TFastList::TFastList() : FHash(new THash(this)) {}

TFastList::TFastList(bool OwnsObjects) : TFastList() { FOwnsObjects = OwnsObjects; }

// The event handlers are cleared first so that no callback fires while the items are torn down.
TFastList::~TFastList() {
    OnChange = nullptr;
    OnChanging = nullptr;
    if (FOwnsObjects)
        for (TStringItem& it : FList) delete it.FObject;
    FList.clear();
    delete FHash;
}

void TFastList::IndexError(int32_t Index) const { Error(kIndexError, Index); }

// A name is the text before the first separator; with no separator, the name is empty, which
// CanIndex rejects for ttName.
std::string TFastList::TextOfType(TTextType T, const std::string& S) const {
    if (T == ttNameValue) return S;
    size_t p = S.find(NameValueSeparator());
    return p == std::string::npos ? std::string() : S.substr(0, p);
}

// Outside an update, pending index work is applied before OnChange, so handlers already see a
// searchable index.
void TFastList::Changed() {
    if (UpdateCount() == 0) {
        UpdateIndex();
        if (OnChange) OnChange(this);
    }
}

void TFastList::Changing() {
    if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TFastList::SetUpdateState(bool Updating) {
    Guard g(FLock);
    if (Updating)
        Changing();
    else
        Changed();
}

// ------------------------------------------------------------ index upkeep

void TFastList::IncludeIndexFlag(TTextType T, TIndexFlag Flag) {
    // Types that are not indexed never gather flags, so UpdateIndex has nothing to do for them.
    if (IsIndexed(T)) FIndexFlags[T] |= IndexFlagBit(Flag);
}

void TFastList::IncludeIndexFlags(TTextType T, TIndexFlagSet Flags) {
    // Tests the low four bits of the set, one per flag value from 0 to 3.
    for (int f = 0; f < 4; ++f)
        if (Flags & (1u << f)) IncludeIndexFlag(T, static_cast<TIndexFlag>(f));
}

void TFastList::IncludeIndexFlagOfTypes(TTextTypes Types, TIndexFlag Flag) {
    for (TTextType t : kTypes)
        if (Types & TextTypeBit(t)) IncludeIndexFlag(t, Flag);
}

void TFastList::IncludeIndexFlagsOfTypes(TTextTypes Types, TIndexFlagSet Flags) {
    for (TTextType t : kTypes)
        if (Types & TextTypeBit(t)) IncludeIndexFlags(t, Flags);
}

int32_t TFastList::AddIndexCode(TTextType T, TIndexFlag Flag, int32_t Code) {
    // Only flags ordered up to ifUpdate have a code list; any later flag is refused with -1.
    if (Flag > ifUpdate) return -1;
    auto& codes = FCodeArray[T][Flag];
    codes.push_back(Code);
    return static_cast<int32_t>(codes.size() - 1);
}

void TFastList::AddIndexCodes(TTextType T, TIndexFlag Flag, const std::vector<int32_t>& Codes) {
    for (int32_t c : Codes) AddIndexCode(T, Flag, c);
}

void TFastList::ClearIndexCodes(TTextType T) {
    for (auto& codes : FCodeArray[T]) codes.clear();
}

void TFastList::ClearIndexCodesOfTypes(TTextTypes Types) {
    for (TTextType t : kTypes)
        if (Types & TextTypeBit(t)) ClearIndexCodes(t);
}

void TFastList::ClearAllIndexCodes() { ClearIndexCodesOfTypes(ttAll); }

// Dropping the codes forces UpdateIndexOf into a full rebuild rather than a partial enable or
// delete.
void TFastList::InvalidateIndex(TTextType T) {
    IncludeIndexFlag(T, ifUpdate);
    ClearIndexCodes(T);
}

// Targeted work is done only when a single flag is pending: ifDelete clears the listed buckets,
// and ifEnable sorts them. An empty code list means the whole type. Any mix of flags, ifUpdate
// included, rebuilds the type from the list.
void TFastList::UpdateIndexOf(TTextType T) {
    const TIndexFlagSet flags = FIndexFlags[T];
    if (flags == 0) return;
    if (flags == IndexFlagBit(ifDelete)) {
        const auto& codes = FCodeArray[T][ifDelete];
        if (codes.empty())
            FHash->DeleteIndex(T);
        else
            for (int32_t c : codes) FHash->DeleteIndex(T, c);
    } else if (flags == IndexFlagBit(ifEnable)) {
        const auto& codes = FCodeArray[T][ifEnable];
        if (codes.empty())
            FHash->EnableIndex(T);
        else
            for (int32_t c : codes) FHash->EnableIndex(T, c);
    } else {
        FHash->CreateIndex(T);
        FHash->EnableIndex(T);
    }
    FIndexFlags[T] = 0;
    ClearIndexCodes(T);
}

void TFastList::UpdateIndex() {
    for (TTextType t : kTypes)
        if (IsIndexed(t)) UpdateIndexOf(t);
}

int32_t TFastList::HashIndexOf(TTextType T, const std::string& S) {
    // Inside a bulk update the index lags behind the list; bring it up to
    // date first so that a lookup never misses an item already added.
    if (FIndexFlags[T] & (IndexFlagBit(ifIgnore) | IndexFlagBit(ifUpdate))) UpdateIndexOf(T);
    int32_t code = 0, pos = -1;
    if (!FHash->Find(T, S, code, pos, -1)) return -1;
    // Find leaves the bucket and position of the matched bind, and the bind holds the list
    // position of the item.
    return FHash->IndexArray()[static_cast<size_t>(code)].BindArray[T][static_cast<size_t>(pos)].Index;
}

// ifIgnore makes InsertItem skip per-item hash work, and ifUpdate makes the next UpdateIndexOf
// rebuild from scratch.
void TFastList::MarkBulk() {
    IncludeIndexFlagsOfTypes(ttAll, IndexFlagBit(ifIgnore) | IndexFlagBit(ifUpdate));
    ClearAllIndexCodes();
}

// -------------------------------------------------------------- list items

std::string TFastList::Get(int Index) const {
    if (!CheckIndex(Index)) IndexError(Index);
    return FList[static_cast<size_t>(Index)].FString;
}

TObject* TFastList::GetObject(int Index) const {
    if (!CheckIndex(Index)) IndexError(Index);
    return FList[static_cast<size_t>(Index)].FObject;
}

void TFastList::Grow() {
    // Growth is 4 up to capacity 8, 16 up to 64, and then a quarter: 0 becomes 4, 8 becomes 12,
    // and 100 becomes 125.
    int32_t delta = FCapacity > 64 ? FCapacity / 4 : (FCapacity > 8 ? 16 : 4);
    FCapacity += delta;
    FList.reserve(static_cast<size_t>(FCapacity));
}

void TFastList::SetCapacity(int Value) {
    Guard g(FLock);
    // A capacity below the current count is refused through Error.
    if (Value < FCount) Error(kCapacityError, Value);
    FCapacity = Value;
    FList.reserve(static_cast<size_t>(Value));
}

void TFastList::InsertItem(int32_t Index, const std::string& S, TObject* AObject) {
    Guard g(FLock);
    Changing();
    if (FCount == FCapacity) Grow();
    FList.insert(FList.begin() + Index, TStringItem{S, AObject});
    ++FCount;
    // The list already holds the new item, so binds at or after Index are shifted before its own
    // bind is added at Index. Appending at the end needs no shift.
    for (TTextType t : kTypes) {
        if (!IsIndexed(t) || (FIndexFlags[t] & IndexFlagBit(ifIgnore))) continue;
        if (Index != FCount - 1) FHash->ShiftIndexes(t, Index, true);
        std::string text = TextOfType(t, S);
        if (FHash->CanIndex(t, text)) {
            int32_t code = 0;
            FHash->Add(t, Index, text, &code);
            // Records the bucket so that Changed, outside an update, sorts only that bucket back
            // into hash order.
            IncludeIndexFlag(t, ifEnable);
            AddIndexCode(t, ifEnable, code);
        }
    }
    Changed();
}

int TFastList::Add(const std::string& S) { return AddObject(S, nullptr); }

int TFastList::AddObject(const std::string& S, TObject* AObject) {
    Guard g(FLock);
    int index;
    // An unsorted list appends. A sorted one takes the position Find reports. A duplicate is
    // returned unchanged under dupIgnore, passed to Error under dupError, and inserted beside its
    // equal under dupAccept.
    if (!FSorted) {
        index = FCount;
    } else if (Find(S, index)) {
        if (FDuplicates == TDuplicates::dupIgnore) return index;
        if (FDuplicates == TDuplicates::dupError) Error(kDuplicateError, 0);
    }
    InsertItem(index, S, AObject);
    return index;
}

void TFastList::Insert(int Index, const std::string& S) { InsertObject(Index, S, nullptr); }

void TFastList::InsertObject(int Index, const std::string& S, TObject* AObject) {
    Guard g(FLock);
    // Inserting at a chosen position would break a sorted list's order; Index may equal FCount to
    // append.
    if (FSorted) Error(kSortedError, 0);
    if (Index < 0 || Index > FCount) IndexError(Index);
    InsertItem(Index, S, AObject);
}

void TFastList::Put(int Index, const std::string& S) {
    Guard g(FLock);
    if (FSorted) Error(kSortedError, 0);
    if (!CheckIndex(Index)) IndexError(Index);
    Changing();
    const std::string current = FList[static_cast<size_t>(Index)].FString;
    // Each indexed type is handled by four cases: both texts indexable moves the bind, only the
    // new one adds a bind, only the old one removes it, and neither does nothing. Lookups pass
    // Index so that, among equal strings, this item's own bind is the one changed.
    for (TTextType t : kTypes) {
        if (!IsIndexed(t)) continue;
        std::string oldText = TextOfType(t, current), newText = TextOfType(t, S);
        bool oldOk = FHash->CanIndex(t, oldText), newOk = FHash->CanIndex(t, newText);
        if (newOk && oldOk) {
            int32_t from = 0, to = 0;
            if (FHash->Put(t, oldText, newText, Index, from, to)) {
                IncludeIndexFlag(t, ifEnable);
                AddIndexCodes(t, ifEnable, {from, to});
            } else {
                InvalidateIndex(t);
            }
        } else if (newOk) {
            int32_t code = 0;
            FHash->Add(t, Index, newText, &code);
            IncludeIndexFlag(t, ifEnable);
            AddIndexCode(t, ifEnable, code);
        } else if (oldOk) {
            int32_t code = 0, pos = -1;
            if (!FHash->Find(t, oldText, code, pos, Index) || !FHash->Delete(t, code, pos)) InvalidateIndex(t);
        }
    }
    // Written only after the index work, because Find confirms a bind by reading the item's
    // current text; writing first would make the old text unfindable.
    FList[static_cast<size_t>(Index)].FString = S;
    Changed();
}

void TFastList::PutObject(int Index, TObject* AObject) {
    Guard g(FLock);
    if (!CheckIndex(Index)) IndexError(Index);
    Changing();
    FList[static_cast<size_t>(Index)].FObject = AObject;
    Changed();
}

void TFastList::Delete(int Index) {
    Guard g(FLock);
    if (!CheckIndex(Index)) IndexError(Index);
    Changing();
    const std::string current = FList[static_cast<size_t>(Index)].FString;
    for (TTextType t : kTypes) {
        if (!IsIndexed(t)) continue;
        std::string text = TextOfType(t, current);
        if (FHash->CanIndex(t, text)) {
            int32_t code = 0, pos = -1;
            // Any failure to locate or remove the item's bind falls back to a full rebuild on the
            // next update.
            if (!FHash->Find(t, text, code, pos, Index) || !FHash->Delete(t, code, pos)) InvalidateIndex(t);
        }
        // The hash work comes before erasing, because Matches reads the item's text at Index. The
        // item's own bind is gone before the shift, so it is never moved onto its neighbour.
        if (Index != FCount - 1) FHash->ShiftIndexes(t, Index, false);
    }
    TObject* obj = FList[static_cast<size_t>(Index)].FObject;
    FList.erase(FList.begin() + Index);
    --FCount;
    if (FOwnsObjects) delete obj;
    Changed();
}

void TFastList::Clear() {
    Guard g(FLock);
    if (FCount == 0) return;
    Changing();
    // The items are swapped out before their objects are deleted, so the list is already empty
    // while deletion runs.
    TStringItemList old;
    old.swap(FList);
    FCount = 0;
    FCapacity = 0;
    if (FOwnsObjects)
        for (TStringItem& it : old) delete it.FObject;
    // ifDelete with no codes makes Changed clear every bucket of each indexed type.
    IncludeIndexFlagOfTypes(ttAll, ifDelete);
    ClearAllIndexCodes();
    Changed();
}

// A bare swap with no index upkeep; callers must flag ifUpdate afterwards, as Exchange and
// CustomSort do.
void TFastList::ExchangeItems(int32_t Index1, int32_t Index2) {
    Guard g(FLock);
    std::swap(FList[static_cast<size_t>(Index1)], FList[static_cast<size_t>(Index2)]);
}

void TFastList::Exchange(int Index1, int Index2) {
    Guard g(FLock);
    if (!CheckIndex(Index1)) IndexError(Index1);
    if (!CheckIndex(Index2)) IndexError(Index2);
    Changing();
    ExchangeItems(Index1, Index2);
    IncludeIndexFlagOfTypes(ttAll, ifUpdate);
    ClearAllIndexCodes();
    Changed();
}

int TFastList::CompareStrings(const std::string& S1, const std::string& S2) const {
    return FCaseSensitive ? CompareStrAscii(S1, S2) : CompareTextAscii(S1, S2);
}

int TFastList::IndexOf(const std::string& S) const {
    Guard g(FLock);
    // The cast is needed because a hash lookup may apply pending index work or rebuild the index.
    auto* self = const_cast<TFastList*>(this);
    if (IsIndexed(ttNameValue)) return self->HashIndexOf(ttNameValue, S);
    if (!FSorted) return TStrings::IndexOf(S);
    int index;
    return Find(S, index) ? index : -1;
}

int TFastList::IndexOfName(const std::string& Name) const {
    Guard g(FLock);
    if (IsIndexed(ttName)) return const_cast<TFastList*>(this)->HashIndexOf(ttName, Name);
    return TStrings::IndexOfName(Name);
}

// Binary search over a list assumed sorted by CompareStrings. For [a,b,b,c] and "b", the first
// probe, at 1, matches; without dupAccept the search stops there, and with it the search keeps
// moving left. Both report 1. On a miss, Index is the insertion point.
bool TFastList::Find(const std::string& S, int& Index) const {
    Guard g(FLock);
    bool result = false;
    int low = 0, high = FCount - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        int c = CompareStrings(FList[static_cast<size_t>(middle)].FString, S);
        if (c < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (c == 0) {
                result = true;
                if (FDuplicates != TDuplicates::dupAccept) low = middle;
            }
        }
    }
    Index = low;
    return result;
}

void TFastList::QuickSortItems(int32_t Low, int32_t High, const TFastListSortCompare& Compare) {
    quickSortRange(
        Low, High, [&](int32_t a, int32_t b) { return Compare(*this, a, b); },
        [&](int32_t a, int32_t b) { ExchangeItems(a, b); });
}

void TFastList::CustomSort(const TFastListSortCompare& Compare) {
    Guard g(FLock);
    // A list already marked sorted keeps its order, so SetSorted must call Sort before it sets
    // FSorted.
    if (FSorted || FCount <= 1) return;
    Changing();
    QuickSortItems(0, FCount - 1, Compare);
    // Every item may have moved, so each indexed type is rebuilt.
    IncludeIndexFlagOfTypes(ttAll, ifUpdate);
    ClearAllIndexCodes();
    Changed();
}

void TFastList::Sort() {
    Guard g(FLock);
    CustomSort([](TFastList& list, int32_t a, int32_t b) {
        return list.CompareStrings(list.FList[static_cast<size_t>(a)].FString,
                                   list.FList[static_cast<size_t>(b)].FString);
    });
}

void TFastList::SetSorted(bool Value) {
    Guard g(FLock);
    if (FSorted == Value) return;
    if (Value) Sort();
    FSorted = Value;
}

// Ordering, hash codes and bucket choice all depend on case mode. A sorted list is re-sorted by
// toggling FSorted, and the index is rebuilt at once.
void TFastList::SetCaseSensitive(bool Value) {
    Guard g(FLock);
    if (FCaseSensitive == Value) return;
    FCaseSensitive = Value;
    if (FSorted) {
        SetSorted(false);
        SetSorted(true);
    }
    IncludeIndexFlagOfTypes(ttAll, ifUpdate);
    ClearAllIndexCodes();
    UpdateIndex();
}

void TFastList::SetIndexTypes(TTextTypes Value) {
    Guard g(FLock);
    if (FIndexTypes == Value) return;
    // Assigned before flagging, because IncludeIndexFlag acts only on the types now indexed.
    FIndexTypes = Value;
    IncludeIndexFlagOfTypes(ttAll, ifUpdate);
    ClearAllIndexCodes();
    UpdateIndex();
}

void TFastList::BeginUpdate() {
    TStrings::BeginUpdate();
    // Marked after the base call, so inserts made during the update skip per-item hash upkeep.
    MarkBulk();
}

void TFastList::EndUpdate() {
    TStrings::EndUpdate();
    Guard g(FLock);
    // Applies whatever index work the bulk flags request.
    UpdateIndex();
}

void TFastList::AddStrings(const TStrings& Strings) {
    Guard g(FLock);
    // Items added in bulk skip per-item hash upkeep; the index is rebuilt at the next UpdateIndex,
    // or when HashIndexOf meets the flags.
    MarkBulk();
    TStrings::AddStrings(Strings);
}

void TFastList::Assign(const TPersistent& Source) {
    // Assigning a list to itself is a no-op, so MarkBulk never flags an index that nothing will
    // change.
    if (&Source == this) return;
    Guard g(FLock);
    MarkBulk();
    TStrings::Assign(Source);
}

void TFastList::LoadFromFile(const std::string& FileName) {
    Guard g(FLock);
    MarkBulk();
    try {
        TStrings::LoadFromFile(FileName);
    } catch (...) {
        if (UpdateCount() == 0) UpdateIndex();  // an unreadable file leaves the index as it was
        throw;
    }
}

void TFastList::LoadFromStream(std::istream& Stream) {
    Guard g(FLock);
    MarkBulk();
    // As with AddStrings, items read here leave index upkeep to the next rebuild.
    TStrings::LoadFromStream(Stream);
}

}  // namespace quor
