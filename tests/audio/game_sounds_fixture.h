#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "audio/audio_engine_state.h"
#include "audio_engine_fixture.h"
#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "data/ds/ds_state.h"
#include "objects/events/async_requests.h"
#include "script/script_fixture.h"

// One asynchronous event as the game saw it: its subtype, the numbers of its map under the keys
// asked for, and the bytes of the buffer its "buffer_id" names while the event runs.
struct SeenEvent {
    int32_t subtype = 0;
    std::map<std::string, double> values;
    std::vector<uint8_t> bytes;
};

inline std::vector<SeenEvent>& SeenEvents() {
    static std::vector<SeenEvent> events;
    return events;
}

inline void RecordGameSoundEvent(int32_t subtype) {
    SeenEvent event;
    event.subtype = subtype;
    const int32_t map = g_DsState.asyncLoadMap;
    for (const char* key : {"queue_id", "buffer_id", "queue_shutdown", "channel_index", "data_len"}) {
        RValue value = CallAndFree("ds_map_find_value", {Number(map), String(key)});
        if (RValue_Kind(&value) == KIND_NUMBER) event.values[key] = value.real;
        RValue_Free(&value);
    }
    if (subtype == 73) {
        if (IBuffer* buffer = Buffer_Get(static_cast<int32_t>(event.values["buffer_id"])))
            event.bytes.assign(buffer->data, buffer->data + buffer->usedSize);
    }
    SeenEvents().push_back(event);
}

// The audio engine on, with no sounds of the package: the game makes its own from its buffers.
class GameSoundsTest : public AudioEngineTest {
protected:
    void SetUp() override {
        AudioEngineTest::SetUp();
        SeenEvents().clear();
        ASSERT_TRUE(Load(AudioPackage("")));
    }
    void TearDown() override {
        AsyncRequests_SetDispatcher(nullptr);
        AudioEngineTest::TearDown();
    }

    // A fixed buffer holding the bytes, all of them used.
    static int32_t GameBuffer(const std::vector<uint8_t>& bytes, int32_t kind = BUFFER_FIXED) {
        const int32_t index = Buffer_Create(static_cast<int32_t>(bytes.size()), kind, 1);
        IBuffer* buffer = Buffer_Get(index);
        EXPECT_NE(buffer, nullptr);
        if (buffer == nullptr) return -1;
        if (!bytes.empty()) std::memcpy(buffer->data, bytes.data(), bytes.size());
        buffer->usedSize = static_cast<int32_t>(bytes.size());
        return index;
    }

    // The bytes of 16-bit samples.
    static std::vector<uint8_t> Bytes16(const std::vector<int16_t>& samples) {
        std::vector<uint8_t> bytes(samples.size() * 2);
        std::memcpy(bytes.data(), samples.data(), bytes.size());
        return bytes;
    }

    // One tick and the events the pump then hands the game.
    std::vector<SeenEvent> Pump() {
        SeenEvents().clear();
        AsyncRequests_SetDispatcher(RecordGameSoundEvent);
        Audio_Tick();
        ProcessAsyncRequests();
        AsyncRequests_SetDispatcher(nullptr);
        return SeenEvents();
    }

    // Pumps events already posted, without a tick.
    std::vector<SeenEvent> Deliver() {
        SeenEvents().clear();
        AsyncRequests_SetDispatcher(RecordGameSoundEvent);
        ProcessAsyncRequests();
        AsyncRequests_SetDispatcher(nullptr);
        return SeenEvents();
    }

    static int32_t RefCount(int32_t buffer) {
        IBuffer* record = Buffer_Get(buffer);
        return record != nullptr ? record->refCount : -100;
    }
};
