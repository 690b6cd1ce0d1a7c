#pragma once

#include <cstdint>

struct CEmitter;

// Emitters (positioned sources that voices play on), the one listener with the master gain, and
// the falloff model of positional voices. Emitter indexes are script ids; the table grows by 8 and
// never shrinks, and a freed emitter keeps its slot for the next creation.
int32_t Audio_CreateEmitter();
void Audio_FreeEmitter(int32_t index);
bool Audio_EmitterExists(int32_t index);
// The emitter of an index, null for an index outside the table or an empty slot.
CEmitter* Audio_GetEmitter(int32_t index);
void Audio_SetEmitterPosition(int32_t index, float x, float y, float z);
void Audio_SetEmitterVelocity(int32_t index, float vx, float vy, float vz);
void Audio_SetEmitterGain(int32_t index, float gain);
void Audio_SetEmitterPitch(int32_t index, float pitch);
void Audio_SetEmitterFalloff(int32_t index, float reference, float maxDistance, float factor);
void Audio_SetEmitterListenerMask(int32_t index, int32_t mask);
// Emitter records in the table, active or not.
int32_t Audio_CountEmitters();
// The tick's emitter step: finished voices leave their emitter, the others follow it.
void Audio_EmitterTick();

// The listener (index 0 only; other indexes do nothing).
void Audio_SetListenerPosition(int32_t listener, float x, float y, float z);
void Audio_SetListenerVelocity(int32_t listener, float vx, float vy, float vz);
void Audio_SetListenerOrientation(int32_t listener, float atX, float atY, float atZ, float upX, float upY, float upZ);
// The listener's data as a new ds_map, -1 for another index.
int32_t Audio_ListenerData(int32_t listener);
int32_t Audio_ListenerInfo(int32_t listener);
void Audio_SetMasterGain(int32_t listener, float gain);
float Audio_GetMasterGain(int32_t listener);

// The falloff model 0 to 8; any other number prints its line and leaves the device's model.
void Audio_SetFalloffModel(int32_t model);
// The AL distance model of the stored falloff model; -1 (with its line) for an unknown one.
int32_t Audio_GetDistanceModel();
