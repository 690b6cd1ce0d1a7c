/*
 * Runs test bodies in other processes, by a plain fork or by starting the program again, and lists
 * the processes below a given one. A fresh child takes its body's name in a command-line switch:
 * StartFreshChild writes it, and RunFreshChildFromArguments in the new process looks it up in the
 * map that RegisterFreshChild filled. Both sides therefore need the body registered before main
 * reads its arguments.
 */
#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>

extern char** environ;

namespace {

constexpr const char* kFreshChildSwitch = "--fresh-child=";

// The map is built on first use, so registrations made during other files' static initialisation
// find it ready whatever the order.
std::map<std::string, FreshChildBody>& FreshChildren() {
    static std::map<std::string, FreshChildBody> bodies;
    return bodies;
}

} // namespace

int RunInChildProcessWithOutput(const std::function<void()>& body, std::string* output, int* signal) {
    output->clear();
    if (signal != nullptr) *signal = 0;
    // Text still buffered here would be copied by the fork and printed a second time, into the
    // child's output.
    std::fflush(stdout);
    std::fflush(stderr);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        close(pipeEnds[0]);
        dup2(pipeEnds[1], 1);
        dup2(pipeEnds[1], 2);
        close(pipeEnds[1]);
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        // _exit skips the exit handlers and static destructors copied from the parent, hence the
        // explicit flushes before it.
        _exit(0);
    }
    // The read loop ends only when no write end is open, so the parent's own copy has to be closed
    // first.
    close(pipeEnds[1]);
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) output->append(buffer, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    if (signal != nullptr && WIFSIGNALED(status)) *signal = WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool RegisterFreshChild(const char* name, FreshChildBody body) {
    return FreshChildren().emplace(name, body).second;
}

int StartFreshChild(const char* name, const std::vector<std::string>& environment, const std::string& errorPath) {
    std::vector<std::string> settings;
    for (char** entry = environ; *entry != nullptr; ++entry) settings.emplace_back(*entry);
    for (const std::string& setting : environment) {
        // The prefix keeps its equals sign: "LANG=C" gives "LANG=", which replaces LANG but leaves
        // LANGUAGE alone. A setting no longer than its prefix, such as "LANG=", only removes.
        const std::string prefix = setting.substr(0, setting.find('=') + 1);
        std::erase_if(settings, [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; });
        if (setting.size() > prefix.size()) settings.push_back(setting);
    }
    std::vector<char*> envp;
    for (std::string& setting : settings) envp.push_back(setting.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string request = std::string(kFreshChildSwitch) + name;
    char* argv[] = {program.data(), request.data(), nullptr};

    std::fflush(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = -1;
    const int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? child : -1;
}

bool RunFreshChildFromArguments(int argc, char** argv, int* exitCode) {
    const size_t length = std::strlen(kFreshChildSwitch);
    if (argc != 2 || std::strncmp(argv[1], kFreshChildSwitch, length) != 0) return false;
    const auto found = FreshChildren().find(argv[1] + length);
    *exitCode = found != FreshChildren().end() ? found->second() : 127;
    std::fflush(nullptr);
    return true;
}

// Walks the process tree with a stack, so the names come in no useful order. A process that ends
// during the walk is passed over or leaves an empty name.
std::vector<std::string> DescendantProgramNames(int pid) {
    std::vector<std::string> names;
    std::vector<int> waiting{pid};
    while (!waiting.empty()) {
        const int parent = waiting.back();
        waiting.pop_back();
        const std::string tasks = "/proc/" + std::to_string(parent) + "/task";
        DIR* folder = opendir(tasks.c_str());
        if (folder == nullptr) continue;
        while (const dirent* task = readdir(folder)) {
            if (task->d_name[0] == '.') continue;
            // The kernel lists children under the thread that started them, so every task of the
            // parent is read.
            std::ifstream children(tasks + "/" + task->d_name + "/children");
            for (int child = 0; children >> child;) {
                std::ifstream command("/proc/" + std::to_string(child) + "/cmdline");
                std::string name;
                std::getline(command, name, '\0');
                names.push_back(name);
                waiting.push_back(child);
            }
        }
        closedir(folder);
    }
    return names;
}
