/*
 * Drives audio groups through loading, progress, unloading, gain, stopping and bad files. The
 * usual path is Load for the package, WriteGroupFiles for the group's bytes, AudioGroup_LoadFile
 * to start the thread, then TickUntilLoaded, which ticks the engine and gathers the delivered
 * events through RecordEvent into g_events. Loads and soft stops complete over calls of
 * Audio_Tick, so the tests tick by hand and check the state in between. Printed hands over the
 * text printed since its last call, so leftover lines must be taken before an exact comparison.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_groups.h"
#include "audio/audio_voices.h"
#include "audio_engine_fixture.h"
#include "data/ds/ds_state.h"
#include "foundation/run/thread.h"
#include "objects/events/async_requests.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"
#include "support/file_area_tree.h"

// Audio groups load from their files beside the package on a thread of their own, post one event
// when the tick finds them loaded, and unload once no voice plays them.

namespace {

// Global because the dispatcher is a plain function with no object to write into; it is cleared
// before each collection.
std::vector<std::string> g_events;

// Flattens an event into one comparable line, such as "72 audiogroup_load 1": subtype, type and
// group id. The map is read here, during the dispatch, through the id in g_DsState.
void RecordEvent(int32_t subtype) {
    const int32_t map = g_DsState.asyncLoadMap;
    RValue type = CallAndFree("ds_map_find_value", {Number(map), String("type")});
    const double group = CallAndFreeReal("ds_map_find_value", {Number(map), String("group_id")});
    g_events.push_back(std::to_string(subtype) + " " + RValue_GetText(&type) + " " + std::to_string(static_cast<int>(group)));
    RValue_Free(&type);
}

// Group 1 holds three sounds (and sound 3 is of group 0).
std::string ThreeSoundGroup() {
    // A group's number is its position, so audiogroup_default is 0 and sfx is 1. Sounds are
    // numbered the same way: s0 to s2 get ids 0 to 2, and "own", which names no group, gets id 3.
    std::string sections = "audio_group audiogroup_default\naudio_group sfx\n";
    for (int i = 0; i < 3; ++i) sections += "sound s" + std::to_string(i) + " {\n    group 1\n" + kSineSound + "}\n";
    sections += std::string("sound own {\n") + kSineSound + "}\n";
    return AudioPackage(sections);
}

class AudioGroups : public AudioEngineTest {
protected:
    // Call it after Load, when groupFiles holds the built package's groups. The file name carries
    // the group number: group 1 becomes game/audiogroup1.dat.
    void WriteGroupFiles() {
        for (const auto& [group, bytes] : groupFiles)
            files.Write("game/audiogroup" + std::to_string(group) + ".dat", std::string(bytes.begin(), bytes.end()));
    }

    // Ticks until the group is loaded (or two seconds pass); the events the pump then delivers.
    std::vector<std::string> TickUntilLoaded(int32_t group) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // The deadline keeps a load that never finishes from hanging the run; the caller's
        // expectations then fail instead.
        while (!AudioGroup_IsLoaded(group) && std::chrono::steady_clock::now() < deadline) {
            Audio_Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The loop ticks without pumping, so an event posted there is delivered below. It also
        // checks before it ticks, so a group that is already loaded gets its tick here.
        g_events.clear();
        AsyncRequests_SetDispatcher(RecordEvent);
        Audio_Tick();
        ProcessAsyncRequests();
        AsyncRequests_SetDispatcher(nullptr);
        return g_events;
    }

    FileAreaTree files;
};

TEST_F(AudioGroups, ALoadRunsOnItsThreadAndPostsOneEvent) {
    ASSERT_TRUE(Load(ThreeSoundGroup()));
    // Only group 1 has a file of its own; sound 3 of group 0 is ready straight after Load, as the
    // buffer checks below show.
    ASSERT_EQ(groupFiles.size(), 1u);
    WriteGroupFiles();
    EXPECT_EQ(Audio_GetSound(0)->alBuffer, 0) << "a group's sounds wait for its load";
    EXPECT_GT(Audio_GetSound(3)->alBuffer, 0);
    // The thread waits on the device layer's lock while the test holds it.
    ALC_LockContext();
    ASSERT_TRUE(AudioGroup_LoadFile(1));
    // With the lock held the thread cannot finish, so the loading state, the zero progress and the
    // refused second load can be checked without a race.
    EXPECT_EQ(Printed(), "Audio group 1 -> Loading...\n");
    EXPECT_EQ(AudioGroup_GetProgress(1), 0.0);
    EXPECT_FALSE(AudioGroup_IsLoaded(1));
    EXPECT_FALSE(AudioGroup_LoadFile(1)) << "a group already loading";
    ALC_UnlockContext();
    EXPECT_EQ(TickUntilLoaded(1), std::vector<std::string>{"72 audiogroup_load 1"});
    EXPECT_EQ(Printed(), "Audio group 1 -> Loaded\n");
    EXPECT_EQ(AudioGroup_GetProgress(1), 100.0);
    for (int32_t id : {0, 1, 2}) EXPECT_GT(Audio_GetSound(id)->alBuffer, 0) << id;
    // A second round of tick and pump, with the group still loaded, shows that the event is not
    // posted again.
    g_events.clear();
    AsyncRequests_SetDispatcher(RecordEvent);
    Audio_Tick();
    ProcessAsyncRequests();
    AsyncRequests_SetDispatcher(nullptr);
    EXPECT_TRUE(g_events.empty()) << "one event per load";
    EXPECT_FALSE(AudioGroup_LoadFile(1)) << "a loaded group";
}

TEST_F(AudioGroups, ProgressCountsPreparedSoundsInWholePercents) {
    ASSERT_TRUE(Load(ThreeSoundGroup()));
    CAudioGroup* group = Audio_Engine().groups[1];
    // The loading state is set by hand, so the test, not a load thread, decides when each sound
    // counts as prepared. With three sounds the steps are 33.3, 66.7 and 100 percent, cut down
    // rather than rounded: 33, 66, 100.
    group->state = AUDIO_GROUP_LOADING;
    group->loadThread = Thread_New();
    std::vector<double> seen = {AudioGroup_GetProgress(1)};
    for (int i = 0; i < 3; ++i) {
        AudioGroup_AddProgress(1);
        seen.push_back(AudioGroup_GetProgress(1));
    }
    EXPECT_EQ(seen, (std::vector<double>{0, 33, 66, 100}));
}

TEST_F(AudioGroups, AnUnloadWaitsWhileAVoiceOfTheGroupSounds) {
    ASSERT_TRUE(Load(ThreeSoundGroup()));
    WriteGroupFiles();
    ASSERT_TRUE(AudioGroup_LoadFile(1));
    TickUntilLoaded(1);
    // Drops the load's lines, so that the next comparison sees just the unload's.
    Printed();
    const int32_t voice = Audio_PlaySimple(0, 1, 1);
    ASSERT_GT(voice, AUDIO_VOICE_BASE);
    ASSERT_TRUE(AudioGroup_Unload(1));
    EXPECT_EQ(Printed(), "Audio group 1 -> Unloading...\n");
    EXPECT_FALSE(Audio_IsPlaying(voice)) << "the unload soft-stops the group's voices";
    std::vector<std::string> states;
    // The state is read after each tick. The voice ends in the second tick, yet the group still
    // reads 3 there; the third tick finds it idle and unloads it, and the fourth shows that it
    // stays at 0.
    for (int tick = 0; tick < 4; ++tick) {
        Audio_Tick();
        states.push_back(std::to_string(Audio_Engine().groups[1]->state));
    }
    EXPECT_EQ(states, (std::vector<std::string>{"3", "3", "0", "0"}))
        << "unloading until the voice's second tick stops it";
    EXPECT_EQ(Printed(), "Audio group 1 -> Unloaded\n");
    // An unloaded sound has -1 here, not the 0 it had before its first load.
    EXPECT_EQ(Audio_GetSound(0)->alBuffer, -1);
    EXPECT_EQ(Audio_Engine().groups[1]->fileData, nullptr);
    EXPECT_EQ(Audio_PlaySimple(0, 1, 0), -1);
    EXPECT_EQ(Printed(), "s0: Audio Group 1 is not loaded\n");
}

// audio_sound_length asked of a group's sounds all through their load (the load thread filling
// them meanwhile) answers as before the load (-1: not known), then the length of the data.
TEST_F(AudioGroups, ASoundsLengthAskedDuringItsGroupsLoadWaitsForTheLoad) {
    ASSERT_TRUE(Load(ThreeSoundGroup()));
    WriteGroupFiles();
    ASSERT_TRUE(AudioGroup_LoadFile(1));
    // Counts the questions, so that the test fails if the load was over before any could be asked.
    int asked = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!AudioGroup_IsLoaded(1) && std::chrono::steady_clock::now() < deadline) {
        for (int32_t id : {0, 1, 2}) {
            // No tick runs between the loop's check and these questions, so the answer must stay
            // -1 even if the thread finishes its work in that moment.
            const double length = CallBuiltinReal("audio_sound_length", {Number(id)});
            EXPECT_EQ(length, -1.0) << id;
            ++asked;
        }
        Audio_Tick();
    }
    ASSERT_TRUE(AudioGroup_IsLoaded(1));
    EXPECT_GT(asked, 0);
    for (int32_t id : {0, 1, 2}) EXPECT_FLOAT_EQ(CallBuiltinReal("audio_sound_length", {Number(id)}), 0.1F) << id;
}

TEST_F(AudioGroups, AGroupsGainAndStopReachOnlyItsOwnSounds) {
    ASSERT_TRUE(Load(ThreeSoundGroup()));
    WriteGroupFiles();
    ASSERT_TRUE(AudioGroup_LoadFile(1));
    TickUntilLoaded(1);
    const int32_t inGroup = Audio_PlaySimple(1, 1, 1);
    const int32_t own = Audio_PlaySimple(3, 1, 1);
    CallBuiltin("audio_group_set_gain", {Number(1), Number(0.5), Number(0)});
    std::vector<float> gains;
    // Read back with no tick in between, so the new gain must show at once. Ids 0 to 2 are in
    // group 1 and read 0.5; id 3 keeps 1.0.
    for (int32_t id = 0; id < 4; ++id) gains.push_back(Audio_GetSoundGain(id));
    EXPECT_EQ(gains, (std::vector<float>{0.5F, 0.5F, 0.5F, 1.0F}));
    CallBuiltin("audio_group_stop_all", {Number(1)});
    EXPECT_FALSE(Audio_IsPlaying(inGroup));
    EXPECT_TRUE(Audio_IsPlaying(own));
    EXPECT_FALSE(AudioGroup_IsIdle(1)) << "its voice sounds until the soft stop ends";
    Audio_Tick();
    Audio_Tick();
    EXPECT_TRUE(AudioGroup_IsIdle(1));
}

TEST_F(AudioGroups, AMissingOrMalformedFilePrintsItsLineAndStaysUnloaded) {
    ASSERT_TRUE(Load(ThreeSoundGroup()));
    struct Case {
        const char* what;
        std::string bytes; // empty: no file
        const char* line;
    };
    // The lengths are passed explicitly because a plain C string would end at its first zero byte.
    const std::string wrongTag("FORM\x08\0\0\0DATA\x04\0\0\0\0\0\0\0", 20);
    std::string zeroLength = std::string("FORM\x08\0\0\0AUDO", 12) + std::string(4, '\0');
    // The file is 24 bytes: FORM with size 16, AUDO with size 8, a count of 1 and one offset of
    // 0xF0. That offset, 240, points far past the end.
    std::string entryOutside = std::string("FORM\x10\0\0\0AUDO\x08\0\0\0\x01\0\0\0\xF0\0\0\0", 24);
    const Case cases[] = {
        {"missing", "", "Failed to load audiogroup1.dat\n"},
        {"another first chunk", wrongTag, "Format error loading audiogroup1.dat\n"},
        {"an empty AUDO chunk", zeroLength, "Format error loading audiogroup1.dat\n"},
        {"an entry outside the file", entryOutside, "Format error loading audiogroup1.dat\n"},
        {"shorter than its header", "FORM", "Format error loading audiogroup1.dat\n"},
    };
    // The missing file must come first: later cases overwrite audiogroup1.dat and nothing deletes
    // it between them.
    for (const Case& c : cases) {
        if (!c.bytes.empty()) files.Write("game/audiogroup1.dat", c.bytes);
        EXPECT_EQ(CallBuiltinReal("audio_group_load", {Number(1)}), 0.0) << c.what;
        EXPECT_EQ(Printed(), c.line) << c.what;
        EXPECT_EQ(Audio_Engine().groups[1]->state, AUDIO_GROUP_UNLOADED) << c.what;
        EXPECT_EQ(Audio_GetSound(0)->encoded, nullptr) << c.what;
    }
}

} // namespace
