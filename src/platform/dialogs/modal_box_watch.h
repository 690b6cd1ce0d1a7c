#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// A quit signal (SIGTERM, SIGINT) ends a modal box of SDL's at once. SDL shows its box from a
// child process it forks and waits for, and the signal's handler only takes a note, so without
// this the process would wait for a click however often it is told to end. While the object
// lives, a thread of its own watches the note; once a signal came, it ends with SIGKILL every
// child of the thread that made the object that was not there before (the box, and no child the
// game started earlier), so that SDL's wait returns and the caller goes on to end the game. A
// box refused that way answers as one that could not be shown.
class ModalBoxWatch {
public:
    ModalBoxWatch();
    ~ModalBoxWatch();
    ModalBoxWatch(const ModalBoxWatch&) = delete;
    ModalBoxWatch& operator=(const ModalBoxWatch&) = delete;

private:
    void Watch();

    int m_thread = 0; // the thread whose children the box's are
    std::vector<int> m_earlier;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_watcher;
};

// The process ids of the children of one thread of this process.
std::vector<int> ModalBoxWatch_ChildrenOf(int thread);
