#include "game/frame/process_messages.h"

#include <pthread.h>

#include <atomic>

#include "foundation/run/run_state.h"
#include "game/engine_state.h"
#include "platform/window/window_layer.h"

namespace {

std::atomic<bool> g_mainKnown{false};
pthread_t g_mainThread;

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
    if (!WindowLayer_Get()->pumpMessages()) {
        g_Run.RunState = RunLoopState::Stopped;
        g_EngineState.quitReceived = true;
    }
}
