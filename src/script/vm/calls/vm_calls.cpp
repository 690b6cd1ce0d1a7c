#include "script/vm/calls/vm_calls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/profiler.h"
#include "foundation/text/console.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_functions.h"
#include "script/calls/access_state.h"
#include "script/calls/code_entry.h"
#include "script/calls/instance_target.h"
#include "script/calls/scripts.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/errors/script_exceptions.h"
#include "script/gc/collector.h"
#include "script/gc/object_creation.h"
#include "script/gc/root_stack.h"
#include "script/gc/script_pointers.h"
#include "script/package/package_data.h"
#include "script/package/variable_chunk.h"
#include "script/script_hooks.h"
#include "script/structs/function_object.h"
#include "script/structs/method_values.h"
#include "script/structs/object_model.h"
#include "script/structs/script_ref.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/values/scratch_arena.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/bytecode/vm_predecode.h"
#include "script/vm/calls/vm_call_entry.h"
#include "script/vm/calls/vm_local_slots.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/calls/vm_stack_release.h"
#include "script/vm/step_budget.h"
#include "script/vm/vm_execute.h"
#include "script/vm/vm_handlers.h"

namespace {

constexpr size_t kSlot = sizeof(RValue);

// Puts back the array owner of the calling code when a built-in returns, or an error leaves it.
class ArrayOwnerScope {
public:
    ArrayOwnerScope() : m_saved(g_Access.CurrentArrayOwner) {}
    ~ArrayOwnerScope() { g_Access.CurrentArrayOwner = m_saved; }
    ArrayOwnerScope(const ArrayOwnerScope&) = delete;
    ArrayOwnerScope& operator=(const ArrayOwnerScope&) = delete;

private:
    intptr_t m_saved;
};

// Where the running native call's arguments begin on the VM stack, for the try hook.
class NativeCallScope {
public:
    explicit NativeCallScope(uint8_t* stack) : m_saved(VM_NativeCallStack) { VM_NativeCallStack = stack; }
    ~NativeCallScope() { VM_NativeCallStack = m_saved; }
    NativeCallScope(const NativeCallScope&) = delete;
    NativeCallScope& operator=(const NativeCallScope&) = delete;

private:
    uint8_t* m_saved;
};

// Native code receives its arguments on an 8-byte boundary. Values on the VM stack are only
// 4-byte aligned (an int32 item below them shifts them), so such arguments move down by 4 bytes
// first, into the reserve below the stack's limit (vm_stack.h): the stack never moves for it, so
// that an error in the call still finds the items below where its instruction began. The result
// still goes where the caller expects it.
RValue* AlignedArguments(uint8_t* stack, int32_t count) {
    if (count == 0 || (reinterpret_cast<uintptr_t>(stack) & 7) == 0) return reinterpret_cast<RValue*>(stack);
    std::memmove(stack - 4, stack, kSlot * static_cast<size_t>(count));
    return reinterpret_cast<RValue*>(stack - 4);
}

void ReleaseArguments(RValue* arguments, int32_t count) {
    for (int32_t i = 0; i < count; ++i) RValue_SetUndefined(&arguments[i]);
}

// Where a call of `count` arguments at `stack` leaves its result: the last argument's slot, or a
// new item (in room the stack check counted) when there were none.
uint8_t* ResultSlot(uint8_t* stack, int32_t count) {
    if (count > 0) return stack + kSlot * static_cast<size_t>(count - 1);
    return stack - kSlot;
}

void ReleaseValues(uint8_t* stack, int32_t count) {
    for (int32_t i = 0; i < count; ++i) VM_ReleaseVariable(stack + kSlot * static_cast<size_t>(i));
}

// A call that runs nothing consumes its items all the same: the `items` values at `stack` are
// released (before the error is reported, which leaves the call) and, should the report come back
// (errors being captured), an undefined result takes the last one's place, where the call's result
// stands.
uint8_t* AbandonCall(uint8_t* stack, int32_t items) {
    ReleaseValues(stack, items);
    uint8_t* slot = ResultSlot(stack, items);
    VM_StoreUndefined(slot);
    return slot;
}

// The arguments are consumed and the result takes their place.
uint8_t* FinishNativeCall(VMFrame* frame, uint8_t* stack, RValue* arguments, int32_t count, const RValue& result) {
    g_VM.CurrentVMFrame = frame;
    Scratch_Reset();
    ReleaseArguments(arguments, count);
    uint8_t* slot = ResultSlot(stack, count);
    VM_Store(slot, result);
    return slot;
}

uint8_t* CallRoutine(VMFrame* frame, uint8_t* stack, int32_t count, [[maybe_unused]] int32_t index, BuiltinFn routine,
                     const char* name, CVObjectBase* self) {
    RValue* arguments = AlignedArguments(stack, count);
    RValue result;
    RValue_InitUndefined(&result);
    try {
        ArrayOwnerScope owner;
        CurrentBuiltinScope scope(name);
        GCRootScope root(nullptr);
        NativeCallScope call(stack);
        KESTLE_PROFILE_RECORD(PROFILE_BUILTIN, static_cast<uint32_t>(index));
        routine(&result, self, frame->other, count, arguments);
    } catch (...) {
        // A runtime error or a throw leaves the call: its arguments are abandoned on the stack,
        // where nothing else would release them.
        ReleaseArguments(arguments, count);
        RValue_SetUndefined(&result);
        throw;
    }
    return FinishNativeCall(frame, stack, arguments, count, result);
}

uint8_t* CallBuiltinIndex(VMFrame* frame, uint8_t* stack, int32_t index, int32_t count) {
    const BuiltinFunction* record = Function_GetRecord(index);
    if (record == nullptr || record->routine == nullptr) {
        uint8_t* slot = AbandonCall(stack, count);
        ReportRuntimeErrorInFrame(frame, "call to non-existent function %d\n", index);
        return slot;
    }
    return CallRoutine(frame, stack, count, index, record->routine, record->name, frame->self);
}

uint8_t* CallExtension(VMFrame* frame, uint8_t* stack, int32_t id, int32_t count) {
    RValue* arguments = AlignedArguments(stack, count);
    RValue result;
    RValue_InitUndefined(&result);
    try {
        ScriptHooks_CallExtension(frame->self, frame->other, id, count, arguments, &result);
    } catch (...) {
        ReleaseArguments(arguments, count);
        RValue_SetUndefined(&result);
        throw;
    }
    return FinishNativeCall(frame, stack, arguments, count, result);
}

// An object's own member slot, without creating one.
RValue* OwnMember(CVObjectBase* object, const char* name) { return Object_OwnSlot(object, Variable_FindId(name)); }

// The bound arguments of a method value: the array its "[[BoundArgs]]" member holds.
RefDynamicArrayOfRValue* BoundArguments(CScriptRef* method) {
    RValue* member = OwnMember(method, "[[BoundArgs]]");
    if (member == nullptr) return nullptr;
    if (RValue_Kind(member) == KIND_ARRAY) return member->arr;
    if (RValue_Kind(member) == KIND_OBJECT && member->obj != nullptr && member->obj->m_kind == OBJECT_KIND_ARRAY)
        return static_cast<RefDynamicArrayOfRValue*>(member->obj);
    return nullptr;
}

// The self a call value of `callv` runs with when the method is not bound: a pointer or object
// value, else an instance selector or id read from the value (null when it names nothing).
CVObjectBase* SelfFromValue(const RValue& value, VMFrame* frame, bool* resolved, int32_t* target) {
    *resolved = true;
    const uint32_t kind = RValue_Kind(&value);
    if (kind == KIND_OBJECT) return value.obj;
    if (kind == KIND_PTR) return ScriptPointer_Object(&value);
    *target = ArgGetInt32(&value, 0);
    CVObjectBase* self = GetInstanceByTarget(frame->self, frame->other, *target);
    *resolved = self != nullptr;
    return self;
}

// The padding a method's "length" asks for, at most what any stack could hold (the room for it is
// then refused).
int32_t WantedArguments(double length) {
    constexpr auto kMost = static_cast<double>(VM_MAX_STACK_BYTES / kSlot + 1);
    return static_cast<int32_t>(length < kMost ? length : kMost);
}

// The values a call of a function value still holds, by position (the stack may grow and move
// on the way): what an error leaving the call releases.
struct HeldValues {
    int32_t position;
    int32_t count;
};

void Hold(HeldValues* held, const VMFrame* frame, const uint8_t* stack, int32_t count) {
    held->position = VMFrame_PositionOf(frame, stack);
    held->count = count;
}

uint8_t* CallValueHeld(VMFrame* frame, uint8_t* stack, int32_t count, HeldValues* held) {
    RValue function = VM_Load<RValue>(stack);
    const RValue selfValue = VM_Load<RValue>(stack + kSlot);
    Method_FromCallValue(&function);
    if (RValue_Kind(&function) != KIND_OBJECT || function.obj == nullptr || function.obj->m_kind != OBJECT_KIND_METHOD) {
        const bool unset = RValue_Kind(&function) == KIND_UNSET;
        uint8_t* slot = AbandonCall(stack, count + 2);
        held->count = 0;
        if (unset) ReportReferenceError("Invalid callv target");
        ReportRuntimeError("Invalid callv target #2");
        return slot;
    }
    auto* method = static_cast<CScriptRef*>(function.obj);
    CVObjectBase* self = nullptr;
    bool resolved = true;
    int32_t target = 0;
    const bool bound = RValue_Kind(&method->m_boundSelf) == KIND_OBJECT && method->m_boundSelf.obj != nullptr;
    if (bound) {
        self = method->m_boundSelf.obj;
    } else {
        self = SelfFromValue(selfValue, frame, &resolved, &target);
    }
    // The function and self values leave the stack; the arguments stay where they are.
    ReleaseValues(stack, 2);
    stack += 2 * kSlot;
    Hold(held, frame, stack, count);
    // Bound arguments come first: they fill the slots below the given ones.
    if (RefDynamicArrayOfRValue* extra = bound ? BoundArguments(method) : nullptr; extra != nullptr && extra->m_length > 0) {
        const int32_t more = extra->m_length;
        stack = VM_Reserve(frame, stack, kSlot * static_cast<size_t>(more));
        stack -= kSlot * static_cast<size_t>(more);
        for (int32_t i = 0; i < more; ++i) {
            RValue copy;
            RValue_InitUndefined(&copy);
            RValue_Assign(&copy, &extra->m_items[i]);
            VM_Store(stack + kSlot * static_cast<size_t>(i), copy);
        }
        count += more;
        Hold(held, frame, stack, count);
    }

    if (method->m_script != nullptr && method->m_script->m_code != nullptr) {
        CCode* code = method->m_script->m_code;
        const RValue* length = OwnMember(method, "length");
        if (length != nullptr && RValue_Kind(length) == KIND_NUMBER && length->real > count) {
            const int32_t wanted = WantedArguments(length->real);
            const int32_t pad = wanted - count;
            stack = VM_Reserve(frame, stack, kSlot * static_cast<size_t>(pad));
            std::memmove(stack - kSlot * pad, stack, kSlot * static_cast<size_t>(count));
            stack -= kSlot * pad;
            for (int32_t i = count; i < wanted; ++i) VM_StoreUndefined(stack + kSlot * i);
            count = wanted;
            Hold(held, frame, stack, count);
        }
        CVObjectBase* locals = nullptr;
        if ((code->m_flags & CODE_NO_LOCALS) == 0) {
            locals = CreateLocalsObject(g_Package.localVariableCount);
            if (RValue_Kind(&method->m_scope) == KIND_OBJECT) locals->m_scope = method->m_scope.obj;
        }
        if (self == nullptr) self = frame->self;
        // The locals object dies with the call unless the code keeps it.
        return VM_CallScript(method->m_script, count, stack, frame, locals, self,
                             (code->m_flags & CODE_LOCALS_OUTLIVE) == 0);
    }
    if (method->m_builtin != nullptr) {
        if (!resolved) {
            ReportRuntimeError("Unable to get object for index %d\n", target);
            self = frame->self;
        }
        RValue* arguments = AlignedArguments(stack, count);
        Hold(held, frame, reinterpret_cast<uint8_t*>(arguments), count);
        RValue result;
        RValue_InitUndefined(&result);
        try {
            GCRootScope root(nullptr);
            Call_BuiltinRoutine(method, &result, self, frame->other, count, arguments);
        } catch (...) {
            RValue_SetUndefined(&result);
            throw;
        }
        held->count = 0;
        return FinishNativeCall(frame, stack, arguments, count, result);
    }
    uint8_t* slot = AbandonCall(stack, count);
    held->count = 0;
    ReportRuntimeError("Invalid callv target #1");
    return slot;
}

// The value form of "call": the function value on top, the self value below it, then the
// arguments. `stack` points at the function value. An error leaving the call releases what it
// still holds, and notes where its instruction began, since binding arguments may move the stack.
uint8_t* CallValue(VMFrame* frame, uint8_t* stack, int32_t count) {
    const int32_t start = VMFrame_PositionOf(frame, stack);
    HeldValues held{start, count + 2};
    try {
        return CallValueHeld(frame, stack, count, &held);
    } catch (...) {
        ReleaseValues(VMFrame_AtPosition(frame, held.position), held.count);
        frame->failedStack = VMFrame_AtPosition(frame, start);
        throw;
    }
}

uint8_t* CallScriptIndex(VMFrame* frame, uint8_t* stack, int32_t index, int32_t count) {
    return VM_CallScript(Script_GetScript(index - FUNCTION_SCRIPT_BASE), count, stack, frame, nullptr);
}

} // namespace

