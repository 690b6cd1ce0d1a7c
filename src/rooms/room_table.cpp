#include "rooms/room_table.h"
#include "rooms/rooms_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "objects/instances/instance.h"
#include "rooms/room.h"
#include "rooms/room_names.h"
#include "script/package/game_header.h"


CRoom* Room_Find(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= g_Rooms.tables.rooms.size()) return nullptr;
    return g_Rooms.tables.rooms[static_cast<size_t>(index)];
}

bool Room_Exists(int32_t index) { return Room_Find(index) != nullptr; }

int32_t Room_Count() { return static_cast<int32_t>(g_Rooms.tables.rooms.size()); }

int32_t Room_CountRooms() {
    int32_t count = 0;
    for (CRoom* room : g_Rooms.tables.rooms)
        if (room != nullptr) ++count;
    return count;
}

const char* Room_GetName(int32_t index) {
    if (!Room_Exists(index)) return "<undefined>";
    const char* name = g_Rooms.tables.names[static_cast<size_t>(index)];
    return name != nullptr ? name : "<undefined>";
}

int32_t Room_FindByName(const char* name) {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < g_Rooms.tables.rooms.size(); ++i) {
        const char* own = g_Rooms.tables.names[i];
        if (g_Rooms.tables.rooms[i] != nullptr && own != nullptr && std::strcmp(own, name) == 0)
            return static_cast<int32_t>(i);
    }
    return -1;
}

namespace {

const std::vector<uint32_t>& Order() { return g_GameHeader.roomOrder; }

} // namespace

// The order is never empty in a sound package; an empty one has no first or last room.
int32_t Room_First() { return Order().empty() ? -1 : static_cast<int32_t>(Order().front()); }
int32_t Room_Last() { return Order().empty() ? -1 : static_cast<int32_t>(Order().back()); }

// A room outside the order (one made at run time) has neither a next nor a previous room.
int32_t Room_Next(int32_t index) {
    const std::vector<uint32_t>& order = Order();
    if (order.size() < 2) return -1;
    for (size_t i = order.size() - 1; i-- > 0;)
        if (static_cast<int32_t>(order[i]) == index) return static_cast<int32_t>(order[i + 1]);
    return -1;
}

int32_t Room_Previous(int32_t index) {
    const std::vector<uint32_t>& order = Order();
    if (order.size() < 2) return -1;
    for (size_t i = 1; i < order.size(); ++i)
        if (static_cast<int32_t>(order[i]) == index) return static_cast<int32_t>(order[i - 1]);
    return -1;
}

namespace {

// A copy of the room at `source` that owns its records (placed instances are made when it starts).
CRoom* OwningCopy(int32_t source) {
    auto* room = new CRoom();
    room->InitEmptyRecord();
    room->CopyFrom(Room_Find(source), false, false);
    return room;
}

int32_t Append(CRoom* room) {
    const auto index = static_cast<int32_t>(g_Rooms.tables.rooms.size());
    char name[32];
    std::snprintf(name, sizeof name, "__newroom%d", index);
    room->m_name = String_Duplicate(name);
    g_Rooms.tables.rooms.push_back(room);
    g_Rooms.tables.names.push_back(String_Duplicate(name));
    return index;
}

} // namespace

int32_t Room_Add() {
    auto* room = new CRoom();
    room->InitEmptyRecord();
    return Append(room);
}

int32_t Room_Duplicate(int32_t index) {
    if (!Room_Exists(index)) return -1;
    return Append(OwningCopy(index));
}

bool Room_Assign(int32_t index, int32_t source) {
    if (!Room_Exists(index) || !Room_Exists(source)) return false;
    CRoom* copy = OwningCopy(source);
    CRoom*& slot = g_Rooms.tables.rooms[static_cast<size_t>(index)];
    copy->m_name = slot->m_name != nullptr ? String_Duplicate(slot->m_name) : nullptr;
    g_Rooms.tables.replaced.push_back(slot);
    slot = copy;
    return true;
}

void Room_FreeAll() {
    Room_SetCurrent(nullptr);
    for (CRoom* room : g_Rooms.tables.replaced) delete room;
    g_Rooms.tables.replaced.clear();
    for (CRoom* room : g_Rooms.tables.rooms) delete room;
    for (char* name : g_Rooms.tables.names) MemoryManager_Free(name);
    g_Rooms.tables.rooms.clear();
    g_Rooms.tables.rooms.shrink_to_fit();
    g_Rooms.tables.names.clear();
    g_Rooms.tables.names.shrink_to_fit();
}

void Room_ResetTables() {
    Room_FreeAll();
    // The header chunk sets it again.
    g_Rooms.tables.lastTileId = 0;
}

// Placed instances and created ones draw from the one counter of the instances.
void Room_SetLastInstanceId(int32_t id) { Instance_SetLastId(id); }
void Room_SetLastTileId(int32_t id) { g_Rooms.tables.lastTileId = id; }
int32_t Room_GetLastInstanceId() { return Instance_LastId(); }
int32_t Room_GetLastTileId() { return g_Rooms.tables.lastTileId; }

bool Room_Prepare() {
    // New ids start above every id a room places, whatever the header's counter says: a created
    // instance never takes a placed one's id.
    int32_t highest = Instance_LastId();
    for (const CRoom* room : g_Rooms.tables.rooms) {
        if (room == nullptr) continue;
        for (int64_t i = 0; i < room->m_instanceRecords.count; ++i) {
            int32_t id;
            std::memcpy(&id, room->m_instanceRecords.records[i] + ROOM_INSTANCE_ID, sizeof id);
            highest = std::max(highest, id);
        }
    }
    Instance_SetLastId(highest);
    return true;
}
