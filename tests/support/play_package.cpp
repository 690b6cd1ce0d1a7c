/*
 * Builds a package, writes it with its side files into a scratch folder and spawns the program on
 * it, with its output going to a file there. Waiting, polling and killing all end in one reaping
 * of the child, recorded by m_ended; after that its process id is no longer signalled or waited
 * for. When the build or the spawn fails, the process id stays 0 and the methods treat the game as
 * never started.
 */
#include "play_package.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "package_fixture.h"
#include "packbuilder/source.h"
#include "program_run.h"

PlayedPackage::PlayedPackage(const PlayRun& run) {
    if (run.folder == nullptr) m_ownFolder = std::make_unique<ScratchDir>();
    m_folder = run.folder != nullptr ? run.folder : m_ownFolder.get();
    // From the file, so that the images and sounds it names by path are found beside it.
    packbuilder::BuildResult ownBuild;
    if (run.built == nullptr)
        ownBuild = run.sourceText.empty() ? packbuilder::BuildFromFile(SourcePath(run.source))
                                          : packbuilder::BuildFromSource(run.sourceText);
    const packbuilder::BuildResult& built = run.built != nullptr ? *run.built : ownBuild;
    EXPECT_TRUE(built.Ok()) << run.source << ": " << built.error;
    if (!built.Ok()) return;
    const std::string package = m_folder->Write("data.win", std::string(built.bytes.begin(), built.bytes.end()));
    // The debug-symbol file beside it, as kestle-pack writes it.
    if (!built.debugBytes.empty()) m_folder->Write("data.cvdebug", std::string(built.debugBytes.begin(), built.debugBytes.end()));
    for (const auto& [group, bytes] : built.audioGroupFiles)
        m_folder->Write("audiogroup" + std::to_string(group) + ".dat", std::string(bytes.begin(), bytes.end()));
    for (const auto& [name, bytes] : run.bundleFiles) m_folder->Write(name, bytes);
    m_outputPath = m_folder->Path() + "/output.txt";

    std::vector<std::string> arguments = {BinaryPath(run.program)};
    arguments.insert(arguments.end(), run.leadingArguments.begin(), run.leadingArguments.end());
    arguments.push_back("-game");
    arguments.push_back(package);
    arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
    std::vector<std::string> settings = {"SDL_VIDEODRIVER=offscreen", "XDG_DATA_HOME=" + m_folder->Path()};
    settings.insert(settings.end(), run.environment.begin(), run.environment.end());
    std::vector<std::string> environment = EnvironmentWith(settings);
    std::vector<char*> argv = ExecPointers(arguments);
    std::vector<char*> envp = ExecPointers(environment);

    std::fflush(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is opened first and then copied to 2, so both streams share one file offset and
    // neither overwrites the other's text.
    posix_spawn_file_actions_addopen(&actions, 1, m_outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    const int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, hence strerror on its result and not on errno.
    EXPECT_EQ(failed, 0) << "cannot start " << argv[0] << ": " << std::strerror(failed);
    if (failed == 0) m_process = child;
    // One deadline for the whole run, counted from the start: 120 s gives 120000 ms, times the
    // slowdown factor. Waiting for output uses it up too.
    m_deadline = MonotonicMilliseconds() + 1000LL * run.timeoutSeconds * kSanitizerSlowdown;
}

PlayedPackage::~PlayedPackage() {
    if (m_process <= 0 || m_ended) return;
    kill(m_process, SIGKILL);
    Reap(true);
}

// Collects the child's status and peak memory if it has ended, or waits for that end when `block`
// is set. A child can be collected only once, so later calls answer from m_ended.
bool PlayedPackage::Reap(bool block) {
    if (m_ended) return true;
    int status = 0;
    rusage usage{};
    const pid_t got = wait4(m_process, &status, block ? 0 : WNOHANG, &usage);
    if (got != m_process) return false;
    m_peakKilobytes = usage.ru_maxrss;
    Ended(status);
    return true;
}

void PlayedPackage::Ended(int status) {
    m_ended = true;
    // A game ended by a signal has no exit code and gives -1.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string PlayedPackage::Output() const { return m_outputPath.empty() ? std::string() : m_folder->Read("output.txt"); }

bool PlayedPackage::WaitForOutput(const std::string& text, size_t from, int timeoutSeconds) {
    // The caller's timeout can shorten the wait but not carry it past the run's deadline.
    const long long until = std::min(m_deadline, MonotonicMilliseconds() + 1000LL * timeoutSeconds);
    auto found = [&] {
        const std::string output = Output();
        return output.size() >= from && output.find(text, from) != std::string::npos;
    };
    while (m_process > 0) {
        if (found()) return true;
        // The output is searched once more here, because the game may have written the text
        // between the last search and its end.
        if (Reap(false) || MonotonicMilliseconds() >= until) return found();
        usleep(20'000);
    }
    return false;
}

int PlayedPackage::Wait() {
    if (m_process <= 0) return -1;
    if (!m_ended) {
        int status = 0;
        rusage usage{};
        // A true answer means the child is already collected, so its status and usage are recorded
        // here and not through Reap, which would find no child left.
        if (!WaitForChild(m_process, m_deadline, &status, &usage)) {
            kill(m_process, SIGKILL);
            Reap(true);
            ADD_FAILURE() << "the game ran out of its time and was killed; it printed:\n" << Output();
            return -1;
        }
        m_peakKilobytes = usage.ru_maxrss;
        Ended(status);
    }
    return m_status;
}

void PlayedPackage::Kill() {
    if (m_process <= 0 || m_ended) return;
    kill(m_process, SIGKILL);
    Reap(true);
}

void PlayedPackage::Signal(int number) {
    // Until it is reaped, an ended child keeps its process id, so the signal cannot reach an
    // unrelated process that was given the same number.
    if (m_process > 0 && !m_ended) kill(m_process, number);
}

int PlayPackage(const PlayRun& run, std::string* output) {
    PlayedPackage played(run);
    const int status = played.Wait();
    *output = played.Output();
    return status;
}

int PlayPackage(const std::string& fixture, std::string* output) {
    PlayRun run;
    run.source = "tests/packages/" + fixture;
    return PlayPackage(run, output);
}

std::vector<std::string> MeasuredMemoryEnvironment() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The test's own options are kept and the quarantine setting goes last, where it overrides an
    // earlier one: "detect_leaks=0" becomes "ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=0".
    return {"KESTLE_GC_TORTURE=0", "KESTLE_GC_VERIFY=0",
            std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "quarantine_size_mb=0"};
}
