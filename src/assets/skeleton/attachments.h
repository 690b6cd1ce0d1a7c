#pragma once

#include <cstdint>

#include "assets/skeleton/atlas.h"
#include "assets/skeleton/skeleton_data.h"

// What a slot can show or hold: regions and meshes are drawn; bounding boxes, clipping
// polygons, paths and points only shape or guide the pose.

struct SkBone;
struct SkSlot;

enum class SkAttachmentType : uint8_t { Region = 0, BoundingBox = 1, Mesh = 2, LinkedMesh = 3, Path = 4, Point = 5, Clipping = 6 };

struct SkAttachment {
    explicit SkAttachment(SkAttachmentType kind) : type(kind) {}
    virtual ~SkAttachment() = default;
    SkAttachmentType type;
    SkString name;
};

// Corner order of a region's offsets and UVs: bottom left, upper left, upper right, bottom right.
struct SkRegionAttachment : SkAttachment {
    SkRegionAttachment() : SkAttachment(SkAttachmentType::Region) {}
    SkString path;
    float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 0, height = 0;
    SkColor color;
    SkAtlasRegion* region = nullptr;
    float offset[8] = {};
    float uvs[8] = {};
};

// Sets the UVs from the region (a region packed turned gives its corners turned).
void SkRegionAttachment_SetRegion(SkRegionAttachment* attachment, SkAtlasRegion* region);
// The corners in the bone's space, from position, scale, rotation, size and the region's
// stripped whitespace.
void SkRegionAttachment_UpdateOffset(SkRegionAttachment* attachment);
// Its four world corners: SkRegionAttachment_ComputeWorldVertices (region_vertices.h, inline).

// Vertices either in the slot bone's space (bones empty, vertices x, y pairs) or weighted: for
// each vertex, bones holds the count n and then n bone indices, and vertices holds x, y, weight
// for each of them.
struct SkVertexAttachment : SkAttachment {
    explicit SkVertexAttachment(SkAttachmentType kind) : SkAttachment(kind) {}
    SkVector<int32_t> bones;
    SkVector<float> vertices;
    int32_t worldVerticesLength = 0; // floats: two per vertex
    // Deform keys made for this attachment apply to the slots showing it; a linked mesh that
    // inherits its parent's keys points at the parent.
    SkVertexAttachment* deformAttachment = this;
};

// World x, y of count floats' worth of vertices from float start, through the slot's deform
// when it has one for this attachment, at out[offset] with the given stride.
void SkVertexAttachment_ComputeWorldVertices(const SkVertexAttachment* attachment, const SkSlot* slot, int32_t start,
                                             int32_t count, float* out, int32_t offset, int32_t stride);

struct SkMeshAttachment : SkVertexAttachment {
    SkMeshAttachment() : SkVertexAttachment(SkAttachmentType::Mesh) {}
    SkString path;
    SkAtlasRegion* region = nullptr;
    SkVector<float> regionUVs; // 0..1 over the image, v down
    SkVector<float> uvs;       // on the page
    SkVector<uint16_t> triangles;
    SkVector<int32_t> edges;
    SkColor color;
    int32_t hullLength = 0;
    float width = 0, height = 0;
    SkMeshAttachment* parentMesh = nullptr; // a linked mesh's source
};

// The page UVs from the region UVs and the region (a turned region's turned, whitespace the
// packing stripped taken out).
void SkMeshAttachment_UpdateUVs(SkMeshAttachment* mesh);

struct SkBoundingBoxAttachment : SkVertexAttachment {
    SkBoundingBoxAttachment() : SkVertexAttachment(SkAttachmentType::BoundingBox) {}
    SkColor color;
};

// Clips the slots from its own up to its end slot (the rest of the draw order without one).
struct SkClippingAttachment : SkVertexAttachment {
    SkClippingAttachment() : SkVertexAttachment(SkAttachmentType::Clipping) {}
    SkSlotData* endSlot = nullptr;
};

// Cubic Bezier curves: three vertices per point (handle in, point, handle out), the first
// handle in and last handle out of an open path unused; lengths are the running lengths at the
// end of each curve.
struct SkPathAttachment : SkVertexAttachment {
    SkPathAttachment() : SkVertexAttachment(SkAttachmentType::Path) {}
    SkVector<float> lengths;
    bool closed = false, constantSpeed = true;
};

struct SkPointAttachment : SkAttachment {
    SkPointAttachment() : SkAttachment(SkAttachmentType::Point) {}
    float x = 0, y = 0, rotation = 0;
};

void SkPointAttachment_ComputeWorldPosition(const SkPointAttachment* point, const SkBone* bone, float* x, float* y);
