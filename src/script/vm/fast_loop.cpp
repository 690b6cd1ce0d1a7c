#include "script/vm/fast_loop.h"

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
#include "script/vm/call_sites.h"
#include "script/vm/fast_forms.h"
#include "script/vm/fast_loop_steps.h"
#include "script/vm/operators/typed_operands.h"
#include "script/vm/register/register_loop.h"
#include "script/vm/register_steps.h"
#include "script/vm/slot_steps.h"
#include "script/vm/step_budget.h"
#include "script/vm/step_operations.h"
#include "script/vm/variable_reference.h"
#include "script/vm/vm_fast_ops.h"
#include "script/vm/vm_execute.h"
#include "script/vm/vm_handlers.h"

using namespace fast_loop;

namespace {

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

} // namespace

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
// (`VMFrame::instructionStack`) before it calls anything that may raise, and the activation's run
// (`RunFast`, vm_execute.cpp) hands that on.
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
[[gnu::noinline]] uint8_t* VM_RunFastLoop(VMFrame* frame, uint8_t* stack) {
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
            if (way == kQuickCallShort) {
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
            if (way != kQuickCallFull && VM_CallerTakesSlotCall(frame)) {
                RValue* slots = nullptr;
                int32_t slotBase = -1;
                if (way == kQuickCallSlotLocals) {
                    // Its locals are slots taken here; where there is no room for them (the stack
                    // of slots, or the bound on the locals of running calls), or the stack of
                    // slots is still to be taken, the handler makes the call.
                    // (Each bound less what the callee takes is the call's: VM_LearnCallSite.)
                    if (g_VM.LocalStack == nullptr || g_VM.LocalStackTop > site.calleeSlotTopLimit ||
                        g_VM.LocalSlots > site.calleeLocalsLimit)
                        goto general;
                }
                KESTLE_CALL_BEGINS();
                if (way == kQuickCallSlotLocals) {
                    slotBase = g_VM.LocalStackTop;
                    slots = VM_PushLocalSlotsAtTop(calleeBuffer->m_localSlotCount);
                    g_VM.LocalSlots += callee->m_locals;
                }
                stack = VM_EnterSlotCall(frame, stack, callee, calleeBuffer, count, slots, slotBase, returnPc);
                KESTLE_TAKE_CODE(calleeBuffer, calleeBuffer->m_size, callee->m_startOffset, site.calleeAt.index);
                KESTLE_DISPATCH();
            }
            if (way == kQuickCallSlotLocals) goto general;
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
                                      kShortPlainCallMarker);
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
                                     returnPc, kSlotPlainCallMarker);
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
