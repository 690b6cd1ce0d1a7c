#include "support/each_test_alone.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// As long as ctest lets one test run before it stops it.
constexpr unsigned kSecondsPerTest = 1500;

struct Running {
    std::string name;
    int log; // the child's standard output and error, an unlinked file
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

// Every test gtest would run without a filter: disabled ones are left out, as they are there.
std::vector<std::string> AllTests() {
    std::vector<std::string> names;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        const std::string suiteName = suite.name();
        if (suiteName.rfind("DISABLED_", 0) == 0 || suiteName.find("/DISABLED_") != std::string::npos) continue;
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const std::string name = suite.GetTestInfo(t)->name();
            if (name.rfind("DISABLED_", 0) == 0) continue;
            names.push_back(suiteName + "." + name);
        }
    }
    return names;
}

std::string ReadLog(int log) {
    std::string text;
    char buffer[4096];
    ssize_t got;
    if (lseek(log, 0, SEEK_SET) != 0) return text;
    while ((got = read(log, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
    return text;
}

int OpenLog() {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kestle-test-alone.XXXXXX";
    int log = mkostemp(path.data(), O_CLOEXEC);
    if (log >= 0) unlink(path.c_str());
    return log;
}

// In the child: the one test, then the process ends as main would have ended it.
[[noreturn]] void RunOne(const std::string& name, int log) {
    dup2(log, 1);
    dup2(log, 2);
    close(log);
    alarm(kSecondsPerTest);
    GTEST_FLAG_SET(filter, name);
    std::exit(RUN_ALL_TESTS());
}

// A child passed when it ended normally with 0 and its one test ran (or was skipped by the test
// itself): a test that ends the process early with 0 has not passed.
bool Passed(int status, const std::string& output) {
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    return output.find("[  PASSED  ] 1 test.") != std::string::npos ||
           output.find("[  SKIPPED ] 1 test,") != std::string::npos;
}

std::string Ending(int status) {
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGALRM ? "stopped after " + std::to_string(kSecondsPerTest) + " s"
                                           : "signal " + std::to_string(WTERMSIG(status));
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
    const int threads = ThreadCount();
    if (threads != 1) {
        std::fprintf(stderr, "each test alone: the process has %d threads before any test; it cannot fork\n",
                     threads);
        return 1;
    }
    const std::vector<std::string> names = AllTests();
    std::map<pid_t, Running> running;
    std::vector<std::string> failed;
    size_t next = 0;
    while (next < names.size() || !running.empty()) {
        while (next < names.size() && static_cast<int>(running.size()) < jobs) {
            const std::string& name = names[next++];
            const int log = OpenLog();
            if (log < 0) {
                std::perror("each test alone: a log file");
                failed.push_back(name);
                continue;
            }
            std::fflush(stdout);
            std::fflush(stderr);
            const pid_t child = fork();
            if (child == 0) RunOne(name, log);
            if (child < 0) {
                std::perror("each test alone: fork");
                close(log);
                failed.push_back(name);
                continue;
            }
            running[child] = Running{name, log};
        }
        if (running.empty()) break;
        int status = 0;
        const pid_t ended = waitpid(-1, &status, 0);
        auto found = running.find(ended);
        if (found == running.end()) continue;
        const std::string output = ReadLog(found->second.log);
        close(found->second.log);
        if (!Passed(status, output)) {
            std::printf("[ ALONE FAILED ] %s (%s)\n%s\n", found->second.name.c_str(), Ending(status).c_str(),
                        output.c_str());
            failed.push_back(found->second.name);
        }
        running.erase(found);
    }
    std::printf("[ ALONE ] %zu tests, each alone in its own process: %zu passed, %zu failed\n", names.size(),
                names.size() - failed.size(), failed.size());
    for (const std::string& name : failed) std::printf("[ ALONE FAILED ] %s\n", name.c_str());
    return failed.empty() ? 0 : 1;
}
