/*
 * Adapts script calls to the shape, primitive and pixel functions of the draw layer: a routine
 * reads its arguments through the short readers of draw_arguments, calls one draw function and,
 * where the script expects an answer, writes it to result. Geometry, offsets and batching are left
 * to the called functions. Most routines give their argument count to the BUILTIN macro, but those
 * taking nine or more give 0 and test argc themselves before touching args. The primitive routines
 * work on one shared builder, so a script has to call begin, then the vertices, then end.
 */
#include "draw/primitives/builtins_primitives.h"

#include "draw/draw_arguments.h"
#include "draw/draw_state.h"
#include "draw/primitives/path_draw.h"
#include "draw/primitives/primitives.h"
#include "foundation/colour.h"
#include "graphics/textures/texture_pixels.h"
#include "objects/motion/path_table.h"
#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "system/window/room_draw_values.h"
#include "system/window/view_conversions.h"

using namespace draw_arguments;

namespace {

// Outline flags that scripts give as numbers count when above 0.
bool Positive(const RValue* args, int32_t i) { return ArgGetFloat(args, i) > 0.0f; }

// Used for both axes when the script gives no radii. Draw_RoundRectCore halves it, so a box at
// least 10 wide and high gets corner arcs that reach 5 pixels.
constexpr float kRoundRectRadius = 10.0f;

// The back-buffer pixel under a room position, through the mapping of the view being drawn (the
// last view's slot, usually unused, in the post-draw and GUI events of a room with views).
uint32_t PixelAt(float x, float y) {
    int32_t px = 0, py = 0;
    Window_RoomToDevice(RoomDraw_Values().viewCurrent, x, y, &px, &py);
    return GR_GetPixel(px, py);
}

} // namespace

