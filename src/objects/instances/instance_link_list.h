#pragma once

#include "objects/instances/instance.h"

// An intrusive list of instances through one of their `InstanceLink` members (the collision
// tree's dirty and collision-event lists): adding and removing never allocate, an instance is on
// a given list at most once, and removing an instance from a list it is not on does nothing.
struct InstanceLinkList {
    CInstance* head = nullptr;
    InstanceLink CInstance::*link;

    explicit InstanceLinkList(InstanceLink CInstance::*member) : link(member) {}

    bool Holds(const CInstance* instance) const { return (instance->*link).list == this; }
    bool Empty() const { return head == nullptr; }
    // The instance goes to the head, from wherever it stood on this list.
    void PushHead(CInstance* instance);
    void Unlink(CInstance* instance);
    // Unlinks every member.
    void Clear();
};
