#include "script/vm/bytecode/vm_predecode.h"

#include <cstdio>
#include <unordered_map>
#include <vector>

#include "foundation/containers/probe_hash_map.h"
#include "foundation/memory/memory_manager.h"
#include "script/builtins/builtin_functions.h"
#include "script/builtins/builtin_variables.h"
#include "script/calls/code_entry.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_string.h"
#include "script/vm/breakpoints.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/bytecode/stack_check.h"
#include "script/vm/bytecode/stack_layouts.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/operators/typed_operands.h"
#include "script/vm/register/register_loop.h"
#include "script/vm/register_steps.h"
#include "script/vm/variable_reference.h"
#include "script/vm/vm_fast_ops.h"
#include "script/vm/vm_handlers.h"

namespace {

// The arrays built for one bytecode address, and how many buffers hold them.
struct Predecoded {
    VMHandler* handlers;
    int32_t* wordMap;
    uint8_t* stackForms; // per instruction; what the checks of its codes' starts read
    int32_t* localSlotAt; // per word: the local slot its operand names, or -1
    int32_t* localIds;    // per local slot: its variable id
    int32_t localSlotCount;
    uint8_t* fastOps; // per instruction: the fast loop's form of it
    const BuiltinVariableField** instanceFieldAt; // per word: the field a self read or write names
    VMRegisterStep* steps; // per instruction: the step a translated run starting there runs as
    int32_t* memberHintAt; // per word: where a member name's lookup from there found it last
    RefString** stringAt;  // per word: the string a string constant's push shares, once made
    int32_t size;
    int32_t count; // instructions
    int32_t holders;
    bool keepsCallerState; // see VMBuffer::m_keepsCallerState
    bool keepsSelf;        // see VMBuffer::m_keepsSelf
    bool keepsArguments;   // see VMBuffer::m_keepsArguments
};

struct AddressTraits {
    static uint32_t Hash(const uint8_t* key) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key)) + 1u; }
    static bool Equals(const uint8_t* a, const uint8_t* b) { return a == b; }
};

using PredecodeCache = CProbeHashMap<const uint8_t*, Predecoded*, AddressTraits>;

PredecodeCache& Cache() {
    static PredecodeCache* cache = new PredecodeCache(8);
    return *cache;
}

bool IsBranch(uint32_t word) {
    switch (VM_Slot(word)) {
    case OP_B & 0x1F:
    case OP_BT & 0x1F:
    case OP_BF & 0x1F:
    case OP_PUSHENV & 0x1F:
        return true;
    case OP_POPENV & 0x1F:
        return ((word >> 16) & 0xFF) != 0xF0; // the leaving form has no branch
    default:
        return false;
    }
}

// The store into a local takes the reference's pieces as the generic "pop" does only where the
// reference names the local selector in its word and pops no index for a growing write.
bool PlainLocalReference(const uint8_t* operand) {
    const uint32_t bits = VM_ReadWord(operand);
    const uint32_t growing = VARREF_NO_INDEX | VARREF_FOR_WRITE;
    return (bits & VARREF_SELECTOR_IN_WORD) != 0 && (bits & VARREF_INSTANCE_ID) == 0 && (bits & growing) != growing;
}

// An element of a local named in the word, its index an int32 on the stack: not a read that starts
// an element write, not an instance id.
bool LocalElementReference(uint32_t word, const uint8_t* operand) {
    if (!VM_HasOperand(word) || VM_FirstType(word) != VMT_VARIABLE || VM_Immediate(word) != SELECTOR_LOCAL) return false;
    const uint32_t mask = VARREF_SELECTOR_IN_WORD | VARREF_NO_INDEX | VARREF_FOR_WRITE | VARREF_INSTANCE_ID;
    return (VM_ReadWord(operand) & mask) == VARREF_SELECTOR_IN_WORD;
}

// A read of a local by the general "push" ("push.v local.a", of an element too): its slot is
// numbered like the others', so that a local holding an array keeps its direct slot.
bool LocalRead(uint32_t word, const uint8_t* operand) {
    return VM_Slot(word) == (OP_PUSH & 0x1F) && VM_FirstType(word) == VMT_VARIABLE &&
           VM_Immediate(word) == SELECTOR_LOCAL && PlainLocalReference(operand);
}

// A variable of the selector's named in the word ("push.v self.x", "push.v global.x"): no index,
// not a read that starts an element write, not an instance id.
bool PlainReferenceOf(int32_t selector, uint32_t word, const uint8_t* operand) {
    if (!VM_HasOperand(word) || VM_FirstType(word) != VMT_VARIABLE || VM_Immediate(word) != selector) return false;
    const uint32_t wanted = VARREF_SELECTOR_IN_WORD | VARREF_NO_INDEX;
    const uint32_t mask = wanted | VARREF_FOR_WRITE | VARREF_INSTANCE_ID;
    return (VM_ReadWord(operand) & mask) == wanted;
}

// A variable of self named in the word ("push.v self.x", "pop.v.v self.x").
bool SelfReference(uint32_t word, const uint8_t* operand) {
    return PlainReferenceOf(SELECTOR_SELF, word, operand);
}

