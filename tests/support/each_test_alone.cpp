#include "support/each_test_alone.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/suite_part.h"

namespace {

using Clock = std::chrono::steady_clock;

// As long as ctest lets one test run before it stops it, unless KESTLE_TEST_TIMEOUT says otherwise.
constexpr long kDefaultSecondsPerTest = 1500;

long SecondsPerTest() {
    const char* text = std::getenv("KESTLE_TEST_TIMEOUT");
    const long seconds = text != nullptr ? std::atol(text) : 0;
    return seconds > 0 ? seconds : kDefaultSecondsPerTest;
}

struct Running {
    std::string name;
    int log; // the child's standard output and error, an unlinked file
    Clock::time_point deadline;
    bool stopped = false; // killed at its deadline
};

// Forking is only sound while this is the process's one thread.
int ThreadCount() {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return -1;
    int count = 0;
    while (dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
    return count;
}

// The GL driver a context loads (Mesa's, for llvmpipe as for hardware), when one is in this
// process: a child forked from it would share that context's state and threads.
std::string LoadedGlDriver() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const size_t slash = line.rfind('/');
        if (slash == std::string::npos) continue;
        const std::string file = line.substr(slash + 1);
        if (file.find("_dri.so") != std::string::npos || file.rfind("libgallium", 0) == 0 ||
            file.rfind("libGLX_mesa", 0) == 0 || file.rfind("libEGL_mesa", 0) == 0)
            return file;
    }
    return "";
}

// Every test of the chosen part (support/suite_part.h) gtest would run without a filter: disabled
// ones are left out, as they are there.
std::vector<std::string> AllTests() {
    std::vector<std::string> names;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        const std::string suiteName = suite.name();
        if (suiteName.rfind("DISABLED_", 0) == 0 || suiteName.find("/DISABLED_") != std::string::npos)
            continue;
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& test = *suite.GetTestInfo(t);
            const std::string name = test.name();
            if (name.rfind("DISABLED_", 0) == 0 || !InChosenSuitePart(test)) continue;
            names.push_back(suiteName + "." + name);
        }
    }
    return names;
}

// The tests in the order they start: longest first by the times of an earlier one-process run of
// the suite (gtest's own "[       OK ] NAME (N ms)" lines in the log KESTLE_ALONE_TIMES names), so
// that no long test starts last and runs on alone while the other slots stand idle; a test that log
// does not time (a new one) counts as the longest. Without the log, registration order.
std::vector<std::string> LongestFirst(std::vector<std::string> names) {
    const char* path = std::getenv("KESTLE_ALONE_TIMES");
    if (path == nullptr || *path == '\0') return names;
    std::ifstream log(path);
    if (!log) return names;
    std::unordered_map<std::string, long> milliseconds;
    std::string line;
    while (std::getline(log, line)) {
        for (const char* result : {"[       OK ] ", "[  FAILED  ] ", "[  SKIPPED ] "}) {
            if (line.rfind(result, 0) != 0) continue;
            const size_t open = line.rfind(" (");
            if (open == std::string::npos || line.compare(line.size() - 4, 4, " ms)") != 0) break;
            milliseconds[line.substr(std::strlen(result), open - std::strlen(result))] =
                std::atol(line.c_str() + open + 2);
            break;
        }
    }
    auto time = [&](const std::string& name) {
        const auto found = milliseconds.find(name);
        return found == milliseconds.end() ? std::numeric_limits<long>::max() : found->second;
    };
    std::stable_sort(names.begin(), names.end(),
                     [&](const std::string& a, const std::string& b) { return time(a) > time(b); });
    return names;
}

// The slots shared with the other suites of one pass: KESTLE_ALONE_TOKENS names a FIFO holding a
// byte per test that may run at once in all of them together, so that a suite's last tests leave
// their idle slots to the next suites instead of the pass waiting on them. A child starts once its
// suite takes a byte, and the byte goes back when the child has been reaped.
class SharedSlots {
public:
    SharedSlots() {
        const char* path = std::getenv("KESTLE_ALONE_TOKENS");
        if (path != nullptr && *path != '\0') {
            fifo_ = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fifo_ < 0) std::perror("each test alone: the shared slots");
        }
    }
    ~SharedSlots() {
        for (; held_ > 0; --held_)
            Give();
        if (fifo_ >= 0) close(fifo_);
    }
    SharedSlots(const SharedSlots&) = delete;
    SharedSlots& operator=(const SharedSlots&) = delete;

    // Without a FIFO every slot is the suite's own.
    bool Take() {
        if (fifo_ < 0) return true;
        char byte;
        if (read(fifo_, &byte, 1) != 1) return false;
        ++held_;
        return true;
    }
    void Release() {
        if (fifo_ < 0 || held_ == 0) return;
        --held_;
        Give();
    }
    // Until a slot may be free (or the time given has passed).
    void Wait(int milliseconds) const {
        if (fifo_ < 0) return;
        pollfd ready{fifo_, POLLIN, 0};
        poll(&ready, 1, milliseconds);
    }
    int Descriptor() const { return fifo_; }

private:
    void Give() {
        while (write(fifo_, "+", 1) < 0 && errno == EINTR) {
        }
    }

    int fifo_ = -1;
    int held_ = 0;
};

