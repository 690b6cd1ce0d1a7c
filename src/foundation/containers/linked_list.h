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

    SLinkedList() = default;
    ~SLinkedList() { Clear(); }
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
        delete node;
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
    Node* m_first = nullptr;
    Node* m_last = nullptr;
    int32_t m_count = 0;
    uint64_t m_changes = 0;
};
