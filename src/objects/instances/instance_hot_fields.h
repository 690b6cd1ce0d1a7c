#pragma once

#include <cstdint>

#include "objects/instances/instance_alarms.h"

// Fields the frame's walks read of every instance, kept beside the instance record in columns,
// one array a field, indexed by a slot each instance takes when it is made and gives back when it
// is freed. A walk that meets a room's instances in creation order reads a column in order, four
// bytes an instance, where the record's own field would cost one more cache line an instance
// (at a hundred thousand instances, a line from memory each).
//
// What stays in the record: position, speeds, flags, object and sprite lie on the record's first
// hot line, which every walk reads anyway, and the interpreter reads and writes the float fields
// at their place in the record (instance_fields.h). Only what a walk would fetch a second line for
// moves here: the alarms.
//
// Slots are handed out lowest free first, so that instances made together (a room's) lie
// together in the columns, in the order of their making, as the walks meet them. An instance
// keeps its slot for its life whichever room holds it (or none), so nothing is renumbered when it
// moves. The columns are made of blocks that never move once made, in a table that never grows:
// a column entry's address holds for the instance's life, and the destructor may read its own
// entries on the collector's thread while the main thread makes blocks for new instances. Only
// the main thread takes slots and writes the columns; a slot is given back (on either thread,
// under a lock) only after its instance's last read, so it is never shared.

constexpr int32_t kInstanceHotBlockBits = 12;
constexpr int32_t kInstanceHotBlockSlots = 1 << kInstanceHotBlockBits;
// Blocks the table can hold: 2^26 slots, more instances than their 512-byte records could fill
// the memory of any machine the engine runs on with.
constexpr int32_t kInstanceHotMaxBlocks = 1 << 14;

// One block of the columns: the entries of kInstanceHotBlockSlots consecutive slots.
struct InstanceHotBlock {
    int32_t alarms[INSTANCE_ALARM_COUNT][kInstanceHotBlockSlots];
};

// The block table, kInstanceHotMaxBlocks entries (null past the blocks made), or null before the
// first slot was taken. It stays where it is until the store is reset, which no walk outlives: a
// walk may read it once and keep it.
InstanceHotBlock* const* InstanceHot_Blocks();

inline int32_t& InstanceHot_Alarm(InstanceHotBlock* const* blocks, int32_t slot, int32_t alarm) {
    return blocks[slot >> kInstanceHotBlockBits]->alarms[alarm][slot & (kInstanceHotBlockSlots - 1)];
}

// The lowest free slot, its entries at their defaults (every alarm unset, -1). Main thread only.
// Throws std::bad_alloc when no block can be made, as the record's own allocation does.
int32_t InstanceHot_TakeSlot();
// The slot is free again, for the next instance made; any thread.
void InstanceHot_GiveBack(int32_t slot);
// Slots taken and not given back.
int32_t InstanceHot_SlotsInUse();

// The store starts again once every instance is gone (the package went and the collector freed the
// last of its objects). While some instance still holds a slot, nothing is freed: its entries
// stay where it reads them.
void InstanceHot_ResetState();
