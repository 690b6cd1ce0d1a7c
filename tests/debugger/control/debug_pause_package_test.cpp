#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "debug_client/debug_expression_builder.h"
#include "debugger/debug_wire.h"
#include "debugger/debugged_game.h"

namespace {

// A game built with debugging on its own port. Each step its one instance calls tick, which adds
// 100000 (an instruction with an immediate word, at byte 8) to global count; on its fifth step it
// checks the array index -1; after its twelfth it ends the game.
std::string PauseGame(int32_t port) {
    return DebuggedGameHeader("Pauses", port) +
           "code vtl_Script_tick {\n    push.v global.count\n    push.i 100000\n    add.i.v\n"
           "    pop.v.v global.count\n}\n"
           "scripts {\n tick vtl_Script_tick\n}\n"
           "code vtl_Object_obj_counter_Create_0 {\n    push.i.e 0\n    conv.i.v\n    pop.v.v global.count\n    exit\n}\n"
           "code vtl_Object_obj_counter_Step_0 {\n    call tick 0\n    popz.v\n"
           "    push.v self.x\n    push.i.e 1\n    add.i.v\n    pop.v.v self.x\n"
           "    push.v self.x\n    push.i.e 5\n    set.i.v eq\n    bf fine\n"
           "    push.i.e -1\n    chkindex\n    popz.i\n"
           "fine:\n    push.v self.x\n    push.i.e 12\n    set.i.v gt\n    bf done\n    call game_end 0\n    popz.v\n"
           "done:\n    exit\n}\n"
           "object obj_counter {\n    event 0 0 vtl_Object_obj_counter_Create_0\n    event 3 0 vtl_Object_obj_counter_Step_0\n}\n"
           "room \"rm_only\" {\n    size 64 64\n    speed 60\n    instance 0 0 0 100001\n}\n";
}

class PausedGame {
public:
    explicit PausedGame(debugclient::DebugClient& client) : m_client(client) {}

    // Asks for the details (bits 0) until the game answers paused inside running code.
    bool WaitForPauseInCode(std::vector<uint8_t>* reply) {
        std::vector<uint8_t> flags;
        debugclient::PutU32(flags, 0);
        for (int attempt = 0; attempt < 400; ++attempt) {
            if (!m_client.Send(11, flags) || !m_client.ReadReply(reply, 10000)) return false;
            // paused, heap figures, then the running frame's code address (all ones between frames)
            if (debugclient::GetU32(*reply, 12) == 1 && reply->size() >= 36 &&
                (debugclient::GetU32(*reply, 28) != 0xFFFFFFFFu || debugclient::GetU32(*reply, 32) != 0xFFFFFFFFu)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The value of global count, through a watch: a number, or -1.
    double Count() {
        std::vector<uint8_t> watch;
        std::string error;
        EXPECT_TRUE(debugclient::CompileExpression({"push.v global.count\nret.v\n", {}, false}, &watch, &error)) << error;
        std::vector<uint8_t> payload;
        debugclient::PutU32(payload, 1);
        debugclient::PutU32(payload, 77);
        payload.insert(payload.end(), watch.begin(), watch.end());
        std::vector<uint8_t> reply;
        if (!m_client.Send(10, payload) || !m_client.ReadReply(&reply, 10000)) return -1;
        WireReader read(reply);
        read.U32();
        read.U32();
        EXPECT_EQ(read.U32(), 10u);
        EXPECT_EQ(read.U32(), 1u);
        EXPECT_EQ(read.U32(), 77u) << "the watch's id";
        if (read.U32() != 0) return -1; // a number's kind
        return read.F64();
    }

private:
    debugclient::DebugClient& m_client;
};

bool Holds(const std::vector<uint8_t>& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// A debugger sets a breakpoint on an instruction with an immediate word: the game pauses in it,
// the whole instruction runs once after each resume, and the break word is back for the next pass.
// Once the breakpoint is removed the game runs on; a runtime error then pauses it, the details
// carry the error's text once, and after resume the game goes on to its own end.
TEST(DebugPausePackage, BreakpointsWatchesAndARuntimeErrorPauseAPlayedGame) {
    DebuggedGame session;
    ASSERT_TRUE(session.Attach("tests/debugger/control/pauses.kpk", PauseGame, 90));
    debugclient::DebugClient& debugger = session.debugger;
    PlayedPackage& game = session.Game();

    std::vector<uint8_t> gameData;
    ASSERT_TRUE(debugger.Send(2));
    ASSERT_TRUE(debugger.ReadReply(&gameData, 10000)) << game.Output();
    const uint64_t tick = debugclient::ScriptCodeAddress(gameData, "tick");
    ASSERT_NE(tick, 0u);
    const uint64_t pushImmediate = tick + 8;
    ASSERT_TRUE(debugger.Send(9, debugclient::OneBreakpoint(pushImmediate, true)));
    ASSERT_TRUE(debugger.Send(9, debugclient::OneBreakpoint(pushImmediate, true))) << "the same address twice keeps one slot";
    ASSERT_TRUE(debugger.Send(9, debugclient::OneBreakpoint(pushImmediate + 4000, false))) << "removing an unknown address";
    // (No resume: the list alone starts the game.)

    PausedGame paused(debugger);
    std::vector<uint8_t> details;
    ASSERT_TRUE(paused.WaitForPauseInCode(&details)) << game.Output();
    EXPECT_EQ(paused.Count(), 0.0) << "paused before the addition";
    ASSERT_TRUE(debugger.Send(4));
    ASSERT_TRUE(paused.WaitForPauseInCode(&details)) << game.Output();
    EXPECT_EQ(paused.Count(), 100000.0) << "the instruction ran once, and the breakpoint was back for the next pass";
    ASSERT_TRUE(debugger.Send(4));
    ASSERT_TRUE(paused.WaitForPauseInCode(&details)) << game.Output();
    EXPECT_EQ(paused.Count(), 200000.0);

    // Removed: the game runs on to its error, which pauses it in the index check.
    ASSERT_TRUE(debugger.Send(9, debugclient::OneBreakpoint(pushImmediate, false)));
    ASSERT_TRUE(debugger.Send(4));
    ASSERT_TRUE(paused.WaitForPauseInCode(&details)) << game.Output();
    EXPECT_TRUE(Holds(details, "Array index must be positive")) << "the call-stack reply carries the error";
    EXPECT_EQ(paused.Count(), 500000.0) << "five steps ran, then the error paused the fifth";
    std::vector<uint8_t> again;
    ASSERT_TRUE(paused.WaitForPauseInCode(&again));
    EXPECT_FALSE(Holds(again, "Array index must be positive")) << "the text is sent once";
    ASSERT_TRUE(debugger.Send(4));

    EXPECT_TRUE(debugger.WaitForClose(30000)) << "the game ended";
    EXPECT_EQ(game.Wait(), 0) << game.Output();
}

} // namespace
