/*
 * TStrings builds its list operations (replace, add, exchange, move, name=value access, line text,
 * delimited text, stream and file I/O) from a few primitives a derived list supplies: Get,
 * GetObject, PutObject, Insert, Delete, Clear, GetCount. TStringList keeps strings and object
 * pointers side by side in a vector, can stay sorted with binary search in Find, and can delete
 * the objects it holds. Each change is bracketed by Changing and Changed, which fire OnChanging
 * and OnChange only outside BeginUpdate/EndUpdate; the outermost pair fires them once through
 * SetUpdateState. Failures throw EListError with the index put into the message.
 */
#include "platform/string_list.h"
#include "platform/quick_sort.h"

#include <algorithm>
#include <fstream>
#include <istream>
#include <iterator>
#include <ostream>
#include <sstream>

#include "platform/numtext.h"

namespace quor {

namespace {

inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the first "%d" is replaced; a message without one comes back unchanged.
std::string formatData(const std::string& msg, int data) {
    std::string out = msg;
    size_t p = out.find("%d");
    if (p != std::string::npos) out.replace(p, 2, std::to_string(data));
    return out;
}

const char* const kIndexError = "List index out of bounds (%d)";
const char* const kCapacityError = "List capacity out of bounds (%d)";
const char* const kSortedError = "Operation not allowed on sorted list";
const char* const kDuplicateError = "String list does not allow duplicates";

}  // namespace

// Byte-wise comparison folded to -1, 0 or 1.
int CompareStrAscii(std::string_view a, std::string_view b) {
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Only A-Z are folded, so other bytes compare by their unsigned value; a prefix sorts first ("ab"
// before "abc").
int CompareTextAscii(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(lowerAscii(a[i]));
        auto y = static_cast<unsigned char>(lowerAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareTextAscii(a, b) == 0;
}

std::string LowerCaseAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

// ---------------------------------------------------------------- TStrings

void TStrings::Error(const std::string& Msg, int Data) { throw EListError(formatData(Msg, Data)); }

// The base list holds no objects: GetObject gives nullptr and PutObject drops the pointer, so
// AddObject on such a list keeps only the string.
TObject* TStrings::GetObject(int) const { return nullptr; }

void TStrings::PutObject(int, TObject*) {}

// The object is read before Delete so the replacement item keeps it.
void TStrings::Put(int Index, const std::string& S) {
    TObject* obj = GetObject(Index);
    Delete(Index);
    InsertObject(Index, S, obj);
}

int TStrings::Add(const std::string& S) {
    int index = GetCount();
    Insert(index, S);
    return index;
}

int TStrings::AddObject(const std::string& S, TObject* AObject) {
    int index = Add(S);
    PutObject(index, AObject);
    return index;
}

void TStrings::InsertObject(int Index, const std::string& S, TObject* AObject) {
    Insert(Index, S);
    PutObject(Index, AObject);
}

void TStrings::AddStrings(const TStrings& Strings) {
    BeginUpdate();
    try {
        // Counted once, so that adding a list to itself doubles it.
        const int n = Strings.GetCount();
        for (int i = 0; i < n; ++i) AddObject(Strings.Get(i), Strings.GetObject(i));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::Assign(const TPersistent& Source) {
    auto* src = dynamic_cast<const TStrings*>(&Source);
    if (!src) {
        TPersistent::Assign(Source);
        return;
    }
    // Self-assignment returns early, as Clear would otherwise empty the source before it is
    // copied.
    if (src == this) return;
    BeginUpdate();
    try {
        Clear();
        FNameValueSeparator = src->FNameValueSeparator;
        FDelimiter = src->FDelimiter;
        FQuoteChar = src->FQuoteChar;
        FLineBreak = src->FLineBreak;
        FStrictDelimiter = src->FStrictDelimiter;
        FTrailingLineBreak = src->FTrailingLineBreak;
        AddStrings(*src);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// The first string and object are saved first because the writes to Index1 overwrite them.
void TStrings::Exchange(int Index1, int Index2) {
    BeginUpdate();
    try {
        TObject* obj = GetObject(Index1);
        std::string s = Get(Index1);
        Put(Index1, Get(Index2));
        PutObject(Index1, GetObject(Index2));
        Put(Index2, s);
        PutObject(Index2, obj);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::Move(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex) return;
    BeginUpdate();
    try {
        // String and object are taken before Delete; NewIndex then counts positions in the list
        // without the moved item.
        std::string s = Get(CurIndex);
        TObject* obj = GetObject(CurIndex);
        Delete(CurIndex);
        InsertObject(NewIndex, s, obj);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

int TStrings::CompareStrings(const std::string& S1, const std::string& S2) const {
    return CompareTextAscii(S1, S2);
}

// Linear search with CompareStrings, which ignores ASCII case here.
int TStrings::IndexOf(const std::string& S) const {
    for (int i = 0; i < GetCount(); ++i)
        if (CompareStrings(Get(i), S) == 0) return i;
    return -1;
}

int TStrings::IndexOfName(const std::string& Name) const {
    for (int i = 0; i < GetCount(); ++i) {
        std::string s = Get(i);
        // The name is the text before the first separator; an item without a separator never
        // matches.
        size_t p = s.find(FNameValueSeparator);
        if (p != std::string::npos && CompareStrings(s.substr(0, p), Name) == 0) return i;
    }
    return -1;
}

int TStrings::IndexOfObject(const TObject* AObject) const {
    for (int i = 0; i < GetCount(); ++i)
        if (GetObject(i) == AObject) return i;
    return -1;
}

void TStrings::BeginUpdate() {
    // Only the first BeginUpdate announces the update, so nested pairs notify once.
    if (FUpdateCount == 0) SetUpdateState(true);
    ++FUpdateCount;
}

void TStrings::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate is ignored.
    if (FUpdateCount <= 0) return;
    --FUpdateCount;
    if (FUpdateCount == 0) SetUpdateState(false);
}

std::string TStrings::Names(int Index) const {
    std::string s = Get(Index);
    size_t p = s.find(FNameValueSeparator);
    return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStrings::ValueFromIndex(int Index) const {
    // A negative index gives "", so the result of a failed IndexOfName can be passed straight in.
    if (Index < 0) return {};
    std::string s = Get(Index);
    size_t p = s.find(FNameValueSeparator);
    return p == std::string::npos ? std::string() : s.substr(p + 1);
}

void TStrings::SetValueFromIndex(int Index, const std::string& Value) {
    // A non-empty value replaces the text after the separator, or appends a new item when Index is
    // negative (giving "=5" for value "5" with separator "="); an empty value deletes the item.
    if (!Value.empty()) {
        if (Index < 0) Index = Add("");
        Put(Index, Names(Index) + FNameValueSeparator + Value);
    } else if (Index >= 0) {
        Delete(Index);
    }
}

std::string TStrings::Values(const std::string& Name) const {
    int i = IndexOfName(Name);
    return i >= 0 ? ValueFromIndex(i) : std::string();
}

// SetValues("a", "1") replaces "a=old" with "a=1", appends "a=1" when no item has that name, and
// an empty value removes the item.
void TStrings::SetValues(const std::string& Name, const std::string& Value) {
    int i = IndexOfName(Name);
    if (!Value.empty()) {
        if (i < 0) i = Add("");
        Put(i, Name + FNameValueSeparator + Value);
    } else if (i >= 0) {
        Delete(i);
    }
}

std::string TStrings::Text() const {
    std::string out;
    int n = GetCount();
    for (int i = 0; i < n; ++i) {
        out += Get(i);
        // The last item gets a line break only when FTrailingLineBreak is set; an empty list gives
        // "".
        if (i + 1 < n || FTrailingLineBreak) out += FLineBreak;
    }
    return out;
}

void TStrings::SetText(const std::string& Value) {
    BeginUpdate();
    try {
        Clear();
        // With a standard break, any of CR LF, LF or CR ends a line whichever one FLineBreak
        // holds; any other FLineBreak text is matched only exactly.
        const bool standard = FLineBreak == "\r\n" || FLineBreak == "\n" || FLineBreak == "\r" || FLineBreak.empty();
        size_t pos = 0;
        while (pos < Value.size()) {
            size_t end;
            size_t next;
            if (standard) {
                end = Value.find_first_of("\r\n", pos);
                if (end == std::string::npos) {
                    end = next = Value.size();
                } else {
                    next = end + 1;
                    // CR LF is consumed as one break: "a\r\n\nb" gives "a", "", "b".
                    if (Value[end] == '\r' && next < Value.size() && Value[next] == '\n') ++next;
                }
            } else {
                end = Value.find(FLineBreak, pos);
                if (end == std::string::npos) {
                    end = next = Value.size();
                } else {
                    next = end + FLineBreak.size();
                }
            }
            // The loop ends once pos reaches the end, so "a\nb\n" gives two items, not a third
            // empty one.
            Add(Value.substr(pos, end - pos));
            pos = next;
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

std::string TStrings::DelimitedTextWith(char delim, char quote, bool strict) const {
    int n = GetCount();
    // A single empty item is written as two quote characters so that reading it back gives one
    // empty item instead of none.
    if (n == 1 && Get(0).empty()) return std::string(2, quote);
    std::string out;
    for (int i = 0; i < n; ++i) {
        std::string s = Get(i);
        bool needQuote = false;
        for (char c : s) {
            auto u = static_cast<unsigned char>(c);
            // Quoting is needed for a quote character or the delimiter, and outside strict mode
            // for any byte up to space; inner quotes are doubled, so a"b becomes "a""b".
            if (c == quote || c == delim || (!strict && u <= ' ')) {
                needQuote = true;
                break;
            }
        }
        if (needQuote) {
            std::string q(1, quote);
            for (char c : s) {
                q += c;
                if (c == quote) q += c;
            }
            q += quote;
            s = q;
        }
        if (i > 0) out += delim;
        out += s;
    }
    return out;
}

void TStrings::SetDelimitedTextWith(const std::string& Value, char delim, char quote, bool strict) {
    auto isBlank = [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u >= 1 && u <= ' ';
    };
    BeginUpdate();
    try {
        Clear();
        size_t p = 0;
        const size_t n = Value.size();
        // Blanks here are bytes 1 to 32; a NUL byte is not skipped.
        if (!strict)
            while (p < n && isBlank(Value[p])) ++p;
        while (p < n) {
            std::string s;
            // A quoted item runs to its closing quote, a doubled quote giving one; text right
            // after the closing quote starts a new item, so "ab"cd gives ab and cd; an unclosed
            // quote takes the rest.
            if (Value[p] == quote) {
                ++p;
                while (p < n) {
                    if (Value[p] == quote) {
                        if (p + 1 < n && Value[p + 1] == quote) {
                            s += quote;
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    s += Value[p++];
                }
            } else {
                size_t start = p;
                while (p < n && Value[p] != delim && (strict || static_cast<unsigned char>(Value[p]) > ' ')) ++p;
                s = Value.substr(start, p - start);
            }
            Add(s);
            if (!strict)
                while (p < n && isBlank(Value[p])) ++p;
            if (p < n && Value[p] == delim) {
                // A delimiter as the last character adds a final empty item ("a," gives "a", "");
                // between two delimiters the scan above yields an empty item ("a,,b" gives a, "",
                // b).
                if (p + 1 == n) Add("");
                do {
                    ++p;
                } while (!strict && p < n && isBlank(Value[p]));
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

std::string TStrings::DelimitedText() const { return DelimitedTextWith(FDelimiter, FQuoteChar, FStrictDelimiter); }
void TStrings::SetDelimitedText(const std::string& Value) {
    SetDelimitedTextWith(Value, FDelimiter, FQuoteChar, FStrictDelimiter);
}
// Comma text always uses ',', '"' and non-strict parsing, whatever the list's delimiter settings.
std::string TStrings::CommaText() const { return DelimitedTextWith(',', '"', false); }
void TStrings::SetCommaText(const std::string& Value) { SetDelimitedTextWith(Value, ',', '"', false); }

void TStrings::LoadFromStream(std::istream& Stream) {
    std::string data((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
    auto byteAt = [&data](size_t i) { return static_cast<unsigned char>(data[i]); };
    // A UTF-8 mark is dropped and UTF-16LE text with its mark is converted to UTF-8 (an odd final
    // byte is ignored); any other data is taken as bytes.
    if (data.size() >= 3 && byteAt(0) == 0xEF && byteAt(1) == 0xBB && byteAt(2) == 0xBF) {
        data.erase(0, 3);
    } else if (data.size() >= 2 && byteAt(0) == 0xFF && byteAt(1) == 0xFE) {
        // UTF-16LE with its mark.
        std::u16string units;
        for (size_t i = 2; i + 1 < data.size(); i += 2)
            units.push_back(static_cast<char16_t>(byteAt(i) | (byteAt(i + 1) << 8)));
        data = utf16ToUtf8(units);
    }
    BeginUpdate();
    try {
        SetText(data);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::LoadFromFile(const std::string& FileName) {
    // Binary mode hands CR LF to SetText unchanged.
    std::ifstream in(FileName, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot open file \"" + FileName + "\"");
    LoadFromStream(in);
}

void TStrings::SaveToStream(std::ostream& Stream) const {
    std::string t = Text();
    Stream.write(t.data(), static_cast<std::streamsize>(t.size()));
}

void TStrings::SaveToFile(const std::string& FileName) const {
    // The text is written with FLineBreak between items and no byte-order mark.
    std::ofstream out(FileName, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Cannot create file \"" + FileName + "\"");
    SaveToStream(out);
    out.flush();
    // Checked after flush so a failed write is reported, not only a failed open.
    if (!out) throw std::runtime_error("Cannot write file \"" + FileName + "\"");
}

// ------------------------------------------------------------- TStringList

TStringList::~TStringList() {
    OnChange = nullptr;
    OnChanging = nullptr;
    // When the list owns its objects, each stored pointer is deleted.
    if (FOwnsObjects)
        for (Item& it : FList) delete it.Obj;
}

void TStringList::Changed() {
    // Inside an update nothing fires; EndUpdate fires one Changed at the end.
    if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
    if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::SetUpdateState(bool Updating) {
    if (Updating)
        Changing();
    else
        Changed();
}

std::string TStringList::Get(int Index) const {
    // Error throws, so the element access below never runs with a bad index.
    if (Index < 0 || Index >= GetCount()) Error(kIndexError, Index);
    return FList[static_cast<size_t>(Index)].S;
}

TObject* TStringList::GetObject(int Index) const {
    if (Index < 0 || Index >= GetCount()) Error(kIndexError, Index);
    return FList[static_cast<size_t>(Index)].Obj;
}

void TStringList::Put(int Index, const std::string& S) {
    // Replacing a string in a sorted list is refused, as it could break the order Find relies on.
    if (FSorted) Error(kSortedError, 0);
    if (Index < 0 || Index >= GetCount()) Error(kIndexError, Index);
    Changing();
    FList[static_cast<size_t>(Index)].S = S;
    Changed();
}

void TStringList::PutObject(int Index, TObject* AObject) {
    if (Index < 0 || Index >= GetCount()) Error(kIndexError, Index);
    Changing();
    FList[static_cast<size_t>(Index)].Obj = AObject;
    Changed();
}

void TStringList::Grow() {
    // Capacity up to 8 grows by 4, up to 64 by 16, beyond that by a quarter: 0, 4, 8, 12, 28, 44,
    // 60, 76, 95.
    int delta = FCapacity > 64 ? FCapacity / 4 : (FCapacity > 8 ? 16 : 4);
    SetCapacity(FCapacity + delta);
}

void TStringList::SetCapacity(int NewCapacity) {
    // A capacity below the item count is refused.
    if (NewCapacity < GetCount()) Error(kCapacityError, NewCapacity);
    FCapacity = NewCapacity;
    FList.reserve(static_cast<size_t>(NewCapacity));
}

// No sorted or range checks here; InsertObject and AddObject make them before calling.
void TStringList::InsertItem(int Index, const std::string& S, TObject* AObject) {
    Changing();
    if (GetCount() == FCapacity) Grow();
    FList.insert(FList.begin() + Index, Item{S, AObject});
    Changed();
}

void TStringList::Insert(int Index, const std::string& S) { InsertObject(Index, S, nullptr); }

void TStringList::InsertObject(int Index, const std::string& S, TObject* AObject) {
    if (FSorted) Error(kSortedError, 0);
    // Index may equal the count, which appends.
    if (Index < 0 || Index > GetCount()) Error(kIndexError, Index);
    InsertItem(Index, S, AObject);
}

int TStringList::Add(const std::string& S) { return AddObject(S, nullptr); }

// Unsorted lists append. Sorted lists insert at Find's position so order holds; for an existing
// string dupIgnore returns its index without adding, dupError throws, and dupAccept inserts
// another copy.
int TStringList::AddObject(const std::string& S, TObject* AObject) {
    int index;
    if (!FSorted) {
        index = GetCount();
    } else if (Find(S, index)) {
        if (FDuplicates == TDuplicates::dupIgnore) return index;
        if (FDuplicates == TDuplicates::dupError) Error(kDuplicateError, 0);
    }
    InsertItem(index, S, AObject);
    return index;
}

void TStringList::Delete(int Index) {
    if (Index < 0 || Index >= GetCount()) Error(kIndexError, Index);
    Changing();
    TObject* obj = FList[static_cast<size_t>(Index)].Obj;
    FList.erase(FList.begin() + Index);
    // The owned object is deleted only after its item has left the vector.
    if (FOwnsObjects) delete obj;
    Changed();
}

void TStringList::Clear() {
    if (FList.empty()) return;
    Changing();
    // The items are moved out first, so the list is already empty while owned objects are deleted;
    // an empty list fires no notifications.
    std::vector<Item> old;
    old.swap(FList);
    FCapacity = 0;
    if (FOwnsObjects)
        for (Item& it : old) delete it.Obj;
    Changed();
}

void TStringList::Assign(const TPersistent& Source) {
    // Strings and text settings come from the base; case sensitivity, duplicates and sorting are
    // copied afterwards, only from another TStringList.
    TStrings::Assign(Source);
    if (auto* src = dynamic_cast<const TStringList*>(&Source)) {
        FCaseSensitive = src->FCaseSensitive;
        FDuplicates = src->FDuplicates;
        FSorted = src->FSorted;
    }
}

void TStringList::ExchangeItems(int Index1, int Index2) {
    // No checks and no notifications; the sort uses this for each exchange.
    std::swap(FList[static_cast<size_t>(Index1)], FList[static_cast<size_t>(Index2)]);
}

void TStringList::Exchange(int Index1, int Index2) {
    if (Index1 < 0 || Index1 >= GetCount()) Error(kIndexError, Index1);
    if (Index2 < 0 || Index2 >= GetCount()) Error(kIndexError, Index2);
    Changing();
    ExchangeItems(Index1, Index2);
    Changed();
}

int TStringList::CompareStrings(const std::string& S1, const std::string& S2) const {
    return FCaseSensitive ? CompareStrAscii(S1, S2) : CompareTextAscii(S1, S2);
}

bool TStringList::Find(const std::string& S, int& Index) const {
    bool result = false;
    // Binary search, meaningful only on a list sorted with this CompareStrings. Without dupAccept
    // the first match found ends the search; with dupAccept it goes on leftwards to the first
    // equal item (a, b, b, c for "b" gives 1). With no match Index is the insertion point: "bb" in
    // a, b, c gives 2.
    int l = 0, h = GetCount() - 1;
    while (l <= h) {
        int i = (l + h) / 2;
        int c = CompareStrings(FList[static_cast<size_t>(i)].S, S);
        if (c < 0) {
            l = i + 1;
        } else {
            h = i - 1;
            if (c == 0) {
                result = true;
                if (FDuplicates != TDuplicates::dupAccept) l = i;
            }
        }
    }
    Index = l;
    return result;
}

int TStringList::IndexOf(const std::string& S) const {
    // An unsorted list falls back to the linear search.
    if (!FSorted) return TStrings::IndexOf(S);
    int index;
    return Find(S, index) ? index : -1;
}

void TStringList::QuickSort(int L, int R, const std::function<int(TStringList&, int, int)>& Compare) {
    quickSortRange(
        L, R, [&](int32_t a, int32_t b) { return Compare(*this, a, b); },
        [&](int32_t a, int32_t b) { ExchangeItems(a, b); });
}

void TStringList::CustomSort(const std::function<int(TStringList&, int, int)>& Compare) {
    // A sorted list is left as it is, and fewer than two items need no sort; the whole sort fires
    // one Changing/Changed pair.
    if (FSorted || GetCount() <= 1) return;
    Changing();
    QuickSort(0, GetCount() - 1, Compare);
    Changed();
}

void TStringList::Sort() {
    CustomSort([](TStringList& list, int a, int b) {
        return list.CompareStrings(list.FList[static_cast<size_t>(a)].S, list.FList[static_cast<size_t>(b)].S);
    });
}

void TStringList::SetSorted(bool Value) {
    if (FSorted == Value) return;
    // Sort runs before FSorted is set because CustomSort does nothing on a sorted list; turning
    // sorting off keeps the current order.
    if (Value) Sort();
    FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
    if (FCaseSensitive == Value) return;
    FCaseSensitive = Value;
    // The order under the old comparison may not hold under the new one, so a sorted list is
    // sorted again.
    if (FSorted) {
        SetSorted(false);
        SetSorted(true);
    }
}

}  // namespace quor
