#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "script/calls/code_entry.h"
#include "script/vm/fallback_count.h"
#include "script/vm/vm_buffer.h"

class CCode;
class CVObjectBase;
struct RValue;
struct VMTryRecord;
class VMEventRuns;

// One activation of the interpreter (one `VM_Execute`) lives in a `VMFrame` on the native stack
// and in one stack chunk. The chunk holds, from its top down: 16 free bytes, the argument area,
// the base `VMCallHeader`, then the operands. A script call made by the running code does not
// start another activation: it pushes its arguments and a `VMCallHeader` on the same chunk and
// switches the frame to the callee, so the frame always describes the innermost script call and
// the headers hold what the returns restore. Only native code that runs script code (a built-in
// calling a method value, say) nests a new activation, linked to the current one.
//
// Positions saved in headers count bytes back from the chunk's end, or from one header to another,
// so that a chunk that grows (its contents move to the end of a larger block) needs no fix-up.

// A call's header says by its marker what it keeps: the caller's code, return pc, argument count
// and the place of its locals' slots always (VMCallHeader), and its self, other and locals too
// where the call changes them otherwise (VMCallSaved, right above the header, below the
// arguments). A short call, of code that runs in its caller's self, other and locals, and a slot
// call, of code that leaves self and other alone and keeps its own locals in slots or has none,
// made while the caller keeps none in an object (vm_call_entry.h), write the header alone.
// (A marker's high byte is the bytes from its header to the call's arguments: VM_HeaderBytes
// reads it, with no test of which header it is.)
inline constexpr uint16_t VM_CALL_HEADER_MARKER = 0x58ddu; // a header with the saved state above it
inline constexpr uint16_t VM_SHORT_CALL_MARKER = 0x205du;  // a header alone: the callee runs in its caller's state
inline constexpr uint16_t VM_SLOT_CALL_MARKER = 0x205eu;   // a header alone: the callee's locals are its own slots
// A short call whose arguments held no reference as it began and whose code writes none of them
// (VMBuffer::m_keepsArguments): its return has none to release. Only the fast loop's call marks
// one so (where its arguments' step wrote them all), and only its return reads the difference:
// every other reader takes it as a short call's (VM_CallMarker). (Outside the two markers above,
// so that the fast return's one comparison for those stays as it was.)
inline constexpr uint16_t VM_SHORT_PLAIN_CALL_MARKER = 0x205fu;
// The same for a slot call with its locals' slots (of code that keeps locals), made by a caller
// whose locals are slots too: its return releases the values of its locals where they may hold a
// reference, and none of its arguments. (Every reader but the fast loop's return takes it as a
// slot call's.)
inline constexpr uint16_t VM_SLOT_PLAIN_CALL_MARKER = 0x2060u;
// A short call, and a slot call, whose profile record the register loop's call opened while the
// profiler records calls (register/register_loop.h): only that loop's return to the point its call
// kept takes it as its own, closing the record; every other return is the handler's (VM_LeaveCall),
// which closes it too, and every other reader takes it as a short or a slot call's (VM_CallMarker).
inline constexpr uint16_t VM_SHORT_PROFILED_CALL_MARKER = 0x2061u;
inline constexpr uint16_t VM_SLOT_PROFILED_CALL_MARKER = 0x2062u;

// The running call's state, in the frame. (A code's name, line table and source text are the
// code's own: VM_CodeName and the like.)
struct VMCallState {
    CVObjectBase* self = nullptr;
    CVObjectBase* other = nullptr;
    CCode* code = nullptr;
    VMBuffer* buffer = nullptr;     // the code's bytecode
    CVObjectBase* locals = nullptr; // the "Locals" object
    int32_t pc = 0;                 // byte offset of the next instruction
    int32_t localsFlag = 0;         // 1: the locals object is not owned (given, or none); 0: owned
    int32_t argumentCount = 0;      // the values at `VMFrame::arguments`
    // Where the call's locals stand in the locals stack (vm_local_slots.h), -1 while it keeps
    // them in an object (or has none).
    int32_t slotBase = -1;
};

// What every call writes below its arguments: where its caller goes on.
struct VMCallHeader {
    CCode* code = nullptr;             // the caller's; null in the base header of an activation
    VMTryRecord* tryList = nullptr;    // try records opened by the callee
    int32_t pc = 0;                    // the caller's next instruction
    int32_t argumentCount = 0;         // the caller's
    // Bytes from this header up to the caller's header (which a moved chunk keeps as they were); 0:
    // none, the base header of an activation.
    int32_t callerHeaderOffset = 0;
    uint16_t marker = VM_CALL_HEADER_MARKER;
    // Where the caller's locals stand in the locals stack (its `slotBase`, -1: in no slots), which
    // a slot call's return puts back; the stack holds fewer slots than 16 bits count.
    int16_t callerSlotBase = -1;
};
static_assert(sizeof(VMCallHeader) == 32, "a short or slot call writes 32 bytes of header");

