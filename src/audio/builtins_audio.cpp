// The audio built-ins: sounds and voices, emitters and the listener, audio groups, the debug view
// and the names kept for old games. Each reads its arguments, calls the engine and sets the
// result; with "-noaudio" most return at once with their result undefined.
#include "audio/builtins_audio.h"

#include "audio/audio_emitters.h"
#include "audio/audio_engine_state.h"
#include "audio/audio_groups.h"
#include "audio/audio_voices.h"
#include "audio/sound_records.h"
#include "foundation/run/command_line_flags.h"
#include "foundation/run/debug_overlay_flags.h"
#include "foundation/run/game_settings.h"
#include "foundation/text/console.h"
#include "script/builtins/argument_readers.h"
#include "script/values/ref_string.h"

namespace {

// The switch is read from the command-line flags on each call. A built-in that returns on it
// leaves the result as its caller prepared it, so under "-noaudio" a query gives neither true nor
// false.
bool NoAudio() { return g_CommandLine.noAudio; }

// The family answers true and false as the reals 1 and 0.
void SetFlag(RValue* result, bool flag) { RValue_SetReal(result, flag ? 1.0 : 0.0); }

// A getter of an emitter field: `missing` for an index without an emitter.
template <typename Field>
double EmitterField(const RValue* args, double missing, Field field) {
    // The emitter is looked up once and the field reader runs only when one was found, so the
    // readers need no null check. The cast to double lets float fields and the integer listener
    // mask share this one path.
    CEmitter* emitter = Audio_GetEmitter(ArgGetInt32(args, 0));
    return emitter != nullptr ? static_cast<double>(field(*emitter)) : missing;
}

// Prints the notice through "%s", so a percent sign in the text would be printed and not read as a
// format. Under "-noaudio" it prints nothing, but it only guards the printing: a caller that also
// sets a result needs its own check.
void Deprecated(const char* text) {
    if (!NoAudio()) OutputConsole->Output("%s", text);
}

} // namespace

// Sounds and voices.
BUILTIN(F_AudioPlaySound, 3) {
    if (NoAudio()) return;
    // Here the script passes priority before the loop count, whereas the other two play calls take
    // priority last. A missing sound gives 0, while -1 means that no voice was free or the group
    // is not loaded.
    RValue_SetReal(result, Audio_PlaySimple(ArgGetInt32(args, 0), ArgGetReal(args, 1), ArgGetInt32(args, 2)));
}

// Plays on an emitter, whose index comes before the sound id. An unloaded group answers 0 here,
// not the -1 that F_AudioPlaySound gives, so a script can't test both calls for failure in the
// same way.
BUILTIN(F_AudioPlaySoundOn, 4) {
    if (NoAudio()) return;
    RValue_SetReal(result, Audio_PlaySound(ArgGetInt32(args, 0), ArgGetInt32(args, 1), ArgGetInt32(args, 2),
                                           ArgGetReal(args, 3)));
}

// Nine arguments, one more than a routine has padded: a short call's priority reads as 0.
BUILTIN(F_AudioPlaySoundAt, 8) {
    if (NoAudio()) return;
    // The ninth argument is at index 8, so it exists only when argc is at least 9. A call with
    // eight arguments takes 0.0 and never touches args[8], which the padding does not cover.
    const double priority = argc > 8 ? ArgGetReal(args, 8) : 0.0;
    RValue_SetReal(result, Audio_PlayAt(ArgGetInt32(args, 0), static_cast<float>(ArgGetReal(args, 1)),
                                        static_cast<float>(ArgGetReal(args, 2)), static_cast<float>(ArgGetReal(args, 3)),
                                        static_cast<float>(ArgGetReal(args, 4)), static_cast<float>(ArgGetReal(args, 5)),
                                        static_cast<float>(ArgGetReal(args, 6)), ArgGetInt32(args, 7), priority));
}

