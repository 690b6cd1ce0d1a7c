#pragma once

#include "foundation/containers/list.h"

class CInstance;

// Instances whose place in the room or object lists changes during a phase of the step wait on
// these lists until the phase ends, when the main loop applies the change and empties the list.
// Until then the instances are not where their flags say: code that walks the instances of an
// object looks here as well. Each list is made on first use.

// Instances activated or deactivated this phase; each at most once.
List<CInstance*>& Run_PendingActivations();
// Instances changing their object this phase (flag 0x40000 set while listed).
List<CInstance*>& Run_PendingObjectChanges();

// Instances whose depth changed this phase: the room places them again by depth.
List<CInstance*>& Run_PendingDepthChanges();

// Takes an instance off the pending lists; an instance that is being freed calls it.
void Run_ForgetInstance(CInstance* instance);

// What the end of a phase applies: each listed activation moves between the room's lists when its
// flag says so, each change of object joins its new object's lists, and each list empties.
void Run_ApplyPendingActivations();
void Run_ApplyPendingObjectChanges();
// Every listed instance that is not deactivated leaves the room's active list, then each comes
// back by its depth, behind the instances of equal depth; the list empties. (Packages with layers
// move instances between layers instead, when layers come.)
void Run_ApplyDepthChanges();
// Empties the object-change and depth lists (start-up), clearing the object-change flag.
void Run_ClearPendingLists();
