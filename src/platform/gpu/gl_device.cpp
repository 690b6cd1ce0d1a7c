#include "platform/gpu/gl_device.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/gpu/gl_context.h"
#include "platform/gpu/gl_programs.h"
#include "platform/gpu/gl_shader_programs.h"

struct GpuTexture {
    GpuTextureSpec spec;
    GLuint texture = 0;
    GLuint multisampled = 0; // renderbuffer that drawing goes to when the target is multisampled
    GLuint depth = 0;        // renderbuffer
    // A whole clear put off until the texture is next drawn into, sampled, read, uploaded to or
    // released: a clear that a later one or a copy covers is never made, and a texture that holds
    // nothing but its clear colour is copied and presented as that colour.
    bool clearsColour = false;
    bool clearsDepth = false;
    float clearColour[4] = {};
    // The depth and stencil buffer holds what a clear leaves (depth 1, stencil 0) and nothing has
    // written it since: a clear of it again is not made. The software rasteriser clears the buffer
    // tile by tile, some 0.6 ms of processor time a frame at 1024 x 768, where most 2-D games clear
    // it with the colour every frame and never test or write it.
    bool depthHoldsClear = false;
};

struct GpuBuffer {
    GLuint id = 0;
    uint32_t size = 0;
};

namespace {

constexpr int32_t kFormatCount = 3;
constexpr int32_t kStages = 8;
// Front faces run clockwise as the target is seen, on the window and on the targets alike: the
// upper-left origin of the targets turns GL's winding over with their rows.
constexpr GLenum kFrontFace = GL_CW;
// Uploads bind their texture on a unit no stage uses, so that the stages' bindings stay.
constexpr GLenum kUploadUnit = GL_TEXTURE0 + 15;
constexpr uint32_t kConstantBytes[static_cast<int>(GpuConstants::Count)] = {192, 16, 528, 32};

struct FormatArrays {
    GLuint vao = 0;
    GpuBuffer* buffer = nullptr; // the buffer its attributes point into, from byte 0
    GLuint indices = 0;          // the quad index list bound to it
};

// The quads a quad index list holds when first made: a full batch of quads.
constexpr int32_t kFirstIndexedQuads = 0x4000 / 4;

struct GlDeviceState {
    const char* failure = "";
    int32_t maxTextureSize = 2048;
    uint32_t sampleCounts = 0;
    GLuint programs[static_cast<int>(GpuProgram::Count)] = {};
    // Plain programs the driver refused to build (their full ones draw for them).
    bool plainRefused[static_cast<int>(GpuProgram::Count) - kGpuFullPrograms] = {};
    GLuint constants[static_cast<int>(GpuConstants::Count)] = {};
    FormatArrays formats[kFormatCount];
    GLuint shaderArrays = 0; // the vertex array of draws through the game's programs
    GLuint shaderIndices = 0; // the quad index list bound to it
    // The shared index lists of the quad topologies, one per corner order, and the quads each holds.
    GLuint quadIndices[kGpuQuadOrders] = {};
    int32_t indexedQuads[kGpuQuadOrders] = {};
    GLuint drawFramebuffer = 0;
    GLuint readFramebuffer = 0;
    GLuint resolveFramebuffer = 0;
    bool windowTarget = true;
    // The viewport as the engine gave it, from the target's top; made again for each target, whose
    // rows may run the other way.
    int32_t viewport[4] = {};
    GLuint currentProgram = 0;
    GpuTexture* stages[kStages] = {};
    GLuint samplers[kStages] = {};
    float maxAnisotropy = 1.0f; // 1: the driver has no anisotropic filtering
    // The masks of the states last set, which a clear's own masks give way to again.
    GLboolean colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLboolean depthMask = GL_TRUE;
    GLuint stencilMask = 0xFF;
    bool depthTest = false;
    bool stencilTest = false;
    GpuTexture* boundColour[4] = {};
    // A whole-texture copy put off until its target or source is next used; both null for none.
    GpuTexture* copyFrom = nullptr;
    GpuTexture* copyTo = nullptr;
    GpuTexture* boundDepth = nullptr;
    GlDeviceWork work;
};

GlDeviceState g_gl;

void SettleCopy(const GpuTexture* texture);
void SettleClear(GpuTexture* target);
void GlResolveTexture(GpuTexture* texture);

struct FormatInfo {
    GLenum internal;
    GLenum format;
    GLenum type;
    int32_t bytes;
};

FormatInfo InfoOf(GpuFormat format) {
    switch (format) {
    case GpuFormat::R16F: return {GL_R16F, GL_RED, GL_HALF_FLOAT, 2};
    case GpuFormat::R32F: return {GL_R32F, GL_RED, GL_FLOAT, 4};
    case GpuFormat::B5G6R5: return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2};
    default: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
    }
}

// The storage a texture is made with: its format's, except that an RGBA8 render target is kept
// with the unsized internal format and a BGRA hint, which GL implementations take for storage in
// the order blue, green, red, alpha, the order of the window's own buffer (the software rasteriser's
// windows keep it, as most hardware's do). A present, and a copy between two targets, then moves
// rows as they lie, where a target kept red first made the software rasteriser draw every pixel
// through a shader that turned its channels round; and it blends into that order more cheaply.
// What a game reads and writes is the same either way: uploads and read-backs keep their red-first
// bytes, which GL orders as it moves them, and every channel keeps its 8 bits. Only a target with a
// depth buffer (the back buffer and the application surface are) is kept so: into a blue-first
// target without one, the software rasteriser draws some sprites and glyphs by paths of its own
// that round their edges otherwise, and the picture would change.
FormatInfo StorageOf(const GpuTextureSpec& spec) {
    const FormatInfo info = InfoOf(spec.format);
    if (!spec.renderTarget || !spec.depth || info.internal != GL_RGBA8) return info;
    return {GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, 4};
}

