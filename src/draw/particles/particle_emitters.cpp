/*
 * Keeps the emitters of each particle system and turns them into particles. An emitter is a slot
 * number in its system's array, and destroying one only marks the slot, which a later creation
 * takes over. A region and a stream are merely stored in the emitter, while a burst creates its
 * particles at once from the stored region. The number of live emitters over all systems is kept
 * in the shared ParticlesState and must change with each `exists` flag.
 */
#include <climits>
#include <cmath>
#include <cstdlib>

#include "draw/particles/particles.h"
#include "foundation/random_well512.h"
#include "foundation/text/console.h"

namespace {

// The check nearly all functions here go through: a missing system, a slot out of range and an
// emitter marked as destroyed all give null, which makes the calls on them do nothing.
CParticleEmitter* Emitter(int32_t system, int32_t emitter) {
    CParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr || emitter < 0 || emitter >= s->emitterSlots) return nullptr;
    CParticleEmitter* e = s->emitters[emitter];
    return e != nullptr && e->exists ? e : nullptr;
}

// The particle array sized once for a whole burst.
bool Reserve(CParticleSystem* system, int32_t number) {
    // Added in 64 bits, because the sum of two 32-bit counts could overflow before the comparison.
    if (static_cast<int64_t>(system->count) + number > INT32_MAX) return false;
    const int32_t wanted = system->count + number;
    if (system->capacity > wanted) return true;
    auto** grown = static_cast<Particle**>(
        std::realloc(static_cast<void*>(system->particles), sizeof(Particle*) * static_cast<size_t>(wanted)));
    // A failed realloc leaves the old block valid, and the system still points to it, so nothing
    // is lost.
    if (grown == nullptr) return false;
    // FreeParticles frees every slot up to the capacity, so new slots must be null. With a count
    // of 10, a capacity of 16 and 20 more particles, the array grows to 30 and slots 16 to 29 are
    // cleared.
    for (int32_t i = system->capacity; i < wanted; ++i) grown[i] = nullptr;
    system->particles = grown;
    system->capacity = wanted;
    return true;
}

} // namespace

int32_t ParticleEmitter_Create(int32_t system) {
    CParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) return -1;
    // The lowest slot that is empty or marked as destroyed is used again, so an old emitter number
    // can come to mean a new emitter.
    int32_t slot = 0;
    while (slot < s->emitterSlots && s->emitters[slot] != nullptr && s->emitters[slot]->exists) ++slot;
    if (slot == s->emitterSlots) {
        auto** grown = static_cast<CParticleEmitter**>(std::realloc(
            static_cast<void*>(s->emitters), sizeof(CParticleEmitter*) * static_cast<size_t>(s->emitterSlots + 1)));
        if (grown == nullptr) return -1;
        // The new slot must be null before the free below reads it. Growing may move the array of
        // pointers, but not the emitters themselves.
        grown[slot] = nullptr;
        s->emitters = grown;
        ++s->emitterSlots;
    }
    // Releases the record of a destroyed emitter, which was kept until now.
    std::free(s->emitters[slot]);
    auto* e = static_cast<CParticleEmitter*>(std::calloc(1, sizeof(CParticleEmitter)));
    e->exists = true;
    s->emitters[slot] = e;
    ++Particles_State().emitterCount;
    return slot;
}

// The record stays allocated and the slot keeps its place, so the numbers of the other emitters do
// not change. A second call finds nothing and cannot lower the count twice.
void ParticleEmitter_Destroy(int32_t system, int32_t emitter) {
    if (CParticleEmitter* e = Emitter(system, emitter)) {
        e->exists = false;
        --Particles_State().emitterCount;
    }
}

void ParticleEmitter_DestroyAll(int32_t system) {
    CParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) return;
    for (int32_t i = 0; i < s->emitterSlots; ++i) {
        // Slots marked as destroyed have already been taken off the count, but their records still
        // have to be freed.
        if (s->emitters[i] != nullptr && s->emitters[i]->exists) --Particles_State().emitterCount;
        std::free(s->emitters[i]);
    }
    std::free(static_cast<void*>(s->emitters));
    s->emitters = nullptr;
    s->emitterSlots = 0;
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter) { return Emitter(system, emitter) != nullptr; }

