/*
 * Supplies a complete set of do-nothing device operations and keeps the one pointer that says
 * which table is in force. Callers fetch that table with GraphicsDeviceLayer_Get and call through
 * its entries; GraphicsDeviceLayer_Install swaps in another. The null operations keep no state
 * between calls, so they work in any order, with or without init. Setting up and building programs
 * succeeds, while asking for pixels, memory or display facts yields false or null.
 */
#include "platform/gpu/graphics_device_layer.h"

namespace {

bool NullInit(int32_t, int32_t, uint32_t) { return true; }
void NullNothing() {}
const char* NullFailure() { return ""; }
int32_t NullMaxTextureSize() { return 2048; }
uint32_t NullNone() { return 0; }
// Textures and buffers come back null, unlike shaders and programs below, so code running on this
// device has to accept null handles from creation.
GpuTexture* NullCreateTexture(const GpuTextureSpec&) { return nullptr; }
void NullTexture(GpuTexture*) {}
void NullUploadTexture(GpuTexture*, int32_t, int32_t, int32_t, int32_t, int32_t, const void*) {}
// False leaves `out` untouched: the caller's pixels keep whatever they held before.
bool NullReadTexture(GpuTexture*, int32_t, int32_t, int32_t, int32_t, uint32_t*) { return false; }
bool NullReadWindow(int32_t, int32_t, int32_t, int32_t, uint32_t*) { return false; }
void NullBindTargets(GpuTexture* const[4], GpuTexture*) {}
void NullSetViewport(int32_t, int32_t, int32_t, int32_t) {}
void NullClear(const float[4], bool, bool) {}
void NullSetTexture(int32_t, GpuTexture*) {}
void NullSetBlendState(const GpuBlendState&) {}
void NullSetDepthStencilState(const GpuDepthStencilState&) {}
void NullSetRasterizerState(const GpuRasterizerState&) {}
void NullSetSamplerState(int32_t, const GpuSamplerState&) {}
GpuBuffer* NullCreateBuffer(uint32_t) { return nullptr; }
void NullReleaseBuffer(GpuBuffer*) {}
void* NullMapBuffer(GpuBuffer*, uint32_t, uint32_t, bool) { return nullptr; }
bool NullCreatePrograms() { return true; }
void NullSetConstants(GpuConstants, const void*, uint32_t) {}
bool NullNoVerticalBlank() { return false; }
bool NullRefuseSwapInterval(int32_t) { return false; }
bool NullNoOutput(GpuOutput*) { return false; }
bool NullNoAdapter(GpuAdapter*) { return false; }
void NullDraw(GpuTopology, GpuProgram, int32_t, GpuBuffer*, uint32_t, int32_t) {}
void NullDrawLayout(GpuTopology, GpuProgram, const GpuAttribute*, int32_t, int32_t, GpuBuffer*, uint32_t, int32_t) {}

// Stages and programs stand for what a device would make: the null device refuses none.
uint8_t g_nullObject;
// Null would mean a refused stage, so the address of one placeholder byte serves as the handle.
// Every shader and program shares it: handles cannot be told apart by comparing them, and nothing
// may read through them.
GpuShader* NullCreateShader(bool, const char*, uint32_t, std::string*) { return reinterpret_cast<GpuShader*>(&g_nullObject); }
void NullReleaseShader(GpuShader*) {}
GpuShaderProgram* NullLinkProgram(GpuShader*, GpuShader*, std::string*) {
    return reinterpret_cast<GpuShaderProgram*>(&g_nullObject);
}
int32_t NullGlslVersion() { return 460; }
bool NullHasExtension(const char*) { return true; }
void NullReleaseProgram(GpuShaderProgram*) {}
void NullBindByName(GpuShaderProgram*, const char*, int32_t) {}
bool NullReadsOnly(GpuShaderProgram*, const int32_t*, int32_t) { return true; }
void NullWriteBuffer(GpuBuffer*, const void*, uint32_t) {}
void NullBindConstantBuffer(int32_t, GpuBuffer*) {}
void NullDrawProgram(GpuTopology, GpuShaderProgram*, const GpuAttribute*, int32_t, int32_t, GpuBuffer*, uint32_t, int32_t) {}

// Taking the address needs only the header's declaration, and it is a constant, so the pointer is
// set before any static constructor runs.
const GraphicsDeviceLayer* g_layer = &NullGraphicsDeviceLayer;

} // namespace

// Designated initialisers must keep the order of the struct's fields. One function may fill
// several entries of the same signature, as NullTexture does for release and resolve. The last two
// entries are null pointers, so a caller tests them before calling.
const GraphicsDeviceLayer NullGraphicsDeviceLayer = {
    .name = "null",
    .init = NullInit,
    .finish = NullNothing,
    .failure = NullFailure,
    .maxTextureSize = NullMaxTextureSize,
    .sampleCounts = NullNone,
    .takeError = NullNone,
    .createTexture = NullCreateTexture,
    .releaseTexture = NullTexture,
    .uploadTexture = NullUploadTexture,
    .resolveTexture = NullTexture,
    .readTexture = NullReadTexture,
    .readWindow = NullReadWindow,
    .bindTargets = NullBindTargets,
    .setViewport = NullSetViewport,
    .clear = NullClear,
    .setTexture = NullSetTexture,
    .setBlendState = NullSetBlendState,
    .setDepthStencilState = NullSetDepthStencilState,
    .setRasterizerState = NullSetRasterizerState,
    .setSamplerState = NullSetSamplerState,
    .releaseStates = NullNothing,
    .createBuffer = NullCreateBuffer,
    .releaseBuffer = NullReleaseBuffer,
    .mapBuffer = NullMapBuffer,
    .unmapBuffer = NullReleaseBuffer,
    .createPrograms = NullCreatePrograms,
    .releasePrograms = NullNothing,
    .setConstants = NullSetConstants,
    .draw = NullDraw,
    .drawLayout = NullDrawLayout,
    .present = NullNothing,
    .waitForVerticalBlank = NullNoVerticalBlank,
    .setSwapInterval = NullRefuseSwapInterval,
    .output = NullNoOutput,
    .waitIdle = NullNothing,
    .createShader = NullCreateShader,
    .releaseShader = NullReleaseShader,
    .linkProgram = NullLinkProgram,
    .releaseProgram = NullReleaseProgram,
    .bindProgramBlock = NullBindByName,
    .bindProgramSampler = NullBindByName,
    .programReadsOnly = NullReadsOnly,
    .writeBuffer = NullWriteBuffer,
    .bindConstantBuffer = NullBindConstantBuffer,
    .drawProgram = NullDrawProgram,
    .adapter = NullNoAdapter,
    .glslVersion = NullGlslVersion,
    .hasExtension = NullHasExtension,
    .copyTexture = nullptr,
    .presentTexture = nullptr,
};

const GraphicsDeviceLayer* GraphicsDeviceLayer_Get() { return g_layer; }

// Only the pointer is kept, so the table must outlive its time in force. Nothing is finished or
// released on the layer being replaced.
void GraphicsDeviceLayer_Install(const GraphicsDeviceLayer* layer) {
    g_layer = layer != nullptr ? layer : &NullGraphicsDeviceLayer;
}
