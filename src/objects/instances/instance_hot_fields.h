#pragma once

#include <cstdint>

#include "objects/instances/instance_alarms.h"

// Fields the frame's walks read of every instance, kept beside the instance record in columns
// indexed by a slot each instance takes when it is made and gives back when it is freed. A walk
// that meets a room's instances in creation order reads the columns in order, a few bytes an
// instance, where the record's own fields would cost one more cache line an instance (at a
// hundred thousand instances, a line from memory each).
//
// What moves here: the first walk's previous position and image step (xprevious, yprevious, image
// index, image speed, side by side in one column) and the alarms (a column each, which the alarm
// pass reads one at a time). What stays in the record: position, speeds, flags, object and sprite
// lie on the record's first hot line, which every walk reads anyway, and the interpreter reads
// and writes those float fields at their place in the record (instance_fields.h); the fields here
// it reaches through their accessors.
//
// Slots are handed out lowest free first, so that instances made together (a room's) lie
// together in the columns, in the order of their making, as the walks meet them. An instance
// keeps its slot for its life whichever room holds it (or none), so nothing is renumbered when it
// moves. The columns are made of blocks that never move once made: an entry's address holds for
// the instance's life, so the instance keeps a pointer to its first-walk entry, and the block
// (aligned to its size) is found from that pointer, its alarms with it. The destructor may read
// its own entries on the collector's thread while the main thread makes blocks for new instances.
// Only the main thread takes slots and writes the columns; a slot is given back (on either thread,
// under a lock) only after its instance's last read, so it is never shared.

// The first walk's fields of one instance.
struct InstanceWalkFields {
    float xprevious;
    float yprevious;
    float imageindex;
    float imagespeed;
};

constexpr int32_t kInstanceHotBlockBits = 12;
constexpr int32_t kInstanceHotBlockSlots = 1 << kInstanceHotBlockBits;
constexpr uintptr_t kInstanceHotBlockBytes = uintptr_t{1} << 18;
// Blocks the table can hold: 2^26 slots, more instances than their 512-byte records could fill
// the memory of any machine the engine runs on with.
constexpr int32_t kInstanceHotMaxBlocks = 1 << 14;

// One block of the columns: the entries of kInstanceHotBlockSlots consecutive slots.
struct alignas(kInstanceHotBlockBytes) InstanceHotBlock {
    InstanceWalkFields walk[kInstanceHotBlockSlots];
    int32_t alarms[INSTANCE_ALARM_COUNT][kInstanceHotBlockSlots];
};
static_assert(sizeof(InstanceHotBlock) == kInstanceHotBlockBytes, "a block fills its alignment");

// An instance's alarm, found from its first-walk entry.
inline int32_t& InstanceHot_Alarm(InstanceWalkFields* entry, int32_t alarm) {
    auto* block = reinterpret_cast<InstanceHotBlock*>(reinterpret_cast<uintptr_t>(entry) & ~(kInstanceHotBlockBytes - 1));
    return block->alarms[alarm][entry - block->walk];
}

// The lowest free slot (its number in `slot`) and its first-walk entry, every entry of the slot
// at its defaults (no previous position, image 0 at speed 1, every alarm unset, -1). Main thread
// only. Throws std::bad_alloc when no block can be made, as the record's own allocation does.
InstanceWalkFields* InstanceHot_TakeSlot(int32_t* slot);
// The slot is free again, for the next instance made; any thread.
void InstanceHot_GiveBack(int32_t slot);
// Slots taken and not given back.
int32_t InstanceHot_SlotsInUse();

// The store starts again once every instance is gone (the package went and the collector freed the
// last of its objects). While some instance still holds a slot, nothing is freed: its entries
// stay where it reads them.
void InstanceHot_ResetState();
