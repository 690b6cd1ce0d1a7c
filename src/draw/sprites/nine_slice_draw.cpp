/*
 * Draws a bitmap sprite at a chosen size while its border keeps its thickness, by cutting frame
 * and target into a grid of three by three slices. NineSlice_Draw picks the path: with all tile
 * modes 0 nine quads go straight into the vertex batch, otherwise the slices become a triangle
 * mesh kept in the CNineSliceData. Both paths take their grid from one SliceAxis for each
 * direction and position their vertices through Placement. The mesh holds points that are mirrored
 * but not yet placed, so position, angle, colour and alpha may change between draws without a
 * rebuild. It must have been built before NineSlice_DrawMesh can show anything.
 */
#include "draw/sprites/nine_slice_draw.h"

#include <algorithm>
#include <cmath>

#include "assets/sprites/nine_slice.h"
#include "assets/sprites/sprite.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/draw_colour.h"
#include "graphics/state/view.h"

namespace {

constexpr float kSliceDegreesToRadians = 3.1415927f / 180.0f;

// Where a frame lies: its region's corner on the page, the trimmed region inside the frame and the
// page's texture.
struct FrameSource {
    float pageX, pageY;
    // A frame pixel becomes a page pixel by taking off the trim and adding the page corner: with
    // trimX 4 and pageX 100, frame column 10 lies at page column 106.
    float trimX, trimY, trimWidth, trimHeight;
    int32_t texture;
};

// The frame must already be wrapped into the sprite's range, as it is used as an index unchecked.
// On false, out is left untouched and there is nothing to draw.
bool FrameOf(const CSprite* sprite, int32_t frame, FrameSource* out) {
    if (sprite->m_frames == nullptr) return false;
    const TPageEntry* entry = sprite->m_frames[frame];
    if (entry == nullptr) return false;
    *out = {static_cast<float>(entry->sourceX),     static_cast<float>(entry->sourceY),
            static_cast<float>(entry->targetX),     static_cast<float>(entry->targetY),
            static_cast<float>(entry->targetWidth), static_cast<float>(entry->targetHeight),
            entry->texture};
    return true;
}

// An unknown id, a missing entry and an entry without a device texture all come back as null, so
// callers need a single test before they read the texel size.
const TextureEntry* PageTexture(int32_t id) {
    if (!Texture_Exists(id)) return nullptr;
    const TextureEntry* page = Texture_GetEntry(id);
    return page != nullptr && page->device != nullptr ? page : nullptr;
}

// One axis of the slicing. The insets keep their size; the centre takes what the target leaves.
// A target narrower than both insets cuts the far inset, one narrower than the near inset shows
// the near one alone, cut. A centre without source pixels (the insets fill the frame) is not
// drawn, and the far inset still ends at the target's far edge.
struct SliceAxis {
    float sign;      // -1 for a mirrored target
    float size;      // the target's magnitude
    float source[4]; // grid in frame pixels
    float target[4]; // grid in target pixels, before the sign
    // True when the insets fill the frame or overlap. The division by the centre's size is skipped
    // then.
    bool centreEmpty;
    float stretch; // the centre's target size
    float scale;   // target pixels per centre source pixel

    // For a frame of 32 with insets of 8 and a target of 100 the centre is 16, stretch 84 and
    // scale 5.25, which gives the source grid 0, 8, 24, 32 and the target grid 0, 8, 92, 100.
    SliceAxis(float frameSize, int32_t nearInset, int32_t farInset, float targetSize) {
        sign = targetSize < 0.0f ? -1.0f : 1.0f;
        // The grid is worked out for a positive size; the callers multiply the sign back in when
        // they make the corners.
        size = std::fabs(targetSize);
        float nearPart = static_cast<float>(nearInset), farPart = static_cast<float>(farInset);
        const float centre = frameSize - farPart - nearPart;
        centreEmpty = !(centre > 0.0f);
        stretch = size - nearPart - farPart;
        // This case has to be tested first: a size below the near inset also passes the test after
        // it, which would make the far part negative. With insets of 8 and a size of 5, the near
        // part becomes 5 and the far part 0.
        if (nearPart > size) {
            nearPart = size;
            farPart = 0.0f;
            stretch = 0.0f;
        } else if (size < nearPart + farPart) {
            // With insets of 8 and a size of 12 the far part becomes 4. The source grid is then 0,
            // 8, 24, 28, so the far inset keeps its inner pixels and loses its outer ones.
            farPart = size - nearPart;
            stretch = 0.0f;
        }
        scale = centreEmpty ? 0.0f : stretch / centre;
        source[0] = 0.0f;
        source[1] = nearPart;
        source[2] = nearPart + centre;
        source[3] = nearPart + centre + farPart;
        Place();
    }

