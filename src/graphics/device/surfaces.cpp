/*
 * Keeps the table of surfaces, each a render-target texture under an id, and the stack of surface
 * bindings that scripts and the engine push and pop. Surface_SetTarget on slot 0 saves the
 * viewport, view and bound ids, then pushes a level of device targets; Surface_ResetTarget undoes
 * both, so the two must be paired. Releasing a surface first unbinds it, then frees its texture.
 * The application surface is an entry of the same table, but its id and size are also kept in
 * AppSurface_State, which has to be updated along with it.
 */
#include "graphics/device/surfaces.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "assets/textures/texture_table.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/console.h"
#include "graphics/device/device_textures.h"
#include "graphics/device/graphics_device.h"
#include "graphics/device/render_targets.h"
#include "graphics/device/vertex_batch.h"
#include "graphics/graphics_floor_hooks.h"
#include "graphics/state/gpu_state.h"
#include "graphics/state/graphics_state.h"
#include "graphics/state/view.h"
#include "graphics/textures/texture_draw.h"
#include "graphics/textures/texture_pixels.h"
#include "script/errors/runtime_error.h"
#include "system/window/app_surface.h"

namespace {

constexpr const char* kUnbalancedStack =
    "Unbalanced surface stack. you are trying to pop a surface that has not been set.";

// What a slot-0 binding saves, so that its reset puts it back.
struct SurfaceStackEntry {
    int32_t viewport[4];
    float view[5]; // x, y, w, h, angle
    bool spriteCullBypass;
    bool byScript; // pushed by surface_set_target, not by the engine
    // The ids of the four slots are saved together, so popping a slot-0 binding also undoes what
    // was set on slots 1 to 3 after it.
    int32_t bound[kSurfaceSlots];
};

struct SurfacesState {
    // A std::map keeps its elements in place while others come and go, so a CSurface pointer stays
    // good until its own entry is erased.
    std::map<int32_t, CSurface> table;
    int32_t nextId = 0;
    bool depthEnabled = true;
    // The ids bound now; the stack holds those to go back to. -1 marks an empty slot.
    int32_t bound[kSurfaceSlots] = {-1, -1, -1, -1};
    SurfaceStackEntry stack[kSurfaceStackDepth] = {};
    int32_t depth = 0;
};

SurfacesState& SurfacesRecord() {
    static SurfacesState state;
    return state;
}

bool IsApplicationSurface(int32_t id) { return id == AppSurface_State().id; }

void SetApplicationSize(int32_t width, int32_t height) {
    AppSurface_State().width = width;
    AppSurface_State().height = height;
}

// A render target of exactly that size (with a depth buffer while surfaces get one, mips when
// asked) in a slot of the texture table; surface formats 1 and 2 are the float ones. -1 when it
// cannot be made.
int32_t CreateTargetTexture(int32_t width, int32_t height, int32_t format, bool mips) {
    // A side of 0, a negative one or one above the device's limit is refused, not clamped.
    if (width <= 0 || height <= 0 || width > GR_GetMaxTextureSize() || height > GR_GetMaxTextureSize()) return -1;
    const uint32_t flags = TEXTURE_CREATE_TARGET | (SurfacesRecord().depthEnabled ? TEXTURE_CREATE_DEPTH : 0u) |
                           (mips ? TEXTURE_CREATE_MIPS : 0u);
    // Any format other than 1 and 2, 0 included, gives the RGBA8 target.
    const int32_t deviceFormat = format == 1   ? kDeviceFormatSurfaceR16F
                                 : format == 2 ? kDeviceFormatSurfaceR32F
                                               : kDeviceFormatRGBA8;
    CDeviceTexture* device = GR_Texture_CreateDevice(width, height, 0, flags, deviceFormat);
    if (device == nullptr) return -1;
    return Texture_Register(device, width, height);
}

// Null both for a missing surface and for one whose texture was dropped, so callers need a single
// test.
CDeviceTexture* SurfaceDevice(const CSurface* surface) {
    return surface != nullptr && surface->texture >= 0 ? Texture_GetDevice(surface->texture) : nullptr;
}

} // namespace

