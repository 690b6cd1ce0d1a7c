/*
 * Runs the frames of a session that plays ahead on predicted inputs and corrects itself
 * afterwards. Init comes first, since it sets the listener and sizes the queues the other calls
 * index. Inputs enter the queues through AddLocalInput and AddRemoteInput, SynchronizeInputs reads
 * out those of the current frame, and IncrementFrame counts the frame and saves the new state.
 * CheckSimulation asks the queues for their earliest wrong frame, and AdjustSimulation loads a
 * state from the ring and has the listener play forward to where the counter stood.
 */
#include "rollback/core/sync.h"

#include <algorithm>
#include <cstring>

#include "rollback/core/fletcher32.h"
#include "rollback/core/rollback_log.h"

Sync::Sync(const ConnectStatus* connect_status) : _local_connect_status(connect_status) {}

Sync::~Sync() {
    // The blobs go back through the listener, so it has to outlive this object.
    for (SavedFrame& saved : _savedstate.frames) ReleaseFrame(saved);
}

// Clearing both pointers makes a second release do nothing. The frame number stays behind, which
// is why the searches of the ring also test `state`.
void Sync::ReleaseFrame(SavedFrame& saved) {
    if (saved.state != nullptr && _callbacks != nullptr) _callbacks->FreeState(saved.state);
    if (saved.id_list != nullptr && _callbacks != nullptr) _callbacks->FreeState(saved.id_list);
    saved.state = nullptr;
    saved.id_list = nullptr;
}

void Sync::Init(const SyncConfig& config) {
    _config = config;
    _callbacks = config.listener;
    _framecount = 0;
    rollingback = false;
    rollback_frames = 0;
    max_prediction_frames = config.num_prediction_frames;
    CreateQueues();
}

void Sync::CreateQueues() {
    _input_queues.clear();
    _input_queues.resize(static_cast<size_t>(_config.num_players > 0 ? _config.num_players : 0));
    for (size_t i = 0; i < _input_queues.size(); i++) _input_queues[i].Init(static_cast<int32_t>(i), _config.input_size);
}

void Sync::SetFrameDelay(int32_t queue, int32_t delay) {
    Queue(queue).frame_delay = delay;
}

int32_t Sync::GetFrameDelay(int32_t queue) const {
    return _input_queues[static_cast<size_t>(queue)].frame_delay;
}

bool Sync::AddLocalInput(int32_t queue, GameInput& input) {
    // The first test lets the opening frames through while nothing is confirmed yet. With a window
    // of 8 and last_confirmed_frame at -1, frame 7 passes although 7 - (-1) is 8, and frame 8 is
    // refused. With frame 5 confirmed, 12 passes and 13 is refused.
    if (_framecount >= max_prediction_frames && _framecount - last_confirmed_frame >= max_prediction_frames) {
        Log("Rejecting input from emulator: reached prediction barrier.\n");
        return false;
    }
    // The state before the first frame.
    if (_framecount == 0) SaveCurrentFrame();
    // The mask has 32 bits and a wider shift would be undefined; Reachable judges queues beyond it
    // by their stored input.
    if (queue >= 0 && queue < 32) _local_queues |= 1u << queue;
    Log("Sending undelayed local frame (%d, %d) to queue %d.\n", generation, _framecount, queue);
    input.generation = generation;
    input.frame = _framecount;
    Queue(queue).AddInput(input);
    return true;
}

void Sync::AddRemoteInput(int32_t queue, GameInput& input) {
    // Frame numbers from before a successful SyncOnFrame belong to inputs the queues were told to
    // discard. After a sync on frame 20 the generation is 21, so an input stamped 0 stops here.
    if (input.generation < generation) {
        Log("Dropping received input from old generation frame (%d, %d).\n", input.generation, input.frame);
        return;
    }
    Queue(queue).AddInput(input);
}

