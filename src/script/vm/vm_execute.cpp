#include "script/vm/vm_execute.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "foundation/memory/memory_manager.h"
#include "foundation/profiler.h"
#include "foundation/run/run_state.h"
#include "foundation/run/timing.h"
#include "foundation/text/console.h"
#include "script/builtins/builtin_variables.h"
#include "script/calls/access_state.h"
#include "script/calls/code_entry.h"
#include "script/calls/code_execute.h"
#include "script/calls/variable_access.h"
#include "script/errors/runtime_error.h"
#include "script/errors/script_exceptions.h"
#include "script/gc/object_base.h"
#include "script/package/package_data.h"
#include "script/package/variable_chunk.h"
#include "script/values/number_truncation.h"
#include "script/values/ref_array.h"
#include "script/values/ref_string.h"
#include "script/values/scratch_arena.h"
#include "script/values/value.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/bytecode/vm_predecode.h"
#include "script/vm/calls/vm_call_entry.h"
#include "script/vm/calls/vm_calls.h"
#include "script/vm/calls/vm_local_slots.h"
#include "script/vm/calls/vm_stack.h"
#include "script/vm/calls/vm_stack_release.h"
#include "script/vm/calls/vm_with.h"
#include "script/vm/debug_step.h"
#include "script/vm/fast_forms.h"
#include "script/vm/operators/typed_operands.h"
#include "script/vm/register/register_loop.h"
#include "script/vm/register_steps.h"
#include "script/vm/slot_steps.h"
#include "script/vm/step_budget.h"
#include "script/vm/step_operations.h"
#include "script/vm/variable_reference.h"
#include "script/vm/fast_loop.h"
#include "script/vm/vm_handlers.h"

VMState g_VM;

void VMState_Reset() {
    VMStack_GiveChunk(g_VM.SpareChunk);
    const uint32_t branches = g_VM.BranchCounter;
    const uint32_t stamp = g_VM.CallStamp;
    const VMFallbacks fallbacks = g_VM.Fallbacks;
    g_VM = VMState{};
    g_VM.BranchCounter = branches;
    g_VM.CallStamp = stamp;
    g_VM.Fallbacks = fallbacks;
    VM_ForgetCallees();
}

