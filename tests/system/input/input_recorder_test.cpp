#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_state.h"
#include "foundation/random_well512.h"
#include "objects/events/async_requests.h"
#include "script/values/ref_string.h"
#include "support/console_capture.h"
#include "support/file_area_tree.h"
#include "support/scripted_window.h"
#include "system/input/input_recorder.h"
#include "system/input/input_state.h"
#include "system/input/input_update.h"
#include "system/input/key_state.h"

// The recorder's file goes to the save area of a temporary tree; frames are input updates with
// messages injected before them.

namespace {

// What a frame published, as far as a keyboard and mouse-0 recording holds it.
struct Snapshot {
    std::vector<uint8_t> down, pressed, released;
    int32_t lastKey, currentKey, x, y, button;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take() {
    const PublishedKeyState& p = InputSnapshot_Get().keys;
    return {std::vector<uint8_t>(p.keyDown, p.keyDown + kKeyCount),
            std::vector<uint8_t>(p.keyPressed, p.keyPressed + kKeyCount),
            std::vector<uint8_t>(p.keyReleased, p.keyReleased + kKeyCount),
            p.lastKey,
            p.currentKey,
            p.deviceX[0],
            p.deviceY[0],
            p.button[0]};
}

// Injected input of frame n.
void Inject(int n) {
    if (n == 1) IO_OnKeyDown('W', false);
    if (n == 2) IO_OnMouseMove(30, 40);
    if (n == 3) IO_OnMouseDown(1, 30, 40);
    if (n == 4) IO_OnKeyUp('W');
    if (n == 5) IO_OnMouseUp(1, 31, 41);
}

std::vector<std::string> g_events;

void RecordEvent(int32_t subtype) {
    CDS_Map* map = DS_GetMap(g_DsState.asyncLoadMap);
    RValue key{};
    RValue_InitString(&key, "type");
    const DsMapEntry* entry = map != nullptr ? map->Find(&key) : nullptr;
    RValue_Free(&key);
    std::string type = entry != nullptr && entry->value.str != nullptr && entry->value.str->text != nullptr ? entry->value.str->text : "?";
    g_events.push_back(std::to_string(subtype) + " " + type);
}

class Recorder : public ::testing::Test {
protected:
    void SetUp() override {
        IO_Init();
        IO_Update();
        g_events.clear();
        AsyncRequests_SetDispatcher(RecordEvent);
    }
    void TearDown() override {
        AsyncRequests_SetDispatcher(nullptr);
        AsyncRequests_Clear();
        IO_Shutdown();
        Buffer_FreeAll();
        Input_Reset();
    }
    // Records `frames` frames of injected input with the flags and saves them; answers what each
    // frame published.
    std::vector<Snapshot> RecordRun(int32_t flags, int frames, const char* file) {
        InputRecorder_StartRecording(flags);
        std::vector<Snapshot> seen;
        for (int n = 1; n <= frames; ++n) {
            Inject(n);
            IO_Update();
            seen.push_back(Take());
        }
        InputRecorder_Save(file);
        return seen;
    }
    // A fresh input state with no live messages, as a second run starts.
    void FreshInput() {
        IO_Shutdown();
        Input_Reset();
        IO_Init();
        IO_Update();
    }

