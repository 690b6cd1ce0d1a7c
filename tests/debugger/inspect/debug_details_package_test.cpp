#include <gtest/gtest.h>

#include <string>

#include "debugger/debug_wire.h"
#include "debugger/debugged_game.h"

namespace {

// A game built with debugging on its own port: its one instance sets global lives_left to 3 when
// created and ends the game after 100 steps.
std::string DetailsGame(int32_t port) {
    return DebuggedGameHeader("Details", port) +
           "code vtl_Object_obj_lives_Create_0 {\n    push.i.e 3\n    conv.i.v\n    pop.v.v global.lives_left\n"
           "    push.s \"lives given\"\n    conv.s.v\n    call show_debug_message 1\n    popz.v\n    exit\n}\n"
           "code vtl_Object_obj_lives_Step_0 {\n    push.v self.x\n    push.i.e 1\n    add.i.v\n    pop.v.v self.x\n"
           "    push.v self.x\n    push.i.e 100\n    set.i.v gt\n    bf done\n    call game_end 0\n    popz.v\n"
           "done:\n    exit\n}\n"
           "object obj_lives {\n    event 0 0 vtl_Object_obj_lives_Create_0\n    event 3 0 vtl_Object_obj_lives_Step_0\n}\n"
           "room \"rm_only\" {\n    size 64 64\n    speed 60\n    instance 0 0 0 100001\n}\n";
}

// Reads the globals list: the number of lives among them.
double LivesIn(WireReader& read) {
    double lives = -1;
    const uint32_t count = read.U32();
    for (uint32_t i = 0; i < count; ++i) {
        read.S32();
        const uint32_t kind = read.U32();
        if (kind == 0) {
            lives = read.F64();
        } else {
            ADD_FAILURE() << "a global of kind " << kind;
        }
    }
    return lives;
}

// A debugger pauses a played game and asks for its details with every bit: the game is paused
// between frames (no code runs), the global, the room's instance, the render states, and an
// empty error text, up to the reply's end. Resumed, the running details: globals, pools and the
// instance.
TEST(DebugDetailsPackage, TheClientReadsThePausedAndRunningDetails) {
    DebuggedGame session;
    ASSERT_TRUE(session.AttachAndRun("tests/debugger/inspect/details.kpk", DetailsGame, 60, "lives given"));
    debugclient::DebugClient& debugger = session.debugger;
    PlayedPackage& game = session.Game();

    std::vector<uint8_t> request;
    debugclient::PutU32(request, 0x7F);
    ASSERT_TRUE(debugger.Send(3));
    std::vector<uint8_t> paused;
    ASSERT_TRUE(debugger.Send(11, request));
    ASSERT_TRUE(debugger.ReadReply(&paused, 10000)) << game.Output();
    WireReader read(paused);
    EXPECT_EQ(read.U32(), kMagic);
    EXPECT_EQ(read.U32(), paused.size());
    EXPECT_EQ(read.U32(), 11u);
    EXPECT_EQ(read.U32(), 1u) << "paused";
    EXPECT_GT(read.U32(), 0u) << "heap bytes";
    read.U64();
    EXPECT_EQ(read.U64(), ~uint64_t{0}) << "paused between frames, no code runs";
    EXPECT_EQ(LivesIn(read), 3.0);
    read.Text(); // whatever the console said
    for (int pool = 0; pool < 6; ++pool) read.U32(); // the engine keeps structures of its own
    ASSERT_EQ(read.U32(), 1u);
    EXPECT_EQ(read.U32(), 100001u);
    EXPECT_EQ(read.U32(), 0u) << "obj_lives";
    ASSERT_EQ(read.U32(), 38u);
    for (int word = 0; word < 38; ++word) read.U32();
    const uint32_t textures = read.U32();
    const uint32_t surfaces = read.U32();
    for (uint32_t i = 0; i < textures; ++i) EXPECT_GE(read.S32(), 0);
    for (uint32_t i = 0; i < surfaces; ++i) {
        EXPECT_GE(read.S32(), 0) << "surface id";
        read.S32();
    }
    EXPECT_EQ(read.Text(), "");
    EXPECT_EQ(read.Left(), 0u);

    ASSERT_TRUE(debugger.Send(4));
    std::vector<uint8_t> running;
    ASSERT_TRUE(debugger.Send(11, request));
    ASSERT_TRUE(debugger.ReadReply(&running, 10000)) << game.Output();
    WireReader next(running);
    for (int word = 0; word < 3; ++word) next.U32();
    EXPECT_EQ(next.U32(), 0u) << "running";
    EXPECT_EQ(LivesIn(next), 3.0);
    for (int pool = 0; pool < 6; ++pool) next.U32();
    ASSERT_EQ(next.U32(), 1u);
    EXPECT_EQ(next.U32(), 100001u);
    next.U32();
    EXPECT_EQ(next.Left(), 0u);

    EXPECT_TRUE(debugger.WaitForClose(30000)) << "the game ended";
    EXPECT_EQ(game.Wait(), 0) << game.Output();
}

} // namespace