// Both public readers share this body and differ in `read`, which answers false to leave a
// player's bytes zero. With 4-byte inputs, player 1 fills bytes 4 to 7.
template <typename Read>
int32_t Sync::GatherInputs(void* values, int32_t size, int32_t frame, Read read) {
    ROLLBACK_ASSERT(size >= _config.num_players * _config.input_size);
    auto* out = static_cast<uint8_t*>(values);
    std::memset(out, 0, static_cast<size_t>(size));
    int32_t disconnect_flags = 0;
    for (int32_t i = 0; i < _config.num_players; i++) {
        // A player still counts for the frames up to their last one, so a replay of those frames
        // sees the same inputs. With a last frame of 30, frame 30 is read and frame 31 sets the
        // bit.
        if (_local_connect_status != nullptr && _local_connect_status[i].Disconnected() &&
            frame > _local_connect_status[i].LastFrame()) {
            disconnect_flags |= 1 << i;
            continue;
        }
        GameInput input;
        if (read(Queue(i), &input))
            std::memcpy(out + i * _config.input_size, input.bits, static_cast<size_t>(_config.input_size));
    }
    return disconnect_flags;
}

int32_t Sync::SynchronizeInputs(void* values, int32_t size) {
    return GatherInputs(values, size, _framecount, [this](InputQueue& queue, GameInput* input) {
        queue.GetInput(generation, _framecount, input);
        return true;
    });
}

int32_t Sync::GetConfirmedInputs(void* values, int32_t size, int32_t frame) {
    return GatherInputs(values, size, frame,
                        [frame](InputQueue& queue, GameInput* input) { return queue.GetConfirmedInput(frame, input); });
}

// Counting before saving means a state saved under frame N is the one from before N is played.
// Frame 0 has no increment leading to it, so AddLocalInput saves it.
void Sync::IncrementFrame() {
    _framecount++;
    SaveCurrentFrame();
}

bool Sync::Reachable(int32_t frame) const {
    for (int32_t i = 0; i < _config.num_players; i++) {
        if (i < 32 && (_local_queues & (1u << i)) != 0) continue;
        // A player disconnected before the frame plays it on nothing, which no input changes.
        if (_local_connect_status != nullptr && _local_connect_status[i].Disconnected() &&
            frame > _local_connect_status[i].LastFrame())
            continue;
        // The slot may hold another frame's input or one from an earlier generation, so both
        // stamps must match before the input counts as present.
        const GameInput& stored = _input_queues[static_cast<size_t>(i)].Slot(frame);
        if (stored.frame != frame || stored.generation != generation) return true;
    }
    return false;
}

void Sync::SaveCurrentFrame() {
    if (_save_only_reachable && _framecount > 0 && !Reachable(_framecount)) {
        const SavedFrame& last = GetLastSavedFrame();
        // A skip needs an earlier state still in the ring and less than a window away. With a
        // window of 8 and frame 10 saved last, frames 11 to 17 may be skipped and 18 is saved.
        if (last.state != nullptr && last.frame < _framecount && _framecount - last.frame < max_prediction_frames) {
            Log("=== Not saving frame %d: every input of it is here.\n", _framecount);
            return;
        }
    }
    SavedFrame& saved = _savedstate.frames[_savedstate.head];
    // Once the ring is full this slot holds an older state, which must be freed before SaveState
    // overwrites its pointers.
    ReleaseFrame(saved);
    saved.frame = _framecount;
    saved.state_size = 0;
    saved.id_count = 0;
    if (_callbacks != nullptr) _callbacks->SaveState(&saved.state, &saved.state_size, &saved.id_list, &saved.id_count);
    // A missing state or a size of zero or less is summed as zero bytes; a negative size cast to
    // size_t would become a huge length.
    const size_t bytes = saved.state != nullptr && saved.state_size > 0 ? static_cast<size_t>(saved.state_size) : 0;
    saved.checksum = static_cast<int32_t>(Fletcher32(saved.state, bytes));
    Log("=== Saved frame info %d (size: %d  checksum: %08x).\n", saved.frame, saved.state_size,
        static_cast<uint32_t>(saved.checksum));
    _savedstate.head = (_savedstate.head + 1) % SavedState::kFrames;
}

// The head is the next slot to write, so the newest save lies one behind it, and slot 9 when the
// head is 0. Before the first save this gives an empty slot, so callers must check `state`.
const SavedFrame& Sync::GetLastSavedFrame() const {
    int32_t i = _savedstate.head - 1;
    if (i < 0) i = SavedState::kFrames - 1;
    return _savedstate.frames[i];
}

// Unused slots carry frame 0 by default; without the null test a search for frame 0 would match
// them.
int32_t Sync::FindSavedFrameIndex(int32_t frame) const {
    for (int32_t i = 0; i < SavedState::kFrames; i++)
        if (_savedstate.frames[i].frame == frame && _savedstate.frames[i].state != nullptr) return i;
    return -1;
}

