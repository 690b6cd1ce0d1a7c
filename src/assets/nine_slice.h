#pragma once

#include <cstdint>

#include "script/gc/object_base.h"

// Nine-slice settings of a sprite: four insets that keep their size when the sprite is drawn
// stretched, and how each side and the centre fill the rest. A script-visible object: the
// collector frees it once neither a sprite (through its proxy) nor a script holds it. Its script
// properties come with the nine-slice built-ins; the package's settings are kept here until then.
class CNineSliceData final : public CVObjectBase {
public:
    CNineSliceData();

    void Free(bool keepMap) override;
    void FreeOnGCThread(bool keepMap, DeferredReleaseList* list) override;

    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_right = 0;
    int32_t m_bottom = 0;
    bool m_enabled = false;
    int32_t m_tileModes[5] = {}; // left, top, right and bottom sides, centre: 0 stretch .. 4 hidden
    bool m_meshDirty = true;
};
