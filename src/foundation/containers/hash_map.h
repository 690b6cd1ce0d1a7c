#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The chained hash map: a fixed power-of-two array of buckets {first node, last node}; a key
// goes to bucket key AND (bucket count - 1), and a new node is appended at its bucket's last
// end. Equal keys may stand side by side (`Insert` never looks for one). Iteration runs through
// the buckets in order, each from first to last, which is the order games see in a ds_map.
//
// The bucket and node mechanics are shared by every instance (hash_map.cpp); `CHashMap` adds
// the value type on top.
class CHashMapBase {
public:
    struct Node {
        Node* previous; // towards the bucket's first node
        Node* next;     // towards its last
        uint32_t key;
    };
    struct Bucket {
        Node* first;
        Node* last;
    };

    CHashMapBase(const CHashMapBase&) = delete;
    CHashMapBase& operator=(const CHashMapBase&) = delete;

    int32_t Count() const { return m_count; }
    uint32_t BucketCount() const { return m_bucketCount; }
    // Spreads the nodes over `bucketCount` buckets (raised to a power of two): the map grows as
    // it fills. Nodes of one key keep their order, so `Find` still answers the first inserted.
    void Rehash(uint32_t bucketCount);
    const Bucket& BucketAt(uint32_t index) const { return m_buckets[index]; }

    // How a bucket count that is not a power of two is taken: raised to the next power of two, or
    // kept as it is with the mask count - 1, which spreads keys over fewer buckets but gives the
    // bucket order that a game asking for that count sees.
    enum class BucketRule { RoundUp, Exact };

protected:
    explicit CHashMapBase(uint32_t bucketCount, BucketRule rule = BucketRule::RoundUp);
    ~CHashMapBase();

    // Appends a zeroed node of `nodeBytes` at the last end of the key's bucket.
    Node* InsertNode(uint32_t key, size_t nodeBytes);
    // The first node with the key, walking its bucket from the first node; null when none.
    Node* FindNode(uint32_t key) const;
    // The next node after `node` in the same bucket with the same key.
    static Node* FindNextNode(const Node* node);
    // Unlinks a node from its bucket and lowers the count; the caller disposes of it.
    void Unlink(Node* node);
    static void FreeNode(Node* node);

    Node* FirstNode() const;
    Node* NextNode(const Node* node) const;

private:
    // Every bucket that holds a node lies in [m_lowBucket, m_highBucket] (an empty map has no
    // range): walks over a large, sparse table stop at its ends instead of reading every bucket.
    void WidenRange(uint32_t bucket);

    Bucket* m_buckets;
    uint32_t m_mask;
    uint32_t m_bucketCount;
    int32_t m_count;
    uint32_t m_lowBucket;
    uint32_t m_highBucket;
};

// K is a 32-bit integer key (the key itself, or a CRC-32 of a longer key). The optional deleter
// disposes of a value when its node is deleted or the map is cleared.
template <typename K, typename V>
class CHashMap : public CHashMapBase {
    static_assert(std::is_integral_v<K> && sizeof(K) == 4, "CHashMap keys are 32-bit integers");
    static_assert(std::is_trivially_copyable_v<V> && std::is_trivially_destructible_v<V>,
                  "CHashMap values are plain data or pointers");

public:
    struct Element : Node {
        V value;
        K Key() const { return static_cast<K>(this->key); }
    };
    using Deleter = void (*)(V* value);

    explicit CHashMap(uint32_t bucketCount, Deleter deleter = nullptr, BucketRule rule = BucketRule::RoundUp)
        : CHashMapBase(bucketCount, rule), m_deleter(deleter) {}
    ~CHashMap() { Clear(); }

    Element* Insert(K key, V value) {
        auto* element = static_cast<Element*>(InsertNode(static_cast<uint32_t>(key), sizeof(Element)));
        if (element != nullptr) element->value = value;
        return element;
    }
    // The node inserted first among those with the key.
    Element* Find(K key) const { return static_cast<Element*>(FindNode(static_cast<uint32_t>(key))); }
    // For maps keyed by a hash: the next node with the same key, after one whose real key differed.
    static Element* FindNext(const Element* element) { return static_cast<Element*>(FindNextNode(element)); }

    // Deletes the first node with the key; false when there is none.
    bool Delete(K key) {
        Element* element = Find(key);
        if (element == nullptr) return false;
        Remove(element);
        return true;
    }
    void Remove(Element* element) {
        Unlink(element);
        if (m_deleter != nullptr) m_deleter(&element->value);
        FreeNode(element);
    }
    void Clear() {
        Element* element = First();
        while (element != nullptr) {
            Element* next = Count() > 1 ? Next(element) : nullptr;
            Remove(element);
            element = next;
        }
    }

    Element* First() const { return static_cast<Element*>(FirstNode()); }
    Element* Next(const Element* element) const { return static_cast<Element*>(NextNode(element)); }

    class Iterator {
    public:
        Iterator(const CHashMap* map, Element* element) : m_map(map), m_element(element) {}
        Element& operator*() const { return *m_element; }
        Element* operator->() const { return m_element; }
        Iterator& operator++() {
            m_element = m_map->Next(m_element);
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_element != other.m_element; }

    private:
        const CHashMap* m_map;
        Element* m_element;
    };
    Iterator begin() const { return Iterator(this, First()); }
    Iterator end() const { return Iterator(this, nullptr); }

private:
    Deleter m_deleter;
};
