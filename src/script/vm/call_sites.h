#pragma once

#include <cstdint>

class CCode;
class VMBuffer;

// What a call by index (the code word `word` at `at`, instruction `index` of `buffer`'s code) needs
// to know of the script it names and the script alone decides, found out into the call's step
// under the current call stamp: the callee and the way its quick call is made, or
// kQuickCallNone where the handler makes every call of it (a traced or profiled call too), and
// the form its arguments' step goes on in. The fast loop and the register loop share the step.
void VM_LearnCallSite(const VMBuffer* buffer, intptr_t index, uint32_t word, const uint8_t* at);
// The callee a quick call of that script may be made of while the profiler records calls, whose
// records the register loop's calls open and close themselves (register/register_loop.h): as
// VM_LearnCallSite finds it with the profiler off (null where the handler makes every call, a
// traced call too); `settled` false where it is not prepared yet, to be found out again.
CCode* VM_QuickCalleeWhileProfiling(uint32_t word, const uint8_t* at, bool* settled);