// What a call that changes more than the code keeps besides (VM_CALL_HEADER_MARKER), with the
// callee's own bookkeeping that its return undoes.
struct VMCallSaved {
    CVObjectBase* self = nullptr;
    CVObjectBase* other = nullptr;
    CVObjectBase* locals = nullptr;
    CVObjectBase* selfPrototype = nullptr; // the callee's self's prototype before a static binding changed it
    int32_t localsFlag = 0;
    int32_t slotBase = -1;
    // Bytes the callee's argument area was moved down to put its values on an 8-byte boundary
    // (0 or 4): the return adds them back, so the caller finds the result where it expects it.
    int32_t alignmentShift = 0;
    int32_t localSlots = 0; // the slots of the callee's locals object, counted until it returns
    int32_t slotTop = 0;    // the locals stack's top as the call began
};

struct VMFullCallHeader {
    VMCallHeader head;
    VMCallSaved saved;
};
static_assert(sizeof(VMFullCallHeader) == 88, "a call header with its saved state takes 88 bytes");

// The most room a call's header takes below its arguments.
inline constexpr std::size_t VM_CALL_HEADER_ROOM = sizeof(VMFullCallHeader);

// The kind of call a header is: VM_CALL_HEADER_MARKER, VM_SHORT_CALL_MARKER (a plain or profiled
// one's too) or VM_SLOT_CALL_MARKER (the same).
inline uint16_t VM_CallMarker(const VMCallHeader* header) {
    const uint16_t marker = header->marker;
    return marker == VM_SHORT_PLAIN_CALL_MARKER || marker == VM_SHORT_PROFILED_CALL_MARKER ? VM_SHORT_CALL_MARKER
           : marker == VM_SLOT_PLAIN_CALL_MARKER || marker == VM_SLOT_PROFILED_CALL_MARKER ? VM_SLOT_CALL_MARKER
                                                                                          : marker;
}
inline bool VM_IsCallHeader(const VMCallHeader* header) {
    const uint16_t marker = VM_CallMarker(header);
    return marker == VM_CALL_HEADER_MARKER || marker == VM_SHORT_CALL_MARKER || marker == VM_SLOT_CALL_MARKER;
}
inline bool VM_HeaderSavesState(const VMCallHeader* header) { return header->marker == VM_CALL_HEADER_MARKER; }
// The header of the call that made the call of `header`; null for an activation's base header.
inline VMCallHeader* VM_CallerHeader(const VMCallHeader* header) {
    if (header->callerHeaderOffset == 0) return nullptr;
    return reinterpret_cast<VMCallHeader*>(const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(header)) +
                                           header->callerHeaderOffset);
}
// The offset a call's header at `header` keeps to its caller's, the frame's current one (or none).
inline int32_t VM_CallerHeaderOffset(const VMCallHeader* caller, const void* header) {
    return caller != nullptr ? static_cast<int32_t>(reinterpret_cast<const uint8_t*>(caller) - static_cast<const uint8_t*>(header)) : 0;
}
// The saved state of a header that has it (VM_HeaderSavesState).
inline VMCallSaved* VM_HeaderSaved(VMCallHeader* header) { return &reinterpret_cast<VMFullCallHeader*>(header)->saved; }
inline const VMCallSaved* VM_HeaderSaved(const VMCallHeader* header) {
    return &reinterpret_cast<const VMFullCallHeader*>(header)->saved;
}
// The bytes from the header to its call's arguments.
inline std::size_t VM_HeaderBytes(const VMCallHeader* header) {
    static_assert(VM_CALL_HEADER_MARKER >> 8 == sizeof(VMFullCallHeader) && VM_SHORT_CALL_MARKER >> 8 == sizeof(VMCallHeader) &&
                      VM_SLOT_CALL_MARKER >> 8 == sizeof(VMCallHeader) &&
                      VM_SHORT_PLAIN_CALL_MARKER >> 8 == sizeof(VMCallHeader) &&
                      VM_SLOT_PLAIN_CALL_MARKER >> 8 == sizeof(VMCallHeader) &&
                      VM_SHORT_PROFILED_CALL_MARKER >> 8 == sizeof(VMCallHeader) &&
                      VM_SLOT_PROFILED_CALL_MARKER >> 8 == sizeof(VMCallHeader) && std::endian::native == std::endian::little,
                  "a marker's high byte, its second in memory, is its header's bytes");
    return reinterpret_cast<const uint8_t*>(header)[offsetof(VMCallHeader, marker) + 1];
}
// The alignment shift of the header's call (a short call needs none).
inline int32_t VM_HeaderShift(const VMCallHeader* header) {
    return VM_HeaderSavesState(header) ? VM_HeaderSaved(header)->alignmentShift : 0;
}

