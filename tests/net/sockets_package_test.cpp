#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/loopback_net.h"
#include "support/play_package.h"

namespace {

// A game with a raw server and a socket of its own on loopback: the networking events reach its
// object's event, which reads async_load's keys.
TEST(SocketsPackage, TheNetworkingEventsReachTheGamesObject) {
    int32_t port;
    {
        LoopbackListener probe;
        port = probe.Port();
    }
    PlayRun run;
    run.source = "tests/packages/sockets.kpk";
    run.arguments = {std::to_string(port)};
    std::string output;
    EXPECT_EQ(PlayPackage(run, &output), 0);
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("connect", 0) == 0 || line.rfind("net", 0) == 0) lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"connect 0", "net type 1", "net type 3 size 5 ip 127.0.0.1"})) << output;
}

} // namespace
