/*
 * Drives the game's frame by hand, whole through Run_Frame or piece by piece through the start,
 * update and draw phases and the room-change handler, and checks what each leaves behind. Nearly
 * everything under test is process-wide: the run state, the pacing clock, the options, the GPU
 * states and the window. Each test therefore puts back what it touched through an AtScopeEnd.
 * Whether a frame drew is read from the room-draw frame counter, always as a difference from an
 * earlier reading, since earlier tests may have moved it.
 */
#include <gtest/gtest.h>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "draw/particles/particles.h"
#include "foundation/run/run_settings.h"
#include "foundation/run/run_state.h"
#include "game/engine_state.h"
#include "game/frame/frame_tick.h"
#include "game/frame/room_change.h"
#include "game/frame_body.h"
#include "game/start/game_options.h"
#include "game/start/game_start.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/view.h"
#include "objects/instances/instance.h"
#include "objects/saves/game_save.h"
#include "physics/physics_test_bodies.h"
#include "physics/physics_world.h"
#include "rooms/room.h"
#include "support/instance_fixture.h"
#include "support/recording_gpu_state.h"
#include "support/scope_end.h"
#include "support/vm_fixture.h"
#include "system/window/main_window.h"
#include "system/window/room_draw_values.h"

namespace {

// Kept at file scope because the driver is a plain function and cannot carry captures; the test
// resets the count before its frame.
int g_driverCalls = 0;
void* g_driverContext = nullptr;

void CountingDriver(void* context) {
    ++g_driverCalls;
    g_driverContext = context;
}

TEST(FrameBody, AnInstalledDriverReplacesTheWholeBody) {
    // The driver is process-wide, so one left installed would take over the frames of later tests.
    AtScopeEnd removeDriver([] { Run_SetFrameDriver(nullptr); });
    Run_SetFrameDriver(CountingDriver);
    g_driverCalls = 0;
    // Marker values: a body that ran its own clock would be expected to overwrite 1 and 7, so
    // finding them unchanged shows that it was skipped.
    Pacing.FrameTimeBase = 1;
    Pacing.FrameDelta = 7;
    const int32_t drawn = RoomDraw_Values().frameCounter;
    Run_Frame();
    EXPECT_EQ(g_driverCalls, 1);
    EXPECT_EQ(g_driverContext, Run_GetFrameDriverContext());
    EXPECT_EQ(Pacing.FrameTimeBase, 1) << "the body's clock is the driver's business";
    EXPECT_EQ(Pacing.FrameDelta, 7);
    EXPECT_EQ(RoomDraw_Values().frameCounter, drawn) << "no draw";
}

// Whatever the device may have lost, each frame's start hands it every render and sampler state
// again, clean ones too.
TEST(FrameBody, EachFrameStartHandsEveryStateDownAgain) {
    // Declared before the recorder and so run after it is destroyed; the last reset is not
    // recorded.
    AtScopeEnd fresh([] { GraphicsState_Reset(); });
    RecordingGpuState device;
    GraphicsState_Reset();
    // Flushing first leaves one changed state, RS_ZFUNC, among clean ones. Take then empties the
    // record, so the counts below start from the frame.
    GPUState_Flush();
    GPUState_SetRenderState(RS_ZFUNC, 2);
    device.Take();
    // The first pass starts with one changed state and the second with none, yet both must hand
    // down the full set.
    for (int frame = 0; frame < 2; ++frame) {
        Run_FrameStartPhase();
        EXPECT_EQ(device.RenderCount(), kRenderStateCount) << frame;
        EXPECT_EQ(device.SamplerCount(), kSamplerSlots) << frame;
        const std::vector<RecordingGpuState::Handed> handed = device.Take();
        ASSERT_FALSE(handed.empty());
        // Indexing by the state's own number relies on the render states coming first in the
        // record, in number order.
        EXPECT_EQ(handed[RS_ZFUNC], (RecordingGpuState::Handed{-1, RS_ZFUNC, 2}));
        EXPECT_FALSE(GPUState_AnyDirty());
    }
}

TEST(FrameBody, TheDrawAndCollectionPiecesWaitWhileARoomChangeIsPending) {
    AtScopeEnd clear([] { g_Run.PendingRoom = ROOM_NONE; });
    const int32_t drawn = RoomDraw_Values().frameCounter;
    // Room 3 need not exist: only the draw phase is called here, so the pending change is never
    // carried out.
    g_Run.PendingRoom = 3;
    Run_DrawPhase();
    EXPECT_EQ(RoomDraw_Values().frameCounter, drawn);
    g_Run.PendingRoom = ROOM_NONE;
    Run_DrawPhase();
    // The same call draws exactly once when nothing is pending, which shows that the earlier check
    // did not pass merely because drawing never works here.
    EXPECT_EQ(RoomDraw_Values().frameCounter, drawn + 1);
}

// Particle systems age as the step's last phase, which a room change requested during the step
// never reaches; a system without automatic update stays as it is.
TEST(FrameBody, ParticlesUpdateAsTheStepsLastPhase) {
    AtScopeEnd clear([] {
        g_Run.PendingRoom = ROOM_NONE;
        Particles_Reset();
    });
    Particles_Reset();
    const int32_t type = ParticleType_Create();
    const int32_t moving = ParticleSystem_Create(-1, false), still = ParticleSystem_Create(-1, false);
    ParticleSystem_SetAutoUpdate(still, false);
    Particles_Create(moving, 0, 0, type, 1);
    Particles_Create(still, 0, 0, type, 1);
    Run_Update();
    EXPECT_EQ(ParticleSystem_Get(moving)->particles[0]->age, 1);
    EXPECT_EQ(ParticleSystem_Get(still)->particles[0]->age, 0);
    // Requested before the update this time, so the particle phase is skipped and the age stays 1
    // instead of reaching 2.
    g_Run.PendingRoom = 3;
    Run_Update();
    EXPECT_EQ(ParticleSystem_Get(moving)->particles[0]->age, 1);
}

// A room with a physics world steps it in place of the instances' motion, at the room's speed in
// the older package format: a body falls and its instance follows it, and speeds move nothing.
TEST(FrameBody, ARoomWithAPhysicsWorldStepsItInPlaceOfMotion) {
    const bool newer = RunSettings_NewPackageFormat();
    RunSettings_SetNewPackageFormat(false);
    InstanceFixture scene;
    const int32_t object = scene.AddObject("obj_crate");
    CInstance* crate = scene.AddInstance(object, 100001);
    CInstance* mover = scene.AddInstance(object, 100002);
    // Runs while the scene still exists: it deletes the world allocated below and clears the
    // room's pointer, so the fixture's teardown does not meet a dangling one.
    AtScopeEnd putBack([&] {
        delete scene.Room().m_physicsWorld;
        scene.Room().m_physicsWorld = nullptr;
        RunSettings_SetNewPackageFormat(newer);
    });
    scene.Room().m_speed = 60;
    // The 0.1 is the scale between world and room units: a body at y 2.0 puts its instance at
    // about y 20.
    scene.Room().m_physicsWorld = new CPhysicsWorld(0.1f, 60);
    b2Body* body = AddTestBody(scene.Room().m_physicsWorld->m_world, b2_dynamicBody, 1.0f, 2.0f, 0.0f, crate);
    // A bare world holding the same body, stepped by 1/60 with 10 and 10 iterations. Equal steps
    // give equal floats, so the positions are compared exactly; another step length or iteration
    // count in the room's world could show as a difference.
    b2World reference(b2Vec2(0.0f, 10.0f));
    b2Body* alone = AddTestBody(&reference, b2_dynamicBody, 1.0f, 2.0f);
    // Both instances get a speed, but only the crate has a body: it must follow that body, while
    // the mover must stay at 0 through all three frames.
    crate->SetHSpeed(5);
    mover->SetHSpeed(5);
    for (int frame = 0; frame < 3; ++frame) {
        Run_Update();
        reference.Step(1.0f / 60.0f, 10, 10);
    }
    EXPECT_EQ(body->GetPosition().y, alone->GetPosition().y);
    EXPECT_GT(body->GetPosition().y, 2.0f);
    EXPECT_EQ(crate->i_y, body->GetPosition().y / 0.1f);
    EXPECT_EQ(crate->i_x, body->GetPosition().x / 0.1f) << "the body leads, not the speed";
    EXPECT_EQ(mover->i_x, 0.0f) << "no motion in a physics room";
}

// A game restored at the frame start stands in its saved room, and the window is sized for that
// room as a room start sizes it.
TEST(FrameBody, AGameLoadedAtTheFrameStartSizesTheWindowForItsRoom) {
    LoadedPackage package{WithTestVariables("gen8 {\n rooms 0\n}\nroom \"rm_wide\" {\n size 200 100\n}\n")};
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.Prepare();
    // Read before the cleanup is declared, because its lambda copies the values at that point.
    int32_t backW = 0, backH = 0, renderW = 0, renderH = 0;
    Window_GetBackBufferSize(&backW, &backH);
    GR_GetRenderSize(&renderW, &renderH);
    // A growing buffer, so the save is not held to the first 64 bytes.
    const int32_t index = Buffer_Create(64, BUFFER_GROW, 1);
    AtScopeEnd putBack([=] {
        Buffer_Free(index);
        Run_GameEnd();
        g_Run.PendingRoom = ROOM_NONE;
        GameSave_Reset();
        Window_SetBackBufferSize(backW, backH);
        GR_SetRenderSize(renderW, renderH);
    });
    Window_SetBackBufferSize(1000, 1000);
    g_Run.PendingRoom = ROOM_NONE;
    Run_GameStart();
    int32_t w = 0, h = 0;
    GR_GetRenderSize(&w, &h);
    ASSERT_EQ(w, 200) << "the room start sized it";
    ASSERT_TRUE(Game_SaveBuffer(index));
    // A size that fits neither room nor back buffer: without it, the 200 left by the room start
    // would satisfy the check even if the load sized nothing.
    GR_SetRenderSize(50, 50);
    // Only queues the load; the restore happens inside the following Run_Frame.
    ASSERT_TRUE(Game_QueueLoadBuffer(index));
    Run_Frame();
    GR_GetRenderSize(&w, &h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);
}

// With the option that pauses the game while its window is inactive, a frame stops after the input
// update while the main window does not have the focus: no step, no draw. Without a window nothing
// is inactive.
TEST(FrameBody, AnInactiveWindowFreezesTheFrameWhenTheOptionAsks) {
    const uint32_t flags = g_Options.flags;
    AtScopeEnd putBack([flags] {
        g_Options.flags = flags;
        Window_Destroy();
        WindowState_Reset();
    });
    auto focus = [](WindowEventKind kind) {
        WindowEvent event;
        event.kind = kind;
        WindowLayer_Deliver(event);
    };
    g_Options.flags |= OPTION_PAUSE_INACTIVE;
    // The expected count runs along with the frames: it goes up by one where a frame must draw and
    // stays put for the frozen one, so from n the four frames give n+1, n+1, n+2 and n+3.
    int32_t drawn = RoomDraw_Values().frameCounter;
    Run_Frame();
    EXPECT_EQ(RoomDraw_Values().frameCounter, ++drawn) << "no window";
    ASSERT_TRUE(Window_Create(64, 48));
    focus(WindowEventKind::FocusLost);
    Run_Frame();
    EXPECT_EQ(RoomDraw_Values().frameCounter, drawn) << "frozen";
    // The window is still without focus here, so the option alone decides that this frame runs.
    g_Options.flags &= ~OPTION_PAUSE_INACTIVE;
    Run_Frame();
    EXPECT_EQ(RoomDraw_Values().frameCounter, ++drawn) << "the option is off";
    g_Options.flags |= OPTION_PAUSE_INACTIVE;
    focus(WindowEventKind::FocusGained);
    Run_Frame();
    EXPECT_EQ(RoomDraw_Values().frameCounter, ++drawn) << "active again";
}

TEST(RoomChange, TheEndCodesAndAnyOtherNegativeValueStopTheGame) {
    AtScopeEnd clear([] {
        g_Run.PendingRoom = ROOM_NONE;
        g_Run.RunState = RunLoopState::Stopped;
    });
    for (int32_t pending : {ROOM_GAME_END, ROOM_EXIT, -2, -150, -1000}) {
        SCOPED_TRACE(pending);
        // Set again for each value, since the pass before left the loop stopped.
        g_Run.RunState = RunLoopState::Running;
        g_Run.PendingRoom = pending;
        EXPECT_TRUE(Run_HandleRoomChange());
        EXPECT_EQ(g_Run.RunState, RunLoopState::Stopped);
    }
    g_Run.RunState = RunLoopState::Running;
    // The counterpart: with no change pending the handler answers false and leaves the loop
    // running.
    g_Run.PendingRoom = ROOM_NONE;
    EXPECT_FALSE(Run_HandleRoomChange());
    EXPECT_EQ(g_Run.RunState, RunLoopState::Running);
}

} // namespace
