#pragma once

#include <string>

// Lays an error text out for the error dialog's read-only box: a line of 43 underscores first,
// every line break (CR, LF, or a pair of them) as "\r\n", tabs as 7 spaces.
std::string ErrorBox_Layout(const char* text);

// Shows the laid-out text in the error dialog, with Ignore only when `canIgnore`; true when the
// player chose Abort.
bool FormatErrorBox(const char* text, bool canIgnore);
