// Real peers on loopback: each player (and spectator) a kestle_rollback_peer process of its own on
// ports of its own, playing tests/packages/rollback_net.kpk.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "rollback/net/udp_msg.h"
#include "support/golden_file.h"
#include "support/play_package.h"
#include "support/program_run.h"
#include "support/test_relay.h"
#include "support/udp_proxy.h"

namespace {

constexpr const char* kNetPackage = "tests/packages/rollback_net.kpk";
constexpr int kFrames = 600;
// A peer that has ended sends nothing more, so the last one gives it up after this long; long
// enough that no stall of a busy machine (slower under the sanitizers) gives a peer up mid-game:
// seven peers of two sessions at once on a loaded machine stalled for more than a second.
const std::string kEndTimeout = std::to_string(3000 * kSanitizerSlowdown);

// A UDP port nobody holds now, below the range the system hands out for port 0. A peer goes on
// sending to one that has ended for seconds (kEndTimeout), and a port of that range could
// meanwhile be given to another program's socket, which would count the strays as its own; below
// it, only a later test of this suite can take the port, after every peer of this one has ended.
uint16_t FreeUdpPort() {
    static uint32_t next = std::random_device{}();
    static const int low = [] {
        int from = 32768, to = 60999;
        if (FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
            if (std::fscanf(range, "%d %d", &from, &to) != 2) from = 32768;
            std::fclose(range);
        }
        return from;
    }();
    const int base = std::max(1024, low - 8192);
    for (int tries = 0; tries < 512 && base < low; ++tries) {
        const auto port = static_cast<uint16_t>(base + static_cast<int>(next++ % static_cast<uint32_t>(low - base)));
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (free) return port;
    }
    ADD_FAILURE() << "no free UDP port below " << low;
    return 0;
}

// What one peer printed: the checksum of every confirmed frame, its statistics line.
struct PeerReport {
    std::map<int, std::string> confirmed;
    int rollbackFrames = -1;
    std::string output;
};

PeerReport ReportOf(const std::string& output) {
    PeerReport report;
    report.output = output;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "confirmed") {
            int frame = -1;
            std::string checksum;
            words >> frame >> checksum;
            EXPECT_EQ(report.confirmed.count(frame), 0u) << "frame " << frame << " confirmed twice";
            report.confirmed[frame] = checksum;
        } else if (word == "stats") {
            words >> word >> report.rollbackFrames;
        }
    }
    return report;
}

// One peer's process: its options, then the package with the frames to run and its key pattern,
// and, when `startAfter` is not 0, the number of peers it asks for the start once synchronised with.
std::unique_ptr<PlayedPackage> StartPeer(const std::vector<std::string>& options, int frames, int pattern,
                                         const std::vector<std::string>& environment = {}, int startAfter = 0) {
    PlayRun run;
    run.program = "tests/kestle_rollback_peer";
    run.source = kNetPackage;
    run.leadingArguments = options;
    run.arguments = {std::to_string(startAfter), std::to_string(frames), std::to_string(pattern)};
    run.environment = environment;
    run.timeoutSeconds = 60;
    return std::make_unique<PlayedPackage>(run);
}

// The options of player `index` (from 0) of a session on `ports`, spectators following player 0.
std::vector<std::string> DirectOptions(const std::vector<uint16_t>& ports, size_t index,
                                       const std::vector<uint16_t>& spectators = {}) {
    std::vector<std::string> options = {"--local-port", std::to_string(ports[index])};
    for (size_t i = 0; i < ports.size(); i++) {
        options.push_back("--player");
        options.push_back(std::to_string(i + 1) + ":" + (i == index ? "local" : std::to_string(ports[i])));
    }
    if (index == 0) {
        for (uint16_t port : spectators) {
            options.push_back("--spectator");
            options.push_back(std::to_string(port));
        }
    }
    return options;
}

std::vector<uint16_t> FreePorts(size_t count) {
    std::vector<uint16_t> ports;
    while (ports.size() < count) {
        const uint16_t port = FreeUdpPort();
        bool taken = false;
        for (uint16_t p : ports) taken = taken || p == port;
        if (!taken) ports.push_back(port);
    }
    return ports;
}

// Every peer reached the running game through the session's events, ended by itself, and confirmed
// every frame from 0 to near the end, each once.
void ExpectRunThrough(const std::vector<PeerReport>& reports, int frames) {
    for (const PeerReport& report : reports) {
        for (const char* line : {"@ event 1000\n", "@ event 1001\n", "@ event 1002\n", "@ start "})
            EXPECT_NE(report.output.find(line), std::string::npos) << line << report.output.substr(0, 3000);
        ASSERT_FALSE(report.confirmed.empty()) << report.output.substr(0, 3000);
        EXPECT_EQ(report.confirmed.begin()->first, 0);
        EXPECT_GE(report.confirmed.rbegin()->first, frames - 12);
        EXPECT_EQ(static_cast<int>(report.confirmed.size()), report.confirmed.rbegin()->first + 1) << "no frame left out";
    }
}

