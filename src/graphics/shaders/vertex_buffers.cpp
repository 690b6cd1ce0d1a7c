/*
 * Keeps the table of vertex buffers that scripts build, and draws them. A buffer is filled between
 * VertexBuffer_Begin and VertexBuffer_End, by writers that return the address where the caller
 * puts an element's bytes, or created whole from existing bytes. VertexBuffer_Submit copies an
 * unfrozen buffer's vertices into the batch and draws a frozen one from its device copy. The
 * main-memory block outlives freezing, so a lost device copy can be made again from it. Indices
 * handed out are slots of g_table, reused after a delete.
 */
#include "graphics/shaders/vertex_buffers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "data/buffer/buffer_ranges.h"
#include "foundation/memory/memory_manager.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/shaders/shaders.h"
#include "graphics/shaders/vertex_format.h"
#include "graphics/textures/texture_queries.h"

namespace {

// The table: a buffer's index is its slot. It holds 32 slots once used and doubles when full.
struct VertexBufferTable {
    std::vector<VertexBuffer*> slots;
};

VertexBufferTable g_table;

constexpr uint32_t kSmallestCapacity = 256;
// Blocks stay within what a signed 32-bit byte count can say, as the binary buffers' do.
constexpr uint64_t kLargestCapacity = 0x7FFFFFFF;

// Zero bytes still allocate one, so a null result means failure and an empty buffer has a block
// like the others.
uint8_t* NewBlock(uint64_t bytes) {
    if (bytes > kLargestCapacity) return nullptr;
    return static_cast<uint8_t*>(MEMORY_ALLOC_ZERO(bytes == 0 ? 1 : static_cast<size_t>(bytes)));
}

// The lowest free slot is taken, so a deleted buffer's index can come back for a new one. The slot
// number is worked out before the resize, which invalidates the iterator: with 32 slots full,
// `slot` is 32 and the table grows to 64.
int32_t Place(VertexBuffer* buffer) {
    auto empty = std::find(g_table.slots.begin(), g_table.slots.end(), nullptr);
    size_t slot = static_cast<size_t>(empty - g_table.slots.begin());
    if (empty == g_table.slots.end()) g_table.slots.resize(g_table.slots.empty() ? 32 : g_table.slots.size() * 2, nullptr);
    g_table.slots[slot] = buffer;
    return static_cast<int32_t>(slot);
}

// Capacity grows by half plus one vertex, and at least to `needed`; false (nothing changed) when
// that many bytes cannot be had.
bool Grow(VertexBuffer* buffer, uint64_t needed, uint32_t stride) {
    // For capacity 256 and stride 24 this gives 256 + 128 + 24 = 408 bytes. Growing by a share of
    // the size keeps reallocations few over a long build. The block may move, so an element
    // address handed out earlier must not be used after a later writer call.
    uint64_t size = static_cast<uint64_t>(buffer->capacity) + buffer->capacity / 2 + stride;
    size = std::max(size, needed);
    if (size > kLargestCapacity) return false;
    auto* grown = static_cast<uint8_t*>(MEMORY_REALLOC(buffer->data, static_cast<size_t>(size)));
    if (grown == nullptr) return false;
    buffer->data = grown;
    buffer->capacity = static_cast<uint32_t>(size);
    return true;
}

// Null both for a bad index and for a frozen buffer; callers report the two alike as NoBuffer.
VertexBuffer* Writable(int32_t index) {
    VertexBuffer* buffer = VertexBuffer_Get(index);
    return buffer != nullptr && !buffer->frozen ? buffer : nullptr;
}

// A new buffer over a copied block of vertices in a format (the creations from binary buffers).
int32_t PlaceFilled(uint8_t* data, uint32_t capacity, uint32_t written, uint32_t vertices, const VertexFormat* format) {
    // Takes ownership of `data`. Setting `submitFormat` straight away makes the buffer ready to
    // submit without a Begin and End.
    auto* buffer = new VertexBuffer{};
    buffer->data = data;
    buffer->capacity = capacity;
    buffer->writePosition = written;
    buffer->vertexCount = vertices;
    buffer->submitFormat = format->id;
    buffer->elementsPerVertex = static_cast<uint32_t>(format->elements.size());
    return Place(buffer);
}

// A format that vertices can be laid out in: it exists and has a size.
const VertexFormat* UsableFormat(int32_t id) {
    const VertexFormat* format = VertexFormat_Find(static_cast<uint32_t>(id));
    return format != nullptr && format->stride > 0 ? format : nullptr;
}

} // namespace

