// The camera and view built-ins. Each camera built-in answers -1 unless it says otherwise, checks
// its own argument count first, and ends quietly with -1 for an id that names no camera.
#include <cstdint>

#include "objects/objects_hooks.h"
#include "rooms/layers/builtins_layer_support.h"
#include "rooms/rooms_registrars.h"
#include "rooms/rooms_state.h"
#include "rooms/views/camera.h"
#include "rooms/views/views.h"
#include "script/builtins/argument_count.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_array.h"

namespace {

constexpr const char* kWrongCount = "%s() - wrong number of arguments";

// The count check and the camera of the first argument; null when either fails.
CCamera* CameraCall(RValue* result, int32_t argc, const RValue* args, int32_t count) {
    // The -1 is set before any check, so built-ins that only change a camera answer -1 on success
    // as well.
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, count, count, kWrongCount)) return nullptr;
    // An unknown id gives null without a message. The argument is read only after the count check
    // has shown that it is there.
    return g_Rooms.cameras.GetCamera(ArgGetInt32(args, 0));
}

// Stray arguments are refused before a camera is made, so a wrong call leaves no camera behind.
BUILTIN(F_CameraCreate, 0) {
    RValue_SetReal(result, -1);
    if (!Builtin_HasArguments(argc, 0, 0, "%s() - doesn't take any arguments")) return;
    RValue_SetReal(result, g_Rooms.cameras.CreateCamera()->GetID());
}

BUILTIN(F_CameraCreateView, 4) {
    RValue_SetReal(result, -1);
    // Four arguments are required, with no upper limit. Those from the fifth to the tenth are
    // optional, and later ones are ignored.
    if (!Builtin_HasArguments(argc, 4, kAnyArgumentCount, "%s() - must have at least 4 arguments")) return;
    CCamera* camera = g_Rooms.cameras.CreateCamera();
    camera->m_viewX = ArgGetFloat(args, 0);
    camera->m_viewY = ArgGetFloat(args, 1);
    camera->m_viewWidth = ArgGetFloat(args, 2);
    camera->m_viewHeight = ArgGetFloat(args, 3);
    // Each optional argument is tested by its own position, so a call may stop after any of them:
    // with six arguments, angle and target are taken, the speeds become -1 and the borders 0.
    camera->m_angle = argc > 4 ? ArgGetFloat(args, 4) : 0.0f;
    camera->m_target = argc > 5 ? ArgGetInt32(args, 5) : -1;
    camera->m_speedX = argc > 6 ? ArgGetFloat(args, 6) : -1.0f;
    camera->m_speedY = argc > 7 ? ArgGetFloat(args, 7) : -1.0f;
    camera->m_borderX = argc > 8 ? ArgGetFloat(args, 8) : 0.0f;
    camera->m_borderY = argc > 9 ? ArgGetFloat(args, 9) : 0.0f;
    // The matrices are built at once, after the fields are set. The view is given by its corner
    // but built around its centre: x 100 and width 640 put the centre at 420.
    camera->BuildOrthographic(camera->m_viewX + camera->m_viewWidth / 2.0f,
                              camera->m_viewY + camera->m_viewHeight / 2.0f);
    RValue_SetReal(result, camera->GetID());
}

BUILTIN(F_CameraDestroy, 1) {
    CCamera* camera = CameraCall(result, argc, args, 1);
    if (camera == nullptr) return;
    // The active camera is held as a pointer, so it is cleared before the camera goes; otherwise
    // it would still point at the destroyed one. The default camera is held as an id and needs no
    // such step.
    if (g_Rooms.cameras.m_active == camera) g_Rooms.cameras.m_active = nullptr;
    g_Rooms.cameras.DestroyCamera(camera->GetID());
}

BUILTIN(F_CameraGetActive, 0) {
    // No camera may be active, for instance after the active one was destroyed. The answer is then
    // -1.
    const CCamera* active = g_Rooms.cameras.GetActiveCamera();
    RValue_SetReal(result, active != nullptr ? active->GetID() : -1);
}

