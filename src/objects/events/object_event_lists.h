#pragma once

#include <cstdint>
#include <vector>

// For every event type and subtype, the indexes of the objects whose tables hold that event (own
// or inherited), in object-index order: the event passes walk these instead of asking every
// object. Beside them, the set of object pairs with a collision event between them. Both are
// built at game start and again after run-time changes to events or parents.

// Rebuilds every list, then the collision pairs (`CreateColPairs`).
void Object_BuildEventLists();
// Rebuilds the lists of one type for subtypes 0 to `lastSubtype`.
void Object_BuildEventList(int32_t type, int32_t lastSubtype);
// Sets the collision-participant flag on both objects of every collision event and, unless the
// package asks for the simple mode (feature bit 57 clear and no object uses physics), fills the
// pair set. Pairs accumulate across rebuilds within a game.
void CreateColPairs();
// Frees every list and empties the pair set (the package goes).
void Object_FreeEventLists();

// The objects of one (type, subtype): the array and its count; an empty list for anything out of
// range.
const int32_t* Object_EventList(int32_t type, int32_t subtype, int32_t* count);
// Whether a collision event joins the two objects (in either direction).
bool Object_HasCollisionPair(int32_t a, int32_t b);
int32_t Object_CollisionPairCount();
// The objects a collision event joins to that one (itself for a collision with itself), each
// once, in no particular order.
std::vector<int32_t> Object_CollisionPartners(int32_t objectIndex);
