#pragma once

#include <cstdint>

#include "audio/al/al_records.h"

// The calls of the audio device layer. Buffer, source and listener calls and alDistanceModel hold
// the current context's "ALC" lock for their whole run and report failures only as error codes in
// LastError; alGetError, the context calls and the device calls take no lock.

// Buffers.
void alGenBuffers(int32_t n, uint32_t* ids);
void alDeleteBuffers(int32_t n, const uint32_t* ids);
bool alIsBuffer(uint32_t id);
void alBufferData(uint32_t buffer, int32_t format, const void* data, int32_t size, int32_t frequency);
void alGetBufferi(uint32_t buffer, int32_t param, int32_t* out);
void alBufferOwnData(uint32_t buffer);
void alBufferName(uint32_t buffer, const char* text);

// Sources.
void alGenSources(int32_t n, uint32_t* ids);
void alDeleteSources(int32_t n, const uint32_t* ids);
void alSourcef(uint32_t source, int32_t param, float value);
void alSourcei(uint32_t source, int32_t param, int32_t value);
void alSource3f(uint32_t source, int32_t param, float x, float y, float z);
void alGetSourcef(uint32_t source, int32_t param, float* out);
void alGetSourcei(uint32_t source, int32_t param, int32_t* out);
void alSourcePlay(uint32_t source);
void alSourcePlayv(int32_t n, const uint32_t* ids);
void alSourcePause(uint32_t source);
void alSourceStop(uint32_t source);
void alSourceQueueBuffers(uint32_t source, int32_t n, const uint32_t* ids);
void alSourceUnqueueBuffers(uint32_t source, int32_t n, uint32_t* ids);
void alSourceListenerMask(uint32_t source, uint32_t mask);
void alPlayListenerMask(uint32_t mask);

// Listener and context.
int32_t alGetError();
void alDistanceModel(int32_t model);
void alListenerf(int32_t param, float value);
void alListener3f(int32_t param, float x, float y, float z);
void alListenerfv(int32_t param, const float* values);
ALCcontext* alcCreateContext(ALCdevice_struct* device);
void alcDestroyContext(ALCcontext* context);
bool alcMakeContextCurrent(ALCcontext* context);
ALCcontext* alcGetCurrentContext();
ALCdevice_struct* alcGetContextsDevice(ALCcontext* context);
void ALC_LockContext();
void ALC_UnlockContext();
void alcSuspendContext();
void alcProcessContext();

// Devices.
ALCdevice_struct* alcOpenDevice(const char* name);
bool alcCloseDevice(ALCdevice_struct* device);
int32_t alcGetError(ALCdevice_struct* device);
int32_t alcSetDeviceError(ALCdevice_struct* device, int32_t code);
void alcGetIntegerv(ALCdevice_struct* device, int32_t param, int32_t count, int32_t* out);
const char* alcGetString(ALCdevice_struct* device, int32_t param);
ALCdevice_struct* alcCaptureOpenDevice(const char* name, int32_t frequency, int32_t format, int32_t bufferSize);
bool alcCaptureCloseDevice(ALCdevice_struct* device);
void alcCaptureStart(ALCdevice_struct* device);
void alcCaptureStop(ALCdevice_struct* device);
void alcCaptureSamples(ALCdevice_struct* device, void* buffer, int32_t count);

// Runs the open sequence's four steps (open, panning, reset, start) on a device the caller made,
// with the mixer handed to it; false at the first step that failed. The open sequence and tests
// that open a device of their own (the manual device) use it.
bool ALC_StartDevice(ALCdevice_struct* device);
// The null device opened and started as the open sequence's fallback is, for a run that must not
// take the system's output (a head-less one): sources play and move in real time, heard by nobody.
ALCdevice_struct* ALC_OpenSilentDevice();
// Checks the output device of the current context: one the system took away is closed and the
// default output opened again (or the null device, with the fallback line), and the context
// mixes for the new one. The audio tick calls it.
void ALC_CheckOutputDevice();

// Whether a mix would move anything: the current context has a source playing with a buffer
// (whatever its listener mask, since the mixer advances those it does not hear). Takes the lock
// as the mixer does, so a device thread may ask it.
bool AL_SourcesMove();
// The record of a source or buffer id in the current context, or null; the caller holds the lock.
ALsource* AL_FindSource(ALCcontext* context, uint32_t id);
ALbuffer* AL_FindBuffer(ALCcontext* context, uint32_t id);

// Converts n samples of 1, 2, 4 or 8 bytes to floats (8-bit unsigned, 16-bit signed, floats,
// doubles narrowed).
void AL_ConvertToFloat(const void* samples, int32_t bytesPerSample, int32_t n, float* out);
