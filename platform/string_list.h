#pragma once
// String lists: ordered strings, each with an optional object, with
// "name=value" access, delimited and comma text, loading from text files,
// update counting and change events. TStrings is the abstract interface every
// list offers; TStringList the plain list (optionally sorted, with a
// duplicates policy, case-insensitive by default with one fixed ASCII fold).
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"

namespace quor {

// Raised for misuse of a list: "List index out of bounds (%d)", "List
// capacity out of bounds (%d)", "Operation not allowed on sorted list",
// "String list does not allow duplicates".
class EListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Three-way comparisons: ordinal, and ordinal after folding ASCII letters
// to lower case (the one case fold of the system; names and keys are ASCII).
int CompareStrAscii(std::string_view a, std::string_view b);
int CompareTextAscii(std::string_view a, std::string_view b);
bool SameTextAscii(std::string_view a, std::string_view b);
std::string LowerCaseAscii(std::string_view s);

class TStrings : public TPersistent {
public:
    std::string ClassName() const override { return "TStrings"; }

    // --- what a concrete list supplies ---
    virtual std::string Get(int Index) const = 0;
    virtual int GetCount() const = 0;
    virtual TObject* GetObject(int Index) const;
    virtual void Put(int Index, const std::string& S);
    virtual void PutObject(int Index, TObject* AObject);
    virtual int GetCapacity() const { return GetCount(); }
    virtual void SetCapacity(int) {}
    virtual void Clear() = 0;
    virtual void Delete(int Index) = 0;
    virtual void Insert(int Index, const std::string& S) = 0;

    // --- generic operations a list may replace ---
    virtual int Add(const std::string& S);
    virtual int AddObject(const std::string& S, TObject* AObject);
    virtual void InsertObject(int Index, const std::string& S, TObject* AObject);
    virtual void AddStrings(const TStrings& Strings);
    void Assign(const TPersistent& Source) override;
    virtual void Exchange(int Index1, int Index2);
    virtual void Move(int CurIndex, int NewIndex);
    virtual int IndexOf(const std::string& S) const;
    virtual int IndexOfName(const std::string& Name) const;
    virtual int IndexOfObject(const TObject* AObject) const;
    // Case-insensitive by default; lists with a case switch override it.
    virtual int CompareStrings(const std::string& S1, const std::string& S2) const;
    // Text files: UTF-8 (a byte-order mark is skipped) or UTF-16LE with its
    // mark; lines end with CR LF, LF or CR. Saving writes UTF-8. A missing file raises
    // std::runtime_error naming it.
    virtual void LoadFromFile(const std::string& FileName);
    virtual void LoadFromStream(std::istream& Stream);
    void SaveToFile(const std::string& FileName) const;
    void SaveToStream(std::ostream& Stream) const;

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    int Count() const { return GetCount(); }
    std::string Strings(int Index) const { return Get(Index); }
    std::string operator[](int Index) const { return Get(Index); }
    TObject* Objects(int Index) const { return GetObject(Index); }
    void SetObjects(int Index, TObject* AObject) { PutObject(Index, AObject); }
    int Capacity() const { return GetCapacity(); }

    // "name=value": the name is the text before the first separator (empty
    // when there is none), the value the text after it.
    std::string Names(int Index) const;
    std::string ValueFromIndex(int Index) const;
    void SetValueFromIndex(int Index, const std::string& Value);
    std::string Values(const std::string& Name) const;
    // An empty value deletes the entry; a new name is added at the end.
    void SetValues(const std::string& Name, const std::string& Value);
    char NameValueSeparator() const { return FNameValueSeparator; }
    void SetNameValueSeparator(char C) { FNameValueSeparator = C; }

