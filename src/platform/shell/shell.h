#pragma once

#include <cstddef>

// The desktop shell as the engine sees it: the user's data folders, starting programs and opening
// documents and URLs. Programs start through posix_spawnp with an argument array; nothing here
// ever runs a command interpreter.

// The folder that holds per-user application data: $XDG_DATA_HOME, else ~/.local/share; with
// `roaming`, $XDG_CONFIG_HOME, else ~/.config. Relative variable values are ignored, as the XDG
// rules say. False, with `out` empty, when no folder can be named or it does not fit.
bool Shell_GetUserDataFolder(bool roaming, char* out, size_t outBytes);

// Starts the program argv[0] (searched on PATH when it has no '/') with the argument array argv
// (null-terminated), in `workingFolder` when one is given. The child gets none of our descriptors
// beyond standard input, output and error. Answers the child's process id, or -1 when it could not
// start (missing program or folder).
int Shell_Spawn(const char* const* argv, const char* workingFolder);

// Starts argv as `Shell_Spawn` does, with the child's standard output going into a pipe whose read
// end (non-blocking, closed on exec) is stored in `outputFd`, and its standard error into a second
// one in `errorFd` when that is given (else it keeps ours); the child reads nothing (its standard
// input is /dev/null). Answers the process id, or -1 with no pipe left open.
int Shell_SpawnWithOutput(const char* const* argv, const char* workingFolder, int* outputFd, int* errorFd);

// Whether the child has ended; reaps it when it has. Never blocks.
bool Shell_HasExited(int pid);

// The same, keeping how it ended: its exit code, or 128 plus the signal that ended it.
bool Shell_PollExit(int pid, int* exitCode);

// Waits for the child to end and reaps it; answers its exit code as `Shell_PollExit` gives it.
int Shell_WaitExit(int pid);

// Ends the child (SIGTERM, then SIGKILL when it lingers past a short grace) and reaps it.
void Shell_EndChild(int pid);

// Leaves the child to a small detached waiter that reaps it when it ends, so that no finished
// child lingers.
void Shell_ReapWhenDone(int pid);

// Opens a document or URL with the desktop's handler ("xdg-open", the target as its single
// argument), in `workingFolder` when one is given. A target that starts with '-' would read as an
// option and is refused. True when the handler started.
bool Shell_Open(const char* target, const char* workingFolder);

// Test form: the handler becomes `commandPrefix` (a null-terminated argument array, copied) with
// the target appended, and with `wait` the open returns only after the handler has ended. A null
// prefix restores "xdg-open".
void Shell_SetOpenCommand(const char* const* commandPrefix, bool wait);