int32_t ParticleEmitter_Count() { return Particles_State().emitterCount; }

// Resets the region and the stream only; the emitter stays alive under the same number.
void ParticleEmitter_Clear(int32_t system, int32_t emitter) {
    if (CParticleEmitter* e = Emitter(system, emitter)) {
        e->streamNumber = 0;
        e->xMin = e->xMax = e->yMin = e->yMax = 0.0f;
        e->distribution = 0;
        e->shape = 0;
        e->streamType = 0;
    }
}

void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xMin, float xMax, float yMin, float yMax,
                               int32_t shape, int32_t distribution) {
    if (CParticleEmitter* e = Emitter(system, emitter)) {
        e->xMin = xMin;
        e->xMax = xMax;
        e->yMin = yMin;
        e->yMax = yMax;
        e->shape = shape;
        e->distribution = distribution;
    }
}

void ParticleEmitter_Stream(int32_t system, int32_t emitter, int32_t type, int32_t number) {
    CParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) {
        OutputConsole->Output("part_emitter_stream :: particle system does not exist!");
        return;
    }
    if (emitter < 0 || emitter >= s->emitterSlots || s->emitters[emitter] == nullptr) {
        OutputConsole->Output("part_emitter_stream :: specified emitter does not exist");
        return;
    }
    // Only stored; no particle is made here. An emitter holds one stream, so a new call replaces
    // the earlier one.
    s->emitters[emitter]->streamType = type;
    s->emitters[emitter]->streamNumber = number;
}

void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number) {
    const CParticleEmitter* e = Emitter(system, emitter);
    if (e == nullptr) return;
    // A negative number is a chance: -5 creates a single particle in one call out of five on
    // average.
    if (number < 0) {
        if (Random_IntBelow(-number) != 0) return;
        number = 1;
    }
    if (number == 0) return;
    // Room for the whole burst is made first, so when memory runs out no particle is created
    // rather than a part of them.
    if (!Reserve(ParticleSystem_Get(system), number)) return;
    // The emitter's values are copied: creating particles can run no code that changes them, but
    // the region is read once a burst all the same.
    const CParticleEmitter region = *e;
    // For this distribution one of the two coordinates, picked at even odds, is drawn again
    // evenly. A line uses a single coordinate and is left out.
    const bool oneLinear = region.distribution == PT_DISTR_INVGAUSSIAN && region.shape != PT_EMITTER_LINE;
    // The count rises only when a particle is placed, so points rejected below are drawn again and
    // the burst still reaches its full number.
    for (int32_t made = 0; made < number;) {
        float c = Particle_RandomInRange(0.0f, 1.0f, region.distribution);
        float d = Particle_RandomInRange(0.0f, 1.0f, region.distribution);
        if (oneLinear) {
            if (Random_Real(1.0) < 0.5)
                c = static_cast<float>(Random_Real(1.0));
            else
                d = static_cast<float>(Random_Real(1.0));
        }
        const float dc = c - 0.5f, dd = d - 0.5f;
        // Points are tested in a unit square around its centre. For c = d = 0.8 both distances are
        // 0.3: the ellipse accepts 0.18, below 0.25, while the diamond rejects 0.6, above 0.5.
        if (region.shape == PT_EMITTER_ELLIPSE && dc * dc + dd * dd > 0.25f) continue;
        if (region.shape == PT_EMITTER_DIAMOND && std::fabs(dc) + std::fabs(dd) > 0.5f) continue;
        const float x = region.xMin + (region.xMax - region.xMin) * c;
        // Using c for both axes puts a line's particles on the diagonal from (xMin, yMin) to
        // (xMax, yMax).
        const float y = region.yMin + (region.yMax - region.yMin) * (region.shape == PT_EMITTER_LINE ? c : d);
        Particles_Create(system, x, y, type, 1);
        ++made;
    }
}
