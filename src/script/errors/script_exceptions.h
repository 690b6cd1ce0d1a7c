#pragma once

#include <cstdint>

#include "script/builtins/builtin_functions.h"

struct VMCallHeader;
struct VMFrame;

// Script exceptions. A thrown value (by `throw`, or a runtime error's struct caught from native
// code) becomes the pending exception; the unwinder finds the innermost open try record in the
// running activations. The transfer to the handler then travels as the native signal `VMUnwind`
// until it reaches the loop of the handler's activation; activations in between end on the way as
// they do for any native exception. There the script calls above the try block's return, what
// they and the try block left on the stack is released, and the handler's code resumes at its
// catch (else finally) offset with the value where the try hook's result stood.
//
// Compiled code drives it through built-ins: "@@try_hook@@" (catch offset, finally offset) opens a
// try record on the current call, "@@try_unhook@@" closes it (its self and other come back),
// "@@throw@@" throws, "@@finish_catch@@" ends the handling, "@@finish_finally@@" passes a still
// pending exception on to the next outer handler.

// One open try block, newest first in its call header's list.
struct VMTryRecord {
    VMTryRecord* next;
    CVObjectBase* self;
    CVObjectBase* other;
    int32_t stack;         // what the hook's call left of the stack (stack_layouts.h)
    int32_t catchOffset;   // -1: none
    int32_t finallyOffset; // -1: none
    int32_t argumentCount;
    int32_t argumentPosition; // as a distance from the chunk's end
};

// The signal that carries a found handler to its activation's loop.
struct VMUnwind {};

// Whether any running activation holds a usable try record.
bool FindTryHandler();
// Throws the value (a copy is kept as the pending exception). When a handler is found the
// `VMUnwind` signal is raised; otherwise a runtime error is (a runtime-error struct goes on as
// it is, anything else becomes "Unable to find a handler for exception ..."). Returns only while
// errors are captured.
void ThrowValue(const RValue& value);
// The unwinding of the pending exception; true when a handler was found (the caller raises the
// signal). Raises when there is none.
bool Exception_Unwind();

// For the interpreter's loops: whether the found handler belongs to this activation, and the
// resume there (answers the stack pointer, with the thrown value on top). The frame's `failedStack`
// is where the instruction that threw began. A try block whose level no longer holds the items the
// hook's call left (code that consumed them inside the block) resumes nothing: that is a runtime
// error, which leaves the activation.
bool Exception_HandlerIsIn(const VMFrame* frame);
uint8_t* Exception_Resume(VMFrame* frame);

// Frees the try records a call header still holds (its call returned or was abandoned).
void VM_FreeTryRecords(VMCallHeader* header);

// The stack pointer of the native call running from compiled code (before its arguments were
// moved to an 8-byte boundary): where its arguments begin.
extern uint8_t* VM_NativeCallStack;

// Whether an exception is pending (thrown and not yet finished by a catch).
bool Exception_IsPending();
// Forgets the unwinder's state (start of a game pass).
void Exception_Reset();

// The handler of uncaught exceptions that exception_unhandled_handler set; unset when none.
const RValue& Exception_UnhandledHandler();

// The built-ins.
BuiltinRoutine F_TryHook;
BuiltinRoutine F_TryUnhook;
BuiltinRoutine F_Throw;
BuiltinRoutine F_FinishCatch;
BuiltinRoutine F_FinishFinally;
BuiltinRoutine F_ExceptionUnhandledHandler;
