#include "script/vm/vm_execute.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "foundation/memory/memory_manager.h"
#include "foundation/profiler.h"
#include "foundation/run/run_state.h"
#include "foundation/run/timing.h"
#include "foundation/text/console.h"
#include "script/builtins/builtin_variables.h"
#include "script/calls/access_state.h"
#include "script/calls/code_entry.h"
#include "script/calls/code_execute.h"
#include "script/calls/variable_access.h"
#include "script/errors/runtime_error.h"
#include "script/errors/script_exceptions.h"
#include "script/gc/object_base.h"
#include "script/package/package_data.h"
#include "script/package/variable_chunk.h"
#include "script/values/number_truncation.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/values/scratch_arena.h"
#include "script/values/value.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/bytecode/vm_predecode.h"
#include "script/vm/calls/vm_call_entry.h"
#include "script/vm/calls/vm_calls.h"
#include "script/vm/calls/vm_local_slots.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/calls/vm_stack_release.h"
#include "script/vm/calls/vm_with.h"
#include "script/vm/debug_step.h"
#include "script/vm/fast_forms.h"
#include "script/vm/operators/typed_operands.h"
#include "script/vm/register/register_loop.h"
#include "script/vm/register_steps.h"
#include "script/vm/slot_steps.h"
#include "script/vm/step_budget.h"
#include "script/vm/step_operations.h"
#include "script/vm/variable_reference.h"
#include "script/vm/vm_fast_ops.h"
#include "script/vm/vm_handlers.h"

VMState g_VM;

void VMState_Reset() {
    VMStack_GiveChunk(g_VM.SpareChunk);
    const uint32_t branches = g_VM.BranchCounter;
    const uint32_t stamp = g_VM.CallStamp;
    const VMFallbacks fallbacks = g_VM.Fallbacks;
    g_VM = VMState{};
    g_VM.BranchCounter = branches;
    g_VM.CallStamp = stamp;
    g_VM.Fallbacks = fallbacks;
    VM_ForgetCallees();
}

namespace {

bool g_debugInterface = false;
bool g_scriptTrace = false;

// The handlers alone, for a frame whose bytecode has no fast forms (one the debugger built).
// Calls and returns switch the frame's code, so every field is read again after each handler.
uint8_t* RunHandlers(VMFrame* frame, uint8_t* stack) {
    int32_t pc = frame->pc;
    while (pc < VMFrame_CodeSize(frame)) {
        const uint8_t* at = frame->buffer->m_data + pc;
        const uint32_t word = VM_ReadWord(at);
        frame->currentPc = pc;
        frame->pc = pc + static_cast<int32_t>(VM_InstructionLength(word));
        const VMHandler handler = frame->buffer->m_handlers[frame->instructionIndex++];
        frame->instructionStack = stack;
        stack = handler(word, stack, const_cast<uint8_t*>(at + 4), frame);
        pc = frame->pc;
    }
    return stack;
}

inline double NumberAt(const uint8_t* at) { return VM_Load<double>(at); }

// The bytes of an instruction with a local's push or pop form: the code word and the variable
// operand naming the local (the pre-decoder gives those forms to no other).
constexpr int32_t kLocalLength = 8;

// Whether a value of the kind word holds no reference or a string's.
inline bool PlainOrString(uint32_t kindWord) {
    return !RValue_HoldsReference(kindWord) || (kindWord & RVALUE_KIND_MASK) == KIND_STRING;
}

// A number result stored by the store into a local right after its operation, as one step: the
// store must be one the fast loop runs (no breakpoint on it, a local the slots hold, which holds
// no reference). The pc and instruction index move on past the store. False, with nothing
// changed, when the store is not taken this way.
inline bool StoreIntoLocal(double number, VMFrame* frame, const uint8_t* code, const uint8_t* fast,
                           const int32_t* slotAt, intptr_t* pc, intptr_t* index) {
    if (fast[*index] != FAST_POP_LOCAL) return false;
    RValue* slot = OperandLocal(frame, slotAt, *pc, code);
    if (slot == nullptr || RValue_HoldsReference(slot->kind)) return false;
    slot->real = number;
    slot->flags = 0;
    slot->kind = KIND_NUMBER;
    *pc += kLocalLength;
    ++*index;
    return true;
}

// The same for the write of self's built-in variable that is an instance field (the fast loop's
// pop into it, below).
inline bool StoreIntoSelfField(double number, VMFrame* frame, const uint8_t* fast,
                               const BuiltinVariableField* const* fieldAt, intptr_t* pc, intptr_t* index) {
    if (fast[*index] != FAST_POP_SELF_FIELD || !WriteSelfField(frame, fieldAt, *pc, number)) return false;
    *pc += 8; // (as the pop's own form moves on)
    ++*index;
    return true;
}

// A comparison's result taken by the "bt" or "bf" right after it, as one step: the branch that
// follows must be one the fast loop runs (no breakpoint on it, not the branch that pumps the
// window messages, and no step budget to spend on it). The pc and instruction index move on past
// the branch, or to its target. False, with nothing changed, when the branch is not taken this way.
inline bool BranchOnResult(bool truth, const VMFrame* frame, const uint8_t* code, const uint8_t* fast, intptr_t* pc,
                           intptr_t* index) {
    const uint8_t form = fast[*index];
    if (form != FAST_BRANCH_TRUE && form != FAST_BRANCH_FALSE) return false;
    const uint32_t word = VM_ReadWord(code + *pc);
    if (VM_BranchPumpsNext()) return false;
#if defined(KESTLE_STEP_BUDGET)
    if (VM_BranchOffset(word) <= 0) return false;
#endif
    ++g_VM.BranchCounter;
    if (truth == (form == FAST_BRANCH_TRUE)) {
        *pc += 4 * VM_BranchOffset(word);
        *index = frame->buffer->m_wordMap[static_cast<uint32_t>(*pc) / 4];
    } else {
        *pc += 4;
        ++*index;
    }
    return true;
}
inline uint32_t KindAt(const uint8_t* at) { return VM_Load<uint32_t>(at + 12) & RVALUE_KIND_MASK; }

// What an operation of the fast forms gives: a comparison its truth, the others a number.
struct FastResult {
    double number;
    bool truth;
};

// A comparison of two numbers (`operation` is its word): its truth, or false where it is the
// handler's (NaN).
[[gnu::always_inline]] inline bool CompareNumbers(uint32_t operation, double left, double right, bool* truth) {
    const double d = left - right;
    if (std::isnan(d)) return false;
    *truth = VM_NumberHolds(VM_Subcode(operation), d);
    return true;
}

// An operation of the fast forms on two numbers (`operation` is its word; VM_OperateNumbers).
[[gnu::always_inline]] inline bool Operate(uint8_t form, uint32_t operation, double left, double right,
                                           FastResult* result) {
    return VM_OperateNumbers<true>(form, operation, left, right, &result->number, &result->truth);
}

// The same with an int32 right operand (a constant of the stack code): its remainder divides as
// int32s where the dividend is whole, with no double divisor to check. A divisor of 0 is the
// handler's, which reports it.
[[gnu::always_inline]] inline bool OperateByInt32(uint8_t form, uint32_t operation, double left, int32_t right,
                                                  FastResult* result) {
    if (form != FAST_MOD) return Operate(form, operation, left, right, result);
    if (right == 0) return false;
    result->number = VM_RemainderByWhole(left, right);
    return true;
}

// A step's two operands: where they live, the inner operation on one of them where the step has
// one. False where an operand is no number or the inner operation is the handler's.
[[gnu::always_inline]] inline bool StepOperands(const VMFrame* frame, const VMRegisterStep& step, double* left,
                                                double* right) {
    if (!StepNumber(frame, step.leftSource, step.left, step.leftId, step.leftWord, 0, left) ||
        !StepNumber(frame, step.rightSource, step.right, step.rightId, step.rightWord, step.constant, right)) {
        return false;
    }
    if (step.shape != STEP_SHAPE_PLAIN) {
        double by;
        if (!StepNumber(frame, step.innerSource, step.inner, step.innerId, step.innerWord, step.innerConstant, &by))
            return false;
        if (step.shape == STEP_SHAPE_INNER_LEFT ? !InnerOperate(step, left, by) : !InnerOperate(step, right, by))
            return false;
    }
    return true;
}

// A step's result: its operands, then its operation. False where an operand is no number or an
// operation is the handler's (NaN, a remainder by what counts as zero).
[[gnu::always_inline]] inline bool StepResult(const VMFrame* frame, const VMRegisterStep& step, FastResult* result) {
    double left;
    double right;
    if (!StepOperands(frame, step, &left, &right)) return false;
    if (step.form == FAST_MOD && step.wholeDivisor != 0) {
        result->number = VM_RemainderByWhole(left, step.wholeDivisor);
        return true;
    }
    return Operate(step.form, step.operation, left, right, result);
}

// A call argument step's value written at `at` as its push would leave it: a local set or an
// argument there, holding no reference, or the constant (an int32 converted, or a double) as a
// number. False where the push's own form must run. `slots` are the frame's (a local of the step
// has its slot: VM_TranslateCallArguments).
[[gnu::always_inline]] inline bool WriteArgumentValue(const VMFrame* frame, RValue* slots, uint8_t source,
                                                      int32_t number, int32_t id, int32_t word, double constant,
                                                      uint8_t* at) {
    const RValue* value;
    if (source == STEP_SOURCE_LOCAL && __builtin_expect(slots != nullptr, 1)) {
        value = &slots[number];
    } else if (source == STEP_SOURCE_CONSTANT) {
        RValue item;
        item.real = constant;
        item.flags = 0;
        item.kind = KIND_NUMBER;
        std::memcpy(at, &item, sizeof item);
        return true;
    } else if (source == STEP_SOURCE_LOCAL) {
        value = ObjectLocal(frame, id, word);
        if (value == nullptr) return false;
    } else {
        if (number >= frame->argumentCount) return false;
        value = &frame->arguments[number];
        // What the general read clears for its own use.
        AccessState_ReadFound();
    }
    // (A number passes one test.)
    if (RValue_Kind(value) != KIND_NUMBER && (RValue_Kind(value) == KIND_UNSET || RValue_HoldsReference(value->kind)))
        return false;
    std::memcpy(at, value, sizeof(RValue));
    return true;
}

} // namespace

namespace {

// The script a call by index (its word `word` at `at`) names, and the code a quick call of it may
// be made of, as far as the code alone decides (VM_QuickCallee); `settled` false where that code is
// not prepared yet (the handler prepares it), so that the call's site is found out again.
CCode* QuickCalleeOf(uint32_t word, const uint8_t* at, bool* settled) {
    const auto count = static_cast<int32_t>(word & 0xFFFF);
    const auto script = static_cast<int32_t>(VM_ReadWord(at + 4)) - FUNCTION_SCRIPT_BASE;
    const CScript* named = Script_GetScript(script);
    CCode* const callee = VM_QuickCallee(named, count);
    *settled = callee != nullptr || named == nullptr || named->m_code == nullptr || named->m_code->m_bytecode == nullptr ||
               named->m_code->m_bytecode->m_stackDepth >= 0;
    return callee;
}

} // namespace

