#pragma once

#include <cstdint>

class VMBuffer;
struct VMCallHeader;

// The chain of running script calls, innermost first: for each activation from `CurrentVMFrame`
// outward, its own current call and then each pending call header of the activation (the callers,
// newest first), up to the activation's nested-call count and stopping at its base header.
struct CallStackLevel {
    const char* name;         // the code's name; may be null
    int32_t pc;               // the current instruction, or the pc a header saved
    const VMBuffer* debugInfo; // null without debug information
    const char* source;
    const VMCallHeader* header; // null for an activation's own level
};

using CallStackVisitor = void (*)(const CallStackLevel& level, void* context);
// A header without its marker means the stack is corrupt: the walk ends the process with a line
// on the error console, or, for `CallStackDamage::Stop` (a crash report, which may not re-enter
// the engine), ends there.
enum class CallStackDamage { Fatal, Stop };
void VM_WalkCallStack(CallStackVisitor visit, void* context, CallStackDamage damage = CallStackDamage::Fatal);

// The level's source line, -1 without debug information.
int32_t CallStackLevel_Line(const CallStackLevel& level);
// The same, without allocating or caching anything (for a crash handler).
int32_t CallStackLevel_LineInPlace(const CallStackLevel& level);

// "NAME:LINE\n" per level, innermost first; the empty text when no code runs. The caller frees
// the text with MemoryManager_Free.
char* VM_GetCallStack();
