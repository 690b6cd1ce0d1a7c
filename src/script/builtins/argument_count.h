#pragma once

#include <cstdint>

// The interpreter passes a built-in the count of arguments the call site pushed, which may differ
// from what the built-in reads. Most routines read missing arguments as undefined (`BUILTIN`);
// those that refuse such a call check the count first, with this one check: true when the call
// passed at least `least` and at most `most` arguments; otherwise the running built-in's count
// error is reported and the answer is false (the routine then returns with its result as it
// stands, when errors are being captured), so that nothing past the caller's arguments is read.
// The error is `message`, a format whose one %s is the running built-in's name, or by default
// "<name> :: takes <least> arguments" ("1 argument" for one).
constexpr int32_t kAnyArgumentCount = INT32_MAX;
bool Builtin_ReportArgumentCount(int32_t least, const char* message);
inline bool Builtin_HasArguments(int32_t argc, int32_t least, int32_t most = kAnyArgumentCount,
                                 const char* message = nullptr) {
    return (argc >= least && argc <= most) || Builtin_ReportArgumentCount(least, message);
}
