#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "packbuilder/byte_buffer.h"

namespace packbuilder {

// The vector data block of a kind-1 sprite, written from text (README.md, "sprite"). Every count
// is written from what the source lists unless the record's damage map holds a word for it
// (damaged packages): the map's keys are the names README.md gives.
using VectorDamage = std::map<std::string, uint32_t>;

struct VectorFillSource {
    int32_t type = 0; // 1 solid, 2 gradient, 3 bitmap, another value only its type word
    uint32_t colour = 0;
    int32_t gradientKind = 0;
    int32_t pageEntry = -1;
    float matrix[6] = {1, 0, 0, 0, 1, 0}; // a c tx b d ty
    std::vector<std::pair<int32_t, uint32_t>> stops;
    int32_t bitmapMode = 0, bitmapId = 0;
    VectorDamage damage;
};

struct VectorSubshapeSource {
    int32_t fillStyle = -1, lineStyle = -1;
    std::vector<float> fillVertices; // x, y pairs
    std::vector<uint32_t> pairs, fillTriangles;
    std::vector<float> lineVertices;
    std::vector<uint32_t> lineTriangles, fillEdges;
    std::vector<float> fillEdgeOffsets;
    std::vector<uint32_t> lineEdges;
    std::vector<float> lineEdgeOffsets;
    VectorDamage damage;
};

struct VectorGroupSource {
    std::vector<VectorFillSource> fills;
    std::vector<uint32_t> lineColours;
    // The builder's own, not written: each line colour's stroke width in vector units, at which the
    // polygons it outlines are tessellated.
    std::vector<float> lineWidths;
    std::vector<VectorSubshapeSource> subshapes;
    VectorDamage damage;
};

struct VectorCharacterSource {
    int32_t type = 1; // 1 shape, 2 bitmap, another value an empty record
    int32_t id = 0;
    float shapeBounds[4] = {0, 0, 0, 0};
    std::vector<VectorGroupSource> groups;
    int32_t bitmapKind = 0, width = 0, height = 0, pageEntry = 0;
    std::vector<uint8_t> data, alpha, palette;
    VectorDamage damage;
};

struct VectorItemSource {
    int32_t drawn = 1, character = 0, depth = 1, clipDepth = 0;
    int32_t multiply[4] = {256, 256, 256, 256}; // red, green, blue, alpha
    int32_t add[4] = {0, 0, 0, 0};
    float bounds[4] = {0, 0, 0, 0}; // left, right, top, bottom in vector units
    float matrix[6] = {1, 0, 0, 0, 1, 0};
};

struct VectorFrameSource {
    float bounds[4] = {0, 0, 0, 0};
    std::vector<VectorItemSource> items;
    VectorDamage damage;
};

struct VectorMaskSource {
    std::vector<std::string> rows; // '#' solid, '.' clear
    VectorDamage damage;
};

struct VectorSpriteSource {
    uint32_t version = 8;
    std::vector<std::string> pages; // version 8: page entry names
    std::vector<uint8_t> jpegTables;
    std::vector<VectorCharacterSource> characters;
    uint32_t timelineWord = 0;
    float bounds[4] = {0, 0, 0, 0};
    std::vector<VectorFrameSource> frames;
    std::vector<VectorMaskSource> masks;
    VectorDamage damage;
};

// The block after the sprite's version word and page list: header, tables, characters, timeline,
// frames, masks. False with `error` for a source the block cannot be made from (masks of unequal
// sizes).
bool WriteVectorBlock(const VectorSpriteSource& source, ByteBuffer* out, std::string* error);

// A convex polygon's mesh (points as x, y pairs, in order around it): triangles fanned from the
// first point, its outline as edges, and each point's outward offset (the unit normals of its two
// edges, summed and made unit).
void FanConvexPolygon(const std::vector<float>& points, VectorSubshapeSource* subshape);

// The stroke of a convex polygon's outline, `width` wide and centred on it, as the subshape's line
// mesh: a ring of triangles between a point inside and a point outside each corner (mitred, or
// bevelled where the mitre would reach past four half widths), with the ring's inner and outer
// outlines as line edges and each point's unit offset away from the stroke, for the fringe.
void StrokeConvexPolygon(const std::vector<float>& points, float width, VectorSubshapeSource* subshape);

// A line colour's stroke width when its line gives none: one pixel.
constexpr float kDefaultLineWidth = 20.0f;

} // namespace packbuilder
