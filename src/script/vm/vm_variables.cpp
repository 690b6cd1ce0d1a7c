// Variable reads: the variable form of "push" and "pushv", "push.l", "push.g" and "push.b", and
// what the variable instructions share.
#include "script/calls/access_state.h"
#include "script/calls/instance_seam.h"
#include "script/vm/vm_variables.h"

#include <cstring>

#include "script/builtins/builtin_variables.h"
#include "script/calls/code_entry.h"
#include "script/calls/instance_target.h"
#include "script/calls/variable_access.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/global_object.h"
#include "script/gc/root_stack.h"
#include "script/gc/script_pointers.h"
#include "script/structs/method_values.h"
#include "script/structs/object_model.h"
#include "script/values/conversions.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/values/value_converters.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/bytecode/stack_check.h"
#include "script/vm/calls/vm_local_slots.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/variable_reference.h"
#include "script/vm/vm_handlers.h"

// Reads script variables for the push instructions and leaves each value on the operand stack. The
// general path decodes the operand into a reference, popping an array index and a selector where
// the operand asks for them, then dispatches on the selector to a reader that fills a result which
// began unset. A failed or unset read is reported before the result is stored. The shorter paths
// for self, locals, struct members and globals copy a slot directly, and those that fall back on
// the general path do so before moving the stack. Details of a failure pass from the readers to
// the report through g_Access.
bool VM_IgnoreBadReferences = false;

// Pops are additions, since the stack grows downwards. Only the index and the selector are taken
// here: the target, or the container and key, that a stack selector refers to are still at the
// returned pointer, and the caller must release them.
uint8_t* VM_ReadVariableRef(uint32_t word, const uint8_t* operand, uint8_t* stack, VMVariableRef* ref) {
    ref->arrayIndex = ARRAY_INDEX_NONE;
    ref->forWrite = false;
    ref->grow = false;
    ref->selectorPopped = false;
    // Without an operand word there is no id to read, so -1 stands in its place, the selector
    // comes from the instruction word and nothing is popped.
    if (!VM_HasOperand(word)) {
        ref->id = -1;
        ref->selector = VM_Immediate(word);
        return stack;
    }
    const uint32_t bits = VM_ReadWord(operand);
    ref->id = static_cast<int32_t>(bits & VARREF_ID_MASK);
    ref->forWrite = (bits & VARREF_FOR_WRITE) != 0;
    const bool noIndex = (bits & VARREF_NO_INDEX) != 0;
    // The no-index bit means two things. Alone it leaves the index at ARRAY_INDEX_NONE and pops
    // nothing; together with the write bit it sets grow, and an index is popped all the same. With
    // the bit clear an index is popped and grow stays false.
    ref->grow = noIndex && ref->forWrite;
    if (!noIndex || ref->grow) {
        // The index lies above the selector, so it has to come off first; swapping the two pops
        // would exchange their values.
        ref->arrayIndex = VM_Load<int32_t>(stack);
        stack += 4;
    }
    if ((bits & VARREF_SELECTOR_IN_WORD) != 0) {
        ref->selector = VM_Immediate(word);
    } else {
        ref->selector = VM_Load<int32_t>(stack);
        // Remembered because a selector computed at run time may name a stack form for which the
        // code put no value items on the stack; VM_CheckPoppedSelector tests for that.
        ref->selectorPopped = true;
        stack += 4;
    }
    // A popped selector may be any number: the sum wraps rather than overflow.
    if ((bits & VARREF_INSTANCE_ID) != 0)
        ref->selector = static_cast<int32_t>(static_cast<uint32_t>(ref->selector) + VARREF_INSTANCE_ID_BASE);
    return stack;
}

// Must run between decoding and lookup. A popped selector of the stack target or stack member form
// makes the read load, and later release, whole values from the stack, which is right only when
// the running instruction's stack form is known.
void VM_CheckPoppedSelector(VMFrame* frame, VMVariableRef* ref) {
    if (!ref->selectorPopped || (ref->selector != SELECTOR_STACK_TARGET && ref->selector != SELECTOR_STACK_MEMBER))
        return;
    if (VM_RunningStackForm(frame) == STACK_FORM_KNOWN) return;
    ReportRuntimeErrorInFrame(frame, "Variable references invalid object (%d).%s", ref->selector, VM_VariableName(*ref));
    // If the report returns, the unset selector makes Lookup fail without loading stack items, and
    // VM_PushVariable then pushes its result as for a plain read, releasing nothing.
    ref->selector = SELECTOR_UNSET;
}

