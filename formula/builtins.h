/*
 * Declares the shared parameter checks, the truth test and the Parse lock, and the method classes
 * through which the parser runs its built-ins. TCustomMethod holds a pointer to the parser that it
 * never frees, so the parser must stay alive while the method object uses it, or be replaced
 * through SetParser. TMethod adds one virtual handler per built-in and owns the container of
 * variables made by New. Handlers take either no parameters, a parameter list, or evaluated
 * operands.
 */
#pragma once
// The built-in functions: one TMethod per parser, one operation per
// built-in, and the parameter checks they share.
#include <cstdint>
#include <memory>
#include <mutex>

#include "formula/control_builtins.h"
#include "formula/script_format.h"
#include "formula/values.h"

namespace quor {

class TParser;

// How CheckParameterCount compares the list size with Count: at least, exactly, or at most.
enum TCountCheck : uint8_t { ccAtLeast, ccExactly, ccAtMost };

// Each check throws a parser error on failure and returns normally otherwise.
void CheckParameterCount(PFunction AFunction, const TParameterArray& ParameterArray, int32_t Count, TCountCheck Mode);
void CheckParameterRange(PFunction AFunction, const TParameterArray& ParameterArray, int32_t Min, int32_t Max);
void CheckParameterType(TParser& Parser, PFunction AFunction, int32_t Index, bool MustBeString, int32_t THandle);
void CheckParameterTypes(TParser& Parser, PFunction AFunction, const TParameterArray& ParameterArray,
                         bool MustBeString);
// True when the lowest 8 bits of the value's integer conversion are not all zero.
bool ConditionIsTrue(const TValue& V);
// The process-wide re-entrant lock of the Parse built-in.
std::recursive_mutex& ParseLock();

class TCustomMethod {
public:
    explicit TCustomMethod(TParser* AParser) : FParser(AParser) {}
    virtual ~TCustomMethod() = default;
    TParser* Parser() const { return FParser; }
    void SetParser(TParser* P) { FParser = P; }

protected:
    // Not owned by this object. The TMethod built-ins dereference it directly, so it must be set
    // before any of them runs.
    TParser* FParser;
};

// The handlers are virtual, so a subclass can replace a single built-in and inherit the rest.
class TMethod : public TCustomMethod {
public:
    // Each TMethod creates its own empty variable container, so variables made by New are not
    // shared between method objects.
    explicit TMethod(TParser* AParser)
        : TCustomMethod(AParser), FContainer(std::make_unique<TVariableContainer>()) {}
    // The variables that "New" made, with their storage.
    TVariableContainer& Container() const { return *FContainer; }

