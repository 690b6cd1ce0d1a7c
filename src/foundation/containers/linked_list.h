#pragma once

#include <cstdint>

// A doubly linked list whose nodes come from the memory manager (through the global operators).
// `Add` appends at the last end. The list counts its changes (`Changes`: every add and remove),
// which an order copy of it (order_copy.h) checks.
template <typename T>
class SLinkedList {
public:
    struct Node {
        Node* next;
        Node* previous;
        T item;
    };

    // Where a walk that takes the next node before each visit stands: the node it visits next.
    // While the walk follows the list (`Follow`), removing that node moves the place on to the node
    // after it, so that whatever a visit removes, the walk goes on over the list's live nodes and
    // never reads a freed one. Leaving is the place's own (its end leaves too); a list that goes
    // first lets go of the places following it.
    class Place {
    public:
        Node* next = nullptr;

        Place() = default;
        ~Place() { Leave(); }
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;

        void Leave() {
            if (m_list != nullptr) m_list->Unfollow(this);
        }

    private:
        friend class SLinkedList;
        SLinkedList* m_list = nullptr;
        Place* m_outer = nullptr; // another walk's place on the same list (walks within visits)
    };

    SLinkedList() = default;
    ~SLinkedList() {
        Clear();
        for (Place* place = m_places; place != nullptr; place = place->m_outer) place->m_list = nullptr;
    }
    SLinkedList(const SLinkedList&) = delete;
    SLinkedList& operator=(const SLinkedList&) = delete;

    Node* Add(T item) {
        Node* node = new Node{nullptr, m_last, item};
        if (m_last != nullptr)
            m_last->next = node;
        else
            m_first = node;
        m_last = node;
        ++m_count;
        ++m_changes;
        return node;
    }

    // Unlinks and frees a node of this list.
    void Remove(Node* node) {
        if (node->previous != nullptr)
            node->previous->next = node->next;
        else
            m_first = node->next;
        if (node->next != nullptr)
            node->next->previous = node->previous;
        else
            m_last = node->previous;
        --m_count;
        ++m_changes;
        if (m_places != nullptr) MovePlacesPast(node);
        delete node;
    }

    // The place follows this list from now until it leaves (a place follows one list at a time).
    void Follow(Place* place) {
        place->Leave();
        place->m_list = this;
        place->m_outer = m_places;
        m_places = place;
    }

    // The first node holding the item, or null.
    Node* Find(const T& item) const {
        for (Node* node = m_first; node != nullptr; node = node->next)
            if (node->item == item) return node;
        return nullptr;
    }

    void Clear() {
        while (m_first != nullptr) Remove(m_first);
    }

    Node* First() const { return m_first; }
    Node* Last() const { return m_last; }
    int32_t Count() const { return m_count; }
    const uint64_t& Changes() const { return m_changes; }

private:
    void Unfollow(Place* place) {
        for (Place** at = &m_places; *at != nullptr; at = &(*at)->m_outer) {
            if (*at != place) continue;
            *at = place->m_outer;
            break;
        }
        place->m_list = nullptr;
        place->m_outer = nullptr;
    }

    void MovePlacesPast(const Node* node) {
        for (Place* place = m_places; place != nullptr; place = place->m_outer)
            if (place->next == node) place->next = node->next;
    }

    Node* m_first = nullptr;
    Node* m_last = nullptr;
    int32_t m_count = 0;
    uint64_t m_changes = 0;
    Place* m_places = nullptr; // the walks following the list, the newest first
};
