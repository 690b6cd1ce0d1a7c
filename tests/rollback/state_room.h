#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/random_well512.h"
#include "objects/instances/instance.h"
#include "rollback/input_blocks.h"
#include "rollback/state/state_writer.h"
#include "support/instance_fixture.h"

// A room's managed instances written as a state's instance part, for the state tests.
struct RoomState {
    std::vector<uint8_t> bytes;
    std::vector<int32_t> ids; // the count, then the ids
    bool ok = false;
};

// The id list is the caller's from the start of the call, also when a runtime error leaves it.
struct RoomStateIds {
    int32_t* ids = nullptr;
    int32_t bytes = 0;
    RoomStateIds() = default;
    RoomStateIds(const RoomStateIds&) = delete;
    RoomStateIds& operator=(const RoomStateIds&) = delete;
    ~RoomStateIds() { delete[] ids; }
};

inline RoomState WriteRoomState() {
    RoomState saved;
    RoomStateIds list;
    saved.ok = Rollback_WriteInstances(saved.bytes, &list.ids, &list.bytes);
    saved.ids.assign(list.ids, list.ids + list.bytes / 4);
    return saved;
}

// An instance of the fixture's room with the managed flag, as a managed object's would have.
inline CInstance* AddManaged(InstanceFixture& world, int32_t object, int32_t id) {
    CInstance* instance = world.AddInstance(object, id);
    instance->m_instanceFlags |= INSTANCE_MANAGED;
    return instance;
}

// A whole state as a save lays it down: the frame, the instance part, the input block and the
// random state.
inline std::vector<uint8_t> WholeState(uint64_t frame, const RandomState& random = RandomState{}) {
    std::vector<uint8_t> blob(sizeof frame);
    std::memcpy(blob.data(), &frame, sizeof frame);
    const RoomState room = WriteRoomState();
    EXPECT_TRUE(room.ok);
    blob.insert(blob.end(), room.bytes.begin(), room.bytes.end());
    const InputBuffer& last = Rollback_GetLastInputs();
    blob.insert(blob.end(), last.data(), last.data() + last.size);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&random);
    blob.insert(blob.end(), bytes, bytes + sizeof random);
    return blob;
}