const char* VM_VariableName(const VMVariableRef& ref) { return Variable_GetName(ref.selector, ref.id); }

// The number is written even when no object is found, so that callers can name it in their error
// message.
CVObjectBase* VM_ObjectOfTarget(const RValue& target, VMFrame* frame, int32_t* number) {
    *number = RValue_ToInt32(&target);
    return GetInstanceByTarget(frame->self, frame->other, *number);
}

// If the conversion fails or gives something other than a string, the constructor returns before
// m_name is set, and ReadMember tests the name for null. A string without text counts as the empty
// name. The name points into m_text, so it may be used only while the key object lives.
VMMemberKey::VMMemberKey(const RValue& key) {
    if (JS_ToString(&m_text, &key) != 0 || RValue_Kind(&m_text) != KIND_STRING) return;
    const char* text = RValue_GetText(&m_text);
    m_name = text != nullptr ? text : "";
}

VMMemberKey::~VMMemberKey() { RValue_SetUndefined(&m_text); }

int32_t VM_ArgumentRelativeId() { return BuiltinVariable_FirstGlobalId; }

// Maps an argument variable's id to a position in the call's arguments, or -1. With a first global
// id of R, id R + 2 gives 0 and R + 5 gives 3, while R gives -1. Id R + 1 is the indexed form: the
// array index itself is the argument number.
int32_t VM_ArgumentNumber(int32_t id, int32_t* arrayIndex) {
    const int32_t relative = VM_ArgumentRelativeId();
    if (id == relative + 1) {
        // The index is used up as the argument number, so it is cleared; otherwise the caller
        // would apply it a second time as an element index into that argument.
        const int32_t number = *arrayIndex;
        *arrayIndex = ARRAY_INDEX_NONE;
        return number == ARRAY_INDEX_NONE ? -1 : number;
    }
    return id >= relative + 2 ? id - relative - 2 : -1;
}

// Searches the current locals first and then outwards along m_scope. An unset slot does not hide a
// set one of the same id further out. The holder is written only on success, so callers must test
// the returned slot first.
RValue* VM_LocalScopeSlot(VMFrame* frame, int32_t id, CVObjectBase** holder) {
    for (CVObjectBase* object = VM_FrameLocals(frame); object != nullptr; object = object->m_scope) {
        // Variable ids are offset by 100000 from the inline count: an object with a count of 3 is
        // searched for id 100002 and skipped for 100003. The 64-bit arithmetic keeps the
        // subtraction from overflowing for a very low id.
        if (static_cast<int64_t>(object->m_inlineCount) <= static_cast<int64_t>(id) - 100000) continue;
        RValue* slot = Variable_OwnSlot(object, id);
        if (slot == nullptr || RValue_Kind(slot) == KIND_UNSET) continue;
        *holder = object;
        return slot;
    }
    return nullptr;
}

namespace {

// The object a member slot holds, or null.
CVObjectBase* ObjectIn(CVObjectBase* holder, int32_t id) {
    // Accepting a null holder lets calls be nested, with a miss at either step coming out as null.
    if (holder == nullptr) return nullptr;
    const RValue* slot = Variable_OwnSlot(holder, id);
    return slot != nullptr && RValue_Kind(slot) == KIND_OBJECT ? slot->obj : nullptr;
}

} // namespace

// Depth 0 is the call's own locals and each further level follows one m_scope link. A null result
// alone does not tell why: chainTooShort is true only when the scopes ran out, and false when the
// scope was there but one of the two slots held no object.
CVObjectBase* VM_ArgumentScopeHolder(VMFrame* frame, int32_t depth, bool* chainTooShort) {
    CVObjectBase* scope = VM_FrameLocals(frame);
    for (int32_t i = 0; i < depth && scope != nullptr; ++i) scope = scope->m_scope;
    *chainTooShort = scope == nullptr;
    // Two steps: slot 0 of the scope must hold an object, and slot 1 of that object must hold the
    // one returned.
    return ObjectIn(ObjectIn(scope, 0), 1);
}