std::string ReadLog(int log) {
    std::string text;
    char buffer[4096];
    ssize_t got;
    if (lseek(log, 0, SEEK_SET) != 0) return text;
    while ((got = read(log, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    return text;
}

int OpenLog() {
    const char* tmp = std::getenv("TMPDIR");
    std::string path =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kestle-test-alone.XXXXXX";
    int log = mkostemp(path.data(), O_CLOEXEC);
    if (log >= 0) unlink(path.c_str());
    return log;
}

// In the child: the one test, in a process group of its own (so that what it starts and leaves
// behind can be ended with it), holding none of its siblings' logs, then the process ends with
// main's exit code once its output is out. It ends without the exit handlers: those of the program
// and of its hundred-odd libraries write to pages the child shares with its parent, and copying
// them cost a third of each child's processor time; the suite's one-process runs end through
// them.
[[noreturn]] void RunOne(const std::string& name, int log, const std::map<pid_t, Running>& siblings,
                         int slots) {
    setpgid(0, 0);
    if (slots >= 0) close(slots);
    for (const auto& [pid, sibling] : siblings)
        close(sibling.log);
    dup2(log, 1);
    dup2(log, 2);
    close(log);
    GTEST_FLAG_SET(filter, name);
    const int exitCode = RUN_ALL_TESTS();
    std::fflush(nullptr);
    _exit(exitCode);
}

// A child passed when it ended normally with 0 and its one test ran (or was skipped by the test
// itself): a test that ends the process early with 0 has not passed.
bool Passed(int status, const std::string& output) {
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    return output.find("[  PASSED  ] 1 test.") != std::string::npos ||
           output.find("[  SKIPPED ] 1 test,") != std::string::npos;
}

std::string Ending(int status, const Running& child, long seconds) {
    if (child.stopped) return "stopped after " + std::to_string(seconds) + " s";
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status)) + ", " + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

} // namespace

int EachTestAloneJobs(int argc, char** argv) {
    constexpr const char kFlag[] = "--each-test-alone";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) != 0) continue;
        const char* rest = argv[i] + sizeof kFlag - 1;
        if (*rest == '\0') return 1;
        if (*rest == '=') return std::max(1, std::atoi(rest + 1));
    }
    return 0;
}

int RunEachTestAlone(int jobs) {
    if (jobs < 1) jobs = 1;
    if (const std::string driver = LoadedGlDriver(); !driver.empty()) {
        std::fprintf(stderr, "each test alone: a GL driver (%s) is loaded before any test; it cannot fork\n",
                     driver.c_str());
        return 1;
    }
    if (const int threads = ThreadCount(); threads != 1) {
        std::fprintf(stderr, "each test alone: the process has %d threads before any test; it cannot fork\n",
                     threads);
        return 1;
    }
    const long seconds = SecondsPerTest();
    sigset_t childEnded, before;
    sigemptyset(&childEnded);
    sigaddset(&childEnded, SIGCHLD);
    sigprocmask(SIG_BLOCK, &childEnded, &before);
    const std::vector<std::string> names = LongestFirst(AllTests());
    SharedSlots slots;
    std::map<pid_t, Running> running;
    std::vector<std::string> failed;
    size_t next = 0;
    bool waitingForSlot = false;
    while (next < names.size() || !running.empty()) {
        waitingForSlot = false;
        while (next < names.size() && static_cast<int>(running.size()) < jobs) {
            if (!slots.Take()) {
                waitingForSlot = true;
                break;
            }
            const std::string& name = names[next++];
            const int log = OpenLog();
            if (log < 0) {
                std::perror("each test alone: a log file");
                slots.Release();
                failed.push_back(name);
                continue;
            }
            std::fflush(stdout);
            std::fflush(stderr);
            const pid_t child = fork();
            if (child == 0) {
                sigprocmask(SIG_SETMASK, &before, nullptr);
                RunOne(name, log, running, slots.Descriptor());
            }
            if (child < 0) {
                std::perror("each test alone: fork");
                slots.Release();
                close(log);
                failed.push_back(name);
                continue;
            }
            setpgid(child, child); // as the child does, whichever runs first
            running[child] = Running{name, log, Clock::now() + std::chrono::seconds(seconds)};
        }
        if (running.empty()) {
            if (!waitingForSlot) break;
            slots.Wait(1000);
            continue;
        }
        // A child that has ended stays unreaped until its group is ended, so that its id still
        // names the group.
        siginfo_t info{};
        if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) {
            const Clock::time_point now = Clock::now();
            for (auto& [pid, child] : running) {
                if (child.stopped || now < child.deadline) continue;
                child.stopped = true;
                kill(-pid, SIGKILL);
            }
            // Until a child ends (SIGCHLD, held back for this) or the nearest deadline; a suite
            // waiting for a shared slot looks again soon, since another suite may give one back.
            Clock::time_point wake = now + (waitingForSlot ? std::chrono::milliseconds(20)
                                                           : std::chrono::milliseconds(1000));
            for (const auto& [pid, child] : running)
                if (!child.stopped) wake = std::min(wake, child.deadline);
            const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(wake - now);
            const timespec limit{static_cast<time_t>(wait.count() / 1000000000),
                                 static_cast<long>(wait.count() % 1000000000)};
            sigtimedwait(&childEnded, nullptr, &limit);
            continue;
        }
        const pid_t ended = info.si_pid;
        // Whatever the test started and left running ends with it.
        kill(-ended, SIGKILL);
        int status = 0;
        waitpid(ended, &status, 0);
        auto found = running.find(ended);
        if (found == running.end()) continue;
        slots.Release();
        const std::string output = ReadLog(found->second.log);
        close(found->second.log);
        if (!Passed(status, output)) {
            std::printf("[ ALONE FAILED ] %s (%s)\n%s\n", found->second.name.c_str(),
                        Ending(status, found->second, seconds).c_str(), output.c_str());
            failed.push_back(found->second.name);
        }
        running.erase(found);
    }
    std::printf("[ ALONE ] %zu tests, each alone in its own process: %zu passed, %zu failed\n", names.size(),
                names.size() - failed.size(), failed.size());
    for (const std::string& name : failed)
        std::printf("[ ALONE FAILED ] %s\n", name.c_str());
    return failed.empty() ? 0 : 1;
}
