/*
 * Advances particle systems by one step and creates the particles in them. An update runs four
 * stages in order: the life pass ages particles, lets deaths and steps spawn others and closes the
 * gaps; the motion pass moves the survivors; the appearance pass sets size, colour and alpha; the
 * streams emit last. Streamed particles therefore first age and move in the next update, while
 * those spawned in the life pass go through the passes of the same one. A particle whose type is
 * gone still ages, but is neither moved nor recoloured.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "draw/particles/particles.h"
#include "foundation/colour.h"
#include "foundation/profiler.h"
#include "foundation/random_well512.h"
#include "foundation/text/console.h"
#include "script/errors/runtime_error.h"

namespace {

constexpr float kPi = 3.1415927f;

// min + r (max - min) in double, stored as float; min alone (and no number drawn) when max <= min.
float Linear(double min, double max) {
    if (max <= min) return static_cast<float>(min);
    return static_cast<float>(min + Random_Real(1.0) * (max - min));
}

// Truncates toward zero: 0 and 10 with a draw of 0.57 give 5.
int32_t LinearInt(int32_t min, int32_t max) {
    return static_cast<int32_t>(Linear(static_cast<double>(min), static_cast<double>(max)));
}

// What the colour mode gives a particle now: the changing modes follow its age once it has one,
// and every mode picks its starting colour before that.
void ApplyColour(Particle* p, const CParticleType* t) {
    const uint32_t c1 = static_cast<uint32_t>(t->colours[0]);
    const uint32_t c2 = static_cast<uint32_t>(t->colours[1]);
    const uint32_t c3 = static_cast<uint32_t>(t->colours[2]);
    if (p->age > 0 && p->life > 0) {
        const float ratio = static_cast<float>(p->age) / static_cast<float>(p->life);
        if (t->colourMode == PT_COLOUR_TWO) {
            p->colour = Colour_Merge(c1, c2, std::min(1.0f, ratio));
        } else if (t->colourMode == PT_COLOUR_THREE) {
            // At age 75 of 100, s is 1.5, so the colour is halfway between the second and the
            // third.
            const float s = std::min(2.0f, 2.0f * ratio);
            p->colour = s < 1.0f ? Colour_Merge(c1, c2, s) : Colour_Merge(c2, c3, s - 1.0f);
        }
        // The other modes keep the colour picked at birth and draw nothing here, so ageing does
        // not disturb the number sequence.
        return;
    }
    switch (t->colourMode) {
    case PT_COLOUR_ONE:
    case PT_COLOUR_TWO:
    case PT_COLOUR_THREE:
        p->colour = c1;
        break;
    case PT_COLOUR_RGB: {
        const int32_t red = LinearInt(t->colours[0], t->colours[1]);
        const int32_t green = LinearInt(t->colours[2], t->colours[3]);
        const int32_t blue = LinearInt(t->colours[4], t->colours[5]);
        p->colour = ColourRGB_ToColour(
            ColourRGB_Set(static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)));
        break;
    }
    case PT_COLOUR_HSV: {
        const int32_t hue = LinearInt(t->colours[0], t->colours[1]);
        const int32_t saturation = LinearInt(t->colours[2], t->colours[3]);
        const int32_t value = LinearInt(t->colours[4], t->colours[5]);
        p->colour = ColourHSV_ToColour(
            ColourHSV_Set(static_cast<float>(hue), static_cast<float>(saturation), static_cast<float>(value)));
        break;
    }
    case PT_COLOUR_MIX:
        p->colour = Colour_Merge(c1, c2, static_cast<float>(Random_Real(1.0)));
        break;
    default:
        break;
    }
}

// The slot at the count, its record zeroed; the array grows by 100 slots when full.
Particle* TakeSlot(CParticleSystem* system) {
    if (system->count >= system->capacity) {
        if (system->count > INT32_MAX - 100) return nullptr;
        const int32_t capacity = system->count + 100;
        auto** grown = static_cast<Particle**>(
            std::realloc(static_cast<void*>(system->particles), sizeof(Particle*) * static_cast<size_t>(capacity)));
        // The old array is still valid and still the system's, as its fields have not been touched
        // yet.
        if (grown == nullptr) return nullptr;
        // realloc leaves the added entries unset, and null is how the code below tells that a slot
        // has no record yet.
        for (int32_t i = system->capacity; i < capacity; ++i) grown[i] = nullptr;
        system->particles = grown;
        system->capacity = capacity;
    }
    Particle*& slot = system->particles[system->count];
    if (slot == nullptr) {
        slot = static_cast<Particle*>(std::calloc(1, sizeof(Particle)));
        if (slot == nullptr) return nullptr;
    } else {
        std::memset(static_cast<void*>(slot), 0, sizeof(Particle));
    }
    ++system->count;
    return slot;
}

// One particle; the order of its random draws is fixed.
Particle* MakeParticle(CParticleSystem* system, float x, float y, int32_t typeId, const CParticleType* t) {
    Particle* p = TakeSlot(system);
    if (p == nullptr) return nullptr;
    p->x = x;
    p->y = y;
    p->xPrevious = x;
    p->yPrevious = y;
    p->alive = 1;
    p->type = typeId;
    p->speed = Linear(t->speed.min, t->speed.max);
    p->direction = Linear(t->direction.min, t->direction.max);
    p->orientation = Linear(t->orientation.min, t->orientation.max);
    p->life = static_cast<int32_t>(Linear(static_cast<double>(t->lifeMin), static_cast<double>(t->lifeMax)));
    p->age = 0;
    // Needs the age at 0, or it would take the ageing branch and pick no starting colour.
    ApplyColour(p, t);
    p->alpha = t->alpha1;
    p->size = Linear(t->size.min, t->size.max);
    p->startFrame = t->randomStart ? Random_IntBelow(10000) : 0;
    p->seed = Random_IntBelow(100000);
    return p;
}

// The count a death or step number makes: n itself, or for negative n one particle with chance 1/-n.
int32_t SpawnCount(int32_t n) {
    if (n >= 0) return n;
    // For n of -4 the draw is scaled to between 0 and 4 and truncated; only its first quarter
    // gives 0, hence one particle.
    return static_cast<int32_t>(Random_Real(1.0) * -static_cast<double>(n)) == 0 ? 1 : 0;
}

float Radians(float degrees) { return degrees * kPi / 180.0f; }

// True when a particle asked to spawn its own type (reported by the caller once the update is over).
bool LifePass(int32_t id, CParticleSystem* system) {
    bool selfSpawn = false;
    // Spawning appends to this same list and the count is read again each turn, so newcomers are
    // aged here too. That may reallocate the array, but p stays valid because each record is its
    // own allocation.
    for (int32_t i = 0; i < system->count; ++i) {
        Particle* p = system->particles[i];
        ++p->age;
        const CParticleType* t = ParticleType_Get(p->type);
        // Tested after ageing: a life of 100 survives 99 passes and ends on the hundredth.
        if (p->age >= p->life) {
            p->alive = 0;
            if (t != nullptr) {
                const int32_t deaths = SpawnCount(t->deathNumber);
                if (deaths > 0) Particles_Create(id, p->x, p->y, t->deathType, deaths);
            }
        }
        if (p->alive != 0 && t != nullptr) {
            const int32_t steps = SpawnCount(t->stepNumber);
            if (steps > 0) {
                // Its own type is skipped because each newcomer could spawn again when this loop
                // reaches it.
                if (t->stepType == p->type)
                    selfSpawn = true;
                else
                    Particles_Create(id, p->x, p->y, t->stepType, steps);
            }
        }
    }
    // The records stay in their slots: contents move down over the dead ones, oldest first.
    int32_t live = 0;
    for (int32_t i = 0; i < system->count; ++i) {
        if (system->particles[i]->alive == 0) continue;
        // With the second of three dead, the third is copied into slot 1. Its own slot keeps a
        // stale copy, which TakeSlot zeroes before reuse.
        if (i != live) *system->particles[live] = *system->particles[i];
        ++live;
    }
    system->count = live;
    return selfSpawn;
}

void MotionPass(CParticleSystem* system) {
    // Neighbours are mostly of one type: its gravity's direction is turned into a vector once.
    const CParticleType* gravityOf = nullptr;
    float gravityCos = 0.0f, gravitySin = 0.0f;
    for (int32_t i = 0; i < system->count; ++i) {
        Particle* p = system->particles[i];
        const CParticleType* t = ParticleType_Get(p->type);
        if (t == nullptr) continue;
        p->xPrevious = p->x;
        p->yPrevious = p->y;
        p->speed += t->speed.increment;
        // A negative increment brings a particle to rest, not into reverse.
        if (p->speed < 0.0f) p->speed = 0.0f;
        p->direction += t->direction.increment;
        p->orientation += t->orientation.increment;
        if (t->gravityAmount != 0.0f) {
            if (gravityOf != t) {
                gravityOf = t;
                gravityCos = std::cos(Radians(t->gravityDirection));
                gravitySin = std::sin(Radians(t->gravityDirection));
            }
            const float d = Radians(p->direction);
            const float g = t->gravityAmount;
            // Angles run counterclockwise while y grows downward, hence the minus signs: gravity
            // at 270 degrees has a sine of -1 and so adds to vy.
            const float vx = p->speed * std::cos(d) + g * gravityCos;
            const float vy = -p->speed * std::sin(d) - g * gravitySin;
            if (vx != 0.0f) {
                // Turns atan2's -180 to 180 into a counterclockwise 0 to 360: vx 1 and vy 1 give
                // 45, and so 315.
                const float a = std::atan2(vy, vx) * 180.0f / kPi;
                p->direction = a <= 0.0f ? -a : 360.0f - a;
            } else if (vy > 0.0f) {
                p->direction = 270.0f;
            } else if (vy < 0.0f) {
                p->direction = 90.0f;
            }
            // With no velocity left the old direction stays, and increments may have taken it past
            // a full turn: 370 becomes 10, -10 becomes 350.
            p->direction -= std::floor(p->direction / 360.0f) * 360.0f;
            p->speed = std::sqrt(vx * vx + vy * vy);
        }
        // The wiggle alters this step's displacement but not the stored speed and direction, so it
        // does not build up. Different seed factors and periods keep the two waves from running
        // together.
        const float direction = Radians(p->direction + Particle_Wiggle(p->age + 3 * p->seed, 24) * t->direction.wiggle);
        const float speed = p->speed + Particle_Wiggle(p->age + 4 * p->seed, 20) * t->speed.wiggle;
        p->x += std::cos(direction) * speed;
        p->y -= std::sin(direction) * speed;
    }
}

void AppearancePass(CParticleSystem* system) {
    for (int32_t i = 0; i < system->count; ++i) {
        Particle* p = system->particles[i];
        const CParticleType* t = ParticleType_Get(p->type);
        if (t == nullptr) continue;
        p->size += t->size.increment;
        if (p->size < 0.0f) p->size = 0.0f;
        ApplyColour(p, t);
        // Age 25 of 100 gives 0.5, midway between alpha1 and alpha2; age 75 gives 1.5, midway
        // between alpha2 and alpha3.
        const float s = p->life > 0 ? 2.0f * static_cast<float>(p->age) / static_cast<float>(p->life) : 1.0f;
        p->alpha = s < 1.0f ? (1.0f - s) * t->alpha1 + s * t->alpha2 : (s - 1.0f) * t->alpha3 + (2.0f - s) * t->alpha2;
    }
}

void Streams(int32_t id) {
    for (int32_t e = 0;; ++e) {
        // Looked up again on each turn, so no pointer into the system is held across a burst.
        const CParticleSystem* system = ParticleSystem_Get(id);
        if (system == nullptr || e >= system->emitterSlots) return;
        const CParticleEmitter* emitter = system->emitters[e];
        if (emitter != nullptr && emitter->exists && emitter->streamNumber != 0)
            ParticleEmitter_Burst(id, e, emitter->streamType, emitter->streamNumber);
    }
}

void UpdateSystem(int32_t id) {
    CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr) return;
    // The self-spawn error waits until the passes are done, so that no dead particle stays in the
    // list and the step's motion and appearance still happen.
    const bool selfSpawn = LifePass(id, system);
    MotionPass(system);
    AppearancePass(system);
    Streams(id);
    if (selfSpawn) ReportRuntimeError("Error: a particle cannot spawn another of the same type");
}

} // namespace

// A triangle wave: with n of 20, p of 0 gives -1, 5 gives 0, 10 gives 1 and 15 gives 0 again. A
// negative p would leave a negative remainder and take the wave below -1.
float Particle_Wiggle(int32_t p, int32_t n) {
    float v = static_cast<float>(p % n) * 4.0f / static_cast<float>(n);
    if (v > 2.0f) v = 4.0f - v;
    return v - 1.0f;
}

float Particle_RandomInRange(float min, float max, int32_t distribution) {
    if (max - min <= 0.0f) return min;
    if (distribution == PT_DISTR_GAUSSIAN || distribution == PT_DISTR_INVGAUSSIAN) {
        double x;
        do {
            // Rejection sampling: x is spread evenly over -3 to 3 and kept with probability
            // exp(-x*x/2), so the number of draws varies, two for each try.
            x = (Random_Real(1.0) - 0.5) * 6.0;
        } while (!(std::exp(-x * x / 2.0) > Random_Real(1.0)));
        if (distribution == PT_DISTR_GAUSSIAN) return static_cast<float>(min + (x + 3.0) / 6.0 * (max - min));
        // Moves the bell's peak from the middle to both ends: -0.6 becomes 5.4 and lands 0.9 of
        // the way to max, while 0.6 lands at 0.1.
        if (x < 0.0) x += 6.0;
        return static_cast<float>(min + x / 6.0 * (max - min));
    }
    return static_cast<float>(min + Random_Real(1.0) * (max - min));
}

namespace {

void CreateParticles(int32_t id, float x, float y, int32_t type, const uint32_t* colour, int32_t number) {
    CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr) {
        OutputConsole->Output("part_particles_create :: particle system does not exist!");
        return;
    }
    const CParticleType* t = ParticleType_Get(type);
    if (t == nullptr) {
        OutputConsole->Output("part_particles_create :: particle type does not exist!");
        return;
    }
    for (int32_t i = 0; i < number; ++i) {
        Particle* p = MakeParticle(system, x, y, type, t);
        if (p == nullptr) return; // out of memory: what was made stays
        // Set after the type's own colour was picked, so the random draws are the same with or
        // without it. In the two- and three-colour modes it lasts until the next appearance pass.
        if (colour != nullptr) p->colour = *colour;
    }
}

} // namespace

void Particles_CreateColour(int32_t id, float x, float y, int32_t type, uint32_t colour, int32_t number) {
    CreateParticles(id, x, y, type, &colour, number);
}

void Particles_Create(int32_t id, float x, float y, int32_t type, int32_t number) {
    CreateParticles(id, x, y, type, nullptr, number);
}

void ParticleSystem_Update(int32_t id) { UpdateSystem(id); }

void ParticleSystem_UpdateAll() {
    KESTLE_PROFILE_SCOPE(PROFILE_PARTICLE_UPDATE_ALL);
    ParticlesState& state = Particles_State();
    for (int32_t id = 0; id < static_cast<int32_t>(state.systems.size()); ++id) {
        const CParticleSystem* system = state.systems[static_cast<size_t>(id)];
        if (system != nullptr && system->autoUpdate == 1) UpdateSystem(id);
    }
}

// Reports the error right after this pass, with the dead already removed, as no later pass follows
// here.
void ParticleSystem_LifePass(int32_t id) {
    CParticleSystem* system = ParticleSystem_Get(id);
    if (system != nullptr && LifePass(id, system))
        ReportRuntimeError("Error: a particle cannot spawn another of the same type");
}

void ParticleSystem_MotionPass(int32_t id) {
    if (CParticleSystem* system = ParticleSystem_Get(id)) MotionPass(system);
}

void ParticleSystem_AppearancePass(int32_t id) {
    if (CParticleSystem* system = ParticleSystem_Get(id)) AppearancePass(system);
}
