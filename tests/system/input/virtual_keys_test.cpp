#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "support/scripted_window.h"
#include "system/input/input_state.h"
#include "system/input/input_update.h"
#include "system/input/key_state.h"
#include "system/input/virtual_keys.h"

// Frames as the main loop runs them: the pointer block copied, then the input update.

namespace {

struct Flags {
    bool down, pressed, released;
    bool operator==(const Flags&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Flags& f) {
    return out << "{down " << f.down << ", pressed " << f.pressed << ", released " << f.released << "}";
}

Flags FlagsOfKey(int32_t key) { return {IO_KeyDown(key), IO_KeyPressed(key), IO_KeyReleased(key)}; }

class VirtualKeys : public ::testing::Test {
protected:
    void SetUp() override {
        IO_Init();
        Frame();
    }
    void TearDown() override { IO_Shutdown(); }
    static void Frame() {
        IO_CopyPointerBlock();
        IO_Update();
    }

    ScriptedWindow m_window;
};

// Pressed (not yet down) in the first frame of the hold, down in the later ones, released in the
// frame after the button goes up.
TEST_F(VirtualKeys, AHeldPointerPressesHoldsAndReleases) {
    int32_t handle = IO_AddVirtualKey(10, 10, 20, 20, 'J');
    ASSERT_EQ(handle, 1);
    // The poll takes the pointer's position from the last move.
    IO_OnMouseMove(15, 15);
    IO_OnMouseDown(1, 15, 15);
    std::vector<Flags> seen;
    for (int frame = 0; frame < 3; ++frame) {
        Frame();
        seen.push_back(FlagsOfKey('J'));
    }
    IO_OnMouseUp(1, 15, 15);
    Frame();
    seen.push_back(FlagsOfKey('J'));
    Frame();
    seen.push_back(FlagsOfKey('J'));
    EXPECT_EQ(seen, (std::vector<Flags>{{false, true, false}, {true, false, false}, {true, false, false},
                                        {false, false, true}, {false, false, false}}));
}

// The rectangle excludes its right and bottom edges; two overlapping keys are both held.
TEST_F(VirtualKeys, EdgesAndOverlaps) {
    IO_AddVirtualKey(0, 0, 10, 10, 'A');
    IO_AddVirtualKey(5, 5, 10, 10, 'B');
    IO_AddVirtualKey(10, 0, 5, 5, 'C');
    IO_OnMouseDown(1, 9, 9);
    Frame();
    EXPECT_TRUE(IO_KeyPressed('A'));
    EXPECT_TRUE(IO_KeyPressed('B'));
    EXPECT_FALSE(IO_KeyPressed('C'));
}

// Only the first 32 entries respond; the 33rd is kept and can be shown, but never held.
TEST_F(VirtualKeys, TheThirtyThirdEntryNeverResponds) {
    for (int32_t i = 0; i < 32; ++i) IO_AddVirtualKey(100, 100, 1, 1, 'X');
    int32_t handle = IO_AddVirtualKey(0, 0, 50, 50, 'Y');
    ASSERT_EQ(handle, 33);
    IO_ShowVirtualKey(handle);
    EXPECT_EQ(Input().virtualKeys.entries[32].flags, VIRTUAL_KEY_IN_USE | VIRTUAL_KEY_VISIBLE);
    IO_OnMouseDown(1, 5, 5);
    for (int frame = 0; frame < 3; ++frame) {
        Frame();
        EXPECT_EQ(FlagsOfKey('Y'), (Flags{false, false, false})) << frame;
    }
}

TEST_F(VirtualKeys, AFullTableRefusesAndARoomEndFreesAll) {
    for (int32_t i = 1; i <= kVirtualKeyEntries; ++i) ASSERT_EQ(IO_AddVirtualKey(0, 0, 1, 1, 'Z'), i);
    EXPECT_EQ(IO_AddVirtualKey(0, 0, 1, 1, 'Z'), -1);
    IO_DeleteVirtualKey(7);
    EXPECT_EQ(IO_AddVirtualKey(0, 0, 1, 1, 'Z'), 7);
    IO_ClearVirtualKeys();
    EXPECT_EQ(IO_AddVirtualKey(0, 0, 1, 1, 'Z'), 1);
    EXPECT_FALSE(IO_IsVirtualKeyHandle(0));
    EXPECT_TRUE(IO_IsVirtualKeyHandle(128));
    EXPECT_FALSE(IO_IsVirtualKeyHandle(129));
}

// A key code of 0 drives a mouse button, which only a restored save can name.
TEST_F(VirtualKeys, AKeyOfCodeZeroDrivesItsMouseButton) {
    int32_t handle = IO_AddVirtualKey(0, 0, 10, 10, 0);
    Input().virtualKeys.entries[handle - 1].mouseButton = 2;
    IO_OnMouseDown(1, 3, 3);
    Frame();
    EXPECT_TRUE(IO_ButtonPressed(2, 0));
    Frame();
    EXPECT_TRUE(IO_ButtonDown(2, 0));
}

class SaveBlock : public VirtualKeys {
protected:
    void TearDown() override {
        Buffer_FreeAll();
        VirtualKeys::TearDown();
    }
    IBuffer* NewBuffer() { return Buffer_Get(Buffer_Create(64, BUFFER_GROW, 1)); }
};

TEST_F(SaveBlock, RoundTripsTheTable) {
    IO_AddVirtualKey(1, 2, 3, 4, 'A');
    IO_AddVirtualKey(-5, 6, 70, 80, 0);
    IO_ShowVirtualKey(2);
    Input().virtualKeys.entries[1].mouseButton = 3;
    IBuffer* buffer = NewBuffer();
    IO_WriteSaveState(buffer);
    EXPECT_EQ(buffer->position, 8 + kVirtualKeyEntries * 44);
    std::vector<VirtualKey> before(Input().virtualKeys.entries, Input().virtualKeys.entries + kVirtualKeyEntries);
    IO_ClearVirtualKeys();
    buffer->Seek(BUFFER_SEEK_START, 0);
    ASSERT_TRUE(IO_ReadSaveState(buffer));
    for (int32_t i = 0; i < kVirtualKeyEntries; ++i)
        EXPECT_EQ(std::memcmp(&before[i], &Input().virtualKeys.entries[i], sizeof(VirtualKey)), 0) << i;
}

// A block of another kind, or one that claims more entries than the table has, leaves the table.
TEST_F(SaveBlock, RefusesAWrongMarkAndTooManyEntries) {
    IO_AddVirtualKey(1, 2, 3, 4, 'A');
    for (int32_t header : {851, 852}) {
        IBuffer* buffer = NewBuffer();
        buffer->Write(BUFFER_S32, BufferValue_FromInteger(BUFFER_S32, header));
        buffer->Write(BUFFER_S32, BufferValue_FromInteger(BUFFER_S32, 129));
        for (int32_t i = 0; i < 129 * 11; ++i) buffer->Write(BUFFER_S32, BufferValue_FromInteger(BUFFER_S32, 0));
        buffer->Seek(BUFFER_SEEK_START, 0);
        EXPECT_FALSE(IO_ReadSaveState(buffer)) << header;
        EXPECT_EQ(Input().virtualKeys.count, kVirtualKeyEntries);
        EXPECT_EQ(Input().virtualKeys.entries[0].keyCode, 'A');
    }
}

} // namespace

namespace {

// A block cut anywhere leaves the table as it was; without a table only an empty block is read.
TEST_F(SaveBlock, ABlockCutShortLeavesTheTable) {
    IO_AddVirtualKey(1, 2, 3, 4, 'A');
    IBuffer* whole = NewBuffer();
    IO_WriteSaveState(whole);
    const std::string bytes(reinterpret_cast<const char*>(whole->data), static_cast<size_t>(whole->position));
    IO_ClearVirtualKeys();
    IO_AddVirtualKey(9, 9, 9, 9, 'Z');
    for (size_t cut = 1; cut < bytes.size(); cut += 7) {
        IBuffer* buffer = Buffer_Get(Buffer_Create(static_cast<int32_t>(cut), BUFFER_FIXED, 1));
        std::memcpy(buffer->data, bytes.data(), cut);
        EXPECT_FALSE(IO_ReadSaveState(buffer)) << cut;
        EXPECT_EQ(Input().virtualKeys.entries[0].keyCode, 'Z') << cut;
    }

    IO_FreeVirtualKeys();
    for (int32_t count : {0, 1}) {
        IBuffer* buffer = NewBuffer();
        buffer->Write(BUFFER_S32, BufferValue_FromInteger(BUFFER_S32, 852));
        buffer->Write(BUFFER_S32, BufferValue_FromInteger(BUFFER_S32, count));
        for (int32_t i = 0; i < count * 11; ++i) buffer->Write(BUFFER_S32, BufferValue_FromInteger(BUFFER_S32, 0));
        buffer->Seek(BUFFER_SEEK_START, 0);
        EXPECT_EQ(IO_ReadSaveState(buffer), count == 0) << count;
    }
}

} // namespace
