#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/run/run_state.h"
#include "game/frame/room_change.h"
#include "game/start/game_start.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/graphics_state.h"
#include "objects/events/event_passes.h"
#include "objects/instances/instance.h"
#include "rooms/room.h"
#include "rooms/room_names.h"
#include "script/gc/global_object.h"
#include "support/async_events.h"
#include "support/instance_fixture.h"
#include "support/package_fixture.h"
#include "support/play_package.h"
#include "support/scope_end.h"
#include "support/started_game.h"
#include "support/vm_fixture.h"
#include "system/input/gamepad_table.h"
#include "system/input/virtual_keys.h"

namespace {

// Plays the fixture package; answers the exit code and what the events printed, one line each.
int Play(const std::string& fixture, std::vector<std::string>* lines) {
    std::string output;
    const int status = PlayPackage(fixture, &output);
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("keeper", 0) == 0 || line.rfind("counter", 0) == 0 || line.rfind("###game_end", 0) == 0 ||
            line == "create" || line == "step" || line == "end" || line.rfind("begin", 0) == 0 ||
            line.rfind("alarm", 0) == 0 || line.rfind("async", 0) == 0)
            lines->push_back(line);
    }
    return status;
}

TEST(GameLoop, EventsOfEachStepRunInOrderAndTheAlarmFiresInItsStep) {
    std::vector<std::string> lines;
    EXPECT_EQ(Play("event_order.kpk", &lines), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"create", "begin 1", "step", "end", "begin 2", "alarm 0", "step", "end",
                                               "begin 3", "step", "end", "###game_end###0"}));
}

// At a rate equal to the display's refresh, the frames are still paced while nothing waits for the
// vertical blank: sixty steps at 60 take at least (nearly) a second, not as long as the CPU
// needs. With vsync on the present's own pacing runs first, gives the blank wait up (the GL device
// has none) and presents with a swap interval that blocks on nothing here, at no known rate.
TEST(GameLoop, FramesAtTheDisplaysRateAreSleptWhenThePresentDoesNotWait) {
    for (const char* package : {"paced_frames.kpk", "paced_frames_vsync.kpk"}) {
        SCOPED_TRACE(package);
        std::string output;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(PlayPackage(package, &output), 0) << output;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(seconds, 0.9) << output;
    }
}

// A group saved and then loaded: each is reported by the save/load event, the second with what the
// load read back.
TEST(GameLoop, AnAsyncBufferGroupSavedThenLoadedIsSeenByTheSaveLoadEvent) {
    std::vector<std::string> lines;
    EXPECT_EQ(Play("async_group.kpk", &lines), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"async saved", "async loaded 42", "###game_end###0"}));
}

TEST(GameLoop, PersistentInstancesAndRoomsCarryTheirStateAcrossRooms) {
    std::vector<std::string> lines;
    EXPECT_EQ(Play("three_rooms.kpk", &lines), 0);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         // rm_a: the game starts.
                         "keeper create", "keeper game start", "keeper room start 1",
                         // to rm_b, persistent: its counter is made; the keeper joins after it.
                         "keeper room end", "counter create", "counter room start 1", "keeper room start 2",
                         // to rm_c, which places the keeper's id: the carried keeper takes it, no create.
                         "counter room end", "keeper room end", "keeper room start 3",
                         // back to rm_b: it wakes as it was left, without a create.
                         "keeper room end", "counter room start 2", "keeper room start 4",
                         // the game ends in rm_b.
                         "###game_end###0", "counter room end", "keeper room end", "keeper game end"}));
}

