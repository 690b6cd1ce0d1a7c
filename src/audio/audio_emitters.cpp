/*
 * Keeps the emitter table and the listener record, and passes their values to AL. Position and
 * velocity setters just store numbers: Audio_EmitterTick sends an emitter's to the sources of its
 * voices, and CAudioListener::Apply sends the listener's. Pitch, falloff distances, master gain
 * and the distance model reach AL at once. Voice and emitter point at each other, so code that
 * breaks one side of the link has to clear the other too.
 */
#include "audio/audio_emitters.h"

#include <algorithm>

#include "audio/al/al_calls.h"
#include "audio/audio_engine_state.h"
#include "audio/audio_voices.h"
#include "audio/sound_assets.h"
#include "data/ds/text/async_maps.h"
#include "foundation/run/command_line_flags.h"
#include "foundation/text/console.h"

namespace {

// Indexed by the falloff model number, so the order matters: model 3 is AL_LINEAR_DISTANCE. The
// limit of 8 in Audio_SetFalloffModel and Audio_GetDistanceModel must follow the table's length.
constexpr int32_t kDistanceModels[] = {
    AL_NONE,
    AL_INVERSE_DISTANCE,
    AL_INVERSE_DISTANCE_CLAMPED,
    AL_LINEAR_DISTANCE,
    AL_LINEAR_DISTANCE_CLAMPED,
    AL_EXPONENT_DISTANCE,
    AL_EXPONENT_DISTANCE_CLAMPED,
    AL_FALLOFF_INVERSE_CURVE,
    AL_FALLOFF_EXPONENT_CURVE,
};

// Null for a nonzero index, and also for index 0 while the engine has no listener record, so
// callers test the result.
CAudioListener* Listener(int32_t index) { return index == 0 ? Audio_Engine().listener : nullptr; }

// alGetError returns the stored error and clears it. An error left by an earlier AL call that
// nobody read is therefore reported here as well.
void EmitterError() {
    const int32_t error = alGetError();
    if (error != AL_NO_ERROR) OutputConsole->Output("Error updating audio emitter %d\n", error);
}

} // namespace

// Restores the defaults but leaves `active` alone; Audio_CreateEmitter sets that afterwards.
void CEmitter::Reset(int32_t defaultMask) {
    x = y = z = 0.0F;
    vx = vy = vz = 0.0F;
    referenceDistance = 100.0F;
    maxDistance = 100000.0F;
    falloffFactor = 1.0F;
    gain = 1.0F;
    pitch = 1.0F;
    listenerMask = defaultMask;
    // Cuts the back link just for voices that still name this emitter. One that has since moved to
    // another emitter keeps its new link.
    for (CNoise* voice : voices)
        if (voice != nullptr && voice->emitter == this) voice->emitter = nullptr;
    voices.clear();
}

// Takes the first slot that is empty or holds an inactive voice, and grows the list when there is
// none. With slots [A playing, B finished, null], adding C gives [A, C, null]. The voice copies
// the emitter's listener mask at this moment.
void CEmitter::AddVoice(CNoise* voice) {
    voice->emitter = this;
    voice->listenerMask = listenerMask;
    for (CNoise*& slot : voices) {
        if (slot == nullptr || !slot->active) {
            // The previous holder loses its link before its slot is reused. The test against
            // `voice` matters because voice->emitter was set above, and adding the same voice
            // again would otherwise clear it.
            if (slot != nullptr && slot != voice && slot->emitter == this) slot->emitter = nullptr;
            slot = voice;
            return;
        }
    }
    voices.push_back(voice);
}

// Nulls the slots instead of erasing them, so the list keeps its size and a loop running over it
// stays valid. Loops over `voices` must expect null entries.
void CEmitter::RemoveVoice(CNoise* voice) {
    voice->emitter = nullptr;
    for (CNoise*& slot : voices)
        if (slot == voice) slot = nullptr;
}

// Needs a current context and does nothing without one. The error is read after each call so that
// the message names the setting that failed.
void CAudioListener::Apply() const {
    if (alcGetCurrentContext() == nullptr) return;
    int32_t error = 0;
    alListener3f(AL_POSITION, position[0], position[1], position[2]);
    if ((error = alGetError()) != AL_NO_ERROR) OutputConsole->Output("Error setting listener position %d\n", error);
    alListener3f(AL_VELOCITY, velocity[0], velocity[1], velocity[2]);
    if ((error = alGetError()) != AL_NO_ERROR) OutputConsole->Output("Error setting listener velocity %d\n", error);
    // AL_ORIENTATION takes six floats in one array, the look-at vector first and the up vector
    // after it.
    const float orientation[6] = {lookAt[0], lookAt[1], lookAt[2], up[0], up[1], up[2]};
    alListenerfv(AL_ORIENTATION, orientation);
    if ((error = alGetError()) != AL_NO_ERROR) OutputConsole->Output("Error setting listener orientation %d\n", error);
}

