#pragma once

#include <cstdint>

// Where the device layer reads its settings (the one it reads is the speaker "layout"). Each
// reader answers what the installed source gives for the key, and its default without a source,
// which is how the engine runs: tests install a source to try layouts.
using ALConfigSource = const char* (*)(const char* section, const char* key);
void ALConfig_SetSource(ALConfigSource source);

const char* ALConfig_GetString(const char* section, const char* key, const char* fallback);
int32_t ALConfig_GetInt(const char* section, const char* key, int32_t fallback);
float ALConfig_GetFloat(const char* section, const char* key, float fallback);
uint32_t ALConfig_GetUInt(const char* section, const char* key, uint32_t fallback);
