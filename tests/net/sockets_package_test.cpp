#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/loopback_net.h"
#include "support/play_package.h"

namespace {

// Plays the package on ports probed free (`probe` gives them, in the package's order of
// arguments). A port probed free may be taken again before the game binds it (by any process on
// the machine); where the game says it could not bind one, it is played again on others, up to
// three times. The ports and output of the last play.
void PlayOnFreePorts(const char* source, const std::function<std::vector<int32_t>()>& probe,
                     std::vector<int32_t>* ports, std::string* output) {
    const auto aPortWasTaken = [&] {
        return output->find("cannot bind port") != std::string::npos ||
               output->find("Can't bind port") != std::string::npos;
    };
    for (int attempt = 0; attempt < 3 && (attempt == 0 || aPortWasTaken()); ++attempt) {
        *ports = probe();
        PlayRun run;
        run.source = source;
        for (int32_t port : *ports) run.arguments.push_back(std::to_string(port));
        output->clear();
        ASSERT_EQ(PlayPackage(run, output), 0) << *output;
    }
}

// The game's printed lines that tell its networking story, with the ports it was given named and
// the ports and buffer indexes the system chose masked (they differ from run to run).
std::vector<std::string> StoryLines(const std::string& output, int32_t framed, int32_t raw, int32_t udp) {
    static const std::regex kPort(R"re("(port|other_port)": ([0-9]+)\.0)re");
    static const std::regex kBuffer(R"re("buffer": [0-9]+\.0)re");
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("connect ", 0) != 0 && line.rfind("udp ", 0) != 0 && line.rfind("net ", 0) != 0 &&
            line.rfind("data ", 0) != 0) {
            continue;
        }
        std::string named;
        auto from = line.cbegin();
        for (std::sregex_iterator it(line.begin(), line.end(), kPort), end; it != end; ++it) {
            const int32_t port = std::stoi((*it)[2]);
            // The far end of an accepted connection is always a client's own port, which may share
            // its number with the UDP socket's (another protocol's port space).
            const char* name = (*it)[1] == "other_port" ? "PEER"
                               : port == framed         ? "FRAMED"
                               : port == raw            ? "RAW"
                               : port == udp            ? "UDP"
                                                        : "PEER";
            named.append(from, (*it)[0].first).append("\"" + (*it)[1].str() + "\": " + name);
            from = (*it)[0].second;
        }
        named.append(from, line.cend());
        lines.push_back(std::regex_replace(named, kBuffer, "\"buffer\": B"));
    }
    return lines;
}

// Names each server's accepted client after the server: the accept event (type 1) on a server's
// port gives the client's id, which then stands for that client in every line. The clients must
// hold exactly the ids given, in whichever order they were accepted.
void NameAcceptedClients(std::vector<std::string>& lines, const std::vector<std::pair<std::string, std::string>>& servers,
                         std::vector<int> ids) {
    static const std::regex kAccept(R"re("port": ([A-Z]+), "socket": ([0-9]+)\.0, .*"type": 1\.0)re");
    std::vector<std::pair<std::string, std::string>> names;  // id as printed, name
    for (const std::string& line : lines) {
        std::smatch m;
        if (!std::regex_search(line, m, kAccept)) continue;
        for (const auto& [port, name] : servers) {
            if (m[1] == port) names.emplace_back(m[2].str(), name);
        }
    }
    std::vector<int> seen;
    for (const auto& [id, name] : names) seen.push_back(std::stoi(id));
    std::sort(seen.begin(), seen.end());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(seen, ids) << "the accepted clients' ids";
    for (std::string& line : lines) {
        for (const auto& [id, name] : names) {
            line = std::regex_replace(line, std::regex("\"(socket|id)\": " + id + "\\.0"), "\"$1\": " + name);
            const std::string data = "data " + id + " ";
            if (line.rfind(data, 0) == 0) line = "data " + name + " " + line.substr(data.size());
        }
    }
}

