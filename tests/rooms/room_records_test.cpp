#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "rooms/layers/layers.h"
#include "rooms/room.h"
#include "rooms/room_parts.h"
#include "support/instance_fixture.h"

namespace {

int32_t ReadInt(const uint8_t* record, uint32_t offset) {
    int32_t value = 0;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

// 40,000 additions move the list to a new block only a handful of times (each move copies every
// record, so a move per addition is quadratic), and every record keeps what was written to it.
TEST(RoomRecords, AdditionsGrowTheListGeometricallyAndKeepEveryRecord) {
    constexpr int32_t kAdds = 40000;
    Layer_ResetState();
    InstanceFixture world;
    CRoom& room = world.Room();
    int32_t moves = 0;
    uint8_t** last = nullptr;
    for (int32_t i = 0; i < kAdds; ++i) {
        room.AddInstanceRecord(i, -i, i % 7);
        if (room.m_instanceRecords.records != last) ++moves;
        last = room.m_instanceRecords.records;
    }
    ASSERT_EQ(room.m_instanceRecords.count, kAdds);
    EXPECT_LE(moves, 20);
    EXPECT_LE(room.m_instanceRecords.capacity, 2 * int64_t{kAdds});
    for (int32_t i : {0, 1, 7, 8, 9, 4095, 4096, kAdds - 1}) {
        const uint8_t* record = room.m_instanceRecords.records[i];
        EXPECT_EQ(ReadInt(record, ROOM_INSTANCE_X), i);
        EXPECT_EQ(ReadInt(record, ROOM_INSTANCE_Y), -i);
        EXPECT_EQ(ReadInt(record, ROOM_INSTANCE_OBJECT), i % 7);
        EXPECT_EQ(ReadInt(record, ROOM_INSTANCE_CREATION_CODE), -1);
    }
}

// A copy of a room takes its records into a block of its own, and an addition to the copy leaves
// the source's list alone.
TEST(RoomRecords, ACopiedListGrowsApartFromItsSource) {
    Layer_ResetState();
    InstanceFixture world;
    CRoom& source = world.Room();
    for (int32_t i = 0; i < 3; ++i) source.AddInstanceRecord(10 * i, 0, 1);
    CRoom copy;
    copy.CopyRecordsFrom(&source);
    ASSERT_EQ(copy.m_instanceRecords.count, 3);
    copy.AddInstanceRecord(99, 0, 2);
    EXPECT_EQ(source.m_instanceRecords.count, 3);
    ASSERT_EQ(copy.m_instanceRecords.count, 4);
    EXPECT_EQ(ReadInt(copy.m_instanceRecords.records[2], ROOM_INSTANCE_X), 20);
    EXPECT_EQ(ReadInt(copy.m_instanceRecords.records[3], ROOM_INSTANCE_X), 99);
    EXPECT_NE(copy.m_instanceRecords.records[0], source.m_instanceRecords.records[0]);
}

} // namespace
