#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "objects/instances/instance.h"
#include "objects/motion/mp_grid.h"
#include "support/call_builtin.h"
#include "support/instance_fixture.h"
#include "support/legacy_collision_rules.h"
#include "support/test_sprites.h"
#include "support/vm_fixture.h"

namespace {

using Cells = std::set<std::pair<int32_t, int32_t>>;

Cells Blocked(int32_t id) {
    Cells cells;
    const CGrid* grid = MPGrid_Get(id);
    for (int32_t h = 0; h < grid->m_hcells; ++h)
        for (int32_t v = 0; v < grid->m_vcells; ++v)
            if (grid->Cell(h, v) == -1) cells.insert({h, v});
    return cells;
}

// Every cell from (h0, v0) to (h1, v1).
Cells Block(int32_t h0, int32_t v0, int32_t h1, int32_t v1) {
    Cells cells;
    for (int32_t h = h0; h <= h1; ++h)
        for (int32_t v = v0; v <= v1; ++v) cells.insert({h, v});
    return cells;
}

struct GridInstances : ::testing::Test {
    void TearDown() override { MPGrid_FreeAll(); }
};

// Sprites and a room of obstacles; instances of "obj_obstacle" are placed one by one.
class Obstacles {
public:
    Obstacles() : m_object(m_world.AddObject("obj_obstacle")) {}

    CInstance* Place(int32_t sprite, float x, float y) {
        CInstance* instance = m_world.AddInstance(m_object, m_nextId++);
        instance->SetSpriteIndex(sprite);
        instance->SetPosition(x, y);
        return instance;
    }