    // The target grid from the source grid as it stands.
    void Place() {
        target[0] = source[0];
        target[1] = source[1];
        // An empty centre has no source pixels to scale, so the gap itself is used. A frame of 16
        // with insets of 8 and a target of 100 gets the grid 0, 8, 92, 100, and the far inset
        // still ends at 100.
        target[2] = target[1] + (centreEmpty ? stretch : (source[2] - source[1]) * scale);
        target[3] = target[2] + (source[3] - source[2]);
    }

    // The source grid kept inside [low, high], what the page holds of the frame, and the target
    // grid placed again from it.
    void Clamp(float low, float high, float frameSize) {
        // For the frame of 32 drawn at 100, a trimmed region from 4 to 30 makes the source grid 4,
        // 8, 24, 30 and the target grid 4, 8, 92, 98. The scale is kept from the constructor, so
        // the trimmed margin stays blank and the rest does not shift to fill it.
        for (float& g : source) {
            if (low > 0.0f && g < low) g = low;
            if (high < frameSize && g > high) g = high;
        }
        Place();
    }
};

// The placement of local points: the origin taken off, turned by the angle, moved to (x, y).
struct Placement {
    float x, y, originX, originY, c, s;
    bool turned;

    // The sine and cosine are worked out once here and shared by all the vertices of a draw.
    Placement(float x_, float y_, float originX_, float originY_, float angle)
        : x(x_), y(y_), originX(originX_), originY(originY_), c(1.0f), s(0.0f), turned(angle != 0.0f) {
        if (turned) {
            const float radians = angle * kSliceDegreesToRadians;
            c = std::cos(radians);
            s = std::sin(radians);
        }
    }

