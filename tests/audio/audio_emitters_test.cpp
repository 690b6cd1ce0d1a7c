/*
 * Checks emitters, the listener, the master gain and the falloff models through both the script
 * built-ins and the engine's own functions. Results are read from the engine's tables, from the AL
 * source or context underneath, or from the peaks of rendered blocks. Each test first loads a
 * package whose single sine is sound 0. Some changes reach the device at once, such as the master
 * gain, while the listener's position and the clean-up of finished voices wait for Audio_Tick, so
 * the order of rendering and ticking matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/al/al_calls.h"
#include "audio/al/al_state.h"
#include "audio/audio_emitters.h"
#include "audio/audio_voices.h"
#include "audio_engine_fixture.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"

// Emitters that voices play on, the listener, the master gain and the falloff models.

namespace {

class AudioEmitters : public AudioEngineTest {
protected:
    // Has to return void, because a failing ASSERT_TRUE leaves the function with a plain return.
    void LoadSine() { ASSERT_TRUE(Load(AudioPackage(std::string("sound sine {\n") + kSineSound + "}\n"))); }
};

// A freed index is handed out again before the table moves on: 0, 1, 2, then 1 once more. Scripts
// that keep an index after freeing it may therefore reach another emitter.
TEST_F(AudioEmitters, IndexesCountUpAndAFreedOneIsTakenAgain) {
    LoadSine();
    std::vector<double> made;
    for (int i = 0; i < 3; ++i) made.push_back(CallBuiltinReal("audio_emitter_create", {}));
    CallBuiltin("audio_emitter_free", {Number(1)});
    EXPECT_EQ(CallBuiltinReal("audio_emitter_exists", {Number(1)}), 0.0);
    made.push_back(CallBuiltinReal("audio_emitter_create", {}));
    EXPECT_EQ(made, (std::vector<double>{0, 1, 2, 1}));
    // These six take 3 to 8, and 8 no longer fits in the first eight slots. The next one is 9,
    // which makes ten live emitters in a table of 16, so index 12 lies inside the table but holds
    // nothing.
    for (int i = 0; i < 6; ++i) CallBuiltin("audio_emitter_create", {});
    EXPECT_EQ(CallBuiltinReal("audio_emitter_create", {}), 9.0) << "the table grows by 8";
    EXPECT_EQ(Audio_CountEmitters(), 10);
    EXPECT_EQ(Audio_Engine().emitters.size(), 16u);
    EXPECT_EQ(CallBuiltinReal("audio_emitter_exists", {Number(12)}), 0.0) << "an empty slot";
}

TEST_F(AudioEmitters, GettersAnswerTheirMissingValuesAndSettersIgnoreBadValues) {
    LoadSine();
    const int32_t e = Audio_CreateEmitter();
    Audio_SetEmitterPosition(e, 1, 2, 3);
    Audio_SetEmitterVelocity(e, 4, 5, 6);
    // Negative gain and pitch are dropped rather than clamped, so both still read 1 below.
    Audio_SetEmitterGain(e, -1.0F);
    Audio_SetEmitterPitch(e, -1.0F);
    struct Case {
        const char* name;
        double present, missing;
    };
    // For a missing emitter, pitch and listener mask answer 1 while the others answer 0. Index 5
    // was never created and -1 lies before the table; both must give the missing value without a
    // read outside it.
    const Case cases[] = {{"audio_emitter_get_x", 1, 0},    {"audio_emitter_get_y", 2, 0},
                          {"audio_emitter_get_z", 3, 0},    {"audio_emitter_get_vx", 4, 0},
                          {"audio_emitter_get_vy", 5, 0},   {"audio_emitter_get_vz", 6, 0},
                          {"audio_emitter_get_gain", 1, 0}, {"audio_emitter_get_pitch", 1, 1},
                          {"audio_emitter_get_listener_mask", 1, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(CallBuiltinReal(c.name, {Number(e)}), c.present) << c.name;
        EXPECT_EQ(CallBuiltinReal(c.name, {Number(5)}), c.missing) << c.name;
        EXPECT_EQ(CallBuiltinReal(c.name, {Number(-1)}), c.missing) << c.name;
    }
}

TEST_F(AudioEmitters, AnEmittersPitchMultipliesItsVoicesSoundPitch) {
    LoadSine();
    const int32_t e = Audio_CreateEmitter();
    Audio_SetSoundPitch(0, 1.5F);
    const int32_t voice = Audio_PlaySound(e, 0, 1, 1);
    // Set after the voice started and read back with no tick between, so the setter itself has to
    // update the voices already playing on the emitter: 1.5 x 2.0 = 3.0.
    Audio_SetEmitterPitch(e, 2.0F);
    float pitch = 0.0F;
    // Audio_PlaySound answers a voice number, not an AL id. Audio_FindVoice turns it into the
    // engine's record, and Audio_VoiceSource turns that into the source the AL calls take.
    alGetSourcef(Audio_VoiceSource(Audio_FindVoice(voice)), AL_PITCH, &pitch);
    EXPECT_FLOAT_EQ(pitch, 3.0F);
}

// The listener looks along +z; which side +x lies on follows its up vector (y up at start, y down
// in room coordinates).
TEST_F(AudioEmitters, AnEmitterToOneSideIsLouderOnThatSide) {
    LoadSine();
    struct Case {
        const char* what;
        float upY;
        bool rightLouder;
    };
    // The right side is forward x up. For forward (0, 0, 1) and up (0, 1, 0) that is (-1, 0, 0),
    // so +x lies on the left; with up (0, -1, 0) it becomes (1, 0, 0), and +x lies on the right.
    for (const Case& c : {Case{"y up (the start)", 1.0F, false}, Case{"y down", -1.0F, true}}) {
        Audio_SetListenerOrientation(0, 0, 0, 1, 0, c.upY, 0);
        const int32_t e = Audio_CreateEmitter();
        Audio_SetEmitterPosition(e, 100, 0, 0);
        const int32_t voice = Audio_PlaySound(e, 0, 1, 1);
        // The tick passes the listener on to the device, so it has to come before the blocks that
        // are measured.
        Audio_Tick();
        // The first block's peaks are dropped; the second is measured once the voice has already
        // been mixed with the new settings.
        Peaks(1024);
        const auto [left, right] = Peaks(1024);
        EXPECT_EQ(right > 2 * left, c.rightLouder) << c.what << ": left " << left << " right " << right;
        // Needed beside the line above: with both sides equally loud, that one alone would still
        // pass for y up.
        EXPECT_EQ(left > 2 * right, !c.rightLouder) << c.what;
        // The voice loops, so left running it would sound into the next case's peaks.
        Audio_StopVoice(Audio_FindVoice(voice), true);
        Audio_FreeEmitter(e);
    }
}

TEST_F(AudioEmitters, AFinishedVoiceLeavesItsEmitterAtTheNextTick) {
    LoadSine();
    const int32_t e = Audio_CreateEmitter();
    const int32_t voice = Audio_PlaySound(e, 0, 0, 1);
    CNoise* record = Audio_FindVoice(voice);
    ASSERT_EQ(record->emitter, Audio_GetEmitter(e));
    // The sound is 4800 frames long and does not loop, so the extra 1024 frames carry the voice
    // past its end. Its record is still tied to the emitter until the tick that follows.
    Render<float>(4800 + 1024);
    Audio_Tick();
    EXPECT_EQ(record->emitter, nullptr);
    EXPECT_FALSE(record->active);
    // The emitter's list keeps its length and the slot becomes null, so code that walks `voices`
    // must skip null entries.
    EXPECT_EQ(Audio_GetEmitter(e)->voices, std::vector<CNoise*>{nullptr});
    Audio_FreeEmitter(e);
    EXPECT_FALSE(Audio_EmitterExists(e));
    EXPECT_EQ(Audio_PlaySound(e, 0, 0, 1), -1);
    EXPECT_EQ(Printed(), "Audio_PlaySound Attempting to play sound on inactive emitter 0\n");
    EXPECT_EQ(Audio_PlaySound(40, 0, 0, 1), -1) << "outside the table";
}

TEST_F(AudioEmitters, FalloffModelsSetTheDeviceModelAndAnUnknownOneNoAttenuation) {
    LoadSine();
    const int32_t models[] = {AL_NONE,
                              AL_INVERSE_DISTANCE,
                              AL_INVERSE_DISTANCE_CLAMPED,
                              AL_LINEAR_DISTANCE,
                              AL_LINEAR_DISTANCE_CLAMPED,
                              AL_EXPONENT_DISTANCE,
                              AL_EXPONENT_DISTANCE_CLAMPED,
                              AL_FALLOFF_INVERSE_CURVE,
                              AL_FALLOFF_EXPONENT_CURVE};
    // The script's model number is an index into `models`, so the order of that table is part of
    // what is checked.
    for (int32_t model = 0; model <= 8; ++model) {
        CallBuiltin("audio_falloff_set_model", {Number(model)});
        EXPECT_EQ(alcGetCurrentContext()->DistanceModel, models[model]) << model;
        EXPECT_EQ(Audio_GetDistanceModel(), models[model]) << model;
    }
    EXPECT_EQ(Printed(), "");
    // An unknown model is remembered by the engine but not sent to the device. The fault shows
    // again when a voice starts: it prints a second message and its source gets distance model -1.
    CallBuiltin("audio_falloff_set_model", {Number(9)});
    EXPECT_EQ(Printed(), "Attempting to set audio falloff to unknown model\n");
    EXPECT_EQ(alcGetCurrentContext()->DistanceModel, AL_FALLOFF_EXPONENT_CURVE) << "the device keeps its model";
    const int32_t voice = Audio_PlayAt(0, 0, 0, 0, 1, 100, 1, 0, 1);
    EXPECT_EQ(Printed(), "Audio falloff is an unknown model\n");
    int32_t sourceModel = 0;
    alGetSourcei(Audio_VoiceSource(Audio_FindVoice(voice)), AL_SOURCE_DISTANCE_MODEL, &sourceModel);
    EXPECT_EQ(sourceModel, -1);
}

// Inverse distance: reference / (reference + factor x (distance - reference)); at three times the
// reference a third as loud, on the same side. Model 0 (the start) does not attenuate.
TEST_F(AudioEmitters, APositionalVoiceFallsOffByTheChosenModel) {
    LoadSine();
    struct Case {
        int32_t model;
        float ratio;
    };
    for (const Case& c : {Case{1, 1.0F / 3.0F}, Case{0, 1.0F}}) {
        // Set before the voices start, since a voice's source receives its model when it is
        // played.
        Audio_SetFalloffModel(c.model);
        float peaks[2] = {};
        for (int i = 0; i < 2; ++i) {
            // With reference 100 and factor 1, x = 100 gives 100 / (100 + 0) = 1 and x = 300 gives
            // 100 / (100 + 200) = 1/3. The maximum of 100000 is far beyond both, and looping keeps
            // the sound going through the two blocks.
            const int32_t voice = Audio_PlayAt(0, i == 0 ? 100.0F : 300.0F, 0, 0, 100, 100000, 1, 1, 1);
            Peaks(1024);
            // The left channel, because +x lies on the left while the listener has its starting up
            // vector.
            peaks[i] = Peaks(1024).first;
            Audio_StopVoice(Audio_FindVoice(voice), true);
        }
        // Stops the test before the division if the near voice was silent.
        ASSERT_GT(peaks[0], 0.1F) << c.model;
        EXPECT_NEAR(peaks[1] / peaks[0], c.ratio, 0.01F) << "model " << c.model;
    }
}

TEST_F(AudioEmitters, OnlyListenerZeroExists) {
    LoadSine();
    // Listener 1 does not exist, so its 5s must leave no trace; the map read below has to hold the
    // 7 given to listener 0.
    CallBuiltin("audio_listener_set_position", {Number(1), Number(5), Number(5), Number(5)});
    CallBuiltin("audio_listener_set_position", {Number(0), Number(7), Number(8), Number(9)});
    EXPECT_EQ(CallBuiltinReal("audio_listener_get_data", {Number(1)}), -1.0);
    const double map = CallBuiltinReal("audio_listener_get_data", {Number(0)});
    EXPECT_EQ(CallAndFreeReal("ds_map_find_value", {Number(map), String("x")}), 7.0);
    EXPECT_EQ(CallAndFreeReal("ds_map_find_value", {Number(map), String("lookat_z")}), 1.0);
    EXPECT_EQ(CallAndFreeReal("ds_map_find_value", {Number(map), String("up_y")}), 1.0);
    // Each data or info call makes a new map that the caller owns and has to destroy.
    CallBuiltin("ds_map_destroy", {Number(map)});
    const double info = CallBuiltinReal("audio_get_listener_info", {Number(0)});
    EXPECT_EQ(BuiltinText("ds_map_find_value", {Number(info), String("name")}), "default");
    CallBuiltin("ds_map_destroy", {Number(info)});
    EXPECT_EQ(CallBuiltinReal("audio_get_listener_info", {Number(1)}), -1.0);
    EXPECT_EQ(CallBuiltinReal("audio_get_listener_count", {}), 1.0);
    CallBuiltin("audio_set_master_gain", {Number(0), Number(0.25)});
    EXPECT_EQ(CallBuiltinReal("audio_get_master_gain", {Number(0)}), 0.25);
    EXPECT_FLOAT_EQ(alcGetCurrentContext()->listenerGain, 0.25F) << "sent at once";
    EXPECT_EQ(CallBuiltinReal("audio_get_master_gain", {Number(1)}), 0.0);
    // A negative master gain becomes 0 and is not ignored: the 0.25 set before does not survive.
    // Emitter gain behaves the other way and keeps its old value.
    CallBuiltin("audio_master_gain", {Number(-2)});
    EXPECT_EQ(CallBuiltinReal("audio_get_master_gain", {Number(0)}), 0.0);
    Audio_Tick();
    EXPECT_FLOAT_EQ(alcGetCurrentContext()->listenerPosition[0], 7.0F) << "the tick sends the listener";
}

} // namespace