int32_t Sync::OldestSavedFrame() const {
    // Only slots that hold a state: one let go keeps its frame number and could name a frame
    // nothing can load any more.
    int32_t oldest = _framecount;
    for (const SavedFrame& saved : _savedstate.frames)
        if (saved.state != nullptr) oldest = std::min(oldest, saved.frame);
    return oldest;
}

// With frames 10 and 18 in the ring, asking for 15 gives 10. Frame numbers start at 0, so -1
// cannot be mistaken for a saved one.
int32_t Sync::SavedFrameAtOrBefore(int32_t frame) const {
    int32_t best = -1;
    for (const SavedFrame& saved : _savedstate.frames)
        if (saved.state != nullptr && saved.frame <= frame && saved.frame > best) best = saved.frame;
    return best;
}

bool Sync::LoadSlot(int32_t index) {
    const int32_t previous_head = _savedstate.head;
    _savedstate.head = index;
    const SavedFrame* state = &_savedstate.frames[index];
    Log("=== Loading frame info %d (size: %d  checksum: %08x).\n", state->frame, state->state_size,
        static_cast<uint32_t>(state->checksum));
    ROLLBACK_ASSERT(state->state && state->state_size);
    if (_callbacks == nullptr || !_callbacks->LoadState(state->state, state->state_size, state->id_list)) {
        // Going on from a half-loaded state would desynchronise silently: the counters stay on the
        // last state that is whole, and the caller ends the re-simulation.
        Log("Failed to load frame %d.\n", state->frame);
        _savedstate.head = previous_head;
        return false;
    }
    _framecount = state->frame;
    // The next save goes right after the loaded slot, so a replay writes over the states that
    // followed it and keeps the loaded one for another load.
    _savedstate.head = (index + 1) % SavedState::kFrames;
    // A replay may skip saves in this mode, so a later state would not be sure to be overwritten
    // and could still be found by its frame number.
    if (_save_only_reachable) {
        // The states after it were saved on the way the game has just left: none may be loaded.
        for (SavedFrame& later : _savedstate.frames)
            if (later.state != nullptr && later.frame > _framecount) ReleaseFrame(later);
    }
    return true;
}

// Ends when the counter reaches `frame`, so it relies on a successful AdvanceFrame leading to
// IncrementFrame. The old flag is put back because this can run inside AdjustSimulation, which is
// still rolling back, or outside it.
void Sync::CatchUp(int32_t frame) {
    const bool was = rollingback;
    rollingback = true;
    // A frame the game refuses ends it where it stands, a whole state: the caller goes on from there.
    while (_framecount < frame && _callbacks->AdvanceFrame()) {
    }
    rollingback = was;
}

bool Sync::LoadFrame(int32_t frame) {
    const int32_t index = FindSavedFrameIndex(frame);
    if (index < 0 && _save_only_reachable) {
        const int32_t from = SavedFrameAtOrBefore(frame);
        if (from >= 0) {
            Log("Frame %d was not saved: loading frame %d and simulating again from there.\n", frame, from);
            // With frame 10 saved and 13 asked for, this loads 10 and plays 10, 11 and 12. If the
            // game refuses one of them the answer is still true, with the counter short of
            // `frame`.
            if (!LoadSlot(FindSavedFrameIndex(from))) return false;
            ResetPrediction(_framecount);
            CatchUp(frame);
            return true;
        }
    }
    if (index < 0) {
        // Only a peer's late word can ask for a frame the ring has let go: refusing keeps the
        // current state whole, and the caller decides what the session does.
        Log("Cannot load frame %d: the saved states go back to frame %d only.\n", frame, OldestSavedFrame());
        return false;
    }
    return LoadSlot(index);
}

