#pragma once

#include <cstdint>

class CVObjectBase;

// The temporary root stack. Native code that creates or fills an object pushes it first, so that
// the object is protected while only a native variable holds it, and so that every reference value
// copied meanwhile passes the write barrier with that object as its container (`GC_GetTopRoot`).
// Each pusher balances its own pushes; the stack is empty between frames.
void GC_PushRoot(CVObjectBase* object);
// Drops the last `count` entries; never below empty.
void GC_PopRoots(int32_t count);
// The stack itself, read inline by every reference copy.
struct GCRootStack {
    CVObjectBase** roots;
    int32_t count;
    int32_t capacity;
};
extern GCRootStack GCRoots;

// The object pushed last, or null when the stack is empty.
inline CVObjectBase* GC_GetTopRoot() { return GCRoots.count > 0 ? GCRoots.roots[GCRoots.count - 1] : nullptr; }
inline int32_t GC_RootCount() { return GCRoots.count; }

// Pushes an object for the life of a scope; the pop also runs when an exception leaves the scope.
class GCRootScope {
public:
    explicit GCRootScope(CVObjectBase* object) { GC_PushRoot(object); }
    ~GCRootScope() { GC_PopRoots(1); }
    GCRootScope(const GCRootScope&) = delete;
    GCRootScope& operator=(const GCRootScope&) = delete;
};
