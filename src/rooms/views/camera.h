#pragma once

#include <cstdint>

#include "foundation/matrix.h"
#include "script/gc/object_base.h"
#include "script/values/value.h"

class CCamera;

// The collector's view of a camera whose scripts hold methods: a global root from its making until
// its camera is destroyed, marking the camera's three scripts.
class Camera_GCProxy final : public CVObjectBase {
public:
    explicit Camera_GCProxy(CCamera* camera);

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeOnGCThread(bool keepMap, DeferredReleaseList* list) override;

    CCamera* m_camera; // null once the camera is gone
};

// A camera turns a rectangle of the room into view and projection matrices. It follows a target
// (an object index, or an instance id above 99999) or runs an update script every frame.
class CCamera {
public:
    CCamera();
    ~CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    // Per frame before the draw: the update script, else following the target; then the matrices
    // when anything changed.
    void Update();
    // Rebuilds the matrices around the view's centre: orthographic, or perspective when the
    // projection carries a perspective term.
    void BuildMatrices();
    void BuildOrthographic(float cx, float cy);
    void BuildPerspective(float cx, float cy);
    // Stores the matrix and its inverse, and the view-projection product and its inverse.
    void SetViewMat(const Matrix44& view);
    void SetProjMat(const Matrix44& projection);
    void CopyView(const CCamera& source);
    // Makes the camera's view area, culling rectangle and matrices the graphics device's current
    // ones (the world matrix stays); which camera is active does not change.
    void Apply();

    // The scripts: a script index or a method; the number -1 is none. A value of another kind is
    // refused with "%s :: invalid script reference" under the built-in's name.
    void SetBeginScript(const RValue* value, const char* builtin);
    void SetEndScript(const RValue* value, const char* builtin);
    void SetUpdateScript(const RValue* value, const char* builtin);
    bool RunBeginScript() { return RunScript(&m_beginScript); }
    bool RunEndScript() { return RunScript(&m_endScript); }
    bool RunUpdateScript() { return RunScript(&m_updateScript); }

    int32_t GetID() const { return m_id; }
    void SetID(int32_t id) { m_id = id; }
    bool Is2D() const { return m_is2D; }
    bool IsDirty() const { return m_dirty; }
    const Matrix44& GetViewMat() const { return m_view; }
    const Matrix44& GetProjMat() const { return m_projection; }
    const Matrix44& GetViewProjMat() const { return m_viewProjection; }
    const Matrix44& GetInvViewProjMat() const { return m_inverseViewProjection; }

    // The scripts are released and the proxy is let go (no longer a root, camera forgotten).
    void ReleaseScripts();

    Camera_GCProxy* m_proxy = nullptr;
    Matrix44 m_projection;
    Matrix44 m_view;
    Matrix44 m_viewProjection;
    Matrix44 m_inverseProjection;
    Matrix44 m_inverseView;
    Matrix44 m_inverseViewProjection;
    float m_viewX = 0.0f, m_viewY = 0.0f, m_viewWidth = 0.0f, m_viewHeight = 0.0f;
    float m_speedX = 0.0f, m_speedY = 0.0f;
    float m_borderX = 0.0f, m_borderY = 0.0f;
    float m_angle = 0.0f;
    int32_t m_target = -1;
    int32_t m_id = -1;
    RValue m_beginScript;
    RValue m_endScript;
    RValue m_updateScript;
    bool m_is2D = true;
    bool m_dirty = false;
    bool m_roomViewClone = false;
    bool m_keepAtRoomEnd = false;

private:
    void SetScript(RValue* slot, const RValue* value, const char* builtin);
    bool RunScript(const RValue* script);
    void Follow(class CInstance* instance);
    void UpdateIs2D();
};

// Whether a value may be a script of a camera or layer: a number, int32, int64, bool or a callable
// object; otherwise "%s :: invalid script reference" is reported under the name.
bool RValue_CheckScriptRef(const RValue* value, const char* name);
