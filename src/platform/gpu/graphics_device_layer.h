#pragma once

#include <cstdint>
#include <string>

// The graphics device as the engine needs it, as a table of operations that a back end fills: the
// GL back end (gl_device.h) for every run with a window, and the null device, which draws nothing
// and reports success, for head-less runs and tests without GL. Engine code never calls GL itself.
//
// Off-screen memory is top-row-first: row 0 of an upload, texture coordinate v = 0, row 0 of a
// read-back and a viewport's top all name the same row, and clip-space y = 1 is the top. Only the
// window's own buffer is bottom-row-first; the back end turns what is drawn into it, so that what is
// drawn at the top shows at the top.

// The back end's own records of a texture and of a vertex buffer.
struct GpuTexture;
struct GpuBuffer;
// The game's own programs: one compiled stage, and the two stages linked.
struct GpuShader;
struct GpuShaderProgram;

enum class GpuFormat : uint8_t {
    Unknown,
    RGBA8,  // bytes red, green, blue, alpha
    R16F,
    R32F,
    B5G6R5, // 16 bits: red in the top five
};

struct GpuTextureSpec {
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLevels = 1;
    GpuFormat format = GpuFormat::RGBA8;
    bool renderTarget = false;
    // A depth-stencil buffer beside a render target.
    bool depth = false;
    // Above 1: a render target's drawing goes to a multisampled buffer of that many samples, which
    // `resolveTexture` copies into the texture.
    int32_t samples = 0;
};

// The built-in programs: vertex and pixel shader pairs that draw the three built-in vertex formats.
// Each comes twice: as the full program, and plain, for draws with fog and the alpha test both off
// (nearly all), which passes the rasteriser no fog value and has no discard in its pixel shader, so
// that a software rasteriser sets up one value less a triangle and shades without a kill test. Both
// give the same pixels with fog and the alpha test off.
enum class GpuProgram : uint8_t {
    Normal,     // position, normal, colour, texture: lighting off
    Lit,        // the same with the lights
    Untextured, // position and colour
    Textured,   // texture coordinate, colour, position
    NormalPlain,
    LitPlain,
    UntexturedPlain,
    TexturedPlain,
    Count,
};
constexpr int32_t kGpuFullPrograms = 4;
constexpr GpuProgram GpuProgram_Plain(GpuProgram full) {
    return static_cast<GpuProgram>(static_cast<int32_t>(full) % kGpuFullPrograms + kGpuFullPrograms);
}
constexpr GpuProgram GpuProgram_Full(GpuProgram program) {
    return static_cast<GpuProgram>(static_cast<int32_t>(program) % kGpuFullPrograms);
}

// The constant blocks the built-in programs read (std140, laid out as the engine fills them).
enum class GpuConstants : uint8_t {
    Matrices,       // 192 bytes: world, world-view, world-view-projection (row-major, row vectors)
    VertexMaterial, // 16 bytes: lighting on, fog on, fog start, reciprocal fog range
    Lights,         // 528 bytes: ambient colour, 8 directional and 8 point lights
    PixelMaterial,  // 32 bytes: fog on, fog colour, alpha test on, alpha reference
    Count,
};

// The quad topologies take four vertices a quad and draw its two triangles through an index list
// the device makes once and shares: each names the corners of the two triangles in the order
// six vertices written one by one would have had them, so that what is drawn stays the same.
enum class GpuTopology : uint8_t { Points, Lines, LineStrip, Triangles, TriangleStrip, Quads, QuadStrips, QuadFans };
constexpr bool GpuTopology_IsQuads(GpuTopology topology) { return topology >= GpuTopology::Quads; }
constexpr int32_t kGpuQuadOrders = 3;
// The six corners of a quad's two triangles: 0 1 2, 2 3 0 (Quads); 0 1 2, 2 1 3 (QuadStrips);
// 0 1 2, 0 2 3 (QuadFans).
inline const uint8_t* GpuQuadCorners(GpuTopology topology) {
    static constexpr uint8_t kCorners[kGpuQuadOrders][6] = {{0, 1, 2, 2, 3, 0}, {0, 1, 2, 2, 1, 3}, {0, 1, 2, 0, 2, 3}};
    return kCorners[static_cast<int>(topology) - static_cast<int>(GpuTopology::Quads)];
}

// Binding points of the game's programs' constant buffers: after the built-in blocks, the vertex
// stage's slots and then the pixel stage's.
constexpr int32_t kGpuShaderBindingBase = static_cast<int32_t>(GpuConstants::Count);
constexpr int32_t kGpuShaderSlotsPerStage = 14;

// One vertex attribute of a game's program: the location it feeds, the element type of the vertex
// format (1 to 4 floats, 5 four normalised bytes, 6 four unsigned bytes) and its byte offset.
struct GpuAttribute {
    int32_t location;
    int32_t type;
    uint32_t offset;
};
constexpr int32_t kGpuMaxAttributes = 16;

