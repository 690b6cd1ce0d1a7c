#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "assets/textures/texture_table.h"
#include "data/buffer/buffer.h"
#include "data/ds/ds_pools.h"
#include "debugger/debug_wire.h"
#include "debugger/inspect/debug_call_stack.h"
#include "debugger/inspect/debug_details.h"
#include "debugger/inspect/debug_game_data.h"
#include "debugger/link/debug_link.h"
#include "debugger/link/debug_packets.h"
#include "graphics/draw_colour.h"
#include "graphics/state/gpu_state.h"
#include "script/builtins/builtin_functions.h"
#include "script/calls/scripts.h"
#include "script/calls/variable_names.h"
#include "script/debug/call_stack.h"
#include "script/gc/object_creation.h"
#include "script/gc/root_stack.h"
#include "script/structs/method_values.h"
#include "support/instance_fixture.h"
#include "support/scope_end.h"
#include "support/vm_fixture.h"

namespace {

constexpr uint32_t kUnsetWord = 0x00FFFFFF;

// What the innermost script wrote while it ran: the details for each flag set of the test, and the
// levels as the error messages' walk sees them (code name and pc), innermost first.
std::vector<int32_t> g_flagSets;
std::vector<std::vector<uint8_t>> g_details;
std::vector<std::pair<std::string, int32_t>> g_levels;

void TestDetails(RValue*, CVObjectBase*, CVObjectBase*, int32_t, RValue*) {
    for (const int32_t flags : g_flagSets) {
        std::vector<uint8_t> bytes;
        {
            DebugReply reply(bytes, false, 0);
            Debug_WritePausedDetails(reply, flags);
        }
        g_details.push_back(bytes);
    }
    VM_WalkCallStack(
        [](const CallStackLevel& level, void*) { g_levels.emplace_back(level.name != nullptr ? level.name : "", level.pc); },
        nullptr);
}

// main (self a struct; local m = 7; global g = 5, global f a method) calls mid (3, 4), whose local y
// is 3, which calls inner (4), which has the details written.
const char kThreeLevels[] =
    "code vtl_Script_inner arguments=1 flags=4 {\n call test_details 0\n popz.v\n push.v argscope.0\n ret.v\n}\n"
    "code vtl_Script_mid arguments=2 locals=1 {\n push.v argscope.0\n pop.v.v local.y\n push.v argscope.1\n"
    " call inner 1\n popz.v\n push.l.v y\n ret.v\n}\n"
    "code vtl_Script_main {\n push.i.e 5\n conv.i.v\n pop.v.v global.g\n call test_method 0\n pop.v.v global.f\n"
    " push.i.e 7\n conv.i.v\n pop.v.v local.m\n push.i.e 4\n conv.i.v\n"
    " push.i.e 3\n conv.i.v\n call mid 2\n popz.v\n push.l.v m\n ret.v\n}\n"
    "scripts {\n main vtl_Script_main\n mid vtl_Script_mid\n inner vtl_Script_inner\n}\n";

class DebugDetails : public ::testing::Test {
protected:
    void SetUp() override {
        DebugLink_Reset();
        g_flagSets.clear();
        g_details.clear();
        g_levels.clear();
        RegisterTestBuiltins();
        if (int32_t index; !Function_Find("test_details", &index)) Function_Add("test_details", TestDetails, 0);
    }
    void TearDown() override { DebugLink_Reset(); }
};

void ExpectNumber(WireReader& read, double number) {
    EXPECT_EQ(read.U32(), 0u) << "a number's kind word";
    EXPECT_EQ(read.F64(), number);
}

// A variable list of numbers, by name.
std::map<std::string, double> NumberList(WireReader& read, bool globals) {
    std::map<std::string, double> list;
    const uint32_t count = read.U32();
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t id = read.S32();
        const uint32_t kind = read.U32();
        EXPECT_EQ(kind, 0u);
        list[Variable_GetName(0, globals ? id + VARIABLE_USER_BASE : id)] = read.F64();
    }
    return list;
}