// An element of a variable of self named in the word, its index on the stack ("pop.v.v self.alarm
// index"), where the variable is one of an instance's built-in variables: not a read that starts
// an element write, not an instance id.
bool SelfBuiltinElementReference(uint32_t word, const uint8_t* operand) {
    if (!VM_HasOperand(word) || VM_FirstType(word) != VMT_VARIABLE || VM_Immediate(word) != SELECTOR_SELF) return false;
    const uint32_t bits = VM_ReadWord(operand);
    const uint32_t mask = VARREF_SELECTOR_IN_WORD | VARREF_NO_INDEX | VARREF_FOR_WRITE | VARREF_INSTANCE_ID;
    const auto id = static_cast<int32_t>(bits & VARREF_ID_MASK);
    return (bits & mask) == VARREF_SELECTOR_IN_WORD && id < BuiltinVariable_FirstGlobalId;
}

// A member of the value on the stack named in the word ("push.v target.x", "pop.v.v target.x"):
// no index, not a read that starts an element write, not an instance id.
bool TargetMemberReference(uint32_t word, const uint8_t* operand) {
    if (!VM_HasOperand(word) || VM_FirstType(word) != VMT_VARIABLE || VM_Immediate(word) != SELECTOR_STACK_TARGET)
        return false;
    const uint32_t wanted = VARREF_SELECTOR_IN_WORD | VARREF_NO_INDEX;
    const uint32_t mask = wanted | VARREF_FOR_WRITE | VARREF_INSTANCE_ID;
    return (VM_ReadWord(operand) & mask) == wanted;
}

// The instance field of a built-in variable of self that the instruction reads ("push") or
// writes ("pop" of a variable into it), or null.
const BuiltinVariableField* SelfField(uint32_t word, const uint8_t* operand) {
    const uint32_t slot = VM_Slot(word);
    if ((slot != (OP_PUSH & 0x1F) && slot != (OP_POP & 0x1F)) || !SelfReference(word, operand)) return nullptr;
    if (slot == (OP_POP & 0x1F) && VM_SecondType(word) != VMT_VARIABLE) return nullptr;
    const BuiltinVariableField* field =
        BuiltinVariable_InstanceField(static_cast<int32_t>(VM_ReadWord(operand) & VARREF_ID_MASK));
    if (field == nullptr || (slot == (OP_POP & 0x1F) && field->storeNumber == nullptr)) return nullptr;
    return field;
}

// Whether an instruction (its code word, under any breakpoint) leaves the call's locals, self and
// other alone and asks for no locals object (VMBuffer::m_keepsCallerState). What is not listed
// (a local's or another scope's variable, a with-block, a call of a value, the extended
// instructions) is taken not to.
bool KeepsCallerState(uint32_t word, const uint8_t* operand) {
    switch (VM_Slot(word)) {
    case OP_CONV & 0x1F:
    case OP_MUL & 0x1F:
    case OP_DIV & 0x1F:
    case OP_REM & 0x1F:
    case OP_MOD & 0x1F:
    case OP_ADD & 0x1F:
    case OP_SUB & 0x1F:
    case OP_AND & 0x1F:
    case OP_OR & 0x1F:
    case OP_XOR & 0x1F:
    case OP_NEG & 0x1F:
    case OP_NOT & 0x1F:
    case OP_SHL & 0x1F:
    case OP_SHR & 0x1F:
    case OP_SET & 0x1F:
    case OP_PUSH_IMMEDIATE & 0x1F:
    case OP_DUP & 0x1F:
    case OP_POPZ & 0x1F:
    case OP_B & 0x1F:
    case OP_BT & 0x1F:
    case OP_BF & 0x1F:
    case OP_RET & 0x1F:
    case OP_EXIT & 0x1F:
        return true;
    case OP_CALL & 0x1F:
        return VM_FirstType(word) == VMT_INT32 && VM_HasOperand(word);
    case OP_PUSH & 0x1F:
        return VM_FirstType(word) != VMT_VARIABLE || VM_ChooseFastOp(word, operand) == FAST_PUSH_ARGUMENT;
    default:
        return false;
    }
}

// Whether an instruction (its code word, under any breakpoint; `operand` its operand word, null
// where none fits in the code) may write one of the running call's own arguments
// (VMBuffer::m_keepsArguments): a store ("pop") or a read that starts an element write (a push
// whose reference has VARREF_FOR_WRITE) into the argument scope or an argument, into a built-in
// variable (whose setters include the arguments'), or into a scope the stack names (which may be
// either); and a call of anything but a script by its index, since a built-in may run code that
// takes the running call's arguments as its own and hands them back (an event's, Code_Execute).
// Every other instruction reads them at most.
bool MayWriteArguments(uint32_t word, const uint8_t* operand) {
    if (VM_HasOperand(word) && operand == nullptr) return true; // (an operand past the code: taken to)
    const uint32_t slot = VM_Slot(word);
    if (slot == (OP_CALL & 0x1F)) return VM_ChooseHandler(word, operand) != VM_CallScriptDirect; // (and "callv")
    const bool store = slot == (OP_POP & 0x1F);
    const bool read = slot == (OP_PUSH & 0x1F) || slot == (OP_PUSH_LOCAL & 0x1F) || slot == (OP_PUSH_GLOBAL & 0x1F) ||
                      slot == (OP_PUSH_BUILTIN & 0x1F);
    if (store ? VM_FirstType(word) == VMT_IMMEDIATE : !read || VM_FirstType(word) != VMT_VARIABLE)
        return false; // (the swap form moves items; a constant's push names no variable)
    const uint32_t bits = VM_HasOperand(word) ? VM_ReadWord(operand) : VARREF_SELECTOR_IN_WORD;
    if (read && (bits & VARREF_FOR_WRITE) == 0) return false;
    if ((bits & VARREF_SELECTOR_IN_WORD) == 0) return true;
    if ((bits & VARREF_INSTANCE_ID) != 0) return false; // an instance's variable
    const int32_t selector = VM_Immediate(word);
    return selector == SELECTOR_ARGUMENT_SCOPE || selector == SELECTOR_ARGUMENT ||
           (selector == SELECTOR_BUILTIN && (bits & VARREF_ID_MASK) < 10000);
}

} // namespace