    TestSprites m_sprites;
    InstanceFixture m_world;
    int32_t m_object;
    int32_t m_nextId = 100001;
};

// An 8 x 8 box on a grid of 4 x 4 cells: the cells its box covers, where a box that only touches
// a cell's edge leaves the cell free (with the legacy rules the box's right and bottom edges are
// the last pixels it covers); cells beyond the grid are cut off.
TEST_F(GridInstances, AnInstanceBlocksTheCellsItsBoxCovers) {
    Obstacles scene;
    const int32_t square = scene.m_sprites.AddBox(8, 8, 0, 0, 7, 7, 0, 0);
    struct Case {
        bool legacy;
        int32_t left, top;
        float x, y;
        Cells blocked;
    };
    const Case cases[] = {
        {false, 0, 0, 4, 4, Block(1, 1, 2, 2)},       {true, 0, 0, 4, 4, Block(1, 1, 2, 2)},
        {false, 0, 0, 5, 5, Block(1, 1, 3, 3)},       {true, 0, 0, 5, 5, Block(1, 1, 3, 3)},
        {false, 0, 0, 4.5f, 0, Block(1, 0, 3, 1)},    {false, 0, 0, -6, -6, Block(0, 0, 0, 0)},
        {false, 0, 0, 20, 18, Block(5, 4, 5, 5)},     {false, 0, 0, -12, 0, {}},
        {false, 100, 50, 104, 58, Block(1, 2, 2, 3)}, {false, 100, 50, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "legacy " << c.legacy << " at " << c.x << ", " << c.y);
        LegacyRules rules(c.legacy);
        const int32_t id = MPGrid_Create(c.left, c.top, 6, 6, 4, 4);
        CInstance* instance = scene.Place(square, c.x, c.y);
        MPGrid_AddInstance(id, instance, false);
        EXPECT_EQ(Blocked(id), c.blocked);
        MPGrid_AddInstance(id + 1, instance, false); // no such grid: nothing
        MPGrid_Destroy(id);
    }
}

// Precise adding tests each cell of the box's range against the instance's shape, and so does a
// sprite that compares rotated rectangles (its turned box covers much more than its shape); a
// cell already blocked stays blocked.
TEST_F(GridInstances, PreciseOrRotatedShapesBlockOnlyTheCellsTheyMeet) {
    LegacyRules rules(false);
    Obstacles scene;
    const int32_t quarter = scene.m_sprites.Add({"####....", "####....", "####....", "####....", "........", "........",
                                           "........", "........"});
    const int32_t turned = scene.m_sprites.AddBox(16, 16, 0, 0, 15, 15, 8, 8, true);
    const int32_t plain = scene.m_sprites.AddBox(16, 16, 0, 0, 15, 15, 8, 8, false);

    CInstance* corner = scene.Place(quarter, 0, 0);
    for (bool precise : {false, true}) {
        SCOPED_TRACE(precise);
        const int32_t id = MPGrid_Create(0, 0, 4, 4, 4, 4);
        MPGrid_AddCell(id, 1, 1);
        MPGrid_AddInstance(id, corner, precise);
        EXPECT_EQ(Blocked(id), precise ? (Cells{{0, 0}, {1, 1}}) : Block(0, 0, 1, 1));
        MPGrid_Destroy(id);
    }

    // A 16 x 16 square turned 45 degrees about its centre at (32, 32): its box reaches 8 sqrt 2
    // each way, cells 5 to 10; the corner cells of that range lie outside the diamond.
    struct Case {
        const char* what;
        int32_t sprite;
        int32_t mask;
        bool precise;
        bool cornersBlocked;
    };
    for (const Case& c : {Case{"rotated rectangles", turned, -1, false, false},
                          Case{"plain boxes", plain, -1, false, true},
                          Case{"rotated rectangles, precise", turned, -1, true, false},
                          Case{"rotated rectangles through a mask", turned, turned, false, true}}) {
        SCOPED_TRACE(c.what);
        CInstance* diamond = scene.Place(c.sprite, 32, 32);
        diamond->SetMaskIndex(c.mask);
        diamond->SetImageAngle(45);
        const int32_t id = MPGrid_Create(0, 0, 16, 16, 4, 4);
        MPGrid_AddInstance(id, diamond, c.precise);
        const Cells blocked = Blocked(id);
        EXPECT_EQ(blocked.count({5, 5}) + blocked.count({10, 10}) + blocked.count({5, 10}) + blocked.count({10, 5}),
                  c.cornersBlocked ? 4u : 0u);
        EXPECT_EQ(Blocked(id).count({8, 8}), 1u) << "the centre";
        EXPECT_EQ(blocked.begin()->first, 5);
        EXPECT_EQ(blocked.rbegin()->first, 10);
        MPGrid_Destroy(id);
    }
}

// The built-in adds every live instance of its target: destroyed and deactivated ones are skipped.
TEST_F(GridInstances, TheBuiltinAddsTheLiveInstancesOfItsTarget) {
    LoadedPackage package("room \"rm\" {\n}\n");
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    LegacyRules rules(false);
    Obstacles scene;
    auto n = [](double x) { return RValue_Number(x); };
    const int32_t square = scene.m_sprites.AddBox(8, 8, 0, 0, 7, 7, 0, 0);
    scene.Place(square, 0, 0);
    scene.Place(square, 8, 0)->m_instanceFlags |= INSTANCE_DESTROYED;
    scene.Place(square, 16, 0)->Deactivate();
    CInstance* last = scene.Place(square, 24, 0);
    const int32_t other = scene.m_world.AddObject("obj_other");
    scene.m_world.AddInstance(other, scene.m_nextId++)->SetSpriteIndex(square);

    const int32_t id = MPGrid_Create(0, 0, 8, 2, 4, 4);
    CallBuiltin("mp_grid_add_instances", {n(id), n(scene.m_object), n(0)});
    EXPECT_EQ(Blocked(id), (Cells{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {6, 0}, {6, 1}, {7, 0}, {7, 1}}));
    MPGrid_ClearAll(id);
    CallBuiltin("mp_grid_add_instances", {n(id), n(last->i_id), n(0)});
    EXPECT_EQ(Blocked(id), (Cells{{6, 0}, {6, 1}, {7, 0}, {7, 1}}));
    MPGrid_ClearAll(id);
    CallBuiltin("mp_grid_add_instances", {n(id), n(-1), n(0)}, last);
    EXPECT_EQ(Blocked(id), (Cells{{6, 0}, {6, 1}, {7, 0}, {7, 1}})) << "self";
    CallBuiltin("mp_grid_add_instances", {n(id + 1), n(scene.m_object), n(0)});
}

} // namespace
