#include "draw/sprites/vector_draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "assets/sprites/sprite.h"
#include "assets/sprites/vector_sprite.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "draw/render_state_snapshot.h"
#include "foundation/matrix.h"
#include "foundation/text/console.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/shaders/shaders.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/view.h"

namespace {

// The point tables hold this many points: a fill with more vertices is refused, a stroke is cut.
constexpr size_t kVectorPointLimit = 65536;

// Red, green, blue, alpha.
struct VectorColourSet {
    int32_t c[4];
};

// What every shape of one item is drawn with.
struct VectorItemDraw {
    Matrix44 matrix;
    const VectorItem* item;
    VectorColourSet set;
    VectorColourSet edgeSet;
    float z;
    // The sprite's first page, which solid fills carry under a user shader.
    CDeviceTexture* page;
    float pageU, pageV;
    bool pageFlag;
};

struct ColourPoint {
    float x, y, z;
    uint32_t colour;
};

// Scratch for the transformed points of one subshape, reused by every draw (main thread only).
std::vector<VectorPoint>& VectorScratchPoints() {
    static std::vector<VectorPoint> points;
    return points;
}

int32_t ClampByte(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, 255)); }

// A solid colour (0xAABBGGRR) through the draw set and then the item's transform, each step in
// 1/256ths with arithmetic shifts.
uint32_t VectorSolidColour(uint32_t colour, const VectorColourSet& set, const int32_t multiply[4],
                           const int32_t add[4]) {
    uint32_t out = 0;
    for (int32_t ch = 0; ch < 4; ++ch) {
        const int64_t base = (static_cast<int64_t>((colour >> (8 * ch)) & 0xFFu) * set.c[ch]) >> 8;
        out |= static_cast<uint32_t>(ClampByte(((multiply[ch] * base) >> 8) + add[ch])) << (8 * ch);
    }
    return out;
}

const std::vector<VectorPoint>& TransformPoints(const std::vector<VectorPoint>& points, size_t count,
                                                const Matrix44& m) {
    std::vector<VectorPoint>& out = VectorScratchPoints();
    out.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const VectorPoint p = points[i];
        out[i] = {p.x * m.m[0] + p.y * m.m[4] + m.m[12], p.x * m.m[1] + p.y * m.m[5] + m.m[13]};
    }
    return out;
}

// The triangles, three indexes each, in batches the vertex batch can hold; a triangle naming a
// point past the transformed ones is left out.
template <typename Vertex, typename Write>
void EmitVectorTriangles(const std::vector<uint16_t>& indexes, size_t points, CDeviceTexture* texture,
                         uint32_t format, Write write) {
    const size_t perCall = static_cast<size_t>(GR_GetMaxBatchVertices() / 3);
    const size_t triangles = indexes.size() / 3;
    for (size_t first = 0; first < triangles; first += perCall) {
        const size_t n = std::min(perCall, triangles - first);
        auto* out = static_cast<Vertex*>(
            GR_AllocVerts(kPrimitiveTriangleList, texture, format, static_cast<int32_t>(3 * n)));
        size_t written = 0;
        for (size_t t = first; t < first + n; ++t) {
            const uint16_t* triangle = &indexes[3 * t];
            if (triangle[0] >= points || triangle[1] >= points || triangle[2] >= points) continue;
            for (int32_t k = 0; k < 3; ++k) write(&out[written++], triangle[k]);
        }
        GR_UnallocVerts(static_cast<int32_t>(3 * n - written));
    }
}

void DrawSolidTriangles(const std::vector<uint16_t>& indexes, const std::vector<VectorPoint>& points,
                        uint32_t colour, const VectorItemDraw& draw) {
    const float z = draw.z;
    if (draw.pageFlag) {
        EmitVectorTriangles<TexturedVertex>(indexes, points.size(), draw.page, kVertexFormatTextured,
                                            [&](TexturedVertex* v, uint16_t i) {
                                                *v = {draw.pageU, draw.pageV, colour, points[i].x, points[i].y, z};
                                            });
        return;
    }
    EmitVectorTriangles<ColourPoint>(indexes, points.size(), nullptr, kVertexFormatColour,
                                     [&](ColourPoint* v, uint16_t i) { *v = {points[i].x, points[i].y, z, colour}; });
}