VMHandler VM_ChooseHandler(uint32_t word, const uint8_t* operand) {
    const uint32_t slot = VM_Slot(word);
    if (slot == (OP_POP & 0x1F) && VM_HasOperand(word) && VM_FirstType(word) == VMT_VARIABLE &&
        VM_SecondType(word) == VMT_VARIABLE && VM_Immediate(word) == SELECTOR_LOCAL && PlainLocalReference(operand)) {
        return DoPopToLocal;
    }
    if ((slot == (OP_PUSH & 0x1F) || slot == (OP_POP & 0x1F)) && SelfReference(word, operand))
        return slot == (OP_PUSH & 0x1F) ? DoPushSelf : DoPopSelf;
    if (slot == (OP_POP & 0x1F) && VM_SecondType(word) == VMT_VARIABLE && SelfBuiltinElementReference(word, operand))
        return DoPopSelfElement;
    if (slot == (OP_PUSH & 0x1F) && PlainReferenceOf(SELECTOR_GLOBAL, word, operand)) return DoPushGlobalVariable;
    if (slot == (OP_PUSH & 0x1F) && TargetMemberReference(word, operand)) return DoPushTargetMember;
    if (slot == (OP_POP & 0x1F) && VM_SecondType(word) == VMT_VARIABLE && TargetMemberReference(word, operand))
        return DoPopTargetMember;
    if (slot == (OP_CONV & 0x1F) && VM_Subcode(word) == 0 && ((word >> 16) & 0xFF) == 0x52) return DoConvInt32ToVariable;
    if (slot == (OP_CALL & 0x1F) && VM_FirstType(word) == VMT_INT32 && VM_HasOperand(word)) {
        const auto index = static_cast<int32_t>(VM_ReadWord(operand));
        if (index >= FUNCTION_SCRIPT_BASE && index <= FUNCTION_EXTENSION_BASE && index != FUNCTION_SCRIPT_FROM_STACK)
            return VM_CallScriptDirect;
        if (index < FUNCTION_SCRIPT_BASE) return VM_CallBuiltin;
    }
    return VM_HandlerTable[slot];
}

VMFastOp VM_ChooseFastOp(uint32_t word, const uint8_t* operand) {
    const uint32_t slot = VM_Slot(word);
    const bool plain = !VM_HasOperand(word);
    const uint32_t pair = VM_TypePair(word);
    const bool numbers = pair == VM_Pair(VMT_VARIABLE, VMT_VARIABLE) || pair == VM_Pair(VMT_VARIABLE, VMT_INT32);
    switch (slot) {
    case OP_PUSH_LOCAL & 0x1F:
        // (A local's push names it in a variable operand: the fast loop takes its eight bytes as known.)
        return VM_HasOperand(word) && VM_FirstType(word) == VMT_VARIABLE ? FAST_PUSH_LOCAL : FAST_NONE;
    case OP_POP & 0x1F:
        if (VM_ChooseHandler(word, operand) == DoPopToLocal && (VM_ReadWord(operand) & VARREF_NO_INDEX) != 0)
            return FAST_POP_LOCAL;
        if (VM_SecondType(word) == VMT_VARIABLE && LocalElementReference(word, operand)) return FAST_LOCAL_ELEMENT_POP;
        return SelfField(word, operand) != nullptr ? FAST_POP_SELF_FIELD : FAST_NONE;
    case OP_PUSH_IMMEDIATE & 0x1F:
        return plain ? FAST_PUSH_INT32 : FAST_NONE;
    case OP_EXIT & 0x1F:
        return FAST_EXIT;
    case OP_CALL & 0x1F:
        return VM_ChooseHandler(word, operand) == VM_CallScriptDirect ? FAST_CALL_SCRIPT : FAST_NONE;
    case OP_RET & 0x1F:
        return plain && ((word >> 16) & 0xFF) == VMT_VARIABLE ? FAST_RETURN : FAST_NONE;
    case OP_PUSH & 0x1F: {
        if (VM_ChooseHandler(word, operand) == DoPushSelf)
            return SelfField(word, operand) != nullptr ? FAST_PUSH_SELF_FIELD : FAST_PUSH_SELF;
        if (VM_FirstType(word) == VMT_IMMEDIATE) return plain ? FAST_PUSH_INT32 : FAST_NONE;
        if (VM_FirstType(word) == VMT_INT32) return plain ? FAST_NONE : FAST_PUSH_INT32_OPERAND;
        if (VM_FirstType(word) == VMT_DOUBLE) return plain ? FAST_NONE : FAST_PUSH_DOUBLE;
        if (LocalElementReference(word, operand)) return FAST_LOCAL_ELEMENT_PUSH;
        if (VM_FirstType(word) != VMT_VARIABLE || plain || VM_Immediate(word) != SELECTOR_ARGUMENT_SCOPE) return FAST_NONE;
        const uint32_t bits = VM_ReadWord(operand);
        const uint32_t wanted = VARREF_SELECTOR_IN_WORD | VARREF_NO_INDEX;
        const uint32_t mask = wanted | VARREF_FOR_WRITE | VARREF_INSTANCE_ID;
        return (bits & mask) == wanted && ((bits & VARREF_ID_MASK) >> 8) == 0 ? FAST_PUSH_ARGUMENT : FAST_NONE;
    }
    case OP_CONV & 0x1F:
        if (plain && VM_Subcode(word) == 0 && VM_FirstType(word) == VMT_VARIABLE && VM_SecondType(word) == VMT_INT32)
            return FAST_CONV_NUMBER_INT32;
        return plain && VM_ChooseHandler(word, operand) == DoConvInt32ToVariable ? FAST_CONV_INT32 : FAST_NONE;
    case OP_ADD & 0x1F:
        if (plain && VM_Subcode(word) == 0 && pair == VM_Pair(VMT_VARIABLE, VMT_STRING)) return FAST_CONCAT_STRING;
        return plain && numbers && VM_Subcode(word) == 0 ? FAST_ADD : FAST_NONE;
    case OP_SUB & 0x1F:
        return plain && numbers && VM_Subcode(word) == 0 ? FAST_SUB : FAST_NONE;
    case OP_MUL & 0x1F:
        return plain && numbers && VM_Subcode(word) == 0 ? FAST_MUL : FAST_NONE;
    case OP_MOD & 0x1F:
        return plain && numbers && VM_Subcode(word) == 0 ? FAST_MOD : FAST_NONE;
    case OP_SET & 0x1F:
        return plain && numbers && VM_Subcode(word) <= CMP_GREATER ? FAST_SET : FAST_NONE;
    case OP_B & 0x1F:
        return plain ? FAST_BRANCH : FAST_NONE;
    case OP_BT & 0x1F:
        return plain ? FAST_BRANCH_TRUE : FAST_NONE;
    case OP_BF & 0x1F:
        return plain ? FAST_BRANCH_FALSE : FAST_NONE;
    default:
        return FAST_NONE;
    }
}

