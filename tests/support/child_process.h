#pragma once

#include <functional>
#include <string>

// Runs a body in a forked copy of the test process with its standard output and error gathered
// into `output`, for bodies that end the process themselves. The answer is the child's exit code
// (0 when the body returns), or -1 when it did not exit normally.
int RunInChildProcessWithOutput(const std::function<void()>& body, std::string* output);
