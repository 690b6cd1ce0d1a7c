// Variable writes: "pop" and "popv", their delete forms, the swap form, and the stores into a local
// and into self's variables that the pre-decoder installs.
#include <cstring>

#include "foundation/run/run_state.h"

#include "script/builtins/builtin_variables.h"
#include "script/calls/access_state.h"
#include "script/calls/code_entry.h"
#include "script/calls/variable_access.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/gc/root_stack.h"
#include "script/gc/script_pointers.h"
#include "script/structs/function_object.h"
#include "script/structs/method_values.h"
#include "script/structs/object_model.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/values/value_converters.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/bytecode/stack_check.h"
#include "script/vm/calls/vm_local_slots.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/operators/typed_operands.h"
#include "script/vm/variable_reference.h"
#include "script/vm/vm_handlers.h"
#include "script/vm/vm_variables.h"

namespace {

constexpr size_t kPopItem = sizeof(RValue);

// What a delete form leaves on the stack.
enum class DeleteResult { None, Bool, Value };

struct PopState {
    VMFrame* frame;
    VMVariableRef ref;
    RValue* value;
    uint8_t* targets;   // the target value (-9), or container and key (-10)
    bool deleting;      // the delete form: no value
    DeleteResult pushes;
    RValue result;      // what a delete form pushes
};

void SetBoolResult(PopState& s, bool value) {
    s.pushes = DeleteResult::Bool;
    s.result.real = value ? 1.0 : 0.0;
}

// The element write into one slot, its holder on the temporary root stack.
bool WriteSlot(RValue* slot, CVObjectBase* holder, const PopState& s, int32_t arrayIndex) {
    GCRootScope root(holder);
    RValue_SetElement(slot, s.value, s.frame->self, arrayIndex);
    return true;
}

bool WriteOn(CVObjectBase* object, const PopState& s) {
    return object != nullptr && object->SetVariable(s.ref.id, s.ref.arrayIndex, s.value);
}

bool WriteLocal(PopState& s) {
    CVObjectBase* locals = VM_FrameLocals(s.frame);
    if (locals == nullptr || locals->m_inlineCount == 0) {
        if (s.deleting) SetBoolResult(s, false);
        return true;
    }
    RValue* slot = locals->GetSlot(s.ref.id);
    if (s.deleting) {
        SetBoolResult(s, RValue_Kind(slot) == KIND_UNDEFINED);
        return true;
    }
    return WriteSlot(slot, locals, s, s.ref.arrayIndex);
}

bool WriteBuiltinOrSelf(PopState& s) {
    const int32_t id = s.ref.id;
    if (Variable_IsDeclaredGlobal(id)) {
        Variable_SetGlobal(id, s.ref.arrayIndex, s.value);
        return true;
    }
    if (id >= VM_ArgumentRelativeId() && id < 10000) {
        const BuiltinVariable* record = BuiltinVariable_GetRecord(id);
        if (record == nullptr || !record->canSet || record->setter == nullptr) {
            ReportRuntimeError("unable to set built in variable %s\n", BuiltinVariable_GetName(id));
            return false;
        }
        return record->setter(s.frame->self, s.ref.arrayIndex, s.value);
    }
    return WriteOn(s.frame->self, s);
}

void ReportUnresolved(const RValue& target, const PopState& s) {
    if (VM_IgnoreBadReferences) return;
    ReportRuntimeError("Variable %s.%s(%d, %d) cannot be resolved.", RValue_KindName(&target), VM_VariableName(s.ref),
                       s.ref.id, s.ref.arrayIndex);
}

// Selector -9: the variable of the object a value names.
bool WriteThroughTarget(PopState& s) {
    const RValue target = VM_Load<RValue>(s.targets);
    switch (RValue_Kind(&target)) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
    case KIND_REF:
        return Variable_SetOnTarget(RValue_ToInt32(&target), s.ref.id, s.ref.arrayIndex, s.value);
    case KIND_PTR:
        if (target.ptr == nullptr) return true;
        if (CVObjectBase* object = ScriptPointer_Object(&target)) return WriteOn(object, s);
        return true;
    case KIND_OBJECT:
        return target.obj == nullptr || WriteOn(target.obj, s);
    default:
        ReportUnresolved(target, s);
        return true;
    }
}

