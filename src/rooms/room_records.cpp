// A room's own record: rooms made or copied at run time hold their placed instances and legacy
// tiles in records of their own, not in the package. Each list is one block: the references, then
// the 48-byte records they point at.
#include <algorithm>
#include <cstring>

#include "foundation/memory/memory_manager.h"
#include "objects/instances/instance.h"
#include "rooms/room.h"
#include "script/values/number_truncation.h"

namespace {

// The record's size (the largest level) and the place of its speed.
constexpr size_t kOwnRecordBytes = 96;
constexpr size_t kRecordSpeed = 16;

template <typename T>
void Put(uint8_t* record, size_t offset, T value) {
    std::memcpy(record + offset, &value, sizeof value);
}

// A private copy of a list with room for `capacity` records (at least its own), those past its
// count zeroed and their references already made.
RoomRecordList CopyList(const RoomRecordList& source, int64_t capacity) {
    capacity = std::max(capacity, source.count);
    if (capacity <= 0) return RoomRecordList{};
    const size_t references = sizeof(uint8_t*) * static_cast<size_t>(capacity);
    auto* block =
        static_cast<uint8_t*>(MEMORY_ALLOC_ZERO(references + ROOM_PLACED_RECORD_BYTES * static_cast<size_t>(capacity)));
    auto** list = reinterpret_cast<uint8_t**>(block);
    for (int64_t i = 0; i < capacity; ++i) {
        list[i] = block + references + ROOM_PLACED_RECORD_BYTES * static_cast<size_t>(i);
        if (i < source.count) std::memcpy(list[i], source.records[i], ROOM_PLACED_RECORD_BYTES);
    }
    return RoomRecordList{source.count, list, capacity};
}

// One more record at the list's end (zeroed), the block doubled when it is full.
uint8_t* AppendRecord(RoomRecordList* list) {
    if (list->count >= list->capacity) {
        const RoomRecordList grown = CopyList(*list, std::max<int64_t>(8, list->count * 2));
        MemoryManager_Free(list->records);
        *list = grown;
    }
    return list->records[list->count++];
}

} // namespace

void CRoom::InitEmptyRecord() {
    FreeRecordLists();
    m_record = static_cast<uint8_t*>(MEMORY_ALLOC_ZERO(kOwnRecordBytes));
    Put<int32_t>(m_record, kRecordSpeed, 30);
    m_ownsRecord = true;
}

void CRoom::CopyRecordsFrom(const CRoom* source) {
    FreeRecordLists();
    InitEmptyRecord();
    Put<int32_t>(m_record, kRecordSpeed, source->m_speed);
    m_instanceRecords = CopyList(source->m_instanceRecords, 0);
    m_tileRecords = CopyList(source->m_tileRecords, 0);
}

int32_t CRoom::AddInstanceRecord(double x, double y, int32_t objectIndex) {
    if (m_record == nullptr) InitEmptyRecord();
    uint8_t* record = AppendRecord(&m_instanceRecords);
    const int32_t id = Instance_NextId();
    Put<int32_t>(record, ROOM_INSTANCE_X, TruncateToInt32(x));
    Put<int32_t>(record, ROOM_INSTANCE_Y, TruncateToInt32(y));
    Put<int32_t>(record, ROOM_INSTANCE_OBJECT, objectIndex);
    Put<int32_t>(record, ROOM_INSTANCE_ID, id);
    Put<int32_t>(record, ROOM_INSTANCE_CREATION_CODE, -1);
    Put<float>(record, ROOM_INSTANCE_XSCALE, 1.0f);
    Put<float>(record, ROOM_INSTANCE_YSCALE, 1.0f);
    Put<float>(record, ROOM_INSTANCE_IMAGE_SPEED, 1.0f);
    Put<int32_t>(record, ROOM_INSTANCE_IMAGE_INDEX, 0);
    Put<uint32_t>(record, ROOM_INSTANCE_COLOUR, 0xFFFFFFFFu);
    Put<float>(record, ROOM_INSTANCE_ANGLE, 0.0f);
    Put<int32_t>(record, ROOM_INSTANCE_PRE_CREATE_CODE, -1);
    return id;
}
