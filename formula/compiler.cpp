// Turning formula text into scripts: brackets become inner scripts,
// comparisons split their lists, signs separate terms, and every term's
// items are checked against their neighbours before they are written.
#include <algorithm>

#include "formula/parser.h"
#include "formula/scanner.h"
#include "platform/numtext.h"

namespace quor {

namespace {

// "{n}" or "{#n}": the text that stands for inner script n.
std::string referenceText(int32_t n, bool parameter) {
    // The brace form is why CompileScript skips its caches for any text containing '{'. Such text
    // names indices that only hold within one Scripts array.
    std::string s(1, '{');
    if (parameter) s += '#';
    s += std::to_string(n);
    s += '}';
    return s;
}

// What ParseElement recognised a whole text as. ekUnknown covers everything else, including signed
// names.
enum ElementKind { ekUnknown, ekBracket, ekString, ekNumber, ekFunction };

// Neighbour states and item kinds.
enum NeighbourKind { nkStart, nkNumber, nkFunction, nkScript, nkParameter, nkEnd };

// Text is set only for strings, Number only for numbers, and Handle only for functions, with -1
// for a function that has no handle.
struct Element {
    ElementKind Kind = ekUnknown;
    std::string Text;  // string content
    TValue Number;
    int32_t Handle = -1;
};

// Negative comes from SplitTerms, and Cast is the first item's type handle or -1. Text is the
// items joined by spaces; it is used for element parsing and as a cache key.
struct Term {
    TTextItemArray Items;
    bool Negative = false;
    int32_t Cast = -1;
    std::string Text;
};

// One space between items and none at either end.
std::string joinItems(const TTextItemArray& items) {
    std::string s;
    for (const TTextItem& i : items) {
        if (!s.empty()) s += ' ';
        s += i.Text;
    }
    return s;
}

}  // namespace

// Classifies text in a fixed order: bracketed, quoted, registered name, signed name, then number.
// The first match wins.
struct TCompileContext {
    static Element ParseElement(TParser& P, const std::string& Text) {
        Element e;
        const TBracket& b = P.Bracket();
        if (Text.size() >= 2 && Text.front() == b[btLeft] && Text.back() == b[btRight]) {
            e.Kind = ekBracket;
            return e;
        }
        if (Text.size() >= 2 && Text.front() == '"' && Text.back() == '"') {
            e.Kind = ekString;
            std::string s = Unquote(Text);
            std::u16string u = utf8ToUtf16(s);
            // Strings are capped at 1024 UTF-16 code units, counted after unquoting. A 1500-unit
            // string keeps its first 1024 units.
            if (u.size() > 1024) s = utf16ToUtf8(u.substr(0, 1024));
            e.Text = s;
            return e;
        }
        // A text that is exactly a registered name is that name, even when the
        // number reader would also take it ("x2" and "xa" read as hexadecimal).
        if (PFunction f = P.FindFunction(Text)) {
            e.Kind = ekFunction;
            e.Handle = f->Handle ? *f->Handle : -1;
            return e;
        }
        // A signed name ("-x2" in a parameter list) is an expression, not a
        // signed literal.
        if (!Text.empty() && (Text.front() == '-' || Text.front() == '+')) {
            // Positions here are 1-based: after ReadSigns, substr(position - 1) is the text after
            // the signs. If that text is a registered name, the element stays ekUnknown and is
            // compiled as an expression.
            int32_t position = 1;
            ReadSigns(Text, &position);
            if (position <= static_cast<int32_t>(Text.size()) &&
                P.FindFunction(Text.substr(static_cast<size_t>(position - 1))))
                return e;
        }
        TValue v;
        // A parse that succeeds but yields vtUnknown is not taken as a number.
        if (TryStrToValue(Text, v) && v.ValueType != vtUnknown) {
            e.Kind = ekNumber;
            e.Number = v;
            return e;
        }
        return e;
    }
};

// A raw-script cache hit returns at once. Otherwise the text is trimmed, validated and checked for
// nesting depth, the function and type tables are prepared, function syntax is checked, and
// parameter brackets are rewritten. Only then is the text compiled and cached, under the untrimmed
// Text.
void TParser::StringToScript(const std::string& Text, TByteDynArray& Script) {
    Script.clear();
    if (FCached && FCache && FCache->Rawscript()) {
        std::lock_guard<std::recursive_mutex> guard(FCache->Rawscript()->Lock());
        if (FCache->Rawscript()->Find(Text, Script)) {
            // New bytes to whoever receives them, whatever ran the cached ones.
            if (Script.size() >= static_cast<size_t>(kScriptHeaderSize)) ClearScriptStamp(Script.data());
            return;
        }
    }
    std::string text = trim(Text);
    Validator().Check(text, rtText);
    // Before any scan of names: a text too deep to compile is refused at once.
    CheckBracketNesting(text, FBracket, FParameterBracket);
    PrepareFunctions(*FFData);
    PrepareTypesAndDefault();
    CheckFunctionSyntax(text);
    RewriteParameterBrackets(text, FFData.get(), FBracket, FParameterBracket, FTData.get());
    TScriptArray scripts;
    // On any failure Script is emptied before rethrowing, so callers never see a partial script
    // and nothing is cached.
    try {
        CompileScript(text, scripts, Script, nullptr, 0);
    } catch (...) {
        Script.clear();
        throw;
    }
    if (FCached && FCache && FCache->Rawscript()) {
        std::lock_guard<std::recursive_mutex> guard(FCache->Rawscript()->Lock());
        FCache->Rawscript()->Add(Text, Script);
    }
}

// Both overloads compile into the parser's own FScript, from the given text or from FText.
void TParser::StringToScript(const std::string& AText) { StringToScript(AText, FScript); }
void TParser::StringToScript() { StringToScript(FText, FScript); }

// For each function name found, looks at the first non-blank character after it. A left bracket is
// refused for a function with neither a right operand nor a parameter list, and anything else is
// refused for a function with a list. A name at the very end is left for CheckNeighbours.
void TParser::CheckFunctionSyntax(const std::string& Text) {
    // Type names are words of their own: the "r" at the end of "Integer" is
    // no function, whatever follows the type.
    TFunctionFlagArray flags;
    ScanFunctionNamesInPlace(Text, FFData.get(), FTData.get(), flags);
    for (const TFunctionFlag& fl : flags) {
        PFunction f = GetFunction(fl.Handle);
        if (!f) continue;
        // fl.Index is 1-based, so p is the 0-based offset just past the name: "sin" at Index 1
        // gives p = 3.
        size_t p = static_cast<size_t>(fl.Index - 1) + static_cast<size_t>(f->Name.Length());
        while (p < Text.size() && IsBlank(Text[p])) ++p;
        if (p >= Text.size()) continue;
        const TFunctionParameter& par = f->Method.Parameter;
        if (Text[p] == FBracket[btLeft]) {
            if (!par.RParameter && par.Count <= 0)
                throw CreateParserErrorFmt("Function \"%s\" does not require expression after itself",
                                           {f->Name.ToString()});
        } else if (par.Count > 0) {
            throw CreateParserErrorFmt("Function \"%s\" requires parameters", {f->Name.ToString()});
        }
    }
}

// L and R are the 1-based positions of the two brackets. For "(ab)", L = 1 and R = 4, the inner
// text is substr(1, 2) = "ab", and replace(0, 4) swaps the whole group, brackets included, for the
// reference. The inner text is compiled first, so its index n exists before the reference names
// it.
void TParser::CompileBracketGroup(std::string& Text, int32_t L, int32_t R, bool Parameter, TScriptArray& Scripts,
                                  PFunction Data) {
    std::string inner = trim(std::string_view(Text).substr(static_cast<size_t>(L), static_cast<size_t>(R - L - 1)));
    // A blank group such as "()" is an error, reported with the whole text.
    if (inner.empty()) throw CreateParserErrorFmt("Expression expected: \"%s\"", {Text});
    TByteDynArray script;
    CompileScript(inner, Scripts, script, Data, Parameter ? 1 : 0);
    int32_t n = AddScript(Scripts, script);
    std::string ref = referenceText(n, Parameter);
    Text.replace(static_cast<size_t>(L - 1), static_cast<size_t>(R - L + 1), ref);
}

// Ordinary bracket groups are replaced before parameter bracket groups. So a parameter list that
// contains ordinary brackets already holds them as references when it is compiled.
void TParser::PreprocessBrackets(std::string& Text, TScriptArray& Scripts, PFunction Data) {
    ForEachBracketPair(Text, FBracket, nullptr, [&](std::string& T, int32_t L, int32_t R, void*) {
        CompileBracketGroup(T, L, R, false, Scripts, Data);
        return true;
    });
    ForEachBracketPair(Text, FParameterBracket, nullptr, [&](std::string& T, int32_t L, int32_t R, void*) {
        CompileBracketGroup(T, L, R, true, Scripts, Data);
        return true;
    });
}

namespace {

// True for a function with a left or a right operand; null gives false.
bool takesOperand(PFunction f) { return f && (f->Method.Parameter.LParameter || f->Method.Parameter.RParameter); }

// Writes each item's type name before its text, so a cast survives the round trip through
// CompileScript.
std::string itemsText(TParser& P, const TTextItemArray& items, size_t from, size_t to) {
    std::string s;
    for (size_t i = from; i < to; ++i) {
        if (!s.empty()) s += ' ';
        if (PType t = P.GetType(items[i].THandle)) s += t->Name.ToString() + " ";
        s += items[i].Text;
    }
    return s;
}

}  // namespace

// Groups items around functions whose priority is not normal and whose coverage matches, turning
// each group into an inner script referenced by one internal item. Nothing happens unless there
// are at least two such functions, or one of them and another operand-taking function. Data itself
// never counts as prioritized, so recompiling a group for its own function does not regroup it
// again.
bool TParser::PrioritizeItems(TPriorityCoverage Coverage, TTextItemArray& Items, PFunction Data,
                              TScriptArray& Scripts) {
    auto prioritized = [&](const TTextItem& item) -> PFunction {
        PFunction f = item.FHandle >= 0 ? GetFunction(item.FHandle) : nullptr;
        if (!f || f == Data || !takesOperand(f)) return nullptr;
        if (f->Priority.Priority == fpNormal || f->Priority.Coverage != Coverage) return nullptr;
        return f;
    };
    int32_t prio = 0, other = 0;
    for (const TTextItem& item : Items) {
        if (prioritized(item))
            ++prio;
        else if (item.FHandle >= 0 && takesOperand(GetFunction(item.FHandle)))
            ++other;
    }
    if (!(prio >= 2 || (prio >= 1 && other >= 1))) return false;

    // A lone non-function item, or an existing reference, needs no new script and is reused as it
    // is.
    auto single = [&](const TTextItemArray& part) {
        return part.size() == 1 && (part[0].FHandle < 0 || part[0].FHandle == FInternalHandle);
    };
    auto group = [&](const TTextItemArray& part, PFunction data) -> TTextItem {
        if (part.empty()) throw EParserError("Empty text");
        if (single(part)) return part[0];
        TByteDynArray script;
        CompileScript(itemsText(*this, part, 0, part.size()), Scripts, script, data, 0);
        int32_t n = AddScript(Scripts, script);
        return MakeTextItem(referenceText(n, false), FInternalHandle, -1);
    };

    bool changed = false;
    size_t i = 0;
    while (i < Items.size()) {
        PFunction f = prioritized(Items[i]);
        if (!f) {
            ++i;
            continue;
        }
        const TFunctionParameter& par = f->Method.Parameter;
        // A lower-priority function splits the list: its left side, and its right side if it takes
        // one, each become an inner script, so the function applies last. With a right operand the
        // rest of the list is consumed and the method returns at once. Otherwise scanning resumes
        // just after the function.
        if (f->Priority.Priority == fpLower) {
            TTextItemArray left(Items.begin(), Items.begin() + static_cast<ptrdiff_t>(i));
            TTextItemArray right(Items.begin() + static_cast<ptrdiff_t>(i) + 1, Items.end());
            TTextItemArray result;
            if (par.LParameter)
                result.push_back(group(left, Data));
            else
                result = left;
            result.push_back(Items[i]);
            if (par.RParameter) {
                result.push_back(group(right, Data));
                Items = result;
                return true;
            }
            size_t next = result.size();
            result.insert(result.end(), right.begin(), right.end());
            Items = result;
            changed = true;
            i = next;
            continue;
        }
        // fpHigher: the function with its operands becomes one inner script.
        size_t from = i, to = i + 1;
        // Steps left onto the operand, then keeps going while the item reached is itself a
        // function taking a left operand, so a postfix chain before f is taken together with its
        // own operand.
        if (par.LParameter && from > 0) {
            --from;
            while (from > 0) {
                PFunction g = GetFunction(Items[from].FHandle);
                if (!(g && g->Method.Parameter.LParameter)) break;
                --from;
            }
        }
        // Mirror on the right: after taking one operand, it keeps going while the last item taken
        // is a function with a right operand, so a prefix chain and its operand are included
        // whole.
        if (par.RParameter && to < Items.size()) {
            ++to;
            while (to < Items.size()) {
                PFunction g = GetFunction(Items[to - 1].FHandle);
                if (!(g && g->Method.Parameter.RParameter)) break;
                ++to;
            }
        }
        // A group spanning the whole list would only reproduce the list as it is, so grouping
        // stops here.
        if (from == 0 && to == Items.size()) return changed;
        TTextItemArray part(Items.begin() + static_cast<ptrdiff_t>(from), Items.begin() + static_cast<ptrdiff_t>(to));
        TTextItem ref = group(part, f);
        Items.erase(Items.begin() + static_cast<ptrdiff_t>(from), Items.begin() + static_cast<ptrdiff_t>(to));
        Items.insert(Items.begin() + static_cast<ptrdiff_t>(from), ref);
        changed = true;
        i = from + 1;
    }
    return changed;
}

// Each sign item opens a new term, and consecutive signs combine: "- -x" gives + and "- +x" gives
// -. Items before any sign form the first term with sign 0. Trailing signs with no item after them
// are dropped, so a list made only of signs returns false.
bool TParser::SplitTerms(TTextItemArray& Items, TTextItemMultiArray& Terms, std::vector<int32_t>& Signs) {
    Terms.clear();
    Signs.clear();
    int32_t pending = 0;  // 0 none, 1 "-", 2 "+"
    int32_t pendingCast = -1;
    for (const TTextItem& source : Items) {
        if (source.FHandle >= 0 && (source.FHandle == NegativeHandle() || source.FHandle == PositiveHandle())) {
            int32_t s = source.FHandle == NegativeHandle() ? 1 : 2;
            if (pending == 1) s = s == 1 ? 2 : 1;
            pending = s;
            // The sign's type handle becomes the cast of the term it opens, applied below only
            // when that term's first item has no cast of its own.
            pendingCast = source.THandle;
            continue;
        }
        TTextItem item = source;
        // A cast written before the sign casts the term the sign opens.
        if (pending != 0 && item.THandle < 0) item.THandle = pendingCast;
        if (pending == 0) {
            if (Terms.empty()) {
                Terms.emplace_back();
                Signs.push_back(0);
            }
            Terms.back().push_back(item);
        } else {
            Terms.emplace_back();
            Terms.back().push_back(item);
            Signs.push_back(pending);
            pending = 0;
        }
    }
    return !Terms.empty();
}

// Expands references only for error messages. If expansion throws a std::exception, the raw text
// with its references is shown, so building a message raises no second error.
std::string TParser::ContextText(const std::string& Text, const TScriptArray& Scripts) {
    std::string out;
    try {
        ExpandScriptReferences(*this, Text, out, Scripts, false);
    } catch (const std::exception&) {
        out = Text;
    }
    return out;
}

// Checks one item against the previous one, then makes it the new state. An operand may not follow
// an operand, and after a function it needs a right operand with no list. A function at the start
// must not take a left operand, and after an operand it must take one with no list. Between two
// functions, exactly one must take the operand between them. A parameter list may only follow a
// function with a list.
void TParser::CheckNeighbours(int32_t& StateKind, int32_t& StateHandle, int32_t Kind, int32_t Handle,
                              const TScriptArray& Scripts, const std::string& Text) {
    PFunction prev = StateKind == nkFunction ? GetFunction(StateHandle) : nullptr;
    PFunction cur = Kind == nkFunction ? GetFunction(Handle) : nullptr;
    auto name = [](PFunction f) { return f ? f->Name.ToString() : std::string(); };
    auto at = [&](std::string_view fmt, std::vector<std::string> args) {
        return CreateParserErrorAt(ContextText(Text, Scripts), fmt, args);
    };
    auto hasList = [](PFunction f) { return f && f->Method.Parameter.Count > 0; };
    auto rOp = [](PFunction f) { return f && f->Method.Parameter.RParameter; };
    auto lOp = [](PFunction f) { return f && f->Method.Parameter.LParameter; };
    const bool prevOperand = StateKind == nkNumber || StateKind == nkScript || StateKind == nkParameter;

    switch (Kind) {
        case nkEnd:
            if (StateKind == nkFunction) {
                if (hasList(prev)) throw at("Function \"%s\" requires parameters", {name(prev)});
                if (rOp(prev)) throw at("Function \"%s\" requires expression after itself", {name(prev)});
            }
            break;
        case nkNumber:
        case nkScript:
            if (prevOperand)
                throw CreateParserErrorFmt("Function expected: \"%s\"", {ContextText(Text, Scripts)});
            if (StateKind == nkFunction && (hasList(prev) || !rOp(prev)))
                throw at("Function \"%s\" does not require expression after itself", {name(prev)});
            break;
        case nkFunction:
            if (StateKind == nkStart) {
                if (lOp(cur)) throw at("Function \"%s\" requires expression before itself", {name(cur)});
            } else if (prevOperand) {
                if (hasList(cur) || !lOp(cur))
                    throw at("Function \"%s\" does not require expression before itself", {name(cur)});
            } else if (StateKind == nkFunction) {
                if (rOp(prev) && lOp(cur))
                    throw at("Function \"%s\" requires expression after itself, function \"%s\" requires expression "
                             "before itself",
                             {name(prev), name(cur)});
                if (!rOp(prev) && !lOp(cur))
                    throw at("Function \"%s\" does not require expression after itself, function \"%s\" does not "
                             "require expression before itself",
                             {name(prev), name(cur)});
            }
            break;
        case nkParameter:
            if (StateKind == nkFunction) {
                if (!hasList(prev)) throw at("Function \"%s\" does not require parameters", {name(prev)});
            } else {
                throw CreateParserErrorFmt("Function expected: \"%s\"", {ContextText(Text, Scripts)});
            }
            break;
        default: break;
    }
    StateKind = Kind;
    StateHandle = Kind == nkFunction ? Handle : -1;
}

// A string cast is refused on numbers, functions and scripts, and on parameter lists it is the
// only refused cast. Any other cast is accepted only on the term's first item, since the term's
// cast is taken from that item.
void TParser::CheckItemType(const TTextItemArray& Items, size_t Index, const TScriptArray& Scripts,
                            const std::string& ItemText, int32_t ItemKind) {
    const TTextItem& item = Items[Index];
    PType cast = GetType(item.THandle);
    if (!cast) return;
    if (ItemKind == nkParameter && item.THandle != FStringHandle) return;
    if (item.THandle == FStringHandle)
        throw CreateParserErrorFmt("\"%s\" cannot have type of string", {ItemText});
    if (Index == 0) return;
    std::string termText;
    TextItemsToText(*this, Items, Scripts, false, termText);
    const char* what = ItemKind == nkNumber ? "number" : ItemKind == nkFunction ? "function" : "script";
    std::string shown = ItemKind == nkScript ? WrapInBracket(ItemText, FBracket) : ItemText;
    throw CreateParserErrorFmt(std::string("Cannot apply \"%s\" type to \"%s\" ") + what + " in \"%s\" expression",
                               {cast->Name.ToString(), shown, termText});
}

// Converts to the cast's value type unless that type is unknown or GetIgnoreType(icNumber) is set.
// The type handle written is the cast when its type is at least as wide as the value, otherwise
// the value's own type. head is used only before WriteNumberItem appends, which may reallocate
// Term.
void TParser::WriteNumber(TByteDynArray& Term, const TValue& Number, int32_t Cast) {
    TValue v = Number;
    PType t = GetType(Cast);
    if (t && t->ValueType != vtUnknown && !GetIgnoreType(icNumber)) v = ConvertValue(Number, t->ValueType);
    uint8_t* head = Term.data();
    if (t) {
        head[kTermTypedOffset] = 1;
        if (t->ValueType != vtUnknown && IsTypeAtLeast(t->ValueType, v.ValueType))
            WriteInt32(head + kTermTypeHandleOffset, Cast);
        else
            WriteInt32(head + kTermTypeHandleOffset, TypeHandleOfValueType(*FTData, v.ValueType, FDefaultTypeHandle));
    } else {
        WriteInt32(head + kTermTypeHandleOffset, TypeHandleOfValueType(*FTData, v.ValueType, FDefaultTypeHandle));
    }
    WriteNumberItem(Term, v);
}

// Mode 0 compiles an expression split into signed terms, and Mode 1 a parameter list whose items
// each become one term. Bracket groups are compiled first into Scripts and referenced by index.
// Each term becomes a block of head and items, and the blocks are assembled into Script. Whole
// texts and single terms are cached only when they contain no '{' reference.
void TParser::CompileScript(const std::string& Text, TScriptArray& Scripts, TByteDynArray& Script, PFunction Data,
                            int32_t Mode) {
    Script.clear();
    TNestingGuard nesting(true);
    if (Text.empty()) throw EParserError("Empty text");
    TParseCache* whole = FCache ? FCache->GetCache(Mode == 0 ? ctScript : ctParameter) : nullptr;
    const bool useWhole = FCached && whole && Text.find('{') == std::string::npos;
    if (useWhole) {
        std::lock_guard<std::recursive_mutex> guard(whole->Lock());
        if (whole->Find(Text, Script)) return;
    }
    std::string text = Text;
    PreprocessBrackets(text, Scripts, Data);

    TTextItemArray items;
    std::vector<Term> terms;
    if (Mode == 0) {
        SplitTextItems(text, FFData.get(), FTData.get(), items, FInternalHandle, 1);
        if (FPrioritize) PrioritizeItems(pcTotal, items, Data, Scripts);
        TTextItemMultiArray parts;
        std::vector<int32_t> signs;
        SplitTerms(items, parts, signs);
        for (size_t k = 0; k < parts.size(); ++k) {
            Term t;
            t.Items = parts[k];
            t.Negative = signs[k] == 1;
            // The term's cast is its first item's type handle, or -1 for an empty term.
            t.Cast = parts[k].empty() ? -1 : parts[k][0].THandle;
            t.Text = joinItems(parts[k]);
            terms.push_back(std::move(t));
        }
    } else {
        // Parameter lists are split with FPData and no type table, and each piece has its
        // separators stripped and is trimmed.
        SplitTextItems(text, FPData.get(), nullptr, items, -1, 1);
        for (const TTextItem& item : items) {
            Term t;
            t.Text = item.Text;
            StripSeparators(t.Text);
            t.Text = trim(t.Text);
            terms.push_back(std::move(t));
        }
    }

    TScriptArray blocks;
    for (Term& term : terms) {
        TParseCache* termCache = FCache ? FCache->GetCache(Mode == 0 ? ctSubscript : ctSubparameter) : nullptr;
        // The scanner took a cast out of the term's text: it is part of the key.
        PType castType = GetType(term.Cast);
        const std::string key =
            (term.Negative ? "-" : "") + (castType ? castType->Name.ToString() + " " : std::string()) + term.Text;
        const bool useTerm = FCached && termCache && term.Text.find('{') == std::string::npos;
        if (useTerm) {
            std::lock_guard<std::recursive_mutex> guard(termCache->Lock());
            TByteDynArray hit;
            if (termCache->Find(key, hit)) {
                blocks.push_back(hit);
                continue;
            }
        }
        // A zeroed head of kTermHeadSize bytes. Items are appended after it, and the block's total
        // size is written into the head at the end.
        TByteDynArray block(kTermHeadSize, 0);
        InitTermHead(block.data(), term.Negative, term.Cast, FDefaultTypeHandle);
        int32_t stateKind = nkStart, stateHandle = -1;

        // A term that is entirely a number is written directly, without neighbour checks.
        Element whole = TCompileContext::ParseElement(*this, term.Text);
        if (whole.Kind == ekNumber) {
            if (term.Cast == FStringHandle && GetType(term.Cast))
                throw CreateParserErrorFmt("\"%s\" cannot have type of string", {term.Text});
            WriteNumber(block, whole.Number, term.Cast);
        } else {
            if (term.Text.empty()) throw CreateParserErrorFmt("Expression expected: \"%s\"", {Text});
            // In a parameter list each term becomes one item. Strings, function names and numbers
            // stay as text. Anything else is compiled as an expression of its own, or taken from
            // the script cache, and replaced by a reference.
            if (Mode == 1) {
                std::string normalized = NormalizeSigns(term.Text);
                Element e = TCompileContext::ParseElement(*this, normalized);
                TTextItem item;
                if (e.Kind == ekString) {
                    item = MakeTextItem(normalized, -1, -1);
                } else if (e.Kind == ekFunction) {
                    item = MakeTextItem(normalized, e.Handle, -1);
                } else if (e.Kind == ekNumber) {
                    item = MakeTextItem(normalized, -1, -1);
                } else {
                    TByteDynArray inner;
                    TParseCache* sc = FCache ? FCache->Script() : nullptr;
                    const bool useSc = FCached && sc && normalized.find('{') == std::string::npos;
                    bool hit = false;
                    if (useSc) {
                        std::lock_guard<std::recursive_mutex> guard(sc->Lock());
                        hit = sc->Find(normalized, inner);
                    }
                    if (!hit) CompileScript(normalized, Scripts, inner, Data, 0);
                    int32_t n = AddScript(Scripts, inner);
                    item = MakeTextItem(referenceText(n, false), FInternalHandle, -1);
                }
                term.Items = {item};
            } else if (FPrioritize) {
                PrioritizeItems(pcLocal, term.Items, Data, Scripts);
            }

            for (size_t k = 0; k < term.Items.size(); ++k) {
                const TTextItem& item = term.Items[k];
                if (item.FHandle < 0) {
                    Element e = TCompileContext::ParseElement(*this, item.Text);
                    if (e.Kind == ekNumber) {
                        CheckNeighbours(stateKind, stateHandle, nkNumber, -1, Scripts, text);
                        CheckItemType(term.Items, k, Scripts, item.Text, nkNumber);
                        WriteNumber(block, e.Number, term.Cast);
                    } else if (e.Kind == ekString) {
                        // Strings are allowed only in parameter lists, and a string item sets the
                        // term's type handle to the string type.
                        if (Mode == 0) throw CreateParserErrorFmt("\"%s\" cannot be the part of math expression", {e.Text});
                        if (GetType(term.Cast)) block[kTermTypedOffset] = 1;
                        WriteInt32(block.data() + kTermTypeHandleOffset, FStringHandle);
                        WriteStringItem(block, e.Text);
                    } else if (!item.Text.empty()) {
                        throw CreateParserErrorFmt("Unknown element: \"%s\"", {item.Text});
                    }
                } else if (item.FHandle == FInternalHandle) {
                    // item.Text starts with '{'. Whatever stays in rest after TakeScriptReference
                    // reads the index must be blank.
                    std::string rest = item.Text.substr(1);
                    bool isParameter = false;
                    int32_t n = TakeScriptReference(rest, &isParameter);
                    // The index is checked against Scripts before Scripts[n] is read.
                    if (n < 0 || n >= static_cast<int32_t>(Scripts.size())) throw EParserError("Script error");
                    const TByteDynArray& inner = Scripts[static_cast<size_t>(n)];
                    const int32_t kind = isParameter ? nkParameter : nkScript;
                    CheckNeighbours(stateKind, stateHandle, kind, -1, Scripts, text);
                    if (GetType(item.THandle))
                        CheckItemType(term.Items, k, Scripts, ScriptToString(inner, rmUser), kind);
                    if (GetType(term.Cast)) {
                        block[kTermTypedOffset] = 1;
                        WriteInt32(block.data() + kTermTypeHandleOffset, term.Cast);
                    }
                    // The inner script's bytes are copied after a marker telling parameter list
                    // from script, so the block carries its inner script with it.
                    AppendInteger(block, isParameter ? icParameter : icScript);
                    AppendBytes(block, inner);
                    if (!trim(rest).empty()) throw CreateParserErrorFmt("Unknown element: \"%s\"", {trim(rest)});
                } else {
                    PFunction f = GetFunction(item.FHandle);
                    if (!f) throw EParserError("Script error");
                    CheckNeighbours(stateKind, stateHandle, nkFunction, item.FHandle, Scripts, text);
                    CheckItemType(term.Items, k, Scripts, f->Name.ToString(), nkFunction);
                    if (GetType(term.Cast)) {
                        block[kTermTypedOffset] = 1;
                        WriteInt32(block.data() + kTermTypeHandleOffset, term.Cast);
                    }
                    WriteFunctionItem(block, item.FHandle);
                }
            }
        }
        // Catches a term that ends on a function still waiting for its list or its right operand.
        CheckNeighbours(stateKind, stateHandle, nkEnd, -1, Scripts, text);
        // The size field covers the whole block, head included.
        WriteInt32At(block, kTermSizeOffset, static_cast<int32_t>(block.size()));
        if (useTerm) {
            std::lock_guard<std::recursive_mutex> guard(termCache->Lock());
            termCache->Add(key, block);
        }
        blocks.push_back(std::move(block));
    }
    AssembleScript(Types(), blocks, Script, false);
    if (useWhole) {
        std::lock_guard<std::recursive_mutex> guard(whole->Lock());
        whole->Add(Text, Script);
    }
}

}  // namespace quor
