#include "script/vm/register/register_loop.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <utility>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtins_string.h"
#include "script/calls/access_state.h"
#include "script/calls/scripts.h"
#include "script/values/ref_string.h"
#include "script/values/value.h"
#include "script/vm/breakpoints.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/bytecode/vm_predecode.h"
#include "script/vm/bytecode/stack_layouts.h"
#include "script/vm/calls/vm_call_entry.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/calls/vm_local_slots.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/fallback_count.h"
#include "script/vm/register/loop_program.h"
#include "script/vm/register/loop_state.h"
#include "script/vm/register/loop_strings.h"
#include "script/vm/register/loop_operands.h"
#include "script/vm/register/loop_calls.h"
#include "script/vm/register/loop_fallbacks.h"
#include "script/vm/register/register_forms.h"
#include "script/vm/register_steps.h"
#include "script/vm/slot_steps.h"
#include "script/vm/step_operations.h"
#include "script/vm/step_budget.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/call_sites.h"
#include "script/vm/vm_execute.h"
#include "script/vm/vm_fast_ops.h"
#include "script/vm/vm_handlers.h"

bool VM_RegisterFormOn() {
    if (g_registerForm.on < 0) {
        const char* text = std::getenv("KESTLE_REGISTER_FORM");
        g_registerForm.on = text != nullptr && text[0] == '0' ? 0 : 1;
    }
    return g_registerForm.on > 0;
}

void VM_SetRegisterForm(bool on) { g_registerForm.on = on ? 1 : 0; }

void VM_RegisterFormsChanged() {
    if (++g_registerForm.stamp == 0) g_registerForm.stamp = 1;
    // (The call ops' sites hold their callees' programs: they find them out again.)
    VM_ForgetCallees();
}

RegisterLoopCounts VM_RegisterLoopCounts() { return g_registerForm.counts; }

void VM_BuildRegisterLoop(VMBuffer* buffer, int32_t start) {
    auto* program = buffer->m_registerProgram != nullptr ? buffer->m_registerProgram : new RegisterLoopProgram;
    if (!VM_PackLoopProgram(buffer, start, g_registerForm.stamp, program)) {
        delete program;
        program = nullptr;
    }
    buffer->m_registerProgram = program;
}

void VM_FreeRegisterLoop(VMBuffer* buffer) {
    delete buffer->m_registerProgram;
    buffer->m_registerProgram = nullptr;
}

