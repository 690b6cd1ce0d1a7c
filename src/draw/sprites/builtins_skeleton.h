#pragma once

#include "script/builtins/builtin_functions.h"

// The skeleton built-ins: the calling instance's skeleton state (objects/skeleton/skeleton_instance.h) for most,
// a named skeleton sprite for the lists and the draws (skeleton_draw.h). Without a state a row
// answers its preset (-1 mostly, 0 or a string holding no text where it says so) and does nothing.
// A call with fewer arguments than its row reads is the error "NAME() - wrong number of arguments",
// whatever count the row was registered with. The graphics registrar registers them in their
// places, the two skeleton blend-mode switches among them.
BuiltinRoutine F_SkeletonAnimationSet;
BuiltinRoutine F_SkeletonAnimationGet;
BuiltinRoutine F_SkeletonAnimationMix;
BuiltinRoutine F_SkeletonAnimationSetExt;
BuiltinRoutine F_SkeletonAnimationGetExt;
BuiltinRoutine F_SkeletonAnimationGetDuration;
BuiltinRoutine F_SkeletonAnimationGetFrames;
BuiltinRoutine F_SkeletonAnimationClear;
BuiltinRoutine F_SkeletonSkinSet;
BuiltinRoutine F_SkeletonSkinGet;
BuiltinRoutine F_SkeletonAttachmentSet;
BuiltinRoutine F_SkeletonAttachmentGet;
BuiltinRoutine F_SkeletonAttachmentCreate;
BuiltinRoutine F_SkeletonAttachmentCreateColour;
BuiltinRoutine F_SkeletonCollisionDrawSet;
BuiltinRoutine F_SkeletonBoneDataGet;
BuiltinRoutine F_SkeletonBoneDataSet;
BuiltinRoutine F_SkeletonBoneStateGet;
BuiltinRoutine F_SkeletonBoneStateSet;
BuiltinRoutine F_DrawSkeleton;
BuiltinRoutine F_DrawSkeletonTime;
BuiltinRoutine F_DrawSkeletonInstance;
BuiltinRoutine F_DrawSkeletonCollision;
BuiltinRoutine F_SkeletonAnimationList;
BuiltinRoutine F_SkeletonSkinList;
BuiltinRoutine F_SkeletonBoneList;
BuiltinRoutine F_SkeletonSlotList;
BuiltinRoutine F_SkeletonSlotData;
BuiltinRoutine F_SkeletonSlotDataInstance;
BuiltinRoutine F_SkeletonSlotColourSet;
BuiltinRoutine F_SkeletonSlotColourGet;
BuiltinRoutine F_SkeletonSlotAlphaGet;
BuiltinRoutine F_SkeletonAnimationGetFrame;
BuiltinRoutine F_SkeletonAnimationSetFrame;
BuiltinRoutine F_SkeletonAnimationGetEventFrames;
BuiltinRoutine F_SkeletonGetMinMax;
BuiltinRoutine F_SkeletonGetNumBounds;
BuiltinRoutine F_SkeletonGetBounds;
BuiltinRoutine F_SkeletonFindSlot;
