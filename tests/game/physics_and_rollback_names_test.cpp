#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/random_well512.h"
#include "foundation/run/run_state.h"
#include "physics/physics_registrars.h"
#include "physics/physics_state.h"
#include "rollback/rollback_globals.h"
#include "rollback/rollback_registrars.h"
#include "rooms/room.h"
#include "script/builtins/builtin_functions.h"
#include "script/calls/code_execute.h"
#include "script/script_fixture.h"
#include "support/external_tools.h"
#include "support/package_fixture.h"
#include "support/vm_fixture.h"

// A game that names physics or rollback built-ins loads: both families are registered whole. Every
// physics call answers as it does with no room (and so no world), and every rollback call as it
// does while no session exists.

namespace {

struct Name {
    std::string name;
    int32_t argumentCount;
};

// The names a family's registrar adds, read from the table it fills on its own.
std::vector<Name> FamilyNames(void (*registrar)()) {
    Function_FreeTable();
    registrar();
    std::vector<Name> names;
    for (int32_t i = 0; i < Function_GetCount(); ++i)
        names.push_back({Function_GetRecord(i)->name, Function_GetRecord(i)->argumentCount});
    Function_FreeTable();
    return names;
}

std::vector<Name> BothFamilies() {
    std::vector<Name> names = FamilyNames(RegisterPhysicsFunctions);
    for (const Name& name : FamilyNames(RegisterRollbackFunctions)) names.push_back(name);
    return names;
}

std::string ScriptName(size_t index) { return "call_" + std::to_string(index); }

// One script per name, each calling it with as many arguments as it is registered with and
// returning its result; the global initialisation code prints what rollback_sync_on_frame answers
// and then calls physics_draw_debug, which nobody catches.
std::string Source(const std::vector<Name>& names) {
    std::string code;
    std::string scripts = "scripts {\n";
    for (size_t i = 0; i < names.size(); ++i) {
        code += "code vtl_Script_" + ScriptName(i) + " {\n";
        for (int32_t a = 0; a < names[i].argumentCount; ++a) code += PushNumber(0);
        code += "call " + names[i].name + " " + std::to_string(std::max(names[i].argumentCount, 0)) + "\nret.v\n}\n";
        scripts += " " + ScriptName(i) + " vtl_Script_" + ScriptName(i) + "\n";
    }
    return "gen8 {\n name \"PhysicsAndRollbackNames\"\n}\n" + code + scripts + "}\n" +
           "code vtl_GlobalScript_names {\n" + PushNumber(0) +
           "call rollback_sync_on_frame 1\ncall show_debug_message 1\npopz.v\n"
           "call physics_draw_debug 0\npopz.v\nexit\n}\n"
           "glob {\n vtl_GlobalScript_names\n}\n";
}

// What a call answers: the error it raised, or its result described.
std::string Answer(LoadedPackage& package, const std::string& script) {
    std::string described;
    const std::string raised = RaisedMessage([&] {
        RValue result{};
        RValue_InitUndefined(&result);
        Code_Execute(nullptr, nullptr, package.ScriptCode(script.c_str()), &result, false);
        described = Describe(result);
        RValue_SetUndefined(&result);
    });
    return raised == "(no error)" ? "result " + described : "error " + raised;
}

// The calls that answer: the physics world's and the fixture templates' with no room, no world
// and no template (the first template of the package is 1), the binds' with no world, the
// bodies' with no body (no self), the joints' with no instance, no joint and no world, the particles' with no world, and the rollback calls while no session exists (the setup calls
// store what they are given: a number where a struct is wanted is ignored); every other name is
// not available.
struct Answering {
    const char* name;
    std::string answer;
};
const std::string kNoRoom = "error No room is available to create a physics world for";
const std::string kNoFixture = "error The physics fixture does not exist";
const std::string kNoJoint = "error A joint does not exist";
const std::string kNoWorld = "error The current room does not have a physics world representation";
const std::string kNoBody = "error The instance does not have an associated physics representation";
// The particle built-ins name themselves in their no-world error (some in a shorter form).
std::string NoParticleWorld(const char* name) {
    return std::string("error ") + name + "() The current room does not have a physics world representation";
}
const Answering kAnswering[] = {
    {"physics_world_create", kNoRoom},
    {"physics_world_gravity", kNoRoom},
    {"physics_world_update_speed", kNoRoom},
    {"physics_world_update_iterations", kNoRoom},
    {"physics_world_draw_debug", kNoWorld},
    {"physics_pause_enable", "error physics_pause_enable() The current room does not have a physics world representation"},
    {"physics_draw_debug", kNoWorld},
    {"physics_fixture_create", "result number 1"},
    {"physics_fixture_set_kinematic", kNoFixture},
    {"physics_fixture_set_awake", kNoFixture},
    {"physics_fixture_set_density", kNoFixture},
    {"physics_fixture_set_restitution", kNoFixture},
    {"physics_fixture_set_friction", kNoFixture},
    {"physics_fixture_set_collision_group", kNoFixture},
    {"physics_fixture_set_sensor", kNoFixture},
    {"physics_fixture_set_linear_damping", kNoFixture},
    {"physics_fixture_set_angular_damping", kNoFixture},
    {"physics_fixture_set_circle_shape", kNoFixture},
    {"physics_fixture_set_box_shape", kNoFixture},
    {"physics_fixture_set_edge_shape", kNoFixture},
    {"physics_fixture_set_polygon_shape", kNoFixture},
    {"physics_fixture_set_chain_shape", kNoFixture},
    {"physics_fixture_add_point", kNoFixture},
    {"physics_fixture_bind", kNoFixture},
    {"physics_fixture_bind_ext", kNoFixture},
    {"physics_fixture_delete", "result undefined"},
    {"physics_remove_fixture", "error Cannot bind a fixture if no physics world exists for the current room"},
    {"physics_apply_force", kNoBody},
    {"physics_apply_impulse", kNoBody},
    {"physics_apply_angular_impulse", kNoBody},
    {"physics_apply_local_force", kNoBody},
    {"physics_apply_local_impulse", kNoBody},
    {"physics_apply_torque", kNoBody},
    {"physics_mass_properties", kNoBody},
    {"physics_test_overlap", kNoBody},
    {"physics_get_friction", kNoBody},
    {"physics_get_density", kNoBody},
    {"physics_get_restitution", kNoBody},
    {"physics_set_friction", kNoBody},
    {"physics_set_density", kNoBody},
    {"physics_set_restitution", kNoBody},
    {"physics_joint_distance_create", "error Unable to find instance: 0"},
    {"physics_joint_rope_create", "error Unable to find instance: 0"},
    {"physics_joint_revolute_create", "error Unable to find instance: 0"},
    {"physics_joint_weld_create", "error Unable to find instance: 0"},
    {"physics_joint_friction_create", "error Unable to find instance: 0"},
    {"physics_joint_prismatic_create", "error Unable to find instance: 0"},
    {"physics_joint_pulley_create", "error Unable to find instance: 0"},
    {"physics_joint_wheel_create", "error Unable to find instance: 0"},
    {"physics_joint_gear_create", "error Unable to find instance: 0"},
    {"physics_joint_enable_motor", kNoJoint},
    {"physics_joint_get_value", kNoJoint},
    {"physics_joint_set_value", kNoJoint},
    {"physics_joint_delete", kNoWorld},
    {"physics_particle_create", NoParticleWorld("physics_particle_create")},
    {"physics_particle_delete", NoParticleWorld("physics_particle_delete")},
    {"physics_particle_delete_region_circle", NoParticleWorld("physics_particle_delete_region_circle")},
    {"physics_particle_delete_region_box", NoParticleWorld("physics_particle_delete_region_box")},
    {"physics_particle_delete_region_poly", NoParticleWorld("physics_particle_delete_region_poly")},
    {"physics_particle_set_flags", NoParticleWorld("physics_particle_set_flags")},
    {"physics_particle_set_category_flags", NoParticleWorld("physics_particle_set_category_flags")},
    {"physics_particle_count", NoParticleWorld("physics_particle_count")},
    {"physics_particle_get_data", NoParticleWorld("physics_particle_data")},
    {"physics_particle_get_data_particle", NoParticleWorld("physics_particle_get_data_particle")},
    {"physics_particle_group_begin", NoParticleWorld("physics_particle_group_begin")},
    {"physics_particle_group_circle", NoParticleWorld("physics_particle_group_circle")},
    {"physics_particle_group_box", NoParticleWorld("physics_particle_group_box")},
    {"physics_particle_group_polygon", NoParticleWorld("physics_particle_group_polygon")},
    {"physics_particle_group_add_point", NoParticleWorld("physics_particle_group_add_point")},
    {"physics_particle_group_end", NoParticleWorld("physics_particle_group_end")},
    {"physics_particle_group_join", NoParticleWorld("physics_particle_group_join")},
    {"physics_particle_group_delete", NoParticleWorld("physics_particle_group_delete")},
    {"physics_particle_group_count", NoParticleWorld("physics_particle_group_count")},
    {"physics_particle_group_get_data", NoParticleWorld("physics_particle_group_get_data")},
    {"physics_particle_group_get_mass", NoParticleWorld("physics_particle_group_get_mass")},
    {"physics_particle_group_get_inertia", NoParticleWorld("physics_particle_group_get_inertia")},
    {"physics_particle_group_get_centre_x", NoParticleWorld("physics_particle_group_get_centre_x")},
    {"physics_particle_group_get_centre_y", NoParticleWorld("physics_particle_group_get_centre_y")},
    {"physics_particle_group_get_vel_x", NoParticleWorld("physics_particle_group_get_vel_x")},
    {"physics_particle_group_get_vel_y", NoParticleWorld("physics_particle_group_get_vel_y")},
    {"physics_particle_group_get_ang_vel", NoParticleWorld("physics_particle_group_get_ang_vel")},
    {"physics_particle_group_get_x", NoParticleWorld("physics_particle_group_get_x")},
    {"physics_particle_group_get_y", NoParticleWorld("physics_particle_group_get_y")},
    {"physics_particle_group_get_angle", NoParticleWorld("physics_particle_group_get_angle")},
    {"physics_particle_set_group_flags", NoParticleWorld("physics_particle_set_group_flags")},
    {"physics_particle_get_group_flags", NoParticleWorld("physics_particle_get_group_flags")},
    {"physics_particle_get_max_count", NoParticleWorld("physics_particle_max_count")},
    {"physics_particle_get_radius", NoParticleWorld("physics_particle_radius")},
    {"physics_particle_get_density", NoParticleWorld("physics_particle_density")},
    {"physics_particle_get_damping", NoParticleWorld("physics_particle_damping")},
    {"physics_particle_get_gravity_scale", NoParticleWorld("physics_particle_gravity_scale")},
    {"physics_particle_set_max_count", NoParticleWorld("physics_particle_set_max_count")},
    {"physics_particle_set_radius", NoParticleWorld("physics_particle_set_radius")},
    {"physics_particle_set_density", NoParticleWorld("physics_particle_set_density")},
    {"physics_particle_set_damping", NoParticleWorld("physics_particle_set_damping")},
    {"physics_particle_set_gravity_scale", NoParticleWorld("physics_particle_set_gravity_scale")},
    {"physics_particle_draw", NoParticleWorld("physics_particles_draw")},
    {"physics_particle_draw_ext", NoParticleWorld("physics_particles_draw")},
    {"rollback_define_player", "result undefined"},
    {"rollback_define_input", "result undefined"},
    {"rollback_define_mock_input", "result undefined"},
    {"rollback_define_input_frame_delay", "result undefined"},
    {"rollback_create_game", "error rollback_create_game, number of players set to 0 but must be in the range 1 to 4"},
    {"rollback_join_game", "result undefined"},
    {"rollback_start_game", "result undefined"},
    {"rollback_leave_game", "result undefined"},
    {"rollback_get_input", "error Do not read player input before the game has started. Call to rollback_get_input()."},
    {"rollback_get_info", "error Do not read player info before the game has started. Call to rollback_get_info()."},
    {"rollback_use_random_input", "result undefined"},
    {"rollback_display_events", "result undefined"},
    {"rollback_sync_on_frame", "result bool 0"},
};

std::string Expected(const std::string& name) {
    for (const Answering& answering : kAnswering)
        if (name == answering.name) return answering.answer;
    return "error " + name + " is not available yet";
}

TEST(PhysicsAndRollbackNames, APackageNamingEveryOneLoadsAndEachCallAnswersOrSaysItIsNotAvailable) {
    const std::vector<Name> names = BothFamilies();
    ASSERT_FALSE(names.empty());
    LoadedPackage package(Source(names));
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    ASSERT_EQ(Room_Current(), nullptr);
    Physics_ResetState();
    size_t answering = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string answer = Answer(package, ScriptName(i));
        // The runtime error's text may carry more lines (where it was raised) after the message.
        EXPECT_EQ(answer.substr(0, Expected(names[i].name).size()), Expected(names[i].name)) << names[i].name;
        if (Expected(names[i].name).find("not available") == std::string::npos) ++answering;
    }
    EXPECT_EQ(answering, std::size(kAnswering)) << "every answering name is registered";
    Physics_ResetState();
    // The refused create and the join closed the setup, locked the seed and turned the checks on.
    EXPECT_EQ(Rollback_Globals().setupClosed, 1);
    EXPECT_TRUE(SeedReadOnly);
    EXPECT_TRUE(g_Run.ManagedObjectChecks);
    Rollback_ResetGlobals();
    SeedReadOnly = false;
    g_Run.ManagedObjectChecks = false;
}

