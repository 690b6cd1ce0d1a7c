#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "external_tools.h"

namespace packbuilder {
struct BuildResult;
}

// Plays a game package as `kestle -game PACKAGE` does (frames run: no "-headless"): the package is
// built from its text source into a scratch folder (which also holds its saves, its debug-symbol
// file when its source has a debug section, and any extra files of its bundle), and the built `kestle` program runs it as a process of its own, started with
// exec, so that no window, GL context or state of the test process reaches it, and a game that
// hangs is killed when its time is up and fails the test.

struct PlayRun {
    // The program that plays it, built beside the suites (relative to the build tree).
    std::string program = "kestle";
    // The package's source, relative to the source tree: "tests/packages/x.kpk", "examples/...".
    std::string source;
    // When not empty, the package's source text itself, played in place of the file's (`source`
    // then only names it): a fixture changed by the test.
    std::string sourceText;
    // Files placed beside data.win (name, bytes), for packages that read their bundle.
    std::vector<std::pair<std::string, std::string>> bundleFiles;
    // Arguments before "-game PACKAGE" (those that hold only while no package is known yet).
    std::vector<std::string> leadingArguments;
    // Arguments after "-game PACKAGE".
    std::vector<std::string> arguments;
    // "NAME=value" settings of the environment, over the test's own and over the run's defaults:
    // SDL_VIDEODRIVER=offscreen and XDG_DATA_HOME the scratch folder (so that saves stay there).
    std::vector<std::string> environment;
    // When not null, the package already built from `source` (or `sourceText`), played as it is:
    // for a test that plays one package several times.
    const packbuilder::BuildResult* built = nullptr;
    // The scratch folder to use; a fresh one of the run's own when null.
    const ScratchDir* folder = nullptr;
    int timeoutSeconds = 120;
};

// A package being played; the process is killed and waited for when the object goes.
class PlayedPackage {
public:
    explicit PlayedPackage(const PlayRun& run);
    ~PlayedPackage();
    PlayedPackage(const PlayedPackage&) = delete;
    PlayedPackage& operator=(const PlayedPackage&) = delete;

    bool Started() const { return m_process > 0; }
    // Whether the game still runs (it is reaped once it ended).
    bool Running() { return m_process > 0 && !Reap(false); }
    int ProcessId() const { return m_process; }
    // Everything the game wrote so far, standard output and error together.
    std::string Output() const;
    // Waits until the output holds the text at or after `from` (true), or the game ended or the
    // time is up (false).
    bool WaitForOutput(const std::string& text, size_t from = 0, int timeoutSeconds = 30);
    // Waits for the game to end: its exit code, or -1 when it did not exit normally or its time
    // ran out (it is killed then, and the test fails).
    int Wait();
    // Ends the game at once (SIGKILL) and waits for it.
    void Kill();
    // Sends the game the signal (SIGTERM, SIGINT), if it still runs; Wait() gives what it did.
    void Signal(int number);
    // The game's peak resident size in kilobytes, once it ended (0 before).
    long PeakResidentKilobytes() const { return m_peakKilobytes; }

private:
    std::unique_ptr<ScratchDir> m_ownFolder;
    const ScratchDir* m_folder;
    std::string m_outputPath;
    int m_process = 0;
    int m_status = -1;
    bool m_ended = false;
    long m_peakKilobytes = 0;
    long long m_deadline = 0; // milliseconds on the monotonic clock
    bool Reap(bool block);
    // Keeps the exit code of the wait status of the game's end.
    void Ended(int status);
};

// Plays the run to its end; answers the exit code and gives everything the game printed.
int PlayPackage(const PlayRun& run, std::string* output);
// The same for the fixture tests/packages/NAME.
int PlayPackage(const std::string& fixture, std::string* output);

// The settings of a run whose memory a test measures: the collector as a game's (no checking
// modes), and a sanitizer build freeing at once (its quarantine would hold what the game freed).
std::vector<std::string> MeasuredMemoryEnvironment();
