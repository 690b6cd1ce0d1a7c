/*
 * Saves the camera table and brings it back in two stages, so that a save that fails halfway
 * leaves the live cameras as they were. Save writes each slot in table order; ReadSaved builds new
 * cameras in a separate staged list from the same sequence of fields. The caller then hands that
 * list either to RestoreSaved, which replaces the live cameras with it, or to DropSaved, which
 * deletes it.
 */
#include "objects/saves/save_record.h"
#include "rooms/views/camera.h"
#include "rooms/views/camera_manager.h"

namespace {

// A script as the save keeps it: -1 for a method, else its number.
int32_t ScriptNumber(const RValue* value) {
    switch (RValue_Kind(value)) {
    case KIND_NUMBER:
    case KIND_BOOL: return static_cast<int32_t>(value->real);
    case KIND_INT32: return value->i32;
    case KIND_INT64: return static_cast<int32_t>(value->i64);
    default: return -1;
    }
}

// The order here and in the next two tables is part of the save's layout: Save and ReadSaved both
// walk them, so a moved or added entry changes how existing saves are read.
Matrix44 CCamera::*const kMatrices[] = {&CCamera::m_projection,        &CCamera::m_view,
                                        &CCamera::m_viewProjection,    &CCamera::m_inverseProjection,
                                        &CCamera::m_inverseView,       &CCamera::m_inverseViewProjection};

float CCamera::*const kValues[] = {&CCamera::m_viewX,  &CCamera::m_viewY,   &CCamera::m_viewWidth,
                                   &CCamera::m_viewHeight, &CCamera::m_speedX, &CCamera::m_speedY,
                                   &CCamera::m_borderX, &CCamera::m_borderY, &CCamera::m_angle};

RValue CCamera::*const kScripts[] = {&CCamera::m_beginScript, &CCamera::m_endScript, &CCamera::m_updateScript};

} // namespace

void CCameraManager::Save(SaveWriter& out) const {
    // Counts empty slots too, since a camera's slot must equal its id on reading.
    out.S32(static_cast<int32_t>(m_table.size()));
    for (const CCamera* camera : m_table) {
        out.Flag(camera != nullptr);
        if (camera == nullptr) continue;
        out.S32(camera->m_id);
        for (Matrix44 CCamera::*matrix : kMatrices)
            for (float f : (camera->*matrix).m) out.F32(f);
        for (float CCamera::*value : kValues) out.F32(camera->*value);
        out.S32(camera->m_target);
        for (RValue CCamera::*script : kScripts) out.S32(ScriptNumber(&(camera->*script)));
        out.Flag(camera->m_is2D);
        out.Flag(camera->m_dirty);
    }
}

bool CCameraManager::ReadSaved(SaveReader& in, std::vector<CCamera*>* staged) {
    const int32_t slots = in.Count(4);
    for (int32_t slot = 0; slot < slots && in.Ok(); ++slot) {
        if (!in.Flag()) continue;
        const int32_t id = in.S32();
        // A camera is kept at the slot of its id.
        if (id != slot) in.Fail();
        // Leaves before allocating, so a wrong id or a failed read adds no camera.
        if (!in.Ok()) break;
        auto* camera = new CCamera();
        // Staged ahead of the remaining reads, so DropSaved can free it if one of them fails.
        staged->push_back(camera);
        camera->m_id = id;
        for (Matrix44 CCamera::*matrix : kMatrices)
            for (float& f : (camera->*matrix).m) f = in.F32();
        for (float CCamera::*value : kValues) camera->*value = in.F32();
        camera->m_target = in.S32();
        // A method, saved as -1, comes back as the number -1 and not as the method.
        for (RValue CCamera::*script : kScripts) RValue_SetReal(&(camera->*script), in.S32());
        camera->m_is2D = in.Flag();
        camera->m_dirty = in.Flag();
    }
    return in.Ok();
}

void CCameraManager::RestoreSaved(std::vector<CCamera*>* staged) {
    // Walks a copy, so that removals from m_table cannot disturb the loop.
    for (CCamera* camera : std::vector<CCamera*>(m_table))
        if (camera != nullptr) DestroyCamera(camera->GetID());
    for (CCamera* camera : *staged) AddCamera(camera, camera->m_id);
    // The cameras have been handed over; emptying the list keeps a later DropSaved from deleting
    // them.
    staged->clear();
    m_findCache = -1;
}

void CCameraManager::DropSaved(std::vector<CCamera*>* staged) {
    for (CCamera* camera : *staged) delete camera;
    staged->clear();
}