namespace {

// A negative id asks for a new surface; any other must already be in the table and gets a new
// texture. The old texture is not freed here, so the caller has to release it first, as
// Surface_Resize does.
int32_t CreateSurface(int32_t width, int32_t height, int32_t id, int32_t format, bool mips) {
    SurfacesState& state = SurfacesRecord();
    if (id < 0) {
        // Ids count upwards, past those in use: with 3 next and 3 and 4 taken, the surface gets 5
        // and the next search starts at 6.
        id = state.nextId;
        while (state.table.count(id) != 0) ++id;
        state.table[id] = CSurface{id, -1, 0, 0};
        state.nextId = id + 1;
    } else if (state.table.count(id) == 0) {
        return -1;
    }
    CSurface& surface = state.table[id];
    const int32_t texture = CreateTargetTexture(width, height, format, mips);
    if (texture >= 0) {
        surface.texture = texture;
        surface.width = width;
        surface.height = height;
        if (IsApplicationSurface(id)) SetApplicationSize(width, height);
        return id;
    }
    // A failed creation removes the entry, an existing one included, so pointers to it end here.
    // The application surface then reads as 1 by 1.
    if (IsApplicationSurface(id)) SetApplicationSize(1, 1);
    state.table.erase(id);
    return -1;
}

} // namespace

int32_t Surface_Create(int32_t width, int32_t height, int32_t id) { return CreateSurface(width, height, id, 0, false); }

// Surfaces made here are asked for with mips, those of Surface_Create without.
int32_t Surface_CreateWithFormat(int32_t width, int32_t height, int32_t id, int32_t format) {
    return CreateSurface(width, height, id, format, true);
}

void Surface_Free(int32_t id, bool force) {
    SurfacesState& state = SurfacesRecord();
    // The application surface is freed only when forced.
    if (!force && IsApplicationSurface(id)) return;
    if (state.table.count(id) == 0) return;
    // Draws in the queue may still use the texture, so they go out before it is freed.
    GR_FlushBatch();
    Surface_ReleaseTexture(id);
    state.table.erase(id);
}

void Surface_FreeAll() {
    SurfacesState& state = SurfacesRecord();
    // Entries are not erased during the walk, which would break the iteration; the table is
    // cleared after it.
    for (auto& [id, surface] : state.table) Surface_ReleaseTexture(id);
    state.table.clear();
    AppSurface_State().id = kNoApplicationSurface;
}

bool Surface_Exists(int32_t id) { return SurfacesRecord().table.count(id) != 0; }

CSurface* Surface_Find(int32_t id) {
    auto found = SurfacesRecord().table.find(id);
    return found != SurfacesRecord().table.end() ? &found->second : nullptr;
}

// The application surface answers from AppSurface_State even when the table has no entry for it.
// For others, -1 means the id does not exist.
int32_t Surface_GetWidth(int32_t id) {
    if (IsApplicationSurface(id)) return AppSurface_State().width;
    const CSurface* surface = Surface_Find(id);
    return surface != nullptr ? surface->width : -1;
}

int32_t Surface_GetHeight(int32_t id) {
    if (IsApplicationSurface(id)) return AppSurface_State().height;
    const CSurface* surface = Surface_Find(id);
    return surface != nullptr ? surface->height : -1;
}

int32_t Surface_GetTexture(int32_t id) {
    const CSurface* surface = Surface_Find(id);
    return surface != nullptr ? surface->texture : -1;
}

bool Surface_Resize(int32_t id, int32_t width, int32_t height) {
    // This also finds ids saved further down the stack, since a later reset would bind them again.
    if (Surface_InUse(id)) {
        ReportRuntimeError("Surface in use via surface_set_target(). It can not be resized until it has been removed "
                           "from the surface stack.");
        return false;
    }
    GR_FlushBatch();
    CSurface* surface = Surface_ReleaseTexture(id);
    if (surface == nullptr) return false;
    // The freed texture's id is wiped before the new creation. If that fails the surface is gone
    // from the table, not left at its old size.
    surface->texture = -1;
    surface->width = 0;
    surface->height = 0;
    if (IsApplicationSurface(id)) SetApplicationSize(1, 1);
    return Surface_Create(width, height, id) >= 0;
}

