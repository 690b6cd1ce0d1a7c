#include "assets/font_table.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/font.h"
#include "foundation/memory_manager.h"
#include "foundation/string_duplicate.h"
#include "script/package/package_bounds.h"
#include "script/package/package_bytes.h"
#include "script/package/package_image.h"

namespace {

struct FontTableState {
    std::vector<CFontVT*> fonts;
    std::vector<char*> names;
};

FontTableState g_fonts;

void Empty() {
    for (CFontVT* font : g_fonts.fonts) delete font;
    for (char* name : g_fonts.names) MemoryManager_Free(name);
    g_fonts.fonts.clear();
    g_fonts.fonts.shrink_to_fit();
    g_fonts.names.clear();
    g_fonts.names.shrink_to_fit();
}

} // namespace

void Font_Init() { Empty(); }

bool FONT_Load(uint8_t* body, uint32_t length, uint8_t* /*image*/) {
    Empty();
    if (!Chunk_CheckSize("FONT", length, 4, "its entry count")) return false;
    const uint32_t count = Package_ReadU32(body);
    if (!Chunk_CheckSize("FONT", length, 4 + 4ull * count, "its list of entry offsets")) return false;
    g_fonts.fonts.assign(count, nullptr);
    g_fonts.names.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = Package_ReadU32(body + 4 + 4 * i);
        if (offset == 0) continue;
        auto* font = new CFontVT();
        const char* name = nullptr;
        char what[64];
        std::snprintf(what, sizeof(what), "the resource name of FONT entry %u", i);
        if (!font->LoadFromChunk(offset, static_cast<int32_t>(i)) ||
            !Package_CheckText(Package_ReadU32(g_PackageImage.base + offset), what, &name)) {
            delete font;
            Empty();
            return false;
        }
        g_fonts.fonts[i] = font;
        g_fonts.names[i] = String_Duplicate(name != nullptr ? name : "");
    }
    return true;
}

void Font_Shutdown() { Empty(); }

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
