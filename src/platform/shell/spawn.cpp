#include <cerrno>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/shell/shell.h"

extern char** environ;

namespace {

void* WaitForChild(void* arg) {
    pid_t pid = static_cast<pid_t>(reinterpret_cast<intptr_t>(arg));
    while (waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
    }
    return nullptr;
}

} // namespace

int Shell_Spawn(const char* const* argv, const char* workingFolder) {
    if (argv == nullptr || argv[0] == nullptr || argv[0][0] == '\0') return -1;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    bool ready = posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    if (ready && workingFolder != nullptr && workingFolder[0] != '\0')
        ready = posix_spawn_file_actions_addchdir_np(&actions, workingFolder) == 0;
    pid_t pid = -1;
    if (ready && posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

bool Shell_HasExited(int pid) {
    if (pid <= 0) return true;
    int status = 0;
    pid_t result;
    do {
        result = waitpid(pid, &status, WNOHANG);
    } while (result == -1 && errno == EINTR);
    // -1 (no such child) also means there is nothing left to wait for.
    return result != 0;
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
