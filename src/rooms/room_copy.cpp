/*
 * Fills one room from another and, when asked, builds its placed contents. CopyFrom duplicates
 * texts, tiles and view cameras, borrows the creation code, and either shares the source's records
 * or takes copies of them. Layers are copied before instances are placed, because placing an
 * instance looks up its layer in the destination room. Instances and legacy tiles then come from
 * 48-byte records, whose code fields must already be indexes of the placed-instance code list.
 */
#include "rooms/room.h"

#include <cstring>

#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "objects/collision/collision_tree.h"
#include "objects/instances/instance.h"
#include "objects/objects_hooks.h"
#include "rooms/layers/layers.h"
#include "rooms/rooms_state.h"
#include "rooms/views/camera.h"
#include "script/calls/code_entry.h"
#include "script/calls/code_table.h"
#include "script/package/game_header.h"
#include "script/package/package_bytes.h"

namespace {


// Copies the bytes out because a record may start at an address that is not aligned for a float.
float F32(const uint8_t* record, uint32_t offset) {
    float value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

// An instance of the template's record, placed in the room, its events not yet run.
CInstance* PlaceInstance(CRoom* room, const uint8_t* record) {
    // The id is the record's own, not the next free one, so the layer lookup below can match it.
    auto* instance = new CInstance(static_cast<float>(Package_ReadS32(record, ROOM_INSTANCE_X)),
                                   static_cast<float>(Package_ReadS32(record, ROOM_INSTANCE_Y)), Package_ReadS32(record, ROOM_INSTANCE_ID),
                                   Package_ReadS32(record, ROOM_INSTANCE_OBJECT), true);
    // The loader has rewritten both fields, so they index the code list and no longer the
    // package's code.
    instance->m_creationCode = Code_GetByIndex(Package_ReadS32(record, ROOM_INSTANCE_CREATION_CODE));
    instance->m_preCreationCode = Code_GetByIndex(Package_ReadS32(record, ROOM_INSTANCE_PRE_CREATE_CODE));
    instance->SetImageXScale(F32(record, ROOM_INSTANCE_XSCALE));
    instance->SetImageYScale(F32(record, ROOM_INSTANCE_YSCALE));
    instance->ImageSpeed() = F32(record, ROOM_INSTANCE_IMAGE_SPEED);
    instance->ImageIndex() = static_cast<float>(Package_ReadS32(record, ROOM_INSTANCE_IMAGE_INDEX));
    // Unsigned, so that the shift below brings in zeros: 0x80FF0000 gives blend 0xFF0000 and alpha
    // 128 / 255, about 0.5.
    const uint32_t colour = static_cast<uint32_t>(Package_ReadS32(record, ROOM_INSTANCE_COLOUR));
    instance->i_imageblend = colour & 0xFFFFFFu;
    instance->UpdateSimpleDrawFlag();
    instance->i_imagealpha = static_cast<float>(colour >> 24) / 255.0f;
    instance->UpdateSimpleDrawFlag();
    instance->SetImageAngle(F32(record, ROOM_INSTANCE_ANGLE));
    instance->CreatePhysicsFixture(room);
    // The room holds it before its layer does, at the layer's depth.
    CLayer* layer = Layer_FindById(room, Layer_GetInstanceLayerId(room, instance->i_id));
    // Set before AddInstance, which files the instance by depth; with no layer it keeps the depth
    // it already has.
    if (layer != nullptr) instance->i_depth = static_cast<float>(layer->m_depth);
    room->AddInstance(instance);
    if (layer != nullptr) Layer_AddInstance(room, layer, instance);
    CollisionTree_Insert(instance);
    return instance;
}

// The template's legacy tile records as the running room's tile table, each one visible.
void MakeTilesFromRecords(CRoom* room, const RoomRecordList& records) {
    // The old table goes first, so an empty record list leaves the room with no tiles and both
    // counts at zero.
    MemoryManager_Free(room->m_tiles);
    room->m_tiles = nullptr;
    room->m_tileCount = room->m_tileCapacity = 0;
    if (records.count <= 0) return;
    const auto count = static_cast<int32_t>(records.count);
    room->m_tiles = static_cast<CRoomTile*>(MEMORY_ALLOC_ZERO(static_cast<size_t>(count) * sizeof(CRoomTile)));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* record = records.records[i];
        CRoomTile& tile = room->m_tiles[i];
        tile.x = static_cast<float>(Package_ReadS32(record, 0));
        tile.y = static_cast<float>(Package_ReadS32(record, 4));
        tile.index = Package_ReadS32(record, 8);
        tile.left = Package_ReadS32(record, 12);
        tile.top = Package_ReadS32(record, 16);
        tile.width = Package_ReadS32(record, 20);
        tile.height = Package_ReadS32(record, 24);
        tile.depth = static_cast<float>(Package_ReadS32(record, 28));
        tile.id = Package_ReadS32(record, 32);
        tile.xscale = F32(record, 36);
        tile.yscale = F32(record, 40);
        // Packed as in a placed instance: the top byte is the alpha, the low three bytes the
        // blend.
        const auto colour = static_cast<uint32_t>(Package_ReadS32(record, 44));
        tile.blend = colour & 0xFFFFFFu;
        tile.alpha = static_cast<float>(colour >> 24) / 255.0f;
        tile.visible = true;
    }
    room->m_tileCount = room->m_tileCapacity = count;
}

} // namespace

