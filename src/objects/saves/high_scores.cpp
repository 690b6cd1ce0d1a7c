/*
 * Keeps one process-wide table of ten names and scores and converts it to and from the bytes of
 * the score file. Encode and Decode mirror each other, so a change of layout has to be made in
 * both. Each entry owns its name on the memory manager's heap, and Highscore_Add is what raises
 * the changed flag that Highscore_Save tests. Decode writes straight into the table, so entries it
 * doesn't reach keep what was there before the load.
 */
#include "objects/saves/high_scores.h"

#include <cstring>
#include <vector>

#include "foundation/containers/string_duplicate.h"
#include "foundation/files/file_areas.h"
#include "foundation/memory/memory_manager.h"

namespace {

constexpr char kFileName[] = "hiscore.dat";
constexpr char kDefaultName[] = "<nobody>";
constexpr uint8_t kPadding = 0xF0;

struct HighscoreEntry {
    char* name; // owned; null: no name
    int32_t score;
};

struct HighscoreTable {
    HighscoreEntry entries[HIGHSCORE_ENTRIES]{};
    bool changed = false;
};

HighscoreTable& Scores() {
    static HighscoreTable table;
    return table;
}

// Takes ownership of the name, which must be null or come from the memory manager. The old name is
// freed first, so passing an entry its own name would leave it dangling.
void SetName(HighscoreEntry& entry, char* name) {
    MemoryManager_Free(entry.name);
    entry.name = name;
}

// Rounds up to a multiple of 4: 5 gives 8, while 0 and 8 stay as they are.
uint32_t PaddedLength(uint32_t length) { return (length + 3u) & ~3u; }

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int32_t i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t GetU32(const uint8_t* at) {
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

// The file's bytes for the table as it stands.
std::vector<uint8_t> Encode() {
    std::vector<uint8_t> out = {'H', 'I', 'S', 'C'};
    // Holds the place of the total length, which is known only at the end and then written over
    // bytes 4 to 7.
    PutU32(out, 0);
    for (const HighscoreEntry& entry : Scores().entries) {
        if (entry.name == nullptr) {
            PutU32(out, 0);
            PutU32(out, 0);
            continue;
        }
        const auto length = static_cast<uint32_t>(std::strlen(entry.name));
        PutU32(out, length);
        out.insert(out.end(), entry.name, entry.name + length);
        // A 6-byte name gets 2 padding bytes and the 8-byte default name none, so a default entry
        // takes 4 + 8 + 4 = 16 bytes.
        out.insert(out.end(), PaddedLength(length) - length, kPadding);
        PutU32(out, static_cast<uint32_t>(entry.score));
    }
    const auto total = static_cast<uint32_t>(out.size());
    for (int32_t i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(total >> (8 * i));
    return out;
}

// Reads the entries in table order until one is refused or would cross the end.
void Decode(const uint8_t* data, uint32_t size) {
    if (size < 8 || std::memcmp(data, "HISC", 4) != 0 || GetU32(data + 4) > size) return;
    uint32_t at = 8;
    for (HighscoreEntry& entry : Scores().entries) {
        // The position never passes size, so this unsigned subtraction can't wrap.
        if (size - at < 4) return;
        const uint32_t length = GetU32(data + at);
        // Checked before rounding: a length of 0xFFFFFFFF would wrap to a padded length of 0 and
        // pass the size test below.
        if (length > HIGHSCORE_NAME_LIMIT) return;
        // The name, its padding and the score; an entry without a name holds 4 bytes in the score's place.
        const uint32_t body = PaddedLength(length) + 4;
        // Nothing of the entry is touched before this test, so a refused entry keeps both its old
        // name and score.
        if (size - at - 4 < body) return;
        at += 4;
        if (length == 0) {
            SetName(entry, nullptr);
        } else {
            auto* name = static_cast<char*>(MEMORY_ALLOC(length + 1));
            std::memcpy(name, data + at, length);
            name[length] = '\0';
            SetName(entry, name);
        }
        at += PaddedLength(length);
        entry.score = static_cast<int32_t>(GetU32(data + at));
        at += 4;
    }
}

} // namespace

void Highscore_Reset() {
    Highscore_Clear();
    Scores().changed = false;
}

void Highscore_Clear() {
    for (HighscoreEntry& entry : Scores().entries) {
        SetName(entry, String_Duplicate(kDefaultName));
        entry.score = 0;
    }
}

void Highscore_Add(const char* name, int32_t score) {
    HighscoreEntry* entries = Scores().entries;
    // With scores 50, 30, 30, 10, a new 30 stops at index 3, after its equals.
    int32_t place = 0;
    while (place < HIGHSCORE_ENTRIES && entries[place].score >= score) ++place;
    if (place == HIGHSCORE_ENTRIES) return;
    MemoryManager_Free(entries[HIGHSCORE_ENTRIES - 1].name);
    // Moves pointers, not strings, from the end upwards so that none is overwritten before it is
    // copied. The slot at place then still holds the name its neighbour now owns, which is why it
    // is assigned whole and not through SetName.
    for (int32_t i = HIGHSCORE_ENTRIES - 1; i > place; --i) entries[i] = entries[i - 1];
    entries[place] = HighscoreEntry{String_Duplicate(name), score};
    Scores().changed = true;
}

// The string stays the table's own and is gone once its entry is replaced or drops out.
const char* Highscore_GetName(int32_t place) {
    return place >= 1 && place <= HIGHSCORE_ENTRIES ? Scores().entries[place - 1].name : nullptr;
}

int32_t Highscore_GetValue(int32_t place) {
    return place >= 1 && place <= HIGHSCORE_ENTRIES ? Scores().entries[place - 1].score : 0;
}

bool Highscore_Changed() { return Scores().changed; }

void Highscore_Load() {
    int32_t size = 0;
    if (uint8_t* data = LoadSaveAreaFile(kFileName, &size)) {
        Decode(data, static_cast<uint32_t>(size));
        MemoryManager_Free(data);
    }
    Scores().changed = false;
}

void Highscore_Save() {
    if (!Scores().changed) return;
    const std::vector<uint8_t> bytes = Encode();
    WriteSaveAreaFile(kFileName, bytes.data(), static_cast<int32_t>(bytes.size()));
    Scores().changed = false;
}

void Highscore_Shutdown() {
    // Saving comes first because Encode reads the names released below.
    Highscore_Save();
    for (HighscoreEntry& entry : Scores().entries) SetName(entry, nullptr);
}
