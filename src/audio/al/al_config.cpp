/*
 * Answers configuration queries through a replaceable source function, asked anew on each call.
 * Without a source, or when it returns null, the caller's fallback is used.
 */
#include "audio/al/al_config.h"

#include <cstdlib>

#include "audio/al/al_state.h"

void ALConfig_SetSource(ALConfigSource source) { AL_State().configSource = source; }

namespace {

const char* Lookup(const char* section, const char* key) {
    ALConfigSource source = AL_State().configSource;
    return source != nullptr ? source(section, key) : nullptr;
}

} // namespace

const char* ALConfig_GetString(const char* section, const char* key, const char* fallback) {
    const char* text = Lookup(section, key);
    return text != nullptr ? text : fallback;
}

int32_t ALConfig_GetInt(const char* section, const char* key, int32_t fallback) {
    const char* text = Lookup(section, key);
    // Base 0 lets the prefix choose: "10" gives 10, "0x10" gives 16 and "010" gives 8. Text
    // without a number gives 0, not the fallback.
    return text != nullptr ? static_cast<int32_t>(std::strtol(text, nullptr, 0)) : fallback;
}

float ALConfig_GetFloat(const char* section, const char* key, float fallback) {
    const char* text = Lookup(section, key);
    return text != nullptr ? std::strtof(text, nullptr) : fallback;
}

uint32_t ALConfig_GetUInt(const char* section, const char* key, uint32_t fallback) {
    const char* text = Lookup(section, key);
    return text != nullptr ? static_cast<uint32_t>(std::strtoul(text, nullptr, 0)) : fallback;
}
