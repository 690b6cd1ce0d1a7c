#pragma once

#include <cstdint>

class CInstance;
class CObject;

// The collision tree: the engine-wide R-tree of the current room's instance boxes, behind the
// collision-event pass and the collision queries. An instance is a member when its object is
// always-on (0x10) and either every instance is wanted (a query over all instances asked), its
// object takes part in collision events or has been queried, or the instance is solid. Entries
// are brought up to date lazily: the instance setters put an instance on the dirty list, and the
// pass and every query process that list before they search.

// Deletes the tree, makes a new empty one and empties the dirty and collision-event lists; the
// all-instances mode ends with it (a room ends, the game ends).
void CollisionTree_Reset();
// An instance enters the room: its box is computed (which places a member in the tree) and an
// instance of an object with collision events is enrolled for the next pass.
void CollisionTree_Insert(CInstance* instance);
// The instance's box or membership may have changed.
void CollisionTree_MarkDirty(CInstance* instance);
// An instance's box was recomputed; `oldBox` is where it stood (left, top, right, bottom).
void CollisionTree_Update(CInstance* instance, const float oldBox[4]);
// The instance leaves the tree and both lists.
void CollisionTree_Remove(CInstance* instance);
// Brings every dirty entry up to date.
void CollisionTree_ProcessDirty();
// A new tree filled from the current room; `clearQueryMarks` first forgets which objects were
// queried.
void CollisionTree_Rebuild(bool clearQueryMarks);
// Deletes the tree without touching the instances' marks: the room is about to drop many
// instances at once and will rebuild afterwards. Whether the tree held any entry.
bool CollisionTree_Delete();
// Whether a rebuild would leave this instance of the current room (active or inactive) exactly as
// it is and take it into neither the tree nor its lists, the all-instances mode aside: the room's
// clean-up asks it of each instance it keeps while it looks for the destroyed ones. False where
// the answer would take more than a glance.
bool CollisionTree_RebuildPasses(const CInstance* instance);
// The rebuild after the room dropped many instances at once, `held` saying whether the deleted
// tree held any entry and `roomPasses` whether every instance the room kept passes
// (CollisionTree_RebuildPasses). When the tree held none and no instance of the room would enter
// the new tree or its lists, the new tree stays empty and only what the rebuild does to each
// instance's marks and box is done, leaving alone a box the rebuild would compute exactly as it
// stands (nothing at all when the room passes); otherwise CollisionTree_Rebuild(false).
void CollisionTree_RebuildAfterRemovals(bool held, bool roomPasses);
// How a collision query over a target searches: 1 the tree (made ready for the target), 2 a walk
// over the target's instances, -1 nothing can match. `object` receives the target's object record
// or null.
int32_t CollisionTree_PrepareQuery(int32_t target, CObject** object);
// Whether a tree has been made since the last reset of the engine's state.
bool CollisionTree_Exists();
// Whether the tree holds every instance, not only those of colliding objects.
bool CollisionTree_AllInstancesMode();
// Whether the instance belongs in the tree (whether it is in it is flag 0x8000).
bool CollisionTree_IsMember(const CInstance* instance);
// The instance is tested as the first member of a pair in the next pass (objects with collision
// events only).
void CollisionTree_EnrolForEvents(CInstance* instance);
