#pragma once

#include <cstdint>

#include "foundation/containers/hash_map.h"
#include "script/values/value.h"

class DS_GCProxy;

// One pair of a map. The map owns both values: storing copies and retains, removing releases.
struct DsMapEntry {
    RValue key;
    RValue value;
};

// The hash of a map key by its kind (low 24 bits): a string's text, the 8 payload bytes of a
// pointer-like value, the 8 bytes of a real, 0 for undefined and unset, and every other kind
// converted to a real first, so that the int32 3, the int64 3 and the real 3.0 are one key. The
// CRC-32 register is the raw one (never complemented).
uint32_t DsKeyHash(const RValue* key);

// The dictionary of scripts and of every asynchronous result: script values to script values,
// keys compared within the ds precision, in a chained table whose buckets give the iteration order
// (bucket 0 first, each bucket in insertion order). A stored value can carry a nested-structure
// mark; clearing or destroying the map destroys what such values name.
//
// Callers hold "DsMutex" around every operation; `Clear` and `Free` take it themselves.
class CDS_Map {
public:
    using Table = CHashMap<uint32_t, DsMapEntry*>;
    static constexpr int32_t kDefaultBuckets = 256;
    // Bucket counts above this are taken as this: a game passing a huge count gets a map rather
    // than an allocation that cannot succeed.
    static constexpr int32_t kMaxBuckets = 1 << 20;

    CDS_Map();
    // A count below 1 gives the default 256; a count that is not a power of two is kept, with the
    // mask count - 1.
    explicit CDS_Map(int32_t bucketCount);
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    DsMapEntry* Find(const RValue* key) const;
    bool Exists(const RValue* key) const { return Find(key) != nullptr; }
    // False, changing nothing, when the key is present; any key kind is accepted.
    bool Add(const RValue* key, const RValue* value);
    // Add with a string key and the text as value when one is given, else the real.
    bool AddKeyValue(const char* key, double real, const char* text);
    // Adds or overwrites (the stored key is replaced by the given one too). Refuses the key kinds
    // vec3, vec4, vec44, accessor, null, iterator and anything above ref with "Illegal key type for
    // ds_map"; while errors are only recorded it goes on. `out`, when given, receives the old value
    // of an existing key or the new value.
    void Set(const RValue* key, const RValue* value, RValue* out = nullptr);
    // True when the key was present and its value replaced; false when the pair was added.
    bool Replace(const RValue* key, const RValue* value);
    // Removes the pair; a nested structure its value names is left alone.
    void Delete(const RValue* key);

    int32_t Size() const { return m_table != nullptr ? m_table->Count() : 0; }
    bool Empty() const { return Size() == 0; }

    DsMapEntry* FindFirst() const;
    DsMapEntry* FindLast() const;
    // The entry after (before) the first stored key equal to the given one, in iteration order.
    DsMapEntry* FindNext(const RValue* key) const;
    DsMapEntry* FindPrevious(const RValue* key) const;

    // Replaces this map's pairs by copies of the source's (marks included), in the source's
    // iteration order; this map keeps its bucket count and nested structures of its old values
    // are not destroyed.
    void Copy(const CDS_Map* source);
    // Destroys the nested structures the values name, releases every pair, detaches the proxy;
    // the map stays usable.
    void Clear();
    // Clear, then the table itself is freed; the owner deletes the record.
    void Free();

    // The text form: a new memory-manager text the caller frees; reading clears the map first.
    char* WriteText() const;
    bool ReadText(const char* text);

    // Appends a pair without looking for an equal key (the older text form's entries).
    void AppendUnchecked(const RValue* key, const RValue* value);
    // The first of the pairs, in iteration order, for walks that go on with `Next`.
    Table::Element* FirstElement() const { return m_table != nullptr ? m_table->First() : nullptr; }
    Table::Element* NextElement(const Table::Element* element) const { return m_table->Next(element); }

    Table* m_table;
    uint32_t m_visit; // stamp of the nested-destruction walk that last reached the map
    DS_GCProxy* m_proxy;

private:
    Table::Element* FindElement(const RValue* key) const;
    void Insert(uint32_t hash, const RValue* key, const RValue* value);
    void ReleaseEntries();
};
