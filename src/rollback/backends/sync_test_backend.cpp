/*
 * Tests that a game is deterministic by playing a frame, going back to the last verified state and
 * playing it again with the same inputs, then comparing checksums. SyncInput supplies and
 * remembers the inputs, and the outer AdvanceFrame saves the first result, loads the older state
 * and calls the game's own AdvanceFrame. That callback comes back into SyncInput and AdvanceFrame,
 * where _rollingback makes them replay saved inputs and return early instead of starting another
 * check.
 */
#include "rollback/backends/sync_test_backend.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rollback/core/rollback_log.h"

namespace {

constexpr int32_t kSyncTestPredictionFrames = 8;

// Linux lists the tracing process in TracerPid, with 0 meaning none. If the file can't be opened,
// the answer is that nobody is tracing.
bool TracerAttached() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return false;
    char line[256];
    int tracer = 0;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "TracerPid: %d", &tracer) == 1) break;
    std::fclose(status);
    return tracer != 0;
}

// Without a debugger a trap would end the game; the report before it is what matters then.
void BreakIntoDebugger() {
    if (TracerAttached()) std::raise(SIGTRAP);
}

GameInput ZeroInput() {
    GameInput input;
    std::memset(&input, 0, sizeof input);
    return input;
}

} // namespace

// Negative counts and sizes become 0, which keeps the vectors' lengths valid; with no players,
// AddPlayer and AddLocalInput refuse every handle.
SyncTestBackend::SyncTestBackend(SessionListener* listener, int32_t num_players, int32_t input_size)
    : _callbacks(listener), _num_players(num_players > 0 ? num_players : 0), _input_size(input_size > 0 ? input_size : 0) {
    SyncConfig config;
    config.listener = listener;
    config.num_prediction_frames = kSyncTestPredictionFrames;
    _sync.Init(config);
    const auto players = static_cast<size_t>(_num_players);
    _current_inputs.assign(players, ZeroInput());
    _last_inputs.assign(players, ZeroInput());
    _saved_inputs.assign(players, ZeroInput());
}

RollbackError SyncTestBackend::Poll() {
    RaiseRunningOnce(_callbacks, &_running);
    return RollbackError::Ok;
}

RollbackError SyncTestBackend::AddPlayer(const PlayerRecord* player, int32_t* handle) {
    if (player == nullptr || player->player_num < 1 || player->player_num > _num_players)
        return RollbackError::PlayerOutOfRange;
    if (handle != nullptr) *handle = player->player_num - 1;
    return RollbackError::Ok;
}

RollbackError SyncTestBackend::AddLocalInput(int32_t handle, const void* values, int32_t size) {
    if (!_running) return RollbackError::NotSynchronized;
    if (handle < 0 || handle >= _num_players) return RollbackError::PlayerOutOfRange;
    _current_inputs[static_cast<size_t>(handle)].OrBytes(values, size);
    return RollbackError::Ok;
}

// Writes one player's share, limited by the room left in the caller's buffer. Bytes beyond what a
// GameInput can hold are filled with zeros.
void SyncTestBackend::CopyInput(const GameInput& input, uint8_t* out, int32_t room) const {
    const int32_t bytes = _input_size < room ? _input_size : room;
    if (bytes <= 0) return;
    const int32_t kept = GameInput::Clamped(bytes);
    std::memcpy(out, input.bits, static_cast<size_t>(kept));
    std::memset(out + kept, 0, static_cast<size_t>(bytes - kept));
}

