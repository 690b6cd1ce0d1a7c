#pragma once

#include <cstdint>

#include "assets/skeleton/attachments.h"
#include "assets/skeleton/skeleton_data.h"

// A posed skeleton: bones with their local values and world transforms, slots with their
// colours, attachments and deforms, the draw order and the constraints. World transforms follow
// the data's bone order (parents first); each constraint, in its order, then moves its bones and
// the world transforms of everything under them are computed again from their local values.

struct SkSkeleton;

struct SkBone {
    SkBoneData* data = nullptr;
    SkSkeleton* skeleton = nullptr;
    SkBone* parent = nullptr;
    // Local values, as animations leave them.
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    // Applied values: the local values the world transform was last made from.
    float ax = 0, ay = 0, arotation = 0, ascaleX = 1, ascaleY = 1, ashearX = 0, ashearY = 0;
    // World: x' = a x + b y + worldX, y' = c x + d y + worldY.
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
    // False while the bone requires a skin the skeleton's skin does not switch on: it is not
    // posed, nor are its slots drawn or its keys applied.
    bool active = true;
};

void SkBone_SetToSetupPose(SkBone* bone);
// From the local values.
void SkBone_UpdateWorldTransform(SkBone* bone);
void SkBone_UpdateWorldTransformWith(SkBone* bone, float x, float y, float rotation, float scaleX, float scaleY,
                                     float shearX, float shearY);
// The applied values that give the bone's present world transform (after a constraint moved it).
void SkBone_UpdateAppliedTransform(SkBone* bone);
// Turns the bone's world axes by radians (constraints that work in world space).
void SkBone_RotateWorld(SkBone* bone, float radians);
float SkBone_GetWorldRotationX(const SkBone* bone); // degrees
float SkBone_GetWorldRotationY(const SkBone* bone);
float SkBone_GetWorldScaleX(const SkBone* bone);
float SkBone_GetWorldScaleY(const SkBone* bone);
void SkBone_WorldToLocal(const SkBone* bone, float worldX, float worldY, float* localX, float* localY);
void SkBone_LocalToWorld(const SkBone* bone, float localX, float localY, float* worldX, float* worldY);
// The 2 x 2 matrix and origin the bone's local values are taken in (its parent's frame as its
// transform mode sees it; the skeleton's for the root).
void SkBone_ParentFrame(const SkBone* bone, float* pa, float* pb, float* pc, float* pd, float* px, float* py);

struct SkSlot {
    SkSlotData* data = nullptr;
    SkBone* bone = nullptr;
    SkColor color;
    SkColor darkColor{0, 0, 0, 1};
    bool hasDarkColor = false;
    SkAttachment* attachment = nullptr;
    SkVector<float> deform; // empty: none
};

void SkSlot_SetToSetupPose(SkSlot* slot);
// Setting another attachment drops the deform.
void SkSlot_SetAttachment(SkSlot* slot, SkAttachment* attachment);

// IK. One bone turns toward the target; compress (target nearer than its length) and stretch
// (farther) scale it by (distance / length - 1) mix + 1, both axes when uniform. Two bones bend
// at the elbow to the side of the bend direction; compress means nothing to them (they bend),
// stretch lengthens the parent along its x axis, which the child inherits, until the straight
// arm meets a target out of reach; softness (in the parent frame's units, ignored while
// stretching) eases the arm straight over the last softness before full reach and the first
// after it.
// A constraint acts while its target's bone acts and, when it requires a skin, while the
// skeleton's skin lists it (`active`).
struct SkIkConstraint {
    SkIkConstraintData* data = nullptr;
    SkVector<SkBone*> bones;
    SkBone* target = nullptr;
    int32_t bendDirection = 1;
    bool compress = false, stretch = false;
    float mix = 1, softness = 0;
    bool active = true;
};

struct SkTransformConstraint {
    SkTransformConstraintData* data = nullptr;
    SkVector<SkBone*> bones;
    SkBone* target = nullptr;
    float rotateMix = 1, translateMix = 1, scaleMix = 1, shearMix = 1;
    bool active = true;
};

struct SkPathConstraint {
    SkPathConstraintData* data = nullptr;
    SkVector<SkBone*> bones;
    SkSlot* target = nullptr;
    float position = 0, spacing = 0, rotateMix = 1, translateMix = 1;
    bool active = true;
};

