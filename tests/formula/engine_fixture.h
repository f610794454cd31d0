#pragma once
// A parser as the costing steps use it: no owner, caches off, cost
// variables bound by address.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "formula/number_utils.h"
#include "formula/parser.h"
#include "platform/numtext.h"

namespace quor::test {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        parser.SetCached(false);
        parser.AddVariable("a", a);
        parser.AddVariable("b", b);
        parser.AddVariable("c", c);
        parser.AddVariable("d", d);
        parser.AddVariable("x", x);
        parser.AddVariable("s8", s8);
        parser.AddVariable("u32", u32);
        parser.AddVariable("i32", i32);
        parser.AddVariable("i64", i64);
    }
    void TearDown() override {
        EngineEpsilon = 0;
        processNumberFormat().decimalSeparator = '.';
    }

    TValue eval(const std::string& text) {
        TByteDynArray script;
        parser.StringToScript(text, script);
        return *parser.Execute(script);
    }
    double evalDouble(const std::string& text) { return ConvertValue(eval(text), vtDouble).Float64(); }

    // The message of the exception that compiling and executing text raises.
    std::string failure(const std::string& text) {
        try {
            eval(text);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no exception)";
    }

    TParser parser;
    double a = 1.5, b = 2, c = 4, d = 5, x = 3;
    int8_t s8 = 33;
    uint32_t u32 = 0;
    int32_t i32 = 2147483647;
    int64_t i64 = -1;
};

}  // namespace quor::test