namespace {

constexpr size_t kValueItem = sizeof(RValue);

// The readers take this by const reference and deliver their value through the result pointer.
// States built for a nested read leave localSlot null, so a local's direct slot is not carried
// over to another variable.
struct PushState {
    VMFrame* frame;
    VMVariableRef ref;
    RValue* result;
    RValue* localSlot = nullptr; // the local's direct slot, when the call keeps its locals in slots
};

bool ReadElement(RValue* result, RValue* slot, CVObjectBase* holder, const PushState& s) {
    // The holder is made known through g_Access just for this element read and cleared after it.
    // It is null for values that have no holding object here, such as the call's arguments.
    g_Access.VariableAccessObject = holder;
    const bool found = RValue_GetElement(result, slot, s.frame->self, s.ref.arrayIndex, s.ref.forWrite, s.ref.grow);
    g_Access.VariableAccessObject = nullptr;
    return found;
}

bool ReadOn(CVObjectBase* object, const PushState& s) {
    // Lets callers pass self, other or a prototype without testing it; a null object simply counts
    // as not found.
    if (object == nullptr) return false;
    return Variable_GetOnObject(object, s.ref.id, s.ref.arrayIndex, s.result, s.ref.forWrite, s.ref.grow);
}

void ReportUnresolved(const RValue& target, const PushState& s, bool referenceError) {
    const char* format = "Variable %s.%s(%d, %d) cannot be resolved.";
    if (referenceError) {
        ReportReferenceError(format, RValue_KindName(&target), VM_VariableName(s.ref), s.ref.id, s.ref.arrayIndex);
    } else {
        ReportRuntimeError(format, RValue_KindName(&target), VM_VariableName(s.ref), s.ref.id, s.ref.arrayIndex);
    }
}

// Selector -9: the variable of the object a value names.
bool ReadThroughTarget(const RValue& target, const PushState& s) {
    switch (RValue_Kind(&target)) {
    case KIND_PTR:
        return ReadOn(ScriptPointer_Object(&target), s);
    case KIND_OBJECT:
        return ReadOn(target.obj, s);
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
    case KIND_REF: {
        const int32_t number = RValue_ToInt32(&target);
        // Plain numbers, strings and references are resolved relative to the frame's self and
        // other, and of the instances that match, only the current one is read.
        CVObjectBase* object = TargetInstances(number, s.frame->self, s.frame->other).Current();
        if (object == nullptr) {
            ReportRuntimeError("Unable to find instance for object index %d", number);
            return false;
        }
        return ReadOn(object, s);
    }
    case KIND_UNDEFINED:
    case KIND_UNSET:
        // The flag silences only this report. The result is undefined either way, and returning
        // true keeps ReportReadFailure from adding an error of its own. ReadMember reports the
        // same kinds of target whatever the flag says.
        if (!VM_IgnoreBadReferences) ReportUnresolved(target, s, RValue_Kind(&target) == KIND_UNSET);
        RValue_InitUndefined(s.result);
        return true;
    default: {
        int32_t number = 0;
        CVObjectBase* object = VM_ObjectOfTarget(target, s.frame, &number);
        if (object == nullptr) {
            ReportRuntimeError("Unable to get object for index %d\n", number);
            return false;
        }
        return ReadOn(object, s);
    }
    }
}

// Selector -10: a member of a container, or an element of an array, by a key value.
bool ReadMember(RValue& container, const RValue& key, const PushState& s) {
    CVObjectBase* object = nullptr;
    switch (RValue_Kind(&container)) {
    case KIND_ARRAY: {
        VMVariableRef element = s.ref;
        // The key takes the place of the array index: a key of 2 reads element 2, and an index
        // already in the reference is dropped. The write and grow flags are kept.
        element.arrayIndex = RValue_ToInt32(&key);
        PushState byKey{s.frame, element, s.result};
        return ReadElement(s.result, &container, nullptr, byKey);
    }
    case KIND_PTR:
        object = ScriptPointer_Object(&container);
        break;
    case KIND_OBJECT:
        object = container.obj;
        break;
    case KIND_UNDEFINED:
    case KIND_UNSET:
        ReportUnresolved(container, s, RValue_Kind(&container) == KIND_UNSET);
        RValue_InitUndefined(s.result);
        return true;
    default: {
        int32_t number = 0;
        object = VM_ObjectOfTarget(container, s.frame, &number);
        if (object == nullptr) {
            ReportRuntimeError("Unable to get object for index %d\n", number);
            return true;
        }
        break;
    }
    }
    if (object == nullptr) {
        RValue_InitUndefined(s.result);
        return true;
    }
    // Objects of this class are read with the key value itself, not with a variable id looked up
    // from its text.
    if (object->m_className != nullptr && std::strcmp(object->m_className, "Array") == 0) {
        RValue arrayObject = container; // a pointer value names the object as well
        arrayObject.kind = KIND_OBJECT;
        JS_GetByKey(&arrayObject, &key, s.result);
        return true;
    }
    const VMMemberKey name(key);
    const int32_t id = name.Name() != nullptr ? Variable_FindId(name.Name()) : -1;
    // The member is read with the write and grow flags off, whatever the instruction asked for,
    // but the array index is still applied. A negative id skips the read and leaves the result
    // unset.
    if (id >= 0) ReadOn(object, PushState{s.frame, VMVariableRef{id, -10, s.ref.arrayIndex, false, false, false}, s.result});
    // A missing member reads as undefined; left unset, it would be reported by ReportReadFailure.
    if (RValue_Kind(s.result) == KIND_UNSET) RValue_InitUndefined(s.result);
    return true;
}

bool ReadLocal(const PushState& s) {
    // A plain read of a slot needs no container; a read that starts an element write may make or
    // clone an array, which is written against the locals object that the call then moves into.
    if (RValue* slot = s.localSlot; slot != nullptr && !s.ref.forWrite) return ReadElement(s.result, slot, nullptr, s);
    CVObjectBase* locals = VM_FrameLocals(s.frame);
    // Guards the GetSlot call below: with no locals object, or one without inline slots, the read
    // counts as not found.
    if (locals == nullptr || locals->m_inlineCount == 0) return false;
    RValue* slot = locals->GetSlot(s.ref.id);
    // A write to an element needs an array to write into, so a local holding anything else is
    // first given an empty one. A plain read leaves the slot as it is.
    if (s.ref.forWrite && RValue_Kind(slot) != KIND_ARRAY) Variable_MakeEmptyArray(slot, locals);
    return ReadElement(s.result, slot, locals, s);
}

bool ReadLocalScope(const PushState& s) {
    CVObjectBase* holder = nullptr;
    RValue* slot = VM_LocalScopeSlot(s.frame, s.ref.id, &holder);
    return slot != nullptr && ReadElement(s.result, slot, holder, s);
}

// Selector -13: an argument of this call (depth 0) or of an enclosing one.
bool ReadArgumentScope(const PushState& s) {
    // The id packs two bytes: 0x0203 means argument 3 of the call two scopes out, and 0x0005 means
    // argument 5 of this call.
    const int32_t number = s.ref.id & 0xFF;
    const int32_t depth = (s.ref.id >> 8) & 0xFF;
    RValue* slot = nullptr;
    CVObjectBase* holder = nullptr;
    if (depth == 0) {
        if (number >= s.frame->argumentCount) return false;
        slot = &s.frame->arguments[number];
    } else {
        bool chainTooShort = false;
        // The chainTooShort answer is not used here, because a short chain and a missing holder
        // both end as not found.
        holder = VM_ArgumentScopeHolder(s.frame, depth, &chainTooShort);
        slot = holder != nullptr ? Variable_OwnSlot(holder, number) : nullptr;
        if (slot == nullptr) return false;
    }
    return ReadElement(s.result, slot, holder, s);
}

bool ReadArgument(const PushState& s) {
    // Ids up to and including the base are not arguments and count as not found. An argument
    // number that is negative or beyond the count is different: it reads as undefined without an
    // error.
    if (s.ref.id <= VM_ArgumentRelativeId()) return false;
    int32_t arrayIndex = s.ref.arrayIndex;
    const int32_t number = VM_ArgumentNumber(s.ref.id, &arrayIndex);
    if (number < 0 || number >= s.frame->argumentCount) {
        RValue_InitUndefined(s.result);
        return true;
    }
    VMVariableRef element = s.ref;
    // Uses the index as VM_ArgumentNumber left it, so in the indexed form, where it served as the
    // argument number, the whole argument is read.
    element.arrayIndex = arrayIndex;
    return ReadElement(s.result, &s.frame->arguments[number], nullptr, PushState{s.frame, element, s.result});
}

bool ReadStatic(const PushState& s) {
    CVObjectBase* statics = CCode_GetStaticObject(s.frame->code);
    RValue* slot = Variable_OwnSlot(statics, s.ref.id);
    // The prototype is tried only when the static object has no slot for the id. A slot that
    // exists but is unset is still read from the statics.
    if (slot == nullptr) return s.frame->self != nullptr && ReadOn(s.frame->self->m_prototype, s);
    return ReadElement(s.result, slot, statics, s);
}

// The order decides between meanings of an id. Declared globals win, then ids from the first
// global id up to 9999 go to a built-in getter, and the remaining ids are read from self. A
// built-in without a record or getter counts as not found and does not fall through to self.
bool ReadBuiltinOrSelf(const PushState& s) {
    const int32_t id = s.ref.id;
    if (Variable_IsDeclaredGlobal(id)) {
        return Variable_GetGlobal(id, s.ref.arrayIndex, s.result, s.ref.forWrite, s.ref.grow);
    }
    if (id >= VM_ArgumentRelativeId() && id < 10000) {
        const BuiltinVariable* record = BuiltinVariable_GetRecord(id);
        return record != nullptr && record->getter != nullptr &&
               record->getter(s.frame->self, s.ref.arrayIndex, s.result);
    }
    return ReadOn(s.frame->self, s);
}

bool ReadLocalThenSelf(const PushState& s) {
    // Ids below 100000 skip the locals and go straight to self. For the others, an absent or unset
    // local also falls through to self.
    CVObjectBase* locals = s.ref.id >= 100000 ? VM_FrameLocals(s.frame) : nullptr;
    if (locals != nullptr) {
        RValue* slot = Variable_OwnSlot(locals, s.ref.id);
        if (slot != nullptr && RValue_Kind(slot) != KIND_UNSET) return ReadElement(s.result, slot, locals, s);
    }
    return ReadOn(s.frame->self, s);
}

// The targets pointer is the stack after the index and selector have been popped. The target form
// has its value there; the member form has the container there and the key one value item above
// it.
bool Lookup(PushState& s, uint8_t* targets) {
    const int32_t selector = s.ref.selector;
    switch (selector) {
    case SELECTOR_SELF:
        return ReadOn(s.frame->self, s);
    case SELECTOR_OTHER:
        return ReadOn(s.frame->other, s);
    case SELECTOR_NOONE:
        // Makes ReportReadFailure choose the message about finding no instance over the general
        // one.
        g_Access.VariableNotFound = 1;
        return false;
    case SELECTOR_GLOBAL:
        return Variable_GetGlobal(s.ref.id, s.ref.arrayIndex, s.result, s.ref.forWrite, s.ref.grow);
    case SELECTOR_BUILTIN:
        return ReadBuiltinOrSelf(s);
    case SELECTOR_LOCAL:
        return ReadLocal(s);
    case SELECTOR_LOCAL_THEN_SELF:
        return ReadLocalThenSelf(s);
    case SELECTOR_STACK_TARGET:
        return ReadThroughTarget(VM_Load<RValue>(targets), s);
    case SELECTOR_STACK_MEMBER: {
        // An element read for writing may replace the container's array by its copy: the stack
        // keeps whatever the read left.
        RValue container = VM_Load<RValue>(targets);
        const bool found = ReadMember(container, VM_Load<RValue>(targets + kValueItem), s);
        VM_Store(targets, container);
        return found;
    }
    case SELECTOR_GLOBAL_SCOPE:
        return Variable_GetFromScope(s.ref.id, s.ref.arrayIndex, s.result);
    case SELECTOR_LOCAL_SCOPE:
        return ReadLocalScope(s);
    case SELECTOR_ARGUMENT_SCOPE:
        return ReadArgumentScope(s);
    case SELECTOR_UNSET:
        return false;
    case SELECTOR_ARGUMENT:
        return ReadArgument(s);
    case SELECTOR_STATIC:
        return ReadStatic(s);
    default:
        // A selector that is none of the special ones is handed on as the target to look the
        // variable up on.
        return Variable_GetOnTarget(selector, s.ref.id, s.ref.arrayIndex, s.result, s.ref.forWrite, s.ref.grow);
    }
}

// The two checks are independent. An unset result is reported even when the reader claimed
// success, and a reader that returned false is reported even when it wrote a value. For the
// second, an index error takes precedence over a missing instance, and both over the general
// message.
void ReportReadFailure(const PushState& s, bool found) {
    const VMVariableRef& ref = s.ref;
    VMFrame* frame = s.frame;
    if (RValue_Kind(s.result) == KIND_UNSET) {
        ReportRuntimeErrorInFrame(frame, "Variable %s.%s(%d, %d) not set before reading it.",
                                  TargetTypeName(frame->self, frame->other, ref.selector), VM_VariableName(ref),
                                  ref.id, ref.arrayIndex);
    }
    if (found) return;
    if (g_Access.ArrayIndexError.set != 0) {
        ReportRuntimeErrorInFrame(frame, "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                                  g_Access.ArrayIndexError.index, g_Access.ArrayIndexError.length, ref.selector, VM_VariableName(ref),
                                  ref.id, ref.arrayIndex);
    } else if (g_Access.VariableNotFound != 0) {
        ReportRuntimeErrorInFrame(frame, "Unable to find any instance for object index '%d' name '%s'", ref.selector,
                                  Instances().objectName(ref.selector));
    } else {
        int32_t selector = ref.selector;
        // For an instance the message shows its object index, which tells more than the self
        // selector.
        if (selector == SELECTOR_SELF && frame->self != nullptr &&
            frame->self->m_kind == OBJECT_KIND_INSTANCE)
            selector = Instances().objectIndexOf(frame->self);
        ReportRuntimeErrorInFrame(frame, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", selector,
                                  VM_VariableName(ref), ref.id, ref.arrayIndex);
    }
}

// Frees through a loaded copy and leaves the stack bytes as they were. The caller must therefore
// overwrite the item or move past it, and must not release it twice.
void ReleaseItem(uint8_t* at) {
    RValue value = VM_Load<RValue>(at);
    if (RValue_HoldsReference(value.kind)) RValue_Free(&value);
}

} // namespace

