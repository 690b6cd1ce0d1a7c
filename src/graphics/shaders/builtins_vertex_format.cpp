/*
 * Lets scripts describe a vertex layout by adding elements between vertex_format_begin and
 * vertex_format_end. The vertex format code holds the one format under construction, so begin
 * fails while another is open, and the adds and end fail when none is. The named adds choose a
 * fixed type and usage, vertex_format_add_custom takes both from the script, and all of them go
 * through AddElement.
 */
#include "graphics/shaders/builtins_vertex_format.h"

#include "graphics/shaders/vertex_format.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"

namespace {

// The adds report under one name for both spellings.
void AddElement(const char* name, int32_t type, int32_t usage) {
    bool tooMany;
    // A refusal has two causes, a full format or none begun, and tooMany tells them apart. It is
    // read only after a refusal.
    if (!VertexFormat_CanAdd(&tooMany)) {
        if (tooMany) return ReportRuntimeError("%s(): Too many elements", name);
        return ReportRuntimeError("%s(): haven't started a new format.", name);
    }
    VertexFormat_Add(type, usage);
}

BUILTIN(F_VertexFormatBegin, 0) {
    // The answer is -1 on success too: a script gets its format from vertex_format_end, not from
    // here.
    RValue_SetReal(result, -1);
    if (argc != 0) return ReportRuntimeError("vertex_format_begin(): Illegal argument count");
    if (!VertexFormat_Begin())
        return ReportRuntimeError("vertex_format_begin(): Can't start a new format, still creating another one.");
}

BUILTIN(F_VertexFormatEnd, 0) {
    if (!VertexFormat_Building())
        return ReportRuntimeError("vertex_format_end(): Can't end format, you haven't started one yet.");
    RValue_SetReal(result, VertexFormat_End());
}

BUILTIN(F_VertexFormatDelete, 1) { VertexFormat_Delete(ArgGetUInt32(args, 0)); }
BUILTIN(F_VertexFormatAddPosition, 0) { AddElement("vertex_format_add_position", kVertexTypeFloat2, kVertexUsagePosition); }
BUILTIN(F_VertexFormatAddPosition3D, 0) {
    AddElement("vertex_format_add_position_3d", kVertexTypeFloat3, kVertexUsagePosition);
}
BUILTIN(F_VertexFormatAddColour, 0) { AddElement("vertex_format_add_colour", kVertexTypeColour, kVertexUsageColour); }
BUILTIN(F_VertexFormatAddNormal, 0) { AddElement("vertex_format_add_normal", kVertexTypeFloat3, kVertexUsageNormal); }
BUILTIN(F_VertexFormatAddTexcoord, 0) {
    AddElement("vertex_format_add_textcoord", kVertexTypeFloat2, kVertexUsageTexcoord);
}

BUILTIN(F_VertexFormatAddCustom, 2) {
    const int32_t type = ArgGetInt32(args, 0);
    const int32_t usage = ArgGetInt32(args, 1);
    // Both bounds are inclusive, here and for the usage below. A type or usage added outside them
    // is refused until the bounds are moved.
    if (type < kVertexTypeFloat1 || type > kVertexTypeUByte4)
        return ReportRuntimeError("vertex_format_add_custom(): illegal types");
    if (usage < kVertexUsagePosition || usage > kVertexUsageLast)
        return ReportRuntimeError("vertex_format_add_custom(): illegal usage");
    AddElement("vertex_format_add_custom", type, usage);
}

// The colour and texture coordinate adds are registered under two spellings each, and both
// spellings run the same routine.
constexpr BuiltinRow kVertexFormatBuiltins[] = {
    {"vertex_format_begin", F_VertexFormatBegin, 0},
    {"vertex_format_end", F_VertexFormatEnd, 0},
    {"vertex_format_delete", F_VertexFormatDelete, 1},
    {"vertex_format_add_position", F_VertexFormatAddPosition, 0},
    {"vertex_format_add_position_3d", F_VertexFormatAddPosition3D, 0},
    {"vertex_format_add_colour", F_VertexFormatAddColour, 0},
    {"vertex_format_add_color", F_VertexFormatAddColour, 0},
    {"vertex_format_add_normal", F_VertexFormatAddNormal, 0},
    {"vertex_format_add_textcoord", F_VertexFormatAddTexcoord, 0},
    {"vertex_format_add_texcoord", F_VertexFormatAddTexcoord, 0},
    {"vertex_format_add_custom", F_VertexFormatAddCustom, 2},
};

} // namespace

std::span<const BuiltinRow> VertexFormatBuiltins() { return kVertexFormatBuiltins; }