// A null source stops after the optional Clear, so it can serve to empty the room. `skip` may be
// null; otherwise it is asked with each candidate's instance id, and true leaves that instance
// out. The room's name is not copied here.
void CRoom::CopyFrom(const CRoom* source, bool clearFirst, bool createInstances, bool (*skip)(int32_t id)) {
    if (clearFirst) Clear();
    if (source == nullptr) return;
    MemoryManager_Free(m_caption);
    m_caption = String_Duplicate(source->m_caption);
    MemoryManager_Free(m_creationCodeName);
    m_creationCodeName = String_Duplicate(source->m_creationCodeName);
    m_width = source->m_width;
    m_height = source->m_height;
    m_speed = source->m_speed;
    m_persistent = source->m_persistent;
    m_colour = source->m_colour;
    m_showColour = source->m_showColour;
    // An owned entry is deleted before the pointer is replaced. The new one still belongs to the
    // source, so ownership is dropped here, and the source must outlive this room's use of it.
    if (m_ownsCreationCode) delete m_creationCode;
    m_creationCode = source->m_creationCode;
    m_ownsCreationCode = false;
    m_physicsEnabled = source->m_physicsEnabled;
    m_gravityX = source->m_gravityX;
    m_gravityY = source->m_gravityY;
    m_pixelsToMetres = source->m_pixelsToMetres;
    // The old world goes even when the source has none or no physics operations are installed.
    DestroyPhysicsWorld();
    if (const PhysicsWorldOperations* worlds = ObjectsHooks_Get().physicsWorlds;
        worlds != nullptr && source->m_physicsWorld != nullptr)
        m_physicsWorld = worlds->clone(source->m_physicsWorld);
    for (int32_t i = 0; i < ROOM_BACKGROUND_COUNT; ++i) m_backgrounds[i] = source->m_backgrounds[i];
    m_viewsEnabled = source->m_viewsEnabled;
    m_clearWindow = source->m_clearWindow;
    m_clearDisplayBuffer = source->m_clearDisplayBuffer;
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
        // The view keeps its own surface across the copy; the other fields are the source's.
        const int32_t surface = m_views[i].surfaceId;
        m_views[i] = source->m_views[i];
        m_views[i].surfaceId = surface;
        // The assignment above brought in the source's camera id. A clone replaces it, so the two
        // rooms do not share a camera; a failed clone leaves -1.
        if (g_GameHeader.newerFormat) {
            CCamera* clone = g_Rooms.cameras.CloneCamera(source->m_views[i].cameraId);
            m_views[i].cameraId = clone != nullptr ? clone->GetID() : -1;
        }
    }
    Layer_CopyRoomLayers(this, const_cast<CRoom*>(source));
    MemoryManager_Free(m_tiles);
    m_tiles = nullptr;
    m_tileCount = m_tileCapacity = 0;
    // A template read from the package holds its legacy tiles as records only (m_tiles null); the
    // running room's tiles are made from those records below, when its instances are.
    if (source->m_tileCount > 0 && source->m_tiles != nullptr) {
        // The source's spare capacity is not carried over: the copy has room for exactly its
        // count.
        const size_t bytes = static_cast<size_t>(source->m_tileCount) * sizeof(CRoomTile);
        m_tiles = static_cast<CRoomTile*>(MEMORY_ALLOC(bytes));
        std::memcpy(m_tiles, source->m_tiles, bytes);
        m_tileCount = m_tileCapacity = source->m_tileCount;
    }
    // A running room shares its template's record and placed-instance list; a room made at run time
    // that owns its record takes copies of them.
    if (m_ownsRecord) {
        CopyRecordsFrom(source);
    } else {
        m_record = source->m_record;
        m_recordBase = source->m_recordBase;
    }
    // The list ends up with the ids of the instances made by this call, in record order.
    if (createInstances && source->m_record != nullptr) {
        m_createdInstances.clear();
        for (int64_t i = 0; i < source->m_instanceRecords.count; ++i) {
            const uint8_t* record = source->m_instanceRecords.records[i];
            // A negative object index names no object, so the record is passed over before `skip`
            // is asked.
            if (Package_ReadS32(record, ROOM_INSTANCE_OBJECT) < 0) continue;
            if (skip != nullptr && skip(Package_ReadS32(record, ROOM_INSTANCE_ID))) continue;
            m_createdInstances.push_back(PlaceInstance(this, record)->i_id);
        }
        // Replaces tiles copied above, so after instance creation the tile table reflects the
        // records alone.
        MakeTilesFromRecords(this, source->m_tileRecords);
    }
}
