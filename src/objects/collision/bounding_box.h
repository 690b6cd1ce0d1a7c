#pragma once

#include <cstdint>

#include "assets/sprites/sprite_pose.h"

class CInstance;
class CNineSliceData;
class CSprite;

// Whether the game asks for the legacy edge rules: boxes snapped to whole pixels with inclusive
// right and bottom edges, and a margin of 1 in the tests; without them boxes stay fractional and
// two boxes that only share an edge do not meet. The game's options set it as they are read.
bool Collision_LegacyMode();
void Collision_SetLegacyMode(bool legacy);
// The margin of the box tests: 1 with the legacy rules, else a hair below 0.
float Collision_Margin();

// Whole numbers as the tests take them: the nearest, halves to even.
float Collision_Round(float value);

// The sprite an instance collides with: its mask when it has one, else its sprite. Null when the
// sprite table holds neither.
CSprite* Instance_ShapeSprite(const CInstance* instance);

// Recomputes the instance's box from its shape sprite, scales and angle, clears the out-of-date
// flag and records whether the sprite is precise; with `notifyTree` the collision tree learns the
// old box. Without a shape sprite the box is the instance's position.
void Compute_BoundingBox(CInstance* instance, bool notifyTree);
// Brings the box up to date when it is marked out of date.
void Instance_UpdateBoundingBox(CInstance* instance);

// With a skeleton state, the box of the posed skeleton's bounding polygons (each side a whole
// number) becomes the instance's box, up to date and precise; the instance is the current
// skeleton-collision instance while it is posed. False, the box untouched, without a state or
// without a polygon.
bool Instance_PoseSkeletonBox(CInstance* instance);
// Where every test of one instance against a shape starts: the posed skeleton box, else the box
// brought up to date; the shape sprite when the instance still lives and the sprite has frames,
// null (no collision) otherwise.
CSprite* Instance_CollisionStart(CInstance* instance);

// Whether two instances meet: boxes first, then rotated rectangles, then masks when either sprite
// is precise. With `updateBoxes` out-of-date boxes are recomputed first. An instance with a
// skeleton state and no mask is tested by its posed skeleton (`Collision_SkeletonPair`).
bool Collision_Instance(CInstance* a, CInstance* b, bool updateBoxes);
// `a` has a skeleton state: both start as a shape test does, then boxes (b's right and bottom
// edges with a margin of 1 in either mode); with `precise`, when the sprite of either is precise,
// a's bounding polygons against b's (b has a skeleton state) or against b's shape sprite's mask.
bool Collision_SkeletonPair(CInstance* a, CInstance* b, bool precise);

// Where the instance places its shape sprite for a mask test against a point, rectangle, ellipse
// or line: its frame, box, scales and angle, its position rounded to whole pixels.
SpritePose Instance_MaskPose(const CInstance* instance);

// A sprite's offset, box, frames or mask changed, or the sprite went: every instance of the
// current room, active or deactivated, whose sprite or mask it is gets its box recomputed before
// its next use.
void Instances_SpriteChanged(int32_t sprite);
// Nine-slice settings changed where a box reads them: every instance of the current room, active
// or deactivated, whose shape sprite holds them gets its box recomputed before its next use.
void Instances_NineSliceChanged(const CNineSliceData* settings);
// Gives the asset floor the two markings above for its nine-slice settings.
void Collision_InstallHooks();
