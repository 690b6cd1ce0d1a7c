// kestle_rollback_peer: one peer of a networked rollback game, for the tests that start real peers
// on loopback (tests/rollback/peer/rollback_peers_slow_test.cpp). It reads its session from its
// options, installs the rollback test seam that turns the game's one-player rollback_create_game
// into that session, and plays the package on the null graphics device and SDL's dummy audio (a
// peer draws and sounds for nobody). Every frame the session confirms is printed as
// "confirmed F C" (C the state's checksum, in hexadecimal), and the session statistics as one
// "stats" line once the game has ended.
//
//   kestle_rollback_peer OPTIONS -game PACKAGE START_AFTER FRAMES PATTERN
//     --local-port P       this peer's socket
//     --player N:local     player N is this machine's
//     --player N:PORT      player N listens on 127.0.0.1:PORT
//     --spectator PORT     a spectator on 127.0.0.1:PORT follows this peer
//     --frame-delay D      the local player's input delay
//     --disconnect-timeout MS  how long a silent peer is waited for (its interruption shown after
//                          a fifth of it)
//     --frames-per-second R  the game's rate once it runs, in place of the package's (a host
//                          alone otherwise outruns what a busy machine lets its spectator replay)
//     --stop-at F          stops (SIGSTOP) once frame F is shown confirmed, for a test to kill it
//                          there however late the test itself gets to it
//     --spectate PORT      no player here: follow the host on 127.0.0.1:PORT
//     --players N          the players of the game a spectator follows
//     --relay PORT         no direct peers: the relay on 127.0.0.1:PORT places this peer in a room
//     --session V          the session value the relay's room is found by
//     --own-session 1      the session the game's rollback_create_game makes, not a networked one (a
//                          sync test's random inputs seeded with 1); every state saved is printed as
//                          "saved F C" (F the frame it was saved at)
//
// Everything from "-game" on goes to the program's entry; the package reads START_AFTER, FRAMES
// and PATTERN as its last three parameters.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/run/frame_timer.h"
#include "game/start/program_entry.h"
#include "platform/sanitizer_defaults.h"
#include "rollback/backends/p2p_backend.h"
#include "rollback/core/fletcher32.h"
#include "rollback/rollback_globals.h"
#include "rollback/start/rollback_test_seam.h"
#include "rollback/start/session_start.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"