uint8_t* VM_PushVariable(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    GCRootScope root(nullptr);
    PushState s{frame, {}, nullptr};
    if (frame->slots != nullptr && VM_Immediate(word) == SELECTOR_LOCAL) {
        // The slot table has one entry for each 4-byte word of code: an operand 12 bytes into the
        // buffer uses entry 3. A negative entry means that this operand has no direct slot, and
        // the read goes through the locals object.
        if (const int32_t number = frame->buffer->m_localSlotAt[(operand - frame->buffer->m_data) >> 2]; number >= 0)
            s.localSlot = &frame->slots[number];
    }
    stack = VM_ReadVariableRef(word, operand, stack, &s.ref);
    VM_CheckPoppedSelector(frame, &s.ref);
    RValue result;
    // The unset kind is how ReportReadFailure recognises that no reader wrote a value, so it must
    // be in place before the lookup.
    RValue_InitUnset(&result);
    s.result = &result;
    AccessState_ReadFound();
    try {
        // The lookup and the report share the try block because an error from either abandons the
        // instruction while its stack items are still held.
        ReportReadFailure(s, Lookup(s, stack));
    } catch (...) {
        // The instruction's own items go with it, as its end would release them.
        RValue_SetUndefined(&result);
        if (s.ref.selector == SELECTOR_STACK_TARGET || s.ref.selector == SELECTOR_STACK_MEMBER)
            ReleaseItem(stack);
        if (s.ref.selector == SELECTOR_STACK_MEMBER) ReleaseItem(stack + kValueItem);
        throw;
    }
    // A target value gives way to the result; a container and key to the result in the key's place.
    if (s.ref.selector == SELECTOR_STACK_TARGET) {
        ReleaseItem(stack);
    } else if (s.ref.selector == SELECTOR_STACK_MEMBER) {
        ReleaseItem(stack);
        ReleaseItem(stack + kValueItem);
        stack += kValueItem;
    } else {
        // A plain read consumed no value item, so the result needs new room. The target form keeps
        // the pointer where it is, and the member form has moved it up by one item.
        stack -= kValueItem;
    }
    // Has to come after the releases: in the target and member forms it overwrites the bytes of an
    // item just released.
    VM_Store(stack, result);
    return stack;
}

