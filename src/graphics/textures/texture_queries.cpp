/*
 * Answers script questions about textures by numeric id, by group, or by frame handle. The group
 * functions walk the group's id list and pass each id to the single-id functions, which look up
 * the device texture. A frame handle is the address of a page entry: it counts only while
 * registered in the script records, and Texture_GetUVs goes through FrameHandle_Find before it
 * reads any entry.
 */
#include "graphics/textures/texture_queries.h"

#include "assets/textures/device_texture.h"
#include "assets/textures/texture_groups.h"
#include "assets/textures/texture_pages.h"
#include "assets/textures/texture_table.h"
#include "assets/textures/tpage_entry.h"
#include "graphics/device/device_textures.h"
#include "script/gc/script_pointers.h"

bool Texture_IsReady(int32_t id) {
    const CDeviceTexture* device = Texture_GetDevice(id);
    return device != nullptr && (device->flags & DEVICE_TEXTURE_SET_UP) != 0;
}

void Texture_PrefetchId(int32_t id) { GR_Texture_Prefetch(Texture_GetDevice(id)); }

void Texture_FlushId(int32_t id) {
    CDeviceTexture* device = Texture_GetDevice(id);
    if (device != nullptr) GR_Texture_Flush(device);
}

bool TextureGroup_IsReady(const TextureGroup* group) {
    for (int32_t i = 0; i < group->textureCount; ++i)
        if (!Texture_IsReady(group->textures[i])) return false;
    return true;
}

void TextureGroup_Prefetch(const TextureGroup* group) {
    for (int32_t i = 0; i < group->textureCount; ++i) Texture_PrefetchId(group->textures[i]);
}

void TextureGroup_Flush(const TextureGroup* group) {
    for (int32_t i = 0; i < group->textureCount; ++i) Texture_FlushId(group->textures[i]);
}

void FrameHandle_Add(const TPageEntry* entry) {
    if (entry != nullptr) ScriptRecords_Add(entry, ScriptRecordKind::FrameHandle);
}

void FrameHandle_Remove(const TPageEntry* entry) {
    if (entry != nullptr) ScriptRecords_Remove(entry);
}

void FrameHandles_ForgetPackage() {
    for (int32_t i = 0; i < TPageEntries_Count(); ++i) FrameHandle_Remove(TPageEntries_Get(i));
}

const TPageEntry* FrameHandle_Find(int64_t value) {
    if (value <= TextureTable_Count()) return nullptr;
    // The number is only turned into a pointer here, not read through; the caller gets it back
    // only if the records hold that address as a frame handle.
    const auto* entry = reinterpret_cast<const TPageEntry*>(static_cast<uintptr_t>(value));
    return ScriptRecords_Has(entry, ScriptRecordKind::FrameHandle) ? entry : nullptr;
}

void Texture_GetUVs(int64_t value, double uvs[8]) {
    const double none[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    // The defaults go in first, so both early returns below leave all eight values set.
    for (int i = 0; i < 8; ++i) uvs[i] = none[i];
    const TPageEntry* entry = FrameHandle_Find(value);
    if (entry == nullptr) return;
    const CDeviceTexture* device = Texture_GetDevice(entry->texture);
    if (device == nullptr || device->width <= 0 || device->height <= 0) return;
    const double w = device->width, h = device->height;
    uvs[0] = entry->sourceX / w;
    uvs[1] = entry->sourceY / h;
    uvs[2] = (entry->sourceX + entry->targetWidth) / w;
    uvs[3] = (entry->sourceY + entry->targetHeight) / h;
    uvs[4] = entry->targetX;
    uvs[5] = entry->targetY;
    // A frame 64 wide whose kept region is 48 wide gives 0.75; a frame size of 0 gives 0 instead
    // of a division by zero.
    uvs[6] = entry->frameWidth != 0 ? static_cast<double>(entry->sourceWidth) / entry->frameWidth : 0.0;
    uvs[7] = entry->frameHeight != 0 ? static_cast<double>(entry->sourceHeight) / entry->frameHeight : 0.0;
}
