#pragma once

#include <cstdint>

#include "rollback/core/game_input.h"

// One player's inputs by frame: a ring of 128 frames (frame f in slot f mod 128; nothing is
// removed, a slot is overwritten 128 frames later). It applies the player's input frame delay,
// answers a request for a frame it has not stored with a prediction (the last input repeated, or
// neutral at the start of a generation), and remembers the first stored input that contradicted
// a prediction, which is where the synchroniser rolls back to. Inputs of different generations
// never stand in for each other. No call allocates.
class InputQueue {
public:
    static constexpr int32_t kLength = 128;

    InputQueue();
    void Init(int32_t id, int32_t input_size);

    // Stores a local input (at its frame plus the frame delay, padding the frames in between) or a
    // remote one; on return input.frame is where it was stored, or NullFrame when it was dropped
    // (a lowered frame delay leaves frames already covered). An input that would need more padding
    // than the ring holds (every slot overwritten, frames still to be simulated among them) is
    // refused and leaves the queue as it was: no peer within its prediction barrier sends one.
    void AddInput(GameInput& input);
    // True with the stored input of the frame; false with a prediction of the requested
    // generation.
    bool GetInput(int32_t generation, int32_t requested_frame, GameInput* input);
    // True with the stored input of the frame, whatever its generation; false (output untouched)
    // when the frame is not stored.
    bool GetConfirmedInput(int32_t requested_frame, GameInput* input) const;
    int32_t GetFirstIncorrectFrame() const { return _first_incorrect_frame; }
    // The frame of the last stored input.
    int32_t GetLastConfirmedFrame() const;
    // Forgets a misprediction at or after `frame`, and leaves prediction mode unless frames before
    // `frame` were played on the prediction and their inputs have not all come yet.
    void ResetPrediction(int32_t frame);
    // The clean-up as generation `generation` starts at `start_frame`: the frame-delay frames get
    // neutral inputs of the new generation, later frames still holding another generation's input
    // are emptied.
    void DiscardFrames(int32_t start_frame, int32_t generation);
    // Lists every slot and the prediction through the log.
    void Dump() const;

    int32_t Id() const { return id; }
    // Set and read directly by the synchroniser.
    int32_t frame_delay;

    // Read by tests and diagnostics.
    int32_t LastAddedFrame() const { return _last_added_frame; }
    int32_t LastAddedGeneration() const { return _last_added_frame_generation; }
    const GameInput& Prediction() const { return _prediction; }
    const GameInput& Slot(int32_t frame) const { return _inputs[SlotOf(frame)]; }

private:
    static int32_t SlotOf(int32_t frame) { return ((frame % kLength) + kLength) % kLength; }
    bool PaddingPastTheRing(int32_t generation, int32_t frame) const;
    int32_t AdvanceQueueHead(int32_t generation, int32_t frame);
    void AddDelayedInputToQueue(const GameInput& input, int32_t frame_number);

    int32_t id;
    int32_t _last_user_added_frame;
    int32_t _last_user_added_frame_generation;
    int32_t _last_added_frame;
    int32_t _last_added_frame_generation;
    int32_t _first_incorrect_frame;
    int32_t last_frame_requested;
    GameInput _inputs[kLength];
    GameInput _prediction;
};
