/*
 * Counts SIGINT and SIGTERM as they reach the process. Installing puts one handler on both and
 * keeps the former actions, which removal puts back; the handler adds to an atomic counter that
 * the query functions read until it is set to zero again.
 */
#include "platform/window/quit_signals.h"

#include <SDL.h>
#include <signal.h>

#include <atomic>

namespace {

constexpr int kQuitSignals[] = {SIGINT, SIGTERM};
constexpr int kSignalCount = sizeof kQuitSignals / sizeof kQuitSignals[0];

struct QuitSignalState {
    bool installed = false;
    struct sigaction previous[kSignalCount] = {};
    std::atomic<int> received{0};
};
QuitSignalState g_quitSignals;
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler writes the note");

// Runs in signal context, where locking, allocating or logging could deadlock, so it does no more
// than a lock-free add.
void OnQuitSignal(int) { g_quitSignals.received.fetch_add(1, std::memory_order_relaxed); }

} // namespace

bool QuitSignals_Install() {
    QuitSignalState& state = g_quitSignals;
    if (state.installed) return true;
    // SDL reads this hint as it starts, so it has to be set before then.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    // A system call the signal interrupts goes on (a read of a file, a wait of the frame timer).
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) {
        if (sigaction(kQuitSignals[i], &action, &state.previous[i]) != 0) {
            // When the second signal fails (i = 1), the first gets its old action back.
            for (int j = i - 1; j >= 0; --j) sigaction(kQuitSignals[j], &state.previous[j], nullptr);
            return false;
        }
    }
    state.installed = true;
    return true;
}

void QuitSignals_Remove() {
    QuitSignalState& state = g_quitSignals;
    if (!state.installed) return;
    for (int i = kSignalCount - 1; i >= 0; --i) sigaction(kQuitSignals[i], &state.previous[i], nullptr);
    state.installed = false;
}

bool QuitSignals_Received() { return QuitSignals_Count() > 0; }

int QuitSignals_Count() { return g_quitSignals.received.load(std::memory_order_relaxed); }

void QuitSignals_Forget() { g_quitSignals.received.store(0, std::memory_order_relaxed); }