// The capacity is in bytes, not vertices, and is a starting size, since the writers grow the
// block.
int32_t VertexBuffer_Create(uint32_t capacity) {
    uint8_t* data = NewBlock(capacity);
    if (data == nullptr) return -1;
    auto* buffer = new VertexBuffer{};
    buffer->data = data;
    buffer->capacity = capacity;
    return Place(buffer);
}

VertexBuffer* VertexBuffer_Get(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= g_table.slots.size()) return nullptr;
    return g_table.slots[static_cast<size_t>(index)];
}

// Frees the block, the device copy and the buffer, but leaves the table's slot as it was: the
// caller must clear it, as VertexBuffer_Delete and VertexBuffer_FreeAll do.
void VertexBuffer_Destroy(VertexBuffer* buffer) {
    if (buffer == nullptr) return;
    MemoryManager_Free(buffer->data);
    if (buffer->device != nullptr) {
        DeviceVertexBuffer_Release(buffer->device);
        delete buffer->device;
    }
    delete buffer;
}

bool VertexBuffer_Delete(int32_t index) {
    VertexBuffer* buffer = VertexBuffer_Get(index);
    if (buffer == nullptr) return false;
    VertexBuffer_Destroy(buffer);
    g_table.slots[static_cast<size_t>(index)] = nullptr;
    return true;
}

uint32_t VertexBuffer_HeldVertices(const VertexBuffer* buffer, uint32_t* stride) {
    const VertexFormat* format = UsableFormat(buffer->submitFormat);
    *stride = format != nullptr ? static_cast<uint32_t>(format->stride) : 0;
    if (format == nullptr) return 0;
    // The count is cut to what the block can hold, since `vertexCount` need not agree with the
    // bytes: the unchecked writer counts elements, whatever their size. A count of 20 at stride 24
    // in 256 bytes gives 10. Callers may thus read count x stride bytes without passing the
    // block's end.
    return std::min(buffer->vertexCount, buffer->capacity / *stride);
}

// Makes a fresh device copy, dropping an older one first. Returns 0, or -1 when there are no whole
// vertices, no usable format or no device buffer; the buffer is then unfrozen and can be written
// and submitted through the batch.
int32_t VertexBuffer_Freeze(VertexBuffer* buffer) {
    if (buffer->device != nullptr) {
        DeviceVertexBuffer_Release(buffer->device);
        delete buffer->device;
        buffer->device = nullptr;
    }
    uint32_t stride;
    const uint32_t count = VertexBuffer_HeldVertices(buffer, &stride);
    auto* record = new DeviceVertexBuffer{};
    if (count == 0 || !DeviceVertexBuffer_Create(record, static_cast<uint32_t>(buffer->submitFormat), count, 0)) {
        DeviceVertexBuffer_Release(record);
        delete record;
        buffer->frozen = false;
        return -1;
    }
    DeviceVertexBuffer_Upload(record, buffer->data, count * stride);
    buffer->device = record;
    buffer->frozen = true;
    // A frozen buffer builds nothing more: the unchecked writers find no stride.
    buffer->buildingFormat = -1;
    buffer->buildingStride = 0;
    return 0;
}

// `frozen` stays set, which is how VertexBuffer_Submit knows to build the device copy again at the
// next draw.
void VertexBuffer_ReleaseDeviceCopies() {
    for (VertexBuffer* buffer : g_table.slots) {
        if (buffer == nullptr || buffer->device == nullptr) continue;
        DeviceVertexBuffer_Release(buffer->device);
        delete buffer->device;
        buffer->device = nullptr;
    }
}

void VertexBuffer_FreeAll() {
    for (VertexBuffer* buffer : g_table.slots) VertexBuffer_Destroy(buffer);
    g_table = VertexBufferTable{};
}

int32_t VertexBuffer_Count() {
    return static_cast<int32_t>(std::count_if(g_table.slots.begin(), g_table.slots.end(),
                                              [](const VertexBuffer* buffer) { return buffer != nullptr; }));
}