namespace {

void Fail(PredecodeFault* fault, PredecodeFault::Kind kind, int32_t offset) {
    if (fault != nullptr) *fault = PredecodeFault{kind, offset};
}

// Counts the instructions, checking that each lies within the bytecode; -1 when one does not.
int32_t CountInstructions(const uint8_t* code, int32_t size, PredecodeFault* fault) {
    int32_t count = 0;
    for (int32_t at = 0; at < size; ++count) {
        if (size - at < 4) {
            Fail(fault, PredecodeFault::INSTRUCTION_OVERRUNS, at);
            return -1;
        }
        const uint32_t length = VM_InstructionLength(Breakpoint_CodeWord(code + at));
        if (length > static_cast<uint32_t>(size - at)) {
            Fail(fault, PredecodeFault::INSTRUCTION_OVERRUNS, at);
            return -1;
        }
        at += static_cast<int32_t>(length);
    }
    return count;
}

// Every branch must land on the first word of an instruction or on the end of the code.
bool CheckBranches(const uint8_t* code, int32_t size, const int32_t* wordMap, PredecodeFault* fault) {
    for (int32_t at = 0; at < size;) {
        const uint32_t word = Breakpoint_CodeWord(code + at);
        if (IsBranch(word)) {
            const int64_t target = VM_BranchTarget(static_cast<uint32_t>(at), word);
            if (target < 0 || target > size) {
                Fail(fault, PredecodeFault::BRANCH_OUTSIDE, at);
                return false;
            }
            if (target < size && wordMap[target / 4] < 0) {
                Fail(fault, PredecodeFault::BRANCH_INTO_OPERAND, at);
                return false;
            }
        }
        at += static_cast<int32_t>(VM_InstructionLength(word));
    }
    return true;
}

// Numbers the locals that "push.l" and the stores into a local name, in order of first use, and
// notes each one's slot at its operand word.
void NumberLocals(const uint8_t* code, int32_t size, int32_t** slotAt, int32_t** ids, int32_t* count) {
    const int32_t words = size / 4;
    auto* map = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t) * static_cast<size_t>(words + 1)));
    for (int32_t i = 0; i <= words; ++i) map[i] = -1;
    std::vector<int32_t> seen;
    std::unordered_map<int32_t, int32_t> slots;
    for (int32_t at = 0; at < size;) {
        const uint32_t word = Breakpoint_CodeWord(code + at);
        if (VM_HasOperand(word)) {
            const VMHandler handler = VM_ChooseHandler(word, code + at + 4);
            if (handler == DoPushLocal || handler == DoPopToLocal || LocalRead(word, code + at + 4)) {
                const auto id = static_cast<int32_t>(VM_ReadWord(code + at + 4) & VARREF_ID_MASK);
                auto [entry, added] = slots.try_emplace(id, static_cast<int32_t>(seen.size()));
                if (added) seen.push_back(id);
                map[(at + 4) / 4] = entry->second;
            }
        }
        at += static_cast<int32_t>(VM_InstructionLength(word));
    }
    auto* numbered = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t) * (seen.size() + 1)));
    for (size_t i = 0; i < seen.size(); ++i) numbered[i] = seen[i];
    *slotAt = map;
    *ids = numbered;
    *count = static_cast<int32_t>(seen.size());
}

