#include <gtest/gtest.h>

#include <string>

#include "foundation/debug_messages.h"
#include "foundation/run/run_settings.h"
#include "script/values/ref_string.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "support/package_fixture.h"

namespace {

class DebugMessages : public ::testing::Test {
protected:
    void SetUp() override {
        DebugMessages_Reset();
        DebugMessages_SetEnabled(true);
    }
    void TearDown() override { DebugMessages_Reset(); }
};

// At most 4,096 are held: the next is dropped and the list says it overflowed, until a take
// empties it and messages are accepted again.
TEST_F(DebugMessages, The4097thIsDroppedUntilTheListIsTaken) {
    for (int i = 0; i < DEBUG_MESSAGES_MAX; ++i) Debug_AddMessage(DEBUG_MESSAGE_FLOW, "m%d", i);
    Debug_AddMessage(DEBUG_MESSAGE_FLOW, "dropped");
    EXPECT_EQ(DebugMessages_Count(), DEBUG_MESSAGES_MAX);
    bool overflowed = false;
    std::vector<DebugMessage> taken = DebugMessages_Take(&overflowed);
    EXPECT_TRUE(overflowed);
    ASSERT_EQ(taken.size(), static_cast<size_t>(DEBUG_MESSAGES_MAX));
    EXPECT_EQ(taken.front().text, "m0");
    EXPECT_EQ(taken.back().text, "m4095");
    EXPECT_EQ(taken.back().kind, DEBUG_MESSAGE_FLOW);

    Debug_AddMessage(DEBUG_MESSAGE_SURFACES, "Free surface (id %i)", 3);
    taken = DebugMessages_Take(&overflowed);
    EXPECT_FALSE(overflowed) << "the flag lasts until the take";
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].text, "Free surface (id 3)");
    EXPECT_EQ(taken[0].kind, DEBUG_MESSAGE_SURFACES);
}

// A text formatted longer than 511 characters is cut there.
TEST_F(DebugMessages, ALongTextIsCutAt511) {
    const std::string long600(600, 'x');
    Debug_AddMessage(DEBUG_MESSAGE_OUTPUT, "%s", long600.c_str());
    std::vector<DebugMessage> taken = DebugMessages_Take();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].text, std::string(511, 'x'));
}

// A package that disables its debugger collects nothing.
TEST_F(DebugMessages, NothingIsKeptWhileDisabled) {
    DebugMessages_SetEnabled(false);
    Debug_AddMessage(DEBUG_MESSAGE_OUTPUT, "unseen");
    EXPECT_EQ(DebugMessages_Count(), 0);
}

// show_debug_message's text joins the list as script output, as it is printed.
TEST_F(DebugMessages, ShowDebugMessageAddsItsText) {
    RegisterFixtureBuiltins();
    ConsoleCapture consoles;
    RValue text{};
    RValue_InitString(&text, "hello debugger");
    CallBuiltin("show_debug_message", {text});
    RValue_Free(&text);
    std::vector<DebugMessage> taken = DebugMessages_Take();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].kind, DEBUG_MESSAGE_OUTPUT);
    EXPECT_EQ(taken[0].text, "hello debugger");
}

// The engine's own events are listed only for packages of the newer format, and never while the
// list is disabled.
TEST_F(DebugMessages, EngineMessagesNeedTheNewerFormat) {
    const bool before = RunSettings_NewPackageFormat();
    struct Case {
        bool newer;
        bool enabled;
        int32_t kept;
    };
    for (const Case& c : {Case{false, true, 0}, Case{true, true, 1}, Case{true, false, 0}}) {
        SCOPED_TRACE(std::to_string(c.newer) + std::to_string(c.enabled));
        RunSettings_SetNewPackageFormat(c.newer);
        DebugMessages_SetEnabled(c.enabled);
        Debug_AddEngineMessage(DEBUG_MESSAGE_SURFACES, "Create %ix%i surface (id %i)", 8, 4, 2);
        std::vector<DebugMessage> taken = DebugMessages_Take();
        ASSERT_EQ(static_cast<int32_t>(taken.size()), c.kept);
        if (c.kept == 1) {
            EXPECT_EQ(taken[0].text, "Create 8x4 surface (id 2)");
        }
    }
    RunSettings_SetNewPackageFormat(before);
}

} // namespace
