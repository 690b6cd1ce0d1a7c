#include "crashes.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace {
// Where the crashing reads go, so that none of them can be left out.
volatile int g_crashSink;
} // namespace

void Crash_ReadNull() {
    volatile int* volatile pointer = nullptr;
    g_crashSink = *pointer;
}

namespace {
// Each level keeps a buffer live across the call, so that the recursion can be neither turned into
// a loop nor shortened.
volatile bool g_bottom = false; // never set: only there so that the recursion has a way out

int Deeper(int depth) {
    if (g_bottom) return 0;
    volatile char frame[512];
    frame[depth % sizeof frame] = static_cast<char>(depth);
    return Deeper(depth + 1) + frame[(depth * 7) % sizeof frame];
}
} // namespace

void Crash_Recurse() { g_crashSink = Deeper(0); }

void Crash_DivideIntegerByZero() {
    volatile int numerator = 7;
    volatile int denominator = 0;
    g_crashSink = numerator / denominator;
}

void Crash_Abort() { std::abort(); }

void Crash_Kill(int signal) { kill(getpid(), signal); }

const std::vector<CrashKind>& CrashKinds() {
    static const std::vector<CrashKind> kinds = {
        {"null read", Crash_ReadNull, SIGSEGV, "SEGV_MAPERR", false, true},
        {"unbounded recursion", Crash_Recurse, SIGSEGV, "SEGV_MAPERR", false, false},
        {"integer division by zero", Crash_DivideIntegerByZero, SIGFPE, "FPE_INTDIV", false, false},
        {"abort", Crash_Abort, SIGABRT, "SI_TKILL", true, true},
        {"kill", [] { Crash_Kill(SIGBUS); }, SIGBUS, "SI_USER", true, true},
    };
    return kinds;
}