CVObjectBase* CreateLocalsObject(int32_t capacity) {
    CVObjectBase* locals =
        CreateObjectOfKind(static_cast<uint32_t>(capacity > 0 ? capacity : 0), KIND_UNSET, OBJECT_KIND_STRUCT, true);
    locals->m_className = "Locals";
    locals->m_scope = nullptr;
    return locals;
}

void VM_FreeLocals(CVObjectBase* locals) { GC_FreeObject(locals, false); }

void VM_StackCorrupted(const VMCallHeader* header) {
    ErrorConsole->Output("Internal error: the script stack is corrupt (call header at %p has marker %04x)\n",
                         static_cast<const void*>(header), static_cast<unsigned>(header->marker));
    std::fflush(nullptr);
    std::_Exit(1);
}

uint8_t* DoCall(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    int32_t count = static_cast<uint16_t>(word & 0xFFFF);
    const uint32_t type = VM_FirstType(word);
    if (type == VMT_VARIABLE) return CallValue(frame, stack, count);
    if (type != VMT_INT32 || !VM_HasOperand(word)) {
        uint8_t* slot = AbandonCall(stack, count);
        ReportRuntimeErrorInFrame(frame, "DoCall :: Execution Engine type error");
        return slot;
    }
    int32_t index = static_cast<int32_t>(VM_ReadWord(operand));
    if (index < FUNCTION_SCRIPT_BASE) return CallBuiltinIndex(frame, stack, index, count);
    if (index > FUNCTION_EXTENSION_BASE) return CallExtension(frame, stack, index - FUNCTION_EXTENSION_BASE, count);
    if (index == FUNCTION_SCRIPT_FROM_STACK) {
        RValue top = VM_Load<RValue>(stack);
        try {
            index = FUNCTION_SCRIPT_BASE + ArgGetInt32(&top, 0);
        } catch (...) {
            ReleaseValues(stack, count);
            throw;
        }
        VM_ReleaseVariable(stack);
        stack += kSlot;
        count -= 1;
        if (index < FUNCTION_SCRIPT_BASE) index = -1;
    }
    return CallScriptIndex(frame, stack, index, count);
}

