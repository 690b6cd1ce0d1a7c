/*
 * Copies three kinds of engine sequence into vectors, each walked until a null. The vectors hold
 * borrowed pointers, good for as long as the instances live.
 */
#include "support/instance_lists.h"

#include "objects/instances/instance_iterator.h"

std::vector<CVObjectBase*> IteratedInstances(int32_t target, CVObjectBase* self, CVObjectBase* other,
                                             bool includeInactive) {
    std::vector<CVObjectBase*> found;
    CInstanceIterator iterator;
    iterator.Init(target, self, other, includeInactive);
    for (CVObjectBase* object = iterator.Current(); object != nullptr; iterator.Next(), object = iterator.Current())
        found.push_back(object);
    return found;
}

std::vector<CInstance*> ListedInstances(const InstanceList& list) {
    std::vector<CInstance*> items;
    // These nodes are separate from the instances they name.
    for (auto* node = list.First(); node != nullptr; node = node->next) items.push_back(node->item);
    return items;
}

std::vector<CInstance*> RoomInstances(const RoomInstanceList& list) {
    std::vector<CInstance*> items;
    // Here the link is a field of the instance itself, so it can be in one such chain at a time.
    for (CInstance* instance = list.first; instance != nullptr; instance = instance->m_roomNext) items.push_back(instance);
    return items;
}
