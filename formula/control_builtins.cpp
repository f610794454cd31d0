/*
 * Keeps the named variables that formulas create, and implements TMethod's loop and variable
 * built-ins on top of the parser. The store holds each variable's value storage as the object
 * pointer of a string list entry, and frees it on Delete, on Clear or when the store is destroyed.
 * New allocates the storage, registers it with the parser under the name, and only then hands it
 * to the store. Delete unregisters the parser function first and frees the storage after that. The
 * loops evaluate their body parameter again on each pass and add the results up with
 * ValueArithmetic's operation 0, the one a plus term uses.
 */
#include "formula/control_builtins.h"

#include "formula/builtins.h"
#include "formula/parser.h"
#include "formula/scanner.h"
#include "formula/script_caches.h"
#include "platform/numtext.h"

namespace quor {

// --------------------------------------------------------- variable store

namespace {

// The list keeps each storage as its object; the store, not the list, owns it.
TObject* asObject(PValue V) { return reinterpret_cast<TObject*>(V); }
// Turns a list object back into the storage pointer that SetVariable put there, which Delete and
// Clear then free with delete.
PValue asValue(TObject* O) { return reinterpret_cast<PValue>(O); }

}  // namespace

TVariableContainer::TVariableContainer() : FList(std::make_unique<TFlexibleList>()) {}

// Clear frees every storage still held, so variables never deleted by name are released together
// with the store.
TVariableContainer::~TVariableContainer() { Clear(); }

bool TVariableContainer::FindVariable(const std::string& Name, int32_t* Index) const {
    int32_t i = -1;
    const bool found = CommonFind(*FList->List(), Name, false, nullptr, i);
    // The position is written whether or not the name was found; the callers here use it only
    // after a true result.
    if (Index) *Index = i;
    return found;
}

void TVariableContainer::SetVariable(const std::string& Name, PValue Value) {
    int32_t i = -1;
    if (FindVariable(Name, &i))
        FList->List()->SetObjects(i, asObject(Value));
    else
        FList->List()->AddObject(Name, asObject(Value));
}

bool TVariableContainer::Delete(const std::string& Name) {
    int32_t i = -1;
    if (!FindVariable(Name, &i)) return false;
    // The pointer is read before the entry is removed, because removing it drops the only record
    // of the storage; it is freed only after the list has forgotten it.
    PValue v = asValue(FList->List()->Objects(i));
    FList->List()->Delete(i);
    delete v;
    return true;
}

void TVariableContainer::Clear() {
    TStrings* list = FList->List();
    // Each storage is freed before the list is emptied, since clearing first would lose every
    // pointer.
    for (int i = 0; i < list->Count(); ++i) delete asValue(list->Objects(i));
    list->Clear();
}

int32_t TVariableContainer::Count() const { return FList->List()->Count(); }

PValue TVariableContainer::Variable(int32_t Index) const {
    // A negative or too large index yields nullptr instead of failing.
    if (Index < 0 || Index >= Count()) return nullptr;
    return asValue(FList->List()->Objects(Index));
}

// ------------------------------------------------------------- built-ins

namespace {

// The name parameter: evaluated (a call written there runs), then checked
// to be text (index 1 in messages).
std::string nameParameter(TParser& P, PFunction F, const TParameter& Reference, bool Trim) {
    TParameter r;
    EvaluateReference(P, Reference, r);
    CheckParameterType(P, F, 0, true, r.THandle);
    std::string name = r.Text.ToString();
    // Only For keeps the name untrimmed; New, Delete, Find, Get and Set all trim it.
    return Trim ? trim(name) : name;
}

// The value of a parameter, converted to the type written before it. A term
// without a cast records only the default type ("Integer"), which must not
// cut "x / 2" to a whole number.
TValue typedParameter(TParser& P, const TParameter& Reference) {
    TParameter r;
    EvaluateReference(P, Reference, r);
    const uint8_t* head = ReferenceTermHead(Reference.Value);
    // ReferenceTermHead may give null, and the value is then returned as evaluated, like an uncast
    // term.
    const bool cast = head && head[kTermTypedOffset] != 0;
    PType t = P.GetType(r.THandle);
    if (cast && t && t->ValueType != vtUnknown) return ConvertValue(r.Value, t->ValueType);
    return r.Value;
}

bool isVariable(PFunction F) { return F && F->Kind == fkMethod && F->Method.MethodType == mtVariable; }

// Searches the parser's function array by pointer identity. The position found is the handle that
// DeleteFunction takes, and -1 means the function is not in the array.
int32_t handleOf(TParser& P, PFunction F) {
    const TFunctionArray& a = P.FData()->FArray;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].get() == F) return static_cast<int32_t>(i);
    return -1;
}

