/*
 * Exercises RollbackSession and the backends it creates, with a ToyGame as listener that records
 * what it is asked to do. The session forwards calls to its current backend. A played frame goes
 * from AddLocalInput through SyncInput to AdvanceFrame, and local input is refused until a first
 * Poll has set the backend running. In the sync test, playing a frame after the first also loads
 * the state before it, simulates it again and compares the two results. The tests then read the
 * game's recorded inputs, loads, logs and events, together with the session's counters, to see
 * which path was taken.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "rollback/backends/p2p_backend.h"
#include "rollback/backends/single_player_backend.h"
#include "rollback/backends/spectator_backend.h"
#include "rollback/backends/sync_test_backend.h"
#include "rollback/core/fletcher32.h"
#include "rollback/core/session.h"
#include "rollback/toy_game.h"
#include "support/captured_output.h"

namespace {

// Pins the numeric values, so a renumbering fails here even though code using the names still
// compiles. The error numbers have gaps at 2 and 8, so a new entry placed in the middle of the
// enum must not shift those after it.
TEST(RollbackSession, ErrorAndEventCodesKeepTheirValues) {
    const std::pair<RollbackError, int32_t> errors[] = {
        {RollbackError::Ok, 0},
        {RollbackError::GeneralFailure, -1},
        {RollbackError::InvalidSession, 1},
        {RollbackError::PlayerOutOfRange, 3},
        {RollbackError::PredictionThreshold, 4},
        {RollbackError::Unsupported, 5},
        {RollbackError::NotSynchronized, 6},
        {RollbackError::InRollback, 7},
        {RollbackError::PlayerDisconnected, 9},
        {RollbackError::TooManySpectators, 10},
        {RollbackError::InvalidRequest, 11},
        {RollbackError::SyncOnFrameNotReady, 12},
        {RollbackError::InvalidUserToken, 13},
    };
    for (const auto& [error, value] : errors) EXPECT_EQ(static_cast<int32_t>(error), value);
    // The order of this list is part of the check: the entry at index i must equal 1000 + i, so
    // ConnectedToPeer is 1000, Running 1003 and RelayUnsupportedProtocol 1011. A code inserted
    // anywhere but at its numeric place makes the entries after it fail.
    const SessionEventCode events[] = {
        SessionEventCode::ConnectedToPeer,       SessionEventCode::SynchronizingWithPeer,
        SessionEventCode::SynchronizedWithPeer,  SessionEventCode::Running,
        SessionEventCode::DisconnectedFromPeer,  SessionEventCode::TimeSync,
        SessionEventCode::ConnectionInterrupted, SessionEventCode::ConnectionResumed,
        SessionEventCode::RelayGameFull,         SessionEventCode::RelayConnected,
        SessionEventCode::RelayConnectionRejected, SessionEventCode::RelayUnsupportedProtocol,
    };
    for (size_t i = 0; i < std::size(events); i++) EXPECT_EQ(static_cast<int32_t>(events[i]), 1000 + static_cast<int32_t>(i));
    // The payload follows the code directly; the unsupported-protocol reason is its first byte.
    EXPECT_EQ(offsetof(SessionEvent, u), 4u);
    // The size is pinned as well as the codes, so a field added to the record or widened shows up
    // here.
    EXPECT_EQ(sizeof(PlayerRecord), 16u);
}

// The text is cut to 255 characters so that index 255 can hold the terminator: 300 characters come
// back as 255, while 19 stay 19. A null text gives the same result as an empty one, a length of 0.
TEST(RollbackSession, TheUnsupportedProtocolTextIsAlwaysEnded) {
    const std::string longText(300, 'x');
    struct Case {
        const char* text;
        size_t length;
    };
    const Case cases[] = {{longText.c_str(), 255}, {"protocol 3 required", 19}, {"", 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        const SessionEvent event = SessionEvent_RelayUnsupportedProtocol(7, c.text);
        EXPECT_EQ(event.code, SessionEventCode::RelayUnsupportedProtocol);
        EXPECT_EQ(event.u.unsupported_protocol.reason, 7);
        EXPECT_EQ(event.u.unsupported_protocol.text[255], '\0');
        EXPECT_EQ(std::strlen(event.u.unsupported_protocol.text), c.length);
    }
}

// A session that has not been started must answer every one of these calls with an error and leave
// the caller's data alone. The 17 in the stats and the -5 in the handle are marks: finding them
// unchanged afterwards shows that neither Poll nor AddPlayer wrote anything before refusing.
TEST(RollbackSession, WithoutABackendEveryCallAnswersInvalidSession) {
    RollbackSession session;
    session.stats.rollback_frames = 17;
    PlayerRecord player{PlayerType::Local, 1, 0, 0};
    int32_t handle = -5;
    uint8_t bytes[4] = {};
    int32_t flags = 0;
    NetworkStats network{};
    const RollbackError answers[] = {
        session.AddPlayer(&player, &handle),
        session.AddLocalInput(0, bytes, 4),
        session.SyncInput(bytes, 4, &flags),
        session.AdvanceFrame(),
        session.DisconnectPlayer(0),
        session.GetNetworkStats(&network, 0),
        session.SetFrameDelay(0, 2),
        session.SetDisconnectTimeout(3000),
        session.SetDisconnectNotifyStart(1000),
        session.SetRandomInput(false),
        session.SyncOnFrame(),
        session.RequestStartGame(),
        session.SetUserToken("token"),
        session.Poll(),
    };
    // The index printed on failure is the position in the list above, so 3 means AdvanceFrame and
    // 13 means Poll.
    for (size_t i = 0; i < std::size(answers); i++) EXPECT_EQ(answers[i], RollbackError::InvalidSession) << i;
    EXPECT_EQ(session.GetConfirmedFrame(), -1);
    EXPECT_EQ(handle, -5);
    EXPECT_EQ(session.stats.rollback_frames, 17);

    // Close takes the address of the owning pointer because it also empties it. An owner that is
    // already empty is an InvalidSession, not a silent success.
    std::unique_ptr<Backend> none;
    EXPECT_EQ(RollbackSession::Close(&none), RollbackError::InvalidSession);
    std::unique_ptr<Backend> one = std::make_unique<SinglePlayerBackend>(nullptr);
    EXPECT_EQ(RollbackSession::Close(&one), RollbackError::Ok);
    EXPECT_EQ(one, nullptr);
}

// The relay branch, built later, makes no backend yet; a networked session outside two to four
// players or with an input size no queue holds makes none either.
TEST(RollbackSession, EachCreationMakesItsBackend) {
    ToyGame game(2, 2);
    RollbackSession session;
    EXPECT_EQ(session.StartSession(&game, "toy", 2, 2, 0, 1), RollbackError::Ok);
    EXPECT_NE(dynamic_cast<Peer2PeerBackend*>(session.GetBackend()), nullptr);
    // One pair of values that a creation must refuse. The loops run right after a successful
    // creation, so the null backend they expect also shows that a refused creation drops the
    // backend that was there before.
    struct Refused {
        int32_t players;
        int32_t inputSize;
    };
    // The player counts 0, -1 and 5 lie outside the range, and so do the sizes 0 and 31, the
    // latter one byte over the 30 an input holds. One player is not among them: that count gets
    // the single-player backend further down.
    for (const Refused& c : {Refused{0, 2}, Refused{-1, 2}, Refused{5, 2}, Refused{2, 0}, Refused{2, 31}}) {
        EXPECT_EQ(session.StartSession(&game, "toy", c.players, c.inputSize, 0, 1), RollbackError::InvalidRequest)
            << c.players << " " << c.inputSize;
        EXPECT_EQ(session.GetBackend(), nullptr);
    }
    EXPECT_EQ(session.StartSpectating(&game, "toy", 2, 2, 0, "127.0.0.1", 7001), RollbackError::Ok);
    EXPECT_NE(dynamic_cast<SpectatorBackend*>(session.GetBackend()), nullptr);
    // A spectator gets every player's input of a frame in one record of at most 30 bytes.
    for (const Refused& c : {Refused{0, 2}, Refused{5, 2}, Refused{2, 0}, Refused{2, 16}, Refused{4, 8}}) {
        // The limit is on the product here: 2 players of 16 bytes and 4 players of 8 bytes both
        // need 32 bytes, over the 30 of a record, though neither size is too large for a single
        // input. Five players of 2 bytes need just 10 and are refused for their count.
        EXPECT_EQ(session.StartSpectating(&game, "toy", c.players, c.inputSize, 0, "127.0.0.1", 7001),
                  RollbackError::InvalidRequest)
            << c.players << " " << c.inputSize;
        EXPECT_EQ(session.GetBackend(), nullptr);
    }
    // A relay session keeps its backend when the token is refused.
    EXPECT_EQ(session.StartRelaySession(&game, "toy", 2, 5, "127.0.0.1", 7002, 1, "token"), RollbackError::InvalidUserToken);
    // This check is fatal because the next line casts without a test and dereferences the result.
    ASSERT_NE(dynamic_cast<Peer2PeerBackend*>(session.GetBackend()), nullptr);
    EXPECT_NE(static_cast<Peer2PeerBackend*>(session.GetBackend())->Relay(), nullptr);
    EXPECT_EQ(session.StartRelaySession(&game, "toy", 0, 5, "127.0.0.1", 7002, 1, nullptr), RollbackError::InvalidRequest);
    EXPECT_EQ(session.GetBackend(), nullptr);
    EXPECT_EQ(session.StartSession(&game, "toy", 1, 2, 7000, 1), RollbackError::Ok);
    EXPECT_NE(dynamic_cast<SinglePlayerBackend*>(session.GetBackend()), nullptr);
    // A second creation replaces the first backend.
    EXPECT_EQ(session.StartSyncTest(&game, "toy", 2, 2), RollbackError::Ok);
    EXPECT_NE(dynamic_cast<SyncTestBackend*>(session.GetBackend()), nullptr);
}

// Settings that concern peers or random input answer Unsupported, while SyncOnFrame,
// DisconnectPlayer and GetNetworkStats answer Ok, so a game can make those three calls without
// asking first which backend it has.
TEST(SinglePlayerBackend, AnswersUnsupportedToWhatItLacks) {
    ToyGame game(1, 2);
    RollbackSession session;
    ASSERT_EQ(session.StartSession(&game, "toy", 1, 2, 0, 0), RollbackError::Ok);
    const RollbackError unsupported[] = {
        session.SetFrameDelay(0, 2),       session.SetDisconnectTimeout(3000), session.SetDisconnectNotifyStart(1000),
        session.SetRandomInput(true),      session.RequestStartGame(),         session.SetUserToken("token"),
    };
    for (size_t i = 0; i < std::size(unsupported); i++) EXPECT_EQ(unsupported[i], RollbackError::Unsupported) << i;
    EXPECT_EQ(session.SyncOnFrame(), RollbackError::Ok);
    EXPECT_EQ(session.DisconnectPlayer(0), RollbackError::Ok);
    NetworkStats network{};
    EXPECT_EQ(session.GetNetworkStats(&network, 0), RollbackError::Ok);

    // Player numbers start at 1 and handles at 0. In a one-player session number 2 is therefore
    // out of range, and number 1 gets handle 0.
    PlayerRecord player{PlayerType::Local, 2, 0, 0};
    int32_t handle = -1;
    EXPECT_EQ(session.AddPlayer(&player, &handle), RollbackError::PlayerOutOfRange);
    player.player_num = 1;
    EXPECT_EQ(session.AddPlayer(&player, &handle), RollbackError::Ok);
    EXPECT_EQ(handle, 0);
}

TEST(SinglePlayerBackend, CountsFramesAndCombinesTheInputsOfAFrame) {
    ToyGame game(1, 2);
    RollbackSession session;
    game.session = &session;
    ASSERT_EQ(session.StartSession(&game, "toy", 1, 2, 0, 0), RollbackError::Ok);
    const uint8_t first[2] = {0x01, 0x10};
    EXPECT_EQ(session.AddLocalInput(0, first, 2), RollbackError::NotSynchronized);
    // A mark to show that this backend's Poll leaves the stats as they are. The two polls below
    // must also raise Running once between them, not once each.
    session.stats.frames_per_second = 99;
    EXPECT_EQ(session.Poll(), RollbackError::Ok);
    EXPECT_EQ(session.Poll(), RollbackError::Ok);
    EXPECT_EQ(game.events, std::vector<SessionEventCode>{SessionEventCode::Running});
    EXPECT_EQ(session.stats.frames_per_second, 99u);

    EXPECT_EQ(session.GetConfirmedFrame(), -1);
    const uint8_t second[2] = {0x04, 0x00};
    // Inputs given twice for one frame are merged, not replaced: 0x01 and 0x04 give 0x05 in the
    // first byte, 0x10 and 0x00 give 0x10 in the second.
    ASSERT_EQ(session.AddLocalInput(0, first, 2), RollbackError::Ok);
    ASSERT_EQ(session.AddLocalInput(0, second, 2), RollbackError::Ok);
    uint8_t values[2] = {};
    // Starting at -1 makes the later 0 prove that SyncInput wrote the flags.
    int32_t flags = -1;
    EXPECT_EQ(session.SyncInput(values, 2, &flags), RollbackError::Ok);
    EXPECT_EQ(values[0], 0x05);
    EXPECT_EQ(values[1], 0x10);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(session.AdvanceFrame(), RollbackError::Ok);
    EXPECT_EQ(session.GetConfirmedFrame(), 0) << "the frame just played";
    // The input starts clear each frame.
    EXPECT_EQ(session.SyncInput(values, 2, &flags), RollbackError::Ok);
    EXPECT_EQ(values[0], 0);
    // One frame has already been advanced, so n is the number of frames played once this pass is
    // done. Frames count from 0, which makes the last confirmed one n - 1: after the tenth frame
    // it is 9.
    for (int32_t n = 2; n <= 10; n++) {
        ASSERT_EQ(game.PlaySessionFrame({1, 2}), RollbackError::Ok);
        EXPECT_EQ(session.GetConfirmedFrame(), n - 1);
    }
    // With nobody to predict there is nothing to roll back to, so this backend does not ask the
    // game to save its state.
    EXPECT_EQ(game.saves, 0);
}

// A caller's size beyond the 30 bytes of an input is clamped and the rest of its buffer cleared.
TEST(SinglePlayerBackend, InputsLargerThanAnInputAreClamped) {
    // The backend runs without a listener here, and the Poll is still needed, since input before
    // it would be refused. Of the 40 bytes given 30 are kept; reading 36 back yields those 30 and
    // then 6 zeros written over the 0xAA fill.
    SinglePlayerBackend backend(nullptr);
    backend.Poll();
    std::vector<uint8_t> wide(40, 0xFF);
    EXPECT_EQ(backend.AddLocalInput(0, wide.data(), 40), RollbackError::Ok);
    std::vector<uint8_t> out(36, 0xAA);
    EXPECT_EQ(backend.SyncInput(out.data(), 36, nullptr), RollbackError::Ok);
    for (size_t i = 0; i < 36; i++) EXPECT_EQ(out[i], i < 30 ? 0xFF : 0x00) << i;
}

// The sync test's players of 32-byte inputs get 30 bytes each and zeros after them, and a buffer
// shorter than every player's input is written only as far as it goes.
TEST(SyncTestBackend, InputsLargerThanAnInputAreClamped) {
    ToyGame game(2, 32);
    SyncTestBackend backend(&game, 2, 32);
    backend.Poll();
    // With random input left on, the second player's bytes could not be predicted.
    backend.SetRandomInput(false);
    std::vector<uint8_t> wide(40, 0xFF);
    EXPECT_EQ(backend.AddLocalInput(1, wide.data(), 40), RollbackError::Ok);
    std::vector<uint8_t> out(70, 0xAA);
    // Each player's input starts at its handle times the input size, so handle 1 begins at byte
    // 32. Its 30 kept bytes fill 32 to 61, bytes 62 and 63 are zeros, and 64 to 69 keep the 0xAA
    // fill because they lie beyond the size passed in.
    EXPECT_EQ(backend.SyncInput(out.data(), 64, nullptr), RollbackError::Ok);
    for (size_t i = 0; i < 70; i++) {
        const uint8_t expected = i >= 64 ? 0xAA : (i >= 32 && i < 62 ? 0xFF : 0x00);
        EXPECT_EQ(out[i], expected) << i;
    }
    std::vector<uint8_t> shorter(50, 0xAA);
    // No frame was advanced in between, so the same input is read again. A size of 40 ends 8 bytes
    // into the second player's part: bytes 32 to 39 are 0xFF and the buffer beyond them is
    // untouched.
    EXPECT_EQ(backend.SyncInput(shorter.data(), 40, nullptr), RollbackError::Ok);
    for (size_t i = 0; i < 50; i++) {
        const uint8_t expected = i >= 40 ? 0xAA : (i >= 32 ? 0xFF : 0x00);
        EXPECT_EQ(shorter[i], expected) << i;
    }
}

// A sync-test session of the toy game, driven frame by frame as the game side drives it.
struct SyncTestRig {
    // Leaves the session ready to play: the game knows its session, each player has a handle one
    // below its number, and the closing Poll opens the backend for input. That Poll also raises
    // Running, which is why the event lists in the tests start with it.
    SyncTestRig(int32_t players, int32_t inputSize) : game(players, inputSize) {
        game.session = &session;
        EXPECT_EQ(session.StartSyncTest(&game, "toy", players, inputSize), RollbackError::Ok);
        for (int32_t p = 1; p <= players; p++) {
            PlayerRecord player{p == 1 ? PlayerType::Local : PlayerType::Remote, p, 0, 0};
            int32_t handle = -1;
            EXPECT_EQ(session.AddPlayer(&player, &handle), RollbackError::Ok);
            EXPECT_EQ(handle, p - 1);
        }
        EXPECT_EQ(session.Poll(), RollbackError::Ok);
    }
    // The unchecked cast holds as long as a test does not start another kind of session on this
    // rig.
    SyncTestBackend& Backend() { return *static_cast<SyncTestBackend*>(session.GetBackend()); }

    // The game is declared before the session so that it is destroyed after it, because the
    // session's backend calls the game as its listener.
    ToyGame game;
    RollbackSession session;
};

// Every frame but the first is simulated twice: seen holds frame 0, then each later frame's first
// run followed by its re-simulation.
void ExpectEveryFrameReplayedWithItsInputs(const ToyGame& game, int32_t frames) {
    // Three frames give five entries, for frames 0, 1, 1, 2, 2, so frame f sits at 2f - 1 and 2f.
    // The check is fatal to keep the loop inside the vector, but it returns from this helper only
    // and the calling test goes on.
    ASSERT_EQ(game.seen.size(), static_cast<size_t>(2 * frames - 1));
    for (int32_t f = 1; f < frames; f++)
        EXPECT_EQ(game.seen[static_cast<size_t>(2 * f - 1)], game.seen[static_cast<size_t>(2 * f)]) << f;
}

TEST(SyncTestBackend, AFaithfulGameRunsThreeHundredFramesWithoutAReport) {
    SyncTestRig rig(3, 2);
    CapturedOutput errors(stderr);
    // The frame number is split over the two input bytes: frame 299 is given as 0x2B and 0x01. The
    // inputs thus stay distinct past frame 255, and a replay with another frame's input would be
    // noticed.
    for (int32_t f = 0; f < 300; f++)
        ASSERT_EQ(rig.game.PlaySessionFrame({static_cast<uint8_t>(f), static_cast<uint8_t>(f >> 8)}), RollbackError::Ok) << f;
    EXPECT_TRUE(rig.game.logged.empty());
    EXPECT_TRUE(rig.game.compared.empty());
    EXPECT_EQ(errors.Text(), "");
    EXPECT_EQ(rig.game.events, std::vector<SessionEventCode>{SessionEventCode::Running});
    // Frame 0 is not replayed, so 300 frames make 299 loads, of frames 1 to 299. The verified
    // count still reaches 300, level with the session's own frame counter.
    EXPECT_EQ(rig.game.loads, 299);
    EXPECT_EQ(rig.game.loadedFrames.front(), 1);
    EXPECT_EQ(rig.game.loadedFrames.back(), 299);
    EXPECT_EQ(rig.session.GetConfirmedFrame(), 300);
    EXPECT_EQ(rig.Backend().LastVerified(), 300);
    ExpectEveryFrameReplayedWithItsInputs(rig.game, 300);
    // Player 1 reads its own input; players 2 and 3 got fresh random bytes each frame.
    bool varied[2] = {false, false};
    // The even entries are frame 0 and then the second run of each later frame: entry 4 gives (4 +
    // 1) / 2 = 2. Comparing with the entry two back therefore compares neighbouring frames and not
    // the two runs of one. A single difference is enough, since random bytes may repeat.
    for (size_t i = 0; i < rig.game.seen.size(); i += 2) {
        const int32_t f = static_cast<int32_t>((i + 1) / 2);
        EXPECT_EQ(rig.game.seen[i][0], static_cast<uint8_t>(f));
        EXPECT_EQ(rig.game.seen[i][1], static_cast<uint8_t>(f >> 8));
        for (int p = 0; p < 2; p++)
            if (i >= 2 && std::memcmp(&rig.game.seen[i][2 + 2 * p], &rig.game.seen[i - 2][2 + 2 * p], 2) != 0) varied[p] = true;
    }
    EXPECT_TRUE(varied[0]);
    EXPECT_TRUE(varied[1]);
}

TEST(SyncTestBackend, InputsAreRandomOnlyForOtherPlayersAndOnlyWhenSwitchedOn) {
    struct Case {
        int32_t players;
        bool random;
    };
    // A lone player has no others to randomise even with the switch on; with three players and the
    // switch off, players 2 and 3 must read zeros. The local input is f + 1, which is not zero, so
    // a copy of it leaking into another player's bytes would show.
    for (const Case c : {Case{1, true}, Case{3, false}}) {
        SyncTestRig rig(c.players, 1);
        ASSERT_EQ(rig.session.SetRandomInput(c.random), RollbackError::Ok);
        for (int32_t f = 0; f < 20; f++) ASSERT_EQ(rig.game.PlaySessionFrame({static_cast<uint8_t>(f + 1)}), RollbackError::Ok);
        for (const std::vector<uint8_t>& inputs : rig.game.seen)
            for (size_t p = 1; p < inputs.size(); p++) EXPECT_EQ(inputs[p], 0) << c.players;
        ExpectEveryFrameReplayedWithItsInputs(rig.game, 20);
    }
}

TEST(SyncTestBackend, TwoInputsOfOneFrameAreCombined) {
    SyncTestRig rig(2, 2);
    rig.session.SetRandomInput(false);
    const uint8_t first[2] = {0x01, 0x00};
    const uint8_t second[2] = {0x40, 0x02};
    // Handle 1 belongs to a player added as Remote, yet the sync test accepts local input for it.
    // Its two bytes are the third and fourth of the buffer, where 0x01 and 0x40 are merged into
    // 0x41.
    ASSERT_EQ(rig.session.AddLocalInput(1, first, 2), RollbackError::Ok);
    ASSERT_EQ(rig.session.AddLocalInput(1, second, 2), RollbackError::Ok);
    uint8_t values[4] = {};
    int32_t flags = -1;
    EXPECT_EQ(rig.session.SyncInput(values, 4, &flags), RollbackError::Ok);
    EXPECT_EQ(values[2], 0x41);
    EXPECT_EQ(values[3], 0x02);
    EXPECT_EQ(flags, 0);
    // A handle that names no player, and a player number outside the session.
    EXPECT_EQ(rig.session.AddLocalInput(2, first, 2), RollbackError::PlayerOutOfRange);
    EXPECT_EQ(rig.session.AddLocalInput(-1, first, 2), RollbackError::PlayerOutOfRange);
    // Numbers 0 and 3 are the nearest ones outside the valid 1 and 2, as the handles -1 and 2
    // above are the nearest outside 0 and 1.
    for (int32_t number : {0, 3}) {
        PlayerRecord player{PlayerType::Local, number, 0, 0};
        int32_t handle = -1;
        EXPECT_EQ(rig.session.AddPlayer(&player, &handle), RollbackError::PlayerOutOfRange);
    }
}

TEST(SyncTestBackend, InputBeforeTheFirstPollIsRefused) {
    ToyGame game(1, 1);
    RollbackSession session;
    ASSERT_EQ(session.StartSyncTest(&game, "toy", 1, 1), RollbackError::Ok);
    const uint8_t input = 1;
    EXPECT_EQ(session.AddLocalInput(0, &input, 1), RollbackError::NotSynchronized);
    // Marks the stats again: the sync test's Poll must not clear them either. The same input that
    // was refused above is accepted after it.
    session.stats.kbps_sent = 12;
    EXPECT_EQ(session.Poll(), RollbackError::Ok);
    EXPECT_EQ(session.stats.kbps_sent, 12u);
    EXPECT_EQ(session.AddLocalInput(0, &input, 1), RollbackError::Ok);
}

// Reads a logged state back. The blob must be the bytes of exactly one ToyState, and they are
// copied out because a string's buffer need not be aligned for that type.
ToyState StateOf(const std::string& blob) {
    ToyState state{};
    EXPECT_EQ(blob.size(), sizeof state);
    std::memcpy(&state, blob.data(), sizeof state);
    return state;
}

// The careless game keeps its step counter across a load: the re-simulated frame 2 differs, and
// the game hears of it once the report is written.
TEST(SyncTestBackend, AStateNotRestoredIsReportedWithBothStates) {
    SyncTestRig rig(1, 1);
    rig.game.forgetSteps = true;
    CapturedOutput errors(stderr);
    // The first frame is not simulated again, so even this game passes it without a report. The
    // fault can show from the second frame on.
    ASSERT_EQ(rig.game.PlaySessionFrame({3}), RollbackError::Ok);
    EXPECT_TRUE(rig.game.logged.empty());
    EXPECT_TRUE(rig.game.mismatchedFrames.empty());
    ASSERT_EQ(rig.game.PlaySessionFrame({5}), RollbackError::Ok);
    const std::string text = errors.Text();
    EXPECT_EQ(rig.game.events,
              (std::vector<SessionEventCode>{SessionEventCode::Running, SessionEventCode::SyncTestMismatch}));
    EXPECT_EQ(rig.game.mismatchedFrames, std::vector<int32_t>{2});

    ASSERT_EQ(rig.game.logged.size(), 2u);
    EXPECT_EQ(rig.game.logged[0].first, "state-original.log");
    EXPECT_EQ(rig.game.logged[1].first, "state-rollback.log");
    const std::string& original = rig.game.logged[0].second;
    const std::string& rollback = rig.game.logged[1].second;
    // Two frames were played, so the first run ends with 2 steps. The load should have put the
    // counter back to 1, but the game keeps the 2 and the second run makes it 3. The frame number
    // is restored as usual, so both states say 2.
    EXPECT_EQ(StateOf(original).steps, 2);
    EXPECT_EQ(StateOf(rollback).steps, 3);
    EXPECT_EQ(StateOf(original).frame, 2);
    EXPECT_EQ(StateOf(rollback).frame, 2);
    ASSERT_EQ(rig.game.compared.size(), 1u);
    EXPECT_EQ(rig.game.compared[0].first, original);
    EXPECT_EQ(rig.game.compared[0].second, rollback);
    // The sums are compared as signed numbers because that is how the message prints them; the
    // re-simulated state's sum comes first and the saved one second.
    const auto newSum = static_cast<int32_t>(Fletcher32(rollback.data(), rollback.size()));
    const auto savedSum = static_cast<int32_t>(Fletcher32(original.data(), original.size()));
    EXPECT_EQ(text, "Checksum for frame 2 does not match saved (" + std::to_string(newSum) + " != " +
                        std::to_string(savedSum) + ")\n");
}

// A game that does not simulate the frame it is asked to leaves the frame number behind.
TEST(SyncTestBackend, AResimulationThatDoesNotAdvanceIsReported) {
    SyncTestRig rig(1, 1);
    CapturedOutput errors(stderr);
    ASSERT_EQ(rig.game.PlaySessionFrame({3}), RollbackError::Ok);
    // The game counts the steps it is asked to simulate again, and this names the one to refuse.
    // The first frame asked for none, so 1 is the replay of the second frame.
    rig.game.refuseAdvance = 1;
    ASSERT_EQ(rig.game.PlaySessionFrame({5}), RollbackError::Ok);
    const std::string text = errors.Text();
    const std::string firstLine = "Frame number 2 does not match saved frame number 2\n";
    ASSERT_EQ(text.compare(0, firstLine.size(), firstLine), 0) << text;
    // The checksum line has to begin exactly where the first line ends, which shows that both
    // reports were written, in this order and with nothing between them.
    EXPECT_EQ(text.find("Checksum for frame 2 does not match saved ("), firstLine.size()) << text;
    // Two reports of one frame are one frame that did not match.
    EXPECT_EQ(rig.game.mismatchedFrames, std::vector<int32_t>{2});
}

TEST(SyncTestBackend, TheFramesAfterASyncOnFrameAreNotVerified) {
    SyncTestRig rig(2, 1);
    for (int32_t f = 0; f < 25; f++) {
        // The call comes before frame 20 is played. Frames 20 and 21 are then not loaded and
        // replayed, but the verified count still moves on to 21 and 22; were it to stand still,
        // checking could not take up again at frame 22 as the list below expects.
        if (f == 20) {
            EXPECT_EQ(rig.session.SyncOnFrame(), RollbackError::Ok);
        }
        ASSERT_EQ(rig.game.PlaySessionFrame({1}), RollbackError::Ok);
        if (f == 20 || f == 21) {
            EXPECT_EQ(rig.Backend().LastVerified(), f + 1);
        }
    }
    std::vector<int32_t> expected;
    for (int32_t f = 1; f <= 19; f++) expected.push_back(f);
    for (int32_t f = 22; f <= 24; f++) expected.push_back(f);
    EXPECT_EQ(rig.game.loadedFrames, expected);
    EXPECT_TRUE(rig.game.logged.empty());
}

// A state that cannot be loaded back is a failure of the frame, not a silent half-loaded game.
TEST(SyncTestBackend, AStateThatCannotBeLoadedFailsTheFrame) {
    SyncTestRig rig(1, 1);
    ASSERT_EQ(rig.game.PlaySessionFrame({3}), RollbackError::Ok);
    rig.game.failLoads = true;
    // Taken before the failing frame, to show that the game was not asked to simulate anything on
    // top of a state that did not load.
    const int advances = rig.game.advances;
    EXPECT_EQ(rig.game.PlaySessionFrame({5}), RollbackError::GeneralFailure);
    EXPECT_EQ(rig.game.loads, 1);
    EXPECT_EQ(rig.game.advances, advances);
    // The frame itself had been played before its check began, so the counter stays at 2 while the
    // verified count stays at 1. The game's live state and the newest saved frame are also still
    // those of frame 2, and the session is no longer marked as rolling back.
    EXPECT_EQ(rig.session.GetConfirmedFrame(), 2);
    EXPECT_EQ(rig.Backend().LastVerified(), 1);
    EXPECT_FALSE(rig.Backend().GetSync().InRollback());
    EXPECT_EQ(rig.game.state.frame, 2);
    EXPECT_EQ(rig.Backend().GetSync().GetLastSavedFrame().frame, 2);
}

TEST(SessionStats, PeerRecordsAreMadeAgainOnlyWhenTheirCountChanges) {
    SessionStats stats{};
    stats.SetPeerCount(3);
    ASSERT_NE(stats.peers, nullptr);
    EXPECT_EQ(stats.peer_count, 3);
    // The ping marks this set of records. Asking for 3 again must keep both the address and the
    // value, a different count brings fresh zeroed records, and a count of 0 frees them and leaves
    // a null pointer.
    stats.peers[2].ping = 40;
    const PeerStats* first = stats.peers.get();
    stats.SetPeerCount(3);
    EXPECT_EQ(stats.peers.get(), first);
    EXPECT_EQ(stats.peers[2].ping, 40);
    stats.SetPeerCount(1);
    EXPECT_EQ(stats.peer_count, 1);
    EXPECT_EQ(stats.peers[0].ping, 0);
    stats.SetPeerCount(0);
    EXPECT_EQ(stats.peers, nullptr);
}

} // namespace