// A self field's comparison with a constant and the branch on it (FAST_SELF_FIELD_BRANCH): its
// step beside the run's first instruction, which keeps its form as the fallback. `forms` are the
// forms the instructions have alone (none for an armed breakpoint, so no run covers one).
void ChooseSelfFieldBranches(const uint8_t* code, int32_t size, const int32_t* offsets, int32_t count,
                             const int32_t* wordMap, const uint8_t* forms, uint8_t* fast, VMRegisterStep* steps) {
    for (int32_t i = 0; i + 3 < count; ++i) {
        if (fast[i] != FAST_SELF_FIELD_CONSTANT_OPERATION || forms[i + 2] != FAST_SET) continue;
        const uint8_t branch = forms[i + 3];
        if (branch != FAST_BRANCH_TRUE && branch != FAST_BRANCH_FALSE) continue;
        const uint32_t constantWord = VM_ReadWord(code + offsets[i + 1]);
        const uint32_t branchWord = VM_ReadWord(code + offsets[i + 3]);
        const int64_t target = VM_BranchTarget(static_cast<uint32_t>(offsets[i + 3]), branchWord);
        if (target < 0 || target > size) continue;
        VMRegisterStep step;
        step.constant = forms[i + 1] == FAST_PUSH_INT32 ? VM_Immediate(constantWord)
                                                        : VM_Load<int32_t>(code + offsets[i + 1] + 4);
        step.operation = VM_ReadWord(code + offsets[i + 2]);
        step.form = FAST_SET;
        step.branchWhenTrue = branch == FAST_BRANCH_TRUE;
        step.backward = VM_BranchOffset(branchWord) <= 0;
        step.targetPc = static_cast<int32_t>(target);
        step.targetIndex = wordMap[target / 4];
        step.span = 4;
        step.length = offsets[i + 3] + 4 - offsets[i];
        step.fallback = FAST_SELF_FIELD_CONSTANT_OPERATION;
        steps[i] = step;
        fast[i] = FAST_SELF_FIELD_BRANCH;
    }
}

// The fast loop's forms of a bytecode's instructions (vm_fast_ops.h), from its words as they
// stand, and the steps of its translated runs (register_steps.h).
void ChooseForms(const uint8_t* code, int32_t size, const int32_t* wordMap, const int32_t* slotAt, uint8_t* fast,
                 VMRegisterStep* steps) {
    std::vector<uint32_t> words; // each instruction's word as it stands
    std::vector<VMHandler> handlers; // and its handler by that word (none for a breakpoint's)
    std::vector<int32_t> offsets;
    int32_t n = 0;
    for (int32_t at = 0; at < size; ++n) {
        const uint32_t word = VM_ReadWord(code + at);
        const bool breakpoint = word >= 0xFF000000u;
        fast[n] = breakpoint ? static_cast<uint8_t>(FAST_NONE) : static_cast<uint8_t>(VM_ChooseFastOp(word, code + at + 4));
        words.push_back(word);
        offsets.push_back(at);
        handlers.push_back(breakpoint || !VM_HasOperand(word) ? nullptr : VM_ChooseHandler(word, code + at + 4));
        at += static_cast<int32_t>(VM_InstructionLength(Breakpoint_CodeWord(code + at)));
    }
    fast[n] = FAST_NONE;
    const std::vector<uint8_t> alone(fast, fast + n);
    // A local's push that a member access of the value it pushes follows.
    for (int32_t i = 0; i + 1 < n; ++i) {
        const VMHandler next = handlers[static_cast<size_t>(i + 1)];
        if (fast[i] == FAST_PUSH_LOCAL && (next == DoPushTargetMember || next == DoPopTargetMember))
            fast[i] = next == DoPushTargetMember ? FAST_LOCAL_MEMBER_PUSH : FAST_LOCAL_MEMBER_POP;
    }
    for (int32_t i = 0; i + 2 < n; ++i) {
        const uint8_t operation = fast[i + 2];
        if ((fast[i] == FAST_PUSH_LOCAL || fast[i] == FAST_PUSH_ARGUMENT || fast[i] == FAST_PUSH_SELF_FIELD) &&
            (fast[i + 1] == FAST_PUSH_INT32 || fast[i + 1] == FAST_PUSH_INT32_OPERAND) && operation >= FAST_ADD &&
            operation <= FAST_SET && VM_TypePair(words[static_cast<size_t>(i + 2)]) == VM_Pair(VMT_VARIABLE, VMT_INT32)) {
            fast[i] = fast[i] == FAST_PUSH_LOCAL      ? FAST_LOCAL_CONSTANT_OPERATION
                      : fast[i] == FAST_PUSH_ARGUMENT ? FAST_ARGUMENT_CONSTANT_OPERATION
                                                      : FAST_SELF_FIELD_CONSTANT_OPERATION;
        }
    }
    // A constant and an operator whose left operand is already on the stack. (A constant that a
    // local's or an argument's step takes keeps its own form: a branch may land on it.)
    for (int32_t i = 0; i + 1 < n; ++i) {
        const uint8_t operation = fast[i + 1];
        if ((fast[i] == FAST_PUSH_INT32 || fast[i] == FAST_PUSH_INT32_OPERAND) && operation >= FAST_ADD &&
            operation <= FAST_SET && VM_TypePair(words[static_cast<size_t>(i + 1)]) == VM_Pair(VMT_VARIABLE, VMT_INT32)) {
            fast[i] = FAST_CONSTANT_OPERATION;
        } else if ((fast[i] == FAST_PUSH_INT32 || fast[i] == FAST_PUSH_INT32_OPERAND) && operation == FAST_CONV_INT32) {
            fast[i] = FAST_CONSTANT_VARIABLE;
        }
    }
    // A double constant converted into a variable, or taken by an operator with the number on top.
    // (The instruction after it keeps its own form: a branch may land on it.)
    for (int32_t i = 0; i + 1 < n; ++i) {
        if (fast[i] != FAST_PUSH_DOUBLE) continue;
        const uint32_t next = words[static_cast<size_t>(i + 1)];
        if (VM_Slot(next) == (OP_CONV & 0x1F) && !VM_HasOperand(next) && VM_Subcode(next) == 0 &&
            VM_TypePair(next) == VM_Pair(VMT_VARIABLE, VMT_DOUBLE)) {
            fast[i] = FAST_DOUBLE_VARIABLE;
        } else if (VM_DoubleOperationForm(next) != FAST_NONE) {
            fast[i] = FAST_DOUBLE_OPERATION;
        }
    }
    VM_TranslateSteps(code, size, offsets.data(), n, wordMap, slotAt, alone.data(), fast, steps);
    ChooseSelfFieldBranches(code, size, offsets.data(), n, wordMap, alone.data(), fast, steps);
    VM_TranslateMemberSteps(code, offsets.data(), n, slotAt, alone.data(), fast, steps);
    VM_TranslateElementSteps(code, offsets.data(), n, slotAt, alone.data(), fast, steps);
    VM_TranslateElementUpdates(code, offsets.data(), n, slotAt, alone.data(), fast, steps);
    VM_TranslateSelfFieldSteps(code, offsets.data(), n, slotAt, alone.data(), fast, steps);
    VM_TranslateSelfVariableSteps(code, offsets.data(), n, slotAt, alone.data(), fast, steps);
    VM_TranslateStringAppends(code, offsets.data(), n, slotAt, alone.data(), fast, steps);
    VM_TranslateCallArguments(code, offsets.data(), n, slotAt, alone.data(), fast, steps);
    VM_TakePushesIntoStores(n, fast, steps);
    VM_LinkSlotSteps(n, steps);
    // A local's push that no step took, converted to an int32 right after. (The conversion keeps
    // its own form: a branch may land on it.)
    for (int32_t i = 0; i + 1 < n; ++i) {
        if (fast[i] == FAST_PUSH_LOCAL && fast[i + 1] == FAST_CONV_NUMBER_INT32) fast[i] = FAST_LOCAL_INT32;
    }
}

