#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "debugger/control/debug_status.h"
#include "debugger/debug_wire.h"
#include "debugger/debugger_state.h"
#include "debugger/link/debug_link.h"
#include "debugger/link/debug_server.h"
#include "debugger/reports/console_capture.h"
#include "foundation/debug_messages.h"
#include "foundation/profiler.h"
#include "net/net_hooks.h"
#include "script/package/game_header.h"
#include "support/loopback_net.h"

namespace {

struct Message {
    uint16_t kind;
    std::string text;
};

// A status reply's body, read field by field.
struct Status {
    uint32_t paused = 0;
    uint32_t echo = 0;
    std::vector<float> samples; // newer format
    int32_t fps = 0;            // newer format
    int32_t average = 0;        // older format
    uint32_t heap = 0;
    uint64_t engine = 0;
    std::vector<Message> messages; // newer format
    std::string captured;
    int32_t profileFrames = -1;
    size_t left = 0; // bytes after the profile packet's frame count
};

Status ReadStatus(const std::vector<uint8_t>& body, bool newer) {
    Status status;
    WireReader read(body);
    status.paused = read.U32();
    status.echo = read.U32();
    if (newer) {
        const uint32_t count = read.U32();
        for (uint32_t i = 0; i < count && read.Left() >= 4; ++i) status.samples.push_back(read.F32());
        status.fps = read.S32();
    } else {
        status.average = read.S32();
    }
    status.heap = read.U32();
    status.engine = read.U64();
    if (newer) {
        const uint16_t count = read.U16();
        for (uint16_t i = 0; i < count && read.Left() >= 6; ++i) {
            Message message;
            message.kind = read.U16();
            message.text = read.Text();
            status.messages.push_back(message);
        }
    }
    status.captured = read.Text();
    status.profileFrames = read.S32();
    status.left = read.Left();
    return status;
}

Status AskStatus(bool newer, uint32_t echo = 0, int32_t flags = 0) {
    return ReadStatus(BodyOf(1, Le().U32(echo).S32(flags)), newer);
}

class DebugStatus : public ::testing::Test {
protected:
    void SetUp() override {
        m_newer = g_GameHeader.newerFormat;
        DebugLink_Reset();
        DebugMessages_Reset();
        DebugMessages_SetEnabled(true);
        char scratch[1];
        Debug_TakeConsoleCapture(scratch, 1);
    }
    void TearDown() override {
        CProfiler::SetCapture(false);
        DebugMessages_Reset();
        DebugLink_Reset();
        g_GameHeader.newerFormat = m_newer;
    }
    bool m_newer = false;
};

// The newer format's reply in order: pause word, echo, the samples and fps, the heap figures, the
// messages, the captured text, the profile packet; everything handed over is gone from the next.
TEST_F(DebugStatus, TheNewerFormatsReplyHandsEverythingOver) {
    g_GameHeader.newerFormat = true;
    Debug_AddMessage(DEBUG_MESSAGE_FLOW, "Room switch from %s to %s", "rm_a", "rm_b");
    for (int frame = 0; frame < 200; ++frame) Debug_SampleFrame();
    Debugger_SetPaused(true);
    Status status = AskStatus(true, 0xABCD1234);
    EXPECT_EQ(status.paused, 1u);
    EXPECT_EQ(status.echo, 0xABCD1234u);
    EXPECT_EQ(status.samples.size(), 128u) << "200 frames keep 128 samples";
    ASSERT_EQ(status.messages.size(), 1u);
    EXPECT_EQ(status.messages[0].kind, DEBUG_MESSAGE_FLOW);
    EXPECT_EQ(status.messages[0].text, "Room switch from rm_a to rm_b");
    EXPECT_EQ(status.captured, "");
    EXPECT_EQ(status.profileFrames, 0) << "no profiled frame";
    EXPECT_EQ(status.left, 0u);

    Debugger_SetPaused(false);
    status = AskStatus(true, 7);
    EXPECT_EQ(status.paused, 0u);
    EXPECT_EQ(status.echo, 7u);
    EXPECT_TRUE(status.samples.empty());
    EXPECT_TRUE(status.messages.empty());
}

// The list holds 4,096: the next is dropped until a reply takes them; a long text is cut to 511.
TEST_F(DebugStatus, MessagesBeyondTheLimitWaitForTheNextReply) {
    g_GameHeader.newerFormat = true;
    for (int i = 0; i <= DEBUG_MESSAGES_MAX; ++i) Debug_AddMessage(DEBUG_MESSAGE_OUTPUT, "message %d", i);
    Status status = AskStatus(true);
    ASSERT_EQ(status.messages.size(), 4096u);
    EXPECT_EQ(status.messages.back().text, "message 4095");
    const std::string long_text(600, 'x');
    Debug_AddMessage(DEBUG_MESSAGE_OUTPUT, "%s", long_text.c_str());
    status = AskStatus(true);
    ASSERT_EQ(status.messages.size(), 1u) << "accepted again after the reply";
    EXPECT_EQ(status.messages[0].text, std::string(511, 'x'));
}

// The older format sends the average sample (0 when none was taken, rather than a division by
// nothing), no messages, and the captured console text, where a line too long for the capture is
// dropped whole and the next short one kept.
TEST_F(DebugStatus, TheOlderFormatSendsTheAverageAndTheCapturedText) {
    g_GameHeader.newerFormat = false;
    Debug_AddMessage(DEBUG_MESSAGE_OUTPUT, "not sent");
    Debug_CaptureConsoleText(std::string(40000, 'y').c_str());
    Debug_CaptureConsoleText("short line\n");
    Status status = AskStatus(false, 3);
    EXPECT_EQ(status.echo, 3u);
    EXPECT_EQ(status.average, 0);
    EXPECT_EQ(status.captured, "short line\n");
    EXPECT_EQ(status.left, 0u);
    EXPECT_EQ(DebugMessages_Count(), 1) << "the older format never takes the messages";
    EXPECT_EQ(AskStatus(false).captured, "") << "the capture is emptied by the reply";
}

// Bit 0 of the flags switches profile capture, bit 1 turns frame-rate limiting off; a departing
// debugger turns limiting back on.
TEST_F(DebugStatus, FlagsSwitchCaptureAndFrameLimiting) {
    struct Case {
        int32_t flags;
        bool capture;
        bool limiting;
    };
    for (const Case& c : {Case{1, true, true}, Case{2, false, false}, Case{3, true, false}, Case{0, false, true}}) {
        SCOPED_TRACE(c.flags);
        AskStatus(m_newer, 0, c.flags);
        EXPECT_EQ(CProfiler::State().capture, c.capture);
        EXPECT_EQ(Debugger_FrameLimiting(), c.limiting);
    }
    AskStatus(m_newer, 0, 2);
    DebugServer_InstallHooks();
    NetHooks_Get().debugger->onDisconnect(nullptr);
    EXPECT_TRUE(Debugger_FrameLimiting());
}

// A paused tick takes no sample.
TEST_F(DebugStatus, OnlyUnpausedTicksAreSampled) {
    g_GameHeader.newerFormat = true;
    {
        LoopbackListener probe;
        DebugLink().port = probe.Port();
    }
    ASSERT_TRUE(DbgServer()) << "a server on a free port";
    Debugger_SetPaused(true);
    for (int frame = 0; frame < 5; ++frame) TickDebugger();
    Debugger_SetPaused(false);
    for (int frame = 0; frame < 3; ++frame) TickDebugger();
    EXPECT_EQ(AskStatus(true).samples.size(), 3u);
}

} // namespace
