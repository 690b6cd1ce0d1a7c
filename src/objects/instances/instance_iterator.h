#pragma once

#include <cstdint>

#include "foundation/containers/linked_list.h"

class CInstance;
class CObject;
class CVObjectBase;

// The instances a target names, one at a time: -1 self, -2 other, -3 every instance of the
// current room's active list, -5 the global object, 0 to 99999 the instances of that object and
// its descendants, 100000 and above the instance of that id. An object target yields its
// all-instances list in order, then instances changing into the object this phase, then matching
// instances being activated, then (when asked) its deactivated instances that are not being
// activated (those came already: each instance comes once). Destroyed and
// deactivated instances are not filtered out of the first three kinds of target: callers test
// the flags they care about.
//
//   CInstanceIterator it;
//   it.Init(target, self, other, false);
//   for (CVObjectBase* o = it.Current(); o != nullptr; it.Next(), o = it.Current()) ...
class CInstanceIterator {
public:
    void Init(int32_t target, CVObjectBase* self, CVObjectBase* other, bool includeInactive);
    CVObjectBase* Current();
    void Next();

private:
    enum Mode : int32_t {
        kSingle = -1,
        kRoomActive = -2,
        kObjectList = 0,
        kObjectChanges = 1,
        kActivations = 2,
        kInactive = 3,
        kDone = 4,
    };

    bool Matches(const CInstance* instance) const;

    SLinkedList<CInstance*>::Node* m_node = nullptr;
    CInstance* m_roomInstance = nullptr;
    CInstance* m_inactiveInstance = nullptr;
    CObject* m_object = nullptr;
    CVObjectBase* m_single = nullptr;
    int32_t m_target = 0;
    int32_t m_mode = kDone;
    int32_t m_index = 0;
    bool m_includeInactive = false;
};
