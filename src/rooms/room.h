#pragma once

#include <cstdint>
#include <vector>

#include "foundation/containers/key_hash.h"
#include "foundation/containers/order_copy.h"
#include "foundation/containers/probe_hash_map.h"
#include "rooms/room_parts.h"
#include "rooms/rooms_state.h"

class CCode;
class CInstance;
class CPhysicsWorld;
class SaveReader;
class SaveWriter;
class CLayer;
struct CLayerElementBase;
struct CLayerInstanceElement;
struct LayerWalkPlace;
struct RoomWalkPlace;

// A room's list of instances, linked through the instances' own room links, first to last.
struct RoomInstanceList {
    CInstance* first;
    CInstance* last;
    int32_t count;
    uint64_t changes;      // every link, unlink and move counts one (the walks' order copies follow it)
    RoomWalkPlace* places; // the walks on the list, the newest first
};

// Where a walk over a room list that takes the next instance before each visit stands: the
// instance it visits next. While the walk is on the list's places, an instance taken out of the
// list (out of the room, or deactivated) moves the place on to the instance after it, so that an
// event that takes the next instance away at once neither ends the walk nor has it read an
// instance that left. A place a walk within a visit joins stands in front of the outer walk's.
struct RoomWalkPlace {
    CInstance* next;
    RoomWalkPlace* outer;
};

// The room's lookups of layers and elements by id.
using LayerIdMap = CProbeHashMap<int32_t, CLayer*, IntKeyTraits>;
using ElementIdMap = CProbeHashMap<int32_t, CLayerElementBase*, IntKeyTraits>;
using InstanceElementMap = CProbeHashMap<int32_t, CLayerInstanceElement*, IntKeyTraits>;

// A growable list of i32 ids.
struct RoomIdList {
    int32_t* ids;
    int32_t count;
    int32_t capacity;
};

// A room: a template of the room table, made from its ROOM record, or a running room. A running room
// holds its active instances in ascending depth (instances of equal depth in the order they were
// placed) and its deactivated instances in the order of deactivation; every room holds its
// settings, eight background slots, eight views, its placed instances and legacy tiles, and its
// layers in ascending depth.
class CRoom {
public:
    // An empty room with the default settings.
    CRoom();
    // Lets every instance go, as `RemoveInstance` does (the instances themselves belong to the
    // collector), and frees everything the room owns.
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // Places an instance made outside the room: a global root, the active list by depth, the id
    // map.
    void AddInstance(CInstance* instance);
    // Whether one of the room's two lists holds the instance. What moves instances between lists
    // (activation, depth, a change of object) or onto a layer acts only on those the room holds.
    bool Holds(const CInstance* instance) const;
    // Off its layer, out of the id map and of the list that holds it (a deactivation still
    // pending leaves it in the active list), detached from its object's lists; with `dropRoot` it
    // stops being a global root. An instance the room does not hold is left as it is.
    void RemoveInstance(CInstance* instance, bool dropRoot);
    // Takes an instance out of the active list and places it again by its depth (its sort depth
    // becomes its depth); one the active list does not hold stays where it is.
    void PlaceAgainByDepth(CInstance* instance);
    // The two halves of it, for several instances at once: all leave the active list first, then
    // each comes back behind the instances of equal depth.
    void UnlinkActive(CInstance* instance);
    void InsertActiveByDepth(CInstance* instance);
    // At the end of the inactive list (the caller sets its flags).
    void AppendInactive(CInstance* instance);
    // Moves an instance the room holds whose deactivated flag disagrees with the list holding it:
    // a deactivated one to the end of the inactive list (flag 0x80000 set, off its object's
    // lists), an active one back into the active list by depth (flag cleared, on its object's
    // lists again).
    void ApplyActivation(CInstance* instance);

    // The room in a game save (room_save.cpp): settings, background slots, views, legacy tiles,
    // layers (layer_save.h), then the active and the inactive instances in list order.
    void Serialise(SaveWriter& out);
    // Fills a new room from a saved one: its instances are made, as collector roots, in the room's
    // lists (the inactive ones flagged so), but in no object's lists, the id map or a layer yet,
    // so that a damaged save can be dropped with the room and nothing else has changed. False
    // when the record is damaged. The creation code, the record lists and any physics world are
    // not restored.
    bool Deserialise(SaveReader& in);
    // The restored room becomes the current one: every instance joins the id map (where its id is
    // not there yet) and is placed on its layer, the active ones join their objects' lists, and
    // the restored layer elements become live.
    void PlaceRestoredInstances();

