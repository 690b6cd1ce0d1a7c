#pragma once

#include <cstdint>

#include "objects/instances/instance_alarms.h"

// Fields the frame's walks read of every instance, kept beside the instance record in columns
// indexed by a slot each instance takes when it is made and gives back when it is freed. A walk
// that meets a room's instances in creation order reads the columns in order, a few bytes an
// instance, where the record's own fields would cost one more cache line an instance (at a
// hundred thousand instances, a line from memory each).
//
// What moves here, a column a field: the first walk's previous position and image step (xprevious,
// yprevious, image index, image speed) and the alarms (which the alarm pass reads one at a time).
// What stays in the record: position, speeds, flags, object and sprite lie on the record's first
// hot line, which every walk reads anyway, and the interpreter reads and writes those float
// fields at their place in the record (instance_fields.h); the fields here it reaches through
// their accessors.
//
// Slots are handed out lowest free first, so that instances made together (a room's) lie
// together in the columns, in the order of their making, as the walks meet them. An instance
// keeps its slot for its life whichever room holds it (or none), so nothing is renumbered when it
// moves. The columns are made of blocks of kInstanceHotBlockSlots slots that never move once made:
// an entry's address holds for the instance's life, so the instance keeps a pointer to it. The
// destructor may read its own entries on the collector's thread while the main thread makes
// blocks for new instances. Only the main thread takes slots and writes the columns; a slot is
// given back (on either thread, under a lock) only after its instance's last read, so it is never
// shared.

// The columns of a block, in this order, each kInstanceHotBlockSlots entries of 4 bytes: floats,
// then the alarms' int32 timers.
enum InstanceHotColumn : int32_t {
    HOT_XPREVIOUS,
    HOT_YPREVIOUS,
    HOT_IMAGE_INDEX,
    HOT_IMAGE_SPEED,
    HOT_ALARM_0,
    HOT_COLUMN_COUNT = HOT_ALARM_0 + INSTANCE_ALARM_COUNT
};

constexpr int32_t kInstanceHotBlockBits = 12;
constexpr int32_t kInstanceHotBlockSlots = 1 << kInstanceHotBlockBits;
constexpr intptr_t kInstanceHotColumnBytes = intptr_t{kInstanceHotBlockSlots} * 4;
// From one column to the next: a cache line more than a column, so that one slot's entries in
// the sixteen columns fall in different sets of the data cache. Columns a power of two apart would
// all compete for the same set: a save, a load or a new slot, which touch every column of an
// instance, would evict their own lines.
constexpr intptr_t kInstanceHotColumnStride = kInstanceHotColumnBytes + 64;
// Blocks the table can hold: 2^26 slots, more instances than their 512-byte records could fill
// the memory of any machine the engine runs on with.
constexpr int32_t kInstanceHotMaxBlocks = 1 << 14;

// An instance's entry is its place in the first column of its block: the same place in every
// other column lies a whole number of column strides further on, so a field is one load at a
// constant distance from the entry.
constexpr intptr_t InstanceHot_ColumnOffset(int32_t column) { return column * kInstanceHotColumnStride; }
template <typename T>
inline T& InstanceHot_AtOffset(float* entry, intptr_t offset) {
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(entry) + offset);
}
template <typename T>
inline T& InstanceHot_At(float* entry, int32_t column) {
    return InstanceHot_AtOffset<T>(entry, InstanceHot_ColumnOffset(column));
}
inline int32_t& InstanceHot_Alarm(float* entry, int32_t alarm) {
    return InstanceHot_At<int32_t>(entry, HOT_ALARM_0 + alarm);
}

// The lowest free slot (its number in `slot`) and its entry, every column of the slot at its
// defaults (no previous position, image 0 at speed 1, every alarm unset, -1). Main thread
// only. Throws std::bad_alloc when no block can be made, as the record's own allocation does.
float* InstanceHot_TakeSlot(int32_t* slot);
// The slot is free again, for the next instance made; any thread.
void InstanceHot_GiveBack(int32_t slot);
// Slots taken and not given back.
int32_t InstanceHot_SlotsInUse();

// The store starts again once every instance is gone (the package went and the collector freed the
// last of its objects). While some instance still holds a slot, nothing is freed: its entries
// stay where it reads them.
void InstanceHot_ResetState();
