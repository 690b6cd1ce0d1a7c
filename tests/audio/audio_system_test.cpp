/*
 * Checks the audio engine's start and end around a package, along with settings and script
 * functions that do not need a playing sound. LoadedSounds builds and loads a small package and
 * ends it when it leaves scope, so several tests depend on block scope for their order of steps.
 * Command-line flags, overlay flags, game settings and the layer's state are shared by the whole
 * process, so a test that changes one puts it back or resets it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "audio/al/al_state.h"
#include "audio/audio_engine_state.h"
#include "audio/audio_voices.h"
#include "audio/sound_assets.h"
#include "audio_environment.h"
#include "debugger/debugger_state.h"
#include "foundation/run/command_line_flags.h"
#include "foundation/run/game_settings.h"
#include "packbuilder/source.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"
#include "support/package_fixture.h"
#include "support/scope_end.h"

// The engine as start-up and the end of a package see it: the device it opens and closes, the
// option and overlay it reads through the entries the floors above install, the names kept for
// old games, and "-noaudio".

namespace {

// The flags value is the part that differs: with 4 audio_system answers 1, with 0 it answers 0.
std::string Package(bool engine) {
    return std::string("optn {\n    flags ") + (engine ? "4" : "0") +
           "\n}\nsound sine {\n    wav 48000 1 16 4800 96 0.5\n}\n";
}

// Keeps a package loaded for its own lifetime. The load is checked with EXPECT because the ASSERT
// macros return from the function, which a constructor does not allow.
struct LoadedSounds {
    explicit LoadedSounds(bool engine) : package(packbuilder::BuildFromSource(Package(engine)).bytes) {
        EXPECT_TRUE(package.Load()) << package.Consoles().Error();
    }
    PackageFixture package;
};

// Looks through the whole device table, so a device left in any slot is found.
bool AnyDeviceOpen() {
    const ALState& layer = AL_State();
    return std::any_of(std::begin(layer.devices), std::end(layer.devices), [](auto* d) { return d != nullptr; });
}

TEST(AudioSystem, AGonePackageLeavesNoSoundDeviceOrThreadBehind) {
    AL_ResetState();
    ScopedEnvironment environment;
    // Must be set before Audio_Init opens the device, so that the test needs no real sound output.
    environment.Set("SDL_AUDIODRIVER", "dummy");
    // The second pass shows that the engine starts again after a full shutdown.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        {
            // The inner block ends the package before the checks below; they would find the device
            // still open if loaded lived on.
            LoadedSounds loaded(true);
            Audio_Init();
            Audio_PrepareSounds();
            EXPECT_TRUE(AnyDeviceOpen()) << "start-up opens the device";
            ASSERT_NE(Audio_GetSound(0), nullptr);
            EXPECT_GT(Audio_PlaySimple(0, 1, 1), AUDIO_VOICE_BASE);
        }
        EXPECT_FALSE(AnyDeviceOpen()) << "the device closed with its thread";
        EXPECT_EQ(alcGetCurrentContext(), nullptr);
        EXPECT_EQ(Audio_SoundCount(), 0);
        EXPECT_TRUE(Audio_Engine().voices.empty());
        // Voice numbering starts over, so voices of the next package do not continue from this
        // one's ids.
        EXPECT_EQ(Audio_Engine().nextVoiceId, AUDIO_VOICE_BASE + 1);
    }
    AL_ResetState();
}

TEST(AudioSystem, AudioSystemFollowsTheGameSettingsOption) {
    for (bool engine : {true, false}) {
        LoadedSounds loaded(engine);
        EXPECT_EQ(CallBuiltinReal("audio_system", {}), engine ? 1.0 : 0.0);
    }
    // Starts from a package with the option off, so the 1 seen after the setter can come from
    // nothing but the setter.
    LoadedSounds loaded(false);
    // Declared after loaded, so it runs before the package goes, even if the test leaves early.
    const AtScopeEnd putBack([] { GameSettings_SetAudioEngine(false); });
    GameSettings_SetAudioEngine(true);
    EXPECT_EQ(CallBuiltinReal("audio_system", {}), 1.0);
    GameSettings_SetAudioEngine(false);
    EXPECT_EQ(CallBuiltinReal("audio_system", {}), 0.0);
}

TEST(AudioSystem, AudioDebugReplacesTheOverlaysFlagWord) {
    LoadedSounds loaded(true);
    const uint32_t before = DebugOverlayFlags;
    // Starts with a different bit set to tell replacing from adding: the call must give 16, where
    // adding the bit would give 18.
    DebugOverlayFlags = 0x2;
    CallBuiltin("audio_debug", {Number(1)});
    EXPECT_EQ(DebugOverlayFlags, 16u);
    CallBuiltin("audio_debug", {Number(0)});
    EXPECT_EQ(DebugOverlayFlags, 0u);
    DebugOverlayFlags = before;
}

TEST(AudioSystem, OldNamesPrintTheirLinesAndMciCommandAnswersNothing) {
    LoadedSounds loaded(true);
    struct Case {
        const char* name;
        const char* line;
    };
    const Case cases[] = {{"audio_play_music", "audio_play_music :: deprecated function\n"},
                          {"audio_stop_music", "audio_stop_music :: deprecated function\n"},
                          {"audio_pause_music", "audio_pause_music :: deprecated function\n"},
                          {"audio_resume_music", "audio_resume_music :: deprecated function\n"},
                          {"audio_music_gain", "audio_music_gain :: deprecated function\n"},
                          {"audio_music_is_playing", "audio_music_is_playing :: deprecated function\n"}};
    for (const Case& c : cases) {
        RValue result = CallBuiltin(c.name, {Number(0), Number(0)});
        EXPECT_EQ(loaded.package.Consoles().Take(), c.line);
        // Of the six names, audio_music_is_playing alone returns a number; the others just print.
        EXPECT_EQ(result.kind == KIND_NUMBER, std::string(c.name) == "audio_music_is_playing") << c.name;
    }
    RValue command = String("open \"x.mp3\" alias a");
    RValue reply = CallBuiltin("MCI_command", {command});
    EXPECT_STREQ(RValue_GetText(&reply), "");
    RValue_Free(&reply);
    // CallBuiltin leaves its arguments to the caller, so the command string is freed here along
    // with the reply.
    RValue_Free(&command);
}

TEST(AudioSystem, WithNoAudioMostNamesLeaveTheirResultUndefined) {
    LoadedSounds loaded(true);
    const bool before = g_CommandLine.noAudio;
    g_CommandLine.noAudio = true;
    // Playing leaves the result undefined, but the two questions below still answer with numbers:
    // the system is available, the sound is not playable.
    EXPECT_EQ(CallBuiltin("audio_play_sound", {Number(0), Number(1), Number(0)}).kind, static_cast<uint32_t>(KIND_UNDEFINED));
    EXPECT_EQ(CallBuiltinReal("audio_system_is_available", {}), 1.0);
    EXPECT_EQ(CallBuiltinReal("audio_sound_is_playable", {Number(0)}), 0.0);
    CallBuiltin("audio_play_music", {Number(0), Number(0)});
    // The old names are silent too: the deprecation line seen in the test above does not appear.
    EXPECT_EQ(loaded.package.Consoles().Take(), "");
    // This line is reached even after a failed check, because the checks above are EXPECTs, which
    // do not return.
    g_CommandLine.noAudio = before;
}

} // namespace