// Each fallback passes the original stack and operand on before anything has been popped or
// pushed, so the general path can decode the instruction from the start. A built-in of the
// instance is read by its getter, other variables straight from their slot.
uint8_t* DoPushSelf(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    CVObjectBase* self = frame->self;
    const auto id = static_cast<int32_t>(VM_ReadWord(operand) & VARREF_ID_MASK);
    if (self == nullptr) return VM_PushVariable(word, stack, operand, frame);
    RValue result;
    RValue_InitUnset(&result);
    if (Variable_IsInstanceBuiltin(self, id)) {
        const BuiltinVariable* record = BuiltinVariable_GetRecord(id);
        if (record == nullptr || record->getter == nullptr) return VM_PushVariable(word, stack, operand, frame);
        AccessState_ReadFound();
        try {
            const bool found = record->getter(self, ARRAY_INDEX_NONE, &result);
            if (!found || RValue_Kind(&result) == KIND_UNSET) {
                // The reference is rebuilt by hand because this path never decoded one; with it
                // the report names self and the variable as the general path would.
                const VMVariableRef ref{id, SELECTOR_SELF, ARRAY_INDEX_NONE, false, false, false};
                ReportReadFailure(PushState{frame, ref, &result}, found);
            }
        } catch (...) {
            // Only the partly filled result needs releasing here, as this path has taken nothing
            // from the stack.
            RValue_SetUndefined(&result);
            throw;
        }
    } else {
        const RValue* slot = Variable_OwnSlot(self, id);
        // A missing variable and a value that holds a reference are left to the general read; what
        // remains is copied without an array index.
        if (slot == nullptr || RValue_HoldsReference(slot->kind)) return VM_PushVariable(word, stack, operand, frame);
        AccessState_ReadFound();
        RValue_Assign(&result, slot);
    }
    stack -= kValueItem;
    VM_StoreFields(stack, result);
    return stack;
}