// Returns the entry with its texture field still holding the freed id, so each caller must
// overwrite the field or erase the entry.
CSurface* Surface_ReleaseTexture(int32_t id) {
    CSurface* surface = Surface_Find(id);
    if (surface == nullptr) return nullptr;
    SurfacesState& state = SurfacesRecord();
    int32_t* bound = state.bound;
    if (std::find(bound, bound + kSurfaceSlots, id) != bound + kSurfaceSlots) {
        // Pops at most one level; slots that still name the surface afterwards are emptied by
        // hand.
        if (state.depth > 0) Surface_ResetTarget();
        // A binding on slots 1 to 3 made without a level of its own has none to pop.
        std::replace(bound, bound + kSurfaceSlots, id, -1);
    }
    if (surface->texture >= 0) {
        // The device texture may still be held by a device level that no surface level names.
        if (CDeviceTexture* device = SurfaceDevice(surface)) GR_UnbindRenderTarget(device);
        Texture_Free(surface->texture);
    }
    return surface;
}

// The entry stays, without a texture and 0 by 0, so the id still exists and Surface_Create can
// give it a new texture.
bool Surface_DropTexture(int32_t id) {
    if (!Surface_Exists(id)) return false;
    GR_FlushBatch();
    CSurface* surface = Surface_ReleaseTexture(id);
    surface->texture = -1;
    surface->width = 0;
    surface->height = 0;
    if (IsApplicationSurface(id)) SetApplicationSize(1, 1);
    return true;
}

// Looks at the ids bound now and at those saved in each pushed level.
bool Surface_InUse(int32_t id) {
    const SurfacesState& state = SurfacesRecord();
    for (int32_t slot = 0; slot < kSurfaceSlots; ++slot)
        if (state.bound[slot] == id) return true;
    for (int32_t level = 0; level < state.depth; ++level)
        for (int32_t slot = 0; slot < kSurfaceSlots; ++slot)
            if (state.stack[level].bound[slot] == id) return true;
    return false;
}

int32_t Surface_Count() { return static_cast<int32_t>(SurfacesRecord().table.size()); }

// A copy in ascending order, so the caller may free surfaces while going through it.
std::vector<int32_t> Surface_Ids() {
    std::vector<int32_t> ids;
    ids.reserve(SurfacesRecord().table.size());
    for (const auto& entry : SurfacesRecord().table) ids.push_back(entry.first);
    return ids;
}

void Surface_SetApplicationSurface(int32_t id) { AppSurface_State().id = id; }
int32_t Surface_GetApplicationSurface() { return AppSurface_State().id; }

// Just notes the wish; the size is neither checked nor applied here.
bool Surface_RequestApplicationResize(int32_t width, int32_t height) {
    AppSurfaceState& application = AppSurface_State();
    if (application.id == kNoApplicationSurface) return false;
    application.resizeWidth = width;
    application.resizeHeight = height;
    application.resizePending = true;
    return true;
}
// Read when a target texture is made, so existing surfaces keep the depth buffer they have or
// lack.
void Surface_SetDepthEnabled(bool enabled) { SurfacesRecord().depthEnabled = enabled; }
bool Surface_GetDepthEnabled() { return SurfacesRecord().depthEnabled; }

bool Surface_SetTarget(int32_t slot, int32_t id) {
    if (slot < 0 || slot >= kSurfaceSlots) return false;
    SurfacesState& state = SurfacesRecord();
    // Setting the id that is already bound changes nothing on the device. On slot 0 it still
    // pushes an entry, so that the matching reset has something to pop.
    const bool changed = id != state.bound[slot];
    if (changed) {
        if (!GR_D3D_HasDevice()) return false;
        GR_FlushBatch();
    }
    CSurface* surface = Surface_Find(id);
    if (surface == nullptr) {
        ReportRuntimeError("Trying to set a surface target that does not exist.");
        return false;
    }
    CDeviceTexture* device = SurfaceDevice(surface);
    if (device == nullptr) return false;
    if (state.depth == kSurfaceStackDepth) {
        ReportRuntimeError("Surface stack is full - ensure surface_reset_target() is called for each "
                           "surface_set_target().");
        return false;
    }
    // Slots 1 to 3 push no level. They join the current one and go when the slot-0 binding beneath
    // them is reset.
    if (slot != 0) {
        if (!changed) return true;
        state.bound[slot] = id;
        return GR_SetRenderTarget(slot, device);
    }
    const GraphicsView& view = GraphicsState_Get().view;
    SurfaceStackEntry& entry = state.stack[state.depth];
    GR_GetViewport(entry.viewport);
    std::memcpy(entry.view, view.view2D, sizeof entry.view);
    entry.spriteCullBypass = GR_GetSpriteCullBypass();
    // Starts as an engine level; Surface_SetScriptTarget marks it afterwards.
    entry.byScript = false;
    std::memcpy(entry.bound, state.bound, sizeof entry.bound);
    // Counted before the device's own push, so a refusal there leaves this entry on the stack.
    ++state.depth;
    if (!changed) return true;
    if (!GR_PushRenderTarget()) {
        ReportRuntimeError("surface stack is full - ensure surface_reset_target() is called for each "
                           "surface_set_target().");
        return false;
    }
    if (!GR_SetRenderTarget(0, device)) return false;
    GR_SetViewport(0, 0, surface->width, surface->height);
    // The view covers the surface at one unit to a pixel, with no rotation.
    GR_SetView2D(0.0f, 0.0f, static_cast<float>(surface->width), static_cast<float>(surface->height), 0.0f);
    state.bound[0] = id;
    GR_InvalidateCullRect();
    return true;
}

