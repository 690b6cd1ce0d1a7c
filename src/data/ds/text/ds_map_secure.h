#pragma once

#include <cstdint>
#include <string>

// Maps stored in a form bound to the machine that wrote them: 80 characters of the machine key,
// then the base64 text of the map's JSON text and its NUL, nothing else. A load accepts the data
// only when its first 80 bytes are the loading machine's key, and always makes a new map. The key
// is made afresh from the machine identifier (/etc/machine-id) at each call; neither the
// identifier nor the key is ever stored or printed. The JSON forms come from the table the file
// built-ins install (data_hooks.h).

constexpr int32_t kSecureKeyLength = 80;

// The 80 lower-case hexadecimal characters of the key for a machine identifier ("NOT SUPPORTED"
// stands in for a missing or empty one).
std::string DsMapSecure_BuildKeyFor(const char* machineId);
// The key of this machine.
std::string DsMapSecure_BuildKey();
// Whether the 80 bytes are this machine's key.
bool DsMapSecure_CheckKey(const char* header);

// The stored form of the map ("{ }" as the JSON text when the index names no map).
std::string DsMapSecure_Form(int32_t map);
// Writes the form as the whole file in the save area; false when it cannot be written.
bool DsMapSecure_Save(int32_t map, const char* fileName);
// A new map from a stored file in the save area, or -1 (missing, another machine's, or not JSON).
int32_t DsMapSecure_Load(const char* fileName);
// Writes the form into the buffer as one text value (no NUL) at its position; the write's result,
// or -1 after "Illegal Buffer Index %d".
int32_t DsMapSecure_SaveBuffer(int32_t map, int32_t buffer);
// Reads a stored form from the buffer's position to the end of its size: a new map, or -1.
int32_t DsMapSecure_LoadBuffer(int32_t buffer);
