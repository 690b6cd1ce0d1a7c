#pragma once

// Named re-entrant locks. A `Mutex` holds a pointer to its lock section, which lives on the C
// heap (never the memory manager, whose own lock is one of these). The name is accepted for the
// reader's benefit and not stored: two locks made with one name are two locks.
struct MutexSection;

struct Mutex {
    MutexSection* section;
};

Mutex* Mutex_Create(Mutex* mutex, const char* name);
void Mutex_Init(Mutex* mutex, const char* name);
void Mutex_Destroy(Mutex* mutex);
bool Mutex_Lock(Mutex* mutex);
void Mutex_Unlock(Mutex* mutex);

// A lock that is made on first use behind a pointer variable, as the engine's global locks are.
// Creation is race-free: two threads arriving at once agree on one lock.
Mutex* Mutex_GetLazy(Mutex** holder, const char* name);

// Holds a lock for the life of a scope.
class MutexGuard {
public:
    explicit MutexGuard(Mutex* mutex) : m_mutex(mutex) { Mutex_Lock(m_mutex); }
    ~MutexGuard() { Mutex_Unlock(m_mutex); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    Mutex* m_mutex;
};