namespace {

bool g_debugInterface = false;
bool g_scriptTrace = false;

// A code with a register program runs in the register loop (register/register_loop.h) for as long
// as it hands the activation on to codes that have one; the fast loop takes it from where it
// leaves. (Out of the fast loop: a test in it moved GCC's layout of every form.)
[[gnu::noinline]] uint8_t* RunRegistered(VMFrame* frame, uint8_t* stack) {
    while (frame->buffer != nullptr && frame->buffer->m_registerProgram != nullptr && g_VM.DebugAttention == 0) {
        uint8_t* left = VM_RunRegisterLoop(frame, stack);
        if (left == nullptr) break;
        stack = left;
    }
    return stack;
}

[[gnu::always_inline]] inline bool HasRegisterProgram(const VMFrame* frame) {
    return __builtin_expect(frame->buffer != nullptr && frame->buffer->m_registerProgram != nullptr, 0);
}

uint8_t* RunFast(VMFrame* frame, uint8_t* stack) {
    try {
        if (HasRegisterProgram(frame)) stack = RunRegistered(frame, stack);
        return VM_RunFastLoop(frame, stack);
    } catch (...) {
        if (frame->failedStack == nullptr) frame->failedStack = frame->instructionStack;
        throw;
    }
}

// Hands a caught runtime error to the unwinder, which finds its handler (the caller made sure
// one exists) and raises the signal that the loops resume with.
void ThrowValueFromLoop(const CVVTLException& error) {
    try {
        ThrowValue(error.Value());
    } catch (const VMUnwind&) {
    }
}

// The debug loop: word by word through the handler table, for as long as the debugger's
// attention word stands; the fast loop takes the rest (debug_step.h).
uint8_t* RunDebug(VMFrame* frame, uint8_t* stack) {
    int32_t pc = frame->pc;
    try {
        while (pc < VMFrame_CodeSize(frame) && g_VM.DebugAttention != 0) {
            if (g_debugInterface) VM_DebugPoll();
            const uint8_t* at = frame->buffer->m_data + pc;
            uint32_t word = VM_ReadWord(at);
            g_VM.CurrentVMFrame = frame;
            frame->currentPc = pc;
            // A stop runs the break word in the instruction's place; the break runs the instruction.
            if (g_debugInterface && VM_DebugStopDue(frame, pc)) word = kDebugBreakWord;
            frame->pc = pc + static_cast<int32_t>(VM_InstructionLength(word));
            ++frame->instructionIndex;
            stack = VM_HandlerTable[VM_Slot(word)](word, stack, const_cast<uint8_t*>(at + 4), frame);
            g_VM.CurrentVMFrame = frame;
            pc = frame->pc;
        }
    } catch (...) {
        if (frame->failedStack == nullptr) frame->failedStack = stack;
        throw;
    }
    return stack;
}

// Runs the frame's code to its end: the fast loop, and the debug loop while the debugger's
// attention word stands.
[[gnu::always_inline]] inline uint8_t* RunAttended(VMFrame* frame, uint8_t* stack) {
    for (;;) {
        stack = g_VM.DebugAttention != 0 ? RunDebug(frame, stack) : RunFast(frame, stack);
        if (frame->pc >= VMFrame_CodeSize(frame)) return stack;
        frame->instructionIndex = frame->buffer->m_wordMap[frame->pc / 4];
    }
}

// Runs the frame's code to its end, returning from every called script that runs off the end of
// its code with the number 0 as its result.
//
// A runtime error that a script try block can catch, and a thrown value whose handler lies in this
// activation, resume here at the handler; a handler in an outer activation is reached by letting
// the signal leave this one.
//
// `indexed`: the frame's instruction index is already that of its pc (an activation that has
// just taken its code), which the first round need not look up again.
template <uint8_t* (*Run)(VMFrame*, uint8_t*)>
[[gnu::always_inline]] inline uint8_t* RunToEndInline(VMFrame* frame, uint8_t* stack, bool indexed) {
    for (;;) {
        try {
            frame->failedStack = nullptr;
            if (!indexed) frame->instructionIndex = frame->buffer->m_wordMap[frame->pc / 4];
            indexed = false;
            stack = Run(frame, stack);
            if (frame->capturedCalls > 0) return VM_ReturnCapturedCalls(frame);
            if (frame->nestedCalls <= 0) return stack;
            // A called script ran off the end of its code, with whatever items every path ends
            // it with.
            if (stack != reinterpret_cast<uint8_t*>(frame->header)) VM_ReleaseLevelAtEnd(frame, stack, 0, true);
            stack = VM_Return(frame) - 16;
            VM_StoreNumber(stack, 0.0);
            continue;
        } catch (const CVVTLException& error) {
            g_VM.CurrentVMFrame = frame;
            if (KESTLE_STEP_BUDGET_SPENT() || !FindTryHandler()) throw;
            ThrowValueFromLoop(error);
        } catch (const VMUnwind&) {
        }
        if (!Exception_HandlerIsIn(frame)) throw VMUnwind{};
        stack = Exception_Resume(frame);
    }
}
template <uint8_t* (*Run)(VMFrame*, uint8_t*)>
uint8_t* RunToEnd(VMFrame* frame, uint8_t* stack, bool indexed) {
    return RunToEndInline<Run>(frame, stack, indexed);
}

// Only a variable that "ret" returned is a result: the stack check made sure it is one ("ret"
// released what lay below it). Code that runs off its end leaves the items every path ends it with.
void TakeResult(VMFrame* frame, uint8_t* stack, RValue* result) {
    if (frame->returnedValue) {
        if (result != nullptr) {
            *result = VM_Load<RValue>(stack);
        } else {
            VM_ReleaseVariable(stack);
        }
    } else if (stack != reinterpret_cast<uint8_t*>(frame->header) && !(ErrorCaptureFlag && ErrorPendingFlag)) {
        // (A report that came back while errors were captured ended the code wherever it stood.)
        VM_ReleaseLevelAtEnd(frame, stack, 0, true);
    }
}

// An event's run (VMEventRuns): the fast loop straight away (which itself hands a stop request
// on at once), and the general run only where the code did not simply end there (a
// stop request, a called script that ran off its end, a handler of this activation to resume
// at). An error is met as the general run meets it: RunFast's note of the failing stack, then
// RunToEndInline's search for a try handler, the run going on at it the general way. (One call
// fewer a run than RunToEndInline's loop over RunAttended: a try costs nothing until it catches.)
[[gnu::always_inline]] inline uint8_t* RunEventToEnd(VMFrame* frame, uint8_t* stack) {
    bool resumes = false;
    try {
        if (HasRegisterProgram(frame)) stack = RunRegistered(frame, stack);
        stack = VM_RunFastLoop(frame, stack);
    } catch (const CVVTLException& error) {
        if (frame->failedStack == nullptr) frame->failedStack = frame->instructionStack;
        g_VM.CurrentVMFrame = frame;
        if (KESTLE_STEP_BUDGET_SPENT() || !FindTryHandler()) throw;
        ThrowValueFromLoop(error);
        resumes = true;
    } catch (const VMUnwind&) {
        if (frame->failedStack == nullptr) frame->failedStack = frame->instructionStack;
        resumes = true;
    } catch (...) {
        if (frame->failedStack == nullptr) frame->failedStack = frame->instructionStack;
        throw;
    }
    if (__builtin_expect(resumes, 0)) {
        if (!Exception_HandlerIsIn(frame)) throw VMUnwind{};
        return RunToEndInline<RunAttended>(frame, Exception_Resume(frame), false);
    }
    const bool ended = frame->pc >= VMFrame_CodeSize(frame);
    if (__builtin_expect(ended && frame->nestedCalls <= 0 && frame->capturedCalls <= 0, 1)) return stack;
    // (At the end of a code the index is the one the loop left: there is no instruction to look up.)
    return RunToEndInline<RunAttended>(frame, stack, ended);
}

// The loops' cycle without the end: the caller still has the chunk. (Inlined, as Leave is: a
// call of each at every event costs more than their work when the code is short; `kWhole` inlines
// the run to the end too, for the event runs of a pass, whose frame's index is its pc's already.)
template <bool kWhole = false>
[[gnu::always_inline]] inline void RunLoop(VMFrame* frame, RValue* result, bool indexed = false) {
    uint8_t* stack = reinterpret_cast<uint8_t*>(frame->header);
    g_VM.CurrentVMFrame = frame;
    if constexpr (kWhole) {
        stack = RunEventToEnd(frame, stack);
    } else {
        stack = RunToEnd<RunAttended>(frame, stack, indexed);
    }
    // (Most codes end with nothing to take: that needs no call.)
    if (frame->returnedValue || stack != reinterpret_cast<uint8_t*>(frame->header)) TakeResult(frame, stack, result);
}

// A chunk of the pool's size becomes the spare when there is none (a grown one is freed).
void ReleaseChunk(VMFrame* frame) {
    if (frame->chunkSize == VM_CHUNK_BYTES && g_VM.SpareChunk == nullptr) {
        g_VM.SpareChunk = frame->chunk;
    } else {
        VMStack_GiveChunk(frame->chunk);
    }
    frame->chunk = nullptr;
}

// The chunk for an activation whose arguments and items need `bytes`: the spare or a pooled
// chunk, or a plain block for more than one holds. Null, reported, when no script may have that
// much.
uint8_t* TakeChunk(size_t bytes, int32_t* size) {
    if (bytes <= static_cast<size_t>(VM_CHUNK_BYTES)) {
        *size = VM_CHUNK_BYTES;
        if (uint8_t* spare = g_VM.SpareChunk; spare != nullptr) {
            g_VM.SpareChunk = nullptr;
            return spare;
        }
        return VMStack_TakeChunk();
    }
    size_t rounded = (bytes + VM_CHUNK_GROWTH - 1) / VM_CHUNK_GROWTH * VM_CHUNK_GROWTH + VM_CHUNK_GROWTH;
    if (rounded > VM_MAX_STACK_BYTES) {
        ReportRuntimeError("Stack overflow: the script stack would grow past %zu bytes", VM_MAX_STACK_BYTES);
        return nullptr;
    }
    *size = static_cast<int32_t>(rounded);
    return static_cast<uint8_t*>(MEMORY_ALLOC(rounded));
}

// The slots an activation's locals object holds against the bound, for as long as it runs.
class LocalsHold {
public:
    LocalsHold() = default;
    ~LocalsHold() { VM_DropLocals(m_slots); }
    LocalsHold(const LocalsHold&) = delete;
    LocalsHold& operator=(const LocalsHold&) = delete;
    bool Take(int64_t slots) {
        if (!VM_HoldLocals(slots, nullptr)) return false;
        m_slots = slots;
        return true;
    }

private:
    int64_t m_slots = 0;
};

// What an activation changed and puts back when it ends, normally or through an error.
struct SavedState {
    intptr_t arrayOwner;
    int32_t slotTop; // the locals stack's top
};

// Ends the activation: its argument slots go back to the caller (the slots past the given count
// are released), the chunk goes back and the frame leaves the chain.
[[gnu::always_inline]] inline void Leave(VMFrame* frame, const SavedState& saved, RValue* callerArguments, int32_t given, int32_t slots) {
    VM_PopLocalSlots(frame->slots, VM_LocalSlotCount(frame), saved.slotTop);
    frame->slots = nullptr;
    // The chunk may have grown and moved since the activation began.
    auto* area = reinterpret_cast<RValue*>(frame->chunk + frame->chunkSize - 16 - sizeof(RValue) * static_cast<size_t>(slots));
    if (frame->outer != nullptr) frame->outer->inner = nullptr;
    g_VM.CurrentVMFrame = frame->outer;
    if (given > 0) std::memcpy(static_cast<void*>(callerArguments), area, sizeof(RValue) * static_cast<size_t>(given));
    for (int32_t i = given; i < slots; ++i) RValue_SetUndefined(&area[i]);
    if (frame->header != nullptr && frame->header->tryList != nullptr) VM_FreeTryRecords(frame->header);
    ReleaseChunk(frame);
    g_Access.CurrentArrayOwner = saved.arrayOwner;
    Scratch_Reset();
    --g_VM.VMActivations;
    --g_VM.VMCallDepth;
    KESTLE_PROFILE_END();
    // The locals stack stays while any activation runs: a call of an outer one may keep its
    // (empty) place in it.
    if (g_VM.VMActivations == 0 && g_VM.LocalStack != nullptr) VM_GiveLocalStackBack();
}

// What every activation's frame starts with once its call state is set: its code's arrays, its
// chunk, and no inner activation, pending call, failure, result or locals in slots.
void StartFrame(VMFrame* frame, uint8_t* chunk, int32_t chunkSize) {
    VMFrame_TakeCode(frame);
    frame->inner = nullptr;
    frame->chunk = chunk;
    frame->chunkSize = chunkSize;
    frame->nestedCalls = 0;
    frame->capturedCalls = 0;
    frame->currentPc = 0;
    frame->stackLimit = chunk + VM_STACK_RESERVE;
    frame->failedStack = nullptr;
    frame->instructionStack = nullptr;
    frame->returnedValue = false;
    frame->slots = nullptr;
}

// The header an activation's operands start below, right under its argument area: no caller, no
// try record, nothing to restore. (Field by field: a block fill of a whole header's size costs
// more than the stores.)
VMCallHeader* StartBaseHeader(RValue* area, int32_t argumentCount) {
    auto* full = reinterpret_cast<VMFullCallHeader*>(reinterpret_cast<uint8_t*>(area) - sizeof(VMFullCallHeader));
    full->head = VMCallHeader{.argumentCount = argumentCount};
    full->saved = VMCallSaved{};
    return &full->head;
}

// An activation an error leaves: what the code of every level still holds on the stack is
// released, every script call still pending in it returns (arguments and locals released, static
// bindings undone) and its own locals object goes; the with-blocks it was inside give their
// instance lists back. `Leave` ends it then.
void Abandon(VMFrame* frame) {
    frame->nestedCalls += frame->capturedCalls;
    frame->capturedCalls = 0;
    VM_ReleaseOperands(frame);
    VM_FreeWithBlocks(frame, nullptr);
    while (frame->nestedCalls > 0) VM_Return(frame);
    if (frame->localsFlag == 0 && frame->locals != nullptr) VM_FreeLocals(frame->locals);
}

} // namespace