// A live variable is written through AssignLiveValue; a value variable without storage ignores the
// write.
void assignVariable(PFunction F, const TValue& V) {
    if (F->Method.Variable.VariableType == vtLiveValue)
        AssignLiveValue(F->Method.Variable.LiveVariable, V);
    else if (F->Method.Variable.Variable)
        *F->Method.Variable.Variable = V;
}

TValue readVariable(PFunction F) {
    if (F->Method.Variable.VariableType == vtLiveValue) return ReadLiveValue(F->Method.Variable.LiveVariable);
    // A value variable without storage reads as the empty value.
    return F->Method.Variable.Variable ? *F->Method.Variable.Variable : EmptyValue;
}

bool condition(TParser& P, const TParameter& Reference) {
    return ConditionIsTrue(EvaluateReferenceValue(P, Reference));
}

}  // namespace

TValue TMethod::WhileMethod(PFunction f, PType, const TParameterArray& p) {
    CheckParameterCount(f, p, 2, ccExactly);
    CheckParameterTypes(*FParser, f, p, false);
    // The condition is checked before every pass, so a condition that is false at once gives
    // EmptyValue without running the body.
    TValue r = EmptyValue;
    while (condition(*FParser, p[0])) r = ValueArithmetic(r, EvaluateReferenceValue(*FParser, p[1]), 0);
    return r;
}

TValue TMethod::RepeatMethod(PFunction f, PType, const TParameterArray& p) {
    CheckParameterCount(f, p, 2, ccExactly);
    CheckParameterTypes(*FParser, f, p, false);
    TValue r = EmptyValue;
    // The body runs once before the condition is first checked, and the loop stops as soon as the
    // condition is true.
    do {
        r = ValueArithmetic(r, EvaluateReferenceValue(*FParser, p[0]), 0);
    } while (!condition(*FParser, p[1]));
    return r;
}

TValue TMethod::ForMethod(PFunction f, PType, const TParameterArray& p) {
    CheckParameterCount(f, p, 4, ccExactly);
    // Parameters 2 to 4 are checked here; the name's type is checked inside nameParameter.
    for (int32_t i = 1; i < 4; ++i) CheckParameterType(*FParser, f, i, false, p[static_cast<size_t>(i)].THandle);
    // The loop variable's name is taken as written.
    const std::string name = nameParameter(*FParser, f, p[0], false);
    std::unique_ptr<TValue> own;
    if (PFunction existing = FParser->FindFunction(name)) {
        // A built-in has no variable to count with.
        if (!isVariable(existing))
            throw CreateParserErrorFmt("\"%s\" is not a variable and cannot count a loop", {name});
        // An existing variable gets the start value as evaluated, without the cast that
        // typedParameter gives a new one.
        assignVariable(existing, EvaluateReferenceValue(*FParser, p[1]));
    } else {
        // A new counter's storage stays owned by own; the parser only points at it while it is
        // registered.
        own = std::make_unique<TValue>(typedParameter(*FParser, p[1]));
        if (!FParser->AddVariable(name, *own, true, vtUnknown))
            throw CreateParserErrorFmt("\"%s\" cannot be registered as a loop variable", {name});
    }
    TValue r = EmptyValue;
    try {
        while (condition(*FParser, p[2])) r = ValueArithmetic(r, EvaluateReferenceValue(*FParser, p[3]), 0);
    } catch (...) {
        // The loop variable must not outlive its loop, whatever stopped it.
        if (own) FParser->DeleteVariable(*own);
        throw;
    }
    // The variable is unregistered before own frees its storage at return, so the parser is not
    // left pointing at freed storage.
    if (own) FParser->DeleteVariable(*own);
    return r;
}

