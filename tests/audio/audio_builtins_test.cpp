#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "audio/audio_registrars.h"
#include "script/builtin_functions.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"
#include "support/vm_fixture.h"

// The audio names whose parts of the engine come later (sync groups and streams) hold their places
// in the table: a package that calls them loads, and each call says the name is not available.

namespace {

void RegisterAudioNames() {
    int32_t index;
    if (!Function_Find("audio_play_sound", &index)) RegisterAudioFunctions();
}

// audio_destroy_stream(0) from a script, its value dropped.
const char* const kPlaySoundPackage = R"(
gen8 {
    name "AudioNames"
}
code gml_Script_play {
    push.i.e 0
    conv.i.v
    call audio_destroy_stream 1
    ret.v
}
scripts {
    play gml_Script_play
}
)";

TEST(AudioBuiltins, APackageCallingALaterNameLoadsAndTheCallIsNotAvailable) {
    RegisterTestBuiltins();
    RegisterAudioNames();
    LoadedPackage package(kPlaySoundPackage);
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    const std::string raised = RaisedMessage([&] {
        RValue result = RunScript(package, "play");
        RValue_SetUndefined(&result);
    });
    EXPECT_NE(raised.find("audio_destroy_stream is not available yet"), std::string::npos) << raised;
}

// The names whose engine comes later: the sync groups and the streams. Each says it is not
// available; none pretends to succeed.
const char* const kLaterNames[] = {"audio_create_sync_group",  "audio_destroy_sync_group",
                                   "audio_play_in_sync_group", "audio_start_sync_group",
                                   "audio_pause_sync_group",   "audio_resume_sync_group",
                                   "audio_stop_sync_group",    "audio_sync_group_get_track_pos",
                                   "audio_sync_group_debug",   "audio_sync_group_is_playing",
                                   "audio_create_stream",      "audio_destroy_stream"};

TEST(AudioBuiltins, EveryLaterNameRaisesTheNotAvailableError) {
    RegisterAudioNames();
    for (const char* name : kLaterNames) {
        EXPECT_EQ(CallBuiltinError(name, {Number(1), Number(2), Number(3), Number(4)}),
                  std::string(name) + " is not available yet");
    }
}

// Walks the registered table: of the family's 96 names, only the later ones are not available.
TEST(AudioBuiltins, NoOtherNameOfTheFamilyIsNotAvailable) {
    RegisterAudioNames();
    const std::set<std::string> later(std::begin(kLaterNames), std::end(kLaterNames));
    int32_t first = -1, last = -1;
    ASSERT_TRUE(Function_Find("MCI_command", &first));
    ASSERT_TRUE(Function_Find("audio_debug", &last));
    ASSERT_EQ(last - first + 1, 96);
    std::set<std::string> notAvailable;
    for (int32_t index = first; index <= last; ++index) {
        const char* name = nullptr;
        BuiltinFn routine = nullptr;
        int32_t count = 0;
        Function_GetInfo(index, &name, &routine, &count);
        if (routine == Function_NotAvailable) notAvailable.insert(name);
    }
    EXPECT_EQ(notAvailable, later);
}

} // namespace
