/*
 * Turns script calls on surfaces into calls on the surface table, with ids travelling as plain
 * numbers. The drawing, saving and pixel-reading routines first pass their id through
 * ExistingSurface, which reports a missing surface and answers -1, and then stop. Creating,
 * resizing and freeing make their own checks with their own errors, while the size, target and
 * copy routines hand ids on as given. The part, stretched and tiled draws share one path with
 * their extended forms, filling in white and the current draw alpha.
 */
#include "graphics/device/builtins_surface.h"

#include <vector>

#include "foundation/debug_messages.h"
#include "graphics/device/surfaces.h"
#include "graphics/draw_colour.h"
#include "graphics/images/png_writer.h"
#include "rooms/room.h"
#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"

namespace {

// White for the draw forms that take no colour; alpha is not part of it, as it is passed
// separately.
constexpr uint32_t kSurfaceWhite = 0xFFFFFF;
constexpr const char* kNoSurfaceText = "Trying to use non-existing surface.";

float SurfaceF(const RValue* args, int32_t i) { return ArgGetFloat(args, i); }
// The cast keeps the integer's bits, so a script's -1 arrives as 0xFFFFFFFF.
uint32_t SurfaceC(const RValue* args, int32_t i) { return static_cast<uint32_t>(ArgGetInt32(args, i)); }

// The surface argument's id, or -1 after the error.
int32_t ExistingSurface(const RValue* args, int32_t i) {
    // Callers test for a negative id, so the error is reported once, here, and the caller simply
    // stops.
    const int32_t id = ArgGetInt32(args, i);
    if (Surface_Exists(id)) return id;
    ReportRuntimeError("%s", kNoSurfaceText);
    return -1;
}

// The surface's pixel at (x, y) as read back, 0 when nothing was read.
uint32_t SurfacePixel(const RValue* args) {
    const int32_t id = ExistingSurface(args, 0);
    if (id < 0) return 0;
    return Surface_GetPixel(id, ArgGetInt32(args, 1), ArgGetInt32(args, 2));
}

// The rectangle of the surface as a PNG file in the save area; nothing when nothing was read.
void SaveSurface(int32_t id, const char* name, int32_t x, int32_t y, int32_t w, int32_t h) {
    // The same w and h go to both calls, as the writer needs the size the pixels were read with.
    const std::vector<uint32_t> pixels = Surface_GetPixels(id, x, y, w, h);
    if (!pixels.empty()) write_png_file(name, pixels.data(), w, h);
}

// Both tiled forms cover the current room; outside a room they draw nothing.
void DrawTiledOverRoom(const RValue* args, float xScale, float yScale, uint32_t colour, float alpha) {
    const int32_t id = ExistingSurface(args, 0);
    // The surface is checked before the room, so a missing one is reported even when no room is
    // current.
    if (id < 0 || Room_Current() == nullptr) return;
    Surface_DrawTiled(id, SurfaceF(args, 1), SurfaceF(args, 2), xScale, yScale, true, true, 0.0f, 0.0f,
                      static_cast<float>(Room_Current()->m_width), static_cast<float>(Room_Current()->m_height), colour,
                      alpha);
}

} // namespace

BUILTIN(F_SurfaceCreate, 2) {
    const int32_t width = ArgGetInt32(args, 0);
    const int32_t height = ArgGetInt32(args, 1);
    // Checked before Surface_Create, so a request for 0 x 64 makes no surface and writes no result
    // here.
    if (width <= 0 || height <= 0)
        return ReportRuntimeError(
            "Can't create a surface with either a width or height with a value less than or equal to zero");
    const int32_t id = Surface_Create(width, height, -1);
    RValue_SetReal(result, id);
    Debug_AddEngineMessage(DEBUG_MESSAGE_SURFACES, "Create %ix%i surface (id %i)", width, height, id);
}

BUILTIN(F_SurfaceCreateExt, 3) {
    // Both steps happen on each call, whatever the three arguments hold.
    RValue_SetReal(result, -1);
    ReportRuntimeError("surface_create_ext() not supported");
}

