/*
 * Gives each distinct label text one id, counted up from 0, in a map that is made on first use and
 * kept, like the counter, under one lazily made mutex; a lookup through MemoryLabel_Find adds no
 * label.
 */
#include <cstring>

#include "foundation/memory_manager.h"
#include "foundation/mutex.h"
#include "foundation/probe_hash_map.h"

namespace {

Mutex* g_labelLock = nullptr;
NameMap* g_labels = nullptr;
int32_t g_nextId = 0;

// Inside the lock.
NameMap* Labels() {
    if (g_labels == nullptr) g_labels = new NameMap(8);
    return g_labels;
}

} // namespace

int32_t MemoryLabel_GetId(const char* label) {
    if (label == nullptr) return -1;
    MutexGuard guard(Mutex_GetLazy(&g_labelLock, "MemoryLabelMutex"));
    NameMap* labels = Labels();
    if (const int32_t* id = labels->FindValue(label)) return *id;
    size_t length = std::strlen(label) + 1;
    auto* copy = static_cast<char*>(MEMORY_ALLOC(length));
    // A failed copy leaves the map and the counter as they were, so no id is spent.
    if (copy == nullptr) return -1;
    std::memcpy(copy, label, length);
    labels->Insert(copy, g_nextId);
    return g_nextId++;
}

int32_t MemoryLabel_Find(const char* label) {
    if (label == nullptr) return -1;
    MutexGuard guard(Mutex_GetLazy(&g_labelLock, "MemoryLabelMutex"));
    const int32_t* id = Labels()->FindValue(label);
    return id != nullptr ? *id : -1;
}
