#include <algorithm>

#include "draw/particles/particles.h"
#include "draw/room_draw/instance_draw.h"
#include "draw/room_draw/layer_draw.h"
#include "draw/room_draw/room_draw_state.h"
#include "draw/room_draw/tile_elements_draw.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/view.h"
#include "rooms/room.h"

// Rooms without layers draw their instances and particle systems by depth, greatest first. The
// active list is kept in ascending depth, so walking it from its end is the descending order.
// Legacy tiles join the merge in the room's tile table, kept sorted by depth, highest first.

namespace {

// Particle systems draw only above this depth; the systems' own walk ends at -1e9.
constexpr float kLowestParticleDepth = -1e8f;
// Instances draw no nearer than this, whatever their depth.
constexpr float kNearestInstanceDepth = 11000.0f;

CInstance* NextDepthDrawn(CInstance* instance) {
    while (instance != nullptr && !Instance_ReachedByDrawEvents(instance)) instance = instance->m_roomPrevious;
    return instance;
}

// Draws the particle depths down to `above` (exclusive; none: every one left), each at its depth
// when `setDepth`; answers the next depth left.
float DrawParticlesAbove(float depth, bool hasBound, float above, bool setDepth) {
    while (depth > kLowestParticleDepth && (!hasBound || depth > above)) {
        if (setDepth) GR_SetDrawDepth(std::min(kNearestInstanceDepth, depth));
        ParticleSystem_DrawAtDepth(depth);
        depth = ParticleSystem_NextDepthBelow(depth);
    }
    return depth;
}

void MergeByDepth(bool setDepth) {
    float particles = ParticleSystem_MaxDepth();
    CInstance* instance = Room_Current() != nullptr ? NextDepthDrawn(Room_Current()->m_active.last) : nullptr;
    while (instance != nullptr) {
        // At equal depths the instance comes first.
        particles = DrawParticlesAbove(particles, true, instance->i_depth, setDepth);
        CInstance* previous = instance->m_roomPrevious;
        if (setDepth) GR_SetDrawDepth(std::min(kNearestInstanceDepth, instance->i_depth));
        Room_DrawInstance(instance);
        instance = NextDepthDrawn(previous);
    }
    DrawParticlesAbove(particles, false, 0.0f, setDepth);
}

const CRoomTile* NextVisibleTile(const CRoom* room, int32_t* at) {
    while (*at < room->m_tileCount && !room->m_tiles[*at].visible) ++*at;
    return *at < room->m_tileCount ? &room->m_tiles[*at] : nullptr;
}

// Three lists by depth, greatest first: at equal depths the instance, then the particles, then
// the tile.
void MergeWithTiles(const float cull[4], CRoom* room) {
    std::stable_sort(room->m_tiles, room->m_tiles + room->m_tileCount,
                     [](const CRoomTile& a, const CRoomTile& b) { return a.depth > b.depth; });
    float particles = ParticleSystem_MaxDepth();
    CInstance* instance = NextDepthDrawn(room->m_active.last);
    int32_t at = 0;
    const CRoomTile* tile = NextVisibleTile(room, &at);
    for (;;) {
        const bool haveParticles = particles > kLowestParticleDepth;
        if (instance == nullptr && tile == nullptr && !haveParticles) break;
        if (haveParticles && (instance == nullptr || particles > instance->i_depth) &&
            (tile == nullptr || particles >= tile->depth)) {
            GR_SetDrawDepth(std::min(kNearestInstanceDepth, particles));
            ParticleSystem_DrawAtDepth(particles);
            particles = ParticleSystem_NextDepthBelow(particles);
        } else if (tile != nullptr && (instance == nullptr || tile->depth > instance->i_depth)) {
            GR_SetDrawDepth(std::min(kNearestInstanceDepth, tile->depth));
            Room_DrawLegacyTile(cull, *tile);
            ++at;
            tile = NextVisibleTile(room, &at);
        } else {
            CInstance* previous = instance->m_roomPrevious;
            GR_SetDrawDepth(std::min(kNearestInstanceDepth, instance->i_depth));
            Room_DrawInstance(instance);
            instance = NextDepthDrawn(previous);
        }
    }
}

} // namespace

void Room_DrawInstancesByDepth(const float cull[4]) {
    RoomDraw_SetCullRect(cull);
    if (Room_Current() != nullptr && Room_Current()->m_tileCount > 0 && Room_Current()->m_tiles != nullptr)
        MergeWithTiles(cull, Room_Current());
    else
        MergeByDepth(true);
    GR_FlushBatch();
}

void Room_DrawInstancesAndParticles(const float cull[4]) {
    RoomDraw_SetCullRect(cull);
    MergeByDepth(false);
}