uint8_t* VM_CallBuiltin(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    return CallBuiltinIndex(frame, stack, static_cast<int32_t>(VM_ReadWord(operand)), static_cast<uint16_t>(word));
}

uint8_t* VM_CallScriptDirect(uint32_t word, uint8_t* stack, uint8_t* operand, VMFrame* frame) {
    return CallScriptIndex(frame, stack, static_cast<int32_t>(VM_ReadWord(operand)), static_cast<uint16_t>(word));
}

uint8_t* VM_CallScript(CScript* script, int32_t count, uint8_t* stack, VMFrame* frame, CVObjectBase* locals,
                       CVObjectBase* self, bool localsOwned) {
    // A call that runs nothing (no script, no bytecode; refused, reported) consumes its arguments
    // all the same, like every call.
    const auto abandon = [&] {
        if (locals != nullptr && localsOwned) VM_FreeLocals(locals);
        locals = nullptr;
        return AbandonCall(stack, count);
    };
    CCode* code = script != nullptr ? script->m_code : nullptr;
    if (code == nullptr || code->m_bytecode == nullptr) {
        uint8_t* slot = abandon();
        if (script == nullptr) ReportRuntimeErrorInFrame(frame, "call to non-existent script\n");
        return slot;
    }
    VMBuffer* buffer = code->m_bytecode;
    const int32_t localSlots = locals != nullptr                            ? static_cast<int32_t>(locals->m_inlineCapacity)
                               : (code->m_flags & CODE_NO_LOCALS) == 0 ? code->m_locals
                                                                        : 0;
    const int32_t declared = code->m_arguments;
    const size_t pad = count < declared ? kSlot * static_cast<size_t>(declared - count) : 0;
    bool held = false;
    try {
        if (buffer->m_stackDepth < 0 && !VM_PrepareCodeOrReport(code, frame)) return abandon();
        if (g_VM.VMCallDepth >= VM_MAX_CALL_DEPTH) {
            ReportRuntimeErrorInFrame(frame, "Recursion too deep: more than %d nested script calls", VM_MAX_CALL_DEPTH);
            return abandon();
        }
        KESTLE_SPEND_STEP(frame);
        // The slots of the locals the call runs with (given by the caller, who made them for it,
        // or made below), until it returns.
        if (localSlots != 0 && !VM_HoldLocals(localSlots, frame)) return abandon();
        held = true;
        // Room for the padding, the alignment shift, the header and the most the callee's items
        // take, before anything moves: the callee's instructions push without looking. Nothing
        // fails once the stack may have moved, so an error here finds its instruction's items
        // where they began.
        stack = VM_Reserve(frame, stack, pad + 4 + kCallHeaderRoom + static_cast<size_t>(buffer->m_stackDepth));
    } catch (...) {
        if (held) VM_DropLocals(localSlots);
        abandon();
        throw;
    }
    if (VM_ScriptTrace()) OutputConsole->Output("script call = %s\n", script->m_name != nullptr ? script->m_name : "<null>");

    if (pad > 0) {
        std::memmove(stack - pad, stack, kSlot * static_cast<size_t>(count));
        stack -= pad;
        for (int32_t i = count; i < declared; ++i) VM_StoreUndefined(stack + kSlot * i);
        count = declared;
    }
    int32_t shift = 0;
    if ((reinterpret_cast<uintptr_t>(stack) & 7) != 0) {
        std::memmove(stack - 4, stack, kSlot * static_cast<size_t>(count));
        stack -= 4;
        shift = 4;
    }
    // A call that would make its own locals object keeps its locals in slots instead, while the
    // locals stack has room (vm_local_slots.h); an object with no inline slots takes no stores,
    // which only the object itself reproduces.
    const int32_t slotTop = g_VM.LocalStackTop;
    int32_t slotBase = 0;
    RValue* slots = nullptr;
    if (locals == nullptr && (code->m_flags & CODE_NO_LOCALS) == 0) {
        if (code->m_locals > 0) slots = VM_PushLocalSlots(buffer->m_localSlotCount, &slotBase);
        if (slots == nullptr) {
            locals = CreateLocalsObject(code->m_locals);
            localsOwned = true;
        }
    }

    // (Given no locals object, the call holds what its return gives back: its code's locals. The
    // debug loop keeps the whole header, so that its runs stay the reference the fast loop's
    // calls are checked against; so does a call the profiler records, which its return closes.)
    if (shift == 0 && locals == nullptr && (self == nullptr || self == frame->self) && VM_TakesSlotCall(frame, code) &&
        g_VM.DebugAttention == 0 && !VM_ProfilingCalls())
        return VM_EnterSlotCall(frame, stack, code, count, slots, slots != nullptr ? slotBase : -1);
    uint8_t* const header = VM_EnterCall(frame, stack,
                        VMCallEntry{.code = code,
                                    .buffer = buffer,
                                    .self = self != nullptr ? self : frame->self,
                                    .locals = locals,
                                    .slots = slots,
                                    .slotBase = slotBase,
                                    .argumentCount = count,
                                    .localSlots = localSlots,
                                    .slotTop = slotTop,
                                    .shift = shift,
                                    .localsOwned = localsOwned});
    KESTLE_PROFILE_BEGIN(PROFILE_CODE, static_cast<uint32_t>(code->m_codeIndex));
    return header;
}

