/*
 * Tests a skeleton's bounding polygons against points, lines, rectangles, other skeletons,
 * ellipses and sprites, and finds which slots lie under a point. Lines and points go straight to
 * the bounds queries, and rectangles and other skeletons are broken into segments. Ellipses and
 * sprites are scanned over whole-number positions in the overlap of the two boxes, with cheaper
 * rejections before the polygon test. The slot search works on the attachments' world vertices
 * instead, using the sign of an edge test whose meaning depends on the winding of each attachment
 * type.
 */
#include "objects/collision/skeleton_collision.h"

#include <algorithm>
#include <cmath>

#include "assets/skeleton/attachments.h"
#include "assets/skeleton/bounds.h"
#include "assets/skeleton/region_vertices.h"
#include "assets/skeleton/skeleton.h"
#include "assets/sprites/pixel_range.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_pose.h"

namespace {

// Guards the scans' arithmetic: NaN or infinity in a scale or the angle would spread into each
// position worked out from it. A zero scale is finite and passes.
bool PlaceInRange(const SkeletonPlace& place) {
    return PixelRange_Holds(place.x) && PixelRange_Holds(place.y) && std::isfinite(place.xScale) &&
           std::isfinite(place.yScale) && std::isfinite(place.angle);
}

// The whole-number span (int)max(low1, low2) .. (int)min(high1, high2) of two ranges; false when it
// is out of the scans' range.
bool Span(float low1, float low2, float high1, float high2, int32_t* from, int32_t* to) {
    const float low = std::max(low1, low2), high = std::min(high1, high2);
    // Checked before the casts, since converting a float that does not fit an int32_t is
    // undefined. Ranges 2.7..9.9 and 4.6..20 give 4..9, as the casts drop the fraction.
    if (!PixelRange_Holds(low) || !PixelRange_Holds(high)) return false;
    *from = static_cast<int32_t>(low);
    *to = static_cast<int32_t>(high);
    return true;
}

// The edge test the slot search uses: which side of the edge a-b the point is on.
float Side(float ax, float ay, float bx, float by, float x, float y) { return (by - ay) * (x - ax) - (y - ay) * (bx - ax); }

} // namespace

// Adding a half before the cast takes 3.6 to 4 and 3.4 to 3. With no polygons the outputs are left
// unwritten, so the caller must look at the result before using them.
bool SkeletonBounds_IntegerBox(const SkBounds& bounds, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    if (bounds.count == 0) return false;
    *left = static_cast<int32_t>(bounds.minX + 0.5f);
    *top = static_cast<int32_t>(bounds.minY + 0.5f);
    *right = static_cast<int32_t>(bounds.maxX + 0.5f);
    *bottom = static_cast<int32_t>(bounds.maxY + 0.5f);
    return true;
}

bool SkeletonBounds_MeetPoint(const SkBounds& bounds, float x, float y) {
    return SkBounds_ContainsPoint(&bounds, x, y) != nullptr;
}

bool SkeletonBounds_MeetLine(const SkBounds& bounds, float x1, float y1, float x2, float y2) {
    return SkBounds_IntersectsSegment(&bounds, x1, y1, x2, y2) != nullptr;
}

bool SkeletonBounds_MeetRectangle(const SkBounds& bounds, float x1, float y1, float x2, float y2) {
    // The diagonal comes first, then the four sides. It can meet a polygon that lies wholly
    // between the sides and so crosses none of them.
    const float segments[5][4] = {{x1, y1, x2, y2}, {x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1}};
    for (const auto& s : segments)
        if (SkeletonBounds_MeetLine(bounds, s[0], s[1], s[2], s[3])) return true;
    return false;
}

bool SkeletonBounds_MeetBounds(const SkBounds& bounds, const SkBounds& other) {
    for (int32_t n = 0; n < other.count; ++n) {
        const SkVector<float>& polygon = other.polygons[static_cast<size_t>(n)];
        const size_t points = polygon.size() / 2;
        for (size_t i = 0; i < points; ++i) {
            // Wraps to the first point to close the polygon: six floats are three points, giving
            // the edges 0-1, 1-2 and 2-0.
            const size_t j = (i + 1) % points;
            if (SkeletonBounds_MeetLine(bounds, polygon[2 * i], polygon[2 * i + 1], polygon[2 * j], polygon[2 * j + 1]))
                return true;
        }
    }
    return false;
}

