#include <gtest/gtest.h>

#include <string>

#include "audio/audio_registrars.h"
#include "script/builtin_functions.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"
#include "support/vm_fixture.h"

// The audio names hold their places in the table before the audio engine carries them out: a
// package that calls them loads, and each call says the name is not available.

namespace {

void RegisterAudioNames() {
    int32_t index;
    if (!Function_Find("audio_play_sound", &index)) RegisterAudioFunctions();
}

// audio_play_sound(0, 10, false) from a script, its value dropped.
const char* const kPlaySoundPackage = R"(
gen8 {
    name "AudioNames"
}
code gml_Script_play {
    push.i.e 0
    conv.i.v
    push.i.e 10
    conv.i.v
    push.i.e 0
    conv.i.v
    call audio_play_sound 3
    ret.v
}
scripts {
    play gml_Script_play
}
)";

TEST(AudioBuiltins, APackageCallingAudioPlaySoundLoadsAndTheCallIsNotAvailable) {
    RegisterTestBuiltins();
    RegisterAudioNames();
    LoadedPackage package(kPlaySoundPackage);
    ASSERT_TRUE(package.Loaded()) << package.Errors();
    const std::string raised = RaisedMessage([&] {
        RValue result = RunScript(package, "play");
        RValue_SetUndefined(&result);
    });
    EXPECT_NE(raised.find("audio_play_sound is not available yet"), std::string::npos) << raised;
}

// Names from each end of the table and its middle, including those registered with a count other
// than what they read; none pretends to succeed.
TEST(AudioBuiltins, EveryKindOfNameRaisesTheNotAvailableError) {
    RegisterAudioNames();
    for (const char* name : {"MCI_command", "audio_play_sound", "audio_free_play_queue", "audio_get_listener_info",
                             "audio_play_in_sync_group", "audio_music_is_playing", "audio_debug"}) {
        EXPECT_EQ(CallBuiltinError(name, {Number(1), Number(2), Number(3), Number(4)}),
                  std::string(name) + " is not available yet");
    }
}

} // namespace
