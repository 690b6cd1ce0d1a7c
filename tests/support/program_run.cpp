/*
 * Starts programs of the build tree as child processes, waits for them against a deadline and
 * collects what they wrote. RunKestle is the whole path: StartProgram spawns the child with its
 * output sent to files in a scratch folder, WaitForChild reaps it or gives up, and the files are
 * read back once the child is gone. A caller that uses StartProgram or StartKestle itself must do
 * its own waiting, killing and reaping.
 */
#include "program_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "external_tools.h"
#include "package_fixture.h"

extern char** environ;

long long MonotonicMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool WaitForChild(int child, long long deadline, int* status, rusage* usage) {
    // A descriptor that turns readable as the child ends, so that a suite which plays hundreds of
    // games does not wake a hundred times a second to look at each. Where the kernel gives none,
    // a short sleep between looks.
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    bool reaped = false;
    for (;;) {
        // Looking comes before the deadline check, so a child that has already ended is reaped
        // even when the time has run out.
        if (wait4(child, status, WNOHANG, usage) == child) {
            reaped = true;
            break;
        }
        const long long left = deadline - MonotonicMilliseconds();
        if (left <= 0) break;
        if (ended >= 0) {
            pollfd wait = {ended, POLLIN, 0};
            // The result of poll is not needed, as wait4 decides on the next round. The cap of one
            // second also keeps the value within an int.
            poll(&wait, 1, static_cast<int>(std::min(left, 1000LL)));
        } else {
            usleep(10'000);
        }
    }
    if (ended >= 0) close(ended);
    return reaped;
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) result.emplace_back(*entry);
    for (const std::string& setting : settings) {
        // The '=' stays part of the name, so that setting "HOME=/x" removes "HOME=/root" but
        // leaves "HOMEPAGE=y" alone.
        const std::string name = setting.substr(0, setting.find('=') + 1);
        std::erase_if(result, [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
        result.push_back(setting);
    }
    return result;
}

std::vector<char*> ExecPointers(std::vector<std::string>& texts) {
    // The pointers hold only while the strings are neither changed nor destroyed, so the vector
    // must outlive the spawn call.
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

int StartKestle(const std::string& folder, const std::vector<std::string>& arguments,
                const std::vector<std::string>& settings) {
    return StartProgram("kestle", folder, arguments, settings);
}

int StartProgram(const std::string& program, const std::string& folder, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& settings) {
    std::vector<std::string> command = {BinaryPath(program)};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<std::string> defaults = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy",
                                         "XDG_DATA_HOME=" + folder};
    // The caller's settings go after the defaults: EnvironmentWith lets a later setting replace an
    // earlier one of the same name, so a test can choose another SDL_VIDEODRIVER.
    defaults.insert(defaults.end(), settings.begin(), settings.end());
    std::vector<std::string> environment = EnvironmentWith(defaults);
    std::vector<char*> argv = ExecPointers(command);
    std::vector<char*> envp = ExecPointers(environment);

    std::fflush(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (folder + "/stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (folder + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    // posix_spawn returns the error number itself, which is why strerror gets the result and not
    // errno.
    const int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(failed, 0) << "cannot start " << argv[0] << ": " << std::strerror(failed);
    return failed == 0 ? child : -1;
}

ProgramResult RunKestle(const ProgramRun& run) {
    ScratchDir folder;
    const pid_t child = StartProgram(run.program, folder.Path(), run.arguments, run.environment);
    ProgramResult result;
    // StartProgram has already failed the test; the result keeps its exit code of -1 and empty
    // texts.
    if (child < 0) return result;
    // The default of 60 seconds gives 60000 ms, or 180000 ms in a build where the slowdown is 3.
    const long long deadline = MonotonicMilliseconds() + 1000LL * run.timeoutSeconds * kSanitizerSlowdown;
    int status = 0;
    if (WaitForChild(child, deadline, &status)) {
        // A child ended by a signal has no exit code and reports -1.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
        kill(child, SIGKILL);
        // The killed child still has to be reaped, and the wait also ensures that it writes
        // nothing more before the files are read.
        waitpid(child, &status, 0);
        ADD_FAILURE() << run.program << " ran out of its time and was killed";
    }
    result.output = folder.Read("stdout.txt");
    result.errors = folder.Read("stderr.txt");
    return result;
}