int32_t FormatSlot(int32_t format) { return format == 16 ? 0 : format == 24 ? 1 : 2; }
GLsizei StrideOf(int32_t slot) { return slot == 0 ? 16 : slot == 1 ? 24 : 36; }

void PointAttributes(int32_t slot, uintptr_t base) {
    auto at = [base](uintptr_t offset) { return reinterpret_cast<const void*>(base + offset); };
    const GLsizei stride = StrideOf(slot);
    switch (slot) {
    case 0:
        glVertexAttribPointer(kGlPositionLocation, 3, GL_FLOAT, GL_FALSE, stride, at(0));
        glVertexAttribPointer(kGlColourLocation, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(12));
        break;
    case 1:
        glVertexAttribPointer(kGlTexcoordLocation, 2, GL_FLOAT, GL_FALSE, stride, at(0));
        glVertexAttribPointer(kGlColourLocation, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(8));
        glVertexAttribPointer(kGlPositionLocation, 3, GL_FLOAT, GL_FALSE, stride, at(12));
        break;
    default:
        glVertexAttribPointer(kGlPositionLocation, 3, GL_FLOAT, GL_FALSE, stride, at(0));
        glVertexAttribPointer(kGlNormalLocation, 3, GL_FLOAT, GL_FALSE, stride, at(12));
        glVertexAttribPointer(kGlColourLocation, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(24));
        glVertexAttribPointer(kGlTexcoordLocation, 2, GL_FLOAT, GL_FALSE, stride, at(28));
        break;
    }
}

void MakeFormatArrays() {
    for (int32_t slot = 0; slot < kFormatCount; ++slot) {
        glGenVertexArrays(1, &g_gl.formats[slot].vao);
        glBindVertexArray(g_gl.formats[slot].vao);
        glEnableVertexAttribArray(kGlPositionLocation);
        glEnableVertexAttribArray(kGlColourLocation);
        if (slot != 0) glEnableVertexAttribArray(kGlTexcoordLocation);
        if (slot == 2) glEnableVertexAttribArray(kGlNormalLocation);
    }
    glBindVertexArray(0);
}

// The identity for the three matrices, so that clip-space vertices draw as they are until the
// engine hands over its own.
void MakeConstants() {
    glGenBuffers(static_cast<int>(GpuConstants::Count), g_gl.constants);
    for (int i = 0; i < static_cast<int>(GpuConstants::Count); ++i) {
        std::vector<float> zero(kConstantBytes[i] / 4, 0.0f);
        if (i == static_cast<int>(GpuConstants::Matrices)) {
            for (int m = 0; m < 3; ++m)
                for (int d = 0; d < 4; ++d) zero[m * 16 + d * 5] = 1.0f;
        }
        glBindBuffer(GL_UNIFORM_BUFFER, g_gl.constants[i]);
        glBufferData(GL_UNIFORM_BUFFER, kConstantBytes[i], zero.data(), GL_DYNAMIC_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(i), g_gl.constants[i]);
    }
}

void GlBindTargets(GpuTexture* const colour[4], GpuTexture* depth);
void ApplyViewport();

bool GlInit(int32_t, int32_t, uint32_t) {
    g_gl = GlDeviceState{};
    if (!GlContext_Create(&g_gl.failure)) return false;
    GLint value = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    g_gl.maxTextureSize = std::min<int32_t>(value, 16384);
    glGetIntegerv(GL_MAX_SAMPLES, &value);
    for (uint32_t count = 2; count <= 16; count *= 2)
        if (static_cast<GLint>(count) <= value) g_gl.sampleCounts |= count;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGenFramebuffers(1, &g_gl.drawFramebuffer);
    glGenFramebuffers(1, &g_gl.readFramebuffer);
    glGenFramebuffers(1, &g_gl.resolveFramebuffer);
    glEnable(GL_SCISSOR_TEST);
    glFrontFace(kFrontFace);
    if (epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic")) {
        GLfloat largest = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &largest);
        g_gl.maxAnisotropy = std::max(1.0f, largest);
    }
    MakeFormatArrays();
    MakeConstants();
    GpuTexture* none[4] = {};
    GlBindTargets(none, nullptr);
    return true;
}

void GlReleasePrograms();
void GlReleaseStates();

void GlFinish() {
    if (!GlContext_Exists()) return;
    GlReleasePrograms();
    GlReleaseStates();
    for (FormatArrays& arrays : g_gl.formats) glDeleteVertexArrays(1, &arrays.vao);
    if (g_gl.shaderArrays != 0) glDeleteVertexArrays(1, &g_gl.shaderArrays);
    glDeleteBuffers(kGpuQuadOrders, g_gl.quadIndices);
    glDeleteBuffers(static_cast<int>(GpuConstants::Count), g_gl.constants);
    glDeleteFramebuffers(1, &g_gl.drawFramebuffer);
    glDeleteFramebuffers(1, &g_gl.readFramebuffer);
    glDeleteFramebuffers(1, &g_gl.resolveFramebuffer);
    GlContext_Destroy();
    g_gl = GlDeviceState{};
}

const char* GlFailure() { return g_gl.failure; }
int32_t GlMaxTextureSize() { return g_gl.maxTextureSize; }
uint32_t GlSampleCounts() { return g_gl.sampleCounts; }
uint32_t GlTakeError() { return GlContext_Exists() ? glGetError() : 0; }

GLuint MakeRenderbuffer(GLenum format, int32_t samples, int32_t width, int32_t height) {
    GLuint id = 0;
    glGenRenderbuffers(1, &id);
    glBindRenderbuffer(GL_RENDERBUFFER, id);
    if (samples > 1) {
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    } else {
        glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    }
    return id;
}