void VM_ExecLoopFast(VMFrame* frame, RValue* result) {
    RunLoop(frame, result);
    ReleaseChunk(frame);
    if (frame->localsFlag == 0 && frame->locals != nullptr) {
        VM_FreeLocals(frame->locals);
        frame->locals = nullptr;
    }
}

void VM_ExecLoopDebug(VMFrame* frame, RValue* result, bool freeLocals) {
    {
        WordLoopScope words;
        RunLoop(frame, result);
    }
    ReleaseChunk(frame);
    if (freeLocals && frame->localsFlag > 0 && frame->locals != nullptr) {
        VM_FreeLocals(frame->locals);
        frame->locals = nullptr;
    }
}

void VM_Execute(CCode* code, CVObjectBase* self, CVObjectBase* other, RValue* result, CVObjectBase* locals,
                int32_t argumentCount, RValue* arguments) {
    if (code == nullptr || code->m_bytecode == nullptr) return;
    if (g_VM.VMActivations >= VM_MAX_ACTIVATIONS || g_VM.VMCallDepth >= VM_MAX_CALL_DEPTH) {
        // (The report comes back while errors are captured: the activation does not run then.)
        ReportRuntimeError("Recursion too deep: more than %d nested script calls",
                           g_VM.VMActivations >= VM_MAX_ACTIVATIONS ? VM_MAX_ACTIVATIONS : VM_MAX_CALL_DEPTH);
        return;
    }
    VMBuffer* buffer = code->m_bytecode;
    if (buffer->m_stackDepth < 0 && !VM_PrepareCodeOrReport(code, nullptr)) return;
    if (g_scriptTrace) OutputConsole->Output("script = %s\n", code->m_name != nullptr ? code->m_name : "<null>");

    if (argumentCount < 0 || arguments == nullptr) argumentCount = 0;
    const int32_t slots = argumentCount > code->m_arguments ? argumentCount : code->m_arguments;
    const size_t baseBytes = 16 + sizeof(RValue) * static_cast<size_t>(slots) + sizeof(VMFullCallHeader);

    int32_t chunkSize = 0;
    uint8_t* chunk = TakeChunk(baseBytes + static_cast<size_t>(buffer->m_stackDepth) + VM_STACK_RESERVE, &chunkSize);
    if (chunk == nullptr) return;
    VMFrame frame;
    VMFrame_CallState(&frame) = VMCallState{.self = self,
                                            .other = other,
                                            .code = code,
                                            .buffer = buffer,
                                            .pc = code->m_startOffset,
                                            .argumentCount = slots};
    StartFrame(&frame, chunk, chunkSize);

    uint8_t* end = frame.chunk + frame.chunkSize;
    auto* area = reinterpret_cast<RValue*>(end - 16 - sizeof(RValue) * static_cast<size_t>(slots));
    if (argumentCount > 0) std::memcpy(static_cast<void*>(area), arguments, sizeof(RValue) * static_cast<size_t>(argumentCount));
    for (int32_t i = argumentCount; i < slots; ++i) RValue_InitUndefined(&area[i]);
    frame.arguments = area;

    const SavedState saved{g_Access.CurrentArrayOwner, g_VM.LocalStackTop};
    g_Access.CurrentArrayOwner = reinterpret_cast<intptr_t>(self);

    frame.header = StartBaseHeader(area, slots);

    frame.outer = g_VM.CurrentVMFrame;
    if (frame.outer != nullptr) frame.outer->inner = &frame;
    g_VM.CurrentVMFrame = &frame;
    ++g_VM.VMActivations;
    ++g_VM.VMCallDepth;
    KESTLE_PROFILE_BEGIN(PROFILE_CODE, static_cast<uint32_t>(code->m_codeIndex));

    LocalsHold held;
    try {
        if (locals != nullptr) {
            frame.locals = locals;
            frame.localsFlag = 1;
        } else if (held.Take(g_Package.localVariableCount)) {
            // Slots while the locals stack has room (vm_local_slots.h), else the object. Code that
            // names no local takes no slots: its object is made only if something asks for it.
            // (In a package without locals the object holds none, so code naming one keeps it.)
            frame.localsFlag = 1;
            // (Most events' code names no local and runs with no locals stack taken: that case
            // needs no call.)
            if (buffer->m_localSlotCount == 0 && g_VM.LocalStack == nullptr) {
                frame.slots = VM_NoLocalSlots();
                frame.slotBase = 0;
            } else if (g_Package.localVariableCount > 0 || buffer->m_localSlotCount == 0) {
                frame.slots = VM_PushLocalSlots(buffer->m_localSlotCount, &frame.slotBase);
            }
            if (frame.slots == nullptr) {
                frame.locals = CreateLocalsObject(g_Package.localVariableCount);
                frame.localsFlag = 0;
            }
        }
        RunLoop(&frame, result, true);
    } catch (...) {
        Abandon(&frame);
        Leave(&frame, saved, arguments, argumentCount, slots);
        throw;
    }
    if (frame.localsFlag == 0 && frame.locals != nullptr) VM_FreeLocals(frame.locals);
    Leave(&frame, saved, arguments, argumentCount, slots);
}