    // Every string followed by LineBreak; setting splits at CR LF, LF or CR.
    std::string Text() const;
    void SetText(const std::string& Value);
    // Items separated by Delimiter; an item holding a blank, a control
    // character (unless StrictDelimiter), the delimiter or the quote is
    // quoted with QuoteChar, inner quotes doubled. Reading splits the same way.
    std::string DelimitedText() const;
    void SetDelimitedText(const std::string& Value);
    // DelimitedText with "," and '"' and the non-strict rules.
    std::string CommaText() const;
    void SetCommaText(const std::string& Value);

    char Delimiter() const { return FDelimiter; }
    void SetDelimiter(char C) { FDelimiter = C; }
    char QuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(char C) { FQuoteChar = C; }
    const std::string& LineBreak() const { return FLineBreak; }
    void SetLineBreak(const std::string& S) { FLineBreak = S; }
    bool StrictDelimiter() const { return FStrictDelimiter; }
    void SetStrictDelimiter(bool B) { FStrictDelimiter = B; }
    bool TrailingLineBreak() const { return FTrailingLineBreak; }
    void SetTrailingLineBreak(bool B) { FTrailingLineBreak = B; }

    // Raises EListError with the message, "%d" replaced by Data.
    [[noreturn]] static void Error(const std::string& Msg, int Data);

protected:
    // Called when the update depth leaves 0 (true) and comes back to it (false).
    virtual void SetUpdateState(bool) {}

private:
    std::string DelimitedTextWith(char delim, char quote, bool strict) const;
    void SetDelimitedTextWith(const std::string& Value, char delim, char quote, bool strict);

    int FUpdateCount = 0;
    char FNameValueSeparator = '=';
    char FDelimiter = ',';
    char FQuoteChar = '"';
    std::string FLineBreak = "\r\n";
    bool FStrictDelimiter = false;
    bool FTrailingLineBreak = true;
};

class TStringList : public TStrings {
public:
    TStringList() = default;
    explicit TStringList(bool OwnsObjects) : FOwnsObjects(OwnsObjects) {}
    ~TStringList() override;
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;

    std::string ClassName() const override { return "TStringList"; }

    std::string Get(int Index) const override;
    int GetCount() const override { return static_cast<int>(FList.size()); }
    TObject* GetObject(int Index) const override;
    void Put(int Index, const std::string& S) override;
    void PutObject(int Index, TObject* AObject) override;
    int GetCapacity() const override { return FCapacity; }
    void SetCapacity(int NewCapacity) override;
    void Clear() override;
    void Delete(int Index) override;
    void Insert(int Index, const std::string& S) override;
    void InsertObject(int Index, const std::string& S, TObject* AObject) override;
    int Add(const std::string& S) override;
    int AddObject(const std::string& S, TObject* AObject) override;
    void Assign(const TPersistent& Source) override;
    void Exchange(int Index1, int Index2) override;
    int IndexOf(const std::string& S) const override;
    int CompareStrings(const std::string& S1, const std::string& S2) const override;

    // Binary search of a sorted list: true when found; Index is the position
    // found or where S would be inserted.
    virtual bool Find(const std::string& S, int& Index) const;
    virtual void Sort();
    virtual void CustomSort(const std::function<int(TStringList&, int, int)>& Compare);

    bool Sorted() const { return FSorted; }
    void SetSorted(bool Value);
    TDuplicates Duplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value);
    bool OwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    void SetUpdateState(bool Updating) override;
    virtual void Changed();
    virtual void Changing();

private:
    struct Item {
        std::string S;
        TObject* Obj = nullptr;
    };
    void InsertItem(int Index, const std::string& S, TObject* AObject);
    void Grow();
    void QuickSort(int L, int R, const std::function<int(TStringList&, int, int)>& Compare);
    void ExchangeItems(int Index1, int Index2);

    std::vector<Item> FList;
    int FCapacity = 0;
    bool FSorted = false;
    bool FCaseSensitive = false;
    bool FOwnsObjects = false;
    TDuplicates FDuplicates = TDuplicates::dupIgnore;
};

}  // namespace quor
