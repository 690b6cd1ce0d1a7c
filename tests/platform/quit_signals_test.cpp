#include <gtest/gtest.h>
#include <signal.h>

#include "platform/window/quit_signals.h"
#include "support/child_process.h"

namespace quit_signals_platform {

void (*HandlerOf(int number))(int) {
    struct sigaction current = {};
    sigaction(number, nullptr, &current);
    return current.sa_handler;
}

// Each signal, raised while the handlers are ours, is noted and leaves the process running; the
// note stays until forgotten, and removing the handlers puts back what was there before. (In a
// child: the test process's own signal handling is left alone.)
TEST(QuitSignals, EachSignalIsNotedAndTheHandlersGoBackAsTheyWere) {
    for (int number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(number);
        std::string output;
        const int code = RunInChildProcessWithOutput(
            [number] {
                signal(SIGINT, SIG_IGN);
                signal(SIGTERM, SIG_DFL);
                QuitSignals_Forget();
                if (!QuitSignals_Install()) std::exit(10);
                if (QuitSignals_Received()) std::exit(11);
                raise(number);
                if (!QuitSignals_Received()) std::exit(12);
                QuitSignals_Remove();
                if (!QuitSignals_Received()) std::exit(13); // the note outlives the handlers
                if (HandlerOf(SIGINT) != SIG_IGN || HandlerOf(SIGTERM) != SIG_DFL) std::exit(14);
                QuitSignals_Forget();
                if (QuitSignals_Received()) std::exit(15);
            },
            &output);
        EXPECT_EQ(code, 0) << output;
    }
}

// The note counts the signals until it is forgotten: a second one is told from the first.
TEST(QuitSignals, TheNoteCountsTheSignals) {
    std::string output;
    const int code = RunInChildProcessWithOutput(
        [] {
            QuitSignals_Forget();
            if (!QuitSignals_Install()) std::exit(10);
            if (QuitSignals_Count() != 0) std::exit(11);
            raise(SIGTERM);
            if (QuitSignals_Count() != 1) std::exit(12);
            raise(SIGINT);
            raise(SIGTERM);
            if (QuitSignals_Count() != 3 || !QuitSignals_Received()) std::exit(13);
            QuitSignals_Forget();
            if (QuitSignals_Count() != 0 || QuitSignals_Received()) std::exit(14);
            QuitSignals_Remove();
        },
        &output);
    EXPECT_EQ(code, 0) << output;
}

} // namespace quit_signals_platform
