/*
 * Ties a sprite's nine-slice settings to the collector: the constructor enters the proxy as a
 * global root, Mark passes the marking on to the settings, and Detach ends the arrangement.
 */
#include "assets/sprites/sprite_gc_proxy.h"

#include "assets/sprites/nine_slice.h"
#include "assets/sprites/sprite.h"
#include "script/gc/collector.h"
#include "script/gc/object_container.h"

Sprite_GCProxy::Sprite_GCProxy(CSprite* sprite) : CVObjectBase(0, KIND_UNSET), m_sprite(sprite) {
    GC_EnterNewObject(this, OBJECT_KIND_CONTAINER);
    GC_AddGlobalRoot(this);
}

bool Sprite_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount) {
    if (!CVObjectBase::Mark(bitmap, bitCount)) return false;
    // Detach clears the sprite, so a mark that comes later must cope with null.
    if (m_sprite != nullptr && m_sprite->m_nineSlice != nullptr) m_sprite->m_nineSlice->QueueMark(false);
    return true;
}

void Sprite_GCProxy::Free(bool keepMap) {
    FreeMembers(keepMap, nullptr);
    delete this;
}

void Sprite_GCProxy::FreeOnGCThread(bool keepMap, DeferredReleaseList* list) {
    FreeMembers(keepMap, list);
    delete this;
}

void Sprite_GCProxy::Detach() {
    m_sprite = nullptr;
    GC_RemoveGlobalRoot(this);
}
