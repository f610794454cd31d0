// The parser's registry of functions, types, constants and variables.
#include "engine_fixture.h"
#include "formula/builtins.h"
#include "formula/connector.h"

namespace quor::test {
namespace {

// Handles are indexes into this table, so "*" is 13 and SetDecimalSeparator 43; reordering the
// builtins moves every handle checked here.
TEST(ParserRegistry, FreshParserHoldsTheBuiltinsInTableOrder) {
    TParser p;
    p.Prepare();
    const char* names[] = {"{", "-", "+", "Void", "New", "Delete", "Find", "Get", "Set", "Script", "For", "Repeat",
                           "While", "*", "/", "Succ", "Pred", "not", "and", "or", "xor", "shl", "shr", "SameValue",
                           "IsZero", "If", "IfThen", "EnsureRange", "StrToInt", "StrToIntDef", "StrToFloat",
                           "StrToFloatDef", "Parse", "False", "True", "=", "<>", ">", "<", ">=", "<=", "GetEpsilon",
                           "SetEpsilon", "SetDecimalSeparator"};
    ASSERT_EQ(p.FData()->FArray.size(), 44u);
    for (int i = 0; i < 44; ++i) EXPECT_EQ(p.GetFunction(i)->Name.ToString(), names[i]) << i;
    const char* types[] = {"String", "Shortint", "Byte", "Smallint", "Word", "Integer",
                           "Longword", "Int64", "Single", "Double", "Extended"};
    ASSERT_EQ(p.TData()->TArray.size(), 11u);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(p.GetType(i)->Name.ToString(), types[i]) << i;
    EXPECT_EQ(p.DefaultTypeHandle(), p.IntegerHandle());
    EXPECT_EQ(p.MultiplyHandle(), 13);
    EXPECT_EQ(p.SetDecimalSeparatorHandle(), 43);
    EXPECT_EQ(p.EpsilonHandle(), 0);
    // Function lookup ignores case; "IF" and "if" find the same entry.
    EXPECT_EQ(p.FindFunction("IF"), p.FindFunction("if"));
    EXPECT_EQ(p.FindFunction("If"), p.GetFunction(p.IfHandle()));
    EXPECT_EQ(p.FindFunction("Epsilon"), nullptr);
    // Parse stays out of folding, which is why the optimizer test prints Parse calls unchanged,
    // while "*" may be folded.
    EXPECT_TRUE(p.GetFunction(p.MultiplyHandle())->Optimizable);
    EXPECT_FALSE(p.GetFunction(p.ParseHandle())->Optimizable);
    EXPECT_EQ(p.GetFunction(p.EqualHandle())->Priority.Priority, fpLower);
}

// A variable added before Prepare takes the first handle after the 44 builtins, so "rate" is 44.
TEST(ParserRegistry, VariablesAreRegisteredOnceAndNamesChecked) {
    TParser p;
    double rate = 0.03;
    EXPECT_TRUE(p.AddVariable("rate", rate));
    p.Prepare();
    EXPECT_EQ(*p.FindFunction("rate")->Handle, 44);
    // A name differing only in case counts as taken: the call returns false and the table stays at
    // 45.
    EXPECT_FALSE(p.AddVariable("RATE", rate));
    EXPECT_EQ(p.FData()->FArray.size(), 45u);
    const struct {
        const char* name;
        const char* message;
    } bad[] = {
        {"2rate", "\"2rate\" cannot start with a number"},
        {"a-b", "Text \"a-b\" contains reserved character: \"-\""},
        {"a b", "Text \"a b\" contains reserved character: \" \""},
        {"a,b", "Text \"a,b\" contains reserved character: \",\""},
        {"f(x)", "Text \"f(x)\" contains reserved character: \"(\""},
    };
    // A bad name throws EValidatorError with the message checked here. If nothing were thrown,
    // message would stay empty and the comparison would fail. Either way, no entry is added.
    for (const auto& k : bad) {
        std::string message;
        try {
            p.AddVariable(k.name, rate);
        } catch (const EValidatorError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, k.message);
    }
    EXPECT_EQ(p.FData()->FArray.size(), 45u);
    // An empty name is refused by returning false rather than by throwing; a throw here would end
    // the test with an error.
    EXPECT_FALSE(p.AddVariable("", rate));
}

// A constant cannot reuse a variable's name. Constants are found in any case, are marked
// optimizable, and DeleteConstant also removes the function entry behind them.
TEST(ParserRegistry, ConstantsFoldAndVariablesDoNot) {
    TParser p;
    double v = 1;
    p.AddVariable("v", v);
    EXPECT_FALSE(p.AddConstant("v", 3.0));
    EXPECT_EQ(p.FindConstant("v"), nullptr);
    EXPECT_TRUE(p.AddConstant("k", int32_t{2}));
    ASSERT_NE(p.FindConstant("K"), nullptr);
    EXPECT_TRUE(p.FindFunction("k")->Optimizable);
    EXPECT_FALSE(p.FindFunction("v")->Optimizable);
    EXPECT_EQ(p.AsInteger("k * 21"), 42);
    EXPECT_TRUE(p.DeleteConstant("k"));
    EXPECT_EQ(p.FindFunction("k"), nullptr);
}

// Deleting handle 5 ("Delete") moves every later entry down one place, so "Find" moves from 6 to
// 5, and Prepare reports that new handle.
TEST(ParserRegistry, DeletingMovesLaterHandlesDown) {
    TParser p;
    ASSERT_TRUE(p.DeleteFunction(5));
    EXPECT_EQ(p.GetFunction(5)->Name.ToString(), "Find");
    p.Prepare();
    EXPECT_EQ(p.FindHandle(), 5);
    TParser q;
    // The array form returns how many deletions succeeded; handles out of range give false or
    // nullptr instead of failing.
    EXPECT_EQ(q.DeleteFunction(THandleArray{7, 5}), 2);
    EXPECT_FALSE(q.DeleteFunction(1000));
    EXPECT_FALSE(q.DeleteFunction(-1));
    EXPECT_EQ(q.GetFunction(1000), nullptr);
    EXPECT_EQ(q.GetType(-1), nullptr);
    // Scripts compiled before a deletion are planned afresh after it.
    TParser r;
    double a = 2, b = 3;
    r.AddVariable("a", a);
    r.AddVariable("b", b);
    TByteDynArray s;
    r.StringToScript("a * b", s);
    EXPECT_EQ(ConvertValue(*r.Execute(s), vtDouble).Float64(), 6);
    r.DeleteFunction(r.FindFunction("a")->Method.Variable.Handle);
    r.Prepare();
    TByteDynArray t;
    r.StringToScript("b * 2", t);
    EXPECT_EQ(ConvertValue(*r.Execute(t), vtDouble).Float64(), 6);
}

// The methods are called directly with nullptr as the second argument. Worked cases: not of Byte 5
// is 255 - 5 = 250, widened to Smallint. Extended 2.5 takes part as 2, so not gives -3, 2.5 and 5
// gives 0, and 2.5 and 3 gives 2. Succ of Integer 2147483647 wraps to -2147483648 while typed
// Int64.
TEST(ParserRegistry, BuiltinResultTypes) {
    TParser p;
    TMethod& m = *p.Method();
    auto fn = [&](int32_t h) { return p.GetFunction(h); };
    const TValue byte5 = MakeValue<uint8_t>(5), short5 = MakeValue<int8_t>(5), ext = MakeValue<long double>(2.5L),
                 single = MakeValue<float>(1.0f), intMax = MakeValue<int32_t>(2147483647), byte255 = MakeValue<uint8_t>(255),
                 long0 = MakeValue<uint32_t>(0), shortM1 = MakeValue<int8_t>(-1), byte1 = MakeValue<uint8_t>(1),
                 int64M1 = MakeValue<int64_t>(-1), short33 = MakeValue<int8_t>(33), byte33 = MakeValue<uint8_t>(33);
    const struct {
        TValue v;
        TValueType type;
        long double value;
    } cases[] = {
        {m.NotMethod(fn(p.NotHandle()), nullptr, byte5), vtSmallint, 250},
        {m.NotMethod(fn(p.NotHandle()), nullptr, short5), vtSmallint, -6},
        {m.NotMethod(fn(p.NotHandle()), nullptr, ext), vtInt64, -3},
        {m.SuccMethod(fn(p.SuccHandle()), nullptr, intMax), vtInt64, -2147483648.0L},
        {m.SuccMethod(fn(p.SuccHandle()), nullptr, byte255), vtSmallint, 256},
        {m.PredMethod(fn(p.PredHandle()), nullptr, long0), vtInt64, 4294967295.0L},
        {m.AndMethod(fn(p.AndHandle()), nullptr, byte5, ext), vtExtended, 0},       // 5 and 2
        {m.OrMethod(fn(p.OrHandle()), nullptr, byte5, ext), vtDouble, 7},
        {m.OrMethod(fn(p.OrHandle()), nullptr, single, byte5), vtExtended, 5},
        {m.OrMethod(fn(p.OrHandle()), nullptr, byte5, single), vtSingle, 5},
        {m.AndMethod(fn(p.AndHandle()), nullptr, ext, MakeValue<uint8_t>(3)), vtExtended, 2},
        {m.ShrMethod(fn(p.ShrHandle()), nullptr, shortM1, byte1), vtInteger, 2147483647},
        {m.ShrMethod(fn(p.ShrHandle()), nullptr, int64M1, byte1), vtInt64, 9223372036854775807.0L},
        {m.ShlMethod(fn(p.ShlHandle()), nullptr, byte1, byte33), vtInteger, 2},
        {m.ShlMethod(fn(p.ShlHandle()), nullptr, byte1, short33), vtInteger, 0},
        {m.EqualMethod(fn(p.EqualHandle()), nullptr, MakeValue<uint8_t>(3), MakeValue<double>(3.0)), vtInteger, -1},
        {m.AboveMethod(fn(p.AboveHandle()), nullptr, MakeValue<uint32_t>(4294967295u), MakeValue<int32_t>(-1)),
         vtInteger, -1},
        {m.EqualMethod(fn(p.EqualHandle()), nullptr, TValue(), byte1), vtInteger, 0},  // unknown type
        {m.NotMethod(fn(p.NotHandle()), nullptr, TValue()), vtByte, 0},
        {m.VoidMethod(fn(p.VoidHandle()), nullptr), vtByte, 0},
        {m.GetEpsilonMethod(fn(p.GetEpsilonHandle()), nullptr), vtDouble, 0},
    };
    // Each case is checked twice, on its result type and on its value read as long double.
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].v.ValueType, cases[i].type);
        EXPECT_EQ(ValueAsExtended(cases[i].v), cases[i].value);
    }
}

}  // namespace
}  // namespace quor::test

