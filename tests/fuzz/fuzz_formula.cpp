#include <string>
#include <string_view>

#include "formula/parser.h"
#include "fuzz_targets.h"

namespace quor::fuzz {

// Compiles the text as a costing step does (cost variables bound by
// address), prints the script and optimizes it. Scripts are not run: the
// language has loops, so a formula may run for as long as it says.
void formulaText(const uint8_t* data, size_t size) {
    struct Engine {
        TParser parser;
        double a = 1.5, b = 2, c = 4, d = 5, x = 3;
        int32_t i32 = 7;
        Engine() {
            parser.SetCached(false);
            parser.AddVariable("a", a);
            parser.AddVariable("b", b);
            parser.AddVariable("c", c);
            parser.AddVariable("d", d);
            parser.AddVariable("x", x);
            parser.AddVariable("i32", i32);
        }
    };
    static Engine engine;
    const std::string text(reinterpret_cast<const char*>(data), size);
    TByteDynArray script;
    try {
        engine.parser.StringToScript(text, script);
    } catch (const EParserError&) {
        return;
    } catch (const EValidatorError&) {
        return;
    }
    for (TRetrieveMode mode : {rmNone, rmUser, rmFull}) (void)engine.parser.ScriptToString(script, mode);
    // Optimizing folds constant terms by running them, so it raises what
    // running them raises ("If(1)" lacks a parameter).
    TByteDynArray optimized;
    try {
        engine.parser.Optimize(script, optimized);
    } catch (const EParserError&) {
        return;
    } catch (const EConvertError&) {
        return;
    }
    (void)engine.parser.ScriptToString(optimized, rmUser);
}

}  // namespace quor::fuzz
