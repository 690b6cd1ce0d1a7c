/*
 * Owns the single DrawState record that drawing code reaches through Draw_State, and the setters
 * that keep some of its fields within range. The circle table depends on the precision, so the two
 * are changed together in Draw_InitDefaults and Draw_SetCirclePrecision; writing circlePrecision
 * directly would leave stale angles.
 */
#include "draw/draw_state.h"

#include <algorithm>
#include <cmath>

namespace {

void FillCircleTable(DrawState& state, int32_t precision) {
    // The bound is inclusive: the entry at precision is the full turn, so a segment can use
    // entries k and k + 1 without wrapping. With 24, entry 6 is a quarter turn.
    for (int32_t k = 0; k <= precision; ++k) {
        const float angle = static_cast<float>(2 * k) * 3.1415927f / static_cast<float>(precision);
        state.circleCos[k] = std::cos(angle);
        state.circleSin[k] = std::sin(angle);
    }
}

// The table matches the precision from the start, before the lifecycle's first pass.
DrawState g_draw = [] {
    DrawState state;
    FillCircleTable(state, state.circlePrecision);
    return state;
}();

} // namespace

DrawState& Draw_State() { return g_draw; }

void Draw_InitDefaults() {
    g_draw.offsetX = g_draw.offsetY = 1.0f;
    g_draw.builder.count = 0;
    g_draw.builder.type = 0;
    g_draw.builder.texture = -1;
    g_draw.builder.entry = nullptr;
    g_draw.builder.pageWidth = g_draw.builder.pageHeight = 0;
    g_draw.swfAntiAlias = false;
    g_draw.swfAntiAliasLevel = 1.0f;
    g_draw.skeletonBlendModes = false;
    // The package's shaders go with it: the next skeleton draw looks its tint uniform up again.
    g_draw.skeleton.shader = nullptr;
    g_draw.skeleton.tintUniform = -1;
    g_draw.skeleton.shaderChanged = false;
    std::fill(std::begin(g_draw.skeleton.tint), std::end(g_draw.skeleton.tint), 0.0f);
    g_draw.font = -1;
    g_draw.hAlign = g_draw.vAlign = 0;
    g_draw.fontTexturePageSize = 1024;
    g_draw.fontAddAntialias = true;
    g_draw.circlePrecision = kDefaultCirclePrecision;
    FillCircleTable(g_draw, kDefaultCirclePrecision);
}

int32_t Draw_GetCirclePrecision() { return g_draw.circlePrecision; }

void Draw_SetCirclePrecision(int32_t precision) {
    int32_t p = std::max(precision, kMinCirclePrecision);
    // 27 becomes 24 and 100 becomes 64. Raising to 4 first keeps the mask from yielding 0, which
    // FillCircleTable would divide by.
    p = p > kMaxCirclePrecision ? kMaxCirclePrecision : p & ~3;
    if (p == g_draw.circlePrecision) return;
    g_draw.circlePrecision = p;
    FillCircleTable(g_draw, p);
}

void Draw_SetSwfAntiAlias(bool on) { g_draw.swfAntiAlias = on; }
bool Draw_GetSwfAntiAlias() { return g_draw.swfAntiAlias; }
void Draw_SetSwfAntiAliasLevel(float level) {
    // NaN is caught first because std::clamp would pass it through.
    g_draw.swfAntiAliasLevel = std::isnan(level) ? 0.0f : std::clamp(level, 0.0f, 1.0f);
}
float Draw_GetSwfAntiAliasLevel() { return g_draw.swfAntiAliasLevel; }
void Draw_SetSkeletonBlendModes(bool on) { g_draw.skeletonBlendModes = on; }
bool Draw_GetSkeletonBlendModes() { return g_draw.skeletonBlendModes; }