// The status is set to the failure that would come next before it is tried, so the early returns
// need not set it. Bytes past the last whole vertex are kept but not counted: 100 bytes at stride
// 24 make 4 vertices, with `writePosition` at 100.
int32_t VertexBuffer_CreateFromBytes(const uint8_t* bytes, uint32_t used, int32_t format, VertexBufferStatus* status) {
    const VertexFormat* record = UsableFormat(format);
    *status = record == nullptr ? VertexBufferStatus::NoFormat : VertexBufferStatus::TooLarge;
    if (record == nullptr) return -1;
    const uint32_t capacity = std::max(used, kSmallestCapacity);
    uint8_t* data = NewBlock(capacity);
    if (data == nullptr) return -1;
    if (used > 0) std::memcpy(data, bytes, used);
    *status = VertexBufferStatus::Ok;
    return PlaceFilled(data, capacity, used, used / static_cast<uint32_t>(record->stride), record);
}

int32_t VertexBuffer_CreateFromRange(const uint8_t* source, int32_t sourceSize, bool sourceWraps, int32_t offset,
                                     int32_t count, int32_t format, VertexBufferStatus* status) {
    const VertexFormat* record = UsableFormat(format);
    *status = record == nullptr ? VertexBufferStatus::NoFormat : VertexBufferStatus::TooLarge;
    if (record == nullptr) return -1;
    // A negative count takes no bytes. The product is formed in 64 bits, so 100000000 vertices of
    // 24 bytes come to 2400000000, which NewBlock refuses, instead of wrapping to a small size.
    // Past that test the casts to int32_t below lose nothing.
    const uint64_t bytes = static_cast<uint64_t>(std::max(count, 0)) * static_cast<uint64_t>(record->stride);
    uint8_t* data = NewBlock(bytes);
    if (data == nullptr) return -1;
    if (bytes > 0)
        CopyMemoryWrapped(data, static_cast<int32_t>(bytes), source, sourceSize, offset, static_cast<int32_t>(bytes), 0,
                          false, sourceWraps);
    *status = VertexBufferStatus::Ok;
    return PlaceFilled(data, static_cast<uint32_t>(bytes), static_cast<uint32_t>(bytes), static_cast<uint32_t>(count), record);
}

// Rewinds the buffer and keeps its block and capacity, so rebuilding it costs no allocation until
// it outgrows them. A vertex left half written by an earlier build is dropped with the mask.
VertexBufferStatus VertexBuffer_Begin(int32_t index, int32_t format) {
    VertexBuffer* buffer = Writable(index);
    if (buffer == nullptr) return VertexBufferStatus::NoBuffer;
    const VertexFormat* record = VertexFormat_Find(static_cast<uint32_t>(format));
    if (record == nullptr) return VertexBufferStatus::NoFormat;
    buffer->writtenMask = 0;
    buffer->buildingFormat = format;
    buffer->writePosition = 0;
    buffer->vertexCount = 0;
    buffer->elementCounter = 0;
    buffer->elementsPerVertex = static_cast<uint32_t>(record->elements.size());
    buffer->buildingStride = static_cast<uint32_t>(record->stride);
    return VertexBufferStatus::Ok;
}

VertexBufferStatus VertexBuffer_End(int32_t index) {
    VertexBuffer* buffer = Writable(index);
    if (buffer == nullptr) return VertexBufferStatus::NoBuffer;
    // A set bit means a checked vertex lacks elements. The buffer stays in building, so the
    // missing ones can still be written and End called again.
    if (buffer->writtenMask != 0) return VertexBufferStatus::HalfVertex;
    buffer->submitFormat = buffer->buildingFormat;
    buffer->buildingFormat = -1;
    buffer->buildingStride = 0;
    return VertexBufferStatus::Ok;
}

