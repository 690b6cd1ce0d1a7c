#pragma once

#include <vector>

// A quit signal (SIGTERM, SIGINT) ends a modal box of SDL's at once. The box is drawn by a process
// of ours that the thread waits for (box_process.h), and the signal's handler only takes a note, so
// without this the process would wait for a click however often it is told to end. While a
// `ModalBoxWatch` lives, the watch's thread looks at the note a few times a second; once a signal
// came, it ends with SIGKILL every child of the thread that made the object that was not there
// before (the box, and no child the game started earlier), with the process group it leads, so
// that the wait returns and the caller goes on to end the game. A box ended that way answers as
// one that could not be shown.
//
// The thread is the program's, started before any box can show and stopped at the run's end; it
// sleeps while no box is up. Without the thread a box is watched by no one.
void ModalBoxWatch_Start();
void ModalBoxWatch_Stop();

class ModalBoxWatch {
public:
    ModalBoxWatch();
    ~ModalBoxWatch();
    ModalBoxWatch(const ModalBoxWatch&) = delete;
    ModalBoxWatch& operator=(const ModalBoxWatch&) = delete;
};

// The process ids of the children of one thread of this process.
std::vector<int> ModalBoxWatch_ChildrenOf(int thread);
