/*
 * Checks how player inputs are stored, delayed, predicted and confirmed, and the input value that
 * carries them. The rows of kQueueCases drive a fresh InputQueue by adding and requesting inputs,
 * then look at its slots, its prediction and the captured log. GetInput answers true for a stored
 * input and false for a predicted one; inputs added later are compared with that prediction, and
 * the first frame that differs stays marked until ResetPrediction clears it. Many expectations are
 * exact log texts, so rewording a message in the queue breaks them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "rollback/core/game_input.h"
#include "rollback/core/input_queue.h"
#include "rollback/toy_game.h"

namespace {

GameInput Input(int32_t generation, int32_t frame, std::vector<uint8_t> bytes) {
    GameInput input;
    input.Init(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Set after Init, because Init can put generation and frame back to -1, as the null-bytes
    // check below shows.
    input.generation = generation;
    input.frame = frame;
    return input;
}

// Copies only the first `size` bytes, so a comparison covers the length as well as the content and
// ignores the unused tail of the array.
std::vector<uint8_t> Bits(const GameInput& input) {
    return std::vector<uint8_t>(input.bits, input.bits + input.size);
}

// Adds one input and answers the frame it was stored at.
int32_t Add(InputQueue& queue, int32_t generation, int32_t frame, std::vector<uint8_t> bytes) {
    // AddInput writes the frame it chose back into its argument, so a named local is needed to
    // read it afterwards. With a frame delay of 2, frame 0 comes back as 2; a dropped or refused
    // input comes back as NullFrame.
    GameInput input = Input(generation, frame, std::move(bytes));
    queue.AddInput(input);
    return input.frame;
}

// Desc prints each byte lowest bit first: 0x01 reads 10000000 and 0x80 reads 00000001.
TEST(GameInput, InitDescribesAndCompares) {
    GameInput input = Input(2, 7, {0x01, 0x80});
    EXPECT_EQ(input.size, 2);
    // The bytes past `size` must be zero too, not just left over from whatever the object held.
    for (int i = 2; i < GameInput::kMaxBytes; i++) EXPECT_EQ(input.bits[i], 0) << i;

    char text[1024] = "";
    const int left = input.Desc(text, sizeof text);
    // Desc answers the characters still free, not counting the terminator: the text is 52 long, so
    // 1024 - 52 - 1 = 971.
    EXPECT_EQ(left, static_cast<int>(sizeof text - std::strlen(text) - 1));
    EXPECT_STREQ(text, "(gen: 2, frame: 7, size: 2, bits: 10000000 00000001)");
    // The buffer is handed over as an empty string again, as in the first call. The short form
    // also has no space after "size:".
    text[0] = '\0';
    input.Desc(text, sizeof text, false);
    EXPECT_STREQ(text, "(size:2, bits: 10000000 00000001)");
    // A buffer too small keeps what fits, terminated.
    char small[10] = "";
    // Ten bytes hold the nine characters of "(gen: 2, " and the terminator, which leaves 0.
    EXPECT_EQ(input.Desc(small, sizeof small), 0);
    EXPECT_STREQ(small, "(gen: 2, ");

    // Init with no bytes clears the bits and unsets generation and frame.
    input.Init(nullptr, 3);
    EXPECT_EQ(input.generation, -1);
    EXPECT_EQ(input.frame, GameInput::NullFrame);
    // The size is still taken from the call when the bytes are null: three zero bytes come back.
    EXPECT_EQ(Bits(input), (std::vector<uint8_t>{0, 0, 0}));
}

// With the flag true, differing generations and frames are ignored and nothing is logged. With it
// false both mismatches are logged, so the comparison does not stop at the first one.
TEST(GameInput, EqualComparesBitsOnlyWhenAsked) {
    LogCapture log;
    const GameInput a = Input(0, 1, {5, 6});
    const GameInput b = Input(3, 9, {5, 6});
    EXPECT_TRUE(a.Equal(b, true));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(a.Equal(b, false));
    EXPECT_TRUE(log.Has("generations don't match: 0, 3\n"));
    EXPECT_TRUE(log.Has("frames don't match: 1, 9\n"));

    struct Case {
        GameInput other;
        bool equal;
        const char* line; // the mismatch logged, or null
    };
    const Case cases[] = {
        {Input(0, 1, {5, 6}), true, nullptr},
        {Input(0, 1, {5, 7}), false, "bits don't match\n"},
        {Input(0, 1, {5, 6, 0}), false, "sizes don't match: 2, 3\n"},
    };
    for (const Case& c : cases) {
        // Captured lines pile up over the loop; without this the equal case could not expect an
        // empty log, nor would a found line belong to the current case.
        log.lines.clear();
        EXPECT_EQ(a.Equal(c.other, true), c.equal);
        if (c.line != nullptr) {
            EXPECT_TRUE(log.Has(c.line)) << c.line;
        } else {
            EXPECT_TRUE(log.lines.empty());
        }
    }
}

// Each case runs on a fresh queue of one-byte inputs (player 0) with the log captured.
struct QueueCase {
    // Shown through SCOPED_TRACE when an expectation in the row fails, since all rows share one
    // test.
    const char* name;
    std::function<void(InputQueue&, LogCapture&)> run;
};

const QueueCase kQueueCases[] = {
    {"a frame delay pads a new generation with neutral inputs",
     [](InputQueue& queue, LogCapture& log) {
         // The delay shifts the input from frame 0 to 2. Frames 0 and 1 then have no input of
         // their own and are filled with zero bytes.
         queue.frame_delay = 2;
         EXPECT_EQ(Add(queue, 0, 0, {7}), 2);
         for (int32_t f : {0, 1}) {
             EXPECT_EQ(queue.Slot(f).frame, f);
             EXPECT_EQ(queue.Slot(f).generation, 0);
             EXPECT_EQ(Bits(queue.Slot(f)), std::vector<uint8_t>{0});
         }
         EXPECT_EQ(Bits(queue.Slot(2)), std::vector<uint8_t>{7});
         EXPECT_TRUE(log.Has("Adding padding frame (0, 0), is_new_generation: 1.\n"));
         EXPECT_TRUE(log.Has("Adding padding frame (0, 1), is_new_generation: 1.\n"));
         EXPECT_EQ(queue.LastAddedFrame(), 2);
     }},
    {"a raised frame delay pads the same generation with copies",
     [](InputQueue& queue, LogCapture& log) {
         EXPECT_EQ(Add(queue, 0, 0, {1}), 0);
         EXPECT_EQ(Add(queue, 0, 1, {3}), 1);
         queue.frame_delay = 2;
         // Frame 2 plus the delay of 2 lands at 4, while the last stored frame is 1. The gap,
         // frames 2 and 3, repeats the last input {3}, not the new {9}.
         EXPECT_EQ(Add(queue, 0, 2, {9}), 4);
         for (int32_t f : {2, 3}) {
             EXPECT_EQ(queue.Slot(f).frame, f);
             EXPECT_EQ(Bits(queue.Slot(f)), std::vector<uint8_t>{3}) << f;
         }
         EXPECT_TRUE(log.Has("Adding padding frame (0, 2), is_new_generation: 0.\n"));
     }},
    {"a lowered frame delay drops the inputs already covered",
     [](InputQueue& queue, LogCapture& log) {
         queue.frame_delay = 2;
         EXPECT_EQ(Add(queue, 0, 0, {1}), 2);
         // Frame 2 is already stored, so 3 is the next one expected. Without the delay, inputs 1
         // and 2 fall before it and are dropped; input 3 is the first that fits, and slot 2 keeps
         // the byte stored under the old delay.
         queue.frame_delay = 0;
         EXPECT_EQ(Add(queue, 0, 1, {2}), GameInput::NullFrame);
         EXPECT_TRUE(log.Has("Dropping input frame 1 (expected next frame to be 3).\n"));
         EXPECT_EQ(Add(queue, 0, 2, {3}), GameInput::NullFrame);
         EXPECT_EQ(Add(queue, 0, 3, {4}), 3);
         EXPECT_EQ(Bits(queue.Slot(2)), std::vector<uint8_t>{1});
         EXPECT_EQ(Bits(queue.Slot(3)), std::vector<uint8_t>{4});
     }},
    {"a generation with nothing stored is predicted neutral",
     [](InputQueue& queue, LogCapture& log) {
         for (int32_t f = 0; f < 5; f++) Add(queue, 0, f, {0xEE});
         // Filled with values that differ from the expected answer, so the checks prove that
         // GetInput overwrites generation, frame and bits even when it returns false.
         GameInput out = Input(-1, -1, {0x55});
         EXPECT_FALSE(queue.GetInput(5, 5, &out));
         EXPECT_EQ(out.generation, 5);
         EXPECT_EQ(out.frame, 5);
         EXPECT_EQ(Bits(out), std::vector<uint8_t>{0});
         EXPECT_TRUE(log.Has("basing new prediction frame from nothing, since we have no frames yet for generation: 5.\n"));
         // Within the stored generation the last input is repeated.
         queue.ResetPrediction(5);
         // The last stored input is frame 4, and its 0xEE is repeated for frame 6. The reset comes
         // first because the queue is still predicting for generation 5.
         EXPECT_FALSE(queue.GetInput(0, 6, &out));
         EXPECT_EQ(Bits(out), std::vector<uint8_t>{0xEE});
         EXPECT_EQ(out.frame, 6);
     }},
    {"the first contradicting input is marked once",
     [](InputQueue& queue, LogCapture& log) {
         Add(queue, 0, 0, {1});
         Add(queue, 0, 1, {1});
         GameInput out;
         // Frames 2 to 5 are all predicted as {1}, a repeat of frame 1. The input for frame 2
         // agrees; the {2} for frame 3 is the first to differ.
         for (int32_t f = 2; f <= 5; f++) EXPECT_FALSE(queue.GetInput(0, f, &out));
         Add(queue, 0, 2, {1});
         EXPECT_EQ(queue.GetFirstIncorrectFrame(), GameInput::NullFrame);
         Add(queue, 0, 3, {2});
         EXPECT_EQ(queue.GetFirstIncorrectFrame(), 3);
         // A second mismatch must not move the mark: the rollback has to go back to the earliest
         // wrong frame, 3.
         Add(queue, 0, 4, {6});
         EXPECT_EQ(queue.GetFirstIncorrectFrame(), 3);
         EXPECT_TRUE(log.Has("frame 3 does not match prediction.  marking error.\n"));
         EXPECT_EQ(log.Count("frame 4 does not match prediction.  marking error.\n"), 0);
         // Frames before the mistake still read back; the rollback clears the mark.
         EXPECT_TRUE(queue.GetConfirmedInput(2, &out));
         queue.ResetPrediction(3);
         EXPECT_EQ(queue.GetFirstIncorrectFrame(), GameInput::NullFrame);
         // After the reset the stored input is returned as confirmed, so the frame runs again with
         // {2} in place of the predicted {1}.
         EXPECT_TRUE(queue.GetInput(0, 3, &out));
         EXPECT_EQ(Bits(out), std::vector<uint8_t>{2});
     }},
    {"a correct prediction leaves prediction mode",
     [](InputQueue& queue, LogCapture& log) {
         Add(queue, 0, 0, {4});
         GameInput out;
         EXPECT_FALSE(queue.GetInput(0, 1, &out));
         EXPECT_FALSE(queue.GetInput(0, 2, &out));
         Add(queue, 0, 1, {4});
         // While predicting, this is the next frame to be checked: it moves from 1 to 2 once input
         // 1 agrees. Input 2 is the last frame that was requested, so its agreement ends the
         // prediction.
         EXPECT_EQ(queue.Prediction().frame, 2);
         Add(queue, 0, 2, {4});
         EXPECT_EQ(queue.Prediction().frame, GameInput::NullFrame);
         EXPECT_TRUE(log.Has("prediction is correct!  dumping out of prediction mode.\n"));
         EXPECT_TRUE(queue.GetInput(0, 2, &out));
         EXPECT_EQ(out.frame, 2);
         EXPECT_TRUE(log.Has("returning confirmed frame number (0, 2).\n"));
     }},
    // A rollback another player's input caused resets this queue's prediction while frames it
    // predicted are still to come: the new prediction stands in from the first of them, so that
    // a contradicting input among them is still caught.
    {"a prediction made again after another queue's rollback still checks the frames before it",
     [](InputQueue& queue, LogCapture& log) {
         Add(queue, 0, 0, {1});
         GameInput out;
         for (int32_t f = 1; f <= 4; f++) EXPECT_FALSE(queue.GetInput(0, f, &out));
         queue.ResetPrediction(4);
         EXPECT_FALSE(queue.GetInput(0, 4, &out));
         // The request was for frame 4, but frames 1 to 3 already ran on predicted inputs.
         // Starting the prediction at 1 lets the {5} for frame 2 be caught; starting at 4 would
         // miss it.
         EXPECT_EQ(queue.Prediction().frame, 1);
         Add(queue, 0, 1, {1});
         EXPECT_EQ(queue.GetFirstIncorrectFrame(), GameInput::NullFrame);
         Add(queue, 0, 2, {5});
         EXPECT_EQ(queue.GetFirstIncorrectFrame(), 2);
         EXPECT_TRUE(log.Has("frame 2 does not match prediction.  marking error.\n"));
     }},
    // A reset (a rollback to `frame`, or a frame run again) with inputs still to come for frames
    // before it that ran on the prediction: they are checked even if they arrive before the next
    // request (here a prediction on nothing; the row above makes one on the last input).
    {"a reset keeps checking a prediction on nothing up to the frame before it",
     [](InputQueue& queue, LogCapture& log) {
         GameInput out;
         for (int32_t f = 0; f <= 4; f++) EXPECT_FALSE(queue.GetInput(0, f, &out));
         queue.ResetPrediction(4);
         // The reset to 4 keeps the prediction open at frame 0, since no input has arrived yet.
         // Frames 0 to 3 are still checked against zero bytes, and the input for frame 3 closes
         // it.
         EXPECT_EQ(queue.Prediction().frame, 0);
         for (int32_t f = 0; f < 3; f++) Add(queue, 0, f, {0});
         EXPECT_EQ(queue.GetFirstIncorrectFrame(), GameInput::NullFrame);
         Add(queue, 0, 3, {0});
         EXPECT_TRUE(log.Has("prediction is correct!  dumping out of prediction mode.\n"));
         // Frame 4 runs again after the reset: its input is read then, not checked now.
         Add(queue, 0, 4, {9});
         EXPECT_EQ(queue.GetFirstIncorrectFrame(), GameInput::NullFrame);
         EXPECT_TRUE(queue.GetInput(0, 4, &out));
         EXPECT_EQ(Bits(out), std::vector<uint8_t>{9});
     }},
    {"a new generation discards the old one's later frames",
     [](InputQueue& queue, LogCapture& log) {
         for (int32_t f = 0; f <= 40; f++) Add(queue, 0, f, {1});
         queue.frame_delay = 2;
         // Generation 31 starts at frame 31 with a delay of 2, so slots 31 and 32 become its
         // neutral padding. Slots 33 to 40 are emptied, and slot 30 stays with the old generation.
         queue.DiscardFrames(31, 31);
         for (int32_t f : {31, 32}) {
             EXPECT_EQ(queue.Slot(f).generation, 31);
             EXPECT_EQ(queue.Slot(f).frame, f);
             EXPECT_EQ(Bits(queue.Slot(f)), std::vector<uint8_t>{0});
         }
         for (int32_t f = 33; f <= 40; f++) EXPECT_EQ(queue.Slot(f).frame, GameInput::NullFrame) << f;
         EXPECT_EQ(queue.Slot(30).frame, 30);
         EXPECT_TRUE(log.Has("Reset input before frame_delay offset in queue: 0, 32.\n"));
         EXPECT_TRUE(log.Has("Discarding input in queue: 0, (gen: 0, frame: 33, size: 1, bits: 10000000).\n"));
         // Frame 41 was never stored, so no discard line may name it.
         EXPECT_EQ(log.Count("Discarding input in queue: 0, (gen: 0, frame: 41, size: 1, bits: 10000000).\n"), 0);
         // The delay frames of the new generation read back as neutral inputs.
         GameInput out;
         EXPECT_TRUE(queue.GetInput(31, 31, &out));
         EXPECT_EQ(Bits(out), std::vector<uint8_t>{0});
         // The first real input of the generation goes to 31 + 2 = 33, right after the padding.
         EXPECT_EQ(Add(queue, 31, 31, {8}), 33);
         EXPECT_EQ(Bits(queue.Slot(33)), std::vector<uint8_t>{8});
         EXPECT_EQ(queue.LastAddedGeneration(), 31);
     }},
    // Padding that would fill the whole ring (a first input far ahead, here one a forged datagram
    // claimed) refuses the input at once and leaves the queue as it was; one frame less is padded.
    {"an input after the whole ring of padding is refused and changes nothing",
     [](InputQueue& queue, LogCapture& log) {
         // Counts the lines that begin with the padding text; rfind with position 0 only matches
         // at the start of the line.
         auto padded = [&log] {
             int n = 0;
             for (const std::string& line : log.lines) n += line.rfind("Adding padding frame", 0) == 0 ? 1 : 0;
             return n;
         };
         queue.frame_delay = 2;
         // With the delay of 2 the input would land at 2147479552, leaving that many frames before
         // it to pad. The number still fits in 32 signed bits.
         EXPECT_EQ(Add(queue, 0, 2147479550, {5}), GameInput::NullFrame);
         EXPECT_TRUE(log.Has("Refusing input frame (0, 2147479550): 2147479552 frames of padding before it, the whole "
                             "ring or more.\n"));
         queue.frame_delay = 0;
         // The boundary: landing at kLength on an empty queue needs frames 0 to kLength - 1 as
         // padding, exactly one full ring, which is already too much.
         EXPECT_EQ(Add(queue, 0, InputQueue::kLength, {5}), GameInput::NullFrame);
         EXPECT_EQ(padded(), 0);
         EXPECT_EQ(queue.LastAddedFrame(), GameInput::NullFrame);
         EXPECT_EQ(Add(queue, 0, 0, {6}), 0);
         // With frame 0 stored, only frames 1 to kLength - 1 are missing. That is one less than
         // the ring, so the input is accepted.
         EXPECT_EQ(Add(queue, 1, InputQueue::kLength, {7}), InputQueue::kLength);
         EXPECT_EQ(padded(), InputQueue::kLength - 1);
         EXPECT_EQ(Bits(queue.Slot(InputQueue::kLength)), std::vector<uint8_t>{7});
     }},
    {"a frame not stored is not confirmed",
     [](InputQueue& queue, LogCapture&) {
         Add(queue, 0, 0, {3});
         GameInput out = Input(9, 9, {0x77});
         // A failed lookup leaves the output untouched: frame 9 and byte 0x77 survive.
         EXPECT_FALSE(queue.GetConfirmedInput(1, &out));
         EXPECT_EQ(out.frame, 9);
         EXPECT_EQ(Bits(out), std::vector<uint8_t>{0x77});
         EXPECT_TRUE(queue.GetConfirmedInput(0, &out));
         EXPECT_EQ(Bits(out), std::vector<uint8_t>{3});
     }},
    {"the ring wraps after 128 frames",
     [](InputQueue& queue, LogCapture&) {
         // Each byte is the frame number modulo 256, so frame 299 holds 43.
         for (int32_t f = 0; f < 300; f++) Add(queue, 0, f, {static_cast<uint8_t>(f)});
         GameInput out;
         EXPECT_TRUE(queue.GetConfirmedInput(299, &out));
         EXPECT_EQ(Bits(out), std::vector<uint8_t>{static_cast<uint8_t>(299)});
         // Frame 171 shares its slot with 299 (both are 43 modulo 128) and was overwritten. The
         // lookup has to compare the stored frame number, not just the position.
         EXPECT_FALSE(queue.GetConfirmedInput(299 - 128, &out));
         EXPECT_EQ(queue.GetLastConfirmedFrame(), 299);
     }},
};

TEST(InputQueue, Cases) {
    for (const QueueCase& c : kQueueCases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        InputQueue queue;
        // Player 0 with one byte per input. The capture already exists here, and a new one per row
        // keeps the Has and Count checks from seeing lines of earlier rows.
        queue.Init(0, 1);
        c.run(queue, log);
    }
}

TEST(InputQueue, DumpListsEverySlotWithItsMarks) {
    InputQueue queue;
    queue.Init(3, 1);
    Add(queue, 0, 0, {1});
    Add(queue, 0, 1, {2});
    GameInput out;
    // Requests a frame not stored yet, so the dump has an active prediction to show.
    queue.GetInput(0, 2, &out);
    // The capture starts after the setup, because the exact line count below must hold the dump's
    // output alone.
    LogCapture log;
    queue.Dump();
    ASSERT_EQ(log.lines.size(), 128u + 4u);
    EXPECT_EQ(log.lines[1], "InputQueue content id: 3.\n");
    EXPECT_EQ(log.lines[3], "  1: (gen: 0, frame: 1, size: 1, bits: 01000000) + u\n");
    EXPECT_EQ(log.lines[4], "  2: (gen: -1, frame: -1, size: 1, bits: 00000000)\n");
    EXPECT_EQ(log.lines[130], "prediction: (gen: 0, frame: 2, size: 1, bits: 01000000)\n");
}

// A queue built without Init has its defaults; the synchroniser always calls Init.
TEST(InputQueue, AnUnbuiltQueueHasFourByteInputs) {
    InputQueue queue;
    EXPECT_EQ(queue.Id(), -1);
    EXPECT_EQ(queue.Prediction().size, 4);
    EXPECT_EQ(queue.Prediction().frame, GameInput::NullFrame);
}

} // namespace
