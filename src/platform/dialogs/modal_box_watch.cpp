#include "platform/dialogs/modal_box_watch.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "platform/window/quit_signals.h"

namespace {

// How often the watch looks at the quit note while a box is up: well inside the second a quit
// signal has to end the game.
constexpr std::chrono::milliseconds kWatchPeriod{50};

struct WatchState {
    std::mutex lock; // guards everything below
    std::condition_variable wake;
    std::thread thread;
    bool running = false;
    bool stopping = false;
    bool boxUp = false;
    int boxThread = 0;       // the thread whose children the box's are
    std::vector<int> earlier; // its children before the box
};

// Never destroyed: a process that exits while a game runs leaves the thread waiting on `wake`.
WatchState& Watch() {
    static WatchState& state = *new WatchState;
    return state;
}

void WatchLoop() {
    WatchState& state = Watch();
    std::unique_lock<std::mutex> hold(state.lock);
    while (!state.stopping) {
        if (!state.boxUp) {
            state.wake.wait(hold);
            continue;
        }
        state.wake.wait_for(hold, kWatchPeriod);
        if (state.stopping || !state.boxUp || !QuitSignals_Received()) continue;
        // Each round, in case the signal came before the box's child was made.
        for (int child : ModalBoxWatch_ChildrenOf(state.boxThread)) {
            if (std::find(state.earlier.begin(), state.earlier.end(), child) != state.earlier.end()) continue;
            // The box's process leads a group with the child that draws its window.
            kill(-child, SIGKILL);
            kill(child, SIGKILL);
        }
    }
}

} // namespace

std::vector<int> ModalBoxWatch_ChildrenOf(int thread) {
    std::vector<int> children;
    const std::string path = "/proc/self/task/" + std::to_string(thread) + "/children";
    FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) return children;
    int pid = 0;
    while (std::fscanf(file, "%d", &pid) == 1) children.push_back(pid);
    std::fclose(file);
    return children;
}

void ModalBoxWatch_Start() {
    WatchState& state = Watch();
    const std::lock_guard<std::mutex> hold(state.lock);
    if (state.running) return;
    state.stopping = false;
    state.thread = std::thread(WatchLoop);
    state.running = true;
}

void ModalBoxWatch_Stop() {
    WatchState& state = Watch();
    {
        const std::lock_guard<std::mutex> hold(state.lock);
        if (!state.running) return;
        state.stopping = true;
    }
    state.wake.notify_all();
    state.thread.join();
    const std::lock_guard<std::mutex> hold(state.lock);
    state.running = false;
}

ModalBoxWatch::ModalBoxWatch() {
    WatchState& state = Watch();
    const int thread = gettid();
    std::vector<int> earlier = ModalBoxWatch_ChildrenOf(thread);
    {
        const std::lock_guard<std::mutex> hold(state.lock);
        if (!state.running) return;
        state.boxThread = thread;
        state.earlier = std::move(earlier);
        state.boxUp = true;
    }
    state.wake.notify_all();
}

ModalBoxWatch::~ModalBoxWatch() {
    WatchState& state = Watch();
    const std::lock_guard<std::mutex> hold(state.lock);
    state.boxUp = false;
}
