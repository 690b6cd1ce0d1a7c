/*
 * Turns the object chunk into CObject records in the object table, with their physics settings and
 * events. Each record is inserted empty and then filled by LoadFromChunk, which reads the head,
 * passes a running offset through ReadPhysics when the header version has that block, and ends
 * with ReadEvents. Parents are plain indexes until the slots have all been read; only then are
 * objects linked and events inherited. A failed check stops the load at once and leaves the
 * objects read so far in the table.
 */
#include "objects/object_chunk.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/memory/memory_manager.h"
#include "objects/object_preparation.h"
#include "objects/object_type.h"
#include "script/calls/code_entry.h"
#include "script/package/game_header.h"
#include "script/package/load_error.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"
#include "script/package/package_data.h"

namespace {

constexpr const char* kChunk = "OBJT";

// Sizes of a record's parts.
constexpr uint32_t kRecordHead = 36;
constexpr uint32_t kPhysicsOlder = 36; // header versions 6 to 8
constexpr uint32_t kPhysicsNewer = 48; // from version 9: friction, awake, kinematic
// The subtype is at 0 and the offset of the action at 8.
constexpr uint32_t kEventRecord = 12;
constexpr uint32_t kActionRecord = 36; // only the code index at +32 is read

// The chunk's body, and the object being read, for the fields' names in messages.
struct Reader {
    const uint8_t* body;
    uint32_t length;
    int32_t object;

    // A field's name: "name of object 3".
    const char* Field(char* buffer, size_t size, const char* format, ...) const __attribute__((format(printf, 4, 5))) {
        va_list args;
        va_start(args, format);
        int used = std::vsnprintf(buffer, size, format, args);
        va_end(args);
        // vsnprintf returns the length it wanted, so a name that was cut off or failed gets no
        // suffix; otherwise the size left for the suffix would underflow.
        if (used >= 0 && static_cast<size_t>(used) < size)
            std::snprintf(buffer + used, size - static_cast<size_t>(used), " of object %d", object);
        return buffer;
    }