#if defined(__GNUC__) && !defined(__clang__)
// (GCC would otherwise merge the copies of a call's and a return's ways, each of its own marker,
// back into one that tests again which it is. Nor does it pack the frame's and the header's
// fields that a call or a return writes side by side into vector registers first: each store
// then costs more instructions than it saves.)
__attribute__((optimize("no-crossjumping", "no-tree-slp-vectorize")))
// An op marked cold counts as rarely run in GCC's estimates, by which it lays out the others and
// gives them registers: the ops that only call out, so that the commonest keep their code.
#define KESTLE_COLD_OP __attribute__((cold))
#else
#define KESTLE_COLD_OP
#endif
uint8_t* VM_RunRegisterLoop(VMFrame* frame, uint8_t* stack) {
    VMBuffer* buffer = frame->buffer;
    RegisterLoopProgram* program = buffer->m_registerProgram;
    if (program->stamp != g_registerForm.stamp) {
        VM_BuildRegisterLoop(buffer, program->start);
        program = buffer->m_registerProgram;
        if (program == nullptr) return nullptr;
    }
    if (frame->pc >= buffer->m_size || !Runs(program, frame)) return nullptr;
    int32_t at = program->entryOf[static_cast<size_t>(buffer->m_wordMap[static_cast<uint32_t>(frame->pc) / 4])];
    uint8_t* base = reinterpret_cast<uint8_t*>(frame->header);
    if (at < 0 || stack != base - program->ops[static_cast<size_t>(at)].depth) return nullptr;
    ++g_registerForm.counts.entries;

    const RegisterLoopOp* ops = program->ops.data();
    // (The program's constants, its pcs and the code's bytes are read through it where they are
    // needed, off the paths of calls and returns.)
    const RegisterLoopOp* op = ops + at;
    // The places of the own kinds' operands: the temporaries' base, the slots, the arguments, the
    // constants. (Taken again wherever the call or its state may have changed.)
    const uint8_t* places[4];
#define KESTLE_TAKE_PLACES()                                                                                           \
    do {                                                                                                               \
        places[kLoopPlaceTemp] = base;                                                                            \
        places[kLoopPlaceLocal] = reinterpret_cast<const uint8_t*>(frame->slots);                                 \
        places[kLoopPlaceArgument] = reinterpret_cast<const uint8_t*>(frame->arguments);                          \
        places[kLoopPlaceConstant] = reinterpret_cast<const uint8_t*>(program->values.data());                    \
    } while (0)
    KESTLE_TAKE_PLACES();
    static void* const kKinds[] = {&&move,    &&general, &&general, &&general, &&general, &&general, &&store,
                                   &&general, &&general, &&general, &&general, &&general, &&general, &&branch,
                                   &&branch,  &&branch,  &&call,    &&ret,     &&exit,    &&end,     &&own_form,
                                   &&slow,
                                   &&add,     &&sub,     &&mul,     &&mod,     &&add_store, &&sub_store,
                                   &&mul_store, &&mod_store, &&compare_branch,
                                   &&add_k,   &&sub_k,   &&mul_k,   &&mod_k,   &&add_store_k, &&sub_store_k,
                                   &&mul_store_k, &&mod_store_k, &&compare_branch_k,
                                   &&add_compare, &&sub_compare, &&mul_compare, &&mod_compare,
                                   &&count_add, &&count_sub, &&ret_top, &&ret_variable, &&move_operate,
                                   &&call_arguments, &&call_plain, &&operate_return, &&call_builtin,
                                   &&append, &&string_length, &&self_field_branch, &&handler_call,
                                   &&self_update, &&operate_return_sub, &&operate_return_mul,
                                   &&add_store_return, &&sub_store_return, &&mul_store_return,
                                   &&count_add_bound_k, &&count_sub_bound_k,
                                   &&add_temp_return, &&sub_temp_return, &&mul_temp_return,
                                   &&add_call, &&sub_call, &&mul_call, &&add_call_k, &&sub_call_k, &&mul_call_k,
                                   &&member_add, &&member_sub, &&member_mul, &&close_record,
                                   // (The forms that take their arguments as numbers: RegisterArgumentsTakenKind.)
                                   &&taken_add, &&taken_sub, &&taken_mul, &&mod, &&taken_add_store, &&taken_sub_store,
                                   &&taken_mul_store, &&mod_store, &&taken_compare_branch, &&taken_add_k, &&taken_sub_k,
                                   &&taken_mul_k, &&mod_k, &&taken_add_store_k, &&taken_sub_store_k,
                                   &&taken_mul_store_k, &&mod_store_k, &&taken_compare_branch_k,
                                   &&taken_add_store_return, &&taken_sub_store_return, &&taken_mul_store_return,
                                   &&taken_add_temp_return, &&taken_sub_temp_return, &&taken_mul_temp_return};
    static_assert(std::size(kKinds) == kLoopTempReturnTaken + kLoopTempReturnTakenKinds, "a label per kind");
    // (The table's address held in a register, which GCC would otherwise work out again at each
    // op's jump wherever it runs short of registers.)
    void* const* kinds = kKinds;
    asm("" : "+r"(kinds));
#define KESTLE_NEXT() goto* kinds[op->kind]
    // A variable operand of the own kinds that holds a number, read; else the op's handlers run.
#define KESTLE_NUMBER(place_, offset_, out_)                                                                           \
    do {                                                                                                               \
        const uint8_t* const item_ = places[place_] + (offset_);                                                       \
        if (__builtin_expect((VM_Load<uint32_t>(item_ + 12) & RVALUE_KIND_MASK) != KIND_NUMBER, 0)) goto slow;         \
        (out_) = VM_Load<double>(item_);                                                                               \
    } while (0)
#define KESTLE_OPERANDS()                                                                                              \
    KESTLE_NUMBER(op->aKind, op->a, left);                                                                             \
    KESTLE_NUMBER(op->bKind, op->b, right);                                                                            \
    if (op->sub & kLoopReadsArgument) {                                                                           \
        AccessState_ReadFound();                                                                                       \
    }
    // The operands of an op whose right one is a constant (the own kinds' _K).
#define KESTLE_OPERANDS_K()                                                                                            \
    KESTLE_NUMBER(op->aKind, op->a, left);                                                                             \
    right = VM_Load<double>(places[kLoopPlaceConstant] + op->b);                                                  \
    if (op->sub & kLoopReadsArgument) {                                                                           \
        AccessState_ReadFound();                                                                                       \
    }
    // LoopTaken of a difference that may be NaN, which goes to `nan_` instead. (Tested last, where
    // the difference fell in neither outer region, as NaN does: a loop's test, which falls in an
    // outer region most rounds, makes no test of it.)
#define KESTLE_TAKEN_UNLESS_NAN(taken_, regions_, d_, nan_)                                                            \
    do {                                                                                                               \
        const double d__ = (d_);                                                                                       \
        if (d__ < tolerance.below) {                                                                                   \
            (taken_) = ((regions_) & 1) != 0;                                                                          \
        } else if (d__ > tolerance.epsilon) {                                                                          \
            (taken_) = ((regions_) & 4) != 0;                                                                          \
        } else {                                                                                                       \
            if (std::isnan(d__)) goto nan_;                                                                            \
            (taken_) = ((regions_) & 2) != 0;                                                                          \
        }                                                                                                              \
    } while (0)
    double left;
    double right;
    double number;
    // The ops the returns of the calls this loop made go on at, innermost last, each with the header
    // of its call: a return whose header is the last one's takes it without looking its caller's
    // program up. Kept only while every call and return since was this loop's own (a handler's
    // empties it); calls deeper than it holds are looked up.
    // Each keeps its return's way (LoopReturnWay, of the marker its call wrote) in the low bits of
    // the header's address: a return whose header is the last one's tests neither the marker nor
    // the ops after its call again, and finds the way by the same comparison (the header it leaves
    // against the point's, the way what differs). (The first is no call's: a header never matches
    // it. A try block, the one thing that would change the way, is opened by a built-in's call,
    // after which the points are dropped where it opened one.) The way is a number the return
    // branches on, not a label it jumps to: a value that a jump to a label's address carries is
    // kept in memory across every op, and a number returned is then kept where it was worked out.
    struct ReturnPoint {
        uintptr_t call; // the call's header, its way in the low bits
        const RegisterLoopOp* after;
    };
    // (A quick call's arguments, and so its header, lie on an 8-byte boundary: VM_QuickCallFits.)
    static_assert(alignof(VMCallHeader) >= 4, "a header's address leaves two low bits for the return's way");
    // (An activation nests the loop on the native stack, a thousand deep at the limit, where the
    // sanitizers' builds leave the runaway recursion little room: 768 bytes, deeper than fib's
    // calls go.)
    static constexpr int32_t kReturnsKept = 48;
    ReturnPoint returnTo[kReturnsKept];
    returnTo[0] = ReturnPoint{0, nullptr};
    // (The last point kept: a pointer, not an index, which the loop would keep besides.)
    ReturnPoint* kept = returnTo;
    // The stack a handler left.
    uint8_t* handed = nullptr;
    // (Only a handler changes the tolerance: it is read again after one.)
    StepTolerance tolerance(g_VM.MathEpsilon);
    // The header a return leaves and the value it returns; the caller's code it goes back to. (One
    // for every way out: each its own would be a frame slot of its own where the compiler keeps
    // each in memory, as the sanitizers' builds do.)
    VMCallHeader* leaving = nullptr;
    RValue returned;
    VMResumedCode resumed;
    KESTLE_NEXT();
add:
    KESTLE_OPERANDS();
    number = left + right;
    goto to_temp;
sub:
    KESTLE_OPERANDS();
    number = left - right;
    goto to_temp;
mul:
    KESTLE_OPERANDS();
    number = left * right;
    goto to_temp;
mod:
    KESTLE_OPERANDS();
    if (std::fabs(right) < 1e-10) goto slow;
    number = VM_RealRemainder(left, right);
to_temp:
    VM_StoreNumber(base - op->destination, number);
    ++op;
    KESTLE_NEXT();
add_call:
    KESTLE_OPERANDS();
    number = left + right;
    goto to_call;
sub_call:
    KESTLE_OPERANDS();
    number = left - right;
    goto to_call;
mul_call:
    KESTLE_OPERANDS();
    number = left * right;
    goto to_call;
add_call_k:
    KESTLE_OPERANDS_K();
    number = left + right;
    goto to_call;
sub_call_k:
    KESTLE_OPERANDS_K();
    number = left - right;
    goto to_call;
mul_call_k:
    KESTLE_OPERANDS_K();
    number = left * right;
to_call:
    // (The call's only argument, a number: the call of moved numbers' way, KESTLE_CALL(true, true).)
    VM_StoreNumber(base - op->destination, number);
    ++op;
    goto call_arguments_plain;
    // A member of a struct a local or an argument holds, updated in place: each member found by its
    // access's cache, both a number, before anything is written; else the op's instructions.
#define KESTLE_MEMBER(place_, offset_, cache_, out_)                                                                   \
    do {                                                                                                               \
        const uint8_t* const holder_ = places[place_] + (offset_);                                                     \
        if (__builtin_expect((VM_Load<uint32_t>(holder_ + 12) & RVALUE_KIND_MASK) != KIND_OBJECT, 0)) goto slow;       \
        CVObjectBase* const object_ = VM_Load<CVObjectBase*>(holder_);                                                 \
        if (__builtin_expect(object_ == nullptr || object_->m_kind != OBJECT_KIND_STRUCT, 0)) goto slow;               \
        (out_) = RegisterMemberSlot(object_, (cache_));                                                                \
        if (__builtin_expect((out_) == nullptr || RValue_Kind(out_) != KIND_NUMBER, 0)) goto slow;                     \
    } while (0)
#define KESTLE_MEMBER_OPERANDS()                                                                                       \
    RegisterMemberAccess* const access = &program->members[static_cast<size_t>(op->destination)];                     \
    RValue* member;                                                                                                    \
    KESTLE_MEMBER(op->aKind, op->a, &access->left, member);                                                            \
    if (op->sub & kLoopRightMember) {                                                                             \
        const RValue* other;                                                                                           \
        KESTLE_MEMBER(op->bKind, op->b, &access->right, other);                                                        \
        right = other->real;                                                                                           \
    } else {                                                                                                           \
        KESTLE_NUMBER(op->bKind, op->b, right);                                                                        \
    }                                                                                                                  \
    AccessState_ReadFound()
member_add: {
    KESTLE_MEMBER_OPERANDS();
    LoopStoreNumber(member, member->real + right);
    ++op;
    KESTLE_NEXT();
}
member_sub: {
    KESTLE_MEMBER_OPERANDS();
    LoopStoreNumber(member, member->real - right);
    ++op;
    KESTLE_NEXT();
}
member_mul: {
    KESTLE_MEMBER_OPERANDS();
    LoopStoreNumber(member, member->real * right);
    ++op;
    KESTLE_NEXT();
}
#undef KESTLE_MEMBER_OPERANDS
#undef KESTLE_MEMBER
add_store:
    KESTLE_OPERANDS();
    number = left + right;
    goto to_local;
sub_store:
    KESTLE_OPERANDS();
    number = left - right;
    goto to_local;
mul_store:
    KESTLE_OPERANDS();
    number = left * right;
    goto to_local;
mod_store:
    KESTLE_OPERANDS();
    if (std::fabs(right) < 1e-10) goto slow;
    number = VM_RealRemainder(left, right);
to_local: {
    // (A local holding a reference is released by the store's handler.)
    RValue* const slot = frame->slots + op->destination;
    if (__builtin_expect(RValue_Kind(slot) != KIND_NUMBER, 0) && RValue_HoldsReference(slot->kind)) goto slow;
    LoopStoreNumber(slot, number);
    ++op;
    KESTLE_NEXT();
}
add_k:
    KESTLE_OPERANDS_K();
    number = left + right;
    goto to_temp;
sub_k:
    KESTLE_OPERANDS_K();
    number = left - right;
    goto to_temp;
mul_k:
    KESTLE_OPERANDS_K();
    number = left * right;
    goto to_temp;
mod_k:
    KESTLE_OPERANDS_K();
    number = LoopRemainderByWhole(left, op->target);
    goto to_temp;
add_store_k:
    KESTLE_OPERANDS_K();
    number = left + right;
    goto to_local;
sub_store_k:
    KESTLE_OPERANDS_K();
    number = left - right;
    goto to_local;
mul_store_k:
    KESTLE_OPERANDS_K();
    number = left * right;
    goto to_local;
mod_store_k:
    KESTLE_OPERANDS_K();
    number = LoopRemainderByWhole(left, op->target);
    goto to_local;
add_compare:
    KESTLE_OPERANDS_K();
    number = left + right;
    goto into_compare;
sub_compare:
    KESTLE_OPERANDS_K();
    number = left - right;
    goto into_compare;
mul_compare:
    KESTLE_OPERANDS_K();
    number = left * right;
    goto into_compare;
mod_compare: {
    KESTLE_OPERANDS_K();
#if defined(__SSE2__)
    // A dividend that is a whole int32 (the commonest, `i % 3 == 0`): its remainder is a whole
    // number and the comparison's constant is finite (Specialize), so their difference is no NaN;
    // and a remainder of 0 compares as its -0 does. (Every other dividend: LoopRemainderByWhole.)
    const int32_t whole = _mm_cvttsd_si32(_mm_set_sd(left));
    if (__builtin_expect(static_cast<double>(whole) == left, 1)) {
        const RegisterLoopOp* const test = op + 1;
        const double difference =
            static_cast<double>(whole % op->target) - VM_Load<double>(places[kLoopPlaceConstant] + test->b);
        bool handlers = VM_BranchPumpsNext();
#if defined(KESTLE_STEP_BUDGET)
        handlers = handlers || (test->sub & kLoopLeadsBack) != 0;
#endif
        if (__builtin_expect(handlers, 0)) {
            VM_StoreNumber(base - op->destination, VM_Int32Remainder(whole, op->target, left));
            op = test;
            goto slow;
        }
        ++g_VM.BranchCounter;
        op = LoopTaken(test->sub, difference, tolerance) ? ops + test->target : test + 1;
        KESTLE_NEXT();
    }
#endif
    number = LoopRemainderByWhole(left, op->target);
    goto into_compare;
}
into_compare: {
    // (The temporary is written only where the comparison's handlers are to read it.)
    const RegisterLoopOp* const test = op + 1;
    const double difference = number - VM_Load<double>(places[kLoopPlaceConstant] + test->b);
    bool handlers = VM_BranchPumpsNext();
#if defined(KESTLE_STEP_BUDGET)
    handlers = handlers || (test->sub & kLoopLeadsBack) != 0;
#endif
    if (__builtin_expect(handlers, 0)) goto into_compare_handlers;
    ++g_VM.BranchCounter;
    bool taken;
    KESTLE_TAKEN_UNLESS_NAN(taken, test->sub, difference, into_compare_nan);
    op = taken ? ops + test->target : test + 1;
    KESTLE_NEXT();
into_compare_nan:
    --g_VM.BranchCounter;
into_compare_handlers:
    VM_StoreNumber(base - op->destination, number);
    op = test;
    goto slow;
}
    // The count's comparison of `number` with `right` and its branch, the branch count stored for
    // both; a NaN difference takes the comparison's handlers at `nan_`, the "b" counted alone.
#define KESTLE_COUNT_BRANCH(nan_)                                                                                      \
    g_VM.BranchCounter = branches + 2;                                                                                 \
    bool taken;                                                                                                        \
    KESTLE_TAKEN_UNLESS_NAN(taken, test->sub, number - right, nan_);                                                   \
    op = taken ? ops + test->target : test + 1;                                                                        \
    KESTLE_NEXT();                                                                                                     \
    nan_ : g_VM.BranchCounter = branches + 1;                                                                          \
    op = test;                                                                                                         \
    goto slow
    // (A count step's operand is a local: no argument's read to clear for.)
    // (The local read is the one written, at `a` from the slots: a number, which holds no reference.)
    // (Its constant, `constant_`, added or subtracted by `operator_`.)
#define KESTLE_COUNT_STEP(operator_, constant_)                                                                         \
    do {                                                                                                               \
        RValue* const counter = reinterpret_cast<RValue*>(reinterpret_cast<uint8_t*>(frame->slots) + op->a);           \
        if (__builtin_expect(RValue_Kind(counter) != KIND_NUMBER, 0)) goto slow;                                       \
        number = counter->real operator_(constant_);                                                                   \
        LoopStoreNumber(counter, number);                                                                              \
    } while (0)
count_add_bound_k:
    KESTLE_COUNT_STEP(+, reinterpret_cast<const RValue*>(places[kLoopPlaceConstant] + op->b)->real);
    goto count_bound_k;
count_sub_bound_k:
    KESTLE_COUNT_STEP(-, reinterpret_cast<const RValue*>(places[kLoopPlaceConstant] + op->b)->real);
count_bound_k:
    ++op;
    {
        // (As `count` below, the comparison's right operand a constant.)
        const uint32_t branches = g_VM.BranchCounter;
        if (__builtin_expect(LoopCountApart(branches, op, ops), 0)) goto count_apart;
        const RegisterLoopOp* const test = ops + op->target;
        right = reinterpret_cast<const RValue*>(places[kLoopPlaceConstant] + test->b)->real;
        KESTLE_COUNT_BRANCH(count_bound_k_nan);
    }
count_add:
    KESTLE_COUNT_STEP(+, VM_Load<double>(places[kLoopPlaceConstant] + op->b));
    goto count;
count_sub:
    KESTLE_COUNT_STEP(-, VM_Load<double>(places[kLoopPlaceConstant] + op->b));
#undef KESTLE_COUNT_STEP
count:
    ++op;
    {
        // The "b" after it and the comparison at its target, counted together where neither is the
        // branch that pumps the window messages (one test of the branch count for both, made on the
        // count after them, which they then store: neither pumps unless that count's low bits are
        // 0 or 1): the comparison's handlers find the "b" counted.
        const uint32_t branches = g_VM.BranchCounter;
        if (__builtin_expect(LoopCountApart(branches, op, ops), 0)) goto count_apart;
        const RegisterLoopOp* const test = ops + op->target;
        if (__builtin_expect(test->kind == kLoopCompareBranchK, 1)) {
            right = VM_Load<double>(places[kLoopPlaceConstant] + test->b);
        } else {
            const uint8_t* const item = places[test->bKind] + test->b;
            if ((VM_Load<uint32_t>(item + 12) & RVALUE_KIND_MASK) != KIND_NUMBER) {
                g_VM.BranchCounter = branches + 1;
                op = test;
                goto slow;
            }
            right = VM_Load<double>(item);
            if (test->sub & kLoopReadsArgument) {
                AccessState_ReadFound();
            }
        }
        KESTLE_COUNT_BRANCH(count_nan);
    }
#undef KESTLE_COUNT_BRANCH
count_apart:
    // The "b" after it, as its own op takes it, then the comparison at its target.
    if (VM_BranchPumpsNext()) KESTLE_NEXT();
#if defined(KESTLE_STEP_BUDGET)
    if (op->sub != 0) KESTLE_NEXT();
#endif
    ++g_VM.BranchCounter;
    op = ops + op->target;
    left = number;
    if (op->kind == kLoopCompareBranchK) {
        right = VM_Load<double>(places[kLoopPlaceConstant] + op->b);
        goto compare;
    }
    KESTLE_NUMBER(op->bKind, op->b, right);
    if (op->sub & kLoopReadsArgument) {
        AccessState_ReadFound();
    }
    goto compare;
compare_branch_k:
    KESTLE_OPERANDS_K();
    goto compare;
compare_branch:
    KESTLE_OPERANDS();
compare: {
    // A comparison with NaN, the branch that pumps the window messages and, where a step budget is
    // kept, one leading back: the handlers'.
    if (VM_BranchPumpsNext()) goto slow;
#if defined(KESTLE_STEP_BUDGET)
    if ((op->sub & kLoopLeadsBack) != 0) goto slow;
#endif
    ++g_VM.BranchCounter;
    bool taken;
    KESTLE_TAKEN_UNLESS_NAN(taken, op->sub, left - right, compare_nan);
    op = taken ? ops + op->target : op + 1;
    KESTLE_NEXT();
compare_nan:
    --g_VM.BranchCounter;
    goto slow;
}
move_operate: {
    // (op + 1: the inner operation, of a constant, into the next temporary; op + 2: the outer one
    // of the two temporaries, stored into a local; each checked to be so when the program was built.)
    const RValue* const held = frame->slots + op->a;
    if (RValue_Kind(held) != KIND_NUMBER) goto move;
    const RegisterLoopOp* const inner = op + 1;
    const uint8_t* const item = places[inner->aKind] + inner->a;
    if ((VM_Load<uint32_t>(item + 12) & RVALUE_KIND_MASK) != KIND_NUMBER) goto move;
    const double x = VM_Load<double>(item);
    const double y = VM_Load<double>(places[kLoopPlaceConstant] + inner->b);
    double product;
    switch (op->bKind) {
    case 0:
        product = x + y;
        break;
    case 1:
        product = x - y;
        break;
    case 2:
        product = x * y;
        break;
    default:
        product = LoopRemainderByWhole(x, inner->target);
        break;
    }
    RValue* const slot = frame->slots + op[2].destination;
    if (RValue_Kind(slot) != KIND_NUMBER && RValue_HoldsReference(slot->kind)) goto move;
    if (inner->sub & kLoopReadsArgument) {
        AccessState_ReadFound();
    }
    const uint8_t outer = op->sub & 3;
    LoopStoreNumber(slot, outer == 0 ? held->real + product : outer == 1 ? held->real - product : held->real * product);
    const bool then = (op->sub & kLoopThenBranch) != 0;
    op += 3;
    if (!then || VM_BranchPumpsNext()) KESTLE_NEXT();
#if defined(KESTLE_STEP_BUDGET)
    if (op->sub != 0) KESTLE_NEXT();
#endif
    ++g_VM.BranchCounter;
    op = ops + op->target;
    KESTLE_NEXT();
}
self_field_branch:
    KESTLE_COLD_OP;
    {
    // (As the fast loop's step takes it: self an instance, the branch not the one that pumps the
    // window messages, no NaN.)
    const CVObjectBase* const self = frame->self;
    const BuiltinVariableField* const field = buffer->m_instanceFieldAt[op->a];
    bool apart = self == nullptr || self->m_kind != OBJECT_KIND_INSTANCE || field == nullptr || VM_BranchPumpsNext();
#if defined(KESTLE_STEP_BUDGET)
    apart = apart || (op->sub & kLoopLeadsBack) != 0;
#endif
    if (__builtin_expect(apart, 0)) {
        ++op;
        KESTLE_NEXT();
    }
    AccessState_ReadFound();
    const double d = VM_Load<float>(reinterpret_cast<const uint8_t*>(self) + field->floatOffset) - op->destination;
    if (std::isnan(d)) {
        ++op;
        KESTLE_NEXT();
    }
    ++g_VM.BranchCounter;
    const uint32_t region = static_cast<uint32_t>(d >= tolerance.below) + static_cast<uint32_t>(d > tolerance.epsilon);
    op = ops + (((op->sub >> region) & 1) != 0 ? op->target : op->b);
    KESTLE_NEXT();
    }
self_update:
    KESTLE_COLD_OP;
    op = LoopSelfUpdate(frame, buffer, op, base) ? ops + op->target : op + 1;
    KESTLE_NEXT();
own_form:
    KESTLE_COLD_OP;
    {
    // An instruction no op names, by its own fast form on the real stack (LoopOwnForm); where that
    // form would call its handler, the slow path calls it.
    handed = LoopOwnForm(frame, buffer, program, op, base);
    }
form_ran: {
    uint8_t* const moved = handed;
    if (moved == nullptr) goto slow;
    // The op after it where it goes on there (the form's stack its depth), else the one that
    // resumes where the form left the pc.
    const RegisterLoopOp* const next = op + 1;
    if (__builtin_expect(next->resume == op->instruction + 1 && moved == base - next->depth, 1)) {
        op = next;
        KESTLE_NEXT();
    }
    if (frame->pc >= buffer->m_size) return moved;
    at = program->entryOf[static_cast<size_t>(buffer->m_wordMap[static_cast<uint32_t>(frame->pc) / 4])];
    if (at < 0 || moved != base - ops[at].depth) return moved;
    // (A step's mark that left the code at its own instruction: the ops after it run the step.)
    op = ops + at == op ? next : ops + at;
    KESTLE_NEXT();
    }
instruction_form:
    KESTLE_COLD_OP;
    handed = LoopInstructionForm(frame, buffer, program, op, base);
    goto form_ran;
move:
    if (!LoopMove(frame, base - op->destination, program->constants.data(), op->aKind, op->a)) goto instruction_form;
    ++op;
    KESTLE_NEXT();
store: {
    RValue* slot = LoopNumberSlot(frame, op->destination);
    if (slot == nullptr) goto store_string;
    if (op->aKind == kLoopTempValue) {
        // The item's value moves in (one holding a reference: the handler's).
        const uint8_t* item = base - op->a;
        if (RValue_HoldsReference(VM_Load<uint32_t>(item + 12))) goto store_string;
        std::memcpy(static_cast<void*>(slot), item, sizeof(RValue));
    } else if (op->aKind == kLoopNumber) {
        LoopStoreNumber(slot, program->constants[static_cast<size_t>(op->a)]);
    } else if (op->aKind == kLoopLocal || op->aKind == kLoopArgument) {
        const RValue* value = LoopPlainValue(frame, op->aKind, op->a);
        if (value == nullptr) goto store_string;
        std::memcpy(static_cast<void*>(slot), value, sizeof(RValue));
    } else {
        goto slow;
    }
    ++op;
    KESTLE_NEXT();
}
store_string:
    KESTLE_COLD_OP;
    if (!LoopStoreString(frame, op, base)) goto slow;
    ++op;
    KESTLE_NEXT();
branch: {
    if (VM_BranchPumpsNext()) goto slow;
#if defined(KESTLE_STEP_BUDGET)
    if (op->sub != 0) goto slow;
#endif
    bool taken = true;
    if (op->kind != REG_BRANCH) {
        int32_t condition;
        if (op->aKind == kLoopTempInt32) {
            condition = VM_Load<int32_t>(base - op->a);
        } else if (op->aKind == kLoopInt32) {
            condition = op->a;
        } else {
            goto slow;
        }
        taken = (condition != 0) == (op->kind == REG_BRANCH_TRUE);
    }
    ++g_VM.BranchCounter;
    op = taken ? ops + op->target : op + 1;
    KESTLE_NEXT();
}
general: {
    // The other generic ops: an operation's result to a temporary (a comparison's, or an operand
    // that is an int32 or a double item), a comparison and its branch likewise.
    switch (op->kind) {
    case REG_ADD:
    case REG_SUB:
    case REG_MUL:
    case REG_MOD:
    case REG_SET:
    case REG_ADD_STORE:
    case REG_SUB_STORE:
    case REG_MUL_STORE:
    case REG_MOD_STORE:
    case REG_SET_BRANCH_TRUE:
    case REG_SET_BRANCH_FALSE:
        break;
    default:
        goto slow;
    }
    double a;
    double b;
    const double* const constants = program->constants.data();
    if (!LoopNumber(frame, base, constants, op->aKind, op->a, &a) || !LoopNumber(frame, base, constants, op->bKind, op->b, &b))
        goto slow;
    double result = 0;
    bool truth = false;
    const uint8_t form = op->kind <= REG_SET         ? static_cast<uint8_t>(FAST_ADD + (op->kind - REG_ADD))
                         : op->kind <= REG_MOD_STORE ? static_cast<uint8_t>(FAST_ADD + (op->kind - REG_ADD_STORE))
                                                     : static_cast<uint8_t>(FAST_SET);
    if (form == FAST_MOD && (op->bKind == kLoopInt32 || op->bKind == kLoopTempInt32)) {
        // (An int32 divisor divides as the int32 constant's form divides; 0 is the handler's.)
        const auto divisor = static_cast<int32_t>(b);
        if (divisor == 0) goto slow;
        result = VM_RemainderByWhole(a, divisor);
    } else if (!VM_OperateNumbers(form, op->sub & 0x7F, a, b, &result, &truth)) {
        goto slow;
    }
    if (op->kind <= REG_MOD) {
        VM_StoreNumber(base - op->destination, result);
    } else if (op->kind == REG_SET) {
        VM_Store<int32_t>(base - op->destination, truth ? 1 : 0);
    } else if (op->kind <= REG_MOD_STORE) {
        RValue* slot = LoopNumberSlot(frame, op->destination);
        if (slot == nullptr) goto slow;
        LoopStoreNumber(slot, result);
    } else {
        if (VM_BranchPumpsNext()) goto slow;
#if defined(KESTLE_STEP_BUDGET)
        if ((op->sub & 0x80) != 0) goto slow;
#endif
        ++g_VM.BranchCounter;
        if (truth == (op->kind == REG_SET_BRANCH_TRUE)) {
            op = ops + op->target;
            KESTLE_NEXT();
        }
    }
    ++op;
    KESTLE_NEXT();
}
call_arguments: {
    // The arguments' moves, then their call (the op after them), which holds no reference.
    // (Each names its value by place and offset, a number the commonest: FuseCallArguments.)
    // (The values are copied first and their kinds tested together: a number's kind is 0. Where
    // any is not a number the moves run again one by one, each tested: they read no temporary,
    // so running them again moves the same values.)
    const RegisterLoopOp* const head = op;
    uint32_t kinds = 0;
    // (The last argument's place first, the first move's, each move's one value below the one
    // before: MovesAllArguments.)
    uint8_t* to = base - head->destination;
    // (Up to three written out, each at its own place, their call at its own: the commonest counts
    // take no loop's steps.)
#define KESTLE_MOVE_ARGUMENT(j_)                                                                                       \
    do {                                                                                                               \
        const uint8_t* const item_ = places[head[j_].bKind] + head[j_].b;                                              \
        kinds |= VM_Load<uint32_t>(item_ + 12);                                                                        \
        std::memcpy(to - (j_) * sizeof(RValue), item_, sizeof(RValue));                                               \
    } while (0)
    switch (head->target) {
    case 3:
        KESTLE_MOVE_ARGUMENT(2);
        KESTLE_MOVE_ARGUMENT(1);
        KESTLE_MOVE_ARGUMENT(0);
        op = head + 3;
        break;
    case 2:
        KESTLE_MOVE_ARGUMENT(1);
        KESTLE_MOVE_ARGUMENT(0);
        op = head + 2;
        break;
    case 1:
        KESTLE_MOVE_ARGUMENT(0);
        op = head + 1;
        break;
    default:
        op = head + head->target;
        for (const RegisterLoopOp* move = head; move != op; ++move) {
            const uint8_t* const item = places[move->bKind] + move->b;
            kinds |= VM_Load<uint32_t>(item + 12);
            std::memcpy(to, item, sizeof(RValue));
            to -= sizeof(RValue);
        }
    }
#undef KESTLE_MOVE_ARGUMENT
    const RegisterLoopOp* const call = op;
    if (__builtin_expect((kinds & RVALUE_KIND_MASK) != KIND_NUMBER, 0)) {
        op = LoopMoveTakesNoValue(places, head, call);
        if (op != call) goto slow;
        if (head->sub & kLoopReadsArgument) {
            AccessState_ReadFound();
        }
        // (Values that hold no reference, not all numbers: the call of moves not its own, whose
        // return tests its arguments' kinds, and whose callee's first op tests its operands'.)
        goto call;
    }
    if (head->sub & kLoopReadsArgument) {
        AccessState_ReadFound();
    }
    goto call_arguments_plain;
}
    // A call that needs nothing but its frame switch (a short or a slot call) is made here,
    // its arguments where the ops before wrote them; the handler makes every other. One whose
    // arguments hold no reference, of a callee that writes none of them, is a plain one
    // (kShortPlainCallMarker, kSlotPlainCallMarker): its return releases no argument.
    // (`plain_`: the call's arguments hold no reference, their moves having run with it, or there
    // being none.)
#if defined(KESTLE_STEP_BUDGET)
#define KESTLE_CALL_STEP()                                                                                             \
    do {                                                                                                               \
        frame->instructionStack = items;                                                                               \
        frame->pc = returnPc;                                                                                          \
        frame->instructionIndex = op->instruction + 1;                                                                 \
        KESTLE_SPEND_STEP(frame);                                                                                      \
    } while (0)
#else
#define KESTLE_CALL_STEP() ((void)0)
#endif
#define KESTLE_CALL(plain_, taken_)                                                                                    \
    do {                                                                                                               \
        const int32_t pc = op->a;                                                                                      \
        RegisterCallSite* const site = &program->calls[static_cast<size_t>(op->target)];                               \
        if (__builtin_expect(site->stamp != g_VM.CallStamp, 0) && !LoopLearnCall(buffer, op, site)) goto slow;         \
        uint8_t* const items = base - op->depth;                                                                       \
        if (!VM_QuickCallFits(items, frame, site->room)) goto slow;                                                    \
        /* (A slot call with locals, the commonest, is decided first, by one test of the way.) */                      \
        /* (A caller whose locals are in slots keeps no locals object: it takes a slot call.) */                       \
        const uint8_t way = site->way;                                                                                 \
        RValue* const callerSlots = frame->slots;                                                                      \
        if (way == kQuickCallSlotLocals) {                                                                        \
            if ((callerSlots == nullptr && !VM_CallerTakesSlotCall(frame)) || g_VM.LocalStack == nullptr ||            \
                g_VM.LocalStackTop > site->slotTopLimit || g_VM.LocalSlots > site->localsLimit)                        \
                goto slow;                                                                                             \
        } else if (way != kQuickCallShort && (way != kQuickCallSlot || !VM_CallerTakesSlotCall(frame))) {      \
            goto call_elsewhere;                                                                                       \
        }                                                                                                              \
        CCode* const callee = site->callee;                                                                            \
        VMBuffer* const calleeBuffer = site->buffer;                                                                   \
        const int32_t returnPc = pc + 8;                                                                               \
        /* The call is made from here on: the error positions name the call instruction. */                            \
        frame->currentPc = pc;                                                                                         \
        KESTLE_CALL_STEP();                                                                                            \
        uint8_t* entered;                                                                                              \
        /* (The callee's slots as the call leaves them, not read back from the frame; the return's                     \
           way, of the marker written.) */                                                                             \
        RValue* calleeSlots = callerSlots;                                                                             \
        uintptr_t leave;                                                                                               \
        if (way == kQuickCallSlotLocals) {                                                                        \
            /* (A plain slot call's return finds its caller's slots without a test: the caller's                       \
               locals are slots.) */                                                                                   \
            const int32_t slotBase = g_VM.LocalStackTop;                                                               \
            const bool plain = (plain_) && site->keepsArguments && callerSlots != nullptr;                             \
            const uint16_t marker = plain ? kSlotPlainCallMarker : kSlotCallMarker;                           \
            leave = plain ? LOOP_RETURN_PLAIN_SLOT : LOOP_RETURN_SLOT;                                                 \
            RValue* const slots = LoopPushSlots(slotBase, site->localSlotCount);                                       \
            g_VM.LocalSlots += site->locals;                                                                           \
            calleeSlots = slots;                                                                                       \
            entered = VM_EnterSlotCall(frame, items, callee, calleeBuffer, site->arguments, slots, slotBase, returnPc, \
                                       marker);                                                                        \
        } else if (way == kQuickCallShort) {                                                                       \
            /* (Plain or not by arithmetic on the callee's flag: the one marker two above the other.) */              \
            const uint32_t plain = (plain_) ? static_cast<uint32_t>(site->keepsArguments) : 0u;                        \
            leave = LOOP_RETURN_SHORT | (plain * LOOP_RETURN_PLAIN);                                                   \
            entered = VM_EnterShortCall(frame, items, callee, calleeBuffer, site->arguments, returnPc,                 \
                                        static_cast<uint16_t>(kShortCallMarker + 2 * plain));                      \
        } else {                                                                                                       \
            calleeSlots = nullptr;                                                                                     \
            leave = LOOP_RETURN_SLOT;                                                                                  \
            entered = VM_EnterSlotCall(frame, items, callee, calleeBuffer, site->arguments, nullptr, -1, returnPc);    \
        }                                                                                                              \
        /* The callee's program from its first op (its site found that it runs the call), or the fast loop. */         \
        RegisterLoopProgram* const next = site->program;                                                               \
        if (next == nullptr) {                                                                                         \
            VM_TakeCallee(frame, site->index);                                                                         \
            return entered;                                                                                            \
        }                                                                                                              \
        /* Where the return goes on, kept while every call and return since is this loop's own. */                     \
        if ((op->sub & kLoopResumesAfter) != 0 && kept != returnTo + (kReturnsKept - 1))                          \
            *++kept = ReturnPoint{reinterpret_cast<uintptr_t>(entered) | leave, op + 1};                               \
        buffer = calleeBuffer;                                                                                         \
        program = next;                                                                                                \
        ops = program->ops.data();                                                                                     \
        base = entered;                                                                                                \
        /* (The callee's arguments are the items the call took.) */                                                    \
        places[kLoopPlaceTemp] = entered;                                                                         \
        places[kLoopPlaceLocal] = reinterpret_cast<const uint8_t*>(calleeSlots);                                  \
        places[kLoopPlaceArgument] = items;                                                                       \
        places[kLoopPlaceConstant] = reinterpret_cast<const uint8_t*>(program->values.data());                    \
        op = program->firstOp;                                                                                         \
        /* (`taken_`: the arguments are all numbers, which the first op may take without a test.) */                   \
        if (taken_) goto* kinds[site->firstKind];                                                                      \
        KESTLE_NEXT();                                                                                                 \
    } while (0)
call_arguments_plain:
    KESTLE_CALL(true, true);
call:
    KESTLE_CALL(false, false);
call_plain:
    KESTLE_CALL(true, false);
#undef KESTLE_CALL
#undef KESTLE_CALL_STEP
call_elsewhere:
    KESTLE_COLD_OP;
    {
    // A call the profiler records, of a callee a quick call may be made of, made here with its
    // record (LoopProfiledCall); every other call is the handler's.
    RegisterCallSite* const site = &program->calls[static_cast<size_t>(op->target)];
    if ((site->way & kLoopCallProfiled) == 0) goto slow;
    uint8_t* const arguments = base - op->depth;
    RegisterProfiledCall* const record = &program->profiledCalls[static_cast<size_t>(op->target)];
    const uintptr_t call = LoopProfiledCall(frame, op, site, record, arguments);
    if (call == 0) goto slow;
    uint8_t* const entered = reinterpret_cast<uint8_t*>(call & ~uintptr_t{LOOP_RETURN_PLAIN_SLOT});
    RegisterLoopProgram* const next = site->program;
    if (next == nullptr) {
        VM_TakeCallee(frame, site->index);
        return entered;
    }
    // (Its return to this point goes on at the op that closes the record, then at the op after the
    // call: kLoopCloseRecord.)
    if ((op->sub & kLoopResumesAfter) != 0 && kept != returnTo + (kReturnsKept - 1))
        *++kept = ReturnPoint{call, &record->closeRecord};
    buffer = site->buffer;
    program = next;
    ops = program->ops.data();
    base = entered;
    places[kLoopPlaceTemp] = entered;
    places[kLoopPlaceLocal] = reinterpret_cast<const uint8_t*>(frame->slots);
    places[kLoopPlaceArgument] = arguments;
    places[kLoopPlaceConstant] = reinterpret_cast<const uint8_t*>(program->values.data());
    op = program->firstOp;
    KESTLE_NEXT();
    }
close_record:
    KESTLE_COLD_OP;
    // Where a profiled call returned to the point it kept, its result stored where the op after
    // the call reads it: the callee's record closed, then that op.
    if (g_Profiler.active) Profiler_Close();
    op = ops + op->target;
    KESTLE_NEXT();
    // The first op of a callee whose call moved its arguments, all numbers (the site's firstKind):
    // its operands, arguments all, read as numbers; what an argument's read clears, cleared.
    // (Each read as the value's member, which takes no copy of its own: an activation nests the
    // loop on the native stack.)
#define KESTLE_TAKEN_OPERANDS(right_)                                                                                  \
    left = reinterpret_cast<const RValue*>(places[kLoopPlaceArgument] + op->a)->real;                             \
    right = reinterpret_cast<const RValue*>(places[right_] + op->b)->real;                                             \
    AccessState_ReadFound()
    // (An add, a sub and a mul, at the labels `prefix_` `add` `suffix_` and so on, each reading its
    // operands by `operands_` and going on at `tail_` with its number.)
#define KESTLE_THREE_OPERATIONS(prefix_, suffix_, operands_, tail_)                                                     \
    prefix_##add##suffix_ : operands_;                                                                                 \
    number = left + right;                                                                                             \
    goto tail_;                                                                                                        \
    prefix_##sub##suffix_ : operands_;                                                                                 \
    number = left - right;                                                                                             \
    goto tail_;                                                                                                        \
    prefix_##mul##suffix_ : operands_;                                                                                 \
    number = left * right;                                                                                             \
    goto tail_
    // (Each of the seven twice: of two arguments, and of an argument and a constant (`_k`).)
#define KESTLE_TAKEN_FORMS(k_, right_)                                                                                 \
    KESTLE_THREE_OPERATIONS(taken_, k_, KESTLE_TAKEN_OPERANDS(right_), to_temp);                                       \
    KESTLE_THREE_OPERATIONS(taken_, _store##k_, KESTLE_TAKEN_OPERANDS(right_), to_fresh_local);                        \
    taken_compare_branch##k_ : KESTLE_TAKEN_OPERANDS(right_);                                                          \
    goto compare
    KESTLE_TAKEN_FORMS(, kLoopPlaceArgument);
    KESTLE_TAKEN_FORMS(_k, kLoopPlaceConstant);
#undef KESTLE_TAKEN_FORMS
to_fresh_local:
    // (A local of the slots the call just pushed: unset, it holds no reference.)
    LoopStoreNumber(frame->slots + op->destination, number);
    ++op;
    KESTLE_NEXT();
    // A store and the operation returned after it (kLoopAddStoreReturn..): the stored number
    // is the left operand of the next op's operation, by the operation in its `sub` (FuseReturns).
    // (Chosen by branches, not a jump to a label's address: a value that such a label reads before
    // writing would be kept live across every op's jump.)
    // (Its read of the right operand is where the next op goes on, the store made, where it cannot.)
    // (The local stored, as the op returned reads it, `a` its offset from the slots.)
#define KESTLE_STORED_LOCAL() reinterpret_cast<RValue*>(reinterpret_cast<uint8_t*>(frame->slots) + op->a)
    KESTLE_THREE_OPERATIONS(taken_, _store_return, KESTLE_TAKEN_OPERANDS(op->bKind), taken_store_return);
taken_store_return:
    // (Into a local of the slots the call just pushed; the next op's right operand an argument or
    // a constant, a number: RegisterArgumentsTakenKind. What its read would clear is cleared.)
    ++op;
    LoopStoreNumber(KESTLE_STORED_LOCAL(), number);
    left = number;
    right = reinterpret_cast<const RValue*>(places[op->bKind] + op->b)->real;
    goto return_operation;
    // (Each operand read as the value's member, which takes no copy of its own: an activation nests
    // the loop on the native stack.)
#define KESTLE_STORED_NUMBER(place_, offset_, out_, else_)                                                             \
    do {                                                                                                               \
        const RValue* const value_ = reinterpret_cast<const RValue*>(places[place_] + (offset_));                      \
        if (__builtin_expect(RValue_Kind(value_) != KIND_NUMBER, 0)) goto else_;                                       \
        (out_) = value_->real;                                                                                         \
    } while (0)
#define KESTLE_STORED_OPERANDS()                                                                                       \
    KESTLE_STORED_NUMBER(op->aKind, op->a, left, slow);                                                                \
    KESTLE_STORED_NUMBER(op->bKind, op->b, right, slow);                                                               \
    if (op->sub & kLoopReadsArgument) {                                                                           \
        AccessState_ReadFound();                                                                                       \
    }
    KESTLE_THREE_OPERATIONS(, _store_return, KESTLE_STORED_OPERANDS(), store_return);
store_return: {
    RValue* const slot = reinterpret_cast<RValue*>(reinterpret_cast<uint8_t*>(frame->slots) + op[1].a);
    if (__builtin_expect(RValue_Kind(slot) != KIND_NUMBER, 0) && RValue_HoldsReference(slot->kind)) goto slow;
    LoopStoreNumber(slot, number);
    ++op;
    left = number;
    KESTLE_STORED_NUMBER(op->bKind, op->b, right, slow);
    if (op->sub & kLoopReadsArgument) {
        AccessState_ReadFound();
    }
    goto return_operation;
}
    KESTLE_THREE_OPERATIONS(taken_, _temp_return, KESTLE_TAKEN_OPERANDS(op->bKind), taken_temp_return);
taken_temp_return:
    // (The next op's right operand an argument or a constant, a number: RegisterArgumentsTakenKind.)
    ++op;
    left = number;
    right = reinterpret_cast<const RValue*>(places[op->bKind] + op->b)->real;
    goto return_operation;
    KESTLE_THREE_OPERATIONS(, _temp_return, KESTLE_STORED_OPERANDS(), temp_return);
temp_return:
    ++op;
    left = number;
    KESTLE_STORED_NUMBER(op->bKind, op->b, right, temp_return_apart);
    if (op->sub & kLoopReadsArgument) {
        AccessState_ReadFound();
    }
    goto return_operation;
temp_return_apart:
    // (The temporary, where the next op's handlers read it.)
    VM_StoreNumber(base + op->a, number);
    goto slow;
#undef KESTLE_THREE_OPERATIONS
#undef KESTLE_STORED_OPERANDS
#undef KESTLE_STORED_NUMBER
#undef KESTLE_STORED_LOCAL
return_operation:
    // (Its two bits tested one at a time, each a test of the op's byte: 1 a sub, 2 a mul, else an add.)
    if (op->sub & 1) {
        number = left - right;
    } else if (op->sub & 2) {
        number = left * right;
    } else {
        number = left + right;
    }
    goto operated_return;
#undef KESTLE_TAKEN_OPERANDS
    // A return to the last point kept, by its way: of a number held in `number`, else of the value
    // in `returned`. (A number's way takes it where a number was stored as LoopStoreNumber stores
    // it, its flags 0: the value it returns is then the same.)
    // Only where the point is the returning call's (KESTLE_KEPT). (A plain slot call's way is told by
    // the comparison that found the point: a slot call with locals is the commonest. Then two tests
    // of its bits, one a slot call's, the other a plain one's.)
#define KESTLE_KEPT() (KESTLE_KEPT_WAY_OF() <= LOOP_RETURN_PLAIN_SLOT)
#define KESTLE_KEPT_WAY_OF() (kept->call ^ reinterpret_cast<uintptr_t>(leaving))
#define KESTLE_KEPT_WAY(short_, plain_short_, slot_, plain_slot_)                                                      \
    do {                                                                                                               \
        const uintptr_t way_ = KESTLE_KEPT_WAY_OF();                                                                   \
        if (way_ == LOOP_RETURN_PLAIN_SLOT) goto plain_slot_;                                                          \
        if ((way_ & LOOP_RETURN_SLOT) == 0) {                                                                          \
            if ((way_ & LOOP_RETURN_PLAIN) == 0) goto short_;                                                          \
            goto plain_short_;                                                                                         \
        }                                                                                                              \
        goto slot_;                                                                                                    \
    } while (0)
#define KESTLE_KEPT_NUMBER()                                                                                           \
    KESTLE_KEPT_WAY(kept_short_number, kept_plain_short_number, kept_slot_number, kept_plain_slot_number)
#define KESTLE_KEPT_VALUE() KESTLE_KEPT_WAY(kept_short, kept_plain_short, kept_slot, kept_plain_slot)
#define KESTLE_KEPT_ITEM(item_)                                                                                        \
    do {                                                                                                               \
        const uint8_t* const value_ = (item_);                                                                         \
        if (VM_Load<uint64_t>(value_ + 8) == uint64_t{KIND_NUMBER} << 32) {                                            \
            number = VM_Load<double>(value_);                                                                          \
            KESTLE_KEPT_NUMBER();                                                                                      \
        }                                                                                                              \
        returned = VM_Load<RValue>(value_);                                                                            \
        KESTLE_KEPT_VALUE();                                                                                           \
    } while (0)
ret_top:
    // The return of the stack's only item, of a local's or an argument's, of a number; the
    // handler's otherwise (another kind of call, what else lies there released, the activation's
    // own code ended). (A return to a point this loop kept takes its call's way; a plain call's
    // return is tested for where the others' is not true: it costs them nothing.)
    leaving = frame->header;
    if (KESTLE_KEPT()) KESTLE_KEPT_ITEM(base - sizeof(RValue));
    returned = VM_Load<RValue>(base - sizeof(RValue));
    if (VM_IsQuickReturn(leaving)) goto leave;
    if (!LoopPlainReturn(leaving)) goto slow;
    goto leave_plain;
operate_return:
    // (The next op is the "ret" of the item: FuseReturns. An add's; a sub's and a mul's by kinds
    // of their own, which test no operation.)
    KESTLE_OPERANDS();
    number = left + right;
    goto operated_return;
operate_return_sub:
    KESTLE_OPERANDS();
    number = left - right;
    goto operated_return;
operate_return_mul:
    KESTLE_OPERANDS();
    number = left * right;
operated_return: {
    leaving = frame->header;
    if (KESTLE_KEPT()) {
        ++op;
        KESTLE_KEPT_NUMBER();
    }
    if (leaving->tryList == nullptr) {
        const uint16_t marker = leaving->marker;
        const bool quick = marker == kShortCallMarker || marker == kSlotCallMarker;
        if (quick || marker == kShortPlainCallMarker || marker == kSlotPlainCallMarker) {
            returned.real = number;
            returned.flags = 0;
            returned.kind = KIND_NUMBER;
            ++op;
            if (quick) goto leave;
            goto leave_plain;
        }
    }
    VM_StoreNumber(base - op->destination, number);
    ++op;
    goto slow;
}
ret_variable: {
    leaving = frame->header;
    // (A number returned to a kept point is known set and holding no reference by its kind word
    // alone: the tests LoopPlainValue makes besides are made only for any other value.)
    const bool argument = op->aKind == kLoopArgument;
    const RValue* item;
    if (argument) {
        if (op->a >= frame->argumentCount) goto slow;
        item = frame->arguments + op->a;
    } else {
        if (frame->slots == nullptr) goto slow;
        item = frame->slots + op->a;
    }
    if (KESTLE_KEPT() && VM_Load<uint64_t>(reinterpret_cast<const uint8_t*>(item) + 8) == uint64_t{KIND_NUMBER} << 32) {
        if (argument) {
            AccessState_ReadFound();
        }
        number = item->real;
        KESTLE_KEPT_NUMBER();
    }
    if (LoopPlainValue(frame, op->aKind, op->a) == nullptr) goto slow;
    returned = *item;
    if (KESTLE_KEPT()) KESTLE_KEPT_VALUE();
    const bool quick = VM_IsQuickReturn(leaving);
    if (!quick && !LoopPlainReturn(leaving)) goto slow;
    if (quick) goto leave;
    goto leave_plain;
}
ret: {
    leaving = frame->header;
    if (op->sub != kLoopReturnNumber) goto slow;
    if (KESTLE_KEPT()) {
        number = program->constants[static_cast<size_t>(op->a)];
        KESTLE_KEPT_NUMBER();
    }
    returned.real = program->constants[static_cast<size_t>(op->a)];
    returned.flags = 0;
    returned.kind = KIND_NUMBER;
    const bool quick = VM_IsQuickReturn(leaving);
    if (!quick && !LoopPlainReturn(leaving)) goto slow;
    if (quick) goto leave;
    goto leave_plain;
}
    // (A store's first word, its kind and operands' kinds and `sub`, where it stores the stack's top
    // into a local: what the op after a call is, one test, where the return stores its result.)
    static constexpr uint32_t kTopStoreWord = REG_STORE | uint32_t{kLoopTempValue} << 8 |
                                              uint32_t{kLoopNone} << 16 | uint32_t{kLoopStoresTop} << 24;
    static_assert(offsetof(RegisterLoopOp, kind) == 0 && offsetof(RegisterLoopOp, aKind) == 1 &&
                      offsetof(RegisterLoopOp, bKind) == 2 && offsetof(RegisterLoopOp, sub) == 3 &&
                      std::endian::native == std::endian::little,
                  "an op's kinds and `sub` make its first little-endian word");
    // The return's way out of the call (`leave_`, of the header's kind), its value (`number` where
    // `number_`, else `returned`) stored, and the caller's op after the call: the last point kept
    // where `kept_`, else found by the pc.
#define KESTLE_RESULT_TO(at_, number_)                                                                                 \
    do {                                                                                                               \
        if (number_)                                                                                                   \
            LoopStoreNumber(at_, number);                                                                              \
        else                                                                                                           \
            VM_Store(at_, returned);                                                                                   \
    } while (0)
#define KESTLE_LEAVE(leave_, kept_) KESTLE_LEAVE_AS(leave_, kept_, false, kept_)
#define KESTLE_LEAVE_AS(leave_, kept_, number_, depth_)                                                                \
    do {                                                                                                               \
        VMCallHeader* const header = leaving;                                                                          \
        const int32_t resumePc = header->pc;                                                                           \
        /* (As the stack code stands at the "ret": the value pushed.) */                                               \
        [[maybe_unused]] uint8_t* const items = base - sizeof(RValue);                                                 \
        [[maybe_unused]] const RegisterLoopOp* const at = op;                                                          \
        [[maybe_unused]] const RegisterLoopProgram* const from = program;                                              \
        uint8_t* const left = (leave_) - sizeof(RValue);                                                               \
        /* (The caller's places, read before the result's store, which the compiler cannot tell                       \
           from a store into the frame: else it reads them again.) */                                                  \
        uint8_t* const callerBase = reinterpret_cast<uint8_t*>(frame->header);                                         \
        RValue* const callerSlots = frame->slots;                                                                      \
        const uint8_t* const callerArguments = reinterpret_cast<const uint8_t*>(frame->arguments);                     \
        /* The caller's op after its call where this loop made the call, else found by the pc. */                      \
        RegisterLoopProgram* next;                                                                                     \
        const RegisterLoopOp* after;                                                                                   \
        if (kept_) {                                                                                                   \
            /* (The caller's program is its code's still: only a handler builds one again.) */                         \
            after = kept->after;                                                                                       \
            next = resumed.buffer->m_registerProgram;                                                                  \
            --kept;                                                                                                    \
        } else {                                                                                                       \
            const int32_t resumeIndex = resumed.buffer->m_wordMap[static_cast<uint32_t>(resumePc) / 4];                \
            next = resumed.buffer->m_registerProgram;                                                                  \
            const int32_t at = next != nullptr && Runs(next, frame) ? next->entryOf[static_cast<size_t>(resumeIndex)] : -1; \
            if (at < 0 || left != callerBase - next->ops[static_cast<size_t>(at)].depth) {                             \
                KESTLE_RESULT_TO(left, number_);                                                                       \
                frame->pc = resumePc;                                                                                  \
                frame->instructionIndex = resumeIndex;                                                                 \
                return left;                                                                                           \
            }                                                                                                          \
            after = next->ops.data() + at;                                                                             \
        }                                                                                                              \
        buffer = const_cast<VMBuffer*>(resumed.buffer);                                                                \
        program = next;                                                                                                \
        ops = program->ops.data();                                                                                     \
        base = callerBase;                                                                                             \
        places[kLoopPlaceTemp] = callerBase;                                                                      \
        places[kLoopPlaceLocal] = reinterpret_cast<const uint8_t*>(callerSlots);                                  \
        places[kLoopPlaceArgument] = callerArguments;                                                             \
        places[kLoopPlaceConstant] = reinterpret_cast<const uint8_t*>(program->values.data());                    \
        op = after;                                                                                                    \
        /* A store of the result into a local right after, as its op would make it, where the                          \
           result is then never written where the stack holds it: no one reads it there. */                            \
        /* (The op after a return stands at the result: a store of the stack's top stores it.) */                      \
        if (VM_Load<uint32_t>(reinterpret_cast<const uint8_t*>(op)) == kTopStoreWord &&                                \
            ((number_) || !RValue_HoldsReference(returned.kind))) {                                                    \
            /* (A local holding a number, which releases nothing: any other is left to the store.) */                 \
            if (callerSlots != nullptr && RValue_Kind(callerSlots + op->destination) == KIND_NUMBER) {                 \
                KESTLE_RESULT_TO(reinterpret_cast<uint8_t*>(callerSlots + op->destination), number_);                  \
                ++op;                                                                                                  \
                KESTLE_NEXT();                                                                                         \
            }                                                                                                          \
        }                                                                                                              \
        /* (Where `depth_`, the same place found from the op after the call, which stands at the result:               \
           the argument count it is worked out from need not be read. A short call's return that tested                \
           its arguments has that count at hand.) */                                                                   \
        KESTLE_RESULT_TO((depth_) ? callerBase - op->depth : left, number_);                                           \
        KESTLE_NEXT();                                                                                                 \
    } while (0)
    // What a return that releases anything notes first, as a handler would find it noted (made only
    // where it is handed on: a plain return releases nothing).
#define KESTLE_NOTE()                                                                                                  \
    [frame, at, from, items] {                                                                                         \
        frame->currentPc = from->pcOf[static_cast<size_t>(at->instruction)];                                           \
        frame->instructionStack = items;                                                                               \
    }
    // The ways of a number returned (KESTLE_KEPT_NUMBER): where anything is released, the value's.
#define KESTLE_NUMBER_RETURNED()                                                                                       \
    do {                                                                                                               \
        returned.real = number;                                                                                        \
        returned.flags = 0;                                                                                            \
        returned.kind = KIND_NUMBER;                                                                                   \
    } while (0)
kept_short_number:
    if (__builtin_expect(VM_ArgumentsMayHoldReferences(frame->arguments, frame->argumentCount), 0)) {
        KESTLE_NUMBER_RETURNED();
        goto kept_short_release;
    }
    KESTLE_LEAVE_AS(VM_LeavePlainShortCall(frame, header, resumed), true, true, false);
kept_plain_short_number:
    KESTLE_LEAVE_AS(VM_LeavePlainShortCall(frame, header, resumed), true, true, true);
kept_plain_slot_number:
    if (__builtin_expect(LoopSlotsToRelease(frame, program->localSlots), 0)) {
        KESTLE_NUMBER_RETURNED();
        goto kept_plain_release;
    }
    KESTLE_LEAVE_AS(LoopLeavePlainSlotCall(frame, header, resumed, program->locals), true, true, true);
kept_slot_number:
    KESTLE_NUMBER_RETURNED();
    goto kept_slot;
kept_short:
    // (Its arguments holding no reference, as a plain one's: what the note would keep is not made.)
    if (__builtin_expect(VM_ArgumentsMayHoldReferences(frame->arguments, frame->argumentCount), 0)) goto kept_short_release;
    KESTLE_LEAVE_AS(VM_LeavePlainShortCall(frame, header, resumed), true, false, false);
kept_short_release:
    KESTLE_LEAVE(VM_LeaveQuickShortCall(frame, header, resumed, KESTLE_NOTE()), true);
kept_slot:
    KESTLE_LEAVE(VM_LeaveQuickSlotCall(frame, header, resumed, KESTLE_NOTE()), true);
kept_plain_slot:
    if (__builtin_expect(LoopSlotsToRelease(frame, program->localSlots), 0)) goto kept_plain_release;
    KESTLE_LEAVE(LoopLeavePlainSlotCall(frame, header, resumed, program->locals), true);
kept_plain_release:
    KESTLE_LEAVE(VM_LeavePlainSlotCall(frame, header, resumed, KESTLE_NOTE()), true);
kept_plain_short:
    KESTLE_LEAVE(VM_LeavePlainShortCall(frame, header, resumed), true);
leave:
    KESTLE_LEAVE(VM_LeaveQuickCall(frame, header, resumed, KESTLE_NOTE()), false);
leave_plain:
    if (leaving->marker == kShortPlainCallMarker) goto leave_plain_short;
    if (__builtin_expect(LoopSlotsToRelease(frame, program->localSlots), 0)) goto leave_plain_release;
    KESTLE_LEAVE(LoopLeavePlainSlotCall(frame, header, resumed, frame->code->m_locals), false);
leave_plain_release:
    KESTLE_LEAVE(VM_LeavePlainSlotCall(frame, header, resumed, KESTLE_NOTE()), false);
leave_plain_short:
    KESTLE_LEAVE(VM_LeavePlainShortCall(frame, header, resumed), false);
#undef KESTLE_LEAVE
#undef KESTLE_LEAVE_AS
#undef KESTLE_RESULT_TO
#undef KESTLE_NOTE
#undef KESTLE_NUMBER_RETURNED
#undef KESTLE_KEPT_NUMBER
#undef KESTLE_KEPT_VALUE
#undef KESTLE_KEPT_WAY
#undef KESTLE_KEPT_WAY_OF
#undef KESTLE_KEPT
#undef KESTLE_KEPT_ITEM
exit:
    KESTLE_COLD_OP;
    {
    // The end of the activation's own code with nothing on the stack, as the fast loop's own form
    // ends it: an event pass's next run on its kept activation starts (the caller enters this
    // loop again at its code's start), or the code ends; else the handler's.
    uint8_t* const items = base - op->depth;
    if (frame->nestedCalls > 0 || items != reinterpret_cast<uint8_t*>(frame->header)) goto slow;
    if (frame == g_VM.NextRunFrame && g_VM.NextRuns->TakeNextRun(frame)) {
        // The next run, on the same code and stack, from the code's first op, where the program
        // still runs its call (its locals' slots are the run's own): the fast loop's entry asks
        // nothing more of it.
        if (frame->pc != program->start || !Runs(program, frame)) return items;
        ++g_registerForm.counts.entries;
        // (Its header, arguments and program are the last run's: only its slots are its own.)
        places[kLoopPlaceLocal] = reinterpret_cast<const uint8_t*>(frame->slots);
        op = program->firstOp;
        KESTLE_NEXT();
    }
    frame->currentPc = program->pcOf[static_cast<size_t>(op->instruction)];
    frame->pc = buffer->m_size;
    frame->instructionIndex = op->instruction + 1;
    return items;
    }
end:
    // The code runs off its end: the fast loop ends it.
    frame->pc = buffer->m_size;
    frame->instructionIndex = op->instruction;
    return base - op->depth;
call_builtin:
    // The call's handler, as the fast loop calls it (VM_CallBuiltin), the frame noted first as
    // for any handler; the code goes on at the op after it where the call left the code, its
    // activation and its stack as they stand for that op.
    handed = LoopHandlerCall(frame, buffer, op, base, VM_CallBuiltin);
    goto handler_called;
handler_call:
    KESTLE_COLD_OP;
    // (The same, the instruction's own handler.)
    handed = LoopHandlerCall(frame, buffer, op, base, buffer->m_handlers[op->instruction]);
handler_called: {
    const RegisterLoopOp* const next = op + 1;
    // (A built-in may change the tolerance, move the call's locals into their object, or set the
    // breakpoints: the places and the tolerance are read again.)
    if (__builtin_expect(frame->pc == op->b && frame->buffer == buffer && g_VM.DebugAttention == 0 &&
                             reinterpret_cast<uint8_t*>(frame->header) == base && Runs(program, frame) &&
                             next->resume == op->instruction + 1 && handed == base - next->depth,
                         1)) {
        tolerance = StepTolerance(g_VM.MathEpsilon);
        KESTLE_TAKE_PLACES();
        // (A try block it opened changes the running call's return: the points kept give way.)
        if (__builtin_expect(frame->header->tryList != nullptr, 0)) kept = returnTo;
        op = next;
        KESTLE_NEXT();
    }
    kept = returnTo;
    goto went_on;
}
append: {
    // (Where the local or the constant is not as the step takes it, the four instructions run as
    // they stand: the join's handler raises what it raises, the constant's push makes it.)
    RValue* const slots = frame->slots;
    if (slots == nullptr) goto slow;
    frame->instructionStack = base - op->depth;
    if (!AppendStringConstant(slots + op->a, buffer->m_stringAt + op->b)) goto slow;
    ++op;
    KESTLE_NEXT();
}
string_length:
    if (frame->slots == nullptr || !LoopStringLength(frame, frame->slots + op->a, op->b, base - op->destination))
        goto string_length_apart;
    op += 2;
    KESTLE_NEXT();
string_length_apart:
    KESTLE_COLD_OP;
    if (frame->slots == nullptr ||
        !LoopRecordedStringLength(frame, frame->slots + op->a, op->b, base - op->destination))
        goto move;
    op += 2;
    KESTLE_NEXT();
slow: {
    // The instructions the op stands for, by their handlers, on the real stack.
    ++g_registerForm.counts.slowPaths;
    // (A handler may call or return: the return points kept stand no longer.)
    kept = returnTo;
    handed = LoopSlowRun(frame, buffer, program, op, base - op->depth);
}
went_on: {
    uint8_t* const items = handed;
    // Where the stack code goes on: a call or a return may have switched the code, and a handler
    // the call's state (its locals into an object) or the breakpoints.
    if (__builtin_expect(g_VM.DebugAttention != 0, 0)) return items;
    tolerance = StepTolerance(g_VM.MathEpsilon);
    if (frame->buffer != buffer) {
        buffer = frame->buffer;
        program = buffer->m_registerProgram;
        if (program == nullptr) return items;
        ops = program->ops.data();
    }
    if (!Runs(program, frame)) return items;
    base = reinterpret_cast<uint8_t*>(frame->header);
    if (frame->pc >= buffer->m_size) return items;
    at = program->entryOf[static_cast<size_t>(buffer->m_wordMap[static_cast<uint32_t>(frame->pc) / 4])];
    if (at < 0 || items != base - ops[at].depth) return items;
    KESTLE_TAKE_PLACES();
    op = ops + at;
    KESTLE_NEXT();
}
#undef KESTLE_TAKE_PLACES
#undef KESTLE_NEXT
#undef KESTLE_NUMBER
#undef KESTLE_OPERANDS
#undef KESTLE_OPERANDS_K
#undef KESTLE_TAKEN_UNLESS_NAN
}
#undef KESTLE_COLD_OP
