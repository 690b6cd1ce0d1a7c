/*
 * Draws one background element, either as a tiled sprite in room coordinates or as a flat colour
 * over the whole target. The sprite route borrows the sprite record and zeroes its origin for the
 * length of the draw. The fill route swaps in identity matrices and pushed GPU state, flushes its
 * four vertices, then puts both back. Each route therefore has a restore step that must stay after
 * its draw.
 */
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/texture_table.h"
#include "draw/room_draw/instance_draw.h"
#include "draw/sprites/sprite_draw.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/shaders/shaders.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
#include "rooms/layers/layer.h"
#include "rooms/room.h"

namespace {

struct BackgroundFillVertex {
    float x, y, z;
    uint32_t colour;
};
// The batch takes the format constant, so the struct must keep exactly that size, 16 bytes.
static_assert(sizeof(BackgroundFillVertex) == kVertexFormatColour);

// The sprite's origin counts for nothing here: the tiling starts at the layer's position.
void DrawBackgroundSprite(const float cull[4], const CLayer* layer, const LayerBackgroundSettings& settings,
                     CSprite* sprite) {
    float xScale = settings.xscale, yScale = settings.yscale;
    // Stretching replaces the configured scale: a 1280-wide room and a 320-wide sprite give an
    // xScale of 4. With no current room the configured scale stays.
    if (settings.stretch && Room_Current() != nullptr) {
        xScale = static_cast<float>(Room_Current()->m_width) / static_cast<float>(sprite->m_width);
        yScale = static_cast<float>(Room_Current()->m_height) / static_cast<float>(sprite->m_height);
    }
    const int32_t originX = sprite->m_originX, originY = sprite->m_originY;
    // The origin is changed in the sprite itself, so leaving out the restore below would shift
    // later draws of it.
    sprite->m_originX = 0;
    sprite->m_originY = 0;
    Sprite_DrawTiled(sprite, static_cast<int32_t>(settings.imageIndex), layer->m_x, layer->m_y, xScale, yScale,
                     settings.htiled != 0, settings.vtiled != 0, cull[0], cull[1], cull[2] - cull[0],
                     cull[3] - cull[1], settings.blend, settings.alpha);
    sprite->m_originX = originX;
    sprite->m_originY = originY;
}

// Clip space straight through: whatever the view's turn or the target, the fill covers it.
void FillWholeTarget(const LayerBackgroundSettings& settings) {
    const float alpha = settings.alpha * 255.0f;
    // Clamped before the cast, since converting an out-of-range float is undefined. An alpha of
    // 0.5 gives 127.5, cut to 127; negative values and NaN give 0.
    const uint32_t alphaByte = alpha >= 255.0f ? 255u : alpha > 0.0f ? static_cast<uint32_t>(alpha) : 0u;
    const uint32_t colour = (settings.blend & 0xFFFFFFu) | (alphaByte << 24);
    Matrix44 saved[3];
    for (int32_t slot = 0; slot < 3; ++slot) GR_GetMatrix(slot, &saved[slot]);
    GR_SetMatrices(&kMatrixIdentity, &kMatrixIdentity, &kMatrixIdentity);
    GPUState_Push();
    GPUState_SetRenderState(RS_CULLMODE, 0);
    GPUState_SetRenderState(RS_FOGENABLE, 0);
    const int32_t white = GR_GetDisplay().whiteTexture;
    static constexpr float kCorners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    // With a shader set, the vertices carry texture coordinates, mapping corners -1 and 1 to 0 and
    // 1, over the white texture. Otherwise position and colour are enough.
    if (Shader_Current() != nullptr && Texture_Exists(white)) {
        auto* v = static_cast<TexturedVertex*>(
            GR_AllocVerts(kPrimitiveTriangleStrip, Texture_GetDevice(white), kVertexFormatTextured, 4));
        for (int i = 0; i < 4; ++i)
            v[i] = {(kCorners[i][0] + 1) / 2, (kCorners[i][1] + 1) / 2, colour, kCorners[i][0], kCorners[i][1], 1.0f};
    } else {
        auto* v = static_cast<BackgroundFillVertex*>(GR_AllocVerts(kPrimitiveTriangleStrip, nullptr, kVertexFormatColour, 4));
        for (int i = 0; i < 4; ++i) v[i] = {kCorners[i][0], kCorners[i][1], 1.0f, colour};
    }
    // The batch must go out while the identity matrices and pushed states still hold.
    GR_FlushBatch();
    GR_SetMatrices(&saved[kMatrixWorld], &saved[kMatrixView], &saved[kMatrixProjection]);
    GPUState_Pop();
}

} // namespace

void Room_DrawBackground(const float cull[4], CLayer* layer, CLayerBackgroundElement* element) {
    const LayerBackgroundSettings* settings = element->m_settings;
    if (settings == nullptr || !settings->visible) return;
    if (Sprite_Exists(settings->spriteIndex))
        DrawBackgroundSprite(cull, layer, *settings, Sprite_Data(settings->spriteIndex));
    else
        FillWholeTarget(*settings);
}
