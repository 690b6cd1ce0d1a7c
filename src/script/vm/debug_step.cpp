/*
 * Decides before an instruction whether running script code must stop for the debugger, and limits
 * how often the debugger is served while a script runs. Beginning a step records the current line,
 * code and call depth in g_VM, and VM_DebugStopDue compares the next instruction with that record.
 * Steps, pause requests and the forced word loop each hold their own bit of g_VM.DebugAttention,
 * so ending one leaves the others standing.
 */
#include "script/vm/debug_step.h"

#include "foundation/run/run_state.h"
#include "foundation/run/timing.h"
#include "script/debug/debug_info.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/vm_execute.h"

namespace {

constexpr uint32_t kPollInterval = 20000;
constexpr int64_t kServiceIntervalMicroseconds = 500000;

VMDebugService g_debugService = nullptr;

void SetAttention(uint32_t bit, bool on) {
    if (on) {
        g_VM.DebugAttention |= bit;
    } else {
        g_VM.DebugAttention &= ~bit;
    }
}

bool HasSource(const CCode* code) {
    const char* source = VM_CodeSource(code);
    return source != nullptr && source[0] != '\0';
}

} // namespace

int32_t VM_DebugCallDepth() {
    int32_t depth = 0;
    // Two activations with 2 and 0 pending script calls give 3 + 1 = 4.
    for (const VMFrame* frame = g_VM.CurrentVMFrame; frame != nullptr; frame = frame->outer) depth += frame->nestedCalls + 1;
    return depth;
}

int32_t VM_DebugLineAt(const VMFrame* frame, int32_t pc) {
    if (frame == nullptr || !HasSource(frame->code)) return -1;
    const DebugInfoEntry* entry = DebugInfo_FindEntry(VM_CodeDebugInfo(frame->code), pc);
    return DebugInfo_GetLine(entry, VM_CodeSource(frame->code));
}

void VM_DebugBeginStep(int32_t kind) {
    if (const VMFrame* frame = g_VM.CurrentVMFrame; frame != nullptr && kind >= 0) {
        g_VM.DebugStepLine = VM_DebugLineAt(frame, frame->currentPc);
        g_VM.DebugStepCode = frame->code;
        g_VM.DebugStepDepth = VM_DebugCallDepth();
    } else {
        g_VM.DebugStepLine = -1;
        g_VM.DebugStepCode = nullptr;
        g_VM.DebugStepDepth = 0;
    }
    g_VM.DebugStepMode = kind >= 0 ? kind : kStepNone;
    SetAttention(kAttendStep, kind >= 0);
}

int32_t VM_DebugStepKind() { return g_VM.DebugStepMode; }

void VM_DebugRequestPause(bool on) {
    g_VM.DebugPauseRequested = on;
    SetAttention(kAttendPause, on);
}

void VM_SetWordLoop(bool on) { SetAttention(kAttendWords, on); }
bool VM_WordLoopForced() { return (g_VM.DebugAttention & kAttendWords) != 0; }

bool VM_DebugStopDue(const VMFrame* frame, int32_t pc) {
    bool due = g_VM.DebugPauseRequested;
    // Code without source text can't end a step, but a pause request stops there too.
    if (!due && g_VM.DebugStepMode >= 0 && HasSource(frame->code)) {
        const int32_t line = VM_DebugLineAt(frame, pc);
        // Instructions of the starting line pass, so a line made of several instructions counts as
        // one step.
        if (frame->code != g_VM.DebugStepCode || line != g_VM.DebugStepLine) {
            const int32_t mode = g_VM.DebugStepMode;
            // A step begun with no code running began outside every call: any depth is outward.
            const bool outward = mode == kStepInto || g_VM.DebugStepCode == nullptr ||
                                 VM_DebugCallDepth() <= g_VM.DebugStepDepth;
            // A step out begun in code A at depth 3 runs on through A at depth 2 (recursion) and
            // stops in another code there.
            due = outward && (mode != kStepOut || frame->code != g_VM.DebugStepCode);
        }
    }
    // Both are cleared together, or the next instruction could be due again at once.
    if (due) {
        VM_DebugRequestPause(false);
        VM_DebugBeginStep(kStepNone);
    }
    return due;
}

void VM_DebugPoll() {
    // The counter stands still while the game isn't running; the 20,001st counted call passes.
    if (!g_Run.GameRunning || ++g_VM.DebugPollCounter <= kPollInterval) return;
    g_VM.DebugPollCounter = 0;
    VM_DebugServeIfDue();
}

void VM_DebugServeIfDue() {
    if (!VM_HasDebugInterface() || !g_Run.GameRunning || g_debugService == nullptr) return;
    const int64_t now = Timing_Time();
    if (now - g_VM.LastDebugService <= kServiceIntervalMicroseconds) return;
    // Stored before the service runs, so a nested call from it finds the interval freshly started.
    g_VM.LastDebugService = now;
    g_debugService();
}

void VM_SetDebugService(VMDebugService service) { g_debugService = service; }
