#pragma once

#include <cstdint>
#include <vector>

#include "script/gc/object_base.h"

// How a side or the centre of a nine-slice sprite fills its part of the drawn size. Any other
// value draws as `NINE_SLICE_ONCE`.
enum NineSliceTileMode : int32_t {
    NINE_SLICE_STRETCH = 0,
    NINE_SLICE_REPEAT = 1,
    NINE_SLICE_MIRROR = 2,
    NINE_SLICE_ONCE = 3,
    NINE_SLICE_HIDDEN = 4,
};

constexpr int32_t kNineSliceModeCount = 5;

// The geometry of a nine-slice sprite with tiled parts, built for one drawn size, frame and sprite
// and replayed at any position, angle, colour and alpha. Positions are relative to the frame's
// top-left with the size's signs applied; texture coordinates are the page's.
struct NineSliceMesh {
    struct Vertex {
        float x, y, u, v;
    };
    float targetWidth = 0.0f;
    float targetHeight = 0.0f;
    int32_t spriteIndex = -1;
    int32_t frame = -1;
    int32_t texture = -1; // the page the mesh was built over
    // The sprite's origin scaled to the drawn size, signs applied.
    float originX = 0.0f;
    float originY = 0.0f;
    std::vector<Vertex> vertices; // triangles: a multiple of three
    int32_t builds = 0;           // how often it was built, for tests and measurements
};

// Nine-slice settings of a sprite: four insets that keep their size when the sprite is drawn
// stretched, and how each side and the centre fill the rest. A script-visible object of class
// "NineSlice": the collector frees it once neither a sprite (through its proxy) nor a script holds
// it. The mesh is rebuilt on the first draw after the insets or modes change (`m_meshDirty`).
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
    int32_t m_tileModes[kNineSliceModeCount] = {}; // left, top, right and bottom sides, centre
    bool m_meshDirty = true;
    NineSliceMesh m_mesh;
};

// Gives the object its script class and properties ("left", "top", "right", "bottom", "enabled",
// "tilemode"); the constructor calls it.
void NineSlice_SetupScriptClass(CNineSliceData* data);

class CSprite;

// The sprite's settings; a sprite without any gets new default ones attached first.
CNineSliceData* NineSlice_ForSprite(CSprite* sprite);

// Settings attached to or detached from the sprite, or changed where a box reads them: the boxes
// of the instances that collide with that sprite, or with any sprite holding the settings, are
// made again before their next use (by the objects floor's marking, once installed).
void NineSlice_SpriteBoxesChanged(int32_t sprite);
void NineSlice_SettingsBoxesChanged(const CNineSliceData* settings);
