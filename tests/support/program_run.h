#pragma once

#include <string>
#include <vector>

#include "platform/sanitizer_build.h"

struct rusage;

// Runs the built `kestle` as a person does from a terminal: started with exec, its standard
// output and standard error kept apart, killed (and the test failed) when its time is up.
// A sanitizer build plays a game several times slower; time limits stretch with it.
#if defined(KESTLE_ADDRESS_SANITIZER) || defined(KESTLE_THREAD_SANITIZER)
inline constexpr long long kSanitizerSlowdown = 3;
#else
inline constexpr long long kSanitizerSlowdown = 1;
#endif

struct ProgramRun {
    // The program, relative to the build tree ("tools/debug_client/kestle-debug").
    std::string program = "kestle";
    std::vector<std::string> arguments; // after the program's own name
    // "NAME=value" settings over the test's environment (SDL_VIDEODRIVER=offscreen and
    // SDL_AUDIODRIVER=dummy are the defaults).
    std::vector<std::string> environment;
    int timeoutSeconds = 60;
};

struct ProgramResult {
    int exitCode = -1; // -1 when it did not exit normally or ran out of time
    std::string output;
    std::string errors;
};

// Runs the run's program (`kestle` unless it names another).
ProgramResult RunKestle(const ProgramRun& run);

// Starts the built `kestle` with the arguments and the settings ("NAME=value", over the test's
// environment and the defaults above), its standard input empty and its standard output and
// error written to stdout.txt and stderr.txt in the folder; the child's pid, or -1 (the test
// failed) when it could not start.
int StartKestle(const std::string& folder, const std::vector<std::string>& arguments,
                const std::vector<std::string>& settings);
// The same for another program of the build tree.
int StartProgram(const std::string& program, const std::string& folder, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& settings);

// The test's environment with the settings "NAME=value" over it, each replacing one of that name.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings);

// The texts as the null-ended pointer array exec takes (pointing into `texts`).
std::vector<char*> ExecPointers(std::vector<std::string>& texts);

// Milliseconds on the monotonic clock, for the time limits of started programs.
long long MonotonicMilliseconds();

// Waits for the child to end, asleep until it does or until the deadline (on the monotonic
// clock, in milliseconds) passes: true and its wait status once it ended and was reaped, false
// (the child still running) when the time ran out. With `usage`, the ended child's resource use
// (its peak resident size among it) is filled in.
bool WaitForChild(int child, long long deadline, int* status, rusage* usage = nullptr);
