#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_state.h"
#include "objects/events/async_requests.h"
#include "script/values/ref_string.h"
#include "support/package_fixture.h"
#include "system/extension_interface.h"
#include "system/extensions/external_fixture.h"
#include "system/extensions/external_functions.h"

namespace {

// A library compiled from the header's outside form must see the table and the value exactly as
// the engine lays them out: every member one pointer further on, the value 16 bytes with its flags
// and kind where the engine keeps them.
TEST(ExtensionInterface, OutsideFormMatchesTheEngineLayout) {
    void* library = dlopen(BinaryPath("tests/interface_test_library.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Layout = int (*)(uint64_t*, int);
    const auto layout = reinterpret_cast<Layout>(dlsym(library, "interface_layout"));
    ASSERT_NE(layout, nullptr);

    std::vector<uint64_t> outside(4 + CV_KESTLE_INTERFACE_SLOTS + 8, 0);
    const int count = layout(outside.data(), static_cast<int>(outside.size()));
    ASSERT_EQ(count, 4 + CV_KESTLE_INTERFACE_SLOTS);
    EXPECT_EQ(outside[0], sizeof(CVKestleInterface));
    EXPECT_EQ(outside[0], CV_KESTLE_INTERFACE_SIZE);
    EXPECT_EQ(outside[1], sizeof(RValue));
    EXPECT_EQ(outside[2], offsetof(RValue, flags));
    EXPECT_EQ(outside[3], offsetof(RValue, kind));
    for (int slot = 0; slot < CV_KESTLE_INTERFACE_SLOTS; ++slot)
        EXPECT_EQ(outside[4 + slot], static_cast<uint64_t>(slot) * sizeof(void*)) << "slot " << slot;
    // The capacity bounds what the library writes.
    std::vector<uint64_t> shortOut(3, 7);
    EXPECT_EQ(layout(shortOut.data(), 2), count);
    EXPECT_EQ(shortOut[2], 7u);
    dlclose(library);
}

// One asynchronous event as the game would see it: its subtype and its map's pairs.
struct PostedEvent {
    int32_t subtype = 0;
    int32_t map = -1;
    std::map<std::string, double> reals;
    std::map<std::string, std::string> texts;
};
std::vector<PostedEvent> g_posted;

void RecordPosted(int32_t subtype) {
    PostedEvent event;
    event.subtype = subtype;
    event.map = g_DsState.asyncLoadMap;
    if (CDS_Map* map = DS_GetMap(event.map)) {
        for (DsMapEntry* entry = map->FindFirst(); entry != nullptr; entry = map->FindNext(&entry->key)) {
            const char* key = RValue_GetText(&entry->key);
            if (key == nullptr) continue;
            if (const char* text = RValue_GetText(&entry->value))
                event.texts[key] = text;
            else
                event.reals[key] = entry->value.real;
        }
    }
    g_posted.push_back(event);
}

class RegisterCallbacks : public ExternalFixture {
protected:
    void SetUp() override {
        ExternalFixture::SetUp();
        g_posted.clear();
        AsyncRequests_Clear();
        AsyncRequests_SetDispatcher(RecordPosted);
        Install("callbacks.so", "tests/interface_test_library.so");
    }
    void TearDown() override {
        AsyncRequests_Clear();
        AsyncRequests_SetDispatcher(nullptr);
        g_posted.clear();
        ExternalFixture::TearDown();
    }
    static double Call(int32_t index, std::vector<RValue> arguments = {}) {
        RValue result{};
        DLL_Call(nullptr, nullptr, index, static_cast<int32_t>(arguments.size()), arguments.data(), &result);
        return result.real;
    }
};

// The export is called on its definition and again on each redefinition, never for another export,
// and the routines it got post a map the library filled, which arrives as async_load and goes
// with its event.
TEST_F(RegisterCallbacks, EveryDefinitionHandsOverFourRoutinesThatPostAMap) {
    const int32_t numbers[] = {0, 0};
    const int32_t registrations = DLL_Define("callbacks.dll", "registrations", 0, 0, nullptr, false);
    const int32_t post = DLL_Define("callbacks.dll", "post_event", 0, 2, numbers, false);
    ASSERT_GE(registrations, 0);
    ASSERT_GE(post, 0);
    EXPECT_EQ(Call(registrations), 0) << "no other export hands anything over";
    EXPECT_EQ(Call(post, {RValue_Number(70), RValue_Number(3.5)}), -1);

    const int32_t handOver = DLL_Define("callbacks.dll", "RegisterCallbacks", 0, 0, nullptr, false);
    ASSERT_GE(handOver, 0);
    EXPECT_EQ(Call(registrations), 1);
    EXPECT_EQ(DLL_Define("callbacks.dll", "RegisterCallbacks", 0, 0, nullptr, false), handOver);
    EXPECT_EQ(Call(registrations), 2) << "a redefinition hands the routines over again";
    ASSERT_GE(DLL_Define("callbacks.dll", "audio_RegisterCallbacks_v2", 0, 0, nullptr, false), 0);
    EXPECT_EQ(Call(registrations), 3) << "the name need only contain RegisterCallbacks";

    const double map = Call(post, {RValue_Number(70), RValue_Number(3.5)});
    ASSERT_GE(map, 0);
    EXPECT_TRUE(g_posted.empty()) << "the event waits for the pump";
    ProcessAsyncRequests();
    ASSERT_EQ(g_posted.size(), 1u);
    const PostedEvent& event = g_posted[0];
    EXPECT_EQ(event.subtype, 70);
    EXPECT_EQ(event.map, static_cast<int32_t>(map));
    EXPECT_EQ(event.reals.at("made"), 7);
    EXPECT_EQ(event.texts.at("kind"), "callback");
    EXPECT_EQ(event.reals.at("value"), 3.5);
    EXPECT_EQ(event.texts.at("source"), "library");
    EXPECT_EQ(event.reals.at("again"), 1) << "a second add under one key answers false";
    DsMutexGuard lock;
    EXPECT_EQ(DS_GetMap(static_cast<int32_t>(map)), nullptr) << "the map goes with its event";
}

} // namespace
