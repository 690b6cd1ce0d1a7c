#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CDeviceTexture;
struct CLayerParticleSystemElement;
struct EmbeddedImage;

// Particles: types say how a particle looks and behaves over its life, systems hold the live
// particles and their emitters. Ids are slot indexes; a freed slot is reused by the next create of
// its kind. Every random number is drawn in a fixed order (creation, then each pass in particle
// order), since replays and re-simulations rely on drawing the same numbers. Main thread only.

enum ParticleShape : int32_t {
    PT_SHAPE_PIXEL = 0,
    PT_SHAPE_DISK,
    PT_SHAPE_SQUARE,
    PT_SHAPE_LINE,
    PT_SHAPE_STAR,
    PT_SHAPE_CIRCLE,
    PT_SHAPE_RING,
    PT_SHAPE_SPHERE,
    PT_SHAPE_FLARE,
    PT_SHAPE_SPARK,
    PT_SHAPE_EXPLOSION,
    PT_SHAPE_CLOUD,
    PT_SHAPE_SMOKE,
    PT_SHAPE_SNOW,
};
constexpr int32_t kParticleShapeCount = 14;

// 0 one colour, 1 colour 1 to colour 2 over the life, 2 three colours (colour 2 at mid-life), 3 random
// RGB, 4 random HSV, 5 a random mix of colour 1 and colour 2.
enum ParticleColourMode : int32_t {
    PT_COLOUR_ONE = 0,
    PT_COLOUR_TWO,
    PT_COLOUR_THREE,
    PT_COLOUR_RGB,
    PT_COLOUR_HSV,
    PT_COLOUR_MIX,
};

enum EmitterShape : int32_t { PT_EMITTER_RECTANGLE = 0, PT_EMITTER_ELLIPSE, PT_EMITTER_DIAMOND, PT_EMITTER_LINE };
enum EmitterDistribution : int32_t { PT_DISTR_LINEAR = 0, PT_DISTR_GAUSSIAN, PT_DISTR_INVGAUSSIAN };

// A property each particle of a type starts between min and max, and changes by increment every
// step, with up to wiggle either way on top.
struct ParticleRange {
    float min, max, increment, wiggle;
};

struct CParticleType {
    int32_t sprite;
    bool animate;
    bool stretch;
    bool randomStart;
    int32_t shape;
    ParticleRange size;
    float xScale, yScale;
    int32_t lifeMin, lifeMax;
    int32_t deathType, deathNumber;
    int32_t stepType, stepNumber;
    ParticleRange speed;
    ParticleRange direction;
    float gravityAmount, gravityDirection;
    ParticleRange orientation;
    bool orientationRelative;
    int32_t colourMode;
    int32_t colours[6];
    float alpha1, alpha2, alpha3;
    bool additive;
};

struct Particle {
    uint8_t alive;
    int32_t type;
    int32_t age;
    int32_t life;
    float x, y;
    float xPrevious, yPrevious;
    float speed;
    float direction;
    float orientation;
    uint32_t colour; // 0x00BBGGRR
    float alpha;
    float size;
    int32_t startFrame;
    int32_t seed; // the wiggles' phase
};

struct CParticleEmitter {
    bool exists;
    int32_t streamNumber; // per update; -n: one particle with chance 1/n
    float xMin, xMax, yMin, yMax;
    int32_t distribution;
    int32_t shape;
    int32_t streamType;
};

struct CParticleSystem {
    // Each slot owns its record, also past the count, so that compaction and growth copy contents
    // instead of freeing and allocating.
    int32_t capacity;
    Particle** particles;
    int32_t count; // live particles, oldest first
    int32_t emitterSlots;
    CParticleEmitter** emitters;
    int32_t drawOrder; // non-zero: oldest first
    float depth;
    float x, y;
    uint8_t autoUpdate;
    uint8_t autoDraw;
    int32_t layerElementId;
    uint8_t destroyAtRoomEnd;
};

