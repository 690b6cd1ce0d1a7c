/*
 * Checks how an instance's bounding box is computed and renewed, and how instances are tested
 * against points, rectangles, ellipses, lines and each other. Tests put sprites of known size into
 * a room at chosen positions and compare the results with sides worked out by hand. Many run under
 * explicit collision rules: the current ones, where a box ends one past its last pixel, or the
 * legacy ones, where it ends on that pixel. A box is cached behind a dirty flag, so a test that
 * switches rules must set that flag itself. The last test calls the separating axis functions
 * directly, without instances.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "game/start/game_options.h"
#include "objects/collision/bounding_box.h"
#include "objects/collision/separating_axis.h"
#include "objects/instances/instance.h"
#include "rooms/room.h"
#include "script/builtins/builtin_variables.h"
#include "support/engine_variables.h"
#include "support/instance_fixture.h"
#include "support/legacy_collision_rules.h"
#include "support/scope_end.h"
#include "support/test_sprites.h"

namespace {

// Brings the box up to date and returns it as left, top, right, bottom. The update also clears the
// dirty flag, so tests use this both to read a box and to start from a clean one.
std::vector<float> Box(CInstance* instance) {
    Instance_UpdateBoundingBox(instance);
    return {instance->i_bbox[0], instance->i_bbox[1], instance->i_bbox[2], instance->i_bbox[3]};
}

CInstance* Place(InstanceFixture& world, int32_t object, int32_t id, int32_t sprite, float x, float y) {
    CInstance* instance = world.AddInstance(object, id);
    instance->SetSpriteIndex(sprite);
    instance->SetPosition(x, y);
    return instance;
}

TEST(BoundingBoxes, FollowTheSpritesBoxOriginAndScaleInBothModes) {
    TestSprites sprites;
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_box");
    // The arguments are width, height, the box's left, top, right and bottom pixel, and the
    // origin. At (100, 50) with origin (8, 8) the left side is 100 - 8 = 92 and the right side 92
    // + 16 = 108, or 107 under the legacy rules. The origin is the centre, so mirroring swaps the
    // two sides and leaves the box as it was.
    const int32_t square = sprites.AddBox(16, 16, 0, 0, 15, 15, 8, 8);
    CInstance* plain = Place(world, object, 100001, square, 100, 50);
    CInstance* mirrored = Place(world, object, 100002, square, 100, 50);
    mirrored->SetImageXScale(-1.0f);
    struct Case {
        bool legacy;
        std::vector<float> expected;
    };
    for (const Case& c : {Case{false, {92, 42, 108, 58}}, Case{true, {92, 42, 107, 57}}}) {
        LegacyRules rules(c.legacy);
        for (CInstance* instance : {plain, mirrored}) {
            // The second round reuses the same instances under other rules without moving them, so
            // without this flag the box of the first round would be read again.
            instance->m_instanceFlags |= INSTANCE_BBOX_DIRTY;
            EXPECT_EQ(Box(instance), c.expected) << "legacy " << c.legacy << ", x scale " << instance->i_imagescalex;
            EXPECT_EQ(instance->m_instanceFlags & INSTANCE_BBOX_DIRTY, 0u);
            EXPECT_EQ(instance->m_instanceFlags & INSTANCE_PRECISE_COLLISION, 0u) << "the sprite is not precise";
        }
    }
}

TEST(BoundingBoxes, ATurnedInstanceTakesTheHullOfItsTurnedRectangle) {
    TestSprites sprites;
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_turned");
    const int32_t bar = sprites.AddBox(32, 16, 0, 0, 31, 15, 0, 0);
    CInstance* instance = Place(world, object, 100001, bar, 100, 50);
    // A quarter turn counterclockwise about the origin sends the 32 pixel width upwards and the 16
    // pixel height to the right. The box becomes 100 to 116 across and 50 - 32 = 18 to 50 down.
    instance->SetImageAngle(90.0f);
    {
        LegacyRules rules(false);
        const std::vector<float> box = Box(instance);
        // Compared with a tolerance because the sine and cosine of the angle are not exact in
        // floating point.
        EXPECT_NEAR(box[0], 100.0f, 0.001f);
        EXPECT_NEAR(box[1], 18.0f, 0.001f);
        EXPECT_NEAR(box[2], 116.0f, 0.001f);
        EXPECT_NEAR(box[3], 50.0f, 0.001f);
    }
    LegacyRules rules(true);
    instance->m_instanceFlags |= INSTANCE_BBOX_DIRTY;
    EXPECT_EQ(Box(instance), (std::vector<float>{100, 18, 115, 49}));
}

TEST(BoundingBoxes, AnInstanceWithoutShapeIsAPointThatNeverCollides) {
    TestSprites sprites;
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_none");
    CInstance* instance = Place(world, object, 100001, -1, 30, 40);
    // This box spans 26 to 34 and 36 to 44 and so surrounds the point (30, 40). The misses below
    // therefore come from the missing shape and not from the distance.
    CInstance* other = Place(world, object, 100002, sprites.AddBox(8, 8, 0, 0, 7, 7, 0, 0), 26, 36);
    EXPECT_EQ(Box(instance), (std::vector<float>{30, 40, 30, 40}));
    EXPECT_FALSE(instance->CollidesWithPoint(30, 40, false));
    EXPECT_FALSE(instance->CollidesWithRectangle(0, 0, 100, 100, false));
    EXPECT_FALSE(Collision_Instance(instance, other, true));
    EXPECT_FALSE(Collision_Instance(other, instance, true));
}

TEST(BoundingBoxes, ASpriteChangeMarksTheBoxesOfItsInstancesInTheRoom) {
    TestSprites sprites;
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_changed");
    const int32_t first = sprites.AddBox(8, 8, 0, 0, 7, 7, 0, 0);
    const int32_t second = sprites.AddBox(8, 8, 0, 0, 7, 7, 0, 0);
    CInstance* active = Place(world, object, 100001, first, 0, 0);
    CInstance* asleep = Place(world, object, 100002, first, 0, 0);
    CInstance* other = Place(world, object, 100003, second, 0, 0);
    // Applying the activation moves this instance to the room's inactive list, so the sprite
    // change has to look there as well as among the active ones.
    asleep->SetDeactivated(true);
    world.Room().ApplyActivation(asleep);
    ASSERT_EQ(world.Room().m_inactive.first, asleep);
    // Computing the boxes clears the dirty flags, so a flag found set later was set after this
    // point.
    for (CInstance* instance : {active, asleep, other}) Box(instance);
    // Written straight into the sprite's data, which tells no instance about it;
    // Instances_SpriteChanged does that. The new right pixel 5 gives the side 6 that is expected
    // at the end.
    Sprite_Data(first)->m_bbox = SpriteBox{2, 2, 5, 5};
    Instances_SpriteChanged(first);
    asleep->SetDeactivated(false);
    world.Room().ApplyActivation(asleep);
    EXPECT_NE(active->m_instanceFlags & INSTANCE_BBOX_DIRTY, 0u);
    EXPECT_NE(asleep->m_instanceFlags & INSTANCE_BBOX_DIRTY, 0u);
    EXPECT_EQ(other->m_instanceFlags & INSTANCE_BBOX_DIRTY, 0u);
    EXPECT_EQ(Box(active), (std::vector<float>{2, 2, 6, 6}));
}

// Each built-in variable a box is made from, written as a script writes it, leaves the box that
// bbox_left, bbox_top, bbox_right and bbox_bottom read as an instance given the same value afresh
// has it.
TEST(BoundingBoxes, EveryVariableTheBoxIsMadeFromRenewsIt) {
    TestSprites sprites;
    EngineVariables_Register();
    // Declared before the world, so it is destroyed after it and the variables stay registered as
    // long as the instances' fixture exists.
    AtScopeEnd forget(EngineVariables_Forget);
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_written");
    // The origin is off the centre of the box on purpose. From the origin the box reaches from -3
    // to 10, and an x scale of -1.5 turns that into -15 to 4.5, so mirroring changes the sides.
    const int32_t first = sprites.AddBox(16, 8, 1, 2, 13, 6, 4, 3);
    const int32_t second = sprites.AddBox(24, 20, 0, 5, 21, 19, 12, 10);
    auto write = [](CInstance* instance, const char* name, double number) {
        RValue value{};
        RValue_SetReal(&value, number);
        ASSERT_TRUE(BuiltinVariable_Set(instance, BuiltinVariable_Find(name), ARRAY_INDEX_NONE, &value)) << name;
    };
    // Unlike the writer above, this returns a value, and a gtest ASSERT can only be used where the
    // function returns void. That is why it checks with EXPECT.
    auto bbox = [](CInstance* instance) {
        std::vector<double> sides;
        for (const char* name : {"bbox_left", "bbox_top", "bbox_right", "bbox_bottom"}) {
            RValue value{};
            RValue_InitUndefined(&value);
            EXPECT_TRUE(BuiltinVariable_Get(instance, BuiltinVariable_Find(name), ARRAY_INDEX_NONE, &value)) << name;
            sides.push_back(value.real);
        }
        return sides;
    };
    // Every instance starts with the first sprite, no mask, at (50, 40), unscaled and unturned.
    auto place = [&](int32_t id) {
        CInstance* instance = world.AddInstance(object, id);
        instance->SetSpriteIndex(first);
        instance->SetPosition(50, 40);
        return instance;
    };
    struct Case {
        const char* name;
        double value;
    };
    // Held as a double because a braced initializer does not accept a narrowing conversion from a
    // non-constant int32_t.
    const double other = second;
    const Case cases[] = {
        {"x", 130.5},        {"y", -12},           {"image_xscale", -1.5},   {"image_yscale", 2.5},
        {"image_angle", 30}, {"sprite_index", other}, {"sprite_index", -1}, {"mask_index", other},
    };
    int32_t id = 100001;
    for (const Case& c : cases) {
        CInstance* written = place(id++);
        // Reading the box first makes it current. If the write then failed to mark it, the old
        // sides would be returned, while the fresh instance is written before its box is read for
        // the first time.
        const std::vector<double> before = bbox(written);
        write(written, c.name, c.value);
        CInstance* fresh = place(id++);
        write(fresh, c.name, c.value);
        // Guards the comparison below: if the value did not move the box, a stale box would pass
        // unnoticed.
        ASSERT_NE(bbox(fresh), before) << c.name << " = " << c.value << " moves the box";
        EXPECT_EQ(bbox(written), bbox(fresh)) << c.name << " = " << c.value;
    }
}

TEST(InstanceCollisions, BoxesThatShareAnEdgeMeetOnlyUnderTheLegacyRules) {
    TestSprites sprites;
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_block");
    const int32_t block = sprites.AddBox(16, 16, 0, 0, 15, 15, 0, 0);
    CInstance* a = Place(world, object, 100001, block, 0, 0);
    CInstance* b = Place(world, object, 100002, block, 16, 0);
    {
        LegacyRules rules(false);
        // The boxes are 0 to 16 and 16 to 32. Moved to 15 they share one column; at 15.6 the
        // overlap runs from 15.6 to 16, and both ends round to 16.
        EXPECT_FALSE(Collision_Instance(a, b, true)) << "sharing the edge x = 16";
        b->SetPosition(15, 0);
        EXPECT_TRUE(Collision_Instance(a, b, true)) << "one column over each other";
        b->SetPosition(15.6f, 0);
        EXPECT_FALSE(Collision_Instance(a, b, true)) << "an overlap that rounds to no column";
    }
    LegacyRules rules(true);
    // Instance a is not moved again, so its box of 0 to 16 from the block above would otherwise
    // remain in use. Instance b gets a new box from SetPosition.
    a->m_instanceFlags |= INSTANCE_BBOX_DIRTY; // the game's rules never change while boxes stand
    b->SetPosition(16, 0);
    EXPECT_FALSE(Collision_Instance(a, b, true)) << "legacy boxes (0..15) and (16..31) do not overlap";
    b->SetPosition(15, 0);
    EXPECT_TRUE(Collision_Instance(a, b, true)) << "one pixel column shared";
    EXPECT_FALSE(Collision_Instance(a, a, true)) << "an instance does not meet itself";
    b->m_instanceFlags |= INSTANCE_DESTROYED;
    EXPECT_FALSE(Collision_Instance(a, b, true));
    // At x = 15 the box of b covers this point, so only the destroyed flag can explain the miss.
    EXPECT_FALSE(b->CollidesWithPoint(20, 5, false)) << "a destroyed instance never collides";
}

// Two sprites whose only solid pixel is the middle one: their boxes overlap at every placement
// tried, and they meet at exactly one of them.
TEST(InstanceCollisions, PreciseMasksMeetExactlyWhereTheirSolidPixelsOverlap) {
    TestSprites sprites;
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_precise");
    const std::vector<std::string> dot = {"........", "........", "........", "........",
                                          "....#...", "........", "........", "........"};
    const int32_t first = sprites.Add(dot);
    const int32_t second = sprites.Add(dot);
    for (const bool legacy : {false, true}) {
        LegacyRules rules(legacy);
        // The instances of the first round stay in the world, so the second round needs ids of its
        // own.
        CInstance* a = Place(world, object, legacy ? 100011 : 100001, first, 20, 20);
        CInstance* b = Place(world, object, legacy ? 100012 : 100002, second, 0, 0);
        Box(a);
        ASSERT_NE(a->m_instanceFlags & INSTANCE_PRECISE_COLLISION, 0u);
        for (int dx = -3; dx <= 3; ++dx)
            for (int dy = -3; dy <= 3; ++dy) {
                b->SetPosition(static_cast<float>(20 + dx), static_cast<float>(20 + dy));
                const std::vector<float> boxA = Box(a), boxB = Box(b);
                // With the boxes known to overlap strictly at this offset, a miss below must have
                // been decided by the masks. The offsets go up to 3 and the sprites are 8 wide, so
                // this holds for the whole grid.
                ASSERT_TRUE(boxA[0] < boxB[2] && boxB[0] < boxA[2] && boxA[1] < boxB[3] && boxB[1] < boxA[3]);
                EXPECT_EQ(Collision_Instance(a, b, true), dx == 0 && dy == 0)
                    << "legacy " << legacy << ", B off by (" << dx << ", " << dy << ")";
                EXPECT_EQ(Collision_Instance(b, a, true), dx == 0 && dy == 0) << "the same either way round";
            }
        // A's solid pixel is (24, 24): the shape tests ask the mask only when told to be precise.
        EXPECT_TRUE(a->CollidesWithRectangle(20, 20, 23, 27, false)) << "the box alone";
        // The rectangle ends at column 23, one short of the solid pixel. It covers part of the box
        // but nothing solid.
        EXPECT_FALSE(a->CollidesWithRectangle(20, 20, 23, 27, true));
        EXPECT_TRUE(a->CollidesWithRectangle(23, 23, 25, 25, true));
        EXPECT_TRUE(a->CollidesWithPoint(24, 24, true));
        EXPECT_FALSE(a->CollidesWithPoint(23, 24, true));
        EXPECT_TRUE(a->CollidesWithPoint(23, 24, false));
        EXPECT_TRUE(a->CollidesWithLine(18, 24, 40, 24, true));
        // One row below the solid pixel: the line crosses the box but passes through empty pixels.
        EXPECT_FALSE(a->CollidesWithLine(18, 25, 40, 25, true));
        EXPECT_TRUE(a->CollidesWithEllipse(22, 22, 26, 26, true));
        // This ellipse lies over the box's corner and ends at 23, short of the solid pixel, while
        // the one before it is centred on that pixel.
        EXPECT_FALSE(a->CollidesWithEllipse(20, 20, 23, 23, true));
    }
}

TEST(InstanceCollisions, PointRectangleEllipseAndLineTestsOfTheBox) {
    TestSprites sprites;
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_shapes");
    LegacyRules rules(false);
    // The box is 0 to 16 on both axes, and the cases below are measured against its corner at (16,
    // 16).
    CInstance* a = Place(world, object, 100001, sprites.AddBox(16, 16, 0, 0, 15, 15, 0, 0), 0, 0);
    struct Case {
        const char* what;
        bool (CInstance::*test)(float, float, float, float, bool);
        float x1, y1, x2, y2;
        bool meets;
    };
    // The first ellipse has its centre at 27.5 and a radius of 12.5; the corner is about 16.3
    // away, so it misses. The second has its centre at 25 and a radius of 15, and the corner at
    // about 12.7 lies inside. The line from (-100, -50) to (100, 50) has y from 0 to 8 within the
    // box's columns, so it meets the box although its ends are far outside.
    const Case cases[] = {
        {"rectangle over the corner", &CInstance::CollidesWithRectangle, 10, 10, 30, 30, true},
        {"rectangle starting at the right edge", &CInstance::CollidesWithRectangle, 16, 0, 30, 10, false},
        {"rectangle whose overlap rounds to nothing", &CInstance::CollidesWithRectangle, 15.6f, 0, 30, 10, false},
        {"rectangle given the wrong way round", &CInstance::CollidesWithRectangle, 30, 30, 10, 10, true},
        {"ellipse whose curve misses the corner", &CInstance::CollidesWithEllipse, 15, 15, 40, 40, false},
        {"ellipse that takes the corner in", &CInstance::CollidesWithEllipse, 10, 10, 40, 40, true},
        {"ellipse whose centre row crosses the box", &CInstance::CollidesWithEllipse, 14, 0, 40, 16, true},
        {"flat ellipse: a rectangle with no whole row", &CInstance::CollidesWithEllipse, 10, 5, 40, 5.2f, false},
        {"line above the box", &CInstance::CollidesWithLine, -10, -5, 30, -1, false},
        {"line below the box", &CInstance::CollidesWithLine, -10, 16, 30, 20, false},
        {"line across the box", &CInstance::CollidesWithLine, -10, -5, 30, 20, true},
        {"line clipped to the box's columns", &CInstance::CollidesWithLine, -100, -50, 100, 50, true},
        {"steep line past the left edge", &CInstance::CollidesWithLine, -10, 30, -1, -30, false},
    };
    // The shape test is held as a pointer to a member function, so one loop can run the different
    // kinds with the same four coordinates.
    for (const Case& c : cases) EXPECT_EQ((a->*c.test)(c.x1, c.y1, c.x2, c.y2, true), c.meets) << c.what;
    EXPECT_TRUE(a->CollidesWithPoint(0, 0, true)) << "the left and top edges are in";
    EXPECT_FALSE(a->CollidesWithPoint(16, 5, true)) << "the right edge is out";
    EXPECT_FALSE(a->CollidesWithPoint(5, -0.01f, true));
}

TEST(InstanceCollisions, RotatedRectanglesAreTestedOnTheirOwnAxes) {
    TestSprites sprites;
    InstanceFixture world;
    const int32_t object = world.AddObject("obj_rotated");
    LegacyRules rules(false);
    // The two sprites differ only in the last argument. With true the instance is tested as its
    // turned square, with false as the upright box around it.
    const int32_t turned = sprites.AddBox(20, 20, 0, 0, 19, 19, 10, 10, true);
    const int32_t upright = sprites.AddBox(20, 20, 0, 0, 19, 19, 10, 10, false);
    CInstance* a = Place(world, object, 100001, turned, 100, 100);
    CInstance* b = Place(world, object, 100002, upright, 100, 100);
    a->SetImageAngle(45.0f);
    b->SetImageAngle(45.0f);
    // The corner of the hull is outside the turned square, inside its box.
    EXPECT_TRUE(b->CollidesWithPoint(88, 88, false));
    // Turned by 45 degrees, the square's sides are 10 from its centre, while its hull reaches
    // about 14.1 and so starts at 85.9. The point (88, 88) lies about 17 from the centre, straight
    // out across a side: inside the hull but outside the square.
    EXPECT_FALSE(a->CollidesWithPoint(88, 88, false));
    EXPECT_TRUE(a->CollidesWithPoint(100, 100, false));
    EXPECT_FALSE(a->CollidesWithRectangle(80, 80, 88, 88, false));
    EXPECT_TRUE(b->CollidesWithRectangle(80, 80, 88, 88, false));
    EXPECT_FALSE(a->CollidesWithLine(80, 89, 89, 80, false));
    EXPECT_TRUE(a->CollidesWithLine(80, 100, 120, 100, false));
    EXPECT_FALSE(a->CollidesWithEllipse(80, 80, 88, 88, false));
    // Two turned squares whose hulls overlap at their corners while the squares stay apart.
    CInstance* c = Place(world, object, 100003, turned, 124, 124);
    c->SetImageAngle(45.0f);
    // The hulls overlap between about 109.9 and 114.1, but the centres are about 33.9 apart along
    // the diagonal, and two half sides add up to 20. At (110, 110) the distance is about 14.1, so
    // the squares meet.
    EXPECT_FALSE(Collision_Instance(a, c, true));
    c->SetPosition(110, 110);
    EXPECT_TRUE(Collision_Instance(a, c, true));
}

TEST(SeparatingAxes, TouchingCountsAsApart) {
    // The corners are listed in order around the box, so neighbouring entries form its edges. Box
    // b starts where a ends, at 10, and c starts one earlier, at 9.
    const OrientedBox a{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
    const OrientedBox b{{{10, 0}, {20, 0}, {20, 10}, {10, 10}}};
    const OrientedBox c{{{9, 0}, {20, 0}, {20, 10}, {9, 10}}};
    EXPECT_FALSE(SeparatingAxis_BoxBox(a, b));
    EXPECT_TRUE(SeparatingAxis_BoxBox(a, c));
    EXPECT_FALSE(SeparatingAxis_BoxPoint(a, 10, 5)) << "a point on the edge is not inside";
    EXPECT_TRUE(SeparatingAxis_BoxPoint(a, 9.5f, 5));
    // The arguments are the centre and the two radii: 15 - 5 = 10 just touches the edge, 14 - 5 =
    // 9 goes in. The wide ellipse below reaches 25 - 20 = 5.
    EXPECT_FALSE(SeparatingAxis_BoxEllipse(a, 15, 5, 5, 5)) << "the circle touches the edge";
    EXPECT_TRUE(SeparatingAxis_BoxEllipse(a, 14, 5, 5, 5));
    EXPECT_TRUE(SeparatingAxis_BoxEllipse(a, 25, 5, 20, 2)) << "a wide ellipse reaches the box";
    // An upright segment one to the right of the box, then a diagonal one that runs through two of
    // its corners.
    EXPECT_FALSE(SeparatingAxis_BoxSegment(a, 11, -5, 11, 15));
    EXPECT_TRUE(SeparatingAxis_BoxSegment(a, -5, -5, 15, 15));
}

} // namespace