uint8_t* VM_Return(VMFrame* frame) { return VM_LeaveCall(frame); }

namespace {

// The variable a typed item returns as: what "conv" to a variable makes of it (an int64 stays one).
RValue ReturnedVariable(uint32_t type, const uint8_t* item) {
    RValue value;
    RValue_InitUndefined(&value);
    if (type == VMT_INT64) {
        value.i64 = VM_Load<int64_t>(item);
        value.kind = KIND_INT64;
    } else if (type <= VMT_STRING) {
        VM_ReadTypedItem(&value, type, item);
    }
    return value;
}

} // namespace

// A call's code ends with the items below what it returns released: compiled code leaves none, so
// the stack pointer that meets the call's header costs the only look.
uint8_t* DoRet(uint32_t word, uint8_t* stack, uint8_t*, VMFrame* frame) {
    const uint32_t type = (word >> 16) & 0xFF;
    auto* bottom = reinterpret_cast<uint8_t*>(frame->header);
    const int32_t returned = type <= VMT_STRING ? 1 : 0; // the item the word names, on top
    if (frame->nestedCalls <= 0) {
        // Only a variable is the activation's result (taken from the top of the stack).
        frame->pc = VMFrame_CodeSize(frame);
        frame->returnedValue = type == VMT_VARIABLE;
        const int32_t keep = frame->returnedValue ? 1 : 0;
        if (stack + (keep != 0 ? kSlot : 0) != bottom) VM_ReleaseLevelAtEnd(frame, stack, keep, false);
        return keep != 0 ? stack : bottom;
    }
    uint32_t width = returned != 0 ? VM_ItemWidth(type) : 0;
    // All 16 bytes are copied whatever the width (the call's header lies above the items, so they
    // are always there): a copy of a variable length costs more than the item.
    uint8_t item[16];
    std::memcpy(item, stack, sizeof item);
    if (stack + width != bottom) VM_ReleaseLevelAtEnd(frame, stack, returned, false);
    uint8_t* slot = VM_Return(frame) - kSlot;
    if (type == VMT_VARIABLE) {
        std::memcpy(slot, item, sizeof item);
        return slot;
    }
    // A narrower item becomes the variable its conversion would make (a string's reference moves
    // into it); an item of no value is undefined.
    VM_Store(slot, ReturnedVariable(type, item));
    return slot;
}

uint8_t* DoExit(uint32_t, uint8_t* stack, uint8_t*, VMFrame* frame) {
    auto* bottom = reinterpret_cast<uint8_t*>(frame->header);
    if (stack != bottom) VM_ReleaseLevelAtEnd(frame, stack, 0, false);
    if (frame->nestedCalls <= 0) {
        frame->pc = VMFrame_CodeSize(frame);
        return bottom;
    }
    uint8_t* slot = VM_Return(frame) - kSlot;
    VM_StoreUndefined(slot);
    return slot;
}