// (The fast loop's call (vm_execute.h); a traced or profiled call is the handler's, with a room no
// stack has, so that the one test of the room sends it there.)
[[gnu::noinline]] void VM_LearnCallSite(const VMBuffer* buffer, intptr_t index, uint32_t word, const uint8_t* at) {
    VMRegisterStep& site = buffer->m_registerSteps[index];
    bool settled = true;
    CCode* callee = QuickCalleeOf(word, at, &settled);
    if (g_scriptTrace || VM_ProfilingCalls()) callee = nullptr;
    const VMQuickCallFacts facts = VM_QuickCallFactsOf(callee);
    site.callee = callee;
    site.calleeWay = facts.way;
    site.calleeAt = facts.at;
    if (facts.way == VM_QUICK_CALL_SLOT_LOCALS) {
        site.calleeSlotTopLimit = facts.slotTopLimit;
        site.calleeLocalsLimit = facts.localsLimit;
    }
    // The step of its arguments, where it writes them all, goes on in the plain call where the
    // callee makes a short call or a slot call with its locals' slots and writes none of them
    // (FAST_CALL_SCRIPT_PLAIN, FAST_CALL_SCRIPT_SLOT_PLAIN).
    if (site.argumentsIndex >= 0) {
        const bool plain = callee != nullptr && callee->m_bytecode->m_keepsArguments;
        buffer->m_registerSteps[site.argumentsIndex].callForm =
            plain && site.calleeWay == VM_QUICK_CALL_SHORT        ? FAST_CALL_SCRIPT_PLAIN
            : plain && site.calleeWay == VM_QUICK_CALL_SLOT_LOCALS ? FAST_CALL_SCRIPT_SLOT_PLAIN
                                                                  : FAST_CALL_SCRIPT;
    }
    // A callee not prepared yet (the handler prepares it) is found out again at the next call.
    if (!settled) return;
    site.calleeStamp = g_VM.CallStamp;
}

CCode* VM_QuickCalleeWhileProfiling(uint32_t word, const uint8_t* at, bool* settled) {
    CCode* const callee = QuickCalleeOf(word, at, settled);
    return g_scriptTrace ? nullptr : callee;
}

