/*
 * Stores a map as one text, a key derived from the machine's identifier followed by the base64
 * form of the map's JSON, and reads it back from a file or a buffer. Loading builds the key afresh
 * and compares it before anything is decoded, so a form saved under an identifier that gives
 * another key answers -1. The JSON conversion in both directions goes through the mapJson hook.
 */
#include "data/ds/text/ds_map_secure.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "data/buffer/buffer.h"
#include "data/buffer/buffer_table.h"
#include "data/data_hooks.h"
#include "foundation/files/file_areas.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/base64.h"
#include "foundation/text/sha1.h"
#include "platform/os_info/machine_id.h"

namespace {

// The constants of the key derivation: the identifier's character that chooses the insertion
// place, and the two bytes the chosen character is mixed with. Changing them makes every stored
// map unreadable.
constexpr size_t kChooserPosition = 7;
constexpr unsigned kEvenMix = 0x5A;
constexpr unsigned kOddMix = 0xC3;

// Writes the five SHA-1 words high byte first, whatever the machine's byte order: the word
// 0x01234567 becomes 01 23 45 67. The NUL is part of the input, so "025" is hashed as four bytes.
void Digest(const std::string& text, uint8_t out[20]) {
    Sha1Context context;
    Sha1_Reset(&context);
    Sha1_Input(&context, text.c_str(), text.size() + 1); // with its NUL
    Sha1_Result(&context);
    for (int i = 0; i < 5; ++i) {
        uint32_t word = context.intermediateHash[i];
        out[i * 4] = static_cast<uint8_t>(word >> 24);
        out[i * 4 + 1] = static_cast<uint8_t>(word >> 16);
        out[i * 4 + 2] = static_cast<uint8_t>(word >> 8);
        out[i * 4 + 3] = static_cast<uint8_t>(word);
    }
}

// The hook's text is copied and then freed here. Without a hook or a text, the form of an empty
// map stands in.
std::string JsonText(int32_t map) {
    const MapJsonForms* forms = DataHooks_Get().mapJson;
    char* text = forms != nullptr ? forms->mapToText(map) : nullptr;
    std::string json = text != nullptr ? text : "{ }";
    MemoryManager_Free(text);
    return json;
}

// The map the base64 text after the key stands for, or -1.
int32_t MapFromEncoded(const char* encoded, size_t length) {
    // Four characters decode to three bytes and four bytes are spare: 8 characters need 6 and get
    // 10. The zero fill leaves a NUL after the decoded text.
    std::vector<char> decoded(length * 3 / 4 + 4, '\0');
    Base64_Decode(encoded, static_cast<int64_t>(decoded.size()), decoded.data(), true);
    const MapJsonForms* forms = DataHooks_Get().mapJson;
    return forms != nullptr ? forms->textToNewMap(decoded.data()) : -1;
}

} // namespace

std::string DsMapSecure_BuildKeyFor(const char* machineId) {
    // The substitute also keeps the length above zero, which the remainders below depend on.
    std::string id = machineId != nullptr && machineId[0] != '\0' ? machineId : "NOT SUPPORTED";
    size_t length = id.size();
    // For "ABCDEFGHIJ", character 7 is 'H' (72) and 72 % 10 gives place 2. There 'C' (0x43) is
    // mixed with 0x5A to 0x19, so the code is "025" and the keyed text "AB025CDEFGHIJ".
    size_t place = static_cast<unsigned char>(id[kChooserPosition % length]) % length;
    unsigned mixed = static_cast<unsigned char>(id[place]) ^ (place % 2 == 0 ? kEvenMix : kOddMix);
    char code[16];
    // The mix of two bytes is at most 255, so the code always has exactly three digits.
    std::snprintf(code, sizeof code, "%03u", mixed);
    std::string keyed = id.substr(0, place) + code + id.substr(place);
    uint8_t a[20];
    uint8_t b[20];
    Digest(keyed, a);
    Digest(code, b);
    std::string key;
    char hex[3];
    // Four bytes of the first digest alternate with four of the second, five times over: 40 bytes,
    // or 80 hex digits. kSecureKeyLength has to agree with this.
    for (int word = 0; word < 5; ++word) {
        for (int i = 0; i < 4; ++i) {
            std::snprintf(hex, sizeof hex, "%02x", a[word * 4 + i]);
            key += hex;
        }
        for (int i = 0; i < 4; ++i) {
            std::snprintf(hex, sizeof hex, "%02x", b[word * 4 + i]);
            key += hex;
        }
    }
    return key;
}

