#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/matrix.h"

// The records of a vector sprite: characters (shapes of pre-tessellated triangle meshes, and
// bitmaps) and a timeline of frames placing them. They are read from the vector data block of a
// kind-1 SPRT entry or of a vector file (CSprite::ReadVectorData), belong to the CSprite and are
// freed with it. Shape coordinates, fill matrices and item matrices are in vector units of 1/20
// pixel; the bounds of the timeline, frames and items are already in pixels.

// Pixels per vector unit.
constexpr float kVectorUnitScale = 0.05f;
// The first block version that has a version word; before it the block is version 4.
constexpr uint32_t kVectorFirstVersion = 4;
constexpr uint32_t kVectorLastVersion = 8;

enum VectorCharacterType : int32_t { VECTOR_CHARACTER_SHAPE = 1, VECTOR_CHARACTER_BITMAP = 2 };
enum VectorFillType : int32_t { VECTOR_FILL_NONE = 0, VECTOR_FILL_SOLID = 1, VECTOR_FILL_GRADIENT = 2, VECTOR_FILL_BITMAP = 3 };
enum VectorGradientKind : int32_t { VECTOR_GRADIENT_LINEAR = 0, VECTOR_GRADIENT_RADIAL = 1 };

struct VectorPoint {
    float x, y;
};

// Left, right, top, bottom, as the block stores them.
struct VectorBounds {
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
};

struct VectorGradientStop {
    int32_t ratio;   // 0 .. 255
    uint32_t colour; // 0xAABBGGRR
};

// One slot of a style group's fill list; type VECTOR_FILL_NONE is an empty slot (an unknown type
// read as nothing).
struct VectorFillStyle {
    int32_t type = VECTOR_FILL_NONE;
    uint32_t colour = 0; // solid
    // gradient
    int32_t gradientKind = -1; // another value than linear or radial makes no image
    int32_t pageEntry = -1;    // the gradient image on a texture page (from version 8)
    std::vector<VectorGradientStop> stops;
    // bitmap
    int32_t bitmapMode = 0; // repeating when no bit but bit 1 is set, clamped otherwise
    int32_t bitmapId = 0;
    int32_t bitmapIndex = -1; // the first earlier bitmap character of that id, or -1
    // Shape coordinates to gradient space (-16384 .. 16384) or to the bitmap's pixels.
    Matrix44 matrix = kMatrixIdentity;
    // The image a gradient or bitmap fill is drawn with, made on the device by the draw floor.
    int32_t textureId = -1;

    bool Repeats() const { return (bitmapMode & ~2) == 0; }
};

// The triangle and edge lists of a subshape without those naming points its mesh lacks.
struct VectorSubshapeIndexes {
    std::vector<uint16_t> fillTriangles, lineTriangles, fillEdges, lineEdges;
};

// A mesh of fill triangles and one of stroke triangles, with their outline edges and the outward
// offsets of the edge vertices for the anti-aliased fringe. The lists are kept as read; the
// triangles and edges drawn are the Drawn* lists: every one names points of its mesh (an edge,
// points that have their offsets), checked once as the block is read.
struct VectorSubshape {
    uint32_t kept = 0;
    int32_t fillStyle = -1; // into the group's fill styles, -1 for none
    int32_t lineStyle = -1; // into the group's line colours, -1 for none
    std::vector<VectorPoint> fillVertices;
    std::vector<uint16_t> pairs;         // two a pair
    std::vector<uint16_t> fillTriangles; // three a triangle
    std::vector<VectorPoint> lineVertices;
    std::vector<uint16_t> lineTriangles;
    std::vector<uint16_t> fillEdges; // two an edge
    std::vector<VectorPoint> fillEdgeOffsets;
    std::vector<uint16_t> lineEdges;
    std::vector<VectorPoint> lineEdgeOffsets;
    // Made only for a subshape some of whose triangles or edges name missing points (a damaged
    // block: a tool never writes one): its lists without them.
    std::shared_ptr<const VectorSubshapeIndexes> inside;

    const std::vector<uint16_t>& DrawnFillTriangles() const { return inside ? inside->fillTriangles : fillTriangles; }
    const std::vector<uint16_t>& DrawnLineTriangles() const { return inside ? inside->lineTriangles : lineTriangles; }
    const std::vector<uint16_t>& DrawnFillEdges() const { return inside ? inside->fillEdges : fillEdges; }
    const std::vector<uint16_t>& DrawnLineEdges() const { return inside ? inside->lineEdges : lineEdges; }
};

struct VectorStyleGroup {
    std::vector<VectorFillStyle> fills;
    std::vector<uint32_t> lineColours; // 0xAABBGGRR
    std::vector<VectorSubshape> subshapes;
};

// A shape, a bitmap, or an empty record (a type this engine does not know).
struct VectorCharacter {
    int32_t type = 0;
    int32_t id = 0;
    // shape
    float shapeBounds[4] = {0, 0, 0, 0}; // kept as given
    std::vector<VectorStyleGroup> groups;
    // bitmap
    int32_t bitmapKind = 0;
    int32_t width = 0, height = 0;
    int32_t pageEntry = -1;      // from version 8: the bitmap's frame among the sprite's page entries
    std::vector<uint8_t> data;   // before version 8: the image, alpha plane and palette, copied
    std::vector<uint8_t> alpha;
    std::vector<uint8_t> palette;
    int32_t textureId = -1;      // made on the device by the draw floor
};

// A placement of a character. The colour sets are red, green, blue, alpha.
struct VectorItem {
    bool drawn = false;
    int32_t character = 0; // position in the character list
    int32_t depth = 0;
    int32_t clipDepth = 0; // above 0: a clip mask for the items up to that depth
    int32_t multiply[4] = {256, 256, 256, 256};
    int32_t add[4] = {0, 0, 0, 0};
    int32_t edgeAdd[4] = {0, 0, 0, 0}; // the offsets with red's replaced by 0, for the fringe
    VectorBounds bounds;
    Matrix44 matrix = kMatrixIdentity;
};

struct VectorFrame {
    VectorBounds bounds;
    std::vector<VectorItem> items;
};

struct VectorTimeline {
    uint32_t kept = 0;
    VectorBounds bounds;
    std::vector<VectorFrame> frames;
};

struct VectorData {
    uint32_t version = kVectorFirstVersion;
    std::vector<uint8_t> jpegTables; // put in front of every kind-0 bitmap's data
    std::vector<VectorCharacter> characters;
    VectorTimeline timeline;
    // The drawing's warnings that a subshape has more points than it draws: each is said once for
    // the sprite, not at every frame.
    bool toldTooManyPoints = false;
    bool toldTooManyEdgePoints = false;
};

// The data blocks of one bitmap character as the vector data carries them (any may be empty).
struct VectorBitmapBytes {
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    const uint8_t* alpha = nullptr; // kind 2: the zlib bytes of the alpha plane, without their length
    uint32_t alphaSize = 0;
    const uint8_t* palette = nullptr; // kinds 5 and 8: entries of R, G, B, A
    uint32_t paletteSize = 0;
    const uint8_t* tables = nullptr; // kind 0: the shared JPEG tables, put in front of the data
    uint32_t tablesSize = 0;
};

// The colour of a gradient at a ratio (clamped to 0 .. 255): each byte mixed from the stops
// around it by integer weights out of 256, each term truncated on its own. 0 without stops.
uint32_t Vector_GradientColourAt(const std::vector<VectorGradientStop>& stops, int32_t ratio);