GpuTexture* GlCreateTexture(const GpuTextureSpec& spec) {
    if (spec.width <= 0 || spec.height <= 0 || spec.format == GpuFormat::Unknown) return nullptr;
    auto* texture = new GpuTexture{spec};
    const FormatInfo info = StorageOf(spec);
    const int32_t levels = std::max(1, spec.mipLevels);
    glActiveTexture(kUploadUnit);
    glGenTextures(1, &texture->texture);
    glBindTexture(GL_TEXTURE_2D, texture->texture);
    int32_t width = spec.width, height = spec.height;
    for (int32_t level = 0; level < levels; ++level) {
        glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(info.internal), width, height, 0, info.format, info.type,
                     nullptr);
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, levels > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    const int32_t samples = spec.renderTarget && spec.samples > 1 ? spec.samples : 0;
    // The multisampled buffer takes the texture's internal format: a resolve copies between
    // identical ones.
    if (samples > 1) texture->multisampled = MakeRenderbuffer(info.internal, samples, spec.width, spec.height);
    if (spec.renderTarget && spec.depth)
        texture->depth = MakeRenderbuffer(GL_DEPTH24_STENCIL8, samples, spec.width, spec.height);
    return texture;
}

void GlReleaseTexture(GpuTexture* texture) {
    if (texture == nullptr) return;
    if (texture == g_gl.boundDepth) g_gl.boundDepth = nullptr;
    if (texture == g_gl.copyTo) {
        g_gl.copyFrom = g_gl.copyTo = nullptr;
    } else if (GlContext_Exists()) {
        SettleCopy(texture);
    }
    for (GpuTexture*& target : g_gl.boundColour)
        if (target == texture) target = nullptr;
    for (GpuTexture*& stage : g_gl.stages)
        if (stage == texture) stage = nullptr;
    if (GlContext_Exists()) {
        glDeleteTextures(1, &texture->texture);
        if (texture->multisampled != 0) glDeleteRenderbuffers(1, &texture->multisampled);
        if (texture->depth != 0) glDeleteRenderbuffers(1, &texture->depth);
    }
    delete texture;
}