BUILTIN(F_CameraGetDefault, 0) {
    // The stored id may name a camera that has since been destroyed, so it is looked up again
    // before it is answered.
    const int32_t id = g_Rooms.cameras.m_defaultCamera;
    RValue_SetReal(result, g_Rooms.cameras.GetCamera(id) != nullptr ? id : -1);
}

BUILTIN(F_CameraSetDefault, 1) {
    const int32_t id = ArgGetInt32(args, 0);
    // An id that names no camera leaves the present default in place, without a message.
    if (g_Rooms.cameras.GetCamera(id) != nullptr) g_Rooms.cameras.m_defaultCamera = id;
}

// The 16 entries of the array argument, read as floats; false (reported) for anything else.
bool MatrixArgument(const RValue* value, Matrix44* out) {
    // The kind is tested first, because the array pointer means something only for an array value.
    // An array value without data is refused too.
    if (RValue_Kind(value) != KIND_ARRAY || value->arr == nullptr) {
        ReportRuntimeError("%s() - array invalid (has it been created properly?)", CurrentBuiltinName);
        return false;
    }
    // The length must be exactly 16. A longer array is refused and not cut short.
    if (value->arr->m_length != 16) {
        ReportRuntimeError("%s() - must be 16 entries in array", CurrentBuiltinName);
        return false;
    }
    // The items are script values like an argument list, so the argument reader serves here with
    // the entry number as its position.
    for (int32_t i = 0; i < 16; ++i) out->m[i] = ArgGetFloat(value->arr->m_items, i);
    return true;
}

template <bool View>
void SetMatrix(RValue* result, int32_t argc, const RValue* args) {
    // The matrix stays unset until MatrixArgument succeeds, so both checks must pass before it is
    // used. On failure the camera keeps the matrices it had.
    CCamera* camera = CameraCall(result, argc, args, 2);
    Matrix44 matrix;
    if (camera == nullptr || !MatrixArgument(&args[1], &matrix)) return;
    // A pending rebuild is settled before the new matrix goes in, since rebuilding afterwards
    // would replace what the script has just set. It also brings the other matrix up to date.
    if (camera->IsDirty()) camera->BuildMatrices();
    if (View)
        camera->SetViewMat(matrix);
    else
        camera->SetProjMat(matrix);
}

BUILTIN(F_CameraSetViewMat, 2) { SetMatrix<true>(result, argc, args); }
BUILTIN(F_CameraSetProjMat, 2) { SetMatrix<false>(result, argc, args); }

// While a surface is the render target the projection is answered as the camera hands it to the
// device: turned over in y for the surface's rows.
template <bool View>
void GetMatrix(RValue* result, int32_t argc, const RValue* args) {
    CCamera* camera = CameraCall(result, argc, args, 1);
    if (camera == nullptr) return;
    // Setters such as camera_set_view_pos only mark the camera, so the matrices are rebuilt here
    // before they are read.
    if (camera->IsDirty()) camera->BuildMatrices();
    // This is a copy: the sign change below affects the answer and leaves the camera's own matrix
    // alone.
    Matrix44 matrix = View ? camera->GetViewMat() : camera->GetProjMat();
    const GraphicsViewAccess* graphics = ObjectsHooks_Get().graphicsView;
    // Entries 1, 5, 9 and 13 change sign, the second of each group of four. Without the graphics
    // hooks the projection is answered as stored, and the view matrix is never turned over.
    if (!View && graphics != nullptr && graphics->surfaceIsTarget != nullptr && graphics->surfaceIsTarget())
        for (int32_t row = 0; row < 4; ++row) matrix.m[4 * row + 1] = -matrix.m[4 * row + 1];
    // The floats are widened to doubles, the form in which the array helper takes its numbers.
    double entries[16];
    for (int32_t i = 0; i < 16; ++i) entries[i] = matrix.m[i];
    LayerBuiltin_RealsArray(result, entries, 16);
}

