// Evaluating compiled scripts. Every read is bounded by the term or script
// that holds it, so a malformed script raises "Script error" instead of
// reading past its bytes.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>

#include "formula/parser.h"
#include "formula/scanner.h"

namespace quor {

namespace {

// Marked noreturn so that the checks below can use it as a guard with no return after it.
[[noreturn]] void scriptError() { RaiseScriptError(); }

// The end of the term being executed: reads of items must stay before it.
thread_local const uint8_t* tTermEnd = nullptr;
// How many executions are running on this thread.
thread_local int tExecuteDepth = 0;

// Parameter lists of the calls running on this thread, one per nesting
// level, reused so that a call allocates nothing once its level was used.
thread_local std::vector<std::unique_ptr<TParameterArray>> tParameterPool;
// Index of the next free pool entry, which is also the number of leases alive on this thread.
thread_local size_t tParameterDepth = 0;

// Lends the parameter list of the current nesting level for one call. Nested calls get consecutive
// pool entries, so an inner call never clears a list its caller still uses, and the destructor
// gives the level back even when an exception unwinds.
struct ParameterLease {
    TParameterArray& Array;
    ParameterLease() : Array(take()) {}
    ~ParameterLease() {
        Array.clear();
        --tParameterDepth;
    }
    static TParameterArray& take() {
        // The pool grows only when every entry is lent: at depth 2 with two entries, a third is
        // appended. Each array sits behind a unique_ptr, so growing the vector leaves the arrays
        // that outer leases refer to where they are.
        if (tParameterDepth == tParameterPool.size()) tParameterPool.push_back(std::make_unique<TParameterArray>());
        TParameterArray& a = *tParameterPool[tParameterDepth++];
        a.clear();
        return a;
    }
};

struct TermEndGuard {
    const uint8_t* saved;
    TermEndGuard() : saved(tTermEnd) {}
    // Restores the enclosing bound when the scope ends, also by exception, so a nested read cannot
    // leave the outer term checked against a wrong end.
    ~TermEndGuard() { tTermEnd = saved; }
};

inline void need(const uint8_t* p, int64_t n) {
    // A null bound means no term is being executed, so any read fails. Otherwise the n bytes from
    // p must end at or before the bound; for example, 4 bytes starting 3 before it fail.
    if (!tTermEnd || p + n > tTermEnd) scriptError();
}

// An inner script at P (after its code) must fit before the term's end.
inline int32_t innerSize(const uint8_t* P) {
    need(P, kScriptHeaderSize);
    const int32_t size = ReadInt32(P + kScriptSizeOffset);
    // A size smaller than the header would leave the cursor short of the next item, so it is
    // rejected before the full size is checked against the bound.
    if (size < kScriptHeaderSize) scriptError();
    need(P, size);
    return size;
}

void checkScriptHeader(const uint8_t* Script, int32_t Size) {
    if (Size < kScriptHeaderSize) scriptError();
    const int32_t header = ReadInt32(Script + kHeaderSizeOffset);
    const int32_t count = ReadInt32(Script + kScriptCountOffset);
    // The header must lie inside the script and hold one 4-byte offset per inner script after the
    // fixed part: a header 8 bytes longer than kScriptHeaderSize allows a count of at most 2.
    if (header < kScriptHeaderSize || header > Size || count < 0 || count > (header - kScriptHeaderSize) / 4)
        scriptError();
}

}  // namespace

// ------------------------------------------------------------ execution plans
//
// The costing steps execute the same scripts millions of times. A script
// made only of numbers, bound variables, "*", "/", comparisons, term signs,
// casts and inner scripts is executed from a plan built once from its bytes:
// the same operations on the same values in the same order, without
// decoding items. Numbers leading a term are combined when the plan is built,
// by the same arithmetic.
// The plan is found by the script's stamp, which the engine clears whenever
// it writes the script's bytes: a plan is never used for bytes other than
// those it was built from. Anything else runs through the item walk.

namespace {

// A running value: a floating one kept as extended precision (every float
// operation of the value arithmetic yields Extended), an integer as a value.
struct Num {
    // When set, F holds the value and V is not used; when clear, V holds it, with any non-floating
    // type.
    bool Float = false;
    long double F = 0;
    TValue V;
};

inline Num numOf(const TValue& v) {
    Num n;
    // Every floating type becomes extended precision; anything else, unknown types included, is
    // kept as it is.
    if (IsFloatType(v.ValueType)) {
        n.Float = true;
        n.F = ValueAsExtended(v);
    } else {
        n.V = v;
    }
    return n;
}

inline TValue valueOf(const Num& n) {
    if (!n.Float) return n.V;
    TValue v = EmptyValue;
    // A floating running value goes back to a TValue through SetValue of a long double.
    SetValue(v, n.F);
    return v;
}

// True for a value that is neither floating nor of an integer type.
inline bool unknownNum(const Num& n) { return !n.Float && !IsIntegerType(n.V.ValueType); }

// op follows the value arithmetic: 0 adds, 1 subtracts, 2 multiplies and 4 divides. Only these
// four reach here, from steps and term signs.
inline Num arith(const Num& a, const Num& b, uint8_t op) {
    if (unknownNum(a) || unknownNum(b)) {
        // As the value arithmetic: an operand of no known type gives the empty value.
        Num r;
        r.V = EmptyValue;
        return r;
    }
    // Division always turns floating, so here 7 / 2 gives 3.5 in extended precision even for two
    // integers.
    if (a.Float || b.Float || op == 4) {
        const long double x = a.Float ? a.F : ValueAsExtended(a.V);
        const long double y = b.Float ? b.F : ValueAsExtended(b.V);
        Num r;
        r.Float = true;
        switch (op) {
            case 0: r.F = x + y; break;
            case 1: r.F = x - y; break;
            case 2: r.F = x * y; break;
            // The default is division, the only other operation that reaches here.
            default: r.F = x / y; break;
        }
        return r;
    }
    // Integer operands with +, - or * go through ValueArithmetic, so integer results keep the
    // types it gives.
    Num r;
    r.V = ValueArithmetic(a.V, b.V, op);
    return r;
}

// How an operand is read at run time: a fixed number; a double variable read through its pointer;
// a live variable of another type read through ReadLiveValue; a value variable's storage; or an
// inner script's plan.
enum OperandKind : uint8_t { okConst, okDouble, okLive, okValue, okInner };

struct Operand {
    OperandKind Kind = okConst;
    // okDouble: the variable's own double, read afresh on every run.
    const double* D = nullptr;
    // okLive: the live variable's descriptor, read through ReadLiveValue on every run.
    TLiveValue Live;
    // okValue: the storage of a value-bound variable.
    const TValue* PV = nullptr;
    // okConst: the number as read from the script, or as combined by foldLeadingConstants.
    Num C;
    long double CF = 0;  // a number as extended precision
    // okInner: the index in TExecutionPlan::Scripts of the inner script's plan.
    int32_t Inner = -1;
};

// Op is the value arithmetic's operation (2 "*", 4 "/"), or kCompareStep
// for a comparison, which calls the function's own method.
constexpr uint8_t kCompareStep = 255;

struct Step {
    // The default of 2 is multiplication; the builder always sets the operation.
    uint8_t Op = 2;
    // The operator's function. Its method is called only for a comparison, while * and / use arith
    // directly.
    PFunction Function = nullptr;
    Operand Rhs;
};

// One term of a script: First, then each step applied left to right, then the cast when Typed. The
// result is added to the script's value, or subtracted from it when Negative.
struct PlanTerm {
    Operand First;
    std::vector<Step> Steps;
    bool Negative = false;
    bool Typed = false;
    TValueType Cast = vtUnknown;
};

// One step of a script that runs in extended precision.
enum FloatCode : uint8_t {
    fcLoadDouble,   // x := *D
    fcLoadConst,    // x := C
    fcLoadLive,     // x := the live variable
    fcLoadInner,    // x := inner script
    // The Mul and Div variants differ by where the operand lives: Double reads a double through
    // the pointer, Const reads an extended number, and Other goes through floatOperand.
    fcMulDouble,
    fcDivDouble,
    fcMulConst,
    fcDivConst,
    fcMulOther,     // x := x * operand (live variable or inner script)
    fcDivOther,
    fcCast,         // x := x converted to Cast and back
    fcAdd,          // value := value + x
    fcSub,          // value := value - x
    // A term of one operand, added or subtracted at once.
    fcAddDouble,
    fcSubDouble,
    fcAddConst,
    fcSubConst,
    // A term's last product or quotient by a variable, then added or subtracted.
    fcMulDoubleAdd,
    fcMulDoubleSub,
    fcDivDoubleAdd,
    fcDivDoubleSub,
    fcEnd,          // the script's value is complete
    // An inner script that runs in extended precision, called directly.
    fcLoadPure,
    fcMulPure,
    fcDivPure,
    // A load from a variable (D) or number (C) and the next instruction's
    // product or quotient by a variable in one: the next one holds only the
    // variable.
    fcLoadDoubleMul,
    fcLoadDoubleDiv,
    fcLoadDoubleMulAdd,
    fcLoadDoubleMulSub,
    fcLoadDoubleDivAdd,
    fcLoadDoubleDivSub,
    fcLoadConstMul,
    fcLoadConstDiv,
    fcLoadConstMulAdd,
    fcLoadConstMulSub,
    fcLoadConstDivAdd,
    fcLoadConstDivSub,
    // A term's last product or quotient by a number or an inner script, or
    // an inner script alone, then added or subtracted.
    fcMulConstAdd,
    fcMulConstSub,
    fcDivConstAdd,
    fcDivConstSub,
    fcMulPureAdd,
    fcMulPureSub,
    fcDivPureAdd,
    fcDivPureSub,
    fcAddPure,
    fcSubPure,
    // A load from a variable and the next instruction's product or
    // quotient by a number or an inner script in one.
    fcLoadDoubleMulConst,
    fcLoadDoubleDivConst,
    fcLoadDoubleMulConstAdd,
    fcLoadDoubleMulConstSub,
    fcLoadDoubleDivConstAdd,
    fcLoadDoubleDivConstSub,
    fcLoadDoubleMulPure,
    fcLoadDoubleMulPureAdd,
    fcLoadDoubleMulPureSub,
    // The product of three variables, the last two held by the next two
    // instructions.
    fcLoadDoubleMulMul,
    fcLoadDoubleMulMulAdd,
    fcLoadDoubleMulMulSub,
    fcLoadDoubleDivPure,
    fcLoadDoubleDivPureAdd,
    fcLoadDoubleDivPureSub,
    // Two terms of one variable each, the second held by the next
    // instruction, added or subtracted in turn.
    fcAddAddDouble,
    fcAddSubDouble,
    fcSubAddDouble,
    fcSubSubDouble,
    // Two terms, each the product of two variables (four instructions).
    fcAddAddProducts,
    fcAddSubProducts,
    fcSubAddProducts,
    fcSubSubProducts,
    // Four terms added, of one variable each or of the product of two.
    fcAdd4Double,
    fcAdd4Products
};

// How many instructions one instruction of CODE takes: a paired one holds
// the operands of the ones it took in.
inline int instrWidth(FloatCode code) {
    // Widths must match how far runFloat advances past each code. pairTerms walks the code by
    // these widths and would otherwise read an operand slot as an instruction.
    switch (code) {
        case fcLoadDoubleMulMul:
        case fcLoadDoubleMulMulAdd:
        case fcLoadDoubleMulMulSub: return 3;
        case fcAddAddProducts:
        case fcAddSubProducts:
        case fcSubAddProducts:
        case fcSubSubProducts:
        case fcAdd4Double: return 4;
        case fcAdd4Products: return 8;
        case fcAddAddDouble:
        case fcAddSubDouble:
        case fcSubAddDouble:
        case fcSubSubDouble: return 2;
        // Every other paired load takes one slot for itself and one for the operand it took in;
        // codes that are not paired take one slot.
        default: return code >= fcLoadDoubleMul && code <= fcLoadConstDivSub ? 2
                        : code >= fcLoadDoubleMulConst && code <= fcLoadDoubleDivPureSub ? 2
                                                                                        : 1;
    }
}

// Sixteen bytes, so that a script's code stays in few cache lines: the one
// operand an instruction needs is a pointer to a double, to a number in
// extended precision, or to an operand of the plan.
struct FloatInstr {
    FloatCode Code;
    TValueType Cast = vtUnknown;
    int32_t Inner = -1;  // for fcEnd, the offset its value is stored at
    // Which accessor below is valid depends on Code: a double, an extended number, a plan operand,
    // or the first instruction of a pure inner script.
    const void* P = nullptr;

