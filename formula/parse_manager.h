#pragma once
// The store of formula texts with their compiled forms: each entry is a text
// and an expression item, a fixed value or a script with flags that say
// whether its last result may be reused. It answers the value of a text,
// compiling it on first use; folds expressions that reduce to a constant;
// saves every expression with its value to a text file ("text = value" a
// line) and loads such a file back. Also the process-wide text-file slots
// that saving and loading use.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "formula/connector.h"
#include "formula/fast_list.h"
#include "formula/parser_errors.h"
#include "formula/script_caches.h"

namespace quor {

enum TItemFlag : uint8_t { ifExecuteOK = 0, ifOptimizeOK = 1, ifPermanentExecute = 2, ifLock = 3 };
using TItemFlags = uint8_t;  // set of TItemFlag bits
constexpr TItemFlags ItemFlagBit(TItemFlag F) { return static_cast<TItemFlags>(1u << F); }

class TItem : public TObject {
public:
    std::string ClassName() const override { return "TItem"; }
    TCommonItem Item;
    TItemFlags Flags = 0;
    bool Has(TItemFlag F) const { return (Flags & ItemFlagBit(F)) != 0; }
    void Include(TItemFlag F) { Flags = static_cast<TItemFlags>(Flags | ItemFlagBit(F)); }
};

class EParseManagerError : public EParserError {
public:
    using EParserError::EParserError;
};

class TParseManager : public TPlugin {
public:
    explicit TParseManager(TComponent* AOwner = nullptr);
    ~TParseManager() override;
    std::string ClassName() const override { return "TParseManager"; }

    virtual EParseManagerError CreateError(const std::string& Msg) const;
    virtual EParseManagerError CreateErrorFmt(std::string_view Msg, const std::vector<std::string>& Args) const;
    virtual void FreeItem(TItem* Item);
    virtual void Uncompile(int32_t Count);
    virtual int32_t NextIndex();
    virtual void AppendTo(TParseManager& Target) const;
    virtual int32_t AssignValue(const std::string& Text, const std::string& Value);
    virtual int32_t AssignValue(const std::string& Text, const TValue& Value);
    virtual TItem* FindItem(const std::string& Text, std::string* ItemName = nullptr) const;
    virtual TItem* Compile(int32_t Index);
    virtual TValue AsValue(const std::string& Text);
    virtual TValue AsValue(int32_t Index);
    uint8_t AsByte(const std::string& Text) { return ConvertValue(AsValue(Text), vtByte).Unsigned8(); }
    uint8_t AsByte(int32_t Index) { return ConvertValue(AsValue(Index), vtByte).Unsigned8(); }
    int8_t AsShortint(const std::string& Text) { return ConvertValue(AsValue(Text), vtShortint).Signed8(); }
    int8_t AsShortint(int32_t Index) { return ConvertValue(AsValue(Index), vtShortint).Signed8(); }
    uint16_t AsWord(const std::string& Text) { return ConvertValue(AsValue(Text), vtWord).Unsigned16(); }
    uint16_t AsWord(int32_t Index) { return ConvertValue(AsValue(Index), vtWord).Unsigned16(); }
    int16_t AsSmallint(const std::string& Text) { return ConvertValue(AsValue(Text), vtSmallint).Signed16(); }
    int16_t AsSmallint(int32_t Index) { return ConvertValue(AsValue(Index), vtSmallint).Signed16(); }
    uint32_t AsLongword(const std::string& Text) { return ConvertValue(AsValue(Text), vtLongword).Unsigned32(); }
    uint32_t AsLongword(int32_t Index) { return ConvertValue(AsValue(Index), vtLongword).Unsigned32(); }
    int32_t AsInteger(const std::string& Text) { return ConvertValue(AsValue(Text), vtInteger).Signed32(); }
    int32_t AsInteger(int32_t Index) { return ConvertValue(AsValue(Index), vtInteger).Signed32(); }
    int64_t AsInt64(const std::string& Text) { return ConvertValue(AsValue(Text), vtInt64).Signed64(); }
    int64_t AsInt64(int32_t Index) { return ConvertValue(AsValue(Index), vtInt64).Signed64(); }
    float AsSingle(const std::string& Text) { return ConvertValue(AsValue(Text), vtSingle).Float32(); }
    float AsSingle(int32_t Index) { return ConvertValue(AsValue(Index), vtSingle).Float32(); }
    double AsDouble(const std::string& Text) { return ConvertValue(AsValue(Text), vtDouble).Float64(); }
    double AsDouble(int32_t Index) { return ConvertValue(AsValue(Index), vtDouble).Float64(); }
    long double AsExtended(const std::string& Text) { return ConvertValue(AsValue(Text), vtExtended).Float80(); }
    long double AsExtended(int32_t Index) { return ConvertValue(AsValue(Index), vtExtended).Float80(); }
    bool AsBoolean(const std::string& Text) { return AsByte(Text) != 0; }
    bool AsBoolean(int32_t Index) { return AsByte(Index) != 0; }
    std::string AsString(const std::string& Text) { return ValueToStr(AsValue(Text)); }
    std::string AsString(int32_t Index) { return ValueToStr(AsValue(Index)); }
    virtual void Optimize(int32_t Index);
    virtual void Optimize();
    virtual void Clear();
    virtual void Delete(int32_t Count);
    // False when the file cannot be opened for reading; the store is then
    // left as it was. A line is "text = value", split at its last " = ".
    virtual bool LoadFromFile(const std::string& FileName);
    // False when the file cannot be created or opened for writing.
    virtual bool SaveToFile(const std::string& FileName);

