#pragma once

// The main window's caption (UTF-8), which message boxes also carry. Empty until the window
// layer sets it.
const char* MainWindowCaption();
void MainWindow_SetCaption(const char* caption);
