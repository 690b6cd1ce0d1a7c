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

#include "foundation/text/utf8.h"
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
#include "script/vm/register/register_forms.h"
#include "script/vm/register_steps.h"
#include "script/vm/slot_steps.h"
#include "script/vm/step_operations.h"
#include "script/vm/step_budget.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_execute.h"
#include "script/vm/vm_fast_ops.h"
#include "script/vm/vm_handlers.h"

namespace {

// The switch and the forms' stamp, which moves on whenever breakpoints change any bytecode's words
// (never reset: a program built under an older stamp is built again).
struct RegisterFormState {
    int8_t on = -1; // -1: the environment not read yet
    uint32_t stamp = 1;
    RegisterLoopCounts counts;
};
RegisterFormState g_registerForm;

uint8_t PackOperand(const RegisterOperand& operand, std::vector<double>* constants, int32_t* value) {
    *value = operand.index;
    switch (operand.kind) {
    case REG_OPERAND_TEMP:
        return operand.width == 4 ? REG_LOOP_TEMP_INT32 : operand.width == 8 ? REG_LOOP_TEMP_DOUBLE : REG_LOOP_TEMP_VALUE;
    case REG_OPERAND_LOCAL:
        return REG_LOOP_LOCAL;
    case REG_OPERAND_ARGUMENT:
        return REG_LOOP_ARGUMENT;
    case REG_OPERAND_INT32:
        *value = static_cast<int32_t>(operand.constant);
        return REG_LOOP_INT32;
    case REG_OPERAND_DOUBLE:
    case REG_OPERAND_NUMBER:
        *value = static_cast<int32_t>(constants->size());
        constants->push_back(operand.constant);
        return operand.kind == REG_OPERAND_DOUBLE ? REG_LOOP_DOUBLE : REG_LOOP_NUMBER;
    default:
        return REG_LOOP_NONE;
    }
}

// A variable operand as the loop's own kinds name it (place, byte offset); false for an item of
// another kind (an int32 or a double item on the stack).
bool PlaceOperand(const RegisterOperand& operand, RegisterLoopProgram* program, uint8_t* place, int32_t* offset) {
    const auto value = static_cast<int32_t>(sizeof(RValue));
    switch (operand.kind) {
    case REG_OPERAND_TEMP:
        if (operand.width != value) return false;
        *place = REG_LOOP_PLACE_TEMP;
        *offset = -operand.index;
        return true;
    case REG_OPERAND_LOCAL:
        *place = REG_LOOP_PLACE_LOCAL;
        *offset = operand.index * value;
        program->readsLocals = true;
        return true;
    case REG_OPERAND_ARGUMENT:
        *place = REG_LOOP_PLACE_ARGUMENT;
        *offset = operand.index * value;
        if (operand.index >= program->arguments) program->arguments = operand.index + 1;
        return true;
    case REG_OPERAND_INT32:
    case REG_OPERAND_DOUBLE:
    case REG_OPERAND_NUMBER: {
        // (An int32 divisor divides as a number does: the remainder of a whole divisor is the same,
        // and a zero is the handler's either way.)
        RValue number;
        number.real = operand.constant;
        number.flags = 0;
        number.kind = KIND_NUMBER;
        *place = REG_LOOP_PLACE_CONSTANT;
        *offset = static_cast<int32_t>(program->values.size()) * value;
        program->values.push_back(number);
        return true;
    }
    default:
        return false;
    }
}

// The regions of the tolerance (below, within, above) where a comparison of the kind holds.
uint8_t HoldingRegions(uint32_t comparison) {
    switch (comparison) {
    case CMP_LESS:
        return 1;
    case CMP_LESS_EQUAL:
        return 3;
    case CMP_EQUAL:
        return 2;
    case CMP_NOT_EQUAL:
        return 5;
    case CMP_GREATER_EQUAL:
        return 6;
    case CMP_GREATER:
        return 4;
    default:
        return 0;
    }
}

// The op of the loop's own kinds that an operation with two variable operands becomes, or false.
bool OwnKind(const RegisterOp& op, RegisterLoopProgram* program, RegisterLoopOp* packed) {
    uint8_t kind;
    if (op.kind >= REG_ADD && op.kind <= REG_MOD) {
        kind = static_cast<uint8_t>(REG_LOOP_ADD + (op.kind - REG_ADD));
    } else if (op.kind >= REG_ADD_STORE && op.kind <= REG_MOD_STORE) {
        kind = static_cast<uint8_t>(REG_LOOP_ADD_STORE + (op.kind - REG_ADD_STORE));
    } else if (op.kind == REG_SET_BRANCH_TRUE || op.kind == REG_SET_BRANCH_FALSE) {
        kind = REG_LOOP_COMPARE_BRANCH;
    } else {
        return false;
    }
    const RegisterOperand* operands[2] = {&op.a, &op.b};
    for (const RegisterOperand* operand : operands) {
        if (operand->kind == REG_OPERAND_TEMP && operand->width != static_cast<int32_t>(sizeof(RValue))) return false;
        if (operand->kind == REG_OPERAND_NONE) return false;
    }
    const size_t values = program->values.size();
    const int32_t reads = program->arguments;
    const bool locals = program->readsLocals;
    if (!PlaceOperand(op.a, program, &packed->aKind, &packed->a) || !PlaceOperand(op.b, program, &packed->bKind, &packed->b)) {
        program->values.resize(values);
        program->arguments = reads;
        program->readsLocals = locals;
        return false;
    }
    if (op.kind >= REG_ADD_STORE && op.kind <= REG_MOD_STORE) program->readsLocals = true;
    packed->kind = kind;
    packed->sub = 0;
    if (op.a.kind == REG_OPERAND_ARGUMENT || op.b.kind == REG_OPERAND_ARGUMENT) packed->sub |= REG_LOOP_READS_ARGUMENT;
    if (kind == REG_LOOP_COMPARE_BRANCH) {
        const uint8_t holds = HoldingRegions(VM_Subcode(op.operation));
        packed->sub |= op.kind == REG_SET_BRANCH_TRUE ? holds : static_cast<uint8_t>(holds ^ 7);
        if (VM_BranchOffset(op.word) <= 0) packed->sub |= REG_LOOP_LEADS_BACK;
    }
    return true;
}

// Whether the register program runs an instruction of the form by its form on the real stack, one
// op for it alone, where the fast loop's steps take it with the instructions around it: an
// element's read or write and its index, which a loop runs faster in the fast loop's steps (a
// code without a loop runs them a few times a call, and keeps the calls around it in this loop).
bool FormSlowerInALoop(uint8_t form) {
    switch (form) {
    case FAST_LOCAL_INT32:
    case FAST_CONV_NUMBER_INT32:
    case FAST_LOCAL_ELEMENT_PUSH:
    case FAST_LOCAL_ELEMENT_POP:
        return true;
    default:
        return false;
    }
}

// Where a "ret" op finds the value it returns, as the loop's own return takes it (REG_LOOP_RETURN_*):
// the stack's only item, a local's or an argument's pushed right before, a number constant; else
// the handler's.
uint8_t ReturnWay(const RegisterOp& op) {
    const auto value = static_cast<int32_t>(sizeof(RValue));
    if (op.a.kind == REG_OPERAND_TEMP && op.a.width == value && op.a.index == value && op.depth == value)
        return REG_LOOP_RETURN_TOP;
    if (op.depth != 0) return REG_LOOP_RETURN_SLOW;
    if (op.a.kind == REG_OPERAND_LOCAL || op.a.kind == REG_OPERAND_ARGUMENT) return REG_LOOP_RETURN_VARIABLE;
    if (op.a.kind == REG_OPERAND_NUMBER) return REG_LOOP_RETURN_NUMBER;
    return REG_LOOP_RETURN_SLOW;
}

// The constant an op of the own kinds reads as its right operand, where it reads one.
bool RightConstant(const RegisterLoopProgram& program, const RegisterLoopOp& op, double* constant) {
    if (op.bKind != REG_LOOP_PLACE_CONSTANT) return false;
    *constant = program.values[static_cast<size_t>(op.b) / sizeof(RValue)].real;
    return true;
}

// Whether ops k, k + 1 and k + 2 are a local's move to its temporary, an operation of a constant
// into the next temporary (not a comparison's) and an add, sub or mul of the two, in that order,
// into a local.
bool FusesMoveOperate(const std::vector<RegisterLoopOp>& ops, int32_t k) {
    const RegisterLoopOp& move = ops[static_cast<size_t>(k)];
    const RegisterLoopOp& inner = ops[static_cast<size_t>(k) + 1];
    const RegisterLoopOp& outer = ops[static_cast<size_t>(k) + 2];
    return move.kind == REG_MOVE && move.aKind == REG_LOOP_LOCAL && inner.kind >= REG_LOOP_ADD_K &&
           inner.kind <= REG_LOOP_MOD_K && inner.aKind != REG_LOOP_PLACE_TEMP && outer.kind >= REG_LOOP_ADD_STORE && outer.kind <= REG_LOOP_MUL_STORE &&
           outer.aKind == REG_LOOP_PLACE_TEMP && outer.a == -move.destination && outer.bKind == REG_LOOP_PLACE_TEMP &&
           outer.b == -inner.destination;
}

// The own kinds' ops of a constant right operand take their _K kinds; then the pairs that run as
// one op are fused: an operation of a constant into a temporary that a comparison with a constant
// reads next, and a loop's count step with the "b" after it and the comparison it leads to.
void Specialize(RegisterLoopProgram* program) {
    std::vector<RegisterLoopOp>& ops = program->ops;
    for (RegisterLoopOp& op : ops) {
        double constant;
        if (op.kind < REG_LOOP_ADD || op.kind > REG_LOOP_COMPARE_BRANCH || !RightConstant(*program, op, &constant))
            continue;
        if (op.kind == REG_LOOP_MOD || op.kind == REG_LOOP_MOD_STORE) {
            // (A divisor the int32 form divides by: whole, in range, and neither 0 nor -1, by which
            // no int32 remainder is taken, INT32_MIN's trapping: LoopRemainderByWhole.)
            if (!(constant >= INT32_MIN && constant <= INT32_MAX) || constant != std::trunc(constant) || constant == 0 ||
                constant == -1)
                continue;
            op.target = static_cast<int32_t>(constant);
        }
        op.kind = static_cast<uint8_t>(op.kind + (REG_LOOP_ADD_K - REG_LOOP_ADD));
    }
    const auto count = static_cast<int32_t>(ops.size());
    for (int32_t k = 0; k + 1 < count; ++k) {
        RegisterLoopOp& op = ops[static_cast<size_t>(k)];
        const RegisterLoopOp& next = ops[static_cast<size_t>(k) + 1];
        if (k + 2 < count && FusesMoveOperate(ops, k)) {
            const RegisterLoopOp& outer = ops[static_cast<size_t>(k) + 2];
            op.bKind = static_cast<uint8_t>(next.kind - REG_LOOP_ADD_K);
            op.sub = static_cast<uint8_t>(outer.kind - REG_LOOP_ADD_STORE);
            if (k + 3 < count && ops[static_cast<size_t>(k) + 3].kind == REG_BRANCH) op.sub |= REG_LOOP_THEN_BRANCH;
            op.kind = REG_LOOP_MOVE_OPERATE;
            program->readsLocals = true;
            continue;
        }
        double compared = 0;
        if (op.kind >= REG_LOOP_ADD_K && op.kind <= REG_LOOP_MOD_K && next.kind == REG_LOOP_COMPARE_BRANCH_K &&
            next.aKind == REG_LOOP_PLACE_TEMP && next.a == -op.destination && RightConstant(*program, next, &compared) &&
            // (A remainder's fused op takes the difference of a whole remainder and this as no NaN.)
            (op.kind != REG_LOOP_MOD_K || std::isfinite(compared))) {
            op.kind = static_cast<uint8_t>(op.kind + (REG_LOOP_ADD_COMPARE - REG_LOOP_ADD_K));
            continue;
        }
        if ((op.kind != REG_LOOP_ADD_STORE_K && op.kind != REG_LOOP_SUB_STORE_K) || op.aKind != REG_LOOP_PLACE_LOCAL ||
            op.a != op.destination * static_cast<int32_t>(sizeof(RValue)) || next.kind != REG_BRANCH || next.target < 0)
            continue;
        const RegisterLoopOp& test = ops[static_cast<size_t>(next.target)];
        if ((test.kind == REG_LOOP_COMPARE_BRANCH || test.kind == REG_LOOP_COMPARE_BRANCH_K) &&
            test.aKind == REG_LOOP_PLACE_LOCAL && test.a == op.a)
            op.kind = test.kind == REG_LOOP_COMPARE_BRANCH_K
                          ? (op.kind == REG_LOOP_ADD_STORE_K ? REG_LOOP_COUNT_ADD_BOUND_K : REG_LOOP_COUNT_SUB_BOUND_K)
                          : (op.kind == REG_LOOP_ADD_STORE_K ? REG_LOOP_COUNT_ADD : REG_LOOP_COUNT_SUB);
    }
}

// Whether the `count` ops before the call at `k` are the moves of all its arguments, each of a
// local, an argument or a number (a value holding no reference, or the move's handler), in the
// order of the pushes: the last argument's first, each one value below the one before (the call
// op writes them so, down from the last argument's place).
bool MovesAllArguments(const std::vector<RegisterLoopOp>& ops, int32_t k, int32_t count) {
    const RegisterLoopOp& call = ops[static_cast<size_t>(k)];
    if (count < 1 || count > REG_LOOP_MOST_ARGUMENT_MOVES || k < count) return false;
    const auto value = static_cast<int32_t>(sizeof(RValue));
    for (int32_t j = k - count; j < k; ++j) {
        const RegisterLoopOp& move = ops[static_cast<size_t>(j)];
        if (move.kind != REG_MOVE ||
            (move.aKind != REG_LOOP_LOCAL && move.aKind != REG_LOOP_ARGUMENT && move.aKind != REG_LOOP_NUMBER))
            return false;
        // (Argument i lies i values above the call's items, the first of them at its depth.)
        if (call.depth - move.destination != value * (k - 1 - j)) return false;
    }
    return true;
}

// The moves of a call's arguments run with the call as one op (REG_LOOP_CALL_ARGUMENTS); a call
// of none is REG_LOOP_CALL_PLAIN.
void FuseCallArguments(RegisterLoopProgram* program) {
    std::vector<RegisterLoopOp>& ops = program->ops;
    const auto count = static_cast<int32_t>(ops.size());
    for (int32_t k = 0; k < count; ++k) {
        RegisterLoopOp& call = ops[static_cast<size_t>(k)];
        if (call.kind == REG_CALL_SCRIPT && call.b == 0) call.kind = REG_LOOP_CALL_PLAIN;
        if (call.kind != REG_CALL_SCRIPT || !MovesAllArguments(ops, k, call.b)) continue;
        // Each move's value by its place and offset, as the own kinds name their operands (in its
        // `bKind` and `b`, which a move leaves unused): the program then needs the arguments and
        // the slots they read, which the loop checks as it enters a call's code, not at each move.
        for (int32_t j = k - call.b; j < k; ++j) {
            RegisterLoopOp& move = ops[static_cast<size_t>(j)];
            PlaceOperand(program->full.ops[static_cast<size_t>(j)].a, program, &move.bKind, &move.b);
        }
        RegisterLoopOp& head = ops[static_cast<size_t>(k - call.b)];
        head.kind = REG_LOOP_CALL_ARGUMENTS;
        head.target = call.b;
        head.sub = 0;
        for (int32_t j = k - call.b; j < k; ++j) {
            if (program->full.ops[static_cast<size_t>(j)].a.kind == REG_OPERAND_ARGUMENT)
                head.sub = REG_LOOP_READS_ARGUMENT;
        }
    }
}

// Whether the built-in of the index is string_length (its routine: the table can be changed).
bool IsStringLength(int32_t index) {
    const BuiltinFunction* const record = Function_GetRecord(index);
    return record != nullptr && record->routine == F_StringLength;
}

// A local's push and the call of string_length on it after it, the call taking that item alone,
// run as one (REG_LOOP_STRING_LENGTH), the move's `b` the built-in's index.
void FuseStringLengths(const VMBuffer* buffer, RegisterLoopProgram* program) {
    std::vector<RegisterLoopOp>& ops = program->ops;
    for (size_t k = 0; k + 1 < ops.size(); ++k) {
        RegisterLoopOp& move = ops[k];
        const RegisterLoopOp& call = ops[k + 1];
        if (move.kind != REG_MOVE || move.aKind != REG_LOOP_LOCAL || move.resume != move.instruction ||
            call.kind != REG_LOOP_CALL_BUILTIN || call.resume != call.instruction ||
            call.instruction != move.instruction + 1 || call.depth != move.destination)
            continue;
        const uint8_t* const at = buffer->m_data + call.a;
        const uint32_t word = VM_ReadWord(at);
        const auto index = static_cast<int32_t>(VM_ReadWord(at + 4));
        if ((word & 0xFFFF) != 1 || !IsStringLength(index)) continue;
        move.kind = REG_LOOP_STRING_LENGTH;
        move.b = index;
    }
}

// The length string_length gives of the local's value, written as its call's result at `result`
// (the call's item), where the local holds a string with its text, the built-in is still that
// routine and the profiler records no call (LoopRecordedStringLength); false, with nothing written,
// where the move and the call are to run as their own. (The call would leave nothing else changed:
// it raises nothing on a string, and what it sets around the routine it puts back.)
[[gnu::noinline]] bool LoopStringLength(VMFrame* frame, const RValue* local, int32_t index, uint8_t* result) {
    const RefString* string;
    if (RValue_Kind(local) != KIND_STRING || (string = local->str) == nullptr || string->text == nullptr ||
        VM_ProfilingCalls() || !IsStringLength(index))
        return false;
    g_VM.CurrentVMFrame = frame;
    VM_StoreNumber(result, Utf8_LengthOfBytes(string->text, static_cast<size_t>(string->length)));
    return true;
}

// The same while the profiler records calls: the call's record opened and closed around the length
// as the call's handler opens it around the routine.
[[gnu::noinline, gnu::cold]] bool LoopRecordedStringLength(VMFrame* frame, const RValue* local, int32_t index,
                                                           uint8_t* result) {
    const RefString* string;
    if (!VM_ProfilingCalls() || RValue_Kind(local) != KIND_STRING || (string = local->str) == nullptr ||
        string->text == nullptr || !IsStringLength(index))
        return false;
    g_VM.CurrentVMFrame = frame;
    CProfiler::Begin(PROFILE_BUILTIN, static_cast<uint32_t>(index));
    VM_StoreNumber(result, Utf8_LengthOfBytes(string->text, static_cast<size_t>(string->length)));
    Profiler_LeaveIfActive();
    return true;
}

// A store whose value or local holds a string (the local's old value released, an item's reference
// moved in, a local's taken again), as the push's and the store's own forms would make it: false,
// with nothing changed, where either holds another reference, the value is not set or not a
// local's or an item's, or the call keeps its locals in their object (the handlers' then).
[[gnu::noinline]] bool LoopStoreString(VMFrame* frame, const RegisterLoopOp* op, uint8_t* base) {
    const auto plainOrString = [](uint32_t kind) {
        return !RValue_HoldsReference(kind) || (kind & RVALUE_KIND_MASK) == KIND_STRING;
    };
    RValue* const slots = frame->slots;
    if (slots == nullptr || !plainOrString(slots[op->destination].kind)) return false;
    RValue value;
    if (op->aKind == REG_LOOP_TEMP_VALUE) {
        value = VM_Load<RValue>(base - op->a);
        if (!plainOrString(value.kind)) return false;
    } else if (op->aKind == REG_LOOP_LOCAL) {
        value = slots[op->a];
        if (RValue_Kind(&value) == KIND_UNSET || !plainOrString(value.kind)) return false;
        if (RValue_HoldsReference(value.kind)) RValue_CopyRef(&value, &slots[op->a]);
    } else {
        return false;
    }
    RValue* const slot = &slots[op->destination];
    if (RValue_HoldsReference(slot->kind)) RValue_Free(slot);
    *slot = value;
    return true;
}

// An operation into the stack's only item and the return of it run as one (REG_LOOP_OPERATE_RETURN).
void FuseReturns(RegisterLoopProgram* program) {
    std::vector<RegisterLoopOp>& ops = program->ops;
    const auto value = static_cast<int32_t>(sizeof(RValue));
    for (size_t k = 0; k + 1 < ops.size(); ++k) {
        RegisterLoopOp& op = ops[k];
        if (op.kind < REG_LOOP_ADD || op.kind > REG_LOOP_MUL || ops[k + 1].kind != REG_LOOP_RET_TOP ||
            op.destination != value)
            continue;
        op.sub = static_cast<uint8_t>((op.sub & REG_LOOP_READS_ARGUMENT) | (op.kind - REG_LOOP_ADD));
        op.kind = op.kind == REG_LOOP_ADD   ? REG_LOOP_OPERATE_RETURN
                  : op.kind == REG_LOOP_SUB ? REG_LOOP_OPERATE_RETURN_SUB
                                            : REG_LOOP_OPERATE_RETURN_MUL;
    }
}

// An add, sub or mul stored into a local, or into a temporary, and the operation returned after it
// that reads that local or temporary as its left operand run as one (REG_LOOP_ADD_STORE_RETURN..,
// REG_LOOP_ADD_TEMP_RETURN..).
void FuseStoreReturns(RegisterLoopProgram* program) {
    std::vector<RegisterLoopOp>& ops = program->ops;
    const auto value = static_cast<int32_t>(sizeof(RValue));
    for (size_t k = 0; k + 1 < ops.size(); ++k) {
        RegisterLoopOp& op = ops[k];
        const RegisterLoopOp& next = ops[k + 1];
        if (next.kind != REG_LOOP_OPERATE_RETURN && next.kind != REG_LOOP_OPERATE_RETURN_SUB &&
            next.kind != REG_LOOP_OPERATE_RETURN_MUL)
            continue;
        const bool stored = op.kind >= REG_LOOP_ADD_STORE && op.kind <= REG_LOOP_MUL_STORE;
        if (stored || (op.kind >= REG_LOOP_ADD_STORE_K && op.kind <= REG_LOOP_MUL_STORE_K)) {
            const int32_t operation = op.kind - (stored ? REG_LOOP_ADD_STORE : REG_LOOP_ADD_STORE_K);
            if (next.aKind == REG_LOOP_PLACE_LOCAL && next.a == op.destination * value)
                op.kind = static_cast<uint8_t>(REG_LOOP_ADD_STORE_RETURN + operation);
        } else if ((op.kind >= REG_LOOP_ADD && op.kind <= REG_LOOP_MUL) ||
                   (op.kind >= REG_LOOP_ADD_K && op.kind <= REG_LOOP_MUL_K)) {
            // (Not where the op returned reads the temporary twice: it is written only where that
            // op goes on as its own.)
            const int32_t operation = op.kind >= REG_LOOP_ADD_K ? op.kind - REG_LOOP_ADD_K : op.kind - REG_LOOP_ADD;
            if (next.aKind == REG_LOOP_PLACE_TEMP && next.a == -op.destination &&
                (next.bKind != REG_LOOP_PLACE_TEMP || next.b != next.a))
                op.kind = static_cast<uint8_t>(REG_LOOP_ADD_TEMP_RETURN + operation);
        }
    }
}

// An add, sub or mul into the temporary that is the only argument of the script call after it runs
// with the call as one (REG_LOOP_ADD_CALL.., a constant's REG_LOOP_ADD_CALL_K..): `return f(n - 1);`.
// (Argument 0 lies at the call's items, its depth below the code's starting stack pointer.)
void FuseOperationCalls(RegisterLoopProgram* program) {
    std::vector<RegisterLoopOp>& ops = program->ops;
    for (size_t k = 0; k + 1 < ops.size(); ++k) {
        RegisterLoopOp& op = ops[k];
        const RegisterLoopOp& call = ops[k + 1];
        if (call.kind != REG_CALL_SCRIPT || call.b != 1 || call.resume != call.instruction || op.destination != call.depth)
            continue;
        if (op.kind >= REG_LOOP_ADD && op.kind <= REG_LOOP_MUL) {
            op.kind = static_cast<uint8_t>(REG_LOOP_ADD_CALL + (op.kind - REG_LOOP_ADD));
        } else if (op.kind >= REG_LOOP_ADD_K && op.kind <= REG_LOOP_MUL_K) {
            op.kind = static_cast<uint8_t>(REG_LOOP_ADD_CALL_K + (op.kind - REG_LOOP_ADD_K));
        }
    }
}

// A member update (REG_MEMBER_UPDATE) as the loop's op of its operation (REG_LOOP_MEMBER_ADD..): its
// struct and its right operand by place, its members kept in an access of its own.
bool PackMemberUpdate(const RegisterOp& op, RegisterLoopProgram* program, RegisterLoopOp* packed) {
    const uint8_t opcode = VM_OpcodeByte(op.operation);
    if (opcode != OP_ADD && opcode != OP_SUB && opcode != OP_MUL) return false;
    if (!PlaceOperand(op.a, program, &packed->aKind, &packed->a) || !PlaceOperand(op.b, program, &packed->bKind, &packed->b))
        return false;
    packed->kind = opcode == OP_ADD ? REG_LOOP_MEMBER_ADD : opcode == OP_SUB ? REG_LOOP_MEMBER_SUB : REG_LOOP_MEMBER_MUL;
    packed->sub = 0;
    if (op.a.kind == REG_OPERAND_ARGUMENT || op.b.kind == REG_OPERAND_ARGUMENT) packed->sub |= REG_LOOP_READS_ARGUMENT;
    RegisterMemberAccess access;
    access.left.id = op.destinationId;
    if (op.target >= 0) {
        packed->sub |= REG_LOOP_RIGHT_MEMBER;
        access.right.id = op.target;
    }
    packed->destination = static_cast<int32_t>(program->members.size());
    packed->target = -1;
    program->members.push_back(access);
    return true;
}

// Whether an op is the mark of a step the fast loop runs whole (register_program.h).
bool StepMarkOp(const RegisterOp& op) { return op.kind == REG_HANDLER && VM_RegisterStepMark(static_cast<uint8_t>(op.operation)); }

// Translates and packs; false where the code is refused.
bool BuildLoopProgram(const VMBuffer* buffer, int32_t start, RegisterLoopProgram* program) {
    if (buffer->m_fastOps == nullptr || buffer->m_stackLayouts == nullptr) return false;
    // A code with a loop (a branch back) of which the program would run an element's access op by
    // op runs faster in the fast loop: it gets no program. (Found before the translation, which
    // would take longer: an instruction the stack check reached is one the program accounts for.)
    // (The instructions of a marked step are the fast loop's or the chain's: the scan skips them.
    // A loop is the pcs from a branch back's target to the branch.)
    const int32_t instructions = buffer->m_stackLayouts->instructions;
    const bool chains = VM_RegisterMarksChains(buffer, instructions);
    std::vector<std::pair<int32_t, int32_t>> loops;
    std::vector<int32_t> slower; // the pcs of element accesses the program would run op by op
    int32_t offset = 0;
    int32_t stepEnd = 0;
    for (int32_t i = 0; i < instructions; ++i) {
        const uint32_t word = Breakpoint_CodeWord(buffer->m_data + offset);
        if (VM_StackBefore(buffer->m_stackLayouts, i) >= 0) {
            const uint8_t form = buffer->m_fastOps[i];
            // (Where chains are marked, a step of slots alone that keeps another form, an element
            // write of a constant, is the chains' too.)
            if ((VM_RegisterStepMark(form) && (form != FAST_STEP_CHAIN || chains)) ||
                (chains && form == FAST_CONSTANT_VARIABLE && buffer->m_registerSteps[i].slotCode != 0)) {
                if (buffer->m_registerSteps == nullptr) return false;
                stepEnd = std::max(stepEnd, i + static_cast<int32_t>(buffer->m_registerSteps[i].span));
            } else if (i >= stepEnd) {
                if (FormSlowerInALoop(form)) slower.push_back(offset);
            }
            const uint8_t opcode = VM_OpcodeByte(word);
            if ((opcode == OP_B || opcode == OP_BT || opcode == OP_BF) && VM_BranchOffset(word) <= 0)
                loops.emplace_back(static_cast<int32_t>(VM_BranchTarget(static_cast<uint32_t>(offset), word)), offset);
        }
        offset += static_cast<int32_t>(VM_InstructionLength(word));
    }
    for (const int32_t pc : slower) {
        for (const auto& [top, back] : loops)
            if (pc >= top && pc <= back) return false;
    }
    if (VM_TranslateRegisterProgram(buffer, start, &program->full) != RegisterRefusal::NONE) return false;
    const RegisterProgram& full = program->full;
    const auto count = static_cast<int32_t>(full.roleOf.size());
    program->start = start;
    program->stamp = g_registerForm.stamp;
    program->ops.clear();
    program->calls.clear();
    program->profiledCalls.clear();
    program->members.clear();
    program->constants.clear();
    program->values.clear();
    program->arguments = 0;
    program->readsLocals = false;
    program->localSlots = buffer->m_localSlotCount;
    program->pcOf.clear();
    for (int32_t at = 0; at < buffer->m_size; at += static_cast<int32_t>(VM_InstructionLength(Breakpoint_CodeWord(buffer->m_data + at))))
        program->pcOf.push_back(at);
    program->pcOf.push_back(buffer->m_size);
    program->entryOf.assign(static_cast<size_t>(count) + 1, -1);
    program->own.assign(static_cast<size_t>(count), FAST_NONE);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* at = buffer->m_data + program->pcOf[static_cast<size_t>(i)];
        const uint32_t word = VM_ReadWord(at);
        if (word < 0xFF000000u) program->own[static_cast<size_t>(i)] = VM_ChooseFastOp(word, at + 4);
    }
    for (const RegisterOp& op : full.ops) {
        RegisterLoopOp packed{};
        packed.kind = op.kind;
        packed.aKind = PackOperand(op.a, &program->constants, &packed.a);
        packed.bKind = PackOperand(op.b, &program->constants, &packed.b);
        packed.destination = op.destination;
        packed.target = op.target;
        packed.resume = op.resumeInstruction;
        packed.depth = op.depth;
        packed.instruction = op.instruction;
        if (op.kind == REG_SET || op.kind == REG_SET_BRANCH_TRUE || op.kind == REG_SET_BRANCH_FALSE)
            packed.sub = static_cast<uint8_t>(VM_Subcode(op.operation));
        if (op.kind == REG_HANDLER) packed.sub = static_cast<uint8_t>(op.operation);
        if (op.kind == REG_BRANCH || op.kind == REG_BRANCH_TRUE || op.kind == REG_BRANCH_FALSE)
            packed.sub = VM_BranchOffset(op.word) <= 0 ? 1 : 0;
        if (op.kind == REG_SET_BRANCH_TRUE || op.kind == REG_SET_BRANCH_FALSE)
            packed.sub = static_cast<uint8_t>(packed.sub | (VM_BranchOffset(op.word) <= 0 ? 0x80 : 0));
        OwnKind(op, program, &packed);
        if (op.kind == REG_CALL_SCRIPT) {
            // The call's byte offset, and whether the op after it is where its return goes on (the
            // result where that op finds it): the loop keeps that op for the return.
            packed.a = program->pcOf[static_cast<size_t>(op.instruction)];
            packed.b = static_cast<int32_t>(op.word & 0xFFFF);
            packed.target = static_cast<int32_t>(program->calls.size());
            program->calls.emplace_back();
            program->profiledCalls.emplace_back();
            const size_t next = static_cast<size_t>(&op - full.ops.data()) + 1;
            packed.sub = next < full.ops.size() && full.ops[next].resumeInstruction == op.instruction + 1 &&
                                 full.ops[next].depth == op.destination
                             ? REG_LOOP_RESUMES_AFTER
                             : 0;
        }
        if (op.kind == REG_HANDLER && op.operation == 0 && op.resumeInstruction == op.instruction) {
            const int32_t pc = program->pcOf[static_cast<size_t>(op.instruction)];
            const uint8_t* const at = buffer->m_data + pc;
            const uint8_t own = program->own[static_cast<size_t>(op.instruction)];
            if (VM_ReadWord(at) < 0xFF000000u && VM_ChooseHandler(VM_ReadWord(at), at + 4) == VM_CallBuiltin) {
                packed.kind = REG_LOOP_CALL_BUILTIN;
                packed.a = pc;
                packed.b = program->pcOf[static_cast<size_t>(op.instruction) + 1];
            } else if (VM_ReadWord(at) < 0xFF000000u && (own == FAST_NONE || own == FAST_PUSH_SELF) &&
                       &op + 1 != full.ops.data() + full.ops.size()) {
                // (Not the last op, "ret.i" say: the op after it is read where the code goes on.)
                packed.kind = REG_LOOP_HANDLER_CALL;
                packed.a = pc;
                packed.b = program->pcOf[static_cast<size_t>(op.instruction) + 1];
            }
        }
        if (op.kind == REG_HANDLER && op.operation == FAST_STRING_APPEND_STEP && buffer->m_stringAt != nullptr) {
            // (The constant's shared string by the word of its operand: the buffer's strings are
            // its pre-decoded arrays', which the program goes with.)
            const VMRegisterStep& step = buffer->m_registerSteps[op.resumeInstruction];
            packed.kind = REG_LOOP_APPEND;
            packed.a = step.left;
            packed.b = (program->pcOf[static_cast<size_t>(op.resumeInstruction)] + step.right) / 4;
        }
        if (op.kind == REG_HANDLER && (op.operation == FAST_SELF_FIELD_STEP || op.operation == FAST_SELF_VARIABLE_STEP)) {
            // (Inside a loop, a step of slots alone rides in the loop's chain from its mark.)
            const int32_t pc = program->pcOf[static_cast<size_t>(op.instruction)];
            const bool looped = std::any_of(loops.begin(), loops.end(),
                                            [pc](const auto& loop) { return pc >= loop.first && pc <= loop.second; });
            if (!looped || buffer->m_registerSteps[op.instruction].slotCode == 0) {
                packed.kind = REG_LOOP_SELF_UPDATE;
                packed.a = pc;
            }
        }
        if (op.kind == REG_HANDLER && op.operation == FAST_SELF_FIELD_BRANCH) {
            // (The translator marks it only where the field's push, the constant and the
            // comparison fused with its branch follow it unjoined: SelfFieldBranchApart.)
            const size_t k = static_cast<size_t>(&op - full.ops.data());
            const int32_t i = op.instruction;
            const VMRegisterStep& step = buffer->m_registerSteps[i];
            if (k + 3 >= full.ops.size() || full.ops[k + 1].kind != REG_HANDLER || full.ops[k + 1].instruction != i ||
                (full.ops[k + 2].kind != REG_SET_BRANCH_TRUE && full.ops[k + 2].kind != REG_SET_BRANCH_FALSE) ||
                full.ops[k + 2].instruction != i + 3 || step.constant != std::trunc(step.constant) ||
                !(std::fabs(step.constant) <= INT32_MAX))
                return false;
            const uint8_t holds = HoldingRegions(VM_Subcode(step.operation));
            packed.kind = REG_LOOP_SELF_FIELD_BRANCH;
            packed.a = (program->pcOf[static_cast<size_t>(i)] + 4) >> 2;
            packed.b = static_cast<int32_t>(k) + 3;
            packed.destination = static_cast<int32_t>(step.constant);
            packed.target = full.ops[k + 2].target;
            packed.sub = step.branchWhenTrue ? holds : static_cast<uint8_t>(holds ^ 7);
            if (step.backward) packed.sub |= REG_LOOP_LEADS_BACK;
        }
        if (op.kind == REG_MEMBER_UPDATE && !PackMemberUpdate(op, program, &packed)) return false;
        if (op.kind == REG_STORE && packed.aKind == REG_LOOP_TEMP_VALUE && packed.bKind == REG_LOOP_NONE &&
            packed.a == packed.depth)
            packed.sub = REG_LOOP_STORES_TOP;
        if (op.kind == REG_RETURN) {
            packed.sub = ReturnWay(op);
            if (packed.sub == REG_LOOP_RETURN_TOP) packed.kind = REG_LOOP_RET_TOP;
            if (packed.sub == REG_LOOP_RETURN_VARIABLE) packed.kind = REG_LOOP_RET_VARIABLE;
        }
        // (A step's mark is reached by the ops before it and by branches, and by the entry map
        // only as below.)
        auto& entry = program->entryOf[static_cast<size_t>(op.resumeInstruction)];
        if (entry < 0 && !StepMarkOp(op)) entry = static_cast<int32_t>(program->ops.size());
        program->ops.push_back(packed);
    }
    // Where the code goes on at a marked step (a chain stopped before it, a slow path or a call's
    // return left the pc there): a step of slots alone goes on at its mark, which runs it (and the
    // steps after it) in the slot steps' loop; any other step the fast loop takes, whole: no op
    // resumes there. A mark is followed by the op that resumes at its own instruction (its loop
    // label's test of the next op's resume cannot mistake it): where the mark took no step, or its
    // chain came back to it (to the branch that pumps the window messages), the code goes on
    // there, by the ops standing for the step's instructions.
    for (size_t k = 0; k < full.ops.size(); ++k) {
        if (!StepMarkOp(full.ops[k])) continue;
        const int32_t instruction = full.ops[k].instruction;
        if (k + 1 >= full.ops.size() || full.ops[k + 1].resumeInstruction != instruction) return false;
        program->entryOf[static_cast<size_t>(instruction)] =
            buffer->m_registerSteps[instruction].slotCode != 0 ? static_cast<int32_t>(k) : -1;
    }
    // A self update's op goes on at the op that resumes after the step, which leaves the stack as
    // it found it; where none does, it is the mark it stands for.
    for (size_t k = 0; k < program->ops.size(); ++k) {
        RegisterLoopOp& op = program->ops[k];
        if (op.kind != REG_LOOP_SELF_UPDATE) continue;
        const int32_t after = op.instruction + buffer->m_registerSteps[op.instruction].span;
        const int32_t at = after <= count ? program->entryOf[static_cast<size_t>(after)] : -1;
        if (at >= 0 && program->ops[static_cast<size_t>(at)].depth == op.depth) {
            op.target = at;
            program->entryOf[static_cast<size_t>(op.instruction)] = static_cast<int32_t>(k);
        } else {
            op.kind = REG_HANDLER;
        }
    }
    Specialize(program);
    FuseCallArguments(program);
    FuseReturns(program);
    FuseStoreReturns(program);
    FuseOperationCalls(program);
    FuseStringLengths(buffer, program);
    program->first = full.entry;
    program->firstOp = program->ops.data() + program->first;
    return true;
}