namespace quor::test {
namespace {

// Each value is added as a parameter under the type handle that matches its own value type, as the
// parser would pass it.
TParameterArray params(TParser& p, std::initializer_list<TValue> values) {
    TParameterArray a;
    for (const TValue& v : values) AddParameterValue(a, TypeHandleOfValueType(*p.TData(), v.ValueType, 0), v);
    return a;
}

// EnsureRange(5, 1, 3) clamps to 3 as Int64, but 2.5 stays a Double. IfThen keeps the Smallint
// type of the branch it picks. StrToIntDef parses "12" and ignores its default of 1.
TEST(ParserRegistry, ParameterListBuiltinResultTypes) {
    TParser p;
    p.Prepare();
    TMethod& m = *p.Method();
    auto fn = [&](int32_t h) { return p.GetFunction(h); };
    TParameterArray text;
    AddParameterText(text, p.StringHandle(), "12");
    TParameterArray textDef = text;
    AddParameterValue(textDef, p.ByteHandle(), MakeValue<uint8_t>(1));
    const struct {
        TValue v;
        TValueType type;
        long double value;
    } cases[] = {
        {m.EnsureRangeMethod(fn(p.EnsureRangeHandle()), nullptr,
                             params(p, {MakeValue<uint8_t>(5), MakeValue<uint8_t>(1), MakeValue<uint8_t>(3)})),
         vtInt64, 3},
        {m.EnsureRangeMethod(fn(p.EnsureRangeHandle()), nullptr,
                             params(p, {MakeValue<long double>(2.5L), MakeValue<uint8_t>(1), MakeValue<uint8_t>(3)})),
         vtDouble, 2.5L},
        {m.IfThenMethod(fn(p.IfThenHandle()), nullptr,
                        params(p, {MakeValue<uint8_t>(1), MakeValue<int16_t>(-7), MakeValue<uint8_t>(3)})),
         vtSmallint, -7},
        {m.SameValueMethod(fn(p.SameValueHandle()), nullptr, params(p, {MakeValue<uint8_t>(1), MakeValue<double>(1.0)})),
         vtInteger, -1},
        {m.IsZeroMethod(fn(p.IsZeroHandle()), nullptr, params(p, {MakeValue<double>(0.5)})), vtInteger, 0},
        {m.StrToIntMethod(fn(p.StrToIntHandle()), nullptr, text), vtInt64, 12},
        {m.StrToIntDefMethod(fn(p.StrToIntDefHandle()), nullptr, textDef), vtInt64, 12},
        {m.StrToFloatMethod(fn(p.StrToFloatHandle()), nullptr, text), vtDouble, 12},
        {m.StrToFloatDefMethod(fn(p.StrToFloatDefHandle()), nullptr, textDef), vtDouble, 12},
        {m.SetEpsilonMethod(fn(p.SetEpsilonHandle()), nullptr, params(p, {MakeValue<uint8_t>(0)})), vtInteger, -1},
        {m.TrueMethod(fn(p.TrueHandle()), nullptr), vtInteger, -1},
        {m.FalseMethod(fn(p.FalseHandle()), nullptr), vtInteger, 0},
        {m.MultiplyMethod(fn(p.MultiplyHandle()), nullptr, MakeValue<uint8_t>(6), MakeValue<uint8_t>(7)), vtInteger, 42},
        {m.DivideMethod(fn(p.DivideHandle()), nullptr, MakeValue<uint8_t>(6), MakeValue<uint8_t>(4)), vtExtended, 1.5L},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].v.ValueType, cases[i].type);
        EXPECT_EQ(ValueAsExtended(cases[i].v), cases[i].value);
    }
    // SetTrueValue changes both True and what comparisons return, so "2 > 1" now gives 1 instead
    // of -1.
    p.SetTrueValue(1);
    EXPECT_EQ(ValueAsExtended(m.TrueMethod(fn(p.TrueHandle()), nullptr)), 1);
    EXPECT_EQ(p.AsInteger("2 > 1"), 1);
}