    const double& d() const { return *static_cast<const double*>(P); }
    const long double& c() const { return *static_cast<const long double*>(P); }
    const Operand& other() const { return *static_cast<const Operand*>(P); }
    const FloatInstr* code() const { return static_cast<const FloatInstr*>(P); }
};
// A field that makes the instruction larger stops the build here, instead of spreading code over
// more cache lines.
static_assert(sizeof(FloatInstr) == 16);

struct PlanScript {
    // Terms are run by PlanRunner::run when the script is not pure; Code is filled and used only
    // when it is pure.
    std::vector<PlanTerm> Terms;
    std::vector<FloatInstr> Code;
    // Every term starts with a floating operand and casts, if at all, to a
    // floating type: the whole script runs in extended precision.
    bool PureFloat = false;
    int32_t Offset = 0;  // of its header from the outer script's start
};

}  // namespace

// The plan of one script, built on its first planned execution. Scripts[0] is the script itself,
// and later entries are its inner scripts, each with its offset in the bytes the plan runs on.
struct TExecutionPlan {
    // False when any term could not be represented. The scripts are then dropped, and execution
    // falls back to the item walk.
    bool Supported = false;
    uint32_t Stamp = 0;        // of the script it was built from
    // Compared with the parser's registry generation before every use, since the plan holds
    // function pointers and variable addresses taken when it was built.
    uint32_t Generation = 0;   // of the registry it was built against
    // Compared with the script's size field before every use, a second check that the bytes are
    // the ones the plan was built from.
    int32_t Size = 0;
    std::vector<PlanScript> Scripts;  // [0] is the script itself
    // The script's code where it runs in extended precision as a whole.
    const FloatInstr* FloatCode = nullptr;
};

// The plans of one parser, found by the stamp of their script: open
// addressing over a power-of-two table kept at most half full.
struct TExecutionPlans {
    // A slot repeats what an execution checks and runs, so that finding a
    // plan of extended precision touches the slot and the code only.
    struct Slot {
        // Zero marks an empty slot, and find stops there.
        uint32_t Stamp = 0;
        uint32_t Generation = 0;
        int32_t Size = 0;
        // Null for an unsupported plan or for one that does not run in extended precision, which
        // sends the caller to the slower path.
        const FloatInstr* FloatCode = nullptr;
        // Points into Plans, and stays valid until insert clears them all.
        TExecutionPlan* Plan = nullptr;
        static Slot of(const TExecutionPlan& p) {
            return Slot{p.Stamp, p.Generation, p.Size, p.Supported ? p.FloatCode : nullptr,
                        const_cast<TExecutionPlan*>(&p)};
        }
    };
    // Past this many plans, every plan is dropped before the next one is added.
    static constexpr size_t kMaxPlans = 8192;
    std::vector<std::unique_ptr<TExecutionPlan>> Plans;
    // Starts at 64 slots. The size stays a power of two, so masking gives the index.
    std::vector<Slot> Table = std::vector<Slot>(64);

    // The product wraps in 32 bits, and its low bits, after masking, pick the first slot tried.
    static size_t hash(uint32_t stamp) { return static_cast<size_t>(stamp * 0x9E3779B1u); }

    Slot* find(uint32_t stamp) {
        const size_t mask = Table.size() - 1;
        // Linear probing: the table is never more than half full and slots are only ever emptied
        // all together, so the first empty slot ends a search and the loop always stops.
        for (size_t i = hash(stamp) & mask;; i = (i + 1) & mask) {
            Slot& s = Table[i];
            if (s.Stamp == stamp) return &s;
            if (s.Stamp == 0) return nullptr;
        }
    }

    void insert(std::unique_ptr<TExecutionPlan> plan) {
        // Plans of scripts long gone are dropped all at once; a script still
        // in use only costs a new plan.
        if (Plans.size() >= kMaxPlans) {
            // Every Slot::Plan pointer dies with the plans, so the table is emptied at the same
            // time; it keeps its size.
            Plans.clear();
            std::fill(Table.begin(), Table.end(), Slot{});
        }
        // Keeps at most half of the slots in use: with 64 slots, the 32nd plan still fits, and the
        // 33rd first doubles the table to 128.
        if (2 * (Plans.size() + 1) > Table.size()) {
            std::vector<Slot> old(Table.size() * 2);
            // The swap puts the new empty table in place and leaves the old slots in old, which
            // are then placed again under the new mask.
            old.swap(Table);
            for (const Slot& s : old)
                if (s.Stamp != 0) place(s);
        }
        place(Slot::of(*plan));
        Plans.push_back(std::move(plan));
    }

    // Assumes the stamp is not yet present, and takes the first empty slot on its probe path.
    void place(const Slot& slot) {
        const size_t mask = Table.size() - 1;
        size_t i = hash(slot.Stamp) & mask;
        while (Table[i].Stamp != 0) i = (i + 1) & mask;
        Table[i] = slot;
    }
};

// Defined here, where TExecutionPlans is complete, so deleting through it runs its full
// destructor.
void TExecutionPlansDeleter::operator()(TExecutionPlans* P) const { delete P; }

namespace {

struct PlanBuilder {
    TParser& Parser;
    TExecutionPlan& Plan;
    // The start of the outer script; PlanScript::Offset is counted from it.
    uint8_t* Base;

