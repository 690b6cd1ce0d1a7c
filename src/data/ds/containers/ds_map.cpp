/*
 * Stores each pair in its own allocated entry and links the entries into a table by key hash.
 * Lookups hash the key, follow the elements with that hash and compare keys within the ds
 * precision. Stepping forwards or backwards ignores the hash and scans the pairs in iteration
 * order. Writers open a store scope before they insert or assign, so the proxy covers both keys
 * and values. Clearing destroys nested structures, whereas deleting, replacing and copying only
 * release values.
 */
#include "data/ds/containers/ds_map.h"

#include <cstring>

#include "data/ds/ds_kind.h"
#include "data/ds/ds_nested.h"
#include "data/ds/ds_pools.h"
#include "data/ds/ds_proxy.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/text/crc32.h"
#include "script/errors/runtime_error.h"
#include "script/values/compare_values.h"
#include "script/values/ref_string.h"
#include "script/values/value_converters.h"

namespace {

// Hashes the exact bits, so two reals that are equal within the precision but differ in a bit
// normally hash apart and count as separate keys in `Find`. Likewise 0.0 and -0.0 have different
// bits.
uint32_t HashOfBits(double real) {
    uint64_t bits;
    std::memcpy(&bits, &real, sizeof bits);
    return Crc32_Int64(bits);
}

// Key kinds a map refuses in `Set`: vectors, accessors, null, iterators and anything past ref.
bool IsIllegalKey(const RValue* key) {
    switch (RValue_Kind(key)) {
    case KIND_VEC3:
    case KIND_VEC4:
    case KIND_VEC44:
    case KIND_ACCESSOR:
    case KIND_NULL:
    case KIND_ITERATOR:
        return true;
    default:
        // Kinds are compared as numbers, so a new kind numbered above KIND_REF is refused without
        // a case of its own.
        return RValue_Kind(key) > KIND_REF;
    }
}

bool KeysEqual(const RValue* stored, const RValue* key, double precision) {
    return CompareValues(stored, key, precision, false) == 0;
}

} // namespace

uint32_t DsKeyHash(const RValue* key) {
    switch (RValue_Kind(key)) {
    case KIND_STRING:
        return Crc32_String(RValue_GetText(key));
    // These kinds hash by their payload, not by content, so two separate arrays with equal
    // elements normally hash differently.
    case KIND_ARRAY:
    case KIND_PTR:
    case KIND_VEC3:
    case KIND_OBJECT:
    case KIND_VEC4:
    case KIND_VEC44:
    case KIND_ACCESSOR:
        return Crc32_Int64(static_cast<uint64_t>(key->i64));
    // Both share hash 0, and the key comparison decides whether they match.
    case KIND_UNDEFINED:
    case KIND_UNSET:
        return 0;
    case KIND_NUMBER:
        return HashOfBits(key->real);
    default:
        return HashOfBits(RValue_ToReal(key));
    }
}

CDS_Map::CDS_Map() : CDS_Map(kDefaultBuckets) {}

CDS_Map::CDS_Map(int32_t bucketCount) : m_table(nullptr), m_visit(0), m_proxy(nullptr) {
    if (bucketCount < 1) bucketCount = kDefaultBuckets;
    if (bucketCount > kMaxBuckets) bucketCount = kMaxBuckets;
    // The table of the CRC must be ready before the first key is hashed.
    Crc32_InitTable();
    m_table = new Table(static_cast<uint32_t>(bucketCount), nullptr, Table::BucketRule::Exact);
}

CDS_Map::~CDS_Map() {
    // The table is already null if the owner called `Free` before deleting the map.
    if (m_table != nullptr) Free();
}

CDS_Map::Table::Element* CDS_Map::FindElement(const RValue* key) const {
    if (m_table == nullptr) return nullptr;
    uint32_t hash = DsKeyHash(key);
    double precision = DS_GetPrecision();
    // Different keys can share a hash, so each candidate's key is compared as well.
    for (Table::Element* element = m_table->Find(hash); element != nullptr; element = Table::FindNext(element))
        if (KeysEqual(&element->value->key, key, precision)) return element;
    return nullptr;
}