// Every peer reached the running game through the session's events, ended by itself, and agrees
// with every other on the checksum of every frame they both confirmed, up to a few frames before
// the end: a peer that ended sends nothing more, and the last one may give it up (and simulate its
// last frames again without it) before the inputs still on their way arrive.
void ExpectAgreement(const std::vector<PeerReport>& reports, int frames) {
    ExpectRunThrough(reports, frames);
    // Peers cut off from each other play on apart: a disconnect in the game before its end (a stall
    // longer than the disconnect timeout) is no disagreement of the simulation, and is named as what
    // it is. (A player a relay's start leaves out is disconnected before the game starts.)
    for (size_t i = 0; i < reports.size(); i++) {
        const std::string& output = reports[i].output;
        const size_t end = output.find("confirmed " + std::to_string(frames - 12) + " ");
        const size_t cut = output.find("@ event 1004\n", output.find("@ start "));
        ASSERT_FALSE(cut != std::string::npos && end != std::string::npos && cut < end)
            << "peer " << i << " was disconnected before the end\n" << reports[i].output.substr(0, 3000);
    }
    for (size_t i = 1; i < reports.size(); i++) {
        int compared = 0;
        for (const auto& [frame, checksum] : reports[0].confirmed) {
            if (frame >= frames - 12) break;
            const auto other = reports[i].confirmed.find(frame);
            if (other == reports[i].confirmed.end()) continue;
            ASSERT_EQ(other->second, checksum) << "peer " << i << " frame " << frame << "\n"
                                               << reports[0].output.substr(0, 2500) << "\n-----\n"
                                               << reports[i].output.substr(0, 2500);
            compared++;
        }
        EXPECT_GE(compared, frames - 12) << "peer " << i;
    }
}

// The peers of one session of `players`, started.
std::vector<std::unique_ptr<PlayedPackage>> StartSession(size_t players, const std::vector<std::string>& environment = {},
                                                         const std::vector<std::string>& extra = {},
                                                         int frames = kFrames,
                                                         const std::vector<std::string>& lastExtra = {}) {
    const std::vector<uint16_t> ports = FreePorts(players);
    std::vector<std::unique_ptr<PlayedPackage>> peers;
    for (size_t i = 0; i < players; i++) {
        std::vector<std::string> options = DirectOptions(ports, i);
        options.insert(options.end(), extra.begin(), extra.end());
        if (i + 1 == players) options.insert(options.end(), lastExtra.begin(), lastExtra.end());
        peers.push_back(StartPeer(options, frames, 2 + static_cast<int>(i), environment));
    }
    return peers;
}

// Every peer of the session run to its end, its report in player order.
std::vector<PeerReport> Finish(std::vector<std::unique_ptr<PlayedPackage>>& peers) {
    std::vector<PeerReport> reports;
    for (auto& peer : peers) {
        EXPECT_EQ(peer->Wait(), 0) << peer->Output().substr(0, 3000);
        reports.push_back(ReportOf(peer->Output()));
    }
    return reports;
}

// Sessions of the sizes given at once, each on ports of its own, `frames` long; every
// one reaches the running game and its peers agree on every confirmed frame. A peer that has ended
// sends nothing more, so the last one to end may wait for inputs still on their way: a short
// disconnect timeout lets it finish.
void PlaySessions(const std::vector<size_t>& sizes, const std::vector<std::string>& environment, int frames,
                  bool rollbacks) {
    std::vector<std::vector<std::unique_ptr<PlayedPackage>>> sessions;
    for (size_t players : sizes)
        sessions.push_back(StartSession(players, environment, {"--disconnect-timeout", kEndTimeout}, frames));
    for (auto& session : sessions) {
        SCOPED_TRACE(session.size());
        const std::vector<PeerReport> reports = Finish(session);
        ExpectAgreement(reports, frames);
        if (!rollbacks) continue;
        for (const PeerReport& report : reports) EXPECT_GT(report.rollbackFrames, 0) << report.output.substr(0, 2000);
    }
}

TEST(RollbackPeers, TwoPlayersAgreeOnEveryConfirmedFrame) { PlaySessions({2}, {}, kFrames, false); }