// Picks the lowest slot that is empty or inactive. With 8 active emitters in a table of 8, the
// search ends at 8, the table grows to 16, and the new emitter gets index 8. Returns -1 while the
// engine is off.
int32_t Audio_CreateEmitter() {
    AudioEngine& engine = Audio_Engine();
    if (!engine.on) return -1;
    size_t slot = 0;
    while (slot < engine.emitters.size() && engine.emitters[slot] != nullptr && engine.emitters[slot]->active) ++slot;
    if (slot == engine.emitters.size()) engine.emitters.resize(engine.emitters.size() + 8, nullptr);
    if (engine.emitters[slot] == nullptr) engine.emitters[slot] = new CEmitter();
    CEmitter* emitter = engine.emitters[slot];
    // A reused record still carries its former settings and voice list, so it is reset before it
    // becomes active.
    emitter->Reset(engine.defaultListenerMask);
    emitter->active = true;
    return static_cast<int32_t>(slot);
}

// Also returns a freed emitter, since its record stays in the table; callers that need a live one
// check `active`. Values set on a freed emitter are lost at the reset when its slot is reused.
CEmitter* Audio_GetEmitter(int32_t index) {
    AudioEngine& engine = Audio_Engine();
    if (!engine.on || index < 0 || index >= static_cast<int32_t>(engine.emitters.size())) return nullptr;
    return engine.emitters[static_cast<size_t>(index)];
}

// Stops the voices that are not already fading out and marks the record inactive without deleting
// it. The tick skips inactive emitters, so links still in place here are cut by Reset when the
// slot is used again.
void Audio_FreeEmitter(int32_t index) {
    CEmitter* emitter = Audio_GetEmitter(index);
    if (emitter == nullptr) return;
    for (CNoise* voice : emitter->voices)
        if (voice != nullptr && voice->active && voice->softStop == 0 && Audio_VoiceSource(voice) != 0)
            Audio_StopVoice(voice, false);
    emitter->active = false;
}

bool Audio_EmitterExists(int32_t index) {
    if (g_CommandLine.noAudio) return false;
    CEmitter* emitter = Audio_GetEmitter(index);
    return emitter != nullptr && emitter->active;
}

void Audio_SetEmitterPosition(int32_t index, float x, float y, float z) {
    if (CEmitter* emitter = Audio_GetEmitter(index)) {
        emitter->x = x;
        emitter->y = y;
        emitter->z = z;
    }
}

void Audio_SetEmitterVelocity(int32_t index, float vx, float vy, float vz) {
    if (CEmitter* emitter = Audio_GetEmitter(index)) {
        emitter->vx = vx;
        emitter->vy = vy;
        emitter->vz = vz;
    }
}

void Audio_SetEmitterGain(int32_t index, float gain) {
    CEmitter* emitter = Audio_GetEmitter(index);
    // Negative and NaN gains fail this test and leave the old gain in place. The value is stored
    // here without any AL call.
    if (emitter != nullptr && gain >= 0.0F) emitter->gain = gain;
}

void Audio_SetEmitterPitch(int32_t index, float pitch) {
    CEmitter* emitter = Audio_GetEmitter(index);
    // Written as a negated comparison so that NaN is refused too; `pitch < 0` would let it
    // through.
    if (emitter == nullptr || !(pitch >= 0.0F)) return;
    emitter->pitch = pitch;
    for (CNoise* voice : emitter->voices) {
        if (voice == nullptr || !voice->active || voice->softStop != 0) continue;
        if (cAudio_Sound* sound = Audio_GetSound(voice->soundId))
            alSourcef(Audio_VoiceSource(voice), AL_PITCH, sound->pitch * pitch);
    }
}

// Stores the three values and also sends them to the voices still alive, because the tick sends
// just position and velocity.
void Audio_SetEmitterFalloff(int32_t index, float reference, float maxDistance, float factor) {
    CEmitter* emitter = Audio_GetEmitter(index);
    if (emitter == nullptr) return;
    emitter->referenceDistance = reference;
    emitter->maxDistance = maxDistance;
    emitter->falloffFactor = factor;
    for (CNoise* voice : emitter->voices) {
        if (voice == nullptr || !voice->active || !Audio_VoiceAlive(voice)) continue;
        const uint32_t source = Audio_VoiceSource(voice);
        alSourcef(source, AL_MAX_DISTANCE, maxDistance);
        alSourcef(source, AL_REFERENCE_DISTANCE, reference);
        alSourcef(source, AL_ROLLOFF_FACTOR, factor);
        EmitterError();
    }
}

void Audio_SetEmitterListenerMask(int32_t index, int32_t mask) {
    if (CEmitter* emitter = Audio_GetEmitter(index)) emitter->listenerMask = mask;
}

