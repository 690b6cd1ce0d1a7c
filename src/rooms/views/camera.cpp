/*
 * Turns a rectangle of the room, given by position, size and angle, into view and projection
 * matrices and hands them to the graphics device. Update runs the update script or else moves the
 * rectangle after a target, and Apply passes on the result; both rebuild the matrices first when
 * m_dirty is set. The builders store through SetViewMat and SetProjMat, which keep the inverses,
 * the product and m_is2D in step. Script slots may hold methods, which a collector-owned proxy
 * marks on the camera's behalf.
 */
#include "rooms/rooms_state.h"
#include "rooms/views/camera.h"

#include <algorithm>
#include <cmath>

#include "objects/events/event_context.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "objects/objects_hooks.h"
#include "rooms/room.h"
#include "rooms/views/camera_manager.h"
#include "script/builtins/argument_readers.h"
#include "script/calls/scripts.h"
#include "script/errors/runtime_error.h"
#include "script/gc/collector.h"
#include "script/gc/object_container.h"
#include "script/gc/root_stack.h"
#include "script/package/package_data.h"
#include "script/structs/function_object.h"
#include "script/values/conversions.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

Matrix44 Identity() {
    Matrix44 m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

// Elements lie row after row, so (3, 0) is m[12]. Translation sits in row 3, which is where Apply
// reads the view's centre.
float At(const Matrix44& m, int row, int column) { return m.m[4 * row + column]; }

CInstance* FindTarget(int32_t target) {
    if (target > 99999) {
        CInstance* instance = Instance_FindById(target);
        return instance != nullptr && Instance_IsLive(instance) ? instance : nullptr;
    }
    CObject* object = Object_Find(target);
    if (object == nullptr) return nullptr;
    // An object index stands for its first live instance; dead ones still in the list are passed
    // over.
    for (auto* node = object->m_ownInstances.First(); node != nullptr; node = node->next)
        if (Instance_IsLive(node->item)) return node->item;
    return nullptr;
}

// One axis of following: the new view start for a view at `start` of `size` with `border`.
float FollowAxis(float start, float size, float border, float position) {
    // With borders that meet or overlap, no free zone is left, so the view centres on the
    // position: size 100, border 60, position 200 gives 150.
    if (size <= 2.0f * border) return position - size / 2.0f;
    // Inside the borders the view stays put. With start 100, size 320 and border 32, position 110
    // pulls the start back to 78, and position 400 pushes it on to 112.
    if (start > position - border) return position - border;
    if (position + border > start + size) return position + border - size;
    return start;
}

float ClampToRoom(float start, float size, int32_t roomSize, bool haveRoom) {
    start = std::max(0.0f, start);
    // The far edge is applied last and so wins over zero: a 320 wide view in a 200 wide room
    // starts at -120.
    if (haveRoom && start + size > static_cast<float>(roomSize)) start = static_cast<float>(roomSize) - size;
    return start;
}

// A negative speed means no limit, while zero holds the view still. From 100 at speed 4, a wanted
// 130 becomes 104.
float LimitSpeed(float wanted, float current, float speed) {
    if (speed < 0.0f) return wanted;
    return std::clamp(wanted, current - speed, current + speed);
}

} // namespace

Camera_GCProxy::Camera_GCProxy(CCamera* camera)
    : CVObjectBase(static_cast<uint32_t>(g_Package.instanceVariableCount), KIND_UNSET), m_camera(camera) {
    GC_EnterNewObject(this, OBJECT_KIND_CONTAINER);
    GC_AddGlobalRoot(this);
}

// The base's answer decides whether the scripts are visited at all. The camera pointer is tested
// because ReleaseScripts clears it while the proxy may still await collection.
bool Camera_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount) {
    if (!CVObjectBase::Mark(bitmap, bitCount)) return false;
    if (m_camera != nullptr) {
        GC_MarkValue(&m_camera->m_beginScript);
        GC_MarkValue(&m_camera->m_endScript);
        GC_MarkValue(&m_camera->m_updateScript);
    }
    return true;
}

// The proxy deletes itself when the collector frees it, so the camera must not delete it.
void Camera_GCProxy::Free(bool keepMap) {
    FreeMembers(keepMap, nullptr);
    delete this;
}

