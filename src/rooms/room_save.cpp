#include <string>

#include "foundation/memory_manager.h"
#include "foundation/string_duplicate.h"
#include "objects/instance.h"
#include "objects/object_type.h"
#include "objects/save_record.h"
#include "rooms/layer_save.h"
#include "rooms/layers.h"
#include "rooms/room.h"
#include "script/gc/object_container.h"

namespace {

// The smallest saved tile, layer and instance, so that counts the bytes cannot hold are refused
// before anything is made.
constexpr int32_t kSavedTileBytes = 15 * 4;
constexpr int32_t kLayerBytes = 4 + 1 + 11 * 4 + 4 * 4;
constexpr int32_t kInstanceBytes = 4 * 4 + 6 * 4 + 4 + 4 + 4 + 13 * 4 + 4 * 4 + 4 + 12 * 4 + 4 + 4 + 4;

void WriteBackground(SaveWriter& out, const CRoomBackground& b) {
    out.Flag(b.visible);
    out.Flag(b.foreground);
    out.S32(b.index);
    out.F32(b.x);
    out.F32(b.y);
    out.Flag(b.tileHorizontally);
    out.Flag(b.tileVertically);
    out.F32(b.hspeed);
    out.F32(b.vspeed);
    out.F32(b.xscale);
    out.F32(b.yscale);
    out.S32(static_cast<int32_t>(b.blend));
    out.F32(b.alpha);
}

void ReadBackground(SaveReader& in, CRoomBackground& b) {
    b.visible = in.Flag();
    b.foreground = in.Flag();
    b.index = in.S32();
    b.x = in.F32();
    b.y = in.F32();
    b.tileHorizontally = in.Flag();
    b.tileVertically = in.Flag();
    b.hspeed = in.F32();
    b.vspeed = in.F32();
    b.xscale = in.F32();
    b.yscale = in.F32();
    b.blend = static_cast<uint32_t>(in.S32());
    b.alpha = in.F32();
}

void WriteView(SaveWriter& out, const CRoomView& v) {
    out.Flag(v.visible);
    // The view rectangle is stored in whole units.
    for (float f : {v.viewX, v.viewY, v.viewWidth, v.viewHeight}) out.S32(static_cast<int32_t>(f));
    for (int32_t i : {v.portX, v.portY, v.portWidth, v.portHeight}) out.S32(i);
    out.F32(v.angle);
    for (int32_t i : {v.borderX, v.borderY, v.speedX, v.speedY, v.followed, v.surfaceId, v.cameraId}) out.S32(i);
}

void ReadView(SaveReader& in, CRoomView& v) {
    v.visible = in.Flag();
    for (float* f : {&v.viewX, &v.viewY, &v.viewWidth, &v.viewHeight}) *f = static_cast<float>(in.S32());
    for (int32_t* i : {&v.portX, &v.portY, &v.portWidth, &v.portHeight}) *i = in.S32();
    v.angle = in.F32();
    for (int32_t* i : {&v.borderX, &v.borderY, &v.speedX, &v.speedY, &v.followed, &v.surfaceId, &v.cameraId})
        *i = in.S32();
}

void WriteTile(SaveWriter& out, const CRoomTile& t) {
    out.F32(t.x);
    out.F32(t.y);
    for (int32_t i : {t.index, t.left, t.top, t.width, t.height}) out.S32(i);
    out.F32(t.depth);
    out.S32(t.id);
    out.F32(t.xscale);
    out.F32(t.yscale);
    out.S32(static_cast<int32_t>(t.blend));
    out.F32(t.alpha);
    out.Flag(t.visible);
}

void ReadTile(SaveReader& in, CRoomTile& t) {
    t.x = in.F32();
    t.y = in.F32();
    for (int32_t* i : {&t.index, &t.left, &t.top, &t.width, &t.height}) *i = in.S32();
    t.depth = in.F32();
    t.id = in.S32();
    t.xscale = in.F32();
    t.yscale = in.F32();
    t.blend = static_cast<uint32_t>(in.S32());
    t.alpha = in.F32();
    t.visible = in.Flag();
}

void WriteInstances(SaveWriter& out, const RoomInstanceList& list) {
    out.S32(list.count);
    for (CInstance* instance = list.first; instance != nullptr; instance = instance->m_roomNext) instance->Serialise(out);
}

} // namespace

void CRoom::Serialise(SaveWriter& out) {
    out.String(m_caption);
    out.S32(m_width);
    out.S32(m_height);
    out.S32(m_speed);
    out.Flag(m_persistent);
    out.U32(m_colour);
    out.Flag(m_showColour);
    out.String(m_creationCodeName);
    for (const CRoomBackground& b : m_backgrounds) WriteBackground(out, b);
    out.Flag(m_viewsEnabled);
    for (const CRoomView& v : m_views) WriteView(out, v);
    out.S32(m_tileCount);
    for (int32_t i = 0; i < m_tileCount; ++i) WriteTile(out, m_tiles[i]);
    out.S32(m_layerCount);
    for (const CLayer* layer = m_layersFirst; layer != nullptr; layer = layer->m_next) Layer_SaveToBuffer(layer, out);
    WriteInstances(out, m_active);
    WriteInstances(out, m_inactive);
}

bool CRoom::Deserialise(SaveReader& in) {
    const std::string caption = in.String();
    m_width = in.S32();
    m_height = in.S32();
    m_speed = in.S32();
    m_persistent = in.Flag();
    m_colour = in.U32();
    m_showColour = in.Flag();
    const std::string creationCodeName = in.String();
    MemoryManager_Free(m_caption);
    m_caption = String_Duplicate(caption.c_str());
    MemoryManager_Free(m_creationCodeName);
    m_creationCodeName = String_Duplicate(creationCodeName.c_str());
    for (CRoomBackground& b : m_backgrounds) ReadBackground(in, b);
    m_viewsEnabled = in.Flag();
    for (CRoomView& v : m_views) ReadView(in, v);

    const int32_t tiles = in.Count(kSavedTileBytes);
    if (tiles > 0) {
        MemoryManager_Free(m_tiles);
        m_tiles = static_cast<CRoomTile*>(MEMORY_ALLOC_ZERO(static_cast<size_t>(tiles) * sizeof(CRoomTile)));
        m_tileCapacity = tiles;
        for (int32_t i = 0; i < tiles && in.Ok(); ++i) {
            ReadTile(in, m_tiles[i]);
            m_tileCount = i + 1;
        }
        m_lastFoundTile = m_tileCount - 1;
    }

    const int32_t layers = in.Count(kLayerBytes);
    for (int32_t i = 0; i < layers && in.Ok(); ++i) Layer_LoadFromBuffer(this, in);

    for (int32_t list = 0; list < 2 && in.Ok(); ++list) {
        const bool inactive = list == 1;
        const int32_t count = in.Count(kInstanceBytes);
        for (int32_t i = 0; i < count && in.Ok(); ++i) {
            auto* instance = new CInstance(0.0f, 0.0f, 0, -1, false);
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

void CRoom::PlaceRestoredInstances() {
    for (RoomInstanceList* list : {&m_active, &m_inactive}) {
        for (CInstance* instance = list->first; instance != nullptr; instance = instance->m_roomNext) {
            if (Instance_FindById(instance->i_id) == nullptr) Instance_AddToIdMap(instance);
            if (list == &m_active) Object_AddInstance(instance->m_objectRecord, instance);
            Layer_PlaceInstance(this, instance);
        }
    }
    Layer_InitRestoredElements(this);
}
