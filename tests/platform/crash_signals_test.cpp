#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/crash/crash_signals.h"
#include "platform/crash/signal_safe_text.h"
#include "support/child_process.h"
#include "support/crashes.h"

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Writes what it was told, one line, and ends the process with status 1.
void ReportFields(const CrashSignal& signal) {
    const char* code = CrashSignal_CodeName(signal.number, signal.code);
    SignalSafeWriter out(STDOUT_FILENO);
    out.Text(CrashSignal_Name(signal.number)).Text(" ").Text(code != nullptr ? code : "?");
    out.Text(signal.address == nullptr ? " no-address" : " address");
    out.Text(" sender=").Decimal(signal.senderPid).Text("\n");
    out.Flush();
    _exit(1);
}

// Every crash reaches the handler with its signal, code and address, the stack overflow too (on
// the alternate stack), and a signal that a process sent names the sender.
TEST(CrashSignals, EachCrashReachesTheHandlerWithItsSignalCodeAndAddress) {
    for (const CrashKind& kind : CrashKinds()) {
        SCOPED_TRACE(kind.name);
        std::string output;
        int signal = 0;
        const int code = RunInChildProcessWithOutput(
            [&] {
                if (!CrashSignals_Install(ReportFields)) _exit(3);
                kind.crash();
                _exit(2);
            },
            &output, &signal);
        EXPECT_EQ(code, 1) << "signal " << signal << "\n" << output;
        const std::string fields = std::string(CrashSignal_Name(kind.signal)) + " " + kind.codeName +
                                   (kind.nullAddress ? " no-address" : " address");
        EXPECT_EQ(output.rfind(fields + " sender=", 0), 0u) << output;
        EXPECT_EQ(output.find(" sender=0\n") == std::string::npos, kind.sent) << output;
    }
}

// A crash of another thread reaches the same handler.
TEST(CrashSignals, ACrashOnAnotherThreadIsReportedToo) {
    std::string output;
    const int code = RunInChildProcessWithOutput(
        [] {
            if (!CrashSignals_Install(ReportFields)) _exit(3);
            std::thread(Crash_ReadNull).join();
            _exit(2);
        },
        &output);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(output.rfind("SIGSEGV SEGV_MAPERR no-address", 0), 0u) << output;
}

// A handler that faults itself comes back once and ends the process with status 1 and a line,
// rather than dying by its own signal; one that returns lets the signal's default action end the
// process as it would have without a handler.
TEST(CrashSignals, AHandlerThatFaultsOrReturnsStillEndsTheProcess) {
    std::string output;
    int signal = 0;
    int code = RunInChildProcessWithOutput(
        [] {
            CrashSignals_Install([](const CrashSignal&) { Crash_ReadNull(); });
            Crash_Abort();
        },
        &output, &signal);
    EXPECT_EQ(code, 1) << "signal " << signal;
    EXPECT_EQ(output, "Crashed again while reporting a crash (SIGSEGV)\n");

    code = RunInChildProcessWithOutput(
        [] {
            CrashSignals_Install([](const CrashSignal&) {});
            Crash_Kill(SIGILL);
        },
        &output, &signal);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(signal, SIGILL);
}

// Installing keeps what was there (the sanitizer's own handlers and alternate stack in its build);
// installing again only re-points the handler, and taking ours out puts every action and the
// alternate stack back.
TEST(CrashSignals, RemovingPutsBackTheActionsAndTheStackThatWereThere) {
    ASSERT_FALSE(CrashSignals_Installed());
    struct sigaction before[5];
    for (int i = 0; i < 5; ++i) sigaction(kCrashSignals[i], nullptr, &before[i]);
    stack_t stackBefore{};
    sigaltstack(nullptr, &stackBefore);

    ASSERT_TRUE(CrashSignals_Install(ReportFields));
    ASSERT_TRUE(CrashSignals_Install(ReportFields));
    EXPECT_TRUE(CrashSignals_Installed());
    for (int number : kCrashSignals) {
        struct sigaction now {};
        sigaction(number, nullptr, &now);
        EXPECT_EQ(now.sa_flags & (SA_SIGINFO | SA_ONSTACK | SA_NODEFER), SA_SIGINFO | SA_ONSTACK | SA_NODEFER) << number;
    }
    stack_t stackNow{};
    sigaltstack(nullptr, &stackNow);
    EXPECT_EQ(stackNow.ss_size, CrashSignals_AlternateStackBytes());
    EXPECT_EQ(stackNow.ss_flags & SS_DISABLE, 0);

    CrashSignals_Remove();
    EXPECT_FALSE(CrashSignals_Installed());
    for (int i = 0; i < 5; ++i) {
        struct sigaction after {};
        sigaction(kCrashSignals[i], nullptr, &after);
        EXPECT_EQ(reinterpret_cast<void*>(after.sa_sigaction), reinterpret_cast<void*>(before[i].sa_sigaction)) << i;
        // Compared without the restorer flag, which the C library adds to whatever it installs.
        const int flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER | SA_RESTART | SA_RESETHAND;
        EXPECT_EQ(after.sa_flags & flags, before[i].sa_flags & flags) << i;
    }
    stack_t stackAfter{};
    sigaltstack(nullptr, &stackAfter);
    EXPECT_EQ(stackAfter.ss_sp, stackBefore.ss_sp);
    EXPECT_EQ(stackAfter.ss_size, stackBefore.ss_size);
    EXPECT_EQ(stackAfter.ss_flags, stackBefore.ss_flags);
    CrashSignals_Remove();
}

} // namespace
