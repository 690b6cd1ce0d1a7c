#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "game/start/program_entry.h"
#include "packbuilder/source.h"
#include "support/child_process.h"
#include "support/package_fixture.h"
#include "support/temp_directory.h"

namespace {

void PushFinger(uint32_t type) {
    SDL_Event event{};
    event.type = type;
    event.tfinger.touchId = 1;
    event.tfinger.fingerId = 7;
    event.tfinger.x = 0.25f;
    event.tfinger.y = 0.25f;
    event.tfinger.pressure = 1.0f;
    SDL_PushEvent(&event);
}

// Reads the game's lines as it prints them, copies them to standard error and answers each with
// the next finger event: a finger goes down once the game runs and again after its first tap, and
// comes up in the step after the game saw it go down. Waiting for the game's word keeps every
// press and release in frames of their own however slowly the frames come.
void DriveFingers(int gameOutput) {
    FILE* lines = fdopen(gameOutput, "r");
    if (lines == nullptr) return;
    char line[512];
    while (std::fgets(line, sizeof line, lines) != nullptr) {
        std::fputs(line, stderr);
        const std::string text = line;
        if (text == "ready\n" || text.rfind("tap 1 ", 0) == 0) PushFinger(SDL_FINGERDOWN);
        if (text == "down\n") PushFinger(SDL_FINGERUP);
    }
    std::fclose(lines);
}

// The program plays the package named by KESTLE_GESTURE_GAME with its standard output going
// through the finger driver.
int PlayGesturesWithFingers() {
    const char* package = std::getenv("KESTLE_GESTURE_GAME");
    if (package == nullptr) return 2;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return 2;
    std::fflush(stdout);
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[1]);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::thread driver(DriveFingers, pipeEnds[0]);
    std::string game = package;
    std::string program = "kestle", gameSwitch = "-game";
    char* arguments[] = {program.data(), gameSwitch.data(), game.data(), nullptr};
    const int code = Kestle_Main(3, arguments);
    std::fflush(stdout);
    close(STDOUT_FILENO); // the driver reads to the end
    driver.join();
    return code;
}
[[maybe_unused]] const bool kGestureChild = RegisterFreshChild("gestures-package", PlayGesturesWithFingers);

// Finger events pushed into SDL's queue reach the game through its window as touch 1: a tap, then
// a second one on the same spot, which counts two and is a double tap. Positions are a quarter of
// the 480 x 320 window, in the window and in the room alike (the room has no views).
TEST(GesturesPackage, FingerEventsThroughTheWindowBecomeTapsAndADoubleTap) {
    TempDirectory folder;
    packbuilder::BuildResult built = packbuilder::BuildFromFile(SourcePath("tests/packages/gestures.kpk"));
    ASSERT_TRUE(built.Ok()) << built.error;
    const std::string package = folder.File("data.win");
    {
        std::ofstream file(package, std::ios::binary);
        file.write(reinterpret_cast<const char*>(built.bytes.data()), static_cast<std::streamsize>(built.bytes.size()));
    }
    const std::string output = folder.File("output.txt");
    const pid_t child = StartFreshChild(
        "gestures-package",
        {"KESTLE_GESTURE_GAME=" + package, "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "DISPLAY=",
         "WAYLAND_DISPLAY="},
        output);
    ASSERT_GT(child, 0);
    int status = 0;
    bool ended = false;
    for (int attempt = 0; attempt < 1200 && !ended; ++attempt) {
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended) usleep(50'000);
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    const std::string text = ReadFileText(output);
    ASSERT_TRUE(ended) << "the game did not end within a minute:\n" << text;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    const std::string expected = "ready\ndown\ntap 1 120,80 120,80\nup -1\ndown\ntap 2 120,80 120,80\ndoubletap 120,80\n";
    std::string seen;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        for (const char* head : {"ready", "down", "up", "tap ", "doubletap "})
            if (line.rfind(head, 0) == 0) {
                seen += line + "\n";
                break;
            }
        start = end + 1;
    }
    EXPECT_EQ(seen, expected) << text;
}

} // namespace
