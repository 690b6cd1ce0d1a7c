/*
 * Declares the script-callable surface routines, which share one routine type, so that code
 * elsewhere can refer to them by name.
 */
#pragma once

#include "script/builtins/builtin_functions.h"

// The surface built-ins of the graphics registrar over the surface table (surfaces.h): making,
// freeing, binding, reading, copying and drawing surfaces.
BuiltinRoutine F_SurfaceCreate;
// Reports an error and answers -1 on every call.
BuiltinRoutine F_SurfaceCreateExt;
// Answers 1 on success; the application surface may be resized by request instead.
BuiltinRoutine F_SurfaceResize;
BuiltinRoutine F_SurfaceFree;
BuiltinRoutine F_SurfaceExists;
BuiltinRoutine F_SurfaceGetWidth;
BuiltinRoutine F_SurfaceGetHeight;
BuiltinRoutine F_SurfaceGetTexture;
BuiltinRoutine F_SurfaceGetTarget;
BuiltinRoutine F_SurfaceSetTarget;
BuiltinRoutine F_SurfaceGetTargetExt;
BuiltinRoutine F_SurfaceSetTargetExt;
BuiltinRoutine F_SurfaceResetTarget;
// True turns depth off.
BuiltinRoutine F_SurfaceDepthDisable;
BuiltinRoutine F_SurfaceGetDepthDisable;
BuiltinRoutine F_SurfaceGetpixel;
// Keeps the top byte that F_SurfaceGetpixel masks away.
BuiltinRoutine F_SurfaceGetpixelExt;
BuiltinRoutine F_SurfaceSave;
BuiltinRoutine F_SurfaceSavePart;
BuiltinRoutine F_SurfaceCopy;
BuiltinRoutine F_SurfaceCopyPart;
BuiltinRoutine F_DrawSurface;
BuiltinRoutine F_DrawSurfaceExt;
BuiltinRoutine F_DrawSurfaceGeneral;
BuiltinRoutine F_DrawSurfacePart;
BuiltinRoutine F_DrawSurfacePartExt;
BuiltinRoutine F_DrawSurfaceStretched;
BuiltinRoutine F_DrawSurfaceStretchedExt;
// Draws nothing while no room is current.
BuiltinRoutine F_DrawSurfaceTiled;
BuiltinRoutine F_DrawSurfaceTiledExt;
