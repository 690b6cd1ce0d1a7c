#include "script/vm/fallback_count.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/run/run_state.h"
#include "script/builtins/builtin_variables.h"
#include "script/calls/code_entry.h"
#include "script/calls/variable_access.h"
#include "script/gc/object_base.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/values/value.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/bytecode/opcode_table.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/operators/typed_operands.h"
#include "script/vm/register_steps.h"
#include "script/vm/variable_reference.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_fast_ops.h"

namespace {

// This oracle reads what the forms read, but on its own: it answers what an operand is, never
// where the fast loop would have found it, so that a form stricter than its shape shows.

uint32_t FallbackItemKind(const uint8_t* item) { return VM_Load<uint32_t>(item + 12) & RVALUE_KIND_MASK; }

bool FallbackPlainValue(const RValue* value) {
    return value != nullptr && RValue_Kind(value) != KIND_UNSET && !RValue_HoldsReference(value->kind);
}

bool FallbackPlainOrString(uint32_t kindWord) {
    return !RValue_HoldsReference(kindWord) || (kindWord & RVALUE_KIND_MASK) == KIND_STRING;
}

// The local that the instruction at `pc` names, in the call's slots or its locals object; null
// where neither holds it yet.
RValue* FallbackLocal(const VMFrame* frame, intptr_t pc) {
    const VMBuffer* buffer = frame->buffer;
    const auto word = static_cast<int32_t>((pc + 4) >> 2);
    const int32_t slot = buffer->m_localSlotAt[word];
    if (frame->slots != nullptr) return slot >= 0 ? &frame->slots[slot] : nullptr;
    CVObjectBase* locals = frame->locals;
    if (locals == nullptr) return nullptr;
    const auto id = static_cast<int32_t>(VM_ReadWord(buffer->m_data + pc + 4) & VARREF_ID_MASK);
    return Variable_OwnSlotHinted(locals, id, &buffer->m_memberHintAt[word]);
}

bool FallbackNumberItem(const uint8_t* item) { return FallbackItemKind(item) == KIND_NUMBER; }

// An operator of two numbers whose result the fast forms give (a comparison without NaN, a
// remainder by a divisor other than what counts as zero).
bool FallbackNumbersOperate(uint32_t word, double left, double right) {
    if (VM_Slot(word) == (OP_SET & 0x1F)) return !std::isnan(left - right);
    if (VM_Slot(word) == (OP_MOD & 0x1F)) return std::fabs(right) >= 1e-10;
    return true;
}

bool FallbackOperatorCovered(uint32_t word, const uint8_t* stack) {
    const uint32_t pair = VM_TypePair(word);
    if (pair == VM_Pair(VMT_VARIABLE, VMT_VARIABLE)) {
        return FallbackNumberItem(stack) && FallbackNumberItem(stack + 16) &&
               FallbackNumbersOperate(word, VM_Load<double>(stack + 16), VM_Load<double>(stack));
    }
    if (pair == VM_Pair(VMT_VARIABLE, VMT_INT32))
        return FallbackNumberItem(stack + 4) && FallbackNumbersOperate(word, VM_Load<double>(stack + 4), VM_Load<int32_t>(stack));
    if (pair == VM_Pair(VMT_VARIABLE, VMT_STRING)) {
        const auto* right = VM_Load<const RefString*>(stack);
        const uint8_t* leftItem = stack + sizeof(RefString*);
        if (FallbackItemKind(leftItem) != KIND_STRING) return false;
        const auto* left = VM_Load<const RefString*>(leftItem);
        return right != nullptr && right->text != nullptr && left != nullptr && left->text != nullptr &&
               static_cast<int64_t>(left->length) + right->length < INT32_MAX;
    }
    return false;
}

// A local's array element read or written with an int32 index on the stack.
bool FallbackElementCovered(const VMFrame* frame, bool write, intptr_t pc, const uint8_t* stack) {
    const RValue* local = FallbackLocal(frame, pc);
    if (local == nullptr || RValue_Kind(local) != KIND_ARRAY || local->arr == nullptr) return false;
    const RefDynamicArrayOfRValue* array = local->arr;
    const int32_t element = VM_Load<int32_t>(stack);
    if (!write) return element >= 0 && element < array->m_length && FallbackPlainValue(&array->m_items[element]);
    if ((array->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) != 0 || RefDynamicArray_CopyOnWriteApplies(array)) return false;
    if (element < 0 || element > array->m_length || element == INT32_MAX) return false;
    if (RValue_HoldsReference(VM_Load<uint32_t>(stack + 16))) return false;
    return element == array->m_length || !RValue_HoldsReference(array->m_items[element].kind);
}

bool FallbackSelfIsInstance(const VMFrame* frame, intptr_t pc) {
    return frame->self != nullptr && frame->self->m_kind == OBJECT_KIND_INSTANCE &&
           frame->buffer->m_instanceFieldAt[(pc + 4) >> 2] != nullptr;
}

// A number the step reads: a local's (its push at `pc`), an argument's or its constant.
bool FallbackStepNumber(const VMFrame* frame, uint8_t source, int32_t number, double constant, intptr_t pc,
                        double* out) {
    const RValue* value = nullptr;
    if (source == STEP_SOURCE_CONSTANT) {
        *out = constant;
        return true;
    }
    if (source == STEP_SOURCE_LOCAL) value = FallbackLocal(frame, pc);
    if (source == STEP_SOURCE_ARGUMENT && number < frame->argumentCount) value = &frame->arguments[number];
    if (value == nullptr || RValue_Kind(value) != KIND_NUMBER) return false;
    *out = value->real;
    return true;
}

// An element update step (register_steps.h, VM_TranslateElementUpdates) starting at `pc`: a
// number index, a number element in range of an array it may write in place, a number value and
// an operation the fast forms give.
bool FallbackElementUpdateCovered(const VMFrame* frame, intptr_t pc) {
    const VMBuffer* buffer = frame->buffer;
    const VMRegisterStep& step = buffer->m_registerSteps[buffer->m_wordMap[pc / 4]];
    const RValue* position = FallbackLocal(frame, pc);
    const RValue* holder = FallbackLocal(frame, pc + step.destinationAt);
    if (position == nullptr || RValue_Kind(position) != KIND_NUMBER || holder == nullptr ||
        RValue_Kind(holder) != KIND_ARRAY || holder->arr == nullptr)
        return false;
    const RefDynamicArrayOfRValue* array = holder->arr;
    const double at = position->real;
    if (!(at > -1.0 && at < static_cast<double>(array->m_length))) return false;
    const RValue* item = &array->m_items[static_cast<int32_t>(at)];
    double value;
    // (The value's push follows the element read's eight bytes.)
    if (RValue_Kind(item) != KIND_NUMBER ||
        !FallbackStepNumber(frame, step.rightSource, step.right, step.constant, pc + step.destinationAt + 8, &value) ||
        !FallbackNumbersOperate(step.operation, item->real, value))
        return false;
    // The write after the read, which gives the array its owner where it has none.
    const intptr_t owner = array->m_owner != 0 ? array->m_owner : g_Access.CurrentArrayOwner;
    const bool copies = g_Access.ArrayCopyOnWrite && owner != g_Access.CurrentArrayOwner && array->m_refCount != 1;
    return (array->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) == 0 && !copies;
}

// A self field update step (VM_TranslateSelfFieldSteps) starting at `pc`: self an instance, a
// number value, an operation the fast forms give, no rollback checks on.
bool FallbackSelfFieldUpdateCovered(const VMFrame* frame, intptr_t pc) {
    const VMBuffer* buffer = frame->buffer;
    const VMRegisterStep& step = buffer->m_registerSteps[buffer->m_wordMap[pc / 4]];
    if (!FallbackSelfIsInstance(frame, pc) || !FallbackSelfIsInstance(frame, pc + step.destinationAt) ||
        g_Run.ManagedObjectChecks)
        return false;
    const double field = VM_Load<float>(reinterpret_cast<const uint8_t*>(frame->self) +
                                        buffer->m_instanceFieldAt[(pc + 4) >> 2]->floatOffset);
    double value;
    return FallbackStepNumber(frame, step.rightSource, step.right, step.constant, pc + 8, &value) &&
           FallbackNumbersOperate(step.operation, field, value);
}

// A self variable update step (VM_TranslateSelfVariableSteps) starting at `pc`: self's own slot
// of the variable (no built-in) holding a number, a number value, an operation the fast forms
// give, no rollback checks on.
bool FallbackSelfVariableUpdateCovered(const VMFrame* frame, intptr_t pc) {
    const VMBuffer* buffer = frame->buffer;
    const VMRegisterStep& step = buffer->m_registerSteps[buffer->m_wordMap[pc / 4]];
    CVObjectBase* self = frame->self;
    const auto id = static_cast<int32_t>(VM_ReadWord(buffer->m_data + pc + 4) & VARREF_ID_MASK);
    if (self == nullptr || Variable_IsInstanceBuiltin(self, id) || g_Run.ManagedObjectChecks)
        return false;
    const RValue* slot = Variable_OwnSlot(self, id);
    double value;
    return slot != nullptr && RValue_Kind(slot) == KIND_NUMBER &&
           FallbackStepNumber(frame, step.rightSource, step.right, step.constant, pc + 8, &value) &&
           FallbackNumbersOperate(step.operation, slot->real, value);
}

void FallbackCopyName(char* into, size_t size, const VMFrame* frame) {
    const char* name = frame->code != nullptr && frame->code->m_name != nullptr ? frame->code->m_name : "<unnamed>";
    std::snprintf(into, size, "%s", name);
}

} // namespace