namespace {

// The update steps run out of the fast loop (a call each): their work inline would take the
// inliner's budget for the loop's own forms. Each answers whether it took its step, with nothing
// changed where it did not, and leaves the pc and index to the loop.

// a[I] = a[I] op V (VM_TranslateElementUpdates): the element read as the element read's form reads
// it, V as its push reads it, the result written as the element write's form stores it.
[[gnu::noinline]] bool ElementUpdate(VMFrame* frame, const VMRegisterStep& step, const int32_t* slotAt, intptr_t pc,
                                     const uint8_t* code) {
    const RValue* position = FastLocal(frame, step.inner, step.innerId, step.innerWord);
    if (position == nullptr || RValue_Kind(position) != KIND_NUMBER) return false;
    RefDynamicArrayOfRValue* array = LocalElementArray(frame, slotAt, pc + step.destinationAt, code);
    double right;
    if (array == nullptr ||
        !StepNumber(frame, step.rightSource, step.right, step.rightId, step.rightWord, step.constant, &right))
        return false;
    const int32_t element = TruncateToInt32(position->real);
    if (element < 0 || element >= array->m_length || RValue_Kind(&array->m_items[element]) != KIND_NUMBER) return false;
    FastResult result{};
    if (step.wholeDivisor != 0) {
        result.number = VM_RemainderByWhole(array->m_items[element].real, step.wholeDivisor);
    } else if (!Operate(step.form, step.operation, array->m_items[element].real, right, &result)) {
        return false;
    }
    // (The read gives the array its owner before the write asks whether it may write in place.)
    RefDynamicArray_SetDefaultOwner(array);
    bool grows = false;
    RValue* const slot = ElementInPlace(array, element, &grows);
    if (slot == nullptr) return false;
    ElementAccessDone();
    StoreNumberInto(slot, result.number);
    return true;
}

// Where the fast loop stands: what the tail of an operation reads and moves on.
struct FastPosition {
    VMFrame* frame;
    const uint8_t* code;
    const uint8_t* fast;
    const int32_t* slotAt;
    intptr_t* pc;
    intptr_t* index;
};

// The tail of every operation the fast loop runs, its pc and index already past it: a comparison's
// truth goes to the "bt" or "bf" right after it, else onto the stack as an int32; a number into
// the local or self's field that the next instruction stores it in, else onto the stack as a number. `item` is
// where the result's item begins when it is pushed as a number (the left operand's place), `stack`
// the stack pointer as the operation began; the answer is the new stack pointer.
[[gnu::always_inline]] inline uint8_t* FinishOperation(uint8_t form, const FastResult& result, uint8_t* item,
                                                         uint8_t* stack, const FastPosition& at) {
    if (form == FAST_SET) {
        if (BranchOnResult(result.truth, at.frame, at.code, at.fast, at.pc, at.index)) return item + sizeof(RValue);
        VM_Store<int32_t>(item + 12, result.truth ? 1 : 0);
        return item + 12;
    }
    // (The next form is read once: a number pushed for a call or another operation passes one test.)
    const uint8_t next = at.fast[*at.index];
    if (next == FAST_POP_LOCAL) {
        if (StoreIntoLocal(result.number, at.frame, at.code, at.fast, at.slotAt, at.pc, at.index)) return item + sizeof(RValue);
    } else if (next == FAST_POP_SELF_FIELD) {
        at.frame->instructionStack = stack; // (the variable's store marks what the change touches)
        if (StoreIntoSelfField(result.number, at.frame, at.fast, at.frame->buffer->m_instanceFieldAt, at.pc, at.index))
            return item + sizeof(RValue);
    }
    VM_StoreNumber(item, result.number);
    return item;
}

// The fast loop's body: runs instructions of the current code until its pc reaches its end. The
// pc, the instruction index and the code's arrays stay in locals; the frame learns them only
// before a handler runs (which may raise, call, return or branch, and reads them from the frame)
// and when the loop ends. The instructions marked with a fast form (vm_fast_ops.h) run here when
// their operands are of the plain kinds, which none of them can fail on; anything else goes to the
// instruction's handler. An armed breakpoint takes its instruction's fast form away (breakpoints.cpp).
//
// An error leaving either loop notes where the failing instruction's stack began (the handler
// had not returned a new one), unless the handler noted it already (its stack moved): the items
// below its operands are what the abandoned code still holds.
//
// The loop itself keeps no handler: one would make GCC keep the stack pointer where the landing
// pad finds it, in memory, across every form. It notes the stack as the running instruction began
// (`VMFrame::instructionStack`) before it calls anything that may raise, and `RunFast` below hands
// that on.
#if defined(__GNUC__) && !defined(__clang__)
// (GCC would otherwise merge the forms' dispatches back into one.)
__attribute__((optimize("no-crossjumping")))
// A form marked cold counts as rarely run in GCC's estimates, which its inliner and register
// allocator weigh the forms by: the update steps' forms, which only call out, then leave the other
// forms' code as it was without them (as plain labels they made GCC spill or stop inlining in the
// call, argument and member forms). The loop is at GCC's limits for one function: measure all of
// bench/programs/ after adding a form.
#define KESTLE_COLD_FORM __attribute__((cold))
#else
#define KESTLE_COLD_FORM
#endif
[[gnu::noinline]] uint8_t* RunFastLoop(VMFrame* frame, uint8_t* stack) {
    {
        if (frame->buffer == nullptr || frame->buffer->m_fastOps == nullptr) {
#if defined(KESTLE_COUNT_FALLBACKS)
            VM_NoteHandlerOnly(frame);
#endif
            return RunHandlers(frame, stack);
        }
        // (The pc and index are kept pointer-wide: every form indexes arrays with them, and the
        // dispatch would sign-extend them again each time.)
        intptr_t current = frame->currentPc;
        for (;;) {
            // The debugger's step or stop request takes the activation to the debug loop.
            if (__builtin_expect(g_VM.DebugAttention != 0, 0)) {
                frame->currentPc = current;
                return stack;
            }
        enter_code:
            const VMBuffer* buffer = frame->buffer;
            const uint8_t* code = buffer->m_data;
            intptr_t end = buffer->m_size;
            const uint8_t* fast = buffer->m_fastOps;
            const int32_t* slotAt = buffer->m_localSlotAt;
            // (The arrays that only some forms read are read through the frame where they do, so
            // that a call and a return load fewer.)
#define KESTLE_FIELD_AT (frame->buffer->m_instanceFieldAt)
            const VMRegisterStep* steps = buffer->m_registerSteps;
            intptr_t pc = frame->pc;
            intptr_t index = frame->instructionIndex;
            FastPosition position{frame, code, fast, slotAt, &pc, &index};
            // A fast call or return goes on in the code it switched the frame to (`buffer_`, its
            // size `size_`, already the frame's) at `pc_` and `index_`, without coming back here.
#define KESTLE_TAKE_CODE(buffer_, size_, pc_, index_)                                                                  \
    do {                                                                                                               \
        buffer = (buffer_);                                                                                            \
        code = buffer->m_data;                                                                                         \
        end = (size_);                                                                                                 \
        fast = buffer->m_fastOps;                                                                                      \
        slotAt = buffer->m_localSlotAt;                                                                                \
        steps = buffer->m_registerSteps;                                                                               \
        pc = (pc_);                                                                                                    \
        index = (index_);                                                                                              \
        position.code = code;                                                                                          \
        position.fast = fast;                                                                                          \
        position.slotAt = slotAt;                                                                                      \
    } while (0)
            // The forms' code, in the order of VMFastOp.
            static void* const kForms[] = {&&general, &&push_local, &&pop_local, &&push_int32, &&push_int32_operand,
                                           &&conv_int32, &&arithmetic, &&arithmetic, &&arithmetic, &&arithmetic,
                                           &&arithmetic, &&branch, &&branch, &&branch, &&push_argument,
                                           &&local_constant_operation, &&argument_constant_operation,
                                           &&constant_with_operation, &&constant_variable, &&push_self,
                                           &&push_self_field, &&pop_self_field, &&self_field_constant_operation,
                                           &&local_member_push, &&local_member_pop, &&step_store, &&step_branch,
                                           &&exit, &&call_script, &&return_variable, &&conv_number_int32,
                                           &&local_element_push, &&local_element_pop, &&step_store_add,
                                           &&step_store_sub, &&step_store_mul, &&step_store_mod, &&step_branch_less,
                                           &&step_branch_less_equal, &&step_branch_equal, &&step_branch_not_equal,
                                           &&step_branch_greater_equal, &&step_branch_greater, &&step_push,
                                           &&step_chain, &&self_field_branch, &&concat_string,
                                           &&local_int32, &&member_step, &&element_read_step,
                                           &&element_write_step, &&string_append_step,
                                           &&step_count, &&push_double, &&double_variable,
                                           &&double_operation, &&step_scaled_push, &&call_arguments,
                                           &&element_update_step, &&self_field_step, &&self_variable_step,
                                           &&call_script_plain, &&call_script_slot_plain};
            static_assert(std::size(kForms) == FAST_FORM_COUNT, "one label per form of VMFastOp");
            uint8_t form;
            double left;    // the local or argument of a step of three
            int32_t length; // the bytes of its push
            // The running instruction and its code word, read where a form needs them: the forms
            // that need neither (the steps) spend nothing on them, and the dispatch keeps nothing
            // more live across the jump. (Every form reads them before it moves the pc on.)
#define KESTLE_AT (code + pc)
#define KESTLE_WORD VM_ReadWord(code + pc)
            // Each form ends with a dispatch of its own (not a jump to a shared one), so that the
            // processor predicts each jump to the next form from where it stands.
#define KESTLE_DISPATCH()                                                                                              \
    do {                                                                                                               \
        if (pc >= end) goto finish;                                                                                    \
        current = pc;                                                                                                  \
        form = fast[index];                                                                                            \
        goto *kForms[form];                                                                                            \
    } while (0)
            KESTLE_DISPATCH();
        finish:
            frame->pc = pc;
            frame->instructionIndex = index;
            frame->currentPc = current;
            return stack;
        local_constant_operation: {
            // A number local, a constant and an operator on the two, as one step (the
            // compiler's "i + 1", "i % 3", "i < n"...), with the comparison's branch or the
            // store of the result after them. Anything else runs the push by itself.
            const RValue* slot = OperandLocal(frame, slotAt, pc, code);
            if (slot == nullptr) goto general;
            if (RValue_Kind(slot) != KIND_NUMBER) goto push_local;
            left = slot->real;
            length = kLocalLength;
            goto constant_operation;
        }
        argument_constant_operation: {
            const auto number = static_cast<int32_t>(VM_ReadWord(KESTLE_AT + 4) & 0xFF);
            if (number >= frame->argumentCount) goto general;
            const RValue* argument = &frame->arguments[number];
            if (RValue_Kind(argument) != KIND_NUMBER) goto push_argument;
            // What the general read clears for its own use.
            AccessState_ReadFound();
            left = argument->real;
            length = 8;
            goto constant_operation;
        }
        self_field_constant_operation: {
            const BuiltinVariableField* field = SelfField(frame, KESTLE_FIELD_AT, pc);
            if (field == nullptr) goto push_self;
            left = ReadSelfField(frame, field);
            length = 8;
            goto constant_operation;
        }
        single_push:
            // The run is not one step this time: its push runs by itself.
            if (form == FAST_LOCAL_CONSTANT_OPERATION) goto push_local;
            if (form == FAST_SELF_FIELD_CONSTANT_OPERATION) goto push_self_field;
            goto push_argument;
        constant_operation: {
            const uint32_t constantWord = VM_ReadWord(KESTLE_AT + length);
            const auto constantLength = static_cast<int32_t>(VM_InstructionLength(constantWord));
            const bool shortConstant = constantLength == 4;
            const uint8_t op = fast[index + 2];
            const uint32_t operation = VM_ReadWord(KESTLE_AT + length + constantLength);
            const int32_t right = shortConstant ? VM_Immediate(constantWord) : VM_Load<int32_t>(KESTLE_AT + length + 4);
            FastResult result{};
            if (!OperateByInt32(op, operation, left, right, &result)) goto single_push;
            pc += length + constantLength + 4;
            index += 3;
            stack = FinishOperation(op, result, stack - sizeof(RValue), stack, position);
            KESTLE_DISPATCH();
        }
        constant_with_operation: {
            // A constant and an operator on the number on top and it, as one step, with the
            // comparison's branch or the store of the result after them. Anything else runs
            // the constant's push by itself.
            if (KindAt(stack) != KIND_NUMBER) goto single_constant;
            const auto constantLength = static_cast<int32_t>(VM_InstructionLength(KESTLE_WORD));
            const int32_t right = constantLength == 4 ? VM_Immediate(KESTLE_WORD) : VM_Load<int32_t>(KESTLE_AT + 4);
            const uint8_t op = fast[index + 1];
            const uint32_t operation = VM_ReadWord(KESTLE_AT + constantLength);
            FastResult result{};
            if (!OperateByInt32(op, operation, NumberAt(stack), right, &result)) goto single_constant;
            pc += constantLength + 4;
            index += 2;
            stack = FinishOperation(op, result, stack, stack, position);
            KESTLE_DISPATCH();
        }
        constant_variable: {
            const auto constantLength = static_cast<int32_t>(VM_InstructionLength(KESTLE_WORD));
            const int32_t value = constantLength == 4 ? VM_Immediate(KESTLE_WORD) : VM_Load<int32_t>(KESTLE_AT + 4);
            stack -= sizeof(RValue);
            VM_StoreNumber(stack, value);
            pc += constantLength + 4;
            index += 2;
            KESTLE_DISPATCH();
        }
        single_constant:
            if (VM_InstructionLength(KESTLE_WORD) == 8) goto push_int32_operand;
            goto push_int32;
        double_operation: {
            // A double constant and an operator on the number on top and it, as one step, as the
            // int32 constant's above; anything else runs the constant's push by itself.
            if (KindAt(stack) != KIND_NUMBER) goto push_double;
            const uint32_t operation = VM_ReadWord(KESTLE_AT + 12);
            const uint8_t op = VM_DoubleOperationForm(operation);
            FastResult result{};
            if (!Operate(op, operation, NumberAt(stack), VM_Load<double>(KESTLE_AT + 4), &result)) goto push_double;
            pc += 16;
            index += 2;
            stack = FinishOperation(op, result, stack, stack, position);
            KESTLE_DISPATCH();
        }
        double_variable:
            stack -= sizeof(RValue);
            VM_StoreNumber(stack, VM_Load<double>(KESTLE_AT + 4));
            pc += 16;
            index += 2;
            KESTLE_DISPATCH();
        push_double:
            stack -= 8;
            std::memcpy(stack, KESTLE_AT + 4, 8);
            pc += 12;
            ++index;
            KESTLE_DISPATCH();
        push_local: {
            const RValue* slot = OperandLocal(frame, slotAt, pc, code);
            if (slot == nullptr || RValue_Kind(slot) == KIND_UNSET) goto general;
            stack -= sizeof(RValue);
            if (RValue_HoldsReference(slot->kind)) {
                RValue value;
                RValue_InitUnset(&value);
                frame->instructionStack = stack + sizeof(RValue);
                RValue_Assign(&value, slot);
                VM_Store(stack, value);
            } else {
                std::memcpy(stack, slot, sizeof(RValue));
            }
            pc += kLocalLength;
            ++index;
            KESTLE_DISPATCH();
        }
        pop_local: {
            // A plain value or a string over a plain value or a string: the old string released,
            // the item's reference moved in (strings are no collected objects: no barrier).
            RValue* slot = OperandLocal(frame, slotAt, pc, code);
            if (slot == nullptr) goto general;
            if (!PlainOrString(slot->kind) || !PlainOrString(VM_Load<uint32_t>(stack + 12))) goto general;
            if (RValue_HoldsReference(slot->kind)) {
                frame->instructionStack = stack;
                RValue_Free(slot);
            }
            std::memcpy(slot, stack, sizeof(RValue));
            stack += sizeof(RValue);
            pc += kLocalLength;
            ++index;
            KESTLE_DISPATCH();
        }
        push_int32:
            stack -= 4;
            VM_Store<int32_t>(stack, VM_Immediate(KESTLE_WORD));
            pc += 4;
            ++index;
            KESTLE_DISPATCH();
        push_int32_operand:
            stack -= 4;
            std::memcpy(stack, KESTLE_AT + 4, 4);
            pc += 8;
            ++index;
            KESTLE_DISPATCH();
        conv_int32: {
            const int32_t value = VM_Load<int32_t>(stack);
            stack -= 12;
            VM_StoreNumber(stack, value);
            pc += 4;
            ++index;
            KESTLE_DISPATCH();
        }
        arithmetic:
        {
            // The right operand is on top: a variable, or an int32 constant.
            uint8_t* item; // where the left operand stands, and the result goes
            FastResult result{};
            if (VM_TypePair(KESTLE_WORD) == VM_Pair(VMT_VARIABLE, VMT_VARIABLE)) {
                if (KindAt(stack) != KIND_NUMBER || KindAt(stack + 16) != KIND_NUMBER) goto general;
                item = stack + 16;
                if (!Operate(form, KESTLE_WORD, NumberAt(item), NumberAt(stack), &result)) goto general;
            } else {
                if (KindAt(stack + 4) != KIND_NUMBER) goto general;
                item = stack + 4;
                if (!OperateByInt32(form, KESTLE_WORD, NumberAt(item), VM_Load<int32_t>(stack), &result)) goto general;
            }
            pc += 4;
            ++index;
            stack = FinishOperation(form, result, item, stack, position);
            KESTLE_DISPATCH();
        }
        branch:
        {
            // The branch that pumps the window messages is the handler's.
            if (VM_BranchPumpsNext()) goto general;
#if defined(KESTLE_STEP_BUDGET)
            if (VM_BranchOffset(KESTLE_WORD) <= 0) goto general;
#endif
            ++g_VM.BranchCounter;
            bool taken = true;
            if (form != FAST_BRANCH) {
                const bool truth = VM_Load<int32_t>(stack) != 0;
                stack += 4;
                taken = form == FAST_BRANCH_TRUE ? truth : !truth;
            }
            if (taken) {
                pc += 4 * VM_BranchOffset(KESTLE_WORD);
                index = frame->buffer->m_wordMap[static_cast<uint32_t>(pc) / 4];
            } else {
                pc += 4;
                ++index;
            }
            KESTLE_DISPATCH();
        }
        push_argument: {
            const auto number = static_cast<int32_t>(VM_ReadWord(KESTLE_AT + 4) & 0xFF);
            if (number >= frame->argumentCount) goto general;
            const RValue* argument = &frame->arguments[number];
            if (RValue_Kind(argument) == KIND_UNSET || RValue_HoldsReference(argument->kind)) goto general;
            // What the general read clears for its own use.
            AccessState_ReadFound();
            stack -= sizeof(RValue);
            std::memcpy(stack, argument, sizeof(RValue));
            pc += 8;
            ++index;
            KESTLE_DISPATCH();
        }
        push_self:
            // The handler, without the indirect call; it may end the code (an error reported while
            // errors are captured), so the pc and index are read back from the frame.
            frame->currentPc = pc;
            frame->pc = pc + static_cast<int32_t>(VM_InstructionLength(KESTLE_WORD));
            frame->instructionIndex = index + 1;
            frame->instructionStack = stack;
            stack = DoPushSelf(KESTLE_WORD, stack, const_cast<uint8_t*>(KESTLE_AT + 4), frame);
            pc = frame->pc;
            index = frame->instructionIndex;
            current = frame->currentPc;
            KESTLE_DISPATCH();
        push_self_field: {
            // An instance's field needs neither its getter nor the variable's record.
            const BuiltinVariableField* field = SelfField(frame, KESTLE_FIELD_AT, pc);
            if (field == nullptr) goto push_self;
            stack -= sizeof(RValue);
            VM_StoreNumber(stack, ReadSelfField(frame, field));
            pc += 8;
            ++index;
            KESTLE_DISPATCH();
        }
        local_member_push: {
            // A plain value of a member the struct has, as the member read gives it; anything else
            // runs the local's push by itself and the read's handler after it.
            const RValue* slot = LocalStructMember(frame, slotAt, pc, KESTLE_AT);
            if (slot == nullptr) goto push_local;
            stack -= sizeof(RValue);
            std::memcpy(stack, slot, sizeof(RValue));
            pc += 16;
            index += 2;
            KESTLE_DISPATCH();
        }
        local_member_pop: {
            // A plain value into a member the struct has that holds one, as the member write stores it.
            if (RValue_HoldsReference(VM_Load<uint32_t>(stack + 12))) goto push_local;
            RValue* slot = LocalStructMember(frame, slotAt, pc, KESTLE_AT);
            if (slot == nullptr) goto push_local;
            std::memcpy(slot, stack, sizeof(RValue));
            stack += sizeof(RValue);
            pc += 16;
            index += 2;
            KESTLE_DISPATCH();
        }
        member_step: {
            // N = M op X over the members where they live (VM_TranslateMemberSteps): every operand
            // and the destination are checked before anything is written, so a step not taken
            // leaves the stack code to run from its first instruction.
            const VMRegisterStep& step = steps[index];
            RValue* const member = LocalStructMember(frame, slotAt, pc, KESTLE_AT);
            if (member == nullptr || RValue_Kind(member) != KIND_NUMBER) goto local_member_push;
            double right;
            if (step.rightSource == STEP_SOURCE_MEMBER) {
                const RValue* other = LocalStructMember(frame, slotAt, pc + step.right, KESTLE_AT + step.right);
                if (other == nullptr || RValue_Kind(other) != KIND_NUMBER) goto local_member_push;
                right = other->real;
            } else if (!StepNumber(frame, step.rightSource, step.right, step.rightId, step.rightWord, step.constant,
                                   &right)) {
                goto local_member_push;
            }
            RValue* destination = member;
            if (step.destinationAt != 0) {
                destination = LocalStructMember(frame, slotAt, pc + step.destinationAt, KESTLE_AT + step.destinationAt);
                if (destination == nullptr) goto local_member_push;
            }
            FastResult result{};
            if (step.wholeDivisor != 0) {
                result.number = VM_RemainderByWhole(member->real, step.wholeDivisor);
            } else if (!Operate(step.form, step.operation, member->real, right, &result)) {
                goto local_member_push;
            }
            StoreNumberInto(destination, result.number);
            pc += step.length;
            index += step.span;
            KESTLE_DISPATCH();
        }
        element_read_step: {
            // C = A op a[I] (VM_TranslateElementSteps), under the element read's own conditions
            // and with what it leaves behind; everything is checked before anything is written.
            const VMRegisterStep& step = steps[index];
            double left;
            const RValue* element;
            RefDynamicArrayOfRValue* array;
            RValue* destination;
            FastResult result{};
            if (!StepNumber(frame, step.leftSource, step.left, step.leftId, step.leftWord, 0, &left) ||
                (array = LocalElementArray(frame, slotAt, pc + step.right, code)) == nullptr ||
                (element = NumberElement(frame, step, array)) == nullptr ||
                (destination = StepDestination(frame, step)) == nullptr ||
                !Operate(step.form, step.operation, left, element->real, &result)) {
                form = step.fallback;
                goto* kForms[form];
            }
            RefDynamicArray_SetDefaultOwner(array);
            ElementAccessDone();
            StoreNumberInto(destination, result.number);
            pc += step.length;
            index += step.span;
            KESTLE_DISPATCH();
        }
        element_write_step: {
            // a[I] = V (VM_TranslateElementSteps): a plain value, as the element write stores it.
            const VMRegisterStep& step = steps[index];
            const RValue* value = StepValueItem(frame, step);
            const RValue* position = FastLocal(frame, step.inner, step.innerId, step.innerWord);
            RefDynamicArrayOfRValue* array;
            RValue* slot;
            frame->instructionStack = stack; // (an append may grow the array)
            if (value == nullptr || position == nullptr || RValue_Kind(position) != KIND_NUMBER ||
                (array = LocalElementArray(frame, slotAt, pc + step.destinationAt, code)) == nullptr ||
                (slot = WritableElement(array, TruncateToInt32(position->real))) == nullptr) {
                form = step.fallback;
                goto* kForms[form];
            }
            if (step.leftSource == STEP_SOURCE_ARGUMENT) {
                // What the general read clears for its own use.
                AccessState_ReadFound();
            }
            RefDynamicArray_SetDefaultOwner(array);
            std::memcpy(slot, value, sizeof(RValue));
            pc += step.length;
            index += step.span;
            KESTLE_DISPATCH();
        }
        element_update_step: KESTLE_COLD_FORM;
            // a[I] = a[I] op V (VM_TranslateElementUpdates), out of line (ElementUpdate).
            if (!ElementUpdate(frame, steps[index], slotAt, pc, code)) goto element_update_refused;
            pc += steps[index].length;
            index += steps[index].span;
            KESTLE_DISPATCH();
        element_update_refused: KESTLE_COLD_FORM;
            // The stack code runs from the run's first instruction, in its own form.
#if defined(KESTLE_COUNT_FALLBACKS)
            VM_NoteFallback(frame, index, pc, stack);
#endif
            form = FAST_LOCAL_INT32;
            goto local_int32;
        self_field_step: KESTLE_COLD_FORM;
            // G = F op V (VM_TranslateSelfFieldSteps), out of line (SelfFieldUpdate).
            frame->instructionStack = stack; // (the variable's store marks what the change touches)
            if (!SelfFieldUpdate(frame, steps[index], pc)) goto self_field_refused;
            pc += steps[index].length;
            index += steps[index].span;
            KESTLE_DISPATCH();
        self_field_refused: KESTLE_COLD_FORM;
#if defined(KESTLE_COUNT_FALLBACKS)
            VM_NoteFallback(frame, index, pc, stack);
#endif
            form = FAST_PUSH_SELF_FIELD;
            goto push_self_field;
        self_variable_step: KESTLE_COLD_FORM;
            // S = S op V (VM_TranslateSelfVariableSteps), out of line (SelfVariableUpdate).
            if (!SelfVariableUpdate(frame, steps[index])) goto self_variable_refused;
            pc += steps[index].length;
            index += steps[index].span;
            KESTLE_DISPATCH();
        self_variable_refused: KESTLE_COLD_FORM;
#if defined(KESTLE_COUNT_FALLBACKS)
            VM_NoteFallback(frame, index, pc, stack);
#endif
            form = FAST_PUSH_SELF;
            goto push_self;
        step_store: {
            // C = A op B: the operands where they live, the result straight into its local.
            const VMRegisterStep& step = steps[index];
            FastResult result{};
            RValue* destination = StepDestination(frame, step);
            if (destination == nullptr || !StepResult(frame, step, &result)) {
                form = step.fallback;
                goto* kForms[form];
            }
            StoreNumberInto(destination, result.number);
            if (__builtin_expect(step.jumps, 0) && step.takesPush) {
                // The push step after it, the number just stored its left operand
                // (VM_TakePushesIntoStores); where its argument is no number, its own form runs it.
                pc += step.length;
                index += step.span;
                const VMRegisterStep& push = steps[index];
                double right;
                if (StepNumber(frame, STEP_SOURCE_ARGUMENT, push.right, 0, 0, 0, &right)) {
                    pc += push.length;
                    index += push.span;
                    stack -= sizeof(RValue);
                    VM_StoreNumber(stack, push.form == FAST_ADD   ? result.number + right
                                          : push.form == FAST_SUB ? result.number - right
                                                                  : result.number * right);
                }
                KESTLE_DISPATCH();
            }
            StepOn(step, &pc, &index, g_VM.BranchCounter);
            KESTLE_DISPATCH();
        }
        step_branch: {
            // A comparison of A and B deciding the run's branch, under the branch's own conditions.
            // (A branch step's operation is always a comparison: VM_StepForm.)
            const VMRegisterStep& step = steps[index];
            double a;
            double b;
            bool truth;
            if (step.takenRegions != 0) {
                // An argument compared with a constant: where their difference falls against the
                // tolerance picks the way (VM_TakenRegions), whatever the comparison.
                double d;
                if (StepBranchRuns(step, g_VM.BranchCounter) &&
                    StepNumber(frame, STEP_SOURCE_ARGUMENT, step.left, 0, 0, 0, &a) && !std::isnan(d = a - step.constant)) {
                    ++g_VM.BranchCounter;
                    const bool taken = ((step.takenRegions >> StepRegion(d, g_VM.MathEpsilon)) & 1) != 0;
                    pc = taken ? step.targetPc : pc + step.length;
                    index = taken ? step.targetIndex : index + step.span;
                    KESTLE_DISPATCH();
                }
            }
            if (!StepBranchRuns(step, g_VM.BranchCounter) || !StepOperands(frame, step, &a, &b) ||
                !CompareNumbers(step.operation, a, b, &truth)) {
                form = step.fallback;
                goto* kForms[form];
            }
            StepDecide(step, truth, &pc, &index, g_VM.BranchCounter);
            KESTLE_DISPATCH();
        }
        step_scaled_push: {
            // An argument and a constant, pushed, its operation folded into the step's two constants.
            const VMRegisterStep& step = steps[index];
            double a;
            if (!StepNumber(frame, STEP_SOURCE_ARGUMENT, step.left, 0, 0, 0, &a)) {
                form = step.fallback;
                goto* kForms[form];
            }
            pc += step.length;
            index += step.span;
            stack -= sizeof(RValue);
            VM_StoreNumber(stack, a * step.constant + step.innerConstant);
            KESTLE_DISPATCH();
        }
        step_push: {
            // (A op B) op2 C and the like, its result pushed or stored as an operation's is.
            const VMRegisterStep& step = steps[index];
            FastResult result{};
            if (!StepResult(frame, step, &result)) {
                form = step.fallback;
                goto* kForms[form];
            }
            pc += step.length;
            index += step.span;
            stack = FinishOperation(step.form, result, stack - sizeof(RValue), stack, position);
            KESTLE_DISPATCH();
        }
        step_count: {
            // C = C +/- K, its "b" and the test of C it leads to (SlotCountStep).
            RValue* const slots = frame->slots;
            if (slots == nullptr || !SlotCountStep(slots, steps, steps[index], &pc, &index, g_VM.BranchCounter,
                                                   StepTolerance(g_VM.MathEpsilon)))
                goto step_store;
            KESTLE_DISPATCH();
        }
        step_chain: {
            // A step of locals and constants leading into more of them (a loop's body): they run
            // in their own loop, as many in a row as there are. Where it takes none, this step
            // runs by itself.
            if (RValue* const slots = frame->slots; slots != nullptr) {
                const VMSlotStepRun run = VM_RunSlotSteps(slots, steps, static_cast<int32_t>(pc), static_cast<int32_t>(index),
                                                              static_cast<int32_t>(end));
                if (run.ran) {
                    pc = run.pc;
                    index = run.index;
                    current = run.current;
                    KESTLE_DISPATCH();
                }
            }
            form = steps[index].slotForm;
            goto* kForms[form];
        }
        // The steps of locals and constants, one form per operation; anything they do not take
        // is the general step's.
#define KESTLE_STEP_STORE_FORM(label, operation)                                                                       \
    label : {                                                                                                          \
        RValue* const slots = frame->slots;                                                                            \
        if (slots == nullptr || !SlotStore<operation>(slots, steps[index], &pc, &index, g_VM.BranchCounter))           \
            goto step_store;                                                                                           \
        KESTLE_DISPATCH();                                                                                             \
    }
#define KESTLE_STEP_BRANCH_FORM(label, comparison)                                                                     \
    label : {                                                                                                          \
        const RValue* const slots = frame->slots;                                                                      \
        if (slots == nullptr || !SlotBranch<comparison>(slots, steps[index], &pc, &index, g_VM.BranchCounter,          \
                                                        StepTolerance(g_VM.MathEpsilon)))                              \
            goto step_branch;                                                                                          \
        KESTLE_DISPATCH();                                                                                             \
    }
        KESTLE_STEP_STORE_FORM(step_store_add, FAST_ADD)
        KESTLE_STEP_STORE_FORM(step_store_sub, FAST_SUB)
        KESTLE_STEP_STORE_FORM(step_store_mul, FAST_MUL)
        KESTLE_STEP_STORE_FORM(step_store_mod, FAST_MOD)
        KESTLE_STEP_BRANCH_FORM(step_branch_less, CMP_LESS)
        KESTLE_STEP_BRANCH_FORM(step_branch_less_equal, CMP_LESS_EQUAL)
        KESTLE_STEP_BRANCH_FORM(step_branch_equal, CMP_EQUAL)
        KESTLE_STEP_BRANCH_FORM(step_branch_not_equal, CMP_NOT_EQUAL)
        KESTLE_STEP_BRANCH_FORM(step_branch_greater_equal, CMP_GREATER_EQUAL)
        KESTLE_STEP_BRANCH_FORM(step_branch_greater, CMP_GREATER)
#undef KESTLE_STEP_STORE_FORM
#undef KESTLE_STEP_BRANCH_FORM
        conv_number_int32:
            if (KindAt(stack) != KIND_NUMBER) goto general;
            VM_Store<int32_t>(stack + 12, TruncateToInt32(NumberAt(stack)));
            stack += 12;
            pc += 4;
            ++index;
            KESTLE_DISPATCH();
        local_int32: {
            // A number local as an int32 index; anything else runs the push by itself, and the
            // conversion after it.
            const RValue* slot = OperandLocal(frame, slotAt, pc, code);
            if (slot == nullptr || RValue_Kind(slot) != KIND_NUMBER) goto push_local;
            stack -= 4;
            VM_Store<int32_t>(stack, TruncateToInt32(slot->real));
            pc += kLocalLength + 4;
            index += 2;
            KESTLE_DISPATCH();
        }
        local_element_push: {
            // A plain value of an element there is, as the element read gives it; anything else
            // (an index out of range, a value with a reference, a local not in the locals object)
            // is the handler's.
            RefDynamicArrayOfRValue* array = LocalElementArray(frame, slotAt, pc, code);
            if (array == nullptr) goto general;
            const int32_t element = VM_Load<int32_t>(stack);
            if (element < 0 || element >= array->m_length) goto general;
            const RValue* slot = &array->m_items[element];
            if (RValue_Kind(slot) == KIND_UNSET || RValue_HoldsReference(slot->kind)) goto general;
            RefDynamicArray_SetDefaultOwner(array);
            ElementAccessDone();
            stack -= sizeof(RValue) - 4;
            std::memcpy(stack, slot, sizeof(RValue));
            pc += 8;
            ++index;
            KESTLE_DISPATCH();
        }
        local_element_pop: {
            // A plain value into an element holding one, or appended right after the last; an
            // array its holder shares, one that may not change and every other case are the
            // handler's.
            RefDynamicArrayOfRValue* array = LocalElementArray(frame, slotAt, pc, code);
            if (array == nullptr) goto general;
            if (RValue_HoldsReference(VM_Load<uint32_t>(stack + 16))) goto general;
            frame->instructionStack = stack; // (an append may grow the array)
            RValue* slot = WritableElement(array, VM_Load<int32_t>(stack));
            if (slot == nullptr) goto general;
            RefDynamicArray_SetDefaultOwner(array);
            std::memcpy(slot, stack + 4, sizeof(RValue));
            stack += 4 + sizeof(RValue);
            pc += 8;
            ++index;
            KESTLE_DISPATCH();
        }
        self_field_branch: {
            // self.field op K deciding the run's branch, under the branch's own conditions; the
            // float field read as its push reads it.
            const VMRegisterStep& step = steps[index];
            const BuiltinVariableField* field = SelfField(frame, KESTLE_FIELD_AT, pc);
            if (field == nullptr || !StepBranchRuns(step, g_VM.BranchCounter)) {
                form = step.fallback;
                goto* kForms[form];
            }
            const double d = ReadSelfField(frame, field) - step.constant;
            if (std::isnan(d)) {
                form = step.fallback;
                goto* kForms[form];
            }
            StepDecide(step, VM_NumberHolds(VM_Subcode(step.operation), d), &pc, &index, g_VM.BranchCounter);
            KESTLE_DISPATCH();
        }
        concat_string: {
            // Two strings with their texts joined (JoinStrings); any other pair is the handler's.
            uint8_t* const joined = JoinStrings(frame, stack);
            if (joined == nullptr) goto general;
            stack = joined;
            pc += 4;
            ++index;
            KESTLE_DISPATCH();
        }
        string_append_step: {
            // S = S + K (VM_TranslateStringAppends): the constant's text written after the
            // local's, as the join and the store would leave it, with no string pushed.
            const VMRegisterStep& step = steps[index];
            RValue* const local = FastLocal(frame, step.left, step.leftId, step.leftWord);
            frame->instructionStack = stack;
            if (!AppendStringConstant(local, VMBuffer_StringConstant(frame->buffer, KESTLE_AT + step.right))) {
                form = step.fallback;
                goto* kForms[form];
            }
            pc += step.length;
            index += step.span;
            KESTLE_DISPATCH();
        }
        pop_self_field:
            frame->instructionStack = stack; // (the variable's store marks what the change touches)
            if (KindAt(stack) != KIND_NUMBER || !WriteSelfField(frame, KESTLE_FIELD_AT, pc, NumberAt(stack))) goto general;
            stack += sizeof(RValue);
            pc += 8;
            ++index;
            KESTLE_DISPATCH();
        exit:
            // The end of the activation's own code with nothing on the stack is the end of the loop.
            if (frame->nestedCalls > 0 || stack != reinterpret_cast<uint8_t*>(frame->header)) goto general;
            if (frame == g_VM.NextRunFrame) goto next_run;
        exit_loop:
            current = pc;
            pc = end;
            ++index;
            goto finish;
        next_run: KESTLE_COLD_FORM;
            // An event pass's run on its kept activation: the code's next run starts here.
            if (!g_VM.NextRuns->TakeNextRun(frame)) goto exit_loop;
            current = 0;
            continue; // (the debugger's attention asked again, the code read again)
        call_arguments: {
            // The values of a call's last arguments (VM_TranslateCallArguments), written where
            // their pushes would put them, and the call after them in the form the step names
            // (the plain short call where they are all its arguments and the callee writes none);
            // anything not what the pushes' forms take runs the first push by itself.
            const VMRegisterStep& step = steps[index];
            const int32_t bytes = step.destinationAt;
            uint8_t* const top = stack - bytes;
            RValue* const slots = frame->slots;
            if (!WriteArgumentValue(frame, slots, step.leftSource, step.left, step.leftId, step.leftWord, step.constant,
                                    top) ||
                (bytes > 16 && !WriteArgumentValue(frame, slots, step.rightSource, step.right, step.rightId,
                                                   step.rightWord, step.innerConstant, top + 16)) ||
                (bytes > 32 && !WriteArgumentValue(frame, slots, step.innerSource, step.inner, step.innerId,
                                                   step.innerWord, step.inner, top + 32))) {
                form = step.fallback;
                goto* kForms[form];
            }
            stack = top;
            pc += step.length;
            index += step.span;
            if (pc >= end) goto finish;
            current = pc;
            form = step.callForm;
            goto* kForms[form];
        }
        call_script: {
            // A call that needs nothing but its frame switch makes it here; the handler makes
            // every other. What the callee alone decides is found out once, into the call's step
            // (VM_LearnCallSite), and stands while the call stamp does.
            const VMRegisterStep& site = steps[index];
            if (__builtin_expect(site.calleeStamp != g_VM.CallStamp, 0)) VM_LearnCallSite(frame->buffer, index, KESTLE_WORD, KESTLE_AT);
            // (A call the handler makes has a room no stack has.)
            if (!VM_QuickCallFits(stack, frame, site.calleeAt.room)) goto general;
            const uint8_t way = site.calleeWay;
            CCode* const callee = site.callee;
            const int32_t count = callee->m_arguments; // (the call's own count: VM_LearnCallSite checked)
            // (The form's calls name their script in an int32 operand: eight bytes.)
            const auto returnPc = static_cast<int32_t>(pc + 8);
            // The call is made from here on: the error positions name the call instruction. (An
            // error spending the step leaves the arguments where the instruction began, for the
            // release of the abandoned code; the call takes the callee's index otherwise.)
#if defined(KESTLE_STEP_BUDGET)
#define KESTLE_CALL_BEGINS()                                                                                           \
    do {                                                                                                               \
        frame->currentPc = pc;                                                                                         \
        frame->instructionStack = stack;                                                                               \
        frame->pc = returnPc;                                                                                          \
        frame->instructionIndex = index + 1;                                                                           \
        KESTLE_SPEND_STEP(frame);                                                                                      \
    } while (0)
#else
#define KESTLE_CALL_BEGINS() (frame->currentPc = pc)
#endif
            VMBuffer* const calleeBuffer = callee->m_bytecode;
            if (way == VM_QUICK_CALL_SHORT) {
                // (Nothing but the step's spending raises in a short call: the callee's first
                // handler names its own instruction.)
#if defined(KESTLE_STEP_BUDGET)
                KESTLE_CALL_BEGINS();
#endif
                const int32_t size = calleeBuffer->m_size;
                stack = VM_EnterShortCall(frame, stack, callee, calleeBuffer, count, returnPc);
                // (Neither a call nor a return changes the debugger's attention word: the loop
                // goes on in the code they switched to without testing it.)
                KESTLE_TAKE_CODE(calleeBuffer, size, callee->m_startOffset, site.calleeAt.index);
                KESTLE_DISPATCH();
            }
            if (way != VM_QUICK_CALL_FULL && VM_CallerTakesSlotCall(frame)) {
                RValue* slots = nullptr;
                int32_t slotBase = -1;
                if (way == VM_QUICK_CALL_SLOT_LOCALS) {
                    // Its locals are slots taken here; where there is no room for them (the stack
                    // of slots, or the bound on the locals of running calls), or the stack of
                    // slots is still to be taken, the handler makes the call.
                    // (Each bound less what the callee takes is the call's: VM_LearnCallSite.)
                    if (g_VM.LocalStack == nullptr || g_VM.LocalStackTop > site.calleeSlotTopLimit ||
                        g_VM.LocalSlots > site.calleeLocalsLimit)
                        goto general;
                }
                KESTLE_CALL_BEGINS();
                if (way == VM_QUICK_CALL_SLOT_LOCALS) {
                    slotBase = g_VM.LocalStackTop;
                    slots = VM_PushLocalSlotsAtTop(calleeBuffer->m_localSlotCount);
                    g_VM.LocalSlots += callee->m_locals;
                }
                stack = VM_EnterSlotCall(frame, stack, callee, calleeBuffer, count, slots, slotBase, returnPc);
                KESTLE_TAKE_CODE(calleeBuffer, calleeBuffer->m_size, callee->m_startOffset, site.calleeAt.index);
                KESTLE_DISPATCH();
            }
            if (way == VM_QUICK_CALL_SLOT_LOCALS) goto general;
            KESTLE_CALL_BEGINS();
            frame->pc = returnPc;
            stack = VM_EnterCall(frame, stack,
                                 VMCallEntry{.code = callee,
                                             .buffer = calleeBuffer,
                                             .self = frame->self,
                                             .locals = nullptr,
                                             .slots = nullptr,
                                             .slotBase = -1,
                                             .argumentCount = count,
                                             .localSlots = 0,
                                             .slotTop = g_VM.LocalStackTop,
                                             .shift = 0,
                                             .localsOwned = false});
            current = pc;
            goto enter_code; // the callee's code
        }
        call_script_plain: {
            // The short call of a callee that writes none of its arguments, which the step before
            // wrote, none holding a reference (VM_LearnCallSite chose this form under the call stamp):
            // marked so, its return releases nothing. A call the stamp or the room does not let
            // through is the call's own form's.
            const VMRegisterStep& site = steps[index];
            if (__builtin_expect(site.calleeStamp != g_VM.CallStamp, 0) || !VM_QuickCallFits(stack, frame, site.calleeAt.room)) {
                form = fast[index];
                goto* kForms[form];
            }
            CCode* const callee = site.callee;
            VMBuffer* const calleeBuffer = callee->m_bytecode;
            const auto returnPc = static_cast<int32_t>(pc + 8);
#if defined(KESTLE_STEP_BUDGET)
            KESTLE_CALL_BEGINS();
#endif
            const int32_t size = calleeBuffer->m_size;
            stack = VM_EnterShortCall(frame, stack, callee, calleeBuffer, callee->m_arguments, returnPc,
                                      VM_SHORT_PLAIN_CALL_MARKER);
            KESTLE_TAKE_CODE(calleeBuffer, size, callee->m_startOffset, site.calleeAt.index);
            KESTLE_DISPATCH();
        }
        call_script_slot_plain: {
            // The slot call with its locals' slots of a callee that writes none of its arguments,
            // which the step before wrote, none holding a reference (VM_LearnCallSite chose this
            // form under the call stamp): marked so, its return releases no argument. A call the
            // stamp, the room, the bounds or the caller's locals do not let through is the call's
            // own form's.
            const VMRegisterStep& site = steps[index];
            if (__builtin_expect(site.calleeStamp != g_VM.CallStamp, 0) || !VM_QuickCallFits(stack, frame, site.calleeAt.room)) {
                form = fast[index];
                goto* kForms[form];
            }
            CCode* const callee = site.callee;
            VMBuffer* const calleeBuffer = callee->m_bytecode;
            const auto returnPc = static_cast<int32_t>(pc + 8);
            // The bounds as the call's own form tests them, and a caller whose locals are slots
            // (which have a place, for the return to find them at without a test; slots mean
            // no locals object: VM_CallerTakesSlotCall).
            if (frame->slots == nullptr || g_VM.LocalStack == nullptr ||
                g_VM.LocalStackTop > site.calleeSlotTopLimit || g_VM.LocalSlots > site.calleeLocalsLimit) {
                form = fast[index];
                goto* kForms[form];
            }
            KESTLE_CALL_BEGINS();
            const int32_t slotBase = g_VM.LocalStackTop;
            g_VM.LocalSlots += callee->m_locals;
            RValue* const slots = VM_PushLocalSlotsAtTop(calleeBuffer->m_localSlotCount);
            stack = VM_EnterSlotCall(frame, stack, callee, calleeBuffer, callee->m_arguments, slots, slotBase,
                                     returnPc, VM_SLOT_PLAIN_CALL_MARKER);
            KESTLE_TAKE_CODE(calleeBuffer, calleeBuffer->m_size, callee->m_startOffset, site.calleeAt.index);
            KESTLE_DISPATCH();
        }
#undef KESTLE_CALL_BEGINS
        return_variable: {
            // The return of a script call whose variable stands alone on its level; the handler
            // releases what else is there, and ends the activation's own code.
            VMCallHeader* const header = frame->header;
            if (stack + sizeof(RValue) != reinterpret_cast<uint8_t*>(header)) goto general;
            uint8_t item[sizeof(RValue)];
            std::memcpy(item, stack, sizeof item);
            // (A short or slot call's header is a pending call's: the activation's own code stands
            // on a header of the saved state. Nothing but a release raises or reads the position.)
            if (VM_IsQuickReturn(header)) {
                const int32_t resumePc = header->pc; // (the caller's code is the frame's again)
                VMResumedCode resumed;
                const auto note = [frame, pc, stack] {
                    frame->currentPc = static_cast<int32_t>(pc);
                    frame->instructionStack = stack;
                };
                stack = VM_LeaveQuickCall(frame, header, resumed, note) - sizeof(RValue);
                std::memcpy(stack, item, sizeof item);
                KESTLE_TAKE_CODE(resumed.buffer, resumed.size, resumePc,
                                 resumed.buffer->m_wordMap[static_cast<uint32_t>(resumePc) / 4]);
                KESTLE_DISPATCH();
            }
            if (VM_IsPlainShortReturn(header)) {
                const int32_t resumePc = header->pc;
                VMResumedCode resumed;
                stack = VM_LeavePlainShortCall(frame, header, resumed) - sizeof(RValue);
                std::memcpy(stack, item, sizeof item);
                KESTLE_TAKE_CODE(resumed.buffer, resumed.size, resumePc,
                                 resumed.buffer->m_wordMap[static_cast<uint32_t>(resumePc) / 4]);
                KESTLE_DISPATCH();
            }
            if (VM_IsPlainSlotReturn(header)) {
                const int32_t resumePc = header->pc;
                VMResumedCode resumed;
                const auto note = [frame, pc, stack] {
                    frame->currentPc = static_cast<int32_t>(pc);
                    frame->instructionStack = stack;
                };
                stack = VM_LeavePlainSlotCall(frame, header, resumed, note) - sizeof(RValue);
                std::memcpy(stack, item, sizeof item);
                KESTLE_TAKE_CODE(resumed.buffer, resumed.size, resumePc,
                                 resumed.buffer->m_wordMap[static_cast<uint32_t>(resumePc) / 4]);
                KESTLE_DISPATCH();
            }
            if (frame->nestedCalls <= 0) goto general;
            frame->currentPc = pc;
            frame->instructionStack = stack;
            frame->pc = pc + 4;
            stack = VM_Return(frame) - sizeof(RValue);
            std::memcpy(stack, item, sizeof item);
            current = pc;
            goto enter_code;
        }
        general:
            {
                frame->currentPc = pc;
                frame->pc = pc + static_cast<int32_t>(VM_InstructionLength(KESTLE_WORD));
                frame->instructionIndex = index + 1;
                frame->instructionStack = stack;
#if defined(KESTLE_COUNT_FALLBACKS)
                VM_NoteFallback(frame, index, pc, stack);
#endif
                stack = frame->buffer->m_handlers[index](KESTLE_WORD, stack, const_cast<uint8_t*>(KESTLE_AT + 4), frame);
                current = frame->currentPc;
                continue; // the handler may have switched the code: read it all again
            }
        }
    }
#undef KESTLE_TAKE_CODE
#undef KESTLE_DISPATCH
#undef KESTLE_FIELD_AT
#undef KESTLE_AT
#undef KESTLE_WORD
#undef KESTLE_COLD_FORM
}

// A code with a register program runs in the register loop (register/register_loop.h) for as long
// as it hands the activation on to codes that have one; the fast loop takes it from where it
// leaves. (Out of the fast loop: a test in it moved GCC's layout of every form.)
[[gnu::noinline]] uint8_t* RunRegistered(VMFrame* frame, uint8_t* stack) {
    while (frame->buffer != nullptr && frame->buffer->m_registerProgram != nullptr && g_VM.DebugAttention == 0) {
        uint8_t* left = VM_RunRegisterLoop(frame, stack);
        if (left == nullptr) break;
        stack = left;
    }
    return stack;
}

[[gnu::always_inline]] inline bool HasRegisterProgram(const VMFrame* frame) {
    return __builtin_expect(frame->buffer != nullptr && frame->buffer->m_registerProgram != nullptr, 0);
}

uint8_t* RunFast(VMFrame* frame, uint8_t* stack) {
    try {
        if (HasRegisterProgram(frame)) stack = RunRegistered(frame, stack);
        return RunFastLoop(frame, stack);
    } catch (...) {
        if (frame->failedStack == nullptr) frame->failedStack = frame->instructionStack;
        throw;
    }
}

// Hands a caught runtime error to the unwinder, which finds its handler (the caller made sure
// one exists) and raises the signal that the loops resume with.
void ThrowValueFromLoop(const CVVTLException& error) {
    try {
        ThrowValue(error.Value());
    } catch (const VMUnwind&) {
    }
}

// The debug loop: word by word through the handler table, for as long as the debugger's
// attention word stands; the fast loop takes the rest (debug_step.h).
uint8_t* RunDebug(VMFrame* frame, uint8_t* stack) {
    int32_t pc = frame->pc;
    try {
        while (pc < VMFrame_CodeSize(frame) && g_VM.DebugAttention != 0) {
            if (g_debugInterface) VM_DebugPoll();
            const uint8_t* at = frame->buffer->m_data + pc;
            uint32_t word = VM_ReadWord(at);
            g_VM.CurrentVMFrame = frame;
            frame->currentPc = pc;
            // A stop runs the break word in the instruction's place; the break runs the instruction.
            if (g_debugInterface && VM_DebugStopDue(frame, pc)) word = VM_DEBUG_BREAK_WORD;
            frame->pc = pc + static_cast<int32_t>(VM_InstructionLength(word));
            ++frame->instructionIndex;
            stack = VM_HandlerTable[VM_Slot(word)](word, stack, const_cast<uint8_t*>(at + 4), frame);
            g_VM.CurrentVMFrame = frame;
            pc = frame->pc;
        }
    } catch (...) {
        if (frame->failedStack == nullptr) frame->failedStack = stack;
        throw;
    }
    return stack;
}

// Runs the frame's code to its end: the fast loop, and the debug loop while the debugger's
// attention word stands.
[[gnu::always_inline]] inline uint8_t* RunAttended(VMFrame* frame, uint8_t* stack) {
    for (;;) {
        stack = g_VM.DebugAttention != 0 ? RunDebug(frame, stack) : RunFast(frame, stack);
        if (frame->pc >= VMFrame_CodeSize(frame)) return stack;
        frame->instructionIndex = frame->buffer->m_wordMap[frame->pc / 4];
    }
}

// Runs the frame's code to its end, returning from every called script that runs off the end of
// its code with the number 0 as its result.
//
// A runtime error that a script try block can catch, and a thrown value whose handler lies in this
// activation, resume here at the handler; a handler in an outer activation is reached by letting
// the signal leave this one.
//
// `indexed`: the frame's instruction index is already that of its pc (an activation that has
// just taken its code), which the first round need not look up again.
template <uint8_t* (*Run)(VMFrame*, uint8_t*)>
[[gnu::always_inline]] inline uint8_t* RunToEndInline(VMFrame* frame, uint8_t* stack, bool indexed) {
    for (;;) {
        try {
            frame->failedStack = nullptr;
            if (!indexed) frame->instructionIndex = frame->buffer->m_wordMap[frame->pc / 4];
            indexed = false;
            stack = Run(frame, stack);
            if (frame->capturedCalls > 0) return VM_ReturnCapturedCalls(frame);
            if (frame->nestedCalls <= 0) return stack;
            // A called script ran off the end of its code, with whatever items every path ends
            // it with.
            if (stack != reinterpret_cast<uint8_t*>(frame->header)) VM_ReleaseLevelAtEnd(frame, stack, 0, true);
            stack = VM_Return(frame) - 16;
            VM_StoreNumber(stack, 0.0);
            continue;
        } catch (const CVVTLException& error) {
            g_VM.CurrentVMFrame = frame;
            if (KESTLE_STEP_BUDGET_SPENT() || !FindTryHandler()) throw;
            ThrowValueFromLoop(error);
        } catch (const VMUnwind&) {
        }
        if (!Exception_HandlerIsIn(frame)) throw VMUnwind{};
        stack = Exception_Resume(frame);
    }
}
template <uint8_t* (*Run)(VMFrame*, uint8_t*)>
uint8_t* RunToEnd(VMFrame* frame, uint8_t* stack, bool indexed) {
    return RunToEndInline<Run>(frame, stack, indexed);
}

// Only a variable that "ret" returned is a result: the stack check made sure it is one ("ret"
// released what lay below it). Code that runs off its end leaves the items every path ends it with.
void TakeResult(VMFrame* frame, uint8_t* stack, RValue* result) {
    if (frame->returnedValue) {
        if (result != nullptr) {
            *result = VM_Load<RValue>(stack);
        } else {
            VM_ReleaseVariable(stack);
        }
    } else if (stack != reinterpret_cast<uint8_t*>(frame->header) && !(ErrorCaptureFlag && ErrorPendingFlag)) {
        // (A report that came back while errors were captured ended the code wherever it stood.)
        VM_ReleaseLevelAtEnd(frame, stack, 0, true);
    }
}

// An event's run (VMEventRuns): the fast loop straight away (which itself hands a stop request
// on at once), and the general run only where the code did not simply end there (a
// stop request, a called script that ran off its end, a handler of this activation to resume
// at). An error is met as the general run meets it: RunFast's note of the failing stack, then
// RunToEndInline's search for a try handler, the run going on at it the general way. (One call
// fewer a run than RunToEndInline's loop over RunAttended: a try costs nothing until it catches.)
[[gnu::always_inline]] inline uint8_t* RunEventToEnd(VMFrame* frame, uint8_t* stack) {
    bool resumes = false;
    try {
        if (HasRegisterProgram(frame)) stack = RunRegistered(frame, stack);
        stack = RunFastLoop(frame, stack);
    } catch (const CVVTLException& error) {
        if (frame->failedStack == nullptr) frame->failedStack = frame->instructionStack;
        g_VM.CurrentVMFrame = frame;
        if (KESTLE_STEP_BUDGET_SPENT() || !FindTryHandler()) throw;
        ThrowValueFromLoop(error);
        resumes = true;
    } catch (const VMUnwind&) {
        if (frame->failedStack == nullptr) frame->failedStack = frame->instructionStack;
        resumes = true;
    } catch (...) {
        if (frame->failedStack == nullptr) frame->failedStack = frame->instructionStack;
        throw;
    }
    if (__builtin_expect(resumes, 0)) {
        if (!Exception_HandlerIsIn(frame)) throw VMUnwind{};
        return RunToEndInline<RunAttended>(frame, Exception_Resume(frame), false);
    }
    const bool ended = frame->pc >= VMFrame_CodeSize(frame);
    if (__builtin_expect(ended && frame->nestedCalls <= 0 && frame->capturedCalls <= 0, 1)) return stack;
    // (At the end of a code the index is the one the loop left: there is no instruction to look up.)
    return RunToEndInline<RunAttended>(frame, stack, ended);
}

// The loops' cycle without the end: the caller still has the chunk. (Inlined, as Leave is: a
// call of each at every event costs more than their work when the code is short; `kWhole` inlines
// the run to the end too, for the event runs of a pass, whose frame's index is its pc's already.)
template <bool kWhole = false>
[[gnu::always_inline]] inline void RunLoop(VMFrame* frame, RValue* result, bool indexed = false) {
    uint8_t* stack = reinterpret_cast<uint8_t*>(frame->header);
    g_VM.CurrentVMFrame = frame;
    if constexpr (kWhole) {
        stack = RunEventToEnd(frame, stack);
    } else {
        stack = RunToEnd<RunAttended>(frame, stack, indexed);
    }
    // (Most codes end with nothing to take: that needs no call.)
    if (frame->returnedValue || stack != reinterpret_cast<uint8_t*>(frame->header)) TakeResult(frame, stack, result);
}

// A chunk of the pool's size becomes the spare when there is none (a grown one is freed).
void ReleaseChunk(VMFrame* frame) {
    if (frame->chunkSize == VM_CHUNK_BYTES && g_VM.SpareChunk == nullptr) {
        g_VM.SpareChunk = frame->chunk;
    } else {
        VMStack_GiveChunk(frame->chunk);
    }
    frame->chunk = nullptr;
}

// The chunk for an activation whose arguments and items need `bytes`: the spare or a pooled
// chunk, or a plain block for more than one holds. Null, reported, when no script may have that
// much.
uint8_t* TakeChunk(size_t bytes, int32_t* size) {
    if (bytes <= static_cast<size_t>(VM_CHUNK_BYTES)) {
        *size = VM_CHUNK_BYTES;
        if (uint8_t* spare = g_VM.SpareChunk; spare != nullptr) {
            g_VM.SpareChunk = nullptr;
            return spare;
        }
        return VMStack_TakeChunk();
    }
    size_t rounded = (bytes + VM_CHUNK_GROWTH - 1) / VM_CHUNK_GROWTH * VM_CHUNK_GROWTH + VM_CHUNK_GROWTH;
    if (rounded > VM_MAX_STACK_BYTES) {
        ReportRuntimeError("Stack overflow: the script stack would grow past %zu bytes", VM_MAX_STACK_BYTES);
        return nullptr;
    }
    *size = static_cast<int32_t>(rounded);
    return static_cast<uint8_t*>(MEMORY_ALLOC(rounded));
}

// The slots an activation's locals object holds against the bound, for as long as it runs.
class LocalsHold {
public:
    LocalsHold() = default;
    ~LocalsHold() { VM_DropLocals(m_slots); }
    LocalsHold(const LocalsHold&) = delete;
    LocalsHold& operator=(const LocalsHold&) = delete;
    bool Take(int64_t slots) {
        if (!VM_HoldLocals(slots, nullptr)) return false;
        m_slots = slots;
        return true;
    }

private:
    int64_t m_slots = 0;
};

// What an activation changed and puts back when it ends, normally or through an error.
struct SavedState {
    intptr_t arrayOwner;
    int32_t slotTop; // the locals stack's top
};

// Ends the activation: its argument slots go back to the caller (the slots past the given count
// are released), the chunk goes back and the frame leaves the chain.
[[gnu::always_inline]] inline void Leave(VMFrame* frame, const SavedState& saved, RValue* callerArguments, int32_t given, int32_t slots) {
    VM_PopLocalSlots(frame->slots, VM_LocalSlotCount(frame), saved.slotTop);
    frame->slots = nullptr;
    // The chunk may have grown and moved since the activation began.
    auto* area = reinterpret_cast<RValue*>(frame->chunk + frame->chunkSize - 16 - sizeof(RValue) * static_cast<size_t>(slots));
    if (frame->outer != nullptr) frame->outer->inner = nullptr;
    g_VM.CurrentVMFrame = frame->outer;
    if (given > 0) std::memcpy(static_cast<void*>(callerArguments), area, sizeof(RValue) * static_cast<size_t>(given));
    for (int32_t i = given; i < slots; ++i) RValue_SetUndefined(&area[i]);
    if (frame->header != nullptr && frame->header->tryList != nullptr) VM_FreeTryRecords(frame->header);
    ReleaseChunk(frame);
    g_Access.CurrentArrayOwner = saved.arrayOwner;
    Scratch_Reset();
    --g_VM.VMActivations;
    --g_VM.VMCallDepth;
    KESTLE_PROFILE_END();
    // The locals stack stays while any activation runs: a call of an outer one may keep its
    // (empty) place in it.
    if (g_VM.VMActivations == 0 && g_VM.LocalStack != nullptr) VM_GiveLocalStackBack();
}

// What every activation's frame starts with once its call state is set: its code's arrays, its
// chunk, and no inner activation, pending call, failure, result or locals in slots.
void StartFrame(VMFrame* frame, uint8_t* chunk, int32_t chunkSize) {
    VMFrame_TakeCode(frame);
    frame->inner = nullptr;
    frame->chunk = chunk;
    frame->chunkSize = chunkSize;
    frame->nestedCalls = 0;
    frame->capturedCalls = 0;
    frame->currentPc = 0;
    frame->stackLimit = chunk + VM_STACK_RESERVE;
    frame->failedStack = nullptr;
    frame->instructionStack = nullptr;
    frame->returnedValue = false;
    frame->slots = nullptr;
}

// The header an activation's operands start below, right under its argument area: no caller, no
// try record, nothing to restore. (Field by field: a block fill of a whole header's size costs
// more than the stores.)
VMCallHeader* StartBaseHeader(RValue* area, int32_t argumentCount) {
    auto* full = reinterpret_cast<VMFullCallHeader*>(reinterpret_cast<uint8_t*>(area) - sizeof(VMFullCallHeader));
    full->head = VMCallHeader{.argumentCount = argumentCount};
    full->saved = VMCallSaved{};
    return &full->head;
}

// An activation an error leaves: what the code of every level still holds on the stack is
// released, every script call still pending in it returns (arguments and locals released, static
// bindings undone) and its own locals object goes; the with-blocks it was inside give their
// instance lists back. `Leave` ends it then.
void Abandon(VMFrame* frame) {
    frame->nestedCalls += frame->capturedCalls;
    frame->capturedCalls = 0;
    VM_ReleaseOperands(frame);
    VM_FreeWithBlocks(frame, nullptr);
    while (frame->nestedCalls > 0) VM_Return(frame);
    if (frame->localsFlag == 0 && frame->locals != nullptr) VM_FreeLocals(frame->locals);
}

} // namespace

