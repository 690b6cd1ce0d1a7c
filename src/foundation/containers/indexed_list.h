#pragma once

#include <cstdint>

#include "foundation/containers/key_hash.h"
#include "foundation/containers/linked_list.h"
#include "foundation/containers/probe_hash_map.h"

// A linked list of pointers that finds the node holding a member without walking: beside the
// list, a hash map from each member to its first node. It is an `SLinkedList` in every other
// respect (the same nodes, order, count and change count, so order copies of it and walks by its
// links see exactly what they would see of the plain list), and its `Find` answers what the plain
// list's walk from the front would: the first node holding the item. Every change goes through the
// list, so the map can never disagree with it. A member listed more than once (nothing the engine
// does on purpose) is counted as a repeat: removing the node the map names then looks further down
// the list for the member's next node, the only walk the list makes.
template <typename T>
class SIndexedList {
public:
    using Node = typename SLinkedList<T>::Node;
    using Place = typename SLinkedList<T>::Place;

    SIndexedList() = default;
    SIndexedList(const SIndexedList&) = delete;
    SIndexedList& operator=(const SIndexedList&) = delete;

    // Each change looks the member up once: an add finds or enters it in one walk of the map, a
    // removal erases the entry its lookup found. An add is inlined where it is called, as it was
    // when it was two lookups: a call costs more than the lookup saved.
    [[gnu::always_inline]] inline Node* Add(T item) {
        Node* node = m_list.Add(item);
        bool inserted = false;
        m_index.FindOrInsert(item, node, &inserted);
        if (!inserted) ++m_repeats;
        return node;
    }

    // Unlinks and frees a node of this list.
    void Remove(Node* node) {
        Entry* first = m_index.Find(node->item);
        if (first == nullptr || first->value != node) {
            --m_repeats; // a later node of a repeated member
            m_list.Remove(node);
        } else {
            RemoveFirst(first);
        }
    }

    // Unlinks and frees the first node holding the item; false when none does.
    bool RemoveItem(T item) {
        Entry* first = m_index.Find(item);
        if (first == nullptr) return false;
        RemoveFirst(first);
        return true;
    }

    // The first node holding the item, or null.
    Node* Find(T item) const {
        Node* const* first = m_index.FindValue(item);
        return first != nullptr ? *first : nullptr;
    }

    void Clear() {
        m_list.Clear();
        m_index.Clear();
        m_repeats = 0;
    }

    void Follow(Place* place) { m_list.Follow(place); }

    Node* First() const { return m_list.First(); }
    Node* Last() const { return m_list.Last(); }
    int32_t Count() const { return m_list.Count(); }
    const uint64_t& Changes() const { return m_list.Changes(); }
    // How many nodes hold a member that an earlier node holds too.
    int32_t Repeats() const { return m_repeats; }

private:
    using Index = CProbeHashMap<T, Node*, PointerKeyTraits>;
    using Entry = typename Index::Entry;

    // `first` is the index's entry for its node's item.
    void RemoveFirst(Entry* first) {
        Node* node = first->value;
        Node* later = m_repeats > 0 ? NextHolding(node) : nullptr;
        if (later != nullptr) {
            first->value = later;
            --m_repeats;
        } else {
            m_index.Erase(first);
        }
        m_list.Remove(node);
    }

    static Node* NextHolding(const Node* node) {
        for (Node* later = node->next; later != nullptr; later = later->next)
            if (later->item == node->item) return later;
        return nullptr;
    }

    SLinkedList<T> m_list;
    Index m_index;
    int32_t m_repeats = 0;
};
