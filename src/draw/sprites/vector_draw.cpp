#include "draw/sprites/vector_draw.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "assets/sprites/sprite.h"
#include "assets/sprites/vector_sprite.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "draw/draw_state.h"
#include "draw/render_state_snapshot.h"
#include "foundation/matrix.h"
#include "foundation/text/console.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/shaders/shaders.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/matrices.h"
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
    bool antiAlias;
    float fringe; // the fringe's width factor
    // The sprite's first page, which solid fills carry under a user shader.
    CDeviceTexture* page;
    float pageU, pageV;
    bool pageFlag;
};

struct ColourPoint {
    float x, y, z;
    uint32_t colour;
};

// Scratch for the transformed points of one subshape (table 0) and its fringe's outer points
// (table 1), reused by every draw (main thread only).
std::vector<VectorPoint>& VectorScratchPoints(int32_t table) {
    static std::vector<VectorPoint> points[2];
    return points[table];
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
    std::vector<VectorPoint>& out = VectorScratchPoints(0);
    out.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const VectorPoint p = points[i];
        out[i] = {p.x * m.m[0] + p.y * m.m[4] + m.m[12], p.x * m.m[1] + p.y * m.m[5] + m.m[13]};
    }
    return out;
}

// The fringe's outer points: each transformed point moved by its outward offset times the fringe
// factor, turned and scaled by the matrix (no translation).
const std::vector<VectorPoint>& FringePoints(const std::vector<VectorPoint>& inner,
                                             const std::vector<VectorPoint>& offsets, size_t count, float factor,
                                             const Matrix44& m) {
    std::vector<VectorPoint>& out = VectorScratchPoints(1);
    count = std::min(count, inner.size());
    out.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const float ox = offsets[i].x * factor, oy = offsets[i].y * factor;
        out[i] = {inner[i].x + ox * m.m[0] + oy * m.m[4], inner[i].y + ox * m.m[1] + oy * m.m[5]};
    }
    return out;
}

// How a mesh's points are coloured and textured: without a texture, the 16-byte format; with one,
// either texture coordinates mapped from the untransformed positions or one coordinate for all.
struct VectorPaint {
    CDeviceTexture* texture = nullptr;
    bool mapped = false;
    Matrix44 uv = kMatrixIdentity;
    float u = 0.0f, v = 0.0f;
    uint32_t colour = 0;
    uint32_t edgeColour = 0;
};

// A subshape's mesh: untransformed and transformed points, and for the fringe the outward offsets
// and outer points (transformed).
struct VectorMesh {
    const std::vector<VectorPoint>* local;
    const std::vector<VectorPoint>* points;
    const std::vector<VectorPoint>* offsets;
    const std::vector<VectorPoint>* outer;
    float factor;
};

// One vertex of the 16-byte format, field by field: a vertex built whole and copied into the batch
// would be read back from the stack before its parts are stored, which stalls the copy.
inline void PutColourPoint(ColourPoint* out, VectorPoint at, uint32_t colour, float z) {
    out->x = at.x;
    out->y = at.y;
    out->z = z;
    out->colour = colour;
}

void PutVectorVertex(TexturedVertex* out, const VectorPaint& paint, const VectorPoint& local, VectorPoint at,
                     uint32_t colour, float z) {
    const Matrix44& m = paint.uv;
    if (paint.mapped)
        *out = {local.x * m.m[0] + local.y * m.m[4] + m.m[12], local.x * m.m[1] + local.y * m.m[5] + m.m[13], colour,
                at.x, at.y, z};
    else
        *out = {paint.u, paint.v, colour, at.x, at.y, z};
}

template <typename Vertex>
Vertex* AllocVectorVertices(const VectorPaint& paint, size_t count) {
    return static_cast<Vertex*>(GR_AllocVerts(kPrimitiveTriangleList, paint.texture,
                                              paint.texture != nullptr ? kVertexFormatTextured : kVertexFormatColour,
                                              static_cast<int32_t>(count)));
}

// The triangles of an untextured fill, three indexes each, in batches the vertex batch can hold:
// every vertex is a transformed point in the one colour (the block's reading left no index past
// the points).
void EmitSolidTriangles(const std::vector<uint16_t>& indexes, const VectorMesh& mesh, uint32_t colour, float z) {
    const VectorPoint* points = mesh.points->data();
    const size_t perCall = static_cast<size_t>(GR_GetMaxBatchVertices() / 3) * 3;
    const uint16_t* index = indexes.data();
    for (size_t left = indexes.size() / 3 * 3; left > 0;) {
        const size_t n = std::min(perCall, left);
        auto* out = static_cast<ColourPoint*>(
            GR_AllocVerts(kPrimitiveTriangleList, nullptr, kVertexFormatColour, static_cast<int32_t>(n)));
        for (size_t i = 0; i < n; ++i) PutColourPoint(&out[i], points[index[i]], colour, z);
        index += n;
        left -= n;
    }
}

