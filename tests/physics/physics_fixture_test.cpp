/*
 * Exercises the table of physics fixture templates, from creating an id through the setters and
 * added points to finishing a shape for the library. Built-ins are called through a helper that
 * packs plain numbers into RValues and turns a raised runtime error into its text, so tables of
 * cases can compare texts. Lengths given to the built-ins are pixels, converted by the scale of
 * the room's world, while direct calls on a template take metres. The template table and its id
 * counter outlive a single test, and several checks use literal ids, so they depend on an emptied
 * table and on the order in which templates are created.
 */
#include <gtest/gtest.h>

#include <box2d/b2_circle_shape.h>
#include <box2d/b2_polygon_shape.h>

#include <string>
#include <vector>

#include "game/lifecycle.h"
#include "physics/builtins/builtins_physics_fixtures.h"
#include "physics/physics_checks.h"
#include "physics/physics_fixture.h"
#include "physics/physics_room_test.h"
#include "physics/physics_state.h"
#include "physics/physics_world.h"
#include "rooms/room.h"
#include "script/builtins/builtin_functions.h"
#include "script/errors/runtime_error.h"
#include "support/instance_fixture.h"

namespace {

RValue Number(double value) {
    RValue v{};
    RValue_SetReal(&v, value);
    return v;
}

// The runtime error a call raises, or "" when none.
template <typename Call>
std::string RaisedBy(Call call) {
    // Just the runtime's own exception type is turned into text; anything else passes through and
    // fails the test. An exception with an empty message would read the same as no error.
    try {
        call();
    } catch (const CVVTLException& e) {
        return e.Message();
    }
    return "";
}

// Calls a built-in as a script would, with null for both instance arguments. When the caller
// passes no result slot, a local one takes the return value. The argument vector and the scope
// naming the current built-in both live until the call has returned or thrown, since the routine
// reads its arguments through a raw pointer.
std::string Raised(BuiltinRoutine* routine, std::vector<double> numbers, RValue* result = nullptr) {
    std::vector<RValue> args;
    for (double n : numbers) args.push_back(Number(n));
    RValue own{};
    RValue_InitUndefined(&own);
    CurrentBuiltinScope scope("physics_fixture");
    return RaisedBy([&] { routine(result != nullptr ? result : &own, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data()); });
}

// Fixture templates made through their built-ins, in a room whose world has scale 0.1; every
// test starts from an empty table.
class PhysicsFixtureTest : public PhysicsRoomTest {
protected:
    // The id comes back in the real part of the result, so tests can compare it as an integer or
    // pass it on as a script number.
    int32_t Create() {
        RValue result{};
        RValue_InitUndefined(&result);
        EXPECT_EQ(Raised(F_PhysicsFixtureCreate, {}, &result), "");
        return static_cast<int32_t>(result.real);
    }
};

// Expected in two situations: a ninth point on a polygon, and a point added through the built-in
// to an edge.
const char kMustBePolygon[] = "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points";

// A deleted id is not handed out again, so a stale id finds nothing instead of reaching a newer
// template.
TEST_F(PhysicsFixtureTest, IdsStartAtOneAndAreNotReused) {
    EXPECT_EQ(Create(), 1);
    EXPECT_EQ(Raised(F_PhysicsFixtureDelete, {1}), "");
    EXPECT_EQ(PhysicsFixture_Find(1), nullptr);
    EXPECT_EQ(Create(), 2);
    EXPECT_EQ(Raised(F_PhysicsFixtureDelete, {1}), "") << "an id without a template is ignored";
    // The built-in passes over a missing id silently, while the function beneath it reports it by
    // returning false.
    EXPECT_FALSE(PhysicsFixture_Delete(1));
    // Ids that share a bucket (id & 1023) are found and deleted apart.
    for (int32_t i = 3; i <= 1026; ++i) EXPECT_EQ(Create(), i);
    // 1026 & 1023 = 2, so templates 2 and 1026 share a bucket. Removing 1026 must leave 2
    // reachable, and removing 2 must leave 1025, which sits in bucket 1.
    EXPECT_TRUE(PhysicsFixture_Delete(1026));
    EXPECT_EQ(PhysicsFixture_Find(2)->m_id, 2);
    EXPECT_TRUE(PhysicsFixture_Delete(2));
    EXPECT_EQ(PhysicsFixture_Find(1025)->m_id, 1025);
}

// The material setters, each on a template that exists.
TEST_F(PhysicsFixtureTest, MaterialSettersStoreWhatTheyAreGiven) {
    const int32_t id = Create();
    CPhysicsFixture* fixture = PhysicsFixture_Find(id);
    EXPECT_EQ(fixture->m_definition.friction, 0.2f);
    EXPECT_EQ(fixture->m_definition.filter.categoryBits, 1);
    EXPECT_EQ(fixture->m_definition.filter.maskBits, 0xFFFF);
    // Each reader widens its field to double, so floats, flags and integers fit one table. The
    // lambdas capture nothing, which is what lets them convert to plain function pointers.
    struct Case {
        BuiltinRoutine* routine;
        double value;
        double (*read)(const CPhysicsFixture*);
        double expected;
    };
    // The rows run in order on one template. Friction -1 is stored as 0, which differs from the
    // initial 0.2 and so shows that the setter wrote something. The collision group is kept in 16
    // bits: 70000 - 65536 = 4464, while -3 fits unchanged. The fractions used are exact in binary,
    // so they can be compared without a tolerance.
    const Case cases[] = {
        {F_PhysicsFixtureSetDensity, 2.5, [](const CPhysicsFixture* f) -> double { return f->m_definition.density; }, 2.5},
        {F_PhysicsFixtureSetRestitution, 0.75, [](const CPhysicsFixture* f) -> double { return f->m_definition.restitution; }, 0.75},
        {F_PhysicsFixtureSetFriction, -1, [](const CPhysicsFixture* f) -> double { return f->m_definition.friction; }, 0},
        {F_PhysicsFixtureSetFriction, 0.5, [](const CPhysicsFixture* f) -> double { return f->m_definition.friction; }, 0.5},
        {F_PhysicsFixtureSetCollisionGroup, 70000, [](const CPhysicsFixture* f) -> double { return f->m_definition.filter.groupIndex; }, 4464},
        {F_PhysicsFixtureSetCollisionGroup, -3, [](const CPhysicsFixture* f) -> double { return f->m_definition.filter.groupIndex; }, -3},
        {F_PhysicsFixtureSetSensor, 1, [](const CPhysicsFixture* f) -> double { return f->m_definition.isSensor; }, 1},
        {F_PhysicsFixtureSetAwake, 0, [](const CPhysicsFixture* f) -> double { return f->m_awake; }, 0},
        {F_PhysicsFixtureSetLinearDamping, 0.25, [](const CPhysicsFixture* f) -> double { return f->m_linearDamping; }, 0.25},
        {F_PhysicsFixtureSetAngularDamping, 0.125, [](const CPhysicsFixture* f) -> double { return f->m_angularDamping; }, 0.125},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Raised(c.routine, {static_cast<double>(id), c.value}), "");
        EXPECT_EQ(c.read(fixture), c.expected) << c.value;
    }
    // Kinematic takes the id alone and can just be switched on here, so it does not fit the table
    // of id and value pairs.
    EXPECT_FALSE(fixture->m_kinematic);
    EXPECT_EQ(Raised(F_PhysicsFixtureSetKinematic, {static_cast<double>(id)}), "");
    EXPECT_TRUE(fixture->m_kinematic);
}