BUILTIN(F_CameraGetViewMat, 1) { GetMatrix<true>(result, argc, args); }
BUILTIN(F_CameraGetProjMat, 1) { GetMatrix<false>(result, argc, args); }

// The script value is passed on by address, together with the name of the built-in, and is not
// checked here. The begin and end setters work the same way.
BUILTIN(F_CameraSetUpdateScript, 2) {
    if (CCamera* camera = CameraCall(result, argc, args, 2)) camera->SetUpdateScript(&args[1], "camera_set_update_script");
}
BUILTIN(F_CameraSetBeginScript, 2) {
    if (CCamera* camera = CameraCall(result, argc, args, 2)) camera->SetBeginScript(&args[1], "camera_set_begin_script");
}
BUILTIN(F_CameraSetEndScript, 2) {
    if (CCamera* camera = CameraCall(result, argc, args, 2)) camera->SetEndScript(&args[1], "camera_set_end_script");
}
// Replaces the -1 with the script value the camera holds. The begin and end getters do the same
// with their own fields.
BUILTIN(F_CameraGetUpdateScript, 1) {
    if (CCamera* camera = CameraCall(result, argc, args, 1)) RValue_Assign(result, &camera->m_updateScript);
}
BUILTIN(F_CameraGetBeginScript, 1) {
    if (CCamera* camera = CameraCall(result, argc, args, 1)) RValue_Assign(result, &camera->m_beginScript);
}
BUILTIN(F_CameraGetEndScript, 1) {
    if (CCamera* camera = CameraCall(result, argc, args, 1)) RValue_Assign(result, &camera->m_endScript);
}

// A pair of view parameters; the view's rectangle and angle mark the matrices for a rebuild.
template <float CCamera::*First, float CCamera::*Second, bool MarksDirty>
void SetPair(RValue* result, int32_t argc, const RValue* args) {
    // The three arguments are the camera id and the two values. Both fields are written together,
    // so a failed check leaves the pair as it was.
    CCamera* camera = CameraCall(result, argc, args, 3);
    if (camera == nullptr) return;
    camera->*First = ArgGetFloat(args, 1);
    camera->*Second = ArgGetFloat(args, 2);
    // Only marks the camera. Several changes in a row therefore cost one rebuild, made when the
    // matrices are next needed.
    if (MarksDirty) camera->m_dirty = true;
}

BUILTIN(F_CameraSetViewPos, 3) { SetPair<&CCamera::m_viewX, &CCamera::m_viewY, true>(result, argc, args); }
BUILTIN(F_CameraSetViewSize, 3) { SetPair<&CCamera::m_viewWidth, &CCamera::m_viewHeight, true>(result, argc, args); }
// Speed and border do not mark the matrices, so changing them causes no rebuild.
BUILTIN(F_CameraSetViewSpeed, 3) { SetPair<&CCamera::m_speedX, &CCamera::m_speedY, false>(result, argc, args); }
BUILTIN(F_CameraSetViewBorder, 3) { SetPair<&CCamera::m_borderX, &CCamera::m_borderY, false>(result, argc, args); }

BUILTIN(F_CameraSetViewAngle, 2) {
    CCamera* camera = CameraCall(result, argc, args, 2);
    if (camera == nullptr) return;
    camera->m_angle = ArgGetFloat(args, 1);
    // The angle is part of the view, so matrices built earlier no longer match it.
    camera->m_dirty = true;
}

BUILTIN(F_CameraSetViewTarget, 2) {
    // The target is stored without checking that it names anything, and the matrices are not
    // marked.
    if (CCamera* camera = CameraCall(result, argc, args, 2)) camera->m_target = ArgGetInt32(args, 1);
}