// Selector -10: an element of an array, or a member of a struct by a key value.
bool WriteMember(PopState& s) {
    RValue container = VM_Load<RValue>(s.targets);
    const RValue key = VM_Load<RValue>(s.targets + kPopItem);
    if (RValue_Kind(&container) == KIND_ARRAY && !s.deleting) {
        RValue_SetElement(&container, s.value, s.frame->self, RValue_ToInt32(&key));
        VM_Store(s.targets, container);
        return true;
    }
    if (RValue_Kind(&container) != KIND_OBJECT || container.obj == nullptr) {
        if (!VM_IgnoreBadReferences) {
            const char* keyText = RValue_Kind(&key) == KIND_STRING ? RValue_GetText(&key) : RValue_KindName(&key);
            ReportRuntimeError("Variable %s[%s](%d, %d) cannot be resolved.", RValue_KindName(&container),
                               keyText != nullptr ? keyText : "", s.ref.id, s.ref.arrayIndex);
        }
        return true;
    }
    CVObjectBase* object = container.obj;
    const VMMemberKey memberKey(key);
    const char* name = memberKey.Name();
    if (name == nullptr) {
        ReportRuntimeError("could not convert array-style access key to a string");
        return true;
    }
    if (s.deleting) {
        s.pushes = DeleteResult::Value;
        RValue_InitUndefined(&s.result);
        for (CVObjectBase* holder = object; holder != nullptr; holder = holder->m_prototype) {
            if (holder->m_deleteProperty == nullptr) continue;
            holder->m_deleteProperty(object, &s.result, name, false);
            break;
        }
        return true;
    }
    const int32_t id = Variable_FindOrAddName(name);
    RValue* slot = object->GetSlot(id);
    if (JS_IsAccessor(slot)) {
        Accessor_CallSetter(object, s.value, slot);
        return true;
    }
    const bool wasUnset = RValue_Kind(slot) == KIND_UNSET;
    const uint32_t flags = slot->flags;
    WriteSlot(slot, object, s, s.ref.arrayIndex);
    slot->flags = wasUnset ? (ATTR_ENUMERABLE | ATTR_CONFIGURABLE | ATTR_WRITABLE) : flags;
    return true;
}

bool WriteLocalScope(PopState& s) {
    CVObjectBase* holder = nullptr;
    RValue* slot = VM_LocalScopeSlot(s.frame, s.ref.id, &holder);
    if (s.deleting) {
        const bool configurable = slot != nullptr && (slot->flags & ATTR_CONFIGURABLE) != 0;
        if (configurable) RValue_SetUndefined(slot);
        SetBoolResult(s, configurable);
        return true;
    }
    return slot != nullptr && WriteSlot(slot, holder, s, s.ref.arrayIndex);
}

// Selector -13: an argument of this call (depth 0) or of an enclosing one.
bool WriteArgumentScope(PopState& s) {
    const int32_t number = s.ref.id & 0xFF;
    const int32_t depth = (s.ref.id >> 8) & 0xFF;
    if (s.deleting) {
        SetBoolResult(s, false);
        return true;
    }
    if (depth == 0) {
        if (number >= s.frame->argumentCount) return false;
        return WriteSlot(&s.frame->arguments[number], nullptr, s, s.ref.arrayIndex);
    }
    bool chainTooShort = false;
    CVObjectBase* holder = VM_ArgumentScopeHolder(s.frame, depth, &chainTooShort);
    if (chainTooShort) {
        ReportRuntimeErrorInFrame(s.frame, "Unable to find any instance for argument scope '%d / %d'", number, depth);
        return true;
    }
    RValue* slot = holder != nullptr ? Variable_OwnSlot(holder, number) : nullptr;
    return slot != nullptr && WriteSlot(slot, holder, s, s.ref.arrayIndex);
}

bool WriteArgument(PopState& s) {
    if (s.ref.id <= VM_ArgumentRelativeId()) return false;
    int32_t arrayIndex = s.ref.arrayIndex;
    const int32_t number = VM_ArgumentNumber(s.ref.id, &arrayIndex);
    if (number < 0 || number >= s.frame->argumentCount) return false;
    return WriteSlot(&s.frame->arguments[number], nullptr, s, arrayIndex);
}

