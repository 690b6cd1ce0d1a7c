#pragma once

#include <cstdint>

#include "rollback/core/game_input.h"
#include "rollback/core/session.h"

// The session of one local player: no network, no saved states, the frames counted.
class SinglePlayerBackend : public Backend {
public:
    explicit SinglePlayerBackend(SessionListener* listener);

    // Raises Running on the first call.
    RollbackError Poll() override;
    // Only player 1, whose handle is 0.
    RollbackError AddPlayer(const PlayerRecord* player, int32_t* handle) override;
    // ORs the bytes (at most 30) into this frame's input; NotSynchronized until the first poll.
    RollbackError AddLocalInput(int32_t handle, const void* values, int32_t size) override;
    // The input's bytes, at most 30 of them, the rest of `size` zero.
    RollbackError SyncInput(void* values, int32_t size, int32_t* disconnect_flags) override;
    // The next frame, with a clear input.
    RollbackError AdvanceFrame() override;
    RollbackError SyncOnFrame() override { return RollbackError::Ok; }
    // The frame last played, every one being confirmed as it is played: -1 before the first
    // AdvanceFrame, n - 1 after the n-th.
    int32_t GetConfirmedFrame() override { return _frame; }

private:
    SessionListener* _callbacks;
    bool _running = false;
    int32_t _frame = -1;
    GameInput _input;
};