    // Reads one item at cursor into o and advances past it. It answers false for anything a plan
    // cannot represent, and that leaves the whole script unplanned.
    bool operand(uint8_t*& cursor, uint8_t* termEnd, Operand& o) {
        if (termEnd - cursor < 4) return false;
        switch (ReadInt32(cursor)) {
            case icNumber:
                if (termEnd - cursor < kNumberItemSize) return false;
                o.Kind = okConst;
                // A number of no known type is left to the item walk.
                if (!IsIntegerType(ReadValue(cursor + 4).ValueType) && !IsFloatType(ReadValue(cursor + 4).ValueType))
                    return false;
                o.C = numOf(ReadValue(cursor + 4));
                // The extended form is computed once here, so that pure code can point at it.
                o.CF = o.C.Float ? o.C.F : ValueAsExtended(o.C.V);
                cursor += kNumberItemSize;
                return true;
            case icFunction: {
                if (termEnd - cursor < kFunctionItemSize) return false;
                PFunction f = Parser.GetFunction(ReadInt32(cursor + 4));
                // Only bound variables with no declared return type are planned, since a return
                // type would call for a conversion the plan does not make.
                if (!f || f->Kind != fkMethod || f->Method.MethodType != mtVariable || f->ReturnType != vtUnknown)
                    return false;
                const TFunctionVariable& v = f->Method.Variable;
                // A value-bound variable is read through its storage pointer and a live double
                // straight through its pointer; other live types go through ReadLiveValue on each
                // run.
                if (v.VariableType == vtValue) {
                    if (!v.Variable) return false;
                    o.Kind = okValue;
                    o.PV = v.Variable;
                } else if (v.LiveVariable.ValueType == vtDouble) {
                    o.Kind = okDouble;
                    o.D = v.LiveVariable.Float64;
                } else {
                    o.Kind = okLive;
                    o.Live = v.LiveVariable;
                }
                cursor += kFunctionItemSize;
                return true;
            }
            case icScript: {
                if (termEnd - cursor < 4 + kScriptHeaderSize) return false;
                const int32_t size = ReadInt32(cursor + 4 + kScriptSizeOffset);
                // The inner script's size must fit inside the term, after its 4-byte code.
                if (size < kScriptHeaderSize || size > termEnd - cursor - 4) return false;
                int32_t index = -1;
                // The inner script is planned first, under the next free index, so every inner
                // index is greater than the index of its outer script.
                if (!script(cursor + 4, index)) return false;
                o.Kind = okInner;
                o.Inner = index;
                cursor += 4 + size;
                return true;
            }
            default: return false;
        }
    }

    // A load followed by a product or quotient becomes one instruction, its
    // second half kept as the next one's operand only; a load from a
    // variable paired with a product by a variable takes a third where a
    // product by a variable follows.
    static void pairLoads(std::vector<FloatInstr>& code) {
        // Gives the fused code for a load followed by next, or -1 when the two do not pair.
        auto paired = [](FloatCode load, FloatCode next) -> int {
            if (load == fcLoadDouble || load == fcLoadConst) {
                // Relies on the enum order: each group of six runs Mul, Div, MulAdd, MulSub,
                // DivAdd, DivSub from its base, for both the variable load and the number load.
                const int base = load == fcLoadDouble ? fcLoadDoubleMul : fcLoadConstMul;
                switch (next) {
                    case fcMulDouble: return base;
                    case fcDivDouble: return base + 1;
                    case fcMulDoubleAdd: return base + 2;
                    case fcMulDoubleSub: return base + 3;
                    case fcDivDoubleAdd: return base + 4;
                    case fcDivDoubleSub: return base + 5;
                    default: break;
                }
            }
            // Only a variable load pairs with a product or quotient by a number or by an inner
            // script.
            if (load != fcLoadDouble) return -1;
            switch (next) {
                case fcMulConst: return fcLoadDoubleMulConst;
                case fcDivConst: return fcLoadDoubleDivConst;
                case fcMulConstAdd: return fcLoadDoubleMulConstAdd;
                case fcMulConstSub: return fcLoadDoubleMulConstSub;
                case fcDivConstAdd: return fcLoadDoubleDivConstAdd;
                case fcDivConstSub: return fcLoadDoubleDivConstSub;
                case fcMulPure: return fcLoadDoubleMulPure;
                case fcMulPureAdd: return fcLoadDoubleMulPureAdd;
                case fcMulPureSub: return fcLoadDoubleMulPureSub;
                case fcDivPure: return fcLoadDoubleDivPure;
                case fcDivPureAdd: return fcLoadDoubleDivPureAdd;
                case fcDivPureSub: return fcLoadDoubleDivPureSub;
                default: return -1;
            }
        };
        for (size_t i = 0; i + 1 < code.size(); ++i) {
            const int c = paired(code[i].Code, code[i + 1].Code);
            if (c < 0) continue;
            code[i].Code = static_cast<FloatCode>(c);
            // Example: load a, * b, * c followed by an add becomes fcLoadDoubleMulMulAdd. i moves
            // by one here and by one below, and the loop's own step then lands past both operand
            // slots.
            if (c == fcLoadDoubleMul && i + 2 < code.size()) {
                switch (code[i + 2].Code) {
                    case fcMulDouble: code[i].Code = fcLoadDoubleMulMul; break;
                    case fcMulDoubleAdd: code[i].Code = fcLoadDoubleMulMulAdd; break;
                    case fcMulDoubleSub: code[i].Code = fcLoadDoubleMulMulSub; break;
                    default: break;
                }
                if (code[i].Code != fcLoadDoubleMul) ++i;
            }
            // The instruction taken in keeps its code but is only read as an operand; skipping it
            // stops it from pairing with what follows.
            ++i;  // the second half is an operand now, never an instruction
        }
    }

    // Two terms in a row of one variable each, or of the product of two
    // variables each, become one instruction.
    static void pairTerms(std::vector<FloatInstr>& code) {
        // Gives 0 for the add form, 1 for the subtract form and -1 for neither.
        auto sign = [](FloatCode c, FloatCode add, FloatCode sub) { return c == add ? 0 : c == sub ? 1 : -1; };
        // The walk steps by instruction width, so the operand slots of paired loads are never
        // taken for instructions.
        for (size_t i = 0; i < code.size(); i += static_cast<size_t>(instrWidth(code[i].Code))) {
            const FloatCode c = code[i].Code;
            if (int a = sign(c, fcAddDouble, fcSubDouble); a >= 0 && i + 1 < code.size()) {
                // Relies on the order AddAdd, AddSub, SubAdd, SubSub: a subtracted term followed
                // by an added one gives 2 * 1 + 0, which is fcSubAddDouble. The new width of 2
                // makes the next step skip the term taken in.
                if (int b = sign(code[i + 1].Code, fcAddDouble, fcSubDouble); b >= 0)
                    code[i].Code = static_cast<FloatCode>(fcAddAddDouble + 2 * a + b);
            } else if (int a2 = sign(c, fcLoadDoubleMulAdd, fcLoadDoubleMulSub); a2 >= 0 && i + 2 < code.size()) {
                // A product term is two slots wide, so the next term starts at i + 2.
                if (int b = sign(code[i + 2].Code, fcLoadDoubleMulAdd, fcLoadDoubleMulSub); b >= 0)
                    code[i].Code = static_cast<FloatCode>(fcAddAddProducts + 2 * a2 + b);
            }
        }
        // Two such pairs in a row, all added, become one.
        for (size_t i = 0; i < code.size(); i += static_cast<size_t>(instrWidth(code[i].Code))) {
            const FloatCode c = code[i].Code;
            const size_t w = static_cast<size_t>(instrWidth(c));
            // Two fcAddAddDouble in a row, each two slots wide, become one fcAdd4Double of four
            // slots; two product pairs become one fcAdd4Products of eight.
            if ((c == fcAddAddDouble || c == fcAddAddProducts) && i + w < code.size() && code[i + w].Code == c)
                code[i].Code = c == fcAddAddDouble ? fcAdd4Double : fcAdd4Products;
        }
    }

    bool isComparison(int32_t h) const {
        // The six comparisons stay in a plan but are run through their functions' methods, and
        // they also keep the script from being pure.
        return h == Parser.EqualHandle() || h == Parser.NotEqualHandle() || h == Parser.AboveHandle() ||
               h == Parser.BelowHandle() || h == Parser.AboveOrEqualHandle() || h == Parser.BelowOrEqualHandle();
    }

    // Numbers leading a term ("19 * 57 * hrs") are combined here, by the
    // same arithmetic the run would use, so the term starts with one number.
    static void foldLeadingConstants(PlanTerm& t) {
        // Example: 19 * 57 * hrs becomes 1083 * hrs, and 6 / 4 * x becomes 1.5 * x, since arith
        // divides in extended precision. Combining stops at the first step with a variable, an
        // inner script or a comparison.
        size_t n = 0;
        Num x = t.First.C;
        while (t.First.Kind == okConst && n < t.Steps.size() && t.Steps[n].Op != kCompareStep &&
               t.Steps[n].Rhs.Kind == okConst) {
            x = arith(x, t.Steps[n].Rhs.C, t.Steps[n].Op);
            // If an intermediate result has no known type, the term is left unchanged, since the
            // changes are applied only after the loop.
            if (unknownNum(x)) return;
            ++n;
        }
        if (n == 0) return;
        t.First.C = x;
        t.First.CF = x.Float ? x.F : ValueAsExtended(x.V);
        t.Steps.erase(t.Steps.begin(), t.Steps.begin() + static_cast<std::ptrdiff_t>(n));
    }