// An operand as a number; false where it is none (or not there: the handler says what).
[[gnu::always_inline]] inline bool LoopNumber(const VMFrame* frame, const uint8_t* base, const double* constants,
                                              uint8_t kind, int32_t value, double* out) {
    const RValue* item;
    switch (kind) {
    case REG_LOOP_TEMP_VALUE:
        if ((VM_Load<uint32_t>(base - value + 12) & RVALUE_KIND_MASK) != KIND_NUMBER) return false;
        *out = VM_Load<double>(base - value);
        return true;
    case REG_LOOP_TEMP_INT32:
        *out = VM_Load<int32_t>(base - value);
        return true;
    case REG_LOOP_TEMP_DOUBLE:
        *out = VM_Load<double>(base - value);
        return true;
    case REG_LOOP_LOCAL:
        if (frame->slots == nullptr) return false;
        item = &frame->slots[value];
        break;
    case REG_LOOP_ARGUMENT:
        if (value >= frame->argumentCount) return false;
        item = &frame->arguments[value];
        // What the general read clears for its own use.
        AccessState_ReadFound();
        break;
    case REG_LOOP_INT32:
        *out = value;
        return true;
    default:
        *out = constants[value];
        return true;
    }
    if (RValue_Kind(item) != KIND_NUMBER) return false;
    *out = item->real;
    return true;
}