// Every built-in but create and delete needs its template, and the shape setters with lengths in
// pixels need a world as well, checked after the template; nothing changes after an error.
TEST_F(PhysicsFixtureTest, MissingTemplatesAndWorldsAreReportedInThatOrder) {
    const std::string noFixture = "The physics fixture does not exist";
    const std::string noWorld = "The current room does not have a physics world representation";
    // The arguments that follow the id are listed apart from it, so the same row can be run with a
    // missing id and with a present one.
    struct Case {
        BuiltinRoutine* routine;
        std::vector<double> after;
        bool needsWorld;
    };
    const Case cases[] = {
        {F_PhysicsFixtureSetKinematic, {}, false},       {F_PhysicsFixtureSetAwake, {1}, false},
        {F_PhysicsFixtureSetDensity, {1}, false},        {F_PhysicsFixtureSetRestitution, {1}, false},
        {F_PhysicsFixtureSetFriction, {1}, false},       {F_PhysicsFixtureSetCollisionGroup, {1}, false},
        {F_PhysicsFixtureSetSensor, {1}, false},         {F_PhysicsFixtureSetLinearDamping, {1}, false},
        {F_PhysicsFixtureSetAngularDamping, {1}, false}, {F_PhysicsFixtureSetCircleShape, {4}, true},
        {F_PhysicsFixtureSetBoxShape, {4, 4}, true},     {F_PhysicsFixtureSetEdgeShape, {0, 0, 4, 4}, true},
        {F_PhysicsFixtureSetPolygonShape, {}, false},    {F_PhysicsFixtureSetChainShape, {1}, false},
        {F_PhysicsFixtureAddPoint, {1, 1}, true},
    };
    const int32_t id = Create();
    // The local pointer keeps the world while the room is without one; it must go back into the
    // room before the test ends.
    CPhysicsWorld* world = m_world.Room().m_physicsWorld;
    m_world.Room().m_physicsWorld = nullptr;
    // Each row runs twice with no world in the room. Id 99 has no template, so the template error
    // must win even where the world is missing too; the existing id then reaches the world check,
    // or succeeds if the built-in needs none.
    for (const Case& c : cases) {
        std::vector<double> missing{99.0};
        missing.insert(missing.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(Raised(c.routine, missing), noFixture);
        std::vector<double> present{static_cast<double>(id)};
        present.insert(present.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(Raised(c.routine, present), c.needsWorld ? noWorld : "");
    }
    // The polygon setter and then the chain setter succeed, in table order, so the chain is the
    // kind left behind. Moving those rows changes the expected kind.
    EXPECT_EQ(PhysicsFixture_Find(id)->m_shapeKind, PhysicsShapeKind::Chain) << "only the world-free setters ran";
    m_world.Room().m_physicsWorld = world;
}

// Polygon points: up to 8, convex and clockwise on the screen (y down); a point that breaks
// that is reported and stays.
TEST_F(PhysicsFixtureTest, PolygonPointsAreCheckedAsTheyAreAdded) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> points; // pixels
        std::string lastError;                          // of the last point
        int32_t count;
    };
    // The text names fixture 1 because the state is reset before each row, which restarts the ids.
    const std::string antiClockwise = "ERROR: The polygon shape for fixture 1 is concave or ordered anti-clockwise";
    // With y down, clockwise turns have a positive cross product: edges (10, 0) and (0, 10) give
    // 100, while (10, 10) and (0, -10) give -100. Points in a line give 0 and are accepted at this
    // stage. In the concave row the turn at (10, 5) back towards the start is (-10)(-5) -
    // (-15)(-10) = -100. A point that breaks the order is still counted, but a ninth is not
    // stored, so that count stays 8.
    const Case cases[] = {
        {"clockwise on the screen", {{0, 0}, {10, 0}, {10, 10}}, "", 3},
        {"anti-clockwise on the screen", {{0, 0}, {10, 10}, {10, 0}}, antiClockwise, 3},
        {"four in a line", {{0, 0}, {10, 0}, {20, 0}, {30, 0}}, "", 4},
        {"concave", {{0, 0}, {20, 0}, {20, 20}, {10, 5}}, antiClockwise, 4},
        {"a ninth point", {{0, 0}, {10, -2}, {20, 0}, {22, 10}, {20, 20}, {10, 22}, {0, 20}, {-2, 10}, {1, 1}}, kMustBePolygon, 8},
    };
    for (const Case& c : cases) {
        Physics_ResetState();
        const double id = Create();
        ASSERT_EQ(Raised(F_PhysicsFixtureSetPolygonShape, {id}), "");
        std::string error;
        // Each pass overwrites the text, so what remains belongs to the last point, the one each
        // failing row is built around.
        for (auto [x, y] : c.points) error = Raised(F_PhysicsFixtureAddPoint, {id, x, y});
        EXPECT_EQ(error, c.lastError) << c.what;
        const CPhysicsFixture* fixture = PhysicsFixture_Find(1);
        EXPECT_EQ(fixture->m_pointCount, c.count) << c.what;
        // Points are stored in metres: 10 pixels at scale 0.1 become 1.
        EXPECT_FLOAT_EQ(fixture->m_points[1].x, static_cast<float>(c.points[1].first) * 0.1f) << c.what;
    }
}

