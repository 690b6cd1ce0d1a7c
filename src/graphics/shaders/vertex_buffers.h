#pragma once

#include <cstdint>

struct CDeviceTexture;
struct DeviceVertexBuffer;

// Script-owned blocks of vertices in a custom vertex format, filled between a begin and an end one
// element at a time and drawn through the vertex batch, or, once frozen, from a static device copy.
// Vertices are stored in their format's layout: floats as 32-bit values, a colour as one word whose
// bytes are red, green, blue and alpha. Buffers are the game's and go with its package; device
// copies go with the device and are made again from the kept bytes at the next draw.

struct VertexBuffer {
    uint8_t* data = nullptr;
    uint32_t capacity = 0;      // bytes of data
    uint32_t writePosition = 0; // bytes written so far
    uint32_t elementCounter = 0;
    uint32_t elementsPerVertex = 0;
    uint32_t writtenMask = 0; // element bits of the vertex being written (checked writers)
    uint32_t vertexCount = 0;
    bool frozen = false;
    int32_t buildingFormat = -1; // between begin and end
    int32_t submitFormat = -1;   // what the contents are drawn with
    // The building format's stride, kept at begin so that the unchecked writers look nothing up (a
    // value, not the format's record, which a format delete could free); 0 while not building.
    uint32_t buildingStride = 0;
    DeviceVertexBuffer* device = nullptr;
};

// What a call left undone, for its built-in to report.
enum class VertexBufferStatus {
    Ok,
    NoBuffer,      // the index names no buffer (or a frozen one where that is refused)
    NoFormat,      // the format does not exist
    NotBuilding,   // no begin before the write
    HalfVertex,    // an end while a vertex is half written
    NotEnded,      // a submit before the first end
    Primitive,     // a primitive outside 1 to 6 (1 to 5 frozen)
    ElementTaken,  // every matching element of the vertex is written
    NoElement,     // the format has no matching element
    TooLarge,      // a size that cannot be allocated
    NotSupported,  // no shader and no position or colour in the format
    SizeExceeded,  // a strip or fan too long for one batch
};

// A new buffer of that many zero bytes in the first empty slot; -1 when the block is refused.
int32_t VertexBuffer_Create(uint32_t capacity);
// The buffer of a slot; null outside the table or for an empty slot.
VertexBuffer* VertexBuffer_Get(int32_t index);
void VertexBuffer_Destroy(VertexBuffer* buffer);
// Destroys the buffer of a valid slot and empties the slot.
bool VertexBuffer_Delete(int32_t index);
// A static device copy of the ended vertices; 0, or -1 when there is none to make (no vertices, no
// format, no device). The bytes stay, so that a lost copy is made again.
int32_t VertexBuffer_Freeze(VertexBuffer* buffer);
// Every device copy released and forgotten (the device is finishing).
void VertexBuffer_ReleaseDeviceCopies();
// Every buffer gone (the package goes).
void VertexBuffer_FreeAll();
// Live buffers in the table.
int32_t VertexBuffer_Count();

// A buffer over bytes of vertices in a format: used bytes copied (capacity at least 256), vertex
// count = bytes / stride. -1 with `status` NoFormat for a missing format or one of stride 0,
// TooLarge for a block that cannot be had.
int32_t VertexBuffer_CreateFromBytes(const uint8_t* bytes, uint32_t used, int32_t format, VertexBufferStatus* status);
// The same for `count` vertices copied from the source at `offset`, read round its end when it
// wraps (the capacity is exactly count x stride).
int32_t VertexBuffer_CreateFromRange(const uint8_t* source, int32_t sourceSize, bool sourceWraps, int32_t offset,
                                     int32_t count, int32_t format, VertexBufferStatus* status);

// The builder.
VertexBufferStatus VertexBuffer_Begin(int32_t index, int32_t format);
VertexBufferStatus VertexBuffer_End(int32_t index);

// The element a checked writer fills: the first of the building format that matches the type
// (and the usage, above 0) and is not yet written in this vertex, with the vertex's room reserved
// at its first element. Null with the status saying why. `outOfOrder` receives the count of
// earlier elements of the vertex not yet written (usage writers warn once per such element).
uint8_t* VertexBuffer_CheckedElement(int32_t index, int32_t type, int32_t usage, int32_t* outOfOrder,
                                     VertexBufferStatus* status);
// Where an unchecked writer puts `bytes` bytes: at the write position, after the growth test;
// the position moves on and the element is counted. Null (nothing written) for an index without a
// buffer being built, or a block that cannot grow.
uint8_t* VertexBuffer_FastElement(int32_t index, uint32_t bytes);

// The texture of a script's texture value: a live texture id, -1 (none) or a frame handle; false
// for anything else.
bool VertexBuffer_TextureOf(int64_t value, CDeviceTexture** texture);
// Checks a submit as the checked form does.
VertexBufferStatus VertexBuffer_CheckSubmit(int32_t index, int32_t primitive);
// Draws the buffer: a frozen one from its device copy (made again when missing), else its vertices
// copied into the batch, split into runs the batch takes where the primitive allows it.
VertexBufferStatus VertexBuffer_Submit(int32_t index, int32_t primitive, CDeviceTexture* texture);

// The vertices a buffer's bytes hold whole (a count the unchecked writers raised past its bytes is
// cut), in `stride` bytes each; 0 when its format is gone.
uint32_t VertexBuffer_HeldVertices(const VertexBuffer* buffer, uint32_t* stride);

// Device copies of vertex buffers (static, next to the batch's ring of dynamic ones).
bool DeviceVertexBuffer_Create(DeviceVertexBuffer* record, uint32_t format, uint32_t count, uint32_t flags);
void DeviceVertexBuffer_Upload(DeviceVertexBuffer* record, const void* bytes, uint32_t length);
void DeviceVertexBuffer_Release(DeviceVertexBuffer* record);
// The batch flushed, the texture bound to the shader's base stage, and `count` vertices drawn from
// the record's device buffer; nothing without a record.
void GR_DrawVertexBuffer(int32_t primitive, int32_t count, uint32_t byteOffset, uint32_t format,
                         CDeviceTexture* texture, DeviceVertexBuffer* record);
