#pragma once

// Shows a fatal text (UTF-8) to the player in a message box above every window, captioned with
// the main window's caption, and answers the box's result (1, OK). The graphics back end makes room
// for the box first (system_hooks.h). While the program echoes its errors (console.h) the text goes
// to standard error first, whether or not a box can be shown. Callers end the process
// afterwards where the failure is fatal.
int ShowErrorMessageBox(const char* text);
