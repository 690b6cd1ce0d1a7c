#pragma once

#include <cstdint>

struct VMFrame;

// The remote debugger's hold on running code: stepping, the request to stop, and the service of
// the debugger from inside a long script. Activations run the fast loop; while a step or a stop
// request stands they run the debug loop, which tests the step rule before every instruction and,
// when a stop is due, runs the injected break word (kDebugBreakWord) in the instruction's
// place: the break moves the pc back, pauses, and then runs the instruction itself.
//
// The attention word (g_VM.DebugAttention) says which loop runs: the fast loop tests it where it
// already leaves its straight dispatch (after a handler ran, which covers a breakpoint's return,
// a call's return and the branch that pumps the messages; at an activation's start) and hands the
// activation to the debug loop, which hands it back once the word is clear.

// A "break" with subcode 0 and no operand (first type 15): the debug loop's stop.
inline constexpr uint32_t kDebugBreakWord = 0xFF0F0000u;

enum VMAttention : uint32_t {
    kAttendStep = 0x1,  // a step stands
    kAttendPause = 0x2, // a stop before the next instruction is requested
    kAttendWords = 0x4, // every code runs word by word (the debugger's evaluations, the tests' reference runs)
};

enum VMStepKind : int32_t { kStepNone = -1, kStepInto = 0, kStepOver = 1, kStepOut = 2 };

// The call depth: over the activations from the current one outwards, 1 plus the script calls
// pending in each. 0 with no code running.
int32_t VM_DebugCallDepth();
// The source line of the instruction at `pc` of the frame's running code; -1 when its code has
// no source text or no position for it.
int32_t VM_DebugLineAt(const VMFrame* frame, int32_t pc);

// Begins a step of that kind from where the current activation stands (its code, the line of its
// current instruction, the call depth), or from nowhere (line -1, no code, depth 0) with no code
// running. A kind below 0 ends stepping.
void VM_DebugBeginStep(int32_t kind);
int32_t VM_DebugStepKind();
// Asks running code to stop before its next instruction (or withdraws the request).
void VM_DebugRequestPause(bool on);
// Every activation runs the debug loop, word by word, while set.
void VM_SetWordLoop(bool on);
bool VM_WordLoopForced();

// Whether the debug loop must stop before the instruction at `pc` of the frame: a stop request,
// or the step rule (in code with a source text, at another code or line than the step began at:
// a step into stops; a step over stops at the same or an outer call depth; a step out too, but
// only in another code; a step begun with no code running counts every depth as outer). A stop
// due clears the request and ends the step.
bool VM_DebugStopDue(const VMFrame* frame, int32_t pc);

// The debugger's service from running code: run when the interface exists, the game runs, and
// more than 500,000 us have passed since its last run. The debug loop asks every 20,001
// instructions, the branch that pumps the window messages every 4,096 branches.
void VM_DebugPoll();
void VM_DebugServeIfDue();

// The word loop forced for a scope, and put back as it was after.
class WordLoopScope {
public:
    WordLoopScope() : m_was(VM_WordLoopForced()) { VM_SetWordLoop(true); }
    ~WordLoopScope() { VM_SetWordLoop(m_was); }
    WordLoopScope(const WordLoopScope&) = delete;
    WordLoopScope& operator=(const WordLoopScope&) = delete;

private:
    bool m_was;
};