// The states the rollback packages save keep their bytes: the first save of every frame of
// tests/packages/rollback_sync.kpk's sync test (its own session, every frame simulated twice), and
// every frame two peers of tests/packages/rollback_net.kpk confirm, as checksums against
// tests/rollback/peer/rollback_states.golden. After a deliberate change of the state's format,
// write the file again with
//   KESTLE_WRITE_GOLDEN=1 kestle_tests_rollback --gtest_filter='RollbackPeers.TheStates*'
// and look at the difference before committing it.
TEST(RollbackPeers, TheStatesOfThePackagesKeepTheirBytes) {
    constexpr const char* kGoldenFile = "tests/rollback/peer/rollback_states.golden";
    constexpr int kNetFrames = 200;
    std::vector<std::string> rows;
    PlayRun sync;
    sync.program = "tests/kestle_rollback_peer";
    sync.source = "tests/packages/rollback_sync.kpk";
    sync.leadingArguments = {"--own-session", "1"};
    sync.timeoutSeconds = 60;
    std::string output;
    ASSERT_EQ(PlayPackage(sync, &output), 0) << output.substr(0, 3000);
    std::map<int64_t, std::string> saved;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        int64_t frame = -1;
        std::string checksum;
        if (words >> word >> frame >> checksum && word == "saved") saved.emplace(frame, checksum);
    }
    ASSERT_EQ(saved.size(), 601u) << output.substr(0, 3000);
    for (const auto& [frame, checksum] : saved) rows.push_back("sync " + std::to_string(frame) + " " + checksum);

    auto peers = StartSession(2, {}, {"--disconnect-timeout", kEndTimeout}, kNetFrames);
    const std::vector<PeerReport> reports = Finish(peers);
    ExpectAgreement(reports, kNetFrames);
    for (const auto& [frame, checksum] : reports[0].confirmed)
        if (frame < kNetFrames - 12) rows.push_back("net " + std::to_string(frame) + " " + checksum);

    if (GoldenWriteRequested()) {
        ASSERT_TRUE(WriteGoldenLines(kGoldenFile,
                                     "# The checksums of tests/rollback/peer/rollback_peers_slow_test.cpp's saved states; written\n"
                                     "# by the test with KESTLE_WRITE_GOLDEN=1 after a deliberate change of the format.\n",
                                     rows));
    }
    std::string error;
    const std::vector<GoldenLine> golden = ReadGoldenLines(kGoldenFile, &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(rows.size(), golden.size());
    for (size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i], golden[i].text) << kGoldenFile << ":" << golden[i].number;
}

// Three and four players (two sessions at once): with several remote players one player's late
// input rolls back frames another player's inputs were predicted for, and every peer still agrees.
TEST(RollbackPeers, ThreeAndFourPlayersAgreeOnEveryConfirmedFrame) { PlaySessions({3, 4}, {}, kFrames, false); }

// Every datagram late by up to 60 ms and one in ten sent out of order: the peers predict, roll back
// and still agree, two of them and three (two sessions at once). The prediction barrier holds a
// peer to eight frames past what it has heard, so at this delay the game runs at some 60 frames a
// second: 240 frames keep the run short.
TEST(RollbackPeers, DelayedAndReorderedDatagramsStillAgree) {
    PlaySessions({2, 3}, {"rollback_network_delay=60", "rollback_oop_percent=10"}, 240, true);
}

// Whether a peer's datagram carries its input of `frame` or a later one.
bool CarriesInputFrom(const uint8_t* bytes, size_t length, int32_t frame) {
    UdpMsg msg;
    if (ReadUdpMsg(bytes, length, &msg) != nullptr || msg.type != static_cast<uint8_t>(UdpMsgType::Input)) return false;
    const auto& in = msg.u.input;
    const int frames = in.num_bits == 0 ? 0 : CountInputFrames(in.bits, in.num_bits, in.input_size);
    return frames > 0 && static_cast<int64_t>(in.start_frame) + frames - 1 >= frame;
}

