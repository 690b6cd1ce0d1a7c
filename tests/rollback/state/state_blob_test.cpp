#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/random_well512.h"
#include "foundation/run/run_state.h"
#include "objects/instances/instance.h"
#include "rollback/input_blocks.h"
#include "rollback/rollback_globals.h"
#include "rollback/state/state_blob.h"
#include "rollback/state/state_reports.h"
#include "rollback/state_room.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "support/console_capture.h"
#include "support/instance_fixture.h"

namespace {

// A whole state as the listener keeps it, freed with the test.
struct SavedBlob {
    uint8_t* blob = nullptr;
    int32_t size = 0;
    int32_t* ids = nullptr;
    int32_t idsBytes = 0;
    bool ok = false;
    SavedBlob() { ok = Rollback_SaveStateBlob(&blob, &size, &ids, &idsBytes); }
    ~SavedBlob() {
        delete[] blob;
        delete[] ids;
    }
    SavedBlob(const SavedBlob&) = delete;
    SavedBlob& operator=(const SavedBlob&) = delete;
};

class StateBlob : public testing::Test {
protected:
    void SetUp() override {
        Rollback_ResetGlobals();
        Random_GetState(&m_random);
    }
    void TearDown() override {
        Rollback_ResetGlobals();
        Random_SetState(&m_random);
        Run_SetCurrentFrame(0);
    }
    RandomState m_random{};
};

// Frame, instances, input block and random state go in and come back; only the first state of a
// game is printed.
TEST_F(StateBlob, AStateSavesAndLoadsTheWholeGame) {
    InstanceFixture world;
    CInstance* player = AddManaged(world, world.AddObject("obj_blob"), 100001);
    player->i_x = 7.0f;
    InputBuffer& last = Rollback_GetLastInputs();
    last.Resize(2);
    last.data()[0] = 0x5A;
    last.data()[1] = 0x01;
    RandomState seeded{};
    for (uint32_t i = 0; i < 16; ++i) seeded.state[i] = 0x1000u + i;
    seeded.index = 3;
    seeded.seed = 42;
    Random_SetState(&seeded);

    ConsoleCapture console;
    SavedBlob first;
    ASSERT_TRUE(first.ok);
    const std::string printed = console.Take();
    EXPECT_EQ(printed.rfind("--------------------------\n** state summary **\ncurrent frame: 0\n", 0), 0u) << printed;
    EXPECT_NE(printed.find("- obj_blob, x: 7.000000"), std::string::npos) << printed;
    EXPECT_EQ(printed.substr(printed.size() - 28), "\n--------------------------\n");
    const RoomState room = WriteRoomState();
    ASSERT_EQ(first.size, static_cast<int32_t>(8 + room.bytes.size() + 2 + 72));
    EXPECT_EQ(first.blob[8 + room.bytes.size()], 0x5A) << "the input block after the instances";
    RandomState stored{};
    std::memcpy(&stored, first.blob + first.size - 72, 72);
    EXPECT_EQ(stored.seed, 42u);
    EXPECT_EQ(std::vector<int32_t>(first.ids, first.ids + first.idsBytes / 4), (std::vector<int32_t>{1, 100001}));

    Rollback_Globals().currentFrame = 3;
    SavedBlob later;
    ASSERT_TRUE(later.ok);
    EXPECT_EQ(console.Take(), "") << "only frame 0 is printed";

    player->i_x = -1.0f;
    last.data()[0] = 0;
    Random_Next();
    Rollback_Globals().currentFrame = 9;
    ASSERT_TRUE(Rollback_LoadStateBlob(first.blob, first.size, first.ids));
    EXPECT_EQ(player->i_x, 7.0f);
    EXPECT_EQ(last.data()[0], 0x5A);
    RandomState now{};
    Random_GetState(&now);
    EXPECT_EQ(std::memcmp(&now, &seeded, sizeof now), 0);
    EXPECT_EQ(Rollback_Globals().currentFrame, 0);
    EXPECT_EQ(Run_GetCurrentFrame(), 0);
    ASSERT_TRUE(Rollback_LoadStateBlob(later.blob, later.size, later.ids));
    EXPECT_EQ(Run_GetCurrentFrame(), 3);
}

// A blob cut anywhere fails to load with the runtime error of a short state.
TEST_F(StateBlob, ACutShortStateFailsToLoad) {
    InstanceFixture world;
    AddManaged(world, world.AddObject("obj_blob"), 100001);
    ConsoleCapture console;
    SavedBlob saved;
    ASSERT_TRUE(saved.ok);
    for (int32_t size = 0; size < saved.size; ++size) {
        const std::vector<uint8_t> cut(saved.blob, saved.blob + size);
        std::string message;
        try {
            EXPECT_FALSE(Rollback_LoadStateBlob(cut.data(), size, saved.ids));
        } catch (const CVVTLException& error) {
            message = error.Message();
        }
        EXPECT_EQ(message, "Rollback state ends before its last record") << size;
    }
}

// The log form: the summary, the bytes 32 to a line, the rules; the compare form: the diff. The
// bytes of a state larger than a console line are written a line's worth at a time, each write
// within the line a console keeps (they were written one a write).
TEST_F(StateBlob, LogAndCompareForms) {
    for (const size_t text : {size_t{0}, size_t{20000}}) {
        SCOPED_TRACE(text);
        InstanceFixture world;
        CInstance* instance = AddManaged(world, world.AddObject("obj_blob"), 100001);
        if (text > 0) RValue_SetString(instance->GetSlot(Variable_FindOrAdd("blob_text")), std::string(text, 'k').c_str());
        Rollback_Globals().currentFrame = 1;
        SavedBlob saved;
        ConsoleCapture console;
        Rollback_PrintStateSummary(saved.blob, static_cast<size_t>(saved.size));
        const size_t summaryWrites = console.WriteSizes().size();
        console.Take();
        Rollback_LogStateBlob(saved.blob, saved.size);
        const std::vector<size_t> writes = console.WriteSizes();
        const std::string log = console.Take();
        EXPECT_EQ(log.rfind("--------------------------\n** state summary **\n", 0), 0u);
        std::string hex;
        char digits[8];
        for (int32_t i = 0; i < saved.size; ++i) {
            std::snprintf(digits, sizeof digits, "%02x ", saved.blob[i]);
            hex += digits;
            if ((i + 1) % 32 == 0) hex += "\n";
        }
        EXPECT_NE(log.find("\n\n" + hex + "\n--------------------------\n"), std::string::npos) << log.substr(0, 2000);
        EXPECT_LT(*std::max_element(writes.begin(), writes.end()), kConsoleLineBytes);
        // The rule, the summary, a line end, the bytes, a line end and the rule.
        EXPECT_LE(writes.size(), summaryWrites + 3 + 1 + hex.size() / (kConsoleLineBytes / 2)) << hex.size();
        Rollback_CompareStateBlobs(saved.blob, saved.size, saved.blob, saved.size);
        EXPECT_EQ(console.Take(), "============= Diff =============\nDiff at byte position " + std::to_string(saved.size) +
                                      "\n=========== End Diff ===========\n");
    }
}

} // namespace
