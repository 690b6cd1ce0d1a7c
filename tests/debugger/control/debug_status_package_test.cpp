#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "debugger/debug_wire.h"
#include "debugger/debugged_game.h"

namespace {

// A game built with debugging on its own port, of either package format: its instance says it
// ran when created and ends the game after 100 steps (a second and a half or more at the room's speed,
// counted from the debugger's resume), so that a debugger has frames to sample and profile.
std::string StatusGame(int32_t port, bool newer) {
    return DebuggedGameHeader("Status", port, newer ? 2 : 1) +
           "code vtl_Object_obj_run_Create_0 {\n    push.s \"the game runs\"\n    conv.s.v\n"
           "    call show_debug_message 1\n    popz.v\n    exit\n}\n"
           "code vtl_Object_obj_run_Step_0 {\n    push.v self.x\n    push.i.e 1\n    add.i.v\n    pop.v.v self.x\n"
           "    push.v self.x\n    push.i.e 100\n    set.i.v gt\n    bf done\n    call game_end 0\n    popz.v\n"
           "done:\n    exit\n}\n"
           "object obj_run {\n    event 0 0 vtl_Object_obj_run_Create_0\n    event 3 0 vtl_Object_obj_run_Step_0\n}\n"
           "room \"rm_only\" {\n    size 64 64\n    speed 60\n    instance 0 0 0 100001\n}\n";
}

std::vector<uint8_t> StatusRequest(uint32_t echo, int32_t flags) {
    std::vector<uint8_t> payload;
    debugclient::PutU32(payload, echo);
    debugclient::PutU32(payload, static_cast<uint32_t>(flags));
    return payload;
}

// The first status request switches profile capture on; the second's reply carries the frames
// profiled in between. The newer format sends the samples and the show_debug_message text as a
// message; the older one sends the average and the text as captured console output.
TEST(DebugStatusPackage, TheClientReadsTheStatusOfAPlayedGame) {
    for (const bool newer : {true, false}) {
        SCOPED_TRACE(newer ? "newer format" : "older format");
        DebuggedGame session;
        ASSERT_TRUE(session.AttachAndRun(
            "tests/debugger/control/status.kpk", [newer](int32_t port) { return StatusGame(port, newer); }, 60, "the game runs"));
        debugclient::DebugClient& debugger = session.debugger;
        PlayedPackage& game = session.Game();

        std::vector<uint8_t> first;
        ASSERT_TRUE(debugger.Send(1, StatusRequest(0x5151, 1))) << game.Output();
        ASSERT_TRUE(debugger.ReadReply(&first, 10000)) << game.Output();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::vector<uint8_t> second;
        ASSERT_TRUE(debugger.Send(1, StatusRequest(0x5252, 1)));
        ASSERT_TRUE(debugger.ReadReply(&second, 10000));

        WireReader read(first);
        EXPECT_EQ(read.U32(), kMagic);
        EXPECT_EQ(read.U32(), first.size());
        EXPECT_EQ(read.U32(), 1u);
        EXPECT_EQ(read.U32(), 0u) << "not paused";
        EXPECT_EQ(read.U32(), 0x5151u);
        if (newer) {
            const uint32_t samples = read.U32();
            EXPECT_LE(samples, 128u);
            for (uint32_t i = 0; i < samples; ++i) read.F32();
            read.S32(); // fps
        } else {
            read.S32(); // the average: the first frames may not have measured a rate yet
        }
        EXPECT_GT(read.U32(), 0u) << "heap bytes";
        read.U64();
        if (newer) {
            bool found = false;
            const uint16_t count = read.U16();
            for (uint16_t i = 0; i < count; ++i) {
                const uint16_t kind = read.U16();
                found = found || (kind == 1 && read.Text() == "the game runs");
            }
            EXPECT_TRUE(found) << "the show_debug_message text";
            EXPECT_EQ(read.Text(), "") << "no capture in the newer format";
        } else {
            EXPECT_NE(read.Text().find("the game runs\n"), std::string::npos) << "the captured output";
        }
        read.S32(); // profile packet: capture was off until this request

        WireReader next(second);
        for (int word = 0; word < 4; ++word) next.U32();
        EXPECT_EQ(next.U32(), 0x5252u);
        // Half a second later the frames have measured their rate.
        if (newer) {
            const uint32_t samples = next.U32();
            EXPECT_GE(samples, 1u);
            EXPECT_LE(samples, 128u);
            float last = 0.0f;
            for (uint32_t i = 0; i < samples; ++i) last = next.F32();
            EXPECT_GT(last, 0.0f) << "fps_real";
            next.S32();
        } else {
            EXPECT_GT(next.S32(), 0) << "the average frame rate";
        }
        next.U32();
        next.U64();
        if (newer) {
            const uint16_t count = next.U16();
            for (uint16_t i = 0; i < count; ++i) {
                next.U16();
                next.Text();
            }
        }
        next.Text();
        EXPECT_GT(next.S32(), 0) << "frames profiled since capture was switched on";

        EXPECT_TRUE(debugger.WaitForClose(30000)) << "the game ended";
        EXPECT_EQ(game.Wait(), 0) << game.Output();
    }
}

} // namespace
