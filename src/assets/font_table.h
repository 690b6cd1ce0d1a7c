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
// A font made at run time put at the end of the table under the name "__newfont" and its index,
// which it answers; a font that could not be made (`m_valid` false) is deleted and gives -1.
int32_t Font_AddMade(CFontVT* font);
// Sprite fonts added at the end of the table under the name "__newfont" and their index: the
// characters first, first + 1, ... one a frame, or those of a UTF-8 text. -1, and no slot added,
// when the font cannot be made (the sprite missing or without frames).
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, float separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, float separation);
// The same put in place of the font in a slot of the table, which keeps its name (an empty slot
// is named as an added font would be); false, the slot untouched, for an index outside the table
// or a font that cannot be made.
bool Font_ReplaceSprite(int32_t font, int32_t sprite, int32_t first, bool proportional, float separation);
bool Font_ReplaceSpriteExt(int32_t font, int32_t sprite, const char* characters, bool proportional, float separation);
// Every font's own texture released.
void Font_FreeTextures();