void Camera_GCProxy::FreeOnGCThread(bool keepMap, DeferredReleaseList* list) {
    FreeMembers(keepMap, list);
    delete this;
}

// The identity projection has no perspective term, so a new camera's first BuildMatrices is
// orthographic.
CCamera::CCamera()
    : m_projection(Identity()), m_view(Identity()), m_viewProjection(Identity()), m_inverseProjection(Identity()),
      m_inverseView(Identity()), m_inverseViewProjection(Identity()), m_beginScript(RValue_Number(-1.0)),
      m_endScript(RValue_Number(-1.0)), m_updateScript(RValue_Number(-1.0)) {}

CCamera::~CCamera() { ReleaseScripts(); }

void CCamera::ReleaseScripts() {
    if (m_proxy != nullptr) {
        // Forgetting the camera comes before the proxy is let go, as the proxy can outlive it and
        // Mark would otherwise read a destroyed camera.
        m_proxy->m_camera = nullptr;
        GC_RemoveGlobalRoot(m_proxy);
        m_proxy = nullptr;
    }
    RValue_SetReal(&m_beginScript, -1.0);
    RValue_SetReal(&m_endScript, -1.0);
    RValue_SetReal(&m_updateScript, -1.0);
}

void CCamera::UpdateIs2D() {
    const Matrix44& p = m_projection;
    const Matrix44& v = m_view;
    // The camera counts as 2-D when the projection mixes no axes and has no perspective term, and
    // the view lets neither x nor y change the depth. A turn about z passes, since the view's (0,
    // 1) and (1, 0) are not tested.
    m_is2D = At(p, 0, 1) == 0.0f && At(p, 0, 2) == 0.0f && At(p, 1, 0) == 0.0f && At(p, 1, 2) == 0.0f &&
             At(p, 2, 0) == 0.0f && At(p, 2, 1) == 0.0f && At(p, 2, 3) == 0.0f && At(v, 0, 2) == 0.0f &&
             At(v, 1, 2) == 0.0f;
}

void CCamera::SetViewMat(const Matrix44& view) {
    m_view = view;
    Matrix_Invert(&m_inverseView, &m_view);
    // The product is view first, then projection, and its inverse needs the new product, so this
    // order must stay.
    Matrix_Multiply(&m_viewProjection, &m_view, &m_projection);
    Matrix_Invert(&m_inverseViewProjection, &m_viewProjection);
    UpdateIs2D();
}

void CCamera::SetProjMat(const Matrix44& projection) {
    m_projection = projection;
    Matrix_Invert(&m_inverseProjection, &m_projection);
    Matrix_Multiply(&m_viewProjection, &m_view, &m_projection);
    Matrix_Invert(&m_inverseViewProjection, &m_viewProjection);
    UpdateIs2D();
}

void CCamera::BuildOrthographic(float cx, float cy) {
    const float a = -m_angle * kDegreesToRadians;
    // The angle turns the up vector instead of the eye: 0 degrees gives (0, 1, 0) and 90 degrees
    // gives (-1, 0, 0).
    const Vector3 eye{cx, cy, -16000.0f}, at{cx, cy, 0.0f}, up{std::sin(a), std::cos(a), 0.0f};
    Matrix44 view, projection;
    Matrix_LookAt(&view, &eye, &at, &up);
    // From an eye at z -16000, the depth range 0 to 32000 covers room depths from -16000 to 16000.
    Matrix_Ortho(&projection, m_viewWidth, m_viewHeight, 0.0f, 32000.0f);
    SetViewMat(view);
    SetProjMat(projection);
    m_dirty = false;
}

void CCamera::BuildPerspective(float cx, float cy) {
    const float a = -m_angle * kDegreesToRadians;
    // The eye stands one view width from the plane z = 0, so a wider view moves it further back.
    const Vector3 eye{cx, cy, -m_viewWidth}, at{cx, cy, 0.0f}, up{std::sin(a), std::cos(a), 0.0f};
    Matrix44 view, projection;
    Matrix_LookAt(&view, &eye, &at, &up);
    // A zero width leaves the identity, as every builder does for an empty size.
    const float height = m_viewWidth != 0.0f ? -m_viewHeight / m_viewWidth : 0.0f;
    // Only the proportions go into the projection: a 320 by 180 view gives width 1 and height
    // -0.5625.
    Matrix_Perspective(&projection, 1.0f, height, 1.0f, 32000.0f);
    SetViewMat(view);
    SetProjMat(projection);
    m_dirty = false;
}