    bool script(uint8_t* s, int32_t& index) {
        // Recursion into inner scripts passes through here, under the same nesting guard that the
        // item walk uses.
        TNestingGuard nesting;
        const int32_t size = ReadInt32(s + kScriptSizeOffset);
        const int32_t header = ReadInt32(s + kHeaderSizeOffset);
        const int32_t count = ReadInt32(s + kScriptCountOffset);
        // The same header checks as checkScriptHeader, but this one answers false, so the script
        // falls back instead of raising an error.
        if (size < kScriptHeaderSize || header < kScriptHeaderSize || header > size || count < 0 ||
            count > (header - kScriptHeaderSize) / 4)
            return false;
        // The script takes its slot before its terms are read, so the outer script is index 0 and
        // its inner scripts follow it.
        index = static_cast<int32_t>(Plan.Scripts.size());
        Plan.Scripts.emplace_back();
        Plan.Scripts[static_cast<size_t>(index)].Offset = static_cast<int32_t>(s - Base);
        std::vector<PlanTerm> terms;
        uint8_t* const end = s + size;
        uint8_t* cursor = s + header;
        while (cursor < end) {
            uint8_t* term = cursor;
            // A term must be longer than its head and must lie inside the script.
            if (end - term < kTermHeadSize) return false;
            const int32_t termSize = ReadInt32(term + kTermSizeOffset);
            if (termSize <= kTermHeadSize || termSize > end - term) return false;
            uint8_t* const termEnd = term + termSize;
            PlanTerm t;
            // Sign 1 subtracts the term; any other value adds it.
            t.Negative = ReadInt32(term + kTermSignOffset) == 1;
            if (term[kTermTypedOffset] != 0) {
                // A typed byte with a handle that names no type leaves the term uncast, as
                // ExecuteTerms does.
                if (PType type = Parser.GetType(ReadInt32(term + kTermTypeHandleOffset))) {
                    t.Typed = true;
                    t.Cast = type->ValueType;
                }
            }
            cursor = term + kTermHeadSize;
            if (!operand(cursor, termEnd, t.First)) return false;
            while (cursor < termEnd) {
                // After the first operand, a term must alternate operator and operand; a string, a
                // parameter list or a bare number here is not planned.
                if (termEnd - cursor < kFunctionItemSize || ReadInt32(cursor) != icFunction) return false;
                const int32_t h = ReadInt32(cursor + 4);
                Step step;
                if (h == Parser.MultiplyHandle())
                    step.Op = 2;
                else if (h == Parser.DivideHandle())
                    step.Op = 4;
                else if (isComparison(h))
                    step.Op = kCompareStep;
                else
                    return false;
                PFunction f = Parser.GetFunction(h);
                // The operator must be a two-operand method with a method pointer and no declared
                // return type; otherwise the term is left to the item walk.
                if (!f || f->Kind != fkMethod || f->Method.MethodType != mtDoubleParameter || f->ReturnType != vtUnknown ||
                    !f->Method.CMethod)
                    return false;
                step.Function = f;
                cursor += kFunctionItemSize;
                if (!operand(cursor, termEnd, step.Rhs)) return false;
                t.Steps.push_back(step);
            }
            // Combining happens before purity is judged, so a combined number leads the term's
            // code.
            foldLeadingConstants(t);
            terms.push_back(std::move(t));
        }
        // Integer numbers standing alone as terms join the extended
        // computation while their running integer sum cannot wrap, even in
        // the 32 bits two small integers are added in.
        bool pure = false;
        // The sum of the absolute values of integer terms seen before any floating term:
        // 2000000000 + 2000000000 + d sums to 4e9, which keeps the script out of extended
        // precision.
        long double intSum = 0;
        bool floatSeen = false;
        auto floatFirst = [&](const Operand& o) {
            return o.Kind == okDouble || (o.Kind == okConst && o.C.Float) ||
                   (o.Kind == okInner && Plan.Scripts[static_cast<size_t>(o.Inner)].PureFloat);
        };
        // A right-hand operand that keeps a floating product floating. Live variables and inner
        // scripts are converted by floatOperand; value variables are not accepted.
        auto floatRhs = [&](const Operand& o) {
            return o.Kind == okDouble || o.Kind == okLive || o.Kind == okInner ||
                   (o.Kind == okConst && (o.C.Float || IsIntegerType(o.C.V.ValueType)));
        };
        // An integer number leading a term turns floating at its first step
        // when that step divides or meets a floating operand.
        auto floatStart = [&](const PlanTerm& t) {
            if (floatFirst(t.First)) return true;
            if (t.First.Kind != okConst || t.First.C.Float || t.Steps.empty()) return false;
            const Step& st = t.Steps.front();
            if (st.Op == kCompareStep) return false;
            // Example: 3 / n starts floating for a double, live, number or inner n, while 3 * n
            // needs n itself to be floating.
            return st.Op == 4 ? floatRhs(st.Rhs) : floatFirst(st.Rhs);
        };
        bool ok = !terms.empty();
        for (const PlanTerm& t : terms) {
            // An integer number standing alone and uncast, which needs no code of its own beyond
            // being added.
            const bool intConst = t.First.Kind == okConst && !t.First.C.Float &&
                                  IsIntegerType(t.First.C.V.ValueType) && t.Steps.empty() && !t.Typed;
            if (intConst) {
                // Only those before the first floating term count towards the bound; after it they
                // are added to an extended sum.
                if (!floatSeen) intSum += std::fabs(t.First.CF);
                continue;
            }
            // A term cast to a type that is not floating, or one that does not start floating,
            // keeps the script from being pure.
            if (!floatStart(t) || (t.Typed && !IsFloatType(t.Cast))) ok = false;
            for (const Step& st : t.Steps)
                if (st.Op == kCompareStep || !floatRhs(st.Rhs)) ok = false;
            floatSeen = true;
        }
        // At least one floating term is needed, so a script of integer numbers alone is never
        // pure.
        pure = ok && floatSeen && intSum <= 2147483647.0L;
        // Taken only now, after every inner script has been built, since building one appends to
        // Plan.Scripts and may move its elements.
        PlanScript& ps = Plan.Scripts[static_cast<size_t>(index)];
        ps.Terms = std::move(terms);
        if (pure) {
            // Pointers made here point into ps.Terms, which is not changed after the move above.
            auto load = [&](const Operand& o) {
                FloatInstr in{fcLoadConst};
                switch (o.Kind) {
                    case okDouble: in.Code = fcLoadDouble; in.P = o.D; break;
                    case okConst: in.Code = fcLoadConst; in.P = &o.CF; break;
                    case okLive: in.Code = fcLoadLive; in.P = &o; break;
                    // Only an inner script reaches the default, since a value variable keeps a
                    // script from being pure.
                    default:
                        // A pure inner script is entered directly at its code, which skips
                        // floatOperand's lookup.
                        if (Plan.Scripts[static_cast<size_t>(o.Inner)].PureFloat) {
                            in.Code = fcLoadPure;
                            in.P = Plan.Scripts[static_cast<size_t>(o.Inner)].Code.data();
                        } else {
                            in.Code = fcLoadInner;
                            in.P = &o;
                        }
                        break;
                }
                return in;
            };
            for (const PlanTerm& t : ps.Terms) {
                ps.Code.push_back(load(t.First));
                for (const Step& st : t.Steps) {
                    const bool mul = st.Op == 2;
                    FloatInstr in{mul ? fcMulOther : fcDivOther};
                    if (st.Rhs.Kind == okDouble) {
                        in.Code = mul ? fcMulDouble : fcDivDouble;
                        in.P = st.Rhs.D;
                    } else if (st.Rhs.Kind == okConst) {
                        in.Code = mul ? fcMulConst : fcDivConst;
                        in.P = &st.Rhs.CF;
                    } else {
                        in.P = &st.Rhs;
                        if (st.Rhs.Kind == okInner && Plan.Scripts[static_cast<size_t>(st.Rhs.Inner)].PureFloat) {
                            in.Code = mul ? fcMulPure : fcDivPure;
                            in.P = Plan.Scripts[static_cast<size_t>(st.Rhs.Inner)].Code.data();
                        }
                    }
                    ps.Code.push_back(in);
                }
                // A cast to Extended would change nothing, so it is left out.
                if (t.Typed && t.Cast != vtExtended) {
                    FloatInstr in{fcCast};
                    in.Cast = t.Cast;
                    ps.Code.push_back(in);
                }
                ps.Code.push_back(FloatInstr{t.Negative ? fcSub : fcAdd});
                // Fuse the term's end into its last step where that step allows it.
                const size_t n = ps.Code.size();
                if (n >= 2) {
                    FloatInstr& prev = ps.Code[n - 2];
                    const bool neg = t.Negative;
                    bool fused = true;
                    switch (prev.Code) {
                        case fcLoadDouble: prev.Code = neg ? fcSubDouble : fcAddDouble; break;
                        case fcLoadConst: prev.Code = neg ? fcSubConst : fcAddConst; break;
                        case fcMulDouble: prev.Code = neg ? fcMulDoubleSub : fcMulDoubleAdd; break;
                        case fcDivDouble: prev.Code = neg ? fcDivDoubleSub : fcDivDoubleAdd; break;
                        case fcMulConst: prev.Code = neg ? fcMulConstSub : fcMulConstAdd; break;
                        case fcDivConst: prev.Code = neg ? fcDivConstSub : fcDivConstAdd; break;
                        case fcMulPure: prev.Code = neg ? fcMulPureSub : fcMulPureAdd; break;
                        case fcDivPure: prev.Code = neg ? fcDivPureSub : fcDivPureAdd; break;
                        case fcLoadPure: prev.Code = neg ? fcSubPure : fcAddPure; break;
                        default: fused = false; break;
                    }
                    if (fused) ps.Code.pop_back();
                }
            }
        }
        if (pure) {
            // Loads are paired before terms, since pairTerms looks for the paired product loads
            // that pairLoads produces.
            pairLoads(ps.Code);
            pairTerms(ps.Code);
            FloatInstr end{fcEnd};
            // The offset tells fcEnd where in the script's bytes to write the result.
            end.Inner = ps.Offset;
            ps.Code.push_back(end);
        }
        ps.PureFloat = pure;
        return true;
    }
};

struct PlanRunner {
    // The plan whose scripts and code are run; Base below is the start of the script it runs on,
    // and plan offsets are counted from it.
    const TExecutionPlan* Plan;
    uint8_t* Base;

