#pragma once

#include "script/builtins/builtin_routine.h"

// The routines of the audio family that drive the Ogg player: sync groups and streams (registered
// by RegisterAudioFunctions, audio_registrars.cpp, in the family's fixed order).
BuiltinRoutine F_AudioCreateSyncGroup, F_AudioDestroySyncGroup, F_AudioPlayInSyncGroup, F_AudioStartSyncGroup,
    F_AudioPauseSyncGroup, F_AudioResumeSyncGroup, F_AudioStopSyncGroup, F_AudioSyncGroupGetTrackPos,
    F_AudioSyncGroupDebug, F_AudioSyncGroupIsPlaying, F_AudioCreateStream, F_AudioDestroyStream;
