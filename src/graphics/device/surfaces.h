#pragma once

#include <cstdint>
#include <vector>

#include "system/window/app_surface.h"

// Surfaces: render-target textures of the texture table that scripts create, draw into, draw and
// read back, kept in a table keyed by surface id, and the stack of bindings that puts the viewport,
// the view and the bound surfaces back when drawing into a surface ends.

constexpr int32_t kSurfaceStackDepth = 17;
constexpr int32_t kSurfaceSlots = 4;
constexpr int32_t kSurfaceMaxSide = 8192;

struct CSurface {
    int32_t id;
    int32_t texture; // texture-table id; -1 after the texture was released
    int32_t width, height;
};

// With id < 0 a new surface (ids count up and skip those in use); with an existing id its texture
// made again at the new size. -1 for an unknown id or a texture that could not be made (the record
// then goes).
int32_t Surface_Create(int32_t width, int32_t height, int32_t id);
// The same with a surface format (0 RGBA8, 1 and 2 the 16- and 32-bit float ones) and mips.
int32_t Surface_CreateWithFormat(int32_t width, int32_t height, int32_t id, int32_t format);
// The application surface only with `force`.
void Surface_Free(int32_t id, bool force);
// Every surface, and the application surface forgotten.
void Surface_FreeAll();
bool Surface_Exists(int32_t id);
CSurface* Surface_Find(int32_t id);
// The application surface answers its remembered size; -1 without a record.
int32_t Surface_GetWidth(int32_t id);
int32_t Surface_GetHeight(int32_t id);
int32_t Surface_GetTexture(int32_t id);
// False (with a runtime error) while the surface is bound or saved on the stack.
bool Surface_Resize(int32_t id, int32_t width, int32_t height);
// Pops one stack level first when the surface is bound; the record stays.
CSurface* Surface_ReleaseTexture(int32_t id);
// The texture released and the record kept at 0 x 0 (the application surface's remembered size
// becomes 1 x 1); false without a record.
bool Surface_DropTexture(int32_t id);
bool Surface_InUse(int32_t id);
int32_t Surface_Count();
// The ids of every surface, in ascending order.
std::vector<int32_t> Surface_Ids();

// The application surface's id lives on the window floor (system/window/app_surface.h), with its
// remembered size, which the routines here keep.
void Surface_SetApplicationSurface(int32_t id);
int32_t Surface_GetApplicationSurface();
// surface_resize of the application surface only asks; the room draw applies the size. False
// while there is no application surface.
bool Surface_RequestApplicationResize(int32_t width, int32_t height);
void Surface_SetDepthEnabled(bool enabled);
bool Surface_GetDepthEnabled();

// Slot 0 pushes a stack level (also for the surface already bound); slots 1 to 3 bind on the
// device's current level.
bool Surface_SetTarget(int32_t slot, int32_t id);
bool Surface_ResetTarget();
// The scripts' forms: a level a script pushed is its own to pop; the levels the engine pushed
// around the script's code (the application surface, a view's surface) are not, and popping one
// is the unbalanced-stack error, raised here, inside the code that made it.
bool Surface_SetScriptTarget(int32_t slot, int32_t id);
bool Surface_ResetScriptTarget();
int32_t Surface_GetTarget();
// -1 for a slot outside 0 to 3.
int32_t Surface_GetTargetExt(int32_t slot);
int32_t Surface_StackDepth();

// Pixels 0xAABBGGRR, w x h, rows top first; the part outside the surface reads 0 (with a console
// line). Empty when nothing could be read.
std::vector<uint32_t> Surface_GetPixels(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
// The 32-bit pixel at (x, y), 0 when nothing is read there (outside the surface, or no device).
uint32_t Surface_GetPixel(int32_t id, int32_t x, int32_t y);

// Width x height pixels (as Surface_GetPixels gives them) written over the whole surface; nothing
// without a device texture.
void Surface_WritePixels(int32_t id, const uint32_t* pixels);

// Drawing of whole surfaces and parts of them; nothing for an unknown id. Angles in degrees.
void Surface_DrawSimple(int32_t id, float x, float y);
void Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                     float alpha);
void Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
bool Surface_DrawPartExt(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, uint32_t colour, float alpha);
void Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                         uint32_t colour3, uint32_t colour4, float alpha);
// The surface repeated over the area (left, top, width, height) in the directions asked for, one
// tile with its top-left corner at (x, y).
void Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool tileHorizontally,
                       bool tileVertically, float left, float top, float width, float height, uint32_t colour,
                       float alpha);
// The source's rectangle onto the destination at (x, y), unblended; nothing when the destination
// cannot be bound.
bool Surface_Copy(int32_t destination, int32_t x, int32_t y, int32_t source, int32_t sx, int32_t sy, int32_t sw,
                  int32_t sh);

// The game's surfaces (all but the application surface) freed, the stack emptied.
void Surfaces_PackageGone();
// Every surface freed and the table, the stack and the switches back at their start.
void Surfaces_Reset();
