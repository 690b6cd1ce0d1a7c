#pragma once

// A modal message with one OK button and no owner window. It is shown through SDL when a display
// exists; in a head-less run, without a display, or when no box can be shown, the message goes to
// standard error instead. Answers 1 (OK) once the message has been shown or written.
int Dialogs_ShowMessage(const char* caption, const char* text);
// Only the box: false, with nothing written, when none can be shown.
bool Dialogs_ShowMessageBox(const char* caption, const char* text);

// Head-less runs never show a box, whatever display there is.
void Dialogs_SetHeadless(bool headless);
bool Dialogs_IsHeadless();

// A display server named in the environment. SDL shows a box only through one (it can do so
// without being started); a running off-screen driver cannot, and when SDL finds no display it
// falls back to starting a dialog program of its own, which writes its complaints on our standard
// error.
bool Dialogs_DisplayExists();

// The same box only where SDL can show it: video running (a window exists), a display named and
// not head-less.
// False when no box was shown, so that the caller may show the message another way.
bool Dialogs_TryMessageBox(const char* caption, const char* text);

// A modal Yes/No box through SDL, under the same condition: 1 Yes, 0 No (also its close box), -1
// when no box was shown.
int Dialogs_TryQuestionBox(const char* caption, const char* text);