// A second request for the same name returns false. The bound counter is read at evaluation time:
// 41 + 1 = 42.
TEST(ParserRegistry, RegistrationRequestsRunOnTheParsersThread) {
    TParser p;
    TValue counter = MakeValue<int32_t>(41);
    EXPECT_TRUE(p.RequestAddVariable(MakeVariableData("hits", false, vtUnknown), counter));
    EXPECT_FALSE(p.RequestAddVariable(MakeVariableData("hits", false, vtUnknown), counter));
    EXPECT_EQ(p.AsInteger("hits + 1"), 42);
    int32_t handle = -1;
    TFunction f = MakeFunction("seven", &handle, vtUnknown, fkMethod,
                               MakeMethod(TParameterlessMethod([](PFunction, PType) { return MakeValue<uint8_t>(7); })),
                               true, MakePriority(fpNormal, pcLocal));
    EXPECT_TRUE(p.RequestAddFunction(f));
    // The handle is written back through the pointer given to MakeFunction: 45, after the 44
    // builtins and "hits".
    EXPECT_EQ(handle, 45);
    EXPECT_EQ(p.AsInteger("seven * 6"), 42);
    // DeleteVariable finds the entry through the bound value itself and removes its name.
    EXPECT_TRUE(p.DeleteVariable(counter));
    EXPECT_EQ(p.FindFunction("hits"), nullptr);
}

}  // namespace
}  // namespace quor::test
