#pragma once

#include <cstdint>

#include "script/values/value.h"

class IBuffer;

// The game save's record of every global variable: s32 count, that many value records (see
// value_serialise.h), then s32 count of the declared-global flag table and one s32 (0 or 1) per
// entry. The slots are the user variables' first, as many as the larger of the package's global
// count and the slots its globals' ids reach, slot i being the global object's member of user
// variable i; then one for each global the package names like a built-in variable
// (`global.score`, a member of the global object apart from the built-in), in the order of the
// variable chunk. A slot never written is stored unset.

// Appends the record; false when the buffer refused a write or a value could not be stored whole
// (RValue_WriteToBuffer).
bool Variable_SaveGlobals(IBuffer* buffer);

// Reads the record and, once all of it has been read, puts it in place: the global slots (a slot
// that was unset takes the attributes of a script write) and the flag table, made exactly as long
// as the saved one. A count other than the game's slot count, its user variables' slot count or
// its global count (saves that recorded only that many) reports "Save game format has changed"; a
// record that cannot be read whole (cut short, a count or value that the bytes left cannot hold)
// reports "Save game is damaged". Either way nothing changes and the answer is false.
bool Variable_LoadGlobals(IBuffer* buffer);

// The two halves of `Variable_LoadGlobals`, for a load that reads everything before it changes
// anything. The record read ahead, owned until it goes:
struct SavedGlobals {
    RValue* values = nullptr;
    int32_t valueCount = 0;
    uint8_t* flags = nullptr;
    int32_t flagCount = 0;
    SavedGlobals() = default;
    SavedGlobals(const SavedGlobals&) = delete;
    SavedGlobals& operator=(const SavedGlobals&) = delete;
    ~SavedGlobals();
};
// Reads the record into `saved` and changes nothing; the text of what is wrong with it ("Save game
// format has changed", "Save game is damaged"), or null when it was read whole.
const char* Variable_ReadGlobals(IBuffer* buffer, SavedGlobals* saved);
// Puts a record read whole in place; false, and nothing changed, when memory ran out.
bool Variable_RestoreGlobals(const SavedGlobals& saved);