// The id picks the reach of the call, here and in pause and resume: below 400000 it names a sound
// and acts on every voice of it, above that one voice. So 100002, the buffer sound in slot 2,
// stops all voices playing that sound.
BUILTIN(F_AudioStopSound, 1) {
    if (!NoAudio()) Audio_StopSound(ArgGetInt32(args, 0));
}
BUILTIN(F_AudioPauseSound, 1) {
    if (!NoAudio()) Audio_PauseSound(ArgGetInt32(args, 0));
}
BUILTIN(F_AudioResumeSound, 1) {
    if (!NoAudio()) Audio_ResumeSound(ArgGetInt32(args, 0));
}
BUILTIN(F_AudioPauseAll, 0) {
    if (!NoAudio()) Audio_PauseAll();
}
BUILTIN(F_AudioResumeAll, 0) {
    if (!NoAudio()) Audio_ResumeAll();
}
BUILTIN(F_AudioStopAll, 0) {
    // The false asks for the soft stop: a voice is muted now and its source stops two ticks later.
    // Code that needs the sources released at once, as freeing a buffer sound does, has to use the
    // immediate form.
    if (!NoAudio() && Audio_Engine().on) Audio_StopAll(false);
}

BUILTIN(F_AudioIsPlaying, 1) {
    if (!NoAudio()) SetFlag(result, Audio_IsPlaying(ArgGetInt32(args, 0)));
}
BUILTIN(F_AudioIsPaused, 1) {
    if (!NoAudio()) SetFlag(result, Audio_IsPaused(ArgGetInt32(args, 0)));
}
BUILTIN(F_AudioExists, 1) {
    if (!NoAudio()) SetFlag(result, Audio_Exists(ArgGetInt32(args, 0)));
}
// Answers also with "-noaudio" (false then).
BUILTIN(F_AudioSoundIsPlayable, 1) { SetFlag(result, Audio_Exists(ArgGetInt32(args, 0))); }

// Has three answers, 1 for streamed, 0 for not streamed and -1 for no such sound, so it is written
// as a number and not through SetFlag, which would turn -1 into 1.
BUILTIN(F_AudioGetType, 1) {
    if (!NoAudio()) RValue_SetReal(result, Audio_GetType(ArgGetInt32(args, 0)));
}
BUILTIN(F_AudioGetName, 1) {
    // An id without a sound gives the text "<undefined>", so the script receives a string either
    // way.
    if (!NoAudio()) RValue_SetString(result, Audio_GetName(ArgGetInt32(args, 0)));
}
// Sets the gain of a sound or of a single voice, depending on the id. The last argument is a time
// in milliseconds.
BUILTIN(F_AudioSoundGain, 3) {
    if (!NoAudio()) Audio_SetSoundGain(ArgGetInt32(args, 0), ArgGetFloat(args, 1), ArgGetInt32(args, 2));
}
BUILTIN(F_AudioSoundPitch, 2) {
    if (!NoAudio()) Audio_SetSoundPitch(ArgGetInt32(args, 0), ArgGetFloat(args, 1));
}
BUILTIN(F_AudioSoundGetGain, 1) {
    if (!NoAudio()) RValue_SetReal(result, Audio_GetSoundGain(ArgGetInt32(args, 0)));
}
// A missing sound or voice answers 1, the pitch that changes nothing, where the gain getter
// answers 0. The emitter getters use the same two defaults.
BUILTIN(F_AudioSoundGetPitch, 1) {
    if (!NoAudio()) RValue_SetReal(result, Audio_GetSoundPitch(ArgGetInt32(args, 0)));
}
BUILTIN(F_AudioSoundLength, 1) {
    if (!NoAudio()) RValue_SetReal(result, Audio_GetSoundLength(ArgGetInt32(args, 0)));
}
// The position is in seconds, unlike the milliseconds that F_AudioSoundGain takes.
BUILTIN(F_AudioSoundSetTrackPosition, 2) {
    if (!NoAudio()) Audio_SetTrackPos(ArgGetInt32(args, 0), ArgGetFloat(args, 1));
}
BUILTIN(F_AudioSoundGetTrackPosition, 1) {
    if (!NoAudio()) RValue_SetReal(result, Audio_GetTrackPos(ArgGetInt32(args, 0)));
}
// Takes a voice id, as the play calls return it, and not a sound id. The setter below does too.
BUILTIN(F_AudioSoundGetListenerMask, 1) {
    if (!NoAudio()) RValue_SetReal(result, Audio_GetVoiceListenerMask(ArgGetInt32(args, 0)));
}
BUILTIN(F_AudioSoundSetListenerMask, 2) {
    if (!NoAudio()) Audio_SetVoiceListenerMask(ArgGetInt32(args, 0), ArgGetInt32(args, 1));
}
// The engine adjusts the count as count + count % 4, so 5 becomes 6, 7 becomes 10 and 8 stays 8. A
// new count rebuilds the sources and drops every voice, so voice ids a script kept from before no
// longer name anything.
BUILTIN(F_AudioChannelNum, 1) {
    if (!NoAudio()) Audio_SetChannelCount(ArgGetInt32(args, 0));
}
BUILTIN(F_AudioFalloffSetModel, 1) {
    if (!NoAudio()) Audio_SetFalloffModel(ArgGetInt32(args, 0));
}
BUILTIN(F_AudioSystem, 0) {
    // Answers the game's audio-engine option, not the engine's running flag that F_AudioStopAll
    // tests.
    if (!NoAudio()) SetFlag(result, GameSettings_Get().audioEngine);
}
// Answers also with "-noaudio".
BUILTIN(F_AudioSystemIsAvailable, 0) { SetFlag(result, true); }