bool VM_FallbackCovered(const VMFrame* frame, uint8_t form, uint32_t word, intptr_t pc, const uint8_t* stack) {
    if (form == FAST_NONE) return false;
    switch (form) {
    case FAST_EXIT:
        return frame->nestedCalls <= 0 && stack == reinterpret_cast<const uint8_t*>(frame->header);
    case FAST_RETURN:
        return frame->nestedCalls > 0 && stack + sizeof(RValue) == reinterpret_cast<const uint8_t*>(frame->header);
    case FAST_CALL_SCRIPT:
        // Whether a call is made without its handler is decided by the callee and the room the
        // call needs, which the call's own checks answer: not a shape this counts.
        return false;
    case FAST_ELEMENT_UPDATE_STEP:
        return FallbackElementUpdateCovered(frame, pc);
    case FAST_SELF_FIELD_STEP:
        return FallbackSelfFieldUpdateCovered(frame, pc);
    case FAST_SELF_VARIABLE_STEP:
        return FallbackSelfVariableUpdateCovered(frame, pc);
    default:
        break;
    }
    switch (VM_Slot(word)) {
    case OP_PUSH_LOCAL & 0x1F: {
        const RValue* local = FallbackLocal(frame, pc);
        return local != nullptr && RValue_Kind(local) != KIND_UNSET;
    }
    case OP_PUSH & 0x1F: {
        const uint32_t first = VM_FirstType(word);
        if (first == VMT_IMMEDIATE || first == VMT_INT32 || first == VMT_DOUBLE) return true;
        if (first != VMT_VARIABLE) return false;
        switch (form) {
        case FAST_PUSH_ARGUMENT:
        case FAST_ARGUMENT_CONSTANT_OPERATION:
        case FAST_CALL_ARGUMENTS: {
            const auto number = static_cast<int32_t>(VM_ReadWord(frame->buffer->m_data + pc + 4) & 0xFF);
            return number < frame->argumentCount && FallbackPlainValue(&frame->arguments[number]);
        }
        case FAST_PUSH_SELF_FIELD:
        case FAST_SELF_FIELD_CONSTANT_OPERATION:
        case FAST_SELF_FIELD_BRANCH:
            return FallbackSelfIsInstance(frame, pc);
        case FAST_LOCAL_ELEMENT_PUSH:
            return FallbackElementCovered(frame, false, pc, stack);
        default:
            return false;
        }
    }
    case OP_PUSH_IMMEDIATE & 0x1F:
        return true;
    case OP_POP & 0x1F:
        if (form == FAST_POP_SELF_FIELD)
            return FallbackNumberItem(stack) && FallbackSelfIsInstance(frame, pc) && !g_Run.ManagedObjectChecks;
        if (form == FAST_LOCAL_ELEMENT_POP) return FallbackElementCovered(frame, true, pc, stack);
        if (form == FAST_POP_LOCAL) {
            const RValue* local = FallbackLocal(frame, pc);
            return local != nullptr && FallbackPlainOrString(local->kind) && FallbackPlainOrString(VM_Load<uint32_t>(stack + 12));
        }
        return false;
    case OP_CONV & 0x1F:
        return VM_SecondType(word) != VMT_INT32 || FallbackNumberItem(stack);
    case OP_ADD & 0x1F:
    case OP_SUB & 0x1F:
    case OP_MUL & 0x1F:
    case OP_MOD & 0x1F:
    case OP_SET & 0x1F:
        return FallbackOperatorCovered(word, stack);
    case OP_B & 0x1F:
    case OP_BT & 0x1F:
    case OP_BF & 0x1F:
        // Every 4096th branch pumps the window messages: the handler's, by design.
        return !VM_BranchPumpsNext();
    default:
        return false;
    }
}

