/*
 * Owns the cameras in a table whose index is the camera's id, and gives them out, finds them and
 * destroys them. m_active and m_viewCameras only borrow pointers from that table, so removing a
 * camera has to clear or rebuild them. SetStartSlot divides the table: new cameras are looked for
 * from there up, and RoomEnd sweeps clones from there up. RoomStart and RoomEnd also bracket the
 * life of the instance that camera scripts run as.
 */
#include "rooms/views/camera_manager.h"

#include <algorithm>

#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "rooms/room.h"
#include "rooms/rooms_state.h"
#include "rooms/views/camera.h"
#include "script/gc/collector.h"
#include "script/package/package_bytes.h"

namespace {

// The camera manager's script instance is the second of the collector's engine roots.
constexpr int32_t kScriptInstanceRoot = 1;


// Deleting null does nothing, which lets Clear pass over empty slots.
void FreeCamera(CCamera* camera) { delete camera; }

} // namespace

CCamera* CCameraManager::CreateCamera() {
    const int32_t size = SlotCount();
    int32_t slot = -1;
    // Empty slots below the start slot are not used again, even when the table has to grow.
    for (int32_t i = std::max(m_startSlot, 0); i < size; ++i) {
        if (m_table[static_cast<size_t>(i)] == nullptr) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        // The old size is the first new slot: a full table of 4 grows to 8 and the camera takes
        // slot 4. The minimum of 1 lets an empty table grow too.
        m_table.resize(static_cast<size_t>(std::max(size, 1)) * 2, nullptr);
        slot = size;
    }
    auto* camera = new CCamera();
    camera->SetID(slot);
    m_table[static_cast<size_t>(slot)] = camera;
    m_findCache = slot;
    m_lastCreated = slot;
    return camera;
}

void CCameraManager::AddCamera(CCamera* camera, int32_t slot) {
    if (camera == nullptr) return;
    if (slot < 0) {
        // A throwaway camera is made only to have CreateCamera choose the slot and grow the table;
        // its entry is overwritten just below.
        CCamera* made = CreateCamera();
        const int32_t id = made->GetID();
        delete made;
        camera->SetID(id);
        m_table[static_cast<size_t>(id)] = camera;
        return;
    }
    // Growth leaves room beyond the slot: with 8 slots, slot 20 gives the larger of 16 and 36, so
    // 36.
    if (slot >= SlotCount()) m_table.resize(static_cast<size_t>(std::max(SlotCount() * 2, slot + 16)), nullptr);
    // This reference must be taken after the resize, which may move the elements.
    CCamera*& occupant = m_table[static_cast<size_t>(slot)];
    // Adding a camera to the slot it already holds must not destroy it.
    if (occupant != nullptr && occupant != camera) DestroyCamera(slot);
    camera->SetID(slot);
    m_table[static_cast<size_t>(slot)] = camera;
}

// The fields are signed 32-bit integers turned into floats, except the target, which stays an
// integer. The last read covers bytes 52 to 55, so the entry must have all 56 bytes.
CCamera* CCameraManager::CreateViewCamera(const uint8_t* entry) {
    CCamera* camera = CreateCamera();
    camera->m_viewX = static_cast<float>(Package_ReadS32(entry + 4));
    camera->m_viewY = static_cast<float>(Package_ReadS32(entry + 8));
    camera->m_viewWidth = static_cast<float>(Package_ReadS32(entry + 12));
    camera->m_viewHeight = static_cast<float>(Package_ReadS32(entry + 16));
    camera->m_borderX = static_cast<float>(Package_ReadS32(entry + 36));
    camera->m_borderY = static_cast<float>(Package_ReadS32(entry + 40));
    camera->m_speedX = static_cast<float>(Package_ReadS32(entry + 44));
    camera->m_speedY = static_cast<float>(Package_ReadS32(entry + 48));
    camera->m_target = Package_ReadS32(entry + 52);
    camera->m_angle = 0.0f;
    // Building at once gives the camera usable matrices before its first Update.
    camera->BuildOrthographic(camera->m_viewX + camera->m_viewWidth / 2.0f,
                              camera->m_viewY + camera->m_viewHeight / 2.0f);
    return camera;
}

CCamera* CCameraManager::CloneCamera(int32_t id) {
    CCamera* source = GetCamera(id);
    if (source == nullptr) return nullptr;
    // The table may be resized here, but it holds pointers, so `source` stays valid.
    CCamera* camera = CreateCamera();
    camera->m_viewX = source->m_viewX;
    camera->m_viewY = source->m_viewY;
    camera->m_viewWidth = source->m_viewWidth;
    camera->m_viewHeight = source->m_viewHeight;
    camera->m_speedX = source->m_speedX;
    camera->m_speedY = source->m_speedY;
    camera->m_borderX = source->m_borderX;
    camera->m_borderY = source->m_borderY;
    camera->m_angle = source->m_angle;
    camera->m_target = source->m_target;
    // Going through the setters gives the clone a proxy of its own when a script is a method; a
    // plain copy of the value would leave it unmarked.
    camera->SetBeginScript(&source->m_beginScript, "camera_set_begin_script");
    camera->SetEndScript(&source->m_endScript, "camera_set_end_script");
    camera->SetUpdateScript(&source->m_updateScript, "camera_set_update_script");
    // The matrices are taken over instead of rebuilt, so ones set by hand survive the cloning.
    camera->SetViewMat(source->m_view);
    camera->SetProjMat(source->m_projection);
    // This flag is what lets RoomEnd destroy the clone, unless m_keepAtRoomEnd spares it.
    camera->m_roomViewClone = true;
    camera->m_keepAtRoomEnd = source->m_keepAtRoomEnd;
    return camera;
}

