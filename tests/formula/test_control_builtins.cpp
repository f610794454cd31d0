// The control and variable built-ins: their parameters arrive unevaluated,
// so branches not taken never run, loops run as often as their conditions
// say, and named variables live on in the parser between evaluations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/builtins.h"
#include "formula/parser.h"

namespace quor::test {
namespace {

class ControlTest : public ::testing::Test {
protected:
    TValue eval(const std::string& text) {
        TByteDynArray script;
        parser.StringToScript(text, script);
        return *parser.Execute(script);
    }
    long double num(const std::string& text) { return ValueAsExtended(eval(text)); }
    std::string failure(const std::string& text) {
        try {
            eval(text);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no exception)";
    }
    bool registered(const std::string& name) { return parser.FindFunction(name) != nullptr; }

    TParser parser;
};

// One formula after the other on the same parser, each with the value worked
// out by hand (TrueValue -1, FalseValue 0, a loop sums its body's values).
struct Step {
    const char* text;
    long double value;
};

const Step kSession[] = {
    {"If(0, 1)", 0},                                                    // no else branch: the empty value
    {"If(1, 2)", 2},
    {"If(256, 1, 2)", 2},                                               // lowest 8 bits all zero: false
    {"Script(1, 2, 3)", 6},
    {"Script(7)", 7},
    {"While(0, 1)", 0},                                                 // body never runs
    {"Repeat(5, 1)", 5},                                                // body runs once
    {"For(\"i\", 0, Get(\"i\") < 3, Set(\"i\", Get(\"i\") + 1))", -3},  // three rounds of TrueValue
    {"Find(\"i\")", 0},                                                 // the loop variable is gone
    {"For(\"j\", 0, 0, 1)", 0},                                         // never true: empty value
    {"Find(\"j\")", 0},
    {"New(\"x\", 5)", -1},
    {"New(\"x\", 7)", 0},                                               // taken: x stays 5
    {"Get(\"x\")", 5},
    {"Get(\"  x  \")", 5},                                              // the name is trimmed
    {"Find(\"x\")", -1},
    {"Set(\"x\", 2.5)", -1},
    {"Get(\"x\")", 2.5L},
    {"x * 2", 5},                                                       // later compiles see x
    {"If(0, Set(\"x\", 1), 2)", 2},                                     // the branch not taken never runs
    {"Get(\"x\")", 2.5L},
    {"If(1, Set(\"x\", 9), Set(\"x\", 7))", -1},
    {"Get(\"x\")", 9},
    {"New(\"n\", 0)", -1},
    {"While(Get(\"n\") < 4, Set(\"n\", Get(\"n\") + 1))", -4},
    {"Get(\"n\")", 4},
    {"Repeat(Set(\"n\", Get(\"n\") + 1), Get(\"n\") >= 10)", -6},
    {"Get(\"n\")", 10},
    {"For(\"n\", 0, Get(\"n\") < 5, Set(\"n\", Get(\"n\") + 1))", -5},  // an existing variable counts
    {"Get(\"n\")", 5},                                                  // and keeps its last value
    {"Find(\"n\")", -1},
    {"For(\" n\", 1, Get(\" n\") < 3, Set(\" n\", Get(\" n\") + 1))", -2},  // Set/Get trim, For does not
    {"Get(\"n\")", 3},
    {"Delete(\"x\")", -1},
    {"Delete(\"x\")", 0},
    {"Get(\"x\")", 0},
    {"Set(\"x\", 1)", 0},                                               // unknown names are no error
    {"New(\"Void\", 1)", 0},                                            // the name of a built-in
    {"Delete(\"Void\")", 0},                                            // only variables are deleted
    {"Get(\"Void\")", 0},
};

TEST_F(ControlTest, SessionOfFormulas) {
    for (const Step& s : kSession) {
        SCOPED_TRACE(s.text);
        EXPECT_EQ(num(s.text), s.value);
    }
    EXPECT_NE(parser.FindFunction("Void"), nullptr);
    EXPECT_EQ(parser.Method()->Container().Count(), 1);  // n; x was deleted
}

TEST_F(ControlTest, SetTakesTheTypeOfTheAssignedValue) {
    eval("New(\"v\", 5)");
    eval("Set(\"v\", 2.5)");
    TValue literal;
    ASSERT_TRUE(TryStrToValue("2.5", literal));
    const TValue v = eval("Get(\"v\") * 1");
    EXPECT_EQ(ValueAsExtended(v), 2.5L);
    PFunction f = parser.FindFunction("v");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Method.Variable.Variable->ValueType, literal.ValueType);
}

// New and For keep the value as computed; only a cast written before it
// converts it.
TEST_F(ControlTest, StartValuesKeepTheirTypeUnlessCast) {
    double x = 3;
    ASSERT_TRUE(parser.AddVariable("x", x));
    const Step steps[] = {
        {"New(\"w\", x / 2)", -1},
        {"Get(\"w\")", 1.5L},
        {"New(\"v\", 2.5 + 1)", -1},
        {"Get(\"v\")", 3.5L},
        {"New(\"u\", Byte 300)", -1},
        {"Get(\"u\")", 44},                // 300 in a byte
        {"New(\"q\", Integer 2.5)", -1},
        {"Get(\"q\")", 2},                 // half to even
        {"For(\"i\", x / 2, Get(\"i\") < 3, Set(\"i\", Get(\"i\") + 1))", -2},  // 1.5 and 2.5
        {"For(\"i\", Integer (x / 2), Get(\"i\") < 3, Set(\"i\", Get(\"i\") + 1))", -1},  // 2 only
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.text);
        EXPECT_EQ(num(s.text), s.value);
    }
}