    // Writes just x and y of the vertex; the caller must fill in the texture coordinates, the
    // colour and the depth.
    void Apply(float px, float py, TexturedVertex* v) const {
        px -= originX;
        py -= originY;
        if (turned) {
            // Where y grows downward, a positive angle turns counterclockwise: at 90 degrees the
            // local point (1, 0) goes to (0, -1), above the origin.
            v->x = px * c + py * s + x;
            v->y = -px * s + py * c + y;
        } else {
            v->x = px + x;
            v->y = py + y;
        }
    }
};

uint32_t VertexColour(uint32_t colour, float alpha) { return Colour_WithAlpha(colour, Alpha_ToQuadByte(alpha)); }

// The corners of a quad in the order its two triangles take: a mirror on one axis alone turns
// the winding, so the order turns with it.
constexpr int32_t kPlainOrder[6] = {0, 1, 2, 2, 1, 3};    // top-left, top-right, bottom-left ...
constexpr int32_t kMirroredOrder[6] = {2, 1, 0, 3, 1, 2}; // bottom-left, top-right, top-left ...

// Equal signs mean no mirror or a mirror on both axes. The latter is a half turn, which keeps the
// winding, so it takes the plain order as well.
const int32_t* CornerOrder(float signX, float signY) { return signX == signY ? kPlainOrder : kMirroredOrder; }

// The corners of a quad: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
struct QuadPoints {
    float x[4], y[4], u[4], v[4];
};

// For a mirrored target left lies to the right of right. The edges are not sorted, since the
// texture coordinates stay with their corners and that is what flips the picture.
QuadPoints MakeQuad(float left, float top, float right, float bottom, float u0, float v0, float u1, float v1) {
    return {{left, right, left, right}, {top, top, bottom, bottom}, {u0, u1, u0, u1}, {v0, v0, v1, v1}};
}

// Corners 1 and 2 are written twice, as there is no index list. Six vertices a quad keep the mesh
// a multiple of three long, which NineSlice_DrawMesh relies on when it splits it.
void AppendQuad(NineSliceMesh& mesh, const QuadPoints& q, const int32_t* order) {
    for (int32_t i = 0; i < 6; ++i) {
        const int32_t k = order[i];
        mesh.vertices.push_back({q.x[k], q.y[k], q.u[k], q.v[k]});
    }
}

// The nine quads straight into one reservation of the batch.
void DrawDirect(const CNineSliceData* data, float x, float y, float targetWidth, float targetHeight, float angle,
                uint32_t colour, float alpha, int32_t frame, const CSprite* sprite, bool topLeft) {
    FrameSource src;
    if (!FrameOf(sprite, frame, &src)) return;
    const TextureEntry* page = PageTexture(src.texture);
    if (page == nullptr) return;
    const float width = static_cast<float>(sprite->m_width), height = static_cast<float>(sprite->m_height);
    SliceAxis across(width, data->m_left, data->m_right, targetWidth);
    SliceAxis down(height, data->m_top, data->m_bottom, targetHeight);
    // Must come before the texture coordinates are taken, because Clamp changes the source grid
    // they are read from.
    across.Clamp(src.trimX, src.trimX + src.trimWidth, width);
    down.Clamp(src.trimY, src.trimY + src.trimHeight, height);

    float u[4], v[4];
    for (int32_t i = 0; i < 4; ++i) {
        // With trimX 4 and pageX 100, frame column 8 becomes page column 104, and the texel size
        // turns that into a texture coordinate.
        u[i] = (across.source[i] - src.trimX + src.pageX) * page->texelWidth;
        v[i] = (down.source[i] - src.trimY + src.pageY) * page->texelHeight;
    }
    // The origin scales with the whole target, not with the slice it falls in: origin 16 in a
    // frame of 32 drawn at -100 becomes -50.
    const float originX = topLeft ? 0.0f : across.size / width * static_cast<float>(sprite->m_originX) * across.sign;
    const float originY = topLeft ? 0.0f : down.size / height * static_cast<float>(sprite->m_originY) * down.sign;
    const Placement place(x, y, originX, originY, angle);
    const uint32_t word = VertexColour(colour, alpha);
    const float z = GR_GetDrawDepth();
    const int32_t* order = CornerOrder(across.sign, down.sign);

    // Three rows of three quads with six vertices each make 54. The loops below write all of them,
    // slices without area too, so the reservation is filled completely; a slice skipped here would
    // leave vertices unset.
    auto* out = static_cast<TexturedVertex*>(
        GR_AllocVerts(kPrimitiveTriangleList, page->device, kVertexFormatTextured, 54));
    if (out == nullptr) return;
    for (int32_t r = 0; r < 3; ++r) {
        for (int32_t c = 0; c < 3; ++c) {
            // The empty centre's column or row collapses onto its near edge.
            const float right = c == 1 && across.centreEmpty ? across.target[1] : across.target[c + 1];
            // Just the far edge of the middle slice is pulled back. The last row or column still
            // begins at target[2], so the far inset keeps its place and the gap before it stays
            // blank.
            const float bottom = r == 1 && down.centreEmpty ? down.target[1] : down.target[r + 1];
            const QuadPoints q = MakeQuad(across.target[c] * across.sign, down.target[r] * down.sign,
                                          right * across.sign, bottom * down.sign, u[c], v[r], u[c + 1], v[r + 1]);
            // The output pointer runs on across all three loops, so vertices land in the batch in
            // slice order, row by row.
            for (int32_t i = 0; i < 6; ++i, ++out) {
                const int32_t k = order[i];
                place.Apply(q.x[k], q.y[k], out);
                out->u = q.u[k];
                out->v = q.v[k];
                out->colour = word;
                out->z = z;
            }
        }
    }
}

// One slice of the mesh: its source rectangle in frame pixels and its target rectangle.
struct Slice {
    float sx0, sy0, sx1, sy1;
    float dx0, dy0, dx1, dy1;
};

// A stretched slice, cut where the frame was trimmed, its target edges moved in proportion.
void AppendStretched(NineSliceMesh& mesh, Slice s, const FrameSource& src, const TextureEntry* page, float signX,
                     float signY, const int32_t* order) {
    // The target edge moves by the share of the source that was trimmed. With source 0 to 16,
    // trimX 4 and target 0 to 32 it moves to 8. It is worked out before sx0 changes, since the
    // ratio needs the old value.
    if (s.sx0 < src.trimX) {
        s.dx0 += (src.trimX - s.sx0) / (s.sx1 - s.sx0) * (s.dx1 - s.dx0);
        if (s.dx1 <= s.dx0) return;
        s.sx0 = src.trimX;
    }
    if (s.sy0 < src.trimY) {
        s.dy0 += (src.trimY - s.sy0) / (s.sy1 - s.sy0) * (s.dy1 - s.dy0);
        if (s.dy1 <= s.dy0) return;
        s.sy0 = src.trimY;
    }
    // From here the source is measured from the trimmed region's corner, so its limits are 0 and
    // the trimmed size, and adding pageX or pageY gives the place on the page.
    s.sx0 -= src.trimX;
    s.sx1 -= src.trimX;
    s.sy0 -= src.trimY;
    s.sy1 -= src.trimY;
    // A slice that begins past the trimmed region has no pixels on the page at all.
    if (s.sx0 > src.trimWidth || s.sy0 > src.trimHeight) return;
    if (s.sx1 > src.trimWidth) {
        // In the same example the source is now 0 to 12 and the target 8 to 32. A trimWidth of 10
        // keeps 10/12 of it, so the target ends at 28.
        s.dx1 = s.dx0 + (src.trimWidth - s.sx0) / (s.sx1 - s.sx0) * (s.dx1 - s.dx0);
        if (s.dx1 <= s.dx0) return;
        s.sx1 = src.trimWidth;
    }
    if (s.sy1 > src.trimHeight) {
        s.dy1 = s.dy0 + (src.trimHeight - s.sy0) / (s.sy1 - s.sy0) * (s.dy1 - s.dy0);
        if (s.dy1 <= s.dy0) return;
        s.sy1 = src.trimHeight;
    }
    // The signs are put in last, so the cuts above can count on near edges lying below far ones
    // for mirrored targets too.
    AppendQuad(mesh,
               MakeQuad(s.dx0 * signX, s.dy0 * signY, s.dx1 * signX, s.dy1 * signY, (s.sx0 + src.pageX) * page->texelWidth,
                        (s.sy0 + src.pageY) * page->texelHeight, (s.sx1 + src.pageX) * page->texelWidth,
                        (s.sy1 + src.pageY) * page->texelHeight),
               order);
}

// A slice of whole source tiles at natural size from its top-left (one tile for "once"), mirror
// flipping every odd column and row; the tiles are cut at the slice's far edges and where the
// frame was trimmed.
void AppendTiled(NineSliceMesh& mesh, Slice s, int32_t mode, const FrameSource& src, const TextureEntry* page,
                 float signX, float signY, const int32_t* order) {
    // Taken before the trim cuts, because tiles repeat at their full frame size even when part of
    // each is blank. The builder has dropped slices without source size, so neither is zero in the
    // divisions below.
    const float tileWidth = s.sx1 - s.sx0, tileHeight = s.sy1 - s.sy0;
    const bool tiles = mode == NINE_SLICE_REPEAT || mode == NINE_SLICE_MIRROR;
    // Rounded up so that the last tile covers the rest: 84 pixels with tiles of 16 give 5.25 and
    // so 6 columns, the last one cut to 4 pixels.
    const int32_t columns = tiles ? static_cast<int32_t>(std::ceil((s.dx1 - s.dx0) / tileWidth)) : 1;
    const int32_t rows = tiles ? static_cast<int32_t>(std::ceil((s.dy1 - s.dy0) / tileHeight)) : 1;
    // The part of a tile that holds pixels, measured from the tile's start; a tile the trim does
    // not touch keeps its whole span.
    float a0 = 0.0f, a1 = tileWidth, b0 = 0.0f, b1 = tileHeight;
    if (s.sx0 < src.trimX) {
        // A tile starting at 8 with trimX 12 gets a0 = 4, which leaves the first 4 pixels of each
        // unflipped tile blank.
        a0 = src.trimX - s.sx0;
        if (tileWidth <= a0) return;
        s.sx0 = src.trimX;
    }
    if (s.sy0 < src.trimY) {
        b0 = src.trimY - s.sy0;
        if (tileHeight <= b0) return;
        s.sy0 = src.trimY;
    }
    s.sx0 -= src.trimX;
    s.sx1 -= src.trimX;
    s.sy0 -= src.trimY;
    s.sy1 -= src.trimY;
    if (s.sx0 > src.trimWidth || s.sy0 > src.trimHeight) return;
    if (s.sx1 > src.trimWidth) {
        // The width left in sx0 to sx1 equals tileWidth - a0 at this point, so this comes to a0
        // plus the pixels the page still holds.
        a1 = (src.trimWidth - s.sx0) / (s.sx1 - s.sx0) * (tileWidth - a0) + a0;
        if (a0 >= a1) return;
        s.sx1 = src.trimWidth;
    }
    if (s.sy1 > src.trimHeight) {
        b1 = (src.trimHeight - s.sy0) / (s.sy1 - s.sy0) * (tileHeight - b0) + b0;
        if (b0 >= b1) return;
        s.sy1 = src.trimHeight;
    }
    const bool mirror = mode == NINE_SLICE_MIRROR;
    for (int32_t j = 0; j < rows; ++j) {
        const bool flipY = mirror && (j & 1) != 0;
        const float vTop = flipY ? s.sy1 : s.sy0, vBottom = flipY ? s.sy0 : s.sy1;
        // Flipping a tile swaps its blank margins as well: a span of 4 to 16 in a tile of 16
        // becomes 0 to 12.
        const float spanTop = flipY ? tileHeight - b1 : b0, spanBottom = flipY ? tileHeight - b0 : b1;
        float top = static_cast<float>(j) * tileHeight + s.dy0 + spanTop;
        float bottom = static_cast<float>(j) * tileHeight + s.dy0 + spanBottom;
        // A row whose visible span starts past the slice's end shows nothing.
        if (top >= s.dy1) continue;
        float v1 = vBottom;
        if (bottom > s.dy1) {
            // The texture edge is cut by the same share as the target edge. In a flipped row
            // vBottom - vTop is negative, so the formula serves both directions.
            v1 = (s.dy1 - top) / (bottom - top) * (vBottom - vTop) + vTop;
            bottom = s.dy1;
        }
        for (int32_t k = 0; k < columns; ++k) {
            const bool flipX = mirror && (k & 1) != 0;
            const float uLeft = flipX ? s.sx1 : s.sx0, uRight = flipX ? s.sx0 : s.sx1;
            const float spanLeft = flipX ? tileWidth - a1 : a0, spanRight = flipX ? tileWidth - a0 : a1;
            const float left = static_cast<float>(k) * tileWidth + s.dx0 + spanLeft;
            float right = static_cast<float>(k) * tileWidth + s.dx0 + spanRight;
            if (left >= s.dx1) continue;
            float u1 = uRight;
            if (right > s.dx1) {
                // A tile from 80 to 96 in a slice ending at 84 keeps a quarter of its width, and
                // u1 moves to a quarter of the way from uLeft to uRight.
                u1 = (s.dx1 - left) / (right - left) * (uRight - uLeft) + uLeft;
                right = s.dx1;
            }
            AppendQuad(mesh,
                       MakeQuad(left * signX, top * signY, right * signX, bottom * signY,
                                (uLeft + src.pageX) * page->texelWidth, (vTop + src.pageY) * page->texelHeight,
                                (u1 + src.pageX) * page->texelWidth, (v1 + src.pageY) * page->texelHeight),
                       order);
        }
    }
}

// A single mode other than 0 sends all nine slices through the mesh, because DrawDirect takes no
// account of modes.
bool UsesMesh(const CNineSliceData* data) {
    return std::any_of(std::begin(data->m_tileModes), std::end(data->m_tileModes), [](int32_t m) { return m != 0; });
}

bool MeshIsCurrent(const CNineSliceData* data, float targetWidth, float targetHeight, int32_t frame,
                   const CSprite* sprite) {
    // Insets, tile modes and the sprite's origin are not compared, so code that changes them must
    // set m_meshDirty or the old mesh goes on being drawn. Without a sprite its index is not
    // compared either.
    const NineSliceMesh& mesh = data->m_mesh;
    return !data->m_meshDirty && mesh.targetWidth == targetWidth && mesh.targetHeight == targetHeight &&
           mesh.frame == frame && (sprite == nullptr || mesh.spriteIndex == sprite->m_index);
}

bool Drawable(const CSprite* sprite) {
    // The positive frame count is also what allows WrapFrame to divide by it.
    return sprite != nullptr && sprite->m_kind == SPRITE_KIND_BITMAP && sprite->m_frameCount > 0;
}

int32_t WrapFrame(int32_t frame, int32_t count) {
    // The remainder keeps the sign of the frame: of 4 frames, 9 gives 1, while -1 gives -1 and
    // becomes 3.
    const int32_t wrapped = frame % count;
    return wrapped < 0 ? wrapped + count : wrapped;
}

} // namespace

