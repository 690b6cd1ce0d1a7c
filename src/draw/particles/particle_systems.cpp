/*
 * Owns the table of particle systems and the state shared by the particle code. A system's id is
 * its index in the table; a destroyed system leaves a null entry, which a later creation fills
 * again. Nearly all calls look the id up first and do nothing when it is not in use. Creating and
 * destroying a system also goes through the layer functions, and the order of these steps matters.
 */
#include <cstdlib>
#include <cstring>

#include "draw/particles/particles.h"
#include "foundation/run/run_settings.h"
#include "foundation/text/console.h"

namespace {

ParticlesState g_particles;

// Runs to the capacity, not the count, so slots beyond the count are freed as well and have to be
// null or own a record.
void FreeParticles(CParticleSystem* system) {
    for (int32_t i = 0; i < system->capacity; ++i) std::free(system->particles[i]);
    std::free(static_cast<void*>(system->particles));
    system->particles = nullptr;
    system->capacity = 0;
    system->count = 0;
}

// Every field back to its default but the layer element and the room-end flag.
void ClearSystem(int32_t id) {
    CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr) return;
    FreeParticles(system);
    ParticleEmitter_DestroyAll(id);
    system->drawOrder = 1;
    system->depth = 0.0f;
    system->x = system->y = 0.0f;
    system->autoUpdate = 1;
    system->autoDraw = 1;
}

} // namespace

ParticlesState& Particles_State() { return g_particles; }

// Null for an id out of range or an empty slot. The pointer is good only until the system is
// destroyed, so ids are what callers keep.
CParticleSystem* ParticleSystem_Get(int32_t id) {
    if (id < 0 || id >= static_cast<int32_t>(g_particles.systems.size())) return nullptr;
    return g_particles.systems[static_cast<size_t>(id)];
}

bool ParticleSystem_Exists(int32_t id) { return ParticleSystem_Get(id) != nullptr; }

int32_t ParticleSystem_Create(int32_t layerId, bool persistent) {
    ParticleLayerPlace place;
    // Comes first, so that a failure leaves no slot or system to undo.
    if (!ParticleLayers_Place(layerId, &place)) return -1;
    std::vector<CParticleSystem*>& systems = g_particles.systems;
    // Takes the lowest free id: with 0 and 2 in use the new system becomes 1, and the table grows
    // only when it has no gap.
    int32_t id = 0;
    while (id < static_cast<int32_t>(systems.size()) && systems[static_cast<size_t>(id)] != nullptr) ++id;
    if (id == static_cast<int32_t>(systems.size())) systems.push_back(nullptr);
    auto* system = static_cast<CParticleSystem*>(std::calloc(1, sizeof(CParticleSystem)));
    system->layerElementId = RunSettings_NewPackageFormat() ? -1 : 0;
    systems[static_cast<size_t>(id)] = system;
    ClearSystem(id);
    // After ClearSystem, which would set the depth of a named layer back to 0.
    ParticleLayers_Bind(id, place, persistent);
    return id;
}

void ParticleSystem_Clear(int32_t id, bool reattach) {
    ClearSystem(id);
    // Only after the clear, because the system is moved to the depth of 0 that the clear has just
    // set.
    if (reattach) ParticleLayers_Reattach(id);
}

// The helpers find the system by its id, so its slot is emptied last. The table keeps its length
// and the other ids stay valid.
void ParticleSystem_Destroy(int32_t id) {
    CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr) return;
    ClearSystem(id);
    ParticleLayers_Remove(id);
    std::free(system);
    g_particles.systems[static_cast<size_t>(id)] = nullptr;
}

void ParticleSystem_DestroyAll() {
    for (int32_t id = 0; id < static_cast<int32_t>(g_particles.systems.size()); ++id) ParticleSystem_Destroy(id);
    // With the table gone, new ids start at 0 again.
    g_particles.systems.clear();
    g_particles.systems.shrink_to_fit();
}

void ParticleSystem_SetDrawOrder(int32_t id, bool oldestFirst) {
    if (CParticleSystem* s = ParticleSystem_Get(id)) s->drawOrder = oldestFirst ? 1 : 0;
}
void ParticleSystem_SetPosition(int32_t id, float x, float y) {
    if (CParticleSystem* s = ParticleSystem_Get(id)) {
        s->x = x;
        s->y = y;
    }
}
void ParticleSystem_SetAutoUpdate(int32_t id, bool on) {
    if (CParticleSystem* s = ParticleSystem_Get(id)) s->autoUpdate = on ? 1 : 0;
}
void ParticleSystem_SetAutoDraw(int32_t id, bool on) {
    if (CParticleSystem* s = ParticleSystem_Get(id)) s->autoDraw = on ? 1 : 0;
}

int32_t ParticleSystem_Count() {
    int32_t live = 0;
    for (const CParticleSystem* s : g_particles.systems)
        if (s != nullptr) ++live;
    return live;
}

// Emitters, position and other settings stay, unlike in ParticleSystem_Clear.
void Particles_Clear(int32_t id) {
    if (CParticleSystem* system = ParticleSystem_Get(id)) FreeParticles(system);
}

int32_t Particles_Count(int32_t id) {
    const CParticleSystem* system = ParticleSystem_Get(id);
    return system == nullptr ? 0 : system->count;
}

void Particles_Reset() {
    ParticleType_FreeAll();
    // The tables go whole: the rooms' elements are the rooms' to let go (the room may be gone).
    for (CParticleSystem* system : g_particles.systems)
        if (system != nullptr) system->layerElementId = -1;
    ParticleSystem_DestroyAll();
    g_particles.emitterCount = 0;
    // Makes the next Effect_Create build its two systems again.
    g_particles.effectAbove = -1;
    g_particles.effectBelow = -1;
    g_particles.additiveOn = false;
    // Queued ids would otherwise move new systems that happen to get the same numbers.
    g_particles.depthQueue.clear();
    g_particles.savedLayerNames.clear();
    g_particles.hasSavedLayerName.clear();
}

void Particles_PackageGone() {
    Particles_Reset();
    // Only the pointers are dropped; nothing is freed here. Particles_FindShapeImages fills them
    // again.
    for (EmbeddedImage*& image : g_particles.shapeImages) image = nullptr;
}
