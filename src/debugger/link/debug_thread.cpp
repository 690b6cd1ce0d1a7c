#include "debugger/link/debug_thread.h"

#include "debugger/link/debug_link.h"
#include "debugger/link/debug_server.h"
#include "foundation/debug_messages.h"
#include "foundation/profiler.h"
#include "foundation/run/thread.h"
#include "net/socket_server.h"
#include "system/system_hooks.h"

namespace {

constexpr uint32_t kPollMilliseconds = 16;

int PollServer(Thread* thread) {
    for (;;) {
        // The game thread is held in its dialog: the server is this thread's alone until the
        // dialog closes and the thread is stopped.
        if (CDebugServer* holder = DebugLink().server) holder->server->Process();
        bool stop = false;
        {
            MutexGuard hold(thread->lock);
            stop = Thread_StopRequested(thread);
        }
        if (stop) return 0;
        Thread_Sleep(kPollMilliseconds);
    }
}

void OnModalDialogBegin() {
    if (!Debug_IsConnected()) return;
    Debug_AddMessage(DEBUG_MESSAGE_OUTPUT, "Show modal dialog");
    Debug_StartThread();
}

void OnModalDialogEnd() {
    if (Debug_ThreadRunning()) Debug_StopThread();
}

constexpr ModalDialogWatch kModalDialogWatch = {OnModalDialogBegin, OnModalDialogEnd};

} // namespace

void Debug_StartThread() {
    CProfiler::SetSuspended(true);
    DebugLinkState& link = DebugLink();
    if (link.pollingThread != nullptr) return;
    Thread* thread = Thread_New();
    if (!Thread_Start(thread, PollServer, nullptr, "Debugger Thread", THREAD_PRIORITY_NORMAL)) {
        Thread_StopAndDelete(thread);
        return;
    }
    link.pollingThread = thread;
}

void Debug_StopThread() {
    // The thread ends before capture resumes: a pause command it is running suspends capture too.
    DebugLinkState& link = DebugLink();
    if (link.pollingThread != nullptr) {
        Thread_StopAndDelete(link.pollingThread);
        link.pollingThread = nullptr;
    }
    CProfiler::SetSuspended(false);
}

bool Debug_ThreadRunning() { return DebugLink().pollingThread != nullptr; }

void DebugThread_InstallHooks() { SystemHooks_SetModalDialogWatch(&kModalDialogWatch); }