// The sprite must not be null and the frame must already be wrapped; NineSlice_DrawCached sees to
// both.
void NineSlice_BuildMesh(CNineSliceData* data, float targetWidth, float targetHeight, int32_t frame,
                         const CSprite* sprite) {
    NineSliceMesh& mesh = data->m_mesh;
    // The key is stored and the dirty flag cleared before the frame and page are tested. A build
    // that stops early therefore leaves an empty mesh that counts as current and is not tried
    // again until the key or the flag changes.
    mesh.targetWidth = targetWidth;
    mesh.targetHeight = targetHeight;
    mesh.spriteIndex = sprite->m_index;
    mesh.frame = frame;
    mesh.vertices.clear();
    mesh.texture = -1;
    ++mesh.builds;
    data->m_meshDirty = false;
    FrameSource src;
    if (!FrameOf(sprite, frame, &src)) return;
    const TextureEntry* page = PageTexture(src.texture);
    if (page == nullptr) return;
    mesh.texture = src.texture;
    const float width = static_cast<float>(sprite->m_width), height = static_cast<float>(sprite->m_height);
    // Not clamped to the trimmed region as in DrawDirect: a repeated tile carries its blank margin
    // every time, so the trim has to be cut slice by slice in the append functions.
    const SliceAxis across(width, data->m_left, data->m_right, targetWidth);
    const SliceAxis down(height, data->m_top, data->m_bottom, targetHeight);
    // Kept in the mesh with the mirror's sign, so NineSlice_DrawMesh can place it without having
    // the sprite.
    mesh.originX = across.size / width * static_cast<float>(sprite->m_originX) * across.sign;
    mesh.originY = down.size / height * static_cast<float>(sprite->m_originY) * down.sign;
    // The modes are held in the order left, top, right, bottom, centre. Corners have no entry and
    // use 0.
    const int32_t* modes = data->m_tileModes;
    // Rows top to bottom: corner, side, corner; left side, centre, right side; corner, side, corner.
    const int32_t table[3][3] = {{0, modes[1], 0}, {modes[0], modes[4], modes[2]}, {0, modes[3], 0}};
    const int32_t* order = CornerOrder(across.sign, down.sign);
    for (int32_t r = 0; r < 3; ++r) {
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t mode = table[r][c];
            const Slice s{across.source[c], down.source[r], across.source[c + 1], down.source[r + 1],
                          across.target[c], down.target[r], across.target[c + 1], down.target[r + 1]};
            // Slices without source size must be dropped here, since the append functions divide
            // by that size; an empty centre or an inset cut to nothing gives one. Slices that end
            // before the trimmed region have no pixels either.
            if (mode == NINE_SLICE_HIDDEN || s.sx0 >= s.sx1 || s.sy0 >= s.sy1 || s.sx1 < src.trimX ||
                s.sy1 < src.trimY)
                continue;
            if (mode == NINE_SLICE_STRETCH)
                AppendStretched(mesh, s, src, page, across.sign, down.sign, order);
            else
                AppendTiled(mesh, s, mode, src, page, across.sign, down.sign, order);
        }
    }
}

