#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/run/frame_timer.h"
#include "foundation/run/run_state.h"
#include "game/engine_state.h"
#include "game/registrars/builtin_variable_registrars.h"
#include "game/start/prepare_game.h"
#include "objects/instances/instance.h"
#include "objects/instances/instance_alarms.h"
#include "objects/object_type.h"
#include "objects/instances/pending_instances.h"
#include "rollback/backends/single_player_backend.h"
#include "rollback/rollback_globals.h"
#include "rooms/room.h"
#include "script/builtins/builtin_variables.h"
#include "script/calls/code_entry.h"
#include "script/calls/code_execute.h"
#include "script/calls/variable_names.h"
#include "script/errors/runtime_error.h"
#include "script/gc/object_creation.h"
#include "script/gc/global_object.h"
#include "script/values/ref_array.h"
#include "script/vm/bytecode/vm_predecode.h"
#include "script/vm/debug_step.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_handlers.h"
#include "support/engine_variables.h"
#include "support/external_tools.h"
#include "support/instance_fixture.h"
#include "support/package_fixture.h"
#include "support/scope_end.h"
#include "support/started_game.h"
#include "support/vm_fixture.h"
#include "system/input/input_state.h"
#include "system/input/input_update.h"
#include "system/input/key_state.h"

namespace {

using Texts = std::vector<std::string>;

// The engine's own table, registered as start-up registers it; the table outlives packages, so
// each test leaves it empty again.
class EngineVariables : public testing::Test {
protected:
    void SetUp() override { EngineVariables_Register(); }
    void TearDown() override { EngineVariables_Forget(); }
};

// The rollback frame variables read the frame the game side's record is at and the confirmed
// frame the session answers now, -1 without a session (the run's own copies play no part).
TEST_F(EngineVariables, TheRollbackFramesReadTheRecordAndTheSession) {
    AtScopeEnd putBack([] {
        Rollback_ResetGlobals();
        Run_SetCurrentFrame(0);
        Run_SetConfirmedFrame(-1);
    });
    Rollback_ResetGlobals();
    struct Case {
        bool session;
        int64_t current;
        // Frames the session's one-player backend has played, each confirmed as it is.
        int32_t played;
        int64_t confirmed;
    };
    for (const Case& c : {Case{false, 0, 0, -1}, Case{true, 0, 0, -1}, Case{true, 12, 10, 9},
                          Case{true, int64_t{1} << 40, 3, 2}, Case{false, 3, 9, -1}}) {
        RollbackGlobals& globals = Rollback_Globals();
        globals.currentFrame = c.current;
        globals.session.reset();
        if (c.session) {
            auto backend = std::make_unique<SinglePlayerBackend>(nullptr);
            for (int32_t f = 0; f < c.played; f++) backend->AdvanceFrame();
            globals.session = std::make_unique<RollbackSession>();
            globals.session->backend = std::move(backend);
        }
        // The run's copies say otherwise.
        Run_SetCurrentFrame(77);
        Run_SetConfirmedFrame(66);
        RValue current, confirmed;
        RValue_InitUndefined(&current);
        RValue_InitUndefined(&confirmed);
        const int32_t currentId = BuiltinVariable_Find("rollback_current_frame");
        const int32_t confirmedId = BuiltinVariable_Find("rollback_confirmed_frame");
        ASSERT_TRUE(BuiltinVariable_Get(nullptr, currentId, ARRAY_INDEX_NONE, &current));
        ASSERT_TRUE(BuiltinVariable_Get(nullptr, confirmedId, ARRAY_INDEX_NONE, &confirmed));
        EXPECT_EQ(Describe(current), "int64 " + std::to_string(c.current));
        EXPECT_EQ(Describe(confirmed), "int64 " + std::to_string(c.confirmed));
    }
}

// The session's event and running flag are read from the game side's record as they change.
TEST_F(EngineVariables, TheRollbackEventAndRunningFlagReadTheGameSidesRecord) {
    AtScopeEnd putBack([] { Rollback_ResetGlobals(); });
    Rollback_ResetGlobals();
    RValue held;
    RValue_InitUndefined(&held);
    CVObjectBase* param = RValue_NewStruct(&held);
    auto read = [](const char* name) {
        RValue out;
        RValue_InitUndefined(&out);
        EXPECT_TRUE(BuiltinVariable_Get(nullptr, BuiltinVariable_Find(name), ARRAY_INDEX_NONE, &out)) << name;
        return out;
    };
    EXPECT_EQ(Describe(read("rollback_event_id")), "int64 0");
    EXPECT_EQ(Describe(read("rollback_event_param")), Describe([] {
                  RValue none;
                  RValue_SetNull(&none);
                  return none;
              }()));
    EXPECT_EQ(Describe(read("rollback_game_running")), "bool 0");

    RollbackGlobals& globals = Rollback_Globals();
    globals.eventId = 1004;
    globals.eventParam = param;
    globals.gameRunning = 1;
    EXPECT_EQ(Describe(read("rollback_event_id")), "int64 1004");
    const RValue got = read("rollback_event_param");
    ASSERT_EQ(RValue_Kind(&got), KIND_OBJECT);
    EXPECT_EQ(got.obj, param);
    EXPECT_EQ(Describe(read("rollback_game_running")), "bool 1");
    RValue_Free(&held);
}

TEST_F(EngineVariables, TheTableHoldsEveryNameAtItsFixedId) {
    EXPECT_EQ(BuiltinVariable_GetCount(), 219);
    EXPECT_EQ(BuiltinVariable_FirstGlobalId, 90);
    const std::pair<const char*, int32_t> anchors[] = {
        {"x", 0},           {"iap_data", 55},          {"phy_rotation", 56},       {"phy_col_normal_y", 83},
        {"display_aa", 84}, {"sequence_instance", 89}, {"argument_relative", 90}, {"argument", 91},
        {"argument0", 92},  {"argument15", 107},       {"argument_count", 108},   {"background_color", 137},
        {"background_showcolor", 138}, {"background_colour", 139}, {"background_showcolour", 140},
        {"view_camera", 174}, {"font_texture_page_size", 207}, {"os_type", 208},  {"browser_height", 213},
        {"rollback_current_frame", 214}, {"rollback_game_running", 218},
    };
    for (const auto& [name, id] : anchors) EXPECT_EQ(BuiltinVariable_Find(name), id) << name;
    EXPECT_EQ(BuiltinVariable_Find("not_a_variable"), -1);

    // The two spellings of a colour name are two records with one pair of accessors.
    for (const auto& [a, b] : {std::pair{137, 139}, std::pair{138, 140}}) {
        EXPECT_EQ(BuiltinVariable_GetRecord(a)->getter, BuiltinVariable_GetRecord(b)->getter);
        EXPECT_EQ(BuiltinVariable_GetRecord(a)->setter, BuiltinVariable_GetRecord(b)->setter);
    }

    // A second start registers the same table again.
    InitBuiltinVariables();
    EXPECT_EQ(BuiltinVariable_GetCount(), 219);
    EXPECT_EQ(BuiltinVariable_Find("rollback_game_running"), 218);
}

TEST_F(EngineVariables, ExactlyTheReadOnlyNamesHaveNoSetter) {
    const std::set<std::string> readOnly = {
        "in_collision_tree", "object_index", "id", "managed", "bbox_left", "bbox_right", "bbox_top", "bbox_bottom",
        "image_number", "sprite_width", "sprite_height", "sprite_xoffset", "sprite_yoffset", "path_index",
        "async_load", "event_data", "iap_data", "phy_mass", "phy_inertia", "phy_com_x", "phy_com_y", "phy_speed",
        "phy_dynamic", "phy_kinematic", "phy_sleeping", "phy_position_xprevious", "phy_position_yprevious",
        "phy_collision_points", "phy_collision_x", "phy_collision_y", "phy_col_normal_x", "phy_col_normal_y",
        "display_aa", "delta_time", "webgl_enabled", "in_sequence", "sequence_instance",
        "argument_relative", "argument_count", "debug_mode", "pointer_invalid", "pointer_null", "undefined", "NaN",
        "infinity", "room_first", "room_last", "game_id", "game_display_name", "game_project_name", "game_save_id",
        "working_directory", "temp_directory", "program_directory", "instance_count", "instance_id",
        "background_width", "background_height", "view_current", "mouse_x", "mouse_y", "fps", "fps_real",
        "current_time", "current_year", "current_month", "current_day", "current_weekday", "current_hour",
        "current_minute", "current_second", "event_type", "event_number", "event_object", "event_action",
        "application_surface", "os_type", "os_device", "os_version", "os_browser", "browser_width",
        "browser_height", "rollback_current_frame", "rollback_confirmed_frame", "rollback_event_id",
        "rollback_event_param", "rollback_game_running",
    };
    int32_t readOnlyCount = 0;
    for (int32_t id = 0; id < BuiltinVariable_GetCount(); ++id) {
        const BuiltinVariable* record = BuiltinVariable_GetRecord(id);
        ASSERT_NE(record->getter, nullptr) << record->name;
        const bool expectReadOnly = readOnly.count(record->name) != 0;
        EXPECT_EQ(record->canSet, !expectReadOnly) << record->name;
        EXPECT_EQ(record->setter == nullptr, expectReadOnly) << record->name;
        readOnlyCount += record->canSet ? 0 : 1;
    }
    EXPECT_EQ(readOnlyCount, static_cast<int32_t>(readOnly.size())) << "every read-only name is registered";
}

// The development dump, in the current folder: one line per name in id order, '*' after a
// read-only one; nothing where the file cannot be made.
TEST_F(EngineVariables, TheDumpListsEveryNameInIdOrder) {
    ScratchDir folder;
    char* previous = getcwd(nullptr, 0);
    AtScopeEnd back([&] {
        EXPECT_EQ(chdir(previous), 0);
        std::free(previous);
    });
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    DumpBuiltinVariableNames();
    std::istringstream lines(folder.Read("vnames.txt"));
    Texts names;
    for (std::string line; std::getline(lines, line);) names.push_back(line);
    ASSERT_EQ(names.size(), 219u);
    EXPECT_EQ(names[0], "x");
    EXPECT_EQ(names[15], "id*");
    EXPECT_EQ(names[90], "argument_relative*");
    EXPECT_EQ(names[218], "rollback_game_running*");

    // A folder in the file's place cannot be opened for writing: the dump gives up quietly.
    ASSERT_EQ(std::remove("vnames.txt"), 0);
    ASSERT_EQ(mkdir("vnames.txt", 0700), 0);
    DumpBuiltinVariableNames();
    struct stat info {};
    ASSERT_EQ(stat("vnames.txt", &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(rmdir("vnames.txt"), 0);
}

// The float at a field's place, as the interpreter reads it.
double FloatFieldAt(CInstance* instance, const BuiltinVariableField* field) {
    float value = 0.0f;
    std::memcpy(&value, reinterpret_cast<const uint8_t*>(static_cast<CVObjectBase*>(instance)) + field->floatOffset,
                sizeof value);
    return value;
}

std::string ReadVariable(CInstance* instance, int32_t id) {
    RValue out{};
    RValue_InitUnset(&out);
    BuiltinVariable_GetRecord(id)->getter(instance, ARRAY_INDEX_NONE, &out);
    return Describe(out);
}

// Each variable the interpreter reads at its place reads there what its getter gives, and the
// number store it writes with leaves the instance as the setter leaves it: one instance is written
// through the setters, the other through the stores, and every such variable of both then reads
// alike, while the motion variables recompute each other and x and y mark the box out of date.
TEST_F(EngineVariables, EachFieldReadsAsItsGetterAndStoresAsItsSetter) {
    InstanceFixture world;
    AtScopeEnd forget([] { Run_PendingDepthChanges().Clear(); });
    const int32_t object = world.AddObject("obj_fields");
    CInstance* bySetter = world.AddInstance(object, 100001);
    CInstance* byStore = world.AddInstance(object, 100002);
    std::vector<int32_t> ids;
    for (int32_t id = 0; id < BuiltinVariable_FirstGlobalId; ++id)
        if (BuiltinVariable_InstanceField(id) != nullptr) ids.push_back(id);
    ASSERT_FALSE(ids.empty());
    for (const char* name : {"x", "y", "hspeed", "speed", "direction", "image_xscale", "depth"})
        EXPECT_NE(BuiltinVariable_InstanceField(BuiltinVariable_Find(name)), nullptr) << name;
    // The global ids, the variables with more than a field behind them and those kept in the
    // hot-field columns rather than the record have none.
    for (const char* name : {"id", "alarm", "bbox_left", "image_blend", "room", "score", "xprevious", "image_index",
                             "image_speed"})
        EXPECT_EQ(BuiltinVariable_InstanceField(BuiltinVariable_Find(name)), nullptr) << name;
    EXPECT_EQ(BuiltinVariable_InstanceField(-1), nullptr);
    EXPECT_EQ(BuiltinVariable_InstanceField(BuiltinVariable_FirstGlobalId), nullptr);

    for (const double number : {3.25, -7.5, 0.1, 1e10, 370.0, -725.5, 0.0}) {
        for (const int32_t written : ids) {
            const BuiltinVariable* record = BuiltinVariable_GetRecord(written);
            const BuiltinVariableField* field = BuiltinVariable_InstanceField(written);
            SCOPED_TRACE(std::string(record->name) + " = " + std::to_string(number));
            ASSERT_NE(record->setter, nullptr) << "a field the interpreter writes has a setter";
            RValue value{};
            RValue_SetReal(&value, number);
            bySetter->m_instanceFlags &= ~INSTANCE_BBOX_DIRTY;
            byStore->m_instanceFlags &= ~INSTANCE_BBOX_DIRTY;
            record->setter(bySetter, ARRAY_INDEX_NONE, &value);
            if (field->storeNumber != nullptr) {
                field->storeNumber(byStore, number);
            } else {
                record->setter(byStore, ARRAY_INDEX_NONE, &value);
            }
            EXPECT_EQ(bySetter->m_instanceFlags, byStore->m_instanceFlags);
            for (const int32_t read : ids) {
                const BuiltinVariableField* readField = BuiltinVariable_InstanceField(read);
                SCOPED_TRACE(BuiltinVariable_GetName(read));
                EXPECT_EQ(ReadVariable(byStore, read), ReadVariable(bySetter, read));
                EXPECT_EQ(ReadVariable(bySetter, read), Describe([&] {
                              RValue at{};
                              RValue_SetReal(&at, FloatFieldAt(bySetter, readField));
                              return at;
                          }()));
            }
        }
    }
}

// Runs a case's code with `on` as self and other, through the fast loop's short ways or, where
// `general`, the word loop's general handlers alone: the error it raised, or "".
std::string RunCaseScript(CCode* code, CVObjectBase* on, bool general) {
    std::optional<WordLoopScope> words;
    if (general) words.emplace();
    RValue result{};
    RValue_InitUndefined(&result);
    std::string error;
    try {
        Code_Execute(on, on, code, &result, false);
    } catch (const CVVTLException& exception) {
        error = exception.Message();
    }
    RValue_SetUndefined(&result);
    return error;
}

// An element of self's built-in variable written by compiled code (`alarm[i] = v`) goes straight
// through the variable's setter where the pre-decoder chose that way; what it does not take (a
// value holding a reference, a variable without a setter, no instance as self, a rollback
// session's checks) goes to the general store. The word-by-word loop runs the general store
// alone: each case leaves the same alarms, the same counts of set alarms and the same error both
// ways, and the expected ones.
TEST_F(EngineVariables, AnElementOfSelfsBuiltInVariableIsWrittenAsTheGeneralStoreWritesIt) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<int32_t> alarms; // alarms 0 to 3 after the case, from -1 each
        std::string error;
        int self = 0; // 0: the instance, 1: none, 2: a managed instance while its session is read-only
    };
    const std::string into = "pop.v.v self.alarm index\n";
    const std::string set = "Pop :: Execution Error - Variable set failed alarm - read only variable?";
    const Case cases[] = {
        {"number", "push.i.e 30\nconv.i.v\npush.i.e 0\n" + into, {30, -1, -1, -1}, ""},
        {"truncated", "push.d 5.75\nconv.d.v\npush.i.e 3\n" + into + "push.d -1.5\nconv.d.v\npush.i.e 2\n" + into,
         {-1, -1, -1, 5}, ""},
        {"past_the_last", "push.i.e 7\nconv.i.v\npush.i.e 12\n" + into + "push.i.e 2\nconv.i.v\npush.i.e -1\n" + into,
         {2, -1, -1, -1}, ""}, // (the index is clamped: the last alarm, 11, and the first)
        {"string", "push.s \"4\"\nconv.s.v\npush.i.e 1\n" + into, {-1, 4, -1, -1}, ""},
        {"read_only", "push.i.e 3\nconv.i.v\npush.i.e 0\npop.v.v self.id index\n", {-1, -1, -1, -1},
         "unable to set built in variable id\n"},
        {"no_self", "push.i.e 3\nconv.i.v\npush.i.e 0\n" + into, {-1, -1, -1, -1}, set, 1},
        {"refused", "push.i.e 3\nconv.i.v\npush.i.e 0\n" + into, {-1, -1, -1, -1},
         "Writing to variable 'alarm' in managed object 'obj_managed' which is read-only.", 2},
    };
    LoadedPackage package(ScriptsPackageText(cases, [](const Case& c) {
        return std::string("code vtl_Script_") + c.name + " {\n" + c.body + "exit\n}\n";
    }));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    InstanceFixture world;
    const int32_t plain = world.AddObject("obj_plain");
    const int32_t managed = world.AddObject("obj_managed");
    Object_Find(managed)->m_flags |= OBJECT_TYPE_MANAGED;
    AtScopeEnd putBack([] {
        g_Run.ManagedObjectChecks = false;
        g_Run.ManagedReadOnly = 0;
    });
    int32_t id = 100001;
    {
        CCode* number = package.ScriptCode("number");
        ASSERT_TRUE(VM_PredecodeBuffer(number->m_bytecode));
        bool chosen = false;
        for (const VMHandler* handler = number->m_bytecode->m_handlers; *handler != nullptr; ++handler)
            chosen = chosen || *handler == DoPopSelfElement;
        EXPECT_TRUE(chosen) << "the case this test is for: the pre-decoder chose the element write's own handler";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> outcomes;
        for (const bool general : {false, true}) {
            CInstance* self = world.AddInstance(c.self == 2 ? managed : plain, id++);
            std::vector<int32_t> setBefore;
            for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) setBefore.push_back(Instance_AlarmsSet(alarm));
            g_Run.ManagedObjectChecks = c.self == 2;
            g_Run.ManagedReadOnly = c.self == 2 ? 1 : 0;
            const std::string error = RunCaseScript(package.ScriptCode(c.name), c.self == 1 ? nullptr : self, general);
            g_Run.ManagedObjectChecks = false;
            g_Run.ManagedReadOnly = 0;
            EXPECT_EQ(error, c.error) << (general ? "the general store" : "the short way");
            EXPECT_EQ((std::vector<int32_t>{self->GetAlarm(0), self->GetAlarm(1), self->GetAlarm(2), self->GetAlarm(3)}),
                      c.alarms);
            std::string outcome = error + " alarms";
            for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) {
                outcome += " " + std::to_string(self->GetAlarm(alarm)) + "/" +
                           std::to_string(Instance_AlarmsSet(alarm) - setBefore[static_cast<size_t>(alarm)]);
                self->SetAlarm(alarm, -1); // (the counts of set alarms go back)
            }
            outcomes.push_back(outcome);
        }
        EXPECT_EQ(outcomes[0], outcomes[1]) << "the short way and the general store agree";
    }
}