bool Surface_SetScriptTarget(int32_t slot, int32_t id) {
    // A level pushed is the script's even when the set then fails with an error (the device's
    // own stack full): the script's reset takes it back.
    struct MarkPushed {
        SurfacesState& state;
        int32_t depth;
        ~MarkPushed() {
            // Runs once Surface_SetTarget has returned, on each of its paths. The test on the
            // depth leaves sets that pushed nothing, such as those on slots 1 to 3, without a
            // mark.
            if (state.depth > depth) state.stack[state.depth - 1].byScript = true;
        }
    } mark{SurfacesRecord(), SurfacesRecord().depth};
    return Surface_SetTarget(slot, id);
}

bool Surface_ResetScriptTarget() {
    SurfacesState& state = SurfacesRecord();
    // A script cannot pop a level the engine pushed. An empty stack passes this test and is
    // reported by Surface_ResetTarget.
    if (state.depth > 0 && !state.stack[state.depth - 1].byScript) {
        ReportRuntimeError("%s", kUnbalancedStack);
        return false;
    }
    return Surface_ResetTarget();
}

bool Surface_ResetTarget() {
    SurfacesState& state = SurfacesRecord();
    if (state.depth == 0) {
        ReportRuntimeError("%s", kUnbalancedStack);
        return false;
    }
    const SurfaceStackEntry& entry = state.stack[state.depth - 1];
    // Equal ids mean the entry pushed no device level, because the surface was already bound or
    // the device refused the push, so none may be popped for it.
    const bool changed = std::memcmp(entry.bound, state.bound, sizeof entry.bound) != 0;
    if (changed) {
        if (!GR_D3D_HasDevice()) return false;
        GR_FlushBatch();
        if (!GR_PopRenderTarget()) return false;
    }
    // The entry stays readable after this, as its place in the array is not written again until
    // the next push.
    --state.depth;
    std::memcpy(state.bound, entry.bound, sizeof state.bound);
    GR_SetSpriteCullBypass(entry.spriteCullBypass);
    if (!changed) return true;
    GR_SetViewport(entry.viewport[0], entry.viewport[1], entry.viewport[2], entry.viewport[3]);
    GR_SetView2D(entry.view[0], entry.view[1], entry.view[2], entry.view[3], entry.view[4]);
    GR_InvalidateCullRect();
    // Runs last, with the ids, viewport and view already restored.
    if (state.depth == 0 && GraphicsFloorHooks_Get().stackBottomReached != nullptr)
        GraphicsFloorHooks_Get().stackBottomReached();
    return true;
}

int32_t Surface_GetTarget() { return SurfacesRecord().bound[0]; }

int32_t Surface_GetTargetExt(int32_t slot) {
    return slot >= 0 && slot < kSurfaceSlots ? SurfacesRecord().bound[slot] : -1;
}

int32_t Surface_StackDepth() { return SurfacesRecord().depth; }