TValue TMethod::NewMethod(PFunction f, PType, const TParameterArray& p) {
    CheckParameterRange(f, p, 2, 3);
    CheckParameterType(*FParser, f, 1, false, p[1].THandle);
    const std::string name = nameParameter(*FParser, f, p[0], true);
    // Any function of that name, built-in or variable, makes New answer false without evaluating
    // the value.
    if (FParser->FindFunction(name)) return BoolValue(false);
    const TValue value = typedParameter(*FParser, p[1]);
    bool registered = false;
    auto storage = std::make_unique<TValue>(value);
    // BeginUpdate and EndUpdate bracket the registration; because the catch absorbs every
    // exception, EndUpdate is reached on all paths and the call then answers false.
    FParser->BeginUpdate();
    try {
        // The optional third parameter is evaluated inside the try, so an error in it also ends in
        // false.
        const bool optimizable = p.size() > 2 && condition(*FParser, p[2]);
        registered = FParser->AddVariable(name, *storage, optimizable, vtUnknown);
        if (registered) {
            FContainer->SetVariable(name, storage.get());
            // Ownership passes to the store only once it holds the pointer. If SetVariable throws,
            // storage still owns the value and frees it after the catch has unregistered it.
            storage.release();
        }
    } catch (...) {
        // Failed registration: nothing the parser points at may be freed, and
        // a half-made variable is taken back before its storage goes.
        if (registered) {
            FParser->DeleteVariable(*storage);
            registered = false;
        }
    }
    FParser->EndUpdate();
    return BoolValue(registered);
}

TValue TMethod::DeleteMethod(PFunction f, PType, const TParameterArray& p) {
    CheckParameterCount(f, p, 1, ccExactly);
    const std::string name = nameParameter(*FParser, f, p[0], true);
    PFunction fn = FParser->FindFunction(name);
    if (!isVariable(fn)) return BoolValue(false);
    // The parser forgets the function before the store frees the storage it pointed at. For a
    // variable that New did not create, the store finds nothing, and its false is ignored.
    FParser->DeleteFunction(handleOf(*FParser, fn));
    FContainer->Delete(name);
    return BoolValue(true);
}

TValue TMethod::FindMethod(PFunction f, PType, const TParameterArray& p) {
    // The count is the one the function declares, not a literal, and p[0] is read as the name.
    CheckParameterCount(f, p, f->Method.Parameter.Count, ccExactly);
    const std::string name = nameParameter(*FParser, f, p[0], true);
    return BoolValue(isVariable(FParser->FindFunction(name)));
}

TValue TMethod::GetMethod(PFunction f, PType, const TParameterArray& p) {
    CheckParameterCount(f, p, 1, ccExactly);
    const std::string name = nameParameter(*FParser, f, p[0], true);
    PFunction fn = FParser->FindFunction(name);
    // Unknown names and built-ins both read as EmptyValue.
    return isVariable(fn) ? readVariable(fn) : EmptyValue;
}

TValue TMethod::SetMethod(PFunction f, PType, const TParameterArray& p) {
    CheckParameterCount(f, p, 2, ccExactly);
    CheckParameterType(*FParser, f, 1, false, p[1].THandle);
    const std::string name = nameParameter(*FParser, f, p[0], true);
    PFunction fn = FParser->FindFunction(name);
    if (!isVariable(fn)) return BoolValue(false);
    // The value is assigned as evaluated, without the cast that New applies.
    assignVariable(fn, EvaluateReferenceValue(*FParser, p[1]));
    return BoolValue(true);
}

}  // namespace quor
