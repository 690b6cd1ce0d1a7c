#include <algorithm>

#include "draw/particles.h"
#include "draw/room_draw/instance_draw.h"
#include "draw/room_draw/layer_draw.h"
#include "draw/room_draw/room_draw_state.h"
#include "graphics/vertex_batch.h"
#include "graphics/view.h"
#include "rooms/room.h"

// Rooms without layers draw their instances and particle systems by depth, greatest first. The
// active list is kept in ascending depth, so walking it from its end is the descending order.
// Legacy tiles join this merge with the tile drawing.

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
    CInstance* instance = CurrentRoom != nullptr ? NextDepthDrawn(CurrentRoom->m_active.last) : nullptr;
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

} // namespace

void Room_DrawInstancesByDepth(const float cull[4]) {
    RoomDraw_SetCullRect(cull);
    MergeByDepth(true);
    GR_FlushBatch();
}

void Room_DrawInstancesAndParticles(const float cull[4]) {
    RoomDraw_SetCullRect(cull);
    MergeByDepth(false);
}
