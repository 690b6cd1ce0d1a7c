/*
 * Holds the by-name lookups over skeleton data, the editing of a skin's attachment table and the
 * freeing of everything the data owns. Lookups scan a list from its start and return a borrowed
 * pointer, so a caller must not free the result. Disposing of the whole data ends its animations
 * first and then its skins, which in turn free their attachments.
 */
#include "assets/skeleton/skeleton_data.h"

#include "assets/skeleton/animation.h"
#include "assets/skeleton/attachments.h"

SkAttachment* SkSkin_GetAttachment(const SkSkin* skin, int32_t slotIndex, const char* name) {
    if (skin == nullptr || name == nullptr || slotIndex < 0 || slotIndex >= static_cast<int32_t>(skin->slots.size())) {
        return nullptr;
    }
    for (const SkSkinEntry& entry : skin->slots[static_cast<size_t>(slotIndex)]) {
        if (entry.name == name) return entry.attachment;
    }
    return nullptr;
}

void SkSkin_SetAttachment(SkSkin* skin, int32_t slotIndex, const char* name, SkAttachment* attachment) {
    if (slotIndex < 0) return;
    // The table grows only when needed, to exactly index + 1: setting slot 5 in a table of 3 makes
    // it 6 long, with slots 3 and 4 empty.
    if (static_cast<size_t>(slotIndex) >= skin->slots.size()) skin->slots.resize(static_cast<size_t>(slotIndex) + 1);
    for (SkSkinEntry& entry : skin->slots[static_cast<size_t>(slotIndex)]) {
        if (entry.name == name) {
            // Setting the attachment an entry already holds must not free it, since the entry goes
            // on pointing to it.
            if (entry.attachment != attachment) SkDelete(entry.attachment);
            entry.attachment = attachment;
            return;
        }
    }
    skin->slots[static_cast<size_t>(slotIndex)].push_back(SkSkinEntry{SkString(name), attachment});
}

void SkSkin_Dispose(SkSkin* skin) {
    if (skin == nullptr) return;
    for (auto& slot : skin->slots) {
        for (SkSkinEntry& entry : slot) SkDelete(entry.attachment);
    }
    SkDelete(skin);
}

namespace {

// The first of several entries with one name wins; a null name finds nothing.
template <typename T>
T* FindNamed(const SkVector<T*>& list, const char* name) {
    if (name == nullptr) return nullptr;
    for (T* each : list) {
        if (each->name == name) return each;
    }
    return nullptr;
}

} // namespace

SkBoneData* SkSkeletonData_FindBone(const SkSkeletonData* data, const char* name) { return FindNamed(data->bones, name); }
SkSlotData* SkSkeletonData_FindSlot(const SkSkeletonData* data, const char* name) { return FindNamed(data->slots, name); }
SkSkin* SkSkeletonData_FindSkin(const SkSkeletonData* data, const char* name) { return FindNamed(data->skins, name); }
SkEventData* SkSkeletonData_FindEvent(const SkSkeletonData* data, const char* name) { return FindNamed(data->events, name); }
SkAnimation* SkSkeletonData_FindAnimation(const SkSkeletonData* data, const char* name) {
    return FindNamed(data->animations, name);
}

// Bones have no loop of their own because they live by value in boneStore and go with the data.
// The default skin needs none either: it is freed as a member of skins, and a second call would
// free it twice.
void SkSkeletonData_Dispose(SkSkeletonData* data) {
    if (data == nullptr) return;
    for (SkAnimation* animation : data->animations) SkAnimation_Dispose(animation);
    for (SkSkin* skin : data->skins) SkSkin_Dispose(skin);
    for (SkSlotData* slot : data->slots) SkDelete(slot);
    for (SkEventData* event : data->events) SkDelete(event);
    for (auto* ik : data->ikConstraints) SkDelete(ik);
    for (auto* transform : data->transformConstraints) SkDelete(transform);
    for (auto* path : data->pathConstraints) SkDelete(path);
    SkDelete(data);
}
