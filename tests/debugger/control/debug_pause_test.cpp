#include <gtest/gtest.h>

#include "debugger/link/debug_link.h"
#include "debugger/control/debug_pause.h"
#include "debugger/control/debugger_restart.h"
#include "foundation/profiler.h"
#include "objects/instances/command_state.h"
#include "objects/instances/instance.h"
#include "script/vm/breakpoints.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/calls/vm_frame.h"
#include "script/vm/debug_step.h"
#include "system/input/key_state.h"
#include "support/instance_fixture.h"
#include "support/test_sprites.h"
#include "support/vm_fixture.h"

namespace {

const char kOneScript[] = "code vtl_Script_one {\n    push.i.e 1\n    popz.i\n}\nscripts {\n one vtl_Script_one\n}\n";

void Click(int32_t x, int32_t y) {
    IO_OnMouseMove(x, y);
    IO_OnMouseDown(1, x, y);
    Debug_PickInstance();
    IO_OnMouseUp(1, x, y);
    Debug_PickInstance();
}

// A click picks the first active instance in the room's order whose area holds the point, passing
// over deactivated and destroyed ones; a click on nothing picks none; holding the button picks once.
TEST(DebugPause, AClickPicksTheFirstPickableInstanceUnderTheMouse) {
    LoadedPackage package(kOneScript);
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    DebugLink_Reset();
    IO_ResetKeyState();
    TestSprites sprites;
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_box");
    const int32_t box = sprites.AddBox(8, 8, 0, 0, 7, 7, 0, 0);
    const struct {
        int32_t id;
        float x;
        float y;
        uint32_t flags;
    } placed[] = {{100001, 10, 10, INSTANCE_DEACTIVATED}, {100002, 12, 12, INSTANCE_DESTROYED}, {100003, 8, 8, 0}, {100004, 10, 10, 0}, {100005, 30, 30, 0}};
    for (const auto& p : placed) {
        CInstance* instance = world.AddInstance(object, p.id);
        instance->SetSpriteIndex(box);
        instance->SetPosition(p.x, p.y);
        instance->m_instanceFlags |= p.flags;
    }
    const struct {
        int32_t x;
        int32_t y;
        int32_t picked;
    } clicks[] = {{12, 12, 100003}, {33, 33, 100005}, {22, 22, -1}, {200, 200, -1}};
    for (const auto& c : clicks) {
        DebugLink().pickedInstance = 12345;
        Click(c.x, c.y);
        EXPECT_EQ(DebugLink().pickedInstance, c.picked) << c.x << ", " << c.y;
    }
    IO_OnMouseMove(13, 13);
    IO_OnMouseDown(1, 13, 13);
    Debug_PickInstance();
    DebugLink().pickedInstance = 777;
    Debug_PickInstance();
    EXPECT_EQ(DebugLink().pickedInstance, 777) << "a button still held picks nothing again";
    IO_OnMouseUp(1, 13, 13);
    IO_ResetKeyState();
    DebugLink_Reset();
}

// Restart takes the break words out until the new game has started, and arms them then; a paused
// game resumes with it.
TEST(DebugPause, ARestartDisarmsUntilTheNewGameStartsAndResumes) {
    LoadedPackage package(kOneScript);
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    DebugLink_Reset();
    Breakpoints_Reset();
    uint8_t* at = package.ScriptCode("one")->m_bytecode->m_data;
    const uint32_t original = VM_ReadWord(at);
    ASSERT_TRUE(Breakpoint_Set(at, 0, nullptr));
    Breakpoints_Arm();
    Debug_Pause();
    ASSERT_TRUE(DebugLink().paused);

    Debug_Restart();
    EXPECT_FALSE(DebugLink().paused) << "resumed";
    EXPECT_TRUE(Commands_DebuggerRestarting()) << "restart in progress";
    EXPECT_EQ(VM_ReadWord(at), original);
    Breakpoints_Arm();
    EXPECT_EQ(VM_ReadWord(at), original) << "nothing is armed while the restart is under way";

    Debugger_RearmOnRestart();
    EXPECT_FALSE(Commands_DebuggerRestarting()) << "the restart is over";
    EXPECT_FALSE(BreakpointsSuspended);
    EXPECT_EQ(VM_ReadWord(at), BREAKPOINT_WORD) << "armed again once the new game starts";
    Debugger_RearmOnRestart();
    EXPECT_EQ(VM_ReadWord(at), BREAKPOINT_WORD);

    Breakpoints_RestoreOriginals();
    Breakpoints_Reset();
    Commands_SetDebuggerRestarting(false);
    CProfiler::SetSuspended(false);
    DebugLink_Reset();
}

// Steps of the three kinds leave the game running with the step standing; any other kind ends
// stepping and resumes. A pause with no code running asks running code for nothing.
TEST(DebugPause, StepKindsAndPausesBetweenFrames) {
    DebugLink_Reset();
    const struct {
        int32_t kind;
        int32_t standing;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, -1}, {-1, -1}, {-7, -1}};
    for (const auto& c : cases) {
        Debug_Pause();
        EXPECT_FALSE(g_VM.DebugPauseRequested) << "no code runs: nothing to stop in";
        Debug_Step(c.kind);
        EXPECT_FALSE(DebugLink().paused) << c.kind;
        EXPECT_EQ(VM_DebugStepKind(), c.standing) << c.kind;
        EXPECT_EQ(g_VM.DebugAttention != 0, c.standing >= 0) << c.kind;
        VM_DebugBeginStep(-1);
    }
    CProfiler::SetSuspended(false);
    DebugLink_Reset();
}

} // namespace