bool WriteStatic(PopState& s) {
    CVObjectBase* statics = CCode_GetStaticObject(s.frame->code);
    RValue* slot = Variable_OwnSlot(statics, s.ref.id);
    if (slot == nullptr) return statics->SetVariable(s.ref.id, s.ref.arrayIndex, s.value);
    return WriteSlot(slot, statics, s, s.ref.arrayIndex);
}

bool Store(PopState& s) {
    const int32_t selector = s.ref.selector;
    if (selector >= 0) return s.deleting || Variable_SetOnTarget(selector, s.ref.id, s.ref.arrayIndex, s.value);
    switch (selector) {
    case SELECTOR_SELF:
        return s.deleting || WriteOn(s.frame->self, s);
    case SELECTOR_OTHER:
        return s.deleting || WriteOn(s.frame->other, s);
    case SELECTOR_GLOBAL:
        if (!s.deleting) Variable_SetGlobal(s.ref.id, s.ref.arrayIndex, s.value);
        return true;
    case SELECTOR_BUILTIN:
        return s.deleting || WriteBuiltinOrSelf(s);
    case SELECTOR_LOCAL:
        return WriteLocal(s);
    case SELECTOR_LOCAL_THEN_SELF:
        if (s.deleting) return true;
        if (Variable_IsDeclaredGlobal(s.ref.id)) {
            Variable_SetGlobal(s.ref.id, s.ref.arrayIndex, s.value);
            return true;
        }
        return WriteOn(s.frame->self, s);
    case SELECTOR_STACK_TARGET:
        if (s.deleting) {
            if (RValue_Kind(reinterpret_cast<RValue*>(s.targets)) == KIND_UNSET)
                ReportReferenceError("Cannot find variable to delete");
            return true;
        }
        return WriteThroughTarget(s);
    case SELECTOR_STACK_MEMBER:
        if (s.deleting && RValue_Kind(reinterpret_cast<RValue*>(s.targets)) == KIND_UNSET) {
            ReportReferenceError("Cannot find variable to delete");
            return true;
        }
        return WriteMember(s);
    case SELECTOR_GLOBAL_SCOPE:
        if (s.deleting) {
            SetBoolResult(s, Variable_DeleteInScope(s.ref.id, s.ref.arrayIndex));
        } else {
            Variable_SetInScope(s.ref.id, s.ref.arrayIndex, s.value);
        }
        return true;
    case SELECTOR_LOCAL_SCOPE:
        return WriteLocalScope(s);
    case SELECTOR_ARGUMENT_SCOPE:
        return WriteArgumentScope(s);
    case SELECTOR_ARGUMENT:
        return s.deleting || WriteArgument(s);
    case SELECTOR_STATIC:
        return s.deleting || WriteStatic(s);
    default: // -3, -4, -14 and below -16
        ReportRuntimeErrorInFrame(s.frame, "Pop :: Execution Error - Variable references invalid object (%d).%s",
                                  selector, VM_VariableName(s.ref));
        return true;
    }
}

// The value item of the given type as a script value; false for a type that holds none.
bool TakeValue(uint32_t firstType, uint32_t type, const uint8_t* item, RValue* value) {
    value->flags = 0;
    switch (type) {
    case VMT_DOUBLE:
        value->real = VM_Load<double>(item);
        value->kind = KIND_NUMBER;
        return true;
    case VMT_INT32:
        value->real = VM_Load<int32_t>(item);
        value->kind = KIND_NUMBER;
        return true;
    case VMT_INT64:
        if (firstType == VMT_INT32) {
            value->real = static_cast<double>(VM_Load<int64_t>(item));
            value->kind = KIND_NUMBER;
        } else {
            value->i64 = VM_Load<int64_t>(item);
            value->kind = KIND_INT64;
        }
        return true;
    case VMT_BOOL:
        value->real = VM_Load<int32_t>(item) != 0 ? 1.0 : 0.0;
        value->kind = KIND_BOOL;
        return true;
    case VMT_VARIABLE:
        *value = VM_Load<RValue>(item);
        return true;
    case VMT_STRING:
        value->str = VM_Load<RefString*>(item);
        value->kind = KIND_STRING;
        return true;
    default:
        return false;
    }
}