namespace {

// "push.l" and "push.g": a copy of the holder's slot, without the selector dispatch. A missing or
// unset variable is reported and pushed unset.
uint8_t* PushSlotCopy(uint8_t* stack, const uint8_t* operand, VMFrame* frame, CVObjectBase* holder, bool local) {
    const auto id = static_cast<int32_t>(VM_ReadWord(operand) & VARREF_ID_MASK);
    RValue value;
    RValue_InitUnset(&value);
    // A null holder is treated like a missing variable. DoPushLocal relies on this to have an
    // unset slot reported in the same words.
    const RValue* slot = holder != nullptr ? Variable_OwnSlot(holder, id) : nullptr;
    if (slot != nullptr && RValue_Kind(slot) != KIND_UNSET) {
        RValue_Assign(&value, slot);
    } else if (local) {
        ReportRuntimeErrorInFrame(frame, "local variable %s(%d) not set before reading it.", Variable_GetName(-7, id), id);
    } else {
        ReportRuntimeErrorInFrame(frame, "global variable name '%s' index (%d) not set before reading it.",
                                  Variable_GetName(-5, id), id);
    }
    // The pointer moves only after any report, so an error thrown there leaves the stack as the
    // instruction found it.
    stack -= kValueItem;
    VM_Store(stack, value);
    return stack;
}

} // namespace