Predecoded* Build(const uint8_t* code, int32_t size, PredecodeFault* fault) {
    const int32_t count = CountInstructions(code, size, fault);
    if (count < 0) return nullptr;
    const int32_t words = size / 4;
    auto* handlers = static_cast<VMHandler*>(MEMORY_ALLOC_ZERO(sizeof(VMHandler) * static_cast<size_t>(count + 1)));
    auto* wordMap = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t) * static_cast<size_t>(words + 1)));
    for (int32_t i = 0; i < words; ++i) wordMap[i] = -1;
    wordMap[words] = 0;
    auto* fields = static_cast<const BuiltinVariableField**>(
        MEMORY_ALLOC_ZERO(sizeof(BuiltinVariableField*) * static_cast<size_t>(words + 1)));
    int32_t n = 0;
    bool keepsCallerState = true;
    bool keepsSelf = true;
    bool keepsArguments = true;
    for (int32_t at = 0; at < size; ++n) {
        const uint32_t word = VM_ReadWord(code + at);
        wordMap[at / 4] = n;
        handlers[n] = VM_ChooseHandler(word, code + at + 4);
        // (An armed breakpoint's word names no field; the code word under it does.)
        const uint32_t codeWord = Breakpoint_CodeWord(code + at);
        if (VM_HasOperand(codeWord) && at + 8 <= size) fields[(at + 4) / 4] = SelfField(codeWord, code + at + 4);
        keepsCallerState = keepsCallerState && KeepsCallerState(codeWord, code + at + 4);
        keepsSelf = keepsSelf && VM_Slot(codeWord) != (OP_PUSHENV & 0x1F) && VM_Slot(codeWord) != (OP_POPENV & 0x1F);
        keepsArguments = keepsArguments && !MayWriteArguments(codeWord, at + 8 <= size ? code + at + 4 : nullptr);
        at += static_cast<int32_t>(VM_InstructionLength(codeWord));
    }
    if (!CheckBranches(code, size, wordMap, fault)) {
        MemoryManager_Free(handlers);
        MemoryManager_Free(wordMap);
        MemoryManager_Free(fields);
        return nullptr;
    }
    auto* forms = static_cast<uint8_t*>(MEMORY_ALLOC_ZERO(static_cast<size_t>(count + 1)));
    int32_t* slotAt = nullptr;
    int32_t* ids = nullptr;
    int32_t locals = 0;
    NumberLocals(code, size, &slotAt, &ids, &locals);
    auto* arrays = static_cast<Predecoded*>(MEMORY_ALLOC(sizeof(Predecoded)));
    auto* fast = static_cast<uint8_t*>(MEMORY_ALLOC_ZERO(static_cast<size_t>(count + 1)));
    auto* steps = static_cast<VMRegisterStep*>(MEMORY_ALLOC_ZERO(sizeof(VMRegisterStep) * static_cast<size_t>(count + 1)));
    ChooseForms(code, size, wordMap, slotAt, fast, steps);
    auto* hints = static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t) * static_cast<size_t>(words + 1)));
    for (int32_t i = 0; i <= words; ++i) hints[i] = -1;
    auto* strings = static_cast<RefString**>(MEMORY_ALLOC_ZERO(sizeof(RefString*) * static_cast<size_t>(words + 1)));
    *arrays = Predecoded{handlers, wordMap, forms, slotAt, ids, locals, fast, fields, steps, hints, strings, size, count, 0,
                         keepsCallerState, keepsSelf, keepsArguments};
    return arrays;
}