// `players` players, their datagrams held up to 60 ms, and a spectator following player 0's
// machine (the last peer). A spectator that fell behind replays at most 17 host frames a tick, and
// its ring holds 64 frames: the delay keeps the players' game at some 60 frames a second, far below
// the spectator's speed even on a busy machine. With `cutAt`, the last player reaches player 1 (the
// host, with two players) through a proxy of its own, which stops passing on the last player's
// datagrams from the first that carries its input of that frame: that player never hears of the
// last player's inputs from that frame on, however far the test itself has got by then. With
// `hostRate`, the host runs at that many frames a second in place of the package's rate.
std::vector<std::unique_ptr<PlayedPackage>> StartWatchedSession(size_t players, int playerFrames, int spectatorFrames,
                                                                int cutAt = -1,
                                                                std::unique_ptr<UdpProxy>* line = nullptr,
                                                                int hostRate = 0) {
    const std::vector<uint16_t> ports = FreePorts(players + 1);
    const std::vector<uint16_t> playerPorts(ports.begin(), ports.begin() + static_cast<std::ptrdiff_t>(players));
    const size_t last = players - 1;
    const size_t hearer = players == 2 ? 0 : 1;
    if (cutAt >= 0) {
        UdpProxy::Options cut;
        cut.cutFromBWhen = [cutAt](const uint8_t* bytes, size_t length) { return CarriesInputFrom(bytes, length, cutAt); };
        *line = std::make_unique<UdpProxy>(playerPorts[hearer], playerPorts[last], cut);
    }
    const std::vector<std::string> slower = {"rollback_network_delay=60"};
    std::vector<std::unique_ptr<PlayedPackage>> peers;
    for (size_t i = 0; i < players; i++) {
        // Where this player sends to each other one.
        std::vector<uint16_t> seen = playerPorts;
        if (cutAt >= 0 && i == hearer) seen[last] = (*line)->PortForA();
        if (cutAt >= 0 && i == last) seen[hearer] = (*line)->PortForB();
        std::vector<std::string> options = DirectOptions(seen, i, {ports[players]});
        options.insert(options.end(), {"--disconnect-timeout", kEndTimeout});
        if (i == 0 && hostRate > 0) options.insert(options.end(), {"--frames-per-second", std::to_string(hostRate)});
        peers.push_back(StartPeer(options, playerFrames, 2 + static_cast<int>(i), slower));
    }
    // The host holds the game until the spectator has answered it, but a spectator that asks before
    // the host listens asks again only two seconds later, by when its ring of 64 frames would have
    // lost the first: it starts once the host listens.
    EXPECT_TRUE(peers[0]->WaitForOutput("Entering main loop.", 0, 30)) << peers[0]->Output();
    peers.push_back(StartPeer({"--local-port", std::to_string(ports[players]), "--spectate", std::to_string(ports[0]),
                               "--players", std::to_string(players)},
                              spectatorFrames, 5));
    return peers;
}

// The spectator replayed every frame from 0 to its end, each shown once, with its host's state.
void ExpectSpectatorFollowed(const PeerReport& spectator, const PeerReport& host, int spectatorFrames) {
    ASSERT_FALSE(spectator.confirmed.empty()) << spectator.output.substr(0, 3000);
    EXPECT_EQ(spectator.confirmed.begin()->first, 0);
    EXPECT_GE(spectator.confirmed.rbegin()->first, spectatorFrames - 1);
    EXPECT_EQ(static_cast<int>(spectator.confirmed.size()), spectator.confirmed.rbegin()->first + 1)
        << "every frame replayed is shown, those a tick caught up with too";
    for (const auto& [frame, checksum] : spectator.confirmed) {
        const auto same = host.confirmed.find(frame);
        ASSERT_NE(same, host.confirmed.end()) << "frame " << frame;
        ASSERT_EQ(checksum, same->second) << "frame " << frame;
    }
}

// A spectator following player 1's machine replays what that host confirmed: the same state,
// frame by frame, until the frame it was asked to end at. The host keeps to 30 frames a second, so
// that a spectator kept off a busy machine's processors for up to two seconds still finds the
// frames it missed in its ring of 64.
TEST(RollbackPeers, ASpectatorReplaysTheHostsFrames) {
    constexpr int kPlayerFrames = 240;
    constexpr int kSpectatorFrames = 200;
    std::vector<std::unique_ptr<PlayedPackage>> peers =
        StartWatchedSession(2, kPlayerFrames, kSpectatorFrames, -1, nullptr, 30);
    const std::vector<PeerReport> reports = Finish(peers);
    ExpectAgreement({reports[0], reports[1]}, kPlayerFrames);
    const PeerReport& spectator = reports[2];
    EXPECT_NE(spectator.output.find("Game is running! You are player 4294967295.\n"), std::string::npos)
        << spectator.output.substr(0, 3000);
    EXPECT_NE(spectator.output.find("Creating 2 player objects in room.\n"), std::string::npos);
    ExpectSpectatorFollowed(spectator, reports[0], kSpectatorFrames);
}

// How long the players and the spectator play, the frame of the last player's input from which
// player 1 (the host, with two players) no longer hears it, and the host's rate (0: the package's).
struct DisconnectRun {
    int playerFrames;
    int spectatorFrames;
    int cutAt;
    int hostRate = 0;
};

