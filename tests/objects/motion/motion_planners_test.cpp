/*
 * Checks the motion planners, first by calling them directly and then through the script built-ins
 * that wrap them. Field builds a mover at the origin among 8 x 8 obstacles, and each test compares
 * the answer, the mover's final state and the recorded path points with values worked out by hand.
 * Single steps move or turn the mover for good, whereas path planners record points in a path and
 * put the mover back. The path table and the potential settings are shared by the whole program,
 * so the Planners fixture resets both around each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "objects/collision/collision_queries.h"
#include "objects/collision/collision_tree.h"
#include "objects/instances/instance.h"
#include "objects/motion/motion_planners.h"
#include "objects/motion/path.h"
#include "objects/motion/path_table.h"
#include "objects/object_type.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"
#include "support/collision_world.h"
#include "support/legacy_collision_rules.h"
#include "support/vm_fixture.h"

namespace {

// As a target, -3 stands for all instances; the check-all flag passed beside it decides whether
// plain ones count or only solid ones.
constexpr int32_t kAll = -3;
constexpr double kPi = 3.14159265358979323846;

// Walls are 8 x 8 boxes (sprite 0) of a solid object, blocks the same of an object that is not.
struct Obstacle {
    // Solid unless said otherwise: {10, 0} is a wall and {10, 0, false} a block.
    float x, y;
    bool solid = true;
};

// A mover (an 8 x 8 box, whose box starts at its position) at the origin facing 0, among
// obstacles; the legacy edge rules are off, so boxes that only share an edge do not meet.
class Field {
public:
    // The object is made solid before its instances exist, because they take the flag over from it
    // when they are created. The expectation in the loop confirms this for each obstacle; without
    // it a wall that is not solid would make the blocked cases fail for no visible reason.
    explicit Field(const std::vector<Obstacle>& obstacles) : m_rules(false) {
        m_wallObject = m_world.AddObject("obj_wall");
        m_blockObject = m_world.AddObject("obj_block");
        m_otherObject = m_world.AddObject("obj_other");
        Object_Find(m_wallObject)->m_flags |= OBJECT_TYPE_SOLID;
        m_mover = m_world.Add(m_world.AddObject("obj_mover"), 100001, 0, 0, 0);
        int32_t id = 100002;
        for (const Obstacle& o : obstacles) {
            CInstance* instance = m_world.Add(o.solid ? m_wallObject : m_blockObject, id++, 0, o.x, o.y);
            EXPECT_EQ((instance->m_instanceFlags & INSTANCE_SOLID) != 0, o.solid);
        }
    }

    CInstance* Mover() { return m_mover; }
    int32_t WallObject() const { return m_wallObject; }
    int32_t BlockObject() const { return m_blockObject; }
    // No instance of this object is ever added by Field, so naming it as the obstacle means
    // nothing can be in the way.
    int32_t OtherObject() const { return m_otherObject; }

private:
    // Declared first, so the edge rules are set before the world is built and outlive it when the
    // field is destroyed.
    LegacyRules m_rules;
    CollisionWorld m_world;
    int32_t m_wallObject, m_blockObject, m_otherObject;
    CInstance* m_mover;
};

class Planners : public ::testing::Test {
protected:
    // Resetting before a test as well as after it keeps the results independent of which test ran
    // earlier.
    void SetUp() override {
        Path_FreeAll();
        Motion_ResetPotentialSettings();
    }
    void TearDown() override {
        Path_FreeAll();
        Motion_ResetPotentialSettings();
    }
};

struct Point {
    float x, y;
    // The comparison is exact, so cases that use it need coordinates without rounding error. The
    // deflected steps are compared with a tolerance instead.
    bool operator==(const Point&) const = default;
};

// Lets the test framework print a point as coordinates when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Point& p) { return out << "(" << p.x << ", " << p.y << ")"; }

// Copies the positions only; the speed stored with each path point is left out and checked
// separately where it matters.
std::vector<Point> Points(const CPath* path) {
    std::vector<Point> points;
    for (int32_t i = 0; i < path->GetCount(); ++i) points.push_back({path->GetPoint(i).x, path->GetPoint(i).y});
    return points;
}

// The direction of a move, as the engine measures it: counter-clockwise with y pointing down.
double DirectionOf(double dx, double dy) {
    // The sign is turned because y grows downwards: a move of (0, 4) gives atan2 = 90, so -90, and
    // 360 is added to make 270. The result is below 360 and not negative.
    const double degrees = -std::atan2(dy, dx) * 180.0 / kPi;
    return degrees < 0.0 ? degrees + 360.0 : degrees;
}

// Obstacle targets: -3 with or without check-all, or an object.
enum class Against { Solid, All, Walls, Blocks, Others };

// Naming an object sets check-all too, so a plain block counts when its object is named. Only
// Against::Solid leaves the flag off.
void Targets(Field& field, Against against, int32_t* target, bool* checkAll) {
    *checkAll = against != Against::Solid;
    switch (against) {
    case Against::Solid:
    case Against::All: *target = kAll; return;
    case Against::Walls: *target = field.WallObject(); return;
    case Against::Blocks: *target = field.BlockObject(); return;
    case Against::Others: *target = field.OtherObject(); return;
    }
}

TEST_F(Planners, ALinearStepMovesTowardTheGoalWhenTheStepIsFree) {
    // The flag reached says whether the goal was within one step, not whether the mover got there.
    // With a wall at 10 and the goal at 3, the box 3 to 11 is blocked: the answer is true and the
    // mover stays at 0. On the diagonal, 5 of the 50 pixels to (30, 40) give (3, 4).
    struct Case {
        const char* what;
        std::vector<Obstacle> obstacles;
        Against against;
        float xGoal, yGoal, step;
        bool reached;
        Point end;
    };
    const Case cases[] = {
        {"already there", {}, Against::Solid, 0, 0, 4, true, {0, 0}},
        {"a step along x", {}, Against::Solid, 100, 0, 4, false, {4, 0}},
        {"a step down", {}, Against::Solid, 0, 100, 4, false, {0, 4}},
        {"a step along the diagonal", {}, Against::Solid, 30, 40, 5, false, {3, 4}},
        {"the goal within a step", {}, Against::Solid, 3, -2, 4, true, {3, -2}},
        // The wall covers x 10..18: a step to 4 leaves the mover's box (4..12) overlapping it.
        {"a solid wall in the way", {{10, 0}}, Against::Solid, 100, 0, 4, false, {0, 0}},
        {"the goal blocked but within a step", {{10, 0}}, Against::Solid, 3, 0, 4, true, {0, 0}},
        {"a block is no obstacle to the solid test", {{10, 0, false}}, Against::Solid, 100, 0, 4, false, {4, 0}},
        {"a block is one with check-all", {{10, 0, false}}, Against::All, 100, 0, 4, false, {0, 0}},
        {"the object named", {{10, 0, false}}, Against::Blocks, 100, 0, 4, false, {0, 0}},
        {"another object named", {{10, 0}}, Against::Others, 100, 0, 4, false, {4, 0}},
        {"the box only touching the wall", {{12, 0}}, Against::Walls, 100, 0, 4, false, {4, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Field field(c.obstacles);
        CInstance* mover = field.Mover();
        // No move in the table points this way, so a direction that is still 135 shows that the
        // step left it alone.
        mover->SetDirection(135);
        int32_t target;
        bool checkAll;
        Targets(field, c.against, &target, &checkAll);
        EXPECT_EQ(Motion_LinearStep(mover, c.xGoal, c.yGoal, c.step, target, checkAll), c.reached);
        EXPECT_EQ((Point{mover->i_x, mover->i_y}), c.end);
        const bool moved = c.end != Point{0, 0};
        EXPECT_FLOAT_EQ(mover->i_direction, moved ? DirectionOf(c.end.x, c.end.y) : 135.0)
            << "the mover faces its move, and only when it moves";
    }
}

TEST_F(Planners, ALinearPathRecordsTheStepsAndPutsTheMoverBack) {
    struct Case {
        const char* what;
        std::vector<Obstacle> obstacles;
        float xGoal, step;
        bool found;
        std::vector<Point> points;
    };
    // The last step is shortened to land on the goal: after 16 only 4 are left to 20. When the
    // steps come out even the goal is not added twice. The wall at 27.5 overlaps the box at the
    // goal, 20 to 28, but the goal is within a step and is still added. If the start is the goal,
    // it is recorded both as the start and as the end.
    const Case cases[] = {
        {"a free run", {}, 20, 8, true, {{0, 0}, {8, 0}, {16, 0}, {20, 0}}},
        {"the goal a whole number of steps away", {}, 16, 8, true, {{0, 0}, {8, 0}, {16, 0}}},
        // From 16 the next step (box 24..32) meets the wall at 30: the path ends where it stopped.
        {"a wall on the way", {{30, 0}}, 100, 8, false, {{0, 0}, {8, 0}, {16, 0}}},
        {"a wall on the goal, reached within a step", {{27.5f, 0}}, 20, 8, true, {{0, 0}, {8, 0}, {16, 0}, {20, 0}}},
        {"a wall against the mover", {{8.5f, 0}}, 100, 8, false, {{0, 0}}},
        {"the start is the goal", {}, 0, 8, true, {{0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Field field(c.obstacles);
        CInstance* mover = field.Mover();
        // Speed 2 at heading 90 is a vspeed of -2, checked at the end to show that planning
        // restores the whole motion and not just the position.
        mover->SetSpeed(2);
        mover->SetDirection(90);
        CPath* path = Path_Find(Path_Add());
        path->SetKind(PATH_SMOOTH);
        // The path starts out smooth with a point of its own, so the checks below prove that the
        // planner clears the old contents, makes the path straight and gives its points a speed of
        // 100.
        path->AddPoint(-50, -50, 30);
        EXPECT_EQ(Motion_LinearPath(mover, path, c.xGoal, 0, c.step, kAll, false), c.found);
        EXPECT_EQ(Points(path), c.points);
        for (int32_t i = 0; i < path->GetCount(); ++i) EXPECT_EQ(path->GetPoint(i).speed, 100.0f);
        EXPECT_EQ(path->GetKind(), PATH_STRAIGHT);
        EXPECT_EQ(path->GetClosed(), 0);
        EXPECT_EQ((Point{mover->i_x, mover->i_y}), (Point{0, 0}));
        EXPECT_EQ(mover->i_direction, 90.0f);
        EXPECT_EQ(mover->i_vspeed, -2.0f);
    }
}

TEST_F(Planners, PathPlannersRefuseWhatTheyCannotPlanAndLeaveThePathAlone) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The factor of 2 is valid in these cases, so a refusal is due to the other arguments. Both
    // planners get the same input.
    struct Case {
        const char* what;
        float xGoal, step, factor;
        bool usePath;
    };
    const Case cases[] = {
        {"no path", 50, 4, 2, false},      {"a step of 0", 50, 0, 2, true},  {"a negative step", 50, -4, 2, true},
        {"a step that is not a number", 50, nan, 2, true}, {"a goal that is not a number", nan, 4, 2, true},
        {"a goal at infinity", inf, 4, 2, true},           {"an endless step", 50, inf, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Field field({});
        CInstance* mover = field.Mover();
        CPath* path = Path_Find(Path_Add());
        path->AddPoint(-50, -50, 30);
        // The real path is kept apart from the one passed in, so it can still be inspected when
        // the planner is given null.
        CPath* given = c.usePath ? path : nullptr;
        EXPECT_FALSE(Motion_LinearPath(mover, given, c.xGoal, 0, c.step, kAll, false));
        EXPECT_FALSE(Motion_PotentialPath(mover, given, c.xGoal, 0, c.step, c.factor, kAll, false));
        // The old point survives, which means the arguments are checked before the path is
        // cleared.
        EXPECT_EQ(Points(path), (std::vector<Point>{{-50, -50}}));
        EXPECT_EQ((Point{mover->i_x, mover->i_y}), (Point{0, 0}));
    }
    Field field({});
    CPath* path = Path_Find(Path_Add());
    path->AddPoint(-50, -50, 30);
    // The factor limits the path to a multiple of the straight distance, so with less than 1 even
    // a straight run would be too long. Such a factor is refused at once, as are values that are
    // not finite.
    for (float factor : {0.99f, 0.0f, -1.0f, nan, inf}) {
        EXPECT_FALSE(Motion_PotentialPath(field.Mover(), path, 50, 0, 4, factor, kAll, false)) << factor;
        EXPECT_EQ(path->GetCount(), 1) << factor;
    }
}

// A path across a huge distance in tiny steps would take a point a step without end: past the
// stated limit the planners raise a runtime error and leave the path and the mover as they were.
TEST_F(Planners, APathOfTooManyPointsIsRefused) {
    Field field({});
    CInstance* mover = field.Mover();
    CPath* path = Path_Find(Path_Add());
    path->AddPoint(-50, -50, 30);
    const std::string refused = "a planned path holds at most 100000 points";
    // This needs 1e7 steps. The next call needs 3e38 / 1e-30 = 3e68, more than a float or an
    // integer can hold, and must end in the same message and not in an overflowed count that looks
    // small.
    EXPECT_EQ(RaisedMessage([&] { Motion_LinearPath(mover, path, 1.0e7f, 0, 1.0f, kAll, false); }), refused);
    EXPECT_EQ(RaisedMessage([&] { Motion_LinearPath(mover, path, 3.0e38f, 0, 1.0e-30f, kAll, false); }), refused);
    // The straight distance alone takes a million steps here, and the huge factor allows a far
    // longer path.
    EXPECT_EQ(RaisedMessage([&] { Motion_PotentialPath(mover, path, 1.0e6f, 0, 1.0f, 1.0e30f, kAll, false); }), refused);
    EXPECT_EQ(Points(path), (std::vector<Point>{{-50, -50}}));
    EXPECT_EQ((Point{mover->i_x, mover->i_y}), (Point{0, 0}));
    // Just inside the limit the plan is made.
    EXPECT_TRUE(Motion_LinearPath(mover, path, 99990.0f, 0, 1.0f, kAll, false));
    EXPECT_GT(path->GetCount(), 99900);
}

TEST_F(Planners, PotentialSettingsAreRaisedToOne) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double maxRotation, rotationStep, lookAhead;
        bool onSpot;
        double expected[3];
    };
    // Values below 1 become 1, and so does one that is not a number, for which an ordinary
    // comparison with 1 would be false either way. Each setting is raised separately; 45, 15 and
    // 2.5 pass through unchanged.
    for (const Case& c : {Case{0, 0, 0, false, {1, 1, 1}}, Case{-5, 0.5, nan, true, {1, 1, 1}},
                          Case{45, 15, 2.5, false, {45, 15, 2.5}}}) {
        Motion_PotentialSettings(c.maxRotation, c.rotationStep, c.lookAhead, c.onSpot);
        const PotentialSettings& s = Motion_GetPotentialSettings();
        EXPECT_EQ(s.maxRotation, c.expected[0]);
        EXPECT_EQ(s.rotationStep, c.expected[1]);
        EXPECT_EQ(s.lookAhead, c.expected[2]);
        EXPECT_EQ(s.rotateOnSpot, c.onSpot);
    }
    Motion_ResetPotentialSettings();
    const PotentialSettings& s = Motion_GetPotentialSettings();
    EXPECT_EQ(s.maxRotation, 30.0);
    EXPECT_EQ(s.rotationStep, 10.0);
    EXPECT_EQ(s.lookAhead, 3.0);
    EXPECT_TRUE(s.rotateOnSpot);
}

// A game's settings are its own: the next package starts with the defaults.
TEST_F(Planners, PotentialSettingsGoWithThePackage) {
    {
        LoadedPackage package("room \"rm\" {\n}\n");
        ASSERT_TRUE(package.Loaded()) << package.Errors();
        // Each value differs from its default, so any setting that survived the package would
        // show. The package is destroyed at the end of this block, and the checks after it run
        // before the fixture's own reset.
        Motion_PotentialSettings(90, 45, 5, false);
    }
    const PotentialSettings& s = Motion_GetPotentialSettings();
    EXPECT_EQ(s.maxRotation, 30.0);
    EXPECT_EQ(s.rotationStep, 10.0);
    EXPECT_EQ(s.lookAhead, 3.0);
    EXPECT_TRUE(s.rotateOnSpot);
}

// The mover faces 0 toward a goal far along x, stepping 4 with a look-ahead of 12; walls at x 13
// (13..21) stand in front of the look-ahead point only. The look-ahead box of a direction a spans
// y from -12 sin a to 8 - 12 sin a, so a wall's height decides which deflections are free. The
// deflections come in the order 0, -10, +10, -20, +20, -30, +30 (a turn of 40 is too much).
TEST_F(Planners, APotentialStepTakesTheFirstFreeDeflectionWithinTheMaximumTurn) {
    struct Case {
        const char* what;
        std::vector<Obstacle> walls;
        double rotationStep;
        bool onSpot;
        float xGoal;
        bool moves;
        double direction;
    };
    // With the wall at -4 it covers y from -4 to 4. A deflection of -10 puts the look-ahead box at
    // 2.08 to 10.08 and +10 puts it at -2.08 to 5.92, both blocked. At -20 it starts at 4.10 and
    // is free, so the heading is 340. Lowering the wall by half a pixel blocks that too, and the
    // first free one is -30.
    const Case cases[] = {
        {"nothing in the way", {}, 10, true, 200, true, 0},
        {"0 and 10 either side blocked", {{13, -4}}, 10, true, 200, true, 340},
        {"up to 20 either side blocked", {{13, -3.5f}}, 10, true, 200, true, 330},
        {"everything below blocked", {{13, 3}}, 10, true, 200, true, 30},
        {"deflections in steps of 25", {{13, -4}}, 25, true, 200, true, 335},
        {"all blocked: a turn on the spot", {{13, -3.5f}, {13, 5}}, 10, true, 200, false, 30},
        {"all blocked, no turning on the spot", {{13, -3.5f}, {13, 5}}, 10, false, 200, false, 0},
        // The goal straight behind: the first deflection within 30 degrees of the facing is 180 - 150.
        {"a goal behind", {}, 10, true, -200, true, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The settings are shared and the fixture resets them only between tests, so each case has
        // to set its own.
        Motion_PotentialSettings(30, c.rotationStep, 3, c.onSpot);
        Field field(c.walls);
        CInstance* mover = field.Mover();
        // The answer tells whether the goal was reached, so it is false here even for the cases in
        // which the mover moves.
        EXPECT_FALSE(Motion_PotentialStep(mover, c.xGoal, 0, 4, kAll, false));
        EXPECT_FLOAT_EQ(mover->i_direction, c.direction);
        const double radians = c.direction * kPi / 180.0;
        EXPECT_NEAR(mover->i_x, c.moves ? 4 * std::cos(radians) : 0, 1e-4);
        EXPECT_NEAR(mover->i_y, c.moves ? -4 * std::sin(radians) : 0, 1e-4);
    }
}

TEST_F(Planners, APotentialStepNearTheGoalEndsThere) {
    struct Case {
        const char* what;
        std::vector<Obstacle> walls;
        float xGoal;
        Point end;
    };
    for (const Case& c : {Case{"at the goal", {}, 0, {0, 0}}, Case{"within a step", {}, 3, {3, 0}},
                          Case{"within a step, the goal blocked", {{10, 0}}, 3, {0, 0}}}) {
        SCOPED_TRACE(c.what);
        Field field(c.walls);
        CInstance* mover = field.Mover();
        // A potential step that ends at the goal keeps the old direction even when it moves there,
        // as in the case with the goal at 3; a linear step turns the mover to face its move.
        mover->SetDirection(200);
        EXPECT_TRUE(Motion_PotentialStep(mover, c.xGoal, 0, 4, kAll, false));
        EXPECT_EQ((Point{mover->i_x, mover->i_y}), c.end);
        EXPECT_EQ(mover->i_direction, 200.0f);
    }
}

// Adds up the segments between the points before last and leaves out the one that ends at last.
// With 1 or less there is no segment and the length is 0.
float PathLengthBefore(const CPath* path, int32_t last) {
    float length = 0;
    for (int32_t i = 1; i < last; ++i) {
        const PathPoint& a = path->GetPoint(i - 1);
        const PathPoint& b = path->GetPoint(i);
        const float dx = b.x - a.x, dy = b.y - a.y;
        length += std::sqrt(dx * dx + dy * dy);
    }
    return length;
}

TEST_F(Planners, APotentialPathEndsAtTheGoalOrFailsPastItsLengthLimit) {
    {
        SCOPED_TRACE("a free run");
        Field field({});
        CPath* path = Path_Find(Path_Add());
        EXPECT_TRUE(Motion_PotentialPath(field.Mover(), path, 20, 0, 8, 2, kAll, false));
        EXPECT_EQ(Points(path), (std::vector<Point>{{0, 0}, {8, 0}, {16, 0}, {20, 0}}));
        EXPECT_EQ(path->GetKind(), PATH_STRAIGHT);
        EXPECT_EQ(path->GetClosed(), 0);
    }
    // A goal behind the mover: it turns 30 degrees a step, so its path bends round to the goal and
    // is longer than the straight distance, though not twice as long.
    for (float factor : {1.0f, 2.0f}) {
        SCOPED_TRACE(factor);
        Field field({});
        CInstance* mover = field.Mover();
        CPath* path = Path_Find(Path_Add());
        // The straight distance is 40, so the limits are 40 and 80. A mover facing away needs
        // several steps to turn, which uses up the first limit but stays within the second.
        const bool found = Motion_PotentialPath(mover, path, -40, 0, 4, factor, kAll, false);
        EXPECT_EQ(found, factor == 2.0f);
        const int32_t n = path->GetCount();
        // Stops the test before the points are indexed by n - 1, and makes sure that something was
        // added beyond the start.
        ASSERT_GE(n, 3);
        EXPECT_EQ((Point{path->GetPoint(0).x, path->GetPoint(0).y}), (Point{0, 0}));
        if (found) {
            EXPECT_EQ((Point{path->GetPoint(n - 1).x, path->GetPoint(n - 1).y}), (Point{-40, 0}));
            EXPECT_LE(path->GetLength(), 80.0f);
            EXPECT_GT(path->GetLength(), 40.0f);
        } else {
            // The limit is checked after a point has been added, so a failed path keeps its
            // points, including the one that crossed the limit.
            EXPECT_GT(path->GetLength(), 40.0f) << "the last step went past the limit";
            EXPECT_LE(PathLengthBefore(path, n - 1), 40.0f) << "and none before it";
        }
        EXPECT_EQ((Point{mover->i_x, mover->i_y}), (Point{0, 0}));
        EXPECT_EQ(mover->i_direction, 0.0f);
    }
}

// Walls all round: no step is free, the path stops growing, and the 101st step in a row that adds
// nothing ends the search: the start and 101 points where the mover stood.
TEST_F(Planners, APotentialPathThatStopsGrowingFails) {
    // Eight walls on a 3 x 3 grid with the centre left out. They touch the mover's box without
    // overlapping it, so it stands free but cannot take a step of 4 in any direction.
    std::vector<Obstacle> ring;
    for (float x : {-8.0f, 0.0f, 8.0f})
        for (float y : {-8.0f, 0.0f, 8.0f})
            if (x != 0 || y != 0) ring.push_back({x, y});
    for (bool onSpot : {true, false}) {
        SCOPED_TRACE(onSpot);
        Motion_PotentialSettings(30, 10, 3, onSpot);
        Field field(ring);
        CInstance* mover = field.Mover();
        CPath* path = Path_Find(Path_Add());
        // The factor of 10 allows a length of 1000, and a mover that never moves adds no length at
        // all, so the search can only end by the count of steps without progress.
        EXPECT_FALSE(Motion_PotentialPath(mover, path, 100, 0, 4, 10, kAll, false));
        EXPECT_EQ(path->GetCount(), 102);
        EXPECT_EQ(Points(path), std::vector<Point>(102, Point{0, 0}));
        EXPECT_EQ(mover->i_direction, 0.0f) << "the turns on the spot are undone too";
    }
}

// The built-ins read their arguments, name the calling instance and the obstacles, and answer 1 or 0.
TEST_F(Planners, TheBuiltinsPlanForTheCallingInstance) {
    LoadedPackage package("room \"rm\" {\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    auto n = [](double x) { return RValue_Number(x); };
    // The only obstacle is a plain block at 10, so a last argument of 0 lets the mover pass and 1
    // stops it. That shows whether the built-ins hand the flag on.
    Field field({{10, 0, false}});
    CInstance* mover = field.Mover();
    const RValue blocks = n(field.BlockObject()), others = n(field.OtherObject());
    const RValue path = n(Path_Add());

    struct Case {
        const char* name;
        std::vector<RValue> arguments;
        double answer;
        Point end; // where the mover stands after the call
    };
    // The answer is 1 when the goal is reached or within a step, even if it is blocked: a goal at
    // 3 with check-all gives 1 with the mover still at 0. The path forms put the mover back, so it
    // ends at the origin whether they find a path or not.
    const Case cases[] = {
        {"mp_linear_step", {n(100), n(0), n(4), n(0)}, 0, {4, 0}},
        {"mp_linear_step", {n(100), n(0), n(4), n(1)}, 0, {0, 0}},
        {"mp_linear_step", {n(3), n(0), n(4), n(1)}, 1, {0, 0}},
        {"mp_linear_step_object", {n(100), n(0), n(4), blocks}, 0, {0, 0}},
        {"mp_linear_step_object", {n(100), n(0), n(4), others}, 0, {4, 0}},
        {"mp_potential_step", {n(100), n(0), n(4), n(0)}, 0, {4, 0}},
        {"mp_potential_step", {n(100), n(0), n(4), n(1)}, 0, {0, 0}},
        {"mp_potential_step_object", {n(-3), n(0), n(4), others}, 1, {-3, 0}},
        {"mp_linear_path", {path, n(0), n(20), n(8), n(0)}, 1, {0, 0}},
        {"mp_linear_path", {path, n(20), n(0), n(8), n(1)}, 0, {0, 0}},
        {"mp_linear_path_object", {path, n(20), n(0), n(8), others}, 1, {0, 0}},
        {"mp_potential_path", {path, n(20), n(0), n(8), n(2), n(0)}, 1, {0, 0}},
        {"mp_potential_path_object", {path, n(20), n(0), n(8), n(2), others}, 1, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one mover. The facing is reset as well as the position, because a
        // potential step can only turn a limited angle away from it.
        mover->SetPosition(0, 0);
        mover->SetDirection(0);
        EXPECT_EQ(CallBuiltin(c.name, c.arguments, mover).real, c.answer);
        EXPECT_EQ((Point{mover->i_x, mover->i_y}), c.end);
    }
    // The later cases have overwritten the shared path, so it is planned again before its points
    // are read. A goal straight down would show up x and y being swapped.
    CallBuiltin("mp_linear_path", {path, n(0), n(20), n(8), n(0)}, mover);
    EXPECT_EQ(Points(Path_Find(static_cast<int32_t>(path.real))),
              (std::vector<Point>{{0, 0}, {0, 8}, {0, 16}, {0, 20}}));

    // Ten past the index of a path that was just added, so it names no path.
    const RValue none = n(Path_Add() + 10);
    const char* const pathForms[] = {"mp_linear_path", "mp_linear_path_object", "mp_potential_path",
                                     "mp_potential_path_object"};
    const char* const stepForms[] = {"mp_linear_step", "mp_linear_step_object", "mp_potential_step",
                                     "mp_potential_step_object"};
    for (const char* name : pathForms)
        EXPECT_EQ(RaisedMessage([&] { CallBuiltin(name, {none, n(20), n(0), n(8), n(2), n(0)}, mover); }),
                  "Trying to assign to a non-existing path.")
            << name;
    // The path passed here exists, so the missing instance is the only thing left to complain
    // about. The step forms get the same list and simply read the path's index as their goal's x.
    auto notAnInstance = [&](const char* name) {
        EXPECT_EQ(RaisedMessage([&] { CallBuiltin(name, {path, n(20), n(0), n(8), n(2), n(0)}, nullptr); }),
                  "current self is not an instance")
            << name;
    };
    for (const char* name : stepForms) notAnInstance(name);
    for (const char* name : pathForms) notAnInstance(name);

    // Called without an instance, since the settings belong to no mover. The zeros are raised to 1
    // just as in a direct call, and the last 0 turns off turning on the spot.
    const RValue nothing = CallBuiltin("mp_potential_settings", {n(0), n(0), n(0), n(0)});
    EXPECT_EQ(RValue_Kind(&nothing), KIND_UNDEFINED);
    EXPECT_EQ(Motion_GetPotentialSettings().maxRotation, 1.0);
    EXPECT_EQ(Motion_GetPotentialSettings().rotationStep, 1.0);
    EXPECT_EQ(Motion_GetPotentialSettings().lookAhead, 1.0);
    EXPECT_FALSE(Motion_GetPotentialSettings().rotateOnSpot);
}

} // namespace
