#pragma once

#include <string>

// Opening a URL, or a file of the game, with the desktop's handler (platform/shell: xdg-open,
// the target as its one argument; a target that begins with '-' is refused).

// The URL as it goes to the handler: every '\' made '/', then every doubled slash made one,
// except the two that follow a scheme's ':'.
std::string OpenURL_Normalise(const char* url);

// Hands the normalised URL to the handler: 0 when it started, 1 (with a line on the output
// console) when it did not.
double OpenURL(const char* url);

// What url_open does with its text: a name without a ':' (or whose first ':' is its second
// character) names a file of the save area, else of the bundle, and opens as "file:" and the
// file's full path; a file in neither is a runtime error. A text that begins with "file:/" in any
// case is refused with a runtime error; any other goes to `OpenURL`. Answers 0 after an error.
double UrlOpen(const char* text);