void DrawVectorShape(const VectorCharacter& shape, const VectorItemDraw& draw) {
    const VectorItem& item = *draw.item;
    for (const VectorStyleGroup& group : shape.groups) {
        for (const VectorSubshape& sub : group.subshapes) {
            if (sub.fillStyle >= 0 && !sub.fillTriangles.empty()) {
                if (sub.fillVertices.size() > kVectorPointLimit) {
                    OutputConsole->Output("SWF subshape has too many verts!!");
                    continue;
                }
                const std::vector<VectorPoint>& points =
                    TransformPoints(sub.fillVertices, sub.fillVertices.size(), draw.matrix);
                const size_t style = static_cast<size_t>(sub.fillStyle);
                if (style < group.fills.size() && group.fills[style].type == VECTOR_FILL_SOLID)
                    DrawSolidTriangles(sub.fillTriangles, points,
                                       VectorSolidColour(group.fills[style].colour, draw.set, item.multiply, item.add),
                                       draw);
            }
            const size_t line = static_cast<size_t>(sub.lineStyle);
            if (sub.lineStyle >= 0 && !sub.lineTriangles.empty() && line < group.lineColours.size()) {
                const std::vector<VectorPoint>& points = TransformPoints(
                    sub.lineVertices, std::min(sub.lineVertices.size(), kVectorPointLimit), draw.matrix);
                DrawSolidTriangles(sub.lineTriangles, points,
                                   VectorSolidColour(group.lineColours[line], draw.set, item.multiply, item.add), draw);
            }
        }
    }
}

void DrawVectorItem(const CSprite* sprite, const VectorItem& item, const Matrix44& frameMatrix,
                    const VectorColourSet& set, const VectorColourSet& edgeSet) {
    const VectorData& data = *sprite->m_vectorData;
    if (!item.drawn || item.character < 0 || static_cast<size_t>(item.character) >= data.characters.size()) return;
    const VectorCharacter& character = data.characters[static_cast<size_t>(item.character)];
    if (character.type != VECTOR_CHARACTER_SHAPE) return;
    VectorItemDraw draw{};
    Matrix_Multiply(&draw.matrix, &item.matrix, &frameMatrix);
    draw.item = &item;
    draw.set = set;
    draw.edgeSet = edgeSet;
    draw.z = GR_GetDrawDepth();
    const TPageEntry* entry = sprite->m_vectorPages.empty() ? nullptr : sprite->m_vectorPages[0];
    int32_t width = 0, height = 0;
    if (entry != nullptr && Texture_Exists(entry->texture) && Texture_GetSize(entry->texture, &width, &height) &&
        width > 0 && height > 0) {
        draw.page = Texture_GetDevice(entry->texture);
        draw.pageU = static_cast<float>(entry->sourceX) / static_cast<float>(width);
        draw.pageV = static_cast<float>(entry->sourceY) / static_cast<float>(height);
        draw.pageFlag = Shader_Current() != nullptr;
    }
    DrawVectorShape(character, draw);
}

// The alpha as a byte: truncated, 255 above, 0 below (and for what is not a number).
int32_t AlphaByte(float alpha) {
    const float scaled = alpha * 255.0f;
    if (scaled > 255.0f) return 255;
    if (!(scaled >= 0.0f)) return 0;
    return static_cast<int32_t>(scaled);
}

// Origin (in pixels) to the point, then scale, turn and place, in vector units.
Matrix44 VectorFrameMatrix(float originX, float originY, float x, float y, float xScale, float yScale, float angle) {
    Matrix44 origin = kMatrixIdentity, scale = kMatrixIdentity, rotation, place = kMatrixIdentity;
    origin.m[12] = -originX / kVectorUnitScale;
    origin.m[13] = -originY / kVectorUnitScale;
    scale.m[0] = xScale * kVectorUnitScale;
    scale.m[5] = yScale * kVectorUnitScale;
    Matrix_RotationZ(&rotation, angle);
    place.m[12] = x;
    place.m[13] = y;
    Matrix44 scaled, turned, out;
    Matrix_Multiply(&scaled, &origin, &scale);
    Matrix_Multiply(&turned, &scaled, &rotation);
    Matrix_Multiply(&out, &turned, &place);
    return out;
}

