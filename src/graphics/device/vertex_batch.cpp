#include "graphics/device/vertex_batch.h"

#include <algorithm>
#include <cstring>

#include "assets/textures/device_texture.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "foundation/timing_markers.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/render_targets.h"
#include "graphics/shaders/shaders.h"
#include "graphics/shaders/vertex_format.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/state_manager.h"
#include "platform/gpu/graphics_device_layer.h"

namespace {

struct VertexBatch {
    int32_t primitive = -1;
    CDeviceTexture* texture = nullptr;
    uint32_t format = 0;
    int32_t stride = 1;
    int32_t count = 0;
    uint8_t* staging = nullptr;
    int32_t capacityBytes = 0;
    int32_t capacityVertices = 0;
    bool breakNext = false;
    uint64_t frameNumber = 1;
    DeviceVertexBuffer* ringHead = nullptr;
    DeviceVertexBuffer* current = nullptr;
    int32_t reservations = 0;
    int32_t draws = 0;
    int64_t uploadedVertices = 0;
    int64_t quadIndices = 0;
};

VertexBatch g_batch;

// The byte size of a format; an unknown custom id says so and counts 1.
int32_t StrideOf(uint32_t format) {
    if ((format & kVertexFormatCustomBit) == 0) return static_cast<int32_t>(format);
    if (const VertexFormat* custom = VertexFormat_Find(format); custom != nullptr && custom->stride > 0)
        return custom->stride;
    OutputConsole->Output("Invalid vertex format: 0x%x\n", format);
    return 1;
}

// A buffer of the ring with room for `bytes`: the current one where it has room after its last
// write, else the first of an earlier frame that is large enough, else a new one.
DeviceVertexBuffer* ChooseBuffer(uint32_t bytes) {
    const uint32_t stride = static_cast<uint32_t>(g_batch.stride);
    if (DeviceVertexBuffer* current = g_batch.current; current != nullptr) {
        current->writeOffset = (current->writeOffset + stride - 1) / stride * stride;
        if (current->writeOffset + bytes <= current->size) return current;
        DeviceVertexBuffer* candidate = current;
        do {
            candidate = candidate->next != nullptr ? candidate->next : g_batch.ringHead;
            if (candidate->size >= bytes && candidate->lastFrame < g_batch.frameNumber) {
                candidate->writeOffset = 0;
                g_batch.current = candidate;
                return candidate;
            }
        } while (candidate != current);
    }
    uint32_t size = std::max(bytes, kMinBatchBufferBytes);
    size -= size % stride;
    GpuBuffer* gpu = GraphicsDeviceLayer_Get()->createBuffer(size);
    GR_D3D_CheckResult("GR_D3D_Device->CreateBuffer", __FILE__, __LINE__);
    if (gpu == nullptr) return nullptr;
    auto* buffer = new DeviceVertexBuffer{nullptr, 2, gpu, g_batch.format, g_batch.stride, 0, size, 0};
    DeviceVertexBuffer** end = &g_batch.ringHead;
    while (*end != nullptr) end = &(*end)->next;
    *end = buffer;
    g_batch.current = buffer;
    return buffer;
}

// The run goes on: the same primitive, texture and format, room left in the staging block and no
// state changed since the run began.
bool Continues(int32_t primitive, const CDeviceTexture* texture, uint32_t format, int32_t n) {
    return texture == g_batch.texture && primitive == g_batch.primitive && format == g_batch.format &&
           !g_batch.breakNext && g_batch.count + n <= g_batch.capacityVertices && !GPUState_AnyDirty();
}

void* Extend(int32_t n) {
    void* at = g_batch.staging + static_cast<size_t>(g_batch.count) * g_batch.stride;
    g_batch.count += n;
    return at;
}

void Submit() {
    const int32_t n = g_batch.count;
    const bool fan = g_batch.primitive == kPrimitiveTriangleFan;
    // A fan is drawn as a list of its triangles; one of fewer than three vertices has none.
    const int32_t drawn = fan ? (n >= 3 ? 3 * (n - 2) : 0) : n;
    if (drawn <= 0 || !GR_D3D_HasDevice()) return;
    const uint32_t stride = static_cast<uint32_t>(g_batch.stride);
    const uint32_t bytes = static_cast<uint32_t>(drawn) * stride;
    DeviceVertexBuffer* buffer = ChooseBuffer(bytes);
    if (buffer == nullptr) return;
    const GraphicsDeviceLayer* layer = GraphicsDeviceLayer_Get();
    auto* out = static_cast<uint8_t*>(layer->mapBuffer(buffer->buffer, buffer->writeOffset, bytes, buffer->writeOffset == 0));
    buffer->lastFrame = g_batch.frameNumber;
    if (out == nullptr) return;
    if (fan) {
        for (int32_t i = 1; i < n - 1; ++i) {
            std::memcpy(out, g_batch.staging, stride);
            std::memcpy(out + stride, g_batch.staging + i * stride, 2 * stride);
            out += 3 * stride;
        }
    } else {
        std::memcpy(out, g_batch.staging, bytes);
    }
    layer->unmapBuffer(buffer->buffer);
    g_batch.uploadedVertices += drawn;
    if (GpuTopology_IsQuads(VertexBatch_Topology(g_batch.primitive))) g_batch.quadIndices += drawn / 4 * 6;
    // A shader takes the drawn texture on the stage of its base texture, or on none.
    if (const int32_t stage = Shader_BaseTextureStage(); stage >= 0) GR_SetTexture(stage, g_batch.texture);
    GR_D3D_Draw(fan ? kPrimitiveTriangleList : g_batch.primitive, drawn, buffer->writeOffset, g_batch.format, buffer);
    buffer->writeOffset += bytes;
}

} // namespace

