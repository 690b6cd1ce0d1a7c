/*
 * Keeps the program's fonts in a table of slots, where a font's index is its handle. FONT_Load
 * fills the slots from the package, and the sprite-font calls build a CFontVT first and then
 * append it or swap it into a slot. The table owns the fonts and the names: whatever is handed to
 * Font_AddMade or Replace is either stored or deleted. All calls share the one global state, which
 * takes no lock. Deleting empties a slot without closing the gap, so the other indices stay valid.
 */
#include "assets/font_table.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/font.h"
#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/texture_table.h"
#include "foundation/containers/string_duplicate.h"
#include "foundation/memory/memory_manager.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"
#include "script/package/package_image.h"

namespace {

// Two lists of equal length, read by the same index. A slot holds both a font and a name or
// neither, and Font_Find relies on this when it compares a live slot's name.
struct FontTableState {
    std::vector<CFontVT*> fonts;
    std::vector<char*> names;
};

FontTableState g_fonts;

// The lists give back their storage as well as their contents.
void Empty() {
    for (CFontVT* font : g_fonts.fonts) delete font;
    for (char* name : g_fonts.names) MemoryManager_Free(name);
    g_fonts.fonts.clear();
    g_fonts.fonts.shrink_to_fit();
    g_fonts.names.clear();
    g_fonts.names.shrink_to_fit();
}

// The characters first, first + 1, ... one for each of the sprite's frames (none when it has no
// frames to draw, so that a sprite that cannot make a font asks for nothing).
std::vector<uint32_t> CodesFrom(int32_t sprite, int32_t first) {
    std::vector<uint32_t> codes;
    const CSprite* source = Sprite_Data(sprite);
    if (source == nullptr || source->m_frames == nullptr || source->m_frameCount <= 0) return codes;
    codes.reserve(static_cast<size_t>(source->m_frameCount));
    // With first 32 and three frames the codes are 32, 33 and 34.
    for (int32_t i = 0; i < source->m_frameCount; ++i) codes.push_back(static_cast<uint32_t>(first + i));
    return codes;
}

char* NewFontName(int32_t index) {
    // The longest result is 9 letters, 11 characters of a negative 32-bit number and the zero: 21
    // bytes.
    char name[32];
    std::snprintf(name, sizeof(name), "__newfont%d", index);
    return String_Duplicate(name);
}

// Puts a made font in place of the slot's; the slot keeps its name.
bool Replace(int32_t index, CFontVT* font) {
    // The made font belongs to this call from here on, so a refusal has to delete it.
    if (index < 0 || index >= Font_Count() || !font->m_valid) {
        delete font;
        return false;
    }
    delete g_fonts.fonts[index];
    g_fonts.fonts[index] = font;
    if (g_fonts.names[index] == nullptr) g_fonts.names[index] = NewFontName(index);
    return true;
}

CFontVT* SpriteFont(int32_t sprite, int32_t first, bool proportional, float separation) {
    auto* font = new CFontVT();
    // The codes live until this function returns, so the pointer passed on is good for the call
    // alone.
    const std::vector<uint32_t> codes = CodesFrom(sprite, first);
    font->InitFromSpriteCodes(sprite, codes.data(), static_cast<int32_t>(codes.size()), proportional, separation);
    return font;
}

CFontVT* SpriteFontExt(int32_t sprite, const char* characters, bool proportional, float separation) {
    auto* font = new CFontVT();
    font->InitFromSprite(sprite, characters, proportional, separation);
    return font;
}

} // namespace

void Font_Init() { Empty(); }

bool FONT_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    Empty();
    if (!Chunk_CheckSize("FONT", length, 4, "its entry count")) return false;
    const uint32_t count = Package_ReadU32(body);
    // The product is taken in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits
    // and pass the check.
    if (!Chunk_CheckSize("FONT", length, 4 + 4ull * count, "its list of entry offsets")) return false;
    // All slots start null, so a failure part way can empty the table whatever has been filled.
    g_fonts.fonts.assign(count, nullptr);
    g_fonts.names.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = Package_ReadU32(body + 4 + 4 * i);
        if (offset == 0) continue;
        auto* font = new CFontVT();
        const char* name = nullptr;
        char what[64];
        std::snprintf(what, sizeof(what), "the resource name of FONT entry %u", i);
        // LoadFromChunk comes first because it checks that the entry lies in the package; only
        // then is the entry's first word read as the place of its name.
        if (!font->LoadFromChunk(offset, static_cast<int32_t>(i)) ||
            !Package_CheckText(Package_ReadU32(g_PackageImage.base + offset), what, &name)) {
            // The font is not in the table yet, so Empty would not reach it.
            delete font;
            Empty();
            return false;
        }
        g_fonts.fonts[i] = font;
        g_fonts.names[i] = String_Duplicate(name != nullptr ? name : "");
    }
    return true;
}

void Font_Shutdown() {
    // The texture index is kept in the font, so textures go before the fonts do.
    Font_FreeTextures();
    Empty();
}

CFontVT* Font_Data(int32_t index) { return index >= 0 && index < Font_Count() ? g_fonts.fonts[index] : nullptr; }

bool Font_Exists(int32_t index) { return Font_Data(index) != nullptr; }

const char* Font_Name(int32_t index) { return Font_Exists(index) ? g_fonts.names[index] : "<undefined>"; }

int32_t Font_Find(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < Font_Count(); ++i)
        if (g_fonts.fonts[i] != nullptr && std::strcmp(g_fonts.names[i], name) == 0) return i;
    return -1;
}

int32_t Font_Count() { return static_cast<int32_t>(g_fonts.fonts.size()); }

int32_t Font_CountLive() {
    int32_t live = 0;
    for (CFontVT* font : g_fonts.fonts)
        if (font != nullptr) ++live;
    return live;
}

bool Font_Delete(int32_t index) {
    CFontVT* font = Font_Data(index);
    if (font == nullptr) return false;
    delete font;
    g_fonts.fonts[index] = nullptr;
    MemoryManager_Free(g_fonts.names[index]);
    g_fonts.names[index] = nullptr;
    return true;
}

int32_t Font_AddMade(CFontVT* font) {
    if (!font->m_valid) {
        delete font;
        return -1;
    }
    // A new font goes at the end even when earlier slots are empty: with three slots, one of them
    // deleted, it gets index 3 and the name "__newfont3".
    const int32_t index = Font_Count();
    g_fonts.fonts.push_back(font);
    g_fonts.names.push_back(NewFontName(index));
    return index;
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, float separation) {
    return Font_AddMade(SpriteFont(sprite, first, proportional, separation));
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, float separation) {
    return Font_AddMade(SpriteFontExt(sprite, characters, proportional, separation));
}

bool Font_ReplaceSprite(int32_t font, int32_t sprite, int32_t first, bool proportional, float separation) {
    // Checked before the font is built, so a bad index costs no work.
    if (font < 0 || font >= Font_Count()) return false;
    return Replace(font, SpriteFont(sprite, first, proportional, separation));
}

bool Font_ReplaceSpriteExt(int32_t font, int32_t sprite, const char* characters, bool proportional, float separation) {
    if (font < 0 || font >= Font_Count()) return false;
    return Replace(font, SpriteFontExt(sprite, characters, proportional, separation));
}

void Font_FreeTextures() {
    for (CFontVT* font : g_fonts.fonts) {
        if (font == nullptr || font->m_texture < 0) continue;
        Texture_Free(font->m_texture);
        // Marks the texture as gone, so a second call skips this font.
        font->m_texture = -1;
    }
}