// The plain value (set, holding no reference) that a local's or an argument's push would copy;
// null where the push's handler must run.
[[gnu::always_inline]] inline const RValue* LoopPlainValue(const VMFrame* frame, uint8_t kind, int32_t value) {
    const RValue* item;
    if (kind == REG_LOOP_LOCAL) {
        if (frame->slots == nullptr) return nullptr;
        item = &frame->slots[value];
    } else {
        if (value >= frame->argumentCount) return nullptr;
        item = &frame->arguments[value];
    }
    if (RValue_Kind(item) == KIND_UNSET || RValue_HoldsReference(item->kind)) return nullptr;
    if (kind == REG_LOOP_ARGUMENT) {
        AccessState_ReadFound();
    }
    return item;
}

// A pushed operand written to its temporary as its push (and conversion) would write it; false
// where its handler must.
[[gnu::always_inline]] inline bool LoopMove(const VMFrame* frame, uint8_t* at, const double* constants, uint8_t kind,
                                            int32_t value) {
    switch (kind) {
    case REG_LOOP_INT32:
        VM_Store<int32_t>(at, value);
        return true;
    case REG_LOOP_DOUBLE:
        VM_Store<double>(at, constants[value]);
        return true;
    case REG_LOOP_NUMBER:
        VM_StoreNumber(at, constants[value]);
        return true;
    case REG_LOOP_LOCAL:
    case REG_LOOP_ARGUMENT:
        if (const RValue* item = LoopPlainValue(frame, kind, value)) {
            std::memcpy(at, item, sizeof(RValue));
            return true;
        }
        return false;
    default:
        return false;
    }
}

