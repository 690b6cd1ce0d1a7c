#pragma once

#include <string>

// Builds the fixture package tests/packages/NAME and plays it in a child process as
// `kestle -game PACKAGE` does (frames run: no "-headless"), in a scratch folder that also holds
// its saves; answers the exit code and gives everything it printed.
int PlayPackage(const std::string& fixture, std::string* output);
