/*
 * Starts Xvfb as a child process, learns its display number through a pipe, and looks for windows
 * by running xdotool in a shell. An m_server of 0 means there is no child to end, and an empty
 * m_display that no number was received. End resets the first but keeps the name.
 */
#include "support/virtual_display.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

extern char** environ;

VirtualDisplay::VirtualDisplay(int width, int height) {
    int fds[2];
    if (access("/usr/bin/Xvfb", X_OK) != 0 || pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const char* argv[] = {"Xvfb",      "-displayfd", fd.c_str(), "-screen",  "0", screen.c_str(),
                          "-nolisten", "tcp",        "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The child keeps the write end under the same number, which is the one passed with
    // -displayfd.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t server = 0;
    if (posix_spawn(&server, "/usr/bin/Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) == 0)
        m_server = server;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go, or a server that dies without writing would
    // leave the read below waiting for ever.
    close(fds[1]);
    // The server writes the number and then a newline, separately; the pipe stays open until both
    // have arrived, or the server takes the closed pipe for a fatal error.
    std::string number;
    char c;
    while (m_server != 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) m_display = ":" + number;
}

VirtualDisplay::~VirtualDisplay() { End(); }

void VirtualDisplay::End() {
    // Lets the destructor run after an explicit End without signalling a process already reaped.
    if (m_server == 0) return;
    kill(m_server, SIGTERM);
    // Waits until the server has really gone, and leaves no zombie behind.
    waitpid(m_server, nullptr, 0);
    m_server = 0;
}

std::vector<std::string> VirtualDisplay::WindowsNamed(const std::string& name) const {
    std::vector<std::string> found;
    if (m_display.empty()) return found;
    const std::string xdotool = "DISPLAY=" + m_display + " /usr/bin/xdotool ";
    const std::string command = "for w in $(" + xdotool + "search --class '' 2>/dev/null); do [ \"$(" + xdotool +
                                "getwindowname $w 2>/dev/null)\" = '" + name + "' ] && echo $w; done";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[64];
        while (fgets(line, sizeof line, pipe) != nullptr) {
            std::string id = line;
            while (!id.empty() && id.back() == '\n') id.pop_back();
            if (!id.empty()) found.push_back(id);
        }
        pclose(pipe);
    }
    return found;
}

std::string VirtualDisplay::WaitForWindowNamed(const std::string& name, const std::function<bool()>& waiting,
                                               int guardSeconds) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(guardSeconds);
    for (;;) {
        const std::vector<std::string> found = WindowsNamed(name);
        if (!found.empty()) return found.front();
        // Tested after the search, so that a window already there is still found when the program
        // has ended or the guard is 0.
        if (!waiting() || std::chrono::steady_clock::now() >= until) return "";
        usleep(50'000);
    }
}