// The local slot a number result goes into, where it holds no reference; null where the store's
// handler must run.
[[gnu::always_inline]] inline RValue* LoopNumberSlot(const VMFrame* frame, int32_t slot) {
    if (frame->slots == nullptr) return nullptr;
    RValue* local = &frame->slots[slot];
    return RValue_HoldsReference(local->kind) ? nullptr : local;
}

// The remainder of "mod" by a whole int32 divisor other than 0 and -1 (the _K kinds' divisor,
// Specialize): VM_RemainderByWhole without its test of INT32_MIN, which only a divisor of -1 makes
// trap. (INT32_MIN's own double converts to it and back; every other value out of range converts
// to it and does not come back.)
[[gnu::always_inline]] inline double LoopRemainderByWhole(double dividend, int32_t divisor) {
#if defined(__SSE2__)
    const int32_t whole = _mm_cvttsd_si32(_mm_set_sd(dividend));
    if (static_cast<double>(whole) == dividend) return VM_Int32Remainder(whole, divisor, dividend);
    return VM_RealRemainderWide(dividend, static_cast<double>(divisor));
#else
    return VM_RemainderByWhole(dividend, divisor);
#endif
}

// Whether a comparison's branch is taken, `regions` the regions of the tolerance it is taken in
// (bit 0 below it, 1 within, 2 above: HoldingRegions) and `d` the difference, no NaN. (A branch
// for each region rather than their index's sum: a loop's test falls in one region most rounds,
// found by one comparison.)
[[gnu::always_inline]] inline bool LoopTaken(uint32_t regions, double d, const StepTolerance& tolerance) {
    if (d < tolerance.below) return (regions & 1) != 0;
    if (d > tolerance.epsilon) return (regions & 4) != 0;
    return (regions & 2) != 0;
}