// With errors captured both reports are made: the polygon's own, then the built-in's.
TEST_F(PhysicsFixtureTest, ARefusedPointUnderCaptureStaysInTheList) {
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    fixture->SetPolygonShape();
    // While this scope is open an error is recorded instead of thrown, so AddPoint gets to return
    // false. It has to be opened before the failing call.
    ErrorCaptureScope capture;
    EXPECT_TRUE(fixture->AddPoint(0, 0));
    EXPECT_TRUE(fixture->AddPoint(1, 1));
    // From (0, 0) to (1, 1) to (1, 0) turns anti-clockwise on the screen.
    EXPECT_FALSE(fixture->AddPoint(1, 0));
    EXPECT_TRUE(capture.Failed());
    EXPECT_EQ(fixture->m_pointCount, 3);
}

// Chains take any number of points, growing by half; other shapes take none.
TEST_F(PhysicsFixtureTest, ChainsGrowAndOtherShapesTakeNoPoints) {
    CPhysicsFixture* chain = PhysicsFixture_Create();
    chain->SetChainShape(true);
    // Records each distinct capacity, starting with the 8 that SetChainShape reserves. The 9th
    // point forces 12, the 13th 18 and the 19th 27, so 19 points are the fewest that reach the
    // last step.
    std::vector<int32_t> capacities{chain->m_pointCapacity};
    for (int i = 0; i < 19; ++i) {
        EXPECT_TRUE(chain->AddPoint(static_cast<float>(i), 0.0f));
        if (capacities.back() != chain->m_pointCapacity) capacities.push_back(chain->m_pointCapacity);
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{8, 12, 18, 27}));
    EXPECT_EQ(chain->m_pointCount, 19);
    EXPECT_TRUE(chain->m_loop);

    CPhysicsFixture* other = PhysicsFixture_Create();
    // With no shape chosen AddPoint raises an error itself; for a circle, box or edge it just
    // returns false.
    EXPECT_EQ(RaisedBy([&] { other->AddPoint(0, 0); }), "physics_fixture_add_point called without shape having been set");
    other->SetCircleShape(1.0f);
    EXPECT_FALSE(other->AddPoint(0, 0));
    other->SetBoxShape(1.0f, 1.0f);
    EXPECT_FALSE(other->AddPoint(0, 0)) << "a box has no point list";
    other->SetEdgeShape(0, 0, 1, 0);
    // An edge fills its list with its own two end points, leaving no room for more.
    EXPECT_EQ(other->m_pointCount, 2);
    EXPECT_EQ(other->m_pointCapacity, 2);
    EXPECT_FALSE(other->AddPoint(0, 0));
    const double id = other->m_id;
    // The built-in turns AddPoint's quiet false into an error, and uses the polygon text although
    // this template is an edge.
    EXPECT_EQ(Raised(F_PhysicsFixtureAddPoint, {id, 3, 3}), kMustBePolygon);
}