namespace {

struct PeerOptions {
    bool ownSession = false;
    bool spectate = false;
    bool relay = false;
    uint16_t relayPort = 0;
    uint32_t sessionValue = 0;
    uint16_t localPort = 0;
    uint16_t hostPort = 0;
    int32_t players = 0;
    int32_t frameDelay = 0;
    int32_t disconnectTimeout = 0;
    int32_t framesPerSecond = 0;
    int32_t stopAt = -1;
    std::vector<RollbackSetupPlayer> playerList;
    std::vector<RollbackSetupPlayer> spectators;
};

PeerOptions g_options;
// The statistics as the session last refreshed them; the session is gone when the game ends.
SessionStats g_lastStats{};

uint16_t PortOf(const char* text) { return static_cast<uint16_t>(std::strtoul(text, nullptr, 10)); }

void OverrideSetup(RollbackSessionSetup* setup) {
    setup->localPort = g_options.localPort;
    if (g_options.spectate) {
        setup->kind = RollbackSessionKind::Spectating;
        setup->numPlayers = g_options.players;
        setup->hostAddress = "127.0.0.1";
        setup->hostPort = g_options.hostPort;
        return;
    }
    if (g_options.relay) {
        // The room's size and this peer's place in it come from the relay.
        setup->kind = RollbackSessionKind::Relay;
        setup->relayAddress = "127.0.0.1";
        setup->relayPort = g_options.relayPort;
        setup->sessionValue = g_options.sessionValue;
        return;
    }
    setup->kind = RollbackSessionKind::Direct;
    setup->numPlayers = static_cast<int32_t>(g_options.playerList.size());
    setup->players = g_options.playerList;
    setup->spectators = g_options.spectators;
    setup->frameDelay = g_options.frameDelay;
}

// The game's own session as it made it; the sync test's random inputs from a seed of their own, so
// that every run saves the same states.
void KeepSetup(RollbackSessionSetup*) { std::srand(1); }

void StateSaved(int64_t frame, const uint8_t* blob, int32_t size) {
    std::printf("saved %lld %08x\n", static_cast<long long>(frame), Fletcher32(blob, size > 0 ? static_cast<size_t>(size) : 0));
}

void ConfirmedFrame(int32_t frame, uint32_t checksum) {
    std::printf("confirmed %d %08x\n", frame, checksum);
    if (frame == g_options.stopAt) {
        std::fflush(stdout);
        std::raise(SIGSTOP);
    }
    if (RollbackSession* session = Rollback_Globals().session.get(); session != nullptr) {
        // The game side never sets the timeouts or the rate: the first confirmed frame, with the
        // peers running and the room started, is where the program does.
        static bool timeoutsSet = false;
        if (!timeoutsSet && g_options.disconnectTimeout > 0) {
            session->SetDisconnectTimeout(g_options.disconnectTimeout);
            session->SetDisconnectNotifyStart(g_options.disconnectTimeout / 5);
        }
        if (!timeoutsSet && g_options.framesPerSecond > 0) {
            // Either format's pacing: the game-speed timer's rate, or the room's speed.
            FrameTimer_SetFPS(&GameSpeedTimer, g_options.framesPerSecond);
            if (CRoom* room = Room_Current(); room != nullptr) room->m_speed = g_options.framesPerSecond;
        }
        timeoutsSet = true;
        const SessionStats& stats = session->stats;
        g_lastStats.kbps_sent = stats.kbps_sent;
        g_lastStats.kbps_received = stats.kbps_received;
        g_lastStats.packets_sent_per_second = stats.packets_sent_per_second;
        g_lastStats.packets_received_per_second = stats.packets_received_per_second;
        g_lastStats.frames_per_second = stats.frames_per_second;
        // The statistics refresh every 500 ms, longer than some runs last: the count is taken as of
        // now.
        const auto* peer = dynamic_cast<const Peer2PeerBackend*>(session->GetBackend());
        g_lastStats.rollback_frames = peer != nullptr ? peer->RollbackFrames() : stats.rollback_frames;
        g_lastStats.local_frame_delay = stats.local_frame_delay;
        g_lastStats.time_sync_frames = stats.time_sync_frames;
        g_lastStats.peer_count = stats.peer_count;
    }
}

// The options before "-game"; the index of "-game", or 0 when an option is wrong.
int ReadOptions(int argc, char** argv) {
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "-game") != 0; i += 2) {
        if (i + 1 >= argc) return 0;
        const std::string option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--local-port") {
            g_options.localPort = PortOf(value);
        } else if (option == "--player") {
            const char* colon = std::strchr(value, ':');
            if (colon == nullptr) return 0;
            RollbackSetupPlayer player;
            player.number = std::atoi(value);
            player.local = std::strcmp(colon + 1, "local") == 0;
            player.port = player.local ? 0 : PortOf(colon + 1);
            g_options.playerList.push_back(player);
        } else if (option == "--spectator") {
            RollbackSetupPlayer spectator;
            spectator.port = PortOf(value);
            g_options.spectators.push_back(spectator);
        } else if (option == "--frame-delay") {
            g_options.frameDelay = std::atoi(value);
        } else if (option == "--disconnect-timeout") {
            g_options.disconnectTimeout = std::atoi(value);
        } else if (option == "--stop-at") {
            g_options.stopAt = std::atoi(value);
        } else if (option == "--frames-per-second") {
            g_options.framesPerSecond = std::atoi(value);
        } else if (option == "--spectate") {
            g_options.spectate = true;
            g_options.hostPort = PortOf(value);
        } else if (option == "--players") {
            g_options.players = std::atoi(value);
        } else if (option == "--relay") {
            g_options.relay = true;
            g_options.relayPort = PortOf(value);
        } else if (option == "--own-session") {
            g_options.ownSession = std::atoi(value) != 0;
        } else if (option == "--session") {
            g_options.sessionValue = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
        } else {
            return 0;
        }
    }
    return i < argc ? i : 0;
}

} // namespace

int main(int argc, char** argv) {
    const int game = ReadOptions(argc, argv);
    if (game == 0) {
        std::fprintf(stderr, "usage: %s OPTIONS -game PACKAGE START_AFTER FRAMES PATTERN\n", argv[0]);
        return 2;
    }
    // The test reads the lines while the game runs.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    static const RollbackTestSeam seam{OverrideSetup, ConfirmedFrame};
    static const RollbackTestSeam ownSessionSeam{KeepSetup, nullptr, StateSaved};
    RollbackTestSeam_Install(g_options.ownSession ? &ownSessionSeam : &seam);
    std::vector<char*> arguments = {argv[0]};
    for (int i = game; i < argc; i++) arguments.push_back(argv[i]);
    const int code = Kestle_MainOnNullDevice(static_cast<int>(arguments.size()), arguments.data());
    RollbackTestSeam_Install(nullptr);
    std::printf("stats rollback_frames %d time_sync_frames %d frames_per_second %u packets_sent_per_second %u "
                "kbps_sent %u peers %d\n",
                g_lastStats.rollback_frames, g_lastStats.time_sync_frames, g_lastStats.frames_per_second,
                g_lastStats.packets_sent_per_second, g_lastStats.kbps_sent, g_lastStats.peer_count);
    std::fflush(stdout);
    return code;
}