RollbackError SyncTestBackend::SyncInput(void* values, int32_t size, int32_t* disconnect_flags) {
    // The replay must see exactly the first pass's inputs, random bytes included, so nothing is
    // drawn or saved anew here.
    if (_rollingback) {
        _last_inputs = _saved_inputs;
    } else {
        // Frame 0 has had no advance before it, so its state is saved here to give a later load
        // something to return to.
        if (_sync.GetFrameCount() == 0) _sync.SaveCurrentFrame();
        if (_random_input && _num_players > 1) {
            const int32_t bytes = GameInput::Clamped(_input_size);
            // Starts at 1: player 0 keeps its real input, while the others' gathered bytes are
            // overwritten.
            for (int32_t i = 1; i < _num_players; i++)
                for (int32_t j = 0; j < bytes; j++)
                    _current_inputs[static_cast<size_t>(i)].bits[j] = static_cast<uint8_t>(std::rand());
        }
        _last_inputs = _current_inputs;
    }
    auto* out = static_cast<uint8_t*>(values);
    for (int32_t i = 0; out != nullptr && i < _num_players; i++) {
        // Players lie one after another, and the 64-bit product can't overflow. With an input size
        // of 4 and a buffer of 10, the offsets are 0, 4 and 8, and the third player gets only 2
        // bytes.
        const int64_t offset = static_cast<int64_t>(i) * _input_size;
        if (offset >= size) break;
        CopyInput(_last_inputs[static_cast<size_t>(i)], out + offset, static_cast<int32_t>(size - offset));
    }
    if (disconnect_flags != nullptr) *disconnect_flags = 0;
    return RollbackError::Ok;
}

RollbackError SyncTestBackend::AdvanceFrame() {
    const int32_t previous = _sync.GetFrameCount();
    _sync.IncrementFrame();
    // Inputs are gathered by OR, so they must start each frame empty. The ones just played survive
    // in _last_inputs.
    for (GameInput& input : _current_inputs) std::memset(input.bits, 0, sizeof input.bits);
    // The inner call, from the re-simulation below.
    if (_rollingback) return RollbackError::Ok;

    const int32_t current = _sync.GetFrameCount();
    _saved_frame = current;
    // The first pass's inputs, state and checksum are copied before the replay, which uses the
    // inputs and is then compared with the rest.
    _saved_inputs = _last_inputs;
    const SavedFrame& saved = _sync.GetLastSavedFrame();
    if (saved.state != nullptr && saved.state_size > 0)
        _saved_state.assign(saved.state, saved.state + saved.state_size);
    else
        _saved_state.clear();
    _saved_checksum = saved.checksum;

    // The frames around a sync-on-frame, and the very first frame, have no state before them to
    // start from.
    if (previous == _sync_frame || previous == _sync_frame + 1) {
        _last_verified = current;
        return RollbackError::Ok;
    }
    if (current <= _last_verified) return RollbackError::Ok;

    // A failed load returns before _rollingback is set, so the next call is still treated as an
    // outer one.
    if (!_sync.LoadFrame(_last_verified)) return RollbackError::GeneralFailure;
    _rollingback = true;
    // The game must call SyncInput and AdvanceFrame once in this callback; any other number of
    // advances leaves the frame count off and is reported below.
    _callbacks->AdvanceFrame();

    bool matched = true;
    if (_saved_frame != _sync.GetFrameCount()) {
        matched = false;
        std::fprintf(stderr, "Frame number %d does not match saved frame number %d\n", _saved_frame, current);
        std::fflush(stderr);
        BreakIntoDebugger();
    }
    const SavedFrame& again = _sync.GetLastSavedFrame();
    if (again.checksum != _saved_checksum) {
        matched = false;
        _callbacks->ReportMismatch(_saved_state.data(), static_cast<int32_t>(_saved_state.size()), again.state,
                                   again.state_size);
        std::fprintf(stderr, "Checksum for frame %d does not match saved (%d != %d)\n", current, again.checksum,
                     _saved_checksum);
        std::fflush(stderr);
        BreakIntoDebugger();
    }
    // The frame counts as verified even after a mismatch, so the next check starts from here and
    // the same difference isn't replayed from an older state.
    _last_verified = current;
    _rollingback = false;
    // The game hears of the frame too, so that it can say whether its sync test was clean.
    if (!matched) {
        SessionEvent event{};
        event.code = SessionEventCode::SyncTestMismatch;
        event.u.mismatch.frame = current;
        _callbacks->OnEvent(event);
    }
    return RollbackError::Ok;
}

RollbackError SyncTestBackend::SetRandomInput(bool on) {
    _random_input = on;
    return RollbackError::Ok;
}

RollbackError SyncTestBackend::SyncOnFrame() {
    // Marks the current frame, so that AdvanceFrame skips the replay for the advance out of it and
    // for the one after.
    _sync_frame = _sync.GetFrameCount();
    return RollbackError::Ok;
}

int32_t SyncTestBackend::GetConfirmedFrame() {
    return _sync.GetFrameCount();
}
