#pragma once

// A modal message with one OK button. Without a display it goes to standard error.
void Dialogs_ShowMessage(const char* caption, const char* text);
