#include "platform/crash/crash_signals.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "platform/crash/signal_safe_text.h"

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof kCrashSignals / sizeof kCrashSignals[0];
// The handler walks the script stack, unwinds the native one and formats a report: well above
// what the system's minimum allows, and room for a sanitizer build's larger frames.
constexpr size_t kAlternateStackBytes = 256 * 1024;

struct CrashSignalState {
    bool installed = false;
    CrashHandler handler = nullptr;
    struct sigaction previous[kSignalCount] = {};
    stack_t previousStack = {};
    // The thread whose crash is being reported, 0 while none is.
    std::atomic<long> reportingThread{0};
    alignas(16) unsigned char alternateStack[kAlternateStackBytes];
};
CrashSignalState g_crashSignals;

void OnCrashSignal(int number, siginfo_t* info, void*) {
    CrashSignalState& state = g_crashSignals;
    const long self = syscall(SYS_gettid);
    long none = 0;
    if (!state.reportingThread.compare_exchange_strong(none, self)) {
        if (none == self) {
            SignalSafeWriter(STDERR_FILENO).Text("Crashed again while reporting a crash (").Text(CrashSignal_Name(number)).Text(")\n");
            _exit(1);
        }
        // Another thread is writing its report, which ends the process.
        for (;;) pause();
    }
    CrashSignal signal{number, info->si_code, nullptr, 0};
    // A signal sent by a process (si_code at or below 0) carries the sender, not an address.
    if (info->si_code <= 0) signal.senderPid = info->si_pid;
    else signal.address = info->si_addr;
    if (state.handler != nullptr) state.handler(signal);
    // The handler came back: the default action ends the process as it would have without us.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(number, &fallback, nullptr);
    raise(number);
    _exit(1);
}

} // namespace

bool CrashSignals_Install(CrashHandler handler) {
    CrashSignalState& state = g_crashSignals;
    state.handler = handler;
    if (state.installed) return true;
    stack_t stack = {};
    stack.ss_sp = state.alternateStack;
    stack.ss_size = sizeof state.alternateStack;
    if (sigaltstack(&stack, &state.previousStack) != 0) return false;
    struct sigaction action = {};
    action.sa_sigaction = OnCrashSignal;
    // SA_NODEFER: a fault inside the handler comes back to it (and ends with status 1) instead of
    // meeting its own blocked signal, which the kernel turns into a death by that signal.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) {
        if (sigaction(kCrashSignals[i], &action, &state.previous[i]) != 0) {
            for (int j = i - 1; j >= 0; --j) sigaction(kCrashSignals[j], &state.previous[j], nullptr);
            sigaltstack(&state.previousStack, nullptr);
            return false;
        }
    }
    state.installed = true;
    return true;
}

void CrashSignals_Remove() {
    CrashSignalState& state = g_crashSignals;
    if (!state.installed) return;
    for (int i = kSignalCount - 1; i >= 0; --i) sigaction(kCrashSignals[i], &state.previous[i], nullptr);
    sigaltstack(&state.previousStack, nullptr);
    state.installed = false;
    state.handler = nullptr;
}

bool CrashSignals_Installed() { return g_crashSignals.installed; }

size_t CrashSignals_AlternateStackBytes() { return kAlternateStackBytes; }

const char* CrashSignal_Name(int number) {
    switch (number) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

const char* CrashSignal_CodeName(int number, int code) {
    switch (code) {
    case SI_USER: return "SI_USER";
    case SI_TKILL: return "SI_TKILL";
    case SI_QUEUE: return "SI_QUEUE";
    default: break;
    }
    if (number == SIGSEGV) {
        if (code == SEGV_MAPERR) return "SEGV_MAPERR";
        if (code == SEGV_ACCERR) return "SEGV_ACCERR";
    } else if (number == SIGBUS) {
        if (code == BUS_ADRALN) return "BUS_ADRALN";
        if (code == BUS_ADRERR) return "BUS_ADRERR";
        if (code == BUS_OBJERR) return "BUS_OBJERR";
    } else if (number == SIGFPE) {
        if (code == FPE_INTDIV) return "FPE_INTDIV";
        if (code == FPE_INTOVF) return "FPE_INTOVF";
        if (code == FPE_FLTDIV) return "FPE_FLTDIV";
        if (code == FPE_FLTOVF) return "FPE_FLTOVF";
        if (code == FPE_FLTUND) return "FPE_FLTUND";
        if (code == FPE_FLTRES) return "FPE_FLTRES";
        if (code == FPE_FLTINV) return "FPE_FLTINV";
    } else if (number == SIGILL) {
        if (code == ILL_ILLOPC) return "ILL_ILLOPC";
        if (code == ILL_ILLOPN) return "ILL_ILLOPN";
        if (code == ILL_ILLADR) return "ILL_ILLADR";
        if (code == ILL_PRVOPC) return "ILL_PRVOPC";
    }
    return nullptr;
}