void GlUploadTexture(GpuTexture* texture, int32_t level, int32_t x, int32_t y, int32_t width, int32_t height,
                     const void* pixels) {
    if (texture == nullptr || width <= 0 || height <= 0) return;
    SettleClear(texture);
    SettleCopy(texture);
    const FormatInfo info = InfoOf(texture->spec.format);
    glActiveTexture(kUploadUnit);
    glBindTexture(GL_TEXTURE_2D, texture->texture);
    glTexSubImage2D(GL_TEXTURE_2D, level, x, y, width, height, info.format, info.type, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

GLuint CurrentDrawFramebuffer() { return g_gl.windowTarget ? 0 : g_gl.drawFramebuffer; }

// Level 0 of `from` onto the draw framebuffer `target` (0: the window, whose rows run bottom first),
// outside the scissor; the framebuffers bound before are bound again.
void BlitWhole(GpuTexture* from, GLuint target, GpuTexture* to) {
    const GLint width = from->spec.width, height = from->spec.height;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g_gl.readFramebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, from->texture, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    if (to != nullptr) glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, to->texture, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    ++g_gl.work.blits;
    if (target == 0) {
        glBlitFramebuffer(0, 0, width, height, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else {
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glColorMask(g_gl.colourMask[0], g_gl.colourMask[1], g_gl.colourMask[2], g_gl.colourMask[3]);
    glEnable(GL_SCISSOR_TEST);
    if (to != nullptr) glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, CurrentDrawFramebuffer());
}

void ClearBound(const float rgba[4], bool colour, bool depthStencil);

// The target's clear put off is made now: on the draw framebuffer when the target is bound there
// alone (with its own depth buffer where the clear takes depth), else on a framebuffer of its own.
void SettleClear(GpuTexture* target) {
    if (target == nullptr || (!target->clearsColour && !target->clearsDepth)) return;
    const bool colour = target->clearsColour;
    const bool depth = target->clearsDepth && target->depth != 0 && !target->depthHoldsClear;
    target->clearsColour = target->clearsDepth = false;
    if (depth) target->depthHoldsClear = true;
    if (!colour && !depth) return;
    const bool bound = !g_gl.windowTarget && g_gl.boundColour[0] == target && g_gl.boundColour[1] == nullptr &&
                       g_gl.boundColour[2] == nullptr && g_gl.boundColour[3] == nullptr &&
                       (g_gl.boundDepth == target || (g_gl.boundDepth == nullptr && !depth));
    if (bound) {
        ClearBound(target->clearColour, colour, depth);
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, g_gl.resolveFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->texture, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth ? target->depth : 0);
    ClearBound(target->clearColour, colour, depth);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, CurrentDrawFramebuffer());
}

// The copy put off is made now, before `texture` (its source or target) is used. Neither end holds
// a colour clear put off: a copy from a texture that does is made as a clear of the target, and a
// colour clear of either end after the copy first does away with the copy.
void SettleCopy(const GpuTexture* texture) {
    if (g_gl.copyTo == nullptr || (texture != g_gl.copyTo && texture != g_gl.copyFrom)) return;
    GpuTexture* from = g_gl.copyFrom;
    GpuTexture* to = g_gl.copyTo;
    g_gl.copyFrom = g_gl.copyTo = nullptr;
    BlitWhole(from, g_gl.resolveFramebuffer, to);
}

// Before a draw: the bound targets, the depth buffer and the sampled textures take what was put off.
void SettleForDrawing() {
    for (GpuTexture* target : g_gl.boundColour) {
        if (target == nullptr) continue;
        SettleClear(target);
        SettleCopy(target);
    }
    SettleClear(g_gl.boundDepth);
    for (GpuTexture* stage : g_gl.stages) {
        if (stage == nullptr) continue;
        SettleClear(stage);
        if (stage == g_gl.copyTo) SettleCopy(stage);
    }
}

// The source of a copy put off is about to be cleared whole: rather than copy it, the target takes
// the source's storage and the source the target's, whose pixels the clear replaces. Bindings of
// either are made again with their new storage.
void TradeCopyForClear() {
    GpuTexture* from = g_gl.copyFrom;
    GpuTexture* to = g_gl.copyTo;
    if (from->spec.mipLevels != to->spec.mipLevels) return;
    g_gl.copyFrom = g_gl.copyTo = nullptr;
    std::swap(from->texture, to->texture);
    for (int32_t stage = 0; stage < kStages; ++stage) {
        if (g_gl.stages[stage] != from && g_gl.stages[stage] != to) continue;
        glActiveTexture(GL_TEXTURE0 + stage);
        glBindTexture(GL_TEXTURE_2D, g_gl.stages[stage]->texture);
        glActiveTexture(GL_TEXTURE0);
    }
    GpuTexture* colour[4];
    std::copy(std::begin(g_gl.boundColour), std::end(g_gl.boundColour), colour);
    if (std::find(colour, colour + 4, from) != colour + 4 || std::find(colour, colour + 4, to) != colour + 4)
        GlBindTargets(colour, g_gl.boundDepth);
}

// Only between textures kept alike (StorageOf): a copy that turns the channels round is a
// conversion the software rasteriser makes by a draw of its own, which was seen to change pixels of
// a game's picture (a surface without a depth buffer put on the back buffer); the caller then draws
// the texture with the copy's states, as for any copy the device refuses.
bool GlCopyTexture(GpuTexture* from, GpuTexture* to) {
    if (from == nullptr || to == nullptr || from == to || from->multisampled != 0 || to->multisampled != 0 ||
        from->spec.width != to->spec.width || from->spec.height != to->spec.height ||
        from->spec.format != to->spec.format || StorageOf(from->spec).format != StorageOf(to->spec).format)
        return false;
    if (g_gl.copyTo != nullptr && g_gl.copyTo != to) SettleCopy(g_gl.copyTo);
    if (g_gl.copyTo == to) g_gl.copyFrom = g_gl.copyTo = nullptr; // the earlier copy is covered whole
    to->clearsColour = false;                                      // and so is the colour of a clear
    if (from->clearsColour) {
        // The source holds its clear colour alone, and so will the target.
        std::memcpy(to->clearColour, from->clearColour, sizeof to->clearColour);
        to->clearsColour = true;
        return true;
    }
    SettleCopy(from); // a source that is itself waiting for a copy gets it first
    g_gl.copyFrom = from;
    g_gl.copyTo = to;
    return true;
}

// The whole of the window's buffer in one colour.
void ClearWindow(const float rgba[4]) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ClearBound(rgba, true, false);
    ++g_gl.work.presentClears;
    glBindFramebuffer(GL_FRAMEBUFFER, CurrentDrawFramebuffer());
}

bool GlPresentTexture(GpuTexture* texture) {
    if (texture == nullptr || !GlContext_Exists()) return false;
    int32_t width, height;
    GlContext_DrawableSize(&width, &height);
    if (texture->spec.width != width || texture->spec.height != height) return false;
    // A target whose copy is still put off shows its source, which holds the same pixels; one that
    // holds nothing but a clear colour is shown by clearing the window to it, the clear still put off.
    GpuTexture* source = g_gl.copyTo == texture ? g_gl.copyFrom : texture;
    if (source->clearsColour) {
        ClearWindow(source->clearColour);
        return true;
    }
    if (source->multisampled != 0) GlResolveTexture(source);
    BlitWhole(source, 0, nullptr);
    return true;
}

void GlResolveTexture(GpuTexture* texture) {
    if (texture == nullptr || texture->multisampled == 0) return;
    SettleCopy(texture);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g_gl.readFramebuffer);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, texture->multisampled);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_gl.resolveFramebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->texture, 0);
    glDisable(GL_SCISSOR_TEST);
    ++g_gl.work.blits;
    glBlitFramebuffer(0, 0, texture->spec.width, texture->spec.height, 0, 0, texture->spec.width,
                      texture->spec.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glEnable(GL_SCISSOR_TEST);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, CurrentDrawFramebuffer());
}

bool GlReadTexture(GpuTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) {
    if (texture == nullptr) return false;
    SettleClear(texture);
    SettleCopy(texture);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g_gl.readFramebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->texture, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, CurrentDrawFramebuffer());
    return true;
}

bool GlReadWindow(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) {
    if (!GlContext_Exists() || width <= 0 || height <= 0) return false;
    int32_t windowWidth, windowHeight;
    GlContext_DrawableSize(&windowWidth, &windowHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(x, windowHeight - y - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, CurrentDrawFramebuffer());
    // The window's rows come bottom first.
    std::vector<uint32_t> row(static_cast<size_t>(width));
    for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uint32_t* a = out + static_cast<size_t>(top) * width;
        uint32_t* b = out + static_cast<size_t>(bottom) * width;
        std::memcpy(row.data(), a, width * 4u);
        std::memcpy(a, b, width * 4u);
        std::memcpy(b, row.data(), width * 4u);
    }
    return true;
}

void GlBindTargets(GpuTexture* const colour[4], GpuTexture* depth) {
    g_gl.boundDepth = depth;
    bool any = depth != nullptr;
    for (int i = 0; i < 4; ++i) any = any || colour[i] != nullptr;
    g_gl.windowTarget = !any;
    for (int i = 0; i < 4; ++i) g_gl.boundColour[i] = colour[i];
    if (!any) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // The window's buffer keeps its rows bottom first: clip space is turned so that its top
        // still lands on the window's top row.
        glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        ApplyViewport();
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, g_gl.drawFramebuffer);
    GLenum buffers[4];
    for (int i = 0; i < 4; ++i) {
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + i;
        GpuTexture* target = colour[i];
        if (target != nullptr && target->multisampled != 0) {
            glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, target->multisampled);
        } else {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
            glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, target != nullptr ? target->texture : 0,
                                   0);
        }
        buffers[i] = target != nullptr ? attachment : GL_NONE;
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              depth != nullptr ? depth->depth : 0);
    glDrawBuffers(4, buffers);
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    ApplyViewport();
}