void Hold(VMBuffer* buffer, Predecoded* arrays) {
    ++arrays->holders;
    buffer->m_handlers = arrays->handlers;
    buffer->m_wordMap = arrays->wordMap;
    buffer->m_stackForms = arrays->stackForms;
    buffer->m_localSlotAt = arrays->localSlotAt;
    buffer->m_localIds = arrays->localIds;
    buffer->m_localSlotCount = arrays->localSlotCount;
    buffer->m_fastOps = arrays->fastOps;
    buffer->m_instanceFieldAt = arrays->instanceFieldAt;
    buffer->m_registerSteps = arrays->steps;
    buffer->m_memberHintAt = arrays->memberHintAt;
    buffer->m_stringAt = arrays->stringAt;
    buffer->m_keepsCallerState = arrays->keepsCallerState;
    buffer->m_keepsSelf = arrays->keepsSelf;
    buffer->m_keepsArguments = arrays->keepsArguments;
}

// The forms one code's check read go into the shared array. Codes of one bytecode reach the same
// instruction only where one's code runs into the other's, and must then read it alike: a
// handler asks the shared array, whichever code it runs for.
bool CommitForms(Predecoded* arrays, const std::vector<uint8_t>& forms, const uint8_t* code, PredecodeFault* fault) {
    int32_t at = 0;
    for (int32_t i = 0; i < arrays->count; ++i) {
        const uint8_t form = forms[static_cast<size_t>(i)];
        const uint8_t held = arrays->stackForms[i];
        if (form != STACK_FORM_NONE && held != STACK_FORM_NONE && held != form) {
            Fail(fault, PredecodeFault::FORMS_DIFFER, at);
            return false;
        }
        at += static_cast<int32_t>(VM_InstructionLength(Breakpoint_CodeWord(code + at)));
    }
    for (int32_t i = 0; i < arrays->count; ++i) {
        if (forms[static_cast<size_t>(i)] != STACK_FORM_NONE) arrays->stackForms[i] = forms[static_cast<size_t>(i)];
    }
    return true;
}

} // namespace

bool VM_PredecodeBuffer(VMBuffer* buffer, PredecodeFault* fault) {
    if (fault != nullptr) *fault = PredecodeFault{};
    if (buffer->m_handlers != nullptr) return true;
    const int32_t size = buffer->m_size > 0 ? buffer->m_size : 0;
    if (Predecoded** cached = Cache().FindValue(buffer->m_data)) {
        // Arrays are only shared by buffers of one length: they are sized by it.
        if ((*cached)->size != size) {
            Fail(fault, PredecodeFault::SHARED_LENGTH_DIFFERS, 0);
            return false;
        }
        Hold(buffer, *cached);
        return true;
    }
    Predecoded* arrays = Build(buffer->m_data, size, fault);
    if (arrays == nullptr) return false;
    Cache().Insert(buffer->m_data, arrays);
    Hold(buffer, arrays);
    return true;
}

bool VM_PrepareCode(VMBuffer* buffer, int32_t start, PredecodeFault* fault) {
    if (fault != nullptr) *fault = PredecodeFault{};
    if (buffer->m_stackDepth >= 0) return true;
    if (!VM_PredecodeBuffer(buffer, fault)) return false;
    const int32_t size = buffer->m_size > 0 ? buffer->m_size : 0;
    if (start < 0 || start > size || (start < size && buffer->m_wordMap[start / 4] < 0)) {
        Fail(fault, PredecodeFault::START_NOT_INSTRUCTION, start);
        return false;
    }
    Predecoded* arrays = *Cache().FindValue(buffer->m_data);
    std::vector<uint8_t> forms(static_cast<size_t>(arrays->count));
    int32_t depth = 0;
    VMStackLayouts* layouts = nullptr;
    if (!VM_CheckStack(buffer->m_data, size, buffer->m_wordMap, arrays->count, start, forms.data(), &depth, &layouts,
                       fault)) {
        return false;
    }
    if (!CommitForms(arrays, forms, buffer->m_data, fault)) {
        VM_FreeStackLayouts(layouts);
        return false;
    }
    VM_FreeStackLayouts(buffer->m_stackLayouts);
    buffer->m_stackLayouts = layouts;
    buffer->m_stackDepth = depth;
    if (VM_RegisterFormOn()) VM_BuildRegisterLoop(buffer, start);
    return true;
}

