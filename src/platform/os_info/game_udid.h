#pragma once

#include <cstddef>
#include <cstdint>

// The device identifier a game may read: never the machine identifier itself (the system treats
// it as confidential), but an HMAC-SHA-256 of it keyed by the game's own identifier, so that one
// game sees the same text on every run while no two games can link a player through it. The text
// takes the form of a machine GUID: the first 16 bytes of the HMAC as 8-4-4-4-12 lower-case
// hexadecimal digits.
constexpr size_t kUdidTextBytes = 37;

// The identifier for the machine identifier text `machineId` under `key`; false when the digest
// cannot be made.
bool OsInfo_UdidOf(const char* machineId, const uint8_t* key, size_t keyBytes, char out[kUdidTextBytes]);

// The same for this machine's identifier (machine_id.h); false, with `out` empty, when there is none.
bool OsInfo_GameUdid(const uint8_t* key, size_t keyBytes, char out[kUdidTextBytes]);