bool VMEventRuns::Open(CCode* code) {
    if (code == nullptr || (code->m_kind != 1 && code->m_kind != 2) || code->m_bytecode == nullptr ||
        code->m_bytecode->m_size <= 0 || code->m_arguments > 0) {
        return false;
    }
    // Only the outermost code (no activation around it, so no arguments either), and no locals of
    // calls standing: what each run would start from on its own.
    if (g_VM.DebugAttention != 0 || g_scriptTrace || !Code_ExecutionOn() || g_VM.CurrentVMFrame != nullptr ||
        g_VM.VMActivations != 0 || g_VM.LocalStack != nullptr || g_VM.LocalSlots != 0) {
        return false;
    }
    // Code not prepared yet (its first run prepares it, or reports why it cannot run) and code
    // that keeps locals in slots take the general way.
    VMBuffer* buffer = code->m_bytecode;
    if (buffer->m_stackDepth < 0 || buffer->m_localSlotCount != 0 || buffer->m_fastOps == nullptr) return false;
    if (int64_t{g_Package.localVariableCount} * static_cast<int64_t>(sizeof(RValue)) > VM_MAX_LOCALS_BYTES) return false;
    const size_t bytes = 16 + sizeof(VMFullCallHeader) + static_cast<size_t>(buffer->m_stackDepth) + VM_STACK_RESERVE;
    if (bytes > static_cast<size_t>(VM_CHUNK_BYTES)) return false;
    int32_t chunkSize = 0;
    uint8_t* chunk = TakeChunk(bytes, &chunkSize);
    if (chunk == nullptr) return false;

    VMFrame& frame = m_frame;
    VMFrame_CallState(&frame) = VMCallState{.code = code,
                                            .buffer = buffer,
                                            .pc = code->m_startOffset};
    StartFrame(&frame, chunk, chunkSize);
    frame.outer = nullptr;
    auto* area = reinterpret_cast<RValue*>(chunk + chunkSize - 16);
    frame.arguments = area;
    frame.header = StartBaseHeader(area, 0);
    m_header = frame.header;
    m_noSlots = VM_NoLocalSlots();
    m_code = code;
    // The activation counts as one from here until Close, its locals held against the bound.
    m_arrayOwner = g_Access.CurrentArrayOwner;
    m_localSlots = g_Package.localVariableCount;
    ++g_VM.VMActivations;
    ++g_VM.VMCallDepth;
    g_VM.LocalSlots += m_localSlots;
    return true;
}

