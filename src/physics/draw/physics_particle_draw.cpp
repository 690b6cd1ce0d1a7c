/*
 * Draws the physics particles as textured quads written straight into the vertex batch. Both entry
 * points resolve the sprite frame to one quad, count the particles that pass the filter, work out
 * the six corners once, and then add each particle's position to them. The count decides both how
 * many vertices are reserved and when the writing loops stop, so counting and writing must use the
 * same filter on unchanged particle arrays. The plain draw takes the particles' own colours and
 * splits into runs, while the extended one transforms the corners and uses a single colour word.
 */
#include "physics/draw/physics_particle_draw.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/draw_colour.h"
#include "graphics/state/view.h"
#include "physics/physics_world.h"

namespace {

// Below this many radians a quad is drawn unturned.
constexpr float kParticleTurnEpsilon = 0.001f;

// One frame's quad about a particle: corners relative to the particle in pixels, texture corners.
struct ParticleQuad {
    // Offsets from the particle's position, y growing downwards; the sprite's origin is at (0, 0).
    float left, top, right, bottom;
    // Texture coordinates of the crop on its page, as fractions of the page and not pixels.
    float uL, vT, uR, vB;
    CDeviceTexture* texture;
};

// The frame of the sprite a sub-image names, or false when nothing is to be drawn. A crop of 0
// counts as 1 without the frame record being written: the record may lie in the package image.
bool ParticleFrameQuad(int32_t sprite, int32_t subImage, ParticleQuad* quad) {
    const CSprite* data = Sprite_Data(sprite);
    if (data == nullptr || data->m_frameCount <= 0 || data->m_frames == nullptr) return false;
    int32_t frame = subImage % data->m_frameCount;
    // The remainder keeps the sign of the sub-image, so a negative one is lifted back into range:
    // with 8 frames, -9 gives -1 and then 7.
    if (frame < 0) frame += data->m_frameCount;
    const TPageEntry* entry = data->m_frames[frame];
    // The page's existence is tested before its entry is fetched, since the entry is read without
    // a null check below.
    if (entry == nullptr || !Texture_Exists(entry->texture)) return false;
    const TextureEntry* page = Texture_GetEntry(entry->texture);
    const float cropWidth = entry->targetWidth == 0 ? 1.0f : entry->targetWidth;
    const float cropHeight = entry->targetHeight == 0 ? 1.0f : entry->targetHeight;
    // A crop that starts at 4 in a sprite with its origin at 16 has its left edge at -12; a crop
    // width of 24 then puts the right edge at 12.
    quad->left = static_cast<float>(entry->targetX - data->m_originX);
    quad->top = static_cast<float>(entry->targetY - data->m_originY);
    quad->right = quad->left + cropWidth;
    quad->bottom = quad->top + cropHeight;
    // The texel size turns page pixels into fractions: a source x of 512 with a texel width of
    // 1/1024 gives 0.5.
    quad->uL = entry->sourceX * page->texelWidth;
    quad->vT = entry->sourceY * page->texelHeight;
    quad->uR = (entry->sourceX + entry->sourceWidth) * page->texelWidth;
    quad->vB = (entry->sourceY + entry->sourceHeight) * page->texelHeight;
    quad->texture = page->device;
    return true;
}

// A particle with flags 0 passes whatever the type mask is, so a mask of 0 selects just those.
// Flags 4 pass a mask of 6 but not a mask of 3.
bool ParticleSelected(uint32_t flags, int32_t particleCategory, uint32_t typeMask, int32_t category) {
    return (flags == 0 || (flags & typeMask) != 0) && (category == 0 || category == particleCategory);
}

// Counts ahead of the drawing so that exactly the needed vertices are reserved and none is left
// unwritten.
int32_t SelectedParticles(ParticleSystem& system, uint32_t typeMask, int32_t category) {
    const uint32_t* flags = system.Flags();
    const int32_t* categories = system.Categories();
    int32_t selected = 0;
    for (int32_t i = 0; i < system.Count(); ++i)
        if (ParticleSelected(flags[i], categories[i], typeMask, category)) ++selected;
    return selected;
}

// The six corners of every particle's quad, relative to the particle, in the triangle list's order:
// made once a draw, so that each particle is only its position and colour added to them (building
// the corners per particle, through an index table, cost twice the vertex writes themselves).
struct QuadCorners {
    struct Corner {
        float x, y, u, v;
    } corner[6];
};

// Corners (x, y) given as 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
QuadCorners MakeQuadCorners(const float (&x)[4], const float (&y)[4], const ParticleQuad& quad) {
    const float u[4] = {quad.uL, quad.uR, quad.uR, quad.uL};
    const float t[4] = {quad.vT, quad.vT, quad.vB, quad.vB};
    // Two triangles, 0-1-2 and 2-3-0, that share the diagonal from top-left to bottom-right.
    static constexpr int32_t kOrder[6] = {0, 1, 2, 2, 3, 0};
    QuadCorners corners;
    for (int32_t k = 0; k < 6; ++k) corners.corner[k] = {x[kOrder[k]], y[kOrder[k]], u[kOrder[k]], t[kOrder[k]]};
    return corners;
}

// Writes six consecutive vertices from v; the caller must have reserved them and steps by six for
// each particle.
inline void WriteParticleQuad(TexturedVertex* v, const QuadCorners& corners, float px, float py, float z,
                              uint32_t colour) {
    for (const QuadCorners::Corner& c : corners.corner) *v++ = TexturedVertex{c.u, c.v, colour, px + c.x, py + c.y, z};
}

uint32_t ParticleColourWord(const ParticleColour& colour) {
    return Colour_PackWithAlpha(colour.b, colour.g, colour.r, colour.a);
}

} // namespace

