/*
 * Calls the animcurve built-ins by name, as a script would, and checks their results, their error
 * texts and their effect on the curve table. Curves are given either by id or as the struct
 * itself, and both have to lead to the same object. The fixture switches the run to the newer
 * package format so that the functions are registered, and restores the flag afterwards. Most
 * tests start from one curve with a named and an unnamed channel, made straight in the table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/run/run_settings.h"
#include "game/registrars/game_registrars.h"
#include "script/builtins/builtin_functions.h"
#include "script/values/ref_string.h"
#include "sequences/curve_test_support.h"
#include "sequences/playback/sequence_lifetime.h"
#include "sequences/sequences_state.h"
#include "support/call_builtin.h"
#include "support/gc_checks.h"

namespace {

// The curve built-ins exist in newer-format packages only: each test registers the family as
// such a package's header scan would, and puts the format back.
class CurveBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        TestGameRoots();
        Sequence_FreeAll();
        // The format flag is global, so its earlier value is kept for TearDown; otherwise later
        // tests in the same process would run under the newer format.
        m_newerBefore = RunSettings_NewPackageFormat();
        RunSettings_SetNewPackageFormat(true);
        int32_t index;
        // Registrations outlast a single test, so the family is registered only when a lookup does
        // not find it yet.
        if (!Function_Find("animcurve_get", &index)) RegisterResourceFunctions();
    }
    void TearDown() override {
        RunSettings_SetNewPackageFormat(m_newerBefore);
        Sequence_FreeAll();
    }

    // A curve of the table with two channels, "x" (linear, 0 to 10) and an unnamed one.
    CAnimCurve* CurveWithChannels() {
        CAnimCurve* curve = g_Sequences.curves.CreateCurve();
        CAnimCurveChannel* x = MakeChannel(ANIMCURVE_LINEAR, 16, {{0, 0}, {1, 10}});
        x->m_name = "x";
        // The second channel stays as its constructor leaves it, which gives the tests a channel
        // that can be reached by index but not by name.
        for (CAnimCurveChannel* channel : {x, new CAnimCurveChannel()}) {
            curve->m_channels.push_back(channel);
            // Reported for each channel as it is attached, because the curve now refers to it.
            GC_WriteBarrier(curve, channel);
        }
        return curve;
    }

private:
    bool m_newerBefore = false;
};

// Gives null for a value that is no object, so a built-in that answered with a number fails the
// null check instead of having its bits used as a pointer.
CVObjectBase* ObjectOf(const RValue& value) { return RValue_Kind(&value) == KIND_OBJECT ? value.obj : nullptr; }

// A curve made by script is entered in the table and can be found by its id, whereas new channels
// and points stand alone until a script attaches them. A new channel is linear with 16 iterations
// and no points.
TEST_F(CurveBuiltins, ScriptsMakeCurvesChannelsAndPoints) {
    const RValue made = CallBuiltin("animcurve_create", {});
    auto* curve = static_cast<CAnimCurve*>(ObjectOf(made));
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->m_kind, OBJECT_KIND_ANIM_CURVE);
    EXPECT_EQ(g_Sequences.curves.GetCurve(curve->m_id), curve);
    EXPECT_FALSE(curve->m_name.has_value());
    EXPECT_TRUE(curve->m_channels.empty());

    auto* channel = static_cast<CAnimCurveChannel*>(ObjectOf(CallBuiltin("animcurve_channel_new", {})));
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->m_type, ANIMCURVE_LINEAR);
    EXPECT_EQ(channel->m_iterations, 16);
    EXPECT_TRUE(channel->m_points.empty());
    auto* point = static_cast<CCurvePoint*>(ObjectOf(CallBuiltin("animcurve_point_new", {})));
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->m_kind, OBJECT_KIND_CURVE_POINT);
    EXPECT_EQ(point->m_posx, 0.0f);
    EXPECT_EQ(point->m_value, 0.0f);
}

// Follows one curve through lookup, a refused destroy and a successful one. The order matters,
// because the last steps need the curve to have left the table.
TEST_F(CurveBuiltins, ExistsGetAndDestroyByIdOrStruct) {
    CAnimCurve* curve = CurveWithChannels();
    const RValue byStruct = ObjectValue(curve);
    EXPECT_EQ(CallBuiltinReal("animcurve_exists", {byStruct}), 1);
    EXPECT_EQ(CallBuiltinReal("animcurve_exists", {Number(curve->m_id)}), 1);
    EXPECT_EQ(CallBuiltinReal("animcurve_exists", {Number(5)}), 0);
    // A channel is an object too, so the built-in has to check the kind and not just that it was
    // given a struct.
    EXPECT_EQ(CallBuiltinReal("animcurve_exists", {ObjectValue(curve->m_channels[0])}), 0) << "another kind of struct";
    EXPECT_EQ(ObjectOf(CallBuiltin("animcurve_get", {Number(curve->m_id)})), curve);
    EXPECT_EQ(ObjectOf(CallBuiltin("animcurve_get", {byStruct})), curve);

    // The flag alone decides the refusal: the same curve is destroyed without complaint once it is
    // cleared.
    curve->m_fromPackage = true;
    EXPECT_EQ(CallBuiltinError("animcurve_destroy", {byStruct}),
              "animcurve_destroy() - can't delete a curve created in the IDE");
    EXPECT_TRUE(g_Sequences.curves.Contains(curve)) << "left in place";
    curve->m_fromPackage = false;
    EXPECT_EQ(CallBuiltinReal("animcurve_destroy", {byStruct}), -1);
    EXPECT_FALSE(g_Sequences.curves.Contains(curve));
    // The value still refers to the object, but existence is a matter of being in the table.
    EXPECT_EQ(CallBuiltinReal("animcurve_exists", {byStruct}), 0) << "a struct no longer in the table";
}

// Separates the quiet misses from the errors: an unknown name or an unknown curve id answers -1,
// while a bad index or an empty channel slot raises an error.
TEST_F(CurveBuiltins, ChannelsByNameOrIndex) {
    CAnimCurve* curve = CurveWithChannels();
    const RValue id = Number(curve->m_id);
    RValue x = TextValue("x"), missing = TextValue("y");
    EXPECT_EQ(ObjectOf(CallBuiltin("animcurve_get_channel", {id, x})), curve->m_channels[0]);
    EXPECT_EQ(ObjectOf(CallBuiltin("animcurve_get_channel", {id, Number(1)})), curve->m_channels[1]);
    EXPECT_EQ(CallBuiltinReal("animcurve_get_channel", {id, missing}), -1) << "no error for a name none has";
    EXPECT_EQ(CallBuiltinReal("animcurve_get_channel", {Number(7), Number(0)}), -1) << "no curve, no error";
    EXPECT_EQ(CallBuiltinReal("animcurve_get_channel_index", {id, x}), 0);
    EXPECT_EQ(CallBuiltinReal("animcurve_get_channel_index", {id, missing}), -1);
    // Index 1 is still within the list but holds no channel, which has a message of its own,
    // different from the one for an index out of range.
    curve->m_channels[1] = nullptr;
    EXPECT_EQ(CallBuiltinError("animcurve_get_channel", {id, Number(1)}),
              "animcurve_get_channel() - specified channel is invalid");
    // The strings made by TextValue belong to the test, so it lets go of them here.
    RValue_SetUndefined(&x);
    RValue_SetUndefined(&missing);
}

TEST_F(CurveBuiltins, EvaluateReadsTheChannelAtX) {
    CAnimCurve* curve = CurveWithChannels();
    const RValue channel = ObjectValue(curve->m_channels[0]);
    // These x values and their products with 10 are exact in binary, so plain equality can be
    // used; 0.25 gives 2.5.
    for (double x : {0.0, 0.25, 0.5, 1.0}) EXPECT_EQ(CallBuiltinReal("animcurve_channel_evaluate", {channel, Number(x)}), x * 10);
    EXPECT_EQ(CallBuiltinReal("animcurve_channel_evaluate", {channel, Number(-5)}), 0) << "clamped";
    EXPECT_EQ(CallBuiltinReal("animcurve_channel_evaluate", {channel, Number(7)}), 10) << "clamped";
}

// Gives each built-in wrong argument counts, unknown ids, or structs and values of the wrong kind,
// and compares the whole message.
TEST_F(CurveBuiltins, MisuseIsReportedWithTheBuiltinsOwnTexts) {
    CAnimCurve* curve = CurveWithChannels();
    const RValue id = Number(curve->m_id);
    const RValue channel = ObjectValue(curve->m_channels[0]);
    RValue name = TextValue("x");
    struct Case {
        const char* builtin;
        std::vector<RValue> arguments;
        const char* message;
    };
    // The name in a message is not always that of the function called: animcurve_get_channel_index
    // reports an unknown curve as animcurve_get(), and animcurve_channel_evaluate calls itself
    // animcurvechannel_evaluate(). An unknown id is an error for animcurve_get_channel_index,
    // although animcurve_get_channel answers -1 for it.
    const Case cases[] = {
        {"animcurve_destroy", {}, "animcurve_destroy() - requires a curve ID or object"},
        {"animcurve_destroy", {Number(9)}, "animcurve_destroy() - specified curve not valid"},
        {"animcurve_destroy", {channel}, "animcurve_destroy() - specified curve not valid"},
        {"animcurve_exists", {id, id}, "animcurve_exists() - requires an animcurve ID or struct"},
        {"animcurve_get", {}, "animcurve_get() - requires a curve ID"},
        {"animcurve_get", {Number(-1)}, "animcurve_get() - specified curve not valid"},
        {"animcurve_get", {channel}, "animcurve_get() - specified curve not valid"},
        {"animcurve_get_channel", {id}, "animcurve_get_channel() - wrong number of arguments"},
        {"animcurve_get_channel", {channel, Number(0)},
         "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)"},
        {"animcurve_get_channel", {id, Number(5)}, "animcurve_get_channel() - specified channel index out of range"},
        {"animcurve_get_channel", {id, Number(-1)}, "animcurve_get_channel() - specified channel index out of range"},
        {"animcurve_get_channel_index", {id}, "animcurve_get_channel_index() - wrong number of arguments"},
        {"animcurve_get_channel_index", {Number(9), name}, "animcurve_get() - specified curve not valid"},
        {"animcurve_get_channel_index", {id, Number(0)},
         "animcurve_get_channel() - second parameter must be channel name"},
        {"animcurve_channel_evaluate", {channel}, "animcurvechannel_evaluate() - wrong number of arguments"},
        {"animcurve_channel_evaluate", {id, Number(0.5)},
         "animcurvechannel_evaluate() - first parameter is not valid animation curve channel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.builtin);
        EXPECT_EQ(CallBuiltinError(c.builtin, c.arguments), c.message);
    }
    EXPECT_TRUE(g_Sequences.curves.Contains(curve)) << "nothing destroyed by a refused call";
    RValue_SetUndefined(&name);
}

} // namespace
