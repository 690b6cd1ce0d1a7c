// The animation-curve built-ins: curves by struct or id, channels by name or index, evaluation,
// and the objects scripts build curves from.
#include "sequences/curves/builtins_animcurve.h"

#include <cstring>

#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/curves/anim_curve_sampling.h"
#include "sequences/sequences_state.h"

namespace {

// An object value may still hold a null pointer, so the pointer is tested before m_kind is read.
// The static_casts in the callers rest on this kind test, as the cast itself checks nothing.
bool IsObjectOfKind(const RValue* value, int32_t kind) {
    return RValue_Kind(value) == KIND_OBJECT && value->obj != nullptr && value->obj->m_kind == kind;
}

// A curve argument: a struct must be a curve (any other struct gives null); anything else is read
// as an id of the curve table.
CAnimCurve* CurveArgument(const RValue* args, int32_t i) {
    if (RValue_Kind(&args[i]) == KIND_OBJECT)
        return IsObjectOfKind(&args[i], OBJECT_KIND_ANIM_CURVE) ? static_cast<CAnimCurve*>(args[i].obj) : nullptr;
    // Anything that is not an object goes through the integer reader, so the result depends on the
    // curve table and is null for an id it does not hold.
    return g_Sequences.curves.GetCurve(ArgGetInt32(args, i));
}

// The first channel whose name equals the text byte for byte, as its index; -1 when none.
int32_t ChannelIndexByName(const CAnimCurve* curve, const char* name) {
    for (size_t i = 0; i < curve->m_channels.size(); ++i) {
        const CAnimCurveChannel* channel = curve->m_channels[i];
        // Channel slots may be null and channels may have no name; both are passed over but still
        // count towards the index. With two channels of the same name the lower index wins.
        if (channel != nullptr && channel->m_name && std::strcmp(channel->m_name->c_str(), name) == 0)
            return static_cast<int32_t>(i);
    }
    return -1;
}

} // namespace

BUILTIN(F_AnimcurveCreate, 0) {
    // The failure value is stored first, so an early return leaves -1 in the result and only
    // success overwrites it.
    RValue_SetReal(result, -1);
    CAnimCurve* curve = g_Sequences.curves.CreateCurve();
    if (curve == nullptr) return ReportRuntimeError("animcurve_create() - could not create new curve");
    RValue_SetObject(result, curve);
}

BUILTIN(F_AnimcurveDestroy, 1) {
    RValue_SetReal(result, -1);
    // A captured count error goes on with the first argument.
    Builtin_HasArguments(argc, 1, 1, "animcurve_destroy() - requires a curve ID or object");
    CAnimCurve* curve = CurveArgument(args, 0);
    if (curve == nullptr) return ReportRuntimeError("animcurve_destroy() - specified curve not valid");
    // Curves that came with the package are refused before the table is touched, so they stay
    // available to the rest of the game.
    if (curve->m_fromPackage) return ReportRuntimeError("animcurve_destroy() - can't delete a curve created in the IDE");
    g_Sequences.curves.DestroyCurve(curve);
}

BUILTIN(F_AnimcurveExists, 1) {
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, 1, 1, "animcurve_exists() - requires an animcurve ID or struct")) return;
    bool exists;
    // For a struct the right kind is not enough: the table must also hold it, so a curve object
    // outside the table gives 0. The kind test comes first because the cast on its right is valid
    // only for a curve.
    if (RValue_Kind(&args[0]) == KIND_OBJECT)
        exists = IsObjectOfKind(&args[0], OBJECT_KIND_ANIM_CURVE) &&
                 g_Sequences.curves.Contains(static_cast<CAnimCurve*>(args[0].obj));
    else
        exists = g_Sequences.curves.GetCurve(ArgGetInt32(args, 0)) != nullptr;
    RValue_SetReal(result, exists ? 1 : 0);
}

BUILTIN(F_AnimcurveGet, 1) {
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, 1, 1, "animcurve_get() - requires a curve ID")) return;
    // Accepts an id or a curve struct; a struct comes back as the same object, so scripts can pass
    // either form.
    CAnimCurve* curve = CurveArgument(args, 0);
    if (curve == nullptr) return ReportRuntimeError("animcurve_get() - specified curve not valid");
    RValue_SetObject(result, curve);
}

BUILTIN(F_AnimcurveGetChannel, 2) {
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, 2, 2, "animcurve_get_channel() - wrong number of arguments")) return;
    // A wrong struct is reported here. After this test a null curve can only mean an id without a
    // curve, and that returns -1 without an error.
    if (RValue_Kind(&args[0]) == KIND_OBJECT && !IsObjectOfKind(&args[0], OBJECT_KIND_ANIM_CURVE))
        return ReportRuntimeError(
            "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
    CAnimCurve* curve = CurveArgument(args, 0);
    if (curve == nullptr) return;
    int32_t index;
    if (RValue_Kind(&args[1]) == KIND_STRING) {
        index = ChannelIndexByName(curve, ArgGetString(args, 1));
        // An unknown name is an ordinary answer and gives -1 quietly, whereas an index out of
        // range below raises an error.
        if (index < 0) return;
    } else {
        index = ArgGetInt32(args, 1);
        // With three channels the indices 0 to 2 pass, while -1 and 3 are reported; the test must
        // precede the unchecked element access below.
        if (index < 0 || index >= static_cast<int32_t>(curve->m_channels.size()))
            return ReportRuntimeError("animcurve_get_channel() - specified channel index out of range");
    }
    CAnimCurveChannel* channel = curve->m_channels[static_cast<size_t>(index)];
    // Reached with null only through a numeric index, since the search by name skips empty slots.
    if (channel == nullptr) return ReportRuntimeError("animcurve_get_channel() - specified channel is invalid");
    RValue_SetObject(result, channel);
}

BUILTIN(F_AnimcurveGetChannelIndex, 2) {
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, 2, 2, "animcurve_get_channel_index() - wrong number of arguments")) return;
    CAnimCurve* curve = CurveArgument(args, 0);
    if (curve == nullptr) return ReportRuntimeError("animcurve_get() - specified curve not valid");
    if (RValue_Kind(&args[1]) != KIND_STRING)
        return ReportRuntimeError("animcurve_get_channel() - second parameter must be channel name");
    // The search result is stored as it is, so a name that no channel has gives -1.
    RValue_SetReal(result, ChannelIndexByName(curve, ArgGetString(args, 1)));
}

BUILTIN(F_AnimcurveChannelEvaluate, 2) {
    // A failed evaluation leaves 0, unlike the lookups above, whose failure value is -1.
    RValue_SetReal(result, 0);
    if (!Builtin_HasArguments(argc, 2, 2, "animcurvechannel_evaluate() - wrong number of arguments")) return;
    if (!IsObjectOfKind(&args[0], OBJECT_KIND_ANIM_CURVE_CHANNEL))
        return ReportRuntimeError(
            "animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
    // The kind test above is what makes this cast valid; a curve passed in place of a channel has
    // already been turned away.
    auto* channel = static_cast<CAnimCurveChannel*>(args[0].obj);
    RValue_SetReal(result, AnimCurveChannel_Evaluate(channel, ArgGetFloat(args, 1)));
}

// The new channel is entered in no table here; the result value is the one place that receives it.
BUILTIN(F_AnimcurveChannelNew, 0) { RValue_SetObject(result, new CAnimCurveChannel()); }

BUILTIN(F_AnimcurvePointNew, 0) { RValue_SetObject(result, new CCurvePoint()); }