void VM_ExecLoopFast(VMFrame* frame, RValue* result) {
    RunLoop(frame, result);
    ReleaseChunk(frame);
    if (frame->localsFlag == 0 && frame->locals != nullptr) {
        VM_FreeLocals(frame->locals);
        frame->locals = nullptr;
    }
}

void VM_ExecLoopDebug(VMFrame* frame, RValue* result, bool freeLocals) {
    {
        WordLoopScope words;
        RunLoop(frame, result);
    }
    ReleaseChunk(frame);
    if (freeLocals && frame->localsFlag > 0 && frame->locals != nullptr) {
        VM_FreeLocals(frame->locals);
        frame->locals = nullptr;
    }
}

void VM_Execute(CCode* code, CVObjectBase* self, CVObjectBase* other, RValue* result, CVObjectBase* locals,
                int32_t argumentCount, RValue* arguments) {
    if (code == nullptr || code->m_bytecode == nullptr) return;
    if (g_VM.VMActivations >= VM_MAX_ACTIVATIONS || g_VM.VMCallDepth >= VM_MAX_CALL_DEPTH) {
        // (The report comes back while errors are captured: the activation does not run then.)
        ReportRuntimeError("Recursion too deep: more than %d nested script calls",
                           g_VM.VMActivations >= VM_MAX_ACTIVATIONS ? VM_MAX_ACTIVATIONS : VM_MAX_CALL_DEPTH);
        return;
    }
    VMBuffer* buffer = code->m_bytecode;
    if (buffer->m_stackDepth < 0 && !VM_PrepareCodeOrReport(code, nullptr)) return;
    if (g_scriptTrace) OutputConsole->Output("script = %s\n", code->m_name != nullptr ? code->m_name : "<null>");

    if (argumentCount < 0 || arguments == nullptr) argumentCount = 0;
    const int32_t slots = argumentCount > code->m_arguments ? argumentCount : code->m_arguments;
    const size_t baseBytes = 16 + sizeof(RValue) * static_cast<size_t>(slots) + sizeof(VMFullCallHeader);

    int32_t chunkSize = 0;
    uint8_t* chunk = TakeChunk(baseBytes + static_cast<size_t>(buffer->m_stackDepth) + VM_STACK_RESERVE, &chunkSize);
    if (chunk == nullptr) return;
    VMFrame frame;
    VMFrame_CallState(&frame) = VMCallState{.self = self,
                                            .other = other,
                                            .code = code,
                                            .buffer = buffer,
                                            .pc = code->m_startOffset,
                                            .argumentCount = slots};
    StartFrame(&frame, chunk, chunkSize);

    uint8_t* end = frame.chunk + frame.chunkSize;
    auto* area = reinterpret_cast<RValue*>(end - 16 - sizeof(RValue) * static_cast<size_t>(slots));
    if (argumentCount > 0) std::memcpy(static_cast<void*>(area), arguments, sizeof(RValue) * static_cast<size_t>(argumentCount));
    for (int32_t i = argumentCount; i < slots; ++i) RValue_InitUndefined(&area[i]);
    frame.arguments = area;

    const SavedState saved{g_Access.CurrentArrayOwner, g_VM.LocalStackTop};
    g_Access.CurrentArrayOwner = reinterpret_cast<intptr_t>(self);

    frame.header = StartBaseHeader(area, slots);

    frame.outer = g_VM.CurrentVMFrame;
    if (frame.outer != nullptr) frame.outer->inner = &frame;
    g_VM.CurrentVMFrame = &frame;
    ++g_VM.VMActivations;
    ++g_VM.VMCallDepth;
    KESTLE_PROFILE_BEGIN(PROFILE_CODE, static_cast<uint32_t>(code->m_codeIndex));

    LocalsHold held;
    try {
        if (locals != nullptr) {
            frame.locals = locals;
            frame.localsFlag = 1;
        } else if (held.Take(g_Package.localVariableCount)) {
            // Slots while the locals stack has room (vm_local_slots.h), else the object. Code that
            // names no local takes no slots: its object is made only if something asks for it.
            // (In a package without locals the object holds none, so code naming one keeps it.)
            frame.localsFlag = 1;
            // (Most events' code names no local and runs with no locals stack taken: that case
            // needs no call.)
            if (buffer->m_localSlotCount == 0 && g_VM.LocalStack == nullptr) {
                frame.slots = VM_NoLocalSlots();
                frame.slotBase = 0;
            } else if (g_Package.localVariableCount > 0 || buffer->m_localSlotCount == 0) {
                frame.slots = VM_PushLocalSlots(buffer->m_localSlotCount, &frame.slotBase);
            }
            if (frame.slots == nullptr) {
                frame.locals = CreateLocalsObject(g_Package.localVariableCount);
                frame.localsFlag = 0;
            }
        }
        RunLoop(&frame, result, true);
    } catch (...) {
        Abandon(&frame);
        Leave(&frame, saved, arguments, argumentCount, slots);
        throw;
    }
    if (frame.localsFlag == 0 && frame.locals != nullptr) VM_FreeLocals(frame.locals);
    Leave(&frame, saved, arguments, argumentCount, slots);
}

