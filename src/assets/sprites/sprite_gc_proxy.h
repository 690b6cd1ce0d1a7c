#pragma once

#include "script/gc/object_base.h"

class CSprite;

// What keeps a sprite's script-visible objects alive: a global root of the collector while its
// sprite has nine-slice settings, whose marking reaches them.
class Sprite_GCProxy final : public CVObjectBase {
public:
    explicit Sprite_GCProxy(CSprite* sprite);

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeOnGCThread(bool keepMap, DeferredReleaseList* list) override;

    // The sprite lets go: the proxy forgets it and leaves the roots, for the collector to free.
    void Detach();

    CSprite* m_sprite;
};
