// The "break" family: the helpers compiled code needs for nested array access, static
// initialisation, the array owner and the nullish test, and subcode 0, the debugger's breakpoint.
#include "foundation/profiler.h"
#include "script/calls/access_state.h"
#include "script/calls/code_entry.h"
#include "script/calls/variable_access.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/root_stack.h"
#include "script/gc/script_pointers.h"
#include "script/package/game_header.h"
#include "script/script_hooks.h"
#include "script/structs/method_values.h"
#include "script/values/ref_array.h"
#include "script/values/value_converters.h"
#include "script/vm/breakpoints.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/debug_step.h"
#include "script/vm/vm_execute.h"
#include "script/vm/vm_handlers.h"

namespace {

constexpr size_t kItem = sizeof(RValue);
constexpr int32_t kMaxArrayIndex = 32000;
// The member of a code's static object that records that its static initialisation has run: an
// id no name receives.
constexpr int32_t kStaticsDoneId = 99999;

RefDynamicArrayOfRValue* g_savedElementArray = nullptr;

// The value an item holds: the item itself, or the element slot a pointer value in it names; null
// (after the error) for a pointer that names none.
RValue* Referenced(RValue* item) {
    return RValue_Kind(item) == KIND_PTR && item->ptr != nullptr ? ScriptPointer_Slot(item) : item;
}

uint8_t* PushInt32(uint8_t* stack, int32_t value) {
    stack -= 4;
    VM_Store(stack, value);
    return stack;
}

void ReportIndex() {
    ReportRuntimeError("Variable Index [%d] out of range [%d]", g_Access.ArrayIndexError.index, g_Access.ArrayIndexError.length);
}

uint8_t* CheckIndex(uint8_t* stack, VMFrame* frame) {
    const auto index = VM_Load<int32_t>(stack);
    if (index < 0) ReportRuntimeErrorInFrame(frame, "Array index must be positive");
    if (index >= kMaxArrayIndex) ReportRuntimeErrorInFrame(frame, "Array index must be < %d", kMaxArrayIndex);
    return stack;
}

// "pushaf": the element of the container below the index takes the container's place.
uint8_t* PushElement(uint8_t* stack, VMFrame* frame) {
    const auto index = VM_Load<int32_t>(stack);
    stack += 4;
    RValue item = VM_Load<RValue>(stack);
    RValue result;
    RValue_InitUndefined(&result);
    g_Access.ArrayIndexError.set = 0;
    bool found = false;
    try {
        RValue* container = Referenced(&item);
        found = container != nullptr && RValue_GetElement(&result, container, frame->self, index, false, false);
    } catch (...) {
        // The container is the instruction's own item: an error leaving it releases it.
        RValue_SetUndefined(&item);
        RValue_SetUndefined(&result);
        throw;
    }
    RValue_SetUndefined(&item);
    VM_Store(stack, result);
    if (!found && g_Access.ArrayIndexError.set != 0) ReportIndex();
    return stack;
}

// "popaf": the value below the element pointer goes into the pointed array's element.
uint8_t* PopElement(uint8_t* stack, VMFrame*) {
    const auto index = VM_Load<int32_t>(stack);
    const RValue target = VM_Load<RValue>(stack + 4);
    RValue value = VM_Load<RValue>(stack + 4 + kItem);
    if (RValue_Kind(&target) != KIND_PTR || target.ptr == nullptr) {
        // The items are consumed all the same, as the stack check counts them (also should the
        // report return, errors being captured).
        VM_ReleaseVariable(stack + 4);
        RValue_SetUndefined(&value);
        ReportRuntimeError("Array setup incorrect");
        return stack + 4 + 2 * kItem;
    }
    RefDynamicArrayOfRValue* container = nullptr;
    g_Access.ArrayIndexError.set = 0;
    try {
        RValue* slot = ScriptPointer_Slot(&target, &container);
        if (slot == nullptr) {
            RValue_SetUndefined(&value);
            return stack + 4 + 2 * kItem;
        }
        GCRootScope root(container);
        RValue_SetElement(slot, &value, nullptr, index);
    } catch (...) {
        RValue_SetUndefined(&value);
        throw;
    }
    g_Access.ElementSlotArray = nullptr;
    RValue_SetUndefined(&value);
    if (g_Access.ArrayIndexError.set != 0) ReportIndex();
    return stack + 4 + 2 * kItem;
}

// "pushac": the element of the array below the index becomes an array (growing the outer one to
// reach it), and a pointer to its slot takes the array's place.
uint8_t* PushElementArray(uint8_t* stack) {
    const auto index = VM_Load<int32_t>(stack);
    stack += 4;
    RValue item = VM_Load<RValue>(stack);
    RValue* holder = Referenced(&item);
    if (holder == nullptr) return stack;
    // A refusal consumes the item (its undefined standing for the result, should the report
    // return): the code ends with the error.
    if (RValue_Kind(holder) != KIND_ARRAY) {
        VM_ReleaseVariable(stack);
        ReportRuntimeError("variable is not an array");
        return stack;
    }
    RefDynamicArrayOfRValue* array = holder->arr;
    if (array != nullptr) RefDynamicArray_SetDefaultOwner(array);
    if (index < 0 || array == nullptr || (index >= array->m_length && !RefDynamicArray_Resize(array, index + 1))) {
        const int32_t length = array != nullptr ? array->m_length : 0;
        VM_ReleaseVariable(stack);
        ReportRuntimeError("Variable Index [%d] out of range [%d]", index, length);
        return stack;
    }
    RValue* element = &array->m_items[index];
    if (RValue_Kind(element) != KIND_ARRAY) {
        RValue_SetUndefined(element);
        element->arr = RefDynamicArray_Create();
        element->kind = KIND_ARRAY;
        GC_WriteBarrier(array, element->arr);
    }
    RValue_SetUndefined(&item);
    RValue pointer;
    pointer.ptr = element;
    pointer.flags = 0;
    pointer.kind = KIND_PTR;
    VM_Store(stack, pointer);
    g_Access.ElementSlotArray = array;
    ScriptPointer_NoteSlot(array, element);
    return stack;
}

uint8_t* IsStaticInitialised(uint8_t* stack, VMFrame* frame) {
    CVObjectBase* statics = CCode_GetStaticObject(frame->code);
    return PushInt32(stack, Variable_OwnSlot(statics, kStaticsDoneId) != nullptr ? 1 : 0);
}

uint8_t* SetStaticInitialised(uint8_t* stack, VMFrame* frame) {
    RValue* slot = CCode_GetStaticObject(frame->code)->GetSlot(kStaticsDoneId);
    RValue_SetUndefined(slot);
    slot->real = 1.0;
    slot->kind = KIND_NUMBER;
    return stack;
}

uint8_t* IsNullish(uint8_t* stack) {
    const RValue top = VM_Load<RValue>(stack);
    const uint32_t kind = RValue_Kind(&top);
    const bool nullish = kind == KIND_UNDEFINED || (kind == KIND_PTR && top.ptr == nullptr);
    return PushInt32(stack, nullish ? 1 : 0);
}

// Puts the breakpoints back however the covered instruction ends, errors included, so that an
// error inside it does not lose them.
class RearmScope {
public:
    RearmScope() = default;
    ~RearmScope() {
        if (!BreakpointsSuspended) Breakpoints_Arm();
    }
    RearmScope(const RearmScope&) = delete;
    RearmScope& operator=(const RearmScope&) = delete;
};

bool ConditionAsksToPause(const Breakpoint* entry) {
    if (entry == nullptr || entry->condition == nullptr) return true;
    const BreakpointDebugger* debugger = ScriptHooks_Get().breakpoints;
    RValue result;
    RValue_InitUndefined(&result);
    const bool evaluated =
        debugger != nullptr && debugger->evaluateCondition != nullptr &&
        debugger->evaluateCondition(entry->condition, entry->conditionLength, &result);
    const double number = evaluated ? RValue_ToReal(&result) : 0.0;
    RValue_SetUndefined(&result);
    return !evaluated || number > 0.5;
}

// Subcode 0: pause (when the breakpoint's condition asks), then run the instruction the break
// word stands for with the breakpoints' original words in place. The debug loop's own stop (a step
// ended, a stop requested) always pauses: a breakpoint's condition at the same instruction is not
// what stopped it.
uint8_t* HitBreakpoint(uint32_t breakWord, uint8_t* stack, VMFrame* frame) {
    frame->pc -= 4;
    const uint8_t* at = frame->buffer->m_data + frame->pc;
    const bool pause = breakWord == kDebugBreakWord || !g_GameHeader.newerFormat ||
                       ConditionAsksToPause(Breakpoint_Find(at));
    if (pause && VM_HasDebugInterface()) CProfiler::SetSuspended(true);
    Breakpoints_RestoreOriginals();
    RearmScope rearm;
    if (pause && VM_HasDebugInterface()) {
        if (const BreakpointDebugger* debugger = ScriptHooks_Get().breakpoints) debugger->waitWhilePaused();
    }
    const uint32_t word = VM_ReadWord(at);
    frame->pc += static_cast<int32_t>(VM_InstructionLength(word));
    g_VM.CurrentVMFrame = frame;
    stack = VM_HandlerTable[VM_Slot(word)](word, stack, const_cast<uint8_t*>(at + 4), frame);
    g_VM.CurrentVMFrame = frame;
    return stack;
}

} // namespace