void VMEventRuns::Close() {
    if (m_code == nullptr) return;
    ReleaseChunk(&m_frame);
    g_Access.CurrentArrayOwner = m_arrayOwner;
    --g_VM.VMActivations;
    --g_VM.VMCallDepth;
    VM_DropLocals(m_localSlots);
    m_code = nullptr;
}

bool VMEventRuns::Run(CCode* code, CVObjectBase* self, CVObjectBase* other, VMNextRun next, void* context) {
    // A kept activation was opened outermost, and every run of it ended as the outermost
    // activation ends (no frame, no locals stack, nothing held but the kept activation's own):
    // only what the code of a run may have switched, or the debugger meanwhile, needs asking
    // again. (Code execution is switched only as the game starts: Open asks it.)
    if (code != m_code || g_VM.DebugAttention != 0 || g_scriptTrace) {
        Close();
        if (!Open(code)) return false;
    }
    // What Code_Execute and VM_Execute do as the code starts, on the kept frame and header.
    ErrorPendingFlag = false;
    VMFrame& frame = m_frame;
    VMCallHeader* header = frame.header;
    VMFrame_CallState(&frame) = VMCallState{.self = self,
                                            .other = other,
                                            .code = code,
                                            .buffer = code->m_bytecode,
                                            .pc = code->m_startOffset,
                                            .localsFlag = 1,
                                            .slotBase = 0};
    VMFrame_TakeCode(&frame, code->m_bytecode, code->m_startOffset);
    frame.currentPc = 0;
    frame.failedStack = nullptr;
    frame.returnedValue = false;
    frame.slots = m_noSlots;
    VMCallSaved* base = VM_HeaderSaved(header);
    base->selfPrototype = nullptr;
    base->localSlots = 0;
    base->slotTop = 0;
    const SavedState saved{m_arrayOwner, g_VM.LocalStackTop};
    m_slotTop = saved.slotTop;
    g_Access.CurrentArrayOwner = reinterpret_cast<intptr_t>(self);
    KESTLE_PROFILE_BEGIN(PROFILE_CODE, static_cast<uint32_t>(code->m_codeIndex));
    if (next != nullptr) {
        m_next = next;
        m_context = context;
        g_VM.NextRuns = this;
        g_VM.NextRunFrame = &frame;
    }
    try {
        // (The result is dropped: a returned value is released where the loop leaves it.)
        RunLoop<true>(&frame, nullptr, true);
    } catch (...) {
        g_VM.NextRuns = nullptr;
        g_VM.NextRunFrame = nullptr;
        Abandon(&frame);
        Leave(&frame, saved, nullptr, 0, 0);
        VM_DropLocals(m_localSlots);
        m_code = nullptr;
        throw;
    }
    g_VM.NextRuns = nullptr;
    g_VM.NextRunFrame = nullptr;
    if (frame.localsFlag == 0 && frame.locals != nullptr) VM_FreeLocals(frame.locals);
    frame.locals = nullptr;
    if (frame.nestedCalls != 0 || frame.chunkSize != VM_CHUNK_BYTES || frame.header != header) {
        // (Not what a run that ended normally leaves: the activation ends as VM_Execute's does.)
        Leave(&frame, saved, nullptr, 0, 0);
        VM_DropLocals(m_localSlots);
        m_code = nullptr;
    } else {
        // Leave, all but the chunk, the count of activations and the locals held, which the
        // next run takes as they stand.
        VM_PopLocalSlots(frame.slots, 0, saved.slotTop);
        frame.slots = nullptr;
        g_VM.CurrentVMFrame = nullptr;
        if (header->tryList != nullptr) VM_FreeTryRecords(header);
        Scratch_Reset();
        KESTLE_PROFILE_END();
        if (g_VM.LocalStack != nullptr) VM_GiveLocalStackBack();
    }
    return true;
}

