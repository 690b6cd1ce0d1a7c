#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "instance_fixture.h"
#include "saved_floor_hooks.h"
#include "test_sprites.h"

class CInstance;

// Sprites for the collision tests, made in the sprite table: sprite n (0 to 8) is a square of side
// 8 x (n + 1) with its origin at the top left and one frame; sprite 9 a precise 16 x 16 square of
// two frames whose masks are solid. The collision state starts afresh and goes with them. A package
// load empties the sprite table: make them after the package is loaded, or, where the package
// starts a game, put `CollisionSpriteSections()` in its source instead.
class CollisionSprites {
public:
    CollisionSprites();
    ~CollisionSprites();
    CollisionSprites(const CollisionSprites&) = delete;
    CollisionSprites& operator=(const CollisionSprites&) = delete;

    static constexpr int32_t kPreciseSprite = 9;

private:
    SavedFloorHooks m_hooks;
    TestSprites m_sprites;
};

// The same ten sprites as package sections, for games whose rooms start with them.
std::string CollisionSpriteSections();

// A room with objects and instances over those sprites; everything goes with the world.
class CollisionWorld {
public:
    CollisionWorld() = default;
    CollisionWorld(const CollisionWorld&) = delete;
    CollisionWorld& operator=(const CollisionWorld&) = delete;

    int32_t AddObject(const char* name, int32_t parent = -1) { return m_fixture.AddObject(name, parent); }
    // An instance of the object with sprite `sprite` at (x, y), entering the room (and the tree,
    // when it is a member) as created instances do.
    CInstance* Add(int32_t object, int32_t id, int32_t sprite, float x, float y);
    CRoom& Room() { return m_fixture.Room(); }

private:
    CollisionSprites m_sprites;
    InstanceFixture m_fixture;
};

// The instance ids a collector list holds (pointer values), sorted.
class CDS_List;
std::vector<int32_t> CollectedIds(const CDS_List& list);