uint8_t* VM_Break(uint32_t word, uint8_t* stack, VMFrame* frame) {
    switch (static_cast<int16_t>(word & 0xFFFF)) {
    case BREAK_BREAKPOINT:
        return HitBreakpoint(word, stack, frame);
    case BREAK_CHKINDEX:
        return CheckIndex(stack, frame);
    case BREAK_PUSHAF:
        return PushElement(stack, frame);
    case BREAK_POPAF:
        return PopElement(stack, frame);
    case BREAK_PUSHAC:
        return PushElementArray(stack);
    case BREAK_SETOWNER:
        g_Access.CurrentArrayOwner = static_cast<intptr_t>(VM_Load<int32_t>(stack));
        return stack + 4;
    case BREAK_ISSTATICOK:
        return IsStaticInitialised(stack, frame);
    case BREAK_SETSTATIC:
        return SetStaticInitialised(stack, frame);
    case BREAK_SAVEAREF:
        g_savedElementArray = g_Access.ElementSlotArray;
        return stack;
    case BREAK_RESTOREAREF:
        g_Access.ElementSlotArray = g_savedElementArray;
        g_savedElementArray = nullptr;
        return stack;
    case BREAK_NULLISH:
        return IsNullish(stack);
    default:
        ReportRuntimeErrorInFrame(frame, "Unhandled break instruction %08x", word & 0xFFFF);
        return stack;
    }
}
