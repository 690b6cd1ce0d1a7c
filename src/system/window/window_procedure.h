#pragma once

#include "platform/window/window_layer.h"

// The main window's procedure: what each event of the window layer does. Keys, characters, buttons,
// the wheel and pointer moves go to the message side of the keyboard and mouse state (key_state.h);
// touches drive mouse devices 1 to 9, one a finger; size and full-screen changes become display
// changes that the frame tick applies ten ticks later; losing the focus clears the keyboard and the
// mouse and asks for the pause event; a request to close prints "###game_end###254" on the error
// console and ends the main loop. The system floor installs it as the layer's event handler.
void MainWndProc(const WindowEvent& event);
