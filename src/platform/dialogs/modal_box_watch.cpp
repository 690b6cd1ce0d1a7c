#include "platform/dialogs/modal_box_watch.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/window/quit_signals.h"

namespace {

// How often the watch looks at the quit note while the box is up: well inside the second a quit
// signal has to end the game.
constexpr std::chrono::milliseconds kWatchPeriod{50};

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

ModalBoxWatch::ModalBoxWatch() : m_thread(gettid()), m_earlier(ModalBoxWatch_ChildrenOf(m_thread)) {
    m_watcher = std::thread([this] { Watch(); });
}

ModalBoxWatch::~ModalBoxWatch() {
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_done = true;
    }
    m_wake.notify_all();
    m_watcher.join();
}

void ModalBoxWatch::Watch() {
    std::unique_lock<std::mutex> hold(m_lock);
    while (!m_done) {
        m_wake.wait_for(hold, kWatchPeriod, [this] { return m_done; });
        if (m_done || !QuitSignals_Received()) continue;
        // Each round, in case the signal came before the box's child was made.
        for (int child : ModalBoxWatch_ChildrenOf(m_thread)) {
            if (std::find(m_earlier.begin(), m_earlier.end(), child) == m_earlier.end()) kill(child, SIGKILL);
        }
    }
}