    // Reads an operand on the term-by-term path. An inner script is run, and running it also
    // writes its value into its own bytes.
    Num operand(const Operand& o) {
        switch (o.Kind) {
            case okConst: return o.C;
            case okDouble: {
                Num n;
                n.Float = true;
                n.F = *o.D;
                return n;
            }
            case okLive: return numOf(ReadLiveValue(o.Live));
            case okValue: return numOf(*o.PV);
            default: return run(o.Inner);
        }
    }

    // Writes an Extended value the way the value arithmetic leaves one: type
    // byte, ten payload bytes, every other byte zero.
    void store(int32_t offset, long double x) { storeAt(Base + offset, x); }
    static void storeAt(uint8_t* p, long double x) {
        // Writing through this unaligned, aliasing type lets the long double go at any byte of the
        // value.
        typedef long double unalignedExtended __attribute__((aligned(1), may_alias));
        std::memset(p, 0, sizeof(TValue));
        p[0] = vtExtended;
        *reinterpret_cast<unalignedExtended*>(p + offsetof(TValue, ByteArray)) = x;
        // Whatever the store wrote past the ten bytes becomes zero again.
        std::memset(p + offsetof(TValue, ByteArray) + 10, 0, sizeof(TValue) - offsetof(TValue, ByteArray) - 10);
    }

    // Gives any operand in extended precision; an inner script that is not pure runs term by term
    // and its result is converted.
    long double floatOperand(const Operand& o) {
        switch (o.Kind) {
            case okDouble: return *o.D;
            case okConst: return o.CF;
            case okLive: return ValueAsExtended(ReadLiveValue(o.Live));
            default: {
                const PlanScript& inner = Plan->Scripts[static_cast<size_t>(o.Inner)];
                if (inner.PureFloat) return runFloat(inner.Code.data());
                Num n = run(o.Inner);
                return n.Float ? n.F : ValueAsExtended(n.V);
            }
        }
    }

    // One switch over sixteen-byte instructions (labels as values were
    // measured slower here); paired instructions step over the operand
    // they carry.
    long double runFloat(const FloatInstr* in) {
        // value holds the script's sum so far and x holds the term being built. The loop ends only
        // at fcEnd, which the builder appends last.
        long double value = 0, x = 0;
        for (;;) {
            switch (in->Code) {
                case fcLoadDouble:
                    x = in->d();
                    ++in;
                    continue;
                case fcLoadConst:
                    x = in->c();
                    ++in;
                    continue;
                case fcLoadLive:
                case fcLoadInner:
                    x = floatOperand(in->other());
                    ++in;
                    continue;
                case fcMulDouble:
                    x *= in->d();
                    ++in;
                    continue;
                case fcDivDouble:
                    x /= in->d();
                    ++in;
                    continue;
                case fcMulConst:
                    x *= in->c();
                    ++in;
                    continue;
                case fcDivConst:
                    x /= in->c();
                    ++in;
                    continue;
                case fcMulOther:
                    x *= floatOperand(in->other());
                    ++in;
                    continue;
                case fcDivOther:
                    x /= floatOperand(in->other());
                    ++in;
                    continue;
                case fcCast: {
                    TValue v = EmptyValue;
                    SetValue(v, x);
                    // Only floating casts reach here, since any other cast keeps the script from
                    // being pure; the round trip keeps just the precision of Cast.
                    x = ValueAsExtended(ConvertValue(v, in->Cast));
                    ++in;
                    continue;
                }
                case fcAdd:
                    value += x;
                    ++in;
                    continue;
                case fcSub:
                    value -= x;
                    ++in;
                    continue;
                case fcAddDouble:
                    value += static_cast<long double>(in->d());
                    ++in;
                    continue;
                case fcSubDouble:
                    value -= static_cast<long double>(in->d());
                    ++in;
                    continue;
                case fcAddConst:
                    value += in->c();
                    ++in;
                    continue;
                case fcSubConst:
                    value -= in->c();
                    ++in;
                    continue;
                case fcMulDoubleAdd:
                    // The term's last product is formed and added at once; x holds the partial
                    // product built before it.
                    value += x * static_cast<long double>(in->d());
                    ++in;
                    continue;
                case fcMulDoubleSub:
                    value -= x * static_cast<long double>(in->d());
                    ++in;
                    continue;
                case fcDivDoubleAdd:
                    value += x / static_cast<long double>(in->d());
                    ++in;
                    continue;
                case fcDivDoubleSub:
                    value -= x / static_cast<long double>(in->d());
                    ++in;
                    continue;
                case fcLoadPure:
                    x = runFloat(in->code());
                    ++in;
                    continue;
                case fcMulPure:
                    x *= runFloat(in->code());
                    ++in;
                    continue;
                case fcDivPure:
                    x /= runFloat(in->code());
                    ++in;
                    continue;
                // The paired loads: in[0] holds the first operand, in[1] the variable.
                case fcLoadDoubleMul:
                    // The second operand is read from the next slot, whose own code is not looked
                    // at.
                    x = static_cast<long double>(in->d()) * in[1].d();
                    in += 2;
                    continue;
                case fcLoadDoubleDiv:
                    x = static_cast<long double>(in->d()) / in[1].d();
                    in += 2;
                    continue;
                case fcLoadDoubleMulAdd:
                    value += static_cast<long double>(in->d()) * static_cast<long double>(in[1].d());
                    in += 2;
                    continue;
                case fcLoadDoubleMulSub:
                    value -= static_cast<long double>(in->d()) * static_cast<long double>(in[1].d());
                    in += 2;
                    continue;
                case fcLoadDoubleDivAdd:
                    value += static_cast<long double>(in->d()) / static_cast<long double>(in[1].d());
                    in += 2;
                    continue;
                case fcLoadDoubleDivSub:
                    value -= static_cast<long double>(in->d()) / static_cast<long double>(in[1].d());
                    in += 2;
                    continue;
                case fcLoadConstMul:
                    x = in->c() * in[1].d();
                    in += 2;
                    continue;
                case fcLoadConstDiv:
                    x = in->c() / in[1].d();
                    in += 2;
                    continue;
                case fcLoadConstMulAdd:
                    value += in->c() * static_cast<long double>(in[1].d());
                    in += 2;
                    continue;
                case fcLoadConstMulSub:
                    value -= in->c() * static_cast<long double>(in[1].d());
                    in += 2;
                    continue;
                case fcLoadConstDivAdd:
                    value += in->c() / static_cast<long double>(in[1].d());
                    in += 2;
                    continue;
                case fcLoadConstDivSub:
                    value -= in->c() / static_cast<long double>(in[1].d());
                    in += 2;
                    continue;
                case fcMulConstAdd:
                    value += x * in->c();
                    ++in;
                    continue;
                case fcMulConstSub:
                    value -= x * in->c();
                    ++in;
                    continue;
                case fcDivConstAdd:
                    value += x / in->c();
                    ++in;
                    continue;
                case fcDivConstSub:
                    value -= x / in->c();
                    ++in;
                    continue;
                case fcMulPureAdd:
                    // Unlike most fused forms, x keeps the finished term here.
                    x *= runFloat(in->code());
                    value += x;
                    ++in;
                    continue;
                case fcMulPureSub:
                    x *= runFloat(in->code());
                    value -= x;
                    ++in;
                    continue;
                case fcDivPureAdd:
                    x /= runFloat(in->code());
                    value += x;
                    ++in;
                    continue;
                case fcDivPureSub:
                    x /= runFloat(in->code());
                    value -= x;
                    ++in;
                    continue;
                case fcAddPure:
                    x = runFloat(in->code());
                    value += x;
                    ++in;
                    continue;
                case fcSubPure:
                    x = runFloat(in->code());
                    value -= x;
                    ++in;
                    continue;
                case fcLoadDoubleMulConst:
                    x = static_cast<long double>(in->d()) * in[1].c();
                    in += 2;
                    continue;
                case fcLoadDoubleDivConst:
                    x = static_cast<long double>(in->d()) / in[1].c();
                    in += 2;
                    continue;
                case fcLoadDoubleMulConstAdd:
                    value += static_cast<long double>(in->d()) * in[1].c();
                    in += 2;
                    continue;
                case fcLoadDoubleMulConstSub:
                    value -= static_cast<long double>(in->d()) * in[1].c();
                    in += 2;
                    continue;
                case fcLoadDoubleDivConstAdd:
                    value += static_cast<long double>(in->d()) / in[1].c();
                    in += 2;
                    continue;
                case fcLoadDoubleDivConstSub:
                    value -= static_cast<long double>(in->d()) / in[1].c();
                    in += 2;
                    continue;
                case fcLoadDoubleMulPure:
                    x = in->d();
                    x *= runFloat(in[1].code());
                    in += 2;
                    continue;
                case fcLoadDoubleMulPureAdd:
                    x = in->d();
                    x *= runFloat(in[1].code());
                    value += x;
                    in += 2;
                    continue;
                case fcLoadDoubleMulPureSub:
                    x = in->d();
                    x *= runFloat(in[1].code());
                    value -= x;
                    in += 2;
                    continue;
                // The product of three: in[0], in[1] and in[2] hold the variables.
                case fcLoadDoubleMulMul:
                    // Multiplied left to right, as three separate steps would be.
                    x = static_cast<long double>(in->d()) * in[1].d() * in[2].d();
                    in += 3;
                    continue;
                case fcLoadDoubleMulMulAdd:
                    value += static_cast<long double>(in->d()) * in[1].d() * in[2].d();
                    in += 3;
                    continue;
                case fcLoadDoubleMulMulSub:
                    value -= static_cast<long double>(in->d()) * in[1].d() * in[2].d();
                    in += 3;
                    continue;
                case fcLoadDoubleDivPure:
                    x = in->d();
                    x /= runFloat(in[1].code());
                    in += 2;
                    continue;
                case fcLoadDoubleDivPureAdd:
                    x = in->d();
                    x /= runFloat(in[1].code());
                    value += x;
                    in += 2;
                    continue;
                case fcLoadDoubleDivPureSub:
                    x = in->d();
                    x /= runFloat(in[1].code());
                    value -= x;
                    in += 2;
                    continue;
                // Two terms: in[0] and in[1] hold their variables.
                case fcAddAddDouble:
                    value += static_cast<long double>(in->d());
                    value += static_cast<long double>(in[1].d());
                    in += 2;
                    continue;
                case fcAddSubDouble:
                    value += static_cast<long double>(in->d());
                    value -= static_cast<long double>(in[1].d());
                    in += 2;
                    continue;
                case fcSubAddDouble:
                    value -= static_cast<long double>(in->d());
                    value += static_cast<long double>(in[1].d());
                    in += 2;
                    continue;
                case fcSubSubDouble:
                    value -= static_cast<long double>(in->d());
                    value -= static_cast<long double>(in[1].d());
                    in += 2;
                    continue;
                // Two products: in[0] to in[3] hold their variables.
                case fcAddAddProducts:
                    value += static_cast<long double>(in->d()) * static_cast<long double>(in[1].d());
                    value += static_cast<long double>(in[2].d()) * static_cast<long double>(in[3].d());
                    in += 4;
                    continue;
                case fcAddSubProducts:
                    value += static_cast<long double>(in->d()) * static_cast<long double>(in[1].d());
                    value -= static_cast<long double>(in[2].d()) * static_cast<long double>(in[3].d());
                    in += 4;
                    continue;
                case fcSubAddProducts:
                    value -= static_cast<long double>(in->d()) * static_cast<long double>(in[1].d());
                    value += static_cast<long double>(in[2].d()) * static_cast<long double>(in[3].d());
                    in += 4;
                    continue;
                case fcSubSubProducts:
                    value -= static_cast<long double>(in->d()) * static_cast<long double>(in[1].d());
                    value -= static_cast<long double>(in[2].d()) * static_cast<long double>(in[3].d());
                    in += 4;
                    continue;
                case fcAdd4Double:
                    value += static_cast<long double>(in->d());
                    value += static_cast<long double>(in[1].d());
                    value += static_cast<long double>(in[2].d());
                    value += static_cast<long double>(in[3].d());
                    in += 4;
                    continue;
                case fcAdd4Products:
                    value += static_cast<long double>(in->d()) * static_cast<long double>(in[1].d());
                    value += static_cast<long double>(in[2].d()) * static_cast<long double>(in[3].d());
                    value += static_cast<long double>(in[4].d()) * static_cast<long double>(in[5].d());
                    value += static_cast<long double>(in[6].d()) * static_cast<long double>(in[7].d());
                    in += 8;
                    continue;
                case fcEnd:
                    // The result goes into the script's value slot, as ExecuteTerms writes it, and
                    // is returned to a caller that uses it as an operand.
                    store(in->Inner, value);
                    return value;
                // Every code the builder can emit is handled above.
                default: __builtin_unreachable();
            }
        }
    }