// A number stored as a whole value by one store of its 16 bytes, its flags and kind (0) the upper
// half: a read of the whole value after it (the next call's move of that local as its argument, a
// loop's counter read back the next round) then takes it from that store, where the halves' two
// stores would make it wait until both had reached the cache.
[[gnu::always_inline]] inline void LoopStoreNumber(void* at, double number) {
#if defined(__SSE2__)
    static_assert(KIND_NUMBER == 0 && offsetof(RValue, flags) == 8 && offsetof(RValue, kind) == 12 &&
                      sizeof(RValue) == 16,
                  "a number's value is its double and eight zero bytes");
    _mm_storeu_pd(static_cast<double*>(at), _mm_set_sd(number));
#else
    VM_StoreNumber(static_cast<uint8_t*>(at), number);
#endif
}

// The callee's `count` locals' slots, unset, pushed on the locals stack at its top `top` (the call
// checked that the stack is taken and has room). Inline, unlike VM_PushLocalSlotsAtTop, which the
// loop would call out to, keeping its registers across the call: a script keeps few locals, one
// the commonest.
[[gnu::always_inline]] inline RValue* LoopPushSlots(int32_t top, int32_t count) {
    RValue* const slots = g_VM.LocalStack + top;
    if (__builtin_expect(count == 1, 1)) {
#if defined(__SSE2__)
        // (Unset in one store of 16 bytes: its value and flags zero, its kind's word.)
        static_assert(offsetof(RValue, kind) == 12 && sizeof(RValue) == 16, "an unset value's kind in its last word");
        _mm_storeu_si128(reinterpret_cast<__m128i*>(slots), _mm_set_epi32(static_cast<int>(KIND_UNSET), 0, 0, 0));
#else
        RValue_InitUnset(&slots[0]);
#endif
    } else {
        for (int32_t i = 0; i < count; ++i) RValue_InitUnset(&slots[i]);
    }
    g_VM.LocalStackTop = top + count;
    return slots;
}

} // namespace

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
    if (!BuildLoopProgram(buffer, start, program)) {
        delete program;
        program = nullptr;
    }
    buffer->m_registerProgram = program;
}

void VM_FreeRegisterLoop(VMBuffer* buffer) {
    delete buffer->m_registerProgram;
    buffer->m_registerProgram = nullptr;
}