// Finds the first element of the type, and of the usage when that is above 0, not yet written in
// this vertex, and returns where its bytes go. The element counts as written on return, so the
// caller must fill it. `outOfOrder` receives how many earlier elements were still missing, which
// is no failure.
uint8_t* VertexBuffer_CheckedElement(int32_t index, int32_t type, int32_t usage, int32_t* outOfOrder,
                                     VertexBufferStatus* status) {
    *outOfOrder = 0;
    VertexBuffer* buffer = Writable(index);
    *status = buffer == nullptr ? VertexBufferStatus::NoBuffer : VertexBufferStatus::NotBuilding;
    if (buffer == nullptr || buffer->buildingFormat == -1) return nullptr;
    const VertexFormat* format = VertexFormat_Find(static_cast<uint32_t>(buffer->buildingFormat));
    *status = VertexBufferStatus::NoFormat;
    if (format == nullptr) return nullptr;
    const uint32_t stride = static_cast<uint32_t>(format->stride);
    // The whole vertex is reserved at its first element, so that its other elements never move the
    // block; the test stands at every element, since unchecked writes between may have moved on.
    const uint64_t needed = static_cast<uint64_t>(buffer->writePosition) + stride;
    if (needed > buffer->capacity && !Grow(buffer, needed, stride)) {
        *status = VertexBufferStatus::TooLarge;
        return nullptr;
    }
    const VertexElement* found = nullptr;
    bool matched = false;
    for (const VertexElement& element : format->elements) {
        if (element.type != type || (usage > 0 && element.usage != usage)) continue;
        // Tells the two failures apart: a fitting element that is already written gives
        // ElementTaken, none in the format NoElement.
        matched = true;
        if ((buffer->writtenMask & static_cast<uint32_t>(element.bit)) == 0) {
            found = &element;
            break;
        }
    }
    if (found == nullptr) {
        *status = matched ? VertexBufferStatus::ElementTaken : VertexBufferStatus::NoElement;
        return nullptr;
    }
    const uint32_t bit = static_cast<uint32_t>(found->bit);
    // With elements of bits 1, 2 and 4, writing the third first counts 2 missing. The first and
    // second then count 0, and the mask reaches 7, the full vertex.
    for (uint32_t earlier = 1; earlier != 0 && earlier < bit; earlier <<= 1)
        if ((buffer->writtenMask & earlier) == 0) ++*outOfOrder;
    buffer->writtenMask |= bit;
    // The address is taken before the position moves on, as the element that completes a vertex
    // still belongs to it.
    uint8_t* at = buffer->data + buffer->writePosition + found->offset;
    if (buffer->writtenMask == static_cast<uint32_t>(format->elementMask)) {
        buffer->writtenMask = 0;
        buffer->writePosition += stride;
        ++buffer->vertexCount;
    }
    *status = VertexBufferStatus::Ok;
    return at;
}

// The quick writer: it checks neither type nor usage and packs elements in call order, so the
// caller must follow the format. A negative index becomes a huge unsigned number and fails the one
// range test.
uint8_t* VertexBuffer_FastElement(int32_t index, uint32_t bytes) {
    if (static_cast<uint32_t>(index) >= g_table.slots.size()) return nullptr;
    VertexBuffer* buffer = g_table.slots[static_cast<uint32_t>(index)];
    // No buffer, not begun, frozen or ended: the stride is 0 and nothing is written.
    if (buffer == nullptr || buffer->buildingStride == 0) return nullptr;
    // Room for a whole vertex is asked for, or for `bytes` should that be more, so the write fits
    // even when the element is larger than the stride.
    const uint64_t needed = static_cast<uint64_t>(buffer->writePosition) + std::max(buffer->buildingStride, bytes);
    if (needed > buffer->capacity && !Grow(buffer, needed, buffer->buildingStride)) return nullptr;
    uint8_t* at = buffer->data + buffer->writePosition;
    buffer->writePosition += bytes;
    // Vertices are counted by calls, not bytes: with 3 elements to a vertex, the third call makes
    // `vertexCount` 1 and starts the counter over.
    if (++buffer->elementCounter >= buffer->elementsPerVertex) {
        ++buffer->vertexCount;
        buffer->elementCounter = 0;
    }
    return at;
}

// Reads a script's value as a texture: -1 is no texture and succeeds with null, an existing
// texture's index comes next, then a frame handle. False means it is none of these.
bool VertexBuffer_TextureOf(int64_t value, CDeviceTexture** texture) {
    *texture = nullptr;
    if (value == -1) return true;
    if (value >= 0 && value <= INT32_MAX && Texture_Exists(static_cast<int32_t>(value))) {
        *texture = Texture_GetDevice(static_cast<int32_t>(value));
        return true;
    }
    // Only a frame handle the engine handed out is read as a page entry.
    const TPageEntry* entry = FrameHandle_Find(value);
    if (entry == nullptr) return false;
    *texture = Texture_GetDevice(entry->texture);
    return true;
}