    void AssignTo(TPersistent& Dest) const override;
    void Notify(TNotifyType NotifyType, TComponent* Sender) override;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool V) { FEnabled = V; }
    bool RaiseError() const { return FRaiseError; }
    void SetRaiseError(bool V) { FRaiseError = V; }
    bool Optimization() const { return FOptimization; }
    void SetOptimization(bool V) { FOptimization = V; }
    const TValue& DefaultValue() const { return FDefaultValue; }
    void SetDefaultValue(const TValue& V) { FDefaultValue = V; }
    int32_t MaxCount() const { return FMaxCount; }
    void SetMaxCount(int32_t V) { FMaxCount = V; }
    PValue ErrorValue() const { return FErrorValue; }
    void SetErrorValue(PValue V) { FErrorValue = V; }
    TFastList& List() const { return *FList; }
    // Copies the texts of Value; entries arrive uncompiled.
    void SetList(const TStrings& Value);
    int32_t Count() const { return FList->Count(); }
    TItem* GetItem(int32_t Index) const;
    void SetParser(TParser* P) { FParser = P; }

private:
    bool FRaiseError = true;
    bool FEnabled = true;
    bool FOptimization = true;
    TValue FDefaultValue = EmptyValue;
    int32_t FMaxCount = 0;
    PValue FErrorValue = nullptr;
    std::recursive_mutex FLock;
    int32_t FCursor = 0;
    std::unique_ptr<TFastList> FList;
};

// ------------------------------------------------------------ text-file slots

// One table for the process, each slot free or holding one text file; each
// thread works through its own current slot (0 in a new thread). Taking and
// freeing slots is guarded by a lock.
int32_t NewFileSlot();
bool CloseFileSlot(int32_t Index);
bool IsFileSlot(int32_t Index);
int32_t CurrentFileSlot();
void SetCurrentFileSlot(int32_t Index);
// Mode 0: append, else create (with its folder); 1: append to an existing
// file; 2: create or overwrite (with its folder). On the current slot.
bool OpenTextFile(const std::string& FileName, int32_t Mode);
bool FlushTextFile();
bool WriteTextLine(const std::string& Text);
// The next line of the current slot's file from its start, without its line
// end; false at the end of the file.
bool ReadTextLine(std::string& Line);
bool ForceFileFolder(const std::string& FileName);
void CloseAllFileSlots();

}  // namespace quor
