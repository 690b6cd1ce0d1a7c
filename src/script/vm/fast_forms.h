#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/run/run_state.h"
#include "script/builtins/builtin_variables.h"
#include "script/calls/access_state.h"
#include "script/calls/variable_access.h"
#include "script/gc/object_base.h"
#include "script/values/number_truncation.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/values/value.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/register_steps.h"
#include "script/vm/step_operations.h"
#include "script/vm/variable_reference.h"
#include "script/vm/vm_buffer.h"

// Where the fast forms find what they read and write: a local (in its slot or in the locals
// object), self's instance field, the member of the struct a local holds, the element of the array
// a local holds. The fast loop (fast_loop.cpp) and the register loop (register/) take them
// from here alike, so that both find the same values under the same conditions. (Each loop keeps
// its own copies, as it kept them before they were shared: the inliner weighs them as its own.)

namespace {

// A local of the running call where the fast loop reaches it: its slot while the call keeps its
// locals in slots, else its own member of the locals object (the object a general read of a local
// made, or one its caller gave), where the handlers' reads and writes find it too, through the
// member hint of the operand word naming it. Null where neither holds it (a member not made yet);
// the caller checks the value's kind.
// (The object's way is out of line, so that the slots' way keeps its registers.)
[[gnu::noinline]] inline RValue* ObjectLocal(const VMFrame* frame, int32_t id, int32_t word) {
    CVObjectBase* locals = frame->locals;
    if (locals == nullptr || locals->m_inlineCount == 0) return nullptr;
    return Variable_OwnSlotHintedInline(locals, id, &frame->buffer->m_memberHintAt[word]);
}

[[gnu::always_inline]] inline RValue* FastLocal(const VMFrame* frame, int32_t slot, int32_t id, int32_t word) {
    if (RValue* slots = frame->slots; __builtin_expect(slots != nullptr, 1)) return slot >= 0 ? &slots[slot] : nullptr;
    return ObjectLocal(frame, id, word);
}

// The local that the instruction at `pc` names in its operand word.
[[gnu::always_inline]] inline RValue* OperandLocal(const VMFrame* frame, const int32_t* slotAt, intptr_t pc,
                                                   const uint8_t* code) {
    return FastLocal(frame, slotAt[(pc + 4) >> 2], static_cast<int32_t>(VM_ReadWord(code + pc + 4) & VARREF_ID_MASK),
                     (pc + 4) >> 2);
}

// The instance field that the self variable of the instruction at `pc` names, while self is an
// instance; null otherwise (a struct as self, say: the handler's way). What the general access
// clears for its own use is cleared as it would be.
inline const BuiltinVariableField* SelfField(const VMFrame* frame, const BuiltinVariableField* const* fieldAt,
                                             intptr_t pc) {
    const CVObjectBase* self = frame->self;
    const BuiltinVariableField* field = fieldAt[(pc + 4) >> 2];
    if (self == nullptr || self->m_kind != OBJECT_KIND_INSTANCE || field == nullptr) return nullptr;
    AccessState_ReadFound();
    return field;
}

inline double ReadSelfField(const VMFrame* frame, const BuiltinVariableField* field) {
    return VM_Load<float>(reinterpret_cast<const uint8_t*>(frame->self) + field->floatOffset);
}

// A number into self's field through the variable's store, which only stores it and marks what
// the change touches (it runs no script and raises nothing). Once a game has had a rollback
// session, its checks may refuse writes into the instances it manages: the handler asks then.
inline bool WriteSelfField(VMFrame* frame, const BuiltinVariableField* const* fieldAt, intptr_t pc, double number) {
    if (g_Run.ManagedObjectChecks) return false;
    const BuiltinVariableField* field = SelfField(frame, fieldAt, pc);
    if (field == nullptr) return false;
    field->storeNumber(frame->self, number);
    return true;
}

// The member slot that the instruction after a local's push names, of the struct the local holds,
// where the short way of a member access takes it (DoPushTargetMember, DoPopTargetMember): a
// struct, a member it has, set and holding no reference. Null otherwise.
[[gnu::always_inline]] inline RValue* LocalStructMember(VMFrame* frame, const int32_t* slotAt, intptr_t pc, const uint8_t* at) {
    const RValue* local = OperandLocal(frame, slotAt, pc, at - pc);
    if (local == nullptr) return nullptr;
    if (RValue_Kind(local) != KIND_OBJECT || local->obj == nullptr || local->obj->m_kind != OBJECT_KIND_STRUCT)
        return nullptr;
    const auto id = static_cast<int32_t>(VM_ReadWord(at + 12) & VARREF_ID_MASK);
    RValue* slot = Variable_OwnSlotHintedInline(local->obj, id, &frame->buffer->m_memberHintAt[(pc + 12) >> 2]);
    if (slot == nullptr || RValue_Kind(slot) == KIND_UNSET || RValue_HoldsReference(slot->kind)) return nullptr;
    AccessState_ReadFound();
    return slot;
}

// The array that a local holds (in its slot or in the locals object), for an element instruction
// at `pc` naming the local; null otherwise.
inline RefDynamicArrayOfRValue* LocalElementArray(const VMFrame* frame, const int32_t* slotAt, intptr_t pc,
                                                  const uint8_t* code) {
    const RValue* local = OperandLocal(frame, slotAt, pc, code);
    if (local == nullptr || RValue_Kind(local) != KIND_ARRAY) return nullptr;
    return local->arr;
}

// The element of an array that the fast loop's element write stores a plain value into: the one
// ElementInPlace gives, or the one right after the last, appended, the array grown where its
// room is full. Null, with the array unchanged, where the write is the handler's.
inline RValue* WritableElement(RefDynamicArrayOfRValue* array, int32_t element) {
    bool grows = false;
    if (RValue* slot = ElementInPlace(array, element, &grows)) return slot;
    if (!grows || element == INT32_MAX || !RefDynamicArray_Resize(array, element + 1)) return nullptr;
    return &array->m_items[element];
}

// "add.s.v" of two strings with their texts: the joined one is made, both operands released, as
// the operator's handler does, and the new stack pointer given; null, with nothing changed, for
// any other pair (a null string, a number below, a join too long), which is the handler's with its
// errors.
[[gnu::always_inline]] inline uint8_t* JoinStrings(VMFrame* frame, uint8_t* stack) {
    auto* right = VM_Load<RefString*>(stack);
    uint8_t* const leftItem = stack + sizeof(RefString*);
    if ((VM_Load<uint32_t>(leftItem + 12) & RVALUE_KIND_MASK) != KIND_STRING) return nullptr;
    auto* left = VM_Load<RefString*>(leftItem);
    if (right == nullptr || right->text == nullptr || left == nullptr || left->text == nullptr) return nullptr;
    const int64_t joinedLength = static_cast<int64_t>(left->length) + right->length;
    if (joinedLength >= INT32_MAX) return nullptr;
    frame->instructionStack = stack;
    RefString* joined = RefString_CreateSized(static_cast<int32_t>(joinedLength));
    std::memcpy(joined->text, left->text, static_cast<size_t>(left->length));
    std::memcpy(joined->text + left->length, right->text, static_cast<size_t>(right->length));
    RefString_Release(right);
    RefString_Release(left);
    RValue value;
    value.str = joined;
    value.flags = 0;
    value.kind = KIND_STRING;
    VM_Store(leftItem, value);
    return leftItem;
}

// A step's operand as a number, or false where it is not one (or not there).
[[gnu::always_inline]] inline bool StepNumber(const VMFrame* frame, uint8_t source, int32_t number, int32_t id,
                                              int32_t word, double constant, double* out) {
    if (source == STEP_SOURCE_CONSTANT) {
        *out = constant;
        return true;
    }
    const RValue* value;
    if (source == STEP_SOURCE_LOCAL) {
        value = FastLocal(frame, number, id, word);
        if (value == nullptr) return false;
    } else {
        if (number >= frame->argumentCount) return false;
        value = &frame->arguments[number];
        // What the general read clears for its own use.
        AccessState_ReadFound();
    }
    if (RValue_Kind(value) != KIND_NUMBER) return false;
    *out = value->real;
    return true;
}

// A self update's S op V, `left()` reading S (called after V is read, as these steps have always
// read them): false where V is not a number or the operation is not one of numbers.
template <typename Left>
[[gnu::always_inline]] inline bool SelfUpdateNumber(VMFrame* frame, const VMRegisterStep& step, Left left,
                                                    double* number) {
    double right;
    if (!StepNumber(frame, step.rightSource, step.right, step.rightId, step.rightWord, step.constant, &right))
        return false;
    if (step.wholeDivisor != 0) {
        *number = VM_RemainderByWhole(left(), step.wholeDivisor);
        return true;
    }
    bool truth = false;
    return VM_OperateNumbers<true>(step.form, step.operation, left(), right, number, &truth);
}

// G = F op V (VM_TranslateSelfFieldSteps): the fields read and written as their push and pop forms
// read and write them; false, with nothing changed, where those forms would not take them. Both
// loops' self field steps take it. (Out of line: the field's store is a call anyway.)
[[gnu::noinline]] inline bool SelfFieldUpdate(VMFrame* frame, const VMRegisterStep& step, intptr_t pc) {
    const BuiltinVariableField* const* fieldAt = frame->buffer->m_instanceFieldAt;
    const BuiltinVariableField* field = SelfField(frame, fieldAt, pc);
    double number = 0;
    return field != nullptr &&
           SelfUpdateNumber(frame, step, [frame, field] { return ReadSelfField(frame, field); }, &number) &&
           WriteSelfField(frame, fieldAt, pc + step.destinationAt, number);
}

// The slot of self's own variable a self variable update (S = S op V) reads and writes, found
// through the push's member hint, where it holds a number and the update may take it as the push
// reads it and the store writes it; null otherwise.
[[gnu::always_inline]] inline RValue* SelfOwnNumberSlot(const VMFrame* frame, const VMRegisterStep& step) {
    CVObjectBase* const self = frame->self;
    if (self == nullptr || Variable_IsInstanceBuiltin(self, step.leftId) || g_Run.ManagedObjectChecks)
        return nullptr;
    RValue* const slot =
        Variable_OwnSlotHintedInline(self, step.leftId, &frame->buffer->m_memberHintAt[step.leftWord]);
    return slot != nullptr && RValue_Kind(slot) == KIND_NUMBER ? slot : nullptr;
}

// A self variable update's result written as the store writes a number.
[[gnu::always_inline]] inline void StoreSelfVariableNumber(RValue* slot, double number) {
    // What the general read and write clear for their own use.
    AccessState_ReadFound();
    StoreNumberInto(slot, number);
}

// S = S op V (VM_TranslateSelfVariableSteps): self's own slot, found through the push's member
// hint, read as the push reads it and written as the store writes a number; false, with nothing
// changed, where those would not take it. Both loops' self variable steps take it.
[[gnu::noinline]] inline bool SelfVariableUpdate(VMFrame* frame, const VMRegisterStep& step) {
    RValue* const slot = SelfOwnNumberSlot(frame, step);
    double number = 0;
    if (slot == nullptr || !SelfUpdateNumber(frame, step, [slot] { return slot->real; }, &number)) return false;
    StoreSelfVariableNumber(slot, number);
    return true;
}

// The local a store step writes, where it holds no reference (the store would release it).
[[gnu::always_inline]] inline RValue* StepDestination(VMFrame* frame, const VMRegisterStep& step) {
    RValue* slot = FastLocal(frame, step.destination, step.destinationId, step.destinationWord);
    return slot == nullptr || RValue_HoldsReference(slot->kind) ? nullptr : slot;
}

// The element an element read step reads: the array's element at the step's index local (a
// number, truncated as the conversion truncates it), where there is one and it is a number.
[[gnu::always_inline]] inline const RValue* NumberElement(const VMFrame* frame, const VMRegisterStep& step,
                                                          const RefDynamicArrayOfRValue* array) {
    const RValue* position = FastLocal(frame, step.inner, step.innerId, step.innerWord);
    if (position == nullptr || RValue_Kind(position) != KIND_NUMBER) return nullptr;
    const int32_t element = TruncateToInt32(position->real);
    if (element < 0 || element >= array->m_length) return nullptr;
    const RValue* slot = &array->m_items[element];
    return RValue_Kind(slot) == KIND_NUMBER ? slot : nullptr;
}

// The value an element write step stores: its local or argument, where it is set and holds no
// reference (as the push and the write in the fast forms take it).
[[gnu::always_inline]] inline const RValue* StepValueItem(const VMFrame* frame, const VMRegisterStep& step) {
    const RValue* value;
    if (step.leftSource == STEP_SOURCE_LOCAL) {
        value = FastLocal(frame, step.left, step.leftId, step.leftWord);
    } else {
        if (step.left >= frame->argumentCount) return nullptr;
        value = &frame->arguments[step.left];
    }
    if (value == nullptr || RValue_Kind(value) == KIND_UNSET || RValue_HoldsReference(value->kind)) return nullptr;
    return value;
}


// S = S + K: the constant's text written after the local's string, as the join and the store
// would leave it, with no string pushed; false, with nothing changed, where the local holds no
// string, either text is missing (a constant not made yet) or the join would pass the longest
// string. Both loops' append steps take it.
[[gnu::always_inline]] inline bool AppendStringConstant(RValue* local, RefString* const* shared) {
    RefString* head;
    const RefString* tail;
    if (local == nullptr || RValue_Kind(local) != KIND_STRING || (head = local->str) == nullptr ||
        head->text == nullptr || shared == nullptr || (tail = *shared) == nullptr || tail->text == nullptr ||
        static_cast<int64_t>(head->length) + tail->length >= INT32_MAX)
        return false;
    local->str = RefString_Append(head, tail->text, tail->length);
    local->flags = 0;
    local->kind = KIND_STRING;
    return true;
}

} // namespace