void ApplyViewport() {
    int32_t x = g_gl.viewport[0], y = g_gl.viewport[1], width = g_gl.viewport[2], height = g_gl.viewport[3];
    if (g_gl.windowTarget) {
        int32_t windowWidth, windowHeight;
        GlContext_DrawableSize(&windowWidth, &windowHeight);
        y = windowHeight - y - height;
    }
    glViewport(x, y, width, height);
    glScissor(x, y, std::max(0, width), std::max(0, height));
}

void GlSetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    g_gl.viewport[0] = x;
    g_gl.viewport[1] = y;
    g_gl.viewport[2] = width;
    g_gl.viewport[3] = height;
    ApplyViewport();
}

// A clear of a lone target (a single texture, not multisampled, with its own depth buffer or none)
// is put off; any other is made at once.
void GlClear(const float rgba[4], bool colour, bool depthStencil) {
    GpuTexture* target = g_gl.boundColour[0];
    const bool lone = !g_gl.windowTarget && target != nullptr && target->multisampled == 0 &&
                      g_gl.boundColour[1] == nullptr && g_gl.boundColour[2] == nullptr &&
                      g_gl.boundColour[3] == nullptr && (g_gl.boundDepth == nullptr || g_gl.boundDepth == target);
    if (!lone) {
        SettleForDrawing();
        GpuTexture* depth = g_gl.boundDepth;
        const bool depthStencilToo = depthStencil && (depth == nullptr || !depth->depthHoldsClear);
        ClearBound(rgba, colour, depthStencilToo);
        if (depthStencilToo && depth != nullptr) depth->depthHoldsClear = true;
        return;
    }
    if (colour) {
        // A copy put off onto the target is covered whole by the clear's colour; one from it is
        // made first, by trading storage where the two textures allow it.
        if (g_gl.copyTo == target) g_gl.copyFrom = g_gl.copyTo = nullptr;
        if (g_gl.copyFrom == target) TradeCopyForClear();
        SettleCopy(target);
        std::memcpy(target->clearColour, rgba, sizeof target->clearColour);
        target->clearsColour = true;
    }
    if (depthStencil && g_gl.boundDepth == target) target->clearsDepth = true;
}

void ClearBound(const float rgba[4], bool colour, bool depthStencil) {
    GLbitfield mask = 0;
    glDisable(GL_SCISSOR_TEST);
    if (colour) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (depthStencil) {
        glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        glClearDepth(1.0);
        glClearStencil(0);
        mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    }
    if (mask != 0) {
        glClear(mask);
        ++g_gl.work.clears;
        if (depthStencil) ++g_gl.work.depthClears;
    }
    glEnable(GL_SCISSOR_TEST);
    // A clear ignores the write masks of the states in force; they stay what they were.
    glColorMask(g_gl.colourMask[0], g_gl.colourMask[1], g_gl.colourMask[2], g_gl.colourMask[3]);
    glDepthMask(g_gl.depthMask);
    glStencilMask(g_gl.stencilMask);
}

void GlSetTexture(int32_t stage, GpuTexture* texture) {
    if (stage < 0 || stage >= kStages || g_gl.stages[stage] == texture) return;
    g_gl.stages[stage] = texture;
    glActiveTexture(GL_TEXTURE0 + stage);
    glBindTexture(GL_TEXTURE_2D, texture != nullptr ? texture->texture : 0);
    glActiveTexture(GL_TEXTURE0);
}

GLenum BlendFactorOf(GpuBlendFactor factor) {
    switch (factor) {
    case GpuBlendFactor::One: return GL_ONE;
    case GpuBlendFactor::SrcColour: return GL_SRC_COLOR;
    case GpuBlendFactor::InvSrcColour: return GL_ONE_MINUS_SRC_COLOR;
    case GpuBlendFactor::SrcAlpha: return GL_SRC_ALPHA;
    case GpuBlendFactor::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case GpuBlendFactor::DestAlpha: return GL_DST_ALPHA;
    case GpuBlendFactor::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case GpuBlendFactor::DestColour: return GL_DST_COLOR;
    case GpuBlendFactor::InvDestColour: return GL_ONE_MINUS_DST_COLOR;
    case GpuBlendFactor::SrcAlphaSaturate: return GL_SRC_ALPHA_SATURATE;
    case GpuBlendFactor::BlendFactor: return GL_CONSTANT_COLOR;
    case GpuBlendFactor::InvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ZERO;
    }
}

