#pragma once

#include <string>
#include <vector>

// Ways for a (child) process to crash, for the crash-report tests. Each ends the process unless a
// handler of the test's own catches the signal.
void Crash_ReadNull();
// Recursion without end: the stack runs out, and the fault comes with no stack left to handle it on.
void Crash_Recurse();
void Crash_DivideIntegerByZero();
void Crash_Abort();
// The signal sent to the process itself with kill, as another process would send it.
void Crash_Kill(int signal);

struct CrashKind {
    const char* name;
    void (*crash)();
    int signal;             // the signal it raises
    const char* codeName;   // its si_code's name
    bool sent;              // whether it comes as a signal sent by a process (no address)
    bool nullAddress;       // whether the reported address is null
};
// The crashes above, one row each (kill with SIGBUS).
const std::vector<CrashKind>& CrashKinds();
