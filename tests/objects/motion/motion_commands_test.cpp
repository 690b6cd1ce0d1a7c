/*
 * Checks the motion commands by calling them on a real instance in a small collision world and
 * reading back its position, speed and direction. Arena builds that world. A test adds walls,
 * places the mover, may give it a motion, runs one command and compares fields such as i_x and
 * i_hspeed with worked-out values. The table-driven move, bounce and wrap tests make a new Arena
 * for each case, so no wall or speed carries over from the case before. The last test passes a
 * null self and separates the commands that raise an error from those that stay silent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "foundation/random_well512.h"
#include "objects/collision/collision_queries.h"
#include "objects/collision/collision_tree.h"
#include "objects/instances/instance.h"
#include "objects/motion/motion.h"
#include "objects/motion/motion_commands.h"
#include "rooms/room.h"
#include "script/errors/runtime_error.h"
#include "script/script_fixture.h"
#include "support/collision_world.h"

namespace {

// Sprite 0 of the collision sprites: an 8 x 8 square with its origin at the top left, so an
// instance at x covers x to x + 8 (edges that only touch do not meet).
constexpr float kSide = 8.0f;

struct Rect {
    float left, top, width, height;
};

// A room with a mover of sprite 0 and walls made of scaled squares: solid ones (in the collision
// tree, as solid instances are) and plain ones, which only the "all" moves keep clear of.
class Arena {
public:
    // The mover is created first and takes id 100001, so walls are numbered from 100002 in the
    // order they are added.
    Arena() {
        m_moverObject = m_world.AddObject("obj_mover");
        m_wallObject = m_world.AddObject("obj_wall");
        mover = m_world.Add(m_moverObject, m_nextId++, 0, 0, 0);
    }

    // The sprite is 8 pixels square, so the scale is the wanted size over 8: a rect of 8 x 300
    // gets scales 1 and 37.5. Only sizes are scaled; left and top are used directly as the
    // position because the sprite's origin is its top left corner.
    CInstance* Wall(const Rect& r, bool solid = true) {
        CInstance* wall = m_world.Add(m_wallObject, m_nextId++, 0, r.left, r.top);
        wall->SetImageXScale(r.width / kSide);
        wall->SetImageYScale(r.height / kSide);
        if (solid) {
            wall->m_instanceFlags |= INSTANCE_SOLID;
            // The solid flag is set by hand on an instance that already exists, so it is entered
            // in the tree by hand too. This comes after the scaling, when the wall has its final
            // box.
            CollisionTree_Insert(wall);
        }
        return wall;
    }

    // Sets the previous position along with the current one, so a command that steps back to the
    // previous position lands here. A test that wants the two to differ calls SetPosition
    // afterwards.
    void Place(float x, float y) {
        mover->SetPosition(x, y);
        mover->XPrevious() = x;
        mover->YPrevious() = y;
    }

    void Motion(float hspeed, float vspeed) {
        mover->SetHSpeed(hspeed);
        mover->SetVSpeed(vspeed);
    }

    CRoom& Room() { return m_world.Room(); }

    CInstance* mover;

private:
    CollisionWorld m_world;
    int32_t m_moverObject, m_wallObject;
    int32_t m_nextId = 100001;
};

const char* Name(MoveAgainst against) { return against == MoveAgainst::Solid ? "solid" : "all"; }

// A solid wall from 40 to 48 and a plain block from 20 to 28, both tall; the mover on y = 0.
constexpr float kWallLeft = 40.0f, kWallRight = 48.0f, kBlockLeft = 20.0f, kBlockRight = 28.0f;

// Both obstacles span y from -200 to 200, so a mover near y = 0 cannot slip past them over or
// under. Going right from 0, a solid move meets the wall at x = 32 (its right edge at 40), while
// an all move is already held by the block at x = 12.
void BuildCorridor(Arena& arena) {
    arena.Wall({kWallLeft, -200, kWallRight - kWallLeft, 400});
    arena.Wall({kBlockLeft, -200, kBlockRight - kBlockLeft, 400}, false);
}

TEST(MotionCommands, MoveContactStepsUpToTheLastFreePlaceWithinItsLimit) {
    struct Case {
        const char* name;
        float startX, direction, maxdist;
        MoveAgainst against;
        float expectedX;
    };
    // Distances of 0 or less stand for the 1000 pixel limit. The starts at 44 and 24 put the
    // mover's box at 44 to 52, overlapping the wall, and at 24 to 32, overlapping the block. From
    // 24, a solid move of 5 passes through the block and ends at 29.
    const Case cases[] = {
        {"solid moves pass plain instances up to the wall", 0, 0, 0, MoveAgainst::Solid, kWallLeft - kSide},
        {"all moves stop at the plain block", 0, 0, 0, MoveAgainst::All, kBlockLeft - kSide},
        {"no distance means up to 1000 pixels", 0, 180, 0, MoveAgainst::Solid, -1000},
        {"a negative distance too", 0, 180, -5, MoveAgainst::Solid, -1000},
        {"2.5 rounds to 2 (halves to even)", 0, 180, 2.5f, MoveAgainst::Solid, -2},
        {"3.5 rounds to 4", 0, 180, 3.5f, MoveAgainst::Solid, -4},
        {"the limit can end the move short of contact", 0, 0, 10, MoveAgainst::Solid, 10},
        {"starting inside a solid instance does not move", kWallLeft + 4, 180, 0, MoveAgainst::Solid, kWallLeft + 4},
        {"starting inside any instance does not move an all move", kBlockLeft + 4, 180, 0, MoveAgainst::All,
         kBlockLeft + 4},
        {"a plain instance does not hold a solid move", kBlockLeft + 4, 0, 5, MoveAgainst::Solid, kBlockLeft + 9},
        {"a direction that is not a number does not move", 0, NAN, 0, MoveAgainst::Solid, 0},
    };
    for (const Case& c : cases) {
        Arena arena;
        BuildCorridor(arena);
        arena.Place(c.startX, 0);
        Command_MoveContact(arena.mover, c.direction, c.maxdist, c.against);
        // x must match exactly, but y gets a tolerance: the sine of 180 degrees is not exactly 0
        // in floating point, so a long move to the left may drift slightly in y.
        EXPECT_EQ(arena.mover->i_x, c.expectedX) << c.name << " (" << Name(c.against) << ")";
        EXPECT_NEAR(arena.mover->i_y, 0.0f, 0.001f) << c.name;
        // The second half of the condition excuses the cases that stay put, since a mover that
        // starts inside an obstacle also ends inside it and is not free there.
        EXPECT_TRUE(Command_MoveIsFree(arena.mover, arena.mover->i_x, arena.mover->i_y, c.against) ||
                    c.expectedX == c.startX)
            << c.name << ": it ends where it is free";
    }
}

TEST(MotionCommands, MoveOutsideStepsToTheFirstFreePlaceAndStaysWhenAlreadyFree) {
    struct Case {
        const char* name;
        float startX, direction, maxdist;
        MoveAgainst against;
        float expectedX;
    };
    // From 24 the box covers 24 to 32. Going left it clears the block at x = 12, where its right
    // edge is 20; going right it clears it at x = 28. With a limit of 5 it stops at 19, still
    // overlapping the block, so no final check for a free place is made in this test.
    const Case cases[] = {
        {"starting free does not move", 0, 0, 0, MoveAgainst::All, 0},
        {"out of the block backwards", kBlockLeft + 4, 180, 0, MoveAgainst::All, kBlockLeft - kSide},
        {"out of the block forwards", kBlockLeft + 4, 0, 0, MoveAgainst::All, kBlockRight},
        {"the limit can leave it inside", kBlockLeft + 4, 180, 5, MoveAgainst::All, kBlockLeft - 1},
        {"a plain block is free for a solid move", kBlockLeft + 4, 180, 0, MoveAgainst::Solid, kBlockLeft + 4},
        {"out of the solid wall", kWallLeft + 4, 0, 0, MoveAgainst::Solid, kWallRight},
    };
    for (const Case& c : cases) {
        Arena arena;
        BuildCorridor(arena);
        arena.Place(c.startX, 0);
        Command_MoveOutside(arena.mover, c.direction, c.maxdist, c.against);
        EXPECT_EQ(arena.mover->i_x, c.expectedX) << c.name << " (" << Name(c.against) << ")";
    }
}

TEST(MotionCommands, PlainBounceReversesWhatTheNextStepWouldMeet) {
    // The mover stands at (0, 100), covering 0 to 8 across and 100 to 108 down.
    struct Case {
        const char* name;
        std::vector<Rect> walls;
        float hspeed, vspeed;
        float expectedH, expectedV;
    };
    // Moving by 4 across gives a box of 4 to 12, which meets the vertical wall at 10; moving by 4
    // down gives 104 to 112, which meets the horizontal one at 110. The corner starts at (10,
    // 110), so neither move alone reaches it and only both together do. That is why the diagonal
    // has to be tested as well as each axis.
    const Rect vertical{10, 0, 8, 300}, horizontal{-100, 110, 300, 8}, corner{10, 110, 72, 72};
    const Case cases[] = {
        {"a vertical wall reverses hspeed only", {vertical}, 4, 2, -4, 2},
        {"a horizontal wall reverses vspeed only", {horizontal}, 1, 4, 1, -4},
        {"a corner met only diagonally reverses both", {corner}, 4, 4, -4, -4},
        {"an inner corner reverses both", {vertical, horizontal}, 4, 4, -4, -4},
        {"nothing in the way changes nothing", {}, 4, 2, 4, 2},
    };
    for (const Case& c : cases) {
        Arena arena;
        for (const Rect& r : c.walls) arena.Wall(r);
        arena.Place(0, 100);
        arena.Motion(c.hspeed, c.vspeed);
        Command_MoveBounce(arena.mover, false, MoveAgainst::Solid);
        EXPECT_EQ(arena.mover->i_hspeed, c.expectedH) << c.name;
        EXPECT_EQ(arena.mover->i_vspeed, c.expectedV) << c.name;
        // A bounce from a free place changes the speeds only; the mover is not advanced by the
        // step that was tested.
        EXPECT_EQ(arena.mover->i_x, 0.0f) << c.name;
    }

    // Standing in the wall: back to the previous position first, then the bounce from there.
    Arena arena;
    arena.Wall(vertical);
    arena.Place(0, 100);
    arena.Motion(4, 0);
    // Moves the current position only, so the previous one is still 0. At 4 the box covers 4 to 12
    // and overlaps the wall at 10, which is what triggers the step back.
    arena.mover->SetPosition(4, 100);
    Command_MoveBounce(arena.mover, false, MoveAgainst::Solid);
    EXPECT_EQ(arena.mover->i_x, 0.0f);
    EXPECT_EQ(arena.mover->i_hspeed, -4.0f);

    // An all bounce is held by a plain wall that a solid bounce ignores.
    Arena plain;
    plain.Wall(vertical, false);
    plain.Place(0, 100);
    plain.Motion(4, 0);
    // The solid bounce must come first: it leaves hspeed at 4, so the all bounce after it starts
    // from the same motion and its reversal can be told apart.
    Command_MoveBounce(plain.mover, false, MoveAgainst::Solid);
    EXPECT_EQ(plain.mover->i_hspeed, 4.0f);
    Command_MoveBounce(plain.mover, false, MoveAgainst::All);
    EXPECT_EQ(plain.mover->i_hspeed, -4.0f);
}

TEST(MotionCommands, AdvancedBounceMirrorsTheHeadingBetweenTheNearestFreeDirections) {
    // A wall 3 pixels right of the mover, tested at speed 5: headings within about 53 degrees of
    // straight right are blocked, so the free directions nearest to the heading in 10 degree turns
    // are -60 and 60, and the heading mirrors about the wall.
    struct Case {
        const char* name;
        bool wall;
        float direction;
        float expected;
    };
    // A heading a moves the right edge to 8 + 5 cos a, which passes the wall's left side at 11
    // while cos a is above 0.6, hence the 53 degrees. Mirrored about the upright wall, a heading
    // becomes 180 minus itself: 30 gives 150, and 330 gives -150, which is 210.
    const Case cases[] = {
        {"straight at the wall comes straight back", true, 0, 180},
        {"at 30 degrees leaves at 150", true, 30, 150},
        {"at -30 (330) leaves at 210", true, 330, 210},
        {"nothing within reach leaves the heading as it is", false, 37, 37},
    };
    for (const Case& c : cases) {
        Arena arena;
        if (c.wall) arena.Wall({11, 0, 8, 300});
        arena.Place(0, 100);
        arena.mover->SetDirection(c.direction);
        arena.mover->SetSpeed(5);
        Command_MoveBounce(arena.mover, true, MoveAgainst::Solid);
        // The heading comes out of angle arithmetic and gets a small tolerance, while the speed
        // must be exactly the 5 that went in: a bounce turns the motion without slowing it.
        EXPECT_NEAR(arena.mover->i_direction, c.expected, 1e-4f) << c.name;
        EXPECT_EQ(arena.mover->i_speed, 5.0f) << c.name;
    }
}

TEST(MotionCommands, WrapMovesAcrossTheRoomOncePastTheMargin) {
    // A wrap shifts by the room size plus the margin on both sides, and only once the position is
    // past the margin. With margin 10, -11 becomes -11 + 640 + 20 = 649 and 655 becomes 655 - 660
    // = -5, while -5 stays. Exactly 640 is not past the edge and stays as well. An axis that is
    // not asked for is left alone, however far out it is.
    struct Case {
        float x, y;
        bool horizontal, vertical;
        float margin;
        float expectedX, expectedY;
    };
    // The room is 640 x 480.
    const Case cases[] = {
        {-1, 5, true, false, 0, 639, 5},    {641, 5, true, false, 0, 1, 5},     {-5, 5, true, false, 10, -5, 5},
        {-11, 5, true, false, 10, 649, 5},  {655, 5, true, false, 10, -5, 5},   {5, -1, false, true, 0, 5, 479},
        {-1, -1, false, true, 0, -1, 479},  {700, 500, true, true, 0, 60, 20},  {640, 480, true, true, 0, 640, 480},
    };
    for (const Case& c : cases) {
        Arena arena;
        // The expected positions are worked out for this width, so a change of the default room
        // stops the test here instead of failing each case with a confusing number.
        ASSERT_EQ(arena.Room().m_width, 640);
        arena.Place(c.x, c.y);
        Command_MoveWrap(arena.mover, c.horizontal, c.vertical, c.margin);
        EXPECT_EQ(arena.mover->i_x, c.expectedX) << c.x << ", " << c.y << " margin " << c.margin;
        EXPECT_EQ(arena.mover->i_y, c.expectedY) << c.x << ", " << c.y << " margin " << c.margin;
    }
}

TEST(MotionCommands, SnapRoundsHalvesToEvenAndPlaceSnappedAllowsAThousandth) {
    struct SnapCase {
        float x, y, hsnap, vsnap, expectedX, expectedY;
    };
    // The position is divided by the snap, rounded and multiplied back: 8 / 16 = 0.5 goes to 0, 24
    // / 16 = 1.5 to 2 and so 32, 40 / 16 = 2.5 to 2 and again 32, and -24 / 16 = -1.5 to -2 and so
    // -32. A snap of 0 or less leaves its axis as it is.
    for (const SnapCase& c : {SnapCase{8, 24, 16, 16, 0, 32}, SnapCase{40, 7, 16, 0, 32, 7},
                              SnapCase{13, 13, 0, 5, 13, 15}, SnapCase{13, 13, -4, -4, 13, 13},
                              SnapCase{-24, 0, 16, 16, -32, 0}, SnapCase{7.5f, 2.25f, 0.5f, 0.5f, 7.5f, 2.0f}}) {
        Arena arena;
        arena.Place(c.x, c.y);
        Command_MoveSnap(arena.mover, c.hsnap, c.vsnap);
        EXPECT_EQ(arena.mover->i_x, c.expectedX) << c.x << " by " << c.hsnap;
        EXPECT_EQ(arena.mover->i_y, c.expectedY) << c.y << " by " << c.vsnap;
    }

    struct SnappedCase {
        float x, y;
        double hsnap, vsnap;
        bool expected;
    };
    // The allowance is in pixels, not a share of the cell: 32.0005 is off by 0.0005 and passes,
    // 32.002 is off by 0.002 and fails, though that is only 0.000125 of a cell of 16. An axis with
    // a snap of 0 or less counts as snapped, which is why 33 passes there.
    for (const SnappedCase& c : {SnappedCase{0.3f, 0.3f, 0, 0, true}, SnappedCase{32, 48, 16, 16, true},
                                 SnappedCase{33, 48, 16, 16, false}, SnappedCase{32, 47, 16, 16, false},
                                 SnappedCase{32.0005f, 48, 16, 16, true}, SnappedCase{32.002f, 48, 16, 16, false},
                                 SnappedCase{33, 48, 0, 16, true}, SnappedCase{33, 48, -16, 16, true}}) {
        Arena arena;
        arena.Place(c.x, c.y);
        EXPECT_EQ(Command_PlaceSnapped(arena.mover, c.hsnap, c.vsnap), c.expected)
            << c.x << ", " << c.y << " by " << c.hsnap << ", " << c.vsnap;
    }
}

TEST(MotionCommands, RandomPlacementKeepsTheBoxInsideTheRoomOnFreeSnappedPlaces) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        Arena arena;
        arena.Room().m_width = 64;
        arena.Room().m_height = 48;
        arena.Wall({0, 0, 32, 48}); // the left half is solid
        // The start lies outside the 64 x 48 room, so an x that is still 200 can only mean that no
        // place was taken.
        arena.Place(200, 200);
        // The checks below hold for whatever numbers the generator gives; the seed makes a failing
        // run repeatable, and the messages name it.
        Random_SetSeed(seed);
        Command_MoveRandom(arena.mover, 8, 4);
        const float x = arena.mover->i_x, y = arena.mover->i_y;
        ASSERT_NE(x, 200.0f) << "seed " << seed << ": half the room is free";
        EXPECT_EQ(std::fmod(x, 8.0f), 0.0f) << "seed " << seed;
        EXPECT_EQ(std::fmod(y, 4.0f), 0.0f) << "seed " << seed;
        EXPECT_GE(x, 32.0f) << "seed " << seed;
        // The whole box must fit, not just the origin: with steps of 8 the free columns are 32,
        // 40, 48 and 56, and 56 + 8 just reaches the room's right edge.
        EXPECT_LE(x + kSide, 64.0f) << "seed " << seed;
        EXPECT_GE(y, 0.0f) << "seed " << seed;
        EXPECT_LE(y + kSide, 48.0f) << "seed " << seed;
        EXPECT_TRUE(Command_PlaceFree(arena.mover, x, y)) << "seed " << seed;
    }

    // Without a sprite the origin itself stays in the room.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        Arena arena;
        arena.Room().m_width = 5;
        arena.Room().m_height = 3;
        // The 8 pixel box would not fit a room of 5 x 3. With no sprite only the origin counts, so
        // x runs from 0 to 4 and y from 0 to 2.
        arena.mover->SetSpriteIndex(-1);
        arena.Place(200, 200);
        Random_SetSeed(seed);
        Command_MoveRandom(arena.mover, 0, 0);
        EXPECT_GE(arena.mover->i_x, 0.0f);
        EXPECT_LT(arena.mover->i_x, 5.0f);
        EXPECT_GE(arena.mover->i_y, 0.0f);
        EXPECT_LT(arena.mover->i_y, 3.0f);
        EXPECT_EQ(arena.mover->i_x, std::floor(arena.mover->i_x));
    }

    // A room with no room left: after 100 tries the instance stays where it was.
    Arena full;
    full.Room().m_width = 64;
    full.Room().m_height = 64;
    // Covers -10 to 90 both ways, more than the whole room, so each place that can be tried is
    // blocked.
    full.Wall({-10, -10, 100, 100});
    full.Place(3, 5);
    Random_SetSeed(7);
    Command_MoveRandom(full.mover, 0, 0);
    EXPECT_EQ(full.mover->i_x, 3.0f);
    EXPECT_EQ(full.mover->i_y, 5.0f);
}

TEST(MotionCommands, MotionIsSetThroughTheSettersInSinglePrecision) {
    Arena arena;
    CInstance* m = arena.mover;
    // 450 - 360 = 90 points straight up, which is a negative vspeed because y grows downwards.
    // Below, -90 becomes 270 and gives a positive one.
    Command_MotionSet(m, 450, 3);
    EXPECT_EQ(m->i_direction, 90.0f) << "taken modulo 360";
    EXPECT_EQ(m->i_speed, 3.0f);
    EXPECT_EQ(m->i_hspeed, 0.0f);
    EXPECT_EQ(m->i_vspeed, -3.0f);
    Command_MotionSet(m, -90, 2);
    EXPECT_EQ(m->i_direction, 270.0f);
    EXPECT_EQ(m->i_vspeed, 2.0f);

    // Added from rest straight up: the single-precision cosine of the single-precision right
    // angle is not 0, so hspeed keeps a trace of it (double arithmetic would leave about 6e-17).
    Command_MotionSet(m, 0, 0);
    Command_MotionAdd(m, 90, 1);
    // Repeats the conversion in floats so that the comparison can be exact. The float nearest to a
    // right angle is off by about 4e-8, and its cosine is of that size, which the bounds below
    // allow for.
    const float rightAngle = 90.0f * kMotionPi / 180.0f;
    EXPECT_EQ(m->i_hspeed, std::cos(rightAngle));
    EXPECT_NE(m->i_hspeed, 0.0f);
    EXPECT_LT(std::fabs(m->i_hspeed), 1e-7f);
    EXPECT_EQ(m->i_vspeed, -1.0f);
    EXPECT_EQ(m->i_direction, 90.0f) << "direction and speed are recomputed and snapped";
    EXPECT_EQ(m->i_speed, 1.0f);
    // One pixel up plus one to the right is (1, -1), a heading of 45. The trace left in hspeed
    // does not show in the direction.
    Command_MotionAdd(m, 0, 1);
    EXPECT_EQ(m->i_direction, 45.0f);

    // Towards a point: hspeed and vspeed point there, then the speed is set.
    arena.Place(10, 10);
    // From (10, 10) the way to go is (30, 40), of length 50; scaled to a speed of 10 it gives 6
    // and 8.
    Command_MoveTowardsPoint(m, 40, 50, 10);
    EXPECT_EQ(m->i_hspeed, 6.0f);
    EXPECT_EQ(m->i_vspeed, 8.0f);
    EXPECT_EQ(m->i_speed, 10.0f);
}

TEST(MotionCommands, DistancesAreMeasuredFromTheCallersBox) {
    Arena arena;
    arena.Place(10, 10); // box 10 to 18 both ways
    struct Case {
        float x, y;
        double expected;
    };
    // Each axis contributes its gap to the box, 0 when the point lies within its range. For (7,
    // 22) the gaps are 10 - 7 = 3 and 22 - 18 = 4, so the distance is 5. A point on the far edge,
    // 18, counts as touching.
    for (const Case& c : {Case{12, 12, 0}, Case{5, 12, 5}, Case{25, 12, 7}, Case{12, 0, 10}, Case{7, 22, 5},
                          Case{18, 18, 0}}) {
        EXPECT_DOUBLE_EQ(Command_DistanceToPoint(arena.mover, c.x, c.y), c.expected) << c.x << ", " << c.y;
    }

    // The nearest live instance of the target other than the caller, by box gaps.
    EXPECT_EQ(Command_DistanceToObject(arena.mover, nullptr, -3), 1000000.0) << "nothing but the caller";
    // The gap to this one is 30 - 18 = 12 across, and to the next 24 - 18 = 6 down. Both are
    // plain, since the distance does not depend on being solid.
    CInstance* near = arena.Wall({30, 10, 8, 8}, false);
    CInstance* nearer = arena.Wall({10, 24, 8, 8}, false);
    EXPECT_DOUBLE_EQ(Command_DistanceToObject(arena.mover, nullptr, -3), 6.0);
    EXPECT_DOUBLE_EQ(Command_DistanceToObject(arena.mover, nullptr, near->i_id), 12.0);
    EXPECT_DOUBLE_EQ(Command_DistanceToObject(arena.mover, nearer, -2), 6.0) << "other";
    EXPECT_EQ(Command_DistanceToObject(arena.mover, nullptr, -1), 1000000.0) << "self is never its own neighbour";
    nearer->Deactivate();
    EXPECT_DOUBLE_EQ(Command_DistanceToObject(arena.mover, nullptr, -3), 12.0) << "a deactivated one is not there";
    // Brought back so that the last answer is due to the unknown target alone and not to a missing
    // neighbour.
    nearer->Activate();
    EXPECT_EQ(Command_DistanceToObject(arena.mover, nullptr, 99), 1000000.0) << "no such object";
}

TEST(MotionCommands, ASelfThatIsNotAnInstanceIsAnErrorForMovesAndPlaceTests) {
    Arena arena;
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"move_snap", [] { Command_MoveSnap(nullptr, 16, 16); }},
        {"move_wrap", [] { Command_MoveWrap(nullptr, true, true, 0); }},
        {"move_random", [] { Command_MoveRandom(nullptr, 0, 0); }},
        {"move_towards_point", [] { Command_MoveTowardsPoint(nullptr, 1, 1, 1); }},
        {"move_contact", [] { Command_MoveContact(nullptr, 0, 0, MoveAgainst::Solid); }},
        {"move_outside", [] { Command_MoveOutside(nullptr, 0, 0, MoveAgainst::All); }},
        {"move_bounce", [] { Command_MoveBounce(nullptr, true, MoveAgainst::Solid); }},
        {"place_snapped", [] { Command_PlaceSnapped(nullptr, 1, 1); }},
        {"place_free", [] { Command_PlaceFree(nullptr, 0, 0); }},
    };
    for (const auto& [name, call] : calls) EXPECT_EQ(RaisedMessage(call), "current self is not an instance") << name;

    // While errors are captured the place tests answer free, empty, not meeting, not snapped.
    ErrorCaptureScope capture;
    EXPECT_TRUE(Command_PlaceFree(nullptr, 0, 0));
    EXPECT_TRUE(Command_PlaceEmpty(nullptr, 0, 0, -3));
    // The target comes first here, while Command_PlaceEmpty takes it last.
    EXPECT_FALSE(Command_PlaceMeeting(nullptr, -3, 0, 0));
    EXPECT_FALSE(Command_PlaceSnapped(nullptr, 1, 1));
    EXPECT_TRUE(capture.Failed());

    // The motion setters and distances have nothing to act on and say nothing.
    ErrorPendingFlag = false;
    Command_MotionSet(nullptr, 0, 1);
    Command_MotionAdd(nullptr, 0, 1);
    EXPECT_EQ(Command_DistanceToPoint(nullptr, 0, 0), 1000000.0);
    EXPECT_EQ(Command_DistanceToObject(nullptr, nullptr, -3), 1000000.0);
    EXPECT_FALSE(capture.Failed());
}

} // namespace