// The field is a template argument, so each getter below is one line. It accepts float members
// only, which is why the target has a getter of its own.
template <float CCamera::*Field>
void GetField(RValue* result, int32_t argc, const RValue* args) {
    if (CCamera* camera = CameraCall(result, argc, args, 1)) RValue_SetReal(result, camera->*Field);
}

BUILTIN(F_CameraGetViewX, 1) { GetField<&CCamera::m_viewX>(result, argc, args); }
BUILTIN(F_CameraGetViewY, 1) { GetField<&CCamera::m_viewY>(result, argc, args); }
BUILTIN(F_CameraGetViewWidth, 1) { GetField<&CCamera::m_viewWidth>(result, argc, args); }
BUILTIN(F_CameraGetViewHeight, 1) { GetField<&CCamera::m_viewHeight>(result, argc, args); }
BUILTIN(F_CameraGetViewSpeedX, 1) { GetField<&CCamera::m_speedX>(result, argc, args); }
BUILTIN(F_CameraGetViewSpeedY, 1) { GetField<&CCamera::m_speedY>(result, argc, args); }
BUILTIN(F_CameraGetViewBorderX, 1) { GetField<&CCamera::m_borderX>(result, argc, args); }
BUILTIN(F_CameraGetViewBorderY, 1) { GetField<&CCamera::m_borderY>(result, argc, args); }
BUILTIN(F_CameraGetViewAngle, 1) { GetField<&CCamera::m_angle>(result, argc, args); }

BUILTIN(F_CameraGetViewTarget, 1) {
    if (CCamera* camera = CameraCall(result, argc, args, 1)) RValue_SetReal(result, camera->m_target);
}

// The view built-ins hand their arguments straight to the view functions: there is no count check
// here, and the view index is not tested either.
BUILTIN(F_ViewGetCamera, 1) { RValue_SetReal(result, View_GetCamera(ArgGetInt32(args, 0))); }
// The new value is passed as a real number, so any conversion is left to the view function. The
// result is not written by the setters.
BUILTIN(F_ViewSetCamera, 2) { View_SetCamera(ArgGetInt32(args, 0), ArgGetReal(args, 1)); }
BUILTIN(F_ViewGetVisible, 1) { RValue_SetReal(result, View_GetVisible(ArgGetInt32(args, 0))); }
BUILTIN(F_ViewSetVisible, 2) { View_SetVisible(ArgGetInt32(args, 0), ArgGetReal(args, 1)); }
// One pair of functions serves all four sides of the port, and the ViewPort value picks the side.
BUILTIN(F_ViewGetXport, 1) { RValue_SetReal(result, View_GetPort(ArgGetInt32(args, 0), ViewPort::X)); }
BUILTIN(F_ViewSetXport, 2) { View_SetPort(ArgGetInt32(args, 0), ViewPort::X, ArgGetReal(args, 1)); }
BUILTIN(F_ViewGetYport, 1) { RValue_SetReal(result, View_GetPort(ArgGetInt32(args, 0), ViewPort::Y)); }
BUILTIN(F_ViewSetYport, 2) { View_SetPort(ArgGetInt32(args, 0), ViewPort::Y, ArgGetReal(args, 1)); }
BUILTIN(F_ViewGetWport, 1) { RValue_SetReal(result, View_GetPort(ArgGetInt32(args, 0), ViewPort::Width)); }
BUILTIN(F_ViewSetWport, 2) { View_SetPort(ArgGetInt32(args, 0), ViewPort::Width, ArgGetReal(args, 1)); }
BUILTIN(F_ViewGetHport, 1) { RValue_SetReal(result, View_GetPort(ArgGetInt32(args, 0), ViewPort::Height)); }
BUILTIN(F_ViewSetHport, 2) { View_SetPort(ArgGetInt32(args, 0), ViewPort::Height, ArgGetReal(args, 1)); }
BUILTIN(F_ViewGetSurfaceId, 1) { RValue_SetReal(result, View_GetSurface(ArgGetInt32(args, 0))); }
BUILTIN(F_ViewSetSurfaceId, 2) { View_SetSurface(ArgGetInt32(args, 0), ArgGetReal(args, 1)); }