// Sets the overlay's whole flag word: 16 shows the audio view, 0 hides everything.
BUILTIN(F_AudioDebug, 1) {
    if (NoAudio()) return;
    // Zero and negative arguments both clear the word. As this assigns and does not combine bits,
    // other overlay views that were showing are switched off in either case.
    DebugOverlayFlags = ArgGetInt32(args, 0) > 0 ? DEBUG_OVERLAY_AUDIO : 0u;
    result->kind = KIND_NUMBER;
}

// Emitters.
BUILTIN(F_AudioEmitterCreate, 0) {
    if (!NoAudio()) RValue_SetReal(result, Audio_CreateEmitter());
}
BUILTIN(F_AudioEmitterFree, 1) {
    if (!NoAudio()) Audio_FreeEmitter(ArgGetInt32(args, 0));
}
BUILTIN(F_AudioEmitterExists, 1) {
    if (!NoAudio()) SetFlag(result, Audio_EmitterExists(ArgGetInt32(args, 0)));
}
// The emitter index is argument 0, so the coordinates start at 1. The script's doubles are
// narrowed to the floats the engine takes.
BUILTIN(F_AudioEmitterPosition, 4) {
    if (!NoAudio())
        Audio_SetEmitterPosition(ArgGetInt32(args, 0), static_cast<float>(ArgGetReal(args, 1)),
                                 static_cast<float>(ArgGetReal(args, 2)), static_cast<float>(ArgGetReal(args, 3)));
}
BUILTIN(F_AudioEmitterVelocity, 4) {
    if (!NoAudio())
        Audio_SetEmitterVelocity(ArgGetInt32(args, 0), static_cast<float>(ArgGetReal(args, 1)),
                                 static_cast<float>(ArgGetReal(args, 2)), static_cast<float>(ArgGetReal(args, 3)));
}
BUILTIN(F_AudioEmitterGain, 2) {
    if (!NoAudio()) Audio_SetEmitterGain(ArgGetInt32(args, 0), static_cast<float>(ArgGetReal(args, 1)));
}
BUILTIN(F_AudioEmitterPitch, 2) {
    if (!NoAudio()) Audio_SetEmitterPitch(ArgGetInt32(args, 0), static_cast<float>(ArgGetReal(args, 1)));
}
BUILTIN(F_AudioEmitterFalloff, 4) {
    if (!NoAudio())
        Audio_SetEmitterFalloff(ArgGetInt32(args, 0), static_cast<float>(ArgGetReal(args, 1)),
                                static_cast<float>(ArgGetReal(args, 2)), static_cast<float>(ArgGetReal(args, 3)));
}
BUILTIN(F_AudioEmitterGetGain, 1) {
    if (!NoAudio()) RValue_SetReal(result, EmitterField(args, 0.0, [](const CEmitter& e) { return e.gain; }));
}
// Falls back to 1, the neutral pitch, when the index has no emitter. The gain, position and
// velocity getters fall back to 0.
BUILTIN(F_AudioEmitterGetPitch, 1) {
    if (!NoAudio()) RValue_SetReal(result, EmitterField(args, 1.0, [](const CEmitter& e) { return e.pitch; }));
}
BUILTIN(F_AudioEmitterGetX, 1) {
    if (!NoAudio()) RValue_SetReal(result, EmitterField(args, 0.0, [](const CEmitter& e) { return e.x; }));
}
BUILTIN(F_AudioEmitterGetY, 1) {
    if (!NoAudio()) RValue_SetReal(result, EmitterField(args, 0.0, [](const CEmitter& e) { return e.y; }));
}
BUILTIN(F_AudioEmitterGetZ, 1) {
    if (!NoAudio()) RValue_SetReal(result, EmitterField(args, 0.0, [](const CEmitter& e) { return e.z; }));
}
BUILTIN(F_AudioEmitterGetVx, 1) {
    if (!NoAudio()) RValue_SetReal(result, EmitterField(args, 0.0, [](const CEmitter& e) { return e.vx; }));
}
BUILTIN(F_AudioEmitterGetVy, 1) {
    if (!NoAudio()) RValue_SetReal(result, EmitterField(args, 0.0, [](const CEmitter& e) { return e.vy; }));
}
BUILTIN(F_AudioEmitterGetVz, 1) {
    if (!NoAudio()) RValue_SetReal(result, EmitterField(args, 0.0, [](const CEmitter& e) { return e.vz; }));
}
// Without an emitter the mask reads as 1, so the answer alone can't tell a missing emitter from
// one whose mask is 1.
BUILTIN(F_AudioEmitterGetListenerMask, 1) {
    if (!NoAudio()) RValue_SetReal(result, EmitterField(args, 1.0, [](const CEmitter& e) { return e.listenerMask; }));
}
BUILTIN(F_AudioEmitterSetListenerMask, 2) {
    if (!NoAudio()) Audio_SetEmitterListenerMask(ArgGetInt32(args, 0), ArgGetInt32(args, 1));
}