void CCamera::BuildMatrices() {
    const float cx = m_viewX + m_viewWidth / 2.0f;
    const float cy = m_viewY + m_viewHeight / 2.0f;
    // The present projection picks the builder, so a camera once given a perspective matrix stays
    // in perspective through later rebuilds.
    if (At(m_projection, 2, 3) == 0.0f)
        BuildOrthographic(cx, cy);
    else
        BuildPerspective(cx, cy);
}

// The derived matrices are copied as they are, not computed again. The id, target, borders, speeds
// and scripts of this camera stay its own.
void CCamera::CopyView(const CCamera& source) {
    m_projection = source.m_projection;
    m_view = source.m_view;
    m_viewProjection = source.m_viewProjection;
    m_inverseProjection = source.m_inverseProjection;
    m_inverseView = source.m_inverseView;
    m_inverseViewProjection = source.m_inverseViewProjection;
    m_viewX = source.m_viewX;
    m_viewY = source.m_viewY;
    m_viewWidth = source.m_viewWidth;
    m_viewHeight = source.m_viewHeight;
    m_angle = source.m_angle;
}

void CCamera::Follow(CInstance* p) {
    // Whole positions keep the view from shifting by fractions of a pixel as the instance moves:
    // 400.7 counts as 400.
    const float px = std::floor(p->i_x);
    const float py = std::floor(p->i_y);
    float nx = FollowAxis(m_viewX, m_viewWidth, m_borderX, px);
    float ny = FollowAxis(m_viewY, m_viewHeight, m_borderY, py);
    const bool haveRoom = Room_Current() != nullptr;
    nx = ClampToRoom(nx, m_viewWidth, haveRoom ? Room_Current()->m_width : 0, haveRoom);
    ny = ClampToRoom(ny, m_viewHeight, haveRoom ? Room_Current()->m_height : 0, haveRoom);
    // The speed limit comes after the room clamp and has the last word, so a view outside the room
    // comes back by at most one speed step per call.
    nx = LimitSpeed(nx, m_viewX, m_speedX);
    ny = LimitSpeed(ny, m_viewY, m_speedY);
    m_viewX = nx;
    m_viewY = ny;
    const float cx = nx + m_viewWidth / 2.0f;
    const float cy = ny + m_viewHeight / 2.0f;
    if (At(m_projection, 2, 3) == 0.0f)
        BuildOrthographic(cx, cy);
    else
        BuildPerspective(cx, cy);
}

void CCamera::Apply() {
    const GraphicsViewAccess* graphics = ObjectsHooks_Get().graphicsView;
    // A pending rebuild happens even without a graphics device, so the matrices are current either
    // way.
    if (m_dirty) BuildMatrices();
    if (graphics == nullptr) return;
    if (At(m_projection, 2, 3) == 0.0f) {
        // The view area comes back out of the matrices: the inverse view-projection's first two
        // rows span it, the inverse view's translation is its centre.
        const float* r0 = m_inverseViewProjection.m;
        const float* r1 = m_inverseViewProjection.m + 4;
        const float length0 = std::sqrt(r0[0] * r0[0] + r0[1] * r0[1] + r0[2] * r0[2]);
        const float length1 = std::sqrt(r1[0] * r1[0] + r1[1] * r1[1] + r1[2] * r1[2]);
        // Clip space runs from -1 to 1, so each row is half an extent long: a length of 320 means
        // a width of 640.
        const float w = 2.0f * length0, h = 2.0f * length1;
        const float cx = At(m_inverseView, 3, 0), cy = At(m_inverseView, 3, 1);
        // The clamp keeps rounding from pushing the cosine past 1, where acos gives NaN, and the
        // length test avoids a division by zero.
        float angle = length1 > 0.0f ? std::acos(std::clamp(r1[1] / length1, -1.0f, 1.0f)) : 0.0f;
        // acos covers only 0 to 180 degrees; the sign of x picks the other half. A row pointing
        // along (-1, 0) gives 90 and becomes 270.
        if (r1[0] < 0.0f) angle = 2.0f * 3.14159265f - angle;
        graphics->setViewArea(cx - w / 2, cy - h / 2, w, h, angle * 180.0f / 3.14159265f);
    } else if (Room_Current() != nullptr) {
        // A perspective view has no single rectangle, so the whole room is given as the area.
        graphics->setViewArea(0, 0, static_cast<float>(Room_Current()->m_width), static_cast<float>(Room_Current()->m_height), 0);
    } else {
        graphics->setViewArea(0, 0, 1, 1, 0);
    }
    // The flip is made on a copy, so the camera's own projection stays the same whatever the
    // target is.
    Matrix44 projection = m_projection;
    if (graphics->surfaceIsTarget != nullptr && graphics->surfaceIsTarget()) {
        // Times diag(1, -1, 1, 1): y turns over for a surface's rows.
        for (int row = 0; row < 4; ++row) projection.m[4 * row + 1] = -projection.m[4 * row + 1];
    }
    graphics->setMatrices(nullptr, &m_view, &projection);
}

