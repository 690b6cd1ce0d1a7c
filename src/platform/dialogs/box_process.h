#pragma once

#include <cstdint>

// SDL's modal box drawn by a process of its own: this same program, started afresh with exec and
// told by its arguments to draw one box, answer the button pressed on a socket and end.
//
// SDL draws an X11 box from a child it forks without exec, and that child starts out with a copy
// of every lock the game's other threads held at that moment: one held by an allocator the child
// then calls leaves it waiting for ever, with no window. A program just started holds no lock and
// runs no other thread, so its own fork is safe.
//
// The box's process leads a process group of its own, which the modal box watch ends whole on a
// quit signal (modal_box_watch.h), and it ends that group itself when the thread that started it
// goes, so that no box outlives the game that asked for it.

// One button, as SDL takes it: `flags` of SDL_MESSAGEBOX_BUTTON_*, the id answered when pressed.
struct ModalBoxButton {
    uint32_t flags;
    int32_t id;
    const char* text;
};

// The box: `flags` of SDL_MESSAGEBOX_* (its kind), its caption, its text and its buttons.
struct ModalBox {
    uint32_t flags;
    const char* caption;
    const char* text;
    const ModalBoxButton* buttons;
    int32_t buttonCount;
};

// Shows the box and waits for it, under a modal box watch. True, with the id of the button
// pressed in `pressed`, once the box was answered; false when none was shown (no program could be
// started, SDL drew none, or a quit signal ended it). `pressed` is -1 when the box was closed
// without a button.
bool BoxProcess_Show(const ModalBox& box, int32_t* pressed);