// The first copy's place along one axis and how many copies cover the area.
void TileAxis(bool tiling, float at, float areaStart, float areaSize, float size, float origin, float* first,
              int32_t* count) {
    if (!tiling) {
        *first = at;
        *count = 1;
        return;
    }
    float start = at - areaStart - origin;
    if (size > 0.0f) start = std::fmod(std::fmod(start, size) + size, size);
    *first = origin + areaStart + (start > 0.0f ? start - size : start);
    *count = size > 0.0f ? static_cast<int32_t>(std::ceil(areaSize / size)) + 1 : 1;
}

} // namespace

void Sprite_DrawVectorFrame(CSprite* sprite, int32_t frame, float originX, float originY, float x, float y,
                            float xScale, float yScale, float angle, uint32_t colour, float alpha) {
    if (sprite == nullptr || sprite->m_vectorData == nullptr) return;
    const VectorData& data = *sprite->m_vectorData;
    if (data.characters.empty() || data.timeline.frames.empty()) return;
    const uint32_t addressU = GPUState_GetSamplerState(0, SS_ADDRESSU);
    const uint32_t addressV = GPUState_GetSamplerState(0, SS_ADDRESSV);
    RenderStateSnapshot saved;
    RenderStateSnapshot_Capture(&saved);

    const int32_t count = static_cast<int32_t>(data.timeline.frames.size());
    int32_t index = frame % count;
    if (index < 0) index += count;
    const VectorColourSet set = {{static_cast<int32_t>(colour & 0xFFu), static_cast<int32_t>((colour >> 8) & 0xFFu),
                                  static_cast<int32_t>((colour >> 16) & 0xFFu), AlphaByte(alpha)}};
    const VectorColourSet edgeSet = {{set.c[0], set.c[1], set.c[2], 0}};
    const Matrix44 frameMatrix = VectorFrameMatrix(originX, originY, x, y, xScale, yScale, angle);
    for (const VectorItem& item : data.timeline.frames[static_cast<size_t>(index)].items) {
        if (item.clipDepth > 0) continue; // a clip mask shows nothing of its own
        DrawVectorItem(sprite, item, frameMatrix, set, edgeSet);
    }

    RenderStateSnapshot_Restore(&saved);
    GPUState_SetSamplerState(0, SS_ADDRESSU, addressU);
    GPUState_SetSamplerState(0, SS_ADDRESSV, addressV);
}

void Sprite_DrawVectorTiled(CSprite* sprite, int32_t frame, float x, float y, float xScale, float yScale,
                            bool tileHorizontally, bool tileVertically, float areaLeft, float areaTop, float areaWidth,
                            float areaHeight, uint32_t colour, float alpha) {
    if (sprite == nullptr || xScale == 0.0f || yScale == 0.0f) return;
    const float tileWidth = std::fabs(xScale) * static_cast<float>(sprite->m_width);
    const float tileHeight = std::fabs(yScale) * static_cast<float>(sprite->m_height);
    float ox = static_cast<float>(sprite->m_originX) * xScale;
    if (ox < 0.0f) ox += tileWidth;
    float oy = static_cast<float>(sprite->m_originY) * yScale;
    if (oy < 0.0f) oy += tileHeight;
    float firstX, firstY;
    int32_t columns, rows;
    TileAxis(tileHorizontally, x, areaLeft, areaWidth, tileWidth, ox, &firstX, &columns);
    TileAxis(tileVertically, y, areaTop, areaHeight, tileHeight, oy, &firstY, &rows);
    const float originX = static_cast<float>(sprite->m_originX), originY = static_cast<float>(sprite->m_originY);
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < columns; ++j)
            Sprite_DrawVectorFrame(sprite, frame, originX, originY, firstX + static_cast<float>(j) * tileWidth,
                                   firstY + static_cast<float>(i) * tileHeight, xScale, yScale, 0.0f, colour, alpha);
}
