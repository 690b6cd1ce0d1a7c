#pragma once

#include <cstdint>
#include <vector>

#include "rollback/core/session.h"
#include "rollback/core/sync.h"

// All players on one machine, each frame simulated a second time from the state saved before it
// and its checksum compared with the first run's: how a game checks that saving and loading its
// state is deterministic. A mismatch is reported on standard error and through the listener (the
// two states logged as "state-original.log" and "state-rollback.log", then compared), breaks into a
// debugger when one is attached, and reaches the game as a SyncTestMismatch event, once for each
// frame that differed; nothing is returned as an error but a state that cannot be loaded back
// (GeneralFailure).
class SyncTestBackend : public Backend {
public:
    SyncTestBackend(SessionListener* listener, int32_t num_players, int32_t input_size);

    // Raises Running on the first call.
    RollbackError Poll() override;
    // Any type; the number must be 1 to num_players.
    RollbackError AddPlayer(const PlayerRecord* player, int32_t* handle) override;
    // ORs the bytes (at most 30) into the player's input of this frame; NotSynchronized until the
    // first poll, PlayerOutOfRange for a handle that names no player.
    RollbackError AddLocalInput(int32_t handle, const void* values, int32_t size) override;
    // Every player's input at i * input_size (at most 30 bytes each, the rest zero, nothing past
    // `size`): this frame's, with random bytes for players 2 and up while random input is on, or
    // during the re-simulation the inputs recorded for the frame.
    RollbackError SyncInput(void* values, int32_t size, int32_t* disconnect_flags) override;
    RollbackError AdvanceFrame() override;
    RollbackError SetRandomInput(bool on) override;
    // The frames ending one and two frames after it are not verified.
    RollbackError SyncOnFrame() override;
    int32_t GetConfirmedFrame() override;

    int32_t LastVerified() const { return _last_verified; }
    const Sync& GetSync() const { return _sync; }

private:
    void CopyInput(const GameInput& input, uint8_t* out, int32_t room) const;

    SessionListener* _callbacks;
    Sync _sync;
    int32_t _num_players;
    int32_t _input_size;
    int32_t _last_verified = 0;
    int32_t _sync_frame = -1;
    bool _rollingback = false;
    bool _running = false;
    bool _random_input = true;
    std::vector<GameInput> _current_inputs;
    std::vector<GameInput> _last_inputs;
    int32_t _saved_frame = 0;
    int32_t _saved_checksum = 0;
    std::vector<uint8_t> _saved_state;
    std::vector<GameInput> _saved_inputs;
};