void PhysicsParticles_Draw(CPhysicsWorld* world, uint32_t typeMask, int32_t category, int32_t sprite,
                           int32_t subImage) {
    ParticleQuad quad;
    // The quad is filled only on success, so nothing below may read it after a false.
    if (!ParticleFrameQuad(sprite, subImage, &quad)) return;
    ParticleSystem& system = world->m_particles.m_system;
    int32_t remaining = SelectedParticles(system, typeMask, category);
    if (remaining == 0) return;
    const float x[4] = {quad.left, quad.right, quad.right, quad.left};
    const float y[4] = {quad.top, quad.top, quad.bottom, quad.bottom};
    const QuadCorners corners = MakeQuadCorners(x, y, quad);
    // Dividing by 6 keeps each quad whole within a run: a limit of 1000 vertices gives 166
    // particles, 996 vertices. The floor of 1 keeps a run from being empty, which would make the
    // outer loop endless.
    const int32_t perRun = std::max(GR_GetMaxBatchVertices() / 6, 1);
    const uint32_t* flags = system.Flags();
    const int32_t* categories = system.Categories();
    const b2Vec2* positions = system.Positions();
    const ParticleColour* colours = system.Colours();
    const float z = GR_GetDrawDepth();
    const float inverseScale = 1.0f / world->m_scale;
    // Kept outside the loop over runs so that each run goes on from the particle after the last
    // one written.
    int32_t i = 0;
    while (remaining > 0) {
        const int32_t run = std::min(remaining, perRun);
        auto* v = static_cast<TexturedVertex*>(
            GR_AllocVerts(kPrimitiveTriangleList, quad.texture, kVertexFormatTextured, run * 6));
        // There is no bound on i: a run never asks for more than the selected particles still
        // ahead, so the loop ends before the arrays do.
        for (int32_t written = 0; written < run; ++i) {
            if (!ParticleSelected(flags[i], categories[i], typeMask, category)) continue;
            WriteParticleQuad(v + written * 6, corners, positions[i].x * inverseScale,
                              positions[i].y * inverseScale, z, ParticleColourWord(colours[i]));
            ++written;
        }
        remaining -= run;
    }
}

void PhysicsParticles_DrawExt(CPhysicsWorld* world, uint32_t typeMask, int32_t category, int32_t sprite,
                              int32_t subImage, float xScale, float yScale, float angle, int32_t colour,
                              float alpha) {
    ParticleQuad quad;
    if (!ParticleFrameQuad(sprite, subImage, &quad)) return;
    ParticleSystem& system = world->m_particles.m_system;
    const int32_t selected = SelectedParticles(system, typeMask, category);
    if (selected == 0) return;
    // The corners are relative to the sprite's origin, so scaling and turning both happen about
    // the particle itself. A negative scale mirrors the quad.
    float x[4] = {quad.left * xScale, quad.right * xScale, quad.right * xScale, quad.left * xScale};
    float y[4] = {quad.top * yScale, quad.top * yScale, quad.bottom * yScale, quad.bottom * yScale};
    const float theta = angle * std::numbers::pi_v<float> / 180.0f;
    // An angle of 0.05 degrees is about 0.00087 radians and is skipped; 0.06 degrees is about
    // 0.00105 and is turned.
    if (std::fabs(theta) >= kParticleTurnEpsilon) {
        const float c = std::cos(theta), s = std::sin(theta);
        for (int32_t k = 0; k < 4; ++k) {
            // Both old values are copied first, because x[k] is overwritten before y[k] is worked
            // out from it.
            const float cx = x[k], cy = y[k];
            x[k] = cx * c + cy * s;
            // With y growing downwards a positive angle turns anticlockwise on screen: the corner
            // (10, 0) at 90 degrees goes to (0, -10), straight up.
            y[k] = -cx * s + cy * c;
        }
    }
    const QuadCorners corners = MakeQuadCorners(x, y, quad);
    // Packed once, as every particle shares it; the particles' own colours are not read here.
    const uint32_t word = Colour_WithAlpha(static_cast<uint32_t>(colour), Alpha_ToQuadByte(alpha));
    const uint32_t* flags = system.Flags();
    const int32_t* categories = system.Categories();
    const b2Vec2* positions = system.Positions();
    const float z = GR_GetDrawDepth();
    const float inverseScale = 1.0f / world->m_scale;
    auto* v = static_cast<TexturedVertex*>(
        GR_AllocVerts(kPrimitiveTriangleList, quad.texture, kVertexFormatTextured, selected * 6));
    // Ends on the number written, not on the particle count, which holds because the count above
    // used the same filter.
    for (int32_t i = 0, written = 0; written < selected; ++i) {
        if (!ParticleSelected(flags[i], categories[i], typeMask, category)) continue;
        WriteParticleQuad(v + written * 6, corners, positions[i].x * inverseScale, positions[i].y * inverseScale, z,
                          word);
        ++written;
    }
}
