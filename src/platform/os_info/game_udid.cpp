/*
 * Reads the machine identifier, runs it through a keyed hash and writes the first half of the
 * 32-byte digest as GUID-shaped text. Equal identifier and key give equal text, as nothing random
 * or stored enters.
 */
#include "platform/os_info/game_udid.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <cstring>

#include "platform/os_info/machine_id.h"

bool OsInfo_UdidOf(const char* machineId, const uint8_t* key, size_t keyBytes, char out[kUdidTextBytes]) {
    out[0] = '\0';
    if (machineId == nullptr) return false;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestBytes = 0;
    // HMAC takes a key of no bytes, but wants an address for it.
    static const uint8_t kNoKey = 0;
    if (HMAC(EVP_sha256(), keyBytes > 0 ? key : &kNoKey, static_cast<int>(keyBytes),
             reinterpret_cast<const unsigned char*>(machineId), std::strlen(machineId), digest, &digestBytes) ==
            nullptr ||
        digestBytes < 16)
        return false;
    char* at = out;
    for (int i = 0; i < 16; ++i) {
        // Dashes go before bytes 4, 6, 8 and 10: 32 digits, 4 dashes and the terminator fill the
        // 37 bytes exactly.
        if (i == 4 || i == 6 || i == 8 || i == 10) *at++ = '-';
        std::snprintf(at, 3, "%02x", digest[i]);
        at += 2;
    }
    *at = '\0';
    return true;
}

bool OsInfo_GameUdid(const uint8_t* key, size_t keyBytes, char out[kUdidTextBytes]) {
    char machineId[128];
    const bool made = OsInfo_MachineId(machineId, sizeof machineId) && OsInfo_UdidOf(machineId, key, keyBytes, out);
    // The identifier itself never outlives the call.
    std::memset(machineId, 0, sizeof machineId);
    // OsInfo_UdidOf is not called when the machine identifier is missing, so `out` has to be
    // emptied here.
    if (!made) out[0] = '\0';
    return made;
}
