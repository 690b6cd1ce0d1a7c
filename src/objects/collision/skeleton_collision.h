#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CSprite;
struct SkBounds;
struct SkSkeleton;
struct SpriteBox;

// What a skeleton instance's collision questions come down to once its skeleton is posed: tests
// of the bounding-box attachments' world polygons (SkBounds, updated with its box) against points,
// lines, rectangles, ellipses, sprite masks and another skeleton's polygons, and the slots under a
// point. The pixel scans walk only the overlap of the two boxes and stop at the first hit; like
// the sprites' own pixel tests they find nothing for a place that is no finite number or an
// overlap of more than 2^24 pixels, so that no pose can stall a frame.

// Where the skeleton (or the sprite a skeleton is tested against) stands: angle in degrees.
struct SkeletonPlace {
    float x = 0, y = 0, xScale = 1, yScale = 1, angle = 0;
};

// The bounds' box as whole numbers, each side (int)(value + 0.5) truncated toward zero; false when
// the bounds hold no polygon.
bool SkeletonBounds_IntegerBox(const SkBounds& bounds, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);

bool SkeletonBounds_MeetPoint(const SkBounds& bounds, float x, float y);
bool SkeletonBounds_MeetLine(const SkBounds& bounds, float x1, float y1, float x2, float y2);
// The diagonal (x1, y1)-(x2, y2) first, then the four sides from (x1, y1) round: a polygon wholly
// inside or wholly around the rectangle that touches none of the five segments does not meet it.
bool SkeletonBounds_MeetRectangle(const SkBounds& bounds, float x1, float y1, float x2, float y2);
// Whether these bounds meet any edge of any polygon of the other's.
bool SkeletonBounds_MeetBounds(const SkBounds& bounds, const SkBounds& other);
// Whole-number points of the overlap of the box and the ellipse's rectangle that lie in the
// ellipse and, taken back into the skeleton's own unscaled, unturned box about its place, inside
// that box, and that the bounds contain.
bool SkeletonBounds_MeetEllipse(const SkBounds& bounds, const SkeletonPlace& skeleton, float x1, float y1, float x2,
                                float y2);
// Whole-number points of the overlap of the box and the sprite's rectangle that fall, taken back
// into the sprite's frame at its place, on a set byte of its frame's mask (on any pixel of the
// frame when it has no masks), and that the bounds contain. False for a missing sprite or one
// without frames.
bool SkeletonBounds_MeetSprite(const SkBounds& bounds, CSprite* sprite, const SpriteBox& rectangle, int32_t frame,
                               const SkeletonPlace& place);

// The inside tests of the slot search, over world x, y pairs: a bounding polygon (every edge,
// the closing one too, with the point on its left), a mesh (some triangle with the point on the
// right of its three edges), a region's four corners (the point right of each edge).
bool SkeletonSlot_InsideBoundingBox(const float* points, int32_t floats, float x, float y);
bool SkeletonSlot_InsideMesh(const float* points, const uint16_t* triangles, int32_t indexCount, float x, float y);
bool SkeletonSlot_InsideRegion(const float corners[8], float x, float y);
// The names of the slots of a posed skeleton whose attachment lies under the point, the slot drawn
// last first.
std::vector<std::string> SkeletonSlots_AtPoint(const SkSkeleton* skeleton, float x, float y);
