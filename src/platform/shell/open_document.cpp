/*
 * Builds an argument array from a stored command prefix plus one target and hands it to
 * Shell_Spawn. The prefix and the wait flag are file-wide state that Shell_SetOpenCommand
 * replaces. Shell_Open then either blocks until the child ends or leaves it to Shell_ReapWhenDone,
 * so a started child has a reaper on both paths.
 */
#include <cerrno>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "platform/shell/shell.h"

namespace {

// The handler's leading arguments; the target is appended as one more.
std::vector<std::string>& OpenCommand() {
    static std::vector<std::string> command{"xdg-open"};
    return command;
}
bool g_waitForHandler = false;

} // namespace

bool Shell_Open(const char* target, const char* workingFolder) {
    if (target == nullptr || target[0] == '\0' || target[0] == '-') return false;
    const std::vector<std::string>& command = OpenCommand();
    std::vector<const char*> argv;
    // Room for the prefix, the target and the closing null: the default prefix needs 1 + 2 = 3
    // entries. The pointers borrow from the stored strings.
    argv.reserve(command.size() + 2);
    for (const std::string& part : command) argv.push_back(part.c_str());
    argv.push_back(target);
    argv.push_back(nullptr);
    int pid = Shell_Spawn(argv.data(), workingFolder);
    if (pid < 0) return false;
    if (g_waitForHandler) {
        while (waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
        }
    } else {
        Shell_ReapWhenDone(pid);
    }
    return true;
}

void Shell_SetOpenCommand(const char* const* commandPrefix, bool wait) {
    std::vector<std::string>& command = OpenCommand();
    command.clear();
    if (commandPrefix == nullptr || commandPrefix[0] == nullptr) {
        command.emplace_back("xdg-open");
        g_waitForHandler = false;
        return;
    }
    for (const char* const* part = commandPrefix; *part != nullptr; ++part) command.emplace_back(*part);
    g_waitForHandler = wait;
}
