/*
 * Keeps one player's recent inputs in a ring indexed by frame, and guesses the inputs that have
 * not arrived. AddInput shifts a frame by the delay, pads any gap and stores the input; GetInput
 * returns the stored input or, failing that, a prediction. While a prediction is active, each
 * stored input of its generation is compared with it, and the first difference is remembered as
 * the incorrect frame. ResetPrediction must then clear that frame before GetInput may be called
 * again.
 */
#include "rollback/core/input_queue.h"

#include <cstring>

#include "rollback/core/rollback_log.h"

namespace {

// Init refuses a size of 0, so the slots need some size until the queue is set up with the
// session's.
constexpr int32_t kUnbuiltInputSize = 4;

GameInput EmptyInput(int32_t size) {
    GameInput input;
    input.Init(nullptr, size);
    return input;
}

} // namespace

InputQueue::InputQueue() {
    Init(-1, kUnbuiltInputSize);
}

void InputQueue::Init(int32_t queue_id, int32_t input_size) {
    id = queue_id;
    _last_user_added_frame = GameInput::NullFrame;
    _last_user_added_frame_generation = -1;
    _last_added_frame = GameInput::NullFrame;
    _last_added_frame_generation = -1;
    _first_incorrect_frame = GameInput::NullFrame;
    last_frame_requested = GameInput::NullFrame;
    frame_delay = 0;
    const GameInput empty = EmptyInput(input_size);
    for (GameInput& slot : _inputs) slot = empty;
    // An unset frame in _prediction means the queue is not predicting.
    _prediction = empty;
}

int32_t InputQueue::GetLastConfirmedFrame() const {
    Log("returning last confirmed frame %d.\n", _last_added_frame);
    return _last_added_frame;
}

void InputQueue::AddInput(GameInput& input) {
    Log("adding input frame number (%d, %d) to queue.\n", input.generation, input.frame);
    // The same frame may come twice; otherwise a generation's frames come in order.
    ROLLBACK_ASSERT(input.generation != _last_user_added_frame_generation || input.frame == _last_user_added_frame ||
                    input.frame == _last_user_added_frame + 1);
    // Refused before the records of the last added frame change, so the queue stays as it was.
    if (PaddingPastTheRing(input.generation, input.frame)) {
        input.frame = GameInput::NullFrame;
        return;
    }
    _last_user_added_frame = input.frame;
    _last_user_added_frame_generation = input.generation;
    const int32_t target = AdvanceQueueHead(input.generation, input.frame);
    if (target != GameInput::NullFrame) AddDelayedInputToQueue(input, target);
    // The caller learns where its input landed, delay included, or NullFrame when it was dropped.
    input.frame = target;
}

bool InputQueue::PaddingPastTheRing(int32_t generation, int32_t frame) const {
    const bool new_generation = generation != _last_added_frame_generation;
    // With frame 10 stored last, a delay of 2 and input for frame 11, frame 11 is expected and 13
    // is the target, so 2 frames of padding are needed. The sums are 64-bit so that extreme frame
    // numbers cannot overflow.
    const int64_t expected = new_generation ? generation : static_cast<int64_t>(_last_added_frame) + 1;
    const int64_t padding = static_cast<int64_t>(frame) + frame_delay - expected;
    if (padding < kLength) return false;
    Log("Refusing input frame (%d, %d): %lld frames of padding before it, the whole ring or more.\n", generation, frame,
        static_cast<long long>(padding));
    return true;
}

int32_t InputQueue::AdvanceQueueHead(int32_t generation, int32_t frame) {
    Log("Prepare queue for frame (%d, %d).\n", generation, frame);
    const bool new_generation = generation != _last_added_frame_generation;
    // A generation starts at the frame whose number it carries.
    int32_t expected = new_generation ? generation : _last_added_frame + 1;
    frame += frame_delay;
    // A repeated frame ends here: with no delay and 11 already stored, 12 is expected and a second
    // 11 is dropped. So does an input that arrives after the delay was lowered.
    if (expected > frame) {
        Log("Dropping input frame %d (expected next frame to be %d).\n", frame, expected);
        return GameInput::NullFrame;
    }
    // Fills the gap a delay opens. A new generation at frame 0 with a delay of 2 gets empty inputs
    // for frames 0 and 1, and the first real input lands on 2. Within a running generation the
    // previous input is repeated instead.
    while (expected < frame) {
        Log("Adding padding frame (%d, %d), is_new_generation: %d.\n", generation, expected, new_generation ? 1 : 0);
        GameInput padding;
        if (new_generation) {
            // The slot is reused for its size, which the size check on storing requires; its frame
            // number is set there.
            GameInput& slot = _inputs[SlotOf(expected)];
            std::memset(slot.bits, 0, sizeof slot.bits);
            slot.generation = generation;
            padding = slot;
        } else {
            padding = _inputs[SlotOf(expected - 1)];
        }
        AddDelayedInputToQueue(padding, expected);
        expected++;
    }
    const int32_t last_index = SlotOf(frame - 1);
    ROLLBACK_ASSERT(frame == 0 || frame == _inputs[last_index].frame + 1);
    return frame;
}