BUILTIN(F_SurfaceResize, 3) {
    const int32_t id = ArgGetInt32(args, 0);
    const int32_t width = ArgGetInt32(args, 1);
    const int32_t height = ArgGetInt32(args, 2);
    // Sides from 1 up to and including kSurfaceMaxSide pass. This comes first, so the limits hold
    // for the application surface too.
    if (width < 1 || height < 1 || width > kSurfaceMaxSide || height > kSurfaceMaxSide)
        return ReportRuntimeError("Invalid surface dimensions");
    // When the request for the application surface is taken, the script gets 1 and Surface_Resize
    // is not called here; when it is turned down, the id goes through the ordinary steps below.
    if (id == Surface_GetApplicationSurface() && Surface_RequestApplicationResize(width, height))
        return RValue_SetReal(result, 1);
    if (!Surface_Exists(id)) return ReportRuntimeError("Surface does not exist");
    // A failed resize leaves without setting 1 and without the debug message.
    if (!Surface_Resize(id, width, height)) return;
    RValue_SetReal(result, 1);
    Debug_AddEngineMessage(DEBUG_MESSAGE_SURFACES, "Resize surface to %ix%i (id %i)", width, height, id);
}

BUILTIN(F_SurfaceFree, 1) {
    const int32_t id = ArgGetInt32(args, 0);
    // Negative ids are passed over without an error, so a script may free a variable that still
    // holds -1.
    if (id < 0) return;
    // A surface on the target stack is refused before Surface_Free is reached; the script has to
    // reset the target first.
    if (Surface_InUse(id))
        return ReportRuntimeError("Surface in use via surface_set_target(). It can not be freed until it has been "
                                  "removed from the surface stack.");
    Surface_Free(id, false);
    Debug_AddEngineMessage(DEBUG_MESSAGE_SURFACES, "Free surface (id %i)", id);
}

BUILTIN(F_SurfaceExists, 1) { RValue_SetReal(result, Surface_Exists(ArgGetInt32(args, 0)) ? 1 : 0); }
BUILTIN(F_SurfaceGetWidth, 1) { RValue_SetReal(result, Surface_GetWidth(ArgGetInt32(args, 0))); }
BUILTIN(F_SurfaceGetHeight, 1) { RValue_SetReal(result, Surface_GetHeight(ArgGetInt32(args, 0))); }
// A pointer-kind value holding the texture id, which the texture-taking built-ins read as that id.
BUILTIN(F_SurfaceGetTexture, 1) {
    RValue_SetPtr(result, reinterpret_cast<void*>(static_cast<intptr_t>(Surface_GetTexture(ArgGetInt32(args, 0)))));
}
BUILTIN(F_SurfaceGetTarget, 0) { RValue_SetReal(result, Surface_GetTarget()); }
// The plain form is the extended one with target index 0.
BUILTIN(F_SurfaceSetTarget, 1) { RValue_SetReal(result, Surface_SetScriptTarget(0, ArgGetInt32(args, 0)) ? 1 : 0); }
BUILTIN(F_SurfaceGetTargetExt, 1) { RValue_SetReal(result, Surface_GetTargetExt(ArgGetInt32(args, 0))); }
// Takes the target index first and the surface id second.
BUILTIN(F_SurfaceSetTargetExt, 2) {
    RValue_SetReal(result, Surface_SetScriptTarget(ArgGetInt32(args, 0), ArgGetInt32(args, 1)) ? 1 : 0);
}
BUILTIN(F_SurfaceResetTarget, 0) { RValue_SetReal(result, Surface_ResetScriptTarget() ? 1 : 0); }
// Scripts speak of disabling and the surface code of enabling, so the flag is turned round here
// and again in the getter below.
BUILTIN(F_SurfaceDepthDisable, 1) { Surface_SetDepthEnabled(!ArgGetBool(args, 0)); }
BUILTIN(F_SurfaceGetDepthDisable, 0) { RValue_SetReal(result, Surface_GetDepthEnabled() ? 0 : 1); }
// Drops the top byte: a pixel of 0xFF102030 comes back as 0x102030, while the Ext form keeps all
// 32 bits.
BUILTIN(F_SurfaceGetpixel, 3) { RValue_SetReal(result, SurfacePixel(args) & 0xFFFFFFu); }
BUILTIN(F_SurfaceGetpixelExt, 3) { RValue_SetReal(result, SurfacePixel(args)); }

BUILTIN(F_SurfaceCopy, 4) {
    // The source is the fourth argument, read first because its own width and height give the
    // extent of the copy, which starts at its 0, 0.
    const int32_t source = ArgGetInt32(args, 3);
    Surface_Copy(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ArgGetInt32(args, 2), source, 0, 0,
                 Surface_GetWidth(source), Surface_GetHeight(source));
}

BUILTIN(F_SurfaceCopyPart, 8) {
    Surface_Copy(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ArgGetInt32(args, 2), ArgGetInt32(args, 3),
                 ArgGetInt32(args, 4), ArgGetInt32(args, 5), ArgGetInt32(args, 6), ArgGetInt32(args, 7));
}