    // Handlers with only AFunction and AType take no parameters. Those with a TParameterArray
    // receive the function's parameter list, and those with V, or with L and R, are unary or
    // binary operators.
    virtual TValue VoidMethod(PFunction AFunction, PType AType);
    // The control and variable built-ins (control_builtins.cpp) take their
    // parameters unevaluated and evaluate each when and as often as needed.
    virtual TValue NewMethod(PFunction AFunction, PType AType, const TParameterArray& P);
    virtual TValue DeleteMethod(PFunction AFunction, PType AType, const TParameterArray& P);
    virtual TValue FindMethod(PFunction AFunction, PType AType, const TParameterArray& P);
    virtual TValue GetMethod(PFunction AFunction, PType AType, const TParameterArray& P);
    virtual TValue SetMethod(PFunction AFunction, PType AType, const TParameterArray& P);
    virtual TValue ScriptMethod(PFunction AFunction, PType AType, const TParameterArray& P);
    virtual TValue ForMethod(PFunction AFunction, PType AType, const TParameterArray& P);
    virtual TValue RepeatMethod(PFunction AFunction, PType AType, const TParameterArray& P);
    virtual TValue WhileMethod(PFunction AFunction, PType AType, const TParameterArray& P);
    // Operator handlers receive their operands already evaluated as TValue.
    virtual TValue MultiplyMethod(PFunction AFunction, PType AType, const TValue& L, const TValue& R);
    virtual TValue DivideMethod(PFunction AFunction, PType AType, const TValue& L, const TValue& R);
    virtual TValue SuccMethod(PFunction AFunction, PType AType, const TValue& V);
    virtual TValue PredMethod(PFunction AFunction, PType AType, const TValue& V);
    virtual TValue NotMethod(PFunction AFunction, PType AType, const TValue& V);
    virtual TValue AndMethod(PFunction AFunction, PType AType, const TValue& L, const TValue& R);
    virtual TValue OrMethod(PFunction AFunction, PType AType, const TValue& L, const TValue& R);
    virtual TValue XorMethod(PFunction AFunction, PType AType, const TValue& L, const TValue& R);
    virtual TValue ShlMethod(PFunction AFunction, PType AType, const TValue& L, const TValue& R);
    virtual TValue ShrMethod(PFunction AFunction, PType AType, const TValue& L, const TValue& R);
    // SameValue through StrToFloatDef read each parameter's stored Value or Text. Among them, only
    // IfMethod evaluates parameters itself, and only the branch it picks.
    virtual TValue SameValueMethod(PFunction AFunction, PType AType, const TParameterArray& P);
    virtual TValue IsZeroMethod(PFunction AFunction, PType AType, const TParameterArray& P);
    virtual TValue IfMethod(PFunction AFunction, PType AType, const TParameterArray& P);
    virtual TValue IfThenMethod(PFunction AFunction, PType AType, const TParameterArray& P);
    virtual TValue EnsureRangeMethod(PFunction AFunction, PType AType, const TParameterArray& P);
    virtual TValue StrToIntMethod(PFunction AFunction, PType AType, const TParameterArray& P);
    virtual TValue StrToIntDefMethod(PFunction AFunction, PType AType, const TParameterArray& P);
    virtual TValue StrToFloatMethod(PFunction AFunction, PType AType, const TParameterArray& P);
    virtual TValue StrToFloatDefMethod(PFunction AFunction, PType AType, const TParameterArray& P);
    // Holds ParseLock for its whole run.
    virtual TValue ParseMethod(PFunction AFunction, PType AType, const TParameterArray& P);
    virtual TValue TrueMethod(PFunction AFunction, PType AType);
    virtual TValue FalseMethod(PFunction AFunction, PType AType);
    // All six comparisons share Compare and return the parser's truth values for numeric operands.
    virtual TValue EqualMethod(PFunction AFunction, PType AType, const TValue& L, const TValue& R);
    virtual TValue NotEqualMethod(PFunction AFunction, PType AType, const TValue& L, const TValue& R);
    virtual TValue AboveMethod(PFunction AFunction, PType AType, const TValue& L, const TValue& R);
    virtual TValue BelowMethod(PFunction AFunction, PType AType, const TValue& L, const TValue& R);
    virtual TValue AboveOrEqualMethod(PFunction AFunction, PType AType, const TValue& L, const TValue& R);
    virtual TValue BelowOrEqualMethod(PFunction AFunction, PType AType, const TValue& L, const TValue& R);
    virtual TValue GetEpsilonMethod(PFunction AFunction, PType AType);
    virtual TValue SetEpsilonMethod(PFunction AFunction, PType AType, const TParameterArray& P);
    // Changes the separator that StrToFloat and StrToFloatDef use for all later calls.
    virtual TValue SetDecimalSeparatorMethod(PFunction AFunction, PType AType, const TParameterArray& P);

protected:
    // Maps true and false to the parser's TrueValue and FalseValue as Integer.
    TValue BoolValue(bool B) const;
    // -1, 0 or 1 with 2 meaning "equal within tolerance" folded in; see .cpp.
    TValue Compare(const TValue& L, const TValue& R, int Which);
    // Owned here and freed with the TMethod. The reference returned by Container() becomes invalid
    // once the TMethod is destroyed.
    std::unique_ptr<TVariableContainer> FContainer;
};

}  // namespace quor
