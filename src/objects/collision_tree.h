#pragma once

class CInstance;

// The engine-wide tree of the current room's instance boxes. The instance setters tell it when a
// box may have moved or an instance leaves; until the tree itself is built these do nothing, so
// that every caller already stands where the tree will need it.
void CollisionTree_MarkDirty(CInstance* instance);
void CollisionTree_Remove(CInstance* instance);
// Whether the tree holds every instance, not only those of colliding objects.
bool CollisionTree_AllInstancesMode();
// An instance's box was recomputed; `oldBox` is where it stood (left, top, right, bottom).
void CollisionTree_Update(CInstance* instance, const float oldBox[4]);