[[gnu::noinline]] bool VMEventRuns::TakeNextRun(VMFrame* frame) {
    // Only where Run would find the kept activation as it leaves it, and start the next run on
    // it as it stands (the code's end reached with nothing pending, kept or caught; the frame, its
    // chunk and header the kept ones): anything else ends as Run ends it.
    CCode* const code = m_code;
    VMCallHeader* const header = m_header;
    if (frame->capturedCalls > 0 || frame->returnedValue || frame->locals != nullptr || frame->localsFlag != 1 ||
        frame->chunkSize != VM_CHUNK_BYTES || frame->header != header || header->tryList != nullptr ||
        frame->code != code || g_VM.DebugAttention != 0 || g_scriptTrace)
        return false;
    CVObjectBase* const self = m_next(m_context);
    if (self == nullptr) return false;
    // The run ends as Run ends a run on the kept activation...
    g_VM.LocalStackTop = m_slotTop;
    Scratch_Reset();
    KESTLE_PROFILE_END();
    if (g_VM.LocalStack != nullptr) VM_GiveLocalStackBack();
    // ...and the next starts as Run starts one. (The code, its buffer, the locals flag and the
    // argument count are the last run's, as they stand at its end.)
    ErrorPendingFlag = false;
    frame->self = self;
    frame->other = self;
    frame->slots = m_noSlots;
    frame->pc = code->m_startOffset;
    VMFrame_TakeCode(frame, frame->buffer, code->m_startOffset);
    frame->slotBase = 0;
    frame->currentPc = 0;
    frame->failedStack = nullptr;
    VMCallSaved* base = VM_HeaderSaved(header);
    base->selfPrototype = nullptr;
    base->localSlots = 0;
    base->slotTop = 0;
    g_Access.CurrentArrayOwner = reinterpret_cast<intptr_t>(self);
    KESTLE_PROFILE_BEGIN(PROFILE_CODE, static_cast<uint32_t>(code->m_codeIndex));
    return true;
}

bool VM_HoldLocals(int64_t slots, VMFrame* frame) {
    const int64_t bytes = (g_VM.LocalSlots + slots) * static_cast<int64_t>(sizeof(RValue));
    if (slots > 0 && bytes > VM_MAX_LOCALS_BYTES) {
        const auto most = static_cast<long long>(VM_MAX_LOCALS_BYTES);
        if (frame != nullptr) {
            ReportRuntimeErrorInFrame(frame, "Stack overflow: the locals of the running script calls would pass %lld bytes",
                                      most);
        } else {
            ReportRuntimeError("Stack overflow: the locals of the running script calls would pass %lld bytes", most);
        }
        return false;
    }
    g_VM.LocalSlots += slots;
    return true;
}


void VM_SetDebugInterface(bool exists) { g_debugInterface = exists; }
bool VM_HasDebugInterface() { return g_debugInterface; }
void VM_SetScriptTrace(bool on) {
    g_scriptTrace = on;
    VM_ForgetCallees(); // (a traced call is the handler's)
}
bool VM_ScriptTrace() { return g_scriptTrace; }
int32_t VM_CallDepth() { return g_VM.VMCallDepth; }