void ExpectStructSelf(WireReader& read, CVObjectBase* object) {
    EXPECT_EQ(read.S32(), -1);
    EXPECT_EQ(read.U32(), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_EQ(read.U64(), DebugLink().handles.HandleOf(object));
    EXPECT_EQ(read.S32(), 0) << "a struct's object kind";
}

// While an event's code runs a script that runs a script, the paused details name the innermost
// call's code, pc, self and other; its locals with bit 4; the call stack with bit 6: the running
// call's arguments, then the two levels outside it with their codes, pcs, arguments and locals.
// Without those bits their places hold zero counts and the missing stack's 0xFFFFFFFF.
TEST_F(DebugDetails, TheRunningCodeAndItsCallStackLevelByLevel) {
    LoadedPackage package(kThreeLevels);
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    package.ScriptCode("inner");
    ASSERT_TRUE(Method_FromFunctionIndex(&g_testMethod, FUNCTION_SCRIPT_BASE + Script_Find("inner"), nullptr));
    CVObjectBase* self = CreateObjectOfKind(0, KIND_UNSET, OBJECT_KIND_STRUCT, false);
    GCRootScope kept(self);
    g_flagSets = {0, DEBUG_DETAIL_LOCALS | DEBUG_DETAIL_CALL_STACK | DEBUG_DETAIL_GLOBALS, DEBUG_DETAIL_SELF};
    RValue result = RunScript(package, "main", self);
    RValue_SetUndefined(&result);
    RValue_SetUndefined(&g_testMethod);
    ASSERT_EQ(g_details.size(), 3u);
    ASSERT_EQ(g_levels.size(), 3u);
    const uint64_t codes[] = {Debug_CodeAddress(package.ScriptCode("inner")), Debug_CodeAddress(package.ScriptCode("mid")),
                              Debug_CodeAddress(package.ScriptCode("main"))};
    EXPECT_EQ(g_levels[1].first, "vtl_Script_mid");

    for (size_t run = 0; run < g_details.size(); ++run) {
        SCOPED_TRACE(run);
        const int32_t flags = g_flagSets[run];
        WireReader read(g_details[run]);
        EXPECT_EQ(read.U32(), kMagic);
        read.U32();
        EXPECT_EQ(read.U64(), codes[0]);
        EXPECT_EQ(read.S32(), g_levels[0].second);
        ExpectStructSelf(read, self);
        ExpectStructSelf(read, self);
        if ((flags & DEBUG_DETAIL_LOCALS) != 0) {
            EXPECT_EQ(read.U32(), 0u) << "inner names no local";
        } else {
            EXPECT_EQ(read.U32(), 0u);
        }
        EXPECT_EQ(read.U32(), 0u) << "self is no instance";
        if ((flags & DEBUG_DETAIL_CALL_STACK) == 0) {
            EXPECT_EQ(read.U32(), 0xFFFFFFFFu);
        } else {
            EXPECT_EQ(read.U32(), 1u) << "inner's arguments";
            ExpectNumber(read, 4);
            ASSERT_EQ(read.U32(), 2u) << "the levels outside inner";
            // mid
            EXPECT_EQ(read.U64(), codes[1]);
            EXPECT_EQ(read.S32(), g_levels[1].second);
            ExpectStructSelf(read, self);
            ExpectStructSelf(read, self);
            EXPECT_EQ(read.U32(), 2u);
            ExpectNumber(read, 3);
            ExpectNumber(read, 4);
            EXPECT_EQ(NumberList(read, false), (std::map<std::string, double>{{"y", 3.0}}));
            // main
            EXPECT_EQ(read.U64(), codes[2]);
            EXPECT_EQ(read.S32(), g_levels[2].second);
            ExpectStructSelf(read, self);
            ExpectStructSelf(read, self);
            EXPECT_EQ(read.U32(), 0u);
            EXPECT_EQ(NumberList(read, false), (std::map<std::string, double>{{"m", 7.0}}));
        }
        // The globals: g, not the method f.
        if ((flags & DEBUG_DETAIL_GLOBALS) != 0) {
            EXPECT_EQ(NumberList(read, true), (std::map<std::string, double>{{"g", 5.0}}));
        } else {
            EXPECT_EQ(read.U32(), 0u);
        }
        EXPECT_EQ(read.Text(), "") << "no captured text";
        for (int pool = 0; pool < 6; ++pool) read.U32();
        EXPECT_EQ(read.U32(), 0u) << "no instances asked for";
        EXPECT_EQ(read.U32(), 0u) << "no render states asked for";
        EXPECT_EQ(read.U32(), 0u) << "no textures asked for";
        EXPECT_EQ(read.U32(), 0u) << "no surfaces asked for";
        EXPECT_EQ(read.Text(), "");
        EXPECT_EQ(read.Left(), 0u);
    }
}

// With no code running, command 11 while paused: the heap figures, the u64 of no frame, then every
// part its bits ask for: the room's instances in order, the 35 render states with the draw colour
// and alpha byte, the textures in use and the surfaces, and the pending error text, which goes with
// the reply. Not paused: the globals, the pools and the instances alone.
TEST_F(DebugDetails, Command11PausedAndRunning) {
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_listed");
    world.AddInstance(object, 100001);
    world.AddInstance(object, 100002);
    const uint32_t colour = Draw_GetColour();
    const float alpha = Draw_GetAlpha();
    AtScopeEnd restore([colour, alpha] {
        Draw_SetColour(colour & 0x00FFFFFFu);
        Draw_SetAlpha(alpha);
    });
    Draw_SetColour(0x123456);
    Draw_SetAlpha(0.5f);
    IBuffer states(35 * 4, BUFFER_GROW, 1);
    ASSERT_EQ(GPUState_WriteRenderStates(&states), 35);
    std::vector<uint32_t> stateWords(35);
    std::memcpy(stateWords.data(), states.data, 35 * 4);
    const std::vector<uint32_t> poolSizes = {
        static_cast<uint32_t>(DsPool_Get(DS_KIND_LIST)->count),  static_cast<uint32_t>(DsPool_Get(DS_KIND_STACK)->count),
        static_cast<uint32_t>(DsPool_Get(DS_KIND_MAP)->count),   static_cast<uint32_t>(DsPool_Get(DS_KIND_QUEUE)->count),
        static_cast<uint32_t>(DsPool_Get(DS_KIND_PRIORITY)->count), static_cast<uint32_t>(DsPool_Get(DS_KIND_GRID)->count)};

    DebugLink().paused = true;
    DebugLink().pendingError = "the error paused on";
    for (const int32_t flags : {0x7F, 0}) {
        SCOPED_TRACE(flags);
        const auto replies = Answer(RequestOf(11, Le().S32(flags)));
        ASSERT_EQ(replies.size(), 1u);
        WireReader read(replies[0]);
        EXPECT_EQ(read.U32(), kMagic);
        EXPECT_EQ(read.U32(), replies[0].size());
        EXPECT_EQ(read.U32(), 11u);
        EXPECT_EQ(read.U32(), 1u) << "paused";
        read.U32(); // heap bytes
        read.U64();
        EXPECT_EQ(read.U64(), ~uint64_t{0}) << "no code runs";
        EXPECT_EQ(read.U32(), 0u) << "no globals";
        EXPECT_EQ(read.Text(), "");
        for (const uint32_t size : poolSizes) EXPECT_EQ(read.U32(), size);
        if (flags != 0) {
            ASSERT_EQ(read.U32(), 2u);
            EXPECT_EQ(read.U32(), 100001u);
            EXPECT_EQ(read.U32(), static_cast<uint32_t>(object));
            EXPECT_EQ(read.U32(), 100002u);
            EXPECT_EQ(read.U32(), static_cast<uint32_t>(object));
            EXPECT_EQ(read.U32(), 38u);
            for (const uint32_t word : stateWords) EXPECT_EQ(read.U32(), word);
            EXPECT_EQ(read.U32(), 0x123456u);
            EXPECT_EQ(read.U32(), Draw_GetColour() >> 24);
            EXPECT_EQ(read.U32(), 0u);
            const uint32_t textures = read.U32();
            const uint32_t surfaces = read.U32();
            for (uint32_t i = 0; i < textures; ++i) EXPECT_TRUE(Texture_Exists(read.S32()));
            EXPECT_EQ(surfaces, 0u) << "no device, no surface";
            EXPECT_EQ(read.Text(), "the error paused on");
        } else {
            for (int part = 0; part < 4; ++part) EXPECT_EQ(read.U32(), 0u);
            EXPECT_EQ(read.Text(), "") << "sent once";
        }
        EXPECT_EQ(read.Left(), 0u);
    }

    DebugLink().paused = false;
    const auto replies = Answer(RequestOf(11, Le().S32(0x7F)));
    ASSERT_EQ(replies.size(), 1u);
    WireReader read(replies[0]);
    for (int word = 0; word < 3; ++word) read.U32();
    EXPECT_EQ(read.U32(), 0u) << "running";
    EXPECT_EQ(read.U32(), 0u) << "no globals";
    for (const uint32_t size : poolSizes) EXPECT_EQ(read.U32(), size);
    EXPECT_EQ(read.U32(), 2u);
    EXPECT_EQ(read.U32(), 100001u);
    read.U32();
    EXPECT_EQ(read.U32(), 100002u);
    read.U32();
    EXPECT_EQ(read.Left(), 0u);
}

} // namespace