bool VMEventRuns::Open(CCode* code) {
    if (code == nullptr || (code->m_kind != 1 && code->m_kind != 2) || code->m_bytecode == nullptr ||
        code->m_bytecode->m_size <= 0 || code->m_arguments > 0) {
        return false;
    }
    // Only the outermost code (no activation around it, so no arguments either), and no locals of
    // calls standing: what each run would start from on its own.
    if (g_VM.DebugAttention != 0 || g_scriptTrace || !Code_ExecutionOn() || g_VM.CurrentVMFrame != nullptr ||
        g_VM.VMActivations != 0 || g_VM.LocalStack != nullptr || g_VM.LocalSlots != 0) {
        return false;
    }
    // Code not prepared yet (its first run prepares it, or reports why it cannot run) and code
    // that keeps locals in slots take the general way.
    VMBuffer* buffer = code->m_bytecode;
    if (buffer->m_stackDepth < 0 || buffer->m_localSlotCount != 0 || buffer->m_fastOps == nullptr) return false;
    if (int64_t{g_Package.localVariableCount} * static_cast<int64_t>(sizeof(RValue)) > VM_MAX_LOCALS_BYTES) return false;
    const size_t bytes = 16 + sizeof(VMFullCallHeader) + static_cast<size_t>(buffer->m_stackDepth) + VM_STACK_RESERVE;
    if (bytes > static_cast<size_t>(VM_CHUNK_BYTES)) return false;
    int32_t chunkSize = 0;
    uint8_t* chunk = TakeChunk(bytes, &chunkSize);
    if (chunk == nullptr) return false;

    VMFrame& frame = m_frame;
    VMFrame_CallState(&frame) = VMCallState{.code = code,
                                            .buffer = buffer,
                                            .pc = code->m_startOffset};
    StartFrame(&frame, chunk, chunkSize);
    frame.outer = nullptr;
    auto* area = reinterpret_cast<RValue*>(chunk + chunkSize - 16);
    frame.arguments = area;
    frame.header = StartBaseHeader(area, 0);
    m_header = frame.header;
    m_noSlots = VM_NoLocalSlots();
    m_code = code;
    // The activation counts as one from here until Close, its locals held against the bound.
    m_arrayOwner = g_Access.CurrentArrayOwner;
    m_localSlots = g_Package.localVariableCount;
    ++g_VM.VMActivations;
    ++g_VM.VMCallDepth;
    g_VM.LocalSlots += m_localSlots;
    return true;
}