BUILTIN(F_DrawArrow, 5) { Draw_Arrow(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
BUILTIN(F_DrawButton, 5) { Draw_Button(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)); }
BUILTIN(F_DrawCircle, 4) { Draw_Circle(F(args, 0), F(args, 1), F(args, 2), B(args, 3)); }
// The centre colour comes before the edge colour. Outlined, only the edge colour shows, because
// the strip in Draw_EllipseCore has no centre vertex.
BUILTIN(F_DrawCircleColour, 6) {
    Draw_CircleColour(F(args, 0), F(args, 1), F(args, 2), C(args, 3), C(args, 4), B(args, 5));
}
// An opaque clear whatever the draw alpha.
BUILTIN(F_DrawClear, 1) { Draw_Clear(C(args, 0) | 0xFF000000u); }
BUILTIN(F_DrawClearAlpha, 2) { Draw_ClearAlpha(C(args, 0), F(args, 1)); }
BUILTIN(F_DrawEllipse, 5) { Draw_Ellipse(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)); }
BUILTIN(F_DrawEllipseColour, 7) {
    Draw_EllipseColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4), C(args, 5), B(args, 6));
}
// The script supplies only the two end colours. The middle one that Draw_HealthBar needs is merged
// here at 0.5, halfway between them.
BUILTIN(F_DrawHealthbar, 0) {
    if (!Builtin_HasArguments(argc, 11)) return;
    const uint32_t minimum = C(args, 6), maximum = C(args, 7);
    Draw_HealthBar(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), C(args, 5), minimum,
                   Colour_Merge(minimum, maximum, 0.5f), maximum, ArgGetInt32(args, 8), B(args, 9), B(args, 10));
}
BUILTIN(F_DrawLine, 4) { Draw_Line(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
BUILTIN(F_DrawLineColour, 6) {
    Draw_LineColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4), C(args, 5));
}
BUILTIN(F_DrawLineWidth, 5) { Draw_LineWidth(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
BUILTIN(F_DrawLineWidthColour, 7) {
    Draw_LineWidthColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), C(args, 5), C(args, 6));
}
// An unknown path is reported and nothing is drawn. With the absolute flag set, the x and y
// arguments are ignored: zeros go in, so the path's points stay at their own coordinates.
BUILTIN(F_DrawPath, 4) {
    const CPath* path = Path_Find(ArgGetInt32(args, 0));
    if (path == nullptr) return ReportRuntimeError("Trying to drawn non-existing path.");
    if (B(args, 3)) return Path_Draw(*path, 0.0f, 0.0f, true);
    Path_Draw(*path, F(args, 1), F(args, 2), false);
}
BUILTIN(F_DrawPoint, 2) { Draw_Point(F(args, 0), F(args, 1)); }
BUILTIN(F_DrawPointColour, 3) { Draw_PointColour(F(args, 0), F(args, 1), C(args, 2)); }
BUILTIN(F_DrawRectangle, 5) {
    Draw_RectangleDrawColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4));
}
// Arguments 4 to 7 colour the corners clockwise from the top left.
BUILTIN(F_DrawRectangleColour, 0) {
    if (!Builtin_HasArguments(argc, 9)) return;
    Draw_Rectangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4), C(args, 5), C(args, 6), C(args, 7),
                   B(args, 8));
}
BUILTIN(F_DrawRoundrect, 5) {
    Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), kRoundRectRadius, kRoundRectRadius, B(args, 4));
}
// The outline flag goes through Positive, so 0.5 outlines and -1 fills. F_DrawTriangle reads its
// flag the same way.
BUILTIN(F_DrawRoundrectExt, 7) {
    Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Positive(args, 6));
}
BUILTIN(F_DrawRoundrectColour, 7) {
    Draw_RoundRectColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), kRoundRectRadius, kRoundRectRadius,
                         C(args, 4), C(args, 5), B(args, 6));
}
// The radii stand at 4 and 5 here, which moves the colours to 6 and 7; in F_DrawRoundrectColour
// the colours stand at 4 and 5.
BUILTIN(F_DrawRoundrectColourExt, 0) {
    if (!Builtin_HasArguments(argc, 9)) return;
    Draw_RoundRectColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6),
                         C(args, 7), B(args, 8));
}
BUILTIN(F_DrawTriangle, 7) {
    Draw_Triangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Positive(args, 6));
}
BUILTIN(F_DrawTriangleColour, 0) {
    if (!Builtin_HasArguments(argc, 10)) return;
    Draw_TriangleColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6),
                        C(args, 7), C(args, 8), B(args, 9));
}
// The -1 stands for no texture, so Draw_PrimitiveEnd falls back on the white texture.
BUILTIN(F_DrawPrimitiveBegin, 1) { Draw_PrimitiveBegin(ArgGetInt32(args, 0), -1); }
// The texture is read as a pointer or integer because it can be a frame handle, which need not fit
// the 32 bits of a texture id.
BUILTIN(F_DrawPrimitiveBeginTexture, 2) { Draw_PrimitiveBegin(ArgGetInt32(args, 0), ArgGetPtrOrInt(args, 1)); }
BUILTIN(F_DrawPrimitiveEnd, 0) { Draw_PrimitiveEnd(); }
BUILTIN(F_DrawVertex, 2) { Draw_Vertex(F(args, 0), F(args, 1)); }
// The fourth argument is this vertex's own alpha, used in place of the draw alpha.
BUILTIN(F_DrawVertexColour, 4) { Draw_VertexColour(F(args, 0), F(args, 1), C(args, 2), F(args, 3)); }
BUILTIN(F_DrawVertexTexture, 4) { Draw_VertexTexture(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
BUILTIN(F_DrawVertexTextureColour, 6) {
    Draw_VertexTextureColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4), F(args, 5));
}
BUILTIN(F_DrawSetCirclePrecision, 1) { Draw_SetCirclePrecision(ArgGetInt32(args, 0)); }
BUILTIN(F_DrawGetCirclePrecision, 0) { RValue_SetReal(result, Draw_GetCirclePrecision()); }
// Scripts see the colour without the alpha byte.
BUILTIN(F_DrawGetpixel, 2) { RValue_SetReal(result, PixelAt(F(args, 0), F(args, 1)) & 0xFFFFFFu); }
// Keeps the top byte, so a pixel of 0xFF0000FF gives 4278190335 here and 255 from F_DrawGetpixel.
// The value is unsigned and never turns negative.
BUILTIN(F_DrawGetpixelExt, 2) { RValue_SetReal(result, PixelAt(F(args, 0), F(args, 1))); }
BUILTIN(F_DrawEnableSwfAa, 1) { Draw_SetSwfAntiAlias(B(args, 0)); }
BUILTIN(F_DrawSetSwfAaLevel, 1) { Draw_SetSwfAntiAliasLevel(F(args, 0)); }
BUILTIN(F_DrawGetSwfAaLevel, 0) { RValue_SetReal(result, Draw_GetSwfAntiAliasLevel()); }
// The result is -1 whatever was set, not the former setting; F_DrawGetEnableSkeletonBlendmodes
// reads the switch back as 1 or 0.
BUILTIN(F_DrawEnableSkeletonBlendmodes, 1) {
    Draw_SetSkeletonBlendModes(B(args, 0));
    RValue_SetReal(result, -1);
}
BUILTIN(F_DrawGetEnableSkeletonBlendmodes, 0) { RValue_SetReal(result, Draw_GetSkeletonBlendModes() ? 1 : 0); }
