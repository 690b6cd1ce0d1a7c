#pragma once

#include <cstdint>

#include "assets/skeleton/sk_memory.h"

// The set-up of a skeleton as the JSON export describes it: bones, slots, skins with their
// attachments, events, constraints and animations. It is shared by every skeleton made from it
// and owns everything it points to.

struct SkAttachment;
struct SkAnimation;

struct SkColor {
    float r = 1, g = 1, b = 1, a = 1;
};

// What a bone takes of its parent's world transform (the skeleton's own x, y and scale are
// always taken). With P the parent's world 2 x 2 matrix with the skeleton's scale S taken out:
// Normal: S P; OnlyTranslation: S; NoRotationOrReflection: S times the diagonal of the lengths
// of P's columns; NoScale: S times P's columns made unit length, the second turned to stand at
// 90 degrees to the first on the side it stood (reflection kept); NoScaleOrReflection: the same
// with the second column always 90 degrees counter-clockwise of the first.
enum class SkTransformMode : uint8_t { Normal, OnlyTranslation, NoRotationOrReflection, NoScale, NoScaleOrReflection };
enum class SkBlendMode : uint8_t { Normal = 0, Additive = 1, Multiply = 2, Screen = 3 };

struct SkBoneData {
    // What every pose reads first, side by side.
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    SkTransformMode transformMode = SkTransformMode::Normal;
    // Acts only while the skeleton's skin lists it (or a bone under it): see SkSkin.
    bool skinRequired = false;
    int32_t index = 0;
    SkBoneData* parent = nullptr;
    float length = 0;
    SkString name;
};

struct SkSlotData {
    int32_t index = 0;
    SkString name;
    SkBoneData* boneData = nullptr;
    SkColor color;
    SkColor darkColor{0, 0, 0, 1};
    bool hasDarkColor = false;
    SkString attachmentName; // empty: none
    SkBlendMode blendMode = SkBlendMode::Normal;
};

struct SkEventData {
    SkString name;
    int32_t intValue = 0;
    float floatValue = 0;
    SkString stringValue;
    SkString audioPath;
    float volume = 1, balance = 0;
};

// A constraint that requires a skin acts only while the skeleton's skin lists it (see SkSkin).
struct SkIkConstraintData {
    SkString name;
    int32_t order = 0;
    bool skinRequired = false;
    SkVector<SkBoneData*> bones; // one or two (parent, child)
    SkBoneData* target = nullptr;
    int32_t bendDirection = 1; // 1: the child bends counter-clockwise of its parent
    bool compress = false, stretch = false, uniform = false;
    float mix = 1, softness = 0;
};

struct SkTransformConstraintData {
    SkString name;
    int32_t order = 0;
    bool skinRequired = false;
    SkVector<SkBoneData*> bones;
    SkBoneData* target = nullptr;
    float rotateMix = 1, translateMix = 1, scaleMix = 1, shearMix = 1;
    float offsetRotation = 0, offsetX = 0, offsetY = 0, offsetScaleX = 0, offsetScaleY = 0, offsetShearY = 0;
    bool relative = false, local = false;
};

enum class SkPositionMode : uint8_t { Fixed, Percent };
enum class SkSpacingMode : uint8_t { Length, Fixed, Percent };
enum class SkRotateMode : uint8_t { Tangent, Chain, ChainScale };

struct SkPathConstraintData {
    SkString name;
    int32_t order = 0;
    bool skinRequired = false;
    SkVector<SkBoneData*> bones;
    SkSlotData* target = nullptr; // the slot whose path attachment the bones follow
    SkPositionMode positionMode = SkPositionMode::Percent;
    SkSpacingMode spacingMode = SkSpacingMode::Length;
    SkRotateMode rotateMode = SkRotateMode::Tangent;
    float offsetRotation = 0, position = 0, spacing = 0, rotateMix = 1, translateMix = 1;
};

struct SkSkinEntry {
    SkString name;
    SkAttachment* attachment = nullptr;
};

// Besides its attachments, a skin lists the bones and constraints that require a skin and act
// while it is the skeleton's: a listed bone makes its parents act too.
struct SkSkin {
    SkString name;
    // Per slot index, the attachments of that slot by name.
    SkVector<SkVector<SkSkinEntry>> slots;
    SkVector<SkBoneData*> bones;
    SkVector<SkIkConstraintData*> ikConstraints;
    SkVector<SkTransformConstraintData*> transformConstraints;
    SkVector<SkPathConstraintData*> pathConstraints;
};

// The attachment of that name for the slot; null when the skin has none.
SkAttachment* SkSkin_GetAttachment(const SkSkin* skin, int32_t slotIndex, const char* name);
// Adds or replaces; the skin owns the attachment from then on.
void SkSkin_SetAttachment(SkSkin* skin, int32_t slotIndex, const char* name, SkAttachment* attachment);
void SkSkin_Dispose(SkSkin* skin);

struct SkSkeletonData {
    SkString version, hash;
    float x = 0, y = 0, width = 0, height = 0;
    // The bones side by side, room for all of them made before the first is read so that the
    // pointers into them stay valid.
    SkVector<SkBoneData> boneStore;
    SkVector<SkBoneData*> bones; // parents before children
    SkVector<SkSlotData*> slots;
    SkVector<SkSkin*> skins;
    SkSkin* defaultSkin = nullptr; // also in skins
    SkVector<SkEventData*> events;
    SkVector<SkAnimation*> animations;
    SkVector<SkIkConstraintData*> ikConstraints;
    SkVector<SkTransformConstraintData*> transformConstraints;
    SkVector<SkPathConstraintData*> pathConstraints;
};

SkBoneData* SkSkeletonData_FindBone(const SkSkeletonData* data, const char* name);
SkSlotData* SkSkeletonData_FindSlot(const SkSkeletonData* data, const char* name);
SkSkin* SkSkeletonData_FindSkin(const SkSkeletonData* data, const char* name);
SkEventData* SkSkeletonData_FindEvent(const SkSkeletonData* data, const char* name);
SkAnimation* SkSkeletonData_FindAnimation(const SkSkeletonData* data, const char* name);
void SkSkeletonData_Dispose(SkSkeletonData* data);
