#include "script/errors/script_exceptions.h"

#include "foundation/memory/memory_manager.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/calls/scripts.h"
#include "script/errors/error_objects.h"
#include "script/errors/exception_object.h"
#include "script/errors/runtime_error.h"
#include "script/gc/object_container.h"
#include "script/structs/method_values.h"
#include "script/structs/object_model.h"
#include "script/values/conversions.h"
#include "script/values/ref_string.h"
#include "script/values/value_converters.h"
#include "script/values/value_text.h"
#include "script/vm/bytecode/stack_check.h"
#include "script/vm/calls/vm_calls.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/calls/vm_stack_release.h"
#include "script/vm/calls/vm_with.h"
#include "script/vm/step_budget.h"

uint8_t* VM_NativeCallStack = nullptr;

namespace {

struct Unwinder {
    RValue pending{};
    bool pendingFlag = false;
    bool handlerFound = false;
    VMFrame* handlerFrame = nullptr;
    int32_t headerPosition = 0; // of the call header holding the try record
    int32_t target = 0;         // the handler's offset
    int32_t stack = 0;          // what the hook's call left of the stack
    int32_t argumentCount = 0;
    int32_t argumentPosition = 0;
};
Unwinder g_unwinder;

// No handler is undefined, which is also what the first call gives back as the previous one.
RValue g_unhandledHandler = [] {
    RValue value;
    RValue_InitUndefined(&value);
    return value;
}();

CVObjectBase* ObjectOf(const RValue& value) { return RValue_Kind(&value) == KIND_OBJECT ? value.obj : nullptr; }

// The pending value keeps its object alive while a catch or finally runs.
void SetPending(const RValue* value) {
    if (CVObjectBase* old = ObjectOf(g_unwinder.pending)) GC_RemoveGlobalRoot(old);
    if (value != nullptr) {
        RValue_Assign(&g_unwinder.pending, value);
    } else {
        RValue_SetUndefined(&g_unwinder.pending);
    }
    if (CVObjectBase* object = ObjectOf(g_unwinder.pending)) GC_AddGlobalRoot(object);
}

// The header of the frame whose try list decides it: the newest one with a list, within the
// frame's pending calls.
const VMCallHeader* DecidingHeader(const VMFrame* frame) {
    const VMCallHeader* header = frame->header;
    for (int32_t calls = frame->nestedCalls; header != nullptr; --calls) {
        if (!VM_IsCallHeader(header)) VM_StackCorrupted(header);
        if (header->tryList != nullptr || calls <= 0) return header->tryList != nullptr ? header : nullptr;
        header = VM_CallerHeader(header);
    }
    return nullptr;
}

bool Usable(const VMTryRecord* record) { return record->catchOffset != -1 || record->finallyOffset != -1; }

// "NAME: MESSAGE" of an error object (either part left out when it is no string).
void AppendErrorObjectText(TextBuffer* text, CVObjectBase* error) {
    RValue name;
    RValue message;
    RValue_InitUndefined(&name);
    RValue_InitUndefined(&message);
    JS_GetValue(error, &name, "name");
    JS_GetValue(error, &message, "message");
    const char* nameText = RValue_Kind(&name) == KIND_STRING ? RValue_GetText(&name) : nullptr;
    const char* messageText = RValue_Kind(&message) == KIND_STRING ? RValue_GetText(&message) : nullptr;
    if (nameText != nullptr) TextBuffer_Append(text, nameText);
    if (nameText != nullptr && messageText != nullptr) TextBuffer_Append(text, ": ");
    if (messageText != nullptr) TextBuffer_Append(text, messageText);
    RValue_SetUndefined(&name);
    RValue_SetUndefined(&message);
}

// No handler: a runtime-error struct goes on as it is; any other value becomes a runtime error.
void RaiseUncaught() {
    g_unwinder.handlerFound = false;
    const RValue& value = g_unwinder.pending;
    if (IsExceptionStruct(value)) {
        RValue text;
        RValue_InitUndefined(&text);
        JS_GetValue(value.obj, &text, "message");
        CVVTLException error(RValue_Kind(&text) == KIND_STRING ? ArgGetString(&text, 0) : "", value);
        RValue_SetUndefined(&text);
        g_unwinder.pendingFlag = false;
        SetPending(nullptr);
        throw error;
    }
    ScopedTextBuffer text(64);
    if (IsErrorObject(value)) {
        // Error objects have no "toString" of their own to give a text: they are shown by kind and
        // message, so that an uncaught one still says what went wrong.
        AppendErrorObjectText(text.Get(), value.obj);
    } else {
        RValue_ToText(text.Get(), &value);
    }
    RValue callstack;
    RValue_InitUndefined(&callstack);
    if (RValue_Kind(&value) == KIND_OBJECT && value.obj != nullptr) JS_GetValue(value.obj, &callstack, "callstack");
    g_unwinder.pendingFlag = false;
    if (RValue_Kind(&callstack) == KIND_STRING) {
        ScopedTextBuffer stack(64);
        RValue_ToText(stack.Get(), &callstack);
        RValue_SetUndefined(&callstack);
        SetPending(nullptr);
        ReportRuntimeError("Unable to find a handler for exception %s\n%s\n", text->start, stack->start);
        return;
    }
    RValue_SetUndefined(&callstack);
    SetPending(nullptr);
    ReportRuntimeError("Unable to find a handler for exception %s\n", text->start);
}

} // namespace

