/*
 * Gives each distinct label text a small number, counted up from 0 in order of first use.
 * MemoryLabel_GetId adds unknown labels, while MemoryLabel_Find only looks them up and answers -1.
 * The map and the counter are shared by all threads, so each access happens under one lock.
 */
#include <cstring>

#include "foundation/containers/probe_hash_map.h"
#include "foundation/memory/memory_manager.h"
#include "foundation/run/mutex.h"

namespace {

struct MemoryLabels {
    Mutex* lock = nullptr; // made on first use and kept, so that a reset can take it
    NameMap* names = nullptr;
    int32_t nextId = 0;
};

MemoryLabels g_labels;

Mutex* LabelLock() { return Mutex_GetLazy(&g_labels.lock, "MemoryLabelMutex"); }

// Inside the lock.
NameMap* LabelNames() {
    if (g_labels.names == nullptr) g_labels.names = new NameMap(8);
    return g_labels.names;
}

} // namespace

int32_t MemoryLabel_GetId(const char* label) {
    if (label == nullptr) return -1;
    MutexGuard guard(LabelLock());
    NameMap* names = LabelNames();
    if (const int32_t* id = names->FindValue(label)) return *id;
    size_t length = std::strlen(label) + 1;
    // The map is given this copy as its key, so the caller's text need not outlive the call.
    auto* copy = static_cast<char*>(MEMORY_ALLOC(length));
    if (copy == nullptr) return -1;
    std::memcpy(copy, label, length);
    names->Insert(copy, g_labels.nextId);
    return g_labels.nextId++;
}

int32_t MemoryLabel_Find(const char* label) {
    if (label == nullptr) return -1;
    MutexGuard guard(LabelLock());
    const int32_t* id = LabelNames()->FindValue(label);
    return id != nullptr ? *id : -1;
}

void MemoryLabel_Reset() {
    MutexGuard guard(LabelLock());
    if (g_labels.names == nullptr) return;
    // The keys are the copies made in MemoryLabel_GetId, released here. Numbers start again from 0
    // afterwards, so ids obtained before a reset must not be used any more.
    for (const NameMap::Entry& entry : *g_labels.names) MemoryManager_Free(const_cast<char*>(entry.key));
    g_labels.names->Clear();
    g_labels.nextId = 0;
}