void* GR_AllocVerts(int32_t primitive, CDeviceTexture* texture, uint32_t format, int32_t n) {
    ++g_batch.reservations;
    // The batch goes on and has room: the staging block stays as it is.
    if (Continues(primitive, texture, format, n)) return Extend(n);
    // Anything else (a dirty state too, so that what was reserved draws with the state it was
    // reserved under) ends the run.
    const int32_t oldCount = g_batch.count;
    GR_FlushBatch();
    g_batch.primitive = primitive;
    g_batch.texture = texture;
    g_batch.format = format;
    g_batch.stride = StrideOf(format);
    g_batch.breakNext = primitive == kPrimitiveLineStrip || primitive == kPrimitiveTriangleStrip ||
                        primitive == kPrimitiveTriangleFan;
    int32_t carry = oldCount + n > g_batch.capacityVertices ? oldCount : 0;
    if (carry + n > kMaxBatchVertices) carry = 0;
    const int64_t wanted = static_cast<int64_t>(carry + n) * g_batch.stride;
    if (wanted > g_batch.capacityBytes) {
        int64_t size = 1;
        while (size < wanted) size *= 2;
        g_batch.staging = static_cast<uint8_t*>(MEMORY_REALLOC(g_batch.staging, static_cast<size_t>(size)));
        g_batch.capacityBytes = static_cast<int32_t>(size);
    }
    g_batch.capacityVertices = g_batch.capacityBytes / g_batch.stride;
    return Extend(n);
}

TexturedVertex* GR_AllocQuads(CDeviceTexture* texture, QuadOrder order, int32_t quads) {
    const int32_t primitive = kPrimitiveQuads + static_cast<int32_t>(order);
    // A sprite after a sprite of the same page: the run only grows.
    if (Continues(primitive, texture, kVertexFormatTextured, 4 * quads)) {
        ++g_batch.reservations;
        return static_cast<TexturedVertex*>(Extend(4 * quads));
    }
    return static_cast<TexturedVertex*>(GR_AllocVerts(primitive, texture, kVertexFormatTextured, 4 * quads));
}

GpuTopology VertexBatch_Topology(int32_t primitive) {
    switch (primitive) {
    case kPrimitiveLineList: return GpuTopology::Lines;
    case kPrimitiveLineStrip: return GpuTopology::LineStrip;
    case kPrimitiveTriangleList: return GpuTopology::Triangles;
    case kPrimitiveTriangleStrip: return GpuTopology::TriangleStrip;
    case kPrimitiveQuads: return GpuTopology::Quads;
    case kPrimitiveQuadStrips: return GpuTopology::QuadStrips;
    case kPrimitiveQuadFans: return GpuTopology::QuadFans;
    default: return GpuTopology::Points;
    }
}

PendingVertices VertexBatch_Pending() {
    return {g_batch.primitive, g_batch.texture, g_batch.format, g_batch.count, g_batch.staging};
}

void GR_UnallocVerts(int32_t count) { g_batch.count -= count; }
int32_t GR_GetMaxBatchVertices() { return kMaxBatchVertices; }
uint32_t GR_GetMinBatchBufferBytes() { return kMinBatchBufferBytes; }

void GR_FlushBatch() {
    if (g_batch.primitive != -1) {
        Submit();
        g_batch.count = 0;
        g_batch.primitive = -1;
        g_batch.breakNext = true;
    }
    GPUState_Flush();
}

