#pragma once

#include <cstdint>
#include <type_traits>

#include "foundation/containers/key_hash.h"
#include "foundation/memory/memory_manager.h"

// Threshold past which a map of `size` entries doubles: size x 0.6 in single precision, truncated
// (8 gives 4, 128 gives 76).
int32_t ProbeMap_GrowThreshold(int32_t size);
// `size` raised to a power of two (at least 1).
int32_t ProbeMap_RoundSize(int32_t size);

// The open-addressing hash map with Robin Hood placement. An entry is {value, key, stored hash};
// the stored hash is the key's hash AND 0x7FFFFFFF and 0 marks an empty entry. A key's home is
// stored hash AND mask; an insert walks from there and takes the place of the first resident that
// sits nearer its own home than the walk has come, carrying that resident on. A lookup stops as
// soon as it has walked further than the resident it meets; a delete shifts the rest of the run
// back by one, so no markers are left. The map only grows, by doubling, when an insert finds more
// entries than the threshold. Iteration is in slot order, which games see as struct member order.
//
// Lookups and replacement compare the stored hash and then the keys (`Traits::Equals`), so two
// keys whose 31-bit hashes collide stay two entries.
//
// The deleter, when given, is called with the addresses of an entry's key and value whenever the
// entry is replaced, deleted, or cleared with the map.
template <typename K, typename V, typename Traits>
class CProbeHashMap {
    static_assert(std::is_trivially_copyable_v<K> && std::is_trivially_copyable_v<V>,
                  "entries are moved as plain data");

public:
    struct Entry {
        V value;
        K key;
        uint32_t hash;
    };
    using Deleter = void (*)(K* key, V* value);

    explicit CProbeHashMap(int32_t size = 8, Deleter deleter = nullptr) : m_deleter(deleter) { Init(size); }
    ~CProbeHashMap() {
        Clear();
        MemoryManager_Free(m_entries);
    }
    CProbeHashMap(const CProbeHashMap&) = delete;
    CProbeHashMap& operator=(const CProbeHashMap&) = delete;

    // Adds the key, or replaces the entry of an equal key (the deleter sees the old key and value).
    void Insert(K key, V value) {
        if (m_count > m_threshold) Grow();
        ++m_count;
        Place(StoredHash(key), key, value);
    }

    Entry* Find(K key) const {
        const uint32_t h = StoredHash(key);
        uint32_t slot = h & m_mask;
        for (uint32_t walked = 0;; ++walked) {
            Entry& resident = m_entries[slot];
            if (resident.hash == 0) return nullptr;
            if (resident.hash == h && Traits::Equals(resident.key, key)) return &resident;
            if (walked > Distance(slot, resident.hash)) return nullptr;
            slot = (slot + 1) & m_mask;
        }
    }

    V* FindValue(K key) const {
        Entry* entry = Find(key);
        return entry != nullptr ? &entry->value : nullptr;
    }

    // The entry of the key, added with the value when the map lacks it (`*inserted` says which),
    // in one walk: the walk that finds the key absent stops where an insert would place it. Only an
    // insert grows the map (as `Insert` would, before placing), and then the key is placed by a
    // walk of the grown map. An entry added lands exactly where `Insert` would put it. The entry
    // is valid until the map next changes. Inlined, as `Find` and `Insert` are where they stand in
    // for them: a call would cost the instance lists more than the lookup it saves.
    [[gnu::always_inline]] inline Entry* FindOrInsert(K key, V value, bool* inserted) {
        const uint32_t h = StoredHash(key);
        uint32_t slot = h & m_mask;
        uint32_t walked = 0;
        for (;; ++walked, slot = (slot + 1) & m_mask) {
            Entry& resident = m_entries[slot];
            if (resident.hash == 0) break;
            if (resident.hash == h && Traits::Equals(resident.key, key)) {
                *inserted = false;
                return &resident;
            }
            if (walked > Distance(slot, resident.hash)) break;
        }
        *inserted = true;
        if (m_count > m_threshold) {
            Grow();
            slot = h & m_mask;
            walked = 0;
            while (m_entries[slot].hash != 0 && walked <= Distance(slot, m_entries[slot].hash)) {
                slot = (slot + 1) & m_mask;
                ++walked;
            }
        }
        ++m_count;
        return PlaceAbsent(slot, walked, Entry{value, key, h});
    }

    bool Delete(K key) {
        Entry* entry = Find(key);
        if (entry == nullptr) return false;
        Erase(entry);
        return true;
    }

    // Deletes an entry that `Find` or `FindOrInsert` gave (the deleter sees it), without looking
    // its key up again: a find and an erase make one walk.
    void Erase(Entry* entry) {
        if (m_deleter != nullptr) m_deleter(&entry->key, &entry->value);
        uint32_t slot = static_cast<uint32_t>(entry - m_entries);
        for (;;) {
            uint32_t next = (slot + 1) & m_mask;
            const Entry& follower = m_entries[next];
            if (follower.hash == 0 || Distance(next, follower.hash) == 0) break;
            m_entries[slot] = follower;
            slot = next;
        }
        m_entries[slot] = Entry{};
        --m_count;
    }