// A persistent instance goes to the next room with the slot of its hot fields: its alarms are
// what it left, and the next room's alarm pass counts them down.
TEST(GameLoop, APersistentInstanceTakesItsAlarmsIntoTheNextRoom) {
    LoadedPackage package(WithTestVariables("gen8 {\n rooms 0 1\n}\n"
                                            "code ring {\n exit\n}\n"
                                            "object obj_keeper {\n persistent 1\n event 2 0 ring\n event 2 11 ring\n}\n"
                                            "room \"rm_a\" {\n instance 0 0 0 100001\n}\n"
                                            "room \"rm_b\" {\n}\n"));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.Prepare();
    StartedGame game;
    CInstance* keeper = Instance_FindById(100001);
    ASSERT_NE(keeper, nullptr);
    keeper->SetAlarm(0, 5);
    keeper->SetAlarm(11, 2);
    const int32_t slot = keeper->m_hotSlot;

    g_Run.PendingRoom = 1;
    EXPECT_FALSE(Run_HandleRoomChange());
    ASSERT_EQ(Room_CurrentIndex(), 1);
    ASSERT_EQ(Instance_FindById(100001), keeper);
    EXPECT_EQ(keeper->m_hotSlot, slot);
    HandleAlarm();
    for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm)
        EXPECT_EQ(keeper->GetAlarm(alarm), alarm == 0 ? 4 : alarm == 11 ? 1 : -1) << "alarm " << alarm;
}

// A restart ends the game (its game-end events) and starts it again in the same process: the
// first room is made afresh with its create events, and the globals the game set stay.
TEST(GameLoop, ARestartEndsAndStartsTheGameWithItsGlobalsKept) {
    auto mark = [](int n) {
        return " push.i.e " + std::to_string(n) + "\n conv.i.v\n call test_record 1\n popz.v\n";
    };
    LoadedPackage package(WithTestVariables("gen8 {\n rooms 1\n}\n"
                                            "code create {\n" + mark(1) + " exit\n}\n"
                                            "code game_start {\n push.v global.kept\n call test_record 1\n popz.v\n exit\n}\n"
                                            "code game_end {\n" + mark(3) + " push.i.e 8\n pop.v.i global.kept\n exit\n}\n"
                                            "code clean_up {\n" + mark(4) + " exit\n}\n"
                                            "code init {\n push.i.e 7\n pop.v.i global.kept\n exit\n}\n"
                                            "glob {\n init\n}\n"
                                            "object obj_a {\n event 0 0 create\n event 7 2 game_start\n"
                                            " event 7 3 game_end\n event 12 0 clean_up\n}\n"
                                            "room \"rm_unused\" {\n}\n"
                                            "room \"rm_first\" {\n instance 0 0 0 100001\n}\n"));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.Prepare();
    g_records.clear();
    StartedGame game;
    ASSERT_NE(Room_Current(), nullptr);
    EXPECT_EQ(Room_CurrentIndex(), 1) << "the first room of the order";
    ASSERT_EQ(g_records.size(), 2u);
    EXPECT_EQ(g_records[0].arguments, std::vector<std::string>{"number 1"});
    EXPECT_EQ(g_records[1].arguments, std::vector<std::string>{"number 7"}) << "the global initialisation ran";
    CInstance* first = Instance_FindById(100001);
    ASSERT_NE(first, nullptr);
    first->i_x = 55.0f;

    g_records.clear();
    g_Run.PendingRoom = ROOM_RESTART;
    EXPECT_FALSE(Run_HandleRoomChange());
    std::vector<std::string> marks;
    for (const Recorded& r : g_records) marks.push_back(r.arguments.at(0));
    // Game end and the clean-up of the instance that goes with its room, then the create and game
    // start of the new start, which sees what game end set: the global initialisation code does
    // not run again.
    EXPECT_EQ(marks, (std::vector<std::string>{"number 3", "number 4", "number 1", "number 8"}));
    EXPECT_EQ(g_Run.PendingRoom, ROOM_NONE);
    CInstance* again = Instance_FindById(100001);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->i_x, 0.0f) << "the room was made again from its template";
}

