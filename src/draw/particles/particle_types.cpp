/*
 * Keeps the table of particle types, where an id is an index into the shared state's vector and a
 * null entry is a free slot. Create fills a slot with defaults, the setters overwrite fields
 * unchecked, and an id without a type is quietly ignored. The update passes read a particle's type
 * by id at each step, so a new increment, gravity or alpha also reaches living particles, while
 * start ranges and life count at creation.
 */
#include <cstdlib>
#include <cstring>

#include "draw/particles/particles.h"

namespace {

CParticleType* Type(int32_t id) { return ParticleType_Get(id); }

} // namespace

// Null means an id out of range or a freed slot, so callers test the pointer. The vector holds
// pointers, so its growth moves no record: a result stays good until that type is destroyed.
CParticleType* ParticleType_Get(int32_t id) {
    const std::vector<CParticleType*>& types = Particles_State().types;
    if (id < 0 || id >= static_cast<int32_t>(types.size())) return nullptr;
    return types[static_cast<size_t>(id)];
}

bool ParticleType_Exists(int32_t id) { return Type(id) != nullptr; }

// Takes the lowest free slot: with entries A, null, C the new id is 1, and with no gap it is the
// old size, for which the vector grows by one.
int32_t ParticleType_Create() {
    std::vector<CParticleType*>& types = Particles_State().types;
    int32_t id = 0;
    while (id < static_cast<int32_t>(types.size()) && types[static_cast<size_t>(id)] != nullptr) ++id;
    if (id == static_cast<int32_t>(types.size())) types.push_back(nullptr);
    // Zero-filled first: the clear leaves the last colours and the blend as they are.
    auto* type = static_cast<CParticleType*>(std::calloc(1, sizeof(CParticleType)));
    // The record must be in its slot before the clear, which finds it by id.
    types[static_cast<size_t>(id)] = type;
    ParticleType_Clear(id);
    return id;
}

void ParticleType_Clear(int32_t id) {
    CParticleType* t = Type(id);
    if (t == nullptr) return;
    t->sprite = -1;
    t->animate = true;
    t->stretch = false;
    t->randomStart = false;
    t->shape = PT_SHAPE_PIXEL;
    t->size = {1.0f, 1.0f, 0.0f, 0.0f};
    t->xScale = t->yScale = 1.0f;
    t->lifeMin = t->lifeMax = 100;
    // A number of 0 spawns nothing, so the type 0 beside it is not acted on although it is a valid
    // id.
    t->deathType = t->deathNumber = 0;
    t->stepType = t->stepNumber = 0;
    t->speed = {};
    t->direction = {};
    t->gravityAmount = 0.0f;
    t->gravityDirection = 270.0f;
    t->orientation = {};
    t->orientationRelative = false;
    t->colourMode = PT_COLOUR_ONE;
    t->colours[0] = t->colours[1] = t->colours[2] = 0xFFFFFF;
    t->alpha1 = t->alpha2 = t->alpha3 = 1.0f;
}

// Particles of this type may outlive it: they stop moving and changing but still age and die. If
// the id is reused meanwhile, they take on the new type's behaviour.
void ParticleType_Destroy(int32_t id) {
    CParticleType* t = Type(id);
    if (t == nullptr) return;
    ParticleType_Clear(id);
    std::free(t);
    Particles_State().types[static_cast<size_t>(id)] = nullptr;
}

// Empty slots need no test, as free accepts null. The effect flag goes too, because the ids kept
// for the effects no longer name a type.
void ParticleType_FreeAll() {
    ParticlesState& state = Particles_State();
    for (CParticleType* t : state.types) std::free(t);
    state.types.clear();
    state.types.shrink_to_fit();
    state.effectTypesMade = false;
}

// Not a bound for ids: entries A, null, C count 2, yet id 2 exists.
int32_t ParticleType_Count() {
    int32_t live = 0;
    for (const CParticleType* t : Particles_State().types)
        if (t != nullptr) ++live;
    return live;
}

void ParticleType_SetShape(int32_t id, int32_t shape) {
    if (CParticleType* t = Type(id)) {
        t->shape = shape;
        t->sprite = -1;
    }
}

void ParticleType_SetSprite(int32_t id, int32_t sprite, bool animate, bool stretch, bool random) {
    if (CParticleType* t = Type(id)) {
        t->sprite = sprite;
        t->animate = animate;
        t->stretch = stretch;
        t->randomStart = random;
    }
}