GLenum CompareOf(GpuCompare compare) {
    switch (compare) {
    case GpuCompare::Never: return GL_NEVER;
    case GpuCompare::Less: return GL_LESS;
    case GpuCompare::Equal: return GL_EQUAL;
    case GpuCompare::LessEqual: return GL_LEQUAL;
    case GpuCompare::Greater: return GL_GREATER;
    case GpuCompare::NotEqual: return GL_NOTEQUAL;
    case GpuCompare::GreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLenum StencilOpOf(GpuStencilOp op) {
    switch (op) {
    case GpuStencilOp::Zero: return GL_ZERO;
    case GpuStencilOp::Replace: return GL_REPLACE;
    case GpuStencilOp::IncrementClamp: return GL_INCR;
    case GpuStencilOp::DecrementClamp: return GL_DECR;
    case GpuStencilOp::Invert: return GL_INVERT;
    case GpuStencilOp::Increment: return GL_INCR_WRAP;
    case GpuStencilOp::Decrement: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

void GlSetBlendState(const GpuBlendState& state) {
    if (state.enable) {
        glEnable(GL_BLEND);
    } else {
        glDisable(GL_BLEND);
    }
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(BlendFactorOf(state.srcColour), BlendFactorOf(state.destColour), BlendFactorOf(state.srcAlpha),
                        BlendFactorOf(state.destAlpha));
    glBlendColor(0.0f, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 4; ++i) g_gl.colourMask[i] = (state.writeMask & (1u << i)) != 0 ? GL_TRUE : GL_FALSE;
    glColorMask(g_gl.colourMask[0], g_gl.colourMask[1], g_gl.colourMask[2], g_gl.colourMask[3]);
}

void GlSetDepthStencilState(const GpuDepthStencilState& state) {
    // Without the test nothing is written either, as the interface stood in for has it.
    g_gl.depthTest = state.depthTest;
    g_gl.stencilTest = state.stencil;
    if (state.depthTest) {
        glEnable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    g_gl.depthMask = state.depthWrite ? GL_TRUE : GL_FALSE;
    glDepthMask(g_gl.depthMask);
    glDepthFunc(CompareOf(state.depthFunc));
    if (state.stencil) {
        glEnable(GL_STENCIL_TEST);
    } else {
        glDisable(GL_STENCIL_TEST);
    }
    glStencilFunc(CompareOf(state.stencilFunc), state.stencilRef, state.stencilReadMask);
    glStencilOp(StencilOpOf(state.stencilFail), StencilOpOf(state.stencilDepthFail), StencilOpOf(state.stencilPass));
    g_gl.stencilMask = state.stencilWriteMask;
    glStencilMask(g_gl.stencilMask);
}

void GlSetRasterizerState(const GpuRasterizerState& state) {
    glPolygonMode(GL_FRONT_AND_BACK, state.wireframe ? GL_LINE : GL_FILL);
    if (state.cull == GpuCull::Front || state.cull == GpuCull::Back) {
        glEnable(GL_CULL_FACE);
        glCullFace(state.cull == GpuCull::Front ? GL_FRONT : GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }
}

void GlSetSamplerState(int32_t stage, const GpuSamplerState& state) {
    if (stage < 0 || stage >= kStages) return;
    GLuint& sampler = g_gl.samplers[stage];
    if (sampler == 0) glGenSamplers(1, &sampler);
    const bool anisotropic = state.filter == kGpuFilterAnisotropic;
    const bool mag = (state.filter & kGpuFilterMagLinear) != 0;
    const bool min = (state.filter & kGpuFilterMinLinear) != 0;
    const bool mip = (state.filter & kGpuFilterMipLinear) != 0;
    const GLenum minFilter = min ? (mip ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                 : (mip ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, mag ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    const GLfloat anisotropy =
        anisotropic ? std::clamp(static_cast<float>(state.maxAnisotropy), 1.0f, g_gl.maxAnisotropy) : 1.0f;
    if (g_gl.maxAnisotropy > 1.0f) glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, state.addressU == GpuAddress::Wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, state.addressV == GpuAddress::Wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, state.lodBias);
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, state.minLod);
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, state.maxLod);
    glBindSampler(static_cast<GLuint>(stage), sampler);
}

void GlReleaseStates() {
    for (int32_t stage = 0; stage < kStages; ++stage) {
        if (g_gl.samplers[stage] == 0) continue;
        glBindSampler(static_cast<GLuint>(stage), 0);
        glDeleteSamplers(1, &g_gl.samplers[stage]);
        g_gl.samplers[stage] = 0;
    }
}

GpuBuffer* GlCreateBuffer(uint32_t bytes) {
    auto* buffer = new GpuBuffer{0, bytes};
    glGenBuffers(1, &buffer->id);
    glBindBuffer(GL_ARRAY_BUFFER, buffer->id);
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
    return buffer;
}

void GlReleaseBuffer(GpuBuffer* buffer) {
    if (buffer == nullptr) return;
    for (FormatArrays& arrays : g_gl.formats)
        if (arrays.buffer == buffer) arrays.buffer = nullptr;
    if (GlContext_Exists()) glDeleteBuffers(1, &buffer->id);
    delete buffer;
}

void* GlMapBuffer(GpuBuffer* buffer, uint32_t offset, uint32_t bytes, bool discard) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer->id);
    const GLbitfield access =
        GL_MAP_WRITE_BIT | (discard ? GL_MAP_INVALIDATE_BUFFER_BIT : GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    return glMapBufferRange(GL_ARRAY_BUFFER, offset, bytes, access);
}

void GlUnmapBuffer(GpuBuffer* buffer) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer->id);
    glUnmapBuffer(GL_ARRAY_BUFFER);
}

// The full programs are made with the device; a plain one when a draw first asks for it (most
// devices a test makes never draw most of them).
bool GlCreatePrograms() {
    GlReleasePrograms();
    bool all = true;
    for (int i = 0; i < kGpuFullPrograms; ++i) {
        g_gl.programs[i] = GlPrograms_Build(static_cast<GpuProgram>(i));
        all = all && g_gl.programs[i] != 0;
    }
    return all;
}

void GlReleasePrograms() {
    glUseProgram(0);
    g_gl.currentProgram = 0;
    for (GLuint& program : g_gl.programs) {
        if (program != 0) glDeleteProgram(program);
        program = 0;
    }
    for (bool& refused : g_gl.plainRefused) refused = false;
}

void GlSetConstants(GpuConstants block, const void* data, uint32_t bytes) {
    const int i = static_cast<int>(block);
    glBindBuffer(GL_UNIFORM_BUFFER, g_gl.constants[i]);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, std::min(bytes, kConstantBytes[i]), data);
}

GLenum ModeOf(GpuTopology topology) {
    switch (topology) {
    case GpuTopology::Lines: return GL_LINES;
    case GpuTopology::LineStrip: return GL_LINE_STRIP;
    case GpuTopology::Triangles: return GL_TRIANGLES;
    case GpuTopology::TriangleStrip: return GL_TRIANGLE_STRIP;
    case GpuTopology::Quads:
    case GpuTopology::QuadStrips:
    case GpuTopology::QuadFans: return GL_TRIANGLES;
    default: return GL_POINTS;
    }
}

// A list of that many quads numbers its vertices in 16 bits while they fit: the driver fetches
// 16-bit indices with less work than 32-bit ones.
bool ShortIndices(int32_t quads) { return quads <= 0x10000 / 4; }

// Six indices a quad, in the corner order given, for that many quads into the bound index list.
template <typename Index>
void UploadQuadIndices(const uint8_t* corners, int32_t quads) {
    std::vector<Index> indices(static_cast<size_t>(quads) * 6);
    for (int32_t quad = 0; quad < quads; ++quad)
        for (int corner = 0; corner < 6; ++corner)
            indices[static_cast<size_t>(quad) * 6 + corner] =
                static_cast<Index>(static_cast<uint32_t>(quad) * 4 + corners[corner]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(Index)), indices.data(),
                 GL_STATIC_DRAW);
}