bool FindTryHandler() {
    for (const VMFrame* frame = g_VM.CurrentVMFrame; frame != nullptr; frame = frame->outer) {
        const VMCallHeader* header = DecidingHeader(frame);
        if (header != nullptr && Usable(header->tryList)) return true;
    }
    return false;
}

bool Exception_Unwind() {
    for (VMFrame* frame = g_VM.CurrentVMFrame; frame != nullptr; frame = frame->outer) {
        const VMCallHeader* header = DecidingHeader(frame);
        if (header == nullptr || !Usable(header->tryList)) continue;
        const VMTryRecord* record = header->tryList;
        g_unwinder.handlerFrame = frame;
        g_unwinder.headerPosition = VMFrame_PositionOf(frame, header);
        g_unwinder.target = record->catchOffset != -1 ? record->catchOffset : record->finallyOffset;
        g_unwinder.stack = record->stack;
        g_unwinder.argumentCount = record->argumentCount;
        g_unwinder.argumentPosition = record->argumentPosition;
        g_unwinder.handlerFound = true;
        return true;
    }
    RaiseUncaught();
    return false;
}

void ThrowValue(const RValue& value) {
    KESTLE_SPEND_STEP(g_VM.CurrentVMFrame); // a handler that throws again is a loop without a branch
    RValue copy; // the value may be the pending one itself
    RValue_InitUndefined(&copy);
    RValue_Assign(&copy, &value);
    SetPending(&copy);
    RValue_SetUndefined(&copy);
    g_unwinder.pendingFlag = true;
    if (Exception_Unwind()) throw VMUnwind{};
}

bool Exception_HandlerIsIn(const VMFrame* frame) {
    return g_unwinder.handlerFound && g_unwinder.handlerFrame == frame;
}

uint8_t* Exception_Resume(VMFrame* frame) {
    g_unwinder.handlerFound = false;
    uint8_t* end = VM_UnwindToLevel(frame, g_unwinder.headerPosition, g_unwinder.stack);
    if (end == nullptr) {
        g_unwinder.pendingFlag = false;
        SetPending(nullptr);
        ReportRuntimeErrorInFrame(frame, "Damaged code in %s: its try block's handler finds the stack changed",
                                  VM_CodeName(frame->code) != nullptr ? VM_CodeName(frame->code) : "<unknown>");
        // (Errors being captured: the report ended the code where it stood.)
        return frame->failedStack != nullptr ? frame->failedStack : reinterpret_cast<uint8_t*>(frame->header);
    }
    frame->pc = g_unwinder.target;
    frame->instructionIndex = frame->buffer->m_wordMap[frame->pc / 4];
    uint8_t* stack = end - sizeof(RValue);
    // With-blocks opened inside the try block are abandoned with it.
    VM_FreeWithBlocks(frame, end);
    // The stack holds its own reference; the pending value keeps one until the catch finishes, so
    // that a finally reached by unwinding can pass the same value on.
    RValue value;
    RValue_InitUndefined(&value);
    RValue_Assign(&value, &g_unwinder.pending);
    VM_Store(stack, value);
    frame->argumentCount = g_unwinder.argumentCount;
    frame->arguments = reinterpret_cast<RValue*>(VMFrame_AtPosition(frame, g_unwinder.argumentPosition));
    g_VM.CurrentVMFrame = frame;
    return stack;
}

void VM_FreeTryRecords(VMCallHeader* header) {
    while (VMTryRecord* record = header->tryList) {
        header->tryList = record->next;
        MemoryManager_Free(record);
    }
}

bool Exception_IsPending() { return g_unwinder.pendingFlag; }

