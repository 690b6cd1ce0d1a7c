// The sync-group and stream built-ins. With "-noaudio" they return at once, their result
// undefined.
#include "audio/ogg/builtins_audio_ogg.h"

#include "audio/audio_engine_state.h"
#include "audio/audio_streams.h"
#include "audio/audio_voices.h"
#include "audio/ogg/audio_ogg_front.h"
#include "audio/ogg/ogg_audio.h"
#include "foundation/run/command_line_flags.h"
#include "foundation/run/debug_overlay_flags.h"
#include "script/builtins/argument_readers.h"

namespace {

bool OggNoAudio() { return g_CommandLine.noAudio; }

// The result of the group calls that answer nothing: a number without a value.
void NumberWithoutValue(RValue* result) { result->kind = KIND_NUMBER; }

} // namespace

BUILTIN(F_AudioCreateSyncGroup, 1) {
    if (OggNoAudio()) return;
    // Only an argument above 0 makes the group loop: 1 does, 0 and -1 do not. The result is the
    // slot number that the other group calls take.
    RValue_SetReal(result, Ogg_Player().CreateSyncGroup(ArgGetInt32(args, 0) > 0));
    Audio_CheckError("Audio_CreateSyncGroup");
}

// The slot becomes free, and a later create can hand out the same number again, so a script must
// drop its copy.
BUILTIN(F_AudioDestroySyncGroup, 1) {
    if (OggNoAudio()) return;
    Ogg_Player().DestroySyncGroup(ArgGetInt32(args, 0));
    NumberWithoutValue(result);
}

// Registered with four arguments; it reads the group and the sound.
BUILTIN(F_AudioPlayInSyncGroup, 2) {
    if (OggNoAudio()) return;
    RValue_SetReal(result, Audio_PlayInSyncGroup(ArgGetInt32(args, 0), ArgGetInt32(args, 1)));
}

// Posts a request that the group's worker carries out. An unknown group or one without members is
// left alone, and the script cannot tell, as the result has no value either way.
BUILTIN(F_AudioStartSyncGroup, 1) {
    if (OggNoAudio()) return;
    Ogg_Player().PlaySyncGroup(ArgGetInt32(args, 0));
    NumberWithoutValue(result);
}

BUILTIN(F_AudioPauseSyncGroup, 1) {
    if (OggNoAudio()) return;
    Ogg_Player().PauseSyncGroup(ArgGetInt32(args, 0));
    NumberWithoutValue(result);
}

BUILTIN(F_AudioResumeSyncGroup, 1) {
    if (OggNoAudio()) return;
    Ogg_Player().ResumeSyncGroup(ArgGetInt32(args, 0));
    NumberWithoutValue(result);
}

BUILTIN(F_AudioStopSyncGroup, 1) {
    if (OggNoAudio()) return;
    Ogg_Player().StopSyncGroup(ArgGetInt32(args, 0));
    NumberWithoutValue(result);
}

// Answers in seconds, or -1 when no such group exists.
BUILTIN(F_AudioSyncGroupGetTrackPos, 1) {
    if (OggNoAudio()) return;
    RValue_SetReal(result, Ogg_Player().GetSyncGroupTrackPos(ArgGetInt32(args, 0)));
}

// Writes the whole overlay word: the sync-group view alone, or nothing.
BUILTIN(F_AudioSyncGroupDebug, 1) {
    if (OggNoAudio()) return;
    const int32_t group = ArgGetInt32(args, 0);
    // -1 clears the word; another number turns the view on, even if no group has it.
    DebugOverlayFlags = group != -1 ? DEBUG_OVERLAY_SYNC_GROUPS : 0u;
    Ogg_Player().SetDebugSyncGroup(group);
    NumberWithoutValue(result);
}

BUILTIN(F_AudioSyncGroupIsPlaying, 1) {
    if (OggNoAudio()) return;
    // The engine test comes first, so with the engine off the answer is 0 and Ogg_Player() is not
    // called, which could create the player.
    const bool playing = Audio_Engine().on && Ogg_Player().IsSyncGroupPlaying(ArgGetInt32(args, 0));
    RValue_SetReal(result, playing ? 1.0 : 0.0);
}

BUILTIN(F_AudioCreateStream, 1) {
    if (OggNoAudio()) return;
    RValue_SetReal(result, Audio_CreateStream(ArgGetString(args, 0)));
}

// The stream can outlive this call: the player's frame update frees destroyed streams once nothing
// plays them.
BUILTIN(F_AudioDestroyStream, 1) {
    if (OggNoAudio()) return;
    RValue_SetReal(result, Audio_DestroyStream(ArgGetInt32(args, 0)));
}