// The swap form: the top item moves below the next `d` bytes; then the stack pointer moves. The
// stack check made sure of the items it moves and refused negative distances.
uint8_t* SwapItems(uint32_t word, uint8_t* stack) {
    static constexpr uint8_t kSizes[16] = {8, 4, 4, 8, 4, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const size_t size = kSizes[VM_SecondType(word)];
    const int32_t below = static_cast<int8_t>(word & 0xFF) * 4;
    uint8_t saved[16];
    std::memcpy(saved, stack, size);
    std::memmove(stack, stack + size, static_cast<size_t>(below));
    std::memcpy(stack + below, saved, size);
    return stack + static_cast<int8_t>((word >> 8) & 0xFF) * 4;
}

// A store that did not land (its writer answered false or recorded an element index out of range).
void ReportStoreFailure(VMFrame* frame, const VMVariableRef& ref) {
    if (g_Access.ArrayIndexError.set != 0) {
        ReportRuntimeErrorInFrame(frame, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                                  g_Access.ArrayIndexError.index, g_Access.ArrayIndexError.length, ref.selector, VM_VariableName(ref),
                                  ref.id, ref.arrayIndex);
    } else {
        ReportRuntimeErrorInFrame(frame, "Pop :: Execution Error - Variable set failed %s - read only variable?",
                                  VM_VariableName(ref));
    }
}

// The record of self's built-in variable that the operand names, where its setter takes the write
// the short way: self an instance with the variable, a setter, and no rollback checks on (once a
// game has had a rollback session, its checks may refuse writes into the instances it manages:
// the general store asks then). Null otherwise.
const BuiltinVariable* SelfSetter(const VMFrame* frame, const uint8_t* operand, int32_t* id) {
    *id = static_cast<int32_t>(VM_ReadWord(operand) & VARREF_ID_MASK);
    if (frame->self == nullptr || g_Run.ManagedObjectChecks || !Variable_IsInstanceBuiltin(frame->self, *id))
        return nullptr;
    const BuiltinVariable* record = BuiltinVariable_GetRecord(*id);
    return record != nullptr && record->setter != nullptr ? record : nullptr;
}

} // namespace