// An empty result means there was nothing to read from. A rectangle lying wholly outside gives a
// full block of zeros instead.
std::vector<uint32_t> Surface_GetPixels(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!GR_D3D_HasDevice() || w <= 0 || h <= 0) return {};
    CDeviceTexture* device = SurfaceDevice(Surface_Find(id));
    if (device == nullptr) return {};
    GR_FlushBatch();
    std::vector<uint32_t> block(static_cast<size_t>(w) * static_cast<size_t>(h), 0u);
    if (x < 0 || y < 0 || x + w > device->width || y + h > device->height)
        OutputConsole->Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y,
                              w, h);
    // Only the part inside is read, and lands where it lies in the block.
    const int32_t x0 = std::max(x, 0);
    const int32_t y0 = std::max(y, 0);
    // With x = -2, w = 4 and a surface 10 wide, x0 is 0 and w0 is min(2, 10) - 0 = 2; the two
    // columns read land at columns 2 and 3 of the block, and columns 0 and 1 stay 0.
    const int32_t w0 = std::min(x + w, device->width) - x0;
    const int32_t h0 = std::min(y + h, device->height) - y0;
    if (w0 <= 0 || h0 <= 0) return block;
    uint32_t* read = GR_Texture_ReadPixels(device, x0, y0, w0, h0);
    if (read == nullptr) return {};
    for (int32_t row = 0; row < h0; ++row)
        std::memcpy(&block[static_cast<size_t>(row + y0 - y) * w + (x0 - x)], read + static_cast<size_t>(row) * w0,
                    static_cast<size_t>(w0) * 4);
    // The buffer read back belongs to the caller and goes back to the memory manager.
    MemoryManager_Free(read);
    return block;
}

uint32_t Surface_GetPixel(int32_t id, int32_t x, int32_t y) {
    if (!GR_D3D_HasDevice()) return 0;
    // One texel read on its own: a place outside the surface reads nothing and is no rectangle
    // sticking out of it.
    uint32_t* read = GR_Texture_ReadPixels(SurfaceDevice(Surface_Find(id)), x, y, 1, 1);
    // A failed read gives 0, which cannot be told from a pixel whose value is 0.
    if (read == nullptr) return 0;
    const uint32_t pixel = read[0];
    MemoryManager_Free(read);
    return pixel;
}

void Surface_WritePixels(int32_t id, const uint32_t* pixels) {
    const CSurface* surface = Surface_Find(id);
    CDeviceTexture* device = SurfaceDevice(surface);
    if (device == nullptr) return;
    // What is queued for the surface lands before the pixels replace it.
    GR_FlushBatch();
    // The whole surface is written, so the array must hold width times height pixels.
    GR_Texture_WritePixels(pixels, device, 0, 0, surface->width, surface->height);
}

void Surface_DrawSimple(int32_t id, float x, float y) {
    if (const CSurface* surface = Surface_Find(id)) Texture_DrawSimple(surface->texture, x, y);
}

void Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                     float alpha) {
    // The factor turns degrees into radians: 90 becomes about 1.5708. A missing surface draws
    // nothing and reports no error.
    if (const CSurface* surface = Surface_Find(id))
        Texture_Draw(surface->texture, 0.0f, 0.0f, x, y, xScale, yScale, angle * 0.017453292f, colour, alpha);
}

void Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha) {
    const CSurface* surface = Surface_Find(id);
    // The surface's sides are tested because they divide below. A 100 pixel wide surface drawn 250
    // wide gets a scale of 2.5.
    if (surface == nullptr || width <= 0.0f || height <= 0.0f || surface->width <= 0 || surface->height <= 0) return;
    Texture_Draw(surface->texture, 0.0f, 0.0f, x, y, width / static_cast<float>(surface->width),
                 height / static_cast<float>(surface->height), 0.0f, colour, alpha);
}

bool Surface_DrawPartExt(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, uint32_t colour, float alpha) {
    const CSurface* surface = Surface_Find(id);
    // Unlike the other draw calls here, this one reports a missing surface as a runtime error.
    if (surface == nullptr) {
        ReportRuntimeError("Trying to use non-existing surface.");
        return false;
    }
    return Texture_DrawPart(surface->texture, left, top, width, height, x, y, xScale, yScale, 0.0f, colour, alpha);
}

void Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                         uint32_t colour3, uint32_t colour4, float alpha) {
    if (const CSurface* surface = Surface_Find(id))
        Texture_DrawGeneral(surface->texture, left, top, width, height, x, y, xScale, yScale, angle * 0.017453292f,
                            colour1, colour2, colour3, colour4, alpha);
}

void Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool tileHorizontally,
                       bool tileVertically, float left, float top, float width, float height, uint32_t colour,
                       float alpha) {
    if (const CSurface* surface = Surface_Find(id))
        Texture_DrawTiled(surface->texture, 0.0f, 0.0f, x, y, xScale, yScale, tileHorizontally, tileVertically, left,
                          top, width, height, colour, alpha);
}