void VM_NoteFallback(const VMFrame* frame, intptr_t index, intptr_t pc, const uint8_t* stack) {
    const VMBuffer* buffer = frame->buffer;
    const uint32_t word = VM_ReadWord(buffer->m_data + pc);
    const uint8_t form = buffer->m_fastOps[index];
    if (word >= 0xFF000000u || !VM_FallbackCovered(frame, form, word, pc, stack)) return;
    VMFallbacks& record = g_VM.Fallbacks;
    ++record.total;
    const uint32_t shape = word & 0xFFFF0000u;
    for (int32_t i = 0; i < record.siteCount; ++i) {
        VMFallbackSite& site = record.sites[i];
        if (site.word == shape && site.form == form) {
            ++site.count;
            return;
        }
    }
    if (record.siteCount == VMFallbacks::kSites) {
        ++record.unlisted;
        return;
    }
    VMFallbackSite& site = record.sites[record.siteCount++];
    site.word = shape;
    site.form = form;
    site.count = 1;
    site.pc = static_cast<int32_t>(pc);
    FallbackCopyName(site.code, sizeof site.code, frame);
}

void VM_NoteHandlerOnly(const VMFrame* frame) {
    VMFallbacks& record = g_VM.Fallbacks;
    if (record.handlerOnly++ == 0) FallbackCopyName(record.handlerOnlyCode, sizeof record.handlerOnlyCode, frame);
}

