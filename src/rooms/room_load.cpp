// The ROOM chunk: one record per room, read into the room table's templates.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/run_settings.h"
#include "foundation/text/console.h"
#include "objects/objects_hooks.h"
#include "rooms/layers/layers.h"
#include "rooms/layers/room_sequence_layer.h"
#include "rooms/room.h"
#include "rooms/room_chunk_bounds.h"
#include "rooms/room_table.h"
#include "rooms/rooms_state.h"
#include "rooms/views/camera.h"
#include "script/calls/code_entry.h"
#include "script/calls/code_table.h"
#include "script/package/game_header.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"
#include "script/package/package_data.h"
#include "script/package/package_image.h"
#include "script/values/number_truncation.h"

namespace {

// Record fields.
constexpr uint32_t kName = 0;
constexpr uint32_t kCaption = 4;
constexpr uint32_t kWidth = 8;
constexpr uint32_t kHeight = 12;
constexpr uint32_t kSpeed = 16;
constexpr uint32_t kPersistent = 20;
constexpr uint32_t kRoomColour = 24;
constexpr uint32_t kShowColour = 28;
constexpr uint32_t kCreationCode = 32;
// The low bits are switches and the upper 16 bits hold the record's level.
constexpr uint32_t kFlags = 36;
constexpr uint32_t kBackgrounds = 40;
constexpr uint32_t kViews = 44;
constexpr uint32_t kInstances = 48;
constexpr uint32_t kTiles = 52;
// The physics fields are read only from header version 6 on; bytes 60 to 75 are not read here.
constexpr uint32_t kPhysics = 56;
constexpr uint32_t kGravityX = 76;
constexpr uint32_t kGravityY = 80;
constexpr uint32_t kPixelsToMetres = 84;
// Offset 88 is just past the end of a record below level 2, so this field may be read only from
// level 2 on.
constexpr uint32_t kLayers = 88;
constexpr uint32_t kSequences = 92;

// The size that is checked for each entry; ReadBackgrounds reads its first 36 bytes.
constexpr uint32_t kBackgroundEntryBytes = 40;
constexpr uint32_t kViewEntryBytes = 56;

// The record's size by its level: the layer list from level 2, the sequence list from level 3.
uint32_t RecordBytes(int32_t level) { return level >= 3 ? 96 : level >= 2 ? 92 : 88; }


// The room's sequence list (level 3): an offset (0: none) of a count and that many sequence indexes.
bool ReadSequenceList(CRoom* room, const uint8_t* record, const RoomChunkBounds& bounds) {
    // Readable because CheckRecord has already held a level 3 record to its full 96 bytes.
    const uint32_t list = Package_ReadU32(record + kSequences);
    if (list == 0) return true;
    uint32_t count = 0;
    if (!bounds.HoldsList(list, 4, "the sequence list", &count)) return false;
    // The indexes start after the 4-byte count: with the list at 1000, index 2 is read at 1012. An
    // empty list still adds a sequence layer, with a count of 0.
    std::vector<int32_t> indexes(count);
    for (uint32_t i = 0; i < count; ++i) indexes[i] = Package_ReadS32(g_PackageImage.base + list + 4 + 4ull * i);
    Room_AddSequenceLayer(room, indexes.data(), static_cast<int32_t>(count));
    return true;
}

// Offsets count from the start of the package image, not of the chunk. Nothing is checked here, so
// the caller must have checked the offset.
uint8_t* At(uint32_t offset) { return g_PackageImage.base + offset; }

// A missing text stays null, so a room may have a null name or caption.
char* CopyText(const char* text) { return text != nullptr ? String_Duplicate(text) : nullptr; }

// A list of entry offsets, each entry `entryBytes` long inside the chunk.
bool CheckEntries(const RoomChunkBounds& bounds, uint32_t list, uint32_t entryBytes, const char* field,
                  uint32_t* count) {
    *count = 0;
    // Offset 0 means the list is absent, which is valid and leaves the count at 0.
    if (list == 0) return true;
    uint32_t n;
    // `count` is set only once every entry has passed, so a failure also leaves it at 0.
    if (!bounds.HoldsList(list, 4, field, &n)) return false;
    // The list holds offsets, not the entries themselves, so each entry's own place must be
    // checked too. The text built here makes the report name the culprit, such as "entry 3 of the
    // view list".
    for (uint32_t i = 0; i < n; ++i) {
        char what[96];
        std::snprintf(what, sizeof what, "entry %u of %s", i, field);
        if (!bounds.Holds(Package_ReadU32(At(list + 4 + 4 * i)), entryBytes, what)) return false;
    }
    *count = n;
    return true;
}

// The counted list of references the room keeps of its placed instances or tiles.
RoomRecordList ReferenceList(uint32_t list, uint32_t count) {
    // Capacity 0 marks a list that only refers to the package's records. Just the array of
    // pointers is allocated, and none at all for an empty list.
    RoomRecordList out{count, nullptr, 0};
    if (count == 0) return out;
    out.records = static_cast<uint8_t**>(MEMORY_ALLOC(static_cast<size_t>(count) * sizeof(uint8_t*)));
    for (uint32_t i = 0; i < count; ++i) out.records[i] = At(Package_ReadU32(At(list + 4 + 4 * i)));
    return out;
}

// The caller must first have checked the bytes up to the flags field, since the level read here
// decides how much more is checked. `counts` receives the lengths of the background, view,
// instance and tile lists, in that order.
bool CheckRecord(const RoomChunkBounds& bounds, const uint8_t* record, uint32_t* counts) {
    // The level is signed: upper bits of 0xFFFF give -1, which is taken as the smallest record of
    // 88 bytes.
    const int32_t level = static_cast<int16_t>(Package_ReadU32(record + kFlags) >> 16);
    const uint64_t offset = static_cast<uint64_t>(record - g_PackageImage.base);
    if (!bounds.Holds(offset, RecordBytes(level), "the record")) return false;
    const char* text;
    if (!bounds.Text(Package_ReadU32(record + kName), "the name", &text)) return false;
    if (!bounds.Text(Package_ReadU32(record + kCaption), "the caption", &text)) return false;
    // The checks stop at the first list that fails, so later ones are neither walked nor reported.
    return CheckEntries(bounds, Package_ReadU32(record + kBackgrounds), kBackgroundEntryBytes, "the background list",
                        &counts[0]) &&
           CheckEntries(bounds, Package_ReadU32(record + kViews), kViewEntryBytes, "the view list", &counts[1]) &&
           CheckEntries(bounds, Package_ReadU32(record + kInstances), ROOM_PLACED_RECORD_BYTES, "the instance list",
                        &counts[2]) &&
           CheckEntries(bounds, Package_ReadU32(record + kTiles), ROOM_PLACED_RECORD_BYTES, "the tile list",
                        &counts[3]);
}

void ReadBackgrounds(CRoom* room, uint32_t list, uint32_t count) {
    // A list of other than 8 entries fills the slots it has; the rest keep their defaults.
    for (uint32_t k = 0; k < count && k < ROOM_BACKGROUND_COUNT; ++k) {
        // Two steps: the k-th offset in the list, then the entry it points to.
        const uint8_t* e = At(Package_ReadU32(At(list + 4 + 4 * k)));
        CRoomBackground& b = room->m_backgrounds[k];
        b.visible = Package_ReadS32(e + 0) != 0;
        b.foreground = Package_ReadS32(e + 4) != 0;
        b.index = Package_ReadS32(e + 8);
        b.x = static_cast<float>(Package_ReadS32(e + 12));
        b.y = static_cast<float>(Package_ReadS32(e + 16));
        b.tileHorizontally = Package_ReadS32(e + 20) != 0;
        b.tileVertically = Package_ReadS32(e + 24) != 0;
        b.hspeed = static_cast<float>(Package_ReadS32(e + 28));
        b.vspeed = static_cast<float>(Package_ReadS32(e + 32));
        // The entry holds no blend or alpha, so the slot starts white and opaque.
        b.blend = 0xFFFFFF;
        b.alpha = 1.0f;
        // Stretching needs the background's size, which only its own table knows; a background
        // that is not there keeps the scales at 1.
    }
}

// Entries past the eighth are ignored, and slots beyond a shorter list keep what Clear gave them.
// CheckEntries must have passed the list, since its offsets are followed unchecked.
void ReadViews(CRoom* room, uint32_t list, uint32_t count) {
    for (uint32_t k = 0; k < count && k < ROOM_VIEW_COUNT; ++k) {
        const uint8_t* e = At(Package_ReadU32(At(list + 4 + 4 * k)));
        CRoomView& v = room->m_views[k];
        v.visible = Package_ReadS32(e + 0) != 0;
        v.viewX = static_cast<float>(Package_ReadS32(e + 4));
        v.viewY = static_cast<float>(Package_ReadS32(e + 8));
        v.viewWidth = static_cast<float>(Package_ReadS32(e + 12));
        v.viewHeight = static_cast<float>(Package_ReadS32(e + 16));
        v.portX = Package_ReadS32(e + 20);
        v.portY = Package_ReadS32(e + 24);
        v.portWidth = Package_ReadS32(e + 28);
        v.portHeight = Package_ReadS32(e + 32);
        // The entry has no angle field, so a view starts unrotated.
        v.angle = 0.0f;
        v.borderX = Package_ReadS32(e + 36);
        v.borderY = Package_ReadS32(e + 40);
        v.speedX = Package_ReadS32(e + 44);
        v.speedY = Package_ReadS32(e + 48);
        v.followed = Package_ReadS32(e + 52);
        // The camera is built from the same entry. If none is made, the view keeps the camera id
        // it had.
        if (RunSettings_NewPackageFormat()) {
            if (CCamera* camera = g_Rooms.cameras.CreateViewCamera(e)) v.cameraId = camera->GetID();
        }
    }
}

// The two code fields of each placed instance become indexes of the placed-instance code list.
void RewriteInstanceCode(const RoomRecordList& list) {
    // This changes the package image itself and must run once per load: a second run would take
    // the list indexes written here for package code indexes.
    for (int64_t i = 0; i < list.count; ++i) {
        uint8_t* record = list.records[i];
        for (uint32_t field : {ROOM_INSTANCE_CREATION_CODE, ROOM_INSTANCE_PRE_CREATE_CODE}) {
            const int32_t index = Code_Add(Package_ReadS32(record + field), 0);
            const auto bits = static_cast<uint32_t>(index);
            // Stored lowest byte first: index 258 becomes the bytes 2, 1, 0, 0.
            const uint8_t bytes[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                                      static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
            std::memcpy(record + field, bytes, sizeof bytes);
        }
    }
}

} // namespace

// Reads a template from a record that CheckRecord has passed; counts and offsets are followed
// without further tests, so it has no failure of its own to return. Layers and sequences are not
// read here: Room_Load adds them afterwards.
bool CRoom::LoadFromChunk(uint8_t* record, uint8_t* recordBase) {
    Clear();
    // CopyFrom takes a non-null record as the sign that instances can be made from this room.
    m_record = record;
    m_recordBase = recordBase;
    m_name = CopyText(reinterpret_cast<const char*>(PackageOffset_ToPointer(Package_ReadU32(record + kName))));
    m_caption = CopyText(reinterpret_cast<const char*>(PackageOffset_ToPointer(Package_ReadU32(record + kCaption))));
    m_width = Package_ReadS32(record + kWidth);
    m_height = Package_ReadS32(record + kHeight);
    m_speed = Package_ReadS32(record + kSpeed);
    m_persistent = Package_ReadS32(record + kPersistent) != 0;
    m_colour = Package_ReadU32(record + kRoomColour);
    m_showColour = Package_ReadS32(record + kShowColour) != 0;
    if (g_Package.codePresent) {
        m_creationCodeName = String_Duplicate("");
        const int32_t code = Package_ReadS32(record + kCreationCode);
        // A code index of -1 means the room has no creation code, and the pointer stays as Clear
        // left it.
        if (code != -1) {
            // The template owns this entry; rooms copied from it only borrow the pointer.
            m_creationCode = new CCode(code, 0);
            m_ownsCreationCode = true;
        }
    }
    // With 0x00030005, views are enabled, the window is not cleared, the display buffer is not
    // cleared and the level is 3.
    const uint32_t flags = Package_ReadU32(record + kFlags);
    m_viewsEnabled = (flags & 1) != 0;
    m_clearWindow = (flags & 2) != 0;
    // This bit is inverted: when set, it turns the clearing off.
    m_clearDisplayBuffer = (flags & 4) == 0;
    m_recordLevel = static_cast<int16_t>(flags >> 16);
    if (g_GameHeader.headerVersion >= 6) {
        m_physicsEnabled = Package_ReadS32(record + kPhysics) != 0;
        // Gravity is kept in whole numbers, so a fraction in the package is lost before the world
        // is made.
        m_gravityX = TruncateToInt32(Package_ReadF32(record + kGravityX));
        m_gravityY = TruncateToInt32(Package_ReadF32(record + kGravityY));
        m_pixelsToMetres = Package_ReadF32(record + kPixelsToMetres);
        // Must follow the speed, gravity and scale, since MakePhysicsWorld reads them from the
        // room.
        if (m_physicsEnabled) MakePhysicsWorld();
    }
    const uint32_t backgrounds = Package_ReadU32(record + kBackgrounds);
    if (backgrounds != 0) ReadBackgrounds(this, backgrounds, Package_ReadU32(At(backgrounds)));
    const uint32_t views = Package_ReadU32(record + kViews);
    if (views != 0) ReadViews(this, views, Package_ReadU32(At(views)));
    // Both lists are taken before the code fields are rewritten in place: in a damaged package a
    // placed record may lie over this record or a list, and the check saw the bytes as they were.
    const uint32_t instances = Package_ReadU32(record + kInstances);
    const uint32_t instanceCount = instances != 0 ? Package_ReadU32(At(instances)) : 0;
    m_instanceRecords = ReferenceList(instances, instanceCount);
    const uint32_t tiles = Package_ReadU32(record + kTiles);
    const uint32_t tileCount = tiles != 0 ? Package_ReadU32(At(tiles)) : 0;
    // The count is set while m_tiles stays null. CopyFrom relies on this pair to tell a template's
    // tiles, held only as records, from a real tile table.
    m_tileCount = static_cast<int32_t>(tileCount);
    m_tileRecords = ReferenceList(tiles, tileCount);
    RewriteInstanceCode(m_instanceRecords);
    return true;
}

// Replaces the room's world with one made from its present settings. The old world is destroyed
// first, so when no physics operations are installed, or the making fails, the room is left
// without one.
void CRoom::MakePhysicsWorld() {
    DestroyPhysicsWorld();
    const PhysicsWorldOperations* worlds = ObjectsHooks_Get().physicsWorlds;
    if (worlds == nullptr) return;
    // A package of the newer format runs its worlds at its game speed; one without that field,
    // as every older package, at the room's speed.
    const int32_t updateSpeed = g_GameHeader.newerFormat && g_GameHeader.hasGameSpeed
                                    ? TruncateToInt32(g_GameHeader.gameSpeed)
                                    : m_speed;
    m_physicsWorld = worlds->make(m_pixelsToMetres, updateSpeed, static_cast<float>(m_gravityX),
                                  static_cast<float>(m_gravityY));
    // This is only noted on the console; the room still loads, without physics.
    if (m_physicsWorld == nullptr)
        OutputConsole->Output("Room %s: its physics scale %g cannot convert positions, so it has no physics world\n",
                              m_name != nullptr ? m_name : "", static_cast<double>(m_pixelsToMetres));
}

// Checks and reads the rooms one at a time, stopping with false at the first damage. Rooms read
// before that, and the one being read if it was already made, stay in the table.
bool Room_Load(uint8_t* body, uint32_t length, uint8_t* image) {
    if (!Chunk_CheckSize("ROOM", length, 4, "its room count")) return false;
    const uint32_t count = Package_ReadU32(body);
    // Computed in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and pass the
    // check.
    if (!Chunk_CheckSize("ROOM", length, 4 + static_cast<uint64_t>(count) * 4, "its list of room records"))
        return false;
    // The old rooms are freed only after both size checks, so a chunk too short for its list
    // leaves them in place.
    Room_FreeAll();
    // Every slot starts null and matches the record's position in the chunk, which is the room's
    // index.
    g_Rooms.tables.rooms.assign(count, nullptr);
    g_Rooms.tables.names.assign(count, nullptr);
    const uint64_t start = static_cast<uint64_t>(body - image);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = Package_ReadU32(body + 4 + 4 * i);
        // An offset of 0 is a gap: the slot stays null, so later rooms keep their indexes.
        if (offset == 0) continue;
        // Bounds are image offsets, like those in the records; the room index is there for the
        // reports.
        const RoomChunkBounds bounds{start, start + length, static_cast<int32_t>(i)};
        // The level field decides the record's size: it is checked to lie inside first.
        if (!bounds.Holds(offset, kFlags + 4, "the record")) return false;
        uint8_t* record = image + offset;
        uint32_t counts[4];
        if (!CheckRecord(bounds, record, counts)) return false;
        const int32_t level = static_cast<int16_t>(Package_ReadU32(record + kFlags) >> 16);
        // Taken before LoadFromChunk rewrites code fields in the image. Below level 2 the record
        // ends before this field, so 0 stands in for it.
        const uint32_t layers = level >= 2 ? Package_ReadU32(record + kLayers) : 0;
        auto* room = new CRoom();
        // Entered in the table before it is filled, so the table still holds the room if a later
        // step fails.
        g_Rooms.tables.rooms[i] = room;
        room->LoadFromChunk(record, image);
        // The name table gets its own copy, separate from the text the room holds.
        g_Rooms.tables.names[i] = room->m_name != nullptr ? String_Duplicate(room->m_name) : nullptr;
        // Layers go onto the loaded room, since LoadFromChunk begins with Clear.
        if (level >= 2 && !Layer_BuildFromRoomData(room, layers, bounds)) return false;
        if (level >= 3 && !ReadSequenceList(room, record, bounds)) return false;
    }
    // Reached only when every room has loaded, after all their view cameras were created.
    g_Rooms.cameras.SetStartSlot();
    return true;
}