uint8_t* DoPop(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    const uint32_t firstType = VM_FirstType(word);
    if (firstType == VMT_IMMEDIATE) return SwapItems(word, stack);
    if (firstType != VMT_INT32 && firstType != VMT_VARIABLE) {
        ReportRuntimeErrorInFrame(frame, "Pop :: Execution Error - Instruction malformed");
        return stack;
    }
    const uint32_t type = VM_SecondType(word);
    PopState s{frame, {}, nullptr, nullptr, false, DeleteResult::None, {}};
    RValue value;
    RValue_InitUndefined(&value);
    bool hasValue = false;
    if (firstType == VMT_INT32) {
        hasValue = TakeValue(firstType, type, stack, &value);
        stack += VM_ItemWidth(type);
    }
    stack = VM_ReadVariableRef(word, operand, stack, &s.ref);
    try {
        VM_CheckPoppedSelector(frame, &s.ref);
    } catch (...) {
        // The value is the instruction's own item: above the reference's pieces, or below them
        // (a selector the check did not see takes no target values).
        RValue_SetUndefined(&value);
        if (firstType == VMT_VARIABLE) VM_ReleaseItem(type, stack);
        throw;
    }
    s.targets = stack;
    if (s.ref.selector == SELECTOR_STACK_TARGET) stack += kPopItem;
    if (s.ref.selector == SELECTOR_STACK_MEMBER) stack += 2 * kPopItem;
    if (firstType == VMT_VARIABLE) {
        s.deleting = type == VMT_DELETE;
        if (type == VMT_UNDEFINED && s.ref.selector == SELECTOR_LOCAL_SCOPE) {
            if (CVObjectBase* locals = VM_FrameLocals(frame); locals != nullptr && s.ref.id != 100000)
                RValue_SetUndefined(locals->GetSlot(s.ref.id));
            return stack;
        }
        if (!s.deleting) {
            hasValue = TakeValue(firstType, type, stack, &value);
            stack += VM_ItemWidth(type);
        }
    }
    if (!hasValue && !s.deleting) {
        // A type that stores nothing: the targets read below the reference are consumed (the
        // code ends with the error).
        if (firstType == VMT_VARIABLE &&
            (s.ref.selector == SELECTOR_STACK_TARGET || s.ref.selector == SELECTOR_STACK_MEMBER)) {
            VM_ReleaseVariable(s.targets);
            if (s.ref.selector == SELECTOR_STACK_MEMBER) VM_ReleaseVariable(s.targets + kPopItem);
        }
        ReportRuntimeErrorInFrame(frame, "Pop :: Execution Engine");
        return stack;
    }
    if (s.ref.forWrite) value.flags &= ~ATTR_CONFIGURABLE;
    s.value = &value;
    RValue_InitUndefined(&s.result);
    // A delete through a container and key leaves a value whatever it finds: undefined unless the
    // container's delete hook gives one.
    if (s.deleting && s.ref.selector == SELECTOR_STACK_MEMBER) s.pushes = DeleteResult::Value;
    AccessState_ReadFound();
    // The value and the targets are released however the store ends: an error leaving it takes
    // the instruction's own items with it.
    const auto releaseItems = [&] {
        RValue_SetUndefined(&value);
        if (s.ref.selector == SELECTOR_STACK_TARGET || s.ref.selector == SELECTOR_STACK_MEMBER) {
            for (uint8_t* at = s.targets;
                 at < s.targets + (s.ref.selector == SELECTOR_STACK_TARGET ? kPopItem : 2 * kPopItem);
                 at += kPopItem) {
                RValue target = VM_Load<RValue>(at);
                RValue_SetUndefined(&target);
            }
        }
    };
    bool stored = false;
    try {
        // A write that records an element index out of range failed even when the writer went on.
        stored = Store(s) && g_Access.ArrayIndexError.set == 0;
    } catch (...) {
        releaseItems();
        throw;
    }
    releaseItems();
    if (!stored) ReportStoreFailure(frame, s.ref);
    // A delete whose selector was popped leaves a result only where the stack check knew the
    // selector (stack_check.h).
    if (s.ref.selectorPopped && VM_RunningStackForm(frame) != STACK_FORM_KNOWN) {
        RValue_SetUndefined(&s.result);
        s.pushes = DeleteResult::None;
    }
    if (s.pushes == DeleteResult::Bool) {
        stack -= 4;
        VM_Store(stack, static_cast<int32_t>(s.result.real != 0.0));
    } else if (s.pushes == DeleteResult::Value) {
        stack -= kPopItem;
        VM_Store(stack, s.result);
    }
    return stack;
}

uint8_t* DoPopSelf(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    int32_t id;
    const BuiltinVariable* record = SelfSetter(frame, operand, &id);
    if (record == nullptr) return DoPop(word, stack, operand, frame);
    CVObjectBase* self = frame->self;
    const uint32_t type = VM_SecondType(word);
    RValue value;
    if (!TakeValue(VMT_VARIABLE, type, stack, &value) || RValue_HoldsReference(value.kind))
        return DoPop(word, stack, operand, frame);
    stack += VM_ItemWidth(type);
    AccessState_ReadFound();
    if (!record->setter(self, ARRAY_INDEX_NONE, &value) || g_Access.ArrayIndexError.set != 0)
        ReportStoreFailure(frame, VMVariableRef{id, SELECTOR_SELF, ARRAY_INDEX_NONE, false, false, false});
    return stack;
}