int32_t CCameraManager::FindSlot(int32_t id) {
    if (id == -1) return -1;
    if (m_findCache >= 0 && m_findCache < SlotCount()) {
        CCamera* cached = m_table[static_cast<size_t>(m_findCache)];
        // The cached slot is only a hint: it counts only if the camera there still has the id
        // asked for.
        if (cached != nullptr && cached->GetID() == id) return m_findCache;
    }
    for (int32_t i = 0; i < SlotCount(); ++i) {
        CCamera* camera = m_table[static_cast<size_t>(i)];
        if (camera != nullptr && camera->GetID() == id) {
            m_findCache = i;
            return i;
        }
    }
    return -1;
}

CCamera* CCameraManager::GetCamera(int32_t id) {
    if (m_findCache >= 0 && m_findCache < SlotCount()) {
        CCamera* cached = m_table[static_cast<size_t>(m_findCache)];
        if (cached != nullptr && cached->GetID() == id) return cached;
    }
    for (CCamera* camera : m_viewCameras)
        if (camera != nullptr && camera->GetID() == id) return camera;
    // FindSlot goes through the whole table and remembers the slot, so the next lookup of this id
    // is quick.
    const int32_t slot = FindSlot(id);
    return slot >= 0 ? m_table[static_cast<size_t>(slot)] : nullptr;
}

void CCameraManager::DestroyCamera(int32_t id) {
    const int32_t slot = FindSlot(id);
    if (slot < 0) return;
    CCamera* camera = m_table[static_cast<size_t>(slot)];
    if (m_active == camera) m_active = nullptr;
    // The slot is emptied before the rebuild at the end, because the rebuild reads the table and
    // must not pick up the freed camera.
    m_table[static_cast<size_t>(slot)] = nullptr;
    if (m_findCache == slot) m_findCache = -1;
    FreeCamera(camera);
    RebuildViewCameras();
}

// An id that names no camera leaves none active.
CCamera* CCameraManager::SetActive(int32_t id) {
    m_active = GetCamera(id);
    return m_active;
}

void CCameraManager::RebuildViewCameras() {
    if (Room_Current() == nullptr) return;
    // FindSlot is used here and not GetCamera, which would search the very array being rebuilt and
    // could return an old pointer.
    const int32_t slot = FindSlot(m_defaultCamera);
    m_viewCameras[0] = slot >= 0 ? m_table[static_cast<size_t>(slot)] : nullptr;
    for (int32_t v = 0; v < ROOM_VIEW_COUNT; ++v) {
        const int32_t id = Room_Current()->m_views[v].cameraId;
        const int32_t at = id != -1 ? FindSlot(id) : -1;
        // Entry 0 is the default camera, so view v sits at v + 1. A view without a camera gets
        // null.
        m_viewCameras[v + 1] = at >= 0 ? m_table[static_cast<size_t>(at)] : nullptr;
    }
}

void CCameraManager::RoomStart() {
    if (m_scriptInstance == nullptr) {
        // The engine's own object: the scripts' self takes no part in the events of any object
        // the game made (without one, it belongs to no object at all).
        m_scriptInstance = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
        GC_SetEngineRoot(kScriptInstanceRoot, m_scriptInstance);
    }
    RebuildViewCameras();
}

void CCameraManager::RoomEnd() {
    // The instance belongs to the collector: once it is no longer a root, it is freed.
    m_scriptInstance = nullptr;
    // The root is dropped before the clones are destroyed, so the collector may take the instance
    // from here on.
    GC_SetEngineRoot(kScriptInstanceRoot, nullptr);
    for (int32_t i = std::max(m_startSlot, 0); i < SlotCount(); ++i) {
        CCamera* camera = m_table[static_cast<size_t>(i)];
        // DestroyCamera empties the slot without shrinking the table, so the loop's index stays
        // good.
        if (camera != nullptr && camera->m_roomViewClone && !camera->m_keepAtRoomEnd) DestroyCamera(camera->GetID());
    }
    // This has to follow the loop, since each DestroyCamera may fill the array again.
    std::fill(std::begin(m_viewCameras), std::end(m_viewCameras), nullptr);
}

void CCameraManager::Clear() {
    for (CCamera*& camera : m_table) {
        FreeCamera(camera);
        camera = nullptr;
    }
    std::fill(std::begin(m_viewCameras), std::end(m_viewCameras), nullptr);
    // Every camera is gone by now, so no borrowed pointer may remain. The default camera's id is
    // left alone; Reset clears it.
    m_active = nullptr;
    if (m_scriptInstance != nullptr) GC_SetEngineRoot(kScriptInstanceRoot, nullptr);
    m_scriptInstance = nullptr;
    m_findCache = -1;
    m_lastCreated = -1;
    m_startSlot = 0;
}

// The last camera made still holds its slot as a rule, so with 5 as the start slot the next one
// goes to 6, and RoomEnd leaves slots 0 to 4 alone.
void CCameraManager::SetStartSlot() { m_startSlot = m_lastCreated >= 0 ? m_lastCreated : 0; }

// The id is kept instead of a pointer, and RebuildViewCameras looks it up afresh each time.
void CCameraManager::CreateDefault() { m_defaultCamera = CreateCamera()->GetID(); }

void CCameraManager::Reset() {
    // Clear has to come first: the table holds plain pointers, and assigning over them would not
    // delete the cameras.
    Clear();
    m_table.assign(1, nullptr);
    m_defaultCamera = -1;
}