// Where a time falls among keys: the key at or before it (-1: before the first), how far it has
// come toward the next (0 at and past the last) and whether there is a next (1) or not (0).
struct SkKeySpan {
    int32_t frame = -1;
    float fraction = 0;
    int32_t hasNext = 0;
};

enum class SkConstraintKind : uint8_t { Ik, Transform, Path };

// One step of the world transform after the bones: a constraint and the bones it moves, then
// the bones to be made again from their local values (in bone order).
struct SkConstraintStep {
    SkConstraintKind kind;
    void* constraint;
    SkVector<SkBone*> descendants;
    bool active = true; // the constraint's, kept beside it for the walk
};

struct SkSkeleton {
    SkSkeletonData* data = nullptr;
    // The bones live side by side in bone order (a pose walks them in turn); their number is
    // fixed when the skeleton is made, so the pointers into them stay valid.
    SkVector<SkBone> boneStore;
    SkVector<SkBone*> bones;
    SkVector<SkSlot*> slots;
    SkVector<SkSlot*> drawOrder;
    SkVector<SkIkConstraint*> ikConstraints;
    SkVector<SkTransformConstraint*> transformConstraints;
    SkVector<SkPathConstraint*> pathConstraints;
    SkVector<SkConstraintStep> steps; // in constraint order
    SkSkin* skin = nullptr;
    // Whether any bone or constraint requires a skin: without one every bone and step acts.
    bool skinRequirements = false;
    SkColor color;
    float x = 0, y = 0, scaleX = 1, scaleY = 1;
    // Kept for path constraints, grown only.
    SkVector<float> scratchWorld, scratchPositions, scratchSpaces, scratchLengths;
    // Kept for animations: where the time falls in each of their shared key times.
    SkVector<SkKeySpan> scratchSpans;
};

// Null when the data is null; bones, slots and constraints in the set-up pose, attachments of
// the default skin set. The data must outlive the skeleton.
SkSkeleton* SkSkeleton_Create(SkSkeletonData* data);
void SkSkeleton_Dispose(SkSkeleton* skeleton);
SkBone* SkSkeleton_GetRootBone(const SkSkeleton* skeleton);
void SkSkeleton_UpdateWorldTransform(SkSkeleton* skeleton);
void SkSkeleton_SetToSetupPose(SkSkeleton* skeleton);
void SkSkeleton_SetBonesToSetupPose(SkSkeleton* skeleton);
void SkSkeleton_SetSlotsToSetupPose(SkSkeleton* skeleton);
SkBone* SkSkeleton_FindBone(const SkSkeleton* skeleton, const char* name);
SkSlot* SkSkeleton_FindSlot(const SkSkeleton* skeleton, const char* name);
// By name; null or "" keeps no skin. False when no skin has the name. Slots showing an
// attachment of the old skin get the new skin's of the same name; without an old skin the
// set-up attachments the new skin holds are shown. The bones and constraints that require a skin
// act as the new skin lists them.
bool SkSkeleton_SetSkinByName(SkSkeleton* skeleton, const char* name);
void SkSkeleton_SetSkin(SkSkeleton* skeleton, SkSkin* skin);
// The skin's attachment, else the default skin's; null when neither has it.
SkAttachment* SkSkeleton_GetAttachment(const SkSkeleton* skeleton, int32_t slotIndex, const char* name);
// Sets the named attachment on the named slot (null or "" clears it); false when either is
// unknown.
bool SkSkeleton_SetAttachment(SkSkeleton* skeleton, const char* slotName, const char* attachmentName);
SkIkConstraint* SkSkeleton_FindIkConstraint(const SkSkeleton* skeleton, const char* name);
SkTransformConstraint* SkSkeleton_FindTransformConstraint(const SkSkeleton* skeleton, const char* name);
SkPathConstraint* SkSkeleton_FindPathConstraint(const SkSkeleton* skeleton, const char* name);

// Constraint solvers, called by the world transform in their order.
void SkIkConstraint_Apply(SkIkConstraint* constraint);
void SkTransformConstraint_Apply(SkTransformConstraint* constraint);
void SkPathConstraint_Apply(SkPathConstraint* constraint, SkSkeleton* skeleton);

// Transform constraints, world form: each bone turns by rotate mix of the angle between its x
// axis and the target's (plus the offset), moves toward the target's offset point, scales its
// axes toward the target's lengths and shears its y axis toward the target's; relative: the
// target's rotation, position, scale - 1 and shear are added, by their mixes. Local form: the
// same on the local values.
