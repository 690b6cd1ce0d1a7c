/*
 * Draws the particles of one system. ParticleSystem_Draw respects the autoDraw flag and then hands
 * over to ParticleSystem_DrawIt, which looks the system up itself and draws whatever the flag
 * says. DrawParticles walks the particles in the system's draw order, lets PictureOf choose a
 * sprite frame, a package image or a built-in texture, adds the wiggles to angle and size, and
 * passes the result to the matching draw routine. The blend mode is shared state in
 * Particles_State: SetAdditive switches it per particle, and a guard object returns it to normal
 * at the end.
 */
#include <cmath>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/embedded_images.h"
#include "draw/particles/particles.h"
#include "draw/sprites/sprite_draw.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/view.h"
#include "graphics/textures/tpage_entry_draw.h"

namespace {

constexpr float kParticleRadians = 0.017453292f;
constexpr float kShapeHalf = 32.0f;

// What a particle is drawn with: a sprite's frame, the package's shape image or a built-in shape.
struct Picture {
    CSprite* sprite = nullptr;
    int32_t frame = 0;
    TPageEntry* entry = nullptr;
    CDeviceTexture* texture = nullptr;
};

// False when the draw must end at this particle (a sprite without frames, a shape outside the table).
bool PictureOf(const Particle* p, const CParticleType* t, Picture* picture) {
    if (Sprite_Exists(t->sprite)) {
        CSprite* sprite = Sprite_Data(t->sprite);
        const int32_t frames = sprite->m_frameCount;
        if (frames <= 0) return false;
        picture->sprite = sprite;
        // With 8 frames, age 15 and life 60, stretching adds 8 * 15 / 60 = 2 to the start frame,
        // so the frames spread over the life. The product is taken in 64 bits so that it cannot
        // overflow, and DrawParticles has already ruled out a life of 0.
        if (!t->animate)
            picture->frame = p->startFrame;
        else if (t->stretch)
            picture->frame = p->startFrame + static_cast<int32_t>(static_cast<int64_t>(frames) * p->age / p->life);
        else
            picture->frame = p->startFrame + p->age;
        return true;
    }
    // A negative shape ends the draw too, rather than reading before the table.
    if (t->shape < 0 || t->shape >= kParticleShapeCount) return false;
    const ParticlesState& state = Particles_State();
    const EmbeddedImage* image = state.shapeImages[t->shape];
    if (image != nullptr && image->entry != nullptr)
        picture->entry = image->entry;
    else
        picture->texture = state.shapeTextures[t->shape];
    return true;
}

void SetAdditive(bool additive) {
    ParticlesState& state = Particles_State();
    // additiveOn mirrors the blend mode last set here, so a run of particles with the same mode
    // causes no state changes.
    if (additive == state.additiveOn) return;
    GPUState_SetBlendModePreset(additive ? 1 : 0);
    state.additiveOn = additive;
}

uint32_t ParticleVertexColour(uint32_t colour, float alpha) {
    // 0.5 gives 127 by truncation; the clamp keeps results outside 0..255 from spoiling the packed
    // alpha byte.
    int32_t a = static_cast<int32_t>(alpha * 255.0f);
    if (a < 0) a = 0;
    if (a > 255) a = 255;
    return (colour & 0xFFFFFF) | static_cast<uint32_t>(a) << 24;
}

// One quad straight into the batch: the corners about the whole-pixel centre.
void WriteShape(CDeviceTexture* texture, float x, float y, float xScale, float yScale, float degrees,
                uint32_t colour) {
    TexturedVertex* v = GR_AllocQuads(texture, QuadOrder::Loop, 1);
    // A null allocation drops this quad only; the caller's loop goes on.
    if (v == nullptr) return;
    const float cx = std::trunc(x), cy = std::trunc(y);
    const float left = -kShapeHalf * xScale, right = kShapeHalf * xScale;
    const float top = -kShapeHalf * yScale, bottom = kShapeHalf * yScale;
    const float corners[4][4] = {{left, top, 0, 0}, {right, top, 1, 0}, {right, bottom, 1, 1}, {left, bottom, 0, 1}};
    const float a = degrees * kParticleRadians;
    const bool turned = std::fabs(a) >= 0.0001f;
    const float c = std::cos(a), s = std::sin(a);
    const float z = GR_GetDrawDepth();
    for (int32_t i = 0; i < 4; ++i) {
        const float dx = corners[i][0], dy = corners[i][1];
        // At 90 degrees c is about 0 and s is 1, so the offset (32, 0) lands at (0, -32): with y
        // growing downwards, a positive angle turns anticlockwise. Below the threshold the offsets
        // are used exactly, without rounding from the rotation.
        v[i].x = turned ? cx + c * dx + s * dy : cx + dx;
        v[i].y = turned ? cy - s * dx + c * dy : cy + dy;
        v[i].z = z;
        v[i].u = corners[i][2];
        v[i].v = corners[i][3];
        v[i].colour = colour;
    }
}

void DrawParticles(const CParticleSystem* system) {
    const int32_t count = system->count;
    const bool oldestFirst = system->drawOrder != 0;
    for (int32_t k = 0; k < count; ++k) {
        // With three particles, drawOrder 0 visits indexes 2, 1, 0 and any other value 0, 1, 2.
        const Particle* p = system->particles[oldestFirst ? k : count - 1 - k];
        // Ends the whole pass, so particles later in the walk are not drawn either; an unknown
        // type below skips just its own particle.
        if (p->life <= 0) break;
        const CParticleType* t = ParticleType_Get(p->type);
        if (t == nullptr) continue;
        Picture picture;
        if (!PictureOf(p, t, &picture)) break;
        float angle = p->orientation;
        if (t->orientationRelative) angle += p->direction;
        angle += Particle_Wiggle(p->age + 2 * p->seed, 16) * t->orientation.wiggle;
        const float s = p->size + Particle_Wiggle(p->seed + p->age, 16) * t->size.wiggle;
        const float xScale = s * t->xScale, yScale = s * t->yScale;
        SetAdditive(t->additive);
        const float x = p->x + system->x, y = p->y + system->y;
        if (picture.sprite != nullptr)
            Sprite_Draw(picture.sprite, static_cast<float>(picture.frame), x, y, xScale, yScale, angle, p->colour,
                        p->alpha);
        else if (picture.entry != nullptr)
            TPageEntry_Draw(picture.entry, kShapeHalf, kShapeHalf, x, y, xScale, yScale, angle * kParticleRadians,
                            p->colour, p->alpha);
        else if (picture.texture != nullptr)
            WriteShape(picture.texture, x, y, xScale, yScale, angle, ParticleVertexColour(p->colour, p->alpha));
    }
}

} // namespace

namespace {

// Normal blending back however the draw ends, an error raised in a sprite's draw among the ways.
struct NormalBlendAtEnd {
    NormalBlendAtEnd() = default;
    NormalBlendAtEnd(const NormalBlendAtEnd&) = delete;
    NormalBlendAtEnd& operator=(const NormalBlendAtEnd&) = delete;
    ~NormalBlendAtEnd() { SetAdditive(false); }
};

} // namespace

void ParticleSystem_DrawIt(int32_t id) {
    const CParticleSystem* system = ParticleSystem_Get(id);
    if (system == nullptr) return;
    const NormalBlendAtEnd normal;
    DrawParticles(system);
}

void ParticleSystem_Draw(int32_t id) {
    const CParticleSystem* system = ParticleSystem_Get(id);
    if (system != nullptr && system->autoDraw != 0) ParticleSystem_DrawIt(id);
}