    Num run(int32_t index) {
        const PlanScript& s = Plan->Scripts[static_cast<size_t>(index)];
        // A pure script skips the term objects entirely.
        if (s.PureFloat) {
            Num n;
            n.Float = true;
            n.F = runFloat(s.Code.data());
            return n;
        }
        Num value;
        value.V = EmptyValue;
        for (const PlanTerm& t : s.Terms) {
            Num x = operand(t.First);
            for (const Step& step : t.Steps) {
                if (step.Op == kCompareStep) {
                    const TValue l = valueOf(x);
                    // A comparison runs the operator's own method on both sides as values, with no
                    // type, and its result replaces the term's running value.
                    x = numOf(step.Function->Method.CMethod(step.Function, nullptr, l, valueOf(operand(step.Rhs))));
                } else {
                    x = arith(x, operand(step.Rhs), step.Op);
                }
            }
            // Cast to the term's type, as ExecuteTerms does when casts are not ignored.
            if (t.Typed) x = numOf(ConvertValue(valueOf(x), t.Cast));
            // The same sign rule as ExecuteTerms: 1 subtracts.
            value = arith(value, x, t.Negative ? 1 : 0);
        }
        const TValue v = valueOf(value);
        // The value goes into the script's own slot, where the caller of Execute reads it.
        WriteValue(Base + s.Offset, v);
        return value;
    }
};

}  // namespace

inline bool TParser::ExecutePlanned(uint8_t* Script) {
    // Plans run inner scripts where they stand and always apply casts, so they are used only when
    // eoSubsequent is set and script casts are not ignored.
    if (!(FExecuteOptions & eoSubsequent) || GetIgnoreType(icScript)) return false;
    // The common case first, kept small: a known script of extended precision.
    if (const uint32_t stamp = ScriptStamp(Script); stamp != 0 && FPlans) {
        const TExecutionPlans::Slot* slot = FPlans->find(stamp);
        // The fast path needs a plan of extended precision, built against this registry
        // generation, for bytes of this size.
        if (slot && slot->FloatCode && slot->Generation == FRegistryGeneration &&
            slot->Size == ReadInt32(Script + kScriptSizeOffset)) {
            PlanRunner{slot->Plan, Script}.runFloat(slot->FloatCode);
            return true;
        }
    }
    // Everything else, a first execution included, goes the slower way.
    return PlanAndExecute(Script);
}

// Kept out of line so that ExecutePlanned stays small. It finds or builds the plan for Script and
// runs it; false means the script must run by the item walk.
__attribute__((noinline)) bool TParser::PlanAndExecute(uint8_t* Script) {
    // The table is created on first use.
    if (!FPlans) FPlans.reset(new TExecutionPlans);
    const int32_t size = ReadInt32(Script + kScriptSizeOffset);
    uint32_t stamp = ScriptStamp(Script);
    TExecutionPlans::Slot* slot = nullptr;
    if (stamp == 0) {
        // Bytes just written: planned under a stamp of their own from now on.
        stamp = NewScriptStamp();
        // Written into the script's bytes, so the next execution finds the plan under it; no
        // lookup is needed, since no plan can exist yet under a stamp just made.
        WriteInt32(Script + kStampOffset, static_cast<int32_t>(stamp));
    } else {
        slot = FPlans->find(stamp);
    }
    // A matching slot without float code falls through, to run its plan term by term or to answer
    // false when the plan is unsupported.
    if (slot && slot->Generation == FRegistryGeneration && slot->Size == size) {
        if (slot->FloatCode) {
            PlanRunner{slot->Plan, Script}.runFloat(slot->FloatCode);
            return true;
        }
    } else {
        auto p = std::make_unique<TExecutionPlan>();
        p->Stamp = stamp;
        p->Generation = FRegistryGeneration;
        p->Size = size;
        PlanBuilder builder{*this, *p, Script};
        int32_t index = -1;
        p->Supported = builder.script(Script, index);
        // Only Supported is consulted for an unsupported plan, so its partial scripts are dropped.
        if (!p->Supported) p->Scripts.clear();
        if (p->Supported && p->Scripts[0].PureFloat) p->FloatCode = p->Scripts[0].Code.data();
        // The plan object and its slot are replaced in place, so the slot stays where its stamp
        // hashes and other slots are not disturbed.
        if (slot) {
            // The registry changed since, or the bytes are another size: the
            // same stamp on other bytes.
            *slot->Plan = std::move(*p);
            *slot = TExecutionPlans::Slot::of(*slot->Plan);
        } else {
            FPlans->insert(std::move(p));
            // Looked up again, since insert may have rehashed the table or cleared it.
            slot = FPlans->find(stamp);
        }
    }
    const TExecutionPlan* plan = slot->Plan;
    // An unsupported plan is stored as well, so the script is not analysed again on every call.
    if (!plan->Supported) return false;
    PlanRunner runner{plan, Script};
    // A pure plan runs its code; otherwise the plan runs term by term.
    if (plan->FloatCode)
        runner.runFloat(plan->FloatCode);
    else
        runner.run(0);
    return true;
}

PValue TParser::Execute(TByteDynArray& AScript) {
    // The buffer must hold a header and at least the size the script claims.
    if (AScript.size() < static_cast<size_t>(kScriptHeaderSize) ||
        ReadInt32(AScript.data() + kScriptSizeOffset) > static_cast<int64_t>(AScript.size()))
        scriptError();
    uint8_t* const script = AScript.data();
    // What Execute(uint8_t*) does first, here without a call for a script run from its plan.
    if (!FNotifyPending.load(std::memory_order_relaxed) && tExecuteDepth == 0) {
        checkScriptHeader(script, ReadInt32(script + kScriptSizeOffset));
        // The pointer returned is the script's start, where its value was written.
        if (ExecutePlanned(script)) return reinterpret_cast<PValue>(script);
    }
    return Execute(script);
}

PValue TParser::Execute() { return Execute(FScript); }

PValue TParser::ExecuteOnce(TByteDynArray& AScript) {
    // With the depth raised, Execute never plans this call and runs the item walk; the depth is
    // restored on both paths.
    ++tExecuteDepth;
    try {
        PValue v = Execute(AScript);
        --tExecuteDepth;
        return v;
    } catch (...) {
        --tExecuteDepth;
        throw;
    }
}

// Null is rejected before any byte is read.
PValue TParser::Execute(uint8_t* Index) {
    if (!Index) scriptError();
    // Pending notifications are handled before any byte is read.
    if (FNotifyPending.load(std::memory_order_relaxed)) FlushNotifications();
    const int32_t size = ReadInt32(Index + kScriptSizeOffset);
    checkScriptHeader(Index, size);
    // Only a script executed on its own is planned: an inner script's bytes
    // belong to the script around it. A plan nests no deeper than the
    // script it was built from, whose depth was checked then.
    if (tExecuteDepth == 0 && ExecutePlanned(Index)) return reinterpret_cast<PValue>(Index);
    TNestingGuard nesting;
    // Every nested Execute, of an inner or a parameter script, now sees a nonzero depth and never
    // plans.
    struct DepthGuard {
        DepthGuard() { ++tExecuteDepth; }
        ~DepthGuard() { --tExecuteDepth; }
    } depth;
    TermEndGuard guard;
    // Reads start out bounded by the whole script.
    tTermEnd = Index + size;
    // Without eoSubsequent, inner scripts run up front through the offset table, and ExecuteTerms
    // only reads their stored values.
    if (!(FExecuteOptions & eoSubsequent) && ReadInt32(Index + kScriptCountOffset) > 0) ExecuteSubscripts(Index);
    ExecuteTerms(Index);
    return reinterpret_cast<PValue>(Index);
}

void TParser::ExecuteSubscripts(uint8_t* Script) {
    const int32_t size = ReadInt32(Script + kScriptSizeOffset);
    const int32_t header = ReadInt32(Script + kHeaderSizeOffset);
    const int32_t count = ReadInt32(Script + kScriptCountOffset);
    for (int32_t k = 0; k < count; ++k) {
        // The table of inner offsets follows the fixed header, 4 bytes each.
        const int32_t offset = ReadInt32(Script + kScriptHeaderSize + 4 * k);
        // The offset must lie past the header and leave room for an inner header.
        if (offset < header || offset > size - kScriptHeaderSize) scriptError();
        const int32_t inner = ReadInt32(Script + offset + kScriptSizeOffset);
        // The inner script must fit in what remains of the outer one.
        if (inner < kScriptHeaderSize || inner > size - offset) scriptError();
        TermEndGuard guard;
        // Execute then narrows the bound to the inner script itself.
        tTermEnd = Script + size;
        Execute(Script + offset);
    }
}

void TParser::ExecuteTerms(uint8_t* Script) {
    const int32_t size = ReadInt32(Script + kScriptSizeOffset);
    uint8_t* const end = Script + size;
    uint8_t* cursor = Script + ReadInt32(Script + kHeaderSizeOffset);
    TValue value = EmptyValue;
    TValue termValue = EmptyValue;
    // The script's value slot at its start is reset to empty and rewritten after each term, so it
    // always holds the running total.
    WriteValue(Script, value);
    const bool subsequent = (FExecuteOptions & eoSubsequent) != 0;
    while (cursor < end) {
        uint8_t* term = cursor;
        // CheckedTermEnd validates the term against the script's end.
        uint8_t* const termEnd = CheckedTermEnd(term, end);
        cursor = term + kTermHeadSize;
        tTermEnd = termEnd;
        while (cursor < termEnd) {
            need(cursor, 4);
            switch (ReadInt32(cursor)) {
                case icNumber:
                    need(cursor, kNumberItemSize);
                    // A number becomes the term's current value, which the next function item
                    // receives as its left operand.
                    termValue = ReadValue(cursor + 4);
                    cursor += kNumberItemSize;
                    break;
                case icFunction: {
                    TValue r;
                    // Example: for 2 * x, the walk reads 2, then the * function takes 2 as its
                    // left operand and reads x as its right one.
                    ExecuteFunction(cursor, term, termValue, false, r);
                    // Nested calls move the bound, so it is set back to this term.
                    tTermEnd = termEnd;
                    termValue = r;
                    break;
                }
                case icScript: {
                    const int32_t inner = innerSize(cursor + 4);
                    if (subsequent) {
                        termValue = *Execute(cursor + 4);
                        tTermEnd = termEnd;
                    } else {
                        // Without eoSubsequent, the inner script has already run, and its value is
                        // read from its slot.
                        termValue = ReadValue(cursor + 4);
                    }
                    cursor += 4 + inner;
                    break;
                }
                // A parameter list on its own is skipped; functions read their own lists.
                case icParameter: cursor += 4 + innerSize(cursor + 4); break;
                default: scriptError();
            }
        }
        // A cast term converts its value unless script casts are ignored.
        if (term[kTermTypedOffset] != 0 && !GetIgnoreType(icScript)) {
            PType t = GetType(ReadInt32(term + kTermTypeHandleOffset));
            if (t) termValue = ConvertValue(termValue, t->ValueType);
        }
        // Sign 1 subtracts the term from the running value; any other sign adds it.
        value = ValueArithmetic(value, termValue, ReadInt32(term + kTermSignOffset) == 1 ? 1 : 0);
        WriteValue(Script, value);
    }
}

void TParser::ExecuteFunction(uint8_t*& Cursor, uint8_t* TermHead, const TValue& LeftValue, bool Skip,
                              TValue& Result) {
    // Every operand lies inside the function's own term.
    const uint8_t* const termEnd = TermHead + ReadInt32(TermHead + kTermSizeOffset);
    // The bound comes from the term head, not from tTermEnd, which a caller may have left wider.
    if (Cursor + kFunctionItemSize > termEnd || ReadInt32(Cursor) != icFunction) scriptError();
    PFunction f = GetFunction(ReadInt32(Cursor + 4));
    if (!f) scriptError();
    const TFunctionParameter& par = f->Method.Parameter;
    // A bound variable that takes no operands and has no return type is read without guards,
    // leases or conversions.
    if (f->Kind == fkMethod && f->Method.MethodType == mtVariable && par.Count <= 0 && !par.RParameter &&
        f->ReturnType == vtUnknown) {
        // A bound variable, the commonest item: read it, nothing else to do.
        Cursor += kFunctionItemSize;
        // With Skip, the item is only stepped over, which is how reference parameters are passed
        // by.
        if (Skip)
            Result = EmptyValue;
        else if (f->Method.Variable.VariableType == vtValue)
            Result = f->Method.Variable.Variable ? *f->Method.Variable.Variable : EmptyValue;
        else
            Result = ReadLiveValue(f->Method.Variable.LiveVariable);
        return;
    }
    TNestingGuard nesting;
    TermEndGuard termGuard;
    tTermEnd = termEnd;
    Cursor += kFunctionItemSize;

    TValue right = EmptyValue;
    // The pool is used only for calls with a parameter list, so other calls take no nesting level.
    std::optional<ParameterLease> lease;
    static const TParameterArray noParameters;
    const TParameterArray* parameterList = &noParameters;
    if (par.Count > 0) {
        lease.emplace();
        TParameterArray& parameters = lease->Array;
        parameterList = &parameters;
        need(Cursor, 4);
        // Steps over the item code in front of the list.
        Cursor += 4;
        // For reference parameters the items are recorded, not evaluated.
        ReadParameters(Cursor, parameters, Skip, par.Kind == pkReference);
        tTermEnd = termEnd;
    } else if (par.RParameter) {
        // A run of prefix operators ("not not x", "Succ Succ x") is applied
        // from the innermost outwards here, not one nesting level each, so
        // that a run of any length executes.
        std::vector<PFunction> prefixes;
        // Example: for not not x, both nots are collected, then x is read as the operand, and the
        // nots are applied in reverse, the last one collected first.
        for (;;) {
            need(Cursor, 4);
            if (ReadInt32(Cursor) != icFunction) break;
            need(Cursor, kFunctionItemSize);
            PFunction g = GetFunction(ReadInt32(Cursor + 4));
            if (!isPrefixOperator(g)) break;
            prefixes.push_back(g);
            Cursor += kFunctionItemSize;
        }
        need(Cursor, 4);
        switch (ReadInt32(Cursor)) {
            case icNumber:
                need(Cursor, kNumberItemSize);
                if (!Skip) right = ReadValue(Cursor + 4);
                Cursor += kNumberItemSize;
                break;
            case icFunction:
                // The operand function gets no left value, and it reads its own right operand if
                // it takes one.
                ExecuteFunction(Cursor, TermHead, EmptyValue, Skip, right);
                tTermEnd = termEnd;
                break;
            case icScript: {
                const int32_t inner = innerSize(Cursor + 4);
                if (!Skip) {
                    right = (FExecuteOptions & eoSubsequent) ? *Execute(Cursor + 4) : ReadValue(Cursor + 4);
                    tTermEnd = termEnd;
                }
                Cursor += 4 + inner;
                break;
            }
            default: scriptError();
        }
        // Nothing is applied when skipping.
        if (!Skip)
            for (auto g = prefixes.rbegin(); g != prefixes.rend(); ++g) right = applyPrefix(*g, TermHead, right);
    }
    if (Skip) {
        Result = EmptyValue;
        return;
    }
    PType type = GetType(ReadInt32(TermHead + kTermTypeHandleOffset));
    // The term's type, or the default type when the term's handle names none.
    if (!type) type = GetType(FDefaultTypeHandle);

    TValue r = EmptyValue;
    if (f->Kind == fkMethod) {
        const TFunctionMethod& m = f->Method;
        switch (m.MethodType) {
            case mtParameterless:
                if (m.AMethod) r = m.AMethod(f, type);
                break;
            case mtSingleParameter:
                // LParameter selects the left operand, as for a postfix operator; otherwise the
                // right operand is used.
                if (m.BMethod) r = m.BMethod(f, type, par.LParameter ? LeftValue : right);
                break;
            case mtDoubleParameter:
                if (m.CMethod) r = m.CMethod(f, type, LeftValue, right);
                break;
            case mtParameterArray:
                if (m.DMethod) r = m.DMethod(f, type, *parameterList);
                break;
            case mtVariable:
                if (m.Variable.VariableType == vtValue)
                    r = m.Variable.Variable ? *m.Variable.Variable : EmptyValue;
                else
                    r = ReadLiveValue(m.Variable.LiveVariable);
                break;
            default: break;
        }
    } else if (f->Kind == fkHandle) {
        // The before-event, the default handler and the on-event are tried in that order. The
        // first one that handles the call ends the chain, and an error is raised when none does.
        if (!CallFunctionEvent(f, type, FBeforeFunction, r, LeftValue, right, *parameterList) &&
            !DefaultFunction(f, r, LeftValue, right, *parameterList) &&
            !CallFunctionEvent(f, type, FOnFunction, r, LeftValue, right, *parameterList))
            throw CreateParserErrorFmt("Function handle error: \"%s\"", {f->Name.ToString()});
        // The handlers may execute scripts, so the bound is set again.
        tTermEnd = termEnd;
    }
    if (r.ValueType != vtUnknown && f->ReturnType != vtUnknown) {
        // An explicit cast on the term wins over the return type. The return type is applied only
        // when function casts are not ignored, and no conversion happens when the result or the
        // return type is unknown.
        PType cast = TermHead[kTermTypedOffset] ? GetType(ReadInt32(TermHead + kTermTypeHandleOffset)) : nullptr;
        if (cast)
            r = ConvertValue(r, cast->ValueType);
        else if (!GetIgnoreType(icFunction))
            r = ConvertValue(r, f->ReturnType);
    }
    Result = r;
}

bool TParser::isPrefixOperator(PFunction F) {
    // Gives true for a single-parameter method that takes only a right operand and no parameter
    // list.
    if (!F || F->Kind != fkMethod || F->Method.MethodType != mtSingleParameter) return false;
    const TFunctionParameter& par = F->Method.Parameter;
    return par.RParameter && !par.LParameter && par.Count <= 0;
}

// What ExecuteFunction gives for the prefix operator F applied to Operand.
TValue TParser::applyPrefix(PFunction F, uint8_t* TermHead, const TValue& Operand) {
    PType type = GetType(ReadInt32(TermHead + kTermTypeHandleOffset));
    if (!type) type = GetType(FDefaultTypeHandle);
    // Mirrors ExecuteFunction's single-parameter call with the right operand, conversions
    // included.
    TValue r = EmptyValue;
    if (F->Method.BMethod) r = F->Method.BMethod(F, type, Operand);
    if (r.ValueType != vtUnknown && F->ReturnType != vtUnknown) {
        PType cast = TermHead[kTermTypedOffset] ? GetType(ReadInt32(TermHead + kTermTypeHandleOffset)) : nullptr;
        if (cast)
            r = ConvertValue(r, cast->ValueType);
        else if (!GetIgnoreType(icFunction))
            r = ConvertValue(r, F->ReturnType);
    }
    return r;
}

void TParser::ReadParameters(uint8_t*& Cursor, TParameterArray& Parameters, bool Skip, bool ByReference) {
    // The list is an inner script of terms, and each term's items are appended with that term's
    // type handle.
    Parameters.clear();
    uint8_t* list = Cursor;
    const int32_t size = innerSize(list);
    checkScriptHeader(list, size);
    uint8_t* const end = list + size;
    uint8_t* cursor = list + ReadInt32(list + kHeaderSizeOffset);
    while (cursor < end) {
        uint8_t* term = cursor;
        uint8_t* const termEnd = CheckedTermEnd(term, end);
        const int32_t thandle = ReadInt32(term + kTermTypeHandleOffset);
        cursor = term + kTermHeadSize;
        bool appended = false;
        while (cursor < termEnd) {
            tTermEnd = termEnd;
            need(cursor, 4);
            const int32_t code = ReadInt32(cursor);
            if (ByReference) {
                if (!Skip) {
                    // One reference is made per item, before the item is stepped over.
                    AddParameterValue(Parameters, thandle, MakeReferenceValue(cursor, term));
                    appended = true;
                }
                switch (code) {
                    case icNumber: need(cursor, kNumberItemSize); cursor += kNumberItemSize; break;
                    case icString: {
                        need(cursor, 8);
                        const int32_t bytes = ReadInt32(cursor + 4);
                        // A negative length is rejected before it is added to the cursor.
                        if (bytes < 0) scriptError();
                        need(cursor, 8 + static_cast<int64_t>(bytes));
                        cursor += 8 + bytes;
                        break;
                    }
                    case icScript: cursor += 4 + innerSize(cursor + 4); break;
                    case icFunction: {
                        TValue ignored;
                        // A function is stepped over together with its operands, without running
                        // it.
                        ExecuteFunction(cursor, term, EmptyValue, true, ignored);
                        break;
                    }
                    default: scriptError();
                }
                continue;
            }
            switch (code) {
                case icNumber:
                    need(cursor, kNumberItemSize);
                    if (!Skip) {
                        AddParameterValue(Parameters, thandle, ReadValue(cursor + 4));
                        appended = true;
                    }
                    cursor += kNumberItemSize;
                    break;
                case icFunction: {
                    TValue r;
                    // A function is run with no left value, and its result becomes a parameter.
                    ExecuteFunction(cursor, term, EmptyValue, Skip, r);
                    if (!Skip) {
                        AddParameterValue(Parameters, thandle, r);
                        appended = true;
                    }
                    break;
                }
                case icString: {
                    need(cursor, 8);
                    const int32_t bytes = ReadInt32(cursor + 4);
                    if (bytes < 0) scriptError();
                    need(cursor, 8 + static_cast<int64_t>(bytes));
                    if (!Skip) {
                        TParameter& p = Parameters.emplace_back();
                        p.THandle = thandle;
                        // The text buffer is zeroed, then whole two-byte characters are copied, at
                        // most 2048 bytes: a length of 7 bytes copies 6.
                        std::memset(p.Text.Chars, 0, sizeof p.Text.Chars);
                        std::memcpy(p.Text.Chars, cursor + 8, static_cast<size_t>(std::min(bytes / 2 * 2, 2048)));
                        appended = true;
                    }
                    cursor += 8 + bytes;
                    break;
                }
                case icScript: {
                    const int32_t inner = innerSize(cursor + 4);
                    if (!Skip) {
                        // An inner script is executed here, whatever the execution options.
                        AddParameterValue(Parameters, thandle, *Execute(cursor + 4));
                        appended = true;
                    }
                    cursor += 4 + inner;
                    break;
                }
                default: scriptError();
            }
        }
        // The term's minus sign negates the last parameter the term appended; references are never
        // negated.
        if (appended && !ByReference && ReadInt32(term + kTermSignOffset) == 1) {
            TValue& v = Parameters.back().Value;
            TValue n = v;
            NegateValue(v, n);
            v = n;
        }
        // The next term starts at this term's end.
        cursor = termEnd;
    }
    // The caller continues after the whole list.
    Cursor = end;
}

}  // namespace quor
