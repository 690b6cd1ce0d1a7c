#pragma once

#include <cstddef>

// The process's crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT) caught by one handler
// of the caller's, on an alternate signal stack that the installing thread is given, so that a
// thread whose stack has run out is still reported. Handlers are process-wide: a crash on any
// thread reaches the handler, on its own stack unless it is the installing thread.
//
// The handler runs inside the signal handler: it may only make async-signal-safe calls
// (signal_safe_text.h, process_state.h) and is expected to end the process; if it returns, the
// signal's default action ends it. A second crash while the handler runs ends the process with
// status 1 after one line on standard error when it comes from the same thread; a crash of another
// thread meanwhile waits for the first report to end the process.

struct CrashSignal {
    int number;           // SIGSEGV, ...
    int code;             // si_code: how it came (SEGV_MAPERR, FPE_INTDIV, SI_USER for kill, ...)
    const void* address;  // the faulting address, null for a signal another process sent
    int senderPid;        // for a signal sent with kill or raise, who sent it; else 0
};

using CrashHandler = void (*)(const CrashSignal& signal);

// Installs (or, when already installed, re-points) the handler. The actions and alternate stack
// found at the first installation are kept for `CrashSignals_Remove`. False, with nothing
// changed, when the system refuses.
bool CrashSignals_Install(CrashHandler handler);
// Puts back the actions and the alternate stack that were there before; nothing when not
// installed.
void CrashSignals_Remove();
bool CrashSignals_Installed();

// The bytes of the alternate stack the installing thread is given.
size_t CrashSignals_AlternateStackBytes();

// "SIGSEGV" and so on; "signal" for any other number.
const char* CrashSignal_Name(int number);
// The name of a signal's code ("SEGV_MAPERR", "SI_USER", ...), or null when it has none here.
const char* CrashSignal_CodeName(int number, int code);