void InputQueue::AddDelayedInputToQueue(const GameInput& input, int32_t frame_number) {
    Log("adding delayed input frame number (%d, %d) to queue.\n", input.generation, frame_number);
    ROLLBACK_ASSERT(input.size == _prediction.size);
    ROLLBACK_ASSERT(input.generation != _last_added_frame_generation || frame_number == _last_added_frame + 1);
    const GameInput& previous = _inputs[SlotOf(frame_number - 1)];
    ROLLBACK_ASSERT(frame_number == 0 || previous.generation != input.generation || previous.frame == frame_number - 1);

    GameInput& slot = _inputs[SlotOf(frame_number)];
    slot = input;
    slot.frame = frame_number;
    _last_added_frame = frame_number;
    _last_added_frame_generation = input.generation;

    // Inputs are checked only while a prediction for their generation is active.
    if (input.generation != _prediction.generation || _prediction.frame == GameInput::NullFrame) return;
    ROLLBACK_ASSERT(frame_number <= _prediction.frame);
    // Only the earliest mismatch is kept, because the rollback has to start there. The comparison
    // is on bits only, as frame numbers are tracked separately.
    if (_first_incorrect_frame == GameInput::NullFrame && !_prediction.Equal(slot, true)) {
        Log("frame %d does not match prediction.  marking error.\n", frame_number);
        _first_incorrect_frame = frame_number;
    }
    // Suppose 5 was stored last and frames 6 to 8 ran on the prediction. Matching inputs for 6 and
    // 7 move its frame to 8, and a matching 8, the last one requested, ends it. After a mismatch
    // the frame keeps stepping, so that later inputs still pass the assertion above.
    if (_prediction.frame == last_frame_requested && _first_incorrect_frame == GameInput::NullFrame) {
        Log("prediction is correct!  dumping out of prediction mode.\n");
        _prediction.frame = GameInput::NullFrame;
    } else if (frame_number == _prediction.frame) {
        _prediction.frame++;
    }
}

bool InputQueue::GetInput(int32_t generation, int32_t requested_frame, GameInput* input) {
    Log("requesting input frame (%d, %d).\n", generation, requested_frame);
    // Nobody asks for input while a misprediction waits for the rollback.
    ROLLBACK_ASSERT(_first_incorrect_frame == GameInput::NullFrame);
    // Marks how far the simulation has relied on this queue, and so where a correct prediction may
    // end.
    last_frame_requested = requested_frame;
    if (_prediction.frame == GameInput::NullFrame) {
        const GameInput& slot = _inputs[SlotOf(requested_frame)];
        // Frames a ring length apart share a slot, so the frame must match as well as the
        // generation.
        if (slot.generation == generation && slot.frame == requested_frame) {
            *input = slot;
            Log("returning confirmed frame number (%d, %d).\n", input->generation, input->frame);
            return true;
        }
        if (generation == _last_added_frame_generation) {
            const int32_t index = SlotOf(_last_added_frame);
            // The guess is that the player goes on doing what the last received input did.
            _prediction = _inputs[index];
            Log("basing new prediction frame from previously added frame (index: %d, frame: (%d, %d)).\n", index,
                _prediction.generation, _prediction.frame);
            // The prediction stands in from the first frame not received, not from the one asked
            // for: after a rollback to a later frame (another queue's mistake), the frames between
            // were simulated on this same prediction and their inputs must still be checked.
            _prediction.frame = _last_added_frame + 1;
        } else {
            // Without an input of this generation to repeat, the guess is an empty input.
            std::memset(_prediction.bits, 0, sizeof _prediction.bits);
            _prediction.generation = generation;
            Log("basing new prediction frame from nothing, since we have no frames yet for generation: %d.\n",
                generation);
            _prediction.frame = requested_frame;
        }
    }
    ROLLBACK_ASSERT(_prediction.frame >= 0);
    *input = _prediction;
    // The caller's copy carries the frame it asked for, while _prediction keeps the first frame
    // still to be checked.
    input->frame = requested_frame;
    Log("returning prediction frame number %d (%d, %d).\n", requested_frame, _prediction.generation, _prediction.frame);
    return false;
}