    // Empties the map (through the deleter) and keeps its size.
    void Clear() {
        for (int32_t i = 0; i < m_size; ++i) {
            Entry& entry = m_entries[i];
            if (entry.hash == 0) continue;
            if (m_deleter != nullptr) m_deleter(&entry.key, &entry.value);
            entry = Entry{};
        }
        m_count = 0;
    }

    int32_t Count() const { return m_count; }
    int32_t Size() const { return m_size; }
    int32_t GrowThreshold() const { return m_threshold; }
    const Entry& EntryAt(int32_t slot) const { return m_entries[slot]; }
    // How far the entry in an occupied slot sits from its home.
    uint32_t DistanceAt(int32_t slot) const {
        return Distance(static_cast<uint32_t>(slot), m_entries[slot].hash);
    }

    // Walks the occupied entries in slot order.
    class Iterator {
    public:
        Iterator(Entry* entry, Entry* end) : m_entry(entry), m_end(end) { Skip(); }
        Entry& operator*() const { return *m_entry; }
        Entry* operator->() const { return m_entry; }
        Iterator& operator++() {
            ++m_entry;
            Skip();
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_entry != other.m_entry; }

    private:
        void Skip() {
            while (m_entry != m_end && m_entry->hash == 0) ++m_entry;
        }
        Entry* m_entry;
        Entry* m_end;
    };
    Iterator begin() const { return Iterator(m_entries, m_entries + m_size); }
    Iterator end() const { return Iterator(m_entries + m_size, m_entries + m_size); }

private:
    // A key whose hash has no low bit set would read as an empty entry; it is kept under 1.
    static uint32_t StoredHash(const K& key) {
        uint32_t h = Traits::Hash(key) & 0x7FFFFFFFu;
        return h != 0 ? h : 1u;
    }

    uint32_t Distance(uint32_t slot, uint32_t hash) const {
        return (static_cast<uint32_t>(m_size) + slot - (hash & m_mask)) & m_mask;
    }

    void Init(int32_t size) {
        m_size = ProbeMap_RoundSize(size);
        m_count = 0;
        m_mask = static_cast<uint32_t>(m_size - 1);
        m_threshold = ProbeMap_GrowThreshold(m_size);
        m_entries = static_cast<Entry*>(MEMORY_ALLOC_ZERO(static_cast<size_t>(m_size) * sizeof(Entry)));
    }

    // Doubles the size and re-inserts the old entries in slot order.
    void Grow() {
        Entry* old = m_entries;
        int32_t oldSize = m_size;
        Init(oldSize * 2);
        for (int32_t i = 0; i < oldSize; ++i) {
            if (old[i].hash == 0) continue;
            ++m_count;
            Place(old[i].hash, old[i].key, old[i].value);
        }
        MemoryManager_Free(old);
    }

    void Place(uint32_t hash, K key, V value) {
        Entry carried{value, key, hash};
        uint32_t slot = hash & m_mask;
        uint32_t walked = 0;
        for (;;) {
            Entry& resident = m_entries[slot];
            if (resident.hash == 0) {
                resident = carried;
                return;
            }
            uint32_t residentDistance = Distance(slot, resident.hash);
            if (residentDistance < walked) {
                Entry displaced = resident;
                resident = carried;
                carried = displaced;
                walked = residentDistance;
            } else if (residentDistance == walked && resident.hash == carried.hash &&
                       Traits::Equals(resident.key, carried.key)) {
                if (m_deleter != nullptr) m_deleter(&resident.key, &resident.value);
                resident = carried;
                --m_count;
                return;
            }
            slot = (slot + 1) & m_mask;
            ++walked;
        }
    }

    // Places an entry whose key the map lacks at `slot`, `walked` slots from its home, where a
    // walk from the home met an empty slot or the first resident nearer its own home; the
    // residents from there on are carried on as `Place` carries them. Where it landed.
    Entry* PlaceAbsent(uint32_t slot, uint32_t walked, Entry carried) {
        Entry* placed = &m_entries[slot];
        for (;;) {
            Entry& resident = m_entries[slot];
            if (resident.hash == 0) {
                resident = carried;
                return placed;
            }
            uint32_t residentDistance = Distance(slot, resident.hash);
            if (residentDistance < walked) {
                Entry displaced = resident;
                resident = carried;
                carried = displaced;
                walked = residentDistance;
            }
            slot = (slot + 1) & m_mask;
            ++walked;
        }
    }

    int32_t m_size;
    int32_t m_count;
    uint32_t m_mask;
    int32_t m_threshold;
    Entry* m_entries;
    Deleter m_deleter;
};

// Text-keyed maps of integers: the variable-name map, the built-in variable map and the other
// subsystems' name maps.
using NameMap = CProbeHashMap<const char*, int32_t, StringKeyTraits>;
inline void NameMap_Insert(NameMap* map, const char* name, int32_t value) { map->Insert(name, value); }
