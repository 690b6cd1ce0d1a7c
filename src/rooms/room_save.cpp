/*
 * Writes a room to a save and reads it back through shared field templates: the same template runs
 * with a writing or a reading walk, so both sides follow one order. Serialise puts out the room's
 * own fields, its backgrounds and views, then its tiles, its layers, and its active and inactive
 * instances, with a count before each of these lists. Deserialise must take them in that same
 * order. PlaceRestoredInstances is the second step: it walks the instance lists that Deserialise
 * filled and ties each instance to the id map and its layer.
 */
#include "foundation/memory/memory_manager.h"
#include "objects/instances/instance.h"
#include "objects/object_type.h"
#include "objects/saves/save_fields.h"
#include "objects/saves/save_record.h"
#include "rooms/layers/layer_save.h"
#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "script/errors/runtime_error.h"
#include "script/gc/object_container.h"

namespace {

// The field lists of the room's own record and its legacy backgrounds, views and tiles.
template <typename Walk, typename Room>
void RoomFields(Walk& walk, Room& r) {
    // The order and kinds of these calls are the saved layout. A change here alters writing and
    // reading together, and a save written before the change would be read out of step.
    walk.Text(r.m_caption);
    walk.S32(r.m_width);
    walk.S32(r.m_height);
    walk.S32(r.m_speed);
    walk.Flag(r.m_persistent);
    walk.U32(r.m_colour);
    walk.Flag(r.m_showColour);
    walk.Text(r.m_creationCodeName);
}

template <typename Walk, typename Background>
void RoomBackgroundFields(Walk& walk, Background& b) {
    walk.Flag(b.visible);
    walk.Flag(b.foreground);
    walk.S32(b.index);
    walk.F32(b.x);
    walk.F32(b.y);
    walk.Flag(b.tileHorizontally);
    walk.Flag(b.tileVertically);
    walk.F32(b.hspeed);
    walk.F32(b.vspeed);
    walk.F32(b.xscale);
    walk.F32(b.yscale);
    walk.S32(b.blend);
    walk.F32(b.alpha);
}

// The view rectangle is stored in whole units.
template <typename Walk, typename View>
void RoomViewFields(Walk& walk, View& v) {
    walk.Flag(v.visible);
    walk.Whole(v.viewX);
    walk.Whole(v.viewY);
    walk.Whole(v.viewWidth);
    walk.Whole(v.viewHeight);
    walk.S32(v.portX);
    walk.S32(v.portY);
    walk.S32(v.portWidth);
    walk.S32(v.portHeight);
    walk.F32(v.angle);
    walk.S32(v.borderX);
    walk.S32(v.borderY);
    walk.S32(v.speedX);
    walk.S32(v.speedY);
    walk.S32(v.followed);
    walk.S32(v.surfaceId);
    walk.S32(v.cameraId);
}

// Deserialise also hands this template to SaveFields_SmallestBytes, so the bound on the tile count
// is derived from the same field list.
template <typename Walk, typename Tile>
void RoomTileFields(Walk& walk, Tile& t) {
    walk.F32(t.x);
    walk.F32(t.y);
    walk.S32(t.index);
    walk.S32(t.left);
    walk.S32(t.top);
    walk.S32(t.width);
    walk.S32(t.height);
    walk.F32(t.depth);
    walk.S32(t.id);
    walk.F32(t.xscale);
    walk.F32(t.yscale);
    walk.S32(t.blend);
    walk.F32(t.alpha);
    walk.Flag(t.visible);
}

// What stands between the room's own fields and its tiles: the backgrounds, whether views are
// enabled, and the views.
template <typename Walk, typename Room>
void RoomSlotFields(Walk& walk, Room& r) {
    // No count is saved for the backgrounds or the views: the reader walks as many as its own room
    // holds, so that number must match the one at saving.
    for (auto& b : r.m_backgrounds) RoomBackgroundFields(walk, b);
    walk.Flag(r.m_viewsEnabled);
    for (auto& v : r.m_views) RoomViewFields(walk, v);
}

// The smallest saved instance, so that counts the bytes cannot hold are refused before anything
// is made.
constexpr int32_t kInstanceBytes = 4 * 4 + 6 * 4 + 4 + 4 + 4 + 13 * 4 + 4 * 4 + 4 + 12 * 4 + 4 + 4 + 4;

// The reader makes as many instances as the count says, so `count` must agree with the chain
// through m_roomNext.
void WriteInstances(SaveWriter& out, const RoomInstanceList& list) {
    out.S32(list.count);
    for (CInstance* instance = list.first; instance != nullptr; instance = instance->m_roomNext) instance->Serialise(out);
}

} // namespace

