/*
 * Starts voices through the script built-ins and the engine calls, then checks the ids and console
 * lines that come back, the state of the AL source behind a voice, and the peaks of rendered
 * blocks. Ticks carry stops and fades forward while rendering carries the mix forward, so their
 * order within a test is part of what it proves. Loudness is measured on a second block, after a
 * first one has absorbed the gain ramp.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/al/al_calls.h"
#include "audio/audio_voices.h"
#include "audio_engine_fixture.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"

// Voices on the engine's sources: ids, allocation and stealing, stops, fades, pitch, track
// positions and the source count, heard through the manual device.

namespace {

class AudioVoices : public AudioEngineTest {
protected:
    // Sound 0 the sine, sound 1 the same at half volume.
    void LoadSines() {
        ASSERT_TRUE(Load(AudioPackage(std::string("sound sine {\n") + kSineSound + "}\nsound quiet {\n    volume 0.5\n" +
                                      kSineSound + "}\n")));
    }
    // Answers 0 for a voice whose record is gone. That is none of the AL source states, so a lost
    // voice cannot pass for a stopped one.
    int32_t SourceState(int32_t voiceId) {
        CNoise* voice = Audio_FindVoice(voiceId);
        int32_t state = 0;
        if (voice != nullptr) alGetSourcei(Audio_VoiceSource(voice), AL_SOURCE_STATE, &state);
        return state;
    }
};

TEST_F(AudioVoices, VoiceIdsStartAbove400000AndAMissingSoundAnswersZero) {
    LoadSines();
    EXPECT_EQ(CallBuiltinReal("audio_play_sound", {Number(0), Number(1), Number(0)}), 400001.0);
    EXPECT_EQ(CallBuiltinReal("audio_play_sound", {Number(1), Number(1), Number(0)}), 400002.0);
    // A missing sound starts no voice, so 400003, the next id in line, still names nothing below.
    EXPECT_EQ(CallBuiltinReal("audio_play_sound", {Number(7), Number(1), Number(0)}), 0.0);
    EXPECT_EQ(Printed(), "Error: no sound exists for soundid 7\n");
    EXPECT_EQ(CallBuiltinReal("audio_play_sound_at", {Number(7), Number(0), Number(0), Number(0), Number(1), Number(2),
                                                      Number(1), Number(0), Number(1)}),
              0.0);
    EXPECT_TRUE(Audio_IsPlaying(400001));
    EXPECT_TRUE(Audio_IsPlaying(0)) << "a sound id asks its voices";
    EXPECT_TRUE(Audio_Exists(400002));
    EXPECT_FALSE(Audio_Exists(400003));
    EXPECT_EQ(BuiltinText("audio_get_name", {Number(400002)}), std::string("quiet"));
    EXPECT_EQ(Audio_GetType(400001), 0);
    EXPECT_EQ(Audio_GetType(9), -1);
}

TEST_F(AudioVoices, AFullTableRefusesEqualPriorityAndAHigherOneStealsTheFirst) {
    LoadSines();
    std::vector<int32_t> voices;
    // The engine starts with 128 sources, so these voices of priority 5 leave none free.
    for (int i = 0; i < 128; ++i) voices.push_back(Audio_PlaySimple(0, 5, 1));
    EXPECT_EQ(voices.back(), 400128);
    EXPECT_EQ(Audio_PlaySimple(0, 5, 1), -1);
    EXPECT_EQ(Audio_PlaySimple(0, 4, 1), -1);
    // The two refused plays used up no id, so this one follows 400128 directly. The voice it
    // replaces can no longer be found by its old id.
    const int32_t stealer = Audio_PlaySimple(1, 6, 1);
    EXPECT_EQ(stealer, 400129);
    EXPECT_EQ(Audio_FindVoice(stealer)->sourceIndex, 0) << "the first voice of priority 5 was taken";
    EXPECT_EQ(Audio_FindVoice(voices[0]), nullptr);
    EXPECT_TRUE(Audio_IsPlaying(voices[1]));
}

TEST_F(AudioVoices, ASoftStopMutesAtOnceAndStopsTheSourceOnTheSecondTick) {
    LoadSines();
    const int32_t voice = Audio_PlaySimple(0, 1, 1);
    CallBuiltin("audio_stop_sound", {Number(voice)});
    EXPECT_FALSE(Audio_IsPlaying(voice));
    EXPECT_FALSE(Audio_Exists(voice));
    EXPECT_NE(Audio_FindVoice(voice), nullptr) << "it keeps its id";
    std::vector<int32_t> states = {SourceState(voice)};
    for (int tick = 0; tick < 2; ++tick) {
        Audio_Tick();
        states.push_back(SourceState(voice));
    }
    EXPECT_EQ(states, (std::vector<int32_t>{AL_PLAYING, AL_PLAYING, AL_STOPPED}));
}

TEST_F(AudioVoices, StoppingASoundSkipsVoicesAlreadyStopping) {
    LoadSines();
    const int32_t first = Audio_PlaySimple(0, 1, 1);
    const int32_t second = Audio_PlaySimple(0, 1, 1);
    // The first voice is one tick into its stop when the stop of the whole sound arrives, so the
    // next tick ends it while the second voice is only at its first. Had the count started again,
    // both would still be playing there.
    Audio_StopSound(first);
    Audio_Tick();
    Audio_StopSound(0);
    Audio_Tick();
    EXPECT_EQ(SourceState(first), AL_STOPPED) << "its own soft stop ran on";
    EXPECT_EQ(SourceState(second), AL_PLAYING);
    Audio_Tick();
    EXPECT_EQ(SourceState(second), AL_STOPPED);
}

TEST_F(AudioVoices, A500MillisecondFadeIsHeardHalfWayAndSilentAfter) {
    LoadSines();
    Audio_PlaySimple(0, 1, 1);
    Peaks(1024);
    const float full = Peaks(1024).first;
    ASSERT_GT(full, 0.2F);
    Audio_SetSoundGain(0, 0.0F, 500);
    cAudio_Sound* sound = Audio_GetSound(0);
    // The tick times are built from the recorded start, in microseconds, so the result does not
    // hang on how fast the test runs. 250,000 of 500,000 is half of the way from 1 to 0.
    const int64_t start = sound->fadeStartTime;
    EXPECT_EQ(sound->fadeEndTime, start + 500000);
    Audio_TickAt(start + 250000);
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(0), 0.5F);
    Peaks(1024); // the mixer ramps to the new gain over a block
    EXPECT_NEAR(Peaks(1024).first / full, 0.5F, 0.01F);
    // One microsecond past the end finishes the fade, and an end time of 0 marks that none is
    // running.
    Audio_TickAt(start + 500001);
    EXPECT_EQ(sound->fadeEndTime, 0);
    Peaks(1024);
    EXPECT_EQ(Peaks(1024).first, 0.0F);
}

TEST_F(AudioVoices, SoundAndVoiceGainsMultiply) {
    LoadSines();
    const int32_t voice = Audio_PlaySimple(1, 1, 1);
    Peaks(1024);
    const float half = Peaks(1024).first;
    // The voice's 0.5 comes on top of the sound's own 0.5, so the peak halves. The two values are
    // stored apart and can be asked for separately.
    Audio_SetSoundGain(voice, 0.5F, 0);
    Peaks(1024);
    EXPECT_NEAR(Peaks(1024).first / half, 0.5F, 0.01F);
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(voice), 0.5F);
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(1), 0.5F);
    Audio_SetSoundGain(1, -3.0F, 0);
    EXPECT_FLOAT_EQ(Audio_GetSoundGain(1), 0.0F) << "a negative gain is 0";
}

TEST_F(AudioVoices, TheChannelCountRoundsAndRebuildsOnlyWhenItChanges) {
    LoadSines();
    struct Case {
        int32_t asked, sources;
        const char* printed;
    };
    // The small counts fit one pattern: half the request, ties going to the even number, doubled,
    // plus 2. So 5 goes 2.5, 2, 4, 6 and 7 goes 3.5, 4, 8, 10. A request for 1 would come to 2 and
    // gets 4.
    const Case cases[] = {{128, 128, ""},
                          {3, 6, "Audio setting channel count to 6\n"},
                          {3, 6, ""},
                          {6, 8, "Audio setting channel count to 8\n"},
                          {1, 4, "Audio setting channel count to 4\n"},
                          {5, 6, "Audio setting channel count to 6\n"},
                          {7, 10, "Audio setting channel count to 10\n"}};
    for (const Case& c : cases) {
        Audio_PlaySimple(0, 1, 1);
        CallBuiltin("audio_channel_num", {Number(c.asked)});
        EXPECT_EQ(Printed(), c.printed) << c.asked;
        EXPECT_EQ(Audio_Engine().sourceCount, c.sources) << c.asked;
        EXPECT_EQ(static_cast<int32_t>(Audio_Engine().sources.size()), c.sources) << c.asked;
        if (c.printed[0] != '\0') {
            EXPECT_TRUE(Audio_Engine().voices.empty()) << c.asked;
        }
    }
    std::vector<int32_t> played;
    for (int i = 0; i < 11; ++i) played.push_back(Audio_PlaySimple(0, 1, 1));
    EXPECT_EQ(played.back(), -1) << "ten voices on ten sources";
}

TEST_F(AudioVoices, ATrackPositionAtOrPastTheLengthChangesNothing) {
    LoadSines();
    EXPECT_FLOAT_EQ(Audio_GetSoundLength(0), 0.1F);
    struct Case {
        float asked, kept;
    };
    // The cases build on each other: 0.05 is stored, 0.1 (the whole length) and 0.5 leave it
    // there, and -1 is raised to 0.
    for (const Case& c : {Case{0.05F, 0.05F}, Case{0.1F, 0.05F}, Case{0.5F, 0.05F}, Case{-1.0F, 0.0F}}) {
        Audio_SetTrackPos(0, c.asked);
        EXPECT_FLOAT_EQ(Audio_GetTrackPos(0), c.kept) << c.asked;
    }
    Audio_SetTrackPos(0, 0.05F);
    const int32_t voice = Audio_PlaySimple(0, 1, 0);
    EXPECT_NEAR(Audio_GetTrackPos(voice), 0.05F, 1e-4F) << "new voices start there";
    // 480 frames at 48,000 a second are 0.01 seconds, which takes the voice from 0.05 to 0.06.
    Render<float>(480);
    EXPECT_NEAR(Audio_GetTrackPos(voice), 0.06F, 1e-4F);
    Audio_SetTrackPos(200000, 1.0F);
    EXPECT_EQ(Printed(), "Error: audio_sound_set_track_position not supported on sound queues.\n");
}

TEST_F(AudioVoices, PauseResumeAndPitch) {
    LoadSines();
    const int32_t voice = Audio_PlaySimple(0, 1, 1);
    Audio_PauseSound(0);
    EXPECT_TRUE(Audio_IsPaused(voice));
    EXPECT_TRUE(Audio_IsPlaying(voice)) << "a paused voice still plays";
    Audio_ResumeAll();
    EXPECT_FALSE(Audio_IsPaused(0));
    struct Case {
        float asked, kept;
    };
    // Pitch is held between 0.0039, about 1/256, and 256. Reading the AL source shows that the
    // sound's pitch reaches a voice already started.
    for (const Case& c : {Case{2.0F, 2.0F}, Case{1000.0F, 256.0F}, Case{0.0F, 0.0039F}}) {
        Audio_SetSoundPitch(0, c.asked);
        float pitch = 0.0F;
        alGetSourcef(Audio_VoiceSource(Audio_FindVoice(voice)), AL_PITCH, &pitch);
        EXPECT_FLOAT_EQ(Audio_GetSoundPitch(0), c.kept) << c.asked;
        EXPECT_FLOAT_EQ(pitch, c.kept) << c.asked;
    }
}

TEST_F(AudioVoices, WithTheEngineOffPlaysAnswerMinusOneAndNamesAreUndefined) {
    // The false turns the engine off. A play then answers -1, not the 0 that a missing sound gets
    // with the engine on.
    ASSERT_TRUE(Load(AudioPackage(std::string("sound sine {\n") + kSineSound + "}\n", false)));
    EXPECT_EQ(CallBuiltinReal("audio_play_sound", {Number(0), Number(1), Number(0)}), -1.0);
    EXPECT_EQ(BuiltinText("audio_get_name", {Number(0)}), std::string("<undefined>"));
    EXPECT_EQ(CallBuiltinReal("audio_sound_length", {Number(0)}), -1.0);
    EXPECT_EQ(CallBuiltinReal("audio_emitter_create", {}), -1.0);
    EXPECT_EQ(CallBuiltinReal("audio_system", {}), 0.0);
}

} // namespace