// The triangles of a textured fill, three indexes each, in batches the vertex batch can hold.
void EmitTexturedTriangles(const std::vector<uint16_t>& indexes, const VectorMesh& mesh, const VectorPaint& paint,
                           float z) {
    const VectorPoint* points = mesh.points->data();
    const VectorPoint* local = mesh.local->data();
    const size_t perCall = static_cast<size_t>(GR_GetMaxBatchVertices() / 3) * 3;
    const uint16_t* index = indexes.data();
    for (size_t left = indexes.size() / 3 * 3; left > 0;) {
        const size_t n = std::min(perCall, left);
        TexturedVertex* out = AllocVectorVertices<TexturedVertex>(paint, n);
        for (size_t i = 0; i < n; ++i) PutVectorVertex(&out[i], paint, local[index[i]], points[index[i]], paint.colour, z);
        index += n;
        left -= n;
    }
}

// Two triangles an outline edge, from its inner points in the paint's colour to its outer points in
// the edge colour (every edge names points that have their offsets, as the block was read).
template <typename Vertex>
void EmitVectorFringe(const std::vector<uint16_t>& edges, const VectorMesh& mesh, const VectorPaint& paint, float z) {
    const VectorPoint* inner = mesh.points->data();
    const VectorPoint* outer = mesh.outer->data();
    const size_t perCall = static_cast<size_t>(GR_GetMaxBatchVertices() / 6);
    const size_t count = edges.size() / 2;
    const auto outerLocal = [&](uint16_t i) {
        const VectorPoint p = (*mesh.local)[i], o = (*mesh.offsets)[i];
        return VectorPoint{p.x + o.x * mesh.factor, p.y + o.y * mesh.factor};
    };
    for (size_t first = 0; first < count; first += perCall) {
        const size_t n = std::min(perCall, count - first);
        Vertex* out = AllocVectorVertices<Vertex>(paint, 6 * n);
        for (size_t e = first; e < first + n; ++e) {
            const uint16_t i = edges[2 * e], j = edges[2 * e + 1];
            if constexpr (std::is_same_v<Vertex, TexturedVertex>) {
                const VectorPoint li = (*mesh.local)[i], lj = (*mesh.local)[j], oi = outerLocal(i), oj = outerLocal(j);
                PutVectorVertex(out++, paint, li, inner[i], paint.colour, z);
                PutVectorVertex(out++, paint, lj, inner[j], paint.colour, z);
                PutVectorVertex(out++, paint, oi, outer[i], paint.edgeColour, z);
                PutVectorVertex(out++, paint, oi, outer[i], paint.edgeColour, z);
                PutVectorVertex(out++, paint, lj, inner[j], paint.colour, z);
                PutVectorVertex(out++, paint, oj, outer[j], paint.edgeColour, z);
            } else {
                PutColourPoint(out++, inner[i], paint.colour, z);
                PutColourPoint(out++, inner[j], paint.colour, z);
                PutColourPoint(out++, outer[i], paint.edgeColour, z);
                PutColourPoint(out++, outer[i], paint.edgeColour, z);
                PutColourPoint(out++, inner[j], paint.colour, z);
                PutColourPoint(out++, outer[j], paint.edgeColour, z);
            }
        }
    }
}

// The fringe (when the mesh has one) and then the triangles.
void DrawVectorMesh(const std::vector<uint16_t>& triangles, const std::vector<uint16_t>& edges, const VectorMesh& mesh,
                    const VectorPaint& paint, float z) {
    const bool fringe = mesh.outer != nullptr && !edges.empty();
    if (paint.texture != nullptr) {
        if (fringe) EmitVectorFringe<TexturedVertex>(edges, mesh, paint, z);
        EmitTexturedTriangles(triangles, mesh, paint, z);
    } else {
        if (fringe) EmitVectorFringe<ColourPoint>(edges, mesh, paint, z);
        EmitSolidTriangles(triangles, mesh, paint.colour, z);
    }
}

