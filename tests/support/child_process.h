#pragma once

#include <functional>
#include <string>
#include <vector>

// Runs a body in a forked copy of the test process with its standard output and error gathered
// into `output`, for bodies that end the process themselves. The answer is the child's exit code
// (0 when the body returns), or -1 when it did not exit normally; `signal`, when given, receives the
// signal that ended the child (0 when it exited).
int RunInChildProcessWithOutput(const std::function<void()>& body, std::string* output, int* signal = nullptr);

// A body that runs in a fresh copy of the suite's program, started again with exec, so that
// nothing of the test process (SDL's video part, a window, a GL context, threads) reaches it, as
// a forked copy would carry it. Bodies are registered by name at static initialisation; the body
// answers the child's exit code.
using FreshChildBody = int (*)();
bool RegisterFreshChild(const char* name, FreshChildBody body);
// Starts the suite's program on the named body, with the settings "NAME=value" (or "NAME=" to
// remove one) over the test's environment and its standard error into `errorPath`; answers the
// child's process id, or -1 when it cannot be started.
int StartFreshChild(const char* name, const std::vector<std::string>& environment, const std::string& errorPath);
// For the suites' main: when the arguments ask for a registered body, runs it and answers true
// with its exit code in `exitCode`.
bool RunFreshChildFromArguments(int argc, char** argv, int* exitCode);

// The first argument (the program's name as it was started) of every process below `pid`, its
// children's children included, as /proc shows them at the call.
std::vector<std::string> DescendantProgramNames(int pid);