void NineSlice_DrawMesh(CNineSliceData* data, float x, float y, float angle, uint32_t colour, float alpha,
                        bool topLeft) {
    const NineSliceMesh& mesh = data->m_mesh;
    // The mesh keeps the texture's id and looks the page up again for each draw, so a page that is
    // no longer there means no draw and not a stale pointer.
    const TextureEntry* page = PageTexture(mesh.texture);
    if (page == nullptr || mesh.vertices.empty()) return;
    const Placement place(x, y, topLeft ? 0.0f : mesh.originX, topLeft ? 0.0f : mesh.originY, angle);
    const uint32_t word = VertexColour(colour, alpha);
    const float z = GR_GetDrawDepth();
    // Rounded down to whole triangles, so a split never falls inside one: a limit of 1000 gives
    // 999. The floor of one triangle keeps the loop moving if the limit is below three.
    const int32_t most = std::max(GR_GetMaxBatchVertices() / 3, 1) * 3;
    const int32_t total = static_cast<int32_t>(mesh.vertices.size());
    for (int32_t start = 0; start < total; start += most) {
        const int32_t count = std::min(most, total - start);
        auto* out = static_cast<TexturedVertex*>(
            GR_AllocVerts(kPrimitiveTriangleList, page->device, kVertexFormatTextured, count));
        // Pieces reserved earlier in the loop are already filled, so stopping here loses just the
        // rest of the mesh.
        if (out == nullptr) return;
        for (int32_t i = 0; i < count; ++i, ++out) {
            const NineSliceMesh::Vertex& v = mesh.vertices[static_cast<size_t>(start + i)];
            place.Apply(v.x, v.y, out);
            out->u = v.u;
            out->v = v.v;
            out->colour = word;
            out->z = z;
        }
    }
}