// A solid colour's paint: the 16-byte format, or under a user shader the page's coordinate.
VectorPaint SolidPaint(uint32_t colour, const VectorItemDraw& draw, const int32_t* edgeAdd) {
    VectorPaint paint;
    const VectorItem& item = *draw.item;
    paint.colour = VectorSolidColour(colour, draw.set, item.multiply, item.add);
    // Only the fringe, drawn while anti-aliasing, takes the edge colour.
    if (draw.antiAlias) paint.edgeColour = VectorSolidColour(colour, draw.edgeSet, item.multiply, edgeAdd);
    if (draw.pageFlag) {
        paint.texture = draw.page;
        paint.u = draw.pageU;
        paint.v = draw.pageV;
    }
    return paint;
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

// The subshape's fill; false when a page texture it needs is missing, which ends the style group.
bool DrawVectorFill(const CSprite* sprite, const VectorStyleGroup& group, const VectorSubshape& sub,
                    const VectorMesh& mesh, const VectorItemDraw& draw) {
    const size_t index = static_cast<size_t>(sub.fillStyle);
    if (index >= group.fills.size()) return true;
    const VectorFillStyle& style = group.fills[index];
    const VectorItem& item = *draw.item;
    VectorTexturedFill fill{};
    VectorFillFound found = VectorFillFound::None;
    switch (style.type) {
    case VECTOR_FILL_SOLID:
        DrawVectorMesh(sub.DrawnFillTriangles(), sub.DrawnFillEdges(), mesh, SolidPaint(style.colour, draw, item.edgeAdd),
                       draw.z);
        return true;
    case VECTOR_FILL_GRADIENT: found = FindGradientFill(sprite, style, &fill); break;
    case VECTOR_FILL_BITMAP: found = FindBitmapFill(sprite, style, &fill); break;
    default: return true;
    }
    if (found == VectorFillFound::EndsGroup) return false;
    if (found == VectorFillFound::None) return true;
    GPUState_SetSamplerState(0, SS_ADDRESSU, fill.address);
    GPUState_SetSamplerState(0, SS_ADDRESSV, fill.address);
    VectorPaint paint;
    paint.texture = fill.texture;
    paint.mapped = true;
    paint.uv = fill.uv;
    paint.colour = VectorTexturedColour(draw.set, item.multiply, item.add);
    paint.edgeColour = VectorTexturedColour(draw.edgeSet, item.multiply, item.edgeAdd);
    DrawVectorMesh(sub.DrawnFillTriangles(), sub.DrawnFillEdges(), mesh, paint, draw.z);
    return true;
}

// A warning of the sprite's, on the output console the first time only.
void TellOnce(bool* told, const char* text) {
    if (*told) return;
    *told = true;
    OutputConsole->Output("%s", text);
}

void DrawVectorShape(const CSprite* sprite, const VectorCharacter& shape, const VectorItemDraw& draw) {
    for (const VectorStyleGroup& group : shape.groups) {
        for (const VectorSubshape& sub : group.subshapes) {
            if (sub.fillStyle >= 0 && !sub.fillTriangles.empty()) {
                if (sub.fillVertices.size() > kVectorPointLimit) {
                    TellOnce(&sprite->m_vectorData->toldTooManyPoints, "SWF subshape has too many verts!!\n");
                    continue;
                }
                VectorMesh mesh{&sub.fillVertices, nullptr, &sub.fillEdgeOffsets, nullptr, draw.fringe};
                mesh.points = &TransformPoints(sub.fillVertices, sub.fillVertices.size(), draw.matrix);
                if (draw.antiAlias && !sub.fillEdgeOffsets.empty()) {
                    if (sub.fillEdgeOffsets.size() > kVectorPointLimit) {
                        TellOnce(&sprite->m_vectorData->toldTooManyEdgePoints, "SWF subshape has too many aa verts!!\n");
                        continue;
                    }
                    mesh.outer = &FringePoints(*mesh.points, sub.fillEdgeOffsets, sub.fillEdgeOffsets.size(),
                                               draw.fringe, draw.matrix);
                }
                if (!DrawVectorFill(sprite, group, sub, mesh, draw)) break;
            }
            const size_t line = static_cast<size_t>(sub.lineStyle);
            if (sub.lineStyle >= 0 && !sub.lineTriangles.empty() && line < group.lineColours.size()) {
                VectorMesh mesh{&sub.lineVertices, nullptr, &sub.lineEdgeOffsets, nullptr, draw.fringe};
                mesh.points = &TransformPoints(sub.lineVertices, std::min(sub.lineVertices.size(), kVectorPointLimit),
                                               draw.matrix);
                if (draw.antiAlias && !sub.lineEdgeOffsets.empty())
                    mesh.outer = &FringePoints(*mesh.points, sub.lineEdgeOffsets,
                                               std::min(sub.lineEdgeOffsets.size(), kVectorPointLimit), draw.fringe,
                                               draw.matrix);
                DrawVectorMesh(sub.DrawnLineTriangles(), sub.DrawnLineEdges(), mesh,
                               SolidPaint(group.lineColours[line], draw, draw.item->edgeAdd), draw.z);
            }
        }
    }
}

// The fringe's width in vector units: one pixel (half the longer of the projected unit vectors,
// the viewport counted) times the level.
float VectorFringeFactor(const Matrix44& itemMatrix, const Matrix44& toClip, const int32_t viewport[4], float z) {
    Matrix44 full;
    Matrix_Multiply(&full, &itemMatrix, &toClip);
    const auto project = [&](float x, float y) {
        const float* m = full.m;
        const float px = x * m[0] + y * m[4] + z * m[8] + m[12];
        const float py = x * m[1] + y * m[5] + z * m[9] + m[13];
        const float pw = x * m[3] + y * m[7] + z * m[11] + m[15];
        return VectorPoint{px / pw * static_cast<float>(viewport[2]), py / pw * static_cast<float>(viewport[3])};
    };
    const VectorPoint o = project(0, 0), ax = project(1, 0), ay = project(0, 1);
    const auto distance = [&](VectorPoint p) { return std::sqrt((p.x - o.x) * (p.x - o.x) + (p.y - o.y) * (p.y - o.y)); };
    const float length = std::max(distance(ax), distance(ay));
    const float half = length / 2.0f;
    return (half > 0.0f ? 1.0f / half : 1.0f) * Draw_GetSwfAntiAliasLevel();
}

// What every item of a frame shares: the frame's matrix, the colour sets, and for the fringe the
// world, view and projection in one and the viewport.
struct VectorFrameDraw {
    Matrix44 matrix;
    VectorColourSet set, edgeSet;
    Matrix44 toClip;
    int32_t viewport[4];
};

void DrawVectorItem(const CSprite* sprite, const VectorItem& item, const VectorFrameDraw& frame, bool antiAlias) {
    const Matrix44& frameMatrix = frame.matrix;
    const VectorData& data = *sprite->m_vectorData;
    if (!item.drawn || item.character < 0 || static_cast<size_t>(item.character) >= data.characters.size()) return;
    const VectorCharacter& character = data.characters[static_cast<size_t>(item.character)];
    if (character.type != VECTOR_CHARACTER_SHAPE) return;
    VectorItemDraw draw{};
    Matrix_Multiply(&draw.matrix, &item.matrix, &frameMatrix);
    draw.item = &item;
    draw.set = frame.set;
    draw.edgeSet = frame.edgeSet;
    draw.z = GR_GetDrawDepth();
    draw.antiAlias = antiAlias;
    draw.fringe = antiAlias ? VectorFringeFactor(draw.matrix, frame.toClip, frame.viewport, draw.z) : 1.0f;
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
    VectorFrameDraw draw;
    draw.set = {{static_cast<int32_t>(colour & 0xFFu), static_cast<int32_t>((colour >> 8) & 0xFFu),
                 static_cast<int32_t>((colour >> 16) & 0xFFu), AlphaByte(alpha)}};
    draw.edgeSet = {{draw.set.c[0], draw.set.c[1], draw.set.c[2], 0}};
    const bool antiAlias = Draw_GetSwfAntiAlias();
    draw.matrix = VectorFrameMatrix(originX, originY, x, y, xScale, yScale, angle);
    if (antiAlias) {
        Matrix44 world, view, projection, worldView;
        GR_GetMatrix(kMatrixWorld, &world);
        GR_GetMatrix(kMatrixView, &view);
        GR_GetMatrix(kMatrixProjection, &projection);
        Matrix_Multiply(&worldView, &world, &view);
        Matrix_Multiply(&draw.toClip, &worldView, &projection);
        GR_GetViewport(draw.viewport);
    }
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
            DrawVectorItem(sprite, **open, draw, false);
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
        DrawVectorItem(sprite, item, draw, antiAlias && !mask);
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
        DrawVectorItem(sprite, *open, draw, false);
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
