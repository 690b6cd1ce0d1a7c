/*
 * Creates ready-made particle effects from one call: Effect_Create picks a system, works out a
 * speed factor and hands over to a helper for the kind. The helper sets up its particle types
 * afresh and then creates the particles at once, so nothing has to be prepared by the caller. Two
 * systems, one below and one above, and one table of types are made on first use and kept in the
 * shared ParticlesState. The factor `e` scales movement and growth per step and divides lifetimes,
 * so that an effect looks much the same at higher frame rates.
 */
#include <cmath>

#include "draw/particles/particles.h"
#include "foundation/random_well512.h"
#include "foundation/run/frame_timer.h"
#include "foundation/run/run_settings.h"
#include "graphics/device/frame_pacer.h"
#include "rooms/room.h"

namespace {

// The effect types in the order they are made: per group small, medium, large (the explosion's two
// per size), then one for rain and one for snow.
enum EffectTypeSlot : int32_t {
    kExplosionTypes = 0, // 6
    kRingTypes = 6,
    kEllipseTypes = 9,
    kFireworkTypes = 12, // only the second serves
    kSmokeTypes = 15,
    kSmokeUpTypes = 18,
    kStarTypes = 21,
    kSparkTypes = 24,
    kFlareTypes = 27,
    kCloudTypes = 30,
    kRainType = 33,
    kSnowType = 34,
    // Six explosion slots, nine groups of three and the two weather types: 6 + 27 + 2 = 35.
    // MakeTypes fills exactly this many entries, so a new group must go in before this line and
    // raise the count.
    kEffectTypeCount = 35,
};

// Each system is looked up by its stored id, so one that has been destroyed since the last effect
// is made again here. The depth is set only at creation; a depth changed later stays for as long
// as the system lives.
void MakeSystems() {
    ParticlesState& state = Particles_State();
    const bool newer = RunSettings_NewPackageFormat();
    if (!ParticleSystem_Exists(state.effectBelow)) {
        // Persistent, so that the room end takes the system off its layer but does not destroy it.
        state.effectBelow = ParticleSystem_Create(-1, true);
        ParticleSystem_SetDepth(state.effectBelow, newer ? 50.0f : 100000.0f);
    }
    if (!ParticleSystem_Exists(state.effectAbove)) {
        state.effectAbove = ParticleSystem_Create(-1, true);
        ParticleSystem_SetDepth(state.effectAbove, newer ? -15000.0f : -100000.0f);
    }
}

// The types are created once without any settings. Each helper fills in the ones it uses on every
// call, because the speed factor can differ from one call to the next.
void MakeTypes() {
    ParticlesState& state = Particles_State();
    if (state.effectTypesMade) return;
    for (int32_t i = 0; i < kEffectTypeCount; ++i) state.effectTypes[i] = ParticleType_Create();
    state.effectTypesMade = true;
}

// v / e in single precision, rounded half to even.
int32_t Steps(float v, float e) { return static_cast<int32_t>(std::nearbyint(v / e)); }

// One value for each effect size. Index 0 gives small, 2 gives large and anything else medium, the
// same rule Effect_Create uses, so no index can read outside the struct.
struct PerSize {
    float small, medium, large;
    float operator[](int32_t size) const { return size == 0 ? small : size == 2 ? large : medium; }
};

// Smoke drifts about the point: each particle at a random offset within 2h.
void Scatter(int32_t system, int32_t type, float x, float y, int32_t h, int32_t number, uint32_t colour) {
    for (int32_t i = 0; i < number; ++i) {
        // The draws are separate statements because C++ leaves the evaluation order of call
        // arguments open; the first draw goes to y and the second to x. With h = 5 a draw of 0 to
        // 9 becomes an offset of -5 to 4.
        const int32_t a = Random_IntBelow(2 * h);
        const int32_t b = Random_IntBelow(2 * h);
        Particles_CreateColour(system, x - static_cast<float>(h) + static_cast<float>(b),
                               y - static_cast<float>(h) + static_cast<float>(a), type, colour, 1);
    }
}

// Rain and snow fall in from above the room, spread over its width.
void AcrossRoom(int32_t system, int32_t type, double shift, int32_t number, uint32_t colour) {
    for (int32_t i = 0; i < number; ++i) {
        const double a = Random_Real(1.0);
        const double b = Random_Real(20.0);
        // The spread is a fifth wider than the room, then moved left by `shift`. In a room 1000
        // wide rain starts at x from 0 to 1200 and snow, shifted by 60, from -60 to 1140. The
        // start height lies between -30 and -10, just above the top edge.
        Particles_CreateColour(system, static_cast<float>(Room_Current()->m_width * a * 1.2 - shift),
                               static_cast<float>(b - 30.0), type, colour, 1);
    }
}

// Two layers: twenty coloured particles flying out in all directions while slowing down, and one
// still, black particle growing at the centre. Each size owns two neighbouring type slots, so
// large (2) uses slots 4 and 5.
void Explosion(int32_t system, int32_t size, float x, float y, uint32_t colour, float e) {
    const int32_t* types = Particles_State().effectTypes + kExplosionTypes + 2 * size;
    const PerSize sizeOf{0.1f, 0.3f, 0.4f}, grow{0.05f, 0.1f, 0.2f}, speed{2, 4, 7}, slow{0.1f, 0.18f, 0.2f};
    const PerSize lifeMin{10, 12, 15}, lifeMax{15, 17, 20}, grow2{0.1f, 0.2f, 0.4f};
    const int32_t first = types[0], second = types[1];
    ParticleType_SetShape(first, PT_SHAPE_EXPLOSION);
    ParticleType_SetSize(first, sizeOf[size], sizeOf[size], grow[size] * e, 0);
    ParticleType_SetSpeed(first, speed[size] * e, speed[size] * e, -slow[size] * e, 0);
    ParticleType_SetDirection(first, 0, 360, 0, 0);
    ParticleType_SetOrientation(first, 0, 360, 0, 0, false);
    ParticleType_SetAlpha2(first, 0.6f, 0);
    ParticleType_SetLife(first, Steps(lifeMin[size], e), Steps(lifeMax[size], e));
    Particles_CreateColour(system, x, y, first, colour, 20);
    ParticleType_SetShape(second, PT_SHAPE_EXPLOSION);
    ParticleType_SetSize(second, sizeOf[size], sizeOf[size], grow2[size] * e, 0);
    ParticleType_SetOrientation(second, 0, 360, 0, 0, false);
    ParticleType_SetAlpha2(second, 0.8f, 0);
    // The central particle lives for the longest life of the flying ones, so it does not vanish
    // before them.
    ParticleType_SetLife(second, Steps(lifeMax[size], e), Steps(lifeMax[size], e));
    // No speed is set for this type, so the particle stays where it is made. Colour 0 is black,
    // whatever colour the caller asked for.
    Particles_CreateColour(system, x, y, second, 0, 1);
}

// A single particle that starts at size 0 and grows while it fades out. An ellipse is the same
// ring shape at half height, with faster growth; its own type slots keep that scale away from
// plain rings.
void Ring(int32_t system, int32_t kind, int32_t size, float x, float y, uint32_t colour, float e) {
    const bool ellipse = kind == EF_ELLIPSE;
    const int32_t type = Particles_State().effectTypes[(ellipse ? kEllipseTypes : kRingTypes) + size];
    const PerSize grow = ellipse ? PerSize{0.2f, 0.35f, 0.6f} : PerSize{0.15f, 0.25f, 0.4f};
    const PerSize lifeMin{10, 13, 18}, lifeMax{12, 15, 20};
    ParticleType_SetShape(type, PT_SHAPE_RING);
    if (ellipse) ParticleType_SetScale(type, 1, 0.5f);
    ParticleType_SetSize(type, 0, 0, grow[size] * e, 0);
    ParticleType_SetAlpha2(type, 1, 0);
    ParticleType_SetLife(type, Steps(lifeMin[size], e), Steps(lifeMax[size], e));
    Particles_CreateColour(system, x, y, type, colour, 1);
}

// All sizes share one type, so each call overwrites the settings of the one before. Particles
// leave in every direction at mixed speeds, and gravity towards 270 degrees pulls them down.
void Firework(int32_t system, int32_t size, float x, float y, uint32_t colour, float e) {
    const int32_t type = Particles_State().effectTypes[kFireworkTypes + 1];
    const PerSize fastest{3, 6, 8}, gravity{0.1f, 0.15f, 0.17f}, lifeMin{15, 20, 30}, lifeMax{25, 30, 40};
    const PerSize number{75, 150, 250};
    ParticleType_SetShape(type, PT_SHAPE_FLARE);
    ParticleType_SetSize(type, 0.1f, 0.2f, 0, 0);
    ParticleType_SetSpeed(type, 0.5f * e, fastest[size] * e, 0, 0);
    ParticleType_SetDirection(type, 0, 360, 0, 0);
    ParticleType_SetGravity(type, gravity[size] * e, 270);
    ParticleType_SetAlpha2(type, 1, 0.4f);
    ParticleType_SetLife(type, Steps(lifeMin[size], e), Steps(lifeMax[size], e));
    Particles_CreateColour(system, x, y, type, colour, static_cast<int32_t>(number[size]));
}

// Plain and rising smoke differ only in movement. Plain smoke sets no speed or direction, and its
// separate type slots keep the values of rising smoke from reaching it.
void Smoke(int32_t system, int32_t kind, int32_t size, float x, float y, uint32_t colour, float e) {
    const bool rising = kind == EF_SMOKEUP;
    const int32_t type = Particles_State().effectTypes[(rising ? kSmokeUpTypes : kSmokeTypes) + size];
    const PerSize sizeMin{0.2f, 0.4f, 0.4f}, sizeMax{0.4f, 0.7f, 1.0f}, life{25, 30, 50};
    const PerSize speedMin{3, 5, 6}, speedMax{4, 6, 7}, number{6, 11, 16}, spread{5, 15, 30};
    ParticleType_SetShape(type, PT_SHAPE_EXPLOSION);
    // The shrinking per step is scaled by e while the life is divided by it, so the total stays
    // the same: large smoke loses 0.01 x 50 = 0.5 at e = 1 and 0.005 x 100 = 0.5 at e = 0.5.
    ParticleType_SetSize(type, sizeMin[size], sizeMax[size], -0.01f * e, 0);
    if (rising) {
        ParticleType_SetSpeed(type, speedMin[size] * e, speedMax[size] * e, 0, 0);
        // 90 degrees is straight up.
        ParticleType_SetDirection(type, 90, 90, 0, 0);
    }
    ParticleType_SetAlpha2(type, 0.4f, 0);
    ParticleType_SetLife(type, Steps(life[size], e), Steps(life[size], e));
    Scatter(system, type, x, y, static_cast<int32_t>(spread[size]), static_cast<int32_t>(number[size]), colour);
}

// One particle at a random angle that shrinks away. Shrinking and life are matched so that the
// starting minimum reaches zero as the life ends: 0.02 x 20 = 0.4, 0.03 x 25 = 0.75 and 0.04 x 30
// = 1.2. Change one of the two tables and the other must follow.
void Glint(int32_t system, int32_t kind, int32_t size, float x, float y, uint32_t colour, float e) {
    const int32_t group = kind == EF_STAR ? kStarTypes : kind == EF_SPARK ? kSparkTypes : kFlareTypes;
    const int32_t shape = kind == EF_STAR ? PT_SHAPE_STAR : kind == EF_SPARK ? PT_SHAPE_SPARK : PT_SHAPE_FLARE;
    const int32_t type = Particles_State().effectTypes[group + size];
    // The small star starts larger than its maximum: it starts at its minimum.
    const PerSize sizeMin{0.4f, 0.75f, 1.2f}, shrink{0.02f, 0.03f, 0.04f}, life{20, 25, 30};
    const PerSize sizeMax = kind == EF_STAR ? PerSize{0.3f, 0.75f, 1.2f} : sizeMin;
    ParticleType_SetShape(type, shape);
    ParticleType_SetSize(type, sizeMin[size], sizeMax[size], -shrink[size] * e, 0);
    ParticleType_SetOrientation(type, 0, 360, 0, 0, false);
    ParticleType_SetLife(type, Steps(life[size], e), Steps(life[size], e));
    Particles_CreateColour(system, x, y, type, colour, 1);
}

// One wide, flat particle that does not move; it fades in to an alpha of 0.3 and out again over
// 100 steps, or 200 at e = 0.5.
void Cloud(int32_t system, int32_t size, float x, float y, uint32_t colour, float e) {
    const int32_t type = Particles_State().effectTypes[kCloudTypes + size];
    const PerSize sizes{2, 4, 8};
    ParticleType_SetShape(type, PT_SHAPE_EXPLOSION);
    ParticleType_SetScale(type, 1, 0.5f);
    ParticleType_SetSize(type, sizes[size], sizes[size], 0, 0);
    ParticleType_SetAlpha3(type, 0, 0.3f, 0);
    ParticleType_SetLife(type, Steps(100, e), Steps(100, e));
    Particles_CreateColour(system, x, y, type, colour, 1);
}

// Rain and snow: one type falling from above the room across its width (shifted left by `shift`),
// living for the steps it takes to cross a share of the room's height.
struct Fall {
    int32_t typeSlot;
    int32_t shape;
    float sizeMin, sizeMax;
    float speedMin, speedMax; // at 30 steps a second
    float directionMin, directionMax, directionWiggle;
    float orientationMax;
    bool orientationRelative;
    float alpha;
    double heightShare;
    double shift;
    PerSize number;
};
// Rain leans slightly left of straight down, which is 270 degrees, and its lines turn with their
// direction.
constexpr Fall kRain{kRainType, PT_SHAPE_LINE, 0.2f, 0.3f, 7, 7, 260, 260, 0, 0, true, 0.4f, 0.2, 0.0, {2, 5, 9}};
// Snow falls between 240 and 300 degrees with a wiggle, and each flake gets a random angle of its
// own.
constexpr Fall kSnow{kSnowType, PT_SHAPE_SNOW, 0.1f, 0.25f, 2.5f, 3, 240, 300, 20, 360, false, 0.6f, 0.5, 60.0, {1, 3, 7}};

void Falling(const Fall& fall, int32_t system, int32_t size, uint32_t colour, float e) {
    // The room's size is needed for both the life and the spread. AcrossRoom reads the current
    // room without a check of its own and relies on this one.
    if (Room_Current() == nullptr) return;
    const int32_t type = Particles_State().effectTypes[fall.typeSlot];
    ParticleType_SetShape(type, fall.shape);
    ParticleType_SetSize(type, fall.sizeMin, fall.sizeMax, 0, 0);
    ParticleType_SetSpeed(type, fall.speedMin * e, fall.speedMax * e, 0, 0);
    ParticleType_SetDirection(type, fall.directionMin, fall.directionMax, 0, fall.directionWiggle);
    ParticleType_SetOrientation(type, 0, fall.orientationMax, 0, 0, fall.orientationRelative);
    ParticleType_SetAlpha1(type, fall.alpha);
    // In a room 768 high rain lives 768 x 0.2 = 153.6, rounded to 154 steps; at speed 7 that
    // covers 1078 pixels, more than the height. With e = 0.5 the speed halves and the steps
    // double, so the distance holds.
    const int32_t life = Steps(static_cast<float>(Room_Current()->m_height * fall.heightShare), e);
    ParticleType_SetLife(type, life, life);
    AcrossRoom(system, type, fall.shift, static_cast<int32_t>(fall.number[size]), colour);
}

} // namespace