void VMEventRuns::Close() {
    if (m_code == nullptr) return;
    ReleaseChunk(&m_frame);
    g_Access.CurrentArrayOwner = m_arrayOwner;
    --g_VM.VMActivations;
    --g_VM.VMCallDepth;
    VM_DropLocals(m_localSlots);
    m_code = nullptr;
}

bool VMEventRuns::Run(CCode* code, CVObjectBase* self, CVObjectBase* other, VMNextRun next, void* context) {
    // A kept activation was opened outermost, and every run of it ended as the outermost
    // activation ends (no frame, no locals stack, nothing held but the kept activation's own):
    // only what the code of a run may have switched, or the debugger meanwhile, needs asking
    // again. (Code execution is switched only as the game starts: Open asks it.)
    if (code != m_code || g_VM.DebugAttention != 0 || g_scriptTrace) {
        Close();
        if (!Open(code)) return false;
    }
    // What Code_Execute and VM_Execute do as the code starts, on the kept frame and header.
    ErrorPendingFlag = false;
    VMFrame& frame = m_frame;
    VMCallHeader* header = frame.header;
    VMFrame_CallState(&frame) = VMCallState{.self = self,
                                            .other = other,
                                            .code = code,
                                            .buffer = code->m_bytecode,
                                            .pc = code->m_startOffset,
                                            .localsFlag = 1,
                                            .slotBase = 0};
    VMFrame_TakeCode(&frame, code->m_bytecode, code->m_startOffset);
    frame.currentPc = 0;
    frame.failedStack = nullptr;
    frame.returnedValue = false;
    frame.slots = m_noSlots;
    VMCallSaved* base = VM_HeaderSaved(header);
    base->selfPrototype = nullptr;
    base->localSlots = 0;
    base->slotTop = 0;
    const SavedState saved{m_arrayOwner, g_VM.LocalStackTop};
    m_slotTop = saved.slotTop;
    g_Access.CurrentArrayOwner = reinterpret_cast<intptr_t>(self);
    KESTLE_PROFILE_BEGIN(PROFILE_CODE, static_cast<uint32_t>(code->m_codeIndex));
    if (next != nullptr) {
        m_next = next;
        m_context = context;
        g_VM.NextRuns = this;
        g_VM.NextRunFrame = &frame;
    }
    try {
        // (The result is dropped: a returned value is released where the loop leaves it.)
        RunLoop<true>(&frame, nullptr, true);
    } catch (...) {
        g_VM.NextRuns = nullptr;
        g_VM.NextRunFrame = nullptr;
        Abandon(&frame);
        Leave(&frame, saved, nullptr, 0, 0);
        VM_DropLocals(m_localSlots);
        m_code = nullptr;
        throw;
    }
    g_VM.NextRuns = nullptr;
    g_VM.NextRunFrame = nullptr;
    if (frame.localsFlag == 0 && frame.locals != nullptr) VM_FreeLocals(frame.locals);
    frame.locals = nullptr;
    if (frame.nestedCalls != 0 || frame.chunkSize != VM_CHUNK_BYTES || frame.header != header) {
        // (Not what a run that ended normally leaves: the activation ends as VM_Execute's does.)
        Leave(&frame, saved, nullptr, 0, 0);
        VM_DropLocals(m_localSlots);
        m_code = nullptr;
    } else {
        // Leave, all but the chunk, the count of activations and the locals held, which the
        // next run takes as they stand.
        VM_PopLocalSlots(frame.slots, 0, saved.slotTop);
        frame.slots = nullptr;
        g_VM.CurrentVMFrame = nullptr;
        if (header->tryList != nullptr) VM_FreeTryRecords(header);
        Scratch_Reset();
        KESTLE_PROFILE_END();
        if (g_VM.LocalStack != nullptr) VM_GiveLocalStackBack();
    }
    return true;
}