// The inputs of the built-in programs, as the locations of the attributes that feed them.
enum GpuBuiltinInput : int32_t {
    kGpuInputPosition = 0,
    kGpuInputColour = 1,
    kGpuInputTexcoord = 2,
    kGpuInputNormal = 3,
};

// Fixed-function state, in the numbering of the device interface this layer stands in for; a back
// end maps it to its own.
enum class GpuBlendFactor : uint8_t {
    Zero = 1,
    One = 2,
    SrcColour = 3,
    InvSrcColour = 4,
    SrcAlpha = 5,
    InvSrcAlpha = 6,
    DestAlpha = 7,
    InvDestAlpha = 8,
    DestColour = 9,
    InvDestColour = 10,
    SrcAlphaSaturate = 11,
    BlendFactor = 14, // the blend constant, always (0, 0, 0, 0)
    InvBlendFactor = 15,
};
enum class GpuCompare : uint8_t { Never = 1, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class GpuStencilOp : uint8_t { Keep = 1, Zero, Replace, IncrementClamp, DecrementClamp, Invert, Increment, Decrement };
enum class GpuCull : uint8_t { None = 1, Front = 2, Back = 3 };
enum class GpuAddress : uint8_t { Wrap = 1, Clamp = 3 };

// Colour and alpha are both added; render target 0 only.
struct GpuBlendState {
    bool enable;
    GpuBlendFactor srcColour, destColour, srcAlpha, destAlpha;
    uint8_t writeMask; // 1 red, 2 green, 4 blue, 8 alpha
};

// Both faces take the same stencil operations.
struct GpuDepthStencilState {
    bool depthTest;
    bool depthWrite;
    GpuCompare depthFunc;
    bool stencil;
    uint8_t stencilReadMask, stencilWriteMask;
    GpuStencilOp stencilFail, stencilDepthFail, stencilPass;
    GpuCompare stencilFunc;
    int32_t stencilRef;
};

// Front faces are those that run clockwise on the target as it is seen, its top row on top.
struct GpuRasterizerState {
    bool wireframe;
    GpuCull cull;
};

// Filter bits: mip, magnification and minification linear; all three and anisotropic.
constexpr uint32_t kGpuFilterMipLinear = 0x1;
constexpr uint32_t kGpuFilterMagLinear = 0x4;
constexpr uint32_t kGpuFilterMinLinear = 0x10;
constexpr uint32_t kGpuFilterAnisotropic = 0x55;

struct GpuSamplerState {
    uint32_t filter;
    GpuAddress addressU, addressV;
    float lodBias;
    uint32_t maxAnisotropy;
    float minLod, maxLod;
};

// The display the window is on, and its refresh rate in Hz as two sources tell it: the desktop's
// compositor and the display's own settings (0: the source does not know).
struct GpuOutput {
    int32_t display = -1;
    float compositorRate = 0.0f;
    float settingsRate = 0.0f;
};

// What drives the device: the driver's description of it (its renderer), and the back end's own
// handles of the device's context and of the surface it presents into (null where there is none),
// for code outside the engine that a game hands them to.
struct GpuAdapter {
    char description[256] = {};
    void* context = nullptr;
    void* surface = nullptr;
};

struct GraphicsDeviceLayer {
    const char* name;
    // Creates the device in the main window for its client size and the header's info flags; false,
    // with `failure` saying why, when no device can be made.
    bool (*init)(int32_t width, int32_t height, uint32_t infoFlags);
    void (*finish)();
    const char* (*failure)();
    // The largest side of a texture, and the multisample counts (2, 4, 8, 16: the bits of the same
    // value) that colour and depth buffers both take.
    int32_t (*maxTextureSize)();
    uint32_t (*sampleCounts)();
    // The oldest error the device recorded since the last call, taken away; 0 for none.
    uint32_t (*takeError)();

    GpuTexture* (*createTexture)(const GpuTextureSpec& spec);
    void (*releaseTexture)(GpuTexture* texture);
    // A rectangle of one mip level from tightly packed pixels of the texture's format.
    void (*uploadTexture)(GpuTexture* texture, int32_t level, int32_t x, int32_t y, int32_t width, int32_t height,
                          const void* pixels);
    void (*resolveTexture)(GpuTexture* texture);
    // A rectangle inside level 0 as 32-bit pixels (bytes red, green, blue, alpha), top row first.
    bool (*readTexture)(GpuTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out);
    // The same from the window's buffer, its top row first.
    bool (*readWindow)(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out);

    // Up to four colour targets and the depth buffer of `depth` (a render target made with one);
    // none at all: the window.
    void (*bindTargets)(GpuTexture* const colour[4], GpuTexture* depth);
    // Viewport and scissor, in pixels of the bound target from its top-left corner.
    void (*setViewport)(int32_t x, int32_t y, int32_t width, int32_t height);
    // The whole of the bound targets: colour to `rgba`, depth to 1 and stencil to 0.
    void (*clear)(const float rgba[4], bool colour, bool depthStencil);
    // The texture that stage `stage` (0 to 7) samples; null for none.
    void (*setTexture)(int32_t stage, GpuTexture* texture);
    // Each state made and bound for the draws that follow, until the next of its kind.
    void (*setBlendState)(const GpuBlendState& state);
    void (*setDepthStencilState)(const GpuDepthStencilState& state);
    void (*setRasterizerState)(const GpuRasterizerState& state);
    // The sampler of stage 0 to 7.
    void (*setSamplerState)(int32_t stage, const GpuSamplerState& state);
    // Lets go of the state objects; the next states make them again.
    void (*releaseStates)();

