/*
 * Calls the collision, placement, motion and containment builtins by name, as a script would, and
 * checks their answers against a world of two small squares. The fixture is built anew for each
 * test, so a and b start from the same places, but within one test the calls build on each other:
 * moved instances, solid flags and list contents carry over to later checks. Errors are checked
 * either by their message or by the value a call returns while they are captured.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/ds/containers/ds_list.h"
#include "data/ds/ds_pools.h"
#include "objects/collision/collision_tree.h"
#include "objects/instances/instance.h"
#include "script/errors/runtime_error.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"
#include "support/collision_world.h"
#include "support/legacy_collision_rules.h"
#include "support/vm_fixture.h"

namespace {

RValue N(double number) { return RValue_Number(number); }

// The kind check is not fatal: on a mismatch the test fails but goes on with whatever `real`
// holds.
double Real(const RValue& value) {
    EXPECT_EQ(RValue_Kind(&value), KIND_NUMBER);
    return value.real;
}

// The game family as scripts reach it: a package loaded (which registers every family), then a room
// with two instances of obj_a, each an 8 x 8 square: a at (0, 0) and b at (20, 0); obj_far has no
// instances.
class GameBuiltins : public ::testing::Test {
protected:
    // A failed load here is fatal, so googletest does not run the test's body.
    void SetUp() override {
        ASSERT_TRUE(m_package.Loaded()) << m_package.Errors();
        m_object = m_world.AddObject("obj_a");
        m_emptyObject = m_world.AddObject("obj_far");
        m_a = m_world.Add(m_object, 100001, 0, 0, 0);
        m_b = m_world.Add(m_object, 100002, 0, 20, 0);
    }

    // A ds_list for the _list forms; the test destroys it.
    int32_t NewList() { return static_cast<int32_t>(Real(CallBuiltin("ds_list_create", {}))); }
    // A missing list gives an empty vector, the same as an empty list, so a test that cares about
    // the difference has to check it another way.
    std::vector<double> Contents(int32_t index) {
        std::vector<double> ids;
        const CDS_List* list = DS_GetList(index);
        for (int32_t i = 0; list != nullptr && i < list->Size(); ++i) ids.push_back(list->Get(i)->real);
        return ids;
    }

    // Declared before `m_world` so that it is constructed first: the package is loaded before any
    // object is added, and it is destroyed after the world.
    LoadedPackage m_package{"room \"rm\" {\n}\n"};
    CollisionWorld m_world;
    int32_t m_object = 0, m_emptyObject = 0;
    CInstance* m_a = nullptr;
    CInstance* m_b = nullptr;
};

// Targets below 0 are the script keywords: -1 self, -2 other, -3 all, -4 noone. The point (4, 4)
// lies inside a, yet self and other find nothing even when a is passed as that instance. The last
// argument of these calls is the not-me flag, which leaves the calling instance out.
TEST_F(GameBuiltins, CollisionQueriesAnswerAnIdOrNooneAndTakeNoSelfOrOther) {
    struct Case {
        const char* name;
        std::vector<RValue> arguments;
        CVObjectBase* self;
        CVObjectBase* other;
        double expected;
    };
    const double obj = m_object;
    // For the circles at (24, 4): radius 0.4 spans 23.6 to 24.4, both rounding to 24, while 0.6
    // spans 23.4 to 24.6, rounding to 23 and 25, and finds b. At (12, 4), radius 3.9 reaches left
    // only to 8.1 and misses a, which ends at 8; 4.5 reaches 7.5 and finds it.
    const Case cases[] = {
        {"collision_point", {N(4), N(4), N(obj), N(0), N(0)}, nullptr, nullptr, 100001},
        {"collision_point", {N(4), N(4), N(-1), N(0), N(0)}, m_a, nullptr, -4},
        {"collision_point", {N(4), N(4), N(-2), N(0), N(0)}, nullptr, m_a, -4},
        {"collision_point", {N(4), N(4), N(-3), N(0), N(1)}, m_a, nullptr, -4},
        {"collision_point", {N(4), N(4), N(100001), N(1), N(0)}, nullptr, nullptr, 100001},
        {"collision_point", {N(100), N(100), N(-3), N(0), N(0)}, nullptr, nullptr, -4},
        {"collision_rectangle", {N(15), N(0), N(30), N(5), N(obj), N(0), N(0)}, nullptr, nullptr, 100002},
        {"collision_rectangle", {N(15), N(0), N(30), N(5), N(100002), N(0), N(1)}, m_b, nullptr, -4},
        // A circle whose edges round to one whole number is tested as its square, which without the
        // legacy rules holds no pixel centre; a radius of 0 always is.
        {"collision_circle", {N(24), N(4), N(0), N(obj), N(0), N(0)}, nullptr, nullptr, -4},
        {"collision_circle", {N(24), N(4), N(0.4), N(obj), N(0), N(0)}, nullptr, nullptr, -4},
        {"collision_circle", {N(24), N(4), N(0.6), N(obj), N(0), N(0)}, nullptr, nullptr, 100002},
        {"collision_circle", {N(12), N(4), N(3.9), N(-3), N(0), N(0)}, nullptr, nullptr, -4},
        {"collision_circle", {N(12), N(4), N(4.5), N(-3), N(0), N(0)}, m_a, nullptr, 100001},
        {"collision_ellipse", {N(18), N(-2), N(30), N(10), N(obj), N(0), N(0)}, nullptr, nullptr, 100002},
        {"collision_ellipse", {N(18), N(-2), N(30), N(10), N(m_emptyObject), N(0), N(0)}, nullptr, nullptr, -4},
        {"collision_line", {N(24), N(-10), N(24), N(20), N(obj), N(0), N(0)}, nullptr, nullptr, 100002},
        {"collision_line", {N(24), N(-10), N(24), N(20), N(m_emptyObject), N(0), N(0)}, nullptr, nullptr, -4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Real(CallBuiltin(c.name, c.arguments, c.self, c.other)), c.expected) << c.name;

    // With the legacy rules the square of a circle of radius 0 meets the box it lies in.
    const LegacyRules legacy(true);
    // The same call answered -4 in the table, which ran before `legacy` was constructed.
    EXPECT_EQ(Real(CallBuiltin("collision_circle", {N(24), N(4), N(0), N(obj), N(0), N(0)})), 100002);
}

TEST_F(GameBuiltins, ListFormsAppendWhatTheyFindNearestFirstFromTheirReferencePoint) {
    // One list serves the whole test, so each expected content includes what earlier calls left
    // since the last clear.
    const int32_t list = NewList();
    const double l = list;
    // From the rectangle's centre (22.5, 2.5) b is nearer.
    EXPECT_EQ(Real(CallBuiltin("collision_rectangle_list", {N(-5), N(-5), N(50), N(10), N(-3), N(0), N(0), N(l), N(1)})),
              2);
    EXPECT_EQ(Contents(list), (std::vector<double>{100002, 100001}));
    // Appended, never cleared; from the circle's centre (2, 2) a is nearer.
    EXPECT_EQ(Real(CallBuiltin("collision_circle_list", {N(2), N(2), N(30), N(-3), N(0), N(0), N(l), N(1)})), 2);
    EXPECT_EQ(Contents(list), (std::vector<double>{100002, 100001, 100001, 100002}));
    // Emptied so that the next comparison sees the line's results alone.
    CallBuiltin("ds_list_clear", {N(l)});
    // A line's reference point is its first end.
    EXPECT_EQ(Real(CallBuiltin("collision_line_list", {N(30), N(4), N(-5), N(4), N(-3), N(0), N(0), N(l), N(1)})), 2);
    // The line runs from x = 30 leftwards, so it meets b (20 to 28) before a (0 to 8).
    EXPECT_EQ(Contents(list), (std::vector<double>{100002, 100001}));
    CallBuiltin("ds_list_clear", {N(l)});
    EXPECT_EQ(Real(CallBuiltin("collision_ellipse_list", {N(-4), N(-4), N(8), N(12), N(-3), N(0), N(0), N(l), N(1)})),
              1);
    // a is the only instance at the point and also the caller, so the not-me flag leaves nothing
    // to append.
    EXPECT_EQ(Real(CallBuiltin("collision_point_list", {N(4), N(4), N(-3), N(0), N(1), N(l), N(0)}, m_a)), 0)
        << "not-me";
    EXPECT_EQ(Real(CallBuiltin("collision_point_list", {N(4), N(4), N(-3), N(0), N(0), N(l), N(0)})), 1);
    // One a from the ellipse and one from the second point call; the not-me call added nothing.
    EXPECT_EQ(Contents(list), (std::vector<double>{100001, 100001}));

    // A missing list: the lookup's error, and nothing more.
    EXPECT_EQ(RaisedMessage([&] {
                  CallBuiltin("collision_point_list", {N(4), N(4), N(-3), N(0), N(0), N(list + 50), N(0)});
              }),
              "Data structure with index does not exist.");
    {
        // The capture holds the error, so the call returns and its result can be checked too.
        ErrorCaptureScope capture;
        const RValue missing =
            CallBuiltin("collision_rectangle_list", {N(-5), N(-5), N(50), N(10), N(-3), N(0), N(0), N(-1), N(1)});
        EXPECT_TRUE(capture.Failed());
        EXPECT_EQ(RValue_Kind(&missing), KIND_UNDEFINED);
    }
    // The forms of nine arguments refuse shorter calls instead of reading past them.
    EXPECT_EQ(RaisedMessage([&] {
                  // Eight arguments: the ninth, the ordering flag, is left out.
                  CallBuiltin("collision_line_list", {N(30), N(4), N(-5), N(4), N(-3), N(0), N(0), N(l)});
              }),
              "collision_line_list :: takes 9 arguments");
    // Still the two entries from before: none of the failing calls touched the list.
    EXPECT_EQ(Contents(list).size(), 2u);
    CallBuiltin("ds_list_destroy", {N(l)});
}

TEST_F(GameBuiltins, PlaceTestsResolveTheirTargetsAndNeedAnInstance) {
    struct Case {
        const char* name;
        std::vector<RValue> arguments;
        CVObjectBase* other;
        double expected;
    };
    // Each call tests a as if it stood at the given place. At x = 16 its box spans 16 to 24 and
    // overlaps b's 20 to 28; at 40 it is clear of b. `place_free` still answers 1 at 16 because b
    // is not solid yet, and as target self a does not meet itself.
    const Case cases[] = {
        {"place_meeting", {N(16), N(0), N(m_object)}, nullptr, 1},
        {"place_meeting", {N(40), N(0), N(m_object)}, nullptr, 0},
        {"place_meeting", {N(16), N(0), N(-2)}, m_b, 1},
        {"place_meeting", {N(16), N(0), N(-1)}, nullptr, 0},
        {"place_meeting", {N(16), N(0), N(-4)}, nullptr, 0},
        {"place_meeting", {N(16), N(0), N(-3)}, nullptr, 1},
        {"place_empty", {N(16), N(0)}, nullptr, 0},
        {"place_empty", {N(16), N(0), N(m_emptyObject)}, nullptr, 1},
        {"place_empty", {N(40), N(0)}, nullptr, 1},
        {"place_free", {N(16), N(0)}, nullptr, 1},
        {"place_snapped", {N(0), N(0)}, nullptr, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Real(CallBuiltin(c.name, c.arguments, m_a, c.other)), c.expected)
            << c.name << " " << c.arguments.size() << " arguments";

    m_b->m_instanceFlags |= INSTANCE_SOLID;
    CollisionTree_Insert(m_b);
    // The same call answered 1 in the table; only b's solid flag has changed.
    EXPECT_EQ(Real(CallBuiltin("place_free", {N(16), N(0)}, m_a)), 0.0);
    // Direction 0 is to the right, and a distance of 0 sets no short limit: a goes from 0 to 12,
    // where its right edge, 12 + 8, reaches b's left edge at 20.
    CallBuiltin("move_contact_solid", {N(0), N(0)}, m_a);
    EXPECT_EQ(m_a->i_x, 12.0f) << "up to b's left edge";

    // A self that is not an instance.
    for (const char* name : {"place_free", "place_empty", "place_meeting", "place_snapped", "move_snap", "move_wrap",
                             "move_random", "move_towards_point", "move_contact_solid", "move_contact_all",
                             "move_outside_solid", "move_outside_all", "move_bounce_solid", "move_bounce_all"}) {
        // Three arguments are passed to every name so that one call fits them all, and the missing
        // self is what gets reported.
        EXPECT_EQ(RaisedMessage([&] { CallBuiltin(name, {N(1), N(1), N(1)}); }), "current self is not an instance")
            << name;
    }
    EXPECT_EQ(Real(CallBuiltin("place_meeting", {N(0), N(0), N(-4)})), 0.0) << "noone needs no instance";
    // With the error captured, the next three checks see the values returned without an instance:
    // 1 for free and empty, 0 for meeting.
    ErrorCaptureScope capture;
    EXPECT_EQ(Real(CallBuiltin("place_free", {N(0), N(0)})), 1.0);
    EXPECT_EQ(Real(CallBuiltin("place_empty", {N(0), N(0)})), 1.0);
    EXPECT_EQ(Real(CallBuiltin("place_meeting", {N(0), N(0), N(-3)})), 0.0);
}

TEST_F(GameBuiltins, MotionAndDistanceBuiltinsReadTheirArguments) {
    CallBuiltin("motion_set", {N(450), N(2)}, m_a);
    // 450 wraps to 90, which is up; y grows downwards, so the vertical speed is negative.
    EXPECT_EQ(m_a->i_direction, 90.0f);
    EXPECT_EQ(m_a->i_vspeed, -2.0f);
    // Adds (-2, 0) to the (0, -2) already set; the sum (-2, -2) points to 135 degrees.
    CallBuiltin("motion_add", {N(180), N(2)}, m_a);
    EXPECT_EQ(m_a->i_direction, 135.0f);
    // a is still at (0, 0), since setting speeds does not move it. The target is 5 away, so speed
    // 10 scales (3, 4) by 2.
    CallBuiltin("move_towards_point", {N(3), N(4), N(10)}, m_a);
    EXPECT_EQ(m_a->i_hspeed, 6.0f);
    EXPECT_EQ(m_a->i_vspeed, 8.0f);
    CallBuiltin("move_snap", {N(16), N(16)}, m_b);
    EXPECT_EQ(m_b->i_x, 16.0f) << "20 / 16 = 1.25";
    // Wraps horizontally with no margin; 16 is inside the room, so b stays.
    CallBuiltin("move_wrap", {N(1), N(0), N(0)}, m_b);
    EXPECT_EQ(m_b->i_x, 16.0f);
    // Measured from a's box, not its origin: the corner at (8, 8) is 3 and 4 away from (11, 12).
    EXPECT_DOUBLE_EQ(Real(CallBuiltin("distance_to_point", {N(11), N(12)}, m_a)), 5.0);
    // From a's right edge at 8 to b's left edge at 16. The snap above must come first, or b would
    // still be at 20.
    EXPECT_DOUBLE_EQ(Real(CallBuiltin("distance_to_object", {N(-2)}, m_a, m_b)), 8.0) << "b now at 16";
    // With no instance to measure to, the answer is this fixed large number.
    EXPECT_DOUBLE_EQ(Real(CallBuiltin("distance_to_object", {N(m_emptyObject)}, m_a)), 1000000.0);
}

TEST_F(GameBuiltins, ContainmentBuiltins) {
    struct Case {
        const char* name;
        std::vector<RValue> arguments;
        double expected;
    };
    // Several rows sit on an edge. Swapped rectangle corners contain nothing. A point on the
    // triangle's side along y = 0 counts as inside, one on its slanted side does not, and one
    // exactly at the circle's radius does. The two crossing bars overlap although neither has a
    // corner inside the other, which gives 2 for a partial overlap; 1 means wholly inside.
    const Case cases[] = {
        {"point_in_rectangle", {N(5), N(5), N(0), N(0), N(10), N(10)}, 1},
        {"point_in_rectangle", {N(5), N(5), N(10), N(10), N(0), N(0)}, 0},
        {"point_in_triangle", {N(5), N(0), N(0), N(0), N(10), N(0), N(0), N(10)}, 1},
        {"point_in_triangle", {N(5), N(5), N(0), N(0), N(10), N(0), N(0), N(10)}, 0},
        {"point_in_circle", {N(3), N(4), N(0), N(0), N(5)}, 1},
        {"rectangle_in_rectangle", {N(0), N(40), N(100), N(60), N(40), N(0), N(60), N(100)}, 2},
        {"rectangle_in_triangle", {N(10), N(10), N(20), N(20), N(0), N(0), N(100), N(0), N(0), N(100)}, 1},
        {"rectangle_in_circle", {N(20), N(20), N(30), N(30), N(0), N(0), N(10)}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Real(CallBuiltin(c.name, c.arguments)), c.expected) << c.name;
    EXPECT_EQ(RaisedMessage([] {
                  // Nine arguments: the third corner's y is missing.
                  CallBuiltin("rectangle_in_triangle", {N(10), N(10), N(20), N(20), N(0), N(0), N(100), N(0), N(0)});
              }),
              "rectangle_in_triangle :: takes 10 arguments");
}

} // namespace