[[gnu::noinline]] bool VMEventRuns::TakeNextRun(VMFrame* frame) {
    // Only where Run would find the kept activation as it leaves it, and start the next run on
    // it as it stands (the code's end reached with nothing pending, kept or caught; the frame, its
    // chunk and header the kept ones): anything else ends as Run ends it.
    CCode* const code = m_code;
    VMCallHeader* const header = m_header;
    if (frame->capturedCalls > 0 || frame->returnedValue || frame->locals != nullptr || frame->localsFlag != 1 ||
        frame->chunkSize != VM_CHUNK_BYTES || frame->header != header || header->tryList != nullptr ||
        frame->code != code || g_VM.DebugAttention != 0 || g_scriptTrace)
        return false;
    CVObjectBase* const self = m_next(m_context);
    if (self == nullptr) return false;
    // The run ends as Run ends a run on the kept activation...
    g_VM.LocalStackTop = m_slotTop;
    Scratch_Reset();
    KESTLE_PROFILE_END();
    if (g_VM.LocalStack != nullptr) VM_GiveLocalStackBack();
    // ...and the next starts as Run starts one. (The code, its buffer, the locals flag and the
    // argument count are the last run's, as they stand at its end.)
    ErrorPendingFlag = false;
    frame->self = self;
    frame->other = self;
    frame->slots = m_noSlots;
    frame->pc = code->m_startOffset;
    VMFrame_TakeCode(frame, frame->buffer, code->m_startOffset);
    frame->slotBase = 0;
    frame->currentPc = 0;
    frame->failedStack = nullptr;
    VMCallSaved* base = VM_HeaderSaved(header);
    base->selfPrototype = nullptr;
    base->localSlots = 0;
    base->slotTop = 0;
    g_Access.CurrentArrayOwner = reinterpret_cast<intptr_t>(self);
    KESTLE_PROFILE_BEGIN(PROFILE_CODE, static_cast<uint32_t>(code->m_codeIndex));
    return true;
}

bool VM_HoldLocals(int64_t slots, VMFrame* frame) {
    const int64_t bytes = (g_VM.LocalSlots + slots) * static_cast<int64_t>(sizeof(RValue));
    if (slots > 0 && bytes > VM_MAX_LOCALS_BYTES) {
        const auto most = static_cast<long long>(VM_MAX_LOCALS_BYTES);
        if (frame != nullptr) {
            ReportRuntimeErrorInFrame(frame, "Stack overflow: the locals of the running script calls would pass %lld bytes",
                                      most);
        } else {
            ReportRuntimeError("Stack overflow: the locals of the running script calls would pass %lld bytes", most);
        }
        return false;
    }
    g_VM.LocalSlots += slots;
    return true;
}


void VM_SetDebugInterface(bool exists) { g_debugInterface = exists; }
bool VM_HasDebugInterface() { return g_debugInterface; }
void VM_SetScriptTrace(bool on) {
    g_scriptTrace = on;
    VM_ForgetCallees(); // (a traced call is the handler's)
}
bool VM_ScriptTrace() { return g_scriptTrace; }
int32_t VM_CallDepth() { return g_VM.VMCallDepth; }
