#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "rollback/core/input_queue.h"
#include "rollback/core/session.h"

// One saved game state: the listener's blob and id list (released through FreeState), the frame
// it belongs to and its checksum.
struct SavedFrame {
    uint8_t* state = nullptr;
    int32_t state_size = 0;
    int32_t* id_list = nullptr;
    int32_t id_count = 0;
    int32_t frame = 0;
    int32_t checksum = 0;
};

// The last ten saved states: the prediction barrier's eight frames and two more.
struct SavedState {
    static constexpr int32_t kFrames = 10;
    SavedFrame frames[kFrames];
    // The slot the next save uses.
    int32_t head = 0;
};

struct SyncConfig {
    SessionListener* listener = nullptr;
    int32_t num_prediction_frames = 0;
    int32_t num_players = 0;
    int32_t input_size = 0;
};

// The synchroniser: the frame counter, one input queue per player, the ring of saved states. It
// refuses local input too far ahead of the last confirmed frame, saves the game after every frame,
// rolls back to the first mispredicted frame and has the game simulate the frames again, and
// starts a new input generation where all players agree on a frame (sync-on-frame).
class Sync {
public:
    // `connect_status`, one word per player, belongs to the backend (none for the sync test).
    explicit Sync(const ConnectStatus* connect_status = nullptr);
    virtual ~Sync();
    Sync(const Sync&) = delete;
    Sync& operator=(const Sync&) = delete;

    void Init(const SyncConfig& config);
    void SetFrameDelay(int32_t queue, int32_t delay);
    int32_t GetFrameDelay(int32_t queue) const;

    // False at the prediction barrier. On success input.frame is where the queue stored it.
    bool AddLocalInput(int32_t queue, GameInput& input);
    // Inputs of an older generation are dropped.
    void AddRemoteInput(int32_t queue, GameInput& input);
    // Every player's input of the current frame (stored or predicted) at i * input_size, zero for
    // disconnected players; answers their bits.
    int32_t SynchronizeInputs(void* values, int32_t size);
    // The same for a confirmed frame; a queue that does not hold the frame gives zero bytes.
    int32_t GetConfirmedInputs(void* values, int32_t size, int32_t frame);

    void IncrementFrame();
    // Saves the state of the current frame, unless saves are kept only for frames a rollback can
    // reach (`SaveOnlyReachableFrames`) and this is none: every remote player's input of the frame
    // is already here, so no misprediction can send the session back to it. Even then a frame is
    // saved when the last saved one is a prediction window behind, so that a load that asks for an
    // unsaved frame (`LoadFrame`) simulates a few frames at most.
    void SaveCurrentFrame();
    // Whether the synchroniser saves only the frames a rollback can reach (the peer-to-peer
    // backend's choice, unless something observes the checksum of every frame); off at first.
    void SaveOnlyReachableFrames(bool on) { _save_only_reachable = on; }
    // Loads a saved frame back and makes it the current one. False, with the frame counter and the
    // ring as they were, when the ring no longer holds it or the listener cannot load it. While
    // only reachable frames are saved, a frame that was not is reached from the last one saved
    // before it, the frames between simulated again on their inputs (which were all here), and
    // the states saved after the frame are let go (they belong to the frames left behind).
    bool LoadFrame(int32_t frame);
    const SavedFrame& GetLastSavedFrame() const;
    // The ring slot that holds the state of `frame`, -1 when none does.
    int32_t FindSavedFrameIndex(int32_t frame) const;
    // The earliest frame a rollback can still go back to (the current one when nothing is saved).
    int32_t OldestSavedFrame() const;
    // The latest frame at or before `frame` whose state the ring holds, -1 when none.
    int32_t SavedFrameAtOrBefore(int32_t frame) const;
    void SetLastConfirmedFrame(int32_t frame) { last_confirmed_frame = frame; }
    int32_t GetLastConfirmedFrame() const { return last_confirmed_frame; }

    // Rolls back when a queue reports a misprediction, or reloads the frame a failed sync-on-frame
    // named. False when a state could not be loaded.
    bool CheckSimulation();
    // Loads `seek_to` and has the game simulate up to the current frame again. False when a state
    // could not be loaded: the re-simulation stops there.
    bool AdjustSimulation(int32_t seek_to);
    void ResetPrediction(int32_t frame);
    // True when every active player has confirmed the current frame: a new generation starts after
    // it. Otherwise the frame is marked to run again.
    bool SyncOnFrame(std::span<const bool> player_is_active);

    int32_t GetGeneration() const { return generation; }
    int32_t GetFrameCount() const { return _framecount; }
    bool InRollback() const { return rollingback; }
    int32_t RollbackFrames() const { return rollback_frames; }
    int32_t ResetOnFrame() const { return _reset_on_frame; }
    InputQueue& Queue(int32_t queue) { return _input_queues[static_cast<size_t>(queue)]; }
    const SavedState& Saved() const { return _savedstate; }

private:
    void CreateQueues();
    // Every player's bytes of `frame` as `read` gives them (zero where it gives none), and the
    // bits of the players disconnected before it.
    template <typename Read>
    int32_t GatherInputs(void* values, int32_t size, int32_t frame, Read read);
    void ReleaseFrame(SavedFrame& saved);
    // Whether a rollback could come back to `frame`: a remote player's input of it is not here yet.
    bool Reachable(int32_t frame) const;
    // Loads the slot's state; false when the listener cannot.
    bool LoadSlot(int32_t index);
    // Simulates again up to `frame` from the current frame, inside a rollback.
    void CatchUp(int32_t frame);

    SessionListener* _callbacks = nullptr;
    SavedState _savedstate;
    SyncConfig _config;
    bool rollingback = false;
    int32_t last_confirmed_frame = -1;
    int32_t generation = 0;
    int32_t _reset_on_frame = -1;
    int32_t _framecount = 0;
    int32_t max_prediction_frames = 0;
    int32_t rollback_frames = 0;
    std::vector<InputQueue> _input_queues;
    const ConnectStatus* _local_connect_status;
    bool _save_only_reachable = false;
    // One bit per queue that local input goes into: those never hold a prediction.
    uint32_t _local_queues = 0;
};