// The physics family is whole: its 98 names, each with a routine of its own.
TEST(PhysicsAndRollbackNames, NoPhysicsNameIsLeftUnavailable) {
    Function_FreeTable();
    RegisterPhysicsFunctions();
    EXPECT_EQ(Function_GetCount(), 98);
    for (int32_t i = 0; i < Function_GetCount(); ++i)
        EXPECT_NE(Function_GetRecord(i)->routine, &Function_NotAvailable) << Function_GetRecord(i)->name;
    Function_FreeTable();
    for (const Name& name : FamilyNames(RegisterPhysicsFunctions))
        EXPECT_EQ(Expected(name.name).find("not available"), std::string::npos) << name.name;
}

// The rollback family is whole: its 13 names, each with a routine of its own.
TEST(PhysicsAndRollbackNames, NoRollbackNameIsLeftUnavailable) {
    Function_FreeTable();
    RegisterRollbackFunctions();
    EXPECT_EQ(Function_GetCount(), 13);
    for (int32_t i = 0; i < Function_GetCount(); ++i)
        EXPECT_NE(Function_GetRecord(i)->routine, &Function_NotAvailable) << Function_GetRecord(i)->name;
    Function_FreeTable();
}

// The package builder's command builds the same source, and the program loads it: the global
// initialisation code prints false for rollback_sync_on_frame, then the uncaught error of
// physics_draw_debug (no room, so no world) ends the game with exit code 1.
TEST(PhysicsAndRollbackNames, TheProgramLoadsTheBuiltPackageAndStopsAtTheFirstUncaughtError) {
    ScratchDir folder;
    const std::string source = folder.Write("names.kpk", Source(BothFamilies()));
    const std::string package = folder.Path() + "/data.win";
    const std::string output = RunTool(BinaryPath("kestle-pack") + " '" + source + "' -o '" + package + "' && " +
                                       BinaryPath("kestle") + " -game '" + package + "' -headless; echo exit $?");
    EXPECT_EQ(output.find("Unable to find function"), std::string::npos) << output;
    const size_t printed = output.find("\n0\n");
    const size_t raised = output.find("The current room does not have a physics world representation");
    EXPECT_NE(printed, std::string::npos) << output;
    EXPECT_NE(raised, std::string::npos) << output;
    EXPECT_LT(printed, raised) << output;
    EXPECT_NE(output.find("exit 1\n"), std::string::npos) << output;
}

} // namespace
