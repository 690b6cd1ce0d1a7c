#pragma once

// Shows an error to the player: the error dialog (unless head-less, "-noerrors" or error dialogs
// are off), "ERROR!!! :: " and the text on the error console (unless errors are being captured),
// and, when fatal (or the game makes every error fatal, or the player chose Abort), the game ends:
// no later error is shown, the pending room becomes the exit and the main window is asked to quit.
void ShowError(const char* text, bool fatal);

struct RefString;

// The text the last ShowError showed (null before any), and whether any was shown since the flag
// was last cleared.
const char* ShowError_LastText();
extern bool ErrorOccurred;
// The same text as the shared string record that error_last reads (null before any); an
// assignment to error_last replaces it, keeping a reference to the assigned record (null: none).
RefString* ShowError_LastString();
void ShowError_SetLastString(RefString* text);