// The index list of the topology's corner order bound to the vertex array in use (the binding is
// the array's own, `bound` remembers it), holding at least `quads` quads: made at its first use and
// grown, in place, when a draw needs more.
void BindQuadIndices(GpuTopology topology, int32_t quads, GLuint* bound) {
    const int order = static_cast<int>(topology) - static_cast<int>(GpuTopology::Quads);
    GLuint& list = g_gl.quadIndices[order];
    int32_t& held = g_gl.indexedQuads[order];
    if (list == 0) glGenBuffers(1, &list);
    if (*bound != list) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, list);
        *bound = list;
    }
    if (quads <= held) return;
    int32_t size = std::max(held, kFirstIndexedQuads);
    while (size < quads) size *= 2;
    const uint8_t* corners = GpuQuadCorners(topology);
    if (ShortIndices(size)) {
        UploadQuadIndices<uint16_t>(corners, size);
    } else {
        UploadQuadIndices<uint32_t>(corners, size);
    }
    held = size;
}

// `count` vertices from vertex `first` of the arrays in use; quads through their index list.
void DrawVertices(GpuTopology topology, GLint first, int32_t count, GLuint* boundIndices) {
    ++g_gl.work.draws;
    // A draw may write depth only through the depth test, and stencil only through the stencil test.
    const bool writesDepth = g_gl.depthTest && g_gl.depthMask == GL_TRUE;
    const bool writesStencil = g_gl.stencilTest && g_gl.stencilMask != 0;
    if (g_gl.boundDepth != nullptr && (writesDepth || writesStencil)) g_gl.boundDepth->depthHoldsClear = false;
    if (!GpuTopology_IsQuads(topology)) {
        glDrawArrays(ModeOf(topology), first, count);
        return;
    }
    const int32_t quads = count / 4;
    if (quads <= 0) return;
    BindQuadIndices(topology, quads, boundIndices);
    const int32_t held = g_gl.indexedQuads[static_cast<int>(topology) - static_cast<int>(GpuTopology::Quads)];
    glDrawElementsBaseVertex(GL_TRIANGLES, quads * 6, ShortIndices(held) ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                             nullptr, first);
}

// The program's id, a plain one made at its first use; a plain one the driver refuses is drawn by
// its full program, which gives the same pixels while fog and the alpha test are off.
GLuint ProgramId(GpuProgram program) {
    GLuint& id = g_gl.programs[static_cast<int>(program)];
    if (id != 0 || program == GpuProgram_Full(program)) return id;
    if (!g_gl.plainRefused[static_cast<int>(program) - kGpuFullPrograms]) {
        id = GlPrograms_Build(program);
        g_gl.currentProgram = 0; // the build leaves no program in use
        if (id != 0) return id;
        g_gl.plainRefused[static_cast<int>(program) - kGpuFullPrograms] = true;
    }
    return g_gl.programs[static_cast<int>(GpuProgram_Full(program))];
}

void GlDraw(GpuTopology topology, GpuProgram program, int32_t format, GpuBuffer* buffer, uint32_t offset,
            int32_t count) {
    const GLuint id = ProgramId(program);
    if (buffer == nullptr || id == 0 || count <= 0) return;
    SettleForDrawing();
    if (g_gl.currentProgram != id) {
        glUseProgram(id);
        g_gl.currentProgram = id;
    }
    const int32_t slot = FormatSlot(format);
    FormatArrays& arrays = g_gl.formats[slot];
    const uint32_t stride = static_cast<uint32_t>(StrideOf(slot));
    glBindVertexArray(arrays.vao);
    GLint first = 0;
    if (offset % stride == 0) {
        if (arrays.buffer != buffer) {
            glBindBuffer(GL_ARRAY_BUFFER, buffer->id);
            PointAttributes(slot, 0);
            arrays.buffer = buffer;
        }
        first = static_cast<GLint>(offset / stride);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, buffer->id);
        PointAttributes(slot, offset);
        arrays.buffer = nullptr;
    }
    DrawVertices(topology, first, count, &arrays.indices);
}

// The program in use is let go of first, so that a later program given its name is used afresh.
void GlReleaseShaderProgram(GpuShaderProgram* program) {
    if (program != nullptr && GlContext_Exists() && g_gl.currentProgram == GlShaderProgram_Id(program)) {
        glUseProgram(0);
        g_gl.currentProgram = 0;
    }
    GlShaderProgram_Release(program);
}

