#pragma once

// The modal error dialog: captioned "Code Error", a read-only text and the buttons Abort, Ignore
// (only when the error may be ignored), Copy (the text to the clipboard) and Clear (empties the
// shown text). Answers ERROR_DIALOG_ABORT or ERROR_DIALOG_IGNORE, or ERROR_DIALOG_FAILED when no
// dialog could be shown (the text then goes to standard error), which the caller treats as not
// Abort.
//
// Answers queued with `ErrorDialog_QueueAnswer` are taken first, one per dialog, without showing
// anything: tests and scripted runs decide the player's choice that way. Head-less runs and runs
// without a display only print the text.
inline constexpr int ERROR_DIALOG_IGNORE = 0;
inline constexpr int ERROR_DIALOG_ABORT = 1;
inline constexpr int ERROR_DIALOG_FAILED = -1;

int ErrorDialog_Show(const char* text, bool canIgnore);
// The same without the text on standard error when no dialog is shown, for callers that wrote it
// there already.
int ErrorDialog_ShowBox(const char* text, bool canIgnore);

void ErrorDialog_QueueAnswer(int answer);
void ErrorDialog_ClearAnswers();
// What the last dialog that took a queued answer was shown: its text and whether Ignore was offered.
const char* ErrorDialog_LastText();
bool ErrorDialog_LastCanIgnore();
