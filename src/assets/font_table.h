#pragma once

#include <cstdint>

class CFontVT;

// The font table: fonts by index (an empty slot is null) with their resource names.

// A package is about to be read: every font and name goes and the table is empty.
void Font_Init();
// The FONT chunk reader: a count, then the entries' offsets (0 leaves a slot empty). The list must
// lie in the chunk and every entry in the package; otherwise the load fails with a message naming
// the chunk, the entry and the field.
bool FONT_Load(uint8_t* body, uint32_t length, uint8_t* image);
// Every font's texture released, then the table emptied as `Font_Init` does.
void Font_Shutdown();

CFontVT* Font_Data(int32_t index);
bool Font_Exists(int32_t index);
// The resource name, or "<undefined>" for an index outside the table or an empty slot.
const char* Font_Name(int32_t index);
// The first live slot whose resource name equals the text byte for byte; -1 when none.
int32_t Font_Find(const char* name);
int32_t Font_Count();
int32_t Font_CountLive();
bool Font_Delete(int32_t index);
