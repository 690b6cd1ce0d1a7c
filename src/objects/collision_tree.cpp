/*
 * Every hook has an empty body, and the mode query always answers false.
 */
#include "objects/collision_tree.h"

void CollisionTree_MarkDirty(CInstance*) {}
void CollisionTree_Remove(CInstance*) {}
bool CollisionTree_AllInstancesMode() { return false; }
void CollisionTree_Update(CInstance*, const float*) {}