int32_t Audio_CountEmitters() {
    int32_t count = 0;
    for (CEmitter* emitter : Audio_Engine().emitters)
        if (emitter != nullptr) ++count;
    return count;
}

// Two jobs per active emitter: voices that have ended are unlinked, and the rest get the emitter's
// current position and velocity. Movement is therefore heard from the next tick onwards.
void Audio_EmitterTick() {
    for (CEmitter* emitter : Audio_Engine().emitters) {
        if (emitter == nullptr || !emitter->active) continue;
        for (CNoise*& slot : emitter->voices) {
            CNoise* voice = slot;
            if (voice == nullptr) continue;
            // The flag can still say active after playback has ended, so Audio_VoiceAlive is asked
            // as well. Clearing the flags and both sides of the link lets AddVoice reuse the slot,
            // which is written through the reference.
            if (!voice->active || !Audio_VoiceAlive(voice)) {
                voice->active = false;
                voice->softStop = 0;
                voice->stopping = false;
                voice->emitter = nullptr;
                slot = nullptr;
                continue;
            }
            const uint32_t source = Audio_VoiceSource(voice);
            alSource3f(source, AL_POSITION, emitter->x, emitter->y, emitter->z);
            alSource3f(source, AL_VELOCITY, emitter->vx, emitter->vy, emitter->vz);
            EmitterError();
        }
    }
}

void Audio_SetListenerPosition(int32_t listener, float x, float y, float z) {
    if (CAudioListener* record = Listener(listener)) {
        record->position[0] = x;
        record->position[1] = y;
        record->position[2] = z;
    }
}

void Audio_SetListenerVelocity(int32_t listener, float vx, float vy, float vz) {
    if (CAudioListener* record = Listener(listener)) {
        record->velocity[0] = vx;
        record->velocity[1] = vy;
        record->velocity[2] = vz;
    }
}

void Audio_SetListenerOrientation(int32_t listener, float atX, float atY, float atZ, float upX, float upY, float upZ) {
    if (CAudioListener* record = Listener(listener)) {
        record->lookAt[0] = atX;
        record->lookAt[1] = atY;
        record->lookAt[2] = atZ;
        record->up[0] = upX;
        record->up[1] = upY;
        record->up[2] = upZ;
    }
}

int32_t Audio_ListenerData(int32_t listener) {
    CAudioListener* l = Listener(listener);
    if (l == nullptr) return -1;
    // Entries are triples of key, number and string, with a null string for a numeric value. The
    // leading count must match the number of triples, 12 here.
    return CreateDsMap(12, "x", static_cast<double>(l->position[0]), nullptr, "y", static_cast<double>(l->position[1]),
                       nullptr, "z", static_cast<double>(l->position[2]), nullptr, "vx",
                       static_cast<double>(l->velocity[0]), nullptr, "vy", static_cast<double>(l->velocity[1]),
                       nullptr, "vz", static_cast<double>(l->velocity[2]), nullptr, "lookat_x",
                       static_cast<double>(l->lookAt[0]), nullptr, "lookat_y", static_cast<double>(l->lookAt[1]),
                       nullptr, "lookat_z", static_cast<double>(l->lookAt[2]), nullptr, "up_x",
                       static_cast<double>(l->up[0]), nullptr, "up_y", static_cast<double>(l->up[1]), nullptr,
                       "up_z", static_cast<double>(l->up[2]), nullptr);
}

int32_t Audio_ListenerInfo(int32_t listener) {
    if (Listener(listener) == nullptr) return -1;
    return CreateDsMap(3, "name", 0.0, "default", "mask", 1.0, nullptr, "index", 0.0, nullptr);
}

void Audio_SetMasterGain(int32_t listener, float gain) {
    CAudioListener* record = Listener(listener);
    if (record == nullptr) return;
    // Negative or NaN gain becomes silence, unlike Audio_SetEmitterGain, which ignores such
    // values.
    record->gain = gain >= 0.0F ? gain : 0.0F;
    alListenerf(AL_GAIN, record->gain);
}

float Audio_GetMasterGain(int32_t listener) {
    CAudioListener* record = Listener(listener);
    return record != nullptr ? record->gain : 0.0F;
}

void Audio_SetFalloffModel(int32_t model) {
    // Stored before the range check, so an unknown number is remembered: after model 9, AL keeps
    // its former distance model, but Audio_GetDistanceModel returns -1.
    Audio_Engine().falloffModel = model;
    if (model >= 0 && model <= 8) alDistanceModel(kDistanceModels[model]);
    else OutputConsole->Output("Attempting to set audio falloff to unknown model\n");
}

int32_t Audio_GetDistanceModel() {
    const int32_t model = Audio_Engine().falloffModel;
    if (model >= 0 && model <= 8) return kDistanceModels[model];
    OutputConsole->Output("Audio falloff is an unknown model\n");
    return -1;
}