uint8_t* DoPushLocal(uint32_t, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    if (const RValue* slots = frame->slots) {
        const int32_t number = frame->buffer->m_localSlotAt[(operand - frame->buffer->m_data) >> 2];
        // With a negative entry the variable has no direct slot, and control drops to the read
        // from the locals object at the end.
        if (number >= 0) {
            const RValue* slot = &slots[number];
            // An unset local is reported as the object's read reports it.
            if (RValue_Kind(slot) == KIND_UNSET) return PushSlotCopy(stack, operand, frame, nullptr, true);
            RValue value;
            RValue_InitUnset(&value);
            RValue_Assign(&value, slot);
            stack -= kValueItem;
            VM_Store(stack, value);
            return stack;
        }
    }
    return PushSlotCopy(stack, operand, frame, VM_FrameLocals(frame), true);
}

// Uses the hint kept for this operand in the code buffer when there is one, and the plain lookup
// when there is none, so callers need not know whether the buffer keeps hints.
RValue* VM_StructMemberSlot(CVObjectBase* object, int32_t id, const uint8_t* operand, const VMFrame* frame) {
    int32_t* hint = VMBuffer_MemberHint(frame->buffer, operand);
    if (hint == nullptr) return Variable_OwnSlot(object, id);
    return Variable_OwnSlotHinted(object, id, hint);
}