std::string VM_FallbackReport() {
    const VMFallbacks& record = g_VM.Fallbacks;
    char line[256];
    std::snprintf(line, sizeof line, "fallbacks %u handler-only %u%s%s\n", record.total, record.handlerOnly,
                  record.handlerOnly > 0 ? " first in " : "", record.handlerOnly > 0 ? record.handlerOnlyCode : "");
    std::string text = line;
    for (int32_t i = 0; i < record.siteCount; ++i) {
        const VMFallbackSite& site = record.sites[i];
        const uint8_t opcode = static_cast<uint8_t>(site.word >> 24);
        const OpcodeInfo* info = VM_FindOpcode(opcode);
        const int types = info != nullptr ? VM_TypeFieldCount(info->form) : 0;
        const char* first = types > 0 ? VM_TypeSuffix(VM_FirstType(site.word)) : nullptr;
        const char* second = types > 1 ? VM_TypeSuffix(VM_SecondType(site.word)) : nullptr;
        std::snprintf(line, sizeof line, "fallback %s%s%s form %u x%u in %s at %d\n", VM_OpcodeName(opcode),
                      first != nullptr ? first : "", second != nullptr ? second : "", site.form, site.count, site.code,
                      site.pc);
        text += line;
    }
    if (record.unlisted > 0) text += "fallback (more sites) x" + std::to_string(record.unlisted) + "\n";
    return text;
}

void VM_ClearFallbacks() { g_VM.Fallbacks = VMFallbacks{}; }
