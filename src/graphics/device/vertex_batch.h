#pragma once

#include <cstdint>

#include "platform/gpu/graphics_device_layer.h"

struct CDeviceTexture;
struct GpuBuffer;

// The one vertex batch that all immediate drawing goes through. A caller reserves a run of
// vertices of one primitive, texture and format and writes them in place; runs with the same three
// join one draw, and anything else (a strip or fan, a full staging block, another texture) submits
// the batch first. Submission copies it into a ring of device buffers, appending while a buffer has
// room and taking a buffer of an earlier frame back from its start. Textured quads (sprites, text,
// tiles, particles) are reserved as quads: four vertices each, whose two triangles the device draws
// through an index list it makes once.

// `PrimitiveType`.
constexpr int32_t kPrimitivePointList = 1;
constexpr int32_t kPrimitiveLineList = 2;
constexpr int32_t kPrimitiveLineStrip = 3;
constexpr int32_t kPrimitiveTriangleList = 4;
constexpr int32_t kPrimitiveTriangleStrip = 5;
constexpr int32_t kPrimitiveTriangleFan = 6;
// The batch's own kinds for quads, one per corner order (never a game's primitive type).
constexpr int32_t kPrimitiveQuads = 0x100;
constexpr int32_t kPrimitiveQuadStrips = 0x101;
constexpr int32_t kPrimitiveQuadFans = 0x102;

// Which corners of a quad's four vertices make its two triangles: top-left, top-right,
// bottom-right, bottom-left written as Loop draws (0 1 2, 2 3 0); as Strip (0 1 2, 2 1 3); as Fan
// (0 1 2, 0 2 3). Each is the order in which the quad's writer had put six vertices.
enum class QuadOrder : int32_t { Loop, Strip, Fan };

// The built-in vertex formats, named by their byte size; a custom format's id has this bit.
constexpr uint32_t kVertexFormatColour = 16;   // position x, y, z; colour
constexpr uint32_t kVertexFormatTextured = 24; // u, v; colour; position x, y, z
constexpr uint32_t kVertexFormatNormal = 36;   // position; normal; colour; u, v
constexpr uint32_t kVertexFormatCustomBit = 0x1000000;

// A vertex of the 24-byte format, as textured quads write it: the colour's bytes in memory are red,
// green, blue, alpha.
struct TexturedVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

// The batch-size bound of the growth rule, and the smallest ring buffer.
constexpr int32_t kMaxBatchVertices = 0x4000;
constexpr uint32_t kMinBatchBufferBytes = 0x90000;

// One device vertex buffer of the ring (frozen vertex buffers use the same record).
struct DeviceVertexBuffer {
    DeviceVertexBuffer* next;
    uint32_t flags; // 2: dynamic
    GpuBuffer* buffer;
    uint32_t format;
    int32_t stride;
    uint32_t writeOffset;
    uint32_t size;
    uint64_t lastFrame;
};

// Count x stride writable bytes in the staging block.
void* GR_AllocVerts(int32_t primitive, CDeviceTexture* texture, uint32_t format, int32_t count);
// Four vertices of the 24-byte format for each of `quads` quads, drawn in the given corner order.
TexturedVertex* GR_AllocQuads(CDeviceTexture* texture, QuadOrder order, int32_t quads);
// Gives back the unused tail of the last reservation (in vertices).
void GR_UnallocVerts(int32_t count);
int32_t GR_GetMaxBatchVertices();
// The device topology a batch primitive draws with.
GpuTopology VertexBatch_Topology(int32_t primitive);
uint32_t GR_GetMinBatchBufferBytes();
void GR_FlushBatch();
void GR_D3D_Draw(int32_t primitive, int32_t vertexCount, uint32_t byteOffset, uint32_t format,
                 DeviceVertexBuffer* buffer);
// Remakes the built-in programs (after the batch's device objects are released).
void GR_D3D_CreateBuiltinShaders();
void VertexBatch_Release();
void VertexBatch_EndFrame();
// The batch stops naming a texture that goes away.
void VertexBatch_ForgetTexture(CDeviceTexture* texture);

// What the batch counted: reservations, draws, the vertices uploaded to the device and the
// indices drawn through the shared quad index lists (per frame, until the frame statistics reset
// them), the frame number, the ring's buffers and the staging block's size.
struct VertexBatchFigures {
    int32_t reservations;
    int32_t draws;
    int64_t uploadedVertices;
    int64_t quadIndices;
    uint64_t frameNumber;
    int32_t ringBuffers;
    uint32_t largestRingBuffer;
    uint32_t stagingBytes;
};
VertexBatchFigures VertexBatch_Figures();
// The run reserved since the batch last went to the device, not yet submitted: its primitive,
// texture, format, vertex count and bytes (what tests read back of what a caller wrote).
struct PendingVertices {
    int32_t primitive;
    CDeviceTexture* texture;
    uint32_t format;
    int32_t count;
    const void* vertices;
};
PendingVertices VertexBatch_Pending();
void VertexBatch_ResetCounters();
// Everything dropped, the staging block too (the device has ended).
void VertexBatch_Reset();