// What the error messages and the debugger name a code by.
inline const char* VM_CodeName(const CCode* code) { return code != nullptr ? code->m_name : nullptr; }
inline VMBuffer* VM_CodeDebugInfo(const CCode* code) { return code != nullptr ? code->m_debugInfo : nullptr; }
inline const char* VM_CodeSource(const CCode* code) { return code != nullptr ? code->m_sourceText : nullptr; }

// The running call's state is the frame's first part.
// (The rest has no defaults: every activation sets each field, and a block fill of the frame's
// size costs more than the stores at every event.)
struct VMFrame : VMCallState {
    VMFrame* inner; // the activation started from this one while it runs
    VMFrame* outer; // the activation that was current when this one started
    uint8_t* chunk;
    RValue* arguments; // argument area of the current script call (its only record: VM_CurrentArguments)
    VMCallHeader* header; // the innermost call header (the base header with no call pending)
    int32_t chunkSize;
    int32_t instructionIndex; // index of the next instruction in the buffer's `m_handlers`
    int32_t nestedCalls;      // script calls pushed in this activation and not returned yet
    // The calls that were pending when an error reported while errors are captured ended the
    // running code: the loop stops as if none were, and they return once it has (0: none).
    int32_t capturedCalls;
    int32_t codeSize; // a frame of no buffer's (in tests); one with a buffer reads its size (VMFrame_CodeSize)
    int32_t currentPc; // byte offset of the instruction being executed
    // The room made for the running codes' items ends here (see vm_stack.h).
    uint8_t* stackLimit;
    // The stack pointer as the instruction that raised an error began (null until one does), for
    // the release of what the abandoned code held (vm_stack_release.h).
    uint8_t* failedStack;
    // The stack pointer as the fast loop's running instruction began, which the loop notes before
    // it calls anything that may raise: the error's `failedStack` when it does (vm_execute.cpp).
    uint8_t* instructionStack;
    // The activation's own code ended with "ret" of a variable: its value is on top of the stack.
    bool returnedValue;
    // The current call's locals while no object holds them: its slots in the locals stack, in the
    // order the pre-decoder numbered the bytecode's locals (vm_local_slots.h), at `slotBase`; null
    // when the call keeps its locals in `locals` (or has none).
    RValue* slots;
};

// The running call's state, as an activation sets it.
inline VMCallState& VMFrame_CallState(VMFrame* frame) { return *frame; }

// The index of the instruction at `pc` of `buffer`, the frame's bytecode. The code's
// arrays are read through the frame's buffer alone, so that a call and a return switch one
// pointer, not a copy of each. (Calls and returns hand over the values they have just stored into
// the frame: reading them back from it would wait for those stores to land. A pc is never
// negative: divided unsigned, it is a shift.)
inline void VMFrame_TakeCode(VMFrame* frame, const VMBuffer* buffer, int32_t pc) {
    frame->instructionIndex = buffer->m_wordMap[static_cast<uint32_t>(pc) / 4];
}

// The index of the instruction at `pc` of the frame's code; -1 where it has none (no code, a pc
// outside it).
inline int32_t VMFrame_IndexAt(const VMFrame* frame, int32_t pc) {
    if (frame->buffer == nullptr) return -1;
    const VMBuffer* buffer = frame->buffer;
    if (buffer->m_wordMap == nullptr || pc < 0 || pc >= buffer->m_size) return -1;
    return buffer->m_wordMap[pc / 4];
}
// The size of the frame's code: its buffer's (a call or a return switches the buffer alone), or,
// for a frame of no buffer, its own.
inline int32_t VMFrame_CodeSize(const VMFrame* frame) {
    return frame->buffer != nullptr ? frame->buffer->m_size : frame->codeSize;
}
inline void VMFrame_TakeCode(VMFrame* frame) { VMFrame_TakeCode(frame, frame->buffer, frame->pc); }

