/*
 * Links and unlinks instances in place through the member `link` selects, each node's `list`
 * telling which list holds it.
 */
#include "objects/instances/instance_link_list.h"

void InstanceLinkList::PushHead(CInstance* instance) {
    // An instance already here leaves its old place first, or its neighbours would keep pointing
    // at it.
    Unlink(instance);
    InstanceLink& node = instance->*link;
    node = InstanceLink{head, nullptr, this};
    if (head != nullptr) (head->*link).previous = instance;
    head = instance;
}

void InstanceLinkList::Unlink(CInstance* instance) {
    InstanceLink& node = instance->*link;
    if (node.list != this) return;
    if (node.previous != nullptr)
        (node.previous->*link).next = node.next;
    else
        head = node.next;
    if (node.next != nullptr) (node.next->*link).previous = node.previous;
    node = InstanceLink{nullptr, nullptr, nullptr};
}

void InstanceLinkList::Clear() {
    while (head != nullptr) Unlink(head);
}