// Sessions of the sizes given at once, each followed by a spectator of player 0's machine, the
// last player of each given up mid-game and then killed: the host gives the player up, simulates
// again without its input the frames it had predicted and destroys its object; the spectator,
// replaying the host's confirmed frames, learns of the disconnect from the host's datagrams and
// keeps the host's state frame by frame through it, the object's destruction included.
//
// The line from the last player to player 1 (to the host, with two players) fails at `cutAt`, and
// the player is killed once the host has given it up. With two players the host waits out the
// timeout. With three or four, the last player plays on with the host as far as their prediction
// barriers let them while player 1 waits out the timeout; then player 1 gives it up at the earlier
// frame it last heard of, and the host, which had told the spectator of a later last frame, gives it
// up at that earlier one too. The last player, asked to go by player 1, gives player 1 up in turn
// and says so to the others; that word, coming after player 1's, must not cost player 1 its place.
void SpectatorsFollowTheirHostsThroughADisconnect(const std::vector<size_t>& sizes, DisconnectRun run) {
    std::vector<std::vector<std::unique_ptr<PlayedPackage>>> sessions;
    std::vector<std::unique_ptr<UdpProxy>> lines(sizes.size());
    for (size_t s = 0; s < sizes.size(); s++)
        sessions.push_back(StartWatchedSession(sizes[s], run.playerFrames, run.spectatorFrames, run.cutAt, &lines[s],
                                                run.hostRate));
    for (size_t s = 0; s < sizes.size(); s++) {
        const std::string gone = "Disconnected from player " + std::to_string(sizes[s] - 1) + ".\n";
        ASSERT_TRUE(sessions[s][0]->WaitForOutput(gone, 0, 30)) << sessions[s][0]->Output().substr(0, 3000);
        sessions[s][sizes[s] - 1]->Kill();
    }
    for (size_t s = 0; s < sizes.size(); s++) {
        std::vector<std::unique_ptr<PlayedPackage>>& peers = sessions[s];
        const size_t players = sizes[s];
        SCOPED_TRACE(std::to_string(players) + " players");
        for (size_t i = 0; i <= players; i++) {
            if (i == players - 1) continue;
            EXPECT_EQ(peers[i]->Wait(), 0) << i << "\n" << peers[i]->Output().substr(0, 3000);
        }
        const PeerReport host = ReportOf(peers[0]->Output());
        const PeerReport spectator = ReportOf(peers[players]->Output());
        const std::string killed = std::to_string(players - 1);
        const size_t disconnected = host.output.find("Disconnected from player " + killed + ".\n@ event 1004\n");
        ASSERT_NE(disconnected, std::string::npos) << host.output.substr(0, 3000);
        ASSERT_NE(host.output.find("@ destroyed " + killed + "\n", disconnected), std::string::npos)
            << host.output.substr(disconnected, 3000);
        // The players left play to the end together (the first to end is given up by the others
        // after it).
        const size_t end = host.output.find("@ players ");
        for (size_t other = 1; other + 1 < players; other++) {
            const size_t gone = host.output.find("Disconnected from player " + std::to_string(other) + ".\n");
            EXPECT_TRUE(gone == std::string::npos || gone > end) << "player " << other << " stays\n"
                                                                  << host.output.substr(0, 3000);
        }
        ExpectSpectatorFollowed(spectator, host, run.spectatorFrames);
        EXPECT_NE(spectator.output.find("@ destroyed " + killed + "\n"), std::string::npos)
            << spectator.output.substr(0, 3000);
        EXPECT_NE(spectator.output.find("@ players " + killed + "\n"), std::string::npos)
            << spectator.output.substr(0, 3000);
    }
}

// Alone, the host would run at the package's thousand frames a second, and a spectator kept off
// the processor for some 64 ms on a busy machine would find its ring overrun: the host keeps to
// 60 frames a second, as the players' delay keeps the other sessions' games, and runs on for a
// second after the spectator's end, time enough for its last frames, held up too, to reach it.
TEST(RollbackPeers, ASpectatorFollowsItsHostThroughAPlayersDisconnect) {
    SpectatorsFollowTheirHostsThroughADisconnect({2}, {260, 200, 160, 60});
}

// Two sessions at once, of three players and of four. The players left still hold each other up,
// so that the spectator never falls behind: the player goes early and the game is short.
TEST(RollbackPeers, ASpectatorThreePlayersOrFourFollowsItsHostThroughADisconnectMovedBack) {
    SpectatorsFollowTheirHostsThroughADisconnect({3, 4}, {160, 100, 50});
}