namespace {

// One axis of a copied part: where it lands, where it is read from and its length.
struct CopyAxis {
    int64_t to, from, length;
};

// A negative length covers the pixels before the corner (the copy is never mirrored); then the
// part is cut to the source's and the destination's sides. False when nothing is left.
bool ClipCopyAxis(CopyAxis* axis, int64_t sourceSide, int64_t destinationSide) {
    // With to = 50, from = 10 and length = -4, the part becomes to = 46, from = 6 and length = 4.
    if (axis->length < 0) {
        axis->to += axis->length;
        axis->from += axis->length;
        axis->length = -axis->length;
    }
    // The larger overhang is cut from both sides, which keeps each source pixel paired with its
    // destination. With from = -3, to = 5 and length = 10, 3 are cut, leaving from = 0, to = 8 and
    // length = 7.
    const int64_t before = std::max({int64_t{0}, -axis->from, -axis->to});
    axis->to += before;
    axis->from += before;
    axis->length -= before;
    // Continuing with a source 5 wide and a destination 20 wide, the length is min(7, 5, 12) = 5.
    // A part wholly outside ends at zero or below.
    axis->length = std::min({axis->length, sourceSide - axis->from, destinationSide - axis->to});
    return axis->length > 0;
}

} // namespace

bool Surface_Copy(int32_t destination, int32_t x, int32_t y, int32_t source, int32_t sx, int32_t sy, int32_t sw,
                  int32_t sh) {
    CSurface* to = Surface_Find(destination);
    CSurface* from = Surface_Find(source);
    if (to == nullptr || from == nullptr) {
        ReportRuntimeError("Trying to use non-existing surface.");
        return false;
    }
    // The part is cut to both surfaces in 64 bits (a script may pass any int32, and the sums of
    // the copy's corners would not fit), pixel for pixel, so the copy's mapping stays the same.
    CopyAxis across{x, sx, sw}, down{y, sy, sh};
    // Nothing left to copy counts as success, and no target is bound for it.
    if (!ClipCopyAxis(&across, from->width, to->width) || !ClipCopyAxis(&down, from->height, to->height)) return true;
    // A destination that cannot be bound gets nothing, and nothing is popped for it.
    if (!Surface_SetTarget(0, destination)) return false;
    // The copy must replace pixels, so blending and the depth test are off for it, and the pop
    // brings the caller's states back.
    GPUState_Push();
    GPUState_SetRenderState(RS_BLENDENABLE, 0);
    GPUState_SetRenderState(RS_ZTESTENABLE, 0);
    // A source whose texture was dropped copies nothing, yet the pop and the reset below still
    // run, so both stacks stay balanced.
    if (CDeviceTexture* fromDevice = SurfaceDevice(from))
        GR_Texture_CopyRegion(SurfaceDevice(to), static_cast<int32_t>(across.to), static_cast<int32_t>(down.to),
                              fromDevice, static_cast<int32_t>(across.from), static_cast<int32_t>(down.from),
                              static_cast<int32_t>(across.length), static_cast<int32_t>(down.length));
    GPUState_Pop();
    Surface_ResetTarget();
    return true;
}

// Frees the surfaces of a game that has ended but keeps the application surface, its entry and its
// texture.
void Surfaces_PackageGone() {
    SurfacesState& state = SurfacesRecord();
    const int32_t application = AppSurface_State().id;
    for (auto it = state.table.begin(); it != state.table.end();) {
        if (it->first == application) {
            ++it;
            continue;
        }
        Surface_ReleaseTexture(it->first);
        it = state.table.erase(it);
    }
    // Levels the game left pushed go with it.
    while (state.depth > 0 && Surface_ResetTarget()) {
    }
    // The loop above stops early when a reset fails, for instance without a device, so the stack
    // is emptied here in any case.
    state.depth = 0;
    std::fill(state.bound, state.bound + kSurfaceSlots, -1);
    // Ids start from 0 again; CreateSurface steps over the one the application surface still
    // holds.
    state.nextId = 0;
    state.depthEnabled = true;
}

void Surfaces_Reset() {
    // The textures are freed first, since overwriting the record would lose their ids.
    Surface_FreeAll();
    SurfacesRecord() = SurfacesState{};
}