bool InputQueue::GetConfirmedInput(int32_t requested_frame, GameInput* input) const {
    // Frames from the mispredicted one on are off limits until the rollback.
    ROLLBACK_ASSERT(_first_incorrect_frame == GameInput::NullFrame || requested_frame < _first_incorrect_frame);
    const GameInput& slot = _inputs[SlotOf(requested_frame)];
    // Fails when the frame has not arrived or its slot has been taken over by another frame; the
    // generation is not compared.
    if (slot.frame != requested_frame) return false;
    *input = slot;
    return true;
}

void InputQueue::ResetPrediction(int32_t frame) {
    // Going back to a later frame than the first incorrect one would leave wrongly simulated
    // frames in place.
    ROLLBACK_ASSERT(_first_incorrect_frame == GameInput::NullFrame || frame <= _first_incorrect_frame);
    Log("resetting all prediction errors back to frame %d.\n", frame);
    _first_incorrect_frame = GameInput::NullFrame;
    // Predicting from 6 and rolling back to 8 makes 7 the last request, so the inputs for 6 and 7
    // are still compared before the prediction can end.
    if (_prediction.frame != GameInput::NullFrame && _prediction.frame < frame) {
        // Frames before `frame` ran on this prediction and are not run again: their inputs, still
        // to come (perhaps before the next request), must be checked against it all the same.
        last_frame_requested = frame - 1;
        return;
    }
    // Every predicted frame will be run again, so the guess is dropped and the next request builds
    // a new one from the newest input.
    _prediction.frame = GameInput::NullFrame;
    last_frame_requested = GameInput::NullFrame;
}

// Clears the way for a generation starting at start_frame, going over the ring once at most. With
// a start of 100 and a delay of 2, frames 100 and 101 become empty inputs of the new generation,
// and stored inputs of other generations from 102 on are dropped.
void InputQueue::DiscardFrames(int32_t start_frame, int32_t generation) {
    Log("Discard frame in queue %d, start_frame: %d, current_generation: %d.\n", id, start_frame, generation);
    for (int32_t f = start_frame; f < start_frame + kLength; f++) {
        GameInput& slot = _inputs[SlotOf(f)];
        if (f < start_frame + frame_delay) {
            Log("Reset input before frame_delay offset in queue: %d, %d.\n", id, f);
            // No input can land on these frames, since the delay shifts the generation's first one
            // past them.
            std::memset(slot.bits, 0, sizeof slot.bits);
            slot.generation = generation;
            slot.frame = f;
        } else if (slot.frame == f && slot.generation != generation) {
            char text[1024] = "";
            slot.Desc(text, sizeof text);
            Log("Discarding input in queue: %d, %s.\n", id, text);
            std::memset(slot.bits, 0, sizeof slot.bits);
            slot.frame = GameInput::NullFrame;
        } else {
            // Stored frames are consecutive, so the first slot that holds another frame, or one
            // already of this generation, ends the run.
            break;
        }
    }
}

// Logs each slot with its marks: + for the last frame stored, u for the last one handed in before
// the delay, x for the first incorrect one and -> for the last requested. Unset slots are
// excluded, as they would match any mark that is unset too.
void InputQueue::Dump() const {
    Log("------------------\n");
    Log("InputQueue content id: %d.\n", id);
    for (int32_t i = 0; i < kLength; i++) {
        const GameInput& slot = _inputs[i];
        char text[1024] = "";
        slot.Desc(text, sizeof text);
        Log("%3d: %s%s%s%s%s\n", i, text,
            slot.frame != GameInput::NullFrame && slot.frame == _last_added_frame ? " +" : "",
            slot.frame != GameInput::NullFrame && slot.frame == _last_user_added_frame ? " u" : "",
            slot.frame != GameInput::NullFrame && slot.frame == _first_incorrect_frame ? " x" : "",
            slot.frame != GameInput::NullFrame && slot.frame == last_frame_requested ? " ->" : "");
    }
    char text[1024] = "";
    _prediction.Desc(text, sizeof text);
    Log("prediction: %s\n", text);
    Log("------------------\n");
}