DsMapEntry* CDS_Map::Find(const RValue* key) const {
    Table::Element* element = FindElement(key);
    return element != nullptr ? element->value : nullptr;
}

// Allocates and links an entry without looking for an equal key. The caller must have checked that
// the table exists and have opened the store scope.
void CDS_Map::Insert(uint32_t hash, const RValue* key, const RValue* value) {
    auto* entry = static_cast<DsMapEntry*>(MEMORY_ALLOC(sizeof(DsMapEntry)));
    if (entry == nullptr) return;
    // The memory is raw, and assigning expects a valid old value, so both fields are initialised
    // first.
    RValue_InitUndefined(&entry->key);
    RValue_InitUndefined(&entry->value);
    RValue_Assign(&entry->key, key);
    RValue_Assign(&entry->value, value);
    // An entry the table did not take has no other owner, so it is released and freed here.
    if (m_table->Insert(hash, entry) == nullptr) {
        RValue_SetUndefined(&entry->key);
        RValue_SetUndefined(&entry->value);
        MemoryManager_Free(entry);
    }
}

bool CDS_Map::Add(const RValue* key, const RValue* value) {
    if (m_table == nullptr) return false;
    // Computed once and used for both the search and the insertion, which is why this does not go
    // through `FindElement`.
    uint32_t hash = DsKeyHash(key);
    double precision = DS_GetPrecision();
    for (Table::Element* element = m_table->Find(hash); element != nullptr; element = Table::FindNext(element))
        if (KeysEqual(&element->value->key, key, precision)) return false;
    DsStoreScope store(&m_proxy, DS_KIND_MAP, this, DsValue_NeedsProxy(key) || DsValue_NeedsProxy(value));
    Insert(hash, key, value);
    return true;
}

bool CDS_Map::AddKeyValue(const char* key, double real, const char* text) {
    RValue keyValue;
    RValue value;
    RValue_InitString(&keyValue, key);
    if (text != nullptr) {
        RValue_InitString(&value, text);
    } else {
        value.real = real;
        value.flags = 0;
        value.kind = KIND_NUMBER;
    }
    bool added = Add(&keyValue, &value);
    // The map holds its own copies, so the temporaries are released whether or not the pair was
    // added.
    RValue_SetUndefined(&keyValue);
    RValue_SetUndefined(&value);
    return added;
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* out) {
    if (IsIllegalKey(key)) ReportRuntimeError("Illegal key type for ds_map");
    DsMapEntry* entry = Find(key);
    DsStoreScope store(&m_proxy, DS_KIND_MAP, this, DsValue_NeedsProxy(key) || DsValue_NeedsProxy(value));
    if (entry != nullptr) {
        if (out != nullptr) RValue_Assign(out, &entry->value);
        // The entry was found through the new key's hash, so it can stay in its bucket and keeps
        // its place in the iteration order.
        RValue_Assign(&entry->key, key);
        RValue_Assign(&entry->value, value);
        return;
    }
    if (out != nullptr) RValue_Assign(out, value);
    if (m_table != nullptr) Insert(DsKeyHash(key), key, value);
}

// Unlike `Set`, this leaves the stored key as it is and does not check the key's kind.
bool CDS_Map::Replace(const RValue* key, const RValue* value) {
    DsMapEntry* entry = Find(key);
    if (entry == nullptr) {
        Add(key, value);
        return false;
    }
    DsStoreScope store(&m_proxy, DS_KIND_MAP, this, DsValue_NeedsProxy(value));
    RValue_Assign(&entry->value, value);
    return true;
}

void CDS_Map::Delete(const RValue* key) {
    Table::Element* element = FindElement(key);
    if (element == nullptr) return;
    // The entry is separate from the table element, so its pointer is fetched before the element
    // is removed and freed afterwards.
    DsMapEntry* entry = element->value;
    m_table->Remove(element);
    RValue_SetUndefined(&entry->key);
    RValue_SetUndefined(&entry->value);
    MemoryManager_Free(entry);
}

DsMapEntry* CDS_Map::FindFirst() const {
    Table::Element* element = FirstElement();
    return element != nullptr ? element->value : nullptr;
}

