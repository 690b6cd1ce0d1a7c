// kestle-debug: a debugger for a game built with debugging (see `usage` below).
//
// With commands (-e, -x or standard input) it runs them one a line, in order, and ends at their
// end or at "quit": exit code 0 when every command did what it said, 1 when one failed (each
// failure is told on standard error; the commands after it still run). The old form,
// "kestle-debug PORT [SECONDS [SCRIPT]]", attaches, starts the game (with one breakpoint on the
// script's first instruction when a script is named) and stays attached until the game closes
// the connection.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "debug_client/debug_commands.h"

namespace {

const char* const kUsage =
    "usage: kestle-debug [-e COMMAND]... [-x FILE]   the commands of the options, then of FILE, else of standard input\n"
    "       kestle-debug PORT [SECONDS [SCRIPT]]     attach, start the game (with a breakpoint on SCRIPT)\n"
    "                                                and stay attached until the game ends\n"
    "commands:\n";

bool AllDigits(const char* text) {
    if (*text == '\0') return false;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') return false;
    }
    return true;
}

int StayAttached(int argc, char** argv) {
    const int32_t port = std::atoi(argv[1]);
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    if (port <= 0 || port > 65535 || seconds <= 0 || argc > 4) {
        std::fprintf(stderr, "kestle-debug: bad port or seconds\n%s", kUsage);
        return 2;
    }
    debugclient::DebugClient client;
    std::string error;
    if (!client.Attach(port, seconds * 1000, &error)) {
        std::fprintf(stderr, "kestle-debug: %s\n", error.c_str());
        return 1;
    }
    const bool sent = argc > 3 ? client.SendBreakpointOnScript(argv[3], seconds * 1000) : client.SendEmptyBreakpoints();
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

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && AllDigits(argv[1])) return StayAttached(argc, argv);
    std::vector<std::string> commands;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const bool last = i + 1 >= argc;
        if (std::strcmp(argv[i], "-e") == 0 && !last) {
            commands.emplace_back(argv[++i]);
        } else if (std::strcmp(argv[i], "-x") == 0 && !last && file.empty()) {
            file = argv[++i];
        } else {
            const bool help = std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
            std::fprintf(help ? stdout : stderr, "%s%s", kUsage, debugclient::CommandLine::kHelp);
            return help ? 0 : 2;
        }
    }
    std::ifstream script;
    if (!file.empty()) {
        script.open(file);
        if (!script) {
            std::fprintf(stderr, "kestle-debug: cannot read %s\n", file.c_str());
            return 2;
        }
    }
    debugclient::CommandLine commandLine(std::cout, std::cerr);
    bool failed = false;
    auto run = [&](const std::string& line) {
        failed = !commandLine.Run(line) || failed;
        std::cout.flush();
        return !commandLine.Quitting();
    };
    for (const std::string& command : commands) {
        if (!run(command)) return failed ? 1 : 0;
    }
    if (!commands.empty() && file.empty()) return failed ? 1 : 0;
    std::istream& input = file.empty() ? std::cin : script;
    const bool prompt = file.empty() && isatty(STDIN_FILENO) != 0;
    for (std::string line;;) {
        if (prompt) std::cout << "(kestle-debug) " << std::flush;
        if (!std::getline(input, line) || !run(line)) break;
    }
    return failed ? 1 : 0;
}