void ParticleType_SetSize(int32_t id, float min, float max, float increment, float wiggle) {
    if (CParticleType* t = Type(id)) t->size = {min, max, increment, wiggle};
}

void ParticleType_SetScale(int32_t id, float x, float y) {
    if (CParticleType* t = Type(id)) {
        t->xScale = x;
        t->yScale = y;
    }
}

void ParticleType_SetLife(int32_t id, int32_t min, int32_t max) {
    if (CParticleType* t = Type(id)) {
        t->lifeMin = min;
        t->lifeMax = max;
    }
}

void ParticleType_SetDeath(int32_t id, int32_t number, int32_t type) {
    if (CParticleType* t = Type(id)) {
        t->deathNumber = number;
        t->deathType = type;
    }
}

// A type may name itself here, but the update then reports a runtime error instead of spawning.
void ParticleType_SetStep(int32_t id, int32_t number, int32_t type) {
    if (CParticleType* t = Type(id)) {
        t->stepNumber = number;
        t->stepType = type;
    }
}

void ParticleType_SetSpeed(int32_t id, float min, float max, float increment, float wiggle) {
    if (CParticleType* t = Type(id)) t->speed = {min, max, increment, wiggle};
}

void ParticleType_SetDirection(int32_t id, float min, float max, float increment, float wiggle) {
    if (CParticleType* t = Type(id)) t->direction = {min, max, increment, wiggle};
}

void ParticleType_SetGravity(int32_t id, float amount, float direction) {
    if (CParticleType* t = Type(id)) {
        t->gravityAmount = amount;
        t->gravityDirection = direction;
    }
}

void ParticleType_SetOrientation(int32_t id, float min, float max, float increment, float wiggle, bool relative) {
    if (CParticleType* t = Type(id)) {
        t->orientation = {min, max, increment, wiggle};
        t->orientationRelative = relative;
    }
}

namespace {

// The count must not exceed the array's six entries. Entries past it keep older values, which the
// chosen mode does not read.
void SetColours(int32_t id, int32_t mode, int32_t count, const int32_t* values) {
    if (CParticleType* t = Type(id)) {
        t->colourMode = mode;
        std::memcpy(t->colours, values, sizeof(int32_t) * static_cast<size_t>(count));
    }
}

} // namespace

void ParticleType_SetColour1(int32_t id, int32_t c1) {
    const int32_t v[] = {c1};
    SetColours(id, PT_COLOUR_ONE, 1, v);
}
void ParticleType_SetColour2(int32_t id, int32_t c1, int32_t c2) {
    const int32_t v[] = {c1, c2};
    SetColours(id, PT_COLOUR_TWO, 2, v);
}
void ParticleType_SetColour3(int32_t id, int32_t c1, int32_t c2, int32_t c3) {
    const int32_t v[] = {c1, c2, c3};
    SetColours(id, PT_COLOUR_THREE, 3, v);
}
void ParticleType_SetColourRGB(int32_t id, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                               int32_t bmax) {
    const int32_t v[] = {rmin, rmax, gmin, gmax, bmin, bmax};
    SetColours(id, PT_COLOUR_RGB, 6, v);
}
void ParticleType_SetColourHSV(int32_t id, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                               int32_t vmax) {
    const int32_t v[] = {hmin, hmax, smin, smax, vmin, vmax};
    SetColours(id, PT_COLOUR_HSV, 6, v);
}
void ParticleType_SetColourMix(int32_t id, int32_t c1, int32_t c2) {
    const int32_t v[] = {c1, c2};
    SetColours(id, PT_COLOUR_MIX, 2, v);
}

void ParticleType_SetAlpha1(int32_t id, float a) { ParticleType_SetAlpha3(id, a, a, a); }
// The middle value is the average, so both halves of the life form one straight ramp: 1 and 0 give
// 1, 0.5, 0.
void ParticleType_SetAlpha2(int32_t id, float a1, float a2) { ParticleType_SetAlpha3(id, a1, (a1 + a2) / 2.0f, a2); }
void ParticleType_SetAlpha3(int32_t id, float a1, float a2, float a3) {
    if (CParticleType* t = Type(id)) {
        t->alpha1 = a1;
        t->alpha2 = a2;
        t->alpha3 = a3;
    }
}

void ParticleType_SetBlend(int32_t id, bool additive) {
    if (CParticleType* t = Type(id)) t->additive = additive;
}
