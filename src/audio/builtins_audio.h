/*
 * Makes the entry points of the audio family known by name to code that has to list or register
 * them, while their bodies sit in separate source files such as builtins_audio_buffers.cpp.
 * BuiltinRoutine serves as a function type here, so a line below declares functions and creates no
 * variables, and including the header in several files defines nothing twice. A name added here
 * needs a matching BUILTIN body before anything can refer to it.
 */
#pragma once

#include "script/builtins/builtin_routine.h"

// The routines of the audio family that the audio engine carries out (registered by
// RegisterAudioFunctions, audio_registrars.cpp, in the family's fixed order).
BuiltinRoutine F_AudioPlaySound, F_AudioPlaySoundOn, F_AudioPlaySoundAt, F_AudioStopSound, F_AudioPauseSound,
    F_AudioResumeSound, F_AudioPauseAll, F_AudioResumeAll, F_AudioStopAll, F_AudioIsPlaying, F_AudioIsPaused,
    F_AudioExists, F_AudioSoundIsPlayable, F_AudioGetType, F_AudioGetName, F_AudioSoundGain, F_AudioSoundPitch,
    F_AudioSoundGetGain, F_AudioSoundGetPitch, F_AudioSoundLength, F_AudioSoundSetTrackPosition,
    F_AudioSoundGetTrackPosition, F_AudioSoundGetListenerMask, F_AudioSoundSetListenerMask, F_AudioChannelNum,
    F_AudioFalloffSetModel, F_AudioSystem, F_AudioSystemIsAvailable, F_AudioDebug;
BuiltinRoutine F_AudioEmitterCreate, F_AudioEmitterFree, F_AudioEmitterExists, F_AudioEmitterPosition,
    F_AudioEmitterVelocity, F_AudioEmitterGain, F_AudioEmitterPitch, F_AudioEmitterFalloff, F_AudioEmitterGetGain,
    F_AudioEmitterGetPitch, F_AudioEmitterGetX, F_AudioEmitterGetY, F_AudioEmitterGetZ, F_AudioEmitterGetVx,
    F_AudioEmitterGetVy, F_AudioEmitterGetVz, F_AudioEmitterGetListenerMask, F_AudioEmitterSetListenerMask;
BuiltinRoutine F_AudioGetListenerMask, F_AudioSetListenerMask, F_AudioGetListenerCount, F_AudioGetListenerInfo,
    F_AudioListenerGetData, F_AudioListenerPosition, F_AudioListenerVelocity, F_AudioListenerOrientation,
    F_AudioListenerSetPosition, F_AudioListenerSetVelocity, F_AudioListenerSetOrientation, F_AudioMasterGain,
    F_AudioSetMasterGain, F_AudioGetMasterGain;
BuiltinRoutine F_AudioGroupLoad, F_AudioGroupUnload, F_AudioGroupIsLoaded, F_AudioGroupLoadProgress,
    F_AudioGroupName, F_AudioGroupStopAll, F_AudioGroupSetGain;
// These read their arguments as 32-bit integers and answer with a number. Under "-noaudio" they
// leave before reading an argument, except F_AudioStopRecording, which still calls the recorder
// code.
BuiltinRoutine F_AudioCreateBufferSound, F_AudioFreeBufferSound, F_AudioCreatePlayQueue, F_AudioFreePlayQueue,
    F_AudioQueueSound, F_AudioStartRecording, F_AudioStopRecording, F_AudioGetRecorderCount, F_AudioGetRecorderInfo;
BuiltinRoutine F_AudioPlayMusic, F_AudioStopMusic, F_AudioPauseMusic, F_AudioResumeMusic, F_AudioMusicGain,
    F_AudioMusicIsPlaying, F_MciCommand;
