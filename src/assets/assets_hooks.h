#pragma once

#include <cstdint>

struct CDeviceTexture;
class CNineSliceData;
class CSprite;
struct SkSkeletonData;

// What the graphics floor installs into the asset floor (src/graphics/graphics_hooks.cpp): its say
// before a device texture is freed, which takes the texture out of everything the device still
// binds it to, and refuses (false) while it is a render target being drawn into.
using DeviceTextureFreeCheck = bool (*)(CDeviceTexture* texture);

// What the sequences floor installs (src/sequences/sequences_hooks.cpp): the reader of the
// sequence block a sprite's entry points at (`block`, an image offset inside the SPRT chunk whose
// body is `body`, `length` bytes), which gives the sprite its own sequence. False on damage,
// reported. Without it the block is not read and the sprite has no sequence.
using SpriteSequenceReader = bool (*)(CSprite* sprite, const uint8_t* body, uint32_t length, uint32_t block,
                                      int32_t index);

// What the objects floor installs (src/objects/skeleton/skeleton_instance.cpp): told before a skeleton
// sprite's data is freed, it lets go of every skeleton state bound to it.
using SkeletonDataGoing = void (*)(const SkSkeletonData* data);

// What the objects floor installs (src/objects/collision/bounding_box.cpp): told after nine-slice
// settings changed what instance boxes are made from, it marks out of date the boxes of the
// current room's instances that collide with the sprite (`sprite`), or with a sprite holding the
// settings (`settings`). Without it nothing is marked.
struct NineSliceBoxMarking {
    void (*sprite)(int32_t sprite);
    void (*settings)(const CNineSliceData* settings);
};

struct AssetsHooks {
    DeviceTextureFreeCheck beforeTextureFree = nullptr;
    SpriteSequenceReader readSpriteSequence = nullptr;
    SkeletonDataGoing skeletonDataGoing = nullptr;
    const NineSliceBoxMarking* nineSliceBoxes = nullptr;
};

const AssetsHooks& AssetsHooks_Get();
void AssetsHooks_SetTextureFreeCheck(DeviceTextureFreeCheck check);
void AssetsHooks_SetSpriteSequenceReader(SpriteSequenceReader reader);
void AssetsHooks_SetSkeletonDataGoing(SkeletonDataGoing going);
void AssetsHooks_SetNineSliceBoxMarking(const NineSliceBoxMarking* marking);
void AssetsHooks_Reset();
