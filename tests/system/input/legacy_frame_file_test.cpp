/*
 * Runs the input module against a frame file: one run records the published state, and a second
 * run over the same file must publish the same bytes while live input is ignored. A missing file
 * must leave live input working, and the last test fixes the byte offsets of the record.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/scripted_window.h"
#include "support/temp_directory.h"
#include "system/input/input_update.h"
#include "system/input/key_state.h"
#include "system/input/legacy_frame_file.h"

// "-record FILE" writes one raw record a frame; "-playback FILE" reads them back instead of the
// live input.

namespace {

// The encoder is given no length, so the buffer must hold a full kFrameRecordBytes. Comparing two
// such records compares the whole encoded state.
std::vector<uint8_t> Record() {
    std::vector<uint8_t> record(kFrameRecordBytes);
    IO_EncodeFrameRecord(record.data());
    return record;
}

void Open(const std::string& file, bool record) { IO_Init(file.c_str(), record, !record); }

TEST(LegacyFrameFile, RecordsEveryFrameAndPlaysItBack) {
    ScriptedWindow window;
    TempDirectory folder;
    std::string file = folder.File("frames.bin");

    Open(file, true);
    std::vector<std::vector<uint8_t>> recorded;
    ScriptedWindow::cursorX = 640;
    for (int n = 0; n < 4; ++n) {
        if (n == 1) IO_OnKeyDown('E', false);
        if (n == 1) IO_OnChar('e');
        if (n == 2) IO_OnMouseDown(2, 7, 8);
        if (n == 3) IO_OnWheelDown();
        IO_Update();
        recorded.push_back(Record());
    }
    IO_Shutdown();
    EXPECT_EQ(ReadFileText(file).size(), 4u * kFrameRecordBytes);

    Open(file, false);
    EXPECT_FALSE(IO_FrameFileRecording()) << "playback turns recording off";
    for (int n = 0; n < 4; ++n) {
        IO_OnKeyDown('X', false); // live input plays no part
        IO_Update();
        EXPECT_EQ(Record(), recorded[n]) << "frame " << n;
    }
    EXPECT_TRUE(IO_KeyDown('E'));
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "e");
    EXPECT_EQ(InputSnapshot_Get().keys.cursorScreen[0], 640);
    // The file holds four records, so this fifth update finds none to read.
    IO_Update();
    EXPECT_FALSE(IO_WheelDown(0)) << "at the end the state stays as the update cleared it";
    EXPECT_TRUE(IO_KeyDown('E')) << "levels are not cleared";
    IO_Shutdown();
}

// A playback file that cannot be opened leaves the live input in charge.
TEST(LegacyFrameFile, AMissingPlaybackFileLeavesLiveInput) {
    ScriptedWindow window;
    TempDirectory folder;
    Open(folder.File("none.bin"), false);
    EXPECT_FALSE(IO_FrameFilePlaying());
    // The first update seeds the pending half and would discard a key sent before it, so an empty
    // one goes first.
    IO_Update();
    IO_OnKeyDown('M', false);
    IO_Update();
    EXPECT_TRUE(IO_KeyDown('M'));
    IO_Shutdown();
}

// The record's layout: each field of the published state at its place.
TEST(LegacyFrameFile, FieldsStandAtTheirOffsets) {
    ScriptedWindow window;
    PublishedKeyState& p = InputSnapshot_Get().keys;
    p.lastChar = 0x11223344;
    p.text[1024] = 0x55;
    p.lastKey = 0x66;
    p.keyPressed[255] = 1;
    p.lastButton[9] = 5;
    p.buttonPressed[49] = 1;
    p.wheelDown[9] = 1;
    p.cursorScreen[1] = -2;
    p.mouseY = 0x01020304;
    std::vector<uint8_t> r = Record();
    // Offsets such as 5134 are not multiples of four, so the value is copied out instead of read
    // through a cast pointer.
    auto i32 = [&](size_t at) {
        int32_t v;
        std::memcpy(&v, &r[at], 4);
        return v;
    };
    EXPECT_EQ(i32(0), 0x11223344);
    // The text starts at 4 with 4 bytes a unit, so unit 1024 stands at 4100 and the last key
    // follows at 4104. Checking a last element pins the array's length as well as its start.
    EXPECT_EQ(i32(4 + 1024 * 4), 0x55);
    EXPECT_EQ(i32(4104), 0x66);
    EXPECT_EQ(r[4624 + 255], 1);
    EXPECT_EQ(i32(4880 + 36), 5);
    EXPECT_EQ(r[5060 + 49], 1);
    EXPECT_EQ(r[5120 + 9], 1);
    EXPECT_EQ(i32(5134), -2);
    EXPECT_EQ(i32(5142), 0x01020304);
}

} // namespace
