/*
 * Keeps the buckets and doubly linked chains under the typed map, working on untyped nodes whose
 * size the caller gives. Inserting, finding, unlinking and rehashing all pick a bucket by masking
 * the key, so the mask and the bucket table must change together. A low and high bucket bound the
 * walks, and these may be wider than the occupied buckets but never narrower.
 */
#include "foundation/containers/hash_map.h"

#include <bit>

#include "foundation/memory/memory_manager.h"

CHashMapBase::CHashMapBase(uint32_t bucketCount, BucketRule rule) : m_count(0), m_lowBucket(0), m_highBucket(0) {
    uint32_t count = bucketCount == 0 ? 1u : bucketCount;
    // For a count of 6, rounding up gives 8 buckets and mask 7. The exact rule keeps 6 and mask 5,
    // so key 2 lands in bucket 0 and buckets 2 and 3 stay empty.
    if (rule == BucketRule::RoundUp) count = std::bit_ceil(count);
    m_buckets = static_cast<Bucket*>(MEMORY_ALLOC_ZERO(size_t{count} * sizeof(Bucket)));
    m_mask = count - 1;
    m_bucketCount = count;
}

CHashMapBase::~CHashMapBase() {
    // The owner's `Clear` has emptied the buckets; nodes still linked here are plain memory.
    for (uint32_t b = m_lowBucket; m_count > 0 && b <= m_highBucket; ++b) {
        Node* node = m_buckets[b].first;
        while (node != nullptr) {
            Node* next = node->next;
            FreeNode(node);
            node = next;
        }
    }
    MemoryManager_Free(m_buckets);
}

void CHashMapBase::Rehash(uint32_t bucketCount) {
    const uint32_t count = std::bit_ceil(bucketCount == 0 ? 1u : bucketCount);
    auto* buckets = static_cast<Bucket*>(MEMORY_ALLOC_ZERO(size_t{count} * sizeof(Bucket)));
    // Nothing has been moved yet, so a failed allocation leaves the map working with its old
    // table.
    if (buckets == nullptr) return;
    const uint32_t mask = count - 1;
    uint32_t low = count;
    uint32_t high = 0;
    // Each old chain in order, each node to the end of its new chain: the nodes that meet in a
    // new bucket keep the order they had.
    for (uint32_t b = 0; b < m_bucketCount; ++b) {
        Node* node = m_buckets[b].first;
        while (node != nullptr) {
            Node* next = node->next;
            // Going from 8 to 16 buckets, keys 1, 9 and 17 leave bucket 1: 1 and 17 meet again in
            // bucket 1, in that order, and 9 goes to bucket 9.
            const uint32_t index = node->key & mask;
            if (index < low) low = index;
            if (index > high) high = index;
            Bucket& bucket = buckets[index];
            node->previous = bucket.last;
            node->next = nullptr;
            if (bucket.last != nullptr)
                bucket.last->next = node;
            else
                bucket.first = node;
            bucket.last = node;
            node = next;
        }
    }
    MemoryManager_Free(m_buckets);
    m_buckets = buckets;
    m_mask = mask;
    m_bucketCount = count;
    m_lowBucket = m_count > 0 ? low : 0;
    m_highBucket = m_count > 0 ? high : 0;
}

// Must run before the count is raised for the new node: a count of zero is what restarts the range
// at this bucket instead of stretching a stale one.
void CHashMapBase::WidenRange(uint32_t bucket) {
    if (m_count == 0) {
        m_lowBucket = bucket;
        m_highBucket = bucket;
        return;
    }
    if (bucket < m_lowBucket) m_lowBucket = bucket;
    if (bucket > m_highBucket) m_highBucket = bucket;
}

CHashMapBase::Node* CHashMapBase::InsertNode(uint32_t key, size_t nodeBytes) {
    auto* node = static_cast<Node*>(MEMORY_ALLOC_ZERO(nodeBytes));
    if (node == nullptr) return nullptr;
    node->key = key;
    WidenRange(key & m_mask);
    Bucket& bucket = m_buckets[key & m_mask];
    node->previous = bucket.last;
    if (bucket.last != nullptr)
        bucket.last->next = node;
    else
        bucket.first = node;
    bucket.last = node;
    ++m_count;
    return node;
}

CHashMapBase::Node* CHashMapBase::FindNode(uint32_t key) const {
    for (Node* node = m_buckets[key & m_mask].first; node != nullptr; node = node->next)
        if (node->key == key) return node;
    return nullptr;
}

CHashMapBase::Node* CHashMapBase::FindNextNode(const Node* node) {
    for (Node* next = node->next; next != nullptr; next = next->next)
        if (next->key == node->key) return next;
    return nullptr;
}

// The node's key must be unchanged since insertion, as it names the bucket whose ends may need
// mending. The range isn't narrowed here, so walks must expect empty buckets at its ends.
void CHashMapBase::Unlink(Node* node) {
    Bucket& bucket = m_buckets[node->key & m_mask];
    if (node->previous != nullptr)
        node->previous->next = node->next;
    else
        bucket.first = node->next;
    if (node->next != nullptr)
        node->next->previous = node->previous;
    else
        bucket.last = node->previous;
    node->previous = nullptr;
    node->next = nullptr;
    --m_count;
}

void CHashMapBase::FreeNode(Node* node) { MemoryManager_Free(node); }

CHashMapBase::Node* CHashMapBase::FirstNode() const {
    if (m_count == 0) return nullptr;
    for (uint32_t b = m_lowBucket; b <= m_highBucket; ++b)
        if (m_buckets[b].first != nullptr) return m_buckets[b].first;
    return nullptr;
}

// Needs a node that is still linked, since unlinking clears its links; a caller removing nodes as
// it walks fetches the next one first.
CHashMapBase::Node* CHashMapBase::NextNode(const Node* node) const {
    if (node->next != nullptr) return node->next;
    for (uint32_t b = (node->key & m_mask) + 1; b <= m_highBucket; ++b)
        if (m_buckets[b].first != nullptr) return m_buckets[b].first;
    return nullptr;
}
