#pragma once

#include <cstdint>

// The main window of the game, over the window layer (src/platform/window). Start-up creates it
// after the header scan and shut-down destroys it.

// Creates the main window with the client size; prints "Failed to create mainwindow\n" and
// answers false when it cannot be created.
bool Window_Create(int32_t width, int32_t height);
// Destroys the main window (nothing when there is none).
void Window_Destroy();
bool Window_Exists();
// Whether the window is shown, as the window layer tells it (the null window counts as shown).
bool Window_IsVisible();

// The colour the window clears to: the game options' window colour with alpha forced to 0xFF.
void Window_SetColour(uint32_t colour);
uint32_t Window_GetColour();

// Asks the main window to quit: the message pump then ends the run.
void PostQuitToMainWindow();
