#include "script/vm/register/loop_program.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "script/vm/breakpoints.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/bytecode/stack_layouts.h"
#include "script/vm/bytecode/vm_predecode.h"
#include "script/vm/register/register_loop.h"
#include "script/vm/register_steps.h"
#include "script/vm/step_operations.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_handlers.h"

namespace {

uint8_t PackOperand(const RegisterOperand& operand, std::vector<double>* constants, int32_t* value) {
    *value = operand.index;
    switch (operand.kind) {
    case REG_OPERAND_TEMP:
        return operand.width == 4 ? kLoopTempInt32 : operand.width == 8 ? kLoopTempDouble : kLoopTempValue;
    case REG_OPERAND_LOCAL:
        return kLoopLocal;
    case REG_OPERAND_ARGUMENT:
        return kLoopArgument;
    case REG_OPERAND_INT32:
        *value = static_cast<int32_t>(operand.constant);
        return kLoopInt32;
    case REG_OPERAND_DOUBLE:
    case REG_OPERAND_NUMBER:
        *value = static_cast<int32_t>(constants->size());
        constants->push_back(operand.constant);
        return operand.kind == REG_OPERAND_DOUBLE ? kLoopDouble : kLoopNumber;
    default:
        return kLoopNone;
    }
}

// A variable operand as the loop's own kinds name it (place, byte offset); false for an item of
// another kind (an int32 or a double item on the stack).
bool PlaceOperand(const RegisterOperand& operand, RegisterLoopProgram* program, uint8_t* place, int32_t* offset) {
    const auto value = static_cast<int32_t>(sizeof(RValue));
    switch (operand.kind) {
    case REG_OPERAND_TEMP:
        if (operand.width != value) return false;
        *place = kLoopPlaceTemp;
        *offset = -operand.index;
        return true;
    case REG_OPERAND_LOCAL:
        *place = kLoopPlaceLocal;
        *offset = operand.index * value;
        program->readsLocals = true;
        return true;
    case REG_OPERAND_ARGUMENT:
        *place = kLoopPlaceArgument;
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
        *place = kLoopPlaceConstant;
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
        kind = static_cast<uint8_t>(kLoopAdd + (op.kind - REG_ADD));
    } else if (op.kind >= REG_ADD_STORE && op.kind <= REG_MOD_STORE) {
        kind = static_cast<uint8_t>(kLoopAddStore + (op.kind - REG_ADD_STORE));
    } else if (op.kind == REG_SET_BRANCH_TRUE || op.kind == REG_SET_BRANCH_FALSE) {
        kind = kLoopCompareBranch;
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
    if (op.a.kind == REG_OPERAND_ARGUMENT || op.b.kind == REG_OPERAND_ARGUMENT) packed->sub |= kLoopReadsArgument;
    if (kind == kLoopCompareBranch) {
        const uint8_t holds = HoldingRegions(VM_Subcode(op.operation));
        packed->sub |= op.kind == REG_SET_BRANCH_TRUE ? holds : static_cast<uint8_t>(holds ^ 7);
        if (VM_BranchOffset(op.word) <= 0) packed->sub |= kLoopLeadsBack;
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

// Where a "ret" op finds the value it returns, as the loop's own return takes it (kLoopReturn*):
// the stack's only item, a local's or an argument's pushed right before, a number constant; else
// the handler's.
uint8_t ReturnWay(const RegisterOp& op) {
    const auto value = static_cast<int32_t>(sizeof(RValue));
    if (op.a.kind == REG_OPERAND_TEMP && op.a.width == value && op.a.index == value && op.depth == value)
        return kLoopReturnTop;
    if (op.depth != 0) return kLoopReturnSlow;
    if (op.a.kind == REG_OPERAND_LOCAL || op.a.kind == REG_OPERAND_ARGUMENT) return kLoopReturnVariable;
    if (op.a.kind == REG_OPERAND_NUMBER) return kLoopReturnNumber;
    return kLoopReturnSlow;
}

// The constant an op of the own kinds reads as its right operand, where it reads one.
bool RightConstant(const RegisterLoopProgram& program, const RegisterLoopOp& op, double* constant) {
    if (op.bKind != kLoopPlaceConstant) return false;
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
    return move.kind == REG_MOVE && move.aKind == kLoopLocal && inner.kind >= kLoopAddK &&
           inner.kind <= kLoopModK && inner.aKind != kLoopPlaceTemp && outer.kind >= kLoopAddStore && outer.kind <= kLoopMulStore &&
           outer.aKind == kLoopPlaceTemp && outer.a == -move.destination && outer.bKind == kLoopPlaceTemp &&
           outer.b == -inner.destination;
}

// The own kinds' ops of a constant right operand take their _K kinds; then the pairs that run as
// one op are fused: an operation of a constant into a temporary that a comparison with a constant
// reads next, and a loop's count step with the "b" after it and the comparison it leads to.
void Specialize(RegisterLoopProgram* program) {
    std::vector<RegisterLoopOp>& ops = program->ops;
    for (RegisterLoopOp& op : ops) {
        double constant;
        if (op.kind < kLoopAdd || op.kind > kLoopCompareBranch || !RightConstant(*program, op, &constant))
            continue;
        if (op.kind == kLoopMod || op.kind == kLoopModStore) {
            // (A divisor the int32 form divides by: whole, in range, and neither 0 nor -1, by which
            // no int32 remainder is taken, INT32_MIN's trapping: LoopRemainderByWhole.)
            if (!(constant >= INT32_MIN && constant <= INT32_MAX) || constant != std::trunc(constant) || constant == 0 ||
                constant == -1)
                continue;
            op.target = static_cast<int32_t>(constant);
        }
        op.kind = static_cast<uint8_t>(op.kind + (kLoopAddK - kLoopAdd));
    }
    const auto count = static_cast<int32_t>(ops.size());
    for (int32_t k = 0; k + 1 < count; ++k) {
        RegisterLoopOp& op = ops[static_cast<size_t>(k)];
        const RegisterLoopOp& next = ops[static_cast<size_t>(k) + 1];
        if (k + 2 < count && FusesMoveOperate(ops, k)) {
            const RegisterLoopOp& outer = ops[static_cast<size_t>(k) + 2];
            op.bKind = static_cast<uint8_t>(next.kind - kLoopAddK);
            op.sub = static_cast<uint8_t>(outer.kind - kLoopAddStore);
            if (k + 3 < count && ops[static_cast<size_t>(k) + 3].kind == REG_BRANCH) op.sub |= kLoopThenBranch;
            op.kind = kLoopMoveOperate;
            program->readsLocals = true;
            continue;
        }
        double compared = 0;
        if (op.kind >= kLoopAddK && op.kind <= kLoopModK && next.kind == kLoopCompareBranchK &&
            next.aKind == kLoopPlaceTemp && next.a == -op.destination && RightConstant(*program, next, &compared) &&
            // (A remainder's fused op takes the difference of a whole remainder and this as no NaN.)
            (op.kind != kLoopModK || std::isfinite(compared))) {
            op.kind = static_cast<uint8_t>(op.kind + (kLoopAddCompare - kLoopAddK));
            continue;
        }
        if ((op.kind != kLoopAddStoreK && op.kind != kLoopSubStoreK) || op.aKind != kLoopPlaceLocal ||
            op.a != op.destination * static_cast<int32_t>(sizeof(RValue)) || next.kind != REG_BRANCH || next.target < 0)
            continue;
        const RegisterLoopOp& test = ops[static_cast<size_t>(next.target)];
        if ((test.kind == kLoopCompareBranch || test.kind == kLoopCompareBranchK) &&
            test.aKind == kLoopPlaceLocal && test.a == op.a)
            op.kind = test.kind == kLoopCompareBranchK
                          ? (op.kind == kLoopAddStoreK ? kLoopCountAddBoundK : kLoopCountSubBoundK)
                          : (op.kind == kLoopAddStoreK ? kLoopCountAdd : kLoopCountSub);
    }
}

// Whether the `count` ops before the call at `k` are the moves of all its arguments, each of a
// local, an argument or a number (a value holding no reference, or the move's handler), in the
// order of the pushes: the last argument's first, each one value below the one before (the call
// op writes them so, down from the last argument's place).
bool MovesAllArguments(const std::vector<RegisterLoopOp>& ops, int32_t k, int32_t count) {
    const RegisterLoopOp& call = ops[static_cast<size_t>(k)];
    if (count < 1 || count > kLoopMostArgumentMoves || k < count) return false;
    const auto value = static_cast<int32_t>(sizeof(RValue));
    for (int32_t j = k - count; j < k; ++j) {
        const RegisterLoopOp& move = ops[static_cast<size_t>(j)];
        if (move.kind != REG_MOVE ||
            (move.aKind != kLoopLocal && move.aKind != kLoopArgument && move.aKind != kLoopNumber))
            return false;
        // (Argument i lies i values above the call's items, the first of them at its depth.)
        if (call.depth - move.destination != value * (k - 1 - j)) return false;
    }
    return true;
}

// The moves of a call's arguments run with the call as one op (kLoopCallArguments); a call
// of none is kLoopCallPlain.
void FuseCallArguments(RegisterLoopProgram* program) {
    std::vector<RegisterLoopOp>& ops = program->ops;
    const auto count = static_cast<int32_t>(ops.size());
    for (int32_t k = 0; k < count; ++k) {
        RegisterLoopOp& call = ops[static_cast<size_t>(k)];
        if (call.kind == REG_CALL_SCRIPT && call.b == 0) call.kind = kLoopCallPlain;
        if (call.kind != REG_CALL_SCRIPT || !MovesAllArguments(ops, k, call.b)) continue;
        // Each move's value by its place and offset, as the own kinds name their operands (in its
        // `bKind` and `b`, which a move leaves unused): the program then needs the arguments and
        // the slots they read, which the loop checks as it enters a call's code, not at each move.
        for (int32_t j = k - call.b; j < k; ++j) {
            RegisterLoopOp& move = ops[static_cast<size_t>(j)];
            PlaceOperand(program->full.ops[static_cast<size_t>(j)].a, program, &move.bKind, &move.b);
        }
        RegisterLoopOp& head = ops[static_cast<size_t>(k - call.b)];
        head.kind = kLoopCallArguments;
        head.target = call.b;
        head.sub = 0;
        for (int32_t j = k - call.b; j < k; ++j) {
            if (program->full.ops[static_cast<size_t>(j)].a.kind == REG_OPERAND_ARGUMENT)
                head.sub = kLoopReadsArgument;
        }
    }
}

// A local's push and the call of string_length on it after it, the call taking that item alone,
// run as one (kLoopStringLength), the move's `b` the built-in's index.
void FuseStringLengths(const VMBuffer* buffer, RegisterLoopProgram* program) {
    std::vector<RegisterLoopOp>& ops = program->ops;
    for (size_t k = 0; k + 1 < ops.size(); ++k) {
        RegisterLoopOp& move = ops[k];
        const RegisterLoopOp& call = ops[k + 1];
        if (move.kind != REG_MOVE || move.aKind != kLoopLocal || move.resume != move.instruction ||
            call.kind != kLoopCallBuiltin || call.resume != call.instruction ||
            call.instruction != move.instruction + 1 || call.depth != move.destination)
            continue;
        const uint8_t* const at = buffer->m_data + call.a;
        const uint32_t word = VM_ReadWord(at);
        const auto index = static_cast<int32_t>(VM_ReadWord(at + 4));
        if ((word & 0xFFFF) != 1 || !VM_IsStringLengthBuiltin(index)) continue;
        move.kind = kLoopStringLength;
        move.b = index;
    }
}

// An operation into the stack's only item and the return of it run as one (kLoopOperateReturn).
void FuseReturns(RegisterLoopProgram* program) {
    std::vector<RegisterLoopOp>& ops = program->ops;
    const auto value = static_cast<int32_t>(sizeof(RValue));
    for (size_t k = 0; k + 1 < ops.size(); ++k) {
        RegisterLoopOp& op = ops[k];
        if (op.kind < kLoopAdd || op.kind > kLoopMul || ops[k + 1].kind != kLoopRetTop ||
            op.destination != value)
            continue;
        op.sub = static_cast<uint8_t>((op.sub & kLoopReadsArgument) | (op.kind - kLoopAdd));
        op.kind = op.kind == kLoopAdd   ? kLoopOperateReturn
                  : op.kind == kLoopSub ? kLoopOperateReturnSub
                                            : kLoopOperateReturnMul;
    }
}

// An add, sub or mul stored into a local, or into a temporary, and the operation returned after it
// that reads that local or temporary as its left operand run as one (kLoopAddStoreReturn..,
// kLoopAddTempReturn..).
void FuseStoreReturns(RegisterLoopProgram* program) {
    std::vector<RegisterLoopOp>& ops = program->ops;
    const auto value = static_cast<int32_t>(sizeof(RValue));
    for (size_t k = 0; k + 1 < ops.size(); ++k) {
        RegisterLoopOp& op = ops[k];
        const RegisterLoopOp& next = ops[k + 1];
        if (next.kind != kLoopOperateReturn && next.kind != kLoopOperateReturnSub &&
            next.kind != kLoopOperateReturnMul)
            continue;
        const bool stored = op.kind >= kLoopAddStore && op.kind <= kLoopMulStore;
        if (stored || (op.kind >= kLoopAddStoreK && op.kind <= kLoopMulStoreK)) {
            const int32_t operation = op.kind - (stored ? kLoopAddStore : kLoopAddStoreK);
            if (next.aKind == kLoopPlaceLocal && next.a == op.destination * value)
                op.kind = static_cast<uint8_t>(kLoopAddStoreReturn + operation);
        } else if ((op.kind >= kLoopAdd && op.kind <= kLoopMul) ||
                   (op.kind >= kLoopAddK && op.kind <= kLoopMulK)) {
            // (Not where the op returned reads the temporary twice: it is written only where that
            // op goes on as its own.)
            const int32_t operation = op.kind >= kLoopAddK ? op.kind - kLoopAddK : op.kind - kLoopAdd;
            if (next.aKind == kLoopPlaceTemp && next.a == -op.destination &&
                (next.bKind != kLoopPlaceTemp || next.b != next.a))
                op.kind = static_cast<uint8_t>(kLoopAddTempReturn + operation);
        }
    }
}

// An add, sub or mul into the temporary that is the only argument of the script call after it runs
// with the call as one (kLoopAddCall.., a constant's kLoopAddCallK..): `return f(n - 1);`.
// (Argument 0 lies at the call's items, its depth below the code's starting stack pointer.)
void FuseOperationCalls(RegisterLoopProgram* program) {
    std::vector<RegisterLoopOp>& ops = program->ops;
    for (size_t k = 0; k + 1 < ops.size(); ++k) {
        RegisterLoopOp& op = ops[k];
        const RegisterLoopOp& call = ops[k + 1];
        if (call.kind != REG_CALL_SCRIPT || call.b != 1 || call.resume != call.instruction || op.destination != call.depth)
            continue;
        if (op.kind >= kLoopAdd && op.kind <= kLoopMul) {
            op.kind = static_cast<uint8_t>(kLoopAddCall + (op.kind - kLoopAdd));
        } else if (op.kind >= kLoopAddK && op.kind <= kLoopMulK) {
            op.kind = static_cast<uint8_t>(kLoopAddCallK + (op.kind - kLoopAddK));
        }
    }
}

// A member update (REG_MEMBER_UPDATE) as the loop's op of its operation (kLoopMemberAdd..): its
// struct and its right operand by place, its members kept in an access of its own.
bool PackMemberUpdate(const RegisterOp& op, RegisterLoopProgram* program, RegisterLoopOp* packed) {
    const uint8_t opcode = VM_OpcodeByte(op.operation);
    if (opcode != OP_ADD && opcode != OP_SUB && opcode != OP_MUL) return false;
    if (!PlaceOperand(op.a, program, &packed->aKind, &packed->a) || !PlaceOperand(op.b, program, &packed->bKind, &packed->b))
        return false;
    packed->kind = opcode == OP_ADD ? kLoopMemberAdd : opcode == OP_SUB ? kLoopMemberSub : kLoopMemberMul;
    packed->sub = 0;
    if (op.a.kind == REG_OPERAND_ARGUMENT || op.b.kind == REG_OPERAND_ARGUMENT) packed->sub |= kLoopReadsArgument;
    RegisterMemberAccess access;
    access.left.id = op.destinationId;
    if (op.target >= 0) {
        packed->sub |= kLoopRightMember;
        access.right.id = op.target;
    }
    packed->destination = static_cast<int32_t>(program->members.size());
    packed->target = -1;
    program->members.push_back(access);
    return true;
}

// Whether an op is the mark of a step the fast loop runs whole (register_program.h).
bool StepMarkOp(const RegisterOp& op) { return op.kind == REG_HANDLER && VM_RegisterStepMark(static_cast<uint8_t>(op.operation)); }

// The loops of a code (the pcs from a branch back's target to the branch) into `loops`; false where
// one of them holds an element's access the program would run op by op, which the fast loop runs
// faster: such a code gets no program. (Found before the translation, which would take longer: an
// instruction the stack check reached is one the program accounts for. The instructions of a
// marked step are the fast loop's or the chain's: the scan skips them.)
bool ScanLoops(const VMBuffer* buffer, std::vector<std::pair<int32_t, int32_t>>* loops) {
    const int32_t instructions = buffer->m_stackLayouts->instructions;
    const bool chains = VM_RegisterMarksChains(buffer, instructions);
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
                loops->emplace_back(static_cast<int32_t>(VM_BranchTarget(static_cast<uint32_t>(offset), word)), offset);
        }
        offset += static_cast<int32_t>(VM_InstructionLength(word));
    }
    for (const int32_t pc : slower) {
        for (const auto& [top, back] : *loops)
            if (pc >= top && pc <= back) return false;
    }
    return true;
}

// A program emptied for the code's translation under the forms' `stamp` (`count` instructions): its instructions' pcs, no
// entry yet, and each instruction's own fast form.
void StartProgram(const VMBuffer* buffer, int32_t start, uint32_t stamp, int32_t count, RegisterLoopProgram* program) {
    program->start = start;
    program->stamp = stamp;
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
}

// The op as the loop reads it: its operands packed, its `sub`, and the loop's own kind where it
// has one.
RegisterLoopOp PackOp(const RegisterOp& op, RegisterLoopProgram* program) {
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
    return packed;
}

// A script call op: its byte offset and arguments' count, its call site, and whether the op after
// it is where its return goes on (the result where that op finds it): the loop keeps that op for
// the return.
void PackScriptCall(const RegisterProgram& full, const RegisterOp& op, RegisterLoopProgram* program,
                    RegisterLoopOp* packed) {
    packed->a = program->pcOf[static_cast<size_t>(op.instruction)];
    packed->b = static_cast<int32_t>(op.word & 0xFFFF);
    packed->target = static_cast<int32_t>(program->calls.size());
    program->calls.emplace_back();
    program->profiledCalls.emplace_back();
    const size_t next = static_cast<size_t>(&op - full.ops.data()) + 1;
    packed->sub = next < full.ops.size() && full.ops[next].resumeInstruction == op.instruction + 1 &&
                          full.ops[next].depth == op.destination
                      ? kLoopResumesAfter
                      : 0;
}

// A handler op of one instruction: a built-in's call, or a handler the loop calls itself where the
// instruction has no fast form of its own (or is self's variable's push).
void PackHandlerCall(const VMBuffer* buffer, const RegisterProgram& full, const RegisterOp& op,
                     const RegisterLoopProgram& program, RegisterLoopOp* packed) {
    const int32_t pc = program.pcOf[static_cast<size_t>(op.instruction)];
    const uint8_t* const at = buffer->m_data + pc;
    const uint8_t own = program.own[static_cast<size_t>(op.instruction)];
    if (VM_ReadWord(at) < 0xFF000000u && VM_ChooseHandler(VM_ReadWord(at), at + 4) == VM_CallBuiltin) {
        packed->kind = kLoopCallBuiltin;
        packed->a = pc;
        packed->b = program.pcOf[static_cast<size_t>(op.instruction) + 1];
    } else if (VM_ReadWord(at) < 0xFF000000u && (own == FAST_NONE || own == FAST_PUSH_SELF) &&
               &op + 1 != full.ops.data() + full.ops.size()) {
        // (Not the last op, "ret.i" say: the op after it is read where the code goes on.)
        packed->kind = kLoopHandlerCall;
        packed->a = pc;
        packed->b = program.pcOf[static_cast<size_t>(op.instruction) + 1];
    }
}

// The mark of a self field's comparison and its branch as the loop's own op; false where what
// follows the mark is not as the translator leaves it, or the constant is no int32 (refused).
bool PackSelfFieldBranch(const VMBuffer* buffer, const RegisterProgram& full, const RegisterOp& op,
                         const RegisterLoopProgram& program, RegisterLoopOp* packed) {
    // (The translator marks it only where the field's push, the constant and the comparison fused
    // with its branch follow it unjoined: SelfFieldBranchApart.)
    const size_t k = static_cast<size_t>(&op - full.ops.data());
    const int32_t i = op.instruction;
    const VMRegisterStep& step = buffer->m_registerSteps[i];
    if (k + 3 >= full.ops.size() || full.ops[k + 1].kind != REG_HANDLER || full.ops[k + 1].instruction != i ||
        (full.ops[k + 2].kind != REG_SET_BRANCH_TRUE && full.ops[k + 2].kind != REG_SET_BRANCH_FALSE) ||
        full.ops[k + 2].instruction != i + 3 || step.constant != std::trunc(step.constant) ||
        !(std::fabs(step.constant) <= INT32_MAX))
        return false;
    const uint8_t holds = HoldingRegions(VM_Subcode(step.operation));
    packed->kind = kLoopSelfFieldBranch;
    packed->a = (program.pcOf[static_cast<size_t>(i)] + 4) >> 2;
    packed->b = static_cast<int32_t>(k) + 3;
    packed->destination = static_cast<int32_t>(step.constant);
    packed->target = full.ops[k + 2].target;
    packed->sub = step.branchWhenTrue ? holds : static_cast<uint8_t>(holds ^ 7);
    if (step.backward) packed->sub |= kLoopLeadsBack;
    return true;
}

// The marks of the steps the loop runs as its own ops: a string constant appended to a local, an
// update of self's outside every chain, a self field's branch. False where the code is refused.
bool PackStepMark(const VMBuffer* buffer, const RegisterProgram& full, const RegisterOp& op,
                  const std::vector<std::pair<int32_t, int32_t>>& loops, const RegisterLoopProgram& program,
                  RegisterLoopOp* packed) {
    if (op.operation == FAST_STRING_APPEND_STEP && buffer->m_stringAt != nullptr) {
        // (The constant's shared string by the word of its operand: the buffer's strings are
        // its pre-decoded arrays', which the program goes with.)
        const VMRegisterStep& step = buffer->m_registerSteps[op.resumeInstruction];
        packed->kind = kLoopAppend;
        packed->a = step.left;
        packed->b = (program.pcOf[static_cast<size_t>(op.resumeInstruction)] + step.right) / 4;
    }
    if (op.operation == FAST_SELF_FIELD_STEP || op.operation == FAST_SELF_VARIABLE_STEP) {
        // (Inside a loop, a step of slots alone rides in the loop's chain from its mark.)
        const int32_t pc = program.pcOf[static_cast<size_t>(op.instruction)];
        const bool looped = std::any_of(loops.begin(), loops.end(),
                                        [pc](const auto& loop) { return pc >= loop.first && pc <= loop.second; });
        if (!looped || buffer->m_registerSteps[op.instruction].slotCode == 0) {
            packed->kind = kLoopSelfUpdate;
            packed->a = pc;
        }
    }
    if (op.operation == FAST_SELF_FIELD_BRANCH) return PackSelfFieldBranch(buffer, full, op, program, packed);
    return true;
}

// Where the code goes on at a marked step (a chain stopped before it, a slow path or a call's
// return left the pc there): a step of slots alone goes on at its mark, which runs it (and the
// steps after it) in the slot steps' loop; any other step the fast loop takes, whole: no op
// resumes there. A mark is followed by the op that resumes at its own instruction (its loop
// label's test of the next op's resume cannot mistake it): where the mark took no step, or its
// chain came back to it (to the branch that pumps the window messages), the code goes on
// there, by the ops standing for the step's instructions. False where a mark is not so followed.
bool EnterMarksAtTheirSteps(const VMBuffer* buffer, const RegisterProgram& full, RegisterLoopProgram* program) {
    for (size_t k = 0; k < full.ops.size(); ++k) {
        if (!StepMarkOp(full.ops[k])) continue;
        const int32_t instruction = full.ops[k].instruction;
        if (k + 1 >= full.ops.size() || full.ops[k + 1].resumeInstruction != instruction) return false;
        program->entryOf[static_cast<size_t>(instruction)] =
            buffer->m_registerSteps[instruction].slotCode != 0 ? static_cast<int32_t>(k) : -1;
    }
    return true;
}

// A self update's op goes on at the op that resumes after the step, which leaves the stack as
// it found it; where none does, it is the mark it stands for.
void SettleSelfUpdates(const VMBuffer* buffer, int32_t count, RegisterLoopProgram* program) {
    for (size_t k = 0; k < program->ops.size(); ++k) {
        RegisterLoopOp& op = program->ops[k];
        if (op.kind != kLoopSelfUpdate) continue;
        const int32_t after = op.instruction + buffer->m_registerSteps[op.instruction].span;
        const int32_t at = after <= count ? program->entryOf[static_cast<size_t>(after)] : -1;
        if (at >= 0 && program->ops[static_cast<size_t>(at)].depth == op.depth) {
            op.target = at;
            program->entryOf[static_cast<size_t>(op.instruction)] = static_cast<int32_t>(k);
        } else {
            op.kind = REG_HANDLER;
        }
    }
}

} // namespace

bool VM_PackLoopProgram(const VMBuffer* buffer, int32_t start, uint32_t stamp, RegisterLoopProgram* program) {
    if (buffer->m_fastOps == nullptr || buffer->m_stackLayouts == nullptr) return false;
    std::vector<std::pair<int32_t, int32_t>> loops;
    if (!ScanLoops(buffer, &loops)) return false;
    if (VM_TranslateRegisterProgram(buffer, start, &program->full) != RegisterRefusal::NONE) return false;
    const RegisterProgram& full = program->full;
    const auto count = static_cast<int32_t>(full.roleOf.size());
    StartProgram(buffer, start, stamp, count, program);
    for (const RegisterOp& op : full.ops) {
        RegisterLoopOp packed = PackOp(op, program);
        if (op.kind == REG_CALL_SCRIPT) PackScriptCall(full, op, program, &packed);
        if (op.kind == REG_HANDLER && op.operation == 0 && op.resumeInstruction == op.instruction)
            PackHandlerCall(buffer, full, op, *program, &packed);
        if (op.kind == REG_HANDLER && !PackStepMark(buffer, full, op, loops, *program, &packed)) return false;
        if (op.kind == REG_MEMBER_UPDATE && !PackMemberUpdate(op, program, &packed)) return false;
        if (op.kind == REG_STORE && packed.aKind == kLoopTempValue && packed.bKind == kLoopNone &&
            packed.a == packed.depth)
            packed.sub = kLoopStoresTop;
        if (op.kind == REG_RETURN) {
            packed.sub = ReturnWay(op);
            if (packed.sub == kLoopReturnTop) packed.kind = kLoopRetTop;
            if (packed.sub == kLoopReturnVariable) packed.kind = kLoopRetVariable;
        }
        // (A step's mark is reached by the ops before it and by branches, and by the entry map
        // only as below.)
        auto& entry = program->entryOf[static_cast<size_t>(op.resumeInstruction)];
        if (entry < 0 && !StepMarkOp(op)) entry = static_cast<int32_t>(program->ops.size());
        program->ops.push_back(packed);
    }
    if (!EnterMarksAtTheirSteps(buffer, full, program)) return false;
    SettleSelfUpdates(buffer, count, program);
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

