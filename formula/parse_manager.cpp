/*
 * Keeps a list of formula texts, each paired with a TItem that holds either a fixed number or a
 * compiled script with reuse flags, and answers their values through AsValue. Compile builds a
 * text's item on first use, and Optimize may fold it into a number. Later calls either rerun the
 * script or reuse its stored result, depending on ifExecuteOK, ifPermanentExecute and ifLock. With
 * a positive MaxCount the list works as a bounded cache that recycles entries round-robin through
 * FCursor once full. SaveToFile and LoadFromFile work through a per-thread current text-file slot
 * in a process-wide table, and ScopedFileSlot gives each call a slot of its own.
 */
#include "formula/parse_manager.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "formula/parser.h"
#include "formula/scanner.h"
#include "platform/numtext.h"
#include "platform/paths.h"

namespace quor {

namespace {

// Byte length of the smallest whole script: its header, one term head and one number item.
// isConstantScript compares a script against it.
constexpr int32_t kConstantScriptSize = kScriptHeaderSize + kTermHeadSize + kNumberItemSize;

// A whole script of one term holding one number.
bool isConstantScript(const TByteDynArray& S) {
    // All four checks must hold: the byte length, the size recorded inside the script, the header
    // size recorded inside it, and an icNumber item right after the single term head. Anything
    // longer, such as a term with an operator, fails the first check.
    return static_cast<int32_t>(S.size()) == kConstantScriptSize &&
           ReadInt32At(S, kScriptSizeOffset) == kConstantScriptSize &&
           ReadInt32At(S, kHeaderSizeOffset) == kScriptHeaderSize &&
           ReadInt32At(S, kScriptHeaderSize + kTermHeadSize) == icNumber;
}

// Values in the store's file are written and read with "." whatever
// SetDecimalSeparator has made of the engine's number format: the file is
// the program's, and the program's files keep ".".
std::string fileText(const TValue& V) {
    // Floating values go through formatGeneral with '.'; integers and other types use ValueToStr.
    if (IsFloatType(V.ValueType)) return formatGeneral(ValueAsExtended(V), '.');
    return ValueToStr(V);
}

// Tries an integer first, so "3" stays an integer type; any other text that parses with '.' as
// separator, such as "2.5", becomes a floating value. It returns false for text that is neither,
// which LoadFromFile then stores as text, and V is left untouched in that case.
bool fileValue(const std::string& Text, TValue& V) {
    TValue t;
    if (TryStrToValue(Text, t) && IsIntegerType(t.ValueType)) {
        V = t;
        return true;
    }
    if (auto f = parseLongDouble(Text, '.')) {
        V = EmptyValue;
        SetValue(V, *f);
        return true;
    }
    return false;
}

}  // namespace

TParseManager::TParseManager(TComponent* AOwner) : TPlugin(AOwner), FList(std::make_unique<TFastList>()) {
    FList->SetIndexTypes(ttAll);
}

// Destroying marks the teardown before Disconnect, and Clear then frees the items the list owns.
TParseManager::~TParseManager() {
    Destroying();
    Disconnect();
    Clear();
}

EParseManagerError TParseManager::CreateError(const std::string& Msg) const { return EParseManagerError(Msg); }

EParseManagerError TParseManager::CreateErrorFmt(std::string_view Msg, const std::vector<std::string>& Args) const {
    return EParseManagerError(FormatMessage(Msg, Args));
}

// An out-of-range index gives nullptr, just like an entry that has not been compiled, so callers
// handle both cases the same way.
TItem* TParseManager::GetItem(int32_t Index) const {
    if (Index < 0 || Index >= Count()) return nullptr;
    return static_cast<TItem*>(FList->Objects(Index));
}

// Each item belongs to the list slot holding it; the paths that drop or replace a slot's object
// free it here first.
void TParseManager::FreeItem(TItem* Item) { delete Item; }

// Frees the compiled items of the first Count entries but keeps their texts, so each is compiled
// again on its next AsValue. A Count larger than the list is cut to its size; zero or a negative
// Count does nothing.
void TParseManager::Uncompile(int32_t Count) {
    const int32_t n = std::min(Count, this->Count());
    for (int32_t i = 0; i < n; ++i) {
        FreeItem(GetItem(i));
        FList->PutObject(i, nullptr);
    }
}

// Picks the round-robin victim for a full cache: it returns FCursor and moves it on, wrapping to 0
// when it falls outside the list. With three entries the calls give 0, 1, 2, 0.
int32_t TParseManager::NextIndex() {
    if (FCursor < 0 || FCursor >= Count()) FCursor = 0;
    return FCursor++;
}

// Copies only entries whose text the target lacks, giving each its own copy of the item so neither
// manager frees the other's. Entries already in the target keep the target's item.
void TParseManager::AppendTo(TParseManager& Target) const {
    if (&Target == this) return;
    for (int32_t i = 0; i < Count(); ++i) {
        const std::string text = FList->Strings(i);
        if (Target.FList->IndexOf(text) >= 0) continue;
        const TItem* it = GetItem(i);
        Target.FList->AddObject(text, it ? new TItem(*it) : nullptr);
    }
}

// Another manager is emptied first and then filled, so it ends with exactly this one's entries;
// any other destination is handed to TPlugin.
void TParseManager::AssignTo(TPersistent& Dest) const {
    if (auto* target = dynamic_cast<TParseManager*>(&Dest)) {
        if (target == this) return;
        target->Clear();
        AppendTo(*target);
        return;
    }
    TPlugin::AssignTo(Dest);
}

void TParseManager::SetList(const TStrings& Value) {
    // Only the texts: objects of another list are no expression items.
    Clear();
    for (int i = 0; i < Value.Count(); ++i) FList->Add(Value.Strings(i));
}

// Looks the text up with CommonIndexOf. A found entry has its text replaced by Value; otherwise
// Value is added as a new entry. Either way that entry is recompiled at once, so with RaiseError
// set a bad Value throws here.
int32_t TParseManager::AssignValue(const std::string& Text, const std::string& Value) {
    int32_t i = CommonIndexOf(*FList, Text, false, nullptr);
    if (i >= 0)
        FList->Put(i, Value);
    else
        i = FList->Add(Value);
    Compile(i);
    return i;
}

// Stores a fixed number without compiling. A found entry gets an item if it has none, and its
// value is overwritten; otherwise a new entry is added under the cleaned name that CommonIndexOf
// gives back.
int32_t TParseManager::AssignValue(const std::string& Text, const TValue& Value) {
    std::string clean;
    int32_t i = CommonIndexOf(*FList, Text, false, &clean);
    if (i >= 0) {
        TItem* it = GetItem(i);
        if (!it) {
            it = new TItem;
            FList->PutObject(i, it);
        }
        CommonSetNumber(it->Item, Value);
        return i;
    }
    auto* it = new TItem;
    CommonSetNumber(it->Item, Value);
    return FList->AddObject(clean, it);
}

// Returns nullptr both when the text is absent and when its entry is not compiled yet.
TItem* TParseManager::FindItem(const std::string& Text, std::string* ItemName) const {
    return GetItem(CommonIndexOf(*FList, Text, false, ItemName));
}

// Recompiles one entry from scratch. The old item is freed and a fresh one is put in the slot
// before parsing, so the slot never points at freed memory even if parsing throws. It returns
// nullptr when there is no parser or the index is out of range.
TItem* TParseManager::Compile(int32_t Index) {
    if (!CheckParser() || Index < 0 || Index >= Count()) return nullptr;
    FreeItem(GetItem(Index));
    auto* it = new TItem;
    FList->PutObject(Index, it);
    try {
        // Texts are kept trimmed so that each finds its own entry again.
        std::string text = trim(FList->Strings(Index));
        // A leading '!' marks the entry as locked: the mark is removed from the stored text, and
        // ifLock makes the script run on every AsValue and keeps Optimize from folding it. "! a+1"
        // is kept as "a+1".
        if (!text.empty() && text.front() == '!') {
            text = trim(text.substr(1));
            it->Include(ifLock);
        }
        if (text != FList->Strings(Index)) FList->Put(Index, text);
        FParser->StringToScript(text, it->Item.Script);
        if (FOptimization) Optimize(Index);
        return GetItem(Index);
    } catch (...) {
        if (FErrorValue) {
            CommonSetNumber(it->Item, *FErrorValue);
        } else {
            FList->PutObject(Index, nullptr);
            FreeItem(it);
            it = nullptr;
        }
        if (FRaiseError) throw;
        return it;
    }
}

// With the store disabled or MaxCount at zero or below, the text is parsed and run once and
// nothing is kept. Otherwise, under FLock, an unknown text takes a new entry while the list is
// below MaxCount, or else replaces the entry NextIndex picks, whose item is freed first. Example:
// with MaxCount 2 and "a" and "b" stored, asking for "c" overwrites entry 0 and moves the cursor
// to 1.
TValue TParseManager::AsValue(const std::string& Text) {
    if (!CheckParser()) return EmptyValue;
    if (!FEnabled || FMaxCount <= 0) {
        TByteDynArray script;
        FParser->StringToScript(Text, script);
        if (FOptimization) FParser->Optimize(script);
        return *FParser->ExecuteOnce(script);
    }
    std::lock_guard<std::recursive_mutex> guard(FLock);
    int32_t i = CommonIndexOf(*FList, Text, false, nullptr);
    if (i < 0) {
        const std::string text = trim(Text);
        if (Count() < FMaxCount) {
            i = FList->Add(text);
        } else {
            i = NextIndex();
            FreeItem(GetItem(i));
            FList->PutObject(i, nullptr);
            FList->Put(i, text);
        }
        Compile(i);
    }
    return AsValue(i);
}

// Numbers come straight from the item. A script with ifExecuteOK set and neither
// ifPermanentExecute nor ifLock returns the value held at kValueOffset in its bytes; any other
// script is executed. With the store disabled, the entry's text is evaluated afresh.
TValue TParseManager::AsValue(int32_t Index) {
    if (Index < 0 || Index >= Count()) return EmptyValue;
    if (!FEnabled || !CheckParser()) return AsValue(FList->Strings(Index));
    TItem* it = GetItem(Index);
    if (!it) it = Compile(Index);
    if (!it) return EmptyValue;
    switch (it->Item.ItemType) {
        case itNumber: return it->Item.Value;
        case itScript: {
            // Decided once, before the first run: a script that ParseHelper does not count as
            // optimizable is marked for permanent execution, so it runs on every call instead of
            // its last result being reused.
            if (!it->Has(ifExecuteOK) && !it->Has(ifLock) && !it->Item.Script.empty() &&
                !ParseHelper().Optimizable(it->Item.Script.data(), FParser->FData()))
                it->Include(ifPermanentExecute);
            TValue r;
            if (!it->Has(ifExecuteOK) || it->Has(ifPermanentExecute) || it->Has(ifLock))
                r = *FParser->Execute(it->Item.Script);
            else
                r = ReadValue(it->Item.Script.data() + kValueOffset);
            it->Include(ifExecuteOK);
            return r;
        }
        // Any other item type is settled here. Without a script the item becomes a number; with
        // one it becomes a script, and the call repeats once to take the script branch.
        default:
            if (it->Item.Script.empty()) {
                it->Item.ItemType = itNumber;
                return it->Item.Value;
            }
            it->Item.ItemType = itScript;
            return AsValue(Index);
    }
}

// Folds each item at most once, guarded by ifOptimizeOK. After the parser optimizes the script, an
// unlocked script that has been reduced to a single number is executed once and the item becomes
// that itNumber. A locked item stays a script.
void TParseManager::Optimize(int32_t Index) {
    if (!CheckParser() || Index < 0 || Index >= Count()) return;
    TItem* it = GetItem(Index);
    if (!it) it = Compile(Index);
    if (!it || it->Has(ifOptimizeOK)) return;
    if (it->Item.ItemType != itNumber) {
        FParser->Optimize(it->Item.Script);
        if (!it->Has(ifLock) && isConstantScript(it->Item.Script)) {
            const TValue v = *FParser->Execute(it->Item.Script);
            CommonSetNumber(it->Item, v);
        } else {
            it->Item.ItemType = itScript;
        }
    }
    it->Include(ifOptimizeOK);
}

void TParseManager::Optimize() {
    for (int32_t i = 0; i < Count(); ++i) Optimize(i);
}

// FCursor goes back to 0, so a refilled cache starts recycling from the first entry.
void TParseManager::Clear() {
    for (int32_t i = 0; i < Count(); ++i) FreeItem(GetItem(i));
    FList->Clear();
    FCursor = 0;
}

// Removes the first Count entries and frees each item; the remaining entries move down to start at
// index 0.
void TParseManager::Delete(int32_t Count) {
    const int32_t n = std::min(Count, this->Count());
    for (int32_t k = 0; k < n; ++k) {
        FreeItem(GetItem(0));
        FList->Delete(0);
    }
}

// ntCompile drops every compiled item but keeps the texts, so scripts are rebuilt on next use;
// ntDisconnect detaches the manager.
void TParseManager::Notify(TNotifyType NotifyType, TComponent*) {
    if (NotifyType == ntDisconnect)
        Disconnect();
    else if (NotifyType == ntCompile)
        Uncompile(Count());
}

namespace {

// A text-file slot of its own for one save or load, closed and the previous
// current slot restored however the call ends.
class ScopedFileSlot {
public:
    // slot_ is declared first, so the new slot is taken before the previous current slot is read,
    // and then made current.
    ScopedFileSlot() : slot_(NewFileSlot()), previous_(CurrentFileSlot()) { SetCurrentFileSlot(slot_); }
    // Closing before restoring ends the call's file on every exit, including an exception out of
    // SaveToFile or LoadFromFile.
    ~ScopedFileSlot() {
        CloseFileSlot(slot_);
        SetCurrentFileSlot(previous_);
    }
    ScopedFileSlot(const ScopedFileSlot&) = delete;
    ScopedFileSlot& operator=(const ScopedFileSlot&) = delete;

private:
    int32_t slot_, previous_;
};

}  // namespace

// Mode 2 creates or overwrites the file. Each line is the entry's text, " = " and its value
// written with '.'; AsValue may compile or run entries along the way. A failed write throws, the
// catch flushes what was written before rethrowing, and ScopedFileSlot closes the file either way.
bool TParseManager::SaveToFile(const std::string& FileName) {
    const ScopedFileSlot slot;
    if (!OpenTextFile(FileName, 2)) return false;
    try {
        for (int32_t i = 0; i < Count(); ++i) {
            const std::string line = FList->Strings(i) + " = " + fileText(AsValue(i));
            if (!WriteTextLine(line)) throw EParseManagerError("Cannot write to \"" + FileName + "\"");
        }
    } catch (...) {
        FlushTextFile();
        throw;
    }
    return FlushTextFile();
}

bool TParseManager::LoadFromFile(const std::string& FileName) {
    const ScopedFileSlot slot;
    if (!OpenTextFile(FileName, 1)) return false;
    // Only now that the file is open is the old content given up.
    Clear();
    std::string line;
    while (ReadTextLine(line)) {
        // The value is a number or a name, never holding " = "; the text
        // before it may (a comparison).
        std::string name, value;
        // Splits at the last " = ", or failing that at the last '='. "a = b = 3" gives the name "a
        // = b" and the value "3", and "x=4" gives "x" and "4". A line with no '=' leaves both
        // empty.
        size_t cut = line.rfind(" = ");
        size_t width = 3;
        if (cut == std::string::npos) {
            cut = line.rfind('=');
            width = 1;
        }
        if (cut != std::string::npos) {
            name = trim(std::string_view(line).substr(0, cut));
            value = trim(std::string_view(line).substr(cut + width));
        }
        TValue number;
        // A value that reads as a number is stored as fixed without compiling; any other value
        // goes through the text overload of AssignValue, which compiles.
        if (fileValue(value, number))
            AssignValue(name, number);
        else
            AssignValue(name, value);
    }
    return true;
}

// ------------------------------------------------------------ text-file slots

namespace {

// One slot's stream and the native path it was opened with; the path is used in read error
// messages.
struct TTextFile {
    std::FILE* File = nullptr;
    std::string Name;
};

// The slot table, where a null pointer marks a free slot. Its destructor closes streams still open
// when the process ends.
struct TFiles {
    std::mutex Lock;
    std::vector<std::unique_ptr<TTextFile>> Slots;
    ~TFiles() {
        for (auto& s : Slots)
            if (s && s->File) std::fclose(s->File);
    }
};

TFiles& files() {
    static TFiles table;
    return table;
}

// Per thread, starting at 0. It is only an index and names a file only while a slot exists there.
thread_local int32_t gCurrentSlot = 0;

// Returns nullptr when the index is out of range or names a freed slot.
TTextFile* currentFile() {
    TFiles& f = files();
    std::lock_guard<std::mutex> guard(f.Lock);
    if (gCurrentSlot < 0 || gCurrentSlot >= static_cast<int32_t>(f.Slots.size())) return nullptr;
    return f.Slots[static_cast<size_t>(gCurrentSlot)].get();
}

}  // namespace

// Reuses the lowest free slot, or else appends one; the returned index stays the slot's until
// CloseFileSlot frees it.
int32_t NewFileSlot() {
    TFiles& f = files();
    std::lock_guard<std::mutex> guard(f.Lock);
    for (size_t i = 0; i < f.Slots.size(); ++i)
        if (!f.Slots[i]) {
            f.Slots[i] = std::make_unique<TTextFile>();
            return static_cast<int32_t>(i);
        }
    f.Slots.push_back(std::make_unique<TTextFile>());
    return static_cast<int32_t>(f.Slots.size() - 1);
}

// Returns false for an out-of-range or free index.
bool CloseFileSlot(int32_t Index) {
    TFiles& f = files();
    std::lock_guard<std::mutex> guard(f.Lock);
    if (Index < 0 || Index >= static_cast<int32_t>(f.Slots.size()) || !f.Slots[static_cast<size_t>(Index)]) return false;
    auto& slot = f.Slots[static_cast<size_t>(Index)];
    if (slot->File && std::fclose(slot->File) != 0) {
        slot->File = nullptr;  // a failed close leaves the stream unusable; the slot stays taken
        return false;
    }
    slot.reset();
    return true;
}

// True for any index inside the table, free slots included.
bool IsFileSlot(int32_t Index) {
    TFiles& f = files();
    std::lock_guard<std::mutex> guard(f.Lock);
    return Index >= 0 && Index < static_cast<int32_t>(f.Slots.size());
}

int32_t CurrentFileSlot() { return gCurrentSlot; }
void SetCurrentFileSlot(int32_t Index) { gCurrentSlot = Index; }

// Creates every missing folder of the path. It returns false when the name has no folder part or
// the folder is not a directory afterwards; errors come back through the error code rather than as
// exceptions.
bool ForceFileFolder(const std::string& FileName) {
    const std::string folder = extractFilePath(nativePath(FileName));
    if (folder.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return !ec && std::filesystem::is_directory(folder, ec);
}

// A stream already open on the current slot is closed and the new name recorded before the mode is
// looked at. An unknown mode then returns false and leaves the slot with no stream.
bool OpenTextFile(const std::string& FileName, int32_t Mode) {
    TTextFile* t = currentFile();
    if (!t) return false;
    if (t->File) {
        std::fclose(t->File);
        t->File = nullptr;
    }
    t->Name = nativePath(FileName);
    switch (Mode) {
        case 0:
            // Mode 0 tries appending first; only when that fails is the folder made and the file
            // created.
            t->File = std::fopen(t->Name.c_str(), "ab");
            if (!t->File) {
                ForceFileFolder(t->Name);
                t->File = std::fopen(t->Name.c_str(), "wb");
            }
            break;
        case 1:
            // An existing file, writable, read from its start.
            t->File = std::fopen(t->Name.c_str(), "r+b");
            break;
        case 2:
            ForceFileFolder(t->Name);
            t->File = std::fopen(t->Name.c_str(), "wb");
            break;
        default: return false;
    }
    return t->File != nullptr;
}

bool FlushTextFile() {
    TTextFile* t = currentFile();
    return t && t->File && std::fflush(t->File) == 0;
}

// Every line ends with CR LF; an empty text writes only the line end.
bool WriteTextLine(const std::string& Text) {
    TTextFile* t = currentFile();
    if (!t || !t->File) return false;
    if (!Text.empty() && std::fwrite(Text.data(), 1, Text.size(), t->File) != Text.size()) return false;
    return std::fwrite("\r\n", 1, 2, t->File) == 2;
}

// Accepts LF, CR or CR LF as a line end: after a CR, the next byte is consumed only if it is LF
// and is otherwise pushed back. "a\r\nb" reads as "a" then "b", and a last line without a line end
// is still returned. A read error throws instead of returning false.
bool ReadTextLine(std::string& Line) {
    Line.clear();
    TTextFile* t = currentFile();
    if (!t || !t->File) return false;
    int c = std::fgetc(t->File);
    if (c == EOF) {
        if (std::ferror(t->File)) throw std::runtime_error("Cannot read \"" + t->Name + "\"");
        return false;
    }
    while (c != EOF && c != '\n' && c != '\r') {
        Line += static_cast<char>(c);
        c = std::fgetc(t->File);
    }
    if (c == '\r') {
        int d = std::fgetc(t->File);
        if (d != '\n' && d != EOF) std::ungetc(d, t->File);
    }
    if (c == EOF && std::ferror(t->File)) throw std::runtime_error("Cannot read \"" + t->Name + "\"");
    return true;
}

// Closes every stream and empties the table, so the next NewFileSlot starts again at 0.
void CloseAllFileSlots() {
    TFiles& f = files();
    std::lock_guard<std::mutex> guard(f.Lock);
    for (auto& s : f.Slots)
        if (s && s->File) std::fclose(s->File);
    f.Slots.clear();
}

}  // namespace quor