const char* VM_PredecodeFaultText(PredecodeFault::Kind kind) {
    switch (kind) {
    case PredecodeFault::INSTRUCTION_OVERRUNS:
        return "the instruction at %d runs past the end of the code";
    case PredecodeFault::BRANCH_OUTSIDE:
        return "the branch at %d leads outside the code";
    case PredecodeFault::BRANCH_INTO_OPERAND:
        return "the branch at %d leads into the middle of an instruction";
    case PredecodeFault::START_NOT_INSTRUCTION:
        return "it starts at %d, which is not an instruction";
    case PredecodeFault::NOT_AN_INSTRUCTION:
        return "the instruction at %d is not one the interpreter runs";
    case PredecodeFault::STACK_SHORT:
        return "the instruction at %d takes more from the stack than it holds";
    case PredecodeFault::ITEM_MISMATCH:
        return "the instruction at %d reads an item of the stack as another kind than it is";
    case PredecodeFault::TOO_INTRICATE:
        return "at %d its stack takes more shapes than can be checked";
    case PredecodeFault::DEPTHS_DIFFER:
        return "paths meet at %d with different stacks";
    case PredecodeFault::WITH_BLOCK_MISMATCH:
        return "the popenv at %d does not find its with-block's record on top of the stack";
    case PredecodeFault::TRY_HANDLER_UNKNOWN:
        return "the try block at %d does not name its handlers by constants";
    case PredecodeFault::TRY_HANDLER_OUTSIDE:
        return "the try block at %d names a handler that is not an instruction of the code";
    case PredecodeFault::TOO_DEEP:
        return "at %d its stack would grow past what a script may use";
    case PredecodeFault::FORMS_DIFFER:
        return "it reads the instruction at %d otherwise than a code sharing its bytecode";
    default:
        return "it shares its bytecode with a code of another length";
    }
}

bool VM_PrepareCodeOrReport(CCode* code, VMFrame* frame) {
    VMBuffer* buffer = code->m_bytecode;
    PredecodeFault fault;
    if (VM_PrepareCode(buffer, code->m_startOffset, &fault)) return true;
    char text[160];
    std::snprintf(text, sizeof text, VM_PredecodeFaultText(fault.kind), fault.offset);
    const char* name = code->m_name != nullptr ? code->m_name : "<unknown>";
    if (frame != nullptr) {
        ReportRuntimeErrorInFrame(frame, "Damaged code in %s: %s", name, text);
    } else {
        ReportRuntimeError("Damaged code in %s: %s", name, text);
    }
    return false;
}

int32_t VM_PredecodeCacheCount() { return Cache().Count(); }

void VM_ChooseFastOps(const uint8_t* bytecode) {
    if (Predecoded** cached = Cache().FindValue(bytecode)) {
        Predecoded* arrays = *cached;
        ChooseForms(bytecode, arrays->size, arrays->wordMap, arrays->localSlotAt, arrays->fastOps, arrays->steps);
    }
    // (A breakpoint's word is read raw into a register program: every program is built again.)
    VM_RegisterFormsChanged();
}

const VMRegisterStep* VM_RegisterSteps(const uint8_t* bytecode) {
    Predecoded** cached = Cache().FindValue(bytecode);
    return cached != nullptr ? (*cached)->steps : nullptr;
}

VMHandler* VM_PredecodedHandlers(const uint8_t* bytecode) {
    Predecoded** cached = Cache().FindValue(bytecode);
    return cached != nullptr ? (*cached)->handlers : nullptr;
}

void VMBuffer::ReleasePredecoded() {
    if (m_handlers == nullptr) return;
    // (A call found out about this code may not be made the quick way any more.)
    VM_ForgetCallees();
    Predecoded** cached = Cache().FindValue(m_data);
    if (cached != nullptr && (*cached)->handlers == m_handlers && --(*cached)->holders == 0) {
        Predecoded* arrays = *cached;
        Cache().Delete(m_data);
        MemoryManager_Free(arrays->handlers);
        MemoryManager_Free(arrays->wordMap);
        MemoryManager_Free(arrays->stackForms);
        MemoryManager_Free(arrays->localSlotAt);
        MemoryManager_Free(arrays->localIds);
        MemoryManager_Free(arrays->fastOps);
        MemoryManager_Free(arrays->instanceFieldAt);
        MemoryManager_Free(arrays->steps);
        MemoryManager_Free(arrays->memberHintAt);
        for (int32_t i = 0; i <= arrays->size / 4; ++i) {
            if (arrays->stringAt[i] != nullptr) RefString_Release(arrays->stringAt[i]);
        }
        MemoryManager_Free(arrays->stringAt);
        MemoryManager_Free(arrays);
    }
    m_handlers = nullptr;
    m_wordMap = nullptr;
    m_stackForms = nullptr;
    m_localSlotAt = nullptr;
    m_localIds = nullptr;
    m_localSlotCount = 0;
    m_fastOps = nullptr;
    m_instanceFieldAt = nullptr;
    m_registerSteps = nullptr;
    m_memberHintAt = nullptr;
    m_stringAt = nullptr;
    m_keepsCallerState = false;
    m_keepsSelf = false;
    m_keepsArguments = false;
    m_stackDepth = -1;
    VM_FreeStackLayouts(m_stackLayouts);
    m_stackLayouts = nullptr;
    VM_FreeRegisterLoop(this);
}
