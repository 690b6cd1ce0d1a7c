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

// The stencil's function and operation values.
constexpr uint32_t kStencilEqual = 3;
constexpr uint32_t kStencilAlways = 8;
constexpr uint32_t kStencilKeep = 1;
constexpr uint32_t kStencilIncrement = 7;
constexpr uint32_t kStencilDecrement = 8;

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

// A page entry of the sprite's with its texture's device and size; false when the entry or its
// texture is missing.
struct VectorPage {
    const TPageEntry* entry;
    CDeviceTexture* device;
    float width, height;
};
bool FindVectorPage(const CSprite* sprite, int32_t index, VectorPage* page) {
    if (index < 0 || static_cast<size_t>(index) >= sprite->m_vectorPages.size()) return false;
    const TPageEntry* entry = sprite->m_vectorPages[static_cast<size_t>(index)];
    int32_t width = 0, height = 0;
    if (entry == nullptr || !Texture_Exists(entry->texture) || !Texture_GetSize(entry->texture, &width, &height) ||
        width <= 0 || height <= 0)
        return false;
    *page = {entry, Texture_GetDevice(entry->texture), static_cast<float>(width), static_cast<float>(height)};
    return true;
}

// A texture of the table with its size; false when it does not exist.
bool FindVectorTexture(int32_t id, CDeviceTexture** device, float* width, float* height) {
    int32_t w = 0, h = 0;
    if (!Texture_Exists(id) || !Texture_GetSize(id, &w, &h) || w <= 0 || h <= 0) return false;
    *device = Texture_GetDevice(id);
    *width = static_cast<float>(w);
    *height = static_cast<float>(h);
    return true;
}

constexpr Matrix44 ScaleTranslate(float xScale, float yScale, float x, float y) {
    Matrix44 m = kMatrixIdentity;
    m.m[0] = xScale;
    m.m[5] = yScale;
    m.m[12] = x;
    m.m[13] = y;
    return m;
}

Matrix44 Then(const Matrix44& first, const Matrix44& second) {
    Matrix44 out;
    Matrix_Multiply(&out, &first, &second);
    return out;
}

// Gradient space (-16384 .. 16384) to the image's 0 .. 1.
constexpr Matrix44 kGradientBase = ScaleTranslate(1.0f / 32768.0f, 1.0f / 32768.0f, 0.5f, 0.5f);

// A textured fill: its texture, the map from shape coordinates to texture coordinates, and the
// sampler's address mode (0 repeat, 1 clamp).
struct VectorTexturedFill {
    CDeviceTexture* texture;
    Matrix44 uv;
    uint32_t address;
};

enum class VectorFillFound { None, Textured, EndsGroup };

VectorFillFound FindGradientFill(const CSprite* sprite, const VectorFillStyle& style, VectorTexturedFill* fill) {
    const Matrix44 base = Then(style.matrix, kGradientBase);
    fill->address = 1;
    if (style.pageEntry >= 0) {
        VectorPage page;
        if (!FindVectorPage(sprite, style.pageEntry, &page)) return VectorFillFound::EndsGroup;
        fill->texture = page.device;
        fill->uv = Then(base, ScaleTranslate((page.entry->sourceWidth - 1) / page.width,
                                             (page.entry->sourceHeight - 1) / page.height,
                                             page.entry->sourceX / page.width, page.entry->sourceY / page.height));
        return VectorFillFound::Textured;
    }
    float width, height;
    if (!FindVectorTexture(style.textureId, &fill->texture, &width, &height)) return VectorFillFound::None;
    fill->uv = base;
    return VectorFillFound::Textured;
}

VectorFillFound FindBitmapFill(const CSprite* sprite, const VectorFillStyle& style, VectorTexturedFill* fill) {
    const std::vector<VectorCharacter>& characters = sprite->m_vectorData->characters;
    if (style.bitmapIndex < 0 || static_cast<size_t>(style.bitmapIndex) >= characters.size())
        return VectorFillFound::None;
    const VectorCharacter& bitmap = characters[static_cast<size_t>(style.bitmapIndex)];
    if (bitmap.type != VECTOR_CHARACTER_BITMAP) return VectorFillFound::None;
    fill->address = style.Repeats() ? 0 : 1;
    if (bitmap.pageEntry >= 0) {
        VectorPage page;
        if (!FindVectorPage(sprite, bitmap.pageEntry, &page)) return VectorFillFound::EndsGroup;
        const TPageEntry& e = *page.entry;
        if (e.sourceWidth <= 0 || e.sourceHeight <= 0 || e.frameWidth <= 0 || e.frameHeight <= 0)
            return VectorFillFound::EndsGroup;
        const float frameWidth = e.frameWidth, frameHeight = e.frameHeight;
        const float regionWidth = e.sourceWidth, regionHeight = e.sourceHeight;
        fill->texture = page.device;
        fill->uv = Then(Then(style.matrix, ScaleTranslate(1.0f, 1.0f, e.sourceX * frameWidth / regionWidth,
                                                          e.sourceY * frameHeight / regionHeight)),
                        ScaleTranslate(regionWidth / (frameWidth * page.width),
                                       regionHeight / (frameHeight * page.height), 0.0f, 0.0f));
        return VectorFillFound::Textured;
    }
    float width, height;
    if (!FindVectorTexture(bitmap.textureId, &fill->texture, &width, &height)) return VectorFillFound::None;
    fill->uv = Then(style.matrix, ScaleTranslate(1.0f / width, 1.0f / height, 0.0f, 0.0f));
    return VectorFillFound::Textured;
}