TEST_F(ControlTest, ThirdParameterOfNewIsTheOptimizableCondition) {
    const struct {
        const char* text;
        const char* name;
        bool optimizable;
    } cases[] = {
        {"New(\"y\", 1, 256)", "y", false},
        {"New(\"z\", 1, 1)", "z", true},
        {"New(\"w\", 1)", "w", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(num(c.text), -1);
        PFunction f = parser.FindFunction(c.name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Optimizable, c.optimizable);
        EXPECT_EQ(f->Method.MethodType, mtVariable);
    }
}

TEST_F(ControlTest, LiveVariableOfTheHost) {
    double host = 1.25;
    ASSERT_TRUE(parser.AddVariable("h", host));
    EXPECT_EQ(num("Get(\"h\")"), 1.25L);
    EXPECT_EQ(num("Set(\"h\", 3)"), -1);
    EXPECT_EQ(host, 3.0);  // written converted to Double into the host's memory
    EXPECT_EQ(num("For(\"h\", 0, Get(\"h\") < 2, Set(\"h\", Get(\"h\") + 0.5))"), -4);
    EXPECT_EQ(host, 2.0);
    EXPECT_EQ(num("Delete(\"h\")"), -1);
    EXPECT_FALSE(registered("h"));
    EXPECT_EQ(host, 2.0);  // only the registration went
}

TEST_F(ControlTest, ParameterChecksNameTheParameter) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"Get(5)", "Byte type found, but String type expected for the Get function parameter with index 1"},
        {"New(\"x\", \"y\")", "String type is not applicable for the New function parameter with index 2"},
        {"Set(\"x\", \"y\")", "String type is not applicable for the Set function parameter with index 2"},
        {"If(\"a\", 1)", "String type is not applicable for the If function parameter with index 1"},
        {"For(\"i\", \"a\", 0, 1)", "String type is not applicable for the For function parameter with index 2"},
        {"While(1, \"a\")", "String type is not applicable for the While function parameter with index 2"},
        {"Repeat(1)", "Not enough parameters for function \"Repeat\""},
        {"While(1, 2, 3)", "Too much parameters for function \"While\""},
        {"If(1)", "Not enough parameters for function \"If\""},
        {"New(\"x\", 1, 2, 3)", "Too much parameters for function \"New\""},
        {"Find(\"a\", \"b\")", "Too much parameters for function \"Find\""},
        {"For(\"Void\", 0, 0, 1)", "\"Void\" is not a variable and cannot count a loop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(failure(c.text), c.message);
    }
    EXPECT_FALSE(registered("x"));
    EXPECT_FALSE(registered("i"));
}

TEST_F(ControlTest, NewReportsFailedRegistrationAndKeepsNothing) {
    const char* refused[] = {"New(\"2x\", 1)", "New(\"a b\", 1)", "New(\"a-b\", 1)", "New(\"\", 1)"};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(num(text), 0);
    }
    EXPECT_EQ(parser.Method()->Container().Count(), 0);
    EXPECT_EQ(parser.UpdateCount(), 0);
    // The parser is as usable as before.
    EXPECT_EQ(num("New(\"ok\", 3)"), -1);
    EXPECT_EQ(num("Get(\"ok\") + 1"), 4);
}

TEST_F(ControlTest, ForTakesItsLoopVariableBackWhenTheLoopFails) {
    EXPECT_EQ(failure("For(\"e\", 0, 1, StrToInt(\"q\"))"), "'q' is not a valid integer value");
    EXPECT_FALSE(registered("e"));
    // Counting on after an error inside the body of a later round.
    EXPECT_EQ(failure("For(\"e\", 0, 1, If(Get(\"e\") > 2, StrToInt(\"q\"), Set(\"e\", Get(\"e\") + 1)))"),
              "'q' is not a valid integer value");
    EXPECT_FALSE(registered("e"));
    EXPECT_EQ(num("For(\"e\", 0, Get(\"e\") < 2, Set(\"e\", Get(\"e\") + 1))"), -2);
}

TEST(VariableContainer, StoreFindsTrimmedNamesAndOwnsStorage) {
    TVariableContainer store;
    store.SetVariable("abc", new TValue(MakeValue<int32_t>(1)));
    store.SetVariable("def", new TValue(MakeValue<int32_t>(2)));
    int32_t index = -1;
    EXPECT_TRUE(store.FindVariable("  !def ", &index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(store.FindVariable("! def"));
    EXPECT_TRUE(store.FindVariable("ABC"));
    auto* replacement = new TValue(MakeValue<int32_t>(3));
    PValue old = store.Variable(0);
    store.SetVariable("abc", replacement);  // the old storage is the caller's again
    delete old;
    EXPECT_EQ(store.Variable(0), replacement);
    EXPECT_TRUE(store.Delete("abc"));
    EXPECT_FALSE(store.Delete("abc"));
    EXPECT_EQ(store.Count(), 1);
    store.Clear();
    EXPECT_EQ(store.Count(), 0);
}

}  // namespace
}  // namespace quor::test
