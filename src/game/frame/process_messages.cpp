#include "game/frame/process_messages.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <optional>

#include "foundation/run/fatal_exit.h"
#include "foundation/run/run_state.h"
#include "game/engine_state.h"
#include "platform/window/quit_signals.h"
#include "platform/window/window_layer.h"

namespace {

std::atomic<bool> g_mainKnown{false};
pthread_t g_mainThread;

// How long a frame may stay held after a quit signal before the run ends inside it; a second
// signal ends it at once (whoever sent the first insists).
constexpr std::chrono::milliseconds kQuitSignalGrace{1000};

// The main thread's alone.
struct HeldPump {
    // When the pump of a held frame first found a quit signal.
    std::optional<std::chrono::steady_clock::time_point> quitSignalSeen;
};
HeldPump g_held;

} // namespace

void ProcessMessages_SetMainThread() {
    g_mainThread = pthread_self();
    g_mainKnown.store(true, std::memory_order_release);
}

bool ProcessMessages_OnMainThread() {
    return g_mainKnown.load(std::memory_order_acquire) && pthread_equal(g_mainThread, pthread_self()) != 0;
}

void ProcessMessages() {
    if (!ProcessMessages_OnMainThread()) return;
    // A quit signal is the window's quit message.
    const bool quit = !WindowLayer_Get()->pumpMessages();
    if (quit || QuitSignals_Received()) {
        g_Run.RunState = RunLoopState::Stopped;
        g_EngineState.quitReceived = true;
    }
}

void ProcessMessages_Held() {
    ProcessMessages();
    if (!QuitSignals_Received() || !ProcessMessages_OnMainThread()) return;
    const auto now = std::chrono::steady_clock::now();
    if (!g_held.quitSignalSeen) g_held.quitSignalSeen = now;
    if (QuitSignals_Count() < 2 && now - *g_held.quitSignalSeen < kQuitSignalGrace) return;
    Process_FatalExit(g_Run.ExitCode);
}