    FileAreaTree m_tree;
    ScriptedWindow m_window;
    ConsoleCapture m_consoles;
};

// Played back without live input, every frame publishes what it published when recorded, and the
// random generator draws the recorded run's numbers; the frame after the last ends playback with
// the system event.
TEST_F(Recorder, PlaybackRepeatsTheRecordedFramesAndRandomNumbers) {
    Random_SetSeed(1234);
    std::vector<uint32_t> drawn;
    std::vector<Snapshot> recorded;
    {
        InputRecorder_StartRecording(RECORD_KEYBOARD | RECORD_MOUSE);
        for (int n = 1; n <= 6; ++n) {
            Inject(n);
            IO_Update();
            recorded.push_back(Take());
            drawn.push_back(Random_Next());
        }
        InputRecorder_Save("run.rec");
    }
    ASSERT_TRUE(m_tree.Exists("data/Game/run.rec"));
    EXPECT_EQ(Input().recorder.recordBuffer, -1);

    FreshInput();
    Random_SetSeed(99);
    InputRecorder_Load("run.rec");
    InputRecorder_StartPlayback();
    EXPECT_NE(m_consoles.Output().find("Found input playback of 6 frames \n"), std::string::npos);
    for (int n = 1; n <= 6; ++n) {
        IO_Update();
        EXPECT_EQ(Take(), recorded[n - 1]) << "frame " << n;
        EXPECT_EQ(Random_Next(), drawn[n - 1]) << "frame " << n;
    }
    EXPECT_TRUE(InputRecorder_IsPlaying());
    IO_Update();
    EXPECT_FALSE(InputRecorder_IsPlaying());
    ProcessAsyncRequests();
    EXPECT_EQ(g_events, (std::vector<std::string>{"75 ReplayPlaybackStopped"}));
}

// Live input shows for what a recording does not hold: a mouse-only recording leaves the keys live.
TEST_F(Recorder, WhatIsNotRecordedStaysLive) {
    RecordRun(RECORD_MOUSE, 3, "mouse.rec");
    FreshInput();
    InputRecorder_Load("mouse.rec");
    InputRecorder_StartPlayback();
    IO_OnKeyDown('L', false);
    IO_OnMouseMove(500, 500);
    IO_Update();
    EXPECT_TRUE(IO_KeyDown('L'));
    EXPECT_EQ(IO_GetDeviceRawX(0), 0) << "the recorded position replaces the live one";
}

TEST_F(Recorder, RecordSizesFollowTheFlags) {
    struct Case {
        int32_t flags;
        int32_t frameBytes;
    } cases[] = {{0, 0}, {RECORD_MOUSE, 84}, {RECORD_MOUSE | RECORD_ALL_MICE, 840}, {RECORD_KEYBOARD, 3092}};
    for (const Case& c : cases) {
        InputRecorder_StartRecording(c.flags);
        IBuffer* buffer = Buffer_Get(Input().recorder.recordBuffer);
        ASSERT_NE(buffer, nullptr);
        int32_t header = buffer->position;
        EXPECT_EQ(header, 22 * 4 + 1) << "23 header items, the name empty";
        for (int n = 0; n < 3; ++n) IO_Update();
        EXPECT_EQ(buffer->position - header, 3 * c.frameBytes) << c.flags;
        EXPECT_EQ(InputRecorder_FrameCount(), 3) << "frames count with nothing recorded too";
        InputRecorder_Save("sizes.rec");
    }
}

// A recording of no frames ends playback on the first played frame.
TEST_F(Recorder, AnEmptyRecordingEndsAtOnce) {
    RecordRun(RECORD_KEYBOARD, 0, "empty.rec");
    InputRecorder_Load("empty.rec");
    EXPECT_NE(m_consoles.Output().find("Found input playback of 0 frames \n"), std::string::npos);
    InputRecorder_StartPlayback();
    IO_Update();
    EXPECT_FALSE(InputRecorder_IsPlaying());
    EXPECT_NE(m_consoles.Output().find("Ending playback as we have reached the end of the buffer 89\n"),
              std::string::npos);
    ProcessAsyncRequests();
    EXPECT_EQ(g_events, (std::vector<std::string>{"75 ReplayPlaybackStopped"}));
}

// A file of another version leaves the generator as it was.
TEST_F(Recorder, AnotherVersionLeavesTheRandomGenerator) {
    int32_t version = 20816;
    uLongf size = compressBound(sizeof version);
    std::vector<uint8_t> packed(size);
    ASSERT_EQ(compress(packed.data(), &size, reinterpret_cast<const Bytef*>(&version), sizeof version), Z_OK);
    m_tree.Write("data/Game/old.rec", std::string(packed.begin(), packed.begin() + static_cast<long>(size)));
    Random_SetSeed(7);
    RandomState before;
    Random_GetState(&before);
    InputRecorder_Load("old.rec");
    RandomState after;
    Random_GetState(&after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    EXPECT_NE(m_consoles.Output().find("Version mismatch in input playback 20816 to 20817 \n"), std::string::npos);
}

// Damaged or missing files: a message, never a crash; a generator index out of its range is kept
// in range.
TEST_F(Recorder, DamagedAndMissingFiles) {
    InputRecorder_Load("missing.rec");
    EXPECT_NE(m_consoles.Take().find("Unable to load file unable to playback input missing.rec\n"), std::string::npos);
    m_tree.Write("data/Game/junk.rec", "not a zlib stream at all");
    InputRecorder_Load("junk.rec");
    EXPECT_NE(m_consoles.Take().find("Unable to load file unable to playback input junk.rec\n"), std::string::npos);

    std::vector<int32_t> items(22, 0);
    items[0] = 20817;
    items[2] = 1000; // the generator's index
    uLongf size = compressBound(items.size() * 4 + 1);
    std::vector<uint8_t> raw(items.size() * 4 + 1, 0);
    std::memcpy(raw.data(), items.data(), items.size() * 4);
    std::vector<uint8_t> packed(size);
    ASSERT_EQ(compress(packed.data(), &size, raw.data(), raw.size()), Z_OK);
    m_tree.Write("data/Game/index.rec", std::string(packed.begin(), packed.begin() + static_cast<long>(size)));
    InputRecorder_Load("index.rec");
    RandomState state;
    Random_GetState(&state);
    EXPECT_LT(state.index, 16u);
    Random_Next();
}

TEST_F(Recorder, RefusalsLeaveTheRecorderAsItWas) {
    InputRecorder_RecordFrame();
    EXPECT_EQ(m_consoles.Take(), "Not recording, can't record frame\n");
    InputRecorder_StartRecording(RECORD_KEYBOARD);
    InputRecorder_StartRecording(RECORD_KEYBOARD);
    EXPECT_EQ(m_consoles.Take(), "Input already recording, can't record\n");
    InputRecorder_StartPlayback();
    EXPECT_EQ(m_consoles.Take(), "Input already recording, can't playback\n");
    InputRecorder_PlayFrame();
    EXPECT_EQ(m_consoles.Take(), "Recording, can't playback frame\n");
    // A save whose file cannot be written drops the recording as a written one does; a buffer
    // deleted from under the recorder is reported.
    Buffer_Free(Input().recorder.recordBuffer);
    InputRecorder_Save("x.rec");
    EXPECT_EQ(m_consoles.Take(), "Unable to find RecordBuffer, can't save recording\n");
    EXPECT_FALSE(InputRecorder_IsRecording());
    InputRecorder_StartRecording(RECORD_KEYBOARD);
    EXPECT_EQ(m_consoles.Take(), "Record buffer already set, can't record\n");
    Input().recorder.recordBuffer = -1;
    InputRecorder_StartPlayback();
    InputRecorder_StartPlayback();
    EXPECT_EQ(m_consoles.Take(), "Input already playing back\n");
    InputRecorder_PlayFrame();
    EXPECT_EQ(m_consoles.Take(), "Unable to find PlayBuffer, can't playback frame\n");
    InputRecorder_StartRecording(RECORD_KEYBOARD);
    EXPECT_EQ(m_consoles.Take(), "Input already playing back, can't record\n");
}

// A save whose file cannot be written keeps the recording, which a save under another name then
// writes whole.
TEST_F(Recorder, AFailedWriteKeepsTheRecording) {
    InputRecorder_StartRecording(RECORD_KEYBOARD);
    IO_OnKeyDown('K', false);
    IO_Update();
    IO_Update();
    InputRecorder_Save("/proc/no/such/place.rec");
    EXPECT_NE(m_consoles.Take().find("Unable to write input recording /proc/no/such/place.rec\n"), std::string::npos);
    EXPECT_NE(Input().recorder.recordBuffer, -1);
    InputRecorder_Save("kept.rec");
    EXPECT_EQ(Input().recorder.recordBuffer, -1);
    InputRecorder_Load("kept.rec");
    EXPECT_NE(m_consoles.Take().find("Found input playback of 2 frames \n"), std::string::npos);
}

// A recording made after one was loaded counts only its own frames.
TEST_F(Recorder, ARecordingAfterALoadCountsItsOwnFrames) {
    RecordRun(RECORD_MOUSE, 4, "first.rec");
    InputRecorder_Load("first.rec");
    RecordRun(RECORD_MOUSE, 2, "second.rec");
    InputRecorder_Load("second.rec");
    EXPECT_NE(m_consoles.Output().find("Found input playback of 2 frames \n"), std::string::npos);
}

} // namespace