    // Every setting back to its default; the physics world (first, while the instances whose
    // bodies it holds are still in the room), the instances, tiles, layers and record go.
    void Clear();
    // Records of the room's own (room_records.cpp), for rooms made and copied at run time: an
    // empty record (speed 30, no placed instance, no tile); the same with private copies of
    // another room's placed-instance and tile records; one more placed instance at x, y (truncated
    // toward zero) of that object, white, unscaled and without creation code, with the next
    // instance id, which it answers. The instance is made when the room next starts.
    void InitEmptyRecord();
    void CopyRecordsFrom(const CRoom* source);
    int32_t AddInstanceRecord(double x, double y, int32_t objectIndex);
    // Becomes a copy of the source room: its settings, views (each with a clone of its camera in
    // the newer format), layers and tiles, sharing its record (or, when this room owns its record,
    // taking private copies of the source's placed-instance and tile records). With `createInstances` each placed
    // instance of the source's record is made (none whose id `skip` names: a carried instance of
    // that id takes its place) with its creation codes, placed on its layer and listed in
    // `m_createdInstances`; no event runs here.
    void CopyFrom(const CRoom* source, bool clearFirst, bool createInstances, bool (*skip)(int32_t id) = nullptr);
    // The destroyed instances leave the room and the pending depth list, and stop being roots.
    // Deferred destructions stamped before the session's confirmed frame (with `flush`, up to its
    // current frame) are carried out first.
    void RemoveDestroyedInstances(bool flush);
    // Fills the room from a ROOM record whose bounds the reader has checked.
    bool LoadFromChunk(uint8_t* record, uint8_t* recordBase);

    // The ids of the layers that carry an effect: adding one already there does nothing, removing
    // moves the last into its place.
    void AddFxLayer(int32_t layerId);
    void RemoveFxLayer(int32_t layerId);
    void ClearFxLayers();
    // The room's sequence elements, kept the same way.
    void AddSequenceElementId(int32_t elementId);
    void RemoveSequenceElementId(int32_t elementId);

    // The layer of the instance, or nothing when it is on none.
    void RemoveInstanceFromLayer(CInstance* instance);

    // Once a step, with layers (layer_update.cpp): each layer moves by its speeds, its background
    // and sprite elements' images advance by their speeds, its tilemaps' animation clocks run on;
    // the elements after a deactivated instance's wait.
    void UpdateLayers();
    // Once a frame, after the draw: each legacy background slot moves by its speeds.
    void ScrollBackgrounds();

    RoomInstanceList m_active{};
    RoomInstanceList m_inactive{};
    // The active list's order as an array, for the walks over every active instance
    // (Room_WalkActive, rooms/active_walk.h).
    OrderCopy<CInstance*> m_activeOrder{};
    std::vector<int32_t> m_createdInstances; // ids the copy from the template made, in order
    // The destroyed instances `RemoveDestroyedInstances` lets go, kept between its calls so that
    // a frame's clean-up does not allocate; empty outside it.
    std::vector<CInstance*> m_destroyedScratch;

    int32_t m_lastFoundTile = -1;
    char* m_caption = nullptr;
    int32_t m_speed = 30;
    int32_t m_width = 640;
    int32_t m_height = 480;
    bool m_persistent = false;
    uint32_t m_colour = 0xC0C0C0;
    bool m_showColour = true;
    CRoomBackground m_backgrounds[ROOM_BACKGROUND_COUNT]{};
    bool m_viewsEnabled = false;
    bool m_clearWindow = false;
    bool m_clearDisplayBuffer = false;
    CRoomView m_views[ROOM_VIEW_COUNT]{};
    char* m_creationCodeName = nullptr;
    CCode* m_creationCode = nullptr; // copies share the template's
    bool m_ownsCreationCode = false;
    bool m_physicsEnabled = false;
    int32_t m_gravityX = 0;
    int32_t m_gravityY = 0;
    float m_pixelsToMetres = 0.0f;
    // Owned; made by the physics floor (objects_hooks.h), null while the room simulates nothing.
    CPhysicsWorld* m_physicsWorld = nullptr;
    int32_t m_recordLevel = 0;
    uint8_t* m_record = nullptr;
    uint8_t* m_recordBase = nullptr;
    int32_t m_tileCount = 0;
    int32_t m_tileCapacity = 0;
    CRoomTile* m_tiles = nullptr;
    RoomRecordList m_tileRecords{};
    RoomRecordList m_instanceRecords{};
    char* m_name = nullptr;
    bool m_ownsRecord = false;

    CLayer* m_layersFirst = nullptr; // lowest depth
    CLayer* m_layersLast = nullptr;  // highest depth
    int32_t m_layerCount = 0;
    LayerWalkPlace* m_layerWalks = nullptr; // the walks over the layers, the newest first
    LayerIdMap m_layerIds{128};
    ElementIdMap m_elementIds{128};
    InstanceElementMap m_instanceElements{128};
    CLayerElementBase* m_elementCache = nullptr;
    RoomIdList m_sequenceElements{};
    RoomIdList m_fxLayers{};

private:
    void FreeRecordLists();
    void DestroyPhysicsWorld();
    // The world the record asks for, when the physics floor can make it (room_load.cpp).
    void MakePhysicsWorld();
};

// Whether the current room holds the instance (CRoom::Holds; false while there is no room).
bool Room_CurrentHolds(const CInstance* instance);