// The whole module's state: one record, put back by `Particles_Reset`.
struct ParticlesState {
    std::vector<CParticleType*> types;
    std::vector<CParticleSystem*> systems;
    int32_t emitterCount = 0;
    // The effects' two systems (-1 until made) and their 35 types.
    int32_t effectAbove = -1;
    int32_t effectBelow = -1;
    bool effectTypesMade = false;
    int32_t effectTypes[35] = {};
    // The shape textures made at start-up (the shapes, then the all-white one) and the marker image
    // the room drawing keeps.
    CDeviceTexture* shapeTextures[kParticleShapeCount + 1] = {};
    CDeviceTexture* markerTexture = nullptr;
    // The package's own shape images, preferred to the built-in ones; they point into the package.
    EmbeddedImage* shapeImages[kParticleShapeCount] = {};
    // Whether drawing has switched additive blending on.
    bool additiveOn = false;
    // Systems whose depth changed this phase, each once, moved to their depth's layer after it.
    std::vector<int32_t> depthQueue;
    // Between one room's end and the next one's start: the named layer each system was on.
    std::vector<std::string> savedLayerNames;
    std::vector<bool> hasSavedLayerName;
};

ParticlesState& Particles_State();

// Types.
int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t id);
bool ParticleType_Exists(int32_t id);
CParticleType* ParticleType_Get(int32_t id); // null for a bad id
void ParticleType_Clear(int32_t id);
void ParticleType_FreeAll();
int32_t ParticleType_Count();
void ParticleType_SetShape(int32_t id, int32_t shape);
void ParticleType_SetSprite(int32_t id, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_SetSize(int32_t id, float min, float max, float increment, float wiggle);
void ParticleType_SetScale(int32_t id, float x, float y);
void ParticleType_SetLife(int32_t id, int32_t min, int32_t max);
void ParticleType_SetDeath(int32_t id, int32_t number, int32_t type);
void ParticleType_SetStep(int32_t id, int32_t number, int32_t type);
void ParticleType_SetSpeed(int32_t id, float min, float max, float increment, float wiggle);
void ParticleType_SetDirection(int32_t id, float min, float max, float increment, float wiggle);
void ParticleType_SetGravity(int32_t id, float amount, float direction);
void ParticleType_SetOrientation(int32_t id, float min, float max, float increment, float wiggle, bool relative);
void ParticleType_SetColour1(int32_t id, int32_t c1);
void ParticleType_SetColour2(int32_t id, int32_t c1, int32_t c2);
void ParticleType_SetColour3(int32_t id, int32_t c1, int32_t c2, int32_t c3);
void ParticleType_SetColourRGB(int32_t id, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                               int32_t bmax);
void ParticleType_SetColourHSV(int32_t id, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                               int32_t vmax);
void ParticleType_SetColourMix(int32_t id, int32_t c1, int32_t c2);
void ParticleType_SetAlpha1(int32_t id, float a);
void ParticleType_SetAlpha2(int32_t id, float a1, float a2);
void ParticleType_SetAlpha3(int32_t id, float a1, float a2, float a3);
void ParticleType_SetBlend(int32_t id, bool additive);

// Systems.
// -1, and nothing made, when the named layer (an id; -1 for a dynamic layer at depth 0) cannot be had.
int32_t ParticleSystem_Create(int32_t layerId, bool persistent);
bool ParticleSystem_Exists(int32_t id);
CParticleSystem* ParticleSystem_Get(int32_t id); // null for a bad id
void ParticleSystem_Clear(int32_t id, bool reattach);
void ParticleSystem_Destroy(int32_t id);
void ParticleSystem_DestroyAll();
void ParticleSystem_SetDrawOrder(int32_t id, bool oldestFirst);
void ParticleSystem_SetPosition(int32_t id, float x, float y);
void ParticleSystem_SetAutoUpdate(int32_t id, bool on);
void ParticleSystem_SetAutoDraw(int32_t id, bool on);
// Stores the depth and queues the system (once) for a move to its depth's layer after the phase.
void ParticleSystem_SetDepth(int32_t id, float depth);
// Each queued system onto a dynamic layer at its depth, the queue emptied.
void ParticleSystem_MoveQueued();
void ParticleSystem_MoveToDepthLayer(int32_t id);
// Onto that layer of the target room; a layer elsewhere leaves the system without an element here
// until the next room start.
void ParticleSystem_SetLayer(int32_t id, int32_t layerId);
// The layer holding the system's element in the current room, -1 for none.
int32_t ParticleSystem_GetLayer(int32_t id);
// A room's end takes every element back (destroying the systems that end with the room) and
// remembers the named layers; the next start gives every system an element again.
void ParticleSystem_RoomEnd();
void ParticleSystem_RoomStart();

// The layer side of creating, clearing and destroying a system (the newer package format only).
// `Place` finds the element a new system will own, false when the named layer or its room is
// missing; `Bind` hands it to the system once it exists.
struct ParticleLayerPlace {
    CLayerParticleSystemElement* element = nullptr;
    int32_t elementId = -1;
    bool named = false;
    float depth = 0.0f;
};
bool ParticleLayers_Place(int32_t layerId, ParticleLayerPlace* place);
void ParticleLayers_Bind(int32_t id, const ParticleLayerPlace& place, bool persistent);
void ParticleLayers_Reattach(int32_t id);
void ParticleLayers_Remove(int32_t id);
int32_t ParticleSystem_Count();
// One update whatever the automatic-update flag: life, motion, appearance, then the streams. A
// type that would spawn itself raises its runtime error once the update is over.
void ParticleSystem_Update(int32_t id);
// Each pass alone, as an update runs it (for measuring them apart).
void ParticleSystem_LifePass(int32_t id);
void ParticleSystem_MotionPass(int32_t id);
void ParticleSystem_AppearancePass(int32_t id);
// The last phase of the step: every system with automatic update, in slot order.
void ParticleSystem_UpdateAll();
// Draws only while automatic drawing is on; `DrawIt` whatever the flag.
void ParticleSystem_Draw(int32_t id);
void ParticleSystem_DrawIt(int32_t id);

// The older format's depth order, over the systems that draw themselves: the highest depth and the
// next one below a depth (-1e9 for none), and every system within 0.01 of a depth drawn.
float ParticleSystem_MaxDepth();
float ParticleSystem_NextDepthBelow(float depth);
void ParticleSystem_DrawAtDepth(float depth);

// Particles.
void Particles_Create(int32_t system, float x, float y, int32_t type, int32_t number);
void Particles_CreateColour(int32_t system, float x, float y, int32_t type, uint32_t colour, int32_t number);
void Particles_Clear(int32_t system);
int32_t Particles_Count(int32_t system);
// min when max - min <= 0; distributions 1 (gaussian) and 2 (inverse gaussian), else linear.
float Particle_RandomInRange(float min, float max, int32_t distribution);
// The wiggle wave: from -1 up to 1 and back over n steps of phase p.
float Particle_Wiggle(int32_t p, int32_t n);

// Emitters.
int32_t ParticleEmitter_Create(int32_t system);
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
void ParticleEmitter_DestroyAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xMin, float xMax, float yMin, float yMax,
                               int32_t shape, int32_t distribution);
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number);
void ParticleEmitter_Stream(int32_t system, int32_t emitter, int32_t type, int32_t number);
int32_t ParticleEmitter_Count();

// Effects.
enum EffectKind : int32_t {
    EF_EXPLOSION = 0,
    EF_RING,
    EF_ELLIPSE,
    EF_FIREWORK,
    EF_SMOKE,
    EF_SMOKEUP,
    EF_STAR,
    EF_SPARK,
    EF_FLARE,
    EF_CLOUD,
    EF_RAIN,
    EF_SNOW,
};
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour);
void Effect_Clear();
float Effect_SpeedFactor();

// Start-up, package and shut-down steps.
void Particles_Reset();
void Particles_CreateTextures();
void Particles_FindShapeImages();
// The game's types, systems and emitters go, and the shape images, which point into the package.
void Particles_PackageGone();
void Particles_Shutdown();
