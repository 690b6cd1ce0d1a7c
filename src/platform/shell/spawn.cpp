/*
 * Starts child processes and collects how they end. Both spawn calls go through SpawnWith, which
 * describes the child's descriptors and folder as posix_spawn file actions. WaitStep serves the
 * polling, waiting and ending calls, and ExitCodeOf turns a raw status into one number. A child
 * can be reaped once, so its owner either polls, waits, ends it or hands it to the detached
 * waiter.
 */
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <initializer_list>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/shell/shell.h"

extern char** environ;

namespace {

// The pid travels inside the pointer value itself, so no memory has to outlive Shell_ReapWhenDone.
void* WaitForChild(void* arg) {
    pid_t pid = static_cast<pid_t>(reinterpret_cast<intptr_t>(arg));
    while (waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
    }
    return nullptr;
}

int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by SIGKILL (9) gives 128 + 9 = 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// One step of waitpid, retried over signals: the child's pid once it has ended, 0 while it runs,
// -1 when there is no such child.
pid_t WaitStep(int pid, int* status, int flags) {
    pid_t result;
    do {
        result = waitpid(pid, status, flags);
    } while (result == -1 && errno == EINTR);
    return result;
}

// A negative write descriptor leaves that stream as the parent has it.
int SpawnWith(const char* const* argv, const char* workingFolder, int outputWriteFd, int errorWriteFd) {
    if (argv == nullptr || argv[0] == nullptr || argv[0][0] == '\0') return -1;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    bool ready = true;
    if (outputWriteFd >= 0) {
        // File actions run in the order they are added, so the dup2 calls must precede the close
        // from 3 upwards, which closes the pipe ends in the child. The copies at 1 and 2 do not
        // inherit close-on-exec and so survive the exec.
        ready = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
                posix_spawn_file_actions_adddup2(&actions, outputWriteFd, 1) == 0;
    }
    if (ready && errorWriteFd >= 0) ready = posix_spawn_file_actions_adddup2(&actions, errorWriteFd, 2) == 0;
    ready = ready && posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    if (ready && workingFolder != nullptr && workingFolder[0] != '\0')
        ready = posix_spawn_file_actions_addchdir_np(&actions, workingFolder) == 0;
    pid_t pid = -1;
    if (ready && posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return ready ? pid : -1;
}

} // namespace

int Shell_Spawn(const char* const* argv, const char* workingFolder) { return SpawnWith(argv, workingFolder, -1, -1); }

int Shell_SpawnWithOutput(const char* const* argv, const char* workingFolder, int* outputFd, int* errorFd) {
    *outputFd = -1;
    if (errorFd != nullptr) *errorFd = -1;
    int output[2];
    int error[2] = {-1, -1};
    if (pipe2(output, O_CLOEXEC) != 0) return -1;
    if (errorFd != nullptr && pipe2(error, O_CLOEXEC) != 0) {
        close(output[0]);
        close(output[1]);
        return -1;
    }
    const int pid = SpawnWith(argv, workingFolder, output[1], error[1]);
    // While the parent holds a write end, the reader would never see end of file after the child
    // exits.
    close(output[1]);
    if (error[1] >= 0) close(error[1]);
    if (pid <= 0) {
        close(output[0]);
        if (error[0] >= 0) close(error[0]);
        return -1;
    }
    // Set on the read ends alone: O_NONBLOCK given to pipe2 would also make the child's writes
    // non-blocking.
    for (int end : {output[0], error[0]})
        if (end >= 0) fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
    *outputFd = output[0];
    if (errorFd != nullptr) *errorFd = error[0];
    return pid;
}

bool Shell_PollExit(int pid, int* exitCode) {
    *exitCode = -1;
    if (pid <= 0) return true;
    int status = 0;
    const pid_t result = WaitStep(pid, &status, WNOHANG);
    if (result == pid) *exitCode = ExitCodeOf(status);
    // A result of -1 counts as ended, with the exit code left at -1; 0 alone means still running.
    return result != 0;
}

int Shell_WaitExit(int pid) {
    if (pid <= 0) return -1;
    int status = 0;
    return WaitStep(pid, &status, 0) == pid ? ExitCodeOf(status) : -1;
}

void Shell_EndChild(int pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    // A second at most for the child to leave by itself, in steps of 10 ms.
    for (int step = 0; step < 100; ++step) {
        // Non-zero means reaped or no such child; going on to SIGKILL then could hit a pid the
        // system has given to another process.
        if (WaitStep(pid, &status, WNOHANG) != 0) return;
        const timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
    kill(pid, SIGKILL);
    // SIGKILL cannot be caught or ignored, so this wait may block.
    WaitStep(pid, &status, 0);
}

// -1 (no such child) also means there is nothing left to wait for.
bool Shell_HasExited(int pid) {
    int exitCode = 0;
    return Shell_PollExit(pid, &exitCode);
}

void Shell_ReapWhenDone(int pid) {
    if (pid <= 0) return;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, 64 * 1024);
    pthread_t waiter;
    if (pthread_create(&waiter, &attributes, WaitForChild, reinterpret_cast<void*>(static_cast<intptr_t>(pid))) != 0)
        waitpid(pid, nullptr, WNOHANG); // no waiter: reap now if it has already ended
    pthread_attr_destroy(&attributes);
}
