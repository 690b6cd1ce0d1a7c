#pragma once

// A modal message with one OK button and no owner window. It is shown through SDL when a display
// exists; in a head-less run, without a display, or when no box can be shown, the message goes to
// standard error instead. Answers 1 (OK) once the message has been shown or written.
int Dialogs_ShowMessage(const char* caption, const char* text);

// Head-less runs never show a box, whatever display there is.
void Dialogs_SetHeadless(bool headless);
bool Dialogs_IsHeadless();

// A running video driver, or a display server named in the environment (SDL can show a box
// without being started).
bool Dialogs_DisplayExists();