namespace {

// Whether a count step's "b" and the comparison at its target go apart, each as its own op: where
// the branch count after both pumps the window messages, or (budget) where either is a step the
// budget counts.
[[gnu::always_inline]] inline bool LoopCountApart(uint32_t branches, const RegisterLoopOp* op,
                                                   const RegisterLoopOp* ops) {
    bool apart = ((branches + 2) & 0xFFE) == 0;
#if defined(KESTLE_STEP_BUDGET)
    apart = apart || op->sub != 0 || (ops[op->target].sub & REG_LOOP_LEADS_BACK) != 0;
#else
    (void)op;
    (void)ops;
#endif
    return apart;
}

// Whether the innermost call (`header`'s) is a plain short or slot call's that opened no try block,
// which the loop returns from as it does from the others VM_IsQuickReturn lets through.
[[gnu::always_inline]] inline bool LoopPlainReturn(const VMCallHeader* header) {
    return VM_IsPlainSlotReturn(header) || VM_IsPlainShortReturn(header);
}

// A kept return point's way (the marker its call wrote): a short or a slot call's, plain or not.
// (Its bits: a plain call's, a slot call's.)
enum LoopReturnWay : uintptr_t {
    LOOP_RETURN_SHORT = 0,
    LOOP_RETURN_PLAIN = 1,
    LOOP_RETURN_SLOT = 2,
    LOOP_RETURN_PLAIN_SHORT = LOOP_RETURN_PLAIN,
    LOOP_RETURN_PLAIN_SLOT = LOOP_RETURN_SLOT | LOOP_RETURN_PLAIN,
};
// (A short call's way and marker are worked out from the callee's flag, plain or not, by adding it.)
static_assert(VM_SHORT_PLAIN_CALL_MARKER == VM_SHORT_CALL_MARKER + 2 &&
                  LOOP_RETURN_PLAIN_SHORT == (LOOP_RETURN_SHORT | LOOP_RETURN_PLAIN),
              "a plain short call's marker two above the other's, its way the plain bit more");

// Whether the returning plain slot call has locals to release: a locals object made since, or
// slots that may hold a reference (VM_LeavePlainSlotCall's test). `named`: the slots' count, its
// program's (the loop has it at hand). (A single slot by the test VM_MayHoldReferences makes of
// each, one test of its kind word in memory: one that holds no number takes the way that
// releases, which finds what it holds.)
[[gnu::always_inline]] inline bool LoopSlotsToRelease(const VMFrame* frame, int32_t named) {
    const RValue* const slots = frame->slots;
    return frame->locals != nullptr || (named == 1 ? (slots[0].kind & 31u) != 0 : VM_MayHoldReferences(slots, named));
}

// VM_LeavePlainSlotCall where its locals have nothing to release (LoopSlotsToRelease is false):
// the slots are only popped. (Its note of the running instruction, for a release that may raise,
// is then not made: the loop keeps it out of the common return's way.) `locals`: the callee's
// code's declared locals, where the loop has them at hand (RegisterLoopProgram::locals).
[[gnu::always_inline]] inline uint8_t* LoopLeavePlainSlotCall(VMFrame* frame, VMCallHeader* header,
                                                             VMResumedCode& resumed, int32_t locals) {
    --frame->nestedCalls;
    --g_VM.VMCallDepth;
    VM_DropLocals(locals);
    g_VM.LocalStackTop = frame->slotBase;
    const int32_t callerBase = header->callerSlotBase;
    frame->slotBase = callerBase;
    // (The caller's locals are slots, of the stack its call took its own from: the return's store of
    // its result into one needs no test that it has any.)
    RValue* const callerSlots = g_VM.LocalStack + callerBase;
    if (callerSlots == nullptr) __builtin_unreachable();
    frame->slots = callerSlots;
    g_Access.CurrentArrayOwner = reinterpret_cast<intptr_t>(frame->self);
    return VM_ResumeCaller(frame, header, sizeof(VMCallHeader), resumed, VMNothingToNote{}, true);
}

// Fills the call op's site (RegisterCallSite) from its step's (found out first where it is not
// under the call stamp): false where that step is not found out (a callee not prepared yet, which
// the handler prepares), the call being the handler's then. The callee's program is kept where it
// runs every call of the site (built under the forms' stamp, its arguments the callee's, its locals
// in slots where it reads them); a program still to be built again is not, nor is the site stamped
// then, so that the call after its building finds it. While the profiler records calls (the step
// found no quick way then), the site finds its callee itself, as the step would with the profiler
// off, and marks its way profiled.
[[gnu::noinline]] bool LoopLearnCall(VMBuffer* buffer, const RegisterLoopOp* op, RegisterCallSite* site) {
    const int32_t index = op->instruction;
    const VMRegisterStep& step = buffer->m_registerSteps[index];
    const uint8_t* const at = buffer->m_data + op->a;
    if (step.calleeStamp != g_VM.CallStamp) VM_LearnCallSite(buffer, index, VM_ReadWord(at), at);
    if (step.calleeStamp != g_VM.CallStamp) return false;
    CCode* callee = step.callee;
    VMQuickCallFacts facts{step.calleeWay, step.calleeAt, step.calleeSlotTopLimit, step.calleeLocalsLimit};
    uint8_t profiled = 0;
    if (facts.way == VM_QUICK_CALL_NONE && VM_ProfilingCalls()) {
        bool settled = true;
        callee = VM_QuickCalleeWhileProfiling(VM_ReadWord(at), at, &settled);
        if (!settled) {
            site->stamp = 0;
            return false;
        }
        facts = VM_QuickCallFactsOf(callee);
        if (facts.way != VM_QUICK_CALL_NONE) {
            profiled = REG_LOOP_CALL_PROFILED;
            RegisterLoopProgram* const program = buffer->m_registerProgram;
            RegisterProfiledCall& record = program->profiledCalls[static_cast<size_t>(op->target)];
            record.key = Profile_Key(PROFILE_CODE, static_cast<uint32_t>(callee->m_codeIndex));
            record.node = ProfileNodeCache{};
            // (Only a call whose return goes on at the op after it keeps a point.)
            if ((op->sub & REG_LOOP_RESUMES_AFTER) != 0) {
                record.closeRecord = op[1];
                record.closeRecord.kind = REG_LOOP_CLOSE_RECORD;
                record.closeRecord.target = static_cast<int32_t>(op + 1 - program->ops.data());
            }
        }
    }
    site->way = facts.way;
    site->room = facts.at.room;
    site->index = facts.at.index;
    site->callee = callee;
    site->program = nullptr;
    bool stamped = true;
    if (site->way != VM_QUICK_CALL_NONE) {
        VMBuffer* const calleeBuffer = callee->m_bytecode;
        site->buffer = calleeBuffer;
        site->keepsArguments = calleeBuffer->m_keepsArguments;
        site->arguments = callee->m_arguments;
        site->localSlotCount = calleeBuffer->m_localSlotCount;
        site->locals = callee->m_locals;
        if (site->way == VM_QUICK_CALL_SLOT_LOCALS) {
            site->slotTopLimit = facts.slotTopLimit;
            site->localsLimit = facts.localsLimit;
        }
        RegisterLoopProgram* const next = calleeBuffer->m_registerProgram;
        if (next != nullptr && next->stamp != g_registerForm.stamp) {
            stamped = false;
        } else if (next != nullptr && site->arguments >= next->arguments &&
                   (!next->readsLocals || site->way == VM_QUICK_CALL_SLOT_LOCALS)) {
            site->program = next;
            next->locals = callee->m_locals;
            site->firstKind = RegisterArgumentsTakenKind(*next->firstOp, site->way == VM_QUICK_CALL_SLOT_LOCALS);
        }
        site->way |= profiled;
    }
    site->stamp = stamped ? g_VM.CallStamp : 0;
    return true;
}

// A call of the profiled site (REG_LOOP_CALL_PROFILED) made as the loop makes its way's quick call
// (KESTLE_CALL, which found that it fits), not plain, its header marked profiled (VM_SHORT_PROFILED_CALL_MARKER, VM_SLOT_PROFILED_CALL_MARKER), and the
// callee's record opened as the handler's call opens it: the callee's header with its return's way
// (LoopReturnWay) in its low bits (the callee's slots are the frame's); 0, with nothing changed,
// where the call is the handler's (its way's conditions not met, or the profiler stopped since).
[[gnu::always_inline]] inline uintptr_t LoopProfiledCall(VMFrame* frame, const RegisterLoopOp* op,
                                                         const RegisterCallSite* site, RegisterProfiledCall* record,
                                                         uint8_t* items) {
    const uint8_t way = site->way & static_cast<uint8_t>(~REG_LOOP_CALL_PROFILED);
    if (!VM_ProfilingCalls()) return 0;
    if (way == VM_QUICK_CALL_SLOT_LOCALS) {
        if ((frame->slots == nullptr && !VM_CallerTakesSlotCall(frame)) || g_VM.LocalStack == nullptr ||
            g_VM.LocalStackTop > site->slotTopLimit || g_VM.LocalSlots > site->localsLimit)
            return 0;
    } else if (way != VM_QUICK_CALL_SHORT && (way != VM_QUICK_CALL_SLOT || !VM_CallerTakesSlotCall(frame))) {
        return 0;
    }
    const int32_t returnPc = op->a + 8;
    frame->currentPc = op->a;
#if defined(KESTLE_STEP_BUDGET)
    frame->instructionStack = items;
    frame->pc = returnPc;
    frame->instructionIndex = op->instruction + 1;
    KESTLE_SPEND_STEP(frame);
#endif
    uint8_t* entered;
    uintptr_t leave = LOOP_RETURN_SLOT;
    if (way == VM_QUICK_CALL_SLOT_LOCALS) {
        const int32_t slotBase = g_VM.LocalStackTop;
        RValue* const slots = LoopPushSlots(slotBase, site->localSlotCount);
        g_VM.LocalSlots += site->locals;
        entered = VM_EnterSlotCall(frame, items, site->callee, site->buffer, site->arguments, slots, slotBase, returnPc,
                                   VM_SLOT_PROFILED_CALL_MARKER);
    } else if (way == VM_QUICK_CALL_SHORT) {
        leave = LOOP_RETURN_SHORT;
        entered = VM_EnterShortCall(frame, items, site->callee, site->buffer, site->arguments, returnPc,
                                    VM_SHORT_PROFILED_CALL_MARKER);
    } else {
        entered = VM_EnterSlotCall(frame, items, site->callee, site->buffer, site->arguments, nullptr, -1, returnPc,
                                   VM_SLOT_PROFILED_CALL_MARKER);
    }
    Profiler_BeginCached(record->key, &record->node);
    return reinterpret_cast<uintptr_t>(entered) | leave;
}

// The first of the argument moves from `head` up to `call` whose value the call may not take as
// it is (unset, or holding a reference), or `call` where there is none. (Out of the loop: only a
// call of an argument that is no number asks.)
[[gnu::noinline, gnu::cold]] const RegisterLoopOp* LoopMoveTakesNoValue(const uint8_t* const* places,
                                                                       const RegisterLoopOp* head,
                                                                       const RegisterLoopOp* call) {
    for (const RegisterLoopOp* move = head; move != call; ++move) {
        const uint32_t kind = VM_Load<uint32_t>(places[move->bKind] + move->b + 12);
        if ((kind & RVALUE_KIND_MASK) == KIND_UNSET || RValue_HoldsReference(kind)) return move;
    }
    return call;
}

// Whether the frame's call may run the program's ops of the loop's own kinds: the arguments they
// read are there, and the locals they read and write are in slots.
[[gnu::always_inline]] inline bool Runs(const RegisterLoopProgram* program, const VMFrame* frame) {
    return program->stamp == g_registerForm.stamp && frame->argumentCount >= program->arguments &&
           (!program->readsLocals || frame->slots != nullptr);
}

// A step's mark (its form in `sub`): a chain of steps of slots, or a step of slots alone (an
// element's, a member's, a string append), runs where it lies, in the slot steps' own loop
// (slot_steps.h), with the steps of slots after it, and the frame's pc, instruction index and
// current pc say where they stopped; one that takes no step, and a step not of slots alone, leave
// the frame at the instruction, where the fast loop takes the code (no op resumes there). The real
// stack, which no step of slots touches: the op's depth.
[[gnu::noinline]] uint8_t* LoopStepMark(VMFrame* frame, const VMBuffer* buffer, const RegisterLoopProgram* program,
                                        const RegisterLoopOp* op, uint8_t* base) {
    const int32_t index = op->instruction;
    const int32_t pc = program->pcOf[static_cast<size_t>(index)];
    uint8_t* const items = base - op->depth;
    frame->instructionStack = items;
    if (frame->slots != nullptr && buffer->m_registerSteps[index].slotCode != 0) {
        const VMSlotStepRun run = VM_RunSlotSteps(frame->slots, buffer->m_registerSteps, pc, index, buffer->m_size);
        if (run.ran) {
            ++g_registerForm.counts.chains;
            frame->pc = run.pc;
            frame->instructionIndex = run.index;
            frame->currentPc = run.current;
            return items;
        }
#if defined(KESTLE_COUNT_FALLBACKS)
        // The ops after the mark run the step's instructions: counted as the fast loop counts a
        // step of its own not taken on operands it takes.
        if (op->sub != FAST_STEP_CHAIN) VM_NoteFallback(frame, index, pc, items);
#endif
    }
    frame->pc = pc;
    frame->instructionIndex = index;
    frame->currentPc = pc;
    return items;
}

// A handler op's instruction (a pair's two, its form in `sub`) by its own fast form on the real
// stack, the frame's pc, index and instruction stack noted first as for its handler: the stack it
// leaves, or null where the form would call the handler. (Out of the loop: it keeps the loop's
// registers for its own ops.)
[[gnu::always_inline]] inline uint8_t* LoopFormOf(VMFrame* frame, const VMBuffer* buffer, const RegisterLoopProgram* program,
                                                  const RegisterLoopOp* op, uint8_t* base, uint8_t form) {
    const int32_t index = op->instruction;
    const int32_t pc = program->pcOf[static_cast<size_t>(op->resume)];
    const uint32_t word = VM_ReadWord(buffer->m_data + pc);
    uint8_t* const items = base - op->depth;
    frame->currentPc = pc;
    frame->pc = program->pcOf[static_cast<size_t>(index) + 1];
    frame->instructionIndex = index + 1;
    frame->instructionStack = items;
    return VM_RunOwnForm(frame, form, word, pc, items);
}

// A handler op's instruction by `handler`, called as the fast loop calls a handler, the frame's
// pc, index and instruction stack noted first: the stack it leaves.
[[gnu::always_inline]] inline uint8_t* LoopHandlerCall(VMFrame* frame, const VMBuffer* buffer, const RegisterLoopOp* op,
                                                      uint8_t* base, VMHandler handler) {
    uint8_t* const items = base - op->depth;
    frame->currentPc = op->a;
    frame->pc = op->b;
    frame->instructionIndex = op->instruction + 1;
    frame->instructionStack = items;
#if defined(KESTLE_COUNT_FALLBACKS)
    VM_NoteFallback(frame, op->instruction, op->a, items);
#endif
    const uint8_t* const at = buffer->m_data + op->a;
    return handler(VM_ReadWord(at), items, const_cast<uint8_t*>(at + 4), frame);
}

// A self update's op (REG_LOOP_SELF_UPDATE): the step taken as the fast loop takes it, or false,
// with nothing changed, where the ops after it are to run its instructions.
[[gnu::noinline]] bool LoopSelfUpdate(VMFrame* frame, const VMBuffer* buffer, const RegisterLoopOp* op, uint8_t* base) {
    const VMRegisterStep& step = buffer->m_registerSteps[op->instruction];
    uint8_t* const items = base - op->depth;
    frame->instructionStack = items; // (the variable's store marks what the change touches)
    if (op->sub == FAST_SELF_FIELD_STEP ? SelfFieldUpdate(frame, step, op->a) : SelfVariableUpdate(frame, step)) return true;
#if defined(KESTLE_COUNT_FALLBACKS)
    // (Counted as the fast loop counts its step not taken.)
    VM_NoteFallback(frame, op->instruction, op->a, items);
#endif
    return false;
}

// An op of one instruction (a push's move, a store) whose operands its own way does not take (a
// string, say), by the instruction's own fast form on the real stack, as LoopOwnForm runs it; null
// where that form would call the handler, or the op stands for more than its instruction.
[[gnu::noinline]] uint8_t* LoopInstructionForm(VMFrame* frame, const VMBuffer* buffer, const RegisterLoopProgram* program,
                                               const RegisterLoopOp* op, uint8_t* base) {
    if (op->resume != op->instruction) return nullptr;
    return LoopFormOf(frame, buffer, program, op, base, program->own[static_cast<size_t>(op->instruction)]);
}

[[gnu::noinline]] uint8_t* LoopOwnForm(VMFrame* frame, const VMBuffer* buffer, const RegisterLoopProgram* program,
                                       const RegisterLoopOp* op, uint8_t* base) {
    if (VM_RegisterStepMark(op->sub)) return LoopStepMark(frame, buffer, program, op, base);
    return LoopFormOf(frame, buffer, program, op, base, op->sub != 0 ? op->sub : program->own[static_cast<size_t>(op->instruction)]);
}

// The instructions an op stands for from its first, on the real stack `items` (its depth), each
// by its own fast form where that takes it, as the fast loop would run it, by its handler only
// where that form would call it; until the op's last is done or the code goes on elsewhere (a
// branch, a call, a return). The stack it leaves; the frame says where the code goes on.
[[gnu::noinline]] uint8_t* LoopSlowRun(VMFrame* frame, const VMBuffer* buffer, const RegisterLoopProgram* program,
                                       const RegisterLoopOp* op, uint8_t* items) {
    VMHandler* const handlers = buffer->m_handlers;
    const int32_t* const pcOf = program->pcOf.data();
    const uint8_t* const code = buffer->m_data;
    const uint8_t* const own = program->own.data();
    for (int32_t i = op->resume;; ++i) {
        const int32_t pc = pcOf[i];
        const uint32_t word = VM_ReadWord(code + pc);
        frame->currentPc = pc;
        frame->pc = pc + static_cast<int32_t>(VM_InstructionLength(word));
        frame->instructionIndex = i + 1;
        frame->instructionStack = items;
        if (uint8_t* const moved = VM_RunOwnForm(frame, own[i], word, pc, items)) {
            items = moved;
        } else {
#if defined(KESTLE_COUNT_FALLBACKS)
            VM_NoteFallback(frame, i, pc, items);
#endif
            items = handlers[i](word, items, const_cast<uint8_t*>(code + pc + 4), frame);
        }
        if (i == op->instruction || frame->pc != pcOf[i + 1] || frame->buffer != buffer) return items;
    }
}

} // namespace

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
        places[REG_LOOP_PLACE_TEMP] = base;                                                                            \
        places[REG_LOOP_PLACE_LOCAL] = reinterpret_cast<const uint8_t*>(frame->slots);                                 \
        places[REG_LOOP_PLACE_ARGUMENT] = reinterpret_cast<const uint8_t*>(frame->arguments);                          \
        places[REG_LOOP_PLACE_CONSTANT] = reinterpret_cast<const uint8_t*>(program->values.data());                    \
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
    static_assert(std::size(kKinds) == REG_LOOP_TEMP_RETURN_TAKEN + REG_LOOP_TEMP_RETURN_TAKEN_KINDS, "a label per kind");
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
    if (op->sub & REG_LOOP_READS_ARGUMENT) {                                                                           \
        AccessState_ReadFound();                                                                                       \
    }
    // The operands of an op whose right one is a constant (the own kinds' _K).