    GpuBuffer* (*createBuffer)(uint32_t bytes);
    void (*releaseBuffer)(GpuBuffer* buffer);
    // Writable bytes of a vertex buffer. `discard` gives the whole buffer up (nothing drawn from it
    // may still be read); otherwise the bytes mapped must not be in use by a draw already made.
    void* (*mapBuffer)(GpuBuffer* buffer, uint32_t offset, uint32_t bytes, bool discard);
    void (*unmapBuffer)(GpuBuffer* buffer);
    bool (*createPrograms)();
    void (*releasePrograms)();
    void (*setConstants)(GpuConstants block, const void* data, uint32_t bytes);
    // `count` vertices of a built-in format (16, 24 or 36 bytes) from `offset` bytes into the buffer
    // (a multiple of four for the quad topologies).
    void (*draw)(GpuTopology topology, GpuProgram program, int32_t format, GpuBuffer* buffer, uint32_t offset,
                 int32_t count);
    // The same for vertices of `stride` bytes laid out as the attributes say (their locations are
    // the program's `GpuBuiltinInput`s).
    void (*drawLayout)(GpuTopology topology, GpuProgram program, const GpuAttribute* attributes,
                       int32_t attributeCount, int32_t stride, GpuBuffer* buffer, uint32_t offset, int32_t count);
    void (*present)();
    // Blocks until the output's next vertical blank; false, at once, when the device cannot.
    bool (*waitForVerticalBlank)();
    // The vertical blanks each present waits for from now on (0: none); false when refused.
    bool (*setSwapInterval)(int32_t interval);
    // False when the window's display cannot be told.
    bool (*output)(GpuOutput* output);
    // Waits until the device has done everything asked of it.
    void (*waitIdle)();

    // The game's programs. A stage is made from its program text (GLSL here); null when the
    // device refuses it, or the two stages do not link, with the driver's words for why in `log`
    // (when given).
    GpuShader* (*createShader)(bool pixel, const char* source, uint32_t length, std::string* log);
    void (*releaseShader)(GpuShader* shader);
    GpuShaderProgram* (*linkProgram)(GpuShader* vertex, GpuShader* pixel, std::string* log);
    void (*releaseProgram)(GpuShaderProgram* program);
    // A uniform block of the program to a binding point, a sampler to a texture stage; names the
    // program does not use are passed over.
    void (*bindProgramBlock)(GpuShaderProgram* program, const char* name, int32_t binding);
    void (*bindProgramSampler)(GpuShaderProgram* program, const char* name, int32_t stage);
    // Whether every attribute the program reads is at one of the locations.
    bool (*programReadsOnly)(GpuShaderProgram* program, const int32_t* locations, int32_t count);
    // The whole of a buffer written, and a buffer bound to a binding point as a constant block.
    void (*writeBuffer)(GpuBuffer* buffer, const void* data, uint32_t bytes);
    void (*bindConstantBuffer)(int32_t binding, GpuBuffer* buffer);
    // `count` vertices of `stride` bytes from `offset` bytes into the buffer, through the program.
    void (*drawProgram)(GpuTopology topology, GpuShaderProgram* program, const GpuAttribute* attributes,
                        int32_t attributeCount, int32_t stride, GpuBuffer* buffer, uint32_t offset, int32_t count);
    // False without a device.
    bool (*adapter)(GpuAdapter* adapter);
    // The GLSL version the device compiles (330 for 3.30), and whether it has a GLSL extension
    // (GL_ARB_gpu_shader5...): the null device takes every version and extension.
    int32_t (*glslVersion)();
    bool (*hasExtension)(const char* name);

    // Level 0 of one texture copied whole into another of the same size and format, neither
    // multisampled; false (nothing copied) otherwise. A back end may put the copy off until the
    // target is next drawn into, cleared, sampled, read or presented, or the source changes, so that
    // a frame whose target receives nothing after the copy is presented from the source itself.
    bool (*copyTexture)(GpuTexture* from, GpuTexture* to);
    // Level 0 of the texture copied onto the window's buffer, its top row on top; false (nothing
    // copied) when the texture and the window's buffer differ in size.
    bool (*presentTexture)(GpuTexture* texture);
};

extern const GraphicsDeviceLayer NullGraphicsDeviceLayer;

// The layer in force (the null device until another is installed); null puts it back.
const GraphicsDeviceLayer* GraphicsDeviceLayer_Get();
void GraphicsDeviceLayer_Install(const GraphicsDeviceLayer* layer);