uint8_t* DoPushTargetMember(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    const RValue target = VM_Load<RValue>(stack);
    if (RValue_Kind(&target) == KIND_OBJECT && target.obj != nullptr && target.obj->m_kind == OBJECT_KIND_STRUCT) {
        const auto id = static_cast<int32_t>(VM_ReadWord(operand) & VARREF_ID_MASK);
        const RValue* slot = VM_StructMemberSlot(target.obj, id, operand, frame);
        // An unset member goes to the general read so that it is reported, and a value holding a
        // reference goes there to be copied properly; only plain values may be stored as they are
        // below.
        if (slot != nullptr && RValue_Kind(slot) != KIND_UNSET && !RValue_HoldsReference(slot->kind)) {
            // The target value gives way to the member's, as the general read leaves it.
            AccessState_ReadFound();
            // Overwrites the target in place, so the pointer is returned unchanged: one item is
            // consumed and one produced.
            VM_Store(stack, *slot);
            return stack;
        }
    }
    return VM_PushVariable(word, stack, operand, frame);
}

uint8_t* DoPushGlobal(uint32_t, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    // A null global object needs no test here, since PushSlotCopy reports it as a variable that is
    // not set.
    return PushSlotCopy(stack, operand, frame, GlobalObject, false);
}

uint8_t* DoPushGlobalVariable(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    const auto id = static_cast<int32_t>(VM_ReadWord(operand) & VARREF_ID_MASK);
    CVObjectBase* global = GlobalObject;
    const RValue* slot = global != nullptr ? Variable_OwnSlot(global, id) : nullptr;
    // Unset (a function's name reads as its function then), missing or a reference's: the general read.
    if (slot == nullptr || RValue_Kind(slot) == KIND_UNSET || RValue_HoldsReference(slot->kind))
        return VM_PushVariable(word, stack, operand, frame);
    AccessState_ReadFound();
    // (A value without a reference is its bytes: nothing to count.)
    stack -= kValueItem;
    VM_StoreFields(stack, *slot);
    return stack;
}

uint8_t* DoPushBuiltin(uint32_t, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    const auto id = static_cast<int32_t>(VM_ReadWord(operand) & VARREF_ID_MASK);
    RValue value;
    // The value starts as the number 0, which is what gets pushed when the record or its getter is
    // missing, or when the range report returns.
    value.real = 0.0;
    value.flags = 0;
    value.kind = KIND_NUMBER;
    if (id < BuiltinVariable_GetCount()) {
        const BuiltinVariable* record = BuiltinVariable_GetRecord(id);
        // The getter is called without an instance, and its return value is not looked at:
        // whatever the value holds afterwards is pushed.
        if (record != nullptr && record->getter != nullptr) record->getter(nullptr, ARRAY_INDEX_NONE, &value);
    } else {
        ReportRuntimeErrorInFrame(frame, "DoPushBuiltin :: variable index is out of range %d max is %d", id,
                                  BuiltinVariable_GetCount());
    }
    stack -= kValueItem;
    VM_Store(stack, value);
    return stack;
}