uint8_t* DoPopSelfElement(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    int32_t id;
    const BuiltinVariable* record = SelfSetter(frame, operand, &id);
    if (record == nullptr) return DoPop(word, stack, operand, frame);
    CVObjectBase* self = frame->self;
    // The index lies above the value (VM_ReadVariableRef).
    const int32_t arrayIndex = VM_Load<int32_t>(stack);
    RValue value = VM_Load<RValue>(stack + 4);
    if (RValue_HoldsReference(value.kind)) return DoPop(word, stack, operand, frame);
    stack += 4 + kPopItem;
    AccessState_ReadFound();
    if (!record->setter(self, arrayIndex, &value) || g_Access.ArrayIndexError.set != 0)
        ReportStoreFailure(frame, VMVariableRef{id, SELECTOR_SELF, arrayIndex, false, false, false});
    return stack;
}

uint8_t* DoPopTargetMember(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    const RValue target = VM_Load<RValue>(stack);
    const RValue value = VM_Load<RValue>(stack + kPopItem);
    if (RValue_Kind(&target) == KIND_OBJECT && target.obj != nullptr && target.obj->m_kind == OBJECT_KIND_STRUCT &&
        !RValue_HoldsReference(value.kind)) {
        const auto id = static_cast<int32_t>(VM_ReadWord(operand) & VARREF_ID_MASK);
        RValue* slot = VM_StructMemberSlot(target.obj, id, operand, frame);
        if (slot != nullptr && RValue_Kind(slot) != KIND_UNSET && !RValue_HoldsReference(slot->kind)) {
            AccessState_ReadFound();
            *slot = value;
            return stack + 2 * kPopItem;
        }
    }
    return DoPop(word, stack, operand, frame);
}

uint8_t* DoPopToLocal(uint32_t, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    const uint32_t bits = VM_ReadWord(operand);
    const auto id = static_cast<int32_t>(bits & VARREF_ID_MASK);
    int32_t arrayIndex = ARRAY_INDEX_NONE;
    if ((bits & VARREF_NO_INDEX) == 0) {
        arrayIndex = VM_Load<int32_t>(stack);
        stack += 4;
    }
    if ((bits & VARREF_SELECTOR_IN_WORD) == 0) stack += 4;
    RValue value = VM_Load<RValue>(stack);
    if (RValue* slots = frame->slots; slots != nullptr) {
        if (const int32_t number = frame->buffer->m_localSlotAt[(operand - frame->buffer->m_data) >> 2]; number >= 0) {
            RValue* slot = &slots[number];
            if (arrayIndex == ARRAY_INDEX_NONE) {
                if (!RValue_HoldsReference(slot->kind) && !RValue_HoldsReference(value.kind)) {
                    *slot = value;
                    return stack + kPopItem;
                }
                // A slot is no object: a reference stored into it is written against none.
                GCRootScope root(nullptr);
                RValue_SetElement(slot, &value, frame->self, ARRAY_INDEX_NONE);
                RValue_SetUndefined(&value);
                return stack + kPopItem;
            }
            // An element write keeps the slot, and an array made in it is written against none,
            // unless the array is shared and must be copied first: the copy is written against
            // the locals object, which the call then moves into (below).
            const bool shared = RValue_Kind(slot) == KIND_ARRAY && slot->arr != nullptr &&
                                RefDynamicArray_CopyOnWriteApplies(slot->arr);
            if (!shared) {
                AccessState_ReadFound();
                {
                    GCRootScope root(nullptr);
                    RValue_SetElement(slot, &value, frame->self, arrayIndex);
                }
                RValue_SetUndefined(&value);
                if (g_Access.ArrayIndexError.set != 0)
                    ReportStoreFailure(frame, VMVariableRef{id, SELECTOR_LOCAL, arrayIndex, false, false, false});
                return stack + kPopItem;
            }
        }
    }
    // A local the slots do not hold, or a shared array's element, goes to the locals object; an
    // index out of range is reported as the general store reports it.
    CVObjectBase* locals = VM_FrameLocals(frame);
    AccessState_ReadFound();
    if (locals != nullptr && locals->m_inlineCount != 0) {
        GCRootScope root(locals);
        RValue_SetElement(locals->GetSlot(id), &value, frame->self, arrayIndex);
    }
    RValue_SetUndefined(&value);
    if (g_Access.ArrayIndexError.set != 0)
        ReportStoreFailure(frame, VMVariableRef{id, SELECTOR_LOCAL, arrayIndex, false, false, false});
    return stack + kPopItem;
}
