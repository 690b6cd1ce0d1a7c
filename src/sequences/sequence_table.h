#pragma once

#include <cstdint>
#include <vector>

#include "foundation/containers/probe_hash_map.h"

class CRoom;
class CSequence;
class CSequenceInstance;
class CSequenceBaseTrack;

using TrackIdMap = CProbeHashMap<int32_t, CSequenceBaseTrack*, IntKeyTraits>;

// The sequence and sequence-instance tables, and the map from track number to track. As in the
// curve table, an object's index is its slot, slots are reused lowest-first, the slot arrays only
// grow (doubling from 1) and every listed object is a root of the collector until it leaves.
struct CSequenceManager {
    std::vector<CSequence*> sequences; // one entry per slot (the capacity); null is free
    int32_t sequenceCount = 0;
    std::vector<CSequenceInstance*> instances;
    int32_t instanceCount = 0;
    // Every live track under its number; the link tags are resolved through it.
    TrackIdMap trackIdMap{128};

    // A new empty sequence in the first free slot; null only when no slot could be found.
    CSequence* CreateSequence();
    // Takes the sequence out of its slot and hands it to the collector; nothing for null or a
    // sequence no slot holds.
    void DestroySequence(CSequence* sequence);
    // Null below 0, at or above the capacity, or for a free slot.
    CSequence* GetSequence(int32_t index) const;
    // The lowest slot's sequence whose name equals the text byte for byte; null when none.
    CSequence* FindSequence(const char* name) const;
    bool Contains(const CSequence* sequence) const;

    // A new instance (sequence -1, head 0, forward, no states) in the first free slot.
    CSequenceInstance* CreateInstance();
    // The instances its instance keys made are destroyed and those they bound let go, its audio
    // stops, and it leaves its slot for the collector; nothing for null or an unlisted instance.
    void DestroyInstance(CSequenceInstance* instance);
    CSequenceInstance* GetInstance(int32_t index) const;

    // Runs the event method of the instance's sequence for the event: type 0 "event_create", 1
    // "event_destroy", 3 with subtype 0, 1, 2 "event_step", "event_step_begin", "event_step_end",
    // 12 "event_clean_up"; anything else nothing. The method runs unbound, with the instance as self.
    void RunInstanceEvent(CSequenceInstance* instance, int32_t type, int32_t subtype);
    // The same for every playing (neither paused nor finished) instance of the room's sequence
    // elements, in the room's order: the three step events, and type 7 with subtype 75
    // "event_async_system" or 76 "event_broadcast_message".
    void RunRoomEvent(CRoom* room, int32_t type, int32_t subtype);

    // Every sequence and then every instance handed to the collector; the slot arrays freed.
    void Clear();
    int32_t SequenceCapacity() const { return static_cast<int32_t>(sequences.size()); }
    int32_t InstanceCapacity() const { return static_cast<int32_t>(instances.size()); }
};

// Lookups by index and name (asset kind 11).
bool Sequence_Exists(int32_t index);
// The name, or null for no sequence or an unnamed one.
const char* Sequence_GetName(int32_t index);
// Whether a sequence fills the slot and the slot lies below the count (the loaded sequences fill
// the slots from 0 up).
bool Sequence_IsLoaded(int32_t index);
// The lowest slot whose sequence's name equals the text byte for byte; -1 when none.
int32_t Sequence_Find(const char* name);

// The object indices the sequence's instance tracks use, each once, in the order the walk meets
// them (through clip masks, nested sequences and sub-tracks): a memory-manager block the caller
// frees, with its count; null and 0 when there are none.
int32_t* Sequence_GetObjects(CSequence* sequence, int32_t* count);

// Binds the loaded sequences' event methods and their moment keys' functions to script functions.
bool Sequence_PrepareAll();