// Looks for one whole-number position that is in the ellipse, in the bounds' box as placed by the
// skeleton, and in a bounding polygon. A refused place or span answers false without scanning.
bool SkeletonBounds_MeetEllipse(const SkBounds& bounds, const SkeletonPlace& skeleton, float x1, float y1, float x2,
                                float y2) {
    if (!PlaceInRange(skeleton)) return false;
    int32_t left, right, top, bottom;
    if (!Span(bounds.minX, x1, bounds.maxX, x2, &left, &right) ||
        !Span(bounds.minY, y1, bounds.maxY, y2, &top, &bottom) ||
        !PixelRange_FewEnough(left, top, right, bottom))
        return false;
    const float width = bounds.maxX - bounds.minX, height = bounds.maxY - bounds.minY;
    // The skeleton's position measured from the top left of its bounds; it serves as the origin
    // when a position is taken back into the unrotated box.
    const float ox = skeleton.x - bounds.minX, oy = skeleton.y - bounds.minY;
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
    // Without scale or noticeable rotation, a whole-number shift replaces the inverse transform
    // below.
    const bool plain = skeleton.xScale == 1.0f && skeleton.yScale == 1.0f && std::fabs(skeleton.angle) < 0.0001f;
    // Subtracting ox and oy leads back to the bounds' minimum, up to rounding. A minX of 10.25
    // gives startX 9, so position 10 has u 1.
    const int32_t startX = static_cast<int32_t>(skeleton.x - ox - 0.5f), startY = static_cast<int32_t>(skeleton.y - oy - 0.5f);
    const float t = -skeleton.angle * 3.14159265f / 180.0f;
    const float s = std::sin(t), c = std::cos(t);
    for (int32_t i = left; i <= right; ++i) {
        for (int32_t j = top; j <= bottom; ++j) {
            const float dx = (static_cast<float>(i) - cx) / rx, dy = (static_cast<float>(j) - cy) / ry;
            // A zero radius makes dx or dy infinite or NaN; the negated comparison skips those
            // positions too.
            if (!(dx * dx + dy * dy <= 1.0f)) continue;
            bool inBox;
            if (plain) {
                const float u = static_cast<float>(i - startX), v = static_cast<float>(j - startY);
                inBox = u >= 0 && u < width && v >= 0 && v < height;
            } else {
                const float px = static_cast<float>(i) - skeleton.x, py = static_cast<float>(j) - skeleton.y;
                // Undoes the placement in reverse order: position off, rotation back, scale out,
                // origin added. At 90 degrees s is -1 and c about 0, so a position 10 above the
                // skeleton (py -10) lands at ox + 10 when the scale is 1.
                const float u = std::floor((py * s + px * c) / skeleton.xScale + ox);
                const float v = std::floor((py * c - px * s) / skeleton.yScale + oy);
                inBox = u >= 0 && u < width && v >= 0 && v < height;
            }
            if (inBox && SkeletonBounds_MeetPoint(bounds, static_cast<float>(i), static_cast<float>(j))) return true;
        }
    }
    return false;
}

// Looks for one whole-number position that falls on a set pixel of the sprite's mask and in a
// bounding polygon. Here place is the sprite's own position, scale and angle, and rectangle only
// limits the scan.
bool SkeletonBounds_MeetSprite(const SkBounds& bounds, CSprite* sprite, const SpriteBox& rectangle, int32_t frame,
                               const SkeletonPlace& place) {
    if (sprite == nullptr || sprite->m_frameCount <= 0 || bounds.count == 0 || !PlaceInRange(place)) return false;
    int32_t left, right, top, bottom;
    if (!Span(bounds.minX, rectangle.left, bounds.maxX, rectangle.right, &left, &right) ||
        !Span(bounds.minY, rectangle.top, bounds.maxY, rectangle.bottom, &top, &bottom) ||
        !PixelRange_FewEnough(left, top, right, bottom))
        return false;
    // Must come before the mask count and the mask array are read, so that the choice below sees
    // them as unpacking leaves them.
    sprite->UnpackMasks();
    const uint8_t* mask = nullptr;
    if (sprite->m_maskCount > 0 && sprite->m_masks != nullptr) {
        int32_t index = frame % sprite->m_maskCount;
        // The remainder keeps the sign of frame: with 4 masks, frame 9 uses mask 1, and frame -1
        // gives -1, which becomes 3.
        if (index < 0) index += sprite->m_maskCount;
        mask = sprite->m_masks[index].bytes;
    }
    const float t = -place.angle * 0.017453292f;
    const float s = std::sin(t), c = std::cos(t);
    for (int32_t i = left; i <= right; ++i) {
        for (int32_t j = top; j <= bottom; ++j) {
            const float px = static_cast<float>(i) - place.x, py = static_cast<float>(j) - place.y;
            // The inverse of the sprite's placement, ending in its own pixel coordinates. With
            // angle 0, xScale 2 and origin 8, a position 10 to the right of the sprite reads
            // column 13.
            const float fx = (py * s + px * c) / place.xScale + static_cast<float>(sprite->m_originX);
            const float fy = (py * c - px * s) / place.yScale + static_cast<float>(sprite->m_originY);
            // Dividing by a tiny or zero scale can give values that no integer holds, so this must
            // stay ahead of the casts.
            if (!PixelRange_Holds(fx) || !PixelRange_Holds(fy)) continue;
            const int32_t mx = static_cast<int32_t>(fx), my = static_cast<int32_t>(fy);
            if (mx < 0 || mx >= sprite->m_width || my < 0 || my >= sprite->m_height) continue;
            // One byte per pixel, row after row: with width 16, pixel (3, 2) is byte 35. Without a
            // mask the whole width by height counts as solid.
            if (mask != nullptr && mask[mx + sprite->m_width * my] == 0) continue;
            if (SkeletonBounds_MeetPoint(bounds, static_cast<float>(i), static_cast<float>(j))) return true;
        }
    }
    return false;
}

