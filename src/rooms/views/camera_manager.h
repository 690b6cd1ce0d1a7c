#pragma once

#include <cstdint>
#include <vector>

class CCamera;
class CInstance;
class SaveReader;
class SaveWriter;

// The table of cameras, addressed by id (the slot). Lookups try the slot of the last lookup, then
// the cameras of the current room's views, then the table.
class CCameraManager {
public:
    // A new camera in the first empty slot from the start slot up; a full table doubles.
    CCamera* CreateCamera();
    // Stores a camera at a slot (-1: as CreateCamera), destroying the slot's occupant.
    void AddCamera(CCamera* camera, int32_t slot);
    // A camera from a view entry of a ROOM record (56 bytes, checked by the reader).
    CCamera* CreateViewCamera(const uint8_t* entry);
    // A room-view clone of a camera, or null when the id names none.
    CCamera* CloneCamera(int32_t id);
    CCamera* GetCamera(int32_t id);
    int32_t FindSlot(int32_t id);
    void DestroyCamera(int32_t id);
    CCamera* SetActive(int32_t id);
    CCamera* GetActiveCamera() const { return m_active; }
    void RebuildViewCameras();
    // Room start: the script instance (a collector root while it exists), then the view cameras.
    void RoomStart();
    // Room end: the script instance goes, and so does every clone not kept from the start slot up.
    void RoomEnd();
    // The cameras in a game save (camera_save.cpp): the slot count, then per slot whether it holds
    // a camera and, when it does, its id, matrices, view, speeds, borders, angle, target, scripts
    // (-1 for a method), whether it is 2-D and dirty.
    void Save(SaveWriter& out) const;
    // Reads the saved cameras into `staged` without touching the table (a slot count or id the
    // bytes cannot hold is damage): false when the record is damaged, the cameras read so far
    // then in `staged` for the caller to drop with `DropSaved`.
    bool ReadSaved(SaveReader& in, std::vector<CCamera*>* staged);
    // Every camera of the table goes and the staged ones take their saved ids.
    void RestoreSaved(std::vector<CCamera*>* staged);
    static void DropSaved(std::vector<CCamera*>* staged);

    // Every camera goes; the table keeps its slots, empty.
    void Clear();
    // After the package's rooms are read: new cameras are looked for from the last one made.
    void SetStartSlot();
    // The default camera, made on every package load of the newer format.
    void CreateDefault();
    // A new pass of the program: a table of one empty slot, no default camera.
    void Reset();

    int32_t SlotCount() const { return static_cast<int32_t>(m_table.size()); }
    int32_t StartSlot() const { return m_startSlot; }

    CCamera* m_active = nullptr;
    CInstance* m_scriptInstance = nullptr;
    std::vector<CCamera*> m_table = std::vector<CCamera*>(1, nullptr);
    CCamera* m_viewCameras[9] = {};
    int32_t m_startSlot = 0;
    int32_t m_findCache = -1;
    int32_t m_lastCreated = -1;
    int32_t m_defaultCamera = -1;
};
