/*
 * Calls the timeline built-ins by name with script values and checks their answers, their errors
 * and what they leave in the timeline table. The package brings scripts but no timelines, so the
 * first timeline a test adds has index 0. Where a built-in's answer would not show which script a
 * moment runs, Moments reads the table directly. A missing timeline is answered with -1, ignored
 * or reported as an error, depending on the call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/timelines/timeline.h"
#include "script/builtins/builtin_functions.h"
#include "script/calls/scripts.h"
#include "script/errors/runtime_error.h"
#include "script/script_fixture.h"
#include "script/structs/method_values.h"
#include "script/values/ref_string.h"
#include "support/call_builtin.h"
#include "support/console_capture.h"
#include "support/vm_fixture.h"

namespace {

// A package with two scripts and no timelines: the built-ins fill the table themselves.
class TimelineBuiltins : public ::testing::Test {
protected:
    // The order in the scripts block gives the indexes the tests pass as numbers: first is 0,
    // second is 1.
    TimelineBuiltins()
        : m_package("code vtl_Script_first {\n exit\n}\ncode vtl_Script_second {\n exit\n}\n"
                    "scripts {\n first vtl_Script_first\n second vtl_Script_second\n}\n") {}

    // Checked here and not in the constructor, because a fatal assertion returns from its
    // function, which a constructor does not allow.
    void SetUp() override { ASSERT_TRUE(m_package.Loaded()) << m_package.Errors(); }

    static double Real(const char* name, std::vector<RValue> arguments) {
        return CallBuiltinReal(name, std::move(arguments));
    }
    static std::string Error(const char* name, std::vector<RValue> arguments) {
        return CallBuiltinError(name, std::move(arguments));
    }

    // Each moment's step and the script it runs (-1: its compiled event, or none).
    static std::vector<std::pair<int32_t, int32_t>> Moments(int32_t index) {
        // A missing timeline gives an empty list just as an empty one does; tests that must tell
        // them apart ask timeline_size, which answers -1 for a missing one.
        std::vector<std::pair<int32_t, int32_t>> moments;
        const CTimeLine* timeline = TimeLine_Find(index);
        for (int32_t i = 0; timeline != nullptr && i < timeline->GetMomentCount(); ++i) {
            const TimelineMomentEvent* event = timeline->GetMomentEvent(i);
            moments.emplace_back(timeline->GetMomentTime(i), event != nullptr ? event->script : -1);
        }
        return moments;
    }

    LoadedPackage m_package;
};

TEST_F(TimelineBuiltins, AddedTimelinesAreNamedByTheirIndexAndStartEmpty) {
    EXPECT_EQ(Real("timeline_add", {}), 0.0);
    EXPECT_EQ(Real("timeline_add", {}), 1.0);
    RValue name = CallBuiltin("timeline_get_name", {Number(1)});
    EXPECT_STREQ(RValue_GetText(&name), "__newtimeline1");
    // The returned text belongs to the caller and has to be freed before name is assigned again.
    RValue_Free(&name);
    name = CallBuiltin("timeline_get_name", {Number(7)});
    EXPECT_STREQ(RValue_GetText(&name), "<undefined>");
    RValue_Free(&name);
    EXPECT_EQ(Real("timeline_exists", {Number(1)}), 1.0);
    EXPECT_EQ(Real("timeline_exists", {Number(2)}), 0.0);
    EXPECT_EQ(Real("timeline_exists", {Number(-1)}), 0.0);
    // An empty timeline answers 0 to both questions, a missing one -1.
    EXPECT_EQ(Real("timeline_size", {Number(0)}), 0.0);
    EXPECT_EQ(Real("timeline_max_moment", {Number(0)}), 0.0);
    EXPECT_EQ(Real("timeline_size", {Number(2)}), -1.0);
    EXPECT_EQ(Real("timeline_max_moment", {Number(2)}), -1.0);
}

TEST_F(TimelineBuiltins, AScriptMomentIsAddedInStepOrderOrReplacesTheOneAtItsStep) {
    Real("timeline_add", {});
    // The steps arrive as 10, 5, 10. The second goes in front of the first, and the third gives
    // the moment at 10 script 1 instead of script 0. CTimeLine::AddScriptMoment alone would leave
    // an existing moment as it was.
    CallBuiltin("timeline_moment_add_script", {Number(0), Number(10), Number(0)});
    CallBuiltin("timeline_moment_add_script", {Number(0), Number(5), Number(0)});
    CallBuiltin("timeline_moment_add_script", {Number(0), Number(10), Number(1)});
    EXPECT_EQ(Moments(0), (std::vector<std::pair<int32_t, int32_t>>{{5, 0}, {10, 1}}));
    EXPECT_EQ(Real("timeline_size", {Number(0)}), 2.0);
    EXPECT_EQ(Real("timeline_max_moment", {Number(0)}), 10.0);

    ASSERT_NE(m_package.ScriptCode("second"), nullptr); // a method value names its script by its code
    RValue method{};
    Method_FromScript(&method, Script_GetScript(1), nullptr);
    CallBuiltin("timeline_moment_add_script", {Number(0), Number(20), method});
    // A plain number is stored as given, while the method value of script 1 is stored as 100001.
    EXPECT_EQ(Moments(0).back(), (std::pair<int32_t, int32_t>{20, 100001})) << "a method value gives its function index";
    CallBuiltin("timeline_moment_add_script", {Number(3), Number(1), Number(0)}); // no such timeline
    EXPECT_EQ(Real("timeline_size", {Number(3)}), -1.0);
}

TEST_F(TimelineBuiltins, ClearingAMomentKeepsTheCountAndClearingTheTimelineEmptiesIt) {
    Real("timeline_add", {});
    for (int32_t step : {0, 10, 20}) CallBuiltin("timeline_moment_add_script", {Number(0), Number(step), Number(0)});
    // No moment lies at 15, so nothing may change.
    CallBuiltin("timeline_moment_clear", {Number(0), Number(15)});
    EXPECT_EQ(Moments(0), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {10, 0}, {20, 0}}));
    CallBuiltin("timeline_moment_clear", {Number(0), Number(10)});
    // The moment at 20 moves down into the freed place, and the last place keeps its step 20 but
    // loses its event, so it reads as -1 and the size stays 3.
    EXPECT_EQ(Moments(0), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {20, 0}, {20, -1}}));
    EXPECT_EQ(Real("timeline_size", {Number(0)}), 3.0);
    CallBuiltin("timeline_moment_clear", {Number(4), Number(10)}); // no such timeline
    CallBuiltin("timeline_clear", {Number(0)});
    EXPECT_EQ(Real("timeline_size", {Number(0)}), 0.0);
    CallBuiltin("timeline_clear", {Number(4)});
}

TEST_F(TimelineBuiltins, DeletingRenumbersTheLaterTimelinesAndAMissingOneIsAnError) {
    Real("timeline_add", {});
    Real("timeline_add", {});
    // Kept to show below that the same object moves to index 0 and is not copied.
    CTimeLine* second = TimeLine_Find(1);
    EXPECT_EQ(Real("timeline_delete", {Number(0)}), 1.0);
    EXPECT_EQ(TimeLine_Find(0), second);
    EXPECT_EQ(Real("timeline_exists", {Number(1)}), 0.0);
    RValue name = CallBuiltin("timeline_get_name", {Number(0)});
    EXPECT_STREQ(RValue_GetText(&name), "__newtimeline1") << "the name moves with its timeline";
    RValue_Free(&name);
    // Index 1 was valid until the deletion moved its timeline down.
    EXPECT_EQ(Error("timeline_delete", {Number(1)}), "Trying to delete non-existing timeline.");
    EXPECT_EQ(Error("timeline_delete", {Number(-3)}), "Trying to delete non-existing timeline.");
}

TEST_F(TimelineBuiltins, AddingAMomentByCodeIsNoLongerSupportedAndSaysSo) {
    Real("timeline_add", {});
    ConsoleCapture consoles;
    // Two calls show that the message is printed on each of them, not just the first time.
    for (int i = 0; i < 2; ++i) {
        RValue result = CallBuiltin("timeline_moment_add", {Number(0), Number(5), Number(0)});
        EXPECT_EQ(RValue_Kind(&result), KIND_UNDEFINED);
    }
    EXPECT_EQ(consoles.Output(), "timeline_moment_add :: deprecated function\ntimeline_moment_add :: deprecated function\n");
    EXPECT_EQ(Real("timeline_size", {Number(0)}), 0.0);
}

} // namespace
