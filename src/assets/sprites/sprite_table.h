#pragma once

#include <cstdint>

class CSprite;

// The sprite table: sprites by index (an empty slot is null) with their names, and the name map.

// A package is about to be read: every sprite and name goes and the table is empty.
void Sprite_Init();
// The SPRT chunk reader: a count, then the entries' offsets (0 leaves a slot empty). The list
// must lie in the chunk and every entry in the package; otherwise the load fails with a message
// naming the chunk, the entry and the field.
bool Sprite_Load(uint8_t* body, uint32_t length, uint8_t* image);

// Moves on whenever a slot gains or loses its sprite or a sprite is cleared for new content, so
// that what was worked out from the table (a sequence's step that changed nothing) is worked out
// again; `Sprite_NoteChanged` moves it for a change made to a sprite in place.
uint32_t Sprite_TableGeneration();
void Sprite_NoteChanged();

CSprite* Sprite_Data(int32_t index);
// The same, with "Sprite id %d not found" on the output console when there is no sprite.
CSprite* Sprite_DataOrSay(int32_t index);
bool Sprite_Exists(int32_t index);
// The sprite's frame count; -1 for an index without a sprite.
int32_t Sprite_FrameCount(int32_t index);
// The index of a name, or -1.
int32_t Sprite_Find(const char* name);
// The name, or "<undefined>" for an index outside the table or an empty slot.
const char* Sprite_Name(int32_t index);
int32_t Sprite_Count();
int32_t Sprite_CountLive();
// A new empty sprite at the end, named "__newsprite%d" after its index.
int32_t Sprite_AddEmpty();
// The sprite of a slot inside the table, made (named "__newsprite%d") when the slot is empty;
// null for an index outside the table.
CSprite* Sprite_Ensure(int32_t index);
// Gives back the last slot when it is `index` (an addition that failed), so that the next
// addition takes that index and name again; false otherwise.
bool Sprite_DropLast(int32_t index);
// False for an invalid index or an empty slot; else the sprite and its name go and the slot stays
// empty.
bool Sprite_Delete(int32_t index);
// Every sprite and name goes (the package goes, or the program ends).
void Sprite_Free();
