// Loads arbitrary bytes as a game package and follows what its rooms, objects and sprites name in
// each other, as a game's start does, without running any of its code: the objects are linked to
// their parents and given their inherited events, every room is made live in turn (its layers and
// elements, and the instances it places, of the objects it names, each placed on its layer and
// entered in the collision tree with the box its sprite gives), the instances are counted through
// their objects' lists and meet each other in the collision tests, and every frame of every
// sprite is followed to its page entry and the texture that names. Whatever the package names
// must be refused or followed without reading or writing outside what the engine owns. Seeds are
// the package fuzz target's (tests/packages).
#include <cstdint>
#include <cstring>
#include <vector>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "foundation/memory/memory_manager.h"
#include "fuzz_engine.h"
#include "game/lifecycle.h"
#include "game/package/package_loader.h"
#include "objects/collision/bounding_box.h"
#include "objects/collision/collision_queries.h"
#include "objects/collision/collision_tree.h"
#include "objects/events/object_event_lists.h"
#include "objects/instances/instance.h"
#include "objects/object_preparation.h"
#include "objects/object_type.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "rooms/room_table.h"

namespace {

volatile int64_t g_sink;

// Enough of each to follow every kind of reference; more only repeats the same paths.
constexpr int32_t kMostRooms = 16;
constexpr int32_t kMostInstances = 48;
constexpr int32_t kMostFrames = 64;

// Every frame's page entry and the texture it names.
void FollowSprites() {
    int64_t sum = 0;
    for (int32_t i = 0; i < Sprite_Count(); ++i) {
        const CSprite* sprite = Sprite_Data(i);
        if (sprite == nullptr || sprite->m_frames == nullptr) continue;
        for (int32_t f = 0; f < sprite->m_frameCount && f < kMostFrames; ++f) {
            const TPageEntry* entry = sprite->m_frames[f];
            if (entry == nullptr) continue;
            sum += entry->sourceX + entry->sourceY + entry->sourceWidth + entry->sourceHeight + entry->frameWidth;
            if (const TextureEntry* texture = Texture_GetEntry(entry->texture)) sum += texture->width + texture->height;
        }
    }
    g_sink = sum;
}

// The room made live as a game makes it, then its instances measured against each other.
void PlayRoom(const CRoom* source) {
    auto* live = new CRoom();
    Room_SetCurrent(live);
    live->CopyFrom(source, false, true);
    Layer_InitRoomElements(live);
    CollisionTree_Rebuild(true);
    std::vector<CInstance*> instances;
    for (CInstance* i = live->m_active.first; i != nullptr && instances.size() < kMostInstances; i = i->m_roomNext)
        instances.push_back(i);
    int64_t sum = 0;
    for (int32_t object = 0; object < Object_Count() && object < kMostInstances; ++object)
        sum += Command_InstanceNumber(object);
    for (CInstance* a : instances) {
        Instance_UpdateBoundingBox(a);
        sum += a->CollidesWithPoint(a->i_x, a->i_y, true) ? 1 : 0;
        sum += Command_PlaceMeeting(a, -3, a->i_x + 1.0f, a->i_y) ? 1 : 0;
        for (CInstance* b : instances) sum += Collision_Instance(a, b, true) ? 1 : 0;
    }
    g_sink = sum;
    delete live;
    Room_SetCurrent(nullptr);
    CollisionTree_Reset();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22)) return 0;
    Fuzz_StartEngine();
    auto* image = static_cast<uint8_t*>(MemoryManager_Alloc(size == 0 ? 1 : size, __FILE__, __LINE__, false));
    if (size > 0) std::memcpy(image, data, size);
    const auto length = static_cast<uint32_t>(size);
    if (GetHeaderInformation(image, length) && LoadGameChunks(image, length)) {
        Lifecycle_PackageLoaded();
        if (Object_Prepare() && Room_Prepare()) {
            Object_BuildEventLists();
            FollowSprites();
            for (int32_t i = 0; i < Room_Count() && i < kMostRooms; ++i)
                if (const CRoom* room = Room_Find(i)) PlayRoom(room);
        }
    }
    Lifecycle_PackageGone();
    MemoryManager_Free(image);
    return 0;
}