// The interpreter's state, in one record; it runs on the main thread only. `VMState_Reset` puts
// it back when the package goes (nothing runs then), all but the branch counter, which only
// spaces the message pump and runs on for the whole process, and the call stamp, which moves on;
// the spare chunk goes back to the pool.
struct VMState {
    // The innermost running activation, null when no code runs. Its frame alone holds the running
    // script call's arguments (VM_CurrentArguments): a call and a return write them once.
    VMFrame* CurrentVMFrame = nullptr;
    uint32_t BranchCounter = 0;    // branch instructions executed, never reset (wraps)
    // What the fast loop's script calls found out about their callees (a call instruction's
    // decoded step, vm_call_entry.h) stands while this is the stamp it was found under: anything
    // that may change it (the script table, a code's pre-decoded arrays going, the script trace,
    // the profiler starting or stopping) moves the stamp on (VM_ForgetCallees). Never 0, never reset.
    uint32_t CallStamp = 1;
    uint32_t DebugPollCounter = 0; // instructions of the debug loop since the last poll
    int32_t VMCallDepth = 0;       // pending script calls and activations together
    int32_t VMActivations = 0;     // the activations alone
    int64_t LocalSlots = 0;        // slots of the locals objects that running calls and activations made
    // The locals stack: the slots of running calls that keep their locals out of an object
    // (vm_local_slots.h), a stack chunk taken while any activation runs.
    RValue* LocalStack = nullptr;
    int32_t LocalStackTop = 0;
    // The stack chunk of the last activation to end, kept for the next one: every event's code
    // would otherwise take a chunk from the pool and give it back. Only a chunk of the pool's
    // size is kept, one at most; it goes back to the pool with the package.
    uint8_t* SpareChunk = nullptr;
    // The tolerance of number comparisons: two numbers closer than this are equal. The math
    // built-ins change it.
    double MathEpsilon = 0.00001;
    // The remote debugger's stepping, which the debugger sets and the debug loop follows
    // (debug_step.h): the kind (-1 none, 0 into, 1 over, 2 out), the code, line and call depth
    // it began at, and a request to stop before the next instruction.
    int32_t DebugStepMode = -1;
    int32_t DebugStepLine = -1;
    const CCode* DebugStepCode = nullptr;
    int32_t DebugStepDepth = 0;
    bool DebugPauseRequested = false;
    // Non-zero while activations run the debug loop (VM_ATTEND_* bits): the fast loop tests it
    // wherever it leaves its straight dispatch and hands the activation over.
    uint32_t DebugAttention = 0;
    // `Timing_Time` of the debugger service's last run from running code.
    int64_t LastDebugService = 0;
    // The string table of the debugger's expression being evaluated (first type 7 pushes).
    const char* const* ExpressionStrings = nullptr;
    int32_t ExpressionStringCount = 0;
    // The kept activation of an event pass's runs while its run may take the next one at its
    // code's end without leaving the fast loop (VMEventRuns), its frame beside it; null otherwise.
    VMEventRuns* NextRuns = nullptr;
    const VMFrame* NextRunFrame = nullptr;
    // What the tests' copy of the fast loop counts of instructions it left to the general handler
    // (fallback_count.h); never reset, and only that copy writes it.
    VMFallbacks Fallbacks;
};
extern VMState g_VM;
void VMState_Reset();

// The running script call's arguments and their count, for code that has no frame at hand (the
// built-ins that read them, native code that runs script code): the innermost activation's. None
// while no code runs.
inline RValue* VM_CurrentArguments() {
    const VMFrame* frame = g_VM.CurrentVMFrame;
    return frame != nullptr ? frame->arguments : nullptr;
}
inline int32_t VM_CurrentArgumentCount() {
    const VMFrame* frame = g_VM.CurrentVMFrame;
    return frame != nullptr ? frame->argumentCount : 0;
}

// Moves the call stamp on: what the fast loop's calls found out about their callees is found out
// again at their next run.
inline void VM_ForgetCallees() {
    if (++g_VM.CallStamp == 0) g_VM.CallStamp = 1;
}

// Whether the next branch counted is the one that pumps the window messages (every 4096th): the
// branch handler pumps then, so the fast loop's forms leave that branch to it. (`At`: the same for
// a count a loop keeps in a register.)
// (Tested on the count after it, which the branch then stores: one add serves both.)
inline bool VM_BranchPumpsAt(uint32_t branches) { return ((branches + 1) & 0xFFF) == 0; }
inline bool VM_BranchPumpsNext() { return VM_BranchPumpsAt(g_VM.BranchCounter); }

// The address of a position saved in a header.
inline uint8_t* VMFrame_AtPosition(const VMFrame* frame, int32_t position) {
    return frame->chunk + frame->chunkSize - position;
}
inline int32_t VMFrame_PositionOf(const VMFrame* frame, const void* address) {
    return static_cast<int32_t>(frame->chunk + frame->chunkSize - static_cast<const uint8_t*>(address));
}