// Returns 1 at 30 steps a second or less and a smaller factor above that, so the result is greater
// than 0 and at most 1 and Steps can divide by it.
float Effect_SpeedFactor() {
    int32_t r;
    if (RunSettings_NewPackageFormat()) {
        r = static_cast<int32_t>(FrameTimer_GetFPS(&GameSpeedTimer));
    } else {
        if (Room_Current() == nullptr) return 1.0f;
        r = Room_Current()->m_speed;
    }
    const int32_t m = GR_GetFramePacer().frameCounter.fps;
    // This also keeps zero rates out of the divisions below.
    if (r <= 30 || m <= 30) return 1.0f;
    const float rate = static_cast<float>(r);
    const float measured = static_cast<float>(m);
    // The wanted rate counts while the measured one is close to it, otherwise the measured one.
    // Wanted 60 and measured 58 gives 30 / 60 = 0.5; wanted 60 and measured 40 is a ratio of 1.5
    // and gives 30 / 40 = 0.75.
    return rate / measured < 1.2f ? 30.0f / rate : 30.0f / measured;
}

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour) {
    // Systems and types must exist before the ids are read below. An unknown kind still makes them
    // but creates no particles.
    MakeSystems();
    MakeTypes();
    const ParticlesState& state = Particles_State();
    const int32_t system = below ? state.effectBelow : state.effectAbove;
    const float e = Effect_SpeedFactor();
    // The helpers use this as an offset into the type table, so it must be 0, 1 or 2; any other
    // size counts as medium.
    const int32_t sized = size == 0 ? 0 : size == 2 ? 2 : 1;
    switch (kind) {
    case EF_EXPLOSION:
        Explosion(system, sized, x, y, colour, e);
        break;
    case EF_RING:
    case EF_ELLIPSE:
        Ring(system, kind, sized, x, y, colour, e);
        break;
    case EF_FIREWORK:
        Firework(system, sized, x, y, colour, e);
        break;
    case EF_SMOKE:
    case EF_SMOKEUP:
        Smoke(system, kind, sized, x, y, colour, e);
        break;
    case EF_STAR:
    case EF_SPARK:
    case EF_FLARE:
        Glint(system, kind, sized, x, y, colour, e);
        break;
    case EF_CLOUD:
        Cloud(system, sized, x, y, colour, e);
        break;
    case EF_RAIN:
        Falling(kRain, system, sized, colour, e);
        break;
    case EF_SNOW:
        Falling(kSnow, system, sized, colour, e);
        break;
    default:
        break;
    }
}

// Removes only the particles; the two systems and the types stay for the next effect. After
// Particles_Reset both ids are -1, which Particles_Clear ignores.
void Effect_Clear() {
    const ParticlesState& state = Particles_State();
    Particles_Clear(state.effectAbove);
    Particles_Clear(state.effectBelow);
}
