// kestle-debug PORT [SECONDS [SCRIPT]]: attaches to a game's debugger server on 127.0.0.1:PORT
// (waiting up to SECONDS, default 30, for it to open), sends the empty breakpoint list (or, with
// SCRIPT, one breakpoint on that script's first instruction) and resume, so that a game waiting
// for its debugger runs, and stays attached until the game closes the connection. Exit code 0
// when it attached, 1 when it could not.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "debug_client/debug_client.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kestle-debug PORT [SECONDS [SCRIPT]]\n");
        return 2;
    }
    const int32_t port = std::atoi(argv[1]);
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    if (port <= 0 || port > 65535 || seconds <= 0) {
        std::fprintf(stderr, "kestle-debug: bad port or seconds\n");
        return 2;
    }
    debugclient::DebugClient client;
    std::string error;
    if (!client.Attach(port, seconds * 1000, &error)) {
        std::fprintf(stderr, "kestle-debug: %s\n", error.c_str());
        return 1;
    }
    const bool sent = argc > 3 ? client.SendBreakpointOnScriptAndResume(argv[3], seconds * 1000)
                               : client.SendEmptyBreakpointsAndResume();
    if (!sent) {
        std::fprintf(stderr, "kestle-debug: the game closed the connection or does not name the script\n");
        return 1;
    }
    std::printf("kestle-debug: attached to 127.0.0.1:%d\n", port);
    std::fflush(stdout);
    while (!client.WaitForClose(1000)) {
    }
    std::printf("kestle-debug: the game closed the connection\n");
    return 0;
}