#define KESTLE_OPERANDS_K()                                                                                            \
    KESTLE_NUMBER(op->aKind, op->a, left);                                                                             \
    right = VM_Load<double>(places[REG_LOOP_PLACE_CONSTANT] + op->b);                                                  \
    if (op->sub & REG_LOOP_READS_ARGUMENT) {                                                                           \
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
    if (op->sub & REG_LOOP_RIGHT_MEMBER) {                                                                             \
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
            static_cast<double>(whole % op->target) - VM_Load<double>(places[REG_LOOP_PLACE_CONSTANT] + test->b);
        bool handlers = VM_BranchPumpsNext();
#if defined(KESTLE_STEP_BUDGET)
        handlers = handlers || (test->sub & REG_LOOP_LEADS_BACK) != 0;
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
    const double difference = number - VM_Load<double>(places[REG_LOOP_PLACE_CONSTANT] + test->b);
    bool handlers = VM_BranchPumpsNext();
#if defined(KESTLE_STEP_BUDGET)
    handlers = handlers || (test->sub & REG_LOOP_LEADS_BACK) != 0;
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
    KESTLE_COUNT_STEP(+, reinterpret_cast<const RValue*>(places[REG_LOOP_PLACE_CONSTANT] + op->b)->real);
    goto count_bound_k;
count_sub_bound_k:
    KESTLE_COUNT_STEP(-, reinterpret_cast<const RValue*>(places[REG_LOOP_PLACE_CONSTANT] + op->b)->real);
count_bound_k:
    ++op;
    {
        // (As `count` below, the comparison's right operand a constant.)
        const uint32_t branches = g_VM.BranchCounter;
        if (__builtin_expect(LoopCountApart(branches, op, ops), 0)) goto count_apart;
        const RegisterLoopOp* const test = ops + op->target;
        right = reinterpret_cast<const RValue*>(places[REG_LOOP_PLACE_CONSTANT] + test->b)->real;
        KESTLE_COUNT_BRANCH(count_bound_k_nan);
    }
count_add:
    KESTLE_COUNT_STEP(+, VM_Load<double>(places[REG_LOOP_PLACE_CONSTANT] + op->b));
    goto count;
count_sub:
    KESTLE_COUNT_STEP(-, VM_Load<double>(places[REG_LOOP_PLACE_CONSTANT] + op->b));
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
        if (__builtin_expect(test->kind == REG_LOOP_COMPARE_BRANCH_K, 1)) {
            right = VM_Load<double>(places[REG_LOOP_PLACE_CONSTANT] + test->b);
        } else {
            const uint8_t* const item = places[test->bKind] + test->b;
            if ((VM_Load<uint32_t>(item + 12) & RVALUE_KIND_MASK) != KIND_NUMBER) {
                g_VM.BranchCounter = branches + 1;
                op = test;
                goto slow;
            }
            right = VM_Load<double>(item);
            if (test->sub & REG_LOOP_READS_ARGUMENT) {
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
    if (op->kind == REG_LOOP_COMPARE_BRANCH_K) {
        right = VM_Load<double>(places[REG_LOOP_PLACE_CONSTANT] + op->b);
        goto compare;
    }
    KESTLE_NUMBER(op->bKind, op->b, right);
    if (op->sub & REG_LOOP_READS_ARGUMENT) {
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
    if ((op->sub & REG_LOOP_LEADS_BACK) != 0) goto slow;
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
    const double y = VM_Load<double>(places[REG_LOOP_PLACE_CONSTANT] + inner->b);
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
    if (inner->sub & REG_LOOP_READS_ARGUMENT) {
        AccessState_ReadFound();
    }
    const uint8_t outer = op->sub & 3;
    LoopStoreNumber(slot, outer == 0 ? held->real + product : outer == 1 ? held->real - product : held->real * product);
    const bool then = (op->sub & REG_LOOP_THEN_BRANCH) != 0;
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
    apart = apart || (op->sub & REG_LOOP_LEADS_BACK) != 0;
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
    if (op->aKind == REG_LOOP_TEMP_VALUE) {
        // The item's value moves in (one holding a reference: the handler's).
        const uint8_t* item = base - op->a;
        if (RValue_HoldsReference(VM_Load<uint32_t>(item + 12))) goto store_string;
        std::memcpy(static_cast<void*>(slot), item, sizeof(RValue));
    } else if (op->aKind == REG_LOOP_NUMBER) {
        LoopStoreNumber(slot, program->constants[static_cast<size_t>(op->a)]);
    } else if (op->aKind == REG_LOOP_LOCAL || op->aKind == REG_LOOP_ARGUMENT) {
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
        if (op->aKind == REG_LOOP_TEMP_INT32) {
            condition = VM_Load<int32_t>(base - op->a);
        } else if (op->aKind == REG_LOOP_INT32) {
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
    if (form == FAST_MOD && (op->bKind == REG_LOOP_INT32 || op->bKind == REG_LOOP_TEMP_INT32)) {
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
        if (head->sub & REG_LOOP_READS_ARGUMENT) {
            AccessState_ReadFound();
        }
        // (Values that hold no reference, not all numbers: the call of moves not its own, whose
        // return tests its arguments' kinds, and whose callee's first op tests its operands'.)
        goto call;
    }
    if (head->sub & REG_LOOP_READS_ARGUMENT) {
        AccessState_ReadFound();
    }
    goto call_arguments_plain;
}
    // A call that needs nothing but its frame switch (a short or a slot call) is made here,
    // its arguments where the ops before wrote them; the handler makes every other. One whose
    // arguments hold no reference, of a callee that writes none of them, is a plain one
    // (VM_SHORT_PLAIN_CALL_MARKER, VM_SLOT_PLAIN_CALL_MARKER): its return releases no argument.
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
        if (way == VM_QUICK_CALL_SLOT_LOCALS) {                                                                        \
            if ((callerSlots == nullptr && !VM_CallerTakesSlotCall(frame)) || g_VM.LocalStack == nullptr ||            \
                g_VM.LocalStackTop > site->slotTopLimit || g_VM.LocalSlots > site->localsLimit)                        \
                goto slow;                                                                                             \
        } else if (way != VM_QUICK_CALL_SHORT && (way != VM_QUICK_CALL_SLOT || !VM_CallerTakesSlotCall(frame))) {      \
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
        if (way == VM_QUICK_CALL_SLOT_LOCALS) {                                                                        \
            /* (A plain slot call's return finds its caller's slots without a test: the caller's                       \
               locals are slots.) */                                                                                   \
            const int32_t slotBase = g_VM.LocalStackTop;                                                               \
            const bool plain = (plain_) && site->keepsArguments && callerSlots != nullptr;                             \
            const uint16_t marker = plain ? VM_SLOT_PLAIN_CALL_MARKER : VM_SLOT_CALL_MARKER;                           \
            leave = plain ? LOOP_RETURN_PLAIN_SLOT : LOOP_RETURN_SLOT;                                                 \
            RValue* const slots = LoopPushSlots(slotBase, site->localSlotCount);                                       \
            g_VM.LocalSlots += site->locals;                                                                           \
            calleeSlots = slots;                                                                                       \
            entered = VM_EnterSlotCall(frame, items, callee, calleeBuffer, site->arguments, slots, slotBase, returnPc, \
                                       marker);                                                                        \
        } else if (way == VM_QUICK_CALL_SHORT) {                                                                       \
            /* (Plain or not by arithmetic on the callee's flag: the one marker two above the other.) */              \
            const uint32_t plain = (plain_) ? static_cast<uint32_t>(site->keepsArguments) : 0u;                        \
            leave = LOOP_RETURN_SHORT | (plain * LOOP_RETURN_PLAIN);                                                   \
            entered = VM_EnterShortCall(frame, items, callee, calleeBuffer, site->arguments, returnPc,                 \
                                        static_cast<uint16_t>(VM_SHORT_CALL_MARKER + 2 * plain));                      \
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
        if ((op->sub & REG_LOOP_RESUMES_AFTER) != 0 && kept != returnTo + (kReturnsKept - 1))                          \
            *++kept = ReturnPoint{reinterpret_cast<uintptr_t>(entered) | leave, op + 1};                               \
        buffer = calleeBuffer;                                                                                         \
        program = next;                                                                                                \
        ops = program->ops.data();                                                                                     \
        base = entered;                                                                                                \
        /* (The callee's arguments are the items the call took.) */                                                    \
        places[REG_LOOP_PLACE_TEMP] = entered;                                                                         \
        places[REG_LOOP_PLACE_LOCAL] = reinterpret_cast<const uint8_t*>(calleeSlots);                                  \
        places[REG_LOOP_PLACE_ARGUMENT] = items;                                                                       \
        places[REG_LOOP_PLACE_CONSTANT] = reinterpret_cast<const uint8_t*>(program->values.data());                    \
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
    if ((site->way & REG_LOOP_CALL_PROFILED) == 0) goto slow;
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
    // call: REG_LOOP_CLOSE_RECORD.)
    if ((op->sub & REG_LOOP_RESUMES_AFTER) != 0 && kept != returnTo + (kReturnsKept - 1))
        *++kept = ReturnPoint{call, &record->closeRecord};
    buffer = site->buffer;
    program = next;
    ops = program->ops.data();
    base = entered;
    places[REG_LOOP_PLACE_TEMP] = entered;
    places[REG_LOOP_PLACE_LOCAL] = reinterpret_cast<const uint8_t*>(frame->slots);
    places[REG_LOOP_PLACE_ARGUMENT] = arguments;
    places[REG_LOOP_PLACE_CONSTANT] = reinterpret_cast<const uint8_t*>(program->values.data());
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
    left = reinterpret_cast<const RValue*>(places[REG_LOOP_PLACE_ARGUMENT] + op->a)->real;                             \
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
    KESTLE_TAKEN_FORMS(, REG_LOOP_PLACE_ARGUMENT);
    KESTLE_TAKEN_FORMS(_k, REG_LOOP_PLACE_CONSTANT);
#undef KESTLE_TAKEN_FORMS
to_fresh_local:
    // (A local of the slots the call just pushed: unset, it holds no reference.)
    LoopStoreNumber(frame->slots + op->destination, number);
    ++op;
    KESTLE_NEXT();
    // A store and the operation returned after it (REG_LOOP_ADD_STORE_RETURN..): the stored number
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
    if (op->sub & REG_LOOP_READS_ARGUMENT) {                                                                           \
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
    if (op->sub & REG_LOOP_READS_ARGUMENT) {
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
    if (op->sub & REG_LOOP_READS_ARGUMENT) {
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
        const bool quick = marker == VM_SHORT_CALL_MARKER || marker == VM_SLOT_CALL_MARKER;
        if (quick || marker == VM_SHORT_PLAIN_CALL_MARKER || marker == VM_SLOT_PLAIN_CALL_MARKER) {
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
    const bool argument = op->aKind == REG_LOOP_ARGUMENT;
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
    if (op->sub != REG_LOOP_RETURN_NUMBER) goto slow;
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
    static constexpr uint32_t kTopStoreWord = REG_STORE | uint32_t{REG_LOOP_TEMP_VALUE} << 8 |
                                              uint32_t{REG_LOOP_NONE} << 16 | uint32_t{REG_LOOP_STORES_TOP} << 24;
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
        places[REG_LOOP_PLACE_TEMP] = callerBase;                                                                      \
        places[REG_LOOP_PLACE_LOCAL] = reinterpret_cast<const uint8_t*>(callerSlots);                                  \
        places[REG_LOOP_PLACE_ARGUMENT] = callerArguments;                                                             \
        places[REG_LOOP_PLACE_CONSTANT] = reinterpret_cast<const uint8_t*>(program->values.data());                    \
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
    if (leaving->marker == VM_SHORT_PLAIN_CALL_MARKER) goto leave_plain_short;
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
        places[REG_LOOP_PLACE_LOCAL] = reinterpret_cast<const uint8_t*>(frame->slots);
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
