#pragma once

#include <cstddef>
#include <cstdint>

class CVObjectBase;

// Instances, their object types, rooms and events live on a higher floor (src/objects/,
// src/rooms/). The interpreter reaches them only through this table of operations, which the
// objects floor installs at start-up; until then every target names nothing and every name is
// "<undefined>", as in a game without objects. Reading an instance's own variables needs none of
// it: built-in variables go through their getters and members through the object's slots.
//
// Targets are the interpreter's: -1 self, -2 other, -3 every instance of the current room's
// active list, -5 the global object, 0 to 99999 the instances of an object and its descendants,
// 100000 and above the instance of that id.

// What `InstanceSeam::stateOf` answers of an instance, as bits.
enum InstanceState : uint32_t {
    INSTANCE_STATE_GONE = 0x1,         // destroyed, or waiting for a rollback session to destroy it
    INSTANCE_STATE_INACTIVE = 0x2,     // deactivated
    INSTANCE_STATE_MANAGED = 0x4,      // managed by a rollback session
    INSTANCE_STATE_TYPE_MANAGED = 0x8, // its object type is one a rollback session manages
};

// Neither gone nor deactivated: what targets and with-blocks visit.
inline bool InstanceState_IsLive(uint32_t state) {
    return (state & (INSTANCE_STATE_GONE | INSTANCE_STATE_INACTIVE)) == 0;
}

// The state of one walk over a target's instances, kept by the caller and used only by the floor
// that installed the table.
struct InstanceCursor {
    alignas(8) unsigned char bytes[64];
};

using InstanceVisitor = void (*)(void* context, CVObjectBase* instance);

struct InstanceSeam {
    // A walk over what a target names, none filtered out: -1, -2 and -5 give one object; -3 the
    // room's active list; an object index its all-instances list, then the instances changing
    // into it this phase, then those being activated, then (with `includeInactive`) its
    // deactivated ones; an id the instance of that id. `current` answers null past the end.
    void (*begin)(InstanceCursor* cursor, int32_t target, CVObjectBase* self, CVObjectBase* other,
                  bool includeInactive);
    CVObjectBase* (*current)(InstanceCursor* cursor);
    void (*next)(InstanceCursor* cursor);
    // The first live instance a target names, in one call (reading a variable through a target
    // costs no more): -3 the room's first, an object index its first (its list, then the pending
    // lists) neither gone nor deactivated; an id its instance unless gone (deactivated counts).
    CVObjectBase* (*firstLive)(int32_t target);
    // The instances a with-block visits for -3 or an object index, each once, in visiting order:
    // neither gone nor deactivated.
    void (*forEachWith)(int32_t target, InstanceVisitor visit, void* context);
    // The instance of an id in the current room, gone or not; null when none.
    CVObjectBase* (*findById)(int32_t id);
    // Facts about an object of kind OBJECT_KIND_INSTANCE.
    uint32_t (*stateOf)(const CVObjectBase* instance);
    int32_t (*idOf)(const CVObjectBase* instance);
    int32_t (*objectIndexOf)(const CVObjectBase* instance);
    bool (*isOfObject)(const CVObjectBase* instance, int32_t objectIndex); // the object or a descendant
    const char* (*typeNameOf)(const CVObjectBase* instance);               // its object's name; null when none
    // Object types by index: the name messages quote ("<undefined>" for none), and the record's
    // own name (null when there is no record or it has no name).
    const char* (*objectName)(int32_t objectIndex);
    const char* (*objectRecordName)(int32_t objectIndex);
    // The number of instances in the current room's active list; -1 without a room.
    int32_t (*roomInstanceCount)();
    // The running event, for runtime error texts: its action number (from 0), and the head of the
    // error text ("ERROR in\naction number 1\nof Create Event\nfor object obj_a:\n\n\n" and the
    // message, or the room creation, time line and shader forms) for that action number.
    int32_t (*currentAction)();
    void (*formatErrorHead)(char* head, size_t bytes, const char* message, int32_t action);
};

// The installed table (the stand-in until one is installed).
const InstanceSeam& Instances();
// Installs a table, which must outlive its use; null puts the stand-in back.
void InstanceSeam_Install(const InstanceSeam* seam);

// A walk over a target's instances through the installed table.
class TargetInstances {
public:
    TargetInstances(int32_t target, CVObjectBase* self, CVObjectBase* other, bool includeInactive = false)
        : m_seam(Instances()) {
        m_seam.begin(&m_cursor, target, self, other, includeInactive);
    }
    CVObjectBase* Current() { return m_seam.current(&m_cursor); }
    void Next() { m_seam.next(&m_cursor); }

private:
    const InstanceSeam& m_seam;
    InstanceCursor m_cursor;
};