// The listener.
BUILTIN(F_AudioGetListenerMask, 0) {
    if (!NoAudio()) RValue_SetReal(result, Audio_Engine().defaultListenerMask);
}
BUILTIN(F_AudioSetListenerMask, 1) {
    // Changes only the engine-wide default. Voices and emitters have masks of their own, set
    // through F_AudioSoundSetListenerMask and F_AudioEmitterSetListenerMask, and this line touches
    // none of them.
    if (!NoAudio()) Audio_Engine().defaultListenerMask = ArgGetInt32(args, 0);
}
// The count is fixed at 1. The calls without a listener argument accordingly work on listener 0.
BUILTIN(F_AudioGetListenerCount, 0) {
    if (!NoAudio()) RValue_SetReal(result, 1);
}
BUILTIN(F_AudioGetListenerInfo, 1) {
    if (!NoAudio()) RValue_SetReal(result, Audio_ListenerInfo(ArgGetInt32(args, 0)));
}
BUILTIN(F_AudioListenerGetData, 1) {
    if (!NoAudio()) RValue_SetReal(result, Audio_ListenerData(ArgGetInt32(args, 0)));
}
// The short form for listener 0: with no index argument, the coordinates start at argument 0.
// F_AudioListenerSetPosition takes the index first, which shifts them by one.
BUILTIN(F_AudioListenerPosition, 3) {
    if (!NoAudio())
        Audio_SetListenerPosition(0, static_cast<float>(ArgGetReal(args, 0)), static_cast<float>(ArgGetReal(args, 1)),
                                  static_cast<float>(ArgGetReal(args, 2)));
}
BUILTIN(F_AudioListenerVelocity, 3) {
    if (!NoAudio())
        Audio_SetListenerVelocity(0, static_cast<float>(ArgGetReal(args, 0)), static_cast<float>(ArgGetReal(args, 1)),
                                  static_cast<float>(ArgGetReal(args, 2)));
}
BUILTIN(F_AudioListenerOrientation, 6) {
    if (NoAudio()) return;
    float v[6];
    for (int32_t i = 0; i < 6; ++i) v[i] = static_cast<float>(ArgGetReal(args, i));
    Audio_SetListenerOrientation(0, v[0], v[1], v[2], v[3], v[4], v[5]);
}
BUILTIN(F_AudioListenerSetPosition, 4) {
    if (!NoAudio())
        Audio_SetListenerPosition(ArgGetInt32(args, 0), static_cast<float>(ArgGetReal(args, 1)),
                                  static_cast<float>(ArgGetReal(args, 2)), static_cast<float>(ArgGetReal(args, 3)));
}
BUILTIN(F_AudioListenerSetVelocity, 4) {
    if (!NoAudio())
        Audio_SetListenerVelocity(ArgGetInt32(args, 0), static_cast<float>(ArgGetReal(args, 1)),
                                  static_cast<float>(ArgGetReal(args, 2)), static_cast<float>(ArgGetReal(args, 3)));
}
BUILTIN(F_AudioListenerSetOrientation, 7) {
    if (NoAudio()) return;
    float v[6];
    // Argument 0 is the listener index, so the six components sit at 1 to 6: v[0] comes from
    // args[1] and v[5] from args[6]. That makes the seven arguments this routine declares.
    for (int32_t i = 0; i < 6; ++i) v[i] = static_cast<float>(ArgGetReal(args, i + 1));
    Audio_SetListenerOrientation(ArgGetInt32(args, 0), v[0], v[1], v[2], v[3], v[4], v[5]);
}
// Sets the gain of listener 0, the same value F_AudioSetMasterGain sets when given index 0.
BUILTIN(F_AudioMasterGain, 1) {
    if (!NoAudio()) Audio_SetMasterGain(0, static_cast<float>(ArgGetReal(args, 0)));
}
BUILTIN(F_AudioSetMasterGain, 2) {
    if (!NoAudio()) Audio_SetMasterGain(ArgGetInt32(args, 0), static_cast<float>(ArgGetReal(args, 1)));
}
BUILTIN(F_AudioGetMasterGain, 1) {
    if (!NoAudio()) RValue_SetReal(result, Audio_GetMasterGain(ArgGetInt32(args, 0)));
}

