/*
 * Checks the text that Rollback_PrintStateSummary prints for a serialized rollback state. Each
 * test fills a room with managed instances, has WholeState turn it into one blob and hands that to
 * the printer while a ConsoleCapture collects the output. WholeState reads the global last inputs,
 * so a test that wants input bytes in the blob must set them first. One test compares a full
 * report, the other feeds blobs cut at several lengths.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/random_well512.h"
#include "rollback/input_blocks.h"
#include "rollback/rollback_globals.h"
#include "rollback/state/state_reports.h"
#include "rollback/state_room.h"
#include "script/errors/runtime_error.h"
#include "support/console_capture.h"
#include "support/instance_fixture.h"

namespace {

// WholeState copies the global last inputs into the blob, so the globals are reset around each
// test to keep one test's input bytes out of another's state.
class StateSummary : public testing::Test {
protected:
    void SetUp() override { Rollback_ResetGlobals(); }
    void TearDown() override { Rollback_ResetGlobals(); }
};

TEST_F(StateSummary, ATwoInstanceRoomPrintsEveryLine) {
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_player");
    AddManaged(world, object, 100001)->SetPosition(1.5f, 2.0f);
    AddManaged(world, object, 100002)->SetPosition(-3.0f, 40.25f);
    InputBuffer& last = Rollback_GetLastInputs();
    last.Resize(3);
    last.data()[0] = 0x0A;
    last.data()[1] = 0xFF;
    last.data()[2] = 0x00;
    RandomState random{};
    // Word i becomes 0x11 * i, so word 14 prints as 00ee. Word 15 then gets five hex digits, which
    // shows that four is a minimum width and not a cut-off.
    for (uint32_t i = 0; i < 16; ++i) random.state[i] = 0x10 * i + i;
    random.state[15] = 0x12345;
    random.index = 7;
    random.seed = 99;
    const std::vector<uint8_t> blob = WholeState(12, random);

    ConsoleCapture console;
    Rollback_PrintStateSummary(blob.data(), blob.size());
    EXPECT_EQ(console.Take(), "** state summary **\n"
                              "current frame: 12\n"
                              "size: " + std::to_string(blob.size()) + " bytes\n\n"
                              "number of instances: 2\n"
                              "- obj_player, x: 1.500000, y: 2.000000\n"
                              "- obj_player, x: -3.000000, y: 40.250000\n"
                              "\n"
                              "\ninput data:\n"
                              "0a ff 00 \n"
                              "random state:\n"
                              "seed: 99\n"
                              "index: 7\n"
                              "state: 0000 0011 0022 0033 0044 0055 0066 0077 0088 0099 00aa 00bb 00cc 00dd 00ee 12345 \n");
}

// A state cut short prints its header and raises the short blob's error; nothing is read past it.
TEST_F(StateSummary, ACutShortStateEndsTheReportWithTheError) {
    InstanceFixture world;
    AddManaged(world, world.AddObject("obj_player"), 100001);
    const std::vector<uint8_t> blob = WholeState(3, RandomState{});
    // The cuts leave nothing, just the 8-byte frame, 8 bytes of the first record (8 + 4 for the
    // count + 8 = 20), and all but the last byte of the random state.
    for (size_t size : {size_t{0}, size_t{8}, size_t{20}, blob.size() - 1}) {
        const std::vector<uint8_t> cut(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(size));
        ConsoleCapture console;
        std::string message;
        try {
            Rollback_PrintStateSummary(cut.data(), cut.size());
        } catch (const CVVTLException& error) {
            message = error.Message();
        }
        EXPECT_EQ(message, "Rollback state ends before its last record") << size;
        EXPECT_EQ(console.Take().rfind("** state summary **\n", 0), 0u) << size;
    }
}

} // namespace
