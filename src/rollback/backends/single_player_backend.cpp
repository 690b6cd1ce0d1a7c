/*
 * Runs a session in memory: AddLocalInput gathers bytes into one input, SyncInput hands them back
 * as often as asked, and AdvanceFrame closes the frame. Poll has to come first, because input is
 * refused until the running flag is set.
 */
#include "rollback/backends/single_player_backend.h"

#include <cstring>

SinglePlayerBackend::SinglePlayerBackend(SessionListener* listener) : _callbacks(listener) {
    std::memset(&_input, 0, sizeof _input);
}

RollbackError SinglePlayerBackend::Poll() {
    RaiseRunningOnce(_callbacks, &_running);
    return RollbackError::Ok;
}

RollbackError SinglePlayerBackend::AddPlayer(const PlayerRecord* player, int32_t* handle) {
    if (player == nullptr || player->player_num != 1) return RollbackError::PlayerOutOfRange;
    if (handle != nullptr) *handle = 0;
    return RollbackError::Ok;
}

RollbackError SinglePlayerBackend::AddLocalInput(int32_t, const void* values, int32_t size) {
    if (!_running) return RollbackError::NotSynchronized;
    _input.OrBytes(values, size);
    return RollbackError::Ok;
}

RollbackError SinglePlayerBackend::SyncInput(void* values, int32_t size, int32_t* disconnect_flags) {
    if (values != nullptr && size > 0) {
        const int32_t bytes = GameInput::Clamped(size);
        std::memcpy(values, _input.bits, static_cast<size_t>(bytes));
        // The tail past the clamped length is zeroed so that the caller's buffer keeps no stale
        // bytes.
        std::memset(static_cast<uint8_t*>(values) + bytes, 0, static_cast<size_t>(size - bytes));
    }
    if (disconnect_flags != nullptr) *disconnect_flags = 0;
    return RollbackError::Ok;
}

RollbackError SinglePlayerBackend::AdvanceFrame() {
    _frame++;
    // AddLocalInput only ORs bits in, so without this clearing a button once pressed would stay
    // pressed in later frames.
    std::memset(_input.bits, 0, sizeof _input.bits);
    return RollbackError::Ok;
}
