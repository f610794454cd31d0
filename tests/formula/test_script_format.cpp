/*
 * Checks the byte layout of compiled formula scripts and the tables around them. ValueToScript
 * turns a value into a bare term or a whole script, and AssembleScript joins terms, optionally
 * folding constant terms into one. When an inner script is listed, it gets an offset entry in the
 * outer script's table, and that entry shifts every later offset. Further tests cover constant
 * detection, parameter scripts, the item writers and the record builders. The last tests cover
 * preparation of the function and type tables, which orders them by name length, with the function
 * table writing each record's index to its owner, and priority sorting of event lists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/event_list.h"
#include "formula/parser_errors.h"
#include "formula/script_format.h"

using namespace quor;

namespace {

// Renders bytes as lowercase hex, high nibble first and two characters per byte, so byte 44
// becomes "2c". The tests then compare whole layouts as one string.
std::string hex(const TByteDynArray& b) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (uint8_t x : b) {
        s += d[x >> 4];
        s += d[x & 15];
    }
    return s;
}

// The type table of a fresh parser: "String" and the ten numeric types, with
// "Integer" (handle 5) as the default type.
struct Types {
    TTypeData data;
    int32_t handles[11] = {};
    Types() {
        const std::pair<const char*, TValueType> names[] = {
            {"String", vtUnknown}, {"Shortint", vtShortint}, {"Byte", vtByte},     {"Smallint", vtSmallint},
            {"Word", vtWord},     {"Integer", vtInteger},   {"Longword", vtLongword}, {"Int64", vtInt64},
            {"Single", vtSingle}, {"Double", vtDouble},     {"Extended", vtExtended}};
        // The tests treat the record position as the type handle: String 0, Shortint 1, Byte 2,
        // Smallint 3, Integer 5, Int64 7, Double 9 and Extended 10.
        int i = 0;
        for (auto& n : names) {
            AddTypeRecord(data, MakeType(n.first, &handles[i], n.second));
            ++i;
        }
    }
    // The returned value holds the address of data, so it is only usable while this Types object
    // lives. 5 is the Integer record, used as the default.
    TParserTypes parser() { return TParserTypes{&data, 5}; }
};

// A term holding one function item (a bound variable such as "a", handle 44).
TByteDynArray functionTerm(int32_t handle) {
    // Starts from a zeroed head that the size word written last must cover. The head is 16 bytes
    // and a function item 8, so the term is 24 bytes.
    TByteDynArray t(kTermHeadSize, 0);
    InitTermHead(t.data(), false, -1, 5);
    WriteFunctionItem(t, handle);
    // The size is written only after the item is appended, because AssembleScript refuses a term
    // whose size runs past its bytes.
    WriteInt32At(t, kTermSizeOffset, static_cast<int32_t>(t.size()));
    return t;
}

// Counts Compile calls and always reports success. The preparation test uses it to see one compile
// per real preparation and none when the table is already prepared.
struct CountingCache : TScanCache {
    int compiled = 0;
    bool Compile() override {
        ++compiled;
        return true;
    }
};

}  // namespace

// With kind 1 the result is a whole script: the 40-byte header plus one 44-byte term, which gives
// the 84 bytes in the expected hex.
TEST(ScriptFormat, ValueToScriptOfMinusSevenIsThe84ByteScript) {
    Types types;
    TByteDynArray s;
    ValueToScript(types.parser(), MakeValue(int8_t{-7}), false, 1, s);
    // Built from the layout by an independent script (python struct.pack):
    // header (Value zero, size 84, no table, header size 40), one 44-byte
    // term (Sign 1, TypeHandle 3 = Smallint) and the number 7 as a Smallint.
    EXPECT_EQ(hex(s),
              "000000000000000000000000000000000000000000000000540000000000000028000000000000002c00000001000000000000"
              "000300000000000000040000000000000007000000000000000000000000000000");
    EXPECT_TRUE(IsConstantBlock(s, 1));
    EXPECT_EQ(ValueToStr(BlockConstant(types.parser(), s, 1)), "-7");

    // Negative numbers are stored as Sign 1 and their magnitude. -128 is kept as a Smallint
    // holding 128, which a Shortint cannot hold, and an Int32 -5 is stored as an Int64.
    struct Case {
        TValue v;
        int32_t sign;
        TValueType stored;
        int32_t handle;
    } cases[] = {
        {MakeValue(int8_t{-128}), 1, vtSmallint, 3},
        {MakeValue(int8_t{0}), 0, vtShortint, 1},
        {MakeValue(uint8_t{200}), 0, vtByte, 2},
        {MakeValue(-2.5), 1, vtDouble, 9},
        {MakeValue(int32_t{-5}), 1, vtInt64, 7},
    };
    for (auto& c : cases) {
        TByteDynArray t;
        // Kind 0 with the typed flag yields a bare 44-byte term, and its item follows the 16-byte
        // head. The item code sits at offset 16 and the stored value type at byte 20.
        ValueToScript(types.parser(), c.v, true, 0, t);
        ASSERT_EQ(t.size(), 44u);
        EXPECT_EQ(ReadInt32At(t, kTermSizeOffset), 44);
        EXPECT_EQ(ReadInt32At(t, kTermSignOffset), c.sign);
        EXPECT_EQ(t[kTermTypedOffset], 1);
        EXPECT_EQ(ReadInt32At(t, kTermTypeHandleOffset), c.handle);
        EXPECT_EQ(ReadInt32At(t, 16), icNumber);
        EXPECT_EQ(t[20], c.stored);
        // Reading the block back gives the value (possibly widened).
        EXPECT_EQ(ValueToStr(BlockConstant(types.parser(), t, 0)), ValueToStr(c.v));
    }
    // The Smallint 128 of -128.
    TByteDynArray t;
    // This call form leaves the Typed byte at 0, unlike the typed calls in the loop.
    ValueToScript(types.parser(), MakeValue(int8_t{-128}), 0, t);
    EXPECT_EQ(ReadValue(t.data() + 20).Signed16(), 128);
    EXPECT_EQ(t[kTermTypedOffset], 0);
    // Kind 2 produces nothing, and the output is emptied instead of keeping the previous term.
    ValueToScript(types.parser(), MakeValue(1.0), false, 2, t);
    EXPECT_TRUE(t.empty());
    // No type of the value's type: the default handle.
    Types none;
    // One record is present, so the table is not empty, yet none of its entries matches the
    // value's type.
    none.data.TArray.resize(1);
    ValueToScript(none.parser(), MakeValue(uint8_t{1}), false, 0, t);
    EXPECT_EQ(ReadInt32At(t, kTermTypeHandleOffset), 5);
}

TEST(ScriptFormat, InnerScriptInsertion) {
    Types types;
    TByteDynArray inner;
    // An 84-byte one-term script, used below as the inner script.
    ValueToScript(types.parser(), MakeValue(uint8_t{9}), false, 1, inner);
    // A 100-byte script whose table lists one inner script at offset 60.
    TByteDynArray s(100, 0);
    WriteInt32At(s, kScriptCountOffset, 1);
    WriteInt32At(s, kScriptHeaderSize, 60);
    int32_t termStart = 44;
    // Inserting a 4-byte table slot moves every later byte by 4. The listed offset 60 becomes 64,
    // the item code lands at 100 + 4 = 104 and the inner script at 108. The caller's term start of
    // 44 is moved to 48 through the pointer.
    WriteScriptItem(s, inner, false, &termStart);
    EXPECT_EQ(ReadInt32At(s, kScriptCountOffset), 2);
    EXPECT_EQ(ReadInt32At(s, kScriptHeaderSize), 64);
    EXPECT_EQ(ReadInt32At(s, kScriptHeaderSize + 4), 108);
    EXPECT_EQ(ReadInt32At(s, 104), icScript);
    EXPECT_EQ(ReadInt32At(s, 108 + kScriptSizeOffset), 84);
    EXPECT_EQ(termStart, 48);
    EXPECT_EQ(s.size(), 100u + 4 + 4 + 84);
    // The item length counts the 4-byte code plus the 84-byte script.
    EXPECT_EQ(ItemLength(s.data() + 104), 88);

    // Into a term block nothing is listed; a parameter block never is.
    TByteDynArray block(kTermHeadSize, 0);
    // With a null term start nothing is listed, so each call only appends 88 bytes after the
    // 16-byte head. The parameter flag switches the second code to icParameter, found at 16 + 88 =
    // 104.
    WriteScriptItem(block, inner, false, nullptr);
    WriteScriptItem(block, inner, true, nullptr);
    EXPECT_EQ(block.size(), 16u + 88 + 88);
    EXPECT_EQ(ReadInt32At(block, 16), icScript);
    EXPECT_EQ(ReadInt32At(block, 104), icParameter);
}

TEST(ScriptFormat, AssembleWithAndWithoutFolding) {
    Types types;
    TByteDynArray two, three;
    // Two bare 44-byte terms. Setting Sign on three makes it subtracted when folded.
    ValueToScript(types.parser(), MakeValue(uint8_t{2}), 0, two);
    ValueToScript(types.parser(), MakeValue(uint8_t{3}), 0, three);
    WriteInt32At(three, kTermSignOffset, 1);
    TScriptArray terms{two, three, functionTerm(44)};

    TByteDynArray folded;
    AssembleScript(types.parser(), terms, folded, true);
    // The block of a kept, then one folded term: 2 - 3 = the Integer -1, stored
    // as Sign 1 and its absolute value (an Int64 1, handle 7).
    EXPECT_EQ(hex(folded),
              "0000000000000000000000000000000000000000000000006c00000000000000280000000000000018000000000000000000"
              "000005000000010000002c0000002c00000001000000000000000700000000000000070000000000000001000000000000"
              "000000000000000000");

    TByteDynArray plain;
    // Without folding, all three terms are copied as they are, so the constants keep their own
    // signs and types.
    AssembleScript(types.parser(), terms, plain, false);
    EXPECT_EQ(hex(plain),
              "000000000000000000000000000000000000000000000000980000000000000028000000000000002c000000000000000000"
              "000002000000000000000100000000000000020000000000000000000000000000002c000000010000000000000002000000"
              "0000000001000000000000000300000000000000000000000000000018000000000000000000000005000000010000002c00"
              "0000");

    // Two Byte constants sum to an Integer; an accumulator handed in joins the sum.
    TNumber acc = MakeNumber(MakeValue(uint8_t{10}), true);
    TByteDynArray s;
    AssembleScript(types.parser(), TScriptArray{two, two}, s, true, &acc);
    EXPECT_EQ(acc.Value.ValueType, vtInt64);
    EXPECT_EQ(acc.Value.Signed64(), 14);
    TNumber fresh;
    AssembleScript(types.parser(), TScriptArray{two, two}, s, true, &fresh);
    EXPECT_EQ(fresh.Value.ValueType, vtInteger);
    // Both constants fold into one term, so the result is a full 84-byte script that counts as a
    // constant block.
    EXPECT_EQ(s.size(), 84u);
    EXPECT_TRUE(IsConstantBlock(s, 1));

    // No terms: an empty script of 40 bytes.
    AssembleScript(types.parser(), TScriptArray{}, s, true);
    // With no terms only the 40-byte header is written, and both size fields report it.
    EXPECT_EQ(s.size(), 40u);
    EXPECT_EQ(ReadInt32At(s, kScriptSizeOffset), 40);
    EXPECT_EQ(ReadInt32At(s, kHeaderSizeOffset), 40);
}

TEST(ScriptFormat, AssembleListsInnerScriptsOfTheTerms) {
    Types types;
    TByteDynArray inner;
    ValueToScript(types.parser(), MakeValue(uint8_t{9}), false, 1, inner);
    // A hand-built term made of a head, a function item, a listed inner script, an unlisted
    // parameter block and a string item. Its size word is written last so that it covers all of
    // them.
    TByteDynArray group(kTermHeadSize, 0);
    WriteFunctionItem(group, 44);
    WriteScriptItem(group, inner, false, nullptr);
    WriteScriptItem(group, inner, true, nullptr);  // a parameter block: not listed
    WriteStringItem(group, "ab");
    WriteInt32At(group, kTermSizeOffset, static_cast<int32_t>(group.size()));
    TByteDynArray s;
    // The empty middle entry adds no bytes, as the offset sum below shows. Only the group's
    // non-parameter inner script is listed, which makes the count 1 and the header 40 + 4 = 44.
    AssembleScript(types.parser(), TScriptArray{functionTerm(44), TByteDynArray{}, group}, s, false);
    ASSERT_EQ(ReadInt32At(s, kScriptCountOffset), 1);
    EXPECT_EQ(ReadInt32At(s, kHeaderSizeOffset), 44);
    // 44 (header and table) + 24 (term of a) + 16 (head) + 8 (function) + 4 (code).
    EXPECT_EQ(ReadInt32At(s, kScriptHeaderSize), 96);
    EXPECT_EQ(ReadInt32At(s, 96 + kScriptSizeOffset), 84);
    // The size word of the whole script equals the number of bytes produced.
    EXPECT_EQ(ReadInt32At(s, kScriptSizeOffset), static_cast<int32_t>(s.size()));

    // An unknown item code: "Script error" and an empty result.
    TByteDynArray bad(kTermHeadSize, 0);
    // Item code 9 followed by a zero word, a code the assembler does not accept.
    AppendInteger(bad, 9);
    AppendInteger(bad, 0);
    WriteInt32At(bad, kTermSizeOffset, static_cast<int32_t>(bad.size()));
    // The prefilled output shows that a failed assembly clears it instead of leaving old bytes.
    TByteDynArray out{1, 2, 3};
    try {
        AssembleScript(types.parser(), TScriptArray{functionTerm(1), bad}, out, false);
        ADD_FAILURE();
    } catch (const EParserError& e) {
        EXPECT_STREQ(e.what(), "Script error");
    }
    EXPECT_TRUE(out.empty());
    // A term whose size runs past its bytes is refused the same way.
    TByteDynArray torn = functionTerm(1);
    // A size of 400 written into a 24-byte term.
    WriteInt32At(torn, kTermSizeOffset, 400);
    EXPECT_THROW(AssembleScript(types.parser(), TScriptArray{torn}, out, false), EParserError);
}

TEST(ScriptFormat, ConstantBlocks) {
    Types types;
    // A 44-byte term whose only item is a string of 10 characters.
    TByteDynArray str(kTermHeadSize, 0);
    // A string item of ten characters brings this term to 44 bytes, the size of a numeric term.
    // Only the item, not the size, tells the two apart for kind 0.
    WriteStringItem(str, "0123456789");
    WriteInt32At(str, kTermSizeOffset, static_cast<int32_t>(str.size()));
    ASSERT_EQ(str.size(), 44u);
    EXPECT_FALSE(IsConstantBlock(str, 0));
    EXPECT_FALSE(IsConstantBlock(TByteDynArray{}, 0));
    EXPECT_TRUE(IsConstantBlock(str, 7));  // any other kind: non-empty
    EXPECT_FALSE(IsConstantBlock(TByteDynArray{}, 7));

    TByteDynArray five;
    // A typed Byte 5 term whose Sign is then set. BlockConstant returns it as -5, widened to a
    // Smallint.
    ValueToScript(types.parser(), MakeValue(uint8_t{5}), true, 0, five);
    WriteInt32At(five, kTermSignOffset, 1);
    // BlockConstant fills this with the Typed flag and the stored value type. The -1 starting
    // values show that each slot was written.
    int32_t info[2] = {-1, -1};
    TValue v = BlockConstant(types.parser(), five, 0, info);
    EXPECT_EQ(v.ValueType, vtSmallint);
    EXPECT_EQ(v.Signed16(), -5);
    EXPECT_EQ(info[0], 1);  // Typed and its three zero bytes
    EXPECT_EQ(info[1], 2);  // Byte
    // Kind 1 expects a whole script, and this is a bare term.
    EXPECT_FALSE(IsConstantBlock(five, 1));
}

TEST(ScriptFormat, ParameterScriptAndItems) {
    Types types;
    TByteDynArray params;
    ValueToScript(types.parser(), MakeValue(uint8_t{1}), false, 1, params);
    TByteDynArray s;
    // Wraps the 84-byte script as one parameter item behind a term head with type handle 6. That
    // gives 40 header + 16 head + 4 code + 84 = 144 bytes and a term size of 16 + 4 + 84 = 104.
    // Nothing is added to the table, since a parameter block is never listed.
    MakeParameterScript(params, 6, s);
    EXPECT_EQ(s.size(), 56u + 4 + 84);
    EXPECT_EQ(ReadInt32At(s, kScriptSizeOffset), 144);
    EXPECT_EQ(ReadInt32At(s, kHeaderSizeOffset), 40);
    EXPECT_EQ(ReadInt32At(s, kScriptCountOffset), 0);
    EXPECT_EQ(ReadInt32At(s, 40 + kTermSizeOffset), 104);
    EXPECT_EQ(ReadInt32At(s, 40 + kTermTypeHandleOffset), 6);
    EXPECT_EQ(ReadInt32At(s, 56), icParameter);

    TByteDynArray b;
    WriteStringItem(b, "H\xC3\xA9");  // two UTF-16 code units
    EXPECT_EQ(hex(b), "0200000004000000" "4800e900");
    // AppendInteger returns the offset it wrote at, here 12, the bytes the string item already
    // used.
    EXPECT_EQ(AppendInteger(b, -1), 12);
    // Inserting at 0 shifts the string item back by 4 bytes. The hex shows the value stored low
    // byte first.
    InsertInteger(b, 0x01020304, 0);
    EXPECT_EQ(hex(TByteDynArray(b.begin(), b.begin() + 8)), "0403020102000000");
    TByteDynArray f;
    WriteFunctionItem(f, 43);
    EXPECT_EQ(hex(f), "010000002b000000");

    // Term heads and their types.
    uint8_t head[16] = {};
    InitTermHead(head, true, -1, 5);
    EXPECT_EQ(ReadInt32(head + kTermSignOffset), 1);
    EXPECT_EQ(ReadInt32(head + kTermTypeHandleOffset), 5);
    EXPECT_EQ(TermType(types.parser(), head)->ValueType, vtInteger);
    // Setting a type looks up the record of the value type, Double at 9, and writes it together
    // with the Typed flag.
    EXPECT_TRUE(SetTermType(types.parser(), head, true, vtDouble));
    EXPECT_EQ(head[kTermTypedOffset], 1);
    EXPECT_EQ(ReadInt32(head + kTermTypeHandleOffset), 9);
    WriteInt32(head + kTermTypeHandleOffset, 77);
    // With handle 77 in the head the call fails and changes nothing.
    EXPECT_FALSE(SetTermType(types.parser(), head, false, vtByte));
    EXPECT_EQ(ReadInt32(head + kTermTypeHandleOffset), 77);
    EXPECT_EQ(TermType(types.parser(), head)->ValueType, vtInteger);  // unknown handle: the default type

    // A by-reference parameter keeps both addresses whole.
    uint8_t script[64] = {};
    // The item address and the term head go in as separate arguments and come back through
    // separate readers. The packed value is typed Int64.
    TValue ref = MakeReferenceValue(script + 60, script + 40);
    EXPECT_EQ(ref.ValueType, vtInt64);
    EXPECT_EQ(ReferenceItem(ref), script + 60);
    EXPECT_EQ(ReferenceTermHead(ref), script + 40);
}

TEST(ScriptFormat, RecordsAndLists) {
    std::string longName(1500, 'n');
    int32_t handle = 0;
    // Names longer than 1023 characters are cut to 1023. Parameter texts and event names follow
    // the same limit.
    TType t = MakeType(longName, &handle, vtDouble);
    EXPECT_EQ(t.Name.Length(), 1023);
    EXPECT_EQ(t.Name.ToString(), std::string(1023, 'n'));
    TParameterArray params;
    // The add functions return the index of the new entry.
    EXPECT_EQ(AddParameterText(params, 0, longName), 0);
    EXPECT_EQ(params[0].Text.Length(), 1023);
    EXPECT_EQ(AddParameterValue(params, 9, MakeValue(2.0)), 1);
    EXPECT_EQ(params[1].Value.Float64(), 2.0);
    EXPECT_EQ(params[1].THandle, 9);

    TScriptArray scripts;
    // An empty script is stored like any other and gets index 0.
    EXPECT_EQ(AddScript(scripts, TByteDynArray{}), 0);
    EXPECT_EQ(AddScript(scripts, TByteDynArray{1}), 1);
    EXPECT_TRUE(scripts[0].empty());
    ClearScripts(scripts);
    EXPECT_TRUE(scripts.empty());

    TFunctionFlagArray flags;
    EXPECT_EQ(AddFunctionFlag(flags, 3, 7), 0);
    EXPECT_EQ(flags[0].Index, 3);
    TTextItemArray items;
    EXPECT_EQ(AddTextItem(items, "a", 44, -1), 0);
    EXPECT_EQ(AddTextItem(items, MakeTextItem("b", -1, 3)), 1);
    EXPECT_EQ(items[1].THandle, 3);

    // A two-value callback gives mtDoubleParameter with both sides flagged. Operation 2 turns 6
    // and 7 into 42 here.
    TFunctionMethod m = MakeMethod([](PFunction, PType, const TValue& l, const TValue& r) {
        return ValueArithmetic(l, r, 2);
    });
    EXPECT_EQ(m.MethodType, mtDoubleParameter);
    EXPECT_TRUE(m.Parameter.LParameter && m.Parameter.RParameter);
    EXPECT_EQ(ValueToStr(m.CMethod(nullptr, nullptr, MakeValue(uint8_t{6}), MakeValue(uint8_t{7}))), "42");
    TFunctionMethod p = MakeMethod(2, pkReference, [](PFunction, PType, const TParameterArray& a) {
        return MakeValue(static_cast<int32_t>(a.size()));
    });
    EXPECT_EQ(p.MethodType, mtParameterArray);
    EXPECT_EQ(p.Parameter.Count, 2);
    EXPECT_EQ(p.Parameter.Kind, pkReference);
    EXPECT_FALSE(p.Parameter.LParameter);
    // With these flags, the single-argument callback gives mtSingleParameter and a count of 0.
    TFunctionMethod s = MakeMethod(false, true, pkValue, [](PFunction, PType, const TValue& v) { return v; });
    EXPECT_EQ(s.MethodType, mtSingleParameter);
    EXPECT_EQ(s.Parameter.Count, 0);
    int32_t source = 12;
    TValue var = MakeValue(1.0);
    // The variable method takes 12 from *source as its handle. MakeVariable without a source
    // leaves the handle at 0.
    TFunctionMethod vm = MakeMethod(&var, &source);
    EXPECT_EQ(vm.MethodType, mtVariable);
    EXPECT_EQ(vm.Variable.Handle, 12);
    EXPECT_EQ(vm.Variable.Variable, &var);
    EXPECT_EQ(MakeVariable(&var).Handle, 0);
}

TEST(ScriptFormat, TablePreparationOrderAndHandleWriteBack) {
    TFunctionData data;
    CountingCache flags, itemsCache;
    data.FlagCache = &flags;
    data.ItemCache = &itemsCache;
    int32_t hIf = -1, hSameValue = -1, hPlus = -1, hAnd = -1;
    // A method with no callback. These records take part only in naming and ordering.
    const TFunctionMethod none = MakeMethod(false, false, 0, pkValue);
    EXPECT_EQ(AddFunctionRecord(data, MakeFunction("If", &hIf, vtUnknown, fkMethod, none, true, {})), 0);
    EXPECT_EQ(AddFunctionRecord(data, MakeFunction("SameValue", &hSameValue, vtUnknown, fkMethod, none, true, {})), 1);
    EXPECT_EQ(AddFunctionRecord(data, MakeFunction("+", &hPlus, vtUnknown, fkHandle, none, false, {})), 2);
    EXPECT_EQ(AddFunctionRecord(data, MakeFunction("and", &hAnd, vtUnknown, fkMethod, none, true, {})), 3);
    TValue rate = MakeValue(0.03);
    int32_t varSource = 0;
    // No handle pointer is passed. The record's index, 4, is still returned at once.
    int32_t hRate = AddFunctionRecord(
        data, MakeFunction("rate", nullptr, vtUnknown, fkMethod, MakeMethod(&rate, &varSource), false, {}));
    EXPECT_EQ(hRate, 4);
    EXPECT_EQ(hIf, -1);  // nothing written before preparation
    EXPECT_FALSE(data.Prepared);

    // Preparation writes each record's index to its owner, orders the records by name length,
    // builds the name index and compiles both caches once.
    EXPECT_TRUE(PrepareFunctions(data));
    EXPECT_TRUE(data.Prepared);
    EXPECT_EQ(hIf, 0);
    EXPECT_EQ(hSameValue, 1);
    EXPECT_EQ(hPlus, 2);
    EXPECT_EQ(hAnd, 3);
    // The variable carries its handle inside its own record.
    EXPECT_EQ(data.FArray[4]->Handle, &data.FArray[4]->Method.Variable.Handle);
    EXPECT_EQ(data.FArray[4]->Method.Variable.Handle, 4);
    EXPECT_EQ(flags.compiled, 1);
    EXPECT_EQ(itemsCache.compiled, 1);
    // Longest names first; "If" (2) before "+" (1); "and" and "rate" by length.
    std::vector<int> lengths;
    for (int32_t i = 0; i < 5; ++i) lengths.push_back(FunctionByOrder(data, i)->Name.Length());
    EXPECT_EQ(lengths, (std::vector<int>{9, 4, 3, 2, 1}));
    EXPECT_EQ(FunctionByOrder(data, 0)->Name.ToString(), "SameValue");
    PFunction f = nullptr;
    // Out-of-range positions return false and leave the output pointer as it was.
    EXPECT_FALSE(FunctionByOrder(data, -1, f));
    EXPECT_EQ(f, nullptr);
    EXPECT_FALSE(FunctionByOrder(data, 5, f));
    // The name index: each name with its handle, "|" as separator, found without case.
    TStrings* names = data.NameList->List();
    EXPECT_EQ(data.NameList->NameValueSeparator(), '|');
    EXPECT_EQ(names->Count(), 5);
    // Each name's object holds its record index, which ObjectToIndex reads back.
    EXPECT_EQ(ObjectToIndex(names->Objects(names->IndexOf("SAMEVALUE"))), 1);
    EXPECT_EQ(ObjectToIndex(names->Objects(names->IndexOf("rate"))), 4);

    // Prepared already: no work, the caches are left alone.
    EXPECT_FALSE(PrepareFunctions(data));
    EXPECT_EQ(flags.compiled, 1);

    // Deleting a record shifts the later ones; the next preparation rewrites
    // every owner's handle variable.
    data.FArray.erase(data.FArray.begin() + 1);
    data.Prepared = false;
    EXPECT_EQ(hPlus, 2);
    EXPECT_TRUE(PrepareFunctions(data));
    EXPECT_EQ(hIf, 0);
    // Records after the erased one move down by one: + goes from 2 to 1, and from 3 to 2, the
    // variable from 4 to 3. The removed name leaves the index, and both caches compile again.
    EXPECT_EQ(hPlus, 1);
    EXPECT_EQ(hAnd, 2);
    EXPECT_EQ(data.FArray[3]->Method.Variable.Handle, 3);
    EXPECT_EQ(names->IndexOf("SameValue"), -1);
    EXPECT_EQ(flags.compiled, 2);

    TTypeData types;
    int32_t a = -1, b = -1;
    AddTypeRecord(types, MakeType("Int64", &a, vtInt64));
    AddTypeRecord(types, MakeType("Extended", &b, vtExtended));
    // Types are ordered the same way, longest name first, and preparing twice does no second pass.
    EXPECT_TRUE(PrepareTypes(types));
    EXPECT_FALSE(PrepareTypes(types));
    EXPECT_EQ(TypeByOrder(types, 0)->Name.ToString(), "Extended");
    EXPECT_EQ(TypeByOrder(types, 2), nullptr);
    EXPECT_EQ(a, -1);  // types do not write their owners' handles
    // Returns the record index of the value type, or the given fallback when no record matches.
    EXPECT_EQ(TypeHandleOfValueType(types, vtExtended, -7), 1);
    EXPECT_EQ(TypeHandleOfValueType(types, vtByte, -7), -7);
    EXPECT_TRUE(ValidTypeHandle(types, 1));
    EXPECT_FALSE(ValidTypeHandle(types, 2));
    EXPECT_FALSE(ValidFunctionHandle(data, -1));

    THandleArray handles{5, 7, 1, 9};
    SortHandlesDescending(handles);
    EXPECT_EQ(handles, (THandleArray{9, 7, 5, 1}));
}

TEST(EventList, PriorityOrderAndOwnersIndexes) {
    TEventData data;
    int32_t i1 = -1, i5 = -1, i3 = -1;
    // AddEvent returns the new index and marks the list as outdated.
    EXPECT_EQ(AddEvent(data, MakeEvent(&i1, "low", 1, nullptr)), 0);
    EXPECT_TRUE(data.Outdated);
    EXPECT_EQ(i1, -1);  // adding writes nothing through the index
    // Set by hand to match its position, because adding does not write it.
    i1 = 0;
    i5 = AddEvent(data, MakeEvent(&i5, "high", 5, nullptr));
    i3 = AddEvent(data, MakeEvent(&i3, "middle", 3, nullptr));
    // Sorting orders the events by priority, highest first, writes each event's new index through
    // its pointer and clears Outdated.
    SortEvents(data);
    EXPECT_FALSE(data.Outdated);
    std::vector<int32_t> priorities;
    for (auto& e : data.Events) priorities.push_back(e.Priority);
    EXPECT_EQ(priorities, (std::vector<int32_t>{5, 3, 1}));
    EXPECT_EQ(i5, 0);
    EXPECT_EQ(i3, 1);
    EXPECT_EQ(i1, 2);
    EXPECT_EQ(data.Events[static_cast<size_t>(i3)].Name.ToString(), "middle");

    // No addition in between: nothing changes, also among equal priorities.
    int32_t ea = -1, eb = -1;
    TEventData equal;
    ea = AddEvent(equal, MakeEvent(&ea, "a", 2, nullptr));
    eb = AddEvent(equal, MakeEvent(&eb, "b", 2, nullptr));
    SortEvents(equal);
    std::string first = equal.Events[0].Name.ToString();
    SortEvents(equal);
    EXPECT_EQ(equal.Events[0].Name.ToString(), first);
    // The indexes written back by the sort still locate their own events.
    EXPECT_EQ(equal.Events[static_cast<size_t>(ea)].Name.ToString(), "a");
    EXPECT_EQ(equal.Events[static_cast<size_t>(eb)].Name.ToString(), "b");

    TEventData empty;
    // Sorting an empty list still clears a set Outdated flag.
    empty.Outdated = true;
    SortEvents(empty);
    EXPECT_FALSE(empty.Outdated);
    EXPECT_TRUE(empty.Events.empty());
    EXPECT_EQ(MakeEvent(nullptr, std::string(1500, 'e'), 0, nullptr).Name.Length(), 1023);
}