// A peer killed in the middle of the game: the others are told the connection is interrupted,
// then, after the timeout, that the player is gone; its object is destroyed, once, and stays gone
// through the rollbacks the remaining players' inputs still cause (two players remain in the
// session of three), and the game goes on to its end without its input. Sessions of two and three
// players run at once, the last player of each killed. The player stops itself once it has shown
// frame 200 confirmed, and is killed there: a busy machine's test may otherwise reach a session
// only once its game is over. A peer kept off the processor from before the kill until another's
// word of the disconnect reaches it reads the killed player's last datagrams then, and never sees
// the silence: the timeout is the one no stall of a busy machine outlasts.
TEST(RollbackPeers, APeerKilledMidGameIsDisconnectedAndTheGameGoesOn) {
    std::vector<std::vector<std::unique_ptr<PlayedPackage>>> sessions;
    for (const size_t players : {2, 3})
        sessions.push_back(StartSession(players, {}, {"--disconnect-timeout", kEndTimeout}, kFrames, {"--stop-at", "200"}));
    for (auto& peers : sessions) {
        ASSERT_TRUE(peers.back()->WaitForOutput("confirmed 200 ", 0, 30)) << peers.back()->Output().substr(0, 3000);
        peers.back()->Kill();
    }
    for (auto& peers : sessions) {
        // The last player is the one killed; the others' objects are left.
        const std::string killed = std::to_string(peers.size() - 1), left = std::to_string(peers.size() - 1);
        SCOPED_TRACE("player " + killed + " of " + std::to_string(peers.size()) + " killed");
        for (size_t i = 0; i + 1 < peers.size(); i++) {
            EXPECT_EQ(peers[i]->Wait(), 0) << peers[i]->Output().substr(0, 3000);
            const std::string output = peers[i]->Output();
            const size_t interrupted = output.find("Connection to player " + killed + " interrupted, timeout: ");
            const size_t disconnected = output.find("Disconnected from player " + killed + ".\n@ event 1004\n");
            ASSERT_NE(interrupted, std::string::npos) << output.substr(0, 3000);
            ASSERT_NE(disconnected, std::string::npos) << output.substr(interrupted, 3000);
            EXPECT_LT(interrupted, disconnected);
            EXPECT_NE(output.find("@ event 1006\n", interrupted), std::string::npos);
            const std::string destroyed = "@ destroyed " + killed + "\n";
            const size_t once = output.find(destroyed, disconnected);
            EXPECT_NE(once, std::string::npos) << output.substr(disconnected, 3000);
            EXPECT_EQ(output.find(destroyed, once + 1), std::string::npos) << "destroyed twice";
            for (size_t other = 0; other + 1 < peers.size(); other++)
                EXPECT_EQ(output.find("@ destroyed " + std::to_string(other) + "\n"), std::string::npos) << other;
            EXPECT_NE(output.find("@ players " + left + "\n"), std::string::npos)
                << "the killed player's object came back\n" << output.substr(disconnected, 3000);
            const PeerReport report = ReportOf(output);
            ASSERT_FALSE(report.confirmed.empty());
            EXPECT_GE(report.confirmed.rbegin()->first, kFrames - 12) << "the game went on to its end";
        }
    }
}