// A game with a framed server, a raw server and a UDP socket, and sockets of its own connected to
// them (one asynchronously): every event's map as the game's object reads it from async_load, and
// the texts its data events' buffers bring. The order of events between the three exchanges
// depends on when the kernel hands bytes over, so they are compared as a whole, after the create
// event's three answers.
TEST(SocketsPackage, FramedRawAndDatagramExchangesReachTheGamesObject) {
    std::vector<int32_t> ports;
    std::string output;
    ASSERT_NO_FATAL_FAILURE(PlayOnFreePorts(
        "tests/packages/sockets.kpk",
        [] {
            LoopbackListener first;
            LoopbackListener second;
            LoopbackDatagrams third;
            return std::vector<int32_t>{first.Port(), second.Port(), third.Port()};
        },
        &ports, &output));
    const int32_t framed = ports[0], raw = ports[1], udp = ports[2];
    std::vector<std::string> lines = StoryLines(output, framed, raw, udp);
    // Ids: servers 0 and 1, the UDP socket 2, the asynchronous socket 3, the raw socket 4, the
    // datagram sender 5, then the two servers' clients 6 and 7, in the order the servers accept
    // them: the kernel may finish the asynchronous connect's handshake after the raw one's, so
    // each client is named by the server that accepted it.
    NameAcceptedClients(lines, {{"FRAMED", "FRAMED_CLIENT"}, {"RAW", "RAW_CLIENT"}}, {6, 7});
    const std::vector<std::string> start = {"connect async 3", "connect raw 0", "udp sent 17"};
    ASSERT_GE(lines.size(), start.size()) << output;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), start) << output;
    std::vector<std::string> events(lines.begin() + 3, lines.end());
    std::vector<std::string> expected = {
        // the raw server's client at accept, then raw bytes both ways
        R"(net { "port": RAW, "socket": RAW_CLIENT, "id": 1.0, "ip": "127.0.0.1", "type": 1.0, "other_port": PEER })",
        R"(net { "buffer": B, "port": RAW, "size": 10.0, "id": 4.0, "ip": "127.0.0.1", "type": 3.0 })",
        "data 4 raw hello",
        R"(net { "buffer": B, "port": RAW, "size": 9.0, "id": RAW_CLIENT, "ip": "127.0.0.1", "type": 3.0 })",
        "data RAW_CLIENT raw back",
        // the datagrams: the framed ping without its header, the raw pong from the UDP socket's port
        R"(net { "buffer": B, "port": PEER, "size": 5.0, "id": 2.0, "ip": "127.0.0.1", "type": 3.0 })",
        "data 2 ping",
        R"(net { "buffer": B, "port": UDP, "size": 5.0, "id": 5.0, "ip": "127.0.0.1", "type": 3.0 })",
        "data 5 pong",
        // the framed server's client after its login, the asynchronous connect's outcome after the
        // handshake, then framed packets both ways
        R"(net { "port": FRAMED, "socket": FRAMED_CLIENT, "id": 0.0, "ip": "127.0.0.1", "type": 1.0, "other_port": PEER })",
        R"(net { "port": FRAMED, "socket": 3.0, "succeeded": 1.0, "id": 3.0, "ip": "127.0.0.1", "type": 4.0 })",
        R"(net { "buffer": B, "port": FRAMED, "size": 12.0, "id": FRAMED_CLIENT, "ip": "127.0.0.1", "type": 3.0 })",
        "data FRAMED_CLIENT framed back",
        R"(net { "buffer": B, "port": FRAMED, "size": 13.0, "id": 3.0, "ip": "127.0.0.1", "type": 3.0 })",
        "data 3 framed hello",
    };
    std::sort(events.begin(), events.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(events, expected) << output;
    EXPECT_EQ(output.find("net timed out"), std::string::npos) << output;
}

// A game with a raw and a framed WebSocket server and a kind-6 socket of its own connected to
// each (the framed one through the handshake inside messages): text and binary messages both
// ways, each event's map with its message type.
TEST(SocketsPackage, WebSocketServersAndSocketsOfTheSameGame) {
    std::vector<int32_t> ports;
    std::string output;
    ASSERT_NO_FATAL_FAILURE(PlayOnFreePorts(
        "tests/packages/websockets.kpk",
        [] {
            LoopbackListener first;
            LoopbackListener second;
            return std::vector<int32_t>{first.Port(), second.Port()};
        },
        &ports, &output));
    const int32_t raw = ports[0], framed = ports[1];
    std::vector<std::string> lines = StoryLines(output, framed, raw, -1);
    // Ids: the raw server 0, the framed server 1, the raw socket 2 with the raw server's client 3
    // (accepted while the socket's connect waited), the framed socket 4 with its client 5.
    const std::vector<std::string> start = {"connect raw 0", "connect framed 0"};
    ASSERT_GE(lines.size(), start.size()) << output;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2), start) << output;
    std::vector<std::string> events(lines.begin() + 2, lines.end());
    std::vector<std::string> expected = {
        R"(net { "port": RAW, "socket": 3.0, "id": 0.0, "ip": "127.0.0.1", "type": 1.0, "other_port": PEER })",
        R"(net { "port": FRAMED, "socket": 5.0, "id": 1.0, "ip": "127.0.0.1", "type": 1.0, "other_port": PEER })",
        R"(net { "buffer": B, "message_type": 2.0, "port": RAW, "size": 10.0, "id": 2.0, "ip": "127.0.0.1", "type": 3.0 })",
        "data 2 raw hello",
        R"(net { "buffer": B, "message_type": 1.0, "port": RAW, "size": 9.0, "id": 3.0, "ip": "127.0.0.1", "type": 3.0 })",
        "data 3 raw back",
        R"(net { "buffer": B, "message_type": 1.0, "port": FRAMED, "size": 13.0, "id": 4.0, "ip": "127.0.0.1", "type": 3.0 })",
        "data 4 framed hello",
        R"(net { "buffer": B, "message_type": 1.0, "port": FRAMED, "size": 12.0, "id": 5.0, "ip": "127.0.0.1", "type": 3.0 })",
        "data 5 framed back",
    };
    std::sort(events.begin(), events.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(events, expected) << output;
    EXPECT_EQ(output.find("net timed out"), std::string::npos) << output;
}

} // namespace
