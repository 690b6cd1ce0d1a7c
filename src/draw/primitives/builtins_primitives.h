/*
 * Declares script-callable drawing routines that share the single BuiltinRoutine type, so code
 * that registers them needs only this header and not the drawing functions behind them. The
 * routines that begin, extend and end a primitive depend on each other through a builder kept in
 * the draw state.
 */
#pragma once

#include "script/builtins/builtin_functions.h"

// The screen clear, shape, primitive-builder, circle-precision and pixel-reading built-ins over
// src/draw/primitives/primitives.h, and the switches of vector and skeleton drawing. The graphics registrar
// registers them in their places.
BuiltinRoutine F_DrawArrow;
BuiltinRoutine F_DrawButton;
BuiltinRoutine F_DrawCircle;
BuiltinRoutine F_DrawCircleColour;
BuiltinRoutine F_DrawClear;
BuiltinRoutine F_DrawClearAlpha;
BuiltinRoutine F_DrawEllipse;
BuiltinRoutine F_DrawEllipseColour;
BuiltinRoutine F_DrawHealthbar;
BuiltinRoutine F_DrawLine;
BuiltinRoutine F_DrawLineColour;
BuiltinRoutine F_DrawLineWidth;
BuiltinRoutine F_DrawLineWidthColour;
BuiltinRoutine F_DrawPath;
BuiltinRoutine F_DrawPoint;
BuiltinRoutine F_DrawPointColour;
BuiltinRoutine F_DrawRectangle;
// Checks its nine arguments itself, as the other routines with nine or more do.
BuiltinRoutine F_DrawRectangleColour;
BuiltinRoutine F_DrawRoundrect;
BuiltinRoutine F_DrawRoundrectExt;
BuiltinRoutine F_DrawRoundrectColour;
BuiltinRoutine F_DrawRoundrectColourExt;
BuiltinRoutine F_DrawTriangle;
BuiltinRoutine F_DrawTriangleColour;
BuiltinRoutine F_DrawPrimitiveBegin;
BuiltinRoutine F_DrawPrimitiveBeginTexture;
// Leaves the built vertices in place; only the next begin empties the builder.
BuiltinRoutine F_DrawPrimitiveEnd;
BuiltinRoutine F_DrawVertex;
BuiltinRoutine F_DrawVertexColour;
BuiltinRoutine F_DrawVertexTexture;
BuiltinRoutine F_DrawVertexTextureColour;
BuiltinRoutine F_DrawSetCirclePrecision;
BuiltinRoutine F_DrawGetCirclePrecision;
BuiltinRoutine F_DrawGetpixel;
BuiltinRoutine F_DrawGetpixelExt;
BuiltinRoutine F_DrawEnableSwfAa;
BuiltinRoutine F_DrawSetSwfAaLevel;
BuiltinRoutine F_DrawGetSwfAaLevel;
BuiltinRoutine F_DrawEnableSkeletonBlendmodes;
BuiltinRoutine F_DrawGetEnableSkeletonBlendmodes;