void Exception_Reset() {
    SetPending(nullptr);
    g_unwinder = Unwinder{};
    RValue_InitUndefined(&g_unwinder.pending);
    if (CVObjectBase* old = ObjectOf(g_unhandledHandler)) GC_RemoveGlobalRoot(old);
    RValue_SetUndefined(&g_unhandledHandler);
}

const RValue& Exception_UnhandledHandler() { return g_unhandledHandler; }

BUILTIN(F_TryHook, 0) {
    VMFrame* frame = g_VM.CurrentVMFrame;
    if (frame == nullptr || frame->header == nullptr) return;
    // The handlers resume code at the offsets given, with the stack as the call left it: only a
    // call the stack check followed to them may open the record.
    if (VM_RunningStackForm(frame) != STACK_FORM_TRY_HOOK) {
        ReportRuntimeError("@@try_hook@@ :: called from outside a try block's own code");
        return;
    }
    auto* record = static_cast<VMTryRecord*>(MEMORY_ALLOC_ZERO(sizeof(VMTryRecord)));
    record->self = frame->self;
    record->other = frame->other;
    record->stack = VM_RunningStackKept(frame);
    record->catchOffset = argc > 0 ? ArgGetInt32(args, 0) : -1;
    record->finallyOffset = argc > 1 ? ArgGetInt32(args, 1) : -1;
    record->argumentCount = frame->argumentCount;
    record->argumentPosition = VMFrame_PositionOf(frame, frame->arguments);
    record->next = frame->header->tryList;
    frame->header->tryList = record;
}

BUILTIN(F_TryUnhook, 0) {
    VMFrame* frame = g_VM.CurrentVMFrame;
    if (frame == nullptr || frame->header == nullptr || frame->header->tryList == nullptr) return;
    VMTryRecord* record = frame->header->tryList;
    frame->self = record->self;
    frame->other = record->other;
    frame->header->tryList = record->next;
    MemoryManager_Free(record);
}

namespace {

// A value the built-in took over from its argument slot, released however the built-in is left:
// the unwinding abandons the VM stack without releasing the arguments of the call it interrupts.
class TakenArgument {
public:
    TakenArgument(int32_t argumentCount, RValue* arguments) {
        RValue_InitUndefined(&m_value);
        if (argumentCount <= 0) return;
        m_value = arguments[0];
        RValue_InitUndefined(&arguments[0]);
    }
    ~TakenArgument() { RValue_SetUndefined(&m_value); }
    TakenArgument(const TakenArgument&) = delete;
    TakenArgument& operator=(const TakenArgument&) = delete;
    const RValue& Value() const { return m_value; }

private:
    RValue m_value;
};

} // namespace

BUILTIN(F_Throw, 0) {
    const TakenArgument value(argc, args);
    ThrowValue(value.Value());
}

BUILTIN(F_FinishCatch, 0) {
    g_unwinder.pendingFlag = false;
    g_unwinder.handlerFrame = nullptr;
    SetPending(nullptr);
}

BUILTIN(F_FinishFinally, 0) {
    if (!g_unwinder.pendingFlag) return;
    // A found handler abandons this call; an exception nobody catches leaves as a runtime error.
    // Either way the call has no result to give.
    if (Exception_Unwind()) throw VMUnwind{};
}

BUILTIN(F_ExceptionUnhandledHandler, 0) {
    RValue handler;
    RValue_InitUndefined(&handler);
    if (argc > 0) RValue_Assign(&handler, &args[0]);
    const uint32_t kind = RValue_Kind(&handler);
    if (kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL) {
        const int32_t index = RValue_ToInt32(&handler);
        const bool builtin = index >= 0 && index < Function_GetCount();
        const bool script = index >= FUNCTION_SCRIPT_BASE && Script_Exists(index - FUNCTION_SCRIPT_BASE);
        RValue method;
        RValue_InitUndefined(&method);
        if ((builtin || script) && Method_FromFunctionIndex(&method, index, self)) {
            RValue_Assign(&handler, &method);
            RValue_SetUndefined(&method);
        } else {
            ReportRuntimeError("attempting to call invalid function with script index %d", index);
        }
    } else if (kind != KIND_UNDEFINED && !JS_IsCallable(&handler)) {
        RValue_SetUndefined(&handler);
        ReportRuntimeError("argument needs to be callable");
        return;
    }
    if (CVObjectBase* old = ObjectOf(g_unhandledHandler)) GC_RemoveGlobalRoot(old);
    if (CVObjectBase* object = ObjectOf(handler)) GC_AddGlobalRoot(object);
    RValue_Assign(result, &g_unhandledHandler);
    RValue_Assign(&g_unhandledHandler, &handler);
    RValue_SetUndefined(&handler);
}