void CCamera::Update() {
    // A script that ran replaces following for this frame, even when it left the view alone.
    if (!RunUpdateScript() && m_target >= 0) {
        if (CInstance* instance = FindTarget(m_target)) Follow(instance);
    }
    // Follow has already rebuilt the matrices and cleared the flag; this serves changes made by
    // the script or from elsewhere.
    if (m_dirty) BuildMatrices();
}

bool CCamera::RunScript(const RValue* script) {
    const int32_t savedObject = CurrentEvent.object;
    // While the script runs, the current event's object is this camera's id; both ways out put the
    // saved value back.
    CurrentEvent.object = m_id;
    CInstance* self = g_Rooms.cameras.m_scriptInstance;
    RValue result;
    RValue_InitUndefined(&result);
    bool ran = false;
    try {
        if (RValue_Kind(script) == KIND_OBJECT) {
            CallIfScriptRef(self, &result, script, 0, nullptr);
            ran = true;
        } else {
            const int32_t index = ArgGetInt32(script, 0);
            if (index != -1) {
                // An index other than -1 counts as run even without a script instance, so Update
                // does not fall back to following.
                if (self != nullptr) Script_Execute(index, self, self, 0, &result, nullptr);
                ran = true;
            }
        }
    } catch (...) {
        // The same restoring is needed before the error travels on, or later code would see the
        // camera's id as the event's object.
        CurrentEvent.object = savedObject;
        RValue_SetUndefined(&result);
        throw;
    }
    CurrentEvent.object = savedObject;
    RValue_SetUndefined(&result);
    return ran;
}

bool RValue_CheckScriptRef(const RValue* value, const char* name) {
    switch (RValue_Kind(value)) {
    // Only the kind is checked, not the index, so -1 for no script passes as well.
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
        return true;
    case KIND_OBJECT:
        if (JS_IsCallable(value)) return true;
        break;
    default:
        break;
    }
    ReportRuntimeError("%s :: invalid script reference", name);
    return false;
}

void CCamera::SetScript(RValue* slot, const RValue* value, const char* builtin) {
    if (!RValue_CheckScriptRef(value, builtin)) return;
    // Plain numbers need no marking, so the proxy is made only for the first method. It then stays
    // until ReleaseScripts, even if every slot goes back to a number.
    if (RValue_Kind(value) == KIND_OBJECT && m_proxy == nullptr) m_proxy = new Camera_GCProxy(this);
    if (m_proxy != nullptr) {
        // The proxy is held on the root stack while the slot it marks changes.
        const GCRootScope root(m_proxy);
        RValue_Assign(slot, value);
    } else {
        RValue_Assign(slot, value);
    }
}

void CCamera::SetBeginScript(const RValue* value, const char* builtin) { SetScript(&m_beginScript, value, builtin); }
void CCamera::SetEndScript(const RValue* value, const char* builtin) { SetScript(&m_endScript, value, builtin); }
void CCamera::SetUpdateScript(const RValue* value, const char* builtin) { SetScript(&m_updateScript, value, builtin); }