bool Sync::CheckSimulation() {
    int32_t first_incorrect = GameInput::NullFrame;
    for (int32_t i = 0; i < _config.num_players; i++) {
        const int32_t incorrect = Queue(i).GetFirstIncorrectFrame();
        Log("considering incorrect frame %d reported by queue %d.\n", incorrect, i);
        // NullFrame stands for no misprediction and must stay out of the minimum. Reports of 14,
        // NullFrame and 12 give 12, and replaying from there covers 14 as well.
        if (incorrect != GameInput::NullFrame && (first_incorrect == GameInput::NullFrame || incorrect < first_incorrect))
            first_incorrect = incorrect;
    }
    if (first_incorrect != GameInput::NullFrame) {
        const bool loaded = AdjustSimulation(first_incorrect);
        // The rollback has already taken the game back to before the current frame, so a pending
        // reload of it is dropped.
        _reset_on_frame = -1;
        return loaded;
    }
    Log("prediction ok.  proceeding.\n");
    bool loaded = true;
    if (_reset_on_frame != -1) {
        // The mark from SyncOnFrame holds for the frame it was set on, so the counter must not
        // have moved since. Loading that frame undoes what its refused run changed.
        ROLLBACK_ASSERT(_reset_on_frame == _framecount);
        ResetPrediction(_framecount);
        Log("CheckSimulation resetting state to _framecount: %d.\n", _framecount);
        loaded = LoadFrame(_framecount);
    }
    _reset_on_frame = -1;
    return loaded;
}

bool Sync::AdjustSimulation(int32_t seek_to) {
    const int32_t framecount = _framecount;
    Log("Reset from: %d, to: %d. Now catching up one frame at the time!\n", framecount, seek_to);
    rollingback = true;
    // While only reachable frames are saved, the rollback starts from the last saved frame at or
    // before the one asked for; the frames between play again on the inputs they had.
    int32_t start = seek_to;
    if (_save_only_reachable && FindSavedFrameIndex(seek_to) < 0) {
        const int32_t saved = SavedFrameAtOrBefore(seek_to);
        if (saved >= 0) start = saved;
    }
    if (!LoadFrame(start)) {
        rollingback = false;
        return false;
    }
    // Counts the frames to replay, including those before `seek_to`. At frame 20, with 15 wrong
    // and 12 the nearest save, 8 are added and frames 12 to 19 run again.
    rollback_frames += framecount - start;
    ROLLBACK_ASSERT(_framecount == start);
    ResetPrediction(_framecount);
    bool loaded = true;
    for (int32_t i = 0; i < framecount - start; i++) {
        if (!_callbacks->AdvanceFrame()) {
            // The refused frame may have half run: back to the state from before it.
            loaded = LoadFrame(start + i);
            break;
        }
    }
    if (_framecount < framecount)
        Log("AdjustSimulation expected framecount: %d, resulting framecount: %d, _reset_on_frame: %d.\n", framecount,
            _framecount, _reset_on_frame);
    // The counter ends lower than before when the game refused a frame, but replay must never
    // carry it past where it started.
    ROLLBACK_ASSERT(_framecount <= framecount);
    rollingback = false;
    Log("---\n");
    return loaded;
}

void Sync::ResetPrediction(int32_t frame) {
    for (InputQueue& queue : _input_queues) queue.ResetPrediction(frame);
}

bool Sync::SyncOnFrame(std::span<const bool> player_is_active) {
    ROLLBACK_ASSERT(player_is_active.size() == (size_t)_config.num_players);
    // An active player who has sent nothing yet holds the sync back like one who is behind: a new
    // generation would drop the first inputs it sends as an older generation's, while it plays
    // those frames with them.
    bool behind = false;
    int32_t frame = -1;
    for (int32_t i = 0; i < _config.num_players; i++) {
        if (!player_is_active[static_cast<size_t>(i)]) continue;
        const int32_t confirmed = Queue(i).GetLastConfirmedFrame();
        Log("considering last confirmed frame %d reported by queue %d.\n", confirmed, i);
        if (confirmed == GameInput::NullFrame || confirmed < _framecount) behind = true;
        // This minimum is just for the log; `behind` decides the outcome.
        if (confirmed != -1 && (frame == -1 || confirmed < frame)) frame = confirmed;
    }
    Log("SyncOnFrame _framecount: %d, min_confirmed_frame: %d.\n", _framecount, frame);
    if (behind) {
        // CheckSimulation picks this mark up and reloads the frame.
        _reset_on_frame = _framecount;
        return false;
    }
    Log("SyncOnFrame sync succeeded!.\n");
    last_confirmed_frame = _framecount;
    // Synchronising on frame 20 confirms 20, which moves the prediction barrier along, and starts
    // generation 21 with the queues reset to frame 21.
    generation = _framecount + 1;
    for (InputQueue& queue : _input_queues) {
        queue.DiscardFrames(generation, generation);
        queue.ResetPrediction(generation);
    }
    return true;
}