    const uint8_t* Record(uint64_t offset, uint64_t bytes, const char* what) const {
        return Chunk_CheckRecord(kChunk, body, length, offset, bytes, what);
    }
};

int32_t I32(const uint8_t* p, uint32_t at) { return static_cast<int32_t>(Package_ReadU32(p + at)); }
float F32(const uint8_t* p, uint32_t at) { return Package_ReadF32(p + at); }

// Clears as well as sets, because CObject::Clear leaves the visible flag on and a zero field has
// to turn it off.
void SetFlag(CObject* object, uint32_t flag, int32_t field) {
    if (field != 0)
        object->m_flags |= flag;
    else
        object->m_flags &= ~flag;
}

// The physics block at image offset `at` and its shape points; moves `at` past them, to the event
// table. False when damaged (reported).
bool ReadPhysics(const Reader& r, CObject* object, uint64_t* at) {
    const bool newer = g_GameHeader.headerVersion >= 9;
    char what[96];
    const uint8_t* physics =
        r.Record(*at, newer ? kPhysicsNewer : kPhysicsOlder, r.Field(what, sizeof what, "physics block"));
    if (physics == nullptr) return false;
    object->m_usesPhysics = I32(physics, 0) != 0;
    object->m_sensor = I32(physics, 4) != 0;
    object->m_shapeKind = I32(physics, 8);
    object->m_density = F32(physics, 12);
    object->m_restitution = F32(physics, 16);
    object->m_collisionGroup = I32(physics, 20);
    object->m_linearDamping = F32(physics, 24);
    object->m_angularDamping = F32(physics, 28);
    // The count sits at 32 in both layouts; the newer fields come after it, so it can be read
    // before the version is considered.
    const int32_t points = I32(physics, 32);
    if (newer) {
        object->m_friction = F32(physics, 36);
        object->m_awake = I32(physics, 40) != 0;
        object->m_kinematic = I32(physics, 44) != 0;
    } else {
        object->m_friction = 0.2f;
        object->m_awake = true;
        object->m_kinematic = false;
    }
    // Must come before the cast to unsigned below, where -1 would become an enormous count.
    if (points < 0) {
        Game_ReportLoadError("Damaged game package: the OBJT chunk's shape point count of object %d is %d\n",
                             r.object, points);
        return false;
    }
    // For a record at 100 with version 9, the block starts at 136 and the points at 184; 3 points
    // take 24 bytes, so the event table is at 208.
    const uint64_t pointsAt = *at + (newer ? kPhysicsNewer : kPhysicsOlder);
    const uint8_t* list = r.Record(pointsAt, 8ull * static_cast<uint64_t>(points), r.Field(what, sizeof what, "shape points"));
    if (list == nullptr) return false;
    object->m_shapePointCount = points;
    // With no points, the array pointer stays null as the constructor set it. Otherwise the object
    // owns the array and its destructor frees it.
    if (points > 0) {
        object->m_shapePoints =
            static_cast<ShapePoint*>(MEMORY_ALLOC_ZERO(static_cast<size_t>(points) * sizeof(ShapePoint)));
        for (int32_t p = 0; p < points; ++p)
            object->m_shapePoints[p] = ShapePoint{F32(list, 8u * p), F32(list, 8u * p + 4)};
    }
    *at = pointsAt + 8ull * static_cast<uint64_t>(points);
    return true;
}

// The code of an event's first action; false (reported) for a code index the code table lacks.
bool ReadEventCode(const Reader& r, int32_t type, int32_t subtype, const uint8_t* event, CCode** code) {
    *code = nullptr;
    char what[96];
    const uint8_t* action =
        r.Record(Package_ReadU32(event + 8), kActionRecord, r.Field(what, sizeof what, "action of event %d:%d", type, subtype));
    if (action == nullptr) return false;
    // Without a code table the event is still created, with null code, so the object is known to
    // have it. The action record has been checked by then either way.
    if (!g_Package.codePresent) return true;
    const int32_t codeIndex = I32(action, 32);
    // The static bit is a flag on top of the index, so it is masked off for the range test only;
    // CCode gets the index with the bit still in place. A negative index without its top bit range
    // stays large as unsigned and is refused by the same test.
    const uint32_t index = static_cast<uint32_t>(codeIndex) & ~CODE_INDEX_STATIC_BIT;
    if (index >= g_Package.codeCount) {
        Game_ReportLoadError("Damaged game package: the OBJT chunk's code index of event %d:%d of object %d (%d) is "
                             "not in the code table (%u entries)\n",
                             type, subtype, r.object, codeIndex, g_Package.codeCount);
        return false;
    }
    *code = new CCode(codeIndex, 0);
    return true;
}

// Walks three levels: the table of types, a list of events per type, and the event records. The
// position in the table is the event type. Each count is read after a 4-byte check and then the
// whole list is checked with it, in 64 bits so that a large count cannot wrap.
bool ReadEvents(const Reader& r, CObject* object, uint64_t at) {
    char what[96];
    const uint8_t* table = r.Record(at, 4, r.Field(what, sizeof what, "event type count"));
    if (table == nullptr) return false;
    const uint32_t types = Package_ReadU32(table);
    if (r.Record(at, 4 + 4ull * types, r.Field(what, sizeof what, "event table of %u types", types)) == nullptr)
        return false;
    for (uint32_t t = 0; t < types; ++t) {
        const auto type = static_cast<int32_t>(t);
        const uint32_t listAt = Package_ReadU32(table + 4 + 4ull * t);
        // An event type without events still needs a list with a count of 0; only object slots may
        // use offset 0 for empty.
        if (listAt == 0) {
            Game_ReportLoadError("Damaged game package: the OBJT chunk's event list of type %d of object %d is "
                                 "missing (offset 0)\n",
                                 type, r.object);
            return false;
        }
        const uint8_t* list = r.Record(listAt, 4, r.Field(what, sizeof what, "event list of type %d", type));
        if (list == nullptr) return false;
        const uint32_t count = Package_ReadU32(list);
        if (r.Record(listAt, 4 + 4ull * count, r.Field(what, sizeof what, "event list of type %d (%u events)", type, count)) ==
            nullptr)
            return false;
        for (uint32_t e = 0; e < count; ++e) {
            const uint8_t* event = r.Record(Package_ReadU32(list + 4 + 4ull * e), kEventRecord,
                                            r.Field(what, sizeof what, "event %u of type %d", e, type));
            if (event == nullptr) return false;
            const int32_t subtype = I32(event, 0);
            CCode* code;
            if (!ReadEventCode(r, type, subtype, event, &code)) return false;
            // The object takes over the event, and the event its code. If a record repeats a type
            // and subtype, AddOwnEvent deletes the earlier event. The owner index is what later
            // tells own events from inherited ones.
            object->AddOwnEvent(type, subtype, new CEvent(code, object->m_objectIndex));
        }
    }
    return true;
}

// CObject's fields from its OBJT record.
bool LoadFromChunk(const Reader& r, CObject* object, uint32_t offset) {
    // Leaves the physics fields alone, so below version 6 they keep the constructor's values.
    object->Clear();
    char what[96];
    const uint8_t* record = r.Record(offset, kRecordHead, r.Field(what, sizeof what, "record"));
    if (record == nullptr) return false;
    const char* name;
    if (!Package_CheckText(Package_ReadU32(record), r.Field(what, sizeof what, "the OBJT chunk's name"), &name))
        return false;
    object->SetName(name);
    uint32_t sprite = Package_ReadU32(record + 4);
    // With bits 28 to 30 clear, the top bit is a marker rather than a sign: 0x80000005 adds the
    // marker and gives sprite 5. The value -1 has those bits set, so it passes through as no
    // sprite.
    if ((sprite & 0x70000000u) == 0) {
        Object_AddPackageMarker(sprite & 0x80000000u);
        sprite &= 0x7FFFFFFFu;
    }
    object->m_spriteIndex = static_cast<int32_t>(sprite);
    SetFlag(object, OBJECT_TYPE_SOLID, I32(record, 16));
    SetFlag(object, OBJECT_TYPE_VISIBLE, I32(record, 8));
    SetFlag(object, OBJECT_TYPE_PERSISTENT, I32(record, 24));
    SetFlag(object, OBJECT_TYPE_MANAGED, I32(record, 12));
    object->m_depth = I32(record, 20);
    // Only the index is kept here, since the parent may stand in a later slot and not exist yet.
    object->m_parentIndex = I32(record, 28);
    object->m_maskIndex = I32(record, 32);
    // Without a physics block the event table starts right after the head; otherwise ReadPhysics
    // moves this offset on.
    uint64_t events = static_cast<uint64_t>(offset) + kRecordHead;
    if (g_GameHeader.headerVersion >= 6 && !ReadPhysics(r, object, &events)) return false;
    return ReadEvents(r, object, events);
}

} // namespace