std::string DsMapSecure_BuildKey() {
    char id[128];
    // A failed query leaves an empty identifier, which DsMapSecure_BuildKeyFor replaces with its
    // substitute.
    if (!OsInfo_MachineId(id, sizeof id)) id[0] = '\0';
    std::string key = DsMapSecure_BuildKeyFor(id);
    std::memset(id, 0, sizeof id);
    return key;
}

bool DsMapSecure_CheckKey(const char* header) {
    std::string key = DsMapSecure_BuildKey();
    // Reads kSecureKeyLength bytes whatever they are, so the caller must provide that many; no NUL
    // is needed.
    return header != nullptr && std::memcmp(header, key.data(), kSecureKeyLength) == 0;
}

std::string DsMapSecure_Form(int32_t map) {
    std::string json = JsonText(map);
    // Room for the JSON with its NUL in groups of three bytes, four characters each, plus a
    // closing NUL: "{ }" is 4 bytes, so 2 groups and 9 characters.
    std::vector<char> encoded(4 * ((json.size() + 1 + 2) / 3) + 1);
    Base64_Encode(json.c_str(), json.size() + 1, encoded.data());
    return DsMapSecure_BuildKey() + encoded.data();
}

bool DsMapSecure_Save(int32_t map, const char* fileName) {
    std::string form = DsMapSecure_Form(map);
    return WriteSaveAreaFile(fileName, form.data(), static_cast<int32_t>(form.size()));
}

int32_t DsMapSecure_Load(const char* fileName) {
    if (!SaveFileExists(fileName)) return -1;
    int32_t length = 0;
    uint8_t* bytes = LoadSaveAreaFile(fileName, &length);
    if (bytes == nullptr) return -1;
    int32_t map = -1;
    // The length is tested first so that the key comparison never reads beyond a short file.
    if (length >= kSecureKeyLength && DsMapSecure_CheckKey(reinterpret_cast<const char*>(bytes)))
        map = MapFromEncoded(reinterpret_cast<const char*>(bytes) + kSecureKeyLength,
                             static_cast<size_t>(length - kSecureKeyLength));
    MemoryManager_Free(bytes);
    return map;
}

int32_t DsMapSecure_SaveBuffer(int32_t map, int32_t buffer) {
    std::string form = DsMapSecure_Form(map);
    return Buffer_WriteValueByIndex(buffer, BUFFER_TEXT, BufferValue_FromText(BUFFER_TEXT, form.c_str()));
}

int32_t DsMapSecure_LoadBuffer(int32_t index) {
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) return -1;
    // If the buffer yields fewer bytes, the rest stay zero and cannot match the key's hex digits.
    char header[kSecureKeyLength + 1] = {};
    buffer->ReadRaw(header, 1, kSecureKeyLength);
    if (!DsMapSecure_CheckKey(header)) return -1;
    // The part after the key plus a NUL: a size of 200 with the 80-character key gives 121. A
    // buffer shorter than the key gives just the NUL instead of a negative size.
    std::vector<char> rest(static_cast<size_t>(std::max(buffer->size - kSecureKeyLength, 0)) + 1, '\0');
    buffer->ReadRaw(rest.data(), 1, static_cast<int32_t>(rest.size()) - 1);
    return MapFromEncoded(rest.data(), std::strlen(rest.data()));
}