// Once a game has had a rollback session its checks stay on with no session running (a
// spectator's draw, the pass after a session), and the general store refuses a write into a
// managed instance while it is read-only. The short ways of self's writes (a field's own store,
// the store right after an operation, the setter's handler) refuse exactly where it does: each
// case raises the same error both ways and leaves the variable as it was.
TEST_F(EngineVariables, SelfsWritesIntoAReadOnlyManagedInstanceAreRefusedWithNoSessionRunning) {
    struct Case {
        const char* name;
        const char* variable;
        std::string body;
    };
    const Case cases[] = {
        {"field", "x", "push.i.e 3\nconv.i.v\npop.v.v self.x\n"},
        {"after_operation", "x", "push.v self.x\npush.i.e 1\nadd.i.v\npop.v.v self.x\n"},
        {"setter", "image_blend", "push.i.e 255\nconv.i.v\npop.v.v self.image_blend\n"},
    };
    LoadedPackage package(ScriptsPackageText(cases, [](const Case& c) {
        return std::string("code vtl_Script_") + c.name + " {\n" + c.body + "exit\n}\n";
    }));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    InstanceFixture world;
    const int32_t managed = world.AddObject("obj_managed");
    Object_Find(managed)->m_flags |= OBJECT_TYPE_MANAGED;
    AtScopeEnd putBack([] {
        g_Run.ManagedObjectChecks = false;
        g_Run.ManagedReadOnly = 0;
    });
    ASSERT_FALSE(g_Run.RollbackRunning) << "the case this test is for: no session runs";
    int32_t id = 100001;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t variable = BuiltinVariable_Find(c.variable);
        for (const bool general : {false, true}) {
            SCOPED_TRACE(general ? "the general store" : "the short way");
            CInstance* self = world.AddInstance(managed, id++);
            const std::string before = ReadVariable(self, variable);
            g_Run.ManagedObjectChecks = true;
            g_Run.ManagedReadOnly = 1;
            const std::string error = RunCaseScript(package.ScriptCode(c.name), self, general);
            g_Run.ManagedObjectChecks = false;
            g_Run.ManagedReadOnly = 0;
            EXPECT_EQ(error, std::string("Writing to variable '") + c.variable +
                                 "' in managed object 'obj_managed' which is read-only.");
            EXPECT_EQ(ReadVariable(self, variable), before);
        }
    }
}