void CRoom::Serialise(SaveWriter& out) {
    // A world's bodies cannot be written: the save stops here, unless errors are being captured,
    // and then the room is written without its world.
    if (m_physicsWorld != nullptr) ReportRuntimeError("ERROR: game_save unavailable for rooms using physics");
    SaveFieldWriter walk(out);
    RoomFields(walk, *this);
    RoomSlotFields(walk, *this);
    out.S32(m_tileCount);
    for (int32_t i = 0; i < m_tileCount; ++i) RoomTileFields(walk, m_tiles[i]);
    out.S32(m_layerCount);
    for (const CLayer* layer = m_layersFirst; layer != nullptr; layer = layer->m_next) Layer_SaveToBuffer(layer, out);
    WriteInstances(out, m_active);
    WriteInstances(out, m_inactive);
}

// Returns whether the reader is still sound. A failure part way undoes nothing: the tiles, layers
// and instances read so far stay in the room.
bool CRoom::Deserialise(SaveReader& in) {
    SaveFieldReader walk(in);
    RoomFields(walk, *this);
    RoomSlotFields(walk, *this);

    const int32_t tiles = in.Count(SaveFields_SmallestBytes<CRoomTile>(RoomTileFields));
    if (tiles > 0) {
        // The new array starts zeroed and replaces the old one before any tile is read.
        MemoryManager_Free(m_tiles);
        m_tiles = static_cast<CRoomTile*>(MEMORY_ALLOC_ZERO(static_cast<size_t>(tiles) * sizeof(CRoomTile)));
        m_tileCapacity = tiles;
        for (int32_t i = 0; i < tiles && in.Ok(); ++i) {
            RoomTileFields(walk, m_tiles[i]);
            // Raised with each tile, so a failed read leaves only the entries reached counted: if
            // the third of 5 fails, the count is 3 and the capacity 5.
            m_tileCount = i + 1;
        }
        m_lastFoundTile = m_tileCount - 1;
    }

    const int32_t layers = in.Count(Layer_SmallestSavedBytes());
    for (int32_t i = 0; i < layers && in.Ok(); ++i) Layer_LoadFromBuffer(this, in);

    // The first pass reads the active list and the second the inactive one, as Serialise wrote
    // them.
    for (int32_t list = 0; list < 2 && in.Ok(); ++list) {
        const bool inactive = list == 1;
        const int32_t count = in.Count(kInstanceBytes);
        for (int32_t i = 0; i < count && in.Ok(); ++i) {
            auto* instance = new CInstance(0.0f, 0.0f, 0, -1, false);
            // Until it is in one of the room's lists, the root is what keeps the instance from the
            // collector. After a successful read it stays a root.
            GC_AddGlobalRoot(instance);
            if (!instance->Deserialise(in, false)) {
                // In no list: the collector takes it once it is no longer a root.
                GC_RemoveGlobalRoot(instance);
                break;
            }
            if (inactive) {
                instance->m_instanceFlags |= INSTANCE_IN_INACTIVE_LIST;
                AppendInactive(instance);
            } else {
                InsertActiveByDepth(instance);
            }
        }
    }
    return in.Ok();
}

// Call it after Deserialise has filled both lists. The calls inside must leave m_roomNext alone,
// since the loop follows it afterwards.
void CRoom::PlaceRestoredInstances() {
    for (RoomInstanceList* list : {&m_active, &m_inactive}) {
        for (CInstance* instance = list->first; instance != nullptr; instance = instance->m_roomNext) {
            // An instance whose id is already in the map is not added a second time.
            if (Instance_FindById(instance->i_id) == nullptr) Instance_AddToIdMap(instance);
            // Inactive instances get an id entry and a layer place, but are not added to their
            // object's instances here.
            if (list == &m_active) Object_AddInstance(instance->m_objectRecord, instance);
            Layer_PlaceInstance(this, instance);
        }
    }
    // Runs last, once the instances of both lists have been placed on their layers.
    Layer_InitRestoredElements(this);
}