namespace {

// The built-in program's plain form while fog and the alpha test are off: the same pixels for less
// of the rasteriser's work.
GpuProgram BuiltinProgramFor(GpuProgram full) {
    return StateManager_PlainPixels() ? GpuProgram_Plain(full) : full;
}

// A custom format without a shader of its own draws through the built-in program its elements fit
// exactly: position and colour untextured; with a texture coordinate textured; with a normal as
// well the 36-byte format's program, lit while lighting is on. The first element of each usage
// feeds the program's input.
void DrawCustomFormat(int32_t primitive, int32_t vertexCount, uint32_t byteOffset, uint32_t format,
                      DeviceVertexBuffer* buffer) {
    const VertexFormat* custom = VertexFormat_Find(format);
    if (custom == nullptr || custom->stride <= 0) {
        OutputConsole->Output("Invalid vertex format: 0x%x\n", format);
        return;
    }
    constexpr int32_t kColoured = 1 << kVertexUsagePosition | 1 << kVertexUsageColour;
    constexpr int32_t kTextured = kColoured | 1 << kVertexUsageTexcoord;
    constexpr int32_t kWithNormal = kTextured | 1 << kVertexUsageNormal;
    GpuProgram program;
    switch (custom->usageMask) {
    case kColoured: program = GpuProgram::Untextured; break;
    case kTextured: program = GpuProgram::Textured; break;
    case kWithNormal: program = StateManager_Lighting() ? GpuProgram::Lit : GpuProgram::Normal; break;
    default:
        // No built-in program reads this set of elements: the draw is counted and nothing drawn.
        ++g_batch.draws;
        TimingBars_CountDrawCall();
        OutputConsole->Output("Draw failed due to invalid input layout\n");
        return;
    }
    GpuAttribute attributes[4];
    int32_t count = 0;
    for (const VertexElementDescription& element : custom->description) {
        if (element.semanticIndex != 0) continue;
        int32_t location = -1;
        switch (element.usage) {
        case kVertexUsagePosition: location = kGpuInputPosition; break;
        case kVertexUsageColour: location = kGpuInputColour; break;
        case kVertexUsageTexcoord: location = kGpuInputTexcoord; break;
        case kVertexUsageNormal: location = kGpuInputNormal; break;
        default: break;
        }
        if (location >= 0) attributes[count++] = GpuAttribute{location, element.type, static_cast<uint32_t>(element.offset)};
    }
    ++g_batch.draws;
    TimingBars_CountDrawCall();
    GR_D3D_ApplyStates(true);
    GraphicsDeviceLayer_Get()->drawLayout(VertexBatch_Topology(primitive), BuiltinProgramFor(program), attributes,
                                          count, custom->stride, buffer->buffer, byteOffset, vertexCount);
}

} // namespace

void GR_D3D_Draw(int32_t primitive, int32_t vertexCount, uint32_t byteOffset, uint32_t format,
                 DeviceVertexBuffer* buffer) {
    if (buffer == nullptr) return;
    if (Shader_Draw(primitive, vertexCount, byteOffset, format, buffer)) {
        ++g_batch.draws;
        TimingBars_CountDrawCall();
        return;
    }
    GpuProgram program;
    int32_t layout;
    switch (format) {
    case kVertexFormatColour:
        program = GpuProgram::Untextured;
        layout = 16;
        break;
    case kVertexFormatTextured:
        program = GpuProgram::Textured;
        layout = 24;
        break;
    case kVertexFormatNormal:
        program = StateManager_Lighting() ? GpuProgram::Lit : GpuProgram::Normal;
        layout = 36;
        break;
    default:
        if ((format & kVertexFormatCustomBit) != 0) {
            DrawCustomFormat(primitive, vertexCount, byteOffset, format, buffer);
            return;
        }
        program = GpuProgram::Untextured;
        layout = 36;
        break;
    }
    ++g_batch.draws;
    TimingBars_CountDrawCall();
    GR_D3D_ApplyStates(true);
    GraphicsDeviceLayer_Get()->draw(VertexBatch_Topology(primitive), BuiltinProgramFor(program), layout, buffer->buffer,
                                    byteOffset, vertexCount);
}

void GR_D3D_CreateBuiltinShaders() {
    VertexBatch_Release();
    if (!GraphicsDeviceLayer_Get()->createPrograms()) OutputConsole->Output("The built-in shaders could not be made\n");
    GR_D3D_CheckResult("", __FILE__, __LINE__);
}

void VertexBatch_Release() {
    const GraphicsDeviceLayer* layer = GraphicsDeviceLayer_Get();
    for (DeviceVertexBuffer* buffer = g_batch.ringHead; buffer != nullptr;) {
        DeviceVertexBuffer* next = buffer->next;
        layer->releaseBuffer(buffer->buffer);
        delete buffer;
        buffer = next;
    }
    g_batch.ringHead = g_batch.current = nullptr;
    layer->releasePrograms();
}

void VertexBatch_EndFrame() {
    ++g_batch.frameNumber;
    g_batch.primitive = -1;
    g_batch.count = 0;
}

void VertexBatch_ForgetTexture(CDeviceTexture* texture) {
    if (texture != nullptr && g_batch.texture == texture) g_batch.texture = nullptr;
}

VertexBatchFigures VertexBatch_Figures() {
    VertexBatchFigures figures{g_batch.reservations, g_batch.draws, g_batch.uploadedVertices, g_batch.quadIndices,
                               g_batch.frameNumber, 0, 0, static_cast<uint32_t>(g_batch.capacityBytes)};
    for (DeviceVertexBuffer* buffer = g_batch.ringHead; buffer != nullptr; buffer = buffer->next) {
        ++figures.ringBuffers;
        figures.largestRingBuffer = std::max(figures.largestRingBuffer, buffer->size);
    }
    return figures;
}

void VertexBatch_ResetCounters() {
    g_batch.reservations = 0;
    g_batch.draws = 0;
    g_batch.uploadedVertices = 0;
    g_batch.quadIndices = 0;
}

void VertexBatch_Reset() {
    VertexBatch_Release();
    MemoryManager_Free(g_batch.staging);
    g_batch = VertexBatch{};
}
