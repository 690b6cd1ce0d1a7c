/*
 * Collects a script's vertices one call at a time and hands them to the vertex batch in one piece.
 * Begin resets the builder in the shared draw state and resolves the texture, the vertex calls
 * append to it, and end copies the result into batch memory. Since u and v are mapped as each
 * vertex is added, the texture must be settled by begin before the first vertex.
 */
#include <cstdint>

#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "draw/draw_state.h"
#include "draw/primitives/primitives.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/draw_colour.h"
#include "graphics/state/view.h"
#include "graphics/textures/texture_queries.h"
#include "script/errors/runtime_error.h"

namespace {

PrimitiveBuilder& Builder() { return Draw_State().builder; }

// A full builder drops the vertex without a report. The draw depth is taken now, so a depth
// changed between two calls gives the vertices different depths.
void AddVertex(float x, float y, float u, float v, uint32_t colour) {
    PrimitiveBuilder& builder = Builder();
    if (builder.count >= kPrimitiveBuilderVertices) return;
    builder.vertices[builder.count++] = {u, v, colour, x, y, GR_GetDrawDepth()};
}

// u and v of a frame's own square taken onto its region of the page.
void MapToPage(float* u, float* v) {
    // For example, a frame 64 wide at sourceX 128 on a page 256 wide turns u 0.5 into (32 + 128) /
    // 256 = 0.625.
    const PrimitiveBuilder& builder = Builder();
    // Without a frame or a known page size u and v pass unchanged, which also avoids dividing by
    // zero.
    if (builder.entry == nullptr || builder.pageWidth <= 0 || builder.pageHeight <= 0) return;
    *u = (*u * builder.entry->targetWidth + builder.entry->sourceX) / static_cast<float>(builder.pageWidth);
    *v = (*v * builder.entry->targetHeight + builder.entry->sourceY) / static_cast<float>(builder.pageHeight);
}

// Whole primitives that count vertices make: 5 in a line strip make 4, 7 in a triangle list make
// 2. Strips and fans can go to zero or below for too few vertices, so the caller tests for <= 0.
int32_t PrimitiveCount(int32_t type, int32_t count) {
    switch (type) {
    case kPrimitivePointList: return count;
    case kPrimitiveLineList: return count / 2;
    case kPrimitiveLineStrip: return count - 1;
    case kPrimitiveTriangleList: return count / 3;
    case kPrimitiveTriangleStrip:
    case kPrimitiveTriangleFan: return count - 2;
    default: return 0;
    }
}

} // namespace

void Draw_PrimitiveBegin(int32_t type, int64_t texture) {
    PrimitiveBuilder& builder = Builder();
    builder.type = type;
    builder.count = 0;
    builder.entry = nullptr;
    builder.pageWidth = builder.pageHeight = 0;
    builder.texture = -1;
    if (texture == -1) return;
    // The range is tested before the cast, or a large handle could be cut down to the number of
    // some live texture: 0x100000005 would become 5.
    if (texture >= 0 && texture <= INT32_MAX && Texture_Exists(static_cast<int32_t>(texture))) {
        builder.texture = static_cast<int32_t>(texture);
        return;
    }
    // Only a frame handle the engine handed out is read as a page entry: any other number could
    // point anywhere.
    const TPageEntry* entry = FrameHandle_Find(texture);
    // The fields were reset above, so a refused texture leaves an empty, untextured builder of the
    // new type.
    if (entry == nullptr) return ReportRuntimeError("Illegal texture supplied.");
    builder.entry = entry;
    builder.texture = entry->texture;
    // If the page has no entry its size stays 0 and MapToPage leaves u and v alone.
    if (const TextureEntry* page = Texture_GetEntry(entry->texture); page != nullptr) {
        builder.pageWidth = page->width;
        builder.pageHeight = page->height;
    }
}

void Draw_Vertex(float x, float y) { AddVertex(x, y, 0.0f, 0.0f, Draw_GetColour()); }

void Draw_VertexColour(float x, float y, uint32_t colour, float alpha) {
    AddVertex(x, y, 0.0f, 0.0f, Colour_WithAlpha(colour, Alpha_ToByte(alpha)));
}

void Draw_VertexTexture(float x, float y, float u, float v) {
    MapToPage(&u, &v);
    AddVertex(x, y, u, v, Draw_GetColour());
}

void Draw_VertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha) {
    MapToPage(&u, &v);
    AddVertex(x, y, u, v, Colour_WithAlpha(colour, Alpha_ToByte(alpha)));
}

// Checks the texture again, since it may have gone since begin. An unknown type or too few
// vertices submit nothing.
void Draw_PrimitiveEnd() {
    const PrimitiveBuilder& builder = Builder();
    if (builder.type < kPrimitivePointList || builder.type > kPrimitiveTriangleFan) return;
    if (PrimitiveCount(builder.type, builder.count) <= 0) return;
    // Without a texture the vertices' own colours show through the white texture.
    const int32_t texture = Texture_Exists(builder.texture) ? builder.texture : GR_GetDisplay().whiteTexture;
    auto* v = static_cast<TexturedVertex*>(
        GR_AllocVerts(builder.type, Texture_GetDevice(texture), kVertexFormatTextured, builder.count));
    for (int32_t i = 0; i < builder.count; ++i) v[i] = builder.vertices[i];
}