// Shapes are kept in metres: a template set at scale 0.1 keeps them in a room of scale 0.05.
TEST_F(PhysicsFixtureTest, ShapesKeepTheirMetresAtAnotherScale) {
    // Created in this order on an empty table, the box is 1, the circle 2 and the edge 3, the ids
    // looked up below.
    const double box = Create();
    const double circle = Create();
    const double edge = Create();
    EXPECT_EQ(Raised(F_PhysicsFixtureSetBoxShape, {box, 10, 20}), "");
    EXPECT_EQ(Raised(F_PhysicsFixtureSetCircleShape, {circle, 16}), "");
    EXPECT_EQ(Raised(F_PhysicsFixtureSetEdgeShape, {edge, 0, 0, 30, 40}), "");
    // Halving the scale after the shapes are set would show up as halved lengths if they were kept
    // in pixels and converted on use.
    m_world.Room().m_physicsWorld->m_scale = 0.05f;
    const auto* polygon = static_cast<const b2PolygonShape*>(PhysicsFixture_Find(1)->m_definition.shape);
    // Vertex 2 of a library box is its (+x, +y) corner, so it holds the half extents: 10 and 20
    // pixels at 0.1 are 1 and 2 m.
    EXPECT_FLOAT_EQ(polygon->m_vertices[2].x, 1.0f);
    EXPECT_FLOAT_EQ(polygon->m_vertices[2].y, 2.0f);
    EXPECT_FLOAT_EQ(PhysicsFixture_Find(2)->m_definition.shape->m_radius, 1.6f);
    EXPECT_FLOAT_EQ(PhysicsFixture_Find(3)->m_points[1].x, 3.0f);
    EXPECT_FLOAT_EQ(PhysicsFixture_Find(3)->m_points[1].y, 4.0f);
    // Points added now are converted at the new scale.
    EXPECT_EQ(Raised(F_PhysicsFixtureSetPolygonShape, {box}), "");
    EXPECT_EQ(Raised(F_PhysicsFixtureAddPoint, {box, 20, 40}), "");
    // 20 pixels at 0.05 are 1 m; the old scale would have given 2.
    EXPECT_FLOAT_EQ(PhysicsFixture_Find(1)->m_points[0].x, 1.0f);
}

