#include "support/virtual_display.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t server = 0;
    if (posix_spawn(&server, "/usr/bin/Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) == 0)
        m_server = server;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    // The server writes the number and then a newline, separately; the pipe stays open until both
    // have arrived, or the server takes the closed pipe for a fatal error.
    std::string number;
    char c;
    while (m_server != 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) m_display = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
    if (m_server == 0) return;
    kill(m_server, SIGTERM);
    waitpid(m_server, nullptr, 0);
}
