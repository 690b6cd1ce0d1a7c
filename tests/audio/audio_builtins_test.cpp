#include <gtest/gtest.h>

#include <string>

#include "audio/audio_registrars.h"
#include "script/builtin_functions.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"
#include "support/vm_fixture.h"

// The audio names whose parts of the engine come later (buffer sounds, play queues, recording,
// sync groups and streams) hold their places in the table: a package that calls them loads, and
// each call says the name is not available.

namespace {

void RegisterAudioNames() {
    int32_t index;
    if (!Function_Find("audio_play_sound", &index)) RegisterAudioFunctions();
}

// audio_free_buffer_sound(0) from a script, its value dropped.
const char* const kPlaySoundPackage = R"(
gen8 {
    name "AudioNames"
}
code gml_Script_play {
    push.i.e 0
    conv.i.v
    call audio_free_buffer_sound 1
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
    EXPECT_NE(raised.find("audio_free_buffer_sound is not available yet"), std::string::npos) << raised;
}

// A name of each later part, including those registered with a count other than what they read;
// none pretends to succeed.
TEST(AudioBuiltins, EveryLaterNameRaisesTheNotAvailableError) {
    RegisterAudioNames();
    for (const char* name : {"audio_create_buffer_sound", "audio_free_play_queue", "audio_start_recording",
                             "audio_get_recorder_info", "audio_queue_sound"}) {
        EXPECT_EQ(CallBuiltinError(name, {Number(1), Number(2), Number(3), Number(4)}),
                  std::string(name) + " is not available yet");
    }
}

} // namespace