bool OBJT_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    if (!Chunk_CheckSize(kChunk, length, 4, "the slot count")) return false;
    // A second OBJT chunk replaces the first: records linked to the first's would dangle.
    Object_InitTable();
    const uint32_t slots = Package_ReadU32(body);
    char what[64];
    std::snprintf(what, sizeof what, "the slot list of %u objects", slots);
    if (!Chunk_CheckSize(kChunk, length, 4 + 4ull * slots, what)) return false;
    // Counts empty slots too, so trailing ones keep their indexes: with 5 slots and the last one
    // empty, the internal object gets index 5, not 4.
    Object_ReserveIndexes(static_cast<int32_t>(slots));
    for (uint32_t i = 0; i < slots; ++i) {
        const uint32_t offset = Package_ReadU32(body + 4 + 4ull * i);
        if (offset == 0) continue;
        auto* object = new CObject(static_cast<int32_t>(i));
        // In the table at once, so that events read so far go with it should the record be damaged.
        Object_Insert(object);
        if (!LoadFromChunk(Reader{body, length, static_cast<int32_t>(i)}, object, offset)) return false;
    }
    // Needs every record in the table, as links are found by index.
    if (!Object_LinkAndInherit()) return false;
    // Added last, so it takes the first index after the package's slots and has no part in the
    // linking.
    Object_AddInternal();
    return true;
}
