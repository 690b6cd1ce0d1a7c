#pragma once

#include <cstdint>

#include "script/vm/calls/vm_frame.h"

class CCode;
class CScript;
class CVObjectBase;
struct RValue;

// The interpreter's entry. Every piece of script code the engine runs (an event, a script, a room
// creation code, a method value, a global initialiser) ends here: one activation with its own
// frame and stack chunk runs the code and every script it calls, without nesting on the native
// stack. The result, when given, receives the variable the code returned with "ret" (moved: no
// reference is added); a code that ends otherwise leaves the result as it was.
//
// The arguments are moved in (no reference is added) and, however the code ends, moved back over
// the caller's array, so that the caller owns exactly what the code left there. Slots past the
// given count, up to the code's own argument count, start undefined and are released at the end.
//
// A runtime error that leaves the code leaves the interpreter as it was found: every pending
// script call of the activation is returned from (its arguments and locals released, its static
// binding undone), the chunk goes back, the frame is unlinked and the argument globals restored,
// before the error goes on to the caller.
void VM_Execute(CCode* code, CVObjectBase* self, CVObjectBase* other, RValue* result, CVObjectBase* locals,
                int32_t argumentCount, RValue* arguments);

// Event code run on instance after instance by an event pass. The activation's stack chunk,
// frame and base header are made for the first run and kept for the next runs of the same code:
// each run starts from them with its own self and other, as a new activation of the code would,
// and ends as one does, but that the kept activation stays counted (one activation and call,
// its locals held against the bound, the array owner the last run's self) until `Close`, which
// puts all back as it was before the first run. A run is exactly Code_Execute of the code on self
// and other with the result dropped. `Run` answers false, having closed the kept activation,
// having done nothing, where a run cannot take the kept activation (another code than the last,
// the debug loop, script tracing, code already running, arguments, locals kept in slots, code not
// prepared yet...): the caller runs the code the general way then. An error leaving a run ends the
// kept activation as VM_Execute ends its own before it goes on; the next run makes a new one.
// The runs of one object follow each other with no code running around them and nothing but the
// walk between them that reads what the kept activation holds (an event pass's walk makes them):
// a run on the kept activation asks again only what the code of the run before or the debugger
// may have changed meanwhile.
//
// `next`, when given, may be asked as a run reaches its code's end plainly on the kept activation
// (its "exit" with nothing pending, held or caught on the way; the debugger's attention and
// tracing off): the self of the next run of the same code (its other too), whose event it has
// made the running one, which then runs as `Run` would run it, but on the frame as it stands,
// without leaving the fast loop; null, or a run that ends otherwise, ends `Run`.
using VMNextRun = CVObjectBase* (*)(void* context);

class VMEventRuns {
public:
    VMEventRuns() = default;
    ~VMEventRuns() { Close(); }
    VMEventRuns(const VMEventRuns&) = delete;
    VMEventRuns& operator=(const VMEventRuns&) = delete;

    bool Run(CCode* code, CVObjectBase* self, CVObjectBase* other, VMNextRun next = nullptr, void* context = nullptr);
    // The kept activation ends: its chunk goes back, and the counts and the array owner are put back.
    void Close();
    // The fast loop's, at the plain end of a run on this activation's frame (its "exit" with
    // nothing pending): starts the next run where `next` gives one; false, having changed nothing,
    // where the next run does not start there.
    bool TakeNextRun(VMFrame* frame);

private:
    bool Open(CCode* code);

    VMFrame m_frame{};
    CCode* m_code = nullptr; // the code the kept activation runs; null while there is none
    RValue* m_noSlots = nullptr; // VM_NoLocalSlots, read once for the runs
    int64_t m_localSlots = 0;    // the locals the kept activation holds against the bound
    intptr_t m_arrayOwner = 0;   // the array owner from before it
    VMCallHeader* m_header = nullptr; // the kept base header
    int32_t m_slotTop = 0;            // the locals stack's top as the run began
    VMNextRun m_next = nullptr;       // the running Run's
    void* m_context = nullptr;
};

// The two loops. Both run the fast loop over the pre-decoded handler array, and move to the debug
// loop, which dispatches each word through the handler table and follows the debugger's steps and
// stop requests, for as long as one stands (debug_step.h). `VM_ExecLoopDebug` runs word by word
// throughout (the debugger's own evaluations); `freeLocals`: it frees a given locals object at
// the end.
void VM_ExecLoopFast(VMFrame* frame, RValue* result);
void VM_ExecLoopDebug(VMFrame* frame, RValue* result, bool freeLocals);

// Whether a remote-debugger interface exists: breakpoints then pause, steps and stop requests are
// followed, and running code serves the debugger (debug_step.h) at most twice a second while the
// game runs. It does not move code off the fast loop.
void VM_SetDebugInterface(bool exists);
bool VM_HasDebugInterface();
using VMDebugService = void (*)();
void VM_SetDebugService(VMDebugService service);

// Script tracing ("-trace", or "Trace" in "options.ini"): "script = %s\n" at each activation and
// "script call = %s\n" at each script call, on the output console.
void VM_SetScriptTrace(bool on);
bool VM_ScriptTrace();

// What a call by index (the code word `word` at `at`, instruction `index` of `buffer`'s code) needs
// to know of the script it names and the script alone decides, found out into the call's step
// under the current call stamp: the callee and the way its quick call is made, or
// VM_QUICK_CALL_NONE where the handler makes every call of it (a traced or profiled call too), and
// the form its arguments' step goes on in. The fast loop and the register loop share the step.
void VM_LearnCallSite(const VMBuffer* buffer, intptr_t index, uint32_t word, const uint8_t* at);
// The callee a quick call of that script may be made of while the profiler records calls, whose
// records the register loop's calls open and close themselves (register/register_loop.h): as
// VM_LearnCallSite finds it with the profiler off (null where the handler makes every call, a
// traced call too); `settled` false where it is not prepared yet, to be found out again.
CCode* VM_QuickCalleeWhileProfiling(uint32_t word, const uint8_t* at, bool* settled);

// The depth limits: script calls pending in all activations together, and activations nested
// on the native stack. Past either a call raises "Recursion too deep..." instead of running out
// of memory or native stack.
inline constexpr int32_t VM_MAX_CALL_DEPTH = 16384;
inline constexpr int32_t VM_MAX_ACTIVATIONS = 1024;
int32_t VM_CallDepth();

// Each call and activation makes a locals object of the slots its code (or, for a method, the
// package) declares, up to 65,535 and more: deep recursion of such code would run out of memory
// long before the depth limit. The locals objects of running calls together stay within as many
// bytes as the operand stack may take (vm_stack.h); a call past it raises "Stack overflow..."
// instead.
inline constexpr int64_t VM_MAX_LOCALS_BYTES = int64_t{64} << 20;

// Counts `slots` of a new locals object against the bound, or reports the overflow (in the frame,
// when one is given) and answers false; VM_DropLocals gives them back when the call ends.
bool VM_HoldLocals(int64_t slots, VMFrame* frame);
inline void VM_DropLocals(int64_t slots) { g_VM.LocalSlots -= slots; }