VertexBufferStatus VertexBuffer_CheckSubmit(int32_t index, int32_t primitive) {
    const VertexBuffer* buffer = VertexBuffer_Get(index);
    if (buffer == nullptr) return VertexBufferStatus::NoBuffer;
    if (buffer->submitFormat == -1) return VertexBufferStatus::NotEnded;
    // Triangle fans are refused for frozen buffers, whose device draw does not take them.
    const int32_t last = buffer->frozen ? kPrimitiveTriangleStrip : kPrimitiveTriangleFan;
    if (primitive < kPrimitivePointList || primitive > last) return VertexBufferStatus::Primitive;
    return VertexBufferStatus::Ok;
}

VertexBufferStatus VertexBuffer_Submit(int32_t index, int32_t primitive, CDeviceTexture* texture) {
    VertexBuffer* buffer = VertexBuffer_Get(index);
    if (buffer == nullptr) return VertexBufferStatus::NoBuffer;
    if (buffer->frozen && primitive != kPrimitiveTriangleFan) {
        // A failed rebuild draws nothing and still reports Ok. VertexBuffer_Freeze has then
        // cleared `frozen`, so the next submit takes the batch path.
        if (buffer->device == nullptr && VertexBuffer_Freeze(buffer) != 0) return VertexBufferStatus::Ok;
        GR_FlushBatch();
        GR_DrawVertexBuffer(primitive, static_cast<int32_t>(buffer->device->size / static_cast<uint32_t>(buffer->device->stride)),
                            0, static_cast<uint32_t>(buffer->submitFormat), texture, buffer->device);
        return VertexBufferStatus::Ok;
    }
    const VertexFormat* format = UsableFormat(buffer->submitFormat);
    if (format == nullptr) return VertexBufferStatus::NoFormat;
    const int32_t needed = (1 << kVertexUsagePosition) | (1 << kVertexUsageColour);
    // With no shader selected the built-in programs draw, and they need both position and colour.
    // The pending shader is asked, not the current one, since a selection may still await its
    // apply.
    if (Shader_Pending() == nullptr && (format->usageMask & needed) != needed) return VertexBufferStatus::NotSupported;
    uint32_t stride;
    const uint32_t count = VertexBuffer_HeldVertices(buffer, &stride);
    const uint32_t formatId = static_cast<uint32_t>(buffer->submitFormat);
    // A buffer below both batch limits goes in with one copy, whatever its primitive; a larger one
    // has to be split below.
    if (static_cast<uint64_t>(count) * stride < GR_GetMinBatchBufferBytes() &&
        count < static_cast<uint32_t>(GR_GetMaxBatchVertices())) {
        void* at = GR_AllocVerts(primitive, texture, formatId, static_cast<int32_t>(count));
        if (count > 0) std::memcpy(at, buffer->data, static_cast<size_t>(count) * stride);
        return VertexBufferStatus::Ok;
    }
    uint32_t unit;
    // Lists split between primitives. Strips and fans share vertices across any cut, so they are
    // refused when too large.
    switch (primitive) {
    case kPrimitivePointList: unit = 1; break;
    case kPrimitiveLineList: unit = 2; break;
    case kPrimitiveTriangleList: unit = 3; break;
    default: return VertexBufferStatus::SizeExceeded;
    }
    uint32_t chunk = std::min(GR_GetMinBatchBufferBytes() / stride, static_cast<uint32_t>(GR_GetMaxBatchVertices()));
    // Rounded down so that no primitive straddles two runs. Were the limits to allow 1000
    // vertices, a triangle list would go 999 at a time, 2400 vertices as 999, 999 and 402.
    chunk -= chunk % unit;
    // A chunk of 0 would leave `left` unchanged and the loop below without an end.
    if (chunk == 0) return VertexBufferStatus::SizeExceeded;
    const uint8_t* from = buffer->data;
    for (uint32_t left = count; left > 0;) {
        const uint32_t run = std::min(left, chunk);
        void* at = GR_AllocVerts(primitive, texture, formatId, static_cast<int32_t>(run));
        std::memcpy(at, from, static_cast<size_t>(run) * stride);
        from += static_cast<size_t>(run) * stride;
        left -= run;
    }
    return VertexBufferStatus::Ok;
}
