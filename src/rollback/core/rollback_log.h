#pragma once

#include "rollback/core/core_record.h"

// The rollback core's diagnostics: the environment readers, the log every rollback class writes
// to, and the assertion that guards the core's invariants.

// The environment variable `name` (at most 1,023 bytes of it): unset gives 0, otherwise its
// leading decimal number (0 when there is none), clamped to the range of an int.
int GetConfigInt(const char* name);
// True when the variable is set and its leading decimal number is non-zero, or its text is "true"
// in any case; unset, empty and any other text are false.
bool GetConfigBool(const char* name);

// One printf-style line of the rollback log; the format carries its own line end. The switches
// "rollback_log" and "rollback_log_file" are read on the first call of the process (once, even
// when threads race for it) and kept. Each line starts with "%d.%03d : ", the seconds and
// milliseconds since that first call on the core's clock, and goes to "log-<pid>.log" in the
// working folder (flushed per line) when the file switch is on and the file opens, else to
// standard output. While the log is off a call costs one flag test and formats nothing.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Whether a Log call writes anywhere (the log or a sink): callers whose arguments cost something
// to make (a dotted address per datagram) ask first.
bool Rollback_LogWrites();

// Installs (or, with null, removes) the sink that also receives every line.
void Rollback_SetLogSink(RollbackLogSink sink, void* context);

// A violated invariant: "Assertion: <condition> @ <file>:<line> (pid:<pid>)" (at most 1,023
// characters) goes to the log and to standard error, a box captioned "Rollback Assertion Failed"
// shows it where one can be shown, and the process ends with exit code 1.
[[noreturn]] void Rollback_AssertionFailed(const char* condition, const char* file, int line);

#define ROLLBACK_ASSERT(condition)                                                                      \
    do {                                                                                               \
        if (!(condition)) Rollback_AssertionFailed(#condition, __FILE__, __LINE__);                    \
    } while (0)