// One case of tests/packages/builtin_variables.kpk: the script run on an instance (or without a
// current room), and what it records, or the error it raises, or a line it prints.
// Stands in a case's records for os_version as the test reads it from uname(1): major x 65536 +
// minor of the running kernel's release.
constexpr const char* kRunningKernelVersion = "<the running kernel's version>";
std::string RunningKernelVersion() {
    int major = 0, minor = 0;
    if (std::sscanf(RunTool("uname -r").c_str(), "%d.%d", &major, &minor) != 2) return "unreadable uname -r";
    return "number " + std::to_string(major * 65536 + minor);
}

struct Case {
    const char* script;
    Texts records;
    const char* error = nullptr;
    int32_t self = 100001;
    bool withoutRoom = false;
    const char* printed = nullptr;
    void (*before)() = nullptr; // what the window's messages did before the case runs
};

// A key held and the mouse moved, published as a frame's input update publishes them, from input
// as a pass starts it (the first update only takes the published state as its start).
void PressAAt37And12() {
    Input_Reset();
    IO_Update();
    IO_OnKeyDown('A', false);
    IO_OnMouseMove(37, 12);
    IO_Update();
}


const Case kCases[] = {
    // Instance variables.
    {"case_direction", {"number 270", "number 5", "number 0", "number -2"}},
    {"case_hv", {"number 45", "number 4.24264049530029"}},
    {"case_alarm", {"number 7", "number 7", "number 2"}},
    {"case_image_single", {"number 1", "number 1.5", "number 2", "number 0", "number 2"}},
    {"case_path_timeline",
     {"number -1", "number 0", "number -1", "number -1", "number -1", "number 1", "number 0"},
     nullptr,
     100002},
    {"case_flags", {"number 1", "number 0", "number 1", "number 0", "number 1", "number 1"}},
    {"case_layer", {"number 1", "number -1"}},
    {"case_fields",
     {"number 4294967295", "number 5.5", "number 2", "number 2", "number 1", "number -90", "number 0.25",
      "number 12.5", "number -4"}},
    {"case_identity",
     {"ref 100001", "number 0", "number 0", "number 0", "undefined", "number -1", "number -1", "number -1",
      "number 1", "undefined", "undefined"}},
    // Global variables.
    {"case_arguments",
     {"number 2", "number 10", "number 20", "undefined", "number 20", "undefined", "number 9", "number 8"}},
    {"case_argument_index", {}, "illegal access of argument, argument is not provided to script"},
    {"case_room_values",
     {"number 0", "number 0", "number 0", "number 320", "string Probe", "number 0", "number 400", "string ",
      "string New", "number 2", "number 100001", "number -4", "number -4", "number 60", "number 45"}},
    {"case_room_speed_zero", {}, "Trying to set the room speed to a value <= 0."},
    {"case_game_state",
     {"number 2", "number 4", "number 0", "number 1", "string Health: ", "string ", "string Points", "number 4"}},
    {"case_lives",
     {"string lives event", "number 7", "number 6", "string lives event", "number 7", "number 6",
      "string lives event", "number 7", "number 6", "string lives event", "number 7", "number 6", "number 0"}},
    {"case_health",
     {"string health event", "number 7", "number 9", "string health event", "number 7", "number 9", "number -10"}},
    {"case_transition",
     {"number 0", "number 0"},
     nullptr,
     100001,
     false,
     "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n"},
    {"case_errors", {"string oops", "number 1", "number 0"}},
    {"case_constants",
     {"number nan", "number inf", "undefined", "ptr 0", "ptr ffffffffffffffff", "number 0", "number 0",
      "number 0"}},
    {"case_input", {"string typed", "string ", "string Q", "number 65", "number 2"}},
    {"case_graphics", {"number -17899859", "number 2048"}},
    // View and background variables.
    {"case_views",
     {"number 5", "number 5", "number 370", "number 2", "number 0", "number 3", "number 0"}},
    {"case_backgrounds",
     {"number 0", "number 1", "number 4294967295", "number 0", "number 0", "number -1", "number 0.5"}},
    {"case_no_room",
     {"number -1", "number 0", "number -1", "number 0", "number -1", "number 0", "string ", "number -1",
      "number -4", "number -1", "number -1", "number -1"},
     nullptr,
     100001,
     true},
    // Refusals.
    {"case_readonly_instance", {}, "unable to set built in variable id\n"},
    {"case_readonly_global", {}, "unable to set built in variable room_first\n"},
    {"case_physics_body",
     {},
     "Can not set the physics property for object \"obj_probe\", as physics have not been enabled for this object."},
    {"case_physics_world", {}, "Can not set any physics properties as physics has not been in this room."},
    // The OS's and the rollback session's.
    {"case_os_rollback",
     {"number 6", "number -1", "number -1", kRunningKernelVersion, "int64 0", "int64 -1", "int64 0", "bool 0"}},
    // Sprites, boxes, paths and input.
    {"case_sprite_index", {"number 1", "number 0"}, nullptr, 100002},
    {"case_image", {"number 4", "number 5.5", "number 0"}, nullptr, 100002},
    // The box of the 16 x 16 strip at 10, 20; at x 200; twice as wide; turned by 90 degrees (it
    // rises above y); then the 8 x 8 mask, still turned and doubled.
    {"case_bbox",
     {"number 10", "number 20", "number 26", "number 36", "number 200", "number 232", "number -12", "number 4",
      "number 208"},
     nullptr,
     100002},
    {"case_path", {"number 0", "number 0", "number 0.25", "number -1"}, nullptr, 100002},
    {"case_input_devices", {"number 65", "number 37", "number 12"}, nullptr, 100002, false, nullptr, PressAAt37And12},
};

