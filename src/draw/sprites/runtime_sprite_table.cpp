#include "draw/sprites/runtime_sprite_table.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "assets/sprites/sprite.h"
#include "assets/sprites/sprite_table.h"
#include "assets/textures/tpage_entry.h"
#include "draw/sprites/runtime_sprite.h"
#include "draw/sprites/sprite_url_loads.h"
#include "draw/sprites/vector_fill_images.h"
#include "foundation/files/file_areas.h"
#include "foundation/text/console.h"
#include "objects/collision/bounding_box.h"

namespace {

SpriteImageOptions Options(int32_t frames, bool precise, bool removeBack, bool smooth, int32_t originX,
                           int32_t originY) {
    return SpriteImageOptions{frames, precise, removeBack, smooth, originX, originY, !removeBack};
}

// The path a named file is loaded from (the save area's when the file is there, else the
// bundle's): a skeleton's atlas and pages are found beside it, also when the name has no folder.
std::string LoadPath(const char* name) {
    char path[kResolvedPathBytes];
    return ResolveExistingFile(path, sizeof path, name) ? path : std::string();
}

} // namespace

bool Sprite_IsUrl(const char* name) {
    return name != nullptr && (std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0);
}

bool Sprite_IsVectorFile(const char* name) {
    const char* dot = name != nullptr ? std::strrchr(name, '.') : nullptr;
    return dot != nullptr && strcasecmp(dot, ".cvs") == 0;
}

int32_t Sprite_AddFromFile(const char* name, int32_t frames, bool precise, bool removeBack, bool smooth,
                           int32_t originX, int32_t originY, bool placeholder) {
    if (name == nullptr) return -1;
    if (Sprite_IsUrl(name)) {
        if (!Sprite_UrlLoadsAvailable()) return -1;
        const int32_t index = Sprite_AddEmpty();
        Sprite_StartUrlLoad(name, index, Options(frames, precise, removeBack, smooth, originX, originY), placeholder);
        return index;
    }
    const std::string path = LoadPath(name);
    if (path.empty()) return -1;
    const int32_t index = Sprite_AddEmpty();
    if (Sprite_IsVectorFile(path.c_str())) {
        // A damaged file takes no slot, as an image that does not decode, and is named with why.
        std::string error;
        if (!Sprite_Data(index)->LoadVectorFile(path.c_str(), originX, originY, &error)) {
            ErrorConsole->Output("Vector sprite file %s refused: %s\n", name, error.c_str());
            Sprite_DropLast(index);
            return -1;
        }
        Sprite_MakeVectorTextures(Sprite_Data(index));
        return index;
    }
    if (!Sprite_LoadFromFile(Sprite_Data(index), path.c_str(),
                             Options(frames, precise, removeBack, smooth, originX, originY))) {
        Sprite_DropLast(index);
        return -1;
    }
    return index;
}

bool Sprite_Replace(int32_t index, const char* name, int32_t frames, bool precise, bool removeBack, bool smooth,
                    int32_t originX, int32_t originY) {
    if (index < 0 || index >= Sprite_Count() || name == nullptr) return false;
    if (Sprite_IsUrl(name)) {
        // The frames come with the download's event.
        if (Sprite_UrlLoadsAvailable() && Sprite_Ensure(index) != nullptr)
            Sprite_StartUrlLoad(name, index, Options(frames, precise, removeBack, smooth, originX, originY), false);
        return false;
    }
    const std::string path = LoadPath(name);
    if (path.empty()) return false;
    CSprite* sprite = Sprite_Ensure(index);
    const bool loaded =
        Sprite_LoadFromFile(sprite, path.c_str(), Options(frames, precise, removeBack, smooth, originX, originY));
    Instances_SpriteChanged(index);
    return loaded;
}

int32_t Sprite_Duplicate(int32_t index) {
    const CSprite* source = Sprite_Data(index);
    if (source == nullptr) return -1;
    const int32_t copyIndex = Sprite_AddEmpty();
    CSprite* copy = Sprite_Data(copyIndex);
    Sprite_CopyFrom(copy, source);
    if (copy->m_bitmaps.empty() && copy->m_frameCount > 0 && Sprite_ReadBackFrames(copy)) {
        // The shared entries give way to owned ones over the images read back; a page kept at a
        // smaller scale leaves its factor in the entries' target size.
        std::vector<TPageEntry> shared;
        for (int32_t i = 0; i < copy->m_frameCount; ++i) shared.push_back(*copy->m_frames[i]);
        delete[] copy->m_frames;
        copy->m_frames = nullptr;
        Sprite_CreateTextures(copy);
        copy->CreatePageEntries();
        for (int32_t i = 0; i < copy->m_frameCount && copy->m_ownedEntries != nullptr; ++i) {
            const TPageEntry& was = shared[static_cast<size_t>(i)];
            const int32_t scale = was.sourceWidth > 0 ? static_cast<int32_t>(static_cast<float>(was.targetWidth) /
                                                                              static_cast<float>(was.sourceWidth))
                                                      : 1;
            TPageEntry& entry = copy->m_ownedEntries[i];
            entry.targetWidth = static_cast<int16_t>(entry.targetWidth * scale);
            entry.targetHeight = static_cast<int16_t>(entry.targetHeight * scale);
            entry.frameWidth = entry.targetWidth;
            entry.frameHeight = entry.targetHeight;
        }
        // Masks from the images read back, so that a precise copy still collides by its pixels.
        copy->BuildMasksFromAlpha();
    }
    return copyIndex;
}

bool Sprite_Assign(int32_t destination, int32_t source) {
    const CSprite* from = Sprite_Data(source);
    CSprite* to = from != nullptr ? Sprite_Ensure(destination) : nullptr;
    if (to == nullptr) return false;
    Sprite_CopyFrom(to, from);
    return true;
}