void GlWriteBuffer(GpuBuffer* buffer, const void* data, uint32_t bytes) {
    if (buffer == nullptr) return;
    glBindBuffer(GL_UNIFORM_BUFFER, buffer->id);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, std::min(bytes, buffer->size), data);
}

void GlBindConstantBuffer(int32_t binding, GpuBuffer* buffer) {
    glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(binding), buffer != nullptr ? buffer->id : 0);
}

// The attributes pointed into the buffer from `offset` in the game programs' vertex arrays (every
// other location off), and the vertices drawn.
void DrawAttributes(GpuTopology topology, const GpuAttribute* attributes, int32_t attributeCount, int32_t stride,
                    GpuBuffer* buffer, uint32_t offset, int32_t count) {
    SettleForDrawing();
    if (g_gl.shaderArrays == 0) glGenVertexArrays(1, &g_gl.shaderArrays);
    glBindVertexArray(g_gl.shaderArrays);
    glBindBuffer(GL_ARRAY_BUFFER, buffer->id);
    for (GLuint location = 0; location < kGpuMaxAttributes; ++location) glDisableVertexAttribArray(location);
    for (int32_t i = 0; i < attributeCount; ++i) {
        const GpuAttribute& a = attributes[i];
        const GLuint location = static_cast<GLuint>(a.location);
        const auto* at = reinterpret_cast<const void*>(static_cast<uintptr_t>(offset + a.offset));
        glEnableVertexAttribArray(location);
        if (a.type == 6) {
            glVertexAttribIPointer(location, 4, GL_UNSIGNED_BYTE, stride, at);
        } else if (a.type == 5) {
            glVertexAttribPointer(location, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at);
        } else {
            glVertexAttribPointer(location, std::clamp(a.type, 1, 4), GL_FLOAT, GL_FALSE, stride, at);
        }
    }
    DrawVertices(topology, 0, count, &g_gl.shaderIndices);
}

void UseProgram(GLuint id) {
    if (g_gl.currentProgram == id) return;
    glUseProgram(id);
    g_gl.currentProgram = id;
}

void GlDrawProgram(GpuTopology topology, GpuShaderProgram* program, const GpuAttribute* attributes,
                   int32_t attributeCount, int32_t stride, GpuBuffer* buffer, uint32_t offset, int32_t count) {
    const GLuint id = GlShaderProgram_Id(program);
    if (buffer == nullptr || id == 0 || count <= 0 || stride <= 0) return;
    UseProgram(id);
    DrawAttributes(topology, attributes, attributeCount, stride, buffer, offset, count);
}

void GlDrawLayout(GpuTopology topology, GpuProgram program, const GpuAttribute* attributes, int32_t attributeCount,
                  int32_t stride, GpuBuffer* buffer, uint32_t offset, int32_t count) {
    const GLuint id = ProgramId(program);
    if (buffer == nullptr || id == 0 || count <= 0 || stride <= 0) return;
    UseProgram(id);
    DrawAttributes(topology, attributes, attributeCount, stride, buffer, offset, count);
}

void GlPresent() { GlContext_Swap(); }
// GL has no way to wait for the vertical blank apart from a present.
bool GlWaitForVerticalBlank() { return false; }
void GlWaitIdle() {
    if (GlContext_Exists()) glFinish();
}

} // namespace

GlDeviceWork GlDevice_Work() { return g_gl.work; }

uint32_t GlDevice_TextureName(const GpuTexture* texture) { return texture != nullptr ? texture->texture : 0; }

const GraphicsDeviceLayer GlGraphicsDeviceLayer = {
    .name = "OpenGL",
    .init = GlInit,
    .finish = GlFinish,
    .failure = GlFailure,
    .maxTextureSize = GlMaxTextureSize,
    .sampleCounts = GlSampleCounts,
    .takeError = GlTakeError,
    .createTexture = GlCreateTexture,
    .releaseTexture = GlReleaseTexture,
    .uploadTexture = GlUploadTexture,
    .resolveTexture = GlResolveTexture,
    .readTexture = GlReadTexture,
    .readWindow = GlReadWindow,
    .bindTargets = GlBindTargets,
    .setViewport = GlSetViewport,
    .clear = GlClear,
    .setTexture = GlSetTexture,
    .setBlendState = GlSetBlendState,
    .setDepthStencilState = GlSetDepthStencilState,
    .setRasterizerState = GlSetRasterizerState,
    .setSamplerState = GlSetSamplerState,
    .releaseStates = GlReleaseStates,
    .createBuffer = GlCreateBuffer,
    .releaseBuffer = GlReleaseBuffer,
    .mapBuffer = GlMapBuffer,
    .unmapBuffer = GlUnmapBuffer,
    .createPrograms = GlCreatePrograms,
    .releasePrograms = GlReleasePrograms,
    .setConstants = GlSetConstants,
    .draw = GlDraw,
    .drawLayout = GlDrawLayout,
    .present = GlPresent,
    .waitForVerticalBlank = GlWaitForVerticalBlank,
    .setSwapInterval = GlContext_SetSwapInterval,
    .output = GlContext_Output,
    .waitIdle = GlWaitIdle,
    .createShader = GlShader_Create,
    .releaseShader = GlShader_Release,
    .linkProgram = GlShaderProgram_Link,
    .releaseProgram = GlReleaseShaderProgram,
    .bindProgramBlock = GlShaderProgram_BindBlock,
    .bindProgramSampler = GlShaderProgram_BindSampler,
    .programReadsOnly = GlShaderProgram_ReadsOnly,
    .writeBuffer = GlWriteBuffer,
    .bindConstantBuffer = GlBindConstantBuffer,
    .drawProgram = GlDrawProgram,
    .adapter = GlContext_Adapter,
    .glslVersion = GlContext_GlslVersion,
    .hasExtension = GlContext_HasExtension,
    .copyTexture = GlCopyTexture,
    .presentTexture = GlPresentTexture,
};