// Finishing a shape at bind time: too few polygon points, a hull the library would not take and
// too short a chain are refused with their texts, and the library is never asked.
TEST_F(PhysicsFixtureTest, FinishingRefusesWhatTheLibraryWouldNotTake) {
    const int32_t object = m_world.AddObject("obj_crate");
    CInstance* crate = m_world.AddInstance(object, 100001);
    // The context is the name that ends the refusal texts below.
    Physics_SetErrorContext("obj_crate");
    struct Case {
        const char* what;
        PhysicsShapeKind kind;
        bool loop;
        std::vector<std::pair<float, float>> points; // metres
        std::string error;
    };
    // A straight line of points passes the check made on adding and is refused only here. The
    // welded points lie at most about 0.0014 m apart. The sliver's area is 10 × 1e-8 / 2 = 5e-8,
    // below the library's epsilon of about 1.2e-7. A loop needs one point more than an open chain.
    const Case cases[] = {
        {"a polygon of 2 points", PhysicsShapeKind::Polygon, false, {{0, 0}, {1, 0}}, "Too few vertices in polygon shape fixture for obj_crate"},
        {"four points in a line", PhysicsShapeKind::Polygon, false, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, "false obj_crate"},
        {"three points welded into one", PhysicsShapeKind::Polygon, false, {{0, 0}, {0.001f, 0}, {0.001f, 0.001f}}, "false obj_crate"},
        {"a sliver", PhysicsShapeKind::Polygon, false, {{0, 0}, {10, 0}, {5, 1e-8f}}, "area > b2_epsilon obj_crate"},
        {"a triangle", PhysicsShapeKind::Polygon, false, {{0, 0}, {1, 0}, {1, 1}}, ""},
        {"a chain of 1 point", PhysicsShapeKind::Chain, false, {{0, 0}}, "count >= 2 obj_crate"},
        {"a chain of 2 points", PhysicsShapeKind::Chain, false, {{0, 0}, {1, 0}}, ""},
        {"a loop of 2 points", PhysicsShapeKind::Chain, true, {{0, 0}, {1, 0}}, "count >= 3 obj_crate"},
        {"a loop of 3 points", PhysicsShapeKind::Chain, true, {{0, 0}, {1, 0}, {1, 1}}, ""},
    };
    for (const Case& c : cases) {
        CPhysicsFixture* fixture = PhysicsFixture_Create();
        if (c.kind == PhysicsShapeKind::Polygon) {
            fixture->SetPolygonShape();
        } else {
            fixture->SetChainShape(c.loop);
        }
        // These direct calls take metres and run outside the error helper, so each row's points
        // must be acceptable when added; the refusal is expected from FinishShape.
        for (auto [x, y] : c.points) fixture->AddPoint(x, y);
        // Starts false because a raised error skips the assignment, leaving it to mean refused.
        bool finished = false;
        EXPECT_EQ(RaisedBy([&] { finished = fixture->FinishShape(crate); }), c.error) << c.what;
        EXPECT_EQ(finished, c.error.empty()) << c.what;
    }
    // Each row creates one template, so the triangle, the fifth row, has id 5. A row inserted
    // above it shifts this number.
    CPhysicsFixture* triangle = PhysicsFixture_Find(5);
    EXPECT_EQ(static_cast<const b2PolygonShape*>(triangle->m_definition.shape)->m_count, 3);
    CPhysicsFixture* flat = PhysicsFixture_Create();
    // A box of no height is accepted when set; its zero area is refused when the shape is
    // finished.
    flat->SetBoxShape(1.0f, 0.0f);
    EXPECT_EQ(RaisedBy([&] { flat->FinishShape(crate); }), "area > b2_epsilon obj_crate");
    // The same template is refused a second time, now without a name after the text.
    Physics_ResetErrorHook();
    EXPECT_EQ(RaisedBy([&] { flat->FinishShape(crate); }), "area > b2_epsilon ") << "the context is cleared";
}

// A package's templates go with it; the next package's first template is 1 again.
TEST(PhysicsFixtures, TemplatesGoWithThePackage) {
    // This test has no room fixture around it, so it empties the table itself, before and after.
    // Setting the circle directly in metres needs no world.
    Physics_ResetState();
    for (int i = 0; i < 5; ++i) PhysicsFixture_Create()->SetCircleShape(1.0f);
    Lifecycle_PackageGone();
    for (int32_t id = 1; id <= 5; ++id) EXPECT_EQ(PhysicsFixture_Find(id), nullptr);
    // Id 1 shows that the counter restarted as well; emptying the table alone would have given 6.
    EXPECT_EQ(PhysicsFixture_Create()->m_id, 1);
    Physics_ResetState();
}

} // namespace