// Audio groups.
BUILTIN(F_AudioGroupLoad, 1) {
    if (!NoAudio()) SetFlag(result, AudioGroup_LoadFile(ArgGetInt32(args, 0)));
}
BUILTIN(F_AudioGroupUnload, 1) {
    if (!NoAudio()) SetFlag(result, AudioGroup_Unload(ArgGetInt32(args, 0)));
}
// Worth asking before playing: while a sound's group is not loaded, F_AudioPlaySound answers -1
// and the other two play calls answer 0.
BUILTIN(F_AudioGroupIsLoaded, 1) {
    if (!NoAudio()) SetFlag(result, AudioGroup_IsLoaded(ArgGetInt32(args, 0)));
}
BUILTIN(F_AudioGroupLoadProgress, 1) {
    if (!NoAudio()) RValue_SetReal(result, AudioGroup_GetProgress(ArgGetInt32(args, 0)));
}
BUILTIN(F_AudioGroupName, 1) {
    if (!NoAudio()) RValue_SetString(result, AudioGroup_GetName(ArgGetInt32(args, 0)));
}
BUILTIN(F_AudioGroupStopAll, 1) {
    if (!NoAudio()) AudioGroup_StopAll(ArgGetInt32(args, 0));
}
// Takes its arguments in the order of F_AudioSoundGain, with a group index in place of the sound
// id.
BUILTIN(F_AudioGroupSetGain, 3) {
    if (!NoAudio()) AudioGroup_SetGain(ArgGetInt32(args, 0), ArgGetFloat(args, 1), ArgGetInt32(args, 2));
}

// Kept for old games: each only says so.
BUILTIN(F_AudioPlayMusic, 2) { Deprecated("audio_play_music :: deprecated function\n"); }
BUILTIN(F_AudioStopMusic, 0) { Deprecated("audio_stop_music :: deprecated function\n"); }
BUILTIN(F_AudioPauseMusic, 0) { Deprecated("audio_pause_music :: deprecated function\n"); }
BUILTIN(F_AudioResumeMusic, 0) { Deprecated("audio_resume_music :: deprecated function\n"); }
BUILTIN(F_AudioMusicGain, 2) { Deprecated("audio_music_gain :: deprecated function\n"); }
BUILTIN(F_AudioMusicIsPlaying, 0) {
    // Needed although Deprecated checks the switch itself: without this return, "-noaudio" would
    // still set the result to 0.
    if (NoAudio()) return;
    Deprecated("audio_music_is_playing :: deprecated function\n");
    // A real 0 is this family's false, so an old game that waits on this query sees no music
    // playing.
    RValue_SetReal(result, 0);
}

// The media control interface has no counterpart here: the command text, which could reach
// files and devices, is never interpreted, and the reply is empty.
BUILTIN(F_MciCommand, 1) {
    (void)ArgGetString(args, 0);
    // There is no "-noaudio" check here, so the script gets an empty string in both modes.
    RValue_SetString(result, "");
}