TEST_F(EngineVariables, EachFamilyReadsWhatItsAssignmentsLeft) {
    const CFrameTimer savedTimer = GameSpeedTimer;
    InitEngineState();
    LoadedPackage package(ReadSource("tests/packages/builtin_variables.kpk"));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.Prepare();
    Run_ResetRunState(); // as preparing the game does: the game speed from the header
    StartedGame game([&] {
        GameSpeedTimer = savedTimer;
        Input_Reset();
        InitEngineState();
    });
    ASSERT_NE(Room_Current(), nullptr);

    for (const Case& c : kCases) {
        SCOPED_TRACE(c.script);
        CInstance* self = Instance_FindById(c.self);
        ASSERT_NE(self, nullptr);
        CCode* code = package.ScriptCode(c.script);
        ASSERT_NE(code, nullptr);
        CRoom* room = Room_Current();
        if (c.withoutRoom) Room_SetCurrent(nullptr);
        if (c.before != nullptr) c.before();
        g_records.clear();
        package.Fixture().Consoles().Take();
        std::string error;
        RValue result{};
        RValue_InitUndefined(&result);
        try {
            Code_Execute(self, self, code, &result, false);
        } catch (const CVVTLException& exception) {
            error = exception.Message();
        }
        RValue_SetUndefined(&result);
        Room_SetCurrent(room);
        Texts records;
        for (const Recorded& record : g_records)
            records.insert(records.end(), record.arguments.begin(), record.arguments.end());
        Texts expected = c.records;
        for (std::string& record : expected)
            if (record == kRunningKernelVersion) record = RunningKernelVersion();
        EXPECT_EQ(records, expected);
        EXPECT_EQ(error, c.error != nullptr ? c.error : "");
        if (c.printed != nullptr) {
            EXPECT_EQ(package.Fixture().Consoles().Take(), c.printed);
        }
    }
}

} // namespace