BUILTIN(F_DrawSurface, 3) {
    const int32_t id = ExistingSurface(args, 0);
    if (id >= 0) Surface_DrawSimple(id, SurfaceF(args, 1), SurfaceF(args, 2));
}

BUILTIN(F_DrawSurfaceExt, 8) {
    const int32_t id = ExistingSurface(args, 0);
    if (id >= 0)
        Surface_DrawExt(id, SurfaceF(args, 1), SurfaceF(args, 2), SurfaceF(args, 3), SurfaceF(args, 4), SurfaceF(args, 5), SurfaceC(args, 6), SurfaceF(args, 7));
}

BUILTIN(F_DrawSurfaceGeneral, 0) {
    // Arguments up to index 14 are read below, so the count has to be checked before them.
    if (!Builtin_HasArguments(argc, 15)) return;
    const int32_t id = ExistingSurface(args, 0);
    // Arguments 10 to 13 are colours and are read as integers; the others after the id are floats.
    if (id >= 0)
        Surface_DrawGeneral(id, SurfaceF(args, 1), SurfaceF(args, 2), SurfaceF(args, 3), SurfaceF(args, 4), SurfaceF(args, 5), SurfaceF(args, 6), SurfaceF(args, 7),
                            SurfaceF(args, 8), SurfaceF(args, 9), SurfaceC(args, 10), SurfaceC(args, 11), SurfaceC(args, 12), SurfaceC(args, 13), SurfaceF(args, 14));
}

BUILTIN(F_DrawSurfacePart, 7) {
    const int32_t id = ExistingSurface(args, 0);
    // The same call as the Ext form, with scale 1 by 1, white and the current draw alpha.
    if (id >= 0)
        Surface_DrawPartExt(id, SurfaceF(args, 1), SurfaceF(args, 2), SurfaceF(args, 3), SurfaceF(args, 4), SurfaceF(args, 5), SurfaceF(args, 6), 1.0f, 1.0f,
                            kSurfaceWhite, Draw_GetAlpha());
}

BUILTIN(F_DrawSurfacePartExt, 0) {
    // Index 10 is the last one read, hence eleven.
    if (!Builtin_HasArguments(argc, 11)) return;
    const int32_t id = ExistingSurface(args, 0);
    if (id >= 0)
        Surface_DrawPartExt(id, SurfaceF(args, 1), SurfaceF(args, 2), SurfaceF(args, 3), SurfaceF(args, 4), SurfaceF(args, 5), SurfaceF(args, 6), SurfaceF(args, 7),
                            SurfaceF(args, 8), SurfaceC(args, 9), SurfaceF(args, 10));
}

BUILTIN(F_DrawSurfaceStretched, 5) {
    const int32_t id = ExistingSurface(args, 0);
    if (id >= 0) Surface_DrawStretched(id, SurfaceF(args, 1), SurfaceF(args, 2), SurfaceF(args, 3), SurfaceF(args, 4), kSurfaceWhite, Draw_GetAlpha());
}

BUILTIN(F_DrawSurfaceStretchedExt, 7) {
    const int32_t id = ExistingSurface(args, 0);
    if (id >= 0) Surface_DrawStretched(id, SurfaceF(args, 1), SurfaceF(args, 2), SurfaceF(args, 3), SurfaceF(args, 4), SurfaceC(args, 5), SurfaceF(args, 6));
}

BUILTIN(F_DrawSurfaceTiled, 3) { DrawTiledOverRoom(args, 1.0f, 1.0f, kSurfaceWhite, Draw_GetAlpha()); }

BUILTIN(F_DrawSurfaceTiledExt, 7) {
    // DrawTiledOverRoom reads the id and the position itself, from arguments 0 to 2; only what the
    // plain form lacks is read here.
    DrawTiledOverRoom(args, SurfaceF(args, 3), SurfaceF(args, 4), SurfaceC(args, 5), SurfaceF(args, 6));
}

BUILTIN(F_SurfaceSave, 2) {
    const int32_t id = ExistingSurface(args, 0);
    // The whole surface is saved as the part that starts at 0, 0 and spans the surface's own size.
    if (id >= 0) SaveSurface(id, ArgGetString(args, 1), 0, 0, Surface_GetWidth(id), Surface_GetHeight(id));
}

BUILTIN(F_SurfaceSavePart, 6) {
    const int32_t id = ExistingSurface(args, 0);
    if (id >= 0)
        SaveSurface(id, ArgGetString(args, 1), ArgGetInt32(args, 2), ArgGetInt32(args, 3), ArgGetInt32(args, 4),
                    ArgGetInt32(args, 5));
}
