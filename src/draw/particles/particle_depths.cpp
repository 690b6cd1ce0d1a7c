#include <cmath>

#include "draw/particles/particles.h"

// The older package format's room drawing interleaves systems with instances by depth, from the
// highest down; only systems that draw themselves take part.

namespace {

constexpr float kNoDepth = -1e9f;
constexpr float kSameDepth = 0.01f;

template <typename Visit>
void EachDrawnSystem(const Visit& visit) {
    const std::vector<CParticleSystem*>& systems = Particles_State().systems;
    for (int32_t id = 0; id < static_cast<int32_t>(systems.size()); ++id) {
        const CParticleSystem* system = systems[static_cast<size_t>(id)];
        if (system != nullptr && system->autoDraw != 0) visit(id, system->depth);
    }
}

} // namespace

float ParticleSystem_MaxDepth() {
    float deepest = kNoDepth;
    EachDrawnSystem([&](int32_t, float depth) {
        if (depth > deepest) deepest = depth;
    });
    return deepest;
}

float ParticleSystem_NextDepthBelow(float depth) {
    float next = kNoDepth;
    EachDrawnSystem([&](int32_t, float d) {
        if (d < depth && d > next) next = d;
    });
    return next;
}

void ParticleSystem_DrawAtDepth(float depth) {
    EachDrawnSystem([&](int32_t id, float d) {
        if (std::fabs(d - depth) < kSameDepth) ParticleSystem_Draw(id);
    });
}