// A textured fill's vertex colour: the item's transform of the draw set, each product over 256
// truncated toward zero.
uint32_t VectorTexturedColour(const VectorColourSet& set, const int32_t multiply[4], const int32_t add[4]) {
    uint32_t out = 0;
    for (int32_t ch = 0; ch < 4; ++ch)
        out |= static_cast<uint32_t>(ClampByte(static_cast<int64_t>(multiply[ch]) * set.c[ch] / 256 + add[ch]))
               << (8 * ch);
    return out;
}

void DrawTexturedTriangles(const VectorSubshape& sub, const std::vector<VectorPoint>& points,
                           const VectorTexturedFill& fill, uint32_t colour, float z) {
    GPUState_SetSamplerState(0, SS_ADDRESSU, fill.address);
    GPUState_SetSamplerState(0, SS_ADDRESSV, fill.address);
    const Matrix44& uv = fill.uv;
    const std::vector<VectorPoint>& local = sub.fillVertices;
    EmitVectorTriangles<TexturedVertex>(sub.fillTriangles, points.size(), fill.texture, kVertexFormatTextured,
                                        [&](TexturedVertex* v, uint16_t i) {
                                            const VectorPoint p = local[i];
                                            *v = {p.x * uv.m[0] + p.y * uv.m[4] + uv.m[12],
                                                  p.x * uv.m[1] + p.y * uv.m[5] + uv.m[13], colour, points[i].x,
                                                  points[i].y, z};
                                        });
}

// The subshape's fill; false when a page texture it needs is missing, which ends the style group.
bool DrawVectorFill(const CSprite* sprite, const VectorStyleGroup& group, const VectorSubshape& sub,
                    const std::vector<VectorPoint>& points, const VectorItemDraw& draw) {
    const size_t index = static_cast<size_t>(sub.fillStyle);
    if (index >= group.fills.size()) return true;
    const VectorFillStyle& style = group.fills[index];
    const VectorItem& item = *draw.item;
    VectorTexturedFill fill{};
    VectorFillFound found = VectorFillFound::None;
    switch (style.type) {
    case VECTOR_FILL_SOLID:
        DrawSolidTriangles(sub.fillTriangles, points, VectorSolidColour(style.colour, draw.set, item.multiply, item.add),
                           draw);
        return true;
    case VECTOR_FILL_GRADIENT: found = FindGradientFill(sprite, style, &fill); break;
    case VECTOR_FILL_BITMAP: found = FindBitmapFill(sprite, style, &fill); break;
    default: return true;
    }
    if (found == VectorFillFound::EndsGroup) return false;
    if (found == VectorFillFound::Textured)
        DrawTexturedTriangles(sub, points, fill, VectorTexturedColour(draw.set, item.multiply, item.add), draw.z);
    return true;
}

void DrawVectorShape(const CSprite* sprite, const VectorCharacter& shape, const VectorItemDraw& draw) {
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
                if (!DrawVectorFill(sprite, group, sub, points, draw)) break;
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
    VectorPage page;
    if (FindVectorPage(sprite, 0, &page)) {
        draw.page = page.device;
        draw.pageU = page.entry->sourceX / page.width;
        draw.pageV = page.entry->sourceY / page.height;
        draw.pageFlag = Shader_Current() != nullptr;
    }
    DrawVectorShape(sprite, character, draw);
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
    // Each open clip mask has added one to the stencil where it covers; an item draws where the
    // stencil equals the number open, so inside all of them.
    std::vector<const VectorItem*> masks;
    int32_t level = 0;
    const auto writesBack = [&] {
        GPUState_SetRenderState(RS_COLORWRITEENABLE, saved.values[SNAPSHOT_COLOUR_WRITE]);
        GPUState_SetRenderState(RS_ZWRITEENABLE, saved.values[SNAPSHOT_DEPTH_WRITE]);
    };
    const auto stencilOnly = [](uint32_t pass) {
        GPUState_SetRenderState(RS_STENCILFUNC, kStencilAlways);
        GPUState_SetRenderState(RS_STENCILPASS, pass);
        GPUState_SetRenderState(RS_COLORWRITEENABLE, 0);
        GPUState_SetRenderState(RS_ZWRITEENABLE, 0);
    };
    for (const VectorItem& item : data.timeline.frames[static_cast<size_t>(index)].items) {
        for (auto open = masks.begin(); open != masks.end();) {
            if ((*open)->clipDepth >= item.depth) {
                ++open;
                continue;
            }
            stencilOnly(kStencilDecrement);
            DrawVectorItem(sprite, **open, frameMatrix, set, edgeSet);
            --level;
            GPUState_SetRenderState(RS_STENCILREF, static_cast<uint32_t>(level));
            GPUState_SetRenderState(RS_STENCILFUNC, kStencilEqual);
            GPUState_SetRenderState(RS_STENCILPASS, kStencilKeep);
            writesBack();
            open = masks.erase(open);
        }
        const bool mask = item.clipDepth > 0;
        if (mask) {
            masks.push_back(&item);
            GPUState_SetRenderState(RS_STENCILENABLE, 1);
            stencilOnly(kStencilIncrement);
            ++level;
        }
        if (level == 0) GPUState_SetRenderState(RS_STENCILENABLE, 0);
        DrawVectorItem(sprite, item, frameMatrix, set, edgeSet);
        if (mask) {
            GPUState_SetRenderState(RS_STENCILREF, static_cast<uint32_t>(level));
            GPUState_SetRenderState(RS_STENCILFUNC, kStencilEqual);
            GPUState_SetRenderState(RS_STENCILPASS, kStencilKeep);
            writesBack();
        }
    }
    // Masks still open take back what they added.
    for (const VectorItem* open : masks) {
        stencilOnly(kStencilDecrement);
        DrawVectorItem(sprite, *open, frameMatrix, set, edgeSet);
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