BUILTIN(F_CameraApply, 1) {
    // The answer stays -1 even when the camera was applied.
    if (CCamera* camera = CameraCall(result, argc, args, 1)) camera->Apply();
}

// The last column is the registered count. For camera_create_view it is the required minimum of 4,
// although the routine reads up to ten arguments.
constexpr BuiltinRow kCameraBuiltins[] = {
    {"camera_create", F_CameraCreate, 0},
    {"camera_create_view", F_CameraCreateView, 4},
    {"camera_destroy", F_CameraDestroy, 1},
    {"camera_apply", F_CameraApply, 1},
    {"camera_get_active", F_CameraGetActive, 0},
    {"camera_get_default", F_CameraGetDefault, 0},
    {"camera_set_default", F_CameraSetDefault, 1},
    {"camera_set_view_mat", F_CameraSetViewMat, 2},
    {"camera_set_proj_mat", F_CameraSetProjMat, 2},
    {"camera_get_view_mat", F_CameraGetViewMat, 1},
    {"camera_get_proj_mat", F_CameraGetProjMat, 1},
    {"camera_set_update_script", F_CameraSetUpdateScript, 2},
    {"camera_set_begin_script", F_CameraSetBeginScript, 2},
    {"camera_set_end_script", F_CameraSetEndScript, 2},
    {"camera_get_update_script", F_CameraGetUpdateScript, 1},
    {"camera_get_begin_script", F_CameraGetBeginScript, 1},
    {"camera_get_end_script", F_CameraGetEndScript, 1},
    {"camera_set_view_pos", F_CameraSetViewPos, 3},
    {"camera_set_view_size", F_CameraSetViewSize, 3},
    {"camera_set_view_speed", F_CameraSetViewSpeed, 3},
    {"camera_set_view_border", F_CameraSetViewBorder, 3},
    {"camera_set_view_angle", F_CameraSetViewAngle, 2},
    {"camera_set_view_target", F_CameraSetViewTarget, 2},
    {"camera_get_view_x", F_CameraGetViewX, 1},
    {"camera_get_view_y", F_CameraGetViewY, 1},
    {"camera_get_view_width", F_CameraGetViewWidth, 1},
    {"camera_get_view_height", F_CameraGetViewHeight, 1},
    {"camera_get_view_speed_x", F_CameraGetViewSpeedX, 1},
    {"camera_get_view_speed_y", F_CameraGetViewSpeedY, 1},
    {"camera_get_view_border_x", F_CameraGetViewBorderX, 1},
    {"camera_get_view_border_y", F_CameraGetViewBorderY, 1},
    {"camera_get_view_angle", F_CameraGetViewAngle, 1},
    {"camera_get_view_target", F_CameraGetViewTarget, 1},
    {"view_get_camera", F_ViewGetCamera, 1},
    {"view_set_camera", F_ViewSetCamera, 2},
    {"view_get_visible", F_ViewGetVisible, 1},
    {"view_set_visible", F_ViewSetVisible, 2},
    {"view_get_xport", F_ViewGetXport, 1},
    {"view_set_xport", F_ViewSetXport, 2},
    {"view_get_yport", F_ViewGetYport, 1},
    {"view_set_yport", F_ViewSetYport, 2},
    {"view_get_wport", F_ViewGetWport, 1},
    {"view_set_wport", F_ViewSetWport, 2},
    {"view_get_hport", F_ViewGetHport, 1},
    {"view_set_hport", F_ViewSetHport, 2},
    {"view_get_surface_id", F_ViewGetSurfaceId, 1},
    {"view_set_surface_id", F_ViewSetSurfaceId, 2},
};

} // namespace

// Hands over the whole table in one call. The rows have static storage and stay valid afterwards.
void RegisterCameraFunctions() { Function_AddTable(kCameraBuiltins); }
