/*
 * Keeps the table that turns texture ids into device textures and sizes. An id is a slot's index,
 * so slots are never moved: freeing marks one reusable, and only free slots at the end are
 * removed. Creation goes through Texture_AllocSlot and then fills the slot, while lookups go
 * through Texture_Exists, which turns away ids that are out of range or free. Engine-owned slots
 * survive TextureTable_Free and go with TextureTable_FreeAll.
 */
#include "assets/textures/texture_table.h"

#include <memory>
#include <vector>

#include "assets/textures/device_texture.h"

namespace {

// The texture table: the slots, each allocated once and kept when freed. The table owns them, so
// that a process ending on a fatal error (which lets the package go but leaves the engine's own
// texture to the device) loses none.
struct TextureTableState {
    // Entries are allocated one by one, so a TextureEntry pointer stays good when the vector
    // grows.
    std::vector<std::unique_ptr<TextureEntry>> slots;
};

TextureTableState g_textures;

} // namespace

// With slots 0 and 2 of three in use this returns 1; with all three in use it appends and returns
// 3, the count taken before the push.
int32_t Texture_AllocSlot() {
    int32_t count = static_cast<int32_t>(g_textures.slots.size());
    for (int32_t i = 0; i < count; ++i) {
        TextureEntry* entry = g_textures.slots[i].get();
        if (entry->inUse == 0) {
            *entry = TextureEntry{};
            entry->inUse = 1;
            return i;
        }
    }
    g_textures.slots.push_back(std::make_unique<TextureEntry>());
    g_textures.slots.back()->inUse = 1;
    return count;
}

int32_t Texture_CreateFromPage(const uint8_t* page, uint32_t size, bool scalable) {
    const int32_t id = Texture_AllocSlot();
    TextureEntry* entry = g_textures.slots[id].get();
    PageImageInfo info;
    CDeviceTexture* device = GR_Texture_CreateFromImage(page, size, &info, scalable);
    // The id is still valid here, with a size of 0 x 0 and no device, so the caller's page
    // numbering has no gap.
    if (device == nullptr) return id;
    device->textureId = id;
    entry->device = device;
    entry->width = static_cast<int16_t>(info.width);
    entry->height = static_cast<int16_t>(info.height);
    // A width of 512 gives 1 / 512 = 0.001953125; the test keeps a width of 0 from dividing.
    entry->texelWidth = info.width != 0 ? 1.0f / static_cast<float>(info.width) : 0.0f;
    entry->texelHeight = info.height != 0 ? 1.0f / static_cast<float>(info.height) : 0.0f;
    return id;
}

int32_t Texture_Register(CDeviceTexture* device, int32_t width, int32_t height) {
    const int32_t id = Texture_AllocSlot();
    TextureEntry* entry = g_textures.slots[id].get();
    entry->device = device;
    if (device != nullptr) device->textureId = id;
    entry->width = static_cast<int16_t>(width);
    entry->height = static_cast<int16_t>(height);
    entry->texelWidth = width != 0 ? 1.0f / static_cast<float>(width) : 0.0f;
    entry->texelHeight = height != 0 ? 1.0f / static_cast<float>(height) : 0.0f;
    return id;
}

int32_t Texture_AddDevice(CDeviceTexture* device, bool engineOwned) {
    const int32_t id =
        device != nullptr ? Texture_Register(device, device->width, device->height) : Texture_Register(nullptr, 0, 0);
    // Set after registering, because Texture_AllocSlot hands out the slot with this flag at 0.
    g_textures.slots[id]->engineOwned = engineOwned ? 1 : 0;
    return id;
}

bool Texture_Exists(int32_t id) {
    return id >= 0 && id < static_cast<int32_t>(g_textures.slots.size()) && g_textures.slots[id]->inUse != 0;
}

TextureEntry* Texture_GetEntry(int32_t id) { return Texture_Exists(id) ? g_textures.slots[id].get() : nullptr; }

CDeviceTexture* Texture_GetDevice(int32_t id) { return Texture_Exists(id) ? g_textures.slots[id]->device : nullptr; }

// Reports the device texture's size, not the slot's, and leaves both outputs untouched on failure.
bool Texture_GetSize(int32_t id, int32_t* width, int32_t* height) {
    const CDeviceTexture* device = Texture_GetDevice(id);
    if (device == nullptr) return false;
    *width = device->width;
    *height = device->height;
    return true;
}

void Texture_Free(int32_t id) {
    if (!Texture_Exists(id)) return;
    TextureEntry* entry = g_textures.slots[id].get();
    // On refusal the slot stays in use with its device, so the id remains valid and can be freed
    // again later.
    if (!GR_Texture_Free(entry->device)) return;
    entry->device = nullptr;
    entry->inUse = 0;
    entry->engineOwned = 0;
}

float Texture_GetUVWidth(int32_t id) {
    const TextureEntry* entry = Texture_GetEntry(id);
    // A slot 512 wide with a texel width of 1 / 512 gives 1; a slot of width 0 gives 0.
    return entry != nullptr ? static_cast<float>(entry->width) * entry->texelWidth : 1.0f;
}

float Texture_GetUVHeight(int32_t id) {
    const TextureEntry* entry = Texture_GetEntry(id);
    return entry != nullptr ? static_cast<float>(entry->height) * entry->texelHeight : 1.0f;
}

bool Texture_Preload(int32_t id) { return Texture_Exists(id); }
bool Texture_SetPriority(int32_t id, int32_t) { return Texture_Exists(id); }

int32_t TextureTable_Count() { return static_cast<int32_t>(g_textures.slots.size()); }

void TextureTable_Reset() {
    // Texture_Free is not called, so the device textures are left alone; the next id handed out is
    // 0.
    g_textures.slots.clear();
    g_textures.slots.shrink_to_fit();
}

namespace {

void FreeSlots(bool engineOwnedToo) {
    for (int32_t id = 0; id < TextureTable_Count(); ++id) {
        if (engineOwnedToo || g_textures.slots[id]->engineOwned == 0) Texture_Free(id);
    }
    // Slots above the last one in use go; so does the table once none is.
    while (!g_textures.slots.empty() && g_textures.slots.back()->inUse == 0) {
        g_textures.slots.pop_back();
    }
    if (g_textures.slots.empty()) g_textures.slots.shrink_to_fit();
}

} // namespace

void TextureTable_Free() { FreeSlots(false); }

void TextureTable_FreeAll() { FreeSlots(true); }