void NineSlice_DrawCached(CNineSliceData* data, float x, float y, float targetWidth, float targetHeight, float angle,
                          uint32_t colour, float alpha, int32_t frame, CSprite* sprite, bool topLeft) {
    // A null sprite is allowed and asks for the mesh as it stands. The frame is not wrapped in
    // that case, so it must already be the wrapped number stored with the mesh.
    if (sprite != nullptr) {
        if (!Drawable(sprite)) return;
        // Wrapped before the comparison, so that frames 1 and 5 of a sprite with 4 frames share
        // one mesh.
        frame = WrapFrame(frame, sprite->m_frameCount);
    }
    if (!MeshIsCurrent(data, targetWidth, targetHeight, frame, sprite)) {
        // With no sprite there is nothing to build from, so an outdated mesh is left undrawn.
        if (sprite == nullptr) return;
        NineSlice_BuildMesh(data, targetWidth, targetHeight, frame, sprite);
    }
    NineSlice_DrawMesh(data, x, y, angle, colour, alpha, topLeft);
}

void NineSlice_Draw(CNineSliceData* data, float x, float y, float targetWidth, float targetHeight, float angle,
                    uint32_t colour, float alpha, int32_t frame, CSprite* sprite, bool topLeft) {
    if (data == nullptr || !Drawable(sprite)) return;
    // DrawDirect needs the wrapped frame as an index; on the cached path it is wrapped once more,
    // which changes nothing.
    frame = WrapFrame(frame, sprite->m_frameCount);
    if (UsesMesh(data))
        NineSlice_DrawCached(data, x, y, targetWidth, targetHeight, angle, colour, alpha, frame, sprite, topLeft);
    else
        DrawDirect(data, x, y, targetWidth, targetHeight, angle, colour, alpha, frame, sprite, topLeft);
}