DsMapEntry* CDS_Map::FindLast() const {
    if (m_table == nullptr) return nullptr;
    // The test comes before the decrement, so the unsigned index runs from the last bucket down to
    // 0 without wrapping. On a nearly empty map this may pass many empty buckets.
    for (uint32_t b = m_table->BucketCount(); b-- > 0;) {
        const CHashMapBase::Bucket& bucket = m_table->BucketAt(b);
        if (bucket.last != nullptr) return static_cast<Table::Element*>(bucket.last)->value;
    }
    return nullptr;
}

// Scans from the start on each call, so stepping through 1000 pairs this way takes about 500,000
// comparisons. A key that is no longer stored gives null, as the last key does; a loop that
// deletes pairs must fetch the next one first.
DsMapEntry* CDS_Map::FindNext(const RValue* key) const {
    double precision = DS_GetPrecision();
    for (Table::Element* element = FirstElement(); element != nullptr; element = m_table->Next(element)) {
        if (!KeysEqual(&element->value->key, key, precision)) continue;
        Table::Element* next = m_table->Next(element);
        return next != nullptr ? next->value : nullptr;
    }
    return nullptr;
}

DsMapEntry* CDS_Map::FindPrevious(const RValue* key) const {
    double precision = DS_GetPrecision();
    Table::Element* previous = nullptr;
    for (Table::Element* element = FirstElement(); element != nullptr; element = m_table->Next(element)) {
        // Null both for the first pair and, after the loop, for a key that is not stored.
        if (KeysEqual(&element->value->key, key, precision)) return previous != nullptr ? previous->value : nullptr;
        previous = element;
    }
    return nullptr;
}

// Releases and frees the entries but leaves nested structures alone, which `Copy` relies on. The
// elements stay linked until the table is cleared at the end, so the walk can go on after an entry
// is freed.
void CDS_Map::ReleaseEntries() {
    if (m_table == nullptr) return;
    for (Table::Element* element = m_table->First(); element != nullptr; element = m_table->Next(element)) {
        RValue_SetUndefined(&element->value->key);
        RValue_SetUndefined(&element->value->value);
        MemoryManager_Free(element->value);
        element->value = nullptr;
    }
    m_table->Clear();
}

void CDS_Map::Copy(const CDS_Map* source) {
    if (source == this || m_table == nullptr) return;
    // Runs before the source is checked, so a null source leaves this map empty.
    ReleaseEntries();
    if (source == nullptr || source->m_table == nullptr) return;
    DsStoreScope store(&m_proxy, DS_KIND_MAP, this, source->m_proxy != nullptr);
    // Stored keys keep the hash they were inserted with, which is their own hash.
    for (Table::Element* element = source->FirstElement(); element != nullptr; element = source->NextElement(element))
        Insert(element->Key(), &element->value->key, &element->value->value);
}

void CDS_Map::Clear() {
    DsMutexGuard lock;
    if (m_table != nullptr) {
        DsNestedWalk walk(this);
        // The first pass destroys nested structures and releases values while all entries still
        // exist; freeing waits for `ReleaseEntries`, which then finds values already undefined.
        for (Table::Element* element = m_table->First(); element != nullptr; element = m_table->Next(element)) {
            DsNested_DestroyMarked(&element->value->value);
            RValue_SetUndefined(&element->value->key);
            RValue_SetUndefined(&element->value->value);
        }
        ReleaseEntries();
    }
    DS_GCProxy_Detach(&m_proxy);
}

void CDS_Map::Free() {
    // `Clear` takes the same lock again, so the guard has to allow nesting on one thread.
    DsMutexGuard lock;
    Clear();
    delete m_table;
    m_table = nullptr;
    DS_GCProxy_Detach(&m_proxy);
}

// Equal keys can then exist side by side; `Delete` removes one of them per call.
void CDS_Map::AppendUnchecked(const RValue* key, const RValue* value) {
    if (m_table == nullptr) return;
    uint32_t hash = DsKeyHash(key);
    DsStoreScope store(&m_proxy, DS_KIND_MAP, this, DsValue_NeedsProxy(key) || DsValue_NeedsProxy(value));
    Insert(hash, key, value);
}