// `peers` peers of a room of the test relay, started one after another so that the relay places
// peer i at index i; the first asks for the start once synchronised with `startAfter` others.
std::vector<std::unique_ptr<PlayedPackage>> StartRelayPeers(const TestRelay& relay, size_t peers, int startAfter,
                                                            const std::vector<std::string>& environment = {}) {
    std::vector<std::unique_ptr<PlayedPackage>> started;
    for (size_t i = 0; i < peers; i++) {
        const std::vector<std::string> options = {"--relay", std::to_string(relay.Port()), "--session", "7",
                                                  "--disconnect-timeout", kEndTimeout};
        started.push_back(StartPeer(options, kFrames, 2 + static_cast<int>(i), environment, i == 0 ? startAfter : 0));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (relay.Players() <= static_cast<int32_t>(i) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(relay.Players(), static_cast<int32_t>(i + 1)) << started.back()->Output().substr(0, 3000);
    }
    return started;
}

// Every peer was told its place: index i of a room of `roomSize`.
void ExpectPlaced(const std::vector<PeerReport>& reports, size_t roomSize) {
    for (size_t i = 0; i < reports.size(); i++) {
        const std::string placed =
            "Server says you are player " + std::to_string(i) + " of total " + std::to_string(roomSize) + " players.\n";
        EXPECT_NE(reports[i].output.find(placed), std::string::npos) << placed << reports[i].output.substr(0, 3000);
        EXPECT_NE(reports[i].output.find("@ event 1009\n"), std::string::npos) << reports[i].output.substr(0, 3000);
    }
}

// Full rooms of two and three, each through a relay of its own at once: every peer is placed in
// order, the first asks for the start once it has heard from all the others (a full room may
// already be running by then, which drops the call), and the peers agree on every confirmed frame.
TEST(RollbackPeers, RelayRoomsPlaceEveryPeerAndAgree) {
    const std::vector<size_t> rooms = {2, 3};
    std::vector<std::unique_ptr<TestRelay>> relays;
    std::vector<std::vector<std::unique_ptr<PlayedPackage>>> sessions;
    for (size_t room : rooms) {
        relays.push_back(std::make_unique<TestRelay>(static_cast<int32_t>(room)));
        sessions.push_back(StartRelayPeers(*relays.back(), room, static_cast<int>(room) - 1));
    }
    for (size_t r = 0; r < rooms.size(); r++) {
        SCOPED_TRACE(rooms[r]);
        const std::vector<PeerReport> reports = Finish(sessions[r]);
        ExpectPlaced(reports, rooms[r]);
        EXPECT_NE(reports[0].output.find("@ asking to start\n"), std::string::npos);
        for (uint32_t mask : relays[r]->StartRequests()) EXPECT_EQ(mask, (1u << rooms[r]) - 1) << "nobody is left out";
        ExpectAgreement(reports, kFrames);
    }
}

// A room of three that only two reach: the first asks for the start once it has heard from the
// second, the mask leaves player 3 out, and both disconnect it before their game starts (the log
// on shows it), the game hearing of it as of any player's disconnect; the two play on and agree.
TEST(RollbackPeers, ARelayPlayerNeverHeardFromIsDisconnectedByTheStartAndTheTwoPlayOn) {
    TestRelay relay(3);
    std::vector<std::unique_ptr<PlayedPackage>> peers = StartRelayPeers(relay, 2, 1, {"rollback_log=1"});
    const std::vector<PeerReport> reports = Finish(peers);
    ExpectPlaced(reports, 3);
    EXPECT_EQ(relay.StartRequests(), std::vector<uint32_t>{0x3});
    for (const PeerReport& report : reports) {
        const size_t disconnected = report.output.find("Disconnecting endpoint: 2.\n");
        ASSERT_NE(disconnected, std::string::npos) << report.output.substr(0, 3000);
        EXPECT_LT(disconnected, report.output.find("@ start ")) << "before the game starts";
        const size_t announced = report.output.find("Disconnected from player 2.\n@ event 1004\n");
        ASSERT_NE(announced, std::string::npos) << report.output.substr(0, 3000);
        EXPECT_LT(announced, report.output.find("@ start "));
        EXPECT_EQ(report.output.find("Disconnected from player 2.\n", announced + 1), std::string::npos) << "once";
        EXPECT_EQ(report.output.find("Disconnecting endpoint: 1.\n"), std::string::npos);
        EXPECT_EQ(report.output.find("Keeping endpoint"), std::string::npos);
    }
    ExpectAgreement(reports, kFrames);
}

// Two players through a proxy that drops one datagram in ten and holds others back or sends them
// out of order: inputs are sent again until acknowledged, the peers roll back on late inputs and
// still agree on every confirmed frame.
TEST(RollbackPeers, TwoPlayersThroughALossyProxyStillAgree) {
    const std::vector<uint16_t> ports = FreePorts(2);
    UdpProxy::Options lossy;
    lossy.seed = 135;
    lossy.dropPercent = 10;
    lossy.maxDelayMs = 10;
    lossy.reorderPercent = 10;
    // Each side's handshake is some five requests and five replies; the game's datagrams after
    // them go through the losses.
    lossy.sparedFirst = 16;
    UdpProxy proxy(ports[0], ports[1], lossy);
    ASSERT_TRUE(proxy.Ok());
    constexpr int kProxyFrames = 300;
    const std::vector<std::string> timeout = {"--disconnect-timeout", kEndTimeout};
    std::vector<std::string> a = {"--local-port", std::to_string(ports[0]), "--player", "1:local", "--player",
                                  "2:" + std::to_string(proxy.PortForA())};
    std::vector<std::string> b = {"--local-port", std::to_string(ports[1]), "--player",
                                  "1:" + std::to_string(proxy.PortForB()), "--player", "2:local"};
    for (auto* options : {&a, &b}) options->insert(options->end(), timeout.begin(), timeout.end());
    std::vector<std::unique_ptr<PlayedPackage>> peers;
    peers.push_back(StartPeer(a, kProxyFrames, 2));
    peers.push_back(StartPeer(b, kProxyFrames, 3));
    const std::vector<PeerReport> reports = Finish(peers);
    ExpectAgreement(reports, kProxyFrames);
    for (const PeerReport& report : reports) EXPECT_GT(report.rollbackFrames, 0) << report.output.substr(0, 2000);
    const UdpProxy::Counts counts = proxy.Done();
    EXPECT_GT(counts.dropped, 0);
    EXPECT_GT(counts.reordered, 0);
    EXPECT_GT(counts.forwarded, kProxyFrames);
}

// What a line has seen of both peers' handshakes (A's first): the random value of each peer's
// latest sync request, and how many replies answering it have gone through. Only the proxy's
// thread reads and writes it.
struct HandshakeWatch {
    uint32_t latest[2] = {0, 0};
    int answered[2] = {0, 0};

    static int TypeOf(const uint8_t* bytes, size_t length) { return length >= 16 ? bytes[9] : -1; }
    static uint32_t RandomOf(const uint8_t* bytes) {
        return static_cast<uint32_t>(bytes[12]) | static_cast<uint32_t>(bytes[13]) << 8 |
               static_cast<uint32_t>(bytes[14]) << 16 | static_cast<uint32_t>(bytes[15]) << 24;
    }
    // Notes a datagram from `sender` (0: A); answers whether it is a reply to the other peer's
    // latest request.
    bool Saw(int sender, const uint8_t* bytes, size_t length) {
        const int type = TypeOf(bytes, length);
        if (type == static_cast<int>(UdpMsgType::SyncRequest)) latest[sender] = RandomOf(bytes);
        return type == static_cast<int>(UdpMsgType::SyncReply) && RandomOf(bytes) == latest[1 - sender];
    }
};

// Whether the peer's report shows its session running: the game's start, and frames confirmed
// from 0 to near the end, each once.
void ExpectPlayedToTheEnd(const PeerReport& report, int frames) {
    ASSERT_NE(report.output.find("@ start "), std::string::npos) << report.output.substr(0, 3000);
    ASSERT_FALSE(report.confirmed.empty()) << report.output.substr(0, 3000);
    EXPECT_EQ(report.confirmed.begin()->first, 0);
    EXPECT_GE(report.confirmed.rbegin()->first, frames - 12);
    EXPECT_EQ(static_cast<int>(report.confirmed.size()), report.confirmed.rbegin()->first + 1);
}

// Two players whose datagrams a proxy cuts short, which each peer refuses whole. A peer that stops
// hearing the other during the handshake gives it up after the disconnect time-out, as a running
// one does, and plays on alone: nobody is left waiting, and each plays to its end, with the other or
// without it. Two lines at once. One cuts 30 % of the datagrams of both ways short at random, the
// handshake's too. The other cuts short player 1's replies to player 2's requests from the fifth
// on, and once five replies of player 2 have answered player 1's requests, passes nothing more from
// player 2: player 1 runs, waits out the time-out and gives player 2 up, while player 2, at 80 %
// (fewer when a reply crossed a newer request), is left with nothing to hear, and waited there for
// ever; it now gives player 1 up in turn. (Player 1 may have counted a reply that crossed a newer
// request of its own, and be left at 80 % too: it then gives player 2 up the same way.)
TEST(RollbackPeers, APeerThatStopsHearingTheOtherDuringTheHandshakeGivesItUp) {
    constexpr int kCutFrames = 120;
    UdpProxy::Options random;
    random.seed = 30;
    random.truncatePercent = 30;
    UdpProxy::Options handshake;
    auto watch = std::make_shared<HandshakeWatch>();
    // Every datagram from A passes here, those from B until the cut.
    handshake.truncateWhen = [watch](bool fromA, const uint8_t* bytes, size_t length) {
        if (!fromA || !watch->Saw(0, bytes, length)) return false;
        return ++watch->answered[1] > 4;
    };
    handshake.cutFromBWhen = [watch](const uint8_t* bytes, size_t length) {
        if (watch->answered[0] == 5) return true;
        if (watch->Saw(1, bytes, length)) ++watch->answered[0];
        return false;
    };
    struct Line {
        const char* what;
        UdpProxy::Options options;
        bool givenUp; // each peer gives the other up, player 2 during its handshake
    };
    const Line lines[] = {{"30 % cut short", random, false}, {"the handshake's end cut short", handshake, true}};
    std::vector<std::unique_ptr<UdpProxy>> proxies;
    std::vector<std::vector<std::unique_ptr<PlayedPackage>>> sessions;
    for (const Line& line : lines) {
        const std::vector<uint16_t> ports = FreePorts(2);
        proxies.push_back(std::make_unique<UdpProxy>(ports[0], ports[1], line.options));
        ASSERT_TRUE(proxies.back()->Ok());
        const std::vector<std::string> a = {"--local-port", std::to_string(ports[0]), "--player", "1:local",
                                            "--player", "2:" + std::to_string(proxies.back()->PortForA()),
                                            "--disconnect-timeout", kEndTimeout};
        const std::vector<std::string> b = {"--local-port", std::to_string(ports[1]), "--player",
                                            "1:" + std::to_string(proxies.back()->PortForB()), "--player", "2:local",
                                            "--disconnect-timeout", kEndTimeout};
        sessions.emplace_back();
        sessions.back().push_back(StartPeer(a, kCutFrames, 2));
        sessions.back().push_back(StartPeer(b, kCutFrames, 3));
    }
    for (size_t l = 0; l < sessions.size(); l++) {
        SCOPED_TRACE(lines[l].what);
        const std::vector<PeerReport> reports = Finish(sessions[l]);
        for (size_t i = 0; i < reports.size(); i++) {
            SCOPED_TRACE("player " + std::to_string(i + 1));
            ExpectPlayedToTheEnd(reports[i], kCutFrames);
            if (!lines[l].givenUp) continue;
            const std::string& output = reports[i].output;
            const size_t gone = output.find("Disconnected from player " + std::to_string(1 - i) + ".\n@ event 1004\n");
            ASSERT_NE(gone, std::string::npos) << output.substr(0, 3000);
            if (i == 1) {
                const size_t heard = output.find("Synchronizing with player 0, progress: ");
                EXPECT_NE(heard, std::string::npos) << output.substr(0, 3000);
                EXPECT_EQ(output.find("@ event 1002\n"), std::string::npos) << "never synchronised";
                EXPECT_LT(heard, gone);
                EXPECT_LT(gone, output.find("@ start ")) << "given up during the handshake";
            }
        }
    }
    EXPECT_GT(proxies[0]->Done().truncated, 0);
}

} // namespace
