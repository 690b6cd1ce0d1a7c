/*
 * Holds the table pointer through which the interpreter reaches instances, with a default table
 * for when no other is installed. The default walk keeps its whole state in the caller's cursor:
 * begin stores one object or null, current reads it back, and next overwrites it with null. A
 * default walk therefore yields at most one object.
 */
#include "script/calls/instance_seam.h"

#include <cstdio>
#include <cstring>

#include "script/calls/instance_selector.h"
#include "script/gc/global_object.h"

namespace {

// The stand-in: a game without objects. Self, other and the global object are the interpreter's
// own; every other target names nothing.
CVObjectBase*& Single(InstanceCursor* cursor) {
    // Stops the build if a pointer no longer fits the cursor's bytes, which are reused here as one
    // pointer.
    static_assert(sizeof(CVObjectBase*) <= sizeof(InstanceCursor::bytes));
    return *reinterpret_cast<CVObjectBase**>(cursor->bytes);
}

void Begin(InstanceCursor* cursor, int32_t target, CVObjectBase* self, CVObjectBase* other, bool) {
    // Target -3 or an object index such as 5 falls through to null, so that walk is already at its
    // end.
    Single(cursor) = target == SELECTOR_SELF     ? self
                     : target == SELECTOR_OTHER  ? other
                     : target == SELECTOR_GLOBAL ? GlobalObject
                                                 : nullptr;
}
CVObjectBase* Current(InstanceCursor* cursor) { return Single(cursor); }
void Next(InstanceCursor* cursor) { Single(cursor) = nullptr; }
CVObjectBase* FirstLive(int32_t) { return nullptr; }
void ForEachWith(int32_t, InstanceVisitor, void*) {}
CVObjectBase* FindById(int32_t) { return nullptr; }
uint32_t StateOf(const CVObjectBase*) { return 0; }
int32_t IdOf(const CVObjectBase*) { return 0; }
int32_t ObjectIndexOf(const CVObjectBase*) { return -1; }
bool IsOfObject(const CVObjectBase*, int32_t) { return false; }
const char* TypeNameOf(const CVObjectBase*) { return nullptr; }
const char* ObjectName(int32_t) { return "<undefined>"; }
const char* ObjectRecordName(int32_t) { return nullptr; }
int32_t RoomInstanceCount() { return -1; }
int32_t CurrentAction() { return 0; }

void FormatErrorHead(char* head, size_t bytes, const char* message, int32_t action) {
    std::snprintf(head, bytes, "ERROR in\naction number %d\nof <undefined>\nfor object <undefined>:\n\n\n%s", action,
                  message);
}

// Filled by position, so the order must follow InstanceSeam; IdOf and ObjectIndexOf share a
// signature, and swapping them would still compile.
constexpr InstanceSeam kStandIn = {
    Begin,     Current,        Next,        FirstLive,   ForEachWith,      FindById,          StateOf,       IdOf,
    ObjectIndexOf, IsOfObject, TypeNameOf, ObjectName,       ObjectRecordName, RoomInstanceCount,
    CurrentAction, FormatErrorHead,
};

const InstanceSeam* g_seam = &kStandIn;

} // namespace

const InstanceSeam& Instances() { return *g_seam; }

// A TargetInstances walk already begun keeps the table it started with, because it holds its own
// reference.
void InstanceSeam_Install(const InstanceSeam* seam) { g_seam = seam != nullptr ? seam : &kStandIn; }