// A restart tells the new game of every pad still connected, in slot order, with the notices a
// pad that has just arrived posts; a pad gone before it is not named.
TEST(GameLoop, ARestartHearsOfThePadsAlreadyThere) {
    LoadedPackage package(WithTestVariables("gen8 {\n rooms 0\n}\nroom \"rm_only\" {\n}\n"));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.Prepare();
    GamePad_Init();
    StartedGame game([] {
        GamePad_Shutdown();
        TakeAsyncEvents({"event_type", "pad_index"});
    });
    for (int32_t slot : {5, 1, 9}) GamePad_Get(slot)->SetConnected(true);
    GamePad_Get(9)->SetConnected(false);
    EXPECT_EQ(TakeAsyncEvents({"event_type", "pad_index"}),
              (std::vector<std::string>{"75 string gamepad discovered number 5", "75 string gamepad discovered number 1",
                                        "75 string gamepad discovered number 9", "75 string gamepad lost number 9"}));
    g_Run.PendingRoom = ROOM_RESTART;
    EXPECT_FALSE(Run_HandleRoomChange());
    EXPECT_EQ(TakeAsyncEvents({"event_type", "pad_index"}),
              (std::vector<std::string>{"75 string gamepad discovered number 1", "75 string gamepad discovered number 5"}));
    g_Run.PendingRoom = 0;
    EXPECT_FALSE(Run_HandleRoomChange());
    EXPECT_EQ(TakeAsyncEvents({"event_type", "pad_index"}), std::vector<std::string>{}) << "a room change is no restart";
}

// Virtual keys live for one room: leaving it frees every entry, so the next room's first key takes
// the first handle again.
TEST(GameLoop, LeavingARoomFreesItsVirtualKeys) {
    LoadedPackage package(WithTestVariables("gen8 {\n rooms 0 1\n}\n"
                                            "room \"rm_first\" {\n}\n"
                                            "room \"rm_second\" {\n}\n"));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.Prepare();
    IO_AllocVirtualKeys();
    StartedGame game([] { IO_FreeVirtualKeys(); });
    ASSERT_EQ(Room_CurrentIndex(), 0);
    EXPECT_EQ(IO_AddVirtualKey(0, 0, 10, 10, 'A'), 1);
    EXPECT_EQ(IO_AddVirtualKey(0, 0, 10, 10, 'B'), 2);
    g_Run.PendingRoom = 1;
    EXPECT_FALSE(Run_HandleRoomChange());
    ASSERT_EQ(Room_CurrentIndex(), 1);
    EXPECT_EQ(IO_AddVirtualKey(0, 0, 10, 10, 'C'), 1);
}

// A room whose legacy tiles stand in the package as records starts without reading tiles that were
// never made.
TEST(GameLoop, ARoomWithLegacyTileRecordsStarts) {
    LoadedPackage package(WithTestVariables("gen8 {\n rooms 0\n}\n"
                                            "room \"rm_tiles\" {\n"
                                            " tile 0 0 3 0 0 16 16 1000 10000001 1 1 0xFFFFFFFF\n}\n"));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.Prepare();
    StartedGame game;
    ASSERT_NE(Room_Current(), nullptr);
    EXPECT_EQ(Room_CurrentIndex(), 0);
}

// A game starts, and ends, with every render and sampler state at its default; the state stack is
// the game's to pair up and stays as it stands.
TEST(GameLoop, AGameStartsAndEndsWithEveryGpuStateAtItsDefault) {
    LoadedPackage package(WithTestVariables("gen8 {\n rooms 0\n}\nroom \"rm_plain\" {\n}\n"));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.Prepare();
    bool ended = false;
    AtScopeEnd endGame([&ended] {
        if (!ended) Run_GameEnd();
        g_Run.PendingRoom = ROOM_NONE;
        GraphicsState_Reset();
    });
    GraphicsState_Reset();
    GPUState_Push();
    GPUState_SetRenderState(RS_ZFUNC, 2);
    GPUState_SetSamplerState(3, SS_ADDRESSU, 0);
    g_Run.PendingRoom = ROOM_NONE;
    Run_GameStart();
    ASSERT_NE(Room_Current(), nullptr);
    EXPECT_EQ(GPUState_GetRenderState(RS_ZFUNC), 4u);
    EXPECT_EQ(GPUState_GetSamplerState(3, SS_ADDRESSU), 1u);
    EXPECT_EQ(GPUState_Get().depth, 1);

    GPUState_SetRenderState(RS_CULLMODE, 2);
    ended = true;
    Run_GameEnd();
    EXPECT_EQ(GPUState_GetRenderState(RS_CULLMODE), 0u);
    EXPECT_EQ(GPUState_Get().depth, 1);
}

} // namespace