// The point must be strictly on the positive side of each edge, which suits a convex polygon wound
// like (0, 0), (0, 10), (10, 10), (10, 0): there (5, 5) gives 50 on the first edge. The opposite
// winding holds no point, and a point on an edge is outside.
bool SkeletonSlot_InsideBoundingBox(const float* points, int32_t floats, float x, float y) {
    const int32_t count = floats / 2;
    // Without this an empty polygon would skip the loop and hold every point.
    if (count == 0) return false;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t n = (k + 1) % count;
        if (!(Side(points[2 * k], points[2 * k + 1], points[2 * n], points[2 * n + 1], x, y) > 0)) return false;
    }
    return true;
}

bool SkeletonSlot_InsideMesh(const float* points, const uint16_t* triangles, int32_t indexCount, float x, float y) {
    // Three indices make a triangle and an incomplete tail is ignored: 7 indices give two
    // triangles. Index n stands for the floats 2n and 2n + 1, so each index must lie within
    // points.
    for (int32_t t = 0; t + 2 < indexCount; t += 3) {
        const float* a = points + 2 * triangles[t];
        const float* b = points + 2 * triangles[t + 1];
        const float* c = points + 2 * triangles[t + 2];
        // Negative on all three edges, the opposite winding to the bounding box test; a triangle
        // wound the other way never matches.
        if (Side(a[0], a[1], b[0], b[1], x, y) < 0 && Side(b[0], b[1], c[0], c[1], x, y) < 0 &&
            Side(c[0], c[1], a[0], a[1], x, y) < 0)
            return true;
    }
    return false;
}

// Expects the winding (0, 0), (10, 0), (10, 10), (0, 10), for which (5, 5) gives -50 on the first
// edge. The corners must follow the outline, since each is joined to the next.
bool SkeletonSlot_InsideRegion(const float corners[8], float x, float y) {
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t n = (k + 1) % 4;
        if (!(Side(corners[2 * k], corners[2 * k + 1], corners[2 * n], corners[2 * n + 1], x, y) < 0)) return false;
    }
    return true;
}

std::vector<std::string> SkeletonSlots_AtPoint(const SkSkeleton* skeleton, float x, float y) {
    std::vector<std::string> found;
    if (skeleton == nullptr) return found;
    // One buffer serves all slots and is resized for each, so its contents are valid only until
    // the next slot.
    std::vector<float> world;
    for (const SkSlot* slot : skeleton->drawOrder) {
        const SkAttachment* attachment = slot->attachment;
        // The attachment is checked first, so an empty slot is passed over before its bone is
        // read.
        if (attachment == nullptr || !slot->bone->active) continue;
        bool inside = false;
        switch (attachment->type) {
        case SkAttachmentType::BoundingBox: {
            const auto* box = static_cast<const SkBoundingBoxAttachment*>(attachment);
            world.resize(static_cast<size_t>(box->worldVerticesLength));
            if (!world.empty()) SkVertexAttachment_ComputeWorldVertices(box, slot, 0, box->worldVerticesLength, world.data(), 0, 2);
            inside = SkeletonSlot_InsideBoundingBox(world.data(), box->worldVerticesLength, x, y);
            break;
        }
        case SkAttachmentType::Mesh: {
            const auto* mesh = static_cast<const SkMeshAttachment*>(attachment);
            world.resize(static_cast<size_t>(mesh->worldVerticesLength));
            if (!world.empty()) SkVertexAttachment_ComputeWorldVertices(mesh, slot, 0, mesh->worldVerticesLength, world.data(), 0, 2);
            inside = SkeletonSlot_InsideMesh(world.data(), mesh->triangles.data(), static_cast<int32_t>(mesh->triangles.size()), x, y);
            break;
        }
        case SkAttachmentType::Region: {
            float corners[8];
            SkRegionAttachment_ComputeWorldVertices(static_cast<const SkRegionAttachment*>(attachment), slot->bone, corners, 0, 2);
            inside = SkeletonSlot_InsideRegion(corners, x, y);
            break;
        }
        // Other attachment types have no area to test here and are never reported.
        default:
            break;
        }
        if (inside) found.emplace_back(slot->data->name.c_str());
    }
    // Puts the slot drawn last at the front: with draw order A, B, C and hits on A and C, the
    // result is C, A.
    std::reverse(found.begin(), found.end());
    return found;
}
