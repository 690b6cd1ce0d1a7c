#include "debugger/inspect/debug_handles.h"

#include <unordered_set>

#include "script/gc/collector.h"
#include "script/gc/object_base.h"

namespace {

// The collector's own liveness test: a live object stands in its object table. The table is
// searched for the address itself, so an object that has gone is never dereferenced.
bool InObjectTable(const CVObjectBase* object) {
    const int32_t capacity = GC_GetTableCapacity();
    for (int32_t slot = 0; slot < capacity; ++slot)
        if (GC_GetTableObject(slot) == object) return true;
    return false;
}

} // namespace

uint64_t DebugHandles::HandleOf(CVObjectBase* object) {
    if (object == nullptr) return 0;
    auto known = m_byObject.find(object);
    if (known != m_byObject.end()) return known->second;
    if (m_byHandle.size() >= m_sweepAt) ForgetDead();
    const uint64_t handle = m_next++;
    m_byObject.emplace(object, handle);
    m_byHandle.emplace(handle, object);
    return handle;
}

CVObjectBase* DebugHandles::Find(uint64_t handle, bool arrayWanted) {
    auto entry = m_byHandle.find(handle);
    if (entry == m_byHandle.end()) return nullptr;
    CVObjectBase* object = entry->second;
    if (!InObjectTable(object)) {
        m_byObject.erase(object);
        m_byHandle.erase(entry);
        return nullptr;
    }
    // The address may have been given to another object since: only the kind asked for is read.
    return (object->m_kind == OBJECT_KIND_ARRAY) == arrayWanted ? object : nullptr;
}

void DebugHandles::Clear() {
    m_byHandle.clear();
    m_byObject.clear();
    m_sweepAt = 1024;
}

void DebugHandles::ForgetDead() {
    std::unordered_set<const CVObjectBase*> live;
    const int32_t capacity = GC_GetTableCapacity();
    for (int32_t slot = 0; slot < capacity; ++slot)
        if (const CVObjectBase* object = GC_GetTableObject(slot)) live.insert(object);
    for (auto entry = m_byHandle.begin(); entry != m_byHandle.end();) {
        if (live.count(entry->second) != 0) {
            ++entry;
            continue;
        }
        m_byObject.erase(entry->second);
        entry = m_byHandle.erase(entry);
    }
    m_sweepAt = m_byHandle.size() * 2 > 1024 ? m_byHandle.size() * 2 : 1024;
}
